/*
 * Converts text between 8-bit code pages and wide strings through the platform layer; empty input
 * returns empty without reaching it.
 */
#include "foundation/CodePage.h"

#include "platform/base/CodePage.h"

CString MultiByteToWide(std::string_view text, uint32_t codePage) {
    if (text.empty()) return CString();
    return CString(PlatformMultiByteToWide(text, codePage));
}

std::string WideToMultiByte(std::wstring_view text, uint32_t codePage) {
    if (text.empty()) return std::string();
    return PlatformWideToMultiByte(text, codePage);
}
