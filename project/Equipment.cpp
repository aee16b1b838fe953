// Equipment instances: construction, copy and lifetime, property and port
// access, and the binding to the catalog model.

#include "project/Equipment.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalog/ChassisView.h"
#include "catalog/Product.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/NumberUtil.h"
#include "foundation/WindowHelpers.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Time.h"
#include "project/SiteDesignSet.h"
#include "project/User.h"

IMPLEMENT_DYNAMIC(CEquipment, CPart)

namespace {

uint32_t UserOptions() { return theApp.m_pUser ? theApp.m_pUser->m_dwUserOptions : kDefaultUserOptions; }

// The mounting an access point is designed for.
int32_t DesignedMounting(uint32_t partFlags) {
    // Wall is tested before floor, so a part with both flags counts as a wall part; ceiling is the
    // answer when neither is set.
    if (partFlags & PARTFLAG_DESIGNED_WALL) return MOUNTING_WALL;
    if (partFlags & PARTFLAG_DESIGNED_FLOOR) return MOUNTING_FLOOR;
    return MOUNTING_CEILING;
}

// Writes a number into a property as its code (list) or value, without the
// special-property follow-up.
void WriteNumber(CProperty* property, int64_t number) {
    // Lets callers pass the result of FindProperty straight in, even when the item has no such
    // property.
    if (property == nullptr) return;
    const CString text = FormatString(L"%I64d", number);
    property->SetValue(text, property->IsList());
}

}  // namespace

// --- construction and lifetime ---

CEquipment::CEquipment(CSiteDesignSet* designSet) : m_tInstallDate(CurrentTime()), m_pDesignSet(designSet) {
    ApplyUserDefaults();
}

// The order matters: the user defaults come first through the delegated constructor, the equipment
// id must be set before CopyModelLists stamps it on the ports, and m_pModel before SelectViewImage
// and CopyModelLists read it.
CEquipment::CEquipment(CSiteDesignSet* designSet, CProduct* model, int32_t equipmentId, CEquipment* parent)
    : CEquipment(designSet) {
    m_nEquipmentId = equipmentId;
    if (parent) m_nParent = parent->m_nEquipmentId;
    if (model == nullptr) return;  // unbound: nothing to copy
    CPart::CopyFrom(model);
    m_pModel = model;
    CopyModelFields(*model);
    SelectViewImage(m_nViewSelection, true);
    UpdateViewRects();
    // A parent that has no model still counts as one to follow; only a parent model flagged
    // PRODFLAG_NO_PER_PARENT turns this off.
    const bool followParent = parent && !(parent->m_pModel && (parent->m_pModel->m_dwProdFlag & PRODFLAG_NO_PER_PARENT));
    CopyModelLists(parent, followParent);
}

void CEquipment::ApplyUserDefaults() {
    const uint32_t options = UserOptions();
    if (options & USEROPT_PLAIN_NEW_ITEMS) m_dwEquipFlags &= ~EQUIPFLAG_ADDON_DECLINE_MASK;
    static const uint32_t kLabelOptions[4] = {0, EQUIPFLAG_HIDE_LABEL, EQUIPFLAG_EXTENDED_LABEL_ONLY,
                                              EQUIPFLAG_HIDE_WHEN_RACKED};
    static const uint32_t kLabelLocations[4] = {0, EQUIPFLAG_LABEL_TOP, EQUIPFLAG_LABEL_LEFT, EQUIPFLAG_LABEL_RIGHT};
    // Two option bits pick one of four table entries. A field value of 2 sets
    // EQUIPFLAG_EXTENDED_LABEL_ONLY, and 0 adds no flag.
    m_dwEquipFlags |= kLabelOptions[(options >> USEROPT_LABEL_OPTION_SHIFT) & 3];
    m_dwEquipFlags |= kLabelLocations[(options >> USEROPT_LABEL_LOCATION_SHIFT) & 3];
    const uint32_t mounting = (options >> USEROPT_MOUNTING_SHIFT) & 7;
    // Option values 1 to 5 map to consecutive mountings from MOUNTING_DESKTOP, so 3 gives
    // MOUNTING_DESKTOP + 2. Values 0, 6 and 7 leave the mounting as it was.
    if (mounting >= 1 && mounting <= 5) m_nMounting = int32_t(mounting) + MOUNTING_DESKTOP - 1;
    // For a wireless part the designed mounting replaces the one just taken from the user options.
    if (m_dwPartFlags & PARTFLAG_WIFI) {
        m_nMounting = DesignedMounting(m_dwPartFlags);
        WriteNumber(FindProperty(SYSPROP_MOUNTING), m_nMounting);
    }
}

// The item gets its own copy of these values, so a later change to them stays with this item and
// does not touch the shared model.
void CEquipment::CopyModelFields(const CProduct& model) {
    m_nProductId = model.m_nProductId;
    m_nModelVersion = model.m_nModelVer;
    m_dwImageFlags = model.m_dwProdFlag & PRODFLAG_IMAGE_MASK;
    m_fBuffAbove = model.m_fBuffAbove;
    m_fBuffBelow = model.m_fBuffBelow;
    m_dwAirflow = model.m_dwAirflow;
    CopyContainerGeometry(model);
    m_fHeight = model.m_fHeight;
    m_fWidth = model.m_fWidth;
    m_fDepth = model.m_fDepth;
    m_strBVLabel = model.m_strBVLabel;
    m_strSVLabel = model.m_strSVLabel;
}

void CEquipment::CopyContainerGeometry(const CProduct& model) {
    m_fTrimLeft = model.m_fTrimLeft;
    m_fTrimRight = model.m_fTrimRight;
    m_fTrimTop = model.m_fTrimTop;
    m_fTrimBottom = model.m_fTrimBottom;
    m_fTrimFront = model.m_fTrimFront;
    m_fTrimBack = model.m_fTrimBack;
    m_nNumShelve = model.m_nNumShelve;
    m_nMountType = model.m_nMountType;
    m_nEnclType = model.m_nEnclType;
    m_fVertUnit = model.m_fVertUnit;
}

// Appends to the lists without emptying them, so they must be empty on entry: the constructor
// starts with none and BindModel clears them first. m_pModel must be set.
void CEquipment::CopyModelLists(const CEquipment*, bool followParent) {
    CopyModelProperties(followParent);
    m_ports.Reserve(m_ports.GetSize() + m_pModel->m_ports.GetSize());
    for (const CPort* source : m_pModel->m_ports) {
        auto* port = new CPort(*source);
        // The copied port still carries the model's owner id. FindPort, GetPortOwner and CloneItem
        // recognise an item's own ports by this field, so it has to name the new item.
        port->m_nEquipId = m_nEquipmentId;
        m_ports.Add(port);
    }
    for (const CApplicationProtocol* source : m_pModel->m_appProtocols)
        m_protocols.Add(new CApplicationProtocol(*source));
}

// Copies the model's property definitions, then adapts them in a fixed order: per-parent settings,
// hiding of system properties, and last the label values held in the item's fields.
void CEquipment::CopyModelProperties(bool followParent) {
    const CProduct& model = *m_pModel;
    m_properties.Reserve(m_properties.GetSize() + model.m_properties.GetSize());
    for (const CProperty* definition : model.m_properties) m_properties.Add(new CProperty(*definition));

    // The model itself can opt out too: a standalone plug-in or a PRODFLAG_NO_PER_PARENT product
    // keeps its own multiplier and status even under a parent.
    if (followParent && !(model.m_dwProdFlag & (PRODFLAG_STANDALONE_PLUGIN | PRODFLAG_NO_PER_PARENT))) {
        if (CProperty* multiplier = FindProperty(SYSPROP_QUANTITY_MULTIPLIER)) {
            multiplier->m_dwPropFlagsDef = multiplier->m_dwPropFlagsCur = PROPFLAG_READONLY;
            multiplier->m_strTooltip = L"Note: Value set by parent";
            multiplier->m_strValue = L"Per Parent";
        }
        if (CProperty* synced = FindProperty(SYSPROP_CREATE_SYNCED_SET))
            synced->m_dwPropFlagsDef = synced->m_dwPropFlagsCur = PROPFLAG_HIDDEN;
        if (CProperty* status = FindProperty(SYSPROP_STATUS)) {
            // Default and current value are both set, so the property starts out at its default.
            status->m_strValueDef = L"Per Parent";
            status->m_strCodeDef = L"-1";
            status->m_strValue = status->m_strValueDef;
            status->m_strCode = status->m_strCodeDef;
            // The field follows its property, as a reload would set it.
            m_nEquipStatus = -1;
        }
    }
    // Must follow the per-parent block, which assigns the flag words outright and would wipe a
    // hidden bit set earlier. Here the bit is added, so a read-only flag set above survives.
    for (CProperty* property : m_properties) {
        if (!IsSystemPropertyId(property->m_nPropertyId)) continue;
        property->m_dwPropFlagsDef |= PROPFLAG_HIDDEN;
        property->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
    }
    WriteLabelProperties();
}

// Carries label and mounting settings from the item's fields into its properties so that both show
// the same choice. A zero setting is not written, which leaves the property at the value copied
// from the model.
void CEquipment::WriteLabelProperties() {
    if (m_pModel == nullptr) return;
    if (m_nProductId == PRODUCTID_PATH_ENDPOINT || m_nProductId == PRODUCTID_CONNECTOR_VIEWS) return;
    if (m_pModel->m_dwProdFlag & (PRODFLAG_NO_LABEL_VALUES | PRODFLAG_STANDALONE_PLUGIN | PRODFLAG_NO_PER_PARENT)) return;
    if (const uint32_t bits = m_dwEquipFlags & EQUIPFLAG_LABEL_OPTION_MASK)
        WriteNumber(FindProperty(SYSPROP_LABEL_OPTION), bits);
    if (const uint32_t bits = m_dwEquipFlags & EQUIPFLAG_LABEL_LOCATION_MASK)
        WriteNumber(FindProperty(SYSPROP_LABEL_LOCATION), bits);
    if (m_nMounting != 0) WriteNumber(FindProperty(SYSPROP_MOUNTING), m_nMounting);
}

namespace {

// The own ports of an item and its plug-ins, depth first, as the copy lays them out.
void CollectTreePorts(const CEquipment& item, std::vector<CPort*>& ports, std::vector<const CEquipment*>& items) {
    // Parents are listed before their plug-ins, in list order. RelinkCopiedTree pairs source and
    // copy by position, so this order must be the same for both trees.
    items.push_back(&item);
    // An item's list may also hold ports gathered from its plug-ins. Those are skipped here
    // because the plug-in adds them itself; counting them twice would shift the pairing.
    for (CPort* port : item.m_ports)
        if (port->m_nEquipId == item.m_nEquipmentId) ports.push_back(port);
    for (const CEquipment* plugin : item.m_plugins)
        if (plugin) CollectTreePorts(*plugin, ports, items);
}

// The copied ports' slot, child and plug-in links point at the copy's own
// ports and plug-ins; a link leaving the copied tree is dropped, so the copy
// never reaches into the live tree, whose plug-ins may go before it does.
void RelinkCopiedTree(const CEquipment& source, CEquipment& copy) {
    std::vector<CPort*> fromPorts, toPorts;
    std::vector<const CEquipment*> fromItems, toItems;
    CollectTreePorts(source, fromPorts, fromItems);
    CollectTreePorts(copy, toPorts, toItems);
    std::unordered_map<const CPort*, CPort*> portMap;
    std::unordered_map<const CEquipment*, CEquipment*> itemMap;
    // Position i in one walk answers to position i in the other, because CloneItem copies the
    // lists in order and applies the same owner test to ports.
    for (size_t i = 0; i < fromPorts.size() && i < toPorts.size(); ++i) portMap[fromPorts[i]] = toPorts[i];
    for (size_t i = 0; i < fromItems.size() && i < toItems.size(); ++i)
        itemMap[fromItems[i]] = const_cast<CEquipment*>(toItems[i]);
    // Gives null for a null link as well as for a port outside the copied tree, since neither is a
    // key in the map.
    auto ownPort = [&](CPort* port) {
        const auto at = portMap.find(port);
        return at == portMap.end() ? nullptr : at->second;
    };
    // A second loop is needed because a link may point at a port that comes later in the walk; all
    // pairs must be known before the first link is translated.
    for (size_t i = 0; i < fromPorts.size() && i < toPorts.size(); ++i) {
        const CPort* from = fromPorts[i];
        CPort* to = toPorts[i];
        const auto plugin = itemMap.find(from->m_pPlugin);
        to->m_pPlugin = plugin == itemMap.end() ? nullptr : plugin->second;
        to->m_pChildPort = ownPort(from->m_pChildPort);
        to->m_pSlotPort = ownPort(from->m_pSlotPort);
    }
}

}  // namespace

// Copies the whole tree first and relinks it once at the top, since a port may link to a port or
// plug-in elsewhere in the tree. The copies keep the equipment ids of their sources.
CEquipment* CEquipment::Clone(CSiteDesignSet* designSet, const CEquipment& source) {
    CEquipment* copy = CloneItem(designSet, source);
    RelinkCopiedTree(source, *copy);
    return copy;
}

CEquipment* CEquipment::CloneItem(CSiteDesignSet* designSet, const CEquipment& source) {
    // This constructor applies the user defaults and the current time. The assignments below
    // replace the flags, mounting and install date, so the copy follows its source and not today's
    // options.
    auto* copy = new CEquipment(designSet);
    CEquipment& e = *copy;
    e.CPart::CopyFrom(&source);
    e.m_nEquipmentId = source.m_nEquipmentId;
    e.m_nDesignId = source.m_nDesignId;
    e.m_nEquipStatus = source.m_nEquipStatus;
    e.m_dwEquipFlags = source.m_dwEquipFlags;
    e.m_dwEquipFlags2 = source.m_dwEquipFlags2;
    e.m_nContainerId = source.m_nContainerId;
    e.m_nParent = source.m_nParent;
    e.m_nExtLinkId = source.m_nExtLinkId;
    e.m_fSvPositionX = source.m_fSvPositionX;
    e.m_fSvPositionY = source.m_fSvPositionY;
    e.m_nBondType = source.m_nBondType;
    e.m_nChildNumber = source.m_nChildNumber;
    e.m_nLabelNumber = source.m_nLabelNumber;
    e.m_qwLayerCode = source.m_qwLayerCode;
    e.m_nMounting = source.m_nMounting;
    e.m_tInstallDate = source.m_tInstallDate;
    e.m_strSerialNum = source.m_strSerialNum;
    e.m_fNonUtilPer = source.m_fNonUtilPer;
    e.m_nProductId = source.m_nProductId;
    e.m_nModelVersion = source.m_nModelVersion;
    e.m_fTrimLeft = source.m_fTrimLeft;
    e.m_fTrimRight = source.m_fTrimRight;
    e.m_fTrimTop = source.m_fTrimTop;
    e.m_fTrimBottom = source.m_fTrimBottom;
    e.m_fTrimFront = source.m_fTrimFront;
    e.m_fTrimBack = source.m_fTrimBack;
    e.m_nNumShelve = source.m_nNumShelve;
    e.m_nMountType = source.m_nMountType;
    e.m_nEnclType = source.m_nEnclType;
    e.m_fVertUnit = source.m_fVertUnit;
    e.m_rcBlockView = source.m_rcBlockView;
    e.m_rcWirelessView = source.m_rcWirelessView;
    e.m_rcPlanView = source.m_rcPlanView;
    e.m_rcRackView = source.m_rcRackView;
    e.m_strBVLabel = source.m_strBVLabel;
    e.m_strSVLabel = source.m_strSVLabel;
    e.m_fHeight = source.m_fHeight;
    e.m_fWidth = source.m_fWidth;
    e.m_fDepth = source.m_fDepth;
    e.m_fBuffAbove = source.m_fBuffAbove;
    e.m_fBuffBelow = source.m_fBuffBelow;
    e.m_dwAirflow = source.m_dwAirflow;
    e.m_nViewSelection = source.m_nViewSelection;
    e.m_dwImageFlags = source.m_dwImageFlags;
    // The model, image and chassis view are shared by pointer, not duplicated. The view's
    // m_pChassisItem is left alone and goes on naming the item it named before.
    e.m_pModel = source.m_pModel;
    e.m_pSelectedImage = source.m_pSelectedImage;
    e.m_pSelectedChassisView = source.m_pSelectedChassisView;
    e.m_bPendingRemoval = source.m_bPendingRemoval;
    e.m_rcViewState = source.m_rcViewState;
    e.m_wViewState = source.m_wViewState;
    std::copy(std::begin(source.m_nViewState), std::end(source.m_nViewState), std::begin(e.m_nViewState));

    // Ports gathered from plug-ins are left out; each plug-in's own ports are copied with it by
    // the recursive call below.
    for (const CPort* port : source.m_ports)
        if (port->m_nEquipId == source.m_nEquipmentId) e.m_ports.Add(new CPort(*port));
    for (const CApplicationProtocol* protocol : source.m_protocols) e.m_protocols.Add(new CApplicationProtocol(*protocol));
    for (const CAddonSelection* selection : source.m_addonSelections)
        e.m_addonSelections.Add(new CAddonSelection(*selection));
    for (const CProductAddon* addon : source.m_accessories) e.m_accessories.Add(new CProductAddon(*addon));
    for (const CProductAddon* addon : source.m_spares) e.m_spares.Add(new CProductAddon(*addon));
    for (const CEquipment* plugin : source.m_plugins) e.m_plugins.Add(CloneItem(designSet, *plugin));
    // The radio is built with the copy as its equipment, not the source.
    for (const CRadioData* radio : source.m_radios) e.m_radios.Add(new CRadioData(copy, *radio));
    for (const CProperty* property : source.m_properties) e.m_properties.Add(new CProperty(*property));
    return copy;
}

// Takes every port that belongs to a plug-in at any depth out of m_ports without deleting it. It
// reads the plug-ins' lists, so it must run while m_plugins is still filled and before m_ports is
// emptied.
void CEquipment::DetachPluginPorts() {
    // Known by the plug-ins' own lists rather than by the owning id, which
    // project text may have left inconsistent.
    std::unordered_set<const CPort*> pluginPorts;
    std::vector<const CEquipment*> pending(m_plugins.begin(), m_plugins.end());
    while (!pending.empty()) {
        const CEquipment* plugin = pending.back();
        pending.pop_back();
        for (const CPort* port : plugin->m_ports) pluginPorts.insert(port);
        pending.insert(pending.end(), plugin->m_plugins.begin(), plugin->m_plugins.end());
    }
    // Runs from the end so that detaching one entry does not shift those still to be checked.
    for (int i = m_ports.GetSize() - 1; i >= 0; --i)
        if (pluginPorts.count(m_ports[i])) m_ports.Detach(i);
}

CEquipment::~CEquipment() {
    // Ports gathered from plug-ins belong to them: take them out unowned first.
    DetachPluginPorts();
    // Several items can select the same view, which names only the last one to do so. Clearing it
    // just when it names this item leaves another item's claim intact.
    if (m_pSelectedChassisView && m_pSelectedChassisView->m_pChassisItem == this)
        m_pSelectedChassisView->m_pChassisItem = nullptr;

    m_ports.RemoveAll();
    m_internalPortPairs.RemoveAll();
    m_protocols.RemoveAll();
    m_properties.RemoveAll();
    m_plugins.RemoveAll();
    m_accessories.RemoveAll();
    m_spares.RemoveAll();
    m_partLines.RemoveAll();
    m_pPartLineItem = nullptr;
    m_addonSelections.RemoveAll();
    m_ruleGroups.RemoveAll();
    m_radios.RemoveAll();
}

// --- properties ---

CProperty* CEquipment::FindProperty(int32_t key, bool byGroup, bool byPortKey) const {
    // Returns the first match in list order. byPortKey wins over byGroup when both are set, and it
    // compares the key with m_nUnits of list properties only.
    for (CProperty* property : m_properties) {
        if (property == nullptr) continue;
        if (byPortKey) {
            if (property->IsList() && property->m_nUnits == key) return property;
        } else if (byGroup) {
            if (property->m_nGroupId == key) return property;
        } else if (property->m_nPropertyId == key) {
            return property;
        }
    }
    return nullptr;
}

// A missing property and one with empty text give the same empty result; a caller that must tell
// them apart has to use FindProperty.
CString CEquipment::GetPropertyText(int32_t propertyId, bool code) const {
    const CProperty* property = FindProperty(propertyId);
    if (property == nullptr) return CString();
    return code ? property->m_strCode : property->m_strValue;
}

double CEquipment::GetPropertyNumber(int32_t propertyId, bool code) const {
    return ReadDecimal(GetPropertyText(propertyId, code));
}

void CEquipment::SetPropertyById(int32_t propertyId, const CString& value, const CString& code) {
    if (CProperty* property = FindProperty(propertyId)) SetPropertyValue(property, value, code);
}

// A list property is set from the code and ignores the value; any other property is set from the
// value and ignores the code. Callers therefore pass both.
void CEquipment::SetPropertyValue(CProperty* property, const CString& value, const CString& code) {
    if (property == nullptr) return;
    if (property->IsList())
        property->SetValue(code, true, 0, this);
    else
        property->SetValue(value, false, 0, this);
    const int32_t id = property->m_nPropertyId;
    // These three properties are mirrored in fields of the item, so the fields are refreshed
    // straight after the change.
    if (id == SYSPROP_STATUS || id == SYSPROP_ID_NUMBER || id == SYSPROP_MOUNTING) ApplySpecialProperties();
}

void CEquipment::ApplySpecialProperties() {
    // A missing property leaves its field as it is.
    if (const CProperty* status = FindProperty(SYSPROP_STATUS)) m_nEquipStatus = ReadDecimalInt(status->m_strCode);
    if (const CProperty* number = FindProperty(SYSPROP_ID_NUMBER)) {
        const int32_t n = ReadDecimalInt(number->m_strValue);
        // Zero stays zero only if the field was already 0. After that a number of 7 gives 7, while
        // 0 or a negative number gives -1, so clearing a label number of 5 leaves -1 and not 0.
        if (m_nLabelNumber != 0 || n != 0) m_nLabelNumber = n > 0 ? n : -1;
    }
    if (const CProperty* mounting = FindProperty(SYSPROP_MOUNTING)) m_nMounting = ReadDecimalInt(mounting->m_strCode);

    // From here on the properties decide which part the item is, which applies only to models
    // flagged for it.
    if (m_pModel == nullptr || !(m_pModel->m_dwModFlag & MODFLAG_PART_BY_PROPERTIES)) return;
    // Takes the part of the option whose code is current, or the property's own part when no
    // option matches.
    auto chosenPart = [](CProperty* property) {
        const CPropertyOption* option = property->FindOption(ReadDecimalInt(property->m_strCode));
        return option ? option->m_nPartId : property->m_nPartId;
    };
    CProperty* secondChooser = nullptr;
    for (int i = 0; i < m_properties.GetSize(); ++i) {
        CProperty* property = m_properties[i];
        // With several choosers the last one in the list decides, as each SetPart call replaces
        // the part before it. Passing false keeps a part id of 0 from turning into the model's
        // default part.
        if (property->m_dwFlags2 & PROPFLAG2_SELECTS_PART) SetPart(chosenPart(property), false);
        if (property->m_dwFlags2 & PROPFLAG2_SELECTS_SECOND_PART) secondChooser = property;
    }
    // Rebuilt from the part flags after the loop, because SetPart may have changed the part they
    // come from.
    m_dwImageFlags = 0;
    if (m_dwPartFlags & PARTFLAG_IMAGE_256) m_dwImageFlags |= IMAGEFLAG_100;
    if (m_dwPartFlags & PARTFLAG_IMAGE_512) m_dwImageFlags |= IMAGEFLAG_200;
    // Comes after the loop for the same reason: SetPart copies a whole part and could overwrite
    // the number and description set here. The item keeps m_nPartId from the first choice and
    // takes only these texts and the second id from the other part.
    if (secondChooser && theApp.m_pProductSpecSet) {
        if (const CPart* second = theApp.m_pProductSpecSet->GetPart(chosenPart(secondChooser))) {
            m_nSecondPartId = second->m_nPartId;
            m_strPartNumber = second->m_strPartNumber;
            m_strDescription = second->m_strDescription;
        }
    }
}

// --- ports ---

CPort* CEquipment::FindPort(uint32_t portKey, bool quiet) const {
    uint32_t owner = PortKeyOwner(portKey);
    // A key whose owner part is 0 refers to this item itself, so a bare port number can be passed
    // as a key.
    if (owner == 0) owner = PortKeyIdBits(m_nEquipmentId);
    const uint32_t low = PortKeyPort(portKey);
    const bool endpoint = m_nProductId == PRODUCTID_PATH_ENDPOINT;
    for (CPort* port : m_ports) {
        // Both ids pass through PortKeyIdBits so that they are compared in the form the key holds.
        // The owner must match too, since gathered plug-in ports can repeat this item's port
        // numbers.
        if (PortKeyIdBits(port->m_nEquipId) == owner && (uint32_t(port->m_nPortId) & 0xFFFFu) == low) return port;
        // On a path endpoint a port also matches when its full id equals the key, whoever owns it.
        if (endpoint && uint32_t(port->m_nPortId) == portKey) return port;
    }
    // An empty key, the none marker and path endpoints fail without a message, as does any search
    // the caller marked quiet.
    if (portKey == 0 || portKey == PORTKEY_NONE_MARKER || endpoint || quiet) return nullptr;
    auto* self = const_cast<CEquipment*>(this);
    // Fills an empty label from the model before BuildLabel makes the text. The cast means that a
    // failed lookup can change the item although the method is const.
    if (self->m_strBVLabel.IsEmpty() && m_pModel) self->m_strBVLabel = m_pModel->m_strBVLabel;
    ShowMessageBox(nullptr,
                   FormatString(L"Error: Could not locate port #%d on equipment %s.", int32_t(portKey), self->BuildLabel(0)),
                   MB_OK);
    return nullptr;
}

// m_ports may hold ports of plug-ins, so a port found there need not belong to this item. Its
// owner is then looked up by id among the descendants.
CEquipment* CEquipment::GetPortOwner(const CPort* port) const {
    if (port == nullptr) return nullptr;
    if (port->m_nEquipId == m_nEquipmentId) return const_cast<CEquipment*>(this);
    return FindDescendantById(port->m_nEquipId, false, false);
}

// Pass null for the first free port and the last result for the next one. A port that is not in
// the list ends the search with null instead of starting again from the front.
CPort* CEquipment::FindNextAvailablePort(const CPort* after) const {
    int start = 0;
    if (after) {
        start = m_ports.Find(after);
        if (start < 0) return nullptr;
        ++start;
    }
    for (int i = start; i < m_ports.GetSize(); ++i)
        if (m_ports[i]->IsFreeAlongChain()) return m_ports[i];
    return nullptr;
}

// Tries each item from this one upwards with ever looser tests: the same port on the same product,
// then equal signalling, then matching active traffic. An ancestor is asked only when all three
// fail on the item below it.
CPort* CEquipment::FindEquivalentPort(const CPort* port, int32_t coreSignal) const {
    if (port == nullptr) return nullptr;
    // Step 4 asks the parent, and so on up; a parent cycle ends the walk.
    std::vector<const CEquipment*> met;
    for (const CEquipment* item = this; item; item = item->FindParent()) {
        if (std::find(met.begin(), met.end(), item) != met.end()) break;
        met.push_back(item);
        // The caller's core signal concerns this item alone; ancestors are matched with 0.
        const int32_t core = item == this ? coreSignal : 0;
        if (port->m_nProductId == item->m_nProductId) {
            // Masking to the low 16 bits drops any owner from the id, so the lookup is made on the
            // item being examined and not on the port's former owner.
            CPort* same = item->FindPort(uint32_t(port->m_nPortId) & 0xFFFFu, false);
            if (same && same->HasSameSignalling(*port) && same->IsFreeAlongChain()) return same;
        }
        // Among free matching ports the one with the same port number wins, otherwise the first.
        // With matches numbered 1, 4 and 7, a port numbered 4 gets 4 and a port numbered 9 gets 1.
        auto pick = [&](auto matches) -> CPort* {
            CPort* first = nullptr;
            for (CPort* candidate : item->m_ports) {
                if (!candidate->IsFreeAlongChain() || !matches(*candidate)) continue;
                if (candidate->m_nPortNum == port->m_nPortNum) return candidate;
                if (first == nullptr) first = candidate;
            }
            return first;
        };
        if (CPort* found = pick([&](const CPort& c) { return c.HasSameSignalling(*port); })) return found;
        if (CPort* found = pick([&](const CPort& c) { return c.MatchesActiveTrafficOf(*port, core); })) return found;
    }
    return nullptr;
}

// Each count word holds two numbers: the high 16 bits count a port together with the 0x8 ports
// that follow it, the low 16 bits count the whole group and are filled only on its first port. For
// enabled ports A, B, C, D of one group, with 0x8 on B and C, A's m_dwCountAll becomes 0x00030004
// and D's 0x00010000.
void CEquipment::UpdatePortUsageCounts() {
    if (IsStandalonePlugin() || IsPatternedCopy()) return;
    const CPort* previous = nullptr;
    for (CPort* port : m_ports) {
        port->m_dwCountAll = port->m_dwCountFree = port->m_dwCountUsed = 0;
        port->m_bFirstOfGroup = 0;
        // Disabled and 0x8 ports cannot start a group, and they leave the previous port as it was,
        // so they do not split a group either.
        if (!port->m_bEnabled || (port->m_dwFlags & 0x8)) continue;
        // Only neighbours are compared, so equal ports form one group only if no different
        // eligible port stands between them.
        if (previous == nullptr || ComparePorts(*port, *previous) != 0) port->m_bFirstOfGroup = 1;
        previous = port;
    }
    uint32_t runAll = 0, runFree = 0, runUsed = 0;
    uint32_t groupAll = 0, groupFree = 0, groupUsed = 0;
    // Walking backwards means the followers of a port, and the rest of its group, are already
    // counted when the port that stores the totals is reached.
    for (int i = m_ports.GetSize() - 1; i >= 0; --i) {
        CPort* port = m_ports[i];
        if (!port->m_bEnabled) continue;
        ++runAll;
        ++groupAll;
        // A connected port that is still connectable counts in the total but as neither free nor
        // used, so free plus used can be less than all.
        if (!port->m_bConnected) {
            ++runFree;
            ++groupFree;
        } else if (!port->IsConnectable()) {
            ++runUsed;
            ++groupUsed;
        }
        // The counts of a 0x8 port are carried on to the nearest earlier port without that flag.
        if (port->m_dwFlags & 0x8) continue;
        // Each helper replaces one half of the word and keeps the other, so the run and group
        // counts can be stored in either order.
        auto high = [](uint32_t& word, uint32_t count) { word = (word & 0xFFFFu) | ((count & 0xFFFFu) << 16); };
        auto low = [](uint32_t& word, uint32_t count) { word = (word & 0xFFFF0000u) | (count & 0xFFFFu); };
        high(port->m_dwCountAll, runAll);
        high(port->m_dwCountFree, runFree);
        high(port->m_dwCountUsed, runUsed);
        runAll = runFree = runUsed = 0;
        if (port->m_bFirstOfGroup) {
            low(port->m_dwCountAll, groupAll);
            low(port->m_dwCountFree, groupFree);
            low(port->m_dwCountUsed, groupUsed);
            groupAll = groupFree = groupUsed = 0;
        }
    }
}

// The item flag and the port flags are changed together, and before the recount, so that it works
// on one consistent state.
void CEquipment::SetGroupedPorts(bool grouped) {
    SetFlag(m_dwEquipFlags, EQUIPFLAG_GROUPED_PORTS, grouped);
    for (CPort* port : m_ports) port->m_bGrouped = grouped ? 1 : 0;
    UpdatePortUsageCounts();
}

// --- model binding ---

void CEquipment::BindModel() {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (store == nullptr) return;
    // Cancel in the box throws CUserException to the load that called the reader.
    CProduct* model = store->GetProduct(m_nProductId, 0, true, false, false);
    // Without a model the item keeps its earlier binding and lists; nothing has been changed up to
    // here.
    if (model == nullptr) return;
    m_pModel = model;
    m_nModelVersion = model->m_nModelVer;
    // A new binding replaces what an earlier one copied.
    DetachPluginPorts();
    // Deletes the ports left in the list, which is why the plug-ins' ports had to be detached
    // first.
    m_ports.RemoveAll();
    m_properties.RemoveAll();
    m_protocols.RemoveAll();
    const CEquipment* parent = FindParent();
    // Tests the parent id and not the pointer, so an item whose parent cannot be found still
    // follows it. The constructor, by contrast, is handed the parent itself.
    const bool followParent =
        m_nParent != 0 && !(parent && parent->m_pModel && (parent->m_pModel->m_dwProdFlag & PRODFLAG_NO_PER_PARENT));
    CopyModelLists(parent, followParent);
}

// The code carries a chassis view id in its upper 16 bits, or an image id when those are 0: view 3
// is 0x00030000. Returns whether the selection code changed, not whether a picture was found.
bool CEquipment::SelectViewImage(int32_t code, bool useDefault) {
    if (useDefault && m_pModel) {
        bool flagged = false;
        for (const CQuorvelImage* image : m_pModel->m_images) {
            // An image id with upper bits set would be taken for a chassis view, so it cannot
            // serve as a default here.
            if ((uint32_t(image->m_nImageId) >> 16) == 0 && (image->m_dwFlags & 0x1)) {
                code = image->m_nImageId;
                flagged = true;
            }
        }
        // Runs after the images, so a default chassis view beats a default image, and the last
        // flagged entry wins within each list.
        for (const CChassisView* view : m_pModel->m_chassisViews) {
            if (view->m_dwFlags & CHASSISVIEW_DEFAULT) {
                code = int32_t(uint32_t(view->m_nChassisId) << 16);
                flagged = true;
            }
        }
        // With nothing flagged the first chassis view is used; if there is none either, the code
        // passed in stands.
        if (!flagged && !m_pModel->m_chassisViews.IsEmpty())
            code = int32_t(uint32_t(m_pModel->m_chassisViews[0]->m_nChassisId) << 16);
    }
    if (code == m_nViewSelection) return false;
    m_nViewSelection = code;
    // The old view must be released before the pointer is dropped, or it would go on naming an
    // item that no longer shows it.
    if (m_pSelectedChassisView && m_pSelectedChassisView->m_pChassisItem == this)
        m_pSelectedChassisView->m_pChassisItem = nullptr;
    m_pSelectedChassisView = nullptr;
    m_pSelectedImage = nullptr;
    if (m_pModel == nullptr) return true;
    const uint32_t chassisId = uint32_t(code) >> 16;
    if (chassisId != 0) {
        // If the model has no such view the pointer stays null, while the new code is kept all the
        // same.
        m_pSelectedChassisView = m_pModel->FindChassisView(int32_t(chassisId), false);
        if (m_pSelectedChassisView) m_pSelectedChassisView->m_pChassisItem = this;
    } else {
        m_pSelectedImage = m_pModel->GetImageBitmap(code, CSize(0, 0), nullptr);
    }
    return true;
}

void CEquipment::SetPart(int32_t partId, bool useDefault) {
    // Cleared before the early returns, so the flag is up to date even when the part itself does
    // not change.
    m_dwEquipFlags &= ~EQUIPFLAG_PART_DEFAULTED;
    if (partId == 0 && useDefault && m_pModel) {
        partId = m_pModel->m_nPartId;
        m_dwEquipFlags |= EQUIPFLAG_PART_DEFAULTED;
    }
    // Models with this flag copy the part again even when the id is the same.
    const bool reload = m_pModel && (m_pModel->m_dwProdFlag & PRODFLAG_RELOAD_PART);
    if (partId == m_nPartId && !reload) return;
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    const CPart* part = store ? store->GetPart(partId) : nullptr;
    if (part == nullptr) return;  // the current part fields stay
    // Worked out before CopyFrom replaces the part flags. A mounting equal to the old part's
    // design counts as not chosen by hand: going from a wireless wall part to a floor part turns
    // MOUNTING_WALL into MOUNTING_FLOOR, while a desktop mounting stays.
    const bool defaulted = m_nMounting == 0 || m_nMounting == DesignedMounting(m_dwPartFlags);
    CPart::CopyFrom(part);
    if (m_pModel && (m_pModel->m_dwModFlag & MODFLAG_PART_BY_PROPERTIES)) {
        // Where properties choose the part, the item's size follows the part. The part's sizes are
        // divided by 100, so 1700 becomes 17.
        m_fHeight = part->m_fPartHeight / 100;
        m_fWidth = part->m_fPartWidth / 100;
        m_fDepth = part->m_fPartDepth / 100;
    }
    if (defaulted && (m_dwPartFlags & PARTFLAG_WIFI)) {
        m_nMounting = DesignedMounting(m_dwPartFlags);
        // Keeps the mounting property in step with the field just set.
        WriteNumber(FindProperty(SYSPROP_MOUNTING), m_nMounting);
    }
    RebuildRadios(false);
}

// A nonzero firstWord is compared with m_dwState alone and the other three arguments are ignored;
// with 0 all three must match. The result points at the stored entry, so writing through it
// changes the item's rule state.
CRuleStateEntry* CEquipment::FindRuleStateEntry(int32_t key, int32_t key2, int32_t id, uint32_t firstWord) {
    for (CRuleStateEntry& entry : m_ruleStates) {
        if (firstWord != 0) {
            if (entry.m_dwState == firstWord) return &entry;
        } else if (entry.m_nKey == key && entry.m_nKey2 == key2 && entry.m_nId == id) {
            return &entry;
        }
    }
    return nullptr;
}
