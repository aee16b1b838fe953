// Macro rules and paste lists over fixture products loaded through file://,
// with the macros added per test and a design view attached to the site.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "PipelineFixture.h"
#include "catalog/DrawItem.h"
#include "catalog/Product.h"
#include "catalog/ProductListing.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/System.h"
#include "project/SiteDesignSet.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/PipelineFlags.h"
#include "rules/RuleLogic.h"
#include "support/Support.h"
#include "support/TestDesignSet.h"
#include "ui/SiteDesignView.h"

namespace {

// Tests macro rules, which are forward-only rules whose options word selects steps such as
// creating, laying out, tagging, connecting, placing parts and drawing text. The tests enter at
// different depths: ApplyMacroRules runs the rules of a product, ExecuteMacro runs one rule on
// given targets, SelectMacroItems only turns a placement string into targets, and
// PlaceMacroPartLines handles only the part lines. Hooks on the test design set decide how
// placing, connecting and property changes end, and its lists record the calls. Rules hang on the
// product model, so a loop that reuses a product clears them first.
constexpr int32_t kPorted = 600;
constexpr int32_t kParted = 601;
// Product number given to the plug-ins; it is the 9 in placements such as "601,0>9,0".
constexpr int32_t kUserItem = 9;

using Target = CSiteDesignSet::MacroTarget;

// The fixture adds a design view and listings for both products to the pipeline fixture. The view
// is a member here and the site only points to it.
class MacroRulesTest : public pipelinetest::PipelineFixture {
protected:
    MacroRulesTest() : PipelineFixture(testsupport::TestDataPath("rules/object_rules")) {}
    void SetUp() override {
        PipelineFixture::SetUp();
        m_view.m_pDesignSet = m_set;
        // The create step needs a view; without one it fails, as the reserved macro test shows.
        m_site->m_pDesignView = &m_view;
        // Create macros add the current version of a product.
        for (int32_t product : {kPorted, kParted}) {
            auto* listing = new CProductListing();
            listing->m_nProductId = product;
            listing->m_nModelVer = 1;
            m_store->m_listing.Add(listing);
        }
    }
    void TearDown() override {
        // Detached first, so that the base teardown runs with no view on the site.
        m_site->m_pDesignView = nullptr;
        PipelineFixture::TearDown();
    }
    // A macro rule of the product that always holds.
    CForwardOnlyRule& Macro(int32_t product, uint32_t options, const wchar_t* placement = L"",
                            const wchar_t* text = L"", const wchar_t* parameters = L"") {
        CProduct* model = Model(product);
        auto* rule = new CForwardOnlyRule();
        // Ids count from 1 in the order of adding and start again at 1 after RemoveAll.
        rule->m_nRuleId = model->m_forwardRules.GetSize() + 1;
        rule->m_strCondition = L"$TRUE$";
        rule->m_dwFlags = FORWARDFLAG_MACRO;
        // A macro rule reuses the fields of a forward-only rule: the options sit in the plug-in
        // id, the placement in the plug-in quantity, the text in the initial configuration and the
        // parameters in the port label.
        rule->m_nPluginId = int32_t(options);
        rule->m_strPluginQty = placement;
        rule->m_strInitConfig = text;
        rule->m_strPortLabel = parameters;
        model->m_forwardRules.Add(rule);
        // Returned by reference so that a test can still change the rule, for example its
        // condition.
        return *rule;
    }
    // A parameter list: items joined by the record separator.
    static CString Params(std::initializer_list<const wchar_t*> items) {
        CString text;
        bool first = true;
        for (const wchar_t* item : items) {
            // The separator stands between items only, so an empty item keeps its position. Items
            // 1, 80 and 20 give three fields with two separators.
            if (!first) text += L'\x1E';
            text += item;
            first = false;
        }
        return text;
    }
    // A top-level target repeats its own id. A plug-in target has the id of its top-level item
    // first and its own second, such as 4 and 13.
    static Target Top(const CEquipment* item) { return {item->m_nEquipmentId, item->m_nEquipmentId, false}; }
    // The item itself shows as -1, which keeps "the item alone" apart from the same item picked by
    // the general selection under its id.
    static std::vector<int32_t> Ids(const std::vector<Target>& targets) {
        std::vector<int32_t> ids;
        for (const Target& t : targets) ids.push_back(t.self ? -1 : t.id);
        return ids;
    }
    // Passes m_position by reference, so the running position left by one call is where the next
    // call in the same test goes on.
    bool Execute(const CForwardOnlyRule& rule, CEquipment* item, const std::vector<Target>& a,
                 const std::vector<Target>& b = {}, bool created = false) {
        return m_set->ExecuteMacro(rule, item, a, b, nullptr, created, m_position);
    }
    CSiteDesignView m_view;
    CPoint m_position;
};

// ---- the run of the macro rules ----

TEST_F(MacroRulesTest, TheResultFollowsTheLastRuleRun) {
    // The first two cases run the same two rules in opposite order: both create one item, and only
    // the result differs.
    struct Case {
        const char* name;
        std::vector<const wchar_t*> products;  // "0" fails the create step
        uint32_t flags;
        int result;
        int created;
    };
    const Case cases[] = {{"fail then succeed", {L"0", L"601"}, 0, RULE_RESULT_UNCHANGED, 1},
                          {"succeed then fail", {L"601", L"0"}, 0, RULE_RESULT_FAILED, 1},
                          {"stop at the first failure", {L"0", L"601"}, VALIDATE_STOP_ON_FAILURE, RULE_RESULT_FAILED, 0},
                          {"a product the store cannot provide", {L"2097136"}, 0, RULE_RESULT_FAILED, 0}};
    int32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the model of product 600, so the rules of the case before must go.
        Model(kPorted)->m_forwardRules.RemoveAll();
        for (const wchar_t* product : c.products) Macro(kPorted, 0x1, product);
        CEquipment* item = Place(kPorted, id++);
        // Counted after Place, so the difference below holds only what the macros created. Items
        // of earlier cases stay in the design.
        const int before = m_set->m_equipment.GetSize();
        EXPECT_EQ(m_set->ApplyMacroRules(item, c.flags), c.result);
        EXPECT_EQ(m_set->m_equipment.GetSize() - before, c.created);
    }
}

// A validation snapshots the design's top-level ids only when the model has a
// macro rule that may run, and then once (a rule whose condition fails runs nothing more).
TEST_F(MacroRulesTest, AValidationSnapshotsTheDesignOnlyForAModelWithMacroRules) {
    // Twenty more items make sure that the expected count does not depend on the size of the
    // design.
    for (int32_t id = 1; id <= 20; ++id) Place(kParted, 200 + id);
    CEquipment* item = Place(kPorted, 100);
    const int items = m_set->m_equipment.GetSize();
    struct Case {
        const char* name;
        bool macro;
        uint32_t options;
        uint64_t perValidation;
    };
    const Case cases[] = {{"no macro rule", false, 0, 0},
                          {"a reserved macro without its flag", true, 0x10000, 0},
                          {"a macro rule that does not hold", true, 0x1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model(kPorted)->m_forwardRules.RemoveAll();
        // The condition is false, so no rule here creates anything. The reserved rule is passed
        // over before a snapshot is needed.
        if (c.macro) Macro(kPorted, c.options, L"601").m_strCondition = L"1=2";
        // The counter is static and carries over from earlier work, so only the difference means
        // something.
        const uint64_t before = CSiteDesignSet::TopLevelSnapshotCount();
        for (int i = 0; i < 3; ++i) m_set->ValidateEquipment(item, nullptr, 0);
        // Three validations give 3 snapshots in the last case and 0 in the others.
        EXPECT_EQ(CSiteDesignSet::TopLevelSnapshotCount() - before, 3 * c.perValidation);
        EXPECT_EQ(m_set->m_equipment.GetSize(), items);
    }
}

TEST_F(MacroRulesTest, ReservedMacrosRunOnlyUnderTheirFlagAndNeedAView) {
    // 0x1 is the create step and 0x10000 marks the macro as reserved.
    Macro(kPorted, 0x1 | 0x10000, L"601");
    CEquipment* item = Place(kPorted, 1);
    // A reserved rule that is passed over is no failure: the result stays unchanged and nothing is
    // added.
    EXPECT_EQ(m_set->ApplyMacroRules(item, 0), RULE_RESULT_UNCHANGED);
    EXPECT_EQ(m_set->m_equipment.GetSize(), 1);
    m_site->m_pDesignView = nullptr;
    // With the flag the rule does run, and the missing view makes it fail before an item is added.
    EXPECT_EQ(m_set->ApplyMacroRules(item, VALIDATE_RESERVED_MACROS), RULE_RESULT_FAILED);
    EXPECT_EQ(m_set->m_equipment.GetSize(), 1);
    m_site->m_pDesignView = &m_view;
    EXPECT_EQ(m_set->ApplyMacroRules(item, VALIDATE_RESERVED_MACROS), RULE_RESULT_UNCHANGED);
    ASSERT_EQ(m_set->m_equipment.GetSize(), 2);
    // New items go to the end of the list, after the one placed by the test.
    EXPECT_EQ(m_set->m_equipment[1]->m_nProductId, kParted);
}

TEST_F(MacroRulesTest, ProductsAddingEachOtherStopAtABoundedNumberOfItems) {
    // Each new item is validated and runs its own macros; re-validations of it
    // (the Quantity Multiplier re-application) would run them again.
    Macro(kPorted, 0x1, L"601");
    Macro(kParted, 0x1, L"600");
    CEquipment* item = Place(kPorted, 1);
    m_set->ApplyMacroRules(item, 0);
    const int items = m_set->m_equipment.GetSize();
    // More than two items proves that the new 601 ran its own macro and did not just get created.
    EXPECT_GT(items, 2);
    // The placed item plus a chain of at most 16.
    EXPECT_LE(items, 1 + 16);
    // Later calls are outermost again and add a bounded chain each.
    m_set->ApplyMacroRules(item, 0);
    // If the first call ended at n items it added n - 1, so a second chain of the same length
    // stays within 2n.
    EXPECT_LE(m_set->m_equipment.GetSize(), 2 * items);
}

TEST_F(MacroRulesTest, AProductAddingItselfTwiceStaysWithinTheCreationBudget) {
    // Two rules make the growth branch: the items could double at each level, so a limit on depth
    // alone would still allow tens of thousands.
    Macro(kParted, 0x1, L"601");
    Macro(kParted, 0x1, L"601");
    CEquipment* item = Place(kParted, 1);
    m_set->ApplyMacroRules(item, 0);
    // More than 16 items shows that the run got past the length of a single chain; the total
    // number of creations is what bounds it.
    EXPECT_GT(m_set->m_equipment.GetSize(), 16);
    EXPECT_LE(m_set->m_equipment.GetSize(), 1 + kMaxMacroCreations);
}

TEST_F(MacroRulesTest, ItemsCreatedDuringTheRunLoseTheirTags) {
    // The second rule tags the items the first one made, the third selects them by the tag.
    CEquipment* item = Place(kPorted, 1);
    // The running item has the same tag that the third rule looks for. It was there before the
    // run, so it must be neither selected nor stripped of its tag.
    item->m_strSerialNum = L"4";
    Macro(kPorted, 0x1, L"601");
    // Layout mode 0 moves nothing; the sixth parameter is the tag to write, here 4.
    Macro(kPorted, 0x10, L"601,0>0,0>0", L"", Params({L"0", L"0", L"0", L"0", L"0", L"4"}));
    std::vector<CEquipment*> seen;
    // The return value is the quantity left over, so 0 means placed in full.
    m_set->m_placeAccessories = [&](CEquipment* target, int32_t, double, uint32_t) {
        seen.push_back(target);
        return 0.0;
    };
    // Any product with tag mask 4, matched exactly because of 0x40000. The text 77 is read as a
    // part id because of 0x8000000.
    Macro(kPorted, 0x10 | 0x8000000 | 0x40000, L"0,0>0,0>4", L"77");
    EXPECT_EQ(m_set->ApplyMacroRules(item, 0), RULE_RESULT_UNCHANGED);
    ASSERT_EQ(m_set->m_equipment.GetSize(), 2);
    CEquipment* created = m_set->m_equipment[1];
    ASSERT_EQ(seen.size(), 1u);
    // Proves that the tag was still on the item when the third rule ran, although it is gone after
    // the run.
    EXPECT_EQ(seen[0], created);
    EXPECT_TRUE(created->m_strSerialNum.IsEmpty());
    EXPECT_EQ(Text(item->m_strSerialNum), "4");
}

TEST_F(MacroRulesTest, AWizardOnATemporaryItemAddsLaysOutConnectsAndTags) {
    // The wizard's items: a 601 tagged 1 and two 600s tagged 2, in a grid from the view's origin.
    CProduct* wizard = Model(kPorted);
    wizard->m_dwProdFlag |= PRODFLAG_NO_PER_PARENT;
    m_view.m_ptOrigin = CPoint(1000, 2000);
    // The parameters are mode, horizontal gap, vertical gap, x offset, y offset and tag.
    const CString grid1 = Params({L"1", L"10", L"10", L"0", L"0", L"1"});
    // 65536 is 0x10000: the high half asks for the running position and the low half adds 0 to it.
    const CString grid2 = Params({L"1", L"10", L"10", L"65536", L"0", L"2"});  // x from the running position
    // The rules of this wizard all carry 0x10000. The 600s it creates are of the wizard's own
    // product, and the three items expected below leave no room for them running these rules in
    // turn.
    Macro(kPorted, 0x1 | 0x10000, L"601", L"", grid1);
    Macro(kPorted, 0x1 | 0x10000, L"600", L"", grid2);
    Macro(kPorted, 0x1 | 0x10000, L"600", L"", grid2);
    // List A is the 600s with tag 2 and list B the 601 with tag 1. Mode 2 pairs each A with each
    // B, which gives two connections with signal 7, cable 2101000 and length 3.
    Macro(kPorted, 0x20 | 0x10000 | 0x40000 | 0x80000, L"600,0>0,0>2|601,0>0,0>1",
          L"", Params({L"2", L"7", L"2101000", L"3"}));
    // Mask 3 shares a bit with tag 1 and with tag 2, and without 0x40000 one common bit is enough,
    // so part 500 goes on all three items.
    Macro(kPorted, 0x10 | 0x8000000 | 0x10000, L"0,0>0,0>3", L"500");
    Macro(kPorted, 0x40 | 0x10000, L"", L"Branch", Params({L"1", L"80", L"20"}));
    m_set->m_connectAny = [](CEquipment*, CEquipment*) { return true; };
    std::vector<CEquipment*> placedOn;
    m_set->m_placeAccessories = [&](CEquipment* target, int32_t, double, uint32_t) {
        placedOn.push_back(target);
        return 0.0;
    };
    // The temporary item is not in the list of the design, so indexes 0 to 2 below are the created
    // items.
    CEquipment temporary(m_set, wizard, 999, nullptr);

    m_set->ValidateEquipment(&temporary, nullptr, VALIDATE_NEW_ITEM);  // without 0x40000: nothing
    EXPECT_EQ(m_set->m_equipment.GetSize(), 0);

    // These are validation flags, 0x40000 and 0x10000 together. They are a separate set from the
    // rule options, where 0x40000 stands for the exact tag match.
    m_set->ValidateEquipment(&temporary, nullptr, 0x50000);
    ASSERT_EQ(m_set->m_equipment.GetSize(), 3);
    CEquipment* router = m_set->m_equipment[0];
    EXPECT_EQ(router->m_nProductId, kParted);
    // The grid offsets are 0, so the corner is the view origin of 1000, 2000 with 100 added on
    // both axes.
    EXPECT_EQ(router->m_rcBlockView.TopLeft(), CPoint(1100, 2100));
    // The switches continue from where the router's layout ended.
    EXPECT_EQ(m_set->m_equipment[1]->m_rcBlockView.left, router->m_rcBlockView.right + 10);
    ASSERT_EQ(m_set->m_connectAttempts.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m_set->m_connectAttempts[i].itemA, m_set->m_equipment[int(i) + 1]);
        EXPECT_EQ(m_set->m_connectAttempts[i].itemB, router);
        EXPECT_EQ(m_set->m_connectAttempts[i].cablePartId, 2101000);
    }
    EXPECT_EQ(placedOn.size(), 3u);
    // The tags only served to link the steps and are gone when the run ends.
    for (const CEquipment* x : m_set->m_equipment) EXPECT_TRUE(x->m_strSerialNum.IsEmpty());
    ASSERT_EQ(m_set->m_drawItems.GetSize(), 1);
    EXPECT_EQ(m_set->m_drawItems[0]->m_fLocX2 - m_set->m_drawItems[0]->m_fLocX1, 80);
}

// ---- selection ----

TEST_F(MacroRulesTest, SelectionPicksByProductCountPluginsAndTags) {
    CEquipment* item = Place(kPorted, 1);
    CEquipment* child1 = Place(kParted, 2);
    CEquipment* other = Place(kPorted, 3);
    CEquipment* child2 = Place(kParted, 4);
    // Items 2 and 4 become children of item 1, while item 3 stays outside, for the cases that take
    // children only.
    child1->m_nParent = child2->m_nParent = item->m_nEquipmentId;
    CEquipment* plugA = Plug(child1, kUserItem, 11);
    CEquipment* plugB = Plug(child2, kUserItem, 12);
    CEquipment* plugC = Plug(child2, kUserItem, 13);
    child1->m_strSerialNum = L"1";
    other->m_strSerialNum = L"3";
    // A tag may be written in hexadecimal; this one counts as 2.
    child2->m_strSerialNum = L"0x2";
    const CSiteDesignSet::MacroIdSet before;  // everything counts as created
    const CSiteDesignSet::MacroIdSet all = m_set->TopLevelIds();
    struct Case {
        const char* name;
        uint32_t options;
        const wchar_t* placement;
        const CSiteDesignSet::MacroIdSet* start;
        std::vector<int32_t> a, b;
    };
    // Tags are 1 on item 2, 3 on item 3, 2 on item 4 and none on item 1. Mask 3 finds the three
    // tagged items. Exact mask 1 takes item 2 and the untagged item 1, since 3 and 2 have a bit
    // outside it. For plug-ins, "9,2" counts through the pass: 11 is the first and 12 the second.
    // A count that began again at each parent would give 13.
    const Case cases[] = {
        {"#,# the item alone", 0x8, L"#,#", &before, {-1}, {}},
        {"0,0 every created item", 0x8, L"0,0", &before, {1, 2, 3, 4}, {}},
        {"0,0 nothing created", 0x8, L"0,0", &all, {}, {}},
        {"children only, from the start", 0x8 | 0x2000000, L"0,0", &all, {2, 4}, {}},
        {"second of product 601", 0x8, L"601,2", &before, {4}, {}},
        {"plug-ins: the first of each", 0x8, L"601,0>9,0", &before, {11, 12}, {}},
        {"plug-ins: the second over the pass", 0x8, L"601,0>9,2", &before, {12}, {}},
        {"any common tag bit", 0x8, L"0,0>0,0>3", &before, {2, 3, 4}, {}},
        {"exact mask: untagged and inside", 0x8 | 0x40000, L"0,0>0,0>1", &before, {1, 2}, {}},
        {"list B only with 0x20", 0x8, L"600,0|601,0", &before, {1, 3}, {}},
        {"list B in connect mode", 0x20, L"600,0|601,0", &before, {1, 3}, {2, 4}},
        {"list B exact and children only", 0x20 | 0x80000 | 0x4000000, L"600,1|0,0>0,0>2", &before, {1}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CForwardOnlyRule rule;
        rule.m_dwFlags = FORWARDFLAG_MACRO;
        rule.m_nPluginId = int32_t(c.options);
        rule.m_strPluginQty = c.placement;
        std::vector<Target> a, b;
        m_set->SelectMacroItems(rule, item, a, b, *c.start);
        EXPECT_EQ(Ids(a), c.a);
        EXPECT_EQ(Ids(b), c.b);
        // A selected target must lead back to an item, for plug-ins as well as for the item
        // itself.
        for (const Target& t : a) EXPECT_NE(m_set->FindMacroTarget(t, item), nullptr);
    }
    EXPECT_EQ(m_set->FindMacroTarget({4, 13, false}, item), plugC);
    EXPECT_EQ(m_set->FindMacroTarget({2, 11, false}, item), plugA);
    // Plug-in 12 sits on item 4. Both ids must fit, so asking for it under item 2 finds nothing.
    EXPECT_EQ(m_set->FindMacroTarget({2, 12, false}, item), nullptr);
    (void)plugB;
}

// ---- connect mode ----

TEST_F(MacroRulesTest, ConnectModesPairTheListsThroughTryConnectAny) {
    // Three items against two, so that mode 1 has one left over and its pairing by position can be
    // told from mode 2.
    std::vector<CEquipment*> a{Place(kPorted, 1), Place(kPorted, 2), Place(kPorted, 3)};
    std::vector<CEquipment*> b{Place(kParted, 4), Place(kParted, 5)};
    std::vector<Target> listA, listB;
    for (CEquipment* x : a) listA.push_back(Top(x));
    for (CEquipment* y : b) listB.push_back(Top(y));
    m_set->m_connectAny = [](CEquipment*, CEquipment*) { return true; };
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        const wchar_t* mode;
        Pairs pairs;
    };
    // Mode 1 pairs by position up to the shorter list, mode 2 pairs all with all, mode 3 joins
    // each two items of A once, mode 4 closes A into a ring and mode 5 joins an item to itself.
    // The unknown mode 9 connects nothing and still succeeds.
    const Case cases[] = {{L"1", {{1, 4}, {2, 5}}},
                          {L"2", {{1, 4}, {1, 5}, {2, 4}, {2, 5}, {3, 4}, {3, 5}}},
                          {L"3", {{1, 2}, {1, 3}, {2, 3}}},
                          {L"4", {{1, 2}, {2, 3}, {3, 1}}},
                          {L"5", {{1, 1}, {2, 2}, {3, 3}}},
                          {L"9", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(CString(c.mode)));
        m_set->m_connectAttempts.clear();
        CForwardOnlyRule rule;
        rule.m_dwFlags = FORWARDFLAG_MACRO;
        rule.m_nPluginId = 0x20;
        // The fields are mode, signal list, cable part and length. A fifth field has no effect.
        rule.m_strPortLabel = Params({c.mode, L"7,8", L"2101000", L"2.5", L"ignored"});
        EXPECT_TRUE(Execute(rule, a[0], listA, listB));
        Pairs pairs;
        for (const auto& attempt : m_set->m_connectAttempts) {
            pairs.push_back({attempt.itemA->m_nEquipmentId, attempt.itemB->m_nEquipmentId});
            EXPECT_EQ(attempt.coreSignals, (std::vector<int32_t>{7, 8}));
            EXPECT_EQ(attempt.cablePartId, 2101000);
            EXPECT_DOUBLE_EQ(attempt.length, 2.5);
            EXPECT_FALSE(attempt.byDefault);
        }
        EXPECT_EQ(pairs, c.pairs);
    }
}

TEST_F(MacroRulesTest, ConnectModeFailuresAndTheDefault) {
    CEquipment* x = Place(kPorted, 1);
    CEquipment* y = Place(kPorted, 2);
    CForwardOnlyRule rule;
    rule.m_dwFlags = FORWARDFLAG_MACRO;
    rule.m_nPluginId = 0x20 | 0x1000000;
    rule.m_strPortLabel = Params({L"1", L"7", L"0", L"#PROP999#"});
    // Mode 1 with B empty gives the default bit, and connects nothing.
    EXPECT_TRUE(Execute(rule, x, {Top(x), Top(y)}));
    // Without 0x1000000 the same empty list B makes the step fail.
    rule.m_nPluginId = 0x20;
    EXPECT_FALSE(Execute(rule, x, {Top(x), Top(y)}));
    EXPECT_TRUE(m_set->m_connectAttempts.empty());
    // The first failed connection ends the step.
    rule.m_strPortLabel = Params({L"3", L"7"});
    m_set->m_connectAny = [](CEquipment*, CEquipment*) { return false; };
    CEquipment* z = Place(kPorted, 3);
    EXPECT_FALSE(Execute(rule, x, {Top(x), Top(y), Top(z)}));
    // Mode 3 would make three pairs from three items; the refusal of the first leaves the other
    // two untried.
    EXPECT_EQ(m_set->m_connectAttempts.size(), 1u);
    // A target gone before its turn is skipped.
    m_set->m_connectAttempts.clear();
    m_set->m_connectAny = [](CEquipment*, CEquipment*) { return true; };
    // Id 77 names no item, so both pairs with it drop out. Only 1 with 3 is tried, and the step
    // still succeeds.
    EXPECT_TRUE(Execute(rule, x, {Top(x), {77, 77, false}, Top(z)}));
    EXPECT_EQ(m_set->m_connectAttempts.size(), 1u);
}

// ---- layout, tags and the drawing text ----

TEST_F(MacroRulesTest, AGridOfFiveUsesThreeColumns) {
    CEquipment* anchor = Place(kPorted, 1);
    // The grid offsets count from the top left corner of this item, 50, 60.
    anchor->m_rcBlockView = CRect(50, 60, 150, 150);
    std::vector<Target> a;
    std::vector<CEquipment*> items;
    for (int32_t id = 2; id <= 6; ++id) {
        items.push_back(Place(kParted, id));
        // Heights run from 42 to 46, so the test can tell that a row is as high as its tallest
        // item.
        items.back()->m_rcBlockView = CRect(0, 0, 100, 40 + id);
        a.push_back(Top(items.back()));
    }
    CForwardOnlyRule rule;
    rule.m_dwFlags = FORWARDFLAG_MACRO;
    rule.m_nPluginId = 0x8;
    rule.m_strPortLabel = Params({L"1", L"10", L"20", L"5", L"7", L"0"});
    EXPECT_TRUE(Execute(rule, anchor, a));
    // With gaps 10 and 20 and offsets 5 and 7, the first corner is 50 + 5, 60 + 7. The next column
    // adds the width 100 and the gap 10. The second row starts at 67 + 44 + 20 = 131, where 44 is
    // the tallest of the first three.
    const std::vector<CPoint> corners{{55, 67}, {165, 67}, {275, 67}, {55, 67 + 44 + 20}, {165, 131}};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->m_rcBlockView.TopLeft(), corners[i]) << i;
        EXPECT_EQ(items[i]->m_rcBlockView.Width(), 100);
    }
    // The running position: the end of the last row, plus its height.
    EXPECT_EQ(m_position, CPoint(275, 131 + 46));
}

TEST_F(MacroRulesTest, LayoutPositionsSaturateAndOffsetsCountFromTheRunningPosition) {
    CEquipment* anchor = Place(kPorted, 1);
    anchor->m_rcBlockView = CRect(0, 0, 100, 90);
    std::vector<CEquipment*> items{Place(kParted, 2), Place(kParted, 3), Place(kParted, 4)};
    std::vector<Target> a;
    for (CEquipment* x : items) {
        x->m_rcBlockView = CRect(0, 0, 100, 90);
        a.push_back(Top(x));
    }
    CForwardOnlyRule row;
    row.m_dwFlags = FORWARDFLAG_MACRO;
    row.m_nPluginId = 0x8;
    // Mode 3 lays out a row. The gap is the largest int32, so a plain sum would overflow at the
    // second item.
    row.m_strPortLabel = Params({L"3", L"2147483647", L"0", L"0", L"0", L"0"});
    EXPECT_TRUE(Execute(row, anchor, a));
    for (CEquipment* x : items) {
        EXPECT_EQ(x->m_rcBlockView.Width(), 100);
        // Leaves room for the width of 100, so that the right edge still fits in an int32.
        EXPECT_LE(x->m_rcBlockView.left, INT32_MAX - 100);
    }
    EXPECT_EQ(items[0]->m_rcBlockView.left, 0);
    EXPECT_EQ(m_position.x, INT32_MAX);
    // A high-half offset counts from the running position.
    m_position = CPoint(1000, 2000);
    CForwardOnlyRule column;
    column.m_dwFlags = FORWARDFLAG_MACRO;
    column.m_nPluginId = 0x8;
    column.m_strPortLabel = Params({L"4", L"0", L"5", L"65546", L"3"});  // 0x1000A: 10 from x
    EXPECT_TRUE(Execute(column, anchor, a));
    // x is 1000 + 10. The y offset 3 has no high half, so it counts from the anchor's top at 0 and
    // not from 2000.
    EXPECT_EQ(items[0]->m_rcBlockView.TopLeft(), CPoint(1010, 3));
    EXPECT_EQ(items[1]->m_rcBlockView.TopLeft(), CPoint(1010, 3 + items[0]->m_rcBlockView.Height() + 5));
}

TEST_F(MacroRulesTest, TagsAreWrittenOrMergedAndReachPatternedCopies) {
    CEquipment* item = Place(kPorted, 1);
    item->m_strSerialNum = L"1";
    CForwardOnlyRule rule;
    rule.m_dwFlags = FORWARDFLAG_MACRO;
    // 0x100000 merges the new tag into the old one by bits: 1 and 0x10 give 17, stored as decimal
    // text.
    rule.m_nPluginId = 0x8 | 0x100000;
    rule.m_strPortLabel = Params({L"0", L"0", L"0", L"0", L"0", L"0x10"});
    EXPECT_TRUE(Execute(rule, item, {Top(item)}));
    EXPECT_EQ(Text(item->m_strSerialNum), "17");
    // Without 0x100000 the tag is replaced, so bit 1 is lost and 16 remains.
    rule.m_nPluginId = 0x8;
    EXPECT_TRUE(Execute(rule, item, {Top(item)}));
    EXPECT_EQ(Text(item->m_strSerialNum), "16");

    // A synced set's master passes its tag to its patterned copies only.
    CEquipment* master = m_set->AddEquipmentByProduct(kParted, 1, nullptr, 0, 0, 0, 0, 0, CString());
    ASSERT_NE(master, nullptr);
    master->SetPropertyById(SYSPROP_CREATE_SYNCED_SET, L"TRUE", L"1");
    master->SetPropertyById(SYSPROP_QUANTITY_MULTIPLIER, L"2", L"2");
    // Checked before going on, because the copies below only get the tag if the master really is
    // in a synced set.
    ASSERT_TRUE(master->IsInSyncedSet());
    CEquipment* copy = Place(kParted, 50);
    copy->m_nPatternAfterId = master->m_nEquipmentId;
    // A patterned copy needs both the id of its master and group -1. The next item has only the id
    // and gets no tag.
    copy->m_nGroupId = -1;
    CEquipment* unrelated = Place(kParted, 51);
    unrelated->m_nPatternAfterId = master->m_nEquipmentId;  // not a copy: its own group
    rule.m_nPluginId = 0x8 | 0x20000000;
    rule.m_strPortLabel = Params({L"0", L"0", L"0", L"0", L"0", L"5"});
    EXPECT_TRUE(Execute(rule, item, {Top(master)}));
    EXPECT_EQ(Text(master->m_strSerialNum), "5");
    EXPECT_EQ(Text(copy->m_strSerialNum), "5");
    EXPECT_TRUE(unrelated->m_strSerialNum.IsEmpty());
    // With 0x20000 the target leaves its pattern at the end of its turn.
    rule.m_nPluginId = 0x8 | 0x20000000 | 0x20000;
    EXPECT_TRUE(Execute(rule, item, {Top(copy)}));
    // The copy no longer counts as patterned.
    EXPECT_FALSE(copy->IsPatternedCopy());
}

TEST_F(MacroRulesTest, ADrawingTextTakesItsFieldsAndRectangle) {
    CEquipment* item = Place(kPorted, 1);
    item->m_rcBlockView = CRect(300, 400, 400, 490);
    if (m_doc->m_pSystem == nullptr) m_doc->m_pSystem = new CSystem;
    // The active code becomes the layer code of the text, and the current space id becomes its
    // m_nOverId.
    m_doc->m_pSystem->m_qwActiveCode = 4;
    m_set->m_nCurrentSpaceId = 7;
    // The parameters are mode, width, height, x offset and y offset.
    CForwardOnlyRule& rule = Macro(kPorted, 0x40, L"", L"Text #PROP1#", Params({L"1", L"120", L"30", L"5", L"6"}));
    (void)rule;
    EXPECT_EQ(m_set->ApplyMacroRules(item, 0), RULE_RESULT_UNCHANGED);
    ASSERT_EQ(m_set->m_drawItems.GetSize(), 1);
    const CDrawItem* text = m_set->m_drawItems[0];
    EXPECT_EQ(text->m_nType, 1);
    EXPECT_EQ(text->m_dwFlags, 0x801841u);
    EXPECT_EQ(text->m_nOverId, 7);
    EXPECT_EQ(text->m_qwLayerCode, 4u);
    // Only the low half of the two packed fields is compared; the high half is left open.
    EXPECT_EQ(text->m_dwLineAngSize & 0xFFFF, 0u);
    EXPECT_EQ(text->m_dwTranRadius & 0xFFFF, 1000u);
    // Only the fixed start is compared, so the test does not depend on the value of property 1.
    EXPECT_EQ(Text(text->m_strLabel).rfind("Text ", 0), 0u);
    // Left is 300 + 5 and top 400 + 6; the width 120 and the height 30 then give 425 and 436.
    EXPECT_EQ(text->m_fLocX1, 305);
    EXPECT_EQ(text->m_fLocY1, 406);
    EXPECT_EQ(text->m_fLocX2, 425);
    EXPECT_EQ(text->m_fLocY2, 436);
    // Without a target the drawing-text step fails.
    CPoint position;
    // The item is passed, but it does not stand in for an empty target list.
    EXPECT_FALSE(m_set->ExecuteMacro(rule, item, {}, {}, nullptr, false, position));
}

// ---- part lines and paste lists ----

TEST_F(MacroRulesTest, PartLinesPlaceAddSetOrAlternate) {
    CEquipment* item = Place(kPorted, 1);
    struct Case {
        const char* name;
        uint32_t options;
        const wchar_t* lines;
        double leftForA;  // what placing part 100 leaves
        std::vector<std::pair<int32_t, double>> placed;
        bool touched;
    };
    const uint32_t ids = 0x10 | 0x8000000 | 0x20000000;
    // With 0x400000 the second line is an alternative, tried only if nothing of the first was
    // placed. Two left of 2 goes on to part 200. One left of 2 means a part was placed, so the
    // list ends there and the result is false. A line without a quantity counts as 1.
    const Case cases[] = {
        {"both placed", ids, L"100,2\n200", 0, {{100, 2}, {200, 1}}, true},
        {"alternatives: A in full", ids | 0x400000, L"100,2\n200", 0, {{100, 2}}, true},
        {"alternatives: A not at all", ids | 0x400000, L"100,2\n200", 2, {{100, 2}, {200, 1}}, true},
        {"alternatives: A in part", ids | 0x400000, L"100,2\n200", 1, {{100, 2}}, false},
        {"not placed ends the list", ids, L"100,2\n200", 1, {{100, 2}}, false},
        {"an empty line ends the list", ids, L"100\n\n200", 0, {{100, 1}}, true},
        {"an unknown part number", 0x10 | 0x20000000, L"NO-SUCH-PART\n200", 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_set->m_placements.clear();
        m_set->m_placeAccessories = [&](CEquipment*, int32_t part, double quantity, uint32_t) {
            // Parts other than 100 leave 0, so they are placed in full.
            return part == 100 ? c.leftForA : 0.0 * quantity;
        };
        CForwardOnlyRule rule;
        rule.m_nPluginId = int32_t(c.options);
        rule.m_strInitConfig = c.lines;
        EXPECT_EQ(m_set->PlaceMacroPartLines(rule, item, item), c.touched);
        std::vector<std::pair<int32_t, double>> placed;
        for (const auto& p : m_set->m_placements) {
            placed.push_back({p.partId, p.quantity});
            EXPECT_EQ(p.options, uint32_t(OPTACC_ADD_TO_CURRENT));
        }
        EXPECT_EQ(placed, c.placed);
    }
    // '=' sets the quantity; 0x10000000 lets the rest become an accessory.
    m_set->m_placements.clear();
    m_set->m_placeAccessories = nullptr;
    m_set->m_placeAccessories = [](CEquipment*, int32_t, double, uint32_t) { return 0.0; };
    CForwardOnlyRule rule;
    rule.m_nPluginId = int32_t(ids | 0x10000000);
    // Spaces around the part, the comma and the equals sign are ignored: part 100, quantity 3.
    rule.m_strInitConfig = L"  100 ,= 3  ";
    EXPECT_TRUE(m_set->PlaceMacroPartLines(rule, item, item));
    ASSERT_EQ(m_set->m_placements.size(), 1u);
    EXPECT_EQ(m_set->m_placements[0].partId, 100);
    EXPECT_EQ(m_set->m_placements[0].quantity, 3);
    // The equals sign takes away the add-to-current option that the cases above expect.
    EXPECT_EQ(m_set->m_placements[0].options, uint32_t(OPTACC_ACCESSORY));
}

TEST_F(MacroRulesTest, APasteStatementPlacesItsListOnTheCurrentItem) {
    CEquipment* item = Place(kPorted, 1);
    m_set->m_placeAccessories = [](CEquipment*, int32_t, double, uint32_t) { return 0.0; };
    // The bar separates alternatives, so part 400 is tried only if part 300 could not be placed.
    theApp.m_ruleLogic.ApplyEffects(L"($FREEFORM$=$PASTE(300,2|400#OPO)$)", item, 0, RULE_MODE_APPLY);
    ASSERT_EQ(m_set->m_pastes.size(), 1u);
    ASSERT_EQ(m_set->m_placements.size(), 1u);  // the alternatives end at the first placed in full
    EXPECT_EQ(m_set->m_placements[0].item, item);
    EXPECT_EQ(m_set->m_placements[0].partId, 300);
    EXPECT_EQ(m_set->m_placements[0].quantity, 2);
    EXPECT_EQ(m_set->m_placements[0].options, uint32_t(OPTACC_ADD_TO_CURRENT | OPTACC_ACCESSORY));
    // No layout, no tags, no Quantity Multiplier re-application.
    EXPECT_TRUE(m_set->m_propertyChanges.empty());
    EXPECT_TRUE(item->m_strSerialNum.IsEmpty());
}

// ---- targets that go while the macro runs ----

TEST_F(MacroRulesTest, ATargetRemovedByAnEarlierTargetsValidationIsSkipped) {
    // Item 3 goes away while the rule works on item 2. Its pointer is not kept; the target list
    // refers to it by id.
    CEquipment* anchor = Place(kPorted, 1);
    CEquipment* first = Place(kParted, 2);
    Place(kParted, 3);
    CEquipment* third = Place(kParted, 4);
    bool removed = false;
    m_set->m_applyPropertyChange = [&](CEquipment* changed, CProperty*, uint32_t) {
        // The flag limits the removal to one time. On a later change of the same item, id 3 would
        // no longer be found.
        if (changed == first && !removed) {
            removed = true;
            m_set->RemoveEquipment(m_set->FindEquipmentById(3, false), true);
        }
        return RULE_RESULT_UNCHANGED;
    };
    CForwardOnlyRule rule;
    rule.m_dwFlags = FORWARDFLAG_MACRO;
    rule.m_nPluginId = 0x8;
    rule.m_strInitConfig = L"$PROP1$=\"x\"";
    // Mode 3 with gap 10 and tag 8, so layout and tagging also have to pass over the missing item.
    rule.m_strPortLabel = Params({L"3", L"10", L"0", L"0", L"0", L"8"});
    std::vector<Target> a{Top(first), {3, 3, false}, Top(third)};
    EXPECT_TRUE(Execute(rule, anchor, a, {}, true));
    EXPECT_TRUE(removed);
    EXPECT_EQ(m_set->FindEquipmentById(3, false), nullptr);
    std::vector<CEquipment*> changed = m_set->m_propertyChanges;
    // Item 3 was never validated, and the order of the other two is kept.
    EXPECT_EQ(changed, (std::vector<CEquipment*>{first, third}));
    EXPECT_EQ(Text(first->m_strSerialNum), "8");
    // The target after the gap still gets its tag, so the missing one did not end the run.
    EXPECT_EQ(Text(third->m_strSerialNum), "8");
}

}  // namespace
