// The stored form of tagged files: header bytes, the fixtures of odd files, the
// scanner and the type check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileXMLTestUtil.h"
#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "platform/base/Time.h"
#include "support/Support.h"

using namespace testsupport;
using fxtest::Text;

namespace {

// Kept apart from the root element because a FXF_PROLOG_ONLY writer emits this one line and then
// goes straight to the body tags.
const std::string kProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

class FileXMLFormat : public AppFixture {};

// FXF_FIXED_HEADER pins the date and both versions, so the whole output can be compared byte for
// byte. The user organisation is still taken from SetClientId, which is why 7 turns up in the
// text.
TEST_F(FileXMLFormat, FixedHeaderIsExact) {
    SetClientId(7);
    CFileXML file(FXF_WRITE | FXF_NO_COMPRESS | FXF_FIXED_HEADER, FILE_TYPE_PROJECT);
    int32_t id = 42;
    file.ExchangeInt("ID", id);
    uint32_t length = file.Close();
    EXPECT_EQ(Text(file),
              kProlog +
                  "<QUORVEL_FILE_EX>\n"
                  "<FILE_TYPE>5</FILE_TYPE>\n"
                  "<FILE_VERSION>0</FILE_VERSION>\n"
                  "<FILE_DATE>2000-01-01:12:00:00</FILE_DATE>\n"
                  "<APPLICATION>0</APPLICATION>\n"
                  "<APP_VERSION>0</APP_VERSION>\n"
                  "<USER_ORG>7</USER_ORG>\n"
                  "<USER>0</USER>\n"
                  "<ID>42</ID>\n"
                  "</QUORVEL_FILE_EX>\n");
    // Close returns the text length without the terminating NUL.
    EXPECT_EQ(length, Text(file).size());
    // The byte after the text is a NUL.
    EXPECT_EQ(file.GetBuffer()[length], 0);
    // For a writer GetSize counts the NUL as well, so Text() cuts the buffer at GetFinalLength
    // instead.
    EXPECT_EQ(file.GetSize(), length + 1);
}

// The stored date is local time: in July Berlin is two hours ahead of UTC, so 10:20:30 UTC is
// written as 12:20:30. Reading turns it back with the zone then in force, so the guard has to live
// until the reader has been checked.
TEST_F(FileXMLFormat, HeaderTakesClockInLocalTimeAndAppVersion) {
    TimeZoneGuard zone("Europe/Berlin");
    FixedClock clock(UtcToTime(2024, 7, 15, 10, 20, 30));
    SetClientId(12);
    // Without compression the header stays plain text that find can search.
    std::string text = fxtest::WriteStored([](CFileXML&) {}, FXF_NO_COMPRESS);
    EXPECT_NE(text.find("<FILE_DATE>2024-07-15:12:20:30</FILE_DATE>\n<APPLICATION>0</APPLICATION>\n"
                        "<APP_VERSION>328283</APP_VERSION>\n<USER_ORG>12</USER_ORG>\n"),
              std::string::npos)
        << text;

    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, text.data(), text.size());
    EXPECT_TRUE(reader.GetErrorText().IsEmpty());
    EXPECT_EQ(reader.GetFileDate(), UtcToTime(2024, 7, 15, 10, 20, 30));
    EXPECT_EQ(reader.GetAppVersion(), 328283);
    EXPECT_EQ(reader.GetUserOrg(), 12);
}

// WriteBare adds FXF_NO_PROLOG, so the first writer leaves nothing but the element itself. Neither
// form has a root element, header tags or a trailer.
TEST_F(FileXMLFormat, ExportFlagsWriteNoOrOnlyProlog) {
    int32_t v = 1;
    EXPECT_EQ(fxtest::WriteBare([&](CFileXML& f) { f.ExchangeInt("V", v); }), "<V>1</V>\n");
    CFileXML prolog(FXF_WRITE | FXF_PROLOG_ONLY, FILE_TYPE_NONE);
    prolog.ExchangeInt("V", v);
    prolog.Close();
    EXPECT_EQ(Text(prolog), kProlog + "<V>1</V>\n");
}

// ---- fixtures ----

struct FixtureCase {
    // Name below filexml/ in the test data; the part before the dot also becomes the test's name.
    const char* file;
    // Added to FXF_READ. With FXF_QUIET the error text stays the same and just the message box is
    // held back.
    uint32_t extraFlags;
    int32_t fileType;          // after construction
    const wchar_t* error;      // error text after construction
    bool box;                  // "Invalid File Format" shown
    // nullptr for a file that is refused, where no tag is asked for.
    const char* firstTag;      // first body tag, when readable
};

class FileXMLFixtures : public ::testing::TestWithParam<FixtureCase> {};

// The constructor opens the file, reads the header and gives its verdict, so type, error text and
// box are checked with no further call in between. A refused file reports -1 for its type although
// FILE_TYPE_PROJECT was passed in.
TEST_P(FileXMLFixtures, Construction) {
    const FixtureCase& c = GetParam();
    // Has to exist before the reader, because the box is raised while the reader is being
    // constructed.
    MessageBoxRecorder boxes;
    // Rows share a fixture, and a plain reader opens its file exclusively: each opens its own copy.
    TempDir dir;
    const std::string path = dir.CopyIn(TestDataPath(std::string("filexml/") + c.file));
    CFileXML file(FXF_READ | c.extraFlags, FILE_TYPE_PROJECT, CString(path));
    EXPECT_EQ(file.GetFileType(), c.fileType);
    EXPECT_EQ(file.GetErrorText(), CString(c.error));
    if (c.fileType == -1) {
        EXPECT_EQ(file.GetFileVersion(), -1);
    }
    if (c.box) {
        MessageBoxRequest box = boxes.TakeOne();
        EXPECT_EQ(box.text, L"Invalid File Format");
        EXPECT_EQ(box.style, MB_OK);
    }
    if (c.firstTag) {
        ASSERT_TRUE(file.NextTag());
        EXPECT_STREQ(file.GetTag(), c.firstTag);
    }
}

// missing_element and trailer_plus11 run twice to show that FXF_QUIET takes away the box and keeps
// the error. A file without a prolog gets the same text but no box even when not quiet.
// trailer_crlf and old_root are odd yet readable, so they come out as type 5 with NAME as first
// tag.
INSTANTIATE_TEST_SUITE_P(
    Files, FileXMLFixtures,
    ::testing::Values(FixtureCase{"no_prolog.qzf", 0, -1, L"Invalid File Format", false, nullptr},
                      // An empty local file has no prolog either (a download's empty test is separate).
                      FixtureCase{"empty.qzf", 0, -1, L"Invalid File Format", false, nullptr},
                      FixtureCase{"missing_element.qzf", 0, -1, L"Invalid File Format", true, nullptr},
                      FixtureCase{"missing_element.qzf", FXF_QUIET, -1, L"Invalid File Format", false, nullptr},
                      FixtureCase{"trailer_crlf.qzf", 0, 5, L"", false, "NAME"},
                      FixtureCase{"trailer_plus11.qzf", 0, -1, L"Invalid File Format", true, nullptr},
                      FixtureCase{"trailer_plus11.qzf", FXF_QUIET, -1, L"Invalid File Format", false, nullptr},
                      FixtureCase{"old_root.qzf", 0, 5, L"", false, "NAME"}),
    [](const auto& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        // The suffix keeps the names unique, as gtest demands: missing_element.qzf gives
        // "missing_element" and "missing_element_quiet". The & binds before the ?:, so no inner
        // brackets are needed.
        return name + (info.param.extraFlags & FXF_QUIET ? "_quiet" : "");
    });

TEST(FileXMLFixture, TrailerCrLfLeavesBodyAlone) {
    TempDir dir;
    CFileXML file(FXF_READ, FILE_TYPE_PROJECT, CString(dir.CopyIn(TestDataPath("filexml/trailer_crlf.qzf"))));
    // For a reader, buffer and size cover the body alone: header and trailer are gone and the 19
    // bytes of the NAME line are left.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetBuffer()), file.GetSize()), "<NAME>plain</NAME>\n");
    EXPECT_EQ(file.GetFileDate(), UtcToTime(2020, 5, 6, 7, 8, 9));
    EXPECT_EQ(file.GetUserOrg(), 3);
}

// A file with the old root reports code page 0, the ANSI code page, and its string bytes are
// converted from that on reading. The accented letter would come out wrong if they were taken as
// UTF-8.
TEST(FileXMLFixture, OldRootReadsStringsInAnsiCodePage) {
    TempDir dir;
    CFileXML file(FXF_READ, FILE_TYPE_PROJECT, CString(dir.CopyIn(TestDataPath("filexml/old_root.qzf"))));
    EXPECT_EQ(file.GetCodePage(), 0u);
    ASSERT_TRUE(file.NextTag());
    CString name;
    ASSERT_TRUE(file.ExchangeString("NAME", name));
    EXPECT_EQ(name, L"caf\u00e9");
}

TEST(FileXMLFixture, ScannerSkipsLongTagsAndShowsUnknownElements) {
    TempDir dir;
    CFileXML file(FXF_READ, FILE_TYPE_PROJECT, CString(dir.CopyIn(TestDataPath("filexml/scanner.qzf"))));
    ASSERT_TRUE(file.GetErrorText().IsEmpty());
    ASSERT_TRUE(file.NextTag());
    ASSERT_TRUE(file.IsTag("RECORD"));
    // The block reader offers every tag to its accessors; only VALUE is known.
    std::vector<std::string> seen;
    int32_t value = 0;
    // NextTag with an end name returns false on reaching that tag and leaves it current, so the
    // loop body runs once for each tag inside the record.
    while (file.NextTag("/RECORD")) {
        seen.push_back(file.GetTag());
        // A name that does not match leaves the cursor alone, so /UNKNOWN is met as a tag of its
        // own. A match consumes the element through its close tag, which is why /VALUE is missing
        // from the list.
        file.ExchangeInt("VALUE", value);
    }
    EXPECT_STREQ(file.GetTag(), "/RECORD");
    EXPECT_EQ(seen, (std::vector<std::string>{"UNKNOWN", "/UNKNOWN", "VALUE"}));
    EXPECT_EQ(value, 12);

    // BIG holds more digits than the value buffer takes. The first 255 are kept, the number is
    // clamped to the largest uint64_t, and the error is recorded although the accessor still
    // returns true.
    ASSERT_TRUE(file.NextTag());
    uint64_t big = 0;
    ASSERT_TRUE(file.ExchangeUInt64("BIG", big));
    EXPECT_EQ(std::string(file.GetValue()), std::string(255, '1'));
    EXPECT_EQ(big, UINT64_MAX);  // clamped
    EXPECT_EQ(file.GetErrorText(), L"Value exceeds buffer size.");
    EXPECT_FALSE(file.NextTag());
}

TEST(FileXMLFixture, ReadLineSplitsAtCrLfCrAndLf) {
    TempDir dir;
    CFileXML file(FXF_READ, FILE_TYPE_PART_INDEX, CString(dir.CopyIn(TestDataPath("filexml/lines.qzf"))));
    ASSERT_TRUE(file.CheckFileType(FILE_TYPE_PART_INDEX, false, true));
    std::vector<CString> lines;
    CString line;
    // The caller owns the line position: ReadLine moves it on, and it must go back to 0 before
    // another reader is used.
    uint32_t position = 0;
    while (file.ReadLine(line, position)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<CString>{L"a", L"b", L"c"}));
    // The call that finds no more lines also empties the string, so no old line is left in it.
    EXPECT_TRUE(line.IsEmpty());

    // The lone CR ends "x", the CR LF pair counts as one break after "y", the next LF gives an
    // empty line, and "z" is returned although nothing ends it.
    const char lone[] = "x\ry\r\n\nz";
    // The - 1 drops the literal's NUL, which would otherwise be read as part of the last line.
    CFileXML bare(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, lone, sizeof lone - 1);
    lines.clear();
    position = 0;
    while (bare.ReadLine(line, position)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<CString>{L"x", L"y", L"", L"z"}));
}

// Names of 1 to 63 bytes are tags. The scan passes over "<>" and the 64 N's as if they were text,
// stops at the 63 M's, and then offers "/X" with the slash as part of the name.
TEST(FileXMLScanner, NamesOfZeroOr64BytesAreNoTags) {
    std::string text = "<>a<" + std::string(64, 'N') + ">b<" + std::string(63, 'M') + ">c</X>\n<open";
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    ASSERT_TRUE(file.NextTag());
    EXPECT_EQ(std::string(file.GetTag()), std::string(63, 'M'));
    ASSERT_TRUE(file.NextTag());
    EXPECT_STREQ(file.GetTag(), "/X");
    // A '<' with no '>' ends the scan.
    EXPECT_FALSE(file.NextTag());
    // A failed scan clears the current tag, so a later IsTag or accessor cannot match the previous
    // name.
    EXPECT_STREQ(file.GetTag(), "");
}

// The first value ends at </NAMEX> and the cursor goes behind that whole tag, since TAIL is the
// next one found. TAIL has no close at all, so its value is the rest of the text and the cursor
// stops at the end.
TEST(FileXMLScanner, CloseTagSearchMatchesNamePrefixAndRunsToEnd) {
    // The byte after the name is not examined: </NAMEX> also closes NAME.
    std::string text = "<NAME>ab</NAMEX>\n<TAIL>no close";
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    ASSERT_TRUE(file.NextTag());
    std::string value;
    ASSERT_TRUE(file.ExchangeStringA("NAME", value));
    EXPECT_EQ(value, "ab");
    ASSERT_TRUE(file.NextTag());
    ASSERT_TRUE(file.ExchangeStringA("TAIL", value));
    EXPECT_EQ(value, "no close");
    EXPECT_EQ(file.GetCursor(), text.size());
}

// What a record's chain makes of bare tagged text: each tag found and, where an
// accessor took it, its value, with the cursor behind it when asked; then where
// the cursor ended and the error text.
std::vector<std::string> ChainEvents(const std::string& text, bool cursors = false) {
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    std::vector<std::string> events;
    while (file.NextTag()) {
        std::string event = file.GetTag();
        int32_t number = 0;
        uint32_t mask = 0;
        std::string bytes;
        // An accessor returns false and consumes nothing when the name differs, so the chain may
        // try one after another until one takes the tag. The names are 1, 4, 8, 9, 15, 16 and 17
        // bytes long, and some pairs differ just in the last byte, to catch a comparison that
        // stops short.
        if (file.ExchangeInt("N", number) || file.ExchangeInt("ABCDEFGX", number) ||
            file.ExchangeInt("ABCDEFGHX", number) || file.ExchangeInt("SIXTEEN_BYTES_XZ", number))
            event += "=" + std::to_string(number);
        else if (file.ExchangeUInt("U", mask))
            event += "=" + std::to_string(mask);
        else if (file.ExchangeStringA("NAME", bytes) || file.ExchangeStringA("ABCDEFGH", bytes) ||
                 file.ExchangeStringA("ABCDEFGHI", bytes) || file.ExchangeStringA("FIFTEEN_BYTES_X", bytes) ||
                 file.ExchangeStringA("SIXTEEN_BYTES_XY", bytes) || file.ExchangeStringA("SEVENTEEN_BYTES_X", bytes))
            event += "=" + bytes;
        if (cursors) event += "@" + std::to_string(file.GetCursor());
        events.push_back(event);
    }
    // The end is written as -1 because the padded text is 64 bytes longer; with real offsets the
    // two runs could not share one expected list.
    events.push_back("cursor " + std::to_string(file.GetCursor() == text.size() ? -1 : int(file.GetCursor())));
    // Added when an error is set, so a row without an error text also states that none occurred.
    if (file.HasError()) events.push_back(file.GetErrorText().ToUtf8());
    return events;
}

struct ChainCase {
    // Also the test's name, so letters, digits and underscores are all it may hold.
    const char* name;
    std::string text;
    std::vector<std::string> events;  // then "cursor -1" where the text is used up
};

// gtest finds this overload by argument type and prints the row's name instead of the raw bytes of
// the struct.
void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }

class FileXMLChain : public ::testing::TestWithParam<ChainCase> {};

// Short text runs the scanner's searches; the same text with room behind it
// takes the quick ways where they apply (a tag at the cursor, a value closed at
// its first '<'). Both must read alike, to the cursor after each tag.
TEST_P(FileXMLChain, ReadsAlikeAtTheEndAndWithRoomBehind) {
    const ChainCase& c = GetParam();
    // Blanks hold no '<', so the padding adds room behind the text without adding a tag.
    const std::string padded = c.text + std::string(64, ' ');
    EXPECT_EQ(ChainEvents(c.text), c.events);
    EXPECT_EQ(ChainEvents(padded), c.events);
    // Compares the offset after each tag as well: a quick way that read the right value but
    // stopped a byte early or late would pass the two checks above and fail here.
    EXPECT_EQ(ChainEvents(padded, true), ChainEvents(c.text, true));
}

// Values just below, at and just above 32 bytes, so that a close tag is looked for on both sides
// of that length.
const std::string k31(31, 'a'), k32(32, 'b'), k33(33, 'c');

// In OtherCloseInValue the value runs past </N> to its own close. In BlankBeforeCloseBracket
// "</NAME >" closes NAME, the x is plain text, and the stray </N> is offered as a tag.
// ExchangeUInt follows C prefixes, so 0x1F is 31 and 010 is 8, while ExchangeInt reads 0012 as
// decimal 12. 2147483648 is one too many for int32_t and is clamped to 2147483647. "9x" stops at
// the 9, and an empty number is 0.
INSTANTIATE_TEST_SUITE_P(
    Scanner, FileXMLChain,
    ::testing::Values(
        ChainCase{"Number", "<N>12</N>\n", {"N=12", "cursor -1"}},
        ChainCase{"LineFeedBefore", "\n<N>-7</N>", {"N=-7", "cursor -1"}},
        ChainCase{"TwoLineFeedsBefore", "\n\n<N>1</N>\n", {"N=1", "cursor -1"}},
        ChainCase{"CarriageReturnBetween", "<N>1</N>\r\n<N>2</N>\n", {"N=1", "N=2", "cursor -1"}},
        ChainCase{"NoLineFeedBetween", "<N>1</N><N>2</N>", {"N=1", "N=2", "cursor -1"}},
        ChainCase{"EmptyNameThenTag", "<><N>5</N>\n", {"N=5", "cursor -1"}},
        ChainCase{"OpenInValue", "<NAME>a<b</NAME>\n", {"NAME=a<b", "cursor -1"}},
        ChainCase{"OtherCloseInValue", "<NAME>a</N>b</NAME>\n", {"NAME=a</N>b", "cursor -1"}},
        ChainCase{"LongerNameCloses", "<NAME>ab</NAMEX>\n<N>3</N>\n", {"NAME=ab", "N=3", "cursor -1"}},
        ChainCase{"BlankBeforeCloseBracket", "<NAME>ab</NAME >x</N>\n", {"NAME=ab", "/N", "cursor -1"}},
        ChainCase{"UnconsumedElement", "<OTHER>1</OTHER>\n", {"OTHER", "/OTHER", "cursor -1"}},
        ChainCase{"EightBytesDifferLast", "<ABCDEFGH>h</ABCDEFGH>\n<ABCDEFGX>9</ABCDEFGX>\n",
                  {"ABCDEFGH=h", "ABCDEFGX=9", "cursor -1"}},
        ChainCase{"NineBytesDifferLast", "<ABCDEFGHI>i</ABCDEFGHI>\n<ABCDEFGHX>8</ABCDEFGHX>\n",
                  {"ABCDEFGHI=i", "ABCDEFGHX=8", "cursor -1"}},
        ChainCase{"FifteenBytes", "<FIFTEEN_BYTES_X>f</FIFTEEN_BYTES_X>\n", {"FIFTEEN_BYTES_X=f", "cursor -1"}},
        ChainCase{"SixteenBytesDifferLast", "<SIXTEEN_BYTES_XY>y</SIXTEEN_BYTES_XY>\n<SIXTEEN_BYTES_XZ>6</SIXTEEN_BYTES_XZ>\n",
                  {"SIXTEEN_BYTES_XY=y", "SIXTEEN_BYTES_XZ=6", "cursor -1"}},
        ChainCase{"SeventeenBytes", "<SEVENTEEN_BYTES_X>s</SEVENTEEN_BYTES_X>\n", {"SEVENTEEN_BYTES_X=s", "cursor -1"}},
        ChainCase{"SameLengthOtherName", "<ABCDEFGZ>1</ABCDEFGZ>\n", {"ABCDEFGZ", "/ABCDEFGZ", "cursor -1"}},
        ChainCase{"Value31", "<NAME>" + k31 + "</NAME>\n", {"NAME=" + k31, "cursor -1"}},
        ChainCase{"Value32", "<NAME>" + k32 + "</NAME>\n", {"NAME=" + k32, "cursor -1"}},
        ChainCase{"Value33", "<NAME>" + k33 + "</NAME>\n", {"NAME=" + k33, "cursor -1"}},
        ChainCase{"EmptyValue", "<NAME></NAME>\n<N></N>\n", {"NAME=", "N=0", "cursor -1"}},
        ChainCase{"HexAndOctal", "<U>0x1F</U>\n<U>010</U>\n", {"U=31", "U=8", "cursor -1"}},
        ChainCase{"DigitsUpToTheLimits",
                  "<N>123456789</N>\n<N>2147483648</N>\n<N>0012</N>\n<U>0</U>\n<U>00</U>\n<U>4294967295</U>\n<U>9x</U>\n",
                  {"N=123456789", "N=2147483647", "N=12", "U=0", "U=0", "U=4294967295", "U=9", "cursor -1"}},
        ChainCase{"NumberWithBlanks", "<N> +4 </N>\n", {"N=4", "cursor -1"}},
        ChainCase{"LongNumber", "<N>" + std::string(300, '7') + "</N>\n",
                  {"N=2147483647", "cursor -1", "Value exceeds buffer size."}}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

TEST(FileXMLScanner, CloseTagSearchOfTheCurrentOrAnotherName) {
    // No tail and a tail of 64 blanks, to take the search and the quick way through the same
    // steps.
    for (const std::string& tail : {std::string(), std::string(64, ' ')}) {
        const std::string text = "<LABEL>x</LABEL>\n<A>1</B>2</A>\n<N>3</N>\n" + tail;
        CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
        ASSERT_TRUE(file.NextTag());
        // The result is the value's length, 1 for "x". The cursor is then behind </LABEL>, as the
        // next tag is A and not /LABEL.
        EXPECT_EQ(file.FindCloseTag("LABEL"), 1u);
        ASSERT_TRUE(file.NextTag());
        ASSERT_STREQ(file.GetTag(), "A");
        // Another name than the current tag's: its own close ends the value.
        EXPECT_EQ(file.FindCloseTag("B"), 1u);
        // The end tag is found and stays current.
        EXPECT_FALSE(file.NextTag("/A"));
        EXPECT_STREQ(file.GetTag(), "/A");
        // The scan goes on from behind /A and meets N first, so the same call now returns true.
        ASSERT_TRUE(file.NextTag("/A"));
        EXPECT_STREQ(file.GetTag(), "N");
    }
}

// ---- CheckFileType ----

struct CheckCase {
    const char* name;
    int32_t expected;
    // Without it a failure is still recorded in the error text.
    bool showBox;
    // Makes an empty download a failure; without it one passes, whatever type is expected.
    bool checkEmpty;
    // Replaces the text of the box alone; GetErrorText keeps the standard wording.
    const wchar_t* replacement;
    bool emptyDownload;
    bool result;
    const wchar_t* error;
    const wchar_t* boxText;  // nullptr: no box
};

class FileXMLCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(FileXMLCheck, Verdict) {
    const CheckCase& c = GetParam();
    MessageBoxRecorder boxes;
    std::string stored = fxtest::WriteStored([](CFileXML& f) { f.WriteTag("PRODUCT"); }, 0, FILE_TYPE_PRODUCT);
    // FXF_NO_BUFFER builds a reader with no data yet. The order is fixed from here: hand over the
    // bytes, call Start to read the header, then ask for the verdict.
    CFileXML file(FXF_READ | FXF_NO_BUFFER, FILE_TYPE_PRODUCT);
    if (c.emptyDownload)
        file.SetDownloadedData(nullptr, 0);
    else
        file.SetDownloadedData(stored.data(), stored.size());
    file.Start();
    EXPECT_EQ(file.CheckFileType(c.expected, c.showBox, c.checkEmpty, CString(c.replacement)), c.result);
    EXPECT_EQ(file.GetErrorText(), CString(c.error));
    if (c.boxText) {
        MessageBoxRequest box = boxes.TakeOne();
        EXPECT_EQ(box.text, CString(c.boxText));
        // The mask leaves the icon bits, so the buttons in the style do not matter.
        EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONSTOP);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileXMLCheck,
    ::testing::Values(
        CheckCase{"right_type", FILE_TYPE_PRODUCT, true, true, L"", false, true, L"", nullptr},
        CheckCase{"wrong_type_quiet", FILE_TYPE_CABLE, false, false, L"", false, false, L"Invalid File Type", nullptr},
        CheckCase{"wrong_type_box", FILE_TYPE_CABLE, true, false, L"", false, false, L"Invalid File Type",
                  L"Invalid File Type"},
        CheckCase{"replacement_text", FILE_TYPE_CABLE, true, false, L"Cable data could not be read.", false, false,
                  L"Invalid File Type", L"Cable data could not be read."},
        CheckCase{"empty_download", FILE_TYPE_PRODUCT, true, true, L"", true, false,
                  L"File is empty or is locked by another application.",
                  L"File is empty or is locked by another application."},
        CheckCase{"empty_download_unchecked", FILE_TYPE_PRODUCT, true, false, L"", true, true, L"", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileXMLCheck, EarlierErrorWinsOverType) {
    MessageBoxRecorder boxes;
    const char junk[] = "no tags here";
    // The text has no prolog, so construction already records "Invalid File Format". The check
    // reports that first error and not a wrong type.
    CFileXML file(FXF_READ, FILE_TYPE_PRODUCT, junk, sizeof junk - 1);
    EXPECT_FALSE(file.CheckFileType(FILE_TYPE_PRODUCT, true, true));
    EXPECT_EQ(boxes.TakeOne().text, L"Invalid File Format");
}

}  // namespace
