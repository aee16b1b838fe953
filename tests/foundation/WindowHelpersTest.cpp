// The window and dialog helpers: message-box icons, minimum rectangles, the
// control-colour brush, the size grip and the safe placement.

#include "control/HalcyrinApp.h"
#include "foundation/Support.h"
#include "foundation/WindowHelpers.h"
#include "platform/draw/Theme.h"
#include "platform/ui/AfxPaint.h"
#include "platform/ui/UiTest.h"
#include "support/Support.h"

namespace {

// Gives the tests plain windows to work on and a clean start: windows left over are destroyed
// after the base is set up and again before it is torn down.
class WindowHelpersTest : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        DestroyAllWindows();
    }
    void TearDown() override {
        DestroyAllWindows();
        AppFixture::TearDown();
    }
    // The default popup style has no frame, so the client area covers the whole rectangle and
    // window and client coordinates agree.
    HWND MakeTop(const CRect& r, DWORD style = WS_POPUP | WS_VISIBLE) {
        return CreateWindowEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW)), L"", style, r.left, r.top,
                              r.Width(), r.Height(), nullptr, nullptr, nullptr, nullptr);
    }
    HWND MakeChild(HWND parent, const CRect& r, DWORD style = WS_CHILD | WS_VISIBLE) {
        return CreateWindowEx(0, AFX_WND_CLASS, L"", style, r.left, r.top, r.Width(), r.Height(), parent, nullptr, nullptr, nullptr);
    }
};

}  // namespace

TEST_F(WindowHelpersTest, ShowMessageBoxTakesAnIconFromItsButtons) {
    struct Case {
        UINT style;
        UINT shown;
    };
    // An icon is added only if the style has none: exclamation for OK and OK/Cancel, question for
    // the Yes/No forms, stop for the retry forms. Button type 6 gets none, and a given icon or
    // default button is kept.
    const Case cases[] = {
        {MB_OK, MB_OK | MB_ICONEXCLAMATION},
        {MB_OKCANCEL, MB_OKCANCEL | MB_ICONEXCLAMATION},
        {MB_ABORTRETRYIGNORE, MB_ABORTRETRYIGNORE | MB_ICONSTOP},
        {MB_YESNOCANCEL, MB_YESNOCANCEL | MB_ICONQUESTION},
        {MB_YESNO, MB_YESNO | MB_ICONQUESTION},
        {MB_RETRYCANCEL, MB_RETRYCANCEL | MB_ICONSTOP},
        {6, 6},
        {MB_YESNO | MB_ICONINFORMATION, MB_YESNO | MB_ICONINFORMATION},
        {MB_OK | MB_ICONSTOP, MB_OK | MB_ICONSTOP},
        {MB_RETRYCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, MB_RETRYCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2},
    };
    CWnd owner;
    ASSERT_TRUE(owner.Attach(MakeTop(CRect(0, 0, 100, 100))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        testsupport::MessageBoxRecorder boxes;
        boxes.Answer(IDNO);
        EXPECT_EQ(ShowMessageBox(&owner, L"with owner", c.style), IDNO);
        ShowMessageBox(nullptr, L"without", c.style);
        const auto shown = boxes.Take();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].style, c.shown);
        EXPECT_EQ(shown[1].style, c.shown);
        EXPECT_EQ(shown[0].owner, &owner);
        EXPECT_EQ(shown[1].owner, nullptr);
        EXPECT_EQ(shown[0].caption, L"Halcyrin");
        EXPECT_EQ(shown[1].caption, L"Halcyrin");
    }
}

TEST_F(WindowHelpersTest, EnsureMinimumRectMovesTheEdgesByKind) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        SetDpi(dpi);
        // The minimum is given for 96 DPI and scaled: 300 x 1.5 = 450 and 836 x 1.5 = 1254.
        const int h = dpi == 96 ? 300 : 450, w = dpi == 96 ? 836 : 1254;
        for (int kind = 1; kind <= 9; ++kind) {
            SCOPED_TRACE(kind);
            CRect r(100, 100, 200, 150);
            EnsureMinimumRect(kind, &r, 300, 836);
            // The kinds 1 to 8 match the edge codes of WM_SIZING, so the edge being dragged moves
            // and the opposite one stays. Where a kind names no edge in a direction, the left or
            // the bottom moves. For kind 1 at 96 DPI the right edge stays at 200 and the left goes
            // to 200 - 836 = -636.
            const bool topMoves = kind == 3 || kind == 4 || kind == 5;
            const bool rightMoves = kind == 2 || kind == 5 || kind == 8;
            EXPECT_EQ(r.Height(), h);
            EXPECT_EQ(r.Width(), w);
            EXPECT_EQ(topMoves ? r.bottom : r.top, topMoves ? 150 : 100);
            EXPECT_EQ(rightMoves ? r.left : r.right, rightMoves ? 100 : 200);
            // Large enough: untouched.
            CRect big(0, 0, 2000, 1000);
            EnsureMinimumRect(kind, &big, 300, 836);
            EXPECT_EQ(big, CRect(0, 0, 2000, 1000));
        }
    }
    // Rounding of the scaled minimum: 7 x 1.25 = 8.75 gives 9.
    SetDpi(120);
    CRect r(0, 0, 1, 1);
    EnsureMinimumRect(1, &r, 7, 7);
    // Kind 1 keeps the right edge at 1 and the top at 0, so the left becomes 1 - 9 = -8 and the
    // bottom 9.
    EXPECT_EQ(r, CRect(-8, 0, 1, 9));
}

TEST_F(WindowHelpersTest, CtlColorBrushForControlsOnTheArea) {
    // The controls are siblings of the area and not its children, so belonging to it is a matter
    // of overlap. The area ends before 210: corner begins at 209 and shares one pixel, outside
    // begins at 210 and shares none.
    const HWND top = MakeTop(CRect(0, 0, 400, 300));
    const HWND area = MakeChild(top, CRect(10, 10, 210, 210));
    const HWND inside = MakeChild(top, CRect(50, 50, 100, 70));
    const HWND corner = MakeChild(top, CRect(209, 209, 250, 250));
    const HWND outside = MakeChild(top, CRect(210, 50, 260, 70));
    CWnd* a = CWnd::FromHandle(area);
    const HBRUSH def = GetSysColorBrush(COLOR_BTNFACE);
    CDC dc;
    dc.Attach(CreateCompatibleDC(nullptr));
    CSupport support;
    theApp.m_pSupport = &support;
    struct Case {
        int version;
        UINT kind;
        HWND control;
        bool dialogBrush;
    };
    // Statics on the area get the dialog brush in both versions, buttons only in 6, and the edit
    // keeps the default.
    const Case cases[] = {
        {6, CTLCOLOR_STATIC, inside, true},  {5, CTLCOLOR_STATIC, inside, true},  {6, CTLCOLOR_BTN, inside, true},
        {5, CTLCOLOR_BTN, inside, false},    {6, CTLCOLOR_EDIT, inside, false},   {6, CTLCOLOR_STATIC, corner, true},
        {6, CTLCOLOR_STATIC, outside, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.kind);
        theApp.m_nWindowsVersion = c.version;
        const HBRUSH got = GetCtlColorBrush(&dc, a, CWnd::FromHandle(c.control), c.kind, def);
        EXPECT_EQ(got, c.dialogBrush ? support.GetDialogBrush() : def);
    }
    // Version class 5 gives the white stock brush, 6 a kept brush of 0xF9F9F9.
    theApp.m_nWindowsVersion = 5;
    EXPECT_EQ(support.GetDialogBrush(), static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    theApp.m_nWindowsVersion = 6;
    const HBRUSH own = support.GetDialogBrush();
    // Asking twice must give the same handle; a new brush per call would pile up GDI objects.
    EXPECT_EQ(support.GetDialogBrush(), own);
    LOGBRUSH lb{};
    ASSERT_GT(GetObject(own, sizeof(lb), &lb), 0);
    EXPECT_EQ(lb.lbColor, RGB(249, 249, 249));
    // A hidden area or no support object: the default.
    ShowWindow(area, SW_HIDE);
    EXPECT_EQ(GetCtlColorBrush(&dc, a, CWnd::FromHandle(inside), CTLCOLOR_STATIC, def), def);
    ShowWindow(area, SW_SHOW);
    theApp.m_pSupport = nullptr;
    EXPECT_EQ(GetCtlColorBrush(&dc, a, CWnd::FromHandle(inside), CTLCOLOR_STATIC, def), def);
    EXPECT_EQ(GetCtlColorBrush(&dc, nullptr, CWnd::FromHandle(inside), CTLCOLOR_STATIC, def), def);
    dc.DeleteDC();
}

TEST_F(WindowHelpersTest, SizeGripSitsInTheBottomRightCorner) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        SetDpi(dpi);
        const HWND top = MakeTop(CRect(0, 0, 200, 150));
        // Painting that is still waiting has to be done first, or it could cover the grip drawn
        // next.
        PumpMessages();
        {
            CClientDC dc(CWnd::FromHandle(top));
            DrawSizeGrip(&dc, CWnd::FromHandle(top));
        }
        const int gw = GetSystemMetrics(SM_CXVSCROLL), gh = GetSystemMetrics(SM_CYHSCROLL);
        EXPECT_EQ(gw, dpi == 96 ? 17 : 26);
        // The same art drawn at the expected square on a bitmap of its own.
        const HDC ref = CreateCompatibleDC(nullptr);
        const HBITMAP bmp = CreateBitmap(200, 150, 1, 32, nullptr);
        SelectObject(ref, bmp);
        RECT all = CRect(0, 0, 200, 150);
        FillRect(ref, &all, GetSysColorBrush(COLOR_WINDOW));
        RECT grip = CRect(200 - gw, 150 - gh, 200, 150);
        DrawFrameControl(ref, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        // differ covers the whole window, so drawing outside the corner fails as well; gripPixels
        // makes sure the reference itself holds a grip, as two blank pictures would also agree.
        int differ = 0, gripPixels = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                const COLORREF want = GetPixel(ref, x, y);
                differ += GetWindowPixel(top, x, y) != want;
                gripPixels += CRect(grip).PtInRect(CPoint(x, y)) && want != GetSysColor(COLOR_WINDOW);
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(gripPixels, 0);
        // The device context goes first, because the bitmap is still selected into it and could
        // not be deleted before.
        DeleteDC(ref);
        DeleteObject(bmp);
        DestroyWindow(top);
    }
}

TEST_F(WindowHelpersTest, InvalidateSizeGripAreaMarksTwoStrips) {
    const HWND top = MakeTop(CRect(0, 0, 300, 200));
    ClearInvalidations(top);
    InvalidateSizeGripArea(CWnd::FromHandle(top), 250, 180);
    const auto log = GetInvalidations(top);
    ASSERT_EQ(log.size(), 2u);
    // The strips follow the size passed in, 250 x 180, and not the window's 300 x 200; 17 is the
    // scroll bar size at 96 DPI. They overlap in the corner.
    EXPECT_EQ(log[0].rect, CRect(0, 180 - 17, 250, 180));
    EXPECT_EQ(log[1].rect, CRect(250 - 17, 0, 250, 180));
    EXPECT_TRUE(log[0].erase);
    EXPECT_TRUE(log[1].erase);
}

TEST_F(WindowHelpersTest, PlacementIsNotReadFromAMinimisedWindow) {
    CWnd w;
    ASSERT_TRUE(w.Attach(MakeTop(CRect(10, 20, 310, 220), WS_OVERLAPPEDWINDOW | WS_VISIBLE)));
    WINDOWPLACEMENT wp{};
    EXPECT_TRUE(GetWindowPlacementSafe(&w, &wp));
    // Windows wants the structure's size in length before the call: three 4-byte fields, two
    // points and a rectangle, 12 + 16 + 16 = 44.
    EXPECT_EQ(wp.length, 44u);
    EXPECT_EQ(CRect(wp.rcNormalPosition), CRect(10, 20, 310, 220));
    w.ShowWindow(SW_MINIMIZE);
    // Zero length and a marker in showCmd show that a refused call leaves the structure alone, its
    // length included.
    WINDOWPLACEMENT untouched{};
    untouched.showCmd = 77;
    EXPECT_FALSE(GetWindowPlacementSafe(&w, &untouched));
    EXPECT_EQ(untouched.length, 0u);
    EXPECT_EQ(untouched.showCmd, 77u);
    EXPECT_FALSE(GetWindowPlacementSafe(nullptr, &wp));
    EXPECT_FALSE(GetWindowPlacementSafe(&w, nullptr));
    // Gives up the handle so that the window is left for TearDown to destroy.
    w.Detach();
}
