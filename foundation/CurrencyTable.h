#pragma once
// The currency table: the 33 currencies prices can be shown in, as constant
// data shared by the money formatter and the support object.

#include <cstdint>
#include <span>

#include "platform/base/String.h"

struct CCurrencyRow {
    int32_t m_nCode;            // ISO 4217 numeric code
    const wchar_t* m_pszName;   // English name
    const wchar_t* m_pszIso;    // ISO 4217 alphabetic code
    const wchar_t* m_pszSymbol;
    int32_t m_nDecimals;        // 0 or 2
    int32_t m_nSymbolIndex;     // equal for rows with the same symbol
};

constexpr int32_t kCurrencyUsDollar = 840;

// The rows in table order.
std::span<const CCurrencyRow> GetCurrencyTable();

// The row of the numeric code, or none.
const CCurrencyRow* FindCurrency(int32_t code);
// The row's English name, or the empty text for an unknown code.
CString GetCurrencyName(int32_t code);
