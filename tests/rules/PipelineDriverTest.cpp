// The validation driver: re-runs, how run results combine, what a failure
// with and without stop skips, and the three guards (a missing parent, a
// validation that asks for itself on every run, an exception passing through).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PipelineFixture.h"
#include "platform/ui/AfxWnd.h"

using namespace pipelinetest;

namespace {

constexpr int32_t kBare = kNotForSale;  // no rules of its own
constexpr int32_t kStrict = 518;       // as kPlain, with PARTSTATUS 16

class PipelineDriverTest : public PipelineFixture {};

struct CombineCase {
    int first;
    int second;
    int combined;
};

TEST_F(PipelineDriverTest, ResultsOfTheRunsCombine) {
    const CombineCase cases[] = {{1, 0, 1}, {1, -1, -1}, {0, 1, 1}};
    int32_t id = 1;
    for (const CombineCase& c : cases) {
        CEquipment* item = Add(kBare, id++);
        int calls = 0;
        m_set->m_propertyToObject = [&](CEquipment* e, uint32_t) {
            // The first run asks for another from inside the item's rules.
            if (++calls == 1) {
                EXPECT_EQ(m_set->ValidateEquipment(e, nullptr, VALIDATE_STOP_ON_FAILURE), 0);
            }
            return calls == 1 ? c.first : c.second;
        };
        EXPECT_EQ(m_set->ValidateEquipment(item, nullptr, VALIDATE_STOP_ON_FAILURE), c.combined)
            << c.first << " then " << c.second;
        EXPECT_EQ(calls, 2);
    }
}

TEST_F(PipelineDriverTest, RequestFromInsideRunsOnceMoreWithoutChangedProperty) {
    CEquipment* item = Add(kBare, 1);
    CProperty* changed = Prop(item, 5);
    std::vector<CProperty*> seen;
    m_set->m_propertyToObject = [&](CEquipment* e, uint32_t) {
        seen.push_back(theApp.m_ruleLogic.m_pChangedProperty);
        if (seen.size() == 1) {
            EXPECT_EQ(m_set->ValidateEquipment(e, changed, 0), 0);
        }
        return 0;
    };
    m_set->ValidateEquipment(item, changed, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], changed);
    EXPECT_EQ(seen[1], nullptr);
    EXPECT_EQ(item->m_nRuleRunCount, 2);
    EXPECT_EQ(item->m_bInRules, 0);
    EXPECT_EQ(theApp.m_ruleLogic.m_pChangedProperty, nullptr);
}

// An item with a pass-1 rule (writes 6), a pass-2 rule (writes 7), PARTSTATUS
// 16, a pending plug-in and a child; the property-to-object step fails and asks
// for the children and a new height.
class FailingStepTest : public PipelineDriverTest {
protected:
    void SetUp() override {
        PipelineDriverTest::SetUp();
        item = Add(kStrict, 1);
        child = Add(kBare, 2);
        child->m_nParent = 1;
        // A child-object rule keeps the plug-in while property 5 reads "keep".
        testsupport::AddChildObjectRule(*item->m_pModel, kBare, L"$PROP5$=\"keep\"");
        Prop(item, 5)->m_strValue = L"keep";
        Plug(item, kBare, 3);
    }
    void Fail() {
        m_set->m_propertyToObject = [this](CEquipment* e, uint32_t) {
            if (e != item) return 0;
            e->m_fHeight = 3;
            e->m_bRevalidateChildren = 1;
            return -1;
        };
    }
    CEquipment* item = nullptr;
    CEquipment* child = nullptr;
};

TEST_F(FailingStepTest, WithStopTheStepsAfterTheFailureAreSkipped) {
    // A first, good run.
    m_set->ValidateEquipment(item, nullptr, 0);
    ASSERT_EQ(item->m_plugins.GetSize(), 1);
    Prop(item, 6)->m_strValue.Empty();
    Prop(item, 7)->m_strValue.Empty();
    m_set->m_pipelineCalls.clear();
    child->m_nRuleRunCount = item->m_nRuleRunCount = 0;

    Fail();
    EXPECT_EQ(m_set->ValidateEquipment(item, nullptr, VALIDATE_STOP_ON_FAILURE | 0xF), -1);

    // Skipped: plug-in removal, to/from rules, pass 1, macros and port traffic, steps 20-23.
    EXPECT_EQ(item->m_plugins.GetSize(), 1);
    EXPECT_EQ(m_set->CountCalls("ToFrom", item), 0);
    EXPECT_EQ(Text(Prop(item, 6)->m_strValue), "");
    EXPECT_EQ(m_set->CountCalls("Macro", item), 0);
    EXPECT_EQ(m_set->CountCalls("PortTraffic", item), 0);
    EXPECT_EQ(m_set->CountCalls("SubPart", item), 0);
    EXPECT_EQ(Text(Prop(item, 7)->m_strValue), "");
    EXPECT_TRUE(item->m_strRuleMessage.IsEmpty());
    EXPECT_EQ(item->m_nRuleRunCount, 0);

    // Still run: geometry, the children, the suspend counter and the changed property.
    EXPECT_EQ(item->m_rcBlockView.Height(), 3 * 236);
    EXPECT_EQ(child->m_nRuleRunCount, 1);
    EXPECT_EQ(item->m_bRevalidateChildren, 0);
    EXPECT_EQ(m_set->m_nSuspendCount, 0);
    EXPECT_EQ(theApp.m_ruleLogic.m_pChangedProperty, nullptr);

    // No wrap-up: nothing is propagated.
    EXPECT_EQ(m_set->CountCalls("Propagate", item), 0);
    EXPECT_EQ(item->m_nRuleDepth, 0);
}

TEST_F(FailingStepTest, WithoutStopEveryStepRuns) {
    Fail();
    // A failure without stop is not the run's result: the item changed (it has a plug-in).
    EXPECT_EQ(m_set->ValidateEquipment(item, nullptr, 0xF), 1);

    EXPECT_EQ(item->m_plugins.GetSize(), 0);  // nothing kept the pending plug-in
    EXPECT_EQ(m_set->CountCalls("ToFrom", item), 2);
    EXPECT_EQ(Text(Prop(item, 6)->m_strValue), "pass1");
    EXPECT_EQ(m_set->CountCalls("Macro", item), 1);
    EXPECT_EQ(m_set->CountCalls("PortTraffic", item), 1);
    EXPECT_EQ(m_set->CountCalls("SubPart", item), 1);
    EXPECT_EQ(Text(Prop(item, 7)->m_strValue), "pass2");
    EXPECT_EQ(Text(item->m_strRuleMessage), "Product is restricted access only!");
    EXPECT_EQ(item->m_nRuleRunCount, 1);
    EXPECT_EQ(child->m_nRuleRunCount, 1);
    EXPECT_EQ(m_set->CountCalls("Propagate", item), 1);
}

TEST_F(FailingStepTest, IncompleteIssueFollowsTheRunsThatDidNotFail) {
    m_set->ValidateEquipment(item, nullptr, 0);
    ASSERT_EQ(IncompleteIssues(item), 1);
    for (const CErrorMsg* issue : m_set->m_issues) {
        if (issue->m_nEquipmentId == item->m_nEquipmentId) {
            EXPECT_EQ(Text(issue->m_strMessage), "Product is restricted access only!");
        }
    }
    // A failed run with stop leaves the issue as it was.
    Fail();
    EXPECT_EQ(m_set->ValidateEquipment(item, nullptr, VALIDATE_STOP_ON_FAILURE), -1);
    EXPECT_EQ(IncompleteIssues(item), 1);
    // A complete item has none.
    EXPECT_EQ(IncompleteIssues(child), 0);
}

TEST_F(PipelineDriverTest, ToFromRulesRunForwardThenReverseUnlessReversedFirst) {
    CEquipment* item = Add(kBare, 1);
    auto directions = [&] {
        std::vector<int64_t> out;
        for (const auto& call : m_set->m_pipelineCalls)
            if (call.step == "ToFrom") out.push_back(call.arg);
        m_set->m_pipelineCalls.clear();
        return out;
    };
    m_set->ValidateEquipment(item, nullptr, 0);
    EXPECT_EQ(directions(), (std::vector<int64_t>{1, 2}));
    m_set->ValidateEquipment(item, nullptr, VALIDATE_REVERSE_FIRST);
    EXPECT_EQ(directions(), (std::vector<int64_t>{2, 1}));
    // With stop, a failure of the first direction skips the second.
    m_set->m_propertyToFromObject = [](CEquipment*, int) { return -1; };
    m_set->ValidateEquipment(item, nullptr, VALIDATE_REVERSE_FIRST | VALIDATE_STOP_ON_FAILURE);
    EXPECT_EQ(directions(), (std::vector<int64_t>{2}));
}

TEST_F(PipelineDriverTest, RuleChildWhoseParentIsGoneStandsForItself) {
    testsupport::MessageBoxRecorder boxes;  // a question would fail the test
    CEquipment* item = Add(kBare, 1);
    item->m_dwEquipFlags2 |= EQUIPFLAG2_RULE_CHILD;
    item->m_nParent = 99;  // names no item
    ASSERT_EQ(m_set->GetTopLevelItem(item), nullptr);

    EXPECT_NE(m_set->ValidateEquipment(item, nullptr, VALIDATE_NEW_ITEM), -1);
    EXPECT_EQ(item->m_nRuleRunCount, 1);
    EXPECT_EQ(item->m_nRuleDepth, 0);

    CProperty* status = Prop(item, SYSPROP_STATUS);
    status->m_strCode = L"3";
    EXPECT_NE(m_set->ApplyPropertyChange(item, status, nullptr, VALIDATE_STOP_ON_FAILURE), -1);
    EXPECT_EQ(item->m_nEquipStatus, 3);
    EXPECT_EQ(item->m_nRuleDepth, 0);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(PipelineDriverTest, ItemThatIsItsOwnChildStopsAfterFiftyRuns) {
    // A damaged file: PARENT names the item itself, and its rule writes to its
    // child, which asks for the children to be validated on every run.
    CEquipment* item = Add(kSelfChild, 1);
    item->m_nParent = 1;
    EXPECT_NE(m_set->ValidateEquipment(item, nullptr, 0), -1);
    EXPECT_EQ(Text(Prop(item, 5)->m_strValue), "x");
    EXPECT_EQ(item->m_nRuleRunCount, kMaxRuleRuns);
    EXPECT_EQ(item->m_bInRules, 0);
    EXPECT_EQ(item->m_bRerunRules, 0);
    EXPECT_EQ(item->m_nRuleDepth, 0);
    EXPECT_EQ(m_set->m_nSuspendCount, 0);
}

TEST_F(PipelineDriverTest, StepAskingOnEveryRunStopsAfterFiftyRuns) {
    CEquipment* item = Add(kBare, 1);
    int runs = 0;
    m_set->m_propertyToObject = [&](CEquipment* e, uint32_t) {
        ++runs;
        m_set->ValidateEquipment(e, nullptr, 0);
        return runs == 1 ? 1 : 0;
    };
    EXPECT_EQ(m_set->ValidateEquipment(item, nullptr, 0), 1);
    EXPECT_EQ(runs, kMaxRuleRuns);
    // The item validates normally afterwards.
    m_set->m_propertyToObject = nullptr;
    m_set->ValidateEquipment(item, nullptr, 0);
    EXPECT_EQ(item->m_nRuleRunCount, kMaxRuleRuns + 1);
}

TEST_F(PipelineDriverTest, AbortInsideAPluginValidationRestoresBothLevels) {
    CEquipment* item = Add(kBare, 1);
    CEquipment* plugin = Plug(item, kBare, 2);
    CProperty* changed = Prop(item, 5);
    const CString kindBefore = theApp.m_ruleLogic.m_strRuleKind;
    m_set->m_propertyToObject = [&](CEquipment* e, uint32_t) -> int {
        if (e == item) {
            e->m_bRevalidatePlugins = 1;
            for (CEquipment* p : e->m_plugins) p->m_bPendingRemoval = 0;
            return 0;
        }
        throw CUserException();  // the product-load box was cancelled
    };
    EXPECT_THROW(m_set->ApplyPropertyChange(item, changed, nullptr, VALIDATE_STOP_ON_FAILURE), CUserException);

    for (CEquipment* e : {item, plugin}) {
        EXPECT_EQ(e->m_bInRules, 0);
        EXPECT_EQ(e->m_nRuleDepth, 0);
    }
    EXPECT_EQ(m_set->m_nSuspendCount, 0);
    EXPECT_EQ(theApp.m_ruleLogic.m_pChangedProperty, nullptr);
    EXPECT_EQ(Text(theApp.m_ruleLogic.m_strRuleKind), Text(kindBefore));

    // Nothing is left half-done: the item validates again, and is not only recorded.
    m_set->m_propertyToObject = nullptr;
    const int before = item->m_nRuleRunCount;
    m_set->ValidateEquipment(item, nullptr, 0);
    EXPECT_EQ(item->m_nRuleRunCount, before + 1);
}

}  // namespace
