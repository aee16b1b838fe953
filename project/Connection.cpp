/*
 * Stores cable connections between equipment ports, ties them to the live items and ports, and
 * derives their status, length, traffic and label. Reading fills in ids and port keys only; Relink
 * then turns these into pointers and marks the ports, and the derived values and chain walks work
 * from those links. WalkChain goes from port to port through pass-through items, and the
 * connection array uses it to build its functional list, which joins the outer ends of each chain.
 * That list is cached and must be dropped before the stored list changes, because it points into
 * it.
 */
#include "project/Connection.h"

#include <algorithm>

#include "catalog/Cable.h"
#include "catalog/Part.h"
#include "catalog/Port.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductStore.h"
#include "catalog/Property.h"
#include "catalog/Signal.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "project/Equipment.h"
#include "project/EquipmentConstants.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/VoklaDoc.h"

IMPLEMENT_DYNAMIC(CConnection, CObject)

namespace {

constexpr uint32_t CORESIGNAL_FLAG_USE_OTHER_END = 0x400;  // the signal of end B decides
// Manufacturers whose cables the edition of client 101 counts as its own.
constexpr int32_t kOwnCableMakers[] = {101, 13, 0x0CA00002};

// An index, when given, is the sole source: an id it lacks gives null without a search of the set.
CEquipment* FindTopLevel(const CSiteDesignSet* set, CTopLevelItems* items, int32_t id) {
    if (items) return items->Find(id);
    return set ? set->FindEquipmentById(id, false) : nullptr;
}

// The item that owns the port: the end item or its plug-in with the port's id.
const CEquipment* PortOwner(const CEquipment* item, const CPort* port) {
    if (item == nullptr || port == nullptr) return item;
    return item->GetPortOwner(port);
}

CString EndLabel(CEquipment* item, CPort* port) {
    CString text = item ? item->BuildLabel(0) : CString(L"[unknown]");
    if (item && port) text += FormatString(L" [%s]", port->GetDisplayLabel(0));
    return text;
}

}  // namespace

int32_t PortKeyOnItem(const CEquipment* item, const CPort* port) {
    // The high half stays 0 when the port belongs to the item itself or no item is given. Where
    // the two helpers leave the numbers unchanged, port 3 of plug-in 5 gets the key 0x50003, and
    // port 3 of the item itself gets 3. The port must not be null.
    const uint32_t owner = item && port->m_nEquipId != item->m_nEquipmentId ? PortKeyIdBits(port->m_nEquipId) : 0;
    return int32_t(owner << 16 | PortKeyPort(uint32_t(port->m_nPortId)));
}

CEquipment* CTopLevelItems::Find(int32_t id) {
    // The index is rebuilt when it was invalidated or when the set's removal counter has moved
    // since the last build, as the pointers held here may then be out of date.
    if (!m_built || m_nValidations != m_set.m_nRemovalValidations) {
        m_nValidations = m_set.m_nRemovalValidations;
        m_byId.clear();
        m_items.clear();
        // Ids are mostly small and dense: a table by id, else a hash.
        int32_t highest = 0;
        m_bDense = true;
        for (const CEquipment* item : m_set.m_equipment) {
            if (item == nullptr) continue;
            m_bDense = m_bDense && item->m_nEquipmentId > 0;
            highest = std::max(highest, item->m_nEquipmentId);
        }
        // The table may have up to four slots per list entry plus 1024. With 10 entries a highest
        // id of 1064 still uses the table, while 1065 goes to the hash. One id of zero or below
        // also forces the hash, since ids serve as indexes.
        m_bDense = m_bDense && highest <= 4 * m_set.m_equipment.GetSize() + 1024;
        if (m_bDense)
            m_byId.assign(size_t(highest) + 1, nullptr);
        else
            m_items.reserve(size_t(m_set.m_equipment.GetSize()));
        // Both forms keep the first item of a repeated id: emplace leaves an existing entry alone,
        // and the table is filled only where it is still null.
        for (CEquipment* item : m_set.m_equipment) {
            if (item == nullptr) continue;
            if (!m_bDense)
                m_items.emplace(item->m_nEquipmentId, item);
            else if (m_byId[size_t(item->m_nEquipmentId)] == nullptr)
                m_byId[size_t(item->m_nEquipmentId)] = item;
        }
        m_built = true;
    }
    if (m_bDense) return id > 0 && size_t(id) < m_byId.size() ? m_byId[size_t(id)] : nullptr;
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second;
}

bool IsFunctionalViewOn() { return (GetOpenProjectFlags() & SYSTEMFLAG_FUNCTIONAL_VIEW) != 0; }

// --- the record ---

CConnection::CConnection(CSiteDesignSet* owner) : m_pOwner(owner) {}

bool CConnection::Exchange(CFileXML& file) {
    // Keep FLAGS ahead of the route. Reading POINTS looks at CONNFLAG_ROUTE in m_dwFlags, so with
    // the flags arriving later the points would not be parsed. FRAC is tried on reading only and
    // is never written.
    return file.ExchangeInt("CONNECTIONID", m_nConnectionId) ||
           file.ExchangeInt("DESIGNID", m_nDesignId) ||
           file.ExchangeInt("SITEID_A", m_nSiteIdA) ||
           file.ExchangeInt("SITEID_B", m_nSiteIdB) ||
           file.ExchangeInt("EQUIPID_A", m_nEquipIdA) ||
           file.ExchangeInt("EQUIPID_B", m_nEquipIdB) ||
           file.ExchangeInt("PORTID_A", m_nPortIdA) ||
           file.ExchangeInt("PORTID_B", m_nPortIdB) ||
           file.ExchangeInt("STATUS", m_nStatus) ||
           file.ExchangeInt("CABLEID", m_nCableId) ||
           file.ExchangeInt("CABLECOUNT", m_nCableCount) ||
           file.ExchangeDouble("LENGTH", m_fLength) ||
           file.ExchangeInt("RULEID", m_nRuleId, true) ||
           file.ExchangeUInt64("LAYERCODE", m_qwLayerCode, true) ||
           file.ExchangeInt("PORTCOUNT", m_nPortCount, true) ||
           file.ExchangeBool("COMPLEX", m_bComplex) ||
           file.ExchangeBool("SELECTED", m_bSelected) ||
           file.ExchangeInt("VIRT_BV_AX", m_nVirtBvAx) ||
           file.ExchangeInt("VIRT_BV_AY", m_nVirtBvAy) ||
           file.ExchangeInt("VIRT_BV_BX", m_nVirtBvBx) ||
           file.ExchangeInt("VIRT_BV_BY", m_nVirtBvBy) ||
           file.ExchangeInt("VIRT_PV_AX", m_nVirtPvAx) ||
           file.ExchangeInt("VIRT_PV_AY", m_nVirtPvAy) ||
           file.ExchangeInt("VIRT_PV_BX", m_nVirtPvBx) ||
           file.ExchangeInt("VIRT_PV_BY", m_nVirtPvBy) ||
           file.ExchangeInt("QTYMULT", m_nQtyMult) ||
           file.ExchangeInt("GROUPID", m_nGroupId) ||
           file.ExchangeUInt("USERCOLOR", m_dwUserColor) ||
           file.ExchangeString("USERLABEL", m_strUserLabel) ||
           file.ExchangeString("CABLELABELA", m_strCableLabelA) ||
           file.ExchangeString("CABLELABELB", m_strCableLabelB) ||
           file.ExchangeString("CABLEDESC", m_strCableDesc) ||
           file.ExchangeUInt("FLAGS", m_dwFlags) ||
           ExchangeRoute(file) ||
           (!file.IsWriting() && file.ExchangeDouble("FRAC", m_fFrac));
}

void CConnection::RebuildPointsText() {
    // Two points (12,30) and (40,30) give "12,30|40,30|". Without CONNFLAG_ROUTE the text ends up
    // empty even if m_route holds points, and POINTS is then left out on writing.
    m_strPoints.Empty();
    if (!(m_dwFlags & CONNFLAG_ROUTE)) return;
    for (const CPoint& point : m_route) m_strPoints += FormatString(L"%d,%d|", point.x, point.y);
}

bool CConnection::ExchangeRoute(CFileXML& file) {
    // Writing returns false so that the chain in Exchange runs on to its end. Reading returns true
    // once a tag has been used here, including the whole FRAGMENTS block.
    if (file.IsWriting()) {
        RebuildPointsText();
        if (!m_strPoints.IsEmpty()) file.ExchangeString("POINTS", m_strPoints);
        file.WriteTag("FRAGMENTS");
        for (CConnectionFragment& fragment : m_fragments) {
            file.WriteTag("FRAGMENT");
            file.ExchangeInt("EQUIPID", fragment.m_nEquipId);
            file.ExchangeInt("PORTID", fragment.m_nPortId);
            file.ExchangeInt("TRAFFICID", fragment.m_nTrafficId);
            file.WriteTag("/FRAGMENT");
        }
        file.WriteTag("/FRAGMENTS");
        return false;
    }
    if (file.ExchangeString("POINTS", m_strPoints)) {
        if (m_dwFlags & CONNFLAG_ROUTE) {
            m_route.clear();
            const std::wstring& text = std::as_const(m_strPoints).str();
            size_t start = 0;
            // The text ends in '|', which must not yield an extra point. In "1,2|3,4|" the pieces
            // end at 3 and 7, start becomes 4 and then 8, and 8 is the length, so the loop stops
            // after two points.
            while (start < text.size()) {
                size_t end = text.find(L'|', start);
                if (end == std::wstring::npos) end = text.size();
                const std::wstring piece = text.substr(start, end - start);
                const size_t comma = piece.find(L',');
                // A piece without ',' names no point.
                if (comma != std::wstring::npos)
                    m_route.push_back(CPoint(ReadDecimalInt(CString(piece.substr(0, comma).c_str())),
                                             ReadDecimalInt(CString(piece.substr(comma + 1).c_str()))));
                start = end + 1;
            }
        }
        return true;
    }
    if (!file.IsTag("FRAGMENTS")) return false;
    m_fragments.clear();
    // Declared outside the loop because a fragment's fields arrive as separate tags: the opening
    // tag resets it, the fields fill it, and the closing tag stores it. A fragment whose equipment
    // id is still 0 is dropped.
    CConnectionFragment fragment;
    while (file.NextTag("/FRAGMENTS")) {
        if (file.IsTag("FRAGMENT")) {
            fragment = CConnectionFragment();
        } else if (file.IsTag("/FRAGMENT")) {
            if (fragment.m_nEquipId != 0) m_fragments.push_back(fragment);
        } else {
            (void)(file.ExchangeInt("EQUIPID", fragment.m_nEquipId) || file.ExchangeInt("PORTID", fragment.m_nPortId) ||
                   file.ExchangeInt("TRAFFICID", fragment.m_nTrafficId));
        }
    }
    return true;
}

void CConnection::Read(CFileXML& file) {
    while (file.NextTag("/CONNECTION")) Exchange(file);
}

void CConnection::Write(CFileXML& file) {
    file.WriteTag("CONNECTION");
    Exchange(file);
    file.WriteTag("/CONNECTION");
}

// --- ends ---

void CConnection::GetOtherEnd(const CEquipment* item, const CPort* port, CEquipment*& farItem,
                              CPort*& farPort) const {
    farItem = nullptr;
    farPort = nullptr;
    if (port == nullptr) return;
    // The item matters only when both ends have the same port, as in the open connections made by
    // the functional view. Otherwise the port alone decides, even if the item given is not the one
    // at that end. A port at neither end leaves both results null.
    if (port == m_pPortA && (item == nullptr || item == m_pItemA || m_pPortB != port)) {
        farItem = m_pItemB;
        farPort = m_pPortB;
    } else if (port == m_pPortB) {
        farItem = m_pItemA;
        farPort = m_pPortA;
    }
}

void CConnection::AttachPort(CPort* port) const {
    // Overwrites whatever connection the port carried, so callers check that first. The cast is
    // needed because the port keeps a non-const pointer while this method changes nothing in the
    // connection.
    port->m_bConnected = true;
    port->m_nConnectId = m_nConnectionId;
    port->m_pConnection = const_cast<CConnection*>(this);
}

bool CConnection::EndsOn(const CEquipment* item) const {
    if (item == nullptr) return false;
    // The descendant is looked up by id but compared by pointer, so another item that happens to
    // have the same id does not count as an end.
    for (const CEquipment* end : {m_pItemA, m_pItemB})
        if (end && (end == item || item->FindDescendantById(end->m_nEquipmentId, false, false) == end)) return true;
    return false;
}

void CConnection::NormalizeDirection() {
    // A patterned copy is ordered by the id of the item it is patterned after, not by its own id.
    // The port keys decide between equal order keys.
    auto orderKey = [](const CEquipment* item, int32_t equipId) {
        return item && item->IsPatternedCopy() ? item->m_nPatternAfterId : equipId;
    };
    const int32_t keyA = orderKey(m_pItemA, m_nEquipIdA);
    const int32_t keyB = orderKey(m_pItemB, m_nEquipIdB);
    if (keyA < keyB || (keyA == keyB && m_nPortIdA < m_nPortIdB)) return;
    // With order keys 9 at A and 4 at B the ends change places. The fraction and the route run
    // from A to B, so they turn with them: 0.25 becomes 0.75 and the last point becomes the first.
    // The text is rebuilt to match the turned route.
    std::swap(m_nEquipIdA, m_nEquipIdB);
    std::swap(m_nPortIdA, m_nPortIdB);
    std::swap(m_pItemA, m_pItemB);
    std::swap(m_pPortA, m_pPortB);
    m_fFrac = 1 - m_fFrac;
    std::reverse(m_route.begin(), m_route.end());
    RebuildPointsText();
}

void CConnection::NotifyEnds() {
    // A port that meanwhile carries another connection is left as it is; clearing it would cut
    // that one off.
    auto clear = [this](CPort* port) {
        if (port && port->m_pConnection == this) port->ClearConnection();
    };
    clear(m_pPortA);
    clear(m_pPortB);
    // A fragment's item may have gone since the re-link: only ports still on a listed item are touched
    // (an end's port was seen to above).
    for (CConnectionFragment& fragment : m_fragments) {
        if (fragment.m_pPort && fragment.m_pPort != m_pPortA && fragment.m_pPort != m_pPortB && m_pOwner &&
            m_pOwner->m_equipment.Find(fragment.m_pItem) >= 0 && fragment.m_pItem->m_ports.Find(fragment.m_pPort) >= 0)
            clear(fragment.m_pPort);
        fragment.m_pItem = nullptr;
        fragment.m_pPort = nullptr;
    }
    // The counts are updated last, when the ports have already been let go. An item without a
    // pattern master is passed over.
    for (CEquipment* item : {m_pItemA, m_pItemB})
        if (item)
            if (auto* master = const_cast<CEquipment*>(item->GetPatternMaster())) master->UpdatePortUsageCounts();
}

// --- re-linking ---

bool CConnection::RedirectEnd(CEquipment* item, CPort*& port, int32_t& key) {
    if (item == nullptr || port == nullptr || !(port->m_dwFlags & PORTFLAG_REDIRECT_TO_SLOT)) return false;
    // Looks for the slot that holds the plug-in owning this port, so that the cable can end on the
    // slot instead. Both port and key are references to the connection's own end fields, so
    // changing them here moves the end.
    CPort* slot = item->FindSlotPortHolding(port->m_nEquipId, false);
    std::vector<const CPort*> met;
    // Goes on to the next available port while the current slot's port-member property has a code
    // that is set and differs from its default. The list of slots met stops the walk if it comes
    // round to one of them again.
    while (slot && (slot->m_dwFlags & PORTFLAG_SLOT_CABLES)) {
        if (std::find(met.begin(), met.end(), slot) != met.end()) break;
        met.push_back(slot);
        const CEquipment* named = item->FindDescendantById(slot->m_nEquipId, false, false);
        if (named == nullptr && slot->m_nEquipId == item->m_nEquipmentId) named = item;
        const CProperty* list = named ? named->FindProperty(slot->m_nPortId & 0xFFFF, false, true) : nullptr;
        if (list == nullptr || !(list->m_dwFlags2 & PROPFLAG2_PORT_MEMBER) || list->m_strCode.IsEmpty() ||
            list->m_strCode == list->m_strCodeDef)
            break;
        CPort* next = item->FindNextAvailablePort(slot);
        if (next == nullptr) break;
        slot = next;
    }
    // Landing on the end's own port is no redirection.
    if (slot == nullptr || slot == port || !(slot->m_dwFlags & PORTFLAG_SLOT_CABLES)) return false;
    // Carries the active traffic over to the slot when the slot has a matching one; otherwise the
    // slot keeps its own choice.
    CPortTraffic* active = port->FindTraffic(port->m_nActiveId);
    if (CPortTraffic* match = active ? slot->FindTraffic(0, false, active) : nullptr) slot->m_nActiveId = match->m_nTrafficId;
    slot->m_pPlugin = nullptr;
    const int32_t newKey = PortKeyOnItem(item, slot);
    // Must run before key is overwritten, since the fragments are matched on the old key. The old
    // port is likewise released before port is changed. The slot is not attached here; the next
    // round in Relink does that.
    for (CConnectionFragment& fragment : m_fragments)
        if (fragment.m_nPortId == key) fragment.m_nPortId = newKey, fragment.m_nTrafficId = slot->m_nActiveId;
    if (port->m_pConnection == this) port->ClearConnection();
    key = newKey;
    port = slot;
    return true;
}

bool CConnection::RelinkOnce(CSiteDesignSet* designSet, CTopLevelItems* items, bool report, bool redirect,
                             bool& redirected) {
    redirected = false;
    m_pItemA = FindTopLevel(designSet, items, m_nEquipIdA);
    m_pItemB = FindTopLevel(designSet, items, m_nEquipIdB);
    m_pPortA = m_pItemA ? m_pItemA->FindPort(uint32_t(m_nPortIdA), report) : nullptr;
    m_pPortB = m_pItemB ? m_pItemB->FindPort(uint32_t(m_nPortIdB), report) : nullptr;
    // A connection without fragments gets one for each end, so the loop further down has both ends
    // to link. This happens even if the re-link then fails.
    if (m_fragments.empty()) {
        m_fragments.push_back({m_nEquipIdA, m_nPortIdA, 0});
        m_fragments.push_back({m_nEquipIdB, m_nPortIdB, 0});
    }
    // A port that carries another connection cannot take this one.
    auto held = [this](const CPort* port) { return port && port->m_pConnection && port->m_pConnection != this; };
    const bool refused = held(m_pPortA) || held(m_pPortB);
    if (m_pPortA == nullptr || m_pPortB == nullptr || refused) {
        // The message is built before the ports are reset, so a refused connection can still be
        // reported with its port labels.
        if (report && designSet)
            designSet->m_strConnectionMessage +=
                FormatString(L"   - unable to restore connection between %s and %s\n", EndLabel(m_pItemA, m_pPortA),
                             EndLabel(m_pItemB, m_pPortB));
        // On refusal both links are dropped, so this connection does not keep pointing at a port
        // that another one holds. When a port is merely missing, the end that was found stays
        // linked.
        if (refused) m_pPortA = m_pPortB = nullptr;
        return false;
    }
    for (CConnectionFragment& fragment : m_fragments) {
        fragment.m_pItem = FindTopLevel(designSet, items, fragment.m_nEquipId);
        fragment.m_pPort = fragment.m_pItem ? fragment.m_pItem->FindPort(uint32_t(fragment.m_nPortId), true) : nullptr;
        // A fragment port held by another connection keeps it and does not make the re-link fail;
        // only the two end ports can do that.
        if (fragment.m_pPort && !held(fragment.m_pPort)) AttachPort(fragment.m_pPort);
    }
    AttachPort(m_pPortA);
    AttachPort(m_pPortB);
    // Ends may change places here, so this comes before the redirection, which passes each end's
    // port and key by reference.
    NormalizeDirection();
    if ((m_dwFlags & CONNFLAG_LENGTH_FROM_PORT) &&
        ((m_pPortA->m_dwFlags | m_pPortB->m_dwFlags) & PORTFLAG_RECHECK_ON_LINK) && designSet)
        designSet->RecheckConnection(this);
    if (redirect) {
        redirected = RedirectEnd(m_pItemA, m_pPortA, m_nPortIdA);
        // The call stands to the left of the || so that end B is handled even when end A was
        // already redirected.
        redirected = RedirectEnd(m_pItemB, m_pPortB, m_nPortIdB) || redirected;
    }
    // Only a port with no active traffic yet and a flagged core signal gets a selection, so an
    // earlier choice is kept. The ends are read after any redirection.
    for (auto [item, port] : {std::pair{m_pItemA, m_pPortA}, std::pair{m_pItemB, m_pPortB}})
        if (port && port->m_nActiveId == 0 && port->HasFlaggedCoreSignal(false, false))
            port->SelectTrafficForCoreSignals(item);
    return true;
}

bool CConnection::Relink(CSiteDesignSet* designSet, bool report, CTopLevelItems* items) {
    bool redirected = false;
    for (int round = 0;; ++round) {
        // Rounds 0 to 3 may redirect and round 4 may not, so there are at most five passes. Each
        // redirection needs another pass, because the new slot port has yet to be looked up,
        // checked and attached.
        const bool ok = RelinkOnce(designSet, items, report, round < kMaxRelinkRedirections, redirected);
        if (!ok || !redirected) return ok;
    }
}

// --- derived values ---

int32_t CConnection::GetEffectiveStatus() const {
    // A stored status other than -1 wins. Otherwise the items owning the end ports decide, with a
    // missing end counting as 0: ends 3 and 2 give 2, ends 2 and 0 give 0, and a 1 at either end
    // gives 1.
    if (m_nStatus != -1) return m_nStatus;
    auto statusOf = [](const CEquipment* item, const CPort* port) {
        const CEquipment* owner = PortOwner(item, port);
        return owner ? owner->GetEffectiveStatus() : 0;
    };
    const int32_t a = statusOf(m_pItemA, m_pPortA);
    const int32_t b = statusOf(m_pItemB, m_pPortB);
    if (a == 1) return 1;
    if (a >= 2 && b >= 2) return 2;
    return b == 1 ? 1 : 0;
}

int32_t CConnection::GetCablePartId() const {
    if (m_nCableId == 0) return 0;
    // The flag changes what m_nCableId refers to: with it the id is already a part id, without it
    // the id names a cable that must be looked up to get its part.
    if (m_dwFlags & CONNFLAG_CABLE_IS_PART) return m_nCableId;
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    const CCable* cable = store ? store->GetCable(m_nCableId) : nullptr;
    return cable ? cable->m_nPartId : 0;
}

CPart* CConnection::GetCablePart() const {
    const int32_t partId = GetCablePartId();
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    return partId != 0 && store ? store->GetPart(partId) : nullptr;
}

double CConnection::GetEffectiveLength() const {
    // The order of the tests sets the precedence: a user length first, then a cable that is a
    // part, which has no length here, then the port, then the catalog cable.
    if (m_dwFlags & CONNFLAG_USER_LENGTH) return m_fLength;
    if (m_dwFlags & CONNFLAG_CABLE_IS_PART) return -1;
    if (m_dwFlags & CONNFLAG_LENGTH_FROM_PORT) {
        // End A's port is used if it includes a cable, otherwise end B's, whether or not B has
        // that flag. A length of zero or below counts as unknown.
        const CPort* port = m_pPortA && (m_pPortA->m_dwFlags & PORTFLAG_INCLUDES_CABLE) ? m_pPortA : m_pPortB;
        return port && !IsZero(port->m_fCableLength) && port->m_fCableLength > 0 ? port->m_fCableLength : -1;
    }
    if (m_nCableId != 0) {
        CProductSpecSet* store = theApp.m_pProductSpecSet;
        const CCable* cable = store ? store->GetCable(m_nCableId) : nullptr;
        if (cable == nullptr) return -1;
        // A catalog cable with no length of its own falls back to the length stored in the
        // connection.
        return IsUnset(cable->m_fLength) ? m_fLength : cable->m_fLength;
    }
    return -1;
}

CSignalCore* CConnection::GetTrafficRecord() const {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (store == nullptr) return nullptr;
    // Works on its own copies of the item and port, so tracing leaves the connection's ends
    // unchanged.
    auto trace = [this](CEquipment* item, CPort* port) {
        if (m_pOwner && item && port) m_pOwner->TraceConnectionEnd(item, port, nullptr, nullptr, nullptr);
        return std::pair{item, port};
    };
    auto [item, port] = trace(m_pItemA, m_pPortA);
    // When the trace from end A leads to a user item or a path endpoint, the trace from end B is
    // used in its place.
    if (item && (item->m_nProductId == PRODUCTID_USER_ITEM || item->m_nProductId == PRODUCTID_PATH_ENDPOINT))
        std::tie(item, port) = trace(m_pItemB, m_pPortB);
    CSignalCore* signal = port ? store->FindCoreSignal(port->GetActiveCoreSignal()) : nullptr;
    // Here the signal comes from the port at end B itself, not from a traced one.
    if (signal && (uint32_t(signal->m_nFlags) & CORESIGNAL_FLAG_USE_OTHER_END) && m_pPortB)
        signal = store->FindCoreSignal(m_pPortB->GetActiveCoreSignal());
    return signal;
}

int32_t CConnection::GetTrafficId() const {
    const CSignalCore* signal = GetTrafficRecord();
    return signal ? signal->m_nCoreId : 0;
}

void CConnection::ApplyAutomaticLabel() {
    // This flag is tested first, so it clears the label even when the user-label flag is set as
    // well.
    if (m_dwFlags & CONNFLAG_NO_AUTO_LABEL) {
        m_strUserLabel.Empty();
        return;
    }
    if (m_dwFlags & CONNFLAG_USER_LABEL) return;
    const CSignalCore* signal = GetTrafficRecord();
    if (signal) {
        m_strUserLabel = signal->m_strLabel;
        return;
    }
    // A traffic the catalog does not know still names itself.
    const CPort* port = m_pPortA;
    m_strUserLabel = port && port->GetActiveCoreSignal() != 0 ? CString(L"[unknown]") : CString();
}

void CConnection::AssignCableToEnd(bool enable) {
    if (!enable || (m_dwFlags & CONNFLAG_USER_LENGTH)) return;
    const CPart* part = GetCablePart();
    if (part == nullptr || std::find(std::begin(kOwnCableMakers), std::end(kOwnCableMakers),
                                     part->m_nManufacturerId) == std::end(kOwnCableMakers))
        return;
    if (GetEffectiveStatus() > 1) return;
    // An end with status 2 or more cannot take the cable, so the other end gets it, and with two
    // such ends nobody does. Otherwise the item with fewer attached cables is chosen: 2 at A and 1
    // at B picks B, while 2 and 2 picks A.
    const int32_t a = m_pItemA ? m_pItemA->GetEffectiveStatus() : 0;
    const int32_t b = m_pItemB ? m_pItemB->GetEffectiveStatus() : 0;
    CEquipment* target = nullptr;
    if (a >= 2 && b > 1) return;
    if (a >= 2)
        target = m_pItemB;
    else if (b >= 2)
        target = m_pItemA;
    else if (m_pItemA && m_pItemB)
        target = m_pItemB->m_attachedCables.size() < m_pItemA->m_attachedCables.size() ? m_pItemB : m_pItemA;
    else
        target = m_pItemA ? m_pItemA : m_pItemB;
    if (target) target->m_attachedCables.push_back(this);
}

// --- the chain walk ---

void GetPortFarEnd(CEquipment* item, CPort* port, CEquipment*& farItem, CPort*& farPort) {
    farItem = nullptr;
    farPort = nullptr;
    if (port && port->m_pConnection) port->m_pConnection->GetOtherEnd(item, port, farItem, farPort);
}

ChainWalkResult WalkChain(CEquipment* item, CPort* port, bool pairFirst,
                          const std::function<void(CConnection*)>& visit) {
    ChainWalkResult result{ChainEnd::Open, item, port};
    const CPort* start = port;
    std::vector<const CConnection*> followed;
    if (pairFirst) {
        // Starts on the far side of the given pass-through item. If the port is its own pair the
        // walk is back at once; with no pair the loop below is skipped and the result is Open with
        // a null port.
        port = item && port ? item->FindPort(uint32_t(port->m_nPassId), true) : nullptr;
        if (port == start) return {ChainEnd::Back, item, port};
        result.port = port;
    }
    while (port && port->m_bConnected && port->m_pConnection) {
        CConnection* connection = port->m_pConnection;
        // A connection met again is the start met again: loops end.
        if (std::find(followed.begin(), followed.end(), connection) != followed.end()) {
            result.end = ChainEnd::Back;
            return result;
        }
        followed.push_back(connection);
        // The visitor runs before the far end is read, so it must not delete or unlink the
        // connection it is given.
        if (visit) visit(connection);
        CEquipment* farItem = nullptr;
        CPort* farPort = nullptr;
        // With X joined to pass-through ports P1 and P2 and then to Y, a walk from X follows the
        // first connection to P1, moves to its pair P2, follows the second and returns Reached at
        // Y. The visitor has then been called twice.
        connection->GetOtherEnd(result.item, port, farItem, farPort);
        if (farPort == nullptr) return result;
        if (farPort == start) return {ChainEnd::Back, farItem, farPort};
        if (farItem == nullptr || !farItem->IsPassThrough()) return {ChainEnd::Reached, farItem, farPort};
        CPort* next = farItem->FindPort(uint32_t(farPort->m_nPassId), true);
        if (next == start) return {ChainEnd::Back, farItem, next};
        result = {ChainEnd::Open, farItem, next};
        port = next;
    }
    return result;
}

// --- the list and its functional view ---

CConnectionArray::~CConnectionArray() { ClearFunctional(); }

void CConnectionArray::ClearFunctional() {
    // The marks tell which entries this list owns, so they are read while the stored connections
    // in it still exist. Callers therefore clear first and delete stored connections afterwards.
    for (CConnection* connection : m_functional)
        if (connection->m_nFunctionalMark == FUNCMARK_THROUGH || connection->m_nFunctionalMark == FUNCMARK_OPEN)
            delete connection;
    m_functional.clear();
    m_bFunctionalCurrent = 0;
}

void CConnectionArray::BuildFunctional() {
    ClearFunctional();
    // Marks left from an earlier build would make the loop below skip connections, so they all
    // start again as stored.
    for (CConnection* connection : m_stored) connection->m_nFunctionalMark = FUNCMARK_STORED;
    for (CConnection* stored : m_stored) {
        if (stored->m_nFunctionalMark != FUNCMARK_STORED) continue;
        const bool passA = stored->m_pItemA && stored->m_pItemA->IsPassThrough();
        const bool passB = stored->m_pItemB && stored->m_pItemB->IsPassThrough();
        if (!passA && !passB) {
            stored->m_nFunctionalMark = FUNCMARK_SHOWN;
            m_functional.push_back(stored);
            continue;
        }
        // Left out of the view: chains are built from their outer segments, where just one end is
        // a pass-through item.
        if (passA && passB) continue;  // an inner segment of a chain
        CEquipment* passItem = passA ? stored->m_pItemA : stored->m_pItemB;
        CPort* passPort = passA ? stored->m_pPortA : stored->m_pPortB;
        CEquipment* endItem = passA ? stored->m_pItemB : stored->m_pItemA;
        CPort* endPort = passA ? stored->m_pPortB : stored->m_pPortA;
        uint64_t layers = 0;
        CConnection* last = nullptr;
        const ChainWalkResult walk = WalkChain(passItem, passPort, true, [&](CConnection* followed) {
            layers |= followed->m_qwLayerCode;
            last = followed;
        });
        CConnection* made = nullptr;
        if (walk.end == ChainEnd::Reached && last) {
            // The segment at the chain's far end is marked so that the loop does not start from it
            // too and make the same chain twice. It is not added to the list itself.
            last->m_nFunctionalMark = FUNCMARK_SHOWN;
            made = new CConnection(stored->m_pOwner);
            made->m_nFunctionalMark = FUNCMARK_THROUGH;
            // For X and Y joined through a panel, starting from X's segment, Y becomes end A and X
            // end B. The ids and port keys are set along with the pointers.
            made->m_pItemA = walk.item;
            made->m_pPortA = walk.port;
            made->m_nEquipIdA = walk.item->m_nEquipmentId;
            made->m_nPortIdA = PortKeyOnItem(walk.item, walk.port);
            made->m_pItemB = endItem;
            made->m_pPortB = endPort;
            made->m_nEquipIdB = passA ? stored->m_nEquipIdB : stored->m_nEquipIdA;
            made->m_nPortIdB = passA ? stored->m_nPortIdB : stored->m_nPortIdA;
            made->m_qwLayerCode = layers;
            made->m_bComplex = stored->m_bComplex || last->m_bComplex;
        } else {
            // The copy keeps the stored fields but not the run-time links, so these are set again.
            // With no far end, both ends name the one real item and port.
            made = new CConnection(*stored);
            made->m_nFunctionalMark = FUNCMARK_OPEN;
            made->m_pItemA = made->m_pItemB = endItem;
            made->m_pPortA = made->m_pPortB = endPort;
            made->m_nEquipIdA = made->m_nEquipIdB = passA ? stored->m_nEquipIdB : stored->m_nEquipIdA;
            made->m_nPortIdA = made->m_nPortIdB = passA ? stored->m_nPortIdB : stored->m_nPortIdA;
        }
        // Comes after the ends are set, since the label is derived from them. An open chain keeps
        // the label flags it was copied with; a joined one starts with none.
        made->ApplyAutomaticLabel();
        m_functional.push_back(made);
    }
    m_bFunctionalCurrent = 1;
}

int CConnectionArray::GetSize(bool raw) {
    // Size and index belong to the list that raw selects, so a loop must pass the same value to
    // GetSize and GetAt.
    if (raw || !IsFunctionalViewOn()) return m_stored.GetSize();
    if (!m_bFunctionalCurrent) BuildFunctional();
    return int(m_functional.size());
}

CConnection* CConnectionArray::GetAt(int index, bool raw) {
    if (raw || !IsFunctionalViewOn()) return index >= 0 && index < m_stored.GetSize() ? m_stored[index] : nullptr;
    if (!m_bFunctionalCurrent) BuildFunctional();
    return index >= 0 && index < int(m_functional.size()) ? m_functional[size_t(index)] : nullptr;
}

void CConnectionArray::Add(CConnection* connection) {
    // Adding may join or extend chains, so the functional list is dropped and built again on the
    // next request.
    ClearFunctional();
    m_stored.Add(connection);
    m_present.insert(connection);
}

void CConnectionArray::RemoveAt(int index) {
    if (index < 0 || index >= m_stored.GetSize()) return;
    // Clearing comes first, because the functional list may hold the connection about to be
    // deleted and its mark is still to be read. The set entry is erased while the pointer can
    // still be fetched from the list.
    ClearFunctional();
    m_present.erase(m_stored[index]);
    m_stored.RemoveAt(index);
}

int CConnectionArray::Find(const CConnection* connection) const {
    // The set answers for connections that are not stored, so the list is walked only when there
    // is something to find.
    if (!Contains(connection)) return -1;
    for (int i = m_stored.GetSize() - 1; i >= 0; --i)
        if (m_stored[i] == connection) return i;
    return -1;
}
