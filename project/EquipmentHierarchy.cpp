// Equipment instances: plug-in hierarchy, parents and paths.

#include <algorithm>

#include "catalog/Product.h"
#include "catalog/ProductIds.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/NumberUtil.h"
#include "project/Equipment.h"
#include "project/MetItems.h"
#include "project/Path.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"

// Answers how equipment items hang together and what role each plays. Plug-ins are held directly
// in m_plugins and searched by recursion, while a parent is only an id that is looked up in the
// design set at each step, so it may name nothing or lead into a cycle. Role questions are decided
// from the product id, the parent id and the model's flags. SetContainer and DetachFromParent are
// the ones that change an item, and they keep its properties and plain fields in step.
CEquipment* CEquipment::FindDescendantById(int32_t id, bool designSearch, bool byProduct) const {
    if (id == 0) return nullptr;
    if ((byProduct ? m_nProductId : m_nEquipmentId) == id) return const_cast<CEquipment*>(this);
    // The recursion turns designSearch off, so the whole design is searched at most once, by the
    // outermost call and after its own tree has failed.
    for (const CEquipment* plugin : m_plugins)
        if (CEquipment* found = plugin->FindDescendantById(id, false, byProduct)) return found;
    // Copies of a synced set share ids with the design's items.
    if (designSearch && !byProduct && m_pDesignSet && IsInSyncedSet())
        return m_pDesignSet->FindEquipmentById(id, true);
    return nullptr;
}

int CEquipment::CountDescendants(bool countDirect) const {
    int count = 0;
    // With two plug-ins, one of which holds a third, the result is 3 with countDirect and 1
    // without, as deeper levels are counted either way.
    for (const CEquipment* plugin : m_plugins) count += (countDirect ? 1 : 0) + plugin->CountDescendants(true);
    return count;
}

CEquipment* CEquipment::FindPlugin(int32_t productId, int n, uint32_t slotKey) const {
    // With a slot key, n plays no part: the slot holds that product or the answer is null.
    if (slotKey != 0) {
        const CPort* slot = FindPort(slotKey, false);
        if (slot && slot->m_pPlugin && slot->m_pPlugin->m_nProductId == productId) return slot->m_pPlugin;
        return nullptr;
    }
    int seen = 0;
    // n counts from 1, so 0 finds nothing.
    for (CEquipment* plugin : m_plugins)
        if (plugin->m_nProductId == productId && ++seen == n) return plugin;
    return nullptr;
}

CEquipment* CEquipment::FindParent() const {
    if (m_nParent == 0 || m_pDesignSet == nullptr) return nullptr;
    return m_pDesignSet->FindEquipmentById(m_nParent, true);
}

CEquipment* CEquipment::FindAncestorByProduct(int32_t productId, bool parentOnly) const {
    CMetItems met(this);
    for (CEquipment* parent = FindParent(); parent; parent = parent->FindParent()) {
        // Tested before the product, so a walk that comes round again ends with null instead of
        // running forever.
        if (met.Contains(parent)) return nullptr;  // a parent cycle
        if (parent->m_nProductId == productId) return parent;
        if (parentOnly) return nullptr;
        met.Add(parent);
    }
    return nullptr;
}

bool CEquipment::IsPathEndpoint() const { return m_nProductId == PRODUCTID_PATH_ENDPOINT; }

bool CEquipment::CarriesPathId() const { return IsPathEndpoint(); }

bool CEquipment::IsConnectionEndpoint() const {
    return m_nProductId != PRODUCTID_USER_ITEM && m_nProductId != PRODUCTID_PATH_ENDPOINT && !IsPassThrough();
}

bool CEquipment::IsMergedPlugin() const {
    // An item with a parent but no model counts as merged, so for any item with a parent exactly
    // one of this and IsStandalonePlugin is true.
    return m_nParent != 0 && !(m_pModel && (m_pModel->m_dwProdFlag & PRODFLAG_STANDALONE_PLUGIN));
}

bool CEquipment::IsStandalonePlugin() const {
    return m_nParent != 0 && m_pModel && (m_pModel->m_dwProdFlag & PRODFLAG_STANDALONE_PLUGIN);
}

bool CEquipment::IsPassThrough(bool considerPaths) const {
    // Item and model answer first. Only a path endpoint needs the open document, where its path is
    // found by the decimal id kept as property text.
    if (m_nProductId == PRODUCTID_USER_ITEM && GetPropertyText(60, true) == L"1") return true;
    if (m_pModel && (m_pModel->m_dwProdFlag & PRODFLAG_PASS_THROUGH)) return true;
    if (!considerPaths || !CarriesPathId() || theApp.m_pDoc == nullptr) return false;
    const CPath* path = theApp.m_pDoc->FindPathById(ReadDecimalInt(GetPropertyText(SYSPROP_PATH_ID, false)));
    return path && (path->m_nFlags & PATHFLAG_COUNTS_IN_LENGTH);
}

int32_t CEquipment::GetMinEquipmentId() const {
    // Covers the whole plug-in tree: an item 12 holding 9 and 15 gives 9 here and 15 from
    // GetMaxEquipmentId.
    int32_t id = m_nEquipmentId;
    for (const CEquipment* plugin : m_plugins) id = std::min(id, plugin->GetMinEquipmentId());
    return id;
}

int32_t CEquipment::GetMaxEquipmentId() const {
    int32_t id = m_nEquipmentId;
    for (const CEquipment* plugin : m_plugins) id = std::max(id, plugin->GetMaxEquipmentId());
    return id;
}

void CEquipment::SetContainer(const CEquipment* container, int32_t mounting) {
    // The number serves as both value and code, so wall mounting is stored as "6" twice.
    const CString text = FormatString(L"%d", mounting);
    SetPropertyById(SYSPROP_MOUNTING, text, text);
    m_nContainerId = container ? container->m_nEquipmentId : 0;
}

void CEquipment::DetachFromParent() {
    m_nParent = 0;
    if (CProperty* status = FindProperty(SYSPROP_STATUS)) {
        status->m_strValueDef = L"Proposed";
        status->m_strCodeDef = L"0";
        // Only the code "-1" is replaced: it becomes "0" and the field 0, while an item with code
        // "3" keeps 3.
        if (status->m_strCode == L"-1") status->SetValue(status->m_strCodeDef, true);
        // A top-level item has no parent status to follow: the field follows at once.
        m_nEquipStatus = ReadDecimalInt(status->m_strCode);
    }
    if (m_pModel == nullptr) return;
    // These two go back to the catalog definition in flags, tooltip and value, so anything set
    // while the item was plugged in is lost.
    for (int32_t id : {SYSPROP_QUANTITY_MULTIPLIER, SYSPROP_CREATE_SYNCED_SET}) {
        CProperty* property = FindProperty(id);
        const CProperty* definition = m_pModel->FindProperty(id);
        if (property == nullptr || definition == nullptr) continue;
        property->m_dwPropFlagsDef = property->m_dwPropFlagsCur = definition->m_dwPropFlagsDef;
        property->m_strTooltip = definition->m_strTooltip;
        property->CopyValueFrom(*definition);
    }
}

CPort* CEquipment::FindSlotPortHolding(int32_t equipmentId, bool ownLevel) const {
    for (CPort* port : m_ports) {
        if (!port->IsSlot() || port->m_pPlugin == nullptr || port->m_nEquipId != m_nEquipmentId) continue;
        if (port->m_pPlugin->m_nEquipmentId == equipmentId) return port;
        // For a module in a card in this item, ownLevel returns this item's slot that leads to the
        // module. Without it the recursion below returns the card's slot, which holds the module
        // directly.
        if (ownLevel && port->m_pPlugin->FindDescendantById(equipmentId, false, false)) return port;
    }
    if (ownLevel) return nullptr;
    for (const CEquipment* plugin : m_plugins)
        if (CPort* port = plugin ? plugin->FindSlotPortHolding(equipmentId, false) : nullptr) return port;
    return nullptr;
}
