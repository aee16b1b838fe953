/*
 * Compares, matches, searches and trims wide texts, and fills or wipes fixed buffers.
 * CompareNoCase folds case and then orders by the locale the environment names, held per thread,
 * or by plain character values when there is none. The two unquoted functions share one quote rule
 * and track it from the start of the text, so they agree on what is quoted.
 */
#include "foundation/TextUtil.h"

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <cstdlib>
#include <string>

namespace {

// The locale the user's environment names for collation, opened on this
// thread and reopened when the environment names another one. The process
// locale is never changed.
class UserCollation {
public:
    ~UserCollation() { Close(); }

    // Takes the first non-empty of LC_ALL, LC_COLLATE and LANG. The handle stays owned here and a
    // later call may free it, so callers must not keep it.
    locale_t Get() {
        const char* name = std::getenv("LC_ALL");
        if (!name || !*name) name = std::getenv("LC_COLLATE");
        if (!name || !*name) name = std::getenv("LANG");
        const std::string wanted = name ? name : "";
        // m_opened also remembers a null result, so a name that failed to open is not tried again
        // until the environment changes.
        if (m_opened && wanted == m_name) return m_locale;
        Close();
        m_name = wanted;
        m_opened = true;
        // These names leave the locale null, which makes CompareNoCase compare character values.
        if (!wanted.empty() && wanted != "C" && wanted != "POSIX")
            m_locale = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, wanted.c_str(), locale_t(nullptr));
        return m_locale;
    }

private:
    void Close() {
        if (m_locale) freelocale(m_locale);
        m_locale = locale_t(nullptr);
        m_opened = false;
    }
    std::string m_name;
    bool m_opened = false;
    locale_t m_locale = locale_t(nullptr);
};

// Opened once and never freed, as it serves all threads. Null when the system lacks it; callers
// then use the process locale's functions.
locale_t Utf8Classes() {
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return loc;
}

std::wstring Fold(const CString& s, locale_t loc) {
    std::wstring out = s.str();
    for (wchar_t& c : out) c = loc ? wchar_t(towlower_l(wint_t(c), loc)) : wchar_t(towlower(wint_t(c)));
    return out;
}

// Looks back one character only, and i must be inside the text.
bool IsQuote(const std::wstring& s, size_t i) { return s[i] == L'"' && (i == 0 || s[i - 1] != L'\\'); }

// compare cuts the range at the end of s, so a part that runs past it simply differs; i must not
// exceed the length.
bool MatchesAt(const std::wstring& s, size_t i, const std::wstring& part) {
    return s.compare(i, part.size(), part) == 0;
}

}  // namespace

int CompareNoCase(const CString& a, const CString& b) {
    // Per thread, so that one thread's reopening cannot free a locale another is comparing with.
    thread_local UserCollation collation;
    const locale_t loc = collation.Get();
    const locale_t folding = loc ? loc : Utf8Classes();
    const std::wstring fa = Fold(a, folding);
    const std::wstring fb = Fold(b, folding);
    const int r = loc ? wcscoll_l(fa.c_str(), fb.c_str(), loc) : fa.compare(fb);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Backtracks to the last star alone. With "a*bc" and "abbc" the star first takes nothing, 'c'
// fails against the second 'b', the star then takes one 'b' and the rest matches.
bool MatchWildcard(const CString& pattern, const CString& text) {
    const std::wstring& p = pattern.str();
    const std::wstring& t = text.str();
    size_t pi = 0, ti = 0;
    size_t starP = std::wstring::npos, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == L'?' || (p[pi] != L'*' && p[pi] == t[ti]))) {
            ++pi;
            ++ti;
        } else if (pi < p.size() && p[pi] == L'*') {
            starP = pi++;
            starT = ti;
        } else if (starP != std::wstring::npos) {
            // Let the last '*' take one more character; earlier stars never need to.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == L'*') ++pi;
    // The text is used up, so whatever pattern remains after trailing stars means no match.
    return pi == p.size();
}

int FindUnquoted(const CString& text, const CString& part, int start) {
    const std::wstring& s = text.str();
    const std::wstring& w = part.str();
    if (start < 0 || size_t(start) >= s.size() || w.empty()) return -1;
    bool quoted = false;
    // Starts at 0 even for a later start, to know whether start lies inside quotes. Part b in a
    // "b" b is found at 6, also with start 3.
    for (size_t i = 0; i < s.size(); ++i) {
        // Tested before the quote is counted, so a part beginning with an opening quote can match.
        if (!quoted && i >= size_t(start) && MatchesAt(s, i, w)) return int(i);
        if (IsQuote(s, i)) quoted = !quoted;
    }
    return -1;
}

// Replacing x by y turns x "x" x into y "x" y. s refers to the buffer's own text, so the result is
// built apart and moved in after the loop.
void ReplaceUnquoted(CString& buffer, const CString& oldText, const CString& newText) {
    const std::wstring& s = std::as_const(buffer).str();
    const std::wstring& from = oldText.str();
    if (s.empty() || from.empty()) return;
    std::wstring out;
    out.reserve(s.size());
    bool quoted = false;
    bool changed = false;
    size_t i = 0;
    while (i < s.size()) {
        if (!quoted && MatchesAt(s, i, from)) {
            out += newText.str();
            // Quotes inside the replaced text still count as they stood.
            for (size_t k = i; k < i + from.size(); ++k)
                if (IsQuote(s, k)) quoted = !quoted;
            i += from.size();
            changed = true;
            continue;
        }
        if (IsQuote(s, i)) quoted = !quoted;
        out += s[i++];
    }
    if (changed) buffer = std::move(out);
}

// "-1.5", blanks and an empty text give false; "1e5" and "12,5" give true.
bool IsNonNumericText(const CString& text) {
    const locale_t loc = Utf8Classes();
    for (wchar_t c : text.str()) {
        if (c == L'.' || c == L'+' || c == L'-') continue;
        const wint_t w = wint_t(c);
        const bool letter = loc ? iswalpha_l(w, loc) : iswalpha(w);
        const bool punct = loc ? iswpunct_l(w, loc) : iswpunct(w);
        if (letter || punct) return true;
    }
    return false;
}

void CropTrailingZerosW(CString& text) {
    std::wstring& s = text.str();
    // Without a point the zeros count: "100" must stay, while "12.500" becomes "12.5" and "3.00"
    // becomes "3".
    if (s.find(L'.') == std::wstring::npos) return;
    while (!s.empty() && s.back() == L'0') s.pop_back();
    if (!s.empty() && s.back() == L'.') s.pop_back();
}

// Capacity 4 turns "abcdef" into "abc" and a terminator. A null text leaves the buffer all zeros.
void CopyBoundedText(wchar_t* buffer, size_t capacity, const wchar_t* text) {
    if (capacity == 0) return;
    size_t n = 0;
    if (text)
        while (n + 1 < capacity && text[n]) {
            buffer[n] = text[n];
            ++n;
        }
    for (size_t i = n; i < capacity; ++i) buffer[i] = 0;
}

void SecureZeroBytes(void* data, size_t bytes) {
    // Writes through volatile must be carried out, while a plain memset on a buffer about to go
    // away may be dropped.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (bytes--) *p++ = 0;
}
