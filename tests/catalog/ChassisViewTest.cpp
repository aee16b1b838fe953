// Chassis views: the CHASSISVIEW record with its items, deep copies, and a
// downloaded view nested deeper than any reader should follow.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalog/ChassisView.h"
#include "foundation/FileXML.h"
#include "support/Support.h"

namespace {

// Returns a reader that the caller must delete; the tests put it in a unique_ptr. The body has no
// header and is passed by pointer, so it must outlive the reader, and Start is called here in
// place of a file type check.
CFileXML* OpenBody(const std::string& body) {
    auto* file = new CFileXML(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, body.data(), body.size());
    file->Start();
    return file;
}

TEST(ChassisViewTest, ReadsFieldsAndItemsAndCopiesDeep) {
    // The first view carries an unknown tag, ODD, between known ones. The second is cut off after
    // its id.
    const std::string body =
        "<CHASSISVIEW><CHASSISID>3</CHASSISID><LABEL>Back</LABEL><HEIGHT>0.0889</HEIGHT><WIDTH>0.4826</WIDTH>"
        "<SPACEL>-0.01</SPACEL><SPACET>0.02</SPACET><SPACER>0.03</SPACER><SPACEB>0.04</SPACEB><FLAGS>8</FLAGS>"
        "<ODD>1</ODD><ITEM><ITEMID>1</ITEMID></ITEM><ITEM><ITEMID>2</ITEMID><FLAGS>2048</FLAGS></ITEM>"
        "</CHASSISVIEW><CHASSISVIEW><CHASSISID>4</CHASSISID>";
    std::unique_ptr<CFileXML> file(OpenBody(body));
    CChassisView view;
    // These defaults are checked before reading because a view without the matching tags has to
    // keep them.
    EXPECT_EQ(view.m_dwFlags, 6u);
    EXPECT_EQ(view.m_bColour, 1);
    EXPECT_EQ(view.m_clrBase, 1u);
    // Read expects the reader to stand on the opening tag already.
    ASSERT_TRUE(file->NextTag());
    view.Read(*file);
    EXPECT_EQ(view.m_nChassisId, 3);
    EXPECT_EQ(view.m_strLabel, L"Back");
    EXPECT_DOUBLE_EQ(view.m_fHeight, 0.0889);
    EXPECT_DOUBLE_EQ(view.m_fWidth, 0.4826);
    EXPECT_DOUBLE_EQ(view.m_fSpaceL, -0.01);
    EXPECT_DOUBLE_EQ(view.m_fSpaceT, 0.02);
    EXPECT_DOUBLE_EQ(view.m_fSpaceR, 0.03);
    EXPECT_DOUBLE_EQ(view.m_fSpaceB, 0.04);
    // FLAGS 8 replaces the default 6; combining the two would give 14.
    EXPECT_EQ(view.m_dwFlags, CHASSISVIEW_BACK);
    ASSERT_EQ(view.m_items.GetSize(), 2);
    EXPECT_EQ(view.m_items[1]->m_dwFlags, 2048u);
    EXPECT_EQ(view.m_items[0]->m_bNested, 0);
    EXPECT_EQ(view.m_pChassisItem, nullptr);

    // A view without its close tag ends at the end of the data.
    ASSERT_TRUE(file->NextTag());
    CChassisView last;
    last.Read(*file);
    EXPECT_EQ(last.m_nChassisId, 4);
    // No FLAGS came before the data ended, so the default remains.
    EXPECT_EQ(last.m_dwFlags, 6u);

    CChassisView copy(view);
    EXPECT_EQ(copy.m_nChassisId, 3);
    EXPECT_EQ(copy.m_strLabel, L"Back");
    EXPECT_DOUBLE_EQ(copy.m_fSpaceB, 0.04);
    EXPECT_EQ(copy.m_dwFlags, view.m_dwFlags);
    ASSERT_EQ(copy.m_items.GetSize(), 2);
    // Different pointers show that the copy has items of its own.
    EXPECT_NE(copy.m_items[0], view.m_items[0]);
    EXPECT_EQ(copy.m_items[1]->m_nItemId, 2);
}

TEST(ChassisViewTest, DeeplyNestedItemsAreDroppedAndReadingGoesOn) {
    // Deep enough that a reader calling itself once per level, with no bound, could run out of
    // stack.
    constexpr int kDepth = 10000;
    std::string body = "<CHASSISVIEW><CHASSISID>1</CHASSISID>";
    // Ids count up from 0 at the outermost item, so an item's id equals its level.
    for (int i = 0; i < kDepth; ++i) body += "<ITEM><ITEMID>" + std::to_string(i) + "</ITEMID><SUBITEMARRAY>";
    for (int i = 0; i < kDepth; ++i) body += "</SUBITEMARRAY></ITEM>";
    body += "<LABEL>After</LABEL></CHASSISVIEW><CHASSISVIEW><CHASSISID>2</CHASSISID><ITEM><ITEMID>5</ITEMID></ITEM>"
            "</CHASSISVIEW>";
    std::unique_ptr<CFileXML> file(OpenBody(body));
    CChassisView deep, next;
    ASSERT_TRUE(file->NextTag());
    deep.Read(*file);
    // The reader lands on the second view only if all the dropped items were consumed with their
    // close tags.
    ASSERT_TRUE(file->NextTag());
    ASSERT_TRUE(file->IsTag("CHASSISVIEW"));
    next.Read(*file);

    EXPECT_EQ(deep.m_strLabel, L"After");
    ASSERT_EQ(deep.m_items.GetSize(), 1);
    int levels = 0;
    // Walks down the first sub-items and counts the levels that were kept.
    for (const CDrawItem* item = deep.m_items[0]; item != nullptr;
         item = item->m_subItems.IsEmpty() ? nullptr : item->m_subItems[0]) {
        EXPECT_EQ(item->m_nItemId, levels);
        EXPECT_LE(item->m_subItems.GetSize(), 1);
        ++levels;
    }
    // The outermost item is not counted as nested, hence one more than the bound.
    EXPECT_EQ(levels, CDrawItem::kMaxNesting + 1);
    EXPECT_EQ(next.m_nChassisId, 2);
    ASSERT_EQ(next.m_items.GetSize(), 1);
    EXPECT_EQ(next.m_items[0]->m_nItemId, 5);
}

}  // namespace
