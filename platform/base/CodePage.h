#pragma once
// Conversion between wide text and 8-bit code pages: 0 (the ANSI code page,
// Windows-1252 here), 1252 and 65001 (UTF-8). Other code pages throw
// std::invalid_argument.

#include <cstdint>
#include <string>
#include <string_view>

constexpr uint32_t CP_ACP = 0;
constexpr uint32_t CP_1252 = 1252;
constexpr uint32_t CP_UTF8 = 65001;

// Invalid UTF-8 and lone surrogates become U+FFFD.
std::wstring PlatformMultiByteToWide(std::string_view bytes, uint32_t codePage);
// A character the code page cannot hold becomes '?'.
std::string PlatformWideToMultiByte(std::wstring_view text, uint32_t codePage);

std::wstring Utf8ToWide(std::string_view bytes);
std::string WideToUtf8(std::wstring_view text);
