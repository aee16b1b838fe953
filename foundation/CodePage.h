#pragma once
// Whole-text conversion between 8-bit code pages and wide text.
// Code page 0 is the ANSI code page, 65001 UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/String.h"

CString MultiByteToWide(std::string_view text, uint32_t codePage);
std::string WideToMultiByte(std::wstring_view text, uint32_t codePage);
