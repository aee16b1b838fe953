// Conditions, effect lists, rules with else-parts and set groups, values as
// text, the context of an item and the interpreter's messages.

#include <string>
#include <vector>

#include "RuleLogicTestSupport.h"
#include "catalog/Property.h"
#include "control/HalcyrinApp.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "support/Support.h"

using rulestest::RuleItemFixture;
using rulestest::RuleLogicFixture;
using testsupport::MessageBoxRecorder;

namespace {

// ---- conditions ----

struct ConditionCase {
    // Evaluated with a null item and rule id 0, so a case may use literals, operators and markers
    // but nothing that has to be read from an item.
    const wchar_t* text;
    bool result;
};

// The interpreter is a member of the fixture and googletest builds a new fixture object for each
// parameter, so no case sees flags or memory cells left by another.
class RuleConditionTable : public RuleLogicFixture, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(RuleConditionTable, HoldsOrNot) {
    EXPECT_EQ(logic->EvaluateCondition(GetParam().text, nullptr, 0), GetParam().result)
        << CString(GetParam().text).ToUtf8();
}

// The chained cases pin the order of evaluation. "1$OR$0$AND$0" is false as (1|0)&0, whereas AND
// first would give 1|(0&0), which is true. "0$AND$0$OR$1" is true as (0&0)|1, whereas right to
// left would give 0&(0|1), which is false. A number holds by more than being nonzero: "0.5" is
// false although "-1" is true. "$RNDU$3=2.5" holds because 2.5 is rounded up to 3 before the
// comparison.
INSTANTIATE_TEST_SUITE_P(
    Conditions, RuleConditionTable,
    ::testing::Values(ConditionCase{L"", false}, ConditionCase{L"1", true}, ConditionCase{L"1.000000", true},
                      ConditionCase{L"0.5", false}, ConditionCase{L"abc", false}, ConditionCase{L"-1", true},
                      ConditionCase{L"  7", true}, ConditionCase{L"1$OR$0$AND$0", false},
                      // Left to right with no precedence: ((1|1)&0).
                      ConditionCase{L"1$OR$1$AND$0", false}, ConditionCase{L"0$AND$0$OR$1", true},
                      ConditionCase{L"0$OR$1", true}, ConditionCase{L"1$AND$", false},
                      ConditionCase{L"\"0$OR$1\"", false}, ConditionCase{L"$RNDU$3=2.5", true},
                      ConditionCase{L"3=2.5", false}, ConditionCase{L"$FREEFORM$ 1", true},
                      ConditionCase{L"(1+2)=3$AND$abc=abc", true}, ConditionCase{L"(1", false},
                      // Separators inside quotes stay; an escaped quote opens none; a
                      // separator is looked for after the one before it.
                      ConditionCase{L"1$OR$\"a$AND$0\"", true}, ConditionCase{L"\\\"$OR$1", true},
                      ConditionCase{L"1$AND$$OR$1", true}, ConditionCase{L"1$AND$OR$1", false}));

TEST_F(RuleLogicFixture, TrueConditionIsTakenWithoutEvaluation) {
    MessageBoxRecorder boxes;  // read as a reference, "$TRUE$" is a parsing error
    EXPECT_TRUE(logic->EvaluateCondition(L"$TRUE$", nullptr, 0));
    // The flag outlives the call, so that effects applied after the condition can still see it.
    // Each later evaluation sets it afresh, which is why the plain "1" below clears it although it
    // holds too.
    EXPECT_TRUE(logic->m_bTrueCondition);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(logic->EvaluateCondition(L"1", nullptr, 0));
    EXPECT_FALSE(logic->m_bTrueCondition);
    // Only the exact text is taken so.
    EXPECT_FALSE(logic->EvaluateCondition(L" $TRUE$", nullptr, 0));
    EXPECT_FALSE(logic->m_bTrueCondition);
    EXPECT_EQ(boxes.TakeOne().text, L"Parsing Error: Token fragment not recognized (TRUE)");
}

// The high 16 bits of the rule id are the sub-item number, and a property number in the text is
// looked up under it: 0x20007 gives 2, so "$PROP6$" names 0x20006. With id 7 the high half is 0
// and the same text names property 6, which is empty.
TEST_F(RuleItemFixture, RuleIdGivesTheSubItemNumberForTheCall) {
    // Property 6 is empty, 0x20006 holds "1".
    EXPECT_TRUE(logic->EvaluateCondition(L"$PROP6$=1", outer, 0x20007));
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP6$=1", outer, 7));
    Apply(L"($PROP6$=1)", int32_t(0xFFFF0001u));
    EXPECT_EQ(Value(outer, int32_t(0xFFFF0006u)), L"1");  // the high half is read unsigned
    EXPECT_EQ(Value(outer, 6), L"");
    // The number lasts for one call. If it stayed set, a following call on a plain property would
    // look under the wrong sub-item.
    EXPECT_EQ(logic->m_nSubItem, 0);
}

TEST_F(RuleItemFixture, ChangedPropertyClauseNamesTheChangedProperty) {
    // The clause compares property objects, not ids, so the pointer has to be that of the very
    // item being evaluated. The evaluations below do not clear it, and the test sets it again for
    // each situation.
    logic->m_pChangedProperty = &Property(outer, 6);
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP5$$UMOD$", outer, 0));
    logic->m_pChangedProperty = &Property(inner, 5);  // the same id on another item
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP5$$UMOD$", outer, 0));
    logic->m_pChangedProperty = &Property(outer, 5);
    EXPECT_TRUE(logic->EvaluateCondition(L"$PROP5$$UMOD$", outer, 0));
    EXPECT_TRUE(logic->EvaluateCondition(L"($PROP5$$UMOD$)", outer, 0));
    EXPECT_TRUE(logic->EvaluateCondition(L"$PROPC5$$UMOD$=0", outer, 0));  // nothing else is evaluated
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP5$$UMOD$", outer, 0x20000));  // that names 0x20005

    // The reference is resolved, not read: reading would empty the message.
    outer->m_strRuleMessage = L"kept";
    EXPECT_FALSE(logic->EvaluateCondition(L"$MSGERROR$$UMOD$", outer, 0));
    EXPECT_EQ(outer->m_strRuleMessage, L"kept");
    // With no changed property the clause is false, even for a reference that resolves.
    logic->m_pChangedProperty = nullptr;
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP5$$UMOD$", outer, 0));
}

// ---- effects ----

TEST_F(RuleItemFixture, StatementsWithoutAssignmentOrTargetDoNothing) {
    // The message serves as a probe: evaluating "$MSGERROR$" empties it. If it survives the list
    // below, the right-hand sides were never evaluated, which the unchanged property alone could
    // not show.
    outer->m_strRuleMessage = L"kept";
    for (const wchar_t* effects :
         {L"($PROP5$ 7)", L"($PROP5$ $MSGERROR$)", L"(5 = 7)", L"(5 = $MSGERROR$)", L"($PROP5$=)", L"()", L""})
        Apply(effects);
    EXPECT_EQ(Value(outer, 5), L"start");
    EXPECT_EQ(outer->m_strRuleMessage, L"kept");  // nothing was read either
}

// A right side made up of a marker alone still assigns: "$HIDE$" leaves an empty text, which is
// written together with the flag, while a bare "($PROP5$=)" is dropped, as the test above shows.
// Failed evaluation is written as well: "(1" stores "ERROR" in the property and "1/0" stores its
// own error text.
TEST_F(RuleItemFixture, AssignmentsWriteTheirValue) {
    struct {
        const wchar_t* effects;
        int32_t target;
        const wchar_t* value;
        uint32_t flags;  // what the effect flags made of the property's current flags
    } const cases[] = {
        {L"$PROP5$=7", 5, L"7", 0},
        {L"($PROP5$=\"a=b\")", 5, L"a=b", 0},
        {L"($PROP5$=$HIDE$)", 5, L"", PROPFLAG_HIDDEN},
        {L"($PROP5$=$LOCK$x)", 5, L"x", PROPFLAG_READONLY},
        {L"($PROP5$=$LOOK(1\u00a6a\u00a60)$)", 5, L"", 0},
        {L"($PROP21$=$RNDU$$PROP22$/4)", 21, L"3", 0},
        {L"($PROP5$=\"x$AND$y\")", 5, L"x$AND$y", 0},
        {L"($PROP5$=(1)", 5, L"ERROR", 0},
        {L"($PROP5$=1/0)", 5, L"DIVIDE BY ZERO ERROR", 0},
        {L"($PROP5$=$RACKOUT$)", 5, L"$RACKOUT$", 0},
    };
    for (const auto& c : cases) {
        CProperty& target = Property(outer, c.target);
        // Several cases share property 5, so its value and flags go back to the default first.
        // Otherwise the hidden flag of one case would be counted in the next.
        target.RestoreDefault();
        ASSERT_EQ(target.m_dwPropFlagsCur, 0u);
        Apply(c.effects);
        EXPECT_EQ(target.m_strValue.str(), c.value) << CString(c.effects).ToUtf8();
        EXPECT_EQ(target.m_dwPropFlagsCur, c.flags) << CString(c.effects).ToUtf8();
    }
}

TEST_F(RuleItemFixture, EveryStatementRunsInTheCallersMode) {
    // Statements with and without parentheses are mixed on purpose, as the split at "$AND$" has to
    // work for both. The hidden flag sits on the middle one, so a leak forwards or a wrong reset
    // would show on its neighbours.
    const wchar_t* list = L"$PROP1$=1$AND$($PROP2$=$HIDE$2)$AND$$PROP3$=3";
    Apply(list);
    EXPECT_EQ(Value(outer, 1), L"1");
    EXPECT_EQ(Value(outer, 2), L"2");
    EXPECT_EQ(Value(outer, 3), L"3");
    // Flags belong to their statement.
    EXPECT_EQ(Property(outer, 1).m_dwPropFlagsCur, 0u);
    EXPECT_EQ(Property(outer, 2).m_dwPropFlagsCur, PROPFLAG_HIDDEN);
    EXPECT_EQ(Property(outer, 3).m_dwPropFlagsCur, 0u);

    // In restore mode the same list puts the properties back to their defaults, 10, 20 and 30,
    // instead of writing 1, 2 and 3, and the flag set by the first pass goes too.
    Apply(list, 0, RULE_MODE_RESTORE);
    EXPECT_EQ(Value(outer, 1), L"10");
    EXPECT_EQ(Value(outer, 2), L"20");
    EXPECT_EQ(Value(outer, 3), L"30");
    EXPECT_EQ(Property(outer, 2).m_dwPropFlagsCur, 0u);
    // The values still reach fields that take them in that mode.
    Apply(L"$MEMLOC1$=5$AND$($MEMLOC2$=$HIDE$6)", 0, RULE_MODE_RESTORE);
    EXPECT_EQ(logic->m_szMemory1, L"5");
    EXPECT_EQ(logic->m_szMemory2, L"6");
}

TEST_F(RuleItemFixture, FreeFormStatementsOnlyEvaluate) {
    MessageBoxRecorder boxes;
    outer->m_strRuleMessage = L"kept";
    Apply(L"($FREEFORM$=$PROP6$+$MSGERROR$+1)");
    EXPECT_EQ(outer->m_strRuleMessage, L"");  // evaluated
    EXPECT_EQ(Value(outer, 6), L"");          // and nothing written
    // With an '=' left it is an assignment after all.
    Apply(L"($FREEFORM$=$PROP6$=2)");
    EXPECT_EQ(Value(outer, 6), L"2");

    // The paste list is cut out; unread, '$PASTE(...)$' would be a parsing error.
    outer->m_strRuleMessage = L"kept";
    Apply(L"($FREEFORM$=$PASTE(A,1|B,2)$)");
    EXPECT_EQ(outer->m_strRuleMessage, L"kept");
    // What is left after the paste list is still evaluated.
    Apply(L"($FREEFORM$=$PASTE(A,1)$$MSGERROR$)");
    EXPECT_EQ(outer->m_strRuleMessage, L"");
    EXPECT_EQ(boxes.Count(), 0u);
}

// ---- rules ----

TEST_F(RuleItemFixture, ElsePartRunsForAFalseCondition) {
    // The result tells whether some effects ran, not whether the condition held: a false condition
    // with an else-part returns true, and without one returns false.
    EXPECT_TRUE(logic->RunRule(L"0", L"($PROP1$=1)$ELSE$($PROP2$=2)", outer, 0));
    EXPECT_EQ(Value(outer, 1), L"10");
    EXPECT_EQ(Value(outer, 2), L"2");

    EXPECT_FALSE(logic->RunRule(L"0", L"($PROP1$=1)", outer, 0));
    EXPECT_EQ(Value(outer, 1), L"10");

    EXPECT_TRUE(logic->RunRule(L"1", L"($PROP1$=1)$ELSE$($PROP2$=22)", outer, 0));
    EXPECT_EQ(Value(outer, 1), L"1");
    EXPECT_EQ(Value(outer, 2), L"2");
}

TEST_F(RuleItemFixture, TrueConditionFlagReachesTheEffects) {
    // True when the moved property stands directly behind the anchor in the item's list. An anchor
    // that is missing or last gives false, so the index never leaves the list.
    auto after = [&](int32_t moved, int32_t anchor) {
        int at = -1;
        for (int i = 0; i < outer->m_properties.GetSize(); ++i)
            if (outer->m_properties[i]->m_nPropertyId == anchor) at = i;
        return at >= 0 && at + 1 < outer->m_properties.GetSize() &&
               outer->m_properties[at + 1]->m_nPropertyId == moved;
    };
    // A property moved by an unconditional rule does not mark the order.
    EXPECT_TRUE(logic->RunRule(L"$TRUE$", L"($PROP7$=1$POSAFT$)", outer, 0));
    EXPECT_TRUE(after(7, 1));
    EXPECT_FALSE(outer->m_dwEquipFlags2 & 0x100);
    // The value in front of "$POSAFT$" is the id of the property to move behind: 3 here, 1 in the
    // rule above. A condition that is merely true, not "$TRUE$", sets bit 0x100 on the item.
    EXPECT_TRUE(logic->RunRule(L"1", L"($PROP7$=3$POSAFT$)", outer, 0));
    EXPECT_TRUE(after(7, 3));
    EXPECT_TRUE(outer->m_dwEquipFlags2 & 0x100);
}

// The condition is tested anew for each member against the values of that moment, so what one
// member's run writes decides whether the next one runs. Testing all members first would let both
// 13 and 14 run the effects.
TEST_F(RuleItemFixture, SetGroupRunsOncePerMember) {
    // 12 reads "0", its members 13 and 14 "1"; 16 reads "1" and is not in the group.
    EXPECT_TRUE(logic->RunRule(L"$SG-PROP12$=1", L"($SG-PROP12$=4)$AND$($MSGINFO$=\"run$ADDNCR$\")", outer, 0));
    // In list order: 12 fails, 13 holds and writes the group, 14 then reads "4" and fails.
    EXPECT_EQ(outer->m_strInfoText, L"run");
    EXPECT_EQ(Value(outer, 12), L"4");
    EXPECT_EQ(Value(outer, 13), L"4");
    EXPECT_EQ(Value(outer, 14), L"4");
    EXPECT_EQ(Value(outer, 16), L"1");

    // By code: only 13 itself, as '$PROPC13$'.
    Property(outer, 13).m_strValue = L"1";
    EXPECT_TRUE(logic->RunRule(L"$SG-PROPC13$=1$AND$1", L"($PROP1$=5)", outer, 0));
    EXPECT_EQ(Value(outer, 1), L"5");
    // A group without a property to stand on, or a null item, gives no member to test. The rule
    // then returns false and its effects are skipped.
    EXPECT_FALSE(logic->RunRule(L"$SG-PROP99$=1", L"($PROP1$=6)", outer, 0));
    EXPECT_FALSE(logic->RunRule(L"$SG-PROP12$=1", L"($PROP1$=6)", nullptr, 0));
    EXPECT_EQ(Value(outer, 1), L"5");
}

// ---- values as text ----

TEST_F(RuleLogicFixture, MemoryCellsKeepTheirValue) {
    // The two flags choose the cell that also receives the result: the first fills m_szMemory1,
    // the second m_szMemory2. Evaluations without them, and effects that do not name a cell, leave
    // both as they were.
    EXPECT_EQ(logic->EvaluateToText(L"2+3", nullptr, 0, true, false), L"5");
    EXPECT_EQ(logic->EvaluateToText(L"7", nullptr, 0, false, true), L"7");
    EXPECT_EQ(logic->m_szMemory1, L"5");
    EXPECT_EQ(logic->m_szMemory2, L"7");
    logic->EvaluateCondition(L"1", nullptr, 0);
    logic->ApplyEffects(L"($PROP1$=2)", nullptr, 0, RULE_MODE_APPLY);
    EXPECT_EQ(logic->m_szMemory1, L"5");

    // A longer value keeps its first 127 characters.
    const std::wstring longText(200, L'a');
    // Only the stored copies are cut; the returned text keeps all 200 characters.
    EXPECT_EQ(logic->EvaluateToText(longText.c_str(), nullptr, 0, true, true).str(), longText);
    EXPECT_EQ(logic->m_szMemory1.str(), std::wstring(127, L'a'));
    EXPECT_EQ(logic->m_szMemory2.str(), std::wstring(127, L'a'));
}

// ---- context ----

TEST_F(RuleItemFixture, ContextFollowsTheItem) {
    CEquipment* rack = inner;
    CEquipment* item = outer;
    // The container is found by item id, and the fixture gave the inner item id 2.
    item->m_nContainerId = 2;
    item->m_nExtLinkId = 3;  // no path in the document yet

    logic->SetContext(item);
    EXPECT_EQ(logic->m_pItem, item);
    EXPECT_EQ(logic->m_pObject, item);
    EXPECT_EQ(logic->m_pSite, site);
    EXPECT_EQ(logic->m_pContainer, rack);
    EXPECT_EQ(logic->m_pPath, nullptr);

    logic->SetContext(rack);
    EXPECT_EQ(logic->m_pContainer, nullptr);

    item->m_nContainerId = 99;  // a container that is not there
    logic->SetContext(item);
    EXPECT_EQ(logic->m_pContainer, nullptr);
    EXPECT_EQ(logic->m_pSite, site);

    logic->SetContext(nullptr);
    EXPECT_EQ(logic->m_pItem, nullptr);
    EXPECT_EQ(logic->m_pSite, nullptr);

    CEquipment loose;  // in no design set
    // The interpreter keeps a plain pointer to this local item. The fixture's TearDown sets a null
    // context before it frees the document, so the pointer is replaced before further use.
    logic->SetContext(&loose);
    EXPECT_EQ(logic->m_pItem, &loose);
    EXPECT_EQ(logic->m_pSite, nullptr);
}

// Outside quotes the token becomes a quoted text, so "+" joins the two part numbers to "ABAB".
// Inside quotes it stays as written. With the default-part bit set both operands are empty, and
// their sum reads "0".
TEST_F(RuleItemFixture, CorePartNumberIsQuotedOutsideQuotesOnly) {
    CEquipment* item = outer;
    item->m_strPartNumber = L"AB";
    item->m_dwEquipFlags &= ~0x100000u;
    EXPECT_EQ(Eval(L"$COREPN$+$COREPN$", item), L"ABAB");
    EXPECT_EQ(Eval(L"\"$COREPN$\"+$COREPN$", item), L"$COREPN$AB");
    EXPECT_EQ(Eval(L"$COREPN$=AB", item), L"1");
    item->m_dwEquipFlags |= 0x100000;  // the model's default part: no part number
    EXPECT_EQ(Eval(L"$COREPN$+$COREPN$", item), L"0");
    EXPECT_EQ(Eval(L"x$COREPN$", nullptr), L"x");
}

using RuleLogicApp = testsupport::AppFixture;

TEST_F(RuleLogicApp, ApplicationHoldsTheOneInterpreter) {
    EXPECT_FALSE(theApp.m_ruleLogic.m_bEcho);
    // Arithmetic does have precedence, 1+(2*3), unlike the strict left to right order of "$AND$"
    // and "$OR$" between clauses.
    EXPECT_EQ(theApp.m_ruleLogic.EvaluateToText(L"1+2*3", nullptr, 0, false, false), L"7");
}

// ---- messages ----

TEST_F(RuleLogicFixture, EchoShowsStatementErrors) {
    testsupport::MessageBoxRecorder boxes;
    logic->m_bEcho = 1;
    // The item is null in all three calls, so each error has to be found from the statement's text
    // alone. One box is expected per statement, in this order.
    logic->ApplyEffects(L"($PROP5$ 7)", nullptr, 0, RULE_MODE_APPLY);
    logic->ApplyEffects(L"(5 = 7)", nullptr, 0, RULE_MODE_APPLY);
    logic->ApplyEffects(L"($PROP5$=)", nullptr, 0, RULE_MODE_APPLY);
    const std::vector<MessageBoxRequest> shown = boxes.Take();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, L"ERROR: Invalid Assignment Operator in Effect Statement");
    EXPECT_EQ(shown[1].text, L"ERROR: No Target Specified in Effect Statement");
    EXPECT_EQ(shown[2].text, L"ERROR: Empty rule statement.");
}

TEST_F(RuleLogicFixture, MissingObjectMessageNamesTheRuleKind) {
    testsupport::MessageBoxRecorder boxes;
    logic->ReportMissingObject(L"$PROP5$");  // echo off: silent
    EXPECT_EQ(boxes.Count(), 0u);

    logic->m_bEcho = 1;
    logic->m_strRuleKind = L"SubPart Rule";
    logic->ReportMissingObject(L"$PROP5$");
    // A sub-item number other than 0 puts "SUB#3-" before the name, and an empty rule kind drops
    // the "referenced in" part of the sentence.
    logic->m_nSubItem = 3;
    logic->m_strRuleKind.Empty();
    logic->ReportMissingObject(L"$RACKDOM.INTDEPTH$");
    const std::vector<MessageBoxRequest> shown = boxes.Take();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text,
              L"Object \"$PROP5$\" referenced in SubPart Rule does not exist and may have been deleted.");
    EXPECT_EQ(shown[0].style & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(shown[1].text, L"Object \"SUB#3-$RACKDOM.INTDEPTH$\" does not exist and may have been deleted.");
}

}  // namespace
