// Scaled and greyed copies, colour blending, rotated drawing and dashed pens.

#include <cmath>
#include <cstring>

#include "foundation/Bitmaps.h"

namespace {

constexpr double kEpsilon = 1.1920928955078125e-7;

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int RoundHalf(double v) { return v < 0 ? -int(std::lround(-v)) : int(std::lround(v)); }

// The negative height makes the rows top-down. The pixel memory returned through bits belongs to
// the bitmap and goes with it.
HBITMAP NewDib32(int w, int h, void** bits) {
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Takes the luminance, then moves it three quarters of the way towards full, so the result is pale
// as well as grey. With full at 255, black becomes 191 and white stays 255; 5-bit channels pass 31
// instead.
uint8_t Grey(double r, double g, double b, double full) {
    const double l = 0.299 * r + 0.587 * g + 0.114 * b;
    return uint8_t(RoundHalf((full - l) * 0.75 + l));
}

}  // namespace

HBITMAP ScaleBitmap(HBITMAP bitmap, int sh, int sw, int th, int tw) {
    // A zero source or target size has no factor.
    if (!bitmap || sh <= 0 || sw <= 0 || th <= 0 || tw <= 0) return nullptr;
    // The smaller of the two factors keeps the proportions, so the result can be smaller than the
    // target: 32 x 16 into 16 x 16 gives factor 0.5 and a 16 x 8 bitmap.
    const double f = std::min(double(tw) / sw, double(th) / sh);
    const int w = RoundHalf(sw * f), h = RoundHalf(sh * f);
    // A very thin source can round down to no pixels at all on one side.
    if (w <= 0 || h <= 0) return nullptr;
    void* bits = nullptr;
    HBITMAP out = NewDib32(w, h, &bits);
    if (!out) return nullptr;
    HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
    HGDIOBJ os = SelectObject(src, bitmap), od = SelectObject(dst, out);
    SetStretchBltMode(dst, HALFTONE);
    // AC_SRC_ALPHA reads the source as premultiplied, so callers must pass colours already
    // multiplied by their alpha.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dst, 0, 0, w, h, src, 0, 0, sw, sh, blend);
    // Both bitmaps leave their DCs before these are deleted, so the result can be selected
    // elsewhere.
    SelectObject(src, os);
    SelectObject(dst, od);
    DeleteDC(src);
    DeleteDC(dst);
    return out;
}

// Reads the pixels at the bitmap's own depth, greys either the colour table or the pixels, and
// puts them into a new DIB section. The source is not changed, and the caller owns the copy.
HBITMAP CreateGreyedBitmap(HDC dc, HBITMAP bitmap, bool premultiplied) {
    BITMAP bm{};
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
    const int bpp = bm.bmBitsPixel;
    // Depths with a colour table need a DC from the caller; deeper bitmaps accept null.
    if (bpp <= 8 && !dc) return nullptr;
    // The header is followed by room for the largest table, 256 entries, which GetDIBits fills for
    // depths up to 8.
    std::vector<uint8_t> info(40 + 256 * 4, 0);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = BITMAPINFOHEADER{40, bm.bmWidth, -bm.bmHeight, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
    HDC work = CreateCompatibleDC(nullptr);
    const size_t stride = size_t(((bpp * bm.bmWidth + 31) / 32) * 4);
    std::vector<uint8_t> pixels(stride * size_t(bm.bmHeight));
    if (GetDIBits(work, bitmap, 0, UINT(bm.bmHeight), pixels.data(), bi, DIB_RGB_COLORS) != bm.bmHeight) {
        DeleteDC(work);
        return nullptr;
    }
    // Only the table is greyed; the pixels are indices into it and stay as they are.
    if (bpp <= 8) {
        for (int i = 0; i < (1 << bpp); ++i) {
            RGBQUAD& q = bi->bmiColors[i];
            const uint8_t g = Grey(q.rgbRed, q.rgbGreen, q.rgbBlue, 255);
            q = RGBQUAD{g, g, g, 0};
        }
    } else if (bpp == 16) {
        for (size_t y = 0; y < size_t(bm.bmHeight); ++y)
            for (int x = 0; x < bm.bmWidth; ++x) {
                uint8_t* p = pixels.data() + y * stride + size_t(x) * 2;
                // Five bits per channel with the low byte first. The top bit is carried over
                // unchanged, and the grey is computed against 31, so black becomes 23.
                const uint16_t v = uint16_t(p[0] | (p[1] << 8));
                const uint8_t g = Grey((v >> 10) & 31, (v >> 5) & 31, v & 31, 31);
                const uint16_t o = uint16_t((v & 0x8000) | (g << 10) | (g << 5) | g);
                p[0] = uint8_t(o);
                p[1] = uint8_t(o >> 8);
            }
    } else {
        const int step = bpp / 8;
        for (size_t y = 0; y < size_t(bm.bmHeight); ++y)
            for (int x = 0; x < bm.bmWidth; ++x) {
                uint8_t* p = pixels.data() + y * stride + size_t(x) * step;
                double b = p[0], g = p[1], r = p[2];
                const unsigned a = bpp == 32 ? p[3] : 255;
                if (bpp == 32 && premultiplied) {
                    // A fully transparent pixel has no colour to recover, and the division below
                    // would be by zero.
                    if (a == 0) continue;
                    // Premultiplied colours are divided by alpha before greying and multiplied
                    // again after it; otherwise low alpha would pass for a dark colour. With alpha
                    // 128 and channels of 64, the straight value is 127.5, its grey 223, and the
                    // stored value 112.
                    if (a < 255) {
                        b = b * 255 / a;
                        g = g * 255 / a;
                        r = r * 255 / a;
                    }
                }
                double v = Grey(r, g, b, 255);
                if (bpp == 32 && premultiplied && a < 255) v = RoundHalf(v * a / 255.0);
                // Only the three colour bytes are written, so a 32-bit pixel keeps its alpha.
                p[0] = p[1] = p[2] = uint8_t(v);
            }
    }
    void* bits = nullptr;
    HBITMAP out = CreateDIBSection(work, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    DeleteDC(work);
    if (!out) return nullptr;
    // One copy is enough because the buffer's stride uses the same four-byte row padding as the
    // section.
    memcpy(bits, pixels.data(), pixels.size());
    // Sets the copy's pixels from its bits.
    HDC sync = CreateCompatibleDC(nullptr);
    SetDIBits(sync, out, 0, UINT(bm.bmHeight), pixels.data(), bi, DIB_RGB_COLORS);
    DeleteDC(sync);
    return out;
}

COLORREF BlendColors(COLORREF a, COLORREF b, double r) {
    // Ratios at or beyond either end return that end's colour exactly, so the mix never leaves the
    // 0 to 255 range.
    if (r <= 0 || std::fabs(r) < kEpsilon) return a;
    if (r >= 1 || std::fabs(r - 1) < kEpsilon) return b;
    // Fractions are cut off: halfway between 0 and 255 is 127.
    auto mix = [&](int ca, int cb) { return int(ca * (1 - r) + cb * r); };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

void BeginRotatedDrawing(HDC dc, POINT p, double angle) {
    // An angle of practically zero leaves the DC's mode and transform alone.
    if (std::fabs(angle) < kEpsilon) return;
    const double a = angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    SetGraphicsMode(dc, GM_ADVANCED);
    // The offsets keep p fixed while the rest turns round it. For 90 degrees and p = (10, 20) they
    // are 30 and 10, and p maps to (-20 + 30, 10 + 10), itself again. A world transform needs the
    // advanced mode set above.
    const XFORM x{float(c), float(s), float(-s), float(c), float(p.x - p.x * c + p.y * s), float(p.y - p.y * c - p.x * s)};
    SetWorldTransform(dc, &x);
}

void EndRotatedDrawing(HDC dc) {
    // The transform must be back to identity before the mode changes, since GDI refuses compatible
    // mode otherwise. A transform the DC had before the rotation is not brought back.
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    SetGraphicsMode(dc, GM_COMPATIBLE);
}

// Turns the top-left and bottom-right corners about the origin, then shifts the box they span back
// onto the old centre. A quarter turn makes a wide rectangle a tall one.
void RotateRectPoints(RECT* rect, double angle) {
    if (!rect) return;
    const double a = -angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    auto turn = [&](double x, double y, int& ox, int& oy) {
        ox = int(x * c - y * s + 0.5);
        oy = int(x * s + y * c + 0.5);
    };
    int x1, y1, x2, y2;
    turn(rect->left, rect->top, x1, y1);
    turn(rect->right, rect->bottom, x2, y2);
    const int cx = (rect->left + rect->right) / 2, cy = (rect->top + rect->bottom) / 2;
    const int dx = cx - (x1 + x2) / 2, dy = cy - (y1 + y2) / 2;
    CRect r(x1 + dx, y1 + dy, x2 + dx, y2 + dy);
    // Turning can swap left with right or top with bottom; this puts them in order again.
    r.NormalizeRect();
    *rect = r;
}

void CreateDashedPen(CPen& pen, int style, int width, COLORREF colour) {
    pen.DeleteObject();
    // Solid and zero-width pens take the plain CreatePen path at the end; the rest become
    // geometric pens.
    if (style != PS_SOLID && width != 0) {
        static const DWORD dash[] = {7, 5}, dot[] = {2, 3}, dashDot[] = {7, 5, 2, 5}, dashDotDot[] = {7, 5, 2, 5, 2, 5};
        const DWORD* pattern = nullptr;
        int count = 0;
        switch (style) {
        case 1: pattern = dash; count = 2; break;
        case 2: pattern = dot; count = 2; break;
        case 3: pattern = dashDot; count = 4; break;
        case 4: pattern = dashDotDot; count = 6; break;
        default: break;
        }
        LOGBRUSH brush{BS_SOLID, colour, 0};
        const DWORD base = PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL;
        if (pattern) {
            DWORD scaled[6];
            // User-style lengths are absolute, so they are multiplied by the width: a dash of 7, 5
            // at width 3 becomes 21, 15.
            for (int i = 0; i < count; ++i) scaled[i] = pattern[i] * DWORD(std::abs(width));
            pen.Attach(ExtCreatePen(base | PS_USERSTYLE, DWORD(std::abs(width)), &brush, DWORD(count), scaled));
        } else {
            // A style without a pattern here falls back to a solid geometric pen.
            pen.Attach(ExtCreatePen(base | PS_SOLID, DWORD(std::abs(width)), &brush, 0, nullptr));
        }
        return;
    }
    pen.CreatePen(style, width, colour);
}

void SetGdiplusDashStyle(Gdiplus::Pen* pen, int style) {
    if (!pen || style == 0) return;
    static const Gdiplus::REAL dash[] = {7, 5}, dot[] = {2, 3}, dashDot[] = {7, 5, 2, 5}, dashDotDot[] = {7, 5, 2, 5, 2, 5},
                               custom[] = {0, 3, 2, 3, 0, 12};
    // The pattern is set after the style and replaces its built-in dashes. GDI+ measures pattern
    // lengths in pen widths, so they are not multiplied here.
    pen->SetDashStyle(static_cast<Gdiplus::DashStyle>(style));
    switch (style) {
    case 1: pen->SetDashPattern(dash, 2); break;
    case 2: pen->SetDashPattern(dot, 2); break;
    case 3: pen->SetDashPattern(dashDot, 4); break;
    case 4: pen->SetDashPattern(dashDotDot, 6); break;
    case 7: pen->SetDashPattern(custom, 6); break;
    default: break;
    }
}
