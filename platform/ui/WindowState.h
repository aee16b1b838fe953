#pragma once
// Internal state of the window layer: the window records, the per-thread
// queues and input state. Only the files of platform/ui include this.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui/WinUser.h"

class CWnd;

namespace uiwin {

// A set of rectangles: what of a window still needs painting.
class RectRegion {
public:
    bool IsEmpty() const { return m_rects.empty(); }
    void Clear() { m_rects.clear(); }
    void Add(const CRect& r);
    void Subtract(const CRect& r);
    void Intersect(const CRect& r);
    void Offset(int dx, int dy);
    CRect Bounds() const;
    bool Contains(const CRect& r) const;
    const std::vector<CRect>& Rects() const { return m_rects; }

private:
    std::vector<CRect> m_rects;  // pairwise disjoint
};

struct ScrollBarState {
    int nMin = 0;
    int nMax = 100;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
    UINT disabledArrows = 0;
};

struct WindowClass {
    CString name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
    int wndExtra = 0;
};

struct ThreadQueue;

struct WindowData {
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    HWND parent = nullptr;            // children only
    HWND owner = nullptr;             // top-level windows only
    std::vector<HWND> children;       // z-order: front is on top
    CRect rect;                       // window rectangle: parent's client coordinates, or screen
    CRect client;                     // client rectangle relative to the window rectangle
    DWORD style = 0;
    DWORD exStyle = 0;
    CString text;
    UINT_PTR id = 0;                  // control id of a child, menu of a top-level window
    LONG_PTR userData = 0;
    std::vector<LONG_PTR> dialogData = std::vector<LONG_PTR>(3, 0);
    CWnd* wnd = nullptr;              // the permanent object, if any
    HFONT font = nullptr;
    HICON icon = nullptr;
    bool redraw = true;               // WM_SETREDRAW
    bool destroying = false;
    bool dialog = false;              // made from a dialog template
    HWND savedFocus = nullptr;        // a dialog's control to refocus
    UINT defId = 0;                   // a dialog's default button (0: IDOK)
    CSize baseUnits;                  // a dialog's base units
    ScrollBarState scroll[2];
    RectRegion update;
    bool eraseNeeded = false;
    bool ncPaintNeeded = false;
    uint64_t invalidateCount = 0;
    // Placement.
    CRect normalRect;
    POINT minPosition = {-1, -1};
    POINT maxPosition = {-1, -1};
    UINT placementFlags = 0;
    // Logs for tests.
    std::vector<MSG> traffic;         // WM_COMMAND and WM_NOTIFY received
    std::vector<CRect> invalidations; // each invalidation in client coordinates
    std::vector<bool> invalidationErase;

    bool IsChild() const { return (style & WS_CHILD) != 0; }
};

// The window table: lookups from any thread under its lock; a record is only
// changed by its own thread.
std::mutex& TableLock();
WindowData* Find(HWND hwnd);              // null for none or destroyed
WindowData* FindLocked(HWND hwnd);        // with TableLock held
HWND NewHandle();
void Insert(std::unique_ptr<WindowData> data);
std::unique_ptr<WindowData> Remove(HWND hwnd);
std::vector<HWND> AllWindows();           // in creation order
std::vector<HWND>& TopLevelOrder();       // top-level windows, front on top (owner thread's)

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    uint64_t due;
    TIMERPROC proc;
};

struct Hook {
    HHOOK handle;
    int kind;
    HOOKPROC proc;
};

struct ThreadQueue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<MSG> posted;
    bool quit = false;
    int quitCode = 0;
    DWORD threadId = 0;
};

// Marks on MSG.lPrivate for raw input waiting to be routed.
constexpr DWORD kRawMouse = 0x1;
constexpr DWORD kRawKey = 0x2;
constexpr DWORD kSecondClick = 0x4;
constexpr DWORD kTranslated = 0x8;

struct SizingState {
    bool active = false;
    HWND hwnd = nullptr;
    int hit = 0;             // HTLEFT ... or HTCAPTION for a move
    CPoint start;            // screen
    CRect startRect;         // screen
};

struct ScrollDragState {
    bool active = false;
    HWND hwnd = nullptr;
    int bar = SB_VERT;
    int startPos = 0;
    CPoint start;
    int thumbOffset = 0;
};

struct ThreadState {
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    HWND tracking = nullptr;   // TrackMouseEvent(TME_LEAVE)
    HWND lastMouseWindow = nullptr;
    std::vector<Hook> hooks;
    std::vector<Timer> timers;
    UINT_PTR nextTimerId = 1;
    std::vector<MSG> sent;     // the messages being handled, innermost last
    std::vector<HWND> modal;   // modal dialogs running, innermost last
    DWORD lastMessagePos = 0;
    LONG lastMessageTime = 0;
    BYTE keys[256] = {};
    CPoint cursorPos;
    HCURSOR cursor = nullptr;
    SizingState sizing;
    ScrollDragState scrollDrag;
    std::map<HWND, std::unique_ptr<CWnd>> temporary;
    int inSend = 0;
    bool idleDone = false;     // the modal idle calls ran and nothing came since
};

ThreadState& State();
DWORD CurrentThreadId();
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId);

// Sends a message on this thread through the window's procedure (no thread check).
LRESULT Deliver(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam);

// Window geometry helpers.
CRect ScreenRectOf(HWND hwnd);            // window rectangle in screen coordinates
CRect ClientScreenRectOf(HWND hwnd);      // client rectangle in screen coordinates
CPoint ClientOrigin(HWND hwnd);           // client origin in screen coordinates
bool IsVisibleChain(HWND hwnd);
HWND TopLevelOf(HWND hwnd);
void RecalcClient(WindowData* w);         // WM_NCCALCSIZE through the procedure
CRect DefaultNcCalc(const WindowData* w, const CRect& windowRect);  // client in window coords
int DefaultHitTest(WindowData* w, CPoint screen);
void InvalidateWindowArea(HWND hwnd, const CRect* clientRect, bool erase, bool frame);
void ClearFocusWithin(HWND hwnd);

// Non-client metrics.
int CaptionHeight();
int FrameWidth(const WindowData* w);
int ScrollWidth();
int ScrollHeight();
// Scroll-bar parts in window coordinates.
CRect ScrollBarRect(const WindowData* w, int bar);
bool ScrollThumb(const WindowData* w, int bar, int& thumbStart, int& thumbLength);  // along the bar, from its start
CRect CaptionRect(const WindowData* w);
CRect CloseBoxRect(const WindowData* w);
CRect SizeBoxRect(const WindowData* w);

// The dialog manager's default procedure (Dialog.cpp).
LRESULT DefDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
bool DialogKeys(MSG* msg);

// Painting (Paint.cpp).
void PaintPending(HWND hwnd);             // WM_NCPAINT, WM_ERASEBKGND, WM_PAINT where pending, children too
bool NextPaint(MSG* msg);                 // a window of this thread with something to paint
void AfterPaintDispatch(HWND hwnd, uint64_t countBefore);
LRESULT DefPaint(WindowData* w);
LRESULT DefEraseBackground(WindowData* w, HDC dc);
void DefNcPaint(WindowData* w);
void ForgetSurface(HWND hwnd);
void SurfaceResized(HWND hwnd);

// Input routing (Input.cpp).
bool RouteRawInput(MSG* msg);             // false: the event is eaten
void NoteMouseMessage(const MSG& msg);

// Message traffic log.
void LogTraffic(WindowData* w, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace uiwin
