#pragma once
// Settings: in-process overrides (tests, host), else the environment variable
// HALCYRIN_<KEY>, else the caller's default.

#include "platform/base/String.h"

CString GetSetting(const CString& key, const CString& defaultValue = CString());
int GetSettingInt(const CString& key, int defaultValue);
// Sets an override (an empty value is a value); ClearSettingOverride drops it.
void SetSettingOverride(const CString& key, const CString& value);
void ClearSettingOverride(const CString& key);
void ClearSettingOverrides();
