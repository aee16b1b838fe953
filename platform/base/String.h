#pragma once
// Wide text in the shape the system's code expects of the framework's string.
// Characters are wchar_t (UTF-32 here); lengths and positions count characters.
// Narrow text handed to a CString is UTF-8.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace halcyrin_detail {

// One argument of a Format call, captured with its own type so that the
// conversion can check it and take its real width.
struct FormatArg {
    enum Kind { Int, Double, Wide, Narrow, Pointer };
    Kind kind;
    bool isSigned = false;
    int bits = 0;            // width of an integer argument
    int64_t i = 0;           // integers (unsigned ones stored bit for bit)
    double d = 0.0;
    const wchar_t* ws = nullptr;
    const char* ns = nullptr;
    const void* p = nullptr;

    template <class T>
    static FormatArg FromInt(T v) {
        FormatArg a{Int};
        a.isSigned = std::is_signed_v<T>;
        a.bits = int(sizeof(T) * 8);
        a.i = a.isSigned ? int64_t(v) : int64_t(uint64_t(v));
        return a;
    }
};

FormatArg MakeFormatArg(bool v);
inline FormatArg MakeFormatArg(char v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(signed char v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(unsigned char v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(wchar_t v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(char16_t v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(short v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(unsigned short v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(int v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(unsigned v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(long v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(unsigned long v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(long long v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(unsigned long long v) { return FormatArg::FromInt(v); }
inline FormatArg MakeFormatArg(float v) { FormatArg a{FormatArg::Double}; a.d = v; return a; }
inline FormatArg MakeFormatArg(double v) { FormatArg a{FormatArg::Double}; a.d = v; return a; }
inline FormatArg MakeFormatArg(const wchar_t* v) { FormatArg a{FormatArg::Wide}; a.ws = v; return a; }
inline FormatArg MakeFormatArg(wchar_t* v) { return MakeFormatArg(static_cast<const wchar_t*>(v)); }
inline FormatArg MakeFormatArg(const std::wstring& v) { return MakeFormatArg(v.c_str()); }
inline FormatArg MakeFormatArg(const char* v) { FormatArg a{FormatArg::Narrow}; a.ns = v; return a; }
inline FormatArg MakeFormatArg(char* v) { return MakeFormatArg(static_cast<const char*>(v)); }
inline FormatArg MakeFormatArg(const std::string& v) { return MakeFormatArg(v.c_str()); }
inline FormatArg MakeFormatArg(const void* v) { FormatArg a{FormatArg::Pointer}; a.p = v; return a; }
// A null pointer literal: "(null)" for %s, zero for %p.
inline FormatArg MakeFormatArg(std::nullptr_t) { return FormatArg{FormatArg::Pointer}; }
template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
FormatArg MakeFormatArg(E v) { return FormatArg::FromInt(static_cast<std::underlying_type_t<E>>(v)); }

// Formats with the framework's wide conventions; throws std::invalid_argument
// when a conversion does not fit its argument or an argument is missing.
std::wstring FormatWideV(const wchar_t* format, const FormatArg* args, size_t count);

}  // namespace halcyrin_detail

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;

    CString(const wchar_t* s) : m_s(s ? s : L"") {}
    CString(const wchar_t* s, int length) : m_s(s ? std::wstring(s, size_t(length < 0 ? 0 : length)) : std::wstring()) {}
    CString(const std::wstring& s) : m_s(s) {}
    CString(std::wstring&& s) : m_s(std::move(s)) {}
    CString(std::wstring_view s) : m_s(s) {}
    CString(wchar_t ch, int repeat = 1) : m_s(size_t(repeat < 0 ? 0 : repeat), ch) {}
    // Narrow text is UTF-8.
    CString(const char* utf8);
    CString(const std::string& utf8);

    CString& operator=(const wchar_t* s) { m_s = s ? s : L""; return *this; }
    CString& operator=(const std::wstring& s) { m_s = s; return *this; }
    CString& operator=(wchar_t ch) { m_s.assign(1, ch); return *this; }
    CString& operator=(const char* utf8) { *this = CString(utf8); return *this; }

    // Access
    int GetLength() const { return int(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    const wchar_t* GetString() const { return m_s.c_str(); }
    operator const wchar_t*() const { return m_s.c_str(); }
    const std::wstring& str() const { return m_s; }
    std::wstring& str() { return m_s; }
    wchar_t GetAt(int i) const;
    wchar_t operator[](int i) const { return GetAt(i); }
    void SetAt(int i, wchar_t ch);

    // Narrow forms
    std::string ToUtf8() const;
    static CString FromUtf8(std::string_view bytes);

    // Concatenation
    CString& operator+=(const CString& s) { m_s += s.m_s; return *this; }
    CString& operator+=(const wchar_t* s) { if (s) m_s += s; return *this; }
    CString& operator+=(wchar_t ch) { m_s += ch; return *this; }
    CString& operator+=(const char* utf8) { m_s += CString(utf8).m_s; return *this; }
    void Append(const wchar_t* s) { *this += s; }
    void Append(const wchar_t* s, int n) { if (s && n > 0) m_s.append(s, size_t(n)); }
    void AppendChar(wchar_t ch) { m_s += ch; }

    friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, const wchar_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, wchar_t b) { CString r(a); r += b; return r; }
    friend CString operator+(wchar_t a, const CString& b) { CString r(a); r += b; return r; }

    // Comparison
    int Compare(const wchar_t* s) const { return m_s.compare(s ? s : L""); }
    int CompareNoCase(const wchar_t* s) const;
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.Compare(b) == 0; }
    friend bool operator==(const wchar_t* a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_s != b.m_s; }
    friend bool operator!=(const CString& a, const wchar_t* b) { return a.Compare(b) != 0; }
    friend bool operator!=(const wchar_t* a, const CString& b) { return b.Compare(a) != 0; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }
    friend bool operator>(const CString& a, const CString& b) { return a.m_s > b.m_s; }

    // Extraction; positions and counts are clamped as the framework does.
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const wchar_t* set) const;
    CString SpanExcluding(const wchar_t* set) const;
    CString Tokenize(const wchar_t* tokens, int& start) const;

    // Search; -1 when not found.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t* set) const;

    // Editing
    int Replace(wchar_t from, wchar_t to);
    int Replace(const wchar_t* from, const wchar_t* to);
    int Remove(wchar_t ch);
    int Insert(int index, wchar_t ch);
    int Insert(int index, const wchar_t* s);
    int Delete(int index, int count = 1);
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(wchar_t ch);
    CString& Trim(const wchar_t* set);
    CString& TrimLeft();
    CString& TrimLeft(wchar_t ch);
    CString& TrimLeft(const wchar_t* set);
    CString& TrimRight();
    CString& TrimRight(wchar_t ch);
    CString& TrimRight(const wchar_t* set);

    // Raw buffer access: the buffer holds at least minLength characters plus a NUL;
    // ReleaseBuffer(-1) takes the length up to the first NUL.
    wchar_t* GetBuffer(int minLength = 0);
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    // Formatting with the framework's wide conventions (see FormatWideV).
    template <class... Args>
    void Format(const wchar_t* format, const Args&... args) {
        m_s = FormatOf(format, args...);
    }
    template <class... Args>
    void AppendFormat(const wchar_t* format, const Args&... args) {
        m_s += FormatOf(format, args...);
    }
    template <class... Args>
    static std::wstring FormatOf(const wchar_t* format, const Args&... args) {
        const halcyrin_detail::FormatArg list[] = {Arg(args)..., halcyrin_detail::FormatArg{halcyrin_detail::FormatArg::Int}};
        return halcyrin_detail::FormatWideV(format, list, sizeof...(Args));
    }

private:
    template <class T>
    static halcyrin_detail::FormatArg Arg(const T& v) {
        if constexpr (std::is_same_v<T, CString>) {
            return halcyrin_detail::MakeFormatArg(v.GetString());
        } else if constexpr (std::is_array_v<T>) {
            return halcyrin_detail::MakeFormatArg(static_cast<const std::remove_extent_t<T>*>(v));
        } else if constexpr (std::is_pointer_v<T> && !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char> &&
                             !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, wchar_t>) {
            return halcyrin_detail::MakeFormatArg(static_cast<const void*>(v));
        } else {
            return halcyrin_detail::MakeFormatArg(v);
        }
    }

    std::wstring m_s;
};

// A CString built from a format, for expressions.
template <class... Args>
CString FormatString(const wchar_t* format, const Args&... args) {
    return CString(CString::FormatOf(format, args...));
}

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::wstring>()(s.str()); }
};
