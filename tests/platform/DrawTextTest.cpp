// Fonts and text: the face map, metrics pinned to the mapped font files,
// DrawText's alignments, breaking, ellipsis and prefixes, rotated TextOut.

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>

#include "platform/draw/DC.h"
#include "platform/draw/Font.h"

namespace {

// Checks text by measuring it: extents, font metrics and the box of inked pixels, never the shape
// of a glyph. A canvas test picks its font with Use, draws or measures through the DC, and scans
// the result with Ink. Expected positions are mostly worked out from metrics of the same DC; only
// the table holds fixed numbers, which depend on the installed font files. Two tests need no
// canvas and check how face names map to font families, one of them while a font is added from
// memory and removed again.
constexpr COLORREF kWhite = RGB(255, 255, 255);

class TextCanvas : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, 200, 100));
        old = dc.SelectObject(&bmp);
        Clear();
        dc.SetBkMode(TRANSPARENT);
    }
    // Font and bitmap both leave the DC here, because as members declared after dc they are
    // destroyed before it.
    void TearDown() override {
        dc.SelectObject(oldFont);
        dc.SelectObject(old);
    }
    void Clear() { dc.FillSolidRect(0, 0, 200, 100, kWhite); }
    // May be called repeatedly in one test: the old font is selected back first, so the one being
    // deleted is no longer in use. A negative height sets the em size and a positive one the whole
    // cell. Escapement is in tenths of a degree.
    void Use(const wchar_t* face, int height, int escapement = 0) {
        if (oldFont) dc.SelectObject(oldFont);
        font.DeleteObject();
        ASSERT_TRUE(font.CreateFont(height, 0, escapement, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face));
        oldFont = dc.SelectObject(&font);
    }
    // The box of the pixels that are not white (dark only: darker than mid grey).
    CRect Ink(const CRect& area = CRect(0, 0, 200, 100), bool darkOnly = false) const {
        // Starts inside out, so the first pixel found sets all four sides. Right and bottom are
        // one past the last inked pixel. If nothing is found, left is still INT_MAX and an empty
        // rectangle is returned, which callers test with IsRectEmpty.
        CRect r(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (const COLORREF c = dc.GetPixel(x, y); darkOnly ? GetRValue(c) < 128 : c != kWhite) {
                    r.left = std::min<int>(r.left, x);
                    r.top = std::min<int>(r.top, y);
                    r.right = std::max<int>(r.right, x + 1);
                    r.bottom = std::max<int>(r.bottom, y + 1);
                }
        return r.left == INT_MAX ? CRect() : r;
    }
    CDC dc;
    CBitmap bmp;
    CFont font;
    CBitmap* old = nullptr;
    CFont* oldFont = nullptr;
};

// Height is the value asked for and the rest is what must come back. For -11 in the first row, the
// cell of 12 less the internal leading of 1 gives the 11 asked for; for 14 the cell itself is 14.
// Ascent and descent add up to tmHeight.
struct MetricCase {
    const wchar_t* face;
    int height;
    int tmHeight, ascent, descent, internal, external, average, quoteWidth;
};

// Pinned to the font files the face map names; heights of 1.0 and 1.5 scale.
const MetricCase kMetrics[] = {
    {L"Microsoft Sans Serif", -11, 12, 10, 2, 1, 0, 6, 45}, {L"Microsoft Sans Serif", 14, 14, 11, 3, 1, 0, 7, 52},
    {L"Microsoft Sans Serif", 15, 15, 12, 3, 2, 0, 8, 55},  {L"Microsoft Sans Serif", -17, 19, 15, 4, 2, 1, 10, 70},
    {L"Microsoft Sans Serif", 21, 21, 17, 4, 2, 1, 11, 77}, {L"Microsoft Sans Serif", 23, 23, 19, 4, 2, 1, 12, 85},
    {L"Tahoma", -11, 13, 10, 3, 2, 0, 5, 46},               {L"Tahoma", 14, 14, 11, 3, 2, 0, 5, 50},
    {L"Tahoma", 15, 15, 12, 3, 2, 0, 6, 54},                {L"Tahoma", -17, 20, 16, 4, 3, 0, 8, 71},
    {L"Tahoma", 21, 21, 17, 4, 3, 0, 8, 75},                {L"Tahoma", 23, 23, 18, 5, 3, 0, 9, 82},
    {L"Velk Sans", -11, 12, 10, 2, 1, 0, 4, 37},            {L"Velk Sans", 14, 14, 11, 3, 2, 0, 4, 42},
    {L"Velk Sans", 15, 15, 12, 3, 2, 0, 5, 45},             {L"Velk Sans", -17, 20, 16, 4, 3, 0, 6, 57},
    {L"Velk Sans", 21, 21, 17, 4, 2, 0, 7, 63},             {L"Velk Sans", 23, 23, 19, 4, 3, 0, 7, 69},
};

TEST_F(TextCanvas, MetricsOfTheMappedFaces) {
    for (const MetricCase& c : kMetrics) {
        Use(c.face, c.height);
        TEXTMETRIC tm{};
        ASSERT_TRUE(dc.GetTextMetrics(&tm));
        const std::string what = CString(c.face).ToUtf8() + " " + std::to_string(c.height);
        EXPECT_EQ(tm.tmHeight, c.tmHeight) << what;
        EXPECT_EQ(tm.tmAscent, c.ascent) << what;
        EXPECT_EQ(tm.tmDescent, c.descent) << what;
        EXPECT_EQ(tm.tmInternalLeading, c.internal) << what;
        EXPECT_EQ(tm.tmExternalLeading, c.external) << what;
        EXPECT_EQ(tm.tmAveCharWidth, c.average) << what;
        EXPECT_EQ(dc.GetTextExtent(L"Quote 42"), CSize(c.quoteWidth, c.tmHeight)) << what;
    }
}

TEST(FaceMap, NamesAndFallback) {
    EXPECT_EQ(GetMappedFontFamily(L"MS Shell Dlg 2"), CString(L"Liberation Sans"));
    // Lower case on purpose: the lookup does not depend on the case of the name.
    EXPECT_EQ(GetMappedFontFamily(L"arial"), CString(L"Liberation Sans"));
    EXPECT_EQ(GetMappedFontFamily(L"Tahoma"), CString(L"DejaVu Sans Condensed"));
    EXPECT_EQ(GetMappedFontFamily(kBrandFontFace), CString(L"Liberation Sans Narrow"));
    EXPECT_EQ(GetMappedFontFamily(L"Comic Something"), CString(L"Liberation Sans"));
}

TEST_F(TextCanvas, UnknownFaceDrawsAsLiberationSans) {
    Use(L"Arial", -13);
    // Equal extents over a long string of varied letters stand in for comparing the fonts
    // themselves.
    const CSize arial = dc.GetTextExtent(L"The quick brown fox");
    Use(L"No Such Face", -13);
    EXPECT_EQ(dc.GetTextExtent(L"The quick brown fox"), arial);
}

TEST_F(TextCanvas, NineAlignmentsByInk) {
    Use(L"Microsoft Sans Serif", -11);
    const CRect box(20, 10, 180, 90);
    const CSize ext = dc.GetTextExtent(L"Hx");
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    const UINT hs[3] = {DT_LEFT, DT_CENTER, DT_RIGHT}, vs[3] = {DT_TOP, DT_VCENTER, DT_BOTTOM};
    for (int h = 0; h < 3; ++h)
        for (int v = 0; v < 3; ++v) {
            Clear();
            // DrawText takes the rectangle by pointer and may change it, so each round works on a
            // copy.
            CRect r = box;
            dc.DrawText(L"Hx", &r, hs[h] | vs[v] | DT_SINGLELINE);
            const CRect ink = Ink();
            const int cellLeft = h == 0 ? box.left : h == 1 ? box.left + (box.Width() - ext.cx) / 2 : box.right - ext.cx;
            // With the pinned cell height of 12, centring gives 10 + (80 - 12) / 2 = 44 and the
            // bottom case 90 - 12 = 78. Neither letter has a descender, so the ink ends one ascent
            // further down.
            const int cellTop = v == 0 ? box.top : v == 1 ? box.top + (box.Height() - tm.tmHeight) / 2 : box.bottom - tm.tmHeight;
            // The ink of "H" starts a pixel or so into its cell and ends at the baseline.
            EXPECT_NEAR(ink.left, cellLeft + 1, 1) << h << v;
            EXPECT_NEAR(ink.right, cellLeft + ext.cx, 1) << h << v;
            EXPECT_NEAR(ink.bottom, cellTop + tm.tmAscent, 1) << h << v;
        }
}

TEST_F(TextCanvas, WordBreakAndCalcRect) {
    Use(L"Microsoft Sans Serif", -11);
    // Wide enough for two words with 2 pixels to spare, so "gamma" has to move to the second line.
    const int width = dc.GetTextExtent(L"alpha beta").cx + 2;
    CRect r(0, 0, width, 0);
    // DT_CALCRECT measures without drawing and adjusts the rectangle, which is why it may start
    // with no height.
    const int height = dc.DrawText(L"alpha beta gamma", &r, DT_WORDBREAK | DT_CALCRECT);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    EXPECT_EQ(height, 2 * tm.tmHeight);
    EXPECT_EQ(r.Height(), 2 * tm.tmHeight);
    EXPECT_LE(r.Width(), width);
    // Line feeds break lines too.
    CRect r2(0, 0, 200, 0);
    // A carriage return and line feed together make one break; counted apart they would give a
    // fourth line.
    EXPECT_EQ(dc.DrawText(L"one\r\ntwo\nthree", &r2, DT_CALCRECT), 3 * tm.tmHeight);
    // Drawn, the second line lies below the first.
    Clear();
    CRect d(0, 0, width, 100);
    dc.DrawText(L"alpha beta gamma", &d, DT_WORDBREAK);
    EXPECT_FALSE(Ink(CRect(0, tm.tmHeight, 200, 2 * tm.tmHeight)).IsRectEmpty());
    // Looks for dark pixels only, so a faint smoothed edge below the second line does not count as
    // a third line.
    EXPECT_TRUE(Ink(CRect(0, 2 * tm.tmHeight, 200, 100), true).IsRectEmpty());
}

TEST_F(TextCanvas, EndEllipsisFitsTheBox) {
    Use(L"Microsoft Sans Serif", -11);
    CRect r(0, 0, 60, 20);
    dc.DrawText(L"A label far too long for its box", &r, DT_SINGLELINE | DT_END_ELLIPSIS);
    const CRect ink = Ink();
    EXPECT_LE(ink.right, 60);
    // The lower bound makes sure the text was cut close to the edge and not dropped or cut far too
    // short.
    EXPECT_GT(ink.right, 40);
    CRect calc(0, 0, 60, 20);
    dc.DrawText(L"A label far too long for its box", &calc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_LE(calc.Width(), 60);
}

TEST_F(TextCanvas, PrefixCharacters) {
    Use(L"Microsoft Sans Serif", -11);
    CRect a(0, 0, 200, 20), b(0, 0, 200, 20), c(0, 0, 200, 20);
    dc.DrawText(L"A&&B", &a, DT_SINGLELINE | DT_CALCRECT);
    dc.DrawText(L"A&B", &b, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    dc.DrawText(L"A&&B", &c, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(a.Width(), b.Width());  // "&&" shows one "&"
    EXPECT_GT(c.Width(), b.Width());
    // "&F" underlines the F: ink below the baseline that "F" alone does not have.
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    CRect d(0, 0, 200, 20);
    dc.DrawText(L"&File", &d, DT_SINGLELINE);
    // Scans from the baseline down. "File" has no descender, so dark pixels here can only be the
    // underline, and the left limit checked below places it under the first letter.
    const CRect underlined = Ink(CRect(0, tm.tmAscent, 200, tm.tmHeight + 2), true);
    Clear();
    CRect e(0, 0, 200, 20);
    dc.DrawText(L"&File", &e, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_FALSE(underlined.IsRectEmpty());
    EXPECT_LT(underlined.left, 8);
    EXPECT_TRUE(Ink(CRect(0, tm.tmAscent, 200, tm.tmHeight + 2), true).IsRectEmpty());
}

TEST_F(TextCanvas, OpaqueBackgroundFillsTheCells) {
    Use(L"Microsoft Sans Serif", -11);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(RGB(0, 255, 0));
    dc.TextOut(10, 10, L"ab");
    const CSize ext = dc.GetTextExtent(L"ab");
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(0, 255, 0));
    // The last pixel of the cell is still filled, and the next column, checked below, is not: the
    // background covers exactly the measured extent.
    EXPECT_EQ(dc.GetPixel(10 + ext.cx - 1, 10 + ext.cy - 1), RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(10 + ext.cx, 10), kWhite);
}

TEST_F(TextCanvas, EscapementNineHundredRunsUpward) {
    Use(L"Microsoft Sans Serif", -11, 900);
    // 900 tenths are 90 degrees, so the text climbs from y = 90. The point given is the cell's top
    // left corner; after the turn the cell lies to the right of x = 50, with a pixel of tolerance
    // on each limit.
    dc.TextOut(50, 90, L"Upward text");
    const CRect ink = Ink();
    EXPECT_GT(ink.Height(), 3 * ink.Width());
    EXPECT_LE(ink.bottom, 91);
    EXPECT_GE(ink.left, 49);
    // The extent is the unrotated one.
    EXPECT_GT(dc.GetTextExtent(L"Upward text").cx, dc.GetTextExtent(L"Upward text").cy);
}

TEST(FontMemory, AddedFontsAreUsableByName) {
    // Starts at a value other than 0 or 1, so the checks show that the call itself wrote the
    // count, even when it fails.
    DWORD count = 7;
    const char garbage[] = "certainly not a font";
    EXPECT_EQ(AddFontMemResourceEx(garbage, sizeof garbage, nullptr, &count), nullptr);
    EXPECT_EQ(count, 0u);
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", std::ios::binary);
    if (!in) GTEST_SKIP() << "DejaVu Serif is not installed";
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HANDLE h = AddFontMemResourceEx(bytes.data(), DWORD(bytes.size()), nullptr, &count);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(count, 1u);
    // While the font is loaded its family maps to itself. After removal the same name falls back
    // to the default family, and the used handle is refused.
    EXPECT_EQ(GetMappedFontFamily(L"DejaVu Serif"), CString(L"DejaVu Serif"));
    EXPECT_TRUE(RemoveFontMemResourceEx(h));
    EXPECT_EQ(GetMappedFontFamily(L"DejaVu Serif"), CString(L"Liberation Sans"));
    EXPECT_FALSE(RemoveFontMemResourceEx(h));
}

}  // namespace
