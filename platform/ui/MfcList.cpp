/*
 * Keeps a header's sort marks, hot item and pressed item, and lets a list sort its rows through a
 * virtual comparison. The header's mouse handlers change state and invalidate; OnPaint later reads
 * that state and passes each item to OnDrawItem. In the list, a header click runs Sort, which
 * stores the column and direction, marks the header and starts the sort, during which CompareProc
 * reads both back from the list. Custom draw asks the cell virtuals for colours and font at the
 * subitem stage.
 */
#include "platform/ui/MfcList.h"

#include <algorithm>

#include "platform/ui/AfxPaint.h"

// ---- header ----

IMPLEMENT_DYNAMIC(CMFCHeaderCtrl, CHeaderCtrl)

BEGIN_MESSAGE_MAP(CMFCHeaderCtrl, CHeaderCtrl)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

void CMFCHeaderCtrl::SetSortColumn(int column, BOOL ascending, BOOL add) {
    // Without add the old marks go first, so a negative column just empties the set. With add the
    // first column stays: adding 5 after 2 leaves GetSortColumn at 2.
    if (!add) {
        m_sortColumns.clear();
        m_nFirstSortColumn = -1;
    }
    if (column >= 0) {
        m_sortColumns[column] = ascending != FALSE;
        if (m_nFirstSortColumn < 0) m_nFirstSortColumn = column;
    }
    if (m_hWnd) Invalidate();
}

void CMFCHeaderCtrl::RemoveSortColumn(int column) {
    m_sortColumns.erase(column);
    // The map is ordered by column, so the lowest one left takes over, not the next one added:
    // with 4, 7 and 1 added in turn, removing 4 makes 1 the first.
    if (column == m_nFirstSortColumn) m_nFirstSortColumn = m_sortColumns.empty() ? -1 : m_sortColumns.begin()->first;
    if (m_hWnd) Invalidate();
}

void CMFCHeaderCtrl::RemoveAllSortColumns() { SetSortColumn(-1, TRUE, FALSE); }

int CMFCHeaderCtrl::GetSortColumn() const { return m_nFirstSortColumn; }

BOOL CMFCHeaderCtrl::IsAscending() const {
    const auto it = m_sortColumns.find(m_nFirstSortColumn);
    // With no sort column the lookup of -1 finds nothing and the answer is ascending.
    return it == m_sortColumns.end() || it->second;
}

int CMFCHeaderCtrl::GetColumnState(int column) const {
    const auto it = m_sortColumns.find(column);
    return it == m_sortColumns.end() ? 0 : it->second ? 1 : -1;
}

void CMFCHeaderCtrl::OnDrawItem(CDC* dc, int item, CRect rect, BOOL pressed, BOOL highlighted) {
    if (!dc) return;
    if (item < 0) {
        dc->FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
        return;
    }
    DrawHeaderItemPlain(dc->m_hDC, m_hWnd, item, rect, pressed != FALSE, highlighted != FALSE, GetColumnState(item));
}

void CMFCHeaderCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    int right = 0;
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        CRect r;
        if (!GetItemRect(i, &r)) continue;
        // An item looks pressed only while the pointer is over it; dragging off keeps
        // m_nPressedItem, so dragging back shows it pressed again.
        OnDrawItem(&dc, i, r, i == m_nPressedItem && i == m_nHighlightedItem, i == m_nHighlightedItem);
        right = std::max(right, int(r.right));
    }
    if (right < client.right) OnDrawItem(&dc, -1, CRect(right, 0, client.right, client.bottom), FALSE, FALSE);
}

void CMFCHeaderCtrl::OnLButtonDown(UINT flags, CPoint point) {
    HDHITTESTINFO info{point, 0, -1};
    HitTest(&info);
    // A header without HDS_BUTTONS takes no press, so its items never draw as pressed.
    m_nPressedItem = (info.flags & HHT_ONHEADER) && (GetStyle() & HDS_BUTTONS) ? info.iItem : -1;
    m_nHighlightedItem = m_nPressedItem;
    if (m_nPressedItem >= 0) Invalidate();
    CHeaderCtrl::OnLButtonDown(flags, point);
}

void CMFCHeaderCtrl::OnLButtonUp(UINT flags, CPoint point) {
    const bool repaint = m_nPressedItem >= 0;
    // Cleared before the base handler runs, so a capture change during that call finds nothing
    // pressed.
    m_nPressedItem = -1;
    if (repaint) Invalidate();
    CHeaderCtrl::OnLButtonUp(flags, point);
}

void CMFCHeaderCtrl::OnMouseMove(UINT flags, CPoint point) {
    HDHITTESTINFO info{point, 0, -1};
    HitTest(&info);
    const int hot = (info.flags & HHT_ONHEADER) ? info.iItem : -1;
    if (hot != m_nHighlightedItem) {
        m_nHighlightedItem = hot;
        Invalidate();
    }
    // TME_LEAVE is a one-shot request, so it is made once per visit and OnMouseLeave clears the
    // flag for the next. A failed request leaves the flag false and the next move tries again.
    if (!m_bTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        m_bTracking = ::TrackMouseEvent(&track) != FALSE;
    }
    CHeaderCtrl::OnMouseMove(flags, point);
}

void CMFCHeaderCtrl::OnMouseLeave() {
    m_bTracking = false;
    if (m_nHighlightedItem >= 0) {
        m_nHighlightedItem = -1;
        Invalidate();
    }
    CHeaderCtrl::OnMouseLeave();
}

void CMFCHeaderCtrl::OnCaptureChanged(CWnd* wnd) {
    // Losing the capture to another window, or to none, cancels the press; a change that names
    // this header does not.
    if (m_nPressedItem >= 0 && (!wnd || wnd->m_hWnd != m_hWnd)) {
        m_nPressedItem = -1;
        Invalidate();
    }
    CHeaderCtrl::OnCaptureChanged(wnd);
}

// ---- list ----

IMPLEMENT_DYNAMIC(CMFCListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CMFCListCtrl, CListCtrl)
    ON_WM_CREATE()
    ON_NOTIFY_REFLECT_EX(LVN_COLUMNCLICK, OnColumnClick)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

void CMFCListCtrl::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    // During creation the header does not exist yet; OnCreate then runs it.
    if (::GetDlgItem(m_hWnd, 0)) InitHeader();
}

int CMFCListCtrl::OnCreate(LPCREATESTRUCT cs) {
    if (CListCtrl::OnCreate(cs) == -1) return -1;
    InitHeader();
    return 0;
}

void CMFCListCtrl::InitHeader() {
    const HWND header = ::GetDlgItem(m_hWnd, 0);
    CMFCHeaderCtrl& wrapper = GetHeaderCtrl();
    // PreSubclassWindow and OnCreate can both lead here; the handle test keeps the same header
    // from being subclassed twice.
    if (header && wrapper.m_hWnd != header) wrapper.SubclassWindow(header);
}

int CMFCListCtrl::CompareProc(LPARAM param1, LPARAM param2, LPARAM sortData) {
    auto* list = reinterpret_cast<CMFCListCtrl*>(sortData);
    const int result = list->OnCompareItems(param1, param2, list->m_iSortedColumn);
    if (list->m_bAscending) return result;
    // Reversed by sign: negating the comparator's answer could overflow.
    return result > 0 ? -1 : result < 0 ? 1 : 0;
}

void CMFCListCtrl::Sort(int column, BOOL ascending, BOOL add) {
    // Column and direction must be stored before SortItems, since CompareProc reads them during
    // that call. The add flag affects the header marks only; rows are compared by this column
    // alone.
    m_iSortedColumn = column;
    m_bAscending = ascending;
    GetHeaderCtrl().SetSortColumn(column, ascending, add);
    SortItems(&CMFCListCtrl::CompareProc, reinterpret_cast<DWORD_PTR>(this));
}

// The base calls all rows equal, so a derived list must override this for a sort to order
// anything.
int CMFCListCtrl::OnCompareItems(LPARAM, LPARAM, int) { return 0; }

COLORREF CMFCListCtrl::OnGetCellTextColor(int, int) { return GetTextColor(); }

COLORREF CMFCListCtrl::OnGetCellBkColor(int, int) { return GetBkColor(); }

HFONT CMFCListCtrl::OnGetCellFont(int, int, DWORD) { return nullptr; }

BOOL CMFCListCtrl::OnColumnClick(NMHDR* hdr, LRESULT* result) {
    *result = 0;
    if (GetStyle() & LVS_NOSORTHEADER) return FALSE;
    const int column = reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem;
    // A first click on column 2 sorts ascending, a second descending; a click on another column
    // starts ascending again.
    Sort(column, column == m_iSortedColumn ? !m_bAscending : TRUE);
    // The owner hears of the click too.
    return FALSE;
}

void CMFCListCtrl::OnCustomDraw(NMHDR* hdr, LRESULT* result) {
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    switch (cd->nmcd.dwDrawStage) {
    // The control asks about single cells only if told to at each level: the list stage requests
    // item notices, and the item stage requests subitem notices.
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; return;
    case CDDS_ITEMPREPAINT: *result = CDRF_NOTIFYSUBITEMDRAW; return;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        const int row = int(cd->nmcd.dwItemSpec), column = cd->iSubItem;
        cd->clrText = OnGetCellTextColor(row, column);
        cd->clrTextBk = OnGetCellBkColor(row, column);
        // CDRF_NEWFONT tells the control that the font in its DC was changed; without a font the
        // list keeps its own.
        if (const HFONT font = OnGetCellFont(row, column, DWORD(cd->nmcd.lItemlParam))) {
            ::SelectObject(cd->nmcd.hdc, font);
            *result = CDRF_NEWFONT;
            return;
        }
        *result = CDRF_DODEFAULT;
        return;
    }
    default: *result = CDRF_DODEFAULT; return;
    }
}
