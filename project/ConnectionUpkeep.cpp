// Keeping a design set's connections in line with its equipment: tracing an
// end through pass-through items and across paths, marking a chain, pruning
// connections whose ports went and moving them to new ports.

#include <algorithm>
#include <memory>

#include "catalog/Port.h"
#include "catalog/ProductStore.h"
#include "catalog/Signal.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/NumberUtil.h"
#include "foundation/Units.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/EquipmentConstants.h"
#include "project/Path.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"

namespace {

// A path's m_fLength counts as miles when the unit system is imperial and as kilometres otherwise;
// this factor brings the imperial case to kilometres.
constexpr double kKilometresPerMile = 1.609344;
// Paths may lead from site to site and back without end in project text.
constexpr int kMaxPathHops = 256;

// Clears the port's back link only while it still names this connection, so a port that has since
// been given to another connection keeps that one. A null port is allowed.
void Forget(CConnection* connection, CPort* port) {
    if (port && port->m_pConnection == connection) port->ClearConnection();
}

}  // namespace

// Returns the first item that carries a path id and whose id text parses to pathId. The item is
// returned even if it has no port with the wanted key, in which case port stays null, so a caller
// has to check both.
CEquipment* CSiteDesignSet::FindPathEndpoint(int32_t pathId, uint32_t portKey, CPort*& port) const {
    port = nullptr;
    for (CEquipment* item : m_equipment) {
        if (item == nullptr || !item->CarriesPathId()) continue;
        if (ReadDecimalInt(item->GetPropertyText(SYSPROP_PATH_ID, false)) != pathId) continue;
        port = item->FindPort(portKey, true);
        return item;
    }
    return nullptr;
}

// Moves item and port, which are both input and output, to the farthest end that can be reached.
// Each round first walks the pass-through items of the current site, then hops over a path to the
// matching endpoint on the other site. A return on a missing link leaves item and port at the last
// good position. length and list may be null; length is added to, not reset. Meeting the start
// port ends the trace.
void CSiteDesignSet::TraceConnectionEnd(CEquipment*& item, CPort*& port, double* length,
                                        std::vector<CConnection*>* list, const CPort* start) {
    if (item == nullptr || port == nullptr || port == start) return;
    // Holds the connections entered from a path's far endpoint, which is enough to notice a route
    // that leads round through the same sites again.
    std::vector<const CConnection*> crossed;
    for (int hop = 0; hop < kMaxPathHops; ++hop) {
        if (item->IsPassThrough()) {
            const ChainWalkResult walk = WalkChain(item, port, true, [&](CConnection* followed) {
                if (length) *length += followed->m_fLength;
                if (list) list->push_back(followed);
            });
            // The end moves only when the walk reports Reached; after another result the trace
            // goes on from the item and port it had before the walk.
            if (walk.end == ChainEnd::Reached) item = walk.item, port = walk.port;
        }
        if (!item->CarriesPathId() || theApp.m_pDoc == nullptr) return;
        const int32_t pathId = ReadDecimalInt(item->GetPropertyText(SYSPROP_PATH_ID, false));
        const CPath* path = theApp.m_pDoc->FindPathById(pathId);
        const CSite* here = item->m_pDesignSet ? item->m_pDesignSet->m_pOwnerSite : nullptr;
        if (path == nullptr || here == nullptr) return;
        // Takes the opposite side of the path: with left site 3 and right site 7, a trace standing
        // in 3 goes on in 7, and one standing in 7 goes on in 3.
        const int32_t otherId = path->m_nLeftSiteId == here->m_nSiteId ? path->m_nRightSiteId : path->m_nLeftSiteId;
        const CSite* other = theApp.m_pDoc->FindSiteById(otherId);
        if (other == nullptr || other->m_pDesignSet == nullptr) return;
        const bool counts = (path->m_nFlags & PATHFLAG_COUNTS_IN_LENGTH) != 0;
        if (counts && length) {
            double kilometres = path->m_fLength;
            // An imperial path of 2 becomes 3.218688 kilometres, and the next step adds 3218.688
            // to the length. Path lengths are thus scaled by 1000 before they join the
            // connections' m_fLength.
            if (theApp.m_nUnitSystem == UNIT_SYSTEM_IMPERIAL) kilometres *= kKilometresPerMile;
            *length += kilometres * 1000;
        }
        CPort* endPort = nullptr;
        // The same port id is used on both sides, so a signal that enters port 4 of the endpoint
        // here continues on port 4 of the endpoint with that path id on the other site.
        CEquipment* endItem = other->m_pDesignSet->FindPathEndpoint(pathId, uint32_t(port->m_nPortId), endPort);
        if (endItem == nullptr || endPort == nullptr || endPort->m_pConnection == nullptr) return;
        CConnection* connection = endPort->m_pConnection;
        // Coming back over a connection already crossed ends the trace where it stands.
        if (std::find(crossed.begin(), crossed.end(), connection) != crossed.end()) return;
        crossed.push_back(connection);
        CEquipment* farItem = nullptr;
        CPort* farPort = nullptr;
        connection->GetOtherEnd(endItem, endPort, farItem, farPort);
        // Nothing has been written to item and port yet in this hop, so a far end that is missing
        // or equals start leaves the trace at the near side of the path.
        if (farItem == nullptr || farPort == nullptr || farPort == start) return;
        if (counts && length) *length += connection->m_fLength;
        if (list) list->push_back(connection);
        item = farItem;
        port = farPort;
        // Clears the local pointer only: the caller's sum stays as it is, and later hops add
        // nothing more to it, while list goes on collecting.
        if (!counts) length = nullptr;
        // An item that neither passes signals through nor carries a path id is a real end;
        // otherwise the next round continues from it.
        if (!item->IsPassThrough() && !item->CarriesPathId()) return;
    }
}

// Traces outwards from both ends into one chain and marks its members. An incomplete connection is
// left unmarked, and that also returns true, so the result does not tell whether anything was
// marked.
bool CSiteDesignSet::ValidateConnectionChain(CConnection* connection) {
    if (connection == nullptr || !connection->m_pItemA || !connection->m_pPortA || !connection->m_pItemB ||
        !connection->m_pPortB)
        return true;
    std::vector<CConnection*> chain;
    CEquipment* item = connection->m_pItemA;
    CPort* port = connection->m_pPortA;
    TraceConnectionEnd(item, port, nullptr, &chain, nullptr);
    item = connection->m_pItemB;
    port = connection->m_pPortB;
    TraceConnectionEnd(item, port, nullptr, &chain, nullptr);
    // The two traces may both list a connection; setting one flag and clearing the other twice
    // does no harm.
    for (CConnection* member : chain) {
        member->m_dwFlags |= CONNFLAG_CHAIN_VALIDATED;
        member->m_dwFlags &= ~CONNFLAG_CHAIN_PENDING;
    }
    return true;
}

// Moves the ends whose given key differs from the stored one to equivalent ports, trying the
// connection's signal first and then its fallbacks. Returns true when both ends were kept or a
// signal fitted. With no traffic id it returns false and changes nothing; when no signal fits,
// both ends lose their ports and keys.
bool CSiteDesignSet::RebuildConnectionPorts(CConnection* connection, int32_t equipA, int32_t plugA, int32_t portA,
                                            int32_t equipB, int32_t plugB, int32_t portB) {
    if (connection == nullptr) return false;
    // The key holds the plug-in id in the high half and the port number in the low half: plug-in 3
    // and port 5 give 0x00030005.
    const int32_t givenA = int32_t(uint32_t(plugA) << 16 | PortKeyPort(uint32_t(portA)));
    const int32_t givenB = int32_t(uint32_t(plugB) << 16 | PortKeyPort(uint32_t(portB)));
    // An end is left alone only if its given key is non-zero and equals the stored one. A caller
    // that wants an end chosen again must therefore make the stored key differ first, as
    // RemoveDanglingConnections does.
    const bool keepA = givenA != 0 && givenA == connection->m_nPortIdA;
    const bool keepB = givenB != 0 && givenB == connection->m_nPortIdB;
    if (keepA && keepB) return true;
    const int32_t startTraffic = connection->GetTrafficId();
    int32_t traffic = startTraffic;
    if (traffic == 0) return false;
    // Copies, because the first attempt overwrites the connection's port pointers, and later
    // attempts still need the original ports as the pattern to match.
    std::unique_ptr<CPort> templateA(connection->m_pPortA ? new CPort(*connection->m_pPortA) : nullptr);
    std::unique_ptr<CPort> templateB(connection->m_pPortB ? new CPort(*connection->m_pPortB) : nullptr);
    std::vector<int32_t> tried{traffic};
    CProductSpecSet* store = theApp.m_pProductSpecSet;

    // Captures traffic by reference, so a later attempt looks for ports that suit the fallback
    // signal. The plug-in is searched first and the whole item after it; without a pattern no port
    // is chosen and the key becomes 0.
    auto chooseEnd = [&](CEquipment*& endItem, CPort*& endPort, int32_t& endEquip, int32_t& endKey, int32_t equip,
                         int32_t plug, const CPort* pattern) {
        Forget(connection, endPort);
        CEquipment* item = equip == endEquip && endItem ? endItem : FindEquipmentById(equip, false);
        CPort* chosen = nullptr;
        if (item && plug != 0)
            if (CEquipment* plugin = item->FindDescendantById(plug, false, false))
                chosen = pattern ? plugin->FindEquivalentPort(pattern, traffic) : nullptr;
        if (chosen == nullptr && item && pattern) chosen = item->FindEquivalentPort(pattern, traffic);
        const int32_t newKey = chosen ? PortKeyOnItem(item, chosen) : 0;
        // The fragment that names the old end has to be found before endEquip and endKey are
        // overwritten below, since they are what it is searched by. Only the first match is
        // changed.
        for (CConnectionFragment& fragment : connection->m_fragments)
            if (fragment.m_nEquipId == endEquip && fragment.m_nPortId == endKey) {
                fragment.m_nEquipId = equip;
                fragment.m_nPortId = newKey;
                break;
            }
        endEquip = equip;
        endKey = newKey;
        endItem = item;
        endPort = chosen;
    };

    for (;;) {
        if (!keepA)
            chooseEnd(connection->m_pItemA, connection->m_pPortA, connection->m_nEquipIdA, connection->m_nPortIdA,
                      equipA, plugA, templateA.get());
        if (!keepB)
            chooseEnd(connection->m_pItemB, connection->m_pPortB, connection->m_nEquipIdB, connection->m_nPortIdB,
                      equipB, plugB, templateB.get());
        // Emptied before each attempt, because a message left by an earlier signal would make the
        // test below reject a good link.
        m_strConnectionMessage.Empty();
        connection->Relink(this, true);
        // On a fallback signal the ports' active ids are reset and the link is tried again with
        // that signal, as the first Relink is not given it.
        if (traffic != startTraffic) {
            if (connection->m_pPortA) connection->m_pPortA->m_nActiveId = 0;
            if (connection->m_pPortB) connection->m_pPortB->m_nActiveId = 0;
            TryConnectPorts(connection->m_pItemA, connection->m_pItemB, traffic, 0, connection, connection->m_fLength);
        }
        if (m_strConnectionMessage.IsEmpty() && connection->m_pPortA && connection->m_pPortB &&
            RecheckConnection(connection)) {
            connection->NormalizeDirection();
            return true;
        }
        const CSignalCore* signal = store ? store->FindCoreSignal(traffic) : nullptr;
        // With signal 5 falling back to 8 and 8 back to 5, the second lookup yields 5, which is
        // already in tried, and the loop ends.
        const int32_t fallback = signal ? signal->m_nFallback : 0;
        // A fallback already tried counts as none: FALLBK chains may loop.
        if (fallback == 0 || std::find(tried.begin(), tried.end(), fallback) != tried.end()) break;
        tried.push_back(fallback);
        traffic = fallback;
    }
    // No signal fitted, so both ends are released, including one that was to be kept. The caller
    // has to save the old keys and ports beforehand if it still needs them.
    Forget(connection, connection->m_pPortA);
    Forget(connection, connection->m_pPortB);
    connection->m_nPortIdA = connection->m_nPortIdB = 0;
    connection->m_pPortA = connection->m_pPortB = nullptr;
    return false;
}

// Goes through the connections from last to first: flagged ends are moved to new ports where
// possible, and a connection that cannot be repaired or lacks an item is removed. Does nothing
// while the set is suspended.
void CSiteDesignSet::RemoveDanglingConnections() {
    if (m_nSuspendCount != 0) return;
    // Rebuilding and removing can change the stored list, so the loop runs over a snapshot and
    // asks IsStored before it touches a connection.
    CConnectionSnapshot snapshot(m_connections);
    CTopLevelItems items(*this);
    for (auto it = snapshot.Items().rbegin(); it != snapshot.Items().rend(); ++it) {
        CConnection* connection = *it;
        if (!snapshot.IsStored(connection)) continue;
        CEquipment* itemA = items.Find(connection->m_nEquipIdA);
        CEquipment* itemB = items.Find(connection->m_nEquipIdB);
        // Works on the connection's own port pointer through the reference. A port no longer in
        // the item's list is set to null and not read, as it may be gone. A missing item gives
        // false because the last step of the loop handles it.
        auto needsWork = [&](CEquipment* item, CPort*& port, uint16_t flag) {
            if (item == nullptr) return false;
            if (port == nullptr || item->m_ports.Find(port) < 0) {
                port = nullptr;
                return true;
            }
            return (connection->m_wEndFlags & flag) || !port->m_bConnected || !port->m_bEnabled;
        };
        bool needA = needsWork(itemA, connection->m_pPortA, CONNEND_A);
        bool needB = needsWork(itemB, connection->m_pPortB, CONNEND_B);
        const uint16_t flagged = connection->m_wEndFlags & (CONNEND_A | CONNEND_B);
        bool remove = false;
        // A rebuild is tried only when both items exist and at least one end is flagged; an end
        // that needs work without a flag on either side leads to removal.
        if (itemA && itemB && (needA || needB) && flagged) {
            const int32_t oldKeyA = connection->m_nPortIdA;
            const int32_t oldKeyB = connection->m_nPortIdB;
            CPort* oldPortA = connection->m_pPortA;
            CPort* oldPortB = connection->m_pPortB;
            // Clearing the port half makes the stored key differ from the one passed on:
            // 0x00030005 is stored as 0x00030000, so RebuildConnectionPorts does not keep this
            // end. An unflagged end keeps its key and can stay.
            if (flagged & CONNEND_A) connection->m_nPortIdA = int32_t(uint32_t(oldKeyA) & 0xFFFF0000u);
            if (flagged & CONNEND_B) connection->m_nPortIdB = int32_t(uint32_t(oldKeyB) & 0xFFFF0000u);
            RebuildConnectionPorts(connection, connection->m_nEquipIdA, int32_t(PortKeyOwner(uint32_t(oldKeyA))),
                                   int32_t(PortKeyPort(uint32_t(oldKeyA))), connection->m_nEquipIdB,
                                   int32_t(PortKeyOwner(uint32_t(oldKeyB))), int32_t(PortKeyPort(uint32_t(oldKeyB))));
            // Success is read from the keys and not from the return value: a flagged end whose
            // port half is still 0 found no port.
            const bool lostA = (flagged & CONNEND_A) && PortKeyPort(uint32_t(connection->m_nPortIdA)) == 0;
            const bool lostB = (flagged & CONNEND_B) && PortKeyPort(uint32_t(connection->m_nPortIdB)) == 0;
            if (lostA || lostB) {
                // The former key and port go back in, so that RemoveConnection gets the connection
                // with the end it had.
                if (lostA) connection->m_nPortIdA = oldKeyA, connection->m_pPortA = oldPortA;
                if (lostB) connection->m_nPortIdB = oldKeyB, connection->m_pPortB = oldPortB;
                remove = true;
            } else {
                bool replaced = false;
                // A port that was swapped for another must not go on naming this connection;
                // Forget leaves it alone if it already names a different one.
                if (oldPortA && oldPortA != connection->m_pPortA) Forget(connection, oldPortA), replaced = true;
                if (oldPortB && oldPortB != connection->m_pPortB) Forget(connection, oldPortB), replaced = true;
                if (replaced) {
                    connection->m_fragments.clear();
                    connection->Relink(this, false, &items);
                }
                needA = needB = false;
            }
        } else if (needA || needB) {
            remove = true;
        }
        // The end flags are used up by this pass, whether the connection stays or goes.
        connection->m_wEndFlags = 0;
        // Pointers to an item that was not found are dropped before RemoveConnection is called, so
        // they cannot be followed there.
        if (itemA == nullptr) connection->m_pItemA = nullptr, connection->m_pPortA = nullptr;
        if (itemB == nullptr) connection->m_pItemB = nullptr, connection->m_pPortB = nullptr;
        if (remove || itemA == nullptr || itemB == nullptr) RemoveConnection(connection, nullptr);
    }
}
