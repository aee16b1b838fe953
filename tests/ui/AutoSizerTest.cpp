// Child anchoring against the recorded deferred batches.

#include <gtest/gtest.h>

#include "platform/ui/UiTest.h"
#include "ui/AutoSizer.h"

namespace {

// Each test hands CAutoSizer the parent, the packed last size and the new size, queues the child
// with Move, and lets the end of the sizer's scope apply the batch. The child starts at (10, 20),
// 100 wide and 50 high.
class AutoSizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        DestroyAllWindows();
        ASSERT_TRUE(parent.CreateEx(0, AFX_WND_CLASS, L"", WS_POPUP | WS_VISIBLE, 0, 0, 450, 340, nullptr, nullptr));
        ASSERT_TRUE(child.CreateEx(0, AFX_WND_CLASS, L"", WS_CHILD | WS_VISIBLE, CRect(10, 20, 110, 70), &parent, 5));
        // Drops whatever the setup recorded, so that the tests count only the sizer's own batches
        // and invalidations.
        TakeDeferredBatches();
        ClearInvalidations(parent.m_hWnd);
    }
    void TearDown() override { DestroyAllWindows(); }
    // GetWindowRect answers in screen coordinates; the expected rectangles are in the parent's
    // client area.
    CRect ChildRect() {
        CRect r;
        child.GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r;
    }
    CWnd parent, child;
};

// Packs the width into the low 16 bits and the height into the high ones: 450 x 340 gives
// 0x015401C2. A width above 65535 would spill into the height.
constexpr uint32_t Size(int w, int h) { return uint32_t(w) | (uint32_t(h) << 16); }

}  // namespace

TEST_F(AutoSizerTest, EdgesMoveUnlessAnchored) {
    struct Case {
        uint32_t flags;
        CRect after;
        UINT swp;
    };
    // The dialog grew by 50 x 40.
    const Case cases[] = {
        {0x0, CRect(60, 60, 160, 110), SWP_NOZORDER | SWP_NOSIZE},
        {0xB, CRect(10, 20, 160, 70), SWP_NOZORDER},
        {0x1, CRect(10, 60, 160, 110), SWP_NOZORDER},
        {0x3, CRect(10, 20, 160, 110), SWP_NOZORDER | SWP_NOMOVE},
        {0xF, CRect(10, 20, 110, 70), SWP_NOZORDER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Puts the child back after the previous case, and the next line discards any batch this
        // move recorded.
        child.MoveWindow(10, 20, 100, 50);
        TakeDeferredBatches();
        uint32_t last = Size(400, 300);
        {
            CAutoSizer sizer(&parent, last, 450, 340);
            EXPECT_EQ(last, Size(450, 340));
            sizer.Move(&child, c.flags);
            // A null window must be accepted and add no entry: the batch below still holds one.
            sizer.Move(nullptr, 0);
            EXPECT_EQ(ChildRect(), CRect(10, 20, 110, 70));  // nothing moves before the batch
        }
        const auto batches = TakeDeferredBatches();
        ASSERT_EQ(batches.size(), 1u);
        ASSERT_EQ(batches[0].size(), 1u);
        EXPECT_EQ(batches[0][0].flags, c.swp);
        EXPECT_EQ(ChildRect(), c.after);
    }
}

TEST_F(AutoSizerTest, AFirstSizeWithNoLastSizeMovesByTheWholeSize) {
    uint32_t last = 0;
    {
        CAutoSizer sizer(&parent, last, 450, 340);
        sizer.Move(&child, 0x3);
    }
    EXPECT_EQ(ChildRect(), CRect(10, 20, 110 + 450, 70 + 340));
    EXPECT_EQ(last, Size(450, 340));
}

// The unchanged size gives a zero delta, so even flags 0 queue no move, yet an empty batch is
// recorded and the whole client area is invalidated with erase.
TEST_F(AutoSizerTest, NoChangeSchedulesNothingButStillAppliesAndInvalidates) {
    uint32_t last = Size(450, 340);
    {
        CAutoSizer sizer(&parent, last, 450, 340);
        sizer.Move(&child, 0);
    }
    const auto batches = TakeDeferredBatches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(batches[0].empty());
    const auto inv = GetInvalidations(parent.m_hWnd);
    ASSERT_EQ(inv.size(), 1u);
    EXPECT_TRUE(inv[0].erase);
    CRect client;
    parent.GetClientRect(&client);
    EXPECT_EQ(inv[0].rect, client);
    EXPECT_EQ(ChildRect(), CRect(10, 20, 110, 70));
}
