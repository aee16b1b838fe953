// CPort's members that reach the open project or an equipment instance (and
// the traffic's signal resolution through a connection): the walk along
// pass-through chains, the traffic choice that marks the instance, the cable
// test that looks at the instance's product, and the open project's flags.

#include "catalog/CableParam.h"
#include "catalog/CoreSignals.h"
#include "catalog/Port.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductStore.h"
#include "catalog/Signal.h"
#include "foundation/AppState.h"
#include "foundation/Tolerance.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/VoklaDoc.h"

// Gives 0 with no document or no header, so callers see every flag as clear when nothing is open.
uint32_t GetOpenProjectFlags() {
    const CVoklaDocCore* doc = theApp.m_pDoc;
    return doc && doc->m_pSystem ? doc->m_pSystem->m_dwFlags : 0;
}

namespace {

constexpr uint32_t PWRTYPE_POLYPHASE_MASK = 0xFF00;
constexpr uint32_t SIGNALSELECT_NONE_FITS = 0x1;
constexpr uint32_t SIGNALSELECT_NONE_FITS_POLYPHASE = 0x2;

// PWRTYPE of the item's site (its low word holds the polyphase bits).
uint32_t GetSitePowerType(const CEquipment* item) {
    // A missing item, design set or site gives 0, which the caller treats as a site without
    // polyphase power.
    const CSite* site = item && item->m_pDesignSet ? item->m_pDesignSet->m_pOwnerSite : nullptr;
    return site ? uint32_t(site->m_qwPwrType) : 0;
}

bool HasCableType(const CCableParam& set) {
    for (int32_t type : set.m_nCableType)
        if (type != 0) return true;
    return false;
}

// True when a type of the set also stands in the required parameters with the same flag. Slots
// need not line up, and empty slots (0) are passed over.
bool CableTypesMeet(const CCableParam& set, const CCableParam& required) {
    for (int i = 0; i < kCableTypeSlots; ++i) {
        if (set.m_nCableType[i] == 0) continue;
        // Bit i of the flags belongs to slot i. Type 7 in slot 1 of the set with bit 1 on meets
        // type 7 in required slot 0 only if bit 0 is on there.
        const bool standard = (set.m_dwFlags >> i) & 1u;
        for (int j = 0; j < kCableTypeSlots; ++j) {
            if (required.m_nCableType[j] == 0 || required.m_nCableType[j] != set.m_nCableType[i]) continue;
            if (bool((required.m_dwFlags >> j) & 1u) == standard) return true;
        }
    }
    return false;
}

}  // namespace

// A linked traffic resolves its core signal through the far port's connection.
CSignalPort* CPortTraffic::GetPortSignal(bool resolve) {
    // The lookup by port signal id is kept, so it runs again only while it has found nothing.
    if (m_pPortSignal == nullptr && theApp.m_pProductSpecSet != nullptr)
        m_pPortSignal = theApp.m_pProductSpecSet->FindPortSignal(m_nPortSig);
    if (m_pPortSignal == nullptr) return nullptr;
    if (!resolve) return m_pPortSignal;
    // Without a live link a private copy, if there is one, still goes before the shared signal.
    if (!(m_nFlags & TRAFFICFLAG_LINKED) || m_pLinkedPort == nullptr)
        return m_pPrivateSignal ? m_pPrivateSignal : m_pPortSignal;

    // The core id is overwritten below, so this is done on a copy; otherwise the signal found in
    // the product store would change for its other users.
    if (m_pPrivateSignal == nullptr) m_pPrivateSignal = new CSignalPort(*m_pPortSignal);
    CPort* linked = m_pLinkedPort;
    int32_t core;
    if (linked->m_pConnection == nullptr) {
        core = linked->m_nActiveId;
    } else if (m_bResolving) {
        // Reached when GetTrafficId below has led back to this same traffic. The fixed id ends the
        // recursion, and the outer call then sets the final core id.
        core = CORESIGNAL_RESOLUTION_LOOP;
    } else {
        // Clears the mark on every way out of the block, also by an exception; a mark left on
        // would make later calls report a loop.
        struct Guard {
            uint8_t& mark;
            ~Guard() { mark = 0; }
        } guard{m_bResolving};
        m_bResolving = 1;
        core = linked->m_pConnection->GetTrafficId();
    }
    // An unconnected far port with no active signal keeps core id 0 and is not turned into a phase
    // type.
    if ((linked->m_pConnection != nullptr || linked->m_nActiveId != 0) &&
        (m_nFlags & (TRAFFICFLAG_PHASE | TRAFFICFLAG_PHASE_NEUTRAL)))
        core = GetCoreSignalPhaseType(core, (m_nFlags & TRAFFICFLAG_PHASE_NEUTRAL) != 0);
    m_pPrivateSignal->m_nCoreId = core;
    return m_pPrivateSignal;
}

// A disabled port is never free and an unconnected one is. A connected port can be free only in
// the functional view, where pass-through items are looked through.
bool CPort::IsFreeAlongChain() const {
    if (!m_bEnabled) return false;
    if (!m_bConnected) return true;
    if (!IsFunctionalViewOn() || m_pConnection == nullptr) return false;
    // Free when the chain through pass-through items ends at a free port.
    const ChainWalkResult walk = WalkChain(nullptr, const_cast<CPort*>(this), false, {});
    return walk.end == ChainEnd::Open && walk.port && walk.port->m_bEnabled && !walk.port->m_bConnected;
}

// Sets the active id from the first enabled traffic that fits a generic core signal. Core signals
// are tried from the end of the store's list, so a later one wins over an earlier one.
void CPort::SelectTrafficForCoreSignals(CEquipment* item) {
    m_nActiveId = 0;
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (store != nullptr) {
        store->LoadSignalDefinitions();
        for (int i = store->m_coreSignals.GetSize() - 1; i >= 0; --i) {
            const CSignalCore* core = store->m_coreSignals[i];
            if (core->m_nCoreId == 0 || core->m_nCoreId >= CORESIGNAL_GENERIC_LIMIT) continue;
            if (!(core->m_nFlags & CORESIGNAL_FLAG_GENERIC) ||
                (core->m_nFlags & (CORESIGNAL_FLAG_NOT_STRICT | CORESIGNAL_FLAG_EXCLUDED)))
                continue;
            for (CPortTraffic* traffic : m_traffic) {
                if (!traffic->m_bEnabled) continue;
                if (!IsCoreSignalTypeCompatible(core->m_nCoreId, traffic->GetCoreSignalId(true), false)) continue;
                // The active id has two meanings: a traffic id on ports with a connect id, a core
                // signal id on the others.
                m_nActiveId = m_nConnectId != 0 ? traffic->m_nTrafficId : core->m_nCoreId;
                return;
            }
        }
    }
    // Nothing fitted and the active id stays 0. The mark is only added to the item here; earlier
    // marks are not cleared.
    if (m_nConnectId == 0 && item != nullptr)
        item->m_dwSignalSelection |= (GetSitePowerType(item) & PWRTYPE_POLYPHASE_MASK) ? SIGNALSELECT_NONE_FITS_POLYPHASE
                                                                                       : SIGNALSELECT_NONE_FITS;
}

bool CPort::SupportsCableParam(const CCableParam* required, CEquipment* item, CSignalPort* portSignal,
                               bool classOnly) const {
    // Without a required set, one fitting set of the given port signal is enough.
    if (required == nullptr) {
        if (portSignal == nullptr) return false;
        for (const CCableParam* set : portSignal->m_cableParams)
            if (SupportsCableParam(set, item, portSignal, classOnly)) return true;
        return false;
    }
    const int32_t product = item ? item->m_nProductId : 0;
    // These items take any cable, so the port's own signal is not looked at.
    if (product == PRODUCTID_PATH_ENDPOINT) return true;
    if (product == PRODUCTID_USER_ITEM && !item->IsPassThrough()) return true;

    CPortTraffic* traffic = FindTraffic(0, true);
    if (traffic == nullptr) return false;
    const CSignalPort* signal = traffic->GetPortSignal(true);
    if (signal == nullptr) return false;
    const bool requiredOptical = (required->m_dwFlags & CABLEPARAM_OPTICAL) != 0;
    for (const CCableParam* set : signal->m_cableParams) {
        const bool optical = (set->m_dwFlags & CABLEPARAM_OPTICAL) != 0;
        // With classOnly the first set decides alone: optical must match optical, and outside the
        // user-defined products the requirement must name a cable type. Diameters and the types
        // themselves are not compared.
        if (classOnly) {
            if (optical != requiredOptical) return false;
            if (product != PRODUCTID_USER_ITEM && product != PRODUCTID_USER_ENCLOSURE && !HasCableType(*required))
                return false;
            return true;
        }
        if (optical != requiredOptical) continue;
        // Optical sets need matching diameters and at least the required quality, within the
        // tolerance: for a required 500, a set with 500 passes and one with 200 does not.
        if (optical && (!IsEqual(set->m_fDiaMin, required->m_fDiaMin) || !IsEqual(set->m_fDiaMax, required->m_fDiaMax) ||
                        set->m_fQuality <= required->m_fQuality - kTolerance))
            continue;
        if (CableTypesMeet(*set, *required)) return true;
    }
    return false;
}
