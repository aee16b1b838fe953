#include "project/Equipment.h"

#include "catalog/Port.h"
#include "catalog/Property.h"

IMPLEMENT_DYNAMIC(CEquipment, CPart)

CEquipment::CEquipment() = default;

CEquipment::~CEquipment() = default;

CProperty* CEquipment::FindProperty(int32_t propertyId) const {
    for (CProperty* property : m_properties)
        if (property && property->m_nPropertyId == propertyId) return property;
    return nullptr;
}

int32_t CEquipment::GetEffectiveStatus() const { return m_nEquipStatus; }

void CEquipment::ApplySpecialProperties() {}

CPort* CEquipment::FindPort(int32_t) const { return nullptr; }

bool CEquipment::IsPassThrough() const { return false; }
