// What the design set calls of an instance after a load; the plug-in
// re-linking and the generated properties are completed by their own work.

#include "catalog/Product.h"
#include "project/DesignSetContext.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"

void CEquipment::ReparentPlugins(CEquipment* root) {
    if (m_pModel == nullptr) return;
    // So far only the rack-view placement, so that stored rack positions survive a load.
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
        // Until slotting places plug-ins, a plug-in keeps the rack position it was stored with.
        MoveRectTo(m_rcRackView, TruncateToInt(m_fSvPositionX), TruncateToInt(m_fSvPositionY));
        m_fSvPositionX = m_fSvPositionY = 0;
    }
    for (CEquipment* plugin : m_plugins)
        if (plugin) plugin->ReparentPlugins(root);
    UpdateViewRects();
}

void CEquipment::ExpandGeneratedProperties() {}

void CEquipment::ApplyPropertiesRecursive() {}
