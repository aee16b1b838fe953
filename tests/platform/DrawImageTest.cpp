// Image decoding: PNG, JPEG, GIF and BMP files and packed DIBs give their
// pixels; broken, huge and hostile bytes give no bitmap and no crash.

#include <gtest/gtest.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <random>

#include "platform/draw/DC.h"
#include "platform/draw/ImageCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The 32-bit pixels of a bitmap, top row first.
std::vector<uint32_t> PixelsOf(HBITMAP b, int& w, int& h) {
    BITMAP bm{};
    // A handle that is no bitmap gives an empty vector and leaves w and h as they were.
    if (!GetObject(b, sizeof bm, &bm)) return {};
    w = bm.bmWidth;
    h = bm.bmHeight;
    std::vector<uint32_t> px(size_t(w) * h);
    BITMAPINFO bi{};
    // The negative height asks for the top row first. At 32 bits rows need no padding, so pixel
    // (x, y) is px[y * w + x], read as 0xAARRGGBB.
    bi.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, b, 0, UINT(h), px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    return px;
}

// ---- writers for the fixtures ----

void PngWrite(png_structp p, png_bytep data, png_size_t n) {
    // The pointer is the one given to png_set_write_fn, so every chunk is added to the vector in
    // MakePng.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
    out->insert(out->end(), data, data + n);
}
// Has to exist although it does nothing: with a null flush function libpng uses its default, which
// treats the pointer as a FILE.
void PngFlush(png_structp) {}

// A 2 x 2 PNG: red, green / blue, transparent (or grey levels).
Bytes MakePng(int colourType, int depth, bool interlaced) {
    Bytes out;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // libpng reports an error by jumping back to this point; the fixture then comes back empty.
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        return {};
    }
    png_set_write_fn(p, &out, PngWrite, PngFlush);
    png_set_IHDR(p, info, 2, 2, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // The palette has to be set before png_write_info, which writes it out.
        png_color pal[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        png_set_PLTE(p, info, pal, 3);
    }
    png_write_info(p, info);
    std::vector<Bytes> rows(2);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        rows[0] = {0x02};  // indexes 0, 2 at 4 bits
        // Indexes 1 and 0, so the lower row is green, red.
        rows[1] = {0x10};
    } else if (colourType == PNG_COLOR_TYPE_GRAY) {
        rows[0] = {0, 255};
        rows[1] = {128, 64};
    } else if (depth == 16) {
        // Two bytes for each channel and eight for each pixel, high byte first.
        rows[0] = {255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
        rows[1] = {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0};
    } else {
        rows[0] = {255, 0, 0, 255, 0, 255, 0, 255};
        // The last pixel has alpha 0 but colour 10, 20, 30. The tests expect 0x00FFFFFF for it, so
        // the decoder has to replace the hidden colour.
        rows[1] = {0, 0, 255, 255, 10, 20, 30, 0};
    }
    png_bytep ptrs[2] = {rows[0].data(), rows[1].data()};
    // Writes all the passes of an interlaced image by itself, so the Adam7 case needs no code of
    // its own.
    png_write_image(p, ptrs);
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    return out;
}

Bytes MakeJpeg(bool progressive, int w = 2, int h = 2) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Starting from null and 0, libjpeg allocates the buffer and enlarges it as needed. The caller
    // has to release it with free, after the bytes are copied out.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    // Must stand between the defaults, which would overwrite it, and the start of compression.
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3, 0);
    for (int i = 0; i < w; ++i) row[size_t(i) * 3] = 255;  // red
    // The library advances next_scanline, and the same red row is handed over until the height is
    // reached.
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

int GifWrite(GifFileType* g, const GifByteType* data, int n) {
    auto* out = static_cast<Bytes*>(g->UserData);
    out->insert(out->end(), data, data + n);
    // giflib takes a count other than n as a failed write.
    return n;
}

Bytes MakeGif() {
    Bytes out;
    int err = 0;
    GifFileType* g = EGifOpen(&out, GifWrite, &err);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(g, 2, 2, 2, 0, map);
    // The last field makes palette index 3 transparent. The white pixel therefore decodes to
    // 0x00FFFFFF, not to opaque white.
    GraphicsControlBlock gcb{0, false, 0, 3};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    // A graphics control block applies to the image after it, so it goes out before the image
    // descriptor.
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(g, 0, 0, 2, 2, false, nullptr);
    GifPixelType r0[2] = {0, 1}, r1[2] = {2, 3};
    EGifPutLine(g, r0, 2);
    EGifPutLine(g, r1, 2);
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
    return out;
}

// A packed 24-bit DIB, 2 x 2, bottom-up: bottom row blue, white; top row red, green.
Bytes MakeDib24() {
    // Two pixels take 6 bytes and a row is padded to a multiple of 4, so 8 bytes for each of two
    // rows.
    Bytes d(40 + 2 * 8, 0);
    const BITMAPINFOHEADER h{40, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
    memcpy(d.data(), &h, 40);
    // Bytes run blue, green, red. The first row is 255,0,0 blue and 255,255,255 white plus two
    // padding bytes; the second is red and green.
    const uint8_t rows[16] = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    memcpy(d.data() + 40, rows, 16);
    return d;
}

Bytes Deflate(const Bytes& in) {
    // compress needs room for the worst case, then writes the real length back into n, and the
    // vector is cut to it.
    uLongf n = compressBound(uLong(in.size()));
    Bytes out(n);
    compress(out.data(), &n, in.data(), uLong(in.size()));
    out.resize(n);
    return out;
}

// Pixels are 0xAARRGGBB. Formats without alpha are expected to decode with alpha 0xFF.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

// Takes over the bitmap and deletes it after comparing, so callers pass a fresh handle and keep
// none. The expected list holds four pixels, top row first.
void ExpectImage(HBITMAP b, const std::vector<uint32_t>& expected, uint32_t tolerance, const char* what) {
    ASSERT_NE(b, nullptr) << what;
    int w = 0, h = 0;
    const auto px = PixelsOf(b, w, h);
    ASSERT_EQ(w, 2) << what;
    ASSERT_EQ(h, 2) << what;
    // Each pixel is compared byte by byte, blue, green, red, then alpha, so the tolerance applies
    // to a channel and not to the packed number.
    for (size_t i = 0; i < 4; ++i)
        for (int s = 0; s < 32; s += 8)
            EXPECT_NEAR(int((px[i] >> s) & 0xFF), int((expected[i] >> s) & 0xFF), int(tolerance)) << what << " pixel " << i << " byte " << s / 8;
    DeleteObject(b);
}

TEST(ImageDecode, PngKinds) {
    const Bytes rgba = MakePng(PNG_COLOR_TYPE_RGB_ALPHA, 8, false);
    // Alpha 0 keeps white colour channels.
    ExpectImage(DecodeImageFile(rgba.data(), rgba.size()), {kRed, kGreen, kBlue, 0x00FFFFFFu}, 0, "rgba");
    const Bytes inter = MakePng(PNG_COLOR_TYPE_RGB_ALPHA, 8, true);
    ExpectImage(DecodeImageFile(inter.data(), inter.size()), {kRed, kGreen, kBlue, 0x00FFFFFFu}, 0, "interlaced");
    const Bytes pal = MakePng(PNG_COLOR_TYPE_PALETTE, 4, false);
    ExpectImage(DecodeImageFile(pal.data(), pal.size()), {kRed, kBlue, kGreen, kRed}, 0, "palette");
    const Bytes grey = MakePng(PNG_COLOR_TYPE_GRAY, 8, false);
    // A grey level fills all three colour channels: 128 becomes 0x808080 and 64 becomes 0x404040.
    ExpectImage(DecodeImageFile(grey.data(), grey.size()), {0xFF000000u, kWhite, 0xFF808080u, 0xFF404040u}, 0, "grey");
    const Bytes deep = MakePng(PNG_COLOR_TYPE_RGB_ALPHA, 16, false);
    ExpectImage(DecodeImageFile(deep.data(), deep.size()), {kRed, kGreen, kBlue, 0x00FFFFFFu}, 0, "16-bit");
}

TEST(ImageDecode, JpegGifAndBmp) {
    const Bytes base = MakeJpeg(false), prog = MakeJpeg(true);
    // JPEG is lossy even at quality 100, so each channel may be off by up to 3.
    ExpectImage(DecodeImageFile(base.data(), base.size()), {kRed, kRed, kRed, kRed}, 3, "baseline");
    ExpectImage(DecodeImageFile(prog.data(), prog.size()), {kRed, kRed, kRed, kRed}, 3, "progressive");
    const Bytes gif = MakeGif();
    ExpectImage(DecodeImageFile(gif.data(), gif.size()), {kRed, kGreen, kBlue, 0x00FFFFFFu}, 0, "gif");
    // Only the "BM" mark of the 14-byte file header is filled in. The pixel offset stays 0, so the
    // decoder has to find the pixels from the DIB header.
    Bytes bmp(14, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    const Bytes dib = MakeDib24();
    bmp.insert(bmp.end(), dib.begin(), dib.end());
    ExpectImage(DecodeImageFile(bmp.data(), bmp.size()), {kRed, kGreen, kBlue, kWhite}, 0, "bmp");
    ExpectImage(CreateBitmapFromPackedDibMaybeCompressed(dib.data(), dib.size()), {kRed, kGreen, kBlue, kWhite}, 0, "dib");
    const Bytes packed = Deflate(dib);
    ExpectImage(CreateBitmapFromPackedDibMaybeCompressed(packed.data(), packed.size()), {kRed, kGreen, kBlue, kWhite}, 0, "deflated dib");
}

// Rewrites the size in a PNG header and renews the checksum. With a stale checksum the file could
// be refused for that, and the size limit would go untested. The sum covers the 4 type bytes at 12
// and the 13 data bytes, 17 in all.
void PatchPngSize(Bytes& png, uint32_t w, uint32_t h) {
    // IHDR data at 16, its CRC after 13 bytes.
    for (int i = 0; i < 4; ++i) {
        // Numbers are stored high byte first: 100000 is 0x000186A0 and becomes 00 01 86 A0.
        png[16 + i] = uint8_t(w >> (24 - 8 * i));
        png[20 + i] = uint8_t(h >> (24 - 8 * i));
    }
    const uint32_t crc = uint32_t(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
}

TEST(ImageDecode, HostileBytesGiveNoBitmap) {
    Bytes png = MakePng(PNG_COLOR_TYPE_RGB_ALPHA, 8, false);
    Bytes truncated(png.begin(), png.begin() + long(png.size() / 2));
    EXPECT_EQ(DecodeImageFile(truncated.data(), truncated.size()), nullptr);
    // Ten billion pixels, about 40 GB at 32 bits, declared by a file of a few dozen bytes.
    PatchPngSize(png, 100000, 100000);
    EXPECT_EQ(DecodeImageFile(png.data(), png.size()), nullptr);

    Bytes jpeg = MakeJpeg(false);
    // The SOF0 marker's height and width.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // After the two marker bytes come two of length and one of precision, so the height is
            // at 5 and the width at 7. 34464 by 65535 is over two billion pixels.
            jpeg[i + 5] = 0x86; jpeg[i + 6] = 0xA0;  // 100000 does not fit 16 bits: 34464
            jpeg[i + 7] = 0xFF; jpeg[i + 8] = 0xFF;
            break;
        }
    EXPECT_EQ(DecodeImageFile(jpeg.data(), jpeg.size()), nullptr);
    Bytes corrupt = MakeJpeg(false);
    // Twenty bytes hold the start marker and the JFIF segment, 2 + 18, and nothing of the tables
    // or the image.
    corrupt.resize(20);
    EXPECT_EQ(DecodeImageFile(corrupt.data(), corrupt.size()), nullptr);
    // Begins like a JPEG, so a check of the first bytes alone would let it through.
    Bytes junk = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(DecodeImageFile(junk.data(), junk.size()), nullptr);

    // The fixed seed gives the same 50 inputs, 1 to 300 bytes long, on each run, so a failure can
    // be repeated.
    std::mt19937 rng(7);
    for (int n = 0; n < 50; ++n) {
        Bytes random(size_t(rng() % 300 + 1));
        for (auto& b : random) b = uint8_t(rng());
        EXPECT_EQ(DecodeImageFile(random.data(), random.size()), nullptr);
        EXPECT_EQ(CreateBitmapFromPackedDibMaybeCompressed(random.data(), random.size()), nullptr);
    }
    Bytes gif = MakeGif();
    // Six bytes are more than the trailer and the block terminator, so image data is missing too.
    // A partial image has to give null, not a half-filled bitmap.
    gif.resize(gif.size() - 6);
    HBITMAP g = DecodeImageFile(gif.data(), gif.size());
    EXPECT_EQ(g, nullptr);
}

TEST(ImageDecode, CompressedDibInflatesOnlyWhatItsHeaderNeeds) {
    // A 1 x 1 header followed by a gigabyte of zeros, deflated to about a megabyte.
    Bytes head(44, 0);
    // One 24-bit pixel takes 3 bytes padded to 4, so these 44 bytes are already a whole DIB.
    const BITMAPINFOHEADER h{40, 1, 1, 1, 24, BI_RGB, 4, 0, 0, 0, 0};
    memcpy(head.data(), &h, 40);
    z_stream z{};
    deflateInit(&z, 9);
    // Four megabytes leave ample room, as deflate shrinks zeros about a thousandfold.
    Bytes out(1 << 22);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    z.next_in = head.data();
    z.avail_in = uInt(head.size());
    deflate(&z, Z_NO_FLUSH);
    Bytes zeros(1 << 20, 0);
    // 1024 rounds of 1 MiB make the gigabyte. The input pointer and count are set again each round
    // because deflate uses them up.
    for (int i = 0; i < 1024 && z.avail_out > 0; ++i) {
        z.next_in = zeros.data();
        z.avail_in = uInt(zeros.size());
        deflate(&z, Z_NO_FLUSH);
    }
    // Writes what is still buffered and the closing checksum; only then does avail_out tell the
    // final length.
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    // The bitmap needs just the first 44 bytes, and the zeros behind them must not make the call
    // fail.
    HBITMAP b = CreateBitmapFromPackedDibMaybeCompressed(out.data(), out.size());
    ASSERT_NE(b, nullptr);
    DeleteObject(b);
    // A header declaring too many pixels stops after the header.
    const BITMAPINFOHEADER huge{40, 16384, 16384, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // Each side is one less than the 16385 refused in the table below, but together they make 2^28
    // pixels, 1 GiB at 32 bits, with only 4 bytes behind the header.
    memcpy(head.data(), &huge, 40);
    const Bytes bomb = Deflate(head);
    EXPECT_EQ(CreateBitmapFromPackedDibMaybeCompressed(bomb.data(), bomb.size()), nullptr);
}

struct HeaderCase {
    const char* what;
    uint32_t size;
    int32_t width, height;
    uint16_t planes, bits;
    uint32_t compression, used;
    size_t bytes;  // total bytes handed over
    bool ok;
};

TEST(PackedDib, CheckedReaderRules) {
    // The accepted sizes are exact. 56 is 40 + 2 rows of 8; 68 adds 12 bytes of masks; at 8 bits a
    // colour count of 0 means all 256 entries, so 1024 bytes of table and 2 rows of 4. One byte
    // less, as in "pixels cut" with 55, must be refused.
    const HeaderCase cases[] = {
        {"plain 24-bit", 40, 2, 2, 1, 24, BI_RGB, 0, 56, true},
        {"top-down", 40, 2, -2, 1, 24, BI_RGB, 0, 56, true},
        {"header size 20", 20, 2, 2, 1, 24, BI_RGB, 0, 56, false},
        {"header past the bytes", 124, 2, 2, 1, 24, BI_RGB, 0, 56, false},
        {"width 0", 40, 0, 2, 1, 24, BI_RGB, 0, 56, false},
        {"width 16385", 40, 16385, 1, 1, 1, BI_RGB, 0, 5000, false},
        {"height -16385", 40, 1, -16385, 1, 1, BI_RGB, 0, 70000, false},
        {"10000 x 10000 over 100 bytes", 40, 10000, 10000, 1, 24, BI_RGB, 0, 100, false},
        {"planes 2", 40, 2, 2, 2, 24, BI_RGB, 0, 56, false},
        {"3 bits", 40, 2, 2, 1, 3, BI_RGB, 0, 56, false},
        {"run-length", 40, 2, 2, 1, 8, BI_RLE8, 0, 2000, false},
        {"bitfields at 24", 40, 2, 2, 1, 24, BI_BITFIELDS, 0, 100, false},
        {"bitfields masks missing", 40, 2, 2, 1, 32, BI_BITFIELDS, 0, 56, false},
        {"bitfields with masks", 40, 2, 2, 1, 32, BI_BITFIELDS, 0, 68, true},
        {"300 colours at 8 bits", 40, 2, 2, 1, 8, BI_RGB, 300, 5000, false},
        {"8 bits, colours 0", 40, 2, 2, 1, 8, BI_RGB, 0, 40 + 1024 + 8, true},
        {"8 bits, table cut", 40, 2, 2, 1, 8, BI_RGB, 0, 40 + 1000, false},
        {"pixels cut", 40, 2, 2, 1, 24, BI_RGB, 0, 55, false},
    };
    for (const HeaderCase& c : cases) {
        // At least 40 bytes, so that the header copy fits; the resize below then sets the length
        // the row asks for.
        Bytes d(std::max<size_t>(c.bytes, 40), 0);
        const BITMAPINFOHEADER h{c.size, c.width, c.height, c.planes, c.bits, c.compression, 0, 0, 0, c.used, 0};
        memcpy(d.data(), &h, 40);
        // The row with 56 bytes gets its masks too, but only 4 bytes remain after them where the
        // pixels need 16.
        if (c.compression == BI_BITFIELDS && d.size() >= 52) {
            const DWORD masks[3] = {0xFF0000, 0xFF00, 0xFF};
            memcpy(d.data() + 40, masks, 12);
        }
        d.resize(c.bytes);
        EXPECT_EQ(CheckPackedDib(d.data(), d.size(), nullptr), c.ok) << c.what;
        HBITMAP b = CreateBitmapFromPackedDib(d.data(), d.size());
        // The check and the creating function have to agree on every row.
        EXPECT_EQ(b != nullptr, c.ok) << c.what;
        DeleteObject(b);
    }
    // A core header with its three-byte colour entries.
    Bytes core(12 + 6 + 4, 0);
    // The old 12-byte header with 1 bit per pixel: two colours of 3 bytes follow at 12, and the
    // pixel row, padded to 4 bytes, starts at 18.
    const BITMAPCOREHEADER ch{12, 1, 1, 1, 1};
    memcpy(core.data(), &ch, 12);
    core[12 + 3] = 255;  // second entry blue
    // The leftmost pixel is the highest bit, so 0x80 picks the second colour.
    core[18] = 0x80;
    HBITMAP b = CreateBitmapFromPackedDib(core.data(), core.size());
    ASSERT_NE(b, nullptr);
    int w = 0, hgt = 0;
    EXPECT_EQ(PixelsOf(b, w, hgt)[0], kBlue);
    DeleteObject(b);
}

}  // namespace
