// The keyword tree of rule references and the matching of one fragment.
// Names are matched as prefixes in row order, so a longer name that starts
// with a shorter one stands first (PROPC before PROP, DAY_YR before DAY).

#include <cwchar>

#include "base/MessageBox.h"
#include "rules/RuleLogic.h"

namespace {

struct KeywordRow {
    const wchar_t* name;
    int32_t id;
    int32_t first;  // child rows [first, end); 0, 0 for a leaf
    int32_t end;
};

// clang-format off
constexpr KeywordRow kRows[CRuleLogic::kKeywordRows] = {
    // 0-15 scopes
    {L"DEPLOY", 12, 16, 19}, {L"SYSTEM", 2, 19, 29}, {L"DESIGN", 3, 29, 50}, {L"SITE", 5, 50, 55},
    {L"PRINT", 13, 103, 112}, {L"PATH", 4, 50, 55}, {L"RACKDOM", 6, 55, 65}, {L"CHLDDOM", 8, 65, 89},
    {L"PLUGDOM", 9, 65, 89}, {L"PORTDOM", 10, 157, 165}, {L"PARENT", 7, 55, 65}, {L"ORG", 14, 89, 96},
    {L"RACKMATE", 11, 55, 65}, {L"EQUIP", 1, 55, 65}, {L"OTHER", 15, 131, 146}, {L"ADVANCED", 16, 165, 170},
    // 16-18 deployment
    {L"CLIENT", 107, 89, 96}, {L"USER", 112, 96, 103}, {L"SRVRID", 290, 0, 0},
    // 19-28 system header
    {L"ID", 259, 0, 0}, {L"NAME", 271, 0, 0}, {L"LOC", 272, 0, 0}, {L"DESC", 273, 0, 0}, {L"CNTRY", 274, 0, 0},
    {L"UNITS", 275, 0, 0}, {L"OWNER", 105, 89, 96}, {L"ENV", 100, 0, 0}, {L"INT", 113, 0, 0}, {L"PROP", 102, 0, 0},
    // 29-49 design
    {L"BILLTO", 109, 120, 131}, {L"COMMENT", 268, 0, 0}, {L"CONTACT", 108, 120, 131}, {L"CURRENCY", 267, 0, 0},
    {L"CUSTOMER", 106, 89, 96}, {L"DELIVERY", 265, 0, 0}, {L"EXPDAYS", 266, 0, 0}, {L"ID", 259, 0, 0},
    {L"LABEL", 261, 0, 0}, {L"PAYMENT", 263, 0, 0}, {L"PRIMECONTACT", 269, 0, 0}, {L"TECHCONTACT", 270, 0, 0},
    {L"SHIPTOCONT", 111, 120, 131}, {L"SHIPTOLOC", 110, 112, 120}, {L"SHIPPING", 264, 0, 0}, {L"TYPE", 260, 0, 0},
    {L"VERSION", 262, 0, 0}, {L"ENV", 100, 0, 0}, {L"INT", 113, 0, 0}, {L"PROP", 102, 0, 0},
    {L"PARTQTY", 286, 0, 0},
    // 50-54 site and path
    {L"LABEL", 261, 0, 0}, {L"ENV", 100, 0, 0}, {L"INT", 113, 0, 0}, {L"PROP", 102, 0, 0}, {L"PARTQTY", 286, 0, 0},
    // 55-64 enclosure
    {L"ENCTYPE", 283, 0, 0}, {L"MOUNTTYPE", 282, 0, 0}, {L"INTDEPTH", 276, 0, 0}, {L"EXTDEPTH", 277, 0, 0},
    {L"INTWIDTH", 278, 0, 0}, {L"EXTWIDTH", 279, 0, 0}, {L"INTHEIGHT", 280, 0, 0}, {L"EXTHEIGHT", 281, 0, 0},
    {L"VERTUNIT", 284, 0, 0}, {L"FACTINTEG", 285, 0, 0},
    // 65-88 item
    {L"ENV", 100, 0, 0}, {L"PROPC", 102, 0, 0}, {L"PROP", 102, 146, 152}, {L"PROGRP", 104, 0, 0},
    {L"PORT", 101, 157, 165}, {L"RADIO", 117, 0, 0}, {L"PART", 200, 0, 0}, {L"CHILDQTY", 204, 0, 0},
    {L"INTQTYMULT", 303, 0, 0}, {L"RACKING", 205, 0, 0}, {L"RACKPOSV", 206, 0, 0}, {L"RACKPOSH", 207, 0, 0},
    {L"HEIGHT", 201, 0, 0}, {L"WIDTH", 202, 0, 0}, {L"DEPTH", 203, 0, 0}, {L"FILTER", 296, 0, 0},
    {L"FILTHIDE", 298, 0, 0}, {L"MSGINFO", 287, 0, 0}, {L"MSGWARN", 288, 0, 0}, {L"MSGERROR", 289, 0, 0},
    {L"MEMLOC1", 291, 0, 0}, {L"MEMLOC2", 292, 0, 0}, {L"MAXTAGTAG", 304, 0, 0}, {L"FREEFORM", 323, 0, 0},
    // 89-95 organisation
    {L"ORGNAME", 208, 0, 0}, {L"ORGSHORTNAME", 209, 0, 0}, {L"ORGWEB", 210, 0, 0}, {L"ORGLOGO", 211, 0, 0},
    {L"MAINLOC", 114, 112, 120}, {L"PROP", 102, 0, 0}, {L"ID", 259, 0, 0},
    // 96-102 user
    {L"FNAME", 232, 0, 0}, {L"MNAME", 233, 0, 0}, {L"LNAME", 234, 0, 0}, {L"UNAME", 231, 0, 0},
    {L"FINIT", 235, 0, 0}, {L"MINIT", 236, 0, 0}, {L"LINIT", 237, 0, 0},
    // 103-111 print
    {L"TITLE", 238, 0, 0}, {L"DOCNUM", 245, 0, 0}, {L"DOCTOT", 246, 0, 0}, {L"PAGENUM", 242, 0, 0},
    {L"PAGETOT", 243, 0, 0}, {L"PAGEMOFN", 244, 0, 0}, {L"LDATE", 239, 0, 0}, {L"MDATE", 240, 0, 0},
    {L"SDATE", 241, 0, 0},
    // 112-119 addresses
    {L"ADDR1", 212, 0, 0}, {L"ADDR2", 213, 0, 0}, {L"CITY", 214, 0, 0}, {L"STATE", 215, 0, 0},
    {L"COUNTRY", 216, 0, 0}, {L"ZIP", 217, 0, 0}, {L"MAINPHONE", 218, 0, 0}, {L"MAINFAX", 219, 0, 0},
    // 120-130 contacts
    {L"PREFIX", 220, 0, 0}, {L"FIRST", 221, 0, 0}, {L"MIDDLE", 222, 0, 0}, {L"LAST", 223, 0, 0},
    {L"TITLE", 224, 0, 0}, {L"DEPT", 225, 0, 0}, {L"PHONE", 226, 0, 0}, {L"FAX", 227, 0, 0},
    {L"MOBILE", 228, 0, 0}, {L"PAGER", 229, 0, 0}, {L"EMAIL", 230, 0, 0},
    // 131-145 dates
    {L"LDATE", 239, 0, 0}, {L"MDATE", 240, 0, 0}, {L"SDATE", 241, 0, 0}, {L"YEAR4", 247, 0, 0},
    {L"YEAR2", 248, 0, 0}, {L"QUART", 249, 0, 0}, {L"MONTH#", 250, 0, 0}, {L"MONTHS", 251, 0, 0},
    {L"MONTHL", 252, 0, 0}, {L"DAY_YR", 254, 0, 0}, {L"DAY", 253, 0, 0}, {L"HOUR12", 255, 0, 0},
    {L"HOUR24", 256, 0, 0}, {L"MINUTE", 257, 0, 0}, {L"SECOND", 258, 0, 0},
    // 146-151 property fields
    {L"OPT", 103, 152, 157}, {L"PARTID", 305, 0, 0}, {L"PTAG[]", 306, 0, 0}, {L"FLAGT", 307, 0, 0},
    {L"FLAGF", 308, 0, 0}, {L"TOK", 309, 0, 0},
    // 152-156 option fields
    {L"DESC", 310, 0, 0}, {L"PARTID", 311, 0, 0}, {L"FLAGT", 312, 0, 0}, {L"FLAGF", 313, 0, 0}, {L"TOK", 314, 0, 0},
    // 157-164 ports
    {L"STATE", 315, 0, 0}, {L"CBL_LEN", 316, 0, 0}, {L"CORESIG", 317, 0, 0}, {L"CON_LBL1", 318, 0, 0},
    {L"CON_LBL2", 319, 0, 0}, {L"PARTID_F", 321, 0, 0}, {L"PARTID_L", 322, 0, 0}, {L"PARTID", 320, 0, 0},
    // 165-169 advanced
    {L"INVOLTMIN", 300, 0, 0}, {L"INVOLTMAX", 301, 0, 0}, {L"USAGE", 295, 0, 0}, {L"APP", 294, 0, 0},
    {L"VERSION", 299, 0, 0},
};
// clang-format on

constexpr int kFragmentSize = CRuleLogic::kTextSize;

// Leading decimal integer of the rest of a fragment; 0 when it has none.
int32_t ReadNumber(const wchar_t* s) {
    while (*s == L' ' || *s == L'\t') ++s;
    bool negative = false;
    if (*s == L'+' || *s == L'-') negative = *s++ == L'-';
    int64_t v = 0;
    for (; *s >= L'0' && *s <= L'9'; ++s)
        if (v < int64_t(1) << 32) v = v * 10 + (*s - L'0');
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

void CRuleLogic::BuildKeywordTree() {
    m_nRowCount = kKeywordRows;
    for (int i = 0; i < kKeywordRows; ++i) {
        CRuleKeyword& row = m_keywords[i];
        row.m_nId = kRows[i].id;
        row.m_nFirstChild = kRows[i].first;
        row.m_nEndChild = kRows[i].end;
        wcsncpy(row.m_szName, kRows[i].name, 69);
        row.m_szName[69] = 0;
    }
}

int CRuleLogic::MatchKeyword(const wchar_t* fragment, int firstRow, int endRow) const {
    if (firstRow < 0) firstRow = 0;
    if (endRow > m_nRowCount) endRow = m_nRowCount;
    for (int i = firstRow; i < endRow; ++i) {
        const wchar_t* name = m_keywords[i].m_szName;
        const size_t n = wcslen(name);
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

bool CRuleLogic::MatchFragment(const CString& fragment, int& scopeId, int& fieldId, int& firstRow, int& endRow,
                               int& number) const {
    // The text between brackets is kept for the field (PTAG[7]), not matched.
    wchar_t text[kFragmentSize];
    int length = fragment.GetLength() < kFragmentSize - 1 ? fragment.GetLength() : kFragmentSize - 1;
    wmemcpy(text, fragment.GetString(), size_t(length));
    text[length] = 0;
    if (wchar_t* open = wcschr(text, L'[')) {
        if (wchar_t* close = wcschr(open + 1, L']')) wmemmove(open + 1, close, wcslen(close) + 1);
    }

    int row = MatchKeyword(text, firstRow, endRow);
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
