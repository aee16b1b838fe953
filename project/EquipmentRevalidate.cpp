// Bringing an instance back in line with its catalog model before every rule
// run, and clearing the run-time state the rules rebuild.

#include <cmath>

#include "catalog/Product.h"
#include "catalog/ProductFlags.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/Tolerance.h"
#include "project/Equipment.h"

namespace {


// Brings one equipment instance back in line with its catalog model and reports whether anything
// changed. The two small setters write a field only when it differs, and their results are
// collected into one changed flag. Ports come first, then the rule state is emptied, then sizes,
// texts, part and radios follow the model, and the view image is chosen last. Resets of run-time
// state are kept out of the result, so a pass that only clears them reports no change.
template <class T>
bool Take(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

// Differences below kTolerance count as equal and leave the field alone. The negated comparison
// also treats a NaN difference as no change.
bool TakeDouble(double& field, double value) {
    if (!(std::fabs(field - value) >= kTolerance)) return false;
    field = value;
    return true;
}

// Step 1 for one port; true when something changed.
bool RevalidatePort(CEquipment& item, CPort& port) {
    bool changed = false;
    if (!port.m_bEnabled) changed |= Take<uint8_t>(port.m_bEnabled, 1);
    // Only connectable ports lose their plug-in links here; a port that is not connectable keeps
    // its plug-in.
    if (port.IsConnectable() && (port.m_pPlugin || port.m_bConnected)) {
        port.m_pPlugin = nullptr;
        port.m_pChildPort = nullptr;
        port.m_bConnected = false;
        changed = true;
    }
    // The connection id decides: a pointer left beside an id of 0 is dropped.
    if (port.m_nConnectId == 0 && port.m_pConnection) {
        port.m_pConnection = nullptr;
        changed = true;
    }
    // The copy below clears PORTFLAG_FROM_MODEL, so the port takes its model values once for each
    // time the flag is set, not on every run.
    if ((port.m_dwFlags & PORTFLAG_FROM_MODEL) && item.m_nProductId != PRODUCTID_PATH_ENDPOINT && item.m_pModel)
        if (const CPort* model = item.m_pModel->FindPort(port.m_nPortId)) {
            changed |= Take(port.m_strLabel, model->m_strLabel);
            changed |= Take(port.m_strTooltip, model->m_strTooltip);
            changed |= Take(port.m_nPortNum, model->m_nPortNum);
            changed |= TakeDouble(port.m_fCableLength, model->m_fCableLength);
            // Stops at the shorter list, so surplus connectors on either side are left untouched.
            for (int k = 0; k < port.m_connectors.GetSize() && k < model->m_connectors.GetSize(); ++k) {
                CPortConnector& connector = *port.m_connectors[k];
                const CPortConnector& source = *model->m_connectors[k];
                changed |= Take(connector.m_strLabel, source.m_strLabel);
                if (Take(connector.m_nConnectorId, source.m_nConnectorId)) {
                    port.m_dwFlags |= PORTFLAG_CONNECTOR_CHANGED;
                    changed = true;
                }
            }
            // Built after the connector loop so that the bit set there is part of the input. The
            // slot cable bits come from the model, the others from the port.
            const uint32_t flags =
                ((port.m_dwFlags & ~PORTFLAG_SLOT_CABLES) | (model->m_dwFlags & PORTFLAG_SLOT_CABLES)) & ~PORTFLAG_FROM_MODEL;
            changed |= Take(port.m_dwFlags, flags);
        }
    for (CPortTraffic* traffic : port.m_traffic) {
        if (!(traffic->m_nFlags & TRAFFICFLAG_LINKED)) continue;
        // Linked traffic finds its port through the master id only while the pointer is empty; a
        // failed lookup is not a change.
        if (traffic->m_pLinkedPort == nullptr && port.m_nMasterId != 0) {
            traffic->m_pLinkedPort = item.FindPort(uint32_t(port.m_nMasterId), false);
            changed |= traffic->m_pLinkedPort != nullptr;
        }
        changed |= Take<uint8_t>(traffic->m_bEnabled, 1);
    }
    port.m_nRunTimeNumber = -1;
    port.m_nConsumablePartId = 0;
    return changed;
}

}  // namespace

bool CEquipment::RevalidateAgainstModel() {
    // 1. Ports, from the last to the first.
    bool changed = false;
    // Going downwards keeps the indexes still to be visited valid when an entry is detached.
    for (int i = m_ports.GetSize() - 1; i >= 0; --i) {
        CPort* port = m_ports[i];
        if (port->m_nEquipId != m_nEquipmentId) {
            m_ports.Detach(i);  // a plug-in's, gathered again later
            changed = true;
            continue;
        }
        changed |= RevalidatePort(*this, *port);
    }
    if (changed) UpdatePortUsageCounts();

    // 2. What the rules rebuild.
    for (CRuleGroupState* group : m_ruleGroups) {
        if (group == nullptr) continue;
        group->m_qwEnabledMask = 0;
        group->m_qwCounter = 0;
    }
    m_ruleObjects.clear();
    m_ruleStates.clear();
    for (int i = m_protocols.GetSize() - 1; i >= 0; --i)
        if (m_protocols[i]->m_bMark) m_protocols.RemoveAt(i);
    // Port and rule state are done by now, even for an item without a model; everything below
    // reads the model.
    if (m_pModel == nullptr) return false;
    const CProduct& model = *m_pModel;

    // 3. Against the model.
    if (model.m_dwModFlag & MODFLAG_PART_BY_PROPERTIES) {
        // The part's own measurements are scaled down by 100, so a part height of 180 gives 1.8.
        changed |= TakeDouble(m_fHeight, m_fPartHeight / 100);
        changed |= TakeDouble(m_fWidth, m_fPartWidth / 100);
        changed |= TakeDouble(m_fDepth, m_fPartDepth / 100);
    } else {
        changed |= TakeDouble(m_fHeight, model.m_fHeight);
        changed |= TakeDouble(m_fWidth, model.m_fWidth);
        changed |= TakeDouble(m_fDepth, model.m_fDepth);
    }
    changed |= TakeDouble(m_fBuffAbove, model.m_fBuffAbove);
    changed |= TakeDouble(m_fBuffBelow, model.m_fBuffBelow);
    if (!(model.m_dwProdFlag & PRODFLAG_RACK)) changed |= Take(m_dwAirflow, model.m_dwAirflow);
    changed |= Take(m_strBVLabel, model.m_strBVLabel);
    changed |= Take(m_strSVLabel, model.m_strSVLabel);
    // A second part id replaces the current one before the comparison. With model part 10 and
    // second part 25, m_nPartId becomes 25, differs from 10, and SetPart is asked for 10.
    if (m_nSecondPartId != 0) m_nPartId = m_nSecondPartId;
    if (model.m_nPartId != m_nPartId || (m_dwEquipFlags & EQUIPFLAG_PART_DEFAULTED)) {
        const int32_t before = m_nPartId;
        SetPart(model.m_nPartId, false);
        // When SetPart leaves the id as it was, for instance because only the defaulted flag led
        // here, the radios are rebuilt explicitly.
        if (m_nPartId == before) RebuildRadios(false);
        m_nSecondPartId = 0;
        m_fPowerTotal = 0;
        changed = true;
    } else if (model.m_dwProdFlag & PRODFLAG_PART_TEXT_FROM_CATALOG) {
        const CPart* part = theApp.m_pProductSpecSet ? theApp.m_pProductSpecSet->GetPart(m_nPartId) : nullptr;
        if (part) {
            changed |= Take(m_strPartNumber, part->m_strPartNumber);
            changed |= Take(m_strDescription, part->m_strDescription);
        }
    } else {
        RebuildRadios(false);
    }

    // 4. Run-time state; these resets are not changes.
    for (CRadioData* radio : m_radios) radio->RefreshFromDataSets(&m_wifiData);
    m_dwImageFlags = model.m_dwProdFlag & PRODFLAG_IMAGE_MASK;
    m_dwEquipFlags &= ~EQUIPFLAG_RULE_MASK;
    CopyContainerGeometry(model);
    m_wItemQuantity = 0;
    m_strRuleMessage.Empty();
    m_strPartSubstitution.Empty();
    m_strInfoText.Empty();
    m_strWarningText.Empty();
    m_dwSignalSelection = 0;
    m_dwSignalRange = 0;

    // 5. The view image chosen again.
    return SelectViewImage(m_nViewSelection, true) || changed;
}
