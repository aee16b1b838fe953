/*
 * Checks the free functions for text, numbers and times, many of them through tables that pair an
 * input with the expected result. Results that depend on the environment, the locale or the time
 * zone are tested under guards that change the setting for one scope. That state belongs to the
 * whole process, so these tests must not run in parallel threads.
 */
#include <gtest/gtest.h>

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/NumberUtil.h"
#include "foundation/TextUtil.h"
#include "foundation/TimeUtil.h"
#include "support/Support.h"

namespace {

std::string U(const CString& s) { return s.ToUtf8(); }

// Sets an environment variable for the guard's life.
class EnvGuard {
public:
    // The old value is copied at once, because the pointer from getenv may be invalid after setenv
    // changes the environment. A null value removes the variable.
    EnvGuard(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    // Tells a variable that was unset from one that was set to an empty text, so the destructor
    // knows whether to restore or remove it.
    bool m_had = false;
};

}  // namespace

TEST(CompareNoCaseTest, FollowsTheUserCollationCaseInsensitively) {
    EnvGuard all("LC_ALL", "en_US.UTF-8");
    const locale_t probe = newlocale(LC_COLLATE_MASK, "en_US.UTF-8", locale_t(nullptr));
    if (!probe) GTEST_SKIP() << "en_US.UTF-8 is not installed";
    freelocale(probe);
    struct Case { const wchar_t* a; const wchar_t* b; int expected; };
    const Case cases[] = {
        {L"apple", L"APPLE", 0},
        {L"Apple", L"banana", -1},
        {L"banana", L"Apple", 1},
        {L"\u00C9clair", L"eclair", 1},     // accents order after the plain letter
        {L"\u00E9clair", L"Ezra", -1},      // linguistic order, not code points
        {L"", L"a", -1},
        {L"\u00C4rger", L"\u00E4RGER", 0},  // non-ASCII letters fold too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(CString(c.a)) + " vs " + U(CString(c.b)));
        EXPECT_EQ(CompareNoCase(c.a, c.b), c.expected);
    }
}

TEST(CompareNoCaseTest, WithoutALocaleComparesFoldedCodePoints) {
    EnvGuard all("LC_ALL", "C");
    EXPECT_EQ(CompareNoCase(L"ABC", L"abc"), 0);
    EXPECT_EQ(CompareNoCase(L"\u00E9clair", L"Ezra"), 1);  // U+00E9 sorts after 'e'
    EXPECT_EQ(CompareNoCase(L"a", L"B"), -1);
}

TEST(MatchWildcardTest, Table) {
    struct Case { const wchar_t* pattern; const wchar_t* text; bool match; };
    // The whole text has to match, with case respected: a star takes zero or more characters and a
    // question mark exactly one, so "a*c" matches "ac" and "a?c" does not.
    const Case cases[] = {
        {L"a*c", L"abc", true},   {L"a*c", L"ac", true},     {L"a*c", L"abd", false},
        {L"*", L"", true},        {L"?", L"", false},        {L"?", L"x", true},
        {L"a?c", L"abc", true},   {L"a?c", L"ac", false},    {L"ABC", L"abc", false},
        {L"*b*b", L"abab", true}, {L"*ab", L"aab", true},    {L"a*b*c", L"aXbYbZc", true},
        {L"a*b*c", L"aXbYbZ", false}, {L"", L"", true},      {L"", L"a", false},
        {L"**a**", L"bab", true}, {L"*?", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(CString(c.pattern)) + " / " + U(CString(c.text)));
        EXPECT_EQ(MatchWildcard(c.pattern, c.text), c.match);
    }
}

TEST(MatchWildcardTest, ManyStarsOnALongTextEndQuickly) {
    // Backtracking to every star would take exponential time here.
    const CString pattern = L"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    const CString text(L'a', 5000);
    EXPECT_FALSE(MatchWildcard(pattern, text));
}

TEST(FindUnquotedTest, Table) {
    struct Case { const wchar_t* text; const wchar_t* part; int start; int expected; };
    // In the first row the quoted token begins at 3 and the plain one at 10. The fifth row has a
    // negative start and the sixth starts at 9, the length of the text; both give -1.
    const Case cases[] = {
        {L"x \"$AND$\" $AND$ y", L"$AND$", 0, 10},       // the quoted one is passed over
        {L"\"a \\\" $AND$\" $AND$", L"$AND$", 0, 13},    // backslash-quote does not end the quotes
        {L"a $AND$ b", L"$AND$", 0, 2},
        {L"a $AND$ b", L"$AND$", 3, -1},
        {L"a $AND$ b", L"$AND$", -1, -1},
        {L"a $AND$ b", L"$AND$", 9, -1},
        {L"\"unterminated $AND$", L"$AND$", 0, -1},
        {L"", L"x", 0, -1},
        {L"abc", L"", 0, -1},
        // Quotedness counts from 0: from inside a quoted section nothing there matches.
        {L"\"ab x\" x", L"x", 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(CString(c.text)));
        EXPECT_EQ(FindUnquoted(c.text, c.part, c.start), c.expected);
    }
}

TEST(ReplaceUnquotedTest, Table) {
    struct Case { const wchar_t* text; const wchar_t* from; const wchar_t* to; const wchar_t* expected; };
    // An empty search text changes nothing, and an unclosed quote protects what follows it. In the
    // "aaa" row each original letter is replaced once, giving 3 x 2 = 6 letters and not an endless
    // growth.
    const Case cases[] = {
        // A shorter replacement near the start once stopped every later one.
        {L"abcXabc", L"abc", L"", L"X"},
        // Text the replacement made is never matched again.
        {L"aabb", L"ab", L"", L"ab"},
        // Both client-edition tokens of a rule text are replaced.
        {L"$VELK$ && $VELK$", L"$VELK$", L"0", L"0 && 0"},
        {L"x \"$A$\" $A$", L"$A$", L"1", L"x \"$A$\" 1"},
        {L"aaa", L"a", L"aa", L"aaaaaa"},
        {L"abc", L"", L"x", L"abc"},
        {L"", L"a", L"b", L""},
        {L"\"open a", L"a", L"b", L"\"open a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(CString(c.text)));
        CString s(c.text);
        ReplaceUnquoted(s, c.from, c.to);
        EXPECT_EQ(U(s), U(CString(c.expected)));
    }
}

TEST(ReplaceUnquotedTest, GrowingReplacementAtTheEndGrowsTheText) {
    // The text is 1021 + 3 = 1024 characters long before the call and 5021 after it, so the result
    // cannot fit in the length of the original.
    CString s = CString(L'x', 1021) + L"$T$";
    ReplaceUnquoted(s, L"$T$", CString(L'y', 4000));
    ASSERT_EQ(s.GetLength(), 1021 + 4000);
    EXPECT_EQ(s.Right(3), L"yyy");
    EXPECT_EQ(s.Left(1021), CString(L'x', 1021));
}

TEST(IsNonNumericTextTest, Table) {
    struct Case { const wchar_t* text; bool expected; };
    // This looks at the characters and not at number syntax: " -3 +4 " passes as numeric although
    // it is no single number, while "1e5" and "12,5" do not, for the letter and the comma.
    const Case cases[] = {
        {L"", false},        {L"12.5", false},   {L" -3 +4 ", false}, {L"1e5", true},
        {L"12,5", true},     {L"abc", true},     {L"\u00E9", true},   {L"\u0416", true},
        {L"5%", true},       {L"(3)", true},     {L"\t7\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(CString(c.text)));
        EXPECT_EQ(IsNonNumericText(c.text), c.expected);
    }
}

TEST(CropTrailingZerosTest, Table) {
    struct Case { const wchar_t* text; const wchar_t* expected; };
    // Zeros go only after a decimal point, so "1000" stays; the point goes too once nothing
    // follows it, which turns "3.000000" into "3" and "." into an empty text.
    const Case cases[] = {
        {L"2.500000", L"2.5"}, {L"3.000000", L"3"}, {L"1000", L"1000"},
        {L"0.000000", L"0"},   {L"-0.250000", L"-0.25"}, {L".", L""}, {L"", L""},
    };
    for (const Case& c : cases) {
        CString a(c.text), b(c.text);
        CropTrailingZerosW(a);
        CropTrailingZerosString(b);
        EXPECT_EQ(U(a), U(CString(c.expected))) << U(CString(c.text));
        EXPECT_EQ(a, b);
    }
}

TEST(RoundToDecimalsTest, Table) {
    struct Case { double value; int decimals; int mode; double expected; };
    // Mode 0 rounds halves away from zero, 1 rounds away from zero, -1 cuts toward zero, and 7
    // leaves the value alone. For -2.3456 with 2 decimals the scaled value is -234.56, which gives
    // -235, -235 and -234 before scaling back.
    const Case cases[] = {
        {-2.3456, 2, 0, -2.35}, {-2.3456, 2, 1, -2.35}, {-2.3456, 2, -1, -2.34}, {-2.3456, 2, 7, -2.3456},
        // 0.29 * 100 is 28.999999999999996: a whole step, in every mode.
        {0.29, 2, 0, 0.29}, {0.29, 2, 1, 0.29}, {0.29, 2, -1, 0.29},
        {0.57, 2, 0, 0.57}, {0.57, 2, 1, 0.57}, {0.57, 2, -1, 0.57},
        {2.5, 0, 0, 3.0}, {-2.5, 0, 0, -3.0}, {2.1, 0, 1, 3.0}, {2.9, 0, -1, 2.0},
        {1234.5, 0, 0, 1235.0}, {5.0, 2, 1, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " d" + std::to_string(c.decimals) + " m" + std::to_string(c.mode));
        EXPECT_DOUBLE_EQ(RoundToDecimals(c.value, c.decimals, c.mode), c.expected);
    }
}

TEST(RoundToDecimalsTest, ZeroResultHasNoSign) {
    for (double v : {-0.001, -0.0000001, -0.004}) {
        const double r = RoundToDecimals(v, 2, 0);
        EXPECT_EQ(r, 0.0);
        // -0.0 == 0.0 is true, so the comparison above cannot see a negative zero; the sign bit
        // has to be asked for.
        EXPECT_FALSE(std::signbit(r)) << v;
    }
    EXPECT_FALSE(std::signbit(RoundToDecimals(-0.4, 0, -1)));
}

TEST(NumberUtilTest, HasFractionAndRoundFloat6) {
    // The tolerance lies between 0.00001, which is ignored, and 0.0001, which counts as a
    // fraction.
    EXPECT_FALSE(HasFraction(2.00001));
    EXPECT_TRUE(HasFraction(2.0001));
    EXPECT_FALSE(HasFraction(-3.0));
    EXPECT_TRUE(HasFraction(-2.5));

    EXPECT_EQ(RoundFloat6(1e-8f), 0.0);
    EXPECT_EQ(RoundFloat6(-1e-8f), 0.0);
    EXPECT_DOUBLE_EQ(RoundFloat6(0.1f), 0.1);  // the float's 0.100000001... printed as 0.100000
    EXPECT_DOUBLE_EQ(RoundFloat6(2.0000004f), 2.0);
    EXPECT_DOUBLE_EQ(RoundFloat6(-1.2345678f), -1.234568);
}

TEST(NumberUtilTest, NumberTextsIgnoreTheUserLocale) {
    // German writes a comma as the decimal sign, so a conversion that followed the locale would
    // give "2,5" or stop reading "1.5" after the 1.
    testsupport::NumericLocaleGuard guard("de_DE.UTF-8");
    SKIP_UNLESS_LOCALE(guard);
    EXPECT_EQ(DoubleToString(2.5), L"2.5");
    EXPECT_EQ(DoubleToString(3.0), L"3");
    EXPECT_EQ(DoubleToString(-0.25), L"-0.25");
    EXPECT_DOUBLE_EQ(ReadDecimal(L"1.5"), 1.5);
    EXPECT_DOUBLE_EQ(RoundFloat6(0.5f), 0.5);
    EXPECT_EQ(IntToString(-42), L"-42");
    EXPECT_EQ(UIntToString(4294967295u), L"4294967295");
}

TEST(NumberUtilTest, ParseLocaleNumber) {
    struct Case { const wchar_t* text; wchar_t dec; double expected; };
    // Only digits, the sign and the given decimal character matter: "1.234,56" loses its dot and
    // then reads as 1234.56, and the letters and blank of "EUR -12,5" drop out.
    const Case cases[] = {
        {L"1.234,56", L',', 1234.56}, {L"1,234.56", L'.', 1234.56}, {L"EUR -12,5", L',', -12.5},
        {L"", L'.', 0.0},             {L"abc", L'.', 0.0},          {L"1 000", L'.', 1000.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseLocaleNumber(c.text, c.dec), c.expected) << U(CString(c.text));
    // Only the first 63 kept characters count.
    const CString longText = CString(L'1', 63) + L"999";
    EXPECT_DOUBLE_EQ(ParseLocaleNumber(longText, L'.'), ReadDecimal(CString(L'1', 63)));
}

TEST(NumberUtilTest, ReadersGiveZeroForNothing) {
    EXPECT_EQ(ReadDecimalInt(L"  -17x"), -17);
    EXPECT_EQ(ReadDecimalInt(L"+5"), 5);
    EXPECT_EQ(ReadDecimalInt(L"x5"), 0);
    // A number too large for 32 bits gives 0 and is not clamped, though the lowest value,
    // -2147483648, still reads correctly.
    EXPECT_EQ(ReadDecimalInt(L"99999999999999999999"), 0);
    EXPECT_EQ(ReadDecimalInt(L"-2147483648"), INT32_MIN);
    EXPECT_DOUBLE_EQ(ReadDecimal(L" 2.5e2kg"), 250.0);
    EXPECT_EQ(ReadDecimal(L"-"), 0.0);
}

TEST(NumberUtilTest, SetFlag) {
    uint32_t flags = 0x10;
    SetFlag(flags, 0x3u, true);
    EXPECT_EQ(flags, 0x13u);
    SetFlag(flags, 0x1u, 0);
    EXPECT_EQ(flags, 0x12u);
    // A null pointer as the condition counts as false, so bit 0x10 is cleared: 0x12 becomes 0x02.
    int* none = nullptr;
    SetFlag(flags, 0x10, none);
    EXPECT_EQ(flags, 0x2u);
    uint8_t small = 0xFF;
    SetFlag(small, 0x80, false);
    EXPECT_EQ(small, 0x7F);
}

TEST(TimeUtilTest, FormatUtcTime) {
    // New York is hours behind UTC, so a conversion to local time would show as 12/31/1969 for
    // time 0.
    testsupport::TimeZoneGuard tz("America/New_York");
    EXPECT_EQ(FormatUtcTime(0), L"01/01/1970 00:00:00");
    EXPECT_EQ(FormatUtcTime(1700000000), L"11/14/2023 22:13:20");
    EXPECT_EQ(FormatUtcTime(kLastConvertibleTime), L"12/31/3000 23:59:59");
    // Outside the range: the empty text, no failure.
    EXPECT_EQ(FormatUtcTime(-1), L"");
    EXPECT_EQ(FormatUtcTime(kLastConvertibleTime + 1), L"");
    EXPECT_EQ(FormatUtcTime(INT64_MAX), L"");
}

TEST(TimeUtilTest, GetMonthOfTimeIsLocal) {
    {
        testsupport::TimeZoneGuard tz("UTC");
        EXPECT_EQ(GetMonthOfTime(0), 1);
        EXPECT_EQ(GetMonthOfTime(1700000000), 11);
    }
    {
        testsupport::TimeZoneGuard tz("Asia/Tokyo");
        EXPECT_EQ(GetMonthOfTime(1701388800 - 3600), 12);  // 2023-11-30 23:00 UTC is December in Tokyo
    }
    // 0 is no month, so it marks a time out of range.
    EXPECT_EQ(GetMonthOfTime(-5), 0);
    EXPECT_EQ(GetMonthOfTime(kLastConvertibleTime + 100), 0);
}

TEST(TimeUtilTest, WindowsVersionClass) {
    struct Case { uint32_t major, minor, build; int expected; };
    // Under major 10 the build decides, with 22000 as the first of class 6; major 11 is 6 even
    // with build 0. Versions between 6.2 and 10, such as 7.0 and 9.9, stay in class 4.
    const Case cases[] = {
        {5, 1, 2600, 1}, {6, 0, 6000, 2}, {6, 1, 7601, 3}, {6, 2, 9200, 4}, {6, 3, 9600, 4},
        {7, 0, 0, 4},    {9, 9, 0, 4},    {10, 0, 19045, 5}, {10, 0, 21999, 5}, {10, 0, 22000, 6},
        {11, 0, 0, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetWindowsVersionClass(c.major, c.minor, c.build), c.expected) << c.major << "." << c.minor << "." << c.build;
    EXPECT_EQ(GetWindowsVersionClass(), 6);
}
