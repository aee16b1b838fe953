// The keyword tree and the matching of one reference fragment.

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>

#include "rules/RuleLogic.h"
#include "tests/support/Support.h"

namespace {

// Checks the keyword tree of a CRuleLogic, a flat array of rows in which a row names its children
// as a half-open range of row indexes. A lookup matches one fragment against such a range and
// gives back a number, a scope, a field and the child range for the next fragment. For PROP12 that
// range is 146 to 152, where OPT3 is then found. The context kind decides the scope when the first
// fragment names none. GoogleTest builds a new fixture per test, so a context set in one test does
// not reach another.
class KeywordTreeTest : public ::testing::Test {
protected:
    std::unique_ptr<CRuleLogic> logic = std::make_unique<CRuleLogic>();

    struct Match {
        int n, scope, field, first, end;
    };
    // The braces follow the field order of Match. LookupKeyword overwrites the four fields passed
    // to it, so the inputs are replaced by the results.
    Match Lookup(const wchar_t* fragment, int first, int end, int scope = 0, int field = 0) {
        Match m{0, scope, field, first, end};
        m.n = logic->LookupKeyword(fragment, m.scope, m.field, m.first, m.end);
        return m;
    }
};

TEST_F(KeywordTreeTest, RowsStandInTheirOrderWithTheirChildren) {
    // An assertion that stops the test, because the rows below are read by fixed indexes up to
    // 169.
    ASSERT_EQ(logic->m_nRowCount, 170);
    struct Row {
        int row;
        const wchar_t* name;
        int id, first, end;
    } rows[] = {
        {0, L"DEPLOY", 12, 16, 19},      {4, L"PRINT", 13, 103, 112},    {7, L"CHLDDOM", 8, 65, 89},
        {15, L"ADVANCED", 16, 165, 170}, {25, L"OWNER", 105, 89, 96},    {29, L"BILLTO", 109, 120, 131},
        {42, L"SHIPTOLOC", 110, 112, 120}, {49, L"PARTQTY", 286, 0, 0}, {66, L"PROPC", 102, 0, 0},
        {67, L"PROP", 102, 146, 152},    {88, L"FREEFORM", 323, 0, 0},   {93, L"MAINLOC", 114, 112, 120},
        {137, L"MONTH#", 250, 0, 0},     {140, L"DAY_YR", 254, 0, 0},    {141, L"DAY", 253, 0, 0},
        {148, L"PTAG[]", 306, 0, 0},     {162, L"PARTID_F", 321, 0, 0},  {164, L"PARTID", 320, 0, 0},
        {169, L"VERSION", 299, 0, 0},
    };
    // Matching is by prefix, so a longer name must stand before the name it begins with: PROPC at
    // 66 before PROP at 67, DAY_YR at 140 before DAY at 141.
    for (const Row& r : rows) {
        const CRuleKeyword& k = logic->m_keywords[r.row];
        EXPECT_STREQ(k.m_szName, r.name) << r.row;
        EXPECT_EQ(k.m_nId, r.id) << r.row;
        EXPECT_EQ(k.m_nFirstChild, r.first) << r.row;
        EXPECT_EQ(k.m_nEndChild, r.end) << r.row;
    }
    // Every child range lies inside the tree.
    for (int i = 0; i < 170; ++i) {
        const CRuleKeyword& k = logic->m_keywords[i];
        EXPECT_LE(k.m_nFirstChild, k.m_nEndChild);
        EXPECT_LE(k.m_nEndChild, 170);
        // An empty name would be a prefix of any fragment and hide the rows after it.
        EXPECT_GT(wcslen(k.m_szName), 0u);
    }
}

TEST_F(KeywordTreeTest, FragmentsMatchByPrefixInRowOrder) {
    struct Case {
        const wchar_t* fragment;
        int first, end;
        int n, scope, field, nextFirst, nextEnd;
    } cases[] = {
        // First fragments: a scope word, or the item scope of context 0.
        {L"RACKDOM", 0, 16, 0, 6, 0, 55, 65},
        {L"CHLDDOM77", 0, 16, 77, 8, 0, 65, 89},
        {L"PROP12", 0, 16, 12, 1, 102, 146, 152},
        {L"PROPC12", 0, 16, 12, 1, 102, 0, 0},
        {L"PARTQTY5", 0, 16, 0, 1, 200, 0, 0},  // PART stands first in the item rows
        {L"MSGERROR", 0, 16, 0, 1, 289, 0, 0},
        // Later fragments.
        {L"OPT3", 146, 152, 3, 0, 103, 152, 157},
        {L"PTAG[7]", 146, 152, 0, 0, 306, 0, 0},
        {L"PARTID_F", 157, 165, 0, 0, 321, 0, 0},
        {L"PARTID_L", 157, 165, 0, 0, 322, 0, 0},
        {L"PARTID", 157, 165, 0, 0, 320, 0, 0},
        {L"DAY_YR", 131, 146, 0, 0, 254, 0, 0},
        {L"DAY", 131, 146, 0, 0, 253, 0, 0},
        {L"PARTQTY5", 50, 55, 5, 0, 286, 0, 0},
        // The contact rows fall back to the address rows.
        {L"CITY", 120, 131, 0, 0, 214, 0, 0},
        {L"EMAIL", 120, 131, 0, 0, 230, 0, 0},
    };
    for (const Case& c : cases) {
        // Scope and field start at 0, so the zero scope of the later fragments means the lookup
        // set none.
        const Match m = Lookup(c.fragment, c.first, c.end);
        EXPECT_EQ(m.n, c.n) << c.fragment;
        EXPECT_EQ(m.scope, c.scope) << c.fragment;
        EXPECT_EQ(m.field, c.field) << c.fragment;
        EXPECT_EQ(m.first, c.nextFirst) << c.fragment;
        EXPECT_EQ(m.end, c.nextEnd) << c.fragment;
    }
}

TEST_F(KeywordTreeTest, TheContextKindGivesTheImplicitScope) {
    struct Case {
        int context;
        const wchar_t* fragment;
        int scope, field;
    } cases[] = {
        {RULE_CONTEXT_SITE, L"LABEL", 5, 261},   {RULE_CONTEXT_SITE, L"PARTQTY3", 5, 286},
        {RULE_CONTEXT_SYSTEM, L"CNTRY", 2, 274}, {RULE_CONTEXT_DESIGN, L"EXPDAYS", 3, 266},
        {RULE_CONTEXT_PATH, L"PROP4", 1, 102},
    };
    for (const Case& c : cases) {
        // Must be set before the lookup. PARTQTY3 gives field 286 for a site, while the item
        // context stops at PART with field 200.
        logic->m_nContext = c.context;
        const Match m = Lookup(c.fragment, 0, 16);
        EXPECT_EQ(m.scope, c.scope) << c.fragment;
        EXPECT_EQ(m.field, c.field) << c.fragment;
    }
}

TEST_F(KeywordTreeTest, AnUnknownFragmentShowsOneBoxAndGivesMinusOne) {
    testsupport::MessageBoxRecorder boxes;
    // Scope 4 and field 9 go in so that the zeros below prove a failed lookup clears them.
    const Match m = Lookup(L"BOGUS7", 0, 16, 4, 9);
    EXPECT_EQ(m.n, -1);
    EXPECT_EQ(m.scope, 0);
    EXPECT_EQ(m.field, 0);
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(box.text, CString(L"Parsing Error: Token fragment not recognized (BOGUS7)"));
    // Only the button bits are compared; the mask drops the icon bits.
    EXPECT_EQ(box.style & MB_TYPEMASK, MB_OK);

    // Shown every time; the fragment is cut to 255 characters.
    const CString longFragment(L'Q', 400);
    // A child range fails like the root range. The cut applies to the fragment alone, so the
    // closing bracket is still there.
    EXPECT_EQ(Lookup(longFragment.GetString(), 146, 152).n, -1);
    EXPECT_EQ(boxes.TakeOne().text,
              CString(L"Parsing Error: Token fragment not recognized (") + CString(L'Q', 255) + L")");
}

}  // namespace
