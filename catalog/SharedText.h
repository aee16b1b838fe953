#pragma once
// A text of a catalog record that the records copied from it share until one
// of them is given a text of its own. The framework's string already shares
// its buffer between copies; this type keeps the record's field to the writes
// that give the holder its own text (assignment, +=, Empty), so no caller can
// lend the shared buffer out through a mutable reference, and each holder
// behaves as if it held a copy. A reference taken from one is good until that
// holder's text next changes.

#include <utility>

#include "platform/base/String.h"

class CSharedText {
public:
    CSharedText() = default;
    CSharedText(const CSharedText&) = default;
    CSharedText(CSharedText&&) noexcept = default;
    CSharedText& operator=(const CSharedText&) = default;
    CSharedText& operator=(CSharedText&&) noexcept = default;

    CSharedText& operator=(const CString& text) { m_text = text; return *this; }
    CSharedText& operator=(CString&& text) { return Set(std::move(text)); }
    CSharedText& operator=(const wchar_t* text) { return Set(CString(text)); }

    const CString& Get() const { return m_text; }
    operator const CString&() const { return Get(); }

    bool IsSharedWith(const CSharedText& other) const { return m_text.SharesBufferWith(other.m_text); }

    // The reading side of the framework's string.
    int GetLength() const { return Get().GetLength(); }
    bool IsEmpty() const { return Get().IsEmpty(); }
    const wchar_t* GetString() const { return Get().GetString(); }
    const std::wstring& str() const { return Get().str(); }
    wchar_t GetAt(int i) const { return Get().GetAt(i); }
    wchar_t operator[](int i) const { return Get().GetAt(i); }
    std::string ToUtf8() const { return Get().ToUtf8(); }
    int Compare(const wchar_t* s) const { return Get().Compare(s); }
    int CompareNoCase(const wchar_t* s) const { return Get().CompareNoCase(s); }
    CString Mid(int first) const { return Get().Mid(first); }
    CString Mid(int first, int count) const { return Get().Mid(first, count); }
    CString Left(int count) const { return Get().Left(count); }
    CString Right(int count) const { return Get().Right(count); }
    CString Tokenize(const wchar_t* tokens, int& start) const { return Get().Tokenize(tokens, start); }
    int Find(wchar_t ch, int start = 0) const { return Get().Find(ch, start); }
    int Find(const wchar_t* sub, int start = 0) const { return Get().Find(sub, start); }
    int ReverseFind(wchar_t ch) const { return Get().ReverseFind(ch); }

    // Changes: an own text from here on.
    void Empty() { m_text.Empty(); }
    CSharedText& operator+=(const CString& s) { m_text += s; return *this; }
    CSharedText& operator+=(const wchar_t* s) { m_text += s; return *this; }
    CSharedText& operator+=(wchar_t ch) { m_text += ch; return *this; }

    friend bool operator==(const CSharedText& a, const CSharedText& b) { return a.Get() == b.Get(); }
    friend bool operator==(const CSharedText& a, const CString& b) { return a.Get() == b; }
    friend bool operator==(const CString& a, const CSharedText& b) { return a == b.Get(); }
    friend bool operator==(const CSharedText& a, const wchar_t* b) { return a.Get() == b; }
    friend bool operator==(const wchar_t* a, const CSharedText& b) { return a == b.Get(); }
    friend bool operator!=(const CSharedText& a, const CSharedText& b) { return !(a == b); }
    friend bool operator!=(const CSharedText& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const CSharedText& b) { return !(a == b); }
    friend bool operator!=(const CSharedText& a, const wchar_t* b) { return !(a == b); }
    friend bool operator!=(const wchar_t* a, const CSharedText& b) { return !(a == b); }
    friend bool operator<(const CSharedText& a, const CSharedText& b) { return a.Get() < b.Get(); }
    friend bool operator>(const CSharedText& a, const CSharedText& b) { return a.Get() > b.Get(); }

    friend CString operator+(const CSharedText& a, const CString& b) { return a.Get() + b; }
    friend CString operator+(const CString& a, const CSharedText& b) { return a + b.Get(); }
    friend CString operator+(const CSharedText& a, const CSharedText& b) { return a.Get() + b.Get(); }
    friend CString operator+(const CSharedText& a, const wchar_t* b) { return a.Get() + b; }
    friend CString operator+(const wchar_t* a, const CSharedText& b) { return a + b.Get(); }
    friend CString operator+(const CSharedText& a, wchar_t b) { return a.Get() + b; }
    friend CString operator+(wchar_t a, const CSharedText& b) { return a + b.Get(); }

private:
    CSharedText& Set(CString&& text) {
        m_text = std::move(text);
        return *this;
    }

    CString m_text;
};
