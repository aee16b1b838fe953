// Pixel rules of the drawing layer: shapes, lines, pens, brushes, clipping,
// coordinates, saved states and copies between bitmaps.

#include <gtest/gtest.h>

#include "platform/base/Settings.h"
#include "platform/draw/DC.h"
#include "platform/draw/Gdiplus.h"

namespace {

// Draws into small bitmaps held in memory and reads single pixels back, so each rule is pinned by
// exact coordinates and colours and not only by return values. The fixture hands a test a fresh
// white canvas; the test selects its pens, brushes, clip or transform, draws, and probes points on
// both sides of an edge. Blit tests add a second DC as the source. Tools a test selects are its
// own locals, so they have to leave the DC before the test body ends. The last test needs no
// canvas and changes a process-wide setting, which it has to clear again.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A memory DC over a white 64 x 64 bitmap.
class Canvas : public ::testing::Test {
protected:
    // The order matters: the bitmap is made to match the DC, and the fill paints whichever bitmap
    // is selected at that moment. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, 64, 64));
        old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, 64, 64, kWhite);
    }
    // Members are destroyed in reverse order, so bmp goes before dc. Selecting the earlier bitmap
    // first keeps bmp from being deleted while the DC still holds it.
    void TearDown() override { dc.SelectObject(old); }
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
};

struct Probe {
    int x, y;
    COLORREF colour;
};

// Uses EXPECT, so one run reports every wrong pixel of the list. The label tells apart several
// calls within one test, because a failure is reported at the line in here.
void ExpectProbes(const CDC& dc, const std::vector<Probe>& probes, const char* what) {
    for (const Probe& p : probes)
        EXPECT_EQ(dc.GetPixel(p.x, p.y), p.colour) << what << " at (" << p.x << ", " << p.y << ")";
}

TEST_F(Canvas, RectangleLeavesRightAndBottomEdgesOut) {
    CPen pen(PS_SOLID, 1, kRed);
    CBrush brush(kBlue);
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    // The box 2..12 covers pixels 2 to 11 each way. The pen takes the outermost ring, which leaves
    // 3 to 10 for the brush.
    dc.Rectangle(2, 2, 12, 12);
    ExpectProbes(dc, {{2, 2, kRed}, {11, 2, kRed}, {11, 11, kRed}, {2, 11, kRed}, {12, 5, kWhite}, {5, 12, kWhite},
                      {3, 3, kBlue}, {10, 10, kBlue}, {1, 1, kWhite}},
                 "pen and brush");
    // Without a pen the fill is one pixel smaller, as on the platform.
    dc.SelectStockObject(NULL_PEN);
    // The box 20..30 by 2..12 fills only columns 20 to 28 and rows 2 to 10, so column 29 and row
    // 11 stay white.
    dc.Rectangle(20, 2, 30, 12);
    ExpectProbes(dc, {{20, 2, kBlue}, {28, 10, kBlue}, {29, 5, kWhite}, {25, 11, kWhite}}, "null pen");
    dc.SelectObject(&pen);
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(40, 2, 50, 12);
    ExpectProbes(dc, {{40, 2, kRed}, {49, 11, kRed}, {45, 6, kWhite}}, "null brush");
    // The pen and brush above are destroyed at the end of this body, before TearDown, so stock
    // objects have to take their place in the DC first.
    dc.SelectStockObject(BLACK_PEN);
    dc.SelectStockObject(WHITE_BRUSH);
}

TEST_F(Canvas, FillRectAndLineEndPoint) {
    CBrush brush(kBlue);
    // Right and bottom are exclusive: columns 5 to 8 and rows 5 to 7, which is 4 x 3 pixels.
    const CRect r(5, 5, 9, 8);
    dc.FillRect(&r, &brush);
    ExpectProbes(dc, {{5, 5, kBlue}, {8, 7, kBlue}, {9, 7, kWhite}, {8, 8, kWhite}, {4, 5, kWhite}}, "FillRect");
    CPen pen(PS_SOLID, 0, kRed);
    CPen* was = dc.SelectObject(&pen);
    dc.MoveTo(10, 20);
    // The end point is not painted: 10 to 20 inks pixels 10 to 19. A following LineTo starts at 20
    // and paints it, so joined lines do not draw the shared pixel twice.
    dc.LineTo(20, 20);
    ExpectProbes(dc, {{10, 20, kRed}, {19, 20, kRed}, {20, 20, kWhite}}, "horizontal");
    dc.MoveTo(30, 30);
    dc.LineTo(35, 35);
    ExpectProbes(dc, {{30, 30, kRed}, {34, 34, kRed}, {35, 35, kWhite}}, "diagonal");
    // The current position does move to the end point, although that pixel was left white.
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(35, 35));
    dc.SelectObject(was);
}

TEST_F(Canvas, EllipseTouchesItsBoxInside) {
    CPen pen(PS_SOLID, 1, kRed);
    CBrush brush(kBlue);
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    // The box holds columns 10 to 30 and rows 10 to 20. Both counts are odd, so there is an exact
    // middle at (20, 15) and the outline meets each side of the box at its middle pixel.
    dc.Ellipse(10, 10, 31, 21);
    ExpectProbes(dc, {{10, 15, kRed}, {30, 15, kRed}, {20, 10, kRed}, {20, 20, kRed}, {31, 15, kWhite}, {20, 21, kWhite},
                      {20, 15, kBlue}, {10, 10, kWhite}},
                 "ellipse");
    dc.SelectStockObject(BLACK_PEN);
    dc.SelectStockObject(WHITE_BRUSH);
}

TEST_F(Canvas, PolygonFillModes) {
    // A five-pointed star: its centre is inside by winding, outside by alternation.
    const POINT star[5] = {{32, 2}, {50, 58}, {4, 22}, {60, 22}, {14, 58}};
    CBrush brush(kBlue);
    dc.SelectObject(&brush);
    dc.SelectStockObject(NULL_PEN);
    // The star's edges go round the centre twice. Two is even, so ALTERNATE leaves the centre out,
    // while the tip at (32, 10) is enclosed once and gets filled.
    dc.SetPolyFillMode(ALTERNATE);
    dc.Polygon(star, 5);
    EXPECT_EQ(dc.GetPixel(32, 34), kWhite);
    EXPECT_EQ(dc.GetPixel(32, 10), kBlue);
    dc.SetPolyFillMode(WINDING);
    // Painted over the first star. The centre was just seen to be white, so blue there can come
    // only from this WINDING fill.
    dc.Polygon(star, 5);
    EXPECT_EQ(dc.GetPixel(32, 34), kBlue);
    dc.SelectStockObject(BLACK_PEN);
    dc.SelectStockObject(WHITE_BRUSH);
}

TEST_F(Canvas, CosmeticDotPenRunsOfThree) {
    CPen pen(PS_DOT, 1, kRed);
    dc.SelectObject(&pen);
    dc.MoveTo(0, 5);
    // The line ends well past the 12 pixels read below, so its end cannot disturb the pattern.
    dc.LineTo(30, 5);
    std::string runs;
    // Collecting the row in a string shows the whole pattern when the test fails. Twelve pixels
    // hold two periods of three on and three off.
    for (int x = 0; x < 12; ++x) runs += dc.GetPixel(x, 5) == kRed ? 'x' : '.';
    EXPECT_EQ(runs, "xxx...xxx...");
    dc.SelectStockObject(BLACK_PEN);
}

TEST_F(Canvas, DiagonalHatchesContinueAcrossFillsWithTheBrushOrigin) {
    for (int hatch : {HS_FDIAGONAL, HS_BDIAGONAL}) {
        // The second hatch style needs a clean canvas again, or the ink of the first would be
        // compared as well.
        dc.FillSolidRect(0, 0, 64, 64, kWhite);
        CBrush brush(hatch, kRed);
        dc.SetBkMode(TRANSPARENT);
        // The two fills meet at x = 13. A pattern with an even period that started afresh at this
        // odd column would not match the fill made in one piece.
        const CRect left(0, 0, 13, 16), right(13, 0, 26, 16);
        dc.SetBrushOrg(0, 0);
        dc.FillRect(&left, &brush);
        dc.FillRect(&right, &brush);
        // The same fill in one go is identical: the pattern is anchored, not restarted.
        CBitmap other;
        other.CreateCompatibleBitmap(&dc, 64, 64);
        CDC dc2;
        dc2.CreateCompatibleDC(&dc);
        CBitmap* o2 = dc2.SelectObject(&other);
        dc2.FillSolidRect(0, 0, 64, 64, kWhite);
        dc2.SetBkMode(TRANSPARENT);
        const CRect both(0, 0, 26, 16);
        dc2.FillRect(&both, &brush);
        int inked = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 26; ++x) {
                // ASSERT stops at the first difference instead of reporting up to 26 x 16 = 416
                // pixels.
                ASSERT_EQ(dc.GetPixel(x, y), dc2.GetPixel(x, y)) << hatch << " at " << x << "," << y;
                inked += dc.GetPixel(x, y) == kRed;
            }
        // Two blank canvases would also be equal, so this makes sure that the hatch was really
        // drawn.
        EXPECT_GT(inked, 40);
        // Moving the origin moves the pattern by as many pixels.
        dc2.FillSolidRect(0, 0, 64, 64, kWhite);
        // Only dc2 gets the new origin; dc keeps the unshifted pattern as the reference. Pixel x
        // now has to equal the old pixel x - 1, which is why the loop starts at 1.
        dc2.SetBrushOrg(1, 0);
        dc2.FillRect(&both, &brush);
        for (int y = 0; y < 16; ++y)
            for (int x = 1; x < 26; ++x) ASSERT_EQ(dc2.GetPixel(x, y), dc.GetPixel(x - 1, y)) << hatch;
        dc2.SelectObject(o2);
    }
}

TEST_F(Canvas, DcBrushAndStockObjects) {
    dc.SelectStockObject(DC_BRUSH);
    // The colour is set after the brush was selected and still applies, because the stock DC brush
    // takes its colour from the DC when it paints.
    dc.SetDCBrushColor(RGB(10, 200, 30));
    dc.SelectStockObject(NULL_PEN);
    dc.Rectangle(0, 0, 10, 10);
    EXPECT_EQ(dc.GetPixel(4, 4), RGB(10, 200, 30));
    // Stock objects survive deletion.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
}

TEST_F(Canvas, StaleHandlesFailWithoutCrashing) {
    // The handle value is kept after its object is gone. Each later call has to answer with its
    // own failure value: 0, null, FALSE or CLR_INVALID.
    HBRUSH b = CreateSolidBrush(kRed);
    ASSERT_TRUE(DeleteObject(b));
    const RECT r{0, 0, 4, 4};
    EXPECT_EQ(FillRect(dc, &r, b), 0);
    EXPECT_EQ(SelectObject(dc, b), nullptr);
    EXPECT_FALSE(DeleteObject(b));
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    EXPECT_EQ(GetPixel(gone, 0, 0), CLR_INVALID);
    EXPECT_FALSE(Rectangle(gone, 0, 0, 4, 4));
}

TEST_F(Canvas, SelectObjectReturnsThePreviousObject) {
    CPen a(PS_SOLID, 1, kRed), b(PS_SOLID, 1, kBlue);
    CPen* first = dc.SelectObject(&a);
    ASSERT_NE(first, nullptr);
    // The default pen has no CPen of the test's own, so only its handle can be compared. For a pen
    // the test selected, the very same CPen comes back, as the next line checks.
    EXPECT_EQ(first->m_hObject, GetStockObject(BLACK_PEN));
    EXPECT_EQ(dc.SelectObject(&b), &a);
    dc.SelectObject(first);
}

TEST_F(Canvas, SaveAndRestoreState) {
    dc.SetTextColor(kRed);
    // Red is set before the save and blue after it, so reading red later proves that the saved
    // value came back.
    const int level = dc.SaveDC();
    dc.SetTextColor(kBlue);
    dc.SetViewportOrg(5, 5);
    // The clip is given in logical units after the origin has moved, so it covers device pixels 5
    // and 6 each way. The fill at (10, 10) further down would be lost if this clip stayed.
    dc.IntersectClipRect(0, 0, 2, 2);
    EXPECT_TRUE(dc.RestoreDC(level));
    EXPECT_EQ(dc.GetTextColor(), kRed);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(0, 0));
    dc.FillSolidRect(10, 10, 1, 1, kBlue);
    EXPECT_EQ(dc.GetPixel(10, 10), kBlue);  // the clip went with the state
    // Restoring used up the saved level, so the same number cannot be restored twice.
    EXPECT_FALSE(dc.RestoreDC(level));
}

TEST_F(Canvas, TwoRectangleClipRegion) {
    CRgn a, b, both;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(20, 0, 30, 10);
    // CombineRgn writes into a region that already exists, so an empty one is made first to
    // receive the result.
    both.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(both.CombineRgn(&a, &b, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(both.PtInRegion(25, 5));
    EXPECT_FALSE(both.PtInRegion(15, 5));
    dc.SelectClipRgn(&both);
    // The fill also runs over the gap at columns 10 to 19 and over rows 10 and 11, where the clip
    // has to hold it back.
    dc.FillSolidRect(0, 0, 40, 12, kBlue);
    // Pixels outside the clip cannot be read through it.
    EXPECT_EQ(dc.GetPixel(15, 5), CLR_INVALID);
    CRect box;
    EXPECT_EQ(dc.GetClipBox(&box), COMPLEXREGION);
    // The clip box is the bounding box, so it spans the gap although no pixel there belongs to the
    // clip.
    EXPECT_EQ(box, CRect(0, 0, 30, 10));
    dc.ExcludeClipRect(0, 0, 5, 10);
    dc.FillSolidRect(0, 20, 40, 10, kRed);  // outside the clip entirely
    EXPECT_EQ(dc.GetPixel(2, 22), CLR_INVALID);
    CRgn diff;
    diff.CreateRectRgn(0, 0, 0, 0);
    // Taking a away from the pair leaves just b, and so does the intersection with b. The result
    // type shows that it has come down to a single rectangle.
    EXPECT_EQ(diff.CombineRgn(&both, &a, RGN_DIFF), SIMPLEREGION);
    EXPECT_EQ(diff.CombineRgn(&both, &b, RGN_AND), SIMPLEREGION);
    // The clip has to go before the probes, since GetPixel answers CLR_INVALID for the points
    // outside it.
    dc.SelectClipRgn(nullptr);
    ExpectProbes(dc, {{5, 5, kBlue}, {25, 5, kBlue}, {15, 5, kWhite}, {35, 5, kWhite}, {5, 11, kWhite}, {2, 22, kWhite}}, "clip");
}

TEST_F(Canvas, ViewportOriginAndTransforms) {
    dc.SetViewportOrg(10, 20);
    CPoint p(15, 25);
    // Device to logical subtracts the origin: 15 - 10 = 5 and 25 - 20 = 5.
    dc.DPtoLP(&p);
    EXPECT_EQ(p, CPoint(5, 5));
    dc.LPtoDP(&p);
    EXPECT_EQ(p, CPoint(15, 25));
    dc.FillSolidRect(0, 0, 1, 1, kRed);
    // GetPixel takes logical coordinates too, so the origin is reset before the pixel is looked up
    // at its device position.
    dc.SetViewportOrg(0, 0);
    EXPECT_EQ(dc.GetPixel(10, 20), kRed);
    // Extents are kept but do nothing in MM_TEXT; other map modes are refused.
    dc.SetWindowExt(10, 10);
    EXPECT_EQ(dc.GetWindowExt(), CSize(10, 10));
    EXPECT_EQ(dc.SetMapMode(MM_ANISOTROPIC), 0);
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    // A world transform of 90 degrees about (10, 20): (15, 20) lands on (10, 25).
    EXPECT_EQ(dc.SetGraphicsMode(GM_ADVANCED), GM_COMPATIBLE);
    // With x' = x * eM11 + y * eM21 + eDx and y' = x * eM12 + y * eM22 + eDy, the point (15, 20)
    // gives -20 + 30 = 10 and 15 + 10 = 25.
    const XFORM x{0, 1, -1, 0, 30, 10};
    EXPECT_TRUE(dc.SetWorldTransform(&x));
    dc.SetPixel(15, 20, kBlue);
    // On the platform the graphics mode can return to GM_COMPATIBLE only while the transform is
    // the identity, so the reset comes first.
    dc.ModifyWorldTransform(nullptr, MWT_IDENTITY);
    dc.SetGraphicsMode(GM_COMPATIBLE);
    EXPECT_EQ(dc.GetPixel(10, 25), kBlue);
}

TEST_F(Canvas, RasterOperations) {
    EXPECT_TRUE(dc.PatBlt(0, 0, 4, 4, BLACKNESS));
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(0, 0, 0));
    EXPECT_TRUE(dc.PatBlt(0, 0, 4, 4, WHITENESS));
    EXPECT_EQ(dc.GetPixel(3, 3), kWhite);
    // PATINVERT would mix the brush with the pixels already there. The call reports failure for
    // it, as BitBlt does for SRCPAINT below.
    EXPECT_FALSE(dc.PatBlt(0, 0, 4, 4, PATINVERT));
    CDC src;
    src.CreateCompatibleDC(&dc);
    EXPECT_FALSE(dc.BitBlt(0, 0, 4, 4, &src, 0, 0, SRCPAINT));
}

TEST_F(Canvas, PathWithArcTo) {
    // A shape with the two top corners rounded, as the item views draw it.
    CPen pen(PS_SOLID, 1, kRed);
    CBrush brush(kBlue);
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    // Counter-clockwise by default: the top corners turn clockwise on the screen.
    EXPECT_EQ(dc.SetArcDirection(AD_CLOCKWISE), AD_COUNTERCLOCKWISE);
    // Up to EndPath the calls only record an outline; nothing is painted before StrokeAndFillPath.
    dc.BeginPath();
    dc.MoveTo(10, 40);
    dc.LineTo(10, 20);
    // The box is a 21-pixel circle, and the two points pick its left and top extremes. Clockwise,
    // that is the short quarter over the corner; the other direction would take the long way
    // round.
    dc.ArcTo(10, 10, 31, 31, 10, 20, 20, 10);
    dc.LineTo(40, 10);
    dc.ArcTo(30, 10, 51, 31, 40, 10, 50, 20);
    dc.LineTo(50, 40);
    // Adds the bottom edge from (50, 40) back to the start at (10, 40).
    dc.CloseFigure();
    dc.EndPath();
    EXPECT_TRUE(dc.StrokeAndFillPath());
    ExpectProbes(dc, {{30, 25, kBlue}, {30, 10, kRed}, {10, 30, kRed}, {11, 11, kWhite}, {49, 11, kWhite}}, "rounded top");
    EXPECT_FALSE(dc.StrokePath());  // the path is used up
    dc.SetArcDirection(AD_COUNTERCLOCKWISE);
    dc.SelectStockObject(BLACK_PEN);
    dc.SelectStockObject(WHITE_BRUSH);
}

class Blits : public Canvas {
protected:
    // The base part has to run first, because src is made compatible with dc. TearDown looks after
    // dc only, so each test puts back whatever it selected into src.
    void SetUp() override {
        Canvas::SetUp();
        src.CreateCompatibleDC(&dc);
    }
    CDC src;
};

TEST_F(Blits, HalftoneStretchOfACheckerGivesGrey) {
    CBitmap checker;
    checker.CreateCompatibleBitmap(&dc, 2, 2);
    CBitmap* o = src.SelectObject(&checker);
    src.SetPixel(0, 0, RGB(0, 0, 0));
    src.SetPixel(1, 1, RGB(0, 0, 0));
    src.SetPixel(1, 0, kWhite);
    src.SetPixel(0, 1, kWhite);
    // HALFTONE averages the source pixels: two black and two white give 255 * 2 / 4 = 127.5, hence
    // the tolerance around 128.
    dc.SetStretchBltMode(HALFTONE);
    dc.StretchBlt(0, 0, 1, 1, &src, 0, 0, 2, 2, SRCCOPY);
    const COLORREF c = dc.GetPixel(0, 0);
    EXPECT_NEAR(GetRValue(c), 128, 2);
    EXPECT_NEAR(GetGValue(c), 128, 2);
    dc.SetStretchBltMode(COLORONCOLOR);
    // Without averaging, each source pixel becomes a 2 x 2 block: (6, 0) shows source (1, 0),
    // white, and (7, 3) shows source (1, 1), black.
    dc.StretchBlt(4, 0, 4, 4, &src, 0, 0, 2, 2, SRCCOPY);
    ExpectProbes(dc, {{4, 0, RGB(0, 0, 0)}, {5, 1, RGB(0, 0, 0)}, {6, 0, kWhite}, {7, 3, RGB(0, 0, 0)}}, "nearest");
    src.SelectObject(o);
}

TEST_F(Blits, TransparentAndAlphaBlend) {
    CBitmap b;
    b.CreateCompatibleBitmap(&dc, 4, 1);
    CBitmap* o = src.SelectObject(&b);
    // This colour is the key for TransparentBlt, so only pixel 1 is copied and the others keep the
    // blue beneath them.
    src.FillSolidRect(0, 0, 4, 1, RGB(255, 0, 255));
    src.SetPixel(1, 0, kRed);
    dc.FillSolidRect(0, 0, 8, 8, kBlue);
    dc.TransparentBlt(0, 0, 4, 1, &src, 0, 0, 4, 1, RGB(255, 0, 255));
    ExpectProbes(dc, {{0, 0, kBlue}, {1, 0, kRed}, {2, 0, kBlue}}, "transparent");
    src.SelectObject(o);

    // Premultiplied 50 % red over blue.
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, 1, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP half = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(half, nullptr);
    *static_cast<uint32_t*>(bits) = 0x80800000u;
    HGDIOBJ o2 = SelectObject(src, half);
    // The constant alpha of 255 leaves the pixel's own alpha of 0x80 in charge. Red comes out as
    // 128 + 0, and blue as 255 * (255 - 128) / 255 = 127.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(dc.AlphaBlend(4, 4, 1, 1, &src, 0, 0, 1, 1, blend));
    const COLORREF c = dc.GetPixel(4, 4);
    EXPECT_NEAR(GetRValue(c), 128, 1);
    EXPECT_EQ(GetGValue(c), 0);
    EXPECT_NEAR(GetBValue(c), 127, 1);
    // No wrapper owns this handle, so it is deselected and then deleted by hand.
    SelectObject(src, o2);
    DeleteObject(half);
}

TEST_F(Blits, DibSectionsInEveryDepthAndRowOrder) {
    struct Case {
        int bpp;
        bool topDown;
    };
    for (const Case c : {Case{1, false}, Case{4, true}, Case{8, false}, Case{16, true}, Case{24, false}, Case{24, true}, Case{32, false}}) {
        // BITMAPINFO declares just one colour entry, so the buffer adds room for a palette of 256
        // entries of 4 bytes after the 40-byte header.
        std::vector<uint8_t> info(40 + 256 * 4, 0);
        auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
        bi->bmiHeader = BITMAPINFOHEADER{40, 3, c.topDown ? -2 : 2, 1, WORD(c.bpp), BI_RGB, 0, 0, 0, 0, 0};
        bi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
        bi->bmiColors[1] = RGBQUAD{0, 0, 255, 0};  // red
        void* bits = nullptr;
        HBITMAP b = CreateDIBSection(dc, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(b, nullptr) << c.bpp;
        BITMAP bm{};
        ASSERT_EQ(GetObject(b, sizeof bm, &bm), int(sizeof bm));
        // Rows are padded to 4 bytes: three pixels at 24 bits take 9 bytes and fill 12.
        EXPECT_EQ(bm.bmWidthBytes % 4, 0);
        EXPECT_EQ(bm.bmBitsPixel, c.bpp);
        EXPECT_EQ(bm.bmBits, bits);
        HGDIOBJ o = SelectObject(src, b);
        src.SetPixel(0, 0, kRed);  // the top row
        // The top row is first in memory only for a top-down DIB.
        const uint8_t* row = static_cast<const uint8_t*>(bits) + (c.topDown ? 0 : bm.bmWidthBytes);
        // The leftmost pixel sits in the highest bits of the first byte at 1 and 4 bits, and
        // palette entry 1 is red. At 16 bits red is bits 10 to 14, found in the second byte; at 24
        // and 32 bits the bytes run blue, green, red.
        const bool set = c.bpp == 1 ? (row[0] & 0x80) != 0 : c.bpp == 4 ? (row[0] >> 4) == 1 : c.bpp == 8 ? row[0] == 1
                         : c.bpp == 16 ? (row[1] & 0x7C) == 0x7C : row[2] == 255;
        EXPECT_TRUE(set) << c.bpp << (c.topDown ? " top-down" : " bottom-up");
        dc.BitBlt(0, 0, 3, 2, &src, 0, 0, SRCCOPY);
        EXPECT_EQ(dc.GetPixel(0, 0), kRed) << c.bpp;
        SelectObject(src, o);
        DeleteObject(b);
    }
}

TEST_F(Blits, CompatibleBitmapOfZeroSizeIsOneByOne) {
    CBitmap b;
    ASSERT_TRUE(b.CreateCompatibleBitmap(&dc, 0, 0));
    BITMAP bm{};
    b.GetBitmap(&bm);
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    // The setter returns the previous dimension, zero at first. 0x00100020 needs more than 16
    // bits, so a shortened copy would show up in the next check.
    EXPECT_EQ(b.SetBitmapDimension(0x00100020, 0x1000000), CSize(0, 0));
    EXPECT_EQ(b.GetBitmapDimension(), CSize(0x00100020, 0x1000000));
}

TEST_F(Canvas, GdiplusSmoothShapesAndDashes) {
    // The Graphics draws into the bitmap selected in dc, so its results can be read back with
    // dc.GetPixel.
    Gdiplus::Graphics g(dc);
    EXPECT_EQ(g.SetPageUnit(Gdiplus::UnitPixel), Gdiplus::Ok);
    EXPECT_EQ(g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias), Gdiplus::Ok);
    Gdiplus::SolidBrush red(Gdiplus::Color(255, 0, 0));
    g.FillEllipse(&red, 10.0f, 10.0f, 20.0f, 20.0f);
    EXPECT_EQ(dc.GetPixel(20, 20), kRed);
    EXPECT_EQ(dc.GetPixel(9, 20), kWhite);
    // The edge is blended, not cut: some pixel near it is neither colour.
    bool partial = false;
    for (int x = 8; x < 14; ++x)
        for (int y = 12; y < 18; ++y) {
            const COLORREF c = dc.GetPixel(x, y);
            partial |= c != kRed && c != kWhite;
        }
    EXPECT_TRUE(partial);
    Gdiplus::Pen pen(Gdiplus::Color(0, 0, 0), 1.0f);
    const Gdiplus::REAL pattern[2] = {4, 4};
    EXPECT_EQ(pen.SetDashPattern(pattern, 2), Gdiplus::Ok);
    // Smoothing goes off again so that the dash pixels are pure black or white and can be compared
    // exactly.
    g.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    // The pattern counts in pen widths, here one pixel: 0 to 3 are black, 4 to 7 a gap, and 8 to
    // 11 black again. The probes at 1, 5 and 9 fall inside these runs.
    g.DrawLine(&pen, 0, 40, 40, 40);
    EXPECT_EQ(dc.GetPixel(1, 40), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(5, 40), kWhite);
    EXPECT_EQ(dc.GetPixel(9, 40), RGB(0, 0, 0));
    const Gdiplus::REAL bad[1] = {0};
    EXPECT_EQ(pen.SetDashPattern(bad, 1), Gdiplus::InvalidParameter);
    // Reading the status also clears it, so the second read gives Ok.
    EXPECT_EQ(pen.GetLastStatus(), Gdiplus::InvalidParameter);
    EXPECT_EQ(pen.GetLastStatus(), Gdiplus::Ok);
}

TEST(DrawMetrics, ScaleWithTheDpiSetting) {
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
    // From here the scale is 144 / 96 = 1.5, so the scroll bar's 17 becomes 25.5.
    SetSettingOverride(L"SCREEN_DPI", L"144");
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 26);  // 25.5 rounds away from zero
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 2);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 144);
    EXPECT_EQ(dc.GetDeviceCaps(NUMCOLORS), -1);
    // The override would otherwise reach later tests. The checks above are EXPECTs, so a failing
    // one does not skip this line.
    ClearSettingOverride(L"SCREEN_DPI");
    // 3 / 2 = 1.5 becomes 2 and -1.5 becomes -2: halves round away from zero. A zero divisor
    // yields -1.
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

}  // namespace
