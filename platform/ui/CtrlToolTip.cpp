/*
 * Runs the tip window and the CToolTipCtrl calls that feed it. Per-window state sits in a map
 * shared by TipProc, its helpers and GetShownTool. Relayed mouse moves pick a candidate tool and
 * start the first timer; when it fires, Show gets the text, sizes the window and starts the second
 * timer, which hides the tip again. Leaving the tool, a click, a pop or deactivation hides it
 * earlier. RegisterToolTipClass has to run before the first Create.
 */
#include "platform/ui/CtrlToolTip.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/ui/AfxPaint.h"

namespace {

constexpr UINT_PTR kInitialTimer = 0x5401;
constexpr UINT_PTR kPopTimer = 0x5402;

struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    CRect rect;
    bool callback = false;
    CString text;
    LPARAM lParam = 0;
};
struct TipState {
    std::vector<Tool> tools;
    int candidate = -1;   // the tool the pointer rests in
    int shown = -1;
    bool active = true;
    bool suppressed = false;  // after a click, until the pointer leaves the tool
    CString shownText;
};

std::map<HWND, TipState>& States() {
    // Each thread has its own map, so no lock is needed, but a thread that does not own the window
    // finds no state for it here.
    thread_local std::map<HWND, TipState> states;
    return states;
}

int FindTool(const TipState& s, HWND hwnd, UINT_PTR id) {
    for (size_t i = 0; i < s.tools.size(); ++i)
        if (s.tools[i].hwnd == hwnd && s.tools[i].id == id) return int(i);
    return -1;
}

// Leaves candidate alone. Relay starts the delay only when the candidate changes, so a tip that
// timed out stays away while the pointer remains in the same tool.
void Hide(HWND tip) {
    TipState& s = States()[tip];
    s.shown = -1;
    KillTimer(tip, kPopTimer);
    ShowWindow(tip, SW_HIDE);
}

CString ResolveText(HWND tip, const Tool& t) {
    if (!t.callback) return t.text;
    NMTTDISPINFO info{};
    info.hdr = NMHDR{tip, t.id, TTN_NEEDTEXTW};
    info.uFlags = t.flags;
    info.lParam = t.lParam;
    if (t.hwnd) SendMessage(t.hwnd, WM_NOTIFY, WPARAM(t.id), reinterpret_cast<LPARAM>(&info));
    // The owner may answer with a pointer or fill szText; a real pointer wins. With no answer the
    // zeroed buffer gives an empty text, and Show then displays nothing.
    if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK && !IS_INTRESOURCE(info.lpszText)) return CString(info.lpszText);
    info.szText[79] = 0;
    return CString(info.szText);
}

void Show(HWND tip) {
    TipState& s = States()[tip];
    if (s.candidate < 0 || s.candidate >= int(s.tools.size()) || !s.active) return;
    // A copy, because the owner's handler runs inside ResolveText and may add or delete tools,
    // which would leave a reference into the vector dangling.
    const Tool tool = s.tools[size_t(s.candidate)];
    const CString text = ResolveText(tip, tool);
    TipState& after = States()[tip];
    if (text.IsEmpty()) return;
    after.shown = after.candidate;
    after.shownText = text;
    SetWindowText(tip, text);
    POINT p;
    GetCursorPos(&p);
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT calc{0, 0, 0, 0};
    DrawText(dc, text.GetString(), text.GetLength(), &calc, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The extra 8 and 4 pixels are twice the 4 and 2 that Paint insets by: text of 60 by 13 gives
    // a window of 68 by 17. The top edge goes 20 pixels below the pointer position.
    SetWindowPos(tip, HWND_TOPMOST, p.x, p.y + 20, calc.right + 8, calc.bottom + 4, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetTimer(tip, kPopTimer, TOOLTIP_POP_DELAY, nullptr);
}

// The tool under a relayed mouse message, -1 for none.
int ToolAt(const TipState& s, const MSG& msg) {
    CPoint p = LParamToPoint(msg.lParam);
    for (size_t i = 0; i < s.tools.size(); ++i) {
        const Tool& t = s.tools[i];
        // Here the id is itself the window handle and the whole window counts; rect is ignored.
        // Where tools overlap, the one earlier in the list wins.
        if (t.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(t.id) == msg.hwnd) return int(i);
        } else if (t.hwnd == msg.hwnd && t.rect.PtInRect(p)) {
            return int(i);
        }
    }
    return -1;
}

void Relay(HWND tip, const MSG& msg) {
    TipState& s = States()[tip];
    switch (msg.message) {
    case WM_MOUSEMOVE: {
        const int at = ToolAt(s, msg);
        // Moves within one tool do not restart the timer: entering at 0 ms and moving at 300 still
        // shows the tip at about 500.
        if (at != s.candidate) {
            s.candidate = at;
            s.suppressed = false;
            if (s.shown >= 0) Hide(tip);
            KillTimer(tip, kInitialTimer);
            if (at >= 0) SetTimer(tip, kInitialTimer, TOOLTIP_INITIAL_DELAY, nullptr);
        }
        break;
    }
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
        // The candidate stays, so moving on inside the clicked tool starts no new delay. The flag
        // also stops a WM_TIMER that was already posted, which KillTimer does not remove.
        s.suppressed = true;
        KillTimer(tip, kInitialTimer);
        Hide(tip);
        break;
    case WM_MOUSELEAVE:
        s.candidate = -1;
        KillTimer(tip, kInitialTimer);
        Hide(tip);
        break;
    default: break;
    }
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        const HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        const CString& text = States()[hwnd].shownText;
        RECT t = r;
        InflateRect(&t, -4, -2);
        const UINT prefix = (GetWindowLongPtr(hwnd, GWL_STYLE) & TTS_NOPREFIX) ? UINT(DT_NOPREFIX) : 0u;
        DrawText(dc, text.GetString(), text.GetLength(), &t, DT_SINGLELINE | DT_VCENTER | prefix);
        SelectObject(dc, old);
    }
    EndPaint(hwnd, &ps);
}

LRESULT TipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TTM_ADDTOOLW: {
        const auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
        if (!ti) return FALSE;
        TipState& s = States()[hwnd];
        Tool t;
        t.flags = ti->uFlags;
        t.hwnd = ti->hwnd;
        t.id = ti->uId;
        t.rect = CRect(ti->rect);
        t.lParam = ti->lParam;
        // The callback marker is the pointer value -1, so it is tested before the pointer is read
        // as text. A resource id leaves the text empty.
        t.callback = ti->lpszText == LPSTR_TEXTCALLBACK;
        if (!t.callback && ti->lpszText && !IS_INTRESOURCE(ti->lpszText)) t.text = ti->lpszText;
        // The same window and id again replaces the tool.
        const int existing = FindTool(s, t.hwnd, t.id);
        // Replacing in place keeps the positions held in candidate and shown valid.
        if (existing >= 0) s.tools[size_t(existing)] = t;
        else s.tools.push_back(t);
        return TRUE;
    }
    case TTM_DELTOOLW: {
        const auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
        if (!ti) return 0;
        TipState& s = States()[hwnd];
        const int i = FindTool(s, ti->hwnd, ti->uId);
        if (i < 0) return 0;
        if (s.shown == i) Hide(hwnd);
        s.tools.erase(s.tools.begin() + i);
        // Erasing shifts later tools down: after removing 0, the former 2 is 1, and an old
        // position would name the wrong tool. The next relayed move over a tool starts a new
        // delay.
        s.candidate = -1;
        s.shown = -1;
        return 0;
    }
    case TTM_GETTOOLCOUNT: return LRESULT(States()[hwnd].tools.size());
    case TTM_RELAYEVENT:
        if (lParam) Relay(hwnd, *reinterpret_cast<const MSG*>(lParam));
        return 0;
    case TTM_ACTIVATE:
        States()[hwnd].active = wParam != 0;
        if (!wParam) Hide(hwnd);
        return 0;
    case TTM_POP: Hide(hwnd); return 0;
    case WM_TIMER:
        if (wParam == kInitialTimer) {
            // Windows timers repeat, so this one is stopped to act once per delay.
            KillTimer(hwnd, kInitialTimer);
            if (!States()[hwnd].suppressed) Show(hwnd);
            return 0;
        }
        if (wParam == kPopTimer) {
            Hide(hwnd);
            return 0;
        }
        return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    // Mouse input goes on to the thread's windows below, so the tip does not take the pointer away
    // from its tool.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: Paint(hwnd); return 0;
    case WM_NCDESTROY:
        KillTimer(hwnd, kInitialTimer);
        KillTimer(hwnd, kPopTimer);
        States().erase(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterToolTipClass() {
    WNDCLASS wc;
    wc.style = CS_SAVEBITS;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = TipProc;
    wc.lpszClassName = L"tooltips_class32";
    RegisterClass(&wc);
}

bool GetShownTool(HWND tooltip, HWND* window, UINT_PTR* id, CString* text) {
    // Unlike indexing, find adds no entry for an unknown handle. On false the outputs stay
    // unwritten; each of them may be null.
    auto it = States().find(tooltip);
    if (it == States().end() || it->second.shown < 0 || it->second.shown >= int(it->second.tools.size())) return false;
    const Tool& t = it->second.tools[size_t(it->second.shown)];
    if (window) *window = t.hwnd;
    if (id) *id = t.id;
    if (text) *text = it->second.shownText;
    return true;
}

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    return CWnd::CreateEx(WS_EX_TOPMOST, L"tooltips_class32", L"", WS_POPUP | style, 0, 0, 0, 0,
                          parent ? parent->m_hWnd : nullptr, nullptr);
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect, UINT_PTR id) {
    TOOLINFO ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = wnd ? wnd->m_hWnd : nullptr;
    ti.uId = id;
    // Without rect the client area is measured now and does not follow later resizing; adding the
    // same window and id again replaces it.
    if (rect) ti.rect = *rect;
    else if (wnd) ::GetClientRect(wnd->m_hWnd, &ti.rect);
    // TTM_ADDTOOLW only reads and copies the text, so the caller's string need not outlive the
    // call.
    ti.lpszText = const_cast<LPTSTR>(text);
    return BOOL(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
    TOOLINFO ti{};
    ti.cbSize = sizeof(ti);
    ti.hwnd = wnd ? wnd->m_hWnd : nullptr;
    ti.uId = id;
    SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}
