#pragma once
// Number tests, rounding and number texts. Texts always use '.' as the decimal
// point, whatever the user's locale.

#include <cstdint>

#include "platform/base/String.h"

// 0 for a float within 2^-23 of zero, else the value as "%f" prints it, read back.
double RoundFloat6(float value);

// Rounds to the number of decimals: mode 0 half away from zero, 1 away from
// zero, -1 toward zero, any other mode not at all. A magnitude within 2^-23 of
// a whole step is that step, and a zero result has no sign.
double RoundToDecimals(double value, int decimals, int mode);

// True when the value is 1.1920928955078125e-5 or more from the nearest integer.
bool HasFraction(double value);

// Sets the bits when the condition holds (is non-null), clears them otherwise.
template <class Flags, class Bits, class Condition>
void SetFlag(Flags& flags, Bits bits, Condition condition) {
    if (condition)
        flags = Flags(flags | Flags(bits));
    else
        flags = Flags(flags & ~Flags(bits));
}

CString IntToString(int32_t value);
CString UIntToString(uint32_t value);
// "%f" with trailing zeros and a bare point removed.
CString DoubleToString(double value);
// In a text with a '.', removes trailing '0's and then a bare '.' at the end.
void CropTrailingZerosString(CString& text);

// Keeps the digits and '-' of the text, turns decimalChar into '.', drops the
// rest and reads the first 63 kept characters as a decimal number.
double ParseLocaleNumber(const CString& text, wchar_t decimalChar);

// The leading decimal number of a text (blanks, a sign, digits, a point, an
// exponent); 0 when there is none.
double ReadDecimal(const CString& text);
// The leading decimal integer of a text (blanks, a sign, digits); 0 when there
// is none or it does not fit 32 bits.
int32_t ReadDecimalInt(const CString& text);
