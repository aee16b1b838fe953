#pragma once
// Wide text in the shape the system's code expects of the framework's string.
// Characters are wchar_t (UTF-32 here); lengths and positions count characters.
// Narrow text handed to a CString is UTF-8.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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

// The text lives in one reference-counted block: a copy shares the block, and
// the first write through any member unshares it. A text whose reference or
// buffer has been handed out (non-const str(), GetBuffer) is no longer shared
// by later copies, since its holder may write through it at any time; it
// keeps its one block until ReleaseBuffer. The empty text has no block.
class CString {
public:
    CString() noexcept = default;
    CString(const CString& s) : m_p(s.Share()) {}
    CString(CString&& s) noexcept : m_p(s.m_p) { s.m_p = nullptr; }
    CString& operator=(const CString& s) {
        if (m_p == s.m_p) return *this;
        if (m_p && m_p->lent) {
            // A lent text keeps its block, so a reference taken from it sees the new value.
            m_p->s = s.Text();
            return *this;
        }
        return AssignText(s);
    }
    CString& operator=(CString&& s) noexcept;
    ~CString() { Release(m_p); }

    CString(const wchar_t* s) : m_p(s && *s ? new Rep(s) : nullptr) {}
    CString(const wchar_t* s, int length) : m_p(s && length > 0 ? new Rep(std::wstring(s, size_t(length))) : nullptr) {}
    CString(const std::wstring& s) : m_p(s.empty() ? nullptr : new Rep(s)) {}
    CString(std::wstring&& s) : m_p(s.empty() ? nullptr : new Rep(std::move(s))) {}
    CString(std::wstring_view s) : m_p(s.empty() ? nullptr : new Rep(std::wstring(s))) {}
    CString(wchar_t ch, int repeat = 1) : m_p(repeat > 0 ? new Rep(std::wstring(size_t(repeat), ch)) : nullptr) {}
    // Narrow text is UTF-8.
    CString(const char* utf8);
    CString(const std::string& utf8);

    CString& operator=(const wchar_t* s) { Assign(s ? std::wstring_view(s) : std::wstring_view()); return *this; }
    CString& operator=(const std::wstring& s) { Assign(std::wstring_view(s)); return *this; }
    CString& operator=(wchar_t ch) { Assign(std::wstring_view(&ch, 1)); return *this; }
    CString& operator=(const char* utf8) { *this = CString(utf8); return *this; }

    // Access
    int GetLength() const { return m_p ? int(m_p->s.size()) : 0; }
    bool IsEmpty() const { return !m_p || m_p->s.empty(); }
    void Empty() {
        if (!m_p) return;
        if (Unique(m_p)) {
            m_p->s.clear();  // keeps the room, as the framework's string does
            return;
        }
        Release(m_p);
        m_p = nullptr;
    }
    const wchar_t* GetString() const { return m_p ? m_p->s.c_str() : L""; }
    operator const wchar_t*() const { return GetString(); }
    const std::wstring& str() const { return Text(); }
    // The reference escapes: the text stops being shared (see the class comment).
    std::wstring& str() { std::wstring& s = Own(); m_p->lent = true; return s; }
    wchar_t GetAt(int i) const;
    wchar_t operator[](int i) const { return GetAt(i); }
    void SetAt(int i, wchar_t ch);

    // Changes the text in place through f(std::wstring&), which must not keep
    // the reference; unlike non-const str() the text stays shareable.
    template <class F>
    decltype(auto) Edit(F&& f) { return f(Own()); }

    // Narrow forms
    std::string ToUtf8() const;
    static CString FromUtf8(std::string_view bytes);

    // Concatenation
    CString& operator+=(const CString& s) {
        if (m_p && &s != this && !s.IsEmpty() && !m_p->s.empty() && Unique(m_p)) {
            m_p->s += s.m_p->s;
            return *this;
        }
        return AppendText(s);
    }
    CString& operator+=(const wchar_t* s) { if (s && *s) Own() += s; return *this; }
    CString& operator+=(wchar_t ch) { Own() += ch; return *this; }
    CString& operator+=(const char* utf8) { return *this += CString(utf8); }
    void Append(const wchar_t* s) { *this += s; }
    void Append(const wchar_t* s, int n) { if (s && n > 0) Own().append(s, size_t(n)); }
    void AppendChar(wchar_t ch) { Own() += ch; }

    friend CString operator+(const CString& a, const CString& b) { return Join(a.str(), b.str()); }
    friend CString operator+(const CString& a, const wchar_t* b) { return Join(a.str(), b ? std::wstring_view(b) : std::wstring_view()); }
    friend CString operator+(const wchar_t* a, const CString& b) { return Join(a ? std::wstring_view(a) : std::wstring_view(), b.str()); }
    friend CString operator+(const CString& a, wchar_t b) { return Join(a.str(), std::wstring_view(&b, 1)); }
    friend CString operator+(wchar_t a, const CString& b) { return Join(std::wstring_view(&a, 1), b.str()); }

    // Comparison
    int Compare(const wchar_t* s) const { return str().compare(s ? s : L""); }
    int CompareNoCase(const wchar_t* s) const;
    friend bool operator==(const CString& a, const CString& b) { return a.m_p == b.m_p || a.str() == b.str(); }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.Compare(b) == 0; }
    friend bool operator==(const wchar_t* a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return a.Compare(b) != 0; }
    friend bool operator!=(const wchar_t* a, const CString& b) { return b.Compare(a) != 0; }
    friend bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }
    friend bool operator>(const CString& a, const CString& b) { return a.str() > b.str(); }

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
    // ReleaseBuffer(-1) takes the length up to the first NUL. Between the two the
    // text is not shared by copies; ReleaseBuffer makes it shareable again.
    wchar_t* GetBuffer(int minLength = 0);
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    // Formatting with the framework's wide conventions (see FormatWideV).
    template <class... Args>
    void Format(const wchar_t* format, const Args&... args) {
        Assign(FormatOf(format, args...));
    }
    template <class... Args>
    void AppendFormat(const wchar_t* format, const Args&... args) {
        std::wstring more = FormatOf(format, args...);
        if (!more.empty()) Own() += more;
    }
    template <class... Args>
    static std::wstring FormatOf(const wchar_t* format, const Args&... args) {
        const halcyrin_detail::FormatArg list[] = {Arg(args)..., halcyrin_detail::FormatArg{halcyrin_detail::FormatArg::Int}};
        return halcyrin_detail::FormatWideV(format, list, sizeof...(Args));
    }

    // Whether two texts hold one block (for tests of the sharing).
    bool SharesBufferWith(const CString& other) const { return m_p != nullptr && m_p == other.m_p; }

private:
    struct Rep {
        explicit Rep(const wchar_t* text) : s(text) {}
        explicit Rep(std::wstring_view text) : s(text) {}
        explicit Rep(const std::wstring& text) : s(text) {}
        explicit Rep(std::wstring&& text) noexcept : s(std::move(text)) {}
        std::atomic<int> refs{1};
        bool lent = false;  // a reference or buffer was handed out: never shared again
        std::wstring s;
    };

    static const std::wstring& EmptyText();
    const std::wstring& Text() const { return m_p ? m_p->s : EmptyText(); }
    static bool Unique(const Rep* p) { return p->refs.load(std::memory_order_acquire) == 1; }
    static void Release(Rep* p) noexcept {
        // The last holder frees without an atomic write: nobody else can take it.
        if (p && (Unique(p) || p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)) delete p;
    }
    // The block for a copy: this one, or a new one when it was lent.
    Rep* Share() const {
        if (!m_p || m_p->s.empty()) return nullptr;
        if (m_p->lent) return new Rep(m_p->s);
        m_p->refs.fetch_add(1, std::memory_order_relaxed);
        return m_p;
    }
    // This text's own block, unshared first; a block is made for the empty text.
    std::wstring& Own() {
        if (!m_p) m_p = new Rep(std::wstring());
        else if (!Unique(m_p)) Unshare();
        return m_p->s;
    }
    void Unshare();
    // Replaces the text; an owned block keeps its room (and any lent reference stays valid).
    void Assign(std::wstring_view text) {
        if (m_p && Unique(m_p)) m_p->s.assign(text);  // handles text inside our own block
        else AssignNew(text);
    }
    void AssignNew(std::wstring_view text);
    CString& AssignText(const CString& s);
    CString& AppendText(const CString& s);
    void Assign(std::wstring&& text);
    static CString Join(std::wstring_view a, std::wstring_view b);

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

    Rep* m_p = nullptr;
};

static_assert(sizeof(CString) == sizeof(void*));

// A CString built from a format, for expressions.
template <class... Args>
CString FormatString(const wchar_t* format, const Args&... args) {
    return CString(CString::FormatOf(format, args...));
}

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::wstring>()(s.str()); }
};
