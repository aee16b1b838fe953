// Meta rules: reading with audiences and actions, the merged action masks,
// the dates of a new rule and copies.

#include <gtest/gtest.h>

#include "catalog/RecordFileUtil.h"
#include "rules/MetaRule.h"
#include "support/Support.h"

namespace {

// A mask of 0 in an action means "no restriction", so merging must turn it into 0xFFFFFFFF instead
// of adding nothing. In the second row type 0 gives 0xFFFFFFFF while 0x4 and 0x2 pass through as
// they are. Each row uses a fresh rule, because merged bits stay in the rule.
TEST(MetaRuleRecordTest, MergeActionMasksCountsZeroAsAllBits) {
    struct Case {
        uint32_t type, where, scope;
        uint32_t typeMask, placeMask, scopeMask;
    } cases[] = {
        {0x1, 0x4, 0x2, 0x1, 0x4, 0x2},
        {0, 0x4, 0x2, 0xFFFFFFFFu, 0x4, 0x2},
        {0x8, 0, 0, 0x8, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        CMetaRule rule;
        CMetaAction action;
        action.m_nType = c.type;
        action.m_dwWhere = c.where;
        action.m_dwScope = c.scope;
        rule.MergeActionMasks(action);
        EXPECT_EQ(rule.m_dwTypeMask, c.typeMask);
        EXPECT_EQ(rule.m_dwPlaceMask, c.placeMask);
        EXPECT_EQ(rule.m_dwScopeMask, c.scopeMask);
    }
    // Masks accumulate over the actions.
    CMetaRule rule;
    // The two actions share no bits and have no zero field, so the sums show a plain OR: 0x1 |
    // 0x10 = 0x11, 0x1 | 0x100 = 0x101 and 0x1 | 0x4 = 0x5. A zero field here would fill its mask
    // and hide the accumulation.
    CMetaAction a, b;
    a.m_nType = 0x1;
    a.m_dwWhere = 0x1;
    a.m_dwScope = 0x1;
    b.m_nType = 0x10;
    b.m_dwWhere = 0x100;
    b.m_dwScope = 0x4;
    rule.MergeActionMasks(a);
    rule.MergeActionMasks(b);
    EXPECT_EQ(rule.m_dwTypeMask, 0x11u);
    EXPECT_EQ(rule.m_dwPlaceMask, 0x101u);
    EXPECT_EQ(rule.m_dwScopeMask, 0x5u);
}

TEST(MetaRuleRecordTest, DatesStartAtNow) {
    // The clock has to be fixed before the rule is constructed, since the constructor takes the
    // three dates from it.
    testsupport::FixedClock clock(1700000000);
    CMetaRule rule;
    EXPECT_EQ(rule.m_tDateBeg, 1700000000);
    EXPECT_EQ(rule.m_tDateEnd, 1700000000);
    EXPECT_EQ(rule.m_tDateMod, 1700000000);
}

TEST(MetaRuleRecordTest, ReadsAudiencesAndActionsAndCopies) {
    testsupport::FixedClock clock(1700000000);
    auto file = recordfile::OpenFixture("rules/rule_records.mod", FILE_TYPE_DESIGN_RULES);
    // The loop ends at the first METARULE tag or at the end of the tags. The assertion after it
    // tells the two apart, so Read is not called on a file without such a record.
    while (file->NextTag() && !file->IsTag("METARULE")) {
    }
    ASSERT_TRUE(file->IsTag("METARULE"));
    CMetaRule rule;
    rule.Read(*file);
    EXPECT_EQ(rule.m_nRuleId, 2097200u);
    EXPECT_EQ(rule.m_strLabel, L"EOS");
    EXPECT_NE(rule.m_tDateBeg, 1700000000);
    EXPECT_EQ(rule.m_tDateEnd, 1700000000);  // not in the file: as constructed
    EXPECT_EQ(rule.m_strSubject, L"subj");
    EXPECT_EQ(rule.m_strMessage, "raw msg");
    EXPECT_EQ(rule.m_dwFlags, METARULE_END_DATE);
    EXPECT_EQ(rule.m_parts, (std::vector<int32_t>{77, 78}));
    ASSERT_EQ(rule.m_audiences.GetSize(), 1);
    const CMetaAudience& audience = *rule.m_audiences[0];
    EXPECT_EQ(audience.m_nAudieId, 1u);
    EXPECT_EQ(audience.m_nType, 3u);
    EXPECT_EQ(audience.m_nItem, 32);
    EXPECT_EQ(audience.m_strValue, L"v");
    EXPECT_EQ(audience.m_dwFlags, 2u);
    ASSERT_EQ(rule.m_actions.GetSize(), 2);
    const CMetaAction& action = *rule.m_actions[0];
    EXPECT_EQ(action.m_nActionId, 1u);
    EXPECT_EQ(action.m_nType, 1u);
    EXPECT_EQ(action.m_nIconOrTag, 4);
    EXPECT_EQ(action.m_strHover, L"h");
    EXPECT_EQ(action.m_strOldTxt, L"o");
    EXPECT_EQ(action.m_strNewTxt, L"n");
    EXPECT_EQ(action.m_nOldPart, 1);
    EXPECT_EQ(action.m_nNewPart, 2);
    EXPECT_EQ(action.m_dwWhere, 4u);
    EXPECT_EQ(action.m_nItem1, 7);
    EXPECT_EQ(action.m_nItem2, 8);
    EXPECT_EQ(action.m_nItem3, 9);
    EXPECT_EQ(action.m_dwScope, 0u);
    EXPECT_EQ(action.m_nLaunchId, 3u);
    EXPECT_EQ(action.m_strLaunchData, L"ld");
    EXPECT_EQ(action.m_nHostId, 10u);
    EXPECT_EQ(action.m_strHostConfig, L"hc");
    EXPECT_EQ(action.m_strSelfConfig, L"sc");
    EXPECT_EQ(action.m_dwFlags, 8u);
    // Read merges the actions as it goes. The first action has type 0x1 and place 0x4, so the
    // second must bring type bit 0x10 and place bit 0x1. The first action's scope of 0 alone fills
    // the scope mask.
    EXPECT_EQ(rule.m_dwTypeMask, 0x11u);
    EXPECT_EQ(rule.m_dwPlaceMask, 0x5u);
    EXPECT_EQ(rule.m_dwScopeMask, 0xFFFFFFFFu);

    CMetaRule copy(rule);
    EXPECT_EQ(copy.m_nRuleId, rule.m_nRuleId);
    EXPECT_EQ(copy.m_tDateBeg, rule.m_tDateBeg);
    EXPECT_EQ(copy.m_strMessage, rule.m_strMessage);
    EXPECT_EQ(copy.m_parts, rule.m_parts);
    EXPECT_EQ(copy.m_dwTypeMask, rule.m_dwTypeMask);
    EXPECT_EQ(copy.m_dwPlaceMask, rule.m_dwPlaceMask);
    ASSERT_EQ(copy.m_audiences.GetSize(), 1);
    ASSERT_EQ(copy.m_actions.GetSize(), 2);
    // The copy must hold action objects of its own: the pointers differ while the contents agree.
    EXPECT_NE(copy.m_actions[0], rule.m_actions[0]);
    EXPECT_EQ(copy.m_actions[0]->m_strSelfConfig, L"sc");
    EXPECT_EQ(copy.m_audiences[0]->m_nItem, 32);
}

}  // namespace
