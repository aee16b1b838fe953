// Packed DIBs: made from bitmaps, drawn, counted, and read from stored bytes
// through the checked reader.

#include <cstring>

#include "foundation/Bitmaps.h"
#include "platform/draw/ImageCodec.h"

namespace {

// Builds header, colour table and pixel rows in one movable block, which the caller frees with
// GlobalFree. The positive height in the header asks GetDIBits for bottom-up rows. A missing or
// empty bitmap, a failed allocation or an incomplete read gives null.
HGLOBAL PackAt(HBITMAP bitmap, int bits) {
    BITMAP bm{};
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
    const int colours = bits <= 8 ? (1 << bits) : 0;
    // Each row is padded to a multiple of four bytes: 24 bits at width 5 are 120 bits, (120 + 31)
    // / 32 = 4 words, so 16 bytes.
    const size_t stride = size_t(((bits * bm.bmWidth + 31) / 32) * 4);
    const size_t image = stride * size_t(bm.bmHeight);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 40 + size_t(colours) * 4 + image);
    if (!block) return nullptr;
    auto* bi = static_cast<BITMAPINFO*>(GlobalLock(block));
    bi->bmiHeader = BITMAPINFOHEADER{40, bm.bmWidth, bm.bmHeight, 1, WORD(bits), BI_RGB, DWORD(image), 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    // The pixels start behind the colour table, and GetDIBits fills that table through the header
    // pointer in the same call.
    const int lines = GetDIBits(dc, bitmap, 0, UINT(bm.bmHeight), reinterpret_cast<uint8_t*>(bi) + 40 + colours * 4, bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (bi->bmiHeader.biSizeImage == 0) bi->bmiHeader.biSizeImage = DWORD(image);
    GlobalUnlock(block);
    if (lines != bm.bmHeight) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

}  // namespace

HGLOBAL CreatePackedDib(HBITMAP bitmap) {
    BITMAP bm{};
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) return nullptr;
    return PackAt(bitmap, bm.bmBitsPixel);
}

HGLOBAL BitmapToPackedDib(HBITMAP bitmap) {
    BITMAP bm{};
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) return nullptr;
    const int depth = bm.bmPlanes * bm.bmBitsPixel;
    // The depth goes up to the next of 1, 4 or 8, and anything deeper becomes 24, so a 32-bit
    // bitmap loses its alpha here.
    const int bits = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
    return PackAt(bitmap, bits);
}

int DrawPackedDib(HGLOBAL block, HDC dc, int left, int top, int right, int bottom) {
    if (!block) return 20;
    const void* p = GlobalLock(block);
    if (!p) return 3;
    const size_t size = GlobalSize(block);
    // The block may come from anyone: the checked reader decides.
    PackedDibLayout l;
    int rc = 9;
    // A layout with a core header is turned down as well and leaves the result at 9.
    if (CheckPackedDib(static_cast<const uint8_t*>(p), size, &l) && !l.core) {
        const int mode = SetStretchBltMode(dc, HALFTONE);
        // A negative height marks top-down rows; the source height passed on must be positive.
        const int h = l.height < 0 ? -l.height : l.height;
        if (StretchDIBits(dc, left, top, right - left, bottom - top, 0, 0, l.width, h,
                          static_cast<const uint8_t*>(p) + l.pixelsOffset, static_cast<const BITMAPINFO*>(p), DIB_RGB_COLORS, SRCCOPY))
            rc = 0;
        SetStretchBltMode(dc, mode);
    }
    GlobalUnlock(block);
    return rc;
}

uint32_t DibColorCount(const void* header) {
    if (!header) return 0;
    const auto* h = static_cast<const BITMAPINFOHEADER*>(header);
    int bits;
    if (h->biSize == sizeof(BITMAPCOREHEADER)) {
        bits = static_cast<const BITMAPCOREHEADER*>(header)->bcBitCount;
    } else {
        // An explicit count wins over the one that follows from the depth.
        if (h->biClrUsed) return h->biClrUsed;
        bits = h->biBitCount;
    }
    return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
}

uint32_t DibColorTableSize(const void* header) {
    if (!header) return 0;
    const auto* h = static_cast<const BITMAPINFOHEADER*>(header);
    // Core tables hold 3-byte entries, others 4-byte ones: 256 colours take 768 or 1024 bytes.
    return DibColorCount(header) * (h->biSize == sizeof(BITMAPCOREHEADER) ? 3 : 4);
}

bool CreateDibFromBytes(const uint8_t* bytes, size_t size, CBitmap& bitmap) {
    if (!bytes || size < 2) return false;
    HBITMAP b = CreateBitmapFromPackedDibMaybeCompressed(bytes, size);
    if (!b) return false;
    // The old bitmap goes only after decoding has succeeded, so refused bytes leave it in place.
    bitmap.DeleteObject();
    return bitmap.Attach(b) != FALSE;
}

bool CreateDibFromBytes(const std::vector<uint8_t>& bytes, CBitmap& bitmap) {
    return CreateDibFromBytes(bytes.data(), bytes.size(), bitmap);
}
