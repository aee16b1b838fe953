// Bitmaps and drawing: the drawing tag, alpha analysis, DrawBitmapEx and
// DrawDibInRect, packed DIBs, scaled and greyed copies, blending, rotation and
// dashed pens.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "control/HalcyrinApp.h"
#include "foundation/Bitmaps.h"
#include "support/Support.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

HBITMAP NewDib32(int w, int h, uint32_t** bits) {
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    *bits = static_cast<uint32_t*>(p);
    return b;
}

std::vector<uint32_t> Pixels32(HBITMAP b) {
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    std::vector<uint32_t> px(size_t(bm.bmWidth) * bm.bmHeight);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, b, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    return px;
}

class BitmapDrawing : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dc.CreateCompatibleDC(nullptr);
        target.CreateCompatibleBitmap(&dc, 100, 100);
        old = dc.SelectObject(&target);
        dc.FillSolidRect(0, 0, 100, 100, kWhite);
    }
    void TearDown() override {
        dc.SelectObject(old);
        AppFixture::TearDown();
    }
    CRect Ink() const {
        CRect r(1000, 1000, -1, -1);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (dc.GetPixel(x, y) != kWhite) {
                    r.left = std::min<int>(r.left, x);
                    r.top = std::min<int>(r.top, y);
                    r.right = std::max<int>(r.right, x + 1);
                    r.bottom = std::max<int>(r.bottom, y + 1);
                }
        return r.right < 0 ? CRect() : r;
    }
    CDC dc;
    CBitmap target;
    CBitmap* old = nullptr;
};

TEST(BitmapTag, StoredInTheDimensionAndValidOnlyWithBit24) {
    CBitmap b;
    b.CreateBitmap(4, 4, 1, 32, nullptr);
    SetBitmapTag(b, kTagTransparent | 0x00ABCDEF, RGB(1, 2, 3), 32, 16);
    DWORD flags = 0;
    COLORREF colour = 0;
    int w = 0, h = 0;
    ASSERT_TRUE(GetBitmapDrawInfo(b, &flags, &colour, &w, &h));
    EXPECT_EQ(flags, kTagTransparent | kTagValid);
    EXPECT_EQ(colour, RGB(1, 2, 3));
    EXPECT_EQ(CSize(w, h), CSize(32, 16));
    EXPECT_EQ(GetBitmapSize(b), CSize(32, 16));
    EXPECT_EQ(b.GetBitmapDimension(), CSize(0x00200010, int(kTagValid | kTagTransparent | 0x030201)));
    b.SetBitmapDimension(0x00200010, int(0x10000000u | kTagValid));  // a high bit set: invalid
    EXPECT_FALSE(GetBitmapDrawInfo(b, &flags, &colour, &w, &h));
    EXPECT_EQ(flags | colour | DWORD(w) | DWORD(h), 0u);
    EXPECT_EQ(GetBitmapSize(b), CSize(4, 4));
}

TEST_F(BitmapDrawing, AnalyseAlphaOnceAndDrawOpaqueOrBlended) {
    uint32_t* px = nullptr;
    HBITMAP opaque = NewDib32(2, 2, &px);
    for (int i = 0; i < 4; ++i) px[i] = 0xFF00FF00u;
    AnalyseBitmapAlpha(dc, opaque);
    DWORD flags = 0;
    GetBitmapDrawInfo(opaque, &flags, nullptr, nullptr, nullptr);
    EXPECT_EQ(flags, kTagValid | kTagAnalysed);  // all 255: no alpha bit

    HBITMAP alpha = NewDib32(2, 1, &px);
    px[0] = 0xFFFF0000u;
    px[1] = 0x80FF0000u;  // straight half-transparent red
    AnalyseBitmapAlpha(dc, alpha);
    GetBitmapDrawInfo(alpha, &flags, nullptr, nullptr, nullptr);
    EXPECT_EQ(flags, kTagValid | kTagAnalysed | kTagAlpha);
    EXPECT_EQ(Pixels32(alpha)[1], 0x80800000u);  // premultiplied
    AnalyseBitmapAlpha(dc, alpha);
    EXPECT_EQ(Pixels32(alpha)[1], 0x80800000u);  // and only once
    DrawBitmapEx(dc, alpha, 10, 10, 2, 1, 0);
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 0, 0));
    const COLORREF blended = dc.GetPixel(11, 10);
    EXPECT_NEAR(GetRValue(blended), 255, 1);
    EXPECT_NEAR(GetGValue(blended), 127, 1);

    // A tag with the transparent bit is never analysed.
    HBITMAP keyed = NewDib32(2, 1, &px);
    px[0] = 0x10FF00FFu;
    px[1] = 0x20000000u;
    SetBitmapTag(keyed, kTagTransparent, RGB(255, 0, 255), 0, 0);
    AnalyseBitmapAlpha(dc, keyed);
    GetBitmapDrawInfo(keyed, &flags, nullptr, nullptr, nullptr);
    EXPECT_EQ(flags, kTagValid | kTagTransparent);
    DrawBitmapEx(dc, keyed, 20, 20, 2, 1, 0);
    EXPECT_EQ(dc.GetPixel(20, 20), kWhite);
    EXPECT_EQ(dc.GetPixel(21, 20), RGB(0, 0, 0));
    DeleteObject(opaque);
    DeleteObject(alpha);
    DeleteObject(keyed);
}

TEST_F(BitmapDrawing, ShrinkAndCentreKeepsTheAspect) {
    uint32_t* px = nullptr;
    HBITMAP b = NewDib32(100, 50, &px);
    for (int i = 0; i < 5000; ++i) px[i] = 0xFF0000FFu;
    DrawBitmapEx(dc, b, 0, 0, 40, 40, kDrawShrink | kDrawCentre);
    EXPECT_EQ(Ink(), CRect(0, 10, 40, 30));
    DeleteObject(b);
}

struct Dest : CBitmapDrawObject {
    HBITMAP bitmap;
    HBITMAP GetDestinationBitmap() override { return bitmap; }
};

TEST_F(BitmapDrawing, AlphaDrawIntoADestinationBitmapKeepsItVisible) {
    uint32_t* dbits = nullptr;
    HBITMAP dest = NewDib32(4, 1, &dbits);  // all alpha 0
    CDC ddc;
    ddc.CreateCompatibleDC(nullptr);
    HGDIOBJ o = SelectObject(ddc, dest);
    uint32_t* px = nullptr;
    HBITMAP img = NewDib32(2, 1, &px);
    px[0] = 0x80800000u;
    px[1] = 0x00000000u;
    SetBitmapTag(img, kTagAnalysed | kTagAlpha, 0, 0, 0);
    Dest d;
    d.bitmap = dest;
    DrawBitmapEx(ddc, img, 0, 0, 2, 1, 0, &d);
    SelectObject(ddc, o);
    const auto out = Pixels32(dest);
    EXPECT_EQ(out[0] >> 24, 255u);  // made opaque, then blended over
    EXPECT_EQ(out[2] >> 24, 255u);
    DeleteObject(img);
    DeleteObject(dest);
}

TEST_F(BitmapDrawing, DrawDibInRectScalesByTheDpiFactor) {
    CBitmap b;
    b.CreateCompatibleBitmap(&dc, 20, 10);
    CDC s;
    s.CreateCompatibleDC(&dc);
    CBitmap* o = s.SelectObject(&b);
    s.FillSolidRect(0, 0, 20, 10, RGB(0, 0, 255));
    s.SelectObject(o);
    SetDpi(144);
    CRect r(5, 5, 95, 95);
    DrawDibInRect(dc, b, &r, 0);
    EXPECT_EQ(r, CRect(5, 5, 35, 20));  // 30 x 15 at the top-left
    r = CRect(0, 0, 20, 20);
    DrawDibInRect(dc, b, &r, kDrawFit | kDrawKeepAspect);
    EXPECT_EQ(r, CRect(0, 0, 20, 10));
    r = CRect(0, 0, 60, 60);
    DrawDibInRect(dc, b, &r, kDrawCentre);
    EXPECT_EQ(r, CRect(15, 22, 45, 37));
    EXPECT_EQ(dc.GetPixel(30, 30), RGB(0, 0, 255));
}

TEST(PackedDibs, CountsAndDrawing) {
    BITMAPINFOHEADER h{40, 1, 1, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(DibColorCount(&h), 256u);
    EXPECT_EQ(DibColorTableSize(&h), 1024u);
    h.biClrUsed = 5;
    EXPECT_EQ(DibColorCount(&h), 5u);
    h.biBitCount = 24;
    h.biClrUsed = 0;
    EXPECT_EQ(DibColorCount(&h), 0u);
    BITMAPCOREHEADER c{12, 1, 1, 1, 4};
    EXPECT_EQ(DibColorCount(&c), 16u);
    EXPECT_EQ(DibColorTableSize(&c), 48u);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    EXPECT_EQ(DrawPackedDib(nullptr, dc, 0, 0, 1, 1), 20);
    HGLOBAL forged = GlobalAlloc(GMEM_MOVEABLE, 100);
    auto* fh = static_cast<BITMAPINFOHEADER*>(GlobalLock(forged));
    *fh = BITMAPINFOHEADER{40, 10000, 10000, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    GlobalUnlock(forged);
    EXPECT_EQ(DrawPackedDib(forged, dc, 0, 0, 10, 10), 9);
    GlobalFree(forged);
}

TEST(PackedDibs, RoundTripThroughBytes) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap src;
    src.CreateCompatibleBitmap(&dc, 3, 2);
    CBitmap* o = dc.SelectObject(&src);
    dc.FillSolidRect(0, 0, 3, 2, RGB(10, 20, 30));
    dc.SetPixel(2, 1, RGB(200, 100, 50));
    dc.SelectObject(o);
    for (const bool to24 : {false, true}) {
        HGLOBAL block = to24 ? BitmapToPackedDib(src) : CreatePackedDib(src);
        ASSERT_NE(block, nullptr);
        const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
        const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(p);
        EXPECT_EQ(h->biBitCount, to24 ? 24 : 32);
        std::vector<uint8_t> bytes(p, p + GlobalSize(block));
        GlobalUnlock(block);
        GlobalFree(block);
        for (const bool compressed : {false, true}) {
            std::vector<uint8_t> in = bytes;
            if (compressed) {
                uLongf n = compressBound(uLong(bytes.size()));
                in.resize(n);
                compress(in.data(), &n, bytes.data(), uLong(bytes.size()));
                in.resize(n);
            }
            CBitmap back;
            ASSERT_TRUE(CreateDibFromBytes(in, back)) << to24 << compressed;
            const auto px = Pixels32(back);
            EXPECT_EQ(px[0] & 0xFFFFFF, 0x0A141Eu);
            EXPECT_EQ(px[5] & 0xFFFFFF, 0xC86432u);
        }
    }
    CBitmap none;
    const std::vector<uint8_t> one = {0x28};
    EXPECT_FALSE(CreateDibFromBytes(one, none));
}

TEST(PackedDibs, EightBitWithDefaultColoursAndBitfields) {
    std::vector<uint8_t> d(40 + 1024 + 4, 0);
    const BITMAPINFOHEADER h{40, 1, 1, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    memcpy(d.data(), &h, 40);
    d[40 + 7 * 4 + 2] = 255;  // entry 7 red
    d[40 + 1024] = 7;
    CBitmap b;
    ASSERT_TRUE(CreateDibFromBytes(d, b));
    EXPECT_EQ(Pixels32(b)[0] & 0xFFFFFF, 0xFF0000u);
    std::vector<uint8_t> f(40 + 12 + 4, 0);
    const BITMAPINFOHEADER fh{40, 1, 1, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0};
    memcpy(f.data(), &fh, 40);
    const DWORD masks[3] = {0xFF000000u, 0x00FF0000u, 0x0000FF00u};  // R G B in the high bytes
    memcpy(f.data() + 40, masks, 12);
    const uint32_t pixel = 0x11223300u;
    memcpy(f.data() + 52, &pixel, 4);
    CBitmap bf;
    ASSERT_TRUE(CreateDibFromBytes(f, bf));
    EXPECT_EQ(Pixels32(bf)[0] & 0xFFFFFF, 0x112233u);
}

TEST(BitmapEffects, GreyedCopies) {
    uint32_t* px = nullptr;
    HBITMAP red = NewDib32(3, 1, &px);
    px[0] = 0xFFFF0000u;
    px[1] = 0x00000000u;
    px[2] = 0x80800000u;  // premultiplied half red
    HBITMAP grey = CreateGreyedBitmap(nullptr, red, true);
    ASSERT_NE(grey, nullptr);
    auto out = Pixels32(grey);
    EXPECT_EQ(out[0], 0xFFD2D2D2u);  // 210
    EXPECT_EQ(out[1], 0u);           // alpha 0 left alone
    EXPECT_EQ(out[2], 0x80696969u);  // 210 * 128 / 255
    DeleteObject(grey);

    // 16-bit: five-bit channels on the 0-31 scale.
    std::vector<uint8_t> info(40, 0);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = BITMAPINFOHEADER{40, 1, 1, 1, 16, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP b16 = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    *static_cast<uint16_t*>(bits) = 0x7C00;  // red
    HBITMAP g16 = CreateGreyedBitmap(nullptr, b16, false);
    ASSERT_NE(g16, nullptr);
    BITMAP bm{};
    GetObject(g16, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 16);
    const uint16_t v = *static_cast<const uint16_t*>(bm.bmBits);
    EXPECT_EQ(v & 31, 26);  // (31 - 9.269) * 0.75 + 9.269
    EXPECT_EQ((v >> 10) & 31, 26);

    // 8-bit: the colour table, only with a DC.
    std::vector<uint8_t> info8(40 + 1024, 0);
    auto* bi8 = reinterpret_cast<BITMAPINFO*>(info8.data());
    bi8->bmiHeader = BITMAPINFOHEADER{40, 1, 1, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    bi8->bmiColors[0] = RGBQUAD{0, 0, 255, 0};
    HBITMAP b8 = CreateDIBSection(nullptr, bi8, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_EQ(CreateGreyedBitmap(nullptr, b8, false), nullptr);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    HBITMAP g8 = CreateGreyedBitmap(dc, b8, false);
    ASSERT_NE(g8, nullptr);
    EXPECT_EQ(Pixels32(g8)[0] & 0xFFFFFF, 0xD2D2D2u);
    for (HBITMAP h : {red, b16, g16, b8, g8}) DeleteObject(h);
}

TEST(BitmapEffects, ScaleBitmap) {
    uint32_t* px = nullptr;
    HBITMAP b = NewDib32(16, 16, &px);
    for (int i = 0; i < 256; ++i) px[i] = 0xFF0000FFu;
    HBITMAP s = ScaleBitmap(b, 16, 16, 24, 24);
    ASSERT_NE(s, nullptr);
    BITMAP bm{};
    GetObject(s, sizeof bm, &bm);
    EXPECT_EQ(CSize(bm.bmWidth, bm.bmHeight), CSize(24, 24));
    EXPECT_EQ(Pixels32(s)[24 * 12 + 12], 0xFF0000FFu);
    DeleteObject(s);
    HBITMAP wide = ScaleBitmap(b, 16, 16, 24, 48);  // the smaller factor wins
    GetObject(wide, sizeof bm, &bm);
    EXPECT_EQ(CSize(bm.bmWidth, bm.bmHeight), CSize(24, 24));
    DeleteObject(wide);
    EXPECT_EQ(ScaleBitmap(b, 0, 16, 24, 24), nullptr);
    EXPECT_EQ(ScaleBitmap(b, 16, 16, 24, 0), nullptr);
    DeleteObject(b);
}

TEST(BitmapEffects, BlendColors) {
    EXPECT_EQ(BlendColors(RGB(0, 0, 0), RGB(255, 255, 255), 0.5), 0x7F7F7Fu);
    EXPECT_EQ(BlendColors(RGB(1, 2, 3), RGB(9, 9, 9), 0.0), RGB(1, 2, 3));
    EXPECT_EQ(BlendColors(RGB(1, 2, 3), RGB(9, 9, 9), 1e-8), RGB(1, 2, 3));
    EXPECT_EQ(BlendColors(RGB(1, 2, 3), RGB(9, 9, 9), 1.5), RGB(9, 9, 9));
}

TEST(BitmapEffects, RotatedDrawingAndRectangles) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap b;
    b.CreateCompatibleBitmap(&dc, 40, 40);
    CBitmap* o = dc.SelectObject(&b);
    dc.FillSolidRect(0, 0, 40, 40, kWhite);
    BeginRotatedDrawing(dc, CPoint(10, 20), 90);
    dc.SetPixel(15, 20, RGB(255, 0, 0));
    EndRotatedDrawing(dc);
    EXPECT_EQ(dc.GetPixel(10, 25), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetGraphicsMode(), GM_COMPATIBLE);
    BeginRotatedDrawing(dc, CPoint(10, 20), 0);
    EXPECT_EQ(dc.GetGraphicsMode(), GM_COMPATIBLE);
    dc.SelectObject(o);
    for (double angle : {90.0, 270.0}) {
        CRect r(10, 20, 50, 40);  // 40 x 20 about (30, 30)
        RotateRectPoints(&r, angle);
        EXPECT_EQ(r, CRect(20, 10, 40, 50)) << angle;
    }
}

TEST(BitmapEffects, DashedPenRunsArePatternTimesWidth) {
    struct Case {
        int style;
        std::string firstRuns;
    };
    const Case cases[] = {{1, "7on5off"}, {2, "2on3off"}, {3, "7on5off2on5off"}, {4, "7on5off2on5off2on5off"}};
    for (int width : {1, 3}) {
        for (const Case& c : cases) {
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            CBitmap b;
            b.CreateCompatibleBitmap(&dc, 200, 9);
            CBitmap* o = dc.SelectObject(&b);
            dc.FillSolidRect(0, 0, 200, 9, kWhite);
            CPen pen;
            CreateDashedPen(pen, c.style, width, RGB(0, 0, 0));
            CPen* op = dc.SelectObject(&pen);
            dc.MoveTo(0, 4);
            dc.LineTo(200, 4);
            dc.SelectObject(op);
            std::string runs;
            int x = 0, parts = 0;
            const int want = int(std::count(c.firstRuns.begin(), c.firstRuns.end(), 'f'));  // two in each "off"
            while (x < 200 && parts < want) {
                const bool on = dc.GetPixel(x, 4) != kWhite;
                int n = 0;
                while (x < 200 && (dc.GetPixel(x, 4) != kWhite) == on) { ++x; ++n; }
                runs += std::to_string(n / width) + (on ? "on" : "off");
                ++parts;
            }
            EXPECT_EQ(runs, c.firstRuns) << "style " << c.style << " width " << width;
            dc.SelectObject(o);
        }
    }
    CPen solid;
    CreateDashedPen(solid, 0, 2, RGB(1, 2, 3));
    LOGPEN lp{};
    EXPECT_EQ(solid.GetLogPen(&lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
}

TEST(BitmapEffects, GdiplusDashStyles) {
    Gdiplus::Pen pen(Gdiplus::Color(0, 0, 0), 2);
    SetGdiplusDashStyle(&pen, 0);
    EXPECT_EQ(pen.GetDashStyle(), Gdiplus::DashStyleSolid);
    SetGdiplusDashStyle(&pen, 3);
    EXPECT_EQ(pen.Pattern(), (std::vector<Gdiplus::REAL>{7, 5, 2, 5}));
    EXPECT_EQ(pen.GetLastStatus(), Gdiplus::Ok);
    SetGdiplusDashStyle(&pen, 7);  // zero entries are refused: the failure is kept
    EXPECT_EQ(pen.GetLastStatus(), Gdiplus::InvalidParameter);
}

}  // namespace
