// The marquee progress bar: the block moves with the virtual clock and stops
// when the marquee is switched off.

#include <algorithm>

#include "WindowTestUtil.h"
#include "platform/ui/CtrlProgress.h"

namespace {

// Runs a progress bar on a clock that moves only when the test advances it. A step takes two
// calls: AdvanceClock lets time pass, then PumpMessages lets the bar react.
class CtrlProgressTest : public WindowFixture {};

TEST_F(CtrlProgressTest, MarqueeMovesWithTheClock) {
    CLogWnd top;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 300, 100), WS_POPUP | WS_VISIBLE));
    CProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | PBS_MARQUEE, CRect(10, 10, 210, 30), &top, 153));
    // The style alone starts nothing; -1 means that no marquee is running.
    EXPECT_EQ(GetMarqueeOffset(bar.m_hWnd), -1);
    bar.SetMarquee(TRUE, 50);
    const int start = GetMarqueeOffset(bar.m_hWnd);
    // One millisecond short of the 50 ms interval, so the block must stay put; the next advance
    // completes it.
    AdvanceClock(49);
    PumpMessages();
    EXPECT_EQ(GetMarqueeOffset(bar.m_hWnd), start);
    AdvanceClock(1);
    PumpMessages();
    const int first = GetMarqueeOffset(bar.m_hWnd);
    EXPECT_GT(first, start);
    // Pumping after each 50 ms gives every interval its own turn.
    for (int i = 0; i < 6; ++i) {
        AdvanceClock(50);
        PumpMessages();
    }
    const int later = GetMarqueeOffset(bar.m_hWnd);
    EXPECT_GT(later, first);
    // The block is drawn where it is.
    EXPECT_EQ(GetWindowPixel(bar.m_hWnd, std::max(2, later + 2), 10), GetSysColor(COLOR_HIGHLIGHT));
    // x = 195 is near the right end of the 200 wide bar, which the block must not have reached
    // yet.
    EXPECT_EQ(GetWindowPixel(bar.m_hWnd, 195, 10), GetSysColor(COLOR_BTNFACE));
    bar.SetMarquee(FALSE, 0);
    EXPECT_EQ(GetMarqueeOffset(bar.m_hWnd), -1);
    AdvanceClock(500);
    PumpMessages();
    EXPECT_EQ(GetMarqueeOffset(bar.m_hWnd), -1);
    bar.DestroyWindow();
}

TEST_F(CtrlProgressTest, WithoutTheStyleNoMarquee) {
    CLogWnd top;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 300, 100), WS_POPUP | WS_VISIBLE));
    CProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 30), &top, 153));
    bar.SetMarquee(TRUE, 50);
    EXPECT_EQ(GetMarqueeOffset(bar.m_hWnd), -1);
    // SetPos returns the previous position, 0, and 250 is cut to the default upper limit of 100.
    EXPECT_EQ(bar.SetPos(250), 0);
    EXPECT_EQ(bar.GetPos(), 100);
    bar.DestroyWindow();
}

}  // namespace
