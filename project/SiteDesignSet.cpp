#include "project/SiteDesignSet.h"

#include "control/HalcyrinApp.h"
#include "project/Equipment.h"

CSiteDesignSet::CSiteDesignSet(CSite* owner) : m_ruleLogic(theApp.m_ruleLogic), m_pOwnerSite(owner) {}

CSiteDesignSet::~CSiteDesignSet() = default;

CEquipment* CSiteDesignSet::FindEquipmentById(int32_t id, bool withPlugins) const {
    for (CEquipment* item : m_equipment) {
        if (item == nullptr) continue;
        if (item->m_nEquipmentId == id) return item;
        // Without the design search, so that a synced set's fallback cannot come back here.
        if (withPlugins)
            if (CEquipment* found = item->FindDescendantById(id, false, false)) return found;
    }
    return nullptr;
}

void CSiteDesignSet::AddMiscPartForPart(double quantity, int32_t partId) {
    // The design set's misc parts come with the misc-part work.
    (void)quantity;
    (void)partId;
}

void CSiteDesignSet::BuildGenericPorts(CEquipment*, bool) {}

double CSiteDesignSet::ApplyOptionAccessories(CEquipment*, int32_t, double quantity, uint32_t) { return quantity; }
