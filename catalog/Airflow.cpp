/*
 * Turns airflow codes into display text. FormatAirflowText settles the special codes, then has
 * each 16-bit half written by FormatAirflowSide, which splits it into two side sets for SetText.
 */
#include "catalog/Airflow.h"

namespace {

struct Side {
    uint32_t bit;
    const wchar_t* name;
    const wchar_t* abbreviation;
};

// Abbreviation order: F, B, R, L, T, Bt.
const Side kSides[] = {
    {0x1, L"Front", L"F"}, {0x2, L"Back", L"B"}, {0x4, L"Right", L"R"},
    {0x8, L"Left", L"L"},  {0x20, L"Top", L"T"}, {0x10, L"Bottom", L"Bt"},
};

// Only a set of exactly one side can be written as a name; 0xC becomes "R/L" even with fullNames.
// The order comes from the table, not from the bit values.
CString SetText(uint32_t set, bool fullNames) {
    if (fullNames) {
        for (const Side& side : kSides)
            if (set == side.bit) return side.name;
    }
    CString text;
    for (const Side& side : kSides) {
        if (!(set & side.bit)) continue;
        if (!text.IsEmpty()) text += L"/";
        text += side.abbreviation;
    }
    return text;
}

}  // namespace

CString FormatAirflowSide(uint32_t half, bool fullNames) {
    // For 0x42 intake is 1 and exhaust 2, giving "Front → Back" or "F → B".
    const uint32_t intake = (half >> 6) & 0x3F;
    const uint32_t exhaust = half & 0x3F;
    const wchar_t* arrow = (half & 0x1000) ? L" \u2197 " : (half & 0x2000) ? L" \u2198 " : L" \u2192 ";
    return SetText(intake, fullNames) + arrow + SetText(exhaust, fullNames);
}

CString FormatAirflowText(uint32_t code, bool asPreference) {
    // The special codes come first because 0xFC0 and 0x3F would otherwise read as all six sides.
    if (code == AIRFLOW_NONE) return asPreference ? L"Default" : L"Fanless";
    if (code == AIRFLOW_NO_DATA) return asPreference ? L"[ignore]" : L"[no data]";
    if (code == AIRFLOW_INTERNAL_FAN) return L"Internal Fan";
    const bool fullNames = code < 0x10000;
    CString text = FormatAirflowSide(code & 0xFFFF, fullNames);
    if (code > 0xFFFF) text += L", " + FormatAirflowSide(code >> 16, fullNames);
    if (asPreference) text.Replace(L" \u2192 ", L" to ");
    return text;
}
