/*
 * Loads an add-on with its category tree and part groups, and decides which of its parts are
 * selected for an item. FindGroup is the gate for selection: it matches an item's part id to a
 * group, after checking the manufacturer and the item's rule state, and both selecting methods
 * start from it. The grid side works on the leaf categories, which GetLeafCategories must have
 * built with rebuild set before CheckRequiredCategories has anything to check. Selections are
 * separate objects that name part, add-on and category by id.
 */
#include "catalog/Addon.h"

#include <cmath>
#include <limits>
#include <set>

#include "catalog/Part.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "platform/base/MessageBox.h"
#include "pricing/LineItem.h"
#include "project/AddonSelection.h"
#include "project/Equipment.h"
#include "rules/MetaDataManager.h"

IMPLEMENT_DYNAMIC(CAddon, CObject)

namespace {

// The rule state kind whose bit 0x2 hides an add-on on an item.
constexpr int32_t kRuleStateAddon = 2;
constexpr uint32_t kRuleStateAddonHidden = 0x2;

// The manufacturer is the top 11 bits of an id, so 0x300001 gives 1. The cast to unsigned keeps a
// negative id from being shifted with its sign.
uint32_t Manufacturer(int32_t id) { return uint32_t(id) >> 21; }

}  // namespace

// Each child joins its array before it is read. Any tag that is neither a category nor a group
// goes to Exchange, whose result is ignored, so unknown tags are passed over.
void CAddon::Read(CFileXML& file) {
    while (file.NextTag("/ADDON")) {
        if (file.IsTag("ADDONCATEGORY")) {
            auto* category = new CAddonCategory;
            m_categories.Add(category);
            category->Read(file);
        } else if (file.IsTag("ADDONGROUP")) {
            auto* group = new CAddonGroup;
            m_groups.Add(group);
            group->Read(file);
        } else {
            Exchange(file);
        }
    }
}

bool CAddon::Exchange(CFileXML& file) {
    return file.ExchangeInt("ADDONID", m_nAddonId) || file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeString("FILTERS", m_strFilters) || file.ExchangeInt("WIDTH", m_nWidth) ||
           file.ExchangeUInt("FLAGS", m_dwFlags);
}

// Returns the first matching group, so the order of the groups matters. Without an item the hidden
// state isn't checked.
CAddonGroup* CAddon::FindGroup(int32_t id, CEquipment* item) const {
    if ((m_dwFlags & ADDON_ANY_MANUFACTURER) == 0 && Manufacturer(id) != Manufacturer(m_nAddonId)) return nullptr;
    if (item) {
        const CRuleStateEntry* state = item->FindRuleStateEntry(kRuleStateAddon, 0, m_nAddonId, 0);
        if (state && (state->m_dwState & kRuleStateAddonHidden)) return nullptr;
    }
    for (CAddonGroup* group : m_groups)
        if (group->Matches(id)) return group;
    return nullptr;
}

CAddonCategory* CAddon::FindCategory(int32_t catId) const {
    for (CAddonCategory* root : m_categories)
        if (CAddonCategory* found = root->FindCategory(catId)) return found;
    return nullptr;
}

// Tries the category already chosen on the line's source first, then the default parts, and
// finally updates the line's flags for a required add-on. Existing selections are marked as
// defaults, not duplicated.
void CAddon::AddDefaultSelections(int32_t itemId, CTypedPtrArray<CAddonSelection>& selections, bool addDefaults,
                                  bool reuseCategory, CLineItem* line) const {
    if ((m_dwFlags & ADDON_ANY_MANUFACTURER) == 0 && Manufacturer(itemId) != Manufacturer(m_nAddonId)) return;
    CMetaDataManager& meta = theApp.m_metaDataManager;
    if (!meta.IsStatusSelectable(meta.GetItemStatus(META_KIND_ADDON, nullptr, m_nAddonId, 0, 0, nullptr), false,
                                 nullptr))
        return;

    // -1 stands for no category. FindSelectedCategory never returns 0, so a reused category can't
    // turn the pass below into the default pass.
    int32_t category = -1;
    if (reuseCategory && (m_dwFlags & ADDON_REUSE_CATEGORY) && line) {
        int32_t marker = 0;
        category = FindSelectedCategory(line->GetSourceOwner(false), marker);
    }
    if (category == -1) reuseCategory = false;

    CEquipment* secondary = line ? dynamic_cast<CEquipment*>(line->GetSourceOwner(true)) : nullptr;
    const CAddonGroup* group = FindGroup(itemId, secondary);
    if (group == nullptr) return;

    // One pass over the group's parts: of the category, or (0) the default
    // parts. A category pass ends at the first part it marks or adds.
    auto pass = [&](int32_t passCategory) {
        for (const CAddonPart* part : group->m_parts) {
            if (passCategory != 0 ? part->m_nCatId != passCategory : (part->m_dwFlags & ADDONPART_DEFAULT) == 0)
                continue;
            bool done = false;
            for (CAddonSelection* selection : selections) {
                if (selection->m_nPartId != itemId || selection->m_nAddonId != m_nAddonId ||
                    selection->m_nCatId != part->m_nCatId)
                    continue;
                // No break here: every selection with the same part, add-on and category gets the
                // flag.
                selection->m_nFlags |= ADDONSEL_DEFAULT;
                done = true;
            }
            if (!done) {
                const int32_t partId = int32_t(part->GetPartId());
                // Only a new selection needs a selectable status. If the part fails, done stays
                // false and a category pass moves on to the next part of that category.
                if (meta.IsStatusSelectable(meta.GetItemStatus(META_KIND_ADDON_PART, nullptr, partId, 0, 0, nullptr),
                                            false, nullptr)) {
                    auto* selection = new CAddonSelection;
                    selection->m_nPartId = itemId;
                    selection->m_nAddonId = m_nAddonId;
                    selection->m_nCatId = part->m_nCatId;
                    selection->m_nFlags = ADDONSEL_DEFAULT;
                    selections.Add(selection);
                    done = true;
                }
            }
            if (done && passCategory != 0) return true;
        }
        return false;
    };
    // A hit ends the method, so neither the defaults nor the line flags below are touched.
    if (reuseCategory && pass(category)) return;
    if (addDefaults && (m_dwFlags & ADDON_ADD_DEFAULTS)) pass(0);

    if ((m_dwFlags & (ADDON_REQUIRED | ADDON_REQUIRED_BY_GROUP)) == 0 || line == nullptr) return;
    const bool required = (m_dwFlags & ADDON_REQUIRED) ||
                          ((m_dwFlags & ADDON_REQUIRED_BY_GROUP) && (group->m_dwFlags & ADDONGROUP_REQUIRED));
    if (!required) return;
    int count = 0;
    for (const CAddonSelection* selection : selections)
        if (selection->m_nPartId == itemId && selection->m_nAddonId == m_nAddonId) ++count;
    if (count == 0) {
        // Present wins over missing. Once one required add-on has set it, a later call for the
        // same line that finds no selection can't mark the line as missing.
        if ((line->m_dwFlags & LINEFLAG_ADDON_PRESENT) == 0) line->m_dwFlags |= LINEFLAG_ADDON_MISSING;
    } else {
        line->m_dwFlags |= LINEFLAG_ADDON_PRESENT;
        line->m_dwFlags &= ~LINEFLAG_ADDON_MISSING;
    }
}

// Picks the entry of this part with the highest minimum that the quantity reaches, and returns
// that minimum. With minimums 1, 10 and 50 and a quantity of 20 it settles on 10. Among equal
// minimums the later entry wins, and 0 also means that nothing was found.
int32_t CAddon::SelectPartByQuantity(CEquipment& equipment, int32_t partId, double quantity) const {
    const CAddonGroup* group = FindGroup(equipment.m_nPartId, &equipment);
    if (group == nullptr) return 0;
    int32_t best = 0;
    CAddonSelection* selection = nullptr;
    for (const CAddonPart* part : group->m_parts) {
        if (part->GetPartId() != uint32_t(partId)) continue;
        const int32_t minimum = part->GetMinimumQuantity();
        if (minimum > quantity || minimum < best) continue;
        // Created at the first fitting entry and then only updated, so one call adds at most one
        // selection.
        if (selection == nullptr) {
            selection = new CAddonSelection;
            selection->m_nPartId = equipment.m_nPartId;
            selection->m_nAddonId = m_nAddonId;
            equipment.m_addonSelections.Add(selection);
        }
        selection->m_nCatId = part->m_nCatId;
        best = minimum;
    }
    return best;
}

// Searches the item and then its plug-ins depth first. A selection flagged as marker names a part
// whose selections are skipped, itself included; marker is a reference, so it stays in force for
// the items visited afterwards.
int32_t CAddon::FindSelectedCategory(CObject* item, int32_t& marker) const {
    auto* equipment = dynamic_cast<CEquipment*>(item);
    if (equipment == nullptr) return -1;
    for (const CAddonSelection* selection : equipment->m_addonSelections) {
        if (selection->m_nFlags & ADDONSEL_PART_MARKER) marker = selection->m_nPartId;
        if (selection->m_nPartId != marker && selection->m_nAddonId == m_nAddonId && selection->m_nCatId != 0)
            return selection->m_nCatId;
    }
    for (CEquipment* child : equipment->m_plugins) {
        const int32_t found = FindSelectedCategory(child, marker);
        if (found != -1) return found;
    }
    return -1;
}

const std::vector<CAddonCategory*>& CAddon::GetLeafCategories(bool rebuild) {
    if (!rebuild) return m_leaves;
    m_leaves.clear();
    if (m_categories.IsEmpty()) {
        m_nWidth = 0;
        return m_leaves;
    }
    CAddonCategory* root = m_categories[0];
    const double width = root->m_fWidth;
    // The root counts as 100 while the leaves are collected, and its own width is applied to the
    // total afterwards. A total of 250 with a root width of 80 gives 200.
    root->m_fWidth = 100;
    const double total = root->CollectLeaves(m_leaves);
    root->m_fWidth = width;
    const double share = std::round(total * width / 100);
    // Converting a double outside the int32_t range is undefined, so infinite, NaN or too large
    // widths become 0.
    m_nWidth = std::isfinite(share) && std::fabs(share) < double(std::numeric_limits<int32_t>::max()) ? int32_t(share)
                                                                                                      : 0;

    // The next parent of a column, transparent levels skipped; none at a
    // missing parent or one met before on this side.
    auto up = [this](const CAddonCategory* node, std::set<const CAddonCategory*>& met) -> const CAddonCategory* {
        for (node = FindParent(*node); node && met.insert(node).second; node = FindParent(*node))
            if ((node->m_nFlags & ADDONCAT_TRANSPARENT) == 0) return node;
        return nullptr;
    };
    // Counts how many parent steps a column and its left neighbour need to reach a common parent:
    // 1 under the same parent, 2 if only the grandparent is shared. The count also stops when
    // either side runs out of parents. The first column has no neighbour and keeps 0.
    for (size_t i = 0; i < m_leaves.size(); ++i) {
        m_leaves[i]->m_nLevels = 0;
        if (i == 0) continue;
        // Each side has its own set, since a shared one would treat the common parent as already
        // met. The sets also end the walk if the parent links form a loop.
        std::set<const CAddonCategory*> metLeft{m_leaves[i]}, metRight{m_leaves[i - 1]};
        const CAddonCategory* left = m_leaves[i];
        const CAddonCategory* right = m_leaves[i - 1];
        int32_t levels = 0;
        do {
            left = up(left, metLeft);
            right = up(right, metRight);
            ++levels;
        } while (left && right && left->m_nCatId != right->m_nCatId);
        m_leaves[i]->m_nLevels = levels;
    }
    return m_leaves;
}

// Deselects each selected leaf whose require list names no selected leaf; one match is enough.
// Deselecting takes effect at once, so leaves further right are checked against the changed row.
void CAddon::CheckRequiredCategories(CAddonGridRow& grid, const CAddonCategory* clicked) {
    for (CAddonCategory* leaf : m_leaves) {
        if ((leaf->m_nFlags & ADDONCAT_REQUIRE) == 0 || !leaf->IsSelected(grid)) continue;
        bool satisfied = false;
        // The commas on both sides make the match exact, so 12 isn't found inside 112. The stored
        // list therefore needs a leading and a trailing comma.
        for (const CAddonCategory* other : m_leaves)
            if (other->IsSelected(grid) && leaf->m_strRequire.Find(FormatString(L",%d,", other->m_nCatId)) >= 0)
                satisfied = true;
        if (satisfied) continue;
        // Only the category the user clicked brings up the message; others are deselected
        // silently.
        if (leaf == clicked)
            AfxMessageBox(L"You must select one of the required items before selecting this item.",
                          MB_OK | MB_ICONINFORMATION);
        leaf->Deselect(grid);
    }
}
