// The design set's line builder: the build over the whole design set, the
// lines of one item with everything hanging on it, and the placing of lines.

#include "pricing/LineItemBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "pricing/DesignEffort.h"
#include "project/AddonSelection.h"
#include "project/Equipment.h"
#include "project/EquipmentPart.h"
#include "project/MiscPart.h"
#include "project/NotifyItem.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"

using namespace linebuilder;

namespace {

constexpr int32_t kProductNotQuotedA = 9;   // with property 19 of CODE "1"
constexpr int32_t kProductNotQuotedB = 10;
constexpr int32_t kProductNeverQuoted = 13;
constexpr int32_t kPartNeverQuoted = 2;
constexpr int32_t kPropertyNotQuoted = 19;
constexpr int32_t kAutomaticMiscPartId = 0x0CA214B0;
constexpr uint32_t kAutomaticMiscFlags = MISCPART_FLAG_ADDED_AUTOMATICALLY | MISCPART_MODE_ADDONS_ONLY;

// Without PRODFLAG_RELOAD_PART, part texts from the catalog mark a secondary product's line.
constexpr uint32_t kProdSecondaryMask = PRODFLAG_PART_TEXT_FROM_CATALOG | PRODFLAG_RELOAD_PART;




// Part lines stored with another source code are skipped in step 8.
constexpr int32_t kSourcePartLine = 3;

// Bits tested in the product type id to choose the text of a line whose configuration is
// incomplete; the software bit is tested first, so it wins when both are set.
constexpr uint32_t kProductKindSoftware = 0x100;
constexpr uint32_t kProductKindService = 0x200;

// Status values up to 1 are quoted and priced. 5 is quoted but not priced, and its lines only
// lower others. The remaining values give no line unless the builder runs unmerged or the item is
// a carrier.
constexpr int32_t kStatusOptional = 1;
constexpr int32_t kStatusReuse = 5;

// Deeper than any parent chain a file can hold: a loop of parents ends here.
constexpr int kMaxLineDepth = 64;

// Null without a document or a current design, so callers test the result before reading flags
// from it.
const CDesignEffort* QuoteHeader() { return theApp.m_pDoc ? theApp.m_pDoc->m_pCurrentDesign : nullptr; }

// Needs both a parent and the bond bit. The top-level loops of the build skip such items, because
// they are reached through their parent in step 12 and would otherwise be built twice.
bool IsBondedChild(const CEquipment& item) { return item.m_nParent != 0 && (item.m_nBondType & BONDTYPE_BONDED); }

// An item without a model reads as having no flags, so flag tests on it simply fail.
uint32_t ProductFlags(const CEquipment& item) { return item.m_pModel ? item.m_pModel->m_dwProdFlag : 0; }
uint32_t ProductFlags2(const CEquipment& item) { return item.m_pModel ? item.m_pModel->m_dwModFlag : 0; }

// The whole mask must be set; a product with just some of its bits is still quoted.
bool IsNeverQuoted(const CEquipment& item) { return (ProductFlags(item) & PRODFLAG_NEVER_QUOTED_MASK) == PRODFLAG_NEVER_QUOTED_MASK; }

// EQUIPSTATUS -1 replaced for one call, restored on every way out.
class StatusScope {
public:
    // Scopes nest. If a plug-in of status -1 is built under an item of status 1, the outer scope
    // sets 1; the scope inside the nested call then saves 1 and changes nothing, so the parent's
    // status wins over the plug-in's own effective one.
    StatusScope(CEquipment* item, int32_t status) : m_item(item), m_saved(item->m_nEquipStatus) {
        if (m_saved == -1) m_item->m_nEquipStatus = status;
    }
    // Writes the saved value back unconditionally, so a status set on the item while the scope
    // lives is lost.
    ~StatusScope() { m_item->m_nEquipStatus = m_saved; }
    StatusScope(const StatusScope&) = delete;
    StatusScope& operator=(const StatusScope&) = delete;

private:
    CEquipment* m_item;
    int32_t m_saved;
};

// Counts the nesting for the lifetime of one call, early returns included. It holds a reference,
// so the counter must outlive the scope.
struct DepthScope {
    explicit DepthScope(int32_t& depth) : m_depth(depth) { ++m_depth; }
    ~DepthScope() { --m_depth; }
    int32_t& m_depth;
};

// A part line as the builder reads it: an EQPART, or a bundle member taken as one.
struct PartLineRef {
    CEquipmentPart* stored = nullptr;  // written back when scaled
    // Holds the values when stored is null, as for a bundle member; scaling then changes this copy
    // alone.
    CEquipmentPart temp;
};

// Forgets the cables counted by an earlier build, for the item and the plug-ins below it. Cables
// left here would be quoted again in step 15 and be missing from step 7.
void ClearAttachedCables(CEquipment* item, int depth) {
    item->m_attachedCables.clear();
    if (depth < kMaxLineDepth)
        for (CEquipment* plugin : item->m_plugins) ClearAttachedCables(plugin, depth + 1);
}

bool IsWhole(double q) { return q == std::trunc(q + 0.5); }

// Rounds fractional counts up; the last source part takes the difference.
void RoundUpCounts(CLineItem* line) {
    // The first source part decides for the line: with a measure kind other than 0 the fraction
    // stays. A line without source parts is left as it is.
    const CPart* first = line->GetFirstSourcePart();
    if (first && first->GetMeasureKind() == 0 && !IsWhole(line->m_fQuantity)) {
        const double rounded = std::ceil(line->m_fQuantity);
        // Must run before the line's quantity is replaced, as it needs the old value. With two
        // parts of 1.2 and a line of 2.4, the line becomes 3 and the last part takes 0.6 to become
        // 1.8, so the parts still add up to the line.
        line->m_sourceParts.back().m_pPart->m_fLineQuantity += rounded - line->m_fQuantity;
        line->m_fQuantity = rounded;
    }
    // Sub-lines are tested by their own first part, even if this line was whole or measured.
    for (CLineItem* sub : line->m_subLines) RoundUpCounts(sub);
}

// Whether the item is among the dependants of the environment item: one of
// its properties is a target of the environment item's rules.
bool IsDependant(const CEquipment& item, const CEquipment& environmentItem) {
    // Compares addresses: the target has to be the very property object the item holds, not one
    // with an equal value.
    for (const CProperty* target : environmentItem.m_environmentTargets)
        for (const CProperty* own : item.m_properties)
            if (own == target) return true;
    return false;
}

// Takes the member's units from the lines of the range; a line used up leaves
// its array (handing its sub-lines to the item line when it is not under it).
void ConsumeMembers(CTypedPtrArray<CLineItem>& lines, CLineItem* itemLine, int32_t memberPartId, double& units,
                    double& addonUnits, bool handOn) {
    // The index moves on only when the line stays. After a detach the next line has slid into
    // place i and would be skipped by a plain count.
    for (int i = 0; i < lines.GetSize();) {
        CLineItem* line = lines[i];
        bool touched = false;
        // The item's own line must survive, since the caller keeps a pointer to it. Included lines
        // are passed over and use up none of the units.
        if (line != itemLine && !IsIncludedLine(*line)) {
            if (line->m_nPartId == memberPartId && IsAbove0(units)) {
                // What the line could not give is carried on to later lines. Needing 5 with a line
                // of 3, the line is used up and 2 are still to be found.
                units = line->ConsumeQuantity(units);
                touched = true;
            } else if (line->m_nKind == LINEKIND_ADDON && IsAbove0(addonUnits) && line->GetFirstSourcePart() &&
                       line->GetFirstSourcePart()->m_nLineHostPartId == memberPartId) {
                // Add-on lines have their own budget and are matched by the part they are hosted
                // on, so the add-ons of a consumed member go with it without using up the member's
                // units.
                addonUnits = line->ConsumeQuantity(addonUnits);
                touched = true;
            }
        }
        // Only a line touched in this turn may leave; one that already stood at zero for another
        // reason stays.
        if (touched && !IsAbove0(line->m_fQuantity)) {
            // Detach passes the line to this function, which has to delete it. Sub-lines to be
            // kept must be taken out before that.
            CLineItem* gone = lines.Detach(i);
            if (handOn && itemLine)
                for (CLineItem* sub : TakeSubLines(*gone)) itemLine->m_subLines.Add(sub);
            delete gone;
            continue;
        }
        ++i;
    }
}

// What every merge partner of a placed line shares with it: the owner kind
// and the three texts (CLineItem::IsEqual compares them under any mask that
// placing uses).
size_t MergeKey(const CLineItem& line) {
    // Lines that IsEqual accepts must give the same key, or the partner is missed. The reverse is
    // not needed, because a shared key is still checked with IsEqual. Changing the owner kind or
    // one of these texts on a built line leaves it in its old bucket until the index is rebuilt.
    const std::hash<std::wstring> text;
    size_t key = std::hash<int32_t>()(int32_t(line.m_nOwnerKind));
    for (const CString* s : {&line.m_strPartNumber, &line.m_strDescription, &line.m_strManufacturerName})
        key = key * 1000003u ^ text(s->str());
    return key;
}

// Brings the index up to date before use. A change of the built lines made outside AddBuiltLine
// moves the list's revision and causes a full rebuild here, in list order, so that buckets keep
// that order too.
CSiteDesignSet::BuiltLineIndex& CurrentIndex(CSiteDesignSet& set) {
    CSiteDesignSet::BuiltLineIndex& index = set.m_builtLineIndex;
    if (index.revision != set.m_builtLines.Revision()) {
        index.buckets.clear();
        for (CLineItem* line : set.m_builtLines) index.buckets[MergeKey(*line)].push_back(line);
        index.revision = set.m_builtLines.Revision();
    }
    return index;
}

// The first built line equal to the line, as a walk of the list finds it.
CLineItem* FindBuiltPartner(CSiteDesignSet& set, const CLineItem& line, uint32_t mask) {
    // The key narrows the search to one bucket, and IsEqual decides within it. Bucket order is
    // list order, so the first hit is the line a full walk would reach first.
    CSiteDesignSet::BuiltLineIndex& index = CurrentIndex(set);
    const auto bucket = index.buckets.find(MergeKey(line));
    if (bucket != index.buckets.end())
        for (CLineItem* existing : bucket->second)
            if (existing->IsEqual(line, mask)) return existing;
    return nullptr;
}

void AddBuiltLine(CSiteDesignSet& set, CLineItem* line) {
    // Fetch the index before adding to the list. Fetched afterwards, it would be rebuilt with the
    // new line already in it, and the push below would enter the line twice.
    CSiteDesignSet::BuiltLineIndex& index = CurrentIndex(set);
    set.m_builtLines.Add(line);
    index.buckets[MergeKey(*line)].push_back(line);
    // Taken after the Add, so the next lookup sees a current index. Without it each placed line
    // would cost a rebuild of the whole index.
    index.revision = set.m_builtLines.Revision();
}

}  // namespace

// --- shared helpers ---

CPart* linebuilder::CopyCatalogPart(int32_t partId, CEquipment* metaItem) {
    // Gives null for part id 0, without a product store or for an unknown part; callers then skip
    // the line. The copy is needed because line owner, quantity and flags are written into the
    // part, which must not reach the catalog's own.
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    const CPart* catalogPart = store && partId != 0 ? store->GetPart(partId) : nullptr;
    if (!catalogPart) return nullptr;
    auto* part = new CPart(*catalogPart);
    part->ApplyMetaData(metaItem, nullptr, false);
    return part;
}

void linebuilder::SetLineContext(CPart& part, CObject* owner, CEquipment* secondaryOwner, CEquipment* topItem,
                                 double quantity, int32_t kind, uint32_t lineFlags) {
    // A line is made from its source part alone, so owner, quantity, kind and flags have to be in
    // the part before the CLineItem is constructed.
    part.m_pLineOwner = owner;
    part.m_pLineSecondaryOwner = secondaryOwner;
    part.m_pLineTopItem = topItem;
    part.m_fLineQuantity = quantity;
    part.m_nLineKind = kind;
    part.m_dwLineFlags = lineFlags;
}

// Sets the flags on the line and on its first source part, so the two don't disagree when the part
// is read later. A line without source parts gets them on the line alone.
void linebuilder::AddLineFlags(CLineItem& line, uint32_t flags) {
    line.m_dwFlags |= flags;
    if (CPart* part = line.GetFirstSourcePart()) part->m_dwLineFlags |= flags;
}

// Ownership passes to the caller, who must place or delete what is returned.
std::vector<CLineItem*> linebuilder::TakeSubLines(CLineItem& line) { return line.m_subLines.DetachAll(); }

// --- placing a line ---

void CSiteDesignSet::AddLineItem(CLineItem* line, CLineItem* parentLine, CTypedPtrArray<CLineItem>* list,
                                 bool mergeOwner) {
    // Takes the line over: it may be stored, merged into another and deleted, or deleted outright.
    // Callers must not use the pointer afterwards.
    if (!line) return;
    const bool unmerged = m_bBuilderOptions[0] != 0;
    // Adds the owner comparison to the masks used for merging. The unmerged paths don't look at
    // it.
    const uint32_t ownerBit = (theApp.m_nClientId == kClientKestrane || mergeOwner) ? LINEEQ_OWNER : 0;
    if (parentLine) {
        // Without merging, a line with a parent goes under it even if it is marked to be kept
        // apart.
        if (unmerged) {
            parentLine->AddSubLine(line, LINEEQ_TEXTS_ONLY | LINEEQ_SECONDARY_OWNER);
            return;
        }
        if (!(line->m_dwFlags & LINEFLAG_KEEP_APART)) {
            parentLine->AddSubLine(line, LINEEQ_TEXTS_ONLY | ownerBit);
            return;
        }
        // A line kept apart goes on its own, as without a parent.
    }
    if (!list) {
        // The sub-part rules build one item's lines alone; the built lines are a build's.
        if (m_bSubPartEvaluation) {
            delete line;
            return;
        }
        list = &m_builtLines;
    }
    // Appended without looking for a partner, so equal lines stay side by side.
    if (unmerged) {
        list->Add(line);
        return;
    }
    const uint32_t mask = LINEEQ_OWNER_KIND | LINEEQ_SUBLINES | ownerBit;
    // A design set has many built lines: the partner is found by its texts.
    CLineItem* partner = nullptr;
    // The index covers the built lines alone; another list is walked from the front. Both ways
    // yield the first equal line.
    if (list == &m_builtLines) {
        partner = FindBuiltPartner(*this, *line, mask);
    } else {
        for (CLineItem* existing : *list)
            if (existing->IsEqual(*line, mask)) {
                partner = existing;
                break;
            }
    }
    // The partner absorbs and deletes the line. The list itself does not change then, so the index
    // stays current.
    if (partner)
        partner->Add(line, true, true);
    else if (list == &m_builtLines)
        AddBuiltLine(*this, line);
    else
        list->Add(line);
}

// --- the build ---

bool CSiteDesignSet::BuildLineItems() {
    // A count above zero means the built lines still stand, and false tells the caller that
    // nothing was rebuilt. Zero or less lets the build run.
    if (m_nLineChangeCount > 0) return false;
    const bool unmerged = m_bBuilderOptions[0] != 0;
    const CDesignEffort* header = QuoteHeader();

    // 2. A fresh start, with room for as many lines as the last build made.
    const int lastBuilt = m_builtLines.GetSize();
    // The size is read before this, since deleting the lines empties the list.
    DeleteLineItems(m_builtLines);
    m_builtLines.Reserve(lastBuilt);
    // Each item finds the misc parts bonded to it through the index, not by
    // walking them all; it serves this build only.
    struct MiscIndexScope {
        CSiteDesignSet::MiscPartIndex& index;
        // Gives the index a revision that stands for "not current" when the build ends, so
        // AddEquipmentLineItems called on its own walks the misc parts instead.
        ~MiscIndexScope() { index.revision = UINT64_MAX; }
    } miscIndex{m_miscPartIndex};
    // The index stores positions, in list order. They hold only while the list keeps the revision
    // noted with them.
    m_miscPartIndex.byParent.clear();
    for (int i = 0; i < m_miscParts.GetSize(); ++i) m_miscPartIndex.byParent[m_miscParts[i]->m_nParentId].push_back(i);
    m_miscPartIndex.revision = m_miscParts.Revision();
    for (CEquipment* item : m_equipment) ClearAttachedCables(item, 0);

    // 3. Cables counted by an end item.
    if (header && (header->m_dwVelkTsFlag & kVelkAttachCables))
        for (CConnection* connection : m_connections.m_stored) connection->AssignCableToEnd(true);

    // 4. The quoted items, then 5. whole counts.
    for (int i = 0; i < m_equipment.GetSize(); ++i) {
        CEquipment* item = m_equipment[i];
        if (IsNeverQuoted(*item) || item->GetEffectiveStatus() == kStatusReuse || IsBondedChild(*item)) continue;
        // Collects the lines of one item with its plug-ins and children. Step 17 of the call
        // empties it into the built lines.
        CTypedPtrArray<CLineItem> lines;
        AddEquipmentLineItems(item, nullptr, lines, false, true);
    }
    // Has to come after the quoted items and before step 6, so that reused units are taken from
    // whole counts. Lines placed by later steps are not rounded here.
    for (CLineItem* line : m_builtLines) RoundUpCounts(line);

    // 6. Items of status Reuse only lower other lines.
    for (int i = 0; i < m_equipment.GetSize(); ++i) {
        // A second pass, because these items can lower a line only once it exists. Their own lines
        // are temporary and deleted in step 17.
        CEquipment* item = m_equipment[i];
        if (IsNeverQuoted(*item) || item->GetEffectiveStatus() != kStatusReuse || IsBondedChild(*item)) continue;
        CTypedPtrArray<CLineItem> lines;
        AddEquipmentLineItems(item, nullptr, lines, false, true);
    }

    // 7. Connections no item counts.
    for (CConnection* connection : m_connections.m_stored) {
        // A cable in the list of either end is left to step 15, which makes its lines together
        // with that item. Without this test it would be quoted twice.
        const auto attached = [connection](const CEquipment* end) {
            return end && std::find(end->m_attachedCables.begin(), end->m_attachedCables.end(), connection) !=
                              end->m_attachedCables.end();
        };
        if (!attached(connection->m_pItemA) && !attached(connection->m_pItemB))
            AddConnectionLineItems(connection, nullptr, nullptr);
    }

    // 8. The automatic misc part follows the trigger part.
    bool trigger = false;
    for (const CLineItem* line : m_builtLines)
        if (!(line->m_dwFlags & LINEFLAG_STATUS_ABOVE_OPTIONAL) && line->ContainsTriggerPart()) trigger = true;
    // Position of the first automatic misc part, or -1.
    int automatic = -1;
    for (int i = 0; i < m_miscParts.GetSize() && automatic < 0; ++i)
        if ((m_miscParts[i]->m_dwFlags & MISCPART_FLAG_ADDED_AUTOMATICALLY) && m_miscParts[i]->m_nPartId == kAutomaticMiscPartId)
            automatic = i;
    // Removes the part when its trigger is gone and creates it when the trigger has appeared; in
    // the other two cases nothing changes. This has to precede step 9, which makes the lines of
    // the misc parts then in the list.
    if (automatic >= 0 && !trigger) {
        m_miscParts.RemoveAt(automatic);
    } else if (automatic < 0 && trigger) {
        if (CMiscPart* misc = CreateMiscPart(kAutomaticMiscPartId, 1.0, m_miscParts, 0))
            misc->m_dwFlags |= kAutomaticMiscFlags;
    }

    // 9. Misc parts of the design set, 10. the quote's own in the master site's.
    for (int i = 0; i < m_miscParts.GetSize(); ++i)
        if (!m_miscParts[i]->IsBondedToParent()) AddMiscPartLineItems(m_miscParts[i], nullptr, nullptr, nullptr, true);
    // The quote's own misc parts belong to one site. Without the comparison of site ids the design
    // set of another site would add them again.
    if (header && m_pOwnerSite && m_pOwnerSite->m_nSiteId == header->m_nSiteId)
        for (CMiscPart* misc : header->m_miscParts)
            if (!misc->IsBondedToParent()) AddMiscPartLineItems(misc, nullptr, nullptr, nullptr, true);

    // 11. Spares.
    if (!unmerged) {
        PruneSpares();
        for (CProductAddon* spare : m_spares) {
            const int32_t status = spare->GetDefaultStatus(nullptr);
            // Spares of status 2 or more are left out; of the rest, status 1 is marked optional.
            if (status >= 2) continue;
            CPart* part = CopyCatalogPart(spare->m_nPartId, nullptr);
            if (!part) continue;
            SetLineContext(*part, spare, nullptr, nullptr, double(spare->m_nQuantity), LINEKIND_SPARE,
                           status == kStatusOptional ? LINEFLAG_OPTIONAL : 0);
            AddLineItem(new CLineItem(part, m_pOwnerSite, 0), nullptr, nullptr, false);
        }
    }

    // 12. Bundles, 13. reusable units.
    MergeBundleLineItems(m_builtLines);
    for (int i = 0; i < m_builtLines.GetSize(); ++i) DistributeReuse(m_builtLines[i], m_builtLines[i]);

    // Makes the count positive whatever its sign was: -4 becomes 5 and 0 becomes 1. The next call
    // then returns at once until something lowers the count again.
    m_nLineChangeCount = std::abs(m_nLineChangeCount) + 1;
    return true;
}

// --- one item ---

void CSiteDesignSet::AddEquipmentLineItems(CEquipment* item, CEquipment* parentItem, CTypedPtrArray<CLineItem>& list,
                                           bool isPlugin, bool forQuote) {
    // The depth is a member of the design set, so plug-ins and bonded children count together. At
    // 64 levels the call returns without lines, which ends a loop of parents.
    if (!item || m_nLineBuildDepth >= kMaxLineDepth) return;
    DepthScope depth(m_nLineBuildDepth);
    // The code below, and the scopes for plug-ins and children, read the status field directly, so
    // -1 has to be replaced first.
    StatusScope statusScope(item, item->GetEffectiveStatus());
    const bool unmerged = m_bBuilderOptions[0] != 0;
    const uint32_t extra = forQuote ? 0 : LINEFLAG_NOT_FOR_QUOTE;
    const CDesignEffort* header = QuoteHeader();

    // 1. Items that are never lines.
    if (item->m_nProductId == kProductNeverQuoted || item->m_nPartId == kPartNeverQuoted) return;
    if ((item->m_nProductId == kProductNotQuotedA || item->m_nProductId == kProductNotQuotedB) &&
        item->GetPropertyText(kPropertyNotQuoted, true) == L"1")
        return;

    // 2., 3.
    const double m = double(item->GetQuantityMultiplier(parentItem));
    const int32_t status = item->m_nEquipStatus;
    // Quoted decides whether there is a line, priced whether it carries amounts. Status 1 gives
    // both, 5 gives a line without amounts, 2 gives neither; unmerged builds take both for every
    // status.
    bool quoted = unmerged || status <= kStatusOptional || status == kStatusReuse;
    bool priced = unmerged || status <= kStatusOptional;

    // 4. A carrier: an item left out whose proposed or optional add-ons are quoted.
    for (CAddonSelection* selection : item->m_addonSelections) selection->m_nRunTime1 = 0;
    // A carrier gets a line just so that its add-ons have something to hang on. The line is marked
    // dropped, and step 17 removes it while keeping what stands under it.
    bool carrier = false;
    if (!quoted && header && (header->m_dwDesignFlags & DESIGNFLAG_ADDON_CARRIERS))
        for (const CAddonSelection* selection : item->m_addonSelections)
            if (selection->m_nStatus == 0 || selection->m_nStatus == 1) carrier = true;
    if (carrier) quoted = priced = true;

    // 5. The add-on state taken from the parent.
    if (parentItem && (item->m_dwEquipFlags & EQUIPFLAG_ADDON_DECLINED))
        item->m_dwEquipFlags = (item->m_dwEquipFlags & ~EQUIPFLAG_ADDON_DECLINE_MASK) |
                               (parentItem->m_dwEquipFlags & EQUIPFLAG_ADDON_DECLINE_MASK);

    // 6. Whether the item has a line of its own.
    bool ownLine = quoted;
    if (isPlugin) {
        // A plug-in may suppress its own line by flag; its own plug-ins and cables are still
        // visited further down.
        ownLine = !(item->m_dwEquipFlags & EQUIPFLAG_NO_OWN_LINE) && quoted;
    } else if (item->m_nParent != 0) {
        // A child needs the bond bit for a line of its own. Without the priced bit the line is
        // kept but becomes an included one.
        ownLine = quoted && (item->m_nBondType & BONDTYPE_OWN_LINE);
        if (ownLine && !(item->m_nBondType & BONDTYPE_PRICED)) priced = false;
    }

    // Step 16 uses this to tell whether anything was in the list before this item.
    const int sizeAtEntry = list.GetSize();
    CLineItem* itemLine = nullptr;
    // The direct parent, not the root of the chain: for a plug-in inside a plug-in it is the outer
    // plug-in.
    CEquipment* top = parentItem ? parentItem : item;
    std::vector<PartLineRef> partLines;
    // Changes when an alternate part stands in for the item's own. Step 13 compares the two.
    int32_t linePartId = item->m_nPartId;
    if (ownLine && !(item->m_dwEquipFlags & EQUIPFLAG_PART_DEFAULTED)) {
        // 7. The item's own line.
        item->ApplyMetaData(item, nullptr, false);
        // Runs before the item's part is copied, so the copy made for the line carries the result.
        BuildPartNumber(item);
        const bool alternate = item->m_nSecondPartId != 0 && item->m_nSecondPartId != item->m_nPartId;
        CPart* part = nullptr;
        if (alternate) {
            part = CopyCatalogPart(item->m_nSecondPartId, item);
        } else {
            // Copies just the part base of the item. The line owns and alters this copy, and the
            // item stays as it is.
            part = new CPart(static_cast<const CPart&>(*item));
        }
        if (part) {
            linePartId = part->m_nPartId;
            int32_t kind = LINEKIND_EQUIPMENT;
            uint32_t flags = 0;
            if (isPlugin) {
                kind = LINEKIND_PLUGIN;
                flags = item->m_dwEquipFlags & EQUIPFLAG_INCLUDED_MASK;
            } else if (item->m_nParent != 0) {
                kind = LINEKIND_BONDED_CHILD;
            }
            if (kind != LINEKIND_PLUGIN && !priced) flags |= LINEFLAG_INCLUDED;
            // This assigns rather than adds, so the plug-in's own included bits are replaced. The
            // status and error flags come after it and are therefore kept.
            if ((item->m_dwPartFlags & PARTFLAG_NOT_CATALOG) && !(ProductFlags(*item) & PRODFLAG_PART_TEXT_FROM_CATALOG))
                flags = LINEFLAG_INCLUDED | LINEFLAG_NO_CORE_PRICING;
            flags |= StatusLineFlags(status);
            if ((ProductFlags(*item) & kProdSecondaryMask) == PRODFLAG_PART_TEXT_FROM_CATALOG) flags |= LINEFLAG_SECONDARY_PRODUCT;
            const bool complete = item->IsConfigurationComplete(false, 0, true);
            if (!complete) flags |= LINEFLAG_CONFIG_ERROR;
            SetLineContext(*part, top, item, top, m, kind, flags);
            itemLine = new CLineItem(part, m_pOwnerSite, extra | (carrier ? LINEFLAG_DROPPED : 0));
            if (!complete && !unmerged) {
                const uint32_t productKind = uint32_t(item->m_nProductTypeId);
                itemLine->m_strDescription = (productKind & kProductKindSoftware)  ? L"Software Not Fully Configured"
                                             : (productKind & kProductKindService) ? L"Service Not Fully Configured"
                                                                                   : L"Product Not Fully Configured";
            }
            // Added directly instead of through AddLineItem, which could merge and delete the line
            // while itemLine still points to it. Standing before the lines of its plug-ins also
            // makes it the likely root in step 17.
            list.Add(itemLine);
            AddFactoryIntegrationLine(item, part, itemLine, true);
            // 7.8. Members of a bundle part that are part lines.
            if ((part->m_dwPartFlags & PARTFLAG_BUNDLE) && (ProductFlags2(*item) & MODFLAG_MEMBERS_ARE_PART_LINES))
                for (const CPartMember* member : part->m_members) {
                    if (!(member->m_nFlags & PARTMEMBER_PART_LINE)) continue;
                    PartLineRef ref;
                    ref.temp.m_nPartId = member->m_nPartId;
                    // Quantity and included amount are equal, so a member of 4 splits into 4
                    // included and 0 priced units and yields an included line alone.
                    ref.temp.m_fQuantity = ref.temp.m_fIncluded = double(member->m_nQuantity);
                    ref.temp.m_dwFlags = 0x1;
                    if ((ProductFlags2(*item) & MODFLAG_REUSABLE_BUNDLES) && (member->m_nFlags & PARTMEMBER_REUSABLE))
                        ref.temp.m_dwFlags = 0x1 | EQPARTFLAG_REUSABLE;
                    partLines.push_back(ref);
                }
        }
    }

    // 8. Part lines; steps 8 to 10 are only for an item with a line of its own.
    for (CEquipmentPart* stored : item->m_partLines)
        if (ownLine && stored->m_nSource == kSourcePartLine && IsAbove0(stored->m_fQuantity)) {
            PartLineRef ref;
            ref.stored = stored;
            partLines.push_back(ref);
        }
    // Base and previousNumber describe the line that a scaled part line refers to: first the item
    // line, per single item, then the latest unscaled part line. Without an item line base is 0,
    // and scaled lines are skipped until an unscaled one sets both.
    double base = itemLine ? itemLine->m_fQuantity / m : 0;
    CString previousNumber = itemLine ? itemLine->m_strPartNumber : CString(L"???");
    // The reuse setting is read from the top-level item, so one value governs the part lines of
    // everything plugged in below it.
    CEquipment* topLevel = GetTopLevelItem(item);
    if (!topLevel) topLevel = item;
    const CString reuseCode = topLevel->GetPropertyText(SYSPROP_REUSABLE_PARTS, true);
    for (PartLineRef& ref : partLines) {
        // A reference, so scaling a stored part line changes the item's own data.
        CEquipmentPart& pl = ref.stored ? *ref.stored : ref.temp;
        const bool scaled = (pl.m_dwFlags & EQPARTFLAG_SCALED) != 0;
        if (scaled) {
            if (!IsAbove0(base)) continue;
            // Keeps the included share in proportion and must come before the quantity is
            // overwritten. With quantity 2, included 1 and base 4, it gives 4 * 1 / 2 = 2 included
            // of 4. A further build with the same base gives 4 * 2 / 4 = 2 again.
            pl.m_fIncluded = base * pl.m_fIncluded / pl.m_fQuantity;
            pl.m_fQuantity = base;
        }
        // One part line can make two lines: quantity 5 with 2 included gives an included line of 2
        // and a priced one of 3. An empty share makes none.
        const double amounts[2] = {pl.m_fIncluded, pl.m_fQuantity - pl.m_fIncluded};
        for (int pass = 0; pass < 2; ++pass) {
            if (!IsAbove0(amounts[pass])) continue;
            CPart* part = CopyCatalogPart(pl.m_nPartId, item);
            if (!part) continue;
            // The inner copy is needed because Format writes to the same string it reads.
            if (scaled) part->m_strPartNumber.Format(L"%s      %s", previousNumber, CString(part->m_strPartNumber));
            uint32_t flags = (pass == 0 ? LINEFLAG_INCLUDED : 0) | StatusLineFlags(status);
            // The code "2" switches reuse off, "1" also allows it in the top, and other values
            // mark the line as plainly reusable. Items that are themselves reused give no reusable
            // units.
            if ((pl.m_dwFlags & EQPARTFLAG_REUSABLE) && status != kStatusReuse && reuseCode != L"2") {
                flags |= LINEFLAG_REUSABLE;
                if (reuseCode == L"1") flags |= LINEFLAG_REUSABLE_IN_TOP;
            }
            SetLineContext(*part, item, item, top, m * amounts[pass],
                           scaled ? LINEKIND_INCLUDED_PART : LINEKIND_PART_LINE, flags);
            part->m_fMeasureValue = pl.m_fUomQuantity;
            part->AppendMeasureToDescription();
            if (!scaled) {
                // Kept per single item, without the multiplier, because the quantity of a scaled
                // line is multiplied by it again. If both passes make a line, the priced amount is
                // the one that stays.
                base = amounts[pass];
                previousNumber = part->m_strPartNumber;
            }
            // An item without a line of its own takes its first suitable part line as one, and
            // later part lines go under it.
            if (!itemLine && !(pl.m_dwFlags & EQPARTFLAG_OWN_LINE)) {
                itemLine = new CLineItem(part, m_pOwnerSite, extra);
                list.Add(itemLine);
                AddFactoryIntegrationLine(item, part, itemLine, true);
                continue;
            }
            // Has to be set on the part before the line is made from it; AddLineItem then puts the
            // line in the list instead of under the item line.
            if (pl.m_dwFlags & EQPARTFLAG_OWN_LINE) part->m_dwLineFlags |= LINEFLAG_KEEP_APART;
            auto* line = new CLineItem(part, m_pOwnerSite, extra);
            AddLineItem(line, itemLine, &list, false);
            AddFactoryIntegrationLine(item, part, itemLine, false);
        }
    }

    // 9. Misc parts bonded to the item, in list order: those naming it as
    // parent through the build's index, walking on should the list change.
    auto addBonded = [&](int i) {
        CMiscPart* misc = m_miscParts[i];
        // The index groups by parent id alone, so the bond flag is still tested here. The full
        // walk relies on both tests.
        if (misc->m_nParentId == item->m_nEquipmentId && (misc->m_dwFlags & MISCPART_FLAG_BONDED))
            AddMiscPartLineItems(misc, item, parentItem, itemLine, forQuote);
    };
    // Where the plain walk starts: 0 without a current index, the end of the list when the index
    // covers everything, or just behind the last part handled when the list changed midway.
    int walkFrom = 0;
    if (ownLine && m_miscPartIndex.revision == m_miscParts.Revision()) {
        walkFrom = m_miscParts.GetSize();
        const auto named = m_miscPartIndex.byParent.find(item->m_nEquipmentId);
        if (named != m_miscPartIndex.byParent.end())
            for (const int i : named->second) {
                addBonded(i);
                // Making lines may change the misc part list. The stored positions are then no
                // longer valid, so the walk takes over from the next place.
                if (m_miscPartIndex.revision != m_miscParts.Revision()) {
                    walkFrom = i + 1;
                    break;
                }
            }
    }
    for (int i = walkFrom; ownLine && i < m_miscParts.GetSize(); ++i) addBonded(i);

    // 10. Add-ons and services.
    if (itemLine) AddAddonLineItems(itemLine, carrier ? &list : nullptr, forQuote);

    // 11. Plug-ins, in the order of the ports holding them: a slot's module,
    // or the plug-in a gathered port comes from.
    std::vector<const CEquipment*> quotedPlugins;  // an item holds few
    for (int i = 0; i < item->m_ports.GetSize(); ++i) {
        CPort* port = item->m_ports[i];
        // Several ports can lead to the same plug-in, as when it brings ports of its own, so those
        // already built are remembered to quote it once.
        CEquipment* plugin = port->m_pPlugin ? port->m_pPlugin : port->m_pOwningPlugin;
        if (!plugin || plugin->m_nParent != item->m_nEquipmentId || item->m_plugins.Find(plugin) < 0 ||
            std::find(quotedPlugins.begin(), quotedPlugins.end(), plugin) != quotedPlugins.end())
            continue;
        quotedPlugins.push_back(plugin);
        // A plug-in of status -1 follows the item's status during this call. The scope must stand
        // before the nested call, which would otherwise use the plug-in's own effective status.
        StatusScope pluginStatus(plugin, item->m_nEquipStatus);
        AddEquipmentLineItems(plugin, item, list, true, forQuote);
    }

    // 12. Bonded children quoted with the item.
    if (ProductFlags2(*item) & MODFLAG_QUOTE_BONDED_CHILDREN)
        for (int i = 0; i < m_equipment.GetSize(); ++i) {
            // Children share the item's list, so their lines come after its own and step 17 can
            // hang them in the same tree.
            CEquipment* child = m_equipment[i];
            if (child == item || child->m_nParent != item->m_nEquipmentId || !(child->m_nBondType & BONDTYPE_BONDED))
                continue;
            StatusScope childStatus(child, item->m_nEquipStatus);
            AddEquipmentLineItems(child, item, list, false, true);
        }

    // 13. Bundle members taken out of the other lines.
    if ((ProductFlags2(*item) & MODFLAG_BUNDLE_CONSUMES_MEMBERS) && itemLine) {
        // Candidates are the alternate part, when it replaced the item's own, and the bundle parts
        // among the item's part lines.
        std::vector<int32_t> bundles;
        if (linePartId != item->m_nPartId) bundles.push_back(linePartId);
        for (const CEquipmentPart* stored : item->m_partLines) {
            const CPart* p = theApp.m_pProductSpecSet ? theApp.m_pProductSpecSet->GetPart(stored->m_nPartId) : nullptr;
            if (p && (p->m_dwPartFlags & PARTFLAG_BUNDLE)) bundles.push_back(stored->m_nPartId);
        }
        for (int32_t bundleId : bundles) {
            const CPart* bundle = theApp.m_pProductSpecSet ? theApp.m_pProductSpecSet->GetPart(bundleId) : nullptr;
            if (!bundle) continue;
            for (const CPartMember* member : bundle->m_members) {
                if (member->m_nFlags & PARTMEMBER_REUSABLE) continue;
                // The three calls below share these amounts, so a member is taken once in total. A
                // member of 2 in an item with multiplier 3 takes 6 units, wherever they are found
                // first.
                double units = double(member->m_nQuantity) * m;
                double addonUnits = units;
                ConsumeMembers(itemLine->m_subLines, itemLine, member->m_nPartId, units, addonUnits, false);
                ConsumeMembers(list, itemLine, member->m_nPartId, units, addonUnits, true);
                // Repeated because the call before may have handed the sub-lines of used-up lines
                // to the item line, and units still open can be taken from those.
                ConsumeMembers(itemLine->m_subLines, itemLine, member->m_nPartId, units, addonUnits, false);
            }
        }
    }

    // 14. Shares of environment items whose rules this item feeds.
    if (!m_bSubPartEvaluation && theApp.m_pDoc)
        for (const CNotifyItem* entry : theApp.m_pDoc->m_notifications) {
            CEquipment* target = entry->m_pItem;
            // The targets are those the document's notification pass collected;
            // collecting again here would run the rules' effects.
            if (!(entry->m_dwMask & 0xF) || !target || target == item) continue;
            if (IsDependant(*item, *target)) AddEnvironmentLineItems(item, target, itemLine);
        }

    // 15. Cables the item counts.
    const std::vector<CConnection*> cables = item->m_attachedCables;
    // Walks a copy, so a change to the item's cable list during the calls can't disturb the loop.
    for (CConnection* cable : cables) AddConnectionLineItems(cable, item, itemLine);

    // 16. Below a parent item.
    if (parentItem) {
        if (unmerged) return;
        if (itemLine) {
            // A plug-in's line is kept apart by its flag, or when the list was empty on entry and
            // the parent's status is above optional, so no parent line was there to hold it.
            if (isPlugin && ((item->m_dwEquipFlags & EQUIPFLAG_PLUGIN_LINE_APART) ||
                             (sizeAtEntry == 0 && parentItem->m_nEquipStatus > kStatusOptional)))
                AddLineFlags(*itemLine, LINEFLAG_KEEP_APART);
            if (!isPlugin && !(item->m_nBondType & BONDTYPE_BONDED)) AddLineFlags(*itemLine, LINEFLAG_KEEP_APART);
        }
        AddAccessoryLineItems(item, parentItem, forQuote);
        return;
    }

    // 17. At the top level the item's lines become one tree.
    if (m_bSubPartEvaluation) return;
    // The lines now belong to this function; each has to be placed or deleted below.
    std::vector<CLineItem*> lines = list.DetachAll();
    CLineItem* root = nullptr;
    std::vector<CLineItem*> rest;
    // Counts by index because the vector may grow inside the loop, which would invalidate
    // iterators.
    for (size_t i = 0; i < lines.size(); ++i) {
        CLineItem* line = lines[i];
        if (status == kStatusReuse) {
            // The line gives its units to others and is then deleted, so a reused item leaves no
            // root and adds no tree.
            DistributeReuse(line, nullptr);
            delete line;
            continue;
        }
        if (line->m_dwFlags & LINEFLAG_DROPPED) {
            // A carrier's own line goes; what stands under it stays.
            std::vector<CLineItem*> subs = TakeSubLines(*line);
            // Inserted right behind the current place, so they are visited next in their old
            // order, and the first of them can become the root.
            lines.insert(lines.begin() + std::ptrdiff_t(i) + 1, subs.begin(), subs.end());
            delete line;
            continue;
        }
        if (!root)
            root = line;
        else
            rest.push_back(line);
    }
    for (CLineItem* line : rest) {
        if (unmerged) {
            AddLineItem(line, root, nullptr, false);
            continue;
        }
        // The secondary owner is the item the line was built for; its parent's line is looked up
        // in the tree. Lines of outer items come earlier in the list, so a plug-in inside a
        // plug-in finds the outer one already hung. Failing that, the line goes directly under the
        // root.
        const auto* owner = dynamic_cast<const CEquipment*>(line->GetSourceOwner(true));
        CLineItem* under = owner ? root->FindByEquipmentId(owner->m_nParent) : nullptr;
        (under ? under : root)->m_subLines.Add(line);
    }
    if (root) {
        // Both branches append the finished tree without looking for an equal one, so two equal
        // items keep separate trees at this point. The second also keeps the index current.
        if (unmerged)
            AddLineItem(root, nullptr, nullptr, false);
        else
            AddBuiltLine(*this, root);
    }
    if (!unmerged) AddAccessoryLineItems(item, nullptr, forQuote);
}
