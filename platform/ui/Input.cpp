// Input as a user makes it: raw events in the queue, routed when taken by hit
// testing (capture first) or by focus, with the platform's message sequences;
// non-client dragging of frames, captions and scroll bars; cursors and keys;
// inspection for tests.

#include <algorithm>
#include <atomic>

#include "platform/base/Time.h"
#include "platform/ui/UiTest.h"
#include "platform/ui/WindowState.h"

using namespace uiwin;

const wchar_t* const IDC_ARROW = MAKEINTRESOURCE(32512);
const wchar_t* const IDC_IBEAM = MAKEINTRESOURCE(32513);
const wchar_t* const IDC_WAIT = MAKEINTRESOURCE(32514);
const wchar_t* const IDC_CROSS = MAKEINTRESOURCE(32515);
const wchar_t* const IDC_SIZENWSE = MAKEINTRESOURCE(32642);
const wchar_t* const IDC_SIZENESW = MAKEINTRESOURCE(32643);
const wchar_t* const IDC_SIZEWE = MAKEINTRESOURCE(32644);
const wchar_t* const IDC_SIZENS = MAKEINTRESOURCE(32645);
const wchar_t* const IDC_SIZEALL = MAKEINTRESOURCE(32646);
const wchar_t* const IDC_NO = MAKEINTRESOURCE(32648);
const wchar_t* const IDC_HAND = MAKEINTRESOURCE(32649);
const wchar_t* const IDC_APPSTARTING = MAKEINTRESOURCE(32650);

namespace {
// A handle is this base plus the resource number, so 32512 (0x7F00) becomes 0xC7F00. GetCursorName
// finds the name by forming the same sum, so both must use one formula.
constexpr uintptr_t kCursorBase = 0xC0000;
// One count for the whole process, hence atomic.
std::atomic<int> g_beeps{0};

struct CursorName {
    const wchar_t* id;
    const wchar_t* name;
};
const CursorName kCursors[] = {
    {IDC_ARROW, L"IDC_ARROW"}, {IDC_IBEAM, L"IDC_IBEAM"}, {IDC_WAIT, L"IDC_WAIT"}, {IDC_CROSS, L"IDC_CROSS"},
    {IDC_SIZENWSE, L"IDC_SIZENWSE"}, {IDC_SIZENESW, L"IDC_SIZENESW"}, {IDC_SIZEWE, L"IDC_SIZEWE"},
    {IDC_SIZENS, L"IDC_SIZENS"}, {IDC_SIZEALL, L"IDC_SIZEALL"}, {IDC_NO, L"IDC_NO"}, {IDC_HAND, L"IDC_HAND"},
    {IDC_APPSTARTING, L"IDC_APPSTARTING"},
};
}  // namespace

HCURSOR LoadCursor(HINSTANCE instance, LPCTSTR name) {
    // Just the predefined cursors can be loaded: a module handle or a name given as a string
    // yields null.
    if (instance || !name || !IS_INTRESOURCE(name)) return nullptr;
    for (const CursorName& c : kCursors)
        if (c.id == name) return reinterpret_cast<HCURSOR>(kCursorBase + reinterpret_cast<uintptr_t>(name));
    return nullptr;
}

CString GetCursorName(HCURSOR cursor) {
    for (const CursorName& c : kCursors)
        if (reinterpret_cast<uintptr_t>(cursor) == kCursorBase + reinterpret_cast<uintptr_t>(c.id)) return c.name;
    return CString();
}

HCURSOR SetCursor(HCURSOR cursor) {
    ThreadState& st = State();
    const HCURSOR old = st.cursor;
    st.cursor = cursor;
    return old;
}

HCURSOR GetCursor() { return State().cursor; }

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = State().cursorPos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Stores the position without producing a WM_MOUSEMOVE, unlike MoveMouseTo, so hover and leave
    // handling do not run here.
    State().cursorPos = CPoint(x, y);
    return TRUE;
}

SHORT GetKeyState(int key) {
    if (key < 0 || key > 255) return 0;
    const BYTE k = State().keys[key];
    // Bit 7 of the stored byte means down and bit 0 toggled. A byte of 0x81 becomes 0x8001, which
    // is negative as a SHORT, so callers test for down with "< 0".
    return SHORT(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

// Reads the same table as GetKeyState and drops the toggle bit.
SHORT GetAsyncKeyState(int key) { return SHORT(GetKeyState(key) & 0x8000); }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
    ThreadState& st = State();
    // A query answers through the caller's own structure: flags and window are overwritten, with
    // zero and null when nothing is tracked.
    if (track->dwFlags & TME_QUERY) {
        track->dwFlags = st.tracking ? DWORD(TME_LEAVE) : DWORD(0);
        track->hwndTrack = st.tracking;
        return TRUE;
    }
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    if (track->dwFlags & TME_CANCEL) {
        // A window can cancel just its own request; one held by another window stays in force.
        if (st.tracking == track->hwndTrack) st.tracking = nullptr;
        return TRUE;
    }
    if (!Find(track->hwndTrack)) return FALSE;
    // Asked while the pointer is already elsewhere, the leave comes at once.
    const CPoint p = st.cursorPos;
    // Lying within the client rectangle is not enough, since a child or another window may cover
    // the point. WindowFromPoint sends WM_NCHITTEST, so handlers run here.
    const bool inside = ClientScreenRectOf(track->hwndTrack).PtInRect(p) && WindowFromPoint(p) == track->hwndTrack;
    if (!inside) {
        PostMessage(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    // There is a single slot, so a new request replaces that of another window without a leave
    // message to it.
    st.tracking = track->hwndTrack;
    return TRUE;
}

BOOL MessageBeep(UINT) {
    ++g_beeps;
    return TRUE;
}
int GetMessageBeepCount() { return g_beeps; }
void ResetMessageBeepCount() { g_beeps = 0; }

UINT GetDoubleClickTime() { return 500; }

// ---- hit testing ----

static HWND HitWindow(HWND h, CPoint screen, int* hit) {
    WindowData* w = Find(h);
    if (!w) return nullptr;
    // Children are tried just for points in the client area. A point on the frame goes straight to
    // the window's own hit test below.
    if (ClientScreenRectOf(h).PtInRect(screen)) {
        // Works on a copy, because the hit test handlers run by the recursion may change the child
        // list. Find then skips children that have gone.
        for (HWND child : std::vector<HWND>(w->children)) {
            WindowData* c = Find(child);
            if (!c || !(c->style & WS_VISIBLE) || !ScreenRectOf(child).PtInRect(screen)) continue;
            // A disabled child gives its click to the parent, at the parent's point.
            if (c->style & WS_DISABLED) break;
            if (HWND r = HitWindow(child, screen, hit)) return r;
        }
    }
    // Handlers run for the children may have destroyed this window.
    if (!Find(h)) return nullptr;
    const int ht = int(SendMessage(h, WM_NCHITTEST, 0, PointToLParam(screen)));
    // Null makes the caller carry on with the next sibling at this point and, failing that, with
    // the parent itself.
    if (ht == HTTRANSPARENT) return nullptr;
    *hit = ht;
    return h;
}

// Goes through the top-level windows in order until one accepts the point. A disabled one ends the
// search with HTERROR and is not asked, so the click cannot fall through to a window behind it.
// With no taker, *hit keeps the caller's value.
static HWND HitScreen(CPoint screen, int* hit) {
    for (HWND top : std::vector<HWND>(TopLevelOrder())) {
        WindowData* w = Find(top);
        if (!w || !(w->style & WS_VISIBLE) || !ScreenRectOf(top).PtInRect(screen)) continue;
        if (w->style & WS_DISABLED) {
            *hit = HTERROR;
            return top;
        }
        if (HWND r = HitWindow(top, screen, hit)) return r;
    }
    return nullptr;
}

HWND WindowFromPoint(POINT screenPoint) {
    int hit = HTNOWHERE;
    // The hit code is dropped, so a disabled top-level window is returned like any other.
    return HitScreen(screenPoint, &hit);
}

// ---- non-client tracking ----

static UINT KeyStateFlags() {
    // A negative state means the down bit is set, so toggled keys do not count.
    UINT f = 0;
    if (GetKeyState(VK_LBUTTON) < 0) f |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0) f |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) < 0) f |= MK_MBUTTON;
    if (GetKeyState(VK_SHIFT) < 0) f |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) f |= MK_CONTROL;
    return f;
}

// The position is cut to the 16 bits of the high word: 70000 arrives as 4464. The thumb code
// therefore stores the full value in nTrackPos before it calls this.
static void SendScroll(HWND hwnd, int bar, UINT code, int pos) {
    SendMessage(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, UINT(pos) & 0xFFFF), 0);
}

// Distance of the pointer from the start of the bar. The bar's rectangle is relative to the
// window, so both offsets come off: window top 100, bar top 20 and pointer at 150 give 30.
static int ScrollAlong(const WindowData* w, int bar, CPoint screen) {
    const CRect wr = ScreenRectOf(w->hwnd);
    const CRect r = ScrollBarRect(w, bar);
    return bar == SB_VERT ? screen.y - wr.top - r.top : screen.x - wr.left - r.left;
}

// Turns a press on the non-client area into sizing or scrollDrag state. TrackNonClient then takes
// the following mouse events from RouteRawInput until the button is released. Other hit codes
// start nothing.
void BeginNonClientTracking(WindowData* w, int hit, CPoint screen) {
    ThreadState& st = State();
    // The border and corner codes are consecutive, so one range covers them.
    if (hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)) {
        // A maximized window is not dragged by its caption, and without WS_THICKFRAME the borders
        // do not resize.
        if (hit == HTCAPTION && (w->style & WS_MAXIMIZE)) return;
        if (hit != HTCAPTION && !(w->style & WS_THICKFRAME)) return;
        st.sizing.active = true;
        st.sizing.hwnd = w->hwnd;
        st.sizing.hit = hit;
        // Each later move is worked out from this point and rectangle, not from the previous move,
        // so rounding or a handler's correction does not add up.
        st.sizing.start = screen;
        st.sizing.startRect = w->rect;
        // Comes last, because the handler may destroy the window and w must not be used
        // afterwards.
        Deliver(w, WM_ENTERSIZEMOVE, 0, 0);
        return;
    }
    // The press merely arms the close box; the command is sent on release, if the pointer is still
    // inside.
    if (hit == HTCLOSE) {
        st.sizing.active = true;
        st.sizing.hwnd = w->hwnd;
        st.sizing.hit = HTCLOSE;
        st.sizing.start = screen;
        return;
    }
    if (hit == HTVSCROLL || hit == HTHSCROLL) {
        const int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
        const CRect r = ScrollBarRect(w, bar);
        const int along = ScrollAlong(w, bar, screen);
        const int length = bar == SB_VERT ? r.Height() : r.Width();
        // The arrow buttons are square, so the bar's thickness is also their length.
        const int arrow = bar == SB_VERT ? r.Width() : r.Height();
        int thumbStart = 0, thumbLength = 0;
        const bool thumb = ScrollThumb(w, bar, thumbStart, thumbLength);
        const HWND hwnd = w->hwnd;
        // Doubles as the mark for "nothing chosen", which remains when a bar without a thumb is
        // pressed between its arrows.
        UINT code = SB_ENDSCROLL;
        // Take a bar 200 long and 16 thick with a thumb from 60 to 100. A press at 10 is line up,
        // 30 page up, 70 grabs the thumb, 150 page down and 190 line down. The arrows are tested
        // first, so they work without a thumb.
        if (along < arrow) code = SB_LINEUP;
        else if (along >= length - arrow) code = SB_LINEDOWN;
        else if (thumb && along < thumbStart) code = SB_PAGEUP;
        else if (thumb && along >= thumbStart + thumbLength) code = SB_PAGEDOWN;
        else if (thumb) {
            st.scrollDrag.active = true;
            st.scrollDrag.hwnd = hwnd;
            st.scrollDrag.bar = bar;
            st.scrollDrag.start = screen;
            st.scrollDrag.startPos = w->scroll[bar].nPos;
            // Remembers where the thumb was gripped, so it does not jump to the pointer. The value
            // is zero or more here, which leaves -1 free to mark a press on an arrow or the track.
            st.scrollDrag.thumbOffset = along - thumbStart;
            w->scroll[bar].nTrackPos = w->scroll[bar].nPos;
            return;
        }
        if (code == SB_ENDSCROLL) return;
        if ((code == SB_LINEUP || code == SB_PAGEUP) && (w->scroll[bar].disabledArrows & ESB_DISABLE_LTUP)) return;
        if ((code == SB_LINEDOWN || code == SB_PAGEDOWN) && (w->scroll[bar].disabledArrows & ESB_DISABLE_RTDN)) return;
        // The handler may destroy the window, so from here on just the copied handle is used. If
        // it is gone, TrackNonClient drops the drag at the next event.
        SendScroll(hwnd, bar, code, 0);
        // The end comes with the button's release.
        st.scrollDrag.active = true;
        st.scrollDrag.hwnd = hwnd;
        st.scrollDrag.bar = bar;
        st.scrollDrag.thumbOffset = -1;
    }
}

// Moves of the pointer while a frame, caption or scroll thumb is held; true when eaten.
static bool TrackNonClient(const MSG& msg) {
    ThreadState& st = State();
    const CPoint p = msg.pt;
    if (st.sizing.active) {
        WindowData* w = Find(st.sizing.hwnd);
        // The window vanished while held: this event is swallowed and the next one is routed
        // normally.
        if (!w) { st.sizing.active = false; return true; }
        const HWND hwnd = w->hwnd;
        if (st.sizing.hit == HTCLOSE) {
            if (msg.message == WM_LBUTTONUP) {
                // Cleared before SC_CLOSE is sent, so that a message loop run by the handler, say
                // for a question to the user, gets its mouse input routed.
                st.sizing.active = false;
                const CRect wr = ScreenRectOf(hwnd);
                CRect box = CloseBoxRect(w);
                box.OffsetRect(wr.left, wr.top);
                // Releasing outside the box gives up the close without a message.
                if (box.PtInRect(p)) SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, PointToLParam(p));
            }
            return true;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            const int dx = p.x - st.sizing.start.x, dy = p.y - st.sizing.start.y;
            CRect r = st.sizing.startRect;
            // In screen terms for the handler, as the platform gives it.
            CPoint origin;
            // A child's rectangle is relative to its parent's client area, so the parent's origin
            // is added for the handler and taken off before SetWindowPos. For a top-level window
            // the origin stays zero.
            if (w->IsChild() && w->parent) origin = ClientOrigin(w->parent);
            r.OffsetRect(origin.x, origin.y);
            const int hit = st.sizing.hit;
            if (hit == HTCAPTION) {
                r.OffsetRect(dx, dy);
                // The handler receives a pointer to r and may change it, for instance to snap to
                // an edge; the changed rectangle is the one applied below.
                SendMessage(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(static_cast<RECT*>(&r)));
            } else {
                // A corner matches one horizontal and one vertical test, so it moves two edges.
                if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) r.left += dx;
                if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) r.right += dx;
                if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) r.top += dy;
                if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) r.bottom += dy;
                // The HT and WMSZ codes run in the same order, so a shift converts them: HTLEFT
                // (10) gives WMSZ_LEFT (1), HTBOTTOMRIGHT (17) gives WMSZ_BOTTOMRIGHT (8).
                SendMessage(hwnd, WM_SIZING, UINT(hit - HTLEFT + WMSZ_LEFT), reinterpret_cast<LPARAM>(static_cast<RECT*>(&r)));
            }
            if (Find(hwnd)) {
                r.OffsetRect(-origin.x, -origin.y);
                // An edge dragged past its opposite would give a negative size, which is held at
                // zero.
                SetWindowPos(hwnd, nullptr, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()), SWP_NOZORDER | SWP_NOACTIVATE);
            }
            // The release has already been applied as a final move, so the window ends at the
            // release point even without a move before it.
            if (msg.message == WM_LBUTTONUP) {
                st.sizing.active = false;
                if (WindowData* d = Find(hwnd)) Deliver(d, WM_EXITSIZEMOVE, 0, 0);
            }
        }
        return true;
    }
    if (st.scrollDrag.active) {
        WindowData* w = Find(st.scrollDrag.hwnd);
        if (!w) { st.scrollDrag.active = false; return true; }
        const HWND hwnd = w->hwnd;
        const int bar = st.scrollDrag.bar;
        // The press was on an arrow or the track: moves are swallowed, and the release brings the
        // SB_ENDSCROLL that closes the scroll.
        if (st.scrollDrag.thumbOffset < 0) {
            if (msg.message == WM_LBUTTONUP) {
                st.scrollDrag.active = false;
                SendScroll(hwnd, bar, SB_ENDSCROLL, 0);
            }
            return true;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            int thumbStart = 0, thumbLength = 0;
            if (ScrollThumb(w, bar, thumbStart, thumbLength)) {
                const CRect r = ScrollBarRect(w, bar);
                const int arrow = bar == SB_VERT ? r.Width() : r.Height();
                // The distance the thumb can travel: the bar without its two arrows and the thumb
                // itself.
                const int track = (bar == SB_VERT ? r.Height() : r.Width()) - 2 * arrow - thumbLength;
                const ScrollBarState& s = w->scroll[bar];
                // The last position that still shows a full page: a range of 0 to 99 with a page
                // of 10 gives 90. A page of 0 or 1 leaves nMax.
                const int maxPos = s.nMax - std::max(int(s.nPage) - 1, 0);
                const int along = ScrollAlong(w, bar, p) - st.scrollDrag.thumbOffset - arrow;
                // Scales the thumb's offset to the range: offset 60 on a track of 120 with
                // positions 0 to 90 gives 45. The product is taken in 64 bits because it can
                // exceed an int, and a track of no length gives nMin without dividing.
                int pos = track > 0 ? s.nMin + int(int64_t(std::clamp(along, 0, track)) * (maxPos - s.nMin) / track) : s.nMin;
                // If the page is larger than the range, maxPos falls below nMin. Raising the upper
                // bound to nMin keeps the bounds in the order std::clamp requires.
                pos = std::clamp(pos, s.nMin, std::max(s.nMin, maxPos));
                w->scroll[bar].nTrackPos = pos;
                // nPos is not changed here; moving the content and the bar is up to the handler.
                // The release reports its own point as SB_THUMBPOSITION before SB_ENDSCROLL.
                SendScroll(hwnd, bar, msg.message == WM_MOUSEMOVE ? SB_THUMBTRACK : SB_THUMBPOSITION, pos);
            }
            if (msg.message == WM_LBUTTONUP) {
                st.scrollDrag.active = false;
                // The handler of the message before may have destroyed the window.
                if (Find(hwnd)) SendScroll(hwnd, bar, SB_ENDSCROLL, 0);
            }
        }
        return true;
    }
    return false;
}

// ---- routing ----

namespace uiwin {

// Applied after a second press has been turned into a double click, which is why those messages
// are mapped too. Messages not listed pass unchanged.
static UINT NonClientOf(UINT message) {
    switch (message) {
    case WM_MOUSEMOVE: return WM_NCMOUSEMOVE;
    case WM_LBUTTONDOWN: return WM_NCLBUTTONDOWN;
    case WM_LBUTTONUP: return WM_NCLBUTTONUP;
    case WM_LBUTTONDBLCLK: return WM_NCLBUTTONDBLCLK;
    case WM_RBUTTONDOWN: return WM_NCRBUTTONDOWN;
    case WM_RBUTTONUP: return WM_NCRBUTTONUP;
    case WM_RBUTTONDBLCLK: return WM_NCRBUTTONDBLCLK;
    case WM_MBUTTONDOWN: return WM_NCMBUTTONDOWN;
    case WM_MBUTTONUP: return WM_NCMBUTTONUP;
    case WM_MBUTTONDBLCLK: return WM_NCMBUTTONDBLCLK;
    default: return message;
    }
}

static bool IsButtonDown(UINT m) { return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN; }

// Tells the tracked window that the pointer has left, where now is the window whose client area
// holds the pointer, or null. The slot is emptied first, so one request yields one leave and the
// window must ask again.
static void LeaveTracked(HWND now) {
    ThreadState& st = State();
    if (st.tracking && st.tracking != now) {
        const HWND left = st.tracking;
        st.tracking = nullptr;
        PostMessage(left, WM_MOUSELEAVE, 0, 0);
    }
}

// Completes a raw event in place. True means msg has its window, message and parameters and can be
// dispatched; false means the event was used up or found no taker. Handlers run during routing and
// may destroy windows, hence the repeated checks with Find.
bool RouteRawInput(MSG* msg) {
    ThreadState& st = State();
    if (msg->lPrivate & kRawKey) {
        // Keys ignore the pointer and go to the focus window, or to the active window when nothing
        // has the focus.
        HWND target = st.focus ? st.focus : st.active;
        if (!target || !Find(target)) return false;
        msg->hwnd = target;
        const bool alt = GetKeyState(VK_MENU) < 0;
        const bool up = msg->message == WM_KEYUP;
        if (alt && msg->wParam != VK_MENU) msg->message = up ? WM_SYSKEYUP : WM_SYSKEYDOWN;
        // The low bits hold a repeat count of 1, bit 29 says Alt is down, and bits 30 and 31 mark
        // a release of a key that was down. A plain release thus gives 0xC0000001.
        msg->lParam = LPARAM(1 | (alt ? (1 << 29) : 0) | (up ? (3u << 30) : 0));
        // Clears just the raw mark, because the bits from 8 up may hold the character that
        // TypeText attached for TranslateMessage.
        msg->lPrivate &= ~DWORD(kRawKey);
        return true;
    }
    const CPoint p = msg->pt;
    const bool second = (msg->lPrivate & kSecondClick) != 0;
    // Stored before any handler runs, so GetCursorPos agrees with the event being handled.
    st.cursorPos = p;
    // A held frame, close box or scroll bar comes before capture and hit testing.
    if (TrackNonClient(*msg)) return false;

    HWND target = nullptr;
    int hit = HTCLIENT;
    if (msg->message == WM_MOUSEWHEEL || msg->message == WM_MOUSEHWHEEL) {
        // The wheel goes to the window under the pointer, then up its parents.
        target = HitScreen(p, &hit);
        if (!target || hit == HTERROR || !IsWindowEnabled(target)) return false;
        msg->hwnd = target;
        // Wheel messages carry screen coordinates, and the keys and delta in wParam pass through
        // as posted. Capture plays no part on this path.
        msg->lParam = PointToLParam(p);
        msg->lPrivate = 0;
        return true;
    }
    // With capture, events count as client hits even beyond the window, so the holder gets client
    // messages and coordinates that may be negative.
    if (st.capture && Find(st.capture)) {
        target = st.capture;
        hit = HTCLIENT;
    } else {
        target = HitScreen(p, &hit);
    }
    // A pointer on the frame has left the client area, so null is passed and the tracked window
    // gets its leave.
    LeaveTracked(hit == HTCLIENT ? target : nullptr);
    st.lastMouseWindow = target;
    if (!target) return false;
    if (hit == HTERROR) {
        // A window disabled for a modal dialog: the platform beeps at a click.
        SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(UINT(HTERROR) & 0xFFFF, msg->message));
        // Moves over a disabled window send just the cursor message; a press also beeps. Neither
        // reaches the queue's reader.
        if (IsButtonDown(msg->message)) MessageBeep(0);
        return false;
    }
    SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(UINT(hit) & 0xFFFF, msg->message));
    if (!Find(target)) return false;
    if (IsButtonDown(msg->message)) {
        const HWND top = TopLevelOf(target);
        // The target decides by its answer whether the press activates its top-level window and
        // whether the press itself is still delivered.
        const LRESULT r = SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(UINT(hit) & 0xFFFF, msg->message));
        if (!Find(target)) return false;
        if ((r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) && top != st.active) SetActiveWindow(top);
        // Tested after the activation, so MA_ACTIVATEANDEAT activates the window and then swallows
        // the press.
        if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return false;
        // Activation runs handlers too, so the target is checked once more.
        if (!Find(target)) return false;
    }
    UINT message = msg->message;
    if (second && IsButtonDown(message)) {
        WindowData* w = Find(target);
        // On the frame a second press is a double click for any window, in the client area just
        // for classes with CS_DBLCLKS. Elsewhere it stays a plain press.
        const bool dbl = hit != HTCLIENT || (w && w->cls && (w->cls->style & CS_DBLCLKS));
        // The distance from press to double click is 2 for the three buttons, for example 0x204 to
        // 0x206 for the right one.
        if (dbl) message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
    }
    msg->hwnd = target;
    msg->lPrivate = 0;
    if (hit == HTCLIENT) {
        CPoint c = p;
        ScreenToClient(target, &c);
        msg->message = message;
        // The button and modifier mask is read at delivery and replaces the posted wParam.
        msg->wParam = KeyStateFlags();
        msg->lParam = PointToLParam(c);
    } else {
        msg->message = NonClientOf(message);
        // Non-client messages carry the hit code instead of the key mask, and the point stays in
        // screen coordinates.
        msg->wParam = WPARAM(hit);
        msg->lParam = PointToLParam(p);
    }
    return true;
}

}  // namespace uiwin

// ---- injection ----

static void PostRaw(UINT message, CPoint screen, WPARAM wParam, DWORD flags) {
    MSG m;
    m.message = message;
    m.wParam = wParam;
    m.pt = screen;
    m.time = DWORD(GetTickCount64());
    // The flags mark the event as raw. Its target is chosen when it is taken, so a window opened
    // by one event can receive the next one queued behind it.
    m.lPrivate = flags;
    auto q = State().queue;
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->posted.push_back(m);
    }
}

// Buttons other than right and middle count as left. Callers add 1 for the release, since each up
// message directly follows its down message.
static UINT DownMessage(UINT button) {
    return button == VK_RBUTTON ? WM_RBUTTONDOWN : button == VK_MBUTTON ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
}

static void ModifiersDown(UINT modifiers) {
    if (modifiers & KEYMOD_SHIFT) PostRaw(WM_KEYDOWN, State().cursorPos, VK_SHIFT, kRawKey);
    if (modifiers & KEYMOD_CONTROL) PostRaw(WM_KEYDOWN, State().cursorPos, VK_CONTROL, kRawKey);
    if (modifiers & KEYMOD_ALT) PostRaw(WM_KEYDOWN, State().cursorPos, VK_MENU, kRawKey);
}

static void ModifiersUp(UINT modifiers) {
    // Released in the reverse order of ModifiersDown, so the keys nest as on a keyboard.
    if (modifiers & KEYMOD_ALT) PostRaw(WM_KEYUP, State().cursorPos, VK_MENU, kRawKey);
    if (modifiers & KEYMOD_CONTROL) PostRaw(WM_KEYUP, State().cursorPos, VK_CONTROL, kRawKey);
    if (modifiers & KEYMOD_SHIFT) PostRaw(WM_KEYUP, State().cursorPos, VK_SHIFT, kRawKey);
}

static CPoint ToScreen(HWND hwnd, CPoint client) {
    ClientToScreen(hwnd, &client);
    return client;
}

void MoveMouseTo(CPoint screen) {
    PostRaw(WM_MOUSEMOVE, screen, 0, kRawMouse);
    PumpMessages();
}

void MoveMouse(HWND hwnd, CPoint client) { MoveMouseTo(ToScreen(hwnd, client)); }

void ButtonDownAt(CPoint screen, UINT button) {
    // The move goes first, so leave tracking and cursor messages happen before the press arrives.
    PostRaw(WM_MOUSEMOVE, screen, 0, kRawMouse);
    PostRaw(DownMessage(button), screen, 0, kRawMouse);
    PumpMessages();
}

void ButtonUpAt(CPoint screen, UINT button) {
    PostRaw(DownMessage(button) + 1, screen, 0, kRawMouse);
    PumpMessages();
}

void ClickAt(CPoint screen, UINT button, UINT modifiers) {
    ModifiersDown(modifiers);
    PostRaw(WM_MOUSEMOVE, screen, 0, kRawMouse);
    PostRaw(DownMessage(button), screen, 0, kRawMouse);
    // The release is queued before pumping, so a handler that runs its own message loop on the
    // press finds it waiting.
    PostRaw(DownMessage(button) + 1, screen, 0, kRawMouse);
    ModifiersUp(modifiers);
    PumpMessages();
}

void Click(HWND hwnd, CPoint client, UINT button, UINT modifiers) { ClickAt(ToScreen(hwnd, client), button, modifiers); }

void DoubleClickAt(CPoint screen, UINT button) {
    PostRaw(WM_MOUSEMOVE, screen, 0, kRawMouse);
    PostRaw(DownMessage(button), screen, 0, kRawMouse);
    PostRaw(DownMessage(button) + 1, screen, 0, kRawMouse);
    // The flag alone makes this a second click; no time is compared. RouteRawInput still decides
    // whether the window gets a double click.
    PostRaw(DownMessage(button), screen, 0, kRawMouse | kSecondClick);
    PostRaw(DownMessage(button) + 1, screen, 0, kRawMouse);
    PumpMessages();
}

void DoubleClick(HWND hwnd, CPoint client, UINT button) { DoubleClickAt(ToScreen(hwnd, client), button); }

void DragAt(CPoint from, CPoint to, int steps) {
    // At least one step, which avoids a division by zero and guarantees a move to the end point.
    steps = std::max(1, steps);
    PostRaw(WM_MOUSEMOVE, from, 0, kRawMouse);
    PostRaw(WM_LBUTTONDOWN, from, 0, kRawMouse);
    PumpMessages();
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on the end: from 0 to 10 in
        // 4 steps gives 2, 5, 7 and 10.
        const CPoint p(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
        PostRaw(WM_MOUSEMOVE, p, 0, kRawMouse);
        // Pumped per step, so a handler has dealt with one position before the next is posted.
        PumpMessages();
    }
    PostRaw(WM_LBUTTONUP, to, 0, kRawMouse);
    PumpMessages();
}

void Drag(HWND hwnd, CPoint fromClient, CPoint toClient, int steps) {
    // Both ends are converted before the drag starts, so a window that moves along does not shift
    // the goal.
    DragAt(ToScreen(hwnd, fromClient), ToScreen(hwnd, toClient), steps);
}

void WheelAt(CPoint screen, int delta, UINT modifiers) {
    ModifiersDown(modifiers);
    PostRaw(WM_MOUSEMOVE, screen, 0, kRawMouse);
    // Needed before the wheel event is built: its key mask is read right here, not at delivery, so
    // the modifier keys must already have been taken from the queue.
    PumpMessages();
    // The delta sits in the high word as 16 bits, so -120 is stored as 0xFF88.
    PostRaw(WM_MOUSEWHEEL, screen, MAKEWPARAM(KeyStateFlags(), UINT(delta) & 0xFFFF), kRawMouse);
    ModifiersUp(modifiers);
    PumpMessages();
}

void Wheel(HWND hwnd, CPoint client, int delta, UINT modifiers) { WheelAt(ToScreen(hwnd, client), delta, modifiers); }

void KeyDown(UINT vk) {
    PostRaw(WM_KEYDOWN, State().cursorPos, vk, kRawKey);
    PumpMessages();
}

void KeyUp(UINT vk) {
    PostRaw(WM_KEYUP, State().cursorPos, vk, kRawKey);
    PumpMessages();
}

void PressKey(UINT vk, UINT modifiers) {
    ModifiersDown(modifiers);
    PostRaw(WM_KEYDOWN, State().cursorPos, vk, kRawKey);
    PostRaw(WM_KEYUP, State().cursorPos, vk, kRawKey);
    ModifiersUp(modifiers);
    PumpMessages();
}

void TypeText(const CString& text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t ch = text[i];
        // Used for characters without a key in the list below, such as punctuation; the character
        // itself travels in the flags.
        UINT vk = VK_PACKET;
        UINT mods = 0;
        // Letter keys are numbered by their capitals, so 'a' gives 0x41, the same key as 'A' but
        // without Shift.
        if (ch >= L'a' && ch <= L'z') vk = UINT(ch - L'a' + 'A');
        else if (ch >= L'A' && ch <= L'Z') { vk = UINT(ch); mods = KEYMOD_SHIFT; }
        else if (ch >= L'0' && ch <= L'9') vk = UINT(ch);
        else if (ch == L' ') vk = VK_SPACE;
        else if (ch == L'\r' || ch == L'\n') vk = VK_RETURN;
        else if (ch == L'\t') vk = VK_TAB;
        ModifiersDown(mods);
        // The character rides on the key so that TranslateMessage gives exactly it.
        PostRaw(WM_KEYDOWN, State().cursorPos, vk, kRawKey | (DWORD(ch) << 8));
        PostRaw(WM_KEYUP, State().cursorPos, vk, kRawKey);
        ModifiersUp(mods);
    }
    // The target is picked key by key, so if a handler moves the focus midway, the rest of the
    // text goes to the new window.
    PumpMessages();
}

// ---- inspection ----

std::vector<HWND> GetTopLevelWindows() { return TopLevelOrder(); }

std::vector<HWND> GetChildWindows(HWND parent) {
    WindowData* w = Find(parent);
    return w ? w->children : std::vector<HWND>();
}

// Depth first, testing a window before its descendants. A null root searches the top-level windows
// in their order, and a root that no longer exists gives null.
template <class Pred>
static HWND Search(HWND root, const Pred& pred) {
    if (!root) {
        for (HWND top : TopLevelOrder())
            if (HWND r = Search(top, pred)) return r;
        return nullptr;
    }
    WindowData* w = Find(root);
    if (!w) return nullptr;
    if (pred(w)) return root;
    // Creation order, so that the first made of equals is found.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (HWND r = Search(*it, pred)) return r;
    return nullptr;
}

HWND FindWindowById(HWND root, int id) {
    // Top-level windows are passed over, even when one is the root, because the id is compared for
    // child windows only.
    return Search(root, [id](WindowData* w) { return w->IsChild() && int(w->id) == id; });
}

HWND FindWindowByClass(HWND root, const wchar_t* className) {
    // Class names are compared without regard to case; a null name matches nothing.
    return Search(root, [className](WindowData* w) { return w->cls && className && w->cls->name.CompareNoCase(className) == 0; });
}

HWND FindWindowByText(HWND root, const wchar_t* text) {
    return Search(root, [text](WindowData* w) { return text && w->text == text; });
}

CWnd* FindWindowByRuntimeClass(HWND root, const CRuntimeClass* cls) {
    // Derived classes match as well, and windows without an attached C++ object are skipped.
    const HWND h = Search(root, [cls](WindowData* w) { return w->wnd && w->wnd->IsKindOf(cls); });
    return h ? CWnd::FromHandlePermanent(h) : nullptr;
}

CString GetWindowTextOf(HWND hwnd) {
    const int n = GetWindowTextLength(hwnd);
    // One more element for the terminator. The vector starts zeroed, so a window without text
    // yields an empty string.
    std::vector<wchar_t> buffer(size_t(n) + 1);
    GetWindowText(hwnd, buffer.data(), n + 1);
    return CString(buffer.data());
}

CRect GetWindowRectOf(HWND hwnd) { return ScreenRectOf(hwnd); }

CRect GetClientRectOf(HWND hwnd) {
    CRect r;
    GetClientRect(hwnd, &r);
    return r;
}

std::vector<TrafficEntry> GetTraffic(HWND hwnd) {
    std::vector<TrafficEntry> out;
    WindowData* w = Find(hwnd);
    if (!w) return out;
    // Both kinds share one layout: sender id, notification code, sender window. A command packs id
    // and code into wParam, while for a notification the record keeps the code in time and a
    // window handle in lParam.
    for (const MSG& m : w->traffic) {
        if (m.message == WM_COMMAND)
            out.push_back(TrafficEntry{WM_COMMAND, LOWORD(m.wParam), HIWORD(m.wParam), reinterpret_cast<HWND>(m.lParam)});
        else
            out.push_back(TrafficEntry{WM_NOTIFY, UINT(m.wParam), m.time, reinterpret_cast<HWND>(m.lParam)});
    }
    return out;
}

void ClearTraffic(HWND hwnd) {
    if (WindowData* w = Find(hwnd)) w->traffic.clear();
}

std::vector<InvalidationEntry> GetInvalidations(HWND hwnd) {
    std::vector<InvalidationEntry> out;
    WindowData* w = Find(hwnd);
    if (!w) return out;
    // The two lists run in parallel, one erase flag per rectangle, so they must grow and be
    // cleared together.
    for (size_t i = 0; i < w->invalidations.size(); ++i) out.push_back(InvalidationEntry{w->invalidations[i], w->invalidationErase[i]});
    return out;
}

void ClearInvalidations(HWND hwnd) {
    if (WindowData* w = Find(hwnd)) {
        w->invalidations.clear();
        w->invalidationErase.clear();
    }
}

namespace uiwin {
std::vector<std::vector<WINDOWPOS>>& AppliedBatches();
}

std::vector<std::vector<WINDOWPOS>> TakeDeferredBatches() {
    std::vector<std::vector<WINDOWPOS>> out;
    // The swap empties the store, so a batch is handed out once.
    out.swap(AppliedBatches());
    return out;
}

void DestroyAllWindows() {
    // Works on a copy, because destroying a window changes the list. The state is reset
    // afterwards, since handlers run by the destruction may still set focus, timers or capture.
    for (HWND top : std::vector<HWND>(TopLevelOrder())) DestroyWindow(top);
    ThreadState& st = State();
    st.focus = st.active = st.capture = st.tracking = st.lastMouseWindow = nullptr;
    st.timers.clear();
    st.sizing.active = false;
    st.scrollDrag.active = false;
    // Keys left down would otherwise carry over as held modifiers or buttons into the next input.
    std::fill(std::begin(st.keys), std::end(st.keys), BYTE(0));
    auto q = st.queue;
    std::lock_guard<std::mutex> guard(q->lock);
    // Emptied last, so messages posted during the destruction go too.
    q->posted.clear();
    q->quit = false;
}
