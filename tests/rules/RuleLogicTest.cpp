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

using rulestest::Access;
using rulestest::RuleLogicFixture;

namespace {

// A site whose design set owns the items made here.
class RuleItemFixture : public RuleLogicFixture {
protected:
    CEquipment* AddItem(int32_t id, const wchar_t* partNumber = L"") {
        auto* item = new CEquipment;
        item->m_nEquipmentId = id;
        item->m_strPartNumber = partNumber;
        item->m_pDesignSet = site.m_pDesignSet;
        site.m_pDesignSet->m_equipment.Add(item);
        return item;
    }
    static CProperty* AddProperty(CEquipment* item, int32_t id, int32_t master = 0) {
        auto* property = new CProperty;
        property->m_nPropertyId = id;
        property->m_nMasterId = master;
        item->m_properties.Add(property);
        return property;
    }

    CSite site;
};

// ---- conditions ----

struct ConditionCase {
    const wchar_t* text;
    bool result;
};

class RuleConditionTable : public RuleLogicFixture, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(RuleConditionTable, HoldsOrNot) {
    EXPECT_EQ(logic->EvaluateCondition(GetParam().text, nullptr, 0), GetParam().result)
        << CString(GetParam().text).ToUtf8();
}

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
                      ConditionCase{L"(1+2)=3$AND$abc=abc", true}, ConditionCase{L"(1", false}));

TEST_F(RuleLogicFixture, TrueConditionIsTakenWithoutEvaluation) {
    Record();
    EXPECT_TRUE(logic->EvaluateCondition(L"$TRUE$", nullptr, 0));
    EXPECT_TRUE(logic->m_bTrueCondition);
    EXPECT_TRUE(accesses.empty());
    EXPECT_TRUE(logic->EvaluateCondition(L"1", nullptr, 0));
    EXPECT_FALSE(logic->m_bTrueCondition);
}

TEST_F(RuleLogicFixture, RuleIdGivesTheSubItemNumberForTheCall) {
    Record();
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP5$=1", nullptr, 0x20007));
    logic->ApplyEffects(L"($PROP5$=1)", nullptr, int32_t(0xFFFF0001u), RULE_MODE_APPLY);
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_EQ(accesses[0].subItem, 2);
    EXPECT_EQ(accesses[1].subItem, 0xFFFF);  // the high half is read unsigned
    EXPECT_EQ(logic->m_nSubItem, 0);
}

TEST_F(RuleLogicFixture, ChangedPropertyClauseNamesNothingYet) {
    Record();
    CProperty changed;
    logic->m_pChangedProperty = &changed;
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP5$$UMOD$", nullptr, 0));
    EXPECT_FALSE(logic->EvaluateCondition(L"($PROP5$$UMOD$)", nullptr, 0));
    EXPECT_TRUE(accesses.empty());
}

// ---- effects ----

TEST_F(RuleLogicFixture, StatementsWithoutAssignmentOrTargetDoNothing) {
    Record();
    for (const wchar_t* effects : {L"($PROP5$ 7)", L"(5 = 7)", L"($PROP5$=)", L"()", L""})
        logic->ApplyEffects(effects, nullptr, 0, RULE_MODE_APPLY);
    EXPECT_TRUE(accesses.empty());
}

TEST_F(RuleLogicFixture, AssignmentsWriteTheirValue) {
    Record();
    values[L"$PROP22$"] = L"9";
    struct {
        const wchar_t* effects;
        const wchar_t* target;
        const wchar_t* value;
        uint32_t flags;
    } const cases[] = {
        {L"$PROP5$=7", L"$PROP5$", L"7", 0},
        {L"($PROP5$=\"a=b\")", L"$PROP5$", L"a=b", 0},
        {L"($PROP5$=$HIDE$)", L"$PROP5$", L"", RULE_EFFECT_HIDE},
        {L"($PROP5$=$LOOK(1\u00a6a\u00a60)$)", L"$PROP5$", L"", 0},
        {L"($PROP21$=$RNDU$$PROP22$/4)", L"$PROP21$", L"3", 0},
        {L"($PROP5$=\"x$AND$y\")", L"$PROP5$", L"x$AND$y", 0},
        {L"($PROP5$=(1)", L"$PROP5$", L"ERROR", 0},
        {L"($PROP5$=1/0)", L"$PROP5$", L"DIVIDE BY ZERO ERROR", 0},
        {L"($PROP5$=$RACKOUT$)", L"$PROP5$", L"$RACKOUT$", 0},
    };
    for (const auto& c : cases) {
        accesses.clear();
        logic->ApplyEffects(c.effects, nullptr, 0, RULE_MODE_APPLY);
        const std::vector<Access> writes = Writes();
        ASSERT_EQ(writes.size(), 1u) << CString(c.effects).ToUtf8();
        EXPECT_EQ(writes[0].reference, c.target);
        EXPECT_EQ(writes[0].value, c.value) << CString(c.effects).ToUtf8();
        EXPECT_EQ(writes[0].effectFlags, c.flags);
        EXPECT_EQ(writes[0].mode, RULE_MODE_APPLY);
    }
}

TEST_F(RuleLogicFixture, EveryStatementRunsInTheCallersMode) {
    Record();
    logic->ApplyEffects(L"$PROP1$=1$AND$($PROP2$=$HIDE$2)$AND$$PROP3$=3", nullptr, 0, RULE_MODE_RESTORE);
    const std::vector<Access> writes = Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].reference, L"$PROP1$");
    EXPECT_EQ(writes[1].value, L"2");
    EXPECT_EQ(writes[1].effectFlags, RULE_EFFECT_HIDE);
    EXPECT_EQ(writes[2].reference, L"$PROP3$");
    EXPECT_EQ(writes[2].effectFlags, 0u);  // flags belong to their statement
    for (const Access& w : writes) EXPECT_EQ(w.mode, RULE_MODE_RESTORE);
}

TEST_F(RuleLogicFixture, FreeFormStatementsOnlyEvaluate) {
    Record();
    logic->ApplyEffects(L"($FREEFORM$=$PROP6$+1)", nullptr, 0, RULE_MODE_APPLY);
    EXPECT_EQ(ReadReferences(), std::vector<std::wstring>{L"$PROP6$"});
    EXPECT_TRUE(Writes().empty());

    accesses.clear();
    logic->ApplyEffects(L"($FREEFORM$=$PASTE(A,1|B,2)$)", nullptr, 0, RULE_MODE_APPLY);
    EXPECT_TRUE(accesses.empty());

    // What is left after the paste list is still evaluated.
    logic->ApplyEffects(L"($FREEFORM$=$PASTE(A,1)$$PROP7$)", nullptr, 0, RULE_MODE_APPLY);
    EXPECT_EQ(ReadReferences(), std::vector<std::wstring>{L"$PROP7$"});
}

// ---- rules ----

TEST_F(RuleLogicFixture, ElsePartRunsForAFalseCondition) {
    Record();
    EXPECT_TRUE(logic->RunRule(L"0", L"($PROP1$=1)$ELSE$($PROP2$=2)", nullptr, 0));
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Writes()[0].reference, L"$PROP2$");

    accesses.clear();
    EXPECT_FALSE(logic->RunRule(L"0", L"($PROP1$=1)", nullptr, 0));
    EXPECT_TRUE(accesses.empty());

    EXPECT_TRUE(logic->RunRule(L"1", L"($PROP1$=1)$ELSE$($PROP2$=2)", nullptr, 0));
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Writes()[0].reference, L"$PROP1$");
}

TEST_F(RuleLogicFixture, TrueConditionFlagReachesTheEffects) {
    std::vector<bool> seen;
    logic->m_fieldHandler = [&](const CString&, CString&, int mode) {
        if (mode != RULE_MODE_READ) seen.push_back(logic->m_bTrueCondition != 0);
    };
    logic->RunRule(L"$TRUE$", L"($PROP1$=1)", nullptr, 0);
    logic->RunRule(L"1", L"($PROP1$=1)", nullptr, 0);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(RuleItemFixture, SetGroupRunsOncePerMember) {
    CEquipment* item = AddItem(1);
    AddProperty(item, 12);
    AddProperty(item, 13, 12);
    AddProperty(item, 14, 12);
    AddProperty(item, 15);
    Record();
    values[L"$PROP13$"] = L"1";
    EXPECT_TRUE(logic->RunRule(L"$SG-PROP12$=1", L"($SG-PROP12$=4)", item, 0));
    ASSERT_EQ(accesses.size(), 4u);
    EXPECT_EQ(accesses[0].reference, L"$PROP12$");
    EXPECT_EQ(accesses[1].reference, L"$PROP13$");
    EXPECT_EQ(accesses[2].reference, L"$SG-PROP12$");  // the then-part of the second run
    EXPECT_TRUE(accesses[2].setGroup);
    EXPECT_EQ(accesses[3].reference, L"$PROP14$");

    accesses.clear();
    values.clear();
    EXPECT_FALSE(logic->RunRule(L"$SG-PROPC13$=1$AND$1", L"($PROP1$=1)", item, 0));
    EXPECT_EQ(ReadReferences(), std::vector<std::wstring>{L"$PROPC13$"});
    EXPECT_FALSE(logic->RunRule(L"$SG-PROP99$=1", L"($PROP1$=1)", item, 0));
    EXPECT_FALSE(logic->RunRule(L"$SG-PROP12$=1", L"($PROP1$=1)", nullptr, 0));
}

// ---- values as text ----

TEST_F(RuleLogicFixture, MemoryCellsKeepTheirValue) {
    EXPECT_EQ(logic->EvaluateToText(L"2+3", nullptr, 0, true, false), L"5");
    EXPECT_EQ(logic->EvaluateToText(L"7", nullptr, 0, false, true), L"7");
    EXPECT_EQ(logic->m_szMemory1, L"5");
    EXPECT_EQ(logic->m_szMemory2, L"7");
    logic->EvaluateCondition(L"1", nullptr, 0);
    logic->ApplyEffects(L"($PROP1$=2)", nullptr, 0, RULE_MODE_APPLY);
    EXPECT_EQ(logic->m_szMemory1, L"5");

    // A longer value keeps its first 127 characters.
    const std::wstring longText(200, L'a');
    EXPECT_EQ(logic->EvaluateToText(longText.c_str(), nullptr, 0, true, true).str(), longText);
    EXPECT_EQ(logic->m_szMemory1.str(), std::wstring(127, L'a'));
    EXPECT_EQ(logic->m_szMemory2.str(), std::wstring(127, L'a'));
}

// ---- context ----

TEST_F(RuleItemFixture, ContextFollowsTheItem) {
    CEquipment* rack = AddItem(7);
    CEquipment* item = AddItem(8);
    item->m_nContainerId = 7;
    item->m_nExtLinkId = 3;  // no path in the document yet

    logic->SetContext(item);
    EXPECT_EQ(logic->m_pItem, item);
    EXPECT_EQ(logic->m_pObject, item);
    EXPECT_EQ(logic->m_pSite, &site);
    EXPECT_EQ(logic->m_pContainer, rack);
    EXPECT_EQ(logic->m_pPath, nullptr);

    logic->SetContext(rack);
    EXPECT_EQ(logic->m_pContainer, nullptr);

    item->m_nContainerId = 99;  // a container that is not there
    logic->SetContext(item);
    EXPECT_EQ(logic->m_pContainer, nullptr);
    EXPECT_EQ(logic->m_pSite, &site);

    logic->SetContext(nullptr);
    EXPECT_EQ(logic->m_pItem, nullptr);
    EXPECT_EQ(logic->m_pSite, nullptr);

    CEquipment loose;  // in no design set
    logic->SetContext(&loose);
    EXPECT_EQ(logic->m_pItem, &loose);
    EXPECT_EQ(logic->m_pSite, nullptr);
}

TEST_F(RuleItemFixture, CorePartNumberIsQuotedOutsideQuotesOnly) {
    CEquipment* item = AddItem(1, L"AB");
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
    EXPECT_EQ(theApp.m_ruleLogic.EvaluateToText(L"1+2*3", nullptr, 0, false, false), L"7");
}

// ---- messages ----

TEST_F(RuleLogicFixture, EchoShowsStatementErrors) {
    testsupport::MessageBoxRecorder boxes;
    logic->m_bEcho = 1;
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
