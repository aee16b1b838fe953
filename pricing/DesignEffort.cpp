#include "pricing/DesignEffort.h"

#include "catalog/Property.h"
#include "project/Organization.h"

IMPLEMENT_DYNAMIC(CDesignEffort, CObject)

CDesignEffort::CDesignEffort() = default;
CDesignEffort::~CDesignEffort() = default;

CProperty* CDesignEffort::FindProperty(int32_t propertyId) const {
    for (CProperty* property : m_properties)
        if (property && property->m_nPropertyId == propertyId) return property;
    return nullptr;
}

void CDesignEffort::AddMiscPart(double quantity, int32_t partId) {
    // The quote-level misc parts come with the quote work.
    (void)quantity;
    (void)partId;
}
