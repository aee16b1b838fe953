/*
 * Searches a design set for a part: in item lines and plug-ins, item spares, connection cables,
 * miscellaneous parts and those of the current design. Each search returns at the first match.
 */
#include "rules/PartUsage.h"

#include "catalog/Part.h"
#include "catalog/Product.h"
#include "catalog/ProductAddon.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "pricing/DesignEffort.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/MiscPart.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"

// The order of arguments matters: the spare is looked up from a only, so callers pass the part in
// use first and the part sought second.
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
    // Plug-ins may hold plug-ins of their own, so the search goes down until a branch has none.
    for (const CEquipment* plugin : item->m_plugins)
        if (IsPartUsedByItem(plugin, partId)) return true;
    return false;
}

bool CSiteDesignSet::IsPartUsed(int32_t partId) {
    for (CEquipment* item : m_equipment) {
        if (item == nullptr) continue;
        if (IsPartUsedByItem(item, partId)) return true;
        if (item->m_pModel && item->m_pModel->m_spares.GetSize() > 0) {
            std::vector<CProductAddon*> spares;
            // Spares are gathered only for models that define some, and are compared by exact id,
            // without looking up a spare's own spare.
            CollectAddonProperties(ADDON_TYPE_SPARE, spares, item, item);
            for (const CProductAddon* spare : spares)
                if (spare && spare->m_nPartId == partId) return true;
        }
    }
    for (const CConnection* connection : m_connections.m_stored)
        if (connection && PartMatches(connection->GetCablePartId(), partId)) return true;
    for (const CMiscPart* miscPart : m_miscParts)
        if (miscPart && PartMatches(miscPart->m_nPartId, partId)) return true;
    const CVoklaDoc* doc = theApp.m_pDoc;
    const CDesignEffort* design = doc ? doc->m_pCurrentDesign : nullptr;
    // The current design counts only if it belongs to the site that owns this set.
    if (design && m_pOwnerSite && design->m_nSiteId == m_pOwnerSite->m_nSiteId)
        for (const CMiscPart* miscPart : design->m_miscParts)
            if (miscPart && PartMatches(miscPart->m_nPartId, partId)) return true;
    return false;
}
