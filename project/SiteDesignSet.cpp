#include "project/SiteDesignSet.h"

#include "project/Equipment.h"

CSiteDesignSet::CSiteDesignSet(CSite* owner) : m_pOwnerSite(owner) {}

CSiteDesignSet::~CSiteDesignSet() = default;

CEquipment* CSiteDesignSet::FindEquipmentById(int32_t id, bool withPlugins) const {
    (void)withPlugins;  // instances hold no plug-ins yet
    for (CEquipment* item : m_equipment)
        if (item && item->m_nEquipmentId == id) return item;
    return nullptr;
}
