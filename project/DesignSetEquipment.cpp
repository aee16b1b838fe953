// Adding equipment to a design set and removing it again.

#include <algorithm>
#include <vector>

#include "catalog/Product.h"
#include "catalog/ProductAddon.h"
#include "catalog/ProductChild.h"
#include "catalog/ProductFlags.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "platform/base/MessageBox.h"
#include "project/DesignSetContext.h"
#include "project/Equipment.h"
#include "project/MetItems.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "rules/PipelineFlags.h"
#include "rules/RuleLogic.h"

namespace {

constexpr uint32_t kUserOptionNoNumbering = 0x10;
constexpr wchar_t kStatementSeparator = 0x1D;
constexpr int kMaxChildDepth = 16;   // child definitions of catalog data may name themselves
// Bounds how many removals may be under way inside one another; RemoveOne does nothing beyond it.
constexpr int kMaxRemovalDepth = 256;
constexpr int kRackLeftMinimum = 77;
constexpr int kRackGap = 175;

bool IsRack(const CEquipment* item) { return item->m_pModel && (item->m_pModel->m_dwProdFlag & PRODFLAG_RACK); }

bool IsDrawnAsImage(const CEquipment* item) {
    return (item->m_pSelectedImage && (item->m_dwImageFlags & PRODFLAG_IMAGE_MASK)) ||
           (item->m_dwEquipFlags & EQUIPFLAG_DRAW_IMAGE);
}

// Gives a pointer into the item, so that moving the rectangle moves the item in that view. An
// unknown view gives null, which PlaceInRackView takes as no anchor.
CRect* ViewRect(CEquipment* item, int view) {
    switch (view) {
    case VIEW_BLOCK: return &item->m_rcBlockView;
    case VIEW_WIRELESS: return &item->m_rcWirelessView;
    case VIEW_PLAN: return &item->m_rcPlanView;
    case VIEW_RACK: return &item->m_rcRackView;
    default: return nullptr;
    }
}

// The item at the top of the plug-in family, whose port list gathers the plug-ins' ports.
CEquipment* PluginRoot(CEquipment* item) {
    CMetItems met(item);
    for (CEquipment* parent = item->FindParent(); parent; parent = parent->FindParent()) {
        // A parent met before means that the parent links form a circle; the climb stops at the
        // item reached so far.
        if (met.Contains(parent)) break;
        met.Add(parent);
        item = parent;
    }
    return item;
}

// Gathers the ports of the item and of the plug-ins nested in it, at every level. The pointers are
// borrowed, so the list must not outlive the ports.
void CollectPorts(const CEquipment* item, std::vector<const CPort*>& ports) {
    for (const CPort* port : item->m_ports) ports.push_back(port);
    for (const CEquipment* plugin : item->m_plugins) CollectPorts(plugin, ports);
}

}  // namespace

// Counts the properties that are not hidden. For a standalone plug-in it first hides the system
// properties, and that flag stays set on the item after the call.
int CountOpenProperties(CEquipment* item) {
    if (item == nullptr) return 0;
    const bool standalone = item->IsStandalonePlugin();
    int open = 0;
    for (CProperty* property : item->m_properties) {
        if (property == nullptr) continue;
        if (standalone && IsSystemPropertyId(property->m_nPropertyId)) property->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
        if (!(property->m_dwPropFlagsCur & PROPFLAG_HIDDEN)) ++open;
    }
    return open;
}

namespace {

constexpr double kAddonQuantityMax = 100000.0;

// Visits the item's own definitions first and then those of its plug-ins, level by level down to
// the depth limit. append is given the item whose model holds the definition, so that a rule is
// judged against that plug-in and not against the top item.
template <class Append>
void CollectAddons(int32_t kind, CEquipment* item, CEquipment* top, Append append, int depth) {
    if (item == nullptr || depth > kMaxChildDepth) return;
    if (item->m_pModel) {
        CTypedPtrArray<CProductAddon>& definitions =
            kind == ADDON_TYPE_SPARE ? item->m_pModel->m_spares : item->m_pModel->m_accessories;
        for (CProductAddon* definition : definitions) append(*definition, *item);
    }
    for (CEquipment* plugin : item->m_plugins) CollectAddons(kind, plugin, top, append, depth + 1);
}

const CTypedPtrArray<CProductAddon>* ChosenAddons(CEquipment* top) { return top ? &top->m_accessories : nullptr; }

}  // namespace

// Adds pointers to the catalog's own definitions, so the caller must not delete them. Unlike the
// overload that builds properties, it does not look for duplicates.
void CollectAddonProperties(int32_t kind, std::vector<CProductAddon*>& list, CEquipment* item, CEquipment* top) {
    CollectAddons(kind, item, top, [&](CProductAddon& definition, CEquipment& owner) {
        if (definition.IsApplicable(theApp.m_ruleLogic, &owner, ChosenAddons(top))) list.push_back(&definition);
    }, 0);
}

void CollectAddonProperties(int32_t kind, CTypedPtrArray<CProperty>& list, CEquipment* item, CEquipment* top) {
    CollectAddons(kind, item, top, [&](CProductAddon& definition, CEquipment& owner) {
        // An entry with its own label is matched by its part (kept in GROUPSEQUENCE).
        const bool byPart = (definition.m_dwFlags & ADDON_FLAG_OWN_LABEL) != 0;
        // Compares with what the list held on entry as well as with entries added during this
        // call, so collecting into the same list twice adds nothing new. It comes before
        // IsApplicable, which spares the rule for known entries.
        for (const CProperty* entry : list)
            if (byPart ? entry->m_nGroupSequence == definition.m_nPartId
                       : entry->m_nProductId == definition.m_nProductId && entry->m_nModelVer == definition.m_nModelVer &&
                             entry->m_nGroupId == definition.m_nGroupId)
                return;
        if (!definition.IsApplicable(theApp.m_ruleLogic, &owner, ChosenAddons(top))) return;
        auto* property = new CProperty;
        property->m_nProductId = definition.m_nProductId;
        property->m_nModelVer = definition.m_nModelVer;
        property->m_nGroupId = definition.m_nGroupId;
        // Stored so that the duplicate test above can find an own-label entry by its part; other
        // entries hold 0 here and are matched by product, version and group.
        property->m_nGroupSequence = byPart ? definition.m_nPartId : 0;
        property->m_nPropertyId = kind == ADDON_TYPE_SPARE ? SYSPROP_SPARE_QUANTITY : SYSPROP_ACCESSORY_QUANTITY;
        property->m_nDataType = PROPTYPE_INTEGER;
        // The status goes into the upper 16 bits: a value of 3 is stored as 0x00030000, which
        // leaves the lower half at 0.
        property->m_nUseBitField = int32_t(uint32_t(definition.m_nMetaStatus) << 16);
        property->m_fValueMax = kAddonQuantityMax;
        property->m_strLabel = definition.GetDisplayLabel(theApp.m_ruleLogic, &owner, top);
        property->m_strValue = L"0";
        list.Add(property);
    }, 0);
}

// --- ids, numbers and positions ---

int32_t CSiteDesignSet::NextEquipmentId(int32_t productId) {
    // Path endpoints count downwards below zero and other equipment upwards, so the two ranges
    // cannot meet. With a lowest id of -4 the next endpoint gets -5, and the first one gets -1. A
    // result of 0 means that no id is left.
    if (productId == PRODUCTID_PATH_ENDPOINT) {
        int32_t lowest = 0;
        for (const CEquipment* item : m_equipment) lowest = std::min(lowest, item->GetMinEquipmentId());
        return lowest > -kMaxEquipmentId ? lowest - 1 : 0;
    }
    // The highest id given out is remembered, so an id freed by a removal is not handed out again:
    // with 12 remembered and 9 the highest present, the next is 13.
    int32_t highest = m_nMaxEquipmentId;
    for (const CEquipment* item : m_equipment) highest = std::max(highest, item->GetMaxEquipmentId());
    if (highest >= kMaxEquipmentId) return 0;
    m_nMaxEquipmentId = highest + 1;
    return m_nMaxEquipmentId;
}

int32_t CSiteDesignSet::GetCurrentSpaceId() {
    // -1 stands for no chosen space; then the workspace of the owner site's group decides, or that
    // of group 0 when there is no site.
    if (m_nCurrentSpaceId != -1) return m_nCurrentSpaceId;
    return FindWorkspace(m_pOwnerSite ? m_pOwnerSite->m_nGroupId : 0, true)->m_nSpaceId;
}

// The left edge for a new rack, one gap to the right of the rightmost rack. Without racks the
// minimum stands in for it, so the first rack goes to 77 + 175 = 252.
int32_t CSiteDesignSet::GetNewItemX() const {
    int32_t right = kRackLeftMinimum;
    for (const CEquipment* item : m_equipment)
        if (IsRack(item)) right = std::max(right, item->m_rcRackView.right);
    return AddClampedInt(right, kRackGap);
}

// Gives -1 for the first item of a product, which stays unnumbered until a second one comes; at
// that point the first becomes 1 and the new one 2. Patterned copies do not count, as their number
// follows their pattern. With numbering switched off the result is 0.
int32_t CSiteDesignSet::NextLabelNumber(int32_t productId) {
    if (theApp.m_pUser && (theApp.m_pUser->m_dwUserOptions & kUserOptionNoNumbering)) return 0;
    bool any = false;
    int32_t largest = 0;
    for (CEquipment* item : m_equipment) {
        if (item->m_nProductId != productId || item->IsPatternedCopy()) continue;
        any = true;
        if (item->m_nLabelNumber == -1) {
            item->m_nLabelNumber = 1;
            item->SetPropertyById(SYSPROP_ID_NUMBER, L"1", CString());
        }
        largest = std::max(largest, item->m_nLabelNumber);
    }
    if (!any) return -1;
    // At the upper limit the largest number is given again, since adding 1 would overflow.
    return largest < INT32_MAX ? largest + 1 : largest;
}

// The four flags select the block, wireless, plan and rack rectangles that may be moved. With a
// parent, the first three are put next to the parent's rectangle; after that the item is nudged
// off the others until its corners are free or the restarts are used up.
void CSiteDesignSet::PlaceWithoutOverlap(CEquipment* item, CEquipment* parent, bool bv, bool wv, bool pv, bool sv) {
    if (item == nullptr) return;
    if (parent) {
        auto place = [&](CRect& rect, const CRect& of, bool besideTall) {
            MoveRectTo(rect, 0, 0);
            // Below a tall, narrow parent the item would end up far down, so it goes to the right
            // instead: a parent at 50, 60 that is 100 wide and 400 high puts it at 170, 60.
            // Otherwise it goes 20 below the parent's bottom edge.
            if (besideTall && of.Height() > 300 && of.Width() < of.Height())
                MoveRectTo(rect, AddClampedInt(of.right, 20), of.top);
            else
                MoveRectTo(rect, of.left, AddClampedInt(of.bottom, 20));
        };
        if (bv) place(item->m_rcBlockView, parent->m_rcBlockView, true);
        if (wv) place(item->m_rcWirelessView, parent->m_rcWirelessView, true);
        if (pv) place(item->m_rcPlanView, parent->m_rcPlanView, false);
    }
    if (!(bv || pv || sv)) return;

    const bool mountedOrImage = item->m_nMounting > MOUNTING_RACKED_CENTER || IsDrawnAsImage(item);
    // Each move is finite for sound geometry; odd sizes from project text must not loop.
    const int maxRestarts = 64 * (m_equipment.GetSize() + 1);
    int restarts = 0;
    for (int i = 0; i < m_equipment.GetSize();) {
        const CEquipment* other = m_equipment[i];
        bool moved = false;
        if (other != item) {
            if (bv && item->m_rcBlockView.TopLeft() == other->m_rcBlockView.TopLeft()) {
                // An item that shares the corner 100, 100 is moved to 124, 112, so both stay
                // visible and can be told apart.
                OffsetRectClamped(item->m_rcBlockView, 24, 12);
                moved = true;
            }
            if (wv && item->m_rcWirelessView.TopLeft() == other->m_rcWirelessView.TopLeft()) {
                OffsetRectClamped(item->m_rcWirelessView, 24, 12);
                moved = true;
            }
            if (pv && item->m_rcPlanView.TopLeft() == other->m_rcPlanView.TopLeft()) {
                OffsetRectClamped(item->m_rcPlanView, 24, 24);
                moved = true;
            }
            if (sv) {
                // In the rack view, a mounted item or an image is nudged like in the other views.
                // A floor item is compared by its bottom edge: standing on the same line as an
                // item 100 high, it moves up by 124.
                CRect& rect = item->m_rcRackView;
                if (mountedOrImage) {
                    if (rect.TopLeft() == other->m_rcRackView.TopLeft()) {
                        OffsetRectClamped(rect, 24, 12);
                        moved = true;
                    }
                } else if (other->m_nMounting == MOUNTING_UNKNOWN && !IsDrawnAsImage(other) && !IsRack(other) &&
                           rect.bottom == other->m_rcRackView.bottom) {
                    // Floor items stack upwards.
                    OffsetRectClamped(rect, 0, -(int64_t(other->m_rcRackView.Height()) + 24));
                    moved = true;
                    // An item pushed above the top edge is put back at 0 and counts as settled;
                    // asking for another round would only push it up again.
                    if (rect.top < 0) {
                        OffsetRectClamped(rect, 0, -int64_t(rect.top));
                        moved = false;
                    }
                }
            }
        }
        // A nudge may land on an item that was already passed, so the scan starts over from the
        // first one. With 9 items up to 640 restarts are allowed; after that the scan runs on to
        // the end without going back, which guarantees that it finishes.
        if (moved && restarts < maxRestarts) {
            ++restarts;
            i = 0;
        } else {
            ++i;
        }
    }
}

// Gives a new item its first position: racks line up to the right of the others, and other items
// are set by the given point, the rack view's line and their parent. Must run before the item is
// listed, so that it is not measured against itself as a rack.
void CSiteDesignSet::PlaceInRackView(CEquipment* item, CEquipment* parent, uint32_t options, const CPoint* position,
                                     int anchorView) {
    CRect& sv = item->m_rcRackView;
    if (IsRack(item)) {
        MoveRectTo(sv, GetNewItemX(), sv.top);
        return;
    }
    const bool image = IsDrawnAsImage(item);
    // The height in the rack view follows from the item's own height and is rounded to whole
    // pixels; an item drawn as an image keeps the size it has.
    if (!image) sv.bottom = AddClampedInt(sv.top, TruncateToInt(RoundHalfAway(item->m_fHeight * kPixelsPerUnit)));
    const bool centred = (options & ADDEQUIP_CENTRED) != 0;
    // A point with x of 0 or less counts as no position, and the rectangle then stays where it
    // was.
    if (position && position->x > 0)
        if (CRect* anchor = ViewRect(item, anchorView)) {
            // The point is to be the centre, so half the size is taken off: x 200 and a width of
            // 60 give a left edge of 170.
            if (centred)
                MoveRectTo(*anchor, AddClampedInt(position->x, -int64_t(anchor->Width() / 2)),
                           AddClampedInt(position->y, -int64_t(anchor->Height() / 2)));
            else
                MoveRectTo(*anchor, position->x, position->y);
            // Half the size may reach past the edge of the view, so negative corners are pulled
            // back to 0.
            MoveRectTo(*anchor, std::max(anchor->left, 0), std::max(anchor->top, 0));
        }
    // An item centred on a point in the rack view stays there. Others get their bottom edge 100
    // above the line: with the line at 1000 and a height of 80, the top is 820 and the bottom 900.
    if (!(anchorView == VIEW_RACK && centred)) {
        CPoint origin;
        const bool fromView = anchorView == VIEW_RACK && GetDesignViewOrigin(m_pOwnerSite, origin);
        // Desktop and later mountings, as well as images, get a left edge 326 from the view's
        // origin; the origin is taken as 0 when the anchor is not the rack view or no origin is
        // known.
        if (item->m_nMounting >= MOUNTING_DESKTOP || image) MoveRectTo(sv, AddClampedInt(fromView ? origin.x : 0, 326), sv.top);
        const int32_t line = fromView ? origin.y : 1000;
        MoveRectTo(sv, sv.left, AddClampedInt(AddClampedInt(line, -100), -int64_t(sv.Height())));
    }
    // An item without a parent that was centred on a point keeps it in that view; only its
    // rectangles in the other views may be nudged.
    const bool keepAnchor = centred && parent == nullptr;
    PlaceWithoutOverlap(item, parent, !(keepAnchor && anchorView == VIEW_BLOCK),
                        !(keepAnchor && anchorView == VIEW_WIRELESS), !(keepAnchor && anchorView == VIEW_PLAN),
                        !(keepAnchor && anchorView == VIEW_RACK));
}

// --- adding ---

CEquipment* CSiteDesignSet::AddEquipmentByProduct(int32_t productId, int32_t modelVersion, CEquipment* parent,
                                                  uint32_t options, int32_t patternAfterId, int32_t, int32_t,
                                                  int anchorView, const CString& initRule) {
    // Returns null when there is no store or the store has no such product. The unnamed parameters
    // are not used; the item gets group 0 and no position.
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    CProduct* product = store ? store->GetProduct(productId, modelVersion) : nullptr;
    if (product == nullptr) return nullptr;
    return AddEquipment(product, parent, options, patternAfterId, 0, nullptr, anchorView, initRule);
}

// Counts the parents above an item by following their ids. It stops at a parent met before, at one
// that cannot be found, and once the count exceeds the limit, so damaged parent links cannot hold
// it up.
int CSiteDesignSet::CountAncestors(const CEquipment* item) const {
    // Items still being added are not listed yet; they are found among those under way.
    CMetItems met(item);
    int count = 0;
    for (int32_t id = item->m_nParent; id != 0 && count <= kMaxParentAncestors;) {
        const CEquipment* parent = FindEquipmentById(id, true);
        if (parent == nullptr)
            for (const CEquipment* adding : m_adding)
                if (adding->m_nEquipmentId == id) parent = adding;
        if (parent == nullptr || met.Contains(parent)) break;
        met.Add(parent);
        ++count;
        id = parent->m_nParent;
    }
    return count;
}

// Creates the item, places it, ties it to its parent, lists it, and then adds children, runs the
// initialisation rule and validates. The plug-in list or the equipment list takes the item; with
// ADDEQUIP_DETACHED and no plug-in parent it is in neither, and the caller keeps it. Returns null
// without a product, a free id or room under the parent.
CEquipment* CSiteDesignSet::AddEquipment(CProduct* product, CEquipment* parent, uint32_t options,
                                         int32_t patternAfterId, int32_t groupId, const CPoint* position,
                                         int anchorView, const CString& initRule, int32_t extLinkId) {
    if (product == nullptr) return nullptr;
    if (options & ADDEQUIP_EXT_LINK) parent = nullptr;
    if (parent && CountAncestors(parent) >= kMaxParentAncestors) return nullptr;
    const int32_t id = NextEquipmentId(product->m_nProductId);
    if (id == 0) {
        AfxMessageBox(L"ERROR: No free equipment id is left in this design.", MB_OK | MB_ICONSTOP);
        return nullptr;
    }
    auto* item = new CEquipment(this, product, id, parent);

    // Without an open document and its header, the item keeps the layer code it was constructed
    // with. A child's code is replaced by its parent's further down.
    if (theApp.m_pDoc && theApp.m_pDoc->m_pSystem) item->m_qwLayerCode = GetActiveLayerCode();
    if (theApp.m_pDoc && theApp.m_pDoc->m_pCurrentDesign) item->m_nDesignId = GetCurrentDesignId();

    PlaceInRackView(item, parent, options, position, anchorView);

    if (parent == nullptr) {
        item->m_nParent = 0;
        item->m_nSpaceId = GetCurrentSpaceId();
        item->m_nGroupId = groupId;
        if (options & ADDEQUIP_EXT_LINK) item->m_nExtLinkId = extLinkId;
    } else {
        item->m_nParent = parent->m_nEquipmentId;
        item->m_qwLayerCode = parent->m_qwLayerCode;
        item->m_nSpaceId = parent->m_nSpaceId;
        item->m_nGroupId = parent->m_nGroupId;
    }
    item->m_nPatternAfterId = patternAfterId;

    if ((options & ADDEQUIP_PLUGIN) && parent) {
        parent->m_plugins.Add(item);
    } else if (!(options & ADDEQUIP_DETACHED)) {
        // The number has to be fetched before the item is added to the list, because otherwise the
        // item would be counted among its own predecessors.
        const int32_t n = NextLabelNumber(product->m_nProductId);
        item->SetPropertyById(SYSPROP_ID_NUMBER, FormatString(L"%d", n), CString());
        // Both 0, for numbering switched off, and -1, for the first of its product, are kept as
        // -1. NextLabelNumber looks for that value when it gives the first item its number 1
        // later.
        item->m_nLabelNumber = n > 0 ? n : -1;
        m_equipment.Add(item);
    }

    // While children and rules run, CountAncestors can find a parent here that is not in the
    // equipment list, such as a plug-in or a detached item.
    m_adding.push_back(item);
    try {
        if (!(options & ADDEQUIP_NO_CHILDREN)) AddChildItems(item, *product);
        if (!initRule.IsEmpty()) RunInitialisationRule(item, initRule);

        ValidateEquipment(item, nullptr, VALIDATE_NEW_ITEM);
        item->ExpandGeneratedProperties();
    } catch (...) {
        // The entry has to go on an exception too, or later ancestor counts would read an item
        // that may no longer exist.
        m_adding.erase(std::find(m_adding.begin(), m_adding.end(), item));
        throw;
    }
    m_adding.erase(std::find(m_adding.begin(), m_adding.end(), item));
    return item;
}

// When the parent follows a pattern, the new child follows the pattern's child of the same product
// and number k, so that families stay paired child by child. The result is null when the product
// is missing or the item could not be added.
CEquipment* CSiteDesignSet::AddChildItem(CEquipment* item, int32_t productId, int32_t modelVersion, int32_t bond,
                                         int32_t k) {
    int32_t patternId = 0;
    if (item->m_nPatternAfterId != 0)
        if (const CEquipment* pattern = FindItemByParent(item->m_nPatternAfterId, productId, k))
            patternId = pattern->m_nEquipmentId;
    CEquipment* added = AddEquipmentByProduct(productId, modelVersion, item, 0, patternId, 0, 0, 0, CString());
    if (added == nullptr) return nullptr;
    // Set after the call, because AddEquipment does not know the bond or the child number; rules
    // that run during the adding do not see them yet.
    added->m_nBondType = bond;
    added->m_nChildNumber = k;
    if (bond & CHILDBOND_MARK_ADDED) added->m_dwEquipFlags |= EQUIPFLAG_ADDED;
    return added;
}

// Adding a child adds that child's own children in turn through AddEquipment, and m_nAddDepth
// limits this nesting. Every way out after the increment has to lower it again.
void CSiteDesignSet::AddChildItems(CEquipment* item, const CProduct& product) {
    if (m_nAddDepth >= kMaxChildDepth) return;
    ++m_nAddDepth;
    const int32_t itemId = item->m_nEquipmentId;
    const bool listed = FindEquipmentById(itemId, true) == item;  // not so for an item the caller keeps
    for (const CProductChild* child : product.m_children) {
        for (int32_t k = 1; k <= child->m_nQuantity; ++k) {
            // A rule of an earlier child may have removed the item.
            if (listed && FindEquipmentById(itemId, true) != item) {
                --m_nAddDepth;
                return;
            }
            // The product is missing, the ids are used up or the family is too deep.
            if (AddChildItem(item, child->m_nChildProdId, child->m_nChildModVer, child->m_nBond, k) == nullptr) break;
        }
    }
    --m_nAddDepth;
}

// Splits the rule at the separators and applies the pieces in order, skipping empty ones. The
// validation before a paste lets that statement work on what the earlier ones have set.
void CSiteDesignSet::RunInitialisationRule(CEquipment* item, const CString& initRule) {
    static const wchar_t kKind[] = L"Equip Initialization Rule";
    m_ruleLogic.m_strRuleKind = kKind;
    const int length = initRule.GetLength();
    int start = 0;
    // The last piece has no separator after it: its end is set to length, start becomes length +
    // 1, and the loop stops. For a separator at the very end, one empty piece follows and is
    // skipped.
    while (start <= length) {
        int end = initRule.Find(kStatementSeparator, start);
        if (end < 0) end = length;
        const CString statement = initRule.Mid(start, end - start);
        start = end + 1;
        if (statement.IsEmpty()) continue;
        // A paste needs a configured item to work on.
        if (statement.Find(L"$PASTE(") >= 0) ValidateEquipment(item, nullptr, VALIDATE_NEW_ITEM);
        m_ruleLogic.m_strRuleKind = kKind;  // a validation leaves its own kind behind
        m_ruleLogic.ApplyEffects(statement, item, 0, RULE_MODE_APPLY);
    }
}

// --- removing ---

void CSiteDesignSet::ClearItemIssues(int32_t siteId, CEquipment* item) {
    // Issues are also set under plug-in ids; left behind, they would attach to
    // whatever later takes the id.
    SetConfigurationIssue(siteId, item->m_nEquipmentId, 0, item, false, 0);
    for (int i = 0; i < item->m_plugins.GetSize(); ++i)
        if (item->m_plugins[i]) ClearItemIssues(siteId, item->m_plugins[i]);
}

// Takes the item, or a plug-in inside it, off the ends of the stored connections. The connections
// themselves stay in the store with a null end, and their equipment ids are left as they were.
void CSiteDesignSet::ForgetItem(CEquipment* item) {
    for (CConnection* connection : m_connections.m_stored) {
        if (!connection->EndsOn(item)) continue;
        // Has to come before the ends are cleared, since it works through the end pointers.
        connection->NotifyEnds();
        auto forget = [&](CEquipment*& end, CPort*& port) {
            if (end && (end == item || item->FindDescendantById(end->m_nEquipmentId, false, false) == end)) {
                end = nullptr;
                port = nullptr;
            }
        };
        forget(connection->m_pItemA, connection->m_pPortA);
        forget(connection->m_pItemB, connection->m_pPortB);
    }
    InvalidateLineItems(item);
}

// Removes the item and, unless exact is set, also the topmost ancestor reached through bonds that
// take the parent along. If C is bonded to B and B to A, C goes first and then A; B is dealt with
// as a child of A.
void CSiteDesignSet::RemoveEquipment(CEquipment* item, bool exact) {
    if (item == nullptr) return;
    CEquipment* top = item;
    if (!exact) {
        // Bonded children take their parent with them; a bond cycle in project text ends.
        CMetItems met(item);
        while (top->m_nParent != 0 && (top->m_nBondType & BONDTYPE_REMOVES_PARENT)) {
            CEquipment* parent = FindEquipmentById(top->m_nParent, false);
            if (parent == nullptr || met.Contains(parent)) break;
            met.Add(parent);
            top = parent;
        }
    }
    // Noted beforehand, because removing the item can already take the ancestor, and its pointer
    // must then not be read.
    const int32_t topId = top->m_nEquipmentId;
    const bool second = top != item;
    RemoveOne(item);
    // The first removal may already have taken the ancestor.
    if (second)
        if (CEquipment* again = FindEquipmentById(topId, false)) RemoveOne(again);
}

// Removes one item in a fixed order: children, misc parts, then the item itself. An item that is
// already being removed is skipped, so circles of parents and children end. For a plug-in only the
// first two steps apply, and RemovePlugin does the rest.
void CSiteDesignSet::RemoveOne(CEquipment* x) {
    if (std::find(m_removing.begin(), m_removing.end(), x) != m_removing.end()) return;
    if (int(m_removing.size()) >= kMaxRemovalDepth) return;
    m_removing.push_back(x);
    const int32_t xId = x->m_nEquipmentId;

    // a. Children: by a snapshot of ids, since removing one changes the list.
    std::vector<int32_t> children;
    // A child may name the item itself or one of its plug-ins as its parent, and both kinds are
    // gathered.
    for (const CEquipment* other : m_equipment)
        if (other != x && other->m_nParent != 0 &&
            (other->m_nParent == xId || x->FindDescendantById(other->m_nParent, false, false)))
            children.push_back(other->m_nEquipmentId);
    for (int32_t childId : children) {
        // Found again by id and by its parent link, because the removal of an earlier child may
        // have deleted this one, detached it or moved it elsewhere.
        CEquipment* child = nullptr;
        for (CEquipment* other : m_equipment)
            if (other != x && other->m_nEquipmentId == childId && other->m_nParent != 0 &&
                (other->m_nParent == xId || x->FindDescendantById(other->m_nParent, false, false))) {
                child = other;
                break;
            }
        if (child == nullptr || std::find(m_removing.begin(), m_removing.end(), child) != m_removing.end()) continue;
        // Only children bonded to go with their parent are removed; the others stay in the design
        // without a parent.
        if (child->m_nBondType & BONDTYPE_REMOVED_WITH_PARENT)
            RemoveOne(child);
        else
            child->DetachFromParent();
    }

    // b. Its misc parts.
    for (int i = m_miscParts.GetSize() - 1; i >= 0; --i)
        if (i < m_miscParts.GetSize() && m_miscParts[i]->m_nParentId == xId) ChangeMiscPart(MISCPART_REMOVE, m_miscParts[i]);

    // c. The item itself, when it is a top-level item.
    if (m_equipment.Find(x) >= 0) {
        if (theApp.m_pDoc) theApp.m_pDoc->SetNotification(m_pOwnerSite, x, 0);
        ClearItemIssues(m_pOwnerSite ? m_pOwnerSite->m_nSiteId : 0, x);
        // What is mounted in a rack must not keep pointing to it. The contents are gathered by id
        // and looked up one by one, because applying a new mounting can itself change the
        // equipment list.
        if (x->m_pModel == nullptr || IsRack(x)) {
            std::vector<int32_t> contents;
            for (const CEquipment* other : m_equipment)
                if (other != x && other->m_nContainerId == xId) contents.push_back(other->m_nEquipmentId);
            for (int32_t contentId : contents)
                for (CEquipment* other : m_equipment)
                    if (other != x && other->m_nEquipmentId == contentId && other->m_nContainerId == xId) {
                        SetMounting(other, 0, true);
                        break;
                    }
        }
        // Connections and line items let go of the item while it is still in the list and can be
        // searched for its plug-ins.
        ForgetItem(x);
        // The rule logic may still hold the item as its context, so that is reset before the item
        // goes.
        m_ruleLogic.SetContext(nullptr);
        // The steps above can remove other items and shift the positions, so the index is taken
        // only now.
        const int index = m_equipment.Find(x);
        if (index >= 0) m_equipment.RemoveAt(index);
    }
    // x is only compared here and not followed, which matters because it has left the list by now.
    m_removing.erase(std::find(m_removing.begin(), m_removing.end(), x));
}

// Takes a plug-in out of the item that directly holds it. The order counts: the ports leave the
// root's list first, then the slots are freed, then children, connections and issues are cleared,
// and the plug-in leaves its holder last, since the steps before still read it.
void CSiteDesignSet::RemovePlugin(CEquipment* item, CEquipment* plugin) {
    CEquipment* root = PluginRoot(item);
    // The gathered ports belong to the plug-in: out of the root's list, not deleted.
    std::vector<const CPort*> ports;
    CollectPorts(plugin, ports);
    // Runs backwards, so taking out a port does not shift those still to be checked.
    for (int p = root->m_ports.GetSize() - 1; p >= 0; --p)
        if (std::find(ports.begin(), ports.end(), root->m_ports[p]) != ports.end()) root->m_ports.Detach(p);
    // The slot that held the plug-in becomes free and no longer points to the plug-in or its port.
    for (CPort* port : item->m_ports)
        if (port->m_pPlugin == plugin) {
            port->m_pPlugin = nullptr;
            port->m_pChildPort = nullptr;
            port->m_bConnected = false;
        }
    // exact is set so that a bond of the plug-in cannot take the item down with it. As the plug-in
    // is not in the equipment list, this handles its children and misc parts only; the steps below
    // do for it what RemoveOne does for a top-level item.
    RemoveEquipment(plugin, true);
    if (theApp.m_pDoc) theApp.m_pDoc->SetNotification(m_pOwnerSite, plugin, 0);
    ClearItemIssues(m_pOwnerSite ? m_pOwnerSite->m_nSiteId : 0, plugin);
    ForgetItem(plugin);
    m_ruleLogic.SetContext(nullptr);
    // Looked up again, because the removal of children may have changed the plug-in list.
    const int index = item->m_plugins.Find(plugin);
    if (index >= 0) item->m_plugins.RemoveAt(index);
}

// Removes the plug-ins marked for removal, from last to first. Connections that lost a port are
// cleared up once at the end and not after each plug-in.
void CSiteDesignSet::RemovePendingPlugins(CEquipment* item) {
    if (item == nullptr) return;
    bool removed = false;
    for (int i = item->m_plugins.GetSize() - 1; i >= 0; --i) {
        // One removal can take several plug-ins, so the index may lie beyond the end by now.
        if (i >= item->m_plugins.GetSize()) continue;
        CEquipment* plugin = item->m_plugins[i];
        if (!plugin->m_bPendingRemoval) continue;
        // Records on the item that a plug-in with visible properties is being lost although its
        // product is not flagged as configured. The plug-in must still exist for this test, so it
        // comes before the removal.
        if (!(plugin->m_pModel && (plugin->m_pModel->m_dwProdFlag & PRODFLAG_CONFIGURED_PLUGIN)) &&
            CountOpenProperties(plugin) > 0)
            item->m_bUnconfiguredPluginRemoved = 1;
        RemovePlugin(item, plugin);
        removed = true;
    }
    if (removed) RemoveDanglingConnections();
}

// Takes the item out of its container and stores the mounting value as property text. With reapply
// the change also goes through ApplyPropertyChange, which may alter other equipment. An item
// without a model only loses its container.
void CSiteDesignSet::SetMounting(CEquipment* item, int32_t value, bool reapply) {
    if (item == nullptr) return;
    item->m_nContainerId = 0;
    if (item->m_pModel == nullptr) return;
    const CString text = FormatString(L"%d", value);
    item->SetPropertyById(SYSPROP_MOUNTING, text, text);
    if (reapply) ApplyPropertyChange(item, item->FindProperty(SYSPROP_MOUNTING), nullptr, VALIDATE_FULL);
}


