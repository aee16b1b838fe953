// Dialogs from templates in code: dialog units at both scales, the creation
// order, keys, modality with drivers and WM_KICKIDLE, nested dialogs and boxes.

#include "TestControls.h"
#include "WindowTestUtil.h"
#include "platform/base/Settings.h"
#include "support/TestTemplates.h"

namespace {

// Runs template dialogs through their real modal loop, with a driver callback standing in for the
// user. A test installs the driver for a template id or class name, calls DoModal, and the driver
// then types, clicks or inspects while the window exists. If the driver returns without ending the
// dialog, or there is none, DoModal ends with IDCANCEL. Controls and templates are registered
// before each test; the DPI setting and the message box handler outlive a dialog, so they are
// reset after it.
class DialogTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        testcontrols::Register();
        RegisterTestTemplates();
    }
    void TearDown() override {
        WindowFixture::TearDown();
        ClearSettingOverride(L"SCREEN_DPI");
        // The nested-dialog test installs a lambda that refers to its own local vector. An empty
        // handler replaces it, so no later box calls into a finished test.
        SetMessageBoxHandler(MessageBoxHandler());
    }
};

// Login dialog that records the order of its messages, how many controls exist at each stage, and
// how often idle and timer handlers run.
class CLoginTestDlg : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    CLoginTestDlg(CWnd* parent = nullptr) : CDialog(IDD_TEST_LOGIN, parent) {}
    CString user, password;
    std::vector<std::string> events;
    // 99 means no size message yet. The template has six controls, so a real count can't be
    // mistaken for it.
    size_t childrenAtSize = 99;
    size_t childrenAtInit = 0;
    bool endInInit = false;
    int kickIdle = 0;
    int ticks = 0;
    // The same two lines serve both directions: members to edits when the dialog opens, edits to
    // members on OK.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Text(pDX, IDC_TEST_USER, user);
        DDX_Text(pDX, IDC_TEST_PASSWORD, password);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        childrenAtInit = GetChildWindows(m_hWnd).size();
        events.push_back("init");
        // Ends the dialog before its loop has started, the case that EndDialogInsideOnInitDialog
        // checks.
        if (endInInit) EndDialog(IDOK);
        return TRUE;
    }
    afx_msg void OnSize(UINT type, int cx, int cy) {
        // Only the first size message counts; later ones may arrive when the controls are there.
        if (childrenAtSize == 99) childrenAtSize = GetChildWindows(m_hWnd).size();
        events.push_back("size");
        CDialog::OnSize(type, cx, cy);
    }
    afx_msg LRESULT OnKickIdle(WPARAM, LPARAM count) {
        ++kickIdle;
        // Counts 0 and 1 return nonzero and ask for another call, count 2 returns zero. One idle
        // period therefore makes three calls.
        return count < 2;  // asks twice for more
    }
    afx_msg void OnTimer(UINT_PTR) { ++ticks; }
};
BEGIN_MESSAGE_MAP(CLoginTestDlg, CDialog)
    ON_WM_SIZE()
    ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
    ON_WM_TIMER()
END_MESSAGE_MAP()

}  // namespace

TEST_F(DialogTest, TemplateRectanglesInPixelsAtBothScales) {
    struct Case {
        int dpi;
        CSize units;
        CRect client;
        CRect edit;
        CRect ok;
    };
    // Horizontal units scale by width / 4 and vertical ones by height / 8, rounded to nearest. A
    // client width of 221 units gives 221 * 6 / 4 = 331.5, so 332, and 221 * 9 / 4 = 497.25, so
    // 497. The unit height goes from 12 to 17, not 18, so the larger dialog isn't simply 1.5 times
    // the smaller.
    const Case cases[] = {
        {96, CSize(6, 12), CRect(0, 0, 332, 92), CRect(74, 21, 214, 42), CRect(246, 21, 321, 42)},
        {144, CSize(9, 17), CRect(0, 0, 497, 130), CRect(110, 30, 319, 60), CRect(369, 30, 482, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        // Has to come before the base units are asked for and the dialog is created, as both
        // depend on the DPI.
        SetSettingOverride(L"SCREEN_DPI", FormatString(L"%d", c.dpi));
        EXPECT_EQ(DialogBaseUnits(L"MS Shell Dlg", 8), c.units);
        CRect seenClient, seenEdit, seenOk;
        SetDialogDriver(IDD_TEST_LOGIN, [&](CDialog& d) {
            // The rectangles are read inside the driver because the window is gone once DoModal
            // returns.
            d.GetClientRect(&seenClient);
            seenEdit = GetWindowRectOf(d.GetDlgItem(IDC_TEST_USER)->m_hWnd);
            seenOk = GetWindowRectOf(d.GetDlgItem(IDOK)->m_hWnd);
            // Window rectangles are in screen coordinates; converting them makes the result
            // independent of where the dialog was placed.
            d.ScreenToClient(&seenEdit);
            d.ScreenToClient(&seenOk);
        });
        CLoginTestDlg dlg;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(seenClient, c.client);
        EXPECT_EQ(seenEdit, c.edit);
        EXPECT_EQ(seenOk, c.ok);
    }
}

TEST_F(DialogTest, SizeComesBeforeTheControlsAndInitAfterThem) {
    CLoginTestDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The first WM_SIZE arrives while the dialog has no controls, so a size handler that looks up
    // a control must cope with finding none.
    EXPECT_EQ(dlg.childrenAtSize, 0u);
    EXPECT_EQ(dlg.childrenAtInit, 6u);
    ASSERT_GE(dlg.events.size(), 2u);
    EXPECT_EQ(dlg.events[0], "size");
    EXPECT_EQ(dlg.events[1], "init");
}

TEST_F(DialogTest, ADriverTypesAndPressesEnterForOk) {
    SetDialogDriver(IDD_TEST_LOGIN, [](CDialog& d) {
        // The first tab stop has the focus.
        EXPECT_EQ(GetFocus(), d.GetDlgItem(IDC_TEST_USER)->m_hWnd);
        TypeText(L"jane");
        PressKey(VK_TAB);
        EXPECT_EQ(GetFocus(), d.GetDlgItem(IDC_TEST_PASSWORD)->m_hWnd);
        TypeText(L"s3cret");
        // The password edit has the focus, so Enter goes to the default button, OK.
        PressKey(VK_RETURN);
    });
    CLoginTestDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The members are filled on OK while the edits still exist; the window itself is gone by now.
    EXPECT_EQ(dlg.user, L"jane");
    EXPECT_EQ(dlg.password, L"s3cret");
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(GetModalDialogLog(), (std::vector<UINT>{IDD_TEST_LOGIN}));
}

TEST_F(DialogTest, TabCyclesAndShiftTabGoesBack) {
    SetDialogDriver(IDD_TEST_LOGIN, [](CDialog& d) {
        const HWND user = d.GetDlgItem(IDC_TEST_USER)->m_hWnd;
        const HWND ok = d.GetDlgItem(IDOK)->m_hWnd;
        const HWND cancel = d.GetDlgItem(IDCANCEL)->m_hWnd;
        // The tab order is user, password, OK, Cancel. Going back from the first stop wraps to the
        // last.
        PressKey(VK_TAB, KEYMOD_SHIFT);
        EXPECT_EQ(GetFocus(), cancel);
        PressKey(VK_TAB);
        EXPECT_EQ(GetFocus(), user);
        PressKey(VK_TAB);
        PressKey(VK_TAB);
        EXPECT_EQ(GetFocus(), ok);
        // Enter on a focused push button presses that button.
        PressKey(VK_TAB);
        // The focus is on Cancel here. The IDCANCEL result shows that a focused button takes Enter
        // ahead of the default button.
        PressKey(VK_RETURN);
    });
    CLoginTestDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, EscapeAndTheCloseBoxCancel) {
    SetDialogDriver(IDD_TEST_LOGIN, [](CDialog&) { PressKey(VK_ESCAPE); });
    CLoginTestDlg a;
    EXPECT_EQ(a.DoModal(), IDCANCEL);
    EXPECT_EQ(a.kickIdle > 0, true);

    // The close box is a click on the caption's right end.
    SetDialogDriver(IDD_TEST_LOGIN, [](CDialog& d) {
        CRect r;
        d.GetWindowRect(&r);
        const int f = GetSystemMetrics(SM_CXDLGFRAME);
        // Aims at the middle of the box: in from the right edge by the frame, 2 pixels and half a
        // caption height, and down by the frame and half a caption height. The hit test confirms
        // the aim before the click.
        const CPoint closeBox(r.right - f - 2 - GetSystemMetrics(SM_CYCAPTION) / 2, r.top + f + GetSystemMetrics(SM_CYCAPTION) / 2);
        EXPECT_EQ(SendMessage(d.m_hWnd, WM_NCHITTEST, 0, PointToLParam(closeBox)), HTCLOSE);
        ClickAt(closeBox);
        // The click is handled before ClickAt returns, so the dialog has already ended inside the
        // driver.
        EXPECT_FALSE(d.ContinueModal());
    });
    CLoginTestDlg b;
    b.user = L"keep";
    EXPECT_EQ(b.DoModal(), IDCANCEL);
    EXPECT_EQ(b.user, L"keep");
}

TEST_F(DialogTest, WithoutADriverTheQueueIsHandledThenCancel) {
    CLogWnd owner;
    ASSERT_TRUE(owner.MakeTop(CRect(0, 0, 800, 600)));
    CLoginTestDlg dlg(&owner);
    dlg.events.clear();
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Idle asked three times: twice answered "more", once done.
    EXPECT_EQ(dlg.kickIdle, 3);
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(DialogTest, EndDialogInsideOnInitDialog) {
    CLoginTestDlg dlg;
    dlg.endInInit = true;
    int driven = 0;
    SetDialogDriver(IDD_TEST_LOGIN, [&](CDialog&) { ++driven; });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // A dialog ended during OnInitDialog never reaches its driver, and DoModal still returns the
    // code given to EndDialog.
    EXPECT_EQ(driven, 0);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(DialogTest, TheOwnerIsDisabledDuringAndEnabledAfter) {
    CLogWnd owner, child;
    ASSERT_TRUE(owner.MakeTop(CRect(0, 0, 800, 600)));
    ASSERT_TRUE(child.MakeChild(&owner, CRect(650, 450, 750, 550), 5));
    bool disabledDuring = false;
    SetDialogDriver(IDD_TEST_LOGIN, [&](CDialog& d) {
        disabledDuring = !owner.IsWindowEnabled();
        // The dialog was given the child as parent, but it is owned by the child's top-level
        // window, and that is the window disabled.
        EXPECT_EQ(GetParent(d.m_hWnd), owner.m_hWnd);
        // A click on the disabled owner is refused with a beep.
        Click(child.m_hWnd, CPoint(5, 5));
        EXPECT_EQ(GetMessageBeepCount(), 1);
        PressKey(VK_RETURN);
    });
    CLoginTestDlg dlg(&child);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(disabledDuring);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(GetActiveWindow(), owner.m_hWnd);
    EXPECT_EQ(child.Count(WM_LBUTTONDOWN), 0u);
}

TEST_F(DialogTest, DriversMayOpenNestedDialogsAndBoxes) {
    std::vector<MessageBoxRequest> boxes;
    SetMessageBoxHandler([&](const MessageBoxRequest& box) {
        boxes.push_back(box);
        // The returned value is the button that MessageBox reports, here Yes.
        return IDYES;
    });
    int inner = 0;
    SetDialogDriver(IDD_TEST_SIZABLE, [&](CDialog& d) {
        ++inner;
        EXPECT_EQ(d.MessageBox(L"Replace it?", L"Question", MB_YESNO), IDYES);
        PressKey(VK_RETURN);
    });
    SetDialogDriver(IDD_TEST_LOGIN, [&](CDialog& outer) {
        CDialog nested(IDD_TEST_SIZABLE, &outer);
        EXPECT_EQ(nested.DoModal(), IDOK);
        // Closing the nested dialog must enable the outer one again, or the Escape below would
        // have no usable dialog to act on.
        EXPECT_TRUE(outer.IsWindowEnabled());
        PressKey(VK_ESCAPE);
    });
    CLoginTestDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(inner, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Replace it?");
    EXPECT_EQ(boxes[0].style, UINT(MB_YESNO));
    EXPECT_NE(boxes[0].owner, nullptr);
    // Dialogs are logged in the order they open, so the outer one comes first although it closes
    // last.
    EXPECT_EQ(GetModalDialogLog(), (std::vector<UINT>{IDD_TEST_LOGIN, IDD_TEST_SIZABLE}));
}

TEST_F(DialogTest, TimersRunInsideTheModalLoop) {
    SetDialogDriver(IDD_TEST_LOGIN, [](CDialog& d) {
        // The clock moves only when told to. Each 20 ms step makes the timer due once and is
        // pumped before the next, because on Windows overdue ticks merge into one. Two steps give
        // two ticks.
        d.SetTimer(3, 20);
        AdvanceClock(20);
        PumpMessages();
        AdvanceClock(20);
        PumpMessages();
    });
    CLoginTestDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.ticks, 2);
}

TEST_F(DialogTest, ADriverByRunTimeClassName) {
    class CNamed : public CDialog {
    public:
        CNamed() : CDialog(IDD_TEST_LOGIN) {}
    };
    int byTemplate = 0;
    SetDialogDriver(IDD_TEST_LOGIN, [&](CDialog&) { ++byTemplate; });
    int byClass = 0;
    // CNamed declares no run-time class of its own, so it reports that of its base, "CDialog". A
    // driver found by class name is used ahead of the one for the template.
    SetDialogDriver("CDialog", [&](CDialog& d) {
        ++byClass;
        d.EndDialog(IDOK);
    });
    CNamed dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(byClass, 1);
    EXPECT_EQ(byTemplate, 0);
    EXPECT_EQ(CDialog(4242).DoModal(), -1);  // no such template
}

TEST_F(DialogTest, DefaultIdMovesWithSetDefId) {
    SetDialogDriver(IDD_TEST_LOGIN, [](CDialog& d) {
        // The low word of the result is the id; on Windows the high word holds a flag, so the
        // whole value can't be compared.
        EXPECT_EQ(LOWORD(d.GetDefID()), UINT(IDOK));
        d.SetDefID(IDCANCEL);
        EXPECT_EQ(LOWORD(d.GetDefID()), UINT(IDCANCEL));
        const DWORD okStyle = DWORD(GetWindowLongPtr(d.GetDlgItem(IDOK)->m_hWnd, GWL_STYLE));
        // Moving the default must also take the default style off the old button.
        EXPECT_EQ(okStyle & BS_TYPEMASK, DWORD(BS_PUSHBUTTON));
        PressKey(VK_RETURN);  // from the edit: the default button
    });
    CLoginTestDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, ModelessChildDialog) {
    DialogTemplate child;
    child.id = 9150;
    child.style = WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT;
    child.x = 10;
    child.y = 10;
    child.cx = 100;
    child.cy = 50;
    child.items = {{L"TestEdit", L"", 5, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 5, 5, 50, 14}};
    RegisterDialogTemplate(child);
    CLogWnd top;
    // A popup without caption or border has its client area at its window origin, here 0, 0. The
    // page's screen position therefore equals its offset in the parent.
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 400, 300), WS_POPUP | WS_VISIBLE));
    CDialog page;
    ASSERT_TRUE(page.Create(9150, &top));
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_EQ(page.GetParent(), &top);
    const CSize u = DialogBaseUnits(L"MS Shell Dlg", 8);
    CRect r;
    page.GetWindowRect(&r);
    // With units of 6 by 12, 10 units across give 10 * 6 / 4 = 15 pixels and 10 down give 10 * 12
    // / 8 = 15.
    EXPECT_EQ(r.TopLeft(), CPoint(MulDiv(10, u.cx, 4), MulDiv(10, u.cy, 8)));
    EXPECT_NE(page.GetDlgItem(5), nullptr);
}
