// Child counts under a parent item, and synced sets kept at their size and in
// step with their master.

#include <vector>

#include "catalog/Product.h"
#include "catalog/ProductChild.h"
#include "catalog/ProductIds.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/NumberUtil.h"
#include "platform/base/MessageBox.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"

namespace {

// Returns the first definition for the product, so if the model lists the product twice the
// earlier entry decides bond and version. Null when the parent has no model or no such child.
CProductChild* FindChildDefinition(const CEquipment& parent, int32_t productId) {
    if (parent.m_pModel == nullptr) return nullptr;
    for (CProductChild* child : parent.m_pModel->m_children)
        if (child && child->m_nChildProdId == productId) return child;
    return nullptr;
}

}  // namespace

// A count of -1 only asks. After removals the result is the number left; after additions it is the
// number found before them, so a caller that needs the new total has to ask again.
int CSiteDesignSet::SetChildProductCount(CEquipment* parent, int32_t childProductId, int count) {
    if (parent == nullptr) return 0;
    CProductChild* definition = FindChildDefinition(*parent, childProductId);
    // 1. A set count marks the tracked definition as placed at run time.
    if (count != -1 && parent->m_bTrackChildren && definition) definition->m_bRunTime = 1;

    // 2. The parent's children of the product, and the bond and version of the last one.
    const int32_t parentId = parent->m_nEquipmentId;
    // Collects ids and not pointers, because a removal can take further items with it and leave
    // pointers behind that no longer hold.
    auto children = [&] {
        std::vector<int32_t> ids;
        for (const CEquipment* item : m_equipment)
            if (item->m_nProductId == childProductId && item->m_nParent == parentId) ids.push_back(item->m_nEquipmentId);
        return ids;
    };
    const std::vector<int32_t> ids = children();
    const int found = int(ids.size());
    int32_t bond = 0;
    int32_t modelVersion = 0;
    if (found > 0) {
        // New siblings take bond and version from the last existing child, so they match what is
        // there; the catalog definition is used only when there is none.
        const CEquipment* last = FindEquipmentById(ids.back(), false);
        bond = last->m_nBondType;
        modelVersion = last->m_nModelVersion;
    }

    // 3. Only asked, or already right: the count found.
    if (count == -1 || count == found) return found;

    // 4. Fewer: from the end; their bond goes, so that the parent stays.
    if (count < found) {
        // The children are counted again before each step, since one removal may take several.
        // With 5 found and 3 wanted, the fifth and fourth go and the loop ends.
        for (int k = found - 1; k >= 0 && int(children().size()) > count; --k) {
            CEquipment* child = FindEquipmentById(ids[k], false);
            // An earlier removal may have deleted this child or given it another parent; then it
            // no longer belongs to the count.
            if (child == nullptr || child->m_nParent != parentId) continue;
            child->m_nBondType = 0;
            RemoveEquipment(child, false);
        }
        return int(children().size());
    }

    // 5. More: new children up to the count.
    if (found == 0) {
        if (definition == nullptr) {
            AfxMessageBox(L"ERROR: PTFO rule references a child that is not a member of the equipment's child array.",
                          MB_OK | MB_ICONSTOP);
            return found;
        }
        bond = definition->m_nBond;
        modelVersion = definition->m_nChildModVer;
    }
    if (parent->IsMergedPlugin() && childProductId == parent->m_nProductId) return found;
    // A parent that is still being added or is kept by the caller is not found by its id. The
    // checks for a vanished parent apply only if it was found here; otherwise they would stop the
    // loop at once.
    const bool listed = FindEquipmentById(parentId, true) == parent;
    // k becomes the child number: with 2 found and 4 wanted, the new children are numbered 3 and
    // 4.
    for (int k = found + 1; k <= count; ++k) {
        if (listed && FindEquipmentById(parentId, true) != parent) break;  // a rule took the parent away
        CEquipment* child = AddChildItem(parent, childProductId, modelVersion, bond, k);
        if (child == nullptr) break;
        // A child that follows a pattern shows its parent's label number. The parent is looked up
        // again first because the child's rules have run in between.
        if (child->m_nPatternAfterId != 0 && (!listed || FindEquipmentById(parentId, true) == parent))
            child->SetPropertyById(SYSPROP_ID_NUMBER, FormatString(L"%d", parent->m_nLabelNumber), CString());
    }
    return found;
}

// size counts the master as well: 4 asks for 3 copies, and 1 or less asks for none. Surplus copies
// go from the end of the list; missing ones are added, numbered and filled from the master.
void CSiteDesignSet::ResizeSyncedSet(CEquipment* master, int32_t size) {
    if (master == nullptr) return;
    const int32_t masterId = master->m_nEquipmentId;
    auto copies = [&] {
        std::vector<int32_t> ids;
        for (const CEquipment* item : m_equipment)
            if (item->m_nPatternAfterId == masterId && item != master) ids.push_back(item->m_nEquipmentId);
        return ids;
    };
    // Compares the pointer without following it, so it can be asked after the master has been
    // removed. Once it is gone, masterId must not be used further.
    auto masterGone = [&] { return FindEquipmentById(masterId, true) != master; };
    const int wanted = size > 1 ? size - 1 : 0;
    std::vector<int32_t> ids = copies();
    if (int(ids.size()) > wanted) {
        for (int k = int(ids.size()) - 1; k >= 0 && int(copies().size()) > wanted; --k) {
            if (CEquipment* copy = FindEquipmentById(ids[k], false)) RemoveEquipment(copy, false);
            if (masterGone()) return;
        }
        return;
    }
    // The master counts as number 1, so the first copy is number 2. With one copy present and size
    // 4, c runs from 3 to 4.
    for (int c = int(ids.size()) + 2; c <= wanted + 1; ++c) {
        CEquipment* copy = AddEquipmentByProduct(master->m_nProductId, master->m_nModelVersion, nullptr, 0, masterId, 0,
                                                 0, 0, CString());
        if (copy == nullptr || masterGone()) return;
        // The id is noted now because copying aspects may remove the new item; the check after it
        // then compares pointers without reading from the copy.
        const int32_t copyId = copy->m_nEquipmentId;
        copy->SetPropertyById(SYSPROP_ID_NUMBER, FormatString(L"%d", c), CString());
        copy->m_nGroupId = -1;
        copy->m_nPatternAfterId = masterId;
        copy->CopyAspects(COPYASPECT_SYNCED_COPY, master, nullptr, false);
        if (masterGone() || FindEquipmentById(copyId, false) != copy) return;
    }
}

// A quick test that spares a scan of the equipment. While the cache is inactive it answers true,
// which merely means that the caller has to look for itself. The ids are gathered again when the
// list's revision has changed.
bool CSiteDesignSet::MayHaveSyncedCopies(int32_t masterId) {
    if (!m_syncedMasters.active) return true;
    if (m_syncedMasters.revision != m_equipment.Revision()) {
        m_syncedMasters.ids.clear();
        for (const CEquipment* e : m_equipment)
            if (e->m_nPatternAfterId != 0) m_syncedMasters.ids.insert(e->m_nPatternAfterId);
        m_syncedMasters.revision = m_equipment.Revision();
    }
    return m_syncedMasters.ids.count(masterId) != 0;
}

// Carries the chosen aspects from an item to its counterpart in each synced copy. For a plug-in
// the master is the top-level item, and the slot path found there leads to the counterpart in the
// copy.
void CSiteDesignSet::PropagateToSyncedSet(uint32_t aspects, CEquipment* item, CProperty* extra) {
    if (!(aspects & COPYASPECT_MASK) || item == nullptr || item->m_nProductId == PRODUCTID_PATH_ENDPOINT) return;
    CEquipment* master = item;
    int32_t slot = 0, subSlot = 0;
    const bool plugin = item->IsStandalonePlugin();
    if (plugin) {
        // A plug-in whose family is not found stands for itself: it has no copies.
        master = GetTopLevelItem(item);
        if (master == nullptr || master == item || !master->FindSlotPath(item->m_nEquipmentId, slot, subSlot)) return;
    }
    const int32_t masterId = master->m_nEquipmentId;
    if (!MayHaveSyncedCopies(masterId)) return;
    const int32_t itemId = item->m_nEquipmentId;
    std::vector<int32_t> ids;
    for (const CEquipment* e : m_equipment)
        if (e->m_nPatternAfterId == masterId && e != master) ids.push_back(e->m_nEquipmentId);
    for (int32_t id : ids) {
        // CopyAspects may have removed the source or the master in the previous round; both are
        // looked up by id before they are used again.
        if (FindEquipmentById(masterId, false) != master || FindEquipmentById(itemId, true) != item) return;
        CEquipment* copy = FindEquipmentById(id, false);
        if (copy == nullptr || copy->m_nPatternAfterId != masterId) continue;
        CEquipment* target = copy;
        if (plugin) {
            // Follows the slot path in the copy: the port in the outer slot gives the plug-in, and
            // a non-zero subSlot goes one level deeper through that plug-in's own port. A missing
            // port or an empty slot ends in a null target.
            const CPort* port = copy->FindPort(PortKeyPort(uint32_t(slot)), true);
            target = port ? port->m_pPlugin : nullptr;
            if (target && subSlot != 0) {
                port = target->FindPort(PortKeyPort(uint32_t(subSlot)), true);
                target = port ? port->m_pPlugin : nullptr;
            }
        }
        if (target == nullptr) {
            AfxMessageBox(L"Synced set plugin corruption detected.", MB_OK);
            continue;
        }
        target->CopyAspects(aspects, item, extra, false);
    }
}
