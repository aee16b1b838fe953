/*
 * Turns an amount into money text with the symbol and decimals of its currency's row.
 * FormatCurrency settles symbol, sign and rounding, then hands amounts that reach a thousand to
 * Grouped, whose empty result means the ungrouped format is used instead. Cropping of whole
 * amounts comes last, on the finished text.
 */
#include "foundation/Money.h"

#include <cmath>

#include "foundation/AppState.h"
#include "foundation/CurrencyTable.h"
#include "foundation/Deployment.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"

namespace {

// Without a deployment no flag is set, so the symbol stays and negatives get "- ".
uint32_t DeploymentFlags() { return theApp.m_pDeployment ? theApp.m_pDeployment->m_dwFlags : 0; }

// Groups count when they are above zero.
CString Grouped(const CString& prefix, const CString& symbol, double v, bool twoDecimals, const CString& suffix) {
    // 2^63 / 1000: past it the thousands no longer fit the 64-bit split.
    constexpr double kMaxThousands = 9.2233720368547758e18;
    const double thousandsAll = std::trunc(v / 1000);
    // Tested before the cast, because converting a NaN, an infinity or a too large double to
    // int64_t is undefined.
    if (!std::isfinite(v) || thousandsAll >= kMaxThousands) return CString();
    const int64_t t1 = int64_t(thousandsAll);
    const int64_t t2 = t1 / 1000;
    const int64_t t3 = t2 / 1000;
    // With v = 1234567.5, t1 is 1234, t2 is 1 and t3 is 0, leaving units 567.5, thousands 234 and
    // millions 1: "1,234,567.50".
    const double units = v - 1000.0 * double(t1);
    const double thousands = double(t1 - 1000 * t2);
    const double millions = double(t2 - 1000 * t3);
    // The leading group has no padding, the later ones are filled with zeros. The width in %06.2f
    // includes the point and both decimals, so 5 units print as 005.00.
    if (t3 > 0)
        return twoDecimals ? FormatString(L"%s%s%.f,%03.f,%03.f,%06.2f%s", prefix, symbol, double(t3), millions, thousands, units, suffix)
                           : FormatString(L"%s%s%.f,%03.f,%03.f,%03.0f%s", prefix, symbol, double(t3), millions, thousands, units, suffix);
    if (millions > 0)
        return twoDecimals ? FormatString(L"%s%s%.f,%03.f,%06.2f%s", prefix, symbol, millions, thousands, units, suffix)
                           : FormatString(L"%s%s%.f,%03.f,%03.0f%s", prefix, symbol, millions, thousands, units, suffix);
    if (thousands > 0)
        return twoDecimals ? FormatString(L"%s%s%.f,%06.2f%s", prefix, symbol, thousands, units, suffix)
                           : FormatString(L"%s%s%.f,%03.0f%s", prefix, symbol, thousands, units, suffix);
    return CString();
}

}  // namespace

CString FormatCurrency(double amount, int32_t currencyCode, bool noSymbol, bool plainNumber, bool forceSymbol,
                       bool cropWholeAmounts) {
    const CCurrencyRow* row = FindCurrency(currencyCode);
    if (!row) row = FindCurrency(kCurrencyUsDollar);
    const bool twoDecimals = row->m_nDecimals == 2;
    const wchar_t* const format = twoDecimals ? L"%.2f" : L"%.0f";

    CString text;
    double v = 0.0;
    if (plainNumber) {
        // The sign stays in v here, so -1234.5 with two decimals gives "-1234.50" whatever the
        // deployment flags say.
        v = RoundToDecimals(amount, row->m_nDecimals, 0);
        text = FormatString(format, v);
    } else {
        const uint32_t flags = DeploymentFlags();
        CString symbol = row->m_pszSymbol;
        if ((noSymbol || (flags & DEPLOY_NO_CURRENCY_SYMBOL)) && !forceSymbol) symbol.Empty();

        // The sign is taken before rounding, so -0.004 keeps its "- ".
        CString prefix, suffix;
        if (amount < 0 && !IsZero(amount)) {
            // From here on the amount is a magnitude, which the comparison with 1000 and the
            // splitting in Grouped rely on.
            amount = -amount;
            if (flags & DEPLOY_NEGATIVE_PARENS) {
                prefix = L"(";
                suffix = L")";
            } else {
                prefix = L"- ";
            }
        }
        // Rounding comes before the choice of format: at two decimals 999.996 becomes 1000 and so
        // gets its comma, as "1,000.00".
        v = RoundToDecimals(amount, row->m_nDecimals, 0);
        if (v < 1000 && !IsEqual(v, 1000.0)) {
            text = twoDecimals ? FormatString(L"%s%s%.2f%s", prefix, symbol, v, suffix)
                               : FormatString(L"%s%s%.0f%s", prefix, symbol, v, suffix);
        } else {
            text = Grouped(prefix, symbol, v, twoDecimals, suffix);
            // Not finite, or too large to split: the row's decimals, no groups.
            if (text.IsEmpty())
                text = twoDecimals ? FormatString(L"%s%s%.2f%s", prefix, symbol, v, suffix)
                                   : FormatString(L"%s%s%.0f%s", prefix, symbol, v, suffix);
        }
    }
    // Tests the rounded v, so 4.999 at two decimals counts as whole and ends as "5". A closing
    // parenthesis hides the zeros from cropping at the end, so such texts keep their decimals.
    if (cropWholeAmounts && std::fabs(v - RoundHalfAway(v)) < kTolerance && !text.IsEmpty() &&
        text[text.GetLength() - 1] != L')')
        CropTrailingZerosString(text);
    return text;
}
