// PNG resources and image lists built from the compiled strips, at the DPI
// factor 1 and rescaled.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "control/HalcyrinApp.h"
#include "foundation/Bitmaps.h"
#include "support/Support.h"

namespace {

class ImageListResources : public testsupport::AppFixture {
protected:
    // The image drawn over white at (0, 0) of a fresh surface; its pixel at (x, y).
    COLORREF PixelOf(CImageList& list, int image, int x, int y) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap surface;
        surface.CreateCompatibleBitmap(&dc, 200, 200);
        CBitmap* old = dc.SelectObject(&surface);
        dc.FillSolidRect(0, 0, 200, 200, RGB(255, 255, 255));
        // Transparent pixels leave the white background, so a masked or missing pixel reads as
        // white and a half-transparent one as a mix.
        list.Draw(&dc, image, CPoint(0, 0), ILD_NORMAL);
        const COLORREF c = dc.GetPixel(x, y);
        // The surface is destroyed before the dc, because it was declared later, so it has to be
        // taken out of the dc first.
        dc.SelectObject(old);
        return c;
    }
    static CSize ImageSize(const CImageList& list) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(list, &cx, &cy);
        return CSize(cx, cy);
    }
};

TEST_F(ImageListResources, PngResourceDecodes) {
    HBITMAP strip = LoadPngResource(2019);
    ASSERT_NE(strip, nullptr);
    BITMAP bm{};
    ASSERT_TRUE(GetObject(strip, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, 101 * 16);
    EXPECT_EQ(bm.bmHeight, 16);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    DeleteObject(strip);
    EXPECT_EQ(LoadPngResource(2078), nullptr);   // missing
    EXPECT_EQ(LoadPngResource(9161), nullptr);   // a bitmap resource only
    EXPECT_EQ(LoadPngResource(44552), nullptr);  // a string
}

// The 32-bit straight pixel (0xAARRGGBB) of a bitmap.
uint32_t StripPixel(HBITMAP b, int x, int y) {
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    std::vector<uint32_t> px(size_t(bm.bmWidth) * bm.bmHeight);
    BITMAPINFO bi{};
    // The negative height asks for rows from the top down, so row y begins at y * bmWidth; rows of
    // 32-bit pixels have no padding.
    bi.bmiHeader = BITMAPINFOHEADER{40, bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, b, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    return px[size_t(y) * bm.bmWidth + x];
}

TEST_F(ImageListResources, CheckAndRadioStatesInButtonImageStateOrder) {
    HBITMAP strip = LoadPngResource(2071);
    ASSERT_NE(strip, nullptr);
    // States 0-7: bit 0 checked; 6 and 7 disabled. Images 0-7 check boxes, 8-15 radio buttons.
    for (int i = 0; i < 16; ++i) {
        // The darkest pixel inside the box: the tick or the dot.
        int level = 255;
        // The images are 13 pixels wide and stand side by side, so image 9 begins at x = 117. Only
        // the low byte, blue, is compared.
        for (int y = 4; y < 9; ++y)
            for (int x = 4; x < 9; ++x) level = std::min(level, int(StripPixel(strip, i * 13 + x, y) & 0xFF));
        // Image 13 is radio state 5: odd, so checked, and 13 % 8 = 5 is below 6, so enabled; its
        // dot must be darker than 60. Image 15 is state 7, checked and disabled, and must lie at a
        // middle level.
        const bool checked = i & 1, disabled = (i % 8) >= 6;
        if (!checked) EXPECT_GT(level, 200) << i;
        else if (disabled) EXPECT_TRUE(level > 60 && level < 200) << i;
        else EXPECT_LT(level, 60) << i;
    }
    // A radio button's corner is outside its circle: transparent.
    EXPECT_EQ(StripPixel(strip, 8 * 13, 0) >> 24, 0u);
    EXPECT_EQ(StripPixel(strip, 0, 0) >> 24, 255u);
    DeleteObject(strip);
    // The list header's boxes: 1 empty, 2 ticked.
    HBITMAP header = LoadPngResource(2023);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(StripPixel(header, 16 + 8, 8), 0xFFFFFFFFu);
    EXPECT_LT(StripPixel(header, 32 + 8, 9) & 0xFF, 100u);
    EXPECT_EQ(StripPixel(header, 16, 0) >> 24, 0u);
    DeleteObject(header);
}

TEST_F(ImageListResources, TheStripsOfTheSystemAtBothScales) {
    struct Strip {
        UINT id;
        int count, cy, cx;
    };
    // Height stands before width, as in the call below: 130 has images 32 wide and 80 high, which
    // become 48 by 120 at scale 1.5.
    const Strip strips[] = {{2019, 101, 16, 16}, {2073, 108, 16, 16}, {2071, 16, 13, 13},
                            {2023, 3, 16, 16},   {2022, 5, 16, 16},   {130, 2, 80, 32}};
    for (const double scale : {1.0, 1.5}) {
        theApp.m_fDpiScale = float(scale);
        for (const Strip& s : strips) {
            CImageList list;
            CreateImageListFromResource(list, s.id, s.count, s.cy, s.cx, true);
            EXPECT_EQ(list.GetImageCount(), s.count) << s.id << " at " << scale;
            // lround rounds halves away from zero: 13 * 1.5 = 19.5 gives 20.
            const CSize size(int(std::lround(s.cx * scale)), int(std::lround(s.cy * scale)));
            EXPECT_EQ(ImageSize(list), size) << s.id << " at " << scale;
        }
    }
}

TEST_F(ImageListResources, FlatColoursUnchangedAtOneAndScaledAtOneAndAHalf) {
    CImageList plain;
    CreateImageListFromResource(plain, 9160, 3, 16, 16, true);
    ASSERT_EQ(plain.GetImageCount(), 3);
    EXPECT_EQ(ImageSize(plain), CSize(16, 16));
    EXPECT_EQ(PixelOf(plain, 0, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(plain, 1, 15, 15), RGB(0, 255, 0));
    // In the strip, x = 16 is the first column of the green image 1; white shows that drawing
    // image 0 does not run on into it.
    EXPECT_EQ(PixelOf(plain, 0, 16, 0), RGB(255, 255, 255));  // nothing beyond the image
    // The strip has alpha, so no colour is masked; half-transparent blue over white.
    const COLORREF half = PixelOf(plain, 2, 8, 8);
    // Half of the white stays under the blue: red falls from 255 to about 127 and blue stays 255.
    // The tolerance allows for the rounding of the blend.
    EXPECT_NEAR(GetRValue(half), 127, 1);
    EXPECT_EQ(GetBValue(half), 255);

    theApp.m_fDpiScale = 1.5f;
    CImageList scaled;
    CreateImageListFromResource(scaled, 9160, 3, 16, 16, true);
    ASSERT_EQ(scaled.GetImageCount(), 3);
    EXPECT_EQ(ImageSize(scaled), CSize(24, 24));
    // The corners would show a neighbour's colour if the images were scaled as one strip and bled
    // into each other at the edges.
    for (const CPoint p : {CPoint(0, 0), CPoint(12, 12), CPoint(23, 23)}) {
        EXPECT_EQ(PixelOf(scaled, 0, p.x, p.y), RGB(255, 0, 0)) << p.x;
        EXPECT_EQ(PixelOf(scaled, 1, p.x, p.y), RGB(0, 255, 0)) << p.x;
        const COLORREF c = PixelOf(scaled, 2, p.x, p.y);
        EXPECT_NEAR(GetRValue(c), 127, 2) << p.x;
        EXPECT_EQ(GetBValue(c), 255) << p.x;
    }
    EXPECT_EQ(PixelOf(scaled, 0, 24, 0), RGB(255, 255, 255));

    // Without the scale flag the images keep their size at any factor.
    CImageList unscaled;
    CreateImageListFromResource(unscaled, 9160, 3, 16, 16, false);
    EXPECT_EQ(ImageSize(unscaled), CSize(16, 16));
    EXPECT_EQ(unscaled.GetImageCount(), 3);
}

TEST_F(ImageListResources, BitmapResourceWithTheTopLeftColourMasked) {
    for (const double scale : {1.0, 1.5}) {
        theApp.m_fDpiScale = float(scale);
        CImageList list;
        // A 40-pixel strip of 16-pixel images holds two.
        CreateImageListFromResource(list, 9161, 3, 16, 16, true);
        // 40 / 16 leaves two whole images and 8 pixels over; the count of 3 in the call is not
        // reached.
        ASSERT_EQ(list.GetImageCount(), 2) << scale;
        const int centre = int(std::lround(8 * scale));
        EXPECT_EQ(PixelOf(list, 0, 1, 1), RGB(255, 255, 255)) << scale;  // the masked surround
        EXPECT_EQ(PixelOf(list, 0, centre, centre), RGB(255, 0, 0)) << scale;
        // Blue is not the strip's top left colour, so it is drawn, while the same place in image 0
        // is masked.
        EXPECT_EQ(PixelOf(list, 1, 1, 1), RGB(0, 0, 255)) << scale;
    }
}

TEST_F(ImageListResources, MissingResourceLeavesTheListEmptyAndAListIsBuiltOnce) {
    for (const double scale : {1.0, 1.5}) {
        theApp.m_fDpiScale = float(scale);
        CImageList missing;
        // The flag is off at 1.0 and on at 1.5, so the test covers a call without scaling and one
        // with it. The list is created without images, and its handle is still not null.
        CreateImageListFromResource(missing, 2078, 7, 14, 15, scale != 1.0);
        ASSERT_NE(missing.GetSafeHandle(), nullptr) << scale;
        EXPECT_EQ(missing.GetImageCount(), 0) << scale;
    }
    theApp.m_fDpiScale = 1.0f;
    CImageList list;
    CreateImageListFromResource(list, 9160, 3, 16, 16, true);
    const HIMAGELIST first = list.GetSafeHandle();
    // A list that already has a handle is left alone: 9161 would have masked the corner of image 0
    // to white, but the red of 9160 is still there.
    CreateImageListFromResource(list, 9161, 2, 16, 16, true);
    EXPECT_EQ(list.GetSafeHandle(), first);
    EXPECT_EQ(list.GetImageCount(), 3);
    EXPECT_EQ(PixelOf(list, 0, 0, 0), RGB(255, 0, 0));
}

}  // namespace
