// Workspaces (defaults, the user's template, the heat-map values, the point
// slots) and design groups (the two draw items, nested groups).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "project/EquipGroup.h"
#include "project/User.h"
#include "project/Workspace.h"
#include "support/Support.h"
#include "tests/project/RecordText.h"

using recordtext::Contains;

namespace {

// Each record is driven through its text form: the write helpers turn a live object into a string,
// the read helpers open a string on its outer element and let the object take in the children, and
// the tests compare fields or text on either side of that trip. Workspace cases run under the
// application fixture because a new workspace takes values from the user held in theApp. Group
// cases need no such state. Writing a group is not a pure read of it, since its label item is
// brought up to the group's label on the way.
std::string WriteWorkspace(CWorkspace& workspace) {
    return recordtext::Write([&](CFileXML& out) { workspace.Write(out); });
}

void ReadWorkspace(CWorkspace& workspace, const std::string& text) {
    auto in = recordtext::Open(text, "WORKSPACE");
    workspace.Read(*in);
}

// Compared as one string, so element order, line breaks and number formatting all count: the scale
// 10.0 has to appear as 10. A zero SPACEID, COLOR or FLAGS is still written here, unlike in a draw
// item, whose zero FLAGS is left out.
const char kDefaultWorkspace[] =
    "<WORKSPACE>\n<SPACEID>0</SPACEID>\n<LABEL>Workspace</LABEL>\n<COLOR>0</COLOR>\n<FLAGS>0</FLAGS>\n"
    "<HM_SCALE>10</HM_SCALE>\n<HM_DISP>-75</HM_DISP>\n<HM_USER>-65</HM_USER>\n<HM_BLUE>-75</HM_BLUE>\n"
    "<HM_RADIO>196610</HM_RADIO>\n<HM_VIZ_H>1</HM_VIZ_H>\n<HM_TRANS>25</HM_TRANS>\n<HM_OFFSET>-10</HM_OFFSET>\n"
    "</WORKSPACE>\n";

class Workspace : public testsupport::AppFixture {};

TEST_F(Workspace, DefaultsWithoutAUserTemplate) {
    CWorkspace workspace;
    EXPECT_EQ(WriteWorkspace(workspace), kDefaultWorkspace);  // NUMPTS 0: no NUMPTS, no POINTS
    CWorkspace copy;
    ReadWorkspace(copy, kDefaultWorkspace);
    EXPECT_EQ(WriteWorkspace(copy), kDefaultWorkspace);

    CUser user;  // a user record without a template changes nothing
    theApp.m_pUser = &user;
    CWorkspace withUser;
    EXPECT_EQ(WriteWorkspace(withUser), kDefaultWorkspace);
}

TEST_F(Workspace, CopiesTheUsersTemplate) {
    CUser user;
    // The template is built before the user is installed, so it cannot copy from itself. Every
    // value set below differs from the default, which lets the checks tell a copied field from one
    // left alone: transparency 40 against 25, for instance, or scale 3 against 10.
    user.m_pWorkspace = new CWorkspace;
    CWorkspace& model = *user.m_pWorkspace;
    model.m_nSpaceId = 4;
    model.m_strLabel = L"Template";
    model.m_dwColor = 0xFF;
    model.m_dwFlags = 0x21;
    model.m_fHmScale = 3;
    model.m_fHmUser = -60;
    model.m_fHmBlue = -70;
    model.m_fHmDisp = -80;
    model.m_dwHmRadio = 0x10001;
    model.m_fHmVizH = 1.5;
    model.m_nHmTrans = 40;
    model.m_fHmOffset = -5;
    // The user has to be in place before the next workspace is constructed, because the template
    // is taken over during construction and not by a later call.
    theApp.m_pUser = &user;
    CWorkspace workspace;
    EXPECT_EQ(workspace.m_dwFlags, 0x21u);
    EXPECT_EQ(workspace.m_fHmUser, -60);
    EXPECT_EQ(workspace.m_fHmBlue, -70);
    EXPECT_EQ(workspace.m_fHmDisp, -80);
    EXPECT_EQ(workspace.m_dwHmRadio, 0x10001u);
    EXPECT_EQ(workspace.m_fHmVizH, 1.5);
    EXPECT_EQ(workspace.m_nHmTrans, 40);
    EXPECT_EQ(workspace.m_fHmOffset, -5);
    // Not from the template: the id, label, colour and scale.
    EXPECT_EQ(workspace.m_nSpaceId, 0);
    EXPECT_EQ(workspace.m_strLabel, L"Workspace");
    EXPECT_EQ(workspace.m_dwColor, 0u);
    EXPECT_EQ(workspace.m_fHmScale, 10.0);
    // The user is a local object, so the global pointer is cleared before that object is
    // destroyed.
    theApp.m_pUser = nullptr;
}

// All eight heat-map defaults are non-zero, so a writer that skipped zeros would lose data:
// without HM_TRANS in the text, a fresh workspace would come back with 25 instead of 0.
TEST_F(Workspace, ZeroHeatMapValuesSurviveARoundTrip) {
    CWorkspace workspace;
    workspace.m_fHmDisp = 0;
    workspace.m_fHmUser = 0;
    workspace.m_fHmBlue = 0;
    workspace.m_dwHmRadio = 0;
    workspace.m_fHmVizH = 0;
    workspace.m_nHmTrans = 0;
    workspace.m_fHmOffset = 0;
    workspace.m_fHmScale = 0;
    const std::string text = WriteWorkspace(workspace);
    for (const char* element : {"<HM_SCALE>0</HM_SCALE>", "<HM_DISP>0</HM_DISP>", "<HM_USER>0</HM_USER>",
                                "<HM_BLUE>0</HM_BLUE>", "<HM_RADIO>0</HM_RADIO>", "<HM_VIZ_H>0</HM_VIZ_H>",
                                "<HM_TRANS>0</HM_TRANS>", "<HM_OFFSET>0</HM_OFFSET>"})
        EXPECT_TRUE(Contains(text, element)) << element;
    CWorkspace copy;
    ReadWorkspace(copy, text);
    EXPECT_EQ(copy.m_nHmTrans, 0);
    EXPECT_EQ(copy.m_fHmOffset, 0);
    EXPECT_EQ(copy.m_dwHmRadio, 0u);
    EXPECT_EQ(copy.m_fHmDisp, 0);
    EXPECT_EQ(copy.m_fHmVizH, 0);
    // Writing the copy again also covers the scale, user and blue values, which are not compared
    // field by field above.
    EXPECT_EQ(WriteWorkspace(copy), text);
}

TEST_F(Workspace, PointsRoundTrip) {
    CWorkspace workspace;
    workspace.m_nSpaceId = 2;
    workspace.m_strLabel = L"Floor 2";
    workspace.m_nNumPts = 3;
    workspace.m_points[0] = CPoint(0, 0);
    workspace.m_points[1] = CPoint(-120, 40);
    // The largest signed 32-bit value must come back digit for digit; a single-precision float
    // would turn it into 2147483648.
    workspace.m_points[2] = CPoint(300, 2147483647);
    workspace.m_points[3] = CPoint(5, 5);  // beyond NUMPTS: not written
    const std::string text = WriteWorkspace(workspace);
    // The count stands among the leading elements and the points come after the last heat-map
    // value, so a reader going through the text in order knows the count before it meets the first
    // point.
    EXPECT_TRUE(Contains(text, "<FLAGS>0</FLAGS>\n<NUMPTS>3</NUMPTS>\n<HM_SCALE>"));
    EXPECT_TRUE(Contains(text, "</HM_OFFSET>\n<POINTS>\n<POINT>0:0</POINT>\n<POINT>-120:40</POINT>\n"
                               "<POINT>300:2147483647</POINT>\n</POINTS>\n</WORKSPACE>\n"));
    CWorkspace copy;
    ReadWorkspace(copy, text);
    EXPECT_EQ(copy.m_nNumPts, 3);
    EXPECT_EQ(copy.m_points[1], CPoint(-120, 40));
    // The text holds no fourth point, so this slot keeps the origin it was constructed with.
    EXPECT_EQ(copy.m_points[3], CPoint(0, 0));
    EXPECT_EQ(WriteWorkspace(copy), text);
}

TEST_F(Workspace, TooManyPointsReadIntoTheNineSlots) {
    // The declared count, 12, and the points present, 11, disagree, and both exceed the slots. The
    // count is cut to 9 and point i lands in slot i - 1, so the last one kept is 9:-9 in slot 8;
    // points 10 and 11 are dropped.
    std::string text = "<WORKSPACE>\n<NUMPTS>12</NUMPTS>\n<POINTS>\n";
    for (int i = 1; i <= 11; ++i) text += "<POINT>" + std::to_string(i) + ":" + std::to_string(-i) + "</POINT>\n";
    text += "</POINTS>\n</WORKSPACE>\n";
    CWorkspace workspace;
    ReadWorkspace(workspace, text);
    EXPECT_EQ(workspace.m_nNumPts, 9);
    EXPECT_EQ(workspace.m_points[8], CPoint(9, -9));
    const std::string written = WriteWorkspace(workspace);
    EXPECT_TRUE(Contains(written, "<NUMPTS>9</NUMPTS>"));
    EXPECT_TRUE(Contains(written, "<POINT>9:-9</POINT>\n</POINTS>"));
    EXPECT_FALSE(Contains(written, "<POINT>10:"));

    // A negative count reads as zero, and the point that follows does not raise it. With no points
    // the writer leaves out the whole POINTS block.
    CWorkspace negative;
    ReadWorkspace(negative, "<WORKSPACE>\n<NUMPTS>-4</NUMPTS>\n<POINT>1:1</POINT>\n</WORKSPACE>\n");
    EXPECT_EQ(negative.m_nNumPts, 0);
    EXPECT_FALSE(Contains(WriteWorkspace(negative), "POINTS"));
}

// --- design groups ---

std::string WriteGroup(CEquipGroup& group) {
    return recordtext::Write([&](CFileXML& out) { group.Write(out); });
}

// Nested groups carry the same tag name as the group itself, so Read has to tell its own closing
// tag from those of the groups inside it.
void ReadGroup(CEquipGroup& group, const std::string& text) {
    auto in = recordtext::Open(text, "EQUIPGROUP");
    group.Read(*in);
}

TEST(EquipGroup, DefaultsAndItsTwoDrawItems) {
    CEquipGroup group;
    EXPECT_EQ(group.m_nGroupId, 0);
    EXPECT_EQ(group.m_strLabel, L"Design Group");
    EXPECT_EQ(group.m_dwFlags, 0x120u);
    EXPECT_EQ(group.m_frameItem.m_nType, 1);
    EXPECT_EQ(group.m_frameItem.m_dwFlags, 0x1u);
    EXPECT_EQ(group.m_labelItem.m_nType, 1);
    EXPECT_EQ(group.m_labelItem.m_dwFlags, 0u);
    EXPECT_EQ(group.m_labelItem.m_strLabel, L"Design Group");
    // The style is compared with a fresh draw item, so this check follows that type's default,
    // while the text below pins the number 2066.
    EXPECT_EQ(group.m_frameItem.m_dwStyle, CDrawItem().m_dwStyle);

    // The two draw items differ in two elements: the frame writes FLAGS 1 and no LABEL, the label
    // item writes its LABEL and omits a zero FLAGS. The group's own 288 is 0x120 in decimal.
    const std::string golden =
        "<EQUIPGROUP>\n<GROUPID>0</GROUPID>\n<LABEL>Design Group</LABEL>\n<FLAGS>288</FLAGS>\n<COLOR>0</COLOR>\n"
        "<FRAMEITEM>\n<ITEMID>0</ITEMID>\n<TYPE>1</TYPE>\n<FLAGS>1</FLAGS>\n<STYLE>2066</STYLE>\n<LOCX1>0</LOCX1>\n"
        "<LOCY1>0</LOCY1>\n<LOCX2>0</LOCX2>\n<LOCY2>0</LOCY2>\n<FILLCOLOR>16777215</FILLCOLOR>\n"
        "<LINEANGSIZE>25</LINEANGSIZE>\n<FONT>Arial</FONT>\n<FONTANGSIZE>1000</FONTANGSIZE>\n<DISPORDER>1</DISPORDER>\n"
        "<FONTSIZE>10</FONTSIZE>\n<LINESIZE>0.25</LINESIZE>\n</FRAMEITEM>\n"
        "<LABELITEM>\n<ITEMID>0</ITEMID>\n<TYPE>1</TYPE>\n<STYLE>2066</STYLE>\n<LOCX1>0</LOCX1>\n<LOCY1>0</LOCY1>\n"
        "<LOCX2>0</LOCX2>\n<LOCY2>0</LOCY2>\n<FILLCOLOR>16777215</FILLCOLOR>\n<LINEANGSIZE>25</LINEANGSIZE>\n"
        "<FONT>Arial</FONT>\n<FONTANGSIZE>1000</FONTANGSIZE>\n<DISPORDER>1</DISPORDER>\n<LABEL>Design Group</LABEL>\n"
        "<FONTSIZE>10</FONTSIZE>\n<LINESIZE>0.25</LINESIZE>\n</LABELITEM>\n</EQUIPGROUP>\n";
    EXPECT_EQ(WriteGroup(group), golden);
    CEquipGroup copy;
    ReadGroup(copy, golden);
    EXPECT_EQ(WriteGroup(copy), golden);
}

TEST(EquipGroup, RoundTripWithColourAndLabel) {
    CEquipGroup group;
    group.m_nGroupId = 6;
    group.m_strLabel = L"Rack row B";
    group.m_dwFlags = 0x21;
    // The group's COLOR element comes from the frame item's line colour: 0x0000FF is written as
    // 255 and returns to the same member on reading.
    group.m_frameItem.m_clrLine = 0x0000FF;
    group.m_frameItem.m_fLocX1 = 10;
    group.m_frameItem.m_fLocY2 = 250.5;
    group.m_labelItem.m_clrFont = 0x123456;
    // Until this call the label item still holds "Design Group", because assigning the group's
    // label does not touch it.
    const std::string text = WriteGroup(group);
    EXPECT_TRUE(Contains(text, "<COLOR>255</COLOR>\n<FRAMEITEM>\n"));
    EXPECT_EQ(group.m_labelItem.m_strLabel, L"Rack row B");  // written with the group's label

    CEquipGroup copy;
    ReadGroup(copy, text);
    EXPECT_EQ(copy.m_nGroupId, 6);
    EXPECT_EQ(copy.m_strLabel, L"Rack row B");
    EXPECT_EQ(copy.m_dwFlags, 0x21u);
    EXPECT_EQ(copy.m_frameItem.m_clrLine, 0x0000FFu);
    EXPECT_EQ(copy.m_frameItem.m_fLocY2, 250.5);
    EXPECT_EQ(copy.m_labelItem.m_clrFont, 0x123456u);
    EXPECT_EQ(copy.m_labelItem.m_strLabel, L"Rack row B");
    EXPECT_EQ(copy.m_nNestedGroups, 0);
    EXPECT_EQ(WriteGroup(copy), text);
}

TEST(EquipGroup, LabelItemTakesTheGroupLabelAfterReading) {
    CEquipGroup group;
    // The item's own label comes later in the text than the group's and still loses. A copy made
    // as soon as the group's LABEL was met could be overwritten by "Stale".
    ReadGroup(group, "<EQUIPGROUP>\n<LABEL>North</LABEL>\n<LABELITEM>\n<LABEL>Stale</LABEL>\n</LABELITEM>\n"
                     "</EQUIPGROUP>\n");
    EXPECT_EQ(group.m_strLabel, L"North");
    EXPECT_EQ(group.m_labelItem.m_strLabel, L"North");
}

TEST(EquipGroup, NestedGroupsAreCountedAndDropped) {
    // Only direct children count: groups 2 and 4 make two, while group 3 belongs to group 2. The
    // inner GROUPID and LABEL elements share their names with the outer ones and must not reach
    // the outer group, yet the outer LABEL after them must still be taken.
    const std::string text =
        "<EQUIPGROUP>\n<GROUPID>1</GROUPID>\n"
        "<EQUIPGROUP>\n<GROUPID>2</GROUPID>\n<EQUIPGROUP>\n<GROUPID>3</GROUPID>\n</EQUIPGROUP>\n"
        "<LABEL>inner</LABEL>\n</EQUIPGROUP>\n"
        "<EQUIPGROUP>\n<GROUPID>4</GROUPID>\n</EQUIPGROUP>\n"
        "<LABEL>outer</LABEL>\n</EQUIPGROUP>\n<GROUPID>99</GROUPID>\n";
    CEquipGroup group;
    auto in = recordtext::Open(text, "EQUIPGROUP");
    group.Read(*in);
    EXPECT_EQ(group.m_nNestedGroups, 2);
    EXPECT_EQ(group.m_nGroupId, 1);
    EXPECT_EQ(group.m_strLabel, L"outer");
    // Had Read gone past its own closing tag, the trailing 99 would have been consumed and could
    // have replaced the id 1.
    ASSERT_TRUE(in->NextTag());
    EXPECT_STREQ(in->GetTag(), "GROUPID");  // the reader stopped at the group's own close
}

TEST(EquipGroup, DeepNestingReadsWithoutRecursion) {
    // A reader that called itself for each level would need a stack frame per level and could
    // exhaust the stack at this depth.
    constexpr int kDepth = 100000;
    std::string text;
    // An opening and a closing line take 13 + 14 = 27 characters, so 28 per level leaves enough
    // spare for the outer elements too, and the string grows without reallocating.
    text.reserve(size_t(kDepth) * 28 + 64);
    text += "<EQUIPGROUP>\n<GROUPID>1</GROUPID>\n";
    for (int i = 0; i < kDepth; ++i) text += "<EQUIPGROUP>\n";
    for (int i = 0; i < kDepth; ++i) text += "</EQUIPGROUP>\n";
    text += "<LABEL>survived</LABEL>\n</EQUIPGROUP>\n";
    CEquipGroup group;
    auto in = recordtext::Open(text, "EQUIPGROUP");
    group.Read(*in);
    // However deep the nesting goes, the outer group has one direct child, so the count is 1.
    EXPECT_EQ(group.m_nNestedGroups, 1);
    EXPECT_EQ(group.m_strLabel, L"survived");

    // Unclosed nesting ends with the text.
    CEquipGroup open;
    // The label lies in the innermost group, so the outer one keeps its default. Read has to
    // return when the text runs out, as no closing tag will come.
    auto unclosed = recordtext::Open("<EQUIPGROUP>\n<EQUIPGROUP>\n<EQUIPGROUP>\n<LABEL>x</LABEL>\n", "EQUIPGROUP");
    open.Read(*unclosed);
    EXPECT_EQ(open.m_nNestedGroups, 1);
    EXPECT_EQ(open.m_strLabel, L"Design Group");
}

}  // namespace
