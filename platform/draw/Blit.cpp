// Copies between bitmaps: BitBlt, StretchBlt (HALFTONE smooth, otherwise
// nearest), TransparentBlt, AlphaBlend, StretchDIBits; PNG saving.

#include <cmath>
#include <cstring>

#include "platform/draw/GdiInternal.h"

namespace gdi {

namespace {

// Cuts the DC's effective clip down to area, in target pixels. The region is changed in place and
// destroyed here, so EffectiveClip has to hand over one the caller owns. An empty list means
// nothing gets written.
std::vector<cairo_rectangle_int_t> ClipList(const DC& dc, const cairo_rectangle_int_t& area) {
    cairo_region_t* r = dc.EffectiveClip();
    cairo_region_intersect_rectangle(r, &area);
    std::vector<cairo_rectangle_int_t> out;
    const int n = cairo_region_num_rectangles(r);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t rc;
        cairo_region_get_rectangle(r, i, &rc);
        out.push_back(rc);
    }
    cairo_region_destroy(r);
    return out;
}

// Exact comparison on purpose: Blit's direct pixel loop can apply an offset only, so the slightest
// scale or turn has to go to Cairo. The offset itself is not looked at.
bool IsTranslation(const cairo_matrix_t& m) { return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0; }

// a * b / 255 rounded to nearest, for operands up to 255: 255 leaves the other value as it is, and
// 128 by 128 gives 16511 / 255 = 64.
uint8_t Mul255(unsigned a, unsigned b) { return uint8_t((a * b + 127) / 255); }

// A 32-bit copy of part of the source, scaled to w x h.
std::vector<uint32_t> Scaled(const Bitmap& src, int sx, int sy, int sw, int sh, int w, int h, bool smooth, bool premultiplied) {
    // Starts at zero, which is what pixels outside the source keep in the nearest path.
    std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
    // With equal sizes there is nothing to filter, so the smooth case takes the plain copy too.
    if (!smooth || (sw == w && sh == h)) {
        for (int y = 0; y < h; ++y) {
            // Rounds down to the source row, in 64 bits so the product cannot overflow: 2 rows
            // stretched to 4 read rows 0, 0, 1, 1.
            const int yy = sy + int(int64_t(y) * sh / h);
            for (int x = 0; x < w; ++x) {
                const int xx = sx + int(int64_t(x) * sw / w);
                if (xx >= 0 && yy >= 0 && xx < src.width && yy < src.height) out[size_t(y) * w + x] = src.px[size_t(yy) * src.width + xx];
            }
        }
        return out;
    }
    // The cast drops const only because Cairo's call wants it; this surface is just read. ARGB32
    // takes colours as premultiplied, RGB24 ignores the top byte.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(src.px.data())), premultiplied ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
        src.width, src.height, src.width * 4);
    cairo_surface_t* d = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out.data()),
                                                             premultiplied ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h, w * 4);
    cairo_t* cr = cairo_create(d);
    // Together with the translation this makes user space the source's own coordinates. With sx
    // 10, sw 20 and w 40, source column 30 lands at (30 - 10) * 2 = 40, the right edge.
    cairo_scale(cr, double(w) / sw, double(h) / sh);
    cairo_translate(cr, -sx, -sy);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Repeats the border pixels when the filter reaches past the bitmap; otherwise the edges would
    // fade into transparent black.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // Replaces the output, alpha included, rather than blending over the zeros.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, sx, sy, sw, sh);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo has to finish its writes before out is read directly.
    cairo_surface_flush(d);
    cairo_surface_destroy(d);
    cairo_surface_destroy(s);
    // RGB24 leaves the top byte undefined, so it is set to opaque.
    if (!premultiplied)
        for (auto& p : out) p |= 0xFF000000u;
    return out;
}

}  // namespace

// Draws a source rectangle, given in source pixels, into a destination rectangle in the DC's
// logical coordinates. It fails without a target or with a size that is not positive; a copy
// clipped away entirely still succeeds.
bool Blit(DC& dest, int x, int y, int w, int h, const Bitmap& src, int sx, int sy, int sw, int sh, BlitMode mode,
          COLORREF transparent, BYTE constantAlpha, bool srcAlpha) {
    Bitmap* t = dest.Target();
    if (!t || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
    const cairo_matrix_t m = dest.Matrix();
    if (!IsTranslation(m)) {
        // A turned or scaled destination goes through Cairo with the whole matrix.
        Canvas c(dest, true);
        if (!c) return false;
        // Only per-pixel alpha needs the source's top byte; in the other cases it must not affect
        // the result.
        cairo_surface_t* s = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(src.px.data())),
            mode == BlitMode::Alpha && srcAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, src.width, src.height, src.width * 4);
        cairo_set_matrix(c.cr, &m);
        // Set under the DC's matrix, so the clip turns with it. The paint below covers the clip,
        // and without it the parts of the bitmap outside the source rectangle would show as well.
        cairo_rectangle(c.cr, x, y, w, h);
        cairo_clip(c.cr);
        cairo_translate(c.cr, x, y);
        cairo_scale(c.cr, double(w) / sw, double(h) / sh);
        cairo_set_source_surface(c.cr, s, -sx, -sy);
        cairo_pattern_set_filter(cairo_get_source(c.cr), mode == BlitMode::Smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        if (mode == BlitMode::Alpha) cairo_paint_with_alpha(c.cr, constantAlpha / 255.0);
        else cairo_paint(c.cr);
        // Gives up this reference only. The context's source pattern holds its own until c goes,
        // and src outlives both.
        cairo_surface_destroy(s);
        return true;
    }
    const int dx0 = x + int(m.x0), dy0 = y + int(m.y0);
    const cairo_rectangle_int_t area{dx0, dy0, w, h};
    // Clipping to area keeps xx - dx0 within 0 to w - 1 and yy - dy0 within 0 to h - 1, which the
    // lookup in scaled needs. The loop also counts on the clip lying inside the target bitmap.
    const auto clips = ClipList(dest, area);
    const bool premul = mode == BlitMode::Alpha && srcAlpha;
    std::vector<uint32_t> scaled;
    const bool same = sw == w && sh == h;
    // Alpha is smoothed whatever the stretch mode. Transparent stays nearest, since filtering
    // would mix the key colour into its neighbours and they would no longer match it. When scaled
    // stays empty, pixels are read from src during the loop.
    if (!same || mode == BlitMode::Smooth) scaled = Scaled(src, sx, sy, sw, sh, w, h, mode == BlitMode::Smooth || mode == BlitMode::Alpha, premul);
    auto at = [&](int ix, int iy) -> uint32_t {
        if (!scaled.empty()) return scaled[size_t(iy) * w + ix];
        const int xx = sx + ix, yy = sy + iy;
        if (xx < 0 || yy < 0 || xx >= src.width || yy >= src.height) return 0;
        return src.px[size_t(yy) * src.width + xx];
    };
    // Pull comes before the first direct use of px and Push after the last write.
    t->Pull();
    // The top byte is masked on both sides, so only the colour decides a match.
    const uint32_t key = ToPixel(transparent) & 0xFFFFFF;
    for (const auto& rc : clips) {
        for (int yy = rc.y; yy < rc.y + rc.height; ++yy) {
            uint32_t* row = t->px.data() + size_t(yy) * t->width;
            for (int xx = rc.x; xx < rc.x + rc.width; ++xx) {
                const uint32_t s = at(xx - dx0, yy - dy0);
                uint32_t& d = row[xx];
                switch (mode) {
                case BlitMode::Copy: case BlitMode::Nearest: case BlitMode::Smooth: d = s; break;
                case BlitMode::Transparent:
                    if ((s & 0xFFFFFF) != key) d = s | 0xFF000000u;
                    break;
                case BlitMode::Alpha: {
                    // The pixel's own alpha is weakened by the constant one: 128 under 128 becomes
                    // 64.
                    const unsigned sa = srcAlpha ? Mul255(s >> 24, constantAlpha) : constantAlpha;
                    auto ch = [&](int shift) {
                        const unsigned sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                        // Source colours already carry their alpha, so they are scaled by the
                        // constant alone. With sc 64, sa 128, constant 255 and dc 200: 64 + 100 =
                        // 164. Without source alpha it is a plain mix: 200 over 100 at 128 gives
                        // 150.
                        const unsigned v = srcAlpha ? Mul255(sc, constantAlpha) + Mul255(dc, 255 - sa)
                                                    : (sc * constantAlpha + dc * (255 - constantAlpha) + 127) / 255;
                        // A colour larger than its alpha can push the sum past 255, which would
                        // spill into the next channel.
                        return uint32_t(std::min(255u, v)) << shift;
                    };
                    const unsigned da = (d >> 24) & 0xFF;
                    const unsigned a = std::min(255u, sa + Mul255(da, 255 - sa));
                    d = ch(0) | ch(8) | ch(16) | (uint32_t(a) << 24);
                    break;
                }
                }
            }
        }
    }
    t->Push();
    return true;
}

}  // namespace gdi

using namespace gdi;

namespace {

// The source bitmap and the source origin in its pixels.
Bitmap* SourceOf(HDC src, int& sx, int& sy, std::shared_ptr<DC>& keep) {
    // keep holds the DC alive for as long as the caller uses the bare Bitmap pointer.
    keep = GetDC(src);
    if (!keep || !keep->Target()) return nullptr;
    // sx and sy come in as logical coordinates and go out as pixels. Only the origin is converted;
    // widths and heights are used as pixel counts.
    double x = sx, y = sy;
    keep->ToTarget(x, y);
    sx = int(std::lround(x));
    sy = int(std::lround(y));
    keep->Target()->Pull();
    return keep->Target();
}

}  // namespace

BOOL BitBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int sx, int sy, DWORD rop) {
    // These fill without a source, so they leave before hsrc is looked up and it may be null.
    if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS) return PatBlt(hdest, x, y, w, h, rop);
    if (rop != SRCCOPY) return FALSE;
    auto dest = GetDC(hdest);
    std::shared_ptr<DC> keep;
    Bitmap* src = SourceOf(hsrc, sx, sy, keep);
    if (!dest || !src) return FALSE;
    if (w <= 0 || h <= 0) return TRUE;
    // A copy of the same bitmap onto itself goes through a snapshot.
    if (src == dest->Target()) {
        // Rows are written top down while the source is read, so moving an image down by one row
        // would otherwise repeat row 0 all the way.
        Bitmap copy = *src;
        return Blit(*dest, x, y, w, h, copy, sx, sy, w, h, BlitMode::Copy) ? TRUE : FALSE;
    }
    return Blit(*dest, x, y, w, h, *src, sx, sy, w, h, BlitMode::Copy) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop) {
    if (rop != SRCCOPY) return FALSE;
    auto dest = GetDC(hdest);
    std::shared_ptr<DC> keep;
    Bitmap* src = SourceOf(hsrc, sx, sy, keep);
    if (!dest || !src) return FALSE;
    // An empty rectangle succeeds with nothing drawn, while a negative size, GDI's way to mirror,
    // is refused.
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return TRUE;
    if (w < 0 || h < 0 || sw < 0 || sh < 0) return FALSE;
    const Bitmap copy = src == dest->Target() ? *src : Bitmap();
    // Binds to the snapshot only when source and target are the same bitmap, so the usual case
    // copies no pixels.
    const Bitmap& s = src == dest->Target() ? copy : *src;
    const BlitMode mode = dest->st.stretchMode == HALFTONE ? BlitMode::Smooth : BlitMode::Nearest;
    return Blit(*dest, x, y, w, h, s, sx, sy, sw, sh, mode) ? TRUE : FALSE;
}

BOOL TransparentBlt(HDC hdest, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, UINT transparent) {
    auto dest = GetDC(hdest);
    std::shared_ptr<DC> keep;
    Bitmap* src = SourceOf(hsrc, sx, sy, keep);
    if (!dest || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
    return Blit(*dest, x, y, w, h, *src, sx, sy, sw, sh, BlitMode::Transparent, transparent) ? TRUE : FALSE;
}

BOOL AlphaBlend(HDC hdest, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, BLENDFUNCTION blend) {
    auto dest = GetDC(hdest);
    std::shared_ptr<DC> keep;
    Bitmap* src = SourceOf(hsrc, sx, sy, keep);
    if (!dest || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || blend.BlendOp != AC_SRC_OVER) return FALSE;
    // The source rectangle must lie wholly inside the bitmap: sx 90 with sw 20 fails on a width of
    // 100.
    if (sx < 0 || sy < 0 || sx + sw > src->width || sy + sh > src->height) return FALSE;
    return Blit(*dest, x, y, w, h, *src, sx, sy, sw, sh, BlitMode::Alpha, 0, blend.SourceConstantAlpha,
                (blend.AlphaFormat & AC_SRC_ALPHA) != 0)
               ? TRUE
               : FALSE;
}

// Decodes the whole DIB into a temporary top-down bitmap and draws from that. Returns the DIB's
// full height, however few rows were used, or 0 when nothing is drawn.
int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits, const BITMAPINFO* info,
                  UINT usage, DWORD rop) {
    auto dc = GetDC(hdc);
    if (!dc || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
    const BITMAPINFOHEADER& hd = info->bmiHeader;
    // INT32_MIN is refused because its absolute value does not fit an int.
    if (hd.biSize < 40 || hd.biWidth <= 0 || hd.biHeight == 0 || hd.biHeight == INT32_MIN) return 0;
    const int bpp = hd.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    if (hd.biCompression != BI_RGB && !(hd.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return 0;
    const int width = hd.biWidth, height = std::abs(hd.biHeight);
    // At four bytes a pixel this caps the decoded bitmap at 1 GiB.
    if (int64_t(width) * height > (int64_t(1) << 28)) return 0;
    // DIB rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes, and (120 + 31) / 32 *
    // 4 = 16.
    const int stride = ((bpp * width + 31) / 32) * 4;
    const DWORD* masks = hd.biCompression == BI_BITFIELDS
                             ? reinterpret_cast<const DWORD*>(reinterpret_cast<const uint8_t*>(info) + hd.biSize)
                             : nullptr;
    std::vector<RGBQUAD> pal;
    if (bpp <= 8) {
        // Zero or an oversized count means the full table: at 4 bits, 10 gives 10 entries, 0 gives
        // 16.
        const int count = hd.biClrUsed && hd.biClrUsed < (1u << bpp) ? int(hd.biClrUsed) : (1 << bpp);
        pal.assign(info->bmiColors, info->bmiColors + count);
    }
    Bitmap src;
    src.width = width;
    src.height = height;
    src.px.resize(size_t(width) * height);
    for (int row = 0; row < height; ++row) {
        const int yy = hd.biHeight < 0 ? row : height - 1 - row;
        DecodeRow(static_cast<const uint8_t*>(bits) + size_t(row) * stride, width, bpp, pal.data(), int(pal.size()), masks,
                  src.px.data() + size_t(yy) * width);
    }
    // Source coordinates count from the DIB's bottom-left for bottom-up DIBs.
    const int top = hd.biHeight < 0 ? sy : height - sy - sh;
    if (w == 0 || h == 0) return 0;
    // Equal sizes need no resampling, whatever the stretch mode.
    const BlitMode mode = (sw == w && sh == h) ? BlitMode::Copy : dc->st.stretchMode == HALFTONE ? BlitMode::Smooth : BlitMode::Nearest;
    return Blit(*dc, x, y, w, h, src, sx, top, sw, sh, mode) ? height : 0;
}

namespace {

// Cairo's ARGB32 holds premultiplied colours, so each channel is scaled by the pixel's alpha on
// the way in: 200 at alpha 128 is stored as 100.
bool WritePng(const Bitmap& b, const char* path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.width, b.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    // Cairo chooses the row length, so it is asked for rather than taken as width * 4.
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < b.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < b.width; ++x) {
            const uint32_t p = b.px[size_t(y) * b.width + x];
            const unsigned a = p >> 24;
            row[x] = (uint32_t(a) << 24) | (uint32_t(Mul255((p >> 16) & 0xFF, a)) << 16) | (uint32_t(Mul255((p >> 8) & 0xFF, a)) << 8) |
                     Mul255(p & 0xFF, a);
        }
    }
    // Tells Cairo the pixels were changed behind its back, before it reads them for the file.
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace

bool SavePng(HBITMAP bitmap, const char* path) {
    auto b = gdi::GetBitmap(bitmap);
    if (!b || !path) return false;
    b->Pull();
    return WritePng(*b, path);
}

// Writes the whole target bitmap; the DC's clip and mapping play no part.
bool SavePng(HDC hdc, const char* path) {
    auto dc = GetDC(hdc);
    if (!dc || !dc->Target() || !path) return false;
    dc->Target()->Pull();
    return WritePng(*dc->Target(), path);
}
