// Whether two ports may be connected over a length, with which traffics and
// cable; confirming a connection again; the port-pair search of the macro
// rules; making, removing and deleting connections.

#include <algorithm>
#include <memory>
#include <vector>

#include "catalog/CableParam.h"
#include "catalog/CoreSignals.h"
#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductFlags.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductStore.h"
#include "catalog/Signal.h"
#include "foundation/AppState.h"
#include "foundation/NumberUtil.h"
#include "foundation/TextUtil.h"
#include "foundation/Tolerance.h"
#include "foundation/Units.h"
#include "platform/base/MessageBox.h"
#include "project/Connection.h"
#include "project/DesignSetContext.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/User.h"
#include "rules/ConnectionRule.h"
#include "rules/PipelineFlags.h"
#include "rules/RuleLogic.h"

namespace {

// Result flags of a check.
constexpr uint32_t CHECKRESULT_INCLUDED_CABLE = 0x2;
constexpr uint32_t CHECKRESULT_GENERIC_CABLE = 0x20;
constexpr uint32_t CHECKRESULT_CABLE_ASKED = 0x4000;
// Set on a catalog rule, this makes CheckConnection pass the rule over.
constexpr uint32_t CHECKRESULT_SKIP_RULE = 0x40000;
// Only a quiet check returns a record with this bit; otherwise the search goes on to the next
// traffic pair.
constexpr uint32_t CHECKRESULT_PASSIVE_UNSUPPORTED = 0x400000;

constexpr uint32_t CORESIGNAL_FLAG_SLOT = 0x1;
// Both bits together mark a cable slot; PORTFLAG_SLOT alone marks a slot that takes part in slot
// checks only.
constexpr uint32_t PORTFLAG_SLOT_MASK = PORTFLAG_SLOT | PORTFLAG_SLOT_CABLES;

// User preference bits.
constexpr uint32_t USERPREF_GENERIC_CABLES_ONLY = 0x8000;
constexpr uint32_t USERPREF_NO_GENERIC_CABLES = 0x10000;

constexpr int32_t kDeleteEffectRuleId = 3;

// The last value written while the traffic pairs are tried selects the failure message.
// REASON_NONE remains when no pair got as far as the length, connector or cable tests.
enum Reason { REASON_NONE = -1, REASON_OK = 0, REASON_TOO_SHORT = 1, REASON_TOO_LONG = 2, REASON_SIGNAL = 3,
              REASON_NO_CABLE = 4, REASON_CABLE_LENGTH = 5, REASON_PASSIVE = 6 };

const wchar_t kRuleKindDirection[] = L"Port directionality not compatible";
const wchar_t kRuleKindTraffic[] = L"Port Traffic Condition/Effect";
const wchar_t kRuleKindConnector[] = L"Slot/Plugin/InclCable Connection: connector validation";
const wchar_t kRuleKindRuleOnly[] = L"Port connects with connection rule only";
const wchar_t kRuleKindEffect[] = L"Port Traffic Effect";
const wchar_t kFailure[] = L"Unable to make a connection:\n\n";

// Code 0 needs 0, and 1 and 2 need each other; with any other code in a, every b fits.
bool DirectionsFit(int32_t a, int32_t b) {
    switch (a) {
    case 0: return b == 0;
    case 1: return b == 2;
    case 2: return b == 1;
    default: return true;
    }
}

// The value used without a user has neither of the two generic cable bits set, so generic cables
// stay permitted.
uint32_t UserPreferences() { return theApp.m_pUser ? theApp.m_pUser->m_dwPreferences : 0x2040; }

bool Imperial() { return theApp.m_nUnitSystem == UNIT_SYSTEM_IMPERIAL; }

// A length detail: in the user's units, two decimals cropped, and the unit word.
CString FormatDetail(double metres) {
    CString text = FormatString(L"%.2f", FromMeters(UNIT_SYSTEM_LENGTH, metres));
    CropTrailingZerosW(text);
    return text + (Imperial() ? L" feet." : L" meters.");
}

bool IsCableSlot(const CPort* port) { return (port->m_dwFlags & PORTFLAG_SLOT_MASK) == PORTFLAG_SLOT_MASK; }

// The item that holds the port, which may be a part inside the given item; the item itself when no
// owner is found.
CEquipment* OwnerOf(CEquipment* item, const CPort* port) {
    if (item == nullptr) return nullptr;
    CEquipment* owner = item->GetPortOwner(port);
    return owner ? owner : item;
}

// Restores a byte when the scope ends, an exception passing or not.
class CByteRestore {
public:
    // The old value is saved before the new one is written, so nested checks each put back what
    // they found, whichever return they leave by.
    CByteRestore(uint8_t& target, uint8_t value) : m_target(target), m_saved(target) { target = value; }
    ~CByteRestore() { m_target = m_saved; }
    CByteRestore(const CByteRestore&) = delete;
    CByteRestore& operator=(const CByteRestore&) = delete;

private:
    uint8_t& m_target;
    uint8_t m_saved;
};

// Takes the connection off its end ports for a test and puts it back after.
class CDetachedEnds {
public:
    // CheckConnection refuses ports that are not free, so a connection being tested again must
    // first let go of its own two. Only the ports' side of the link is cleared; the connection
    // keeps its port pointers, which the destructor needs to attach them again.
    explicit CDetachedEnds(CConnection& connection) : m_connection(connection) {
        for (CPort* port : {connection.m_pPortA, connection.m_pPortB})
            if (port) port->m_bConnected = false, port->m_nConnectId = 0, port->m_pConnection = nullptr;
    }
    ~CDetachedEnds() {
        for (CPort* port : {m_connection.m_pPortA, m_connection.m_pPortB})
            if (port) m_connection.AttachPort(port);
    }
    CDetachedEnds(const CDetachedEnds&) = delete;
    CDetachedEnds& operator=(const CDetachedEnds&) = delete;

private:
    CConnection& m_connection;
};

// The connection takes over the cable and traffics of a check's result.
void TakeOverResult(CConnection& connection, const CConnectionRule& result) {
    connection.m_nRuleId = result.m_nRuleId;
    connection.m_nCableId = result.m_nRuleCableId;
    connection.m_nCableCount = result.m_nCableCount;
    connection.m_strCableDesc = result.m_strCableDesc;
    // Clears what described the former cable before the new state is set. CONNFLAG_KEEP_CABLE goes
    // too, which is why RecheckConnection returns before this call when that flag is set.
    connection.m_dwFlags &= ~(0x1u | CONNFLAG_LENGTH_FROM_PORT | CONNFLAG_USER_LENGTH | CONNFLAG_CABLE_IS_PART |
                              CONNFLAG_CABLE_LOCKED | CONNFLAG_KEEP_CABLE);
    // The two bits are copied without translation, so they must keep the same values in the
    // connection's flags as in the result.
    connection.m_dwFlags |= result.m_dwResultFlags & (CHECKRESULT_GENERIC_CABLE | CHECKRESULT_INCLUDED_CABLE);
    // A rule's cable is a part id.
    if (result.m_nRuleCableId != 0) connection.m_dwFlags |= CONNFLAG_CABLE_IS_PART;
    CPort* portA = connection.m_pPortA;
    CPort* portB = connection.m_pPortB;
    if (portA && portB) {
        portA->m_nVirConnectId = portB->m_nConnectorId;
        portB->m_nVirConnectId = portA->m_nConnectorId;
    }
    // DeleteConnection later finds the traffic whose effect it runs through this active id.
    if (portA) portA->m_nActiveId = result.m_nTrafficA;
    if (portB) portB->m_nActiveId = result.m_nTrafficB;
}

}  // namespace

// --- the check ---

CConnectionRule* CSiteDesignSet::CheckConnection(CEquipment* itemA, CPort* portA, CEquipment* itemB, CPort* portB,
                                                 uint32_t flags, double length, CCableParam* cable) {
    // Returns null when the ports cannot be connected, else a rule that belongs to the catalog: a
    // matching rule or the shared work record. The caller must not delete it and should copy it
    // before changing it or checking again. The ends are traced first, then catalog rules are
    // tried, and only without a match are the ports' own traffics compared, pair by pair.
    m_strConnectionMessage.Empty();
    const bool quiet = (flags & CHECKCONN_QUIET) != 0;
    const bool slotMode = (flags & CHECKCONN_SLOT) != 0;
    CByteRestore quietScope(m_bQuietCheck, quiet ? 1 : 0);
    if (!quiet && !(flags & CHECKCONN_NEGATIVE_OK) && length < 0) {
        AfxMessageBox(L"Unable to make a connection: The connection length cannot be negative.", MB_OK);
        return nullptr;
    }
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (store == nullptr || store->m_connectionRules.IsEmpty()) return nullptr;
    // Element 0 of the rule list doubles as the work record in which the check builds results of
    // its own, so each new check overwrites the result of the one before.
    CConnectionRule* record = store->m_connectionRules[0];

    // 1. The ends.
    if (itemA == nullptr || itemB == nullptr || portA == nullptr || portB == nullptr) return nullptr;
    if (!portA->IsFreeAlongChain() || !portB->IsFreeAlongChain()) return nullptr;
    if (portA == portB && itemA == itemB) return nullptr;
    // Outside slot mode a plain slot is refused but a cable slot may go on. In slot mode both
    // ports need the slot bit, which a cable slot has too.
    if (!slotMode && ((portA->m_dwFlags & PORTFLAG_SLOT_MASK) == PORTFLAG_SLOT ||
                      (portB->m_dwFlags & PORTFLAG_SLOT_MASK) == PORTFLAG_SLOT))
        return nullptr;
    if (slotMode && (!(portA->m_dwFlags & PORTFLAG_SLOT) || !(portB->m_dwFlags & PORTFLAG_SLOT))) return nullptr;
    if (itemA->IsPathEndpoint() && itemB->IsPathEndpoint()) return nullptr;

    // 2. Tracing through pass-through items and paths.
    CEquipment* tracedItemA = itemA;
    CPort* tracedPortA = portA;
    CEquipment* tracedItemB = itemB;
    CPort* tracedPortB = portB;
    // Both traces add to one sum. With 10 m behind end A, 5 m behind end B and 20 m given, the
    // total is 35 m.
    double collected = 0;
    TraceConnectionEnd(tracedItemA, tracedPortA, &collected, nullptr, nullptr);
    TraceConnectionEnd(tracedItemB, tracedPortB, &collected, nullptr, nullptr);
    // The given length is kept apart because the cable text describes this piece alone, while the
    // limits normally apply to the whole chain.
    const double given = length;
    const double total = collected + length;
    if (!(flags & CHECKCONN_NO_CHAIN_LENGTH)) length = total;

    // 3. The ends the check compares.
    const bool passA = itemA->IsPassThrough();
    const bool passB = itemB->IsPassThrough();
    bool openA = false;
    bool openB = false;
    // A trace that does not arrive at a connection endpoint leaves its side open, and the side
    // falls back to the item and port it started from.
    if (!tracedItemA->IsConnectionEndpoint()) tracedItemA = itemA, tracedPortA = portA, openA = true;
    if (!tracedItemB->IsConnectionEndpoint()) tracedItemB = itemB, tracedPortB = portB, openB = true;
    // With both sides open and no pass-through item there is nothing to compare, and the empty
    // record is returned as a success. Two pass-through items are compared with each other. If
    // just one item passes through, the other side counts as open and borrows its end.
    if (openA && openB) {
        if (!passA && !passB) {
            record->Reset(2);
            return record;
        }
        openA = openB = false;
        if (passA != passB) {
            if (passA) openB = true, tracedItemB = tracedItemA, tracedPortB = tracedPortA;
            else openA = true, tracedItemA = tracedItemB, tracedPortA = tracedPortB;
        }
    } else if (openA) {
        // The open side borrows the other side's end, so the loops below compare that port's
        // traffics with themselves and still find a signal and a cable.
        tracedItemA = tracedItemB, tracedPortA = tracedPortB;
    } else if (openB) {
        tracedItemB = tracedItemA, tracedPortB = tracedPortA;
    }
    // An open side has no real partner yet, so the direction tests and the connector comparison
    // are left out.
    const bool anyOpen = openA || openB;

    // 4. Catalog rules: the first of two fragments, else the one of fewest fragments.
    record->Reset(2);
    CConnectionRule* best = nullptr;
    // A matching catalog rule overrides everything below: directions, traffics and lengths are not
    // looked at again. The strict comparison keeps the earlier rule on a tie, so of rules with 4,
    // 3 and 3 fragments the second is returned.
    for (int i = 0; i < store->m_connectionRules.GetSize(); ++i) {
        CConnectionRule* rule = store->m_connectionRules[i];
        if (rule == nullptr || (rule->m_dwResultFlags & CHECKRESULT_SKIP_RULE)) continue;
        if (!rule->MatchEnds(tracedItemA, tracedPortA, tracedItemB, tracedPortB, length)) {
            rule->m_nTrafficA = rule->m_nTrafficB = 0;
            continue;
        }
        if (rule->m_nNumFrag == 2) return rule;
        if (best == nullptr || rule->m_nNumFrag < best->m_nNumFrag) best = rule;
    }
    if (best) return best;

    CString& kind = m_ruleLogic.m_strRuleKind;
    // 5. Ports that connect only by a rule.
    if ((tracedPortA->m_dwFlags | tracedPortB->m_dwFlags) & PORTFLAG_RULE_ONLY) {
        kind = kRuleKindRuleOnly;
        if (!quiet) AfxMessageBox(L"Unable to make a connection: The specified ports are not compatible.", MB_ICONINFORMATION);
        return nullptr;
    }
    // 6. Directions.
    if (!anyOpen && !DirectionsFit(tracedPortA->m_nDirCode, tracedPortB->m_nDirCode)) {
        kind = kRuleKindDirection;
        if (!quiet) AfxMessageBox(L"Unable to make a connection: Port directions are not compatible.", MB_ICONINFORMATION);
        return nullptr;
    }

    // 7. Traffic pairs.
    kind = kRuleKindTraffic;
    const uint32_t preferences = UserPreferences();
    // Zero means that no particular signal is asked for.
    const int32_t required = cable ? cable->m_nCoreSignal : 0;
    int reason = REASON_NONE;
    CString detail;
    bool conditionFailed = false;
    // These keep the outcome of the last pair compared, from which the closing message names the
    // signal, protocol or payload level.
    bool payloadFit = true, protocolFit = true, signalFit = true;
    // Whether a port has any enabled traffic, visited or not (a skipped traffic is still there).
    auto anyEnabled = [](const CPort* port) {
        for (const CPortTraffic* traffic : port->m_traffic)
            if (traffic->m_bEnabled) return true;
        return false;
    };
    const bool enabledA = anyEnabled(tracedPortA);
    const bool enabledB = anyEnabled(tracedPortB);
    CPort* curPortA = tracedPortA;
    CPort* curPortB = tracedPortB;
    // Splits a cable slot's traffics between the two modes: those whose core signal has the slot
    // flag count in slot mode only, the others outside it only. Ports of other kinds pass
    // unfiltered.
    auto slotSignalFits = [&](const CPort* port, CPortTraffic* traffic) {
        if (!IsCableSlot(port)) return true;
        const CSignalCore* core = store->FindCoreSignal(traffic->GetCoreSignalId(true));
        const bool slotSignal = core && (uint32_t(core->m_nFlags) & CORESIGNAL_FLAG_SLOT);
        return slotSignal == slotMode;
    };
    for (CPortTraffic* trafficA : tracedPortA->m_traffic) {
        if (!trafficA->m_bEnabled) continue;
        // An open side's condition is not evaluated, because its traffic is borrowed from the
        // other end.
        if (!openA && !trafficA->m_strCondition.IsEmpty() &&
            !m_ruleLogic.EvaluateCondition(trafficA->m_strCondition, OwnerOf(tracedItemA, tracedPortA), 0)) {
            conditionFailed = true;
            continue;
        }
        if (!slotSignalFits(tracedPortA, trafficA)) continue;
        const int32_t coreA = trafficA->GetCoreSignalId(true);
        // Testing side A is enough, since side B's signal must be compatible with A's further
        // down.
        if (required != 0 && (coreA == 0 || !IsCoreSignalTypeCompatible(required, coreA, true))) continue;
        for (CPortTraffic* trafficB : tracedPortB->m_traffic) {
            if (!trafficB->m_bEnabled) continue;
            // Undoes the switch to the pass-through ports that an earlier pair may have made.
            curPortA = tracedPortA, curPortB = tracedPortB;
            const int32_t coreB = trafficB->GetCoreSignalId(true);
            if (!anyOpen && coreA != 0 && coreB != 0 && !DirectionsFit(trafficA->m_nDirCode, trafficB->m_nDirCode))
                continue;
            if (!slotSignalFits(tracedPortB, trafficB)) continue;
            CSignalPort* signalA = trafficA->GetPortSignal(true);
            CSignalPort* signalB = trafficB->GetPortSignal(true);
            // Zero stands for an unspecified payload or protocol and fits everything: 5 goes with
            // 5 or 0, but not with 7.
            payloadFit = trafficA->m_nPayload == trafficB->m_nPayload || trafficA->m_nPayload == 0 ||
                         trafficB->m_nPayload == 0;
            protocolFit = trafficA->m_nProtocol == trafficB->m_nProtocol || trafficA->m_nProtocol == 0 ||
                          trafficB->m_nProtocol == 0;
            signalFit = signalA && signalB && IsCoreSignalTypeCompatible(signalA->m_nCoreId, signalB->m_nCoreId, true);
            // Asks the pass-through ports about the bare signal, with no cable set. Under
            // CHECKCONN_FIRST_CANDIDATE this is left to the filter that tests them against each
            // candidate.
            if (signalFit && !(flags & CHECKCONN_FIRST_CANDIDATE)) {
                if (passA && !portA->SupportsCableParam(nullptr, itemB, signalB, false)) signalFit = false;
                if (passB && !portB->SupportsCableParam(nullptr, itemA, signalA, false)) signalFit = false;
            }
            if (!openB && !trafficB->m_strCondition.IsEmpty() &&
                !m_ruleLogic.EvaluateCondition(trafficB->m_strCondition, OwnerOf(tracedItemB, tracedPortB), 0)) {
                conditionFailed = true;
                continue;
            }
            if (!payloadFit || !protocolFit || !signalFit) continue;

            // The list holds a copy of the caller's cable alone, or the cable sets merged from
            // both signals. Under CHECKCONN_FIRST_CANDIDATE the merged sets are used even when a
            // cable is given; that cable then contributes its core signal.
            CTypedPtrArray<CCableParam> candidates;
            if (cable && !(flags & CHECKCONN_FIRST_CANDIDATE))
                candidates.Add(new CCableParam(*cable));
            else
                CSignalPort::MergeCableParams(signalA, signalB, candidates, passA, passB);
            // Runs backwards so that removing an entry does not shift those still to be visited.
            for (int i = candidates.GetSize() - 1; i >= 0; --i)
                if ((passA && !portA->SupportsCableParam(candidates[i], itemB, signalB, false)) ||
                    (passB && !portB->SupportsCableParam(candidates[i], itemA, signalA, false)))
                    candidates.RemoveAt(i);
            const CCableParam* params = cable;
            if ((flags & CHECKCONN_FIRST_CANDIDATE) && candidates.GetSize() > 0) params = candidates[0];

            // Length.
            bool lengthFails = false;
            if (!slotMode) {
                if (!(flags & CHECKCONN_NEGATIVE_OK)) {
                    if (candidates.GetSize() == 0) {
                        reason = REASON_SIGNAL;
                        lengthFails = true;
                    } else {
                        // The window spans all candidates: sets of 0 to 10 m and 5 to 100 m give 0
                        // to 100 m, widened by the allowance at both ends. A maximum of zero means
                        // no upper limit. Whether a single set accepts the length is tested later,
                        // when the generic cable is chosen.
                        double lenMin = candidates[0]->m_fLenMin;
                        double lenMax = candidates[0]->m_fLenMax;
                        for (const CCableParam* set : candidates)
                            lenMin = std::min(lenMin, set->m_fLenMin), lenMax = std::max(lenMax, set->m_fLenMax);
                        const double low = lenMin - kCableLengthAllowance;
                        const double high = lenMax + kCableLengthAllowance;
                        if (length < low && !IsEqual(length, low)) {
                            reason = REASON_TOO_SHORT, detail = FormatDetail(lenMin), lengthFails = true;
                        } else if (!IsZero(lenMax) && length > high && !IsEqual(length, high)) {
                            reason = REASON_TOO_LONG, detail = FormatDetail(lenMax), lengthFails = true;
                        }
                    }
                }
                // A cable attached to a port must reach over the whole length, less the allowance,
                // unless it is marked unlimited.
                for (const CPort* port : {tracedPortA, tracedPortB}) {
                    if (lengthFails) break;
                    const double limit = length - kCableLengthAllowance;
                    if ((port->m_dwFlags & PORTFLAG_INCLUDES_CABLE) && !(port->m_dwFlags & PORTFLAG_CABLE_UNLIMITED) &&
                        port->m_fCableLength < limit && !IsEqual(port->m_fCableLength, limit))
                        reason = REASON_CABLE_LENGTH, detail = FormatDetail(port->m_fCableLength), lengthFails = true;
                }
            }
            if (lengthFails) continue;
            if (!anyOpen) {
                // A pass-through port takes on the connector direction of the port traced behind
                // it before connectors are compared. This changes the port itself, in a quiet
                // check as well.
                if (passA) portA->CopyConnectorDirection(*tracedPortA);
                if (passB) portB->CopyConnectorDirection(*tracedPortB);
            }
            // Signals are compared at the far ends of the chain, but the plug goes into the
            // pass-through item's own port, so its connectors and attached cable count from here
            // on.
            if (passA) curPortA = portA;
            if (passB) curPortB = portB;

            // Connectors and cable.
            const bool includesCable =
                ((curPortA->m_dwFlags | curPortB->m_dwFlags) & PORTFLAG_INCLUDES_CABLE) != 0;
            bool search = false;
            // Without a slot or an attached cable, a separate generic cable has to be found.
            // Otherwise the ports meet directly and their connectors have to fit.
            // CHECKCONN_NO_CONNECTORS skips the cable search in the first case and the
            // compatibility test in the second.
            if (!slotMode && !includesCable) {
                if (!(flags & CHECKCONN_NO_CONNECTORS)) {
                    // Set in advance, so that it is the reason left standing if the pair is
                    // dropped for want of a cable.
                    reason = REASON_NO_CABLE;
                    if ((preferences & USERPREF_NO_GENERIC_CABLES) || candidates.GetSize() == 0) continue;
                    search = true;
                }
            } else {
                kind = kRuleKindConnector;
                const CPortConnector* connectorA = curPortA->GetConnectorForTraffic(trafficA);
                const CPortConnector* connectorB = curPortB->GetConnectorForTraffic(trafficB);
                const bool compared = !anyOpen && !((curPortA->m_dwFlags | curPortB->m_dwFlags) & PORTFLAG_ANY_CONNECTOR) &&
                                      !(flags & CHECKCONN_NO_CONNECTORS);
                // Both ports need a connector for their traffic even when the compatibility
                // comparison is switched off.
                if (connectorA == nullptr || connectorB == nullptr ||
                    (compared && !store->AreConnectorsCompatible(connectorA->m_nConnectorId, connectorA->m_nGender,
                                                                 connectorB->m_nConnectorId, connectorB->m_nGender))) {
                    reason = REASON_SIGNAL;
                    if (detail.IsEmpty()) detail = L"Connectors are not compatible.\n";
                    kind = kRuleKindTraffic;
                    continue;
                }
                kind = kRuleKindTraffic;
            }

            // The result.
            record->Reset(2);
            record->m_nTrafficA = trafficA->m_nTrafficId;
            record->m_nTrafficB = trafficB->m_nTrafficId;
            if (search) {
                // The first candidate that accepts the tested length and may be generic wins, so
                // the order of the list matters.
                const CCableParam* chosen = nullptr;
                for (const CCableParam* set : candidates)
                    if (set->AcceptsLength(length) && !(set->m_dwFlags & CABLEPARAM_NEVER_GENERIC)) {
                        chosen = set;
                        break;
                    }
                if (chosen == nullptr) continue;
                record->m_nCableCount = 1;
                record->m_strCableDesc = chosen->GetGenericCableText(given);
                record->m_dwResultFlags = CHECKRESULT_GENERIC_CABLE;
                if (!(flags & CHECKCONN_FIRST_CANDIDATE)) params = chosen;
            } else {
                record->m_nCableCount = 0;
                record->m_dwResultFlags = includesCable ? CHECKRESULT_INCLUDED_CABLE : 0;
            }
            // Provisional: the passive elements still have a say. If they refuse the cable, a
            // quiet caller gets the record with the unsupported bit set, while a check with
            // messages tries the remaining pairs.
            reason = REASON_OK;
            // Passive elements must carry the cable.
            if ((passA && !portA->SupportsCableParam(params, itemB, signalB, false)) ||
                (passB && !portB->SupportsCableParam(params, itemA, signalA, false))) {
                reason = REASON_PASSIVE;
                record->m_dwResultFlags |= CHECKRESULT_PASSIVE_UNSUPPORTED;
            }
            if (reason == REASON_OK || quiet) return record;
        }
    }

    // 8. Why nothing fits.
    if (quiet) return nullptr;
    CString text;
    switch (reason) {
    case REASON_TOO_LONG:
        // Lengths behind the ends are shown as a sum, such as 120.0 (100.0+20.0), because the user
        // entered only the first part.
        if (collected > 0 && !IsZero(collected))
            text = FormatString(L"Unable to make a connection:\n\nOverall connection length of %.1f (%.1f+%.1f) "
                                L"exceeds the maximum signal range of ",
                                FromMeters(UNIT_SYSTEM_LENGTH, total), FromMeters(UNIT_SYSTEM_LENGTH, given),
                                FromMeters(UNIT_SYSTEM_LENGTH, collected)) +
                   detail;
        else
            text = CString(kFailure) + L"Connection length exceeds the maximum signal range of " + detail;
        break;
    case REASON_TOO_SHORT:
        text = CString(kFailure) + L"Connection length is below the minimum signal range of " + detail;
        break;
    case REASON_CABLE_LENGTH:
        text = CString(kFailure) + L"Connection length exceeds the attached cable length of " + detail;
        break;
    case REASON_SIGNAL: text = CString(kFailure) + detail; break;
    case REASON_PASSIVE:
        text = CString(kFailure) + L"Required cable type or quality is not supported by passive element.";
        break;
    case REASON_NONE:
        // A failed condition is reported first, then a port with no enabled traffic; only after
        // these does the last pair's mismatch decide the wording.
        if (conditionFailed)
            text = L"Unable to make a connection because the equipment configurations are not compatible.";
        else if (!enabledA || !enabledB)
            text = L"Unable to make a connection because one or more ports do not have an active traffic.";
        else
            text = CString(L"Unable to make a connection because the specified ports are not compatible") +
                   (!signalFit ? L" at the signal level." : !protocolFit ? L" at the protocol level."
                                                          : !payloadFit  ? L" at the payload level." : L".");
        break;
    default:
        text = L"Unable to make a connection because an appropriate cable was not found.";
        if (preferences & USERPREF_GENERIC_CABLES_ONLY)
            text += L"\n\nYour user preference is set to only use generic cables.\nTo use non-generic cables, please "
                    L"adjust your preferences.";
        if (preferences & USERPREF_NO_GENERIC_CABLES)
            text += L"\n\nYour user preference is set to never use generic cables.\nTo use generic cables, please "
                    L"adjust your preferences.";
        break;
    }
    AfxMessageBox(text, MB_ICONINFORMATION);
    return nullptr;
}

// --- confirming, searching and making ---

bool CSiteDesignSet::RecheckConnection(CConnection* connection) {
    if (connection == nullptr) return false;
    CCableParam required;
    // Restricts the check to traffics whose signal is compatible with the one the connection
    // already carries.
    required.m_nCoreSignal = connection->GetTrafficId();
    const CConnectionRule* result = nullptr;
    {
        // The inner block ends right after the check, so both ports are attached again before
        // anything is written to them.
        CDetachedEnds detached(*connection);
        result = CheckConnection(connection->m_pItemA, connection->m_pPortA, connection->m_pItemB,
                                 connection->m_pPortB, CHECKCONN_QUIET | CHECKCONN_FIRST_CANDIDATE,
                                 connection->m_fLength, &required);
    }
    if (result == nullptr) return false;
    // The connection is confirmed, but its cable, traffics and flags stay as they were.
    if (connection->m_dwFlags & CONNFLAG_KEEP_CABLE) return true;
    const bool cableInfo = connection->m_nCableId != 0 || !connection->m_strCableDesc.IsEmpty() ||
                           (connection->m_dwFlags & CONNFLAG_LENGTH_FROM_PORT) || result->m_nRuleCableId != 0 ||
                           !result->m_strCableDesc.IsEmpty() || (result->m_dwResultFlags & CHECKRESULT_INCLUDED_CABLE);
    if (cableInfo) {
        TakeOverResult(*connection, *result);
        return true;
    }
    // With no cable information in either the connection or the result, it is confirmed only if
    // neither end item is a connection endpoint.
    return !(connection->m_pItemA && connection->m_pItemA->IsConnectionEndpoint()) &&
           !(connection->m_pItemB && connection->m_pItemB->IsConnectionEndpoint());
}

// With a connection given, only its own two ports are tested and nothing is created. Without one,
// the free ports of both items are paired in order until a pair passes the check and AddConnection
// makes the connection. The length and signal are the same for every pair.
bool CSiteDesignSet::TryConnectPorts(CEquipment* itemA, CEquipment* itemB, int32_t coreSignal, int32_t cablePartId,
                                     CConnection* connection, double length) {
    if (itemA == nullptr || itemB == nullptr) return false;
    CCableParam required;
    required.m_nCoreSignal = coreSignal;
    auto portsOf = [connection](CEquipment* item, CPort* connected) {
        std::vector<CPort*> ports;
        if (connection) {
            if (connected) ports.push_back(connected);
            return ports;
        }
        // The item's port count bounds the list, so the loop ends even if the search for a next
        // port comes round again.
        for (CPort* port = item->FindNextAvailablePort(nullptr); port && int(ports.size()) < item->m_ports.GetSize();
             port = item->FindNextAvailablePort(port))
            ports.push_back(port);
        return ports;
    };
    // A port on a plugin is checked against the plugin that owns it, or against the top-level item
    // when that plugin stands alone.
    auto itemFor = [this](CEquipment* item, CPort* port) {
        if (!(port->m_dwFlags & PORTFLAG_PLUGIN_PORT)) return item;
        CEquipment* owner = item->GetPortOwner(port);
        if (owner && owner->IsStandalonePlugin()) owner = GetTopLevelItem(owner);
        return owner ? owner : item;
    };
    bool any = false;
    for (CPort* portA : portsOf(itemA, connection ? connection->m_pPortA : nullptr)) {
        for (CPort* portB : portsOf(itemB, connection ? connection->m_pPortB : nullptr)) {
            CEquipment* ownerA = itemFor(itemA, portA);
            CEquipment* ownerB = itemFor(itemB, portB);
            const CConnectionRule* checked = nullptr;
            if (connection) {
                CDetachedEnds detached(*connection);
                checked = CheckConnection(ownerA, portA, ownerB, portB, CHECKCONN_QUIET | CHECKCONN_FIRST_CANDIDATE,
                                          length, &required);
            } else {
                checked = CheckConnection(ownerA, portA, ownerB, portB, CHECKCONN_QUIET | CHECKCONN_FIRST_CANDIDATE,
                                          length, &required);
            }
            if (checked == nullptr) continue;
            // The catalog's record stays as it is: later checks read it.
            CConnectionRule result(*checked);
            // The rule's cable survives only if no part was asked for or the same one was. Asked
            // for 500 with a rule naming 300, the id becomes 0 and the asked bit is left as the
            // rule has it; in the other cases the bit is cleared.
            if (cablePartId != 0 && cablePartId != result.m_nRuleCableId) result.m_nRuleCableId = 0;
            if (!(cablePartId != 0 && result.m_nRuleCableId == 0)) result.m_dwResultFlags &= ~CHECKRESULT_CABLE_ASKED;
            any = true;
            if (connection == nullptr && AddConnection(ownerA, portA, ownerB, portB, result, length)) return true;
        }
    }
    return any;
}

// Signals are tried in the order given and the first success ends the search. An empty list, or
// one without a fit, returns byDefault.
bool CSiteDesignSet::TryConnectAny(CEquipment* itemA, CEquipment* itemB, const std::vector<int32_t>& coreSignals,
                                   int32_t cablePartId, double length, bool byDefault) {
    for (int32_t coreSignal : coreSignals)
        if (TryConnectPorts(itemA, itemB, coreSignal, cablePartId, nullptr, length)) return true;
    return byDefault;
}

CConnection* CSiteDesignSet::AddConnection(CEquipment* itemA, CPort* portA, CEquipment* itemB, CPort* portB,
                                           const CConnectionRule& result, double length) {
    if (itemA == nullptr || itemB == nullptr || portA == nullptr || portB == nullptr) return nullptr;
    if (portA->m_pConnection || portB->m_pConnection) return nullptr;
    // The new id is one above the highest stored; the test against INT32_MAX keeps that addition
    // from overflowing.
    int32_t highest = 0;
    for (const CConnection* existing : m_connections.m_stored) highest = std::max(highest, existing->m_nConnectionId);
    if (highest == INT32_MAX) return nullptr;
    // The connection refers to the outermost items, while the ports may sit on plugins inside
    // them; the port keys are therefore worked out relative to the top-level item.
    CEquipment* topA = GetTopLevelItem(itemA);
    CEquipment* topB = GetTopLevelItem(itemB);
    if (topA == nullptr || topB == nullptr) return nullptr;
    auto* connection = new CConnection(this);
    connection->m_nConnectionId = highest + 1;
    connection->m_nDesignId = GetCurrentDesignId();
    const int32_t siteId = m_pOwnerSite ? m_pOwnerSite->m_nSiteId : 0;
    connection->m_nSiteIdA = connection->m_nSiteIdB = siteId;
    connection->m_nEquipIdA = topA->m_nEquipmentId;
    connection->m_nEquipIdB = topB->m_nEquipmentId;
    connection->m_nPortIdA = PortKeyOnItem(topA, portA);
    connection->m_nPortIdB = PortKeyOnItem(topB, portB);
    connection->m_pItemA = topA;
    connection->m_pPortA = portA;
    connection->m_pItemB = topB;
    connection->m_pPortB = portB;
    connection->m_fLength = length;
    // Has to follow the assignment of both ports, because it also writes their active traffics and
    // connector ids.
    TakeOverResult(*connection, result);
    connection->m_fragments.push_back({topA->m_nEquipmentId, connection->m_nPortIdA, result.m_nTrafficA, topA, portA});
    connection->m_fragments.push_back({topB->m_nEquipmentId, connection->m_nPortIdB, result.m_nTrafficB, topB, portB});
    // From here the stored list holds the connection; no path between its creation and this point
    // returns early.
    m_connections.Add(connection);
    connection->AttachPort(portA);
    connection->AttachPort(portB);
    connection->NormalizeDirection();
    for (CEquipment* item : {topA, topB})
        if (auto* master = const_cast<CEquipment*>(item->GetPatternMaster())) master->UpdatePortUsageCounts();
    InvalidateLineItems(nullptr);
    return connection;
}

// --- removing ---

void CSiteDesignSet::RemoveConnection(CConnection* connection, CPort* port) {
    if (connection == nullptr) return;
    // With a port given, the connection stays and only the matching end is flagged.
    if (port) {
        if (port == connection->m_pPortA) connection->m_wEndFlags |= CONNEND_A;
        if (port == connection->m_pPortB) connection->m_wEndFlags |= CONNEND_B;
        return;
    }
    ValidateConnectionChain(connection);
    if (connection->m_nFunctionalMark != FUNCMARK_THROUGH) {
        DeleteConnection(connection);
        return;
    }
    // A connection through passive items goes segment by segment; the view's
    // own record goes with the view once the stored list changes.
    std::vector<CConnection*> segments;
    WalkChain(connection->m_pItemA, connection->m_pPortA, false,
              [&segments](CConnection* segment) { segments.push_back(segment); });
    // Deleting one segment can remove others through effects or validation, so each pointer is
    // looked up in the stored list before it is used.
    for (CConnection* segment : segments)
        if (m_connections.Find(segment) >= 0) DeleteConnection(segment);
}

int CSiteDesignSet::DeleteConnection(CConnection* connection) {
    const int index = m_connections.Find(connection);
    if (index < 0) return 0;
    // Ids are kept instead of pointers, because validating one owner may remove another.
    std::vector<int32_t> owners;
    for (auto [item, port] : {std::pair{connection->m_pItemA, connection->m_pPortA},
                              std::pair{connection->m_pItemB, connection->m_pPortB}}) {
        if (item == nullptr || port == nullptr) continue;
        CEquipment* owner = OwnerOf(item, port);
        const CPortTraffic* traffic = port->FindTraffic(port->m_nActiveId);
        if (traffic && !traffic->m_strEffect.IsEmpty()) {
            m_ruleLogic.m_strRuleKind = kRuleKindEffect;
            // Works on a copy, since applying the effect may change or remove the traffic that
            // holds the text.
            const CString effect = traffic->m_strEffect;
            m_ruleLogic.ApplyEffects(effect, owner, kDeleteEffectRuleId, RULE_MODE_APPLY);
            // An effect may have removed the connection or its items.
            if (m_connections.Find(connection) < 0) return 0;
        }
        if ((owner->m_pModel && (owner->m_pModel->m_dwModFlag & MODFLAG_REVALIDATE_ON_DISCONNECT)) || IsCableSlot(port))
            owners.push_back(owner->m_nEquipmentId);
    }
    // The ends are notified while the connection is still in the list.
    connection->NotifyEnds();
    // The position is looked up again because effects may have changed the list since index was
    // taken.
    m_connections.RemoveAt(m_connections.Find(connection));
    int result = 0;
    if (owners.empty()) return result;
    ++m_nRemovalValidations;  // the validations may add or remove items
    // Works the opposite way to a usual suspend: the count is lowered by one for the validations
    // and raised again on leaving, so a count of 1 becomes 0 in between.
    struct SuspendScope {
        int32_t& count;
        explicit SuspendScope(int32_t& c) : count(c) { --count; }
        ~SuspendScope() { ++count; }
    } suspend(m_nSuspendCount);
    // An owner that has disappeared meanwhile is skipped; the result returned is that of the last
    // owner validated.
    for (int32_t id : owners)
        if (CEquipment* owner = FindEquipmentById(id, true)) result = ValidateEquipment(owner, nullptr, VALIDATE_STOP_ON_FAILURE);
    return result;
}
