// An element kept as read: the matching close tag by its exact name, nesting
// of the same name counted, written back byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "foundation/FileXML.h"
#include "foundation/RawElement.h"
#include "tests/project/RecordText.h"

namespace {

TEST(RawElement, KeepsTheElementUpToItsOwnCloseTag) {
    // A longer name with the same start, and a nested element of the same name.
    const std::string element =
        "<CONNECTION>\n<CONNECTIONID>4</CONNECTIONID>\n<CONNECTIONX>a</CONNECTIONX>\n"
        "<CONNECTION>\n<LENGTH>2.5</LENGTH>\n</CONNECTION>\n<USERLABEL>x &lt; y</USERLABEL>\n</CONNECTION>\n";
    const std::string text = "<CONNECTIONS>\n" + element + "<NEXT>1</NEXT>\n</CONNECTIONS>\n";
    auto in = recordtext::Open(text, "CONNECTION");
    CRawElement raw;
    EXPECT_TRUE(raw.Read(*in));
    EXPECT_EQ(raw.m_strName, "CONNECTION");
    ASSERT_TRUE(in->NextTag());
    EXPECT_TRUE(in->IsTag("NEXT"));  // the reader stands after the element

    const std::string written = recordtext::Write([&](CFileXML& out) { raw.Write(out); });
    EXPECT_EQ(written, element);
}

TEST(RawElement, AnUnclosedElementKeepsNothingAndTheRestIsStillRead) {
    const std::string text = "<CONNECTION>\n<CONNECTIONID>4</CONNECTIONID>\n<CONNECTION>\n</CONNECTION>\n";
    auto in = recordtext::Open(text, "CONNECTION");
    CRawElement raw;
    EXPECT_FALSE(raw.Read(*in));
    EXPECT_EQ(raw.m_strName, "");
    EXPECT_EQ(raw.m_strBytes, "");
    EXPECT_EQ(recordtext::Write([&](CFileXML& out) { raw.Write(out); }), "");
    // The reader stands after the open tag: what follows is not lost.
    ASSERT_TRUE(in->NextTag());
    EXPECT_TRUE(in->IsTag("CONNECTIONID"));
}

TEST(RawElement, AnEmptyElement) {
    auto in = recordtext::Open("<DESIGN></DESIGN><X>1</X>\n", "DESIGN");
    CRawElement raw;
    EXPECT_TRUE(raw.Read(*in));
    EXPECT_EQ(raw.m_strBytes, "");
    EXPECT_EQ(recordtext::Write([&](CFileXML& out) { raw.Write(out); }), "<DESIGN></DESIGN>\n");
    ASSERT_TRUE(in->NextTag());
    EXPECT_TRUE(in->IsTag("X"));
}

}  // namespace
