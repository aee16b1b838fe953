/*
 * Lets a caller draw outlines and solid fills on a device context through GDI+ style classes. A
 * Graphics holds the HDC with its page unit, scale and smoothing mode, and the drawing methods
 * turn their coordinates into points for one private Draw. Pens and brushes are passed to each
 * call and read during it, so a change to them, or to the page settings, affects later calls and
 * not earlier ones. Failures are returned as a Status and also kept in the object until
 * GetLastStatus reads and clears them; a Pen keeps its own, apart from that of the Graphics.
 */
#pragma once
// The subset of GDI+ the system draws with: graphics over a DC, page unit,
// smoothing, pens with dash styles and caps, solid brushes, lines, polygons,
// rectangles and ellipses.

#include <vector>

#include "platform/draw/Gdi.h"

namespace Gdiplus {

using REAL = float;
using INT = int;
using ARGB = uint32_t;

// The values are those of GDI+, which is why 5 and 7 are skipped.
enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3, ObjectBusy = 4, NotImplemented = 6, WrongState = 8 };
// SetPageUnit tests against the first and last values, so the order must stay ascending. UnitWorld
// is listed but refused there.
enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5, UnitMillimeter = 6 };
// HighQuality and AntiAlias turn anti-aliasing on in Draw; the other accepted modes draw hard
// edges. SetSmoothingMode refuses Invalid because it lies below Default.
enum SmoothingMode {
    SmoothingModeInvalid = -1, SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1, SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3, SmoothingModeAntiAlias = 4
};
// SetDashStyle uses Solid and Custom as the bounds of the valid range, so a new style has to go
// between them.
enum DashStyle { DashStyleSolid = 0, DashStyleDash = 1, DashStyleDot = 2, DashStyleDashDot = 3, DashStyleDashDotDot = 4, DashStyleCustom = 5 };
enum LineCap { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2, LineCapTriangle = 3 };
enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2 };

// One 32-bit value with alpha in the top byte, then red, green and blue: Color(128, 255, 0, 0) is
// 0x80FF0000. The channels are not premultiplied by alpha; Draw hands them to Cairo as they are.
class Color {
public:
    Color() = default;
    Color(BYTE r, BYTE g, BYTE b) : m_argb(0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb((uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b) {}
    explicit Color(ARGB argb) : m_argb(argb) {}
    BYTE GetA() const { return BYTE(m_argb >> 24); }
    // The cast to BYTE cuts off the higher channels: 0x80FF0000 shifted by 16 is 0x80FF, which
    // leaves 0xFF.
    BYTE GetR() const { return BYTE(m_argb >> 16); }
    BYTE GetG() const { return BYTE(m_argb >> 8); }
    BYTE GetB() const { return BYTE(m_argb); }
    ARGB GetValue() const { return m_argb; }
    // A COLORREF has red in its low byte, so red and blue change places: 0x000000FF becomes
    // 0xFFFF0000. It carries no alpha here, so the result is opaque.
    void SetFromCOLORREF(COLORREF c) { m_argb = 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

private:
    ARGB m_argb = 0xFF000000u;
};

struct PointF {
    REAL X = 0, Y = 0;
    PointF() = default;
    PointF(REAL x, REAL y) : X(x), Y(y) {}
};
struct Point {
    INT X = 0, Y = 0;
    Point() = default;
    Point(INT x, INT y) : X(x), Y(y) {}
};
struct RectF {
    REAL X = 0, Y = 0, Width = 0, Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
};

class Pen {
public:
    explicit Pen(const Color& colour, REAL width = 1.0f) : m_colour(colour), m_width(width) {}
    Status SetDashStyle(DashStyle style);
    DashStyle GetDashStyle() const { return m_style; }
    // In pen widths; every entry must be positive.
    Status SetDashPattern(const REAL* pattern, INT count);
    Status SetStartCap(LineCap cap) { m_startCap = cap; return Ok; }
    Status SetEndCap(LineCap cap) { m_endCap = cap; return Ok; }
    // The unnamed third argument has no effect.
    Status SetLineCap(LineCap start, LineCap end, int) { m_startCap = start; m_endCap = end; return Ok; }
    Status SetLineJoin(LineJoin join) { m_join = join; return Ok; }
    // Takes any width unchecked; Draw raises small ones to a pixel.
    Status SetWidth(REAL width) { m_width = width; return Ok; }
    Status SetColor(const Color& c) { m_colour = c; return Ok; }
    REAL GetWidth() const { return m_width; }
    // Reading clears the status, so a second call returns Ok unless another step has failed in
    // between.
    Status GetLastStatus() {
        Status s = m_last;
        m_last = Ok;
        return s;
    }
    const std::vector<REAL>& Pattern() const { return m_pattern; }
    const Color& GetColour() const { return m_colour; }
    LineCap StartCap() const { return m_startCap; }
    LineJoin Join() const { return m_join; }
    // Records a failed step as the last status.
    Status Fail(Status s) {
        // Passing Ok does not wipe an earlier failure that nobody has read yet.
        if (s != Ok) m_last = s;
        return s;
    }

private:
    Color m_colour;
    REAL m_width;
    DashStyle m_style = DashStyleSolid;
    // Dash and gap lengths in turn, in pen widths; SetDashStyle empties it for a solid pen.
    std::vector<REAL> m_pattern;
    LineCap m_startCap = LineCapFlat, m_endCap = LineCapFlat;
    LineJoin m_join = LineJoinMiter;
    Status m_last = Ok;
};

// The virtual destructor makes the type polymorphic, which Draw needs to find the concrete brush
// with dynamic_cast.
class Brush {
public:
    virtual ~Brush() = default;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& c) : m_colour(c) {}
    const Color& GetColour() const { return m_colour; }
    Status SetColor(const Color& c) { m_colour = c; return Ok; }

private:
    Color m_colour;
};

class Graphics {
public:
    // The handle is not checked here. Draw looks it up each time, so a bad DC shows up as
    // InvalidParameter on the first drawing call.
    explicit Graphics(HDC dc) : m_dc(dc) {}
    // The caller owns the returned object and must delete it; that does not release the DC.
    static Graphics* FromHDC(HDC dc) { return new Graphics(dc); }
    Status SetPageUnit(Unit unit);
    Unit GetPageUnit() const { return m_unit; }
    Status SetPageScale(REAL scale);
    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const { return m_smoothing; }
    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) { return DrawLine(pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2)); }
    Status DrawLines(const Pen* pen, const PointF* points, INT count);
    Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
    Status DrawPolygon(const Pen* pen, const Point* points, INT count);
    Status FillPolygon(const Brush* brush, const PointF* points, INT count);
    Status FillPolygon(const Brush* brush, const Point* points, INT count);
    Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL w, REAL h);
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL w, REAL h);
    Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL w, REAL h);
    Status DrawEllipse(const Pen* pen, const RectF& r) { return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height); }
    Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL w, REAL h);
    Status FillEllipse(const Brush* brush, const RectF& r) { return FillEllipse(brush, r.X, r.Y, r.Width, r.Height); }
    Status GetLastStatus() {
        Status s = m_last;
        m_last = Ok;
        return s;
    }

private:
    // Tells Draw how to read its point list: as vertices, or as a corner followed by a size.
    enum class Shape { Lines, Polygon, Rect, Ellipse };
    Status Draw(const Pen* pen, const Brush* brush, Shape shape, const std::vector<PointF>& pts);
    HDC m_dc;
    // Display units count as one pixel each, times the page scale.
    Unit m_unit = UnitDisplay;
    REAL m_scale = 1.0f;
    SmoothingMode m_smoothing = SmoothingModeDefault;
    Status m_last = Ok;
};

// GdiplusStartup reads none of these fields.
struct GdiplusStartupInput {
    uint32_t GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
// Left untouched by GdiplusStartup, so both hooks stay null if the caller does not set them.
struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};
Status GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(uintptr_t token);

}  // namespace Gdiplus
