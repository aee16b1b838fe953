#pragma once
// The one formatter of money texts.

#include <cstdint>

#include "platform/base/String.h"

// The amount in the currency's symbol and decimals (US dollars for an unknown
// code), grouped by thousands with ',' and '.' whatever the locale. noSymbol
// (or the deployment's no-symbol flag) drops the symbol unless forceSymbol;
// plainNumber gives the rounded number alone; cropWholeAmounts drops ".00".
CString FormatCurrency(double amount, int32_t currencyCode, bool noSymbol = false, bool plainNumber = false,
                       bool forceSymbol = false, bool cropWholeAmounts = false);
