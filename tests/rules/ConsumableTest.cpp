// Consumable resources: the pool records, the settling of deficits through
// connections, slots, pass-through items and internal pool pairs, readiness,
// and the shortage issues.

#include <cmath>

#include "ConsumableFixture.h"
#include "foundation/Units.h"

using namespace constest;

namespace {

// --- the records ---

TEST(ConsumableRecordTest, RequirementTextShowsTheAmountOnlyWhenAsked) {
    CConsumable pool;
    // Only the description holds for the whole test; the loop replaces the flags and units for
    // each case.
    pool.m_strDescription = L"D";
    pool.m_strUnits = L"W";
    pool.m_nFlags = CONSUMABLE_SHOW_AMOUNT;
    struct Case {
        int32_t flags;
        const wchar_t* units;
        double amount;
        const char* expected;
    };
    // The amount is printed without its sign, a whole number without decimals, and empty units
    // leave no gap before the bracket. The last row keeps a real amount but drops the flag, so the
    // description must stand alone.
    const Case cases[] = {
        {CONSUMABLE_SHOW_AMOUNT, L"W", -12.5, "D  [requires 12.5 W]"},
        {CONSUMABLE_SHOW_AMOUNT, L"", -12.5, "D  [requires 12.5]"},
        {CONSUMABLE_SHOW_AMOUNT, L"W", -3, "D  [requires 3 W]"},
        {CONSUMABLE_SHOW_AMOUNT, L"W", -1e-8, "D"},  // within 2^-23 of 0
        {0, L"W", -12.5, "D"},
    };
    for (const Case& c : cases) {
        pool.m_nFlags = c.flags;
        pool.m_strUnits = c.units;
        EXPECT_EQ(pool.FormatRequirement(c.amount).ToUtf8(), c.expected) << c.amount;
    }
}

// The sections keyed 10 and 20 hold 1 and 2, so the nearest one changes at 15. The key 15.1 is the
// telling case: cut to 15 it would tie and give the lower section's 1 instead of 2.
TEST(ConsumableRecordTest, InterpolationTakesAFractionalKeyUnrounded) {
    const CString curve = L"$$10Z|0,1$$20Z|0,2$$";
    EXPECT_DOUBLE_EQ(InterpolateCurveValue(curve, 14.9, false, 0), 1);
    EXPECT_DOUBLE_EQ(InterpolateCurveValue(curve, 15.1, false, 0), 2);
    EXPECT_DOUBLE_EQ(InterpolateCurveValue(curve, 1e12, false, 0), 2);  // far beyond any int32_t
    // Nearest would pick 20 here, since 15.5 is past the middle. With the exact argument true, the
    // section below the key is taken, which gives 1.
    EXPECT_DOUBLE_EQ(InterpolateCurveValue(curve, 15.5, true, 0), 1);   // exact: the section below
    EXPECT_DOUBLE_EQ(InterpolateCurveValue(curve, int32_t(15), false, 0), 1);  // equal distance: the lower
}

class ConsumableTest : public ConsumableFixture {};

// The three-argument lookup returns the rule or null. The four-argument one returns a number: 1
// when a rule applies, 0 when none does, and -1 when a rule holds the key but its condition fails.
TEST_F(ConsumableTest, RuleLookupFindsTheRuleOrTellsAFailedOne) {
    CEquipment* consumer = Add(kConsumer, 1);
    CConsumable* pool = Pool(kConsumer);
    ASSERT_NE(pool, nullptr);
    CConsumableRule* draw = pool->FindApplicableRule(consumer, 2, true);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->m_nRuleId, 60101);
    EXPECT_EQ(pool->FindApplicableRule(consumer, 2, false), nullptr);  // no supply rule
    EXPECT_EQ(pool->FindApplicableRule(consumer, 2, true, true), 1);
    EXPECT_EQ(pool->FindApplicableRule(consumer, 3, true, true), 0);  // no EFFECT holds the key
    // This edits the rule of the loaded model, and the item already placed sees the change. The
    // rule still matches port 2 by its key, but its condition can no longer hold.
    draw->m_strCondition = L"1=2";
    EXPECT_EQ(pool->FindApplicableRule(consumer, 2, true, true), -1);  // held, but fails
    // With the last argument false a failed rule is not told apart from a missing one, so the same
    // lookup gives 0 instead of -1.
    EXPECT_EQ(pool->FindApplicableRule(consumer, 2, true, false), 0);
    EXPECT_EQ(pool->FindApplicableRule(consumer, 2, true), nullptr);
}

TEST_F(ConsumableTest, APowerPoolOfAPoweredOffItemHasNoEntry) {
    CEquipment* item = Add(kPowered, 1);
    CConsumable* pool = Pool(kPowered, CONSUMABLE_KIND_POWER);
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->IsConditionMet(item));
    // This one value is all that changes between the two condition checks, so it alone makes the
    // pool's condition fail.
    item->m_fNonUtilPer = -1;
    EXPECT_FALSE(pool->IsConditionMet(item));
    Evaluate();
    // No balance: the entry only marks the pool settled for those drawing from it.
    const CValuePair* entry = item->m_consumablesProvided.Find(ConsumableKindSlot(CONSUMABLE_KIND_POWER), 1);
    ASSERT_NE(entry, nullptr);
    // The flags are compared as a whole, not tested for one bit, so any further flag on the entry
    // would fail here.
    EXPECT_EQ(entry->m_dwFlags, CONSUMABLE_ENTRY_SETTLED);
    EXPECT_EQ(entry->m_qwAccumulated, 0u);
    // The draw rule on port 1 must not have moved anything while the pool's condition fails.
    EXPECT_DOUBLE_EQ(item->FindPort(1, true)->m_fConsumableCounters[0], 0);
    EXPECT_TRUE(Shortages(item).empty());
}

TEST_F(ConsumableTest, PowerFirstStartsFromTheNegatedPowerTotal) {
    CEquipment* item = Add(kPowered, 1);
    item->m_fPowerTotal = 0;
    // Read before the pool is applied, because the expected balance is built from it: the rule's
    // amount of 3 less this power. A power of 5, for example, would give -2.
    const double power = item->GetAttributeValue(ATTR_POWER, false);
    m_set->ApplyConsumablePool(CONSUMABLE_KIND_POWER, CONSUMABLE_DESIGN_POOL, item);
    EXPECT_DOUBLE_EQ(Balance(item, 1, CONSUMABLE_KIND_POWER), 3 - power);
    // Re-evaluating drops the pool's capacity-cache entry.
    item->m_consumablesUsed.AddDouble(ConsumableKindSlot(CONSUMABLE_KIND_POWER), 1, true, 7);
    // The second run must start over from the same amounts. If it added to the first result, the
    // balance checked below would no longer be 3 less the power.
    m_set->ApplyConsumablePool(CONSUMABLE_KIND_POWER, CONSUMABLE_DESIGN_POOL, item);
    EXPECT_EQ(item->m_consumablesUsed.Find(ConsumableKindSlot(CONSUMABLE_KIND_POWER), 1), nullptr);
    EXPECT_DOUBLE_EQ(Balance(item, 1, CONSUMABLE_KIND_POWER), 3 - power);
}

TEST_F(ConsumableTest, AnAmountThatIsNoNumberCountsAsZero) {
    CEquipment* consumer = Add(kConsumer, 1);
    // The first rule holds the pool's amount. The escaped quotes make the expression a piece of
    // text, so it evaluates without giving a number.
    Pool(kConsumer)->m_rules[0]->m_strEffect = L"\"many\"";
    Evaluate();
    EXPECT_DOUBLE_EQ(Balance(consumer), 0);
    EXPECT_NE(consumer->m_consumablesProvided.Find(ConsumableKindSlot(kNeed), 1), nullptr);  // 0 makes it exist
}

// --- settling, kind 2 ---

TEST_F(ConsumableTest, ANeedWithinTheCapSettlesAndAnExcessStaysShort) {
    // The port counter is checked further down, and settling the other design pool would reset it,
    // so only this kind stays.
    KeepOnly(kNeed);
    CEquipment* supplier = Add(kSupplier, 1);
    CEquipment* consumer = Add(kConsumer, 2);
    Link(supplier, 1, consumer, 1);
    Evaluate();
    // The need of 9 is below the supply rule's maximum of 10, so all of it moves: -9 + 9 = 0 for
    // the consumer and 10 - 9 = 1 for the supplier.
    EXPECT_DOUBLE_EQ(Balance(consumer), 0);
    EXPECT_DOUBLE_EQ(Balance(supplier), 1);
    EXPECT_TRUE(Shortages(consumer).empty());
    EXPECT_EQ(m_set->m_ruleLogic.m_strRuleKind.ToUtf8(), "Consumable Condition/Rule");

    // Now the need exceeds the maximum of 10 a port. Only 10 moves, which leaves -12 + 10 = -2
    // here and nothing at the supplier.
    SetNeed(consumer, 12);
    Evaluate();
    EXPECT_DOUBLE_EQ(Balance(consumer), -2);
    EXPECT_DOUBLE_EQ(Balance(supplier), 0);
    ASSERT_EQ(Shortages(consumer).size(), 1u);
    const CErrorMsg* issue = Shortages(consumer)[0];
    EXPECT_EQ(issue->m_strMessage.ToUtf8(), "Need  [requires 2 W]");
    EXPECT_EQ(issue->m_nObjectId, kNeed);
    EXPECT_EQ(issue->m_nSecondId, 1);
    EXPECT_EQ(issue->m_nTopLevelId, 0);
    EXPECT_EQ(issue->m_nSeverity, 1);
    // A port's counter is negative where the item draws. It shows the 10 that was moved, not the
    // 12 that was needed.
    EXPECT_DOUBLE_EQ(consumer->FindPort(1, true)->m_fConsumableCounters[0], -10);

    // Evaluating again starts from fresh balances and withdraws an issue that no longer applies;
    // the test removes nothing itself. The supplier keeps 10 - 4 = 6.
    SetNeed(consumer, 4);
    Evaluate();
    EXPECT_TRUE(Shortages(consumer).empty());
    EXPECT_DOUBLE_EQ(Balance(supplier), 6);
}

// The maximum of 10 holds for each port and not for their sum. Both draws of 6 pass, so the
// supplier ends at 10 - 12 = -2 and the shortage is reported there, not at the consumers.
TEST_F(ConsumableTest, TwoConsumersSettleAndTheSupplierRunsShort) {
    CEquipment* supplier = Add(kSupplier, 1);
    CEquipment* a = Add(kConsumer, 2);
    CEquipment* b = Add(kConsumer, 3);
    SetNeed(a, 6);
    SetNeed(b, 6);
    Link(supplier, 1, a, 1);
    Link(supplier, 2, b, 1);
    Evaluate();
    EXPECT_DOUBLE_EQ(Balance(a), 0);
    EXPECT_DOUBLE_EQ(Balance(b), 0);
    EXPECT_DOUBLE_EQ(Balance(supplier), -2);
    ASSERT_EQ(Shortages(supplier).size(), 1u);
    EXPECT_EQ(Shortages(supplier)[0]->m_strMessage.ToUtf8(), "Need  [requires 2 W]");
}

TEST_F(ConsumableTest, AModuleInASlotDrawsFromItsCarrierUnderItsOwnId) {
    CEquipment* supplier = Add(kSupplier, 1);
    // No connection is needed: the supply rule covers slot 5, and the consumer's draw rule also
    // matches its slot-side port 2.
    CEquipment* module = Slot(supplier, kConsumer, 5);
    ASSERT_NE(module, nullptr);
    module->m_dwEquipFlags2 &= ~EQUIPFLAG2_RULE_CHILD;  // a module standing for itself
    SetNeed(module, 7);
    Evaluate();
    EXPECT_DOUBLE_EQ(Balance(module), 0);
    EXPECT_DOUBLE_EQ(Balance(supplier), 3);

    // The slot is held to the same maximum of 10, so the module stays short by 5 and raises an
    // issue whose removal is tested below.
    SetNeed(module, 15);
    Evaluate();
    ASSERT_EQ(Shortages(module).size(), 1u);
    EXPECT_EQ(Shortages(module)[0]->m_nEquipmentId, module->m_nEquipmentId);
    EXPECT_EQ(Shortages(module)[0]->m_nTopLevelId, 0);  // a merged module stands for itself

    // Removing the carrier takes the module's issues along.
    const int32_t moduleId = module->m_nEquipmentId;
    m_set->m_nLineChangeCount = 3;  // lines built
    m_set->RemoveEquipment(supplier, true);
    EXPECT_TRUE(m_set->m_issues.IsEmpty());
    for (const CErrorMsg* issue : m_set->m_issues) EXPECT_NE(issue->m_nEquipmentId, moduleId);
    // The removal negates the count and keeps its size, 3 to -3.
    EXPECT_EQ(m_set->m_nLineChangeCount, -3);
}

// The patch pairs its ports 1 and 2, so the path runs from the supplier through both to the
// consumer. The patch has no balance to check; the figures are those of a direct connection.
TEST_F(ConsumableTest, AConsumerBehindAPassThroughItemSettlesAsIfDirect) {
    KeepOnly(kNeed);
    CEquipment* supplier = Add(kSupplier, 1);
    CEquipment* patch = Add(kPatch, 2);
    CEquipment* consumer = Add(kConsumer, 3);
    Link(supplier, 1, patch, 1);
    Link(patch, 2, consumer, 1);
    Evaluate();
    EXPECT_DOUBLE_EQ(Balance(consumer), 0);
    EXPECT_DOUBLE_EQ(Balance(supplier), 1);
    // The supplying side counts upwards, so the 9 the consumer draws shows here as +9.
    EXPECT_DOUBLE_EQ(supplier->FindPort(1, true)->m_fConsumableCounters[0], 9);
}

TEST_F(ConsumableTest, APassThroughRingBesideTheFarPortEndsWithoutASupplier) {
    // The consumer's far port sits on a patch whose pair leads into a ring of
    // two patches that comes back to it.
    CEquipment* consumer = Add(kConsumer, 1);
    CEquipment* p = Add(kPatch, 2);
    CEquipment* q = Add(kPatch, 3);
    // From the consumer the path runs through p by ports 1 and 2, q by 1 and 2, p again by 3 and
    // 4, then q by 3 and 4. It enters each patch twice, by a different pair each time, and port 4
    // of q has no connection.
    Link(consumer, 1, p, 1);
    Link(p, 2, q, 1);
    Link(q, 2, p, 3);
    Link(p, 4, q, 3);
    Evaluate();
    EXPECT_DOUBLE_EQ(Balance(consumer), -9);
    ASSERT_EQ(Shortages(consumer).size(), 1u);
}

TEST_F(ConsumableTest, FlowLossChargesTheSupplierMoreThanItDelivers) {
    struct Case {
        int32_t flags;
        const wchar_t* curve;
        double charged;
    };
    // The consumer needs 9. At 90 percent the supplier pays 9 / 0.9 = 10, and with an absolute
    // loss of 1 it pays 9 + 1 = 10. The curves without a usable percentage charge the plain 9.
    const Case cases[] = {
        {CONSUMABLERULE_LOSS_PERCENT, L"0,90", 10},
        {CONSUMABLERULE_LOSS_ABSOLUTE, L"0,1", 10},
        {CONSUMABLERULE_LOSS_PERCENT, L"", 9},  // no percentage: no loss, never a division by 0
        {CONSUMABLERULE_LOSS_PERCENT, L"0,0", 9},
    };
    // This is the rule of the loaded model, so the changes made to it carry from one case to the
    // next unless they are set again.
    CConsumableRule* supply = Pool(kSupplier)->m_rules[1];
    for (const Case& c : cases) {
        // Ids 1 and 2 are used again in each case, so the issues, connections and items of the
        // case before must go first.
        m_set->m_issues.RemoveAll();
        m_set->m_connections.m_stored.RemoveAll();
        m_set->m_equipment.RemoveAll();
        // Assigned and not added, so that the loss flag of the case before does not stay on.
        supply->m_nFlags = CONSUMABLERULE_SUPPLY | c.flags;
        supply->m_strFlowLoss = c.curve;
        CEquipment* supplier = Add(kSupplier, 1);
        CEquipment* consumer = Add(kConsumer, 2);
        Link(supplier, 1, consumer, 1);
        Evaluate();
        EXPECT_DOUBLE_EQ(Balance(consumer), 0) << CString(c.curve).ToUtf8();
        EXPECT_DOUBLE_EQ(Balance(supplier), 10 - c.charged) << CString(c.curve).ToUtf8();
        EXPECT_TRUE(std::isfinite(Balance(supplier)));
    }
}

TEST_F(ConsumableTest, TheRulesMinimaAndMaximaClampTheAmount) {
    CEquipment* supplier = Add(kSupplier, 1);
    CEquipment* consumer = Add(kConsumer, 2);
    Link(supplier, 1, consumer, 1);
    CConsumableRule* draw = Pool(kConsumer)->m_rules[1];
    CConsumableRule* supply = Pool(kSupplier)->m_rules[1];
    draw->m_fValMax = 5;  // the draw takes at most 5 a port
    Evaluate();
    // The supplier has enough, but the draw rule lets only 5 through: -9 + 5 = -4.
    EXPECT_DOUBLE_EQ(Balance(consumer), -4);
    // The draw's limit has to be lifted first, or its maximum of 5 would conflict with the
    // supply's minimum of 9.5.
    draw->m_fValMax = 100;
    supply->m_fValMin = 9.5;  // the supply moves at least 9.5
    Evaluate();
    // The minimum moves more than the need of 9, so the consumer ends above zero: -9 + 9.5 = 0.5.
    // The supplier is left with 10 - 9.5 = 0.5.
    EXPECT_DOUBLE_EQ(Balance(consumer), 0.5);
    EXPECT_DOUBLE_EQ(Balance(supplier), 0.5);
}

TEST_F(ConsumableTest, TwoPoolsOfOneItemSettleThroughTheirInternalPair) {
    KeepOnly(kNeed);
    CEquipment* item = Add(kPools, 1);
    Evaluate();
    ASSERT_EQ(item->m_internalPortPairs.GetSize(), 2);
    // The id packs two pools, the port's own in the upper 16 bits and its partner in the lower:
    // 0x00010002 is pool 1 facing pool 2. The counters below agree, with 5 drawn at this end and 5
    // supplied at the other.
    EXPECT_EQ(item->m_internalPortPairs[0]->m_nPortId, 0x00010002);
    EXPECT_EQ(item->m_internalPortPairs[1]->m_nPortId, 0x00020001);
    EXPECT_DOUBLE_EQ(Balance(item, 1), 0);
    EXPECT_DOUBLE_EQ(Balance(item, 2), 5);
    EXPECT_DOUBLE_EQ(item->m_internalPortPairs[0]->m_fConsumableCounters[0], -5);
    EXPECT_DOUBLE_EQ(item->m_internalPortPairs[1]->m_fConsumableCounters[0], 5);
}

// --- readiness ---

TEST_F(ConsumableTest, ARelayDrawsOnlyAfterItsConsumerSettled) {
    // Settling another kind would start the pass count afresh, and the count is checked at the
    // end.
    KeepOnly(kNeed);
    CEquipment* relay = Add(kRelay, 1);  // first in the passes
    CEquipment* consumer = Add(kConsumer, 2);
    CEquipment* supplier = Add(kSupplier, 3);
    Link(relay, 1, consumer, 1);
    Link(supplier, 1, relay, 2);
    Evaluate();
    // The relay's own need is 0. Supplying the consumer puts it at -9, and only then does it have
    // something to draw from the supplier, which ends at 10 - 9 = 1.
    EXPECT_DOUBLE_EQ(Balance(consumer), 0);
    EXPECT_DOUBLE_EQ(Balance(relay), 0);
    EXPECT_DOUBLE_EQ(Balance(supplier), 1);
    // Pass 1: the relay waits, the consumer draws; pass 2: the relay draws;
    // pass 3 finds nothing to move.
    EXPECT_EQ(m_set->CountSettlePasses(relay), 3);
}

// Each relay supplies the other from port 1 and draws on port 2, so each waits for the other to
// settle first. The limit of ten passes ends this, and both remain short.
TEST_F(ConsumableTest, TwoItemsSupplyingEachOtherAreReportedAfterTenPasses) {
    KeepOnly(kNeed);
    CEquipment* a = Add(kRelay, 1);
    CEquipment* b = Add(kRelay, 2);
    SetNeed(a, 3);
    SetNeed(b, 3);
    Link(a, 1, b, 2);
    Link(b, 1, a, 2);
    Evaluate();
    EXPECT_EQ(m_set->CountSettlePasses(a), 10);
    EXPECT_EQ(m_set->CountSettlePasses(b), 10);
    EXPECT_EQ(Shortages(a).size(), 1u);
    EXPECT_EQ(Shortages(b).size(), 1u);
    EXPECT_EQ(m_set->CountCalls("Consumable"), 0);  // called directly, not through the override
}

// The same deadlock without connections: each pool waits for the other through the internal pair.
// Nothing moves, so both keep their -5, and each pool gets an issue of its own.
TEST_F(ConsumableTest, PoolsSupplyingEachOtherInsideOneItemEndAndAreReported) {
    KeepOnly(kNeed);
    CEquipment* item = Add(kMutual, 1);
    Evaluate();
    EXPECT_EQ(m_set->CountSettlePasses(item), 10);
    EXPECT_DOUBLE_EQ(Balance(item, 1), -5);
    EXPECT_DOUBLE_EQ(Balance(item, 2), -5);
    EXPECT_EQ(Shortages(item).size(), 2u);
}

// --- power ---

// Restores the application's port check when a test changed it.
struct PortCheckGuard {
    // The application object outlives the test, so a changed value would reach later tests. The
    // destructor also runs when a failed ASSERT leaves the test early.
    uint8_t saved = theApp.m_bNonStrictPortCheck;
    ~PortCheckGuard() { theApp.m_bNonStrictPortCheck = saved; }
};

TEST_F(ConsumableTest, AnUnlinkedFlaggedPowerPortDraws) {
    KeepOnly(CONSUMABLE_KIND_POWER);
    PortCheckGuard guard;
    // The fixture's amount of 3 is not a shortage, so a need is set for the port to draw.
    Pool(kPowered, CONSUMABLE_KIND_POWER)->m_rules[0]->m_strEffect = L"-3";
    CEquipment* item = Add(kPowered, 1);
    CPort* port = item->FindPort(1, true);
    struct Case {
        uint8_t nonStrict;
        int32_t dirCode;
        double balance;
    };
    // The port draws its 3 if the check is non-strict or the direction code is not 0. Only the
    // last row has neither. It must stay last, because the checks after the loop use the issue it
    // leaves.
    const Case cases[] = {{1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -3}};
    for (const Case& c : cases) {
        theApp.m_bNonStrictPortCheck = c.nonStrict;
        port->m_nDirCode = c.dirCode;
        Evaluate();
        EXPECT_DOUBLE_EQ(Balance(item, 1, CONSUMABLE_KIND_POWER), c.balance) << int(c.nonStrict) << c.dirCode;
        // A balance of 0 means the need of 3 was drawn, though no supplier is connected. In the
        // last row the counters must be back at 0, so amounts from earlier evaluations do not pile
        // up.
        const double drawn = c.balance == 0 ? -3 : 0;
        EXPECT_DOUBLE_EQ(port->m_fConsumableCounters[0], drawn);
        EXPECT_DOUBLE_EQ(port->m_fConsumableCounters[2], drawn);  // the power counter too
        EXPECT_EQ(Shortages(item).size(), c.balance == 0 ? 0u : 1u);
    }
    ASSERT_EQ(Shortages(item).size(), 1u);
    EXPECT_EQ(Shortages(item)[0]->m_strMessage.ToUtf8(), "Short of power  [requires 3 W]");
    // Without a flagged signal the port takes no part.
    theApp.m_bNonStrictPortCheck = 1;
    port->m_traffic.RemoveAll();
    Evaluate();
    EXPECT_DOUBLE_EQ(Balance(item, 1, CONSUMABLE_KIND_POWER), -3);
}

TEST_F(ConsumableTest, APowerClassCapsWhatAConnectionCarries) {
    KeepOnly(CONSUMABLE_KIND_POWER);
    // A need of 50 lies above what the power class carries but below the injector's 100, so the
    // class is the limit that shows: -50 + 30 = -20 here, and 100 - 30 = 70 at the injector.
    Pool(kPowered, CONSUMABLE_KIND_POWER)->m_rules[0]->m_strEffect = L"-50";
    CEquipment* injector = Add(kInjector, 1);
    CEquipment* device = Add(kPowered, 2);
    Link(injector, 1, device, 1);
    Evaluate();
    EXPECT_DOUBLE_EQ(Balance(device, 1, CONSUMABLE_KIND_POWER), -20);  // class 2: at most 30
    EXPECT_DOUBLE_EQ(Balance(injector, 1, CONSUMABLE_KIND_POWER), 70);
    EXPECT_DOUBLE_EQ(injector->FindPort(1, true)->m_fConsumableCounters[2], 30);
}

TEST_F(ConsumableTest, CapacityModeBooksTheDrawsMaximumOnce) {
    KeepOnly(CONSUMABLE_KIND_POWER);
    CConsumable* pool = Pool(kPowered, CONSUMABLE_KIND_POWER);
    pool->m_nFlags |= CONSUMABLE_CAPACITY_CHECK;
    pool->m_rules[1]->m_nFlags = CONSUMABLERULE_DRAW | CONSUMABLERULE_CAPACITY;
    // 20 stays below the power class limit of 30, so the rule's own maximum sets the amount: 3 +
    // 20 = 23 at the device and 100 - 20 = 80 at the injector. Booked twice, it would give 43 and
    // 60.
    pool->m_rules[1]->m_fValMax = 20;
    CEquipment* injector = Add(kInjector, 1);
    CEquipment* device = Add(kPowered, 2);
    Link(injector, 1, device, 1);
    m_set->m_nBalancingMode = 2;
    Evaluate();
    // Not short at all, yet the draw books its maximum, and only once.
    EXPECT_DOUBLE_EQ(Balance(device, 1, CONSUMABLE_KIND_POWER), 23);
    EXPECT_DOUBLE_EQ(Balance(injector, 1, CONSUMABLE_KIND_POWER), 80);
    EXPECT_TRUE(device->m_consumablesProvided.TestFlags(ConsumableKindSlot(CONSUMABLE_KIND_POWER), 1,
                                                        CONSUMABLE_ENTRY_CHECKED));
    EXPECT_FALSE(device->m_bConsumable);
    // With 0x200 as well the amount is the item's uncovered supply, and the byte is set.
    pool->m_rules[1]->m_nFlags |= CONSUMABLERULE_CAPACITY_SUPPLY;
    Evaluate();
    EXPECT_TRUE(device->m_bConsumable);
    // Normal mode: a pool that is not short draws nothing.
    m_set->m_nBalancingMode = 0;
    // Assigning the flags drops the supply flag added above, so that only the balancing mode
    // differs from the first evaluation.
    pool->m_rules[1]->m_nFlags = CONSUMABLERULE_DRAW | CONSUMABLERULE_CAPACITY;
    Evaluate();
    EXPECT_DOUBLE_EQ(Balance(device, 1, CONSUMABLE_KIND_POWER), 3);
    EXPECT_DOUBLE_EQ(Balance(injector, 1, CONSUMABLE_KIND_POWER), 100);
}

TEST_F(ConsumableTest, APortsConsumablePartAppliesItsEfficiencyAndConsumption) {
    KeepOnly(CONSUMABLE_KIND_POWER);
    CEquipment* item = Add(kSourcing, 1);
    AddPoePart(item);
    Evaluate();
    const CPort* port = item->FindPort(1, true);
    EXPECT_EQ(port->m_nConsumablePartId, kPoePart);
    // Both ports share one unit of the part, so its consumption is split between them.
    EXPECT_EQ(port->m_nPortsPerUnit, 2);
    EXPECT_DOUBLE_EQ(port->m_fConsumableShare, 30);
    // Each port: A = 30 * -20 / 30, over 80 % efficiency, less a consumption of
    // 2, per port of the unit: -13.5, booked from the first balance.
    EXPECT_DOUBLE_EQ(Balance(item, 1, CONSUMABLE_KIND_POWER), 7);
    EXPECT_DOUBLE_EQ(item->m_fExtraLoad, 7);  // 3.5 a port beyond the plain share
    EXPECT_DOUBLE_EQ(item->m_fRuntimeTotal, 50);
    EXPECT_DOUBLE_EQ(port->m_fConsumableCounters[2], -13.5);
    // Without MODFLAG 0x10000 the runtime total is 0.
    Model(kSourcing)->m_dwModFlag &= ~0x10000u;
    Evaluate();
    EXPECT_DOUBLE_EQ(item->m_fRuntimeTotal, 0);
}

TEST_F(ConsumableTest, APortWithAShareOfZeroBooksFiniteAmountsOnly) {
    KeepOnly(CONSUMABLE_KIND_POWER);
    CEquipment* item = Add(kSourcing, 1);
    AddPoePart(item);
    // The part's RATING curve is 0 from 25 on, so this port gets a share of 0 while port 1 keeps
    // its 30.
    item->FindPort(2, true)->m_traffic[0]->m_nPortSig = 8140;  // rank 100: RATING 0
    CConsumable* pool = Pool(kSourcing, CONSUMABLE_KIND_POWER);
    pool->m_rules[1]->m_nFlags |= CONSUMABLERULE_SHARE_MAX;
    Evaluate();
    EXPECT_DOUBLE_EQ(item->FindPort(2, true)->m_fConsumableShare, 0);
    const double balance = Balance(item, 1, CONSUMABLE_KIND_POWER);
    // The check rejects infinity as well as NaN, which dividing by a share of 0 would produce.
    EXPECT_TRUE(std::isfinite(balance));
    EXPECT_TRUE(std::isfinite(item->m_fExtraLoad));
    EXPECT_TRUE(std::isfinite(item->m_fRuntimeTotal));
    // The maximum sits in the loaded model and not in the item, so a bad value left there would
    // reach later evaluations.
    EXPECT_TRUE(std::isfinite(pool->m_rules[1]->m_fValMax));
    for (int32_t id : {1, 2}) EXPECT_TRUE(std::isfinite(item->FindPort(id, true)->m_fConsumableCounters[0]));
}

// --- reports ---

TEST_F(ConsumableTest, SeverityFollowsThePoolFlagsAndTheFlagsAccumulate) {
    struct Case {
        int32_t flags;
        int32_t severity;
    };
    // No flag gives severity 1, the warning flag 4 and the error flag 8. The value 6 gives the
    // same 4 as the warning flag.
    const Case cases[] = {{0, 1}, {CONSUMABLE_SEVERITY_WARNING, 4}, {CONSUMABLE_SEVERITY_ERROR, 8}, {6, 4}};
    for (const Case& c : cases) {
        // An existing issue keeps its severity when updated, and id 1 is used again, so the old
        // issue must go or it would hide the new severity.
        m_set->m_issues.RemoveAll();
        m_set->m_equipment.RemoveAll();
        Pool(kConsumer)->m_nFlags = c.flags;
        CEquipment* consumer = Add(kConsumer, 1);
        Evaluate();
        ASSERT_EQ(Shortages(consumer).size(), 1u) << c.flags;
        EXPECT_EQ(Shortages(consumer)[0]->m_nSeverity, c.severity) << c.flags;
    }
    // An earlier pool's flags carry into a later item's issue of the same design pool.
    m_set->m_issues.RemoveAll();
    m_set->m_equipment.RemoveAll();
    Pool(kConsumer)->m_nFlags = CONSUMABLE_SEVERITY_ERROR;
    Pool(kRelay)->m_nFlags = 0;
    // The consumer has to be placed before the relay, so that its error flag is already gathered
    // when the relay's shortage is raised. The relay's own flags are 0 and would give severity 1.
    Add(kConsumer, 1);
    CEquipment* relay = Add(kRelay, 2);
    SetNeed(relay, 2);
    Evaluate();
    ASSERT_EQ(Shortages(relay).size(), 1u);
    EXPECT_EQ(Shortages(relay)[0]->m_nSeverity, 8);
    // An update keeps the severity it was raised with.
    Pool(kConsumer)->m_nFlags = 0;
    Evaluate();
    ASSERT_EQ(Shortages(relay).size(), 1u);
    EXPECT_EQ(Shortages(relay)[0]->m_nSeverity, 8);
}

TEST_F(ConsumableTest, ARuleChildModuleIsReportedWithItsCarriersId) {
    CEquipment* supplier = Add(kSupplier, 1);
    CEquipment* module = Slot(supplier, kConsumer, 5);
    ASSERT_NE(module, nullptr);
    SetNeed(module, 15);
    module->m_dwEquipFlags2 |= EQUIPFLAG2_RULE_CHILD;  // stands under its carrier
    Evaluate();
    ASSERT_EQ(Shortages(module).size(), 1u);
    EXPECT_EQ(Shortages(module)[0]->m_nEquipmentId, module->m_nEquipmentId);
    // Only the top-level id names the carrier, here the supplier's id 1; the equipment id remains
    // the module's own. Without the flag the top-level id is 0.
    EXPECT_EQ(Shortages(module)[0]->m_nTopLevelId, 1);
}

TEST_F(ConsumableTest, ShortageIssuesAreKeyedByKindAndPool) {
    CEquipment* item = Add(kMutual, 1);
    Evaluate();
    ASSERT_EQ(Shortages(item).size(), 2u);
    EXPECT_EQ(Shortages(item)[0]->m_nSecondId, 1);
    EXPECT_EQ(Shortages(item)[1]->m_nSecondId, 2);
    // Clearing one pool leaves the other.
    CConsumable pool;
    // The kind and the pool id are enough to find the issue; the other fields of this stand-alone
    // pool are left as they are.
    pool.m_nConId = kNeed;
    pool.m_nPoolId = 1;
    // Passing false withdraws the issue instead of raising it.
    m_set->SetConfigurationIssue(1, 1, ERRORMSG_SHORTAGE, &pool, false, 0);
    ASSERT_EQ(Shortages(item).size(), 1u);
    EXPECT_EQ(Shortages(item)[0]->m_nSecondId, 2);
    // POOLID 0 is a key of its own.
    pool.m_nPoolId = 0;
    // Pool 0 does not stand for all pools, so the issue of pool 2 must still be there.
    m_set->SetConfigurationIssue(1, 1, ERRORMSG_SHORTAGE, &pool, false, 0);
    EXPECT_EQ(Shortages(item).size(), 1u);
}

}  // namespace
