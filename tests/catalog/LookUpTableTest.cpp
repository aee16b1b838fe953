// Lookup tables read from a lookup file, their value lookup and the parsing of
// lookup argument texts.

#include <gtest/gtest.h>

#include "catalog/LookUpTable.h"
#include "foundation/FileXML.h"
#include "platform/base/Array.h"
#include "support/Support.h"

using testsupport::TestDataPath;

namespace {

// Packs a lookup selector the way GetValue takes it: the result column in the low byte, the key
// column in the next byte, options above both. Sel(3, 2) is 0x302. Nothing is masked, so a column
// above 255 would spill into the neighbouring field.
constexpr uint32_t Sel(uint32_t keyColumn, uint32_t resultColumn, uint32_t options = 0) {
    return options | (keyColumn << 8) | resultColumn;
}

// Fixture that reads the tables anew for each test, so a test can rely on their order and contents
// as the file gives them.
class LookUpFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        CFileXML file(FXF_READ | FXF_SHARE_READ, FILE_TYPE_LOOKUPS, CString(TestDataPath("catalog/look_tables.mod")));
        // A fatal failure in SetUp keeps the test body from running, so no test works on a file of
        // the wrong type.
        ASSERT_TRUE(file.CheckFileType(FILE_TYPE_LOOKUPS, false, true)) << file.GetErrorText().ToUtf8();
        while (file.NextTag()) {
            if (!file.IsTag("LOOKUP")) continue;
            auto* t = new CLookUpTable;
            m_tables.Add(t);
            t->Read(file);
        }
        // The accessors below index the array without a check, so the count has to be settled
        // before any test body uses them.
        ASSERT_EQ(m_tables.GetSize(), 3);
    }
    // The tables are told apart only by their place in the file; reordering the LOOKUP records
    // there would swap them here.
    const CLookUpTable& Reach() const { return *m_tables[0]; }
    const CLookUpTable& Gaps() const { return *m_tables[1]; }
    const CLookUpTable& Repeats() const { return *m_tables[2]; }
    CTypedPtrArray<CLookUpTable> m_tables;
};

TEST_F(LookUpFileTest, TableFieldsAndColumnsInFileOrder) {
    EXPECT_EQ(Reach().m_nLookupId, 0x201000);
    EXPECT_EQ(Reach().m_strLabel, L"Reach");
    EXPECT_EQ(Reach().m_dwFlags, 3u);
    ASSERT_EQ(Reach().m_columns.size(), 4u);
    // A column is one tab-separated text: its name, a number, then one cell per row. Row cells
    // therefore start at the third field, and here the keys are 10, 20 and 30.
    EXPECT_EQ(Reach().m_columns[0], L"Key\t3\t10\t20\t30");
    EXPECT_EQ(Reach().m_columns[3], L"Code\t2\tAlpha\tBravo\tCharlie");
    EXPECT_EQ(Gaps().m_nLookupId, 0x201001);
    EXPECT_EQ(Gaps().m_columns.size(), 2u);
}

struct ValueRow {
    const wchar_t* key;
    uint32_t selector;
    const wchar_t* expected;
};

// Runs one table through exact, nearest and interpolated lookups. A key with no match gives an
// empty text, while a column that does not exist gives ERROR, so callers can tell the two apart.
TEST_F(LookUpFileTest, NumericKeys) {
    // With keys 10, 20, 30 and values 1, 2, 3, key 22 is 2 away from 20 and 8 from 30, so nearest
    // gives 2. Interpolating 12.5 gives 1 + (12.5 - 10) / (30 - 10 - 10) = 1.25, printed with six
    // decimals. The table has four columns, so index 4 is the first that fails. With 20.0 the
    // caller's own spelling comes back, not the cell's 20.
    const ValueRow rows[] = {
        {L"20", Sel(0, 1), L"2"},
        {L"22", Sel(0, 1, LOOKUP_NEAREST), L"2"},
        {L"26", Sel(0, 1, LOOKUP_NEAREST), L"3"},
        {L"25", Sel(0, 1, LOOKUP_NEAREST), L"3"},  // a tie goes to the row above
        {L"25", Sel(0, 1, LOOKUP_INTERPOLATE), L"2.500000"},
        {L"12.5", Sel(0, 1, LOOKUP_INTERPOLATE), L"1.250000"},
        {L"25", Sel(0, 1), L""},
        {L"40", Sel(0, 1, LOOKUP_NEAREST), L"3"},
        {L"40", Sel(0, 1), L""},
        {L"5", Sel(0, 1, LOOKUP_NEAREST), L"1"},
        {L"20", Sel(0, 2), L"\"twenty\""},  // a text column is quoted
        {L"20", Sel(0, 0), L"20"},          // the key column itself: the key text
        {L"20.0", Sel(0, 0), L"20.0"},
        {L"20", Sel(0, 0, LOOKUP_NEAREST), L"20"},
        {L"20", Sel(4, 1), L"ERROR"},
        {L"20", Sel(0, 4), L"ERROR"},
        {L"20", Sel(0, 255), L"ERROR"},
    };
    for (const ValueRow& r : rows)
        EXPECT_EQ(Reach().GetValue(r.key, r.selector), r.expected) << CString(r.key).ToUtf8() << " / 0x" << std::hex << r.selector;
}

TEST_F(LookUpFileTest, InterpolationOnAnExactHitAndAtBothEnds) {
    // An exact hit gives its own row, not the row above it.
    EXPECT_EQ(Reach().GetValue(L"20", Sel(0, 1, LOOKUP_INTERPOLATE)), L"2.000000");
    // Key 10 is the first row and has no row before it to interpolate from, yet the result still
    // takes the six-decimal form.
    EXPECT_EQ(Reach().GetValue(L"10", Sel(0, 1, LOOKUP_INTERPOLATE)), L"1.000000");
    EXPECT_EQ(Reach().GetValue(L"30", Sel(0, 1, LOOKUP_INTERPOLATE)), L"3.000000");
    // Below the first row and past the last: that row's own value.
    EXPECT_EQ(Reach().GetValue(L"5", Sel(0, 1, LOOKUP_INTERPOLATE)), L"1.000000");
    // The ends clamp: key 40 gives 3, not the 4 that carrying the slope on past 30 would give.
    EXPECT_EQ(Reach().GetValue(L"40", Sel(0, 1, LOOKUP_INTERPOLATE)), L"3.000000");
}

TEST_F(LookUpFileTest, EmptyKeyCellsKeepRowsAligned) {
    // The row with the empty key cell still counts as a row. If it were dropped from the key
    // column only, key 30 would pick up the value of an earlier row.
    EXPECT_EQ(Gaps().GetValue(L"30", Sel(0, 1)), L"3");
    EXPECT_EQ(Gaps().GetValue(L"10", Sel(0, 1)), L"1");
    // Interpolation takes its lower value from the row that gave it: 1 + (3 - 1) / 2.
    EXPECT_EQ(Gaps().GetValue(L"20", Sel(0, 1, LOOKUP_INTERPOLATE)), L"2.000000");
    // The rows with keys are 10 and 30: 24 is 6 from 30 and 14 from 10, and 16 is the other way
    // round. The empty cell is no candidate.
    EXPECT_EQ(Gaps().GetValue(L"24", Sel(0, 1, LOOKUP_NEAREST)), L"3");
    EXPECT_EQ(Gaps().GetValue(L"16", Sel(0, 1, LOOKUP_NEAREST)), L"1");
}

TEST_F(LookUpFileTest, TextKeys) {
    // Column 3 holds Alpha, Bravo, Charlie in the same rows as the numeric keys 10, 20, 30, so
    // Bravo is the row of value 2.
    const uint32_t code = 3;
    EXPECT_EQ(Reach().GetValue(L"bravo", Sel(code, 1)), L"2");
    EXPECT_EQ(Reach().GetValue(L"BRAVO", Sel(code, 2)), L"\"twenty\"");
    EXPECT_EQ(Reach().GetValue(L"Bravo", Sel(code, 1, LOOKUP_CASE_SENSITIVE)), L"2");
    // Text keys ignore case unless the option asks otherwise; a match lost to case alone gives the
    // empty text, not ERROR.
    EXPECT_EQ(Reach().GetValue(L"bravo", Sel(code, 1, LOOKUP_CASE_SENSITIVE)), L"");
    // The key column itself gives the matched cell, quoted.
    EXPECT_EQ(Reach().GetValue(L"charlie", Sel(code, code)), L"\"Charlie\"");
    // Sorted: the walk stops at the first cell above the key.
    EXPECT_EQ(Reach().GetValue(L"Beta", Sel(code, 1)), L"");
    // Beta falls between Alpha and Bravo. The nearest lookup takes the cell where the walk
    // stopped, Bravo, and so its value 2.
    EXPECT_EQ(Reach().GetValue(L"Beta", Sel(code, 1, LOOKUP_NEAREST)), L"2");
}

// The row argument works both ways: it gives the row to start from and receives the row found. To
// walk equal keys, the caller sets it one past the last hit, as 3 becomes 4 here.
TEST_F(LookUpFileTest, StartRowWalksRepeatedKeys) {
    int32_t row = 0;
    EXPECT_EQ(Repeats().GetValue(L"7", Sel(0, 1), &row), L"100");
    EXPECT_EQ(row, 3);
    row = 4;
    EXPECT_EQ(Repeats().GetValue(L"7", Sel(0, 1), &row), L"300");
    EXPECT_EQ(row, 5);
    row = 6;
    EXPECT_EQ(Repeats().GetValue(L"7", Sel(0, 1), &row), L"");
    // A search that finds nothing writes the row as well: 6 went in and 5 comes out. The empty
    // result marks the end of the walk, not the row.
    EXPECT_EQ(row, 5);
    // Without a row argument the search starts at the top and gives the first of the equal keys.
    EXPECT_EQ(Repeats().GetValue(L"7", Sel(0, 1)), L"100");
}

// An empty cell converted to a number would equal 0 and could match the keys 0 and empty text.
// Value 2 belongs to that cell's row and must not come out of either lookup.
TEST(LookUpTable, EmptyKeyCellNeverMatches) {
    CLookUpTable table;  // numeric, not sorted
    table.m_columns = {L"K\t1\t10\t\t30", L"V\t1\t1\t2\t3"};
    EXPECT_EQ(table.GetValue(L"0", Sel(0, 1)), L"");
    EXPECT_EQ(table.GetValue(L"", Sel(0, 1)), L"");
    EXPECT_EQ(table.GetValue(L"30", Sel(0, 1)), L"3");
    // Past the last row: the last row with a key.
    EXPECT_EQ(table.GetValue(L"99", Sel(0, 1, LOOKUP_NEAREST)), L"3");
    // The added tab gives the key column a fourth, empty cell at its end, so the nearest lookup
    // has to step back over it to reach 30.
    table.m_columns[0] += L"\t";
    EXPECT_EQ(table.GetValue(L"99", Sel(0, 1, LOOKUP_NEAREST)), L"3");
}

// The columns may differ in length. Key 3 matches the third row, but the value column ends after
// its first, and interpolation then gives an empty text too instead of a formatted zero.
TEST(LookUpTable, MissingResultCellGivesEmpty) {
    CLookUpTable table;
    table.m_columns = {L"K\t1\t1\t2\t3", L"V\t1\t5"};
    EXPECT_EQ(table.GetValue(L"1", Sel(0, 1)), L"5");
    EXPECT_EQ(table.GetValue(L"3", Sel(0, 1)), L"");
    EXPECT_EQ(table.GetValue(L"3", Sel(0, 1, LOOKUP_INTERPOLATE)), L"");
    // A table without columns has not even column 0, so selector 0 is already out of range.
    CLookUpTable empty;
    EXPECT_EQ(empty.GetValue(L"1", 0), L"ERROR");
}

// Empty and zero fields are written as well. The column set here does not show in the text, so
// Exchange alone does not save a whole table.
TEST(LookUpTable, ExchangeWritesEveryField) {
    CLookUpTable table;
    table.m_columns = {L"K\t1"};
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    table.Exchange(out);
    out.Close();
    // The text is built from pointer and length, so the buffer needs no terminating zero.
    const std::string text(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
    EXPECT_EQ(text, "<LOOKUPID>0</LOOKUPID>\n<LABEL></LABEL>\n<FLAGS>0</FLAGS>\n");
}

// ---- argument texts ----

struct ParseRow {
    // One argument text, whether it parses, and what the three outputs must hold afterwards.
    const wchar_t* text;
    bool ok;
    int32_t id;
    const wchar_t* key;
    uint32_t selector;
};

// The arguments stand in parentheses, parted by U+00A6, and text outside the parentheses is
// ignored. Selector 259 is 0x103: key column 1, result column 3. Quotes protect the bar and the
// closing parenthesis and stay in the key. The character 0x1E turns into a dollar sign, except
// inside quotes. Letters where a number belongs parse as 0 and still succeed; commas do not
// separate.
TEST(ParseLookArguments, Table) {
    const ParseRow rows[] = {
        {L"(2101248\u00a620\u00a665537)", true, 2101248, L"20", 65537},
        {L"$LOOK(12\u00a6abc\u00a6259)$ + 1", true, 12, L"abc", 259},
        {L"(12\u00a6\"a\u00a6b)\"\u00a61)", true, 12, L"\"a\u00a6b)\"", 1},
        {L"(7\u00a6x\x1Ey\u00a62)", true, 7, L"x$y", 2},
        {L"(7\u00a6\"x\x1E\"\x1E\u00a62)", true, 7, L"\"x\x1E\"$", 2},
        {L"(abc\u00a6k\u00a6zz)", true, 0, L"k", 0},
        {L"(12,20,65537)", false, -1, L"unset", 99},
        {L"(12\u00a620,65537)", false, -1, L"unset", 99},
        {L"(12\u00a620\u00a665537", false, -1, L"unset", 99},
        {L"12\u00a620\u00a665537)", false, -1, L"unset", 99},
        {L"(12\u00a6\"20\u00a665537)", false, -1, L"unset", 99},  // the quote never closes
        {L"", false, -1, L"unset", 99},
    };
    for (const ParseRow& r : rows) {
        // These starting values differ from what the good rows give, so a failed parse that wrote
        // even one output would show.
        int32_t id = -1;
        CString key = L"unset";
        uint32_t selector = 99;
        EXPECT_EQ(ParseLookArguments(r.text, id, key, selector), r.ok) << CString(r.text).ToUtf8();
        EXPECT_EQ(id, r.id) << CString(r.text).ToUtf8();
        EXPECT_EQ(key, r.key) << CString(r.text).ToUtf8();
        EXPECT_EQ(selector, r.selector) << CString(r.text).ToUtf8();
    }
}

// The limit holds for each argument by itself, not for the whole text: the first call passes
// although its text is longer than 255 characters.
TEST(ParseLookArguments, ArgumentsOfAtMost255Characters) {
    const CString bar(wchar_t(0x00A6));
    int32_t id = -1;
    CString key;
    uint32_t selector = 0;
    const CString longest(L'k', 255);
    EXPECT_TRUE(ParseLookArguments(L"(1" + bar + longest + bar + L"2)", id, key, selector));
    EXPECT_EQ(key, longest);

    // The successful call above has filled the outputs. They are set again so that the last checks
    // can prove that the failing calls left them alone.
    id = -1;
    key = L"unset";
    selector = 99;
    const CString tooLong(L'k', 256);
    // Each of the three positions gets an argument of 256 characters in turn, one over the limit.
    EXPECT_FALSE(ParseLookArguments(L"(1" + bar + tooLong + bar + L"2)", id, key, selector));
    EXPECT_FALSE(ParseLookArguments(L"(" + CString(L'1', 256) + bar + L"k" + bar + L"2)", id, key, selector));
    EXPECT_FALSE(ParseLookArguments(L"(1" + bar + L"k" + bar + CString(L'2', 256) + L")", id, key, selector));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(key, L"unset");
    EXPECT_EQ(selector, 99u);
}

}  // namespace
