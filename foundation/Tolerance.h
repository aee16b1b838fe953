#pragma once
// Comparison of amounts, quantities and physical values, and rounding to whole
// numbers. Doubles closer than 2^-23 are equal; -1 marks an unset value.

#include <cmath>
#include <cstdint>

constexpr double kTolerance = 1.1920928955078125e-7;  // 2^-23
constexpr float kToleranceF = 1.1920929e-7f;

inline bool IsZero(double v) { return v > -kTolerance && v < kTolerance; }
inline bool IsZero(float v) { return v > -kToleranceF && v < kToleranceF; }
inline bool IsEqual(double a, double b) { return IsZero(a - b); }
inline bool IsEqual(float a, float b) { return IsZero(a - b); }

// -1 stands for "not set" in range fields (CABLEMIN, CABLEMAX, ...).
inline bool IsUnset(double v) { return v > -1.0000001 && v < -0.9999999; }

// Half away from zero: 2.5 -> 3, -2.5 -> -3.
inline double RoundHalfAway(double v) { return std::round(v); }
inline int32_t RoundToInt(double v) { return int32_t(std::lround(v)); }
inline int64_t RoundToInt64(double v) { return int64_t(std::llround(v)); }
