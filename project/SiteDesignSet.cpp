/*
 * Holds the design contents of one site and takes them through writing, reading and
 * re-application. Read only fills the lists. ReapplyAfterLoad then restores what depends on the
 * whole set, relinking the connections both before and after the rules run over the items. The
 * lookups serve the other steps, for instance to find the item an issue stands under. One signed
 * change counter tells whether the line caches are current. The rule interpreter belongs to the
 * application, so its context is cleared before items are deleted.
 */
#include "project/SiteDesignSet.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "catalog/Product.h"
#include "catalog/ProductFlags.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/NumberUtil.h"
#include "foundation/Support.h"
#include "foundation/Tolerance.h"
#include "pricing/DesignEffort.h"
#include "project/EquipGroup.h"
#include "project/Equipment.h"
#include "project/MetItems.h"
#include "project/Site.h"
#include "project/VoklaDoc.h"
#include "rules/Consumable.h"
#include "rules/PipelineFlags.h"
#include "rules/RuleLogic.h"

namespace {

constexpr int kMaxTopLevelWalk = 256;  // parent chains from project text may loop

}  // namespace

// The interpreter is held by reference, so theApp must outlive every design set. The owner may be
// null: later uses of it test for that.
CSiteDesignSet::CSiteDesignSet(CSite* owner) : m_ruleLogic(theApp.m_ruleLogic), m_pOwnerSite(owner) {}

CSiteDesignSet::~CSiteDesignSet() {
    // The interpreter must not keep pointers into what is deleted here.
    m_ruleLogic.SetContext(nullptr);
    // Emptied by hand so that the items go while the connections and issues still exist. Members
    // are destroyed in reverse order of declaration, which would otherwise reach m_equipment after
    // both.
    m_equipment.RemoveAll();
}

// --- the DESIGNSET element ---

void CSiteDesignSet::Write(CFileXML& file) {
    file.WriteTag("DESIGNSET");
    // This section is written even for an empty set, while the later ones appear only when they
    // have content.
    file.WriteTag("EQUIPMENTS");
    for (CEquipment* item : m_equipment) item->Write(file);
    file.WriteTag("/EQUIPMENTS");
    if (!m_connections.IsEmpty()) {
        file.WriteTag("CONNECTIONS");
        for (CConnection* connection : m_connections.m_stored) connection->Write(file);
        file.WriteTag("/CONNECTIONS");
    }
    if (m_drawItems.GetSize() > 0) {
        file.WriteTag("DRAWITEMS");
        for (CDrawItem* item : m_drawItems) item->Write(file);
        file.WriteTag("/DRAWITEMS");
    }
    if (m_miscParts.GetSize() > 0) {
        file.WriteTag("MISCPARTS");
        for (CMiscPart* part : m_miscParts) part->Write(file);
        file.WriteTag("/MISCPARTS");
    }
    if (m_spares.GetSize() > 0) {
        file.WriteTag("SPARES");
        for (CProductAddon* spare : m_spares) spare->Write(file);
        file.WriteTag("/SPARES");
    }
    if (m_workspaces.GetSize() > 0) {
        file.WriteTag("WORKSPACES");
        for (CWorkspace* workspace : m_workspaces) workspace->Write(file);
        file.WriteTag("/WORKSPACES");
    }
    file.WriteTag("/DESIGNSET");
}

// The loop is flat: section tags such as EQUIPMENTS match no branch and are passed over, so only
// the element tags decide what is made and the order of the sections does not matter.
void CSiteDesignSet::Read(CFileXML& file) {
    CEquipment::CScratchSiteScope scratchSite;
    while (file.NextTag("/DESIGNSET")) {
        if (file.IsTag("EQUIPMENT")) {
            auto* item = new CEquipment(this);
            m_equipment.Add(item);
            item->Read(file, nullptr);
            if (item->m_pModel == nullptr) {
                // No catalog model: the item is dropped.
                m_ruleLogic.SetContext(nullptr);
                // The index is looked up again instead of taking the last one, since it is not
                // certain that the list is unchanged after the item's own Read.
                const int index = m_equipment.Find(item);
                if (index >= 0) m_equipment.RemoveAt(index);
            }
        } else if (file.IsTag("CONNECTION")) {
            auto* connection = new CConnection(this);
            connection->Read(file);
            m_connections.Add(connection);
        } else if (file.IsTag("ITEM")) {
            auto* item = new CDrawItem;
            m_drawItems.Add(item);
            item->Read(file);
        } else if (file.IsTag("MISCPART")) {
            auto* part = new CMiscPart;
            m_miscParts.Add(part);
            part->Read(file);
        } else if (file.IsTag("SPARE")) {
            auto* spare = new CProductAddon;
            m_spares.Add(spare);
            spare->Read(file);
            // Set after Read so that it overrides whatever type the element carried; everything in
            // m_spares is a spare.
            spare->m_nType = ADDON_TYPE_SPARE;
        } else if (file.IsTag("WORKSPACE")) {
            auto* workspace = new CWorkspace(m_pOwnerSite);
            m_workspaces.Add(workspace);
            workspace->Read(file);
        } else if (file.IsTag("EQUIPGROUP")) {
            // Older files kept design groups here; they join the project's.
            auto group = std::make_unique<CEquipGroup>();
            group->Read(file);
            // Ownership passes to the document only here. Without a document the group has still
            // been read past, and the unique_ptr deletes it.
            if (theApp.m_pDoc) theApp.m_pDoc->m_designGroups.Add(group.release());
        }
    }
}

// --- lookups ---

CEquipment* CSiteDesignSet::FindEquipmentById(int32_t id, bool withPlugins) const {
    for (CEquipment* item : m_equipment) {
        if (item == nullptr) continue;
        if (item->m_nEquipmentId == id) return item;
        // Without the design search, so that a synced set's fallback cannot come back here.
        if (withPlugins)
            if (CEquipment* found = item->FindDescendantById(id, false, false)) return found;
    }
    return nullptr;
}

// Climbs only while the item is a stand-alone plug-in or a rule child; any other item is its own
// answer, even with a parent id. Null in gives null out. For a loop A to B to A starting at A, the
// walk moves to B, finds that B's parent A was met already, and returns B.
CEquipment* CSiteDesignSet::GetTopLevelItem(CEquipment* item) const {
    CMetItems met;
    while (item && item->m_nParent != 0 &&
           ((item->m_pModel && (item->m_pModel->m_dwProdFlag & PRODFLAG_STANDALONE_PLUGIN)) ||
            (item->m_dwEquipFlags2 & EQUIPFLAG2_RULE_CHILD))) {
        CEquipment* parent = FindEquipmentById(item->m_nParent, true);
        // A parent id that no longer resolves gives none, not the last item reached, so callers
        // can tell an orphan from a top-level item.
        if (parent == nullptr) return nullptr;
        // A parent cycle in project text ends at the item met again.
        if (met.Contains(parent) || int(met.size()) >= kMaxTopLevelWalk) break;
        met.Add(item);
        item = parent;
    }
    return item;
}

// Searches the set's own list only; plug-ins held by their parent item are not found here. The
// first match in list order wins.
CEquipment* CSiteDesignSet::FindItemByParent(int32_t parentId, int32_t productId, int32_t childNumber) const {
    for (CEquipment* item : m_equipment)
        if (item->m_nParent == parentId && item->m_nProductId == productId && item->m_nChildNumber == childNumber)
            return item;
    return nullptr;
}

// With create the result is never null, but its id may differ from the one asked for: an unknown
// id 7 yields the main workspace with id 0, not a new workspace 7.
CWorkspace* CSiteDesignSet::FindWorkspace(int32_t spaceId, bool create) {
    for (CWorkspace* workspace : m_workspaces)
        if (workspace->m_nSpaceId == spaceId) return workspace;
    if (!create) return nullptr;
    for (CWorkspace* workspace : m_workspaces)
        if (workspace->m_nSpaceId == 0) return workspace;
    auto* main = new CWorkspace(m_pOwnerSite);
    main->m_nSpaceId = 0;
    main->m_strLabel = L"Main Workspace";
    // The main workspace goes to the front, which shifts the index of every other workspace by
    // one.
    m_workspaces.InsertAt(0, main);
    return main;
}

// --- re-applying after a load ---

namespace {

// The lines of connections that could not be restored go to the load notes,
// so that later checks cannot wipe them.
void RelinkConnections(CSiteDesignSet& set) {
    // The walk uses a snapshot because relinking and removing change the stored list. A connection
    // taken out by an earlier step is still in the snapshot, so IsStored must be asked before the
    // pointer is used.
    CConnectionSnapshot snapshot(set.m_connections);
    CTopLevelItems items(set);
    for (auto it = snapshot.Items().rbegin(); it != snapshot.Items().rend(); ++it) {
        CConnection* connection = *it;
        if (!snapshot.IsStored(connection)) continue;
        if (!connection->Relink(&set, true, &items)) set.RemoveConnection(connection, nullptr);
    }
    set.m_strLoadNotes += set.m_strConnectionMessage;
    // Emptied after the copy, so that the second relink pass of the load does not append the first
    // pass's lines again.
    set.m_strConnectionMessage.Empty();
}

}  // namespace

// The order matters: plug-ins get their parents first, then connections are linked, then rules
// run, and only then are leftovers pruned and the design-wide checks made. The functional view is
// suspended at the start and restored at the end.
bool CSiteDesignSet::ReapplyAfterLoad() {
    if (m_pOwnerSite) m_pOwnerSite->SuspendFunctionalView(true);
    m_ruleLogic.m_pSite = m_pOwnerSite;

    for (int i = 0; i < m_equipment.GetSize(); ++i) m_equipment[i]->ReparentPlugins(m_equipment[i]);
    RelinkConnections(*this);

    // Rules that add or remove an item on every validation must not make the
    // load endless: after enough restarts the walk goes on with the next item,
    // up to the last item there was when the restarts ran out.
    --m_nSuspendCount;
    // The bound comes from the item count before the walk: 3 items allow 16 restarts.
    const int maxRestarts = 2 * m_equipment.GetSize() + 10;
    int restarts = 0;
    int end = -1;  // set once the restarts are used up
    {
        // Switches the synced-masters cache on for this pass only. The destructor turns it off and
        // drops the ids even if a validation throws, so that no later caller meets a stale set.
        struct SyncedMastersPass {
            SyncedMasters& masters;
            explicit SyncedMastersPass(SyncedMasters& m) : masters(m) { masters.active = true; }
            ~SyncedMastersPass() {
                masters.active = false;
                masters.revision = ~uint64_t(0);
                masters.ids.clear();
            }
        } syncedMastersPass(m_syncedMasters);
        // The size is read anew on each round because a validation may add or remove items. There
        // is no increment in the header: the body either advances or starts again at 0.
        for (int i = 0; i < m_equipment.GetSize() && (end < 0 || i < end);) {
            CEquipment* item = m_equipment[i];
            const int before = m_equipment.GetSize();
            item->m_bFullRulePass = 1;
            ValidateEquipment(item, nullptr, VALIDATE_AFTER_LOAD);
            if (m_equipment.GetSize() == before) {
                ++i;
            } else if (restarts < maxRestarts) {
                ++restarts;
                // A changed list may affect items already validated, so the walk starts over from
                // the first one.
                i = 0;
            } else {
                // Fixed once, at the size before this change. Items appended from now on lie at or
                // beyond end and are not visited, which is what makes the walk finish.
                if (end < 0) end = before;
                ++i;
            }
        }
    }
    ++m_nSuspendCount;

    // The rules may have added or removed items since the first pass, so the links are made again
    // before port usage is counted below.
    RelinkConnections(*this);
    for (int i = 0; i < m_equipment.GetSize(); ++i) {
        m_equipment[i]->ApplyPropertiesRecursive();
        m_equipment[i]->UpdatePortUsageCounts();
    }
    // Runs backwards so that removing an entry does not shift those still to be tested. A part
    // with parent id 0 belongs to the design set itself and stays; any other must name a listed
    // item.
    for (int i = m_miscParts.GetSize() - 1; i >= 0; --i) {
        const int32_t parentId = m_miscParts[i]->m_nParentId;
        if (parentId != 0 && FindEquipmentById(parentId, false) == nullptr) m_miscParts.RemoveAt(i);
    }
    RunDesignChecks(1, 1, nullptr);
    if (m_pOwnerSite) m_pOwnerSite->SuspendFunctionalView(false);
    return true;
}

// --- later work ---

void CSiteDesignSet::SetConfigurationIssue(int32_t siteId, int32_t equipmentId, int32_t kind, CObject* subject, bool set,
                                           double) {
    // Selector and solution-wizard models never carry an issue.
    constexpr uint32_t kAdvisorModels = PRODFLAG_SELECTOR | PRODFLAG_WIZARD;
    // This leaves before both setting and clearing, so existing issues of a site with
    // notifications off stay untouched.
    if (siteId == 0 || (m_pOwnerSite && (m_pOwnerSite->m_dwFlags & SITEFLAG_NO_NOTIFICATIONS))) return;
    CEquipment* item = nullptr;
    const CConsumable* pool = nullptr;
    int32_t parentId = 0;
    int32_t key1 = 0;
    int32_t key2 = 0;
    // Gives 0 for a missing item and for one that is its own top level, so a non-zero id always
    // names a different item.
    auto parentOf = [this](CEquipment* of) {
        const CEquipment* top = of ? GetTopLevelItem(of) : nullptr;
        return top != nullptr && top != of ? top->m_nEquipmentId : 0;
    };
    if (kind == ERRORMSG_INCOMPLETE) {
        item = dynamic_cast<CEquipment*>(subject);
        if (item == nullptr || (item->m_pModel && (item->m_pModel->m_dwProdFlag & kAdvisorModels))) return;
        parentId = parentOf(item);
        // The two keys tell issues of one kind apart. An incomplete item is keyed by its own id. A
        // shortage is keyed by resource and pool, so pools 1 and 2 of resource 3 on the same item
        // get separate issues.
        key1 = item->m_nEquipmentId;
    } else if (kind == ERRORMSG_SHORTAGE) {
        pool = dynamic_cast<const CConsumable*>(subject);
        if (pool == nullptr) return;
        key1 = pool->m_nConId;
        key2 = pool->m_nPoolId;
    }
    static const CString incomplete = L"One or more required configuration options have not been specified.";
    // The message set by the item's rules takes precedence; the general sentence stands in only
    // when there is none.
    auto statusText = [&] { return item->m_strRuleMessage.IsEmpty() ? incomplete : item->m_strRuleMessage; };
    auto takeTexts = [&](CErrorMsg& issue) {
        if (kind == ERRORMSG_INCOMPLETE) {
            issue.m_strMessage = statusText();
        } else if (pool) {
            // The pool's DESCRIPTION already holds the required amount.
            issue.m_strMessage = pool->m_strDescription;
            issue.m_strAdvice = pool->m_strResolution;
            issue.m_strText3 = pool->m_strDocument;
        }
    };
    // Only the item's own issues are looked at, newest first.
    if (const std::vector<CErrorMsg*>* listed = m_issues.FindItemIssues(siteId, equipmentId)) {
        const std::vector<CErrorMsg*> issues = *listed;  // removing changes the index
        for (auto it = issues.rbegin(); it != issues.rend(); ++it) {
            CErrorMsg* issue = *it;
            // Kind 0 skips the comparison, so a clear with kind 0 removes all issues of the item.
            if (kind != 0 && (issue->m_nKind != kind || issue->m_nObjectId != key1 || issue->m_nSecondId != key2))
                continue;
            // Clearing goes on through all matches, whereas setting stops at the newest one and
            // refreshes its texts.
            if (!set) {
                m_issues.Remove(issue);  // deletes the record
                continue;
            }
            // An update keeps the issue's severity.
            takeTexts(*issue);
            return;
        }
    }
    // A clear ends here, as does a kind without texts: only incomplete and shortage issues are
    // ever created.
    if (!set || (kind != ERRORMSG_INCOMPLETE && kind != ERRORMSG_SHORTAGE)) return;
    // Only a new shortage looks its item up: clearing runs for every pool of every item.
    if (kind == ERRORMSG_SHORTAGE && equipmentId != 0) parentId = parentOf(FindEquipmentById(equipmentId, true));
    auto* issue = new CErrorMsg;
    issue->m_nKey = siteId;
    issue->m_nTopLevelId = parentId;
    issue->m_nEquipmentId = equipmentId;
    issue->m_nKind = kind;
    issue->m_nObjectId = key1;
    issue->m_nSecondId = key2;
    // The starting severity, which stays for incomplete items and for pools with neither severity
    // flag. A pool with both flags ends at 4.
    issue->m_nSeverity = 1;
    if (kind == ERRORMSG_INCOMPLETE) {
        static const CString advice = L"Please make the appropriate configuration changes to resolve the issue.";
        issue->m_strAdvice = advice;
    } else {
        // 0x2 is tested last and wins over 0x4.
        if (pool->m_nFlags & CONSUMABLE_SEVERITY_ERROR) issue->m_nSeverity = 8;
        if (pool->m_nFlags & CONSUMABLE_SEVERITY_WARNING) issue->m_nSeverity = 4;
    }
    takeTexts(*issue);
    m_issues.Add(issue);
}

void CSiteDesignSet::InvalidateLineItems(CEquipment*) {
    // Positive means current; stale stays as it is. The item's linked items
    // (no record of them exists) would invalidate their own design sets here.
    auto stale = [](int32_t& counter) {
        // The sign carries the state and the number is kept: 5 becomes -5, a second call leaves
        // -5, and 0 stays 0. Repeated calls therefore cannot turn a stale counter current again.
        if (counter > 0) counter = -counter;
    };
    stale(m_nLineChangeCount);
    if (theApp.m_pDoc && theApp.m_pDoc->m_pCurrentDesign) stale(theApp.m_pDoc->m_pCurrentDesign->m_nLineChangeCount);
}

// The build runs for any request; the options then choose what is handed out. The set keeps
// ownership of the returned list, and its lines last only until the copies or built lines are next
// renewed.
CTypedPtrArray<CLineItem>* CSiteDesignSet::GetLineItems(uint32_t options, int32_t, int32_t) {
    if (options & LINEITEMS_INVALIDATE) InvalidateLineItems();
    {
        // The bytes hold only while the builder runs, whatever leaves it.
        struct BuilderBytes {
            uint8_t* bytes;
            ~BuilderBytes() { bytes[0] = bytes[1] = bytes[2] = 0; }
        } clear{m_bBuilderOptions};
        m_bBuilderOptions[0] = (options & LINEITEMS_BUILDER_A) ? 1 : 0;
        m_bBuilderOptions[1] = (options & LINEITEMS_BUILDER_B) ? 1 : 0;
        m_bBuilderOptions[2] = (options & LINEITEMS_BUILDER_C) ? 1 : 0;
        BuildLineItems();
    }
    if (options & LINEITEMS_BUILT) return &m_builtLines;
    if (options & LINEITEMS_BUILD_ONLY) return nullptr;
    // The copies carry the counter value they were made at, so they are reused only if the counter
    // still has that value after the build.
    if ((options & LINEITEMS_COPIES) && m_nCopiesCount == m_nLineChangeCount) return &m_copiedLines;

    // The old copies live until the new ones are marked against them.
    const bool compare = (options & LINEITEMS_COMPARE) != 0;
    CTypedPtrArray<CLineItem> oldLines(std::move(m_copiedLines));
    // These are bare pointers into the trees of oldLines, which must therefore not be emptied
    // before the comparison below has run.
    std::vector<CLineItem*> previous;
    if (compare)
        for (CLineItem* line : oldLines) CSupport::CollectTree(line, previous);
    else
        oldLines.RemoveAll();
    for (CLineItem* line : m_builtLines) m_copiedLines.Add(new CLineItem(*line, true, true));
    // The copies are merged before they are numbered, so that numbers go only to lines that
    // remain, and both happen on copies so that the built lines stay unmerged.
    MergeLineItems(m_copiedLines);
    NumberLineItems(m_copiedLines);
    if (compare)
        for (CLineItem* line : m_copiedLines) line->CompareWithPrevious(previous);
    oldLines.RemoveAll();
    m_nCopiesCount = m_nLineChangeCount;
    return &m_copiedLines;
}


// Hands the quantity down in stages, each taking from what the one before left: own properties,
// plug-ins, then an accessory. Of 3 units, a list option may take 1 and a yes/no property 1,
// leaving 1 for the plug-ins. A null item takes nothing.
double CSiteDesignSet::ApplyOptionAccessories(CEquipment* item, int32_t partId, double quantity, uint32_t options) {
    if (item == nullptr) return quantity;
    // 1. The generated properties are down while options are chosen.
    item->ExpandGeneratedProperties(nullptr, false, true);
    double left = quantity;
    // 2. The item's own available properties take what their options can.
    for (int i = 0; i < item->m_properties.GetSize() && !IsZero(left) && left > 0; ++i) {
        CProperty* property = item->m_properties[i];
        if (!property->IsAvailable(item, false)) continue;
        const uint32_t id = uint32_t(property->m_nPropertyId);
        // Ids with a non-zero upper half are passed over when only the item's own properties are
        // wanted, except those in the reserved range.
        if ((options & OPTACC_OWN_ONLY) && (id >> 16) != 0 && (id < kReservedPropertyIdFirst || id > kReservedPropertyIdLast))
            continue;
        if (property->IsList()) {
            // A list holds one value: it takes at most one unit.
            const CPropertyOption* current = property->FindOption(ReadDecimalInt(property->m_strCode));
            if (current && current->m_nPartId != 0) {
                if (options & OPTACC_ADD_TO_CURRENT) continue;
                // The part is already chosen here, so the unit counts as placed and nothing is
                // set.
                if (current->m_nPartId == partId) {
                    left -= 1;
                    continue;
                }
            }
            for (CPropertyOption* option : property->m_options)
                if (option->m_nPartId == partId && option->m_bEnabled &&
                    option->IsAvailable(item, property, OPTION_AVAILABLE_FOR_ITEM) &&
                    property->SetValue(FormatString(L"%d", option->m_nOptionId), true, 0, item)) {
                    left -= 1;
                    break;
                }
        } else if (property->m_nPartId == partId) {
            if (property->m_nDataType == PROPTYPE_INTEGER) {
                // A number takes all that is left in one go. With 2 left and a stored value of 4,
                // adding to the current value writes 6, and replacing writes 2.
                double value = left;
                if (options & OPTACC_ADD_TO_CURRENT) value += ReadDecimal(property->m_strValue);
                property->SetValue(FormatString(L"%I64d", int64_t(RoundHalfAway(value))), false, 0, item);
                left = 0;
            } else if (property->IsBoolean()) {
                if ((options & OPTACC_ADD_TO_CURRENT) && property->m_strCode == L"1") continue;
                property->SetValue(L"1", true, 0, item);
                left -= 1;
            }
        }
    }
    // 3. The generated properties come back up.
    item->ExpandGeneratedProperties(nullptr, false, false);
    // 4. The plug-ins in turn.
    if (left > 0 && !IsZero(left) && !(options & OPTACC_OWN_ONLY)) {
        // Works on a copy of the list, because setting options on one plug-in may remove others.
        // Each pointer is looked up in the live list before it is used.
        std::vector<CEquipment*> plugins(item->m_plugins.begin(), item->m_plugins.end());
        for (CEquipment* plugin : plugins) {
            if (item->m_plugins.Find(plugin) < 0) continue;
            // The accessory option is withheld from the plug-ins, so that a remainder comes back
            // up and is added once, on the item first asked for.
            left = ApplyOptionAccessories(plugin, partId, left, options & ~OPTACC_ACCESSORY);
            if (left <= 0 || IsZero(left)) break;
        }
    }
    // 5. The rest as an accessory.
    if (left > 0 && !IsZero(left) && (options & OPTACC_ACCESSORY)) {
        std::vector<CProductAddon*> definitions;
        CollectAddonProperties(ADDON_TYPE_ACCESSORY, definitions, item, item);
        for (CProductAddon* definition : definitions)
            if (definition->m_nPartId == partId && definition->IsApplicable(m_ruleLogic, item, &item->m_accessories)) {
                // The first applicable definition of the part takes the whole remainder, rounded
                // to a whole number: 1.5 becomes 2.
                item->SetAccessoryQuantity(*definition, ADDON_TYPE_ACCESSORY, int32_t(RoundHalfAway(left)));
                left = 0;
                break;
            }
    }
    return left;
}
