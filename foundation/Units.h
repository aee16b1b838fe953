#pragma once
// Unit codes of measures, their abbreviations and conversions (lengths through
// metres, weights through kilograms), quantity-unit names, '|'-separated
// integer lists and piecewise-linear curves carried as text.

#include <cstdint>
#include <vector>

#include "platform/base/String.h"

// Unit codes.
constexpr int32_t UNIT_SYSTEM_LENGTH = -1;  // ft or m by the unit system
constexpr int32_t UNIT_NONE = 0;
constexpr int32_t UNIT_FT = 1;
constexpr int32_t UNIT_IN = 2;
constexpr int32_t UNIT_M = 3;
constexpr int32_t UNIT_CM = 4;
constexpr int32_t UNIT_MM = 5;
constexpr int32_t UNIT_UM = 6;
constexpr int32_t UNIT_NM = 7;
constexpr int32_t UNIT_AWG = 8;
constexpr int32_t UNIT_OZ = 300;
constexpr int32_t UNIT_LB = 301;
constexpr int32_t UNIT_G = 302;
constexpr int32_t UNIT_KG = 303;

// CHalcyrinApp::m_nUnitSystem
constexpr int32_t UNIT_SYSTEM_IMPERIAL = 1;
constexpr int32_t UNIT_SYSTEM_SI = 2;

CString GetUnitAbbreviation(int32_t code);
// "Each", "Lot", ... for 0-18; "UNKNOWN" otherwise.
CString GetQuantityUnitName(int32_t code);

// A conversion its codes do not support shows its box and gives 0.
double ConvertUnits(int32_t fromCode, int32_t toCode, double value);
double ToMeters(int32_t code, double value);
double FromMeters(int32_t code, double value);
double ToKilograms(int32_t code, double value);
double FromKilograms(int32_t code, double value);

// Parse: the list becomes the integers of columns 2, 3, ... of "|a|b|c|" up to
// the first 0; returns the count. Format: the text (when given) becomes
// "|a|b|c|", or empty for no items; returns its length. No list: 0.
int ExchangePipeIntList(CString* text, std::vector<int32_t>* list, bool parse);

// The y of the curve at x, in the section chosen by key (exactly, or the
// nearest); 0 when there is nothing to read.
double InterpolateCurveValue(const CString& curveText, int32_t key, bool exactSection, double x);
// The same with a fractional key (a load), compared with the section keys
// unrounded, so that no key converts out of range.
double InterpolateCurveValue(const CString& curveText, double key, bool exactSection, double x);
