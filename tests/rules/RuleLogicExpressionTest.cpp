// The expression evaluator and the expansion, through EvaluateToText with no item.

#include <string>

#include "RuleLogicTestSupport.h"
#include "support/Support.h"

using rulestest::RuleItemFixture;
using rulestest::RuleLogicFixture;
using testsupport::MessageBoxRecorder;

namespace {

struct Case {
    const wchar_t* text;
    const wchar_t* value;
};

void PrintTo(const Case& c, std::ostream* os) { *os << CString(c.text).ToUtf8(); }

class RuleExpressionTable : public RuleLogicFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(RuleExpressionTable, GivesTheExactText) {
    EXPECT_EQ(Eval(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, RuleExpressionTable,
    ::testing::Values(
        Case{L"(1+2)*3", L"9"}, Case{L"1+2*3", L"7"}, Case{L"7/2", L"3.500000"}, Case{L"7-2", L"5"},
        Case{L"2^3", L"8"}, Case{L"2**3", L"8"}, Case{L"1.5*2", L"3.000000"}, Case{L"10-2-3", L"5"},
        Case{L"2^3^2", L"64"}, Case{L"100/10/4", L"2.500000"}, Case{L"2*(1+2)*(3+4)", L"42"}, Case{L"(1+2)*(3+4)", L"ERROR"},
        Case{L"1 + 2", L"3"}, Case{L"3*-2", L"-2"}, Case{L"2*(0-3)", L"-3"}, Case{L"-3", L"-3"},
        // 32-bit integers wrap; powers outside the range and big reads have fixed answers.
        Case{L"2147483647+1", L"-2147483648"}, Case{L"65536*65536", L"0"},
        Case{L"0-2147483647-2", L"2147483647"},
        Case{L"2^40", L"-2147483648"}, Case{L"2^-1", L"0"}, Case{L"99999999999+0", L"2147483647"},
        Case{L"0-99999999999", L"-2147483647"}));

INSTANTIATE_TEST_SUITE_P(
    Grouping, RuleExpressionTable,
    ::testing::Values(Case{L"(1)+(2)", L"ERROR"}, Case{L"(1+2", L"ERROR"}, Case{L"1)", L"ERROR"},
                      Case{L"((4))", L"4"}, Case{L"\"(a)\"+\"b\"", L"(a)b"}, Case{L"", L""},
                      Case{L"\"\"", L""}, Case{L"a b", L"a b"}));

INSTANTIATE_TEST_SUITE_P(
    TextsAndComparisons, RuleExpressionTable,
    ::testing::Values(Case{L"\"ab\"+\"cd\"", L"abcd"}, Case{L"abc=ABC", L"0"}, Case{L"abc=abc", L"1"},
                      Case{L"=no", L"1"}, Case{L"NO=", L"1"}, Case{L"!=no", L"1"}, Case{L"abc!=abd", L"1"},
                      Case{L"\"b\">\"a\"", L"1"}, Case{L"\"abc\"<\"abd\"", L"1"}, Case{L"\"ab\"-1", L"ab"},
                      Case{L"x+1=x1", L"1"}, Case{L"1<2", L"1"}, Case{L"2<=2", L"1"}, Case{L"3>=4", L"0"},
                      Case{L"2+3=5", L"1"}, Case{L"1&&0", L"0"}, Case{L"1||0", L"1"}, Case{L"0.5&&1", L"1.000000"},
                      // && and || test for exactly zero, without the comparisons' tolerance.
                      Case{L"0.0000001&&1", L"1.000000"}, Case{L"0.0000001||0.0", L"1.000000"},
                      Case{L"0.0&&1", L"0.000000"},
                      Case{L"1.5<1.5000001", L"0.000000"}, Case{L"1.5<=1.5000001", L"1.000000"},
                      Case{L"1.00000001=1", L"1.000000"}, Case{L"1.0000002=1", L"0.000000"}));

INSTANTIATE_TEST_SUITE_P(
    DivisionAndBits, RuleExpressionTable,
    ::testing::Values(Case{L"5/0", L"DIVIDE BY ZERO ERROR"}, Case{L"5/0.0000001", L"DIVIDE BY ZERO ERROR"},
                      Case{L"5/0.0000002", L"25000000.000000"}, Case{L"6|3", L"7"},
                      Case{L"~0", L"18446744073709551615"}, Case{L"6!&1", L"1"}, Case{L"6!&2", L"0"},
                      Case{L"6&3", L"2"}, Case{L"010|1", L"9"}, Case{L"0x10|1", L"0x10"}, Case{L"~5.0", L"0.000000"},
                      Case{L"99999999999999999999999|0", L"18446744073709551615"}, Case{L"1+6|3", L"8"},
                      // "!" is recognised and applied by no pass: operand 1 stays as it is.
                      Case{L"!5", L""}));

INSTANTIATE_TEST_SUITE_P(
    ExpansionSteps, RuleExpressionTable,
    ::testing::Values(Case{L"$RNDU$7/2", L"4"}, Case{L"$RNDD$7/2", L"3"}, Case{L"$RNDU$0-3.5", L"-3"},
                      Case{L"$RNDD$0-3.5", L"-4"}, Case{L"$RNDD$5/0", L"0"}, Case{L"$RNDT$3.0+x", L"3x"},
                      Case{L"$RACKIN$", L"$RACKIN$"}, Case{L"$RACKOUT$", L"$RACKOUT$"},
                      Case{L"$UNRACK$", L"$UNRACK$"}, Case{L"$OPT12$", L"12"}, Case{L"\"$OPT1$\"", L"$OPT1$"},
                      Case{L"\"$TESSELMAR_FLAGS$\"", L"$TESSELMAR_FLAGS$"},
                      Case{L"$TESSELMAR_FLAGS$+$TESSELMAR_FLAGS$", L"0"},
                      Case{L"$TESSELMAR_MY_ID$+$TESSELMAR_MY_AC$+$TESSELMAR_MY_FC$+1", L"1"},
                      Case{L"\"$TESSELMAR_MY_ID$\"+$TESSELMAR_MY_ID$", L"$TESSELMAR_MY_ID$0"},
                      Case{L"$GROUPID$=x", L"1"}, Case{L"$GROUPID$!=x", L"0"}, Case{L"$GROUPID$=$OPT5$", L"1"},
                      // Calls are replaced kind by kind; an inner earlier kind goes first.
                      Case{L"$COUNT(5\u00a6x)$+1", L"1.000000"}, Case{L"x$PORTCOUNT(1|$COUNT(0\u00a6a)$|2)$", L"x0"},
                      Case{L"$PARTID(\"A-1\")$+$INLIST(5|1-3,)$", L"0"}, Case{L"$LOOK(1\u00a6k\u00a60)$", L""},
                      Case{L"$TOKVAL(b|a=1|0)$$ITEMSTATE(2|1|500|0)$7", L"7"}));

TEST_F(RuleLogicFixture, EffectKeywordsBecomeFlags) {
    // A keyword left in the text is read as a reference, which no keyword row names.
    MessageBoxRecorder boxes;
    EXPECT_EQ(Eval(L"$HIDE$$LOCK$"), L"");
    EXPECT_EQ(logic->m_dwEffectFlags, RULE_EFFECT_HIDE | RULE_EFFECT_LOCK);
    EXPECT_EQ(boxes.Count(), 0u);

    // Only the first of the list is taken; what is left is read as a reference.
    EXPECT_EQ(Eval(L"$GRAYOPT$$DISABLE$"), L"");
    EXPECT_EQ(logic->m_dwEffectFlags, RULE_EFFECT_GRAYOPT);
    EXPECT_EQ(boxes.TakeOne().text, L"Parsing Error: Token fragment not recognized (DISABLE)");

    EXPECT_EQ(Eval(L"$NOCHANGE$$HIDEOPT$"), L"");
    EXPECT_EQ(logic->m_dwEffectFlags, RULE_EFFECT_NOCHANGE);
    EXPECT_EQ(boxes.TakeOne().text, L"Parsing Error: Token fragment not recognized (HIDEOPT)");

    EXPECT_EQ(Eval(L"$DISABLE$"), L"");
    EXPECT_EQ(logic->m_dwEffectFlags, RULE_EFFECT_GRAYOPT);
    EXPECT_EQ(Eval(L"$POSAFT$12"), L"12");
    EXPECT_EQ(logic->m_dwEffectFlags, RULE_EFFECT_POSAFT);
    EXPECT_EQ(Eval(L"7"), L"7");
    EXPECT_EQ(logic->m_dwEffectFlags, 0u);
}

TEST_F(RuleLogicFixture, MarkersAreTakenOutAndRemembered) {
    EXPECT_EQ(Eval(L"$OPT12$"), L"12");
    EXPECT_TRUE(logic->m_bOptionMarker);
    EXPECT_FALSE(logic->m_bTagMarker);
    EXPECT_EQ(Eval(L"$FILTAG$"), L"");
    EXPECT_TRUE(logic->m_bTagMarker);
    EXPECT_FALSE(logic->m_bOptionMarker);
    // Quoted markers are text.
    EXPECT_EQ(Eval(L"\"$FILTAG3$\""), L"$FILTAG3$");
    EXPECT_FALSE(logic->m_bTagMarker);
}

TEST_F(RuleItemFixture, ReferencesAreReadOutsideQuotesOnly) {
    Property(outer, 5).m_strValue = L"x";
    // 8 reads "3".
    EXPECT_EQ(Eval(L"$PROP8$*2+1", outer), L"7");
    EXPECT_EQ(Eval(L"\"$PROP8$\"+$PROP5$", outer), L"$PROP8$x");
    EXPECT_EQ(Eval(L"[$PROP5$ $PROP5$]", outer), L"[x x]");  // text around references stays
    // A quoted reference is not read: reading would empty the message.
    outer->m_strRuleMessage = L"kept";
    EXPECT_EQ(Eval(L"\"$MSGERROR$\"+1", outer), L"$MSGERROR$1");
    EXPECT_EQ(outer->m_strRuleMessage, L"kept");
    EXPECT_EQ(Eval(L"$MSGERROR$+1", outer), L"1");
    EXPECT_EQ(outer->m_strRuleMessage, L"");
}

TEST_F(RuleLogicFixture, FunctionCallsEndAtTheFirstCloseAnywhere) {
    int start = 0, length = 0;
    const CString text(L"\"x\"+$COUNT(1\u00a6\")$\")$");
    ASSERT_TRUE(CRuleLogic::ExtractFunctionCall(text, L"$COUNT(", start, length));
    EXPECT_EQ(start, 4);
    EXPECT_EQ(length, 12);  // up to the quoted ")$"
    EXPECT_FALSE(CRuleLogic::ExtractFunctionCall(L"$COUNT(1\u00a6a", L"$COUNT(", start, length));
    EXPECT_FALSE(CRuleLogic::ExtractFunctionCall(L"$LOOK(", L"$COUNT(", start, length));

    CString grown(std::wstring(1020, L'a'));
    EXPECT_FALSE(CRuleLogic::ReplaceSpan(grown, 0, 1, L"bbbbb", 5));
    EXPECT_EQ(grown.GetLength(), 1020);
    EXPECT_TRUE(CRuleLogic::ReplaceSpan(grown, 0, 1, L"bbbb", 4));
    EXPECT_EQ(grown.GetLength(), 1023);
}

TEST_F(RuleLogicFixture, UpCloseBecomesCallEndBeforeLook) {
    // ")UP$" closes the call; the rest of the text then stands on its own. Left
    // as it was, '$LOOK(1...)UP$' would be read as a reference: a parsing error.
    MessageBoxRecorder boxes;
    EXPECT_EQ(Eval(L"$LOOK(1\u00a6a)UP$+5"), L"5");
    EXPECT_EQ(boxes.Count(), 0u);
    // Inside quotes it stays (the call then runs to the later close).
    EXPECT_EQ(Eval(L"$LOOK(1\u00a6\")UP$\")$+5"), L"5");
    // Without a call to take the text keeps its ")UP$".
    EXPECT_EQ(Eval(L"\\\"x)UP$\\\""), L"\\\"x)UP$\\\"");
}

TEST_F(RuleLogicFixture, NumbersIgnoreTheLocale) {
    testsupport::NumericLocaleGuard guard("de_DE.UTF-8");
    SKIP_UNLESS_LOCALE(guard);
    EXPECT_EQ(Eval(L"7/2"), L"3.500000");
    EXPECT_EQ(Eval(L"1.25*2"), L"2.500000");
    EXPECT_EQ(Eval(L"$RNDU$2.25*2"), L"5");
}

}  // namespace
