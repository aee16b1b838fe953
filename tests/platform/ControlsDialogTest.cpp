// A dialog holding every common control in a typical state, with the combo's
// drop list open and a tool bar tip shown, saved at 96 and 144 DPI for a person
// to look at (artifacts/controls_dialog_1.0.png and _1.5.png); the test checks
// a few of its pixels and windows.

#include <cmath>
#include <filesystem>

#include "WindowTestUtil.h"
#include "platform/base/Settings.h"
#include "platform/ui/CtrlButton.h"
#include "platform/ui/CtrlCombo.h"
#include "platform/ui/CtrlEdit.h"
#include "platform/ui/CtrlList.h"
#include "platform/ui/CtrlProgress.h"
#include "platform/ui/CtrlRichEdit.h"
#include "platform/ui/CtrlTab.h"
#include "platform/ui/CtrlToolBar.h"
#include "platform/ui/CtrlToolTip.h"
#include "platform/ui/CtrlTree.h"
#include "platform/ui/View.h"

namespace {

// The template creates the controls up to kProgress. kView and kSearch (1009 and 1010) name the
// two windows that the test body creates itself, so looking them up straight after CreateIndirect
// finds nothing.
enum : int { kEdit = 1001, kCombo, kCheck, kTab, kTree, kList, kRich, kProgress, kView, kSearch };

// The grid is 12 columns of 40 pixels by 20 rows of 24, so 480 x 480, which must match the total
// size given to SetScrollSizes. Its cells are plain pixels that do not grow with the DPI, so the
// pixel checks on the view use the same offsets at both scales.
class CGridView : public CScrollView {
public:
    void OnDraw(CDC* dc) override {
        // Each cell is filled one pixel short on every side, which leaves grid lines of
        // background. Cells whose row and column add up to an even number are white, the others
        // tinted: (1, 1) is white and (1, 2) tinted.
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 12; ++c)
                dc->FillSolidRect(c * 40 + 1, r * 24 + 1, 38, 22, (r + c) % 2 ? RGB(0xEB, 0xE4, 0xE4) : RGB(255, 255, 255));
        dc->SetBkMode(TRANSPARENT);
        dc->TextOut(6, 4, L"Scroll view");
    }
};

// Positions and sizes are in dialog units, which follow the dialog font, so one template serves
// both scales. The layout leaves two gaps for windows created later: the strip between y 24 and 40
// for the tool bar and the search button, and the area from (205, 176) to (393, 228) for the view.
DialogTemplate ControlsTemplate() {
    DialogTemplate t;
    t.caption = L"Common controls";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_SETFONT;
    t.x = 10;
    t.y = 10;
    t.cx = 400;
    t.cy = 256;
    // Every item gets WS_CHILD and WS_VISIBLE here, so callers pass just the extra style bits. The
    // order of the calls becomes the tab order.
    auto add = [&](const wchar_t* cls, const wchar_t* text, int id, DWORD style, int x, int y, int cx, int cy) {
        DialogItemTemplate i;
        i.className = cls;
        i.text = text;
        i.id = id;
        i.style = WS_CHILD | WS_VISIBLE | style;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        t.items.push_back(i);
    };
    // A label's mnemonic moves the focus to the next control that can take it, so the label has to
    // come directly before its edit.
    add(L"Static", L"&Product:", IDC_STATIC, SS_LEFT, 7, 8, 40, 10);
    add(L"Edit", L"Access point, ceiling", kEdit, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 50, 6, 130, 13);
    // For a drop-down combo the height of 80 includes the open list; the closed field sets its own
    // height.
    add(L"ComboBox", L"", kCombo, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 190, 6, 100, 80);
    add(L"Button", L"Show end-of-sale products", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 296, 7, 100, 10);
    // The tab control spans (7, 44) to (197, 172). The tree that follows lies inside it with a
    // margin of 4 units, and starts 18 units down to leave room for the tab labels.
    add(L"SysTabControl32", L"", kTab, 0, 7, 44, 190, 128);
    add(L"SysTreeView32", L"", kTree, WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 11, 62, 182, 106);
    add(L"SysListView32", L"", kList, WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, 205, 44, 188, 66);
    add(L"RichEdit50W", L"", kRich, WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 205, 114, 188, 58);
    add(L"msctls_progress32", L"", kProgress, PBS_MARQUEE, 7, 178, 190, 10);
    add(L"Static", L"", IDC_STATIC, SS_ETCHEDHORZ, 7, 232, 386, 1);
    add(L"Button", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 290, 238, 50, 14);
    add(L"Button", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 344, 238, 50, 14);
    return t;
}

// Stream-in callback: the control calls it again until it reports zero bytes. The cookie is a
// std::string that is eaten from the front, so 10 bytes read through a 4 byte buffer arrive as 4,
// 4, 2 and then 0. The caller's string is empty afterwards.
DWORD FeedOnce(DWORD_PTR cookie, BYTE* buffer, LONG count, LONG* done) {
    auto* text = reinterpret_cast<std::string*>(cookie);
    const size_t n = std::min(size_t(count), text->size());
    std::memcpy(buffer, text->data(), n);
    text->erase(0, n);
    *done = LONG(n);
    // Zero means no error; the end of the data is told by the byte count alone.
    return 0;
}

class ControlsDialogTest : public WindowFixture {
protected:
    // A failed ASSERT leaves the test body at once, so the DPI override is dropped here, where it
    // cannot leak into later tests.
    void TearDown() override {
        ClearSettingOverride(L"SCREEN_DPI");
        WindowFixture::TearDown();
    }
};

TEST_F(ControlsDialogTest, EveryControlAtBothScales) {
    // Writing out the first pair's type gives the list its element type; the second pair's bare
    // braces then convert to it.
    for (const auto& [dpi, name] : {std::pair<int, const char*>{96, "controls_dialog_1.0.png"}, {144, "controls_dialog_1.5.png"}}) {
        // The override has to be in place before the dialog is created, because creation already
        // lays out windows and fonts.
        SetSettingOverride(L"SCREEN_DPI", CString(std::to_string(dpi).c_str()));
        const double scale = dpi / 96.0;
        // Scales a length in 96 DPI pixels and rounds halves up: at 144 DPI S(16) is 24 and S(7)
        // is 10.5, so 11.
        auto S = [scale](int v) { return int(std::lround(v * scale)); };
        CDialog dialog;
        ASSERT_TRUE(dialog.CreateIndirect(ControlsTemplate(), nullptr));

        CEdit edit;
        CComboBox combo;
        CButton check;
        CTabCtrl tabs;
        CTreeCtrl tree;
        CListCtrl list;
        CRichEditCtrl rich;
        CProgressCtrl progress;
        ASSERT_TRUE(edit.SubclassDlgItem(kEdit, &dialog));
        ASSERT_TRUE(combo.SubclassDlgItem(kCombo, &dialog));
        ASSERT_TRUE(check.SubclassDlgItem(kCheck, &dialog));
        ASSERT_TRUE(tabs.SubclassDlgItem(kTab, &dialog));
        ASSERT_TRUE(tree.SubclassDlgItem(kTree, &dialog));
        ASSERT_TRUE(list.SubclassDlgItem(kList, &dialog));
        ASSERT_TRUE(rich.SubclassDlgItem(kRich, &dialog));
        ASSERT_TRUE(progress.SubclassDlgItem(kProgress, &dialog));

        for (const wchar_t* s : {L"Proposed", L"Optional", L"Existing", L"Future", L"3rd Party"}) combo.AddString(s);
        combo.SetCurSel(1);
        check.SetCheck(BST_CHECKED);
        for (const wchar_t* s : {L" Product Catalog ", L" R&&D ", L" Search "}) tabs.InsertItem(tabs.GetItemCount(), s);

        // Tree and tool bar both draw from this list without owning it, so their windows are
        // destroyed before it leaves scope at the end of the loop body.
        CImageList images;
        const int icon = S(16);
        ASSERT_TRUE(images.Create(icon, icon, ILC_COLOR32, 4, 0));
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        const COLORREF colours[4] = {RGB(0xE0, 0xA0, 0x20), RGB(0x30, 0x80, 0xD0), RGB(0x40, 0xA0, 0x40), RGB(0xC0, 0x30, 0x30)};
        for (COLORREF c : colours) {
            CBitmap b;
            b.CreateCompatibleBitmap(&dc, icon, icon);
            CBitmap* old = dc.SelectObject(&b);
            dc.FillSolidRect(0, 0, icon, icon, RGB(255, 255, 255));
            // The square keeps a white rim of S(2): 12 of 16 pixels at 96 DPI, 18 of 24 at 144.
            // The middle stays solid colour, which the tool bar pixel check relies on.
            dc.FillSolidRect(S(2), S(2), icon - 2 * S(2), icon - 2 * S(2), c);
            // The bitmap must be out of the DC before the image list reads it and before its
            // destructor deletes it.
            dc.SelectObject(old);
            images.Add(&b, RGB(255, 255, 255));
        }
        tree.SetImageList(&images, TVSIL_NORMAL);
        const HTREEITEM root = tree.InsertItem(L"Wireless", 0, 0);
        const HTREEITEM ap = tree.InsertItem(L"Access points", 0, 0, root);
        tree.InsertItem(L"AP-200 ceiling", 1, 1, ap);
        const HTREEITEM picked = tree.InsertItem(L"AP-300 outdoor", 1, 1, ap);
        tree.InsertItem(L"Controllers", 0, 0, root);
        tree.InsertItem(L"Switching", 0, 0);
        tree.InsertItem(L"Services", 2, 2);
        // Expanding works only on an item that already has children, so it comes after the
        // inserts.
        tree.Expand(root, TVE_EXPAND);
        tree.Expand(ap, TVE_EXPAND);
        // The focus later goes to the combo; TVS_SHOWSELALWAYS keeps this selection visible all
        // the same.
        tree.SelectItem(picked);

        list.InsertColumn(0, L"Part Number", LVCFMT_LEFT, S(110));
        list.InsertColumn(1, L"Quantity", LVCFMT_RIGHT, S(60));
        list.InsertColumn(2, L"Term", LVCFMT_LEFT, S(80));
        const wchar_t* rows[3][3] = {{L"AP-200-EU", L"4", L"3 years"}, {L"CTRL-10", L"1", L"1 year"}, {L"SVC-INST", L"2", L""}};
        for (int r = 0; r < 3; ++r) {
            list.InsertItem(r, rows[r][0]);
            list.SetItemText(r, 1, rows[r][1]);
            list.SetItemText(r, 2, rows[r][2]);
        }
        list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);

        // The text mixes bold, a coloured word, a link field with its own display text and a bare
        // web address, so one control shows both kinds of link. Font size 16 counts half points,
        // so 8 points.
        std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}{\\colortbl ;\\red192\\green0\\blue0;}\\f0\\fs16 "
                          "\\b End of sale:\\b0  replaced by the \\cf1 AP-300\\cf0 .\\par See {\\field{\\*\\fldinst{HYPERLINK "
                          "\"http://example.com/ap300\"}}{\\fldrslt{the data sheet}}} or www.example.com.}";
        // Detection is on before the text arrives, for the sake of the bare address; the field is
        // a link by its own markup.
        SendMessage(rich.m_hWnd, EM_AUTOURLDETECT, TRUE, 0);
        EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&rtf), 0, FeedOnce};
        rich.StreamIn(int(SF_RTF), es);
        progress.SetMarquee(TRUE, 30);
        // Ten marquee periods of 30 ms pass, so the picture shows the bar under way.
        AdvanceClock(300);

        CToolBar bar;
        ASSERT_TRUE(bar.CreateEx(&dialog, TBSTYLE_FLAT | TBSTYLE_LIST, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS));
        bar.GetToolBarCtrl().SetImageList(&images);
        const UINT ids[] = {44552, 44555, ID_SEPARATOR, 44559};
        bar.SetButtons(ids, 4);
        // The null entry lines up with the separator, which takes index 2 among the buttons and
        // has no text.
        const wchar_t* texts[] = {L"Auto Select ", L"Unlocked ", nullptr, L"Clear All "};
        for (int i = 0; i < 4; ++i)
            if (texts[i]) {
                bar.SetButtonStyle(i, TBBS_AUTOSIZE | BTNS_SHOWTEXT);
                bar.SetButtonText(i, texts[i]);
            }
        // Tool bar buttons need 7 pixels more than the image in width and 6 in height. With
        // scaling that makes 23 x 22 at 96 DPI and 35 x 33 at 144.
        bar.SetSizes(CSize(S(7) + icon, S(6) + icon), CSize(icon, icon));
        CRect barRect(7, 24, 196, 40);
        dialog.MapDialogRect(&barRect);
        bar.MoveWindow(barRect.left, barRect.top, barRect.Width(), S(6) + icon);
        bar.GetToolBarCtrl().CheckButton(44555, TRUE);
        // The dialog hands its font to the template's items only; a child created afterwards has
        // to be given it.
        bar.SendMessage(WM_SETFONT, WPARAM(dialog.SendMessage(WM_GETFONT)), TRUE);

        CButtonST search;
        CRect searchRect(343, 24, 393, 38);
        dialog.MapDialogRect(&searchRect);
        ASSERT_TRUE(search.Create(L"Search", WS_CHILD | WS_VISIBLE, searchRect, &dialog, kSearch));
        search.SetColor(CButtonST::BTNST_COLOR_BK_OUT, RGB(0xD8, 0xE9, 0xEC));
        search.SendMessage(WM_SETFONT, WPARAM(dialog.SendMessage(WM_GETFONT)), TRUE);

        auto* view = new CGridView;
        CRect viewRect(205, 176, 393, 228);
        dialog.MapDialogRect(&viewRect);
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, viewRect, &dialog, kView));
        view->SetScrollSizes(MM_TEXT, CSize(480, 480), CSize(100, 50), CSize(40, 24));
        // Scrolls by exactly one cell, 40 across and 24 down, which brings cell (1, 1) to the top
        // left corner.
        view->ScrollToPosition(CPoint(40, 24));
        PumpMessages();

        // The tip of the first tool bar button, then the combo's list opened by F4.
        CRect first;
        bar.GetItemRect(0, &first);
        MoveMouse(bar.m_hWnd, first.CenterPoint());
        MoveMouse(bar.m_hWnd, first.CenterPoint() + CPoint(1, 0));
        // Going just past the initial delay makes the tip appear without real waiting.
        AdvanceClock(TOOLTIP_INITIAL_DELAY + 20);
        PumpMessages();
        combo.SetFocus();
        // F4 opens the list without the mouse, which stays on the tool bar button so that the tip
        // remains up for the picture.
        PressKey(VK_F4);
        PumpMessages();

        HWND tipWindow = nullptr;
        UINT_PTR tipId = 0;
        CString tipText;
        ASSERT_TRUE(GetShownTool(bar.GetToolBarCtrl().GetToolTipsWindow(), &tipWindow, &tipId, &tipText));
        // The tip differs from the button's label, "Auto Select ", so it does not come from
        // SetButtonText.
        EXPECT_EQ(tipText, CString(L"Auto Select Recommended"));
        EXPECT_TRUE(combo.GetDroppedState());
        // The drop list is a window of its own rather than a child of the dialog, hence the search
        // without a parent.
        const HWND dropList = FindWindowByClass(nullptr, L"ComboLBox");
        ASSERT_NE(dropList, nullptr);
        EXPECT_TRUE(IsWindowVisible(dropList));
        // A few pixels: the rich edit's window colour, a tool bar image, the view's scrolled grid.
        EXPECT_EQ(GetWindowPixel(rich.m_hWnd, rich.GetWindowTextLength() > 0 ? 2 : 2, S(50)), GetSysColor(COLOR_WINDOW));
        CRect imageAt;
        bar.GetItemRect(0, &imageAt);
        // Half the padding plus half the image leads to the image's middle: 3 + 8 = 11 pixels from
        // the button's left edge at 96 DPI, 5 + 12 = 17 at 144.
        EXPECT_EQ(GetWindowPixel(bar.m_hWnd, imageAt.left + (S(7)) / 2 + icon / 2, imageAt.top + (imageAt.Height()) / 2), colours[0]);
        EXPECT_EQ(GetWindowPixel(view->m_hWnd, 1 + 10, 1 + 10), RGB(255, 255, 255));      // cell (1, 1) moved to the corner
        EXPECT_EQ(GetWindowPixel(view->m_hWnd, 1 + 50, 1 + 10), RGB(0xEB, 0xE4, 0xE4));  // and (1, 2) beside it
        std::filesystem::create_directories("artifacts");
        EXPECT_TRUE(SaveScreenPng((std::string("artifacts/") + name).c_str()));

        combo.ShowDropDown(FALSE);
        // Children go before the dialog, and all of it before the wrappers leave scope; the next
        // pass then starts with no windows from this scale.
        search.DestroyWindow();
        bar.DestroyWindow();
        view->DestroyWindow();
        dialog.DestroyWindow();
        DestroyAllWindows();
    }
}

}  // namespace
