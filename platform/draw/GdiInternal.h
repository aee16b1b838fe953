#pragma once
// The objects behind the drawing handles and the one table that maps ids to
// them. Only platform/draw includes this.

#include <cairo.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/draw/Gdi.h"

typedef struct _PangoFontDescription PangoFontDescription;

namespace gdi {

enum class Kind { Pen, Brush, Font, Bitmap, Region, Icon, DC, ImageList, Theme, FontResource };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    int style = PS_SOLID;       // PS_* style bits (without type, caps and joins)
    int width = 1;
    COLORREF colour = 0;
    bool extended = false;      // from ExtCreatePen
    bool geometric = false;
    int endcap = PS_ENDCAP_ROUND;
    int join = PS_JOIN_ROUND;
    std::vector<DWORD> userStyle;
    bool dcPen = false;         // the stock DC pen: colour from the DC
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    int style = BS_SOLID;
    int hatch = 0;
    COLORREF colour = 0;
    bool dcBrush = false;       // the stock DC brush: colour from the DC
};

struct FontMetrics {
    TEXTMETRIC tm{};
    double emPixels = 0;        // the em size Pango lays out with
};

struct Font : Object {
    Font() : Object(Kind::Font) {}
    ~Font() override;
    LOGFONT lf{};
    // Made on first use and kept.
    std::once_flag once;
    PangoFontDescription* desc = nullptr;
    FontMetrics metrics;
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    int width = 1;
    int height = 1;
    int bpp = 32;               // the depth the bitmap declares
    bool dib = false;
    bool topDown = false;
    bool bitfields = false;
    DWORD masks[3] = {0, 0, 0};
    std::vector<RGBQUAD> palette;
    SIZE dimension{0, 0};
    // Every operation works on px: top-down rows of 32-bit BGRA. A DIB section
    // whose own layout differs keeps its caller-visible bits apart and is
    // synchronised around each operation.
    std::vector<uint32_t> px;
    std::vector<uint8_t> bits;
    bool direct = false;        // px is the DIB section's memory
    int Stride() const;         // bytes per row of the declared layout (DWORD-aligned)
    void* BitsPointer();
    void Pull();                // bits -> px
    void Push();                // px -> bits
    uint32_t* Data() { return px.data(); }
};

struct Region : Object {
    Region() : Object(Kind::Region), rgn(cairo_region_create()) {}
    ~Region() override { cairo_region_destroy(rgn); }
    cairo_region_t* rgn;
};

struct Icon : Object {
    Icon() : Object(Kind::Icon) {}
    std::shared_ptr<Bitmap> image;  // 32-bit, premultiplied alpha
};

enum class DCType { Memory, Surface, Printing };

struct DCState {
    HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr, bitmap = nullptr;
    std::shared_ptr<Pen> penObj;
    std::shared_ptr<Brush> brushObj;
    std::shared_ptr<Font> fontObj;
    std::shared_ptr<Bitmap> bitmapObj;
    COLORREF textColour = 0;
    COLORREF bkColour = 0xFFFFFF;
    int bkMode = OPAQUE;
    int polyFillMode = ALTERNATE;
    int arcDirection = AD_COUNTERCLOCKWISE;
    int stretchMode = BLACKONWHITE;
    int mapMode = MM_TEXT;
    int graphicsMode = GM_COMPATIBLE;
    UINT textAlign = 0;
    POINT windowOrg{0, 0}, viewportOrg{0, 0};
    SIZE windowExt{1, 1}, viewportExt{1, 1};
    XFORM world{1, 0, 0, 1, 0, 0};
    POINT brushOrg{0, 0};
    COLORREF dcBrushColour = 0xFFFFFF;
    COLORREF dcPenColour = 0;
    POINT current{0, 0};
    std::shared_ptr<cairo_region_t> clip;  // device pixels; null: no clip
};

struct PathOp {
    enum Type { Move, Line, Curve, Close } type;
    double x[3], y[3];          // device pixels
};

struct DC : Object {
    DC() : Object(Kind::DC) {}
    DCType type = DCType::Memory;
    DCState st;
    std::vector<DCState> saved;
    POINT deviceOrigin{0, 0};
    RECT baseClip{0, 0, 0, 0};
    std::shared_ptr<Bitmap> surface;   // surface and printing kinds
    bool inPath = false;
    bool hasPath = false;
    std::vector<PathOp> path;

    Bitmap* Target() const { return type == DCType::Memory ? st.bitmapObj.get() : surface.get(); }
    cairo_matrix_t Matrix() const;               // logical -> target pixels
    void ToTarget(double& x, double& y) const;   // logical -> target pixels
    // The clip in target pixels (clip region, base clip and target bounds).
    cairo_region_t* EffectiveClip() const;       // caller destroys
};

// ---- the table ----
HGDIOBJ Register(std::shared_ptr<Object> object);
std::shared_ptr<Object> Lookup(const void* handle);
bool Remove(const void* handle);

template <class T>
std::shared_ptr<T> Get(const void* handle, Kind kind) {
    auto o = Lookup(handle);
    if (!o || o->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(o);
}
inline std::shared_ptr<DC> GetDC(HDC dc) { return Get<DC>(dc, Kind::DC); }
inline std::shared_ptr<Bitmap> GetBitmap(HBITMAP b) { return Get<Bitmap>(b, Kind::Bitmap); }

// Stock objects (made once; never deleted).
HGDIOBJ Stock(int index);
HBITMAP StockBitmap();          // the 1 x 1 monochrome bitmap of a new memory DC

// Pixels
inline uint32_t ToPixel(COLORREF c) { return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }
inline COLORREF FromPixel(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

// A cairo context over the DC's target with its clip, aliased, identity matrix.
struct Canvas {
    Canvas(DC& dc, bool blend = false, const RECT* bounds = nullptr);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    explicit operator bool() const { return cr != nullptr; }
    DC& dc;
    Bitmap* bmp = nullptr;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // Blending work (text, anti-aliased shapes) leaves the alpha byte of the
    // pixels it changed at 255, as opaque drawing does.
    bool blend = false;
    RECT box{0, 0, 0, 0};
    std::vector<uint32_t> before;
};

void SetSourceColour(cairo_t* cr, COLORREF c);
// Sets the DC's brush as the cairo source; false for a null brush.
bool SetBrushSource(cairo_t* cr, DC& dc, const Brush* brush);
COLORREF PenColour(const DC& dc, const Pen* pen);
COLORREF BrushColour(const DC& dc, const Brush* brush);

std::shared_ptr<Bitmap> NewBitmap(int width, int height, int bpp);
// DIB rows to and from 32-bit BGRA; masks null or zero for the default layout.
void DecodeRow(const uint8_t* row, int width, int bpp, const RGBQUAD* pal, int palCount, const DWORD* masks, uint32_t* out);
void EncodeRow(const uint32_t* in, int width, int bpp, const RGBQUAD* pal, int palCount, const DWORD* masks, uint8_t* row);
std::vector<RGBQUAD> DefaultPalette(int bpp);
std::shared_ptr<Font> DefaultFont();

// Text (Text.cpp)
std::string MappedFamily(const wchar_t* face);
const FontMetrics& MetricsOf(Font& font);
PangoFontDescription* DescriptionOf(Font& font);

// Blits (Blit.cpp): copies a rectangle of 32-bit source pixels (top-down)
// into the DC with its transform and clip.
enum class BlitMode { Copy, Nearest, Smooth, Transparent, Alpha };
bool Blit(DC& dest, int x, int y, int w, int h, const Bitmap& src, int sx, int sy, int sw, int sh, BlitMode mode,
          COLORREF transparent = 0, BYTE constantAlpha = 255, bool srcAlpha = false);

}  // namespace gdi
