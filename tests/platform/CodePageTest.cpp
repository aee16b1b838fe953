/*
 * Checks the conversions between wide text and bytes in UTF-8 and Windows-1252, where one wide
 * character holds a whole code point. Most expected values are written out by hand; the
 * Windows-1252 table is also compared with iconv. The UTF-8 tests pass both sides through Hex or
 * Codes, so a failure prints readable numbers. Input that has no valid result is replaced, by
 * U+FFFD in UTF-8 and by '?' in Windows-1252 bytes, while an unsupported code page throws.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <stdexcept>
#include <string>

#include "platform/base/CodePage.h"

namespace {

std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    // The unsigned type matters: a signed 0xE9 would be widened to a negative int and print as
    // FFFFFFE9, cut off by the buffer.
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    return out;
}

std::string Codes(const std::wstring& text) {
    std::string out;
    // Twelve characters fit the longest case: "U+", eight hex digits, a space and the terminator.
    char buf[12];
    for (wchar_t c : text) {
        std::snprintf(buf, sizeof buf, "U+%04X ", unsigned(c));
        out += buf;
    }
    return out;
}

TEST(CodePage, Utf8RoundTripsEveryPlane) {
    // Holds the edges of the encoded lengths: U+07FF is the last two-byte character, U+0800 and
    // U+FFFF the first and last with three bytes, U+10FFFF the last of all. U+D7FF and U+E000 are
    // the neighbours of the surrogate range.
    const std::wstring text = L"a\u00E9\u20AC\uFFFF\U0001F600\U0010FFFF\u07FF\u0800\uD7FF\uE000";
    const std::string bytes =
        "a\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80";
    EXPECT_EQ(Hex(WideToUtf8(text)), Hex(bytes));
    EXPECT_EQ(Codes(Utf8ToWide(bytes)), Codes(text));
    EXPECT_EQ(Codes(PlatformMultiByteToWide(bytes, CP_UTF8)), Codes(text));
    EXPECT_EQ(Hex(PlatformWideToMultiByte(text, CP_UTF8)), Hex(bytes));
    // The explicit length keeps the zero in the middle, so the conversion has to go by size and
    // not stop at a terminator.
    EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(WideToUtf8(L""), "");
}

// A prefix that could still have become a character is replaced once, and the byte that breaks it
// is read afresh. In E2 82 'x' the first two bytes give one U+FFFD and 'x' survives. In E0 80 AF
// the 80 may not follow E0, so E0 is replaced alone, and 80 and AF are then strays: three
// replacements.
TEST(CodePage, InvalidUtf8BecomesOneReplacementPerBadSequence) {
    const struct {
        std::string bytes;
        std::wstring want;
    } cases[] = {
        {"\x80", L"\uFFFD"},                              // stray continuation
        {"a\xFFz", L"a\uFFFDz"},                          // byte never used
        {"\xC3", L"\uFFFD"},                              // truncated at the end
        {"\xC3(", L"\uFFFD("},                            // the bad byte starts over
        {"\xE2\x82", L"\uFFFD"},                          // one replacement for the whole prefix
        {"\xE2\x82x", L"\uFFFDx"},
        {"\xF0\x9F\x98", L"\uFFFD"},
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                    // overlong '/'
        {"\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},          // overlong, three bytes
        {"\xF0\x80\x80\xAF", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},          // a surrogate encoded
        {"\xED\xBF\xBF", L"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xF5\x80\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xE9t\xE9", L"\uFFFDt\uFFFD"},                  // Latin-1 text read as UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(Codes(Utf8ToWide(c.bytes)), Codes(c.want)) << Hex(c.bytes);
}

TEST(CodePage, WideToUtf8ReplacesValuesWithoutACharacter) {
    const std::string fffd = "\xEF\xBF\xBD";
    // Both ends of the high and low surrogate ranges, the first value past U+10FFFF, and -1, which
    // has every bit set.
    const wchar_t bad[] = {wchar_t(0xD800), wchar_t(0xDBFF), wchar_t(0xDC00), wchar_t(0xDFFF), wchar_t(0x110000),
                           wchar_t(-1)};
    for (wchar_t w : bad) {
        // The letters on both sides show that only the bad value is replaced.
        std::wstring text = L"a";
        text += w;
        text += L"b";
        EXPECT_EQ(Hex(WideToUtf8(text)), Hex("a" + fffd + "b")) << unsigned(w);
    }
    // A UTF-16 pair in a UTF-32 string is two lone surrogates.
    EXPECT_EQ(Hex(WideToUtf8(std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)})), Hex(fffd + fffd));
}

// CP_ACP must behave exactly like CP_1252. The bytes 81, 8D, 8F, 90 and 9D have no character and
// become the control code of the same number, in both directions. U+0080 has no byte, since 0x80
// already stands for the euro sign, so it gives '?'.
TEST(CodePage, Windows1252) {
    for (uint32_t cp : {CP_ACP, CP_1252}) {
        EXPECT_EQ(PlatformMultiByteToWide("\x80", cp), L"\u20AC");
        EXPECT_EQ(PlatformMultiByteToWide("\x81\x8D\x8F\x90\x9D", cp), L"\u0081\u008D\u008F\u0090\u009D");
        EXPECT_EQ(PlatformMultiByteToWide("caf\xE9 \x9F\x99", cp), L"caf\u00E9 \u0178\u2122");
        EXPECT_EQ(PlatformWideToMultiByte(L"\u20AC\u0081\u009D\u00E9\u00FF", cp), "\x80\x81\x9D\xE9\xFF");
        // No byte for these: one '?' each, a non-BMP character included.
        EXPECT_EQ(PlatformWideToMultiByte(L"a\u0100\u0080\U0001F600\u4E2Db", cp), "a????b");
        EXPECT_EQ(PlatformMultiByteToWide("", cp), L"");
    }
}

// The table equals glibc's converter wherever that one has a mapping.
TEST(CodePage, Windows1252MatchesIconv) {
    // The arguments of iconv_open are the target first and the source second.
    iconv_t toWide = iconv_open("WCHAR_T", "CP1252");
    iconv_t toBytes = iconv_open("CP1252", "WCHAR_T");
    ASSERT_NE(toWide, iconv_t(-1));
    ASSERT_NE(toBytes, iconv_t(-1));
    for (int b = 0; b < 256; ++b) {
        char in = char(b);
        wchar_t out = 0;
        // iconv moves the pointers and lowers the counts it is given, so they are set up anew for
        // each byte.
        char* ip = &in;
        size_t il = 1;
        char* op = reinterpret_cast<char*>(&out);
        size_t ol = sizeof out;
        std::wstring ours = PlatformMultiByteToWide(std::string(1, in), CP_1252);
        ASSERT_EQ(ours.size(), 1u);
        // iconv refuses just the five undefined bytes; there our table must pass the number
        // through unchanged.
        if (iconv(toWide, &ip, &il, &op, &ol) == size_t(-1)) {
            EXPECT_TRUE(b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) << b;
            EXPECT_EQ(unsigned(ours[0]), unsigned(b));
        } else {
            EXPECT_EQ(unsigned(ours[0]), unsigned(out)) << b;
        }
    }
    // The range reaches past U+2122, the highest character of Windows-1252, so the whole table is
    // covered along with many characters that have no byte.
    for (wchar_t w = 1; w < 0x3000; ++w) {
        wchar_t in = w;
        char out = 0;
        char* ip = reinterpret_cast<char*>(&in);
        size_t il = sizeof in;
        char* op = &out;
        size_t ol = 1;
        std::string ours = PlatformWideToMultiByte(std::wstring(1, w), CP_1252);
        ASSERT_EQ(ours.size(), 1u);
        // Puts the converter back in its initial state, so a refused character in one round cannot
        // influence the next.
        iconv(toBytes, nullptr, nullptr, nullptr, nullptr);
        if (iconv(toBytes, &ip, &il, &op, &ol) == size_t(-1)) {
            bool undefined = w == 0x81 || w == 0x8D || w == 0x8F || w == 0x90 || w == 0x9D;
            EXPECT_EQ(ours[0], undefined ? char(w) : '?') << unsigned(w);
        } else {
            EXPECT_EQ(ours[0], out) << unsigned(w);
        }
    }
    iconv_close(toWide);
    iconv_close(toBytes);
}

TEST(CodePage, OtherCodePagesThrow) {
    for (uint32_t cp : {1u, 437u, 1250u, 65000u, 1200u}) {
        EXPECT_THROW(PlatformMultiByteToWide("a", cp), std::invalid_argument) << cp;
        EXPECT_THROW(PlatformWideToMultiByte(L"a", cp), std::invalid_argument) << cp;
        // Even an empty text throws, so the code page has to be checked before any shortcut for
        // empty input.
        EXPECT_THROW(PlatformMultiByteToWide("", cp), std::invalid_argument) << cp;
    }
}

}  // namespace
