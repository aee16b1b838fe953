/*
 * Checks how a setting's value is chosen: an override set in the process comes first, then the
 * environment variable with the HALCYRIN_ prefix, then the caller's default. Both sources outlive
 * a single test, so the fixture clears them after each one.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/Settings.h"

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv("HALCYRIN_TEST_KEY");
        ClearSettingOverrides();
    }
};

TEST_F(SettingsTest, OverrideBeatsEnvironmentBeatsDefault) {
    unsetenv("HALCYRIN_TEST_KEY");
    EXPECT_EQ(GetSetting(L"TEST_KEY", L"fallback"), L"fallback");
    // Environment text is read as UTF-8: the bytes C3 A4 become the single character U+00E4.
    setenv("HALCYRIN_TEST_KEY", "from env \xc3\xa4", 1);
    EXPECT_EQ(GetSetting(L"TEST_KEY", L"fallback"), L"from env \u00e4");
    SetSettingOverride(L"TEST_KEY", L"");
    EXPECT_EQ(GetSetting(L"TEST_KEY", L"fallback"), L"") << "an empty override is a value";
    SetSettingOverride(L"TEST_KEY", L"override");
    EXPECT_EQ(GetSetting(L"TEST_KEY", L"fallback"), L"override");
    ClearSettingOverride(L"TEST_KEY");
    EXPECT_EQ(GetSetting(L"TEST_KEY", L"fallback"), L"from env \u00e4");
    setenv("HALCYRIN_TEST_KEY", "", 1);
    EXPECT_EQ(GetSetting(L"TEST_KEY", L"fallback"), L"fallback") << "an empty variable is unset";
    // An environment variable's name can neither contain "=" nor be empty, so both lookups end at
    // the default.
    EXPECT_EQ(GetSetting(L"A=B", L"fallback"), L"fallback");
    EXPECT_EQ(GetSetting(L"", L"fallback"), L"fallback");
}

TEST_F(SettingsTest, IntegersParseWhollyOrKeepTheDefault) {
    // Spaces around the number and one sign are accepted. Trailing characters, a second sign or a
    // value too large for int give the default 96, so "12x" does not become 12.
    const std::pair<const char*, int> cases[] = {
        {"120", 120}, {" 72 ", 72}, {"-5", -5}, {"+8", 8}, {"0", 0},
        {"abc", 96}, {"12x", 96}, {"1.5", 96}, {"99999999999", 96}, {"+-3", 96}, {"", 96},
    };
    for (const auto& [text, value] : cases) {
        setenv("HALCYRIN_TEST_KEY", text, 1);
        EXPECT_EQ(GetSettingInt(L"TEST_KEY", 96), value) << '"' << text << '"';
    }
    // The variable still holds the last row's text, so 144 shows that integers follow the same
    // order of sources.
    SetSettingOverride(L"TEST_KEY", L"144");
    EXPECT_EQ(GetSettingInt(L"TEST_KEY", 96), 144);
    ClearSettingOverrides();
    unsetenv("HALCYRIN_TEST_KEY");
    EXPECT_EQ(GetSettingInt(L"TEST_KEY", 96), 96);
}

}  // namespace
