/*
 * Moves a sub-part and its rules between memory and tagged text, and makes the copy merged for a
 * sub-model. Read and Write both go through Exchange, so a field added there is handled in both
 * directions.
 */
#include "catalog/ProductSubPart.h"

#include "foundation/FileXML.h"
#include "rules/ProductSubPartRule.h"

IMPLEMENT_DYNAMIC(CProductSubPart, CObject)

CProductSubPart::CProductSubPart() = default;
CProductSubPart::~CProductSubPart() = default;

CProductSubPart::CProductSubPart(const CProductSubPart& o) = default;

CProductSubPart::CProductSubPart(const CProductSubPart& o, int32_t subModelId) : CProductSubPart(o) {
    m_nSubModelId = subModelId;
    // Sub-model 5 and rule id 7 give 0x00050007. The low half is masked first, so an id that
    // already carries a sub-model takes the new one.
    for (CProductSubPartRule* rule : m_rules)
        rule->m_nRuleId = int32_t((uint32_t(subModelId) << 16) | (uint32_t(rule->m_nRuleId) & 0xFFFFu));
}

bool CProductSubPart::Exchange(CFileXML& file) {
    // The chain ends at the first call that answers true, so Write reaches the later fields only
    // while the earlier calls answer false.
    return file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeDouble("QTYDEF", m_fQtyDef, true) ||
           file.ExchangeUInt("FLAGS", m_dwFlags, true);
}

void CProductSubPart::Read(CFileXML& file) {
    while (file.NextTag("/SUBPART")) {
        if (file.IsTag("SUBPARTRULE")) {
            auto* rule = new CProductSubPartRule;
            m_rules.Add(rule);
            rule->Read(file);
            // A rule block left open ends the sub-part too.
            if (file.IsTag("/SUBPART")) break;
        } else {
            Exchange(file);
        }
    }
}

void CProductSubPart::Write(CFileXML& file) {
    file.WriteTag("SUBPART");
    Exchange(file);
    for (CProductSubPartRule* rule : m_rules) {
        file.WriteTag("SUBPARTRULE");
        rule->Exchange(file);
        file.WriteTag("/SUBPARTRULE");
    }
    file.WriteTag("/SUBPART");
}
