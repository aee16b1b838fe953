#pragma once
// Date texts and the Windows version class.

#include <cstdint>

#include "platform/base/String.h"

// Times these helpers convert: 1970-01-01 to 3000-12-31 23:59:59 UTC, the range
// the tagged files' time fields hold.
constexpr int64_t kLastConvertibleTime = 32535215999;

// "%m/%d/%Y %H:%M:%S" in UTC; the empty text outside the convertible range.
CString FormatUtcTime(int64_t time);
// The month 1-12 in local time; 0 outside the convertible range.
int GetMonthOfTime(int64_t time);

// 1 before 6.0, 2 for 6.0, 3 for 6.1, 4 for 6.2 and later 6.x and majors 7-9,
// 5 for 10 up to build 21999, 6 for later builds of 10 and majors above 10.
int GetWindowsVersionClass(uint32_t major, uint32_t minor, uint32_t build);
// The class of the version the platform reports.
int GetWindowsVersionClass();
