// The EQUIPMENT record of an equipment instance, and what its reader does to
// bring an item saved under an older model or program version up to date.

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "catalog/Product.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "project/DesignSetContext.h"
#include "project/Equipment.h"
#include "project/MiscPart.h"
#include "project/PropertyIds.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/VoklaDoc.h"
#include "rules/RuleLogic.h"

namespace {

// Plug-ins are nested elements; project text may nest them without end.
constexpr int kMaxEquipmentNesting = 16;
thread_local int t_nEquipmentNesting = 0;

constexpr uint32_t STORED_PROPFLAGS_KEPT = PROPFLAG_QUANTITY_MODE | PROPFLAG_EXPANDED;
constexpr uint32_t ACCESSORY_FLAGS_KEPT = ADDON_FLAG_NEW_PROPOSED | ADDON_FLAG_NEW_OPTIONAL | 0x10;
constexpr uint32_t SPARE_FLAGS_KEPT = ADDON_FLAG_NEW_PROPOSED | ADDON_FLAG_NEW_OPTIONAL;

// Files of this program version or older carried user-defined items' part text.
constexpr int32_t kLastAppVersionWithItemParts = 262643;

// The antenna migration of one vendor's access points (model version 1).
constexpr uint32_t kAntennaVendorMask = 0xFFE00000u;
constexpr uint32_t kAntennaVendor = 0x0CA00000u;
constexpr int32_t kAntennaProducts[] = {211878338, 211878505, 211878509, 211878582, 211878590,
                                        211878602, 211878614, 211878508, 211878615};
constexpr int32_t kAntennaParts[] = {
    211917738, 211917730, 211917732, 211917733, 211917740, 211917743, 211917752, 211917755,
    211917756, 211917759, 211917760, 211917761, 211917758, 211965280, 211922985, 211917741,
    211917742, 211917744, 211917745, 211917746, 211917747, 211917748, 211917753, 211917754,
    211917757, 211931318, 211917762, 211917763, 211917764, 211965281, 211965282};
constexpr uint32_t kAntennaOptionAccessories = OPTACC_ADD_TO_CURRENT | OPTACC_OWN_ONLY;
const wchar_t* const kAntennaNote =
    L"   - Some Pellu AP antenna selections could not be migrated. These antennas were added as misc parts "
    L"sublined to the APs.\n";

template <class List>
bool Contains(const List& list, int32_t value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

struct NestingGuard {
    NestingGuard() {
        if (t_nEquipmentNesting >= kMaxEquipmentNesting)
            throw std::length_error("EQUIPMENT elements are nested too deeply");
        ++t_nEquipmentNesting;
    }
    ~NestingGuard() { --t_nEquipmentNesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// The scratch site of the innermost open scope of this thread; made on first use.
struct ScratchSiteSlot {
    bool open = false;
    std::unique_ptr<CSite> site;
};
thread_local ScratchSiteSlot t_scratchSite;

// Nothing an item's stored values did is left where the next item would see it.
bool IsEmptyScratchSite(const CSite& site) {
    const CSiteDesignSet* set = site.m_pDesignSet.get();
    return site.m_properties.IsEmpty() && site.m_integrationData.IsEmpty() && set && set->m_equipment.IsEmpty() &&
           set->m_connections.IsEmpty() && set->m_miscParts.IsEmpty() && set->m_spares.IsEmpty() &&
           set->m_workspaces.IsEmpty() && set->m_drawItems.IsEmpty() && set->m_issues.IsEmpty();
}

// While stored properties are applied, the interpreter works on an empty site:
// the open scope's, else one of its own.
class ScratchSiteGuard {
public:
    explicit ScratchSiteGuard(CRuleLogic& logic) : m_logic(logic) {
        CSite* site = nullptr;
        if (t_scratchSite.open) {
            if (!t_scratchSite.site) t_scratchSite.site = std::make_unique<CSite>();
            site = t_scratchSite.site.get();
        } else {
            m_own = std::make_unique<CSite>();
            site = m_own.get();
        }
        m_logic.m_pSite = site;
        m_logic.m_nContext = RULE_CONTEXT_SITE;
    }
    ~ScratchSiteGuard() {
        m_logic.m_pSite = nullptr;
        m_logic.m_nContext = RULE_CONTEXT_ITEM;
        if (m_own || !t_scratchSite.site) return;
        // As a site of its own would on going: the interpreter keeps no pointers from this item's step.
        m_logic.SetContext(nullptr);
        CSite& site = *t_scratchSite.site;
        site.m_expressionCache.clear();
        if (!IsEmptyScratchSite(site)) t_scratchSite.site.reset();
    }
    ScratchSiteGuard(const ScratchSiteGuard&) = delete;
    ScratchSiteGuard& operator=(const ScratchSiteGuard&) = delete;

private:
    CRuleLogic& m_logic;
    std::unique_ptr<CSite> m_own;
};

// An instance PORT into the scratch port, with the stored property values kept
// aside (the scratch port has no properties to take them).
// The stored VALUE and CODE through value setting; a text or number keeps
// the stored CODE too, which value setting by text would clear.
void TakeStoredValue(CEquipment& item, CProperty* property, const CString& value, const CString& code) {
    item.SetPropertyValue(property, value, code);
    if (!property->IsList() && !property->IsBoolean()) property->m_strCode = code;
}

// The LABEL a stored property or port carries is the catalog's text at the
// time of the save and the load never applies it: it is passed over, not decoded.
bool SkipStoredLabel(CFileXML& file) {
    if (!file.IsTag("LABEL")) return false;
    file.FindCloseTag("LABEL");
    return true;
}

// Scratch records of the stored instance properties read on this thread. They
// are reused from item to item, so that reading an item's stored values makes
// no record and, once a record's texts have room, no text. A scope owns the
// records it took until it ends; a nested read (a plug-in, a port's values)
// takes the records after its parent's and gives them back before the parent
// takes more.
thread_local std::vector<std::unique_ptr<CProperty>> t_storedPool;
thread_local size_t t_nStoredUsed = 0;
// Records and text room kept between reads, so a large file leaves little behind.
constexpr size_t kKeptStoredRecords = 64;
constexpr size_t kKeptStoredTextRoom = 256;

class CStoredProperties {
public:
    CStoredProperties() : m_base(t_nStoredUsed) {}
    ~CStoredProperties() {
        t_nStoredUsed = m_base;
        if (m_base == 0 && t_storedPool.size() > kKeptStoredRecords) t_storedPool.resize(kKeptStoredRecords);
    }
    CStoredProperties(const CStoredProperties&) = delete;
    CStoredProperties& operator=(const CStoredProperties&) = delete;

    // A record as a new one, for the next stored property.
    CProperty& Take() {
        if (t_nStoredUsed == t_storedPool.size())
            t_storedPool.push_back(std::make_unique<CProperty>());
        else
            Renew(*t_storedPool[t_nStoredUsed]);
        return *t_storedPool[t_nStoredUsed++];
    }
    // While no nested scope is open.
    size_t size() const { return t_nStoredUsed - m_base; }
    CProperty& operator[](size_t i) const { return *t_storedPool[m_base + i]; }

private:
    // Back to a new record's state, keeping the room of the two texts a read fills.
    static void Renew(CProperty& property) {
        std::wstring value = std::move(property.m_strValue.str());
        std::wstring code = std::move(property.m_strCode.str());
        property.~CProperty();
        new (&property) CProperty();
        Keep(value, property.m_strValue);
        Keep(code, property.m_strCode);
    }
    static void Keep(std::wstring& room, CString& text) {
        if (room.capacity() > kKeptStoredTextRoom) return;
        room.clear();
        text.str() = std::move(room);
    }

    size_t m_base;
};

// A stored instance PROPERTY into a scratch record: as an instance's read,
// options passed over whole, without the label.
void ReadStoredProperty(CFileXML& file, CProperty& property) {
    while (file.NextTag("/PROPERTY")) {
        if (SkipStoredLabel(file)) continue;
        if (file.IsTag("OPTION")) {
            while (file.NextTag("/OPTION")) {
            }
        } else {
            property.Exchange(file, false);
        }
    }
}

void ReadStoredPort(CFileXML& file, CPort& port, CStoredProperties& properties) {
    while (file.NextTag("/PORT")) {
        if (file.IsTag("PROPERTY")) {
            ReadStoredProperty(file, properties.Take());
        } else if (file.IsTag("TRAFFIC") || file.IsTag("CONNECTOR") || file.IsTag("XREF")) {
            const std::string name = file.GetTag();
            file.SkipBlock(name.c_str());
        } else if (!SkipStoredLabel(file)) {
            port.Exchange(file, false);
        }
    }
}

CProduct* AddonModel(const CEquipment& item, int32_t productId) {
    if (productId == item.m_nProductId) return item.m_pModel;
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    return store ? store->GetProduct(productId, 0, false, false, true) : nullptr;
}

void AppendLoadNote(CSiteDesignSet* designSet, const CString& note, bool once) {
    if (designSet == nullptr) return;
    if (once && designSet->m_strLoadNotes.Find(note) >= 0) return;
    designSet->m_strLoadNotes += note;
}

}  // namespace

CEquipment::CScratchSiteScope::CScratchSiteScope() {
    if (t_scratchSite.open) return;
    t_scratchSite.open = true;
    m_bOpened = true;
}

CEquipment::CScratchSiteScope::~CScratchSiteScope() {
    if (!m_bOpened) return;
    t_scratchSite.open = false;
    t_scratchSite.site.reset();
}

// --- writing ---

void CEquipment::Exchange(CFileXML& file) {
    const bool writing = file.IsWriting();
    auto position = [&](const char* name, CRect& rect, bool horizontal) {
        int32_t value = horizontal ? rect.left : rect.top;
        if (!file.ExchangeInt(name, value)) return false;
        // The rectangle keeps its size, also for a position at the int limits.
        OffsetRectClamped(rect, horizontal ? int64_t(value) - rect.left : 0, horizontal ? 0 : int64_t(value) - rect.top);
        return true;
    };
    // A contained item stores its rack position, a free one its rack-view corner;
    // reading always takes the doubles (the plug-in re-linking sorts them out).
    auto rackPosition = [&](const char* name, double& position, int32_t corner) {
        if (writing && m_nContainerId == 0) return file.ExchangeInt(name, corner);
        return file.ExchangeDouble(name, position);
    };
    uint32_t airflow = m_dwAirflow;
    const bool withAirflow = !writing || (m_pModel && (m_pModel->m_dwProdFlag & PRODFLAG_RACK));

    // LABELNUMBER and MOUNTING are written also when 0: their readers start elsewhere.
    (void)(file.ExchangeInt("EQUIPMENTID", m_nEquipmentId) ||
           file.ExchangeInt("DESIGNID", m_nDesignId) ||
           file.ExchangeInt("EQUIPSTATUS", m_nEquipStatus) ||
           file.ExchangeUInt("EQUIPFLAGS", m_dwEquipFlags) ||
           file.ExchangeUInt("EQUIPFLAGS2", m_dwEquipFlags2) ||
           position("BV_POSITIONX", m_rcBlockView, true) ||
           position("BV_POSITIONY", m_rcBlockView, false) ||
           position("WV_POSITIONX", m_rcWirelessView, true) ||
           position("WV_POSITIONY", m_rcWirelessView, false) ||
           position("PV_POSITIONX", m_rcPlanView, true) ||
           position("PV_POSITIONY", m_rcPlanView, false) ||
           file.ExchangeInt("BONDTYPE", m_nBondType, true) ||
           file.ExchangeInt("CHILDNUMBER", m_nChildNumber, true) ||
           file.ExchangeInt("CONTAINERID", m_nContainerId, true) ||
           file.ExchangeInt("SPACEID", m_nSpaceId, true) ||
           file.ExchangeInt("GROUPID", m_nGroupId, true) ||
           file.ExchangeInt("PATTERNAFTERID", m_nPatternAfterId, true) ||
           file.ExchangeInt("EXTLINKID", m_nExtLinkId, true) ||
           file.ExchangeInt("LABELNUMBER", m_nLabelNumber) ||
           file.ExchangeUInt64("LAYERCODE", m_qwLayerCode, true) ||
           file.ExchangeInt("MOUNTING", m_nMounting) ||
           file.ExchangeInt("PARENT", m_nParent, true) ||
           file.ExchangeTime("INSTALLDATE", m_tInstallDate) ||
           file.ExchangeString("SERIALNUM", m_strSerialNum, true) ||
           file.ExchangeDouble("NONUTILPER", m_fNonUtilPer, true) ||
           file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeInt("PRODUCTID", m_nProductId) ||
           file.ExchangeInt("MODELVERSION", m_nModelVersion) ||
           rackPosition("SV_POSITIONX", m_fSvPositionX, m_rcRackView.left) ||
           rackPosition("SV_POSITIONY", m_fSvPositionY, m_rcRackView.top) ||
           (withAirflow && file.ExchangeUInt("AIRFLOW", airflow, true)));
    if (!writing) m_dwAirflow = airflow;
}

void CEquipment::Write(CFileXML& file) {
    file.WriteTag("EQUIPMENT");
    m_dwEquipFlags2 |= EQUIPFLAG2_FROM_FILE;
    Exchange(file);
    if (!m_properties.IsEmpty()) {
        file.WriteTag("PROPERTYS");
        for (CProperty* property : m_properties)
            if (!(property->m_dwFlags2 & PROPFLAG2_GENERATED_COUNT)) property->Write(file);
        file.WriteTag("/PROPERTYS");
    }
    if (!m_ports.IsEmpty()) {
        file.WriteTag("PORTS");
        // Ports gathered from plug-ins are written by the plug-ins.
        for (CPort* port : m_ports)
            if (port->m_nEquipId == m_nEquipmentId) port->Write(file);
        file.WriteTag("/PORTS");
    }
    if (!m_plugins.IsEmpty()) {
        file.WriteTag("PLUGINS");
        for (CEquipment* plugin : m_plugins) plugin->Write(file);
        file.WriteTag("/PLUGINS");
    }
    if (!m_radios.IsEmpty()) {
        file.WriteTag("RADIOS");
        for (CRadioData* radio : m_radios) radio->Write(file);
        file.WriteTag("/RADIOS");
    }
    if (!m_accessories.IsEmpty()) {
        file.WriteTag("ACCESSORIES");
        for (CProductAddon* accessory : m_accessories) {
            accessory->m_nType = ADDON_TYPE_ACCESSORY;
            accessory->Write(file);
        }
        file.WriteTag("/ACCESSORIES");
    }
    if (!m_addonSelections.IsEmpty()) {
        file.WriteTag("ADDONSELS");
        for (CAddonSelection* selection : m_addonSelections) selection->Write(file);
        file.WriteTag("/ADDONSELS");
    }
    if (!m_partLines.IsEmpty()) {
        file.WriteTag("EQPARTS");
        for (CEquipmentPart* line : m_partLines) line->Write(file);
        file.WriteTag("/EQPARTS");
    }
    file.WriteTag("/EQUIPMENT");
}

// --- reading ---

void CEquipment::Read(CFileXML& file, CProduct* parentModel) {
    NestingGuard nesting;
    CStoredProperties stored;
    int32_t storedVersion = 0;
    int lostPorts = 0;

    while (file.NextTag("/EQUIPMENT")) {
        if (file.IsTag("PROPERTY")) {
            CProperty& property = stored.Take();
            ReadStoredProperty(file, property);
            // The generic ports of a user-defined item follow its properties.
            if (m_nProductId == PRODUCTID_USER_ITEM)
                if (CProperty* own = FindProperty(property.m_nPropertyId))
                    SetPropertyValue(own, property.m_strValue, property.m_strCode);
        } else if (file.IsTag("PORT")) {
            if (m_nProductId == PRODUCTID_USER_ITEM && m_ports.IsEmpty() && m_pDesignSet)
                m_pDesignSet->BuildGenericPorts(this, true);
            CPort scratch;
            CStoredProperties values;
            ReadStoredPort(file, scratch, values);
            if (CPort* port = FindPort(uint32_t(scratch.m_nPortId) & 0xFFFFu, true)) {
                port->m_nActiveId = scratch.m_nActiveId;
                port->m_nConnectorId = scratch.m_nConnectorId;
                port->m_nVirConnectId = scratch.m_nVirConnectId;
                port->m_nParentPortId = scratch.m_nParentPortId;
                for (size_t v = 0; v < values.size(); ++v) {
                    const CProperty& value = values[v];
                    for (CProperty* property : port->m_properties) {
                        if (property->m_nPropertyId != value.m_nPropertyId) continue;
                        if (!value.m_strCode.IsEmpty())
                            property->SetValue(value.m_strCode, true);
                        else
                            property->SetValue(value.m_strValue, false);
                        break;
                    }
                }
            } else if ((scratch.m_bConnected || scratch.m_nConnectId != 0) && m_nProductId != PRODUCTID_USER_ITEM) {
                ++lostPorts;
            }
        } else if (file.IsTag("SUBPART")) {
            file.SkipBlock("SUBPART");  // old files; sub-parts come from the rules
        } else if (file.IsTag("SPARE")) {
            CProductAddon addon;
            addon.Read(file);
            const CProduct* model = AddonModel(*this, addon.m_nProductId);
            const CProductAddon* accessory = model ? model->FindAddon(ADDON_TYPE_ACCESSORY, 0, addon.m_nPartId) : nullptr;
            if (accessory && accessory->m_nPartId == addon.m_nPartId) {
                auto* copy = new CProductAddon(*accessory);
                copy->m_nQuantity = addon.m_nQuantity;
                copy->m_dwFlags = (copy->m_dwFlags & ~SPARE_FLAGS_KEPT) | (addon.m_dwFlags & SPARE_FLAGS_KEPT);
                m_accessories.Add(copy);
            } else if (m_pDesignSet) {
                if (!(addon.m_dwFlags & SPARE_FLAGS_KEPT)) {
                    const int32_t status = GetEffectiveStatus();
                    if (status == 0) addon.m_dwFlags |= ADDON_FLAG_NEW_PROPOSED;
                    if (status == 1) addon.m_dwFlags |= ADDON_FLAG_NEW_OPTIONAL;
                }
                addon.m_qwLayerCode = GetEffectiveLayerCode();
                addon.m_nDesGrpId = m_nGroupId;
                m_pDesignSet->SetSpareQuantity(addon.m_nPartId, addon.m_nQuantity, addon.m_dwFlags & SPARE_FLAGS_KEPT,
                                               &addon);
            }
        } else if (file.IsTag("ACCESSORY")) {
            CProductAddon addon;
            addon.Read(file);
            const CProduct* model = AddonModel(*this, addon.m_nProductId);
            const CProductAddon* definition =
                model ? model->FindAddon(addon.m_nType, addon.m_nGroupId, addon.m_nPartId) : nullptr;
            if (definition) {
                auto* copy = new CProductAddon(*definition);
                copy->m_nQuantity = addon.m_nQuantity;
                copy->m_dwFlags = (copy->m_dwFlags & ~ACCESSORY_FLAGS_KEPT) | (addon.m_dwFlags & ACCESSORY_FLAGS_KEPT);
                m_accessories.Add(copy);
            }
        } else if (file.IsTag("RADIO")) {
            auto* radio = new CRadioData(this, 0, 0);
            m_radios.Add(radio);
            radio->Read(file);
        } else if (file.IsTag("ADDONSELECTION")) {
            auto* selection = new CAddonSelection;
            m_addonSelections.Add(selection);
            selection->Read(file);
        } else if (file.IsTag("EQPART")) {
            CEquipmentPart line;  // part lines are rebuilt by the rule pipeline
            line.Read(file);
        } else if (file.IsTag("EQUIPMENT")) {
            auto* plugin = new CEquipment(m_pDesignSet);
            m_plugins.Add(plugin);
            CProduct* model = m_pModel && storedVersion != m_pModel->m_nModelVer ? m_pModel : nullptr;
            plugin->Read(file, model);
            if (plugin->m_pModel == nullptr) m_plugins.RemoveAt(m_plugins.Find(plugin));
        } else {
            const bool version = file.IsTag("MODELVERSION");
            const int32_t id = m_nEquipmentId;
            Exchange(file);
            // The ports copied at binding carry the item's id: an EQUIPMENTID
            // read after the binding moves them along.
            if (m_nEquipmentId != id)
                for (CPort* port : m_ports)
                    if (port->m_nEquipId == id) port->m_nEquipId = m_nEquipmentId;
            if (version) {
                if (parentModel) m_nProductId = parentModel->MigratePortId(m_nProductId);
                storedVersion = m_nModelVersion;
                BindModel();
            }
        }
    }
    if (m_pModel == nullptr) return;  // nothing to apply the stored values to
    // A PRODUCTID after the binding names no model of this item: the bound one stands.
    m_nProductId = m_pModel->m_nProductId;

    ScratchSiteGuard scratchSite(m_pDesignSet ? m_pDesignSet->m_ruleLogic : theApp.m_ruleLogic);
    CProduct& model = *m_pModel;
    const bool versionChanged = !model.m_migrationRules.IsEmpty() && storedVersion != model.m_nModelVer;
    const bool forced = std::any_of(model.m_migrationRules.begin(), model.m_migrationRules.end(),
                                    [](const CMigrationRule* rule) { return (uint32_t(rule->m_nRuleId) >> 16) != 0; });
    bool storedAddedProperty = false;
    bool storedHeatSource = false;
    const CProperty* storedPart = nullptr;
    const CProperty* storedPrice = nullptr;
    const CProperty* storedCost = nullptr;
    for (size_t s = 0; s < stored.size(); ++s) {
        CProperty& property = stored[s];
        if (property.m_nPropertyId == PROPERTYID_OLD_STATUS) property.m_nPropertyId = SYSPROP_STATUS;
        if (property.m_nPropertyId == PROPERTYID_ADDED_TO_STORED_MODEL) storedAddedProperty = true;
        if (property.m_nPropertyId == PROPERTYID_USER_ITEM_HEAT_SOURCE) storedHeatSource = true;
        if (versionChanged) {
            property.m_nModelVer = storedVersion;
            model.MigratePropertyValue(this, &property, MIGRATION_LIST_VALUE, false);
            model.MigratePropertyValue(this, &property, MIGRATION_QUANTITY, false);
            if (forced) model.MigratePropertyValue(this, &property, MIGRATION_LIST_VALUE, true);
        }
        if (property.m_nPropertyId == PROPERTYID_USER_ITEM_PART) storedPart = &property;
        if (property.m_nPropertyId == PROPERTYID_USER_ITEM_PRICE) storedPrice = &property;
        if (property.m_nPropertyId == PROPERTYID_USER_ITEM_COST) storedCost = &property;
        CProperty* own = FindProperty(property.m_nPropertyId);
        if (own == nullptr) continue;

        const uint32_t ownId = uint32_t(own->m_nPropertyId);
        // The stored count is read only where the migration can apply: this runs for every stored value.
        double count = 0;
        if (versionChanged && storedVersion == 1 && own->m_nPartId != 0 && (ownId >> 16) != 0 &&
            (ownId < 0xE0000u || ownId > 0xFFFFFu) && (uint32_t(m_nProductId) & kAntennaVendorMask) == kAntennaVendor &&
            !IsZero(count = ReadDecimal(property.m_strValue)) && Contains(kAntennaProducts, m_nProductId) &&
            Contains(kAntennaParts, own->m_nPartId)) {
            double left = count;
            if (m_pDesignSet) left = m_pDesignSet->ApplyOptionAccessories(this, own->m_nPartId, count, kAntennaOptionAccessories);
            if (!IsZero(left) && m_pDesignSet) {
                auto* misc = new CMiscPart;
                misc->m_nMiscId = NextMiscId(m_pDesignSet->m_miscParts);
                misc->m_nPartId = own->m_nPartId;
                misc->m_fMiscPartQty = left;
                misc->m_fQuantity = 1;
                misc->m_dwFlags |= MISCPART_FLAG_BONDED;
                misc->m_nParentId = m_nEquipmentId;
                m_pDesignSet->m_miscParts.Add(misc);
                AppendLoadNote(m_pDesignSet, kAntennaNote, true);
            }
            continue;
        }
        TakeStoredValue(*this, own, property.m_strValue, property.m_strCode);
        own->m_dwPropFlagsDef |= property.m_dwPropFlagsCur & STORED_PROPFLAGS_KEPT;
        own->m_nSyncPropId = property.m_nSyncPropId;
    }
    // A property without a stored value keeps the model's default, set through
    // value setting as a stored one is: a reload of what is written then finds
    // the same (a list code gets its option's text, Status its field, ...).
    for (int i = 0; i < m_properties.GetSize(); ++i) {
        CProperty* own = m_properties[i];
        bool isStored = false;
        for (size_t s = 0; s < stored.size() && !isStored; ++s) isStored = stored[s].m_nPropertyId == own->m_nPropertyId;
        if (isStored) continue;
        const CString value = own->m_strValue, code = own->m_strCode;
        TakeStoredValue(*this, own, value, code);
    }

    // Old user-defined items carried their part as text: it becomes a custom part.
    const bool userItem = m_nProductId == PRODUCTID_USER_ITEM || m_nProductId == PRODUCTID_USER_ENCLOSURE;
    if (userItem && file.GetAppVersion() <= kLastAppVersionWithItemParts &&
        GetPropertyText(PROPERTYID_USER_ITEM_KIND, true) == L"2") {
        int32_t units = 5;
        if (m_nProductId == PRODUCTID_USER_ITEM) {
            const CString code = GetPropertyText(PROPERTYID_USER_ITEM_UNITS, true);
            units = code == L"3" ? 7 : code == L"2" ? 6 : 5;
        }
        CSystem* system = theApp.m_pDoc ? theApp.m_pDoc->m_pSystem.get() : nullptr;
        if (system) {
            const int32_t partId = system->AddCustomPart(
                GetPropertyText(PROPERTYID_USER_ITEM_NUMBER, false), GetPropertyText(PROPERTYID_USER_ITEM_DESCRIPTION, false),
                GetPropertyText(PROPERTYID_USER_ITEM_MAKER, false), units,
                storedPrice ? ReadDecimal(storedPrice->m_strValue) : 0.0,
                storedCost ? ReadDecimal(storedCost->m_strValue) : 0.0,
                storedPart ? ReadDecimalInt(storedPart->m_strCode) : 0, 0);
            if (CProperty* part = FindProperty(PROPERTYID_USER_ITEM_PART)) part->m_strValue = FormatString(L"%d", partId);
        }
    }
    auto setDefault = [this](int32_t propertyId, const wchar_t* code) {
        if (CProperty* property = FindProperty(propertyId)) {
            property->m_strCode = code;
            property->m_strValue.Empty();
        }
    };
    if (m_nProductId == PRODUCTID_WITH_ADDED_PROPERTY && !storedAddedProperty)
        setDefault(PROPERTYID_ADDED_TO_STORED_MODEL, L"2");
    if (m_nProductId == PRODUCTID_USER_ITEM && !storedHeatSource) setDefault(PROPERTYID_USER_ITEM_HEAT_SOURCE, L"1");

    if (lostPorts > 0) {
        if (m_strBVLabel.IsEmpty()) m_strBVLabel = model.m_strBVLabel;
        AppendLoadNote(m_pDesignSet,
                       FormatString(L"   - could not locate %d port%s on %s\n", lostPorts, lostPorts >= 2 ? L"s" : L"",
                                    BuildLabel(0)),
                       false);
    }
}
