// Bitmaps and image lists from the resources compiled into the binary.

#include <cmath>
#include <vector>

#include "foundation/AppState.h"
#include "foundation/Bitmaps.h"
#include "foundation/Tolerance.h"
#include "platform/base/Resource.h"
#include "platform/draw/ImageCodec.h"

namespace {

const uint8_t* ResourceBytes(UINT id, LPCTSTR type, uint32_t* size) {
    // MAKEINTRESOURCE keeps only 16 bits, so a larger id would find a different resource; it
    // counts as missing. The pointer returned is into the loaded module and must not be freed.
    HRSRC r = id <= 0xFFFF ? FindResource(nullptr, MAKEINTRESOURCE(id), type) : nullptr;
    if (!r) return nullptr;
    *size = SizeofResource(nullptr, r);
    const void* data = LockResource(LoadResource(nullptr, r));
    return *size && data ? static_cast<const uint8_t*>(data) : nullptr;
}

// A bitmap resource is a packed DIB, read by the same checked reader.
HBITMAP LoadBitmapResource(UINT id) {
    uint32_t size = 0;
    const uint8_t* data = ResourceBytes(id, RT_BITMAP, &size);
    return data ? CreateBitmapFromPackedDib(data, size) : nullptr;
}

int RoundHalf(double v) { return v < 0 ? -int(std::lround(-v)) : int(std::lround(v)); }

// An icon's premultiplied image scaled to cx x cy, with straight alpha again
// for the list, which premultiplies what it is given.
HBITMAP ScaledImage(HICON icon, int sy, int sx, int ty, int tx) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return nullptr;
    HBITMAP scaled = ScaleBitmap(info.hbmColor, sy, sx, ty, tx);
    // GetIconInfo hands over its own copies of both bitmaps, so they are deleted whether or not
    // the scaling worked.
    DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (!scaled) return nullptr;
    BITMAP bm{};
    GetObject(scaled, sizeof bm, &bm);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, bm.bmWidth, -bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> px(size_t(bm.bmWidth) * bm.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, scaled, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
    for (uint32_t& p : px) {
        const uint32_t a = p >> 24;
        if (a == 0) {
            // A fully transparent pixel has no colour left to recover and becomes white with alpha
            // 0.
            p = 0x00FFFFFFu;
        } else if (a < 255) {
            // Divides by alpha with rounding, capped at 255: a channel of 64 at alpha 128 gives
            // (16320 + 64) / 128 = 128.
            auto straight = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
            p = (a << 24) | (straight((p >> 16) & 0xFF) << 16) | (straight((p >> 8) & 0xFF) << 8) | straight(p & 0xFF);
        }
    }
    SetDIBits(dc, scaled, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    return scaled;
}

}  // namespace

HBITMAP LoadPngResource(UINT id) {
    uint32_t size = 0;
    const uint8_t* data = ResourceBytes(id, L"PNG", &size);
    if (!data) return nullptr;
    // Only a PNG is taken from a PNG resource.
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size test comes first so that eight bytes exist to compare.
    if (size < 8 || !std::equal(kSignature, kSignature + 8, data)) return nullptr;
    return DecodeImageFile(data, size);
}

void CreateImageListFromResource(CImageList& list, UINT id, int count, int cy, int cx, bool scale) {
    // A list that already exists is kept, so repeated calls do nothing.
    if (list.GetSafeHandle()) return;
    HBITMAP strip = LoadPngResource(id);
    if (!strip) strip = LoadBitmapResource(id);
    // From here the wrapper owns the strip and deletes it on every return; the image lists keep
    // their own copies.
    CBitmap bitmap;
    if (strip) bitmap.Attach(strip);
    const double s = theApp.m_fDpiScale;
    // At factor 1 the strip goes in whole, and the list cuts it into images cx wide. Without a
    // strip the list still exists, but empty.
    if (!scale || IsEqual(s, 1.0)) {
        if (!list.Create(cx, cy, ILC_COLOR32 | ILC_MASK, count, 0)) return;
        if (strip) list.Add(&bitmap, CLR_DEFAULT);
        return;
    }
    // The factor applies to one image, not to the strip: 16 at 1.25 gives 20.
    const int tx = RoundHalf(cx * s), ty = RoundHalf(cy * s);
    if (!list.Create(tx, ty, ILC_COLOR32 | ILC_MASK, count, 0) || !strip) return;
    // A temporary list at the original size cuts the strip apart, so each image is scaled alone
    // and does not blend with its neighbours at the edges.
    CImageList unscaled;
    if (!unscaled.Create(cx, cy, ILC_COLOR32 | ILC_MASK, count, 0)) return;
    unscaled.Add(&bitmap, CLR_DEFAULT);
    // The strip may hold fewer images than count, and further ones are ignored.
    for (int i = 0; i < count && i < unscaled.GetImageCount(); ++i) {
        HICON icon = unscaled.ExtractIcon(i);
        if (!icon) continue;
        HBITMAP image = ScaledImage(icon, cy, cx, ty, tx);
        // ExtractIcon creates an icon that the caller must destroy; the scaled image no longer
        // depends on it.
        DestroyIcon(icon);
        // An image that cannot be scaled is skipped.
        if (!image) continue;
        CBitmap scaled;
        scaled.Attach(image);
        // No mask is passed; the transparency comes from the image's alpha.
        list.Add(&scaled, static_cast<CBitmap*>(nullptr));
    }
}
