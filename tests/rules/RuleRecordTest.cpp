// The rule records of a product's RULES block: fragments and issues that
// carry their rule's or issue's fields, consumable pools with their rules,
// configuration trees, and the copies the merge and the checks make.

#include <gtest/gtest.h>

#include <memory>

#include "catalog/RecordFileUtil.h"
#include "rules/CompatibilityIssue.h"
#include "rules/ConfigurationTree.h"
#include "rules/ConnectionRule.h"
#include "rules/Consumable.h"
#include "rules/ForwardReverseRule.h"
#include "support/Support.h"

namespace {

// The fixture file is read forward, and its records come in the order FRAGMENT, ISSUE, CONSUMABLE,
// CONFIGTREE. A test that wants a later record has to step over the earlier ones first.
class RuleRecordFileTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for every test, so each test starts again at the top of
    // the file, wherever the one before it stopped reading.
    void SetUp() override { m_file = recordfile::OpenFixture("rules/rule_records.mod", FILE_TYPE_DESIGN_RULES); }
    // Moves to the next tag and expects it to be the given one. It has to return void because it
    // uses ASSERT macros, and a failed ASSERT ends this helper but not the test that called it.
    void Enter(const char* tag) {
        ASSERT_TRUE(m_file->NextTag());
        ASSERT_TRUE(m_file->IsTag(tag)) << m_file->GetTag();
    }
    std::unique_ptr<CFileXML> m_file;
};

TEST_F(RuleRecordFileTest, FragmentFieldsSplitBetweenRuleAndFragment) {
    Enter("FRAGMENT");
    CConnectionRule rule;
    // ReadField takes the file and the rule, so one pass over the record fills two objects: the
    // rule's own fields go to the rule and the rest to the fragment.
    CConnectionRuleFragment fragment;
    while (m_file->NextTag("/FRAGMENT")) fragment.ReadField(*m_file, rule);
    EXPECT_EQ(rule.m_nRuleId, 21);
    EXPECT_EQ(rule.m_nNumFrag, 3);
    EXPECT_EQ(rule.m_nRuleCableId, 600);
    EXPECT_DOUBLE_EQ(rule.m_fCableMin, 1.5);
    EXPECT_DOUBLE_EQ(rule.m_fCableMax, 100);
    EXPECT_EQ(rule.m_nLoopBack, 1);
    // Reading fills the rule but does not attach the fragment to it; adding it to m_fragments is
    // left to the caller.
    EXPECT_TRUE(rule.m_fragments.IsEmpty());
    EXPECT_EQ(fragment.m_nNodeId, 2);
    EXPECT_EQ(fragment.m_nFragId, 5);
    EXPECT_EQ(fragment.m_nProdId, 2097153);
    EXPECT_EQ(fragment.m_nVersion, 2);
    EXPECT_EQ(fragment.m_nTypeId, 2);
    EXPECT_EQ(fragment.m_nGroupId, 3);
    EXPECT_EQ(fragment.m_nPortId, 4);
    EXPECT_EQ(fragment.m_nTrafficId, 3);
    EXPECT_EQ(fragment.m_strCondition, L"fc");
    EXPECT_EQ(fragment.m_strEffect, L"fe");
    EXPECT_EQ(fragment.m_nPartId, 5);
    EXPECT_DOUBLE_EQ(fragment.m_fPartQty, 2.5);
    EXPECT_EQ(fragment.m_nPluginId, 6);
    EXPECT_EQ(fragment.m_nPluginVer, 7);
}

TEST_F(RuleRecordFileTest, IssueHeaderFieldsLandInTheIssue) {
    Enter("FRAGMENT");
    // The empty loop runs to the fragment's end tag, so that the NextTag inside Enter lands on
    // ISSUE and not on a field of the fragment.
    while (m_file->NextTag("/FRAGMENT")) {
    }
    Enter("ISSUE");
    CCompatibilityIssue issue;
    // On the heap because SetSide below makes the issue hold this very pointer, not a copy of the
    // member.
    auto* member = new CCompatibilityIssueMember;
    while (m_file->NextTag("/ISSUE")) member->ReadField(*m_file, issue);
    EXPECT_EQ(issue.m_nIssueId, 31);
    EXPECT_EQ(issue.m_strIssueDesc, L"Mismatch");
    EXPECT_EQ(issue.m_nIssueCable, 600);
    EXPECT_FLOAT_EQ(issue.m_fIssueCableMin, 1.5f);
    EXPECT_FLOAT_EQ(issue.m_fIssueCableMax, 90.f);
    EXPECT_EQ(issue.m_nResCode, 2);
    EXPECT_EQ(issue.m_strResDesc, L"Use other");
    EXPECT_EQ(issue.m_nResCable, 601);
    EXPECT_NE(issue.m_tIssueLastDate, 0);
    // The issue's number is found in the member as well: both hold 31 after the same pass.
    EXPECT_EQ(member->m_nIssueIdMem, 31);
    EXPECT_EQ(member->m_nSideId, 2);
    EXPECT_EQ(member->m_nMemberId, 9);
    EXPECT_EQ(member->m_nProdId, 2097153);
    EXPECT_EQ(member->m_nVersion, 2);
    EXPECT_EQ(member->m_nPortId, 1);
    EXPECT_EQ(member->m_nPayloadId, 3101);
    EXPECT_EQ(member->m_nProtocolId, 3201);
    EXPECT_EQ(member->m_nSignalId, 3301);
    EXPECT_EQ(member->m_strCondition, L"mc");
    EXPECT_EQ(member->m_strEffect, L"me");
    EXPECT_EQ(member->m_nPluginVer, 1);

    // Side 2 is side B; a later member of the same side replaces it.
    issue.SetSide(member);
    EXPECT_EQ(issue.m_pSideA, nullptr);
    EXPECT_EQ(issue.m_pSideB, member);
    auto* a = new CCompatibilityIssueMember;
    a->m_nSideId = COMPATIBILITY_SIDE_A;
    issue.SetSide(a);
    auto* b = new CCompatibilityIssueMember;
    // 5 is neither the id of side A nor the 2 used above, and still the member lands in side B,
    // where it takes the place of the first one. The first member is not touched after this.
    b->m_nSideId = 5;
    b->m_nMemberId = 10;
    issue.SetSide(b);
    EXPECT_EQ(issue.m_pSideA, a);
    EXPECT_EQ(issue.m_pSideB, b);

    issue.m_nExtra = 4;
    CCompatibilityIssue copy(issue);
    EXPECT_EQ(copy.m_nIssueId, 31);
    EXPECT_EQ(copy.m_strResDesc, L"Use other");
    EXPECT_FLOAT_EQ(copy.m_fIssueCableMax, 90.f);
    EXPECT_EQ(copy.m_tIssueLastDate, issue.m_tIssueLastDate);
    EXPECT_EQ(copy.m_nExtra, 4);
    ASSERT_NE(copy.m_pSideA, nullptr);
    ASSERT_NE(copy.m_pSideB, nullptr);
    // Different pointers with the same contents show a deep copy: the copied issue has members of
    // its own, so changing or dropping one issue does not reach into the other.
    EXPECT_NE(copy.m_pSideB, issue.m_pSideB);
    EXPECT_EQ(copy.m_pSideB->m_nMemberId, 10);
    CCompatibilityIssue empty;
    // A minimum that no record has set reads -1, not 0.
    EXPECT_FLOAT_EQ(empty.m_fIssueCableMin, -1.f);
    // The copy must cope with an issue that has no sides and leave them null.
    CCompatibilityIssue emptyCopy(empty);
    EXPECT_EQ(emptyCopy.m_pSideA, nullptr);
}

TEST_F(RuleRecordFileTest, ConsumableRulesAndTree) {
    Enter("FRAGMENT");
    while (m_file->NextTag("/FRAGMENT")) {
    }
    Enter("ISSUE");
    while (m_file->NextTag("/ISSUE")) {
    }
    Enter("CONSUMABLE");
    CConsumable pool;
    // Read takes in the whole record with its nested rules and stops at its end, which is why the
    // Enter further down finds CONFIGTREE as the very next tag.
    pool.Read(*m_file);
    EXPECT_EQ(pool.m_nConId, 1);
    EXPECT_EQ(pool.m_nPoolId, 2);
    EXPECT_EQ(pool.m_strLabel, L"Power");  // a rule's LABEL is not the pool's
    EXPECT_EQ(pool.m_strCondition, L"cc");
    EXPECT_EQ(pool.m_strDescription, L"Short of power");
    EXPECT_EQ(pool.m_strResolution, L"Add a supply");
    EXPECT_EQ(pool.m_strDocument, L"doc");
    EXPECT_EQ(pool.m_strUnits, L"W");
    EXPECT_DOUBLE_EQ(pool.m_fInitVal, 5.5);
    EXPECT_NE(pool.m_tModDate, 0);
    EXPECT_EQ(pool.m_nFlags, 520);
    // ASSERT rather than EXPECT, as the lines below index the array and would run past its end if
    // a rule were missing.
    ASSERT_EQ(pool.m_rules.GetSize(), 2);
    EXPECT_EQ(pool.m_rules[0]->m_nRuleId, 1);
    EXPECT_EQ(pool.m_rules[0]->m_strEffect, L"-10");
    EXPECT_TRUE(pool.m_rules[0]->m_strCondition.IsEmpty());  // the pool's CONDITION came later
    const CConsumableRule& draw = *pool.m_rules[1];
    EXPECT_EQ(draw.m_strCondition, L"rc");
    EXPECT_EQ(draw.m_strEffect, L"1-4,");
    EXPECT_EQ(draw.m_strFlowLoss, L"0,1|");
    EXPECT_DOUBLE_EQ(draw.m_fValMin, 1);
    EXPECT_DOUBLE_EQ(draw.m_fValMax, 30);
    EXPECT_EQ(draw.m_nFlags, CONSUMABLERULE_DRAW);
    EXPECT_EQ(draw.m_nRuleType, 0);  // not a field of a pool's rule
    // IsKindOf follows the chain of runtime classes, so it holds for a class derived from
    // CAttributeRule as well as for that class itself.
    EXPECT_TRUE(draw.IsKindOf(RUNTIME_CLASS(CAttributeRule)));

    CConsumable copy(pool);
    EXPECT_EQ(copy.m_strDescription, pool.m_strDescription);
    EXPECT_EQ(copy.m_tModDate, pool.m_tModDate);
    ASSERT_EQ(copy.m_rules.GetSize(), 2);
    // The rules are cloned, not shared: the second one sits at another address but carries the
    // same texts.
    EXPECT_NE(copy.m_rules[1], pool.m_rules[1]);
    EXPECT_EQ(copy.m_rules[1]->m_strFlowLoss, L"0,1|");

    Enter("CONFIGTREE");
    CConfigurationTree tree;
    EXPECT_EQ(tree.m_bValueMode, 0);
    tree.Read(*m_file);
    EXPECT_EQ(tree.m_nTreeId, 12);
    EXPECT_EQ(tree.m_strLabel, L"Tree");
    EXPECT_EQ(tree.m_nodes, (std::vector<int32_t>{5, 9}));
    ASSERT_EQ(tree.m_branches.size(), 2u);
    EXPECT_EQ(tree.m_branches[0], L"|$1$|$5$6$|");
    EXPECT_EQ(tree.m_strCondition, L"tc");
    // The flags are compared as a whole, so a stray extra bit fails the test just as a missing one
    // does.
    EXPECT_EQ(tree.m_dwFlags, CONFIGTREE_EXCLUDE | CONFIGTREE_ROOT_ONLY);
    // A new tree starts with 0 here, so a copy that forgot this field would go unnoticed if it
    // were not set to 1 first.
    tree.m_bValueMode = 1;
    CConfigurationTree treeCopy(tree);
    EXPECT_EQ(treeCopy.m_nTreeId, 12);
    EXPECT_EQ(treeCopy.m_nodes, tree.m_nodes);
    EXPECT_EQ(treeCopy.m_branches, tree.m_branches);
    EXPECT_EQ(treeCopy.m_strCondition, tree.m_strCondition);
    EXPECT_EQ(treeCopy.m_dwFlags, tree.m_dwFlags);
    EXPECT_EQ(treeCopy.m_bValueMode, 1);
}

TEST(ConnectionRuleRecordTest, ResetAndCopy) {
    CConnectionRule rule;
    EXPECT_EQ(rule.m_nNumFrag, 0);
    EXPECT_DOUBLE_EQ(rule.m_fCableMin, -1);
    EXPECT_DOUBLE_EQ(rule.m_fCableMax, -1);
    // The cable count starts at 1, while the fragment count starts at 0 and the two lengths at -1.
    // Reset has to restore these same values.
    EXPECT_EQ(rule.m_nCableCount, 1);
    rule.m_nRuleId = 4;
    rule.m_nRuleCableId = 600;
    rule.m_fCableMin = 2;
    rule.m_fCableMax = 50;
    rule.m_nLoopBack = 2;
    // The two traffics get different numbers, 3 and 5, so that a copy that swapped them would
    // show.
    rule.m_nTrafficA = 3;
    rule.m_nTrafficB = 5;
    rule.m_nCableCount = 2;
    rule.m_dwResultFlags = 0x10;
    rule.m_strCableDesc = L"Cat6, 5m";
    // One fragment goes into each of the two lists, because copying and resetting treat the lists
    // differently: the copy takes m_fragments alone, and Reset empties m_unused alone.
    rule.m_unused.Add(new CConnectionRuleFragment);
    auto* fragment = new CConnectionRuleFragment;
    fragment->m_nNodeId = 1;
    fragment->m_strCondition = L"c";
    rule.m_fragments.Add(fragment);

    CConnectionRule copy(rule);
    EXPECT_EQ(copy.m_nRuleId, 4);
    EXPECT_EQ(copy.m_nRuleCableId, 600);
    EXPECT_DOUBLE_EQ(copy.m_fCableMin, 2);
    EXPECT_DOUBLE_EQ(copy.m_fCableMax, 50);
    EXPECT_EQ(copy.m_nLoopBack, 2);
    EXPECT_EQ(copy.m_nTrafficA, 3);
    EXPECT_EQ(copy.m_nTrafficB, 5);
    EXPECT_EQ(copy.m_nCableCount, 2);
    EXPECT_EQ(copy.m_dwResultFlags, 0x10u);
    EXPECT_EQ(copy.m_strCableDesc, L"Cat6, 5m");
    EXPECT_TRUE(copy.m_unused.IsEmpty());
    ASSERT_EQ(copy.m_fragments.GetSize(), 1);
    EXPECT_NE(copy.m_fragments[0], fragment);
    EXPECT_EQ(copy.m_fragments[0]->m_strCondition, L"c");

    // The argument becomes the new fragment count. The other fields checked below go back to their
    // starting values, so the rule can be filled again.
    rule.Reset(2);
    EXPECT_EQ(rule.m_nRuleId, 0);
    EXPECT_EQ(rule.m_nNumFrag, 2);
    EXPECT_EQ(rule.m_nRuleCableId, 0);
    EXPECT_DOUBLE_EQ(rule.m_fCableMin, -1);
    EXPECT_DOUBLE_EQ(rule.m_fCableMax, -1);
    EXPECT_EQ(rule.m_nLoopBack, 0);
    EXPECT_EQ(rule.m_nTrafficA, 0);
    EXPECT_EQ(rule.m_nTrafficB, 0);
    EXPECT_EQ(rule.m_nCableCount, 1);
    EXPECT_EQ(rule.m_dwResultFlags, 0u);
    EXPECT_TRUE(rule.m_strCableDesc.IsEmpty());
    EXPECT_TRUE(rule.m_unused.IsEmpty());
    EXPECT_EQ(rule.m_fragments.GetSize(), 1);  // the fragments stay
}

// The numbers and texts set by hand all differ, from 1 to 8.5 and f, d, e, so a field that is left
// out or copied from its neighbour changes at least one of the comparisons.
TEST(ForwardReverseRuleRecordTest, CopyTakesEveryField) {
    CForwardReverseRule rule;
    rule.m_nRuleId = 1;
    rule.m_nType = 2;
    rule.m_nRestrict = FORREV_REVERSE_ONLY;
    rule.m_nAssocProdId = 3;
    rule.m_nAssocVersion = 4;
    rule.m_nRack = 5;
    rule.m_nConnect = 6;
    rule.m_fPosX = 7.5f;
    rule.m_fPosY = 8.5f;
    rule.m_strFixCondition = L"f";
    rule.m_strDynCondition = L"d";
    rule.m_strDynEffect = L"e";
    const CForwardReverseRule copy(rule);
    EXPECT_EQ(copy.m_nRuleId, 1);
    EXPECT_EQ(copy.m_nType, 2);
    EXPECT_EQ(copy.m_nRestrict, FORREV_REVERSE_ONLY);
    EXPECT_EQ(copy.m_nAssocProdId, 3);
    EXPECT_EQ(copy.m_nAssocVersion, 4);
    EXPECT_EQ(copy.m_nRack, 5);
    EXPECT_EQ(copy.m_nConnect, 6);
    EXPECT_FLOAT_EQ(copy.m_fPosX, 7.5f);
    EXPECT_FLOAT_EQ(copy.m_fPosY, 8.5f);
    EXPECT_EQ(copy.m_strFixCondition, L"f");
    EXPECT_EQ(copy.m_strDynCondition, L"d");
    EXPECT_EQ(copy.m_strDynEffect, L"e");
}

}  // namespace
