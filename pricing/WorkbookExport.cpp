// The workbook exports of the engine: one sheet per site (and a composite one
// from two sites on) in the quotation, equipment-list or Kestrane layout, with
// column widths, a header row, a row per line, and SUM and product formulas
// that keep the sheet live when it is recomputed.

#include <charconv>
#include <cmath>
#include <vector>

#include "foundation/AppState.h"
#include "foundation/CurrencyTable.h"
#include "foundation/NumberUtil.h"
#include "foundation/Support.h"
#include "foundation/Tolerance.h"
#include "foundation/WindowHelpers.h"
#include "platform/base/MessageBox.h"
#include "pricing/DataIntegration.h"
#include "pricing/DesignEffort.h"
#include "pricing/ExcelExport.h"
#include "pricing/LineItem.h"
#include "project/Site.h"
#include "project/VoklaDoc.h"

namespace {

// Shown after the workbook is closed. An optional line holds the word "optional" in its Total cell
// where other lines hold a number or formula, so a recomputed sheet leaves it out until someone
// fills the cell in.
const wchar_t kOptionalNote[] =
    L"Note: The quotation contains optional line items which will display \"optional\" in the Total column. Please "
    L"update the cell if you plan to make changes to the spreadsheet.";
const wchar_t kSalesTaxNote[] =
    L"Note: The sales tax was exported to a non-formula cell in the spreadsheet. Please update the cell if you plan to "
    L"make changes to the spreadsheet.";

// Display-group flags the sheets read.
constexpr uint32_t kGroupSubtotal = 0x2;
// Not one of the kGroupSumLine bits: a quotation row with this flag alone gets its total as a
// plain number, which is what kSalesTaxNote tells the user about.
constexpr uint32_t kGroupSalesTax = 0x80;
// Rows with one of these bits total the rows above them with a SUM formula and start the range of
// the next such sum.
constexpr uint32_t kGroupSumLine = 0x8 | 0x40 | 0x400;

// These numbers select a column of CLineItem::GetColumnText. They are not positions in the sheet,
// which depend on the columns shown.
constexpr int kColumnDescription = 4;
constexpr int kColumnQuantity = 7;
constexpr int kColumnPartNumber = 3;
constexpr int kColumnLineNumber = 1;
constexpr int kColumnSite = 22;

struct SheetColumn {
    int width;
    CString header;
};

// The sites in a list that owns none of them, in the shape SortByLabel sorts.
struct SiteList {
    // Borrowed from the document: removing an entry here leaves the site itself alive.
    std::vector<CSite*> sites;
    int GetSize() const { return int(sites.size()); }
    CSite* operator[](int i) const { return sites[size_t(i)]; }
    void InsertAt(int i, CSite* site) { sites.insert(sites.begin() + i, site); }
    // Takes the pointer out of the list and hands it back; the later entries move up one place.
    CSite* Detach(int i) {
        CSite* site = sites[size_t(i)];
        sites.erase(sites.begin() + i);
        return site;
    }
};

// Null when no document is open, so callers have to test the result.
CDesignEffort* CurrentDesign() { return theApp.m_pDoc ? theApp.m_pDoc->m_pCurrentDesign : nullptr; }

// The product formula of a Total cell. When unit price times quantity is not
// the line's total (a discount, a percentage price), the difference is taken
// off as a number, so that a recomputed sheet keeps the total.
std::string ProductFormula(double unitPrice, double quantity, double total) {
    // CELL1 and CELL2 stand for the two cells passed to WriteFormula: the unit price cell and the
    // quantity cell of the same row.
    std::string formula = "=CELL1*CELL2";
    // At a unit price of 100, a quantity of 2 and a total of 180 the difference is 20, and the
    // formula becomes =CELL1*CELL2-20. Differences within kTolerance are dropped, which leaves the
    // plain product.
    const double difference = unitPrice * quantity - total;
    if (std::fabs(difference) > kTolerance) {
        // Fifteen digits: the difference as the amounts were entered (246.9,
        // not 246.90000000000009), whatever the locale.
        char digits[64];
        // to_chars writes no terminating zero, so the end pointer is needed to know how many
        // characters to append.
        const auto end =
            std::to_chars(digits, digits + sizeof digits, std::fabs(difference), std::chars_format::general, 15).ptr;
        // The digits come from the absolute value, so the sign is chosen here. A total above the
        // product gives a negative difference and a plus: 10 times 3 with a total of 35 ends in
        // +5.
        formula += difference > 0 ? '-' : '+';
        formula.append(digits, end);
    }
    return formula;
}

}  // namespace

// Returns false when the workbook can't be closed, and then shows neither note. On success
// m_strError receives the writer's warnings, so text in it doesn't by itself mean failure.
bool CDataIntegration::WriteWorkbook(const CString& fileName) {
    SiteList sites;
    if (theApp.m_pDoc)
        for (CSite* site : theApp.m_pDoc->m_sites) sites.sites.push_back(site);
    CSupport::SortByLabel(sites);

    // An unknown currency gives a null row, and the writer then gets an empty symbol.
    const CCurrencyRow* currency = theApp.m_pSupport ? theApp.m_pSupport->FindCurrency(m_nCurrency) : FindCurrency(m_nCurrency);
    CExcelExport writer(fileName, false, currency ? CString(currency->m_pszSymbol) : CString());

    // Shared by all sheets and only ever switched on, so each note appears at most once per
    // workbook, however many sheets or lines call for it.
    bool optionalNote = false, salesTaxNote = false;
    const bool kestrane = m_nFormat == EXPORTFMT_KESTRANE;
    // The composite sheet of a Kestrane export takes the Kestrane layout
    // whole, so that its header stands over its rows.
    if (sites.GetSize() >= 2) {
        // A single site needs no composite, as its own sheet would show the same; three sites give
        // four sheets.
        writer.AddWorksheet(L"Composite");
        if (kestrane)
            WriteKestraneSheet(writer, optionalNote, salesTaxNote);
        else
            WriteQuoteSheet(writer, optionalNote, salesTaxNote, false);
    }
    for (int i = 0; i < sites.GetSize(); ++i) {
        writer.AddWorksheet(L"Sheet1");
        if (kestrane)
            WriteKestraneSheet(writer, optionalNote, salesTaxNote);
        else
            WriteQuoteSheet(writer, optionalNote, salesTaxNote, true);
    }
    // The warnings and both notes wait until the file is closed, so nobody is told about cells of
    // a workbook that could not be finished.
    if (!writer.Close()) return false;

    m_strError = writer.GetWarnings();
    if (optionalNote) ShowMessageBox(nullptr, kOptionalNote, MB_OK);
    if (salesTaxNote) ShowMessageBox(nullptr, kSalesTaxNote, MB_OK);
    return true;
}

// For a quotation, the column list built here has to keep the order in which WriteSheetRow writes
// its cells. A column added or moved in one must change in the other, or headers and values drift
// apart.
void CDataIntegration::WriteQuoteSheet(CExcelExport& writer, bool& optionalNote, bool& salesTaxNote, bool perSite) {
    const CDesignEffort* design = CurrentDesign();
    const uint32_t quoteFlags = design ? design->m_dwQuoteFlags : 0;
    const bool quotation = m_nType == EXPORTTYPE_QUOTATION;
    // The grouping mode is a field of several bits within the quote flags; any value but zero
    // turns grouping on.
    const bool grouping = quotation && ((quoteFlags >> kGroupingShift) & kGroupingMask) != 0;
    const bool groupColumn = quotation && (quoteFlags & QUOTEFLAG_GROUPING_COLUMN);
    const bool siteColumn = !perSite && quotation && (quoteFlags & QUOTEFLAG_SITES_APART);
    const bool prices = m_bShowPrices != 0;

    // Zero means that no heading format is registered yet. The slot is stored in the member
    // because WriteSheetRow needs it for the heading rows, and later sheets of the workbook can
    // use it again.
    if (grouping && m_nGroupFormat == 0) {
        CExcelFormat heading;
        heading.m_nBorderStyle = 1;
        heading.m_nAlignment = 1;
        heading.m_nFillColor = 0xFFFFCC;
        m_nGroupFormat = writer.AddFormat(heading);
    }

    // With site column, group column and prices the sheet has eight columns, Site at 0 to Total at
    // 7. With none of them it has four, and Quantity stands at 3.
    std::vector<SheetColumn> columns;
    if (siteColumn) columns.push_back({25, L"Site"});
    if (groupColumn) columns.push_back({25, design ? design->GetGroupingName() : CString(L"[none]")});
    columns.push_back({10, L"Line#"});
    columns.push_back({25, L"Part Number"});
    columns.push_back({60, L"Description"});
    if (prices) columns.push_back({12, L"Unit Price"});
    columns.push_back({12, L"Quantity"});
    if (prices) columns.push_back({12, L"Total"});
    for (size_t i = 0; i < columns.size(); ++i) {
        writer.SetColumnWidth(int(i), int(i), columns[i].width);
        writer.WriteString(0, int(i), EXCEL_SLOT_HEADER, columns[i].header);
    }

    // Row 0 holds the headers, so the first line lands in row 1. runningRow is the first row of
    // the next SUM range, and groupStartRow is the row above the current group heading.
    int32_t lastRow = 0, runningRow = 1, groupStartRow = 0;
    CString groupLabel;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        CLineItem* line = GetLine(i);
        if (!line) continue;
        // Line number -1 marks a group heading. Its label stays in force for the lines below until
        // a subtotal or a line numbered 0 clears it.
        const bool heading = line->m_nLineNumber == -1;
        const bool subtotal = (line->m_dwDisplayGroupFlags & kGroupSubtotal) != 0;
        if (heading) {
            groupLabel = line->GetColumnText(kColumnDescription, m_nCurrency, 0, 0);
            groupStartRow = lastRow;
        } else if (subtotal || line->m_nLineNumber == 0) {
            groupLabel.Empty();
        }
        // With a group column each ordinary row carries the label itself, so heading and subtotal
        // rows are left out. This test must follow the label update above, or the rows would get a
        // stale label.
        if (groupColumn && grouping && (heading || subtotal)) continue;
        lastRow = WriteSheetLine(writer, line, lastRow, runningRow, perSite, grouping, groupColumn, siteColumn, groupLabel,
                                 groupStartRow, optionalNote);
        if (quotation) {
            if (line->m_dwFlags & LINEFLAG_OPTIONAL) optionalNote = true;
            if (line->m_dwDisplayGroupFlags & kGroupSalesTax) salesTaxNote = true;
        }
    }
}

void CDataIntegration::WriteKestraneSheet(CExcelExport& writer, bool& optionalNote, bool& salesTaxNote) {
    static const int kWidths[] = {22, 10, 15, 75, 10, 12, 12, 12, 12, 12, 12, 20, 20};
    static const wchar_t* const kHeaders[] = {L"Salesforce Line Item ID", L"Line#", L"Part Number", L"Description",
                                              L"Quantity", L"Total", L"Config ID", L"Discount", L"License From",
                                              L"License To", L"Duration", L"Asset Cert No/AC", L"Master AC"};
    for (int i = 0; i < int(std::size(kWidths)); ++i) writer.SetColumnWidth(i, i, kWidths[i]);
    for (int i = 0; i < int(std::size(kHeaders)); ++i) writer.WriteString(0, i, EXCEL_SLOT_HEADER, kHeaders[i]);

    // WriteSheetRow uses this argument as a line counter in the Kestrane layout, not as the start
    // of a sum. It is raised before use, so the first row shows 1.
    int32_t lastRow = 0, counter = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        CLineItem* line = GetLine(i);
        if (!line) continue;
        lastRow = WriteSheetLine(writer, line, lastRow, counter, true, false, false, false, CString(), 0, optionalNote);
        if (line->m_dwFlags & LINEFLAG_OPTIONAL) optionalNote = true;
        if (line->m_dwDisplayGroupFlags & kGroupSalesTax) salesTaxNote = true;
    }
}

// Writes a line and then its sub-lines, depth first, so each sub-line stands below its parent. A
// line that gets no row still has its sub-lines visited. The result is the last row in use, which
// the caller passes on to the next line. The sub-line list must hold no null pointers.
int32_t CDataIntegration::WriteSheetLine(CExcelExport& writer, CLineItem* line, int32_t lastRow, int32_t& runningRow,
                                         bool perSite, bool grouping, bool groupColumn, bool siteColumn,
                                         const CString& groupLabel, int32_t groupStartRow, bool& optionalNote) {
    lastRow = WriteSheetRow(writer, line, lastRow, runningRow, perSite, grouping, groupColumn, siteColumn, groupLabel,
                            groupStartRow, optionalNote);
    for (CLineItem* sub : line->m_subLines) {
        if (m_nType == EXPORTTYPE_QUOTATION && (sub->m_dwFlags & LINEFLAG_OPTIONAL)) optionalNote = true;
        lastRow = WriteSheetLine(writer, sub, lastRow, runningRow, perSite, grouping, groupColumn, siteColumn, groupLabel,
                                 groupStartRow, optionalNote);
    }
    return lastRow;
}

// Writes at most one row and returns its index, or lastRow unchanged when the line gets none, so
// that no gap appears. The order of the branches matters: layout and export type come first, then
// heading, subtotal and other flagged rows, and what remains is an ordinary line.
int32_t CDataIntegration::WriteSheetRow(CExcelExport& writer, CLineItem* line, int32_t lastRow, int32_t& runningRow,
                                        bool, bool grouping, bool groupColumn, bool siteColumn,
                                        const CString& groupLabel, int32_t groupStartRow, bool&) {
    const int32_t row = lastRow + 1;
    const double total = line->GetNetExtendedPrice(false) - line->GetDiscount(false);
    const double unitPrice = line->GetUnitPrice(false, false, true);
    // Parsed back from the Quantity column's text, so the product formula works with the quantity
    // as that column gives it.
    const double quantity = ReadDecimal(line->GetColumnText(kColumnQuantity, m_nCurrency, 0, 0));
    const bool optional = (line->m_dwFlags & LINEFLAG_OPTIONAL) != 0;
    auto text = [&](int column, uint32_t options = 0) { return line->GetColumnText(column, m_nCurrency, options, 0); };
    int col = 0;

    if (m_nFormat == EXPORTFMT_KESTRANE) {
        // Headings (-1) and lines numbered 0 get no row here. Returning before the counter is
        // raised keeps the Line# values consecutive.
        if (line->m_nLineNumber < 1) return lastRow;
        CString counter;
        counter.Format(L"%d", ++runningRow);
        col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, CString());
        col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, counter);
        col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, text(kColumnPartNumber));
        col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, text(kColumnDescription, LINECOL_REUSE_NOTES));
        col = writer.WriteNumber(row, col, EXCEL_SLOT_QUANTITY, quantity);
        if (optional)
            col = writer.WriteString(row, col, EXCEL_SLOT_AMOUNT, L"optional");
        else
            col = writer.WriteNumber(row, col, EXCEL_SLOT_AMOUNT, total);
        CString configuration;
        // Without an account group the Config ID cell stays blank rather than showing 0.
        if (line->m_nAccountGroup != 0) configuration.Format(L"%d", line->m_nAccountGroup);
        col = writer.WriteString(row, col, EXCEL_SLOT_RIGHT_TEXT, configuration);
        // Seven cells are written so far; these six blanks, Discount to Master AC, fill the
        // thirteen columns of the header.
        for (int i = 0; i < 6; ++i) col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, CString());
        return row;
    }

    if (m_nType != EXPORTTYPE_QUOTATION) {
        if (line->m_nLineNumber < 1) return lastRow;
        col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, text(kColumnLineNumber));
        col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, text(kColumnPartNumber));
        col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, text(kColumnDescription, LINECOL_REUSE_NOTES));
        writer.WriteNumber(row, col, EXCEL_SLOT_QUANTITY, quantity);
        return row;
    }

    const bool prices = m_bShowPrices != 0;
    const uint32_t groupFlags = line->m_dwDisplayGroupFlags;
    // The Line# cell of heading and subtotal rows carries the label unless a
    // Site cell already does.
    auto labelCells = [&](int slot) {
        // No group column needs a cell here, since WriteQuoteSheet skips top-level heading and
        // subtotal rows when that column is shown.
        if (siteColumn) col = writer.WriteString(row, col, slot, groupLabel);
        col = writer.WriteString(row, col, slot, siteColumn ? CString() : groupLabel);
    };

    if (grouping && line->m_nLineNumber == -1) {
        // The blank cells take the heading slot too, so that fill and border run across the whole
        // row.
        const int slot = m_nGroupFormat;
        labelCells(slot);
        col = writer.WriteString(row, col, slot, CString());  // Part Number
        col = writer.WriteString(row, col, slot, CString());  // Description
        // The price setting goes along as the last argument here and in the rows below, because
        // the header has Unit Price and Total columns only when prices are shown.
        col = writer.WriteString(row, col, slot, CString(), prices);
        col = writer.WriteString(row, col, slot, CString());  // Quantity
        writer.WriteString(row, col, slot, CString(), prices);
        return row;
    }

    // Without grouping a subtotal row falls through to the flagged rows below and gets its total
    // as a number, unless a sum flag is set as well.
    if (grouping && (groupFlags & kGroupSubtotal)) {
        labelCells(EXCEL_SLOT_RIGHT_TEXT);
        col = writer.WriteString(row, col, EXCEL_SLOT_RIGHT_TEXT, CString());
        col = writer.WriteString(row, col, EXCEL_SLOT_RIGHT_TEXT, line->m_strDescription);
        col = writer.WriteString(row, col, EXCEL_SLOT_RIGHT_TEXT, CString(), prices);
        const int quantityColumn = col;
        col = writer.WriteString(row, col, EXCEL_SLOT_RIGHT_TEXT, CString());
        if (prices) {
            // The subtotal stands in the Quantity column, out of the Total sums.
            const int totalColumn = col;
            // If the subtotal stood in the Total column, a later sum would count its lines twice:
            // lines of 100 and 50 with a subtotal of 150 would add up to 300.
            writer.MergeCells(row, quantityColumn, row, totalColumn, EXCEL_SLOT_AMOUNT);
            // With the first heading in row 1 and lines in rows 2 and 3, the subtotal in row 4
            // sums rows 0 to 3. The header text and the blank heading cell add nothing to a SUM.
            writer.WriteFormula(row, quantityColumn, "=SUM(CELL1:CELL2)", groupStartRow, totalColumn, lastRow,
                                totalColumn, EXCEL_SLOT_AMOUNT, total);
        }
        return row;
    }

    if (groupFlags != 0) {
        if (siteColumn) col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, CString());
        if (groupColumn) col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, CString());
        col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, CString());  // Line#
        col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, CString());  // Part Number
        col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, line->m_strDescription);
        col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, CString(), prices);
        col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, CString());  // Quantity
        if (groupFlags & kGroupSumLine) {
            // A sum with no row above it would take in its own cell.
            if (prices && runningRow <= lastRow)
                writer.WriteFormula(row, col, "=SUM(CELL1:CELL2)", runningRow, col, lastRow, col, EXCEL_SLOT_AMOUNT, total);
            else if (prices)
                writer.WriteNumber(row, col, EXCEL_SLOT_AMOUNT, total);
            // The next sum starts at this row and so carries this total on. With lines in rows 1
            // and 2, row 3 sums 1 to 2; if row 4 then holds a charge, a sum in row 5 covers rows 3
            // to 4.
            runningRow = row;
        } else if (prices) {
            // Other flagged rows, such as sales tax, hold a fixed number, which the next sum line
            // takes in.
            writer.WriteNumber(row, col, EXCEL_SLOT_AMOUNT, total);
        }
        return row;
    }

    if (siteColumn) col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, text(kColumnSite));
    if (groupColumn) col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, groupLabel);
    col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, text(kColumnLineNumber));
    col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, text(kColumnPartNumber));
    col = writer.WriteString(row, col, EXCEL_SLOT_TEXT, text(kColumnDescription));
    // The price is contained in another amount, so Total stays blank and adds nothing to the sums,
    // while the quantity is still listed.
    if (line->m_dwFlags & LINEFLAG_PRICE_INCLUDED) {
        col = writer.WriteString(row, col, EXCEL_SLOT_RIGHT_TEXT, L"incl.", prices);
        col = writer.WriteNumber(row, col, EXCEL_SLOT_QUANTITY, quantity);
        writer.WriteString(row, col, EXCEL_SLOT_TEXT, CString(), prices);
        return row;
    }
    // Both positions are noted before writing because col moves on with each cell, and the product
    // formula has to refer back to them.
    const int unitColumn = col;
    if (prices) col = writer.WriteNumber(row, col, EXCEL_SLOT_AMOUNT, unitPrice);
    const int quantityColumn = col;
    col = writer.WriteNumber(row, col, EXCEL_SLOT_QUANTITY, quantity);
    if (!prices) return row;
    if (optional) {
        // Text in the Total column is ignored by SUM, so an optional line stays out of the sums.
        writer.WriteString(row, col, EXCEL_SLOT_AMOUNT, L"optional");
    } else {
        const std::string formula = ProductFormula(unitPrice, quantity, total);
        writer.WriteFormula(row, col, formula.c_str(), row, unitColumn, row, quantityColumn, EXCEL_SLOT_AMOUNT, total);
    }
    return row;
}
