/*
 * Reads a part-number rule's fields from the catalog file, trying each named field in turn until
 * one call reports true, which ends the chain.
 */
#include "rules/PartNumberRule.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CPartNumberRule, CObject)

bool CPartNumberRule::ReadField(CFileXML& file) {
    return file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeInt("POSITION", m_nPosition) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("PNFRAG", m_strPnFrag) ||
           file.ExchangeString("DESCFRAG", m_strDescFrag) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}
