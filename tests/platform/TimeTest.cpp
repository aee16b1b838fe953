/*
 * Checks clock replacement, conversion between calendar fields and seconds since 1970, and
 * formatting, mostly against two fixed noons, one in summer and one in winter. The clock, tick
 * source, time zone and locale are shared by the whole process, so a test that changes one puts it
 * back, through a guard object or by hand. Cases that need Berlin's offset skip when the zone data
 * is missing.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <string>
#include <unistd.h>

#include "base/Time.h"
#include "support/Support.h"

namespace {

using testsupport::FixedClock;
using testsupport::TimeZoneGuard;

constexpr int64_t kSummer = 1625140800;  // 2021-07-01 12:00:00 UTC, a Thursday
constexpr int64_t kWinter = 1610712000;  // 2021-01-15 12:00:00 UTC, a Friday

// glibc quietly reads an unknown zone name as UTC, so a missing zone file would show up as wrong
// hours rather than as an error.
bool HaveZone(const char* name) { return access((std::string("/usr/share/zoneinfo/") + name).c_str(), R_OK) == 0; }

TEST(TimeTest, TheClockIsReplaceableAndRestored) {
    {
        FixedClock clock(kSummer);
        EXPECT_EQ(CTime::GetCurrentTime().GetTime(), kSummer);
        clock.Advance(5);
        EXPECT_EQ(CurrentTime(), kSummer + 5);
    }
    // The system clock again: between two readings of the system's own.
    const int64_t before = time(nullptr);
    const int64_t now = CurrentTime();
    EXPECT_LE(before, now);
    EXPECT_LE(now, time(nullptr));

    ClockFunction previous = SetClock([] { return int64_t(42); });
    EXPECT_FALSE(previous) << "the system clock is the empty function";
    EXPECT_EQ(CurrentTime(), 42);
    // The lambda being replaced is returned, hence true; passing the empty previous function
    // brings the system clock back.
    EXPECT_TRUE(SetClock(previous)) << "answers the clock it replaces";
    EXPECT_NE(CurrentTime(), 42);

    TickFunction ticks = SetTickSource([] { return uint64_t(1234); });
    EXPECT_EQ(GetTickCount64(), 1234u);
    SetTickSource(ticks);
    const uint64_t t1 = GetTickCount64();
    EXPECT_LE(t1, GetTickCount64());
}

TEST(TimeTest, UtcConversions) {
    EXPECT_EQ(UtcToTime(1970, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(UtcToTime(2000, 1, 1, 12, 0, 0), 946728000);
    EXPECT_EQ(UtcToTime(2021, 7, 1, 12, 0, 0), kSummer);
    // Above 2147483647, the largest signed 32-bit value.
    EXPECT_EQ(UtcToTime(2040, 1, 1, 0, 0, 0), 2208988800) << "past 2038";
    // Berlin reads 14:00 at this instant, so 12:00 shows that FormatGmt ignores the local zone.
    TimeZoneGuard berlin("Europe/Berlin");
    EXPECT_EQ(CTime(kSummer).FormatGmt(L"%Y-%m-%d %H:%M:%S"), L"2021-07-01 12:00:00");
}

struct ZoneCase {
    const char* zone;
    int64_t t;
    int hour;
    const wchar_t* text;
};

TEST(TimeTest, LocalTimeFollowsTheZoneAndItsSummerTime) {
    const ZoneCase cases[] = {
        {"UTC", kSummer, 12, L"2021-07-01 12:00:00"},
        {"UTC", kWinter, 12, L"2021-01-15 12:00:00"},
        {"Europe/Berlin", kSummer, 14, L"2021-07-01 14:00:00"},
        {"Europe/Berlin", kWinter, 13, L"2021-01-15 13:00:00"},
    };
    for (const ZoneCase& c : cases) {
        // GTEST_SKIP leaves the whole test, so the rows after a missing zone do not run; the UTC
        // rows come first.
        if (!HaveZone(c.zone)) GTEST_SKIP() << "no zone data for " << c.zone;
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.t));
        TimeZoneGuard zone(c.zone);
        const CTime t(c.t);
        EXPECT_EQ(t.GetHour(), c.hour);
        EXPECT_EQ(t.Format(L"%Y-%m-%d %H:%M:%S"), c.text);
        // Back again: summer time is decided by the calendar, not given.
        EXPECT_EQ(CTime(t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond()).GetTime(), c.t);
    }
}

TEST(TimeTest, AFixedClockReadsInTheLocalZone) {
    if (!HaveZone("Europe/Berlin")) GTEST_SKIP() << "no zone data for Europe/Berlin";
    FixedClock clock(kWinter);
    const CTime utc = CTime::GetCurrentTime();
    // Holds when the test starts with UTC as the local zone.
    EXPECT_EQ(utc.GetHour(), 12);
    TimeZoneGuard berlin("Europe/Berlin");
    EXPECT_EQ(CTime::GetCurrentTime().GetHour(), 13) << "the same instant, a zone changed after first use";
    EXPECT_EQ(LocalToTime(2021, 1, 15, 13, 0, 0), kWinter);
}

TEST(TimeTest, FormatIsLocaleFreeAndKeepsWideText) {
    const CTime t(kSummer);
    // Copied into a string because a later setlocale call may overwrite the returned text.
    std::string old = setlocale(LC_ALL, nullptr);
    const bool german = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(t.Format(L"%a %A %b %B"), L"Thu Thursday Jul July");
    setlocale(LC_ALL, old.c_str());
    if (!german) std::cout << "(de_DE.UTF-8 missing: checked in the C locale only)\n";

    EXPECT_EQ(t.Format(L"Gr\u00f6\u00dfe \u20ac %d.%m."), L"Gr\u00f6\u00dfe \u20ac 01.07.");
    // Days count from Sunday as 1, so Thursday is 5.
    EXPECT_EQ(t.GetDayOfWeek(), 5);
    EXPECT_EQ(t.Format(L""), L"");
    EXPECT_EQ(t.Format(nullptr), L"");
    std::wstring longFormat;
    // The 1000 characters of format grow to 500 times "2021", which is 2000 characters.
    for (int i = 0; i < 500; ++i) longFormat += L"%Y";
    EXPECT_EQ(t.Format(longFormat.c_str()).GetLength(), 2000);

    struct tm tm {};
    ASSERT_TRUE(CTime(0).GetGmtTm(tm));
    EXPECT_EQ(FormatTm(L"%Y-%m-%d %H:%M:%S %j", tm), L"1970-01-01 00:00:00 001");
}

}  // namespace
