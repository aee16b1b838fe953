// The sample project's quote through the export engine in a control started as
// the host starts it: in memory as GetBOM asks for its Formats 2, 3 and 7, and
// into files as the Export command writes them, both equal to the goldens; the
// workbook recomputed by LibreOffice keeps the quote's totals.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "control/HalcyrinApp.h"
#include "control/HalcyrinCtrl.h"
#include "foundation/Support.h"
#include "platform/base/Settings.h"
#include "pricing/DataIntegration.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "project/VoklaDoc.h"
#include "support/Support.h"
#include "pricing/SampleControlFixture.h"
#include "pricing/WorkbookTestSupport.h"

using namespace testsupport;

namespace {

constexpr double kTolerance = 1.1920928955078125e-7;  // 2^-23

class ExportSample : public SampleControlFixture {
protected:
    // An engine as the two callers set it: type 1, the headers of the type,
    // the quote's lines without those numbered -1.
    void Prepare(CDataIntegration& engine, int32_t format, uint16_t separator) {
        engine.m_nType = EXPORTTYPE_QUOTATION;
        engine.m_nFormat = format;
        engine.m_nSeparator = separator;
        engine.m_nCurrency = m_ctrl->m_nCurrency;
        engine.BuildColumnHeaders(EXPORTTYPE_QUOTATION);
        for (CLineItem* line : *m_ctrl->m_pDoc->m_pCurrentDesign->GetLineItems(QUOTELINES_QUOTE))
            if (line->m_nLineNumber != -1) engine.m_lines.push_back(line);
    }

    MessageBoxRecorder m_boxes;
};

TEST_F(ExportSample, InMemoryAndIntoFilesTheTextsEqualTheGoldens) {
    struct Case { int32_t format; uint16_t separator; const char* golden; };
    const Case cases[] = {
        {EXPORTFMT_TEXT, EXPORTSEP_TAB, "sample.tsv"},      // GetBOM 2
        {EXPORTFMT_TEXT, EXPORTSEP_COMMA, "sample.csv"},    // GetBOM 3
        {EXPORTFMT_RAW_XML, EXPORTSEP_TAB, "sample.xml"},   // GetBOM 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string golden = ReadFileBytes(TestDataPath(std::string("exports/") + c.golden));
        CDataIntegration memory;
        Prepare(memory, c.format, c.separator);
        std::string out;
        EXPECT_TRUE(memory.Export(CString(), &out, nullptr));
        EXPECT_EQ(out, golden);

        CDataIntegration file;
        Prepare(file, c.format, c.separator);
        EXPECT_TRUE(file.Export(m_dir.WFile(c.golden), nullptr, nullptr));
        EXPECT_EQ(ReadFileBytes(m_dir.File(c.golden)), golden);
        EXPECT_EQ(file.m_strError, L"");
    }
    // The quote's lines and its total, in the list's dollars.
    const std::string tab = ReadFileBytes(TestDataPath("exports/sample.tsv"));
    EXPECT_NE(tab.find("\tKS-2024\t"), std::string::npos) << tab;
    EXPECT_NE(tab.find("\t\tTotal\t\t\t$"), std::string::npos) << tab;
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(ExportSample, TheWorkbooksRecomputedTotalsEqualTheQuotes) {
    CDataIntegration engine;
    Prepare(engine, EXPORTFMT_EXCEL, EXPORTSEP_TAB);
    const std::string path = m_dir.File("sample.xlsx");
    ASSERT_TRUE(engine.Export(CString(path), nullptr, nullptr)) << engine.m_strError.ToUtf8();
    EXPECT_EQ(engine.m_strError, L"");
    EXPECT_EQ(m_boxes.Count(), 0u) << "no optional or sales-tax line, no note";

    TempDir work;
    const workbooktest::CalcResult calc = workbooktest::RecomputeWithCalc(path, work.Path());
    ASSERT_TRUE(calc.ok) << calc.error;
    ASSERT_EQ(calc.sheets.count("Sheet1"), 1u);
    const std::vector<std::vector<std::string>>& rows = calc.sheets.at("Sheet1");
    // One row per line, sub-lines below their line, under the header row.
    std::vector<CLineItem*> lines;
    for (size_t i = 0; i < engine.m_lines.size(); ++i) CSupport::CollectTree(engine.GetLine(i), lines);
    ASSERT_EQ(rows.size(), 1 + lines.size());
    const std::vector<std::string>& header = rows[0];
    const size_t partColumn = std::find(header.begin(), header.end(), "Part Number") - header.begin();
    const size_t totalColumn = std::find(header.begin(), header.end(), "Total") - header.begin();
    ASSERT_LT(totalColumn, header.size());
    bool totalLine = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string>& row = rows[1 + i];
        ASSERT_GT(row.size(), totalColumn) << i;
        EXPECT_EQ(row[partColumn], lines[i]->m_strPartNumber.ToUtf8());
        const double total = lines[i]->GetNetExtendedPrice(false) - lines[i]->GetDiscount(false);
        EXPECT_NEAR(std::stod(row[totalColumn]), total, kTolerance) << row[partColumn];
        totalLine = totalLine || (lines[i]->m_dwDisplayGroupFlags & LINEGROUP_SUMMED);
    }
    EXPECT_TRUE(totalLine) << "the quote's total, a SUM recomputed";
}

}  // namespace
