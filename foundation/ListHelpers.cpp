/*
 * Takes apart and builds small text formats: delimited columns, keyed lists and number ranges,
 * with further helpers for inflating bytes, escaping XML, copying list rows and measuring wrapped
 * labels. Column work goes through WalkColumns, so ExtractColumn and SplitColumns share its quote
 * rules. The keyed-list functions build on each other: FindKeyedNumber steps with NextKeyedEntry
 * and reads the chosen entry through GetKeyedNumber and GetKeyedValue. They expect a separator
 * before each key, which ConvertKeyedList puts in front of a list that lacks it. The functions
 * keep no state between calls; NextKeyedEntry's place is held by its caller.
 */
#include "foundation/ListHelpers.h"
#include "foundation/ClipboardShell.h"

#include <algorithm>
#include <string>

#include "foundation/Compression.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "platform/draw/DC.h"
#include "platform/ui/CtrlList.h"

// Marks a missing column, as opposed to an empty one, which gives an empty string.
const wchar_t* const kColumnExtractionError = L"_COLUMN_EXTRACTION_ERROR_";

namespace {

// One walk over the columns with ExtractColumn's quote rules; visit(column,
// character, isChar) gets every character that belongs to a column's text, and
// (column, 0, false) when a delimiter opens a column; it returns false to stop. Returns the number of the last column reached.
template <class Visit>
int WalkColumns(const std::wstring& s, wchar_t delimiter, bool quoteGrouping, Visit visit) {
    // Take the text 5" pipe,"a,b" with a comma as delimiter. With quoteGrouping the columns are 5"
    // pipe and a,b because a quote counts only at a column's edge. Without it each quote switches
    // the state and is dropped, giving 5 pipe,a and b.
    int column = 1;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const wchar_t c = s[i];
        if (c == L'"') {
            if (!quoteGrouping) {
                quoted = !quoted;
                continue;
            }
            // The closing test comes first: inside quotes, a quote at the end or before a
            // delimiter closes the column. One elsewhere inside falls through and is kept as text.
            if (quoted && (i + 1 == s.size() || s[i + 1] == delimiter)) {
                quoted = false;
                continue;
            }
            if (!quoted && (i == 0 || s[i - 1] == delimiter)) {
                quoted = true;
                continue;
            }
        } else if (!quoted && c == delimiter) {
            ++column;
            if (!visit(column, 0, false)) return column;
            continue;
        }
        if (!visit(column, c, true)) return column;
    }
    return column;
}

// All columns at once, for callers that take every column in turn.
std::vector<std::wstring> SplitColumns(const CString& text, wchar_t delimiter, bool quoteGrouping) {
    // Starts with one column, so an empty text gives one empty column, and "a,,b" gives three with
    // the middle one empty.
    std::vector<std::wstring> columns(1);
    WalkColumns(text.str(), delimiter, quoteGrouping, [&](int column, wchar_t c, bool isChar) {
        if (size_t(column) > columns.size()) columns.emplace_back();
        if (isChar) columns.back() += c;
        return true;
    });
    return columns;
}

void StripQuotePair(std::wstring& s) {
    // The length test keeps a single quote character from counting as both ends of a pair.
    if (s.size() >= 2 && s.front() == L'"' && s.back() == L'"') s = s.substr(1, s.size() - 2);
}

CString WithoutCommas(const CString& text) {
    CString s(text);
    s.Remove(L',');
    return s;
}

}  // namespace

// Columns count from 1. "a,b," has an empty third column, while "a,b" has none and returns the
// error text.
CString ExtractColumn(const CString& text, int column, wchar_t delimiter, bool stripQuotes, bool quoteGrouping) {
    if (column < 1) return kColumnExtractionError;
    std::wstring result;
    const int reached = WalkColumns(text.str(), delimiter, quoteGrouping, [&](int col, wchar_t c, bool isChar) {
        // Stops as soon as the next column opens, so the rest of a long text is not walked.
        if (col > column) return false;
        if (col == column && isChar) result += c;
        return true;
    });
    if (reached < column) return kColumnExtractionError;
    // The walk has already dropped the grouping quotes, so this takes off a second pair: ""a""
    // comes out of the walk as "a" and leaves here as a.
    if (stripQuotes) StripQuotePair(result);
    return CString(std::move(result));
}

bool GetKeyedValue(const CString& key, const CString& list, CString& value) {
    const std::wstring& s = list.str();
    // The separator in front keeps key b from matching the end of key ab. A key at the very start
    // without a separator is not found, and of duplicates the first wins.
    std::wstring needle(1, kKeyedListSeparator);
    needle += key.str();
    needle += L'=';
    const size_t at = s.find(needle);
    if (at == std::wstring::npos) {
        value.Empty();
        return false;
    }
    const size_t first = at + needle.size();
    const size_t end = s.find(kKeyedListSeparator, first);
    value = s.substr(first, end == std::wstring::npos ? std::wstring::npos : end - first);
    return true;
}

bool GetKeyedNumber(const CString& list, const CString& key, double& value) {
    CString text;
    if (!GetKeyedValue(key, list, text)) return false;
    // Commas are taken out as digit grouping, so "1,250.5" reads as 1250.5. When the key is
    // missing, value keeps what it had.
    value = ReadDecimal(WithoutCommas(text));
    return true;
}

// Start with position 0. Each call leaves position on the '=' of the entry it returned, so the
// next search meets the following separator. An empty result means the end, and an entry with an
// empty key looks the same to a caller.
CString NextKeyedEntry(const CString& list, int& position) {
    const std::wstring& s = list.str();
    if (position < 0 || size_t(position) >= s.size()) return CString();
    const size_t sep = s.find(kKeyedListSeparator, size_t(position));
    if (sep == std::wstring::npos) return CString();
    const size_t eq = s.find(L'=', sep + 1);
    if (eq == std::wstring::npos) return CString();
    position = int(eq);
    return CString(s.substr(sep + 1, eq - sep - 1));
}

// Mode 0 wants an equal key, mode 1 takes the first key equal or above, mode 2 an equal key or
// else the last one below. With keys 10, 20, 30 and x = 25, mode 0 fails, mode 1 gives the value
// of 30 and mode 2 that of 20. Modes 1 and 2 rely on keys in ascending order.
bool FindKeyedNumber(const CString& list, double x, int mode, double& value) {
    if (mode < 0 || mode > 2) return false;
    CString chosen;
    CString below;
    bool found = false, haveBelow = false;
    int position = 0;
    for (CString key = NextKeyedEntry(list, position); !key.IsEmpty(); key = NextKeyedEntry(list, position)) {
        const double k = ReadDecimal(WithoutCommas(key));
        if (IsEqual(k, x) || (mode == 1 && k > x)) {
            chosen = key;
            found = true;
            break;
        }
        if (k > x) {
            if (mode == 2 && haveBelow) {
                chosen = below;
                found = true;
            }
            // Mode 0 goes on past larger keys, so it finds an equal key in an unsorted list too.
            if (mode != 0) break;
        } else {
            below = key;
            haveBelow = true;
        }
    }
    if (!found && mode == 2 && haveBelow) {
        // Ended without meeting a key above x.
        chosen = below;
        found = true;
    }
    // Looks up the key as it was written, not its number, so a key spelled "1,000" is found again.
    return found && GetKeyedNumber(list, chosen, value);
}

// To a list, "a:1;b:2" with ';' and ':' gets a list separator before, between and after its
// entries, and '=' in each. The way back only swaps characters, so the outer separators stay as
// entry separators. An empty text stays empty.
void ConvertKeyedList(CString& list, wchar_t entrySeparator, wchar_t keyValueSeparator, bool toList) {
    std::wstring& s = list.str();
    if (toList) {
        for (wchar_t& c : s) {
            if (c == entrySeparator)
                c = kKeyedListSeparator;
            else if (c == keyValueSeparator)
                c = L'=';
        }
        if (!s.empty()) {
            s += kKeyedListSeparator;
            if (s.front() != kKeyedListSeparator) s.insert(s.begin(), kKeyedListSeparator);
        }
    } else {
        for (wchar_t& c : s) {
            if (c == kKeyedListSeparator)
                c = entrySeparator;
            else if (c == L'=')
                c = keyValueSeparator;
        }
    }
}

// {5, 1, 2, 3} becomes "1-3,5,", with a comma after the last item too. A duplicate breaks a run:
// {2, 2, 3} gives "2,2-3,".
CString FormatRangeList(std::vector<int32_t> list) {
    std::sort(list.begin(), list.end());
    CString text;
    for (size_t i = 0; i < list.size();) {
        size_t j = i;
        while (j + 1 < list.size() && int64_t(list[j + 1]) == int64_t(list[j]) + 1) ++j;
        if (j > i)
            text.AppendFormat(L"%d-%d,", list[i], list[j]);
        else
            text.AppendFormat(L"%d,", list[i]);
        i = j + 1;
    }
    return text;
}

bool IsInRangeList(const CString& text, int64_t number) {
    std::wstring s = text.str();
    if (s.empty()) return false;
    // An item is judged when its comma is met, so the last one needs a comma as well.
    if (s.back() != L',') s += L',';
    constexpr int kMaxDigits = 15;
    int64_t current = 0, first = 0;
    int digits = 0;
    bool range = false, empty = true;
    for (wchar_t c : s) {
        if (c >= L'0' && c <= L'9') {
            // 15 digits keep current well inside 64 bits. The count starts again after '-' and
            // after ','.
            if (++digits > kMaxDigits) return false;
            current = current * 10 + (c - L'0');
            empty = false;
        } else if (c == L'-') {
            if (range) return false;
            range = true;
            first = current;
            current = 0;
            digits = 0;
        } else if (c == L',') {
            // In "1-3,7" the number 2 matches at the first comma. The empty flag keeps ",," from
            // matching 0. Text after a match is not looked at, so a bad character there changes
            // nothing.
            if (range ? (number >= first && number <= current) : (!empty && number == current)) return true;
            current = first = 0;
            digits = 0;
            range = false;
            empty = true;
        } else {
            return false;
        }
    }
    return false;
}

// Words match anywhere in the target, so "cat" is found in "concatenate". Quotes hold a phrase
// together: "big red" is searched as one word with its space. No words at all gives true.
bool ContainsAllWords(const CString& words, const CString& target) {
    for (const std::wstring& word : SplitColumns(words, L' ', false)) {
        if (word.empty()) continue;
        if (target.str().find(word) == std::wstring::npos) return false;
    }
    return true;
}

// Without a target the result replaces bytes; with one, bytes stays as it was. Input that is not
// deflated or fails to inflate is passed on unchanged, so the returned size alone does not tell
// whether anything was inflated.
size_t InflateByteArray(std::vector<uint8_t>& bytes, std::vector<uint8_t>* target) {
    std::vector<uint8_t>& out = target ? *target : bytes;
    if (IsDeflated(bytes.data(), bytes.size())) {
        // A separate buffer, because bytes is still being read and must survive a failure.
        std::vector<uint8_t> inflated;
        if (InflateBuffer(bytes.data(), bytes.size(), inflated) == 0) {
            out = std::move(inflated);
            return out.size();
        }
        // The inflater has said why; the bytes are kept as they came.
    }
    if (target) *target = bytes;
    return out.size();
}

void EscapeXml(CString& text) {
    // The ampersand goes first; later it would turn the "&lt;" made from "<" into "&amp;lt;". For
    // the same reason a second call on the same text escapes it twice.
    text.Replace(L"&", L"&amp;");
    text.Replace(L"'", L"&apos;");
    text.Replace(L"\"", L"&quot;");
    text.Replace(L"<", L"&lt;");
    text.Replace(L">", L"&gt;");
}

bool CopyTextToClipboard(CWnd* window, const CString& text) { return CopyTextToClipboardImpl(window, text); }

// Columns are parted by tabs. The title row is written only when the whole list is copied, not for
// a selection.
void CopyListToClipboard(CWnd* window, CListCtrl* list, bool selectedOnly) {
    if (!list || !list->GetSafeHwnd()) return;
    CHeaderCtrl* header = list->GetHeaderCtrl();
    const int columns = header ? header->GetItemCount() : 0;
    CString text;
    bool first = true;
    // Rows are separated (not ended) by a line break.
    const auto startRow = [&]() {
        if (!first) text += L"\r\n";
        first = false;
    };
    const auto appendRow = [&](int item) {
        startRow();
        for (int c = 0; c < columns; ++c) {
            if (c) text += L'\t';
            text += list->GetItemText(item, c);
        }
    };
    if (selectedOnly) {
        for (auto pos = list->GetFirstSelectedItemPosition(); pos;) appendRow(list->GetNextSelectedItem(pos));
    } else {
        // Header texts are read into a buffer of 64, so at most 63 characters each.
        startRow();
        for (int c = 0; c < columns; ++c) {
            // Zeroed for each column, so a title that cannot be read comes out empty instead of
            // repeating the one before.
            wchar_t title[64] = {};
            HDITEM item{};
            item.mask = HDI_TEXT;
            item.pszText = title;
            item.cchTextMax = 64;
            header->GetItem(c, &item);
            if (c) text += L'\t';
            text += title;
        }
        for (int i = 0; i < list->GetItemCount(); ++i) appendRow(i);
    }
    CopyTextToClipboard(window, text);
}

void ShellOpen(const CString& target, const CString& parameters) { ShellOpenImpl(target, parameters); }

// Breaks the label at spaces and returns the width of its last line, or with mean the average of
// that and maxWidth. At one unit a character, "aa bb cc" with maxWidth 5 breaks after "aa bb"; the
// last line "cc " measures 3, and the mean is 4.
int GetWrappedTextWidth(const TextMeasure& measure, int maxWidth, const CString& label, bool mean) {
    if (maxWidth <= 0 || !measure) return 0;
    const int whole = measure(label);
    if (whole <= maxWidth) return whole;
    CString text(label);
    text.TrimRight(L' ');
    // The single space at the end gives the last word a break position like the others; it is
    // counted in the last line's width.
    text += L' ';
    const int length = text.GetLength();
    int start = 0;
    int width = 0;
    for (;;) {
        int fitted = -1;
        int space = -1;
        for (int pos = start; (space = text.Find(L' ', pos)) >= 0; pos = space + 1) {
            if (measure(text.Mid(start, space - start)) > maxWidth) break;
            fitted = space;
        }
        if (space < 0 || (fitted < 0 && space + 1 >= length)) {
            // No space left behind this line, or a last word too wide to fit.
            width = measure(text.Mid(start));
            break;
        }
        // When not even the first word fits, it gets a line of its own. Either way start moves
        // past a space, so the loop ends.
        start = (fitted >= 0 ? fitted : space) + 1;
    }
    if (mean) return RoundToInt((double(width) + double(maxWidth)) / 2.0);
    return width;
}

int GetWrappedTextWidth(CDC* dc, int maxWidth, const CString& label, bool mean) {
    if (!dc) return 0;
    // The DC's single-line extent, with '&' taken as it stands.
    auto measure = [dc](const CString& text) {
        CRect r(0, 0, 0, 0);
        // DT_CALCRECT only sizes the rectangle; nothing is drawn.
        dc->DrawText(text, &r, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        return r.Width();
    };
    return GetWrappedTextWidth(measure, maxWidth, label, mean);
}
