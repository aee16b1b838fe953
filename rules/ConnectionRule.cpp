/*
 * Decides whether two ports may be joined under a catalog rule, and whether a connection already
 * in the design still fits the rule whose id it holds. Both rest on matching single fragments:
 * MatchEnds tries them on the two ends of a proposed connection and records the traffics it chose,
 * while MatchPath pairs them with the entries a connection stores. CheckConnectionIssues walks the
 * design's connections, applies MatchPath or a connector test to each candidate and removes those
 * that fail.
 */
#include "rules/ConnectionRule.h"

#include <algorithm>

#include "catalog/Port.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/Tolerance.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/EquipmentConstants.h"
#include "project/SiteDesignSet.h"
#include "rules/RuleLogic.h"

IMPLEMENT_DYNAMIC(CConnectionRuleFragment, CObject)
IMPLEMENT_DYNAMIC(CConnectionRule, CObject)

bool CConnectionRuleFragment::ReadField(CFileXML& file, CConnectionRule& rule) {
    // The chain stops at the first call that returns true, so the fragment's own tags are tried
    // before the rule's. RULEID, for one, falls through to the rule.
    return file.ExchangeInt("NODEID", m_nNodeId) ||
           file.ExchangeInt("FRAGID", m_nFragId) ||
           file.ExchangeInt("PRODID", m_nProdId) ||
           file.ExchangeInt("VERSION", m_nVersion) ||
           file.ExchangeInt("TYPEID", m_nTypeId) ||
           file.ExchangeInt("GROUPID", m_nGroupId) ||
           file.ExchangeInt("PORTID", m_nPortId) ||
           file.ExchangeInt("TRAFFICID", m_nTrafficId) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("EFFECT", m_strEffect) ||
           file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeDouble("PARTQTY", m_fPartQty) ||
           file.ExchangeInt("PLUGINID", m_nPluginId) ||
           file.ExchangeInt("PLUGINVER", m_nPluginVer) ||
           rule.ReadField(file);
}

CConnectionRule::CConnectionRule() { Reset(0); }

// As the fragments stay, fragmentCount has to equal the number held when matching starts, or
// MatchEnds returns false at once.
void CConnectionRule::Reset(int32_t fragmentCount) {
    m_nRuleId = 0;
    m_nNumFrag = fragmentCount;
    m_nRuleCableId = 0;
    m_fCableMin = -1;
    m_fCableMax = -1;
    m_nLoopBack = 0;
    m_nTrafficA = 0;
    m_nTrafficB = 0;
    m_nCableCount = 1;
    m_dwResultFlags = 0;
    m_strCableDesc.Empty();
    m_unused.RemoveAll();
}

bool CConnectionRule::ReadField(CFileXML& file) {
    return file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeInt("NUMFRAG", m_nNumFrag) ||
           file.ExchangeInt("RULECABLEID", m_nRuleCableId) ||
           file.ExchangeDouble("CABLEMIN", m_fCableMin) ||
           file.ExchangeDouble("CABLEMAX", m_fCableMax) ||
           file.ExchangeInt("LOOPBACK", m_nLoopBack);
}

// --- matching ---

bool CConnectionRuleFragment::Matches(CEquipment* item, CPort* port) const {
    if (item == nullptr || port == nullptr) return false;
    // The product may be the item's own or that of a plug-in owning the port. In the second case
    // item is switched to the plug-in, so the version and condition tests below look at the
    // plug-in and not at its host.
    if (m_nProdId != item->m_nProductId) {
        if (m_nProdId != port->m_nProductId) return false;
        item = item->FindDescendantById(port->m_nEquipId, false, false);
        if (item == nullptr) return false;
    }
    // From here on 0 in a fragment field means no restriction. The product id above has no such
    // wildcard.
    if (m_nVersion != 0 && m_nVersion != item->m_nModelVersion) return false;
    if (m_nTypeId != 0 && m_nTypeId != port->m_nTypeId) return false;
    if (m_nGroupId != 0 && m_nGroupId != port->m_nGroupId) return false;
    // A gathered plug-in port keeps its owner's id in the high half.
    if (m_nPortId != 0 && PortKeyIdBits(m_nPortId) != PortKeyIdBits(port->m_nPortId)) return false;
    if (m_nTrafficId != 0) {
        const CPortTraffic* traffic = port->FindTraffic(m_nTrafficId);
        if (traffic == nullptr || !traffic->m_bEnabled) return false;
    }
    if (m_strCondition.IsEmpty()) return true;
    return theApp.m_ruleLogic.EvaluateCondition(m_strCondition, item, 0);
}

bool CConnectionRule::MatchEnds(CEquipment* itemA, CPort* portA, CEquipment* itemB, CPort* portB, double length) {
    if (m_fragments.GetSize() != m_nNumFrag) return false;
    if (m_nLoopBack == 0 && itemA == itemB) return false;
    if (m_nLoopBack == 1 && itemA != itemB) return false;
    // IsEqual keeps rounding from deciding at the limits: a length a hair under a minimum of 10
    // still passes if the two compare as equal.
    if (!IsUnset(m_fCableMin) && length < m_fCableMin && !IsEqual(length, m_fCableMin)) return false;
    if (!IsUnset(m_fCableMax) && length > m_fCableMax && !IsEqual(length, m_fCableMax)) return false;
    const CConnectionRuleFragment* endA = nullptr;
    const CConnectionRuleFragment* endB = nullptr;
    for (const CConnectionRuleFragment* fragment : m_fragments) {
        if (endA && endB) break;
        // Fragments sharing a node id are alternatives for one end, so the other end needs a
        // different node. With nodes 1, 1, 2 and the first fragment taken for end A, the second is
        // passed over for B and the third can serve it.
        if (endA == nullptr && (endB == nullptr || fragment->m_nNodeId != endB->m_nNodeId) &&
            fragment->Matches(itemA, portA)) {
            endA = fragment;
            m_nTrafficA = fragment->m_nTrafficId;
            continue;
        }
        if (endB == nullptr && (endA == nullptr || fragment->m_nNodeId != endA->m_nNodeId) &&
            fragment->Matches(itemB, portB)) {
            endB = fragment;
            m_nTrafficB = fragment->m_nTrafficId;
        }
    }
    // A rule with one fragment restricts one end and leaves the other open, so either match is
    // enough. With more fragments both ends must be found.
    if (endA == nullptr || endB == nullptr) return m_nNumFrag == 1 && (endA || endB);
    if (m_nNumFrag < 3) return true;
    // Longer rules also name the ports along the connection.
    for (const CConnectionRuleFragment* fragment : m_fragments) {
        bool named = false;
        for (auto [item, port] : {std::pair{itemA, portA}, std::pair{itemB, portB}}) {
            if (item == nullptr || fragment->m_nProdId != item->m_nProductId) continue;
            // A fragment passes if it names the very port being joined. Any other port must exist
            // on the item and be free along its chain.
            if (port && PortKeyIdBits(fragment->m_nPortId) == PortKeyIdBits(port->m_nPortId)) {
                named = true;
            } else {
                const CPort* other = item->FindPort(uint32_t(fragment->m_nPortId) & 0xFFFFu, true);
                named = other && other->IsFreeAlongChain();
            }
            break;
        }
        if (!named) return false;
    }
    return true;
}

bool CConnectionRule::MatchPath(const CConnection& connection) const {
    // A rule with one fragment still describes a connection with two ends, so it wants 2 entries
    // and one of them stays unmatched. The clamp stops a negative count from turning into a huge
    // size_t.
    const size_t wanted = m_nNumFrag == 1 ? 2 : size_t(std::max(m_nNumFrag, 0));
    if (connection.m_fragments.size() != wanted) return false;
    std::vector<const CConnectionFragment*> left;
    for (const CConnectionFragment& entry : connection.m_fragments) left.push_back(&entry);
    for (const CConnectionRuleFragment* fragment : m_fragments) {
        auto found = std::find_if(left.begin(), left.end(), [&](const CConnectionFragment* entry) {
            return fragment->Matches(entry->m_pItem, entry->m_pPort);
        });
        if (found == left.end()) return false;
        left.erase(found);
    }
    return true;
}

// --- re-checking the design's connections ---

void CSiteDesignSet::CheckConnectionIssues(CEquipment* item, int) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    // RemoveConnection changes the stored list during the walk, so the loop goes over a snapshot
    // and IsStored skips entries that have gone since it was taken.
    CConnectionSnapshot snapshot(m_connections);
    for (auto it = snapshot.Items().rbegin(); it != snapshot.Items().rend(); ++it) {
        CConnection* connection = *it;
        if (!snapshot.IsStored(connection)) continue;
        if (item && connection->m_pItemA != item && connection->m_pItemB != item) continue;
        CPort* portA = connection->m_pPortA;
        CPort* portB = connection->m_pPortB;
        bool remove = false;
        if ((portA && (portA->m_dwFlags & PORTFLAG_CONNECTOR_CHANGED)) ||
            (portB && (portB->m_dwFlags & PORTFLAG_CONNECTOR_CHANGED))) {
            if (portA) portA->m_dwFlags &= ~PORTFLAG_CONNECTOR_CHANGED;
            if (portB) portB->m_dwFlags &= ~PORTFLAG_CONNECTOR_CHANGED;
            if (!(connection->m_dwFlags & (CONNFLAG_CABLE_LOCKED | CONNFLAG_KEEP_CABLE)) &&
                (connection->m_dwFlags & CONNFLAG_LENGTH_FROM_PORT) && portA && portB && store) {
                const CPortConnector* a = portA->GetConnectorForTraffic(portA->FindTraffic(portA->m_nActiveId));
                const CPortConnector* b = portB->GetConnectorForTraffic(portB->FindTraffic(portB->m_nActiveId));
                // Removal needs a proven mismatch: if either port yields no connector for its
                // active traffic, the connection stays.
                remove = a && b &&
                         !store->AreConnectorsCompatible(a->m_nConnectorId, a->m_nGender, b->m_nConnectorId,
                                                         b->m_nGender);
            }
        } else if (connection->m_nRuleId != 0 && store) {
            // A rule id the store does not know leaves the connection in place.
            const CConnectionRule* rule = store->FindConnectionRule(connection->m_nRuleId);
            remove = rule && !rule->MatchPath(*connection);
        }
        if (remove) RemoveConnection(connection, nullptr);
    }
}
