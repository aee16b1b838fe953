/*
 * Gives plain coordinate structs value semantics and rectangle arithmetic. The C-style structs
 * hold the data, and the classes derived from them add operations but no fields, so either form
 * converts to the other without loss. Rectangles are not normalized on construction: left may
 * exceed right, and such a rectangle has a negative width and counts as empty. The combining
 * operations rely on that emptiness test to decide their result.
 */
#pragma once
// Points, sizes and rectangles in the framework's shape (right and bottom exclusive).

#include <algorithm>
#include <cstdint>

struct POINT { int32_t x; int32_t y; };
struct SIZE { int32_t cx; int32_t cy; };
struct RECT { int32_t left; int32_t top; int32_t right; int32_t bottom; };

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int32_t x_, int32_t y_) : POINT{x_, y_} {}
    CPoint(const POINT& p) : POINT(p) {}
    void Offset(int32_t dx, int32_t dy) { x += dx; y += dy; }
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
    CPoint operator+(const CPoint& o) const { return CPoint(x + o.x, y + o.y); }
    CPoint operator-(const CPoint& o) const { return CPoint(x - o.x, y - o.y); }
};

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int32_t cx_, int32_t cy_) : SIZE{cx_, cy_} {}
    CSize(const SIZE& s) : SIZE(s) {}
    bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(const CSize& o) const { return !(*this == o); }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int32_t l, int32_t t, int32_t r, int32_t b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    CRect(const CPoint& topLeft, const CSize& size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division rounds toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Broader than IsRectNull: (5, 5, 5, 9) has no area and is empty, yet not null.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool PtInRect(const POINT& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(int32_t dx, int32_t dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void InflateRect(int32_t dx, int32_t dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
    // Deflating by more than half the size crosses the edges: (0, 0, 4, 4) by 3 becomes (3, 3, 1,
    // 1), which IsRectEmpty reports as empty.
    void DeflateRect(int32_t dx, int32_t dy) { InflateRect(-dx, -dy); }
    void NormalizeRect() {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    // Built in a local first, so a or b may be this rectangle. Rectangles that only touch do not
    // intersect: 0..10 and 10..20 give left 10 and right 10, which is empty.
    bool IntersectRect(const RECT& a, const RECT& b) {
        CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
        if (r.IsRectEmpty()) { SetRectEmpty(); return false; }
        *this = r;
        return true;
    }
    bool UnionRect(const RECT& a, const RECT& b) {
        const CRect ra(a), rb(b);
        // An empty operand is left out, so its position cannot stretch the result: (50, 50, 50,
        // 50) with (0, 0, 10, 10) gives (0, 0, 10, 10).
        if (ra.IsRectEmpty()) { *this = rb; }
        else if (rb.IsRectEmpty()) { *this = ra; }
        else *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom));
        return !IsRectEmpty();
    }
    bool operator==(const CRect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }
    bool operator!=(const CRect& o) const { return !(*this == o); }
};
