// The window table, classes, creation and destruction, the tree, geometry,
// state and the default window procedure.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwctype>

#include "platform/ui/AfxWnd.h"
#include "platform/ui/CtrlButton.h"
#include "platform/ui/WindowState.h"

using namespace uiwin;

// Keeps the window records in one process-wide map from handle to record and calls window
// procedures directly on the thread that owns the window. A procedure may destroy the window it
// runs for, so code that sends a message looks the handle up again before touching the record.
// Creation inserts the record first and then sends the opening messages; destruction runs the
// other way and removes the record last. Position, size, frame and visibility changes pass through
// SetWindowPos, which recomputes the client area, marks areas for repainting and reports the
// result. Focus, capture, activation and the top-level stacking order are kept per thread, while
// the two mutexes guard the shared maps.
const HWND HWND_TOP = nullptr;
// These are marker values that ZOrderMove compares against, not windows in the table. Since
// HWND_TOP is null, a null insertAfter raises the window unless SWP_NOZORDER is given.
const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
const HWND HWND_MESSAGE = reinterpret_cast<HWND>(-3);

namespace uiwin {

// ---- regions of rectangles ----

void RectRegion::Add(const CRect& r) {
    // Empty rectangles are dropped here, so they do not end up as entries in the list.
    if (r.IsRectEmpty()) return;
    // Keep the rectangles disjoint: add only the parts not yet covered.
    std::vector<CRect> pieces{r};
    // Each stored rectangle cuts its share out of the pieces left so far. With (0,0,10,10) stored,
    // adding (5,5,15,15) leaves (5,10,15,15) and (10,5,15,10), an area of 75 for the 100 added
    // less the 25 shared.
    for (const CRect& have : m_rects) {
        std::vector<CRect> next;
        for (const CRect& p : pieces) {
            CRect i;
            if (!i.IntersectRect(p, have)) { next.push_back(p); continue; }
            // The top and bottom strips take the full width of the piece and the left and right
            // ones only the height of the overlap, so the up to four parts do not overlap one
            // another.
            if (p.top < i.top) next.emplace_back(p.left, p.top, p.right, i.top);
            if (i.bottom < p.bottom) next.emplace_back(p.left, i.bottom, p.right, p.bottom);
            if (p.left < i.left) next.emplace_back(p.left, i.top, i.left, i.bottom);
            if (i.right < p.right) next.emplace_back(i.right, i.top, p.right, i.bottom);
        }
        pieces.swap(next);
        // The new rectangle is already fully covered, and the stored list stays as it was.
        if (pieces.empty()) return;
    }
    m_rects.insert(m_rects.end(), pieces.begin(), pieces.end());
}

// Splits each rectangle around the hole with the same cuts as Add. Taking (10,10,20,20) out of
// (0,0,30,30) leaves (0,0,30,10), (0,20,30,30), (0,10,10,20) and (20,10,30,20). Parts of disjoint
// rectangles are disjoint too, so the list keeps that property.
void RectRegion::Subtract(const CRect& r) {
    std::vector<CRect> next;
    for (const CRect& p : m_rects) {
        CRect i;
        if (!i.IntersectRect(p, r)) { next.push_back(p); continue; }
        if (p.top < i.top) next.emplace_back(p.left, p.top, p.right, i.top);
        if (i.bottom < p.bottom) next.emplace_back(p.left, i.bottom, p.right, p.bottom);
        if (p.left < i.left) next.emplace_back(p.left, i.top, i.left, i.bottom);
        if (i.right < p.right) next.emplace_back(i.right, i.top, p.right, i.bottom);
    }
    m_rects.swap(next);
}

// Clips each rectangle and drops those that fall outside. Clipping cannot create overlaps, so the
// list stays disjoint.
void RectRegion::Intersect(const CRect& r) {
    std::vector<CRect> next;
    for (const CRect& p : m_rects) {
        CRect i;
        if (i.IntersectRect(p, r)) next.push_back(i);
    }
    m_rects.swap(next);
}

void RectRegion::Offset(int dx, int dy) {
    for (CRect& r : m_rects) r.OffsetRect(dx, dy);
}

// Starts from an empty rectangle, which UnionRect leaves out of the result, so a region far from
// the origin is not stretched back to (0,0).
CRect RectRegion::Bounds() const {
    CRect b;
    for (const CRect& r : m_rects) b.UnionRect(b, r);
    return b;
}

// Subtracts the whole region from r and looks for a remainder. This also works when r is covered
// only by several rectangles together, where testing them one at a time would fail. An empty r
// leaves nothing to cover and counts as contained.
bool RectRegion::Contains(const CRect& r) const {
    RectRegion rest;
    rest.Add(r);
    for (const CRect& p : m_rects) rest.Subtract(p);
    return rest.IsEmpty();
}

// ---- the table ----

namespace {

// The map is allocated once and not freed, so it can still be used while other statics or thread
// states are being torn down. Access it only with TableLock held.
std::map<uintptr_t, std::unique_ptr<WindowData>>& Table() {
    static auto* table = new std::map<uintptr_t, std::unique_ptr<WindowData>>();
    return *table;
}

// The entries are weak, so this map does not keep a queue alive once its owners have let go of it.
// It shares TableLock with the window table.
std::map<DWORD, std::weak_ptr<ThreadQueue>>& Queues() {
    static auto* queues = new std::map<DWORD, std::weak_ptr<ThreadQueue>>();
    return *queues;
}

// Handles start at 0x10000 and grow by 4: 0x10000, 0x10004 and so on. Destroyed windows do not
// give theirs back, so a stale handle finds nothing instead of a newer window.
std::atomic<uintptr_t> g_nextHandle{0x10000};
// Numbering starts at 1 and follows the order in which threads first ask for their state.
std::atomic<DWORD> g_nextThreadId{1};

// Built on a thread's first call to State and destroyed when that thread ends, so a queue is
// listed just as long as its thread has a state. The queue gets its thread id before it is
// published under the lock, and other threads cannot see it half filled.
struct ThreadStateHolder {
    ThreadState state;
    ThreadStateHolder() {
        state.threadId = g_nextThreadId++;
        state.queue = std::make_shared<ThreadQueue>();
        state.queue->threadId = state.threadId;
        std::lock_guard<std::mutex> guard(TableLock());
        Queues()[state.threadId] = state.queue;
    }
    ~ThreadStateHolder() {
        std::lock_guard<std::mutex> guard(TableLock());
        Queues().erase(state.threadId);
    }
};

}  // namespace

// Guards both the window table and the queue map. The mutex is not recursive: calling Find,
// Insert, Remove or QueueOfThread while holding it would deadlock, and so would sending a message,
// because the procedure looks windows up.
std::mutex& TableLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

// The caller must already hold TableLock. A null or unknown handle gives null.
WindowData* FindLocked(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto it = Table().find(reinterpret_cast<uintptr_t>(hwnd));
    return it == Table().end() ? nullptr : it->second.get();
}

// The lock covers the lookup only, not the use of the result. The table owns the record and frees
// it through DestroyWindow, so the pointer is good until the next call that can run a window
// procedure; after that, look the handle up again.
WindowData* Find(HWND hwnd) {
    std::lock_guard<std::mutex> guard(TableLock());
    return FindLocked(hwnd);
}

HWND NewHandle() { return reinterpret_cast<HWND>(g_nextHandle.fetch_add(4)); }

void Insert(std::unique_ptr<WindowData> data) {
    std::lock_guard<std::mutex> guard(TableLock());
    // The key is read before the record is moved away, since data is null afterwards.
    const uintptr_t key = reinterpret_cast<uintptr_t>(data->hwnd);
    Table()[key] = std::move(data);
}

// Hands ownership to the caller, so the record is destroyed after the lock has been released and
// its destructor may use the table.
std::unique_ptr<WindowData> Remove(HWND hwnd) {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == Table().end()) return nullptr;
    std::unique_ptr<WindowData> data = std::move(it->second);
    Table().erase(it);
    return data;
}

// Returns a snapshot of the windows of all threads, ordered by handle and therefore by the order
// in which the handles were given out. A listed window may be gone by the time the caller gets to
// it.
std::vector<HWND> AllWindows() {
    std::lock_guard<std::mutex> guard(TableLock());
    std::vector<HWND> all;
    for (auto& [key, data] : Table()) all.push_back(data->hwnd);
    return all;
}

// Holds the calling thread's top-level windows with the topmost at the front. It is the live list:
// code that sends messages while walking it should walk a copy, because handlers can create,
// destroy or raise windows.
std::vector<HWND>& TopLevelOrder() {
    static thread_local std::vector<HWND> order;
    return order;
}

ThreadState& State() {
    static thread_local ThreadStateHolder holder;
    return holder.state;
}

DWORD CurrentThreadId() { return State().threadId; }

// Gives null both for an unknown thread and for a queue that has already been released. The
// returned pointer keeps the queue alive while the caller uses it.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId) {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Queues().find(threadId);
    return it == Queues().end() ? nullptr : it->second.lock();
}

void LogTraffic(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m;
    m.hwnd = w->hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    // A notification's header lives only during the call: keep its code in the time field.
    if (message == WM_NOTIFY && lParam) {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        m.time = hdr->code;
        // The pointer in lParam is meaningless after the call, so the sender's handle is stored in
        // its place.
        m.lParam = reinterpret_cast<LPARAM>(hdr->hwndFrom);
    }
    // Recording stops at 100000 entries, which bounds the memory used; later messages are still
    // delivered but not logged.
    if (w->traffic.size() < 100000) w->traffic.push_back(m);
}

// Calls the window's procedure in place and returns its answer; w must not be null. The handle and
// procedure are copied out first, because the procedure may destroy the window and free w. The
// counter goes up before the call and down after it, so it shows how deeply sends are nested on
// this thread.
LRESULT Deliver(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND || message == WM_NOTIFY) LogTraffic(w, message, wParam, lParam);
    const HWND hwnd = w->hwnd;
    WNDPROC proc = w->proc;
    ThreadState& st = State();
    ++st.inSend;
    const LRESULT r = proc ? proc(hwnd, message, wParam, lParam) : DefWindowProc(hwnd, message, wParam, lParam);
    --st.inSend;
    return r;
}

// ---- geometry helpers ----

CPoint ClientOrigin(HWND hwnd) {
    // Adds up window position and client offset on the way to the top-level window. A child at
    // (10,20) with client offset (1,1), inside a window at (100,100) with client offset (4,23),
    // has its client origin at (115,144). An unknown handle gives (0,0).
    CPoint p;
    for (WindowData* w = Find(hwnd); w; w = w->IsChild() ? Find(w->parent) : nullptr)
        p.Offset(w->rect.left + w->client.left, w->rect.top + w->client.top);
    return p;
}

// A child's rect is stored relative to its parent's client area and a top-level one in screen
// coordinates, so only the child needs shifting by the parent's client origin.
CRect ScreenRectOf(HWND hwnd) {
    WindowData* w = Find(hwnd);
    if (!w) return CRect();
    CRect r = w->rect;
    if (w->IsChild() && w->parent) {
        const CPoint o = ClientOrigin(w->parent);
        r.OffsetRect(o.x, o.y);
    }
    return r;
}

// The client rectangle is stored relative to the window's own top-left corner, hence the shift by
// the window's screen position.
CRect ClientScreenRectOf(HWND hwnd) {
    WindowData* w = Find(hwnd);
    if (!w) return CRect();
    CRect r = ScreenRectOf(hwnd);
    return CRect(r.left + w->client.left, r.top + w->client.top, r.left + w->client.right, r.top + w->client.bottom);
}

// A window counts as visible only if it and each ancestor up to the top-level window have
// WS_VISIBLE. A child whose parent can't be found falls out of the loop and counts as hidden.
bool IsVisibleChain(HWND hwnd) {
    for (WindowData* w = Find(hwnd); w; w = w->IsChild() ? Find(w->parent) : nullptr) {
        if (!(w->style & WS_VISIBLE)) return false;
        if (!w->IsChild()) return true;
    }
    return false;
}

// If a parent handle no longer resolves, the last window that was found is the answer instead of
// null.
HWND TopLevelOf(HWND hwnd) {
    WindowData* w = Find(hwnd);
    while (w && w->IsChild()) {
        WindowData* p = Find(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->hwnd : nullptr;
}

int CaptionHeight() { return GetSystemMetrics(SM_CYCAPTION); }
int ScrollWidth() { return GetSystemMetrics(SM_CXVSCROLL); }
int ScrollHeight() { return GetSystemMetrics(SM_CYHSCROLL); }

// The three frame styles exclude one another, thickest first, while the edge styles add to
// whichever was chosen. WS_CAPTION contains the WS_DLGFRAME bit, so a captioned window without a
// sizing frame gets the dialog frame. One number serves all four sides.
int FrameWidth(const WindowData* w) {
    int f = 0;
    if (w->style & WS_THICKFRAME) f = GetSystemMetrics(SM_CXFRAME);
    else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) f = GetSystemMetrics(SM_CXDLGFRAME);
    else if (w->style & WS_BORDER) f = GetSystemMetrics(SM_CXBORDER);
    if (w->exStyle & WS_EX_CLIENTEDGE) f += GetSystemMetrics(SM_CXEDGE);
    if (w->exStyle & WS_EX_STATICEDGE) f += GetSystemMetrics(SM_CXBORDER);
    return f;
}

// Leaves out the edge styles, because the caption lies between the outer frame and the client
// edge.
static int OuterFrame(const WindowData* w) {
    int f = 0;
    if (w->style & WS_THICKFRAME) f = GetSystemMetrics(SM_CXFRAME);
    else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) f = GetSystemMetrics(SM_CXDLGFRAME);
    else if (w->style & WS_BORDER) f = GetSystemMetrics(SM_CXBORDER);
    return f;
}

// Works in coordinates relative to the window's top-left corner; only the size of windowRect
// matters. With a frame of 3, a caption of 19 and a vertical bar of 17, a 200 by 150 window gets
// the client (3,22,180,147).
CRect DefaultNcCalc(const WindowData* w, const CRect& windowRect) {
    CRect c(0, 0, windowRect.Width(), windowRect.Height());
    const int f = FrameWidth(w);
    c.DeflateRect(f, f);
    // WS_CAPTION is made of two bits, so the full comparison matters: a window with only WS_BORDER
    // has one of them and no caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION) c.top += CaptionHeight();
    if (w->style & WS_VSCROLL) c.right -= ScrollWidth();
    if (w->style & WS_HSCROLL) c.bottom -= ScrollHeight();
    // A window smaller than its frame gets an empty client area, not one with negative width or
    // height.
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    return c;
}

CRect CaptionRect(const WindowData* w) {
    if ((w->style & WS_CAPTION) != WS_CAPTION) return CRect();
    const int f = OuterFrame(w);
    // The caption stops one row short of its full height. With a frame of 3, a caption of 19 and a
    // width of 200 it is (3,3,197,21), while the client area starts at row 22 or below.
    return CRect(f, f, w->rect.Width() - f, f + CaptionHeight() - 1);
}

CRect CloseBoxRect(const WindowData* w) {
    if (!(w->style & WS_SYSMENU) || (w->style & WS_CAPTION) != WS_CAPTION) return CRect();
    const CRect cap = CaptionRect(w);
    // The box is a square with a margin of 2 inside the caption. For the caption (3,3,197,21) the
    // size is 14 and the box (181,5,195,19).
    const int size = cap.Height() - 4;
    return CRect(cap.right - 2 - size, cap.top + 2, cap.right - 2, cap.top + 2 + size);
}

// The bars lie just outside the client area, in the strips that DefaultNcCalc takes off. The
// result therefore fits only if the client rectangle was recomputed after the bar style changed. A
// bar the window does not have gives an empty rectangle, which callers read as absent.
CRect ScrollBarRect(const WindowData* w, int bar) {
    const CRect& c = w->client;
    if (bar == SB_VERT && (w->style & WS_VSCROLL))
        return CRect(c.right, c.top, c.right + ScrollWidth(), c.bottom);
    if (bar == SB_HORZ && (w->style & WS_HSCROLL))
        return CRect(c.left, c.bottom, c.right, c.bottom + ScrollHeight());
    return CRect();
}

// The corner square exists only when both bars are present, where neither of them reaches.
CRect SizeBoxRect(const WindowData* w) {
    if (!(w->style & WS_VSCROLL) || !(w->style & WS_HSCROLL)) return CRect();
    const CRect& c = w->client;
    return CRect(c.right, c.bottom, c.right + ScrollWidth(), c.bottom + ScrollHeight());
}

// Gives the thumb's start and length along the bar, measured from the bar's beginning; the outputs
// count only when it returns true. Take a bar 17 wide and 234 long with range 0 to 99, page 20 and
// position 40. The track is 200, the thumb 40, the last position 80, and the thumb starts at 17 +
// 160 * 40 / 80 = 97.
bool ScrollThumb(const WindowData* w, int bar, int& thumbStart, int& thumbLength) {
    const CRect r = ScrollBarRect(w, bar);
    if (r.IsRectEmpty()) return false;
    const ScrollBarState& s = w->scroll[bar];
    // The arrow buttons are square, so their length is the thickness of the bar.
    const int arrow = bar == SB_VERT ? r.Width() : r.Height();
    const int track = (bar == SB_VERT ? r.Height() : r.Width()) - 2 * arrow;
    const int range = s.nMax - s.nMin + 1;
    // There is no thumb when the arrows use up the bar or when one page already shows the whole
    // range.
    if (track <= 0 || range <= 0 || (s.nPage && int(s.nPage) >= range)) return false;
    const int minThumb = std::max(8, arrow / 2);
    // The product is taken in 64 bits because track times page can exceed an int. Without a page
    // size the thumb is as long as an arrow.
    thumbLength = s.nPage ? std::max(minThumb, int(int64_t(track) * s.nPage / range)) : arrow;
    if (thumbLength > track) return false;
    // The last position is the one that still fills a whole page, so the thumb touches the end
    // there. The position is clamped before use, which keeps the thumb inside the track even if
    // the stored one is out of range.
    const int maxPos = s.nMax - std::max(int(s.nPage) - 1, 0);
    const int span = maxPos - s.nMin;
    const int pos = std::clamp(s.nPos, s.nMin, std::max(maxPos, s.nMin));
    thumbStart = arrow + (span > 0 ? int(int64_t(track - thumbLength) * (pos - s.nMin) / span) : 0);
    return true;
}

// Takes a screen point and compares it in window coordinates, the system that the rectangle
// helpers use. The tests run from the inside out, and the first match wins.
int DefaultHitTest(WindowData* w, CPoint screen) {
    const CRect wr = ScreenRectOf(w->hwnd);
    if (!wr.PtInRect(screen)) return HTNOWHERE;
    const CPoint p(screen.x - wr.left, screen.y - wr.top);  // window coordinates
    if (w->client.PtInRect(p)) return HTCLIENT;
    if (ScrollBarRect(w, SB_VERT).PtInRect(p)) return HTVSCROLL;
    if (ScrollBarRect(w, SB_HORZ).PtInRect(p)) return HTHSCROLL;
    if (SizeBoxRect(w).PtInRect(p)) {
        // A size box at the corner of a sizable window sizes it.
        return (w->style & WS_THICKFRAME) ? HTBOTTOMRIGHT : HTSIZE;
    }
    // The close box lies inside the caption, so it has to be tested first or it would be reported
    // as HTCAPTION.
    if (CloseBoxRect(w).PtInRect(p)) return HTCLOSE;
    if (CaptionRect(w).PtInRect(p)) return HTCAPTION;
    if (w->style & WS_THICKFRAME) {
        const int f = GetSystemMetrics(SM_CXFRAME);
        // Corners reach further along the edges than the frame is thick, which makes them easier
        // to grab. With a frame of 4 and a caption of 19 the reach is 23, so the point (10,2) on
        // the top edge gives HTTOPLEFT, not HTTOP.
        const int corner = f + CaptionHeight();
        const int W = wr.Width(), H = wr.Height();
        const bool left = p.x < f, right = p.x >= W - f, top = p.y < f, bottom = p.y >= H - f;
        if (top) return p.x < corner ? HTTOPLEFT : p.x >= W - corner ? HTTOPRIGHT : HTTOP;
        if (bottom) return p.x < corner ? HTBOTTOMLEFT : p.x >= W - corner ? HTBOTTOMRIGHT : HTBOTTOM;
        if (left) return p.y < corner ? HTTOPLEFT : p.y >= H - corner ? HTBOTTOMLEFT : HTLEFT;
        if (right) return p.y < corner ? HTTOPRIGHT : p.y >= H - corner ? HTBOTTOMRIGHT : HTRIGHT;
    }
    // What remains is the frame of a window that can't be sized, or a gap such as the row below
    // the caption.
    return HTBORDER;
}

// Asks the window itself for its client area, so a procedure can reserve extra space or drop the
// frame. The rectangles go out in the coordinates of w->rect, and the answer is turned back into
// one relative to the window's corner. The rectangle comes first in the structure, so a handler
// that reads lParam as a plain rectangle works too.
void RecalcClient(WindowData* w) {
    NCCALCSIZE_PARAMS params{};
    CRect wr = w->rect;
    params.rgrc[0] = wr;
    params.rgrc[1] = wr;
    params.rgrc[2] = wr;
    const HWND hwnd = w->hwnd;
    Deliver(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&params));
    // The handler may have destroyed the window; then there is no record left to store the result
    // in.
    if (!(w = Find(hwnd))) return;
    CRect c(params.rgrc[0]);
    c.OffsetRect(-wr.left, -wr.top);
    w->client = c;
}

}  // namespace uiwin

// ---- classes ----

namespace {

// Each window holds a shared pointer to its class, so erasing an entry here removes the name and
// leaves existing windows working.
std::map<std::wstring, std::shared_ptr<WindowClass>>& Classes() {
    static auto* classes = new std::map<std::wstring, std::shared_ptr<WindowClass>>();
    return *classes;
}
std::mutex& ClassLock() {
    static auto* lock = new std::mutex();
    return *lock;
}
// Registering and finding must both use this key. Letters are lowered, so "Button" and "BUTTON"
// are the same class. An integer name becomes "#" and its decimal value, so the integer 32770 and
// the string "#32770" meet in one entry.
std::wstring ClassKey(const wchar_t* name) {
    std::wstring k;
    // An integer name is a number in a pointer's clothing and must be caught before the loop,
    // which would read memory through it.
    if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name));
    for (const wchar_t* p = name; *p; ++p) k += wchar_t(std::towlower(wint_t(*p)));
    return k;
}
std::shared_ptr<WindowClass> FindClass(const wchar_t* name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> guard(ClassLock());
    auto it = Classes().find(ClassKey(name));
    return it == Classes().end() ? nullptr : it->second;
}

// A plain window class every process has.
struct BuiltinClasses {
    BuiltinClasses() {
        WNDCLASS wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = AFX_WND_CLASS;
        RegisterClass(&wc);
        // The structure is reused, so the arrow cursor set above carries over to the dialog class.
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpfnWndProc = uiwin::DefDialogProc;
        wc.style = CS_DBLCLKS | CS_SAVEBITS;
        wc.lpszClassName = L"#32770";
        RegisterClass(&wc);
        RegisterCommonControlClasses();
    }
};
// The static runs the constructor once, even if several threads arrive together. RegisterClass
// must not call this function: the constructor calls RegisterClass, and entering the same static's
// initialization again is undefined.
void EnsureBuiltins() { static BuiltinClasses builtins; }

}  // namespace

const wchar_t* const AFX_WND_CLASS = L"AfxWnd";

ATOM RegisterClass(const WNDCLASS* wc) {
    // A missing or empty name is refused with 0. The integer case is tested before the first
    // character is read, because such a name can't be dereferenced.
    if (!wc || !wc->lpszClassName || (!IS_INTRESOURCE(wc->lpszClassName) && !*wc->lpszClassName)) return 0;
    auto cls = std::make_shared<WindowClass>();
    cls->name = IS_INTRESOURCE(wc->lpszClassName) ? CString(ClassKey(wc->lpszClassName)) : CString(wc->lpszClassName);
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    cls->icon = wc->hIcon;
    cls->wndExtra = wc->cbWndExtra;
    std::lock_guard<std::mutex> guard(ClassLock());
    const std::wstring key = ClassKey(wc->lpszClassName);
    // The first registration of a name wins; a second one returns 0 and leaves the class as it
    // was. The check and the insertion share one lock, so two threads can't both succeed.
    if (Classes().count(key)) return 0;
    Classes()[key] = cls;
    static ATOM next = 0xC000;
    return next++;
}

// Frees the name for a new registration. Windows already created keep the class they were made
// with.
BOOL UnregisterClass(LPCTSTR className, HINSTANCE) {
    if (!className) return FALSE;
    std::lock_guard<std::mutex> guard(ClassLock());
    return Classes().erase(ClassKey(className)) ? TRUE : FALSE;
}

BOOL GetClassInfo(HINSTANCE, LPCTSTR className, WNDCLASS* wc) {
    EnsureBuiltins();
    auto cls = FindClass(className);
    if (!cls || !wc) return FALSE;
    wc->style = cls->style;
    wc->lpfnWndProc = cls->proc;
    wc->hCursor = cls->cursor;
    wc->hbrBackground = cls->background;
    wc->hIcon = cls->icon;
    wc->cbWndExtra = cls->wndExtra;
    // This is the caller's own pointer and not a copy, so it is good only as long as the string
    // passed in.
    wc->lpszClassName = className;
    return TRUE;
}

CString GetWindowClassName(HWND hwnd) {
    WindowData* w = Find(hwnd);
    return w && w->cls ? w->cls->name : CString();
}

int GetClassName(HWND hwnd, wchar_t* buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    const CString name = GetWindowClassName(hwnd);
    // One place is kept for the terminator: with maxCount 5 the name "Button" comes back as
    // "Butt", and the result is 4.
    const int n = std::min(name.GetLength(), maxCount - 1);
    std::copy(name.GetString(), name.GetString() + n, buffer);
    buffer[n] = 0;
    return n;
}

ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
    WindowData* w = Find(hwnd);
    if (!w || !w->cls) return 0;
    switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(w->cls->background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(w->cls->cursor);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(w->cls->proc);
    case GCL_STYLE: return w->cls->style;
    default: return 0;
    }
}

// The class object is shared, so a change reaches all windows of that class at once. The class
// procedure can be read but not replaced here; indexes without a case return 0 and change nothing.
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
    WindowData* w = Find(hwnd);
    if (!w || !w->cls) return 0;
    const ULONG_PTR old = GetClassLongPtr(hwnd, index);
    switch (index) {
    case GCLP_HBRBACKGROUND: w->cls->background = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: w->cls->cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCL_STYLE: w->cls->style = UINT(value); break;
    default: return 0;
    }
    return old;
}

// The arguments are spelled out in the name, so equal arguments give the same class and the same
// pointer on each call.
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    EnsureBuiltins();
    const CString name = FormatString(L"Afx:%x:%p:%p:%p", classStyle, static_cast<const void*>(cursor),
                                         static_cast<const void*>(background), static_cast<const void*>(icon));
    static std::mutex lock;
    // The strings are held through pointers, so the returned character pointer stays put as the
    // map grows. Callers may keep it while the program runs.
    static std::map<std::wstring, std::unique_ptr<std::wstring>> names;
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = names[name.str()];
    if (!slot) {
        slot = std::make_unique<std::wstring>(name.str());
        WNDCLASS wc;
        wc.style = classStyle;
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        wc.hIcon = icon;
        wc.lpszClassName = slot->c_str();
        RegisterClass(&wc);
    }
    return slot->c_str();
}

// ---- creation ----

namespace uiwin {
// The object that the next window made on this thread attaches to.
CWnd*& PendingAttach() {
    static thread_local CWnd* pending = nullptr;
    return pending;
}
}  // namespace uiwin

// Only a child without WS_EX_NOPARENTNOTIFY reports to its parent. The event is in the low word
// and the control id in the high word, which keeps just the lower 16 bits of the id.
static void NotifyParent(WindowData* w, UINT event) {
    if (!w->IsChild() || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
    WindowData* p = Find(w->parent);
    if (!p) return;
    Deliver(p, WM_PARENTNOTIFY, MAKEWPARAM(event, UINT(w->id)), reinterpret_cast<LPARAM>(w->hwnd));
}

// Sends the size first and then the position. The position is that of the client area, in the
// parent's client coordinates for a child and in screen coordinates otherwise.
static void SendSizeAndMove(HWND hwnd) {
    WindowData* w = Find(hwnd);
    if (!w) return;
    const UINT kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    Deliver(w, WM_SIZE, kind, MAKELPARAM(UINT(w->client.Width()), UINT(w->client.Height())));
    if (!(w = Find(hwnd))) return;
    Deliver(w, WM_MOVE, 0, MAKELPARAM(UINT(w->rect.left + w->client.left), UINT(w->rect.top + w->client.top)));
}

HWND CreateWindowEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
    EnsureBuiltins();
    // The object is taken and the slot cleared before anything can fail or send a message.
    // Otherwise a window created inside one of the handlers below, or after a failed call, would
    // attach to the same object.
    CWnd* attach = PendingAttach();
    PendingAttach() = nullptr;
    auto cls = FindClass(className);
    if (!cls) return nullptr;
    WindowData* parentData = parent ? Find(parent) : nullptr;
    // A child must live on its parent's thread, since sends across threads are refused. A parent
    // handle that does not resolve fails the call for top-level windows too.
    if ((style & WS_CHILD) && (!parentData || parentData->threadId != CurrentThreadId())) return nullptr;
    if (parent && !parentData) return nullptr;

    auto data = std::make_unique<WindowData>();
    WindowData* w = data.get();
    w->hwnd = NewHandle();
    w->threadId = CurrentThreadId();
    w->queue = State().queue;
    w->cls = cls;
    w->proc = cls->proc;
    // Visibility is held back so that ShowWindow at the end sees a real change. With the bit
    // already set it would neither send WM_SHOWWINDOW nor activate the window.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->text = windowName ? windowName : L"";
    if (style & WS_CHILD) {
        w->parent = parent;
        w->id = reinterpret_cast<UINT_PTR>(menuOrId);
    } else {
        // For a top-level window the parent argument names the owner, and a child given there is
        // replaced by its top-level window.
        w->owner = parent ? TopLevelOf(parent) : nullptr;
        w->id = reinterpret_cast<UINT_PTR>(menuOrId);
    }
    // A default x also sets y to 0, whatever y was passed; a default width likewise sets both
    // sizes, to 640 by 480.
    if (x == CW_USEDEFAULT) { x = 0; y = 0; }
    if (cx == CW_USEDEFAULT) { cx = 640; cy = 480; }
    w->rect = CRect(x, y, x + std::max(cx, 0), y + std::max(cy, 0));
    w->normalRect = w->rect;
    const HWND hwnd = w->hwnd;
    // The record is in the table before the first message, so handlers can look up their own
    // handle. The pointer w stays good, because the move changes the owner and not the object.
    Insert(std::move(data));
    // The front of the list is the top of the stacking order, so a new window starts above its
    // siblings.
    if (w->IsChild()) parentData->children.insert(parentData->children.begin(), hwnd);
    else TopLevelOrder().insert(TopLevelOrder().begin(), hwnd);

    if (attach) {
        // The object sees every message from the first on.
        attach->m_hWnd = hwnd;
        // The class procedure is saved before it is replaced below; in the other order AfxWndProc
        // would be recorded as its own predecessor.
        attach->m_pfnSuper = w->proc;
        w->wnd = attach;
        w->proc = AfxWndProc;
        attach->PreSubclassWindow();
    }

    // The position and size here have their defaults resolved, and the style still contains
    // WS_VISIBLE although the record does not have it yet. What a handler writes into this
    // structure is not read back.
    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = cx;
    cs.cy = cy;
    cs.style = LONG(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    // A zero answer cancels the creation. The full DestroyWindow is used because the window is
    // already linked into the table and its parent's list.
    if (!Deliver(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!(w = Find(hwnd))) return nullptr;
    // The client area is computed after WM_NCCREATE and before WM_CREATE, so a WM_CREATE handler
    // can already lay out its children.
    RecalcClient(w);
    if (!(w = Find(hwnd))) return nullptr;
    // Here -1 means failure and 0 is a normal answer, the reverse of WM_NCCREATE.
    if (Deliver(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!(w = Find(hwnd))) return nullptr;
    SendSizeAndMove(hwnd);
    if (!(w = Find(hwnd))) return nullptr;
    NotifyParent(w, WM_CREATE);
    if (!(w = Find(hwnd))) return nullptr;
    // Showing comes last, after the creation and size handlers have set up the contents.
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    // Showing runs handlers as well, so the handle is returned only if the window outlived them.
    return Find(hwnd) ? hwnd : nullptr;
}

namespace uiwin {
// Drops this thread's input state that points at the window or at a descendant. It finds
// descendants through their parent links, so it must run while these are intact. Only the loss of
// capture is announced; the focus is cleared without WM_KILLFOCUS.
void ClearFocusWithin(HWND hwnd) {
    ThreadState& st = State();
    auto within = [hwnd](HWND h) { return h && (h == hwnd || IsChild(hwnd, h)); };
    if (within(st.capture)) {
        const HWND old = st.capture;
        // Capture is cleared before the message, so a handler that asks for it sees the new state
        // and a nested call does not announce it twice.
        st.capture = nullptr;
        if (WindowData* o = Find(old)) Deliver(o, WM_CAPTURECHANGED, 0, 0);
    }
    if (within(st.tracking)) st.tracking = nullptr;
    if (within(st.lastMouseWindow)) st.lastMouseWindow = nullptr;
    if (within(st.focus)) st.focus = nullptr;
    if (st.sizing.active && within(st.sizing.hwnd)) st.sizing.active = false;
    if (st.scrollDrag.active && within(st.scrollDrag.hwnd)) st.scrollDrag.active = false;
}
}  // namespace uiwin

// Takes the window apart in a fixed order: owned windows, visibility, input state and timers,
// WM_DESTROY, children, WM_NCDESTROY, links and at last the record. A parent thus gets WM_DESTROY
// while its children still exist and WM_NCDESTROY when they are gone. Only the thread that owns
// the window can do this.
BOOL DestroyWindow(HWND hwnd) {
    WindowData* w = Find(hwnd);
    if (!w || w->threadId != CurrentThreadId()) return FALSE;
    // The flag breaks recursion: a handler that destroys the window again gets TRUE at once, and
    // the outer call finishes the work.
    if (w->destroying) return TRUE;
    w->destroying = true;
    ThreadState& st = State();

    // Owned windows go first, as on the platform.
    if (!w->IsChild()) {
        // Walks a copy, because each destroyed window takes itself off the live list.
        for (HWND other : std::vector<HWND>(TopLevelOrder()))
            if (WindowData* o = Find(other); o && o->owner == hwnd) DestroyWindow(other);
        if (!(w = Find(hwnd))) return TRUE;
    }
    if (w->style & WS_VISIBLE) {
        InvalidateWindowArea(hwnd, nullptr, true, true);  // the parent repaints what it uncovers
        if (!(w = Find(hwnd))) return TRUE;
        if (w->IsChild()) {
            // A child's rect is already in the parent's client coordinates, so it can be used for
            // the parent as it is.
            const CRect r = w->rect;
            if (WindowData* p = Find(w->parent)) {
                CRect pr = r;
                ::InvalidateRect(p->hwnd, &pr, TRUE);
            }
        }
        // The bit goes off directly, without WM_SHOWWINDOW or a position message.
        w->style &= ~WS_VISIBLE;
    }
    ClearFocusWithin(hwnd);
    if (st.active == hwnd) st.active = nullptr;
    // Only this window's timers go here; each child drops its own when it is destroyed in turn.
    st.timers.erase(std::remove_if(st.timers.begin(), st.timers.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                    st.timers.end());
    NotifyParent(w, WM_DESTROY);
    if (!(w = Find(hwnd))) return TRUE;
    Deliver(w, WM_DESTROY, 0, 0);
    if (!(w = Find(hwnd))) return TRUE;
    // Each child removes itself from this list in its own call, so the loop runs over a copy.
    for (HWND child : std::vector<HWND>(w->children)) DestroyWindow(child);
    if (!(w = Find(hwnd))) return TRUE;
    // Needed a second time, because handlers that ran since the first call may have taken the
    // focus or the capture again.
    ClearFocusWithin(hwnd);
    Deliver(w, WM_NCDESTROY, 0, 0);
    // The window leaves its parent's list or the top-level order only now, so it can still be
    // found there while it handles WM_NCDESTROY.
    if ((w = Find(hwnd))) {
        if (w->IsChild()) {
            if (WindowData* p = Find(w->parent)) {
                auto& c = p->children;
                c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
            }
        } else {
            auto& order = TopLevelOrder();
            order.erase(std::remove(order.begin(), order.end(), hwnd), order.end());
        }
    }
    ForgetSurface(hwnd);
    std::unique_ptr<WindowData> gone = Remove(hwnd);
    if (gone && gone->wnd) gone->wnd->m_hWnd = nullptr;  // a procedure that never saw WM_NCDESTROY
    st.temporary.erase(hwnd);
    // Handlers may have made the window active again after the first reset, and the handle is now
    // dead.
    if (st.active == hwnd) st.active = nullptr;
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

// ---- procedures ----

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : DefWindowProc(hwnd, message, wParam, lParam);
}

// Unknown windows and unsupported indexes give 0, which can't be told apart from a stored 0.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    WindowData* w = Find(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_ID: return LONG_PTR(w->id);
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->IsChild() ? w->parent : w->owner);
    case GWLP_HINSTANCE: return 0;
    default:
        // The extra slots of a dialog are addressed in bytes, 8 per slot: index 0 is the first, 8
        // the second, and an index such as 4 or one past the end gives 0.
        if (w->dialog && index >= 0 && index % 8 == 0 && size_t(index / 8) < w->dialogData.size()) return w->dialogData[size_t(index / 8)];
        return 0;
    }
}

// Returns the previous value. A window of another thread is left alone and gives 0.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    WindowData* w = Find(hwnd);
    if (!w || w->threadId != CurrentThreadId()) return 0;
    const LONG_PTR old = GetWindowLongPtr(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_ID: w->id = UINT_PTR(value); break;
    case GWL_STYLE: {
        // Visibility and enabling keep their own calls; the frame follows the style.
        w->style = (DWORD(value) & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
        break;
    }
    case GWL_EXSTYLE: w->exStyle = DWORD(value); break;
    case GWLP_USERDATA: w->userData = value; break;
    // Replaces the owner of a top-level window. For a child nothing is changed; SetParent is the
    // call that moves it.
    case GWLP_HWNDPARENT: if (!w->IsChild()) w->owner = reinterpret_cast<HWND>(value); break;
    default:
        if (w->dialog && index >= 0 && index % 8 == 0 && size_t(index / 8) < w->dialogData.size()) w->dialogData[size_t(index / 8)] = value;
        break;
    }
    return old;
}

// Runs the procedure on the caller's stack and returns its answer. A null or dead handle gives 0,
// and helpers such as SetDlgItemText rely on this when a control is missing.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowData* w = Find(hwnd);
    if (!w) return 0;
    if (w->threadId != CurrentThreadId()) {
        // Workers only post; a synchronous call across threads is refused.
        std::fprintf(stderr, "SendMessage refused: message 0x%04X to a window of another thread\n", message);
        return 0;
    }
    return Deliver(w, message, wParam, lParam);
}

// Sends from other threads are refused, so a message being handled can't have come from one.
BOOL InSendMessage() { return FALSE; }

// ---- default procedure ----

static HCURSOR CursorForHit(int hit) {
    switch (hit) {
    case HTLEFT: case HTRIGHT: return LoadCursor(nullptr, IDC_SIZEWE);
    case HTTOP: case HTBOTTOM: return LoadCursor(nullptr, IDC_SIZENS);
    case HTTOPLEFT: case HTBOTTOMRIGHT: return LoadCursor(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT: case HTBOTTOMLEFT: return LoadCursor(nullptr, IDC_SIZENESW);
    default: return LoadCursor(nullptr, IDC_ARROW);
    }
}

void BeginNonClientTracking(WindowData* w, int hit, CPoint screen);  // Input.cpp

// The last stop for messages a procedure does not handle. Several branches send further messages
// that can destroy the window, so w must be looked up again before it is used after one of them.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowData* w = Find(hwnd);
    if (!w) return 0;
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_NCCALCSIZE: {
        if (!lParam) return 0;
        auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
        const CRect wr(params->rgrc[0]);
        // DefaultNcCalc works from a zero origin, so the result is moved back to where the
        // incoming rectangle was; RecalcClient takes that offset off again.
        CRect c = DefaultNcCalc(w, wr);
        c.OffsetRect(wr.left, wr.top);
        params->rgrc[0] = c;
        return 0;
    }
    case WM_NCHITTEST: return DefaultHitTest(w, LParamToPoint(lParam));
    case WM_SETTEXT:
        // A null pointer clears the text.
        w->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        if (w->style & WS_CAPTION) InvalidateWindowArea(hwnd, nullptr, false, true);
        return TRUE;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<wchar_t*>(lParam);
        if (!buffer || wParam == 0) return 0;
        // The count in wParam includes the terminator, so at most one character less is copied.
        const int n = std::min(w->text.GetLength(), int(wParam) - 1);
        std::copy(w->text.GetString(), w->text.GetString() + n, buffer);
        buffer[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH: return w->text.GetLength();
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(uintptr_t(lParam))) ::InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_SETREDRAW: w->redraw = wParam != 0; return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command and are masked off, so 0xF063 is treated
        // like 0xF060.
        switch (wParam & 0xFFF0) {
        // Closing goes through WM_CLOSE and not straight to DestroyWindow, so a window can ask the
        // user or refuse.
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_WINDOWPOSCHANGED: {
        // After SetWindowPos this is where WM_MOVE and WM_SIZE come from. A procedure that handles
        // WM_WINDOWPOSCHANGED without passing it on gets neither of them.
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!pos) return 0;
        // 0x0800 and 0x1000: the platform's marks for an unchanged client size and position.
        if (!(pos->flags & 0x1000)) {
            Deliver(w, WM_MOVE, 0, MAKELPARAM(UINT(w->rect.left + w->client.left), UINT(w->rect.top + w->client.top)));
            if (!(w = Find(hwnd))) return 0;
        }
        if (!(pos->flags & 0x0800)) {
            const UINT kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
            Deliver(w, WM_SIZE, kind, MAKELPARAM(UINT(w->client.Width()), UINT(w->client.Height())));
        }
        return 0;
    }
    case WM_GETMINMAXINFO: return 0;
    case WM_SETCURSOR: {
        if (w->IsChild() && w->parent) {
            // Parents are asked first, all the way up, and one that returns TRUE settles the
            // cursor. The original window stays in wParam, so a parent can tell that the question
            // is about a child.
            if (SendMessage(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
            if (!(w = Find(hwnd))) return TRUE;
        }
        // The cast to SHORT restores the sign: HTERROR is -2, and LOWORD alone would give 65534.
        const int hit = SHORT(LOWORD(uintptr_t(lParam)));
        // A parent asked about its child's cursor leaves it to the child.
        if (reinterpret_cast<HWND>(wParam) != hwnd) return FALSE;
        if (hit == HTCLIENT) {
            // With no class cursor the answer is FALSE, and the cursor is left as it is for the
            // window to set.
            if (w->cls && w->cls->cursor) { SetCursor(w->cls->cursor); return TRUE; }
            return FALSE;
        }
        if (hit == HTERROR || hit == HTNOWHERE) { SetCursor(LoadCursor(nullptr, IDC_ARROW)); return FALSE; }
        SetCursor(CursorForHit(hit));
        return TRUE;
    }
    case WM_MOUSEACTIVATE:
        if (w->IsChild() && w->parent) {
            const LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            // A nonzero answer from a parent wins; otherwise the click activates.
            if (r) return r;
        }
        return MA_ACTIVATE;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        // The wheel message climbs from parent to parent until a procedure handles it or the
        // top-level window returns 0.
        if (w->IsChild() && w->parent) return SendMessage(w->parent, message, wParam, lParam);
        return 0;
    case WM_CONTEXTMENU:
        if (w->IsChild() && w->parent) SendMessage(w->parent, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    case WM_RBUTTONUP: {
        // The button message carries client coordinates and WM_CONTEXTMENU screen coordinates, so
        // the point is converted before it is passed on.
        CPoint p = LParamToPoint(lParam);
        ClientToScreen(hwnd, &p);
        SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), PointToLParam(p));
        return 0;
    }
    case WM_ACTIVATE:
        // The high word of wParam is nonzero for a minimized window, which becomes active without
        // taking the focus. SetActiveWindow fills in that word.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
        return 0;
    case WM_NCACTIVATE:
        InvalidateWindowArea(hwnd, nullptr, false, true);
        return TRUE;
    case WM_CANCELMODE:
        if (State().capture == hwnd) ReleaseCapture();
        return 0;
    case WM_PAINT: return DefPaint(w);
    case WM_ERASEBKGND: return DefEraseBackground(w, reinterpret_cast<HDC>(wParam));
    case WM_NCPAINT: DefNcPaint(w); return 0;
    case WM_PRINTCLIENT: return 0;
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        // Edit and list boxes get the window colours, the other controls the button-face ones. The
        // text background is set to match the returned brush, so no differently coloured boxes
        // appear behind the text.
        const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
        if (dc) {
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
        }
        return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_NCLBUTTONDOWN: BeginNonClientTracking(w, int(wParam), LParamToPoint(lParam)); return 0;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX)) ShowWindow(hwnd, IsZoomed(hwnd) ? SW_RESTORE : SW_MAXIMIZE);
        return 0;
    case WM_GETDLGCODE: return 0;
    case WM_SHOWWINDOW: return 0;
    default: return 0;
    }
}

// ---- tree ----

HWND GetParent(HWND hwnd) {
    WindowData* w = Find(hwnd);
    if (!w) return nullptr;
    return w->IsChild() ? w->parent : w->owner;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    WindowData* w = Find(hwnd);
    if (!w) return nullptr;
    switch (flags) {
    case GA_PARENT: return w->IsChild() ? w->parent : nullptr;
    case GA_ROOT: return TopLevelOf(hwnd);
    case GA_ROOTOWNER: {
        HWND h = TopLevelOf(hwnd);
        // Climbs from owner to owner and stops at the window without one. An owner handle that no
        // longer resolves is still returned as the last one reached.
        for (WindowData* t = Find(h); t && t->owner; t = Find(t->owner)) h = t->owner;
        return h;
    }
    default: return nullptr;
    }
}

// Null as newParent makes the window top-level. The stored position is kept: a child at (10,20)
// stands at (10,20) in the new parent's client area, or on the screen. Null is returned on failure
// but also for a window that had no parent before.
HWND SetParent(HWND child, HWND newParent) {
    WindowData* w = Find(child);
    if (!w) return nullptr;
    WindowData* np = newParent ? Find(newParent) : nullptr;
    // Refuses the window itself and its descendants as parent. A cycle in the parent links would
    // keep loops such as those in ClientOrigin and IsChild from ending.
    if (newParent && (!np || newParent == child || IsChild(child, newParent))) return nullptr;
    const HWND old = w->IsChild() ? w->parent : nullptr;
    if (w->IsChild()) {
        if (WindowData* p = Find(w->parent)) {
            auto& c = p->children;
            c.erase(std::remove(c.begin(), c.end(), child), c.end());
        }
    } else {
        auto& order = TopLevelOrder();
        order.erase(std::remove(order.begin(), order.end(), child), order.end());
    }
    if (np) {
        w->style |= WS_CHILD;
        // WS_CHILD and WS_POPUP exclude each other, so one goes as the other comes.
        w->style &= ~WS_POPUP;
        w->parent = newParent;
        np->children.insert(np->children.begin(), child);
    } else {
        w->style &= ~WS_CHILD;
        w->parent = nullptr;
        TopLevelOrder().insert(TopLevelOrder().begin(), child);
    }
    ForgetSurface(child);
    ::InvalidateRect(child, nullptr, TRUE);
    return old;
}

// Returns the live list in which the window is stacked, topmost first, or null if a child's parent
// is gone. Creating, destroying or raising a window changes it.
static const std::vector<HWND>* SiblingsOf(WindowData* w) {
    if (w->IsChild()) {
        WindowData* p = Find(w->parent);
        return p ? &p->children : nullptr;
    }
    return &TopLevelOrder();
}

// The front of each list is on top, so GW_HWNDNEXT goes down the stack and GW_HWNDPREV goes up.
// GW_CHILD gives the topmost child. At either end the answer is null.
HWND GetWindow(HWND hwnd, UINT cmd) {
    WindowData* w = Find(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (cmd == GW_OWNER) return w->IsChild() ? nullptr : w->owner;
    const std::vector<HWND>* sib = SiblingsOf(w);
    if (!sib || sib->empty()) return nullptr;
    auto it = std::find(sib->begin(), sib->end(), hwnd);
    if (it == sib->end()) return nullptr;
    switch (cmd) {
    case GW_HWNDFIRST: return sib->front();
    case GW_HWNDLAST: return sib->back();
    case GW_HWNDNEXT: return it + 1 == sib->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == sib->begin() ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    if (!hwnd) return TopLevelOrder().empty() ? nullptr : TopLevelOrder().front();
    return GetWindow(hwnd, GW_CHILD);
}

HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }

HWND GetDlgItem(HWND dialog, int id) {
    // Searches direct children only. New children go in at the front of the list, so walking it
    // backwards follows creation order until someone changes the stacking; with a duplicate id the
    // earliest wins.
    WindowData* w = Find(dialog);
    if (!w) return nullptr;
    // The first in creation order, as the dialog manager finds it.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (WindowData* c = Find(*it); c && int(c->id) == id) return *it;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    WindowData* w = Find(hwnd);
    return w && w->IsChild() ? int(w->id) : 0;
}

// True at any depth, but a window is not its own child, so callers that mean both test for
// equality as well.
BOOL IsChild(HWND parent, HWND hwnd) {
    for (WindowData* w = Find(hwnd); w && w->IsChild(); w = Find(w->parent))
        if (w->parent == parent) return TRUE;
    return FALSE;
}

HWND GetDesktopWindow() {
    // The screen is no window of ours; its handle names it.
    static const HWND desktop = NewHandle();
    return desktop;
}

// Looks at direct children, topmost first. Null means the point is outside the client area, and
// the parent itself means that it hit no accepted child.
HWND ChildWindowFromPointEx(HWND parent, POINT clientPoint, UINT flags) {
    WindowData* w = Find(parent);
    if (!w) return nullptr;
    const CRect client(0, 0, w->client.Width(), w->client.Height());
    if (!client.PtInRect(clientPoint)) return nullptr;
    for (HWND h : w->children) {
        WindowData* c = Find(h);
        if (!c || !c->rect.PtInRect(clientPoint)) continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
        return h;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT clientPoint) { return ChildWindowFromPointEx(parent, clientPoint, CWP_ALL); }

// Searches only the top-level windows of the calling thread, topmost first. A null argument
// matches anything; the class is compared without case, the text exactly.
HWND FindWindow(LPCTSTR className, LPCTSTR windowName) {
    for (HWND h : TopLevelOrder()) {
        WindowData* w = Find(h);
        if (!w) continue;
        if (className && w->cls && w->cls->name.CompareNoCase(className) != 0) continue;
        if (windowName && w->text != windowName) continue;
        return h;
    }
    return nullptr;
}

// ---- geometry ----

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect || !Find(hwnd)) return FALSE;
    *rect = ScreenRectOf(hwnd);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    WindowData* w = Find(hwnd);
    if (!rect || !w) return FALSE;
    *rect = CRect(0, 0, w->client.Width(), w->client.Height());
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    if (!point || !Find(hwnd)) return FALSE;
    const CRect c = ClientScreenRectOf(hwnd);
    point->x += c.left;
    point->y += c.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    if (!point || !Find(hwnd)) return FALSE;
    const CRect c = ClientScreenRectOf(hwnd);
    point->x -= c.left;
    point->y -= c.top;
    return TRUE;
}

// A null window stands for the screen. With client origins at (100,100) and (30,40) the shift is
// (70,60), so the point (5,5) becomes (75,65). The shift is also returned, x in the low word and y
// in the high word.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    const CPoint a = from ? ClientScreenRectOf(from).TopLeft() : CPoint();
    const CPoint b = to ? ClientScreenRectOf(to).TopLeft() : CPoint();
    const int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(UINT(dx), UINT(dy));
}

namespace uiwin {
// Marks an area in client coordinates for repainting, all of it when clientRect is null. The frame
// flag only notes that the border and caption need drawing too.
void InvalidateWindowArea(HWND hwnd, const CRect* clientRect, bool erase, bool frame) {
    WindowData* w = Find(hwnd);
    if (!w) return;
    if (frame) w->ncPaintNeeded = true;
    CRect r = clientRect ? *clientRect : CRect(0, 0, w->client.Width(), w->client.Height());
    ::InvalidateRect(hwnd, &r, erase);
}
}  // namespace uiwin

// Moves the window within its own sibling list. With the order A, B, C, putting C after A takes C
// out first and then inserts it behind A, giving A, C, B. A reference window that is not a sibling
// puts it on top. The topmost markers act like HWND_TOP; there is no separate layer.
static void ZOrderMove(WindowData* w, HWND insertAfter) {
    std::vector<HWND>* sib = const_cast<std::vector<HWND>*>(SiblingsOf(w));
    if (!sib) return;
    sib->erase(std::remove(sib->begin(), sib->end(), w->hwnd), sib->end());
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        sib->insert(sib->begin(), w->hwnd);
    } else if (insertAfter == HWND_BOTTOM) {
        sib->push_back(w->hwnd);
    } else {
        auto it = std::find(sib->begin(), sib->end(), insertAfter);
        if (it == sib->end()) sib->insert(sib->begin(), w->hwnd);
        else sib->insert(it + 1, w->hwnd);
    }
}

// Applies position, size, stacking and visibility in one call and tells the window before and
// after. Everything past the first message reads pos and its flags, not the arguments, because the
// handler may have changed them.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WindowData* w = Find(hwnd);
    if (!w || w->threadId != CurrentThreadId()) return FALSE;
    WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
    // Fills in the present values for the parts that stay, so the handler sees the real rectangle
    // and not placeholder numbers.
    if (flags & SWP_NOMOVE) { pos.x = w->rect.left; pos.y = w->rect.top; }
    if (flags & SWP_NOSIZE) { pos.cx = w->rect.Width(); pos.cy = w->rect.Height(); }
    if (!(flags & SWP_NOSENDCHANGING)) {
        Deliver(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        if (!(w = Find(hwnd))) return FALSE;
    }
    const bool redraw = !(pos.flags & SWP_NOREDRAW);
    const CRect oldRect = w->rect;
    const CRect oldClient = w->client;
    const bool wasVisible = (w->style & WS_VISIBLE) != 0;
    // The old place in the parent is marked while the old rectangle is still known; afterwards
    // nothing would repaint what the window uncovers.
    if (redraw && wasVisible && w->IsChild() && (!(pos.flags & SWP_NOMOVE) || !(pos.flags & SWP_NOSIZE) || (pos.flags & SWP_HIDEWINDOW))) {
        CRect old = oldRect;
        ::InvalidateRect(w->parent, &old, TRUE);
    }
    CRect next = oldRect;
    // Moves first with the old size, then sizes from the new corner. The rectangle (10,10,110,60)
    // moved to (20,30) becomes (20,30,120,80), and a size of 50 by 40 makes it (20,30,70,70).
    // Negative sizes count as 0.
    if (!(pos.flags & SWP_NOMOVE)) next = CRect(pos.x, pos.y, pos.x + next.Width(), pos.y + next.Height());
    if (!(pos.flags & SWP_NOSIZE)) next.right = next.left + std::max(pos.cx, 0), next.bottom = next.top + std::max(pos.cy, 0);
    w->rect = next;
    // The normal rectangle follows only while the window is neither minimized nor maximized, so it
    // still holds the place to restore to.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = next;
    if (!(pos.flags & SWP_NOZORDER)) ZOrderMove(w, pos.hwndInsertAfter);
    const bool sized = next.Size() != oldRect.Size();
    // The client rectangle is relative to the window, so a plain move leaves it valid and needs no
    // WM_NCCALCSIZE.
    if (sized || (pos.flags & SWP_FRAMECHANGED)) {
        RecalcClient(w);
        if (!(w = Find(hwnd))) return TRUE;
    }
    if (pos.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (pos.flags & SWP_HIDEWINDOW) {
        w->style &= ~WS_VISIBLE;
        // A hidden window must not keep the focus, the capture or a drag in progress.
        ClearFocusWithin(hwnd);
    }
    if (!w->IsChild() && sized) SurfaceResized(hwnd);
    if (redraw && (w->style & WS_VISIBLE) &&
        (sized || next.TopLeft() != oldRect.TopLeft() || (pos.flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)) || !(pos.flags & SWP_NOZORDER))) {
        InvalidateWindowArea(hwnd, nullptr, true, true);
        for (HWND child : w->children) RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        if (!(w = Find(hwnd))) return TRUE;
    }
    WINDOWPOS done = pos;
    done.x = w->rect.left;
    done.y = w->rect.top;
    done.cx = w->rect.Width();
    done.cy = w->rect.Height();
    const CPoint oldOrigin(oldRect.left + oldClient.left, oldRect.top + oldClient.top);
    const CPoint newOrigin(w->rect.left + w->client.left, w->rect.top + w->client.top);
    // These marks steer DefWindowProc: a plain move sets only the first, so the window gets
    // WM_MOVE and no WM_SIZE. The origins compared are those of the client area.
    if (oldClient.Size() == w->client.Size()) done.flags |= 0x0800;
    if (oldOrigin == newOrigin) done.flags |= 0x1000;
    // Nothing is sent if the client area kept its size and place and neither visibility nor
    // stacking was involved.
    if ((done.flags & 0x1800) != 0x1800 || (pos.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) || !(pos.flags & SWP_NOZORDER)) {
        Deliver(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    }
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT(SWP_NOREDRAW)));
}

// Deferred batches: each EndDeferWindowPos is recorded for tests.
namespace uiwin {
struct DeferBatch {
    std::vector<WINDOWPOS> items;
};
std::map<uintptr_t, DeferBatch>& Batches() {
    // Batches belong to the thread that began them; a handle passed to another thread is not found
    // there.
    static thread_local std::map<uintptr_t, DeferBatch> batches;
    return batches;
}
std::vector<std::vector<WINDOWPOS>>& AppliedBatches() {
    static thread_local std::vector<std::vector<WINDOWPOS>> applied;
    return applied;
}
}  // namespace uiwin

HDWP BeginDeferWindowPos(int count) {
    if (count < 0) return nullptr;
    static std::atomic<uintptr_t> next{0x100};
    const uintptr_t id = next.fetch_add(1);
    Batches()[id].items.reserve(size_t(count));
    return reinterpret_cast<HDWP>(id);
}

HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto it = Batches().find(reinterpret_cast<uintptr_t>(batch));
    if (it == Batches().end()) return nullptr;
    // The caller gets null in place of the batch and must stop using the old handle, since nothing
    // of the batch will be applied.
    if (!Find(hwnd)) {
        // The platform abandons the whole batch.
        Batches().erase(it);
        return nullptr;
    }
    it->second.items.push_back(WINDOWPOS{hwnd, insertAfter, x, y, cx, cy, flags});
    return batch;
}

BOOL EndDeferWindowPos(HDWP batch) {
    auto it = Batches().find(reinterpret_cast<uintptr_t>(batch));
    if (it == Batches().end()) return FALSE;
    // The items are moved out and the batch is erased before any window moves. SetWindowPos runs
    // handlers, and these may begin or end batches of their own.
    std::vector<WINDOWPOS> items = std::move(it->second.items);
    Batches().erase(it);
    AppliedBatches().push_back(items);
    // Windows are positioned one by one in the order they were added. One that has died since is
    // skipped, and the batch still reports success.
    for (const WINDOWPOS& p : items) SetWindowPos(p.hwnd, p.hwndInsertAfter, p.x, p.y, p.cx, p.cy, p.flags);
    return TRUE;
}

CRect GetScreenRect() { return CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)); }

BOOL SystemParametersWorkArea(RECT* rect) {
    if (!rect) return FALSE;
    *rect = GetScreenRect();
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
    if (!rect) return FALSE;
    // Measures the frame by running DefaultNcCalc on a scratch record, so the two can't disagree.
    // With a frame of 3 and a caption of 19 the client is (3,22,9997,9997), and (0,0,100,50) grows
    // to (-3,-22,103,53). The test size is large so that the clamping for tiny windows does not
    // come into play.
    WindowData probe;
    probe.style = style;
    probe.exStyle = exStyle;
    const CRect big(0, 0, 10000, 10000);
    const CRect c = DefaultNcCalc(&probe, big);
    rect->left -= c.left;
    rect->top -= c.top;
    rect->right += big.Width() - c.right;
    rect->bottom += big.Height() - c.bottom;
    return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    WindowData* w = Find(hwnd);
    if (!w || !placement) return FALSE;
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = w->placementFlags;
    // Minimized is tested first, then maximized; WS_VISIBLE decides only for a window in neither
    // state.
    placement->showCmd = (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                         : (w->style & WS_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE;
    placement->ptMinPosition = w->minPosition;
    placement->ptMaxPosition = w->maxPosition;
    placement->rcNormalPosition = w->normalRect;
    return TRUE;
}

// The caller must fill in length, or the call fails. For a minimized or maximized window the
// normal rectangle is stored and used at the next restore; otherwise it is applied at once. The
// show command comes last.
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    WindowData* w = Find(hwnd);
    if (!w || !placement || placement->length != sizeof(WINDOWPLACEMENT)) return FALSE;
    w->placementFlags = placement->flags;
    w->minPosition = placement->ptMinPosition;
    w->maxPosition = placement->ptMaxPosition;
    const CRect r(placement->rcNormalPosition);
    w->normalRect = r;
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, int(placement->showCmd));
    return TRUE;
}

// ---- state ----

static void SetMinMax(HWND hwnd, int cmd) {
    WindowData* w = Find(hwnd);
    if (!w) return;
    // In the normal state the present rectangle is the one to remember. From a minimized or
    // maximized state the saved one is kept, so going from one to the other does not lose it.
    const CRect normal = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
    w->normalRect = normal;
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    CRect target = normal;
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
        w->style |= WS_MINIMIZE;
        // A minimized window is parked far off the screen with a small size and keeps its visible
        // bit.
        target = CRect(-32000, -32000, -32000 + 160, -32000 + 28);
        ClearFocusWithin(hwnd);
    } else if (cmd == SW_MAXIMIZE) {
        w->style |= WS_MAXIMIZE;
        if (w->IsChild()) {
            WindowData* p = Find(w->parent);
            // A maximized child fills its parent's client area, a top-level window the whole
            // screen.
            target = p ? CRect(0, 0, p->client.Width(), p->client.Height()) : normal;
        } else {
            target = GetScreenRect();
        }
    }
    SetWindowPos(hwnd, nullptr, target.left, target.top, target.Width(), target.Height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // Stored again, because handlers called by SetWindowPos may have changed it.
    if ((w = Find(hwnd))) w->normalRect = normal;
}

// Returns whether the window was visible before, not whether the call worked. It first switches
// visibility, then the minimized or maximized state, and deals with activation at the end.
BOOL ShowWindow(HWND hwnd, int cmd) {
    WindowData* w = Find(hwnd);
    if (!w || w->threadId != CurrentThreadId()) return FALSE;
    const bool was = (w->style & WS_VISIBLE) != 0;
    const bool show = cmd != SW_HIDE;
    if (show != was) {
        Deliver(w, WM_SHOWWINDOW, show, 0);
        if (!(w = Find(hwnd))) return was;
    }
    // SW_RESTORE and SW_SHOWNORMAL count as a state change only if the window is minimized or
    // maximized now; otherwise they just show it.
    const bool minMax = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE || cmd == SW_MAXIMIZE ||
                        ((cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) && (w->style & (WS_MINIMIZE | WS_MAXIMIZE)));
    if (show != was) {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        if (!(w = Find(hwnd))) return was;
    }
    if (minMax) SetMinMax(hwnd, cmd);
    if (!(w = Find(hwnd))) return was;
    // Hiding clears the focus but leaves the active window set, so it is handed on here.
    if (!show && !w->IsChild() && State().active == hwnd) {
        // Activation passes to the owner, or to the next visible top-level window.
        HWND next = w->owner && IsWindowVisible(w->owner) ? w->owner : nullptr;
        if (!next)
            for (HWND h : TopLevelOrder())
                if (h != hwnd && IsWindowVisible(h)) { next = h; break; }
        State().active = nullptr;
        if (next) SetActiveWindow(next);
        else if (WindowData* a = Find(hwnd)) Deliver(a, WM_ACTIVATE, WA_INACTIVE, 0);
    }
    const bool activate = show && !w->IsChild() && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
                          cmd != SW_SHOWMINNOACTIVE && cmd != SW_MINIMIZE && !(w->exStyle & WS_EX_NOACTIVATE);
    // A window that was already visible is not activated by showing it again.
    if (activate && !was) SetActiveWindow(hwnd);
    return was;
}

BOOL IsWindowVisible(HWND hwnd) { return IsVisibleChain(hwnd) ? TRUE : FALSE; }

BOOL IsIconic(HWND hwnd) {
    WindowData* w = Find(hwnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    WindowData* w = Find(hwnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, not success. Asking for the state it
// already has sends no message.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    WindowData* w = Find(hwnd);
    if (!w || w->threadId != CurrentThreadId()) return FALSE;
    const bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (bool(enable) == !wasDisabled) return wasDisabled;
    if (enable) {
        w->style &= ~WS_DISABLED;
    } else {
        // Sent while the window is still enabled, so it can end a drag or another mode before
        // input stops.
        Deliver(w, WM_CANCELMODE, 0, 0);
        if (!(w = Find(hwnd))) return wasDisabled;
        w->style |= WS_DISABLED;
        ThreadState& st = State();
        // A disabled window must not keep the keyboard or the mouse, nor may a child inside it.
        if (st.focus && (st.focus == hwnd || IsChild(hwnd, st.focus))) SetFocus(nullptr);
        if (st.capture && (st.capture == hwnd || IsChild(hwnd, st.capture))) ReleaseCapture();
    }
    if ((w = Find(hwnd))) {
        Deliver(w, WM_ENABLE, enable, 0);
        InvalidateWindowArea(hwnd, nullptr, true, true);
    }
    return wasDisabled;
}

// Looks at the window's own bit only; a disabled parent is not taken into account.
BOOL IsWindowEnabled(HWND hwnd) {
    WindowData* w = Find(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND GetFocus() { return State().focus; }

// Activates the top-level window if needed, stores the new focus, then tells the old window and
// after it the new one. Returns the previous focus window if it still exists, and null for a
// window that is gone or belongs to another thread.
HWND SetFocus(HWND hwnd) {
    ThreadState& st = State();
    const HWND old = st.focus;
    if (hwnd) {
        WindowData* w = Find(hwnd);
        if (!w || w->threadId != CurrentThreadId()) return nullptr;
        if (hwnd == old) return old;
        // The top-level window of the focus becomes the active one.
        const HWND top = TopLevelOf(hwnd);
        if (top != st.active) {
            SetActiveWindow(top);
            // A handler run by the activation may have put the focus on this very window already;
            // going on would send it the messages twice.
            if (st.focus == hwnd) return old;
        }
    } else if (!old) {
        return nullptr;
    }
    // Stored before the messages, so GetFocus inside a WM_KILLFOCUS handler gives the new window.
    st.focus = hwnd;
    if (WindowData* o = Find(old)) Deliver(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // A kill-focus handler may have moved the focus elsewhere or destroyed the window.
    if (hwnd && st.focus == hwnd) {
        if (WindowData* n = Find(hwnd)) Deliver(n, WM_SETFOCUS, reinterpret_cast<WPARAM>(Find(old) ? old : nullptr), 0);
        else st.focus = nullptr;
    }
    return Find(old) ? old : nullptr;
}

HWND GetActiveWindow() { return State().active; }
HWND GetForegroundWindow() { return State().active; }
// SetActiveWindow returns the previous window, which is null if none was active, so the second
// test is what tells success from failure then.
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) || GetActiveWindow() == hwnd; }

// A child is replaced by its top-level window. The old window hears first and the new one second,
// each with WM_NCACTIVATE before WM_ACTIVATE.
HWND SetActiveWindow(HWND hwnd) {
    ThreadState& st = State();
    const HWND old = st.active;
    if (hwnd) {
        hwnd = TopLevelOf(hwnd);
        WindowData* w = Find(hwnd);
        if (!w || w->threadId != CurrentThreadId()) return nullptr;
    }
    if (hwnd == old) return old;
    st.active = hwnd;
    if (WindowData* o = Find(old)) {
        Deliver(o, WM_NCACTIVATE, FALSE, 0);
        if ((o = Find(old))) Deliver(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    }
    // The handlers of the old window may have activated another one; in that case this window gets
    // no messages.
    if (hwnd && st.active == hwnd) {
        if (WindowData* n = Find(hwnd)) {
            // Activation also raises the window, by editing the list directly, so no position
            // messages are sent.
            auto& order = TopLevelOrder();
            order.erase(std::remove(order.begin(), order.end(), hwnd), order.end());
            order.insert(order.begin(), hwnd);
            Deliver(n, WM_NCACTIVATE, TRUE, 0);
            // The high word tells the window that it is minimized, and DefWindowProc then leaves
            // the focus alone.
            if ((n = Find(hwnd)))
                Deliver(n, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, (n->style & WS_MINIMIZE) ? 1 : 0), reinterpret_cast<LPARAM>(old));
        }
    }
    return Find(old) ? old : nullptr;
}

BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HWND GetCapture() { return State().capture; }

// Returns the previous capture window. A handle that is not a window changes nothing, so passing
// null does not release the capture; ReleaseCapture does.
HWND SetCapture(HWND hwnd) {
    ThreadState& st = State();
    const HWND old = st.capture;
    if (!Find(hwnd)) return old;
    if (old == hwnd) return old;
    st.capture = hwnd;
    if (WindowData* o = Find(old)) Deliver(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    ThreadState& st = State();
    const HWND old = st.capture;
    // Cleared before the message, so the handler already sees that no window has the capture.
    st.capture = nullptr;
    if (WindowData* o = Find(old)) Deliver(o, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

BOOL SetWindowText(HWND hwnd, LPCTSTR text) { return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) ? TRUE : FALSE; }

int GetWindowTextLength(HWND hwnd) { return int(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

int GetWindowText(HWND hwnd, wchar_t* buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    // The buffer starts as an empty string, so it is terminated even if the window is missing or
    // does not answer.
    buffer[0] = 0;
    return int(SendMessage(hwnd, WM_GETTEXT, WPARAM(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

BOOL SetDlgItemText(HWND dialog, int id, LPCTSTR text) { return SetWindowText(GetDlgItem(dialog, id), text); }

UINT GetDlgItemText(HWND dialog, int id, wchar_t* buffer, int maxCount) { return UINT(GetWindowText(GetDlgItem(dialog, id), buffer, maxCount)); }

// The same bits read differently by isSigned: 4294967295 is written as -1 or as 4294967295.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    const CString text = isSigned ? FormatString(L"%d", int(value)) : FormatString(L"%u", value);
    return SetDlgItemText(dialog, id, text);
}

// Returns 0 for failure as well as for a real 0, so only translated tells them apart. It is set to
// FALSE first and to TRUE once the whole text has been read.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    const HWND item = GetDlgItem(dialog, id);
    if (!item) return 0;
    // One more than the text length, to make room for the terminator.
    std::vector<wchar_t> buffer(size_t(GetWindowTextLength(item)) + 1);
    GetWindowText(item, buffer.data(), int(buffer.size()));
    CString text(buffer.data());
    text.Trim();
    const std::wstring s = std::as_const(text).str();
    if (s.empty()) return 0;
    size_t i = 0;
    bool negative = false;
    // A minus sign is accepted only for signed values, and a minus with nothing after it fails on
    // the next line.
    if (isSigned && s[0] == L'-') { negative = true; i = 1; }
    if (i >= s.size()) return 0;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < L'0' || s[i] > L'9') return 0;
        v = v * 10 + uint64_t(s[i] - L'0');
        // Checked after each digit, so v stays far below what 64 bits hold, however long the text
        // is. A signed "-2147483648" passes and "2147483648" fails; unsigned values go up to
        // 4294967295.
        if (v > (isSigned ? uint64_t(INT32_MAX) + (negative ? 1 : 0) : uint64_t(UINT32_MAX))) return 0;
    }
    if (translated) *translated = TRUE;
    // A negative number comes back as its unsigned bit pattern: "-5" gives 4294967291, which is -5
    // again when cast to int.
    return negative ? UINT(-int64_t(v)) : UINT(v);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    const HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE;
    SendMessage(item, BM_SETCHECK, check, 0);
    return TRUE;
}

// A missing control answers 0 and so reads as unchecked.
UINT IsDlgButtonChecked(HWND dialog, int id) { return UINT(SendMessage(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0)); }

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
    return AfxMessageBox(text ? text : L"", type, caption ? CString(caption) : CString(), owner ? CWnd::FromHandle(owner) : nullptr);
}

// ---- scroll bars ----

static UINT ScrollRangeCount(const ScrollBarState& s) { return UINT(std::max(0, s.nMax - s.nMin + 1)); }

// Changes the parts named in fMask, brings the rest back into range and returns the position that
// results, which may differ from the one asked for.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
    WindowData* w = Find(hwnd);
    if (!w || !info || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    ScrollBarState& s = w->scroll[bar];
    // Range, page and position are set in this order because each is limited by the one before. A
    // maximum below the minimum is raised to it.
    if (info->fMask & SIF_RANGE) { s.nMin = info->nMin; s.nMax = std::max(info->nMin, info->nMax); }
    if (info->fMask & SIF_PAGE) s.nPage = std::min(info->nPage, ScrollRangeCount(s));
    if (info->fMask & SIF_POS) s.nPos = info->nPos;
    const int maxPos = s.nMax - std::max(int(s.nPage) - 1, 0);
    // Done on each call, so narrowing the range also pulls an old position in. With 0 to 99 and a
    // page of 20 the last position is 80, and asking for 95 gives 80.
    s.nPos = std::clamp(s.nPos, s.nMin, std::max(s.nMin, maxPos));
    // A bar with nothing to scroll goes away unless asked to stay disabled.
    if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
        const DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
        // A bar is needed when there is more than one position and a page does not show them all:
        // for 0 to 99 a page of 99 still needs it, a page of 100 does not.
        const bool needed = s.nMax > s.nMin && (s.nPage == 0 || s.nPage <= UINT(s.nMax - s.nMin));
        const bool keep = (info->fMask & SIF_DISABLENOSCROLL) != 0;
        // Showing or hiding the bar changes the frame and runs handlers, so the reference s must
        // not be used past this line.
        if (needed != ((w->style & flag) != 0) && !(keep && !needed)) ShowScrollBar(hwnd, bar, needed);
        if ((w = Find(hwnd)) && keep) w->scroll[bar].disabledArrows = needed ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
    }
    // The lookup stands first in the condition because the return below needs it, even when no
    // redraw is wanted.
    if ((w = Find(hwnd)) && redraw) InvalidateWindowArea(hwnd, nullptr, false, true);
    return w ? w->scroll[bar].nPos : 0;
}

// Fills only the fields named in fMask; the others keep what the caller had in them.
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    WindowData* w = Find(hwnd);
    if (!w || !info || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
    const ScrollBarState& s = w->scroll[bar];
    if (info->fMask & SIF_RANGE) { info->nMin = s.nMin; info->nMax = s.nMax; }
    if (info->fMask & SIF_PAGE) info->nPage = s.nPage;
    if (info->fMask & SIF_POS) info->nPos = s.nPos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.nTrackPos;
    return TRUE;
}

// Returns the position before the change, unlike SetScrollInfo, which returns the one after it.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    WindowData* w = Find(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    const int old = w->scroll[bar].nPos;
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    WindowData* w = Find(hwnd);
    return w && (bar == SB_HORZ || bar == SB_VERT) ? w->scroll[bar].nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    return Find(hwnd) && (SetScrollInfo(hwnd, bar, &si, redraw), true);
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
    if (minPos) *minPos = si.nMin;
    if (maxPos) *maxPos = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    WindowData* w = Find(hwnd);
    if (!w) return FALSE;
    DWORD flags = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : 0;
    const DWORD before = w->style;
    if (show) w->style |= flags;
    else w->style &= ~flags;
    // SWP_FRAMECHANGED makes the window recompute its client area, which gives the strip to the
    // bar or takes it back. If the bits did not change there is nothing to do.
    if (before != w->style) SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    WindowData* w = Find(hwnd);
    if (!w) return FALSE;
    if (bar == SB_BOTH || bar == UINT(SB_HORZ)) w->scroll[SB_HORZ].disabledArrows = arrows;
    if (bar == SB_BOTH || bar == UINT(SB_VERT)) w->scroll[SB_VERT].disabledArrows = arrows;
    InvalidateWindowArea(hwnd, nullptr, false, true);
    return TRUE;
}

// Pixels are not copied: the children are shifted and the scrolled area is repainted. The clip
// rectangle is ignored.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT*) {
    WindowData* w = Find(hwnd);
    if (!w) return FALSE;
    // Children move with the content when the whole client area scrolls.
    if (!scroll) {
        for (HWND child : std::vector<HWND>(w->children)) {
            WindowData* c = Find(child);
            if (!c) continue;
            // SWP_NOREDRAW spares a repaint per child, since the whole area is marked once below.
            // With dy at -10 a child whose top is 40 goes to 30.
            SetWindowPos(child, nullptr, c->rect.left + dx, c->rect.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        }
    }
    CRect r = scroll ? CRect(*scroll) : CRect(0, 0, w->client.Width(), w->client.Height());
    ::InvalidateRect(hwnd, &r, TRUE);
    return TRUE;
}
