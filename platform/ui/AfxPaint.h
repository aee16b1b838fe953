#pragma once
// Painting of windows: every window draws into its top-level window's surface
// at its offset, clipped to what of it is visible. Paint, client and window
// device contexts, and PNG screenshots for tests and the host.

#include "platform/draw/DC.h"
#include "platform/ui/AfxWnd.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// The client area (GetDC) or the whole window (GetWindowDC); ReleaseDC frees it.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};
    HWND m_hWnd = nullptr;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;
    HWND m_hWnd = nullptr;
};

class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;
    HWND m_hWnd = nullptr;
};

// Paints what is pending of the window and its descendants, then saves the
// window with its frame and children as PNG.
bool SaveWindowPng(HWND hwnd, const char* path);
// The visible top-level windows in z-order on a screen-sized image.
bool SaveScreenPng(const char* path);
// The colour of a pixel of the window, in window coordinates (its frame
// included), after pending paints; CLR_INVALID outside.
COLORREF GetWindowPixel(HWND hwnd, int x, int y);
