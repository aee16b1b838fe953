#include "rules/DiscoverySupport.h"

// The parts-list search is not built yet: nothing is found, nothing added.
bool CDiscoverySupport::Build(const CString&, bool, CProduct*) { return false; }

CEquipment* CDiscoverySupport::Apply(CSiteDesignSet*) { return nullptr; }
