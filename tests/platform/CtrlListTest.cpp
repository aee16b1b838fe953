// The report list's first form: columns and the header, rows with texts, data
// and states, LVN_ITEMCHANGED for changes by program, sorted inserts and the
// platform's failure answers for bad indexes.

#include "WindowTestUtil.h"
#include "platform/ui/CtrlList.h"

namespace {

// Drives a report list inside a logging parent window and checks its answers call by call. Each
// test starts from a list with two columns and no rows, built on top of the parent's window.
// Notifications go from the list to the parent, whose message log serves to count state changes.
// Drawing is checked by reading pixels back from the list's window.
class CtrlListTest : public WindowFixture {
protected:
    // An ASSERT that fails here also skips the test body, but TearDown still runs.
    void SetUp() override {
        WindowFixture::SetUp();
        ASSERT_TRUE(top.MakeTop(CRect(0, 0, 400, 300), WS_POPUP | WS_VISIBLE));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &top, 126));
        list.InsertColumn(0, L"Name", LVCFMT_LEFT, 120);
        list.InsertColumn(1, L"Count", LVCFMT_RIGHT, 60);
    }
    void TearDown() override {
        list.DestroyWindow();
        top.DestroyWindow();
        WindowFixture::TearDown();
    }
    // Counts the WM_NOTIFY entries in the parent's log that carry LVN_ITEMCHANGED, which is -101;
    // each match adds 1.
    size_t Changed() const {
        size_t n = 0;
        for (const TrafficEntry& e : GetTraffic(top.m_hWnd)) n += e.message == WM_NOTIFY && e.code == UINT(-101);
        return n;
    }
    CLogWnd top;
    CListCtrl list;
};

TEST_F(CtrlListTest, HeaderHoldsTheColumns) {
    CHeaderCtrl* header = list.GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetDlgCtrlID(), 0);
    EXPECT_EQ(header->GetItemCount(), 2);
    wchar_t buffer[4] = {};
    HDITEM item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = buffer;
    // The size includes the terminator, so 4 leaves room for three letters of "Count".
    item.cchTextMax = 4;
    ASSERT_TRUE(header->GetItem(1, &item));
    EXPECT_EQ(CString(buffer), CString(L"Cou"));  // cut, terminator kept
    EXPECT_EQ(item.cxy, 60);
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, LVCFMT_RIGHT);
    EXPECT_FALSE(header->GetItem(2, &item));
}

TEST_F(CtrlListTest, RowsTextsDataAndStates) {
    EXPECT_EQ(list.InsertItem(0, L"b"), 0);
    EXPECT_EQ(list.InsertItem(5, L"c"), 1);  // past the end: appended
    // Inserting at 0 pushes the others down: the order is now a, b, c, so row 2 below is "c".
    EXPECT_EQ(list.InsertItem(0, L"a"), 0);
    EXPECT_TRUE(list.SetItemText(2, 1, L"7"));
    EXPECT_FALSE(list.SetItemText(2, 5, L"x"));
    EXPECT_FALSE(list.SetItemText(9, 1, L"x"));
    EXPECT_EQ(list.GetItemText(2, 1), CString(L"7"));
    EXPECT_EQ(list.GetItemText(2, 0), CString(L"c"));
    EXPECT_EQ(list.GetItemText(9, 0), CString());
    EXPECT_TRUE(list.SetItemData(1, 42));
    EXPECT_EQ(list.GetItemData(1), DWORD_PTR(42));
    // A bad row gives 0, the same answer as a row whose data is 0.
    EXPECT_EQ(list.GetItemData(7), DWORD_PTR(0));
    // Empties the log so that only the three state calls below are counted.
    ClearTraffic(top.m_hWnd);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);  // no change: no notification
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(Changed(), 2u);
    EXPECT_EQ(list.GetSelectedCount(), 2u);
    std::vector<int> selected;
    // GetNextSelectedItem moves pos on and sets it to null after the last selected row, which ends
    // the loop.
    for (auto pos = list.GetFirstSelectedItemPosition(); pos;) selected.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(selected, (std::vector<int>{1, 2}));
    // A selected row is drawn highlighted while the list has the focus.
    list.SetFocus();
    CRect row0, row1;
    ASSERT_TRUE(list.GetItemRect(0, &row0, LVIR_LABEL));
    ASSERT_TRUE(list.GetItemRect(1, &row1, LVIR_LABEL));
    EXPECT_EQ(row0.top, GetClientRectOf(list.GetHeaderCtrl()->m_hWnd).Height());
    // x = 100 is still inside the first column, 120 wide, but clear of its one-letter text.
    EXPECT_EQ(GetWindowPixel(list.m_hWnd, 100, row0.CenterPoint().y), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(GetWindowPixel(list.m_hWnd, 100, row1.CenterPoint().y), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_FALSE(list.DeleteItem(5));
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
}

TEST_F(CtrlListTest, SortAscendingInsertsInTextOrder) {
    // The sort style has to be there at creation, so the fixture's list is replaced; its columns
    // go with it.
    list.DestroyWindow();
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SORTASCENDING, CRect(0, 0, 300, 200), &top, 126));
    list.InsertColumn(0, L"Name");
    // Without sorting, inserting each at 0 would give the reverse order: apple, fig, Apple, pear.
    for (const wchar_t* t : {L"pear", L"Apple", L"fig", L"apple"}) list.InsertItem(0, t);
    std::vector<CString> order;
    for (int i = 0; i < list.GetItemCount(); ++i) order.push_back(list.GetItemText(i, 0));
    EXPECT_EQ(order, (std::vector<CString>{L"Apple", L"apple", L"fig", L"pear"}));
}

}  // namespace
