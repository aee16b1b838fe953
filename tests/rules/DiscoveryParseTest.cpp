// The parts-list rows: the row records and their helpers, the column and
// part-number detection, and the parsing of pasted texts (CR LF ends, as a
// spreadsheet copies them) over the sample catalog reached through file://.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../catalog/StoreTestUtil.h"
#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "rules/DiscoveryItem.h"
#include "rules/DiscoverySupport.h"
#include "support/Support.h"

namespace {

using testsupport::MessageBoxRecorder;

// Part ids, as FindPartId returns them and rows keep them in m_nPartId. The product built for KC-6
// has a different id.
constexpr int32_t kChassisPart = 2097222;  // KC-6
constexpr int32_t kCardPart = 2097223;     // KL-8F
constexpr int32_t kOpticPart = 2097248;    // KT-SX

const std::string kSample = HALCYRIN_SAMPLE_DATA;

// Calls the parsing steps of CDiscoverySupport directly, with a store but no document, user or
// site set up here. ParseRows fills a tree below m_root, which Collect flattens so that a test can
// compare a whole list at once; DetectColumns and FindPartId are also tested on their own.
class DiscoveryParseTest : public storetest::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        UseRoot(kSample, testsupport::TestDataPath(""));
        ClearSettingOverride(L"DATA_ROOT");  // the build's data root is the sample
        // Lookups over all makers list the local part indexes.
        theApp.m_strDataFolder = CString(kSample + "/cache");
    }
    static CString Text(const char* name) {
        return CString(testsupport::ReadFileBytes(testsupport::TestDataPath(std::string("parts_lists/") + name)));
    }
    // Part number, quantity and depth of every row, depth first.
    struct Row {
        std::string partNumber;
        double quantity;
        int depth;
        bool operator==(const Row&) const = default;
        // GoogleTest finds this function by argument-dependent lookup and uses it to print rows
        // when a comparison fails, as in "KL-8F x2 @1".
        friend void PrintTo(const Row& row, std::ostream* out) {
            *out << row.partNumber << " x" << row.quantity << " @" << row.depth;
        }
    };
    // Adds a row before descending into its children, so the result keeps the order of the text.
    // The root itself is not listed, and its direct children have depth 0.
    static void Collect(const CDiscoveryItem& parent, int depth, std::vector<Row>& rows) {
        for (const CDiscoveryItem* child : parent.m_children) {
            rows.push_back({child->m_strPartNumber.ToUtf8(), child->m_fQuantity, depth});
            Collect(*child, depth + 1, rows);
        }
    }
    // The caller supplies the support object so that it can still read the detected separator,
    // columns and indent style after the parse.
    static std::vector<Row> Parse(CDiscoverySupport& support, const CString& text) {
        support.ParseRows(text);
        std::vector<Row> rows;
        Collect(support.m_root, 0, rows);
        return rows;
    }
};

// ---- rows ----

TEST_F(DiscoveryParseTest, ACopyTakesTheRowButNeverItsChildren) {
    // The fields checked below all get a value of their own, so a copy that skipped one would
    // show.
    CDiscoveryItem row;
    row.m_nPartId = kCardPart;
    row.m_strPartNumber = L"KL-8F";
    row.m_nStatus = DISCOVERY_ACCESSORY;
    row.m_fQuantity = 3;
    row.m_fRemaining = 1.5;
    row.m_bProductRow = true;
    {
        MessageBoxRecorder boxes;
        CDiscoveryItem copy(row);
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(copy.m_nPartId, kCardPart);
        EXPECT_EQ(copy.m_strPartNumber.ToUtf8(), "KL-8F");
        EXPECT_EQ(copy.m_nStatus, DISCOVERY_ACCESSORY);
        EXPECT_EQ(copy.m_fQuantity, 3);
        EXPECT_EQ(copy.m_fRemaining, 1.5);
        EXPECT_TRUE(copy.m_bProductRow);
    }
    // With a child present the copy constructor reports the misuse in a box, yet still completes:
    // the fields are copied and the child list stays empty. Copying the child pointers would leave
    // two rows holding the same object.
    row.m_children.Add(new CDiscoveryItem());
    MessageBoxRecorder boxes;
    CDiscoveryItem copy(row);
    const auto box = boxes.TakeOne();
    EXPECT_EQ(box.text.ToUtf8(), "Split called with subitems");
    EXPECT_EQ(box.style, uint32_t(MB_OK));
    EXPECT_TRUE(copy.m_children.IsEmpty());
    EXPECT_EQ(copy.m_fQuantity, 3);
}

// The first argument is the divisor, and the second tells whether to divide or only check. The
// check rounds each quantity and covers children too: 6 and 2.9, taken as 3, pass for 3. Once the
// child is 4 it fails for 3 although the top row still divides, while 2 fits both.
TEST_F(DiscoveryParseTest, ScalingChecksAndDividesTheWholeTree) {
    CDiscoveryItem root;
    CDiscoveryItem* top = AddDiscoveryItem(root.m_children, 0, L"A", DISCOVERY_OPEN, false, false, 6);
    CDiscoveryItem* child = AddDiscoveryItem(top->m_children, 0, L"B", DISCOVERY_OPEN, false, false, 2.9);  // rounds to 3
    EXPECT_TRUE(root.ScaleQuantities(3, false));
    child->m_fQuantity = 4;
    EXPECT_FALSE(root.ScaleQuantities(3, false));
    EXPECT_TRUE(root.ScaleQuantities(2, false));
    // Only this call changes anything. The results 3 and 2 come from 6 and 4, which also shows
    // that the checks before it left the quantities alone.
    EXPECT_TRUE(root.ScaleQuantities(2, true));
    EXPECT_EQ(top->m_fQuantity, 3);
    EXPECT_EQ(child->m_fQuantity, 2);
    // Quantities past 64 bits are checked without an integer overflow.
    child->m_fQuantity = 1e30;
    // 1e30 is far above the 64-bit limit of about 9.2e18, and C++ leaves the conversion of such a
    // double to an integer undefined.
    EXPECT_FALSE(root.ScaleQuantities(7, false));
}

// AddDiscoveryItem returns the item that took the quantity, whether new or merged, so comparing
// pointers shows which of the two happened. It returns null when it refuses to add, and callers
// must expect that.
TEST_F(DiscoveryParseTest, AddingMergesByPartOrTextAndStatus) {
    CTypedPtrArray<CDiscoveryItem> list;
    CDiscoveryItem* card = AddDiscoveryItem(list, kCardPart, L"KL-8F", DISCOVERY_OPEN, false, false, 2);
    ASSERT_NE(card, nullptr);
    // A known part is a copy of the catalog's, its members emptied.
    EXPECT_EQ(card->m_strPartNumber.ToUtf8(), "KL-8F");
    EXPECT_FALSE(card->m_strDescription.IsEmpty());
    EXPECT_TRUE(card->m_members.IsEmpty());
    EXPECT_EQ(card->m_fRemaining, 2);
    // The part id decides the merge and the differing text is ignored. The quantity and the
    // remaining amount both grow from 2 to 3.
    EXPECT_EQ(AddDiscoveryItem(list, kCardPart, L"other text", DISCOVERY_OPEN, true, false, 1), card);
    EXPECT_EQ(card->m_fQuantity, 3);
    EXPECT_EQ(card->m_fRemaining, 3);
    // With a status only an item of that status merges.
    CDiscoveryItem* surplus = AddDiscoveryItem(list, kCardPart, L"KL-8F", DISCOVERY_SURPLUS, true, false, 1);
    EXPECT_NE(surplus, card);
    EXPECT_EQ(surplus->m_nStatus, DISCOVERY_SURPLUS);
    // Unknown parts merge by their exact text.
    CDiscoveryItem* unknown = AddDiscoveryItem(list, 0, L"XYZ-999", DISCOVERY_OPEN, true, false, 1);
    EXPECT_EQ(AddDiscoveryItem(list, 0, L"XYZ-999", DISCOVERY_OPEN, true, false, 2), unknown);
    // For an unknown part the text is its only identity, so a difference in case makes a separate
    // item.
    EXPECT_NE(AddDiscoveryItem(list, 0, L"xyz-999", DISCOVERY_OPEN, true, false, 2), unknown);
    // 1 + 2 from the two exact matches; the lower-case row kept its own quantity.
    EXPECT_EQ(unknown->m_fQuantity, 3);
    EXPECT_EQ(unknown->m_fRemaining, 0);  // no part: nothing to cover
    // No surplus of nothing, nor of the part without a file.
    const int size = list.GetSize();
    EXPECT_EQ(AddDiscoveryItem(list, kOpticPart, L"", DISCOVERY_SURPLUS, true, false, 0), nullptr);
    EXPECT_EQ(AddDiscoveryItem(list, kOpticPart, L"", DISCOVERY_SURPLUS, true, false, -1), nullptr);
    EXPECT_EQ(AddDiscoveryItem(list, PARTID_NO_FILE, L"", DISCOVERY_SURPLUS, true, false, 2), nullptr);
    EXPECT_EQ(list.GetSize(), size);
    const int32_t produced = DISCOVERY_SURPLUS;
    // Without a status the search returns the first item of that part, here the open one, although
    // the surplus item has the same part id. The next call passes a status by pointer to narrow
    // the search.
    EXPECT_EQ(FindDiscoveryItem(list, kCardPart), card);
    EXPECT_EQ(FindDiscoveryItem(list, kCardPart, &produced), surplus);
    EXPECT_EQ(FindDiscoveryItem(list, kOpticPart), nullptr);
}

// ---- columns ----

TEST_F(DiscoveryParseTest, WholeQuantityTexts) {
    // Accepted is an optional minus and digits without a leading zero, optionally followed by a
    // point and nothing but zeros. So "5." and "5.00" are whole, while "05", "+5", "-0" and "5.50"
    // are not.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"5", true},   {L"5.", true},   {L"5.00", true}, {L"-3", true},  {L"0", true},
        {L"5.5", false}, {L"05", false}, {L"two", false}, {L"", false},   {L".", false},
        {L"+5", false},  {L"-0", false}, {L"5.50", false}, {L"1e3", false},
    };
    for (const auto& [text, whole] : cases) EXPECT_EQ(IsWholeQuantityText(CString(text)), whole) << CString(text).ToUtf8();
}

// Columns count from 1, and 0 means not detected. A row settles the layout only when it has both a
// part the catalog knows and a whole quantity, so headings and unknown parts leave all three
// values at 0. Tab has to come before blank: split at blanks, "Maker KC-6" would fall into two
// columns.
TEST_F(DiscoveryParseTest, ColumnsFollowTheSeparatorPriority) {
    struct Case {
        const wchar_t* row;
        bool found;
        wchar_t separator;
        int partColumn;
        int quantityColumn;
    };
    const Case cases[] = {
        {L"KC-6\t2", true, L'\t', 1, 2},
        {L"2\tKC-6", true, L'\t', 2, 1},                // Qty, Part number
        {L"KC-6,\t2", true, L',', 1, 2},               // a comma and a tab: the comma
        {L"KC-6,2", true, L',', 1, 2},
        {L"KC-6;2", true, L';', 1, 2},
        {L"KC-6|2", true, L'|', 1, 2},
        {L"KC-6^2", true, L'^', 1, 2},
        {L"KC-6 2", true, L' ', 1, 2},
        {L"KC-6\t\t\t2", true, L'\t', 1, 2},          // consecutive separators are one
        {L"Maker KC-6\t2", true, L'\t', 1, 2},         // found by its last word
        {L"KC-6\t5.00", true, L'\t', 1, 2},
        {L"Part Number\tQty", false, 0, 0, 0},
        {L"KC-6\t5.5", false, 0, 0, 0},
        {L"KC-6\t05", false, 0, 0, 0},
        {L"KC-6", false, 0, 0, 0},
        {L"XYZ-999\t2", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.row).ToUtf8());
        // A fresh object for each row, because the separator and columns are kept in the object
        // once found.
        CDiscoverySupport support;
        EXPECT_EQ(support.DetectColumns(CString(c.row)), c.found);
        EXPECT_EQ(support.m_chSeparator, c.separator);
        EXPECT_EQ(support.m_nPartColumn, c.partColumn);
        EXPECT_EQ(support.m_nQuantityColumn, c.quantityColumn);
    }
}

// The second argument is the maker to search, and matching ignores case. When the whole text is
// not found, the word after the last blank is tried, so "Maker KC-6" succeeds while "KC-6 " leaves
// an empty word and gives 0.
TEST_F(DiscoveryParseTest, PartNumbersFallBackToTheLastWordAndToAllManufacturers) {
    CDiscoverySupport support;
    EXPECT_EQ(support.FindPartId(L"KC-6", 0), kChassisPart);
    EXPECT_EQ(support.FindPartId(L"kc-6", 1), kChassisPart);
    EXPECT_EQ(support.FindPartId(L"Maker KC-6", 1), kChassisPart);
    EXPECT_EQ(support.FindPartId(L"KC-6", 7), kChassisPart);  // not of maker 7: all makers
    EXPECT_EQ(support.FindPartId(L"XYZ-999", 1), 0);
    EXPECT_EQ(support.FindPartId(L"KC-6 ", 0), 0);  // nothing after the blank
    EXPECT_EQ(support.FindPartId(L"", 0), 0);
}

// ---- the text ----

TEST_F(DiscoveryParseTest, ASpreadsheetPasteKeepsCrLfOutOfTheColumns) {
    CDiscoverySupport support;
    const std::vector<Row> rows = Parse(support, Text("spreadsheet.txt"));
    // Rows with unreadable quantities or unknown parts are kept, with a quantity of 0 or the one
    // they state; only the heading and blank lines may vanish.
    const std::vector<Row> expected = {
        {"KC-6", 1, 0},        {"KL-8F", 2, 0},     {"KT-SX", 8, 1},       {"KP-AC400", 2, 0},
        {"Maker KX-CORD", 2, 0}, {"KS-2048", 0, 0},  // "two" reads as none
        {"KS-2024", 0, 0},                           // eleven characters: no quantity
        {"KR-310", 0, 0},                            // below zero reads as none
        {"XYZ-999", 1, 0},     {"KL-24T", 5.5, 0},   // 5.5 once the columns are known
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(support.m_chSeparator, L'\t');
    EXPECT_EQ(support.m_nIndentStyle, DISCOVERY_INDENT_TABS);
    EXPECT_EQ(support.m_nManufacturer, 1);
    // Ten rows are expected in all, but KT-SX is a child of KL-8F, so the root has nine children
    // and index 7 is XYZ-999.
    ASSERT_GE(support.m_root.m_children.GetSize(), 9);
    EXPECT_EQ(support.m_root.m_children[0]->m_nPartId, kChassisPart);
    EXPECT_EQ(support.m_root.m_children[7]->m_nPartId, 0);  // unknown, still a row
}

// The depth comes from the numbering: 1. is at depth 0, 1.1. at depth 1 and 1.1.1. at depth 2.
TEST_F(DiscoveryParseTest, OutlineNumbersNestAndAreNeverTheQuantity) {
    CDiscoverySupport support;
    const std::vector<Row> rows = Parse(support, Text("outline.txt"));
    const std::vector<Row> expected = {
        {"KC-6", 1, 0}, {"KL-8F", 2, 1}, {"KT-SX", 4, 2}, {"KP-AC400", 2, 0}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(support.m_nIndentStyle, DISCOVERY_INDENT_OUTLINE);
    // The outline number takes column 1, which moves the part number to 2 and the quantity to 3.
    // Read as a quantity, "1." would pass for a whole number.
    EXPECT_EQ(support.m_nPartColumn, 2);
    EXPECT_EQ(support.m_nQuantityColumn, 3);
}

TEST_F(DiscoveryParseTest, SeparatorsAndNumberingGiveTheSameRows) {
    const std::vector<Row> expected = {{"KC-6", 2, 0}, {"KL-8F", 2, 1}, {"KT-SX", 8, 2}, {"KP-AC400", 2, 0}};
    // The same four rows, nested by tabs, by blanks, by tabs in a list separated by commas, and by
    // outline numbers. In the third text the comma separates, so the leading tabs count only as
    // indent and the tab before each quantity is dropped.
    const wchar_t* texts[] = {
        L"KC-6\t2\r\n\tKL-8F\t2\r\n\t\tKT-SX\t8\r\nKP-AC400\t2\r\n",
        L"KC-6,2\r\n KL-8F,2\r\n  KT-SX,8\r\nKP-AC400,2\r\n",
        L"KC-6,\t2\r\n\tKL-8F,\t2\r\n\t\tKT-SX,\t8\r\nKP-AC400,\t2\r\n",
        L"1.\tKC-6\t2\r\n1.1.\tKL-8F\t2\r\n1.1.1.\tKT-SX\t8\r\n2.\tKP-AC400\t2\r\n",
    };
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(CString(text).ToUtf8());
        CDiscoverySupport support;
        EXPECT_EQ(Parse(support, CString(text)), expected);
    }
}

TEST_F(DiscoveryParseTest, RowsOfTheEdgeCases) {
    // One character more than the longest part number that is kept, which is 32.
    const std::string longNumber(33, 'K');
    struct Case {
        const char* name;
        std::wstring text;
        std::vector<Row> rows;
    };
    // Each text isolates one rule. Once "KC-6,2" has fixed the comma, "KL-8F\t3" is a single
    // column: the whole text becomes the part number and the quantity reads 0, while the double
    // comma in "KT-SX,,4" still counts as one. In the dotted case column 1 stays the part number,
    // so K.A is the part and KL-8F is read as its quantity, giving 0. Ten digits exceed 32 bits
    // but fit a double exactly.
    const Case cases[] = {
        {"blank indents; two levels deeper ends the parse", Text("blanks.txt").str(),
         {{"KC-6", 1, 0}, {"KL-8F", 2, 1}, {"KT-SX", 4, 2}, {"KL-24T", 1, 1}}},
        {"a heading and blank lines are skipped", L"Part Number\tQty\n\n\r\nKC-6\t2\n", {{"KC-6", 2, 0}}},
        {"a part number of 33 characters skips the row",
         L"KC-6\t1\n" + CString(longNumber).str() + L"\t1\nKL-8F\t2\n", {{"KC-6", 1, 0}, {"KL-8F", 2, 0}}},
        {"a part number of 32 characters is kept", L"KC-6\t1\n" + std::wstring(32, L'Q') + L"\t3\n",
         {{"KC-6", 1, 0}, {std::string(32, 'Q'), 3, 0}}},
        {"a quantity of 11 characters reads 0", L"KC-6\t1\nKL-8F\t12345678901\n", {{"KC-6", 1, 0}, {"KL-8F", 0, 0}}},
        {"ten characters are a quantity", L"KC-6\t9999999999\n", {{"KC-6", 9999999999.0, 0}}},
        {"the columns stay once known", L"KC-6,2\nKL-8F\t3\nKT-SX,,4\n", {{"KC-6", 2, 0}, {"KL-8F\t3", 0, 0}, {"KT-SX", 4, 0}}},
        {"a tab list with dotted part numbers turns outline", L"KC-6\t1\nK.A\tKL-8F\t2\n",
         {{"KC-6", 1, 0}, {"K.A", 0, 0}}},
        {"outline rows: 1. A 2 and 1.1. B 4", L"1.\tKC-6\t2\n1.1.\tKL-8F\t4\n", {{"KC-6", 2, 0}, {"KL-8F", 4, 1}}},
        {"a first line indented deeper than the root ends at once", L"\tKC-6\t1\nKL-8F\t1\n", {}},
        {"nothing usable", L"hello\nworld", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDiscoverySupport support;
        EXPECT_EQ(Parse(support, CString(c.text)), c.rows);
    }
}

TEST_F(DiscoveryParseTest, AnyTextParsesWithoutFault) {
    // Long lines, many lines, stray separators and control characters.
    std::wstring text;
    // The digit runs are 0 to 69 characters long, so they fall on both sides of the limits for
    // quantities and part numbers, behind every kind of separator.
    for (int i = 0; i < 2000; ++i) text += L"\t,;|^ \r" + std::wstring(size_t(i % 70), wchar_t(L'0' + i % 10)) + L"\n";
    // A single very long last line with no line end after it, so the parser must stop at the end
    // of the text.
    text += std::wstring(100000, L'.') + L"\t";
    text.push_back(wchar_t(0x1F600));
    CDiscoverySupport support;
    // Only the absence of an exception is checked; which rows come out is left open.
    EXPECT_NO_THROW(support.ParseRows(CString(text)));
}

}  // namespace
