// Passing over a block whole: same-name blocks inside, a field named like the
// block, and a block that is never closed.

#include <gtest/gtest.h>

#include <string>

#include "foundation/FileXML.h"

namespace {

// The tag the reader stands on after it skipped the first block.
std::string TagAfterSkip(const std::string& text, const char* name) {
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    EXPECT_TRUE(file.NextTag());
    EXPECT_TRUE(file.IsTag(name));
    file.SkipBlock(name);
    return file.NextTag() ? file.GetTag() : std::string("<end>");
}

TEST(FileXMLSkipBlock, NestedSameNameBlocksAreCounted) {
    EXPECT_EQ(TagAfterSkip("<ITEM>\n<ITEM>\n<X>1</X>\n<ITEM>\n</ITEM>\n</ITEM>\n<Y>2</Y>\n</ITEM>\n<NEXT>3</NEXT>\n", "ITEM"),
              "NEXT");
}

TEST(FileXMLSkipBlock, FieldNamedLikeTheBlockOpensOneLevel) {
    // TRAFFIC is also the old traffic id tag: the field inside is a level of its own.
    EXPECT_EQ(TagAfterSkip("<TRAFFIC>\n<TRAFFIC>7</TRAFFIC>\n<PAYLOAD>1</PAYLOAD>\n</TRAFFIC>\n<PORTID>4</PORTID>\n", "TRAFFIC"),
              "PORTID");
}

TEST(FileXMLSkipBlock, UnclosedBlockRunsToTheEnd) {
    EXPECT_EQ(TagAfterSkip("<SUBPART>\n<SUBPART>\n</SUBPART>\n<PARTID>1</PARTID>\n", "SUBPART"), "<end>");
}

}  // namespace
