// The report list's custom draw (stages, colours, skipped rows) read back as
// pixels at scale 1.0 and 1.5, and the feature-pack list and header bases:
// the header set up before the owner's styles, sorting by header clicks
// through OnCompareItems, items drawn through OnDrawItem, cell colours.

#include <algorithm>
#include <filesystem>

#include "WindowTestUtil.h"
#include "platform/base/Settings.h"
#include "platform/ui/MfcList.h"

namespace {

// The two colours differ by 255 in two channels, far beyond the tolerance of 60 in TextInk, so one
// can't be taken for the other.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Answers NM_CUSTOMDRAW through a callable and logs the stages.
class DrawParent : public CWnd {
public:
    // The values are copied out because the notification structure is valid only while the message
    // is being handled.
    struct Stage {
        DWORD stage;
        int item;
        int sub;
    };
    std::vector<Stage> stages;
    // While this is empty, custom draw requests go to the base class and are not logged. A test
    // can therefore build its list first and start the record by setting a callable.
    std::function<LRESULT(NMLVCUSTOMDRAW*)> draw;
    BOOL Make() {
        return CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW)), L"", WS_POPUP | WS_VISIBLE, 0, 0, 500,
                        400, nullptr, nullptr);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == NM_CUSTOMDRAW && draw) {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
            // Logged before the callable runs, so the record shows the stage as it was sent,
            // whatever the callable then writes into the structure.
            stages.push_back({cd->nmcd.dwDrawStage, int(cd->nmcd.dwItemSpec), cd->iSubItem});
            return draw(cd);
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CtrlListDrawTest : public WindowFixture {
protected:
    void TearDown() override {
        // Done here and not at the end of a test, so that a test stopped by a failed assertion
        // does not pass its scale on to the next one.
        ClearSettingOverride(L"SCREEN_DPI");
        WindowFixture::TearDown();
    }
    // Gives the second column the values 0, 2, 4, 1 for four rows, so it is not in row order. The
    // column widths of 120 and 80 pixels are the same at both scales, which the sampling points
    // below count on.
    void Fill(CListCtrl& list, int rows) {
        list.InsertColumn(0, L"Name", LVCFMT_LEFT, 120);
        list.InsertColumn(1, L"Count", LVCFMT_RIGHT, 80);
        for (int i = 0; i < rows; ++i) {
            list.InsertItem(i, FormatString(L"row %d", i));
            list.SetItemText(i, 1, FormatString(L"%d", (i * 7) % 5));
            list.SetItemData(i, DWORD_PTR(i + 1));
        }
    }
    // A pixel near the right end of a cell, clear of the text.
    COLORREF CellPixel(CListCtrl& list, int item, int sub) {
        CRect r;
        list.GetSubItemRect(item, sub, LVIR_BOUNDS, r);
        if (sub == 0) r.right = list.GetColumnWidth(0);
        // The bounds of sub-item 0 cover the whole row, so column 0 is sampled at a fixed x of
        // 100, inside its 120 pixels and right of a short label. Other columns are sampled 4
        // pixels from their left edge, where the right-aligned numbers leave room.
        return GetWindowPixel(list.m_hWnd, sub == 0 ? 100 : r.left + 4, r.CenterPoint().y);
    }
    // Whether some pixel of the cell's text is (nearly) the colour.
    bool TextInk(CListCtrl& list, int item, int sub, COLORREF colour) {
        CRect r;
        list.GetSubItemRect(item, sub, LVIR_BOUNDS, r);
        // Sub-item 0 reports the bounds of the entire row. Cutting them to the column's width
        // keeps ink from the neighbouring cells out of the search.
        if (sub == 0) r.right = list.GetColumnWidth(0);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const COLORREF c = GetWindowPixel(list.m_hWnd, x, y);
                // Smoothed glyph edges blend with the background, so a pixel counts when each
                // channel is within 60 of the wanted colour.
                if (std::abs(int(GetRValue(c)) - int(GetRValue(colour))) < 60 && std::abs(int(GetGValue(c)) - int(GetGValue(colour))) < 60 &&
                    std::abs(int(GetBValue(c)) - int(GetBValue(colour))) < 60)
                    return true;
            }
        return false;
    }
};

TEST_F(CtrlListDrawTest, CustomDrawColoursRowsAndCellsAndSkips) {
    for (int dpi : {96, 144}) {
        // The override comes before the windows are made, so that they are laid out and painted at
        // this scale: 96 gives 1.0 and 144 gives 1.5.
        SetSettingOverride(L"SCREEN_DPI", FormatString(L"%d", dpi));
        DrawParent parent;
        ASSERT_TRUE(parent.Make());
        CListCtrl list;
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 300, 200), &parent, 127));
        list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
        Fill(list, 4);
        list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
        // Each row takes a different path: row 0 is drawn by default, row 1 gets colours for the
        // entire row, row 2 asks for its cells, and row 3 is skipped. The callable is set before
        // messages are pumped, so the log starts with the paint under test.
        parent.draw = [](NMLVCUSTOMDRAW* cd) -> LRESULT {
            switch (cd->nmcd.dwDrawStage) {
            // Without these two flags the list would send neither the item stages nor the closing
            // CDDS_POSTPAINT.
            case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
            case CDDS_ITEMPREPAINT:
                if (cd->nmcd.dwItemSpec == 1) {
                    cd->clrTextBk = kRed;
                    cd->clrText = kBlue;
                    return CDRF_DODEFAULT;
                }
                if (cd->nmcd.dwItemSpec == 2) return CDRF_NOTIFYSUBITEMDRAW;
                if (cd->nmcd.dwItemSpec == 3) return CDRF_SKIPDEFAULT;  // selected, yet not drawn
                return CDRF_DODEFAULT;
            case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
                // The colour given for sub-item 0 stays for the next one unless changed.
                if (cd->iSubItem == 0) cd->clrTextBk = kBlue;
                // Asking for a post-paint on every cell is what adds the CDDS_ITEMPOSTPAINT stages
                // to the expected order.
                return CDRF_NOTIFYPOSTPAINT;
            default: return CDRF_DODEFAULT;
            }
        };
        list.Invalidate();
        PumpMessages();
        const COLORREF window = GetSysColor(COLOR_WINDOW);
        EXPECT_EQ(CellPixel(list, 0, 0), window) << dpi;
        EXPECT_EQ(CellPixel(list, 1, 0), kRed) << dpi;
        EXPECT_EQ(CellPixel(list, 1, 1), kRed) << dpi;
        EXPECT_TRUE(TextInk(list, 1, 0, kBlue)) << dpi;
        EXPECT_EQ(CellPixel(list, 2, 0), kBlue) << dpi;
        // The handler set blue only at sub-item 0, so blue in column 1 shows that the colour
        // carried over.
        EXPECT_EQ(CellPixel(list, 2, 1), kBlue) << dpi;
        EXPECT_EQ(CellPixel(list, 3, 0), window) << dpi;
        // Row 3 is selected and has text, but skipping it must leave out the highlight as well as
        // the label.
        EXPECT_FALSE(TextInk(list, 3, 0, GetSysColor(COLOR_BTNTEXT))) << dpi;
        // The stages of one paint, in order.
        std::vector<DWORD> order;
        for (const auto& s : parent.stages) order.push_back(s.stage);
        // Ten stages: one before the list, one for each of the four rows, four more for the two
        // cells of row 2 (before and after), and one after the list.
        const std::vector<DWORD> expected = {CDDS_PREPAINT,
                                             CDDS_ITEMPREPAINT,
                                             CDDS_ITEMPREPAINT,
                                             CDDS_ITEMPREPAINT,
                                             CDDS_ITEMPREPAINT | CDDS_SUBITEM,
                                             CDDS_ITEMPOSTPAINT | CDDS_SUBITEM,
                                             CDDS_ITEMPREPAINT | CDDS_SUBITEM,
                                             CDDS_ITEMPOSTPAINT | CDDS_SUBITEM,
                                             CDDS_ITEMPREPAINT,
                                             CDDS_POSTPAINT};
        EXPECT_EQ(order, expected) << dpi;
        // Without custom draw the selected row is highlighted across the row.
        parent.draw = nullptr;
        list.Invalidate();
        PumpMessages();
        EXPECT_EQ(CellPixel(list, 3, 1), GetSysColor(COLOR_BTNFACE)) << dpi;  // no focus: the quiet colour
        list.SetFocus();
        PumpMessages();
        EXPECT_EQ(CellPixel(list, 3, 1), GetSysColor(COLOR_HIGHLIGHT)) << dpi;
        // The child goes first, then its parent. Both objects are local to the loop, so the second
        // pass starts with new windows at the new scale.
        list.DestroyWindow();
        parent.DestroyWindow();
    }
}

TEST_F(CtrlListDrawTest, PreSkipDefaultDrawsNoRows) {
    DrawParent parent;
    ASSERT_TRUE(parent.Make());
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &parent, 127));
    list.SetBkColor(kRed);
    Fill(list, 3);
    parent.draw = [](NMLVCUSTOMDRAW* cd) -> LRESULT { return cd->nmcd.dwDrawStage == CDDS_PREPAINT ? CDRF_SKIPDEFAULT : CDRF_DODEFAULT; };
    list.Invalidate();
    PumpMessages();
    // CDRF_SKIPDEFAULT as the answer to CDDS_PREPAINT ends the cycle at once: no item stage and no
    // CDDS_POSTPAINT follow.
    EXPECT_EQ(parent.stages.size(), 1u);
    EXPECT_FALSE(TextInk(list, 0, 0, GetSysColor(COLOR_WINDOWTEXT)));
    EXPECT_EQ(CellPixel(list, 0, 1), kRed);  // the background is the list's
}

// A header that records how each item was asked to draw.
class LoggingHeader : public CMFCHeaderCtrl {
public:
    struct Call {
        int item;
        bool pressed, highlighted;
        // The column's sort state at the time of drawing: 1 for ascending, -1 for descending, 0
        // for unsorted.
        int state;
    };
    std::vector<Call> calls;

protected:
    void OnDrawItem(CDC* dc, int item, CRect rect, BOOL pressed, BOOL highlighted) override {
        // The strip right of the last column is drawn as item -1. It has no column, so its state
        // is recorded as 0 without asking for one.
        calls.push_back({item, pressed != FALSE, highlighted != FALSE, item >= 0 ? GetColumnState(item) : 0});
        CMFCHeaderCtrl::OnDrawItem(dc, item, rect, pressed, highlighted);
    }
};

// Compares the column's texts of the two rows found by their data, as lists
// built on the feature-pack base do.
class TextSortList : public CMFCListCtrl {
public:
    // Handed out through GetHeaderCtrl below, so the base class works with this logging header in
    // place of one of its own.
    LoggingHeader header;
    int compared = 0;
    // Starts at a value the tests don't expect, so a test can tell "InitHeader has not run" from a
    // style that was really read back.
    DWORD exStyleAtInit = 0xFFFFFFFF;
    CMFCHeaderCtrl& GetHeaderCtrl() override { return header; }

protected:
    void InitHeader() override {
        // The base call comes first so that the header is attached before the styles are set and
        // read back.
        CMFCListCtrl::InitHeader();
        SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        exStyleAtInit = GetExtendedStyle();
    }
    // The two values are item data, not row numbers, because rows move while a sort is running.
    // Each is looked up again to get its text, so the data must be unique: with duplicates
    // FindItem would return the first match for both.
    int OnCompareItems(LPARAM a, LPARAM b, int column) override {
        ++compared;
        LVFINDINFO find{};
        find.flags = LVFI_PARAM;
        find.lParam = a;
        const int ia = FindItem(&find);
        find.lParam = b;
        const int ib = FindItem(&find);
        return GetItemText(ia, column).CompareNoCase(GetItemText(ib, column));
    }
};

TEST_F(CtrlListDrawTest, FeaturePackListInitsItsHeaderBeforeTheOwner) {
    CLogWnd parent;
    ASSERT_TRUE(parent.MakeTop(CRect(0, 0, 500, 400), WS_POPUP | WS_VISIBLE));
    TextSortList created;
    ASSERT_TRUE(created.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &parent, 3458));
    EXPECT_EQ(created.header.m_hWnd, ::GetDlgItem(created.m_hWnd, 0));
    // 0x21 is LVS_EX_GRIDLINES (0x1) with LVS_EX_FULLROWSELECT (0x20), read back inside
    // InitHeader. Finding it here shows that InitHeader ran while the list was being created.
    EXPECT_EQ(created.exStyleAtInit, DWORD(0x21));
    created.SetExtendedStyle(0x10021);  // the owner's styles come after
    EXPECT_EQ(created.GetExtendedStyle(), DWORD(0x10021));
    // The derived class hides the base function of the same name. The cast calls the CListCtrl
    // one, which has to lead to the same header object.
    EXPECT_EQ(static_cast<CListCtrl&>(created).GetHeaderCtrl(), &created.header);
    // A list made by a template and subclassed later gets the same.
    const HWND raw = CreateWindowEx(0, L"SysListView32", L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 210, 300, 100, parent.m_hWnd,
                                    reinterpret_cast<HMENU>(uintptr_t(127)), nullptr, nullptr);
    ASSERT_NE(raw, nullptr);
    TextSortList subclassed;
    ASSERT_TRUE(subclassed.SubclassWindow(raw));
    EXPECT_EQ(subclassed.header.m_hWnd, ::GetDlgItem(raw, 0));
    // The window existed before the object did, so the header must have been set up while
    // subclassing, with the same result as for a created list.
    EXPECT_EQ(subclassed.exStyleAtInit, DWORD(0x21));
    subclassed.DestroyWindow();
    created.DestroyWindow();
}

TEST_F(CtrlListDrawTest, HeaderClicksSortThroughOnCompareItemsAndBack) {
    CLogWnd parent;
    ASSERT_TRUE(parent.MakeTop(CRect(0, 0, 500, 400), WS_POPUP | WS_VISIBLE));
    TextSortList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &parent, 3458));
    const wchar_t* names[] = {L"pear", L"Apple", L"fig", L"date"};
    list.InsertColumn(0, L"Fruit", LVCFMT_LEFT, 120);
    list.InsertColumn(1, L"Count", LVCFMT_RIGHT, 80);
    for (int i = 0; i < 4; ++i) {
        list.InsertItem(i, names[i]);
        list.SetItemText(i, 1, FormatString(L"%d", 4 - i));
        // Distinct data for every row, as OnCompareItems finds the rows by it.
        list.SetItemData(i, DWORD_PTR(10 + i));
    }
    // Reads a column from top to bottom in the current order, so a sort shows up as a changed
    // vector.
    auto column = [&list](int c) {
        std::vector<CString> out;
        for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(list.GetItemText(i, c));
        return out;
    };
    const int h = GetClientRectOf(list.header.m_hWnd).Height();
    Click(list.header.m_hWnd, CPoint(40, h / 2));
    EXPECT_GT(list.compared, 0);
    // The comparison ignores case. By character code the capital of "Apple" would also come first,
    // but the reversed order below has to put it last in the same way.
    EXPECT_EQ(column(0), (std::vector<CString>{L"Apple", L"date", L"fig", L"pear"}));
    EXPECT_EQ(list.GetSortColumn(), 0);
    EXPECT_EQ(list.header.GetColumnState(0), 1);
    Click(list.header.m_hWnd, CPoint(40, h / 2));
    EXPECT_EQ(column(0), (std::vector<CString>{L"pear", L"fig", L"date", L"Apple"}));
    EXPECT_EQ(list.header.GetColumnState(0), -1);
    // Column 0 is 120 pixels wide, so x 150 falls into column 1. A newly clicked column starts
    // ascending, and the mark of the former one goes back to 0.
    Click(list.header.m_hWnd, CPoint(150, h / 2));
    EXPECT_EQ(column(1), (std::vector<CString>{L"1", L"2", L"3", L"4"}));
    EXPECT_EQ(list.header.GetColumnState(0), 0);
    EXPECT_EQ(list.header.GetColumnState(1), 1);
    // The owner hears of the click as well.
    size_t clicks = 0;
    for (const TrafficEntry& e : GetTraffic(parent.m_hWnd)) clicks += e.code == LVN_COLUMNCLICK;
    EXPECT_EQ(clicks, 3u);
    // The header drew the sort mark's column through OnDrawItem.
    list.header.calls.clear();
    list.header.Invalidate();
    PumpMessages();
    ASSERT_GE(list.header.calls.size(), 2u);
    // Items are drawn from left to right, so the second call belongs to column 1, which still
    // carries the ascending mark.
    EXPECT_EQ(list.header.calls[1].item, 1);
    EXPECT_EQ(list.header.calls[1].state, 1);
    EXPECT_EQ(list.header.calls.back().item, -1);  // the rest right of the items
    list.DestroyWindow();
}

TEST_F(CtrlListDrawTest, NoSortHeaderKeepsTheOrder) {
    CLogWnd parent;
    ASSERT_TRUE(parent.MakeTop(CRect(0, 0, 500, 400), WS_POPUP | WS_VISIBLE));
    TextSortList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOSORTHEADER, CRect(0, 0, 300, 200), &parent, 3477));
    list.InsertColumn(0, L"Property", LVCFMT_LEFT, 120);
    list.InsertItem(0, L"b");
    list.InsertItem(1, L"a");
    Click(list.header.m_hWnd, CPoint(40, 5));
    // No comparison at all means that the click started no sort; the unsorted "b" above "a"
    // confirms it.
    EXPECT_EQ(list.compared, 0);
    EXPECT_EQ(list.GetItemText(0, 0), CString(L"b"));
    list.DestroyWindow();
}

TEST_F(CtrlListDrawTest, HeaderItemsDrawPressedAndHighlighted) {
    CLogWnd parent;
    ASSERT_TRUE(parent.MakeTop(CRect(0, 0, 500, 400), WS_POPUP | WS_VISIBLE));
    TextSortList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &parent, 3458));
    list.InsertColumn(0, L"A", LVCFMT_LEFT, 100);
    list.InsertColumn(1, L"B", LVCFMT_LEFT, 100);
    PumpMessages();
    const HWND header = list.header.m_hWnd;
    // Returns the latest call logged for an item, since several repaints may be on record. The
    // start value uses item -2 because -1 is already taken by the strip behind the columns.
    auto callFor = [&list](int item) {
        LoggingHeader::Call last{-2, false, false, 0};
        for (const auto& c : list.header.calls)
            if (c.item == item) last = c;
        return last;
    };
    list.header.calls.clear();
    MoveMouse(header, CPoint(150, 5));
    EXPECT_TRUE(callFor(1).highlighted);
    EXPECT_FALSE(callFor(1).pressed);
    EXPECT_FALSE(callFor(0).highlighted);
    // Removes the hover draws, so the pressed state found next must come from a repaint caused by
    // the button going down.
    list.header.calls.clear();
    CPoint screen(150, 5);
    ::ClientToScreen(header, &screen);
    // The button helpers take screen coordinates, unlike MoveMouse, which is given the window and
    // a client point.
    ButtonDownAt(screen);
    EXPECT_TRUE(callFor(1).pressed);
    ButtonUpAt(screen);
    EXPECT_FALSE(callFor(1).pressed);
    list.DestroyWindow();
}

// Cell colours from the feature-pack queries.
class ColouredList : public CMFCListCtrl {
protected:
    COLORREF OnGetCellBkColor(int row, int column) override {
        // Just one cell is overridden. The base answer for the others must let the list's own
        // background through, as the blue neighbours show.
        return row == 1 && column == 1 ? kRed : CMFCListCtrl::OnGetCellBkColor(row, column);
    }
};

TEST_F(CtrlListDrawTest, CellColourQueriesPaintCells) {
    for (int dpi : {96, 144}) {
        SetSettingOverride(L"SCREEN_DPI", FormatString(L"%d", dpi));
        CLogWnd parent;
        ASSERT_TRUE(parent.MakeTop(CRect(0, 0, 500, 400), WS_POPUP | WS_VISIBLE));
        ColouredList list;
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &parent, 3458));
        Fill(list, 3);
        list.SetBkColor(kBlue);
        PumpMessages();
        EXPECT_EQ(CellPixel(list, 1, 1), kRed) << dpi;
        EXPECT_EQ(CellPixel(list, 1, 0), kBlue) << dpi;  // the list's own colour
        EXPECT_EQ(CellPixel(list, 0, 1), kBlue) << dpi;
        list.DestroyWindow();
        parent.DestroyWindow();
    }
}

}  // namespace

namespace {

// A report list in a typical state, saved for a person to look at.
TEST_F(CtrlListDrawTest, SavesAReportListToLookAt) {
    std::filesystem::create_directories("artifacts");
    for (int dpi : {96, 144}) {
        SetSettingOverride(L"SCREEN_DPI", FormatString(L"%d", dpi));
        // Scales a length and rounds to the nearest pixel: at 144, 13 becomes (1872 + 48) / 96 =
        // 20, where plain division would give 19.
        const auto s = [dpi](int n) { return (n * dpi + 48) / 96; };
        DrawParent parent;
        ASSERT_TRUE(parent.Make());
        // Twenty pixels more than the list in both directions, which leaves a border of ten around
        // it in the picture.
        parent.MoveWindow(0, 0, s(440) + 20, s(240) + 20);
        TextSortList list;
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(10, 10, 10 + s(420), 10 + s(220)), &parent,
                                3458));
        list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
        CImageList images;
        ASSERT_TRUE(images.Create(s(16), s(16), ILC_COLOR32, 2, 0));
        images.Add(LoadIcon(nullptr, IDI_INFORMATION));
        images.Add(LoadIcon(nullptr, IDI_WARNING));
        list.SetImageList(&images, LVSIL_SMALL);
        list.InsertColumn(0, L"Part Number", LVCFMT_LEFT, s(150));
        list.InsertColumn(1, L"Description", LVCFMT_LEFT, s(170));
        list.InsertColumn(2, L"Quantity", LVCFMT_RIGHT, s(80));
        for (int i = 0; i < 14; ++i) {
            // Multiplying by 37 and keeping two digits scatters the numbers: 0, 37, 74, 11 and so
            // on. The last argument alternates between the two icons.
            list.InsertItem(i, FormatString(L"PN-%04d", 37 * i % 100), i % 2);
            list.SetItemText(i, 1, i % 3 ? L"Line card, 24 ports" : L"A description too long to fit in its column");
            list.SetItemText(i, 2, FormatString(L"%d", i + 1));
            // Must be set before the sort further down, which finds the rows by this data.
            list.SetItemData(i, DWORD_PTR(i + 1));
            list.SetCheck(i, i % 4 == 0);
        }
        // FALSE asks for descending order, so the picture also shows a sort mark in the header of
        // column 1.
        list.Sort(1, FALSE);
        list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list.SetFocus();
        const std::string path = dpi == 96 ? "artifacts/list_report_1.0.png" : "artifacts/list_report_1.5.png";
        // Saves the parent, so the border is in the picture too. The check covers the saving
        // alone; how the list looks is for a person to judge.
        EXPECT_TRUE(SaveWindowPng(parent.m_hWnd, path.c_str()));
        list.DestroyWindow();
        parent.DestroyWindow();
    }
}

}  // namespace
