// The one-row tab control: a click asks TCN_SELCHANGING (a refusal keeps the
// tab) then sends TCN_SELCHANGE; prefixes, items into the caller's buffer,
// SetCurSel without notification and AdjustRect both ways.

#include "WindowTestUtil.h"
#include "foundation/WindowHelpers.h"
#include "platform/ui/CtrlTab.h"

namespace {

// Drives a tab control under a recording parent window and checks selection, item access, hit
// testing and geometry. SetUp gives every test the same three tabs, with item data 1000 to 1002.
// The parent keeps the two selection notifications in arrival order and answers the first with its
// refuse flag, so a test reads codes to learn what the control asked and what it sent afterwards.
class CTabParent : public CLogWnd {
public:
    bool refuse = false;
    std::vector<UINT> codes;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->code == TCN_SELCHANGING || hdr->code == TCN_SELCHANGE) {
            // Recorded before the answer is set, so a refused change still leaves its
            // TCN_SELCHANGING in codes.
            codes.push_back(hdr->code);
            *pResult = hdr->code == TCN_SELCHANGING && refuse;
            return TRUE;
        }
        return CLogWnd::OnNotify(wParam, lParam, pResult);
    }
};

class CtrlTabTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ASSERT_TRUE(top.MakeTop(CRect(0, 0, 400, 300), WS_POPUP | WS_VISIBLE));
        ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE | TCS_FOCUSONBUTTONDOWN, CRect(10, 10, 310, 210), &top, 3475));
        const wchar_t* names[] = {L"General", L"R&&D", L"Ports"};
        for (int i = 0; i < 3; ++i) {
            TCITEM it{};
            it.mask = TCIF_TEXT | TCIF_PARAM;
            // TCITEM has a writable text pointer because GetItem fills a buffer through it, hence
            // the cast for insertion.
            it.pszText = const_cast<LPTSTR>(names[i]);
            it.lParam = 1000 + i;
            tabs.InsertItem(i, &it);
        }
    }
    void TearDown() override {
        tabs.DestroyWindow();
        top.DestroyWindow();
        WindowFixture::TearDown();
    }
    CPoint TabCenter(int i) {
        CRect r;
        tabs.GetItemRect(i, &r);
        return r.CenterPoint();
    }
    CTabParent top;
    CTabCtrl tabs;
};

TEST_F(CtrlTabTest, ClickChangesOrIsRefused) {
    EXPECT_EQ(tabs.GetCurSel(), 0);
    Click(tabs.m_hWnd, TabCenter(2));
    EXPECT_EQ(tabs.GetCurSel(), 2);
    EXPECT_EQ(top.codes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    EXPECT_EQ(::GetFocus(), tabs.m_hWnd);
    top.codes.clear();
    top.refuse = true;
    Click(tabs.m_hWnd, TabCenter(1));
    EXPECT_EQ(tabs.GetCurSel(), 2);
    EXPECT_EQ(top.codes, std::vector<UINT>{TCN_SELCHANGING});
    // By program: no notification.
    top.codes.clear();
    // The return value is the previous selection, still 2 because the click on tab 1 was refused.
    EXPECT_EQ(tabs.SetCurSel(0), 2);
    EXPECT_EQ(tabs.SetCurSel(9), -1);
    EXPECT_TRUE(top.codes.empty());
}

TEST_F(CtrlTabTest, ItemsHitTestAndPrefixes) {
    wchar_t buffer[4] = {};
    TCITEM it{};
    it.mask = TCIF_TEXT | TCIF_PARAM;
    it.pszText = buffer;
    // The size counts the terminator, so of "General" only three characters fit.
    it.cchTextMax = 4;
    ASSERT_TRUE(tabs.GetItem(0, &it));
    EXPECT_EQ(CString(buffer), CString(L"Gen"));
    EXPECT_EQ(it.lParam, 1000);
    EXPECT_FALSE(tabs.GetItem(3, &it));
    TCHITTESTINFO hit{TabCenter(1), 0};
    EXPECT_EQ(tabs.HitTest(&hit), 1);
    EXPECT_EQ(hit.flags, TCHT_ONITEM);
    // The control is 300 by 200, so this client point lies well below the single row of tabs.
    hit = {CPoint(290, 150), 0};
    EXPECT_EQ(tabs.HitTest(&hit), -1);
    EXPECT_EQ(hit.flags, TCHT_NOWHERE);
    // "R&&D" shows "R&D": its tab is as wide as a plain "R&D" tab.
    CRect prefixed;
    tabs.GetItemRect(1, &prefixed);
    tabs.InsertItem(3, L"R&D");
    CRect single;
    tabs.GetItemRect(3, &single);
    EXPECT_GT(prefixed.Width(), single.Width());  // "R&D" shows "RD" (with an underline)
    tabs.InsertItem(4, L"R&&D");
    CRect again;
    tabs.GetItemRect(4, &again);
    EXPECT_EQ(again.Width(), prefixed.Width());
}

TEST_F(CtrlTabTest, AdjustRectBothWays) {
    CRect client;
    tabs.GetClientRect(&client);
    CRect display = client;
    tabs.AdjustRect(FALSE, &display);
    EXPECT_GT(display.top, client.top);
    EXPECT_GT(display.left, client.left);
    EXPECT_LT(display.right, client.right);
    // TRUE is the inverse of FALSE: growing the display area again must give exactly the rectangle
    // it was cut from.
    CRect back = display;
    tabs.AdjustRect(TRUE, &back);
    EXPECT_EQ(back, client);
}

}  // namespace

// Zero answers both a missing tab and a null control. The fixture's data starts at 1000, so a real
// value can't be mistaken for that.
TEST_F(CtrlTabTest, TabItemDataOfEachTab) {
    EXPECT_EQ(GetTabItemData(&tabs, 0), LPARAM(1000));
    EXPECT_EQ(GetTabItemData(&tabs, 2), LPARAM(1002));
    EXPECT_EQ(GetTabItemData(&tabs, 3), LPARAM(0));  // no such tab
    EXPECT_EQ(GetTabItemData(nullptr, 0), LPARAM(0));
}
