// The later rule kinds, with their neutral results until they are built: no
// rule of these kinds changes or refuses anything.

#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
#include "rules/ConnectionRule.h"
#include "rules/PipelineFlags.h"

int CSiteDesignSet::ApplyPropertyToObjectRules(CEquipment* item, uint32_t) {
    // No rule keeps a plug-in yet, so none may be swept as unwanted.
    if (item)
        for (CEquipment* plugin : item->m_plugins)
            if (plugin) plugin->m_bPendingRemoval = 0;
    return RULE_RESULT_UNCHANGED;
}

int CSiteDesignSet::ApplyPropertyToFromObjectRules(CEquipment*, int) { return RULE_RESULT_UNCHANGED; }

void CSiteDesignSet::ApplySubPartRules(CEquipment*) {}

int CSiteDesignSet::ApplyMacroRules(CEquipment*, uint32_t) { return RULE_RESULT_UNCHANGED; }

bool CSiteDesignSet::CheckPortTrafficConditions(CEquipment*) { return false; }

void CSiteDesignSet::ApplyConsumableRules(int) {}

void CSiteDesignSet::CheckConnectionIssues(CEquipment*, int) {}

// Only a slot check so far: the end tests, then each port's first enabled traffic.
CConnectionRule* CSiteDesignSet::CheckConnection(CEquipment* itemA, CPort* portA, CEquipment* itemB, CPort* portB,
                                                 uint32_t flags, double, CCableParam*) {
    if (!(flags & CHECKCONN_SLOT)) return nullptr;
    if (portA == nullptr || portB == nullptr || !portA->IsFreeAlongChain() || !portB->IsFreeAlongChain()) return nullptr;
    if (portA == portB && itemA == itemB) return nullptr;
    if (!portA->IsSlot() || !portB->IsSlot()) return nullptr;
    if (itemA && itemB && itemA->IsPathEndpoint() && itemB->IsPathEndpoint()) return nullptr;
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (store == nullptr || store->m_connectionRules.IsEmpty()) return nullptr;
    const CPortTraffic* trafficA = portA->FindTraffic(0, true);
    const CPortTraffic* trafficB = portB->FindTraffic(0, true);
    if (trafficA == nullptr || trafficB == nullptr) return nullptr;
    CConnectionRule* record = store->m_connectionRules[0];
    record->Reset(2);
    record->m_nTrafficA = trafficA->m_nTrafficId;
    record->m_nTrafficB = trafficB->m_nTrafficId;
    return record;
}
