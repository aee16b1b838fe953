#pragma once
// Comparison, wildcard matching and quote-aware search of wide texts, as the
// rule interpreter and the formatting code share them.

#include <cstddef>

#include "platform/base/String.h"

// -1, 0 or 1 as the user's locale orders the case-folded texts.
int CompareNoCase(const CString& a, const CString& b);

// Whether the whole text matches: '*' any run (also none), '?' one character,
// anything else itself (case-sensitive).
bool MatchWildcard(const CString& pattern, const CString& text);

// The first occurrence of part at or after start outside double-quoted
// sections (a quote after a backslash does not count), or -1. Whether a place
// is quoted is counted from the start of the text.
int FindUnquoted(const CString& text, const CString& part, int start);

// Replaces every occurrence of oldText outside quotes by newText; the text grows
// as needed and what a replacement inserts is never searched again.
void ReplaceUnquoted(CString& buffer, const CString& oldText, const CString& newText);

// True when the text holds a letter, or punctuation other than '.', '+', '-'.
bool IsNonNumericText(const CString& text);

// In a text with a '.', removes trailing '0's and then a bare '.' at the end.
void CropTrailingZerosW(CString& text);

// Copies text into a fixed buffer of capacity characters (terminator included),
// cut to fit; the rest of the buffer is zeroed, so no earlier text stays behind.
void CopyBoundedText(wchar_t* buffer, size_t capacity, const wchar_t* text);
template <size_t N>
void CopyBoundedText(wchar_t (&buffer)[N], const wchar_t* text) { CopyBoundedText(buffer, N, text); }
// Zeroes a buffer in a way the compiler keeps (credentials going away).
void SecureZeroBytes(void* data, size_t bytes);
template <size_t N>
void SecureZeroText(wchar_t (&buffer)[N]) { SecureZeroBytes(buffer, sizeof(buffer)); }
