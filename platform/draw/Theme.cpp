// Plain art for buttons, edges and frame controls.

#include <cwctype>

#include "platform/draw/GdiInternal.h"
#include "platform/draw/Theme.h"

using namespace gdi;

namespace {

// Right and bottom are exclusive, as in FillRect. Callers pass rectangles already shrunk by
// borders and margins, so an empty or inverted one returns here before a brush is created.
void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
    if (r <= l || b <= t) return;
    HBRUSH br = CreateSolidBrush(c);
    const RECT rc{l, t, r, b};
    FillRect(dc, &rc, br);
    DeleteObject(br);
}

void Frame(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH br = CreateSolidBrush(c);
    FrameRect(dc, &r, br);
    DeleteObject(br);
}

// Two-colour border one pixel wide: top and left in one colour, bottom and right in the other.
void Border(HDC dc, RECT& r, COLORREF topLeft, COLORREF bottomRight, UINT sides) {
    // Bottom and right are filled after top and left, so the corners they share, top-right and
    // bottom-left, end up in the bottomRight colour.
    if (sides & BF_TOP) Fill(dc, r.left, r.top, r.right, r.top + 1, topLeft);
    if (sides & BF_LEFT) Fill(dc, r.left, r.top, r.left + 1, r.bottom, topLeft);
    if (sides & BF_BOTTOM) Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    if (sides & BF_RIGHT) Fill(dc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
    // The caller's rectangle shrinks only on the sides that were drawn, so a second call paints
    // the next ring just inside the first.
    if (sides & BF_TOP) ++r.top;
    if (sides & BF_LEFT) ++r.left;
    if (sides & BF_BOTTOM) --r.bottom;
    if (sides & BF_RIGHT) --r.right;
}

// MulDiv rounds to the nearest integer instead of truncating: 13 at 120 DPI is 16.25 and gives 16.
int Scaled(int n) { return MulDiv(n, GetScreenDpi(), 96); }

// The layers go from outside in, each shrinking r for the next: the black default ring, then the
// edge, then the face. Pressed takes precedence over disabled and hot, and disabled over hot.
void PushButton(HDC dc, const RECT& rc, bool pressed, bool disabled, bool hot, bool isDefault) {
    RECT r = rc;
    if (isDefault) {
        Frame(dc, r, RGB(0, 0, 0));
        InflateRect(&r, -1, -1);
    }
    if (pressed) {
        Frame(dc, r, GetSysColor(COLOR_BTNSHADOW));
        InflateRect(&r, -1, -1);
        Fill(dc, r.left, r.top, r.right, r.bottom, GetSysColor(COLOR_BTNFACE));
        return;
    }
    // BF_ADJUST makes DrawEdge write back the interior, so the fill below leaves the edge intact.
    // A 75 by 23 button at the origin leaves 2,2,73,21.
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    Fill(dc, r.left, r.top, r.right, r.bottom, disabled ? GetSysColor(COLOR_BTNFACE) : hot ? RGB(229, 241, 251) : GetSysColor(COLOR_BTNFACE));
}

// A square box of 13 pixels at 96 DPI (scaled), centred vertically at the left of the rectangle.
RECT BoxIn(const RECT& rc) {
    // The box shrinks to the smaller side of a tight rectangle, so it stays square and never
    // spills out.
    const int s = std::min({Scaled(13), int(rc.right - rc.left), int(rc.bottom - rc.top)});
    const int top = rc.top + (rc.bottom - rc.top - s) / 2;
    // Horizontal centring applies only when the rectangle is about as wide as a full box. At 96
    // DPI, a rectangle 13 wide and 9 high gives a 9 pixel box moved right by 2, while one 100 wide
    // keeps its box at the left edge.
    const int left = rc.right - rc.left > s && rc.right - rc.left < Scaled(13) + 2 ? rc.left + (rc.right - rc.left - s) / 2 : rc.left;
    return RECT{left, top, left + s, top + s};
}

// A value of 1 draws a tick and 2 a filled square; any other value leaves the box blank. Disabled
// overrides hot for the outline.
void CheckBox(HDC dc, const RECT& rc, int value /*0 1 2*/, bool pressed, bool disabled, bool hot) {
    const RECT b = BoxIn(rc);
    Fill(dc, b.left, b.top, b.right, b.bottom, disabled || pressed ? GetSysColor(COLOR_BTNFACE) : RGB(255, 255, 255));
    Frame(dc, b, disabled ? GetSysColor(COLOR_GRAYTEXT) : hot ? GetSysColor(COLOR_HIGHLIGHT) : RGB(51, 51, 51));
    const COLORREF ink = disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0);
    const int s = b.right - b.left;
    if (value == 1) {
        // A tick three pixels thick (scaled), drawn with one-pixel lines.
        HPEN pen = CreatePen(PS_SOLID, 1, ink);
        HGDIOBJ old = SelectObject(dc, pen);
        const int x0 = b.left + s * 3 / 13, y0 = b.top + s * 6 / 13;
        const int x1 = b.left + s * 5 / 13, y1 = b.top + s * 8 / 13;
        const int x2 = b.left + s * 10 / 13, y2 = b.top + s * 3 / 13;
        // Each pass repeats the tick one pixel lower. For a 13 pixel box it runs through (3,6),
        // (5,8) and (10,3) from the box corner, three times; a 26 pixel box gets six passes.
        for (int k = 0; k < std::max(3, s * 3 / 13); ++k) {
            MoveToEx(dc, x0, y0 + k, nullptr);
            LineTo(dc, x1, y1 + k);
            // LineTo leaves out its end point, so the target lies one step further up the diagonal
            // to get (x2, y2) itself drawn.
            LineTo(dc, x2 + 1, y2 + k - 1);
        }
        // The pen must be out of the DC before it is deleted, so the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(pen);
    } else if (value == 2) {
        // A 13 pixel box gets a margin of 3, leaving a 7 pixel square.
        const int m = std::max(2, s / 4);
        Fill(dc, b.left + m, b.top + m, b.right - m, b.bottom - m, ink);
    }
}

void RadioButton(HDC dc, const RECT& rc, bool checked, bool pressed, bool disabled, bool hot) {
    const RECT b = BoxIn(rc);
    HPEN pen = CreatePen(PS_SOLID, 1, disabled ? GetSysColor(COLOR_GRAYTEXT) : hot ? GetSysColor(COLOR_HIGHLIGHT) : RGB(51, 51, 51));
    HBRUSH brush = CreateSolidBrush(disabled || pressed ? GetSysColor(COLOR_BTNFACE) : RGB(255, 255, 255));
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, brush);
    Ellipse(dc, b.left, b.top, b.right, b.bottom);
    if (checked) {
        // In a 13 pixel circle the margin is 4.
        const int m = std::max(3, (b.right - b.left) * 4 / 13);
        HBRUSH dot = CreateSolidBrush(disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0));
        SelectObject(dc, dot);
        SelectObject(dc, GetStockObject(NULL_PEN));
        // Without a pen, Ellipse comes out one pixel smaller at the right and bottom. The added 1
        // makes up for that and keeps the dot centred.
        Ellipse(dc, b.left + m, b.top + m, b.right - m + 1, b.bottom - m + 1);
        // Puts the circle's brush back so that the dot brush is no longer selected when it is
        // deleted. The null pen stays until the original pen returns below.
        SelectObject(dc, brush);
        DeleteObject(dot);
    }
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
    DeleteObject(brush);
}

void Arrow(HDC dc, const RECT& r, int dir, COLORREF c) {
    // A filled triangle in the middle of the rectangle: 0 up, 1 down, 2 left, 3 right.
    const int w = r.right - r.left, h = r.bottom - r.top;
    // s is half the length of the triangle's base. A 16 by 16 rectangle gives 4, so the up arrow
    // has its base from x 4 to 12 at y 10 and its tip at y 5.
    const int s = std::max(2, std::min(w, h) / 4);
    const int cx = r.left + w / 2, cy = r.top + h / 2;
    POINT p[3];
    switch (dir) {
    case 0: p[0] = {cx - s, cy + s / 2}; p[1] = {cx + s, cy + s / 2}; p[2] = {cx, cy - s / 2 - 1}; break;
    case 1: p[0] = {cx - s, cy - s / 2}; p[1] = {cx + s, cy - s / 2}; p[2] = {cx, cy + s / 2 + 1}; break;
    case 2: p[0] = {cx + s / 2, cy - s}; p[1] = {cx + s / 2, cy + s}; p[2] = {cx - s / 2 - 1, cy}; break;
    default: p[0] = {cx - s / 2, cy - s}; p[1] = {cx - s / 2, cy + s}; p[2] = {cx + s / 2 + 1, cy}; break;
    }
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HBRUSH br = CreateSolidBrush(c);
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, br);
    Polygon(dc, p, 3);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
    DeleteObject(br);
}

void SizeGrip(HDC dc, const RECT& r) {
    // Three diagonal pairs of light and dark lines in the bottom-right corner.
    const int s = std::min(r.right - r.left, r.bottom - r.top);
    HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ old = SelectObject(dc, dark);
    // Each group takes four diagonals: one light, two dark and a gap, counted outwards from the
    // corner. The number of groups follows the size: a side of 13 gives three (k = 1, 5, 9), a
    // side of 16 gives four.
    for (int k = 1; k + 2 < s; k += 4) {
        SelectObject(dc, dark);
        MoveToEx(dc, r.right - 1, r.bottom - 1 - k - 1, nullptr);
        // The end point on r.bottom is not drawn, so the line stops on the last row inside the
        // rectangle.
        LineTo(dc, r.right - 1 - k - 2, r.bottom);
        MoveToEx(dc, r.right - 1, r.bottom - 1 - k - 2, nullptr);
        LineTo(dc, r.right - 1 - k - 3, r.bottom);
        SelectObject(dc, light);
        MoveToEx(dc, r.right - 1, r.bottom - 1 - k, nullptr);
        LineTo(dc, r.right - 1 - k - 1, r.bottom);
    }
    SelectObject(dc, old);
    DeleteObject(dark);
    DeleteObject(light);
}

// Holds no drawing state; it exists so that a handle can be checked against Kind::Theme.
struct Theme : Object {
    Theme() : Object(Kind::Theme) {}
};

}  // namespace

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) {
    if (!rect || !GetDC(dc)) return FALSE;
    // Drawing works on a copy, so the caller's rectangle changes only when BF_ADJUST is set.
    RECT r = *rect;
    const UINT sides = flags & BF_RECT;
    const COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), light = GetSysColor(COLOR_3DLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW),
                   dark = GetSysColor(COLOR_3DDKSHADOW);
    if (flags & (BF_FLAT | BF_MONO)) {
        const COLORREF c = (flags & BF_MONO) ? RGB(0, 0, 0) : shadow;
        if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) Border(dc, r, c, c, sides);
        if ((flags & BF_FLAT) && (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER))) Border(dc, r, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE), sides);
    } else {
        // The outer ring must come first, because Border shrinks r and the inner ring is drawn in
        // what remains. If both raised and sunken bits are given for a ring, raised wins.
        if (edge & BDR_RAISEDOUTER) Border(dc, r, light, dark, sides);
        else if (edge & BDR_SUNKENOUTER) Border(dc, r, shadow, hi, sides);
        if (edge & BDR_RAISEDINNER) Border(dc, r, hi, shadow, sides);
        else if (edge & BDR_SUNKENINNER) Border(dc, r, dark, light, sides);
    }
    // By now r is the area inside the rings, so the fill cannot cover them.
    if (flags & BF_MIDDLE) Fill(dc, r.left, r.top, r.right, r.bottom, GetSysColor(COLOR_BTNFACE));
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
    if (!rect || !GetDC(dc)) return FALSE;
    const bool disabled = state & DFCS_INACTIVE, pushed = state & DFCS_PUSHED, checked = state & DFCS_CHECKED, hot = state & DFCS_HOT;
    // The low byte selects the variant within a control type; the state flags are read from the
    // full value.
    const UINT kind = state & 0xFF;
    switch (type) {
    case DFC_BUTTON:
        // A checked push button is drawn as pressed. A kind with none of the push or radio bits
        // falls through to the check box.
        if (kind & DFCS_BUTTONPUSH) PushButton(dc, *rect, pushed || checked, disabled, hot, false);
        else if (kind & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE)) RadioButton(dc, *rect, checked, pushed, disabled, hot);
        else CheckBox(dc, *rect, checked ? ((kind & DFCS_BUTTON3STATE) ? 2 : 1) : 0, pushed, disabled, hot);
        return TRUE;
    case DFC_SCROLL: {
        // The grip is handled before the arrows because the direction below uses only the two
        // lowest bits of kind.
        if (kind == DFCS_SCROLLSIZEGRIP) {
            if (!(state & DFCS_TRANSPARENT)) Fill(dc, rect->left, rect->top, rect->right, rect->bottom, GetSysColor(COLOR_BTNFACE));
            SizeGrip(dc, *rect);
            return TRUE;
        }
        RECT r = *rect;
        if (!(state & DFCS_FLAT)) PushButton(dc, r, pushed, disabled, hot, false);
        else Fill(dc, r.left, r.top, r.right, r.bottom, GetSysColor(COLOR_BTNFACE));
        const int dir = kind == DFCS_SCROLLCOMBOBOX ? 1 : int(kind & 3);
        // The button is already painted, so the shift moves only the arrow.
        if (pushed) OffsetRect(&r, 1, 1);
        Arrow(dc, r, dir, disabled ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_BTNTEXT));
        return TRUE;
    }
    case DFC_CAPTION: {
        RECT r = *rect;
        PushButton(dc, r, pushed, disabled, hot, false);
        const int w = r.right - r.left, h = r.bottom - r.top;
        const int m = std::max(3, std::min(w, h) / 4);
        HPEN pen = CreatePen(PS_SOLID, 1, disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        // Two passes one pixel apart thicken the cross. In a 20 by 20 button m is 5, and the first
        // pass covers pixels 5 to 14 both ways; the -1 terms allow for LineTo omitting its end
        // point.
        for (int k = 0; k < 2; ++k) {
            MoveToEx(dc, r.left + m + k, r.top + m, nullptr);
            LineTo(dc, r.right - m + k, r.bottom - m);
            MoveToEx(dc, r.right - m - 1 + k, r.top + m, nullptr);
            LineTo(dc, r.left + m - 1 + k, r.bottom - m);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// The leading :: is needed, since the plain name would find this member instead of the free
// function.
BOOL CDC::DrawEdge(RECT* rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
BOOL CDC::DrawFrameControl(RECT* rect, UINT type, UINT state) { return ::DrawFrameControl(m_hDC, rect, type, state); }

// The match ignores case and accepts BUTTON anywhere in the list. Other lists give null, so
// callers must be ready for no theme. A returned handle stays registered until CloseThemeData.
HTHEME OpenThemeData(const void*, const wchar_t* classList) {
    if (!classList) return nullptr;
    std::wstring c;
    for (const wchar_t* p = classList; *p; ++p) c += wchar_t(towupper(*p));
    if (c.find(L"BUTTON") == std::wstring::npos) return nullptr;
    return reinterpret_cast<HTHEME>(Register(std::make_shared<Theme>()));
}

// The kind is checked before removal, so a handle to another sort of object is refused and stays
// registered.
long CloseThemeData(HTHEME theme) { return Get<Theme>(theme, Kind::Theme) && Remove(theme) ? 0 : long(0x80070006); }
BOOL IsThemeActive() { return TRUE; }
BOOL IsAppThemed() { return TRUE; }

long DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip) {
    if (!Get<Theme>(theme, Kind::Theme) || !rect || !GetDC(dc)) return long(0x80070057);
    // Saving before the clip is applied lets RestoreDC undo it, so each exit after this point must
    // restore.
    const int saved = SaveDC(dc);
    if (clip) IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
    switch (part) {
    case BP_PUSHBUTTON:
        PushButton(dc, *rect, state == PBS_PRESSED, state == PBS_DISABLED, state == PBS_HOT, state == PBS_DEFAULTED);
        break;
    case BP_RADIOBUTTON: {
        // States come in runs of four: normal, hot, pressed, disabled. State 7 gives s = 2,
        // pressed, and lies in the checked run that starts at 5.
        const int s = (state - 1) % 4;
        RadioButton(dc, *rect, state >= RBS_CHECKEDNORMAL, s == 2, s == 3, s == 1);
        break;
    }
    case BP_CHECKBOX: {
        const int s = (state - 1) % 4;
        // Mixed is tested first because its states also exceed CBS_CHECKEDNORMAL. State 10 gives
        // value 2 with s = 1, mixed and hot.
        CheckBox(dc, *rect, state >= CBS_MIXEDNORMAL ? 2 : state >= CBS_CHECKEDNORMAL ? 1 : 0, s == 2, s == 3, s == 1);
        break;
    }
    default:
        RestoreDC(dc, saved);
        return long(0x80070057);
    }
    RestoreDC(dc, saved);
    return 0;
}

// Parts other than the push button get their bounds back unchanged, still with success. Push
// button bounds of 0,0,75,23 give 3,3,72,20.
long GetThemeBackgroundContentRect(HTHEME theme, HDC, int part, int, const RECT* bounds, RECT* content) {
    if (!Get<Theme>(theme, Kind::Theme) || !bounds || !content) return long(0x80070057);
    *content = *bounds;
    // The push button's content sits inside its two-pixel edge and a pixel of padding.
    if (part == BP_PUSHBUTTON) InflateRect(content, -3, -3);
    return 0;
}
