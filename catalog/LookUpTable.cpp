/*
 * Holds lookup tables as tab-separated column strings and finds values in them. In a column, cell
 * 1 is the name, cell 2 the flags, and the rows start at cell 3; a row is the same cell number in
 * the key and the result column. ParseLookArguments splits a call's text into table id, key and
 * selector, and GetValue uses the key and selector to find the row and format its result.
 */
#include "catalog/LookUpTable.h"

#include "foundation/FileXML.h"
#include "foundation/ListHelpers.h"
#include "foundation/NumberUtil.h"
#include "foundation/TextUtil.h"
#include "foundation/Tolerance.h"

IMPLEMENT_DYNAMIC(CLookUpTable, CObject)

namespace {

// Every cell, empty ones included, so that key and result rows stay aligned.
std::vector<CString> SplitCells(const CString& column) {
    std::vector<CString> cells;
    // Two tabs in a row give an empty cell, and an empty column gives one empty cell.
    int start = 0;
    for (;;) {
        const int tab = column.Find(L'\t', start);
        if (tab < 0) {
            cells.push_back(column.Mid(start));
            return cells;
        }
        cells.push_back(column.Mid(start, tab - start));
        start = tab + 1;
    }
}

CString Quoted(const CString& text) { return L"\"" + text + L"\""; }

// Cell n (from 1) of a column; false when the column has no such cell.
bool GetCell(const CString& column, int n, CString& cell) {
    cell = ExtractColumn(column, n, L'\t', false, false);
    if (cell == kColumnExtractionError) {
        // Callers that ignore the return value then see an empty cell, not the error marker.
        cell.Empty();
        return false;
    }
    return true;
}

}  // namespace

bool CLookUpTable::Exchange(CFileXML& file) {
    return file.ExchangeInt("LOOKUPID", m_nLookupId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeUInt("FLAGS", m_dwFlags);
}

void CLookUpTable::Read(CFileXML& file) {
    while (file.NextTag("/LOOKUP")) {
        CString column;
        // The order of the COLUMN tags sets the column indexes that a selector refers to.
        if (file.ExchangeString("COLUMN", column))
            m_columns.push_back(column);
        else
            Exchange(file);
    }
}

CString CLookUpTable::GetValue(const CString& key, uint32_t selector, int32_t* startRow) const {
    // Both indexes count from 0. Selector 0x0102 searches column 1 and answers from column 2.
    const size_t k = (selector >> 8) & 0xFF;
    const size_t v = selector & 0xFF;
    if (k >= m_columns.size() || v >= m_columns.size()) return L"ERROR";

    const bool nearest = (selector & LOOKUP_NEAREST) != 0;
    const bool interpolate = (selector & LOOKUP_INTERPOLATE) != 0;
    const bool caseSensitive = (selector & LOOKUP_CASE_SENSITIVE) != 0;

    const std::vector<CString> cells = SplitCells(m_columns[k]);
    bool numeric = false;
    bool sorted = false;
    double x = 0;

    // Counts from 1 with the name and flags included, so the first data row is 3.
    int match = -1;         // cell index of the matched row
    int previous = -1;      // row that gave the previous value
    double previousValue = 0;
    int lastReached = -1;   // last row with a key cell that was looked at
    int lower = -1;         // interpolation: the row below the key
    double ratio = 0;
    int i = 0;
    for (const CString& cell : cells) {
        ++i;
        if (i == 1) continue;  // the column's name
        if (i == 2) {
            const uint32_t flags = uint32_t(ReadDecimalInt(cell));
            numeric = (flags & LOOKUP_COLUMN_NUMERIC) != 0;
            sorted = (flags & LOOKUP_COLUMN_SORTED) != 0;
            // The flags cell comes before the rows, so the key is converted once and is ready for
            // the first comparison.
            if (numeric) x = ReadDecimal(key);
            continue;
        }
        if (startRow && i < *startRow) continue;
        // An empty key cell is a row that never matches.
        if (cell.IsEmpty()) continue;
        lastReached = i;
        if (numeric) {
            const double y = ReadDecimal(cell);
            if (IsEqual(y, x)) {
                match = i;
                break;
            }
            if (sorted && y > x) {
                if (nearest) {
                    match = i;
                    // With keys 10 and 20, 14 is 4 from the lower and 6 from the upper, so it
                    // takes 10. At 15 the difference is 0, below the tolerance, and the upper row
                    // stays.
                    if (previous >= 0 && (y - x) - (x - previousValue) >= kTolerance) match = previous;
                } else if (interpolate) {
                    match = i;
                    // Below the first row there is nothing to interpolate from:
                    // the row's own value.
                    if (previous >= 0) {
                        lower = previous;
                        // Between keys 10 and 20, 14 gives 0.4; results of 100 and 200 then yield
                        // 100 + 100 * 0.4 = 140.
                        ratio = (x - previousValue) / (y - previousValue);
                    }
                }
                // In a sorted column no later row can match. Without nearest or interpolate, match
                // is still -1 and the result is empty.
                break;
            }
            previous = i;
            previousValue = y;
        } else {
            const int order = caseSensitive ? cell.Compare(key) : CompareNoCase(cell, key);
            if (order == 0) {
                match = i;
                break;
            }
            if (sorted && order > 0) break;
        }
    }
    // Reports where the scan stopped, which on an exact hit is the matched row. To search on for
    // another hit, a caller passes the next number. When nearest falls back to the previous row,
    // this is the row after the one used.
    if (startRow) *startRow = i;

    if (match < 0) {
        if (!(nearest || interpolate) || lastReached < 0) return CString();
        // Past the last row: that row's own value.
        match = lastReached;
    }

    // Asking for the key column itself returns a numeric key as it was passed, but a text key as
    // the table spells it. Nearest is left out because its row may hold a different key.
    if (v == k && !nearest) return numeric ? key : Quoted(cells[size_t(match - 1)]);

    const CString& result = m_columns[v];
    CString cell;
    // A result column may be shorter than the key column; a row it lacks gives an empty text.
    if (!GetCell(result, match, cell)) return CString();
    if (interpolate) {
        // An exact hit, or a key outside the rows, gives the row's own value.
        const double b = ReadDecimal(cell);
        if (lower < 0) return FormatString(L"%f", b);
        CString below;
        if (!GetCell(result, lower, below)) return CString();
        const double a = ReadDecimal(below);
        return FormatString(L"%f", a + (b - a) * ratio);
    }
    CString flags;
    GetCell(result, 2, flags);
    if (uint32_t(ReadDecimalInt(flags)) & LOOKUP_COLUMN_NUMERIC) return cell;
    return Quoted(cell);
}

// The outputs are set only after all checks have passed, so a false return leaves them as they
// were.
bool ParseLookArguments(const CString& text, int32_t& tableId, CString& key, uint32_t& selector) {
    const CString bar(kLookArgumentSeparator);
    // Brackets and separators inside quotes do not count, so a quoted key may contain them.
    const int open = FindUnquoted(text, L"(", 0);
    if (open < 0) return false;
    const int first = FindUnquoted(text, bar, open + 1);
    if (first < 0) return false;
    const int second = FindUnquoted(text, bar, first + 1);
    if (second < 0) return false;
    const int close = FindUnquoted(text, L")", second + 1);
    if (close < 0) return false;
    if (first - open - 1 > kMaxLookArgument || second - first - 1 > kMaxLookArgument ||
        close - second - 1 > kMaxLookArgument)
        return false;

    CString keyText = text.Mid(first + 1, second - first - 1);
    ReplaceUnquoted(keyText, CString(wchar_t(0x1E)), L"$");
    tableId = ReadDecimalInt(text.Mid(open + 1, first - open - 1));
    // The selector is written in decimal: 258 is 0x102, key column 1 and result column 2.
    selector = uint32_t(ReadDecimalInt(text.Mid(second + 1, close - second - 1)));
    key = keyText;
    return true;
}
