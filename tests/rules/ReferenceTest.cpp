// The walk of references to objects, the missing-object messages and the
// numbering of children and plug-ins.

#include "tests/rules/ReferenceFixture.h"

#include "foundation/Deployment.h"
#include "project/Organization.h"

namespace refstest {
namespace {

using testsupport::MessageBoxRecorder;

// Each row gives a reference, the sub-item number in force, and the scope, field, number and
// object the walk must report. An object can be null while scope and field are still filled in, as
// in the BILLTO row. In the last row 12 becomes 0x2000C (2 * 65536 + 12), which the item lacks, so
// the walk stops at the property: field 102 rather than 103, and the option is not reached.
TEST_F(ReferenceFixture, ReferencesReachTheirObjects) {
    struct Case {
        const wchar_t* reference;
        int32_t subItem;
        int scope, field, n;
        // A plain function pointer, so the lambdas capture nothing and are handed the fixture
        // instead.
        CObject* (*object)(ReferenceFixture&);
    } cases[] = {
        {L"$PROP12$", 0, 1, 102, 12, [](ReferenceFixture& f) -> CObject* { return f.list12; }},
        {L"$PROPC12$", 0, 1, 102, 12, [](ReferenceFixture& f) -> CObject* { return f.list12; }},
        {L"$PROP12.OPT3$", 0, 1, 103, 3, [](ReferenceFixture& f) -> CObject* { return f.list12->m_options[0]; }},
        {L"$PORT3.PARTID_F$", 0, 1, 321, 0, [](ReferenceFixture& f) -> CObject* { return f.port3; }},
        {L"$PORT3.PARTID$", 0, 1, 320, 0, [](ReferenceFixture& f) -> CObject* { return f.port3; }},
        {L"$OTHER.DAY_YR$", 0, 15, 254, 0, [](ReferenceFixture& f) -> CObject* { return f.item; }},
        {L"$OTHER.DAY$", 0, 15, 253, 0, [](ReferenceFixture& f) -> CObject* { return f.item; }},
        {L"$PARTQTY5$", 0, 1, 200, 0, [](ReferenceFixture& f) -> CObject* { return f.item; }},
        {L"$SITE.PARTQTY5$", 0, 5, 286, 5, [](ReferenceFixture& f) -> CObject* { return f.site; }},
        {L"$DESIGN.BILLTO.CITY$", 0, 3, 109, 0, [](ReferenceFixture&) -> CObject* { return nullptr; }},
        {L"$RACKDOM.INTDEPTH$", 0, 6, 276, 0, [](ReferenceFixture& f) -> CObject* { return f.rackA; }},
        {L"$CHLDDOM77.PROP5$", 0, 8, 102, 5,
         [](ReferenceFixture& f) -> CObject* { return f.child[0]->m_properties[0]; }},
        // Sub-item number 2: property numbers shift, option numbers do not.
        {L"$PROP5$", 2, 1, 102, 0x20005, [](ReferenceFixture&) -> CObject* { return nullptr; }},
        {L"$PROP12.OPT3$", 2, 1, 102, 0x2000C, [](ReferenceFixture&) -> CObject* { return nullptr; }},
    };
    for (const Case& c : cases) {
        logic->SetContext(item);
        logic->m_nSubItem = c.subItem;
        // No row expects -5, so an output that was left unwritten fails the comparison.
        int scope = -5, field = -5;
        CObject* reached = logic->ResolveReference(c.reference, scope, field);
        EXPECT_EQ(scope, c.scope) << c.reference;
        EXPECT_EQ(field, c.field) << c.reference;
        EXPECT_EQ(logic->m_nRefNumber, c.n) << c.reference;
        EXPECT_EQ(reached, c.object(*this)) << c.reference;
    }
    logic->m_nSubItem = 0;
}

// A property of sub-item 2 has the id 0x20005: the sub-item number in the upper 16 bits and the
// plain number 5 in the lower. The option under it keeps its plain id 3.
TEST_F(ReferenceFixture, SubItemNumbersShiftPropertiesButNotOptions) {
    CProperty* shifted = AddProperty(item, 0x20005, PROPTYPE_LIST, L"x", L"3");
    AddOption(shifted, 3, L"sub three");
    logic->SetContext(item);
    logic->m_nSubItem = 2;
    int scope = 0, field = 0;
    EXPECT_EQ(logic->ResolveReference(L"$PROP5$", scope, field), shifted);
    EXPECT_EQ(logic->ResolveReference(L"$PROP5.OPT3$", scope, field), shifted->m_options[0]);
    EXPECT_EQ(logic->m_nRefNumber, 3);
    // Back to 0, so that the sub-item number for the effect below can come only from its rule id.
    logic->m_nSubItem = 0;
    // Through an effect of a sub-part rule (rule id with sub-item number 2).
    Effect(L"($PROP5$=\"sub three\")", item, 0x20000 | 7);
    EXPECT_EQ(shifted->m_strValue, CString(L"sub three"));
    // The item's plain property 5 must stay untouched, which shows that the effect wrote to
    // 0x20005 and not to 5.
    EXPECT_EQ(text5->m_strValue, CString(L"hello"));
}

// The message names just the fragment that failed: NOPE, although PROP12 before it was found. It
// comes both from a field read and from resolving the reference directly.
TEST_F(ReferenceFixture, AnUnknownFragmentReadsEmptyWithOneBox) {
    MessageBoxRecorder boxes;
    logic->m_bEcho = 1;
    EXPECT_EQ(Read(L"$PROP12.NOPE$"), CString(L""));
    EXPECT_EQ(boxes.TakeOne().text, CString(L"Parsing Error: Token fragment not recognized (NOPE)"));
    int scope = 0, field = 0;
    EXPECT_EQ(logic->ResolveReference(L"$ZZZ$", scope, field), nullptr);
    EXPECT_EQ(boxes.TakeOne().text, CString(L"Parsing Error: Token fragment not recognized (ZZZ)"));
}

TEST_F(ReferenceFixture, ClientIsTheDeploymentsOrganisation) {
    MessageBoxRecorder boxes;
    CDeployment deployment;
    // The deployment lives on this test's stack, so the global pointer has to be cleared before
    // the test returns.
    theApp.m_pDeployment = &deployment;
    EXPECT_EQ(Read(L"$DEPLOY.CLIENT.ORGNAME$", loose).ToUtf8(), "") << "none set";
    deployment.m_pClientOrg = new COrganization();
    deployment.m_pClientOrg->m_strName = L"Harbour Clinic";
    deployment.m_pClientOrg->m_strShortName = L"HC";
    EXPECT_EQ(Read(L"$DEPLOY.CLIENT.ORGNAME$").ToUtf8(), "Harbour Clinic");
    EXPECT_EQ(Read(L"$DEPLOY.CLIENT.ORGSHORTNAME$").ToUtf8(), "HC");
    theApp.m_pDeployment = nullptr;
    // Covers the first read too: a deployment without a client organisation reads as empty and
    // shows no box.
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ReferenceFixture, MissingObjectsAreSilentOnlyWhereExpected) {
    MessageBoxRecorder boxes;
    logic->m_bEcho = 1;
    // The rule kind is quoted in the missing-object message, so the texts expected below depend on
    // it.
    logic->m_strRuleKind = L"Environment Rule";
    // Silent: containers, parents, children and plug-ins, OWNER, CUSTOMER, paths.
    for (const wchar_t* ref : {L"$RACKDOM.INTDEPTH$", L"$PARENT.INTDEPTH$", L"$CHLDDOM99.PROP5$",
                               L"$PLUGDOM77.PROP5$", L"$SYSTEM.OWNER.ORGNAME$", L"$DESIGN.CUSTOMER.ORGNAME$",
                               L"$PATH.PROP5$", L"$PATH.INT3$"})
        EXPECT_EQ(Read(ref, loose), CString(L"")) << ref;
    // The loose item has no rack, parent, children or plug-ins, so all eight references miss, and
    // none may show a box.
    EXPECT_EQ(boxes.Count(), 0u);

    EXPECT_EQ(Read(L"$PROP99$"), CString(L""));
    EXPECT_EQ(boxes.TakeOne().text,
              CString(L"Object \"$PROP99$\" referenced in Environment Rule does not exist and may have been deleted."));
    const MessageBoxRequest box = [&] {
        logic->SetContext(item);
        // Set by hand after the context, which Read offers no way to do. The number then appears
        // in the message as the prefix SUB#2-.
        logic->m_nSubItem = 2;
        CString v;
        logic->AccessField(L"$PROP99$", v, RULE_MODE_READ);
        logic->m_nSubItem = 0;
        return boxes.TakeOne();
    }();
    EXPECT_EQ(box.text, CString(L"Object \"SUB#2-$PROP99$\" referenced in Environment Rule does not exist and may "
                                L"have been deleted."));
    EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONERROR);
    // No document header: SYSTEM names nothing and says so.
    EXPECT_EQ(Read(L"$SYSTEM.NAME$"), CString(L""));
    EXPECT_EQ(boxes.Take().size(), 1u);

    // With the echo switch off nothing is shown.
    logic->m_bEcho = 0;
    EXPECT_EQ(Read(L"$PROP99$"), CString(L""));
    EXPECT_EQ(boxes.Count(), 0u);
}

// Children count from 0 and plug-ins from 1, so control 0 finds c0 but no plug-in, and 1 finds c1
// and p1. With bit 0x400 the number names a slot port for plug-ins: 0x402 goes through port 2 to
// p2, and 0x401 asks for port 1, which the item lacks. The bit makes no difference to children.
TEST_F(ReferenceFixture, ChildrenAndPluginsAreNumberedByTheControlWord) {
    struct Case {
        uint32_t control;
        const wchar_t* childValue;
        const wchar_t* pluginValue;
    } cases[] = {{0, L"c0", L""}, {0x402, L"c2", L"p2"}, {2, L"c2", L"p2"}, {1, L"c1", L"p1"}, {0x401, L"c1", L""}};
    MessageBoxRecorder boxes;
    for (const Case& c : cases) {
        logic->m_dwIterationControl = c.control;
        EXPECT_EQ(Read(L"$CHLDDOM77.PROP5$"), CString(c.childValue)) << std::hex << c.control;
        EXPECT_EQ(Read(L"$PLUGDOM77.PROP5$"), CString(c.pluginValue)) << std::hex << c.control;
    }
    // The slot lookup is the plug-in search's, which names a slot port that is
    // not there (0x401: the item has no port 1); other misses stay quiet.
    const std::vector<MessageBoxRequest> shown = boxes.Take();
    // Ten reads were made, and only the 0x401 plug-in search may leave a box.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.Left(37), CString(L"Error: Could not locate port #1 on eq"));
    logic->m_dwIterationControl = 0;
    // The same absent port named directly in a reference reads empty without a box, unlike the
    // slot search above.
    EXPECT_EQ(Read(L"$PORT1.STATE$"), CString(L""));
    EXPECT_EQ(boxes.Count(), 0u);
}

// Control 0x800 repeats the statement over the numbered objects. The numbers start at 1, so child
// 0 keeps c0 while children 1 and 2 are written; plug-ins count from 1, so both are written.
TEST_F(ReferenceFixture, AForEachStatementWritesEachChildOnce) {
    logic->m_dwIterationControl = 0x800;
    Effect(L"($CHLDDOM77.PROP5$=\"set\")");
    EXPECT_EQ(child[0]->m_properties[0]->m_strValue, CString(L"c0"));
    EXPECT_EQ(child[1]->m_properties[0]->m_strValue, CString(L"set"));
    EXPECT_EQ(child[2]->m_properties[0]->m_strValue, CString(L"set"));
    // The index must be back at 0 afterwards, or the next statement would start from a leftover
    // number.
    EXPECT_EQ(logic->m_nIterationIndex, 0);
    // Writing to children marks only the children for revalidation; the plug-in mark is set by the
    // second effect.
    EXPECT_EQ(item->m_bRevalidateChildren, 1);
    EXPECT_EQ(item->m_bRevalidatePlugins, 0);

    Effect(L"($PLUGDOM77.PROP5$=\"plugged\")");
    EXPECT_EQ(plug1->m_properties[0]->m_strValue, CString(L"plugged"));
    EXPECT_EQ(plug2->m_properties[0]->m_strValue, CString(L"plugged"));
    EXPECT_EQ(item->m_bRevalidatePlugins, 1);
}

// The clause holds when the referenced property is the one in m_pChangedProperty. Another
// property, or a null pointer, makes it false.
TEST_F(ReferenceFixture, ChangedPropertyClauses) {
    logic->m_pChangedProperty = text5;
    EXPECT_TRUE(logic->EvaluateCondition(L"$PROP5$$UMOD$", item, 0));
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP12$$UMOD$", item, 0));
    logic->m_pChangedProperty = list12;
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP5$$UMOD$", item, 0));
    logic->m_pChangedProperty = nullptr;
    EXPECT_FALSE(logic->EvaluateCondition(L"$PROP5$$UMOD$", item, 0));
}

// Blanks are dropped before a reference and between it and the equals sign, but not at the end of
// an expression. In the first effect the blank before $AND$ therefore belongs to the value 7,
// while the one after it is skipped.
TEST_F(ReferenceFixture, BlanksAndParenthesesBeforeAReferenceAreSkipped) {
    MessageBoxRecorder boxes;  // a fragment " " would be a parsing error, shown even without the echo switch
    Effect(L"$PROP13$=7 $AND$ $PROP14$=8");
    EXPECT_EQ(int13->m_strValue.ToUtf8(), "7 ");  // the expression keeps its blank
    EXPECT_EQ(int14->m_strValue.ToUtf8(), "8");
    Effect(L"( $PROP5$ =\"blank\")");
    EXPECT_EQ(text5->m_strValue.ToUtf8(), "blank");
    Effect(L"(($PROP5$)=\"nested\")");
    EXPECT_EQ(text5->m_strValue.ToUtf8(), "nested");

    logic->m_pChangedProperty = text5;
    // The clause 1 is true by itself, so the result rests on the clause after the blank. The same
    // form with PROP12 below must be false, which shows that the second clause is really
    // evaluated.
    EXPECT_TRUE(logic->EvaluateCondition(L"1$AND$ $PROP5$$UMOD$", item, 0));
    // The opening parenthesis has no partner here and is still skipped.
    EXPECT_TRUE(logic->EvaluateCondition(L"( $PROP5$$UMOD$", item, 0));
    EXPECT_FALSE(logic->EvaluateCondition(L"1$AND$ $PROP12$$UMOD$", item, 0));
    logic->m_pChangedProperty = nullptr;
    EXPECT_EQ(boxes.Count(), 0u);
}

// Only the container id changes between the first reads, so the rack must be found afresh from it:
// 0.85 is rack A's depth less its trims, 2.0 is rack B's.
TEST_F(ReferenceFixture, TheContextFollowsAMoveAndADeletion) {
    EXPECT_EQ(Read(L"$RACKDOM.INTDEPTH$"), CString(L"0.850000"));
    item->m_nContainerId = 2;  // moved into rack B
    EXPECT_EQ(Read(L"$RACKDOM.INTDEPTH$"), CString(L"2.000000"));
    EXPECT_EQ(Read(L"$EQUIP.INTDEPTH$"), CString(L"2.000000"));
    // Rack B removed and deleted; the deleting code clears the interpreter's context first.
    logic->SetContext(nullptr);
    // Removal shifts the later entries down, so the loop stops as soon as it has removed one.
    for (int i = 0; i < set->m_equipment.GetSize(); ++i) {
        if (set->m_equipment[i] == rackB) {
            set->m_equipment.RemoveAt(i);
            break;
        }
    }
    rackB = nullptr;
    // The item still carries container id 2, but no rack in the design set has it now, so both
    // depths read empty.
    EXPECT_EQ(Read(L"$RACKDOM.INTDEPTH$"), CString(L""));
    EXPECT_EQ(Read(L"$EQUIP.INTDEPTH$"), CString(L""));
}

}  // namespace
}  // namespace refstest
