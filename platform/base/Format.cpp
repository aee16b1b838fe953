// The framework's wide printf conventions, always with '.' as the decimal
// point: numbers go through std::to_chars, and the few forms it cannot give
// ('#' on floating point, %a) through snprintf under a cached "C" locale.

#include <locale.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/base/String.h"

namespace halcyrin_detail {

// A bool travels as a plain int, so true prints as 1 under %d and is refused by %s.
FormatArg MakeFormatArg(bool v) { return FormatArg::FromInt(int(v)); }

namespace {

// One parsed conversion. ParseSpec starts from a fresh one each time, so no flag or width carries
// over to the next conversion.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int prec = -1;  // -1: none
    wchar_t conv = 0;
};

// Bounds width and precision, whether written out or passed through '*'. It limits the padding one
// conversion can ask for and keeps the digit loop in ParseSpec inside int: the largest value
// reached before its check is 1048576 * 10 + 9.
constexpr int kMaxWidth = 1 << 20;

// Created on first use and kept for the life of the process, so a conversion does not build a
// locale of its own.
locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

const char* KindName(const FormatArg& a) {
    switch (a.kind) {
    case FormatArg::Int: return "an integer";
    case FormatArg::Double: return "a floating-point number";
    case FormatArg::Wide: return "a wide string";
    case FormatArg::Narrow: return "a narrow string";
    case FormatArg::Pointer: return "a pointer";
    }
    return "an unknown value";
}

// State of one formatting run. Next hands out arguments strictly left to right, ParseSpec fills
// m_spec, and the Do methods read m_spec and append to m_out. The format and the argument array
// are borrowed and must outlive Run.
class Formatter {
public:
    Formatter(const wchar_t* format, const FormatArg* args, size_t count)
        : m_format(format), m_args(args), m_count(count) {}

    std::wstring Run();

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::invalid_argument("Format \"" + WideToUtf8(m_format) + "\": " + what);
    }
    // Expects Next to have run already: m_next then equals the 1-based position of the argument
    // just taken. m_spec must hold the current conversion, since its letter goes into the message.
    [[noreturn]] void Mismatch(const FormatArg& a, const char* expected) const {
        Fail("argument " + std::to_string(m_next) + " (%" + WideToUtf8(std::wstring(1, m_spec.conv)) + ") expects " +
             expected + ", got " + KindName(a));
    }
    const FormatArg& Next() {
        if (m_next >= m_count)
            Fail("missing argument " + std::to_string(m_next + 1));
        return m_args[m_next++];
    }
    // Takes a '*' value from the same sequence as the ordinary arguments, so "%*.*f" consumes
    // width, precision and then the number. The range is checked before narrowing to int, and its
    // symmetric limits let ParseSpec negate the result.
    int NextInt() {
        const FormatArg& a = Next();
        if (a.kind != FormatArg::Int) Fail("argument " + std::to_string(m_next) + " for '*' expects an integer, got " + KindName(a));
        const int64_t v = a.i;  // an unsigned value past INT64_MAX reads negative and fails below
        if (v > kMaxWidth || v < -kMaxWidth) Fail("width or precision " + std::to_string(v) + " out of range");
        return int(v);
    }

    const wchar_t* ParseSpec(const wchar_t* p);
    // Widens byte by byte, which is right only for the ASCII that number formatting yields; text
    // arguments go through EmitText.
    void AppendAscii(const char* s, size_t n) {
        size_t at = m_out.size();
        m_out.resize(at + n);
        for (size_t i = 0; i < n; ++i) m_out[at + i] = wchar_t(static_cast<unsigned char>(s[i]));
    }
    void Emit(std::string_view prefix, size_t zeros, std::string_view body, bool zeroPad);
    void EmitText(const wchar_t* s, size_t n);
    void DoInt(const FormatArg& a);
    void DoFloat(double v);
    void DoFloatPrintf(double v);
    void DoText(const FormatArg& a);
    void DoChar(const FormatArg& a);
    void DoPointer(const FormatArg& a);

    const wchar_t* m_format;
    const FormatArg* m_args;
    size_t m_count;
    size_t m_next = 0;
    Spec m_spec;
    std::wstring m_out;
};

const wchar_t* Formatter::ParseSpec(const wchar_t* p) {
    Spec s;
    // Every leading 0 is consumed here as a flag, so the width starts at a nonzero digit: "%-08d"
    // gives left, zero and width 8.
    for (;; ++p) {
        if (*p == L'-') s.left = true;
        else if (*p == L'+') s.plus = true;
        else if (*p == L' ') s.space = true;
        else if (*p == L'#') s.alt = true;
        else if (*p == L'0') s.zero = true;
        else break;
    }
    auto number = [&](const wchar_t*& q) {
        int v = 0;
        while (*q >= L'0' && *q <= L'9') {
            v = v * 10 + (*q++ - L'0');
            if (v > kMaxWidth) Fail("width or precision out of range");
        }
        return v;
    };
    if (*p == L'*') {
        ++p;
        int w = NextInt();
        // A negative '*' width means left alignment: -8 acts like a written "-8".
        if (w < 0) {
            s.left = true;
            w = -w;
        }
        s.width = w;
    } else {
        s.width = number(p);
    }
    if (*p == L'.') {
        ++p;
        if (*p == L'*') {
            ++p;
            int pr = NextInt();
            // A negative '*' precision counts as none given, which differs from 0: %f then falls
            // back to six decimals.
            s.prec = pr < 0 ? -1 : pr;
        } else {
            s.prec = number(p);  // a bare '.' is 0
        }
    }
    // Length prefixes are accepted and ignored: the argument's own type sets the width.
    for (;;) {
        if (*p == L'h' || *p == L'l' || *p == L'L' || *p == L'z' || *p == L'j' || *p == L't' || *p == L'w') {
            ++p;
        } else if (*p == L'I') {
            ++p;
            // The digits must go together with the I, or the 6 of "%I64d" would be taken for the
            // conversion letter.
            if ((p[0] == L'3' && p[1] == L'2') || (p[0] == L'6' && p[1] == L'4')) p += 2;
        } else {
            break;
        }
    }
    if (*p == 0) Fail("incomplete conversion at the end");
    s.conv = *p++;
    m_spec = s;
    return p;
}

// Lays out one number as spaces, prefix, zero fill, precision zeros, body, trailing spaces. Zero
// fill goes after the prefix so that the sign stays in front: %+06d of 42 has length 3 and pad 3,
// giving "+00042". Left alignment overrides the zero flag.
void Formatter::Emit(std::string_view prefix, size_t zeros, std::string_view body, bool zeroPad) {
    const size_t len = prefix.size() + zeros + body.size();
    // Compared before subtracting, because the unsigned difference would wrap when the text is
    // longer than the width.
    const size_t pad = size_t(m_spec.width) > len ? size_t(m_spec.width) - len : 0;
    const bool zeroFill = zeroPad && m_spec.zero && !m_spec.left;
    if (!m_spec.left && !zeroFill) m_out.append(pad, L' ');
    AppendAscii(prefix.data(), prefix.size());
    if (zeroFill) m_out.append(pad, L'0');
    m_out.append(zeros, L'0');
    AppendAscii(body.data(), body.size());
    if (m_spec.left) m_out.append(pad, L' ');
}

void Formatter::EmitText(const wchar_t* s, size_t n) {
    const size_t pad = size_t(m_spec.width) > n ? size_t(m_spec.width) - n : 0;
    if (!m_spec.left) m_out.append(pad, L' ');
    m_out.append(s, n);
    if (m_spec.left) m_out.append(pad, L' ');
}

void Formatter::DoInt(const FormatArg& a) {
    if (a.kind != FormatArg::Int) Mismatch(a, "an integer");
    // Narrower arguments are promoted to int as they would be through varargs.
    const int bits = a.bits < 32 ? 32 : a.bits;
    uint64_t pattern = uint64_t(a.i);
    // Cuts off the sign extension above the argument's own width, so a 32-bit -1 prints under %x
    // as ffffffff and not as sixteen digits.
    if (bits < 64) pattern &= (uint64_t(1) << bits) - 1;
    const wchar_t c = m_spec.conv;
    bool negative = false;
    uint64_t mag = pattern;
    unsigned base = 10;
    if (c == L'd' || c == L'i') {
        int64_t v = bits < 64 ? int64_t(int32_t(uint32_t(pattern))) : int64_t(pattern);
        negative = v < 0;
        // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude 2^63 does not fit
        // in int64_t.
        mag = negative ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    } else if (c == L'o') {
        base = 8;
    } else if (c == L'x' || c == L'X') {
        base = 16;
    }
    const char* digitSet = c == L'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char buf[32];
    char* end = buf + sizeof buf;
    char* q = end;
    // Zero with an explicit precision of 0 yields no digits at all; otherwise the do loop gives
    // zero its single digit.
    if (!(mag == 0 && m_spec.prec == 0)) {
        do {
            *--q = digitSet[mag % base];
            mag /= base;
        } while (mag);
    }
    const size_t digits = size_t(end - q);
    size_t zeros = m_spec.prec > 0 && size_t(m_spec.prec) > digits ? size_t(m_spec.prec) - digits : 0;
    std::string_view prefix;
    if (c == L'd' || c == L'i') {
        if (negative) prefix = "-";
        else if (m_spec.plus) prefix = "+";
        else if (m_spec.space) prefix = " ";
    } else if (m_spec.alt) {
        // '#' with octal guarantees a leading 0 but adds none where one is present: 8 becomes
        // "010", 0 stays "0", and 0 under "%#.0o" gets its only digit here. The digits == 0 test
        // comes first because q then points past the buffer.
        if (base == 8 && zeros == 0 && (digits == 0 || *q != '0')) zeros = 1;
        if (base == 16 && pattern != 0) prefix = c == L'X' ? "0X" : "0x";
    }
    // An explicit precision switches the zero flag off: %08.3d of 5 gives "005" after five spaces.
    Emit(prefix, zeros, std::string_view(q, digits), m_spec.prec < 0);
}

// Rebuilds the conversion as a narrow printf format and lets snprintf do sign, width and padding,
// so the result is appended directly instead of through Emit. Length prefixes are gone by now,
// which suits a double.
void Formatter::DoFloatPrintf(double v) {
    char spec[16];
    char* s = spec;
    *s++ = '%';
    if (m_spec.left) *s++ = '-';
    if (m_spec.plus) *s++ = '+';
    if (m_spec.space) *s++ = ' ';
    if (m_spec.alt) *s++ = '#';
    if (m_spec.zero) *s++ = '0';
    *s++ = '*';
    if (m_spec.prec >= 0) {
        *s++ = '.';
        *s++ = '*';
    }
    *s++ = char(m_spec.conv);
    *s = 0;
    // uselocale affects only the calling thread. The old locale is put back before the error check
    // below, since Fail throws and would otherwise leave the thread in the "C" locale.
    locale_t old = uselocale(CLocale());
    char small[512];
    std::string big;
    int n = m_spec.prec >= 0 ? std::snprintf(small, sizeof small, spec, m_spec.width, m_spec.prec, v)
                             : std::snprintf(small, sizeof small, spec, m_spec.width, v);
    const char* text = small;
    // snprintf returns the length without the terminator, so 512 already means truncation and the
    // retry needs n + 1 bytes.
    if (n >= int(sizeof small)) {
        big.resize(size_t(n) + 1);
        n = m_spec.prec >= 0 ? std::snprintf(big.data(), big.size(), spec, m_spec.width, m_spec.prec, v)
                             : std::snprintf(big.data(), big.size(), spec, m_spec.width, v);
        text = big.data();
    }
    uselocale(old);
    if (n < 0) Fail("cannot format a floating-point number");
    AppendAscii(text, size_t(n));
}

void Formatter::DoFloat(double v) {
    const wchar_t c = m_spec.conv;
    const bool upper = c == L'F' || c == L'E' || c == L'G' || c == L'A';
    std::string_view sign;
    // signbit, unlike v < 0, also sees the sign of negative zero, so -0.0 prints as "-0.000000".
    // The digits are later made from fabs(v), with the sign handed to Emit as prefix.
    if (std::signbit(v)) sign = "-";
    else if (m_spec.plus) sign = "+";
    else if (m_spec.space) sign = " ";
    if (!std::isfinite(v)) {
        const char* body = std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        // Infinities and NaN are padded with spaces even under the zero flag: %05f of infinity
        // gives two spaces and "inf".
        Emit(sign, 0, body, false);
        return;
    }
    if (m_spec.alt || c == L'a' || c == L'A') {
        DoFloatPrintf(v);
        return;
    }
    const int prec = m_spec.prec < 0 ? 6 : m_spec.prec;
    const std::chars_format fmt = (c == L'f' || c == L'F') ? std::chars_format::fixed
                                  : (c == L'e' || c == L'E') ? std::chars_format::scientific
                                                             : std::chars_format::general;
    // Fixed notation of the largest double has 309 digits before the point.
    char small[512];
    std::string big;
    char* buf = small;
    size_t cap = sizeof small;
    // Fixed notation needs at most 309 digits, a point and prec decimals, so prec + 330 leaves
    // some room. The stack buffer serves up to a precision of 182.
    if (size_t(prec) + 330 > cap) {
        big.resize(size_t(prec) + 330);
        buf = big.data();
        cap = big.size();
    }
    auto r = std::to_chars(buf, buf + cap, std::fabs(v), fmt, prec);
    if (r.ec != std::errc()) Fail("cannot format a floating-point number");
    if (upper)
        for (char* q = buf; q != r.ptr; ++q)
            if (*q == 'e') *q = 'E';
    Emit(sign, 0, std::string_view(buf, size_t(r.ptr - buf)), true);
}

void Formatter::DoText(const FormatArg& a) {
    const wchar_t* s = nullptr;
    // Declared outside the branches because s may point into it until EmitText has copied the
    // text.
    std::wstring decoded;
    if (a.kind == FormatArg::Wide) {
        s = a.ws;
    } else if (a.kind == FormatArg::Narrow) {
        if (a.ns) {
            decoded = Utf8ToWide(a.ns);
            s = decoded.c_str();
        }
    } else if (!(a.kind == FormatArg::Pointer && a.p == nullptr)) {
        Mismatch(a, "a string");
    }
    if (!s) s = L"(null)";
    size_t n = 0;
    // The count is tested before the character, so a wide buffer without a terminator works if the
    // precision covers no more than its length. Precision counts wchar_t after decoding, and cuts
    // "(null)" too.
    if (m_spec.prec >= 0) {
        while (n < size_t(m_spec.prec) && s[n]) ++n;
    } else {
        n = std::char_traits<wchar_t>::length(s);
    }
    EmitText(s, n);
}

void Formatter::DoChar(const FormatArg& a) {
    if (a.kind != FormatArg::Int) Mismatch(a, "a character");
    // A narrow char is a byte: its code, not its sign-extended value.
    wchar_t ch = a.bits == 8 ? wchar_t(uint8_t(a.i)) : wchar_t(a.i);
    // The length is explicit, so character 0 is appended as a real element of the result.
    EmitText(&ch, 1);
}

void Formatter::DoPointer(const FormatArg& a) {
    uintptr_t v;
    if (a.kind == FormatArg::Pointer) v = reinterpret_cast<uintptr_t>(a.p);
    else if (a.kind == FormatArg::Wide) v = reinterpret_cast<uintptr_t>(a.ws);
    else if (a.kind == FormatArg::Narrow) v = reinterpret_cast<uintptr_t>(a.ns);
    else Mismatch(a, "a pointer");
    // As the framework prints it: every hex digit of the address, upper case.
    char buf[2 * sizeof(uintptr_t)];
    // Fills from the last digit backwards, four bits at a time, which keeps the leading zeros: 16
    // digits for a 64-bit address.
    for (size_t i = sizeof buf; i-- > 0; v >>= 4) buf[i] = "0123456789ABCDEF"[v & 0xF];
    Emit({}, 0, std::string_view(buf, sizeof buf), false);
}

// Copies literal text up to each '%', parses the conversion and dispatches on its letter.
// Arguments left over at the end are ignored. The result is moved out of m_out, so a Formatter
// serves for one run.
std::wstring Formatter::Run() {
    if (!m_format) Fail("no format");
    const wchar_t* p = m_format;
    m_out.reserve(std::char_traits<wchar_t>::length(p) + 16);
    while (*p) {
        const wchar_t* start = p;
        while (*p && *p != L'%') ++p;
        m_out.append(start, size_t(p - start));
        if (!*p) break;
        ++p;
        if (*p == L'%') {
            m_out.push_back(L'%');
            ++p;
            continue;
        }
        p = ParseSpec(p);
        switch (m_spec.conv) {
        case L'd': case L'i': case L'u': case L'o': case L'x': case L'X':
            DoInt(Next());
            break;
        case L'f': case L'F': case L'e': case L'E': case L'g': case L'G': case L'a': case L'A': {
            const FormatArg& a = Next();
            if (a.kind != FormatArg::Double) Mismatch(a, "a floating-point number");
            DoFloat(a.d);
            break;
        }
        case L's': case L'S':
            DoText(Next());
            break;
        case L'c': case L'C':
            DoChar(Next());
            break;
        case L'p':
            DoPointer(Next());
            break;
        // Reached when something stands between the two signs, as in "%5%"; the width is ignored
        // and no value argument is taken.
        case L'%':
            m_out.push_back(L'%');
            break;
        default:
            Fail("unknown conversion '%" + WideToUtf8(std::wstring(1, m_spec.conv)) + "'");
        }
    }
    return std::move(m_out);
}

}  // namespace

// Uses a new Formatter per call, because position and output live in its members. A format that
// does not fit its arguments ends in std::invalid_argument.
std::wstring FormatWideV(const wchar_t* format, const FormatArg* args, size_t count) {
    return Formatter(format, args, count).Run();
}

}  // namespace halcyrin_detail
