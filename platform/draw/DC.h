/*
 * Wraps GDI handles in typed objects. The inline create methods pass a new handle to Attach and
 * return its result, and the typed conversions hand it back out wherever a plain handle is wanted.
 * CDC takes such wrappers as arguments, unpacks their handles and forwards to the global function
 * of the same name, so drawing state lives behind the handle and not in the wrapper. FromHandle
 * goes the other way, from a handle to a wrapper. An object therefore has to be created or
 * attached before its other calls mean anything.
 */
#pragma once
// The framework's drawing classes over the handle layer: CGdiObject and its
// pens, brushes, fonts, bitmaps and regions, and CDC.

#include "platform/base/Object.h"
#include "platform/draw/Gdi.h"

// Holds one handle of whatever kind. The classes derived from it below add no fields, only typed
// creation, queries and conversions, so the handle and the temporary flag are all the state there
// is.
class CGdiObject : public CObject {
public:
    CGdiObject() = default;
    ~CGdiObject() override;
    // A copy would leave two wrappers with one handle and no way to tell which should give it up.
    // To move a handle, Detach it from one and Attach it to the other.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    // Null until something is created or attached. Being public it can be assigned directly, but
    // that bypasses Attach.
    HGDIOBJ m_hObject = nullptr;

    operator HGDIOBJ() const { return m_hObject; }
    // Reads a member, so a wrapper pointer that may be null has to be tested before the call.
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    BOOL CreateStockObject(int index);
    // size is in bytes and buffer must suit the kind of object held. The typed getters in the
    // derived classes pass the matching structure.
    int GetObject(int size, void* buffer) const { return ::GetObject(m_hObject, size, buffer); }
    UINT GetObjectType() const { return UINT(::GetObjectType(m_hObject)); }
    // A wrapper of the handle: the object attached to it, else a temporary
    // one that never deletes the handle.
    static CGdiObject* FromHandle(HGDIOBJ object);

protected:
    bool m_bTemporary = false;
    // Lets the typed FromHandle functions share one body, with T as the wrapper class. It is only
    // declared here, so code that instantiates it needs the definition in view.
    template <class T>
    static T* TempFromHandle(HGDIOBJ object);
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    // A constructor has no result to return, so the caller finds out about a failed creation by
    // testing the handle.
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour) { return Attach(::CreatePen(style, width, colour)); }
    // The third argument selects the overload. A bare 0 there converts equally well to a colour
    // and to a null pointer and will not compile; write black as COLORREF(0). styles lists
    // styleCount dash and gap lengths for a user-defined style.
    BOOL CreatePen(int style, int width, const LOGBRUSH* brush, int styleCount = 0, const DWORD* styles = nullptr) {
        return Attach(::ExtCreatePen(DWORD(style), DWORD(width), brush, DWORD(styleCount), styles));
    }
    // LOGPEN keeps its width in a POINT, of which only x counts. A null pen returns FALSE and
    // leaves the current handle alone.
    BOOL CreatePenIndirect(const LOGPEN* pen) { return pen ? CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : FALSE; }
    int GetLogPen(LOGPEN* pen) const { return GetObject(sizeof(LOGPEN), pen); }
    // The cast is unchecked, so a CPen must hold nothing but a pen handle. The handle conversions
    // of the other classes rest on the same rule.
    operator HPEN() const { return static_cast<HPEN>(GetSafeHandle()); }
    static CPen* FromHandle(HPEN pen);
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    // explicit, so that a plain colour number never turns into a brush unnoticed.
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    CBrush(int hatch, COLORREF colour) { CreateHatchBrush(hatch, colour); }
    BOOL CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }
    BOOL CreateHatchBrush(int hatch, COLORREF colour) { return Attach(::CreateHatchBrush(hatch, colour)); }
    BOOL CreateBrushIndirect(const LOGBRUSH* brush) { return Attach(::CreateBrushIndirect(brush)); }
    // The system colour is read once, at creation. The brush keeps that colour if the system's
    // changes later and has to be made again to follow it.
    BOOL CreateSysColorBrush(int index) { return Attach(::CreateSolidBrush(::GetSysColor(index))); }
    int GetLogBrush(LOGBRUSH* brush) const { return GetObject(sizeof(LOGBRUSH), brush); }
    operator HBRUSH() const { return static_cast<HBRUSH>(GetSafeHandle()); }
    static CBrush* FromHandle(HBRUSH brush);
};

// CFont and CBitmap take a CDC pointer before the class is defined.
class CDC;

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONT* font) { return Attach(::CreateFontIndirect(font)); }
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                    const wchar_t* face);
    // Tenths of a point at the DC's (or the screen's) DPI.
    BOOL CreatePointFont(int pointSize, const wchar_t* face, CDC* dc = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONT* font, CDC* dc = nullptr);
    int GetLogFont(LOGFONT* font) const { return GetObject(sizeof(LOGFONT), font); }
    operator HFONT() const { return static_cast<HFONT>(GetSafeHandle()); }
    static CFont* FromHandle(HFONT font);
};

class CBitmap : public CGdiObject {
public:
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
        return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
    }
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
    CSize SetBitmapDimension(int width, int height) {
        // Zeroed, so a call that writes no previous size gives 0 x 0. In GDI this dimension is a
        // note stored with the bitmap; the pixel size does not change.
        SIZE old{0, 0};
        ::SetBitmapDimensionEx(*this, width, height, &old);
        return CSize(old);
    }
    CSize GetBitmapDimension() const {
        SIZE s{0, 0};
        ::GetBitmapDimensionEx(*this, &s);
        return CSize(s);
    }
    operator HBITMAP() const { return static_cast<HBITMAP>(GetSafeHandle()); }
    static CBitmap* FromHandle(HBITMAP bitmap);
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(const RECT* rect) { return Attach(::CreateRectRgnIndirect(rect)); }
    // The result goes into this object's existing region, so create one first, an empty one will
    // do. b may be null, as for RGN_COPY, which uses only a. The return value tells the kind of
    // region that came out, or an error.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
        return ::CombineRgn(static_cast<HRGN>(m_hObject), a ? static_cast<HRGN>(a->m_hObject) : nullptr,
                            b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
    }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    BOOL PtInRegion(POINT p) const { return ::PtInRegion(*this, p.x, p.y); }
    BOOL RectInRegion(const RECT* rect) const { return ::RectInRegion(*this, rect); }
    int GetRgnBox(RECT* rect) const { return ::GetRgnBox(*this, rect); }
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
    // Reshapes the region behind the current handle, where CreateRectRgn attaches a new one.
    void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(*this, l, t, r, b); }
    operator HRGN() const { return static_cast<HRGN>(GetSafeHandle()); }
    static CRgn* FromHandle(HRGN region);
};

// Forwards drawing calls to m_hDC. The overloads taking a POINT or RECT unpack it into the plain
// coordinate form; a RECT pointer unpacked that way is read without a test and must not be null.
class CDC : public CObject {
public:
    CDC() = default;
    ~CDC() override;
    // A copy of an owned DC would mean two objects deleting the same handle.
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    // The inline calls below, queries included, all go to m_hDC. Setting this handle alone does
    // not change what they report.
    HDC m_hAttribDC = nullptr;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* FromHandle(HDC dc);

    BOOL Attach(HDC dc);
    HDC Detach();
    BOOL DeleteDC();
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL IsPrinting() const;

    // Objects
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectObject(CGdiObject* object);
    // Works on bare handles and returns the one selected before. Keep it and select it back before
    // deleting your own object, since GDI objects should not be deleted while a DC uses them.
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    // A region becomes the clip, so this returns a region kind and not a previous object. The
    // overload is chosen by static type: a CRgn passed as CGdiObject* goes to the one above.
    int SelectObject(CRgn* region) { return SelectClipRgn(region); }
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    int SaveDC() { return ::SaveDC(m_hDC); }
    // Takes the number SaveDC returned or, by GDI's convention, a negative one counted back from
    // the latest save, so -1 undoes the last. Saves made after the restored one are dropped too.
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

    // Coordinates
    int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
    int GetMapMode() const { return ::GetMapMode(m_hDC); }
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint GetWindowOrg() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint GetViewportOrg() const;
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint OffsetWindowOrg(int dx, int dy);
    CSize SetWindowExt(int cx, int cy);
    CSize SetViewportExt(int cx, int cy);
    CSize GetWindowExt() const;
    CSize GetViewportExt() const;
    void DPtoLP(POINT* points, int count = 1) const { ::DPtoLP(m_hDC, points, count); }
    // Treats the RECT as two POINTs, which have the same layout: {10, 20, 30, 40} converts as (10,
    // 20) and (30, 40). The corners are not sorted afterwards, so a mapping with a flipped axis
    // can leave top greater than bottom.
    void DPtoLP(RECT* rect) const { ::DPtoLP(m_hDC, reinterpret_cast<POINT*>(rect), 2); }
    void LPtoDP(POINT* points, int count = 1) const { ::LPtoDP(m_hDC, points, count); }
    void LPtoDP(RECT* rect) const { ::LPtoDP(m_hDC, reinterpret_cast<POINT*>(rect), 2); }
    int SetGraphicsMode(int mode) { return ::SetGraphicsMode(m_hDC, mode); }
    int GetGraphicsMode() const { return ::GetGraphicsMode(m_hDC); }
    // GDI accepts a world transform only in GM_ADVANCED, so SetGraphicsMode comes first.
    BOOL SetWorldTransform(const XFORM* x) { return ::SetWorldTransform(m_hDC, x); }
    BOOL GetWorldTransform(XFORM* x) const { return ::GetWorldTransform(m_hDC, x); }
    BOOL ModifyWorldTransform(const XFORM* x, DWORD mode) { return ::ModifyWorldTransform(m_hDC, x, mode); }

    // Clipping
    int GetClipBox(RECT* rect) const { return ::GetClipBox(m_hDC, rect); }
    // Can only shrink the clip. To widen it again, restore a saved DC or select another region.
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(const RECT* rc) { return ::IntersectClipRect(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    int ExcludeClipRect(const RECT* rc) { return ::ExcludeClipRect(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }
    // A null pointer and a wrapper without a handle both pass a null region, which in GDI removes
    // the clip.
    int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(region->m_hObject) : nullptr); }

    // Attributes
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    COLORREF GetTextColor() const;
    COLORREF GetBkColor() const;
    int GetBkMode() const;
    UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
    int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
    int SetArcDirection(int dir) { return ::SetArcDirection(m_hDC, dir); }
    // HALFTONE makes StretchBlt smooth its result; with other modes it takes the nearest pixel.
    int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
    CPoint SetBrushOrg(int x, int y);
    CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }
    // Colours the stock DC_BRUSH and shows only while that brush is in use. SetDCPenColor does the
    // same for DC_PEN.
    COLORREF SetDCBrushColor(COLORREF c) { return ::SetDCBrushColor(m_hDC, c); }
    COLORREF SetDCPenColor(COLORREF c) { return ::SetDCPenColor(m_hDC, c); }

    // Drawing
    void FillRect(const RECT* rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(*brush) : nullptr); }
    void FillSolidRect(const RECT* rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    // A null brush is passed on as a null handle, as in FillRect.
    void FrameRect(const RECT* rect, CBrush* brush) { ::FrameRect(m_hDC, rect, brush ? static_cast<HBRUSH>(*brush) : nullptr); }
    void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(const RECT* rc) { return ::Rectangle(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    // p is the width and height of the corner ellipse, not a position.
    BOOL RoundRect(const RECT* rc, POINT p) { return ::RoundRect(m_hDC, rc->left, rc->top, rc->right, rc->bottom, p.x, p.y); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(const RECT* rc) { return ::Ellipse(m_hDC, rc->left, rc->top, rc->right, rc->bottom); }
    BOOL Polygon(const POINT* pts, int count) { return ::Polygon(m_hDC, pts, count); }
    BOOL Polyline(const POINT* pts, int count) { return ::Polyline(m_hDC, pts, count); }
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    // Starts at the current position and leaves it at the end point, so one MoveTo can begin a
    // chain of lines.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return ::LineTo(m_hDC, p.x, p.y); }
    CPoint GetCurrentPosition() const;
    // The two points give directions from the ellipse's centre and need not lie on the curve. A
    // line joins the current position to the arc's start, and SetArcDirection decides which way
    // round it runs.
    BOOL ArcTo(int l, int t, int r, int b, int x1, int y1, int x2, int y2) { return ::ArcTo(m_hDC, l, t, r, b, x1, y1, x2, y2); }
    BOOL ArcTo(const RECT* rc, POINT start, POINT end) {
        return ::ArcTo(m_hDC, rc->left, rc->top, rc->right, rc->bottom, start.x, start.y, end.x, end.y);
    }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT p) const { return ::GetPixel(m_hDC, p.x, p.y); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    // Calls up to EndPath are collected as outlines instead of drawn. Only a path closed by
    // EndPath can be stroked or filled.
    BOOL BeginPath() { return ::BeginPath(m_hDC); }
    BOOL EndPath() { return ::EndPath(m_hDC); }
    BOOL AbortPath() { return ::AbortPath(m_hDC); }
    BOOL CloseFigure() { return ::CloseFigure(m_hDC); }
    BOOL StrokePath() { return ::StrokePath(m_hDC); }
    BOOL FillPath() { return ::FillPath(m_hDC); }
    // Needed for both at once, because StrokePath and FillPath each use up the path and a second
    // call would find none.
    BOOL StrokeAndFillPath() { return ::StrokeAndFillPath(m_hDC); }
    void DrawFocusRect(const RECT* rect) { ::DrawFocusRect(m_hDC, rect); }

    // Bitmaps
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
        // A null src is fine for PATCOPY, BLACKNESS and WHITENESS, which read no source.
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
    }
    // transparent is a COLORREF that has to match exactly; a shade one step away is copied.
    BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, UINT transparent) {
        return ::TransparentBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, transparent);
    }
    BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend) {
        return ::AlphaBlend(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, blend);
    }
    BOOL DrawIcon(int x, int y, HICON icon);
    BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }

    // Text
    BOOL TextOut(int x, int y, const CString& text) { return ::TextOut(m_hDC, x, y, text.GetString(), text.GetLength()); }
    // The length is explicit, so text may be part of a longer buffer without a terminator.
    BOOL TextOut(int x, int y, const wchar_t* text, int count) { return ::TextOut(m_hDC, x, y, text, count); }
    // rect is not const because DT_CALCRECT writes the measured size back into it instead of
    // drawing.
    int DrawText(const CString& text, RECT* rect, UINT format) { return ::DrawText(m_hDC, text.GetString(), text.GetLength(), rect, format); }
    int DrawText(const wchar_t* text, int count, RECT* rect, UINT format) { return ::DrawText(m_hDC, text, count, rect, format); }
    CSize GetTextExtent(const CString& text) const;
    CSize GetTextExtent(const wchar_t* text, int count) const;
    BOOL GetTextMetrics(TEXTMETRIC* tm) const { return ::GetTextMetrics(m_hDC, tm); }

    // Frame art (Theme.cpp)
    BOOL DrawEdge(RECT* rect, UINT edge, UINT flags);
    BOOL DrawFrameControl(RECT* rect, UINT type, UINT state);

protected:
    bool m_bOwned = false;     // made by CreateCompatibleDC: deleted with the object
    bool m_bTemporary = false;
};
