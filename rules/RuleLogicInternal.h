#pragma once
// Shared by the interpreter's sources only: the per-depth work area, the
// bounded text operations on reserved buffers, and number reading and
// writing that neither allocates nor looks at the locale.

#include <cstdint>
#include <cwchar>
#include <memory>

#include "platform/base/String.h"
#include "rules/RuleLogic.h"

namespace rules_detail {

// Reserves the buffer once; later edits within size-1 characters stay in it.
inline void Reserve(CString& s, int size) { s.str().reserve(size_t(size)); }

inline bool Assign(CString& dst, const wchar_t* src, int n, int size) {
    if (n < 0 || n > size - 1) return false;
    dst.str().assign(src, size_t(n));
    return true;
}
inline bool Assign(CString& dst, const CString& src, int size) {
    return Assign(dst, src.GetString(), src.GetLength(), size);
}

inline bool Replace(CString& s, int start, int length, const wchar_t* with, int n, int size) {
    if (start < 0 || length < 0 || start + length > s.GetLength()) return false;
    if (s.GetLength() - length + n > size - 1) return false;
    s.str().replace(size_t(start), size_t(length), with, size_t(n));
    return true;
}

inline void Erase(CString& s, int start, int length) {
    if (start < 0 || start >= s.GetLength() || length <= 0) return;
    s.str().erase(size_t(start), size_t(length));
}

inline bool Equals(const CString& s, const wchar_t* lit) { return wcscmp(s.GetString(), lit) == 0; }

inline bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// Leading decimal integer: blanks, a sign, digits; stops at the first non-digit;
// no digits read 0; saturates at the 32-bit ends.
int32_t ReadInt32(const wchar_t* s);
// Base-detected (0x hex, leading 0 octal) 64-bit unsigned read; a '-' negates as
// the C library does; saturates at 2^64-1.
uint64_t ReadUInt64(const wchar_t* s);
// Leading floating-point number; 0 when there is none.
double ReadDouble(const wchar_t* s);

// "%f", "%d", "%I64u" into a reserved buffer.
void WriteDouble(CString& out, double v);
void WriteInt(CString& out, int32_t v);
void WriteUInt64(CString& out, uint64_t v);
// A double turned into a 32-bit integer as the processor does: outside the
// range (or not a number) it is -2147483648.
int32_t ToInt32(double v);

}  // namespace rules_detail

struct CRuleLogic::CWorkspace {
    CWorkspace();
    explicit CWorkspace(CRuleLogic& owner);  // depth 0 uses the interpreter's tables

    CString text;        // the entry point's own copy of its text
    CString clause;      // a clause or a statement
    CString target;
    CString expression;
    CString result;
    CString group;
    CString resolved;
    CString reference;
    CString value;
    CString scratch;
    CString call;        // the rule function being replaced, and its value
    CString callValue;
    CString* operands = nullptr;
    int32_t* operators = nullptr;
    std::unique_ptr<CString[]> ownOperands;
    std::unique_ptr<int32_t[]> ownOperators;

private:
    void ReserveTexts();
};
