// Expansion of a rule text and the operator evaluator over texts.

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "base/MessageBox.h"
#include "foundation/TextUtil.h"
#include "foundation/Tolerance.h"
#include "rules/RuleLogic.h"
#include "rules/RuleLogicInternal.h"

using namespace rules_detail;

namespace {

// Rewrites a rule text step by step until a plain expression is left, then reduces that to one
// value, holding the values in between as texts. ExpandAndEvaluate replays a usable plan of the
// text when it has one; otherwise it replaces function calls, the part number and edition tokens,
// takes out effect keywords and the rounding mark, and evaluates. Evaluation works from the
// innermost parentheses outwards, splits a group into operands and operators, and applies those in
// five passes. A decimal point in an operand decides the arithmetic of the next operator, so the
// Write helpers matter beyond formatting.
const CString kOpt(L"$OPT");
const CString kFiltag(L"$FILTAG");
const CString kRnd(L"$RND");
const CString kDollar(L"$");
const CString kCorePn(L"$COREPN$");
const CString kUpClose(L")UP$");
// ReplaceEditionTokens turns each of these into "0" before references are resolved; one left in
// place would be read as a "$...$" reference.
const CString kEditionTokens[] = {L"$TESSELMAR_FLAGS$", L"$TESSELMAR_MY_ID$", L"$TESSELMAR_MY_AC$",
                                  L"$TESSELMAR_MY_FC$"};

// A value that brings back its own call would otherwise be replaced forever.
constexpr int kMaxCallsPerKind = 1024;

// TakeEffectKeywords finds a keyword by its text but erases length characters, so the two must be
// changed together.
struct Keyword {
    const wchar_t* text;
    int length;
    uint32_t bit;
};

// Looked for in every text, "$LOCK$" first.
const Keyword kAlwaysKeywords[] = {{L"$LOCK$", 6, RULE_EFFECT_LOCK}, {L"$HIDE$", 6, RULE_EFFECT_HIDE}};
// Only the first of these that the text holds is taken.
const Keyword kFirstKeywords[] = {
    {L"$NOCHANGE$", 10, RULE_EFFECT_NOCHANGE}, {L"$GRAYOPT$", 9, RULE_EFFECT_GRAYOPT},
    {L"$HIDEOPT$", 9, RULE_EFFECT_HIDEOPT},    {L"$LABEL$", 7, RULE_EFFECT_LABEL},
    {L"$TOOLTIP$", 9, RULE_EFFECT_TOOLTIP},    {L"$MINVAL$", 8, RULE_EFFECT_MINVAL},
    {L"$MAXVAL$", 8, RULE_EFFECT_MAXVAL},      {L"$POSAFT$", 8, RULE_EFFECT_POSAFT},
    {L"$DISABLE$", 9, RULE_EFFECT_GRAYOPT},
};

// Assigns into the existing string, so a buffer that was reserved stays in use.
void SetText(CString& s, const wchar_t* lit) { s.str().assign(lit); }

// Accepts exactly the two letters in either case, without quotes; ApplyOperator strips the quotes
// before it asks.
bool IsNo(const CString& s) {
    return s.GetLength() == 2 && (s[0] == L'n' || s[0] == L'N') && (s[1] == L'o' || s[1] == L'O');
}

// The lower pass binds tighter. Comparisons and the logical operators share pass 5 and run
// strictly left to right, so 2=2&&3=3 is taken as ((2=2)&&3)=3 and gives 0; parentheses are needed
// to group such terms.
int PassOf(int32_t op) {
    switch (op) {
    case RULE_OP_COMPL: return 1;
    case RULE_OP_POW:
    case RULE_OP_BITOR:
    case RULE_OP_BITAND: return 2;
    case RULE_OP_MUL:
    case RULE_OP_DIV: return 3;
    case RULE_OP_ADD:
    case RULE_OP_SUB: return 4;
    case RULE_OP_OR:
    case RULE_OP_AND:
    case RULE_OP_NOCOMMON:
    case RULE_OP_EQ:
    case RULE_OP_NE:
    case RULE_OP_LT:
    case RULE_OP_LE:
    case RULE_OP_GT:
    case RULE_OP_GE: return 5;
    default: return 0;  // "!" is recognised but applied by no pass
    }
}

// The kinds of '$' token a text may hold, from one scan over its '$': a kind
// is set when a '$' stands before a first letter of it, so a pass whose kind
// is not set would find nothing.
enum : uint32_t {
    kTokenFunction = 0x1,  // $LOOK( $COUNT( $PORTCOUNT( $PARTID( $INLIST( $TOKVAL( $ITEMSTATE(
    kTokenEdition = 0x2,   // $TESSELMAR_...$
    kTokenKeyword = 0x4,   // the effect keywords
    kTokenRound = 0x8,     // $RND
    kTokenMarker = 0x10,   // $OPT and $FILTAG
};

// Looks only at the character after each '$', so a bit may be set for a token that is not there,
// which costs a fruitless search. The reverse must not happen: a new token needs its first letter
// in this switch, or its pass is skipped. For "$LOCK$1" the first '$' sets kTokenFunction and
// kTokenKeyword, and the second, before '1', sets nothing.
uint32_t TokenKinds(const CString& text) {
    uint32_t kinds = 0;
    const wchar_t* s = text.GetString();
    const size_t n = size_t(text.GetLength());
    for (const wchar_t* p = wmemchr(s, L'$', n); p; p = wmemchr(p + 1, L'$', n - size_t(p + 1 - s))) {
        if (p + 1 >= s + n) break;
        switch (p[1]) {
        case L'L': kinds |= kTokenFunction | kTokenKeyword; break;  // LOOK, LOCK, LABEL
        case L'C': case L'I': kinds |= kTokenFunction; break;
        case L'P': kinds |= kTokenFunction | kTokenKeyword; break;  // PORTCOUNT, PARTID, POSAFT
        case L'T': kinds |= kTokenFunction | kTokenEdition | kTokenKeyword; break;  // TOKVAL, TESSELMAR, TOOLTIP
        case L'H': case L'N': case L'G': case L'M': case L'D': kinds |= kTokenKeyword; break;
        case L'R': kinds |= kTokenRound; break;
        case L'O': case L'F': kinds |= kTokenMarker; break;
        default: break;
        }
    }
    return kinds;
}

}  // namespace

namespace rules_detail {

// Takes off one enclosing pair. A lone quote character is shorter than two and stays.
void StripQuotes(CString& s) {
    const int n = s.GetLength();
    if (n >= 2 && s[0] == L'"' && s[n - 1] == L'"') {
        s.str().pop_back();
        s.str().erase(0, 1);
    }
}

// The operator at s[i] (outside quotes) and its width, or 0.
int32_t OperatorAt(const wchar_t* s, int i, int n, int& width) {
    // At the end of the text next is a null character, so a trailing '<' or '!' is read as the
    // one-character operator.
    const wchar_t next = i + 1 < n ? s[i + 1] : L'\0';
    width = 1;
    switch (s[i]) {
    case L'+': return RULE_OP_ADD;
    case L'-': return RULE_OP_SUB;
    case L'/': return RULE_OP_DIV;
    case L'*':
        if (next == L'*') { width = 2; return RULE_OP_POW; }
        return RULE_OP_MUL;
    case L'^': return RULE_OP_POW;
    case L'<':
        if (next == L'=') { width = 2; return RULE_OP_LE; }
        return RULE_OP_LT;
    case L'>':
        if (next == L'=') { width = 2; return RULE_OP_GE; }
        return RULE_OP_GT;
    // There is no "==": the second '=' is split off as another operator, with an empty operand
    // between the two.
    case L'=': return RULE_OP_EQ;
    case L'!':
        if (next == L'=') { width = 2; return RULE_OP_NE; }
        if (next == L'&') { width = 2; return RULE_OP_NOCOMMON; }
        return RULE_OP_NOT;
    case L'|':
        if (next == L'|') { width = 2; return RULE_OP_OR; }
        return RULE_OP_BITOR;
    case L'&':
        if (next == L'&') { width = 2; return RULE_OP_AND; }
        return RULE_OP_BITAND;
    case L'~': return RULE_OP_COMPL;
    default: return 0;
    }
}


// Reads the leading integer and stops at the first other character, so "12abc" gives 12 and a text
// without digits gives 0. Values out of range are clamped to the nearest limit.
int32_t ReadInt32(const wchar_t* s) {
    while (IsBlank(*s)) ++s;
    bool negative = false;
    if (*s == L'+' || *s == L'-') negative = *s++ == L'-';
    int64_t v = 0;
    for (; *s >= L'0' && *s <= L'9'; ++s) {
        // Digits stop being added once v has passed 2^31, which keeps the 64-bit sum from
        // overflowing however long the text is. The limit is 2^31 and not INT32_MAX so that
        // "-2147483648" is still read exactly.
        if (v <= int64_t(INT32_MAX) + 1) v = v * 10 + (*s - L'0');
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

// Reads decimal, "0x" hexadecimal and, after a leading 0, octal: "0x1F" gives 31 and "010" gives
// 8. A minus sign wraps modulo 2^64, so "-1" gives UINT64_MAX.
uint64_t ReadUInt64(const wchar_t* s) {
    while (IsBlank(*s)) ++s;
    bool negative = false;
    if (*s == L'+' || *s == L'-') negative = *s++ == L'-';
    unsigned base = 10;
    auto isHex = [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    };
    // The prefix counts only with a hexadecimal digit behind it. Otherwise the octal branch reads
    // the 0 and stops at the 'x'.
    if (s[0] == L'0' && (s[1] == L'x' || s[1] == L'X') && isHex(s[2])) {
        base = 16;
        s += 2;
    } else if (s[0] == L'0') {
        base = 8;
    }
    uint64_t v = 0;
    bool overflow = false;
    for (;; ++s) {
        unsigned d;
        const wchar_t c = *s;
        if (c >= L'0' && c <= L'9') d = unsigned(c - L'0');
        else if (c >= L'a' && c <= L'z') d = unsigned(c - L'a') + 10;
        else if (c >= L'A' && c <= L'Z') d = unsigned(c - L'A') + 10;
        else break;
        if (d >= base) break;
        // Tested before the multiplication, because a wrapped product could look valid afterwards.
        // Once set, the flag decides the result, whatever the sign.
        if (v > (UINT64_MAX - d) / base) overflow = true;
        else v = v * base + d;
    }
    if (overflow) return UINT64_MAX;
    return negative ? uint64_t(0) - v : v;
}

// Reads the leading number without using the locale; a text that does not start with one gives 0.
// Short plain numbers take the exact path, the rest are copied as narrow characters for
// from_chars.
double ReadDouble(const wchar_t* s) {
    while (IsBlank(*s)) ++s;
    char buf[CRuleLogic::kTextSize + 8];
    int n = 0;
    auto put = [&](wchar_t c) {
        // Characters past the buffer are dropped; it is larger than a working text, so a number
        // taken from one fits.
        if (n < int(sizeof(buf)) - 1) buf[n++] = char(c);
    };
    bool negative = false;
    if (*s == L'+' || *s == L'-') negative = *s++ == L'-';
    auto lowerIs = [](const wchar_t* p, const char* word) {
        // Compares only as many characters as the word has and stops at the first difference, so
        // it does not run past the end of a shorter text.
        for (; *word; ++p, ++word)
            if (*p != wchar_t(*word) && *p != wchar_t(*word - 'a' + 'A')) return false;
        return true;
    };
    if (lowerIs(s, "inf")) return negative ? -HUGE_VAL : HUGE_VAL;
    if (lowerIs(s, "nan")) return negative ? -NAN : NAN;
    {
        // Up to 15 digits and no exponent: the digits as an integer over a power
        // of ten, both exact, so one division rounds as the full reading does.
        static const double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
                                       1e13, 1e14, 1e15};
        const wchar_t* p = s;
        uint64_t m = 0;
        int count = 0, fraction = 0;
        // With many digits m may wrap, which does no harm: the unsigned overflow is defined and a
        // count above 15 discards m.
        for (; *p >= L'0' && *p <= L'9'; ++p, ++count) m = m * 10 + uint64_t(*p - L'0');
        if (*p == L'.') {
            for (++p; *p >= L'0' && *p <= L'9'; ++p, ++count, ++fraction) m = m * 10 + uint64_t(*p - L'0');
        }
        if (count > 0 && count <= 15 && *p != L'e' && *p != L'E') {
            // "12.50" gives m = 1250 and fraction = 2, so 1250 / 100 = 12.5. fraction cannot
            // exceed count, which is at most 15 here, so the index stays inside kTens.
            const double v = double(m) / kTens[fraction];
            return negative ? -v : v;
        }
    }
    int digits = 0;
    for (; *s >= L'0' && *s <= L'9'; ++s, ++digits) put(*s);
    if (*s == L'.') {
        put(*s++);
        for (; *s >= L'0' && *s <= L'9'; ++s, ++digits) put(*s);
    }
    if (!digits) return 0.0;
    if (*s == L'e' || *s == L'E') {
        const wchar_t* e = s + 1;
        if (*e == L'+' || *e == L'-') ++e;
        // An exponent is copied only when it has digits, so "2e" and "2e+" both read as 2.
        if (*e >= L'0' && *e <= L'9') {
            put(L'e');
            if (s[1] == L'-') put(L'-');
            for (; *e >= L'0' && *e <= L'9'; ++e) put(*e);
        }
    }
    double v = 0.0;
    const auto r = std::from_chars(buf, buf + n, v);
    // from_chars leaves v unchanged in this case and does not say which end of the range was
    // passed.
    if (r.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as the C library reads them.
        // The decimal magnitude tells overflow from underflow.
        int64_t magnitude = 0;
        int i = 0;
        while (i < n && buf[i] == '0') ++i;
        // Counts the digits before the point after leading zeros; when there are none, zeros after
        // the point count downwards. For "1e400" the magnitude is 1 + 400, which gives infinity,
        // and for "1e-400" it is 1 - 400, which gives zero.
        for (; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) ++magnitude;
        if (magnitude == 0 && i < n && buf[i] == '.') {
            for (++i; i < n && buf[i] == '0'; ++i) --magnitude;
        }
        for (; i < n && buf[i] != 'e'; ++i) {}
        if (i < n) {
            const bool minus = i + 1 < n && buf[i + 1] == '-';
            int64_t e = 0;
            // The bound on e keeps a very long exponent from overflowing; by then the sign of the
            // magnitude is settled.
            for (int k = i + (minus ? 2 : 1); k < n && e < 100000; ++k) e = e * 10 + (buf[k] - '0');
            magnitude += minus ? -e : e;
        }
        v = magnitude > 0 ? HUGE_VAL : 0.0;
    }
    return negative ? -v : v;
}

namespace {
void Widen(CString& out, const char* b, const char* e) {
    std::wstring& s = out.str();
    s.clear();
    for (; b < e; ++b) s.push_back(wchar_t(static_cast<unsigned char>(*b)));
}
}  // namespace

// Writes six decimals even for a whole value, so 3 becomes "3.000000". The point is significant:
// ApplyOperator sees it and keeps the following arithmetic in floating point.
void WriteDouble(CString& out, double v) {
    // Whole numbers below 2^53 print as their integer and six zeros.
    if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) {
        char whole[40];
        char* p = whole;
        // The sign is read from the sign bit because the digits come from the absolute value;
        // negative zero therefore prints as "-0.000000".
        if (std::signbit(v)) *p++ = '-';
        const auto r = std::to_chars(p, whole + sizeof(whole) - 8, uint64_t(std::fabs(v)));
        // Seven characters, without a terminator; the conversion above leaves eight bytes free for
        // them.
        std::memcpy(r.ptr, ".000000", 7);
        Widen(out, whole, r.ptr + 7);
        return;
    }
    // Large enough for the widest double in this format: a sign, 309 digits, the point and six
    // decimals.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) {
        SetText(out, L"0.000000");
        return;
    }
    Widen(out, buf, r.ptr);
}

// Writes no decimal point, so a following operator other than '/' can stay in integer arithmetic.
void WriteInt(CString& out, int32_t v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof(buf), v);
    Widen(out, buf, r.ptr);
}

void WriteUInt64(CString& out, uint64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof(buf), v);
    Widen(out, buf, r.ptr);
}

int32_t ToInt32(double v) {
    // Written as a negated range test so that NaN, which fails every comparison, also ends here
    // instead of reaching a cast that is undefined for it.
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
    return int32_t(v);
}

}  // namespace rules_detail

// The length covers the opening and the closing ")$". In "1+$COUNT(A)$" the call starts at 2, its
// ")$" is at 10 and the length is 10 + 2 - 2 = 10.
bool CRuleLogic::ExtractFunctionCall(const CString& text, const wchar_t* opening, int& start, int& length) {
    const int at = text.Find(opening);
    if (at < 0) return false;
    const int close = text.Find(L")$", at + int(wcslen(opening)));
    if (close < 0) return false;
    start = at;
    length = close + 2 - at;
    return true;
}

bool CRuleLogic::ReplaceSpan(CString& text, int start, int length, const wchar_t* value, int valueLength) {
    return Replace(text, start, length, value, valueLength, kTextSize);
}

// Step 2 of the expansion; false when a text passed its limit. A replacement
// that leaves the text empty ends it.
bool CRuleLogic::ExpandFunctions(CString& text) {
    if (!(TokenKinds(text) & kTokenFunction)) return true;  // no call to look for
    CWorkspace& ws = Work();
    // The kinds are taken in table order and each search restarts at the beginning of the text. A
    // value that brings in a call of the same or a later kind is therefore expanded too, while one
    // of an earlier kind is not looked for again.
    for (int kind = 0; kind < 7; ++kind) {
        const wchar_t* opening = kFunctionOpenings[kind];
        const int openingLength = int(wcslen(opening));
        for (int calls = 0;; ++calls) {
            // Only a call that is about to be taken has its ")UP$" closings rewritten.
            if (kind == 0 && text.Find(opening) >= 0 && FindUnquoted(text, kUpClose, 0) >= 0) {
                CString work(text);
                ReplaceUnquoted(work, kUpClose, L")$");
                Assign(text, work, kTextSize);  // only shrinks
            }
            int start = 0, length = 0;
            if (!ExtractFunctionCall(text, opening, start, length)) break;
            // 1024 calls of a kind are replaced; finding one more counts as a passed limit.
            if (calls >= kMaxCallsPerKind) return false;
            // $LOOK(, $COUNT( and $PORTCOUNT( parse the whole call, the others their arguments.
            if (kind <= 2)
                Assign(ws.call, text.GetString() + start, length, kTextSize);
            else
                Assign(ws.call, text.GetString() + start + openingLength, length - openingLength - 2, kTextSize);
            ws.callValue.Empty();
            // Leaving the loop is necessary, since the next search would find the same unchanged
            // call again.
            if (!EvaluateFunctionCall(kind, ws.call, ws.callValue)) break;  // a malformed call stays
            Reserve(ws.callValue, kTextSize);
            if (!ReplaceSpan(text, start, length, ws.callValue.GetString(), ws.callValue.GetLength())) return false;
            if (text.IsEmpty()) return true;
        }
    }
    return true;
}

// The special properties are applied first, so the part number is read as they leave it. It goes
// in with quotes around it, which keeps a number such as AB-12 from being split at its '-'.
// Without a part number the token is replaced by nothing.
bool CRuleLogic::ExpandCorePartNumber(CString& text) {
    ApplySpecialPropertiesOf(m_pItem);
    CString partNumber;
    if (PartNumberOf(m_pItem, partNumber)) partNumber = L"\"" + partNumber + L"\"";
    CString work(text);
    ReplaceUnquoted(work, kCorePn, partNumber);
    return Assign(text, work, kTextSize);
}

void CRuleLogic::ReplaceEditionTokens(CString& text) {
    for (const CString& token : kEditionTokens) {
        if (FindUnquoted(text, token, 0) < 0) continue;
        CString work(text);
        ReplaceUnquoted(work, token, L"0");
        Assign(text, work, kTextSize);  // only shrinks
    }
}

// The search is plain, so a keyword inside quotes is taken as well, and one occurrence of a
// keyword is removed per call. "$MINVAL$5" leaves "5" and sets RULE_EFFECT_MINVAL. Among the
// second table, table order decides and not the position in the text.
void CRuleLogic::TakeEffectKeywords(CString& text) {
    for (const Keyword& k : kAlwaysKeywords) {
        const int at = text.Find(k.text);
        if (at < 0) continue;
        Erase(text, at, k.length);
        m_dwEffectFlags |= k.bit;
    }
    for (const Keyword& k : kFirstKeywords) {
        const int at = text.Find(k.text);
        if (at < 0) continue;
        Erase(text, at, k.length);
        m_dwEffectFlags |= k.bit;
        break;
    }
}

// Turns a marked number into a literal: "$OPT12$=$OPT7$" becomes "12=7". If the '$' stayed, the
// reference code would take the pair for a reference.
void CRuleLogic::RemoveMarkers(CString& text, const CString& marker, bool setOption, bool setTag) {
    const int n = marker.GetLength();
    for (int at = FindUnquoted(text, marker, 0); at >= 0; at = FindUnquoted(text, marker, at)) {
        const int close = text.Find(L'$', at + n);
        // The closing '$' goes first, because erasing the marker before it would shift its
        // position.
        if (close >= 0) Erase(text, close, 1);
        Erase(text, at, n);
        if (setOption) m_bOptionMarker = 1;
        if (setTag) m_bTagMarker = 1;
    }
}

// Expects m_dwEffectFlags to be cleared beforehand, because any bit set here is taken to mean that
// the text gave up a keyword. The steps have a fixed order: the whole-text comparisons and the
// test for an empty text work on what is left once the keywords are out.
CRuleLogic::Prepared CRuleLogic::PrepareExpansion(CString& text, int& roundingMode) {
    // A pass that takes something out may join a new token: the scan is made again.
    uint32_t kinds = TokenKinds(text);
    if (kinds & kTokenEdition) {
        ReplaceEditionTokens(text);
        kinds = TokenKinds(text);
    }
    if (kinds & kTokenKeyword) TakeEffectKeywords(text);
    if (Equals(text, L"$RACKIN$") || Equals(text, L"$RACKOUT$") || Equals(text, L"$UNRACK$")) return Prepared::Rack;
    // A text made only of keywords, such as "$LOCK$$HIDE$", has nothing to evaluate; its result is
    // the flags.
    if (m_dwEffectFlags && text.IsEmpty()) return Prepared::FlagsOnly;
    if (m_dwEffectFlags) kinds = TokenKinds(text);
    roundingMode = 0;
    const int at = kinds & kTokenRound ? FindUnquoted(text, kRnd, 0) : -1;
    // The mark is six characters, as in "$RNDU$", and its fifth selects the mode: U up, D down, T
    // trimmed zeros. Any other letter leaves mode 0, but the mark is still removed.
    if (at >= 0 && at + 6 <= text.GetLength()) {
        const wchar_t c = text[at + 4];
        roundingMode = c == L'U' ? 1 : c == L'D' ? 2 : c == L'T' ? 3 : 0;
        Erase(text, at, 6);
    }
    return Prepared::Evaluate;
}

bool CRuleLogic::ExpandAndEvaluate(CString& text, CString& result, bool roundingAllowed) {
    // The entry is looked up under the text as it was passed in, before any step rewrites it.
    return ExpandAndEvaluate(text, result, roundingAllowed,
                             EntryFor(std::wstring_view(text.GetString(), size_t(text.GetLength()))));
}

bool CRuleLogic::ExpandAndEvaluate(CString& text, CString& result, bool roundingAllowed, const CTextPlan* plan) {
    m_dwEffectFlags = 0;
    result.Empty();
    if (plan && plan->usable) {
        // The plan already holds what the expansion would find, so the flags and the rounding mode
        // are taken from it and the steps below are skipped.
        m_dwEffectFlags = plan->effectFlags;
        if (plan->prepared == int(Prepared::Rack)) {
            Assign(result, plan->text.c_str(), int(plan->text.size()), kTextSize);
            return true;
        }
        if (plan->prepared == int(Prepared::FlagsOnly)) return true;
        return EvaluateRounded(text, result, roundingAllowed, plan->roundingMode, plan);
    }
    const bool wasEmpty = text.IsEmpty();
    if (!ExpandFunctions(text)) {
        SetText(result, L"ERROR");
        return false;
    }
    // Only a text emptied by its function calls ends here with an empty result. One that was empty
    // from the start goes on to EvaluateExpression, which reports it.
    if (text.IsEmpty() && !wasEmpty) return true;
    if (text.Find(L"$COREPN$") >= 0 && !ExpandCorePartNumber(text)) {
        SetText(result, L"ERROR");
        return false;
    }
    int mode = 0;
    switch (PrepareExpansion(text, mode)) {
    case Prepared::Rack: Assign(result, text, kTextSize); return true;
    case Prepared::FlagsOnly: return true;
    case Prepared::Evaluate: break;
    }
    return EvaluateRounded(text, result, roundingAllowed, mode, nullptr);
}

// With rounding allowed, modes 1 and 2 round the finished value once: "$RNDU$7/2" evaluates to
// 3.500000 and returns "4". Otherwise the mode is handed on and works on the operands of the
// outermost group.
bool CRuleLogic::EvaluateRounded(CString& text, CString& result, bool roundingAllowed, int mode,
                                 const CTextPlan* plan) {
    auto evaluate = [&](int roundingMode) {
        return plan ? EvaluatePlanned(*plan, text, result, roundingMode) : EvaluateExpression(text, result, roundingMode);
    };
    if (roundingAllowed && (mode == 1 || mode == 2)) {
        // Evaluated with mode 0 so that the operands are not rounded as well.
        if (!evaluate(0)) return false;
        const double v = ReadDouble(result.GetString());
        WriteInt(result, ToInt32(mode == 1 ? std::ceil(v) : std::floor(v)));
        return true;
    }
    return evaluate(mode);
}

// The added outer pair makes a bare expression a group like any other, so EvaluateGroups needs no
// separate case for it. The two characters count towards the limit of 1023.
CRuleLogic::Enclosed CRuleLogic::PrepareExpression(CString& text) {
    if (TokenKinds(text) & kTokenMarker) {
        RemoveMarkers(text, kOpt, true, false);
        RemoveMarkers(text, kFiltag, false, true);
    }
    if (text.IsEmpty()) return Enclosed::Empty;
    const int n = text.GetLength();
    if (!(text[0] == L'(' && text[n - 1] == L')')) {
        if (n + 2 > kTextSize - 1) return Enclosed::TooLong;
        text.str().insert(size_t(0), 1, L'(');
        text.str().push_back(L')');
    }
    return Enclosed::Ready;
}

bool CRuleLogic::EvaluateExpression(CString& text, CString& result, int roundingMode) {
    const Enclosed enclosed = PrepareExpression(text);
    result.Empty();
    // Tested after the markers are out, since they may have been all the text held. Emptiness is
    // no failure: the result stays empty and the call succeeds.
    if (enclosed == Enclosed::Empty) {
        ShowEcho(L"ERROR: Empty rule statement.", MB_OK);
        return true;
    }
    if (enclosed == Enclosed::TooLong) {
        SetText(result, L"ERROR");
        return false;
    }
    return EvaluateGroups(text, result, roundingMode);
}

// Each round evaluates one group and puts its value in place of the parentheses: "(2*(3+4))"
// becomes "(2*7)" and then "14". Values put back keep their quotes, so parentheses and operators
// inside a text are not taken for syntax in later rounds; the quotes come off only at the end.
bool CRuleLogic::EvaluateGroups(CString& text, CString& result, int roundingMode) {
    CWorkspace& ws = Work();
    for (;;) {
        const wchar_t* s = text.GetString();
        const int len = text.GetLength();
        int open = -1, close = -1;
        bool quoted = false;
        for (int i = 0; i < len; ++i) {
            if (s[i] == L'"') {
                quoted = !quoted;
            } else if (!quoted) {
                if (s[i] == L'(') {
                    open = i;
                } else if (s[i] == L')') {
                    // The first unquoted ')' together with the last '(' before it encloses a group
                    // with no other inside.
                    close = i;
                    break;
                }
            }
        }
        if (open < 0 || close < 0) {
            SetText(result, L"ERROR");
            return true;
        }
        const int groupLength = close - open - 1;
        const bool outermost = open == 0 && close == len - 1;
        // Only the outermost group receives the rounding mode; inner groups are computed
        // unrounded.
        if (!Assign(ws.group, s + open + 1, groupLength, kGroupSize) ||
            !EvaluateGroup(ws.group, outermost ? roundingMode : 0)) {
            SetText(result, L"ERROR");
            return false;
        }
        if (outermost) {
            Assign(result, ws.group, kTextSize);
            break;
        }
        if (!Replace(text, open, groupLength + 2, ws.group.GetString(), ws.group.GetLength(), kTextSize)) {
            SetText(result, L"ERROR");
            return false;
        }
    }
    StripQuotes(result);
    return true;
}

// Splits "2+3*4" into the operands 2, 3 and 4 and the operators + and *. There is one operand more
// than operators, and it may be empty: "-5" gives an empty operand, '-' and 5. Blanks stay in the
// operand.
bool CRuleLogic::EvaluateGroup(CString& group, int roundingMode) {
    CWorkspace& ws = Work();
    CString* operands = ws.operands;
    int32_t* operators = ws.operators;

    // Split into operands and operators; quotes and what they hold belong to the operand.
    const wchar_t* s = group.GetString();
    const int n = group.GetLength();
    int count = 0;
    operands[0].Empty();
    bool quoted = false;
    for (int i = 0; i < n;) {
        const wchar_t c = s[i];
        int width = 1;
        const int32_t op = quoted || c == L'"' ? 0 : OperatorAt(s, i, n, width);
        if (c == L'"') quoted = !quoted;
        if (!op) {
            operands[count].str().push_back(c);
            ++i;
            continue;
        }
        // Leaves room for the operand that follows the operator, so a group holds at most 127
        // operators.
        if (count + 1 >= kMaxOperands) return false;
        operators[count++] = op;
        operands[count].Empty();
        i += width;
    }
    return ReduceGroup(group, count + 1, roundingMode, nullptr);
}

bool CRuleLogic::ReduceGroup(CString& group, int count, int roundingMode, const CGroupPlan* plan) {
    CWorkspace& ws = Work();
    CString* operands = ws.operands;
    int32_t* operators = ws.operators;
    bool* pristine = ws.pristine;

    // Without an operator the value is the operand itself, so neither rounding nor number
    // formatting touches it.
    if (count == 1) {
        if (!ResolveSlot(0, plan, pristine)) return false;
        return Assign(group, operands[0], kGroupSize);
    }

    // Live operands and operators; applying one drops its right operand.
    int slot[kMaxOperands];
    int32_t live[kMaxOperands];
    int ops = count - 1;
    for (int k = 0; k < count; ++k) slot[k] = k;
    for (int k = 0; k < ops; ++k) live[k] = operators[k];

    // For 2+3*4 pass 3 makes 12 of 3*4, and pass 4 then adds 2 for 14. k does not advance after an
    // application, so equal precedence runs from the left: 10-4-3 is 3, and 2**3**2 is 64.
    for (int pass = 1; pass <= 5; ++pass) {
        for (int k = 0; k < ops;) {
            if (PassOf(live[k]) != pass) {
                ++k;
                continue;
            }
            CString& left = operands[slot[k]];
            CString& right = operands[slot[k + 1]];
            // The left side takes the unresolved text of the right, so an '=' with it holds. Its
            // own text is gone, and with it the reference positions a plan recorded, hence the
            // cleared pristine mark.
            if (Equals(left, L"$GROUPID$")) {
                Assign(left, right, kGroupSize);
                RemoveMarkers(left, kOpt, false, false);
                pristine[slot[k]] = false;
            } else if (!ResolveSlot(slot[k], plan, pristine) || !ResolveSlot(slot[k + 1], plan, pristine)) {
                return false;
            }
            // In these modes only the right operand is rounded, before the operator is applied:
            // 7/2.5 rounded up is computed as 7/3 and gives "2.333333".
            if (roundingMode == 1 || roundingMode == 2) {
                const double v = ReadDouble(right.GetString());
                WriteInt(right, ToInt32(roundingMode == 1 ? std::ceil(v) : std::floor(v)));
            } else if (roundingMode == 3) {
                CropTrailingZerosW(left);
                CropTrailingZerosW(right);
            }
            if (!ApplyOperator(left, right, live[k])) return false;
            // The operand texts stay in their buffers; only the indexes in slot and the operators
            // in live close up over the removed right operand.
            for (int j = k; j + 1 < ops; ++j) live[j] = live[j + 1];
            for (int j = k + 1; j + 1 <= ops; ++j) slot[j] = slot[j + 1];
            --ops;
        }
    }
    return Assign(group, operands[slot[0]], kGroupSize);
}

bool CRuleLogic::ResolveOperand(CString& operand) { return ResolveReferences(operand, nullptr); }

// With a plan the '$' pairs are those its text had when the plan was made.
bool CRuleLogic::ResolveReferences(CString& operand, const COperandPlan* plan) {
    CWorkspace& ws = Work();
    size_t next = 0;
    const CReferencePlan* walk = nullptr;
    // The next reference [at, close] from pos; false when there is none.
    auto find = [&](int pos, int& at, int& close) {
        if (plan) {
            if (next >= plan->references.size()) return false;
            const CPlannedReference& r = plan->references[next++];
            at = r.at;
            close = r.close;
            walk = r.planned ? &r.plan : nullptr;
            return true;
        }
        // No '$' at all is the common case, found without the quote-aware search.
        at = pos == 0 && operand.Find(L'$') < 0 ? -1 : FindUnquoted(operand, kDollar, pos);
        if (at < 0) return false;
        close = FindUnquoted(operand, kDollar, at + 1);
        return close >= 0;
    };
    int at = -1, close = -1;
    bool found = find(0, at, close);
    // A '$' without a partner is not an error: the loop below does not run and the operand is
    // copied back unchanged.
    if (!found && (plan || at < 0)) return true;  // no '$': a literal
    CString& out = ws.resolved;
    out.Empty();
    int pos = 0;
    // Text and values are gathered in out while operand stays untouched, because the positions
    // refer to it. A value is not searched for references of its own.
    for (; found; found = find(pos, at, close)) {
        if (out.GetLength() + (at - pos) > kGroupSize - 1) return false;
        out.str().append(operand.GetString() + pos, size_t(at - pos));
        // The reference is passed on with both of its '$'.
        Assign(ws.reference, operand.GetString() + at, close - at + 1, kTextSize);
        // Cleared first, so that a read which sets nothing cannot repeat the previous reference's
        // value.
        ws.value.Empty();
        AccessPlanned(ws.reference, walk, ws.value, RULE_MODE_READ);
        Reserve(ws.value, kTextSize);
        if (out.GetLength() + ws.value.GetLength() > kGroupSize - 1) return false;
        out += ws.value;
        pos = close + 1;
    }
    if (out.GetLength() + (operand.GetLength() - pos) > kGroupSize - 1) return false;
    out.str().append(operand.GetString() + pos, size_t(operand.GetLength() - pos));
    return Assign(operand, out, kGroupSize);
}

// Leaves the result in left and may change right, which the caller drops afterwards. The operands
// pick the branch: texts first, then floating point for '/' or any decimal point, then 64-bit bit
// operators, and 32-bit integers for the rest. False means that a result would pass the limit.
bool CRuleLogic::ApplyOperator(CString& left, CString& right, int32_t op) {
    if (IsNonNumericText(left) || IsNonNumericText(right)) {
        StripQuotes(left);
        StripQuotes(right);
        // Compares character codes, so case matters and capitals sort before small letters:
        // "apple" is greater than "Zebra".
        const int cmp = wcscmp(left.GetString(), right.GetString());
        bool truth = false;
        bool comparison = true;
        switch (op) {
        case RULE_OP_ADD:
            // Leaves room for the two quotes added below within the 511 characters of an operand.
            if (left.GetLength() + right.GetLength() > kGroupSize - 3) return false;
            left += right;
            comparison = false;
            break;
        // An empty text also equals "No" in either case, whichever side it stands on.
        case RULE_OP_EQ: truth = cmp == 0 || (left.IsEmpty() && IsNo(right)) || (right.IsEmpty() && IsNo(left)); break;
        case RULE_OP_NE: truth = cmp != 0; break;
        case RULE_OP_LT: truth = cmp < 0; break;
        case RULE_OP_LE: truth = cmp <= 0; break;
        case RULE_OP_GT: truth = cmp > 0; break;
        case RULE_OP_GE: truth = cmp >= 0; break;
        default: comparison = false; break;  // the left text unchanged
        }
        if (comparison) SetText(left, truth ? L"1" : L"0");
        if (left.GetLength() + 2 > kGroupSize - 1) return false;
        // Quoted, so that a later operator stays with texts.
        left.str().insert(size_t(0), 1, L'"');
        left.str().push_back(L'"');
        return true;
    }

    // '/' comes here even for two integers, so 7/2 gives "3.500000" and 6/2 gives "3.000000".
    if (op == RULE_OP_DIV || left.Find(L'.') >= 0 || right.Find(L'.') >= 0) {
        const double a = ReadDouble(left.GetString());
        const double b = ReadDouble(right.GetString());
        // The comparisons share this one test; < and > exclude values within the tolerance, <= and
        // >= include them.
        const bool equal = b - kTolerance < a && a < b + kTolerance;
        double r = 0.0;
        switch (op) {
        case RULE_OP_ADD: r = a + b; break;
        case RULE_OP_SUB: r = a - b; break;
        case RULE_OP_MUL: r = a * b; break;
        case RULE_OP_POW: r = std::pow(a, b); break;
        case RULE_OP_DIV:
            if (b > -kTolerance && b < kTolerance) {
                // The message becomes the value and the evaluation goes on with it; this does not
                // count as a passed limit.
                SetText(left, L"DIVIDE BY ZERO ERROR");
                return true;
            }
            r = a / b;
            break;
        // An exact test: the tolerance belongs to '/' and the comparisons only.
        case RULE_OP_AND: r = a != 0.0 && b != 0.0 ? 1.0 : 0.0; break;
        case RULE_OP_OR: r = a != 0.0 || b != 0.0 ? 1.0 : 0.0; break;
        case RULE_OP_EQ: r = equal ? 1.0 : 0.0; break;
        case RULE_OP_NE: r = equal ? 0.0 : 1.0; break;
        case RULE_OP_LT: r = !equal && a < b ? 1.0 : 0.0; break;
        case RULE_OP_LE: r = equal || a < b ? 1.0 : 0.0; break;
        case RULE_OP_GT: r = !equal && a > b ? 1.0 : 0.0; break;
        case RULE_OP_GE: r = equal || a > b ? 1.0 : 0.0; break;
        default: r = 0.0; break;  // the bit operators
        }
        WriteDouble(left, r);
        return true;
    }

    // 6&3 gives 2, 6|3 gives 7, and 4!&3 gives 1 because the two share no bit. '~' complements the
    // right operand and overwrites the left.
    if (op == RULE_OP_COMPL || op == RULE_OP_BITOR || op == RULE_OP_BITAND || op == RULE_OP_NOCOMMON) {
        const uint64_t a = ReadUInt64(left.GetString());
        const uint64_t b = ReadUInt64(right.GetString());
        switch (op) {
        case RULE_OP_COMPL: WriteUInt64(left, ~b); break;
        case RULE_OP_BITOR: WriteUInt64(left, a | b); break;
        case RULE_OP_BITAND: WriteUInt64(left, a & b); break;
        default: SetText(left, (a & b) == 0 ? L"1" : L"0"); break;
        }
        return true;
    }

    const int32_t a = ReadInt32(left.GetString());
    const int32_t b = ReadInt32(right.GetString());
    int32_t r = 0;
    switch (op) {
    // Computed unsigned because signed overflow is undefined; the result wraps, so 2147483647 + 1
    // gives -2147483648.
    case RULE_OP_ADD: r = int32_t(uint32_t(a) + uint32_t(b)); break;
    case RULE_OP_SUB: r = int32_t(uint32_t(a) - uint32_t(b)); break;
    case RULE_OP_MUL: r = int32_t(uint32_t(a) * uint32_t(b)); break;
    // The fraction is cut off, so 2**-1 gives 0. A power outside the range, such as 2**31, becomes
    // INT32_MIN through ToInt32 and does not wrap as the operators above do.
    case RULE_OP_POW: r = ToInt32(std::trunc(std::pow(double(a), double(b)))); break;
    case RULE_OP_AND: r = a != 0 && b != 0; break;
    case RULE_OP_OR: r = a != 0 || b != 0; break;
    case RULE_OP_EQ: r = a == b; break;
    case RULE_OP_NE: r = a != b; break;
    case RULE_OP_LT: r = a < b; break;
    case RULE_OP_LE: r = a <= b; break;
    case RULE_OP_GT: r = a > b; break;
    case RULE_OP_GE: r = a >= b; break;
    default: r = 0; break;
    }
    WriteInt(left, r);
    return true;
}
