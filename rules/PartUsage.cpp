#include "rules/PartUsage.h"

#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "project/AddonSelection.h"
#include "project/Equipment.h"
#include "project/MiscPart.h"
#include "project/SiteDesignSet.h"

bool PartMatches(int32_t a, int32_t b) {
    if (a == b) return true;
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    const CPart* part = store ? store->GetPart(a) : nullptr;
    return part && part->m_nSpareId == b;
}

bool IsPartUsedByItem(const CEquipment* item, int32_t partId) {
    if (!item) return false;
    for (const CEquipmentPart* line : item->m_partLines)
        if (line && PartMatches(line->m_nPartId, partId)) return true;
    for (const CEquipment* plugin : item->m_plugins)
        if (IsPartUsedByItem(plugin, partId)) return true;
    return false;
}

void CSiteDesignSet::ClearAddonSelections(CEquipment* item, CMiscPart* miscPart, bool allow, bool all) {
    // Only the forced decline of the rule language's item state so far.
    (void)miscPart;
    if (!item || allow || !all) return;
    item->m_dwEquipFlags |= EQUIPFLAG_ADDON_DECLINED;
    item->m_addonSelections.RemoveAll();
    for (CEquipment* plugin : item->m_plugins) ClearAddonSelections(plugin, nullptr, allow, all);
}
