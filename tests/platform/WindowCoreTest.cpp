// Window creation and destruction, the tree, hit testing, focus, capture,
// hooks, subclassing and the PreTranslateMessage walk.

#include <string>

#include "WindowTestUtil.h"

namespace {

// Points at a vector local to the running test; null turns recording off. The test must reset it
// before that vector goes out of scope.
std::vector<std::string>* g_order = nullptr;

// Notes the two destruction messages on entry, before the base class handles them, so the list
// shows the order in which windows receive them.
class COrderWnd : public CLogWnd {
public:
    std::string name;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (g_order && (message == WM_DESTROY || message == WM_NCDESTROY))
            g_order->push_back(name + (message == WM_DESTROY ? ":destroy" : ":ncdestroy"));
        return CLogWnd::WindowProc(message, wParam, lParam);
    }
};

// Refuses its own creation: the -1 from OnCreate makes the window system tear the half-made window
// down again. The counter shows whether the final clean-up call still reaches the object.
class CFailCreate : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    afx_msg int OnCreate(LPCREATESTRUCT) { return -1; }
    int postNcDestroy = 0;
    void PostNcDestroy() override { ++postNcDestroy; }
};
BEGIN_MESSAGE_MAP(CFailCreate, CLogWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

}  // namespace

using WindowCoreTest = WindowFixture;

TEST_F(WindowCoreTest, CreationSendsTheMessagesInThePlatformsOrder) {
    CLogWnd top;
    ASSERT_TRUE(top.MakeTop(CRect(10, 20, 310, 220), WS_OVERLAPPEDWINDOW));
    // Fatal on purpose: the iterator range below would run past the end of a shorter log.
    ASSERT_GE(top.log.size(), 5u);
    const std::vector<UINT> first(top.log.begin(), top.log.begin() + 5);
    EXPECT_EQ(first, (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
    // The size message carries the client area that the frame leaves.
    CRect client;
    top.GetClientRect(&client);
    // Index 3 is WM_SIZE in the sequence checked above; this relies on full and log being filled
    // in step.
    const MSG& size = top.full[3];
    EXPECT_EQ(LOWORD(size.lParam), client.Width());
    EXPECT_EQ(HIWORD(size.lParam), client.Height());
    // The outer width is 310 - 10 = 300, and the frame takes its share of it.
    EXPECT_LT(client.Width(), 300);
    // The style has no WS_VISIBLE, so creation alone leaves the window hidden.
    EXPECT_FALSE(top.IsWindowVisible());
}

TEST_F(WindowCoreTest, CreateFailsWhenWmCreateAnswersMinusOne) {
    CFailCreate w;
    EXPECT_FALSE(w.MakeTop(CRect(0, 0, 100, 100)));
    EXPECT_EQ(w.m_hWnd, nullptr);
    // A refused creation still runs the normal destruction path once, which clears the handle and
    // leaves no top-level window behind.
    EXPECT_EQ(w.Count(WM_DESTROY), 1u);
    EXPECT_EQ(w.Count(WM_NCDESTROY), 1u);
    EXPECT_EQ(w.postNcDestroy, 1);
    EXPECT_TRUE(GetTopLevelWindows().empty());
}

TEST_F(WindowCoreTest, DestroySendsDestroyThenTheChildrenThenNcDestroy) {
    std::vector<std::string> order;
    g_order = &order;
    {
        // The objects die at the end of this block while g_order is still set, so a second round
        // of destruction messages from a destructor would show up as extra entries.
        COrderWnd parent, child, grandchild;
        parent.name = "parent";
        child.name = "child";
        grandchild.name = "grandchild";
        ASSERT_TRUE(parent.MakeTop(CRect(0, 0, 200, 200)));
        ASSERT_TRUE(child.MakeChild(&parent, CRect(0, 0, 50, 50), 1));
        ASSERT_TRUE(grandchild.MakeChild(&child, CRect(0, 0, 10, 10), 2));
        parent.DestroyWindow();
        // Destroying the parent also detaches the objects of its descendants, not just its own.
        EXPECT_EQ(child.m_hWnd, nullptr);
        EXPECT_EQ(grandchild.m_hWnd, nullptr);
    }
    g_order = nullptr;
    // WM_DESTROY runs from the parent down and WM_NCDESTROY from the innermost window up, so a
    // parent still exists while its children finish.
    EXPECT_EQ(order, (std::vector<std::string>{"parent:destroy", "child:destroy", "grandchild:destroy", "grandchild:ncdestroy",
                                               "child:ncdestroy", "parent:ncdestroy"}));
}

TEST_F(WindowCoreTest, HandlesAreNeverReused) {
    std::vector<HWND> seen;
    for (int i = 0; i < 20; ++i) {
        // The object leaves scope at the end of the round, and its window goes with it; the
        // IsWindow check below depends on that.
        CLogWnd w;
        ASSERT_TRUE(w.MakeTop(CRect(0, 0, 10, 10), WS_POPUP));
        seen.push_back(w.m_hWnd);
    }
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_FALSE(IsWindow(seen[i]));
        // Compares 20 * 19 / 2 = 190 pairs, so a handle reused after several rounds is caught as
        // well as one reused at once.
        for (size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]);
    }
    // A dead handle is harmless to both calls: sending answers 0 and posting reports failure.
    EXPECT_EQ(SendMessage(seen[0], WM_GETTEXTLENGTH), 0);
    EXPECT_FALSE(PostMessage(seen[0], WM_USER));
}

TEST_F(WindowCoreTest, StylesGeometryAndPlacement) {
    CLogWnd top, child;
    ASSERT_TRUE(top.MakeTop(CRect(100, 100, 500, 400), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(child.MakeChild(&top, CRect(10, 20, 110, 70), 7, WS_CHILD | WS_VISIBLE | WS_BORDER));
    CRect r;
    child.GetWindowRect(&r);
    // The popup has no frame, so its client origin is its corner (100, 100). The child at (10, 20)
    // with size 100 x 50 therefore starts at (110, 120) on the screen.
    EXPECT_EQ(r, CRect(110, 120, 210, 170));
    CRect c;
    child.GetClientRect(&c);
    // The border takes one pixel on each side: 100 - 2 = 98 and 50 - 2 = 48.
    EXPECT_EQ(c, CRect(0, 0, 98, 48));
    CPoint p(0, 0);
    child.ClientToScreen(&p);
    // The client origin lies one border pixel inside the window corner (110, 120).
    EXPECT_EQ(p, CPoint(111, 121));
    // A scroll-bar style narrows the client area and sends the new size.
    child.log.clear();
    // SWP_FRAMECHANGED has the client area worked out again; the style bit alone would not do
    // that.
    EXPECT_TRUE(child.ModifyStyle(0, WS_VSCROLL, SWP_FRAMECHANGED));
    child.GetClientRect(&c);
    EXPECT_EQ(c.Width(), 98 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(child.Count(WM_SIZE), 1u);

    WINDOWPLACEMENT wp{};
    EXPECT_TRUE(top.GetWindowPlacement(&wp));
    // Three 4-byte fields, two points of 8 bytes and a rectangle of 16 make 44. The structure went
    // in zeroed, so the call filled in the length.
    EXPECT_EQ(wp.length, 44u);
    EXPECT_EQ(wp.showCmd, UINT(SW_SHOWNORMAL));
    EXPECT_EQ(CRect(wp.rcNormalPosition), CRect(100, 100, 500, 400));
    top.ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(top.IsIconic());
    EXPECT_TRUE(top.GetWindowPlacement(&wp));
    EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMINIMIZED));
    // The normal rectangle survives minimising, which is what lets the restore below find its way
    // back.
    EXPECT_EQ(CRect(wp.rcNormalPosition), CRect(100, 100, 500, 400));
    top.ShowWindow(SW_MAXIMIZE);
    top.GetWindowRect(&r);
    EXPECT_EQ(r, GetScreenRect());
    top.ShowWindow(SW_RESTORE);
    top.GetWindowRect(&r);
    // Restoring from maximised returns to the normal rectangle, even though the window was
    // minimised before that.
    EXPECT_EQ(r, CRect(100, 100, 500, 400));
}

TEST_F(WindowCoreTest, DeferredBatchesAreRecordedAndApplied) {
    CLogWnd top, a, b;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 300, 300), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(a.MakeChild(&top, CRect(0, 0, 10, 10), 1));
    ASSERT_TRUE(b.MakeChild(&top, CRect(0, 0, 10, 10), 2));
    // Drops whatever was recorded so far, so that the count below covers this batch alone.
    TakeDeferredBatches();
    HDWP batch = BeginDeferWindowPos(2);
    // The returned handle replaces the old one because DeferWindowPos may move the batch to new
    // storage.
    batch = DeferWindowPos(batch, a.m_hWnd, nullptr, 5, 6, 20, 30, SWP_NOZORDER);
    // SWP_NOSIZE makes the zero width and height irrelevant: the child stays 10 x 10 and ends at
    // (60, 70).
    batch = DeferWindowPos(batch, b.m_hWnd, nullptr, 50, 60, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    EXPECT_TRUE(EndDeferWindowPos(batch));
    const auto batches = TakeDeferredBatches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), 2u);
    EXPECT_EQ(batches[0][1].flags, UINT(SWP_NOZORDER | SWP_NOSIZE));
    // The popup sits at (0, 0) without a frame, so child and screen coordinates agree: 5 + 20 = 25
    // and 6 + 30 = 36.
    EXPECT_EQ(GetWindowRectOf(a.m_hWnd), CRect(5, 6, 25, 36));
    EXPECT_EQ(GetWindowRectOf(b.m_hWnd), CRect(50, 60, 60, 70));
}

namespace {
// Disowns the mouse at every point, as a see-through overlay would.
class CTransparent : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    afx_msg LRESULT OnNcHitTest(CPoint) { return HTTRANSPARENT; }
};
BEGIN_MESSAGE_MAP(CTransparent, CLogWnd)
    ON_WM_NCHITTEST()
END_MESSAGE_MAP()
}  // namespace

TEST_F(WindowCoreTest, HitTestingFindsTheTopmostVisibleEnabledWindow) {
    CLogWnd top, early, late, hidden;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 400, 300), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(early.MakeChild(&top, CRect(10, 10, 110, 110), 1));
    // Overlaps the first child from (60, 60) to (110, 110), so a click at (80, 80) could go to
    // either.
    ASSERT_TRUE(late.MakeChild(&top, CRect(60, 60, 160, 160), 2));
    ASSERT_TRUE(hidden.MakeChild(&top, CRect(60, 60, 160, 160), 3, WS_CHILD));

    // The later child lies on top; the hidden one is skipped.
    Click(top.m_hWnd, CPoint(80, 80));
    EXPECT_EQ(late.Count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(early.Count(WM_LBUTTONDOWN), 0u);
    EXPECT_EQ(hidden.Count(WM_LBUTTONDOWN), 0u);
    for (const MSG& m : late.full) {
        // The message carries client coordinates of the receiver: 80 - 60 = 20.
        if (m.message == WM_LBUTTONUP) { EXPECT_EQ(LParamToPoint(m.lParam), CPoint(20, 20)); }
    }

    // A disabled child gives the click to its parent, at the parent's point.
    late.EnableWindow(FALSE);
    top.log.clear();
    top.full.clear();
    // This point lies outside the first child, so just the disabled and the hidden one cover it
    // and the parent is left to take the click.
    Click(top.m_hWnd, CPoint(150, 150));
    ASSERT_EQ(top.Count(WM_LBUTTONDOWN), 1u);
    for (const MSG& m : top.full) {
        if (m.message == WM_LBUTTONDOWN) { EXPECT_EQ(LParamToPoint(m.lParam), CPoint(150, 150)); }
    }
    // Still the one press from the first click; the disabled child got no second one.
    EXPECT_EQ(late.Count(WM_LBUTTONDOWN), 1u);

    // CWP_ALL finds hidden and disabled children; skipping flags pass them.
    EXPECT_EQ(ChildWindowFromPointEx(top.m_hWnd, CPoint(150, 150), CWP_ALL), hidden.m_hWnd);
    // Being disabled does not exclude a child unless CWP_SKIPDISABLED is given too.
    EXPECT_EQ(ChildWindowFromPointEx(top.m_hWnd, CPoint(150, 150), CWP_SKIPINVISIBLE), late.m_hWnd);
    // With both children passed over, the answer is the parent itself, since the point is still
    // inside it.
    EXPECT_EQ(ChildWindowFromPointEx(top.m_hWnd, CPoint(150, 150), CWP_SKIPINVISIBLE | CWP_SKIPDISABLED), top.m_hWnd);
    // The parent is 400 wide, so x = 500 is outside it and there is no window to name.
    EXPECT_EQ(ChildWindowFromPoint(top.m_hWnd, CPoint(500, 10)), nullptr);
}

TEST_F(WindowCoreTest, TransparentHitTestPassesToTheWindowBeneath) {
    CLogWnd top, below;
    CTransparent glass;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(below.MakeChild(&top, CRect(0, 0, 100, 100), 1));
    // Created last over the same rectangle, so it lies on top and is asked first.
    ASSERT_TRUE(glass.MakeChild(&top, CRect(0, 0, 100, 100), 2));
    Click(top.m_hWnd, CPoint(50, 50));
    EXPECT_GE(glass.Count(WM_NCHITTEST), 1u);
    EXPECT_EQ(glass.Count(WM_LBUTTONDOWN), 0u);
    EXPECT_EQ(below.Count(WM_LBUTTONDOWN), 1u);
}

TEST_F(WindowCoreTest, ClickSendsTheMouseSequence) {
    CLogWnd top, child;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(child.MakeChild(&top, CRect(0, 0, 100, 100), 1));
    // Drops the messages from creation, leaving those the click causes.
    child.log.clear();
    Click(child.m_hWnd, CPoint(5, 5));
    // Only filters the log without reordering it. The first cursor and move pair brings the
    // pointer over the child; the press and the release are then each preceded by their own cursor
    // message.
    EXPECT_EQ(child.Only({WM_MOUSEMOVE, WM_SETCURSOR, WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_SETCURSOR, WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_SETCURSOR, WM_LBUTTONUP}));
    // The parent is offered the cursor and the activation first.
    EXPECT_GE(top.Count(WM_SETCURSOR), 1u);
    EXPECT_EQ(top.Count(WM_MOUSEACTIVATE), 1u);
}

TEST_F(WindowCoreTest, DoubleClicksOnlyForClassesThatAskForThem) {
    CLogWnd top, withDbl, without;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(withDbl.MakeChild(&top, CRect(0, 0, 50, 50), 1, WS_CHILD | WS_VISIBLE, CS_DBLCLKS));
    // A separate window 100 pixels to the right, so its presses cannot pair up with those made on
    // the first one.
    ASSERT_TRUE(without.MakeChild(&top, CRect(100, 0, 150, 50), 2, WS_CHILD | WS_VISIBLE, 0));
    DoubleClick(withDbl.m_hWnd, CPoint(5, 5));
    DoubleClick(without.m_hWnd, CPoint(5, 5));
    // The second press is replaced by the double-click message, not followed by it; the second
    // release arrives as usual.
    EXPECT_EQ(withDbl.Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    EXPECT_EQ(without.Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(WindowCoreTest, FocusChangesNameTheOtherWindow) {
    CLogWnd top, a, b;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(a.MakeChild(&top, CRect(0, 0, 50, 50), 1));
    ASSERT_TRUE(b.MakeChild(&top, CRect(60, 0, 110, 50), 2));
    // Focus has to start here, or the later change would have no losing window to name.
    a.SetFocus();
    a.full.clear();
    b.SetFocus();
    ASSERT_EQ(GetFocus(), b.m_hWnd);
    const MSG* kill = nullptr;
    // The pointer goes into the vector of the log, so it is valid until the next message is
    // recorded. It is used before anything else is sent to this window.
    for (const MSG& m : a.full)
        if (m.message == WM_KILLFOCUS) kill = &m;
    ASSERT_NE(kill, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(kill->wParam), b.m_hWnd);
    const MSG* set = nullptr;
    for (const MSG& m : b.full)
        if (m.message == WM_SETFOCUS) set = &m;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(set->wParam), a.m_hWnd);
    // Disabling or hiding the focus takes it away.
    b.EnableWindow(FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowCoreTest, CaptureTakesTheMouseEvenOutside) {
    CLogWnd top, a, b;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 300, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(a.MakeChild(&top, CRect(0, 0, 50, 50), 1));
    ASSERT_TRUE(b.MakeChild(&top, CRect(100, 0, 150, 50), 2));
    a.SetCapture();
    a.full.clear();
    // The point lies inside the other child, which would receive the press if there were no
    // capture.
    Click(top.m_hWnd, CPoint(120, 10));
    EXPECT_EQ(b.Count(WM_LBUTTONDOWN), 0u);
    bool seen = false;
    for (const MSG& m : a.full)
        if (m.message == WM_LBUTTONDOWN) {
            seen = true;
            // Coordinates stay relative to the capturing window, whose corner is at (0, 0), so x =
            // 120 lies beyond its width of 50.
            EXPECT_EQ(LParamToPoint(m.lParam), CPoint(120, 10));
        }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(a.Count(WM_CAPTURECHANGED), 1u);
    Click(top.m_hWnd, CPoint(120, 10));
    EXPECT_EQ(b.Count(WM_LBUTTONDOWN), 1u);
}

TEST_F(WindowCoreTest, MouseLeaveAfterTrackMouseEvent) {
    CLogWnd top, a;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 300, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(a.MakeChild(&top, CRect(0, 0, 50, 50), 1));
    MoveMouse(a.m_hWnd, CPoint(10, 10));
    // The request is good for one leave message. Moving within the window does not use it up; the
    // first move out of it does.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, a.m_hWnd, 0};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    MoveMouse(a.m_hWnd, CPoint(20, 20));
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 0u);
    MoveMouse(top.m_hWnd, CPoint(200, 100));
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 1u);
    MoveMouse(top.m_hWnd, CPoint(210, 100));
    // Still one: the request was spent, and the pointer was already outside.
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 1u);
}

namespace {
// The procedure that was in place before. SubclassProc forwards to it, so it must be set before
// the first message arrives after the swap.
WNDPROC g_oldProc = nullptr;
std::vector<UINT>* g_subclassSeen = nullptr;
LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recording stops when the test clears the pointer; forwarding goes on regardless.
    if (g_subclassSeen) g_subclassSeen->push_back(message);
    if (message == WM_USER + 5) return 77;  // eaten here
    return CallWindowProc(g_oldProc, hwnd, message, wParam, lParam);
}
}  // namespace

TEST_F(WindowCoreTest, SubclassedProcedureSeesMessagesFirst) {
    CLogWnd w;
    ASSERT_TRUE(w.MakeTop(CRect(0, 0, 100, 100), WS_POPUP));
    std::vector<UINT> seen;
    g_subclassSeen = &seen;
    // SetWindowLongPtr answers the procedure it replaces. No message is sent between the swap and
    // this assignment being complete.
    g_oldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    ASSERT_EQ(g_oldProc, &AfxWndProc);
    w.log.clear();
    EXPECT_EQ(w.SendMessage(WM_USER + 5), 77);
    // The reply of 77 came from SubclassProc alone, so the object's own log has no trace of the
    // message.
    EXPECT_EQ(w.Count(WM_USER + 5), 0u);
    w.SendMessage(WM_USER + 6);
    EXPECT_EQ(w.Count(WM_USER + 6), 1u);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 5, WM_USER + 6}));
    // Needed before the test ends: the vector is declared after the window and dies first, so the
    // messages of the window's destruction must no longer be recorded in it.
    SetWindowLongPtr(w.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_oldProc));
    g_subclassSeen = nullptr;
}

TEST_F(WindowCoreTest, SubclassWindowAttachesAnObjectToAPlainWindow) {
    // Made through the plain API, so no C++ object belongs to the handle yet.
    const HWND plain = CreateWindowEx(0, AFX_WND_CLASS, L"plain", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    // FromHandle supplies a temporary wrapper where the permanent map has no entry. Once the
    // object is attached below, the same call answers that object.
    CWnd* temp = CWnd::FromHandle(plain);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, plain);
    CLogWnd obj;
    ASSERT_TRUE(obj.SubclassWindow(plain));
    EXPECT_EQ(CWnd::FromHandle(plain), &obj);
    SetWindowText(plain, L"renamed");
    // Setting text by handle travels as WM_SETTEXT, which now passes through the attached object
    // and still reaches the default handling that stores it.
    EXPECT_EQ(obj.Count(WM_SETTEXT), 1u);
    EXPECT_EQ(GetWindowTextOf(plain), L"renamed");
}

namespace {
HHOOK g_hook = nullptr;
int g_hookCalls = 0;
// For WH_GETMESSAGE, lParam points at the message just taken from the queue, and changes made to
// it are what the message loop goes on to handle. Blanking the key-down here comes before
// translation, so it also prevents the character.
LRESULT BlankKeyHook(int code, WPARAM wParam, LPARAM lParam) {
    ++g_hookCalls;
    MSG* m = reinterpret_cast<MSG*>(lParam);
    // The test for HC_ACTION comes first because the hook may act on the message under that code
    // alone.
    if (code == HC_ACTION && m->message == WM_KEYDOWN && m->wParam == 'X') m->message = WM_NULL;
    // Passes the call on so that other hooks in the chain see the message too, as altered.
    return CallNextHookEx(g_hook, code, wParam, lParam);
}
}  // namespace

TEST_F(WindowCoreTest, GetMessageHookMayBlankAMessage) {
    CLogWnd top;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 100, 100), WS_POPUP | WS_VISIBLE));
    top.SetFocus();
    g_hookCalls = 0;
    g_hook = SetWindowsHookEx(WH_GETMESSAGE, &BlankKeyHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hook, nullptr);
    top.log.clear();
    PressKey('X');
    PressKey('Y');
    EXPECT_TRUE(UnhookWindowsHookEx(g_hook));
    // Two keys with a down and an up each give at least four retrieved messages; the character for
    // Y may add another.
    EXPECT_GE(g_hookCalls, 4);
    // X's key-down was blanked, so no character either; Y arrived whole.
    EXPECT_EQ(top.Only({WM_KEYDOWN, WM_CHAR, WM_KEYUP}), (std::vector<UINT>{WM_KEYUP, WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    // A blanked message is not removed: it is still dispatched, now as WM_NULL.
    EXPECT_EQ(top.Count(WM_NULL), 1u);
}

namespace {
std::vector<std::string>* g_pre = nullptr;
// Records the walk of a key-down through the windows and can end it: a TRUE answer keeps the
// message from the remaining windows and from dispatch.
class CPreWnd : public CLogWnd {
public:
    std::string name;
    bool eat = false;
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN && g_pre) g_pre->push_back(name);
        return eat && msg->message == WM_KEYDOWN;
    }
};
}  // namespace

TEST_F(WindowCoreTest, PreTranslateWalksFromTheTargetToItsTopLevelWindow) {
    std::vector<std::string> order;
    g_pre = &order;
    CPreWnd top, mid, leaf;
    top.name = "top";
    mid.name = "mid";
    leaf.name = "leaf";
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(mid.MakeChild(&top, CRect(0, 0, 100, 100), 1));
    ASSERT_TRUE(leaf.MakeChild(&mid, CRect(0, 0, 50, 50), 2));
    leaf.SetFocus();
    PressKey('A');
    // Every window answered FALSE, so the walk reached the top and the key was then translated and
    // dispatched to the focus as usual.
    EXPECT_EQ(order, (std::vector<std::string>{"leaf", "mid", "top"}));
    EXPECT_EQ(leaf.Count(WM_KEYDOWN), 1u);
    EXPECT_EQ(leaf.Count(WM_CHAR), 1u);
    order.clear();
    // The middle window now ends the walk. The top one is not asked, and the count of key-downs at
    // the leaf stays at the one from A.
    mid.eat = true;
    PressKey('B');
    EXPECT_EQ(order, (std::vector<std::string>{"leaf", "mid"}));
    EXPECT_EQ(leaf.Count(WM_KEYDOWN), 1u);
    // The vector is local to this test, so the pointer must not outlive it.
    g_pre = nullptr;
}

TEST_F(WindowCoreTest, TypedTextArrivesAsCharactersWithModifierState) {
    CLogWnd top;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 100, 100), WS_POPUP | WS_VISIBLE));
    top.SetFocus();
    top.full.clear();
    // Covers a plain letter, a shifted one, a digit and a character outside ASCII.
    TypeText(L"aB1\x00E9");
    CString chars;
    for (const MSG& m : top.full)
        if (m.message == WM_CHAR) chars += wchar_t(m.wParam);
    EXPECT_EQ(chars, L"aB1\x00E9");
    // GetKeyState sets the sign bit while a key is down, so a value of 0 or more means that typing
    // the capital left Shift released.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // A key held down reads as down until released.
    KeyDown(VK_CONTROL);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    KeyUp(VK_CONTROL);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

TEST_F(WindowCoreTest, WheelGoesUnderThePointerThenUpTheParents) {
    CLogWnd top, child;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(child.MakeChild(&top, CRect(0, 0, 100, 100), 1));
    Wheel(child.m_hWnd, CPoint(10, 10), -WHEEL_DELTA);
    EXPECT_EQ(child.Count(WM_MOUSEWHEEL), 1u);
    // The child leaves the message to default handling, which hands it up to the parent.
    ASSERT_EQ(top.Count(WM_MOUSEWHEEL), 1u);
    for (const MSG& m : top.full) {
        // The macro reads the high word as signed, so a turn towards the user stays negative on
        // its way up.
        if (m.message == WM_MOUSEWHEEL) { EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m.wParam), -WHEEL_DELTA); }
    }
}

TEST_F(WindowCoreTest, SetCursorGoesToTheParentsFirstElseTheClassCursor) {
    CLogWnd top, child;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    // Gives the child a class of its own whose cursor differs from the usual arrow, so the source
    // of the cursor is plain.
    ASSERT_TRUE(child.CreateEx(0, AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_HAND)), L"", WS_CHILD | WS_VISIBLE,
                               CRect(0, 0, 50, 50), &top, 1));
    MoveMouse(child.m_hWnd, CPoint(5, 5));
    EXPECT_EQ(GetCursorName(GetCursor()), CString(L"IDC_HAND"));
    {
        // The wait cursor must hold for the life of this object, even though the move would
        // otherwise select the class cursor.
        CWaitCursor wait;
        MoveMouse(child.m_hWnd, CPoint(6, 6));
        EXPECT_EQ(GetCursorName(GetCursor()), CString(L"IDC_WAIT"));
    }
    // The next move after the block picks the class cursor again.
    MoveMouse(child.m_hWnd, CPoint(7, 7));
    EXPECT_EQ(GetCursorName(GetCursor()), CString(L"IDC_HAND"));
}

TEST_F(WindowCoreTest, ClickOnAWindowDisabledForAModalBeeps) {
    CLogWnd top;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    top.EnableWindow(FALSE);
    top.log.clear();
    Click(top.m_hWnd, CPoint(10, 10));
    EXPECT_EQ(top.Count(WM_LBUTTONDOWN), 0u);
    // One beep for the whole click: the press sounds it and the release does not. The count has to
    // start at zero for this test.
    EXPECT_EQ(GetMessageBeepCount(), 1);
}

namespace {
// Serves two tests: it limits the width while a frame edge is dragged, and it logs scroll messages
// together with the full thumb position.
class CSizingWnd : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    std::vector<CRect> proposed;
    std::vector<UINT> edges;
    afx_msg void OnSizing(UINT side, LPRECT rect) {
        edges.push_back(side);
        // Stored before the limit is applied, so the log holds what the drag asked for and not
        // what the window became.
        proposed.push_back(*rect);
        // No narrower than 250.
        if (rect->right - rect->left < 250) rect->right = rect->left + 250;
    }
    std::vector<std::pair<UINT, UINT>> scrolls;
    // Stays at -1 until the first scroll message arrives.
    int trackPos = -1;
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar*) {
        scrolls.emplace_back(code, pos);
        // The position in the message has room for 16 bits, so the thumb position is fetched from
        // the scroll bar in full.
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(SB_VERT, &si, SIF_TRACKPOS);
        trackPos = si.nTrackPos;
    }
};
BEGIN_MESSAGE_MAP(CSizingWnd, CLogWnd)
    ON_WM_SIZING()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()
}  // namespace

TEST_F(WindowCoreTest, DraggingAFrameEdgeAppliesTheRectangleTheHandlerLeaves) {
    CSizingWnd w;
    ASSERT_TRUE(w.MakeTop(CRect(100, 100, 400, 300), WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    const int f = GetSystemMetrics(SM_CXFRAME);
    // Half a frame width inside the right edge. The hit test below confirms that the point is on
    // the border before the drag relies on it.
    const CPoint edge(400 - f / 2 - 1, 200);
    ASSERT_EQ(SendMessage(w.m_hWnd, WM_NCHITTEST, 0, PointToLParam(edge)), HTRIGHT);
    DragAt(edge, CPoint(edge.x - 100, 200), 2);
    ASSERT_FALSE(w.edges.empty());
    EXPECT_EQ(w.edges.front(), UINT(WMSZ_RIGHT));
    // Dragging 100 to the left asks for 300 - 100 = 200 pixels of width.
    EXPECT_EQ(w.proposed.back(), CRect(100, 100, 300, 300));
    // The handler widened 200 to 250, so the right edge rests at 100 + 250 = 350.
    EXPECT_EQ(GetWindowRectOf(w.m_hWnd), CRect(100, 100, 350, 300));
    // Checked before the caption is dragged, since that starts another move loop.
    EXPECT_EQ(w.Count(WM_ENTERSIZEMOVE), 1u);
    EXPECT_EQ(w.Count(WM_EXITSIZEMOVE), 1u);
    // The caption moves the window.
    const CPoint caption(200, 100 + f + GetSystemMetrics(SM_CYCAPTION) / 2);
    DragAt(caption, CPoint(caption.x + 30, caption.y + 40));
    // The whole rectangle shifts by (30, 40), and the width of 250 from the first drag is kept.
    EXPECT_EQ(GetWindowRectOf(w.m_hWnd), CRect(130, 140, 380, 340));
}

TEST_F(WindowCoreTest, ScrollBarClicksAndThumbDragsSendScrollMessages) {
    CSizingWnd w;
    ASSERT_TRUE(w.MakeTop(CRect(0, 0, 200, 300), WS_POPUP | WS_VISIBLE | WS_VSCROLL));
    // A range wider than 16 bits: the position rides in nTrackPos.
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99999, 10000, 0, 0};
    w.SetScrollInfo(SB_VERT, &si);
    const int sb = GetSystemMetrics(SM_CXVSCROLL);
    const int x = 200 - sb / 2;
    // Up arrow, down arrow, then the track below the thumb. The window sits at (0, 0), so screen
    // and window coordinates agree.
    ClickAt(CPoint(x, 2));
    ClickAt(CPoint(x, 298));
    ClickAt(CPoint(x, 250));
    // The position is 0 for these codes; it has a meaning for the thumb codes alone.
    EXPECT_EQ(w.scrolls, (std::vector<std::pair<UINT, UINT>>{
                             {SB_LINEUP, 0}, {SB_ENDSCROLL, 0}, {SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}, {SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}}));
    w.scrolls.clear();
    // The thumb starts under the up arrow; dragging it to the bottom tracks to the end.
    DragAt(CPoint(x, sb + 3), CPoint(x, 400), 3);
    ASSERT_GE(w.scrolls.size(), 3u);
    EXPECT_EQ(w.scrolls.front().first, UINT(SB_THUMBTRACK));
    // Letting go sends the final thumb position and then the end of scrolling, so the former is
    // second from last.
    EXPECT_EQ(w.scrolls[w.scrolls.size() - 2].first, UINT(SB_THUMBPOSITION));
    EXPECT_EQ(w.scrolls.back().first, UINT(SB_ENDSCROLL));
    // The last position that still shows a full page: 99999 - 10000 + 1 = 90000, which would not
    // fit in 16 bits.
    EXPECT_EQ(w.trackPos, 90000);
}

TEST_F(WindowCoreTest, SetFontAndGetFontGoThroughTheWindowsMessages) {
    CLogWnd top;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 200, 100), WS_POPUP));
    // With no font set, the window answers with none instead of a default one.
    EXPECT_EQ(top.GetFont(), nullptr);
    CFont font;
    LOGFONT lf{};
    lf.lfHeight = -12;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    top.SetFont(&font, FALSE);
    EXPECT_EQ(top.Count(WM_SETFONT), 1u);
    ASSERT_NE(top.GetFont(), nullptr);
    // Compares the handles, because GetFont may answer with a different CFont object for the same
    // font.
    EXPECT_EQ(static_cast<HFONT>(*top.GetFont()), static_cast<HFONT>(font));
    top.SetFont(nullptr);
    EXPECT_EQ(top.GetFont(), nullptr);
}
