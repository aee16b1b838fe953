// Configuration trees over an item's list properties: branch fields, matching,
// narrowing of options and the value mode.

#include <gtest/gtest.h>

#include <initializer_list>

#include "catalog/Property.h"
#include "project/Equipment.h"
#include "rules/ConfigurationTree.h"
#include "rules/RuleLogic.h"

namespace {

// Builds a list property whose options keep the order of the ids given. An option's label is "opt"
// plus its id, so code "7" pairs with the text "opt7" in the tests below. The raw pointers go into
// the item's lists and no test deletes them; the returned one is for later changes.
CProperty* AddList(CEquipment& item, int32_t id, std::initializer_list<int32_t> options, const wchar_t* code) {
    auto* property = new CProperty();
    property->m_nPropertyId = id;
    property->m_nDataType = PROPTYPE_LIST;
    for (int32_t o : options) {
        auto* option = new CPropertyOption();
        option->m_nOptionId = o;
        option->m_strLabel.Format(L"opt%d", o);
        property->m_options.Add(option);
    }
    property->m_strCode = code;
    item.m_properties.Add(property);
    return property;
}

// Reads both ways of narrowing: an option counts only while it is enabled and not excluded, so one
// expectation serves plain and excluding trees.
std::vector<int32_t> Enabled(CProperty* property) {
    std::vector<int32_t> ids;
    for (CPropertyOption* option : property->m_options)
        if (option->m_bEnabled && !option->m_bExcluded) ids.push_back(option->m_nOptionId);
    return ids;
}

using Ids = std::vector<int32_t>;

TEST(ConfigurationTreeTest, BranchFields) {
    const CString branch(L"|$1$|$5$6$||$A$|");
    CString out;
    struct Case {
        int node;
        const wchar_t* field;
    } cases[] = {{0, L"$1$"}, {1, L"$5$6$"}, {2, L""}, {3, L"$A$"}};
    for (const Case& c : cases) {
        // State 0 searches from the start of the text. Node 2 has an empty field but still a
        // nonzero state, which tells it apart from a failed lookup.
        const uint32_t state = GetBranchField(branch, out, c.node, 0);
        EXPECT_NE(state, 0u) << c.node;
        EXPECT_EQ(out, CString(c.field)) << c.node;
    }
    // The packed state: position after the closing '|' and the count of '|'.
    uint32_t state = GetBranchField(branch, out, 0, 0);
    // The '|' closing "$1$" is at index 4, so the low half holds 5; two bars have been passed, so
    // the high half holds 2.
    EXPECT_EQ(state, 5u | (2u << 16));
    state = GetBranchField(branch, out, 1, state);
    EXPECT_EQ(out, CString(L"$5$6$"));
    EXPECT_EQ(state, 11u | (3u << 16));
    // Resuming at 11 with three bars counted, the lookup must still step over node 2's empty field
    // to reach "$A$".
    state = GetBranchField(branch, out, 3, state);
    EXPECT_EQ(out, CString(L"$A$"));
    // A state past the field starts again.
    GetBranchField(branch, out, 0, state);
    EXPECT_EQ(out, CString(L"$1$"));

    // No closing '|', no leading '|', a text too long to pack: nothing.
    EXPECT_EQ(GetBranchField(L"|$1$|$5$", out, 1, 0), 0u);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(GetBranchField(L"$1$", out, 0, 0), 0u);
    // The position has only the low 16 bits of the state, and a closing bar after 70000 characters
    // lies beyond 65535.
    EXPECT_EQ(GetBranchField(CString(L'|') + CString(L'x', 70000) + L"|", out, 0, 0), 0u);
    EXPECT_TRUE(out.IsEmpty());
}

class TreeFixture : public ::testing::Test {
protected:
    CEquipment item;
    CConfigurationTree tree;
    CProperty* root = nullptr;
    CProperty* dependent = nullptr;

    void SetUp() override {
        root = AddList(item, 10, {1, 2, 3}, L"");
        dependent = AddList(item, 11, {5, 6, 7}, L"");
        // Field i of a branch belongs to the property whose id is at index i here, so the two
        // lists must keep the same order.
        tree.m_nodes = {10, 11};
        // Root option 1 allows 5 and 6, and root option 2 allows everything through $A$. Root
        // option 3 has no branch, so it leaves the dependent nothing.
        tree.m_branches = {L"|$1$|$5$6$|", L"|$2$|$A$|"};
    }
};

TEST_F(TreeFixture, TheRootDecidesTheDependentOptions) {
    struct Case {
        const wchar_t* rootCode;
        Ids allowed;
    } cases[] = {{L"1", {5, 6}}, {L"2", {5, 6, 7}}, {L"3", {}}};
    for (const Case& c : cases) {
        // Starts each row with all options enabled, so the result does not rest on what the
        // previous row narrowed.
        for (CPropertyOption* o : dependent->m_options) o->m_bEnabled = 1;
        root->m_strCode = c.rootCode;
        tree.ApplyToItem(&item);
        EXPECT_EQ(Enabled(dependent), c.allowed) << c.rootCode;
        EXPECT_EQ(Enabled(root), (Ids{1, 2, 3}));
    }
}

TEST_F(TreeFixture, AChoiceNoLongerAllowedIsCleared) {
    root->m_strCode = L"1";
    dependent->m_strCode = L"7";
    dependent->m_strValue = L"opt7";
    // The result counts the nodes matched from the root on: 1 fits $1$, but 7 is not in $5$6$, so
    // the count stops at 1.
    EXPECT_EQ(tree.MatchBranch(tree.m_branches[0], &item), 1);
    tree.ApplyToItem(&item);
    EXPECT_TRUE(dependent->m_strCode.IsEmpty());
    EXPECT_EQ(Enabled(dependent), (Ids{5, 6}));

    dependent->m_strCode = L"6";
    EXPECT_EQ(tree.MatchBranch(tree.m_branches[0], &item), 2);
    // The root's 1 fails against $2$, so the count is 0 even though $A$ would accept the
    // dependent's 6.
    EXPECT_EQ(tree.MatchBranch(tree.m_branches[1], &item), 0);
}

TEST_F(TreeFixture, ExcludingTreesMarkExclusion) {
    tree.m_dwFlags = CONFIGTREE_EXCLUDE;
    root->m_strCode = L"1";
    tree.ApplyToItem(&item);
    EXPECT_EQ(Enabled(dependent), (Ids{5, 6}));
    for (CPropertyOption* o : dependent->m_options) EXPECT_EQ(o->m_bEnabled, 1);  // excluded, not disabled
    EXPECT_EQ(dependent->m_options[2]->m_bExcluded, 1);
}

TEST_F(TreeFixture, RootOnlyTreesTakeTheUnion) {
    tree.m_dwFlags = CONFIGTREE_ROOT_ONLY;
    // The first and third branches share root option 1, so their fields 5 and 7 are joined; the
    // branch for root option 2 adds nothing.
    tree.m_branches = {L"|$1$|$5$|", L"|$2$|$6$|", L"|$1$|$7$|"};
    root->m_strCode = L"1";
    dependent->m_strCode = L"6";  // not tested
    // Gives the full count of 2 although code 6 is not in $5$, because only the root is compared
    // under this flag.
    EXPECT_EQ(tree.MatchBranch(tree.m_branches[0], &item), 2);
    tree.ApplyToItem(&item);
    EXPECT_EQ(Enabled(dependent), (Ids{5, 7}));
}

TEST_F(TreeFixture, HiddenNodesAndMissingProperties) {
    dependent->m_strValueDef = L"opt5";
    dependent->m_strValue = L"opt7";
    tree.m_branches = {L"|$1$|$H$|"};
    root->m_strCode = L"1";
    tree.ApplyToItem(&item);
    // A $H$ field puts the default text back in place of "opt7". Without the exclude flag the
    // property becomes read-only; with it, as on the second item below, it is hidden.
    EXPECT_EQ(dependent->m_strValue, CString(L"opt5"));
    EXPECT_TRUE(dependent->m_dwPropFlagsCur & PROPFLAG_READONLY);
    EXPECT_FALSE(dependent->m_dwPropFlagsCur & PROPFLAG_HIDDEN);

    CEquipment other;
    CProperty* hidden = AddList(other, 10, {1}, L"1");
    CProperty* dep = AddList(other, 11, {5}, L"");
    (void)hidden;
    tree.m_dwFlags = CONFIGTREE_EXCLUDE;
    tree.ApplyToItem(&other);
    EXPECT_TRUE(dep->m_dwPropFlagsCur & PROPFLAG_HIDDEN);

    // A node property missing on the item ends the match there.
    CEquipment partial;
    AddList(partial, 10, {1}, L"1");
    EXPECT_EQ(tree.MatchBranch(L"|$1$|$5$|", &partial), 1);
    CEquipment none;
    EXPECT_EQ(tree.MatchBranch(L"|$1$|$5$|", &none), 0);
}

TEST_F(TreeFixture, SetAllowedOptionsTokens) {
    // With everything disabled first, an option found enabled afterwards can only have been
    // enabled by the call.
    for (CPropertyOption* o : dependent->m_options) o->m_bEnabled = 0;
    // Only '$'-closed non-zero numbers act; the unclosed 7 and the 0 do not.
    tree.SetAllowedOptions(dependent, L"x$5$0$abc$7");
    EXPECT_EQ(Enabled(dependent), (Ids{5}));
    tree.SetAllowedOptions(dependent, L"$A$");
    EXPECT_EQ(Enabled(dependent), (Ids{5, 6, 7}));
}

TEST_F(TreeFixture, ValueModeGivesTheLastFullMatch) {
    root->m_strCode = L"1";
    EXPECT_EQ(tree.GetBranchValue(&item), 0.0);  // no tree from a file is in value mode
    tree.m_bValueMode = 1;
    // In value mode a branch carries one field more than there are nodes, and that last field is
    // the number returned.
    tree.m_branches = {L"|$1$|$A$|2.5|", L"|$2$|$A$|4|", L"|$1$|$A$|7.25|"};
    dependent->m_strCode = L"5";
    // The first and third branches both match root 1 and dependent 5, so the later 7.25 wins over
    // 2.5.
    EXPECT_EQ(tree.GetBranchValue(&item), 7.25);
    root->m_strCode = L"3";
    // No branch names root option 3. The result is the same 0.0 as outside value mode, so a caller
    // cannot tell the two apart by the number.
    EXPECT_EQ(tree.GetBranchValue(&item), 0.0);
}

}  // namespace
