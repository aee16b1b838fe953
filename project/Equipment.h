#pragma once
// An equipment instance in a design set: a catalog product of a model version
// placed in a design, with its own copy of the product's properties and ports,
// its plug-ins, radios, add-ons and part lines.
//
// Members are defined in Equipment.cpp (construction, copies, lookups),
// EquipmentAttributes.cpp (physical attributes, labels, status),
// EquipmentHierarchy.cpp (plug-ins and children), EquipmentRecord.cpp (the
// EQUIPMENT record), EquipmentAccessories.cpp, EquipmentRadios.cpp,
// EquipmentAfterLoad.cpp (re-linking after a load) and
// EquipmentPipelineSteps.cpp (the model-side pipeline steps).

#include <cstdint>
#include <vector>

#include "catalog/ApplicationProtocol.h"
#include "catalog/Part.h"
#include "catalog/Port.h"
#include "catalog/ProductAddon.h"
#include "catalog/Property.h"
#include "platform/base/Array.h"
#include "platform/base/Geometry.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"
#include "project/AddonSelection.h"
#include "project/EquipmentConstants.h"
#include "project/EquipmentPart.h"
#include "project/RadioData.h"
#include "project/ValueArray.h"

class CBitmap;
class CChassisView;
class CConnection;
class CLineItem;
class CProduct;
class CSiteDesignSet;

// One state recorded by the rule interpreter's ITEMSTATE function.
struct CRuleStateEntry {
    uint32_t m_dwState = 0;
    int32_t m_nKey = 0;
    int32_t m_nKey2 = 0;
    int32_t m_nId = 0;
};

// State of one configuration-tree or inter-property rule group of an item.
class CRuleGroupState : public CObject {
public:
    CRuleGroupState() = default;
    ~CRuleGroupState() override = default;
    int32_t m_nKey = 0;               // the group key (sub-item number)
    uint64_t m_qwEnabledMask = 0;     // first counter
    uint64_t m_qwCounter = 0;         // second counter
    std::vector<uint64_t> m_values;   // domain values
};

class CEquipment : public CPart {
    DECLARE_DYNAMIC(CEquipment)
public:
    // The empty instance the readers fill, with the signed-in user's defaults.
    explicit CEquipment(CSiteDesignSet* designSet = nullptr);
    // An instance of the product; parent is the item it is made under, or none.
    CEquipment(CSiteDesignSet* designSet, CProduct* model, int32_t equipmentId, CEquipment* parent);
    CEquipment(const CEquipment&) = delete;
    CEquipment& operator=(const CEquipment&) = delete;
    ~CEquipment() override;

    void Serialize(CFileXML&) override {}

    // A deep copy for the design set; EQUIPMENTID is kept, placement in groups,
    // synced sets and the rule state start afresh. The copy's slots hold the
    // copy's own plug-ins; links leaving the copied tree are dropped.
    static CEquipment* Clone(CSiteDesignSet* designSet, const CEquipment& source);

    // --- properties ---
    // By PROPERTYID; by GROUPID; or the first list property whose UNITS is the port key.
    CProperty* FindProperty(int32_t key, bool byGroup = false, bool byPortKey = false) const;
    CString GetPropertyText(int32_t propertyId, bool code) const;
    void SetPropertyById(int32_t propertyId, const CString& value, const CString& code);
    void SetPropertyValue(CProperty* property, const CString& value, const CString& code);
    // Status, ID # and Mounting into the fields; the part choice of MODFLAG 0x800000 models.
    void ApplySpecialProperties();
    // The number in a property's VALUE (or CODE); 0 when absent or not a number.
    double GetPropertyNumber(int32_t propertyId, bool code = false) const;

    // --- ports ---
    // A key with a zero high half names this item. Not quiet: a miss shows a box.
    CPort* FindPort(uint32_t portKey, bool quiet = false) const;
    CEquipment* GetPortOwner(const CPort* port) const;
    CPort* FindNextAvailablePort(const CPort* after) const;
    CPort* FindEquivalentPort(const CPort* port, int32_t coreSignal) const;
    void UpdatePortUsageCounts();
    void SetGroupedPorts(bool grouped);

    // --- model binding ---
    void BindModel();
    bool SelectViewImage(int32_t code, bool useDefault);
    void SetPart(int32_t partId, bool useDefault);

    // --- hierarchy ---
    CEquipment* FindDescendantById(int32_t id, bool designSearch, bool byProduct) const;
    int CountDescendants(bool countDirect) const;
    CEquipment* FindPlugin(int32_t productId, int n, uint32_t slotKey) const;
    CEquipment* FindAncestorByProduct(int32_t productId, bool parentOnly) const;
    bool CarriesPathId() const;
    bool IsMergedPlugin() const;
    bool IsStandalonePlugin() const;
    bool IsPassThrough(bool considerPaths = false) const;
    int32_t GetMinEquipmentId() const;
    int32_t GetMaxEquipmentId() const;
    void SetContainer(const CEquipment* container, int32_t mounting);
    void DetachFromParent();
    // With ownLevel: this item's own slot holding the id or an ancestor of it;
    // else the slot (here or below) holding the id directly. None when not found.
    CPort* FindSlotPortHolding(int32_t equipmentId, bool ownLevel) const;
    // The parent in the design set (plug-ins included); none at the top or when missing.
    CEquipment* FindParent() const;

    // --- attributes, labels, status and views ---
    double GetAttributeValue(uint32_t key, bool withContents);
    CString FormatAttributeValue(uint32_t key, int32_t massUnit);
    CString BuildLabel(uint32_t options, bool parentContext = false, bool lineBreak = false, bool setMember = false);
    int32_t GetEffectiveStatus() const;
    int32_t GetEffectiveGroupId() const;
    uint64_t GetEffectiveLayerCode() const;
    int32_t GetSyncedSetSize() const;
    bool IsInSyncedSet() const;
    bool IsPatternedCopy() const;
    const CEquipment* GetPatternMaster() const;
    int32_t GetQuantityMultiplier(const CEquipment* parent = nullptr) const;
    void UpdateViewRects();
    void UpdateWirelessMarker();
    // Rebuilds the radios from the primary wireless data sets, keeping a radio
    // whose data id and band still match (project/EquipmentRadios.cpp); with
    // refreshOnly, clears their channel lists and counts a refresh instead.
    void RebuildRadios(bool refreshOnly);

    // The first state entry: with a non-zero first word the one whose state
    // bits equal it, else the one with the key, second key and id.
    CRuleStateEntry* FindRuleStateEntry(int32_t key, int32_t key2, int32_t id, uint32_t firstWord);

    // ---- the EQUIPMENT record (project/EquipmentRecord.cpp) ----
    void Write(CFileXML& file);
    // Reads up to "/EQUIPMENT"; parentModel is the parent's model when its stored
    // version differs, else none. Without a bound model afterwards the caller drops the item.
    void Read(CFileXML& file, CProduct* parentModel);
    void Exchange(CFileXML& file);
    // While one is open on the thread, the items read apply their stored values
    // on one empty scratch site instead of a site of their own each; it is made
    // again whenever an item left something in it.
    class CScratchSiteScope {
    public:
        CScratchSiteScope();
        ~CScratchSiteScope();
        CScratchSiteScope(const CScratchSiteScope&) = delete;
        CScratchSiteScope& operator=(const CScratchSiteScope&) = delete;

    private:
        bool m_bOpened = false;  // false inside an outer scope, whose site serves
    };

    // Accessories and spares (project/EquipmentAccessories.cpp). Kind 2 the
    // accessories, 3 the spares; clearStatus drops FLAGS 0x4 and 0x8 of the copies.
    void CopyAddons(int32_t kind, const CTypedPtrArray<CProductAddon>& source, bool clearStatus);
    bool AllowsAccessory(const CProductAddon& entry);
    void RemoveInvalidAccessories(int32_t kind);
    void SetAccessoryQuantity(const CProductAddon& definition, int32_t kind, int32_t quantity);
    bool HasApplicableAddon(int32_t ignored, const CTypedPtrArray<CProductAddon>* chosen);
    // Part lines.
    int32_t CountPartLineQuantity(int32_t partId) const;
    bool HasFlaggedPartLines() const;
    // Consumable counting over the own ports (the supply side of the consumable rules).
    void CountConsumables();
    void BuildInternalPortPairs(int32_t ruleId, bool resetOption);
    // Radios (project/EquipmentRadios.cpp): RebuildRadios above.
    CTypedPtrArray<CProductAddon>& GetAddonList(int32_t kind) {
        return kind == ADDON_TYPE_SPARE ? m_spares : m_accessories;
    }
    // ---- end EQUIPMENT record ----

    // ---- rule pipeline: model-side steps the pipeline calls (project/EquipmentPipelineSteps.cpp) ----
    // Gathers the plug-ins' ports into the root's list (the item itself when none).
    void CollectPluginPorts(CEquipment* root = nullptr);
    bool IsConfigurationComplete(bool interactive, int32_t groupId, bool withPlugins);
    // A slot-count property, or all of them without one; false when a count cannot be met.
    bool ApplySlotCountProperty(CProperty* property = nullptr);
    void UpdatePropertyGroupStates();
    // False when a property with PROPFLAGSCUR 0x8 went below its limit.
    bool CheckPropertyLimits(bool quiet);
    // Back in line with the model; true when anything changed.
    bool RevalidateAgainstModel();
    // ---- end rule pipeline ----

    // ---- plug-ins in slots and rule-made children (project/EquipmentPlugins.cpp) ----
    // Keeps count children of the product in the plug-ins; false when one cannot be made.
    bool EnsureChildObjects(int32_t productId, uint32_t ruleFlags, int count, const CString& expression);
    // Puts count plug-ins of the product into free slots (slotId: that slot only;
    // slotList: PORTIDs allowed). SLOTPLUGINS_* options. True when all were slotted.
    bool SlotPlugins(int32_t productId, uint32_t ruleFlags, int count, int32_t slotId, const CString& expression,
                     uint32_t options, const std::vector<int32_t>* slotList);
    // The slot (and the sub-slot of the plug-in there) holding the id, two levels deep.
    bool FindSlotPath(int32_t equipmentId, int32_t& slot, int32_t& subSlot) const;
    CEquipment* GetPluginAtSlot(int32_t slotId, int32_t subSlotId) const;
    // Takes a synced-set member or a patterned copy out of its set; false for others.
    bool DetachFromPattern();
    // Links a slot port and the plug-in's port that sits in it.
    static void LinkSlot(CPort* slot, CEquipment* plugin, CPort* pluginPort, int32_t trafficId);
    // ---- end plug-ins ----

    // ---- generated, slot-count and linked properties (project/EquipmentSlotProperties.cpp) ----
    // With a header: expands or collapses its group, making the count properties when missing.
    // Without: every header (expandedOnly: only the expanded ones) is expanded again, or collapsed.
    void ExpandGeneratedProperties(CProperty* header = nullptr, bool expandedOnly = false, bool collapse = false);
    // ExpandGeneratedProperties without a header, here and in every plug-in below.
    void ApplyPropertiesRecursive(bool expandedOnly = false);
    // MODFLAG 0x200 models: each linked property takes the value it is linked to.
    void SyncLinkedProperties();
    void PropagateLinkedProperty(CProperty* linked, CProperty* source, int32_t ignored, bool removal);
    // ---- end generated properties ----

    // ---- the flag-selected copy (project/EquipmentFlagCopy.cpp) ----
    // Copies the aspects that the COPYASPECT_* options name from the source.
    void CopyAspects(uint32_t options, CEquipment* source, CProperty* property, bool checkAvailability);
    // ---- end flag-selected copy ----

    bool IsPathEndpoint() const;
    // Neither a user-defined item, a path endpoint nor pass-through: a real end of a connection.
    bool IsConnectionEndpoint() const;
    bool IsAccessPoint() const { return (m_dwPartFlags & PARTFLAG_WIFI) != 0; }

    // --- owned and referenced lists ---
    std::vector<CProperty*> m_environmentTargets;  // not owned
    CTypedPtrArray<CRadioData> m_radios;
    // Own ports, then, while plug-ins are gathered, the plug-ins' (not owned).
    CTypedPtrArray<CPort> m_ports;
    CTypedPtrArray<CProperty> m_properties;
    CTypedPtrArray<CEquipment> m_plugins;
    CTypedPtrArray<CProductAddon> m_accessories;
    CTypedPtrArray<CProductAddon> m_spares;
    CTypedPtrArray<CApplicationProtocol> m_protocols;
    CTypedPtrArray<CAddonSelection> m_addonSelections;
    std::vector<CObject*> m_ruleObjects;  // not owned
    std::vector<CObject*> m_lineItems;    // not owned
    CTypedPtrArray<CEquipmentPart> m_partLines;
    // The item's own quote line as the sub-part rules last built it.
    COwnedPtr<CLineItem> m_pPartLineItem;
    CTypedPtrArray<CRuleGroupState> m_ruleGroups;
    CValueArray m_consumablesProvided;
    CValueArray m_consumablesUsed;
    CTypedPtrArray<CPort> m_internalPortPairs;
    std::vector<CConnection*> m_attachedCables;  // connections whose cable this item counts; not owned

    // --- identity, placement and state ---
    int32_t m_nEquipmentId = 0;
    int32_t m_nDesignId = 0;
    int32_t m_nEquipStatus = 0;
    uint32_t m_dwEquipFlags = EQUIPFLAG_ADDON_DECLINE_MASK;
    uint32_t m_dwEquipFlags2 = 0;
    int32_t m_nSpaceId = 0;
    int32_t m_nGroupId = 0;
    int32_t m_nContainerId = 0;
    int32_t m_nParent = 0;
    int32_t m_nPatternAfterId = 0;
    int32_t m_nExtLinkId = 0;
    double m_fSvPositionX = 0;
    double m_fSvPositionY = 0;
    int32_t m_nBondType = 0;
    int32_t m_nChildNumber = 0;
    int32_t m_nLabelNumber = -1;
    uint64_t m_qwLayerCode = 0;
    int32_t m_nMounting = MOUNTING_UNKNOWN;
    int64_t m_tInstallDate = 0;
    CString m_strSerialNum;
    double m_fNonUtilPer = 0;
    int32_t m_nProductId = 0;
    int32_t m_nModelVersion = 0;
    uint16_t m_wItemQuantity = 0;
    // Container geometry, copied from the model.
    double m_fTrimLeft = 0;
    double m_fTrimRight = 0;
    double m_fTrimTop = 0;
    double m_fTrimBottom = 0;
    double m_fTrimFront = 0;
    double m_fTrimBack = 0;
    int32_t m_nNumShelve = 0;
    int32_t m_nMountType = 0;
    int32_t m_nEnclType = 0;
    double m_fVertUnit = 0;
    CRect m_rcBlockView{100, 100, 200, 190};
    CRect m_rcWirelessView{100, 100, 200, 190};
    CRect m_rcPlanView{100, 100, 200, 190};
    CRect m_rcRackView{100, 100, 200, 190};
    CString m_strBVLabel;  // the model's block-view label
    CString m_strSVLabel;
    double m_fHeight = 0;
    double m_fWidth = 0;
    double m_fDepth = 0;
    double m_fBuffAbove = 0;
    double m_fBuffBelow = 0;
    uint32_t m_dwAirflow = 0;
    int32_t m_nSecondPartId = 0;
    // Consumable counting state (the consumable rules fill it).
    uint32_t m_dwSignalSelection = 0;  // 0x1, 0x2: a port found no traffic for the generic core signals
    double m_fSupplyTotal = 0;
    double m_fSupplyNotCovered = 0;
    double m_fPowerTotal = 0;
    double m_fExtraLoad = 0;
    double m_fRuntimeTotal = 0;
    uint8_t m_bConsumable = 0;
    uint32_t m_dwSignalRange = 0;
    int32_t m_nViewSelection = -1;
    uint32_t m_dwImageFlags = 0;
    std::vector<CRuleStateEntry> m_ruleStates;
    CString m_strRuleMessage;
    // Run-time texts of the rules, not stored: MSGINFO and MSGWARN.
    CString m_strInfoText;
    CString m_strWarningText;
    // Part substitutions made by rule effects: "old,new|" pairs.
    CString m_strPartSubstitution;
    // Input voltage limits (INVOLTMIN, INVOLTMAX).
    uint16_t m_wInputVoltageMin = 0;
    uint16_t m_wInputVoltageMax = 0;
    CProduct* m_pModel = nullptr;                // not owned
    CBitmap* m_pSelectedImage = nullptr;         // the model's, not owned
    CChassisView* m_pSelectedChassisView = nullptr;  // the model's, not owned
    CSiteDesignSet* m_pDesignSet = nullptr;      // the owner, not owned
    uint8_t m_bPendingRemoval = 0;
    uint8_t m_bRerunRules = 0;
    uint8_t m_bInRules = 0;
    uint8_t m_bRevalidatePlugins = 0;
    uint8_t m_bRevalidateChildren = 0;
    uint8_t m_bPluginsChanged = 0;
    uint8_t m_bTrackChildren = 0;  // child counts asked by rules mark their child definitions rule-managed
    int32_t m_nRuleDepth = 0;
    int32_t m_nRuleRunCount = 0;
    uint8_t m_bMarkerSet = 0;
    // View-only values the clone copies.
    CRect m_rcViewState;
    uint16_t m_wViewState = 0;
    int32_t m_nViewState[4] = {};
    // ---- document: the re-evaluation flag (the add-ons grid sets it) ----
    uint8_t m_bReevaluate = 0;
    // ---- end document ----

    // ---- design sets: instance bytes and seams (project/EquipmentAfterLoad.cpp) ----
    uint8_t m_bFullRulePass = 0;              // marked for a full rule pass by the re-application after a load
    uint8_t m_bUnconfiguredPluginRemoved = 0;  // a pending plug-in was removed while still unconfigured
    // Re-links the plug-ins to their parents after a load or a paste (root: the top of the family).
    void ReparentPlugins(CEquipment* root);
    // ---- end design sets ----

private:
    // Clone's copy of one item and its plug-ins, before the copy is re-linked.
    static CEquipment* CloneItem(CSiteDesignSet* designSet, const CEquipment& source);
    void ApplyUserDefaults();
    // Takes the ports gathered from plug-ins out of the list without deleting them.
    void DetachPluginPorts();
    void CopyModelFields(const CProduct& model);
    void CopyContainerGeometry(const CProduct& model);
    // After a new binding: the model's properties, ports and protocols.
    void CopyModelLists(const CEquipment* parent, bool followParent);
    void CopyModelProperties(bool followParent);
    void WriteLabelProperties();
    double GetInstanceTotal(uint32_t key);
    double GetOwnValue(uint32_t key);
    double GetPartLineValue(uint32_t key) const;
    double GetBaseValue(uint32_t key) const;
    bool IsLeftOutOfContainer(uint32_t key) const;
    bool IsNotApplicable(uint32_t key) const;
    CString BuildLabelImpl(uint32_t options, bool parentContext, bool lineBreak, bool setMember, int depth);
    void CopyAspectsImpl(uint32_t options, CEquipment* source, CProperty* property, bool checkAvailability,
                         std::vector<int32_t>& visited);
};
