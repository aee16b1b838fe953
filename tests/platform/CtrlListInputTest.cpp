// The report list driven as a user drives it: clicks with Ctrl and Shift,
// keys, check boxes, the wheel; its notifications with their structures;
// text and image callbacks; hit tests and rectangles; sorting; deletion.

#include <algorithm>
#include <optional>
#include <random>

#include "WindowTestUtil.h"
#include "platform/base/Settings.h"
#include "platform/ui/CtrlList.h"

namespace {

// A parent that keeps a copy of every notification and may answer some.
class NotifyParent : public CWnd {
public:
    // A flat copy of the fields that the tests compare, as the sender's structure is gone once the
    // message returns. Fields that a code does not carry keep their defaults.
    struct Note {
        UINT code;
        HWND from;
        int item;
        int sub;
        UINT newState;
        UINT oldState;
        UINT keyFlags;
        WORD key;
        int width;  // HDN_*: the HDITEM width; -1 without one
        int widthNow;  // HDN_ENDTRACK: column 0's width read by the handler
    };
    std::vector<Note> notes;
    // An engaged result is returned to the sender as the parent's answer, while an empty one lets
    // the message go on to the base class. Refusals and callback texts are both supplied this way.
    std::function<std::optional<LRESULT>(NMHDR*)> answer;
    // Needed for reading the column width inside the handler. SetUp points it at the fixture's
    // list before that list has a window.
    CListCtrl* list = nullptr;

    BOOL Make(const CRect& r) {
        return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, nullptr, GetSysColorBrush(COLOR_WINDOW)), L"", WS_POPUP | WS_VISIBLE,
                        r.left, r.top, r.Width(), r.Height(), nullptr, nullptr);
    }
    std::vector<Note> Of(UINT code) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            if (n.code == code) out.push_back(n);
        return out;
    }
    // Keeps the order of arrival across different codes, so a test can check sequence and count in
    // one comparison.
    std::vector<UINT> Codes(std::initializer_list<UINT> wanted) const {
        std::vector<UINT> out;
        for (const Note& n : notes)
            if (std::find(wanted.begin(), wanted.end(), n.code) != wanted.end()) out.push_back(n.code);
        return out;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY && lParam) {
            auto* h = reinterpret_cast<NMHDR*>(lParam);
            Note n{h->code, h->hwndFrom, -1, -1, 0, 0, 0, 0, -1, -1};
            // The code decides which structure lies behind the header. Reading a smaller one as
            // NMLISTVIEW would run past its end, so a new code needs its own branch or a matching
            // one.
            if (h->code == LVN_ITEMCHANGED || h->code == LVN_DELETEITEM || h->code == LVN_DELETEALLITEMS || h->code == LVN_COLUMNCLICK) {
                const auto* nm = reinterpret_cast<NMLISTVIEW*>(h);
                n.item = nm->iItem;
                n.sub = nm->iSubItem;
                n.newState = nm->uNewState;
                n.oldState = nm->uOldState;
            } else if (h->code == NM_CLICK || h->code == NM_DBLCLK || h->code == NM_RCLICK) {
                const auto* nm = reinterpret_cast<NMITEMACTIVATE*>(h);
                n.item = nm->iItem;
                n.sub = nm->iSubItem;
                n.keyFlags = nm->uKeyFlags;
            } else if (h->code == LVN_KEYDOWN) {
                n.key = reinterpret_cast<NMLVKEYDOWN*>(h)->wVKey;
            } else if (h->code == HDN_BEGINTRACKW || h->code == HDN_TRACKW || h->code == HDN_ENDTRACKW || h->code == HDN_ITEMCLICKW) {
                const auto* nm = reinterpret_cast<NMHEADER*>(h);
                n.item = nm->iItem;
                // The item pointer may be null, in which case -1 stands for "no width sent".
                n.width = nm->pitem ? nm->pitem->cxy : -1;
                // Reading the width while the notification is still being handled shows whether
                // the new width is already in force at that moment, which a check after the drag
                // could not tell.
                if (h->code == HDN_ENDTRACKW && list) n.widthNow = list->GetColumnWidth(0);
            }
            // Painting sends these two codes in numbers that depend on the repaints, so they are
            // kept out of the record. They still reach the answer function below.
            if (h->code != NM_CUSTOMDRAW && h->code != LVN_GETDISPINFOW) notes.push_back(n);
            // Comes after the note is stored, so a notification that gets refused is on record as
            // well.
            if (answer)
                if (const auto r = answer(h)) return *r;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CtrlListInputTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ASSERT_TRUE(parent.Make(CRect(0, 0, 500, 400)));
        parent.list = &list;
    }
    void TearDown() override {
        ClearSettingOverride(L"SCREEN_DPI");
        WindowFixture::TearDown();
    }
    // Builds two columns of 120 and 60 pixels, so cells end at x 180, with data 100 + i for row i.
    // It works on the fixture's single list, so a test that calls it repeatedly must destroy the
    // window in between.
    void MakeList(DWORD style, DWORD exStyle, int rows, int height = 300) {
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | style, CRect(0, 0, 400, height), &parent, 126));
        list.SetExtendedStyle(exStyle);
        list.InsertColumn(0, L"Name", LVCFMT_LEFT, 120);
        list.InsertColumn(1, L"Count", LVCFMT_RIGHT, 60);
        for (int i = 0; i < rows; ++i) {
            list.InsertItem(i, FormatString(L"row %d", i));
            list.SetItemText(i, 1, FormatString(L"%d", i * 10));
            list.SetItemData(i, DWORD_PTR(100 + i));
        }
        PumpMessages();
        // Pumping first and clearing afterwards drops what the setup itself caused, so tests see
        // only their own notifications.
        parent.notes.clear();
    }
    // The row's vertical middle combined with a chosen x in client coordinates, so the caller
    // decides which column or part of the row is hit.
    CPoint RowPoint(int item, int x) const {
        CRect r;
        list.GetItemRect(item, &r, LVIR_BOUNDS);
        return CPoint(x, r.CenterPoint().y);
    }
    std::vector<int> Selected() const {
        std::vector<int> out;
        for (auto pos = list.GetFirstSelectedItemPosition(); pos;) out.push_back(list.GetNextSelectedItem(pos));
        return out;
    }
    // Gives -1 when no row has the focus, as the search starts before the first row.
    int Focused() const { return list.GetNextItem(-1, LVNI_FOCUSED); }
    NotifyParent parent;
    CListCtrl list;
};

TEST_F(CtrlListInputTest, ClicksSelectWithCtrlAndShiftAndNotify) {
    MakeList(0, LVS_EX_FULLROWSELECT, 6);
    Click(list.m_hWnd, RowPoint(1, 150));
    EXPECT_EQ(::GetFocus(), list.m_hWnd);
    EXPECT_EQ(Selected(), std::vector<int>{1});
    Click(list.m_hWnd, RowPoint(3, 20), VK_LBUTTON, KEYMOD_CONTROL);
    // The Ctrl+click adds row 3 and also makes it the mark from which the next Shift+click counts.
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    Click(list.m_hWnd, RowPoint(5, 20), VK_LBUTTON, KEYMOD_SHIFT);  // from the mark (3)
    // A Shift+click replaces the selection with the range from the mark, so row 1 drops out
    // although it was selected before.
    EXPECT_EQ(Selected(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(Focused(), 5);
    Click(list.m_hWnd, RowPoint(4, 20), VK_LBUTTON, KEYMOD_CONTROL);
    // Ctrl+click on a selected row takes that row out and leaves its neighbours alone.
    EXPECT_EQ(Selected(), (std::vector<int>{3, 5}));
    const auto clicks = parent.Of(NM_CLICK);
    ASSERT_EQ(clicks.size(), 4u);
    EXPECT_EQ(clicks[0].item, 1);
    EXPECT_EQ(clicks[0].sub, 1);  // x 150 lies in column 1
    EXPECT_EQ(clicks[1].keyFlags, LVKF_CONTROL);
    EXPECT_EQ(clicks[2].keyFlags, LVKF_SHIFT);
    // Every change by the user came as LVN_ITEMCHANGED, the deselection of 1 too.
    bool deselected1 = false;
    // A deselection is recognised by comparing the two states: LVIS_SELECTED is set in the old one
    // and missing from the new one.
    for (const auto& n : parent.Of(LVN_ITEMCHANGED))
        deselected1 |= n.item == 1 && (n.oldState & LVIS_SELECTED) && !(n.newState & LVIS_SELECTED);
    EXPECT_TRUE(deselected1);

    // Right click on an unselected row selects it alone; a double click reports.
    parent.notes.clear();
    Click(list.m_hWnd, RowPoint(0, 20), VK_RBUTTON);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    DoubleClick(list.m_hWnd, RowPoint(2, 20));
    // The first press of a double click still reports a plain NM_CLICK, so the pair arrives as
    // click and then double click.
    EXPECT_EQ(parent.Codes({NM_RCLICK, NM_CLICK, NM_DBLCLK}), (std::vector<UINT>{NM_RCLICK, NM_CLICK, NM_DBLCLK}));
    EXPECT_EQ(parent.Of(NM_DBLCLK)[0].item, 2);
    // Below the rows: nothing is hit and the selection goes.
    Click(list.m_hWnd, CPoint(20, 280));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(parent.Of(NM_CLICK).back().item, -1);
}

TEST_F(CtrlListInputTest, SingleSelectionIgnoresCtrlAndShift) {
    MakeList(LVS_SINGLESEL, LVS_EX_FULLROWSELECT, 4);
    Click(list.m_hWnd, RowPoint(0, 20));
    Click(list.m_hWnd, RowPoint(2, 20), VK_LBUTTON, KEYMOD_CONTROL);
    EXPECT_EQ(Selected(), std::vector<int>{2});
    // In an LVS_SINGLESEL list Shift does not extend the selection; row 2 is dropped as row 3 is
    // taken.
    PressKey(VK_DOWN, KEYMOD_SHIFT);
    EXPECT_EQ(Selected(), std::vector<int>{3});
}

TEST_F(CtrlListInputTest, KeysMoveTheSelectionAndScroll) {
    MakeList(LVS_SHOWSELALWAYS, LVS_EX_FULLROWSELECT, 20, 120);
    const int page = list.GetCountPerPage();
    // The table below needs a page that is large enough to tell the steps apart and small enough
    // for the 20 rows to scroll.
    ASSERT_GE(page, 3);
    ASSERT_LT(page, 20);
    list.SetFocus();
    struct Step {
        UINT key;
        UINT modifiers;
        std::vector<int> selected;
        int focus;
    };
    // Each step starts from the state left by the one before, so their order matters. With a page
    // of 5, the first Page Down after Home goes to row 4, the last one in view, and the second to
    // row 8, since one row of the old page stays visible.
    const std::vector<Step> steps = {
        {VK_DOWN, 0, {0}, 0},                      // nothing focused: the first row
        {VK_DOWN, 0, {1}, 1},
        {VK_DOWN, KEYMOD_SHIFT, {1, 2}, 2},
        {VK_DOWN, KEYMOD_SHIFT, {1, 2, 3}, 3},
        {VK_UP, KEYMOD_CONTROL, {1, 2, 3}, 2},     // the focus alone moves
        {VK_END, 0, {19}, 19},
        {VK_HOME, 0, {0}, 0},
        {VK_NEXT, 0, {page - 1}, page - 1},        // the page's last row first
        {VK_NEXT, 0, {2 * page - 2}, 2 * page - 2},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        PressKey(steps[i].key, steps[i].modifiers);
        EXPECT_EQ(Selected(), steps[i].selected) << i;
        EXPECT_EQ(Focused(), steps[i].focus) << i;
        // The focused row is always in view.
        EXPECT_GE(Focused(), list.GetTopIndex()) << i;
        EXPECT_LT(Focused(), list.GetTopIndex() + page) << i;
    }
    // Read before the key is pressed, because Page Up first goes to the row at the top of the view
    // without scrolling.
    const int top = list.GetTopIndex();
    PressKey(VK_PRIOR);
    EXPECT_EQ(Focused(), top);  // the page's first row
    // Ctrl+Space toggles the focused row.
    PressKey(VK_SPACE, KEYMOD_CONTROL);
    // Page Up had left a single selected row, so toggling it empties the selection.
    EXPECT_TRUE(Selected().empty());
    // Every key went to the parent first.
    const auto keys = parent.Of(LVN_KEYDOWN);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front().key, VK_DOWN);
    EXPECT_EQ(keys.back().key, VK_SPACE);
}

TEST_F(CtrlListInputTest, WheelAndScrollBarMoveTheTopRow) {
    MakeList(0, 0, 30, 150);
    EXPECT_TRUE(list.GetStyle() & WS_VSCROLL);
    EXPECT_EQ(list.GetTopIndex(), 0);
    Wheel(list.m_hWnd, CPoint(50, 60), -WHEEL_DELTA);
    // One notch towards the user scrolls three rows.
    EXPECT_EQ(list.GetTopIndex(), 3);
    Wheel(list.m_hWnd, CPoint(50, 60), WHEEL_DELTA * 5);
    // Five notches back would be fifteen rows, but the position stops at the first one.
    EXPECT_EQ(list.GetTopIndex(), 0);
    list.SendMessage(WM_VSCROLL, SB_BOTTOM);
    // The last top position still fills the page: the 30 rows less those that fit. The scroll bar
    // must report the same number.
    EXPECT_EQ(list.GetTopIndex(), 30 - list.GetCountPerPage());
    EXPECT_EQ(list.GetScrollPos(SB_VERT), list.GetTopIndex());
    EXPECT_TRUE(list.EnsureVisible(2, FALSE));
    // Row 2 lay above the view, so the list scrolls up only until it is the top row.
    EXPECT_EQ(list.GetTopIndex(), 2);
    // The valid rows are 0 to 29, so 30 is refused.
    EXPECT_FALSE(list.EnsureVisible(30, FALSE));
    // Rows that fit need no bar.
    list.DeleteAllItems();
    PumpMessages();
    EXPECT_FALSE(list.GetStyle() & WS_VSCROLL);
    EXPECT_EQ(list.GetTopIndex(), 0);
}

TEST_F(CtrlListInputTest, CheckBoxesByClickSpaceAndProgram) {
    MakeList(0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT, 3);
    // State image 1 is the clear box and 2 the ticked one. Index 0 would mean no box, so turning
    // the style on must have given the existing rows image 1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.GetItemState(i, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << i;
    CRect label;
    list.GetItemRect(1, &label, LVIR_LABEL);
    // The box lies left of the label; a click on it ticks without selecting.
    Click(list.m_hWnd, CPoint(label.left - 4, label.CenterPoint().y));
    EXPECT_TRUE(list.GetCheck(1));
    EXPECT_TRUE(Selected().empty());
    auto changed = parent.Of(LVN_ITEMCHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].item, 1);
    // A tick arrives as an ordinary LVN_ITEMCHANGED whose state image goes from 1 to 2, which is
    // how an owner can tell it from a change of selection.
    EXPECT_EQ(changed[0].oldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(changed[0].newState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    // Space toggles the focused row's box.
    Click(list.m_hWnd, RowPoint(2, 150));
    // The click moved the selection and focus and was reported; dropping those notes leaves the
    // two toggles to be counted.
    parent.notes.clear();
    PressKey(VK_SPACE);
    EXPECT_TRUE(list.GetCheck(2));
    PressKey(VK_SPACE);
    EXPECT_FALSE(list.GetCheck(2));
    EXPECT_EQ(parent.Of(LVN_ITEMCHANGED).size(), 2u);
    parent.notes.clear();
    EXPECT_TRUE(list.SetCheck(0));
    EXPECT_TRUE(list.GetCheck(0));
    EXPECT_TRUE(list.SetCheck(0, TRUE));  // no change: no notification
    EXPECT_EQ(parent.Of(LVN_ITEMCHANGED).size(), 1u);
    // A row that does not exist is refused when setting and reads as unchecked when asked.
    EXPECT_FALSE(list.SetCheck(7));
    EXPECT_FALSE(list.GetCheck(7));
    // Rows added later come with a clear box.
    EXPECT_EQ(list.InsertItem(3, L"late"), 3);
    EXPECT_EQ(list.GetItemState(3, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
}

TEST_F(CtrlListInputTest, CheckBoxPixelsAtBothScales) {
    for (int dpi : {96, 144}) {
        SetSettingOverride(L"SCREEN_DPI", FormatString(L"%d", dpi));
        MakeList(0, LVS_EX_CHECKBOXES, 2);
        list.SetCheck(1);
        CRect label0, label1;
        list.GetItemRect(0, &label0, LVIR_LABEL);
        list.GetItemRect(1, &label1, LVIR_LABEL);
        // The side of the box with rounding: 13 pixels at 96 and 20 at 144.
        const int box = (13 * dpi + 48) / 96;
        // The label starts after a gap and the 16-pixel box column, which are rounded separately:
        // 2 + 16 = 18 at 96 and 3 + 24 = 27 at 144. Scaling the sum in one go would not always
        // agree.
        EXPECT_EQ(label0.left, (2 * dpi + 48) / 96 + (16 * dpi + 48) / 96) << dpi;
        // Ink inside each box: the ticked one carries more.
        auto ink = [&](const CRect& label) {
            int n = 0;
            for (int y = label.top; y < label.bottom; ++y)
                for (int x = 0; x < label.left; ++x) n += GetWindowPixel(list.m_hWnd, x, y) != GetSysColor(COLOR_WINDOW);
            return n;
        };
        const int clear = ink(label0), ticked = ink(label1);
        // A one-pixel frame with sides of length box has 4 * (box - 1) pixels: 48 at 96 and 76 at
        // 144.
        EXPECT_GE(clear, 4 * (box - 1)) << dpi;  // at least the frame
        EXPECT_GT(ticked, clear + box) << dpi;
        list.DestroyWindow();
    }
}

TEST_F(CtrlListInputTest, TextAndImageCallbacks) {
    MakeList(0, 0, 0);
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32, 4, 0));
    list.SetImageList(&images, LVSIL_SMALL);
    int asked = 0;
    // Stands in for an owner that stores no texts: the answer is made from the row, the column and
    // the item data, so the tests can see which of them the list passed on.
    parent.answer = [&](NMHDR* h) -> std::optional<LRESULT> {
        if (h->code != LVN_GETDISPINFOW) return std::nullopt;
        auto* di = reinterpret_cast<NMLVDISPINFO*>(h);
        ++asked;
        if (di->item.mask & LVIF_TEXT) {
            const CString t = FormatString(L"cb %d.%d:%d", di->item.iItem, di->item.iSubItem, int(di->item.lParam));
            // The list supplies the buffer and its size, and the copy must keep to that size.
            wcsncpy(di->item.pszText, t.GetString(), size_t(di->item.cchTextMax));
        }
        // The image depends on the selection, so the list has to pass the item's current state
        // along with the question.
        if (di->item.mask & LVIF_IMAGE) di->item.iImage = (di->item.state & LVIS_SELECTED) ? 1 : 0;
        return 0;
    };
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    it.pszText = LPSTR_TEXTCALLBACK;
    it.iImage = I_IMAGECALLBACK;
    it.lParam = 7;
    for (int i = 0; i < 2; ++i) {
        // Both rows are inserted from the same structure and therefore share the data 7, which the
        // searches further down make use of.
        it.iItem = i;
        ASSERT_EQ(list.InsertItem(&it), i);
    }
    list.SetItemText(1, 1, LPSTR_TEXTCALLBACK);
    list.SetItemText(0, 1, L"plain");
    EXPECT_EQ(list.GetItemText(1, 0), CString(L"cb 1.0:7"));
    EXPECT_EQ(list.GetItemText(1, 1), CString(L"cb 1.1:7"));
    EXPECT_EQ(list.GetItemText(0, 1), CString(L"plain"));
    wchar_t small[4];
    // A buffer of four holds three characters and the terminator, and the result counts the
    // characters without the terminator.
    EXPECT_EQ(list.GetItemText(0, 0, small, 4), 3);
    EXPECT_EQ(CString(small), CString(L"cb "));
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    LVITEM get{};
    get.mask = LVIF_IMAGE;
    get.iItem = 1;
    ASSERT_TRUE(list.GetItem(&get));
    EXPECT_EQ(get.iImage, 1);
    get.iItem = 0;
    ASSERT_TRUE(list.GetItem(&get));
    EXPECT_EQ(get.iImage, 0);
    // Painting asks for what it shows.
    asked = 0;
    list.Invalidate();
    PumpMessages();
    EXPECT_GE(asked, 5);  // two labels, one callback cell, two images
    // A found row by data, and by text.
    LVFINDINFO find{};
    find.flags = LVFI_PARAM;
    find.lParam = 7;
    EXPECT_EQ(list.FindItem(&find), 0);
    // The second argument is the row after which the search begins. Both rows carry 7, so starting
    // after 0 finds 1, and starting after 1 finds nothing.
    EXPECT_EQ(list.FindItem(&find, 0), 1);
    EXPECT_EQ(list.FindItem(&find, 1), -1);
    find.flags = LVFI_STRING;
    find.psz = L"CB 1.0:7";
    // A search by text must ask the callback for its labels, and it ignores case: the callback
    // gives "cb 1.0:7".
    EXPECT_EQ(list.FindItem(&find), 1);
    // The window goes before the local image list it uses and before the counter that the answer
    // function captured by reference.
    list.DestroyWindow();
}

TEST_F(CtrlListInputTest, RectanglesAndHitTestsArePinned) {
    for (int dpi : {96, 144}) {
        SetSettingOverride(L"SCREEN_DPI", FormatString(L"%d", dpi));
        const auto s = [dpi](int n) { return (n * dpi + 48) / 96; };
        MakeList(0, LVS_EX_CHECKBOXES, 3);
        CImageList images;
        ASSERT_TRUE(images.Create(s(16), s(16), ILC_COLOR32, 4, 0));
        list.SetImageList(&images, LVSIL_SMALL);
        const int header = GetClientRectOf(list.GetHeaderCtrl()->m_hWnd).Height();
        CRect r;
        ASSERT_TRUE(list.GetItemRect(0, &r, LVIR_BOUNDS));
        const int rowHeight = r.Height();
        // The row is as high as the font plus round(4 x scale), or the image.
        const HDC dc = CreateCompatibleDC(nullptr);
        // The old font is selected back before the context is deleted, so the stock font is not
        // left selected in it.
        const HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        SelectObject(dc, old);
        DeleteDC(dc);
        EXPECT_EQ(rowHeight, std::max(int(tm.tmHeight) + s(4), s(16))) << dpi;
        EXPECT_EQ(header, int(tm.tmHeight) + s(6)) << dpi;

        ASSERT_TRUE(list.GetSubItemRect(1, 1, LVIR_BOUNDS, r));
        // Columns of 120 and 60 pixels put cell 1 between 120 and 180. Row 1 begins one row height
        // below the header, since client coordinates include the header.
        EXPECT_EQ(r, CRect(120, header + rowHeight, 180, header + 2 * rowHeight)) << dpi;
        ASSERT_TRUE(list.GetSubItemRect(1, 1, LVIR_LABEL, r));
        EXPECT_EQ(r, CRect(120, header + rowHeight, 180, header + 2 * rowHeight)) << dpi;
        ASSERT_TRUE(list.GetSubItemRect(1, 0, LVIR_BOUNDS, r));  // the whole row
        EXPECT_EQ(r, CRect(0, header + rowHeight, 180, header + 2 * rowHeight)) << dpi;
        ASSERT_TRUE(list.GetSubItemRect(1, 0, LVIR_LABEL, r));
        // The check box and the image both come before the label, so it starts at 2 + 16 + 16 = 34
        // at scale 1.0 and at 3 + 24 + 24 = 51 at 1.5.
        EXPECT_EQ(r, CRect(s(2) + s(16) + s(16), header + rowHeight, 120, header + 2 * rowHeight)) << dpi;
        ASSERT_TRUE(list.GetItemRect(1, &r, LVIR_ICON));
        EXPECT_EQ(r, CRect(s(2) + s(16), header + rowHeight, s(2) + 2 * s(16), header + 2 * rowHeight)) << dpi;
        // There are three rows and two columns, so row 3 and column 2 are the first indexes out of
        // range.
        EXPECT_FALSE(list.GetSubItemRect(3, 0, LVIR_BOUNDS, r));
        EXPECT_FALSE(list.GetSubItemRect(0, 2, LVIR_BOUNDS, r));

        const int y = header + rowHeight + rowHeight / 2;
        struct Case {
            int x, y;
            int item;
            UINT flags;
            int subItem;  // SubItemHitTest
        };
        // The x values for the box and the icon are scaled because those parts grow with the
        // scale. The others are fixed, as the column widths do not change.
        const Case cases[] = {
            {s(2) + 3, y, 1, LVHT_ONITEMSTATEICON, 0},
            {s(2) + s(16) + 3, y, 1, LVHT_ONITEMICON, 0},
            {100, y, 1, LVHT_ONITEMLABEL, 0},
            {150, y, -1, LVHT_NOWHERE, 1},  // no full-row selection: only column 0 hits
            {250, y, -1, LVHT_NOWHERE, -1},
            {100, header + 3 * rowHeight + 2, -1, LVHT_NOWHERE, -1},
            {100, 2, -1, LVHT_ABOVE, -1},
        };
        for (const Case& c : cases) {
            UINT flags = 0;
            EXPECT_EQ(list.HitTest(CPoint(c.x, c.y), &flags), c.item) << dpi << " " << c.x << "," << c.y;
            EXPECT_EQ(flags, c.flags) << dpi << " " << c.x << "," << c.y;
            LVHITTESTINFO info{};
            info.pt = CPoint(c.x, c.y);
            // Unlike HitTest, this finds a cell in every column even without full-row selection:
            // at x 150 it reports row 1, column 1, where HitTest reports nothing.
            list.SubItemHitTest(&info);
            EXPECT_EQ(info.iSubItem, c.subItem) << dpi << " " << c.x;
            EXPECT_EQ(info.iItem, c.subItem >= 0 ? 1 : -1) << dpi << " " << c.x;
        }
        list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        // The same point that missed above now hits the row, because full-row selection extends
        // the target beyond column 0.
        EXPECT_EQ(list.HitTest(CPoint(150, y)), 1);
        list.DestroyWindow();
    }
}

TEST_F(CtrlListInputTest, RowHeightFollowsATallImageList) {
    MakeList(0, 0, 2);
    CImageList tall;
    ASSERT_TRUE(tall.Create(36, 80, ILC_COLOR32, 1, 0));
    list.SetImageList(&tall, LVSIL_SMALL);
    CRect r;
    list.GetItemRect(1, &r, LVIR_BOUNDS);
    EXPECT_EQ(r.Height(), 80);
    // Whole rows only: a header of 20 pixels, for example, would leave 280, and 280 / 80 counts as
    // 3.
    EXPECT_EQ(list.GetCountPerPage(), (300 - GetClientRectOf(list.GetHeaderCtrl()->m_hWnd).Height()) / 80);
    // Setting a new image list returns the former one. Passing null also detaches the local list
    // before it goes out of scope.
    EXPECT_EQ(list.SetImageList(nullptr, LVSIL_SMALL)->GetSafeHandle(), tall.GetSafeHandle());
}

int ByData(LPARAM a, LPARAM b, LPARAM descending) {
    // Subtracting two comparisons yields -1, 0 or 1 without the overflow that subtracting the
    // values could cause. 31, 30 and 33 all have the key 3 and compare as equal.
    const int c = (a / 10 > b / 10) - (a / 10 < b / 10);  // tens only: equal keys exist
    return descending ? -c : c;
}

TEST_F(CtrlListInputTest, SortItemsIsStableAndKeepsStates) {
    MakeList(0, 0, 0);
    const int data[] = {31, 12, 30, 11, 33, 10};
    for (int i = 0; i < 6; ++i) {
        list.InsertItem(i, FormatString(L"%d", data[i]));
        list.SetItemData(i, DWORD_PTR(data[i]));
    }
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);  // 12
    ASSERT_TRUE(list.SortItems(ByData, 0));
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) order.push_back(int(list.GetItemData(i)));
    // Rows with equal keys keep the order of their insertion: 12, 11, 10 and then 31, 30, 33. An
    // unstable sort could mix them within their groups.
    EXPECT_EQ(order, (std::vector<int>{12, 11, 10, 31, 30, 33}));
    // The selected row with data 12 moved from index 1 to index 0, and its selection moved with
    // it.
    EXPECT_EQ(Selected(), std::vector<int>{0});
    EXPECT_EQ(list.GetItemText(0, 0), CString(L"12"));
    ASSERT_TRUE(list.SortItems(ByData, 1));
    order.clear();
    for (int i = 0; i < 6; ++i) order.push_back(int(list.GetItemData(i)));
    // Descending order negates the result, so equal rows are still equal and keep their order; it
    // is not the ascending list read backwards.
    EXPECT_EQ(order, (std::vector<int>{31, 30, 33, 12, 11, 10}));
    EXPECT_FALSE(list.SortItems(nullptr, 0));
}

// The comparator is a plain function that can't capture anything, so it reaches the generator
// through this pointer.
std::mt19937* g_random = nullptr;
int AtRandom(LPARAM, LPARAM, LPARAM) {
    const int pick = int((*g_random)() % 5);
    // Picks 0 and 1 give the extreme values and 2, 3 and 4 give -1, 0 and 1. The extremes matter
    // because negating INT_MIN overflows, so a sort may not rely on flipping the sign.
    return pick == 0 ? INT_MIN : pick == 1 ? INT_MAX : pick - 3;
}

TEST_F(CtrlListInputTest, ARandomComparatorStaysInBoundsAndRepeats) {
    MakeList(0, 0, 0);
    std::vector<std::vector<DWORD_PTR>> runs;
    for (int run = 0; run < 2; ++run) {
        list.DeleteAllItems();
        for (int i = 0; i < 10000; ++i) {
            list.InsertItem(i, L"");
            list.SetItemData(i, DWORD_PTR(i));
        }
        // The same seed in both runs. Equal results then need the sort to ask for its comparisons
        // in the same sequence each time.
        std::mt19937 random(1234);
        g_random = &random;
        ASSERT_TRUE(list.SortItems(AtRandom, 0));
        // The generator is local to this pass, so the pointer must not outlive it.
        g_random = nullptr;
        std::vector<DWORD_PTR> order;
        for (int i = 0; i < list.GetItemCount(); ++i) order.push_back(list.GetItemData(i));
        runs.push_back(order);
    }
    ASSERT_EQ(runs[0].size(), 10000u);
    EXPECT_EQ(runs[0], runs[1]);
    std::vector<DWORD_PTR> sorted = runs[0];
    std::sort(sorted.begin(), sorted.end());
    // The answers contradict each other, so no particular order can be expected. What must hold is
    // that no row is lost or doubled: after sorting, the data runs from 0 to 9999.
    for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], DWORD_PTR(i));  // every row once
}

TEST_F(CtrlListInputTest, DeletionNotifiesAndMovesTheFocus) {
    MakeList(0, 0, 4);
    list.SetItemState(1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    parent.notes.clear();
    EXPECT_TRUE(list.DeleteItem(1));
    ASSERT_EQ(parent.Of(LVN_DELETEITEM).size(), 1u);
    EXPECT_EQ(parent.Of(LVN_DELETEITEM)[0].item, 1);
    // The index stays the same but now means the former row 2, so the focus is not lost together
    // with the deleted row.
    EXPECT_EQ(Focused(), 1);  // the row that moved up
    EXPECT_EQ(list.GetItemText(1, 0), CString(L"row 2"));
    // Three rows are left after the deletion, which makes 3 the first index out of range.
    EXPECT_FALSE(list.DeleteItem(3));
    EXPECT_FALSE(list.DeleteItem(-1));
    parent.notes.clear();
    EXPECT_TRUE(list.DeleteAllItems());
    // The announcement for the entire list comes first, followed by one notification for each of
    // the three remaining rows.
    EXPECT_EQ(parent.Codes({LVN_DELETEALLITEMS, LVN_DELETEITEM}),
              (std::vector<UINT>{LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM, LVN_DELETEITEM}));
    // A parent answering TRUE hears of no single row.
    for (int i = 0; i < 3; ++i) list.InsertItem(i, L"x");
    // TRUE in reply to LVN_DELETEALLITEMS declines the notifications for single rows; the rows are
    // deleted all the same.
    parent.answer = [](NMHDR* h) -> std::optional<LRESULT> {
        if (h->code == LVN_DELETEALLITEMS) return TRUE;
        return std::nullopt;
    };
    parent.notes.clear();
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(parent.Codes({LVN_DELETEALLITEMS, LVN_DELETEITEM}), std::vector<UINT>{LVN_DELETEALLITEMS});
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(CtrlListInputTest, HeaderDragAppliesTheWidthBeforeEndTrack) {
    MakeList(0, 0, 2);
    const HWND header = list.GetHeaderCtrl()->m_hWnd;
    const int h = GetClientRectOf(header).Height();
    // Column 0 ends at x 120, so the drag takes hold of its divider, and moving it by 30 gives a
    // width of 150.
    Drag(header, CPoint(120, h / 2), CPoint(150, h / 2));
    EXPECT_EQ(parent.Codes({HDN_BEGINTRACKW, HDN_ENDTRACKW}), (std::vector<UINT>{HDN_BEGINTRACKW, HDN_ENDTRACKW}));
    EXPECT_FALSE(parent.Of(HDN_TRACKW).empty());
    const auto end = parent.Of(HDN_ENDTRACKW);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].from, header);
    EXPECT_EQ(end[0].item, 0);
    EXPECT_EQ(end[0].width, 150);
    // Recorded inside the handler: the list already reports the new width while the parent is
    // being told that the drag is over.
    EXPECT_EQ(end[0].widthNow, 150);
    EXPECT_EQ(list.GetColumnWidth(0), 150);
    CRect cell;
    list.GetSubItemRect(0, 1, LVIR_BOUNDS, cell);
    EXPECT_EQ(cell.left, 150);
    // A parent refusing the start keeps the width.
    parent.answer = [](NMHDR* n) -> std::optional<LRESULT> {
        if (n->code == HDN_BEGINTRACKW) return TRUE;
        return std::nullopt;
    };
    parent.notes.clear();
    // The divider now lies at 150. With the start refused, the movement to 200 must change nothing
    // and no end is reported.
    Drag(header, CPoint(150, h / 2), CPoint(200, h / 2));
    EXPECT_EQ(list.GetColumnWidth(0), 150);
    EXPECT_TRUE(parent.Of(HDN_ENDTRACKW).empty());
    // A click on an item is a column click.
    parent.notes.clear();
    // Column 1 now spans 150 to 210, and x 170 is far enough from the divider to count as a click
    // and not as the start of a drag.
    Click(header, CPoint(170, h / 2));
    EXPECT_EQ(parent.Codes({HDN_ITEMCLICKW, LVN_COLUMNCLICK}), (std::vector<UINT>{HDN_ITEMCLICKW, LVN_COLUMNCLICK}));
    EXPECT_EQ(parent.Of(LVN_COLUMNCLICK)[0].sub, 1);
}

TEST_F(CtrlListInputTest, WithoutColumnHeaderRowsStartAtTheTop) {
    MakeList(LVS_NOCOLUMNHEADER, LVS_EX_FULLROWSELECT, 3);
    // The header object and its window still exist under LVS_NOCOLUMNHEADER, they are merely
    // hidden, so code that asks for the header keeps working.
    EXPECT_FALSE(list.GetHeaderCtrl()->IsWindowVisible());
    CRect r;
    ASSERT_TRUE(list.GetItemRect(0, &r, LVIR_BOUNDS));
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(list.HitTest(CPoint(50, 2)), 0);
    // A selection shows only while the list has the focus (no LVS_SHOWSELALWAYS).
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    const CPoint p = RowPoint(1, 150);
    EXPECT_EQ(GetWindowPixel(list.m_hWnd, p.x, p.y), GetSysColor(COLOR_WINDOW));
    list.SetFocus();
    // The item state is the same for both pixel checks; only the focus has changed between them.
    EXPECT_EQ(GetWindowPixel(list.m_hWnd, p.x, p.y), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(CtrlListInputTest, NoSortHeaderSendsNoColumnClick) {
    MakeList(LVS_NOSORTHEADER, 0, 1);
    const HWND header = list.GetHeaderCtrl()->m_hWnd;
    Click(header, CPoint(50, 5));
    EXPECT_TRUE(parent.Of(LVN_COLUMNCLICK).empty());
    // The style silences the header's own item click as well, so the list has nothing to turn into
    // a column click.
    EXPECT_TRUE(parent.Of(HDN_ITEMCLICKW).empty());
}

}  // namespace
