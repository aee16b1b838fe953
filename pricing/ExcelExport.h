#pragma once
// The workbook writer: one workbook over libxlsxwriter, worksheets under names
// Excel accepts, up to 25 cell formats in numbered slots, cells written into
// the current worksheet, and one message when the file cannot be written.
//
// A writer lives on its caller's stack for one file. The workbook is built in
// memory and written by Close under a temporary name beside the target, then
// renamed over it, so a failure leaves the target as it was. Only the current
// worksheet can be written; adding a worksheet ends the one before. One thread.

#include <cstdint>
#include <string>

#include "platform/base/File.h"
#include "platform/base/String.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// A cell format for AddFormat.
struct CExcelFormat {
    int32_t m_nBorderStyle = 0;  // 0 none, 1-13 the library's styles (1 thin, 2 medium); others 0
    int32_t m_nBorderColor = 0;  // 0xRRGGBB; 0 and -1 leave it unset
    int32_t m_nAlignment = 0;    // 1-7 horizontal, 8-12 vertical, 0 none
    bool m_bTextWrap = false;
    int32_t m_nFillColor = 0;    // 0xRRGGBB, a solid fill; 0 and -1 none
    // "0", "1", "4", "10" and "49" are Excel's built-in formats of those ids
    // (General, 0, #,##0.00, 0.00%, text); any other text is a custom format.
    CString m_strNumberFormat = L"0";
};

// The default slots, made in this order by the constructor.
constexpr int EXCEL_SLOT_HEADER = 0;
constexpr int EXCEL_SLOT_TEXT = 1;
constexpr int EXCEL_SLOT_RIGHT_TEXT = 2;
constexpr int EXCEL_SLOT_QUANTITY = 3;
constexpr int EXCEL_SLOT_PERCENT = 4;
constexpr int EXCEL_SLOT_AMOUNT = 5;
constexpr int EXCEL_SLOT_RIGHT_HEADER = 6;
constexpr int kExcelFormatSlots = 25;
constexpr int kExcelSheetNameMax = 31;          // characters
constexpr size_t kExcelNumberFormatMax = 127;   // bytes of UTF-8
constexpr int kExcelCellTextMax = 32767;        // characters a cell can hold

class CExcelExport {
public:
    // The workbook for the file (written at Close); the keywords property
    // "Quorvel Halcyrin"; "Sheet1" when asked; the seven default formats with
    // the currency symbol in the amount pattern.
    CExcelExport(const CString& fileName, bool addSheet1, const CString& currencySymbol);
    virtual ~CExcelExport();
    CExcelExport(const CExcelExport&) = delete;
    CExcelExport& operator=(const CExcelExport&) = delete;

    // The next slot, or -1 when all 25 are taken (nothing is made then).
    int AddFormat(const CExcelFormat& format);
    // Adds a worksheet under a cleaned, shortened and, when taken (without
    // case, as the library compares), suffixed name and makes it current. A
    // name the library still refuses leaves no current worksheet and makes
    // Close fail.
    void AddWorksheet(const CString& name);
    void SetColumnWidth(int firstColumn, int lastColumn, int width);
    // Writes when write is set and a worksheet is current; answers column + 1
    // then, else the column unchanged. Slot -1 (or an empty slot) is no format.
    // A text past what a cell holds keeps its first 32,767 characters.
    int WriteString(int row, int column, int slot, const CString& text, bool write = true);
    int WriteNumber(int row, int column, int slot, double value);
    // CELL1 and CELL2 in the template become the A1 references of the two
    // cells; the cached value is stored as the formula's result.
    void WriteFormula(int row, int column, const char* formulaTemplate, int row1, int column1, int row2, int column2,
                      int slot, double cachedValue);
    // Merges a range of the current worksheet, its cells in the slot.
    void MergeCells(int firstRow, int firstColumn, int lastRow, int lastColumn, int slot);
    // Writes the file. On failure: the stop box, false, the target untouched.
    bool Close();
    // The sheet-name warnings, separated by a blank line.
    CString GetWarnings() const;

    // Optional tab-separated copy of the string and number cells; not owned.
    std::string* m_pTextCopy = nullptr;

protected:
    lxw_format* SlotFormat(int slot) const;
    void CopyText(const std::string& utf8);

    lxw_workbook* m_pWorkbook = nullptr;
    lxw_worksheet* m_pWorksheet = nullptr;
    bool m_bTruncatedName = false;
    bool m_bReplacedChars = false;
    bool m_bDuplicateName = false;
    int32_t m_nLastFormat = -1;
    lxw_format* m_formats[kExcelFormatSlots] = {};
    bool m_bSheetRefused = false;  // the library refused a worksheet name
    CReplacementFile m_file;       // the temporary file Close fills and renames
};

extern const wchar_t* const kExcelCloseFailedText;
extern const wchar_t* const kExcelKeywords;
