/*
 * Checks helpers for delimited, keyed and range-list text, word search, XML escaping, inflating
 * byte arrays, pointer arrays and wrapped text width. Most text helpers are run from tables of
 * cases, with a trace naming the failing row where the comparison alone would not. The object
 * tests share one pattern: the objects raise a counter local to the test when they die, which
 * shows who owns what after adding, moving and removing. Where an error box could appear, a
 * recorder is created before the helper is called, so the test can count the boxes. The last test
 * ignores results and feeds odd texts through the text helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Compression.h"
#include "foundation/ListHelpers.h"
#include "platform/base/Array.h"
#include "support/Support.h"

namespace {

// Turns wide text into a UTF-8 std::string, which gtest prints readably when a comparison fails.
std::string U(const CString& s) { return s.ToUtf8(); }

// A key=value list from "k=v" entries.
CString Keyed(std::initializer_list<const wchar_t*> entries) {
    // The list opens with a separator and gets one after each entry, so an entry always sits
    // between two of them. With no entries a single separator remains.
    CString list(kKeyedListSeparator);
    for (const wchar_t* e : entries) {
        list += e;
        list += kKeyedListSeparator;
    }
    return list;
}

// Counts its deletions so that a double delete or a leak shows.
struct Counted : CObject {
    // The counter is borrowed, not owned, and must outlive the object because the destructor
    // writes to it.
    explicit Counted(int* deleted) : m_deleted(deleted) {}
    ~Counted() override { ++*m_deleted; }
    int* m_deleted;
};

}  // namespace

TEST(ExtractColumnTest, Table) {
    // Columns count from 1. "a,b,,c" has four: the third is an empty text, which is a valid
    // result, while the fifth, like 0 or a negative number, gives the error text. An empty text
    // still has one empty column.
    struct Case { const wchar_t* text; int column; bool strip, grouping; const wchar_t* expected; };
    const Case cases[] = {
        {L"a,b,,c", 1, false, false, L"a"},
        {L"a,b,,c", 2, false, false, L"b"},
        {L"a,b,,c", 3, false, false, L""},
        {L"a,b,,c", 4, false, false, L"c"},
        {L"a,b,,c", 5, false, false, kColumnExtractionError},
        {L"a,b,,c", 0, false, false, kColumnExtractionError},
        {L"a,b,,c", -2, false, false, kColumnExtractionError},
        {L"\"x,y\",z", 1, true, true, L"x,y"},
        {L"\"x,y\",z", 2, true, true, L"z"},
        {L"\"x,y\",z", 1, false, false, L"x,y"},      // without grouping a quote just switches
        {L"a\"b,c", 1, false, true, L"a\"b"},         // a quote inside a word is ordinary
        {L"\"a\"b\",c", 1, false, true, L"a\"b"},     // a quote not before a delimiter does not close
        {L"\"open,c", 1, false, true, L"open,c"},     // unterminated: the rest is one column
        {L"\"open,c", 2, false, true, kColumnExtractionError},
        {L"", 1, false, false, L""},
        {L"", 2, false, false, kColumnExtractionError},
        {L"|5|", 2, true, false, L"5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(CString(c.text)) + " #" + std::to_string(c.column));
        // The bar is the delimiter just where the text contains one, as in "|5|": column 1 is
        // empty and column 2 is 5.
        const wchar_t delimiter = CString(c.text).Find(L'|') >= 0 ? L'|' : L',';
        EXPECT_EQ(U(ExtractColumn(c.text, c.column, delimiter, c.strip, c.grouping)), U(CString(c.expected)));
    }
}

TEST(KeyedListTest, ValuesAndEntries) {
    // The third entry has commas in both key and value, so a comma must not act as a separator
    // here.
    const CString list = Keyed({L"10=a", L"20=b", L"1,000=2,500.5", L"x="});
    CString value;
    EXPECT_TRUE(GetKeyedValue(L"10", list, value));
    EXPECT_EQ(value, L"a");
    EXPECT_TRUE(GetKeyedValue(L"20", list, value));
    EXPECT_EQ(value, L"b");
    EXPECT_TRUE(GetKeyedValue(L"x", list, value));
    EXPECT_EQ(value, L"");
    // The leftover text makes it visible that a failed lookup clears the output instead of leaving
    // it as it was.
    value = L"stale";
    EXPECT_FALSE(GetKeyedValue(L"1", list, value));  // keys match whole, not by prefix
    EXPECT_EQ(value, L"");
    EXPECT_FALSE(GetKeyedValue(L"30", list, value));
    // A value without its closing separator runs to the end.
    CString open(kKeyedListSeparator);
    open += L"k=tail";
    EXPECT_TRUE(GetKeyedValue(L"k", open, value));
    EXPECT_EQ(value, L"tail");

    double number = 0;
    // The key is compared as text, so "1,000" is found and "1000" is not. The value is read as a
    // number with its grouping comma dropped: 2,500.5 gives 2500.5.
    EXPECT_TRUE(GetKeyedNumber(list, L"1,000", number));
    EXPECT_DOUBLE_EQ(number, 2500.5);
    EXPECT_FALSE(GetKeyedNumber(list, L"1000", number));

    int position = 0;
    std::vector<std::string> keys;
    // The position is a cursor that each call moves on, and an empty key ends the walk. Entry "x="
    // is still returned, since its key is not empty.
    for (CString key = NextKeyedEntry(list, position); !key.IsEmpty(); key = NextKeyedEntry(list, position)) keys.push_back(U(key));
    EXPECT_EQ(keys, (std::vector<std::string>{"10", "20", "1,000", "x"}));
    position = 0;
    // Without a separator there is no entry, and the cursor stays where it was.
    EXPECT_EQ(NextKeyedEntry(L"no separators", position), L"");
    EXPECT_EQ(position, 0);
    // A cursor beyond the end or below zero yields an empty key, the same answer as at the end of
    // a list.
    position = 500;
    EXPECT_EQ(NextKeyedEntry(list, position), L"");
    position = -3;
    EXPECT_EQ(NextKeyedEntry(list, position), L"");
}

TEST(KeyedListTest, FindKeyedNumberModes) {
    const CString list = Keyed({L"10=100", L"20=200", L"30=300"});
    struct Case { double x; int mode; bool found; double value; };
    // Mode 0 wants the key itself, mode 1 takes the nearest key at or above x, mode 2 the nearest
    // at or below. For 25 that means nothing, 300 and 200. A difference of 0.00000001 still counts
    // as equal, and mode 3 finds nothing even for a key that exists.
    const Case cases[] = {
        {20, 0, true, 200}, {20, 1, true, 200}, {20, 2, true, 200},
        {25, 0, false, 0},  {25, 1, true, 300}, {25, 2, true, 200},
        {35, 0, false, 0},  {35, 1, false, 0},  {35, 2, true, 300},
        {5, 1, true, 100},  {5, 2, false, 0},   {20.00000001, 0, true, 200},
        {20, 3, false, 0},
    };
    for (const Case& c : cases) {
        double value = -1;
        SCOPED_TRACE("x=" + std::to_string(c.x) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(FindKeyedNumber(list, c.x, c.mode, value), c.found);
        // The output is compared just for hits; what it holds after a miss is left open.
        if (c.found) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
    double value = 0;
    EXPECT_FALSE(FindKeyedNumber(L"", 1, 2, value));
}

TEST(KeyedListTest, ConvertKeyedList) {
    CString list = L"10=a,20=b";
    // With true the given characters become the keyed list's own, and the missing outer separators
    // are added. With false the change runs the other way, and the outer separators stay, as in
    // ";10:a;20:b;".
    ConvertKeyedList(list, L',', L'=', true);
    EXPECT_EQ(list, Keyed({L"10=a", L"20=b"}));
    ConvertKeyedList(list, L';', L':', false);
    EXPECT_EQ(list, L";10:a;20:b;");
    CString already = Keyed({L"1=x"});
    // Dropping the last character leaves a list with its opening separator but no closing one, so
    // the conversion has to add just the latter.
    already = already.Left(already.GetLength() - 1);
    ConvertKeyedList(already, L',', L'=', true);
    EXPECT_EQ(already, Keyed({L"1=x"}));  // no second separator in front
    // An empty list stays empty and does not become a lone separator.
    CString empty;
    ConvertKeyedList(empty, L',', L'=', true);
    EXPECT_EQ(empty, L"");
}

TEST(RangeListTest, FormatRangeList) {
    struct Case { std::vector<int32_t> list; const wchar_t* text; };
    // Numbers are sorted first, neighbours that differ by one join into a range, and a comma
    // follows each item. A duplicate breaks the run: 1, 2, 2, 3 gives "1-2,2-3,". The two 32-bit
    // extremes must come out as separate items in ascending order.
    const Case cases[] = {
        {{5, 1, 2, 3}, L"1-3,5,"},
        {{1, 2, 2, 3}, L"1-2,2-3,"},
        {{}, L""},
        {{7}, L"7,"},
        {{-2, -1, 0, 4, 6, 5}, L"-2-0,4-6,"},
        {{INT32_MAX, INT32_MIN}, L"-2147483648,2147483647,"},
    };
    for (const Case& c : cases) EXPECT_EQ(U(FormatRangeList(c.list)), U(CString(c.text)));
}

TEST(RangeListTest, IsInRangeList) {
    struct Case { const wchar_t* text; int64_t number; bool expected; };
    // The closing comma is optional. A reversed range such as 3-1 holds nothing, a space before a
    // number spoils it, and in "5,x,7" the 7 after the unreadable item is not found. Numbers may
    // have 15 digits but not 16, so they need 64 bits.
    const Case cases[] = {
        {L"1-3,5,", 2, true},  {L"1-3,5,", 5, true},  {L"1-3,5,", 4, false}, {L"1-3,5", 5, true},
        {L"0-3", 0, true},     {L"1, 2", 2, false},   {L"", 0, false},       {L",,", 0, false},
        {L"3-1", 2, false},    {L"1--3", 2, false},   {L"x", 0, false},      {L"5,x,7", 7, false},
        {L"123456789012345", 123456789012345, true},  // 15 digits
        {L"1234567890123456", 1234567890123456, false},
        {L"100000000000000-999999999999999", 500000000000000, true},
        {L"2147483648", 2147483648LL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(CString(c.text)) + " " + std::to_string(c.number));
        EXPECT_EQ(IsInRangeList(c.text, c.number), c.expected);
    }
}

// Words may come in any order and may be part of a longer word, as 24 is in "24-port", but case
// matters. A search text without words matches everything, even an empty text.
TEST(WordsTest, ContainsAllWords) {
    EXPECT_TRUE(ContainsAllWords(L"switch 24", L"24-port switch"));
    EXPECT_TRUE(ContainsAllWords(L"  switch   24 ", L"24-port switch"));
    EXPECT_FALSE(ContainsAllWords(L"Switch", L"24-port switch"));
    EXPECT_FALSE(ContainsAllWords(L"switch router", L"24-port switch"));
    EXPECT_TRUE(ContainsAllWords(L"", L"anything"));
    EXPECT_TRUE(ContainsAllWords(L"   ", L""));
}

TEST(EscapeXmlTest, Table) {
    CString s = L"a<b & \"c\"";
    EscapeXml(s);
    EXPECT_EQ(s, L"a&lt;b &amp; &quot;c&quot;");
    // The ampersand of an existing "&lt;" is escaped again, giving "&amp;lt;", so calling the
    // helper twice on one text changes it twice.
    s = L"it's > &lt;";
    EscapeXml(s);
    EXPECT_EQ(s, L"it&apos;s &gt; &amp;lt;");
    s = L"\u00E9\n";
    EscapeXml(s);
    EXPECT_EQ(s, L"\u00E9\n");
}

TEST(InflateByteArrayTest, InflatesOrCopies) {
    const std::string plain(3000, 'q');
    uint8_t* packed = nullptr;
    size_t packedSize = 0;
    ASSERT_EQ(DeflateBuffer(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), packed, packedSize), 0);
    // The deflated buffer belongs to the caller and came from malloc-style allocation, so it is
    // copied before free.
    std::vector<uint8_t> bytes(packed, packed + packedSize);
    free(packed);

    // Old content in the target shows that the result replaces it and is not appended.
    std::vector<uint8_t> target{1, 2, 3};
    EXPECT_EQ(InflateByteArray(bytes, &target), plain.size());
    EXPECT_EQ(std::string(target.begin(), target.end()), plain);
    EXPECT_EQ(bytes.size(), packedSize);  // the source stays

    // Without a target the source array itself is overwritten with the inflated bytes.
    EXPECT_EQ(InflateByteArray(bytes), plain.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain);

    std::vector<uint8_t> raw{0x78, 0x01, 0x05};
    EXPECT_EQ(InflateByteArray(raw, &target), 3u);
    EXPECT_EQ(target, raw);
    std::vector<uint8_t> tiny{0x78, 0x9C};  // too short to be a stream
    EXPECT_EQ(InflateByteArray(tiny), 2u);
    std::vector<uint8_t> empty;
    EXPECT_EQ(InflateByteArray(empty, &target), 0u);
    EXPECT_TRUE(target.empty());
}

TEST(InflateByteArrayTest, ABrokenStreamKeepsTheBytes) {
    testsupport::MessageBoxRecorder boxes;
    std::vector<uint8_t> broken{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0x00};
    const std::vector<uint8_t> copy = broken;
    // A failed inflate returns the original size and leaves the array untouched, so the return
    // value alone does not tell failure from a plain copy.
    EXPECT_EQ(InflateByteArray(broken), copy.size());
    EXPECT_EQ(broken, copy);
    EXPECT_EQ(boxes.Take().size(), 1u);  // the inflater's own error box
}

TEST(ObjectListTest, OwningArrays) {
    int deleted = 0;
    CObArray list;
    auto* a = new Counted(&deleted);
    auto* b = new Counted(&deleted);
    auto* c = new Counted(&deleted);
    // The return value is the item's index: a new one at the end, or the existing one when the
    // pointer is already listed.
    EXPECT_EQ(AddUnique(&list, a), 0);
    EXPECT_EQ(AddUnique(&list, b), 1);
    EXPECT_EQ(AddUnique(&list, c), 2);
    EXPECT_EQ(AddUnique(&list, b), 1);
    EXPECT_EQ(list.GetSize(), 3);
    EXPECT_EQ(FindInArray(&list, c), 2);
    EXPECT_EQ(FindInArray(static_cast<CObArray*>(nullptr), c), -1);

    // The target index counts positions before the item is taken out, and the item lands in front
    // of the one there. From a, b, c, moving 0 to 2 gives b, a, c; the array's size, 3, means the
    // end.
    EXPECT_TRUE(MoveArrayItem(&list, 0, 2));  // a ends in the middle
    EXPECT_EQ(list[0], b);
    EXPECT_EQ(list[1], a);
    EXPECT_EQ(list[2], c);
    EXPECT_TRUE(MoveArrayItem(&list, 0, 3));  // b to the end
    EXPECT_EQ(list[2], b);
    EXPECT_TRUE(MoveArrayItem(&list, 1, 1));
    EXPECT_TRUE(MoveArrayItem(&list, 2, 0));
    EXPECT_EQ(list[0], b);
    EXPECT_FALSE(MoveArrayItem(&list, 3, 0));
    EXPECT_FALSE(MoveArrayItem(&list, -1, 0));
    EXPECT_FALSE(MoveArrayItem(&list, 0, 4));
    EXPECT_FALSE(MoveArrayItem(&list, 0, -1));
    EXPECT_FALSE(MoveArrayItem(static_cast<CObArray*>(nullptr), 0, 0));
    // Moving must not delete anything, although this array deletes its items when they are removed
    // with RemoveAll.
    EXPECT_EQ(deleted, 0);

    RemoveAndDelete(a, &list);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(list.GetSize(), 2);
    EXPECT_EQ(FindInArray(&list, b), 0);
    RemoveAndDelete(new Counted(&deleted), &list);  // not listed: still deleted
    EXPECT_EQ(deleted, 2);
    RemoveAndDelete(static_cast<Counted*>(nullptr), &list);
    // The array owns b and c, so emptying it deletes both and brings the count from 2 to 4. The
    // null passed before added nothing.
    list.RemoveAll();
    EXPECT_EQ(deleted, 4);
}

TEST(ObjectListTest, VectorsOfPointers) {
    int deleted = 0;
    // A plain vector does not own its pointers, so the three objects have to be deleted one by one
    // through RemoveAndDelete.
    std::vector<Counted*> list;
    auto* a = new Counted(&deleted);
    auto* b = new Counted(&deleted);
    auto* c = new Counted(&deleted);
    for (Counted* p : {a, b, c, a}) AddUnique(&list, p);
    EXPECT_EQ(list, (std::vector<Counted*>{a, b, c}));
    EXPECT_TRUE(MoveArrayItem(&list, 0, 2));
    EXPECT_EQ(list, (std::vector<Counted*>{b, a, c}));
    EXPECT_TRUE(MoveArrayItem(&list, 0, 3));
    // From b, a, c, moving index 0 to 3 puts b last: the same index rule as for the object array.
    EXPECT_EQ(list, (std::vector<Counted*>{a, c, b}));
    EXPECT_FALSE(MoveArrayItem(&list, 3, 0));
    EXPECT_FALSE(MoveArrayItem(static_cast<std::vector<Counted*>*>(nullptr), 0, 0));
    EXPECT_EQ(FindInArray(&list, c), 1);
    RemoveAndDelete(c, &list);
    EXPECT_EQ(list, (std::vector<Counted*>{a, b}));
    EXPECT_EQ(deleted, 1);
    RemoveAndDelete(a, &list);
    RemoveAndDelete(b, &list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(deleted, 3);
}

TEST(WrappedTextTest, MeasuringLoop) {
    // Ten units per character make widths easy to check by hand. In "aa bbbb" at 60 the whole text
    // needs 70, so it wraps and the last line "bbbb " with its added space measures 50. With the
    // mean flag that is averaged with the maximum: (50 + 60) / 2 = 55. A text that fits whole gets
    // no added space and no averaging.
    const TextMeasure tenPerChar = [](const CString& s) { return 10 * s.GetLength(); };
    struct Case { const wchar_t* label; int maxWidth; bool mean; int expected; };
    const Case cases[] = {
        {L"hello world", 200, false, 110},   // fits whole
        {L"hello world", 200, true, 110},
        {L"hello world", 60, false, 60},     // "world " is the last line
        {L"aa bbbb", 60, false, 50},
        {L"aa bbbb", 60, true, 55},          // mean of 50 and 60
        {L"aa bbbb", 65, true, 58},          // 57.5 rounds half away from zero
        {L"abcdefghij x", 50, false, 20},    // an over-wide word is a line of its own
        {L"ab abcdefghij", 50, false, 110},  // ... also as the last line
        {L"abcdefghij", 50, false, 110},
        {L"one two   ", 40, false, 40},      // trailing spaces become one
        {L"a  b c", 20, false, 20},
        {L"anything", 0, false, 0},
        {L"", 10, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(CString(c.label)) + " in " + std::to_string(c.maxWidth));
        EXPECT_EQ(GetWrappedTextWidth(tenPerChar, c.maxWidth, c.label, c.mean), c.expected);
    }
    // The cast selects the overload that takes a device context; a null one gives width 0.
    EXPECT_EQ(GetWrappedTextWidth(static_cast<CDC*>(nullptr), 100, L"abc", false), 0);
}

TEST(ShellAndClipboardTest, NoWindowOrListCopiesNothing) {
    testsupport::MessageBoxRecorder boxes;
    // Without an owner window the copy reports failure by its return value, not by a message box.
    EXPECT_FALSE(CopyTextToClipboard(nullptr, L"text"));
    CopyListToClipboard(nullptr, nullptr, true);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(BadInputTest, EveryHelperEndsQuietlyOnOddTexts) {
    testsupport::MessageBoxRecorder boxes;
    const CString sep(kKeyedListSeparator);
    const CString texts[] = {
        L"",
        L"\"",
        L"\"\"\"",
        L"\\\"a\"b",
        sep,
        sep + sep + L"==" + sep,
        sep + L"k",
        L"=====",
        L",,,,-,-,",
        CString(L'9', 400),
        CString(L'9', 40) + L"-" + CString(L'9', 40),
        L"$$$Z$PN$|||,,,",
        L"1Z|a,b|,|5,|,7$2Z",
        CString(L'\0', 3),
        CString(L'|', 2000),
    };
    for (const CString& t : texts) {
        // Covers column numbers below the first, ordinary ones and one far past the end.
        for (int n : {-1, 0, 1, 2, 1000}) ExtractColumn(t, n, L',', true, true);
        CString value;
        double number = 0;
        // The text also serves as its own key, so separators and equal signs turn up inside the
        // key.
        GetKeyedValue(t, t, value);
        GetKeyedNumber(t, L"k", number);
        for (int start : {-5, 0, 3, 100000}) {
            int position = start;
            // The limit of ten steps ends the loop even if the cursor stopped moving forward.
            for (int i = 0; i < 10 && !NextKeyedEntry(t, position).IsEmpty(); ++i) {}
        }
        for (int mode : {0, 1, 2}) FindKeyedNumber(t, 1, mode, number);
        // The conversion works in place, so it gets a copy and the shared text stays intact for
        // the calls after it.
        CString converted(t);
        ConvertKeyedList(converted, L',', L'=', true);
        // Runs on the output of the call above, so the way back is tried on an already converted
        // text.
        ConvertKeyedList(converted, L',', L'=', false);
        IsInRangeList(t, 9);
        ContainsAllWords(t, t);
        CString escaped(t);
        EscapeXml(escaped);
        GetWrappedTextWidth([](const CString& s) { return 7 * s.GetLength(); }, 15, t, true);
    }
    EXPECT_EQ(boxes.Count(), 0u);
}
