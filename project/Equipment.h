#pragma once
// An equipment instance in a design set: a catalog product of a model version
// placed in a design, with its own copy of the product's properties.

#include <cstdint>

#include "base/Array.h"
#include "base/String.h"
#include "catalog/Part.h"

class CPort;
class CProduct;
class CProperty;
class CSiteDesignSet;

class CEquipment : public CPart {
    DECLARE_DYNAMIC(CEquipment)
public:
    CEquipment();
    CEquipment(const CEquipment&) = delete;
    CEquipment& operator=(const CEquipment&) = delete;
    ~CEquipment() override;

    // The first property with the id, or none.
    CProperty* FindProperty(int32_t propertyId) const;
    // EQUIPSTATUS; -1 (per parent) is returned as it stands for now.
    int32_t GetEffectiveStatus() const;
    // Copies Status, ID # and Mounting into the item's fields.
    void ApplySpecialProperties();
    // The port with that PORTID; none for now.
    CPort* FindPort(int32_t portId) const;
    // Whether connections pass through the item; false for now.
    bool IsPassThrough() const;

    int32_t m_nEquipmentId = 0;
    int32_t m_nEquipStatus = 0;
    uint32_t m_dwEquipFlags = 0x3000000;
    int32_t m_nContainerId = 0;
    int32_t m_nParent = 0;
    int32_t m_nExtLinkId = 0;
    int32_t m_nChildNumber = 0;
    int32_t m_nProductId = 0;
    int32_t m_nModelVersion = 0;
    CTypedPtrArray<CProperty> m_properties;
    CTypedPtrArray<CPort> m_ports;
    uint32_t m_dwSignalSelection = 0;  // 0x1, 0x2: a port found no traffic for the generic core signals
    CProduct* m_pModel = nullptr;  // not owned
    CSiteDesignSet* m_pDesignSet = nullptr;  // the owner, not owned
    CString m_strBVLabel;           // the model's block-view label
};
