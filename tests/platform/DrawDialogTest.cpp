// A dialog face drawn with the drawing layer alone, at 96 and 144 DPI, saved
// for a person to look at; the test checks a few of its pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "foundation/Bitmaps.h"
#include "platform/base/Settings.h"
#include "platform/draw/DC.h"
#include "platform/draw/ImageList.h"
#include "platform/draw/Theme.h"

namespace {

// Paints a dialog face into a memory bitmap at two scales, checks a few pixels and saves each
// picture as a PNG. Positions are written for 96 DPI and go through S, which rounds to the nearest
// pixel: 21 at scale 1.5 is 31.5, so 32. Icon, scroll bar and grip sizes come from
// GetSystemMetrics instead, so the DPI setting has to match the scale before DrawFace runs. The
// test owns the DC and the bitmap; DrawFace puts back the font it found.
int S(int n, double scale) { return int(std::lround(n * scale)); }

void DrawFace(CDC& dc, double scale) {
    const int w = S(360, scale), h = S(240, scale);
    dc.FillSolidRect(0, 0, w, h, GetSysColor(COLOR_BTNFACE));
    // Caption band with its title and close box.
    dc.FillSolidRect(0, 0, w, S(23, scale), GetSysColor(COLOR_ACTIVECAPTION));
    CFont title, label, rotated;
    // A negative height asks for the character height without internal leading, as dialog fonts
    // do. A positive one would mean the whole cell and give smaller letters.
    title.CreateFont(-S(12, scale), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    label.CreateFont(-S(11, scale), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
    // Angles are in tenths of a degree, so 900 turns the text a quarter turn, reading upwards.
    rotated.CreateFont(-S(11, scale), 0, 900, 900, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    // Kept so that it can be selected again at the end: a font must not be destroyed while a DC
    // still has it selected.
    CFont* old = dc.SelectObject(&title);
    dc.SetBkMode(TRANSPARENT);
    CRect cap(S(6, scale), 0, w, S(23, scale));
    dc.DrawText(L"Product options", &cap, DT_SINGLELINE | DT_VCENTER);
    CRect close(w - S(21, scale), S(3, scale), w - S(4, scale), S(20, scale));
    dc.DrawFrameControl(&close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    dc.SelectObject(&label);
    CRect l(S(10, scale), S(32, scale), S(90, scale), S(46, scale));
    dc.DrawText(L"&Label:", &l, DT_SINGLELINE | DT_VCENTER);
    // A sunken edit box with text.
    CRect edit(S(90, scale), S(30, scale), S(250, scale), S(50, scale));
    dc.FillSolidRect(&edit, RGB(255, 255, 255));
    // BF_ADJUST shrinks the rectangle it is given to the area inside the edge, so the text is laid
    // out in a copy.
    CRect e = edit;
    dc.DrawEdge(&e, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    e.DeflateRect(S(2, scale), 0);
    dc.DrawText(L"Access point, ceiling", &e, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    // Push buttons: normal, pressed, default, disabled.
    HTHEME theme = OpenThemeData(nullptr, L"BUTTON");
    const int states[4] = {PBS_NORMAL, PBS_PRESSED, PBS_DEFAULTED, PBS_DISABLED};
    const wchar_t* names[4] = {L"Normal", L"Pressed", L"Default", L"Disabled"};
    for (int i = 0; i < 4; ++i) {
        // Each button is 75 wide with a gap of 10. The fourth runs from 265 to 340, inside the 360
        // of the face.
        CRect b(S(10 + 85 * i, scale), S(60, scale), S(85 + 85 * i, scale), S(83, scale));
        DrawThemeBackground(theme, dc, BP_PUSHBUTTON, states[i], &b, nullptr);
        // The theme call paints the button only. The label's colour is up to the caller and is set
        // back to black after the loop.
        dc.SetTextColor(states[i] == PBS_DISABLED ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0));
        dc.DrawText(names[i], &b, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    dc.SetTextColor(RGB(0, 0, 0));
    // Check boxes and radio buttons in every state, themed row then frame-control row.
    for (int i = 0; i < 12; ++i) {
        // Theme states count from 1, hence i + 1 below. Boxes are 16 wide on a step of 20, so the
        // twelfth ends at 246, clear of the radio buttons that begin at 260.
        CRect b(S(10 + 20 * i, scale), S(92, scale), S(26 + 20 * i, scale), S(108, scale));
        DrawThemeBackground(theme, dc, BP_CHECKBOX, i + 1, &b, nullptr);
    }
    for (int i = 0; i < 8; ++i) {
        // Four to a row: i = 5 is column 1 of row 1, so left 278 and top 108.
        CRect b(S(260 + 18 * (i % 4), scale), S(92 + 16 * (i / 4), scale), S(276 + 18 * (i % 4), scale), S(108 + 16 * (i / 4), scale));
        DrawThemeBackground(theme, dc, BP_RADIOBUTTON, i + 1, &b, nullptr);
    }
    const UINT frame[6] = {DFCS_BUTTONCHECK, DFCS_BUTTONCHECK | DFCS_CHECKED, DFCS_BUTTONCHECK | DFCS_INACTIVE,
                           DFCS_BUTTON3STATE | DFCS_CHECKED, DFCS_BUTTONRADIO, DFCS_BUTTONRADIO | DFCS_CHECKED};
    for (int i = 0; i < 6; ++i) {
        CRect b(S(10 + 20 * i, scale), S(114, scale), S(26 + 20 * i, scale), S(130, scale));
        dc.DrawFrameControl(&b, DFC_BUTTON, frame[i]);
    }
    CloseThemeData(theme);
    // Hatch and dash samples.
    CBrush fd(HS_FDIAGONAL, RGB(0, 0, 160)), bd(HS_BDIAGONAL, RGB(160, 0, 0)), cross(HS_DIAGCROSS, RGB(0, 120, 0));
    CRect h1(S(10, scale), S(140, scale), S(60, scale), S(180, scale));
    dc.FillRect(&h1, &fd);
    h1.OffsetRect(S(55, scale), 0);
    dc.FillRect(&h1, &bd);
    h1.OffsetRect(S(55, scale), 0);
    dc.FillRect(&h1, &cross);
    // Styles 1 to 4 are the dash, dot, dash-dot and dash-dot-dot pens. The width stays 1 at both
    // scales because GDI draws wider pens of these styles solid.
    for (int style = 1; style <= 4; ++style) {
        CPen pen(style, 1, RGB(0, 0, 0));
        CPen* op = dc.SelectObject(&pen);
        dc.MoveTo(S(180, scale), S(140 + 8 * style, scale));
        dc.LineTo(S(330, scale), S(140 + 8 * style, scale));
        // The pen dies at the end of this pass, so it has to leave the DC first.
        dc.SelectObject(op);
    }
    // Rotated text and a row of icons.
    dc.SelectObject(&rotated);
    dc.TextOut(S(340, scale), S(200, scale), L"Rotated");
    dc.SelectObject(old);
    const int icon = GetSystemMetrics(SM_CXICON);
    const wchar_t* icons[4] = {IDI_HAND, IDI_EXCLAMATION, IDI_INFORMATION, IDI_QUESTION};
    // The step is the icon's real width plus 4 pixels, since the icon size already follows the
    // DPI.
    for (int i = 0; i < 4; ++i) dc.DrawIcon(S(10, scale) + i * (icon + 4), S(190, scale), LoadIcon(nullptr, icons[i]));
    // A row each of the check-box and radio strip (2071) and the shared icon strip (2019).
    CImageList stateStrip, shared;
    CreateImageListFromResource(stateStrip, 2071, 16, 13, 13, true);
    CreateImageListFromResource(shared, 2019, 101, 16, 16, true);
    for (int i = 0; i < 8; ++i) {
        // The two strips sit on separate rows, at 176 and 192, below the last dash line at 172.
        stateStrip.Draw(&dc, i, CPoint(S(180 + 14 * i, scale), S(176, scale)), ILD_NORMAL);
        shared.Draw(&dc, i, CPoint(S(180 + 17 * i, scale), S(192, scale)), ILD_NORMAL);
    }
    // The size grip.
    CRect grip(w - GetSystemMetrics(SM_CXVSCROLL), h - GetSystemMetrics(SM_CYHSCROLL), w, h);
    dc.DrawFrameControl(&grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

TEST(DrawDialog, FaceAtBothScales) {
    for (const auto& [dpi, name] : {std::pair<int, const char*>{96, "drawing_dialog_1.0.png"}, {144, "drawing_dialog_1.5.png"}}) {
        // Fonts, metrics and icons are looked up under this setting, so it comes before any
        // drawing.
        SetSettingOverride(L"SCREEN_DPI", CString(std::to_string(dpi)));
        const double scale = dpi / 96.0;
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap b;
        ASSERT_TRUE(b.CreateCompatibleBitmap(&dc, S(360, scale), S(240, scale)));
        CBitmap* old = dc.SelectObject(&b);
        DrawFace(dc, scale);
        EXPECT_EQ(dc.GetPixel(S(200, scale), S(5, scale)), GetSysColor(COLOR_ACTIVECAPTION));
        EXPECT_EQ(dc.GetPixel(S(100, scale), S(45, scale)) , RGB(255, 255, 255));  // inside the edit box
        // The strips drew something over the face where their rows stand.
        bool inked = false;
        // Row 182 crosses the first strip, whose images start at 176; the second starts at 192 and
        // isn't sampled. The scan stops at the first pixel that differs from the face colour.
        for (int x = S(180, scale); x < S(290, scale) && !inked; ++x)
            inked = dc.GetPixel(x, S(182, scale)) != GetSysColor(COLOR_BTNFACE);
        EXPECT_TRUE(inked);
        // The path is relative to the working directory, and the folder must exist before the PNG
        // can be written.
        std::filesystem::create_directories("artifacts");
        EXPECT_TRUE(SavePng(b, (std::string("artifacts/") + name).c_str()));
        // Takes the bitmap out of the DC before b is destroyed at the end of this pass.
        dc.SelectObject(old);
    }
    ClearSettingOverride(L"SCREEN_DPI");
}

}  // namespace
