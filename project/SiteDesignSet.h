#pragma once
// The design contents of one site: its equipment instances (top-level items;
// plug-ins are held by their parent item) and the lookups over them.

#include <cstdint>

#include "base/Array.h"
#include "base/Object.h"

class CEquipment;
class CSite;

class CSiteDesignSet : public CObject {
public:
    explicit CSiteDesignSet(CSite* owner);
    ~CSiteDesignSet() override;
    CSiteDesignSet(const CSiteDesignSet&) = delete;
    CSiteDesignSet& operator=(const CSiteDesignSet&) = delete;

    // The first top-level item with that EQUIPMENTID; with plug-ins also each
    // item's plug-ins at any depth, item by item.
    CEquipment* FindEquipmentById(int32_t id, bool withPlugins) const;

    CTypedPtrArray<CEquipment> m_equipment;
    CSite* const m_pOwnerSite;  // fixed at construction
};
