// The later rule kinds, with their neutral results until they are built: no
// rule of these kinds changes or refuses anything.

#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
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

bool CSiteDesignSet::ExecutePaste(CForwardOnlyRule*, CEquipment*) { return false; }

