/*
 * Serves data compiled into the program from the table that GetCompiledResources returns.
 * FindResource turns a name and a type into the address of a table entry, and that address doubles
 * as the HRSRC and the HGLOBAL. The other calls pass it through EntryOf before they read the
 * entry. LoadString joins these steps for a string and widens its bytes into the caller's buffer.
 */
#include "platform/base/Resource.h"

#include <algorithm>
#include <cwctype>
#include <string>

#include "platform/base/String.h"

namespace {

// Null passes this test too, as number 0, so NumberOf has to check for null first.
bool IsNumber(LPCTSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

// A name given as a number or as "#n"; -1 for anything else.
long NumberOf(LPCTSTR p) {
    if (!p) return -1;
    if (IsNumber(p)) return long(reinterpret_cast<uintptr_t>(p));
    if (p[0] != L'#' || !p[1]) return -1;
    long n = 0;
    for (const wchar_t* c = p + 1; *c; ++c) {
        // Testing n before it grows keeps it at 655359 or less, so a long digit string cannot
        // overflow. "#65536" gets through the loop and is turned down by the final range check.
        if (*c < L'0' || *c > L'9' || n > 0xFFFF) return -1;
        n = n * 10 + (*c - L'0');
    }
    return n <= 0xFFFF ? n : -1;
}

bool SameName(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b)
        if (std::towupper(wint_t(*a)) != std::towupper(wint_t(*b))) return false;
    return *a == *b;
}

bool TypeMatches(const ResourceEntry& e, LPCTSTR type) {
    const long n = NumberOf(type);
    if (n >= 0) return !e.typeName && e.typeId == n;
    return e.typeName && SameName(e.typeName, type);
}

// A handle is the entry's address, checked against the table before use.
const ResourceEntry* EntryOf(const void* handle) {
    size_t count = 0;
    const ResourceEntry* table = GetCompiledResources(&count);
    for (size_t i = 0; i < count; ++i)
        if (&table[i] == handle) return &table[i];
    return nullptr;
}

}  // namespace

HRSRC FindResource(HMODULE, LPCTSTR name, LPCTSTR type) {
    const long id = NumberOf(name);
    if (id < 0 || !type) return nullptr;
    size_t count = 0;
    const ResourceEntry* table = GetCompiledResources(&count);
    for (size_t i = 0; i < count; ++i)
        if (table[i].id == id && TypeMatches(table[i], type))
            return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(&table[i]));
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) { return EntryOf(resource) ? static_cast<HGLOBAL>(resource) : nullptr; }

uint32_t SizeofResource(HMODULE, HRSRC resource) {
    const ResourceEntry* e = EntryOf(resource);
    return e ? e->size : 0;
}

const void* LockResource(HGLOBAL data) {
    const ResourceEntry* e = EntryOf(data);
    return e ? e->data : nullptr;
}

int LoadString(HINSTANCE, unsigned id, LPTSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    buffer[0] = 0;
    // MAKEINTRESOURCE keeps only 16 bits, so without the range test id 0x10001 would find string
    // 1.
    HRSRC r = id <= 0xFFFF ? FindResource(nullptr, MAKEINTRESOURCE(id), RT_STRING) : nullptr;
    if (!r) return 0;
    const ResourceEntry* e = EntryOf(r);
    const CString text(std::string(reinterpret_cast<const char*>(e->data), e->size));
    const int n = std::min(text.GetLength(), max - 1);
    for (int i = 0; i < n; ++i) buffer[i] = text[i];
    buffer[n] = 0;
    return n;
}
