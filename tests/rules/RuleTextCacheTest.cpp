// Texts evaluated through their kept plans give what the text steps give, call
// after call; the kept plans stay bounded and go when they are cleared.

#include <string>
#include <vector>

#include "RuleLogicTestSupport.h"

using rulestest::BoxHook;
using rulestest::RuleItemFixture;

namespace {

// What one call leaves: the value and the state the caller reads after it.
struct Outcome {
    // Conditions are kept here as the texts "true" and "false", so that values and conditions can
    // share one type and one comparison.
    std::wstring value;
    uint32_t effectFlags = 0;
    int optionMarker = 0, tagMarker = 0;
    // The texts of the boxes shown during the call, in the order they came up. A plan that showed
    // one box too many or too few would differ here even if the value were right.
    std::vector<std::wstring> boxes;
    // The defaulted operator compares all members, so a field added to the struct joins the
    // comparisons without further work.
    bool operator==(const Outcome&) const = default;
};

// Holds two interpreters over the same items: logic keeps plans, while plain has its cache
// switched off and supplies the expected results.
class RuleTextCacheFixture : public RuleItemFixture {
protected:
    Outcome Value(CRuleLogic& l, const wchar_t* text) {
        return Run(l, [&] { return l.EvaluateToText(text, outer, 0, false, false).str(); });
    }
    Outcome Condition(CRuleLogic& l, const wchar_t* text) {
        return Run(l, [&] { return std::wstring(l.EvaluateCondition(text, outer, 0) ? L"true" : L"false"); });
    }
    // Makes the call while a hook collects the boxes, then reads the flags and markers from the
    // interpreter at once, before another call on it can overwrite them.
    template <class F>
    Outcome Run(CRuleLogic& l, F&& call) {
        Outcome o;
        BoxHook hook([&](const CString& box) { o.boxes.push_back(box.str()); });
        o.value = call();
        o.effectFlags = l.m_dwEffectFlags;
        o.optionMarker = l.m_bOptionMarker;
        o.tagMarker = l.m_bTagMarker;
        return o;
    }
    void SetUp() override {
        // The base has to be set up first, since the lines below change the items that belong to
        // it.
        RuleItemFixture::SetUp();
        // With its cache left on, plain would use plans too, and the tests would compare plans
        // with plans.
        plain.EnableTextCache(false);
        outer->m_nContainerId = 2;
        inner->m_fDepth = 1.0;
        Property(outer, 5).m_strValue = L"-3";
        Property(outer, 6).m_strValue = L"4";
        // The value is itself the text of a reference, so putting it into a rule text brings in a
        // new $...$ that was not there when the text was first read.
        Property(outer, 7).m_strValue = L"$PROP6$";
        Property(outer, 22).m_strValue = L"150";
    }

    CRuleLogic plain;
};

// Values: arithmetic, texts, inner groups whose values re-read as operators,
// quotes or empty texts, limits, markers, keywords and references.
TEST_F(RuleTextCacheFixture, ValuesMatchTheTextSteps) {
    // A long flat chain: one 1 followed by 130 times "+1", which adds up to 131.
    const std::wstring many = [] {
        std::wstring s = L"1";
        for (int i = 0; i < 130; ++i) s += L"+1";
        return s;
    }();
    // The two groups have 300 digits each, far more than an ordinary number but still within the
    // range of a double. The 500 digits of the deep text go beyond that range, which ends near
    // 1.8e308.
    const std::wstring wide = L"((" + std::wstring(300, L'7') + L")+(" + std::wstring(300, L'8') + L"))";
    const std::wstring deep = L"(((((((((((" + std::wstring(500, L'9') + L")))))))))))";
    // No results are written out, because plain decides what is right. That lets the list hold
    // broken texts such as "((1)" and "5/0" too, where the point is that both ways agree.
    const std::vector<std::wstring> texts = {
        L"1+2*3-4/2", L"(1+2)*3", L"7/2", L"2^3", L"1.5*2", L"(1)+(2)", L"((2-5)+1)", L"((5-2)*(1-4))",
        L"((\"a\"=\"a\")+1)", L"((\"a\")+(\"b\"))", L"\"ab\"+\"cd\"", L"abc=ABC", L"=no", L"5/0", L"5/0.0000001",
        L"1.00000001=1", L"~0|6!&1", L"010|1", L"0x10|1", L"$RNDU$7/2", L"$RNDD$7/2", L"$RNDT$2.50+1",
        L"$RNDU$(7/2)+(1/2)", L"$HIDE$$LOCK$", L"$GRAYOPT$$DISABLE$", L"$HI$LOCK$DE$", L"$OPT12$+1",
        L"$PROP10$$OPT$", L"$FILTAG$PROP5$", L"$RACKIN$", L"$UNRACK$", L"(", L")", L"((1)", L"1)", L"()",
        L"$TESSELMAR_FLAGS$+1", L"\"$TESSELMAR_FLAGS$\"", L"$PROP5$", L"($PROP5$)+1", L"(($PROP5$)*2)",
        L"(($PROP99$)<=1)", L"(<($PROP99$)=1)", L"$PROP6$$PROP6$+1", L"($PROP7$)+1", L"$PROP7$+$PROP7$",
        L"$PROP12.OPT3$", L"$PROP10.OPT2$+\"x\"", L"$RACKDOM.INTDEPTH$", L"$EQUIP.EXTDEPTH$*2",
        L"$GROUPID$=x", L"$GROUPID$!=$OPT4$", L"$SG-PROP12$", L"$ZZZ$+1", L"$PROP5.ZZZ$", L"\"(\"+$PROP6$",
        L"a\\\"b$PROP6$\"$", L"(((1+2)*(3+4))-((5)))", L"(1+(2*(3+(4*(5+6)))))", L"1 + 2", L" ( 3 ) ",
        L"$MEMLOC1$+1", L"$USAGE$", many, wide, deep,
    };
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(testing::Message() << "text: " << std::string(text.begin(), text.end()));
        const Outcome expected = Value(plain, text.c_str());
        EXPECT_EQ(Value(*logic, text.c_str()), expected);  // the plan made
        EXPECT_EQ(Value(*logic, text.c_str()), expected);  // the plan kept
    }
    // Without this check the test would also pass if logic never kept a plan and took the same
    // path as plain.
    EXPECT_GT(logic->CachedTextCount(), 0u);
    EXPECT_EQ(plain.CachedTextCount(), 0u);
}

TEST_F(RuleTextCacheFixture, ConditionsMatchTheTextSteps) {
    // Some texts are chosen to tell two readings apart. "1$OR$0$AND$0" is true if AND binds first,
    // 1 or (0 and 0), and false if read from left to right, (1 or 0) and 0.
    const wchar_t* const conditions[] = {
        L"$PROP22$>=100$AND$$PROP10$=$OPT2$", L"(($PROP5$>-4)&&($PROP6$<10))", L"1$OR$0$AND$0",
        L"$RNDU$3=2.5", L"$RACKDOM.EXTDEPTH$>0.5$AND$$PROP10.OPT2$=Two", L"$PROP5$$UMOD$",
        L"$FREEFORM$ $PROP6$=4", L"\"$AND$\"=1$OR$1", L"$TRUE$", L"", L"0.5", L"1.000000", L"($PROP99$)=",
    };
    for (const wchar_t* condition : conditions) {
        SCOPED_TRACE(testing::Message() << "condition: " << std::string(condition, condition + wcslen(condition)));
        const Outcome expected = Condition(plain, condition);
        EXPECT_EQ(Condition(*logic, condition), expected);
        EXPECT_EQ(Condition(*logic, condition), expected);
    }
}

// Effects write the same values, once planned and again.
TEST_F(RuleTextCacheFixture, EffectsWriteWhatTheTextStepsWrite) {
    // Property 6 holds 4, so the second text asks for 4+1 = 5 in property 31 and (4-9)*2 = -10 in
    // property 32, where a bracketed group gives a negative number that is used again.
    const wchar_t* const effects[] = {
        L"($PROP21$=$RNDU$$PROP22$/4)", L"($PROP31$=$PROP6$+1)$AND$($PROP32$=(($PROP6$)-9)*2)",
        L"($PROP33$=$RNDD$7/2)", L"($PROP23$=\"a\"+\"b\")", L"($SG-PROP12$=4)", L"($PROP1$=$PROP7$)",
    };
    // A property that an effect writes but this list lacks would be neither reset nor compared. 13
    // and 14 are watched although no effect names them.
    const int32_t targets[] = {21, 31, 32, 33, 23, 12, 13, 14, 1};
    auto snapshot = [&] {
        std::vector<std::wstring> values;
        // The base's Value has to be named in full, because the Value of this fixture, which takes
        // an interpreter, hides it.
        for (int32_t id : targets) values.push_back(RuleItemFixture::Value(outer, id));
        return values;
    };
    auto reset = [&] {
        for (int32_t id : targets) Property(outer, id).m_strValue = L"0";
    };
    for (const wchar_t* effect : effects) {
        SCOPED_TRACE(testing::Message() << "effect: " << std::string(effect, effect + wcslen(effect)));
        reset();
        plain.ApplyEffects(effect, outer, 0, RULE_MODE_APPLY);
        const auto expected = snapshot();
        for (int round = 0; round < 2; ++round) {
            // Without the reset, the values left by plain or by the first round would still be
            // there, and a round that wrote nothing would pass.
            reset();
            logic->ApplyEffects(effect, outer, 0, RULE_MODE_APPLY);
            EXPECT_EQ(snapshot(), expected);
        }
    }
}

// Set-group rules with two tokens: the same runs and writes with plans as without.
TEST_F(RuleTextCacheFixture, SetGroupResultsUnchanged) {
    auto run = [&](CRuleLogic& l) {
        for (int32_t id : {12, 13, 14, 1, 21}) Property(outer, id).m_strValue = L"0";
        Property(outer, 13).m_strValue = L"1";
        // Both interpreters work on the same item, so texts that the first run left there would
        // otherwise show up in the second.
        outer->m_strInfoText.Empty();
        std::vector<std::wstring> seen;
        // Nothing is reset between the two rounds: the second goes on from the value of property
        // 21 that the first left, and uses plans already made.
        for (int round = 0; round < 2; ++round) {
            seen.push_back(l.RunRule(L"$SG-PROP12$=1$AND$$SG-PROP12$>=0$OR$$PROP21$=9",
                                     L"($PROP21$=$PROP21$+1)$AND$($MSGINFO$=\"r$ADDNCR$\")", outer, 0)
                               ? L"ran"
                               : L"not");
            seen.push_back(RuleItemFixture::Value(outer, 21));
            seen.push_back(outer->m_strInfoText.str());
        }
        return seen;
    };
    const auto expected = run(plain);
    EXPECT_EQ(run(*logic), expected);
    // Equal results would also come from a rule that ran in neither interpreter, so the first
    // round is checked to have really run.
    EXPECT_EQ(expected[0], L"ran");
}

TEST_F(RuleTextCacheFixture, KeptPlansAreBoundedAndCleared) {
    // Each text is new, 50 more than the limit, so room has to be made on the way. The value is
    // checked as well: "7+1" must still give 8 when older plans are dropped.
    for (size_t i = 0; i < CRuleLogic::kMaxCachedTexts + 50; ++i) {
        const std::wstring text = std::to_wstring(i) + L"+1";
        ASSERT_EQ(logic->EvaluateToText(text.c_str(), outer, 0, false, false).str(), std::to_wstring(i + 1));
    }
    EXPECT_LE(logic->CachedTextCount(), CRuleLogic::kMaxCachedTexts);
    logic->ClearTextCache();
    EXPECT_EQ(logic->CachedTextCount(), 0u);

    // Cleared while a rule runs (from a box shown inside it): the plans in use
    // stay until the outermost call returns.
    const wchar_t* text = L"($ZZZ$+2)*($PROP6$+1)";
    // Worked out before the hook is set, so that boxes shown by plain do not count below.
    const std::wstring expected = plain.EvaluateToText(text, outer, 0, false, false).str();
    int boxes = 0;
    BoxHook hook([&](const CString&) {
        ++boxes;
        logic->ClearTextCache();
        // The clearing asked for inside the call is put off: the plan being run is still there
        // right after ClearTextCache.
        EXPECT_GT(logic->CachedTextCount(), 0u);
    });
    EXPECT_EQ(logic->EvaluateToText(text, outer, 0, false, false).str(), expected);
    EXPECT_EQ(boxes, 1);
    // The clearing that was put off has happened by the time the outermost call is back. The line
    // after it shows that the text can be planned afresh with the same result.
    EXPECT_EQ(logic->CachedTextCount(), 0u);
    EXPECT_EQ(logic->EvaluateToText(text, outer, 0, false, false).str(), expected);
}

// The application's interpreter drops what it kept when a catalog goes.
TEST_F(RuleTextCacheFixture, CatalogGoneDropsThePlans) {
    EXPECT_EQ(theApp.m_ruleLogic.EvaluateToText(L"1+2", nullptr, 0, false, false), L"3");
    // Makes sure there is something to drop; otherwise the last check would hold from the start.
    EXPECT_GT(theApp.m_ruleLogic.CachedTextCount(), 0u);
    { CProductSpecSet other; }
    // A store that came and went within its own braces is enough to empty the cache, though
    // nothing was evaluated against it.
    EXPECT_EQ(theApp.m_ruleLogic.CachedTextCount(), 0u);
}

}  // namespace
