/*
 * Converts between 64-bit second counts, calendar fields and text, and supplies the current time
 * and a millisecond tick count. Both readings prefer an installed function and fall back to the
 * chrono system and steady clocks. The installed functions belong to the whole process and share
 * one mutex. Calendar reads in CTime go through GetLocalTm or GetGmtTm, and both Format methods
 * then hand the fields to FormatTm.
 */
#include "platform/base/Time.h"

#include <locale.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex& ClockLock() {
    static std::mutex lock;
    return lock;
}

ClockFunction& Clock() {
    // Created on first use and never deleted, so code that asks for the time during static
    // destruction still finds the function object.
    static auto* clock = new ClockFunction();
    return *clock;
}

TickFunction& Ticks() {
    static auto* ticks = new TickFunction();
    return *ticks;
}

// Day and month names in English whatever locale the process was given.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

}  // namespace

ClockFunction SetClock(ClockFunction clock) {
    std::lock_guard<std::mutex> guard(ClockLock());
    // A moved-from std::function has an unspecified value, so the assignment that follows must
    // happen under the same lock.
    ClockFunction previous = std::move(Clock());
    Clock() = std::move(clock);
    return previous;
}

int64_t CurrentTime() {
    // The function is copied under the lock and called after it is released. A clock that itself
    // calls SetClock therefore does not deadlock on this non-recursive mutex, but a replaced clock
    // may still be running when SetClock returns.
    ClockFunction clock;
    {
        std::lock_guard<std::mutex> guard(ClockLock());
        clock = Clock();
    }
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TickFunction SetTickSource(TickFunction ticks) {
    std::lock_guard<std::mutex> guard(ClockLock());
    TickFunction previous = std::move(Ticks());
    Ticks() = std::move(ticks);
    return previous;
}

uint64_t GetTickCount64() {
    TickFunction ticks;
    {
        std::lock_guard<std::mutex> guard(ClockLock());
        ticks = Ticks();
    }
    if (ticks) return ticks();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// ---------------------------------------------------------------------------

CTime::CTime(int year, int month, int day, int hour, int minute, int second)
    : m_time(LocalToTime(year, month, day, hour, minute, second)) {}

bool CTime::GetLocalTm(struct tm& out) const {
    // localtime_r need not look at TZ again; tzset makes a changed zone count.
    tzset();
    const time_t t = time_t(m_time);
    return localtime_r(&t, &out) != nullptr;
}

bool CTime::GetGmtTm(struct tm& out) const {
    const time_t t = time_t(m_time);
    return gmtime_r(&t, &out) != nullptr;
}

namespace {
template <class F>
int LocalField(const CTime& t, F f) {
    // A failed conversion yields 0, which is out of range for a month, day or weekday but is also
    // a valid hour, minute or second.
    struct tm tm {};
    return t.GetLocalTm(tm) ? f(tm) : 0;
}
}  // namespace

int CTime::GetYear() const { return LocalField(*this, [](const tm& t) { return t.tm_year + 1900; }); }
int CTime::GetMonth() const { return LocalField(*this, [](const tm& t) { return t.tm_mon + 1; }); }
int CTime::GetDay() const { return LocalField(*this, [](const tm& t) { return t.tm_mday; }); }
int CTime::GetHour() const { return LocalField(*this, [](const tm& t) { return t.tm_hour; }); }
int CTime::GetMinute() const { return LocalField(*this, [](const tm& t) { return t.tm_min; }); }
int CTime::GetSecond() const { return LocalField(*this, [](const tm& t) { return t.tm_sec; }); }
int CTime::GetDayOfWeek() const { return LocalField(*this, [](const tm& t) { return t.tm_wday + 1; }); }

CString CTime::Format(const wchar_t* format) const {
    struct tm tm {};
    if (!format || !GetLocalTm(tm)) return CString();
    return FormatTm(format, tm);
}

CString CTime::FormatGmt(const wchar_t* format) const {
    struct tm tm {};
    if (!format || !GetGmtTm(tm)) return CString();
    return FormatTm(format, tm);
}

// mktime carries fields that are out of range: 2024, 13, 1 gives tm_mon 12 and so 1 January 2025.
// It returns -1 on failure, which is also the second before the epoch.
int64_t LocalToTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return int64_t(mktime(&tm));
}

int64_t UtcToTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return int64_t(timegm(&tm));
}

CString FormatTm(const wchar_t* format, const struct tm& t) {
    if (!format || !*format) return CString();
    // strftime answers 0 both for "too small" and for an empty result: a
    // trailing space tells them apart and is cut off again.
    const std::string narrow = CString(format).ToUtf8() + " ";
    // A first guess at the size: "%Y" plus the space is 3 bytes, giving a buffer of 76.
    std::vector<char> buffer(narrow.size() * 4 + 64);
    for (;;) {
        const size_t n = strftime_l(buffer.data(), buffer.size(), narrow.c_str(), &t, CLocale());
        // n leaves out the terminator, so n - 1 drops just the added space; a format that expands
        // to nothing has n = 1 and gives an empty string.
        if (n > 0) return CString::FromUtf8(std::string_view(buffer.data(), n - 1));
        // Ends the doubling once a buffer above 1 MiB has also failed.
        if (buffer.size() > (size_t(1) << 20)) return CString();
        buffer.resize(buffer.size() * 2);
    }
}
