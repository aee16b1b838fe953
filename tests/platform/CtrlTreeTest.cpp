// The tree view driven as a user drives it: expanding by button, double click
// and keys with TVN_ITEMEXPANDING (a refusal kept), selection changes, hit-test
// flags, sorting, scrolling by rows, drags and custom-draw post-paint pixels.

#include "WindowTestUtil.h"
#include "platform/ui/CtrlTree.h"

namespace {

// Puts a tree control under a parent that logs its notifications, drives it with clicks, keys, the
// wheel and drags, and compares both the tree's state and the log. Each test first calls Make,
// which builds a closed Folder holding Alpha and Beta, then Product. The parent's flags decide how
// it answers expansion, selection, double click and custom draw; tests switch them and clear the
// log between steps. ButtonOf and LabelOf derive click points from the rectangles the tree
// reports, so the item has to be showing.
struct Note {
    UINT code;
    UINT action;
    HTREEITEM item;  // itemNew (itemOld for deletions)
};

// With the flags at their defaults the parent refuses nothing and asks for no item drawing, so a
// test sets only what it wants to change.
class CTreeParent : public CLogWnd {
public:
    std::vector<Note> notes;
    bool refuseExpand = false;
    bool refuseSelect = false;
    // A nonzero answer to NM_DBLCLK tells the tree that the parent dealt with it, and the tree
    // then doesn't toggle the item.
    LRESULT dblClkAnswer = 0;
    bool colourLabels = false;
    std::vector<DWORD> stages;
    // Needed by the post-paint branch, which asks the tree for the label rectangle; Make sets it
    // before the tree is created.
    CTreeCtrl* tree = nullptr;

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Both structures start with the NMHDR, so the address is the same, but the further fields
        // are valid only for the tree notifications handled below.
        const auto* tv = reinterpret_cast<const NMTREEVIEW*>(lParam);
        switch (hdr->code) {
        case TVN_ITEMEXPANDING: case TVN_ITEMEXPANDED: case TVN_SELCHANGING: case TVN_SELCHANGED: case TVN_BEGINDRAG:
            // Logged before the answer is formed, so a refused change still shows up as the
            // question without its follow-up.
            notes.push_back({hdr->code, tv->action, tv->itemNew.hItem});
            *pResult = (hdr->code == TVN_ITEMEXPANDING && refuseExpand) || (hdr->code == TVN_SELCHANGING && refuseSelect);
            return TRUE;
        // A deletion names its item in itemOld, unlike the cases above, which use itemNew.
        case TVN_DELETEITEM: notes.push_back({hdr->code, 0, tv->itemOld.hItem}); return TRUE;
        case NM_DBLCLK: case NM_CLICK:
            notes.push_back({hdr->code, 0, nullptr});
            *pResult = hdr->code == NM_DBLCLK ? dblClkAnswer : 0;
            return TRUE;
        case NM_CUSTOMDRAW: {
            auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(lParam);
            // Every stage is logged, even with colourLabels off, which lets a test prove that no
            // item stages were sent.
            stages.push_back(cd->nmcd.dwDrawStage);
            *pResult = CDRF_DODEFAULT;
            if (!colourLabels) return TRUE;
            // Each stage has to be asked for by the one before: the answer to CDDS_PREPAINT brings
            // the item stages, and the answer to CDDS_ITEMPREPAINT brings the post-paint stage,
            // where the red fill covers the text already drawn.
            if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) *pResult = CDRF_NOTIFYITEMDRAW;
            else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) *pResult = CDRF_NOTIFYPOSTPAINT;
            else if (cd->nmcd.dwDrawStage == CDDS_ITEMPOSTPAINT) {
                CRect r;
                // For a tree, dwItemSpec carries the item handle. TRUE asks for the label's
                // rectangle rather than the full row.
                if (tree->GetItemRect(reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec), &r, TRUE)) {
                    const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
                    FillRect(cd->nmcd.hdc, &r, red);
                    DeleteObject(red);
                }
                *pResult = CDRF_SKIPDEFAULT;
            }
            return TRUE;
        }
        default: return CLogWnd::OnNotify(wParam, lParam, pResult);
        }
    }
    std::vector<UINT> Codes() const {
        std::vector<UINT> out;
        for (const Note& n : notes) out.push_back(n.code);
        return out;
    }
};

class CtrlTreeTest : public WindowFixture {
protected:
    // Not part of SetUp because the style varies: the drag test needs a tree without
    // TVS_DISABLEDRAGDROP and calls this twice, destroying both windows in between.
    void Make(DWORD extra) {
        ASSERT_TRUE(top.MakeTop(CRect(0, 0, 400, 300), WS_POPUP | WS_VISIBLE));
        top.tree = &tree;
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | extra,
                                CRect(10, 10, 210, 210), &top, 120));
        folder = tree.InsertItem(L"Folder");
        a = tree.InsertItem(L"Alpha", folder);
        b = tree.InsertItem(L"Beta", folder);
        product = tree.InsertItem(L"Product");
    }
    void SetUp() override { WindowFixture::SetUp(); }
    void TearDown() override {
        // The handles are checked because a window may never have been created or may be gone
        // already.
        if (tree.m_hWnd) tree.DestroyWindow();
        if (top.m_hWnd) top.DestroyWindow();
        WindowFixture::TearDown();
    }
    // The button is centred in the indent step left of the label and any image. With a label at
    // 60, an indent of 20 and no images, x is 60 - 0 - 10 - 1 = 49.
    CPoint ButtonOf(HTREEITEM item) {
        CRect row, label;
        tree.GetItemRect(item, &row, FALSE);
        tree.GetItemRect(item, &label, TRUE);
        return CPoint(label.left - imageOffset - int(tree.GetIndent()) / 2 - 1, row.CenterPoint().y);
    }
    CPoint LabelOf(HTREEITEM item) {
        CRect label;
        EXPECT_TRUE(tree.GetItemRect(item, &label, TRUE));
        return label.CenterPoint();
    }
    CTreeParent top;
    CTreeCtrl tree;
    HTREEITEM folder = nullptr, a = nullptr, b = nullptr, product = nullptr;
    // Zero as long as the tree has no image list. A test that attaches one must set this too, or
    // ButtonOf points at the wrong column.
    int imageOffset = 0;  // image and gap left of the label
};

TEST_F(CtrlTreeTest, ButtonClickExpandsWithNotificationsAndRefusalIsKept) {
    Make(TVS_DISABLEDRAGDROP);
    CRect r;
    EXPECT_FALSE(tree.GetItemRect(a, &r, TRUE));  // hidden under a closed folder
    Click(tree.m_hWnd, ButtonOf(folder));
    EXPECT_TRUE(tree.GetItemState(folder, TVIS_EXPANDED));
    ASSERT_EQ(top.Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
    EXPECT_EQ(top.notes[0].action, TVE_EXPAND);
    EXPECT_EQ(top.notes[0].item, folder);
    EXPECT_TRUE(tree.GetItemRect(a, &r, TRUE));
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);  // a button click does not select

    top.notes.clear();
    // The flag blocks collapsing as well, since both directions ask through TVN_ITEMEXPANDING and
    // differ only in the action.
    top.refuseExpand = true;
    Click(tree.m_hWnd, ButtonOf(folder));
    EXPECT_TRUE(tree.GetItemState(folder, TVIS_EXPANDED));
    ASSERT_EQ(top.Codes(), std::vector<UINT>{TVN_ITEMEXPANDING});
    EXPECT_EQ(top.notes[0].action, TVE_COLLAPSE);

    // By program: the first expansion was announced already, a collapse never is.
    top.notes.clear();
    top.refuseExpand = false;
    EXPECT_TRUE(tree.Expand(folder, TVE_COLLAPSE));
    EXPECT_FALSE(tree.GetItemState(folder, TVIS_EXPANDED));
    EXPECT_TRUE(top.notes.empty());
}

TEST_F(CtrlTreeTest, DoubleClickTogglesUnlessTheParentAnswers) {
    Make(TVS_DISABLEDRAGDROP);
    DoubleClick(tree.m_hWnd, LabelOf(folder));
    EXPECT_TRUE(tree.GetItemState(folder, TVIS_EXPANDED));
    EXPECT_EQ(tree.GetSelectedItem(), folder);
    const auto codes = top.Codes();
    const auto dbl = std::find(codes.begin(), codes.end(), NM_DBLCLK);
    ASSERT_NE(dbl, codes.end());
    // The search starts at the double click, so an expansion sent before it would not satisfy the
    // check.
    ASSERT_NE(std::find(dbl, codes.end(), TVN_ITEMEXPANDING), codes.end());  // after the double click
    top.notes.clear();
    top.dblClkAnswer = 1;
    // The folder is open from the first double click, so a toggle would close it; staying open
    // shows that the answer was respected.
    DoubleClick(tree.m_hWnd, LabelOf(folder));
    EXPECT_TRUE(tree.GetItemState(folder, TVIS_EXPANDED));
    const auto after = top.Codes();
    EXPECT_EQ(std::count(after.begin(), after.end(), TVN_ITEMEXPANDING), 0);
}

TEST_F(CtrlTreeTest, SelectionByClickAndKeysAndRefusal) {
    Make(TVS_DISABLEDRAGDROP);
    Click(tree.m_hWnd, LabelOf(product));
    EXPECT_EQ(tree.GetSelectedItem(), product);
    ASSERT_EQ(top.Codes(), (std::vector<UINT>{TVN_SELCHANGING, TVN_SELCHANGED, NM_CLICK}));
    // Index 1 is TVN_SELCHANGED, whose action tells how the selection came about.
    EXPECT_EQ(top.notes[1].action, TVC_BYMOUSE);
    EXPECT_EQ(::GetFocus(), tree.m_hWnd);

    top.notes.clear();
    // The folder is closed, so the row above Product is Folder, not Beta.
    PressKey(VK_UP);
    EXPECT_EQ(tree.GetSelectedItem(), folder);
    EXPECT_EQ(top.notes.back().action, TVC_BYKEYBOARD);
    PressKey(VK_RIGHT);  // opens
    EXPECT_TRUE(tree.GetItemState(folder, TVIS_EXPANDED));
    PressKey(VK_RIGHT);  // into the first child
    EXPECT_EQ(tree.GetSelectedItem(), a);
    PressKey(VK_DOWN);
    EXPECT_EQ(tree.GetSelectedItem(), b);
    // Beta has no children to close, so the key moves to its parent and leaves the folder open for
    // VK_SUBTRACT.
    PressKey(VK_LEFT);  // to the parent
    EXPECT_EQ(tree.GetSelectedItem(), folder);
    PressKey(VK_SUBTRACT);
    EXPECT_FALSE(tree.GetItemState(folder, TVIS_EXPANDED));
    PressKey(VK_ADD);
    EXPECT_TRUE(tree.GetItemState(folder, TVIS_EXPANDED));
    // End goes to the last row showing, which is Product.
    PressKey(VK_END);
    EXPECT_EQ(tree.GetSelectedItem(), product);

    // A collapse hiding the caret moves it to the collapsed item.
    tree.SelectItem(b);
    tree.Expand(folder, TVE_COLLAPSE);
    EXPECT_EQ(tree.GetSelectedItem(), folder);

    top.notes.clear();
    top.refuseSelect = true;
    Click(tree.m_hWnd, LabelOf(product));
    EXPECT_EQ(tree.GetSelectedItem(), folder);
    const auto refused = top.Codes();
    // Stops the test on an empty log, because front() below needs an element.
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.front(), TVN_SELCHANGING);
    EXPECT_EQ(std::count(refused.begin(), refused.end(), TVN_SELCHANGED), 0);
}

TEST_F(CtrlTreeTest, HitTestFlags) {
    Make(TVS_DISABLEDRAGDROP);
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32, 2, 2));
    tree.SetImageList(&images, TVSIL_NORMAL);
    // 16 pixels of image plus a gap of 2, the distance ButtonOf must step over now that images are
    // attached.
    imageOffset = 18;
    // Alpha must be showing, or the indent check at the end would get no rectangle for it.
    tree.Expand(folder, TVE_EXPAND);
    CRect row, label;
    ASSERT_TRUE(tree.GetItemRect(folder, &row, FALSE));
    ASSERT_TRUE(tree.GetItemRect(folder, &label, TRUE));
    EXPECT_EQ(row.Height(), tree.GetItemHeight());
    EXPECT_GE(tree.GetItemHeight(), 16);
    const int y = row.CenterPoint().y;
    // Points are in the tree's client coordinates. The control is 200 by 200, so (20, -3) lies
    // above it, (250, 20) to its right, and (20, 190) below the last row. Eight pixels left of the
    // label falls inside the 16 pixel image.
    struct Case {
        CPoint p;
        UINT flags;
        HTREEITEM item;
    } cases[] = {
        {ButtonOf(folder), TVHT_ONITEMBUTTON, folder},
        {CPoint(label.left - 8, y), TVHT_ONITEMICON, folder},
        {label.CenterPoint(), TVHT_ONITEMLABEL, folder},
        {CPoint(label.right + 5, y), TVHT_ONITEMRIGHT, folder},
        {CPoint(ButtonOf(product).x, LabelOf(product).y), TVHT_ONITEMINDENT, product},  // no children, no button
        {CPoint(20, 190), TVHT_NOWHERE, nullptr},
        {CPoint(20, -3), TVHT_ABOVE, nullptr},
        {CPoint(250, 20), TVHT_TORIGHT, nullptr},
    };
    for (const Case& c : cases) {
        UINT flags = 0;
        EXPECT_EQ(tree.HitTest(c.p, &flags), c.item) << c.p.x << "," << c.p.y;
        EXPECT_EQ(flags, c.flags) << c.p.x << "," << c.p.y;
    }
    // A child sits one indent further right.
    CRect child;
    ASSERT_TRUE(tree.GetItemRect(a, &child, TRUE));
    EXPECT_EQ(child.left - label.left, int(tree.GetIndent()));
    // The image list is local and dies before TearDown destroys the tree, so it is detached first.
    tree.SetImageList(nullptr, TVSIL_NORMAL);
}

TEST_F(CtrlTreeTest, SortChildrenIgnoresCaseAndKeepsEqualOrder) {
    Make(TVS_DISABLEDRAGDROP);
    // Empties the tree of the fixture's items; their stored handles are stale from here on and are
    // not used again in this test.
    tree.DeleteAllItems();
    const wchar_t* texts[] = {L"delta", L"Alpha", L"charlie", L"alpha", L"Bravo"};
    for (const wchar_t* t : texts) tree.InsertItem(t);
    // "Alpha" went in before "alpha". Ignoring case they are equal, so they must keep that order.
    tree.SortChildren(TVI_ROOT);
    std::vector<CString> order;
    for (HTREEITEM h = tree.GetRootItem(); h; h = tree.GetNextSiblingItem(h)) order.push_back(tree.GetItemText(h));
    EXPECT_EQ(order, (std::vector<CString>{L"Alpha", L"alpha", L"Bravo", L"charlie", L"delta"}));
    // TVI_SORT inserts in text order.
    tree.InsertItem(L"bz", TVI_ROOT, TVI_SORT);
    // "bz" sorts after "Bravo" and before "charlie", which makes it the fourth root item, three
    // steps from the first.
    EXPECT_EQ(tree.GetItemText(tree.GetNextSiblingItem(tree.GetNextSiblingItem(tree.GetNextSiblingItem(tree.GetRootItem())))), CString(L"bz"));
}

TEST_F(CtrlTreeTest, ItemsDataBuffersAndBadHandles) {
    Make(TVS_DISABLEDRAGDROP);
    tree.SetItemData(product, 0x1234);
    EXPECT_EQ(tree.GetItemData(product), DWORD_PTR(0x1234));
    // Filled with x so that a terminator the tree failed to write would not be hidden by zeros.
    // The size of 4 leaves room for three characters of "Folder".
    wchar_t small[4] = {L'x', L'x', L'x', L'x'};
    TVITEM it{};
    it.mask = TVIF_TEXT;
    it.hItem = folder;
    it.pszText = small;
    it.cchTextMax = 4;
    ASSERT_TRUE(tree.GetItem(&it));
    EXPECT_EQ(CString(small), CString(L"Fol"));
    EXPECT_EQ(tree.GetParentItem(a), folder);
    EXPECT_EQ(tree.GetNextSiblingItem(a), b);
    EXPECT_EQ(tree.GetPrevSiblingItem(a), nullptr);
    // Counts all items, including the two hidden under the closed folder.
    EXPECT_EQ(tree.GetCount(), 4u);

    // The children go with their parent: three deletion notices are sent and only Product remains.
    tree.DeleteItem(folder);
    EXPECT_EQ(tree.GetCount(), 1u);
    const auto codes = top.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), TVN_DELETEITEM), 3);
    CRect r;
    // From here on the handle of Alpha is stale. Each call must report failure or return an empty
    // result, and none may change the tree.
    EXPECT_FALSE(tree.GetItemRect(a, &r, FALSE));
    EXPECT_EQ(tree.GetItemText(a), CString());
    EXPECT_FALSE(tree.DeleteItem(a));
    EXPECT_FALSE(tree.Expand(a, TVE_EXPAND));
    EXPECT_FALSE(tree.SelectItem(a));
    // A stale parent must not turn into an insertion at the root, so Product is still the first
    // root item afterwards.
    EXPECT_EQ(tree.InsertItem(L"orphan", a), nullptr);
    EXPECT_EQ(tree.GetRootItem(), product);
}

TEST_F(CtrlTreeTest, ScrollsByRows) {
    Make(TVS_DISABLEDRAGDROP);
    std::vector<HTREEITEM> items;
    // Folder stays closed, so it and Product fill rows 0 and 1, and items[i] sits at row i + 2.
    for (int i = 0; i < 60; ++i) items.push_back(tree.InsertItem(FormatString(L"Row %d", i)));
    EXPECT_TRUE(tree.GetStyle() & WS_VSCROLL);
    EXPECT_EQ(tree.GetFirstVisibleItem(), folder);
    Wheel(tree.m_hWnd, CPoint(50, 50), -WHEEL_DELTA);
    // One wheel notch scrolls three rows, and positions count rows, not pixels.
    EXPECT_EQ(tree.GetScrollPos(SB_VERT), 3);
    EXPECT_EQ(tree.GetFirstVisibleItem(), items[1]);  // folder, product, Row 0, then Row 1
    tree.SetScrollPos(SB_VERT, 10);
    // Row 10 is items[8], since 10 - 2 = 8.
    EXPECT_EQ(tree.GetFirstVisibleItem(), items[8]);
    UINT flags = 0;
    // Two pixels down is inside the top row, so hit testing must take the scroll position into
    // account.
    EXPECT_EQ(tree.HitTest(CPoint(60, 2), &flags), items[8]);
    tree.EnsureVisible(items[59]);
    CRect r;
    ASSERT_TRUE(tree.GetItemRect(items[59], &r, FALSE));
    CRect client;
    tree.GetClientRect(&client);
    // The row must be fully inside at the bottom. The check on its top shows that the list was not
    // scrolled so far that the last row came first.
    EXPECT_LE(r.bottom, client.bottom);
    EXPECT_GT(r.top, 0);
    // An empty tree needs no scroll bar, and the old position must not survive.
    tree.DeleteAllItems();
    EXPECT_FALSE(tree.GetStyle() & WS_VSCROLL);
    EXPECT_EQ(tree.GetScrollPos(SB_VERT), 0);
}

TEST_F(CtrlTreeTest, DragSendsBeginDragUnlessDisabled) {
    Make(0);
    Drag(tree.m_hWnd, LabelOf(product), LabelOf(product) + CPoint(0, 30));
    auto codes = top.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), TVN_BEGINDRAG), 1);
    // Both windows go before Make creates them again, and the log is cleared after that, so
    // nothing from the first tree is counted in the second round.
    tree.DestroyWindow();
    top.DestroyWindow();
    top.notes.clear();
    Make(TVS_DISABLEDRAGDROP);
    Drag(tree.m_hWnd, LabelOf(product), LabelOf(product) + CPoint(0, 30));
    codes = top.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), TVN_BEGINDRAG), 0);
}

TEST_F(CtrlTreeTest, CustomDrawPostPaintAndBackground) {
    Make(TVS_DISABLEDRAGDROP);
    tree.SetBkColor(RGB(0, 0, 255));
    top.colourLabels = true;
    tree.Invalidate();
    const CPoint at = LabelOf(product);
    EXPECT_EQ(GetWindowPixel(tree.m_hWnd, at.x, at.y), RGB(255, 0, 0));
    // This point lies below the last row, where only the background colour is painted.
    EXPECT_EQ(GetWindowPixel(tree.m_hWnd, 190, 190), RGB(0, 0, 255));
    const auto& st = top.stages;
    EXPECT_EQ(st.front(), CDDS_PREPAINT);
    // The folder is closed, so just Folder and Product are drawn. A count of exactly 2 also means
    // the rows were painted once.
    EXPECT_EQ(std::count(st.begin(), st.end(), CDDS_ITEMPOSTPAINT), 2);  // the two visible rows
    // Back to the system colour; without item notifications the text is drawn plainly.
    EXPECT_EQ(tree.SetBkColor(CLR_NONE), RGB(0, 0, 255));
    top.colourLabels = false;
    top.stages.clear();
    tree.Invalidate();
    EXPECT_EQ(GetWindowPixel(tree.m_hWnd, 190, 190), GetSysColor(COLOR_WINDOW));
    // The parent now answers CDRF_DODEFAULT at the first stage, so no item stage follows.
    EXPECT_EQ(top.stages, std::vector<DWORD>{CDDS_PREPAINT});
    bool inked = false;
    CRect label;
    tree.GetItemRect(product, &label, TRUE);
    // Scans one pixel line through the middle of the label and stops at the first pixel unlike the
    // background, so the check doesn't depend on the shape of any letter.
    for (int x = label.left; x < label.right && !inked; ++x) inked = GetWindowPixel(tree.m_hWnd, x, label.CenterPoint().y) != GetSysColor(COLOR_WINDOW);
    EXPECT_TRUE(inked);
}

}  // namespace
