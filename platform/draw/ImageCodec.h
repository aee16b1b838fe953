#pragma once
// Decoding of image files (PNG, JPEG, GIF's first frame, BMP) and of packed
// DIBs from bytes that come from other people's files: every size is checked
// before anything is allocated, and a library's error ends in "no bitmap".
// Decoded bitmaps are 32-bit top-down DIB sections with straight alpha; pixels
// of alpha 0 have white colour channels.

#include <cstddef>
#include <cstdint>

#include "platform/draw/Gdi.h"

// The most pixels a side and in all that any decoder accepts.
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

// Where the parts of a checked packed DIB lie.
struct PackedDibLayout {
    bool core = false;          // BITMAPCOREHEADER
    int width = 0, height = 0;  // height negative for top-down rows
    int bpp = 0;
    uint32_t compression = 0;
    size_t headerSize = 0;
    size_t masksOffset = 0;     // BI_BITFIELDS masks (0: none)
    size_t colourOffset = 0;
    int colourCount = 0;        // entries in the table
    int colourEntrySize = 4;    // 3 for a core header
    size_t pixelsOffset = 0;
    size_t stride = 0;
    size_t total = 0;           // bytes the DIB needs in all
};

// The checked reader: header 12 or at least 40 bytes and inside the bytes;
// width and height 1 to 16384 in magnitude, 2^26 pixels at most; 1 plane;
// 1, 4, 8, 16, 24 or 32 bits; BI_RGB, or BI_BITFIELDS at 16 and 32 bits with its
// masks present; at most 2^bits colours up to 8 bits; all pixels present.
bool CheckPackedDib(const uint8_t* data, size_t size, PackedDibLayout* layout);
// A DIB section of the DIB's depth (with its colour table); null when unchecked.
HBITMAP CreateBitmapFromPackedDib(const uint8_t* data, size_t size);
// The same, first inflating a zlib stream only as far as its header needs.
HBITMAP CreateBitmapFromPackedDibMaybeCompressed(const uint8_t* data, size_t size);

// PNG, JPEG, GIF or BMP file bytes; null for anything else or anything broken.
HBITMAP DecodeImageFile(const uint8_t* data, size_t size);
