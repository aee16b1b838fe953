/*
 * Offers the file each tag of an environment rule in turn, stopping at the first exchange that
 * reports true.
 */
#include "rules/EnvironmentRule.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CEnvironmentRule, CObject)

bool CEnvironmentRule::ReadField(CFileXML& file) {
    return file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("EFFECT", m_strEffect) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}
