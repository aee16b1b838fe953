// The drawing tag, alpha analysis and the general drawing operations.

#include "foundation/Bitmaps.h"

#include <cmath>
#include <cstring>

#include "foundation/AppState.h"
#include "platform/draw/ImageCodec.h"

namespace {

// Halves go away from zero, for negative values too.
int RoundHalf(double v) { return v < 0 ? -int(std::lround(-v)) : int(std::lround(v)); }

// The bitmap's pixels as 32-bit top-down rows; empty for other depths.
std::vector<uint32_t> Read32(HBITMAP bitmap, int& w, int& h) {
    BITMAP bm{};
    // Callers take an empty result as "no 32-bit pixels" and leave the bitmap alone. The sizes may
    // already be set when the read fails, so the vector is what to test.
    if (!GetObject(bitmap, sizeof bm, &bm) || bm.bmBitsPixel != 32) return {};
    w = bm.bmWidth;
    h = bm.bmHeight;
    std::vector<uint32_t> px(size_t(w) * h);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, UINT(h), px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines != h) return {};
    return px;
}

// Takes rows in the top-down order of Read32; px must hold w * h pixels.
void Write32(HBITMAP bitmap, int w, int h, const std::vector<uint32_t>& px) {
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    SetDIBits(dc, bitmap, 0, UINT(h), px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
}

CSize PixelSize(HBITMAP bitmap) {
    BITMAP bm{};
    if (!GetObject(bitmap, sizeof bm, &bm)) return CSize();
    return CSize(bm.bmWidth, bm.bmHeight);
}

// Pixels of alpha 0 made opaque (before), or given alpha 1 (after).
void FixDestinationAlpha(HBITMAP dest, bool before) {
    int w = 0, h = 0;
    auto px = Read32(dest, w, h);
    if (px.empty()) return;
    for (auto& p : px)
        if ((p >> 24) == 0) p |= before ? 0xFF000000u : 0x01000000u;
    // Pixels whose alpha was not 0 go back unchanged.
    Write32(dest, w, h, px);
}

}  // namespace

// The dimension's cx holds the size, width in the high half, and its cy holds flags and colour. A
// size of 32 x 16 is stored as 0x00200010. The valid bit is added whatever the flags say, and
// sizes keep only their low 16 bits.
void SetBitmapTag(HBITMAP bitmap, DWORD flags, COLORREF colour, int width, int height) {
    const DWORD word = (flags & 0xFF000000u) | kTagValid | (colour & kTagColourMask);
    const DWORD size = (DWORD(width & 0xFFFF) << 16) | DWORD(height & 0xFFFF);
    SetBitmapDimensionEx(bitmap, int(size), int(word), nullptr);
}

bool GetBitmapDrawInfo(HBITMAP bitmap, DWORD* flags, COLORREF* colour, int* width, int* height) {
    SIZE d{0, 0};
    DWORD f = 0, c = 0;
    int w = 0, h = 0;
    bool valid = false;
    if (GetBitmapDimensionEx(bitmap, &d)) {
        const DWORD word = DWORD(d.cy);
        // Valid only with bit 24 set and bits 28-31 clear.
        if ((word & kTagValid) && !(word & 0xF0000000u)) {
            valid = true;
            f = word & 0xFF000000u;
            c = word & kTagColourMask;
            w = int((DWORD(d.cx) >> 16) & 0xFFFF);
            h = int(DWORD(d.cx) & 0xFFFF);
        }
    }
    // Each output is optional, and all of them are zero without a valid tag.
    if (flags) *flags = f;
    if (colour) *colour = c;
    if (width) *width = w;
    if (height) *height = h;
    return valid;
}

CSize GetBitmapSize(HBITMAP bitmap) {
    int w = 0, h = 0;
    GetBitmapDrawInfo(bitmap, nullptr, nullptr, &w, &h);
    // A size in the tag wins over the real pixel size, but only when both sides are set.
    if (w && h) return CSize(w, h);
    return PixelSize(bitmap);
}

// Finds out once whether a bitmap has real alpha, premultiplies its pixels in place if so, and
// records the answer in the tag.
void AnalyseBitmapAlpha(HDC, HBITMAP bitmap) {
    DWORD flags = 0;
    COLORREF colour = 0;
    int tw = 0, th = 0;
    GetBitmapDrawInfo(bitmap, &flags, &colour, &tw, &th);
    // The analysed flag keeps the pixels from being multiplied by their alpha a second time.
    // Bitmaps tagged transparent are drawn by colour key and need no analysis.
    if (flags & (kTagTransparent | kTagAnalysed)) return;
    BITMAP bm{};
    if (!GetObject(bitmap, sizeof bm, &bm)) return;
    bool hasAlpha = false;
    int w = 0, h = 0;
    auto px = Read32(bitmap, w, h);
    if (!px.empty()) {
        // Alpha counts as real when the first value is partial or a later one differs from it. A
        // bitmap that is 0 throughout or 255 throughout is treated as having none.
        const unsigned first = px[0] >> 24;
        hasAlpha = first > 0 && first < 255;
        for (size_t i = 1; !hasAlpha && i < px.size(); ++i) hasAlpha = (px[i] >> 24) != first;
        if (hasAlpha) {
            for (auto& p : px) {
                const unsigned a = p >> 24;
                // Multiplies one channel by alpha and cuts off the fraction: 200 at alpha 128
                // gives 100.
                auto m = [&](int s) { return uint32_t((((p >> s) & 0xFF) * a) / 255) << s; };
                p = (p & 0xFF000000u) | m(16) | m(8) | m(0);
            }
            Write32(bitmap, w, h, px);
        }
    }
    // The existing flags, colour and size are written back with the result, since the tag is
    // replaced as a whole.
    SetBitmapTag(bitmap, flags | kTagAnalysed | (hasAlpha ? kTagAlpha : 0), colour, tw, th);
}

// Works out the target rectangle from the options, then picks blending, colour key, copy or
// stretch by the tag and the sizes.
void DrawBitmapEx(HDC dc, HBITMAP bitmap, int x, int y, int w, int h, DWORD options, CBitmapDrawObject* object) {
    if (!dc || !bitmap) return;
    // Must come before the tag is read: it may set the alpha flag and premultiply the pixels that
    // AlphaBlend expects in that form.
    AnalyseBitmapAlpha(dc, bitmap);
    DWORD flags = 0;
    COLORREF colour = 0;
    int tw = 0, th = 0;
    GetBitmapDrawInfo(bitmap, &flags, &colour, &tw, &th);
    const CSize pixels = PixelSize(bitmap);
    if (pixels.cx <= 0 || pixels.cy <= 0) return;
    // The size in the tag guides the layout only without a drawing object; the source area drawn
    // is still the whole bitmap.
    CSize content = (tw && th && !object) ? CSize(tw, th) : pixels;
    int dx = x, dy = y, dw = w, dh = h;
    // An area of exactly the bitmap's size skips fitting and centring.
    const bool unscaled = w == pixels.cx && h == pixels.cy;
    if (unscaled) {
        dw = pixels.cx;
        dh = pixels.cy;
    } else {
        // Shrinking becomes an ordinary fit with kept proportions, but only when the content is
        // too large on some side.
        if ((options & kDrawShrink) && (content.cx > w || content.cy > h)) options |= kDrawFit | kDrawKeepAspect;
        if ((options & kDrawFit) && (options & kDrawKeepAspect)) {
            // Content of 200 x 100 in an area of 100 x 100 gets factor 0.5 and becomes 100 x 50.
            const double f = std::min(double(w) / content.cx, double(h) / content.cy);
            content = CSize(RoundHalf(content.cx * f), RoundHalf(content.cy * f));
        } else if ((options & kDrawFit) && object) {
            content = CSize(w, h);
        }
        // Without an object the computed size counts only when centring; otherwise the bitmap is
        // stretched over the whole area. With an object the content size is used either way.
        if (!object) {
            if (options & kDrawCentre) {
                dx = x + RoundHalf((w - content.cx) / 2.0);
                dy = y + RoundHalf((h - content.cy) / 2.0);
                dw = content.cx;
                dh = content.cy;
            }
        } else {
            dw = content.cx;
            dh = content.cy;
            if (options & kDrawCentre) {
                dx = x + RoundHalf((w - content.cx) / 2.0);
                dy = y + RoundHalf((h - content.cy) / 2.0);
            }
        }
    }
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, bitmap);
    // Alpha takes precedence over the colour key when both flags are set.
    if (flags & kTagAlpha) {
        HBITMAP dest = object ? object->GetDestinationBitmap() : nullptr;
        // The two passes bracket the blend: the first must run before it and the second after it,
        // on the same destination bitmap.
        if (dest) FixDestinationAlpha(dest, true);
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, dx, dy, dw, dh, src, 0, 0, pixels.cx, pixels.cy, blend);
        if (dest) FixDestinationAlpha(dest, false);
    } else if (flags & kTagTransparent) {
        TransparentBlt(dc, dx, dy, dw, dh, src, 0, 0, pixels.cx, pixels.cy, colour);
    } else if (dw == pixels.cx && dh == pixels.cy) {
        BitBlt(dc, dx, dy, dw, dh, src, 0, 0, SRCCOPY);
    } else {
        const int mode = SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, dx, dy, dw, dh, src, 0, 0, pixels.cx, pixels.cy, SRCCOPY);
        SetStretchBltMode(dc, mode);
    }
    SelectObject(src, old);
    DeleteDC(src);
}

// The rectangle is both input and output: it goes in as the available area and comes back as the
// area used for drawing, even if the drawing itself fails. It stays unchanged when no DIB can be
// made.
void DrawDibInRect(HDC dc, HBITMAP bitmap, RECT* rect, DWORD options) {
    if (!dc || !bitmap || !rect) return;
    // No two-colour devices here (NUMCOLORS answers -1): always the bitmap's own depth.
    HGLOBAL dib = GetDeviceCaps(dc, NUMCOLORS) == 2 ? BitmapToPackedDib(bitmap) : CreatePackedDib(bitmap);
    if (!dib) return;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    const double scale = theApp.m_fDpiScale;
    // The natural size grows with the DPI factor: 32 pixels at 1.5 become 48. The height may be
    // negative for top-down rows.
    const int bw = RoundHalf(header->biWidth * scale), bh = RoundHalf(std::abs(header->biHeight) * scale);
    GlobalUnlock(dib);
    const CRect given(*rect);
    CRect r = given;
    if ((options & kDrawShrink) && (given.Width() < bw || given.Height() < bh)) options |= kDrawFit | kDrawKeepAspect;
    // Without fitting, the natural size is placed at the top left. Fitting without kept
    // proportions leaves the whole given area.
    if (!(options & kDrawFit)) {
        r = CRect(given.left, given.top, given.left + bw, given.top + bh);
    } else if (options & kDrawKeepAspect) {
        const double f = bw > 0 && bh > 0 ? std::min(double(given.Width()) / bw, double(given.Height()) / bh) : 0;
        r = CRect(given.left, given.top, given.left + RoundHalf(bw * f), given.top + RoundHalf(bh * f));
    }
    // Half the spare room goes on each side: an image 60 wide in an area of 100 moves right by 20.
    if (options & kDrawCentre) r.OffsetRect((given.Width() - r.Width()) / 2, (given.Height() - r.Height()) / 2);
    DrawPackedDib(dib, dc, r.left, r.top, r.right, r.bottom);
    GlobalFree(dib);
    *rect = r;
}
