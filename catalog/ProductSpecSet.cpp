#include "catalog/ProductSpecSet.h"

#include "catalog/Product.h"
#include "catalog/Property.h"

// --- includes of the physical-layer records ---
// --- end of physical-layer includes ---

CProductSpecSet::CProductSpecSet() { CreateSystemProperties(); }

CProductSpecSet::~CProductSpecSet() = default;
