/*
 * Converts measures through one base unit, metres for lengths and kilograms for weights, and reads
 * lists and curves held as text. ConvertUnits picks the base from the number range of the source
 * code and chains a To function into a From function, so the target code is first judged in the
 * second step. The system-length code is resolved against theApp at each conversion and never
 * cached. The curve reader works in two passes: it chooses a section, then walks that section's
 * points.
 */
#include "foundation/Units.h"

#include <cmath>
#include <iterator>

#include "foundation/AppState.h"
#include "foundation/ListHelpers.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "platform/base/MessageBox.h"

namespace {

constexpr double kMetresPerFoot = 0.3048;
constexpr double kMetresPerInch = 0.3048 / 12;

// The two factors of each weight row as written, not derived one from the other.
constexpr double kKgPerOunce = 0.028349523;
constexpr double kOuncesPerKg = 35.273962;
constexpr double kKgPerPound = 0.45359237;
constexpr double kPoundsPerKg = 2.2046226;

// American Wire Gauge: 6/0 to 1/0 are -6 to -1, then 1 to 40; diameters in inches.
struct GaugeRow {
    int code;
    double inches;
};
constexpr GaugeRow kGauges[] = {
    {-6, 0.58},     {-5, 0.5165},   {-4, 0.46},     {-3, 0.4096},   {-2, 0.3648},   {-1, 0.3249},
    {1, 0.2893},    {2, 0.2576},    {3, 0.2294},    {4, 0.2043},    {5, 0.1819},    {6, 0.162},
    {7, 0.1443},    {8, 0.1285},    {9, 0.1144},    {10, 0.1019},   {11, 0.0907},   {12, 0.0808},
    {13, 0.072},    {14, 0.0641},   {15, 0.0571},   {16, 0.0508},   {17, 0.0453},   {18, 0.0403},
    {19, 0.0359},   {20, 0.032},    {21, 0.0285},   {22, 0.0253},   {23, 0.0226},   {24, 0.0201},
    {25, 0.0179},   {26, 0.0159},   {27, 0.0142},   {28, 0.0126},   {29, 0.0113},   {30, 0.01},
    {31, 0.0089},   {32, 0.00795},  {33, 0.00708},  {34, 0.006305}, {35, 0.005615}, {36, 0.005},
    {37, 0.004453}, {38, 0.003965}, {39, 0.003531}, {40, 0.003144},
};
static_assert(std::size(kGauges) == 46);
// Less than half the smallest step in the inch column (0.003531 to 0.003144), so a diameter
// matches one row at most. A new row within 0.0002 of a neighbour would break that.
constexpr double kGaugeMatch = 1e-4;

void Unsupported(const wchar_t* text) { AfxMessageBox(text, MB_OK, CString(), nullptr); }

// Other codes pass through unchanged, and any system value but SI counts as feet.
int32_t ResolveSystemLength(int32_t code) {
    if (code != UNIT_SYSTEM_LENGTH) return code;
    return theApp.m_nUnitSystem == UNIT_SYSTEM_SI ? UNIT_M : UNIT_FT;
}

// Holds only while the weight codes stay consecutive, 300 to 303.
bool IsWeight(int32_t code) { return code >= UNIT_OZ && code <= UNIT_KG; }

bool HasText(const CString& s, const wchar_t* what) { return s.Find(what) >= 0; }

}  // namespace

CString GetUnitAbbreviation(int32_t code) {
    switch (code) {
    case 1: return L"ft";
    case 2: return L"in";
    case 3: return L"m";
    case 4: return L"cm";
    case 5: return L"mm";
    case 6: return L"um";
    case 7: return L"nm";
    case 8: return L"AWG";
    case 100: return L"ft2";
    case 101: return L"in2";
    case 102: return L"m2";
    case 103: return L"cm2";
    case 104: return L"mm2";
    case 200: return L"ft3";
    case 201: return L"in3";
    case 202: return L"m3";
    case 203:
    case 204: return L"oz";
    case 205:
    case 206:
    case 207: return L"gal";
    case 208: return L"ml";
    case 209: return L"l";
    case 300: return L"oz";
    case 301: return L"lb";
    case 302: return L"g";
    case 303: return L"kg";
    case 400: return L"min";
    case 401: return L"hr";
    case 402: return L"day";
    case 403: return L"wk";
    case 404: return L"mo";
    case 405: return L"yr";
    default: return CString();
    }
}

CString GetQuantityUnitName(int32_t code) {
    static const wchar_t* const kNames[] = {
        L"Each",  L"Lot",         L"Sheet",    L"Set",        L"Pack",   L"Kit",  L"Package",
        L"Feet",  L"Inches",      L"Meters",   L"Centimeters", L"Sq. Feet", L"Sq. Meters", L"Minute",
        L"Hour",  L"Day",         L"Week",     L"Month",      L"Year",
    };
    static_assert(std::size(kNames) == 19);
    if (code < 0 || code >= int32_t(std::size(kNames))) return L"UNKNOWN";
    return kNames[code];
}

double ToMeters(int32_t code, double value) {
    switch (ResolveSystemLength(code)) {
    case UNIT_NONE: return 0.0;
    case UNIT_FT: return value * kMetresPerFoot;
    case UNIT_IN: return value * kMetresPerInch;
    case UNIT_M: return value;
    case UNIT_CM: return value * 0.01;
    case UNIT_MM: return value * 0.001;
    case UNIT_UM: return value * 1e-6;
    case UNIT_NM: return value * 1e-9;
    // The value is a gauge number here, not a length: 10 finds 0.1019 in, about 0.002588 m. A
    // number without a row, such as 0, gives 0 and shows no box.
    case UNIT_AWG:
        for (const GaugeRow& row : kGauges)
            if (std::fabs(row.code - value) < kGaugeMatch) return row.inches * kMetresPerInch;
        return 0.0;
    default:
        Unsupported(L"Conversion to meters is not supported.");
        return 0.0;
    }
}

double FromMeters(int32_t code, double value) {
    switch (ResolveSystemLength(code)) {
    case UNIT_NONE: return 0.0;
    case UNIT_FT: return value / kMetresPerFoot;
    case UNIT_IN: return value / kMetresPerInch;
    case UNIT_M: return value;
    case UNIT_CM: return value * 100;
    case UNIT_MM: return value * 1000;
    case UNIT_UM: return value * 1e6;
    case UNIT_NM: return value * 1e9;
    // Finds a gauge only within 0.0001 in of a row: 0.3249 in gives -1 (1/0), while 0.1 in falls
    // between gauges 10 and 11 and gives 0.
    case UNIT_AWG: {
        const double inches = value / kMetresPerInch;
        for (const GaugeRow& row : kGauges)
            if (std::fabs(row.inches - inches) < kGaugeMatch) return row.code;
        return 0.0;
    }
    default:
        Unsupported(L"Conversion from meters is not supported.");
        return 0.0;
    }
}

double ToKilograms(int32_t code, double value) {
    switch (code) {
    case UNIT_NONE: return 0.0;
    case UNIT_OZ: return value * kKgPerOunce;
    case UNIT_LB: return value * kKgPerPound;
    case UNIT_G: return value * 0.001;
    case UNIT_KG: return value;
    default:
        Unsupported(L"Conversion to kilograms is not supported.");
        return 0.0;
    }
}

double FromKilograms(int32_t code, double value) {
    switch (code) {
    case UNIT_NONE: return 0.0;
    // Uses its own written factor, so a round trip through ToKilograms may differ in the last
    // digits.
    case UNIT_OZ: return value * kOuncesPerKg;
    case UNIT_LB: return value * kPoundsPerKg;
    case UNIT_G: return value * 1000;
    case UNIT_KG: return value;
    default:
        Unsupported(L"Conversion from kilograms is not supported.");
        return 0.0;
    }
}

double ConvertUnits(int32_t fromCode, int32_t toCode, double value) {
    // Equal codes return before any check, so even 100 to 100 gives the value back without a box.
    if (fromCode == toCode) return value;
    // 2 ft to inches: 2 * 0.3048 = 0.6096 m, then 0.6096 / 0.0254 = 24.
    if (fromCode < 99) return FromMeters(toCode, ToMeters(fromCode, value));
    if (fromCode < 399) {
        // Areas and volumes end here with the one "to kilograms" box.
        if (fromCode != UNIT_NONE && !IsWeight(fromCode)) return ToKilograms(fromCode, value);
        return FromKilograms(toCode, ToKilograms(fromCode, value));
    }
    // Codes from 399 up, the time units among them, give 0 without a box.
    return 0.0;
}

int ExchangePipeIntList(CString* text, std::vector<int32_t>* list, bool parse) {
    if (!list) return 0;
    if (parse) {
        if (!text) return 0;
        list->clear();
        // Column 1 is the empty piece before the leading bar. The loop has no other bound than a
        // 0, so a column past the end must read as 0, and a stored 0 ends the list as well:
        // "|5|0|7|" yields just 5.
        for (int column = 2;; ++column) {
            const int32_t v = ReadDecimalInt(ExtractColumn(*text, column, L'|', true, false));
            if (v == 0) break;
            list->push_back(v);
        }
        return int(list->size());
    }
    CString out;
    if (!list->empty()) out = L"|";
    for (int32_t v : *list) out.AppendFormat(L"%d|", v);
    if (text) *text = out;
    return out.GetLength();
}

double InterpolateCurveValue(const CString& curveText, int32_t key, bool exactSection, double x) {
    // Every int32_t is exact as a double, and so are the distances between two.
    return InterpolateCurveValue(curveText, double(key), exactSection, x);
}

double InterpolateCurveValue(const CString& curveText, double key, bool exactSection, double x) {
    // Section choice among the keyed sections ("25Z|...").
    CString chosen;
    // Section keys must ascend: each key below the wanted one becomes the candidate, and the first
    // key at or above it decides and ends the loop. With sections 25 and 50, key 40 takes 50 (10
    // away against 15), and key 30 keeps 25. A tie keeps the lower section, and a key past the
    // last section keeps the last.
    bool haveCandidate = false;
    double candidateKey = 0;
    int start = 0;
    for (;;) {
        const CString section = curveText.Tokenize(L"$", start);
        if (start < 0) break;
        if (section.IsEmpty() || HasText(section, L"PN") || !HasText(section, L"Z")) continue;
        const double sectionKey = ReadDecimalInt(section);
        if (sectionKey < key) {
            chosen = section;
            candidateKey = sectionKey;
            haveCandidate = true;
            continue;
        }
        // In this mode a higher section is never taken: a key between two sections keeps the lower
        // one, and a key below the first section gives 0.
        if (exactSection) {
            if (sectionKey == key) {
                chosen = section;
                haveCandidate = true;
            }
            if (!haveCandidate) return 0.0;
        } else if (!haveCandidate || sectionKey - key < key - candidateKey) {
            chosen = section;
            haveCandidate = true;
        }
        break;
    }
    // Without any keyed section the whole text is read as one curve, in either mode.
    const CString points = haveCandidate ? chosen : curveText;

    // Points "x,y" separated by '|'.
    bool havePrevious = false;
    double previousX = 0.0, previousY = 0.0;
    int at = 0;
    for (;;) {
        const CString item = points.Tokenize(L"|", at);
        if (at < 0) break;
        const int comma = item.Find(L',');
        if (comma < 0 || HasText(item, L"Z") || HasText(item, L"PN")) continue;  // not a point
        const double px = ReadDecimal(item.Left(comma));
        const double py = ReadDecimal(ExtractColumn(item, 2, L',', false, false));
        if (IsEqual(px, x)) return py;
        if (px < x) {
            havePrevious = true;
            previousX = px;
            previousY = py;
            continue;
        }
        // Left of the first point the curve is flat at that point's y.
        if (!havePrevious) return py;
        // Points must ascend in x; then previousX < x < px and the divisor is above 0. For
        // "0,0|10,5" at x = 4: 0 + 4 * 5 / 10 = 2.
        return previousY + (x - previousX) * (py - previousY) / (px - previousX);
    }
    // Right of the last point its y is held.
    return havePrevious ? previousY : 0.0;
}
