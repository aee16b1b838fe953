// What the design set calls of an instance after a load or a paste: the
// plug-ins are linked to their parents' slots again and the ports gathered.

#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "platform/base/MessageBox.h"
#include "project/DesignSetContext.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"

void CEquipment::ReparentPlugins(CEquipment* root) {
    if (m_pModel == nullptr) return;
    if (root == nullptr) root = this;

    // 1. A pasted item takes the family's add-on state.
    if (!(m_dwEquipFlags2 & EQUIPFLAG2_FROM_FILE) && root != this) {
        m_dwEquipFlags = (m_dwEquipFlags & ~EQUIPFLAG_ADDON_DECLINE_MASK) | (root->m_dwEquipFlags & EQUIPFLAG_ADDON_DECLINE_MASK);
        m_addonSelections.RemoveAll();
        for (const CAddonSelection* selection : root->m_addonSelections)
            m_addonSelections.Add(new CAddonSelection(*selection));
    }

    // 2. Marked as read, the part fields taken from the catalog, checked against the model.
    m_dwEquipFlags2 |= EQUIPFLAG2_FROM_FILE;
    if (CProductSpecSet* store = theApp.m_pProductSpecSet)
        if (const CPart* part = store->GetPart(m_nPartId)) CPart::CopyFrom(part);
    RevalidateAgainstModel();

    // 3. Each plug-in sits in its parent's slot again.
    for (CEquipment* plugin : m_plugins) {
        if (plugin == nullptr) continue;
        CEquipment* parent = plugin->m_nParent == root->m_nEquipmentId
                                 ? root
                                 : root->FindDescendantById(plugin->m_nParent, false, false);
        if (parent == nullptr) {
            AfxMessageBox(L"Plugin's parent does not exist or could not be located.", MB_OK);
            continue;
        }
        for (CPort* port : plugin->m_ports) {
            if (port->m_nEquipId != plugin->m_nEquipmentId) continue;
            if (!port->IsSlot()) {
                port->m_nParentPortId = 0;
                port->m_pSlotPort = nullptr;
                continue;
            }
            if (port->m_nParentPortId == 0) continue;
            CPort* slot = parent->FindPort(PortKeyPort(uint32_t(port->m_nParentPortId)), true);
            if (slot == nullptr || slot->m_nEquipId != parent->m_nEquipmentId) {
                port->m_nParentPortId = 0;
                port->m_pSlotPort = nullptr;
                continue;
            }
            LinkSlot(slot, plugin, port, 0);
        }
        plugin->ReparentPlugins(root);
    }

    // 4. Rack-view placement from the stored positions.
    if (root == this && !IsStandalonePlugin()) {
        if (m_nContainerId != 0) {
            const CEquipment* container = m_pDesignSet ? m_pDesignSet->FindEquipmentById(m_nContainerId, false) : nullptr;
            if (container) {
                const CRect& base = container->m_rcRackView;
                const int32_t left = AddClampedInt(base.left, TruncateToInt(m_fSvPositionX * kPixelsPerUnit + 0.5));
                const int32_t top = AddClampedInt(base.top, TruncateToInt(m_fSvPositionY * kPixelsPerUnit + 0.5));
                MoveRectTo(m_rcRackView, left, top);
            }
        } else {
            MoveRectTo(m_rcRackView, TruncateToInt(m_fSvPositionX), TruncateToInt(m_fSvPositionY));
            m_fSvPositionX = m_fSvPositionY = 0;
        }
        if (m_dwEquipFlags & EQUIPFLAG_GROUPED_PORTS) SetGroupedPorts(true);
    } else if (root != this && m_nContainerId == 0) {
        // Nothing else places a free plug-in: it keeps the rack position it was stored with.
        MoveRectTo(m_rcRackView, TruncateToInt(m_fSvPositionX), TruncateToInt(m_fSvPositionY));
        m_fSvPositionX = m_fSvPositionY = 0;
    }

    // 5. View rectangles; the top item collects its plug-ins' ports.
    UpdateViewRects();
    if (root == this) CollectPluginPorts(nullptr);
}
