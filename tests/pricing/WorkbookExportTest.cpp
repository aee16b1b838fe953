// The workbook exports of the engine, read back by openpyxl: the quotation,
// equipment-list and Kestrane layouts, the composite sheet of several sites,
// the SUM and product formulas with their cached totals, the group headings
// and merged subtotals, the currency pattern, the notes shown after the file
// is written, and the failures that leave the target as it was. LibreOffice
// recomputes one quote, so that a discounted or percentage-priced line keeps
// its total in a live sheet.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "WorkbookTestSupport.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "platform/base/MessageBox.h"
#include "pricing/DataIntegration.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "pricing/PriceCostCache.h"
#include "pricing/PriceList.h"
#include "project/Site.h"
#include "project/VoklaDoc.h"
#include "support/QuoteDocument.h"
#include "support/Support.h"

using namespace testsupport;
using namespace workbooktest;
using nlohmann::json;

namespace {

constexpr double kTolerance = 1.1920928955078125e-7;
const std::string kDuplicate =
    "The export file contains modified worksheet names because Excel worksheet names cannot be duplicated.";
const std::string kOptionalNote =
    "Note: The quotation contains optional line items which will display \"optional\" in the Total column. Please "
    "update the cell if you plan to make changes to the spreadsheet.";
const std::string kSalesTaxNote =
    "Note: The sales tax was exported to a non-formula cell in the spreadsheet. Please update the cell if you plan to "
    "make changes to the spreadsheet.";
const std::string kCloseFailed =
    "The specified file could not be opened.\n\nPlease check if you have write access to the file/directory or if the "
    "file is locked by another application.";

CLineItem* Line(const wchar_t* partNumber, const wchar_t* description, double quantity, double price,
                uint32_t flags = 0, double discount = 0) {
    auto* line = new CLineItem;
    line->m_strPartNumber = partNumber;
    line->m_strDescription = description;
    line->m_fQuantity = quantity;
    line->m_fExtPrice = price;
    line->m_fDiscount = discount;
    line->m_dwFlags = flags;
    return line;
}

CLineItem* GroupLine(const wchar_t* description, uint32_t groupFlags, double price) {
    CLineItem* line = Line(L"", description, 0, price);
    line->m_dwDisplayGroupFlags = groupFlags;
    return line;
}

// The texts of a row of a sheet from column A on, as openpyxl read them;
// numbers as "%g", formulas as written, blank cells as "", absent ones as "-".
std::vector<std::string> Row(const json& sheet, int row, int columns) {
    std::vector<std::string> cells;
    for (int c = 0; c < columns; ++c) {
        const std::string ref = std::string(1, char('A' + c)) + std::to_string(row);
        const json* cell = FindCell(sheet, ref);
        if (!cell) {
            cells.push_back("-");
        } else if (cell->at("value").is_null() && cell->at("formula").is_null()) {
            cells.push_back("");  // an empty text: a blank cell with its format
        } else if (!cell->at("formula").is_null()) {
            cells.push_back(cell->at("formula"));
        } else if (cell->at("value").is_number()) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", cell->at("value").get<double>());
            cells.push_back(text);
        } else {
            cells.push_back(cell->at("value").get<std::string>());
        }
    }
    return cells;
}

using Rows = std::vector<std::vector<std::string>>;

Rows Rows_(const json& sheet, int first, int last, int columns) {
    Rows rows;
    for (int r = first; r <= last; ++r) rows.push_back(Row(sheet, r, columns));
    return rows;
}

double Cached(const json& sheet, const std::string& ref) {
    const json* cell = FindCell(sheet, ref);
    return cell && cell->at("cached").is_number() ? cell->at("cached").get<double>() : std::nan("");
}

// Keeps every box with whether the export's file was there when it came up.
class NoteRecorder {
public:
    explicit NoteRecorder(std::string target) : m_target(std::move(target)) {
        m_previous = SetMessageBoxHandler([this](const MessageBoxRequest& box) {
            m_boxes.push_back({box.text.ToUtf8(), std::filesystem::exists(m_target)});
            return IDOK;
        });
    }
    ~NoteRecorder() { SetMessageBoxHandler(m_previous); }
    std::vector<std::pair<std::string, bool>> m_boxes;

private:
    std::string m_target;
    MessageBoxHandler m_previous;
};

class WorkbookExportTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        theApp.m_pDeployment = &m_deployment;
        theApp.m_pPriceCostCache = &m_cache;
        m_design = testsupport::OpenQuoteDocument(m_doc);
    }
    void TearDown() override {
        m_lines.RemoveAll();
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pPriceCostCache = nullptr;
        theApp.m_pDeployment = nullptr;
        AppFixture::TearDown();
    }

    CSite* AddSite(int32_t id, const wchar_t* name) {
        auto* site = new CSite;
        site->m_nSiteId = id;
        site->m_strName = name;
        m_doc->m_sites.Add(site);
        return site;
    }

    // A top line numbered as the quote numbers them; its sub-lines n.1, n.2 ...
    CLineItem* Add(CLineItem* line, bool numbered = true) {
        if (numbered) line->SetLineNumber(++m_nNext, 0, CString());
        m_lines.Add(line);
        return line;
    }

    // Exports the lines as the Export command does; the engine stays for its fields.
    bool Export(CDataIntegration& engine, const std::string& path, int32_t type = EXPORTTYPE_QUOTATION,
                int32_t format = EXPORTFMT_EXCEL) {
        engine.m_nType = type;
        engine.m_nFormat = format;
        engine.BuildColumnHeaders(type);
        engine.m_lines.clear();
        for (CLineItem* line : m_lines) engine.m_lines.push_back(line);
        return engine.Export(CString(path), nullptr, nullptr);
    }

    // The Part's first quote: an ordinary line with an included and a priced
    // sub-line, a summed group line, an optional line, a second summed line
    // and the sales tax.
    void AddSumQuote() {
        CLineItem* chassis = Add(Line(L"AB-100", L"19\" rack, 2U", 2, 2469));
        chassis->m_subLines.Add(Line(L"PS-1", L"Power supply & fan <PSU>", 2, 0, LINEFLAG_INCLUDED));
        chassis->m_subLines.Add(Line(L"LC-8", L"Line card\r\n8 ports", 1, 500));
        chassis->SetLineNumber(m_nNext, 0, CString());
        Add(GroupLine(L"Subtotal, hardware", LINEGROUP_SUMMED, 2969), false);
        Add(Line(L"FAN-2", L"Spare fan", 1, 80, LINEFLAG_OPTIONAL));
        Add(GroupLine(L"Subtotal", LINEGROUP_SUMMED, 2969), false);
        Add(GroupLine(L"Sales tax 8%", 0x80, 237.52), false);
    }

    CDeployment m_deployment;
    CPriceCostCache m_cache;
    std::unique_ptr<CVoklaDoc> m_doc;
    CDesignEffort* m_design = nullptr;
    CTypedPtrArray<CLineItem> m_lines;
    int32_t m_nNext = 0;
};

}  // namespace

// One site, QUOTEFLAGS 0: the six columns in their widths, the header format,
// the product and SUM formulas with the cached totals, "incl.", "optional",
// the sales tax as a plain number, and both notes once the file exists.
TEST_F(WorkbookExportTest, OneSiteQuotation) {
    AddSite(1, L"Site 1");
    AddSumQuote();
    TempDir dir;
    const std::string path = dir.File("quote.xlsx");
    NoteRecorder notes(path);
    CDataIntegration engine;
    ASSERT_TRUE(Export(engine, path));
    EXPECT_EQ(engine.m_strError, L"");
    EXPECT_EQ(notes.m_boxes, (std::vector<std::pair<std::string, bool>>{{kOptionalNote, true}, {kSalesTaxNote, true}}));

    const json book = ReadWorkbook(path);
    EXPECT_EQ(book["keywords"], "Quorvel Halcyrin");
    ASSERT_EQ(SheetNames(book), std::vector<std::string>{"Sheet1"});
    const json& sheet = *FindSheet(book, "Sheet1");
    const int widths[] = {10, 25, 60, 12, 12, 12};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(ColumnWidth(sheet, c), widths[c]) << c;

    const Rows expected = {
        {"Line#", "Part Number", "Description", "Unit Price", "Quantity", "Total"},
        {"1.0", "AB-100", "19\" rack, 2U", "1234.5", "2", "=D2*E2"},
        {"1.1", "PS-1", "Power supply & fan <PSU>", "incl.", "2", ""},
        {"1.2", "LC-8", "Line card\r\n8 ports", "500", "1", "=D4*E4"},
        {"", "", "Subtotal, hardware", "", "", "=SUM(F2:F4)"},
        {"2.0", "FAN-2", "Spare fan", "80", "1", "optional"},
        {"", "", "Subtotal", "", "", "=SUM(F5:F6)"},
        {"", "", "Sales tax 8%", "", "", "237.52"},
    };
    EXPECT_EQ(Rows_(sheet, 1, 8, 6), expected);
    EXPECT_EQ(Row(sheet, 9, 6), std::vector<std::string>(6, "-"));
    EXPECT_EQ(Cached(sheet, "F2"), 2469);
    EXPECT_EQ(Cached(sheet, "F4"), 500);
    EXPECT_EQ(Cached(sheet, "F5"), 2969);

    const json& header = *FindCell(sheet, "A1");
    EXPECT_EQ(header["border"]["bottom"][0], "medium");
    EXPECT_EQ(header["fill"], "C0C0C0");
    EXPECT_EQ((*FindCell(sheet, "B2"))["format"], "@");
    EXPECT_EQ((*FindCell(sheet, "D3"))["align"], "right") << "incl. is right-aligned text";
    EXPECT_EQ((*FindCell(sheet, "E2"))["format"], "General");
    for (const char* amount : {"D2", "F2", "F5", "F6", "F8"})
        EXPECT_EQ((*FindCell(sheet, amount))["format"], "\"$\"#,##0.00_);(\"$\"#,##0.00);\"$\"0.00_);_(* @_)") << amount;
    EXPECT_TRUE(sheet["merged"].empty());
}

// The currency symbol of the quote header's currency; none for a code
// without a row. Without prices there is neither Unit Price nor Total.
TEST_F(WorkbookExportTest, CurrencyPatternAndHiddenPrices) {
    AddSite(1, L"Site 1");
    Add(Line(L"AB-100", L"Chassis", 2, 2469));
    struct Case {
        int32_t currency;
        int32_t type;
        const char* pattern;
    } cases[] = {
        {978, EXPORTTYPE_QUOTATION, "\"\u20ac\"#,##0.00_);(\"\u20ac\"#,##0.00);\"\u20ac\"0.00_);_(* @_)"},
        {999, EXPORTTYPE_QUOTATION, "\"\"#,##0.00_);(\"\"#,##0.00);\"\"0.00_);_(* @_)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currency);
        m_design->m_nCurrency = c.currency;
        TempDir dir;
        CDataIntegration engine;
        engine.m_nCurrency = 840;  // the header's currency wins
        ASSERT_TRUE(Export(engine, dir.File("q.xlsx"), c.type));
        const json book = ReadWorkbook(dir.File("q.xlsx"));
        const json& sheet = *FindSheet(book, "Sheet1");
        EXPECT_EQ((*FindCell(sheet, "D2"))["format"], c.pattern);
        EXPECT_EQ(Cached(sheet, "F2"), 2469);
    }

    // A quotation whose prices are hidden (the Ordering List's rule does not
    // apply to it): Line#, Part Number, Description and Quantity.
    m_design->m_nCurrency = 840;
    TempDir dir;
    CDataIntegration engine;
    engine.m_nType = EXPORTTYPE_QUOTATION;
    engine.m_nFormat = EXPORTFMT_EXCEL;
    engine.m_lines.assign(m_lines.begin(), m_lines.end());
    const CString file(dir.File("hidden.xlsx"));
    ASSERT_TRUE(engine.WriteWorkbook(file));  // m_bShowPrices stays clear without Export
    const json book = ReadWorkbook(dir.File("hidden.xlsx"));
    const json& sheet = *FindSheet(book, "Sheet1");
    EXPECT_EQ(Rows_(sheet, 1, 2, 5), (Rows{{"Line#", "Part Number", "Description", "Quantity", "-"},
                                           {"1.0", "AB-100", "Chassis", "2", "-"}}));
    EXPECT_EQ(ColumnWidth(sheet, 3), 12);
    EXPECT_EQ(ColumnWidth(sheet, 4), 0);
}

// Two sites: "Composite" with the Site column (QUOTEFLAGS 0x1000), then one
// "Sheet1" per site with the suffix rule and its warning; every sheet lists
// every line.
TEST_F(WorkbookExportTest, TwoSitesGiveTheCompositeSheet) {
    AddSite(7, L"west wing");
    AddSite(3, L"East wing");
    m_design->m_dwQuoteFlags = QUOTEFLAG_SITES_APART;
    Add(Line(L"AB-100", L"Chassis", 2, 2469))->m_nSiteId = 7;
    Add(Line(L"LC-8", L"Line card", 1, 500))->m_nSiteId = 3;
    Add(Line(L"CAB-1", L"Cable, merged from both sites", 4, 40))->m_nSiteId = 0;

    TempDir dir;
    MessageBoxRecorder boxes;
    CDataIntegration engine;
    ASSERT_TRUE(Export(engine, dir.File("sites.xlsx")));
    EXPECT_EQ(engine.m_strError.ToUtf8(), kDuplicate);
    EXPECT_EQ(boxes.Count(), 0u);

    const json book = ReadWorkbook(dir.File("sites.xlsx"));
    ASSERT_EQ(SheetNames(book), (std::vector<std::string>{"Composite", "Sheet1", "Sheet1_1"}));
    const json& composite = *FindSheet(book, "Composite");
    EXPECT_EQ(Rows_(composite, 1, 4, 7),
              (Rows{{"Site", "Line#", "Part Number", "Description", "Unit Price", "Quantity", "Total"},
                    {"west wing", "1.0", "AB-100", "Chassis", "1234.5", "2", "=E2*F2"},
                    {"East wing", "2.0", "LC-8", "Line card", "500", "1", "=E3*F3"},
                    {"", "3.0", "CAB-1", "Cable, merged from both sites", "10", "4", "=E4*F4"}}));
    EXPECT_EQ(ColumnWidth(composite, 0), 25);
    EXPECT_EQ(ColumnWidth(composite, 3), 60);
    for (const char* name : {"Sheet1", "Sheet1_1"}) {
        const json& site = *FindSheet(book, name);
        EXPECT_EQ(Rows_(site, 1, 4, 6),
                  (Rows{{"Line#", "Part Number", "Description", "Unit Price", "Quantity", "Total"},
                        {"1.0", "AB-100", "Chassis", "1234.5", "2", "=D2*E2"},
                        {"2.0", "LC-8", "Line card", "500", "1", "=D3*E3"},
                        {"3.0", "CAB-1", "Cable, merged from both sites", "10", "4", "=D4*E4"}}))
            << name;
    }
}

// The Equipment List: four columns, no Site column even on the composite
// sheet, no row for lines numbered 0, descriptions with their reuse notes.
TEST_F(WorkbookExportTest, EquipmentList) {
    AddSite(1, L"A");
    AddSite(2, L"B");
    m_design->m_dwQuoteFlags = QUOTEFLAG_SITES_APART | QUOTEFLAG_GROUPING_COLUMN | (1u << kGroupingShift);
    CLineItem* chassis = Add(Line(L"AB-100", L"Chassis", 2, 2469));
    chassis->m_fReuseQuantity = 1;
    chassis->m_subLines.Add(Line(L"PS-1", L"Power supply", 2, 0, LINEFLAG_INCLUDED));
    chassis->SetLineNumber(m_nNext, 0, CString());
    Add(GroupLine(L"Subtotal", LINEGROUP_SUMMED, 2469), false);
    Add(Line(L"FAN-2", L"Spare fan", 2.5, 80, LINEFLAG_OPTIONAL));

    TempDir dir;
    MessageBoxRecorder boxes;
    CDataIntegration engine;
    ASSERT_TRUE(Export(engine, dir.File("list.xlsx"), EXPORTTYPE_EQUIPMENT_LIST));
    EXPECT_EQ(boxes.Count(), 0u) << "the notes are the quotation's";
    const json book = ReadWorkbook(dir.File("list.xlsx"));
    for (const char* name : {"Composite", "Sheet1", "Sheet1_1"}) {
        const json* sheet = FindSheet(book, name);
        ASSERT_NE(sheet, nullptr) << name;
        EXPECT_EQ(Rows_(*sheet, 1, 5, 5), (Rows{{"Line#", "Part Number", "Description", "Quantity", "-"},
                                                {"1.0", "AB-100", "Chassis  [1 from reusable items]", "2", "-"},
                                                {"1.1", "PS-1", "Power supply", "2", "-"},
                                                {"2.0", "FAN-2", "Spare fan", "2.5", "-"},
                                                {"-", "-", "-", "-", "-"}}))
            << name;
        EXPECT_EQ((*FindCell(*sheet, "D2"))["format"], "General");
        EXPECT_EQ(ColumnWidth(*sheet, 0), 10);
        EXPECT_EQ(ColumnWidth(*sheet, 3), 12);
    }
}

// The Kestrane workbook: thirteen headers in their widths, a counter from 1
// on every sheet (the composite one too), the configuration number, the
// totals also of an Equipment List, and the notes whatever the type.
TEST_F(WorkbookExportTest, KestraneWorkbook) {
    AddSite(1, L"A");
    AddSite(2, L"B");
    CLineItem* chassis = Add(Line(L"AB-100", L"Chassis", 2, 2469, 0, 246.9));
    chassis->m_nAccountGroup = 12;
    chassis->m_subLines.Add(Line(L"LC-8", L"Line card", 1, 500, LINEFLAG_OPTIONAL));
    chassis->SetLineNumber(m_nNext, 0, CString());
    Add(GroupLine(L"Subtotal", LINEGROUP_SUMMED, 2469), false);
    CLineItem* fan = Add(Line(L"FAN-2", L"Spare fan", 1, 80, LINEFLAG_OPTIONAL));
    fan->m_fReuseQuantity = 1;

    const std::vector<std::string> headers = {"Salesforce Line Item ID", "Line#", "Part Number", "Description",
                                              "Quantity", "Total", "Config ID", "Discount", "License From",
                                              "License To", "Duration", "Asset Cert No/AC", "Master AC"};
    const int widths[] = {22, 10, 15, 75, 10, 12, 12, 12, 12, 12, 12, 20, 20};
    for (int32_t type : {EXPORTTYPE_QUOTATION, EXPORTTYPE_EQUIPMENT_LIST}) {
        SCOPED_TRACE(type);
        TempDir dir;
        NoteRecorder notes(dir.File("k.xlsx"));
        CDataIntegration engine;
        ASSERT_TRUE(Export(engine, dir.File("k.xlsx"), type, EXPORTFMT_KESTRANE));
        EXPECT_EQ(notes.m_boxes, (std::vector<std::pair<std::string, bool>>{{kOptionalNote, true}}));
        const json book = ReadWorkbook(dir.File("k.xlsx"));
        ASSERT_EQ(SheetNames(book), (std::vector<std::string>{"Composite", "Sheet1", "Sheet1_1"}));
        for (const json& sheet : book["sheets"]) {
            SCOPED_TRACE(sheet["name"].get<std::string>());
            EXPECT_EQ(Row(sheet, 1, 13), headers);
            for (int c = 0; c < 13; ++c) EXPECT_EQ(ColumnWidth(sheet, c), widths[c]) << c;
            const std::vector<std::string> blanks(6, "");
            auto row = [&](std::vector<std::string> first) {
                first.insert(first.end(), blanks.begin(), blanks.end());
                return first;
            };
            EXPECT_EQ(Rows_(sheet, 2, 5, 13), (Rows{row({"", "1", "AB-100", "Chassis", "2", "2222.1", "12"}),
                                                    row({"", "2", "LC-8", "Line card", "1", "optional", ""}),
                                                    row({"", "3", "FAN-2", "Spare fan  [1 from reusable items]", "1",
                                                         "optional", ""}),
                                                    std::vector<std::string>(13, "-")}));
            EXPECT_EQ((*FindCell(sheet, "G2"))["align"], "right");
        }
    }
}

// Grouping on: the heading row of a line numbered -1 in the group-heading
// format, the subtotal's merged Quantity and Total cell summing from the
// group's start; with the group column, headings and subtotals give no row
// and the label goes into the group column.
TEST_F(WorkbookExportTest, GroupHeadingsAndMergedSubtotals) {
    AddSite(1, L"Site 1");
    m_design->m_dwQuoteFlags = 2u << kGroupingShift;  // the design groups
    CLineItem* heading = Add(Line(L"", L"Core switches", 0, 0), false);
    heading->m_nLineNumber = -1;
    Add(Line(L"AB-100", L"Chassis", 2, 2469));
    Add(Line(L"LC-8", L"Line card", 1, 500, 0, 50));
    Add(GroupLine(L"Core switches total", 0x2, 2919), false);
    CLineItem* second = Add(Line(L"", L"Edge", 0, 0), false);
    second->m_nLineNumber = -1;
    Add(Line(L"FAN-2", L"Spare fan", 1, 80));
    Add(GroupLine(L"Edge total", 0x2, 80), false);

    {
        TempDir dir;
        CDataIntegration engine;
        ASSERT_TRUE(Export(engine, dir.File("g.xlsx")));
        EXPECT_EQ(engine.m_nGroupFormat, 7) << "after the seven defaults";
        const json book = ReadWorkbook(dir.File("g.xlsx"));
        const json& sheet = *FindSheet(book, "Sheet1");
        EXPECT_EQ(Rows_(sheet, 2, 8, 6), (Rows{{"Core switches", "", "", "", "", ""},
                                               {"1.0", "AB-100", "Chassis", "1234.5", "2", "=D3*E3"},
                                               {"2.0", "LC-8", "Line card", "500", "1", "=D4*E4-50"},
                                               {"", "", "Core switches total", "", "=SUM(F1:F4)", ""},
                                               {"Edge", "", "", "", "", ""},
                                               {"3.0", "FAN-2", "Spare fan", "80", "1", "=D7*E7"},
                                               {"", "", "Edge total", "", "=SUM(F5:F7)", ""}}));
        EXPECT_EQ(sheet["merged"], json::array({"E5:F5", "E8:F8"}));
        EXPECT_EQ(Cached(sheet, "E5"), 2919);
        EXPECT_EQ(Cached(sheet, "F4"), 450);
        for (const char* ref : {"A2", "C2", "F2"}) {
            const json& cell = *FindCell(sheet, ref);
            EXPECT_EQ(cell["fill"], "FFFFCC") << ref;
            EXPECT_EQ(cell["align"], "left") << ref;
            EXPECT_EQ(cell["border"]["bottom"][0], "thin") << ref;
            EXPECT_TRUE(cell["border"]["bottom"][1].is_null()) << ref;
        }
        EXPECT_EQ((*FindCell(sheet, "E5"))["format"], (*FindCell(sheet, "F3"))["format"]);
    }
    {
        m_design->m_dwQuoteFlags |= QUOTEFLAG_GROUPING_COLUMN;
        TempDir dir;
        CDataIntegration engine;
        ASSERT_TRUE(Export(engine, dir.File("c.xlsx")));
        const json book = ReadWorkbook(dir.File("c.xlsx"));
        const json& sheet = *FindSheet(book, "Sheet1");
        EXPECT_EQ(Rows_(sheet, 1, 5, 7),
                  (Rows{{m_design->GetGroupingName().ToUtf8(), "Line#", "Part Number", "Description", "Unit Price",
                         "Quantity", "Total"},
                        {"Core switches", "1.0", "AB-100", "Chassis", "1234.5", "2", "=E2*F2"},
                        {"Core switches", "2.0", "LC-8", "Line card", "500", "1", "=E3*F3-50"},
                        {"Edge", "3.0", "FAN-2", "Spare fan", "80", "1", "=E4*F4"},
                        std::vector<std::string>(7, "-")}));
        EXPECT_EQ(ColumnWidth(sheet, 0), 25);
        EXPECT_TRUE(sheet["merged"].empty());
    }
}

// No sites: no worksheet from the export and no note, the file still written.
TEST_F(WorkbookExportTest, WithoutSitesTheFileIsStillWritten) {
    Add(Line(L"FAN-2", L"Spare fan", 1, 80, LINEFLAG_OPTIONAL));
    TempDir dir;
    MessageBoxRecorder boxes;
    CDataIntegration engine;
    ASSERT_TRUE(Export(engine, dir.File("none.xlsx")));
    EXPECT_EQ(boxes.Count(), 0u);
    const json book = ReadWorkbook(dir.File("none.xlsx"));
    for (const json& sheet : book["sheets"]) EXPECT_TRUE(sheet["cells"].empty());
}

// An unwritable folder: the Close message, false, no note, m_strError as it
// was, the earlier export byte for byte and no temporary file beside it.
TEST_F(WorkbookExportTest, ReadOnlyFolderLeavesTheEarlierExport) {
    AddSite(1, L"Site 1");
    AddSumQuote();
    TempDir dir;
    const std::string folder = dir.File("out");
    std::filesystem::create_directory(folder);
    WriteFileBytes(folder + "/quote.xlsx", "the earlier export");

    MessageBoxRecorder boxes;
    {
        WithoutFileOverride noOverride;
        ASSERT_TRUE(noOverride.Ok());
        chmod(folder.c_str(), 0555);
        ASSERT_TRUE(RefusesNewFiles(folder));
        CDataIntegration engine;
        engine.m_strError = L"earlier";
        EXPECT_FALSE(Export(engine, folder + "/quote.xlsx"));
        EXPECT_EQ(engine.m_strError, L"earlier");
        chmod(folder.c_str(), 0755);
    }
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(box.text.ToUtf8(), kCloseFailed);
    EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONSTOP);
    EXPECT_EQ(ListDir(folder), std::vector<std::string>{"quote.xlsx"});
    EXPECT_EQ(ReadFileBytes(folder + "/quote.xlsx"), "the earlier export");

    // A missing folder: the same box, and nothing made.
    CDataIntegration engine;
    EXPECT_FALSE(Export(engine, dir.File("missing/quote.xlsx")));
    EXPECT_EQ(boxes.TakeOne().text.ToUtf8(), kCloseFailed);
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

// LibreOffice recomputes the sheet: every Total equals the line's total, the
// discounted and the percentage-priced lines among them, and the SUM lines
// add them up (the summed line's stored total is left at 0, so its value can
// only come from the recomputation).
TEST_F(WorkbookExportTest, RecomputedTotalsKeepDiscountsAndPercentages) {
    AddSite(1, L"Site 1");
    CPriceListDetail percentage;
    percentage.m_dwFlags = PRICEDETAIL_PERCENTAGE;
    percentage.m_fUnitPrice = 0.05;
    percentage.m_nListCurrency = 840;

    // A 10 percent discount on the hardware.
    CLineItem* chassis = Add(Line(L"AB-100", L"Chassis", 2, 2469, 0, 246.9));
    chassis->m_subLines.Add(Line(L"PS-1", L"Power supply", 2, 0, LINEFLAG_INCLUDED));
    chassis->m_subLines.Add(Line(L"LC-8", L"Line card", 3, 299.97, 0, 29.997));
    chassis->SetLineNumber(m_nNext, 0, CString());
    Add(Line(L"SFP-LR", L"Optic", 7, 7 * 0.1 * 3, 0, 0.21));  // amounts that are not exact in binary
    CLineItem* support = Add(Line(L"SUP-5", L"Support, 5 percent of the hardware", 1, 0.05 * (2469 + 299.97 + 2.1)));
    support->m_pPriceDetail = &percentage;
    support->m_fDiscount = support->m_fExtPrice * 0.1;
    Add(Line(L"FAN-2", L"Spare fan", 1, 80, LINEFLAG_OPTIONAL));
    Add(GroupLine(L"Subtotal", LINEGROUP_SUMMED, 0), false);
    Add(GroupLine(L"Sales tax", 0x80, 12.5), false);

    TempDir dir;
    const std::string path = dir.File("recompute.xlsx");
    CDataIntegration engine;
    {
        MessageBoxRecorder boxes;
        ASSERT_TRUE(Export(engine, path));
        EXPECT_EQ(boxes.Take().size(), 2u) << "the two notes";
    }
    // The product formulas take off the difference to the total.
    const json book = ReadWorkbook(path);
    const json& sheet = *FindSheet(book, "Sheet1");
    EXPECT_EQ((*FindCell(sheet, "F2"))["formula"], "=D2*E2-246.9");
    EXPECT_EQ((*FindCell(sheet, "D6"))["value"], 0.05) << "the percentage line's unit price is its rate";

    TempDir work;
    const CalcResult calc = RecomputeWithCalc(path, work.Path());
    ASSERT_TRUE(calc.ok) << calc.error;
    ASSERT_EQ(calc.sheets.count("Sheet1"), 1u);
    const Rows& rows = calc.sheets.at("Sheet1");
    ASSERT_GE(rows.size(), 9u);

    double sum = 0;
    const CLineItem* lines[] = {chassis, chassis->m_subLines[0], chassis->m_subLines[1], m_lines[1], m_lines[2]};
    for (size_t i = 0; i < std::size(lines); ++i) {
        const std::vector<std::string>& row = rows[1 + i];
        ASSERT_EQ(row.size(), 6u) << i;
        EXPECT_EQ(row[1], lines[i]->m_strPartNumber.ToUtf8());
        if (lines[i]->m_dwFlags & LINEFLAG_PRICE_INCLUDED) {
            EXPECT_EQ(row[5], "");
            continue;
        }
        const double total = lines[i]->GetNetExtendedPrice(false) - lines[i]->GetDiscount(false);
        EXPECT_NEAR(std::stod(row[5]), total, kTolerance) << row[1];
        sum += total;
    }
    EXPECT_EQ(rows[6][5], "optional");
    EXPECT_NEAR(std::stod(rows[7][5]), sum, kTolerance) << "the SUM line, recomputed";
    EXPECT_NEAR(std::stod(rows[8][5]), 12.5, kTolerance);
}
