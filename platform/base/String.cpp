#include "platform/base/String.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cwchar>
#include <stdexcept>

#include "platform/base/CodePage.h"

namespace {

// Case mapping through one fixed UTF-8 locale object, never the process
// locale; a table for Latin-1 when the C library has no such locale.
locale_t CaseLocale() {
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

bool InSet(const wchar_t* set, wchar_t c) { return set && c != 0 && std::wcschr(set, c) != nullptr; }

const wchar_t* OrEmpty(const wchar_t* s) { return s ? s : L""; }

}  // namespace

CString::CString(const char* utf8) {
    if (utf8) m_s = Utf8ToWide(utf8);
}

CString::CString(const std::string& utf8) : m_s(Utf8ToWide(utf8)) {}

wchar_t CString::GetAt(int i) const {
    if (i < 0 || i >= GetLength()) throw std::out_of_range("CString::GetAt: index " + std::to_string(i) + " out of range");
    return m_s[size_t(i)];
}

void CString::SetAt(int i, wchar_t ch) {
    if (i < 0 || i >= GetLength()) throw std::out_of_range("CString::SetAt: index " + std::to_string(i) + " out of range");
    m_s[size_t(i)] = ch;
}

std::string CString::ToUtf8() const { return WideToUtf8(m_s); }

CString CString::FromUtf8(std::string_view bytes) { return CString(Utf8ToWide(bytes)); }

int CString::CompareNoCase(const wchar_t* s) const {
    s = OrEmpty(s);
    for (size_t i = 0;; ++i) {
        // s is read only up to its NUL: the loop ends there at the latest.
        wchar_t a = i < m_s.size() ? ToLower(m_s[i]) : 0;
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
    if (count > len - first) count = len - first;
    return CString(m_s.substr(size_t(first), size_t(count)));
}

CString CString::Left(int count) const {
    if (count < 0) count = 0;
    return CString(m_s.substr(0, size_t(std::min(count, GetLength()))));
}

CString CString::Right(int count) const {
    if (count < 0) count = 0;
    const int len = GetLength();
    if (count > len) count = len;
    return CString(m_s.substr(size_t(len - count)));
}

CString CString::SpanIncluding(const wchar_t* set) const {
    size_t n = 0;
    while (n < m_s.size() && InSet(set, m_s[n])) ++n;
    return CString(m_s.substr(0, n));
}

CString CString::SpanExcluding(const wchar_t* set) const {
    size_t n = 0;
    while (n < m_s.size() && !InSet(set, m_s[n])) ++n;
    return CString(m_s.substr(0, n));
}

CString CString::Tokenize(const wchar_t* tokens, int& start) const {
    const int len = GetLength();
    if (start < 0 || start >= len) {
        start = -1;
        return CString();
    }
    if (!tokens || !*tokens) {
        // The framework hands back the rest without moving on; moving to the
        // end keeps a caller's loop from running for ever.
        CString rest(m_s.substr(size_t(start)));
        start = len;
        return rest;
    }
    int from = start;
    while (from < len && InSet(tokens, m_s[size_t(from)])) ++from;
    if (from >= len) {
        start = -1;
        return CString();
    }
    int until = from;
    while (until < len && !InSet(tokens, m_s[size_t(until)])) ++until;
    start = until + 1;
    return CString(m_s.substr(size_t(from), size_t(until - from)));
}

int CString::Find(wchar_t ch, int start) const {
    if (start < 0 || start >= GetLength()) return -1;
    size_t pos = m_s.find(ch, size_t(start));
    return pos == std::wstring::npos ? -1 : int(pos);
}

int CString::Find(const wchar_t* sub, int start) const {
    if (!sub || start < 0 || start > GetLength()) return -1;
    size_t pos = m_s.find(sub, size_t(start));
    return pos == std::wstring::npos ? -1 : int(pos);
}

int CString::ReverseFind(wchar_t ch) const {
    size_t pos = m_s.rfind(ch);
    return pos == std::wstring::npos ? -1 : int(pos);
}

int CString::FindOneOf(const wchar_t* set) const {
    for (size_t i = 0; i < m_s.size(); ++i)
        if (InSet(set, m_s[i])) return int(i);
    return -1;
}

int CString::Replace(wchar_t from, wchar_t to) {
    if (from == to) return 0;
    int n = 0;
    for (wchar_t& c : m_s)
        if (c == from) { c = to; ++n; }
    return n;
}

int CString::Replace(const wchar_t* from, const wchar_t* to) {
    if (!from || !*from) return 0;
    const std::wstring_view f(from);
    const std::wstring_view t(OrEmpty(to));
    size_t pos = m_s.find(f);
    if (pos == std::wstring::npos) return 0;
    std::wstring out;
    out.reserve(m_s.size());
    size_t last = 0;
    int n = 0;
    while (pos != std::wstring::npos) {
        out.append(m_s, last, pos - last);
        out.append(t);
        last = pos + f.size();
        ++n;
        pos = m_s.find(f, last);
    }
    out.append(m_s, last, std::wstring::npos);
    m_s.swap(out);
    return n;
}

int CString::Remove(wchar_t ch) {
    const size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return int(before - m_s.size());
}

int CString::Insert(int index, wchar_t ch) {
    index = std::clamp(index, 0, GetLength());
    m_s.insert(size_t(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const wchar_t* s) {
    index = std::clamp(index, 0, GetLength());
    m_s.insert(size_t(index), OrEmpty(s));
    return GetLength();
}

int CString::Delete(int index, int count) {
    const int len = GetLength();
    if (index < 0) index = 0;
    if (count < 0) count = 0;
    if (index < len) {
        if (count > len - index) count = len - index;
        m_s.erase(size_t(index), size_t(count));
    }
    return GetLength();
}

CString& CString::MakeUpper() {
    for (wchar_t& c : m_s) c = ToUpper(c);
    return *this;
}

CString& CString::MakeLower() {
    for (wchar_t& c : m_s) c = ToLower(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(wchar_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const wchar_t* set) { return TrimRight(set).TrimLeft(set); }

CString& CString::TrimLeft() {
    size_t n = 0;
    while (n < m_s.size() && IsSpace(m_s[n])) ++n;
    m_s.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(wchar_t ch) {
    size_t n = 0;
    while (n < m_s.size() && m_s[n] == ch) ++n;
    m_s.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(const wchar_t* set) {
    size_t n = 0;
    while (n < m_s.size() && InSet(set, m_s[n])) ++n;
    m_s.erase(0, n);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = m_s.size();
    while (n > 0 && IsSpace(m_s[n - 1])) --n;
    m_s.resize(n);
    return *this;
}

CString& CString::TrimRight(wchar_t ch) {
    size_t n = m_s.size();
    while (n > 0 && m_s[n - 1] == ch) --n;
    m_s.resize(n);
    return *this;
}

CString& CString::TrimRight(const wchar_t* set) {
    size_t n = m_s.size();
    while (n > 0 && InSet(set, m_s[n - 1])) --n;
    m_s.resize(n);
    return *this;
}

wchar_t* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) m_s.resize(size_t(minLength), L'\0');
    return m_s.data();
}

wchar_t* CString::GetBufferSetLength(int length) {
    m_s.resize(size_t(length < 0 ? 0 : length), L'\0');
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0)
        newLength = int(std::wcslen(m_s.c_str()));
    else if (newLength > GetLength())
        newLength = GetLength();
    m_s.resize(size_t(newLength));
}
