/*
 * Rounds numbers and converts them to and from text. Fractional reading ends in ReadDecimal:
 * ParseLocaleNumber first filters its text into '.' form, and RoundFloat6 reads back what it
 * printed. ReadDecimalInt gathers its digits itself in 64 bits.
 */
#include "foundation/NumberUtil.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <string>

#include "foundation/TextUtil.h"
#include "foundation/Tolerance.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// The ASCII run of the text from i on; number syntax is ASCII only.
std::string AsciiFrom(const std::wstring& s, size_t i) {
    std::string out;
    // Ends at the first null or non-ASCII character instead of skipping it, so digits behind it
    // cannot join the number.
    for (; i < s.size() && s[i] > 0 && s[i] < 0x80; ++i) out += char(s[i]);
    return out;
}

}  // namespace

double RoundFloat6(float value) {
    if (IsZero(value)) return 0.0;
    // Sheds the noise of widening: 0.1f is 0.100000001 and more as a double, prints as 0.100000
    // and reads back as 0.1.
    return ReadDecimal(FormatString(L"%f", double(value)));
}

double RoundToDecimals(double value, int decimals, int mode) {
    if (!std::isfinite(value)) return value;
    const double p = std::pow(10.0, decimals);
    double m = std::fabs(value) * p;
    // When scaling overflows or the power underflows to zero, the value comes back unrounded
    // instead of as an infinity or NaN.
    if (!std::isfinite(m) || p == 0.0) return value;
    const double whole = RoundHalfAway(m);
    // Snaps products that miss a whole step by binary error: 0.29 * 100 is 28.999999999999996,
    // which mode -1 would otherwise floor to 0.28.
    if (IsEqual(m, whole)) {
        m = whole;
    } else if (mode == 0) {
        m = std::floor(m + 0.5);
    } else if (mode == 1) {
        m = std::ceil(m);
    } else if (mode == -1) {
        m = std::floor(m);
    }
    const double r = m / p;
    if (r == 0.0) return 0.0;  // no "-0.00" for a small negative
    return value < 0 ? -r : r;
}

bool HasFraction(double value) {
    // Written as a negated "less than" so that NaN counts as having a fraction.
    return !(std::fabs(value - RoundHalfAway(value)) < 1.1920928955078125e-5);
}

CString IntToString(int32_t value) { return FormatString(L"%d", value); }

CString UIntToString(uint32_t value) { return FormatString(L"%u", value); }

CString DoubleToString(double value) {
    CString text = FormatString(L"%f", value);
    CropTrailingZerosString(text);
    return text;
}

void CropTrailingZerosString(CString& text) { CropTrailingZerosW(text); }

double ParseLocaleNumber(const CString& text, wchar_t decimalChar) {
    std::wstring kept;
    for (wchar_t c : text.str()) {
        if (kept.size() >= 63) break;
        // With ',' as decimalChar, "1.234,5" is kept as "1234.5", the point being dropped as a
        // grouping mark.
        if (c == decimalChar)
            kept += L'.';
        else if ((c >= L'0' && c <= L'9') || c == L'-')
            kept += c;
    }
    return ReadDecimal(CString(kept));
}

double ReadDecimal(const CString& text) {
    // strtod of the "C" locale reads what atof reads, with '.' whatever the user's locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const std::wstring& s = text.str();
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    const std::string a = AsciiFrom(s, i);
    return c ? strtod_l(a.c_str(), nullptr, c) : 0.0;
}

int32_t ReadDecimalInt(const CString& text) {
    const std::wstring& s = text.str();
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        v = v * 10 + (s[i] - L'0');
        // Checked at each digit so v cannot overflow. One above INT32_MAX is let through because
        // -2147483648 is valid; the range test after the sign rejects it when positive.
        if (v > int64_t(INT32_MAX) + 1) return 0;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return 0;
    return int32_t(v);
}
