// Copying a report list to the clipboard: every row under its header texts,
// cut at 63 characters, or the selected rows alone without them.

#include <gtest/gtest.h>

#include "foundation/ListHelpers.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CtrlList.h"
#include "platform/ui/UiTest.h"

namespace {

// An empty result covers two cases: no bytes on the clipboard, or too few for one wide character.
CString ClipboardText() {
    const auto bytes = GetClipboardBytes(CF_UNICODETEXT);
    if (bytes.size() < sizeof(wchar_t)) return CString();
    // The text is read up to its terminating null, so the stored bytes must include one.
    return CString(reinterpret_cast<const wchar_t*>(bytes.data()));
}

class ListClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseVirtualClock(true);
        DestroyAllWindows();
        ResetClipboard();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a window
        // that did not open.
        ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 380, 280), &top, 127));
        list.InsertColumn(0, longTitle);
        list.InsertColumn(1, L"Qty", LVCFMT_RIGHT, 40);
        list.InsertColumn(2, L"Price", LVCFMT_RIGHT, 60);
        // Cable has an empty quantity, so its copied line must keep the cell as two tabs in a row.
        const wchar_t* rows[3][3] = {{L"Chassis", L"1", L"100.00"}, {L"Card", L"2", L"50.00"}, {L"Cable", L"", L"9.50"}};
        for (int r = 0; r < 3; ++r) {
            list.InsertItem(r, rows[r][0]);
            list.SetItemText(r, 1, rows[r][1]);
            list.SetItemText(r, 2, rows[r][2]);
        }
    }
    void TearDown() override {
        // The list is a child window of top, so it is destroyed before its parent.
        list.DestroyWindow();
        top.DestroyWindow();
        ResetClipboard();
        DestroyAllWindows();
        UseVirtualClock(false);
    }
    const CString longTitle = CString(L'D', 60) + L"escription";  // 70 characters
    CWnd top;
    CListCtrl list;
};

TEST_F(ListClipboardTest, WholeListWithHeadersCutAt63) {
    CopyListToClipboard(&top, &list, false);
    // The title is cut to the 60 D's plus "esc". CR LF stands between lines, with none after the
    // last.
    EXPECT_EQ(ClipboardText(), longTitle.Left(63) + L"\tQty\tPrice\r\nChassis\t1\t100.00\r\nCard\t2\t50.00\r\nCable\t\t9.50");
}

TEST_F(ListClipboardTest, SelectedRowsAloneWithoutHeaders) {
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    CopyListToClipboard(&top, &list, true);
    EXPECT_EQ(ClipboardText(), CString(L"Card\t2\t50.00"));
    // Row 1 is still selected, so this copy holds both rows in list order and replaces the earlier
    // text.
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    CopyListToClipboard(&top, &list, true);
    EXPECT_EQ(ClipboardText(), CString(L"Card\t2\t50.00\r\nCable\t\t9.50"));
}

TEST_F(ListClipboardTest, NoListLeavesTheClipboardAlone) {
    CopyListToClipboard(&top, nullptr, false);
    EXPECT_TRUE(ClipboardText().IsEmpty());
}

}  // namespace
