/*
 * Keeps the currency rows as constant data and looks them up by numeric code. FindCurrency walks
 * the array and returns a pointer into it, so the result lives as long as the program and is not
 * the caller's to free; GetCurrencyName builds on that search and returns its own text. Nothing is
 * written at run time, so no lock is needed.
 */
#include "foundation/CurrencyTable.h"

namespace {

// Rows follow the English names, not the codes, so a search by code has to look at them in turn. A
// new sign needs a new last number, while a shared one repeats it, as 8 does for the three kr
// rows.
constexpr CCurrencyRow kRows[] = {
    {32, L"Argentine Peso", L"ARS", L"$", 2, 1},
    {36, L"Australian Dollar", L"AUD", L"$", 2, 1},
    {986, L"Brazilian Real", L"BRL", L"R$", 2, 3},
    {124, L"Canadian Dollar", L"CAD", L"$", 2, 1},
    {152, L"Chilean Peso", L"CLP", L"$", 0, 1},
    {156, L"Chinese Renminbi", L"CNY", L"\u00A5", 2, 7},
    {170, L"Colombian Peso", L"COP", L"$", 2, 1},
    {208, L"Danish Krone", L"DKK", L"kr", 2, 8},
    {978, L"euro", L"EUR", L"\u20AC", 2, 5},
    {344, L"Hong Kong Dollar", L"HKD", L"$", 2, 1},
    {356, L"Indian Rupee", L"INR", L"\u20B9", 2, 2},
    {360, L"Indonesian Rupiah", L"IDR", L"Rp", 2, 9},
    {376, L"Israeli Sheqel", L"ILS", L"\u20AA", 2, 10},
    {392, L"Japanese Yen", L"JPY", L"\u00A5", 0, 7},
    {458, L"Malaysian Ringgit", L"MYR", L"RM", 2, 11},
    {484, L"Mexican Peso", L"MXN", L"$", 2, 1},
    {554, L"New Zealand Dollar", L"NZD", L"$", 2, 1},
    {578, L"Norwegian Krone", L"NOK", L"kr", 2, 8},
    {608, L"Philippine Peso", L"PHP", L"\u20B1", 2, 17},
    {985, L"Polish Zloty", L"PLN", L"z\u0142", 2, 18},
    {826, L"Pound Sterling", L"GBP", L"\u00A3", 2, 4},
    {643, L"Russian Ruble", L"RUB", L"\u20BD", 2, 12},
    {682, L"Saudi Riyal", L"SAR", L"\uFDFC", 2, 19},
    {702, L"Singapore Dollar", L"SGD", L"$", 2, 1},
    {710, L"South African Rand", L"ZAR", L"R", 2, 13},
    {410, L"South Korean Won", L"KRW", L"\u20A9", 0, 14},
    {752, L"Swedish Krona", L"SEK", L"kr", 2, 8},
    {756, L"Swiss Franc", L"CHF", L"Fr", 2, 6},
    {901, L"Taiwan Dollar", L"TWD", L"$", 2, 1},
    {764, L"Thai Baht", L"THB", L"\u0E3F", 2, 15},
    {858, L"Uruguayan Peso", L"UYU", L"$", 2, 1},
    {840, L"US Dollar", L"USD", L"$", 2, 1},
    {704, L"Vietnamese Dong", L"VND", L"\u20AB", 0, 16},
};

// Adding or dropping a row stops the build until this count is changed too.
static_assert(std::size(kRows) == 33);

}  // namespace

std::span<const CCurrencyRow> GetCurrencyTable() { return kRows; }

const CCurrencyRow* FindCurrency(int32_t code) {
    for (const CCurrencyRow& row : kRows)
        if (row.m_nCode == code) return &row;
    return nullptr;
}

// Code 978 gives "euro"; code 999 has no row and gives the empty text.
CString GetCurrencyName(int32_t code) {
    const CCurrencyRow* row = FindCurrency(code);
    return row ? CString(row->m_pszName) : CString();
}
