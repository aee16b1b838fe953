// The export engine with its delimited text and raw XML formats: goldens of a
// fixture quote compared byte for byte and read back by Python's csv module,
// the empty frames, the configuration-error question, the quote header's
// currency, the exception box, and the writer's failures with the rule that a
// target is replaced whole or left as it was.

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/Part.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "foundation/Money.h"
#include "platform/base/File.h"
#include "platform/base/MessageBox.h"
#include "pricing/DataIntegration.h"
#include "pricing/DesignEffort.h"
#include "pricing/GroupDisplay.h"
#include "pricing/LineItem.h"
#include "pricing/PriceList.h"
#include "project/VoklaDoc.h"
#include "support/QuoteDocument.h"
#include "support/RunProgram.h"
#include "support/Support.h"

using namespace testsupport;

namespace {

// Each test fills a CDataIntegration with a quote built in memory, runs Export into a string or a
// file, and compares bytes, boxes and m_strError with what is expected. FixtureQuote owns the
// lines, while an engine holds plain pointers to them, so the quote has to outlive the engine. An
// engine needs its type, format and separator set, its column headers built and its list filled
// before Export runs. Export also reads state it is not handed, such as the open design's currency
// and flags, so ExportTest opens a document for each test and clears the global pointers
// afterwards.
constexpr std::chrono::milliseconds kPythonLimit{60000};
const char kProlog[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// A quote line as the quote gives it: texts, amounts, flags and a line number
// ("%d.0" for a top line, "%s.%d" below it).
CLineItem* Line(const wchar_t* partNumber, const wchar_t* description, double quantity, double price,
                uint32_t flags = 0) {
    // The caller takes over the new line, by giving it to a parent, to an array or to a
    // unique_ptr. No line number is set here, so a line that needs one must get it separately.
    auto* line = new CLineItem;
    line->m_strPartNumber = partNumber;
    line->m_strDescription = description;
    line->m_fQuantity = quantity;
    // This is the amount for the whole quantity, not for one unit. The unit price in the output is
    // derived from it: 2469 for 2 units prints as $1,234.50 each.
    line->m_fExtPrice = price;
    line->m_dwFlags = flags;
    return line;
}

// Sub-lines in the order given: the placing rules of the quote are not the
// subject here.
CLineItem* WithSubLine(CLineItem* parent, CLineItem* child) {
    // Returning the parent lets calls nest, so a child can bring its own sub-lines along. Children
    // are attached before the top line is numbered, because nothing in the fixture numbers a
    // sub-line by itself, yet the expected rows carry 1.1, 1.2 and 1.2.1.
    parent->m_subLines.Add(child);
    return parent;
}

CLineItem* GroupLine(const wchar_t* description, uint32_t groupFlags, double price) {
    // The part number is empty and the quantity 0, so in the delimited Quotation such a line shows
    // just its description and its total. It gets no line number here; a test that wants a heading
    // sets -1 afterwards.
    CLineItem* line = Line(L"", description, 0, price);
    line->m_dwDisplayGroupFlags = groupFlags;
    return line;
}

// The fixture quote: texts with a comma, a double quote, CR LF, a lone LF, a
// tab, "<" and "&"; sub-lines two deep; an included, an optional and a
// placeholder line; a discounted line of 2.5 units; the summed subtotal (0x8)
// and the sales-tax line (0x80) of display groups, numbered 0.
class FixtureQuote {
public:
    FixtureQuote() {
        // The flag word holds the placeholder bit and, shifted into its own field, which kind of
        // placeholder it is. The survey line then prints "[call to quote]" in both its price and
        // its total, although its amount is 0.
        m_placeholder.m_dwFlags = PRICEDETAIL_PLACEHOLDER | (PLACEHOLDER_CALL_TO_QUOTE << kPlaceholderShift);

        // The description carries both a comma and a double quote, and the amounts exceed 999 so
        // that their thousands comma has to be quoted in comma-separated output but not in
        // tab-separated output.
        CLineItem* chassis = Line(L"AB-100", L"19\" rack, 2U", 2, 2469);
        // The included flag replaces the unit price with "incl." and leaves the total empty, where
        // an ordinary line with amount 0 would have an amount to show.
        WithSubLine(chassis, Line(L"PS-1", L"Power supply & fan <PSU>", 2, 0, LINEFLAG_INCLUDED));
        // The optic sits two levels down, so the output is right only if the engine descends
        // through sub-lines of sub-lines. Its 400 for 4 units prints as $100.00 each.
        WithSubLine(chassis, WithSubLine(Line(L"LC-8", L"Line card\r\n8 ports", 1, 500),
                                         Line(L"SFP-LR", L"Optic, long reach", 4, 400)));
        Add(chassis);
        Add(Line(L"FAN-2", L"Spare fan", 1, 80, LINEFLAG_OPTIONAL));
        CLineItem* survey = Line(L"SVC-SURVEY", L"Site survey", 1, 0);
        survey->m_pPriceDetail = &m_placeholder;
        Add(survey);
        CLineItem* rails = Line(L"X\"Q-7", L"Rail kit\tshort\nrear", 2.5, 100);
        // The discount lowers the total but not the unit price: 100 for 2.5 units prints as $40.00
        // each, and the total as $90.00.
        rails->m_fDiscount = 10;
        Add(rails);
        // Group lines go straight into the array, past Add, so they take no number from the
        // sequence. That is why their number cell is empty and why the Equipment List and the raw
        // XML leave them out. The amounts are typed in, not added up, so the tests show that the
        // stored figure is what gets printed.
        m_lines.Add(GroupLine(L"Subtotal, hardware", LINEGROUP_SUMMED, 3449));
        m_lines.Add(GroupLine(L"Sales tax 8% & fees", 0x80, 50));
    }

    // The engine's list, as the callers fill it.
    void Fill(CDataIntegration& engine) const {
        // Clearing first keeps a second Fill from listing the lines twice. Just the top lines are
        // passed on; the engine reaches the sub-lines through their parents.
        engine.m_lines.clear();
        for (CLineItem* line : m_lines) engine.m_lines.push_back(line);
    }
    // The index is the zero-based place among the top lines, one less than the number printed: 0
    // is the chassis, 1 the fan, 3 the rails, and 4 and 5 are the two group lines. The pointer is
    // not const, so a test can set flags on a line in place.
    CLineItem* At(int index) const { return m_lines[index]; }

private:
    void Add(CLineItem* line) {
        // The counter is raised before use, so the first line becomes 1.0. A line's sub-lines must
        // already be attached at this point for their numbers to follow from it.
        line->SetLineNumber(++m_nNext, 0, CString());
        m_lines.Add(line);
    }
    // Members are destroyed in reverse order of declaration, so the array goes before this detail.
    // Swapping the two would leave the survey line with a dangling pointer while the lines are
    // being destroyed.
    CPriceListDetail m_placeholder;  // outlives the lines that point at it
    CTypedPtrArray<CLineItem> m_lines;
    int32_t m_nNext = 0;
};

class ExportTest : public AppFixture {
protected:
    // The base fixture comes first and the deployment is in place before the document opens. The
    // design returned belongs to the open quote; tests change its currency and flags to steer an
    // engine that is never given the design directly.
    void SetUp() override {
        AppFixture::SetUp();
        theApp.m_pDeployment = &m_deployment;
        m_design = testsupport::OpenQuoteDocument(m_doc);
    }
    void TearDown() override {
        // The document is destroyed while the global pointers are still set, and they are cleared
        // after that. The deployment is a member of this fixture, so a pointer left in theApp
        // would dangle once the test object is gone.
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pDeployment = nullptr;
        AppFixture::TearDown();
    }

    // An engine set up as the callers set it.
    static void Setup(CDataIntegration& engine, int32_t type, int32_t format, uint16_t separator) {
        engine.m_nType = type;
        engine.m_nFormat = format;
        engine.m_nSeparator = separator;
        // The headers depend on the type: the Quotation gets six columns, the Equipment List four
        // without the prices. The currency is not set here, since Export takes it from the quote
        // header.
        engine.BuildColumnHeaders(type);
    }

    // The in-memory output of the fixture quote; the export's result in *result.
    std::string Export(int32_t type, int32_t format, uint16_t separator, bool* result = nullptr) {
        CDataIntegration engine;
        Setup(engine, type, format, separator);
        m_quote.Fill(engine);
        // Starting with other text shows that a successful export replaces the buffer. Had it
        // appended, "left over" would stand before the header and each golden comparison would
        // fail.
        std::string out = "left over";
        // An empty path together with a buffer selects the in-memory output; a path with a null
        // buffer writes a file.
        const bool ok = engine.Export(CString(), &out, nullptr);
        if (result) *result = ok;
        // The check sits inside the helper, so the helper suits only exports that leave no error
        // or warning text. Tests that expect one build their own engine.
        EXPECT_EQ(engine.m_strError, L"");
        return out;
    }

    CDeployment m_deployment;
    std::unique_ptr<CVoklaDoc> m_doc;
    CDesignEffort* m_design = nullptr;
    FixtureQuote m_quote;
};

// The golden's bytes; with HALCYRIN_WRITE_GOLDENS set the golden is written
// from the output first (to review and commit).
std::string Golden(const std::string& name, const std::string& output) {
    const std::string path = TestDataPath("exports/" + name);
    // Any value of the variable, even an empty one, turns writing on. The comparison with the
    // golden then always passes, because the file was just made from the same output, so in that
    // mode it is the literal checks and the Python read-back that still test something.
    if (std::getenv("HALCYRIN_WRITE_GOLDENS") != nullptr) WriteFileBytes(path, output);
    return ReadFileBytes(path);
}

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    // The unsigned type matters: bytes of 0x80 and above would be negative in a signed char and
    // fall into the control-character branch. As it is they pass through unchanged and the text
    // stays UTF-8.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            json += escape;
        } else {
            json += char(c);
        }
    }
    return json + "\"";
}

// Python's csv module reads the file back; empty when its rows are the fields
// expected, else what it read.
std::string ReadBackDiffers(const std::string& path, char separator, const std::vector<std::vector<std::string>>& rows) {
    TempDir folder;
    std::string json = "[";
    for (size_t r = 0; r < rows.size(); ++r) {
        // The separator is written before each row but the first, so no trailing comma arises,
        // which JSON would not accept. The fields in the next loop follow the same pattern.
        json += r ? ",[" : "[";
        for (size_t f = 0; f < rows[r].size(); ++f) json += (f ? "," : "") + JsonString(rows[r][f]);
        json += "]";
    }
    folder.Write("expected.json", json + "]");
    // Opening with newline='' keeps Python from translating line ends, so a CR LF inside a quoted
    // field reaches the comparison as it was written. The reader returns each field as a string,
    // which is why quantities and numbers are strings in the expected rows too. On a difference
    // the rows that were read are printed, for the test's failure message.
    static const char kScript[] =
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    rows = list(csv.reader(f, delimiter=sys.argv[2]))\n"
        "with open(sys.argv[3], encoding='utf-8') as f:\n"
        "    expected = json.load(f)\n"
        "if rows != expected:\n"
        "    print(json.dumps(rows))\n"
        "    sys.exit(1)\n";
    // With -c the script sees its own arguments from argv[1] on: the file, the separator, then the
    // expected rows. They are passed as a list, so a tab as separator needs no quoting.
    const ProgramResult run = RunProgram(
        {"/usr/bin/python3", "-c", kScript, path, std::string(1, separator), folder.File("expected.json")},
        kPythonLimit);
    if (run.status == 0) return std::string();
    // The error stream is included so that a Python traceback, for instance from an unreadable
    // file, shows up in the failure as well.
    return run.out + run.err + (run.timedOut ? " (timed out)" : "");
}

// The fields every reader must get back, the sub-lines after their line.
const std::vector<std::vector<std::string>> kQuotationRows = {
    {"Line#", "Part Number", "Description", "Unit Price", "Quantity", "Total"},
    {"1.0", "AB-100", "19\" rack, 2U", "$1,234.50", "2", "$2,469.00"},
    {"1.1", "PS-1", "Power supply & fan <PSU>", "incl.", "2", ""},
    {"1.2", "LC-8", "Line card\r\n8 ports", "$500.00", "1", "$500.00"},
    {"1.2.1", "SFP-LR", "Optic, long reach", "$100.00", "4", "$400.00"},
    {"2.0", "FAN-2", "Spare fan", "$80.00", "1", "$80.00"},
    {"3.0", "SVC-SURVEY", "Site survey", "[call to quote]", "1", "[call to quote]"},
    {"4.0", "X\"Q-7", "Rail kit\tshort\nrear", "$40.00", "2.5", "$90.00"},
    {"", "", "Subtotal, hardware", "", "", "$3,449.00"},
    {"", "", "Sales tax 8% & fees", "", "", "$50.00"},
};
// The Equipment List leaves out the lines numbered 0 and every amount.
const std::vector<std::vector<std::string>> kEquipmentRows = {
    {"Line#", "Part Number", "Description", "Quantity"},
    {"1.0", "AB-100", "19\" rack, 2U", "2"},
    {"1.1", "PS-1", "Power supply & fan <PSU>", "2"},
    {"1.2", "LC-8", "Line card\r\n8 ports", "1"},
    {"1.2.1", "SFP-LR", "Optic, long reach", "4"},
    {"2.0", "FAN-2", "Spare fan", "1"},
    {"3.0", "SVC-SURVEY", "Site survey", "1"},
    {"4.0", "X\"Q-7", "Rail kit\tshort\nrear", "2.5"},
};

// --- goldens ---

TEST_F(ExportTest, DelimitedTextEqualsItsGoldenAndReadsBackIntoTheFields) {
    struct Case {
        int32_t type;
        uint16_t separator;
        const char* golden;
        char delimiter;
        const std::vector<std::vector<std::string>>* rows;
    };
    // Both separators of a type share one table of rows. Quoting may differ between the two files,
    // but a reader has to get the same fields back from either.
    const Case cases[] = {
        {EXPORTTYPE_QUOTATION, EXPORTSEP_TAB, "quotation.tsv", '\t', &kQuotationRows},
        {EXPORTTYPE_QUOTATION, EXPORTSEP_COMMA, "quotation.csv", ',', &kQuotationRows},
        {EXPORTTYPE_EQUIPMENT_LIST, EXPORTSEP_TAB, "equipment.tsv", '\t', &kEquipmentRows},
        {EXPORTTYPE_EQUIPMENT_LIST, EXPORTSEP_COMMA, "equipment.csv", ',', &kEquipmentRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        bool ok = false;
        const std::string out = Export(c.type, EXPORTFMT_TEXT, c.separator, &ok);
        EXPECT_TRUE(ok);
        // This must run before the read-back below, which opens the golden on disk rather than the
        // output: when goldens are being written, the file has to be up to date by then.
        EXPECT_EQ(out, Golden(c.golden, out));
        EXPECT_EQ(ReadBackDiffers(TestDataPath(std::string("exports/") + c.golden), c.delimiter, *c.rows), "");
    }
}

TEST_F(ExportTest, QuotedFieldsTakeTheStandardFormOtherFieldsStayAsTheyAre) {
    const std::string tab = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_TEXT, EXPORTSEP_TAB);
    const std::string comma = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_TEXT, EXPORTSEP_COMMA);
    // The header is never quoted; the last field meets CR LF directly.
    EXPECT_EQ(tab.rfind("Line#\tPart Number\tDescription\tUnit Price\tQuantity\tTotal\r\n", 0), 0u);
    // Searching backwards from position 0 can match at position 0 alone, so this is a test for a
    // prefix. The same form is used for the other header and prolog checks.
    EXPECT_EQ(comma.rfind("Line#,Part Number,Description,Unit Price,Quantity,Total\r\n", 0), 0u);
    struct Row { const std::string* out; const char* text; };
    const Row rows[] = {
        // A comma quotes only where it separates; inner quotes are doubled.
        {&comma, "1.0,AB-100,\"19\"\" rack, 2U\",\"$1,234.50\",2,\"$2,469.00\"\r\n"},
        {&tab, "1.0\tAB-100\t\"19\"\" rack, 2U\"\t$1,234.50\t2\t$2,469.00\r\n"},
        {&tab, "1.2.1\tSFP-LR\tOptic, long reach\t$100.00\t4\t$400.00\r\n"},
        // CR LF is quoted in both; a tab only where it separates; a lone LF always.
        {&tab, "1.2\tLC-8\t\"Line card\r\n8 ports\"\t"},
        {&comma, "1.2,LC-8,\"Line card\r\n8 ports\","},
        {&tab, "4.0\t\"X\"\"Q-7\"\t\"Rail kit\tshort\nrear\"\t$40.00\t2.5\t$90.00\r\n"},
        {&comma, "4.0,\"X\"\"Q-7\",\"Rail kit\tshort\nrear\",$40.00,2.5,$90.00\r\n"},
        // "<" and "&" stay as they are in text.
        {&comma, "1.1,PS-1,Power supply & fan <PSU>,incl.,2,\r\n"},
        // A display group's line: its stored description and its total.
        {&tab, "\t\tSubtotal, hardware\t\t\t$3,449.00\r\n"},
    };
    // A failure prints the fragment that is missing, which tells the rows apart without a trace.
    for (const Row& row : rows) EXPECT_NE(row.out->find(row.text), std::string::npos) << row.text;
}

TEST_F(ExportTest, RawXmlEqualsItsGoldenWithEscapedTextsAndNestedSubLines) {
    const std::string quotation = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_RAW_XML, EXPORTSEP_TAB);
    EXPECT_EQ(quotation, Golden("quotation.xml", quotation));
    const std::string equipment = Export(EXPORTTYPE_EQUIPMENT_LIST, EXPORTFMT_RAW_XML, EXPORTSEP_TAB);
    // The equipment output has its own golden because its root element is BOM instead of Quote and
    // its elements carry no amounts.
    EXPECT_EQ(equipment, Golden("equipment.xml", equipment));

    EXPECT_EQ(quotation.rfind(std::string(kProlog) + "<Quote>\n<LineItem>\n<LineNumber>1.0</LineNumber>\n", 0), 0u);
    EXPECT_NE(quotation.find("<Description>Power supply &amp; fan &lt;PSU&gt;</Description>\n"), std::string::npos);
    EXPECT_NE(quotation.find("<PartNumber>X&quot;Q-7</PartNumber>\n"), std::string::npos);
    // The card's optic sits inside the card's element, after its Total.
    EXPECT_NE(quotation.find("<Total>$500.00</Total>\n<LineItem>\n<LineNumber>1.2.1</LineNumber>\n"),
              std::string::npos);
    EXPECT_NE(quotation.find("<Total>$400.00</Total>\n</LineItem>\n</LineItem>\n</LineItem>\n<LineItem>\n"
                             "<LineNumber>2.0</LineNumber>\n"),
              std::string::npos);
    EXPECT_EQ(quotation.find("Subtotal"), std::string::npos) << "lines numbered 0 are not written";
    EXPECT_TRUE(quotation.ends_with("</LineItem>\n</Quote>\n"));

    EXPECT_EQ(equipment.rfind(std::string(kProlog) + "<BOM>\n", 0), 0u);
    // The bare dollar sign also catches an amount that might appear under an element name not
    // listed here.
    for (const char* amount : {"<UnitPrice>", "<SubTotal>", "<Discount>", "<Total>", "$"})
        EXPECT_EQ(equipment.find(amount), std::string::npos) << amount;
    EXPECT_TRUE(equipment.ends_with("</BOM>\n"));

    // Every element on its own line: no line holds two start tags.
    size_t start = 0;
    // The walk relies on the text ending in a newline, as checked above: start then lands exactly
    // on the size after the last line and the loop ends.
    while (start < quotation.size()) {
        const size_t end = quotation.find('\n', start);
        const std::string line = quotation.substr(start, end - start);
        // Two is a start tag and its end tag around a value. A "<" inside a text is escaped and
        // does not count, and a description broken over two lines gives one on each.
        EXPECT_LE(std::count(line.begin(), line.end(), '<'), 2) << line;
        start = end + 1;
    }
}

TEST_F(ExportTest, TheKestraneEditionHeadsItsFirstColumnConfigIdWithEmptyCells) {
    // The edition is chosen before the engine exists, so the column headers and the cells are both
    // produced under it.
    SetClientId(CLIENT_KESTRANE);
    const std::string out = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_TEXT, EXPORTSEP_TAB);
    EXPECT_EQ(out, Golden("quotation_125.tsv", out));
    EXPECT_EQ(out.rfind("ConfigID\tPart Number\tDescription\tUnit Price\tQuantity\tTotal\r\n\tAB-100\t", 0), 0u);
    std::vector<std::vector<std::string>> rows = kQuotationRows;
    rows[0][0] = "ConfigID";
    // The expected rows are the ordinary ones with the first column emptied, so a change in any
    // other column under this edition would show up as a difference.
    for (size_t r = 1; r < rows.size(); ++r) rows[r][0] = "";
    EXPECT_EQ(ReadBackDiffers(TestDataPath("exports/quotation_125.tsv"), '\t', rows), "");
}

TEST_F(ExportTest, OtherSeparatorsAndUnknownCodesActAsTheTableSays) {
    struct Case { uint16_t code; const char* header; };
    // The last code is not one of the named separators and falls back to the tab.
    const Case cases[] = {
        {EXPORTSEP_SPACE, "Line# Part Number"},  // the header is never quoted
        {EXPORTSEP_SEMICOLON, "Line#;Part Number;"},
        {EXPORTSEP_BAR, "Line#|Part Number|"},
        {EXPORTSEP_CARET, "Line#^Part Number^"},
        {9, "Line#\tPart Number\t"},
    };
    for (const Case& c : cases) {
        const std::string out = Export(EXPORTTYPE_EQUIPMENT_LIST, EXPORTFMT_TEXT, c.code);
        EXPECT_EQ(out.rfind(c.header, 0), 0u) << c.code << "\n" << out;
    }
    const std::string spaced = Export(EXPORTTYPE_EQUIPMENT_LIST, EXPORTFMT_TEXT, EXPORTSEP_SPACE);
    // With a space as separator, a description that contains one has to be quoted: "Spare fan"
    // gets quotes while FAN-2 does not. The header keeps its inner spaces bare all the same.
    EXPECT_NE(spaced.find("2.0 FAN-2 \"Spare fan\" 1\r\n"), std::string::npos) << spaced;
}

// --- frames, types and formats ---

TEST_F(ExportTest, EmptyListsGiveTheEmptyFramesAndUnknownFormatsTheDeclarationAlone) {
    // An empty list is still a successful export. Raw XML writes a root element just for a type
    // that has one, so the type NONE stops after the declaration, and an unknown format does the
    // same whatever the type.
    struct Case { int32_t type; int32_t format; std::string out; };
    const Case cases[] = {
        {EXPORTTYPE_QUOTATION, EXPORTFMT_TEXT, "Line#\tPart Number\tDescription\tUnit Price\tQuantity\tTotal\r\n"},
        {EXPORTTYPE_EQUIPMENT_LIST, EXPORTFMT_TEXT, "Line#\tPart Number\tDescription\tQuantity\r\n"},
        {EXPORTTYPE_QUOTATION, EXPORTFMT_RAW_XML, std::string(kProlog) + "<Quote>\n</Quote>\n"},
        {EXPORTTYPE_EQUIPMENT_LIST, EXPORTFMT_RAW_XML, std::string(kProlog) + "<BOM>\n</BOM>\n"},
        {EXPORTTYPE_NONE, EXPORTFMT_RAW_XML, std::string(kProlog)},
        {EXPORTTYPE_QUOTATION, EXPORTFMT_NONE, std::string(kProlog)},
        {EXPORTTYPE_QUOTATION, 0x7, std::string(kProlog)},
    };
    for (const Case& c : cases) {
        CDataIntegration engine;
        Setup(engine, c.type, c.format, EXPORTSEP_TAB);
        std::string out;
        EXPECT_TRUE(engine.Export(CString(), &out, nullptr));
        EXPECT_EQ(out, c.out) << c.type << " " << c.format;
    }
    // An unknown format with lines: still the declaration alone.
    EXPECT_EQ(Export(EXPORTTYPE_QUOTATION, EXPORTFMT_NONE, EXPORTSEP_TAB), kProlog);
}

TEST_F(ExportTest, TheRawXmlGroupsItsLinesWhenTheListHoldsGroupHeadings) {
    // The callers pass no heading lines; a list that has them gets Group elements.
    CTypedPtrArray<CLineItem> lines;
    CLineItem* heading = GroupLine(L"Core & edge", 0, 0);
    // The number -1 is what marks a line as a heading. Such a line opens a Group, and the next
    // heading or the end of the list closes the one before.
    heading->m_nLineNumber = -1;
    lines.Add(heading);
    CLineItem* first = Line(L"A", L"a", 1, 10);
    first->SetLineNumber(1, 0, CString());
    lines.Add(first);
    // This line keeps the number 0 and its flag makes it the group's total, written as GroupTotal
    // after the items. The second group has neither items nor a total and still gets its label and
    // closing tag.
    lines.Add(GroupLine(L"Group total", GROUPDISPLAY_SUM_SUBGROUPS, 10));
    CLineItem* second = GroupLine(L"Spares", 0, 0);
    second->m_nLineNumber = -1;
    lines.Add(second);
    CDataIntegration engine;
    // The item has no amounts in this type, although it is worth 10, while the group's total is
    // still written as $10.00.
    Setup(engine, EXPORTTYPE_ORDERING_LIST, EXPORTFMT_RAW_XML, EXPORTSEP_TAB);
    for (CLineItem* line : lines) engine.m_lines.push_back(line);
    // Export writes nothing for the Ordering List; its body is the writer's.
    CFileXML file(FXF_WRITE | FXF_PROLOG_ONLY, FILE_TYPE_NONE);
    EXPECT_TRUE(engine.WriteBody(file));
    file.Close();
    // The string is built from an explicit length taken after Close, so it does not depend on a
    // terminator in the buffer.
    const std::string out(reinterpret_cast<const char*>(file.GetBuffer()), file.GetFinalLength());
    EXPECT_EQ(out, std::string(kProlog) +
                       "<Order>\n<Group>\n<GroupLabel>Core &amp; edge</GroupLabel>\n<LineItem>\n"
                       "<LineNumber>1.0</LineNumber>\n<PartNumber>A</PartNumber>\n<Description>a</Description>\n"
                       "<Quantity>1</Quantity>\n</LineItem>\n<GroupTotal>$10.00</GroupTotal>\n</Group>\n"
                       "<Group>\n<GroupLabel>Spares</GroupLabel>\n</Group>\n</Order>\n");
}

TEST_F(ExportTest, TheOrderingListAndTheSilentFormatsWriteNothing) {
    TempDir folder;
    for (const int32_t format : {EXPORTFMT_TEXT, EXPORTFMT_UNWRITTEN_4000}) {
        CDataIntegration engine;
        // The text format is paired with the Ordering List and the other format with the
        // Quotation, so one loop covers a type that is not written and a format that is not
        // written.
        Setup(engine, format == EXPORTFMT_TEXT ? EXPORTTYPE_ORDERING_LIST : EXPORTTYPE_QUOTATION, format, 0);
        m_quote.Fill(engine);
        EXPECT_TRUE(engine.Export(folder.WFile("out.txt"), nullptr, nullptr));
        EXPECT_FALSE(std::filesystem::exists(folder.File("out.txt")));
        // The buffer keeps its old content here, unlike an export that writes, which replaces it.
        // The result is true in both cases, so a caller cannot tell from it whether anything was
        // written.
        std::string out = "kept";
        EXPECT_TRUE(engine.Export(CString(), &out, nullptr));
        EXPECT_EQ(out, "kept");
    }
    for (const int32_t format : {EXPORTFMT_UNWRITTEN_8000, EXPORTFMT_UNWRITTEN_8000000}) {
        CDataIntegration engine;
        Setup(engine, EXPORTTYPE_EQUIPMENT_LIST, format, 0);
        std::string out = "kept";
        EXPECT_TRUE(engine.Export(CString(), &out, nullptr));
        EXPECT_EQ(out, "kept");
    }
}

TEST_F(ExportTest, PricesAreShownForTheQuotationAndForOrderingListsThatAskForThem) {
    struct Case { int32_t type; uint32_t flagComp; bool shown; };
    const Case cases[] = {
        {EXPORTTYPE_QUOTATION, 0, true},
        {EXPORTTYPE_EQUIPMENT_LIST, FLAGCOMP_ORDERING_PRICES, false},
        {EXPORTTYPE_ORDERING_LIST, 0, false},
        {EXPORTTYPE_ORDERING_LIST, FLAGCOMP_ORDERING_PRICES, true},
    };
    for (const Case& c : cases) {
        m_design->m_dwFlagComp = c.flagComp;
        CDataIntegration engine;
        Setup(engine, c.type, EXPORTFMT_TEXT, 0);
        // The flag starts as the opposite of what is expected, so the check passes only if Export
        // sets it itself in both directions.
        engine.m_bShowPrices = !c.shown;
        std::string out;
        engine.Export(CString(), &out, nullptr);
        EXPECT_EQ(engine.m_bShowPrices != 0, c.shown) << c.type << " " << c.flagComp;
    }
}

TEST_F(ExportTest, AmountsAreInTheQuoteHeadersCurrency) {
    m_design->m_nCurrency = 978;
    CDataIntegration engine;
    Setup(engine, EXPORTTYPE_QUOTATION, EXPORTFMT_TEXT, EXPORTSEP_TAB);
    m_quote.Fill(engine);
    // A different currency is put on the engine on purpose: Export has to overwrite it with the
    // 978 of the quote header.
    engine.m_nCurrency = 840;
    std::string out;
    EXPECT_TRUE(engine.Export(CString(), &out, nullptr));
    EXPECT_EQ(engine.m_nCurrency, 978);
    const std::string euros = FormatCurrency(1234.5, 978).ToUtf8();
    // If formatting ignored the currency, the search below would pass for dollar amounts too; this
    // rules that out.
    EXPECT_NE(euros, "$1,234.50");
    EXPECT_NE(out.find("\tAB-100\t\"19\"\" rack, 2U\"\t" + euros + "\t"), std::string::npos) << out;
    EXPECT_EQ(out.find('$'), std::string::npos) << out;
}

// --- the configuration-error question ---

TEST_F(ExportTest, AConfigurationErrorOnASubLineAsksAndNoLeavesTheTargetAsItWas) {
    TempDir folder;
    const std::string existing = folder.File("existing.txt");
    WriteFileBytes(existing, "earlier export\r\n");
    m_quote.At(0)->m_subLines[1]->m_subLines[0]->m_dwFlags |= LINEFLAG_CONFIG_ERROR;

    struct Case { int32_t type; const char* name; };
    const Case cases[] = {
        {EXPORTTYPE_QUOTATION, "Quotation"},
        {EXPORTTYPE_EQUIPMENT_LIST, "Equipment List"},
        {EXPORTTYPE_ORDERING_LIST, "Ordering List"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataIntegration engine;
        Setup(engine, c.type, EXPORTFMT_TEXT, EXPORTSEP_TAB);
        m_quote.Fill(engine);
        MessageBoxRecorder boxes;
        boxes.Answer(IDNO);
        EXPECT_FALSE(engine.Export(CString(existing), nullptr, nullptr));
        // One answer is queued for each box, hence a second one before the second export. The
        // first export aims at an existing file and the second at a new one, and a No must leave
        // both as they were.
        boxes.Answer(IDNO);
        EXPECT_FALSE(engine.Export(folder.WFile("new.txt"), nullptr, nullptr));
        for (const MessageBoxRequest& box : boxes.Take()) {
            EXPECT_EQ(box.text, CString(c.name) + L" contains one or more configuration errors. Continue export anyway?");
            EXPECT_EQ(box.style, MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2);
        }
        EXPECT_EQ(ReadFileBytes(existing), "earlier export\r\n");
        EXPECT_FALSE(std::filesystem::exists(folder.File("new.txt")));

        // Yes goes on; the Ordering List still writes nothing.
        boxes.Answer(IDYES);
        EXPECT_TRUE(engine.Export(folder.WFile("new.txt"), nullptr, nullptr));
        // The earlier Take emptied the recorder, so the count covers this export alone.
        EXPECT_EQ(boxes.Take().size(), 1u);
        EXPECT_EQ(std::filesystem::exists(folder.File("new.txt")), c.type != EXPORTTYPE_ORDERING_LIST);
        // Without this the next type would find the file already there and its check after No
        // would fail. For the Ordering List there is no file, and removing a missing file is not
        // an error.
        std::filesystem::remove(folder.File("new.txt"));
    }

    // The catalog list types ask nothing.
    CDataIntegration engine;
    Setup(engine, EXPORTTYPE_PART_LIST, EXPORTFMT_TEXT, EXPORTSEP_TAB);
    m_quote.Fill(engine);
    MessageBoxRecorder boxes;
    std::string out;
    EXPECT_TRUE(engine.Export(CString(), &out, nullptr));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ExportTest, GetBomWithAnUnlistedFormatAsksFirstAndGivesTheDeclarationLine) {
    m_quote.At(3)->m_dwFlags |= LINEFLAG_CONFIG_ERROR;
    CDataIntegration engine;
    // The question depends on the type and the lines, not on the format, so it is asked even where
    // just the declaration follows.
    Setup(engine, EXPORTTYPE_QUOTATION, EXPORTFMT_NONE, EXPORTSEP_TAB);
    m_quote.Fill(engine);
    MessageBoxRecorder boxes;
    boxes.Answer(IDYES);
    std::string out;
    EXPECT_TRUE(engine.Export(CString(), &out, nullptr));
    EXPECT_EQ(out, kProlog);
    EXPECT_EQ(boxes.TakeOne().text, L"Quotation contains one or more configuration errors. Continue export anyway?");
}

// --- failures ---

TEST_F(ExportTest, AFileThatCannotBeCreatedGivesTheWritersTextAndNoBox) {
    TempDir folder;
    MessageBoxRecorder boxes;
    {
        CDataIntegration engine;
        Setup(engine, EXPORTTYPE_QUOTATION, EXPORTFMT_TEXT, EXPORTSEP_TAB);
        m_quote.Fill(engine);
        EXPECT_FALSE(engine.Export(folder.WFile("missing/quote.txt"), nullptr, nullptr));
        EXPECT_EQ(engine.m_strError, L"An unknown error has occurred.");
        // The export does not create missing folders on the way to its target.
        EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
    }
    {
        // Another handle holds the target: the sharing text, the file unchanged.
        const std::string target = folder.File("held.xml");
        WriteFileBytes(target, "held");
        CFile holder;
        ASSERT_TRUE(holder.Open(CString(target), CFile::modeReadWrite | CFile::shareExclusive));
        CDataIntegration engine;
        Setup(engine, EXPORTTYPE_QUOTATION, EXPORTFMT_RAW_XML, EXPORTSEP_TAB);
        m_quote.Fill(engine);
        EXPECT_FALSE(engine.Export(CString(target), nullptr, nullptr));
        EXPECT_EQ(engine.m_strError, L"A sharing violation error has occurred.");
        // The exclusive handle is released first, so that it cannot get in the way of reading the
        // file back.
        holder.Close();
        EXPECT_EQ(ReadFileBytes(target), "held");
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ExportTest, AFileExportReplacesItsTargetWholeOrRemovesTheFileItMade) {
    TempDir folder;
    const std::string target = folder.File("quote.csv");
    // If the new text were written over the old without shortening the file, the rest of the
    // 200000 bytes would remain and the comparison with the golden would fail.
    WriteFileBytes(target, std::string(200000, 'x'));  // longer than what replaces it
    CDataIntegration engine;
    Setup(engine, EXPORTTYPE_QUOTATION, EXPORTFMT_TEXT, EXPORTSEP_COMMA);
    m_quote.Fill(engine);
    EXPECT_TRUE(engine.Export(CString(target), nullptr, nullptr));
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(TestDataPath("exports/quotation.csv")));

    // The writer's buffer cannot grow for a long description (the box's
    // Cancel gives the write up): false with its text, the empty file it made
    // for a new target gone, an existing target kept.
    const std::unique_ptr<CLineItem> longLine(Line(L"LONG", std::wstring(150000, L'd').c_str(), 1, 1));
    // This line is not part of the fixture quote. The test owns it and the engine just points at
    // it, so it has to live until the last export below is done.
    longLine->SetLineNumber(9, 0, CString());
    // The hook reports failure for sizes above the initial capacity: the first buffer is still
    // granted, and the failure comes when the 150000-character description forces it to grow,
    // after the file has been opened.
    const CFileXML::AllocFailureHook previous =
        CFileXML::SetAllocFailureHook([](size_t size) { return size > CFileXML::kInitialCapacity; });
    MessageBoxRecorder boxes;
    CDataIntegration failing;
    Setup(failing, EXPORTTYPE_QUOTATION, EXPORTFMT_TEXT, EXPORTSEP_COMMA);
    m_quote.Fill(failing);
    failing.m_lines.push_back(longLine.get());
    const bool madeNew = failing.Export(folder.WFile("new.csv"), nullptr, nullptr);
    const CString newError = failing.m_strError;
    // An export does not overwrite an error text that is already there, so it is emptied to show
    // that the second failure sets its own.
    failing.m_strError.Empty();
    const bool replacedOld = failing.Export(CString(target), nullptr, nullptr);
    // The hook is shared by all writers, so it is put back before the checks rather than after
    // them.
    CFileXML::SetAllocFailureHook(previous);
    // Each of the two failing exports shows one box.
    EXPECT_EQ(boxes.Take().size(), 2u);
    EXPECT_FALSE(madeNew);
    EXPECT_FALSE(replacedOld);
    EXPECT_EQ(newError, L"Memory Realloc Error: not enough memory available for write operation");
    EXPECT_EQ(failing.m_strError, newError);
    EXPECT_FALSE(std::filesystem::exists(folder.File("new.csv")));
    // The target still holds the successful export from above, so the failed one neither emptied
    // it nor left it half written.
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(TestDataPath("exports/quotation.csv")));
}

TEST_F(ExportTest, AFractionWarnsWithoutOverwritingAnEarlierTextAndKeepsTheWrittenFile) {
    // A Velk line of 2.5 units in the ROI format, which has no fractions.
    auto* part = new CPart;
    part->m_nPartId = 1;
    part->m_strPartNumber = L"AB-100";
    part->m_nManufacturerId = 13;
    part->m_fLineQuantity = 2.5;
    const std::unique_ptr<CLineItem> line(new CLineItem(part, nullptr, 0));
    // The amount is 3086.25, which divided by 2.5 units gives back the unit price of 1234.50 seen
    // in the file below.
    line->m_fExtPrice = 2.5 * 1234.5;
    line->SetLineNumber(1, 0, CString());
    const CString warning =
        L"The exported data may contain errors because the specified format does not support fractional numbers.\n\n"
        L"Please review the source data and remove the fractional values to avoid this error.";
    TempDir folder;
    MessageBoxRecorder boxes;
    // The first round starts without a text and must end with the warning; the second starts with
    // one and must keep it.
    for (const CString& earlier : {CString(), CString(L"An earlier warning.")}) {
        CDataIntegration engine;
        Setup(engine, EXPORTTYPE_QUOTATION, EXPORTFMT_VELK_ROI, EXPORTSEP_TAB);
        engine.m_lines.push_back(line.get());
        engine.m_strError = earlier;
        // False here does not mean that no file was made: the fraction is reported through the
        // result, the flag and the text, while the file stays.
        EXPECT_FALSE(engine.Export(folder.WFile("roi.xml"), nullptr, nullptr));
        EXPECT_TRUE(engine.m_bFractionFound);
        EXPECT_EQ(engine.m_strError, earlier.IsEmpty() ? warning : earlier);
        // The file ran to its end: it stays, written in full.
        const std::string written = ReadFileBytes(folder.File("roi.xml"));
        // The format has room for whole units, so 2.5 is written as 2, next to the unit price,
        // which is unaffected.
        EXPECT_NE(written.find("<quantity>2:1234.50</quantity>"), std::string::npos) << written;
        EXPECT_TRUE(written.ends_with("</defined_ranges>\n")) << written;
        std::filesystem::remove(folder.File("roi.xml"));
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ExportTest, AnExceptionGivesItsBoxAndFalse) {
    struct Case { std::function<void()> raise; std::string text; };
    // The text is longer than the box takes: of 400 characters the first 255 are expected after
    // the fixed opening.
    const std::string longText(400, 'e');
    const Case cases[] = {
        {[] { throw CFileException(CFileException::diskFull, ENOSPC, L"quote.txt"); },
         CFileException(CFileException::diskFull, ENOSPC, L"quote.txt").GetErrorMessage().ToUtf8()},
        {[&] { throw std::runtime_error(longText); }, std::string(255, 'e')},
        {[] { throw std::bad_alloc(); }, std::bad_alloc().what()},
    };
    for (const Case& c : cases) {
        // The question is the first box; answering it raises, as a failing
        // step would; the second box is the engine's.
        std::vector<MessageBoxRequest> boxes;
        // The handler refers to locals of this round, so it must not stay installed beyond it. It
        // throws on the first box and merely answers the second, since throwing again would end
        // the export differently.
        const MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& box) -> int {
            boxes.push_back(box);
            if (boxes.size() == 1) c.raise();
            return IDOK;
        });
        CDataIntegration engine;
        Setup(engine, EXPORTTYPE_QUOTATION, EXPORTFMT_TEXT, EXPORTSEP_TAB);
        m_quote.Fill(engine);
        // The error flag is there to bring up the question, which gives the handler its chance to
        // throw from inside Export.
        m_quote.At(1)->m_dwFlags |= LINEFLAG_CONFIG_ERROR;
        std::string out = "kept";
        const bool ok = engine.Export(CString(), &out, nullptr);
        // The earlier handler is restored before the checks, because the ASSERT below leaves the
        // test at once when it fails.
        SetMessageBoxHandler(previous);
        EXPECT_FALSE(ok);
        // The exception comes before anything is written, so the caller's buffer keeps its
        // content.
        EXPECT_EQ(out, "kept");
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text.ToUtf8(), "The following error was encountered during the export process:\n\n" + c.text);
        EXPECT_EQ(boxes[1].style, MB_OK | MB_ICONEXCLAMATION);  // no style of its own
    }
}

}  // namespace
