// The folders stand in floors: every #include "..." of the product code goes
// along an arrow that docs/architecture.md allows.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "layering/IncludeMap.h"

namespace {

// The macro must expand to a string literal, as it is joined with the literal after it.
const std::string kRoot = HALCYRIN_TEST_DATA "/../..";

// A file that cannot be opened gives an empty text, which ParseIncludeMap then refuses for lack of
// a block.
std::string ReadMapText() {
    std::ifstream in(kRoot + "/docs/architecture.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives platform floor 0, foundation and resources floor 1, catalog floor 2 and ui floor 3, with
// one exception for a single catalog file.
const char* const kSmallMap =
    "# Map\n"
    "```include-map\n"
    "floors: platform < foundation resources < catalog < ui\n"
    "exception catalog/Part.cpp -> ui: the part owns its buttons\n"
    "```\n";

IncludeMap SmallMap() {
    IncludeMap map;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(ParseIncludeMap(kSmallMap, map, error)) << error;
    return map;
}

}  // namespace

TEST(IncludeMapTest, TheProductFoldersFollowTheMap) {
    IncludeMap map;
    std::string error;
    ASSERT_TRUE(ParseIncludeMap(ReadMapText(), map, error)) << error;
    // A map that parses but names few folders would leave product code unchecked and still pass,
    // so a minimum size is required.
    ASSERT_GE(map.floorOf.size(), 9u);
    const std::vector<std::string> failures = CheckTreeIncludes(kRoot, map);
    std::string all;
    // The failures are joined so that one run shows the whole list.
    for (const std::string& failure : failures) all += failure + "\n";
    EXPECT_TRUE(failures.empty()) << all;
}

TEST(IncludeMapTest, EachIncludeIsCheckedAgainstTheFloors) {
    const IncludeMap map = SmallMap();
    struct Case {
        const char* file;
        const char* text;
        const char* failure;  // "" when the file passes
    } cases[] = {
        {"catalog/Port.cpp", "#include \"catalog/Port.h\"\n#include \"platform/base/String.h\"\n", ""},
        {"catalog/Port.cpp", "#include <vector>\n\n#include \"ui/QuorvelButton.h\"\n",
         "catalog/Port.cpp:3: #include \"ui/QuorvelButton.h\": catalog may not include ui, a higher floor"},
        {"catalog/Part.cpp", "#include \"ui/PropertyButton.h\"\n", ""},
        {"foundation/Money.cpp", "#include \"resources/Strings.h\"\n", ""},
        {"resources/Strings.cpp", "  #  include \"foundation/Text.h\"\n", ""},
        {"platform/base/Array.cpp", "#include \"foundation/Tolerance.h\"\n",
         "platform/base/Array.cpp:1: #include \"foundation/Tolerance.h\": platform may not include foundation, a higher floor"},
        {"platform/base/Array.cpp", "#include \"base/String.h\"\n",
         "platform/base/Array.cpp:1: #include \"base/String.h\" names no folder of the map"},
        {"catalog/Port.cpp", "// #include \"ui/Gone.h\" in a comment is no include\n", ""},
    };
    for (const Case& c : cases) {
        std::set<std::pair<std::string, std::string>> used;
        const std::vector<std::string> failures = CheckFileIncludes(c.file, c.text, map, used);
        if (*c.failure == 0) {
            EXPECT_TRUE(failures.empty()) << c.file << ": " << (failures.empty() ? "" : failures[0]);
        } else {
            // Fatal, because the next line reads failures[0], which an empty list does not have.
            ASSERT_EQ(failures.size(), 1u) << c.file << " " << c.text;
            EXPECT_EQ(failures[0], c.failure);
        }
    }
}

// Three refusals: no block, an exception without a colon and reason, and an exception whose file
// lies in folder c, which is on no floor. Each uses its own map because parsing does not clear
// one.
TEST(IncludeMapTest, AMapWithoutReasonsOrFloorsIsRefused) {
    IncludeMap map;
    std::string error;
    EXPECT_FALSE(ParseIncludeMap("no block here\n", map, error));
    EXPECT_FALSE(error.empty());
    IncludeMap noReason;
    EXPECT_FALSE(ParseIncludeMap("```include-map\nfloors: a < b\nexception a/x.cpp -> b\n```\n", noReason, error));
    EXPECT_NE(error.find("exception a/x.cpp -> b"), std::string::npos) << error;
    IncludeMap unknownFolder;
    EXPECT_FALSE(
        ParseIncludeMap("```include-map\nfloors: a < b\nexception c/x.cpp -> b: why\n```\n", unknownFolder, error));
}
