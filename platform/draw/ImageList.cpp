// Image lists and icons.

#include <cmath>
#include <map>

#include "platform/draw/GdiInternal.h"
#include "platform/draw/ImageList.h"

namespace gdi {
namespace {

// The images of a list lie left to right in one strip, image i starting at column i * cx, so any
// change to the strip has to keep that order. count says how many images are valid. The strip can
// be wider than count images, because ImageList_Remove shifts pixels without shrinking it.
struct ImageListObj : Object {
    ImageListObj() : Object(Kind::ImageList) {}
    int cx = 16, cy = 16;
    UINT flags = 0;
    // The images side by side, premultiplied alpha; the handle is kept for GetImageInfo.
    std::shared_ptr<Bitmap> strip;
    HBITMAP stripHandle = nullptr;
    int count = 0;
    // The strip is registered under a handle of its own, apart from the list's, so the list has to
    // give that handle up when it dies.
    ~ImageListObj() override { Remove(stripHandle); }
};

std::shared_ptr<ImageListObj> GetList(HIMAGELIST h) { return Get<ImageListObj>(h, Kind::ImageList); }
std::shared_ptr<Icon> GetIcon(HICON h) { return Get<Icon>(h, Kind::Icon); }

// Adding 127 before dividing by 255 rounds to the nearest value: channel 200 at alpha 128 gives
// (25600 + 127) / 255 = 100. Alpha 0 turns the whole pixel into 0, whatever its colour was.
uint32_t Premultiply(uint32_t p) {
    const unsigned a = p >> 24;
    if (a == 255) return p;
    auto m = [&](int s) { return uint32_t((((p >> s) & 0xFF) * a + 127) / 255) << s; };
    return (uint32_t(a) << 24) | m(16) | m(8) | m(0);
}

// Replaces the strip by one with room for images in all, not for that many more, and carries over
// the columns both strips share. With cx 16, going from 3 to 4 images copies 48 columns into a
// strip of 64. count is left alone, so the caller updates it once the new pixels are in place.
void Grow(ImageListObj& l, int images) {
    // An empty list still gets a strip one pixel wide, so l.strip is never null after
    // ImageList_Create.
    const int width = std::max(1, images * l.cx);
    auto b = NewBitmap(width, l.cy, 32);
    for (auto& p : b->px) p = 0;
    if (l.strip)
        for (int y = 0; y < l.cy; ++y)
            for (int x = 0; x < std::min(l.strip->width, width); ++x) b->px[size_t(y) * width + x] = l.strip->px[size_t(y) * l.strip->width + x];
    // The handle changes with every call, so one handed out by ImageList_GetImageInfo holds only
    // until the list next grows or is emptied.
    Remove(l.stripHandle);
    l.strip = b;
    l.stripHandle = static_cast<HBITMAP>(Register(b));
}

// Adds whole images of the strip; a strip with any alpha below 255 keeps its
// alpha, a fully opaque one takes the mask colour as transparent.
int AddStrip(ImageListObj& l, Bitmap& src, bool useMask, COLORREF mask) {
    src.Pull();
    // Columns that don't fill a whole image are ignored: a strip 50 wide with cx 16 gives 3 images
    // and drops the last 2 columns.
    const int n = src.width / l.cx;
    if (n <= 0) return -1;
    bool hasAlpha = false;
    // The alpha test covers the whole strip, so one translucent pixel in one image switches the
    // mask colour off for all images added by this call.
    for (uint32_t p : src.px)
        if ((p >> 24) != 255) { hasAlpha = true; break; }
    uint32_t key = 0;
    // CLR_DEFAULT takes the top-left pixel of the strip as the key for all its images, not the
    // corner of each one. The alpha byte is cut off, since only the colour is compared.
    if (useMask && !hasAlpha) key = (mask == CLR_DEFAULT ? src.px[0] : ToPixel(mask)) & 0xFFFFFF;
    // The index returned is that of the first new image; the others follow it without gaps.
    const int first = l.count;
    Grow(l, l.count + n);
    const int rows = std::min(l.cy, src.height);
    for (int i = 0; i < n; ++i)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < l.cx; ++x) {
                uint32_t p = src.px[size_t(y) * src.width + i * l.cx + x];
                // A pixel of the key colour becomes 0, which is full transparency in premultiplied
                // form. Other pixels of an opaque strip need no multiplying, as alpha 255 leaves
                // the channels unchanged.
                if (!hasAlpha) p = useMask && (p & 0xFFFFFF) == key ? 0 : (p | 0xFF000000u);
                else p = Premultiply(p);
                l.strip->px[size_t(y) * l.strip->width + (first + i) * l.cx + x] = p;
            }
    l.count += n;
    return first;
}

// Cuts image i out into a bitmap of its own, so the result outlives later changes to the list. The
// index isn't checked here; ImageList_GetIcon does that first.
std::shared_ptr<Bitmap> ImageOf(const ImageListObj& l, int i) {
    auto b = NewBitmap(l.cx, l.cy, 32);
    for (int y = 0; y < l.cy; ++y)
        for (int x = 0; x < l.cx; ++x) b->px[size_t(y) * l.cx + x] = l.strip->px[size_t(y) * l.strip->width + i * l.cx + x];
    return b;
}

// Draws a premultiplied image with its alpha.
bool DrawImage(HDC hdc, const Bitmap& image, int sx, int sy, int sw, int sh, int x, int y, int w, int h, BYTE alpha = 255) {
    auto dc = GetDC(hdc);
    if (!dc) return false;
    return Blit(*dc, x, y, w, h, image, sx, sy, sw, sh, BlitMode::Alpha, 0, alpha, true);
}

// ---- the system icons, drawn by us ----

std::shared_ptr<Bitmap> DrawSystemIcon(int id, int size) {
    // Cairo draws straight into the pixels of b, so b has to outlive the surface.
    // CAIRO_FORMAT_ARGB32 is premultiplied, which is the form icons use, and no conversion
    // follows.
    auto b = NewBitmap(size, size, 32);
    for (auto& p : b->px) p = 0;
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(b->px.data()), CAIRO_FORMAT_ARGB32, size,
                                                             size, size * 4);
    cairo_t* cr = cairo_create(s);
    // All shapes below are laid out on a 32 x 32 grid and scaled to the size asked for; at size 48
    // one unit is 1.5 pixels.
    cairo_scale(cr, size / 32.0, size / 32.0);
    auto glyph = [&](const char* text, double r, double g, double bl) {
        cairo_set_source_rgb(cr, r, g, bl);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 20);
        cairo_text_extents_t e;
        cairo_text_extents(cr, text, &e);
        // Centres the ink of the glyph rather than its advance. With width 10 and x_bearing 1 the
        // pen starts at 16 - 5 - 1 = 10, so the ink runs from 11 to 21, around the middle at 16.
        cairo_move_to(cr, 16 - e.width / 2 - e.x_bearing, 16 - e.height / 2 - e.y_bearing);
        cairo_show_text(cr, text);
    };
    switch (id) {
    case 32513:  // hand: a red disc with a white cross
        cairo_arc(cr, 16, 16, 14, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 3.5);
        cairo_move_to(cr, 10, 10); cairo_line_to(cr, 22, 22);
        cairo_move_to(cr, 22, 10); cairo_line_to(cr, 10, 22);
        cairo_stroke(cr);
        break;
    case 32515:  // exclamation: a yellow triangle
        cairo_move_to(cr, 16, 2); cairo_line_to(cr, 30, 29); cairo_line_to(cr, 2, 29); cairo_close_path(cr);
        cairo_set_source_rgb(cr, 0.98, 0.8, 0.1);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, 14.5, 10, 3, 11); cairo_fill(cr);
        cairo_rectangle(cr, 14.5, 23, 3, 3); cairo_fill(cr);
        break;
    case 32514:  // question
    case 32516:  // information
        cairo_arc(cr, 16, 16, 14, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 0.1, 0.35, 0.8);
        cairo_fill(cr);
        if (id == 32514) glyph("?", 1, 1, 1);
        else {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(cr, 14.5, 13, 3, 11); cairo_fill(cr);
            cairo_rectangle(cr, 14.5, 8, 3, 3); cairo_fill(cr);
        }
        break;
    default:  // application: a plain window
        cairo_rectangle(cr, 3, 5, 26, 22);
        cairo_set_source_rgb(cr, 1, 1, 1);
        // The path is kept after filling so that the same rectangle can be outlined by the stroke
        // below.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_rectangle(cr, 3, 5, 26, 5);
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
        cairo_fill(cr);
        break;
    }
    cairo_destroy(cr);
    // Cairo may hold drawing back, so the surface is flushed before the pixels are read through b.
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
    return b;
}

// The icon takes over the bitmap without copying it, so callers pass one made for this icon,
// already premultiplied.
HICON NewIcon(std::shared_ptr<Bitmap> image) {
    auto icon = std::make_shared<Icon>();
    icon->image = std::move(image);
    return static_cast<HICON>(Register(icon));
}

}  // namespace
}  // namespace gdi

using namespace gdi;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    // The upper bound of 4096 a side keeps the size of one image small enough for the int
    // arithmetic on it.
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
    auto l = std::make_shared<ImageListObj>();
    l->cx = cx;
    l->cy = cy;
    l->flags = flags;
    // Makes the empty strip at once, since the other functions use l->strip without testing it.
    Grow(*l, 0);
    return static_cast<HIMAGELIST>(Register(l));
}

// The lookup by kind comes first, so a handle that GetList doesn't find as an image list is not
// removed.
BOOL ImageList_Destroy(HIMAGELIST list) { return GetList(list) && Remove(list) ? TRUE : FALSE; }

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) {
    auto l = GetList(list);
    auto b = gdi::GetBitmap(image);
    if (!l || !b) return -1;
    return AddStrip(*l, *b, false, 0);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
    auto l = GetList(list);
    auto b = gdi::GetBitmap(image);
    if (!l || !b) return -1;
    // The mask colour counts only for lists created with ILC_MASK; in other lists an opaque strip
    // stays opaque.
    return AddStrip(*l, *b, (l->flags & ILC_MASK) != 0, mask);
}

int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
    auto l = GetList(list);
    auto ic = GetIcon(icon);
    if (!l || !ic) return -1;
    const int i = l->count;
    Grow(*l, i + 1);
    const Bitmap& src = *ic->image;
    for (int y = 0; y < l->cy; ++y)
        for (int x = 0; x < l->cx; ++x) {
            // Picks the nearest source pixel to fit the icon to the list's size: for a 32-wide
            // icon in a 16-wide list, x 5 reads column 10. The pixels are copied as they are,
            // because an icon is already premultiplied.
            const int sx = int(int64_t(x) * src.width / l->cx), sy = int(int64_t(y) * src.height / l->cy);
            l->strip->px[size_t(y) * l->strip->width + i * l->cx + x] = src.px[size_t(sy) * src.width + sx];
        }
    ++l->count;
    return i;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    auto l = GetList(list);
    return l ? l->count : 0;
}

BOOL ImageList_GetImageInfo(HIMAGELIST list, int i, IMAGEINFO* info) {
    auto l = GetList(list);
    // On success the bitmap reported is the list's own strip, not a copy, and the rectangle picks
    // the image out of it: image 2 of a 16 x 16 list spans columns 32 to 48. The mask is null, as
    // transparency sits in the alpha.
    if (!l || !info || i < 0 || i >= l->count) return FALSE;
    *info = IMAGEINFO{l->stripHandle, nullptr, 0, 0, RECT{i * l->cx, 0, (i + 1) * l->cx, l->cy}};
    return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    auto l = GetList(list);
    if (!l || !cx || !cy) return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

HICON ImageList_GetIcon(HIMAGELIST list, int i, UINT) {
    auto l = GetList(list);
    if (!l || i < 0 || i >= l->count) return nullptr;
    return NewIcon(ImageOf(*l, i));
}

BOOL ImageList_Remove(HIMAGELIST list, int i) {
    auto l = GetList(list);
    if (!l || i >= l->count) return FALSE;
    // A negative index empties the list.
    if (i < 0) {
        l->count = 0;
        Grow(*l, 0);
        return TRUE;
    }
    // Moves each later image one slot to the left, in place. Going upwards matters: slot k is
    // overwritten only after its own image has moved to k - 1. Indices above i drop by one.
    for (int k = i; k + 1 < l->count; ++k)
        for (int y = 0; y < l->cy; ++y)
            for (int x = 0; x < l->cx; ++x)
                l->strip->px[size_t(y) * l->strip->width + k * l->cx + x] = l->strip->px[size_t(y) * l->strip->width + (k + 1) * l->cx + x];
    --l->count;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT style) {
    // The zeroed fields make ImageList_DrawIndirect draw the whole image at its own size, and
    // CLR_NONE keeps it from filling a background first.
    IMAGELISTDRAWPARAMS p{};
    p.cbSize = sizeof p;
    p.himl = list;
    p.i = i;
    p.hdcDst = dc;
    p.x = x;
    p.y = y;
    p.rgbBk = CLR_NONE;
    p.rgbFg = CLR_DEFAULT;
    p.fStyle = style;
    return ImageList_DrawIndirect(&p);
}

BOOL ImageList_DrawIndirect(IMAGELISTDRAWPARAMS* p) {
    if (!p) return FALSE;
    auto l = GetList(p->himl);
    auto dc = GetDC(p->hdcDst);
    if (!l || !dc || p->i < 0 || p->i >= l->count) return FALSE;
    // A size of zero or less stands for the list's own image size.
    const int cx = p->cx > 0 ? p->cx : l->cx, cy = p->cy > 0 ? p->cy : l->cy;
    // At most cx x cy of the image from its top-left; stretched only with ILD_SCALE.
    const int sx = p->i * l->cx + std::max(0, p->xBitmap), sy = std::max(0, p->yBitmap);
    const int sw = (p->fStyle & ILD_SCALE) ? l->cx : std::min(cx, l->cx - std::max(0, p->xBitmap));
    const int sh = (p->fStyle & ILD_SCALE) ? l->cy : std::min(cy, l->cy - std::max(0, p->yBitmap));
    const int w = (p->fStyle & ILD_SCALE) ? cx : sw, h = (p->fStyle & ILD_SCALE) ? cy : sh;
    // A part that lies wholly outside the image leaves nothing to draw, which counts as success.
    if (sw <= 0 || sh <= 0) return TRUE;
    // The background is filled only under the area the image covers. CLR_DEFAULT takes the
    // background colour of the DC.
    if (p->rgbBk != CLR_NONE && !(p->fStyle & ILD_TRANSPARENT)) {
        const COLORREF bk = p->rgbBk == CLR_DEFAULT ? dc->st.bkColour : p->rgbBk;
        HBRUSH b = CreateSolidBrush(bk);
        const RECT r{p->x, p->y, p->x + w, p->y + h};
        FillRect(p->hdcDst, &r, b);
        DeleteObject(b);
    }
    // ILD_BLEND50 wins when both blend flags are set. The image then goes in at about half
    // strength (128 of 255), and with ILD_BLEND25 alone at about three quarters (191 of 255).
    const BYTE alpha = (p->fStyle & ILD_BLEND50) ? 128 : (p->fStyle & ILD_BLEND25) ? 191 : 255;
    return DrawImage(p->hdcDst, *l->strip, sx, sy, sw, sh, p->x, p->y, w, h, alpha) ? TRUE : FALSE;
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    // The earlier list goes first, so a failed creation leaves the object empty rather than
    // holding its old list.
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList ? TRUE : FALSE;
}
BOOL CImageList::Attach(HIMAGELIST list) {
    if (!list) return FALSE;
    DeleteImageList();
    m_hImageList = list;
    return TRUE;
}
HIMAGELIST CImageList::Detach() {
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    return h;
}
BOOL CImageList::DeleteImageList() {
    if (!m_hImageList) return FALSE;
    // Detach clears the member before the list is destroyed, so a second call finds nothing and
    // returns FALSE.
    return ImageList_Destroy(Detach());
}
int CImageList::Add(CBitmap* bitmap, COLORREF mask) { return bitmap ? ImageList_AddMasked(m_hImageList, *bitmap, mask) : -1; }
int CImageList::Add(CBitmap* bitmap, CBitmap* mask) { return bitmap ? ImageList_Add(m_hImageList, *bitmap, mask ? static_cast<HBITMAP>(*mask) : nullptr) : -1; }

// ---- icons ----

HICON LoadIcon(const void* instance, const wchar_t* name) {
    // The name is not a string but a small integer stored in a pointer, as the IDI_ macros make
    // it, so it must not be dereferenced.
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (instance || id < 32512 || id > 32516) return nullptr;
    static std::mutex lock;
    // Keyed by id and size, so a changed SM_CXICON gives a newly drawn icon while handles given
    // out earlier stay in the map. The map itself is never freed.
    static std::map<std::pair<uintptr_t, int>, HICON>* cache = new std::map<std::pair<uintptr_t, int>, HICON>;
    const int size = GetSystemMetrics(SM_CXICON);
    std::lock_guard<std::mutex> g(lock);
    // A key seen for the first time gets a null entry, filled in below through this reference. The
    // lock is held throughout, so two threads can't draw the same icon twice.
    HICON& h = (*cache)[{id, size}];
    if (!h) {
        auto icon = std::make_shared<Icon>();
        icon->image = DrawSystemIcon(int(id), size);
        icon->stock = true;  // shared icons are never destroyed
        h = static_cast<HICON>(Register(icon));
    }
    return h;
}

long LoadIconWithScaleDown(const void* instance, const wchar_t* name, int cx, int cy, HICON* out) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (!out) return long(0x80004003);
    *out = nullptr;
    if (instance || id < 32512 || id > 32516 || cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024) return long(0x80004005);
    // The icon is drawn as a square of the longer side and then sampled down along the shorter
    // one. For 16 x 32 it is drawn at 32 x 32, and x 5 reads column 10.
    auto big = DrawSystemIcon(int(id), std::max(cx, cy));
    auto b = NewBitmap(cx, cy, 32);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) b->px[size_t(y) * cx + x] = big->px[size_t(y * big->height / cy) * big->width + x * big->width / cx];
    *out = NewIcon(b);
    return 0;
}

HICON CreateIconFromBitmap(HBITMAP bitmap) {
    auto b = gdi::GetBitmap(bitmap);
    if (!b) return nullptr;
    b->Pull();
    auto copy = NewBitmap(b->width, b->height, 32);
    // The source has straight alpha and icons are premultiplied, so the pixels are converted while
    // copying; the caller's bitmap keeps its own.
    for (size_t i = 0; i < copy->px.size(); ++i) copy->px[i] = Premultiply(b->px[i]);
    return NewIcon(copy);
}

BOOL DestroyIcon(HICON icon) {
    auto ic = GetIcon(icon);
    if (!ic) return FALSE;
    return Remove(icon) ? TRUE : FALSE;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    auto ic = GetIcon(icon);
    if (!ic || !info) return FALSE;
    auto copy = std::make_shared<Bitmap>(*ic->image);
    // The copy also took over the stock mark of a shared icon's image; clearing it makes the
    // caller's bitmap an ordinary one. Its pixels stay premultiplied.
    copy->stock = false;
    *info = ICONINFO{TRUE, DWORD(ic->image->width / 2), DWORD(ic->image->height / 2), nullptr, static_cast<HBITMAP>(Register(copy))};
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE); }

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH background, UINT) {
    auto ic = GetIcon(icon);
    if (!ic || !GetDC(dc)) return FALSE;
    const Bitmap& img = *ic->image;
    // Zero or negative sizes mean the icon's own size, which is what DrawIcon relies on when it
    // passes 0, 0.
    const int w = cx > 0 ? cx : img.width, h = cy > 0 ? cy : img.height;
    if (background) {
        const RECT r{x, y, x + w, y + h};
        FillRect(dc, &r, background);
    }
    return DrawImage(dc, img, 0, 0, img.width, img.height, x, y, w, h) ? TRUE : FALSE;
}

// The leading :: is needed, because inside the class the plain name would find this method again.
BOOL CDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
