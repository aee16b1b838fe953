// Plug-ins of an instance: rule-made children, plug-ins placed in slot ports,
// the slot lookups, and taking an item out of its synced set.

#include <algorithm>

#include "catalog/Product.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/NumberUtil.h"
#include "platform/base/MessageBox.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
#include "rules/ConnectionRule.h"
#include "rules/RuleLogic.h"

namespace {

// A new child under the parent, not yet in any list; none when it cannot be made.
CEquipment* AddChildObject(CEquipment& parent, int32_t productId) {
    CSiteDesignSet* set = parent.m_pDesignSet;
    if (set == nullptr) return nullptr;
    // Until a caller adds the child to m_plugins, that caller owns it and has to delete it when it
    // returns early.
    CEquipment* child = set->AddEquipmentByProduct(productId, 0, &parent, ADDEQUIP_DETACHED, 0, 0, 0, 0, CString());
    if (child == nullptr) return nullptr;
    child->m_nParent = parent.m_nEquipmentId;
    child->SetPropertyById(SYSPROP_STATUS, CString(), L"-1");
    child->SetPropertyById(SYSPROP_FACTORY_INTEGRATION, CString(), L"-1");
    child->m_nEquipStatus = -1;
    return child;
}

// Bits under the mask are replaced, not merged, so a kept child loses the flags its rule no longer
// gives. With a mask of 0x0F, child flags 0x35 and rule flags 0x12 would make 0x32.
void SetChildFlags(CEquipment& child, uint32_t ruleFlags) {
    child.m_dwEquipFlags = (child.m_dwEquipFlags & ~EQUIPFLAG_CHILD_MASK) | (ruleFlags & EQUIPFLAG_CHILD_MASK);
    child.m_dwEquipFlags2 |= EQUIPFLAG2_RULE_CHILD;
}

// A property the item does not have is passed over.
void SetHidden(CEquipment& item, int32_t propertyId, bool hidden) {
    if (CProperty* property = item.FindProperty(propertyId)) SetFlag(property->m_dwPropFlagsCur, PROPFLAG_HIDDEN, hidden);
}

// The rules of an item may remove the item itself: a listed item that is gone ends the operation.
bool IsGone(const CEquipment* self, const CSiteDesignSet* set, int32_t id, bool listed) {
    // self may already be deleted here, so it is compared and not followed; callers save the set
    // and the id before they run rules. An item that was not listed at the start could not be
    // found by id in any case, so listed = false turns the test off.
    return listed && set->FindEquipmentById(id, true) != self;
}

// A null list contains nothing. SlotPlugins takes a null list as no restriction, so it has to test
// the pointer before calling this.
bool Contains(const std::vector<int32_t>* list, int32_t id) {
    return list && std::find(list->begin(), list->end(), id) != list->end();
}

// m_ports can also hold ports gathered from plug-ins; those keep the equipment id of the plug-in
// they belong to.
bool IsOwnPort(const CEquipment& item, const CPort* port) { return port->m_nEquipId == item.m_nEquipmentId; }

}  // namespace

// Sets both ends of the link together. The parent port id stored in the plug-in's port is what
// SlotPlugins later compares with a wanted slot id to find the plug-in that sat there. A trafficId
// of 0 leaves the slot's active id as it was.
void CEquipment::LinkSlot(CPort* slot, CEquipment* plugin, CPort* pluginPort, int32_t trafficId) {
    pluginPort->m_nParentPortId = slot->m_nPortId;
    pluginPort->m_pSlotPort = slot;
    slot->m_pPlugin = plugin;
    slot->m_pChildPort = pluginPort;
    slot->m_bConnected = true;
    if (trafficId != 0) slot->m_nActiveId = trafficId;
}

// Brings count children of the product under this item, reusing those marked for removal before
// making new ones. With count 3 and two marked children, two are kept and one is made. Marked
// children beyond the count keep their mark. False means that a child could not be made or that a
// rule removed this item.
bool CEquipment::EnsureChildObjects(int32_t productId, uint32_t ruleFlags, int count, const CString& expression) {
    CSiteDesignSet* set = m_pDesignSet;
    if (set == nullptr) return count <= 0;
    const int32_t selfId = m_nEquipmentId;
    const bool listed = set->FindEquipmentById(selfId, true) == this;
    for (int n = 0; n < count; ++n) {
        CEquipment* child = nullptr;
        // Takes the first marked child. Its mark is cleared at the end of the round, so the next
        // round finds a different one.
        for (CEquipment* plugin : m_plugins)
            if (plugin && plugin->m_nProductId == productId && plugin->m_bPendingRemoval) {
                child = plugin;
                break;
            }
        const bool kept = child != nullptr;
        if (!kept) {
            child = AddChildObject(*this, productId);
            // Once this item is gone no member may be touched, so the new child, still in no list,
            // is deleted through the local pointer.
            if (child == nullptr || IsGone(this, set, selfId, listed)) {
                delete child;
                return false;
            }
            m_bPluginsChanged = 1;
        }
        SetChildFlags(*child, ruleFlags);
        if (!(child->m_dwEquipFlags & EQUIPFLAG_CHILD_STANDARD_PROPS))
            for (int32_t id : {SYSPROP_QUANTITY_MULTIPLIER, SYSPROP_CREATE_SYNCED_SET, SYSPROP_ID_NUMBER,
                               SYSPROP_EXTENDED_LABEL, SYSPROP_MOUNTING})
                SetHidden(*child, id, true);
        if (!kept) m_plugins.Add(child);  // listed before its rule runs, so that the rule finds its parent
        if (!expression.IsEmpty()) {
            set->m_ruleLogic.ApplyEffects(expression, child, 0, RULE_MODE_APPLY);
            // This test comes before the search in m_plugins, which may be read only while the
            // item still exists.
            if (IsGone(this, set, selfId, listed)) return false;
            if (m_plugins.Find(child) < 0) continue;  // the rule took it away again
            m_bRevalidatePlugins = 1;
        }
        child->m_bPendingRemoval = 0;
    }
    return true;
}

// Places count plug-ins of the product in free slots: each round reuses a plug-in marked for
// removal or makes one, then tries its slot ports against this item's slots. The first failure
// ends the call with false, and plug-ins placed in earlier rounds stay. slotId 0 means any slot,
// and a null slotList sets no limit.
bool CEquipment::SlotPlugins(int32_t productId, uint32_t ruleFlags, int count, int32_t slotId,
                             const CString& expression, uint32_t options, const std::vector<int32_t>* slotList) {
    if (count <= 0) return true;
    // One slot takes one plug-in, so a named slot with a higher count is refused, without a
    // message.
    if (slotId != 0 && count > 1) return false;
    CSiteDesignSet* set = m_pDesignSet;
    const bool quiet = (options & SLOTPLUGINS_QUIET) != 0;
    bool anySlot = false;
    // Of four slots with one closed, one disabled and one connected, one is free, so a count of 2
    // is refused before any plug-in is made. The count looks at neither slotId, slotList nor the
    // connection rules, so passing it does not promise a place.
    int free = 0;
    for (const CPort* port : m_ports) {
        if (!port->IsSlot() || (port->m_dwFlags & PORTFLAG_CLOSED)) continue;
        anySlot = true;
        if (port->m_bEnabled && !port->m_bConnected) ++free;
    }
    if (!anySlot) {
        if (!quiet) AfxMessageBox(L"The equipment does not have any plugin slots.", MB_OK);
        return false;
    }
    if (free < count) {
        if (!quiet) AfxMessageBox(L"All available plugin slots are already used.", MB_OK);
        return false;
    }
    if (set == nullptr) return false;
    const int32_t selfId = m_nEquipmentId;
    const bool listed = set->FindEquipmentById(selfId, true) == this;

    for (int n = 0; n < count; ++n) {
        CEquipment* plugin = nullptr;
        for (CEquipment* candidate : m_plugins) {
            if (!candidate || candidate->m_nProductId != productId || !candidate->m_bPendingRemoval) continue;
            // For a named slot, only a marked plug-in that last sat in that slot is reused; others
            // of the same product are left alone.
            if (slotId != 0 &&
                std::none_of(candidate->m_ports.begin(), candidate->m_ports.end(), [&](const CPort* port) {
                    return port->IsSlot() && port->m_nParentPortId == slotId;
                }))
                continue;
            plugin = candidate;
            break;
        }
        const bool wasPending = plugin != nullptr;
        if (!wasPending) {
            plugin = AddChildObject(*this, productId);
            if (plugin == nullptr || IsGone(this, set, selfId, listed)) {
                delete plugin;
                return false;
            }
            // From here on the plug-in is listed, so a failure takes it out through RemovePlugin
            // instead of a plain delete.
            m_plugins.Add(plugin);
            if (!(plugin->m_pModel && (plugin->m_pModel->m_dwProdFlag & PRODFLAG_CONFIGURED_PLUGIN)) &&
                CountOpenProperties(plugin) > 0)
                m_bPluginsChanged = 1;
        }
        SetChildFlags(*plugin, ruleFlags);
        SetHidden(*plugin, SYSPROP_STATUS, (plugin->m_dwEquipFlags & EQUIPFLAG_CHILD_STANDARD_PROPS) != 0);

        // The owner test matters because m_ports may include ports gathered from this very
        // plug-in, which must not be slotted into itself.
        auto qualifies = [&](const CPort* slot, const CPort* pluginPort) {
            if (slot == pluginPort || !slot->IsSlot() || !slot->m_bEnabled || slot->m_bConnected ||
                (slot->m_dwFlags & PORTFLAG_CLOSED) || GetPortOwner(slot) == plugin)
                return false;
            if (slotId != 0 && slot->m_nPortId != slotId) return false;
            if (slotList && !Contains(slotList, slot->m_nPortId)) return false;
            // Here the slot's port id is also the id of a list property. The option chosen there
            // must be enabled, not excluded, available for this item, and name the plug-in's
            // product in m_nMsgId.
            if (options & SLOTPLUGINS_OFFERED_BY_LIST) {
                CProperty* list = FindProperty(slot->m_nPortId, false, true);
                CPropertyOption* option = list ? list->FindOption(ReadDecimalInt(list->m_strCode)) : nullptr;
                if (option == nullptr || !option->m_bEnabled || option->m_bExcluded ||
                    option->m_nMsgId != plugin->m_nProductId ||
                    !option->IsAvailable(this, list, OPTION_AVAILABLE_FOR_ITEM))
                    return false;
            }
            return true;
        };
        bool placed = false;
        for (int p = 0; p < plugin->m_ports.GetSize() && !placed; ++p) {
            CPort* pluginPort = plugin->m_ports[p];
            // Slots the plug-in gathered from its own plug-ins cannot serve as its connection to
            // this item.
            if (!pluginPort->IsSlot() || !IsOwnPort(*plugin, pluginPort)) continue;
            std::vector<CPort*> candidates;
            // The slot it sat in, while that port is still one of ours.
            if (!(options & SLOTPLUGINS_OFFERED_BY_LIST) && pluginPort->m_pSlotPort &&
                m_ports.Find(pluginPort->m_pSlotPort) >= 0)
                candidates.push_back(pluginPort->m_pSlotPort);
            // The former slot, if added above, is tried first, so a reused plug-in goes back to
            // its place when that still qualifies. Meeting it again in the full list only repeats
            // the test.
            candidates.insert(candidates.end(), m_ports.begin(), m_ports.end());
            for (CPort* slot : candidates) {
                if (!qualifies(slot, pluginPort)) continue;
                const CConnectionRule* check = set->CheckConnection(this, slot, plugin, pluginPort,
                                                                    CHECKCONN_QUIET | CHECKCONN_SLOT, 0.0, nullptr);
                if (check == nullptr) continue;
                const int32_t trafficA = check->m_nTrafficA;
                const int32_t trafficB = check->m_nTrafficB;
                // The effects run on each port's owner; they must not take the ports away.
                const CPortTraffic* slotTraffic = slot->FindTraffic(trafficA);
                const CPortTraffic* pluginTraffic = pluginPort->FindTraffic(trafficB);
                // Both texts are copied before either effect runs, since the first effect may
                // change the port data that the second one comes from.
                const CString slotEffect = slotTraffic ? slotTraffic->m_strEffect : CString();
                const CString pluginEffect = pluginTraffic ? pluginTraffic->m_strEffect : CString();
                if (!slotEffect.IsEmpty())
                    if (CEquipment* owner = GetPortOwner(slot))
                        set->m_ruleLogic.ApplyEffects(slotEffect, owner, 0, RULE_MODE_APPLY);
                if (!pluginEffect.IsEmpty()) set->m_ruleLogic.ApplyEffects(pluginEffect, plugin, 0, RULE_MODE_APPLY);
                if (IsGone(this, set, selfId, listed)) return false;
                if (m_plugins.Find(plugin) < 0 || m_ports.Find(slot) < 0 || plugin->m_ports.Find(pluginPort) < 0)
                    break;
                LinkSlot(slot, plugin, pluginPort, trafficA);
                // Runs after the linking, so that the expression finds the plug-in already in its
                // slot.
                if (!expression.IsEmpty()) {
                    set->m_ruleLogic.ApplyEffects(expression, plugin, 0, RULE_MODE_APPLY);
                    if (IsGone(this, set, selfId, listed)) return false;
                    m_bRevalidatePlugins = 1;
                }
                placed = true;
                break;
            }
        }
        if (!placed) {
            if (!quiet)
                AfxMessageBox(FormatString(slotId != 0 ? L"The %s plugin could not be slotted in the specified slot on %s."
                                                       : L"The %s plugin could not be slotted in any of the available "
                                                         L"slots on %s.",
                                           plugin->m_strBVLabel, BuildLabel(0)),
                              MB_OK);
            // Only a plug-in made in this round is removed; a reused one stays listed with its
            // removal mark still set.
            if (!wasPending && m_plugins.Find(plugin) >= 0) set->RemovePlugin(this, plugin);
            return false;
        }
        plugin->m_bPendingRemoval = 0;
    }
    return true;
}

// Looks two levels deep, all direct slots before any nested one. A plug-in in slot 3 gives 3 and
// 0; one in port 2 of that plug-in gives 3 and 2. When nothing is found both results are 0.
bool CEquipment::FindSlotPath(int32_t equipmentId, int32_t& slot, int32_t& subSlot) const {
    slot = subSlot = 0;
    for (const CPort* port : m_ports) {
        if (!port->IsSlot() || !port->m_pPlugin || !IsOwnPort(*this, port)) continue;
        if (port->m_pPlugin->m_nEquipmentId == equipmentId) {
            slot = port->m_nPortId;
            return true;
        }
    }
    for (const CPort* port : m_ports) {
        if (!port->IsSlot() || !port->m_pPlugin || !IsOwnPort(*this, port)) continue;
        const CEquipment* plugin = port->m_pPlugin;
        for (const CPort* inner : plugin->m_ports) {
            if (!inner->IsSlot() || !inner->m_pPlugin || !IsOwnPort(*plugin, inner)) continue;
            if (inner->m_pPlugin->m_nEquipmentId == equipmentId) {
                slot = port->m_nPortId;
                // Gathering rewrites a plug-in's port id into a key that includes its equipment
                // id; this takes the plain port number back out.
                subSlot = PortKeyPort(uint32_t(inner->m_nPortId));
                return true;
            }
        }
    }
    return false;
}

// The reverse of FindSlotPath: subSlotId 0 asks for the plug-in in the slot itself. A slot that is
// absent or empty gives null.
CEquipment* CEquipment::GetPluginAtSlot(int32_t slotId, int32_t subSlotId) const {
    const CPort* slot = FindPort(PortKeyPort(uint32_t(slotId)), true);
    CEquipment* plugin = slot ? slot->m_pPlugin : nullptr;
    if (plugin == nullptr || subSlotId == 0) return plugin;
    const CPort* inner = plugin->FindPort(PortKeyPort(uint32_t(subSlotId)), true);
    return inner ? inner->m_pPlugin : nullptr;
}

// An item in a synced set has the set switched off and its multiplier put to 1. A patterned copy
// becomes an item of its own, with a new number and its master's space and group. Anything else is
// left unchanged and returns false.
bool CEquipment::DetachFromPattern() {
    if (IsInSyncedSet()) {
        SetPropertyById(SYSPROP_CREATE_SYNCED_SET, L"FALSE", L"2");
        SetPropertyById(SYSPROP_QUANTITY_MULTIPLIER, L"1", L"1");
        UpdatePortUsageCounts();
        return true;
    }
    if (!IsPatternedCopy()) return false;
    // Fetched before m_nPatternAfterId is cleared, because the space and group are copied from it
    // afterwards.
    const CEquipment* master = GetPatternMaster();
    const int32_t n = m_pDesignSet ? m_pDesignSet->NextLabelNumber(m_nProductId) : -1;
    // Without a design set, or with a number of 0 or less, the label number becomes -1.
    m_nLabelNumber = n > 0 ? n : -1;
    SetPropertyById(SYSPROP_ID_NUMBER, FormatString(L"%d", n), CString());
    if (CProperty* number = FindProperty(SYSPROP_ID_NUMBER))
        number->m_dwPropFlagsCur &= ~(PROPFLAG_HIDDEN | PROPFLAG_READONLY);
    if (CProperty* multiplier = FindProperty(SYSPROP_QUANTITY_MULTIPLIER)) multiplier->m_dwPropFlagsCur &= ~PROPFLAG_HIDDEN;
    m_nPatternAfterId = 0;
    if (master) {
        m_nSpaceId = master->m_nSpaceId;
        m_nGroupId = master->m_nGroupId;
    } else {
        m_nSpaceId = m_pDesignSet ? m_pDesignSet->GetCurrentSpaceId() : 0;
        m_nGroupId = 0;
    }
    UpdatePortUsageCounts();
    // Reopens the ports; SlotPlugins passes over closed slots.
    for (CPort* port : m_ports) port->m_dwFlags &= ~PORTFLAG_CLOSED;
    return true;
}
