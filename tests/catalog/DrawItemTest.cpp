// Drawing items: the ITEM record written and read back, the reading rules
// for labels, sizes and element kinds, and deep copies.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalog/DrawItem.h"
#include "catalog/RecordFileUtil.h"
#include "support/Support.h"

using recordfile::Contains;

namespace {

// Reads one ITEM block of a tagged text.
std::unique_ptr<CDrawItem> ReadItem(const std::string& body) {
    // The text has no header, so the reader is started by hand. It refers to body, which lives
    // until the function returns.
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, body.data(), body.size());
    file.Start();
    auto item = std::make_unique<CDrawItem>();
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. Read needs
    // the reader on the ITEM tag.
    EXPECT_TRUE(file.NextTag());
    EXPECT_TRUE(file.IsTag("ITEM"));
    item->Read(file);
    return item;
}

// Compares the fields of the record and then the sub-items level by level. m_bColour is not among
// them, so a difference there goes unnoticed.
void ExpectSameRecord(const CDrawItem& a, const CDrawItem& b) {
    EXPECT_EQ(a.m_nItemId, b.m_nItemId);
    EXPECT_EQ(a.m_nType, b.m_nType);
    EXPECT_EQ(a.m_dwFlags, b.m_dwFlags);
    EXPECT_EQ(a.m_dwStyle, b.m_dwStyle);
    EXPECT_DOUBLE_EQ(a.m_fLocX1, b.m_fLocX1);
    EXPECT_DOUBLE_EQ(a.m_fLocY1, b.m_fLocY1);
    EXPECT_DOUBLE_EQ(a.m_fLocX2, b.m_fLocX2);
    EXPECT_DOUBLE_EQ(a.m_fLocY2, b.m_fLocY2);
    EXPECT_EQ(a.m_clrLine, b.m_clrLine);
    EXPECT_EQ(a.m_clrFill, b.m_clrFill);
    EXPECT_EQ(a.m_clrMesh, b.m_clrMesh);
    EXPECT_EQ(a.m_dwLineAngSize, b.m_dwLineAngSize);
    EXPECT_EQ(a.m_dwTranRadius, b.m_dwTranRadius);
    EXPECT_EQ(a.m_strLabel, b.m_strLabel);
    EXPECT_EQ(a.m_strFont, b.m_strFont);
    EXPECT_EQ(a.m_clrFont, b.m_clrFont);
    EXPECT_EQ(a.m_dwFontAngSize, b.m_dwFontAngSize);
    EXPECT_EQ(a.m_dwFontSpacing, b.m_dwFontSpacing);
    EXPECT_EQ(a.m_nElemType, b.m_nElemType);
    EXPECT_EQ(a.m_strCondition, b.m_strCondition);
    EXPECT_EQ(a.m_nDispOrder, b.m_nDispOrder);
    EXPECT_EQ(a.m_nLinkId, b.m_nLinkId);
    EXPECT_EQ(a.m_nOverId, b.m_nOverId);
    EXPECT_EQ(a.m_dwRuleFlags, b.m_dwRuleFlags);
    EXPECT_DOUBLE_EQ(a.m_fObsH, b.m_fObsH);
    EXPECT_DOUBLE_EQ(a.m_fObsZ, b.m_fObsZ);
    EXPECT_EQ(a.m_qwLayerCode, b.m_qwLayerCode);
    EXPECT_EQ(a.m_bNested, b.m_bNested);
    // Equal counts are required before the loop, which indexes both arrays with the same number.
    ASSERT_EQ(a.m_subItems.GetSize(), b.m_subItems.GetSize());
    for (int i = 0; i < a.m_subItems.GetSize(); ++i) ExpectSameRecord(*a.m_subItems[i], *b.m_subItems[i]);
}

TEST(DrawItemTest, ConstructionDefaults) {
    CDrawItem item;
    // 0x812 is the 2066 that the next test expects as STYLE.
    EXPECT_EQ(item.m_dwStyle, 0x812u);
    EXPECT_EQ(item.m_clrFill, 0xFFFFFFu);
    EXPECT_EQ(item.m_dwLineAngSize, 25u);
    EXPECT_EQ(item.m_dwFontAngSize, 1000u);
    EXPECT_EQ(item.m_nDispOrder, 1);
    EXPECT_EQ(item.m_bColour, 1);
    EXPECT_EQ(item.m_strFont, L"Arial");
    EXPECT_TRUE(item.m_strLabel.IsEmpty());
    EXPECT_EQ(item.m_nType, 0);
    EXPECT_EQ(item.m_bNested, 0);
}

TEST(DrawItemTest, DefaultItemWritesOnlyTheAlwaysFields) {
    CDrawItem item;
    testsupport::TempDir dir;
    const std::string text =
        recordfile::WriteThroughFile(dir, FILE_TYPE_PROJECT, [&](CFileXML& out) { item.Write(out); });
    // FLAGS and LABEL are given with their brackets so that only the whole tag counts, not a
    // longer name containing the word.
    for (const char* absent : {"<FLAGS>", "LINECOLOR", "MESHCOLOR", "TRANRADIUS", "FONTCOLOR", "FONTSPACING",
                               "ELEMTYPE", "CONDITION", "LINKID", "OVERID", "RULEFLAGS", "OBS_H", "OBS_Z",
                               "LAYERCODE", "<LABEL>", "SUBITEMARRAY"})
        EXPECT_FALSE(Contains(text, absent)) << absent;
    // The two size lines are derived from the low halves of the packed fields divided by 100: 1000
    // gives 10 and 25 gives 0.25.
    EXPECT_TRUE(Contains(text,
                         "<ITEM>\n<ITEMID>0</ITEMID>\n<TYPE>0</TYPE>\n<STYLE>2066</STYLE>\n<LOCX1>0</LOCX1>\n"
                         "<LOCY1>0</LOCY1>\n<LOCX2>0</LOCX2>\n<LOCY2>0</LOCY2>\n<FILLCOLOR>16777215</FILLCOLOR>\n"
                         "<LINEANGSIZE>25</LINEANGSIZE>\n<FONT>Arial</FONT>\n<FONTANGSIZE>1000</FONTANGSIZE>\n"
                         "<DISPORDER>1</DISPORDER>\n<FONTSIZE>10</FONTSIZE>\n<LINESIZE>0.25</LINESIZE>\n</ITEM>\n"))
        << text;
}

// Gives nearly every field a value other than its default, since a field left at its default would
// look right even if it were never written.
TEST(DrawItemTest, EveryFieldRoundTripsWithSubItems) {
    CDrawItem item;
    item.m_nItemId = 7;
    item.m_nType = 5;
    item.m_dwFlags = 0x20003;
    item.m_dwStyle = 0x20812;
    item.m_fLocX1 = 0.5;
    item.m_fLocY1 = 0.25;
    item.m_fLocX2 = 2.125;
    item.m_fLocY2 = 1.75;
    item.m_clrLine = 0x102030;
    item.m_clrFill = 0x405060;
    item.m_clrMesh = 0x708090;
    // Two values share this field. The low half, 150, is also written as LINESIZE 1.5; the high
    // half, 4500, must survive when LINESIZE is read back.
    item.m_dwLineAngSize = (4500u << 16) | 150u;
    item.m_dwTranRadius = 12;
    // The angle brackets must be escaped on writing, or they would be read as a tag.
    item.m_strLabel = L"Port <1>";
    item.m_strFont = L"Tahoma";
    item.m_clrFont = 0xFF;
    item.m_dwFontAngSize = (3u << 16) | 850u;
    item.m_dwFontSpacing = 2;
    item.m_nElemType = 5;  // kept: FLAGS has 0x20000
    item.m_strCondition = L"$PROP5$==$OPT1$";
    item.m_nDispOrder = 3;
    item.m_nLinkId = 11;
    item.m_nOverId = 4;
    item.m_dwRuleFlags = 0x46;
    item.m_fObsH = 2.5;
    item.m_fObsZ = 0.75;
    // This is 2 to the power of 32, so a value cut to 32 bits would come back as 0.
    item.m_qwLayerCode = 0x100000000ull;
    auto* sub = new CDrawItem;
    sub->m_nItemId = 8;
    // Reading marks each sub-item as nested, so the mark is set by hand here to make the
    // comparison hold.
    sub->m_bNested = 1;
    auto* subSub = new CDrawItem;
    subSub->m_nItemId = 9;
    subSub->m_bNested = 1;
    sub->m_subItems.Add(subSub);
    item.m_subItems.Add(sub);

    // Declared before the reader, so the reader is destroyed first and has let go of its file when
    // the directory is removed.
    testsupport::TempDir dir;
    std::unique_ptr<CFileXML> reader;
    const std::string text =
        recordfile::WriteThroughFile(dir, FILE_TYPE_PROJECT, [&](CFileXML& out) { item.Write(out); }, &reader);
    EXPECT_TRUE(Contains(text, "<FONTSIZE>8.5</FONTSIZE>\n<LINESIZE>1.5</LINESIZE>\n<SUBITEMARRAY>\n<ITEM>"));
    EXPECT_TRUE(Contains(text, "</ITEM>\n</SUBITEMARRAY>\n</ITEM>\n"));
    ASSERT_TRUE(reader->NextTag());
    ASSERT_TRUE(reader->IsTag("ITEM"));
    CDrawItem back;
    back.Read(*reader);
    ExpectSameRecord(back, item);
    // Nothing may be left after the item: both inner blocks and SUBITEMARRAY have been consumed.
    EXPECT_FALSE(reader->NextTag());

    // A deep copy equals its source and owns its own sub-items.
    CDrawItem copy(item);
    ExpectSameRecord(copy, item);
    // Compares addresses; the content was compared just above.
    EXPECT_NE(copy.m_subItems[0], item.m_subItems[0]);
}

TEST(DrawItemTest, ReadingRules) {
    // The first LABEL wins, and SPEC can fill the label as well. RULELABEL counts only for element
    // type 2. Type 5 falls back to 0 unless FLAGS has 131072, which is 0x20000, and that flag may
    // follow the type in the text.
    struct Case {
        const char* body;
        const wchar_t* label;
        int32_t elemType;
    } cases[] = {
        {"<ITEM><LABEL>First</LABEL><LABEL>Second</LABEL></ITEM>", L"First", 0},
        {"<ITEM><SPEC>Spec</SPEC></ITEM>", L"Spec", 0},
        {"<ITEM><RULELABEL>Rule</RULELABEL></ITEM>", L"", 0},
        {"<ITEM><ELEMTYPE>2</ELEMTYPE><RULELABEL>Rule</RULELABEL></ITEM>", L"Rule", 2},
        {"<ITEM><ELEMTYPE>5</ELEMTYPE></ITEM>", L"", 0},
        {"<ITEM><ELEMTYPE>5</ELEMTYPE><FLAGS>131072</FLAGS></ITEM>", L"", 5},
        {"<ITEM><ELEMTYPE>6</ELEMTYPE><UNKNOWN>1</UNKNOWN></ITEM>", L"", 6},
    };
    for (const Case& c : cases) {
        auto item = ReadItem(c.body);
        EXPECT_EQ(item->m_strLabel, c.label) << c.body;
        EXPECT_EQ(item->m_nElemType, c.elemType) << c.body;
    }
    // FONTSIZE and LINESIZE replace the low halves and keep the high ones.
    auto sized = ReadItem(
        "<ITEM><FONTANGSIZE>197608</FONTANGSIZE><LINEANGSIZE>65561</LINEANGSIZE>"
        "<FONTSIZE>12.5</FONTSIZE><LINESIZE>0.754</LINESIZE></ITEM>");
    // 197608 is 3 * 65536 + 1000. FONTSIZE 12.5 turns the 1000 into 1250 and leaves the 3 alone.
    EXPECT_EQ(sized->m_dwFontAngSize, (3u << 16) | 1250u);
    // 65561 is 65536 + 25. LINESIZE 0.754 is 75.4 hundredths, kept as 75.
    EXPECT_EQ(sized->m_dwLineAngSize, (1u << 16) | 75u);
    // Nested blocks become sub-items, inside SUBITEMARRAY or not.
    auto nested = ReadItem(
        "<ITEM><ITEMID>1</ITEMID><ITEM><ITEMID>2</ITEMID></ITEM><SUBITEMARRAY><ITEM><ITEMID>3</ITEMID>"
        "<ITEM><ITEMID>4</ITEMID></ITEM></ITEM></SUBITEMARRAY><TYPE>8</TYPE></ITEM>");
    // TYPE follows the nested blocks, so it must still reach the outer item.
    EXPECT_EQ(nested->m_nType, 8);
    // SUBITEMARRAY adds no level of its own: items 2 and 3 are siblings, and 4 lies below 3.
    ASSERT_EQ(nested->m_subItems.GetSize(), 2);
    EXPECT_EQ(nested->m_subItems[0]->m_nItemId, 2);
    EXPECT_EQ(nested->m_subItems[1]->m_nItemId, 3);
    EXPECT_EQ(nested->m_subItems[1]->m_bNested, 1);
    ASSERT_EQ(nested->m_subItems[1]->m_subItems.GetSize(), 1);
    EXPECT_EQ(nested->m_subItems[1]->m_subItems[0]->m_nItemId, 4);
}

// ExchangeFields handles the fields without the ITEM tags around them, so another block name can
// enclose the same record.
TEST(DrawItemTest, ExchangeFieldsServesTheGroupBlocks) {
    CDrawItem frame;
    frame.m_clrFill = 0x123456;
    frame.m_nType = 4;
    testsupport::TempDir dir;
    std::unique_ptr<CFileXML> reader;
    recordfile::WriteThroughFile(
        dir, FILE_TYPE_PROJECT,
        [&](CFileXML& out) {
            // The caller writes both enclosing tags itself, and the close tag has to match the
            // name the reading loop stops at.
            out.WriteTag("FRAMEITEM");
            frame.ExchangeFields(out);
            out.WriteTag("/FRAMEITEM");
        },
        &reader);
    ASSERT_TRUE(reader->NextTag());
    ASSERT_TRUE(reader->IsTag("FRAMEITEM"));
    // Reading takes one field per call, so the loop moves to the next tag and calls ExchangeFields
    // again until it meets the close tag.
    CDrawItem back;
    while (reader->NextTag("/FRAMEITEM")) back.ExchangeFields(*reader);
    ExpectSameRecord(back, frame);
}

}  // namespace
