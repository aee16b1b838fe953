// The off-screen drawing context of the scroll views.

#include <gtest/gtest.h>

#include "platform/ui/AfxPaint.h"
#include "platform/ui/UiTest.h"
#include "ui/MemoryDC.h"

namespace {

// The slot outlives each CMemoryDC and carries the buffer bitmap from one paint to the next. The
// tests read the window's pixels only after the CMemoryDC has gone out of scope, when the buffered
// picture has reached the window.
class MemoryDCTest : public ::testing::Test {
protected:
    void SetUp() override {
        DestroyAllWindows();
        ASSERT_TRUE(view.CreateEx(0, AFX_WND_CLASS, L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
        PumpMessages();
    }
    void TearDown() override {
        slot = nullptr;
        DestroyAllWindows();
    }
    // Answers 0 x 0 when the slot is empty or its bitmap cannot be read, which matches none of the
    // sizes the tests expect.
    CSize SlotSize() {
        BITMAP bm{};
        if (!slot || !slot->GetBitmap(&bm)) return CSize();
        return CSize(bm.bmWidth, bm.bmHeight);
    }
    void Paint(COLORREF background) {
        // The target is declared first so that it is destroyed last: the CMemoryDC still has a
        // live target when its destructor runs.
        CClientDC target(&view);
        CMemoryDC dc(&target, &slot, background, &view);
        EXPECT_TRUE(dc.IsBuffered());
    }
    CWnd view;
    COwnedPtr<CBitmap> slot;
};

}  // namespace

TEST_F(MemoryDCTest, TheBitmapIsKeptUntilTheClientAreaOutgrowsIt) {
    Paint(0xFFFFFF);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(SlotSize(), CSize(200, 100));
    const CBitmap* first = slot;
    view.SetWindowPos(nullptr, 0, 0, 150, 80, SWP_NOMOVE | SWP_NOZORDER);
    Paint(0xFFFFFF);
    EXPECT_EQ(slot, first);
    EXPECT_EQ(SlotSize(), CSize(200, 100));
    // One dimension outgrowing the bitmap is enough to replace it. The new one takes the current
    // client size, not the larger of old and new: 200 x 100 becomes 210 x 80, and a height of 90
    // then replaces it again.
    view.SetWindowPos(nullptr, 0, 0, 210, 80, SWP_NOMOVE | SWP_NOZORDER);
    Paint(0xFFFFFF);
    EXPECT_EQ(SlotSize(), CSize(210, 80));
    view.SetWindowPos(nullptr, 0, 0, 210, 90, SWP_NOMOVE | SWP_NOZORDER);
    Paint(0xFFFFFF);
    EXPECT_EQ(SlotSize(), CSize(210, 90));
}

TEST_F(MemoryDCTest, TheBackgroundFillsThePaintArea) {
    // Paint draws nothing itself, so the two opposite corners of the 200 x 100 view can only get
    // this colour from the background fill.
    for (COLORREF bg : {COLORREF(0xFFFFFF), COLORREF(0), COLORREF(RGB(12, 34, 56))}) {
        SCOPED_TRACE(bg);
        Paint(bg);
        EXPECT_EQ(GetWindowPixel(view.m_hWnd, 0, 0), bg);
        EXPECT_EQ(GetWindowPixel(view.m_hWnd, 199, 99), bg);
    }
}

TEST_F(MemoryDCTest, AScrolledSceneThroughTheBufferEqualsItDrawnDirectly) {
    CWnd direct;
    ASSERT_TRUE(direct.CreateEx(0, AFX_WND_CLASS, L"", WS_POPUP | WS_VISIBLE, 300, 0, 200, 100, nullptr, nullptr));
    PumpMessages();
    // Calling scene sets the scrolled origin at once; the drawing waits in the lambda it returns.
    auto scene = [](CDC& dc) {
        dc.SetViewportOrg(-35, -20);
        return [&dc] {
            dc.FillSolidRect(40, 30, 100, 40, RGB(200, 10, 10));
            dc.FillSolidRect(150, 60, 60, 60, RGB(10, 10, 200));
        };
    };
    {
        CClientDC target(&view);
        // Only the origin is wanted here, so the returned lambda is dropped. It must be set before
        // the CMemoryDC is built, which has to take the scroll over from its target.
        scene(target);
        CMemoryDC dc(&target, &slot, RGB(240, 240, 240), &view);
        dc.FillSolidRect(40, 30, 100, 40, RGB(200, 10, 10));
        dc.FillSolidRect(150, 60, 60, 60, RGB(10, 10, 200));
    }
    {
        CClientDC target(&direct);
        // Filled before the origin moves, so that the rectangle covers the whole client area.
        target.FillSolidRect(0, 0, 200, 100, RGB(240, 240, 240));
        scene(target)();
    }
    int differ = 0;
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 200; x += 3) differ += GetWindowPixel(view.m_hWnd, x, y) != GetWindowPixel(direct.m_hWnd, x, y);
    EXPECT_EQ(differ, 0);
    // Guards against two equally blank windows: pixel (10, 15) is logical (45, 35) under the
    // origin (-35, -20), inside the first rectangle.
    EXPECT_EQ(GetWindowPixel(view.m_hWnd, 10, 15), RGB(200, 10, 10));
}

TEST_F(MemoryDCTest, APrintingTargetGetsNoBufferAndNoFill) {
    CBitmap page;
    {
        CClientDC screen(&view);
        page.CreateCompatibleBitmap(&screen, 50, 50);
    }
    CDC printer;
    printer.Attach(CreatePrintingDC(static_cast<HBITMAP>(page.m_hObject)));
    ASSERT_TRUE(printer.IsPrinting());
    printer.FillSolidRect(0, 0, 50, 50, RGB(1, 2, 3));
    {
        CMemoryDC dc(&printer, &slot, RGB(9, 9, 9), &view);
        EXPECT_FALSE(dc.IsBuffered());
        // Without a buffer the drawing goes straight to the printer's own handle. Pixel (30, 30)
        // below keeps its old colour, which shows that the background was not filled.
        EXPECT_EQ(dc.m_hDC, printer.m_hDC);
        dc.FillSolidRect(0, 0, 10, 10, RGB(200, 0, 0));
    }
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(printer.GetPixel(5, 5), RGB(200, 0, 0));
    EXPECT_EQ(printer.GetPixel(30, 30), RGB(1, 2, 3));
    printer.DeleteDC();
}

TEST_F(MemoryDCTest, AnEmptyClientAreaWorks) {
    view.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER);
    {
        CClientDC target(&view);
        CMemoryDC dc(&target, &slot, 0xFFFFFF, &view);
        dc.FillSolidRect(0, 0, 5, 5, 0);
    }
    // A client area of 0 x 0 still leaves a bitmap in the slot.
    EXPECT_NE(slot, nullptr);
}
