// Painting: update regions and WM_PAINT, clipping to children, WM_SETREDRAW,
// device contexts at their window's offset, the non-client art at both
// scales, and a dialog saved as PNG for a person to look at.

#include <filesystem>

#include "TestControls.h"
#include "WindowTestUtil.h"
#include "foundation/WindowHelpers.h"
#include "platform/base/Settings.h"
#include "support/TestTemplates.h"

namespace {

// Checks what windows draw by reading pixels back from them and by counting messages in the log
// that CLogWnd keeps. Each test builds its own windows, delivers the waiting paints with
// PumpMessages, then changes something and compares pixels, counts or saved files. The filling
// window paints its whole client area in a colour that a test can change between paints, so one
// pixel tells which paint came last. The display scale is a setting override shared by the whole
// process, so it must be set before a window is made and cleared when a test ends.
class CFillWnd : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    COLORREF colour = RGB(0, 160, 0);
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, colour);
    }
};
BEGIN_MESSAGE_MAP(CFillWnd, CLogWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

class WindowPaintTest : public WindowFixture {
protected:
    // Clearing here rather than in the tests also covers a test that stops early at a failed
    // ASSERT. The override goes last, after the base fixture has done its own cleanup.
    void TearDown() override {
        WindowFixture::TearDown();
        ClearSettingOverride(L"SCREEN_DPI");
    }
};

}  // namespace

TEST_F(WindowPaintTest, PaintComesWhenTheQueueIsEmptyAndUpdateWindowPaintsAtOnce) {
    CFillWnd w;
    ASSERT_TRUE(w.MakeTop(CRect(0, 0, 100, 100), WS_POPUP | WS_VISIBLE));
    PumpMessages();
    // How many paints the first showing takes is left open, so the later checks count from this
    // baseline.
    const size_t painted = w.Count(WM_PAINT);
    EXPECT_GE(painted, 1u);
    w.Invalidate();
    // Posted after the invalidation, yet it must come out first: WM_PAINT is handed out only once
    // no posted message is waiting.
    w.PostMessage(WM_APP + 9);
    ASSERT_TRUE(PumpOneMessage());
    EXPECT_EQ(w.log.back(), UINT(WM_APP + 9));
    PumpMessages();
    EXPECT_EQ(w.Count(WM_PAINT), painted + 1);
    w.Invalidate();
    // Sends WM_PAINT directly, so the count rises without a pump. CPaintDC validates the region as
    // it begins painting, which is why the pump after it finds nothing.
    w.UpdateWindow();
    EXPECT_EQ(w.Count(WM_PAINT), painted + 2);
    EXPECT_EQ(PumpMessages(), 0);
    // A validated window paints nothing more.
    w.Invalidate();
    w.ValidateRect(nullptr);
    EXPECT_EQ(PumpMessages(), 0);
}

TEST_F(WindowPaintTest, ClipChildrenKeepsAParentsFillOffItsChild) {
    for (bool clip : {true, false}) {
        SCOPED_TRACE(clip);
        CFillWnd top, child;
        top.colour = RGB(255, 255, 255);
        ASSERT_TRUE(top.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE | (clip ? WS_CLIPCHILDREN : 0)));
        ASSERT_TRUE(child.MakeChild(&top, CRect(50, 50, 100, 100), 1));
        PumpMessages();
        EXPECT_EQ(GetWindowPixel(top.m_hWnd, 60, 60), RGB(0, 160, 0));
        {
            // Draws straight into the parent without invalidating, so no repaint of the child
            // follows and its pixel shows what clipping alone did.
            CClientDC dc(&top);
            dc.FillSolidRect(0, 0, 200, 200, RGB(200, 0, 0));
        }
        EXPECT_EQ(GetWindowPixel(top.m_hWnd, 60, 60), clip ? RGB(0, 160, 0) : RGB(200, 0, 0));
        // Outside the child, so it must turn red in both runs; otherwise a fill that never
        // happened would pass as clipping.
        EXPECT_EQ(GetWindowPixel(top.m_hWnd, 10, 10), RGB(200, 0, 0));
        top.DestroyWindow();
    }
}

TEST_F(WindowPaintTest, NothingPaintsWhileRedrawIsOff) {
    CFillWnd top;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 100, 100), WS_POPUP | WS_VISIBLE));
    PumpMessages();
    top.SetRedraw(FALSE);
    // Changed while redraw is off, so blue can only come from a paint that ran after this point.
    top.colour = RGB(0, 0, 200);
    top.log.clear();
    top.Invalidate();
    PumpMessages();
    EXPECT_EQ(top.Count(WM_PAINT), 0u);
    {
        CClientDC dc(&top);
        dc.FillSolidRect(0, 0, 100, 100, RGB(1, 1, 1));
    }
    // No pump follows, so the held-back paint must have run by the time the pixel has been read.
    top.SetRedraw(TRUE);
    EXPECT_EQ(GetWindowPixel(top.m_hWnd, 5, 5), RGB(0, 0, 200));  // the pending paint ran, the DC drew nothing
    EXPECT_EQ(top.Count(WM_PAINT), 1u);
}

TEST_F(WindowPaintTest, GetDcDrawsAtTheChildsOffset) {
    CLogWnd top, child;
    ASSERT_TRUE(top.MakeTop(CRect(100, 100, 300, 300), WS_POPUP | WS_VISIBLE));
    // The border takes one pixel on each side, so client point (0, 0) is (1, 1) in the child's
    // window and (30 + 1, 40 + 1) = (31, 41) in the parent.
    ASSERT_TRUE(child.MakeChild(&top, CRect(30, 40, 80, 90), 1, WS_CHILD | WS_VISIBLE | WS_BORDER));
    PumpMessages();
    CDC* dc = child.GetDC();
    ASSERT_NE(dc, nullptr);
    dc->SetPixel(0, 0, RGB(255, 0, 0));
    // Would land at (91, 101) in the parent, past the child's corner at (80, 90).
    dc->SetPixel(60, 60, RGB(255, 0, 0));  // outside the child: clipped
    child.ReleaseDC(dc);
    EXPECT_EQ(GetWindowPixel(top.m_hWnd, 31, 41), RGB(255, 0, 0));
    EXPECT_NE(GetWindowPixel(top.m_hWnd, 91, 101), RGB(255, 0, 0));
    EXPECT_EQ(GetWindowPixel(child.m_hWnd, 1, 1), RGB(255, 0, 0));
}

TEST_F(WindowPaintTest, InvalidationsAreLoggedAndClippedToTheClientArea) {
    CLogWnd w;
    ASSERT_TRUE(w.MakeTop(CRect(0, 0, 100, 100), WS_POPUP | WS_VISIBLE));
    PumpMessages();
    // Showing the window may have logged invalidations of its own; the size check below needs an
    // empty log.
    ClearInvalidations(w.m_hWnd);
    // Reaches past the 100 pixel wide client area on purpose: the log must keep the rectangle as
    // passed, while the update region ends at 100.
    const CRect part(10, 10, 500, 20);
    w.InvalidateRect(&part, FALSE);
    const auto log = GetInvalidations(w.m_hWnd);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rect, part);
    EXPECT_FALSE(log[0].erase);
    CRect pending;
    EXPECT_TRUE(w.GetUpdateRect(&pending));
    EXPECT_EQ(pending, CRect(10, 10, 100, 20));
}

TEST_F(WindowPaintTest, FrameCaptionThumbAndGripAtBothScales) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        SetSettingOverride(L"SCREEN_DPI", FormatString(L"%d", dpi));
        CLogWnd w;
        ASSERT_TRUE(w.MakeTop(CRect(0, 0, 300, 240), WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE));
        // Range 0 to 99 with a page of 10 at position 0 puts the thumb at the top and leaves free
        // track below it, where the pixel checks look.
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
        w.SetScrollInfo(SB_VERT, &si);
        PumpMessages();
        const int frame = GetSystemMetrics(SM_CXFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
        // Stands for the bar's width, and below also for the height of the horizontal bar and of
        // the arrow buttons.
        const int sb = GetSystemMetrics(SM_CXVSCROLL);
        // 23 * 1.5 is 34.5, which is expected to round up to 35.
        EXPECT_EQ(caption, dpi == 96 ? 23 : 35);
        CRect client;
        w.GetClientRect(&client);
        EXPECT_EQ(client.Width(), 300 - 2 * frame - sb);
        EXPECT_EQ(client.Height(), 240 - 2 * frame - caption - sb);
        // The caption of the active window, left of the close box.
        EXPECT_EQ(GetWindowPixel(w.m_hWnd, frame + 2, frame + 2), GetSysColor(COLOR_ACTIVECAPTION));
        // The frame between its edges.
        EXPECT_EQ(GetWindowPixel(w.m_hWnd, frame - 2, 120), GetSysColor(COLOR_BTNFACE));
        // The thumb at the top of the track, the track below it.
        const int barX = 300 - frame - sb / 2;
        const int trackTop = frame + caption + sb;
        EXPECT_EQ(GetWindowPixel(w.m_hWnd, barX, trackTop + 4), GetSysColor(COLOR_BTNFACE));
        // Counted up from the bottom edge: the frame, the horizontal bar, the down arrow, then
        // three pixels into the track.
        EXPECT_EQ(GetWindowPixel(w.m_hWnd, barX, 240 - frame - 2 * sb - 3), GetSysColor(COLOR_SCROLLBAR));
        // The size box carries the grip art: not all of it is the face colour.
        int art = 0;
        for (int y = 240 - frame - sb; y < 240 - frame; ++y)
            for (int x = 300 - frame - sb; x < 300 - frame; ++x) art += GetWindowPixel(w.m_hWnd, x, y) != GetSysColor(COLOR_BTNFACE);
        EXPECT_GT(art, 0);
        w.DestroyWindow();
    }
}

namespace {
class CGripDlg : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    CGripDlg() : CDialog(IDD_TEST_SIZABLE) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Position 40 of 0 to 199 with a page of 50 sets the thumb away from both ends, so the
        // picture shows track on either side.
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 199, 50, 40, 0};
        ::SetScrollInfo(GetDlgItem(IDC_TEST_LIST)->m_hWnd, SB_VERT, &si, TRUE);
        return TRUE;
    }
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        DrawSizeGrip(&dc, this);
    }
};
BEGIN_MESSAGE_MAP(CGripDlg, CDialog)
    ON_WM_PAINT()
END_MESSAGE_MAP()
}  // namespace

TEST_F(WindowPaintTest, ADialogFromATemplateSavedAsPng) {
    testcontrols::Register();
    RegisterTestTemplates();
    std::filesystem::create_directories("artifacts");
    for (int dpi : {96, 144}) {
        SetSettingOverride(L"SCREEN_DPI", FormatString(L"%d", dpi));
        const std::string path = dpi == 96 ? "artifacts/window_dialog_1.0.png" : "artifacts/window_dialog_1.5.png";
        // A picture left by an earlier run must not satisfy the size check.
        std::filesystem::remove(path);
        bool saved = false;
        // The driver saves the picture and does not end the dialog itself; DoModal is still
        // expected to return, with IDCANCEL. It captures by reference, so saved and path must
        // outlive that call.
        SetDialogDriver(IDD_TEST_SIZABLE, [&](CDialog& d) { saved = SaveWindowPng(d.m_hWnd, path.c_str()); });
        CGripDlg dlg;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(saved);
        // Only rules out an empty or stunted file; how the dialog looks is left to a person.
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    }
    EXPECT_TRUE(SaveScreenPng("artifacts/window_screen.png"));
}
