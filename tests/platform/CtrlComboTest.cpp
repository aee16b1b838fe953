// The drop-down-list combo: owner-drawn field and items, opening, picking and
// cancelling in the platform's notification orders, the closed field's keys
// and wheel, and a subclassed drop list.

#include "WindowTestUtil.h"
#include "foundation/WindowHelpers.h"
#include "platform/ui/CtrlCombo.h"

namespace {

constexpr int IDC_COMBO = 401;

// Records what the combo asks of its owner and answers with sizes and colours that are easy to
// recognise. The field (itemID -1) is 20 high and list items 16. An empty field is black, and item
// n has a blue of 255 - 40n, so item 2 gives 175.
class COwnerCombo : public CComboBox {
public:
    std::vector<UINT> measured;          // itemID of each WM_MEASUREITEM
    // These are copies kept after the call, so their ids, states and data may be read later but
    // not their DC, which is valid only while drawing.
    std::vector<DRAWITEMSTRUCT> drawn;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
        measured.push_back(mis->itemID);
        mis->itemHeight = mis->itemID == UINT(-1) ? 20 : 16;
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        drawn.push_back(*dis);
        CDC* dc = CDC::FromHandle(dis->hDC);
        dc->FillSolidRect(&dis->rcItem, dis->itemID == UINT(-1) ? RGB(0, 0, 0) : RGB(0, 0, 255 - 40 * int(dis->itemID)));
    }
};

// A drop list that answers LB_GETCURSEL with -1 and may swallow button-ups.
WNDPROC g_listSuper = nullptr;
// A window procedure has no object to keep state in, hence the globals. SetUp resets this flag in
// case an earlier test stopped half-way.
bool g_swallowUp = false;
LRESULT SubclassedList(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == LB_GETCURSEL) return -1;
    if (message == WM_LBUTTONUP && g_swallowUp) return 0;
    // Everything else goes to the list's former procedure, so g_listSuper must be set by the time
    // messages arrive.
    return CallWindowProc(g_listSuper, hwnd, message, wParam, lParam);
}

// Notes which window each list box colour request names, then lets the base class supply the
// brush. The empty OnOK and OnCancel keep Enter and Escape from closing the dialog during key
// tests.
class CComboDlg : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    std::vector<HWND> listColours;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
        if (kind == CTLCOLOR_LISTBOX) listColours.push_back(wnd ? wnd->m_hWnd : nullptr);
        return CDialog::OnCtlColor(dc, wnd, kind);
    }
};
BEGIN_MESSAGE_MAP(CComboDlg, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class CtrlComboTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        g_swallowUp = false;
        DialogTemplate t;
        t.id = 9303;
        t.caption = L"Combo";
        t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT;
        t.cx = 200;
        t.cy = 150;
        t.items = {{L"Button", L"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 140, 120, 50, 14}};
        RegisterDialogTemplate(t);
        ASSERT_TRUE(dlg.Create(9303, nullptr));
        // The rectangle runs from y 10 to 210; these 200 pixels become the height of the drop
        // list, not of the field.
        ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                                 CRect(10, 10, 160, 210), &dlg, IDC_COMBO));
        for (int i = 0; i < 4; ++i) {
            combo.AddString(FormatString(L"item %d", i));
            // Data is 100 plus the index, so a test cannot mistake one for the other.
            combo.SetItemData(i, DWORD_PTR(100 + i));
        }
        PumpMessages();
        // Drops the messages caused by creation, so that Codes starts out empty.
        ClearTraffic(dlg.m_hWnd);
    }
    void TearDown() override {
        // The combo's window goes while its parent dialog is still there.
        combo.DestroyWindow();
        WindowFixture::TearDown();
    }
    // The combo's notifications in order of arrival. Focus changes are left out because they
    // depend on where the focus was before, which would blur the sequences being compared.
    std::vector<UINT> Codes() const {
        std::vector<UINT> out;
        for (const TrafficEntry& e : GetTraffic(dlg.m_hWnd))
            if (e.message == WM_COMMAND && e.id == UINT(IDC_COMBO) && e.code != CBN_SETFOCUS && e.code != CBN_KILLFOCUS) out.push_back(e.code);
        return out;
    }
    HWND List() const {
        // The call checks the structure's size field, so it has to be filled in beforehand.
        COMBOBOXINFO info{sizeof(COMBOBOXINFO), {}, {}, 0, nullptr, nullptr, nullptr};
        ::GetComboBoxInfo(combo.m_hWnd, &info);
        return info.hwndList;
    }
    // The list reports item rectangles in its own client coordinates, while ClickAt needs a screen
    // point. With rows of 16 pixels and no scrolling, item 1 spans 16 to 32, so its middle is at
    // 24.
    CPoint ListItemScreen(int index) const {
        RECT r{};
        ::SendMessage(List(), LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
        CPoint p(CRect(r).CenterPoint());
        ::ClientToScreen(List(), &p);
        return p;
    }
    CComboDlg dlg;
    COwnerCombo combo;
};

TEST_F(CtrlComboTest, MeasuresAtCreationAndDrawsTheFieldAsEditItem) {
    // A fixed-height combo measures twice: the field, then one item on behalf of all. The four
    // strings added later bring no further request.
    EXPECT_EQ(combo.measured, (std::vector<UINT>{UINT(-1), 0u}));
    EXPECT_EQ(combo.GetItemHeight(-1), 20);
    EXPECT_EQ(combo.GetItemHeight(0), 16);
    // The window is the field's height; the creation height is the list's.
    EXPECT_EQ(GetWindowRectOf(combo.m_hWnd).Height(), 26);
    // WS_VSCROLL is the drop list's: the field keeps the whole width.
    CRect client;
    combo.GetClientRect(&client);
    EXPECT_EQ(client.Width(), GetWindowRectOf(combo.m_hWnd).Width());
    CRect dropped;
    combo.GetDroppedControlRect(&dropped);
    EXPECT_EQ(dropped.Height(), 200);
    ASSERT_FALSE(combo.drawn.empty());
    EXPECT_EQ(combo.drawn.back().itemID, UINT(-1));
    EXPECT_TRUE(combo.drawn.back().itemState & ODS_COMBOBOXEDIT);
    combo.SetCurSel(2);
    // The new selection is painted when messages are pumped, so the draw record is read after
    // that.
    PumpMessages();
    EXPECT_EQ(combo.drawn.back().itemID, 2u);
    EXPECT_EQ(combo.drawn.back().itemData, ULONG_PTR(102));
    EXPECT_EQ(GetWindowPixel(combo.m_hWnd, 6, 6), RGB(0, 0, 255 - 80));
    // Selection by program sends nothing.
    EXPECT_TRUE(Codes().empty());
}

TEST_F(CtrlComboTest, ClickOpensAndAPickNotifiesInOrder) {
    Click(combo.m_hWnd, CPoint(20, 10));
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_TRUE(::IsWindowVisible(List()));
    // While the list is open the combo holds the mouse capture, which is how it learns of clicks
    // outside.
    EXPECT_EQ(::GetCapture(), combo.m_hWnd);
    EXPECT_EQ(Codes(), std::vector<UINT>{CBN_DROPDOWN});
    // The list asks the dialog for colours through the combo, with its own handle.
    PumpMessages();
    ASSERT_FALSE(dlg.listColours.empty());
    EXPECT_EQ(dlg.listColours.back(), List());
    // The count is taken after the pump, so a higher one later means that the pick itself caused a
    // redraw.
    size_t before = combo.drawn.size();
    ClickAt(ListItemScreen(1));
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_FALSE(::IsWindowVisible(List()));
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(Codes(), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_GT(combo.drawn.size(), before);
}

TEST_F(CtrlComboTest, EscapeAndAClickOutsideCancel) {
    combo.SetCurSel(0);
    combo.SetFocus();
    PressKey(VK_F4);
    EXPECT_TRUE(combo.GetDroppedState());
    // Down moves just the highlight in the open list. Escape drops it, so the selection stays at 0
    // and no CBN_SELCHANGE is sent.
    PressKey(VK_DOWN);
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(Codes(), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    ClearTraffic(dlg.m_hWnd);
    Click(combo.m_hWnd, CPoint(20, 10));
    // A point inside the dialog but clear of both the field and the open list.
    ClickAt(GetWindowRectOf(dlg.m_hWnd).TopLeft() + CPoint(300, 250));
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(Codes(), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    // Keys in the open list, then Enter picks.
    ClearTraffic(dlg.m_hWnd);
    combo.SetFocus();
    PressKey(VK_F4);
    // Starting from item 0, two steps lead to item 2, yet CBN_SELCHANGE comes once, on Enter.
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(Codes(), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
}

TEST_F(CtrlComboTest, ArrowsAndWheelChangeTheClosedField) {
    combo.SetFocus();
    combo.SetCurSel(1);
    PressKey(VK_DOWN);
    EXPECT_EQ(combo.GetCurSel(), 2);
    PressKey(VK_HOME);
    EXPECT_EQ(combo.GetCurSel(), 0);
    PressKey(VK_UP);  // already first: nothing
    // One notch towards the user moves one item down, from 0 to 1.
    Wheel(combo.m_hWnd, CPoint(20, 10), -120);
    EXPECT_EQ(combo.GetCurSel(), 1);
    PressKey(VK_END);
    EXPECT_EQ(combo.GetCurSel(), 3);
    // Four moves took effect: 1 to 2, 2 to 0, 0 to 1 and 1 to 3. Each sends the pair without
    // opening or closing codes, and the Up on the first item adds nothing.
    EXPECT_EQ(Codes(), (std::vector<UINT>{CBN_SELCHANGE, CBN_SELENDOK, CBN_SELCHANGE, CBN_SELENDOK, CBN_SELCHANGE, CBN_SELENDOK,
                                          CBN_SELCHANGE, CBN_SELENDOK}));
}

TEST_F(CtrlComboTest, ASubclassedListDecidesThePick) {
    combo.SetCurSel(2);
    // The former procedure is kept for passing messages on and is put back at the end of the test.
    g_listSuper = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(List(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassedList)));
    // A swallowed button-up keeps the list open.
    g_swallowUp = true;
    Click(combo.m_hWnd, CPoint(20, 10));
    ClickAt(ListItemScreen(1));
    EXPECT_TRUE(combo.GetDroppedState());
    // The combo asks the list through its current procedure: -1 leaves no selection.
    g_swallowUp = false;
    ClickAt(ListItemScreen(1));
    EXPECT_FALSE(combo.GetDroppedState());
    // Item 1 was clicked and item 2 was selected before, so -1 can only be the subclassed list's
    // answer.
    EXPECT_EQ(combo.GetCurSel(), -1);
    PumpMessages();
    EXPECT_EQ(combo.drawn.back().itemID, UINT(-1));
    ::SetWindowLongPtr(List(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_listSuper));
}

TEST_F(CtrlComboTest, ItemsDataAndBadIndexes) {
    EXPECT_EQ(combo.GetCount(), 4);
    EXPECT_EQ(combo.GetItemData(3), DWORD_PTR(103));
    EXPECT_EQ(combo.GetItemData(9), DWORD_PTR(CB_ERR));
    EXPECT_EQ(combo.SetItemData(-1, 5), int(CB_ERR));
    EXPECT_EQ(combo.SetCurSel(7), int(CB_ERR));
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_EQ(combo.DeleteString(10), int(CB_ERR));
    // The search ignores case, and a start of -1 makes it begin with the first item.
    EXPECT_EQ(combo.FindStringExact(-1, L"ITEM 2"), 2);
    EXPECT_EQ(combo.FindString(-1, L"nothing"), int(CB_ERR));
    CString text;
    combo.GetLBText(1, text);
    EXPECT_EQ(text, CString(L"item 1"));
    // The string still holds "item 1" here, so finding it empty shows that a bad index clears it.
    combo.GetLBText(8, text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(::SendMessage(List(), LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(::SendMessage(List(), LB_GETITEMHEIGHT, 0, 0), 16);
    EXPECT_EQ(::SendMessage(List(), LB_GETITEMRECT, 9, 0), LB_ERR);
    combo.SetDroppedWidth(300);
    EXPECT_EQ(combo.GetDroppedWidth(), 300);
    combo.SetCurSel(3);
    // DeleteString returns how many items remain. Removing an entry above the selection shifts it
    // from 3 to 2, so the same entry, with data 103, stays selected.
    EXPECT_EQ(combo.DeleteString(1), 3);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(combo.GetItemData(2), DWORD_PTR(103));
}

}  // namespace

TEST_F(CtrlComboTest, SelectByDataOrFallBack) {
    // Data 102 belongs to index 2. The last argument is an index, used when no entry holds the
    // data, and the result tells which of the two happened.
    EXPECT_TRUE(SelectComboItemByData(&combo, 102, 0));
    EXPECT_EQ(combo.GetCurSel(), 2);
    // No entry holds the data: the fallback entry is selected.
    EXPECT_FALSE(SelectComboItemByData(&combo, 999, 1));
    EXPECT_EQ(combo.GetCurSel(), 1);
    // A null combo is accepted and answered with false.
    EXPECT_FALSE(SelectComboItemByData(nullptr, 102, 0));
}
