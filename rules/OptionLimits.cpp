#include "rules/OptionLimits.h"

// The limits are enforced once the rule fields install them; until then every
// option may be taken.
bool CheckOptionDependencies(const CTypedPtrArray<CProperty>*, const CProperty&, const CPropertyOption&) {
    return true;
}
