// The tool bar as the add-ons manager builds it: flat list buttons with text,
// clicks as WM_COMMAND to the owner, CCmdUI states from the owner's update
// handlers on WM_KICKIDLE, a tip from the string table, and RepositionBars.

#include "WindowTestUtil.h"
#include "platform/ui/CtrlToolBar.h"
#include "platform/ui/CtrlToolTip.h"

namespace {

// Builds a flat tool bar of four text buttons and a separator inside a popup owner, then checks
// layout, commands, button states, tips and docking. A click reaches the owner's message map as
// WM_COMMAND and is appended to commands. A WM_KICKIDLE sent to the owner makes it call the bar's
// OnUpdateCmdUI, which asks the owner's update handlers for each button's state. The owner's bar
// pointer must therefore be set before that message arrives, which SetUp does.
constexpr UINT kAuto = 44552, kUnlocked = 44555, kSelectAll = 44556, kClear = 44557;

// The handlers are uneven on purpose for the idle test: kAuto and kUnlocked have command and
// update handlers, kClear has a command handler only, and kSelectAll has none.
class CBarOwner : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    // Not owned; the fixture holds the bar and destroys its window itself.
    CToolBar* bar = nullptr;
    std::vector<UINT> commands;
    bool autoEnabled = false;
    afx_msg void OnAuto() { commands.push_back(kAuto); }
    afx_msg void OnUnlocked() { commands.push_back(kUnlocked); }
    afx_msg void OnClear() { commands.push_back(kClear); }
    afx_msg void OnUpdateAuto(CCmdUI* ui) { ui->Enable(autoEnabled); }
    afx_msg void OnUpdateUnlocked(CCmdUI* ui) { ui->SetCheck(1); }
    afx_msg LRESULT OnKickIdle(WPARAM, LPARAM) {
        // TRUE asks the bar to disable buttons that have no handler, which is what greys
        // kSelectAll while kClear stays enabled.
        bar->OnUpdateCmdUI(this, TRUE);
        return 0;
    }
};

BEGIN_MESSAGE_MAP(CBarOwner, CLogWnd)
    ON_COMMAND(kAuto, OnAuto)
    ON_COMMAND(kUnlocked, OnUnlocked)
    ON_COMMAND(kClear, OnClear)
    ON_UPDATE_COMMAND_UI(kAuto, OnUpdateAuto)
    ON_UPDATE_COMMAND_UI(kUnlocked, OnUpdateUnlocked)
    ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

class CtrlToolBarTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ASSERT_TRUE(top.MakeTop(CRect(0, 0, 700, 300), WS_POPUP | WS_VISIBLE));
        top.bar = &bar;
        ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32, 5, 0));
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        // Each image gets its own green value, 0 for image 0 up to 160 for image 4, so a pixel
        // read from the bar tells which image was drawn.
        for (int i = 0; i < 5; ++i) {
            CBitmap b;
            b.CreateCompatibleBitmap(&dc, 16, 16);
            CBitmap* old = dc.SelectObject(&b);
            dc.FillSolidRect(0, 0, 16, 16, RGB(0, 40 * i, 200));
            // The bitmap must be out of the DC before the image list reads it and before it is
            // deleted at the end of the pass.
            dc.SelectObject(old);
            images.Add(&b, CLR_NONE);
        }
        ASSERT_TRUE(bar.CreateEx(&top, TBSTYLE_FLAT | TBSTYLE_LIST, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS));
        bar.GetToolBarCtrl().SetImageList(&images);
        // The separator takes an index of its own, so kSelectAll is button 3 and kClear is button
        // 4.
        const UINT ids[] = {kAuto, kUnlocked, ID_SEPARATOR, kSelectAll, kClear};
        ASSERT_TRUE(bar.SetButtons(ids, 5));
        const wchar_t* texts[] = {L"Enable Auto Select Mode ", L"Unlocked Selection Mode ", nullptr, L"Column: Select All Items ", L"Clear "};
        for (int i = 0; i < 5; ++i) {
            // The separator has no text and must keep the style SetButtons gave it.
            if (!texts[i]) continue;
            bar.SetButtonStyle(i, TBBS_AUTOSIZE | BTNS_SHOWTEXT);
            bar.SetButtonText(i, texts[i]);
        }
        // MFC wants a button at least 7 wider and 6 higher than its image: 16 + 7 = 23 and 16 + 6
        // = 22.
        bar.SetSizes(CSize(23, 22), CSize(16, 16));
        bar.MoveWindow(8, 2, 680, 22);
    }
    void TearDown() override {
        bar.DestroyWindow();
        top.DestroyWindow();
        WindowFixture::TearDown();
    }
    // The point is in the bar's client coordinates, as Click and MoveMouse take it; DragAt needs
    // the window's origin added.
    CPoint Center(int index) {
        CRect r;
        bar.GetItemRect(index, &r);
        return r.CenterPoint();
    }
    CBarOwner top;
    CToolBar bar;
    CImageList images;
};

TEST_F(CtrlToolBarTest, ButtonsLayOutWithTheirText) {
    EXPECT_EQ(bar.GetCount(), 5);
    EXPECT_EQ(bar.GetItemID(3), kSelectAll);
    EXPECT_EQ(bar.GetItemID(2), ID_SEPARATOR);
    EXPECT_EQ(bar.GetButtonText(0), CString(L"Enable Auto Select Mode "));
    // The low byte holds the style; state bits such as TBBS_CHECKED sit in the high word and are
    // masked off.
    EXPECT_EQ(bar.GetButtonStyle(0) & 0xFF, UINT(TBBS_AUTOSIZE | BTNS_SHOWTEXT));
    CRect a, b, sep, clear;
    bar.GetItemRect(0, &a);
    bar.GetItemRect(1, &b);
    bar.GetItemRect(2, &sep);
    bar.GetItemRect(4, &clear);
    EXPECT_EQ(a.Height(), 22);
    EXPECT_EQ(b.left, a.right);
    EXPECT_GT(a.Width(), 23 + 60);          // the text widens it
    EXPECT_LT(clear.Width(), a.Width());    // autosized to its own text
    EXPECT_LT(sep.Width(), 23);
    EXPECT_EQ(bar.CommandToIndex(kClear), 4);
    EXPECT_EQ(bar.CommandToIndex(12345), -1);
    // The image is drawn left of the text.
    const COLORREF image = GetWindowPixel(bar.m_hWnd, a.left + (23 - 16) / 2 + 8, a.top + 11);
    // The sampled point is left + 3 + 8, the middle of a 16 pixel image centred in a 23 pixel
    // button. Green 0 identifies image 0.
    EXPECT_EQ(image, RGB(0, 0, 200));
}

TEST_F(CtrlToolBarTest, ClicksGoToTheOwnerUnlessDisabled) {
    Click(bar.m_hWnd, Center(0));
    Click(bar.m_hWnd, Center(4));
    EXPECT_EQ(top.commands, (std::vector<UINT>{kAuto, kClear}));
    const auto traffic = GetTraffic(top.m_hWnd);
    ASSERT_FALSE(traffic.empty());
    // The last message logged at the owner must be the command, with the bar as its sender.
    EXPECT_EQ(traffic.back().message, WM_COMMAND);
    EXPECT_EQ(traffic.back().from, bar.m_hWnd);
    top.commands.clear();
    bar.GetToolBarCtrl().EnableButton(kAuto, FALSE);
    Click(bar.m_hWnd, Center(0));
    Click(bar.m_hWnd, Center(2));  // the separator
    EXPECT_TRUE(top.commands.empty());
    // Pressed on one button, released on another: nothing.
    DragAt(GetWindowRectOf(bar.m_hWnd).TopLeft() + Center(4), GetWindowRectOf(bar.m_hWnd).TopLeft() + Center(1));
    EXPECT_TRUE(top.commands.empty());
}

TEST_F(CtrlToolBarTest, UpdateHandlersSetStatesOnKickIdle) {
    top.SendMessage(WM_KICKIDLE, 0, 0);
    CToolBarCtrl& ctrl = bar.GetToolBarCtrl();
    EXPECT_FALSE(ctrl.IsButtonEnabled(kAuto));     // its handler said so
    EXPECT_TRUE(ctrl.IsButtonChecked(kUnlocked));  // checked by its handler
    EXPECT_TRUE(ctrl.IsButtonEnabled(kUnlocked));
    EXPECT_FALSE(ctrl.IsButtonEnabled(kSelectAll));  // no handler at all
    EXPECT_TRUE(ctrl.IsButtonEnabled(kClear));       // a command handler only
    // The same states can be read through the bar's style value, where they appear as TBBS_ bits.
    EXPECT_TRUE(bar.GetButtonStyle(0) & TBBS_DISABLED);
    EXPECT_TRUE(bar.GetButtonStyle(1) & TBBS_CHECKED);
    // The handler is asked again on the next idle message, so a button it disabled earlier can
    // come back.
    top.autoEnabled = true;
    top.SendMessage(WM_KICKIDLE, 0, 0);
    EXPECT_TRUE(ctrl.IsButtonEnabled(kAuto));
}

TEST_F(CtrlToolBarTest, TipComesFromTheStringTable) {
    // A prompt may hold two parts split by a newline; the tip is the part after it, or the whole
    // string if there is no newline.
    EXPECT_EQ(ToolTipTextFromPrompt(L"Select every item\nSelect All"), CString(L"Select All"));
    EXPECT_EQ(ToolTipTextFromPrompt(L"Clear All Selections"), CString(L"Clear All Selections"));
    const HWND tips = bar.GetToolBarCtrl().GetToolTipsWindow();
    ASSERT_NE(tips, nullptr);
    MoveMouse(bar.m_hWnd, Center(0));
    MoveMouse(bar.m_hWnd, Center(0) + CPoint(1, 0));
    // The clock goes 10 ms past the delay, and the messages are pumped before the tip is read.
    AdvanceClock(TOOLTIP_INITIAL_DELAY + 10);
    PumpMessages();
    HWND window = nullptr;
    UINT_PTR id = 0;
    CString text;
    ASSERT_TRUE(GetShownTool(tips, &window, &id, &text));
    EXPECT_EQ(window, bar.m_hWnd);
    // A button's tool is registered under its command id, not its index.
    EXPECT_EQ(id, UINT_PTR(kAuto));
    EXPECT_EQ(text, CString(L"Auto Select Recommended"));
}

TEST_F(CtrlToolBarTest, RepositionBarsPutsTheBarOnTop) {
    CLogWnd pane;
    // The pane's id is the one passed to RepositionBars as the leftover window, so it receives the
    // area the bars don't use, whatever its size here.
    ASSERT_TRUE(pane.MakeChild(&top, CRect(0, 0, 10, 10), AFX_IDW_PANE_FIRST));
    top.RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST);
    CRect barRect = GetWindowRectOf(bar.m_hWnd), paneRect = GetWindowRectOf(pane.m_hWnd);
    // Window rectangles are in screen coordinates and must be converted before they are compared
    // with the owner's client area.
    top.ScreenToClient(&barRect);
    top.ScreenToClient(&paneRect);
    // The bar is stretched from the 680 set in SetUp to the client width of 700 and keeps its
    // height of 22; the pane gets the rows from 22 to 300.
    EXPECT_EQ(barRect, CRect(0, 0, 700, 22));
    EXPECT_EQ(paneRect, CRect(0, 22, 700, 300));
    pane.DestroyWindow();
}

TEST_F(CtrlToolBarTest, CheckButtonsToggleOnClick) {
    // This replaces the whole style, so the autosize and text bits have to be repeated beside the
    // check box bit.
    bar.SetButtonStyle(4, TBBS_CHECKBOX | TBBS_AUTOSIZE | BTNS_SHOWTEXT);
    Click(bar.m_hWnd, Center(4));
    EXPECT_TRUE(bar.GetToolBarCtrl().IsButtonChecked(kClear));
    Click(bar.m_hWnd, Center(4));
    EXPECT_FALSE(bar.GetToolBarCtrl().IsButtonChecked(kClear));
    // Switching off sends the command just as switching on does.
    EXPECT_EQ(top.commands, (std::vector<UINT>{kClear, kClear}));
}

}  // namespace
