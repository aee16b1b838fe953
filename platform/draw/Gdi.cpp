// The handle table, stock objects, pens, brushes, regions, bitmaps and the
// system colours and metrics.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/base/Settings.h"
#include "platform/draw/GdiInternal.h"

namespace gdi {

namespace {

// Owns the live objects behind handles. A handle is an integer id from this map and not an
// address, so an unknown or removed value is simply not found. The one lock guards both the map
// and the id counter, but not the fields of the objects themselves.
struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    uintptr_t next = 0x10000;
};

Table& TheTable() {
    static Table* table = new Table;  // lives to the end: stock objects outlive statics
    return *table;
}

}  // namespace

// Hands one shared reference to the table, which holds it until Remove drops it. A null object
// gives a null handle and uses up no id. The first handle is 0x10000 and the next 0x10010.
HGDIOBJ Register(std::shared_ptr<Object> object) {
    if (!object) return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    // Ids step by 16 and are never reused, so a stale handle finds nothing.
    const uintptr_t id = t.next;
    t.next += 16;
    t.objects.emplace(id, std::move(object));
    return reinterpret_cast<HGDIOBJ>(id);
}

// The shared_ptr is copied while the lock is held, so the caller's object stays alive even if
// another thread removes the handle straight afterwards.
std::shared_ptr<Object> Lookup(const void* handle) {
    if (!handle) return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool Remove(const void* handle) {
    if (!handle) return false;
    // Declared before the lock guard on purpose: locals die in reverse order, so the mutex is
    // released first. With the two swapped, a destructor that came back to this table would block
    // on a mutex its own thread holds.
    std::shared_ptr<Object> doomed;  // destroyed outside the lock
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    // Deleting a stock object reports success but leaves it registered, so handles cached
    // elsewhere, such as those of GetSysColorBrush, stay valid.
    if (it->second->stock) return true;
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

namespace {

std::shared_ptr<Pen> MakePen(int style, int width, COLORREF colour) {
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->width = width;
    p->colour = colour;
    return p;
}

std::shared_ptr<Brush> MakeBrush(int style, COLORREF colour, int hatch = 0) {
    auto b = std::make_shared<Brush>();
    b->style = style;
    b->colour = colour;
    b->hatch = hatch;
    return b;
}

// Builds the shared objects once and keeps their handles by stock index. Slots with no entry below
// stay null, so Stock returns null for them just as it does for an index out of range. The array
// size must agree with the bound checked in Stock.
struct Stocks {
    HGDIOBJ objects[20] = {};
    HBITMAP bitmap = nullptr;
    Stocks() {
        auto reg = [&](int i, std::shared_ptr<Object> o) {
            // Flagged before it is registered, so the table never holds one of these objects in a
            // state where Remove would erase it.
            o->stock = true;
            objects[i] = Register(std::move(o));
        };
        reg(WHITE_BRUSH, MakeBrush(BS_SOLID, RGB(255, 255, 255)));
        reg(LTGRAY_BRUSH, MakeBrush(BS_SOLID, RGB(192, 192, 192)));
        reg(GRAY_BRUSH, MakeBrush(BS_SOLID, RGB(128, 128, 128)));
        reg(DKGRAY_BRUSH, MakeBrush(BS_SOLID, RGB(64, 64, 64)));
        reg(BLACK_BRUSH, MakeBrush(BS_SOLID, 0));
        reg(NULL_BRUSH, MakeBrush(BS_NULL, 0));
        reg(WHITE_PEN, MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
        reg(BLACK_PEN, MakePen(PS_SOLID, 1, 0));
        reg(NULL_PEN, MakePen(PS_NULL, 1, 0));
        auto dcb = MakeBrush(BS_SOLID, 0);
        // The flag makes BrushColour read the colour from the DC's state, so this single shared
        // brush can show a different colour in each DC. DC_PEN works the same way through
        // PenColour.
        dcb->dcBrush = true;
        reg(DC_BRUSH, dcb);
        auto dcp = MakePen(PS_SOLID, 1, 0);
        dcp->dcPen = true;
        reg(DC_PEN, dcp);
        auto gui = std::make_shared<Font>();
        // In a LOGFONT a negative height is the character height and a positive one the cell
        // height including internal leading, so -11 here and the 16 of the system font are not on
        // the same scale.
        gui->lf.lfHeight = -11;
        gui->lf.lfWeight = FW_NORMAL;
        wcscpy(gui->lf.lfFaceName, L"MS Shell Dlg");
        reg(DEFAULT_GUI_FONT, gui);
        auto sys = std::make_shared<Font>();
        sys->lf.lfHeight = 16;
        sys->lf.lfWeight = FW_BOLD;
        wcscpy(sys->lf.lfFaceName, L"System");
        reg(SYSTEM_FONT, sys);
        // The 1 x 1 monochrome bitmap has no index in the array, so it bypasses reg, sets its own
        // stock flag and is reached through StockBitmap.
        auto mono = NewBitmap(1, 1, 1);
        mono->px[0] = 0xFF000000;
        mono->stock = true;
        bitmap = static_cast<HBITMAP>(Register(mono));
    }
};

// Built on first use, and C++ runs the initialiser of a function static once even when threads
// race. It is never freed, so the handles work during the destruction of other statics too.
Stocks& TheStocks() {
    static Stocks* s = new Stocks;
    return *s;
}

}  // namespace

HGDIOBJ Stock(int index) {
    if (index < 0 || index >= 20) return nullptr;
    return TheStocks().objects[index];
}

HBITMAP StockBitmap() { return TheStocks().bitmap; }

std::shared_ptr<Font> DefaultFont() { return Get<Font>(Stock(DEFAULT_GUI_FONT), Kind::Font); }

// A null pen gives 0, which is black. The colour of a DC pen is looked up at each call, so a
// change in the DC's state takes effect without touching the pen.
COLORREF PenColour(const DC& dc, const Pen* pen) { return pen && pen->dcPen ? dc.st.dcPenColour : pen ? pen->colour : 0; }
COLORREF BrushColour(const DC& dc, const Brush* brush) { return brush && brush->dcBrush ? dc.st.dcBrushColour : brush ? brush->colour : 0; }

// ---- bitmaps ----

std::shared_ptr<Bitmap> NewBitmap(int width, int height, int bpp) {
    // Pixels are held as one 32-bit value each, 0xAARRGGBB, whatever bpp says; bpp describes only
    // the outside format. The size is not checked here, so callers must pass positive sides within
    // the limits of SizeOk. New pixels are opaque black.
    auto b = std::make_shared<Bitmap>();
    b->width = width;
    b->height = height;
    b->bpp = bpp;
    b->px.assign(size_t(width) * size_t(height), 0xFF000000u);
    return b;
}

// DIB rows are padded to a multiple of four bytes. For 5 pixels at 24 bpp there are 120 bits, (120
// + 31) / 32 is 4, so the stride is 16 bytes for 15 bytes of data.
int Bitmap::Stride() const { return ((bpp * width + 31) / 32) * 4; }

// Gives the memory an application may write to. A direct bitmap exposes px itself; any other DIB
// exposes a separate buffer that Pull and Push keep in step. Neither vector may be resized once
// this pointer has been handed out.
void* Bitmap::BitsPointer() {
    if (!dib) return nullptr;
    return direct ? static_cast<void*>(px.data()) : static_cast<void*>(bits.data());
}

namespace {

int MaskShift(DWORD m) {
    int s = 0;
    // Without this test a zero mask would loop for ever, since no shift brings up a set bit. For a
    // mask such as 0x03E0 the result is 5.
    if (!m) return 0;
    while (!(m & 1)) { m >>= 1; ++s; }
    return s;
}
// Counts the unbroken run of ones from the lowest set bit, so 0x03E0 gives 5 and a zero mask gives
// 0. A mask with gaps counts only its lowest run.
int MaskBits(DWORD m) {
    m >>= MaskShift(m);
    int n = 0;
    while (m & 1) { m >>= 1; ++n; }
    return n;
}
// Stretches a channel of a few bits to the full 0 to 255 range with rounding, so the largest value
// becomes 255 and not 248. With 5 bits, 31 gives 255 and 16 gives (4080 + 15) / 31 = 132. Wider
// channels keep their top eight bits, and an absent channel is 0.
uint8_t Expand(uint32_t v, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    const uint32_t max = (1u << bits) - 1;
    return uint8_t((v * 255 + max / 2) / max);
}

}  // namespace

// Turns one packed row into 32-bit pixels. The caller finds the row start, because stride and row
// order are unknown here. An unsupported depth leaves the output untouched, so callers check bpp
// first.
void DecodeRow(const uint8_t* row, int width, int bpp, const RGBQUAD* pal, int palCount, const DWORD* masks, uint32_t* out) {
    switch (bpp) {
    case 1: case 4: case 8: {
        const int per = 8 / bpp;
        const int m = (1 << bpp) - 1;
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel sits in the highest bits of the byte. At 4 bpp pixel 0 is shifted
            // by 4 and pixel 1 by 0; at 1 bpp pixel 0 is shifted by 7.
            const int shift = 8 - bpp * (x % per + 1);
            const int idx = (row[x / per] >> shift) & m;
            // A colour table may be shorter than the depth allows, so an index past its end
            // decodes to black and does not read beyond the table.
            const RGBQUAD q = idx < palCount ? pal[idx] : RGBQUAD{0, 0, 0, 0};
            out[x] = 0xFF000000u | (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
        }
        break;
    }
    case 16: {
        DWORD r = 0x7C00, g = 0x03E0, b = 0x001F;
        // The 5-5-5 layout applies when no masks are given or all three are zero. One non-zero
        // mask is enough to replace the whole set.
        if (masks && (masks[0] | masks[1] | masks[2])) { r = masks[0]; g = masks[1]; b = masks[2]; }
        for (int x = 0; x < width; ++x) {
            const uint32_t v = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
            out[x] = 0xFF000000u | (uint32_t(Expand((v & r) >> MaskShift(r), MaskBits(r))) << 16) |
                     (uint32_t(Expand((v & g) >> MaskShift(g), MaskBits(g))) << 8) | Expand((v & b) >> MaskShift(b), MaskBits(b));
        }
        break;
    }
    case 24:
        for (int x = 0; x < width; ++x)
            out[x] = 0xFF000000u | (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
        break;
    case 32:
        // Masks that match the in-memory layout take the plain copy below, since unpacking each
        // channel would give the same colours.
        if (masks && (masks[0] | masks[1] | masks[2]) && !(masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)) {
            for (int x = 0; x < width; ++x) {
                uint32_t v;
                // Copied with memcpy because the row pointer is a byte pointer and need not be
                // aligned for a 32-bit read.
                memcpy(&v, row + 4 * x, 4);
                out[x] = 0xFF000000u | (uint32_t(Expand((v & masks[0]) >> MaskShift(masks[0]), MaskBits(masks[0]))) << 16) |
                         (uint32_t(Expand((v & masks[1]) >> MaskShift(masks[1]), MaskBits(masks[1]))) << 8) |
                         Expand((v & masks[2]) >> MaskShift(masks[2]), MaskBits(masks[2]));
            }
        } else {
            // The fourth byte passes through as stored here, while the other branches of this
            // function force it to 0xFF.
            memcpy(out, row, size_t(width) * 4);
        }
        break;
    default:
        break;
    }
}

namespace {

// Picks the entry with the smallest squared distance in red, green and blue; on a tie the lower
// index wins, and an empty table gives 0. With black and white, grey 0x808080 is 49152 from black
// and 48387 from white, so it becomes white.
int Nearest(const RGBQUAD* pal, int count, uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < count; ++i) {
        const long d = long(r - pal[i].rgbRed) * (r - pal[i].rgbRed) + long(g - pal[i].rgbGreen) * (g - pal[i].rgbGreen) +
                       long(b - pal[i].rgbBlue) * (b - pal[i].rgbBlue);
        if (bestD < 0 || d < bestD) { bestD = d; best = i; if (d == 0) break; }
    }
    return best;
}

}  // namespace

void EncodeRow(const uint32_t* in, int width, int bpp, const RGBQUAD* pal, int palCount, const DWORD* masks, uint8_t* row) {
    switch (bpp) {
    case 1: case 4: case 8: {
        const int per = 8 / bpp;
        // The loop ORs indexes into the bytes, so they must start at zero. Only the bytes that
        // hold pixels are cleared; the padding up to the stride is left to the caller.
        memset(row, 0, size_t((width * bpp + 7) / 8));
        int lastIdx = 0;
        uint32_t last = 0;
        for (int x = 0; x < width; ++x) {
            // A run of equal pixels reuses the last index and saves a search of the table. The x >
            // 0 test is needed because last starts at 0, which a real first pixel could equal
            // before any index has been found.
            const int idx = (x > 0 && in[x] == last) ? lastIdx : Nearest(pal, palCount, in[x]);
            last = in[x];
            lastIdx = idx;
            const int shift = 8 - bpp * (x % per + 1);
            row[x / per] = uint8_t(row[x / per] | (idx << shift));
        }
        break;
    }
    case 16: {
        DWORD r = 0x7C00, g = 0x03E0, b = 0x001F;
        if (masks && (masks[0] | masks[1] | masks[2])) { r = masks[0]; g = masks[1]; b = masks[2]; }
        for (int x = 0; x < width; ++x) {
            const uint32_t p = in[x];
            // Narrows a channel by dropping its low bits, then moves it under the mask. Red 255
            // under 0x7C00 becomes 255 >> 3 = 31, then 31 << 10 = 0x7C00. The value 132 that
            // Expand makes from 16 comes back as 16.
            auto put = [&](DWORD m, uint32_t c) { return ((c >> (8 - std::min(8, MaskBits(m)))) << MaskShift(m)) & m; };
            const uint32_t v = put(r, (p >> 16) & 0xFF) | put(g, (p >> 8) & 0xFF) | put(b, p & 0xFF);
            row[2 * x] = uint8_t(v);
            row[2 * x + 1] = uint8_t(v >> 8);
        }
        break;
    }
    case 24:
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(in[x]);
            row[3 * x + 1] = uint8_t(in[x] >> 8);
            row[3 * x + 2] = uint8_t(in[x] >> 16);
        }
        break;
    case 32:
        memcpy(row, in, size_t(width) * 4);
        break;
    default:
        break;
    }
}

// Refreshes px from the application's buffer, and must run before px is used if the application
// may have written there. A direct bitmap shares one buffer and a bitmap that is no DIB has only
// px, so both skip it.
void Bitmap::Pull() {
    if (!dib || direct) return;
    const int stride = Stride();
    for (int y = 0; y < height; ++y) {
        // px is kept top row first, while a bottom-up DIB stores the last row first. With a height
        // of 3, row 0 of px comes from stored row 2.
        const int src = topDown ? y : height - 1 - y;
        DecodeRow(bits.data() + size_t(src) * size_t(stride), width, bpp, palette.data(), int(palette.size()),
                  bitfields ? masks : nullptr, px.data() + size_t(y) * size_t(width));
    }
}

// The reverse of Pull: after px has changed, it writes the result back where the application can
// see it. At 8 bpp and below each colour becomes its nearest palette entry, so a later Pull may
// return a slightly different colour.
void Bitmap::Push() {
    if (!dib || direct) return;
    const int stride = Stride();
    for (int y = 0; y < height; ++y) {
        const int dst = topDown ? y : height - 1 - y;
        EncodeRow(px.data() + size_t(y) * size_t(width), width, bpp, palette.data(), int(palette.size()),
                  bitfields ? masks : nullptr, bits.data() + size_t(dst) * size_t(stride));
    }
}

// The default palettes of GetDIBits for a depth with no table of its own.
std::vector<RGBQUAD> DefaultPalette(int bpp) {
    // Depths above 8 have no table and give an empty vector.
    std::vector<RGBQUAD> p;
    if (bpp == 1) {
        p = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    } else if (bpp == 4) {
        static const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                         0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        // RGBQUAD stores blue first, so the low byte of 0xRRGGBB goes first.
        for (uint32_t c : vga) p.push_back(RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0});
    } else if (bpp == 8) {
        // 6 x 6 x 6 colour cube, then a grey ramp.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) p.push_back(RGBQUAD{BYTE(b * 51), BYTE(g * 51), BYTE(r * 51), 0});
        // The cube fills 216 entries, with colour r, g, b at index 36r + 6g + b, and the ramp adds
        // 40 to reach 256. It runs 8, 15, 22 and so on up to 253 at i = 35; from i = 36 the sum
        // passes 255 and is clamped.
        for (int i = 0; p.size() < 256; ++i) {
            const BYTE v = BYTE(std::min(255, 8 + i * 7));
            p.push_back(RGBQUAD{v, v, v, 0});
        }
    }
    return p;
}

}  // namespace gdi

using namespace gdi;

// Multiplies in 64 bits so that the product cannot overflow, then rounds halves away from zero by
// working on absolute values. 23 * 120 / 96 is 28.75 and gives 29. A zero denominator or a result
// beyond 32 bits gives -1, which a caller can't tell from a true -1.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    int64_t p = int64_t(number) * numerator;
    int64_t d = denominator;
    const bool negative = (p < 0) != (d < 0);
    p = p < 0 ? -p : p;
    d = d < 0 ? -d : d;
    int64_t q = (p + d / 2) / d;
    if (negative) q = -q;
    return q > INT32_MAX || q < INT32_MIN ? -1 : int(q);
}

HGDIOBJ GetStockObject(int index) { return Stock(index); }

BOOL DeleteObject(HGDIOBJ object) {
    auto o = Lookup(object);
    // DCs, icons and image lists are refused here and stay registered. For the other kinds this
    // drops only the table's reference, so an object that someone still holds by shared_ptr lives
    // on without its handle.
    if (!o || o->kind == Kind::DC || o->kind == Kind::Icon || o->kind == Kind::ImageList) return FALSE;
    return Remove(object) ? TRUE : FALSE;
}

int GetObjectType(HGDIOBJ object) {
    auto o = Lookup(object);
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Pen: return static_cast<Pen*>(o.get())->extended ? OBJ_EXTPEN : OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::DC: return static_cast<DC*>(o.get())->type == DCType::Memory ? OBJ_MEMDC : OBJ_DC;
    default: return 0;
    }
}

// Each kind follows one protocol: a null buffer asks for the size needed, a buffer that is too
// small gives 0 and is not written, and otherwise the structure is built locally, copied out and
// its size returned.
int GetObject(HGDIOBJ object, int size, void* buffer) {
    auto o = Lookup(object);
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Pen: {
        auto* p = static_cast<Pen*>(o.get());
        if (p->extended) {
            if (!buffer) return int(sizeof(EXTLOGPEN));
            if (size < int(sizeof(EXTLOGPEN))) return 0;
            EXTLOGPEN e{DWORD(p->style | p->endcap | p->join | (p->geometric ? PS_GEOMETRIC : 0)), DWORD(p->width), BS_SOLID,
                        p->colour, 0, DWORD(p->userStyle.size())};
            memcpy(buffer, &e, sizeof e);
            return int(sizeof e);
        }
        if (!buffer) return int(sizeof(LOGPEN));
        if (size < int(sizeof(LOGPEN))) return 0;
        LOGPEN l{UINT(p->style), POINT{p->width, 0}, p->colour};
        memcpy(buffer, &l, sizeof l);
        return int(sizeof l);
    }
    case Kind::Brush: {
        auto* b = static_cast<Brush*>(o.get());
        if (!buffer) return int(sizeof(LOGBRUSH));
        if (size < int(sizeof(LOGBRUSH))) return 0;
        LOGBRUSH l{UINT(b->style), b->colour, uintptr_t(b->hatch)};
        memcpy(buffer, &l, sizeof l);
        return int(sizeof l);
    }
    case Kind::Font: {
        auto* f = static_cast<Font*>(o.get());
        if (!buffer) return int(sizeof(LOGFONT));
        if (size < int(sizeof(LOGFONT))) return 0;
        memcpy(buffer, &f->lf, sizeof f->lf);
        return int(sizeof f->lf);
    }
    case Kind::Bitmap: {
        auto* b = static_cast<Bitmap*>(o.get());
        if (!buffer) return int(sizeof(BITMAP));
        if (size < int(sizeof(BITMAP))) return 0;
        // A bitmap that is no DIB reports rows aligned to two bytes, a DIB to four. Ten pixels at
        // 1 bpp are thus 2 bytes in the first case and 4 in the second.
        BITMAP bm{0, b->width, b->height, b->dib ? b->Stride() : ((b->width * b->bpp + 15) / 16) * 2, 1, WORD(b->bpp),
                  b->BitsPointer()};
        // A DIBSECTION begins with the BITMAP, so a caller with room for the larger structure gets
        // both. The null-buffer query above reports only the size of a BITMAP, even for a DIB. A
        // top-down bitmap shows as a negative height.
        if (size >= int(sizeof(DIBSECTION)) && b->dib) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBmih = BITMAPINFOHEADER{40, b->width, b->topDown ? -b->height : b->height, 1, WORD(b->bpp),
                                         DWORD(b->bitfields ? BI_BITFIELDS : BI_RGB), DWORD(b->Stride() * b->height), 0, 0,
                                         DWORD(b->bpp <= 8 ? b->palette.size() : 0), 0};
            memcpy(ds.dsBitfields, b->masks, sizeof ds.dsBitfields);
            memcpy(buffer, &ds, sizeof ds);
            return int(sizeof ds);
        }
        memcpy(buffer, &bm, sizeof bm);
        return int(sizeof bm);
    }
    default:
        return 0;
    }
}

// ---- system colours and metrics ----

COLORREF GetSysColor(int index) {
    // One fixed table (RGB written as 0xRRGGBB), so drawings are the same everywhere.
    static const uint32_t rgb[31] = {
        0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
        0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
        0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xFFFFE1, 0xB5B5B5, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};
    if (index < 0 || index >= 31) return 0;
    // The table has red in the high byte but a COLORREF has it in the low byte, so 0x99B4D1 is
    // returned as 0xD1B499.
    const uint32_t c = rgb[index];
    return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// Makes each brush on first request and then returns the same handle. The stock flag keeps
// DeleteObject from invalidating the cached handle, and the lock keeps two threads from
// registering two brushes for one index. Register takes the table lock inside this one, so the
// order must stay that way round.
HBRUSH GetSysColorBrush(int index) {
    static std::mutex lock;
    static HBRUSH brushes[31] = {};
    if (index < 0 || index >= 31) return nullptr;
    std::lock_guard<std::mutex> g(lock);
    if (!brushes[index]) {
        auto b = MakeBrush(BS_SOLID, GetSysColor(index));
        b->stock = true;
        brushes[index] = static_cast<HBRUSH>(Register(b));
    }
    return brushes[index];
}

int GetScreenDpi() {
    const int dpi = GetSettingInt(L"SCREEN_DPI", 96);
    // A setting outside 48 to 480 falls back to 96 and is not clamped to the nearer limit.
    return dpi < 48 || dpi > 480 ? 96 : dpi;
}

int GetSystemMetrics(int index) {
    if (index == SM_CXSCREEN || index == SM_CYSCREEN) {
        const CString s = GetSetting(L"SCREEN_SIZE", L"1920x1080");
        int w = 0, h = 0;
        // Both numbers must parse and be positive, or the whole setting is replaced; a good width
        // is not kept beside a bad height. The screen size is returned as it is, without the DPI
        // scaling applied below.
        if (swscanf(s.GetString(), L"%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) { w = 1920; h = 1080; }
        return index == SM_CXSCREEN ? w : h;
    }
    int base = 0;
    switch (index) {
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: case SM_CYVTHUMB: case SM_CXHTHUMB: base = 17; break;
    case SM_CYCAPTION: base = 23; break;
    case SM_CXBORDER: case SM_CYBORDER: case SM_CXFOCUSBORDER: case SM_CYFOCUSBORDER: base = 1; break;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: base = 3; break;
    case SM_CXFRAME: case SM_CYFRAME: base = 4; break;
    case SM_CXEDGE: case SM_CYEDGE: base = 2; break;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: base = 32; break;
    case SM_CXSMICON: case SM_CYSMICON: base = 16; break;
    case SM_CYMENU: base = 20; break;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG: base = 4; break;
    default: return 0;
    }
    // The values above are for 96 DPI. At 144 DPI a scroll bar of 17 is 25.5 and rounds to 26.
    return MulDiv(base, GetScreenDpi(), 96);
}

// ---- pens and brushes ----

HPEN CreatePen(int style, int width, COLORREF colour) {
    // Bits outside the style mask are dropped, and styles past PS_INSIDEFRAME become solid, so
    // this function does not fail on a bad style. A width of 0 is stored as 1, and only widths
    // above 1 count as geometric.
    style &= PS_STYLE_MASK;
    if (style > PS_INSIDEFRAME) style = PS_SOLID;
    if (width < 0) width = 0;
    // Wide cosmetic pens draw solid, as the platform does.
    if (width > 1 && style != PS_NULL && style != PS_INSIDEFRAME) style = PS_SOLID;
    auto p = MakePen(style, width == 0 ? 1 : width, colour);
    p->geometric = width > 1;
    return static_cast<HPEN>(Register(p));
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
    if (!brush) return nullptr;
    const int kind = int(style & PS_STYLE_MASK);
    // A user style needs between 1 and 16 lengths; any other style must come with none. Unlike
    // CreatePen, bad arguments give a null handle here.
    if (kind == PS_USERSTYLE && (styleCount == 0 || styleCount > 16 || !styles)) return nullptr;
    if (kind != PS_USERSTYLE && styleCount != 0) return nullptr;
    if (width > 100000) return nullptr;
    auto p = MakePen(kind, int(width == 0 ? 1 : width), brush->lbStyle == BS_NULL ? 0 : brush->lbColor);
    // A null brush means that nothing is drawn, so it overrides the requested line style.
    if (brush->lbStyle == BS_NULL) p->style = PS_NULL;
    p->extended = true;
    p->geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    p->endcap = int(style & PS_ENDCAP_MASK);
    p->join = int(style & PS_JOIN_MASK);
    // The lengths are copied into the pen, so the caller's array need not outlive the call.
    if (kind == PS_USERSTYLE) p->userStyle.assign(styles, styles + styleCount);
    return static_cast<HPEN>(Register(p));
}

// Only the 24 colour bits are kept; flag bits in the top byte of a COLORREF are dropped.
HBRUSH CreateSolidBrush(COLORREF colour) { return static_cast<HBRUSH>(Register(MakeBrush(BS_SOLID, colour & 0xFFFFFF))); }

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    return static_cast<HBRUSH>(Register(MakeBrush(BS_HATCHED, colour & 0xFFFFFF, hatch)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* b) {
    if (!b) return nullptr;
    if (b->lbStyle == BS_SOLID) return CreateSolidBrush(b->lbColor);
    if (b->lbStyle == BS_HATCHED) return CreateHatchBrush(int(b->lbHatch), b->lbColor);
    // Returns the shared stock brush and not a new one. A caller may still pass it to
    // DeleteObject, since Remove leaves stock objects in place.
    if (b->lbStyle == BS_NULL) return static_cast<HBRUSH>(Stock(NULL_BRUSH));
    return nullptr;
}

// ---- regions ----

namespace {
std::shared_ptr<Region> GetRgn(HRGN r) { return Get<Region>(r, Kind::Region); }
// Cairo keeps a region as rectangles that do not overlap, so the count tells its kind. An L shape
// needs two and is complex, even though it is in one piece.
int RegionKind(cairo_region_t* r) {
    const int n = cairo_region_num_rectangles(r);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

// Corners may come in either order. A rectangle with no width or height still gives a valid handle
// to an empty region, which callers can use as the destination of CombineRgn. Right and bottom are
// exclusive: 0 to 10 covers 0 to 9.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto r = std::make_shared<Region>();
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (right > left && bottom > top) {
        cairo_rectangle_int_t rc{left, top, right - left, bottom - top};
        cairo_region_union_rectangle(r->rgn, &rc);
    }
    return static_cast<HRGN>(Register(r));
}

HRGN CreateRectRgnIndirect(const RECT* rc) { return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr; }

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    auto d = GetRgn(dest), ra = GetRgn(a), rb = GetRgn(b);
    if (!d || !ra || (mode != RGN_COPY && !rb)) return RGN_ERROR;
    // Works on a copy, so dest may be the same region as a or b, and a failed operation or unknown
    // mode leaves dest as it was. For RGN_COPY b is not used and may be null.
    cairo_region_t* out = cairo_region_copy(ra->rgn);
    cairo_status_t s = CAIRO_STATUS_SUCCESS;
    switch (mode) {
    case RGN_AND: s = cairo_region_intersect(out, rb->rgn); break;
    case RGN_OR: s = cairo_region_union(out, rb->rgn); break;
    case RGN_DIFF: s = cairo_region_subtract(out, rb->rgn); break;
    case RGN_XOR: s = cairo_region_xor(out, rb->rgn); break;
    case RGN_COPY: break;
    default: cairo_region_destroy(out); return RGN_ERROR;
    }
    if (s != CAIRO_STATUS_SUCCESS) { cairo_region_destroy(out); return RGN_ERROR; }
    // The old region is freed only once the result is complete. When dest is also a source this
    // frees that source too, so neither operand may be read after this point.
    cairo_region_destroy(d->rgn);
    d->rgn = out;
    return RegionKind(out);
}

BOOL PtInRegion(HRGN region, int x, int y) {
    auto r = GetRgn(region);
    return r && cairo_region_contains_point(r->rgn, x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rc) {
    auto r = GetRgn(region);
    if (!r || !rc) return FALSE;
    cairo_rectangle_int_t c{rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top};
    // A partial overlap is enough; the rectangle need not lie wholly inside.
    return cairo_region_contains_rectangle(r->rgn, &c) != CAIRO_REGION_OVERLAP_OUT ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, RECT* box) {
    auto r = GetRgn(region);
    if (!r || !box) return RGN_ERROR;
    cairo_rectangle_int_t e;
    cairo_region_get_extents(r->rgn, &e);
    *box = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
    return RegionKind(r->rgn);
}

BOOL OffsetRgn(HRGN region, int dx, int dy) {
    auto r = GetRgn(region);
    if (!r) return FALSE;
    cairo_region_translate(r->rgn, dx, dy);
    return TRUE;
}

// Swaps the contents behind the existing handle, so anyone holding the handle sees the new shape.
// An empty rectangle leaves an empty region and still succeeds.
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    auto r = GetRgn(region);
    if (!r) return FALSE;
    cairo_region_destroy(r->rgn);
    r->rgn = cairo_region_create();
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    cairo_rectangle_int_t rc{left, top, right - left, bottom - top};
    if (rc.width > 0 && rc.height > 0) cairo_region_union_rectangle(r->rgn, &rc);
    return TRUE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto ra = GetRgn(a), rb = GetRgn(b);
    return ra && rb && cairo_region_equal(ra->rgn, rb->rgn) ? TRUE : FALSE;
}

// ---- bitmaps ----

namespace {
constexpr int kMaxSide = 32767;
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// The sides alone would allow about 2^30 pixels, so the area has a limit of its own, and the
// product is taken in 64 bits. 16384 x 16384 is exactly 2^28 and passes; at four bytes a pixel
// that is 1 GiB.
bool SizeOk(int w, int h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && int64_t(w) * h <= kMaxPixels; }
}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    // A zero side gives a 1 x 1 monochrome bitmap instead of a failure, whatever depth was asked
    // for.
    if (width == 0 || height == 0) { width = 1; height = 1; bitsPerPixel = 1; }
    width = std::abs(width);
    height = std::abs(height);
    if (!SizeOk(width, height) || planes != 1) return nullptr;
    int bpp = int(bitsPerPixel);
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    auto b = NewBitmap(width, height, bpp);
    if (bits) {
        // Device-dependent rows are WORD-aligned.
        const int stride = ((width * bpp + 15) / 16) * 2;
        // No colour table comes with the bits, so indexes at 8 bpp and below are read through the
        // default one. Without bits the bitmap stays opaque black.
        const auto pal = DefaultPalette(bpp);
        for (int y = 0; y < height; ++y)
            DecodeRow(static_cast<const uint8_t*>(bits) + size_t(y) * size_t(stride), width, bpp, pal.data(), int(pal.size()),
                      nullptr, b->px.data() + size_t(y) * size_t(width));
    }
    return static_cast<HBITMAP>(Register(b));
}

// The DC serves only as a validity check; the depth is 32 for any DC, except for the 1 x 1
// monochrome result of a zero side.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (!GetDC(dc)) return nullptr;
    if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
    if (width < 0 || height < 0 || !SizeOk(width, height)) return nullptr;
    return static_cast<HBITMAP>(Register(NewBitmap(width, height, 32)));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    // Cleared before any check, so the caller sees a null pointer on every failing path.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < 40) return nullptr;
    const int w = h.biWidth;
    // INT32_MIN has no positive counterpart in 32 bits. It is turned into 0, which SizeOk then
    // rejects.
    const int hh = h.biHeight == INT32_MIN ? 0 : std::abs(h.biHeight);
    const int bpp = h.biBitCount;
    if (!SizeOk(w, hh) || h.biPlanes != 1) return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return nullptr;
    auto b = NewBitmap(w, hh, bpp);
    b->dib = true;
    b->topDown = h.biHeight < 0;
    for (auto& p : b->px) p = 0;
    if (h.biCompression == BI_BITFIELDS) {
        b->bitfields = true;
        const auto* m = reinterpret_cast<const DWORD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize);
        memcpy(b->masks, m, sizeof b->masks);
        // A header of 52 bytes or more contains the masks itself at offset 40, so those replace
        // the ones taken from behind the header.
        if (h.biSize >= 52) memcpy(b->masks, reinterpret_cast<const uint8_t*>(info) + 40, sizeof b->masks);
    }
    if (bpp <= 8) {
        // A count of 0, or one at or above the maximum, means a full table. At 8 bpp a count of 16
        // gives 16 entries and 0 gives 256.
        const int count = h.biClrUsed && h.biClrUsed < (1u << bpp) ? int(h.biClrUsed) : (1 << bpp);
        b->palette.assign(info->bmiColors, info->bmiColors + count);
        for (auto& q : b->palette) q.rgbReserved = 0;
    }
    // Only this layout equals that of px in both row order and pixel format, so the application
    // can write straight into px and no conversion is needed.
    if (bpp == 32 && b->topDown && !b->bitfields) {
        b->direct = true;
    } else {
        b->bits.assign(size_t(b->Stride()) * size_t(hh), 0);
        // Brings px into line with the zeroed buffer. At 8 bpp, for example, each pixel then shows
        // palette entry 0, which need not be black.
        b->Pull();
    }
    if (bits) *bits = b->BitsPointer();
    return static_cast<HBITMAP>(Register(b));
}

namespace {

// Rows [start, start + lines) of the bitmap in DIB order (bottom-up unless the
// height is negative).
int ConvertDib(Bitmap& b, UINT start, UINT lines, void* outBits, const void* inBits, const BITMAPINFO* info, bool read) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    // Rows are converted whole, so a header of another width is refused and not scaled or clipped.
    if (h.biWidth != b.width) return 0;
    const bool topDown = h.biHeight < 0;
    const int stride = ((bpp * b.width + 31) / 32) * 4;
    const DWORD* masks = h.biCompression == BI_BITFIELDS
                             ? reinterpret_cast<const DWORD*>(reinterpret_cast<const uint8_t*>(info) + h.biSize)
                             : nullptr;
    std::vector<RGBQUAD> pal;
    if (bpp <= 8) {
        const int count = h.biClrUsed && h.biClrUsed < (1u << bpp) ? int(h.biClrUsed) : (1 << bpp);
        pal.assign(info->bmiColors, info->bmiColors + count);
    }
    // Needed for writing as well as reading: Push below rewrites the whole buffer from px, so
    // without this the application's own changes in rows outside the range would be lost.
    b.Pull();
    int done = 0;
    for (UINT i = 0; i < lines; ++i) {
        const int dibRow = int(start + i);
        if (dibRow >= b.height) break;
        // Rows count from the bottom unless the header's height is negative. With 10 rows and
        // start 2, the first row converted is y = 7 bottom-up or y = 2 top-down. The caller's
        // buffer is indexed by i, so it begins with row start and not row 0.
        const int y = topDown ? dibRow : b.height - 1 - dibRow;
        uint32_t* px = b.px.data() + size_t(y) * size_t(b.width);
        if (read)
            EncodeRow(px, b.width, bpp, pal.data(), int(pal.size()), masks, static_cast<uint8_t*>(outBits) + size_t(i) * stride);
        else
            DecodeRow(static_cast<const uint8_t*>(inBits) + size_t(i) * stride, b.width, bpp, pal.data(), int(pal.size()), masks, px);
        ++done;
    }
    if (!read) b.Push();
    return done;
}

}  // namespace

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    auto b = GetBitmap(bitmap);
    if (!b || !info || usage != DIB_RGB_COLORS || !GetDC(dc)) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < 40) return 0;
    // Without a buffer this only answers questions. A bit count of 0 asks for the bitmap's own
    // format; a non-zero one keeps the caller's format and fills in the image size and, up to 8
    // bpp, the colours. 10 x 5 at 24 bpp gives 32 * 5 = 160 bytes.
    if (!bits) {
        const bool keepCount = h.biBitCount != 0;
        if (!keepCount) {
            h.biWidth = b->width;
            h.biHeight = b->height;
            h.biPlanes = 1;
            h.biBitCount = WORD(b->bpp);
            h.biCompression = BI_RGB;
            h.biClrUsed = 0;
        }
        h.biSizeImage = DWORD(((h.biBitCount * h.biWidth + 31) / 32) * 4 * std::abs(h.biHeight));
        if (keepCount && h.biBitCount <= 8) {
            auto pal = b->bpp == h.biBitCount && !b->palette.empty() ? b->palette : DefaultPalette(h.biBitCount);
            pal.resize(size_t(1) << h.biBitCount, RGBQUAD{0, 0, 0, 0});
            memcpy(info->bmiColors, pal.data(), pal.size() * sizeof(RGBQUAD));
        }
        return b->height;
    }
    if (h.biBitCount <= 8) {
        // The table must be written before ConvertDib runs, because that reads it back from info
        // to choose the indexes. It is padded to the full 2^bpp entries, so the caller needs room
        // for them all, and clearing biClrUsed makes ConvertDib read the whole table.
        auto pal = b->bpp == h.biBitCount && !b->palette.empty() ? b->palette : DefaultPalette(h.biBitCount);
        pal.resize(size_t(1) << h.biBitCount, RGBQUAD{0, 0, 0, 0});
        memcpy(info->bmiColors, pal.data(), pal.size() * sizeof(RGBQUAD));
        h.biClrUsed = 0;
    }
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32)))
        return 0;
    return ConvertDib(*b, start, lines, bits, nullptr, info, true);
}

// The table in info explains only the incoming bits. The bitmap keeps its own palette, and Push
// matches the decoded colours to it.
int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    auto b = GetBitmap(bitmap);
    if (!b || !info || !bits || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < 40) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32)))
        return 0;
    return ConvertDib(*b, start, lines, nullptr, bits, info, false);
}

BOOL SetBitmapDimensionEx(HBITMAP bitmap, int width, int height, SIZE* previous) {
    auto b = GetBitmap(bitmap);
    if (!b) return FALSE;
    if (previous) *previous = b->dimension;
    // These two numbers are only stored for the caller to read back; width, height and the pixels
    // do not change.
    b->dimension = SIZE{width, height};
    return TRUE;
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
    auto b = GetBitmap(bitmap);
    if (!b || !size) return FALSE;
    *size = b->dimension;
    return TRUE;
}

void GdiFlush() {}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colours) {
    auto dc = GetDC(hdc);
    Bitmap* b = dc ? dc->Target() : nullptr;
    if (!b || !colours || !b->dib || b->palette.empty()) return 0;
    UINT done = 0;
    // Stops at the end of the palette or of the caller's array, whichever comes first, so the
    // count returned may be smaller than asked for. A start past the end changes nothing.
    for (UINT i = start; i < b->palette.size() && done < count; ++i, ++done) b->palette[i] = colours[done];
    // The stored indexes are unchanged but now mean other colours, so px has to be decoded again.
    b->Pull();
    return done;
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colours) {
    auto dc = GetDC(hdc);
    Bitmap* b = dc ? dc->Target() : nullptr;
    if (!b || !colours || b->palette.empty()) return 0;
    UINT done = 0;
    for (UINT i = start; i < b->palette.size() && done < count; ++i, ++done) colours[done] = b->palette[i];
    return done;
}

// ---- rectangles ----

BOOL SetRect(RECT* r, int l, int t, int rr, int b) {
    if (!r) return FALSE;
    *r = RECT{l, t, rr, b};
    return TRUE;
}
// Negative amounts shrink the rectangle. Nothing stops the edges from crossing, and IsRectEmpty
// treats the result of that as empty.
BOOL InflateRect(RECT* r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx; r->right += dx; r->top -= dy; r->bottom += dy;
    return TRUE;
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx; r->right += dx; r->top += dy; r->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    // The result is built in a local and copied at the end, so d may point to the same rectangle
    // as a or b.
    CRect r;
    const bool any = r.IntersectRect(*a, *b);
    *d = r;
    return any ? TRUE : FALSE;
}
// A null pointer counts as empty, and so does a rectangle whose edges meet or are reversed.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top ? TRUE : FALSE; }
BOOL PtInRect(const RECT* r, POINT p) { return r && CRect(*r).PtInRect(p) ? TRUE : FALSE; }
