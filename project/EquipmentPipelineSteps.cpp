// Model-side steps of the rule pipeline: gathering the plug-ins' ports into
// the top item's list and the configuration-complete test.

#include <list>
#include <utility>

#include "catalog/ProductIds.h"
#include "foundation/NumberUtil.h"
#include "platform/base/MessageBox.h"
#include "project/Equipment.h"

namespace {

// Ports of one kind (ComparePorts 0) in the list being built, with the last of them.
struct PortKind {
    const CPort* first;
    std::list<CPort*>::iterator last;
};

// Each port goes right after the last port of its kind, or at the end. The
// kinds are remembered, so that the list is not searched for every port.
class PortGathering {
public:
    explicit PortGathering(std::vector<CPort*> own) {
        for (CPort* port : own) Append(port);
    }
    void Insert(CPort* port) {
        if (PortKind* kind = Find(*port)) {
            kind->last = m_list.insert(std::next(kind->last), port);
            return;
        }
        Append(port);
    }
    std::list<CPort*>& List() { return m_list; }

private:
    void Append(CPort* port) {
        auto at = m_list.insert(m_list.end(), port);
        if (PortKind* kind = Find(*port))
            kind->last = at;
        else
            m_kinds.push_back({port, at});
    }
    PortKind* Find(const CPort& port) {
        for (PortKind& kind : m_kinds)
            if (ComparePorts(*kind.first, port) == 0) return &kind;
        return nullptr;
    }
    std::list<CPort*> m_list;
    std::vector<PortKind> m_kinds;
};

void GatherPorts(CEquipment& item, CEquipment& root, PortGathering& gathering) {
    for (CEquipment* plugin : item.m_plugins) {
        if (plugin == nullptr) continue;
        for (CPort* port : plugin->m_ports) {
            if (port->m_nEquipId != plugin->m_nEquipmentId) continue;  // one the plug-in gathered itself
            if (port->IsSlot() && !(port->m_dwFlags & PORTFLAG_SLOT_CABLES) &&
                !(root.m_dwEquipFlags2 & EQUIPFLAG2_GATHER_SLOT_PORTS))
                continue;
            port->m_nPortId = int32_t(MakePortKey(plugin->m_nEquipmentId, port->m_nPortId));
            if (root.m_dwEquipFlags & EQUIPFLAG_GROUPED_PORTS) port->m_bGrouped = 1;
            port->m_pOwningPlugin = plugin;
            gathering.Insert(port);
        }
        GatherPorts(*plugin, root, gathering);
    }
}

}  // namespace

void CEquipment::CollectPluginPorts(CEquipment* root) {
    if (root != nullptr && root != this) return;  // the gathering walks the plug-ins from the root
    if (IsStandalonePlugin() && root == nullptr) return;
    if (m_plugins.IsEmpty()) return;
    std::vector<CPort*> own;
    for (int i = m_ports.GetSize() - 1; i >= 0; --i)
        if (m_ports[i]->m_nEquipId != m_nEquipmentId) m_ports.Detach(i);
    own.assign(m_ports.begin(), m_ports.end());
    PortGathering gathering(own);
    GatherPorts(*this, *this, gathering);

    std::vector<CPort*> ports(gathering.List().begin(), gathering.List().end());
    m_ports.DetachAll();
    // From the first gathered port on, an insertion sort keeps like ports in their order.
    size_t start = 0;
    while (start < ports.size() && ports[start]->m_nEquipId == m_nEquipmentId) ++start;
    for (size_t i = start + 1; i < ports.size(); ++i) {
        CPort* port = ports[i];
        size_t j = i;
        while (j > start && ComparePorts(*port, *ports[j - 1]) < 0) {
            ports[j] = ports[j - 1];
            --j;
        }
        ports[j] = port;
    }
    for (CPort* port : ports) m_ports.Add(port);
}

bool CEquipment::IsConfigurationComplete(bool interactive, int32_t groupId, bool withPlugins) {
    if (!interactive && !m_strRuleMessage.IsEmpty()) return false;
    if ((m_nProductId == PRODUCTID_USER_ITEM || m_nProductId == PRODUCTID_USER_ENCLOSURE) && m_nPartId == 1 &&
        GetPropertyText(PROPERTYID_USER_ITEM_KIND, true) == L"2")
        return false;
    for (CProperty* property : m_properties) {
        if (property == nullptr || !(property->m_dwPropFlagsCur & PROPFLAG_REQUIRED) ||
            (property->m_dwPropFlagsCur & PROPFLAG_HIDDEN))
            continue;
        if (interactive && property->m_nGroupId != groupId) continue;
        property->m_strValue.Trim();
        if (!property->m_strValue.IsEmpty()) continue;
        if (interactive)
            AfxMessageBox(CString(property->IsList() ? L"Please make a selection for " : L"Please enter an value for ") +
                              property->m_strLabel,
                          MB_OK);
        return false;
    }
    if (!interactive) {
        if (withPlugins)
            for (CEquipment* plugin : m_plugins)
                if (plugin && !plugin->IsConfigurationComplete(false, 0, true)) return false;
        return true;
    }
    const CString marker = FormatString(L"#GROUP%d#", groupId);
    if (m_strRuleMessage.Find(marker) >= 0) {
        CString message = m_strRuleMessage;
        message.Replace(marker, L"");
        AfxMessageBox(message, MB_OK);
        return false;
    }
    return true;
}
