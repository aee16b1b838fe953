/*
 * Moves spare and accessory records between a tagged file and memory, and decides which are
 * offered for an item, with what starting status and label. Reading and writing share one field
 * list, Exchange. IsApplicable also stores the status it finds in m_nMetaStatus, which Exchange
 * leaves out, so it is not kept in the file.
 */
#include "catalog/ProductAddon.h"

#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "project/Equipment.h"
#include "rules/MetaDataManager.h"
#include "rules/RuleLogic.h"

IMPLEMENT_DYNAMIC(CProductAddon, CObject)

bool CProductAddon::Exchange(CFileXML& file) {
    // The chain stops at the first call that returns true, so Write, which calls this once, needs
    // false from each call to get every field out.
    return file.ExchangeInt("PRODUCTID", m_nProductId) ||
           file.ExchangeInt("MODELVER", m_nModelVer) ||
           file.ExchangeInt("TYPE", m_nType) ||
           file.ExchangeInt("GROUPID", m_nGroupId) ||
           file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeInt("NEED", m_nNeed) ||
           file.ExchangeUInt("FLAGS", m_dwFlags) ||
           file.ExchangeInt("QUANTITY", m_nQuantity) ||
           file.ExchangeInt("DESGRPID", m_nDesGrpId, true) ||
           file.ExchangeUInt64("LAYERCODE", m_qwLayerCode, true);
}

void CProductAddon::Read(CFileXML& file) {
    while (file.NextTag()) {
        if (file.IsTag("/SPARE") || file.IsTag("/ACCESSORY")) break;
        Exchange(file);
    }
}

void CProductAddon::Write(CFileXML& file) {
    // Any type other than 3, even the default 0, is written as ACCESSORY.
    const char* block = m_nType == ADDON_TYPE_SPARE ? "SPARE" : "ACCESSORY";
    file.WriteTag(block);
    Exchange(file);
    file.WriteTag(block, true, true);
}

bool CProductAddon::IsApplicable(CRuleLogic& ruleLogic, CEquipment* item, const CTypedPtrArray<CProductAddon>* chosen) {
    if (!m_strCondition.IsEmpty() && !ruleLogic.EvaluateCondition(m_strCondition, item, m_nGroupId)) return false;
    // Spares leave here with m_nMetaStatus untouched.
    if (m_nType == ADDON_TYPE_SPARE) return true;

    CMetaDataManager& meta = theApp.m_metaDataManager;
    m_nMetaStatus = meta.GetItemStatus(META_PLACE_ADDON_GROUP, item, m_nGroupId, 0, 0, nullptr);
    // The group's status wins; the part is asked only when the group gives 0.
    if (m_nMetaStatus == 0) m_nMetaStatus = meta.GetItemStatus(META_PLACE_PART, item, m_nPartId, 0, 0, nullptr);
    if (meta.IsStatusSelectable(m_nMetaStatus, false, item ? item->m_pModel : nullptr)) return true;
    // An entry of the group that the item already has stays offered.
    if (!chosen) return false;
    for (const CProductAddon* entry : *chosen) {
        // The part id is not compared, so another part of the same group counts, but an entry with
        // quantity 0 does not.
        if (entry && entry->m_nProductId == m_nProductId && entry->m_nModelVer == m_nModelVer &&
            entry->m_nGroupId == m_nGroupId && entry->m_nQuantity > 0 &&
            meta.IsStatusSelectable(m_nMetaStatus, true, nullptr))
            return true;
    }
    return false;
}

int32_t CProductAddon::GetDefaultStatus(const CEquipment* item) const {
    // Tested first, so flags 0xC give 1, not 0.
    if (m_dwFlags & ADDON_FLAG_NEW_OPTIONAL) return 1;
    if (m_dwFlags & ADDON_FLAG_NEW_PROPOSED) return 0;
    return item ? item->GetEffectiveStatus() : 2;
}

CString CProductAddon::GetDisplayLabel(CRuleLogic& ruleLogic, CEquipment* item, const CEquipment* shownItem) const {
    CString text = m_strLabel;
    if (m_dwFlags & ADDON_FLAG_RULE_LABEL) text = ruleLogic.EvaluateToText(m_strLabel, item, 0, false, false);
    if (item && item != shownItem && !(m_dwFlags & ADDON_FLAG_OWN_LABEL))
        return FormatString(L"%s: %s", item->m_strBVLabel, text);
    return text;
}
