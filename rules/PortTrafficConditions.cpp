// After an item's rules ran, its connected ports are checked again: a port
// whose traffic in use no longer meets its condition, or whose connection no
// longer passes the check after a connection-relevant property changed, loses it.

#include <algorithm>
#include <vector>

#include "catalog/Port.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/EquipmentConstants.h"
#include "project/SiteDesignSet.h"
#include "rules/RuleLogic.h"

bool CSiteDesignSet::CheckPortTrafficConditions(CEquipment* item) {
    if (item == nullptr) return false;
    bool dropped = false;
    const bool recheck = (item->m_dwEquipFlags2 & EQUIPFLAG2_RECHECK_CONNECTIONS) != 0;
    // Conditions may change the list, so it is walked as a copy; an item with
    // no connected port (most, on a load) needs none.
    auto checked = [](const CPort* port) { return port->m_bEnabled && port->m_bConnected; };
    std::vector<CPort*> ports;
    if (std::any_of(item->m_ports.begin(), item->m_ports.end(), checked))
        ports.assign(item->m_ports.begin(), item->m_ports.end());
    for (CPort* port : ports) {
        if (item->m_ports.Find(port) < 0 || !port->m_bEnabled || !port->m_bConnected) continue;
        const CPortTraffic* traffic = port->FindTraffic(port->m_nActiveId);
        bool keep = true;
        if (traffic && !traffic->m_strCondition.IsEmpty()) {
            CEquipment* owner = item->FindDescendantById(port->m_nEquipId, false, false);
            if (owner == nullptr && port->m_nEquipId == item->m_nEquipmentId) owner = item;
            keep = m_ruleLogic.EvaluateCondition(traffic->m_strCondition, owner ? owner : item, 0);
        }
        // A slot holding a plug-in is connected without a connection: its condition decides alone.
        if (keep && recheck && port->m_pConnection) keep = RecheckConnection(port->m_pConnection);
        if (!keep && item->m_ports.Find(port) >= 0) {
            port->ClearConnection();
            dropped = true;
        }
    }
    item->m_dwEquipFlags2 &= ~EQUIPFLAG2_RECHECK_CONNECTIONS;
    return dropped;
}
