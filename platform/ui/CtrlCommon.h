#pragma once
// Small pieces every common control shares: its font and the height of its text.

#include "ui/AfxPaint.h"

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
