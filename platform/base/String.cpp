/*
 * Carries out the CString work that is not inline: case mapping, assignment, extraction, search,
 * editing, trimming and raw buffers. Reads go through Text(), which also serves a text without a
 * block, and in-place edits go through Own(), which unshares the block first. GetBuffer and
 * non-const str() mark the block as lent; copies then get a block of their own and assignments
 * write into the lent one, until ReleaseBuffer clears the mark.
 */
#include "platform/base/String.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <utility>

#include "platform/base/CodePage.h"

namespace {

// Case mapping through one fixed UTF-8 locale object, never the process
// locale; a table for Latin-1 when the C library has no such locale.
locale_t CaseLocale() {
    // Made once on first use and kept; null when neither locale name exists, which sends ToUpper
    // and ToLower to their Latin-1 rules.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(nullptr));
        return l;
    }();
    return loc;
}

wchar_t ToUpper(wchar_t c) {
    if (c < 0x80) return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
    if (locale_t l = CaseLocale()) return wchar_t(towupper_l(wint_t(c), l));
    // Latin-1 letter pairs lie 32 apart, so 0xE9 becomes 0xC9. 0xF7 is the division sign and has
    // no pair; the upper case of 0xFF lies outside Latin-1.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return wchar_t(c - 32);
    if (c == 0xFF) return wchar_t(0x178);
    return c;
}

wchar_t ToLower(wchar_t c) {
    if (c < 0x80) return (c >= L'A' && c <= L'Z') ? wchar_t(c + 32) : c;
    if (locale_t l = CaseLocale()) return wchar_t(towlower_l(wint_t(c), l));
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return wchar_t(c + 32);
    if (c == 0x178) return wchar_t(0xFF);
    return c;
}

// Unicode White_Space, independent of the process locale.
bool IsSpace(wchar_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// wcschr also matches the terminator, so without the test for 0 a NUL inside a text would belong
// to every set.
bool InSet(const wchar_t* set, wchar_t c) { return set && c != 0 && std::wcschr(set, c) != nullptr; }

const wchar_t* OrEmpty(const wchar_t* s) { return s ? s : L""; }

}  // namespace

const std::wstring& CString::EmptyText() {
    static const std::wstring empty;
    return empty;
}

// Called from operator= once equal blocks and a lent target are dealt with.
CString& CString::AssignText(const CString& s) {
    if (m_p && s.m_p && s.m_p->lent && Unique(m_p)) {
        m_p->s = s.Text();  // a lent text is copied anyway: into our own room
        return *this;
    }
    Rep* old = m_p;
    // Share() may allocate and throw; the old block is released only afterwards, so a failure
    // leaves this text as it was.
    m_p = s.Share();
    Release(old);
    return *this;
}

CString& CString::operator=(CString&& s) noexcept {
    if (this == &s) return *this;
    // References to a lent text point into its block, so the block stays and only the characters
    // move over.
    if (m_p && m_p->lent) {
        // Only a block that s holds alone may be emptied by the move; a shared one still serves
        // other texts and is copied.
        if (s.m_p && Unique(s.m_p)) m_p->s = std::move(s.m_p->s);
        else m_p->s = s.Text();
        s.Empty();
        return *this;
    }
    Rep* old = m_p;
    m_p = s.m_p;
    s.m_p = nullptr;
    Release(old);
    return *this;
}

CString::CString(const char* utf8) {
    if (utf8 && *utf8) Assign(Utf8ToWide(utf8));
}

CString::CString(const std::string& utf8) {
    if (!utf8.empty()) Assign(Utf8ToWide(utf8));
}

// Needs a block. Our count on the old one is given up only after the copy, and the new block
// starts with one holder and not lent.
void CString::Unshare() {
    Rep* copy = new Rep(m_p->s);
    Release(m_p);
    m_p = copy;
}

void CString::AssignNew(std::wstring_view text) {
    // text may point into the old block, so that block is released only after the copy is made.
    Rep* old = m_p;
    m_p = text.empty() ? nullptr : new Rep(text);
    Release(old);
}

void CString::Assign(std::wstring&& text) {
    // A block held alone is kept even for an empty text; a shared one is given up, and an empty
    // text then leaves no block.
    if (m_p && Unique(m_p)) {
        if (m_p->lent) m_p->s.assign(text);  // keeps the lent room
        else m_p->s = std::move(text);
        return;
    }
    Rep* old = m_p;
    m_p = text.empty() ? nullptr : new Rep(std::move(text));
    Release(old);
}

CString CString::Join(std::wstring_view a, std::wstring_view b) {
    CString r;
    if (a.empty() && b.empty()) return r;
    std::wstring s;
    s.reserve(a.size() + b.size());
    s.append(a).append(b);
    r.m_p = new Rep(std::move(s));
    return r;
}

CString& CString::AppendText(const CString& s) {
    if (s.IsEmpty()) return *this;
    if (IsEmpty() && !(m_p && m_p->lent)) return *this = s;  // nothing to keep: share
    // Self-append works from a temporary copy, so the source does not change while the text grows.
    if (&s == this) {
        Own().append(std::wstring(s.Text()));
        return *this;
    }
    // When s shares our block, Own() moves this text to a copy first, so s keeps its old value.
    Own() += s.Text();
    return *this;
}

wchar_t CString::GetAt(int i) const {
    // An empty text fails this check for any index, so m_p is not null below.
    if (i < 0 || i >= GetLength()) throw std::out_of_range("CString::GetAt: index " + std::to_string(i) + " out of range");
    return m_p->s[size_t(i)];
}

void CString::SetAt(int i, wchar_t ch) {
    if (i < 0 || i >= GetLength()) throw std::out_of_range("CString::SetAt: index " + std::to_string(i) + " out of range");
    Own()[size_t(i)] = ch;
}

std::string CString::ToUtf8() const { return WideToUtf8(Text()); }

CString CString::FromUtf8(std::string_view bytes) { return CString(Utf8ToWide(bytes)); }

// Null compares as empty text. A NUL inside this text ends the comparison as well, so L"ab\0c"
// equals L"ab" here, unlike in Compare.
int CString::CompareNoCase(const wchar_t* s) const {
    s = OrEmpty(s);
    const std::wstring& m = Text();
    for (size_t i = 0;; ++i) {
        // s is read only up to its NUL: the loop ends there at the latest.
        wchar_t a = i < m.size() ? ToLower(m[i]) : 0;
        wchar_t b = ToLower(s[i]);
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    const int len = GetLength();
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    if (first >= len) return CString();
    // Comparing with len - first avoids the overflow that first + count could have: Mid(2,
    // INT_MAX) of "hello" takes 3 characters, "llo".
    if (count > len - first) count = len - first;
    // The whole text goes back as a copy of this object, which shares the block unless it is lent.
    if (first == 0 && count == len) return *this;
    return CString(std::wstring_view(Text()).substr(size_t(first), size_t(count)));
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
    if (count < 0) count = 0;
    const int len = GetLength();
    if (count > len) count = len;
    return Mid(len - count, count);
}

CString CString::SpanIncluding(const wchar_t* set) const {
    const std::wstring& m = Text();
    size_t n = 0;
    while (n < m.size() && InSet(set, m[n])) ++n;
    return Left(int(n));
}

// A null set excludes nothing and gives the whole text, where SpanIncluding gives an empty one.
CString CString::SpanExcluding(const wchar_t* set) const {
    const std::wstring& m = Text();
    size_t n = 0;
    while (n < m.size() && !InSet(set, m[n])) ++n;
    return Left(int(n));
}

// start carries the position between calls and becomes -1 when no token is left, so a loop should
// test start. For "a,,b" split at "," the calls give "a" with start 2, "b" with start 5, then an
// empty text with start -1. Runs of separators make no empty tokens.
CString CString::Tokenize(const wchar_t* tokens, int& start) const {
    const std::wstring& m = Text();
    const int len = GetLength();
    if (start < 0 || start >= len) {
        start = -1;
        return CString();
    }
    if (!tokens || !*tokens) {
        // The framework hands back the rest without moving on; moving to the
        // end keeps a caller's loop from running for ever.
        CString rest = Mid(start);
        start = len;
        return rest;
    }
    int from = start;
    while (from < len && InSet(tokens, m[size_t(from)])) ++from;
    if (from >= len) {
        start = -1;
        return CString();
    }
    int until = from;
    while (until < len && !InSet(tokens, m[size_t(until)])) ++until;
    // Steps over the separator that ended the token; after the last token this lies past the end,
    // which the next call answers with -1.
    start = until + 1;
    return Mid(from, until - from);
}

int CString::Find(wchar_t ch, int start) const {
    // start must lie inside the text, which also guarantees a block for m_p below.
    if (start < 0 || start >= GetLength()) return -1;
    size_t pos = m_p->s.find(ch, size_t(start));
    return pos == std::wstring::npos ? -1 : int(pos);
}

int CString::Find(const wchar_t* sub, int start) const {
    // Here start may equal the length, so an empty sub is found at the very end: Find(L"", 3) in
    // "abc" gives 3.
    if (!sub || start < 0 || start > GetLength()) return -1;
    size_t pos = Text().find(sub, size_t(start));
    return pos == std::wstring::npos ? -1 : int(pos);
}

int CString::ReverseFind(wchar_t ch) const {
    size_t pos = Text().rfind(ch);
    return pos == std::wstring::npos ? -1 : int(pos);
}

int CString::FindOneOf(const wchar_t* set) const {
    const std::wstring& m = Text();
    for (size_t i = 0; i < m.size(); ++i)
        if (InSet(set, m[i])) return int(i);
    return -1;
}

// Editing members look before they write, so a shared text that the edit
// leaves as it is stays shared.

int CString::Replace(wchar_t from, wchar_t to) {
    if (from == to) return 0;
    // The position stays right after Own(), since unsharing copies the text unchanged.
    const size_t first = Text().find(from);
    if (first == std::wstring::npos) return 0;
    int n = 0;
    std::wstring& m = Own();
    for (size_t i = first; i < m.size(); ++i)
        if (m[i] == from) { m[i] = to; ++n; }
    return n;
}

int CString::Replace(const wchar_t* from, const wchar_t* to) {
    if (!from || !*from) return 0;
    const std::wstring_view f(from);
    const std::wstring_view t(OrEmpty(to));
    // The result is built apart and this text is left alone until Assign, so from and to may point
    // into it.
    const std::wstring& m = Text();
    size_t pos = m.find(f);
    if (pos == std::wstring::npos) return 0;
    std::wstring out;
    out.reserve(m.size());
    size_t last = 0;
    int n = 0;
    while (pos != std::wstring::npos) {
        out.append(m, last, pos - last);
        out.append(t);
        // The search goes on behind the match and does not look at inserted text: replacing "aa"
        // by "b" in "aaa" gives "ba" and a count of 1.
        last = pos + f.size();
        ++n;
        pos = m.find(f, last);
    }
    out.append(m, last, std::wstring::npos);
    Assign(std::move(out));
    return n;
}

int CString::Remove(wchar_t ch) {
    if (Text().find(ch) == std::wstring::npos) return 0;
    std::wstring& m = Own();
    const size_t before = m.size();
    m.erase(std::remove(m.begin(), m.end(), ch), m.end());
    return int(before - m.size());
}

int CString::Insert(int index, wchar_t ch) {
    // Positions outside the text are clamped: a negative index inserts at the front, one past the
    // end appends.
    index = std::clamp(index, 0, GetLength());
    Own().insert(size_t(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const wchar_t* s) {
    index = std::clamp(index, 0, GetLength());
    if (s && *s) Own().insert(size_t(index), s);
    return GetLength();
}

int CString::Delete(int index, int count) {
    const int len = GetLength();
    if (index < 0) index = 0;
    if (count < 0) count = 0;
    if (index < len && count > 0) {
        if (count > len - index) count = len - index;
        Own().erase(size_t(index), size_t(count));
    }
    return GetLength();
}

namespace {

// Skips ahead to the first character the mapping changes and asks for a writable text only then.
// own is passed in because Own() is private and only a lambda written inside a member can reach
// it.
template <class Map>
void MapCase(CString& text, std::wstring& (*own)(CString&), Map map) {
    // as_const picks the const str(); the other one would unshare the text and mark it as lent.
    const std::wstring& m = std::as_const(text).str();
    size_t i = 0;
    while (i < m.size() && map(m[i]) == m[i]) ++i;
    if (i == m.size()) return;
    // own() may release the block m refers to, so only w is used from here on.
    std::wstring& w = own(text);
    for (; i < w.size(); ++i) w[i] = map(w[i]);
}

}  // namespace

CString& CString::MakeUpper() {
    MapCase(*this, [](CString& s) -> std::wstring& { return s.Own(); }, ToUpper);
    return *this;
}

CString& CString::MakeLower() {
    MapCase(*this, [](CString& s) -> std::wstring& { return s.Own(); }, ToLower);
    return *this;
}

CString& CString::MakeReverse() {
    if (GetLength() > 1) {
        std::wstring& m = Own();
        std::reverse(m.begin(), m.end());
    }
    return *this;
}

// The right end goes first, so TrimLeft has fewer characters to shift.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(wchar_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const wchar_t* set) { return TrimRight(set).TrimLeft(set); }

namespace {

// How many characters drop(c) takes from the start, and how many it leaves from the end.
template <class Pred>
size_t LeadCount(const std::wstring& m, Pred drop) {
    size_t n = 0;
    while (n < m.size() && drop(m[n])) ++n;
    return n;
}

// Gives a length to resize to: for "ab  " with spaces dropped it is 2.
template <class Pred>
size_t KeptLength(const std::wstring& m, Pred drop) {
    size_t n = m.size();
    while (n > 0 && drop(m[n - 1])) --n;
    return n;
}

}  // namespace

CString& CString::TrimLeft() {
    if (size_t n = LeadCount(Text(), IsSpace)) Own().erase(0, n);
    return *this;
}

CString& CString::TrimLeft(wchar_t ch) {
    if (size_t n = LeadCount(Text(), [ch](wchar_t c) { return c == ch; })) Own().erase(0, n);
    return *this;
}

// A null or empty set matches nothing, so the text stays as it is.
CString& CString::TrimLeft(const wchar_t* set) {
    if (size_t n = LeadCount(Text(), [set](wchar_t c) { return InSet(set, c); })) Own().erase(0, n);
    return *this;
}

CString& CString::TrimRight() {
    const size_t n = KeptLength(Text(), IsSpace);
    if (n != size_t(GetLength())) Own().resize(n);
    return *this;
}

CString& CString::TrimRight(wchar_t ch) {
    const size_t n = KeptLength(Text(), [ch](wchar_t c) { return c == ch; });
    if (n != size_t(GetLength())) Own().resize(n);
    return *this;
}

CString& CString::TrimRight(const wchar_t* set) {
    const size_t n = KeptLength(Text(), [set](wchar_t c) { return InSet(set, c); });
    if (n != size_t(GetLength())) Own().resize(n);
    return *this;
}

// GetLength() reports the enlarged size until ReleaseBuffer. With "abc", GetBuffer(10) makes the
// length 10; after the caller writes "hello" and a NUL, ReleaseBuffer() cuts it to 5.
wchar_t* CString::GetBuffer(int minLength) {
    std::wstring& m = str();  // lends the block
    if (minLength > int(m.size())) m.resize(size_t(minLength), L'\0');
    return m.data();
}

wchar_t* CString::GetBufferSetLength(int length) {
    std::wstring& m = str();
    // Sets the exact length: a longer text is cut, a shorter one is filled with NULs, and a
    // negative length counts as 0.
    m.resize(size_t(length < 0 ? 0 : length), L'\0');
    return m.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (!m_p) return;
    // A lent block has one holder, so Own() returns it as it is, with what the caller wrote.
    std::wstring& m = Own();
    // The string's own terminator bounds the search when the caller filled the whole buffer. A
    // given length beyond the buffer is cut to its size.
    if (newLength < 0)
        newLength = int(std::wcslen(m.c_str()));
    else if (newLength > int(m.size()))
        newLength = int(m.size());
    m.resize(size_t(newLength));
    // Copies share the block again from here, so a pointer from GetBuffer must no longer be
    // written through.
    m_p->lent = false;
}
