// Nested entry points, markers per clause and statement, and the limits of
// the fixed buffers.

#include <string>
#include <vector>

#include "RuleLogicTestSupport.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"

using rulestest::Access;
using rulestest::RuleLogicFixture;

namespace {

class RuleNestingTest : public RuleLogicFixture {
protected:
    RuleNestingTest() {
        outer.m_nEquipmentId = 1;
        outer.m_pDesignSet = site.m_pDesignSet;
        inner.m_nEquipmentId = 2;
    }
    CSite site;
    CEquipment outer;
    CEquipment inner;
};

// A write whose field runs another rule: the outer call's sub-item number,
// markers, flags, item and set-group flag come back once the inner rule returns.
TEST_F(RuleNestingTest, NestedConditionInsideAWriteLeavesTheOuterCallIntact) {
    struct Seen {
        std::wstring reference;
        int32_t subItem;
        bool optionMarker;
        uint32_t flags;
        CEquipment* item;
        bool setGroup;
        bool trueCondition;
    };
    std::vector<Seen> seen;
    bool innerResult = false;
    logic->m_fieldHandler = [&](const CString& reference, CString& value, int mode) {
        if (mode == RULE_MODE_READ) {
            value = L"1";
            return;
        }
        if (reference == L"$SG-PROP5$")
            innerResult = logic->EvaluateCondition(L"$PROP9$=1$AND$$PROP9$", &inner, 0x70000);
        seen.push_back({reference.str(), logic->m_nSubItem, logic->m_bOptionMarker != 0, logic->m_dwEffectFlags,
                        logic->m_pItem, logic->m_bSetGroup != 0, logic->m_bTrueCondition != 0});
    };
    EXPECT_TRUE(logic->RunRule(L"$TRUE$", L"($SG-PROP5$=$HIDE$$OPT1$)$AND$($PROP6$=2)", &outer, 0x20000));
    EXPECT_TRUE(innerResult);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].subItem, 2);
    EXPECT_TRUE(seen[0].optionMarker);
    EXPECT_EQ(seen[0].flags, RULE_EFFECT_HIDE);
    EXPECT_EQ(seen[0].item, &outer);
    EXPECT_TRUE(seen[0].setGroup);
    EXPECT_TRUE(seen[0].trueCondition);
    // The next statement of the outer list still names sub-item 2.
    EXPECT_EQ(seen[1].reference, L"$PROP6$");
    EXPECT_EQ(seen[1].subItem, 2);
    EXPECT_EQ(seen[1].item, &outer);
    EXPECT_TRUE(seen[1].trueCondition);
    // The outermost call leaves the state as an outermost call does.
    EXPECT_EQ(logic->m_nSubItem, 0);
}

// A read whose field evaluates another expression: the outer group's operands
// stay as they were.
TEST_F(RuleNestingTest, NestedEvaluationInsideAGroupLeavesItsOperands) {
    std::vector<std::wstring> innerValues;
    logic->m_fieldHandler = [&](const CString& reference, CString& value, int mode) {
        if (mode != RULE_MODE_READ) return;
        if (reference == L"$X$") {
            innerValues.push_back(logic->EvaluateToText(L"10*10+5*5-(2+2)", &inner, 0x30000, false, false).str());
            EXPECT_EQ(logic->m_nSubItem, 4);
            EXPECT_EQ(logic->m_pItem, &outer);
            value = L"3";
        }
    };
    EXPECT_EQ(logic->EvaluateToText(L"1+$X$+2", &outer, 0x40000, false, false), L"6");
    EXPECT_EQ(logic->EvaluateToText(L"0+(1+$X$)*(2+$X$)", &outer, 0x40000, false, false), L"20");
    EXPECT_EQ(innerValues, (std::vector<std::wstring>{L"121", L"121", L"121"}));
}

TEST_F(RuleNestingTest, RunawayNestingStops) {
    int depth = 0;
    int deepest = 0;
    logic->m_fieldHandler = [&](const CString&, CString& value, int) {
        ++depth;
        if (depth > deepest) deepest = depth;
        logic->EvaluateCondition(L"$LOOP$", nullptr, 0);
        --depth;
        value = L"1";
    };
    EXPECT_TRUE(logic->EvaluateCondition(L"$LOOP$", nullptr, 0));
    EXPECT_EQ(deepest, CRuleLogic::kMaxCallDepth);
    EXPECT_EQ(logic->EvaluateToText(L"2+2", nullptr, 0, false, false), L"4");
}

// ---- markers ----

TEST_F(RuleLogicFixture, OptionMarkerStaysWithItsClause) {
    Record();
    logic->EvaluateCondition(L"$PROP10$=$OPT2$$AND$$PROP22$>=100", nullptr, 0);
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_EQ(accesses[0].reference, L"$PROP10$");
    EXPECT_TRUE(accesses[0].optionMarker);
    EXPECT_EQ(accesses[1].reference, L"$PROP22$");
    EXPECT_FALSE(accesses[1].optionMarker);
}

TEST_F(RuleLogicFixture, OptionMarkerStaysWithItsStatement) {
    Record();
    logic->ApplyEffects(L"($PROP5$=$OPT2$)$AND$($PROP6$=3)$AND$($PROP7$=$FILTAG$1)", nullptr, 0, RULE_MODE_APPLY);
    ASSERT_EQ(accesses.size(), 3u);
    EXPECT_TRUE(accesses[0].optionMarker);
    EXPECT_EQ(accesses[0].value, L"2");
    EXPECT_FALSE(accesses[1].optionMarker);
    EXPECT_FALSE(accesses[1].tagMarker);
    EXPECT_TRUE(accesses[2].tagMarker);
    EXPECT_FALSE(accesses[2].optionMarker);
}

// ---- limits ----

TEST_F(RuleLogicFixture, ConditionsPastTheWorkingTextAreFalse) {
    Record();
    std::wstring clauses = L"1";
    while (clauses.size() + 6 <= 1023) clauses += L"$AND$1";
    const std::wstring fits = clauses + std::wstring(1023 - clauses.size(), L' ');
    ASSERT_EQ(fits.size(), 1023u);
    EXPECT_TRUE(logic->EvaluateCondition(fits.c_str(), nullptr, 0));
    EXPECT_FALSE(logic->EvaluateCondition((fits + L" ").c_str(), nullptr, 0));

    std::wstring huge = L"$PROP1$";
    while (huge.size() < 5000) huge += L"+1";
    EXPECT_FALSE(logic->EvaluateCondition(huge.c_str(), nullptr, 0));
    EXPECT_TRUE(accesses.empty());
}

TEST_F(RuleLogicFixture, GroupsPastTheirLimitsGiveError) {
    auto sum = [](int operands) {
        std::wstring text = L"1";
        for (int i = 1; i < operands; ++i) text += L"+1";
        return text;
    };
    EXPECT_EQ(Eval(sum(128).c_str()), L"128");
    EXPECT_EQ(Eval(sum(129).c_str()), L"ERROR");
    EXPECT_EQ(Eval(sum(200).c_str()), L"ERROR");
    EXPECT_FALSE(logic->EvaluateCondition(sum(200).c_str(), nullptr, 0));

    const std::wstring group511 = L"1" + std::wstring(510, L' ');
    EXPECT_EQ(Eval(group511.c_str()), group511);
    EXPECT_EQ(Eval((group511 + L" ").c_str()), L"ERROR");

    // A whole text of 1023 characters in small groups is evaluated; one more is refused.
    std::wstring inner = L"0";
    for (int i = 0; i < 10; ++i) inner += L"+(1+0" + std::wstring(96, L' ') + L")";
    const std::wstring text = L"(" + inner + L")";
    ASSERT_EQ(text.size(), 1023u);
    EXPECT_EQ(Eval(text.c_str()), L"10");
    EXPECT_EQ(Eval((L"( " + inner + L")").c_str()), L"ERROR");
    // Enclosing a text that fills the buffer would pass it.
    EXPECT_EQ(Eval((L" " + inner + L" ").c_str()), L"ERROR");
}

TEST_F(RuleLogicFixture, ValuesPastTheirLimitsGiveError) {
    Record();
    values[L"$A$"] = std::wstring(300, L'a');
    values[L"$B$"] = std::wstring(600, L'b');
    values[L"$C$"] = std::wstring(2000, L'c');
    EXPECT_EQ(Eval(L"$A$").size(), 300u);
    EXPECT_EQ(Eval(L"$A$+$A$"), L"ERROR");  // the joined text does not fit an operand
    EXPECT_EQ(Eval(L"$B$"), L"ERROR");
    EXPECT_EQ(Eval(L"$C$"), L"ERROR");
    EXPECT_FALSE(logic->EvaluateCondition(L"$C$", nullptr, 0));
}

TEST_F(RuleLogicFixture, StatementsPastTheLimitsAreDropped) {
    Record();
    values[L"$A$"] = std::wstring(300, L'a');
    logic->ApplyEffects(L"($PROP5$=$A$+$A$)$AND$($PROP6$=1)", nullptr, 0, RULE_MODE_APPLY);
    std::vector<Access> writes = Writes();
    ASSERT_EQ(writes.size(), 1u);  // only the second statement
    EXPECT_EQ(writes[0].reference, L"$PROP6$");

    accesses.clear();
    const std::wstring longTarget = L"($PROP5" + std::wstring(1100, L'x') + L"$=1)";
    logic->ApplyEffects(longTarget.c_str(), nullptr, 0, RULE_MODE_APPLY);
    const std::wstring longList = L"($PROP5$=1)$AND$($PROP6$=" + std::wstring(5000, L'1') + L")";
    logic->ApplyEffects(longList.c_str(), nullptr, 0, RULE_MODE_APPLY);
    EXPECT_TRUE(accesses.empty());
}

TEST_F(RuleLogicFixture, CorePartNumberThatDoesNotFitDropsTheStatement) {
    CSite site;
    CEquipment item;
    item.m_pDesignSet = site.m_pDesignSet;
    item.m_strPartNumber = std::wstring(1020, L'P').c_str();
    Record();
    // The first grows past the working text, the second past a group; the list goes on.
    logic->ApplyEffects(L"($PROP5$=$COREPN$+\"x\")$AND$($PROP6$=$COREPN$)$AND$($PROP7$=1)", &item, 0,
                        RULE_MODE_APPLY);
    const std::vector<Access> writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reference, L"$PROP7$");
    EXPECT_EQ(Eval(L"$COREPN$+$COREPN$", &item), L"ERROR");
    item.m_strPartNumber = L"A1";
    EXPECT_EQ(Eval(L"$COREPN$+$COREPN$", &item), L"A1A1");
}

}  // namespace
