// Static and button controls in a dialog, driven by injected input: their
// notifications, states and pixels, and the flat image button.

#include <algorithm>

#include "WindowTestUtil.h"
#include "platform/base/Settings.h"
#include "platform/draw/ImageList.h"
#include "platform/ui/CtrlButton.h"

namespace {

constexpr int IDC_LEFT = 201, IDC_CENTER = 202, IDC_RIGHT = 203, IDC_PREFIX = 204, IDC_NOPREFIX = 205;
constexpr int IDC_NOTIFY = 206, IDC_PUSH = 210, IDC_CHECK = 211, IDC_PLAINCHECK = 212, IDC_OWNER = 213, IDC_ST = 214;

// The first three statics share text and width, so that any difference in where their ink lies
// comes from the alignment style. The two ampersand rows likewise differ in prefix handling. SetUp
// registers the template under its id, by which the dialog is then created.
DialogTemplate ControlsTemplate() {
    DialogTemplate t;
    t.id = 9301;
    t.caption = L"Buttons";
    t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT;
    t.cx = 240;
    t.cy = 160;
    t.items = {
        {L"Static", L"Ab", IDC_LEFT, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 5, 5, 100, 10},
        {L"Static", L"Ab", IDC_CENTER, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 5, 17, 100, 10},
        {L"Static", L"Ab", IDC_RIGHT, WS_CHILD | WS_VISIBLE | SS_RIGHT, 0, 5, 29, 100, 10},
        {L"Static", L"&&&&&&", IDC_PREFIX, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 5, 41, 100, 10},
        {L"Static", L"&&&&&&", IDC_NOPREFIX, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 5, 53, 100, 10},
        {L"Static", L"Notify", IDC_NOTIFY, WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 5, 65, 100, 10},
        {L"Button", L"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 120, 5, 50, 14},
        {L"Button", L"Push", IDC_PUSH, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 120, 25, 50, 14},
        {L"Button", L"Check", IDC_CHECK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 120, 45, 60, 10},
        {L"Button", L"Plain", IDC_PLAINCHECK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX, 0, 120, 60, 60, 10},
        {L"Button", L"Owner", IDC_OWNER, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW | BS_FLAT, 0, 120, 75, 50, 14},
        {L"Button", L"Search", IDC_ST, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 120, 95, 80, 20},
    };
    return t;
}

// A 16 x 16 bitmap: a white surround with a red square in the middle.
HBITMAP MakeKeyedBitmap() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 16;
    // A negative height makes the rows run from the top down, so index y * 16 + x counts from the
    // top left corner.
    info.bmiHeader.biHeight = -16;
    info.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel is one uint32_t and rows need no padding, which the plain indexing
    // below depends on.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* p = static_cast<uint32_t*>(bits);
    // The red square covers 4 to 11 in both directions. Later checks read (8, 8) for the image and
    // (1, 1) for the surround that is keyed out.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) p[y * 16 + x] = (x >= 4 && x < 12 && y >= 4 && y < 12) ? 0xFFFF0000u : 0xFFFFFFFFu;
    // The caller owns the bitmap and has to delete it.
    return bitmap;
}

// Stands in for an owner-drawn button: it keeps the state flags of every draw request and paints
// red while pressed, blue otherwise, so a test can compare the reported state with what reached
// the screen.
class COwnerButton : public CButton {
public:
    std::vector<UINT> states;
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        states.push_back(dis->itemState);
        CDC* dc = CDC::FromHandle(dis->hDC);
        dc->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 0, 255));
    }
};

// Stays open on Enter and Escape, so that the keys can be tested.
class CKeepOpenDlg : public CDialog {
public:
    void OnOK() override {}
    void OnCancel() override {}
};

// Builds the dialog afresh for each test. Input goes in through the window helpers, and results
// are read back from the recorded messages with Commands or from the screen with InkColumns and
// GetWindowPixel.
class CtrlButtonTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        RegisterDialogTemplate(ControlsTemplate());
        ASSERT_TRUE(dlg.Create(9301, nullptr));
        // Lets the first painting finish, so that tests can read pixels straight away.
        PumpMessages();
    }
    void TearDown() override {
        ClearSettingOverride(L"SCREEN_DPI");
        WindowFixture::TearDown();
    }
    HWND Item(int id) const { return ::GetDlgItem(dlg.m_hWnd, id); }
    // Client coordinates, as Click takes them. ButtonDownAt and ButtonUpAt take screen points, so
    // tests using those start from the window rectangle instead.
    CPoint Center(int id) const { return GetClientRectOf(Item(id)).CenterPoint(); }
    // Codes of the WM_COMMAND the dialog got from the control.
    std::vector<UINT> Commands(int id) const {
        std::vector<UINT> out;
        // The record keeps growing, so a test that checks several inputs in turn calls
        // ClearTraffic between them.
        for (const TrafficEntry& e : GetTraffic(dlg.m_hWnd))
            if (e.message == WM_COMMAND && e.id == UINT(id)) out.push_back(e.code);
        return out;
    }
    // The columns of a control holding pixels other than its background.
    static std::pair<int, int> InkColumns(HWND hwnd, COLORREF background) {
        const CRect r = GetClientRectOf(hwnd);
        // A control without any ink yields {-1, -1}; ink in columns 3 to 9 yields {3, 9}.
        int first = -1, last = -1;
        for (int x = 0; x < r.Width(); ++x)
            for (int y = 0; y < r.Height(); ++y)
                if (GetWindowPixel(hwnd, x, y) != background) {
                    if (first < 0) first = x;
                    last = x;
                    // One differing pixel settles the column, so the rest of it is skipped.
                    break;
                }
        return {first, last};
    }
    CKeepOpenDlg dlg;
};

TEST_F(CtrlButtonTest, StaticAlignsTextAndHandlesPrefixes) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int width = GetClientRectOf(Item(IDC_LEFT)).Width();
    const auto left = InkColumns(Item(IDC_LEFT), face);
    const auto center = InkColumns(Item(IDC_CENTER), face);
    const auto right = InkColumns(Item(IDC_RIGHT), face);
    // A blank control would give -1 and slip through the upper bound that follows, so ink is
    // required first.
    ASSERT_GE(left.first, 0);
    EXPECT_LE(left.first, 2);
    EXPECT_NEAR((center.first + center.second) / 2, width / 2, 2);
    EXPECT_GE(right.second, width - 3);
    // "&&&&&&" shows three ampersands with prefixes, six without.
    const auto prefixed = InkColumns(Item(IDC_PREFIX), face);
    const auto raw = InkColumns(Item(IDC_NOPREFIX), face);
    // With an advance of a and a side gap of b, three characters span 3a - b and six span 6a - b.
    // Twice the first is 6a - 2b, so the two sides differ by about b, which the tolerance of 4
    // pixels absorbs.
    EXPECT_NEAR(double(raw.second - raw.first), 2.0 * (prefixed.second - prefixed.first), 4.0);
}

TEST_F(CtrlButtonTest, StaticIsTransparentToClicksUnlessNotify) {
    Click(Item(IDC_LEFT), Center(IDC_LEFT));
    EXPECT_TRUE(Commands(IDC_LEFT).empty());
    // Hit testing passes through a static without SS_NOTIFY, so the point belongs to the dialog
    // beneath it.
    EXPECT_EQ(::WindowFromPoint(GetWindowRectOf(Item(IDC_LEFT)).CenterPoint()), dlg.m_hWnd);
    Click(Item(IDC_NOTIFY), Center(IDC_NOTIFY));
    EXPECT_EQ(Commands(IDC_NOTIFY), std::vector<UINT>{STN_CLICKED});
}

TEST_F(CtrlButtonTest, StaticIconIsKeptAndReturned) {
    CStatic icon;
    ASSERT_TRUE(icon.Create(L"", WS_CHILD | WS_VISIBLE | SS_ICON, CRect(300, 5, 340, 45), &dlg, 220));
    const HBITMAP image = MakeKeyedBitmap();
    const HICON first = CreateIconFromBitmap(image);
    ASSERT_NE(first, nullptr);
    // SetIcon returns the icon it replaces, and null when there was none. The static does not take
    // ownership, so the test destroys the icon after getting it back.
    EXPECT_EQ(icon.SetIcon(first), nullptr);
    EXPECT_EQ(icon.GetIcon(), first);
    EXPECT_EQ(icon.SetIcon(nullptr), first);
    DestroyIcon(first);
    DeleteObject(image);
}

TEST_F(CtrlButtonTest, ClickSpaceAndBmClickGiveOneClickEach) {
    Click(Item(IDC_PUSH), Center(IDC_PUSH));
    EXPECT_EQ(Commands(IDC_PUSH), std::vector<UINT>{BN_CLICKED});
    // The click also moved the focus here, which is why the space bar below reaches this button.
    EXPECT_EQ(::GetFocus(), Item(IDC_PUSH));
    ClearTraffic(dlg.m_hWnd);
    PressKey(VK_SPACE);
    EXPECT_EQ(Commands(IDC_PUSH), std::vector<UINT>{BN_CLICKED});
    ClearTraffic(dlg.m_hWnd);
    ::SendMessage(Item(IDC_PUSH), BM_CLICK, 0, 0);
    EXPECT_EQ(Commands(IDC_PUSH), std::vector<UINT>{BN_CLICKED});
    // A press dragged off the button and released outside is no click.
    ClearTraffic(dlg.m_hWnd);
    // The end point is negative in client coordinates, so the release happens above and to the
    // left of the button.
    Drag(Item(IDC_PUSH), Center(IDC_PUSH), CPoint(-30, -30));
    EXPECT_TRUE(Commands(IDC_PUSH).empty());
    ::EnableWindow(Item(IDC_PUSH), FALSE);
    Click(Item(IDC_PUSH), Center(IDC_PUSH));
    ::SendMessage(Item(IDC_PUSH), BM_CLICK, 0, 0);
    // The record was still empty after the drag, so this covers both the mouse click and BM_CLICK
    // on the disabled button.
    EXPECT_TRUE(Commands(IDC_PUSH).empty());
}

TEST_F(CtrlButtonTest, EnterGoesToTheDefaultButtonAndSetDefIdMovesTheFrame) {
    ::SetFocus(Item(IDC_CHECK));
    // The focused check box is no push button, so Enter falls to the dialog's default button. The
    // dialog's empty OnOK keeps it open for the rest of the test.
    PressKey(VK_RETURN);
    EXPECT_EQ(Commands(IDOK), std::vector<UINT>{BN_CLICKED});
    dlg.SetDefID(IDC_PUSH);
    PumpMessages();
    // The button type sits in the low style bits, so the other styles are masked off before
    // comparing.
    EXPECT_EQ(DWORD(::GetWindowLongPtr(Item(IDC_PUSH), GWL_STYLE)) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(DWORD(::GetWindowLongPtr(Item(IDOK), GWL_STYLE)) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(::SendMessage(Item(IDC_PUSH), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, LRESULT(DLGC_DEFPUSHBUTTON));
    // The default frame is the window-frame colour at the button's edge.
    EXPECT_EQ(GetWindowPixel(Item(IDC_PUSH), 0, 5), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_NE(GetWindowPixel(Item(IDOK), 0, 5), GetSysColor(COLOR_WINDOWFRAME));
}

TEST_F(CtrlButtonTest, CheckBoxesToggleByClickAndSpace) {
    CButton checkBox;
    ASSERT_TRUE(checkBox.SubclassDlgItem(IDC_CHECK, &dlg));
    CButton* check = &checkBox;
    EXPECT_EQ(check->GetCheck(), BST_UNCHECKED);
    // The point lies near the left edge, on the box itself. The click also takes the focus, which
    // the space bar below needs.
    Click(Item(IDC_CHECK), CPoint(4, 4));
    EXPECT_EQ(check->GetCheck(), BST_CHECKED);
    PressKey(VK_SPACE);
    EXPECT_EQ(check->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(Commands(IDC_CHECK), (std::vector<UINT>{BN_CLICKED, BN_CLICKED}));
    dlg.CheckDlgButton(IDC_CHECK, BST_CHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_CHECK), BST_CHECKED);
    // BS_CHECKBOX reports the click and leaves the state to its owner.
    Click(Item(IDC_PLAINCHECK), CPoint(4, 4));
    EXPECT_EQ(::SendMessage(Item(IDC_PLAINCHECK), BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    EXPECT_EQ(Commands(IDC_PLAINCHECK), std::vector<UINT>{BN_CLICKED});
    // Push buttons have no check state.
    ::SendMessage(Item(IDC_PUSH), BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(::SendMessage(Item(IDC_PUSH), BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    // The control belongs to the dialog while the wrapper is a local, so the two are parted before
    // the wrapper is destroyed.
    checkBox.UnsubclassWindow();
}

TEST_F(CtrlButtonTest, OwnerDrawReflectsStatesToDrawItem) {
    COwnerButton owner;
    ASSERT_TRUE(owner.SubclassDlgItem(IDC_OWNER, &dlg));
    // The first painting happened in SetUp, before this object was attached, so a new one is
    // forced to get a record.
    owner.Invalidate();
    PumpMessages();
    // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
    // drawn.
    ASSERT_FALSE(owner.states.empty());
    EXPECT_EQ(owner.states.back() & (ODS_SELECTED | ODS_FOCUS | ODS_DISABLED), 0u);
    EXPECT_EQ(GetWindowPixel(owner.m_hWnd, 5, 5), RGB(0, 0, 255));
    // Press and release are sent separately so that the pressed state can be seen in between.
    ButtonDownAt(GetWindowRectOf(owner.m_hWnd).CenterPoint());
    PumpMessages();
    EXPECT_EQ(owner.states.back() & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);
    EXPECT_EQ(GetWindowPixel(owner.m_hWnd, 5, 5), RGB(255, 0, 0));
    ButtonUpAt(GetWindowRectOf(owner.m_hWnd).CenterPoint());
    EXPECT_EQ(Commands(IDC_OWNER), std::vector<UINT>{BN_CLICKED});
    owner.EnableWindow(FALSE);
    PumpMessages();
    EXPECT_TRUE(owner.states.back() & ODS_DISABLED);
    owner.UnsubclassWindow();
}

// Adds a CButtonST over one of the dialog's buttons, with an image and a different background
// colour for each of the normal, hover and focus states. A single keyed-out image pixel then tells
// which state was painted.
class CtrlButtonSTTest : public CtrlButtonTest {
protected:
    void SetUp() override {
        CtrlButtonTest::SetUp();
        ASSERT_TRUE(st.SubclassDlgItem(IDC_ST, &dlg));
        bitmap = MakeKeyedBitmap();
        ASSERT_TRUE(st.SetBitmaps(bitmap, RGB(255, 255, 255)));
        st.SetColor(CButtonST::BTNST_COLOR_BK_OUT, RGB(0, 200, 0));
        st.SetColor(CButtonST::BTNST_COLOR_BK_IN, RGB(200, 200, 0));
        st.SetColor(CButtonST::BTNST_COLOR_BK_FOCUS, RGB(0, 0, 200));
        PumpMessages();
        // In a client area 30 pixels high, (30 - 6 - 16) / 2 = 4, so the 16 pixel image would
        // start at 3 + 4 = 7.
        const CRect r = GetClientRectOf(st.m_hWnd);
        // The image sits 3 pixels in, centred vertically.
        imageTop = 3 + (r.Height() - 6 - 16) / 2;
    }
    void TearDown() override {
        // The window goes before the bitmap, so the image is not deleted while the button could
        // still paint with it. The dialog comes last.
        st.DestroyWindow();
        DeleteObject(bitmap);
        CtrlButtonTest::TearDown();
    }
    COLORREF ImagePixel(int x, int y) { return GetWindowPixel(st.m_hWnd, 3 + x, imageTop + y); }
    CButtonST st;
    HBITMAP bitmap = nullptr;
    int imageTop = 0;
};

TEST_F(CtrlButtonSTTest, KeysTheTransparentColourAndTracksHover) {
    // The template asks for BS_PUSHBUTTON; attaching the object has turned the button into an
    // owner-drawn one.
    EXPECT_EQ(st.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_EQ(ImagePixel(8, 8), RGB(255, 0, 0));
    EXPECT_EQ(ImagePixel(1, 1), RGB(0, 200, 0));
    // This point lies to the right of the image, which ends at column 18, so hovering counts for
    // the whole button.
    MoveMouse(st.m_hWnd, CPoint(40, 10));
    EXPECT_TRUE(st.IsHovering());
    EXPECT_EQ(ImagePixel(1, 1), RGB(200, 200, 0));
    MoveMouse(dlg.m_hWnd, CPoint(2, 2));
    EXPECT_FALSE(st.IsHovering());
    EXPECT_EQ(ImagePixel(1, 1), RGB(0, 200, 0));
    // The mouse has already left, so the focus colour is seen without hover in play.
    st.SetFocus();
    PumpMessages();
    EXPECT_EQ(ImagePixel(1, 1), RGB(0, 0, 200));
    EXPECT_FALSE(st.SetColor(6, 0));
}

TEST_F(CtrlButtonSTTest, GreysADisabledImageUnlessSwitchedOff) {
    st.EnableWindow(FALSE);
    PumpMessages();
    const COLORREF grey = ImagePixel(8, 8);
    // Equal red, green and blue means grey, whatever shade the button picks.
    EXPECT_EQ(GetRValue(grey), GetGValue(grey));
    EXPECT_EQ(GetGValue(grey), GetBValue(grey));
    EXPECT_NE(grey, RGB(255, 0, 0));
    st.SetShowDisabledBitmap(FALSE);
    PumpMessages();
    EXPECT_EQ(ImagePixel(8, 8), RGB(255, 0, 0));
    // Disabled: no hover colour and no click.
    Click(st.m_hWnd, CPoint(40, 10));
    EXPECT_TRUE(Commands(IDC_ST).empty());
}

TEST_F(CtrlButtonSTTest, LoadsABitmapResource) {
    EXPECT_TRUE(st.SetBitmaps(9161, RGB(255, 255, 255)));
    // An id without a bitmap resource makes SetBitmaps fail.
    EXPECT_FALSE(st.SetBitmaps(UINT(65000), RGB(255, 255, 255)));
    CButtonST made;
    ASSERT_TRUE(made.Create(L"New", WS_CHILD | WS_VISIBLE, CRect(300, 100, 380, 130), &dlg, 3241));
    EXPECT_EQ(made.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    Click(made.m_hWnd, CPoint(10, 10));
    EXPECT_EQ(Commands(3241), std::vector<UINT>{BN_CLICKED});
}

// Runs without the fixture, so it switches the virtual clock, clears leftover windows and resets
// the DPI override by itself.
TEST(CtrlButtonScaleTest, CheckBoxGrowsWithTheScale) {
    UseVirtualClock(true);
    DestroyAllWindows();
    for (int dpi : {96, 144}) {
        SetSettingOverride(L"SCREEN_DPI", CString(std::to_string(dpi)));
        CWnd top;
        // The parent's brush has the same face colour that the count below treats as background.
        ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_BTNFACE)), L"", WS_POPUP | WS_VISIBLE,
                                 0, 0, 200, 100, nullptr, nullptr));
        CButton box;
        ASSERT_TRUE(box.Create(L"", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, 100, 40), &top, 1));
        // The box's darkest column edge: count the rows of its frame at x = 1.
        int rows = 0;
        // Each comparison adds 0 or 1. With an empty caption, the box is what remains to be
        // counted.
        for (int y = 0; y < 40; ++y) rows += GetWindowPixel(box.m_hWnd, 1, y) != GetSysColor(COLOR_BTNFACE);
        // 13 pixels at 96 DPI become 19.5 at 144, rounded up to 20.
        EXPECT_EQ(rows, dpi == 96 ? 13 : 20) << dpi;
        box.DestroyWindow();
        top.DestroyWindow();
    }
    ClearSettingOverride(L"SCREEN_DPI");
    DestroyAllWindows();
    UseVirtualClock(false);
}

}  // namespace
