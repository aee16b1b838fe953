// The add-on selections of an item or misc part kept in line with the
// catalog's add-on definitions while the quote lines are built, and add-ons
// declined or allowed again for an item and its plug-ins.

#include <functional>

#include "catalog/Addon.h"
#include "catalog/EquipmentFlags.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "project/AddonSelection.h"
#include "project/Equipment.h"
#include "project/MiscPart.h"
#include "project/SiteDesignSet.h"

namespace {

// CAddonSelection FLAGS.
constexpr int32_t ADDONSEL_KEEP = 0x1;                   // not replaced by defaults
constexpr int32_t ADDONSEL_LOCKED = ADDONSEL_PART_MARKER;  // nothing changes for its part
// Set and cleared within one UpdateAddonSelections call, to tell the user's earlier selections
// from the defaults just added.
constexpr int32_t ADDONSEL_EXISTING = 0x8;               // an earlier selection, during the upkeep


// Does nothing while no product store is loaded.
void ForEachAddon(const std::function<void(const CAddon&)>& run) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (store == nullptr) return;
    for (const CAddon* addon : store->m_addons)
        if (addon) run(*addon);
}

}  // namespace

// Allowing only clears flags and leaves the selections alone. Declining sets the flag and also
// removes selections: all of them, or those that are neither kept, locked nor protected by a lock.
void CSiteDesignSet::ClearAddonSelections(CEquipment* item, CMiscPart* miscPart, bool allow, bool all) {
    if (allow) {
        if (item) item->m_dwEquipFlags &= ~EQUIPFLAG_ADDON_DECLINE_MASK;
        if (miscPart) miscPart->m_dwFlags &= ~(MISCPART_FLAG_ADDONS_WANTED | MISCPART_FLAG_ADDONS_DECLINED);
    } else {
        if (item) item->m_dwEquipFlags |= EQUIPFLAG_ADDON_DECLINED;
        if (miscPart) miscPart->m_dwFlags |= MISCPART_FLAG_ADDONS_DECLINED;
        // The flags change on both objects, but when an item is given only its selections are
        // thinned out, not those of the misc part.
        CTypedPtrArray<CAddonSelection>* selections =
            item ? &item->m_addonSelections : miscPart ? &miscPart->m_addonSelections : nullptr;
        if (selections && all) {
            selections->RemoveAll();
        } else if (selections) {
            // A locked selection protects its part's later selections, not the earlier ones.
            bool protecting = false;
            int32_t protectedPart = 0;
            // The index advances only past a selection that stays, as a removal moves the next one
            // into its place. With part 7 plain, 7 locked, 7 plain and 9 plain, the second and
            // third stay.
            for (int i = 0; i < selections->GetSize();) {
                const CAddonSelection* selection = (*selections)[i];
                bool stays = false;
                if (selection->m_nFlags & ADDONSEL_KEEP) {
                    stays = true;
                } else if (selection->m_nFlags & ADDONSEL_LOCKED) {
                    protecting = true;
                    // One part is protected at a time; a later locked selection of another part
                    // takes over.
                    protectedPart = selection->m_nPartId;
                    stays = true;
                } else {
                    stays = protecting && selection->m_nPartId == protectedPart;
                }
                if (stays)
                    ++i;
                else
                    selections->RemoveAt(i);
            }
        }
    }
    // Plug-ins of plug-ins are reached by the recursion. The misc part is not passed on, as it has
    // been handled already.
    if (item)
        for (CEquipment* plugin : item->m_plugins)
            if (plugin) ClearAddonSelections(plugin, nullptr, allow, all);
}

void CSiteDesignSet::UpdateAddonSelections(CEquipment* item, CMiscPart* miscPart, int32_t partKey, CLineItem* line) {
    if (item == nullptr && miscPart == nullptr) return;
    CTypedPtrArray<CAddonSelection>& selections = item ? item->m_addonSelections : miscPart->m_addonSelections;
    // An item's list mixes the selections of several parts, so they are matched by part; a misc
    // part's list counts as a whole.
    auto relevant = [&](const CAddonSelection* selection) { return item == nullptr || selection->m_nPartId == partKey; };

    bool keep = false;
    bool existing = false;
    for (const CAddonSelection* selection : selections) {
        if (!relevant(selection)) continue;
        // Nothing has been changed yet, so a lock found anywhere in the list leaves everything as
        // it was.
        if (selection->m_nFlags & ADDONSEL_LOCKED) return;
        keep = keep || (selection->m_nFlags & ADDONSEL_KEEP) != 0;
        existing = true;
    }
    const bool wanted = (miscPart && (miscPart->m_dwFlags & MISCPART_FLAG_ADDONS_WANTED)) ||
                        (item && (item->m_dwEquipFlags & EQUIPFLAG_ADDONS_WANTED));
    // Wanted and reuse exclude each other, and a misc part never has reuse.
    const bool reuse = item && m_bBuilderOptions[1] == 0 && !wanted;
    if (keep || (!wanted && !reuse)) {
        ForEachAddon([&](const CAddon& addon) { addon.AddDefaultSelections(partKey, selections, false, false, line); });
        return;
    }
    // With the default mark taken off, an earlier selection carries it after the next step only if
    // AddDefaultSelections has set it again.
    if (wanted)
        for (CAddonSelection* selection : selections)
            if (relevant(selection)) selection->m_nFlags = (selection->m_nFlags & ~ADDONSEL_DEFAULT) | ADDONSEL_EXISTING;
    if (reuse && existing) return;
    ForEachAddon([&](const CAddon& addon) { addon.AddDefaultSelections(partKey, selections, wanted, reuse, line); });
    // From here on add-ons are wanted and there were earlier selections, so old and new ones must
    // be reconciled.
    if (!existing || reuse) return;

    // An earlier selection that is no default part means the user chose: the defaults just added go.
    bool changed = false;
    for (const CAddonSelection* selection : selections)
        if (relevant(selection) && !(selection->m_nFlags & ADDONSEL_DEFAULT)) changed = true;
    // Called with allow set, this clears flags from the top-level item down and removes no
    // selection, so the list is intact for the loop below.
    if (changed) ClearAddonSelections(item ? GetTopLevelItem(item) : nullptr, miscPart, true, false);
    // Runs backwards so that a removal does not shift entries still to be visited. If earlier A is
    // marked default again, earlier B is not and C is new, then A and B stay without the default
    // mark and C goes. With only A and C, both stay as defaults.
    for (int i = selections.GetSize() - 1; i >= 0; --i) {
        CAddonSelection* selection = selections[i];
        if (!relevant(selection)) continue;
        if (!changed)
            selection->m_nFlags &= ~ADDONSEL_EXISTING;
        else if (selection->m_nFlags & ADDONSEL_EXISTING)
            selection->m_nFlags &= ~(ADDONSEL_EXISTING | ADDONSEL_DEFAULT);
        else
            selections.RemoveAt(i);
    }
}
