/*
 * Offers the file each tag of an inter-property rule in turn, ending at the first exchange that
 * reports true.
 */
#include "rules/InterPropertyRule.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CInterPropertyRule, CObject)

bool CInterPropertyRule::ReadField(CFileXML& file) {
    return file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("EFFECT", m_strEffect) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}
