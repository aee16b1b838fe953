// The GDI+ subset over Cairo, anti-aliased when the smoothing mode asks.

#include <cmath>

#include "platform/draw/GdiInternal.h"
#include "platform/draw/Gdiplus.h"

namespace Gdiplus {

// Picks the dash and gap lengths, in pen widths, that Draw later scales by the line width.
// DashStyleCustom changes the style alone and keeps the current pattern: after DashStyleDash it
// still draws {3, 1}. A value outside the enum changes nothing and is recorded through Fail.
Status Pen::SetDashStyle(DashStyle style) {
    if (style < DashStyleSolid || style > DashStyleCustom) return Fail(InvalidParameter);
    m_style = style;
    switch (style) {
    case DashStyleDash: m_pattern = {3, 1}; break;
    case DashStyleDot: m_pattern = {1, 1}; break;
    case DashStyleDashDot: m_pattern = {3, 1, 1, 1}; break;
    case DashStyleDashDotDot: m_pattern = {3, 1, 1, 1, 1, 1}; break;
    case DashStyleSolid: m_pattern.clear(); break;
    default: break;
    }
    return Ok;
}

// Checks every entry before touching the pen, so a refused pattern leaves the old one in force.
// Success also switches the style to custom, as Draw ignores the pattern of a solid pen.
Status Pen::SetDashPattern(const REAL* pattern, INT count) {
    if (!pattern || count <= 0) return Fail(InvalidParameter);
    // Written as a negated comparison so that NaN is refused along with zero and negative lengths.
    for (INT i = 0; i < count; ++i)
        if (!(pattern[i] > 0)) return Fail(InvalidParameter);
    m_pattern.assign(pattern, pattern + count);
    m_style = DashStyleCustom;
    return Ok;
}

Status Graphics::SetPageUnit(Unit unit) {
    // UnitWorld passes the range test, being the lowest value, so it needs its own refusal.
    if (unit < UnitWorld || unit > UnitMillimeter || unit == UnitWorld) return m_last = InvalidParameter;
    m_unit = unit;
    return Ok;
}

Status Graphics::SetPageScale(REAL scale) {
    if (!(scale > 0)) return m_last = InvalidParameter;
    m_scale = scale;
    return Ok;
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias) return m_last = InvalidParameter;
    m_smoothing = mode;
    return Ok;
}

// Common end of all the shape methods. For Rect and Ellipse, pts[0] is the top left corner and
// pts[1] carries width and height; for the other shapes pts lists the vertices. A failure is
// stored in m_last, while success leaves an earlier stored failure for GetLastStatus to report.
Status Graphics::Draw(const Pen* pen, const Brush* brush, Shape shape, const std::vector<PointF>& pts) {
    auto dc = gdi::GetDC(m_dc);
    if (!dc) return m_last = InvalidParameter;
    if (!pen && !brush) return m_last = InvalidParameter;
    const double dpi = ::GetScreenDpi();
    // Pixels per page unit. At 96 dpi a point is 96 / 72 = 1.33 pixels and a millimetre 3.78;
    // display and pixel units stay at 1. The page scale is multiplied in afterwards.
    double unit = 1;
    switch (m_unit) {
    case UnitPoint: unit = dpi / 72.0; break;
    case UnitInch: unit = dpi; break;
    case UnitDocument: unit = dpi / 300.0; break;
    case UnitMillimeter: unit = dpi / 25.4; break;
    default: break;
    }
    unit *= m_scale;
    gdi::Canvas c(*dc, true);
    if (!c) return m_last = GenericError;
    const bool smooth = m_smoothing == SmoothingModeAntiAlias || m_smoothing == SmoothingModeHighQuality;
    cairo_set_antialias(c.cr, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_matrix_t m = dc->Matrix();
    cairo_matrix_t half;
    cairo_matrix_init_translate(&half, 0.5, 0.5);
    cairo_matrix_t r;
    // The order matters: a point goes through the page scale, then the DC's matrix, then the
    // half-pixel shift, so the shift is half a target pixel whatever the DC's scale. With inches
    // at 96 dpi and an identity DC matrix, x = 1 becomes 96 and then 96.5, the centre of pixel 96.
    cairo_matrix_multiply(&r, &m, &half);
    cairo_set_matrix(c.cr, &r);
    cairo_scale(c.cr, unit, unit);
    auto path = [&] {
        cairo_new_path(c.cr);
        if (shape == Shape::Ellipse) {
            const double w = pts[1].X, h = pts[1].Y;
            // Leaves the path empty, so nothing is painted and the call still returns Ok.
            if (w <= 0 || h <= 0) return;
            // The ellipse is a unit circle under a stretched matrix. The matrix is restored before
            // stroking, otherwise the pen would be stretched by w / 2 and h / 2 too; the path
            // itself survives the restore.
            cairo_save(c.cr);
            cairo_translate(c.cr, pts[0].X + w / 2, pts[0].Y + h / 2);
            cairo_scale(c.cr, w / 2, h / 2);
            cairo_arc(c.cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(c.cr);
            cairo_close_path(c.cr);
            return;
        }
        if (shape == Shape::Rect) {
            cairo_rectangle(c.cr, pts[0].X, pts[0].Y, pts[1].X, pts[1].Y);
            return;
        }
        cairo_move_to(c.cr, pts[0].X, pts[0].Y);
        for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(c.cr, pts[i].X, pts[i].Y);
        if (shape == Shape::Polygon) cairo_close_path(c.cr);
    };
    auto source = [&](const Color& col) {
        cairo_set_source_rgba(c.cr, col.GetR() / 255.0, col.GetG() / 255.0, col.GetB() / 255.0, col.GetA() / 255.0);
    };
    if (brush) {
        const auto* solid = dynamic_cast<const SolidBrush*>(brush);
        // Any brush other than a SolidBrush stops here, before anything is painted.
        if (!solid) return m_last = NotImplemented;
        source(solid->GetColour());
        path();
        // With even-odd filling, areas that a self-crossing polygon covers twice stay unpainted.
        cairo_set_fill_rule(c.cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(c.cr);
    }
    if (pen) {
        source(pen->GetColour());
        // Width in page units, raised to at least one pixel before the DC's own transform. With
        // unit = 96 a pen of 0.001 becomes 1 / 96, so thin or zero-width pens still show.
        const double w = std::max(1.0 / unit, double(pen->GetWidth()));
        cairo_set_line_width(c.cr, w);
        // Cairo has one cap setting for both ends, taken from the start cap; a triangle cap is
        // drawn flat.
        cairo_set_line_cap(c.cr, pen->StartCap() == LineCapRound ? CAIRO_LINE_CAP_ROUND
                                 : pen->StartCap() == LineCapSquare ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(c.cr, pen->Join() == LineJoinRound ? CAIRO_LINE_JOIN_ROUND
                                  : pen->Join() == LineJoinBevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
        if (!pen->Pattern().empty() && pen->GetDashStyle() != DashStyleSolid) {
            std::vector<double> d;
            // Cairo wants dash lengths in user units, so the pattern is multiplied by the raised
            // width: {3, 1} with w = 2 gives dashes of 6 and gaps of 2.
            for (REAL v : pen->Pattern()) d.push_back(v * w);
            cairo_set_dash(c.cr, d.data(), int(d.size()), 0);
        }
        path();
        cairo_stroke(c.cr);
    }
    return Ok;
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
    if (!pen) return m_last = InvalidParameter;
    return Draw(pen, nullptr, Shape::Lines, {PointF(x1, y1), PointF(x2, y2)});
}
Status Graphics::DrawLines(const Pen* pen, const PointF* p, INT n) {
    if (!pen || !p || n < 2) return m_last = InvalidParameter;
    return Draw(pen, nullptr, Shape::Lines, std::vector<PointF>(p, p + n));
}
Status Graphics::DrawPolygon(const Pen* pen, const PointF* p, INT n) {
    if (!pen || !p || n < 2) return m_last = InvalidParameter;
    return Draw(pen, nullptr, Shape::Polygon, std::vector<PointF>(p, p + n));
}
// Converts to float points and hands over to the PointF overload, which checks the pen and the
// minimum of two points.
Status Graphics::DrawPolygon(const Pen* pen, const Point* p, INT n) {
    if (!p || n < 0) return m_last = InvalidParameter;
    std::vector<PointF> v;
    for (INT i = 0; i < n; ++i) v.emplace_back(REAL(p[i].X), REAL(p[i].Y));
    return DrawPolygon(pen, v.data(), n);
}
Status Graphics::FillPolygon(const Brush* brush, const PointF* p, INT n) {
    if (!brush || !p || n < 3) return m_last = InvalidParameter;
    return Draw(nullptr, brush, Shape::Polygon, std::vector<PointF>(p, p + n));
}
Status Graphics::FillPolygon(const Brush* brush, const Point* p, INT n) {
    if (!p || n < 0) return m_last = InvalidParameter;
    std::vector<PointF> v;
    for (INT i = 0; i < n; ++i) v.emplace_back(REAL(p[i].X), REAL(p[i].Y));
    return FillPolygon(brush, v.data(), n);
}
Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL w, REAL h) {
    if (!pen) return m_last = InvalidParameter;
    return Draw(pen, nullptr, Shape::Rect, {PointF(x, y), PointF(w, h)});
}
// With pixel units, scale 1 and an identity DC matrix, x = 10 and w = 3 become 9.5 to 12.5 here
// and 10 to 13 after Draw's shift, which fills pixels 10, 11 and 12.
Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL w, REAL h) {
    if (!brush) return m_last = InvalidParameter;
    // Fills cover the pixels whose centres lie inside, so shift back the half pixel.
    return Draw(nullptr, brush, Shape::Rect, {PointF(x - 0.5f, y - 0.5f), PointF(w, h)});
}
Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL w, REAL h) {
    if (!pen) return m_last = InvalidParameter;
    return Draw(pen, nullptr, Shape::Ellipse, {PointF(x, y), PointF(w, h)});
}
Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL w, REAL h) {
    if (!brush) return m_last = InvalidParameter;
    return Draw(nullptr, brush, Shape::Ellipse, {PointF(x - 0.5f, y - 0.5f), PointF(w, h)});
}

// Sets up no state: it needs a non-null token to write to and ignores the other two arguments.
Status GdiplusStartup(uintptr_t* token, const GdiplusStartupInput*, GdiplusStartupOutput*) {
    if (!token) return InvalidParameter;
    *token = 1;
    return Ok;
}
void GdiplusShutdown(uintptr_t) {}

}  // namespace Gdiplus
