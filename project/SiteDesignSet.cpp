#include "project/SiteDesignSet.h"

#include "control/HalcyrinApp.h"
#include "project/Equipment.h"

CSiteDesignSet::CSiteDesignSet(CSite* owner) : m_ruleLogic(theApp.m_ruleLogic), m_pOwnerSite(owner) {}

CSiteDesignSet::~CSiteDesignSet() = default;

CEquipment* CSiteDesignSet::FindEquipmentById(int32_t id, bool withPlugins) const {
    (void)withPlugins;  // instances hold no plug-ins yet
    for (CEquipment* item : m_equipment)
        if (item && item->m_nEquipmentId == id) return item;
    return nullptr;
}

void CSiteDesignSet::AddMiscPartForPart(double quantity, int32_t partId) {
    // The design set's misc parts come with the misc-part work.
    (void)quantity;
    (void)partId;
}
