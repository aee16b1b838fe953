// The keyword tree of rule references, built from the keyword table
// (rules/RuleKeywords.h), and the matching of one fragment.

#include <cwchar>

#include "platform/base/MessageBox.h"
#include "rules/RuleKeywords.h"
#include "rules/RuleLogic.h"

namespace {

// BuildKeywordTree walks the table and the member array with one index, so a differing row count
// has to stop the build.
static_assert(kKeywordTableRows == CRuleLogic::kKeywordRows);

constexpr int kFragmentSize = CRuleLogic::kTextSize;

// Leading decimal integer of the rest of a fragment; 0 when it has none.
int32_t ReadNumber(const wchar_t* s) {
    while (*s == L' ' || *s == L'\t') ++s;
    bool negative = false;
    if (*s == L'+' || *s == L'-') negative = *s++ == L'-';
    int64_t v = 0;
    // Once v reaches 2^32 further digits are passed over, so the 64-bit value can't overflow.
    // 99999999999 stops growing at 9999999999 and is then clamped to INT32_MAX.
    for (; *s >= L'0' && *s <= L'9'; ++s)
        if (v < int64_t(1) << 32) v = v * 10 + (*s - L'0');
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

// Child ranges are half open. A leaf gets the empty range 0 to 0, in which MatchKeyword finds
// nothing, so a path can't go on below a leaf.
void CRuleLogic::BuildKeywordTree() {
    m_nRowCount = kKeywordRows;
    for (int i = 0; i < kKeywordRows; ++i) {
        CRuleKeyword& row = m_keywords[i];
        const KeywordRow& source = kKeywordTable[i];
        const bool leaf = source.children == KG_NONE;
        row.m_nId = source.id;
        row.m_nFirstChild = leaf ? 0 : KeywordGroupBegin(source.children);
        row.m_nEndChild = leaf ? 0 : KeywordGroupEnd(source.children);
        // wcsncpy writes no terminator when the name has 69 characters or more; the next line
        // supplies it.
        wcsncpy(row.m_szName, source.name, 69);
        row.m_szName[69] = 0;
    }
}

// Returns the first row whose name is a prefix of the fragment, or -1. Row order therefore decides
// between two names that begin alike, and what follows the name is left for ReadNumber.
int CRuleLogic::MatchKeyword(const wchar_t* fragment, int firstRow, int endRow) const {
    if (firstRow < 0) firstRow = 0;
    if (endRow > m_nRowCount) endRow = m_nRowCount;
    for (int i = firstRow; i < endRow; ++i) {
        const wchar_t* name = m_keywords[i].m_szName;
        const size_t n = wcslen(name);
        // An empty name would be a prefix of every fragment.
        if (n > 0 && wcsncmp(fragment, name, n) == 0) return i;
    }
    return -1;
}

int CRuleLogic::LookupKeyword(const CString& fragment, int& scopeId, int& fieldId, int& firstRow, int& endRow) {
    int n = 0;
    if (!MatchFragment(fragment, scopeId, fieldId, firstRow, endRow, n)) {
        CString message;
        message.Format(L"Parsing Error: Token fragment not recognized (%s)", fragment.Left(255));
        AfxMessageBox(message, MB_OK);
        scopeId = 0;
        fieldId = 0;
        return -1;
    }
    return n;
}

// On success the range moves to the matched row's children, ready for the next fragment, and just
// one of the two ids is written. On failure the caller's values stay as they were.
bool CRuleLogic::MatchFragment(const CString& fragment, int& scopeId, int& fieldId, int& firstRow, int& endRow,
                               int& number) const {
    // The text between brackets is kept for the field (PTAG[7]), not matched.
    wchar_t text[kFragmentSize];
    int length = fragment.GetLength() < kFragmentSize - 1 ? fragment.GetLength() : kFragmentSize - 1;
    wmemcpy(text, fragment.GetString(), size_t(length));
    text[length] = 0;
    // PTAG[7] becomes PTAG[] here. An unclosed bracket leaves the text alone.
    if (wchar_t* open = wcschr(text, L'[')) {
        if (wchar_t* close = wcschr(open + 1, L']')) wmemmove(open + 1, close, wcslen(close) + 1);
    }

    int row = MatchKeyword(text, firstRow, endRow);
    // The range 0 to 16 marks a first fragment. These row numbers are positions in the keyword
    // table and must move with it.
    if (row < 0 && firstRow == 0 && endRow == 16) {
        // A first fragment without a scope word starts in the context's own scope.
        int scope = 1, from = 65, to = 89;
        switch (m_nContext) {
        case RULE_CONTEXT_SYSTEM: scope = 2, from = 19, to = 29; break;
        case RULE_CONTEXT_DESIGN: scope = 3, from = 29, to = 50; break;
        case RULE_CONTEXT_SITE: scope = 5, from = 50, to = 55; break;
        default: break;
        }
        row = MatchKeyword(text, from, to);
        if (row >= 0) scopeId = scope;
    } else if (row < 0 && firstRow == 120 && endRow == 131) {
        row = MatchKeyword(text, 112, 120);
    }
    if (row < 0) return false;

    const CRuleKeyword& matched = m_keywords[row];
    if (matched.m_nId < 99)
        scopeId = matched.m_nId;
    else
        fieldId = matched.m_nId;
    firstRow = matched.m_nFirstChild;
    endRow = matched.m_nEndChild;
    number = ReadNumber(text + wcslen(matched.m_szName));
    return true;
}
