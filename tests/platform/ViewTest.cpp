// Views: dynamic creation, OnInitialUpdate, OnDraw after OnPrepareDC at the
// scroll origin, self-deletion, focus on mouse activation; scroll views' bars
// only while the content exceeds the client, clicks mapped by DPtoLP, line,
// page, wheel and a thumb dragged past 0x7FFF, an OnScrollBy override, and
// children moved by ScrollWindow.

#include "WindowTestUtil.h"
#include "platform/ui/CtrlButton.h"
#include "platform/ui/View.h"

namespace {

int g_deleted = 0;

class CTestView : public CScrollView {
    DECLARE_DYNCREATE(CTestView)
    DECLARE_MESSAGE_MAP()
public:
    ~CTestView() override { ++g_deleted; }
    int initialUpdates = 0;
    int draws = 0;
    CPoint drawOrigin{-1, -1};
    CPoint lastLogical{-1, -1};
    std::vector<CSize> scrolledBy;
    bool countScrolls = false;

    void OnInitialUpdate() override {
        CScrollView::OnInitialUpdate();
        ++initialUpdates;
    }
    void OnDraw(CDC* dc) override {
        ++draws;
        drawOrigin = dc->GetViewportOrg();
        // A mark at logical (100, 100).
        dc->FillSolidRect(100, 100, 10, 10, RGB(255, 0, 0));
    }
    BOOL OnScrollBy(CSize size, BOOL doScroll) override {
        if (countScrolls) scrolledBy.push_back(size);
        const BOOL moved = CScrollView::OnScrollBy(size, doScroll);
        if (moved && countScrolls) Invalidate(FALSE);  // the whole view repaints
        return moved;
    }
    afx_msg void OnLButtonDown(UINT, CPoint point) {
        CClientDC dc(this);
        OnPrepareDC(&dc);
        dc.DPtoLP(&point);
        lastLogical = point;
    }
};

IMPLEMENT_DYNCREATE(CTestView, CScrollView)
BEGIN_MESSAGE_MAP(CTestView, CScrollView)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class ViewTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        g_deleted = 0;
        ASSERT_TRUE(top.MakeTop(CRect(0, 0, 500, 400), WS_POPUP | WS_VISIBLE));
        CObject* made = RUNTIME_CLASS(CTestView)->CreateObject();
        view = dynamic_cast<CTestView*>(made);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 310, 210), &top, 3506));
        view->SendMessage(WM_INITIALUPDATE);
    }
    void TearDown() override {
        if (view && ::IsWindow(view->m_hWnd)) view->DestroyWindow();
        top.DestroyWindow();
        WindowFixture::TearDown();
    }
    CLogWnd top;
    CTestView* view = nullptr;
};

TEST_F(ViewTest, DynamicCreationUpdateDrawAndSelfDeletion) {
    EXPECT_EQ(view->initialUpdates, 1);
    view->SetScrollSizes(MM_TEXT, CSize(200, 150));
    PumpMessages();
    EXPECT_GE(view->draws, 1);
    EXPECT_EQ(view->drawOrigin, CPoint(0, 0));
    EXPECT_FALSE(view->GetStyle() & (WS_HSCROLL | WS_VSCROLL));  // the content fits
    EXPECT_EQ(GetWindowPixel(view->m_hWnd, 105, 105), RGB(255, 0, 0));
    // A click activates the view and gives it the keyboard.
    Click(view->m_hWnd, CPoint(50, 50));
    EXPECT_EQ(::GetFocus(), view->m_hWnd);
    EXPECT_EQ(view->lastLogical, CPoint(50, 50));
    view->DestroyWindow();
    EXPECT_EQ(g_deleted, 1);
    view = nullptr;
}

TEST_F(ViewTest, BarsFollowTheContentAndClicksMapToLogical) {
    view->SetScrollSizes(MM_TEXT, CSize(1000, 800), CSize(100, 100), CSize(10, 20));
    EXPECT_TRUE(view->GetStyle() & WS_HSCROLL);
    EXPECT_TRUE(view->GetStyle() & WS_VSCROLL);
    CRect client;
    view->GetClientRect(&client);
    EXPECT_EQ(client.Width(), 300 - GetSystemMetrics(SM_CXVSCROLL));
    view->ScrollToPosition(CPoint(50, 120));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(50, 120));
    Click(view->m_hWnd, CPoint(10, 10));
    EXPECT_EQ(view->lastLogical, CPoint(60, 130));
    PumpMessages();
    EXPECT_EQ(view->drawOrigin, CPoint(-50, -120));
    // The mark at logical (100, 100) is now at client (50, -20): off the top.
    view->ScrollToPosition(CPoint(0, 0));
    EXPECT_EQ(GetWindowPixel(view->m_hWnd, 105, 105), RGB(255, 0, 0));
    // Past the end clamps to the last page.
    view->ScrollToPosition(CPoint(5000, 5000));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(1000 - client.Width(), 800 - client.Height()));
    // A width that fits drops the horizontal bar; the vertical one stays.
    view->SetScrollSizes(MM_TEXT, CSize(250, 800));
    EXPECT_FALSE(view->GetStyle() & WS_HSCROLL);
    EXPECT_TRUE(view->GetStyle() & WS_VSCROLL);
    EXPECT_EQ(view->GetScrollPosition().x, 0);
    // Only the other bar narrows the client enough: both.
    view->SetScrollSizes(MM_TEXT, CSize(295, 800));
    EXPECT_TRUE(view->GetStyle() & WS_HSCROLL);
}

TEST_F(ViewTest, LinePageWheelAndTheOverride) {
    view->SetScrollSizes(MM_TEXT, CSize(300, 2000), CSize(150, 150), CSize(10, 20));
    view->countScrolls = true;
    view->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(view->GetScrollPosition().y, 20);
    view->SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(view->GetScrollPosition().y, 170);
    view->SendMessage(WM_VSCROLL, SB_PAGEUP);
    view->SendMessage(WM_VSCROLL, SB_LINEUP);
    EXPECT_EQ(view->GetScrollPosition().y, 0);
    view->SendMessage(WM_VSCROLL, SB_LINEUP);  // nothing left: no move
    EXPECT_EQ(view->scrolledBy, (std::vector<CSize>{CSize(0, 20), CSize(0, 150), CSize(0, -150), CSize(0, -20), CSize(0, -20)}));
    Wheel(view->m_hWnd, CPoint(50, 50), -WHEEL_DELTA);
    EXPECT_EQ(view->GetScrollPosition().y, 60);
    // The top window did not get the wheel: the view took it.
    EXPECT_EQ(top.Count(WM_MOUSEWHEEL), 0u);
    ClearInvalidations(view->m_hWnd);
    view->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    const auto inv = GetInvalidations(view->m_hWnd);
    ASSERT_FALSE(inv.empty());
    CRect client;
    view->GetClientRect(&client);
    EXPECT_TRUE(std::any_of(inv.begin(), inv.end(), [&](const InvalidationEntry& e) { return e.rect == client; }));
}

TEST_F(ViewTest, ThumbTrackedPastTheSixteenBitRange) {
    view->SetScrollSizes(MM_TEXT, CSize(300, 100000), CSize(150, 150), CSize(10, 20));
    const CRect wr = GetWindowRectOf(view->m_hWnd);
    const int sb = GetSystemMetrics(SM_CXVSCROLL);
    const int x = wr.right - sb / 2 - 1;
    DragAt(CPoint(x, wr.top + sb + 2), CPoint(x, wr.bottom - sb - 4), 6);
    EXPECT_GT(view->GetScrollPosition().y, 0x7FFF);
}

TEST_F(ViewTest, ScrollWindowMovesChildren) {
    view->SetScrollSizes(MM_TEXT, CSize(300, 1000), CSize(100, 100), CSize(10, 10));
    CButton button;
    ASSERT_TRUE(button.Create(L"Child", WS_CHILD | WS_VISIBLE, CRect(20, 40, 100, 60), view, 77));
    view->ScrollToPosition(CPoint(0, 30));
    CRect r = GetWindowRectOf(button.m_hWnd);
    view->ScreenToClient(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(20, 10));
    button.DestroyWindow();
}

}  // namespace
