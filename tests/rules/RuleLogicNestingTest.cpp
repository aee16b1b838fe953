// Nested entry points, markers per clause and statement, and the limits of
// the fixed buffers.

#include <string>
#include <vector>

#include "RuleLogicTestSupport.h"

using rulestest::BoxHook;
using rulestest::RuleItemFixture;
using rulestest::RuleLogicFixture;

namespace {

// Entry points nest when a rule runs while another is in a field access; here
// the parsing-error box of an unknown fragment ('$NOPE$') runs the inner rule.

// The outer call's sub-item number, markers, effect flags, item and
// true-condition flag come back once the inner rule returns, for the rest of
// the statement and for the statements after it.
TEST_F(RuleItemFixture, NestedConditionLeavesTheOuterCallIntact) {
    bool innerResult = false;
    int nested = 0;
    BoxHook hook([&](const CString& text) {
        if (text.Find(L"(NOPE)") < 0) return;
        ++nested;
        innerResult = logic->EvaluateCondition(L"$PROP9$=1$AND$$PROP9$", inner, 0x70000);  // reads 0x70009
        EXPECT_EQ(logic->m_nSubItem, 2);
        EXPECT_EQ(logic->m_pItem, outer);
        EXPECT_TRUE(logic->m_bOptionMarker);
        EXPECT_EQ(logic->m_dwEffectFlags, RULE_EFFECT_HIDE);
    });
    // Under sub-item number 2: 0x20005 is a list whose set group holds 0x20008.
    EXPECT_TRUE(logic->RunRule(L"$TRUE$",
                               L"($SG-PROP5$=$HIDE$$OPT2$$NOPE$)$AND$($PROP6$=2)$AND$($PROP7$=6$POSAFT$)", outer,
                               0x20000));
    EXPECT_EQ(nested, 1);
    EXPECT_TRUE(innerResult);
    // Written by code, hidden, with its member, on the outer item.
    for (int32_t id : {0x20005, 0x20008}) {
        EXPECT_EQ(Code(outer, id), L"2") << id;
        EXPECT_EQ(Value(outer, id), L"Two") << id;
        EXPECT_EQ(Property(outer, id).m_dwPropFlagsCur, PROPFLAG_HIDDEN) << id;
        EXPECT_EQ(Code(inner, id), L"1") << id;
    }
    // The next statements still name sub-item 2 of the outer item, under "$TRUE$".
    EXPECT_EQ(Value(outer, 0x20006), L"2");
    EXPECT_EQ(Value(outer, 6), L"");
    EXPECT_EQ(Value(inner, 0x20006), L"1");
    int at6 = -1, at7 = -1;
    for (int i = 0; i < outer->m_properties.GetSize(); ++i) {
        if (outer->m_properties[i]->m_nPropertyId == 6) at6 = i;
        if (outer->m_properties[i]->m_nPropertyId == 0x20007) at7 = i;
    }
    EXPECT_EQ(at7, at6 + 1);
    EXPECT_FALSE(outer->m_dwEquipFlags2 & 0x100);
    // The outermost call leaves the state as an outermost call does.
    EXPECT_EQ(logic->m_nSubItem, 0);
}

// A read inside a group that evaluates another expression: the outer group's
// operands stay as they were.
TEST_F(RuleItemFixture, NestedEvaluationInsideAGroupLeavesItsOperands) {
    std::vector<std::wstring> innerValues;
    BoxHook hook([&](const CString& text) {
        if (text.Find(L"(NOPE)") < 0) return;
        // 0x30009 of the inner item is 10.
        innerValues.push_back(logic->EvaluateToText(L"$PROP9$*$PROP9$+5*5-(2+2)", inner, 0x30000, false, false).str());
        EXPECT_EQ(logic->m_nSubItem, 4);
        EXPECT_EQ(logic->m_pItem, outer);
    });
    // '$NOPE$3' reads "3".
    EXPECT_EQ(logic->EvaluateToText(L"1+$NOPE$3+2", outer, 0x40000, false, false), L"6");
    EXPECT_EQ(logic->EvaluateToText(L"0+(1+$NOPE$3)*(2+$NOPE$3)", outer, 0x40000, false, false), L"20");
    EXPECT_EQ(innerValues, (std::vector<std::wstring>{L"121", L"121", L"121"}));
}

TEST_F(RuleLogicFixture, RunawayNestingStops) {
    int depth = 0;
    int deepest = 0;
    BoxHook hook([&](const CString& text) {
        if (text.Find(L"(LOOP)") < 0) return;
        ++depth;
        if (depth > deepest) deepest = depth;
        logic->EvaluateCondition(L"$LOOP$1", nullptr, 0);
        --depth;
    });
    EXPECT_TRUE(logic->EvaluateCondition(L"$LOOP$1", nullptr, 0));
    EXPECT_EQ(deepest, CRuleLogic::kMaxCallDepth);
    EXPECT_EQ(logic->EvaluateToText(L"2+2", nullptr, 0, false, false), L"4");
}

// ---- markers ----

TEST_F(RuleItemFixture, OptionMarkerStaysWithItsClause) {
    // 10 is a list at code 1 ("One"); 23, an integer, reads "150" and has no CODE.
    EXPECT_TRUE(logic->EvaluateCondition(L"$PROP10$=$OPT1$$AND$$PROP23$>=100", outer, 0));
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP10$=$OPT1$$AND$$PROP23$<100", outer, 0));
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP10$=1$AND$$PROP23$>=100", outer, 0));
}

TEST_F(RuleItemFixture, OptionMarkerStaysWithItsStatement) {
    // 8 is a text "3" with FILTERS 2; 11 has options 3 "Three" and 9 "3";
    // 15 has options 2 "Two-ish" and 5 "2".
    Apply(L"($PROP10$=$OPT2$)$AND$($PROP11$=$PROP8$)$AND$($PROP15$=$FILTAG$$PROP8$)$AND$($PROP5$=$PROP8$)");
    EXPECT_EQ(Code(outer, 10), L"2");  // the option marker: a CODE
    EXPECT_EQ(Code(outer, 11), L"9");  // no marker: the VALUE "3" read and written as a label
    EXPECT_EQ(Code(outer, 15), L"5");  // the tag marker reads the filters "2", written as a label
    EXPECT_EQ(Value(outer, 5), L"3");  // and is gone again
}

// ---- limits ----

TEST_F(RuleItemFixture, ConditionsPastTheWorkingTextAreFalse) {
    std::wstring clauses = L"1";
    while (clauses.size() + 6 <= 1023) clauses += L"$AND$1";
    const std::wstring fits = clauses + std::wstring(1023 - clauses.size(), L' ');
    ASSERT_EQ(fits.size(), 1023u);
    EXPECT_TRUE(logic->EvaluateCondition(fits.c_str(), nullptr, 0));
    EXPECT_FALSE(logic->EvaluateCondition((fits + L" ").c_str(), nullptr, 0));

    // Refused whole: its reference is never read.
    outer->m_strRuleMessage = L"kept";
    std::wstring huge = L"$MSGERROR$";
    while (huge.size() < 5000) huge += L"+1";
    EXPECT_FALSE(logic->EvaluateCondition(huge.c_str(), outer, 0));
    EXPECT_EQ(outer->m_strRuleMessage, L"kept");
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

TEST_F(RuleItemFixture, ValuesPastTheirLimitsGiveError) {
    Property(outer, 31).m_strValue = std::wstring(300, L'a').c_str();
    Property(outer, 32).m_strValue = std::wstring(600, L'b').c_str();
    Property(outer, 33).m_strValue = std::wstring(2000, L'c').c_str();
    EXPECT_EQ(Eval(L"$PROP31$", outer), std::wstring(300, L'a'));
    EXPECT_EQ(Eval(L"$PROP31$+$PROP31$", outer), L"ERROR");  // the joined text does not fit an operand
    EXPECT_EQ(Eval(L"$PROP32$", outer), L"ERROR");
    EXPECT_EQ(Eval(L"$PROP33$", outer), L"ERROR");
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP33$", outer, 0));
    // A value that fits still works after them.
    EXPECT_EQ(Eval(L"$PROP5$", outer), L"start");
}

TEST_F(RuleItemFixture, StatementsPastTheLimitsAreDropped) {
    Property(outer, 31).m_strValue = std::wstring(300, L'a').c_str();
    Apply(L"($PROP5$=$PROP31$+$PROP31$)$AND$($PROP6$=1)");
    EXPECT_EQ(Value(outer, 5), L"start");  // dropped, not "ERROR"
    EXPECT_EQ(Value(outer, 6), L"1");      // the list goes on

    const std::wstring longTarget = L"($PROP5" + std::wstring(1100, L'x') + L"$=1)";
    Apply(longTarget.c_str());
    const std::wstring longList = L"($PROP5$=1)$AND$($PROP6$=" + std::wstring(5000, L'1') + L")";
    Apply(longList.c_str());
    EXPECT_EQ(Value(outer, 5), L"start");
    EXPECT_EQ(Value(outer, 6), L"1");
}

TEST_F(RuleItemFixture, CorePartNumberThatDoesNotFitDropsTheStatement) {
    CEquipment* item = outer;
    item->m_dwEquipFlags &= ~0x100000u;
    item->m_strPartNumber = std::wstring(1020, L'P').c_str();
    // The first grows past the working text, the second past a group; the list goes on.
    Apply(L"($PROP5$=$COREPN$+\"x\")$AND$($PROP6$=$COREPN$)$AND$($PROP7$=1)");
    EXPECT_EQ(Value(item, 5), L"start");
    EXPECT_EQ(Value(item, 6), L"");
    EXPECT_EQ(Value(item, 7), L"1");
    EXPECT_EQ(Eval(L"$COREPN$+$COREPN$", item), L"ERROR");
    item->m_strPartNumber = L"A1";
    EXPECT_EQ(Eval(L"$COREPN$+$COREPN$", item), L"A1A1");
}

}  // namespace
