#pragma once
// The face map: the faces the system names are drawn with fixed installed
// fonts, so that text metrics and pixels are the same on every machine.

#include "platform/base/String.h"

// The brand face of the vendor edition (drawn with Liberation Sans Narrow).
extern const wchar_t* const kBrandFontFace;

// The family a face name is drawn with: "Microsoft Sans Serif", "MS Sans Serif",
// "MS Shell Dlg", "MS Shell Dlg 2" and "Arial" give Liberation Sans, "Tahoma"
// DejaVu Sans Condensed, the brand face Liberation Sans Narrow, a family added
// from memory itself, any other face Liberation Sans.
CString GetMappedFontFamily(const wchar_t* face);
