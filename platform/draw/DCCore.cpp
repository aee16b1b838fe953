// Device contexts: creation, selection, saved states, coordinates, clipping,
// shapes, lines and paths, aliased with the platform's pixel rules (a shape's
// right and bottom edges and a line's end point are left out).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/draw/GdiInternal.h"

namespace gdi {

// Maps logical coordinates to pixels of the target bitmap: the world transform first, if the
// advanced mode is on, then the shift by the origins. Logical x 12 with window origin 10, viewport
// origin 3 and device origin 100 lands on 12 - 10 + 3 + 100 = 105. The window and viewport extents
// are not used.
cairo_matrix_t DC::Matrix() const {
    cairo_matrix_t w;
    if (st.graphicsMode == GM_ADVANCED)
        cairo_matrix_init(&w, st.world.eM11, st.world.eM12, st.world.eM21, st.world.eM22, st.world.eDx, st.world.eDy);
    else
        cairo_matrix_init_identity(&w);
    cairo_matrix_t t;
    cairo_matrix_init_translate(&t, double(st.viewportOrg.x - st.windowOrg.x + deviceOrigin.x),
                                double(st.viewportOrg.y - st.windowOrg.y + deviceOrigin.y));
    cairo_matrix_t r;
    // In cairo's order the first operand is applied first, so the origins are added after scaling
    // or rotation and are not scaled themselves.
    cairo_matrix_multiply(&r, &w, &t);
    return r;
}

// The result includes deviceOrigin, so it indexes the bitmap. Code that wants device coordinates
// subtracts the origin again, as LPtoDP and DeviceRect do.
void DC::ToTarget(double& x, double& y) const {
    const cairo_matrix_t m = Matrix();
    cairo_matrix_transform_point(&m, &x, &y);
}

// Intersects the bitmap's area, the base clip of a surface DC and the selected clip, in target
// pixels. The caller owns the returned region. Since the bitmap's bounds are always included, a
// pixel inside the result is a valid index into it; with no bitmap the region is empty.
cairo_region_t* DC::EffectiveClip() const {
    const Bitmap* b = Target();
    cairo_rectangle_int_t all{0, 0, b ? b->width : 0, b ? b->height : 0};
    cairo_region_t* r = cairo_region_create_rectangle(&all);
    if (type == DCType::Surface) {
        // baseClip is already in target pixels and is used unshifted, unlike the selected clip
        // below.
        cairo_rectangle_int_t base{baseClip.left, baseClip.top, baseClip.right - baseClip.left, baseClip.bottom - baseClip.top};
        cairo_region_t* br = cairo_region_create_rectangle(&base);
        cairo_region_intersect(r, br);
        cairo_region_destroy(br);
    }
    if (st.clip) {
        // The selected clip is kept in device pixels, so a copy is shifted; shifting the stored
        // region would move it further with each call.
        cairo_region_t* c = cairo_region_copy(st.clip.get());
        cairo_region_translate(c, deviceOrigin.x, deviceOrigin.y);
        cairo_region_intersect(r, c);
        cairo_region_destroy(c);
    }
    return r;
}

Canvas::Canvas(DC& d, bool blendWork, const RECT* bounds) : dc(d), blend(blendWork) {
    bmp = dc.Target();
    if (!bmp) return;
    // Has to come before the pixels are read or drawn on; the destructor's Push is its
    // counterpart.
    bmp->Pull();
    // The surface draws straight into the bitmap's memory, with no copy. The bitmap must therefore
    // outlive the canvas and must not be resized meanwhile.
    surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(bmp->Data()), CAIRO_FORMAT_RGB24,
                                                  bmp->width, bmp->height, bmp->width * 4);
    cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_region_t* clip = dc.EffectiveClip();
    const int n = cairo_region_num_rectangles(clip);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(clip, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    // With no rectangles the path is empty, and clipping to an empty path blocks all drawing,
    // which is what an empty clip calls for.
    cairo_clip(cr);
    if (blend) {
        cairo_rectangle_int_t e;
        cairo_region_get_extents(clip, &e);
        // The area to compare afterwards: the clip's extents, cut down to the caller's bounds if
        // given. Pixels outside it are not examined by the destructor.
        box = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
        if (bounds) {
            box.left = std::max(box.left, bounds->left);
            box.top = std::max(box.top, bounds->top);
            box.right = std::min(box.right, bounds->right);
            box.bottom = std::min(box.bottom, bounds->bottom);
        }
        if (box.right > box.left && box.bottom > box.top) {
            const size_t w = size_t(box.right - box.left);
            // Snapshot of the pixels before drawing, packed row by row at the box's own width. It
            // stays empty if the box is empty, and the destructor then skips the comparison.
            before.resize(w * size_t(box.bottom - box.top));
            for (int y = box.top; y < box.bottom; ++y) {
                const uint32_t* row = bmp->px.data() + size_t(y) * bmp->width + box.left;
                std::copy(row, row + w, before.data() + size_t(y - box.top) * w);
            }
        }
    }
    cairo_region_destroy(clip);
}

Canvas::~Canvas() {
    if (!cr) return;
    // The cairo objects are finished with and flushed before the pixels are read, so pending
    // drawing is in memory when the comparison starts.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (blend && !before.empty()) {
        const size_t w = size_t(box.right - box.left);
        for (int y = box.top; y < box.bottom; ++y) {
            uint32_t* row = bmp->px.data() + size_t(y) * bmp->width + box.left;
            const uint32_t* old = before.data() + size_t(y - box.top) * w;
            // RGB24 drawing does not maintain the top byte, so each pixel that differs from the
            // snapshot is made opaque here. Unchanged pixels keep the alpha they had.
            for (size_t x = 0; x < w; ++x) row[x] |= row[x] != old[x] ? 0xFF000000u : 0u;
        }
    }
    bmp->Push();
}

void SetSourceColour(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

namespace {

// 8 x 8 hatch cells; a set bit draws the brush colour.
bool HatchBit(int hatch, int x, int y) {
    // y grows downwards, so x == y runs from top left to bottom right and x + y == 7 the other
    // way. The straight hatches use the last row or column of the cell, which gives one line every
    // eight pixels when it repeats.
    switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
    }
}

}  // namespace

bool SetBrushSource(cairo_t* cr, DC& dc, const Brush* brush) {
    // False means there is nothing to paint with, and callers skip the fill; it is not an error.
    if (!brush || brush->style == BS_NULL) return false;
    const COLORREF c = BrushColour(dc, brush);
    if (brush->style != BS_HATCHED) {
        SetSourceColour(cr, c);
        return true;
    }
    cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(cell);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(cell));
    // The stride comes in bytes and the cell is written as 32-bit pixels, hence the division by
    // four.
    const int stride = cairo_image_surface_get_stride(cell) / 4;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            data[y * stride + x] = HatchBit(brush->hatch, x, y) ? ToPixel(c) : dc.st.bkMode == OPAQUE ? ToPixel(dc.st.bkColour) : 0;
    cairo_surface_mark_dirty(cell);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(cell);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
    // Anchored at the brush origin in device pixels.
    cairo_matrix_t m;
    // A pattern matrix maps drawing positions to pattern positions, hence the minus signs: with a
    // brush origin of 3 and no device origin, pixel column 3 reads cell column 0.
    cairo_matrix_init_translate(&m, -double(dc.st.brushOrg.x + dc.deviceOrigin.x), -double(dc.st.brushOrg.y + dc.deviceOrigin.y));
    cairo_pattern_set_matrix(pat, &m);
    cairo_set_source(cr, pat);
    // The context holds its own reference to the pattern, and the pattern one to the cell, so both
    // can be released here.
    cairo_pattern_destroy(pat);
    cairo_surface_destroy(cell);
    return true;
}

}  // namespace gdi

using namespace gdi;

namespace {

// ---- pens ----

bool IsNullPen(const Pen* p) { return !p || p->style == PS_NULL; }

// A cosmetic pen one pixel wide is drawn by our own rasteriser, so that the
// platform's line rules hold exactly.
bool IsThinPen(const DC& dc, const Pen* p) {
    if (!p || p->style == PS_NULL) return false;
    // The root of the determinant is the transform's average scale. A geometric pen of width 2
    // under a world scale of 0.25 comes to 0.5 pixels and counts as thin; a wider pen that is not
    // geometric is not scaled and never does.
    if (p->width > 1) {
        if (!p->geometric) return false;
        const cairo_matrix_t m = dc.Matrix();
        return p->width * std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)) <= 1.0;
    }
    // An extended geometric pen of width 1 goes to cairo instead, where its caps and joins are
    // honoured.
    return !p->extended || !p->geometric;
}

// Run lengths in pixels, drawn and skipped in turn, beginning with a drawn one. An empty list
// means a solid line.
std::vector<int> CosmeticPattern(const Pen* p) {
    switch (p->style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    case PS_USERSTYLE: {
        std::vector<int> v;
        // A run of zero is raised to one, because Plot spends at least one pixel on each entry.
        for (DWORD d : p->userStyle) v.push_back(int(std::max<DWORD>(1, d)));
        return v;
    }
    default: return {};
    }
}

// A flat copy of the effective clip for pixel-by-pixel tests. It is taken once, so later changes
// to the DC's clip do not reach it.
struct ClipRects {
    std::vector<cairo_rectangle_int_t> rects;
    explicit ClipRects(const DC& dc) {
        cairo_region_t* r = dc.EffectiveClip();
        const int n = cairo_region_num_rectangles(r);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t rc;
            cairo_region_get_rectangle(r, i, &rc);
            rects.push_back(rc);
        }
        cairo_region_destroy(r);
    }
    // Half-open on the right and bottom. As the rectangles lie within the bitmap, a true result
    // also means the pixel can be indexed; negative or oversized coordinates are turned away here.
    bool Contains(int x, int y) const {
        for (const auto& r : rects)
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
        return false;
    }
};

// Draws pixel lines with a cosmetic pen, the pattern running on across segments.
struct Rasteriser {
    // Written to directly. The user of this class does the Pull before and the Push after, or has
    // a Canvas alive that does.
    Bitmap* bmp;
    ClipRects clip;
    uint32_t colour;
    std::vector<int> pattern;
    // Position in the pattern and pixels used of the current run. They persist between calls to
    // Line, which is why one object serves a whole polyline.
    int patternPos = 0, run = 0;
    Rasteriser(DC& dc, const Pen* pen) : bmp(dc.Target()), clip(dc), colour(ToPixel(PenColour(dc, pen))), pattern(CosmeticPattern(pen)) {}

    // Spends one step of the pattern per pixel. For {3, 3} the third call brings run to 3, so
    // entry 1 starts and the next three pixels are skipped.
    void Plot(int x, int y) {
        bool on = true;
        if (!pattern.empty()) {
            on = patternPos % 2 == 0;
            if (++run >= pattern[size_t(patternPos)]) {
                run = 0;
                patternPos = (patternPos + 1) % int(pattern.size());
            }
        }
        // The pattern has advanced before the clip is tested, so dashes stay in the same place
        // whichever part of the line is being repainted.
        if (on && clip.Contains(x, y)) bmp->px[size_t(y) * bmp->width + x] = colour;
    }
    // From (x0, y0) towards (x1, y1), the end point left out unless asked.
    void Line(int x0, int y0, int x1, int y1, bool last) {
        // Integer error stepping. From (0, 0) to (3, 1): err starts at 3 - 1 = 2 and the pixels
        // are (0, 0), (1, 0) and (2, 1); the loop then reaches (3, 1) and stops without plotting
        // it, unless last is set.
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            // Tested before plotting, so a line of zero length draws nothing when the end point is
            // left out.
            if (x0 == x1 && y0 == y1) {
                if (last) Plot(x0, y0);
                break;
            }
            Plot(x0, y0);
            const int e2 = 2 * err;
            if (e2 >= dy) { err += dy; x0 += sx; }
            if (e2 <= dx) { err += dx; y0 += sy; }
        }
    }
};

// Gives bitmap pixels, device origin included, rounded to the nearest; halves go away from zero.
POINT DevicePixel(const DC& dc, int x, int y) {
    double dx = x, dy = y;
    dc.ToTarget(dx, dy);
    return POINT{int(std::lround(dx)), int(std::lround(dy))};
}

// Sets colour, width, caps, joins and dashes in target pixels. The context needs an identity
// matrix when it strokes, or the pen width would be scaled a second time.
void SetupStroke(cairo_t* cr, const DC& dc, const Pen* p) {
    SetSourceColour(cr, PenColour(dc, p));
    const cairo_matrix_t m = dc.Matrix();
    // Only geometric pens grow with the transform; others keep their width in pixels. Below, the
    // width is kept to at least one pixel, so a line does not vanish when scaled down.
    const double scale = p->geometric ? std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)) : 1.0;
    const double width = std::max(1.0, p->width * scale);
    cairo_set_line_width(cr, width);
    if (p->extended && p->geometric) {
        cairo_set_line_cap(cr, p->endcap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                               : p->endcap == PS_ENDCAP_FLAT ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, p->join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                : p->join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
    } else if (p->width > 1) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    } else {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    }
    std::vector<double> dashes;
    if (p->style == PS_USERSTYLE) {
        for (DWORD d : p->userStyle) dashes.push_back(d * (p->geometric ? scale : 1.0));
    } else if (p->style != PS_SOLID && p->style != PS_INSIDEFRAME) {
        // The built-in patterns are multiplied by the pen width for geometric pens: a dotted pen 4
        // pixels wide gets runs of 12 and 12. User runs above follow the transform's scale
        // instead.
        for (int d : CosmeticPattern(p)) dashes.push_back(d * (p->geometric ? width : 1.0));
    }
    if (!dashes.empty()) {
        // The runs are exactly the pattern: dashes get no caps of their own.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
    }
}

void AddPoint(std::vector<PathOp>& path, PathOp::Type t, double x, double y) {
    PathOp op{t, {x, 0, 0}, {y, 0, 0}};
    path.push_back(op);
}

// Appends cairo's current path (device pixels) to the DC's path.
void CapturePath(cairo_t* cr, std::vector<PathOp>& out, bool dropFirstMove) {
    cairo_path_t* path = cairo_copy_path(cr);
    // header.length counts the header and its points together, so the step lands on the next
    // header.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            // Turns the opening move into a line, which ties the new piece to the figure already
            // in the DC's path instead of starting another.
            if (dropFirstMove && i == 0) AddPoint(out, PathOp::Line, d[1].point.x, d[1].point.y);
            else AddPoint(out, PathOp::Move, d[1].point.x, d[1].point.y);
            break;
        case CAIRO_PATH_LINE_TO: AddPoint(out, PathOp::Line, d[1].point.x, d[1].point.y); break;
        case CAIRO_PATH_CURVE_TO: {
            PathOp op{PathOp::Curve, {d[1].point.x, d[2].point.x, d[3].point.x}, {d[1].point.y, d[2].point.y, d[3].point.y}};
            out.push_back(op);
            break;
        }
        case CAIRO_PATH_CLOSE_PATH: out.push_back(PathOp{PathOp::Close, {0, 0, 0}, {0, 0, 0}}); break;
        }
    }
    cairo_path_destroy(path);
}

// The points were transformed when they were recorded, so the context must be at the identity
// matrix here.
void ReplayPath(cairo_t* cr, const std::vector<PathOp>& path) {
    cairo_new_path(cr);
    for (const PathOp& op : path) {
        switch (op.type) {
        case PathOp::Move: cairo_move_to(cr, op.x[0], op.y[0]); break;
        case PathOp::Line:
            // A line without a current point becomes a move, so a path that starts with a line
            // still has a starting place.
            if (cairo_has_current_point(cr)) cairo_line_to(cr, op.x[0], op.y[0]);
            else cairo_move_to(cr, op.x[0], op.y[0]);
            break;
        case PathOp::Curve: cairo_curve_to(cr, op.x[0], op.y[0], op.x[1], op.y[1], op.x[2], op.y[2]); break;
        case PathOp::Close: cairo_close_path(cr); break;
        }
    }
}

// A scratch context for building paths in target pixels.
struct PathBuilder {
    // Nothing is painted on this surface; it only gives cairo something to hang a path on, and
    // paths are not limited by its size. It is declared before cr because cr is created from it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    ~PathBuilder() { cairo_destroy(cr); cairo_surface_destroy(s); }
};

// Sets the matrix that maps logical pixel indices to target pixel centres.
void CentreMatrix(cairo_t* cr, const DC& dc) {
    cairo_matrix_t m = dc.Matrix();
    cairo_matrix_t half;
    // Half a pixel is added after the logical transform, so it is half a target pixel at any
    // scale. With no transform, logical (0, 0) becomes (0.5, 0.5), the centre of the first pixel.
    cairo_matrix_init_translate(&half, 0.5, 0.5);
    cairo_matrix_t r;
    cairo_matrix_multiply(&r, &m, &half);
    cairo_set_matrix(cr, &r);
}

// Fills and outlines a closed shape whose path is in target pixel centres.
void DrawShape(DC& dc, const std::vector<PathOp>& shape, bool fill, const std::vector<POINT>* polygonPixels) {
    // While a path is being recorded the shape joins it and nothing is painted.
    if (dc.inPath) {
        dc.path.insert(dc.path.end(), shape.begin(), shape.end());
        return;
    }
    Canvas c(dc);
    if (!c) return;
    Brush* brush = dc.st.brushObj.get();
    Pen* pen = dc.st.penObj.get();
    // The fill goes first so that the outline lies on top of its edge.
    if (fill && SetBrushSource(c.cr, dc, brush)) {
        ReplayPath(c.cr, shape);
        cairo_set_fill_rule(c.cr, dc.st.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(c.cr);
    }
    if (IsNullPen(pen)) return;
    if (polygonPixels && IsThinPen(dc, pen)) {
        // The rasteriser writes to the bitmap behind cairo's back, so the surface is flushed
        // before and marked dirty after.
        cairo_surface_flush(c.surface);
        Rasteriser r(dc, pen);
        const auto& pts = *polygonPixels;
        for (size_t i = 0; i < pts.size(); ++i) {
            // The modulo closes the shape. Each side leaves out its end point, which the next side
            // plots as its start, so corners are not drawn twice and the dash pattern is not
            // advanced twice.
            const POINT a = pts[i], b = pts[(i + 1) % pts.size()];
            r.Line(a.x, a.y, b.x, b.y, false);
        }
        cairo_surface_mark_dirty(c.surface);
        return;
    }
    SetupStroke(c.cr, dc, pen);
    ReplayPath(c.cr, shape);
    cairo_stroke(c.cr);
}

std::vector<PathOp> RectPath(const DC& dc, int l, int t, int r, int b) {
    PathBuilder pb;
    CentreMatrix(pb.cr, dc);
    cairo_move_to(pb.cr, l, t);
    cairo_line_to(pb.cr, r, t);
    cairo_line_to(pb.cr, r, b);
    cairo_line_to(pb.cr, l, b);
    cairo_close_path(pb.cr);
    std::vector<PathOp> out;
    // cairo_copy_path reports points in the current user space; resetting the matrix first makes
    // them come out in target pixels. Other builders of paths here do the same before CapturePath.
    cairo_identity_matrix(pb.cr);
    CapturePath(pb.cr, out, false);
    return out;
}

void Normalise(int& l, int& t, int& r, int& b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
}

}  // namespace

// ---- contexts ----

HDC CreateCompatibleDC(HDC dc) {
    // A null handle is accepted, a dead one is not. Nothing else is taken from the source DC: the
    // new one starts with the stock objects.
    if (dc && !GetDC(dc)) return nullptr;
    auto d = std::make_shared<DC>();
    d->st.pen = Stock(BLACK_PEN);
    // Each selected object is held as a handle, to report back, and as a shared pointer, to draw
    // with. The pointer keeps the object alive for as long as it is selected.
    d->st.penObj = Get<Pen>(d->st.pen, Kind::Pen);
    d->st.brush = Stock(WHITE_BRUSH);
    d->st.brushObj = Get<Brush>(d->st.brush, Kind::Brush);
    d->st.font = Stock(DEFAULT_GUI_FONT);
    d->st.fontObj = DefaultFont();
    d->st.bitmap = StockBitmap();
    d->st.bitmapObj = gdi::GetBitmap(StockBitmap());
    return static_cast<HDC>(Register(d));
}

// Starts from a memory DC and turns it into one that draws on the given bitmap. origin is where
// device (0, 0) falls in that bitmap, and baseClip is in bitmap pixels.
HDC CreateSurfaceDC(HBITMAP surface, POINT origin, const RECT& baseClip) {
    auto s = gdi::GetBitmap(surface);
    if (!s) return nullptr;
    HDC h = CreateCompatibleDC(nullptr);
    auto d = GetDC(h);
    d->type = DCType::Surface;
    d->surface = s;
    d->deviceOrigin = origin;
    d->baseClip = baseClip;
    return h;
}

// Like a surface DC but with no origin or base clip, so drawing is limited only by the bitmap and
// the selected clip.
HDC CreatePrintingDC(HBITMAP target) {
    auto s = gdi::GetBitmap(target);
    if (!s) return nullptr;
    HDC h = CreateCompatibleDC(nullptr);
    auto d = GetDC(h);
    d->type = DCType::Printing;
    d->surface = s;
    return h;
}

BOOL DeleteDC(HDC dc) {
    // Tested first, so a handle that is not a live DC does not reach Remove.
    if (!GetDC(dc)) return FALSE;
    return Remove(dc) ? TRUE : FALSE;
}

// Stores the handle and its object together and returns the handle they replace. If the DC or the
// object is unknown the selection stays as it was and null is returned.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    auto dc = GetDC(hdc);
    auto o = Lookup(object);
    if (!dc || !o) return nullptr;
    DCState& s = dc->st;
    HGDIOBJ previous = nullptr;
    switch (o->kind) {
    case Kind::Pen:
        previous = s.pen;
        s.pen = object;
        s.penObj = std::static_pointer_cast<Pen>(o);
        break;
    case Kind::Brush:
        previous = s.brush;
        s.brush = object;
        s.brushObj = std::static_pointer_cast<Brush>(o);
        break;
    case Kind::Font:
        previous = s.font;
        s.font = object;
        s.fontObj = std::static_pointer_cast<Font>(o);
        break;
    case Kind::Bitmap: {
        // Surface and printing DCs are bound to their bitmap when created, so they refuse another.
        if (dc->type != DCType::Memory) return nullptr;
        previous = s.bitmap;
        s.bitmap = object;
        s.bitmapObj = std::static_pointer_cast<Bitmap>(o);
        // The old clip was made for the previous bitmap, so the new one starts unclipped.
        s.clip.reset();
        break;
    }
    case Kind::Region:
        // A region is copied into the clip and not held as a selection, so the return value is the
        // clip's kind in a pointer's clothing and not a handle to restore later.
        return reinterpret_cast<HGDIOBJ>(intptr_t(SelectClipRgn(hdc, static_cast<HRGN>(object))));
    default:
        return nullptr;
    }
    return previous;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT kind) {
    auto dc = GetDC(hdc);
    if (!dc) return nullptr;
    switch (kind) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_BITMAP: return dc->st.bitmap;
    default: return nullptr;
    }
}

int GetDeviceCaps(HDC hdc, int index) {
    auto dc = GetDC(hdc);
    if (!dc) return 0;
    switch (index) {
    case LOGPIXELSX: case LOGPIXELSY: return GetScreenDpi();
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // A memory DC reports the size of the screen, not that of its bitmap; the other kinds report
    // their target.
    case HORZRES: return dc->type == DCType::Memory ? GetSystemMetrics(SM_CXSCREEN) : dc->Target()->width;
    case VERTRES: return dc->type == DCType::Memory ? GetSystemMetrics(SM_CYSCREEN) : dc->Target()->height;
    default: return 0;
    }
}

int SaveDC(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) return 0;
    DCState copy = dc->st;
    // Copying the state alone would leave the saved entry and the live DC sharing one region, so
    // the saved entry gets its own.
    if (copy.clip) copy.clip = std::shared_ptr<cairo_region_t>(cairo_region_copy(copy.clip.get()), cairo_region_destroy);
    dc->saved.push_back(std::move(copy));
    // The depth after the push, counted from 1, is the number to give RestoreDC.
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    const int n = int(dc->saved.size());
    // Negative numbers count back from the top: with three states saved, -1 means level 3 and -2
    // level 2. Zero gives a level below 1 or past the valid range and is refused.
    const int level = saved < 0 ? n + saved + 1 : saved;
    if (level < 1 || level > n) return FALSE;
    dc->st = std::move(dc->saved[size_t(level - 1)]);
    // Drops the restored level and those above it. Restoring level 2 of 3 takes saved[1] and
    // leaves one state. The path being recorded lives outside the state and is not affected.
    dc->saved.resize(size_t(level - 1));
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    auto dc = GetDC(hdc);
    if (!dc || !dc->Target()) return CLR_INVALID;
    const POINT p = DevicePixel(*dc, x, y);
    Bitmap* b = dc->Target();
    ClipRects clip(*dc);
    // Doubles as the bounds check for the index below, since the clip lies within the bitmap.
    if (!clip.Contains(p.x, p.y)) return CLR_INVALID;
    b->Pull();
    return FromPixel(b->px[size_t(p.y) * b->width + p.x]);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
    auto dc = GetDC(hdc);
    if (!dc || !dc->Target()) return CLR_INVALID;
    const POINT p = DevicePixel(*dc, x, y);
    Bitmap* b = dc->Target();
    ClipRects clip(*dc);
    if (!clip.Contains(p.x, p.y)) return CLR_INVALID;
    b->Pull();
    b->px[size_t(p.y) * b->width + p.x] = ToPixel(colour);
    b->Push();
    return colour & 0xFFFFFF;
}

COLORREF SetDCBrushColor(HDC hdc, COLORREF c) {
    auto dc = GetDC(hdc);
    if (!dc) return CLR_INVALID;
    // After the swap the parameter holds the old colour, which is what gets returned. The setters
    // below use the same trick.
    std::swap(dc->st.dcBrushColour, c);
    return c;
}
COLORREF GetDCBrushColor(HDC hdc) {
    auto dc = GetDC(hdc);
    return dc ? dc->st.dcBrushColour : CLR_INVALID;
}
COLORREF SetDCPenColor(HDC hdc, COLORREF c) {
    auto dc = GetDC(hdc);
    if (!dc) return CLR_INVALID;
    std::swap(dc->st.dcPenColour, c);
    return c;
}
COLORREF SetTextColor(HDC hdc, COLORREF c) {
    auto dc = GetDC(hdc);
    if (!dc) return CLR_INVALID;
    std::swap(dc->st.textColour, c);
    return c;
}
COLORREF SetBkColor(HDC hdc, COLORREF c) {
    auto dc = GetDC(hdc);
    if (!dc) return CLR_INVALID;
    std::swap(dc->st.bkColour, c);
    return c;
}
int SetBkMode(HDC hdc, int mode) {
    auto dc = GetDC(hdc);
    // Unknown modes are refused before anything changes, and 0 tells failure from a real previous
    // mode.
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    std::swap(dc->st.bkMode, mode);
    return mode;
}
int SetStretchBltMode(HDC hdc, int mode) {
    auto dc = GetDC(hdc);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    std::swap(dc->st.stretchMode, mode);
    return mode;
}

int SetGraphicsMode(HDC hdc, int mode) {
    auto dc = GetDC(hdc);
    if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
    // Back to the compatible mode only with the identity transform, as on the platform.
    if (mode == GM_COMPATIBLE) {
        const XFORM& w = dc->st.world;
        if (!(w.eM11 == 1 && w.eM12 == 0 && w.eM21 == 0 && w.eM22 == 1 && w.eDx == 0 && w.eDy == 0)) return 0;
    }
    std::swap(dc->st.graphicsMode, mode);
    return mode;
}
int GetGraphicsMode(HDC hdc) {
    auto dc = GetDC(hdc);
    return dc ? dc->st.graphicsMode : 0;
}
BOOL SetWorldTransform(HDC hdc, const XFORM* x) {
    auto dc = GetDC(hdc);
    if (!dc || !x || dc->st.graphicsMode != GM_ADVANCED) return FALSE;
    // A transform that flattens the plane is refused, because GetClipBox and DPtoLP need to invert
    // the matrix.
    if (std::fabs(double(x->eM11) * x->eM22 - double(x->eM12) * x->eM21) < 1e-12) return FALSE;
    dc->st.world = *x;
    return TRUE;
}
BOOL GetWorldTransform(HDC hdc, XFORM* x) {
    auto dc = GetDC(hdc);
    if (!dc || !x) return FALSE;
    *x = dc->st.world;
    return TRUE;
}
BOOL ModifyWorldTransform(HDC hdc, const XFORM* x, DWORD mode) {
    auto dc = GetDC(hdc);
    if (!dc || dc->st.graphicsMode != GM_ADVANCED) return FALSE;
    // This mode does not read x, so a null pointer is accepted here and only here.
    if (mode == MWT_IDENTITY) {
        dc->st.world = XFORM{1, 0, 0, 1, 0, 0};
        return TRUE;
    }
    if (!x) return FALSE;
    // a is applied to a point first, then b. With a world shift of 10 and a scale of 2 in x, a
    // left multiply takes 5 to 5 * 2 + 10 = 20, and a right multiply takes it to (5 + 10) * 2 =
    // 30. Both are copies, so the world can be overwritten below.
    const XFORM a = mode == MWT_LEFTMULTIPLY ? *x : dc->st.world;
    const XFORM b = mode == MWT_LEFTMULTIPLY ? dc->st.world : *x;
    if (mode != MWT_LEFTMULTIPLY && mode != MWT_RIGHTMULTIPLY) return FALSE;
    dc->st.world = XFORM{a.eM11 * b.eM11 + a.eM12 * b.eM21, a.eM11 * b.eM12 + a.eM12 * b.eM22,
                         a.eM21 * b.eM11 + a.eM22 * b.eM21, a.eM21 * b.eM12 + a.eM22 * b.eM22,
                         a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
    return TRUE;
}

// ---- clipping ----

int SelectClipRgn(HDC hdc, HRGN region) {
    auto dc = GetDC(hdc);
    if (!dc) return RGN_ERROR;
    // A null region removes the clip, which leaves the whole target, or a surface's base clip,
    // open to drawing.
    if (!region) {
        dc->st.clip.reset();
        return SIMPLEREGION;
    }
    auto r = Get<Region>(region, Kind::Region);
    if (!r) return RGN_ERROR;
    // The region is copied, so the caller may change or delete its own afterwards.
    dc->st.clip = std::shared_ptr<cairo_region_t>(cairo_region_copy(r->rgn), cairo_region_destroy);
    // Describes the region passed in. IntersectClipRect and ExcludeClipRect report on the
    // effective clip instead.
    const int n = cairo_region_num_rectangles(r->rgn);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

namespace {

// A logical rectangle in device pixels (the transform's bounding box).
cairo_rectangle_int_t DeviceRect(const DC& dc, int l, int t, int r, int b) {
    double xs[4] = {double(l), double(r), double(r), double(l)}, ys[4] = {double(t), double(t), double(b), double(b)};
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (int i = 0; i < 4; ++i) {
        dc.ToTarget(xs[i], ys[i]);
        // Takes the device origin off again, because the stored clip is in device pixels.
        xs[i] -= dc.deviceOrigin.x;
        ys[i] -= dc.deviceOrigin.y;
        x0 = std::min(x0, xs[i]); y0 = std::min(y0, ys[i]); x1 = std::max(x1, xs[i]); y1 = std::max(y1, ys[i]);
    }
    const int ix0 = int(std::lround(x0)), iy0 = int(std::lround(y0));
    // Edges are rounded first and the size taken from them, so neighbours meet without a gap or
    // overlap. At half scale 0 to 3 becomes 0 to 2, and 3 to 6 becomes 2 to 3.
    return cairo_rectangle_int_t{ix0, iy0, int(std::lround(x1)) - ix0, int(std::lround(y1)) - iy0};
}

int ClipKind(const DC& dc) {
    cairo_region_t* r = dc.EffectiveClip();
    const int n = cairo_region_num_rectangles(r);
    cairo_region_destroy(r);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The clip in device pixels; with no clip region, the whole drawing area.
cairo_region_t* DeviceClip(const DC& dc) {
    // Both ways out return a region the caller owns.
    if (dc.st.clip) return cairo_region_copy(dc.st.clip.get());
    cairo_region_t* r = dc.EffectiveClip();
    cairo_region_translate(r, -dc.deviceOrigin.x, -dc.deviceOrigin.y);
    return r;
}

}  // namespace

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
    auto dc = GetDC(hdc);
    if (!dc) return RGN_ERROR;
    Normalise(l, t, r, b);
    cairo_region_t* clip = DeviceClip(*dc);
    // The rectangle is turned into device pixels now, so later changes to the origins or the
    // transform do not move the clip.
    const cairo_rectangle_int_t rc = DeviceRect(*dc, l, t, r, b);
    cairo_region_intersect_rectangle(clip, &rc);
    // The state takes over the region and frees it when the clip is replaced.
    dc->st.clip = std::shared_ptr<cairo_region_t>(clip, cairo_region_destroy);
    return ClipKind(*dc);
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
    auto dc = GetDC(hdc);
    if (!dc) return RGN_ERROR;
    Normalise(l, t, r, b);
    cairo_region_t* clip = DeviceClip(*dc);
    const cairo_rectangle_int_t rc = DeviceRect(*dc, l, t, r, b);
    cairo_region_subtract_rectangle(clip, &rc);
    dc->st.clip = std::shared_ptr<cairo_region_t>(clip, cairo_region_destroy);
    return ClipKind(*dc);
}

int GetClipBox(HDC hdc, RECT* rect) {
    auto dc = GetDC(hdc);
    if (!dc || !rect) return RGN_ERROR;
    cairo_region_t* r = dc->EffectiveClip();
    // Extents in target pixels. With a viewport origin of 10 and no device origin, a bitmap 100
    // wide gives 0 to 100 here and -10 to 90 in the result.
    cairo_rectangle_int_t e;
    cairo_region_get_extents(r, &e);
    const int n = cairo_region_num_rectangles(r);
    cairo_region_destroy(r);
    // Back to logical coordinates.
    cairo_matrix_t m = dc->Matrix();
    if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return RGN_ERROR;
    double xs[4] = {double(e.x), double(e.x + e.width), double(e.x + e.width), double(e.x)};
    double ys[4] = {double(e.y), double(e.y), double(e.y + e.height), double(e.y + e.height)};
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    // All four corners are mapped, since under a rotation any of them may be the outermost.
    for (int i = 0; i < 4; ++i) {
        cairo_matrix_transform_point(&m, &xs[i], &ys[i]);
        x0 = std::min(x0, xs[i]); y0 = std::min(y0, ys[i]); x1 = std::max(x1, xs[i]); y1 = std::max(y1, ys[i]);
    }
    *rect = n == 0 ? RECT{0, 0, 0, 0} : RECT{int(std::lround(x0)), int(std::lround(y0)), int(std::lround(x1)), int(std::lround(y1))};
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// ---- fills ----

int FillRect(HDC hdc, const RECT* rc, HBRUSH hbrush) {
    auto dc = GetDC(hdc);
    if (!dc || !rc) return 0;
    std::shared_ptr<Brush> brush = Get<Brush>(hbrush, Kind::Brush);
    if (!brush) {
        // A system colour index plus one stands for its brush.
        const uintptr_t v = reinterpret_cast<uintptr_t>(hbrush);
        // Values 1 to 31 are read as colour indices 0 to 30; anything else that is not a brush
        // makes the call fail.
        if (v >= 1 && v <= 31) brush = Get<Brush>(GetSysColorBrush(int(v - 1)), Kind::Brush);
        if (!brush) return 0;
    }
    Canvas c(*dc);
    if (!c) return 0;
    // The brush is set while the matrix is still the identity. cairo ties a pattern to the matrix
    // in force at this moment, so setting it after the next step would shift and scale the hatch.
    // A null brush paints nothing and still counts as success.
    if (!SetBrushSource(c.cr, *dc, brush.get())) return 1;
    cairo_matrix_t m = dc->Matrix();
    cairo_set_matrix(c.cr, &m);
    int l = rc->left, t = rc->top, r = rc->right, b = rc->bottom;
    Normalise(l, t, r, b);
    // The corners lie on pixel edges here, with no half-pixel shift, so left 2 and right 5 fill
    // columns 2, 3 and 4.
    cairo_rectangle(c.cr, l, t, r - l, b - t);
    cairo_fill(c.cr);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
    if (!rc || rc->right <= rc->left || rc->bottom <= rc->top) return 0;
    const RECT sides[4] = {{rc->left, rc->top, rc->right, rc->top + 1},
                           {rc->left, rc->bottom - 1, rc->right, rc->bottom},
                           {rc->left, rc->top, rc->left + 1, rc->bottom},
                           {rc->right - 1, rc->top, rc->right, rc->bottom}};
    int ok = 1;
    // All four sides are attempted even if one fails; the result is 1 only if each succeeded.
    for (const RECT& s : sides) ok &= FillRect(hdc, &s, brush);
    return ok;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    // A negative extent means the rectangle lies on the other side of the start: x 10 with w -4
    // becomes x 6 with w 4.
    if (w < 0) { x += w; w = -w; }
    if (h < 0) { y += h; h = -h; }
    const RECT rc{x, y, x + w, y + h};
    if (rop == PATCOPY) return FillRect(hdc, &rc, static_cast<HBRUSH>(dc->st.brush)) ? TRUE : FALSE;
    if (rop == BLACKNESS || rop == WHITENESS) {
        HBRUSH b = static_cast<HBRUSH>(Stock(rop == BLACKNESS ? BLACK_BRUSH : WHITE_BRUSH));
        return FillRect(hdc, &rc, b) ? TRUE : FALSE;
    }
    // Other raster operations are not carried out, and the caller is told so.
    return FALSE;
}

// ---- shapes ----

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    Normalise(l, t, r, b);
    // An empty rectangle is a success with nothing drawn.
    if (r - l < 1 || b - t < 1) return TRUE;
    // The outline runs through the last pixels inside, so a rectangle from 0 to 10 has its edges
    // on pixels 0 and 9. The pixel list below holds the same corners for a thin pen.
    const auto shape = RectPath(*dc, l, t, r - 1, b - 1);
    std::vector<POINT> px{DevicePixel(*dc, l, t), DevicePixel(*dc, r - 1, t), DevicePixel(*dc, r - 1, b - 1), DevicePixel(*dc, l, b - 1)};
    DrawShape(*dc, shape, true, &px);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    Normalise(l, t, r, b);
    if (r - l < 1 || b - t < 1) return TRUE;
    PathBuilder pb;
    CentreMatrix(pb.cr, *dc);
    // For 0 to 10 the radius and centre are both 4.5, so the curve spans the centres of pixels 0
    // to 9.
    const double rx = (r - 1 - l) / 2.0, ry = (b - 1 - t) / 2.0;
    cairo_translate(pb.cr, l + rx, t + ry);
    // One pixel of width or height gives a radius of zero, and a zero scale would make the matrix
    // singular and put cairo into an error state; the small minimum avoids that.
    cairo_scale(pb.cr, std::max(rx, 0.01), std::max(ry, 0.01));
    cairo_arc(pb.cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(pb.cr);
    cairo_identity_matrix(pb.cr);
    std::vector<PathOp> shape;
    CapturePath(pb.cr, shape, false);
    // No pixel list is passed for curves, so cairo draws the outline even with a thin pen.
    DrawShape(*dc, shape, true, nullptr);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int cw, int ch) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    Normalise(l, t, r, b);
    if (r - l < 1 || b - t < 1) return TRUE;
    const double w = r - 1 - l, h = b - 1 - t;
    // cw and ch are the full size of the corner ellipse, so they are halved, and held to half the
    // side so that opposite corners cannot overlap.
    const double rx = std::min(std::abs(cw) / 2.0, w / 2), ry = std::min(std::abs(ch) / 2.0, h / 2);
    if (rx <= 0 || ry <= 0) return Rectangle(hdc, l, t, r, b);
    PathBuilder pb;
    CentreMatrix(pb.cr, *dc);
    auto corner = [&](double cx, double cy, double a0) {
        // The scale must apply to this corner alone; restoring it does not disturb the path built
        // so far.
        cairo_save(pb.cr);
        cairo_translate(pb.cr, cx, cy);
        cairo_scale(pb.cr, rx, ry);
        cairo_arc(pb.cr, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(pb.cr);
    };
    cairo_new_path(pb.cr);
    // Corners go clockwise from the top right. cairo_arc joins the current point to its start with
    // a line, which produces the straight sides.
    corner(l + w - rx, t + ry, -M_PI / 2);
    corner(l + w - rx, t + h - ry, 0);
    corner(l + rx, t + h - ry, M_PI / 2);
    corner(l + rx, t + ry, M_PI);
    cairo_close_path(pb.cr);
    cairo_identity_matrix(pb.cr);
    std::vector<PathOp> shape;
    CapturePath(pb.cr, shape, false);
    DrawShape(*dc, shape, true, nullptr);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int count) {
    auto dc = GetDC(hdc);
    if (!dc || !pts || count < 2) return FALSE;
    PathBuilder pb;
    CentreMatrix(pb.cr, *dc);
    cairo_move_to(pb.cr, pts[0].x, pts[0].y);
    for (int i = 1; i < count; ++i) cairo_line_to(pb.cr, pts[i].x, pts[i].y);
    cairo_close_path(pb.cr);
    cairo_identity_matrix(pb.cr);
    std::vector<PathOp> shape;
    CapturePath(pb.cr, shape, false);
    std::vector<POINT> px;
    // Same vertices in the same order as the path, rounded to pixels for the thin pen's
    // rasteriser.
    for (int i = 0; i < count; ++i) px.push_back(DevicePixel(*dc, pts[i].x, pts[i].y));
    DrawShape(*dc, shape, true, &px);
    return TRUE;
}

int SetPolyFillMode(HDC hdc, int mode) {
    auto dc = GetDC(hdc);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    std::swap(dc->st.polyFillMode, mode);
    return mode;
}

int SetArcDirection(HDC hdc, int dir) {
    auto dc = GetDC(hdc);
    if (!dc || (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE)) return 0;
    std::swap(dc->st.arcDirection, dir);
    return dir;
}

namespace {

// Strokes an open run of logical points with the selected pen.
void StrokeOpen(DC& dc, const std::vector<POINT>& pts) {
    if (pts.size() < 2) return;
    if (dc.inPath) {
        PathBuilder pb;
        CentreMatrix(pb.cr, dc);
        cairo_move_to(pb.cr, pts[0].x, pts[0].y);
        for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(pb.cr, pts[i].x, pts[i].y);
        cairo_identity_matrix(pb.cr);
        // In an open figure the run's first point becomes a line, so successive LineTo calls build
        // one figure. After a Close it stays a move and begins a new one.
        const bool continuing = !dc.path.empty() && dc.path.back().type != PathOp::Close;
        CapturePath(pb.cr, dc.path, continuing);
        return;
    }
    Pen* pen = dc.st.penObj.get();
    if (IsNullPen(pen)) return;
    Bitmap* b = dc.Target();
    if (!b) return;
    if (IsThinPen(dc, pen)) {
        // No Canvas is used on this branch, so the Pull and the Push around the rasteriser are
        // done by hand.
        b->Pull();
        // One rasteriser for the whole run, so dashes carry on round the corners instead of
        // restarting at each segment.
        Rasteriser r(dc, pen);
        POINT a = DevicePixel(dc, pts[0].x, pts[0].y);
        for (size_t i = 1; i < pts.size(); ++i) {
            const POINT p = DevicePixel(dc, pts[i].x, pts[i].y);
            r.Line(a.x, a.y, p.x, p.y, false);
            a = p;
        }
        b->Push();
        return;
    }
    Canvas c(dc);
    SetupStroke(c.cr, dc, pen);
    CentreMatrix(c.cr, dc);
    cairo_move_to(c.cr, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(c.cr, pts[i].x, pts[i].y);
    // The path is already fixed in target pixels; dropping the matrix before the stroke keeps the
    // pen width from SetupStroke unscaled.
    cairo_identity_matrix(c.cr);
    cairo_stroke(c.cr);
}

}  // namespace

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
    auto dc = GetDC(hdc);
    if (!dc || !pts || count < 2) return FALSE;
    StrokeOpen(*dc, std::vector<POINT>(pts, pts + count));
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    if (previous) *previous = dc->st.current;
    // Kept in logical units, so a later change of origin or transform moves where the next line
    // starts.
    dc->st.current = POINT{x, y};
    if (dc->inPath) {
        double dx = x, dy = y;
        dc->ToTarget(dx, dy);
        // The same half pixel that CentreMatrix adds, so moves line up with the lines and curves
        // recorded through it.
        AddPoint(dc->path, PathOp::Move, dx + 0.5, dy + 0.5);
    }
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    StrokeOpen(*dc, {dc->st.current, POINT{x, y}});
    // Moves on even when nothing was drawn, for instance with a null pen.
    dc->st.current = POINT{x, y};
    return TRUE;
}

BOOL ArcTo(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    Normalise(l, t, r, b);
    const double rx = (r - 1 - l) / 2.0, ry = (b - 1 - t) / 2.0;
    if (rx <= 0 || ry <= 0) return FALSE;
    const double cx = l + rx, cy = t + ry;
    // Dividing by the radii turns the ellipse into a unit circle, so the two points only have to
    // give a direction and need not lie on the curve. In a box from 0 to 11 the centre and radius
    // are 5, and the point (10, 5) gives angle 0.
    const double a1 = std::atan2((y1 - cy) / ry, (x1 - cx) / rx);
    double a2 = std::atan2((y2 - cy) / ry, (x2 - cx) / rx);
    PathBuilder pb;
    CentreMatrix(pb.cr, *dc);
    cairo_move_to(pb.cr, dc->st.current.x, dc->st.current.y);
    cairo_save(pb.cr);
    cairo_translate(pb.cr, cx, cy);
    cairo_scale(pb.cr, rx, ry);
    // Counter-clockwise on the device (y down) runs through decreasing angles.
    if (dc->st.arcDirection == AD_COUNTERCLOCKWISE) {
        // Puts the end angle on the proper side of the start. From 0 to -pi/2 is a quarter turn
        // this way; clockwise, the same end becomes 3pi/2 and the arc covers three quarters. Equal
        // angles give the whole ellipse.
        if (a2 >= a1) a2 -= 2 * M_PI;
        cairo_arc_negative(pb.cr, 0, 0, 1, a1, a2);
    } else {
        if (a2 <= a1) a2 += 2 * M_PI;
        cairo_arc(pb.cr, 0, 0, 1, a1, a2);
    }
    cairo_restore(pb.cr);
    double ex = cx + rx * std::cos(a2), ey = cy + ry * std::sin(a2);
    // The end of the arc in logical units, rounded, becomes the start of the next line. It is
    // updated whether the arc is recorded or drawn.
    dc->st.current = POINT{int(std::lround(ex)), int(std::lround(ey))};
    cairo_identity_matrix(pb.cr);
    std::vector<PathOp> ops;
    // Only a recorded path can be continued. When drawing at once, the opening move has to stay.
    const bool continuing = dc->inPath && !dc->path.empty() && dc->path.back().type != PathOp::Close;
    CapturePath(pb.cr, ops, continuing);
    if (dc->inPath) {
        dc->path.insert(dc->path.end(), ops.begin(), ops.end());
        return TRUE;
    }
    Pen* pen = dc->st.penObj.get();
    if (IsNullPen(pen)) return TRUE;
    Canvas c(*dc);
    SetupStroke(c.cr, *dc, pen);
    ReplayPath(c.cr, ops);
    cairo_stroke(c.cr);
    return TRUE;
}

// ---- paths ----

BOOL BeginPath(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    dc->path.clear();
    dc->inPath = true;
    dc->hasPath = false;
    double x = dc->st.current.x, y = dc->st.current.y;
    dc->ToTarget(x, y);
    // The path begins with a move to the current position, so a LineTo without a MoveToEx
    // continues from there.
    AddPoint(dc->path, PathOp::Move, x + 0.5, y + 0.5);
    return TRUE;
}

BOOL EndPath(HDC hdc) {
    auto dc = GetDC(hdc);
    // Recording must have been started. From here hasPath marks the path as ready for PaintPath,
    // and further drawing goes to the bitmap again.
    if (!dc || !dc->inPath) return FALSE;
    dc->inPath = false;
    dc->hasPath = true;
    return TRUE;
}

BOOL AbortPath(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    dc->inPath = dc->hasPath = false;
    dc->path.clear();
    return TRUE;
}

BOOL CloseFigure(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc || !dc->inPath) return FALSE;
    // The Close entry also tells StrokeOpen and ArcTo that the next piece begins a new figure.
    dc->path.push_back(PathOp{PathOp::Close, {0, 0, 0}, {0, 0, 0}});
    return TRUE;
}

namespace {

// Paints the finished path with the brush, pen and fill mode selected now; the points keep the
// positions they had when recorded. A path still being recorded is refused.
BOOL PaintPath(HDC hdc, bool fill, bool stroke) {
    auto dc = GetDC(hdc);
    if (!dc || !dc->hasPath) return FALSE;
    {
        // The inner block ends the canvas, and with it the Push to the bitmap, before the path is
        // thrown away.
        Canvas c(*dc);
        if (!c) return FALSE;
        if (fill && SetBrushSource(c.cr, *dc, dc->st.brushObj.get())) {
            ReplayPath(c.cr, dc->path);
            cairo_set_fill_rule(c.cr, dc->st.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(c.cr);
        }
        if (stroke && !IsNullPen(dc->st.penObj.get())) {
            SetupStroke(c.cr, *dc, dc->st.penObj.get());
            ReplayPath(c.cr, dc->path);
            cairo_stroke(c.cr);
        }
    }
    // Painting uses the path up, so a second call fails until another has been recorded.
    dc->hasPath = false;
    dc->path.clear();
    return TRUE;
}

}  // namespace

BOOL StrokePath(HDC hdc) { return PaintPath(hdc, false, true); }
BOOL FillPath(HDC hdc) { return PaintPath(hdc, true, false); }
BOOL StrokeAndFillPath(HDC hdc) { return PaintPath(hdc, true, true); }

// ---- map mode and origins ----

int SetMapMode(HDC hdc, int mode) {
    auto dc = GetDC(hdc);
    // Only MM_TEXT is drawn; other modes fail rather than draw wrongly.
    if (!dc || mode != MM_TEXT) return 0;
    std::swap(dc->st.mapMode, mode);
    return mode;
}
int GetMapMode(HDC hdc) {
    auto dc = GetDC(hdc);
    return dc ? dc->st.mapMode : 0;
}

namespace {
BOOL SetPointField(HDC hdc, POINT DCState::*field, int x, int y, POINT* previous, bool offset) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    // A reference into the state, picked by the member pointer, so one function serves the window,
    // viewport and brush origins.
    POINT& p = dc->st.*field;
    // Copied out before the change, so the caller gets the old value, as the offset forms need
    // too.
    if (previous) *previous = p;
    p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
}
// The extents are stored and handed back, but Matrix does not read them, so they do not scale
// drawing.
BOOL SetSizeField(HDC hdc, SIZE DCState::*field, int x, int y, SIZE* previous) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    SIZE& s = dc->st.*field;
    if (previous) *previous = s;
    s = SIZE{x, y};
    return TRUE;
}
}  // namespace

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* prev) { return SetPointField(hdc, &DCState::windowOrg, x, y, prev, false); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* prev) { return SetPointField(hdc, &DCState::viewportOrg, x, y, prev, false); }
BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, POINT* prev) { return SetPointField(hdc, &DCState::windowOrg, x, y, prev, true); }
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, POINT* prev) { return SetPointField(hdc, &DCState::viewportOrg, x, y, prev, true); }
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* prev) { return SetSizeField(hdc, &DCState::windowExt, x, y, prev); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* prev) { return SetSizeField(hdc, &DCState::viewportExt, x, y, prev); }
template <class T>
static BOOL GetStateField(HDC hdc, T DCState::*field, T* out) {
    auto dc = GetDC(hdc);
    if (!dc || !out) return FALSE;
    *out = dc->st.*field;
    return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, POINT* p) { return GetStateField(hdc, &DCState::windowOrg, p); }
BOOL GetViewportOrgEx(HDC hdc, POINT* p) { return GetStateField(hdc, &DCState::viewportOrg, p); }
BOOL GetWindowExtEx(HDC hdc, SIZE* s) { return GetStateField(hdc, &DCState::windowExt, s); }
BOOL GetViewportExtEx(HDC hdc, SIZE* s) { return GetStateField(hdc, &DCState::viewportExt, s); }

BOOL LPtoDP(HDC hdc, POINT* pts, int count) {
    auto dc = GetDC(hdc);
    if (!dc || !pts || count < 0) return FALSE;
    for (int i = 0; i < count; ++i) {
        double x = pts[i].x, y = pts[i].y;
        dc->ToTarget(x, y);
        // Device coordinates do not include the place of the surface in its bitmap, so
        // deviceOrigin comes off after rounding. DPtoLP adds it back before it inverts the matrix.
        pts[i] = POINT{int(std::lround(x)) - dc->deviceOrigin.x, int(std::lround(y)) - dc->deviceOrigin.y};
    }
    return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* pts, int count) {
    auto dc = GetDC(hdc);
    if (!dc || !pts || count < 0) return FALSE;
    cairo_matrix_t m = dc->Matrix();
    // Tested before the loop, so on failure no point has been changed.
    if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return FALSE;
    for (int i = 0; i < count; ++i) {
        double x = pts[i].x + dc->deviceOrigin.x, y = pts[i].y + dc->deviceOrigin.y;
        cairo_matrix_transform_point(&m, &x, &y);
        pts[i] = POINT{int(std::lround(x)), int(std::lround(y))};
    }
    return TRUE;
}

// The origin is read when SetBrushSource builds a hatch, so it takes effect with the next fill.
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* prev) { return SetPointField(hdc, &DCState::brushOrg, x, y, prev, false); }

UINT SetTextAlign(HDC hdc, UINT align) {
    auto dc = GetDC(hdc);
    if (!dc) return 0xFFFFFFFF;
    std::swap(dc->st.textAlign, align);
    return align;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
    auto dc = GetDC(hdc);
    if (!dc || !rc) return FALSE;
    Bitmap* b = dc->Target();
    if (!b) return FALSE;
    // Dotted, every other pixel, drawn in the text colour rather than inverted.
    b->Pull();
    // Keeps the direct writes below inside both the clip and the bitmap.
    ClipRects clip(*dc);
    const uint32_t c = ToPixel(dc->st.textColour);
    // The last pixels inside the rectangle, as its right and bottom edges are left out.
    const POINT a = DevicePixel(*dc, rc->left, rc->top), z = DevicePixel(*dc, rc->right - 1, rc->bottom - 1);
    auto plot = [&](int x, int y) {
        // The parity of x + y picks the dots, so they alternate along all four sides and the
        // corners, visited by both loops, come out the same each time.
        if (((x + y) & 1) == 0 && clip.Contains(x, y)) b->px[size_t(y) * b->width + x] = c;
    };
    for (int x = a.x; x <= z.x; ++x) { plot(x, a.y); plot(x, z.y); }
    for (int y = a.y; y <= z.y; ++y) { plot(a.x, y); plot(z.x, y); }
    b->Push();
    return TRUE;
}
