/*
 * Draws a progress bar either as a moving block or as the filled share of a range, from one
 * ProgressState per window. Messages and the marquee timer change that state, and Paint turns it
 * into pixels. The states sit in a map of the running thread, so they are found only on the thread
 * that handles the window's messages. An entry appears with the first message that needs one and
 * goes at WM_NCDESTROY. RegisterProgressClass must run before CProgressCtrl::Create, which asks
 * for the class by name.
 */
#include "platform/ui/CtrlProgress.h"

#include <algorithm>
#include <map>

#include "platform/ui/AfxPaint.h"

namespace {

constexpr UINT_PTR kMarqueeTimer = 0x5042;

struct ProgressState {
    bool marquee = false;
    int offset = 0;       // the block's left edge
    int pos = 0;
    int low = 0, high = 100;
};

std::map<HWND, ProgressState>& States() {
    thread_local std::map<HWND, ProgressState> states;
    return states;
}

int BlockWidth(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return std::max(1, int(r.right) / 4);
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        const ProgressState& s = States()[hwnd];
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT bar = r;
        InflateRect(&bar, -1, -1);
        if (s.marquee) {
            bar.left = std::max(LONG(1), LONG(s.offset));
            bar.right = std::min(LONG(r.right - 1), LONG(s.offset + BlockWidth(hwnd)));
        } else {
            // The span is at least 1, so an empty range does not divide by zero. With the inside
            // of the frame 398 pixels wide, position 50 of 0 to 100 fills 398 * 50 / 100 = 199
            // pixels; the 64-bit product cannot overflow.
            const int span = std::max(1, s.high - s.low);
            bar.right = bar.left + LONG((int64_t(bar.right - bar.left) * (s.pos - s.low)) / span);
        }
        if (bar.right > bar.left) FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    EndPaint(hwnd, &ps);
}

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case PBM_SETMARQUEE: {
        ProgressState& s = States()[hwnd];
        if (wParam && (GetWindowLongPtr(hwnd, GWL_STYLE) & PBS_MARQUEE)) {
            s.marquee = true;
            // The block starts just outside the left edge and slides in. In a client width of 400
            // it is 100 wide, moves 12 pixels a tick, passes 400 at the 42nd tick and starts again
            // at -100.
            s.offset = -BlockWidth(hwnd);
            SetTimer(hwnd, kMarqueeTimer, lParam > 0 ? UINT(lParam) : 30u, nullptr);
        } else {
            s.marquee = false;
            KillTimer(hwnd, kMarqueeTimer);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case PBM_SETRANGE: {
        ProgressState& s = States()[hwnd];
        const int old = MAKELONG(UINT(s.low), UINT(s.high));
        s.low = LOWORD(uintptr_t(lParam));
        s.high = HIWORD(uintptr_t(lParam));
        return old;
    }
    case PBM_SETPOS: {
        ProgressState& s = States()[hwnd];
        const int old = s.pos;
        // std::clamp needs a lower bound no greater than the upper, hence the max for a range
        // given the wrong way round.
        s.pos = std::clamp(int(wParam), s.low, std::max(s.low, s.high));
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case PBM_GETPOS: return States()[hwnd].pos;
    case WM_TIMER:
        if (wParam == kMarqueeTimer) {
            ProgressState& s = States()[hwnd];
            RECT r;
            GetClientRect(hwnd, &r);
            s.offset += std::max(1, BlockWidth(hwnd) / 8);
            if (s.offset >= r.right) s.offset = -BlockWidth(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: Paint(hwnd); return 0;
    case WM_NCDESTROY:
        KillTimer(hwnd, kMarqueeTimer);
        States().erase(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterProgressClass() {
    WNDCLASS wc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = ProgressProc;
    wc.lpszClassName = L"msctls_progress32";
    RegisterClass(&wc);
}

int GetMarqueeOffset(HWND progress) {
    // A plain find, so asking about an unknown window adds no entry to the map.
    auto it = States().find(progress);
    return it == States().end() || !it->second.marquee ? -1 : it->second.offset;
}

IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"msctls_progress32", L"", style, rect, parent, id);
}
