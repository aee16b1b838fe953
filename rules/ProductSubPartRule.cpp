/*
 * Reads a sub-part rule from the catalog file, handing each tag to Exchange.
 */
#include "rules/ProductSubPartRule.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CProductSubPartRule, CObject)

bool CProductSubPartRule::Exchange(CFileXML& file) {
    return file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("EFFECT", m_strEffect) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

void CProductSubPartRule::Read(CFileXML& file) {
    // Also ends when no tag is left. Breaking at "/SUBPART" keeps an unclosed rule from reading
    // past its sub-part.
    while (file.NextTag()) {
        if (file.IsTag("/SUBPARTRULE") || file.IsTag("/SUBPART")) break;
        Exchange(file);
    }
}
