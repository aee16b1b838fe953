// Image decoders over libpng, libjpeg-turbo and giflib, and the checked
// packed-DIB reader.

#include "platform/draw/ImageCodec.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/draw/GdiInternal.h"

namespace {

// Builds the value byte by byte, so it reads little-endian data at any alignment. The caller must
// know that four bytes are there.
uint32_t Rd32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t Rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The sides are tested before the product, and in 64 bits, so w * h cannot overflow for oversized
// headers.
bool SizeAllowed(int64_t w, int64_t h) { return w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels; }

// A 32-bit top-down DIB section; pixels of alpha 0 get white colour channels.
HBITMAP NewImage(int w, int h, const std::vector<uint32_t>& px) {
    BITMAPINFO bi{};
    // The negative height makes the rows run top-down, matching px, whose first entry is the top
    // left pixel.
    bi.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!b) return nullptr;
    auto* out = static_cast<uint32_t*>(bits);
    // The loop is bounded by px alone, so px must hold exactly w * h entries.
    for (size_t i = 0; i < px.size(); ++i) out[i] = (px[i] >> 24) == 0 ? 0x00FFFFFFu : px[i];
    return b;
}

// ---- PNG ----

HBITMAP DecodePng(const uint8_t* data, size_t size) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // The simplified interface turns libpng's long jumps into a failed call.
    if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
    // The header has been read but no pixel memory taken yet, so an oversized image is turned away
    // before the allocation below.
    if (!SizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return nullptr;
    }
    // libpng converts whatever the file holds to this layout, so palette, grey and RGB images need
    // no code of their own.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> px(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, px.data(), int(image.width * 4), nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    const int w = int(image.width), h = int(image.height);
    png_image_free(&image);
    return NewImage(w, h, px);
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: JpegFail gets a pointer to mgr and casts it back to the whole
    // JpegError.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg does not expect error_exit to return, so this jumps back to the setjmp in
// DecodeJpegPixels.
void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Warnings are dropped, so damaged data that libjpeg can work past still yields an image.
void JpegQuiet(j_common_ptr, int) {}
void JpegNoMessage(j_common_ptr) {}

// Plain C-style on purpose: nothing with a destructor lives across the jump.
uint32_t* DecodeJpegPixels(const uint8_t* data, size_t size, int* outW, int* outH) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.emit_message = JpegQuiet;
    err.mgr.output_message = JpegNoMessage;
    // The pointer itself is volatile because it is set after setjmp and read again after a jump;
    // otherwise its value there would be indeterminate.
    uint32_t* volatile px = nullptr;
    // Reached again on any libjpeg error below. If the buffer was not allocated yet, px is null
    // and free does nothing.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        free(px);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !SizeAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Has to be set after the header is read, which picks a default, and before decompression
    // starts.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const int w = int(info.output_width), h = int(info.output_height);
    px = static_cast<uint32_t*>(malloc(size_t(w) * size_t(h) * 4));
    if (!px) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    while (info.output_scanline < info.output_height) {
        // Each row is decoded straight into its place in px. jpeg_read_scanlines advances
        // output_scanline, which moves both the pointer and the loop.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(px + size_t(info.output_scanline) * w);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    *outW = w;
    *outH = h;
    return px;
}

HBITMAP DecodeJpeg(const uint8_t* data, size_t size) {
    int w = 0, h = 0;
    // The pixels come from malloc, so they are copied into a vector and released with free, not
    // delete.
    uint32_t* raw = DecodeJpegPixels(data, size, &w, &h);
    if (!raw) return nullptr;
    std::vector<uint32_t> px(raw, raw + size_t(w) * h);
    free(raw);
    // Forces every pixel opaque, as NewImage would turn any pixel with alpha 0 white.
    for (auto& p : px) p |= 0xFF000000u;
    return NewImage(w, h, px);
}

// ---- GIF (first frame) ----

struct GifSource {
    // A read cursor over the caller's memory; pos never passes size because GifRead clamps each
    // step.
    const uint8_t* data;
    size_t size, pos;
};

int GifRead(GifFileType* gif, GifByteType* out, int n) {
    auto* s = static_cast<GifSource*>(gif->UserData);
    // At the end of the data fewer bytes are returned than asked for: with 10 left and 16 wanted,
    // giflib gets 10 and sees a short read.
    const size_t take = std::min(size_t(n < 0 ? 0 : n), s->size - s->pos);
    memcpy(out, s->data + s->pos, take);
    s->pos += take;
    return int(take);
}

HBITMAP DecodeGif(const uint8_t* data, size_t size) {
    GifSource src{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, GifRead, &error);
    if (!gif) return nullptr;
    HBITMAP result = nullptr;
    // No colour index equals -1, so without a graphics control extension no pixel is skipped as
    // transparent.
    int transparent = -1;
    if (SizeAllowed(gif->SWidth, gif->SHeight)) {
        const int w = gif->SWidth, h = gif->SHeight;
        // The canvas starts fully transparent, since the frame may cover just a part of it.
        std::vector<uint32_t> px(size_t(w) * h, 0);
        GifRecordType type;
        bool done = false;
        while (!done && DGifGetRecordType(gif, &type) == GIF_OK) {
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* ext = nullptr;
                if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
                // The first byte of an extension block is its length and the data starts at ext +
                // 1; a graphics control block needs four bytes.
                if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                    GraphicsControlBlock gcb;
                    if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
                }
                // The remaining sub-blocks must be read to the end, or the next record type would
                // be taken from the middle of the extension.
                while (ext && DGifGetExtensionNext(gif, &ext) == GIF_OK && ext) {}
            } else if (type == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(gif) != GIF_OK) break;
                const GifImageDesc& d = gif->Image;
                // A frame's own colour map takes precedence over the one for the whole file.
                const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
                // The frame must lie wholly inside the canvas, because the write into px below has
                // no bounds check of its own.
                if (!map || d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0 || d.Left + d.Width > w || d.Top + d.Height > h) break;
                std::vector<GifPixelType> line(size_t(d.Width));
                std::vector<int> rows;
                if (d.Interlace) {
                    // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8,
                    // then 4, then 2, 6, then 1, 3, 5, 7, 9. The list maps each line read to its
                    // row.
                    for (int pass : {0, 4, 2, 1})
                        for (int y = pass; y < d.Height; y += (pass == 0 ? 8 : pass == 4 ? 8 : pass == 2 ? 4 : 2)) rows.push_back(y);
                } else {
                    for (int y = 0; y < d.Height; ++y) rows.push_back(y);
                }
                bool ok = true;
                for (int y : rows) {
                    if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) { ok = false; break; }
                    for (int x = 0; x < d.Width; ++x) {
                        const int idx = line[size_t(x)];
                        // Skipped pixels keep the canvas value 0, which NewImage stores as
                        // transparent white. The second test keeps the index inside the colour
                        // map.
                        if (idx == transparent || idx >= map->ColorCount) continue;
                        const GifColorType c = map->Colors[idx];
                        px[size_t(d.Top + y) * w + d.Left + x] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
                    }
                }
                // A frame that breaks off early gives no image rather than a partial one. Either
                // way the loop ends after this first frame.
                if (ok) result = NewImage(w, h, px);
                done = true;
            } else if (type == TERMINATE_RECORD_TYPE) {
                break;
            }
        }
    }
    DGifCloseFile(gif, &error);
    return result;
}

}  // namespace

// ---- packed DIBs ----

namespace {

// With whole false only the header must be there: the layout tells how many bytes the DIB needs.
bool Layout(const uint8_t* d, size_t size, PackedDibLayout* out, bool whole) {
    if (!d || size < 12) return false;
    PackedDibLayout l;
    const uint32_t hs = Rd32(d);
    int64_t w, h;
    int planes;
    // The 12-byte core header has 16-bit unsigned sizes and three-byte colour entries, and no
    // compression or colour count fields.
    if (hs == 12) {
        l.core = true;
        w = Rd16(d + 4);
        h = Rd16(d + 6);
        planes = Rd16(d + 8);
        l.bpp = Rd16(d + 10);
        l.compression = BI_RGB;
        l.colourEntrySize = 3;
    } else {
        // The fields below reach up to byte 35, so the header must be at least 40 bytes long and
        // lie wholly inside the data.
        if (hs < 40 || hs > size || hs > 4096) return false;
        w = int32_t(Rd32(d + 4));
        h = int32_t(Rd32(d + 8));
        planes = Rd16(d + 12);
        l.bpp = Rd16(d + 14);
        l.compression = Rd32(d + 16);
    }
    l.headerSize = hs;
    if (planes != 1) return false;
    if (l.bpp != 1 && l.bpp != 4 && l.bpp != 8 && l.bpp != 16 && l.bpp != 24 && l.bpp != 32) return false;
    // Negating in 64 bits keeps the smallest 32-bit height from overflowing. A negative height
    // means top-down rows; a negative width is refused.
    const int64_t aw = w < 0 ? -w : w, ah = h < 0 ? -h : h;
    if (w < 0 || !SizeAllowed(aw, ah)) return false;
    if (l.compression != BI_RGB && !(l.compression == BI_BITFIELDS && (l.bpp == 16 || l.bpp == 32))) return false;
    size_t off = hs;
    if (l.compression == BI_BITFIELDS) {
        // The masks follow a 40-byte header; larger headers hold them.
        if (hs == 40) {
            l.masksOffset = off;
            // The three masks take bytes 40 to 51, which pushes the colour table to 52.
            off += 12;
        } else {
            // A larger header must reach byte 52 to contain all three masks.
            if (hs < 52) return false;
            l.masksOffset = 40;
        }
    }
    uint32_t used = l.core ? 0 : Rd32(d + 32);
    if (l.bpp <= 8) {
        // A count of 0 means a full table, so 4 bits per pixel gives 16 entries; more entries than
        // the depth can index are refused.
        if (used > (1u << l.bpp)) return false;
        l.colourCount = used ? int(used) : (1 << l.bpp);
    } else {
        if (used > 256) return false;
        // Deeper images do not index a table, but any entries present must be counted to find
        // where the pixels start.
        l.colourCount = int(used);
    }
    l.colourOffset = off;
    off += size_t(l.colourCount) * size_t(l.colourEntrySize);
    l.pixelsOffset = off;
    // Rows are padded to four bytes. At 24 bits and width 5, (120 + 31) / 32 = 4 words, so 16
    // bytes for 15 of pixels.
    l.stride = size_t(((uint64_t(l.bpp) * uint64_t(aw) + 31) / 32) * 4);
    const uint64_t pixels = uint64_t(l.stride) * uint64_t(ah);
    l.total = size_t(uint64_t(off) + pixels);
    if (whole && (l.total > size || off > size)) return false;
    l.width = int(aw);
    // Keeps its sign, so the caller can still tell top-down from bottom-up.
    l.height = int(h);
    // Written on success alone; a null out makes this a pure check.
    if (out) *out = l;
    return true;
}

}  // namespace

bool CheckPackedDib(const uint8_t* d, size_t size, PackedDibLayout* out) { return Layout(d, size, out, true); }

HBITMAP CreateBitmapFromPackedDib(const uint8_t* d, size_t size) {
    PackedDibLayout l;
    if (!CheckPackedDib(d, size, &l)) return nullptr;
    // Room for the header, three masks and the largest colour table. Masks and colours both start
    // at byte 40 but never meet: masks need 16 or 32 bits per pixel, colours 8 or fewer.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 12 + 256 * sizeof(RGBQUAD), 0);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    // Whatever header came in, a 40-byte one goes out, so masks found inside a larger header are
    // moved to follow it.
    bi->bmiHeader = BITMAPINFOHEADER{40, l.width, l.height, 1, WORD(l.bpp), l.compression, 0, 0, 0, DWORD(l.bpp <= 8 ? l.colourCount : 0), 0};
    if (l.masksOffset) memcpy(info.data() + 40, d + l.masksOffset, 12);
    if (l.bpp <= 8) {
        for (int i = 0; i < l.colourCount; ++i) {
            const uint8_t* e = d + l.colourOffset + size_t(i) * l.colourEntrySize;
            // Entries are stored blue, green, red. The fourth byte is not read, so three-byte core
            // entries work the same way.
            bi->bmiColors[i] = RGBQUAD{e[0], e[1], e[2], 0};
        }
    }
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!b) return nullptr;
    // Rows are copied in their stored order, which is right because the section was created with
    // the same height sign and the same four-byte row padding.
    memcpy(bits, d + l.pixelsOffset, l.stride * size_t(std::abs(l.height)));
    // The DIB section keeps its own copy of the caller-visible bits; bring them in.
    auto obj = gdi::GetBitmap(b);
    obj->Pull();
    return b;
}

HBITMAP CreateBitmapFromPackedDibMaybeCompressed(const uint8_t* data, size_t size) {
    if (!data || size < 2) return nullptr;
    // Looks for a zlib header: 0x78 first, and the first two bytes as a big-endian number
    // divisible by 31. 0x78 0x9C is 30876 = 31 * 996. A plain DIB with a 120-byte header begins
    // 0x78 0x00, which is 30720 and leaves 30, so it is not mistaken for one.
    if (!(data[0] == 0x78 && (data[0] * 256 + data[1]) % 31 == 0)) return CreateBitmapFromPackedDib(data, size);
    // Inflate the header first, then only as many bytes as the checked header
    // needs: a small stream that would inflate without end stops there.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return nullptr;
    std::vector<uint8_t> out;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(std::min<size_t>(size, UINT32_MAX));
    // Grows out to want bytes, carrying on where the previous call stopped, in steps of at most 1
    // MiB. Returns false if the stream ends or fails first.
    auto fill = [&](size_t want) {
        int rc = Z_OK;
        while (out.size() < want && rc == Z_OK) {
            const size_t chunk = std::min<size_t>(want - out.size(), size_t(1) << 20);
            const size_t at = out.size();
            out.resize(at + chunk);
            z.next_out = out.data() + at;
            z.avail_out = uInt(chunk);
            rc = inflate(&z, Z_NO_FLUSH);
            // Cuts the buffer back to what inflate really wrote, so that unfilled zero bytes do
            // not count as data.
            out.resize(at + (chunk - z.avail_out));
            if (rc == Z_BUF_ERROR) break;
        }
        return out.size() >= want;
    };
    HBITMAP result = nullptr;
    if (fill(4)) {
        const uint32_t hs = Rd32(out.data());
        PackedDibLayout l;
        // Each step limits the next: the header size is checked before that many bytes are
        // inflated, and Layout applies the image limits before l.total is used. Layout runs with
        // whole false because the pixels are not inflated yet; CreateBitmapFromPackedDib then
        // checks the full data again.
        if ((hs == 12 || (hs >= 40 && hs <= 4096)) && fill(hs) && Layout(out.data(), out.size(), &l, false) && fill(l.total))
            result = CreateBitmapFromPackedDib(out.data(), out.size());
    }
    inflateEnd(&z);
    return result;
}

// Chooses the decoder from the leading bytes. The minimum of 8 bytes covers the longest signature
// compared, that of PNG.
HBITMAP DecodeImageFile(const uint8_t* data, size_t size) {
    if (!data || size < 8) return nullptr;
    if (memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return DecodePng(data, size);
    if (data[0] == 0xFF && data[1] == 0xD8) return DecodeJpeg(data, size);
    if (memcmp(data, "GIF87a", 6) == 0 || memcmp(data, "GIF89a", 6) == 0) return DecodeGif(data, size);
    // Skips the 14-byte file header, leaving a packed DIB. The pixel position is worked out from
    // the DIB header, not taken from the file header.
    if (data[0] == 'B' && data[1] == 'M' && size > 14) return CreateBitmapFromPackedDib(data + 14, size - 14);
    return nullptr;
}
