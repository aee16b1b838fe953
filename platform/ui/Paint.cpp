// Update regions, WM_PAINT and its device contexts over the top-level
// surfaces, the default erase and non-client drawing, and screenshots.

#include <algorithm>
#include <map>

#include "platform/draw/Theme.h"
#include "platform/ui/AfxPaint.h"
#include "platform/ui/UiTest.h"
#include "platform/ui/WindowState.h"

using namespace uiwin;

namespace {

// Holds one bitmap for each top-level window of the thread; child windows have no entry and draw
// into the surface of their top-level window.
std::map<HWND, HBITMAP>& Surfaces() {
    static thread_local std::map<HWND, HBITMAP> surfaces;
    return surfaces;
}

// Returns the surface at the window's present size, making a new one when the size has changed.
// Old pixels are not carried over, so the content has to be painted again. The map keeps
// ownership; callers must not delete the bitmap.
HBITMAP SurfaceOf(HWND top) {
    WindowData* w = Find(top);
    if (!w) return nullptr;
    // A width or height of zero is raised to 1, so even an empty window has a surface to draw on.
    const int cx = std::max(1, w->rect.Width()), cy = std::max(1, w->rect.Height());
    // This is a reference into the map, so the new handle is stored in place. If CreateBitmap
    // fails, a null stays there and the next call tries again.
    HBITMAP& s = Surfaces()[top];
    if (s) {
        BITMAP bm{};
        if (GetObject(s, sizeof(bm), &bm) && bm.bmWidth == cx && bm.bmHeight == cy) return s;
        DeleteObject(s);
    }
    s = CreateBitmap(cx, cy, 1, 32, nullptr);
    if (s) {
        // A new surface starts as the window's frame colour until painted.
        const HDC dc = CreateCompatibleDC(nullptr);
        const HGDIOBJ old = SelectObject(dc, s);
        const RECT r = CRect(0, 0, cx, cy);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        // The bitmap must leave this DC before it is used elsewhere, as GDI lets a bitmap be
        // selected into only one DC at a time.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    return s;
}

// Whether the window and its ancestors draw at all.
bool Drawable(HWND hwnd) {
    // A hidden window, or one with redraw turned off, stops drawing for everything below it. The
    // walk ends with true only on reaching a top-level window; an unknown handle or a lost parent
    // gives false.
    for (WindowData* w = Find(hwnd); w; w = w->IsChild() ? Find(w->parent) : nullptr) {
        if (!(w->style & WS_VISIBLE) || !w->redraw) return false;
        if (!w->IsChild()) return true;
    }
    return false;
}

// What a DC of the window may draw on, in surface pixels: its client area (or
// whole window) cut by every ancestor's client area.
CRect VisibleArea(HWND hwnd, bool whole, CPoint& origin) {
    const HWND top = TopLevelOf(hwnd);
    const CRect topRect = ScreenRectOf(top);
    CRect area = whole ? ScreenRectOf(hwnd) : ClientScreenRectOf(hwnd);
    // The origin is fixed before any cutting, so coordinate 0,0 of the DC stays the window's own
    // corner even when that corner is hidden. A client area at screen 120,80 in a top-level window
    // at 100,50 gives the origin 20,30.
    origin = CPoint(area.left - topRect.left, area.top - topRect.top);
    WindowData* w = Find(hwnd);
    while (w && w->IsChild()) {
        const CRect pc = ClientScreenRectOf(w->parent);
        // Each ancestor can only shrink the area: a child spanning x 120 to 250 in a parent client
        // spanning 110 to 200 keeps 120 to 200. Without overlap nothing is visible and the walk
        // stops.
        if (!area.IntersectRect(area, pc)) return CRect();
        w = Find(w->parent);
    }
    area.OffsetRect(-topRect.left, -topRect.top);
    return area;
}

// Children and siblings that clip the window's drawing, in its DC's coordinates.
void ApplyClipping(HDC dc, HWND hwnd, bool whole) {
    WindowData* w = Find(hwnd);
    if (!w) return;
    // Subtracting this corner turns screen coordinates into the DC's own, so it must be the same
    // corner, client or whole window, that VisibleArea used for the origin.
    const CRect self = whole ? ScreenRectOf(hwnd) : ClientScreenRectOf(hwnd);
    auto exclude = [&](HWND other) {
        WindowData* o = Find(other);
        if (!o || !(o->style & WS_VISIBLE)) return;
        CRect r = ScreenRectOf(other);
        r.OffsetRect(-self.left, -self.top);
        ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    };
    // All windows of a tree share one surface, so a parent that is not clipped here paints over
    // the pixels of its children.
    if (w->style & WS_CLIPCHILDREN)
        for (HWND c : w->children) exclude(c);
    // The children list runs from front to back, so the walk up to this window meets just the
    // siblings that cover it.
    if ((w->style & WS_CLIPSIBLINGS) && w->IsChild()) {
        if (WindowData* p = Find(w->parent))
            for (HWND s : p->children) {
                if (s == hwnd) break;  // only those above
                exclude(s);
            }
    }
}

HDC MakeDC(HWND hwnd, bool whole) {
    WindowData* w = Find(hwnd);
    if (!w) return nullptr;
    const HWND top = TopLevelOf(hwnd);
    const HBITMAP surface = SurfaceOf(top);
    if (!surface) return nullptr;
    CPoint origin;
    // A window that may not draw still gets a DC, with an empty clip rectangle, so callers receive
    // a handle rather than null. The origin is worked out in both cases.
    CRect clip = Drawable(hwnd) ? VisibleArea(hwnd, whole, origin) : CRect();
    if (!Drawable(hwnd)) VisibleArea(hwnd, whole, origin);
    const HDC dc = CreateSurfaceDC(surface, origin, clip);
    if (dc) {
        ApplyClipping(dc, hwnd, whole);
        if (w->font) SelectObject(dc, w->font);
    }
    return dc;
}

// Gives the brush for erasing, or null when the class has none. A stored 16 is read as system
// colour index 15, while a value above 31 is taken as a real brush handle.
HBRUSH ClassBrush(const WindowData* w) {
    if (!w->cls) return nullptr;
    const uintptr_t v = reinterpret_cast<uintptr_t>(w->cls->background);
    // The platform's convention: a system colour index plus one.
    if (v > 0 && v <= 31) return GetSysColorBrush(int(v - 1));
    return w->cls->background;
}

// Adds the part of clientRect inside the client area to the update region, then passes the overlap
// down to visible children. Setting children forces the descent even where WS_CLIPCHILDREN would
// stop it.
void InvalidateTree(HWND hwnd, const CRect& clientRect, bool erase, bool log, bool children) {
    WindowData* w = Find(hwnd);
    if (!w) return;
    const CRect client(0, 0, w->client.Width(), w->client.Height());
    // The log keeps the rectangle as it was asked for, before cutting, and even if none of it lies
    // in the client area. The recursion passes false, so children reached this way log nothing.
    if (log) {
        w->invalidations.push_back(clientRect);
        w->invalidationErase.push_back(erase);
    }
    CRect r;
    if (!r.IntersectRect(clientRect, client)) return;
    w->update.Add(r);
    if (erase) w->eraseNeeded = true;
    // PaintOne compares this count before and after a paint to see whether the handler asked for
    // more. A request wholly outside the client area has returned by now and does not count.
    ++w->invalidateCount;
    // Children are part of a parent's area unless the parent clips them.
    if (children || !(w->style & WS_CLIPCHILDREN)) {
        for (HWND c : w->children) {
            WindowData* cw = Find(c);
            if (!cw || !(cw->style & WS_VISIBLE)) continue;
            CRect cr = cw->rect;
            CRect part;
            if (!part.IntersectRect(cr, r)) continue;
            // The overlap is in the parent's client coordinates; taking off the child's corner and
            // then its client offset makes it the child's. With the child at left 30 and its
            // client at 2, an overlap starting at 50 becomes 18. Parts over the child's frame turn
            // negative and are cut in the next call.
            part.OffsetRect(-cr.left - cw->client.left, -cr.top - cw->client.top);
            InvalidateTree(c, part, erase, false, children);
        }
    }
}

}  // namespace

// ---- update regions ----

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    WindowData* w = Find(hwnd);
    if (!w) return FALSE;
    const CRect r = rect ? CRect(*rect) : CRect(0, 0, w->client.Width(), w->client.Height());
    InvalidateTree(hwnd, r, erase != 0, true, false);
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    if (!region) return InvalidateRect(hwnd, nullptr, erase);
    RECT box;
    // A null region means the whole client area and an empty one means nothing. Other regions are
    // widened to their bounding box, so more may be repainted than was asked for.
    if (GetRgnBox(region, &box) == NULLREGION) return TRUE;
    return InvalidateRect(hwnd, &box, erase);
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    WindowData* w = Find(hwnd);
    if (!w) return FALSE;
    // Null drops all pending work, the frame included. A rectangle leaves a pending frame paint
    // alone and drops the pending erase only once no update area is left.
    if (!rect) {
        w->update.Clear();
        w->eraseNeeded = false;
        w->ncPaintNeeded = false;
    } else {
        w->update.Subtract(CRect(*rect));
        if (w->update.IsEmpty()) w->eraseNeeded = false;
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
    WindowData* w = Find(hwnd);
    if (!w) return FALSE;
    // Taken before the erase message is sent, so the rectangle and the answer describe the state
    // at the time of the call.
    const CRect b = w->update.Bounds();
    if (rect) *rect = b;
    if (erase && !b.IsRectEmpty() && w->eraseNeeded) {
        if (const HDC dc = MakeDC(hwnd, false)) {
            // A handler that returns zero has not erased, so the flag stays set and BeginPaint
            // sends the message again. The update region is not touched here.
            w->eraseNeeded = !SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            DeleteDC(dc);
        }
    }
    return b.IsRectEmpty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
    WindowData* w = Find(hwnd);
    if (!w || !region) return RGN_ERROR;
    // The caller's region is emptied first, so what it held before does not mix with the update
    // area joined in below.
    SetRectRgn(region, 0, 0, 0, 0);
    for (const CRect& r : w->update.Rects()) {
        const HRGN part = CreateRectRgnIndirect(&r);
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    return w->update.IsEmpty() ? NULLREGION : w->update.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL LockWindowUpdate(HWND) { return TRUE; }

namespace uiwin {

// Deletes the bitmap together with its entry, so a later window that reuses the handle does not
// find old pixels. A child's handle has no entry and changes nothing.
void ForgetSurface(HWND hwnd) {
    auto& s = Surfaces();
    auto it = s.find(hwnd);
    if (it == s.end()) return;
    DeleteObject(it->second);
    s.erase(it);
}

void SurfaceResized(HWND) {}

// A waiting frame counts even with an empty update region, because WM_NCPAINT is delivered from
// inside BeginPaint and so needs a WM_PAINT first.
static bool NeedsPaint(WindowData* w) { return !w->update.IsEmpty() || w->ncPaintNeeded; }

// Finds the next window to paint: a parent before its children, and children from back to front,
// so that later painting lands on top. A hidden window or one with redraw off keeps its whole
// subtree waiting.
static HWND FindPending(HWND hwnd) {
    WindowData* w = Find(hwnd);
    if (!w || !(w->style & WS_VISIBLE) || !w->redraw) return nullptr;
    if (NeedsPaint(w)) return hwnd;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (HWND h = FindPending(*it)) return h;
    return nullptr;
}

// WM_PAINT is made up on demand from the windows' state rather than stored. The same window is
// reported again until painting or validating clears its pending work.
bool NextPaint(MSG* msg) {
    for (HWND top : std::vector<HWND>(TopLevelOrder())) {
        if (HWND h = FindPending(top)) {
            *msg = MSG();
            msg->hwnd = h;
            msg->message = WM_PAINT;
            return true;
        }
    }
    return false;
}

// Here countBefore is invalidateCount as it stood before delivery. Without this step a handler
// that never calls BeginPaint would get WM_PAINT without end. With 7 before and 7 after, the
// leftovers are dropped; with 8 after, the new request is kept.
void AfterPaintDispatch(HWND hwnd, uint64_t countBefore) {
    WindowData* w = Find(hwnd);
    // A handler that painted nothing and asked for nothing new is done anyway.
    if (w && w->invalidateCount == countBefore) {
        w->update.Clear();
        w->eraseNeeded = false;
        w->ncPaintNeeded = false;
    }
}

// BeginPaint does all the work here: it sends the frame and erase messages and clears the update
// region. EndPaint then frees the DC.
LRESULT DefPaint(WindowData* w) {
    PAINTSTRUCT ps;
    BeginPaint(w->hwnd, &ps);
    EndPaint(w->hwnd, &ps);
    return 0;
}

// Returning FALSE for a class without a brush makes BeginPaint set fErase, which leaves the
// background to the painter.
LRESULT DefEraseBackground(WindowData* w, HDC dc) {
    const HBRUSH brush = ClassBrush(w);
    if (!brush || !dc) return FALSE;
    const RECT r = CRect(0, 0, w->client.Width(), w->client.Height());
    FillRect(dc, &r, brush);
    return TRUE;
}

static HFONT CaptionFont() {
    // One per screen DPI, since the DPI is a setting that may change.
    static thread_local std::map<int, HFONT> fonts;
    const int dpi = GetScreenDpi();
    // The reference stores a new font straight into the map, where it stays for later captions;
    // callers select it but must not delete it.
    HFONT& font = fonts[dpi];
    if (!font) {
        LOGFONT lf;
        // The height is 8 points in pixels, negative to ask for character height rather than cell
        // height. At 96 DPI, 8 * 96 / 72 is 10.67, which MulDiv rounds to 11, giving -11.
        lf.lfHeight = -MulDiv(8, dpi, 72);
        lf.lfWeight = FW_BOLD;
        const wchar_t face[] = L"Microsoft Sans Serif";
        std::copy(face, face + sizeof(face) / sizeof(face[0]), lf.lfFaceName);
        font = CreateFontIndirect(&lf);
    }
    return font;
}

static void DrawScrollBar(HDC dc, const WindowData* w, int bar) {
    const CRect r = ScrollBarRect(w, bar);
    if (r.IsRectEmpty()) return;
    const bool vert = bar == SB_VERT;
    // The arrow buttons are squares with the bar's thickness as their side. A vertical bar 17 wide
    // and 200 high has arrows at 0 to 17 and 183 to 200, which leaves 17 to 183 for the track.
    const int arrow = vert ? r.Width() : r.Height();
    const UINT disabled = w->scroll[bar].disabledArrows;
    RECT a = vert ? CRect(r.left, r.top, r.right, r.top + arrow) : CRect(r.left, r.top, r.left + arrow, r.bottom);
    DrawFrameControl(dc, &a, DFC_SCROLL, (vert ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | ((disabled & ESB_DISABLE_LTUP) ? UINT(DFCS_INACTIVE) : 0u));
    RECT b = vert ? CRect(r.left, r.bottom - arrow, r.right, r.bottom) : CRect(r.right - arrow, r.top, r.right, r.bottom);
    DrawFrameControl(dc, &b, DFC_SCROLL, (vert ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | ((disabled & ESB_DISABLE_RTDN) ? UINT(DFCS_INACTIVE) : 0u));
    RECT track = vert ? CRect(r.left, r.top + arrow, r.right, r.bottom - arrow) : CRect(r.left + arrow, r.top, r.right - arrow, r.bottom);
    FillRect(dc, &track, GetSysColorBrush(COLOR_SCROLLBAR));
    int start = 0, length = 0;
    // The thumb's start is measured from the end of the bar, not from the track, as it is added to
    // r.top or r.left directly. With both arrows disabled no thumb is drawn.
    if (disabled != ESB_DISABLE_BOTH && ScrollThumb(w, bar, start, length)) {
        RECT t = vert ? CRect(r.left, r.top + start, r.right, r.top + start + length)
                      : CRect(r.left + start, r.top, r.left + start + length, r.bottom);
        FillRect(dc, &t, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
    }
}

void DefNcPaint(WindowData* w) {
    const HWND hwnd = w->hwnd;
    const HDC dc = MakeDC(hwnd, true);
    if (!dc) return;
    // The client area is the window's own.
    ExcludeClipRect(dc, w->client.left, w->client.top, w->client.right, w->client.bottom);
    // This DC has its origin at the window's corner, so the window starts at 0,0 and the client
    // rectangle can be used without shifting.
    CRect r(0, 0, w->rect.Width(), w->rect.Height());
    if (w->style & (WS_THICKFRAME | WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
        RECT e = r;
        // The fill covers the whole window apart from the client area, so the frame must come
        // before the caption, scroll bars and size box, which are drawn over it.
        FillRect(dc, &e, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
    } else if (w->style & WS_BORDER) {
        RECT e = r;
        FrameRect(dc, &e, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    if (w->exStyle & WS_EX_CLIENTEDGE) {
        const int e = GetSystemMetrics(SM_CXEDGE);
        RECT ce = CRect(w->client.left - e, w->client.top - e, w->client.right + e, w->client.bottom + e);
        // The scroll bars lie outside the client area but inside the sunken edge, so the edge is
        // moved out by their thickness.
        if (w->style & WS_VSCROLL) ce.right += ScrollWidth();
        if (w->style & WS_HSCROLL) ce.bottom += ScrollHeight();
        DrawEdge(dc, &ce, EDGE_SUNKEN, BF_RECT);
    }
    const CRect cap = CaptionRect(w);
    if (!cap.IsRectEmpty()) {
        const bool active = TopLevelOf(hwnd) == GetActiveWindow();
        RECT c = cap;
        FillRect(dc, &c, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        const HGDIOBJ old = SelectObject(dc, CaptionFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        // The text starts 4 pixels in and leaves the caption's height plus 2 free on the right for
        // the close box. A caption from 3 to 203 with height 18 gives text from 7 to 183; longer
        // text ends in an ellipsis.
        RECT t = CRect(cap.left + 4, cap.top, cap.right - cap.Height() - 2, cap.bottom);
        DrawText(dc, w->text.GetString(), w->text.GetLength(), &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, old);
        RECT close = CloseBoxRect(w);
        if (!CRect(close).IsRectEmpty()) DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    }
    DrawScrollBar(dc, w, SB_VERT);
    DrawScrollBar(dc, w, SB_HORZ);
    RECT box = SizeBoxRect(w);
    if (!CRect(box).IsRectEmpty()) {
        FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
        if (w->style & WS_THICKFRAME) DrawFrameControl(dc, &box, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
    DeleteDC(dc);
}

static void PaintOne(HWND hwnd) {
    WindowData* w = Find(hwnd);
    if (!w || !NeedsPaint(w) || !Drawable(hwnd)) return;
    // Must be read before delivery, since AfterPaintDispatch compares it with the count after the
    // handler.
    const uint64_t before = w->invalidateCount;
    Deliver(w, WM_PAINT, 0, 0);
    // The handle is passed on, not w, because the handler may have destroyed the window; the
    // callee looks it up again.
    AfterPaintDispatch(hwnd, before);
}

// Paints the window, then its children from back to front, so that a front sibling is drawn over
// those behind it.
static void PaintTree(HWND hwnd) {
    PaintOne(hwnd);
    WindowData* w = Find(hwnd);
    if (!w) return;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        // Paint handlers may add, remove or reorder children, which would make the iterator
        // invalid. The list is compared with this copy after each child, and on a change the loop
        // stops; children not reached stay pending for NextPaint.
        const std::vector<HWND> kids = w->children;
        PaintTree(*it);
        if (!(w = Find(hwnd))) return;
        if (w->children != kids) break;  // the tree changed under the paint
    }
}

void PaintPending(HWND hwnd) { PaintTree(hwnd); }

}  // namespace uiwin

BOOL UpdateWindow(HWND hwnd) {
    WindowData* w = Find(hwnd);
    if (!w) return FALSE;
    // Paints at once, without waiting for the message loop, and just this window; pending children
    // keep their own WM_PAINT.
    PaintOne(hwnd);
    return TRUE;
}

static void RedrawTree(HWND hwnd, const CRect* rect, UINT flags, bool top) {
    WindowData* w = Find(hwnd);
    if (!w) return;
    if (flags & RDW_INVALIDATE) {
        // Without a rectangle the whole client area is meant; the frame is marked separately, by
        // RDW_FRAME and only together with RDW_INVALIDATE.
        const CRect r = rect ? *rect : CRect(0, 0, w->client.Width(), w->client.Height());
        InvalidateTree(hwnd, r, (flags & RDW_ERASE) != 0, top, false);
        if (flags & RDW_FRAME) w->ncPaintNeeded = true;
    }
    if (flags & RDW_VALIDATE) {
        if (rect) w->update.Subtract(*rect);
        else w->update.Clear();
        if (flags & RDW_NOERASE) w->eraseNeeded = false;
        if (flags & RDW_NOFRAME) w->ncPaintNeeded = false;
    }
    if (flags & RDW_ALLCHILDREN) {
        // Children are marked over their whole client area, whatever rectangle the parent was
        // given. Painting waits until RedrawWindow has the full tree marked.
        for (HWND c : std::vector<HWND>(w->children)) RedrawTree(c, nullptr, flags & ~UINT(RDW_UPDATENOW | RDW_ERASENOW), false);
    }
}

BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN region, UINT flags) {
    if (!Find(hwnd)) return FALSE;
    CRect r;
    const CRect* rect = nullptr;
    // The rectangle wins when both it and a region are given, and a region counts as its bounding
    // box. With neither, the whole client area is meant.
    if (update) {
        r = *update;
        rect = &r;
    } else if (region) {
        RECT box;
        GetRgnBox(region, &box);
        r = box;
        rect = &r;
    }
    RedrawTree(hwnd, rect, flags, true);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        // Runs after all marking, so each window is painted with its complete update area.
        if (flags & RDW_ALLCHILDREN) PaintPending(hwnd);
        else PaintOne(hwnd);
    }
    return TRUE;
}

// ---- device contexts ----

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    WindowData* w = Find(hwnd);
    if (!w || !paint) return nullptr;
    *paint = PAINTSTRUCT();
    if (w->ncPaintNeeded) {
        // Cleared before the message goes out, so a frame request made by the handler stays
        // pending.
        w->ncPaintNeeded = false;
        Deliver(w, WM_NCPAINT, 1, 0);
        // The frame handler may have destroyed the window, so w must be looked up again before it
        // is used.
        if (!(w = Find(hwnd))) return nullptr;
    }
    // Read after WM_NCPAINT, so areas invalidated by that handler are painted in this round too.
    const CRect bounds = w->update.Bounds();
    paint->rcPaint = bounds;
    const HDC dc = MakeDC(hwnd, false);
    if (!dc) return nullptr;
    // Only what needs painting is drawn.
    if (!w->update.IsEmpty()) {
        const HRGN clip = CreateRectRgn(0, 0, 0, 0);
        for (const CRect& r : w->update.Rects()) {
            const HRGN part = CreateRectRgnIndirect(&r);
            CombineRgn(clip, clip, part, RGN_OR);
            DeleteObject(part);
        }
        // SelectClipRgn replaces the clip region, which drops the exclusions MakeDC made for
        // children and siblings; hence the second ApplyClipping below.
        SelectClipRgn(dc, clip);
        DeleteObject(clip);
        ApplyClipping(dc, hwnd, false);
    } else {
        // With nothing to update, the clip is made empty and whatever the handler draws leaves no
        // mark.
        IntersectClipRect(dc, 0, 0, 0, 0);
    }
    // The pending state is cleared before WM_ERASEBKGND is delivered, so anything invalidated from
    // here on, by the erase handler or the painter, is kept for the next WM_PAINT. The flag is
    // copied first because the erase still depends on it.
    const bool erase = w->eraseNeeded;
    w->update.Clear();
    w->eraseNeeded = false;
    if (erase) paint->fErase = Deliver(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    paint->hdc = dc;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    // The update region was already cleared in BeginPaint, so only the DC is left to free. After a
    // failed BeginPaint hdc is null and nothing is deleted.
    if (paint && paint->hdc) DeleteDC(paint->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd) { return MakeDC(hwnd, false); }
HDC GetWindowDC(HWND hwnd) { return MakeDC(hwnd, true); }
int ReleaseDC(HWND, HDC dc) { return dc && DeleteDC(dc) ? 1 : 0; }

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
    // The handle is detached first so that the CDC base does not delete the DC which EndPaint
    // frees from m_ps.
    Detach();
    EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }

CDC* CWnd::GetDC() {
    const HDC dc = ::GetDC(m_hWnd);
    if (!dc) return nullptr;
    // Each call makes a new object that the caller owns until it goes back through ReleaseDC,
    // which deletes it.
    CDC* out = new CDC();
    out->Attach(dc);
    return out;
}

CDC* CWnd::GetWindowDC() {
    const HDC dc = ::GetWindowDC(m_hWnd);
    if (!dc) return nullptr;
    CDC* out = new CDC();
    out->Attach(dc);
    return out;
}

int CWnd::ReleaseDC(CDC* dc) {
    if (!dc) return 0;
    // Detaching before the delete keeps the object's destructor from freeing the handle, so it is
    // released once, in the last line.
    const HDC h = dc->Detach();
    delete dc;
    return ::ReleaseDC(m_hWnd, h);
}

// ---- screenshots ----

static bool PaintedSurface(HWND hwnd, HBITMAP& surface, CRect& area) {
    WindowData* w = Find(hwnd);
    if (!w) return false;
    const HWND top = TopLevelOf(hwnd);
    // The whole top-level window is painted first, so the picture is current. Handlers run here
    // and may destroy the window, which is why it is looked up again before its area is read.
    PaintPending(top);
    if (!(w = Find(hwnd))) return false;
    // The surface still belongs to the map; callers may select and read it but must not delete it.
    surface = SurfaceOf(top);
    const CRect topRect = ScreenRectOf(top);
    area = ScreenRectOf(hwnd);
    area.OffsetRect(-topRect.left, -topRect.top);
    return surface != nullptr;
}

bool SaveWindowPng(HWND hwnd, const char* path) {
    HBITMAP surface = nullptr;
    CRect area;
    if (!PaintedSurface(hwnd, surface, area) || area.IsRectEmpty()) return false;
    const HBITMAP out = CreateBitmap(area.Width(), area.Height(), 1, 32, nullptr);
    const HDC src = CreateCompatibleDC(nullptr);
    const HDC dst = CreateCompatibleDC(nullptr);
    const HGDIOBJ os = SelectObject(src, surface);
    const HGDIOBJ od = SelectObject(dst, out);
    // For a child this copies its part of the shared surface, so any sibling drawn over it shows
    // in the picture as well.
    BitBlt(dst, 0, 0, area.Width(), area.Height(), src, area.left, area.top, SRCCOPY);
    SelectObject(src, os);
    SelectObject(dst, od);
    DeleteDC(src);
    DeleteDC(dst);
    const bool ok = SavePng(out, path);
    DeleteObject(out);
    return ok;
}

bool SaveScreenPng(const char* path) {
    const CRect screen = GetScreenRect();
    const HBITMAP out = CreateBitmap(screen.Width(), screen.Height(), 1, 32, nullptr);
    const HDC dst = CreateCompatibleDC(nullptr);
    const HGDIOBJ od = SelectObject(dst, out);
    const RECT all = screen;
    FillRect(dst, &all, GetSysColorBrush(COLOR_BACKGROUND));
    // A copy is walked because painting the windows below may run handlers that change the order.
    std::vector<HWND> order = TopLevelOrder();
    // Windows are copied from back to front, so those in front cover the ones behind, as on a
    // screen.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (!IsWindowVisible(*it)) continue;
        HBITMAP surface = nullptr;
        CRect area;
        if (!PaintedSurface(*it, surface, area)) continue;
        const CRect at = ScreenRectOf(*it);
        const HDC src = CreateCompatibleDC(nullptr);
        const HGDIOBJ os = SelectObject(src, surface);
        BitBlt(dst, at.left, at.top, at.Width(), at.Height(), src, 0, 0, SRCCOPY);
        SelectObject(src, os);
        DeleteDC(src);
    }
    SelectObject(dst, od);
    DeleteDC(dst);
    const bool ok = SavePng(out, path);
    DeleteObject(out);
    return ok;
}

COLORREF GetWindowPixel(HWND hwnd, int x, int y) {
    HBITMAP surface = nullptr;
    CRect area;
    // The point counts from the window's outer corner, frame included, not from the client area.
    // In a window 100 wide, x may be 0 to 99; anything else gives CLR_INVALID.
    if (!PaintedSurface(hwnd, surface, area) || x < 0 || y < 0 || x >= area.Width() || y >= area.Height()) return CLR_INVALID;
    const HDC src = CreateCompatibleDC(nullptr);
    const HGDIOBJ os = SelectObject(src, surface);
    const COLORREF c = GetPixel(src, area.left + x, area.top + y);
    SelectObject(src, os);
    DeleteDC(src);
    return c;
}
