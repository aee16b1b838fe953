#pragma once
// Time as 64-bit seconds since 1970 (0 = none). The current time comes from a
// replaceable clock so that tests can fix it.

#include <cstdint>
#include <ctime>
#include <functional>

#include "platform/base/String.h"

using ClockFunction = std::function<int64_t()>;

// Installs a clock (an empty function restores the system clock); returns the previous one.
ClockFunction SetClock(ClockFunction clock);
int64_t CurrentTime();

// Monotonic milliseconds, replaceable for timer tests.
using TickFunction = std::function<uint64_t()>;
TickFunction SetTickSource(TickFunction ticks);
uint64_t GetTickCount64();

class CTime {
public:
    CTime() = default;
    CTime(int64_t t) : m_time(t) {}
    // Local time; tm_isdst decided by the calendar.
    CTime(int year, int month, int day, int hour, int minute, int second);

    static CTime GetCurrentTime() { return CTime(CurrentTime()); }
    int64_t GetTime() const { return m_time; }

    bool GetLocalTm(struct tm& out) const;
    bool GetGmtTm(struct tm& out) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday

    // strftime-style formatting of the local (Format) or UTC (FormatGmt) time.
    CString Format(const wchar_t* format) const;
    CString FormatGmt(const wchar_t* format) const;

    bool operator==(const CTime& o) const { return m_time == o.m_time; }
    bool operator!=(const CTime& o) const { return m_time != o.m_time; }
    bool operator<(const CTime& o) const { return m_time < o.m_time; }

private:
    int64_t m_time = 0;
};

// Local broken-down time to seconds (mktime with tm_isdst = -1); UTC with timegm.
int64_t LocalToTime(int year, int month, int day, int hour, int minute, int second);
int64_t UtcToTime(int year, int month, int day, int hour, int minute, int second);
CString FormatTm(const wchar_t* format, const struct tm& t);
