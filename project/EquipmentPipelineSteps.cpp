// Model-side steps of the rule pipeline whose own work comes later; each does
// the least that keeps the pipeline's results right.

#include "project/Equipment.h"

void CEquipment::CollectPluginPorts(CEquipment*) {}

bool CEquipment::IsConfigurationComplete(bool, int32_t, bool) { return m_strRuleMessage.IsEmpty(); }

bool CEquipment::ApplySlotCountProperty(CProperty*) { return true; }

void CEquipment::UpdatePropertyGroupStates() {}

bool CEquipment::CheckPropertyLimits(bool) { return true; }

bool CEquipment::RevalidateAgainstModel() {
    // The run-time state the pipeline rebuilds starts empty on every run.
    m_strRuleMessage.Empty();
    m_strInfoText.Empty();
    m_strWarningText.Empty();
    m_ruleStates.clear();
    for (CRuleGroupState* group : m_ruleGroups) {
        if (group == nullptr) continue;
        group->m_qwEnabledMask = 0;
        group->m_qwCounter = 0;
    }
    m_wItemQuantity = 0;
    return false;
}
