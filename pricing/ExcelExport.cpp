/*
 * Builds an .xlsx workbook through libxlsxwriter and puts it in place only when everything has
 * succeeded. The constructor opens a temporary file and fills the format slots, AddWorksheet
 * chooses the sheet that later writes go to, and Close writes the workbook and commits the file.
 * Without a current sheet the write methods do nothing, so failures along the way surface at
 * Close. Changes to sheet names are kept as flags, which GetWarnings turns into text. Written
 * strings and numbers can also be collected as tab-separated text.
 */
#include "pricing/ExcelExport.h"

#include <xlsxwriter.h>

#include <cmath>
#include <cstring>
#include <cwchar>

#include "foundation/NumberUtil.h"
#include "platform/base/MessageBox.h"

const wchar_t* const kExcelCloseFailedText =
    L"The specified file could not be opened.\n\nPlease check if you have write access to the file/directory or if the "
    L"file is locked by another application.";
const wchar_t* const kExcelKeywords = L"Quorvel Halcyrin";

namespace {

constexpr const wchar_t* kTruncatedText =
    L"The export file contains truncated worksheet names because Excel worksheet names cannot exceed 31 characters in "
    L"length.";
constexpr const wchar_t* kReplacedText =
    L"The export file contains modified worksheet names because Excel worksheet names cannot contain any of the "
    L"following characters ";
// AddWorksheet searches this list and GetWarnings prints it, so the message stays in step with the
// replacement.
constexpr const wchar_t* kReplacedChars = L"\\/[]?:*";
constexpr const wchar_t* kDuplicateText =
    L"The export file contains modified worksheet names because Excel worksheet names cannot be duplicated.";

// The amount pattern; the symbol goes into the three quoted places.
constexpr const wchar_t* kCurrencyPattern = L"\"%s\"#,##0.00_);(\"%s\"#,##0.00);\"%s\"0.00_);_(* @_)";

constexpr int kLastBorderStyle = 13;
constexpr uint32_t kBorderColor = 0x333333;
constexpr uint32_t kHeaderFill = 0xC0C0C0;

// The first bytes of a UTF-8 text, at most max, never ending inside a character.
std::string CutUtf8(const std::string& text, size_t max) {
    if (text.size() <= max) return text;
    // Steps back while the first byte left out is a continuation byte. Cutting the bytes 61 C3 A9
    // to 2 would split the second character, so end moves from 2 to 1 and only 61 remains.
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool IsColor(int32_t color) { return color != 0 && color != -1; }

}  // namespace

CExcelExport::CExcelExport(const CString& fileName, bool addSheet1, const CString& currencySymbol) {
    // The temporary file is made now so that an unwritable target is known
    // before any work; the library writes the workbook into it at Close.
    m_file.Create(fileName, nullptr);
    // If the temporary file could not be made, the workbook still gets a path so that the calls in
    // between work, but Close will not write it.
    const std::string path = m_file.IsOpen() ? m_file.TempPath() : PathToNative(fileName);
    m_pWorkbook = workbook_new(path.c_str());
    if (m_pWorkbook) {
        // Kept in a named variable because properties only points at its characters, which must
        // live until the call below.
        const std::string keywords = CString(kExcelKeywords).ToUtf8();
        lxw_doc_properties properties = {};
        properties.keywords = const_cast<char*>(keywords.c_str());
        workbook_set_properties(m_pWorkbook, &properties);
    }
    if (addSheet1) AddWorksheet(L"Sheet1");

    // Shared by all the calls of add below, so the border color set here applies to each slot.
    CExcelFormat format;
    format.m_nBorderColor = kBorderColor;
    auto add = [&](int border, int alignment, bool wrap, int32_t fill, const CString& numberFormat) {
        format.m_nBorderStyle = border;
        format.m_nAlignment = alignment;
        format.m_bTextWrap = wrap;
        format.m_nFillColor = fill;
        format.m_strNumberFormat = numberFormat;
        AddFormat(format);
    };
    CString pattern;
    // With "$" as the symbol, 1234.5 shows as $1,234.50 and its negative as ($1,234.50).
    pattern.Format(kCurrencyPattern, currencySymbol, currencySymbol, currencySymbol);
    // AddFormat hands out slots in call order, so the order of these calls has to match the
    // EXCEL_SLOT numbers. The texts "0", "10" and "49" are Excel's built-in format indexes for
    // general, percent with two decimals, and text.
    add(LXW_BORDER_MEDIUM, LXW_ALIGN_NONE, false, kHeaderFill, L"0");  // EXCEL_SLOT_HEADER
    add(LXW_BORDER_THIN, LXW_ALIGN_LEFT, true, 0, L"49");             // EXCEL_SLOT_TEXT
    add(LXW_BORDER_THIN, LXW_ALIGN_RIGHT, true, 0, L"0");             // EXCEL_SLOT_RIGHT_TEXT
    add(LXW_BORDER_THIN, LXW_ALIGN_NONE, false, 0, L"0");             // EXCEL_SLOT_QUANTITY
    add(LXW_BORDER_THIN, LXW_ALIGN_NONE, false, 0, L"10");            // EXCEL_SLOT_PERCENT
    add(LXW_BORDER_THIN, LXW_ALIGN_NONE, false, 0, pattern);          // EXCEL_SLOT_AMOUNT
    add(LXW_BORDER_MEDIUM, LXW_ALIGN_RIGHT, false, kHeaderFill, L"0");  // EXCEL_SLOT_RIGHT_HEADER
}

CExcelExport::~CExcelExport() {
    // Not closed: the workbook goes unwritten and the temporary file with it.
    if (m_pWorkbook) lxw_workbook_free(m_pWorkbook);
}

// Returns the new slot, or -1 without a workbook, with all slots taken or when the library gives
// no format. The slot counter moves only at the end, so a failure uses up no slot.
int CExcelExport::AddFormat(const CExcelFormat& description) {
    if (!m_pWorkbook || m_nLastFormat + 1 >= kExcelFormatSlots) return -1;
    lxw_format* format = workbook_add_format(m_pWorkbook);
    if (!format) return -1;

    // The requested style shapes only the bottom edge; the other three are thin regardless. A
    // style outside 1 to 13 leaves the bottom edge unset.
    const int border = description.m_nBorderStyle >= 1 && description.m_nBorderStyle <= kLastBorderStyle
                           ? description.m_nBorderStyle
                           : LXW_BORDER_NONE;
    if (border != LXW_BORDER_NONE) format_set_bottom(format, uint8_t(border));
    format_set_left(format, LXW_BORDER_THIN);
    format_set_right(format, LXW_BORDER_THIN);
    format_set_top(format, LXW_BORDER_THIN);
    // The library takes 0 as unset and writes -1 as white: neither is passed.
    if (IsColor(description.m_nBorderColor)) format_set_border_color(format, lxw_color_t(description.m_nBorderColor));
    if (description.m_nAlignment >= LXW_ALIGN_LEFT && description.m_nAlignment <= LXW_ALIGN_VERTICAL_DISTRIBUTED)
        format_set_align(format, uint8_t(description.m_nAlignment));
    if (description.m_bTextWrap) format_set_text_wrap(format);
    if (IsColor(description.m_nFillColor)) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, lxw_color_t(description.m_nFillColor));
    }

    const CString& number = description.m_strNumberFormat;
    // These texts are passed as indexes into Excel's built-in formats. Given as a pattern, "10"
    // would be literal digits instead of a percent format.
    if (number == L"0" || number == L"1" || number == L"4" || number == L"10" || number == L"49")
        format_set_num_format_index(format, uint8_t(std::wcstol(number.GetString(), nullptr, 10)));
    else
        format_set_num_format(format, CutUtf8(number.ToUtf8(), kExcelNumberFormatMax).c_str());

    m_formats[++m_nLastFormat] = format;
    return m_nLastFormat;
}

// Cleans the name, cuts it to the limit and numbers it until it is unique, then makes the new
// sheet the current one. Each change sets its flag for GetWarnings.
void CExcelExport::AddWorksheet(const CString& name) {
    if (name.GetLength() > kExcelSheetNameMax) m_bTruncatedName = true;
    CString cleaned = name;
    for (int i = 0; i < cleaned.GetLength(); ++i) {
        if (wcschr(kReplacedChars, cleaned[i])) {
            cleaned.SetAt(i, L'_');
            m_bReplacedChars = true;
        }
    }
    // Cleared first so that, if no sheet can be added, later writes are dropped rather than
    // landing in the previous sheet.
    m_pWorksheet = nullptr;
    if (!m_pWorkbook) return;

    CString candidate = cleaned.Left(kExcelSheetNameMax);
    for (int counter = 0;;) {
        const std::string utf8 = candidate.ToUtf8();
        // The library's own lookup, which ignores case as its refusal does.
        if (!workbook_get_worksheet_by_name(m_pWorkbook, utf8.c_str())) {
            // The library takes an empty name, which no reader accepts.
            if (!utf8.empty()) m_pWorksheet = workbook_add_worksheet(m_pWorkbook, utf8.c_str());
            if (!m_pWorksheet) m_bSheetRefused = true;
            return;
        }
        m_bDuplicateName = true;
        CString suffix;
        suffix.Format(L"_%d", ++counter);
        // Built from the cleaned name each time, so suffixes do not pile up, and shortened by the
        // suffix length to stay within the limit. "Report" becomes "Report_1", then "Report_2"; at
        // a limit of 31, a full-length name keeps 29 characters before "_1".
        candidate = cleaned.Left(kExcelSheetNameMax - suffix.GetLength()) + suffix;
    }
}

void CExcelExport::SetColumnWidth(int firstColumn, int lastColumn, int width) {
    if (!m_pWorksheet) return;
    worksheet_set_column(m_pWorksheet, lxw_col_t(firstColumn), lxw_col_t(lastColumn), double(width), nullptr);
}

// An unfilled slot, including the -1 of a failed AddFormat, gives null, which the library takes as
// no format.
lxw_format* CExcelExport::SlotFormat(int slot) const {
    return slot >= 0 && slot <= m_nLastFormat ? m_formats[slot] : nullptr;
}

// Tabs separate the values; no line end is added here, so rows are not divided by this method.
void CExcelExport::CopyText(const std::string& utf8) {
    if (!m_pTextCopy) return;
    if (!m_pTextCopy->empty()) m_pTextCopy->push_back('\t');
    m_pTextCopy->append(utf8);
}

// Returns the column for the next cell, so calls can be chained along a row. With write false the
// column comes back unchanged and the next value closes the gap.
int CExcelExport::WriteString(int row, int column, int slot, const CString& text, bool write) {
    if (!write || !m_pWorksheet) return column;
    // The library drops a longer text whole and leaves the cell empty.
    const std::string utf8 = text.GetLength() > kExcelCellTextMax ? text.Left(kExcelCellTextMax).ToUtf8() : text.ToUtf8();
    worksheet_write_string(m_pWorksheet, lxw_row_t(row), lxw_col_t(column), utf8.c_str(), SlotFormat(slot));
    CopyText(utf8);
    return column + 1;
}

int CExcelExport::WriteNumber(int row, int column, int slot, double value) {
    if (!m_pWorksheet) return column;
    // A cell cannot hold NaN or infinity; the library would write a value no
    // reader accepts. Such a number goes in as its text.
    if (!std::isfinite(value)) return WriteString(row, column, slot, DoubleToString(value));
    worksheet_write_number(m_pWorksheet, lxw_row_t(row), lxw_col_t(column), value, SlotFormat(slot));
    // Checked here as well as in CopyText to spare the number conversion when no copy is wanted.
    if (m_pTextCopy) CopyText(DoubleToString(value).ToUtf8());
    return column + 1;
}

// Puts cell names in place of CELL1 and CELL2. Rows and columns count from 0, so
// "=SUM(CELL1:CELL2)" with 1, 2 and 4, 2 becomes "=SUM(C2:C5)". The cached value is what a reader
// shows if it does not recalculate; NaN and infinity are stored as 0. Formulas do not go into the
// text copy.
void CExcelExport::WriteFormula(int row, int column, const char* formulaTemplate, int row1, int column1, int row2,
                                int column2, int slot, double cachedValue) {
    if (!m_pWorksheet || !formulaTemplate) return;
    char cell1[LXW_MAX_CELL_NAME_LENGTH], cell2[LXW_MAX_CELL_NAME_LENGTH];
    lxw_rowcol_to_cell(cell1, lxw_row_t(row1), lxw_col_t(column1));
    lxw_rowcol_to_cell(cell2, lxw_row_t(row2), lxw_col_t(column2));
    std::string formula = formulaTemplate;
    for (const auto& [token, cell] : {std::pair<const char*, const char*>{"CELL1", cell1}, {"CELL2", cell2}}) {
        // The search resumes behind the inserted name, so replaced text is not scanned again.
        for (size_t at = formula.find(token); at != std::string::npos; at = formula.find(token, at + strlen(cell)))
            formula.replace(at, strlen(token), cell);
    }
    worksheet_write_formula_num(m_pWorksheet, lxw_row_t(row), lxw_col_t(column), formula.c_str(), SlotFormat(slot),
                                std::isfinite(cachedValue) ? cachedValue : 0);
}

// Text for the range has to be written to its first cell after this call, because the merge itself
// blanks that cell when the slot has a format. The library refuses a range of a single cell.
void CExcelExport::MergeCells(int firstRow, int firstColumn, int lastRow, int lastColumn, int slot) {
    if (!m_pWorksheet) return;
    worksheet_merge_range(m_pWorksheet, lxw_row_t(firstRow), lxw_col_t(firstColumn), lxw_row_t(lastRow),
                          lxw_col_t(lastColumn), "", SlotFormat(slot));
}

bool CExcelExport::Close() {
    if (!m_pWorkbook) {
        AfxMessageBox(kExcelCloseFailedText, MB_OK | MB_ICONSTOP);
        return false;
    }
    // Both workbook_close and lxw_workbook_free release the workbook. Clearing the members first
    // keeps the destructor from freeing it again and turns later writes into no-ops.
    lxw_workbook* workbook = m_pWorkbook;
    m_pWorkbook = nullptr;
    m_pWorksheet = nullptr;
    // A refused worksheet lost its cells: the file would not be what was asked.
    bool written = false;
    if (m_file.IsOpen() && !m_bSheetRefused) {
        // The order matters: the library must have finished the temporary file before Commit, and
        // an error from it skips the commit.
        written = workbook_close(workbook) == LXW_NO_ERROR && m_file.Commit(nullptr);
    } else {
        lxw_workbook_free(workbook);
    }
    if (!written) {
        m_file.Discard();
        AfxMessageBox(kExcelCloseFailedText, MB_OK | MB_ICONSTOP);
    }
    return written;
}

// The flags outlive Close, so this can be asked before or after it. The result is empty if no name
// was changed; a refused sheet is not listed, as Close reports that by failing.
CString CExcelExport::GetWarnings() const {
    CString text;
    auto append = [&](const CString& part) {
        if (!text.IsEmpty()) text += L"\n\n";
        text += part;
    };
    if (m_bTruncatedName) append(kTruncatedText);
    if (m_bReplacedChars) append(CString(kReplacedText) + kReplacedChars + L".");
    if (m_bDuplicateName) append(kDuplicateText);
    return text;
}
