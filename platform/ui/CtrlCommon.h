#pragma once
// Small pieces every common control shares: its style, DPI scaling, its font
// and the size of its text, and handing text to a caller's buffer.

#include <algorithm>

#include "platform/ui/AfxPaint.h"

inline DWORD StyleOf(HWND hwnd) { return DWORD(GetWindowLongPtr(hwnd, GWL_STYLE)); }

// A length at 96 DPI in pixels of the screen.
inline int Scaled(int n) { return (n * GetScreenDpi() + 48) / 96; }

// The font the control was given (WM_SETFONT), else the default GUI font.
inline HFONT ControlFont(HWND hwnd) {
    const auto f = reinterpret_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0));
    return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The cell height of the control's font, measured on a scratch context.
inline int ControlTextHeight(HWND hwnd) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return int(tm.tmHeight);
}

// The width of the text in the control's font, measured on a scratch context.
inline int ControlTextWidth(HWND hwnd, const CString& text) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, text.GetString(), text.GetLength(), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return int(size.cx);
}

// Copies the text into a caller's buffer of size characters, cut to fit, with
// its NUL; the characters copied.
inline int CopyOut(const CString& text, LPTSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const int n = std::min(text.GetLength(), size - 1);
    std::copy(text.GetString(), text.GetString() + n, buffer);
    buffer[n] = 0;
    return n;
}
