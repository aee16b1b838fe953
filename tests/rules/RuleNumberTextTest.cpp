// The interpreter reads and writes numbers as the C library does ("%f" and
// wcstod), whichever of its paths a number takes.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cwchar>
#include <string>

#include "rules/RuleLogicInternal.h"

namespace {

TEST(RuleNumberText, ReadsAsTheCLibrary) {
    // The list mixes short decimals with exponents, trailing text and values out of range.
    // 9007199254740993 is 2^53+1, which a double cannot hold, so the reader must round it as
    // wcstod does.
    const wchar_t* const texts[] = {
        L"0", L"7", L"-3", L"+12", L"  42", L"3.5", L"-0", L"-0.0", L".5", L"5.", L"0.1", L"0.3", L"2.000000",
        L"123456789012345", L"1234567890123456", L"0.000000000000001", L"9007199254740993", L"1.00000001",
        L"3.14159265358979", L"1e3", L"2.5E-2", L"1e", L"7x", L"1.2.3", L"99999999999999999999", L"1e400",
        L"1e-400", L"0.1234567890123456789", L"000123.4500",
    };
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(testing::Message() << "text: " << std::string(text, text + wcslen(text)));
        const double expected = std::wcstod(text, nullptr);
        const double read = rules_detail::ReadDouble(text);
        // Equality alone would miss a lost sign, since -0.0 == 0.0. The values are compared
        // exactly, without a tolerance.
        EXPECT_EQ(std::signbit(read), std::signbit(expected));
        EXPECT_EQ(read, expected);
    }
}

TEST(RuleNumberText, WritesAsPercentF) {
    const double values[] = {0.0, -0.0, 1.0, -1.0, 2.0, 3.5, -2.25, 1e15, 9007199254740991.0, 9007199254740992.0,
                             1e20, -1e20, 0.1, 1.0 / 3.0, 2147483648.0, -2147483649.0, 123456.0000001};
    // One string is reused for all values, so WriteDouble has to replace its content, not append
    // to it. The sign of -0.0 must survive as "-0.000000".
    CString out;
    for (double v : values) {
        wchar_t expected[400];
        std::swprintf(expected, 400, L"%f", v);
        rules_detail::WriteDouble(out, v);
        EXPECT_EQ(out.str(), std::wstring(expected)) << v;
    }
}

}  // namespace
