// The field accessors: a record with one member per accessor round-trips in
// every time zone and numeric locale, and the value encodings hold their edges.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "FileXMLTestUtil.h"
#include "foundation/FileXML.h"
#include "foundation/NatImg.h"
#include "platform/base/Time.h"
#include "support/Support.h"

using namespace testsupport;
using fxtest::WriteBare;

namespace {

// Constructor defaults equal the values that skip-default leaves out.
struct AllFields {
    bool b = false;
    int32_t i = 0;
    uint32_t u = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    std::string a;
    CString s;
    wchar_t buf[64] = {};
    int64_t t = 0;
    std::vector<int32_t> list;
    CNatImg img;
    std::vector<uint8_t> data;
    CPoint pt;

    bool Exchange(CFileXML& file, bool skip) {
        return file.ExchangeBool("B", b) || file.ExchangeInt("I", i, skip) || file.ExchangeUInt("U", u, skip) ||
               file.ExchangeUInt64("U64", u64, skip) || file.ExchangeFloat("F", f, skip) ||
               file.ExchangeDouble("D", d, skip) || file.ExchangeStringA("A", a) || file.ExchangeString("S", s, skip) ||
               file.ExchangeStringBuffer("BUF", buf, 64) || file.ExchangeTime("T", t) ||
               file.ExchangeIntList("LIST", list) || file.ExchangeImage("IMG", img) || file.ExchangeData(data) ||
               file.ExchangePoint(pt);
    }
    void Write(CFileXML& file, bool skip) {
        file.WriteTag("REC");
        Exchange(file, skip);
        file.WriteTag("/REC");
    }
    void Read(CFileXML& file, bool skip) {
        while (file.NextTag())
            if (file.IsTag("REC"))
                while (file.NextTag("/REC")) Exchange(file, skip);
    }
};

void ExpectSame(const AllFields& x, const AllFields& y) {
    EXPECT_EQ(x.b, y.b);
    EXPECT_EQ(x.i, y.i);
    EXPECT_EQ(x.u, y.u);
    EXPECT_EQ(x.u64, y.u64);
    EXPECT_EQ(x.f, y.f);
    EXPECT_EQ(x.d, y.d);
    EXPECT_EQ(x.a, y.a);
    EXPECT_EQ(x.s, y.s);
    EXPECT_EQ(std::wstring(x.buf), std::wstring(y.buf));
    EXPECT_EQ(x.t, y.t);
    EXPECT_EQ(x.list, y.list);
    ASSERT_EQ(x.img.GetSize(), y.img.GetSize());
    if (x.img.GetSize()) {
        EXPECT_EQ(std::memcmp(x.img.GetData(), y.img.GetData(), x.img.GetSize()), 0);
    }
    EXPECT_EQ(x.data, y.data);
    EXPECT_EQ(x.pt, y.pt);
}

AllFields Filled() {
    AllFields r;
    r.b = true;
    r.i = INT32_MIN;
    r.u = 0xDEADBEEF;
    r.u64 = UINT64_MAX;
    r.f = 0.1f;
    r.d = 1.0 / 3.0;
    r.a = "raw <bytes> \x01\xff";
    r.s = L"Gr\u00fc\u00dfe \u2013 \u6771\u4eac \U0001F600 <b> & </ I>";
    std::wcscpy(r.buf, L"\u00e9t\u00e9 <buffer>");
    r.t = LocalToTime(2024, 7, 15, 13, 45, 30);
    r.list = {3, -1, 7, INT32_MAX};
    std::vector<uint8_t> bytes;
    for (int c = 0; c < 256; ++c) bytes.push_back(uint8_t(c));
    r.img.SetData(bytes.data(), uint32_t(bytes.size()));
    r.data = {'<', 0, '/', 'D', 0x9C, 0x78, '\n'};
    r.pt = CPoint(-15, 2147483647);
    return r;
}

struct RoundTripCase {
    const char* zone;
    bool skip;
};

class AccessorRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(AccessorRoundTrip, FilledAndDefaultRecords) {
    TimeZoneGuard zone(GetParam().zone);
    NumericLocaleGuard numeric("de_DE.UTF-8");
    SKIP_UNLESS_LOCALE(numeric);
    const bool skip = GetParam().skip;

    for (uint32_t compress : {0u, FXF_NO_COMPRESS}) {
        AllFields written = Filled();
        CFileXML writer(FXF_WRITE | compress, FILE_TYPE_PROJECT);
        written.Write(writer, skip);
        writer.Close();
        std::string text = fxtest::Text(writer);

        CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, text.data(), text.size());
        ASSERT_TRUE(reader.CheckFileType(FILE_TYPE_PROJECT, false, true));
        AllFields read;
        read.Read(reader, skip);
        ExpectSame(written, read);
        EXPECT_TRUE(reader.GetErrorText().IsEmpty());
    }

    // The written forms do not follow the locale or the zone's offset.
    AllFields filled = Filled();
    std::string bare = WriteBare([&](CFileXML& f) { filled.Exchange(f, skip); });
    EXPECT_NE(bare.find("<D>0.3333333333333333</D>\n"), std::string::npos);
    EXPECT_NE(bare.find("<F>0.1</F>\n"), std::string::npos);
    EXPECT_NE(bare.find("<T>2024-07-15:13:45:30</T>\n"), std::string::npos);
    EXPECT_NE(bare.find("<LIST>3,-1,7,2147483647,</LIST>\n"), std::string::npos);
    EXPECT_NE(bare.find("<POINT>-15:2147483647</POINT>\n"), std::string::npos);

    // Defaults: skip-default leaves those elements out; the reader keeps its own.
    AllFields empty;
    std::string defaults = WriteBare([&](CFileXML& f) { empty.Exchange(f, skip); });
    const char* skippable[] = {"<I>", "<U>", "<U64>", "<F>", "<D>", "<S>"};
    for (const char* tag : skippable) EXPECT_EQ(defaults.find(tag) == std::string::npos, skip) << tag;
    for (const char* tag : {"<B>0</B>", "<A></A>", "<BUF></BUF>", "<T>0</T>", "<LIST></LIST>", "<IMG></IMG>",
                            "<DATA></DATA>", "<POINT>0:0</POINT>"})
        EXPECT_NE(defaults.find(tag), std::string::npos) << tag;
    std::string forced = WriteBare([&](CFileXML& f) { empty.Exchange(f, skip); }, FXF_WRITE_DEFAULTS);
    for (const char* tag : skippable) EXPECT_NE(forced.find(tag), std::string::npos) << tag;

    CFileXML reader(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, defaults.data(), defaults.size());
    AllFields read;
    while (reader.NextTag()) read.Exchange(reader, skip);
    ExpectSame(empty, read);
}

INSTANTIATE_TEST_SUITE_P(ZonesAndSkip, AccessorRoundTrip,
                         ::testing::Values(RoundTripCase{"UTC", true}, RoundTripCase{"UTC", false},
                                           RoundTripCase{"Europe/Berlin", true},
                                           RoundTripCase{"Europe/Berlin", false}),
                         [](const auto& info) {
                             std::string zone = info.param.zone;
                             zone = zone.substr(zone.find('/') + 1);
                             return zone + (info.param.skip ? "_skip" : "_all");
                         });

// ---- written forms ----

struct WriteCase {
    const char* name;
    std::function<void(CFileXML&)> write;
    const char* text;
};

class AccessorWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(AccessorWrite, Text) { EXPECT_EQ(WriteBare(GetParam().write), GetParam().text); }

template <class T>
std::function<void(CFileXML&)> Float(T v, bool skip) {
    return [v, skip](CFileXML& f) mutable {
        if constexpr (std::is_same_v<T, float>)
            f.ExchangeFloat("V", v, skip);
        else
            f.ExchangeDouble("V", v, skip);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AccessorWrite,
    ::testing::Values(
        WriteCase{"float_tenth", Float(0.1f, true), "<V>0.1</V>\n"},
        WriteCase{"float_tiny_skipped", Float(1e-8f, true), ""},
        WriteCase{"float_tiny_written", Float(1e-8f, false), "<V>0</V>\n"},
        WriteCase{"float_edge_kept", Float(1.2e-7f, true), "<V>0</V>\n"},
        WriteCase{"float_one_and_half", Float(1.5f, false), "<V>1.5</V>\n"},
        WriteCase{"float_two", Float(2.0f, false), "<V>2</V>\n"},
        WriteCase{"float_negative_quarter", Float(-0.25f, false), "<V>-0.25</V>\n"},
        WriteCase{"double_third", Float(1.0 / 3.0, true), "<V>0.3333333333333333</V>\n"},
        WriteCase{"double_below_tolerance", Float(1.1920928955078124e-7, true), ""},
        WriteCase{"double_at_tolerance", Float(1.1920928955078125e-7, true), "<V>0.0000001192092896</V>\n"},
        WriteCase{"double_large", Float(123456789012.5, false), "<V>123456789012.5</V>\n"},
        WriteCase{"uint_max", [](CFileXML& f) { uint32_t v = UINT32_MAX; f.ExchangeUInt("V", v); },
                  "<V>4294967295</V>\n"},
        WriteCase{"uint64_max", [](CFileXML& f) { uint64_t v = UINT64_MAX; f.ExchangeUInt64("V", v); },
                  "<V>18446744073709551615</V>\n"},
        WriteCase{"int_zero_skipped", [](CFileXML& f) { int32_t v = 0; f.ExchangeInt("V", v, true); }, ""},
        WriteCase{"bool_true", [](CFileXML& f) { bool v = true; f.ExchangeBool("V", v); }, "<V>1</V>\n"},
        WriteCase{"time_none", [](CFileXML& f) { int64_t v = 0; f.ExchangeTime("V", v); }, "<V>0</V>\n"},
        WriteCase{"int_list", [](CFileXML& f) { std::vector<int32_t> v{3, -1, 7}; f.ExchangeIntList("V", v); },
                  "<V>3,-1,7,</V>\n"},
        WriteCase{"string_empty_skipped", [](CFileXML& f) { CString v; f.ExchangeString("V", v, true); }, ""},
        WriteCase{"string_utf8", [](CFileXML& f) { CString v = L"\u00e9\u20ac"; f.ExchangeString("V", v); },
                  "<V>\xc3\xa9\xe2\x82\xac</V>\n"},
        WriteCase{"string_other_close_tag", [](CFileXML& f) { CString v = L"a</B>"; f.ExchangeString("A", v); },
                  "<A>a<\xE2\x80\x8B/B></A>\n"},
        WriteCase{"raw_text_up_to_nul",
                  [](CFileXML& f) {
                      const wchar_t text[] = L"<x>\u00e9\0tail";
                      f.WriteRawText(text);
                  },
                  "<x>\xc3\xa9"},
        WriteCase{"tags", [](CFileXML& f) { f.WriteTag("BLOCK"); f.WriteTag("BLOCK", true, true); f.WriteTag("N", false); },
                  "<BLOCK>\n</BLOCK>\n<N>"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- read forms ----

struct ReadCase {
    const char* name;
    const char* value;
    std::function<std::string(CFileXML&)> read;  // the member, as text
    const char* expected;
};

class AccessorRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AccessorRead, Value) {
    std::string text = std::string("<V>") + GetParam().value + "</V>\n";
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    ASSERT_TRUE(file.NextTag());
    EXPECT_EQ(GetParam().read(file), GetParam().expected);
    EXPECT_FALSE(file.NextTag());  // the element was consumed
}

std::function<std::string(CFileXML&)> Int() {
    return [](CFileXML& f) { int32_t v = 99; EXPECT_TRUE(f.ExchangeInt("V", v)); return std::to_string(v); };
}
std::function<std::string(CFileXML&)> UInt() {
    return [](CFileXML& f) { uint32_t v = 99; EXPECT_TRUE(f.ExchangeUInt("V", v)); return std::to_string(v); };
}
std::function<std::string(CFileXML&)> UInt64() {
    return [](CFileXML& f) { uint64_t v = 99; EXPECT_TRUE(f.ExchangeUInt64("V", v)); return std::to_string(v); };
}
std::function<std::string(CFileXML&)> Double() {
    return [](CFileXML& f) {
        double v = 99;
        EXPECT_TRUE(f.ExchangeDouble("V", v));
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", v);
        return std::string(text);
    };
}
std::function<std::string(CFileXML&)> Time() {
    return [](CFileXML& f) {
        int64_t v = 99;
        EXPECT_TRUE(f.ExchangeTime("V", v));
        return v == 0 ? std::string("none") : CTime(v).FormatGmt(L"%Y-%m-%d %H:%M:%S").ToUtf8();
    };
}
std::function<std::string(CFileXML&)> List() {
    return [](CFileXML& f) {
        std::vector<int32_t> v{42};
        EXPECT_TRUE(f.ExchangeIntList("V", v));
        std::string out;
        for (int32_t x : v) out += std::to_string(x) + ";";
        return out;
    };
}
std::function<std::string(CFileXML&)> Buffer() {
    return [](CFileXML& f) {
        wchar_t buf[64] = L"old";
        EXPECT_TRUE(f.ExchangeStringBuffer("V", buf, 64));
        return std::to_string(std::wcslen(buf));
    };
}
std::function<std::string(CFileXML&)> Bool() {
    return [](CFileXML& f) { bool v = false; EXPECT_TRUE(f.ExchangeBool("V", v)); return std::string(v ? "true" : "false"); };
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AccessorRead,
    ::testing::Values(
        ReadCase{"uint_hex", "0x1F", UInt(), "31"}, ReadCase{"uint_octal", "010", UInt(), "8"},
        ReadCase{"int_leading_zero", "010", Int(), "10"}, ReadCase{"int_hex", "0x1F", Int(), "0"},
        ReadCase{"int_blanks_sign_tail", "  -12abc", Int(), "-12"}, ReadCase{"int_empty", "", Int(), "0"},
        ReadCase{"int_clamped_high", "99999999999", Int(), "2147483647"},
        ReadCase{"int_clamped_low", "-99999999999", Int(), "-2147483648"},
        ReadCase{"uint_negative", "-5", UInt(), "4294967291"},
        ReadCase{"uint_clamped", "4294967296", UInt(), "4294967295"},
        ReadCase{"uint64_hex", "0XFFFFFFFFFFFFFFFF", UInt64(), "18446744073709551615"},
        ReadCase{"uint64_clamped", "99999999999999999999", UInt64(), "18446744073709551615"},
        ReadCase{"bool_any_nonzero", "7", Bool(), "true"}, ReadCase{"bool_zero", "0", Bool(), "false"},
        ReadCase{"double_plain", "-2.5", Double(), "-2.5"}, ReadCase{"double_blanks_plus", " +1.25x", Double(), "1.25"},
        ReadCase{"double_garbage", "abc", Double(), "0"},
        ReadCase{"double_huge", "1e999", Double(), "inf"},
        ReadCase{"time_clamped", "2024-13-40:25:61:61", Time(), "2024-01-01 00:00:00"},
        ReadCase{"time_rolls_over", "2023-02-31:10:00:00", Time(), "2023-03-03 10:00:00"},
        ReadCase{"time_partial", "2022-05", Time(), "2022-05-01 00:00:00"},
        ReadCase{"time_zero", "0", Time(), "none"}, ReadCase{"time_empty", "", Time(), "none"},
        ReadCase{"time_epoch_day", "1970-01-01:05:00:00", Time(), "none"},
        ReadCase{"time_early_year", "1969-06-01:00:00:00", Time(), "1970-06-01 00:00:00"},
        ReadCase{"list_empty_items", "3,,7,", List(), "3;7;"}, ReadCase{"list_empty", "", List(), ""},
        ReadCase{"buffer_63", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", Buffer(), "63"},
        ReadCase{"buffer_64", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", Buffer(), "0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AccessorRead, PointKeepsCoordinatesThatDoNotParse) {
    struct Case {
        const char* value;
        CPoint expected;
    } cases[] = {{"5:x", CPoint(5, 2)}, {"q:3", CPoint(1, 2)}, {"-4:-6", CPoint(-4, -6)}, {"8", CPoint(8, 2)}};
    for (const Case& c : cases) {
        std::string text = std::string("<POINT>") + c.value + "</POINT>\n";
        CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
        ASSERT_TRUE(file.NextTag());
        CPoint point(1, 2);
        EXPECT_TRUE(file.ExchangePoint(point));
        EXPECT_EQ(point, c.expected) << c.value;
    }
}

TEST(AccessorRead, EmptyDataKeepsArrayAndEmptyImageEmpties) {
    std::string text = "<DATA></DATA>\n<IMG></IMG>\n";
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    std::vector<uint8_t> data{1, 2};
    CNatImg image;
    const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    image.SetData(png, 4);
    ASSERT_TRUE(file.NextTag());
    EXPECT_TRUE(file.ExchangeData(data));
    ASSERT_TRUE(file.NextTag());
    EXPECT_TRUE(file.ExchangeImage("IMG", image));
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(image.IsEmpty());
}

TEST(AccessorRead, OtherTagIsNotConsumed) {
    std::string text = "<A>1</A>\n";
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    ASSERT_TRUE(file.NextTag());
    int32_t v = 5;
    CString s = L"keep";
    EXPECT_FALSE(file.ExchangeInt("B", v));
    EXPECT_FALSE(file.ExchangeString("AB", s));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(s, L"keep");
    EXPECT_TRUE(file.ExchangeInt("A", v));
    EXPECT_EQ(v, 1);
}

TEST(AccessorRead, NumberOver255BytesIsCut) {
    std::string text = "<V>" + std::string(300, '7') + "</V>\n<W>1</W>\n";
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    ASSERT_TRUE(file.NextTag());
    double v = 0;
    ASSERT_TRUE(file.ExchangeDouble("V", v));
    EXPECT_EQ(std::strlen(file.GetValue()), 255u);
    EXPECT_EQ(file.GetErrorText(), L"Value exceeds buffer size.");
    // The cursor is behind the whole element all the same.
    ASSERT_TRUE(file.NextTag());
    EXPECT_STREQ(file.GetTag(), "W");
}

}  // namespace

namespace {

bool SameLocalFields(int64_t t, const int f[6]) {
    struct tm local {};
    CTime(t).GetLocalTm(local);
    return local.tm_year + 1900 == f[0] && local.tm_mon + 1 == f[1] && local.tm_mday == f[2] &&
           local.tm_hour == f[3] && local.tm_min == f[4] && local.tm_sec == f[5];
}

// Times read one after another (the reader reuses the last zone offset) give
// what mktime gives, across daylight-saving changes and zone changes.
TEST(AccessorRead, TimesAcrossTransitionsMatchTheCalendar) {
    const int times[][6] = {
        {2024, 3, 31, 1, 59, 59}, {2024, 3, 31, 2, 30, 0},  {2024, 3, 31, 3, 0, 0},   {2024, 3, 31, 3, 0, 1},
        {2024, 10, 27, 1, 30, 0}, {2024, 10, 27, 2, 30, 0}, {2024, 10, 27, 3, 30, 0}, {2024, 4, 7, 1, 45, 0},
        {2024, 4, 7, 2, 15, 0},   {2024, 10, 6, 2, 15, 0},  {2024, 10, 6, 2, 45, 0},  {2023, 2, 31, 23, 59, 59},
        {2024, 3, 10, 2, 30, 0},  {2024, 11, 3, 1, 30, 0},  {2999, 12, 31, 23, 59, 59}};
    for (const char* zoneName : {"Europe/Berlin", "Australia/Lord_Howe", "America/New_York", "Asia/Kathmandu", "UTC"}) {
        TimeZoneGuard zone(zoneName);
        std::string text;
        for (const auto& t : times) {
            char line[64];
            std::snprintf(line, sizeof line, "<T>%04d-%02d-%02d:%02d:%02d:%02d</T>\n", t[0], t[1], t[2], t[3], t[4], t[5]);
            text += line;
        }
        CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
        for (const auto& t : times) {
            ASSERT_TRUE(file.NextTag());
            int64_t read = 0;
            ASSERT_TRUE(file.ExchangeTime("T", read));
            int64_t expected = LocalToTime(t[0], t[1], t[2], t[3], t[4], t[5]);
            // A repeated hour has two answers; any other time has one.
            bool repeated = false;
            for (int64_t shift : {-3600, -1800, 1800, 3600}) repeated = repeated || SameLocalFields(expected + shift, t);
            if (repeated) {
                EXPECT_TRUE(SameLocalFields(read, t)) << zoneName << " " << t[1] << "-" << t[2] << " " << t[3];
            } else {
                EXPECT_EQ(read, expected) << zoneName << " " << t[1] << "-" << t[2] << " " << t[3];
            }
        }
    }
}

// Every quarter of an hour over the changes of two years: the written text is
// localtime's, and reading it back gives the time again wherever the local
// time has one meaning.
TEST(AccessorWrite, TimesAcrossTransitionsMatchLocaltime) {
    for (const char* zoneName : {"Europe/Berlin", "Australia/Lord_Howe", "America/New_York", "UTC"}) {
        TimeZoneGuard zone(zoneName);
        std::vector<int64_t> times;
        const int64_t start = UtcToTime(2023, 1, 1, 0, 0, 0);
        for (int64_t t = start; t < start + 2 * 366 * 86400; t += 900) times.push_back(t);
        CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
        for (int64_t t : times) out.ExchangeTime("T", t);
        out.Close();
        const std::string text(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
        CFileXML in(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
        for (int64_t t : times) {
            struct tm local {};
            const time_t tt = time_t(t);
            ASSERT_TRUE(localtime_r(&tt, &local));
            char expected[64];
            std::snprintf(expected, sizeof expected, "%04d-%02d-%02d:%02d:%02d:%02d", local.tm_year + 1900,
                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
            ASSERT_TRUE(in.NextTag());
            const size_t from = in.GetCursor();
            int64_t read = 0;
            ASSERT_TRUE(in.ExchangeTime("T", read));
            const std::string written(reinterpret_cast<const char*>(in.GetBuffer()) + from, std::strlen(expected));
            ASSERT_EQ(written, expected) << zoneName << " " << t;
            const int fields[6] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour,        local.tm_min,     local.tm_sec};
            bool repeated = false;
            for (int64_t shift : {-3600, -1800, 1800, 3600}) repeated = repeated || SameLocalFields(t + shift, fields);
            if (!repeated) {
                ASSERT_EQ(read, t) << zoneName << " " << expected;
            }
        }
    }
}

}  // namespace
