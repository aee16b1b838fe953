#pragma once
// Resources compiled into the binary: PNG and BINARY data by name of type,
// bitmaps (RT_BITMAP, a packed DIB) and strings (RT_STRING) by number. The
// table is made by the build from resources/ResourceRegistry.txt; there is
// one module, so any module handle (null included) finds them.

#include <cstddef>
#include <cstdint>

#include "platform/base/GlobalMem.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using WORD = uint16_t;
using LPCTSTR = const wchar_t*;
using LPTSTR = wchar_t*;
struct HRSRC__;
using HRSRC = HRSRC__*;

#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE(i) (reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(WORD(i))))
#endif
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_RCDATA MAKEINTRESOURCE(10)

// One compiled resource. typeName is set for named types ("PNG", "BINARY"),
// else typeId holds the numbered type; a string's data is its UTF-8 text.
struct ResourceEntry {
    const wchar_t* typeName;
    uint16_t typeId;
    uint16_t id;
    const uint8_t* data;
    uint32_t size;
};

// Defined by the generated resource table of the build.
const ResourceEntry* GetCompiledResources(size_t* count);

// Names and types are numbers (MAKEINTRESOURCE), "#n", or type names compared
// without case. Null when there is no such resource.
HRSRC FindResource(HMODULE module, LPCTSTR name, LPCTSTR type);
// The handle of the resource's bytes (valid for the life of the process).
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
uint32_t SizeofResource(HMODULE module, HRSRC resource);
// The read-only bytes behind LoadResource's handle.
const void* LockResource(HGLOBAL data);
// Copies at most max - 1 characters and a terminator; the count copied, 0 for
// a missing string.
int LoadString(HINSTANCE instance, unsigned id, LPTSTR buffer, int max);
