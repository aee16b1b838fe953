#pragma once
// The design contents of one site: its equipment instances (top-level items;
// plug-ins are held by their parent item), connections, misc parts, spares,
// workspaces, configuration issues and line caches, with the lookups over
// them, adding and removing equipment and the re-application after a load.
//
// Members are defined in SiteDesignSet.cpp, DesignSetEquipment.cpp (adding and
// removing equipment), DesignSetParts.cpp (misc parts and spares) and, for the
// rule pipeline, in rules/: RulePipeline.cpp, PropertyPasses.cpp,
// PropertyToObjectRules.cpp, PartLineRules.cpp, MacroRules.cpp, AddonUpkeep.cpp,
// ConsumableRules.cpp and PartUsage.cpp; the advisor hand-over, which opens
// the selector and wizard dialogs, in ui/DesignSetAdvisor.cpp.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalog/DrawItem.h"
#include "catalog/ProductAddon.h"
#include "foundation/ErrorMsg.h"
#include "platform/base/Array.h"
#include "platform/base/Geometry.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"
#include "pricing/LineItem.h"
#include "project/Connection.h"
#include "project/IssueList.h"
#include "project/MiscPart.h"
#include "project/ValueArray.h"
#include "project/Workspace.h"

class CCableParam;
class CAddonSelection;
class CConnectionRule;
class CConsumable;
class CConsumableItemIndex;
class CEquipment;
class CEquipmentPart;
class CFileXML;
class CForwardOnlyRule;
class CMetaAction;
class CProduct;
class CPort;
class CProperty;
class CRuleLogic;
class CSite;

// Options of AddEquipment.
constexpr uint32_t ADDEQUIP_PLUGIN = 0x1;        // a plug-in of the parent
constexpr uint32_t ADDEQUIP_NO_CHILDREN = 0x2;   // the product's child items are not made
constexpr uint32_t ADDEQUIP_EXT_LINK = 0x4;      // the link id names an external link; the item is top-level
constexpr uint32_t ADDEQUIP_CENTRED = 0x8;       // the position is the anchor rectangle's centre
constexpr uint32_t ADDEQUIP_DETACHED = 0x10;     // neither inserted nor numbered: the caller keeps it

// BONDTYPE of a child item.
constexpr int32_t BONDTYPE_REMOVED_WITH_PARENT = 0x1;
constexpr int32_t BONDTYPE_REMOVES_PARENT = 0x2;
constexpr int32_t BONDTYPE_OWN_LINE = 0x4;   // a quoted child gets a line of its own
constexpr int32_t BONDTYPE_PRICED = 0x8;     // and that line is priced
constexpr int32_t BONDTYPE_BONDED = 0x80;    // takes its parent's group and layers, quoted with it
// BOND of a child definition: the child's EQUIPFLAGS get 0x400.
constexpr int32_t CHILDBOND_MARK_ADDED = 0x20;

// ChangeMiscPart operations.
constexpr int MISCPART_ADD = 1;
constexpr int MISCPART_REMOVE = 3;

// New equipment ids stay within this range, so that port keys (id << 16) stay unique.
constexpr int32_t kMaxEquipmentId = 32767;
// No item is made under a parent with this many ancestors: rule-made children and
// plug-ins may ask for each other without end, and files nest at most 16 deep.
constexpr int kMaxParentAncestors = 15;
// Products the macro rules of one outermost ApplyMacroRules call may add: macros
// of products that add each other would otherwise grow the design without end.
constexpr int kMaxMacroCreations = 256;

// GetLineItems options; a request carries one of the first three.
constexpr uint32_t LINEITEMS_BUILT = 0x1;         // the built lines
constexpr uint32_t LINEITEMS_COPIES = 0x2;        // the copied lines, refreshed when stale
constexpr uint32_t LINEITEMS_BUILD_ONLY = 0x4;    // builds; no list
constexpr uint32_t LINEITEMS_INVALIDATE = 0x100;  // stale first
constexpr uint32_t LINEITEMS_BUILDER_A = 0x400;   // builder option byte 0
constexpr uint32_t LINEITEMS_BUILDER_C = 0x800;   // builder option byte 2
constexpr uint32_t LINEITEMS_COMPARE = 0x4000;    // the new copies are marked against the old
constexpr uint32_t LINEITEMS_BUILDER_B = 0x8000;  // builder option byte 1

// ApplyOptionAccessories options.
constexpr uint32_t OPTACC_ADD_TO_CURRENT = 0x1;  // keep current part options; numbers add to their value
constexpr uint32_t OPTACC_OWN_ONLY = 0x2;        // not the sub-model properties, not the plug-ins
constexpr uint32_t OPTACC_ACCESSORY = 0x4;       // what is left becomes an accessory

// CheckConnection flags.
constexpr uint32_t CHECKCONN_QUIET = 0x1;
constexpr uint32_t CHECKCONN_SLOT = 0x2;            // a plug-in slot connection
constexpr uint32_t CHECKCONN_NEGATIVE_OK = 0x4;     // a negative length passes; no signal range test
constexpr uint32_t CHECKCONN_NO_CONNECTORS = 0x8;   // connectors not compared, no cable searched
constexpr uint32_t CHECKCONN_NO_CHAIN_LENGTH = 0x10;
constexpr uint32_t CHECKCONN_FIRST_CANDIDATE = 0x20;  // the first candidate set becomes the record

class CSiteDesignSet : public CObject {
public:
    explicit CSiteDesignSet(CSite* owner);
    ~CSiteDesignSet() override;
    CSiteDesignSet(const CSiteDesignSet&) = delete;
    CSiteDesignSet& operator=(const CSiteDesignSet&) = delete;

    // --- the DESIGNSET element ---
    void Write(CFileXML& file);
    // Entered on DESIGNSET, reads to /DESIGNSET.
    void Read(CFileXML& file);
    // Re-links and re-validates everything after a project was read; true.
    bool ReapplyAfterLoad();

    // --- lookups ---
    // The first top-level item with that EQUIPMENTID; with plug-ins also each
    // item's plug-ins at any depth, item by item.
    CEquipment* FindEquipmentById(int32_t id, bool withPlugins) const;
    // The item a merged plug-in or rule child stands under; none for none or a missing parent.
    CEquipment* GetTopLevelItem(CEquipment* item) const;
    CEquipment* FindItemByParent(int32_t parentId, int32_t productId, int32_t childNumber) const;
    // The first workspace with the SPACEID; with create, else the main workspace (made when missing).
    CWorkspace* FindWorkspace(int32_t spaceId, bool create);

    // --- adding and removing equipment (DesignSetEquipment.cpp) ---
    CEquipment* AddEquipmentByProduct(int32_t productId, int32_t modelVersion, CEquipment* parent, uint32_t options,
                                      int32_t patternAfterId, int32_t ignored1, int32_t ignored2, int anchorView,
                                      const CString& initRule);
    // With ADDEQUIP_EXT_LINK the parent is ignored and extLinkId is the item's EXTLINKID.
    // None for no product, or when no equipment id is left (after a box).
    CEquipment* AddEquipment(CProduct* product, CEquipment* parent, uint32_t options, int32_t patternAfterId,
                             int32_t groupId, const CPoint* position, int anchorView, const CString& initRule,
                             int32_t extLinkId = 0);
    void PlaceWithoutOverlap(CEquipment* item, CEquipment* parent, bool bv, bool wv, bool pv, bool sv);
    // The SPACEID new top-level items get.
    int32_t GetCurrentSpaceId();
    // The left edge of a new rack.
    int32_t GetNewItemX() const;
    int32_t NextLabelNumber(int32_t productId);
    void RemoveEquipment(CEquipment* item, bool exact);
    void RemovePendingPlugins(CEquipment* item);
    // Takes the plug-in (and what goes with it) out of the item and deletes it.
    void RemovePlugin(CEquipment* item, CEquipment* plugin);
    void SetMounting(CEquipment* item, int32_t value, bool reapply);

    // --- child counts, synced sets and part placement (DesignSetChildren.cpp) ---
    // The children of the product under the parent before the change (after
    // removals: those left); count -1 only counts.
    int SetChildProductCount(CEquipment* parent, int32_t childProductId, int count);

    // --- misc parts and spares (DesignSetParts.cpp) ---
    void ChangeMiscPart(int operation, CMiscPart* miscPart);
    CMiscPart* FindMiscPart(int32_t miscId) const;
    // A misc part of that part and quantity for the design set (rule effects).
    void AddMiscPartForPart(double quantity, int32_t partId);
    void SetSpareQuantity(int32_t partId, int32_t quantity, uint32_t key, const CProductAddon* source);
    void PruneSpares();

    // --- the advisor hand-over (ui/DesignSetAdvisor.cpp) ---
    // Runs the product's selector or solution wizard on a temporary item and
    // commits what it changed as one change. The action's LAUNCHDATA is the
    // item's initialisation rule; the action and the launching item go to the
    // selector. The selector's answer; false for a wizard or no dialog.
    bool ApplyAdvisorResult(int32_t productId, int32_t modelVersion, CMetaAction* action, CEquipment* launchItem);

    // --- later work; virtual so that a test design set counts and scripts them ---
    // Sets or clears a configuration issue (kind 0 with clear: all of the item's).
    virtual void SetConfigurationIssue(int32_t siteId, int32_t equipmentId, int32_t kind, CObject* subject, bool set,
                                       double amount);
    // Marks the cached line items stale.
    virtual void InvalidateLineItems(CEquipment* item = nullptr);
    // The built or copied lines (LINEITEMS_* options), or none; the two
    // further arguments are ignored.
    CTypedPtrArray<CLineItem>* GetLineItems(uint32_t options, int32_t ignored1 = 0, int32_t ignored2 = 0);
    // Rebuilds the built lines while the counter is stale; true when it ran.
    // Virtual so that a test design set scripts the lines.
    virtual bool BuildLineItems();
    // Reusable units of the line and its sub-lines cover other built lines:
    // without a scope line (an item of status Reuse) any built line; with
    // one, a reusable line's units cover its scope line first, then (unless
    // reusable within its top line only) the other built lines.
    void DistributeReuse(CLineItem* line, CLineItem* scopeLine);
    // Moves units of the source into the target or its sub-lines.
    void ReuseInto(CLineItem* source, CLineItem* target, bool fromReusableLine);
    // The builder's kinds of lines (pricing/LineItemBuilder*.cpp); the item
    // lines are AddEquipmentLineItems' (below, with the sub-part rules' calls).
    // The cable, connection-rule and connector lines of a connection.
    void AddConnectionLineItems(CConnection* connection, CEquipment* hostItem, CLineItem* parentLine);
    void AddMiscPartLineItems(CMiscPart* miscPart, CEquipment* parentItem, CEquipment* topItem, CLineItem* parentLine,
                              bool forQuote);
    void AddAccessoryLineItems(CEquipment* item, CEquipment* parentItem, bool forQuote);
    // The add-on lines of the line's owner; without a list they become sub-lines of the line.
    void AddAddonLineItems(CLineItem* line, CTypedPtrArray<CLineItem>* list, bool forQuote);
    void AddFactoryIntegrationLine(CEquipment* item, const CPart* part, CLineItem* parentLine, bool forPlugin);
    // The share of the environment item's part lines that the item causes.
    void AddEnvironmentLineItems(CEquipment* item, CEquipment* environmentItem, CLineItem* parentLine);
    // Places a new line under the parent line, or into the list (the built
    // lines by default), merged into an equal line when there is one.
    void AddLineItem(CLineItem* line, CLineItem* parentLine, CTypedPtrArray<CLineItem>* list, bool mergeOwner);
    // Gathers the lines of bundle members into bundle lines.
    void MergeBundleLineItems(CTypedPtrArray<CLineItem>& lines);
    // Adds each line's rounded quantity to the count of the selections of its part.
    void CountSelectedQuantities(CTypedPtrArray<CAddonSelection>& selections, const CLineItem* line);
    // UpdateAddonSelections for each part of the line and of its sub-lines that are not included.
    void UpdateSelectionsOfTree(CEquipment* equipment, CMiscPart* miscPart, CLineItem& line);
    // Removes connections whose ports are gone.
    virtual void RemoveDanglingConnections();
    // Removes a connection (with a port: only marks that end).
    virtual void RemoveConnection(CConnection* connection, CPort* port);
    // Whether the design set still has the part.
    virtual bool IsPartUsed(int32_t partId);

    // ---- rule pipeline: defined in rules/RulePipeline.cpp and rules/PropertyPasses.cpp ----
    // (this block belongs to the rule-pipeline work; others only call these)
    // Entry of the grid, paste, advisor and automation changes (COMMIT_* flags);
    // the result of the property change, 0 when none was applied.
    virtual int CommitChange(uint32_t flags, const CString& change, CEquipment* item, CProperty* property,
                             uint32_t* other);
    // other: the flag word of the record that asked, or none. 1 changed, 0 unchanged, -1 refused or failed.
    virtual int ApplyPropertyChange(CEquipment* item, CProperty* property, uint32_t* other, uint32_t flags);
    // Runs the steps until the item is stable; 0 when the request was only recorded.
    virtual int ValidateEquipment(CEquipment* item, CProperty* changed, uint32_t flags);
    // One run of the steps (the validation and the line-item builder call it).
    virtual int ApplyRulesToEquipment(CEquipment* item, CProperty* changed, uint32_t flags);
    virtual void RunDesignChecks(int consumableOption, int secondOption, CEquipment* item);
    // The dimensions of a user-defined item after its units property changed.
    void ConvertItemUnits(CEquipment* item);
    virtual bool ApplyEnvironmentRules(CEquipment* item, bool withKind2, bool collecting);
    // 1 when a node property lost its option.
    int ApplyConfigurationTrees(CEquipment* item, int pass);
    // 1 changed, 0 unchanged, -1 (pass 0) limits violated with stop.
    int ApplyInterPropertyRules(CEquipment* item, int pass, uint32_t flags);
    virtual void ApplyDomainRestriction(CEquipment* item, int32_t key);
    // The later rule kinds; virtual so that a test design set scripts them.
    // rules/PropertyToObjectRules.cpp: 1 when plug-ins or child objects were placed
    // (or for products 9 and 10), -1 when a slot removal or a placement failed with stop.
    virtual int ApplyPropertyToObjectRules(CEquipment* item, uint32_t flags);
    // False when the occupied slot must stay; the first refusal of the design set shows a box.
    bool DisableSlotPort(CPort* port);
    // rules/PartLineRules.cpp.
    virtual int ApplyPropertyToFromObjectRules(CEquipment* item, int direction);  // 1 forward, 2 reverse
    // Rebuilds the item's part lines.
    virtual void ApplySubPartRules(CEquipment* item);
    // Writes the line at the index; at the end of the list a new line is appended.
    void SetPartLine(CEquipment* item, int index, const CEquipmentPart& line);
    // The item's part number and description from the PARTNUM rules; always false.
    bool BuildPartNumber(CEquipment* item);
    // The quote lines of one item and what hangs on it, collected in the list
    // (which owns them); at the top level, unless the sub-part rules ask, the
    // tree moves on into the built lines.
    virtual void AddEquipmentLineItems(CEquipment* item, CEquipment* parentItem, CTypedPtrArray<CLineItem>& list,
                                       bool isPlugin, bool forQuote);
    // Set while the sub-part rules build one item's lines into their own list.
    uint8_t m_bSubPartEvaluation = 0;
    // One occupied-slot box per design set: cleared by the first refusal, never re-armed.
    bool m_bSlotWarningArmed = true;
    // rules/MacroRules.cpp: 0, or -1 when the last macro rule run failed. Macros
    // adding items that run macros of their own are bounded: 16 nested calls on
    // the thread at most (a deeper one runs nothing and gives -1), each item's
    // macros once per outermost call, and kMaxMacroCreations created products.
    virtual int ApplyMacroRules(CEquipment* item, uint32_t flags);
    // A macro's target, found again by id at its turn: a top-level item, a
    // plug-in under one, or the macro's own item.
    struct MacroTarget {
        int32_t topId = 0;  // the top-level item's id (the item's own for top-level items)
        int32_t id = 0;
        bool self = false;  // the macro's item, wherever it stands
    };
    using MacroIdSet = std::unordered_set<int32_t>;
    // The ids of the top-level items now.
    MacroIdSet TopLevelIds() const;
    // How many of those snapshots this thread has taken (a test's observable).
    static uint64_t TopLevelSnapshotCount();
    // One macro rule; startIds are the ids present when the run of the macro rules began.
    bool RunMacroRule(const CForwardOnlyRule& rule, CEquipment* item, const MacroIdSet& startIds, CPoint& position);
    void SelectMacroItems(const CForwardOnlyRule& rule, CEquipment* item, std::vector<MacroTarget>& listA,
                          std::vector<MacroTarget>& listB, const MacroIdSet& startIds);
    // The action part; text is the drawing text a 0x40 macro made, or none.
    bool ExecuteMacro(const CForwardOnlyRule& rule, CEquipment* item, const std::vector<MacroTarget>& listA,
                      const std::vector<MacroTarget>& listB, CDrawItem* text, bool created, CPoint& position);
    // The target's item, or none when it is gone.
    CEquipment* FindMacroTarget(const MacroTarget& target, CEquipment* item) const;
    // The part lines of the macro text placed on the target; false when a line
    // names an unknown part or could not be placed as the options ask.
    bool PlaceMacroPartLines(const CForwardOnlyRule& rule, CEquipment* item, CEquipment* target);
    // Runs a paste list (a temporary macro rule) on the item; the macro's result.
    virtual bool ExecutePaste(CForwardOnlyRule* rule, CEquipment* item);
    // Allows or declines the add-ons of the item or misc part and its plug-ins;
    // all deletes kept and locked selections too (rules/AddonUpkeep.cpp).
    void ClearAddonSelections(CEquipment* item, CMiscPart* miscPart, bool allow, bool all);
    // Brings the add-on selections of an item line (key: its part id) or of a
    // misc part in line with the catalog's add-on definitions.
    void UpdateAddonSelections(CEquipment* item, CMiscPart* miscPart, int32_t partKey, CLineItem* line);
    // True when a connection was dropped.
    virtual bool CheckPortTrafficConditions(CEquipment* item);
    virtual void ApplyConsumableRules(int option);
    virtual void CheckConnectionIssues(CEquipment* item, int option);
    int32_t m_nMaxOrderIndex = 0;
    // ---- end rule pipeline ----

    // ---- consumable resources (rules/ConsumableRules.cpp) ----
    // The item's own balances of the kind (and its plug-ins').
    void ApplyConsumablePool(int32_t conId, int32_t designFlags, CEquipment* item);
    // One settling pass for the item and its plug-ins; true when nothing moved
    // and nothing is pending. Virtual so that a test design set counts passes.
    virtual bool SettleConsumables(int32_t conId, CEquipment* item);
    // Sets or clears the shortage issue of each of the item's pools (and its plug-ins').
    void ReportConsumableShortages(const CConsumable& designPool, CConsumable& scratch, CEquipment* item, int option);
    int32_t m_nBalancingMode = 0;  // 2 while a capacity is measured
    // The CONID whose tracked-kind counters are kept; INT32_MIN, no kind, until an owner sets one.
    int32_t m_nTrackedKind = INT32_MIN;
    // The items by id while an evaluation settles; none outside one.
    const CConsumableItemIndex* m_pConsumableIndex = nullptr;
    // ---- end consumable resources ----

    // ---- pipeline-needs: synced sets (project/DesignSetChildren.cpp) ----
    // Copies the aspects of a master's change (a stand-alone plug-in's: to the same slot) to every copy.
    virtual void PropagateToSyncedSet(uint32_t aspects, CEquipment* item, CProperty* extra);
    // Adds or removes copies until the set has the size (the master counting as one).
    virtual void ResizeSyncedSet(CEquipment* master, int32_t size);
    // ---- end pipeline-needs ----

    // ---- connections ----
    // The check of two ports (rules/ConnectionCheck.cpp): the chosen traffics and
    // cable, or none when the ports may not be connected. The result is the
    // store's record, read-only and valid until the next check.
    virtual CConnectionRule* CheckConnection(CEquipment* itemA, CPort* portA, CEquipment* itemB, CPort* portB,
                                             uint32_t flags, double length, CCableParam* cable);
    bool RecheckConnection(CConnection* connection);
    // True when a port pair fits; without a connection the first pair that fits is connected.
    bool TryConnectPorts(CEquipment* itemA, CEquipment* itemB, int32_t coreSignal, int32_t cablePartId,
                         CConnection* connection, double length);
    // Virtual so that a test design set records and scripts the macros' connections.
    virtual bool TryConnectAny(CEquipment* itemA, CEquipment* itemB, const std::vector<int32_t>& coreSignals,
                               int32_t cablePartId, double length, bool byDefault);
    // The validation result of the last end re-validated.
    int DeleteConnection(CConnection* connection);
    // A new stored connection between the ports; none when a port already carries one.
    CConnection* AddConnection(CEquipment* itemA, CPort* portA, CEquipment* itemB, CPort* portB,
                               const CConnectionRule& result, double length);
    // Upkeep (project/ConnectionUpkeep.cpp).
    void TraceConnectionEnd(CEquipment*& item, CPort*& port, double* length, std::vector<CConnection*>* list,
                            const CPort* start);
    bool ValidateConnectionChain(CConnection* connection);
    bool RebuildConnectionPorts(CConnection* connection, int32_t equipA, int32_t plugA, int32_t portA, int32_t equipB,
                                int32_t plugB, int32_t portB);
    CEquipment* FindPathEndpoint(int32_t pathId, uint32_t portKey, CPort*& port) const;
    // ---- end connections ----

    // ---- project file: members the EQUIPMENT reader needs (later work) ----
    // Ports of a user-defined item from its count properties (rules/PropertyToObjectRules.cpp).
    virtual void BuildGenericPorts(CEquipment* item, bool onlyWithoutPorts);
    // Places a quantity of a part on the item's settings (OPTACC_* options); returns what is left.
    virtual double ApplyOptionAccessories(CEquipment* item, int32_t partId, double quantity, uint32_t options);
    // ---- end project file ----

    CHeatMapCore m_heatMapCore;
    CTypedPtrArray<CEquipment> m_equipment;
    CTypedPtrArray<CDrawItem> m_drawItems;
    CTypedPtrArray<CMiscPart> m_miscParts;
    CTypedPtrArray<CProductAddon> m_spares;  // TYPE 3
    CTypedPtrArray<CLineItem> m_quoteLines;
    CConnectionArray m_connections;
    CValueArray m_values;
    CIssueList m_issues;
    // SPACEID of new top-level items; -1: the workspace of the site's GROUPID, else the main one.
    int32_t m_nCurrentSpaceId = 0;
    CTypedPtrArray<CWorkspace> m_workspaces;
    // The connection message: re-link lines, and the failure detail of the last check.
    CString m_strConnectionMessage;
    uint8_t m_bQuietCheck = 0;  // a quiet connection check runs
    int32_t m_nSuspendCount = 0;  // non-zero: changes are suspended
    uint32_t m_nRemovalValidations = 0;  // counts connection removals that re-validated their owners
    int32_t m_nCheckLock = 0;     // non-zero: the design-wide checks wait
    int32_t m_nMaxEquipmentId = 0;  // the largest id handed out, not stored
    // One build's switches: unmerged, selection state, purge.
    uint8_t m_bBuilderOptions[3] = {};
    int32_t m_nLineBuildDepth = 0;  // nesting of AddEquipmentLineItems, bounded against parent loops
    CString m_strText;
    int32_t m_nLineChangeCount = 0;
    int32_t m_nCopiesCount = 0;
    CTypedPtrArray<CLineItem> m_copiedLines;
    CTypedPtrArray<CLineItem> m_builtLines;
    // The built lines by the texts a merge partner must share, each bucket in
    // list order; made again when the list changed behind it (its revision).
    struct BuiltLineIndex {
        uint64_t revision = UINT64_MAX;
        std::unordered_map<size_t, std::vector<CLineItem*>> buckets;
    };
    BuiltLineIndex m_builtLineIndex;
    // During a build, the positions of the misc parts by the item they name as
    // parent, in list order; valid while the list's revision is the one indexed.
    struct MiscPartIndex {
        uint64_t revision = UINT64_MAX;
        std::unordered_map<int32_t, std::vector<int>> byParent;
    };
    MiscPartIndex m_miscPartIndex;
    CString m_strLoadNotes;  // notes of the load, apart from the connection messages
    CRuleLogic& m_ruleLogic;    // the application's one interpreter
    CSite* const m_pOwnerSite;  // fixed at construction

private:
    // The id a new item of the product gets; 0 when none is left.
    int32_t NextEquipmentId(int32_t productId);
    void RemoveOne(CEquipment* item);
    void PlaceInRackView(CEquipment* item, CEquipment* parent, uint32_t options, const CPoint* position, int anchorView);
    void AddChildItems(CEquipment* item, const CProduct& product);
    // Child number k of the product under the item, patterned after the pattern's
    // child k; none when it cannot be made.
    CEquipment* AddChildItem(CEquipment* item, int32_t productId, int32_t modelVersion, int32_t bond, int32_t k);
    int CountAncestors(const CEquipment* item) const;
    void RunInitialisationRule(CEquipment* item, const CString& initRule);
    // Takes connections off the item (and its plug-ins) before it is deleted.
    void ForgetItem(CEquipment* item);
    // Takes the port's connection off it before the port is deleted; the connection forgets that end.
    void ForgetPort(CPort* port);
    // Clears every issue of the item and of its plug-ins at any depth.
    void ClearItemIssues(int32_t siteId, CEquipment* item);

    std::vector<const CEquipment*> m_removing;  // items whose removal is under way
    // While the load re-applies the rules: the ids every listed item is patterned
    // after, as of the list's revision, so that an item without copies skips the
    // scan for them. Off outside that pass, where a caller may set the field directly.
    struct SyncedMasters {
        bool active = false;
        uint64_t revision = ~uint64_t(0);
        std::unordered_set<int32_t> ids;
    } m_syncedMasters;
    bool MayHaveSyncedCopies(int32_t masterId);
    int m_nAddDepth = 0;                      // nesting of child items being added
    std::vector<const CEquipment*> m_adding;  // items whose AddEquipment runs (not yet listed)
};

// The number of the item's properties still to be configured (shown ones);
// a stand-alone plug-in's built-in properties are hidden first.
int CountOpenProperties(CEquipment* item);
// The add-on definitions of the kind (ADDON_TYPE_ACCESSORY or _SPARE) that apply
// to the item and its plug-ins. The raw form appends the definitions themselves;
// the other appends a new quantity property per definition not yet in the list
// (the caller owns them). top: the item whose chosen add-ons count.
void CollectAddonProperties(int32_t kind, std::vector<CProductAddon*>& list, CEquipment* item, CEquipment* top);
void CollectAddonProperties(int32_t kind, CTypedPtrArray<CProperty>& list, CEquipment* item, CEquipment* top);
