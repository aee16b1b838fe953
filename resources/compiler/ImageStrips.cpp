#include "resources/compiler/ImageStrips.h"

#include <algorithm>
#include <cstring>

#include "platform/draw/DC.h"
#include "platform/draw/Theme.h"

namespace {

// Drawn on this colour, which no art uses; it becomes transparent.
constexpr COLORREF kKey = RGB(255, 0, 255);

constexpr COLORREF kInk = RGB(64, 64, 64);
constexpr COLORREF kFrame = RGB(112, 112, 112);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(208, 32, 32);
constexpr COLORREF kGreen = RGB(32, 160, 64);
constexpr COLORREF kBlue = RGB(40, 96, 200);
constexpr COLORREF kAmber = RGB(232, 160, 0);
constexpr COLORREF kGrey = RGB(150, 150, 150);
constexpr COLORREF kYellow = RGB(240, 200, 80);

const std::vector<ImageStrip> kStrips = {
    {2019, 101, 16, 16, false},  // the support object's small icons
    {2073, 108, 16, 16, false},  // the meta-data manager's status images
    {2071, 16, 13, 13, false},   // check-box states, then radio states
    {2023, 3, 16, 16, false},    // the list header: unused, empty box, ticked box
    {2022, 5, 16, 16, false},    // the toolbar
    {130, 2, 32, 80, false},     // the catalog list's unselected and selected marks
    // Strips of flat colours for the tests of the image-list loader.
    {9160, 3, 16, 16, false},
    {9161, 2, 16, 16, true},
};

// 3 x 5 digits, one row in the low three bits of each entry, top row first.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

class Painter {
public:
    Painter(CDC& dc, int x, int y) : m_dc(dc), m_x(x), m_y(y) {}

    void Fill(int l, int t, int r, int b, COLORREF c) { m_dc.FillSolidRect(m_x + l, m_y + t, r - l, b - t, c); }
    void Frame(int l, int t, int r, int b, COLORREF c) {
        Fill(l, t, r, t + 1, c);
        Fill(l, b - 1, r, b, c);
        Fill(l, t, l + 1, b, c);
        Fill(r - 1, t, r, b, c);
    }
    void Box(int l, int t, int r, int b, COLORREF fill, COLORREF frame) {
        Fill(l, t, r, b, fill);
        Frame(l, t, r, b, frame);
    }
    void Line(int x0, int y0, int x1, int y1, COLORREF c, int width = 1) {
        CPen pen(PS_SOLID, width, c);
        CPen* old = m_dc.SelectObject(&pen);
        m_dc.MoveTo(m_x + x0, m_y + y0);
        m_dc.LineTo(m_x + x1, m_y + y1);
        m_dc.SelectObject(old);
    }
    void Disc(int l, int t, int r, int b, COLORREF fill, COLORREF frame) {
        CPen pen(PS_SOLID, 1, frame);
        CBrush brush(fill);
        CPen* op = m_dc.SelectObject(&pen);
        CBrush* ob = m_dc.SelectObject(&brush);
        m_dc.Ellipse(m_x + l, m_y + t, m_x + r, m_y + b);
        m_dc.SelectObject(ob);
        m_dc.SelectObject(op);
    }
    void Shape(std::initializer_list<POINT> points, COLORREF fill, COLORREF frame) {
        std::vector<POINT> p(points);
        for (POINT& q : p) q = POINT{q.x + m_x, q.y + m_y};
        CPen pen(PS_SOLID, 1, frame);
        CBrush brush(fill);
        CPen* op = m_dc.SelectObject(&pen);
        CBrush* ob = m_dc.SelectObject(&brush);
        m_dc.Polygon(p.data(), int(p.size()));
        m_dc.SelectObject(ob);
        m_dc.SelectObject(op);
    }
    void Digits(int number, int cx, int cy, COLORREF c) {
        char text[12];
        const int n = snprintf(text, sizeof text, "%d", number);
        const int scale = std::max(1, std::min(cx, cy) / 16);
        const int w = (n * 4 - 1) * scale, h = 5 * scale;
        const int left = (cx - w) / 2, top = (cy - h) / 2;
        for (int i = 0; i < n; ++i)
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (kDigits[text[i] - '0'][row] & (4 >> col)) {
                        const int x = left + (i * 4 + col) * scale, y = top + row * scale;
                        Fill(x, y, x + scale, y + scale, c);
                    }
    }
    CDC& m_dc;
    int m_x, m_y;
};

void NumberedTile(Painter& p, int number, int cx, int cy) {
    p.Box(0, 0, cx, cy, RGB(226, 232, 240), RGB(150, 160, 175));
    p.Digits(number, cx, cy, RGB(40, 48, 64));
}

void CheckBox(Painter& p, bool ticked) {
    p.Box(2, 2, 15, 15, kWhite, kFrame);
    if (ticked) {
        p.Line(5, 8, 7, 10, kInk, 2);
        p.Line(7, 10, 12, 5, kInk, 2);
    }
}

void Padlock(Painter& p, COLORREF body) {
    p.Frame(5, 2, 11, 9, kInk);
    p.Box(3, 7, 13, 15, body, kInk);
    p.Fill(7, 10, 9, 13, kInk);
}

void Flag(Painter& p, COLORREF c) {
    p.Fill(4, 2, 5, 15, kInk);
    p.Shape({{5, 2}, {13, 5}, {5, 8}}, c, c);
}

void Slot(Painter& p, COLORREF mark) {
    p.Box(1, 4, 15, 12, RGB(200, 205, 210), kInk);
    p.Fill(3, 7, 9, 9, kInk);
    p.Disc(10, 5, 14, 11, mark, mark);
}

// The small icons whose meaning the system gives.
bool SmallIcon(Painter& p, int i) {
    switch (i) {
    case 0:  // a catalog product: a device face with ports
        p.Box(1, 4, 15, 12, RGB(190, 196, 204), kInk);
        for (int x = 3; x < 11; x += 3) p.Fill(x, 7, x + 2, 10, kInk);
        p.Fill(12, 6, 14, 8, kGreen);
        return true;
    case 1: CheckBox(p, false); return true;  // row check box, empty
    case 2: CheckBox(p, true); return true;   // row check box, ticked
    case 5:  // required
        p.Disc(2, 2, 15, 15, kRed, kRed);
        p.Fill(8, 4, 10, 10, kWhite);
        p.Fill(8, 11, 10, 13, kWhite);
        return true;
    case 6: Padlock(p, kAmber); return true;  // read-only
    case 23:  // read-only and required
        Padlock(p, kAmber);
        p.Disc(9, 0, 16, 7, kRed, kRed);
        return true;
    case 37:  // hidden: a struck-out eye
        p.Disc(1, 4, 16, 13, kWhite, kInk);
        p.Disc(6, 6, 11, 11, kInk, kInk);
        p.Line(2, 14, 15, 2, kRed, 2);
        return true;
    case 91:  // the state 0x400
        p.Shape({{8, 1}, {15, 8}, {8, 15}, {1, 8}}, kBlue, kBlue);
        return true;
    case 22: Flag(p, kRed); return true;   // accessory flag
    case 70: Flag(p, kBlue); return true;  // accessory flag
    case 33:  // the wireless group: a mast and its waves
        p.Fill(7, 7, 9, 15, kInk);
        p.Disc(6, 4, 10, 8, kBlue, kBlue);
        p.Line(4, 2, 2, 6, kBlue);
        p.Line(2, 6, 4, 10, kBlue);
        p.Line(11, 2, 13, 6, kBlue);
        p.Line(13, 6, 11, 10, kBlue);
        return true;
    case 40:  // catalog folder
        p.Box(1, 3, 7, 6, kYellow, RGB(170, 130, 30));
        p.Box(1, 5, 15, 14, kYellow, RGB(170, 130, 30));
        return true;
    case 50: case 51: case 52: case 53: case 54: {  // lifecycle status
        static const COLORREF kStatus[5] = {kGreen, kBlue, kAmber, kRed, kGrey};
        const COLORREF c = kStatus[i - 50];
        p.Disc(1, 1, 16, 16, c, kInk);
        p.Digits(i - 50, 16, 16, kWhite);
        return true;
    }
    case 77: Slot(p, kGreen); return true;  // a slot, synchronised
    case 80: Slot(p, kAmber); return true;  // a slot, the synchronisation master
    default: return false;
    }
}

void DrawImage(CDC& dc, const ImageStrip& s, int i) {
    Painter p(dc, i * s.cx, 0);
    switch (s.id) {
    case 2019:
        if (!SmallIcon(p, i)) NumberedTile(p, i, s.cx, s.cy);
        break;
    case 2071: {
        // The eight ButtonImageState states: bit 0 checked, then normal, hot, pressed, disabled.
        static const UINT kState[4] = {0, DFCS_HOT, DFCS_PUSHED, DFCS_INACTIVE};
        const int state = i % 8;
        CRect r(i * s.cx, 0, (i + 1) * s.cx, s.cy);
        const UINT kind = i < 8 ? DFCS_BUTTONCHECK : DFCS_BUTTONRADIO;
        DrawFrameControl(dc, &r, DFC_BUTTON, kind | kState[state / 2] | ((state & 1) ? UINT(DFCS_CHECKED) : 0u));
        break;
    }
    case 2023:
        if (i == 0) NumberedTile(p, i, s.cx, s.cy);
        else CheckBox(p, i == 2);
        break;
    case 9160: {
        static const COLORREF kFlat[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
        p.Fill(0, 0, s.cx, s.cy, kFlat[i]);
        break;
    }
    case 9161:
        // A white surround that the top-left mask colour takes away, then flat blue.
        if (i == 0) {
            p.Fill(0, 0, s.cx, s.cy, kWhite);
            p.Fill(4, 4, 12, 12, RGB(255, 0, 0));
        } else {
            p.Fill(0, 0, s.cx, s.cy, RGB(0, 0, 255));
        }
        break;
    default: NumberedTile(p, i, s.cx, s.cy); break;
    }
}

}  // namespace

const std::vector<ImageStrip>& ImageStrips() { return kStrips; }

HBITMAP DrawImageStrip(int id) {
    const auto it = std::find_if(kStrips.begin(), kStrips.end(), [id](const ImageStrip& s) { return s.id == id; });
    if (it == kStrips.end()) return nullptr;
    const ImageStrip& s = *it;
    // The bitmap strip is 40 pixels wide: two whole images and a remainder.
    const int w = s.id == 9161 ? 40 : s.count * s.cx, h = s.cy;
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP strip = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!strip) return nullptr;
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(strip));
        dc.FillSolidRect(0, 0, w, h, s.id == 9161 ? RGB(0, 255, 0) : kKey);
        for (int i = 0; i < s.count; ++i) DrawImage(dc, s, i);
        dc.SelectObject(old);
    }
    // Aliased art: the key colour is exactly what was left undrawn.
    std::vector<uint32_t> px(size_t(w) * h);
    HDC work = CreateCompatibleDC(nullptr);
    GetDIBits(work, strip, 0, UINT(h), px.data(), &bi, DIB_RGB_COLORS);
    const uint32_t key = (uint32_t(GetRValue(kKey)) << 16) | (uint32_t(GetGValue(kKey)) << 8) | GetBValue(kKey);
    for (uint32_t& p : px) p = (p & 0xFFFFFF) == key ? 0x00FFFFFFu : (p | 0xFF000000u);
    // The test strip's last image is half transparent.
    if (s.id == 9160)
        for (int y = 0; y < h; ++y)
            for (int x = 2 * s.cx; x < w; ++x) px[size_t(y) * w + x] = (px[size_t(y) * w + x] & 0xFFFFFF) | 0x80000000u;
    SetDIBits(work, strip, 0, UINT(h), px.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(work);
    return strip;
}
