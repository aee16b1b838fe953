// The field accessors of CFileXML: one element per member, both directions.
// These run once per field of every record, so they format into fixed buffers
// and copy with memcpy; numbers never depend on the process locale.

#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <string>
#include <vector>

#include "foundation/CodePage.h"
#include "foundation/FileXML.h"
#include "foundation/NatImg.h"
#include "foundation/Tolerance.h"
#include "platform/base/CodePage.h"
#include "platform/base/Time.h"

namespace {

constexpr wchar_t kGuard = 0x200B;  // ZERO WIDTH SPACE
constexpr char kGuardBytes[] = "\xE2\x80\x8B";

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Decimal with optional blanks and sign; text after the digits is ignored; no
// digits give 0; out of range clamps.
// Whether the text is one to nine decimal digits and nothing else: its value
// then fits any of the reader's types.
inline bool ShortDigits(const char* p, const char* end, uint32_t& value) {
    if (p >= end || end - p > 9) return false;
    uint32_t v = 0;
    for (; p < end; ++p) {
        const uint32_t digit = uint32_t(uint8_t(*p)) - '0';
        if (digit > 9) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

int32_t ParseInt32(const char* p, const char* end) {
    uint32_t digits = 0;
    if (ShortDigits(p, end, digits)) return int32_t(digits);
    while (p < end && IsBlank(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    uint64_t magnitude = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + uint64_t(*p - '0');
        if (magnitude > 0x80000000ull) magnitude = 0x80000001ull;
    }
    if (negative) return magnitude >= 0x80000000ull ? INT32_MIN : -int32_t(magnitude);
    return magnitude > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(magnitude);
}

// As sscanf's %d: false when no digits follow the blanks and sign.
const char* ScanInt32(const char* p, const char* end, int32_t& out) {
    const char* q = p;
    while (q < end && IsBlank(*q)) ++q;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (q >= end || *q < '0' || *q > '9') return nullptr;
    out = ParseInt32(p, end);
    while (q < end && *q >= '0' && *q <= '9') ++q;
    return q;
}

inline int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// As strtoul with base 0: "0x" hexadecimal, a leading 0 octal, else decimal; a
// minus negates in the type's width; out of range clamps to max.
uint64_t ParseUnsigned(const char* p, const char* end, uint64_t max) {
    // A leading 0 makes octal, or hexadecimal with an x.
    uint32_t digits = 0;
    if (p < end && (*p != '0' || end - p == 1) && ShortDigits(p, end, digits)) return digits;
    while (p < end && IsBlank(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int base = 10;
    if (p < end && *p == '0') {
        if (p + 2 < end && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
            base = 16;
            p += 2;
        } else {
            base = 8;
        }
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; p < end; ++p) {
        int digit = DigitValue(*p);
        if (digit >= base) break;
        uint64_t next;
        if (__builtin_mul_overflow(magnitude, uint64_t(base), &next) ||
            __builtin_add_overflow(next, uint64_t(digit), &magnitude))
            overflow = true;
    }
    if (overflow || magnitude > max) return max;
    return negative ? (0 - magnitude) & max : magnitude;
}

locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// Decimal floating-point text; what does not parse gives 0. text is NUL-terminated.
double ParseDouble(const char* text, size_t length) {
    const char* p = text;
    const char* end = text + length;
    while (p < end && IsBlank(*p)) ++p;
    if (p < end && *p == '+' && p + 1 < end && p[1] != '-' && p[1] != '+') ++p;
    double value = 0;
    auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc()) return value;
    if (result.ec == std::errc::result_out_of_range) return strtod_l(p, nullptr, CLocale());
    return 0;
}

// Trailing zeros and then a bare point go, when there is a point.
size_t TrimNumber(const char* text, size_t length) {
    if (std::memchr(text, '.', length) == nullptr) return length;
    while (length > 0 && text[length - 1] == '0') --length;
    if (length > 0 && text[length - 1] == '.') --length;
    return length;
}

inline bool ZeroWidthRunThenSlash(const wchar_t* t, size_t j, size_t length) {
    while (j < length && t[j] == kGuard) ++j;
    return j < length && t[j] == L'/';
}

// Whether the '<' at i needs a guard: it is followed by '/' (a value never
// closes its own element nor one around it, so kept elements stay whole), or
// by guards and '/' (one more guard keeps those exact on reading).
inline bool NeedsGuard(const wchar_t* t, size_t i, size_t length) {
    size_t j = i + 1;
    if (j >= length) return false;
    if (t[j] == kGuard) return ZeroWidthRunThenSlash(t, j, length);
    return t[j] == L'/';
}

inline bool GuardRunThenSlash(const char* b, size_t j, size_t length) {
    while (j + 3 <= length && std::memcmp(b + j, kGuardBytes, 3) == 0) j += 3;
    return j < length && b[j] == '/';
}

inline bool NeedsGuardBytes(const char* b, size_t i, size_t length) {
    size_t j = i + 1;
    if (j + 3 <= length && std::memcmp(b + j, kGuardBytes, 3) == 0) return GuardRunThenSlash(b, j, length);
    return j < length && b[j] == '/';
}

// UTF-8 of one character; lone surrogates and values past U+10FFFF become U+FFFD.
inline uint8_t* PutUtf8(uint8_t* p, uint32_t c) {
    if (c < 0x80) {
        *p++ = uint8_t(c);
    } else if (c < 0x800) {
        *p++ = uint8_t(0xC0 | (c >> 6));
        *p++ = uint8_t(0x80 | (c & 0x3F));
    } else {
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
        if (c < 0x10000) {
            *p++ = uint8_t(0xE0 | (c >> 12));
            *p++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
            *p++ = uint8_t(0x80 | (c & 0x3F));
        } else {
            *p++ = uint8_t(0xF0 | (c >> 18));
            *p++ = uint8_t(0x80 | ((c >> 12) & 0x3F));
            *p++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
            *p++ = uint8_t(0x80 | (c & 0x3F));
        }
    }
    return p;
}

// Removes one guard after '<' where guards and then '/' follow.
std::string RemoveGuards(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const char* b = bytes.data();
    size_t length = bytes.size();
    for (size_t i = 0; i < length; ++i) {
        out += b[i];
        if (b[i] == '<' && i + 4 <= length && std::memcmp(b + i + 1, kGuardBytes, 3) == 0 &&
            GuardRunThenSlash(b, i + 1, length))
            i += 3;
    }
    return out;
}

inline bool HasGuard(std::string_view bytes) {
    if (bytes.size() < 5) return false;
    const char* open = static_cast<const char*>(std::memchr(bytes.data(), '<', bytes.size()));
    if (open == nullptr) return false;
    size_t rest = bytes.size() - size_t(open - bytes.data());
    return memmem(open, rest, "<\xE2\x80\x8B", 4) != nullptr;
}

// Days from 1970-01-01 of a civil date; a day past the month's end rolls on.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Civil date of a day count from 1970-01-01.
void CivilFromDays(int64_t days, int64_t& y, int& m, int& d) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// The local zone's UTC offset over spans of time where it holds, so that a file
// full of times asks the C library once per span instead of once per value
// (mktime and tzset look at the zone again on every call, a file system lookup
// when TZ is not set). A span is found by probing a day apart and bisecting to
// the second where the offset changes; a changed TZ starts afresh.
class ZoneSpans {
public:
    // Seconds of a local time, as mktime with tm_isdst = -1 gives them.
    int64_t LocalToUtc(int year, int month, int day, int hour, int minute, int second) {
        Refresh();
        const int64_t local = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
        // Away from a span's ends a local time has exactly one meaning.
        for (const Span& span : m_spans) {
            const int64_t guess = local - span.offset;
            if (guess >= span.from + kMargin && guess < span.to - kMargin) return guess;
        }
        const int64_t time = LocalToTime(year, month, day, hour, minute, second);
        struct tm fields {};
        Learn(time, fields);
        return time;
    }

    // The local fields of a time; false where the C library has none.
    bool UtcToLocal(int64_t time, struct tm& out) {
        Refresh();
        for (const Span& span : m_spans) {
            if (time < span.from || time >= span.to) continue;
            const int64_t local = time + span.offset;
            const int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
            const int64_t seconds = local - days * 86400;
            int64_t year = 0;
            int month = 0, day = 0;
            CivilFromDays(days, year, month, day);
            out = {};
            out.tm_year = int(year - 1900);
            out.tm_mon = month - 1;
            out.tm_mday = day;
            out.tm_hour = int(seconds / 3600);
            out.tm_min = int(seconds / 60 % 60);
            out.tm_sec = int(seconds % 60);
            return true;
        }
        return Learn(time, out);
    }

private:
    struct Span {
        int64_t from = 0;  // the first second of the offset
        int64_t to = 0;    // past the last second known to have it
        long offset = 0;
    };
    static constexpr int64_t kProbe = 86400;
    static constexpr int kProbes = 120;
    static constexpr int64_t kMargin = 2 * 86400;  // wider than any jump of a zone's offset
    static constexpr size_t kMaxSpans = 16;

    static bool OffsetAt(int64_t time, long& offset, struct tm* fields = nullptr) {
        struct tm local {};
        const time_t t = time_t(time);
        if (!localtime_r(&t, &local)) return false;
        offset = local.tm_gmtoff;
        if (fields) *fields = local;
        return true;
    }

    // Between a second with the offset (same) and one without (other): the
    // second without it that is next to one with it.
    static int64_t Boundary(int64_t same, int64_t other, long offset) {
        while (same - other > 1 || other - same > 1) {
            const int64_t middle = same + (other - same) / 2;
            long at = 0;
            if (OffsetAt(middle, at) && at == offset)
                same = middle;
            else
                other = middle;
        }
        return other;
    }

    // Finds the span around the time and keeps it; fills the local fields.
    bool Learn(int64_t time, struct tm& fields) {
        long offset = 0;
        if (!OffsetAt(time, offset, &fields)) return false;
        Span span;
        span.offset = offset;
        int64_t last = time;
        span.to = 0;
        for (int i = 1; i <= kProbes && span.to == 0; ++i) {
            long at = 0;
            const int64_t probe = time + i * kProbe;
            if (OffsetAt(probe, at) && at == offset)
                last = probe;
            else
                span.to = Boundary(last, probe, offset);
        }
        if (span.to == 0) span.to = last + 1;
        last = time;
        span.from = 0;
        bool found = false;
        for (int i = 1; i <= kProbes && !found; ++i) {
            long at = 0;
            const int64_t probe = time - i * kProbe;
            if (OffsetAt(probe, at) && at == offset) {
                last = probe;
            } else {
                span.from = Boundary(last, probe, offset) + 1;
                found = true;
            }
        }
        if (!found) span.from = last;
        if (m_spans.size() < kMaxSpans)
            m_spans.push_back(span);
        else
            m_spans[m_nNext++ % kMaxSpans] = span;
        return true;
    }

    void Refresh() {
        const char* zone = std::getenv("TZ");
        const bool same = m_bKnown && (zone ? m_bHasZone && m_strZone == zone : !m_bHasZone);
        if (same) return;
        tzset();  // a changed zone counts from here
        m_bKnown = true;
        m_bHasZone = zone != nullptr;
        m_strZone = zone ? zone : "";
        m_spans.clear();
    }

    bool m_bKnown = false;
    bool m_bHasZone = false;
    std::string m_strZone;
    std::vector<Span> m_spans;
    size_t m_nNext = 0;
};

ZoneSpans& LocalZone() {
    thread_local ZoneSpans zone;
    return zone;
}

}  // namespace

// ---- read helpers ----

// The accessors call these once IsTag(name) holds, so the name is the tag's.

size_t CFileXML::TakeNumber(const char*) {
    const size_t start = m_nCursor;
    size_t length = FindCurrentClose();
    if (length > kMaxValue) {
        length = kMaxValue;
        SetError(L"Value exceeds buffer size.");
    }
    // Numbers are short: a fixed copy where the buffer has the bytes.
    if (length <= 32 && m_nSize - start >= 32)
        std::memcpy(m_szValue, m_pBuffer + start, 32);
    else if (length)
        std::memcpy(m_szValue, m_pBuffer + start, length);
    m_szValue[length] = 0;
    return length;
}

std::string_view CFileXML::TakeValue(const char*) {
    const size_t start = m_nCursor;
    const size_t length = FindCurrentClose();
    if (length == 0) return std::string_view();
    return std::string_view(reinterpret_cast<const char*>(m_pBuffer + start), length);
}

// ---- write helpers (room reserved by the caller) ----

void CFileXML::WriteOpen(const char* name) {
    size_t length = std::strlen(name);
    uint8_t* p = m_pBuffer + m_nCursor;
    *p++ = '<';
    std::memcpy(p, name, length);
    p += length;
    *p++ = '>';
    m_nCursor = size_t(p - m_pBuffer);
}

void CFileXML::WriteClose(const char* name) {
    size_t length = std::strlen(name);
    uint8_t* p = m_pBuffer + m_nCursor;
    *p++ = '<';
    *p++ = '/';
    std::memcpy(p, name, length);
    p += length;
    *p++ = '>';
    *p++ = '\n';
    m_nCursor = size_t(p - m_pBuffer);
}

void CFileXML::WriteElement(const char* name, const char* value, size_t length) {
    size_t nameLength = std::strlen(name);
    if (!Reserve(2 * nameLength + length + 6)) return;
    uint8_t* p = m_pBuffer + m_nCursor;
    *p++ = '<';
    std::memcpy(p, name, nameLength);
    p += nameLength;
    *p++ = '>';
    if (length) std::memcpy(p, value, length);
    p += length;
    *p++ = '<';
    *p++ = '/';
    std::memcpy(p, name, nameLength);
    p += nameLength;
    *p++ = '>';
    *p++ = '\n';
    m_nCursor = size_t(p - m_pBuffer);
}

// Room for 4 bytes per character must be reserved (a guarded '<' takes 4).
void CFileXML::AppendUtf8Guarded(const wchar_t* text, size_t length, const char* name) {
    uint8_t* p = m_pBuffer + m_nCursor;
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = uint32_t(text[i]);
        if (c < 0x80) {
            *p++ = uint8_t(c);
            if (c == '<' && name && NeedsGuard(text, i, length)) {
                std::memcpy(p, kGuardBytes, 3);
                p += 3;
            }
        } else {
            p = PutUtf8(p, c);
        }
    }
    m_nCursor = size_t(p - m_pBuffer);
}

// Room for length + 3 per '<' must be reserved.
void CFileXML::AppendBytesGuarded(const char* text, size_t length, const char*) {
    uint8_t* p = m_pBuffer + m_nCursor;
    size_t done = 0;
    for (;;) {
        const char* open = static_cast<const char*>(std::memchr(text + done, '<', length - done));
        size_t stop = open ? size_t(open - text) + 1 : length;
        std::memcpy(p, text + done, stop - done);
        p += stop - done;
        done = stop;
        if (!open) break;
        if (NeedsGuardBytes(text, stop - 1, length)) {
            std::memcpy(p, kGuardBytes, 3);
            p += 3;
        }
    }
    m_nCursor = size_t(p - m_pBuffer);
}

namespace {

// Well-formed UTF-8 into wide text in one pass; false at the first sequence
// that is not (the platform's decoder then replaces it as it does everywhere).
bool DecodeWellFormedUtf8(std::string_view bytes, std::wstring& out) {
    out.resize(bytes.size());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    wchar_t* w = out.data();
    while (p < end) {
        uint32_t b = *p;
        if (b < 0x80) {
            *w++ = wchar_t(b);
            ++p;
            continue;
        }
        uint32_t c;
        if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            c = ((b & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            c = ((b & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3F);
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return false;
            p += 3;
        } else if (b >= 0xF0 && b <= 0xF4 && end - p >= 4 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
                   (p[3] & 0xC0) == 0x80) {
            c = ((b & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3F);
            if (c < 0x10000 || c > 0x10FFFF) return false;
            p += 4;
        } else {
            return false;
        }
        *w++ = wchar_t(c);
    }
    out.resize(size_t(w - out.data()));
    return true;
}

CString DecodeUtf8Text(std::string_view bytes) {
    std::wstring text;
    if (DecodeWellFormedUtf8(bytes, text)) return CString(std::move(text));
    return CString(Utf8ToWide(bytes));
}

}  // namespace

CString CFileXML::DecodeString(std::string_view bytes) const {
    if (bytes.empty()) return CString();
    if (m_nCodePage == CP_UTF8) {
        if (HasGuard(bytes)) return DecodeUtf8Text(RemoveGuards(bytes));
        return DecodeUtf8Text(bytes);
    }
    return MultiByteToWide(bytes, m_nCodePage);
}

// ---- accessors ----

#define FXML_WRITABLE() (m_pBuffer != nullptr && !m_bAbandoned)
#define FXML_SKIP(isDefault) (skipDefault && (isDefault) && !(m_dwFlags & FXF_WRITE_DEFAULTS))

void CFileXML::PutBool(const char* name, bool& value) {
    if (FXML_WRITABLE()) WriteElement(name, value ? "1" : "0", 1);
}

void CFileXML::GetBool(const char* name, bool& value) {
    size_t length = TakeNumber(name);
    value = ParseInt32(m_szValue, m_szValue + length) != 0;
}

void CFileXML::PutInt(const char* name, int32_t& value, bool skipDefault) {
    if (FXML_WRITABLE() && !FXML_SKIP(value == 0)) {
        char text[16];
        auto r = std::to_chars(text, text + sizeof text, value);
        WriteElement(name, text, size_t(r.ptr - text));
    }
}

void CFileXML::GetInt(const char* name, int32_t& value) {
    size_t length = TakeNumber(name);
    value = ParseInt32(m_szValue, m_szValue + length);
}

void CFileXML::PutUInt(const char* name, uint32_t& value, bool skipDefault) {
    if (FXML_WRITABLE() && !FXML_SKIP(value == 0)) {
        char text[16];
        auto r = std::to_chars(text, text + sizeof text, value);
        WriteElement(name, text, size_t(r.ptr - text));
    }
}

void CFileXML::GetUInt(const char* name, uint32_t& value) {
    size_t length = TakeNumber(name);
    value = uint32_t(ParseUnsigned(m_szValue, m_szValue + length, UINT32_MAX));
}

void CFileXML::PutUInt64(const char* name, uint64_t& value, bool skipDefault) {
    if (FXML_WRITABLE() && !FXML_SKIP(value == 0)) {
        char text[24];
        auto r = std::to_chars(text, text + sizeof text, value);
        WriteElement(name, text, size_t(r.ptr - text));
    }
}

void CFileXML::GetUInt64(const char* name, uint64_t& value) {
    size_t length = TakeNumber(name);
    value = ParseUnsigned(m_szValue, m_szValue + length, UINT64_MAX);
}

void CFileXML::PutFloat(const char* name, float& value, bool skipDefault) {
    if (FXML_WRITABLE() && !FXML_SKIP(IsZero(value))) {
        // "%f" of the value promoted to double.
        char text[400];
        auto r = std::to_chars(text, text + sizeof text, double(value), std::chars_format::fixed, 6);
        WriteElement(name, text, TrimNumber(text, size_t(r.ptr - text)));
    }
}

void CFileXML::GetFloat(const char* name, float& value) {
    size_t length = TakeNumber(name);
    value = float(ParseDouble(m_szValue, length));
}

void CFileXML::PutDouble(const char* name, double& value, bool skipDefault) {
    if (FXML_WRITABLE() && !FXML_SKIP(IsZero(value))) {
        // "%0.16f"; the largest double needs 309 digits before the point.
        char text[400];
        auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 16);
        WriteElement(name, text, TrimNumber(text, size_t(r.ptr - text)));
    }
}

void CFileXML::GetDouble(const char* name, double& value) {
    size_t length = TakeNumber(name);
    value = ParseDouble(m_szValue, length);
}

void CFileXML::PutStringA(const char* name, std::string& text) {
    if (!FXML_WRITABLE()) return;
    size_t nameLength = std::strlen(name);
    size_t opens = 0;
    for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '<', size_t(text.data() + text.size() - p)))); ++p)
        ++opens;
    if (!Reserve(2 * nameLength + 6 + text.size() + 3 * opens)) return;
    WriteOpen(name);
    AppendBytesGuarded(text.data(), text.size(), name);
    WriteClose(name);
}

void CFileXML::GetStringA(const char* name, std::string& text) {
    std::string_view bytes = TakeValue(name);
    if (HasGuard(bytes))
        text = RemoveGuards(bytes);
    else
        text.assign(bytes.data(), bytes.size());
}

void CFileXML::PutString(const char* name, CString& text, bool skipDefault) {
    if (!FXML_WRITABLE() || FXML_SKIP(text.IsEmpty())) return;
    size_t nameLength = std::strlen(name);
    size_t length = size_t(text.GetLength());
    if (!Reserve(2 * nameLength + 6 + 4 * length)) return;
    WriteOpen(name);
    AppendUtf8Guarded(text.GetString(), length, name);
    WriteClose(name);
}

void CFileXML::GetString(const char* name, CString& text) {
    const std::string_view bytes = TakeValue(name);
    if (bytes.empty()) {
        text.Empty();
        return;
    }
    // Decoded into the text's own room, so a text that has room takes no allocation.
    if (!bytes.empty() && m_nCodePage == CP_UTF8 && !HasGuard(bytes) && text.Edit([&](std::wstring& room) { return DecodeWellFormedUtf8(bytes, room); }))
        return;
    text = DecodeString(bytes);
}

void CFileXML::PutStringBuffer(const char* name, wchar_t* buffer, size_t capacity) {
    if (!FXML_WRITABLE() || buffer == nullptr) return;
    size_t nameLength = std::strlen(name);
    size_t length = wcsnlen(buffer, capacity);
    if (!Reserve(2 * nameLength + 6 + 4 * length)) return;
    WriteOpen(name);
    AppendUtf8Guarded(buffer, length, name);
    WriteClose(name);
}

void CFileXML::GetStringBuffer(const char* name, wchar_t* buffer, size_t capacity) {
    CString text = DecodeString(TakeValue(name));
    if (buffer != nullptr && capacity > 0) {
        // The capacity counts the terminating NUL; a value that does not fit leaves it empty.
        size_t length = size_t(text.GetLength());
        if (length + 1 > capacity) {
            buffer[0] = 0;
        } else {
            std::wmemcpy(buffer, text.GetString(), length);
            buffer[length] = 0;
        }
    }
}

void CFileXML::PutTime(const char* name, int64_t& time) {
    if (!FXML_WRITABLE()) return;
    struct tm local {};
    if (time == 0 || !LocalZone().UtcToLocal(time, local)) {
        WriteElement(name, "0", 1);
        return;
    }
    char text[64];
    char* p = std::to_chars(text, text + 16, local.tm_year + 1900).ptr;
    const int parts[5] = {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    const char separators[5] = {'-', '-', ':', ':', ':'};
    for (int i = 0; i < 5; ++i) {
        unsigned v = unsigned(parts[i]) % 100;
        *p++ = separators[i];
        *p++ = char('0' + v / 10);
        *p++ = char('0' + v % 10);
    }
    WriteElement(name, text, size_t(p - text));
}

void CFileXML::GetTime(const char* name, int64_t& time) {
    size_t length = TakeNumber(name);
    int32_t fields[6] = {0, 0, 0, 0, 0, 0};
    if (length != 0 && !(length == 1 && m_szValue[0] == '0')) {
        // "%d-%d-%d:%d:%d:%d": what does not parse stays 0.
        const char separators[5] = {'-', '-', ':', ':', ':'};
        const char* p = m_szValue;
        const char* end = m_szValue + length;
        for (int i = 0; i < 6; ++i) {
            p = ScanInt32(p, end, fields[i]);
            if (p == nullptr || i == 5) break;
            if (p >= end || *p != separators[i]) break;
            ++p;
        }
    }
    int32_t year = fields[0], month = fields[1], day = fields[2];
    int32_t hour = fields[3], minute = fields[4], second = fields[5];
    if (year < 1970 || year > 3000) year = 1970;
    if (month < 1 || month > 12) month = 1;
    if (day < 1 || day > 31) day = 1;
    if (hour < 0 || hour > 23) hour = 0;
    if (minute < 0 || minute > 59) minute = 0;
    if (second < 0 || second > 59) second = 0;
    if (year == 1970 && month == 1 && day == 1)
        time = 0;
    else
        time = LocalZone().LocalToUtc(year, month, day, hour, minute, second);
}

void CFileXML::PutIntList(const char* name, std::vector<int32_t>& list) {
    if (!FXML_WRITABLE()) return;
    size_t nameLength = std::strlen(name);
    if (!Reserve(2 * nameLength + 6 + 12 * list.size())) return;
    WriteOpen(name);
    char* p = reinterpret_cast<char*>(m_pBuffer + m_nCursor);
    for (int32_t v : list) {
        p = std::to_chars(p, p + 11, v).ptr;
        *p++ = ',';
    }
    m_nCursor = size_t(reinterpret_cast<uint8_t*>(p) - m_pBuffer);
    WriteClose(name);
}

void CFileXML::GetIntList(const char* name, std::vector<int32_t>& list) {
    std::string_view value = TakeValue(name);
    list.clear();
    const char* p = value.data();
    const char* end = p + value.size();
    size_t commas = 0;
    for (const char* c = p; c < end; ++c) commas += *c == ',';
    list.reserve(commas + 1);
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != ',') ++stop;
        if (stop > p) list.push_back(ParseInt32(p, stop));
        p = stop + 1;
    }
}

void CFileXML::PutImage(const char* name, CNatImg& image) {
    if (FXML_WRITABLE()) WriteElement(name, reinterpret_cast<const char*>(image.GetData()), image.GetSize());
}

void CFileXML::GetImage(const char* name, CNatImg& image) {
    std::string_view bytes = TakeValue(name);
    image.SetData(bytes.data(), uint32_t(bytes.size()));
}

void CFileXML::PutData(std::vector<uint8_t>& bytes) {
    if (FXML_WRITABLE()) WriteElement("DATA", reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void CFileXML::GetData(std::vector<uint8_t>& bytes) {
    std::string_view value = TakeValue("DATA");
    if (!value.empty()) bytes.assign(value.begin(), value.end());
}

void CFileXML::PutPoint(CPoint& point) {
    if (FXML_WRITABLE()) {
        char text[32];
        char* p = std::to_chars(text, text + 12, point.x).ptr;
        *p++ = ':';
        p = std::to_chars(p, p + 12, point.y).ptr;
        WriteElement("POINT", text, size_t(p - text));
    }
}

void CFileXML::GetPoint(CPoint& point) {
    size_t length = TakeNumber("POINT");
    const char* end = m_szValue + length;
    int32_t x = point.x, y = point.y;
    const char* p = ScanInt32(m_szValue, end, x);
    if (p != nullptr) {
        point.x = x;
        if (p < end && *p == ':' && ScanInt32(p + 1, end, y)) point.y = y;
    }
}

#undef FXML_WRITABLE
#undef FXML_SKIP
