#pragma once
// The progress bar ("msctls_progress32") in its marquee form: a block that a
// timer of the window's thread moves along the bar, and CProgressCtrl.

#include "platform/ui/AfxWnd.h"

constexpr DWORD PBS_SMOOTH = 0x01;
constexpr DWORD PBS_MARQUEE = 0x08;
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_SETMARQUEE = WM_USER + 10;

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // On with the period in milliseconds between steps (0: the default 30).
    BOOL SetMarquee(BOOL on, int period) { return BOOL(SendMessage(PBM_SETMARQUEE, WPARAM(on), LPARAM(period))); }
    int SetPos(int pos) { return int(SendMessage(PBM_SETPOS, WPARAM(pos))); }
    int GetPos() const { return int(SendMessage(PBM_GETPOS)); }
};

// Test access: the left edge of the marquee block in client pixels, -1 when off.
int GetMarqueeOffset(HWND progress);
