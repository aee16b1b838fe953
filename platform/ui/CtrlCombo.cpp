/*
 * Implements the drop-down combo box as two window procedures over state kept in per-thread maps,
 * with CComboBox as a thin wrapper. The combo window owns the items, the selection and the
 * keyboard focus; the popup list keeps just a highlighted row and a scroll position and reads
 * everything else from its combo. While the list is open the combo holds the mouse capture and
 * passes mouse and key input on to it, and the list answers with a pick or cancel message.
 * Messages to the parent run its handlers at once and these may destroy the combo, so state
 * pointers are looked up again after such calls.
 */
#include "platform/ui/CtrlCombo.h"
#include "platform/ui/CtrlCommon.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/draw/Theme.h"
#include "platform/ui/AfxPaint.h"

namespace {

// The drop list asks its combo to take the pick or to cancel.
constexpr UINT CBM_LISTPICK = WM_USER + 0x7F0;
constexpr UINT CBM_LISTCANCEL = WM_USER + 0x7F1;

// One entry of the combo. InsertItem fills text when the combo keeps strings and data when it does
// not; CB_SETITEMDATA can set data in either case.
struct ComboItem {
    CString text;
    LPARAM data = 0;
};

// Per-combo state, created in WM_NCCREATE and erased in WM_NCDESTROY. sel is -1 for no selection
// and otherwise has to be a valid index into items, so insertions and deletions adjust it.
struct ComboState {
    std::vector<ComboItem> items;
    int sel = -1;
    bool dropped = false;
    bool focus = false;
    // Popup created in WM_CREATE and owned by the combo window; null before that and again once
    // WM_DESTROY has begun.
    HWND list = nullptr;
    int listHeight = 100;   // the creation height
    int itemHeight = 13;
    int fieldHeight = 15;
    // Smallest width asked for the open list; the list is never narrower than the combo itself, so
    // 0 means the combo's own width.
    int droppedWidth = 0;
};

// Per-list state, added by the combo's WM_CREATE after the list window exists. Messages that
// arrive during the list's own creation therefore find none, and ListProc has to cope with null.
struct ListState {
    HWND combo = nullptr;
    // The highlighted row, which follows the pointer and the keys; it becomes the combo's
    // selection only through Pick.
    int cur = -1;
    int top = 0;
};

// The map is thread-local, so a combo's state is found only on the thread that created its window.
// Pointers into a std::map survive insertions of other windows but not the erasing of their own
// entry.
std::map<HWND, ComboState>& Combos() {
    thread_local std::map<HWND, ComboState> states;
    return states;
}
std::map<HWND, ListState>& Lists() {
    thread_local std::map<HWND, ListState> states;
    return states;
}
// Null before WM_NCCREATE and after WM_NCDESTROY. Calling it again after a SendMessage is how the
// code here notices that the window has gone.
ComboState* ComboOf(HWND hwnd) {
    auto it = Combos().find(hwnd);
    return it == Combos().end() ? nullptr : &it->second;
}
ListState* ListOf(HWND hwnd) {
    auto it = Lists().find(hwnd);
    return it == Lists().end() ? nullptr : &it->second;
}

bool OwnerDrawn(HWND hwnd) { return (StyleOf(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// A plain combo always keeps strings; an owner-drawn one only with CBS_HASSTRINGS. Otherwise the
// lParam of an added item is stored as its data.
bool HasStrings(HWND hwnd) { return !OwnerDrawn(hwnd) || (StyleOf(hwnd) & CBS_HASSTRINGS); }

int FontHeight(HWND hwnd) { return std::max(1, ControlTextHeight(hwnd)); }

// Sends WM_COMMAND synchronously, with the control id in the low word and the code in the high
// word. The parent may change or destroy the combo before this returns, so callers must check
// again before they touch its state.
void Notify(HWND hwnd, UINT code) {
    if (const HWND parent = GetParent(hwnd))
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID(hwnd)), code), reinterpret_cast<LPARAM>(hwnd));
}

constexpr int kBorder = 3;

int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// The area left of the drop button, inside the border. A client area of 100 by 21 with a 17 pixel
// button gives 3, 3, 80, 18. The max calls keep a tiny combo from producing an inverted rectangle.
CRect FieldRect(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return CRect(kBorder, kBorder, std::max(kBorder, int(r.right) - kBorder - ButtonWidth()), std::max(kBorder, int(r.bottom) - kBorder));
}

// Resizes the combo to its field; the creation height stays the list's.
void FitHeight(HWND hwnd) {
    // With a 13 pixel font Measure sets a field height of 15, and the window becomes 15 + 2 * 3 =
    // 21 pixels high, whatever height was passed at creation.
    ComboState* s = ComboOf(hwnd);
    if (!s) return;
    RECT r;
    GetWindowRect(hwnd, &r);
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, s->fieldHeight + 2 * kBorder, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sets the field and row heights from the font, then lets the parent of an owner-drawn combo
// override them. State must exist on entry, as s is used unchecked. The parent is asked twice,
// with item -1 for the closed field and item 0 for the rows, so all rows share one height even in
// the variable style.
void Measure(HWND hwnd) {
    ComboState* s = ComboOf(hwnd);
    const int font = FontHeight(hwnd);
    s->itemHeight = font;
    s->fieldHeight = font + 2;
    if (!OwnerDrawn(hwnd)) return;
    const HWND parent = GetParent(hwnd);
    if (!parent) return;
    MEASUREITEMSTRUCT mis{ODT_COMBOBOX, UINT(GetDlgCtrlID(hwnd)), UINT(-1), 0, UINT(s->fieldHeight), 0};
    SendMessage(parent, WM_MEASUREITEM, WPARAM(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&mis));
    // The parent's handler may have destroyed the combo, which would leave s dangling.
    if (!(s = ComboOf(hwnd))) return;
    s->fieldHeight = std::max(1, int(mis.itemHeight));
    MEASUREITEMSTRUCT item{ODT_COMBOBOX, UINT(GetDlgCtrlID(hwnd)), 0, 0, UINT(s->itemHeight), 0};
    SendMessage(parent, WM_MEASUREITEM, WPARAM(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&item));
    if (!(s = ComboOf(hwnd))) return;
    s->itemHeight = std::max(1, int(item.itemHeight));
}

// Has the parent paint one item. With no selection the index -1 goes out as the item id with data
// 0, so the handler has to accept an id that names no item.
void DrawOwnerItem(HWND combo, HDC dc, int index, const RECT& rect, UINT state) {
    ComboState* s = ComboOf(combo);
    if (!s) return;
    const LPARAM data = index >= 0 && index < int(s->items.size()) ? s->items[size_t(index)].data : 0;
    DRAWITEMSTRUCT dis{ODT_COMBOBOX, UINT(GetDlgCtrlID(combo)), UINT(index), ODA_DRAWENTIRE, state, combo, dc, rect, ULONG_PTR(data)};
    if (const HWND parent = GetParent(combo)) SendMessage(parent, WM_DRAWITEM, WPARAM(GetDlgCtrlID(combo)), reinterpret_cast<LPARAM>(&dis));
}

void DrawPlainItem(HWND combo, HDC dc, int index, const RECT& rect, bool selected) {
    ComboState* s = ComboOf(combo);
    // The background is filled before the index is checked, so a field without a selection is
    // still painted, blank or highlighted.
    FillRect(dc, &rect, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (!s || index < 0 || index >= int(s->items.size())) return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(!IsWindowEnabled(combo) ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT t = rect;
    t.left += 2;
    const CString& text = s->items[size_t(index)].text;
    DrawText(dc, text.GetString(), text.GetLength(), &t, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// Paints edge, button and field. The field is shown highlighted only while the combo has the focus
// and the list is closed; once it is open, the highlight belongs to the list's current row.
void PaintCombo(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    ComboState* s = ComboOf(hwnd);
    if (!dc || !s) {
        EndPaint(hwnd, &ps);
        return;
    }
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    RECT edge = r;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    // One pixel beyond the field at top and bottom: for a 100 by 21 client area and a 17 pixel
    // button this is 81, 2, 98, 19, next to a field that ends at 80.
    RECT button{r.right - kBorder + 1 - ButtonWidth(), kBorder - 1, r.right - kBorder + 1, r.bottom - kBorder + 1};
    DrawFrameControl(dc, &button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (IsWindowEnabled(hwnd) ? 0u : UINT(DFCS_INACTIVE)) |
                                                 (s->dropped ? UINT(DFCS_PUSHED) : 0u));
    const HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
    const CRect field = FieldRect(hwnd);
    const bool highlighted = s->focus && !s->dropped;
    if (OwnerDrawn(hwnd)) {
        UINT state = ODS_COMBOBOXEDIT;
        if (highlighted) state |= ODS_SELECTED | ODS_FOCUS;
        if (!IsWindowEnabled(hwnd)) state |= ODS_DISABLED;
        DrawOwnerItem(hwnd, dc, s->sel, field, state);
    } else {
        DrawPlainItem(hwnd, dc, s->sel, field, highlighted);
        if (highlighted) DrawFocusRect(dc, &field);
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

int ListItemHeight(HWND combo) {
    const ComboState* s = ComboOf(combo);
    return s ? s->itemHeight : 13;
}

// Paints the rows from top downwards until one would start below the client area, so the last one
// may be cut off. With 13 pixel rows and 100 pixels of height, eight rows are drawn, the eighth
// starting at 91.
void PaintList(HWND list) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(list, &ps);
    ListState* ls = ListOf(list);
    if (!dc || !ls || !ComboOf(ls->combo)) {
        EndPaint(list, &ps);
        return;
    }
    const HWND combo = ls->combo;
    RECT r;
    GetClientRect(list, &r);
    // The combo passes this on to its own parent, so foreign code runs here and both states are
    // checked again before use.
    HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessage(combo, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(list)));
    if (!brush) brush = GetSysColorBrush(COLOR_WINDOW);
    FillRect(dc, &r, brush);
    if (!(ls = ListOf(list)) || !ComboOf(combo)) {
        EndPaint(list, &ps);
        return;
    }
    const HGDIOBJ old = SelectObject(dc, ControlFont(combo));
    const int h = ListItemHeight(combo);
    const int count = int(ComboOf(combo)->items.size());
    for (int i = ls->top; i < count; ++i) {
        const RECT item{0, (i - ls->top) * h, r.right, (i - ls->top + 1) * h};
        if (item.top >= r.bottom) break;
        const bool selected = i == ls->cur;
        if (OwnerDrawn(combo)) DrawOwnerItem(combo, dc, i, item, selected ? UINT(ODS_SELECTED) : 0u);
        else DrawPlainItem(combo, dc, i, item, selected);
        // An owner-draw handler can destroy either window in the middle of the loop. If it only
        // removes items, the drawing functions check the index themselves.
        if (!(ls = ListOf(list)) || !ComboOf(combo)) break;
    }
    SelectObject(dc, old);
    EndPaint(list, &ps);
}

// Maps a point in list client coordinates to an item index, or -1 outside the client area or below
// the last item. With top 2 and 13 pixel rows, y = 30 gives 2 + 30 / 13 = 4.
int ListItemAt(HWND list, CPoint p) {
    const ListState* ls = ListOf(list);
    const ComboState* s = ls ? ComboOf(ls->combo) : nullptr;
    if (!s) return -1;
    RECT r;
    GetClientRect(list, &r);
    if (p.x < 0 || p.x >= r.right || p.y < 0 || p.y >= r.bottom) return -1;
    const int i = ls->top + p.y / std::max(1, s->itemHeight);
    return i < int(s->items.size()) ? i : -1;
}

// Moves the highlight and scrolls just far enough to show it. The index is clamped to -1 .. count
// - 1, so callers may pass one past either end. With 7 whole rows visible and top 0, moving to
// index 9 sets top to 9 - 7 + 1 = 3. An index of -1 leaves top alone.
void ListSetCur(HWND list, int index) {
    ListState* ls = ListOf(list);
    const ComboState* s = ls ? ComboOf(ls->combo) : nullptr;
    if (!s) return;
    const int count = int(s->items.size());
    index = count ? std::clamp(index, -1, count - 1) : -1;
    ls->cur = index;
    RECT r;
    GetClientRect(list, &r);
    const int visible = std::max(1, int(r.bottom) / std::max(1, s->itemHeight));
    if (index >= 0 && index < ls->top) ls->top = index;
    else if (index >= ls->top + visible) ls->top = index - visible + 1;
    InvalidateRect(list, nullptr, TRUE);
}

// Serves the popup list. Mouse and key messages mostly reach it forwarded by the combo, already
// converted to its own coordinates, and the LB_ messages answer from the combo's items.
LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListState* ls = ListOf(hwnd);
    switch (message) {
    // A click must not activate the popup: the combo would lose the focus, and its WM_KILLFOCUS
    // handler cancels the open list.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN: {
        const int i = ListItemAt(hwnd, LParamToPoint(lParam));
        if (i >= 0) ListSetCur(hwnd, i);
        return 0;
    }
    case WM_LBUTTONUP:
        // Releasing over empty space or the border picks nothing, so the list stays open.
        if (ls && ListItemAt(hwnd, LParamToPoint(lParam)) >= 0) SendMessage(ls->combo, CBM_LISTPICK, 0, 0);
        return 0;
    case WM_KEYDOWN: {
        if (!ls) return 0;
        const ComboState* s = ComboOf(ls->combo);
        const int count = s ? int(s->items.size()) : 0;
        RECT r;
        GetClientRect(hwnd, &r);
        const int page = std::max(1, int(r.bottom) / std::max(1, s ? s->itemHeight : 1));
        switch (wParam) {
        // max lifts a highlight of -1 to row 0; VK_DOWN needs no such limit because ListSetCur
        // clamps at the last row.
        case VK_UP: ListSetCur(hwnd, std::max(0, ls->cur - 1)); break;
        case VK_DOWN: ListSetCur(hwnd, ls->cur + 1); break;
        case VK_HOME: ListSetCur(hwnd, 0); break;
        case VK_END: ListSetCur(hwnd, count - 1); break;
        case VK_PRIOR: ListSetCur(hwnd, std::max(0, ls->cur - page)); break;
        case VK_NEXT: ListSetCur(hwnd, ls->cur + page); break;
        case VK_RETURN: case VK_F4: SendMessage(ls->combo, CBM_LISTPICK, 0, 0); break;
        case VK_ESCAPE: SendMessage(ls->combo, CBM_LISTCANCEL, 0, 0); break;
        default: break;
        }
        return 0;
    }
    case LB_GETCURSEL: return ls ? ls->cur : LB_ERR;
    case LB_SETCURSEL:
        ListSetCur(hwnd, int(intptr_t(wParam)));
        // The value returned is the row after clamping, which can be lower than the one asked for.
        // A negative index clears the highlight and reports LB_ERR.
        return ls && int(intptr_t(wParam)) >= 0 ? ListOf(hwnd)->cur : LB_ERR;
    case LB_GETTOPINDEX: return ls ? ls->top : LB_ERR;
    case LB_SETTOPINDEX: {
        const ComboState* s = ls ? ComboOf(ls->combo) : nullptr;
        if (!s || int(wParam) >= int(s->items.size())) return LB_ERR;
        ls->top = int(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case LB_GETCOUNT: {
        const ComboState* s = ls ? ComboOf(ls->combo) : nullptr;
        return s ? LRESULT(s->items.size()) : 0;
    }
    case LB_GETITEMHEIGHT: return ls ? ListItemHeight(ls->combo) : LB_ERR;
    case LB_GETITEMRECT: {
        const ComboState* s = ls ? ComboOf(ls->combo) : nullptr;
        if (!s || !lParam || int(wParam) >= int(s->items.size())) return LB_ERR;
        RECT r;
        GetClientRect(hwnd, &r);
        // Position relative to the first visible row, so a row scrolled off the top gets negative
        // coordinates: item 1 with top 2 and 13 pixel rows spans -13 to 0.
        const int i = int(wParam) - ls->top;
        *reinterpret_cast<RECT*>(lParam) = RECT{0, i * s->itemHeight, r.right, (i + 1) * s->itemHeight};
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        const int i = ListItemAt(hwnd, LParamToPoint(lParam));
        // The low word is the item and the high word tells whether the point missed: 0 for a hit,
        // 1 for a miss.
        return i >= 0 ? LRESULT(MAKELONG(UINT(i), 0)) : LRESULT(MAKELONG(0, 1));
    }
    case LB_GETTEXT: case LB_GETTEXTLEN: case LB_GETITEMDATA:
        if (!ls) return LB_ERR;
        // The list stores no items, so the request is translated to the matching combo message,
        // with the caller's buffer passed through unchanged.
        return SendMessage(ls->combo, message == LB_GETTEXT ? CB_GETLBTEXT : message == LB_GETTEXTLEN ? CB_GETLBTEXTLEN : CB_GETITEMDATA,
                           wParam, lParam);
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: PaintList(hwnd); return 0;
    case WM_NCDESTROY: Lists().erase(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Stores the selection and repaints without telling the parent. The index is not checked here:
// callers must pass -1 or a valid one.
void SetSel(HWND hwnd, int index) {
    ComboState* s = ComboOf(hwnd);
    if (!s) return;
    s->sel = index;
    InvalidateRect(hwnd, nullptr, TRUE);
}

void CloseList(HWND hwnd) {
    ComboState* s = ComboOf(hwnd);
    if (!s || !s->dropped) return;
    // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once. With dropped
    // still set, that handler would report a cancel even after a successful pick.
    s->dropped = false;
    if (s->list) ShowWindow(s->list, SW_HIDE);
    if (GetCapture() == hwnd) ReleaseCapture();
    InvalidateRect(hwnd, nullptr, TRUE);
}

void OpenList(HWND hwnd) {
    ComboState* s = ComboOf(hwnd);
    if (!s || s->dropped || !s->list) return;
    // Sent before the list is measured, so a parent that fills the combo in its CBN_DROPDOWN
    // handler gets a list sized for the new items.
    Notify(hwnd, CBN_DROPDOWN);
    if (!(s = ComboOf(hwnd)) || s->dropped) return;
    RECT r;
    GetWindowRect(hwnd, &r);
    const int width = std::max(int(r.right - r.left), s->droppedWidth);
    const int count = int(s->items.size());
    const int wanted = std::max(1, count) * s->itemHeight + 2;
    // The list takes what the creation height leaves below the combo, or less if the items need
    // less, but at least one row. With height 100, a 21 pixel combo and 13 pixel rows, 3 items
    // give 41 pixels and 10 items give 79 instead of 132.
    const int height = std::max(s->itemHeight + 2, std::min(wanted, s->listHeight - (r.bottom - r.top)));
    SetWindowPos(s->list, HWND_TOPMOST, r.left, r.bottom, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Comes after the resize, because ListSetCur works out the number of visible rows from the
    // list's client height when it scrolls to the selection.
    if (ListState* ls = ListOf(s->list)) {
        ls->top = 0;
        ListSetCur(s->list, s->sel);
    }
    s->dropped = true;
    // With the capture, clicks outside the list also reach the combo, which takes them as a
    // cancel.
    SetCapture(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Takes the list's choice, asked through the list's current procedure.
void Pick(HWND hwnd) {
    // The parent gets CBN_SELCHANGE, CBN_SELENDOK and CBN_CLOSEUP in that order, the first two
    // while the list is still open. CBN_SELCHANGE is sent even when the choice equals the old
    // selection.
    ComboState* s = ComboOf(hwnd);
    if (!s || !s->dropped) return;
    const int count = int(s->items.size());
    int chosen = int(SendMessage(s->list, LB_GETCURSEL, 0, 0));
    if (!(s = ComboOf(hwnd))) return;
    // A subclassed list may answer with anything, so a value outside the items becomes no
    // selection.
    if (chosen < -1 || chosen >= count) chosen = -1;
    SetSel(hwnd, chosen);
    Notify(hwnd, CBN_SELCHANGE);
    if (!IsWindow(hwnd)) return;
    Notify(hwnd, CBN_SELENDOK);
    if (!IsWindow(hwnd)) return;
    CloseList(hwnd);
    Notify(hwnd, CBN_CLOSEUP);
}

// Closes the list and leaves the selection as it was, since the highlighted row was never copied
// to sel.
void Cancel(HWND hwnd) {
    ComboState* s = ComboOf(hwnd);
    if (!s || !s->dropped) return;
    Notify(hwnd, CBN_SELENDCANCEL);
    if (!IsWindow(hwnd)) return;
    CloseList(hwnd);
    Notify(hwnd, CBN_CLOSEUP);
}

// A change of the closed field's selection.
void Step(HWND hwnd, int to) {
    // Clamps the target and does nothing when the combo is empty or the selection would not
    // change, so holding a key at either end sends no repeated notifications.
    ComboState* s = ComboOf(hwnd);
    const int count = s ? int(s->items.size()) : 0;
    if (!count) return;
    to = std::clamp(to, 0, count - 1);
    if (to == s->sel) return;
    SetSel(hwnd, to);
    Notify(hwnd, CBN_SELCHANGE);
    if (IsWindow(hwnd)) Notify(hwnd, CBN_SELENDOK);
}

// Takes p in client coordinates of from and tests it against the whole window rectangle of target,
// border included. A hidden target never matches.
bool PointIn(HWND target, HWND from, CPoint p) {
    if (!target || !IsWindowVisible(target)) return false;
    ClientToScreen(from, &p);
    RECT r;
    GetWindowRect(target, &r);
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

LPARAM ToList(HWND combo, HWND list, LPARAM lParam) {
    CPoint p = LParamToPoint(lParam);
    ClientToScreen(combo, &p);
    ScreenToClient(list, &p);
    return PointToLParam(p);
}

// Adds an item and returns its index, or CB_ERR when the index lies beyond the end. A negative
// index means append, or the sorted place in a CBS_SORT combo with strings, where a new item goes
// after those that compare equal without regard to case.
int InsertItem(HWND hwnd, int index, LPARAM lParam) {
    ComboState* s = ComboOf(hwnd);
    if (!s) return int(CB_ERR);
    ComboItem item;
    if (HasStrings(hwnd)) item.text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
    else item.data = lParam;
    const int count = int(s->items.size());
    if (index < 0) {
        index = count;
        if ((StyleOf(hwnd) & CBS_SORT) && HasStrings(hwnd)) {
            index = 0;
            while (index < count && s->items[size_t(index)].text.CompareNoCase(item.text) <= 0) ++index;
        }
    }
    if (index > count) return int(CB_ERR);
    s->items.insert(s->items.begin() + index, item);
    // Keeps the same item selected: with sel 2, an insertion at 1 moves it to 3.
    if (s->sel >= index) ++s->sel;
    return index;
}

// Searches without regard to case, starting after start and wrapping round, so the start item
// itself is tried last. With 5 items and start 3 the order is 4, 0, 1, 2, 3. A start outside the
// items begins at 0. Unless exact is set, a matching beginning is enough.
LRESULT Find(HWND hwnd, WPARAM start, LPARAM lParam, bool exact) {
    const ComboState* s = ComboOf(hwnd);
    if (!s || !lParam) return CB_ERR;
    const CString wanted(reinterpret_cast<const wchar_t*>(lParam));
    const int count = int(s->items.size());
    const int first = int(intptr_t(start)) < 0 || int(start) >= count ? 0 : int(start) + 1;
    for (int k = 0; k < count; ++k) {
        const int i = (first + k) % count;
        const CString& t = s->items[size_t(i)].text;
        if (exact ? t.CompareNoCase(wanted) == 0 : t.Left(wanted.GetLength()).CompareNoCase(wanted) == 0) return i;
    }
    return CB_ERR;
}

// The combo's window procedure. s is looked up once on entry and is null before WM_NCCREATE; cases
// that call out to the parent must not rely on it afterwards without a new lookup.
LRESULT ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ComboState* s = ComboOf(hwnd);
    switch (message) {
    case WM_NCCREATE: {
        // Made here so that later creation messages, WM_CREATE above all, find the state. The full
        // creation height is saved before FitHeight shrinks the window.
        Combos()[hwnd] = ComboState();
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs) Combos()[hwnd].listHeight = cs->cy;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_NCCALCSIZE:
        // WS_VSCROLL and WS_HSCROLL are meant for the drop list; the combo
        // itself is all client and draws its own edge.
        return 0;
    case WM_CREATE: {
        Measure(hwnd);
        if (!(s = ComboOf(hwnd))) return -1;
        s->list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"ComboLBox", L"", WS_POPUP | WS_BORDER, 0, 0, 10, 10,
                                 hwnd, nullptr, nullptr, nullptr);
        if (!s->list) return -1;
        Lists()[s->list].combo = hwnd;
        FitHeight(hwnd);
        return 0;
    }
    case WM_DESTROY:
        if (s && s->list) {
            const HWND list = s->list;
            // Cleared before the window is destroyed, so nothing that runs during the destruction
            // uses the dying handle.
            s->list = nullptr;
            DestroyWindow(list);
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_NCDESTROY: Combos().erase(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFONT: {
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        // Owner-drawn combos keep the heights their parent gave. For the others the font decides,
        // replacing any height set through CB_SETITEMHEIGHT.
        if (s && !OwnerDrawn(hwnd)) {
            Measure(hwnd);
            FitHeight(hwnd);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    // While the list is open, Enter and Escape have to reach it; otherwise the dialog would use
    // them for its default and cancel buttons.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (s && s->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_CTLCOLORLISTBOX: {
        // The list's colours come from the combo's parent.
        const HWND parent = GetParent(hwnd);
        LRESULT r = parent ? SendMessage(parent, message, wParam, lParam) : 0;
        if (!r) r = DefWindowProc(hwnd, message, wParam, lParam);
        return r;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!s) return 0;
        if (s->dropped) {
            if (PointIn(s->list, hwnd, LParamToPoint(lParam))) {
                SendMessage(s->list, WM_LBUTTONDOWN, wParam, ToList(hwnd, s->list, lParam));
            } else {
                // Any press outside the list closes it, including one on the combo's own field or
                // button.
                Cancel(hwnd);
            }
            return 0;
        }
        if (GetFocus() != hwnd) SetFocus(hwnd);
        OpenList(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (s && s->dropped && PointIn(s->list, hwnd, LParamToPoint(lParam)))
            SendMessage(s->list, WM_MOUSEMOVE, wParam, ToList(hwnd, s->list, lParam));
        return 0;
    case WM_LBUTTONUP:
        if (s && s->dropped && PointIn(s->list, hwnd, LParamToPoint(lParam)))
            SendMessage(s->list, WM_LBUTTONUP, wParam, ToList(hwnd, s->list, lParam));
        return 0;
    case WM_MOUSEWHEEL:
        if (!s) return 0;
        if (s->dropped) return 0;
        // Turning the wheel forward goes to the previous item. With nothing selected, either
        // direction ends at item 0 through the clamp in Step.
        Step(hwnd, s->sel + (GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? -1 : 1));
        return 0;
    case WM_KEYDOWN:
        if (!s) return 0;
        if (s->dropped) {
            SendMessage(s->list, WM_KEYDOWN, wParam, lParam);
            return 0;
        }
        switch (wParam) {
        case VK_F4: OpenList(hwnd); break;
        case VK_DOWN:
            if (GetKeyState(VK_MENU) < 0) OpenList(hwnd);
            else Step(hwnd, s->sel + 1);
            break;
        case VK_RIGHT: Step(hwnd, s->sel + 1); break;
        case VK_UP: case VK_LEFT: Step(hwnd, s->sel < 0 ? 0 : s->sel - 1); break;
        case VK_HOME: Step(hwnd, 0); break;
        case VK_END: Step(hwnd, int(s->items.size()) - 1); break;
        default: break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+Down toggles the list, and closing it this way accepts the highlighted row.
        if (s && wParam == VK_DOWN) {
            if (s->dropped) Pick(hwnd);
            else OpenList(hwnd);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CHAR: {
        if (!s || s->dropped || wParam < 0x20 || !HasStrings(hwnd)) return 0;
        const wchar_t prefix[2] = {wchar_t(wParam), 0};
        // Starting from the current selection lets repeated presses of one letter walk through the
        // matches: with Apple, Avocado, Banana and Apple selected, "a" goes to Avocado and the
        // next "a" wraps back to Apple.
        const LRESULT i = Find(hwnd, WPARAM(s->sel), reinterpret_cast<LPARAM>(prefix), false);
        if (i != CB_ERR) Step(hwnd, int(i));
        return 0;
    }
    case CBM_LISTPICK: Pick(hwnd); return 0;
    case CBM_LISTCANCEL: Cancel(hwnd); return 0;
    case WM_CAPTURECHANGED:
        // Losing the pointer to another window closes the list as a cancel.
        if (s && s->dropped && reinterpret_cast<HWND>(lParam) != hwnd) {
            // CloseList has already cleared dropped when it releases the capture, so only a loss
            // it did not cause gets here. The capture is gone, so the list just has to be hidden.
            s->dropped = false;
            if (s->list) ShowWindow(s->list, SW_HIDE);
            Notify(hwnd, CBN_SELENDCANCEL);
            if (IsWindow(hwnd)) Notify(hwnd, CBN_CLOSEUP);
        }
        return 0;
    case WM_SETFOCUS:
        if (s) s->focus = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (s) {
            s->focus = false;
            // Cancelled first, so the parent sees the list close before it gets CBN_KILLFOCUS.
            if (s->dropped) Cancel(hwnd);
        }
        if (!IsWindow(hwnd)) return 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: PaintCombo(hwnd); return 0;
    // ---- the combo's messages ----
    case CB_ADDSTRING: return InsertItem(hwnd, -1, lParam);
    case CB_INSERTSTRING: {
        const int index = int(intptr_t(wParam));
        const int count = s ? int(s->items.size()) : 0;
        // A negative index is turned into the count, which appends at the end and bypasses the
        // sorting InsertItem does for -1.
        return InsertItem(hwnd, index < 0 ? count : index, lParam);
    }
    case CB_DELETESTRING: {
        if (!s || int(wParam) < 0 || wParam >= s->items.size()) return CB_ERR;
        const int index = int(wParam);
        // The parent is told while the item still exists, so it can release what data refers to.
        // Its handler may alter the list or destroy the combo, hence the second check.
        if (OwnerDrawn(hwnd) && GetParent(hwnd)) {
            DELETEITEMSTRUCT dis{ODT_COMBOBOX, UINT(GetDlgCtrlID(hwnd)), UINT(index), hwnd, ULONG_PTR(s->items[size_t(index)].data)};
            SendMessage(GetParent(hwnd), WM_DELETEITEM, WPARAM(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&dis));
            if (!(s = ComboOf(hwnd)) || size_t(index) >= s->items.size()) return CB_ERR;
        }
        s->items.erase(s->items.begin() + index);
        // Deleting the selected item clears the selection; deleting an earlier one shifts it, so
        // sel 3 becomes 2 when item 1 goes.
        if (s->sel == index) s->sel = -1;
        else if (s->sel > index) --s->sel;
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(s->items.size());
    }
    case CB_RESETCONTENT:
        if (!s) return 0;
        s->items.clear();
        s->sel = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case CB_GETCOUNT: return s ? LRESULT(s->items.size()) : 0;
    case CB_GETCURSEL: return s ? s->sel : CB_ERR;
    case CB_SETCURSEL: {
        if (!s) return CB_ERR;
        const int index = int(intptr_t(wParam));
        // An invalid index, including the usual -1, clears the selection and returns CB_ERR.
        // Unlike a choice by the user, this sends no notification.
        if (index < 0 || index >= int(s->items.size())) {
            SetSel(hwnd, -1);
            return CB_ERR;
        }
        SetSel(hwnd, index);
        if (s->dropped && s->list) ListSetCur(s->list, index);
        return index;
    }
    case CB_GETLBTEXT: {
        if (!s || int(wParam) < 0 || wParam >= s->items.size()) return CB_ERR;
        const ComboItem& item = s->items[size_t(wParam)];
        if (!HasStrings(hwnd)) {
            if (lParam) *reinterpret_cast<LPARAM*>(lParam) = item.data;
            return sizeof(LPARAM);
        }
        // The buffer must hold the text and its terminator, one more character than
        // CB_GETLBTEXTLEN reports. Without strings the item's data is written instead, and the
        // size reported is that of an LPARAM.
        if (lParam) {
            auto* out = reinterpret_cast<wchar_t*>(lParam);
            std::copy(item.text.GetString(), item.text.GetString() + item.text.GetLength(), out);
            out[item.text.GetLength()] = 0;
        }
        return item.text.GetLength();
    }
    case CB_GETLBTEXTLEN:
        if (!s || int(wParam) < 0 || wParam >= s->items.size()) return CB_ERR;
        return HasStrings(hwnd) ? s->items[size_t(wParam)].text.GetLength() : LRESULT(sizeof(LPARAM));
    case CB_GETITEMDATA:
        if (!s || int(wParam) < 0 || wParam >= s->items.size()) return CB_ERR;
        return s->items[size_t(wParam)].data;
    case CB_SETITEMDATA:
        if (!s || int(wParam) < 0 || wParam >= s->items.size()) return CB_ERR;
        s->items[size_t(wParam)].data = lParam;
        return TRUE;
    case CB_FINDSTRING: return Find(hwnd, wParam, lParam, false);
    case CB_FINDSTRINGEXACT: return Find(hwnd, wParam, lParam, true);
    case CB_SELECTSTRING: {
        const LRESULT i = Find(hwnd, wParam, lParam, false);
        if (i != CB_ERR) SetSel(hwnd, int(i));
        return i;
    }
    case CB_SHOWDROPDOWN:
        if (wParam) OpenList(hwnd);
        else if (s && s->dropped) {
            // Closing by message keeps the selection and sends only CBN_CLOSEUP, with neither
            // CBN_SELENDOK nor CBN_SELENDCANCEL.
            CloseList(hwnd);
            Notify(hwnd, CBN_CLOSEUP);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE: return s && s->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        if (!s || !lParam) return CB_ERR;
        RECT r;
        GetWindowRect(hwnd, &r);
        r.right = r.left + std::max(int(r.right - r.left), s->droppedWidth);
        // Measured from the combo's top, so the rectangle covers the field and the largest list; a
        // list with few items opens shorter.
        r.bottom = r.top + s->listHeight;
        *reinterpret_cast<RECT*>(lParam) = r;
        return TRUE;
    }
    case CB_GETDROPPEDWIDTH: {
        if (!s) return CB_ERR;
        RECT r;
        GetWindowRect(hwnd, &r);
        return std::max(int(r.right - r.left), s->droppedWidth);
    }
    case CB_SETDROPPEDWIDTH:
        if (!s) return CB_ERR;
        s->droppedWidth = int(wParam);
        // Returns the width in effect, not the one stored: for a 120 pixel combo, 80 gives 120 and
        // 200 gives 200.
        return SendMessage(hwnd, CB_GETDROPPEDWIDTH, 0, 0);
    case CB_SETITEMHEIGHT:
        if (!s || lParam <= 0 || lParam > 255) return CB_ERR;
        // Index -1 means the closed field, whose height also resizes the window; any other index
        // sets the one height shared by all rows.
        if (int(intptr_t(wParam)) == -1) {
            s->fieldHeight = int(lParam);
            FitHeight(hwnd);
        } else {
            s->itemHeight = int(lParam);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case CB_GETITEMHEIGHT:
        if (!s) return CB_ERR;
        return int(intptr_t(wParam)) == -1 ? s->fieldHeight : s->itemHeight;
    case CB_GETCOMBOBOXINFO: return GetComboBoxInfo(hwnd, reinterpret_cast<COMBOBOXINFO*>(lParam));
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// Fills in the layout and state of a combo, or returns FALSE when info is null or the window has
// no combo state on this thread. There is no edit child, so the combo itself is reported as the
// item window.
BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info) {
    const ComboState* s = ComboOf(combo);
    if (!s || !info) return FALSE;
    RECT r;
    GetClientRect(combo, &r);
    info->rcItem = FieldRect(combo);
    info->rcButton = RECT{r.right - kBorder - ButtonWidth(), kBorder, r.right - kBorder, r.bottom - kBorder};
    info->stateButton = s->dropped ? 0x8 : 0;
    info->hwndCombo = combo;
    info->hwndItem = combo;
    info->hwndList = s->list;
    return TRUE;
}

// Both classes have to be registered before a combo is created, because the combo's WM_CREATE
// makes a "ComboLBox" window and fails without it. CS_DBLCLKS makes a fast second click arrive as
// WM_LBUTTONDBLCLK, which ComboProc treats as an ordinary press.
void RegisterComboClasses() {
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = ComboProc;
    wc.lpszClassName = L"ComboBox";
    RegisterClass(&wc);
    wc.lpfnWndProc = ListProc;
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpszClassName = L"ComboLBox";
    RegisterClass(&wc);
}

IMPLEMENT_DYNAMIC(CComboBox, CWnd)

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"ComboBox", L"", style, rect, parent, id);
}

// Asks for the length first and allocates one more character for the terminator. An invalid index
// leaves text empty rather than unchanged.
void CComboBox::GetLBText(int index, CString& text) const {
    const int n = GetLBTextLen(index);
    if (n < 0) {
        text.Empty();
        return;
    }
    std::vector<wchar_t> buffer(size_t(n) + 1, 0);
    GetLBText(index, buffer.data());
    text = buffer.data();
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
// Leaving the structure untouched keeps the font-based heights that Measure put in before asking.
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
int CComboBox::CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
void CComboBox::DeleteItem(LPDELETEITEMSTRUCT) {}

// Routes owner-draw messages that come back from the parent to the virtual methods. TRUE marks the
// message as handled; a null pResult is replaced by a local so that each case can store its result
// unchecked.
BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT local = 0;
    if (!pResult) pResult = &local;
    switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); *pResult = TRUE; return TRUE;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); *pResult = TRUE; return TRUE;
    case WM_COMPAREITEM: *pResult = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)); return TRUE;
    case WM_DELETEITEM: DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)); *pResult = TRUE; return TRUE;
    default: return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
}
