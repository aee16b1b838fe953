// The workbook writer, read back by openpyxl: worksheet names and their
// warnings, the default formats and the currency pattern, the format slots,
// formulas with cached results, merges, widths, the keywords, the text copy,
// and Close's failures, which leave the target as it was and nothing beside it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "WorkbookTestSupport.h"
#include "pricing/ExcelExport.h"
#include "support/Support.h"

using namespace testsupport;
using namespace workbooktest;
using nlohmann::json;

namespace {

// GetWarnings is compared as one whole string, so these texts must match the writer's to the
// letter.
const std::string kTruncated =
    "The export file contains truncated worksheet names because Excel worksheet names cannot exceed 31 characters in "
    "length.";
const std::string kReplaced =
    "The export file contains modified worksheet names because Excel worksheet names cannot contain any of the "
    "following characters \\/[]?:*.";
const std::string kDuplicate =
    "The export file contains modified worksheet names because Excel worksheet names cannot be duplicated.";
const std::string kCloseFailed =
    "The specified file could not be opened.\n\nPlease check if you have write access to the file/directory or if the "
    "file is locked by another application.";

// The reader prints each edge as a pair, style first and colour second. Either may be null, which
// becomes an empty string here so that the tests can compare plain text.
std::string Side(const json& cell, const char* edge) { return cell["border"][edge][0].is_null() ? "" : cell["border"][edge][0].get<std::string>(); }
std::string SideColour(const json& cell, const char* edge) {
    return cell["border"][edge][1].is_null() ? "" : cell["border"][edge][1].get<std::string>();
}

}  // namespace

// Every rule of the name cleaning, one writer per case, with the warnings it leaves.
TEST(WorkbookWriterTest, WorksheetNamesAndTheirWarnings) {
    const std::wstring forty = L"Quotation for the northern campus, 2027";  // 39 + 1 below
    struct Case {
        std::vector<std::wstring> asked;
        std::vector<std::string> made;
        std::string warnings;
    } cases[] = {
        {{forty + L"!"}, {"Quotation for the northern camp"}, kTruncated},
        {{L"Q1/Q2"}, {"Q1_Q2"}, kReplaced},
        {{L"a\\b[c]d?e:f*g"}, {"a_b_c_d_e_f_g"}, kReplaced},
        {{L"Sheet1", L"Sheet1", L"Sheet1"}, {"Sheet1", "Sheet1_1", "Sheet1_2"}, kDuplicate},
        {{L"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", L"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
         {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012_1"},
         kDuplicate},
        // The library refuses a name that differs from a taken one only in case.
        {{L"Quote", L"QUOTE"}, {"Quote", "QUOTE_1"}, kDuplicate},
        {{L"Quote", L"Angebot \u00fcber 12"}, {"Quote", CString(L"Angebot \u00fcber 12").ToUtf8()}, ""},
        {{forty + L"/x", forty + L"/y"},
         {"Quotation for the northern camp", "Quotation for the northern ca_1"},
         kTruncated + "\n\n" + kReplaced + "\n\n" + kDuplicate},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.made.back());
        TempDir dir;
        // With false the writer starts without a worksheet, so the file holds just those added
        // below.
        CExcelExport writer(dir.WFile("names.xlsx"), false, L"$");
        for (size_t i = 0; i < c.asked.size(); ++i) {
            writer.AddWorksheet(CString(c.asked[i].c_str()));
            // Each sheet gets a cell naming its place, so cells land where asked.
            EXPECT_EQ(writer.WriteString(0, 0, EXCEL_SLOT_TEXT, CString(std::to_wstring(i).c_str())), 1);
        }
        EXPECT_EQ(writer.GetWarnings().ToUtf8(), c.warnings);
        ASSERT_TRUE(writer.Close());
        const json book = ReadWorkbook(dir.File("names.xlsx"));
        EXPECT_EQ(SheetNames(book), c.made);
        for (size_t i = 0; i < c.made.size(); ++i) {
            const json* sheet = FindSheet(book, c.made[i]);
            ASSERT_NE(sheet, nullptr);
            const json* a1 = FindCell(*sheet, "A1");
            ASSERT_NE(a1, nullptr);
            EXPECT_EQ((*a1)["value"], std::to_string(i));
        }
    }
}

TEST(WorkbookWriterTest, DefaultFormatsKeywordsAndWidths) {
    TempDir dir;
    MessageBoxRecorder boxes;
    CExcelExport writer(dir.WFile("formats.xlsx"), true, L"\u20ac");
    // The slot number serves as the column too, so A1 to G1 show the default formats 0 to 6 in
    // order.
    for (int slot = 0; slot <= EXCEL_SLOT_RIGHT_HEADER; ++slot) {
        if (slot == EXCEL_SLOT_AMOUNT || slot == EXCEL_SLOT_PERCENT || slot == EXCEL_SLOT_QUANTITY)
            writer.WriteNumber(0, slot, slot, 1234.5);
        else
            writer.WriteString(0, slot, slot, L"x");
    }
    // The arguments are first column, last column and width. The second call covers columns 1 and
    // 2, and column 4 stays untouched so that it must read back as 0.
    writer.SetColumnWidth(0, 0, 10);
    writer.SetColumnWidth(1, 2, 25);
    writer.SetColumnWidth(3, 3, 60);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(boxes.Count(), 0u);

    const json book = ReadWorkbook(dir.File("formats.xlsx"));
    // No call above sets keywords; the writer adds them by itself.
    EXPECT_EQ(book["keywords"], "Quorvel Halcyrin");
    ASSERT_EQ(SheetNames(book), std::vector<std::string>{"Sheet1"});
    const json& sheet = *FindSheet(book, "Sheet1");
    EXPECT_EQ(ColumnWidth(sheet, 0), 10);
    EXPECT_EQ(ColumnWidth(sheet, 1), 25);
    EXPECT_EQ(ColumnWidth(sheet, 2), 25);
    EXPECT_EQ(ColumnWidth(sheet, 3), 60);
    EXPECT_EQ(ColumnWidth(sheet, 4), 0);

    // A null fill or align means that the cell must have none. A null format just skips the check:
    // the amount pattern of F1 holds the currency symbol and is compared after the loop.
    struct Expect {
        const char* ref;
        const char* bottom;
        const char* fill;
        const char* format;
        const char* align;
        bool wrap;
    } expected[] = {
        {"A1", "medium", "C0C0C0", "General", nullptr, false},
        {"B1", "thin", nullptr, "@", "left", true},
        {"C1", "thin", nullptr, "General", "right", true},
        {"D1", "thin", nullptr, "General", nullptr, false},
        {"E1", "thin", nullptr, "0.00%", nullptr, false},
        {"F1", "thin", nullptr, nullptr, nullptr, false},
        {"G1", "medium", "C0C0C0", "General", "right", false},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.ref);
        const json* cell = FindCell(sheet, e.ref);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(Side(*cell, "bottom"), e.bottom);
        // The slots differ in the bottom edge alone; the other three edges are thin throughout,
        // and one colour goes all the way round.
        for (const char* edge : {"left", "right", "top"}) EXPECT_EQ(Side(*cell, edge), "thin") << edge;
        for (const char* edge : {"left", "right", "top", "bottom"}) EXPECT_EQ(SideColour(*cell, edge), "333333") << edge;
        if (e.fill) {
            EXPECT_EQ((*cell)["fillType"], "solid");
            EXPECT_EQ((*cell)["fill"], e.fill);
        } else {
            EXPECT_TRUE((*cell)["fill"].is_null());
        }
        if (e.format) {
            EXPECT_EQ((*cell)["format"], e.format);
        }
        if (e.align) {
            EXPECT_EQ((*cell)["align"], e.align);
        } else {
            EXPECT_TRUE((*cell)["align"].is_null());
        }
        EXPECT_EQ((*cell)["wrap"], e.wrap);
    }
    // The symbol in its three places of the amount pattern.
    EXPECT_EQ((*FindCell(sheet, "F1"))["format"],
              CString(L"\"\u20ac\"#,##0.00_);(\"\u20ac\"#,##0.00);\"\u20ac\"0.00_);_(* @_)").ToUtf8());
    // The pattern affects the display only, and the cell keeps the number as given.
    EXPECT_EQ((*FindCell(sheet, "F1"))["value"], 1234.5);
}

// 25 slots: the seven defaults and 18 more; further calls make nothing, and a
// cell written with slot -1 has no format at all.
TEST(WorkbookWriterTest, AddFormatStopsAtTheLastSlot) {
    TempDir dir;
    CExcelExport writer(dir.WFile("slots.xlsx"), true, L"$");
    std::vector<int> slots;
    for (int i = 0; i < 30; ++i) {
        CExcelFormat format;
        // Odd rounds ask for style 2, which reads back as medium.
        format.m_nBorderStyle = i % 2 ? 2 : 99;  // an unknown style counts as none
        // Adding the round number gives each format a colour of its own, so B1 can be traced to
        // round 1 by 102031.
        format.m_nBorderColor = i == 0 ? -1 : 0x102030 + i;
        format.m_nFillColor = i == 0 ? -1 : 0xFFFFCC;
        format.m_nAlignment = 10;  // vertical centre
        format.m_strNumberFormat = i == 0 ? CString(L"0.000") : CString(std::wstring(200, L'#').c_str());
        slots.push_back(writer.AddFormat(format));
    }
    // The 18 free slots are 7 to 24, handed out in order; from the 19th call on the answer is -1.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(slots[i], i < 18 ? 7 + i : -1) << i;

    // Slot 7 was made in round 0 and slot 8 in round 1. The numbers -1 and 99 name no slot: the
    // value must still be written, just without a format.
    writer.WriteNumber(0, 0, 7, 2.5);
    writer.WriteNumber(0, 1, 8, 2.5);
    writer.WriteNumber(0, 2, -1, 2.5);
    writer.WriteString(0, 3, 99, L"no such slot");
    ASSERT_TRUE(writer.Close());

    const json book = ReadWorkbook(dir.File("slots.xlsx"));
    const json& sheet = *FindSheet(book, "Sheet1");
    const json& a1 = *FindCell(sheet, "A1");
    EXPECT_EQ(a1["format"], "0.000");
    // The style of a format governs the bottom edge alone: with 99 that edge is gone while the
    // left one stays thin.
    EXPECT_EQ(Side(a1, "bottom"), "") << "style 99 is none";
    EXPECT_EQ(Side(a1, "left"), "thin");
    EXPECT_EQ(SideColour(a1, "left"), "") << "colour -1 is not passed on";
    EXPECT_TRUE(a1["fill"].is_null()) << "fill -1 is none";
    const json& b1 = *FindCell(sheet, "B1");
    EXPECT_EQ(Side(b1, "bottom"), "medium");
    EXPECT_EQ(SideColour(b1, "top"), "102031");
    EXPECT_EQ(b1["fill"], "FFFFCC");
    EXPECT_EQ(b1["format"], std::string(127, '#')) << "a custom format keeps 127 bytes";
    for (const char* ref : {"C1", "D1"}) {
        const json& plain = *FindCell(sheet, ref);
        EXPECT_EQ(Side(plain, "left"), "") << ref;
        EXPECT_EQ(plain["format"], "General") << ref;
    }
}

TEST(WorkbookWriterTest, FormulasMergesAndTheTextCopy) {
    TempDir dir;
    CExcelExport writer(dir.WFile("cells.xlsx"), true, L"$");
    std::string copy;
    // From here on written values are also appended to this string. The writer holds a bare
    // pointer, so the string has to live until the pointer is reset below.
    writer.m_pTextCopy = &copy;
    int column = writer.WriteString(1, 0, EXCEL_SLOT_TEXT, L"1.0");
    // The false argument drops the text: it does not reach the copy, and the column stays at 1, so
    // 12.5 goes to B2.
    column = writer.WriteString(1, column, EXCEL_SLOT_TEXT, L"skipped", false);
    column = writer.WriteNumber(1, column, EXCEL_SLOT_AMOUNT, 12.5);
    column = writer.WriteNumber(1, column, EXCEL_SLOT_QUANTITY, 3);
    EXPECT_EQ(column, 3);
    // CELL1 and CELL2 are replaced by references built from the 0-based row and column pairs: (1,
    // 1) is B2 and (1, 2) is C2. The last argument is the result stored with the formula, 12.5 * 3
    // = 37.5.
    writer.WriteFormula(1, column, "=CELL1*CELL2", 1, 1, 1, 2, EXCEL_SLOT_AMOUNT, 37.5);
    // The merge comes first and the formula is then written into its left cell; both must show up
    // in the file.
    writer.MergeCells(4, 2, 4, 3, EXCEL_SLOT_AMOUNT);
    // CELL1 stands here twice and both must be replaced. D3 and D4 are empty, so the sum is 37.5
    // and adding D2 again gives 75.
    writer.WriteFormula(4, 2, "=SUM(CELL1:CELL2)+CELL1", 1, 3, 3, 3, EXCEL_SLOT_AMOUNT, 75);
    // Columns past Z and rows past 9 get their full references.
    writer.WriteFormula(11, 30, "=CELL1-CELL2", 9, 27, 10, 701, -1, 0);
    writer.WriteNumber(2, 0, EXCEL_SLOT_QUANTITY, std::nan(""));
    // Formulas and the merge leave nothing in the copy. The NaN was written to another row and
    // still follows after a tab, so the writer adds no line breaks of its own.
    EXPECT_EQ(copy, "1.0\t12.5\t3\tnan");
    writer.m_pTextCopy = nullptr;
    // A text longer than a cell holds keeps what fits instead of vanishing.
    writer.WriteString(2, 1, EXCEL_SLOT_TEXT, CString(std::wstring(40000, L'x').c_str()));
    ASSERT_TRUE(writer.Close());

    const json book = ReadWorkbook(dir.File("cells.xlsx"));
    const json& sheet = *FindSheet(book, "Sheet1");
    const json& d2 = *FindCell(sheet, "D2");
    EXPECT_EQ(d2["formula"], "=B2*C2");
    EXPECT_EQ(d2["cached"], 37.5);
    const json& c5 = *FindCell(sheet, "C5");
    EXPECT_EQ(c5["formula"], "=SUM(D2:D4)+D2");
    EXPECT_EQ(c5["cached"], 75);
    EXPECT_EQ(sheet["merged"], json::array({"C5:D5"}));
    EXPECT_EQ((*FindCell(sheet, "AE12"))["formula"], "=AB10-ZZ11");
    EXPECT_EQ((*FindCell(sheet, "A3"))["value"], "nan") << "a cell cannot hold NaN; it goes in as text";
    EXPECT_EQ(FindCell(sheet, "B2")->at("value"), 12.5);
    // An Excel cell holds at most 32767 characters, so 7233 of the 40000 are cut off.
    EXPECT_EQ((*FindCell(sheet, "B3"))["value"], std::string(32767, 'x'));
}

TEST(WorkbookWriterTest, WithoutAWorksheetNothingIsWritten) {
    TempDir dir;
    CExcelExport writer(dir.WFile("empty.xlsx"), false, L"$");
    // The column comes back as given, 4 and not 5, which tells a caller that nothing was written.
    EXPECT_EQ(writer.WriteString(0, 4, EXCEL_SLOT_TEXT, L"x"), 4);
    EXPECT_EQ(writer.WriteNumber(0, 4, EXCEL_SLOT_TEXT, 1), 4);
    writer.WriteFormula(0, 4, "=CELL1", 0, 0, 0, 0, EXCEL_SLOT_TEXT, 1);
    writer.SetColumnWidth(0, 3, 20);
    writer.MergeCells(0, 0, 0, 1, EXCEL_SLOT_TEXT);
    ASSERT_TRUE(writer.Close());
    const json book = ReadWorkbook(dir.File("empty.xlsx"));
    // The loop accepts a file with no sheets as well as one with an empty sheet.
    for (const json& sheet : book["sheets"]) EXPECT_TRUE(sheet["cells"].empty());
}

// A replaced workbook keeps the target's mode bits; nothing else stays in the folder.
TEST(WorkbookWriterTest, ReplacesAnExistingTargetWhole) {
    TempDir dir;
    dir.Write("quote.xlsx", "an older file");
    // The mode is set outright so that the check below does not depend on the umask of the test
    // run.
    chmod(dir.File("quote.xlsx").c_str(), 0640);
    {
        CExcelExport writer(dir.WFile("quote.xlsx"), true, L"$");
        writer.WriteString(0, 0, EXCEL_SLOT_TEXT, L"new");
        EXPECT_EQ(dir.Read("quote.xlsx"), "an older file") << "the target is replaced only at Close";
        ASSERT_TRUE(writer.Close());
    }
    // The writer is gone by now, so this also covers what its destructor might leave behind.
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"quote.xlsx"});
    struct stat st;
    ASSERT_EQ(stat(dir.File("quote.xlsx").c_str(), &st), 0);
    // The mask removes the file type and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const json book = ReadWorkbook(dir.File("quote.xlsx"));
    EXPECT_EQ((*FindCell(*FindSheet(book, "Sheet1"), "A1"))["value"], "new");
}

// Every way Close can fail shows its one box and leaves the folder as it was.
TEST(WorkbookWriterTest, CloseFailuresLeaveTheTargetAsItWas) {
    enum How { MissingFolder, ReadOnlyFolder, UnwritableTemporary, RefusedSheet, Abandoned };
    // Each round builds its own folder, box recorder and guard, so one failure cannot influence
    // the next.
    for (How how : {MissingFolder, ReadOnlyFolder, UnwritableTemporary, RefusedSheet, Abandoned}) {
        SCOPED_TRACE(how);
        TempDir dir;
        const std::string folder = dir.File("out");
        std::filesystem::create_directory(folder);
        WriteFileBytes(folder + "/quote.xlsx", "the earlier export");
        const std::string target = how == MissingFolder ? dir.File("missing/quote.xlsx") : folder + "/quote.xlsx";

        MessageBoxRecorder boxes;
        // A root process would write into a read-only folder regardless, and two of the cases
        // would not fail at all. The guard is declared after dir, so the capabilities are back
        // before dir is destroyed.
        WithoutFileOverride noOverride;
        if (how == ReadOnlyFolder || how == UnwritableTemporary) {
            ASSERT_TRUE(noOverride.Ok());
            if (how == ReadOnlyFolder) {
                chmod(folder.c_str(), 0555);
                // Makes sure that the obstacle is real before Close is blamed or praised for its
                // answer.
                ASSERT_TRUE(RefusesNewFiles(folder));
            }
        }
        {
            CExcelExport writer(CString(target), how != RefusedSheet, L"$");
            // The apostrophe is not among the characters the writer replaces, yet Excel forbids it
            // at either end of a name, so the sheet is refused and Close has to report it.
            if (how == RefusedSheet) writer.AddWorksheet(L"'Quote'");
            writer.WriteString(0, 0, EXCEL_SLOT_TEXT, L"lost");
            if (how == UnwritableTemporary) {
                // The library cannot open the temporary file it is to fill.
                for (const std::string& name : ListDir(folder))
                    if (name != "quote.xlsx") chmod((folder + "/" + name).c_str(), 0444);
            }
            // An abandoned writer never gets a Close, so its destructor alone has to clear the
            // temporary file away.
            if (how != Abandoned) {
                EXPECT_FALSE(writer.Close());
                const MessageBoxRequest box = boxes.TakeOne();
                EXPECT_EQ(box.text.ToUtf8(), kCloseFailed);
                EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONSTOP);
            }
        }
        // Deleting files needs write permission on their folder, so it is given back before the
        // round ends.
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(ListDir(folder), std::vector<std::string>{"quote.xlsx"});
        EXPECT_EQ(ReadFileBytes(folder + "/quote.xlsx"), "the earlier export");
        // A target in a folder that does not exist must not cause that folder to be made.
        EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
    }
}
