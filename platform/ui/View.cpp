/*
 * Turns window messages into painting and scrolling for views. A paint request prepares a device
 * context and then hands it to the subclass's OnDraw. Scroll-bar and wheel messages become an
 * offset that OnScrollBy clamps and applies. The scroll position lives in the window's own bars,
 * so painting and scrolling both read it from there. SetScrollSizes has to run before bars appear;
 * after that, each resize recomputes them.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cstdint>

#include "platform/ui/AfxPaint.h"

// ---- CView ----

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_PAINT()
    ON_WM_MOUSEACTIVATE()
    ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

// Passes no sender and no hint, so a subclass that overrides only OnUpdate also gets its first
// fill here.
void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
    OnInitialUpdate();
    return 0;
}

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

// Fills in a class only when the caller left it null. CS_DBLCLKS is needed for double clicks to
// arrive as such.
BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_WINDOW));
    return CWnd::PreCreateWindow(cs);
}

// Requires a view allocated with new. Code that destroys the window from inside a member must not
// touch the object afterwards.
void CView::PostNcDestroy() { delete this; }

// OnPrepareDC must run before OnDraw: in a scroll view it moves the origin, and without it the
// content would be drawn unscrolled.
void CView::OnPaint() {
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

// The base decides first; if it refuses activation, the focus stays where it was.
int CView::OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message) {
    const int result = CWnd::OnMouseActivate(desktop, hitTest, message);
    if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT) return result;
    // A click into the view takes the keyboard, as a view in a frame becomes the active view.
    if (::GetFocus() != m_hWnd) SetFocus();
    return result;
}

// ---- CScrollView ----

IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
    ON_WM_SIZE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

void CScrollView::SetScrollSizes(int mapMode, SIZE total, const SIZE& page, const SIZE& line) {
    // Only MM_TEXT is used: a logical unit is a pixel.
    m_nMapMode = mapMode;
    // Negative totals become 0, which needs no bar.
    m_totalLog = CSize(std::max(0, int(total.cx)), std::max(0, int(total.cy)));
    m_totalDev = m_totalLog;
    m_pageDev = page;
    m_lineDev = line;
    if (m_pageDev.cx <= 0) m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy <= 0) m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx <= 0) m_lineDev.cx = std::max(1, int(m_pageDev.cx) / 10);
    if (m_lineDev.cy <= 0) m_lineDev.cy = std::max(1, int(m_pageDev.cy) / 10);
    // Without a window the sizes are just stored; the later WM_SIZE builds the bars from them.
    if (m_hWnd) {
        UpdateBars();
        Invalidate(TRUE);
    }
}

CPoint CScrollView::GetDeviceScrollPosition() const {
    return CPoint(GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT));
}

CPoint CScrollView::GetScrollPosition() const { return GetDeviceScrollPosition(); }

void CScrollView::GetDeviceScrollSizes(int& mapMode, SIZE& total, SIZE& page, SIZE& line) const {
    mapMode = m_nMapMode;
    total = m_totalDev;
    page = m_pageDev;
    line = m_lineDev;
}

void CScrollView::ScrollToPosition(POINT point) { ScrollToDevicePosition(point); }

void CScrollView::ScrollToDevicePosition(POINT point) {
    const CPoint before = GetDeviceScrollPosition();
    SetScrollPos(SB_HORZ, point.x);
    SetScrollPos(SB_VERT, point.y);
    // Read back because the bar may have limited the request. The pixels move by the real change:
    // going from 0 to 30 scrolls them by -30.
    const CPoint after = GetDeviceScrollPosition();
    if (after != before) ScrollWindow(before.x - after.x, before.y - after.y);
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
    CView::OnPrepareDC(dc, info);
    if (!dc) return;
    dc->SetMapMode(MM_TEXT);
    const CPoint pos = GetDeviceScrollPosition();
    // At position 120, content row 120 lands on client row 0.
    dc->SetViewportOrg(-pos.x, -pos.y);
}

// Bars only while the content exceeds the client; each bar narrows the other side.
void CScrollView::UpdateBars() {
    // Changing a bar can resize the client and re-enter through OnSize; the flag stops that
    // recursion. Map mode 0 means no sizes have been set.
    if (m_bInsideUpdate || !m_hWnd || m_nMapMode == 0) return;
    m_bInsideUpdate = true;
    const CPoint before = GetDeviceScrollPosition();
    CRect client;
    GetClientRect(&client);
    const DWORD style = GetStyle();
    const int sbW = GetSystemMetrics(SM_CXVSCROLL), sbH = GetSystemMetrics(SM_CYHSCROLL);
    // Adds back the space of bars now shown, so the decision starts from the client without bars.
    const int fullW = client.Width() + ((style & WS_VSCROLL) ? sbW : 0);
    const int fullH = client.Height() + ((style & WS_HSCROLL) ? sbH : 0);
    bool needH = m_totalDev.cx > fullW, needV = m_totalDev.cy > fullH;
    // One bar can force the other. With 200 x 100 available, 17-pixel bars and content of 190 x
    // 150, the vertical bar leaves 183 columns, so the horizontal one is needed too.
    if (needV && !needH) needH = m_totalDev.cx > fullW - sbW;
    if (needH && !needV) needV = m_totalDev.cy > fullH - sbH;
    const int clientW = fullW - (needV ? sbW : 0), clientH = fullH - (needH ? sbH : 0);
    // The maximum is inclusive, hence the -1. Content 1000 wide in a client of 300 gives maximum
    // 999 and page 300, so the last position is 700. A zero range and page leaves no bar.
    SCROLLINFO h{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, needH ? int(m_totalDev.cx) - 1 : 0, needH ? UINT(std::max(1, clientW)) : 0, 0, 0};
    SCROLLINFO v{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, needV ? int(m_totalDev.cy) - 1 : 0, needV ? UINT(std::max(1, clientH)) : 0, 0, 0};
    SetScrollInfo(SB_HORZ, &h, TRUE);
    if (m_hWnd) SetScrollInfo(SB_VERT, &v, TRUE);
    if (m_hWnd) {
        const CPoint after = GetDeviceScrollPosition();
        // A shrunken range can pull the position back, and the pixels must follow it.
        if (after != before) ScrollWindow(before.x - after.x, before.y - after.y);
    }
    m_bInsideUpdate = false;
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    UpdateBars();
}

// Fills the unused axis with 0xFF: a horizontal SB_LINEDOWN becomes 0xFF01, a vertical one 0x01FF.
void CScrollView::OnHScroll(UINT code, UINT pos, CScrollBar*) { OnScroll((code & 0xFF) | 0xFF00, pos); }

void CScrollView::OnVScroll(UINT code, UINT pos, CScrollBar*) { OnScroll(0xFF | ((code & 0xFF) << 8), pos); }

// Converts each code to a target position, then passes the difference to OnScrollBy. Targets may
// lie outside the range, since clamping happens there.
BOOL CScrollView::OnScroll(UINT scrollCode, UINT, BOOL doScroll) {
    auto target = [this](int bar, UINT code, int page, int line, int current) {
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(bar, &si);
        switch (code) {
        case SB_TOP: return 0;
        // Half the maximum is far past the end, yet leaves room for adding the position without
        // overflow.
        case SB_BOTTOM: return INT32_MAX / 2;
        case SB_LINEUP: return current - line;
        case SB_LINEDOWN: return current + line;
        case SB_PAGEUP: return current - page;
        case SB_PAGEDOWN: return current + page;
        // The 32-bit track position: ranges past 0x7FFF scroll right.
        case SB_THUMBTRACK: case SB_THUMBPOSITION: return si.nTrackPos;
        default: return current;
        }
    };
    const CPoint pos = GetDeviceScrollPosition();
    const UINT hCode = LOBYTE(scrollCode), vCode = HIBYTE(scrollCode);
    int x = pos.x, y = pos.y;
    if (hCode != 0xFF) x = target(SB_HORZ, hCode, m_pageDev.cx, m_lineDev.cx, pos.x);
    if (vCode != 0xFF) y = target(SB_VERT, vCode, m_pageDev.cy, m_lineDev.cy, pos.y);
    return OnScrollBy(CSize(x - pos.x, y - pos.y), doScroll);
}

// An axis without a bar keeps its position. With doScroll false this only reports whether a move
// is possible.
BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL doScroll) {
    const DWORD style = GetStyle();
    const CPoint orig = GetDeviceScrollPosition();
    auto clamp = [this](int bar, int value) {
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(bar, &si);
        // With maximum 999 and page 300 the limit is 700, so 650 plus 100 stops at 700. A page of
        // 0 leaves the maximum itself as limit.
        const int maxPos = si.nMax - std::max(int(si.nPage) - 1, 0);
        return std::clamp(value, 0, std::max(0, maxPos));
    };
    int x = orig.x, y = orig.y;
    if (style & WS_HSCROLL) x = clamp(SB_HORZ, orig.x + sizeScroll.cx);
    if (style & WS_VSCROLL) y = clamp(SB_VERT, orig.y + sizeScroll.cy);
    if (x == orig.x && y == orig.y) return FALSE;
    if (doScroll) {
        ScrollWindow(orig.x - x, orig.y - y);
        if (x != orig.x) SetScrollPos(SB_HORZ, x);
        if (y != orig.y) SetScrollPos(SB_VERT, y);
    }
    return TRUE;
}

// The vertical bar wins; the horizontal one is used when it is alone.
BOOL CScrollView::OnMouseWheel(UINT, short delta, CPoint) {
    const DWORD style = GetStyle();
    const bool vertical = (style & WS_VSCROLL) != 0;
    if (!vertical && !(style & WS_HSCROLL)) return FALSE;
    // Three lines a notch, at most a page.
    const int line = vertical ? m_lineDev.cy : m_lineDev.cx, page = vertical ? m_pageDev.cy : m_pageDev.cx;
    int amount = MulDiv(-delta, 3, WHEEL_DELTA) * line;
    // The larger of page and line bounds the step, so a page smaller than a line still lets one
    // line through.
    amount = std::clamp(amount, -std::max(page, line), std::max(page, line));
    const BOOL moved = OnScrollBy(vertical ? CSize(0, amount) : CSize(amount, 0), TRUE);
    // Paints the uncovered strip at once instead of leaving it to a later paint message.
    if (moved) UpdateWindow();
    return moved;
}
