#pragma once
// A text of a catalog record that the records copied from it share until one
// of them is given a text of its own. Copying one is a reference count; any
// change replaces the shared text by an own one and leaves every other holder
// as it was, so each behaves as if it held a copy. A reference taken from one
// is good until that holder's text next changes.

#include <memory>
#include <utility>

#include "platform/base/String.h"

class CSharedText {
public:
    CSharedText() = default;
    CSharedText(const CSharedText&) = default;
    CSharedText(CSharedText&&) noexcept = default;
    CSharedText& operator=(const CSharedText&) = default;
    CSharedText& operator=(CSharedText&&) noexcept = default;

    CSharedText& operator=(const CString& text) {
        if (m_text && m_text.use_count() == 1) {
            *m_text = text;  // an own text stays the same object, as a plain text would
        } else if (text.IsEmpty()) {
            m_text.reset();
        } else {
            m_text = std::make_shared<CString>(text);
        }
        return *this;
    }
    CSharedText& operator=(CString&& text) { return Set(std::move(text)); }
    CSharedText& operator=(const wchar_t* text) { return Set(CString(text)); }

    const CString& Get() const { return m_text ? *m_text : EmptyText(); }
    operator const CString&() const { return Get(); }

    bool IsSharedWith(const CSharedText& other) const { return m_text && m_text == other.m_text; }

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
    CString SpanIncluding(const wchar_t* set) const { return Get().SpanIncluding(set); }
    CString SpanExcluding(const wchar_t* set) const { return Get().SpanExcluding(set); }
    CString Tokenize(const wchar_t* tokens, int& start) const { return Get().Tokenize(tokens, start); }
    int Find(wchar_t ch, int start = 0) const { return Get().Find(ch, start); }
    int Find(const wchar_t* sub, int start = 0) const { return Get().Find(sub, start); }
    int ReverseFind(wchar_t ch) const { return Get().ReverseFind(ch); }
    int FindOneOf(const wchar_t* set) const { return Get().FindOneOf(set); }

    // Changes: an own text from here on.
    void Empty() { Set(CString()); }
    CSharedText& operator+=(const CString& s) { return Set(Get() + s); }
    CSharedText& operator+=(const wchar_t* s) { return Set(Get() + s); }
    CSharedText& operator+=(wchar_t ch) { return Set(Get() + ch); }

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
        // A shared text is let go; an empty one is held by nobody.
        if (m_text && m_text.use_count() == 1)
            *m_text = std::move(text);
        else if (text.IsEmpty())
            m_text.reset();
        else
            m_text = std::make_shared<CString>(std::move(text));
        return *this;
    }
    static const CString& EmptyText() {
        static const CString kEmpty;
        return kEmpty;
    }

    std::shared_ptr<CString> m_text;
};
