#include "catalog/Product.h"
#include "catalog/ProductSpecSet.h"

// Finds a loaded model only; fetching, the listing's current version and the
// failure prompts come with the product-file loader.
CProduct* CProductSpecSet::GetProduct(int32_t productId, int32_t modelVersion, bool, bool, bool) {
    for (CProduct* product : m_products)
        if (product->m_nProductId == productId && product->m_nModelVer == modelVersion) return product;
    return nullptr;
}
