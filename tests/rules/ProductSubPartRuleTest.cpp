// The sub-part rule record: its fields, its own block end or its sub-part's,
// and its copy.

#include <gtest/gtest.h>

#include <string>

#include "foundation/FileXML.h"
#include "rules/ProductSubPartRule.h"

namespace {

// Runs sub-part rule records through CFileXML in memory, in both directions. The reading test
// moves the file onto an opening tag before each Read, and Read leaves it on the end tag that
// stopped it, so one file can supply two records in turn. The writing test closes the file before
// it takes the buffer and compares the whole text, tag order and line ends included.
TEST(ProductSubPartRule, ReadsToEitherEndTag) {
    const std::string text =
        "<SUBPARTRULE><RULEID>5</RULEID><PARTID>2097303</PARTID><CONDITION>$TRUE$</CONDITION>"
        "<EFFECT>QTY=2</EFFECT><FLAGS>-3</FLAGS><OTHER>9</OTHER></SUBPARTRULE>"
        "<SUBPART><RULEID>6</RULEID><EFFECT>QTY=1</EFFECT></SUBPART><RULEID>99</RULEID>";
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    ASSERT_TRUE(file.NextTag());
    CProductSubPartRule first;
    first.Read(file);
    EXPECT_EQ(first.m_nRuleId, 5);
    EXPECT_EQ(first.m_nPartId, 2097303);
    EXPECT_EQ(first.m_strCondition, L"$TRUE$");
    EXPECT_EQ(first.m_strEffect, L"QTY=2");
    EXPECT_EQ(first.m_nFlags, -3);
    EXPECT_TRUE(file.IsTag("/SUBPARTRULE"));

    // Read left the file on /SUBPARTRULE, so one step reaches the SUBPART opening tag.
    ASSERT_TRUE(file.NextTag());
    CProductSubPartRule second;
    second.Read(file);
    EXPECT_EQ(second.m_nRuleId, 6);  // stopped at /SUBPART, not at the later RULEID
    EXPECT_TRUE(second.m_strCondition.IsEmpty());
    EXPECT_TRUE(file.IsTag("/SUBPART"));

    CProductSubPartRule copy(first);
    EXPECT_EQ(copy.m_strEffect, L"QTY=2");
    EXPECT_EQ(copy.m_nFlags, -3);
}

TEST(ProductSubPartRule, WritesEveryField) {
    CProductSubPartRule rule;
    // 0x20007 is 2 * 65536 + 7, written in decimal as 131079 below.
    rule.m_nRuleId = 0x20007;
    rule.m_strEffect = L"QTY=$PROP(4)$";
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    rule.Exchange(out);
    out.Close();
    const std::string text(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
    EXPECT_EQ(text,
              "<RULEID>131079</RULEID>\n<PARTID>0</PARTID>\n<CONDITION></CONDITION>\n<EFFECT>QTY=$PROP(4)$</EFFECT>\n"
              "<FLAGS>0</FLAGS>\n");
}

}  // namespace
