// A quote of 2,000 and one of 20,000 lines exported as a workbook (format
// 0x20000, one site, grouping on) against writing the same cells (strings,
// numbers, formulas, formats, widths, merges) straight through libxlsxwriter
// into a file, measured in the same run:
//   workbook_ratio: the export / the direct writing of its cells

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "control/HalcyrinApp.h"
#include "foundation/Deployment.h"
#include "platform/base/MessageBox.h"
#include "pricing/DataIntegration.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "project/Site.h"
#include "project/VoklaDoc.h"

namespace {

// With 2,000 lines this gives 80 subtotals and 20 summed lines, so 2,101 rows with the header.
// Where both fall due, at every hundredth line, the subtotal comes first.
constexpr int kGroupEvery = 25;  // a group subtotal (a merged cell) after so many lines
constexpr int kSumEvery = 100;   // a summed group line after so many

// One cell of the reference: what the export writes, prepared beforehand.
struct Cell {
    // Rows and columns count from 0, and slot is an index into the formats built in WriteDirect. A
    // Merge spans column to lastColumn within one row; the other kinds ignore lastColumn.
    enum Kind { Text, Number, Formula, Merge } kind;
    int row, column, slot;
    std::string text;  // the string or the formula
    double value = 0;  // the number or the cached result
    int lastColumn = 0;
};

// Builds the line items for the export and the matching cells for the reference in a single pass,
// so any change to a line here needs the same change to its cells. theApp points at the deployment
// and document held in this object, so only one Quote should be alive at a time.
struct Quote {
    CDeployment deployment;
    CVoklaDoc doc;
    CTypedPtrArray<CLineItem> lines;
    std::vector<Cell> cells;  // the same cells, for the reference
    std::string folder;

    explicit Quote(int count) {
        theApp.m_pDeployment = &deployment;
        theApp.m_pDoc = &doc;
        auto* design = new CDesignEffort;
        design->m_nCurrency = 840;
        design->m_dwQuoteFlags = 1u << kGroupingShift;
        doc.m_designs.Add(design);
        doc.m_pCurrentDesign = design;
        auto* site = new CSite;
        site->m_nSiteId = 1;
        site->m_strName = L"Site 1";
        doc.m_sites.Add(site);

        const char* headers[] = {"Line#", "Part Number", "Description", "Unit Price", "Quantity", "Total"};
        for (int c = 0; c < 6; ++c) cells.push_back({Cell::Text, 0, c, 0, headers[c]});
        // row is the sheet row counted from 0, whereas formulas name rows from 1. In a formula,
        // row + 1 is therefore the current row and row the one above it.
        int row = 0, running = 1, groupStart = 0, number = 0;
        for (int i = 0; i < count; ++i) {
            auto* line = new CLineItem;
            line->m_strPartNumber.Format(L"PN-%05d", i);
            line->m_strDescription.Format(L"Line card with 8 ports, model %d", i % 97);
            line->m_fQuantity = 1 + i % 5;
            line->m_fExtPrice = line->m_fQuantity * (100 + i % 13);
            // Every third line has a 10% discount, so both formula shapes occur. For i = 3 the
            // quantity is 4, the extended price 4 * 103 = 412 and the discount 41.2; the line
            // lands in row 4 with the formula =D5*E5-41.2 and the cached result 370.8.
            if (i % 3 == 0) line->m_fDiscount = line->m_fExtPrice * 0.1;
            line->SetLineNumber(++number, 0, CString());
            lines.Add(line);
            ++row;
            const double total = line->m_fExtPrice - line->m_fDiscount;
            AddTexts(row, {line->m_strLineNumber, line->m_strPartNumber, line->m_strDescription}, 1);
            cells.push_back({Cell::Number, row, 3, 5, "", line->m_fExtPrice / line->m_fQuantity});
            cells.push_back({Cell::Number, row, 4, 3, "", line->m_fQuantity});
            std::string formula = "=D" + std::to_string(row + 1) + "*E" + std::to_string(row + 1);
            if (line->m_fDiscount != 0) {
                char digits[32];
                std::snprintf(digits, sizeof digits, "-%.15g", line->m_fDiscount);
                formula += digits;
            }
            cells.push_back({Cell::Formula, row, 5, 5, formula, total});

            if ((i + 1) % kGroupEvery == 0) {
                auto* subtotal = new CLineItem;
                subtotal->m_strDescription = L"Group subtotal";
                subtotal->m_dwDisplayGroupFlags = 0x2;
                lines.Add(subtotal);
                ++row;
                AddTexts(row, {CString(), CString(), subtotal->m_strDescription, CString(), CString()}, 2);
                // The merge must precede the formula: merging writes an empty string into the
                // first cell of the range, and the formula then replaces it. The range covers
                // columns E and F, so the subtotal sits in E and adds nothing to later sums over
                // F.
                cells.push_back({Cell::Merge, row, 4, 5, "", 0, 5});
                cells.push_back({Cell::Formula, row, 4, 5,
                                 "=SUM(F" + std::to_string(groupStart + 1) + ":F" + std::to_string(row) + ")", 0});
            }
            if ((i + 1) % kSumEvery == 0) {
                auto* sum = new CLineItem;
                sum->m_strDescription = L"Running total";
                sum->m_dwDisplayGroupFlags = LINEGROUP_SUMMED;
                lines.Add(sum);
                ++row;
                AddTexts(row, {CString(), CString(), sum->m_strDescription, CString(), CString()}, 1);
                // The range starts at the previous running total, which carries it forward. The
                // first sum is in row 105, after 100 lines and 4 subtotals, and reads F2:F105; the
                // next is in row 210 and reads F106:F210, where F106 is the first total.
                cells.push_back({Cell::Formula, row, 5, 5,
                                 "=SUM(F" + std::to_string(running + 1) + ":F" + std::to_string(row) + ")", 0});
                running = row;
            }
        }
        // In memory where there is a tmpfs: the subject is the work of the
        // export over the library's, not the disk's flush of the export's
        // replacement (its fsync, about 35 ms at 20,000 lines on ext4, which
        // also waits for the reference's file of the round before).
        for (const char* base : {"/dev/shm", "/tmp"}) {
            // mkdtemp fills in the X characters in place, so pattern holds the real name
            // afterwards. If neither base works, folder stays empty and the benchmark stops with
            // an error.
            std::string pattern = std::string(base) + "/bench_workbook.XXXXXX";
            if (access(base, W_OK) == 0 && mkdtemp(pattern.data())) {
                folder = pattern;
                break;
            }
        }
    }
    // The files go first because rmdir removes only an empty directory. The document is emptied
    // and theApp reset while the members still exist, since they are destroyed after this body.
    ~Quote() {
        std::remove((folder + "/export.xlsx").c_str());
        std::remove((folder + "/direct.xlsx").c_str());
        rmdir(folder.c_str());
        lines.RemoveAll();
        doc.DeleteContents();
        theApp.ResetState();
    }

    // Fills columns from 0 upwards. An empty text still takes a cell, because the library writes
    // it as a blank cell that carries the format.
    void AddTexts(int row, std::initializer_list<CString> texts, int slot) {
        int column = 0;
        for (const CString& text : texts) cells.push_back({Cell::Text, row, column++, slot, text.ToUtf8()});
    }

    // Every round uses a new engine but passes it the same line pointers, which have to stay valid
    // until the Quote is destroyed. Building the headers and the line list is part of the measured
    // time.
    bool Export() {
        CDataIntegration engine;
        engine.m_nType = EXPORTTYPE_QUOTATION;
        engine.m_nFormat = EXPORTFMT_EXCEL;
        engine.BuildColumnHeaders(EXPORTTYPE_QUOTATION);
        for (CLineItem* line : lines) engine.m_lines.push_back(line);
        return engine.Export(CString(folder + "/export.xlsx"), nullptr, nullptr);
    }

    // The same workbook straight through the library: the seven default
    // formats and the group format, the widths, the cells, one file.
    bool WriteDirect() const {
        lxw_workbook* workbook = workbook_new((folder + "/direct.xlsx").c_str());
        if (!workbook) return false;
        lxw_doc_properties properties = {};
        properties.keywords = const_cast<char*>("Quorvel Halcyrin");
        workbook_set_properties(workbook, &properties);
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");
        // The position in this array is the slot stored in each cell, so the order of the specs
        // must match the slot numbers used in the constructor.
        lxw_format* formats[8];
        const struct {
            uint8_t border, align;
            bool wrap;
            lxw_color_t fill;
            // A built-in number format index, used only when custom is null. The -1 marks the
            // entry with its own format string and never reaches the conversion to uint8_t.
            int index;
            const char* custom;
        } specs[8] = {{2, 0, false, 0xC0C0C0, 0, nullptr},
                      {1, 1, true, 0, 49, nullptr},
                      {1, 3, true, 0, 0, nullptr},
                      {1, 0, false, 0, 0, nullptr},
                      {1, 0, false, 0, 10, nullptr},
                      {1, 0, false, 0, -1, "\"$\"#,##0.00_);(\"$\"#,##0.00);\"$\"0.00_);_(* @_)"},
                      {2, 3, false, 0xC0C0C0, 0, nullptr},
                      {1, 1, false, 0xFFFFCC, 0, nullptr}};
        for (int i = 0; i < 8; ++i) {
            lxw_format* f = formats[i] = workbook_add_format(workbook);
            format_set_bottom(f, specs[i].border);
            format_set_left(f, LXW_BORDER_THIN);
            format_set_right(f, LXW_BORDER_THIN);
            format_set_top(f, LXW_BORDER_THIN);
            if (i != 7) format_set_border_color(f, 0x333333);
            // Zero means not set for both align and fill, so these calls are skipped and the
            // library's defaults stay.
            if (specs[i].align) format_set_align(f, specs[i].align);
            if (specs[i].wrap) format_set_text_wrap(f);
            if (specs[i].fill) {
                format_set_pattern(f, LXW_PATTERN_SOLID);
                format_set_bg_color(f, specs[i].fill);
            }
            if (specs[i].custom)
                format_set_num_format(f, specs[i].custom);
            else
                format_set_num_format_index(f, uint8_t(specs[i].index));
        }
        const int widths[] = {10, 25, 60, 12, 12, 12};
        for (int c = 0; c < 6; ++c) worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
        // Cells are written in the order they were prepared, which keeps each merge ahead of the
        // formula that goes into its first cell.
        for (const Cell& cell : cells) {
            lxw_format* f = formats[cell.slot];
            switch (cell.kind) {
            case Cell::Text: worksheet_write_string(sheet, lxw_row_t(cell.row), lxw_col_t(cell.column), cell.text.c_str(), f); break;
            case Cell::Number: worksheet_write_number(sheet, lxw_row_t(cell.row), lxw_col_t(cell.column), cell.value, f); break;
            case Cell::Formula:
                // The library doesn't calculate formulas, so the result is stored beside the text.
                // The sums pass 0 and get their value when a spreadsheet program recalculates.
                worksheet_write_formula_num(sheet, lxw_row_t(cell.row), lxw_col_t(cell.column), cell.text.c_str(), f, cell.value);
                break;
            case Cell::Merge:
                worksheet_merge_range(sheet, lxw_row_t(cell.row), lxw_col_t(cell.column), lxw_row_t(cell.row),
                                      lxw_col_t(cell.lastColumn), "", f);
                break;
            }
        }
        // The library assembles and writes the file here and frees the workbook, so this call has
        // to stay inside the measured time.
        return workbook_close(workbook) == LXW_NO_ERROR;
    }
};

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values:
// 1, 2, 3, 4 gives 3.
double Median(std::vector<double> times) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_WorkbookAgainstLibrary(benchmark::State& state) {
    const int count = int(state.range(0));
    int boxes = 0;
    // Message boxes are counted and answered with OK, so the export can't block on one. The
    // handler refers to the local counter and must be replaced before this function returns.
    MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest&) {
        ++boxes;
        return IDOK;
    });
    {
        // Built once per run, outside the measured rounds. The enclosing block destroys it before
        // the previous handler returns, so a box raised during cleanup is caught too.
        Quote quote(count);
        std::vector<double> exportTimes, directTimes;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            // Each side starts from a trimmed heap, so that neither runs in
            // the memory the other left behind.
            malloc_trim(0);
            auto t0 = std::chrono::steady_clock::now();
            const bool exported = quote.Export();
            exportTimes.push_back(Seconds(t0));
            malloc_trim(0);
            t0 = std::chrono::steady_clock::now();
            const bool direct = quote.WriteDirect();
            directTimes.push_back(Seconds(t0));
            // The manual time covers both sides and both trims. It only decides how many rounds
            // run; the ratio comes from the separate times.
            state.SetIterationTime(Seconds(start));
            if (!exported || !direct || boxes != 0 || quote.folder.empty()) {
                state.SkipWithError("a workbook was not written");
                break;
            }
        }
        // Medians, so that a round slowed by the shared machine does not decide.
        const double exportTime = Median(exportTimes), directTime = Median(directTimes);
        // The median is 0 when no round was recorded, and the ratio is then reported as 0 instead
        // of dividing by it.
        state.counters["workbook_ratio"] = directTime > 0 ? exportTime / directTime : 0;
        state.counters["export_ms"] = 1e3 * exportTime;
        state.counters["cells"] = double(quote.cells.size());
    }
    SetMessageBoxHandler(previous);
}

}  // namespace

// The library repeats rounds until the manual time reaches about three seconds, and may call the
// function several times with growing counts, each call building a new Quote.
BENCHMARK(BM_WorkbookAgainstLibrary)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

BENCHMARK_MAIN();
