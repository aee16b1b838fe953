#include "catalog/ProductSubPart.h"

#include "foundation/FileXML.h"
#include "rules/ProductSubPartRule.h"

IMPLEMENT_DYNAMIC(CProductSubPart, CObject)

CProductSubPart::CProductSubPart() = default;
CProductSubPart::~CProductSubPart() = default;

CProductSubPart::CProductSubPart(const CProductSubPart& o)
    : CObject(o), m_nPartId(o.m_nPartId), m_fQtyDef(o.m_fQtyDef), m_dwFlags(o.m_dwFlags), m_nSubModelId(o.m_nSubModelId) {
    CopyOwnedArray(m_rules, o.m_rules);
}

CProductSubPart::CProductSubPart(const CProductSubPart& o, int32_t subModelId)
    : CObject(o), m_nPartId(o.m_nPartId), m_fQtyDef(o.m_fQtyDef), m_dwFlags(o.m_dwFlags), m_nSubModelId(subModelId) {
    for (const CProductSubPartRule* rule : o.m_rules) {
        auto* copy = new CProductSubPartRule(*rule);
        copy->m_nRuleId = int32_t((uint32_t(subModelId) << 16) | (uint32_t(rule->m_nRuleId) & 0xFFFFu));
        m_rules.Add(copy);
    }
}

bool CProductSubPart::Exchange(CFileXML& file) {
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
