/*
 * Checks unit conversion and two text formats, lists of integers between pipes and curves of
 * points. A conversion goes through a common unit, metres or kilograms; a code that cannot be
 * converted gives 0 and in many cases a message box, so the conversion tests compare the recorded
 * boxes along with the numbers. The code -1 stands for the length unit of the current unit system,
 * which the tests switch with SetUnitSystem.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/HalcyrinApp.h"
#include "foundation/Units.h"
#include "support/Support.h"

using testsupport::AppFixture;
using testsupport::MessageBoxRecorder;

namespace {

const wchar_t* const kToMeters = L"Conversion to meters is not supported.";
const wchar_t* const kFromMeters = L"Conversion from meters is not supported.";
const wchar_t* const kToKilograms = L"Conversion to kilograms is not supported.";
const wchar_t* const kFromKilograms = L"Conversion from kilograms is not supported.";

// Takes the recorded boxes, so a loop that calls it after each case sees only the boxes of that
// case. The boxes must come without an owner window.
std::vector<std::string> Texts(MessageBoxRecorder& boxes) {
    std::vector<std::string> out;
    for (const MessageBoxRequest& box : boxes.Take()) {
        out.push_back(box.text.ToUtf8());
        EXPECT_EQ(box.owner, nullptr);
    }
    return out;
}

std::string S(const wchar_t* s) { return CString(s).ToUtf8(); }

}  // namespace

class UnitsTest : public AppFixture {};

TEST_F(UnitsTest, ConversionsAndTheirBoxes) {
    struct Case {
        int32_t from, to;
        double value, expected;
        std::vector<const wchar_t*> boxes;
    };
    // Equal codes return the value unchanged; otherwise it goes through metres or kilograms. For
    // 50 to 60 both halves fail and both boxes appear, whereas 102 to 100 shows one box. 16 ounces
    // make 16 x 0.028349523 = 0.453592 kg and then about 1 pound.
    const Case cases[] = {
        {1, 3, 10, 3.048, {}},
        {3, 2, 1, 39.370078740157481, {}},
        {3, 4, 1.5, 150, {}},
        {5, 7, 2, 2e6, {}},
        {2, 1, 24, 2, {}},
        {3, 102, 7, 0, {kFromMeters}},
        {102, 100, 5, 0, {kToKilograms}},             // areas end in the one kilogram box
        {102, 102, 5, 5, {}},                          // equal codes: the value, even unconvertible
        {400, 401, 5, 0, {}},                          // times: silently 0
        {0, 3, 5, 0, {}},
        {3, 0, 5, 0, {}},
        {50, 3, 5, 0, {kToMeters}},
        {50, 60, 5, 0, {kToMeters, kFromMeters}},      // through metres both boxes, in order
        {301, 300, 1, 0.45359237 * 35.273962, {}},     // the two constants of each row as written
        {300, 301, 16, 16 * 0.028349523 * 2.2046226, {}},
        {302, 303, 1500, 1.5, {}},
        {303, 302, 1.5, 1500, {}},
        {303, 100, 1, 0, {kFromKilograms}},
        {303, 3, 1, 0, {kFromKilograms}},
    };
    MessageBoxRecorder boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // The tolerance is relative above 1 and absolute below: 2e6 may be off by 0.002, while an
        // expected 0 may be off by 1e-9.
        EXPECT_NEAR(ConvertUnits(c.from, c.to, c.value), c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected)));
        std::vector<std::string> expected;
        for (const wchar_t* b : c.boxes) expected.push_back(S(b));
        EXPECT_EQ(Texts(boxes), expected);
    }
}

TEST_F(UnitsTest, SystemLengthFollowsTheUnitSystem) {
    // Systems 1 and 0 take -1 as feet of 0.3048 m, and system 2 takes it as metres.
    SetUnitSystem(1);
    EXPECT_DOUBLE_EQ(ConvertUnits(-1, 3, 1), 0.3048);
    EXPECT_DOUBLE_EQ(FromMeters(-1, 0.3048), 1.0);
    SetUnitSystem(2);
    EXPECT_DOUBLE_EQ(ConvertUnits(-1, 3, 1), 1.0);
    SetUnitSystem(0);
    EXPECT_DOUBLE_EQ(ConvertUnits(-1, 3, 1), 0.3048);
    // The kilogram side does not resolve -1.
    MessageBoxRecorder boxes;
    EXPECT_EQ(ToKilograms(-1, 3), 0.0);
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{S(kToKilograms)});
}

TEST_F(UnitsTest, WireGauge) {
    MessageBoxRecorder boxes;
    // Gauges below zero are the sizes from 1/0 up, with -1 for 1/0: 0.3249 x 0.0254 = 0.00825246
    // m.
    EXPECT_NEAR(ToMeters(8, -1), 0.00825246, 1e-12);  // 1/0 is 0.3249 in
    EXPECT_NEAR(ToMeters(8, -6), 0.58 * 0.0254, 1e-12);
    EXPECT_NEAR(ToMeters(8, 40), 0.003144 * 0.0254, 1e-12);
    EXPECT_EQ(ToMeters(8, 0), 0.0);  // there is no gauge 0
    EXPECT_EQ(ToMeters(8, 41), 0.0);
    EXPECT_EQ(FromMeters(8, 0.0005105), 24.0);  // 0.020098 in, within 0.0001 of 0.0201
    EXPECT_EQ(FromMeters(8, 0.3249 * 0.0254), -1.0);
    EXPECT_EQ(FromMeters(8, 0.0003), 0.0);  // 0.0118 in: between 29 and 30, no rounding
    EXPECT_EQ(ConvertUnits(8, 8, 24), 24.0);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(UnitsTest, AbbreviationsAndQuantityUnits) {
    struct Case { int32_t code; const wchar_t* text; };
    // Several codes share one abbreviation, such as "oz" for 203, 204 and 300, so the text cannot
    // be turned back into a code.
    const Case abbreviations[] = {
        {-1, L""},    {0, L""},     {1, L"ft"},   {2, L"in"},   {3, L"m"},    {4, L"cm"},   {5, L"mm"},
        {6, L"um"},   {7, L"nm"},   {8, L"AWG"},  {9, L""},     {100, L"ft2"}, {104, L"mm2"}, {202, L"m3"},
        {203, L"oz"}, {204, L"oz"}, {205, L"gal"}, {207, L"gal"}, {208, L"ml"}, {209, L"l"},   {300, L"oz"},
        {301, L"lb"}, {302, L"g"},  {303, L"kg"}, {400, L"min"}, {405, L"yr"}, {406, L""},
    };
    for (const Case& c : abbreviations) EXPECT_EQ(GetUnitAbbreviation(c.code), c.text) << c.code;
    const Case quantities[] = {
        {0, L"Each"}, {6, L"Package"}, {11, L"Sq. Feet"}, {12, L"Sq. Meters"}, {18, L"Year"}, {19, L"UNKNOWN"}, {-1, L"UNKNOWN"},
    };
    for (const Case& c : quantities) EXPECT_EQ(GetQuantityUnitName(c.code), c.text) << c.code;
}

TEST(PipeIntListTest, ParseAndFormat) {
    struct Case { const wchar_t* text; std::vector<int32_t> list; };
    // A 0 ends the list and is not stored, and an empty item reads as 0, so "|5||7|" gives only 5.
    // Quotes around a number are passed over.
    const Case cases[] = {
        {L"|4|17|3|", {4, 17, 3}},
        {L"|5|0|7|", {5}},
        {L"|5||7|", {5}},
        {L"", {}},
        {L"|\"12\"|-3|", {12, -3}},
        {L"|99999999999|4|", {}},  // too long for 32 bits reads as 0 and ends the list
    };
    for (const Case& c : cases) {
        CString text(c.text);
        // The 99 shows that loading replaces the old contents, even when the text is empty.
        std::vector<int32_t> list{99};
        EXPECT_EQ(ExchangePipeIntList(&text, &list, true), int(c.list.size())) << text.ToUtf8();
        EXPECT_EQ(list, c.list) << text.ToUtf8();
    }

    std::vector<int32_t> list{4, 17, -3};
    CString text = L"old";
    // The result of writing is the text length: four pipes, 1 + 2 digits and the 2 characters of
    // -3 make 9.
    EXPECT_EQ(ExchangePipeIntList(&text, &list, false), 9);
    EXPECT_EQ(text, L"|4|17|-3|");
    EXPECT_EQ(ExchangePipeIntList(nullptr, &list, false), 9);  // the length only
    std::vector<int32_t> empty;
    EXPECT_EQ(ExchangePipeIntList(&text, &empty, false), 0);
    EXPECT_EQ(text, L"");
    EXPECT_EQ(ExchangePipeIntList(&text, nullptr, true), 0);
    EXPECT_EQ(ExchangePipeIntList(nullptr, &list, true), 0);
    EXPECT_EQ(list.size(), 3u);
}

TEST(InterpolateCurveTest, Points) {
    struct Case { const wchar_t* curve; double x; double expected; };
    // Between two points the value is linear, 5 / 10 x 100 = 50 at x = 5; outside them the nearest
    // end value holds, so -3 gives 0 and 20 gives 100.
    const Case cases[] = {
        {L"0,0|10,100", 5, 50},
        {L"0,0|10,100", -3, 0},
        {L"0,0|10,100", 20, 100},
        {L"0,0|10,100", 10, 100},
        {L"", 5, 0},
        {L"5,7", 1, 7},
        {L"0,0|10,100|", 20, 100},          // an empty item is no point
        {L"3Z|0,0|10,50", 4, 20},           // the key item is no point
        {L"0,0|PN5,9|10,100", 5, 50},
        {L"garbage", 1, 0},
        {L"0,0|x|10,100", 5, 50},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(InterpolateCurveValue(c.curve, 0, false, c.x), c.expected) << CString(c.curve).ToUtf8() << " x=" << c.x;
}

TEST(InterpolateCurveTest, SectionChoice) {
    // Each section holds one constant level so the chosen one shows in the result.
    const CString curve = L"10Z|0,1|100,1$30Z|0,3|100,3$PN|0,9|100,9";
    struct Case { int32_t key; bool exact; double expected; };
    // An exact choice takes the highest key not above the wanted one, an inexact one the smallest
    // distance: 25 is 15 from 10 and 5 from 30, so section 30 gives 3. The PN section holds 9,
    // which no row expects.
    const Case cases[] = {
        {20, true, 1},   // exact: the section below stays
        {5, true, 0},    // exact: nothing below and no equal key
        {30, true, 3},
        {35, true, 3},   // no key at or above: the last below
        {25, false, 3},  // nearest
        {15, false, 1},
        {20, false, 1},  // equal distance keeps the lower
        {5, false, 1},
        {40, false, 3},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(InterpolateCurveValue(curve, c.key, c.exact, 50), c.expected) << c.key << (c.exact ? " exact" : " nearest");
    // No keyed section: the whole text is the curve.
    EXPECT_DOUBLE_EQ(InterpolateCurveValue(L"0,0|10,100", 7, true, 5), 50);
    EXPECT_DOUBLE_EQ(InterpolateCurveValue(L"$$10Z|0,1$$", 10, true, 5), 1);
}
