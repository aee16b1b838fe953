// The later rule kinds, with their neutral results until they are built: no
// rule of these kinds changes or refuses anything.

#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
#include "rules/PipelineFlags.h"

int CSiteDesignSet::ApplyMacroRules(CEquipment*, uint32_t) { return RULE_RESULT_UNCHANGED; }

bool CSiteDesignSet::ExecutePaste(CForwardOnlyRule*, CEquipment*) { return false; }
