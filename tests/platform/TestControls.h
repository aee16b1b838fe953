/*
 * Three window procedures share one paint routine, and Register makes them available as window
 * classes, so it has to run before a test creates such a window. The procedures keep no data of
 * their own: text, style bits, focus and capture stay with the window, so many controls can share
 * one procedure. Input is reported by sending WM_COMMAND to the parent, with the id in the low
 * word, the notification code in the high word and the handle in lParam.
 */
#pragma once
// Small control classes for the window tests: an edit that takes typed text,
// a push button that reports clicks, and a static; each paints its rectangle,
// its id and its class name.

#include "platform/ui/AfxPaint.h"
#include "platform/ui/UiTest.h"
#include "platform/ui/WinUser.h"

namespace testcontrols {

inline void PaintSelf(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWTEXT));
        const CString label = FormatString(L"%d %s", GetDlgCtrlID(hwnd), GetWindowClassName(hwnd).GetString());
        SetBkMode(dc, TRANSPARENT);
        RECT t = r;
        InflateRect(&t, -2, -1);
        DrawText(dc, label.GetString(), label.GetLength(), &t, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }
    EndPaint(hwnd, &ps);
}

inline LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_CHAR: {
        CString text(GetWindowTextOf(hwnd));
        // Other control characters, such as Enter (0x0D), leave the text as it is, though the
        // parent is still notified.
        if (wParam == L'\b') {
            if (!text.IsEmpty()) text = text.Left(text.GetLength() - 1);
        } else if (wParam >= 0x20) {
            text += wchar_t(wParam);
        }
        SetWindowText(hwnd, text);
        // Sent after the text is stored, so the parent's handler reads the new text.
        SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID(hwnd)), 0x0300), reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    case WM_PAINT: PaintSelf(hwnd); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

inline LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE: {
        const DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
        return DLGC_BUTTON | ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    case BM_SETSTYLE: {
        const DWORD style = DWORD(GetWindowLongPtr(hwnd, GWL_STYLE));
        // Swaps the button type bits and keeps the other style bits, so WM_GETDLGCODE answers with
        // the new type from then on.
        SetWindowLongPtr(hwnd, GWL_STYLE, LONG_PTR((style & ~DWORD(BS_TYPEMASK)) | (DWORD(wParam) & BS_TYPEMASK)));
        return 0;
    }
    case WM_LBUTTONDOWN: SetFocus(hwnd); SetCapture(hwnd); return 0;
    case WM_LBUTTONUP:
        // Without the capture from the button-down there is no click. It is released before the
        // parent is told, so the handler may take the capture itself.
        if (GetCapture() == hwnd) {
            ReleaseCapture();
            SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID(hwnd)), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE)
            SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID(hwnd)), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
        return 0;
    case WM_PAINT: PaintSelf(hwnd); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

inline LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Client hits turn transparent so the mouse goes to the window beneath; other hits keep their
    // code.
    case WM_NCHITTEST: {
        const LRESULT hit = DefWindowProc(hwnd, message, wParam, lParam);
        return hit == HTCLIENT ? LRESULT(HTTRANSPARENT) : hit;
    }
    case WM_PAINT: PaintSelf(hwnd); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

inline void Register() {
    // The static initialiser runs once per process, so repeated calls do not register twice. One
    // WNDCLASS is reused: the style carries over to the later classes, and the arrow cursor to the
    // static.
    static const bool done = [] {
        WNDCLASS wc;
        wc.style = CS_DBLCLKS;
        wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
        wc.lpfnWndProc = EditProc;
        wc.lpszClassName = L"TestEdit";
        RegisterClass(&wc);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpfnWndProc = ButtonProc;
        wc.lpszClassName = L"TestButton";
        RegisterClass(&wc);
        wc.lpfnWndProc = StaticProc;
        wc.lpszClassName = L"TestStatic";
        RegisterClass(&wc);
        return true;
    }();
    (void)done;
}

}  // namespace testcontrols
