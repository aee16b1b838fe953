/*
 * Implements a report-style list as a window procedure over per-window state, with a child header
 * that holds the columns. Messages change the rows, then mark the cached layout stale, repaint or
 * update the scroll bar as needed. Painting and hit testing share the same geometry helpers, so
 * what is drawn and what is hit agree. State changes, deletions and painting notify the parent,
 * whose handler may alter or destroy the list before the call returns; code after a notification
 * has to fetch the state again through ListOf. CListCtrl wraps the messages.
 */
#include "platform/ui/CtrlList.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

#include "platform/draw/Theme.h"
#include "platform/ui/AfxPaint.h"
#include "platform/ui/CtrlCommon.h"

namespace {

// texts may be shorter than the number of columns: a missing entry reads as empty, and StoreText
// grows the vector on demand. A set bit in callbacks takes precedence over the stored text of that
// sub-item.
struct Row {
    std::vector<CString> texts;  // by sub-item, the label first
    uint32_t callbacks = 0;      // sub-items (below 32) whose text the parent gives
    LPARAM data = 0;
    UINT state = 0;
    int image = 0;
};

// What the rows' layout depends on apart from the client size: worked out
// again after a change of font, images, styles or header.
struct Layout {
    // False until MetricsOf has filled the other fields, and again after Relayout; they are not to
    // be read while it is false.
    bool valid = false;
    CRect client;
    int dpi = 96;
    int rowsTop = 0;
    int rowHeight = 1;
    int pad = 0;
    int stateWidth = 0;
    int stateHeight = 0;
    int iconWidth = 0;
    int iconHeight = 0;
};

// top is the first row shown and is kept in range by UpdateScroll and ScrollTo. columns repeats
// the header's item count and is refreshed when a column is inserted or deleted through the list.
// images is indexed by the LVSIL kinds, and the list only borrows those handles.
struct ListState {
    std::vector<Row> rows;
    Layout layout;
    HWND header = nullptr;
    DWORD exStyle = 0;
    HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
    COLORREF bk = 0;
    COLORREF text = 0;
    COLORREF textBk = 0;
    int columns = 0;
    bool scrollStale = false;  // the bar's range waits for the next paint or scroll
    bool barShown = false;
    int top = 0;
    int mark = -1;       // the anchor of Shift selection
    int wheelRest = 0;
    HFONT metricFont = nullptr;
    int metricDpi = 0;
    int textHeight = 0;
};

// Nodes of a std::map keep their address while others come and go. The remembered pointer below
// relies on that, so a container that moves its elements would not do.
std::map<HWND, ListState>& Lists() {
    thread_local std::map<HWND, ListState> states;
    return states;
}
// Most messages in a row go to one list; its state is remembered.
thread_local HWND g_lastList = nullptr;
thread_local ListState* g_lastState = nullptr;
// A repeat of the last handle is answered without a search. A handle without state is not
// remembered as missing, so it is found as soon as WM_NCCREATE has added it.
ListState* ListOf(HWND hwnd) {
    if (hwnd && hwnd == g_lastList) return g_lastState;
    auto it = Lists().find(hwnd);
    if (it == Lists().end()) return nullptr;
    g_lastList = hwnd;
    g_lastState = &it->second;
    return g_lastState;
}
void ForgetList(HWND hwnd) {
    // The remembered pointer goes first, since the erase would leave it pointing at freed memory.
    if (hwnd == g_lastList) g_lastList = nullptr, g_lastState = nullptr;
    Lists().erase(hwnd);
}

// Covers a null state too, so the result of ListOf can be passed in directly. The signed,
// pointer-wide index lets a -1 from a message parameter fail the test.
bool InRange(const ListState* s, intptr_t item) { return s && item >= 0 && item < intptr_t(s->rows.size()); }

// ---- geometry ----

struct Column {
    int left;
    int width;
    int fmt;
};

// Asks the header for each width and adds them up: widths 100, 50 and 70 give left edges 0, 100
// and 150. The result is a snapshot that goes stale when a handler changes the columns.
std::vector<Column> Columns(const ListState& s) {
    std::vector<Column> out;
    if (!s.header) return out;
    const int n = int(SendMessage(s.header, HDM_GETITEMCOUNT, 0, 0));
    int x = 0;
    for (int i = 0; i < n; ++i) {
        HDITEM hdi{};
        hdi.mask = HDI_WIDTH | HDI_FORMAT;
        SendMessage(s.header, HDM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&hdi));
        out.push_back({x, hdi.cxy, hdi.fmt & HDF_JUSTIFYMASK});
        x += hdi.cxy;
    }
    return out;
}

// A copy of the cached layout plus the page size, so a caller can go on using it after a
// notification that made the cache stale.
struct Metrics {
    CRect client;
    int rowsTop = 0;  // below the header
    int rowHeight = 1;
    int pad = 0;      // before the state image in column 0
    int stateWidth = 0;
    int stateHeight = 0;
    int iconWidth = 0;
    int iconHeight = 0;
    int perPage = 0;
};

int TextHeight(HWND hwnd, ListState& s, int dpi) {
    const HFONT font = ControlFont(hwnd);
    // Measures again only if the font handle or the dpi has changed or nothing has been measured
    // yet.
    if (font != s.metricFont || dpi != s.metricDpi || s.textHeight <= 0) {
        s.metricFont = font;
        s.metricDpi = dpi;
        s.textHeight = ControlCellHeight(hwnd);
    }
    return s.textHeight;
}

bool HasStateImages(const ListState& s) { return s.images[LVSIL_STATE] || (s.exStyle & LVS_EX_CHECKBOXES); }

// Only marks the layout; the next MetricsOf does the work, so several changes in a row cost one
// computation.
void Relayout(ListState& s) { s.layout.valid = false; }

// Works the layout out once and reuses it until Relayout is called. The client rectangle is cached
// as well, so a change of size has to reach Relayout, which WM_SIZE does through LayoutHeader.
Metrics MetricsOf(HWND hwnd, ListState& s) {
    Layout& l = s.layout;
    if (!l.valid) {
        GetClientRect(hwnd, &l.client);
        l.dpi = GetScreenDpi();
        // Scales from 96 dpi and rounds to the nearest pixel: 2 at 120 dpi is (2 * 120 + 48) / 96
        // = 3.
        const auto scaled = [&l](int n) { return (n * l.dpi + 48) / 96; };
        l.rowsTop = 0;
        // The header's own flag: the list itself may not be shown yet.
        if (s.header && (GetWindowLongPtr(s.header, GWL_STYLE) & WS_VISIBLE)) {
            RECT hr;
            GetWindowRect(s.header, &hr);
            l.rowsTop = hr.bottom - hr.top;
        }
        l.iconWidth = l.iconHeight = l.stateWidth = l.stateHeight = 0;
        if (s.images[LVSIL_SMALL]) ImageList_GetIconSize(s.images[LVSIL_SMALL], &l.iconWidth, &l.iconHeight);
        if (s.images[LVSIL_STATE]) ImageList_GetIconSize(s.images[LVSIL_STATE], &l.stateWidth, &l.stateHeight);
        else if (s.exStyle & LVS_EX_CHECKBOXES) l.stateWidth = l.stateHeight = scaled(16);
        l.pad = scaled(2);
        // The tallest of icon, state image and padded text decides. The final 1 keeps the height
        // above 0, as the page size and the hit test divide by it.
        l.rowHeight = std::max({l.iconHeight, l.stateHeight, TextHeight(hwnd, s, l.dpi) + scaled(4), 1});
        l.valid = true;
    }
    Metrics m;
    m.client = l.client;
    m.rowsTop = l.rowsTop;
    m.rowHeight = l.rowHeight;
    m.pad = l.pad;
    m.stateWidth = l.stateWidth;
    m.stateHeight = l.stateHeight;
    m.iconWidth = l.iconWidth;
    m.iconHeight = l.iconHeight;
    // Counts whole rows: a client 210 high with rows from 24 on, 20 each, gives 186 / 20 = 9, and
    // a tenth row shows in part. The result is 0 if no row fits, so callers that scroll by it use
    // at least 1.
    m.perPage = std::max(0, (m.client.bottom - m.rowsTop) / m.rowHeight);
    return m;
}

// Also works for rows off the page: with rowsTop 24, height 20 and top 10, row 12 starts at 64 and
// row 8 at -16.
int RowTop(const ListState& s, const Metrics& m, int item) { return m.rowsTop + (item - s.top) * m.rowHeight; }

int TotalWidth(const std::vector<Column>& cols) { return cols.empty() ? 0 : cols.back().left + cols.back().width; }

// The parts of column 0: state image, small image, label.
struct LabelParts {
    CRect state, icon, label;
};
// Lays the parts out from the left, each only if the list has such images. An absent part stays an
// empty rectangle, and hit testing and ItemRectOf recognise it by that.
LabelParts PartsOf(const ListState& s, const Metrics& m, const std::vector<Column>& cols, int item) {
    LabelParts p;
    const int top = RowTop(s, m, item);
    const int bottom = top + m.rowHeight;
    const int left = cols.empty() ? 0 : cols[0].left;
    const int right = cols.empty() ? 0 : cols[0].left + cols[0].width;
    int x = left + m.pad;
    if (HasStateImages(s)) {
        p.state = CRect(x, top, x + m.stateWidth, bottom);
        x += m.stateWidth;
    }
    if (s.images[LVSIL_SMALL]) {
        p.icon = CRect(x, top, x + m.iconWidth, bottom);
        x += m.iconWidth;
    }
    // In a column too narrow for its images the label shrinks to nothing at the right edge and
    // does not turn inside out: with the column ending at 10 and the images at 18, it runs from 10
    // to 10.
    p.label = CRect(std::min(x, std::max(right, left)), top, std::max(right, left), bottom);
    return p;
}

// sub must be a valid index into cols. For column 0 the rectangle includes the images, unlike the
// label from PartsOf.
CRect CellRect(const ListState& s, const Metrics& m, const std::vector<Column>& cols, int item, int sub) {
    const int top = RowTop(s, m, item);
    const Column& c = cols[size_t(sub)];
    return CRect(c.left, top, c.left + c.width, top + m.rowHeight);
}

// Ends at the last column, not at the edge of the client, so it can be narrower or wider than the
// window.
CRect RowBounds(const ListState& s, const Metrics& m, const std::vector<Column>& cols, int item) {
    const int top = RowTop(s, m, item);
    return CRect(0, top, TotalWidth(cols), top + m.rowHeight);
}

// Changes of a row off the page need no paint.
void InvalidateRow(HWND hwnd, ListState& s, int item) {
    const Metrics m = MetricsOf(hwnd, s);
    // The row at top + perPage comes after the last whole one and may be partly in view, so it
    // still counts.
    if (item >= s.top && item <= s.top + m.perPage) InvalidateRect(hwnd, nullptr, TRUE);
}

// The hit of a point: the row under it whatever the column, and what a plain
// HitTest reports (without full-row selection only column 0 hits a row).
struct Hit {
    UINT flags = LVHT_NOWHERE;
    int row = -1;
    int sub = -1;
    int item = -1;  // HitTest's answer
};
// Tests the sides first, then finds the row by division and the column by search. row and sub are
// filled whenever the point lies on a cell, item only if a plain hit test counts it: without
// full-row selection a point in column 2 of row 5 gives row 5 but item -1.
Hit HitAt(HWND hwnd, ListState& s, POINT p) {
    Hit h;
    const Metrics m = MetricsOf(hwnd, s);
    UINT outside = 0;
    if (p.x < 0) outside |= LVHT_TOLEFT;
    if (p.x >= m.client.right) outside |= LVHT_TORIGHT;
    if (p.y < m.rowsTop) outside |= LVHT_ABOVE;
    if (p.y >= m.client.bottom) outside |= LVHT_BELOW;
    if (outside) {
        h.flags = outside;
        return h;
    }
    // With rowsTop 24, height 20 and top 10, y = 70 gives 46 / 20 = 2, so row 12. The tests above
    // have ruled out a point over the header, so the difference is not negative.
    const int row = s.top + (p.y - m.rowsTop) / m.rowHeight;
    if (row >= int(s.rows.size())) return h;
    const std::vector<Column> cols = Columns(s);
    int sub = -1;
    for (int c = 0; c < int(cols.size()); ++c)
        if (p.x >= cols[size_t(c)].left && p.x < cols[size_t(c)].left + cols[size_t(c)].width) sub = c;
    if (sub < 0) return h;  // right of the last column
    h.row = row;
    h.sub = sub;
    if (sub == 0) {
        const LabelParts parts = PartsOf(s, m, cols, row);
        // The padding before the first part belongs to it.
        if (!parts.state.IsRectEmpty() && p.x < parts.state.right) h.flags = LVHT_ONITEMSTATEICON;
        else if (!parts.icon.IsRectEmpty() && p.x < parts.icon.right) h.flags = LVHT_ONITEMICON;
        else h.flags = LVHT_ONITEMLABEL;
        h.item = row;
    } else if (s.exStyle & LVS_EX_FULLROWSELECT) {
        h.flags = LVHT_ONITEMLABEL;
        h.item = row;
    } else {
        h.flags = LVHT_NOWHERE;
    }
    return h;
}

// ---- notifications ----

LRESULT SendNotify(HWND hwnd, NMHDR& hdr, UINT code) {
    // Fills the common part and sends synchronously, so the structure can live on the caller's
    // stack and the parent's changes to it are there on return. Without a parent the answer is 0,
    // which asks for nothing special.
    hdr.hwndFrom = hwnd;
    hdr.idFrom = UINT_PTR(GetDlgCtrlID(hwnd));
    hdr.code = code;
    const HWND parent = GetParent(hwnd);
    if (!parent) return 0;
    return SendMessage(parent, WM_NOTIFY, WPARAM(hdr.idFrom), reinterpret_cast<LPARAM>(&hdr));
}

LRESULT NotifyRow(HWND hwnd, UINT code, int item, LPARAM data) {
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.lParam = data;
    return SendNotify(hwnd, nm.hdr, code);
}

void NotifyChanged(HWND hwnd, int item, UINT oldState, UINT newState, LPARAM data) {
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = LVIF_STATE;
    nm.lParam = data;
    SendNotify(hwnd, nm.hdr, LVN_ITEMCHANGED);
}

// The one way to change a row's state that also notifies the parent. Bits in mask are taken from
// state, the others stay: state 0 with mask LVIS_SELECTED deselects and keeps the focus. An index
// out of range is ignored, and a state that stays equal causes neither repaint nor notification,
// so a handler that sets it again does not loop.
void SetState(HWND hwnd, int item, UINT state, UINT mask) {
    ListState* s = ListOf(hwnd);
    if (!InRange(s, item)) return;
    Row& row = s->rows[size_t(item)];
    const UINT old = row.state;
    row.state = (old & ~mask) | (state & mask);
    if (row.state != old) {
        InvalidateRow(hwnd, *s, item);
        // Comes last, with its arguments read beforehand: the handler may move or free the rows,
        // so row and s are not to be used after it.
        NotifyChanged(hwnd, item, old, row.state, row.data);
    }
}

// Returns the first row with the bit, or -1. The focus is part of the row's state, so it travels
// with the row in a sort.
int FocusedRow(const ListState& s) {
    for (int i = 0; i < int(s.rows.size()); ++i)
        if (s.rows[size_t(i)].state & LVIS_FOCUSED) return i;
    return -1;
}

// Each change notifies, and a handler may change the list: every step looks again.
void SelectWhere(HWND hwnd, const std::function<bool(int)>& selected) {
    for (int i = 0;; ++i) {
        ListState* s = ListOf(hwnd);
        if (!InRange(s, i)) return;
        // Only the selection bit is in the mask, so focus and check marks stay, and a row whose
        // bit is already right sends no notification.
        SetState(hwnd, i, selected(i) ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
}

void MoveFocusTo(HWND hwnd, int item) {
    ListState* s = ListOf(hwnd);
    if (!s) return;
    const int old = FocusedRow(*s);
    // The old row gives up the focus before the new one gets it. old is -1 when no row had it,
    // which SetState ignores.
    if (old != item) SetState(hwnd, old, 0, LVIS_FOCUSED);
    SetState(hwnd, item, LVIS_FOCUSED, LVIS_FOCUSED);
}

void ToggleCheck(HWND hwnd, int item) {
    ListState* s = ListOf(hwnd);
    if (!InRange(s, item)) return;
    // The state image number sits above bit 12: 1 is unchecked, 2 checked. Every other number, 0
    // included, becomes checked.
    const UINT image = (s->rows[size_t(item)].state & LVIS_STATEIMAGEMASK) >> 12;
    SetState(hwnd, item, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// Returns a stored text directly and asks the parent for a callback one. It returns a copy,
// because the row can move or vanish once a handler has run. Sub-items 0 to 31 have a callback bit
// each.
CString TextOf(HWND hwnd, int item, int sub) {
    ListState* s = ListOf(hwnd);
    if (!InRange(s, item) || sub < 0) return CString();
    const Row& row = s->rows[size_t(item)];
    if (sub < 32 && ((row.callbacks >> sub) & 1)) {
        // Zeroed, so that a parent that does not answer yields an empty text and not stray
        // characters.
        wchar_t buffer[264] = {};
        NMLVDISPINFO di{};
        di.item.mask = LVIF_TEXT;
        di.item.iItem = item;
        di.item.iSubItem = sub;
        di.item.pszText = buffer;
        di.item.cchTextMax = 260;
        di.item.lParam = row.data;
        di.item.state = row.state;
        SendNotify(hwnd, di.hdr, LVN_GETDISPINFOW);
        // The parent may answer in the buffer or point at a text of its own.
        CString text = di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACK ? CString(di.item.pszText) : CString();
        // With LVIF_DI_SETITEM the parent asks the list to keep the answer: the text is stored and
        // the bit cleared, so later reads do not ask again. The row is looked up anew, as the
        // handler may have changed the list.
        if ((di.item.mask & LVIF_DI_SETITEM) && (s = ListOf(hwnd)) && InRange(s, item)) {
            Row& r = s->rows[size_t(item)];
            if (int(r.texts.size()) <= sub) r.texts.resize(size_t(sub) + 1);
            r.texts[size_t(sub)] = text;
            r.callbacks &= ~(1u << sub);
        }
        return text;
    }
    return size_t(sub) < row.texts.size() ? row.texts[size_t(sub)] : CString();
}

// Does for the small image what TextOf does for texts. A parent that leaves iImage alone gives
// back I_IMAGECALLBACK, a negative number, and PaintList draws no negative image.
int ImageOf(HWND hwnd, int item) {
    ListState* s = ListOf(hwnd);
    if (!InRange(s, item)) return -1;
    const Row& row = s->rows[size_t(item)];
    if (row.image != I_IMAGECALLBACK) return row.image;
    NMLVDISPINFO di{};
    di.item.mask = LVIF_IMAGE;
    di.item.iItem = item;
    di.item.iImage = I_IMAGECALLBACK;
    di.item.lParam = row.data;
    di.item.state = row.state;
    SendNotify(hwnd, di.hdr, LVN_GETDISPINFOW);
    if ((di.item.mask & LVIF_DI_SETITEM) && (s = ListOf(hwnd)) && InRange(s, item)) s->rows[size_t(item)].image = di.item.iImage;
    return di.item.iImage;
}

// Keeps the text and its callback bit in step: a real text clears the bit, and a callback empties
// the text.
void StoreText(Row& row, int sub, LPCTSTR text) {
    if (int(row.texts.size()) <= sub) row.texts.resize(size_t(sub) + 1);
    // The callback value is a marker and not the address of a text, so it is compared before
    // anything reads through the pointer.
    if (text == LPSTR_TEXTCALLBACK) {
        row.texts[size_t(sub)].Empty();
        if (sub < 32) row.callbacks |= 1u << sub;
    } else {
        row.texts[size_t(sub)] = text ? text : L"";
        if (sub < 32) row.callbacks &= ~(1u << sub);
    }
}

// ---- scrolling ----

void LayoutHeader(HWND hwnd, ListState& s) {
    if (!s.header) return;
    RECT r;
    GetClientRect(hwnd, &r);
    const bool shown = !(StyleOf(hwnd) & LVS_NOCOLUMNHEADER);
    // The header is sized to the full client width even if it is hidden; its visibility then
    // decides whether MetricsOf leaves room for it.
    SetWindowPos(s.header, nullptr, 0, 0, r.right, HeaderHeightFor(hwnd), SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(s.header, shown ? SW_SHOWNA : SW_HIDE);
    // Comes last, as the header's height and visibility feed the layout.
    Relayout(s);
}

void UpdateScroll(HWND hwnd) {
    ListState* s = ListOf(hwnd);
    if (!s) return;
    s->scrollStale = false;
    Metrics m = MetricsOf(hwnd, *s);
    const int n = int(s->rows.size());
    // Brings top back into range after rows went away or the page grew: with 50 rows and 9 to a
    // page it is at most 41, and 0 if all rows fit.
    s->top = std::clamp(s->top, 0, std::max(0, n - std::max(1, m.perPage)));
    if (StyleOf(hwnd) & LVS_NOSCROLL) return;
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, n - 1, UINT(m.perPage), s->top, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    // SetScrollInfo may show or hide the bar and so resize the client, which leads back here
    // through WM_SIZE. The state is therefore fetched again, and the flag is read from the style
    // as it now stands.
    if ((s = ListOf(hwnd))) s->barShown = (StyleOf(hwnd) & WS_VSCROLL) != 0;
}

// After a row is added or removed: at once when the bar appears or goes,
// else at the next paint or scroll.
void RowsChanged(HWND hwnd) {
    ListState* s = ListOf(hwnd);
    if (!s) return;
    const Metrics m = MetricsOf(hwnd, *s);
    const bool needed = int(s->rows.size()) > m.perPage;
    // Setting the bar for each row would make filling a long list slow. While the bar neither
    // appears nor goes and the list stands at its top, marking the range stale is enough.
    if (needed != s->barShown || s->top > 0) UpdateScroll(hwnd);
    else s->scrollStale = true;
}

// Catches up on a postponed scroll range. Painting, ScrollTo and EnsureVisible call it first,
// because it can move top and change the client size.
void FlushScroll(HWND hwnd) {
    ListState* s = ListOf(hwnd);
    if (s && s->scrollStale) {
        s->scrollStale = false;
        UpdateScroll(hwnd);
    }
}

// Clamps the wanted row, so callers may pass values out of range, such as top - page or the row
// count. False means that the list has no state; a scroll that moves nothing still returns true.
bool ScrollTo(HWND hwnd, int top) {
    FlushScroll(hwnd);
    ListState* s = ListOf(hwnd);
    if (!s) return false;
    const Metrics m = MetricsOf(hwnd, *s);
    top = std::clamp(top, 0, std::max(0, int(s->rows.size()) - std::max(1, m.perPage)));
    if (top == s->top) return true;
    s->top = top;
    SetScrollPos(hwnd, SB_VERT, top, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

void EnsureVisible(HWND hwnd, int item) {
    FlushScroll(hwnd);
    ListState* s = ListOf(hwnd);
    if (!InRange(s, item)) return;
    const Metrics m = MetricsOf(hwnd, *s);
    const int page = std::max(1, m.perPage);
    // Scrolls no further than needed: a row above the page becomes the first, one below it the
    // last whole row. With 9 rows to a page, row 30 gives top 30 - 9 + 1 = 22.
    if (item < s->top) ScrollTo(hwnd, item);
    else if (item >= s->top + page) ScrollTo(hwnd, item - page + 1);
}

// ---- painting ----

void DrawStateImage(HDC dc, const ListState& s, const CRect& slot, UINT image, int box) {
    // State images count from 1 and 0 means none, so number 2 is entry 1 of the image list.
    // Without such a list a check box of box pixels is centred in the slot.
    if (image == 0) return;
    if (s.images[LVSIL_STATE]) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.images[LVSIL_STATE], &cx, &cy);
        ImageList_Draw(s.images[LVSIL_STATE], int(image) - 1, dc, slot.left, slot.top + (slot.Height() - cy) / 2, ILD_TRANSPARENT);
        return;
    }
    RECT r{slot.left + (slot.Width() - box) / 2, slot.top + (slot.Height() - box) / 2, 0, 0};
    r.right = r.left + box;
    r.bottom = r.top + box;
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (image == 2 ? DFCS_CHECKED : 0u));
}

void DrawCellText(HDC dc, const CString& text, CRect r, int fmt) {
    if (text.IsEmpty() || r.right <= r.left) return;
    const UINT align = fmt == LVCFMT_CENTER ? DT_CENTER : fmt == LVCFMT_RIGHT ? DT_RIGHT : DT_LEFT;
    DrawText(dc, text.GetString(), text.GetLength(), &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Replaces the two marker values by a real colour, as they are not colours that could be painted
// with.
COLORREF Resolved(COLORREF c, COLORREF fallback) { return c == CLR_DEFAULT || c == CLR_NONE ? fallback : c; }

void FillSolid(HDC dc, const RECT& r, COLORREF c) {
    const HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Paints the background, then the rows cell by cell, and asks the parent at the custom-draw stages
// its earlier answers called for. After a notification the state is fetched again, and the loops
// stop if the list or the current row is gone. The metrics and columns are taken once, so one
// paint uses one geometry from start to end.
void PaintList(HWND hwnd) {
    // Goes before BeginPaint because it can show the scroll bar, change the client size and move
    // top.
    FlushScroll(hwnd);
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    ListState* s = ListOf(hwnd);
    if (!dc || !s) {
        EndPaint(hwnd, &ps);
        return;
    }
    Metrics m = MetricsOf(hwnd, *s);
    const COLORREF bk = Resolved(s->bk, GetSysColor(COLOR_WINDOW));
    FillSolid(dc, m.client, bk);
    const HFONT font = ControlFont(hwnd);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);

    const DWORD style = StyleOf(hwnd);
    const bool focused = GetFocus() == hwnd;
    // Without the focus a selection shows only under LVS_SHOWSELALWAYS, and then in the button
    // colours instead of the highlight ones.
    const bool showSelection = focused || (style & LVS_SHOWSELALWAYS);
    const COLORREF selBk = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    const COLORREF selText = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
    const bool enabled = IsWindowEnabled(hwnd) != 0;
    const std::vector<Column> cols = Columns(*s);
    const auto scaled = [dpi = s->layout.dpi](int n) { return (n * dpi + 48) / 96; };
    const int inset = scaled(6), labelInset = scaled(4), box = scaled(13);

    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.rc = m.client;
    const LRESULT pre = SendNotify(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
    if (!(s = ListOf(hwnd))) {
        EndPaint(hwnd, &ps);
        return;
    }

    // A parent that answers CDRF_SKIPDEFAULT for the whole control gets the plain background and
    // no rows or grid; the closing notification below is still sent if asked for.
    if (!(pre & CDRF_SKIPDEFAULT) && !cols.empty()) {
        for (int i = s->top; (s = ListOf(hwnd)) && i < int(s->rows.size()); ++i) {
            const CRect bounds = RowBounds(*s, m, cols, i);
            // Tests the top edge, so a last row that is only partly in view is still drawn.
            if (bounds.top >= m.client.bottom) break;
            const UINT state = s->rows[size_t(i)].state;
            cd = NMLVCUSTOMDRAW{};
            cd.nmcd.hdc = dc;
            cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            cd.nmcd.rc = bounds;
            cd.nmcd.dwItemSpec = DWORD_PTR(i);
            cd.nmcd.uItemState = (state & LVIS_SELECTED ? CDIS_SELECTED : 0u) | (state & LVIS_FOCUSED && focused ? CDIS_FOCUS : 0u) |
                                 (enabled ? 0u : CDIS_DISABLED);
            cd.nmcd.lItemlParam = s->rows[size_t(i)].data;
            // The colours go out as defaults and are read back after the notifications, so a
            // handler recolours by writing to them. cd is reset for each row but not for each
            // cell: a colour set for one cell holds for the following cells of the row until the
            // handler changes it.
            cd.clrText = Resolved(s->text, GetSysColor(COLOR_WINDOWTEXT));
            cd.clrTextBk = Resolved(s->textBk, bk);
            LRESULT item = CDRF_DODEFAULT;
            SelectObject(dc, font);
            if (pre & CDRF_NOTIFYITEMDRAW) {
                item = SendNotify(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
                if (!(s = ListOf(hwnd)) || i >= int(s->rows.size())) break;
            }
            if (item & CDRF_SKIPDEFAULT) continue;
            // CDRF_NEWFONT says that the handler selected a font to be used. Without it the list's
            // own font goes back in, whatever the handler left in the DC.
            if (!(item & CDRF_NEWFONT)) SelectObject(dc, font);
            // The row's font is the starting point for each of its cells, so a font chosen for one
            // cell does not carry over to the next.
            const HGDIOBJ rowFont = GetCurrentObject(dc, OBJ_FONT);

            // Read from cd, not from the row, and after the notification: a handler can clear
            // CDIS_SELECTED to suppress the highlight and show its own colours.
            const bool selected = showSelection && (cd.nmcd.uItemState & CDIS_SELECTED);
            const bool fullRow = (s->exStyle & LVS_EX_FULLROWSELECT) != 0;
            const LabelParts parts = PartsOf(*s, m, cols, i);
            for (int c = 0; c < int(cols.size()); ++c) {
                const CRect cell = CellRect(*s, m, cols, i, c);
                // Columns run from left to right, so once one starts beyond the client the rest do
                // too.
                if (cell.left >= m.client.right) break;
                LRESULT sub = CDRF_DODEFAULT;
                if (item & CDRF_NOTIFYSUBITEMDRAW) {
                    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
                    cd.nmcd.rc = cell;
                    cd.iSubItem = c;
                    SelectObject(dc, rowFont);
                    sub = SendNotify(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
                    if (!(s = ListOf(hwnd)) || i >= int(s->rows.size())) break;
                    if (!(sub & CDRF_NEWFONT)) SelectObject(dc, rowFont);
                }
                if (!(sub & CDRF_SKIPDEFAULT)) {
                    const bool cellSelected = selected && (fullRow || c == 0);
                    const COLORREF cellBk = Resolved(cd.clrTextBk, bk);
                    CRect textRect = cell;
                    if (c == 0) {
                        // Without full-row selection only the label is highlighted.
                        if (cellBk != bk) FillSolid(dc, cell, cellBk);
                        if (cellSelected) FillSolid(dc, fullRow ? cell : parts.label, selBk);
                        DrawStateImage(dc, *s, parts.state, (s->rows[size_t(i)].state & LVIS_STATEIMAGEMASK) >> 12, box);
                        if (s->images[LVSIL_SMALL]) {
                            // May ask the parent, hence the new look at the state on the next
                            // line.
                            const int image = ImageOf(hwnd, i);
                            if (!(s = ListOf(hwnd)) || i >= int(s->rows.size())) break;
                            if (image >= 0)
                                ImageList_Draw(s->images[LVSIL_SMALL], image, dc, parts.icon.left,
                                               parts.icon.top + (parts.icon.Height() - m.iconHeight) / 2,
                                               ILD_TRANSPARENT | (cellSelected && focused ? ILD_SELECTED : 0u));
                        }
                        textRect = parts.label;
                        textRect.left += labelInset;
                    } else {
                        // The whole client was filled with the list's colour first.
                        if (cellSelected || cellBk != bk) FillSolid(dc, cell, cellSelected ? selBk : cellBk);
                        textRect.left += inset;
                    }
                    textRect.right -= inset;
                    SetTextColor(dc, !enabled ? GetSysColor(COLOR_GRAYTEXT)
                                     : cellSelected ? selText
                                                    : Resolved(cd.clrText, GetSysColor(COLOR_WINDOWTEXT)));
                    const CString text = TextOf(hwnd, i, c);
                    if (!(s = ListOf(hwnd)) || i >= int(s->rows.size())) break;
                    // Column 0 is left-aligned whatever format its header item has.
                    DrawCellText(dc, text, textRect, c == 0 ? LVCFMT_LEFT : cols[size_t(c)].fmt);
                }
                if (sub & CDRF_NOTIFYPOSTPAINT) {
                    cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT | CDDS_SUBITEM;
                    cd.nmcd.rc = cell;
                    cd.iSubItem = c;
                    SendNotify(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
                    if (!(s = ListOf(hwnd)) || i >= int(s->rows.size())) break;
                }
            }
            // The breaks of the cell loop all arrive here. One for a lost list or row ends the
            // rows as well; one for a cell beyond the right edge passes this test and goes on to
            // the focus rectangle.
            if (!s || i >= int(s->rows.size())) break;
            if (focused && (s->rows[size_t(i)].state & LVIS_FOCUSED)) {
                CRect f = (s->exStyle & LVS_EX_FULLROWSELECT) ? bounds : parts.label;
                // Cut to the client, so that the right side of the rectangle shows even if the
                // columns run past the window.
                f.right = std::min(f.right, m.client.right);
                DrawFocusRect(dc, &f);
            }
            if (item & CDRF_NOTIFYPOSTPAINT) {
                cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
                cd.nmcd.rc = bounds;
                cd.iSubItem = 0;
                SendNotify(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
            }
        }
        // Drawn after the rows, since their cell backgrounds would cover it. The lines go on below
        // the last row, down to the end of the client.
        if ((s = ListOf(hwnd)) && (s->exStyle & LVS_EX_GRIDLINES)) {
            const HBRUSH grid = GetSysColorBrush(COLOR_BTNFACE);
            for (const Column& c : cols) {
                RECT v{c.left + c.width - 1, m.rowsTop, c.left + c.width, m.client.bottom};
                FillRect(dc, &v, grid);
            }
            for (int y = m.rowsTop + m.rowHeight - 1; y < m.client.bottom; y += m.rowHeight) {
                RECT h{0, y, std::min(TotalWidth(cols), int(m.client.right)), y + 1};
                FillRect(dc, &h, grid);
            }
        }
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) {
        cd = NMLVCUSTOMDRAW{};
        cd.nmcd.hdc = dc;
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        cd.nmcd.rc = m.client;
        SendNotify(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// ---- sorting ----

// A bottom-up merge sort of (data, position) pairs: it only ever compares two
// elements it holds, so a comparator that is no order cannot lead it out of
// range, and the same answers give the same order.
template <class After>
void MergeSort(std::vector<std::pair<LPARAM, int>>& items, const After& after) {
    const int n = int(items.size());
    // Runs of a few rows by insertion first, as stable as the merges.
    constexpr int kRun = 8;
    // Sorts pieces of 8 in place: 20 rows give 0-7, 8-15 and 16-19. An element moves back only
    // past those that belong after it, so equal ones keep their order.
    for (int lo = 0; lo < n; lo += kRun) {
        const int hi = std::min(lo + kRun, n);
        for (int i = lo + 1; i < hi; ++i) {
            const auto x = items[size_t(i)];
            int j = i;
            while (j > lo && after(items[size_t(j - 1)].first, x.first)) {
                items[size_t(j)] = items[size_t(j - 1)];
                --j;
            }
            items[size_t(j)] = x;
        }
    }
    std::vector<std::pair<LPARAM, int>> buffer(items.size());
    // The run length doubles with each pass. For 20 rows the first pass merges 0-7 with 8-15 and
    // copies 16-19, the second merges 0-15 with 16-19. Each pass writes all n pairs into the
    // buffer, so the swap leaves a complete array.
    for (int width = kRun; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            const int mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int a = lo, b = mid, out = lo;
            while (a < mid && b < hi) {
                // The right element goes first only if the left one belongs after it. On a tie the
                // left one is taken, which keeps the sort stable.
                const bool right = after(items[size_t(a)].first, items[size_t(b)].first);
                buffer[size_t(out++)] = items[size_t(right ? b : a)];
                b += right;
                a += !right;
            }
            while (a < mid) buffer[size_t(out++)] = items[size_t(a++)];
            while (b < hi) buffer[size_t(out++)] = items[size_t(b++)];
        }
        items.swap(buffer);
    }
}

// Sorts pairs of row data and old position instead of the rows, so no row is in motion while the
// caller's comparator runs. The comparator gets the two data values and sortData, not row numbers.
BOOL SortRows(HWND hwnd, PFNLVCOMPARE compare, LPARAM sortData) {
    ListState* s = ListOf(hwnd);
    if (!s || !compare) return FALSE;
    const int n = int(s->rows.size());
    std::vector<std::pair<LPARAM, int>> items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) items[size_t(i)] = {s->rows[size_t(i)].data, i};
    MergeSort(items, [compare, sortData](LPARAM a, LPARAM b) { return compare(a, b, sortData) > 0; });
    // A comparator that changed the list leaves it as it is now.
    if (!(s = ListOf(hwnd)) || int(s->rows.size()) != n) return FALSE;
    // Rows move into place along the cycles of the permutation.
    std::vector<bool> placed(size_t(n), false);
    for (int start = 0; start < n; ++start) {
        if (placed[size_t(start)]) continue;
        // items[at].second is the old position of the row that belongs at the new position at. For
        // the order 2, 0, 1 row 0 is held, row 2 moves to 0, row 1 to 2 and the held row to 1.
        // This needs room for one extra row per cycle, not for a second list.
        Row held = std::move(s->rows[size_t(start)]);
        int at = start;
        for (;;) {
            placed[size_t(at)] = true;
            const int from = items[size_t(at)].second;
            if (from == start) break;
            s->rows[size_t(at)] = std::move(s->rows[size_t(from)]);
            at = from;
        }
        s->rows[size_t(at)] = std::move(held);
    }
    // The anchor is a position and would now name a different row, so it is dropped. Selection and
    // focus are part of the rows and have moved with them.
    s->mark = -1;
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

// ---- input ----

UINT KeyFlags() {
    // GetKeyState sets the high bit while a key is down, which makes the result negative.
    return (GetKeyState(VK_MENU) < 0 ? LVKF_ALT : 0u) | (GetKeyState(VK_CONTROL) < 0 ? LVKF_CONTROL : 0u) |
           (GetKeyState(VK_SHIFT) < 0 ? LVKF_SHIFT : 0u);
}

// Ctrl toggles one row and makes it the anchor. Shift selects from the anchor to the item and
// leaves the anchor, so the next Shift click spans from the same row. Otherwise the item alone is
// selected and becomes the anchor; LVS_SINGLESEL and Shift without an anchor end up there too.
// Ctrl is tested first, so with both keys it toggles.
void SelectByUser(HWND hwnd, int item, bool ctrl, bool shift) {
    ListState* s = ListOf(hwnd);
    if (!InRange(s, item)) return;
    const bool single = (StyleOf(hwnd) & LVS_SINGLESEL) != 0;
    if (ctrl && !single) {
        const bool was = (s->rows[size_t(item)].state & LVIS_SELECTED) != 0;
        SetState(hwnd, item, was ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        MoveFocusTo(hwnd, item);
        if ((s = ListOf(hwnd))) s->mark = item;
    } else if (shift && !single && s->mark >= 0) {
        // The anchor can lie on either side: anchor 7 and item 3 select rows 3 to 7.
        const int lo = std::min(s->mark, item), hi = std::max(s->mark, item);
        SelectWhere(hwnd, [lo, hi](int i) { return i >= lo && i <= hi; });
        MoveFocusTo(hwnd, item);
    } else {
        SelectWhere(hwnd, [item](int i) { return i == item; });
        MoveFocusTo(hwnd, item);
        if ((s = ListOf(hwnd))) s->mark = item;
    }
}

// Takes the focus, applies the click to the check box or the selection, and sends the click
// notification last, so its handler finds the new state.
void OnButtonDown(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (GetFocus() != hwnd) SetFocus(hwnd);
    // Fetched after SetFocus, which sends messages and notifies the parent.
    ListState* s = ListOf(hwnd);
    if (!s) return;
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const Hit hit = HitAt(hwnd, *s, p);
    const bool ctrl = (wParam & MK_CONTROL) != 0, shift = (wParam & MK_SHIFT) != 0;
    // The box toggles only if the list draws check boxes of its own style and not for the right
    // button. Selection and focus stay as they are.
    if (message != WM_RBUTTONDOWN && hit.item >= 0 && hit.flags == LVHT_ONITEMSTATEICON && (s->exStyle & LVS_EX_CHECKBOXES)) {
        ToggleCheck(hwnd, hit.item);
    } else if (hit.item >= 0) {
        // A right click on a selected row keeps the selection, so a context menu can act on all
        // selected rows. On another row it selects that row alone, as Ctrl and Shift are passed on
        // as false for the right button.
        if (message == WM_RBUTTONDOWN && (s->rows[size_t(hit.item)].state & LVIS_SELECTED)) MoveFocusTo(hwnd, hit.item);
        else SelectByUser(hwnd, hit.item, message != WM_RBUTTONDOWN && ctrl, message != WM_RBUTTONDOWN && shift);
        EnsureVisible(hwnd, hit.item);
    } else if (!ctrl) {
        // A click that hits no item clears the selection unless Ctrl is held; focus and anchor
        // stay.
        SelectWhere(hwnd, [](int) { return false; });
    }
    if (!(s = ListOf(hwnd))) return;
    NMITEMACTIVATE nm{};
    nm.iItem = hit.item;
    nm.iSubItem = hit.item >= 0 ? std::max(0, hit.sub) : 0;
    nm.ptAction = p;
    nm.uKeyFlags = KeyFlags();
    // The hit dates from before the handlers ran, so its index is tested again.
    if (InRange(s, hit.item)) nm.lParam = s->rows[size_t(hit.item)].data;
    SendNotify(hwnd, nm.hdr, message == WM_RBUTTONDOWN ? NM_RCLICK : message == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK);
}

// The parent hears of the key first and may change the list, so count and focus are read
// afterwards. Movement keys only work out a target row and share the code at the end; Space acts
// on the focused row and returns.
void OnKeyDown(HWND hwnd, UINT vk) {
    NMLVKEYDOWN nk{};
    nk.wVKey = WORD(vk);
    SendNotify(hwnd, nk.hdr, LVN_KEYDOWN);
    ListState* s = ListOf(hwnd);
    if (!s || s->rows.empty()) return;
    const int n = int(s->rows.size());
    const int focus = FocusedRow(*s);
    const Metrics m = MetricsOf(hwnd, *s);
    const int page = std::max(1, m.perPage);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    int target;
    switch (vk) {
    case VK_UP: target = focus < 0 ? 0 : std::max(0, focus - 1); break;
    case VK_DOWN: target = focus < 0 ? 0 : std::min(n - 1, focus + 1); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = n - 1; break;
    case VK_PRIOR: {
        // The first row of the page, then a page further up.
        target = focus > s->top ? s->top : std::max(0, focus - (page - 1));
        break;
    }
    case VK_NEXT: {
        const int last = std::min(n - 1, s->top + page - 1);
        // With top 20 and 10 rows to a page, last is 29: focus 25 goes to 29, and from there to 38
        // or the final row. No focus counts as row 0 here.
        target = focus >= 0 && focus < last ? last : std::min(n - 1, std::max(focus, 0) + (page - 1));
        break;
    }
    case VK_SPACE:
        if (focus < 0) return;
        // Ctrl+Space toggles the selection where several rows may be selected. Otherwise Space
        // toggles the check box if there is one and selects the row if not.
        if (ctrl && !(StyleOf(hwnd) & LVS_SINGLESEL)) SelectByUser(hwnd, focus, true, false);
        else if (s->exStyle & LVS_EX_CHECKBOXES) ToggleCheck(hwnd, focus);
        else SelectByUser(hwnd, focus, false, false);
        return;
    default: return;
    }
    // Ctrl alone moves the focus and leaves the selection, so that Ctrl+Space can then pick single
    // rows. In a single-selection list the selection follows the focus.
    if (ctrl && !shift && !(StyleOf(hwnd) & LVS_SINGLESEL)) MoveFocusTo(hwnd, target);
    else SelectByUser(hwnd, target, false, shift);
    EnsureVisible(hwnd, target);
}

// ---- the procedure ----

void ItemRectOf(HWND hwnd, ListState& s, int item, int code, RECT& out) {
    // Works for rows off the page as well, whose rectangles lie outside the client. A code other
    // than the three named gives the bounds of the whole row.
    const Metrics m = MetricsOf(hwnd, s);
    const std::vector<Column> cols = Columns(s);
    const LabelParts parts = PartsOf(s, m, cols, item);
    switch (code) {
    // Without small images the answer is a strip of no width at the label's left edge, with the
    // row's true top and bottom.
    case LVIR_ICON: out = parts.icon.IsRectEmpty() ? CRect(parts.label.left, parts.label.top, parts.label.left, parts.label.bottom) : parts.icon; break;
    case LVIR_LABEL: out = parts.label; break;
    case LVIR_SELECTBOUNDS:
        out = (s.exStyle & LVS_EX_FULLROWSELECT) ? RowBounds(s, m, cols, item)
                                                  : CRect(parts.icon.IsRectEmpty() ? parts.label.left : parts.icon.left,
                                                          parts.label.top, parts.label.right, parts.label.bottom);
        break;
    default: out = RowBounds(s, m, cols, item); break;
    }
}

LRESULT OnHeaderNotify(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    const HWND parent = GetParent(hwnd);
    const UINT code = hdr->code;
    // The header has stored the new width before it sends this, so a repaint is enough to move the
    // cells.
    if (code == HDN_ENDTRACKW || code == HDN_ENDTRACKA) InvalidateRect(hwnd, nullptr, TRUE);
    // Header notifications go on to the list's parent as they are.
    const LRESULT answer = parent ? SendMessage(parent, WM_NOTIFY, wParam, lParam) : 0;
    // Comes after the forwarded message, whose handler may have destroyed the list; hence the
    // IsWindow test. The parent's answer to the forwarded message is still what goes back, because
    // the header reads a refusal of HDN_BEGINTRACK from it.
    if ((code == HDN_ITEMCLICKW || code == HDN_ITEMCLICKA) && IsWindow(hwnd)) {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        nm.iSubItem = reinterpret_cast<NMHEADER*>(lParam)->iItem;
        SendNotify(hwnd, nm.hdr, LVN_COLUMNCLICK);
    }
    return answer;
}

void SyncHeaderStyle(HWND hwnd, ListState& s) {
    if (!s.header) return;
    const DWORD style = StyleOf(hwnd);
    DWORD hs = DWORD(GetWindowLongPtr(s.header, GWL_STYLE));
    // Without LVS_NOSORTHEADER the header gets HDS_BUTTONS, and only with that style do its items
    // react to clicks.
    hs = (style & LVS_NOSORTHEADER) ? (hs & ~HDS_BUTTONS) : (hs | HDS_BUTTONS);
    SetWindowLongPtr(s.header, GWL_STYLE, LONG_PTR(hs));
    LayoutHeader(hwnd, s);
}

LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Fetched once per message and null for a window without state, so cases test it before use. A
    // case that sends something to the parent or to another window in between has to fetch it
    // again.
    ListState* s = ListOf(hwnd);
    switch (message) {
    case WM_NCCREATE: {
        ListState fresh;
        fresh.bk = GetSysColor(COLOR_WINDOW);
        fresh.text = GetSysColor(COLOR_WINDOWTEXT);
        fresh.textBk = GetSysColor(COLOR_WINDOW);
        // The system can reuse a handle, so a pointer remembered for it is dropped before the new
        // state goes in.
        if (hwnd == g_lastList) g_lastList = nullptr, g_lastState = nullptr;
        Lists()[hwnd] = fresh;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_CREATE: {
        RECT r;
        GetClientRect(hwnd, &r);
        const DWORD style = StyleOf(hwnd);
        const HWND header = CreateWindowEx(0, L"SysHeader32", L"", WS_CHILD | (style & LVS_NOSORTHEADER ? 0 : HDS_BUTTONS), 0, 0,
                                           r.right, HeaderHeightFor(hwnd), hwnd, nullptr, nullptr, nullptr);
        // Creating the header sends messages, so the state is fetched again afterwards. The -1
        // makes the creation of the list itself fail, since its columns live in the header.
        if (!header || !(s = ListOf(hwnd))) return -1;
        s->header = header;
        LayoutHeader(hwnd, *s);
        return 0;
    }
    case WM_NCDESTROY: ForgetList(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SIZE:
        if (s) {
            // The order matters: LayoutHeader marks the layout stale, and UpdateScroll then works
            // out the page from the new client size.
            LayoutHeader(hwnd, *s);
            UpdateScroll(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_SETFONT: {
        DefWindowProc(hwnd, message, wParam, lParam);
        if (!s) return 0;
        Relayout(*s);
        // The header gets the same font for its texts; LayoutHeader then sets its height from the
        // font of the list.
        if (s->header) SendMessage(s->header, WM_SETFONT, wParam, lParam);
        LayoutHeader(hwnd, *s);
        UpdateScroll(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_SETREDRAW:
        DefWindowProc(hwnd, message, wParam, lParam);
        // Shows at once what changed while drawing was off.
        if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_STYLECHANGED:
        if (s && wParam == WPARAM(GWL_STYLE)) SyncHeaderStyle(hwnd, *s);
        return 0;
    case WM_NOTIFY:
        // Only notifications from the list's own header are passed on; those of other child
        // windows end here.
        if (s && lParam && reinterpret_cast<NMHDR*>(lParam)->hwndFrom == s->header) return OnHeaderNotify(hwnd, wParam, lParam);
        return 0;
    case LVM_GETHEADER: return s ? reinterpret_cast<LRESULT>(s->header) : 0;

    case LVM_INSERTCOLUMNW: {
        const auto* c = reinterpret_cast<const LVCOLUMN*>(lParam);
        if (!s || !c || intptr_t(wParam) < 0) return -1;
        HDITEM hdi{};
        hdi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        hdi.pszText = (c->mask & LVCF_TEXT) ? c->pszText : nullptr;
        // A column without a given width gets 60, and a negative width becomes 0.
        hdi.cxy = (c->mask & LVCF_WIDTH) ? std::max(0, c->cx) : 60;
        hdi.fmt = ((c->mask & LVCF_FMT) ? c->fmt & LVCFMT_JUSTIFYMASK : LVCFMT_LEFT) | HDF_STRING;
        const int index = int(SendMessage(s->header, HDM_INSERTITEMW, wParam, reinterpret_cast<LPARAM>(&hdi)));
        if (index < 0 || !(s = ListOf(hwnd))) return -1;
        s->columns = int(SendMessage(s->header, HDM_GETITEMCOUNT, 0, 0));
        // Moves the rows' data along with their columns: an empty text goes in at index, and the
        // callback bits from index on move up by one. With bits 0 and 2 set, an insertion at 1
        // turns binary 101 into 1001.
        for (Row& row : s->rows) {
            if (int(row.texts.size()) > index) row.texts.insert(row.texts.begin() + index, CString());
            // Shifting a 32-bit value by 32 or more is undefined, hence the tests on index here
            // and below. A column from 32 on leaves the bits alone.
            const uint32_t low = index < 32 ? row.callbacks & ((1u << index) - 1) : row.callbacks;
            row.callbacks = index < 31 ? low | ((row.callbacks & ~((1u << index) - 1)) << 1) : low;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return index;
    }
    case LVM_DELETECOLUMN: {
        // The header refuses an index it does not have, and the rows are then left untouched.
        if (!s || !SendMessage(s->header, HDM_DELETEITEM, wParam, 0)) return FALSE;
        s->columns = int(SendMessage(s->header, HDM_GETITEMCOUNT, 0, 0));
        const int index = int(wParam);
        for (Row& row : s->rows) {
            if (int(row.texts.size()) > index) row.texts.erase(row.texts.begin() + index);
            if (index < 32) {
                const uint32_t low = row.callbacks & ((1u << index) - 1);
                // The reverse of an insertion: the bit of the deleted column goes and the higher
                // ones move down, so binary 1011 without column 1 becomes 101. For index 31 there
                // is nothing above, and a shift by 32 is avoided.
                row.callbacks = low | ((index < 31 ? row.callbacks >> (index + 1) : 0u) << index);
            }
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETCOLUMNW: {
        auto* c = reinterpret_cast<LVCOLUMN*>(lParam);
        if (!s || !c) return FALSE;
        HDITEM hdi{};
        hdi.mask = HDI_WIDTH | HDI_FORMAT | ((c->mask & LVCF_TEXT) ? HDI_TEXT : 0u);
        // The caller's buffer is handed to the header, which writes the text into it directly.
        hdi.pszText = c->pszText;
        hdi.cchTextMax = c->cchTextMax;
        if (!SendMessage(s->header, HDM_GETITEMW, wParam, reinterpret_cast<LPARAM>(&hdi))) return FALSE;
        if (c->mask & LVCF_FMT) c->fmt = hdi.fmt & LVCFMT_JUSTIFYMASK;
        if (c->mask & LVCF_WIDTH) c->cx = hdi.cxy;
        // Columns keep no sub-item number or order of their own; both are answered with the index.
        if (c->mask & LVCF_SUBITEM) c->iSubItem = int(wParam);
        if (c->mask & LVCF_ORDER) c->iOrder = int(wParam);
        return TRUE;
    }
    case LVM_SETCOLUMNW: {
        const auto* c = reinterpret_cast<const LVCOLUMN*>(lParam);
        if (!s || !c) return FALSE;
        HDITEM hdi{};
        if (c->mask & LVCF_TEXT) {
            hdi.mask |= HDI_TEXT;
            hdi.pszText = c->pszText;
        }
        if (c->mask & LVCF_WIDTH) {
            hdi.mask |= HDI_WIDTH;
            hdi.cxy = std::max(0, c->cx);
        }
        if (c->mask & LVCF_FMT) {
            hdi.mask |= HDI_FORMAT;
            // The format is replaced as a whole, so a sort arrow flag on the header item is gone
            // afterwards and has to be set again.
            hdi.fmt = (c->fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING;
        }
        const LRESULT ok = SendMessage(s->header, HDM_SETITEMW, wParam, reinterpret_cast<LPARAM>(&hdi));
        InvalidateRect(hwnd, nullptr, TRUE);
        return ok;
    }
    case LVM_GETCOLUMNWIDTH: {
        if (!s) return 0;
        HDITEM hdi{};
        hdi.mask = HDI_WIDTH;
        return SendMessage(s->header, HDM_GETITEMW, wParam, reinterpret_cast<LPARAM>(&hdi)) ? hdi.cxy : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
        if (!s || int(lParam) < 0) return FALSE;
        HDITEM hdi{};
        hdi.mask = HDI_WIDTH;
        hdi.cxy = int(lParam);
        const LRESULT ok = SendMessage(s->header, HDM_SETITEMW, wParam, reinterpret_cast<LPARAM>(&hdi));
        InvalidateRect(hwnd, nullptr, TRUE);
        return ok;
    }

    case LVM_INSERTITEMW: {
        const auto* it = reinterpret_cast<const LVITEM*>(lParam);
        // Only a whole row can be inserted; texts for the other sub-items are set afterwards on
        // the index returned.
        if (!s || !it || it->iItem < 0 || it->iSubItem != 0) return -1;
        Row row;
        row.texts.reserve(size_t(std::max(1, s->columns)));
        StoreText(row, 0, (it->mask & LVIF_TEXT) ? it->pszText : nullptr);
        if (it->mask & LVIF_PARAM) row.data = it->lParam;
        if (it->mask & LVIF_IMAGE) row.image = it->iImage;
        if (it->mask & LVIF_STATE) row.state = it->state & it->stateMask;
        // Number 1 is an unchecked box. With 0 no box would be drawn until the first toggle.
        if ((s->exStyle & LVS_EX_CHECKBOXES) && !(row.state & LVIS_STATEIMAGEMASK)) row.state |= INDEXTOSTATEIMAGEMASK(1);
        int index = std::min(it->iItem, int(s->rows.size()));
        const DWORD style = StyleOf(hwnd);
        // A sorted list ignores the wanted index. upper_bound places the row after those with an
        // equal label, so equal labels keep their order of insertion; it relies on the rows
        // already being in that order.
        if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
            const bool down = (style & LVS_SORTDESCENDING) != 0;
            const CString& key = row.texts[0];
            index = int(std::upper_bound(s->rows.begin(), s->rows.end(), key,
                                         [down](const CString& k, const Row& r) {
                                             const int c = k.CompareNoCase(r.texts.empty() ? CString() : r.texts[0]);
                                             return down ? c > 0 : c < 0;
                                         }) -
                        s->rows.begin());
        }
        s->rows.insert(s->rows.begin() + index, std::move(row));
        // The anchor follows its row, which has moved down by one.
        if (s->mark >= index) ++s->mark;
        // A row below the page changes only the scroll bar.
        const Metrics m = MetricsOf(hwnd, *s);
        if (index <= s->top + m.perPage) InvalidateRect(hwnd, nullptr, TRUE);
        RowsChanged(hwnd);
        return index;
    }
    case LVM_SETITEMW: case LVM_SETITEMTEXTW: {
        const auto* it = reinterpret_cast<const LVITEM*>(lParam);
        // LVM_SETITEMW names the row in the structure, LVM_SETITEMTEXTW in wParam.
        const int item = message == LVM_SETITEMW ? (it ? it->iItem : -1) : int(intptr_t(wParam));
        if (!InRange(s, item) || !it || it->iSubItem < 0) return FALSE;
        Row& row = s->rows[size_t(item)];
        if (message == LVM_SETITEMTEXTW || (it->mask & LVIF_TEXT)) {
            // Sub-item 0 can be set even before there are columns; the others need an existing
            // column.
            if (it->iSubItem > 0 && it->iSubItem >= s->columns) return FALSE;
            StoreText(row, it->iSubItem, it->pszText);
        }
        if (message == LVM_SETITEMW && it->iSubItem == 0) {
            if (it->mask & LVIF_PARAM) row.data = it->lParam;
            if (it->mask & LVIF_IMAGE) row.image = it->iImage;
            // Comes last of the fields, since SetState notifies the parent and row may no longer
            // be valid afterwards.
            if (it->mask & LVIF_STATE) SetState(hwnd, item, it->state, it->stateMask);
        }
        if ((s = ListOf(hwnd))) InvalidateRow(hwnd, *s, item);
        return TRUE;
    }
    case LVM_GETITEMW: {
        auto* it = reinterpret_cast<LVITEM*>(lParam);
        if (!it || !InRange(s, it->iItem) || it->iSubItem < 0) return FALSE;
        const int item = it->iItem;
        // Text and image may have to come from the parent, so they are fetched first. The row is
        // then looked up again before its plain fields are read.
        if (it->mask & LVIF_TEXT) CopyOut(TextOf(hwnd, item, it->iSubItem), it->pszText, it->cchTextMax);
        if ((it->mask & LVIF_IMAGE)) it->iImage = ImageOf(hwnd, item);
        if (!InRange(s = ListOf(hwnd), item)) return FALSE;
        const Row& row = s->rows[size_t(item)];
        if (it->mask & LVIF_PARAM) it->lParam = row.data;
        if (it->mask & LVIF_STATE) it->state = row.state & it->stateMask;
        return TRUE;
    }
    case LVM_GETITEMTEXTW: {
        auto* it = reinterpret_cast<LVITEM*>(lParam);
        if (!InRange(s, intptr_t(wParam)) || !it || it->iSubItem < 0) {
            // A bad row or sub-item still hands the caller an empty text, so the buffer does not
            // keep its old content.
            if (it) CopyOut(CString(), it->pszText, it->cchTextMax);
            return 0;
        }
        return CopyOut(TextOf(hwnd, int(wParam), it->iSubItem), it->pszText, it->cchTextMax);
    }
    case LVM_GETITEMCOUNT: return s ? LRESULT(s->rows.size()) : 0;
    case LVM_DELETEITEM: {
        if (!InRange(s, intptr_t(wParam))) return FALSE;
        const int item = int(wParam);
        // Sent while the row still exists, so that the parent can release what its data refers to.
        // The handler may change the list, so the index is tested again before the erase.
        NotifyRow(hwnd, LVN_DELETEITEM, item, s->rows[size_t(item)].data);
        if (!InRange(s = ListOf(hwnd), item)) return FALSE;
        const bool hadFocus = (s->rows[size_t(item)].state & LVIS_FOCUSED) != 0;
        s->rows.erase(s->rows.begin() + item);
        // The focus stays at the same position, on the row that moved up.
        if (hadFocus && !s->rows.empty()) s->rows[size_t(std::min(item, int(s->rows.size()) - 1))].state |= LVIS_FOCUSED;
        // The anchor moves up with its row, or is dropped together with it.
        if (s->mark > item) --s->mark;
        else if (s->mark == item) s->mark = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        RowsChanged(hwnd);
        return TRUE;
    }
    case LVM_DELETEALLITEMS: {
        if (!s) return FALSE;
        // A nonzero answer means that the parent does not want an LVN_DELETEITEM for each row; the
        // rows are removed either way.
        const bool quiet = NotifyRow(hwnd, LVN_DELETEALLITEMS, -1, 0) != 0;
        for (int i = 0; !quiet; ++i) {
            s = ListOf(hwnd);
            if (!InRange(s, i)) break;
            NotifyRow(hwnd, LVN_DELETEITEM, i, s->rows[size_t(i)].data);
        }
        if (!(s = ListOf(hwnd))) return FALSE;
        s->rows.clear();
        s->top = 0;
        s->mark = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateScroll(hwnd);
        return TRUE;
    }
    case LVM_SETITEMSTATE: {
        const auto* it = reinterpret_cast<const LVITEM*>(lParam);
        if (!s || !it) return FALSE;
        // An index of -1 applies the change to all rows. Each SetState may run a handler, so the
        // range is tested against the current list on every turn.
        if (intptr_t(wParam) == -1) {
            for (int i = 0; InRange(ListOf(hwnd), i); ++i) SetState(hwnd, i, it->state, it->stateMask);
            return TRUE;
        }
        if (!InRange(s, intptr_t(wParam))) return FALSE;
        SetState(hwnd, int(wParam), it->state, it->stateMask);
        return TRUE;
    }
    case LVM_GETITEMSTATE:
        if (!InRange(s, intptr_t(wParam))) return 0;
        return s->rows[size_t(wParam)].state & UINT(lParam);
    case LVM_GETNEXTITEM: {
        if (!s) return -1;
        const UINT flags = UINT(lParam);
        const int n = int(s->rows.size());
        const int from = int(intptr_t(wParam));
        // A row has to meet each condition asked for; with neither flag set, every row matches.
        const auto matches = [&](int i) {
            const UINT st = s->rows[size_t(i)].state;
            return !((flags & LVNI_SELECTED) && !(st & LVIS_SELECTED)) && !((flags & LVNI_FOCUSED) && !(st & LVIS_FOCUSED));
        };
        // Upwards the search starts just before the given row, downwards just after it, so the row
        // itself is not returned. Going down from -1 begins at row 0.
        if (flags & LVNI_ABOVE) {
            for (int i = std::min(from, n) - 1; i >= 0; --i)
                if (matches(i)) return i;
            return -1;
        }
        for (int i = std::max(0, from + 1); i < n; ++i)
            if (matches(i)) return i;
        return -1;
    }
    case LVM_GETSELECTEDCOUNT:
        if (!s) return 0;
        return std::count_if(s->rows.begin(), s->rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK: return s ? s->mark : -1;
    case LVM_SETSELECTIONMARK: {
        if (!s) return -1;
        const int old = s->mark;
        s->mark = InRange(s, intptr_t(lParam)) ? int(lParam) : -1;
        return old;
    }
    case LVM_FINDITEMW: {
        const auto* fi = reinterpret_cast<const LVFINDINFO*>(lParam);
        if (!s || !fi) return -1;
        const int n = int(s->rows.size());
        // Starts after the given row, or at row 0 for -1. With LVFI_WRAP and 5 rows, a search
        // after row 3 visits 4, 0, 1, 2 and 3; k limits it to one round, with the starting row
        // last.
        const int start = std::max(0, int(intptr_t(wParam)) + 1);
        const CString wanted = (fi->flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->psz ? CString(fi->psz) : CString();
        for (int k = 0; k < n; ++k) {
            const int i = start + k;
            if (i >= n && !(fi->flags & LVFI_WRAP)) break;
            const int row = i % n;
            // TextOf may run a handler of the parent, so the row is tested on each turn.
            if (!InRange(s = ListOf(hwnd), row)) return -1;
            if (fi->flags & LVFI_PARAM) {
                if (s->rows[size_t(row)].data == fi->lParam) return row;
                continue;
            }
            const CString text = TextOf(hwnd, row, 0);
            // LVFI_PARTIAL compares just the first characters, as many as wanted has. Case is
            // ignored in both forms.
            if (fi->flags & LVFI_PARTIAL ? text.Left(wanted.GetLength()).CompareNoCase(wanted) == 0 : text.CompareNoCase(wanted) == 0)
                return row;
        }
        return -1;
    }
    // The comparator comes in lParam and the caller's value for it in wParam.
    case LVM_SORTITEMS: return SortRows(hwnd, reinterpret_cast<PFNLVCOMPARE>(lParam), LPARAM(wParam));

    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s ? s->exStyle : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        if (!s) return 0;
        const DWORD old = s->exStyle;
        // A mask of 0 means all bits, so the new styles replace the old ones; otherwise bits
        // outside the mask stay.
        const DWORD mask = wParam ? DWORD(wParam) : ~DWORD(0);
        s->exStyle = (old & ~mask) | (DWORD(lParam) & mask);
        Relayout(*s);
        // Runs only when check boxes are switched on. Rows that already have a state image keep
        // it, the others start unchecked, and no notification is sent.
        if ((s->exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
            for (Row& row : s->rows)
                if (!(row.state & LVIS_STATEIMAGEMASK)) row.state |= INDEXTOSTATEIMAGEMASK(1);
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateScroll(hwnd);
        return old;
    }
    case LVM_GETBKCOLOR: return s ? s->bk : 0;
    case LVM_SETBKCOLOR: if (s) { s->bk = COLORREF(lParam); InvalidateRect(hwnd, nullptr, TRUE); } return s != nullptr;
    case LVM_GETTEXTCOLOR: return s ? s->text : 0;
    case LVM_SETTEXTCOLOR: if (s) { s->text = COLORREF(lParam); InvalidateRect(hwnd, nullptr, TRUE); } return s != nullptr;
    case LVM_GETTEXTBKCOLOR: return s ? s->textBk : 0;
    case LVM_SETTEXTBKCOLOR: if (s) { s->textBk = COLORREF(lParam); InvalidateRect(hwnd, nullptr, TRUE); } return s != nullptr;
    case LVM_GETIMAGELIST: return s && wParam < 3 ? reinterpret_cast<LRESULT>(s->images[wParam]) : 0;
    case LVM_SETIMAGELIST: {
        if (!s || wParam >= 3) return 0;
        const HIMAGELIST old = s->images[wParam];
        s->images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
        // Image sizes feed the row height and so the page, which is why the layout and the scroll
        // bar follow.
        Relayout(*s);
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateScroll(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }

    case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!InRange(s, intptr_t(wParam)) || !r) return FALSE;
        // On entry left holds the code of the part wanted. It is passed by value, so writing the
        // answer over the same rectangle does not disturb it.
        ItemRectOf(hwnd, *s, int(wParam), r->left, *r);
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!InRange(s, intptr_t(wParam)) || !r) return FALSE;
        // On entry top holds the sub-item and left the code; both have to be read before the
        // rectangle is overwritten.
        const int sub = r->top, code = r->left;
        const std::vector<Column> cols = Columns(*s);
        if (sub < 0 || sub >= int(cols.size())) return FALSE;
        if (sub == 0) {
            // Sub-item 0 answers for the whole row, as the item rectangle does.
            ItemRectOf(hwnd, *s, int(wParam), code, *r);
            return TRUE;
        }
        const Metrics m = MetricsOf(hwnd, *s);
        *r = CellRect(*s, m, cols, int(wParam), sub);
        return TRUE;
    }
    case LVM_HITTEST: case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!s || !info) return -1;
        const Hit h = HitAt(hwnd, *s, info->pt);
        info->flags = h.flags;
        if (message == LVM_HITTEST) {
            info->iItem = h.item;
            info->iSubItem = 0;
            return h.item;
        }
        // Any column of the row is a hit here.
        info->iItem = h.row;
        info->iSubItem = h.sub;
        // Without full-row selection HitAt reports the other columns as nowhere; here they count
        // as a hit on the label.
        if (h.row >= 0 && h.sub > 0) info->flags = LVHT_ONITEMLABEL;
        return info->iItem;
    }
    case LVM_ENSUREVISIBLE:
        if (!InRange(s, intptr_t(wParam))) return FALSE;
        EnsureVisible(hwnd, int(wParam));
        return TRUE;
    case LVM_GETTOPINDEX: return s ? s->top : 0;
    case LVM_GETCOUNTPERPAGE: return s ? MetricsOf(hwnd, *s).perPage : 0;
    case LVM_SCROLL: {
        if (!s) return FALSE;
        const int h = MetricsOf(hwnd, *s).rowHeight;
        // The distance is in pixels and is cut to whole rows: with rows 20 high, 50 moves by 2
        // rows and 19 by none.
        return ScrollTo(hwnd, s->top + int(lParam) / h);
    }
    case LVM_REDRAWITEMS: case LVM_UPDATE: InvalidateRect(hwnd, nullptr, TRUE); return TRUE;

    case WM_VSCROLL: {
        if (!s) return 0;
        const int page = std::max(1, MetricsOf(hwnd, *s).perPage);
        switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollTo(hwnd, s->top - 1); break;
        case SB_LINEDOWN: ScrollTo(hwnd, s->top + 1); break;
        case SB_PAGEUP: ScrollTo(hwnd, s->top - page); break;
        case SB_PAGEDOWN: ScrollTo(hwnd, s->top + page); break;
        case SB_TOP: ScrollTo(hwnd, 0); break;
        // The row count lies past the last possible top; ScrollTo cuts it back so that the last
        // page is full.
        case SB_BOTTOM: ScrollTo(hwnd, int(s->rows.size())); break;
        case SB_THUMBTRACK: case SB_THUMBPOSITION: {
            SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
            // wParam has only 16 bits for the position, so the full one is read from the scroll
            // bar.
            GetScrollInfo(hwnd, SB_VERT, &si);
            ScrollTo(hwnd, si.nTrackPos);
            break;
        }
        default: break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL: {
        if (!s) return 0;
        s->wheelRest += GET_WHEEL_DELTA_WPARAM(wParam);
        // Three rows for each wheel step of 120. Smaller movements add up in wheelRest: two of 30
        // give 60 * 3 / 120 = 1 row and leave 60 - 40 = 20. Turning away from the user is positive
        // and scrolls up, hence the minus below.
        const int lines = s->wheelRest * 3 / WHEEL_DELTA;
        s->wheelRest -= lines * WHEEL_DELTA / 3;
        if (lines) ScrollTo(hwnd, s->top - lines);
        return 0;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: OnButtonDown(hwnd, message, wParam, lParam); return 0;
    case WM_KEYDOWN: OnKeyDown(hwnd, UINT(wParam)); return 0;
    // Without this a dialog would use the arrow keys to move between its controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: case WM_KILLFOCUS: {
        // The selection colours and the focus rectangle depend on the focus, so both changes need
        // a repaint.
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR hdr{};
        SendNotify(hwnd, hdr, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    // PaintList fills the client before it draws, so erasing first would only flicker.
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: PaintList(hwnd); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterHeaderClass();

void RegisterListClasses() {
    WNDCLASS wc;
    // Without CS_DBLCLKS the system sends no WM_LBUTTONDBLCLK, and OnButtonDown could not report
    // NM_DBLCLK.
    wc.style = CS_DBLCLKS;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = ListProc;
    wc.lpszClassName = L"SysListView32";
    RegisterClass(&wc);
    RegisterHeaderClass();
}

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

CListCtrl::~CListCtrl() {
    // The wrappers only borrow the header window and the image lists. They let go here, before
    // their own destructors run and could destroy what they hold.
    if (m_header.m_hWnd) m_header.Detach();
    for (CImageList& w : m_imageWrappers) w.Detach();
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"SysListView32", L"", style, rect, parent, id);
}

BOOL CListCtrl::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(exStyle, L"SysListView32", L"", style, rect, parent, id);
}

int CListCtrl::InsertColumn(int index, LPCTSTR heading, int format, int width, int subItem) {
    LVCOLUMN c{};
    // A negative width or sub-item is left out of the mask; the control then uses its own default
    // width.
    c.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0u) | (subItem >= 0 ? LVCF_SUBITEM : 0u);
    c.pszText = const_cast<LPTSTR>(heading);
    c.fmt = format;
    c.cx = width;
    c.iSubItem = subItem;
    return int(SendMessage(LVM_INSERTCOLUMNW, WPARAM(index), reinterpret_cast<LPARAM>(&c)));
}

int CListCtrl::InsertItem(int index, LPCTSTR text) {
    LVITEM it{};
    it.mask = LVIF_TEXT;
    it.iItem = index;
    it.pszText = const_cast<LPTSTR>(text);
    return InsertItem(&it);
}

int CListCtrl::InsertItem(int index, LPCTSTR text, int image) {
    LVITEM it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = index;
    it.pszText = const_cast<LPTSTR>(text);
    it.iImage = image;
    return InsertItem(&it);
}

int CListCtrl::InsertItem(UINT mask, int index, LPCTSTR text, UINT state, UINT stateMask, int image, LPARAM param) {
    LVITEM it{};
    // The caller's mask decides which of the arguments count; the others are passed along but
    // ignored.
    it.mask = mask;
    it.iItem = index;
    it.pszText = const_cast<LPTSTR>(text);
    it.state = state;
    it.stateMask = stateMask;
    it.iImage = image;
    it.lParam = param;
    return InsertItem(&it);
}

BOOL CListCtrl::SetItem(int item, int subItem, UINT mask, LPCTSTR text, int image, UINT state, UINT stateMask, LPARAM param) {
    LVITEM it{};
    it.mask = mask;
    it.iItem = item;
    it.iSubItem = subItem;
    it.pszText = const_cast<LPTSTR>(text);
    it.iImage = image;
    it.state = state;
    it.stateMask = stateMask;
    it.lParam = param;
    return SetItem(&it);
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
    LVITEM it{};
    it.iSubItem = subItem;
    it.pszText = const_cast<LPTSTR>(text);
    return BOOL(SendMessage(LVM_SETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&it)));
}

int CListCtrl::GetItemText(int item, int subItem, LPTSTR buffer, int length) const {
    LVITEM it{};
    it.iSubItem = subItem;
    it.pszText = buffer;
    it.cchTextMax = length;
    return int(SendMessage(LVM_GETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
    // Grows the buffer until the text fits.
    for (int size = 256;; size *= 4) {
        std::vector<wchar_t> buffer(size_t(size), 0);
        const int n = GetItemText(item, subItem, buffer.data(), size);
        // A count of size - 1 may be a text cut off at the end of the buffer, so only a shorter
        // one is accepted; the sizes go 256, 1024, 4096 and so on. The upper bound ends the loop
        // with whatever fits by then.
        if (n < size - 1 || size > (1 << 24)) return CString(buffer.data());
    }
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    it.lParam = LPARAM(data);
    return BOOL(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
    LVITEM it{};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    // A result of 0 can mean data of 0 or a row that does not exist.
    return SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) ? DWORD_PTR(it.lParam) : 0;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    LVITEM it{};
    it.state = state;
    it.stateMask = mask;
    return BOOL(SendMessage(LVM_SETITEMSTATE, WPARAM(item), reinterpret_cast<LPARAM>(&it)));
}

CImageList* CListCtrl::SetImageList(CImageList* list, int kind) {
    if (kind < 0 || kind > 2) return nullptr;
    const auto old = reinterpret_cast<HIMAGELIST>(
        SendMessage(LVM_SETIMAGELIST, WPARAM(kind), reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr)));
    // Each kind has a wrapper of its own, which GetImageList uses too, so a pointer returned
    // earlier for the same kind now stands for the old list or for none.
    m_imageWrappers[kind].Detach();
    if (!old) return nullptr;
    m_imageWrappers[kind].Attach(old);
    return &m_imageWrappers[kind];
}

CImageList* CListCtrl::GetImageList(int kind) const {
    if (kind < 0 || kind > 2) return nullptr;
    const auto h = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, WPARAM(kind)));
    m_imageWrappers[kind].Detach();
    if (!h) return nullptr;
    m_imageWrappers[kind].Attach(h);
    return &m_imageWrappers[kind];
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const {
    if (!rect) return FALSE;
    // The control reads the wanted part from left before it writes the rectangle, so the caller's
    // old content does not matter.
    rect->left = LONG(code);
    return BOOL(SendMessage(LVM_GETITEMRECT, WPARAM(item), reinterpret_cast<LPARAM>(rect)));
}

BOOL CListCtrl::GetSubItemRect(int item, int subItem, int code, CRect& rect) const {
    // The request travels in the rectangle: the code in left, the sub-item in top. A local one is
    // used so that rect stays as it was on failure.
    RECT r{code, subItem, 0, 0};
    const BOOL ok = BOOL(SendMessage(LVM_GETSUBITEMRECT, WPARAM(item), reinterpret_cast<LPARAM>(&r)));
    if (ok) rect = r;
    return ok;
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
    LVHITTESTINFO info{};
    info.pt = point;
    const int item = HitTest(&info);
    if (flags) *flags = info.flags;
    return item;
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() {
    const HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    if (!h) return nullptr;
    // A window object that the program itself attached to the header takes precedence over the
    // wrapper here. It has to be a CHeaderCtrl, since the cast does not check.
    if (CWnd* permanent = CWnd::FromHandlePermanent(h); permanent && permanent != &m_header)
        return static_cast<CHeaderCtrl*>(permanent);
    // Attached on the first call and again if the header's handle has changed; otherwise the same
    // object is returned unchanged.
    if (m_header.m_hWnd != h) {
        if (m_header.m_hWnd) m_header.Detach();
        m_header.Attach(h);
    }
    return &m_header;
}
