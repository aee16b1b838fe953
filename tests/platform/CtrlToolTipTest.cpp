// The tooltip on the virtual clock: shown after the initial delay while the
// pointer rests in a tool, a repeated add replacing the tool, hidden on leave,
// a click and the pop delay; texts by TTN_NEEDTEXT.

#include "WindowTestUtil.h"
#include "platform/ui/CtrlToolTip.h"

namespace {

// Tests a tooltip control by relaying hand-built mouse messages to it and moving the clock, with
// no real pointer involved. Relay feeds a move or a click, Wait advances the time and pumps
// messages, and Shown returns the visible text or a marker when nothing is up. The owner answers
// text requests with a fixed string and counts them, so a requested text can be told from a stored
// one.
class CTipOwner : public CLogWnd {
public:
    int asked = 0;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->code == TTN_NEEDTEXT) {
            ++asked;
            // The text goes into the buffer inside the structure, so no string has to outlive the
            // call.
            wcscpy(reinterpret_cast<NMTTDISPINFO*>(lParam)->szText, L"asked");
            return TRUE;
        }
        return CLogWnd::OnNotify(wParam, lParam, pResult);
    }
};

class CtrlToolTipTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ASSERT_TRUE(top.MakeTop(CRect(0, 0, 400, 300), WS_POPUP | WS_VISIBLE));
        ASSERT_TRUE(tip.Create(&top, TTS_NOPREFIX));
    }
    void TearDown() override {
        tip.DestroyWindow();
        top.DestroyWindow();
        WindowFixture::TearDown();
    }
    // The point is in the owner's client coordinates, the same space as the tool rectangles passed
    // to AddTool.
    void Relay(UINT message, CPoint p) {
        MSG m;
        m.hwnd = top.m_hWnd;
        m.message = message;
        m.lParam = PointToLParam(p);
        tip.RelayEvent(&m);
    }
    void Wait(uint64_t ms) {
        AdvanceClock(ms);
        PumpMessages();
    }
    // The marker differs from each tip text used here, so one comparison checks both visibility
    // and text.
    CString Shown() {
        CString text;
        return GetShownTool(tip.m_hWnd, nullptr, nullptr, &text) ? text : CString(L"<hidden>");
    }
    CTipOwner top;
    CToolTipCtrl tip;
};

TEST_F(CtrlToolTipTest, ShownAfterTheDelayAndHiddenOnLeave) {
    const CRect area(10, 10, 100, 50);
    tip.AddTool(&top, L"first", &area, 1);
    tip.AddTool(&top, L"second", &area, 1);  // same window and id: replaced
    EXPECT_EQ(tip.GetToolCount(), 1);
    Relay(WM_MOUSEMOVE, CPoint(20, 20));
    // Stops 10 ms short of the delay; the next wait of 10 reaches it exactly.
    Wait(TOOLTIP_INITIAL_DELAY - 10);
    EXPECT_EQ(Shown(), CString(L"<hidden>"));
    Wait(10);
    EXPECT_EQ(Shown(), CString(L"second"));
    EXPECT_TRUE(tip.IsWindowVisible());
    Relay(WM_MOUSEMOVE, CPoint(200, 200));
    EXPECT_EQ(Shown(), CString(L"<hidden>"));
    EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(CtrlToolTipTest, ClickAndPopDelayHide) {
    const CRect area(10, 10, 100, 50);
    tip.AddTool(&top, L"tip", &area, 7);
    Relay(WM_MOUSEMOVE, CPoint(20, 20));
    Wait(TOOLTIP_INITIAL_DELAY);
    EXPECT_EQ(Shown(), CString(L"tip"));
    // The pointer has not moved, so only the elapsed time can have hidden the tip.
    Wait(TOOLTIP_POP_DELAY);
    EXPECT_EQ(Shown(), CString(L"<hidden>"));
    // Leaving and entering again starts a fresh wait, which the button press then cancels.
    Relay(WM_MOUSEMOVE, CPoint(200, 200));
    Relay(WM_MOUSEMOVE, CPoint(20, 20));
    Relay(WM_LBUTTONDOWN, CPoint(20, 20));
    Wait(TOOLTIP_INITIAL_DELAY);
    EXPECT_EQ(Shown(), CString(L"<hidden>"));
}

TEST_F(CtrlToolTipTest, CallbackTextAndDelete) {
    const CRect area(10, 10, 100, 50);
    tip.AddTool(&top, LPSTR_TEXTCALLBACK, &area, 3);
    Relay(WM_MOUSEMOVE, CPoint(20, 20));
    Wait(TOOLTIP_INITIAL_DELAY);
    EXPECT_EQ(Shown(), CString(L"asked"));
    EXPECT_EQ(top.asked, 1);
    // The tip is still up at this point, so deleting its tool must also hide it.
    tip.DelTool(&top, 3);
    EXPECT_EQ(tip.GetToolCount(), 0);
    EXPECT_EQ(Shown(), CString(L"<hidden>"));
}

}  // namespace
