// The design-wide evaluation of consumable resources: every item's own
// balances, the settling of deficits through connections, plug-ins and the
// pairs of an item's own pools, and the shortage issues of what stays short.

#include <algorithm>
#include <cmath>
#include <vector>

#include "catalog/CoreSignals.h"
#include "catalog/Part.h"
#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/Signal.h"
#include "foundation/AppState.h"
#include "foundation/ListHelpers.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "foundation/Units.h"
#include "project/Connection.h"
#include "project/EquipmentConstants.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "rules/Consumable.h"
#include "rules/RuleLogic.h"

namespace {

const wchar_t kConsumableRuleKind[] = L"Consumable Rule";
const wchar_t kConsumableConditionKind[] = L"Consumable Condition/Rule";

// Amounts still moving after this many passes stand as they are.
constexpr int kMaxSettlingPasses = 10;

// The three flow counters of a port or internal record.
constexpr int kFlowCounter = 0;
// Moves only while the kind being settled is the set's m_nTrackedKind, whereas the flow counter
// moves for each kind and the power counter for power alone. The three are kept apart so that
// settling one kind leaves totals of the others readable.
constexpr int kTrackedCounter = 1;
constexpr int kPowerCounter = 2;

// Power classes of a core signal (FLAGS bits 12-14) and the watts each carries.
constexpr double kPowerClassCaps[] = {0, 15.4, 30, 60, 100};

// Catalog data may give a share, rating or curve value of 0: a quotient by
// (nearly) nothing is 0, never an infinite amount booked.
double Quotient(double numerator, double divisor) { return IsZero(divisor) ? 0.0 : numerator / divisor; }

// Turns infinities and NaN into 0. Balances are running sums, so one such value from a curve or an
// attribute would spoil each later comparison made with that balance.
double Finite(double x) { return std::isfinite(x) ? x : 0.0; }

// Reads a catalog curve at key, with x as its second input, which the callers fill with a signal
// rank, a quantity or 0. Both the key going in and the value coming out pass through Finite, so
// callers need not test for a broken curve.
double Curve(const CString& curve, double key, double x) {
    return Finite(InterpolateCurveValue(curve, Finite(key), false, x));
}

// A balance counts as short only when it lies below minus the tolerance. Rounding residue left
// after a deficit has been covered therefore starts no further draw and raises no issue.
bool IsNegative(double x) { return x < -kTolerance; }

bool RuleHolds(const CString& condition, CEquipment* item, int32_t ruleId) {
    return condition.IsEmpty() || theApp.m_ruleLogic.EvaluateCondition(condition, item, ruleId);
}

// Gives none for part id 0 or while no product store is loaded, so callers must test the result
// before reading a curve from it.
CPart* ConsumablePart(int32_t partId) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    return store && partId != 0 ? store->GetPart(partId) : nullptr;
}

// The loss of a supply rule on an amount drawn through it.
double FlowLoss(const CConsumableRule& supply, double amount) {
    // The absolute loss is tested first, so it wins when a rule carries both loss bits. The curve
    // value is then the loss itself, looked up by the amount drawn.
    if (supply.m_nFlags & CONSUMABLERULE_LOSS_ABSOLUTE) return Curve(supply.m_strFlowLoss, amount, 0);
    if (supply.m_nFlags & CONSUMABLERULE_LOSS_PERCENT) {
        // A missing or zero percentage delivered loses nothing.
        const double delivered = Curve(supply.m_strFlowLoss, amount, 0) / 100;
        // The loss is what must be fed in beyond the amount that arrives. With 40 drawn and 80
        // percent delivered, delivered is 0.8 and the loss is 40 / 0.8 - 40 = 10, so the supplier
        // is charged 50.
        return IsZero(delivered) ? 0.0 : amount / delivered - amount;
    }
    return 0.0;
}

// Where a linked source leads: the far item and its port, or false.
bool FindSettlingFarEnd(CSiteDesignSet& set, CEquipment* item, const CConsumableSource& source, CEquipment*& farItem,
                        CPort*& farPort) {
    // Both results are cleared first because a branch may find only one of them, or neither. The
    // function reports success only when the item and the port are both known.
    farItem = nullptr;
    farPort = nullptr;
    CPort* port = source.port;
    if (source.internal) {
        const uint32_t key = uint32_t(port->m_nPortId);
        // The record for the opposite direction of a pair has the two halves of the PORTID
        // exchanged: 0x00020003 looks for 0x00030002. The unsigned key keeps the right shift from
        // dragging a sign bit into the low half.
        const int32_t mirrored = int32_t((key & 0xFFFFu) << 16 | key >> 16);
        for (CPort* record : item->m_internalPortPairs)
            if (record->m_nPortId == mirrored) {
                // The far item is the item itself, so an internal record lets one of its pools
                // draw from another of its own pools.
                farItem = item;
                farPort = record;
                break;
            }
    } else if (port->m_nConnectId != 0 && port->m_pConnection) {
        port->m_pConnection->GetOtherEnd(item, port, farItem, farPort);
        // A pass-through item is not the place to book on, so the chain is followed to its end.
        // When the walk reaches no end, the directly connected item and port stay as the far end.
        if (farItem && farPort && farItem->IsPassThrough()) {
            // The chain walk follows each connection once: a ring beside the
            // far port counts as coming back to it, and the far end stays.
            const ChainWalkResult walk = WalkChain(farItem, farPort, true, {});
            if (walk.end == ChainEnd::Reached && walk.item && walk.port) {
                farItem = walk.item;
                farPort = walk.port;
            }
        }
        // The far port may sit on a plug-in somewhere inside the far item. The booking must go to
        // the pools of the item that owns the port, so that descendant replaces the far item.
        if (farItem && farPort && farPort->m_nEquipId != farItem->m_nEquipmentId)
            farItem = farItem->FindDescendantById(farPort->m_nEquipId, false, false);
    } else if (port->m_pPlugin) {
        // The plug-in in this port is the far item, and its far port is the slot-side port that
        // refers back here, either by its child port pointer or by the parent port id. Without
        // such a port the source leads nowhere.
        farItem = port->m_pPlugin;
        for (CPort* slot : farItem->m_ports)
            if ((slot->m_dwFlags & PORTFLAG_SLOT) &&
                (slot->m_pChildPort == port || slot->m_nParentPortId == port->m_nPortId)) {
                farPort = slot;
                break;
            }
    } else if ((farPort = ConsumableChildPort(*port)) != nullptr) {
        // The index is present only during ApplyConsumableRules. A call of SettleConsumables from
        // elsewhere falls back to the lookup through the design, which gives the same item at a
        // higher cost.
        farItem = set.m_pConsumableIndex ? set.m_pConsumableIndex->Find(farPort->m_nEquipId)
                                         : set.FindEquipmentById(farPort->m_nEquipId, true);
    }
    return farItem && farPort;
}

// An internal record counts as linked without further tests, since its other side is looked for on
// the same item. This says only that a link exists; FindSettlingFarEnd may still fail to resolve
// it.
bool IsLinked(const CConsumableSource& source) {
    const CPort* port = source.port;
    return source.internal || port->m_nConnectId != 0 || port->m_pPlugin || ConsumableChildPort(*port);
}

// An unlinked port draws only for power: an enabled consumer port with a flagged signal.
bool DrawsUnlinked(int32_t conId, const CPort& port) {
    // The non-strict port setting lifts the demand for direction code 1 and also relaxes the
    // signal test. An enabled port is needed in either mode.
    const bool nonStrict = theApp.m_bNonStrictPortCheck != 0;
    return conId == CONSUMABLE_KIND_POWER && port.m_bEnabled && (port.m_nDirCode == 1 || nonStrict) &&
           port.HasFlaggedCoreSignal(!nonStrict, true);
}

// One pass of one resource kind over an item and its plug-ins. Run visits the pools, SettlePool
// decides whether a pool has something to draw, and DrawThrough books it source by source. The
// object keeps no progress of its own: what carries over to the next pass lies in the items' value
// arrays and totals, the port counters and the draw rules' VALMAX.
class CSettlingPass {
public:
    CSettlingPass(CSiteDesignSet& set, int32_t conId)
        : m_set(set), m_nConId(conId), m_slot(ConsumableKindSlot(conId)), m_bCapacity(set.m_nBalancingMode != 0) {}

    // True when nothing was moved and nothing is pending, plug-ins included.
    bool Run(CEquipment* item) {
        // Collected instead of returned at once, so that one unsettled pool does not keep the
        // item's other pools and its plug-ins from having their turn in this pass.
        bool pending = false;
        if (item->m_pModel)
            for (CConsumable* pool : item->m_pModel->m_consumables)
                if (pool->m_nConId == m_nConId && !SettlePool(item, *pool)) pending = true;
        for (int i = 0; i < item->m_plugins.GetSize(); ++i)
            if (!Run(item->m_plugins[i])) pending = true;
        return !pending;
    }

private:
    // False when the pool moved something or is not ready yet.
    bool SettlePool(CEquipment* item, CConsumable& pool) {
        CValueArray& values = item->m_consumablesProvided;
        const int32_t poolId = pool.m_nPoolId;
        // A pool that does not apply is marked settled all the same. Otherwise a pool supplying it
        // would wait for it and not become ready.
        if (!pool.IsConditionMet(item)) {
            values.SetFlags(m_slot, poolId, CONSUMABLE_ENTRY_SETTLED);
            return true;
        }
        // A pool that still has unsettled consumers does not know its full deficit yet. It draws
        // nothing now, and the false result makes the caller run another pass.
        if (!pool.IsReadyToSettle(item, m_set.m_pConsumableIndex)) return false;
        const bool check = m_bCapacity && (pool.m_nFlags & CONSUMABLE_CAPACITY_CHECK);
        const double b0 = GetConsumableBalance(item, m_nConId, poolId);
        // Without a deficit there is nothing to draw, except that a capacity check still has to
        // run once. The checked flag ends it; without that flag the capacity amount would be
        // booked again in each pass.
        if (!IsNegative(b0) && (!check || values.TestFlags(m_slot, poolId, CONSUMABLE_ENTRY_CHECKED))) {
            values.SetFlags(m_slot, poolId, CONSUMABLE_ENTRY_SETTLED);
            return true;
        }
        bool moved = false;
        // b is the balance after each booking, while b0 stays the balance at the start. Sources
        // are tried in their collected order, so a later one normally sees only the deficit the
        // earlier ones left.
        double b = b0;
        for (const CConsumableSource& source : CollectConsumableSources(pool, item))
            if (DrawThrough(item, pool, source, check, b0, b)) moved = true;
        values.SetFlags(m_slot, poolId, CONSUMABLE_ENTRY_SETTLED);
        // A move puts a new debit on some supplier, which may now have to draw in turn. Reporting
        // the pool as unfinished forces a further pass, and the evaluation ends early only after a
        // pass without moves.
        return !moved;
    }

    // One source; true when an amount was booked.
    bool DrawThrough(CEquipment* item, CConsumable& pool, const CConsumableSource& source, bool check, double b0,
                     double& b) {
        CPort* port = source.port;
        const bool linked = IsLinked(source);
        if (!linked && !DrawsUnlinked(m_nConId, *port)) return false;
        CConsumableRule* draw = pool.FindApplicableRule(item, source.key, true);
        if (draw == nullptr) return false;
        // In a capacity check the pool may have no deficit left. From then on only draw rules
        // marked for capacity still apply, and ordinary ones have nothing to cover.
        if (check && !(draw->m_nFlags & CONSUMABLERULE_CAPACITY) && !IsNegative(b)) return false;

        CEquipment* farItem = nullptr;
        CPort* farPort = nullptr;
        const CConsumable* supplier = nullptr;
        // An unlinked port has no supplier, so the draw rule stands in for the supply rule and its
        // own VALMIN and VALMAX serve as floor and cap further down.
        const CConsumableRule* supply = draw;
        if (linked) {
            if (!FindSettlingFarEnd(m_set, item, source, farItem, farPort) || farItem->m_pModel == nullptr) return false;
            // The key must be built as for the drawing side: the full PORTID for an internal
            // record, the low half for a port. Port 0x00030005 is looked up in the EFFECT ranges
            // as 5.
            const int32_t farKey = source.internal ? farPort->m_nPortId : (farPort->m_nPortId & 0xFFFF);
            supply = nullptr;
            for (const CConsumable* candidate : farItem->m_pModel->m_consumables) {
                if (candidate->m_nConId != m_nConId || !candidate->IsConditionMet(farItem)) continue;
                // The first pool in the model's order with an applicable supply rule becomes the
                // supplier. Later pools are not considered, even when the first can give only part
                // of the amount.
                if ((supply = candidate->FindApplicableRule(farItem, farKey, false)) != nullptr) {
                    supplier = candidate;
                    break;
                }
            }
            if (supplier == nullptr) return false;
        }

        // 8. The wanted amount.
        double wanted = b;
        const bool withPart = m_nConId == CONSUMABLE_KIND_POWER && !source.internal && port->m_nConsumablePartId != 0;
        // With a consumable part the port takes a share of the starting deficit b0, so the result
        // does not depend on what other ports have drawn before. This call may also rewrite the
        // draw rule's VALMAX and must therefore come before the clamping below.
        if (withPart && !WantedThroughPart(item, *port, *draw, b0, wanted)) return false;

        // 9, 10.
        double amount = std::min(draw->m_fValMax, std::max(draw->m_fValMin, -wanted));
        // The comparison with the combined mask asks for both bits. A plain test of the mask would
        // also pass for a rule that has only one of them.
        if ((draw->m_nFlags & (CONSUMABLERULE_CAPACITY | CONSUMABLERULE_CAPACITY_SUPPLY)) ==
            (CONSUMABLERULE_CAPACITY | CONSUMABLERULE_CAPACITY_SUPPLY))
            item->m_bConsumable = 1;
        if (check && (draw->m_nFlags & CONSUMABLERULE_CAPACITY)) {
            if (draw->m_nFlags & CONSUMABLERULE_CAPACITY_SUPPLY) {
                // The supply the item has covered, less its own power total. With a supply of 500,
                // 100 not covered and a power total of 250, 150 remain; a 90 percent supply brings
                // that to 135, an absolute loss of 5 to 145. The draw rule's VALMAX limits the
                // result.
                amount = item->m_fSupplyTotal - item->m_fSupplyNotCovered - item->m_fPowerTotal;
                if (farPort && (supply->m_nFlags & CONSUMABLERULE_LOSS_ABSOLUTE))
                    amount -= Curve(supply->m_strFlowLoss, amount, 0);
                else if (farPort && (supply->m_nFlags & CONSUMABLERULE_LOSS_PERCENT))
                    amount *= Curve(supply->m_strFlowLoss, amount, 0) / 100;
                amount = std::min(amount, draw->m_fValMax);
            } else {
                amount = draw->m_fValMax;
            }
            item->m_consumablesProvided.SetFlags(m_slot, pool.m_nPoolId, CONSUMABLE_ENTRY_CHECKED);
        }

        // 11, 12. The supplier's floor and cap, and what the port carries already.
        amount = std::max(supply->m_fValMin, amount);
        // The amount has now been limited by the draw rule and raised to the supplier's VALMIN.
        // For power the class of the connection's signal replaces this cap: flags 0x3000 give
        // class 3 and thus 60 watts, whatever VALMAX says. Classes 0 and 5 to 7 keep VALMAX.
        double cap = supply->m_fValMax;
        if (m_nConId == CONSUMABLE_KIND_POWER && farPort && farPort->m_pConnection)
            if (const CSignalCore* core = farPort->m_pConnection->GetTrafficRecord()) {
                const int powerClass = (core->m_nFlags >> 12) & 7;
                if (powerClass >= 1 && powerClass <= 4) cap = kPowerClassCaps[powerClass];
            }
        // The counter runs negative on the drawing side and positive on the supplying side, hence
        // the absolute value. With a cap of 30 and 12 already carried, at most 18 more can pass.
        // The negated comparisons also turn away a limit that is no number.
        const double used = std::fabs(port->m_fConsumableCounters[kFlowCounter]);
        if (!(draw->m_fValMax - used > kTolerance) || !(cap - used > kTolerance)) return false;
        amount = Finite(std::min(amount, cap - used));

        // 13, 14. The loss along the supply, and the move.
        const double loss = farPort ? Finite(FlowLoss(*supply, amount)) : 0.0;
        Move(port, farPort, kFlowCounter, amount);
        if (m_nConId == m_set.m_nTrackedKind) Move(port, farPort, kTrackedCounter, amount);
        if (m_nConId == CONSUMABLE_KIND_POWER) {
            Move(port, farPort, kPowerCounter, amount);
            if (farItem) {
                // Loss is added to the power total of the top-level item that contains the
                // supplier, not to the drawing item. The far item itself takes it when no
                // top-level item is found.
                CEquipment* top = m_set.GetTopLevelItem(farItem);
                (top ? top : farItem)->m_fPowerTotal += loss;
            }
        }

        // 15. Booking.
        double booked = amount;
        // The ports carry the moved amount, but the pool is credited with the port's share per
        // unit: a share of 300 over 2 ports books 150. Quotient gives 0 for a port count of 0.
        if (m_bCapacity && (draw->m_nFlags & CONSUMABLERULE_CAPACITY) && withPart)
            booked = Quotient(port->m_fConsumableShare, port->m_nPortsPerUnit);
        item->m_consumablesProvided.AddDouble(m_slot, pool.m_nPoolId, false, booked);
        // The supplier pays for the loss too, so a draw of 40 with a loss of 10 lowers its balance
        // by 50. The drawing pool is credited without the loss.
        if (supplier) farItem->m_consumablesProvided.AddDouble(m_slot, supplier->m_nPoolId, false, -(amount + loss));
        b = GetConsumableBalance(item, m_nConId, pool.m_nPoolId);
        return true;
    }

    // Step 8 for a power port with a consumable part: the amount wanted through
    // it, with its efficiency, consumption and runtime. False: skip the port.
    bool WantedThroughPart(CEquipment* item, CPort& port, CConsumableRule& draw, double b0, double& wanted) {
        const int32_t perUnit = port.m_nPortsPerUnit;
        // A count of 0 means the port takes no part. The test also protects the divisions below.
        if (perUnit == 0) return false;
        const double supplied = item->m_fSupplyTotal - item->m_fSupplyNotCovered;
        // Without any covered supply there are no shares to weigh by, so the deficit is spread
        // evenly: -200 over 2 ports wants -100 from each. Wanted amounts keep the negative sign of
        // a deficit.
        if (!(supplied > kTolerance)) {
            wanted = b0 / perUnit;
            return true;
        }
        const double share = port.m_fConsumableShare;
        // The port takes the deficit in proportion to its share of the covered supply: a share of
        // 300 out of 600 and a deficit of -400 give -200. The load is then 200 * 100 / 300, about
        // 67 percent, and is the key of the part's curves.
        double a = share * b0 / supplied;
        const double a0 = a;
        const double load = Quotient(std::fabs(a) * 100, share);
        const CPart* part = ConsumablePart(port.m_nConsumablePartId);
        int32_t rank = 0;
        if (part) {
            const int32_t core = port.m_nConnectId != 0 && port.m_pConnection ? port.m_pConnection->GetTrafficId()
                                                                              : port.m_nActiveId;
            rank = GetCoreSignalRank(core);
            const double efficiency = Curve(part->m_strEfficiency, load, rank);
            // The value is negative, so dividing by the efficiency and subtracting the consumption
            // both enlarge the draw: -200 at 80 percent becomes -250, and a consumption of 5 makes
            // it -255. An efficiency of nearly 0 leaves the amount alone.
            if (efficiency > kTolerance) a = a / efficiency * 100;
            a -= Curve(part->m_strConsump, load, 0);
        }
        a /= perUnit;
        // The limit is worked out at full load: a share of 300 at 80 percent gives 375, a
        // consumption of 5 makes it 380, and 2 ports per unit leave 190. Without a part the share
        // itself is the limit.
        if (draw.m_nFlags & CONSUMABLERULE_SHARE_MAX) {
            // Stays in the catalog rule until it is recomputed.
            draw.m_fValMax = share;
            if (part) {
                const double full = Curve(part->m_strEfficiency, 100, rank);
                if (full > kTolerance) draw.m_fValMax /= full / 100;
                draw.m_fValMax = (draw.m_fValMax + Curve(part->m_strConsump, 100, 0)) / perUnit;
            }
        }
        // Adds what conversion costs beyond the plain share. In the example of -255 against -200
        // over 2 ports, this is |-127.5 + 100| = 27.5.
        item->m_fExtraLoad += std::fabs(a - a0 / perUnit);
        if (part && item->m_pModel && (item->m_pModel->m_dwModFlag & MODFLAG_CONSUMABLE_RUNTIME)) {
            int32_t counted = 0;
            if (part->m_dwPartFlags & PARTFLAG_RUNTIME_PART) {
                const int at = part->m_strRuntime.Find(L"PN");
                // The runtime text may name a part id after PN, whose line quantity then selects
                // the curve. Without the mark the id stays 0.
                if (at >= 0) counted = ReadDecimalInt(part->m_strRuntime.Mid(at + 2));
            }
            const int32_t quantity = item->CountPartLineQuantity(counted);
            const double runtimeLoad = (part->m_dwPartFlags & PARTFLAG_RUNTIME_SHARE)
                                           ? Quotient(std::fabs(a) * 100, share)
                                           : std::fabs(a);
            // Assigned, not added, so the item keeps the runtime of the port handled last. The
            // load is a percentage of the share or the plain amount, as the part's flags say.
            item->m_fRuntimeTotal = Curve(part->m_strRuntime, runtimeLoad, quantity);
        } else {
            item->m_fRuntimeTotal = 0;
        }
        wanted = Finite(a);
        return true;
    }

    static void Move(CPort* from, CPort* to, int counter, double amount) {
        from->m_fConsumableCounters[counter] -= amount;
        if (to) to->m_fConsumableCounters[counter] += amount;
    }

    CSiteDesignSet& m_set;
    const int32_t m_nConId;
    CObject* const m_slot;
    const bool m_bCapacity;
};

}  // namespace

// Works in three stages that must not be mixed: own balances of all items, settling, then issues.
// Settling draws across items, so each starting balance must exist first, and a shortage is
// certain only when no further draw can cover it.
void CSiteDesignSet::ApplyConsumableRules(int option) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (store == nullptr) return;
    // A consumable part that fails to load is fetched and reported once.
    CProductSpecSet::CFailureScope failures(*store);
    m_ruleLogic.m_strRuleKind = kConsumableRuleKind;
    m_values.RemoveAll();
    const CTypedPtrArray<CConsumable>& pools = store->m_designConsumables;

    for (const CConsumable* pool : pools)
        for (int i = 0; i < m_equipment.GetSize(); ++i) {
            CEquipment* item = m_equipment[i];
            if (pool->m_nConId == CONSUMABLE_KIND_POWER) item->CountConsumables();
            ApplyConsumablePool(pool->m_nConId, pool->m_nFlags, item);
        }

    const CConsumableItemIndex index(*this);
    // The index is a local object, so the set must not keep a pointer to it. The destructor clears
    // the pointer however the function is left, and it runs before the index goes because it is
    // declared later.
    struct IndexScope {
        CSiteDesignSet& set;
        ~IndexScope() { set.m_pConsumableIndex = nullptr; }
    } indexScope{*this};
    m_pConsumableIndex = &index;
    for (const CConsumable* pool : pools) {
        if (!(pool->m_nFlags & CONSUMABLE_DESIGN_POOL)) continue;
        // The records are built for all items before the first pass, since the passes read them
        // both as sources and as mirrored far ends. They are not rebuilt between passes, which
        // would lose the counters already moved.
        for (int i = 0; i < m_equipment.GetSize(); ++i)
            m_equipment[i]->BuildInternalPortPairs(pool->m_nConId, pool->m_nConId == m_nTrackedKind);
        for (int pass = 0; pass < kMaxSettlingPasses; ++pass) {
            // A pass always covers all items, even after one reports unfinished work, because
            // draws along a chain need the others to get their turn. The loop stops at the first
            // pass in which all of them are settled.
            bool settled = true;
            for (int i = 0; i < m_equipment.GetSize(); ++i)
                if (!SettleConsumables(pool->m_nConId, m_equipment[i])) settled = false;
            if (settled) break;
        }
    }

    CConsumable scratch;
    for (const CConsumable* pool : pools) {
        if (!(pool->m_nFlags & CONSUMABLE_DESIGN_POOL)) continue;
        // One scratch pool serves all reports. Its flags are set back here because the reports of
        // the preceding design pool have merged item pool flags into them.
        scratch.m_nConId = pool->m_nConId;
        scratch.m_strUnits = pool->m_strUnits;
        scratch.m_nFlags = pool->m_nFlags;
        for (int i = 0; i < m_equipment.GetSize(); ++i)
            ReportConsumableShortages(*pool, scratch, m_equipment[i], option);
    }
}

void CSiteDesignSet::ApplyConsumablePool(int32_t conId, int32_t designFlags, CEquipment* item) {
    if (item == nullptr) return;
    m_ruleLogic.m_strRuleKind = kConsumableConditionKind;
    CObject* slot = ConsumableKindSlot(conId);
    if (item->m_pModel)
        for (const CConsumable* pool : item->m_pModel->m_consumables) {
            if (pool->m_nConId != conId) continue;
            const int32_t poolId = pool->m_nPoolId;
            // Old entries go before the condition is tested, so a pool that no longer applies
            // loses its former balance and reads as 0 instead of reporting a shortage from an
            // earlier evaluation.
            item->m_consumablesProvided.Remove(slot, poolId);
            item->m_consumablesUsed.Remove(slot, poolId);
            if (!pool->IsConditionMet(item)) continue;
            // The power total enters as consumption: an item that needs 150 starts at -150, and
            // the rules below add to that.
            if (conId == CONSUMABLE_KIND_POWER && (pool->m_nFlags & CONSUMABLE_POWER_FIRST))
                item->m_consumablesProvided.AddDouble(slot, poolId, true, -Finite(item->GetAttributeValue(ATTR_POWER, false)));
            for (const CConsumableRule* rule : pool->m_rules) {
                // Draw and supply rules describe connections and have their turn while settling.
                // Only the rules with neither bit contribute to the item's own balance.
                if (rule->m_nFlags & (CONSUMABLERULE_DRAW | CONSUMABLERULE_SUPPLY)) continue;
                if (!RuleHolds(rule->m_strCondition, item, 0)) continue;
                // An amount that is no number counts as 0.
                const double amount = Finite(ReadDecimal(m_ruleLogic.EvaluateToText(rule->m_strEffect, item, 0, false, false)));
                item->m_consumablesProvided.AddDouble(slot, poolId, true, amount);
            }
            if (designFlags & CONSUMABLE_DESIGN_POOL) item->m_consumablesProvided.AddDouble(slot, poolId, true, 0);
        }
    for (int i = 0; i < item->m_plugins.GetSize(); ++i) ApplyConsumablePool(conId, designFlags, item->m_plugins[i]);
}

bool CSiteDesignSet::SettleConsumables(int32_t conId, CEquipment* item) {
    // A missing item counts as settled, so it cannot keep the passes running. Each call builds a
    // fresh pass object, which reads the capacity mode anew.
    return item == nullptr || CSettlingPass(*this, conId).Run(item);
}

void CSiteDesignSet::ReportConsumableShortages(const CConsumable& designPool, CConsumable& scratch, CEquipment* item,
                                               int option) {
    if (item == nullptr) return;
    const int32_t siteId = m_pOwnerSite ? m_pOwnerSite->m_nSiteId : 0;
    if (item->m_pModel)
        for (const CConsumable* pool : item->m_pModel->m_consumables) {
            if (pool->m_nConId != designPool.m_nConId) continue;
            const double balance = GetConsumableBalance(item, pool->m_nConId, pool->m_nPoolId);
            const bool isShort = IsNegative(balance);
            scratch.m_nPoolId = pool->m_nPoolId;
            if (isShort) {
                auto either = [](const CString& own, const CString& fallback) { return own.IsEmpty() ? fallback : own; };
                // Each text falls back to the design pool's on its own, so a product can give its
                // own description and still use the common resolution.
                scratch.m_strDescription = either(pool->m_strDescription, designPool.m_strDescription);
                scratch.m_strResolution = either(pool->m_strResolution, designPool.m_strResolution);
                scratch.m_strDocument = either(pool->m_strDocument, designPool.m_strDocument);
                // Accumulates over the pools and items of one design pool.
                scratch.m_nFlags |= pool->m_nFlags;
                // Must follow the merging of flags and the choice of the description, because the
                // formatting reads both from scratch. The finished text then takes the place of
                // the template.
                scratch.m_strDescription = scratch.FormatRequirement(balance);
            }
            // Called for balanced pools as well, with isShort false. In that case only the pool id
            // and the design pool's fields of scratch are meant to count.
            SetConfigurationIssue(siteId, item->m_nEquipmentId, ERRORMSG_SHORTAGE, &scratch, isShort, 0);
        }
    for (int i = 0; i < item->m_plugins.GetSize(); ++i)
        ReportConsumableShortages(designPool, scratch, item->m_plugins[i], option);
}
