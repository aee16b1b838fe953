/*
 * Resolves settings by key and parses them as integers. GetSettingInt works on what GetSetting
 * returns, so both see the same sources in the same order. The override map is shared by the whole
 * process and is touched only under SettingsLock; the environment is read after that lock is
 * released.
 */
#include "platform/base/Settings.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex& SettingsLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::wstring, CString>& Overrides() {
    // The map is never destroyed, so static destructors cannot find it gone.
    static auto* overrides = new std::map<std::wstring, CString>();
    return *overrides;
}

}  // namespace

CString GetSetting(const CString& key, const CString& defaultValue) {
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        auto it = Overrides().find(key.str());
        // The result is copied while the lock is still held, so a later change of the override
        // leaves the caller's text alone.
        if (it != Overrides().end()) return it->second;
    }
    const std::string name = "HALCYRIN_" + key.ToUtf8();
    // A name the environment cannot hold has no variable; an empty variable counts as unset.
    if (key.IsEmpty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos) return defaultValue;
    const char* value = std::getenv(name.c_str());
    if (!value || !*value) return defaultValue;
    return CString::FromUtf8(value);
}

int GetSettingInt(const CString& key, int defaultValue) {
    CString text = GetSetting(key);
    text.Trim();
    const std::string s = text.ToUtf8();
    if (s.empty()) return defaultValue;
    const char* first = s.c_str();
    // from_chars takes a minus but no plus, so one plus is skipped: "+5" gives 5, while "+-5"
    // keeps its plus and falls back to the default.
    if (*first == '+' && first[1] != '-') ++first;
    int value = 0;
    const auto [end, ec] = std::from_chars(first, s.c_str() + s.size(), value);
    // Text that is not wholly a number in range keeps the default.
    if (ec != std::errc() || end != s.c_str() + s.size()) return defaultValue;
    return value;
}

void SetSettingOverride(const CString& key, const CString& value) {
    std::lock_guard<std::mutex> guard(SettingsLock());
    Overrides()[key.str()] = value;
}

void ClearSettingOverride(const CString& key) {
    std::lock_guard<std::mutex> guard(SettingsLock());
    Overrides().erase(key.str());
}

void ClearSettingOverrides() {
    std::lock_guard<std::mutex> guard(SettingsLock());
    Overrides().clear();
}
