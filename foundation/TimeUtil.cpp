/*
 * Turns epoch seconds into a UTC text or a local month and sorts version numbers into ordered
 * classes; both time functions test the range first, so CTime never sees a time outside it.
 */
#include "foundation/TimeUtil.h"

#include <ctime>

#include "platform/base/Time.h"

namespace {

bool IsConvertible(int64_t time) { return time >= 0 && time <= kLastConvertibleTime; }

// What the platform reports as its Windows version: we stand in for the
// current release line.
constexpr uint32_t kPlatformMajor = 10;
constexpr uint32_t kPlatformMinor = 0;
constexpr uint32_t kPlatformBuild = 22000;

}  // namespace

CString FormatUtcTime(int64_t time) {
    struct tm t {};
    if (!IsConvertible(time) || !CTime(time).GetGmtTm(t)) return CString();
    return FormatTm(L"%m/%d/%Y %H:%M:%S", t);
}

int GetMonthOfTime(int64_t time) {
    struct tm t {};
    if (!IsConvertible(time) || !CTime(time).GetLocalTm(t)) return 0;
    // tm_mon counts from 0, so January gives 1 and 0 stays free to mean failure.
    return t.tm_mon + 1;
}

int GetWindowsVersionClass(uint32_t major, uint32_t minor, uint32_t build) {
    if (major < 6) return 1;
    if (major == 6) return minor == 0 ? 2 : (minor == 1 ? 3 : 4);
    if (major < 10) return 4;
    if (major == 10) return build <= 21999 ? 5 : 6;
    return 6;
}

// Build 22000 is past 21999, so this gives 6.
int GetWindowsVersionClass() { return GetWindowsVersionClass(kPlatformMajor, kPlatformMinor, kPlatformBuild); }
