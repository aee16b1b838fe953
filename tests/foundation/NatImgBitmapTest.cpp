// The image members: the bitmap decoded once from the stored bytes, the
// record's drawing tag, and the greyed copy for disabled drawing.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>

#include "foundation/Bitmaps.h"
#include "foundation/NatImg.h"
#include "foundation/QuorvelImage.h"
#include "platform/draw/DC.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PngWrite(png_structp p, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
    out->insert(out->end(), data, data + n);
}
void PngFlush(png_structp) {}

// A 2 x 1 RGBA PNG: opaque red, then green at the given alpha.
Bytes MakePng(uint8_t secondAlpha = 255) {
    Bytes out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        return {};
    }
    png_set_write_fn(p, &out, PngWrite, PngFlush);
    png_set_IHDR(p, info, 2, 1, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    uint8_t row[8] = {255, 0, 0, 255, 0, 255, 0, secondAlpha};
    png_write_row(p, row);
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return out;
}

// A 2 x 2 packed DIB, 24 bits, bottom-up: blue, white / red, green.
Bytes MakeDib() {
    Bytes d(40 + 16, 0);
    const BITMAPINFOHEADER h{40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    memcpy(d.data(), &h, 40);
    const uint8_t rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    memcpy(d.data() + 40, rows, 16);
    return d;
}

Bytes Deflate(const Bytes& in) {
    uLongf n = compressBound(uLong(in.size()));
    Bytes out(n);
    compress(out.data(), &n, in.data(), uLong(in.size()));
    out.resize(n);
    return out;
}

// The 0x00RRGGBB colour and alpha of one pixel, read as 32 bits top-down.
uint32_t PixelOf(HBITMAP b, int x, int y) {
    BITMAP bm{};
    if (!GetObject(b, sizeof bm, &bm)) return 0xDEADBEEF;
    std::vector<uint32_t> px(size_t(bm.bmWidth) * bm.bmHeight);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, b, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    return px[size_t(y) * bm.bmWidth + x];
}

struct Tag {
    bool valid = false;
    DWORD flags = 0;
    COLORREF colour = 0;
    int w = 0, h = 0;
};
Tag TagOf(HBITMAP b) {
    Tag t;
    t.valid = GetBitmapDrawInfo(b, &t.flags, &t.colour, &t.w, &t.h);
    return t;
}

TEST(NatImgBitmap, DecodesPngAndPackedDibsOnceAndKeepsThem) {
    struct Case {
        const char* what;
        Bytes bytes;
        int x, y;
        uint32_t pixel;
    };
    const Case cases[] = {
        {"png", MakePng(), 0, 0, 0xFFFF0000u},
        {"dib", MakeDib(), 0, 1, 0xFFFF0000u},
        {"compressed dib", Deflate(MakeDib()), 1, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        CNatImg img;
        img.SetData(c.bytes.data(), uint32_t(c.bytes.size()));
        CBitmap* b = img.GetBitmapIfAny();
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(img.GetBitmap(nullptr), b) << c.what;
        EXPECT_EQ(PixelOf(*b, c.x, c.y), c.pixel) << c.what;
        // New bytes drop the old bitmap.
        const Bytes other = MakePng();
        img.SetData(other.data(), uint32_t(other.size()));
        CBitmap* again = img.GetBitmap(nullptr);
        ASSERT_NE(again, nullptr) << c.what;
        EXPECT_EQ(PixelOf(*again, 1, 0), 0xFF00FF00u) << c.what;
    }
}

TEST(NatImgBitmap, EmptyOrUnreadableBytesGiveNone) {
    CNatImg empty;
    EXPECT_EQ(empty.GetBitmap(nullptr), nullptr);
    EXPECT_EQ(empty.GetBitmapIfAny(), nullptr);
    Bytes garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 37 + 11);
    CNatImg bad;
    bad.SetData(garbage.data(), uint32_t(garbage.size()));
    CQuorvelImage owner;
    EXPECT_EQ(bad.GetBitmapIfAny(), nullptr);
    EXPECT_EQ(bad.GetBitmap(&owner), nullptr);  // the failure is kept, asked again
    // A truncated PNG is not taken for a DIB either.
    Bytes png = MakePng();
    png.resize(png.size() / 2);
    bad.SetData(png.data(), uint32_t(png.size()));
    EXPECT_EQ(bad.GetBitmapIfAny(), nullptr);
}

TEST(NatImgBitmap, OwnerGivesItsTagOnceAndNeverOverwritesIt) {
    CQuorvelImage owner;
    const Bytes png = MakePng();
    owner.m_natImage.SetData(png.data(), uint32_t(png.size()));
    owner.m_dwFlags = IMAGEFLAG_TRANSPARENT | IMAGEFLAG_ALPHA_EXAMINED;
    owner.m_dwTransCol = 0x123456;
    owner.m_dwUserSize = (32u << 16) | 16u;
    // Asked first without an owner: untagged, then tagged by the owner.
    CBitmap* b = owner.m_natImage.GetBitmap(nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(TagOf(*b).valid);
    EXPECT_EQ(owner.m_natImage.GetBitmap(&owner), b);
    Tag t = TagOf(*b);
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.flags & (kTagTransparent | kTagAlpha | kTagAnalysed), kTagTransparent | kTagAnalysed);
    EXPECT_EQ(t.colour, 0x123456u);
    EXPECT_EQ(t.w, 32);
    EXPECT_EQ(t.h, 16);
    // A later record change does not rewrite the tag the bitmap already has.
    owner.m_dwFlags = IMAGEFLAG_HAS_ALPHA;
    owner.m_dwTransCol = 0;
    owner.m_natImage.GetBitmap(&owner);
    t = TagOf(*b);
    EXPECT_EQ(t.flags & (kTagTransparent | kTagAlpha | kTagAnalysed), kTagTransparent | kTagAnalysed);
    EXPECT_EQ(t.colour, 0x123456u);
}

TEST(QuorvelImageBitmap, DrawBitmapCarriesTheRecordsTag) {
    CQuorvelImage img;
    EXPECT_EQ(img.GetDrawBitmap(false, nullptr), nullptr);
    const Bytes dib = MakeDib();
    img.m_natImage.SetData(dib.data(), uint32_t(dib.size()));
    img.m_dwFlags = IMAGEFLAG_HAS_ALPHA | IMAGEFLAG_ALPHA_EXAMINED;
    CBitmap* b = img.GetDrawBitmap(false, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(TagOf(*b).flags & (kTagAlpha | kTagAnalysed), kTagAlpha | kTagAnalysed);
    // Greyed without a device context is the bitmap itself.
    EXPECT_EQ(img.GetDrawBitmap(true, nullptr), b);
    // The copy brings the bytes, not the bitmaps.
    CQuorvelImage copy(img);
    CBitmap* cb = copy.GetDrawBitmap(false, nullptr);
    ASSERT_NE(cb, nullptr);
    EXPECT_NE(cb, b);
    EXPECT_EQ(PixelOf(*cb, 0, 0), PixelOf(*b, 0, 0));
}

TEST(QuorvelImageBitmap, GreyedCopyIsMadeOnceAndRetagged) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CQuorvelImage img;
    const Bytes png = MakePng();
    img.m_natImage.SetData(png.data(), uint32_t(png.size()));
    img.m_dwFlags = IMAGEFLAG_TRANSPARENT;
    img.m_dwTransCol = 0x00FF00;
    CBitmap* b = img.GetDrawBitmap(false, &dc);
    CBitmap* grey = img.GetDrawBitmap(true, &dc);
    ASSERT_NE(grey, nullptr);
    ASSERT_NE(grey, b);
    // Pure red greys to (255 - L) * 0.75 + L with L = 0.299 * 255.
    const uint32_t p = PixelOf(*grey, 0, 0);
    EXPECT_NEAR(int(p & 0xFF), 210, 1);
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
    EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
    Tag t = TagOf(*grey);
    EXPECT_TRUE(t.valid);
    EXPECT_TRUE(t.flags & kTagTransparent);
    EXPECT_EQ(t.colour, 0x00FF00u);
    // Made once; a lost tag is given back on the next call.
    SetBitmapTag(*grey, 0, 0, 0, 0);
    EXPECT_EQ(img.GetDrawBitmap(true, &dc), grey);
    t = TagOf(*grey);
    EXPECT_TRUE(t.flags & kTagTransparent);
    EXPECT_EQ(t.colour, 0x00FF00u);
}

TEST(QuorvelImageBitmap, PremultipliedAlphaIsGreyedAlphaAware) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CQuorvelImage img;
    const Bytes png = MakePng(128);
    img.m_natImage.SetData(png.data(), uint32_t(png.size()));
    CBitmap* b = img.GetDrawBitmap(false, &dc);
    ASSERT_NE(b, nullptr);
    // The analysis premultiplies the half-transparent green once and says so.
    AnalyseBitmapAlpha(dc, *b);
    ASSERT_EQ(TagOf(*b).flags & (kTagAlpha | kTagAnalysed), kTagAlpha | kTagAnalysed);
    const uint32_t before = PixelOf(*b, 1, 0);
    EXPECT_EQ(before >> 24, 128u);
    EXPECT_NEAR(int((before >> 8) & 0xFF), 128, 1);
    CBitmap* grey = img.GetDrawBitmap(true, &dc);
    ASSERT_NE(grey, nullptr);
    // Green's grey is taken on the straight colour and premultiplied again:
    // L = 149.7, grey 228.7, times 128 / 255.
    const uint32_t p = PixelOf(*grey, 1, 0);
    EXPECT_EQ(p >> 24, 128u);
    EXPECT_NEAR(int(p & 0xFF), 115, 1);
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
}

}  // namespace
