#include "project/SiteDesignSet.h"

// Neutral until the pipeline is built: nothing changes, nothing fails.
int CSiteDesignSet::ValidateEquipment(CEquipment*, CProperty*, uint32_t) { return 0; }
int CSiteDesignSet::ApplyPropertyChange(CEquipment*, CProperty*, uint32_t, uint32_t) { return 0; }
void CSiteDesignSet::RunDesignChecks(int, int, CEquipment*) {}
bool CSiteDesignSet::ApplyEnvironmentRules(CEquipment*, bool, bool) { return false; }
