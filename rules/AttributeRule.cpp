/*
 * Offers the current tag to one field after another until an exchange call takes it; false means
 * that none did.
 */
#include "rules/AttributeRule.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CAttributeRule, CObject)

bool CAttributeRule::ReadField(CFileXML& file) {
    return file.ExchangeInt("RULETYPE", m_nRuleType) ||
           file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("EFFECT", m_strEffect) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}
