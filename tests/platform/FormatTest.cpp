/*
 * Checks the printf-style formatting of CString, where the type of each argument, and not only the
 * format text, decides how it is read. Most tests are tables: the F macro formats a row on the
 * spot and Check compares the results. Floating-point output is also compared with snprintf under
 * the "C" locale, and again under a locale with a decimal comma, which must make no difference.
 * Wrong or missing arguments must throw std::invalid_argument, and ExpectError looks for part of
 * its message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <locale.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/String.h"
#include "support/Support.h"

namespace {

// The text is formatted while the table is being built, so an exception in one row ends the test
// before a single row is compared.
struct Case {
    std::wstring got;
    const wchar_t* want;
    int line;
};

// The expected text comes first because the format and its arguments fill the variable part.
// __LINE__ gives the line where F is used, so a failure points to its row.
#define F(want, ...) Case{CString::FormatOf(__VA_ARGS__), want, __LINE__}

// Both sides are compared as UTF-8, which keeps failure output readable. EXPECT_EQ does not stop
// the loop, so one run reports all wrong rows.
void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(WideToUtf8(c.got), WideToUtf8(c.want)) << "case at line " << c.line;
}

// A scoped enum does not convert to int by itself, so the formatter has to take its underlying
// value, here 3.
enum class Color : uint8_t { Red = 3 };

TEST(Format, IntegerConversions) {
    // A precision switches off zero fill, so %08.3d of 7 gives five spaces and 007, and precision
    // 0 prints nothing for zero. 9007199254740993 is 2^53 + 1, the first whole number a double
    // cannot hold, so it catches a detour through floating point.
    Check({
        F(L"42", L"%d", 42),
        F(L"-7", L"%i", -7),
        F(L"   42|42   |", L"%5d|%-5d|", 42, 42),
        F(L"-0042", L"%05d", -42),
        F(L"+5 5", L"%+d% d", 5, 5),
        F(L"007", L"%.3d", 7),
        F(L"[]", L"[%.0d]", 0),
        F(L"     007", L"%08.3d", 7),
        F(L"-2147483648", L"%d", INT32_MIN),
        F(L"-9223372036854775808", L"%d", INT64_MIN),
        F(L"9007199254740993", L"%d", int64_t(9007199254740993)),
        F(L"ff 0xff 0XFF FF", L"%x %#x %#X %X", 255, 255, 255, 255),
        F(L"0", L"%#x", 0),
        F(L"10 010 0", L"%o %#o %#o", 8, 8, 0),
        F(L"1", L"%d", true),
        F(L"3", L"%u", Color::Red),
        F(L"5", L"%zu", size_t(5)),
    });
}

TEST(Format, ArgumentTypeSetsTheWidth) {
    // Size prefixes do not narrow: %I32d and %ld print 12345678901 whole. The sign is read by the
    // conversion at the width of the argument, so 3000000000 as uint32_t under %d becomes
    // 3000000000 - 4294967296 = -1294967296. A short is first promoted to int, so -1 under %u
    // prints as 32 bits.
    Check({
        F(L"4294967295", L"%u", int32_t(-1)),
        F(L"ffffffff", L"%x", int32_t(-1)),
        F(L"18446744073709551615", L"%u", int64_t(-1)),
        F(L"18446744073709551615", L"%I64u", UINT64_MAX),
        F(L"-5", L"%I64d", int64_t(-5)),
        F(L"5", L"%I64d", 5),            // a narrower argument keeps its value
        F(L"12345678901", L"%I32d", int64_t(12345678901)),
        F(L"12345678901", L"%ld", int64_t(12345678901)),
        F(L"-1 4294967295", L"%hd %u", short(-1), short(-1)),  // promoted as through varargs
        F(L"200", L"%u", static_cast<unsigned char>(200)),
        F(L"-1294967296", L"%d", uint32_t(3000000000u)),
        F(L"123 456", L"%lld %llu", 123LL, 456ULL),
    });
}

TEST(Format, StarWidthAndPrecision) {
    // A negative width from '*' means left alignment, so -4 pads "1" to four characters on the
    // right. A negative precision counts as none given, which brings back the default six
    // decimals.
    Check({
        F(L"   42", L"%*d", 5, 42),
        F(L"1   |", L"%*d|", -4, 1),
        F(L"3.14", L"%.*f", 2, 3.14159),
        F(L"1.500000", L"%.*f", -1, 1.5),
        F(L"  3.1", L"%*.*f", 5, 1, 3.14159),
    });
}

TEST(Format, CharactersAndText) {
    CString text(L"w\u00E9\U0001F600");
    std::wstring wide = L"std";
    // The last two bytes are one character in UTF-8, so every narrow row must come out as two
    // characters.
    std::string narrow = "n\xC3\xA9";
    // The null pointers are typed so that each reaches the formatter as a string argument. A bare
    // nullptr is tried as well.
    const wchar_t* nullWide = nullptr;
    const char* nullNarrow = nullptr;
    Check({
        F(L"A", L"%c", L'A'),
        F(L"\u00E9", L"%c", wchar_t(0xE9)),
        F(L"\u00E9", L"%C", '\xE9'),  // a narrow char is its byte, not a negative value
        F(L"  A|A  |", L"%3c|%-3c|", L'A', L'A'),
        F(L"abc", L"%s", L"abc"),
        F(L"w\u00E9\U0001F600", L"%s", text),
        F(L"[w\u00E9\U0001F600]", L"[%s]", text),
        F(L"std", L"%s", wide),
        F(L"n\u00E9", L"%S", "n\xC3\xA9"),
        F(L"n\u00E9", L"%S", narrow),
        F(L"n\u00E9", L"%hs", narrow.c_str()),
        F(L"n\u00E9", L"%s", narrow),  // narrow text is decoded by its own type
        F(L"ab|  abc|abc  |", L"%.2s|%5s|%-5s|", L"abc", L"abc", L"abc"),
        F(L"w\u00E9", L"%.2s", text),  // precision counts characters
        F(L"(null) (null) (null)", L"%s %S %s", nullWide, nullNarrow, nullptr),
        F(L"100%", L"100%%"),
        F(L"1", L"%d", 1, 2, L"extra"),  // extra arguments are ignored
    });
}

TEST(Format, Pointers) {
    // Pointers print as 16 upper-case hex digits with leading zeros and no 0x, whatever type they
    // point to.
    Check({
        F(L"0000000000000000", L"%p", nullptr),
        F(L"0000000000001234", L"%p", reinterpret_cast<const void*>(uintptr_t(0x1234))),
        F(L"00000000ABCDEF01", L"%p", reinterpret_cast<int*>(uintptr_t(0xABCDEF01))),
    });
}

TEST(Format, FloatingPoint) {
    // 0.25 is exact in binary, so it is a true tie and goes to the even digit, 0.2. The double
    // nearest to 0.35 lies just below it, so it gives 0.3 with no tie at all.
    Check({
        F(L"1.500000", L"%f", 1.5),
        F(L"0.100000", L"%f", 0.1f),
        F(L"003.14", L"%06.2f", 3.14159),
        F(L"002", L"%03.f", 2.5),  // bare '.' is precision 0; ties go to even as printf does
        F(L"4", L"%.f", 3.7),
        F(L"0.3333333333333333", L"%0.16f", 1.0 / 3),
        F(L"0.2 0.3", L"%.1f %.1f", 0.25, 0.35),
        F(L"-0001.50", L"%08.2f", -1.5),
        F(L"+1.00| 1.00|1.00    |", L"%+.2f|% .2f|%-8.2f|", 1.0, 1.0, 1.0),
        F(L"-0.000000", L"%f", -0.0),
        F(L"1.234568e+04 1.234568E+04", L"%e %E", 12345.678, 12345.678),
        F(L"0.0001 1e-05 1E-05", L"%g %g %G", 0.0001, 1e-5, 1e-5),
        F(L"1.23457e+08 100000 1e+06", L"%g %g %g", 123456789.0, 100000.0, 1e6),
        F(L"1.00000 3. 0x1p+0 0X1.8P+1", L"%#g %#.0f %a %A", 1.0, 3.0, 1.0, 3.0),
        F(L"inf -inf INF   nan", L"%f %f %F %5f", INFINITY, -INFINITY, INFINITY, NAN),
        F(L"    inf", L"%07f", INFINITY),  // no zero fill for infinity
    });
    // The largest double in fixed notation: 309 digits, the point and six decimals.
    EXPECT_EQ(CString::FormatOf(L"%f", DBL_MAX).size(), 316u);
    // One digit, the point and 400 decimals. Neither this nor the text above may be cut short by a
    // buffer of fixed size.
    EXPECT_EQ(CString::FormatOf(L"%.400f", 1.0).size(), 402u);
}

// printf under the "C" locale is the reference for every floating-point form.
TEST(Format, FloatingPointMatchesPrintf) {
    // Chosen for their edges: ties such as 0.5 and 2.5, the smallest and largest doubles, and
    // values that rounding carries into the next power of ten. With %g, 999999.5 becomes 1e+06 and
    // 9.9999995e-5 becomes 0.0001, so the choice between fixed and exponent form must follow the
    // rounded value.
    const double values[] = {0.0, 1.0, -1.0, 0.5, 1.5, 2.5, -2.5, 1.0 / 3, 2.0 / 3, 1e-7, 123.456, 0.1,
                             1e15, 1e16, 1e21, 9.9999995e-5, 0.00001234, 5e-324, DBL_MAX, 100.0,
                             12345.6789, 999999.5, 0.000123456789, 1234567.0, 0.95, 9.5, 99.95};
    const char* specs[] = {"%f", "%.0f", "%.1f", "%.2f", "%.3f", "%.10f", "%.17f", "%e", "%.0e", "%.3e",
                           "%.15e", "%g", "%.0g", "%.1g", "%.3g", "%.10g", "%.15g", "%.17g", "%G", "%E",
                           "%12.4f", "%-12.3e|", "%+g", "% .2f", "%010.3f", "%#g", "%#.3g", "%#.0f",
                           "%#.0e", "%a", "%.3a", "%A", "%-+10.2f|"};
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // uselocale changes the locale of this thread only, so the reference uses a decimal point
    // whatever the rest of the process has set.
    locale_t old = uselocale(c);
    for (const char* spec : specs) {
        std::wstring wspec = Utf8ToWide(spec);
        for (double v : values) {
            // The longest text is DBL_MAX with %.17f: 309 digits, the point and 17 decimals, 327
            // characters in all.
            char want[512];
            std::snprintf(want, sizeof want, spec, v);
            EXPECT_EQ(CString(CString::FormatOf(wspec.c_str(), v)).ToUtf8(), want) << spec << " of " << v;
        }
    }
    // The old locale goes back first, since a locale must not be freed while a thread is using it.
    uselocale(old);
    freelocale(c);
}

TEST(Format, IgnoresTheProcessLocale) {
    testsupport::NumericLocaleGuard guard("de_DE.UTF-8");
    SKIP_UNLESS_LOCALE(guard);
    // snprintf has to print a comma here. Without this proof the rows below could pass simply
    // because the locale never changed.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the guard did not set a comma locale";
    Check({
        F(L"0.3333333333333333", L"%0.16f", 1.0 / 3),
        F(L"003.14 1.5 2.50e+00", L"%06.2f %g %.2e", 3.14159, 1.5, 2.5),
        F(L"3. 0x1.8p+0 1.50000", L"%#.0f %a %#g", 3.0, 1.5, 1.5),
        F(L"1234567", L"%d", 1234567),
    });
}

TEST(Format, CStringMembers) {
    CString s;
    s.Format(L"%d-%s", 1, CString(L"a"));
    EXPECT_EQ(s, L"1-a");
    // 2.25 is an exact tie, so one decimal gives the even 2.2.
    s.AppendFormat(L"/%.1f", 2.25);
    EXPECT_EQ(s, L"1-a/2.2");
    EXPECT_EQ(FormatString(L"%S=%u", "k", 7u), L"k=7");
}

// Only std::invalid_argument is caught. An exception of another type leaves this function and
// fails the test through the framework.
void ExpectError(const std::function<void()>& run, const char* part) {
    try {
        run();
        ADD_FAILURE() << "no exception, expected one about " << part;
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(part));
    }
}

TEST(Format, MismatchAndMissingArgumentsThrow) {
    ExpectError([] { CString::FormatOf(L"%d", L"x"); }, "argument 1 (%d) expects an integer, got a wide string");
    ExpectError([] { CString::FormatOf(L"%s", 5); }, "argument 1 (%s) expects a string, got an integer");
    ExpectError([] { CString::FormatOf(L"%f", 5); }, "expects a floating-point number, got an integer");
    ExpectError([] { CString::FormatOf(L"%x", 1.5); }, "expects an integer, got a floating-point number");
    ExpectError([] { CString::FormatOf(L"%c", "x"); }, "expects a character, got a narrow string");
    ExpectError([] { CString::FormatOf(L"%p", 7); }, "expects a pointer, got an integer");
    ExpectError([] { CString::FormatOf(L"%d %d", 1); }, "missing argument 2");
    ExpectError([] { CString::FormatOf(L"%s"); }, "missing argument 1");
    // The '*' uses up argument 1, so the value itself is the missing argument 2.
    ExpectError([] { CString::FormatOf(L"%*d", 3); }, "missing argument 2");
    ExpectError([] { CString::FormatOf(L"%.*f", 1.5, 2.0); }, "for '*' expects an integer");
    ExpectError([] { CString::FormatOf(L"%q", 1); }, "unknown conversion '%q'");
    // In printf %n writes through a pointer argument. Here it is refused like any unknown letter.
    ExpectError([] { CString::FormatOf(L"%n", 1); }, "unknown conversion '%n'");
    ExpectError([] { CString::FormatOf(L"50%"); }, "incomplete conversion");
    // what() is narrow text, so the format quoted in it must appear as UTF-8.
    ExpectError([] { CString::FormatOf(L"%d \u00E9 %d", 1); }, "Format \"%d \xC3\xA9 %d\"");
}

}  // namespace
