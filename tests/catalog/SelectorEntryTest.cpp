// Selector entries read with their VALUE blocks.

#include <gtest/gtest.h>

#include <cstring>

#include "catalog/RecordFileUtil.h"
#include "catalog/SelectorEntry.h"
#include "support/Support.h"

namespace {

TEST(SelectorEntryTest, EntriesWithValueBlocks) {
    auto file = recordfile::OpenFixture("catalog/sel_entries.mod", FILE_TYPE_PRODUCT);
    CSelectorEntry first, second;
    ASSERT_TRUE(file->NextTag());
    ASSERT_TRUE(file->IsTag("SELECTORENTRY"));
    first.Read(*file);
    ASSERT_TRUE(file->NextTag());
    ASSERT_TRUE(file->IsTag("SELECTORENTRY"));
    second.Read(*file);

    EXPECT_EQ(first.m_nEntryId, 41);
    EXPECT_EQ(first.m_nEntryProd, 2097180);
    EXPECT_EQ(first.m_nEntryVer, 1);
    EXPECT_EQ(first.m_strLabel, L"Variant A");
    EXPECT_EQ(first.m_strConfig, L"cfg");
    EXPECT_EQ(first.m_strNote1, L"n1");
    EXPECT_EQ(first.m_strNote2, L"n2");
    EXPECT_EQ(first.m_strParts, L"|501|502|");
    ASSERT_EQ(first.m_image.GetSize(), 6u);
    EXPECT_EQ(std::memcmp(first.m_image.GetData(), "GIF89a", 6), 0);
    EXPECT_EQ(first.m_nFlags, SELECTORENTRY_PRICE_SUM);
    EXPECT_EQ(first.m_bSelected, 0);
    EXPECT_EQ(first.m_nMetaStatus, 0);

    ASSERT_EQ(first.m_values.GetSize(), 3);
    const CSelectorValue& range = *first.m_values[0];
    EXPECT_EQ(range.m_nPropId, 5);
    EXPECT_DOUBLE_EQ(range.m_fValMin, 1.5);
    EXPECT_DOUBLE_EQ(range.m_fValMax, 10);
    EXPECT_EQ(range.m_strValue, L"1,3-4,");  // the element inside the block
    EXPECT_EQ(range.m_strNote, L"Value note");
    EXPECT_EQ(range.m_nFlags, SELECTORVALUE_OPTION_LIST);
    EXPECT_EQ(first.m_values[1]->m_nPropId, 9);
    EXPECT_TRUE(first.m_values[1]->m_strValue.IsEmpty());
    EXPECT_EQ(first.m_values[1]->m_nFlags, SELECTORVALUE_NOT_APPLICABLE);
    EXPECT_EQ(first.m_values[2]->m_nPropId, 11);

    EXPECT_EQ(second.m_nEntryId, 42);
    EXPECT_EQ(second.m_strLabel, L"Variant B");
    EXPECT_TRUE(second.m_values.IsEmpty());
    EXPECT_FALSE(file->NextTag());
}

}  // namespace
