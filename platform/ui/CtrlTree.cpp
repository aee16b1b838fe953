// The tree view: items in a forest, expansion, selection, scrolling by rows,
// hit tests, plain painting with custom draw, and the notifications a user's
// clicks, double clicks, keys and drags give. The tree view, tool bar and rich
// edit classes are registered from here.

#include "platform/ui/CtrlCommon.h"
#include "platform/ui/CtrlTree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/ui/AfxPaint.h"

namespace {

// One item of the forest. Links between items are handle numbers looked up in TreeState::nodes,
// not pointers, so a child list can be reordered or erased without touching the nodes themselves.
// The order in children is the display order.
struct Node {
    CString text;
    int image = 0;
    int selImage = 0;
    LPARAM data = 0;
    // Holds TVIS_ bits. TVIS_SELECTED is kept in step with TreeState::caret by SelectCaret, and
    // for that reason InsertItem and TVM_SETITEMW mask it out of what a caller passes.
    UINT state = 0;
    intptr_t parent = 0;  // 0: a root item
    std::vector<intptr_t> children;
};

// All state of one tree window. Each handle in roots or in a children list must also be a key of
// nodes: AddRows reads them with at(), which throws on a missing key.
struct TreeState {
    std::unordered_map<intptr_t, Node> nodes;
    std::vector<intptr_t> roots;
    // Handles are counted up from 1, which leaves 0 free to mean "no item" or "the root". Deleting
    // items does not turn the counter back, so a stale handle fails its lookup instead of naming a
    // newer item.
    intptr_t next = 1;
    intptr_t caret = 0;
    intptr_t drop = 0;
    int indent = 0;      // 0: the default
    int itemHeight = 0;  // 0: from font and images
    HIMAGELIST images = nullptr;
    HIMAGELIST stateImages = nullptr;
    // CLR_NONE means that no colour was set; painting then asks for the system window colours each
    // time.
    COLORREF bk = CLR_NONE;
    COLORREF text = CLR_NONE;
    DWORD exStyle = 0;
    bool focus = false;
    bool pressed = false;  // button held on an item: a drag may start
    CPoint pressAt;
    intptr_t pressItem = 0;
    // Caches: the visible row count (-1: to count) and the font's text height.
    int rowCount = -1;
    // heightFont and heightDpi are the key of the cached textHeight; TextHeightOf measures again
    // when either differs.
    HFONT heightFont = nullptr;
    int heightDpi = 0;
    int textHeight = 0;
};

// The map is per thread, like the windows it describes. A std::map keeps references to its entries
// valid while others are added or removed, so a TreeState& held across calls goes stale only when
// its own window is destroyed.
std::map<HWND, TreeState>& States() {
    thread_local std::map<HWND, TreeState> states;
    return states;
}
// Creates the entry if there is none, so after WM_NCDESTROY it would bring back an empty state.
// Code that runs after a notification therefore asks FindState, which returns null once the window
// is gone.
TreeState& StateOf(HWND hwnd) { return States()[hwnd]; }
TreeState* FindState(HWND hwnd) {
    auto it = States().find(hwnd);
    return it == States().end() ? nullptr : &it->second;
}

// An HTREEITEM is only the counter value in pointer form. It must be looked up through NodeOf and
// not dereferenced.
intptr_t H(HTREEITEM h) { return reinterpret_cast<intptr_t>(h); }
HTREEITEM T(intptr_t v) { return reinterpret_cast<HTREEITEM>(v); }

// The returned pointer stays valid while other items are inserted, since an unordered_map does not
// move its elements on a rehash. It dies when the item is erased, so look it up again after any
// notification.
Node* NodeOf(TreeState& s, intptr_t h) {
    auto it = s.nodes.find(h);
    return it == s.nodes.end() ? nullptr : &it->second;
}
// TVI_ROOT and null name the invisible root.
bool IsRootName(HTREEITEM h) { return h == nullptr || h == TVI_ROOT; }

// Returns the list that holds the children of parent. 0 is not a key of nodes, so it falls through
// to roots; so does an unknown handle, which is why InsertItem checks the parent first.
std::vector<intptr_t>& SiblingsOf(TreeState& s, intptr_t parent) {
    if (Node* p = NodeOf(s, parent)) return p->children;
    return s.roots;
}

struct Metrics {
    int row;
    int indent;
    int imageW;
    int imageH;
};

// Measures text only when the font or the screen DPI has changed since the last call. The
// const_cast lets MetricsOf keep a const state while the cache inside it is refreshed.
int TextHeightOf(HWND hwnd, const TreeState& cs) {
    auto& s = const_cast<TreeState&>(cs);
    const HFONT font = ControlFont(hwnd);
    if (font != s.heightFont || GetScreenDpi() != s.heightDpi || s.textHeight <= 0) {
        s.heightFont = font;
        s.heightDpi = GetScreenDpi();
        s.textHeight = ControlTextHeight(hwnd);
    }
    return s.textHeight;
}

Metrics MetricsOf(HWND hwnd, const TreeState& s) {
    Metrics m{};
    int cx = 0, cy = 0;
    if (s.images) ImageList_GetIconSize(s.images, &cx, &cy);
    m.imageW = cx;
    m.imageH = cy;
    // A height that was set wins. Otherwise the row fits the taller of padded text and image: with
    // text 16, Scaled(3) giving 3 and a 16 pixel image, it is max(19, 16) = 19.
    m.row = s.itemHeight > 0 ? s.itemHeight : std::max(TextHeightOf(hwnd, s) + Scaled(3), cy);
    // The default indent leaves room for an image and a small gap: a 32 pixel wide image with
    // Scaled(3) giving 3 makes max(Scaled(19), 35).
    m.indent = s.indent > 0 ? s.indent : std::max(Scaled(19), cx + Scaled(3));
    return m;
}

struct Row {
    intptr_t item;
    int depth;
};

// Walks depth first, parents before children, and goes below an item only when it is expanded.
// With A open over B and C, then D, the rows are A at 0, B at 1, C at 1, D at 0. An item's place
// in this list is its row number for scrolling, hit tests and painting.
void AddRows(const TreeState& s, const std::vector<intptr_t>& items, int depth, std::vector<Row>& rows) {
    for (intptr_t h : items) {
        rows.push_back({h, depth});
        const Node& n = s.nodes.at(h);
        if ((n.state & TVIS_EXPANDED) && !n.children.empty()) AddRows(s, n.children, depth + 1, rows);
    }
}
std::vector<Row> RowsOf(const TreeState& s) {
    std::vector<Row> rows;
    AddRows(s, s.roots, 0, rows);
    return rows;
}
// A linear search. It gives -1 for 0, for an unknown handle and for an item hidden under a
// collapsed ancestor, so callers must test the result before using it as an index.
int RowIndex(const std::vector<Row>& rows, intptr_t h) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].item == h) return int(i);
    return -1;
}

int ClientHeight(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return int(r.bottom - r.top);
}
int TopRow(HWND hwnd) { return GetScrollPos(hwnd, SB_VERT); }
// Counts whole rows only and gives at least 1, which keeps paging and scroll arithmetic meaningful
// in a tiny window. A height of 100 with rows of 19 gives 5.
int PageRows(HWND hwnd, const Metrics& m) { return std::max(1, ClientHeight(hwnd) / std::max(1, m.row)); }

// True when every ancestor of the item is open (roots always are).
bool InOpenBranch(TreeState& s, intptr_t parent);

// Brings the scroll range in line with the number of rows and repaints. Pass recount = false only
// when rowCount has already been adjusted, as InsertItem does; any other change to what is
// expanded or present needs the full walk.
void UpdateScroll(HWND hwnd, bool recount = true) {
    TreeState& s = StateOf(hwnd);
    const Metrics m = MetricsOf(hwnd, s);
    if (recount || s.rowCount < 0) s.rowCount = int(RowsOf(s).size());
    const int count = s.rowCount;
    // The range is given in rows, with nMax as the last row index. With 20 rows and a page of 5,
    // nMax is 19 and SetScrollInfo limits the position to 19 - 5 + 1 = 15, so the last page ends
    // on the last row. An empty tree gives nMax 0.
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, std::max(0, count - 1), UINT(PageRows(hwnd, m)), 0, 0};
    if (StyleOf(hwnd) & TVS_NOSCROLL) si.nMax = 0;
    SetScrollInfo(hwnd, SB_VERT, &si, FALSE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The geometry of an item's row: the x where its image (or label) starts.
int ContentX(HWND hwnd, const Metrics& m, int depth) {
    const DWORD style = StyleOf(hwnd);
    // TVS_LINESATROOT adds one cell to the left of the roots for their lines and buttons. With it,
    // depth 1, an indent of 19 and Scaled(1) giving 1, x is (1 + 1) * 19 + 1 = 39; without it, x
    // is 20.
    return (depth + ((style & TVS_LINESATROOT) ? 1 : 0)) * m.indent + Scaled(1);
}

// The parts of one row in client coordinates. The visible flag says that the item has a row at
// all, because its ancestors are open; the row may still be scrolled out of the client area.
struct ItemBoxes {
    CRect row, button, image, label;
    bool visible = false;
};

// Rebuilds the row list on each call, so the boxes reflect the current expansion and scroll
// position. An item without a row comes back with visible false and its boxes unset.
ItemBoxes BoxesOf(HWND hwnd, TreeState& s, intptr_t h) {
    ItemBoxes b;
    const std::vector<Row> rows = RowsOf(s);
    const int i = RowIndex(rows, h);
    if (i < 0) return b;
    const Metrics m = MetricsOf(hwnd, s);
    RECT client;
    GetClientRect(hwnd, &client);
    // Relative to the first row shown: row 7 with top row 5 and a height of 19 starts at 38. Rows
    // above the page get negative values.
    const int top = (i - TopRow(hwnd)) * m.row;
    b.row = CRect(0, top, int(client.right), top + m.row);
    const int x = ContentX(hwnd, m, rows[size_t(i)].depth);
    b.button = CRect(x - m.indent, top, x, top + m.row);
    // Without an image list the box has zero width, which HitTestAt tests to avoid reporting an
    // icon hit.
    b.image = CRect(x, top, x + (s.images ? m.imageW : 0), top + m.row);
    const int labelX = b.image.right + (s.images ? Scaled(2) : 0);
    b.label = CRect(labelX, top, labelX + ControlTextWidth(hwnd, s.nodes[h].text) + Scaled(4), top + m.row);
    b.visible = true;
    return b;
}

// Sends WM_NOTIFY and waits for the parent's answer. Without a parent the answer is 0, which
// callers take as "allowed" or "not handled". The handler may delete items or destroy this window
// before the call returns, so callers must find their state and nodes again.
LRESULT Notify(HWND hwnd, NMHDR* hdr, UINT code) {
    hdr->hwndFrom = hwnd;
    hdr->idFrom = UINT_PTR(GetDlgCtrlID(hwnd));
    hdr->code = code;
    const HWND parent = GetParent(hwnd);
    return parent ? SendMessage(parent, WM_NOTIFY, WPARAM(hdr->idFrom), reinterpret_cast<LPARAM>(hdr)) : 0;
}

// Clears the whole structure first, so for 0 or a deleted item the mask and hItem are zero. Text
// is not filled in; a handler that wants it has to ask for it with the handle.
void FillItem(TreeState& s, intptr_t h, TVITEM& it) {
    it = TVITEM{};
    if (!h) return;
    const Node* n = NodeOf(s, h);
    if (!n) return;
    it.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    it.hItem = T(h);
    it.state = n->state;
    it.stateMask = 0xFFFF;
    it.lParam = n->data;
    it.iImage = n->image;
    it.iSelectedImage = n->selImage;
}

// Climbs the parent links from h. The test is strict: an item is not its own ancestor, so
// collapsing the caret item itself does not move the caret.
bool IsAncestor(TreeState& s, intptr_t ancestor, intptr_t h) {
    for (const Node* n = NodeOf(s, h); n && n->parent; n = NodeOf(s, n->parent))
        if (n->parent == ancestor) return true;
    return false;
}

void ScrollToRow(HWND hwnd, int row) {
    SetScrollPos(hwnd, SB_VERT, std::max(0, row), FALSE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Opens the ancestors and scrolls the item's row into the page.
void EnsureVisibleItem(HWND hwnd, intptr_t h) {
    TreeState& s = StateOf(hwnd);
    bool opened = false;
    // The flag is set directly on each closed ancestor, so no expansion notifications go out and
    // TVIS_EXPANDEDONCE is left alone.
    for (Node* n = NodeOf(s, h); n && n->parent; n = NodeOf(s, n->parent)) {
        Node* p = NodeOf(s, n->parent);
        if (p && !(p->state & TVIS_EXPANDED)) {
            p->state |= TVIS_EXPANDED;
            opened = true;
        }
    }
    // The range must grow before the scroll position is set below, or a row that has only just
    // appeared could lie beyond the old limit.
    if (opened) UpdateScroll(hwnd);
    const std::vector<Row> rows = RowsOf(s);
    const int i = RowIndex(rows, h);
    if (i < 0) return;
    const int top = TopRow(hwnd), page = PageRows(hwnd, MetricsOf(hwnd, s));
    // Moves the least distance that shows the row. With a page of 5 and top row 3, rows 3 to 7 are
    // in view; row 9 gives 9 - 5 + 1 = 5, so it becomes the last full row, while row 1 becomes the
    // first.
    if (i < top) ScrollToRow(hwnd, i);
    else if (i >= top + page) ScrollToRow(hwnd, i - page + 1);
}

// Moves the caret with TVN_SELCHANGING (non-zero refuses) and TVN_SELCHANGED.
bool SelectCaret(HWND hwnd, intptr_t h, UINT action) {
    TreeState* s = FindState(hwnd);
    // 0 is accepted and clears the selection; any other handle must exist.
    if (!s || (h && !NodeOf(*s, h))) return false;
    const intptr_t old = s->caret;
    // Selecting the current caret again succeeds with no notification and no scrolling.
    if (old == h) return true;
    NMTREEVIEW nm{};
    nm.action = action;
    FillItem(*s, old, nm.itemOld);
    FillItem(*s, h, nm.itemNew);
    if (Notify(hwnd, &nm.hdr, TVN_SELCHANGING)) return false;
    // The handler may have destroyed the window or deleted the target, so both are looked up again
    // before anything changes.
    if (!(s = FindState(hwnd)) || (h && !NodeOf(*s, h))) return false;
    // Uses the caret as it is now and not old, because the handler may have moved the selection
    // itself; clearing old would then leave two items flagged as selected.
    if (Node* o = NodeOf(*s, s->caret)) o->state &= ~TVIS_SELECTED;
    s->caret = h;
    if (Node* n = NodeOf(*s, h)) n->state |= TVIS_SELECTED;
    if (h) EnsureVisibleItem(hwnd, h);
    InvalidateRect(hwnd, nullptr, TRUE);
    // Filled a second time so that TVN_SELCHANGED carries the new state bits. If the handler of
    // TVN_SELCHANGING deleted the old item, itemOld comes out empty.
    FillItem(*s, old, nm.itemOld);
    FillItem(*s, h, nm.itemNew);
    Notify(hwnd, &nm.hdr, TVN_SELCHANGED);
    return true;
}

// Applies an expansion; a collapse that hides the caret moves it to the item.
void ApplyExpand(HWND hwnd, intptr_t h, bool expand) {
    TreeState& s = StateOf(hwnd);
    Node* n = NodeOf(s, h);
    if (!n) return;
    // TVIS_EXPANDEDONCE survives a later collapse; TVM_EXPAND reads it to tell a first expansion
    // from a repeated one.
    if (expand) n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else n->state &= ~TVIS_EXPANDED;
    UpdateScroll(hwnd);
    // Runs after the collapse is in place. SelectCaret opens only the ancestors of its target, so
    // moving the caret to h does not open h again. It also sends notifications, so s and n must
    // not be used after this line.
    if (!expand && s.caret && IsAncestor(s, h, s.caret)) SelectCaret(hwnd, h, TVC_UNKNOWN);
}

// A user's expansion: TVN_ITEMEXPANDING (TRUE refuses) with the action taken, then TVN_ITEMEXPANDED.
bool ExpandByUser(HWND hwnd, intptr_t h, UINT code) {
    TreeState* s = FindState(hwnd);
    Node* n = s ? NodeOf(*s, h) : nullptr;
    // An item without children is not expandable here, and no notification is sent for it.
    if (!n || n->children.empty()) return false;
    const bool expanded = (n->state & TVIS_EXPANDED) != 0;
    const UINT action = code == TVE_TOGGLE ? (expanded ? TVE_COLLAPSE : TVE_EXPAND) : code;
    // Stops when the item is already in the wanted state. For an open item, TVE_EXPAND compares
    // true with true and returns; TVE_COLLAPSE compares false with true and goes on.
    if ((action == TVE_EXPAND) == expanded) return false;
    NMTREEVIEW nm{};
    nm.action = action;
    FillItem(*s, h, nm.itemNew);
    if (Notify(hwnd, &nm.hdr, TVN_ITEMEXPANDING)) return false;
    // The handler may have deleted the item, in which case there is nothing left to expand.
    if (!(s = FindState(hwnd)) || !NodeOf(*s, h)) return false;
    ApplyExpand(hwnd, h, action == TVE_EXPAND);
    // ApplyExpand can move the caret and so run handlers as well, hence another lookup. The result
    // is true because the expansion itself took place.
    if (!(s = FindState(hwnd)) || !NodeOf(*s, h)) return true;
    FillItem(*s, h, nm.itemNew);
    Notify(hwnd, &nm.hdr, TVN_ITEMEXPANDED);
    return true;
}

// Lists the item before its descendants, so DeleteItems announces a parent ahead of its children.
void CollectSubtree(TreeState& s, intptr_t h, std::vector<intptr_t>& out) {
    out.push_back(h);
    if (Node* n = NodeOf(s, h))
        for (intptr_t c : n->children) CollectSubtree(s, c, out);
}

// Works in two passes: first TVN_DELETEITEM for each doomed item, then the removal. No node is
// erased between the notifications by this method, so a handler can still read an item's data and
// its relatives. Null and TVI_ROOT empty the whole tree.
bool DeleteItems(HWND hwnd, HTREEITEM which) {
    TreeState& s = StateOf(hwnd);
    // A copy of the handles, so that a handler changing the tree does not disturb the loop over
    // them.
    std::vector<intptr_t> doomed;
    if (IsRootName(which)) {
        for (intptr_t r : s.roots) CollectSubtree(s, r, doomed);
    } else {
        if (!NodeOf(s, H(which))) return false;
        CollectSubtree(s, H(which), doomed);
    }
    for (intptr_t h : doomed) {
        NMTREEVIEW nm{};
        TreeState* st = FindState(hwnd);
        if (!st) return true;
        FillItem(*st, h, nm.itemOld);
        Notify(hwnd, &nm.hdr, TVN_DELETEITEM);
    }
    TreeState* st = FindState(hwnd);
    if (!st) return true;
    if (IsRootName(which)) {
        st->nodes.clear();
        st->roots.clear();
    } else if (Node* n = NodeOf(*st, H(which))) {
        auto& sib = SiblingsOf(*st, n->parent);
        // The handle leaves its sibling list before the nodes are erased, since n and its parent
        // link are gone afterwards. Only the top item needs this; the lists that hold its
        // descendants are erased along with their nodes.
        sib.erase(std::remove(sib.begin(), sib.end(), H(which)), sib.end());
        for (intptr_t h : doomed) st->nodes.erase(h);
    }
    // A deleted caret or drop target leaves no selection behind.
    if (!NodeOf(*st, st->caret)) st->caret = 0;
    if (!NodeOf(*st, st->drop)) st->drop = 0;
    // Without this a later WM_MOUSEMOVE could begin a drag of an item that no longer exists.
    if (!NodeOf(*st, st->pressItem)) st->pressed = false;
    UpdateScroll(hwnd);
    return true;
}

// Checks the parent and each of its ancestors; one closed level is enough to hide the children.
// For parent 0 the loop does not run and the result is true.
bool InOpenBranch(TreeState& s, intptr_t parent) {
    for (intptr_t h = parent; h;) {
        const Node* n = NodeOf(s, h);
        if (!n || !(n->state & TVIS_EXPANDED)) return false;
        h = n->parent;
    }
    return true;
}

bool TextLess(const CString& a, const CString& b) { return a.CompareNoCase(b.GetString()) < 0; }

// Reorders the child list in place. The stable sort keeps equal texts in their previous order, and
// recursion also reaches collapsed branches. The number of rows stays the same, so the caller only
// has to repaint.
void SortChildrenOf(TreeState& s, intptr_t parent, bool recurse) {
    auto& sib = SiblingsOf(s, parent);
    std::stable_sort(sib.begin(), sib.end(), [&](intptr_t a, intptr_t b) { return TextLess(s.nodes[a].text, s.nodes[b].text); });
    if (recurse)
        for (intptr_t c : sib) SortChildrenOf(s, c, true);
}

// Returns the new handle, or 0 for a null structure or an unknown parent. Both checks come before
// a handle number is taken or any list is changed.
LRESULT InsertItem(HWND hwnd, const TVINSERTSTRUCT* ins) {
    if (!ins) return 0;
    TreeState& s = StateOf(hwnd);
    const intptr_t parent = IsRootName(ins->hParent) ? 0 : H(ins->hParent);
    if (parent && !NodeOf(s, parent)) return 0;
    Node n;
    const TVITEM& it = ins->item;
    if ((it.mask & TVIF_TEXT) && it.pszText) n.text = it.pszText;
    if (it.mask & TVIF_IMAGE) n.image = it.iImage;
    if (it.mask & TVIF_SELECTEDIMAGE) n.selImage = it.iSelectedImage;
    if (it.mask & TVIF_PARAM) n.data = it.lParam;
    // The selected bit is dropped because only SelectCaret may set it; otherwise an item could
    // look selected without being the caret.
    if (it.mask & TVIF_STATE) n.state = it.state & it.stateMask & ~UINT(TVIS_SELECTED);
    n.parent = parent;
    const intptr_t h = s.next++;
    auto& sib = SiblingsOf(s, parent);
    size_t at = sib.size();
    if (ins->hInsertAfter == TVI_FIRST) {
        at = 0;
    } else if (ins->hInsertAfter == TVI_SORT) {
        // Stops before the first sibling that sorts after the new text, so it goes behind equal
        // ones and relies on the list being sorted already. Among "apple" and "pear", "Apple"
        // passes the first, stops at the second and lands at index 1.
        at = 0;
        while (at < sib.size() && !TextLess(n.text, s.nodes[sib[at]].text)) ++at;
    } else if (ins->hInsertAfter && ins->hInsertAfter != TVI_LAST) {
        // A handle that is not among these siblings leaves at on the end of the list, the same
        // result as TVI_LAST or null.
        auto pos = std::find(sib.begin(), sib.end(), H(ins->hInsertAfter));
        if (pos != sib.end()) at = size_t(pos - sib.begin()) + 1;
    }
    sib.insert(sib.begin() + ptrdiff_t(at), h);
    // Moving n away comes last, since its text was needed for the sorted position. The handle was
    // already put in the sibling list, so both steps must be done before rows are counted.
    s.nodes.emplace(h, std::move(n));
    // A new item adds a row only below open parents; no full recount per insert.
    if (s.rowCount >= 0 && InOpenBranch(s, parent)) ++s.rowCount;
    UpdateScroll(hwnd, false);
    return h;
}

// Answers relations between items as handles, with 0 for "none". Null and TVI_ROOT become 0, for
// which n is null; the root, caret, drop and first visible queries do not need an item.
LRESULT GetNext(HWND hwnd, UINT code, HTREEITEM item) {
    TreeState& s = StateOf(hwnd);
    const intptr_t h = IsRootName(item) ? 0 : H(item);
    Node* n = NodeOf(s, h);
    switch (code) {
    case TVGN_ROOT: return s.roots.empty() ? 0 : s.roots.front();
    case TVGN_CARET: return s.caret;
    case TVGN_DROPHILITE: return s.drop;
    case TVGN_PARENT: return n ? n->parent : 0;
    case TVGN_CHILD:
        if (!h) return s.roots.empty() ? 0 : s.roots.front();
        return n && !n->children.empty() ? n->children.front() : 0;
    case TVGN_NEXT: case TVGN_PREVIOUS: {
        if (!n) return 0;
        const auto& sib = SiblingsOf(s, n->parent);
        auto pos = std::find(sib.begin(), sib.end(), h);
        // pos is a real position because an item is listed under its parent; the bounds tests turn
        // the last item's next and the first item's previous into 0.
        if (code == TVGN_NEXT) return pos + 1 < sib.end() ? *(pos + 1) : 0;
        return pos > sib.begin() ? *(pos - 1) : 0;
    }
    // "Visible" here means having a row, in view or not. The last visible item is thus the final
    // row of the expanded tree, even below the page, and next or previous can step outside the
    // client area.
    case TVGN_FIRSTVISIBLE: case TVGN_LASTVISIBLE: case TVGN_NEXTVISIBLE: case TVGN_PREVIOUSVISIBLE: {
        const std::vector<Row> rows = RowsOf(s);
        if (rows.empty()) return 0;
        // The top row is capped at the last row, so a scroll position beyond a shrunken tree still
        // names an item.
        if (code == TVGN_FIRSTVISIBLE) return rows[size_t(std::min(TopRow(hwnd), int(rows.size()) - 1))].item;
        if (code == TVGN_LASTVISIBLE) return rows.back().item;
        const int i = RowIndex(rows, h);
        if (i < 0) return 0;
        const int j = code == TVGN_NEXTVISIBLE ? i + 1 : i - 1;
        return j >= 0 && j < int(rows.size()) ? rows[size_t(j)].item : 0;
    }
    default: return 0;
    }
}

// Writes the flags and hItem into info and also returns the handle, 0 when no item is hit. A point
// outside the client area gets direction flags, which may combine, such as above and to the right.
LRESULT HitTestAt(HWND hwnd, TVHITTESTINFO* info) {
    if (!info) return 0;
    info->hItem = nullptr;
    RECT client;
    GetClientRect(hwnd, &client);
    const CPoint p(info->pt);
    UINT outside = 0;
    if (p.y < 0) outside |= TVHT_ABOVE;
    if (p.y >= client.bottom) outside |= TVHT_BELOW;
    if (p.x < 0) outside |= TVHT_TOLEFT;
    if (p.x >= client.right) outside |= TVHT_TORIGHT;
    if (outside) {
        info->flags = outside;
        return 0;
    }
    TreeState& s = StateOf(hwnd);
    const Metrics m = MetricsOf(hwnd, s);
    const std::vector<Row> rows = RowsOf(s);
    // The whole rows above the point are added to the top row: y = 40 with rows of 19 and top row
    // 5 gives 5 + 2 = 7.
    const int i = TopRow(hwnd) + p.y / std::max(1, m.row);
    if (i < 0 || i >= int(rows.size())) {
        info->flags = TVHT_NOWHERE;
        return 0;
    }
    const intptr_t h = rows[size_t(i)].item;
    const ItemBoxes b = BoxesOf(hwnd, s, h);
    const DWORD style = StyleOf(hwnd);
    // A button counts only where PaintItem draws one: the item has children, and its row has a
    // cell for it, which roots have only with TVS_LINESATROOT.
    const bool hasButton = (style & TVS_HASBUTTONS) && !s.nodes[h].children.empty() &&
                           (rows[size_t(i)].depth > 0 || (style & TVS_LINESATROOT));
    // Tested from right to left, so each step needs only a left edge. The small gap between image
    // and label therefore counts as the icon, and a button cell without a button falls through to
    // the indent.
    if (p.x >= b.label.right) info->flags = TVHT_ONITEMRIGHT;
    else if (p.x >= b.label.left) info->flags = TVHT_ONITEMLABEL;
    else if (p.x >= b.image.left && b.image.Width() > 0) info->flags = TVHT_ONITEMICON;
    else if (p.x >= b.button.left && hasButton) info->flags = TVHT_ONITEMBUTTON;
    else info->flags = TVHT_ONITEMINDENT;
    info->hItem = T(h);
    return h;
}

// ---- painting ----

void DottedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
    // Draws every second pixel, chosen by the parity of x + y in window coordinates and not from
    // the start of the line. Pieces drawn by neighbouring rows thus join without a break in the
    // pattern, also with an odd row height. Both end points are included.
    if (x0 == x1)
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
            if ((x0 + y) % 2 == 0) SetPixel(dc, x0, y, c);
        }
    else
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
            if ((x + y0) % 2 == 0) SetPixel(dc, x, y0, c);
        }
}

bool HasNextSibling(TreeState& s, intptr_t h) {
    const Node* n = NodeOf(s, h);
    if (!n) return false;
    const auto& sib = SiblingsOf(s, n->parent);
    return !sib.empty() && sib.back() != h;
}

// cd is passed by reference on purpose of its colours: what the handler writes to clrText and
// clrTextBk is what PaintItem then uses.
LRESULT CustomDraw(HWND hwnd, NMTVCUSTOMDRAW& cd, DWORD stage) {
    cd.nmcd.dwDrawStage = stage;
    return Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
}

void PaintItem(HWND hwnd, HDC dc, const Row& row, const NMTVCUSTOMDRAW& cd) {
    TreeState& s = StateOf(hwnd);
    Node* n = NodeOf(s, row.item);
    if (!n) return;
    const ItemBoxes b = BoxesOf(hwnd, s, row.item);
    const Metrics m = MetricsOf(hwnd, s);
    const DWORD style = StyleOf(hwnd);
    // Tells whether the row has a cell for lines and a button; roots have one only with
    // TVS_LINESATROOT.
    const bool rootCell = row.depth > 0 || (style & TVS_LINESATROOT);
    const COLORREF lineColour = RGB(0xA0, 0xA0, 0xA0);
    const int cx = b.button.left + m.indent / 2, cy = b.row.top + m.row / 2;
    if ((style & TVS_HASLINES) && rootCell) {
        DottedLine(dc, cx, cy, b.button.right - 1, cy, lineColour);
        const bool first = row.depth == 0 && !n->parent && s.roots.front() == row.item;
        // The vertical line runs on to the bottom only if a sibling follows. For a row from 38 to
        // 57 with its centre at 47, a last child gets 38 to 47 and any other 38 to 56. The very
        // first root starts at its centre, as nothing is above it.
        DottedLine(dc, cx, first ? cy : b.row.top, cx, HasNextSibling(s, row.item) ? b.row.bottom - 1 : cy, lineColour);
        // The lines of open ancestors that continue below this row.
        int level = row.depth - 1;
        // Level falls by one with each step up, so it stays the depth of ah. An ancestor with a
        // later sibling needs its line carried through this row; one that is last among its
        // siblings leaves the column empty.
        for (intptr_t ah = n->parent; ah && level >= 0; ah = NodeOf(s, ah)->parent, --level) {
            if (!(level > 0 || (style & TVS_LINESATROOT))) break;
            if (HasNextSibling(s, ah)) {
                const int ax = ContentX(hwnd, m, level) - m.indent + m.indent / 2;
                DottedLine(dc, ax, b.row.top, ax, b.row.bottom - 1, lineColour);
            }
        }
    }
    if ((style & TVS_HASBUTTONS) && rootCell && !n->children.empty()) {
        const int half = Scaled(4);
        // Painted over the lines, so the order matters. The extra 1 makes the box odd in size and
        // centred: with half = 4 it spans cx - 4 to cx + 4, 9 pixels.
        RECT box{cx - half, cy - half, cx + half + 1, cy + half + 1};
        FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
        const HBRUSH ink = GetSysColorBrush(COLOR_WINDOWTEXT);
        RECT minus{cx - half + Scaled(2), cy, cx + half - Scaled(2) + 1, cy + 1};
        FillRect(dc, &minus, ink);
        if (!(n->state & TVIS_EXPANDED)) {
            RECT plus{cx, cy - half + Scaled(2), cx + 1, cy + half - Scaled(2) + 1};
            FillRect(dc, &plus, ink);
        }
    }
    const bool selected = (n->state & (TVIS_SELECTED | TVIS_DROPHILITED)) != 0;
    if (s.images) {
        // A drop target shows the selected image too, although it is not the caret.
        const int index = selected ? n->selImage : n->image;
        ImageList_Draw(s.images, index, dc, b.image.left, b.row.top + (m.row - m.imageH) / 2, ILD_TRANSPARENT);
    }
    RECT label = b.label;
    const COLORREF bk = s.bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : s.bk;
    // Paint has already filled the client area with bk, so the label is filled only for a
    // different colour. A handler can set CLR_NONE to keep what is behind the text.
    if (cd.clrTextBk != bk && cd.clrTextBk != CLR_NONE) {
        const HBRUSH brush = CreateSolidBrush(cd.clrTextBk);
        FillRect(dc, &label, brush);
        DeleteObject(brush);
    }
    const HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, cd.clrText);
    RECT t = label;
    t.left += Scaled(2);
    DrawText(dc, n->text.GetString(), n->text.GetLength(), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    SelectObject(dc, old);
    if (row.item == s.caret && s.focus) DrawFocusRect(dc, &label);
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) {
        EndPaint(hwnd, &ps);
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    TreeState* s = &StateOf(hwnd);
    const COLORREF bk = s->bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : s->bk;
    const HBRUSH brush = CreateSolidBrush(bk);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    NMTVCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = client;
    const LRESULT pre = CustomDraw(hwnd, cd, CDDS_PREPAINT);
    // The handler may have destroyed the window or have painted everything itself. Each way out of
    // this method still calls EndPaint, as BeginPaint requires.
    if (!(s = FindState(hwnd)) || (pre & CDRF_SKIPDEFAULT)) {
        EndPaint(hwnd, &ps);
        return;
    }
    const Metrics m = MetricsOf(hwnd, *s);
    // A snapshot for the whole pass. Handlers run between rows, so each item is looked up again
    // below and skipped if it has been deleted.
    const std::vector<Row> rows = RowsOf(*s);
    const int first = TopRow(hwnd);
    // One more than the whole rows that fit, for the partly shown row at the bottom: a height of
    // 100 with rows of 19 gives 5 + 1 rows, capped at the end of the list.
    const int last = std::min(int(rows.size()), first + ClientHeight(hwnd) / std::max(1, m.row) + 1);
    for (int i = first; i < last; ++i) {
        if (!(s = FindState(hwnd))) break;
        Node* n = NodeOf(*s, rows[size_t(i)].item);
        if (!n) continue;
        const bool selected = (n->state & (TVIS_SELECTED | TVIS_DROPHILITED)) != 0;
        const COLORREF text = s->text == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : s->text;
        cd = NMTVCUSTOMDRAW{};
        cd.nmcd.hdc = dc;
        const int top = (i - first) * m.row;
        cd.nmcd.rc = RECT{0, top, client.right, top + m.row};
        cd.nmcd.dwItemSpec = DWORD_PTR(rows[size_t(i)].item);
        cd.nmcd.lItemlParam = n->data;
        cd.iLevel = rows[size_t(i)].depth;
        // A drop target is highlighted even without the focus, since a drag may come from another
        // window. A selected item without the focus is grey with TVS_SHOWSELALWAYS and otherwise
        // looks like any other.
        if (selected && (s->focus || (n->state & TVIS_DROPHILITED))) {
            cd.clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
            cd.clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
        } else if (selected && (StyleOf(hwnd) & TVS_SHOWSELALWAYS)) {
            cd.clrText = text;
            cd.clrTextBk = GetSysColor(COLOR_BTNFACE);
        } else {
            cd.clrText = text;
            cd.clrTextBk = bk;
        }
        if (selected) cd.nmcd.uItemState |= CDIS_SELECTED;
        if (rows[size_t(i)].item == s->caret && s->focus) cd.nmcd.uItemState |= CDIS_FOCUS;
        LRESULT itemResult = CDRF_DODEFAULT;
        // Item notifications go out only if the answer to CDDS_PREPAINT asked for them; otherwise
        // the default colours stand.
        if (pre & CDRF_NOTIFYITEMDRAW) itemResult = CustomDraw(hwnd, cd, CDDS_ITEMPREPAINT);
        if (!FindState(hwnd)) break;
        if (!(itemResult & CDRF_SKIPDEFAULT)) PaintItem(hwnd, dc, rows[size_t(i)], cd);
        if (itemResult & CDRF_NOTIFYPOSTPAINT) CustomDraw(hwnd, cd, CDDS_ITEMPOSTPAINT);
    }
    if (FindState(hwnd) && (pre & CDRF_NOTIFYPOSTPAINT)) {
        cd = NMTVCUSTOMDRAW{};
        cd.nmcd.hdc = dc;
        cd.nmcd.rc = client;
        CustomDraw(hwnd, cd, CDDS_POSTPAINT);
    }
    EndPaint(hwnd, &ps);
}

// ---- input ----

void OnKey(HWND hwnd, UINT vk) {
    NMTVKEYDOWN kd{};
    kd.wVKey = WORD(vk);
    // The parent hears of the key first and may change the tree, so the state and the rows are
    // read only afterwards.
    Notify(hwnd, &kd.hdr, TVN_KEYDOWN);
    TreeState* s = FindState(hwnd);
    if (!s) return;
    const std::vector<Row> rows = RowsOf(*s);
    if (rows.empty()) return;
    int i = RowIndex(rows, s->caret);
    const intptr_t caret = s->caret;
    Node* n = NodeOf(*s, caret);
    const int page = PageRows(hwnd, MetricsOf(hwnd, *s));
    // Clamps the row, so moves past either end stop at the first or last item. rows must not be
    // empty, which the check above ensures.
    auto go = [&](int row) { SelectCaret(hwnd, rows[size_t(std::clamp(row, 0, int(rows.size()) - 1))].item, TVC_BYKEYBOARD); };
    switch (vk) {
    case VK_UP: go(i < 0 ? 0 : i - 1); break;
    // With no caret i is -1, so this selects row 0.
    case VK_DOWN: go(i + 1); break;
    // A page move keeps one row of overlap: from row 9 with a page of 5, page up goes to 5 and
    // page down to 13.
    case VK_PRIOR: go(i < 0 ? 0 : i - page + 1); break;
    case VK_NEXT: go(i + page - 1); break;
    case VK_HOME: go(0); break;
    case VK_END: go(int(rows.size()) - 1); break;
    case VK_LEFT:
        // The first press closes an open item; when it is closed or has no children, the caret
        // goes to the parent.
        if (n && (n->state & TVIS_EXPANDED) && !n->children.empty()) ExpandByUser(hwnd, caret, TVE_COLLAPSE);
        else if (n && n->parent) SelectCaret(hwnd, n->parent, TVC_BYKEYBOARD);
        break;
    case VK_RIGHT:
        if (n && !n->children.empty()) {
            if (!(n->state & TVIS_EXPANDED)) ExpandByUser(hwnd, caret, TVE_EXPAND);
            else SelectCaret(hwnd, n->children.front(), TVC_BYKEYBOARD);
        }
        break;
    case VK_ADD: if (n) ExpandByUser(hwnd, caret, TVE_EXPAND); break;
    case VK_SUBTRACT: if (n) ExpandByUser(hwnd, caret, TVE_COLLAPSE); break;
    default: break;
    }
}

void OnScroll(HWND hwnd, UINT code) {
    TreeState& s = StateOf(hwnd);
    const int page = PageRows(hwnd, MetricsOf(hwnd, s));
    // The thumb position is taken from nTrackPos, which has 32 bits; the scroll message itself
    // carries only 16.
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, SB_VERT, &si);
    int pos = si.nPos;
    switch (code) {
    case SB_LINEUP: --pos; break;
    case SB_LINEDOWN: ++pos; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
    }
    ScrollToRow(hwnd, pos);
}

LRESULT TreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Creates the entry that FindState later relies on.
    case WM_CREATE: StateOf(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    case TVM_INSERTITEMW: return InsertItem(hwnd, reinterpret_cast<const TVINSERTSTRUCT*>(lParam));
    case TVM_DELETEITEM: return DeleteItems(hwnd, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND: {
        TreeState& s = StateOf(hwnd);
        const intptr_t h = H(reinterpret_cast<HTREEITEM>(lParam));
        Node* n = NodeOf(s, h);
        if (!n) return FALSE;
        // TVE_TOGGLE is the collapse and expand bits together, so the mask keeps the action and
        // drops modifier bits.
        const UINT code = UINT(wParam) & TVE_TOGGLE;
        const bool expanded = (n->state & TVIS_EXPANDED) != 0;
        const bool expand = code == TVE_TOGGLE ? !expanded : code == TVE_EXPAND;
        if (code == 0 || expand == expanded) return TRUE;
        // Only an item's first expansion by program is announced, as the platform does.
        if (expand && !(n->state & TVIS_EXPANDEDONCE) && !n->children.empty()) return ExpandByUser(hwnd, h, TVE_EXPAND);
        // Also reached by an item without children: its flag is set, and children inserted later
        // show at once.
        ApplyExpand(hwnd, h, expand);
        return TRUE;
    }
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return FALSE;
        HTREEITEM item;
        // The caller passes the handle in the first bytes of the rectangle that also receives the
        // answer. It must be read out before the rectangle is written, and memcpy avoids reading a
        // RECT as a handle.
        std::memcpy(&item, r, sizeof(item));
        TreeState& s = StateOf(hwnd);
        if (!NodeOf(s, H(item))) return FALSE;
        const ItemBoxes b = BoxesOf(hwnd, s, H(item));
        if (!b.visible) return FALSE;
        *r = wParam ? RECT(b.label) : RECT(b.row);
        return TRUE;
    }
    case TVM_GETCOUNT: return LRESULT(StateOf(hwnd).nodes.size());
    case TVM_GETVISIBLECOUNT: return ClientHeight(hwnd) / std::max(1, MetricsOf(hwnd, StateOf(hwnd)).row);
    case TVM_GETINDENT: return MetricsOf(hwnd, StateOf(hwnd)).indent;
    case TVM_SETINDENT: StateOf(hwnd).indent = std::max(0, int(wParam)); InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case TVM_GETITEMHEIGHT: return MetricsOf(hwnd, StateOf(hwnd)).row;
    case TVM_SETITEMHEIGHT: {
        const int old = MetricsOf(hwnd, StateOf(hwnd)).row;
        // Zero and negative values, such as -1, go back to the height computed from font and
        // images.
        StateOf(hwnd).itemHeight = int(SHORT(LOWORD(wParam))) > 0 ? int(SHORT(LOWORD(wParam))) : 0;
        UpdateScroll(hwnd);
        return old;
    }
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wParam == WPARAM(TVSIL_STATE) ? StateOf(hwnd).stateImages : StateOf(hwnd).images);
    case TVM_SETIMAGELIST: {
        TreeState& s = StateOf(hwnd);
        HIMAGELIST& slot = wParam == WPARAM(TVSIL_STATE) ? s.stateImages : s.images;
        const HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        // The image size enters the default row height and so the page size, hence the new scroll
        // range. The old list is handed back and not destroyed.
        UpdateScroll(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: return GetNext(hwnd, UINT(wParam), reinterpret_cast<HTREEITEM>(lParam));
    case TVM_SELECTITEM: {
        TreeState& s = StateOf(hwnd);
        const auto item = reinterpret_cast<HTREEITEM>(lParam);
        const intptr_t h = IsRootName(item) ? 0 : H(item);
        if (h && !NodeOf(s, h)) return FALSE;
        if (wParam == TVGN_CARET) return SelectCaret(hwnd, h, TVC_UNKNOWN);
        if (wParam == TVGN_DROPHILITE) {
            // Cleared before the new flag is set, so that naming the same item again leaves it
            // highlighted. The drop highlight is separate from the caret and sends no
            // notification.
            if (Node* o = NodeOf(s, s.drop)) o->state &= ~TVIS_DROPHILITED;
            s.drop = h;
            if (Node* n = NodeOf(s, h)) n->state |= TVIS_DROPHILITED;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        if (wParam == TVGN_FIRSTVISIBLE && h) {
            // Opening the ancestors first guarantees that the item has a row, so RowIndex below
            // does not give -1.
            EnsureVisibleItem(hwnd, h);
            ScrollToRow(hwnd, RowIndex(RowsOf(StateOf(hwnd)), h));
            return TRUE;
        }
        return FALSE;
    }
    case TVM_ENSUREVISIBLE: {
        const intptr_t h = H(reinterpret_cast<HTREEITEM>(lParam));
        if (!NodeOf(StateOf(hwnd), h)) return FALSE;
        EnsureVisibleItem(hwnd, h);
        return TRUE;
    }
    case TVM_SORTCHILDREN: {
        TreeState& s = StateOf(hwnd);
        const auto item = reinterpret_cast<HTREEITEM>(lParam);
        const intptr_t h = IsRootName(item) ? 0 : H(item);
        if (h && !NodeOf(s, h)) return FALSE;
        SortChildrenOf(s, h, wParam != 0);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TVM_HITTEST: return HitTestAt(hwnd, reinterpret_cast<TVHITTESTINFO*>(lParam));
    case TVM_GETITEMSTATE: {
        const Node* n = NodeOf(StateOf(hwnd), H(reinterpret_cast<HTREEITEM>(wParam)));
        return n ? LRESULT(n->state & UINT(lParam)) : 0;
    }
    case TVM_GETITEMW: {
        auto* it = reinterpret_cast<TVITEM*>(lParam);
        if (!it) return FALSE;
        const Node* n = NodeOf(StateOf(hwnd), H(it->hItem));
        if (!n) return FALSE;
        if ((it->mask & TVIF_TEXT) && it->pszText && it->cchTextMax > 0) {
            // cchTextMax includes the terminating zero: a buffer of 4 gets at most 3 characters.
            // Longer text is cut without an error, which CTreeCtrl::GetItemText has to detect.
            const int count = std::min(n->text.GetLength(), it->cchTextMax - 1);
            std::copy(n->text.GetString(), n->text.GetString() + count, it->pszText);
            it->pszText[count] = 0;
        }
        if (it->mask & TVIF_IMAGE) it->iImage = n->image;
        if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selImage;
        if (it->mask & TVIF_PARAM) it->lParam = n->data;
        if (it->mask & TVIF_STATE) it->state = n->state & it->stateMask;
        if (it->mask & TVIF_CHILDREN) it->cChildren = n->children.empty() ? 0 : 1;
        return TRUE;
    }
    case TVM_SETITEMW: {
        const auto* it = reinterpret_cast<const TVITEM*>(lParam);
        if (!it) return FALSE;
        TreeState& s = StateOf(hwnd);
        Node* n = NodeOf(s, H(it->hItem));
        if (!n) return FALSE;
        if ((it->mask & TVIF_TEXT) && it->pszText) n->text = it->pszText;
        if (it->mask & TVIF_IMAGE) n->image = it->iImage;
        if (it->mask & TVIF_SELECTEDIMAGE) n->selImage = it->iSelectedImage;
        if (it->mask & TVIF_PARAM) n->data = it->lParam;
        if (it->mask & TVIF_STATE) {
            // Only bits named in stateMask change, and the selection cannot be changed this way.
            // The expanded bit can, without notifications, so the rows are counted again.
            const UINT mask = it->stateMask & ~UINT(TVIS_SELECTED);
            n->state = (n->state & ~mask) | (it->state & mask);
            UpdateScroll(hwnd);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TVM_SETBKCOLOR: {
        const COLORREF old = StateOf(hwnd).bk;
        StateOf(hwnd).bk = COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(old);
    }
    case TVM_GETBKCOLOR: return LRESULT(StateOf(hwnd).bk);
    case TVM_SETTEXTCOLOR: {
        const COLORREF old = StateOf(hwnd).text;
        StateOf(hwnd).text = COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(old);
    }
    case TVM_GETTEXTCOLOR: return LRESULT(StateOf(hwnd).text);
    case TVM_SETEXTENDEDSTYLE: {
        TreeState& s = StateOf(hwnd);
        // A zero mask stands for all bits, so the whole style is replaced.
        const DWORD mask = wParam ? DWORD(wParam) : 0xFFFFFFFF;
        s.exStyle = (s.exStyle & ~mask) | (DWORD(lParam) & mask);
        return 0;
    }
    case TVM_GETEXTENDEDSTYLE: return LRESULT(StateOf(hwnd).exStyle);
    case WM_SETFONT: {
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        UpdateScroll(hwnd);
        return r;
    }
    case WM_SIZE: UpdateScroll(hwnd); return 0;
    // Without these flags a dialog would use the arrow keys to move between controls, and OnKey
    // would not see them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: case WM_KILLFOCUS: {
        StateOf(hwnd).focus = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR hdr{};
        Notify(hwnd, &hdr, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        TVHITTESTINFO ht{};
        ht.pt = LParamToPoint(lParam);
        const intptr_t h = HitTestAt(hwnd, &ht);
        if (!h) return 0;
        if (ht.flags & TVHT_ONITEMBUTTON) {
            ExpandByUser(hwnd, h, TVE_TOGGLE);
            return 0;
        }
        if (!(ht.flags & TVHT_ONITEM)) return 0;
        if (TreeState* s = FindState(hwnd)) {
            // The press is recorded before SelectCaret runs handlers. If one of them deletes the
            // item, DeleteItems clears pressed and no drag follows.
            s->pressed = true;
            s->pressAt = ht.pt;
            s->pressItem = h;
            SetCapture(hwnd);
        }
        SelectCaret(hwnd, h, TVC_BYMOUSE);
        return 0;
    }
    case WM_MOUSEMOVE: {
        TreeState* s = FindState(hwnd);
        if (!s || !s->pressed || !(wParam & MK_LBUTTON)) return 0;
        const CPoint p = LParamToPoint(lParam);
        // The press becomes a drag once either axis reaches the system drag distance; with a limit
        // of 4, a move of 3 both ways is still a click.
        if (std::abs(p.x - s->pressAt.x) < GetSystemMetrics(SM_CXDRAG) && std::abs(p.y - s->pressAt.y) < GetSystemMetrics(SM_CYDRAG))
            return 0;
        // Ends the press before the notification, so a press begins at most one drag and its
        // button release sends no NM_CLICK. Capture is released first as well, which lets the
        // handler take it.
        s->pressed = false;
        const intptr_t h = s->pressItem;
        if (GetCapture() == hwnd) ReleaseCapture();
        if (StyleOf(hwnd) & TVS_DISABLEDRAGDROP) return 0;
        NMTREEVIEW nm{};
        nm.action = TVC_BYMOUSE;
        FillItem(*s, h, nm.itemNew);
        nm.ptDrag = s->pressAt;
        Notify(hwnd, &nm.hdr, TVN_BEGINDRAG);
        return 0;
    }
    case WM_LBUTTONUP: {
        TreeState* s = FindState(hwnd);
        const bool wasPressed = s && s->pressed;
        if (s) s->pressed = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        if (wasPressed) {
            NMHDR hdr{};
            Notify(hwnd, &hdr, NM_CLICK);
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        TVHITTESTINFO ht{};
        ht.pt = LParamToPoint(lParam);
        // The hit is taken before the notification, while the layout is still the one that was
        // clicked. A non-zero answer suppresses the toggle, and ExpandByUser checks again that the
        // item exists.
        const intptr_t h = HitTestAt(hwnd, &ht);
        NMHDR hdr{};
        const LRESULT handled = Notify(hwnd, &hdr, NM_DBLCLK);
        if (!handled && h && IsWindow(hwnd) && (ht.flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON)))
            ExpandByUser(hwnd, h, TVE_TOGGLE);
        return 0;
    }
    case WM_RBUTTONDOWN: {
        NMHDR hdr{};
        Notify(hwnd, &hdr, NM_RCLICK);
        return 0;
    }
    case WM_KEYDOWN: OnKey(hwnd, UINT(wParam)); return 0;
    case WM_VSCROLL: OnScroll(hwnd, LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL: {
        // One notch is three rows, and turning away from the user scrolls up: a delta of 240 is 2
        // notches, so top row 10 becomes 4.
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        ScrollToRow(hwnd, GetScrollPos(hwnd, SB_VERT) - 3 * notches);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing the capture cancels a pending click or drag.
        if (TreeState* s = FindState(hwnd)) s->pressed = false;
        return 0;
    // Paint fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: Paint(hwnd); return 0;
    // Drops the state along with the window; from here on FindState returns null, which is how
    // code still running after a notification notices.
    case WM_NCDESTROY: States().erase(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterToolBarClass();
void RegisterRichEditClasses();

void RegisterMoreControlClasses() {
    WNDCLASS wc;
    // Without this style the second press of a double click would arrive as another
    // WM_LBUTTONDOWN, and WM_LBUTTONDBLCLK would not come.
    wc.style = CS_DBLCLKS;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = TreeProc;
    wc.lpszClassName = L"SysTreeView32";
    RegisterClass(&wc);
    RegisterToolBarClass();
    RegisterRichEditClasses();
}

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The class name must match the one that RegisterMoreControlClasses ties to TreeProc.
    return CWnd::Create(L"SysTreeView32", L"", style, rect, parent, id);
}

BOOL CTreeCtrl::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(exStyle, L"SysTreeView32", L"", style, rect, parent, id);
}

// The other overloads with text come through here. The mask decides which arguments count, so
// values without their TVIF_ bit are ignored. The const_cast is tolerable because TreeProc only
// reads the text on insertion.
HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCTSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM param, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCT ins{};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = mask;
    ins.item.pszText = const_cast<LPTSTR>(text);
    ins.item.iImage = image;
    ins.item.iSelectedImage = selectedImage;
    ins.item.state = state;
    ins.item.stateMask = stateMask;
    ins.item.lParam = param;
    return InsertItem(&ins);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent, after);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    // Grows the buffer until the text fits.
    for (int size = 256;; size *= 4) {
        std::vector<wchar_t> buffer(size_t(size), 0);
        TVITEM it{};
        it.mask = TVIF_TEXT;
        it.hItem = item;
        it.pszText = buffer.data();
        it.cchTextMax = size;
        // Ends the loop for an unknown item, which gives an empty string just as an item without
        // text does.
        if (!GetItem(&it)) return CString();
        const CString text(buffer.data());
        // A text that fills the buffer may have been cut, so the call is repeated with a larger
        // one. Exactly 255 characters in a buffer of 256 also cause a second round, with 1024.
        if (text.GetLength() < size - 1) return text;
    }
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
    TVITEM it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = const_cast<LPTSTR>(text);
    return SetItem(&it);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    TVITEM it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    // An unknown item and a stored value of 0 look the same to the caller.
    return GetItem(&it) ? DWORD_PTR(it.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    TVITEM it{};
    it.mask = TVIF_PARAM;
    it.hItem = item;
    it.lParam = LPARAM(data);
    return SetItem(&it);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    TVITEM it{};
    it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    it.hItem = item;
    // On failure both output arguments keep their previous values.
    if (!GetItem(&it)) return FALSE;
    image = it.iImage;
    selectedImage = it.iSelectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    TVITEM it{};
    it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    it.hItem = item;
    it.iImage = image;
    it.iSelectedImage = selectedImage;
    return SetItem(&it);
}

// Bits in mask but not in state are cleared: state TVIS_EXPANDED with mask TVIS_EXPANDED |
// TVIS_BOLD opens the item and removes bold. TVIS_SELECTED has no effect here; the selection moves
// through TVM_SELECTITEM.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
    TVITEM it{};
    it.mask = TVIF_STATE;
    it.hItem = item;
    it.state = state;
    it.stateMask = mask;
    return SetItem(&it);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
    if (!rect) return FALSE;
    // The item travels to TVM_GETITEMRECT inside the output rectangle. When the call fails, for
    // instance for an item under a closed parent, rect is left holding those bytes, so check the
    // result before using it.
    std::memcpy(rect, &item, sizeof(item));
    return BOOL(SendMessage(TVM_GETITEMRECT, WPARAM(textOnly), reinterpret_cast<LPARAM>(rect)));
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
    TVHITTESTINFO info{};
    info.pt = point;
    const HTREEITEM h = HitTest(&info);
    if (flags) *flags = info.flags;
    return h;
}
