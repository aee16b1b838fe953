/*
 * Keeps a list of tabs for each window and runs the tab control's window procedure over it.
 * Messages edit that list and invalidate the window, while painting, hit testing and rectangle
 * queries measure the tabs afresh through Layout, so no geometry is cached. A click asks the
 * parent with TCN_SELCHANGING, selects the tab and then reports TCN_SELCHANGE; TCM_SETCURSEL by
 * itself notifies nobody. RegisterTabClass has to run before CTabCtrl::Create can make a window,
 * and the state is dropped at WM_NCDESTROY.
 */
#include "platform/ui/CtrlCommon.h"
#include "platform/ui/CtrlTab.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/ui/AfxPaint.h"

namespace {

struct Tab {
    CString text;
    LPARAM data = 0;
    int image = -1;
};
struct TabState {
    std::vector<Tab> tabs;
    // The value is -1 exactly while there are no tabs: the first insert selects tab 0, and the
    // other messages keep the index in range.
    int cur = -1;
};

// The map is per thread, so a window's messages must be handled on one thread to see the same
// tabs. Indexing with an unknown handle creates an empty state.
std::map<HWND, TabState>& States() {
    thread_local std::map<HWND, TabState> states;
    return states;
}

// The tab rectangles in one row; tabs that do not fit are cut at the right edge.
std::vector<CRect> Layout(HWND hwnd, int* rowHeight = nullptr) {
    const TabState& s = States()[hwnd];
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // With a text height of 13 and Scaled leaving values unchanged, h is 19 and the row height
    // reported below is 21, which includes the gap above the tabs.
    const int h = int(tm.tmHeight) + Scaled(6);
    std::vector<CRect> rects;
    int x = Scaled(2);
    for (const Tab& t : s.tabs) {
        RECT calc{0, 0, 0, 0};
        DrawText(dc, t.text.GetString(), t.text.GetLength(), &calc, DT_SINGLELINE | DT_CALCRECT);
        const int w = int(calc.right) + Scaled(12);
        rects.emplace_back(x, Scaled(2), x + w, Scaled(2) + h);
        x += w;
    }
    // The font belongs to the control, so it is deselected before the memory DC is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    if (rowHeight) *rowHeight = h + Scaled(2);
    return rects;
}

// Sends WM_NOTIFY synchronously, so the header can live on the stack. The parent's answer goes to
// result when one is given, and it counts as 0 when there is no parent.
void Notify(HWND hwnd, UINT code, LRESULT* result) {
    NMHDR hdr{hwnd, UINT_PTR(GetDlgCtrlID(hwnd)), code};
    const HWND parent = GetParent(hwnd);
    const LRESULT r = parent ? SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&hdr)) : 0;
    if (result) *result = r;
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        int row = 0;
        const auto rects = Layout(hwnd, &row);
        const TabState& s = States()[hwnd];
        RECT r;
        GetClientRect(hwnd, &r);
        const HWND parent = GetParent(hwnd);
        // The parent is asked for its dialog background brush so that the strip beside the tabs
        // matches it; the button face colour is the fallback.
        HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessage(parent, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                                                      reinterpret_cast<LPARAM>(parent)))
                              : nullptr;
        if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
        FillRect(dc, &r, brush);
        // The page frame starts right below the tab row, at the same row height that
        // TCM_ADJUSTRECT uses.
        RECT body{0, row, r.right, r.bottom};
        FrameRect(dc, &body, GetSysColorBrush(COLOR_BTNSHADOW));
        const HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        for (size_t i = 0; i < rects.size(); ++i) {
            RECT t = rects[i];
            if (t.left >= r.right) break;
            t.right = std::min(t.right, r.right);
            // The selected tab is drawn larger than its layout rectangle; hit testing and
            // TCM_GETITEMRECT still use the unenlarged one.
            if (int(i) == s.cur) InflateRect(&t, Scaled(2), Scaled(2));
            FillRect(dc, &t, GetSysColorBrush(COLOR_BTNFACE));
            FrameRect(dc, &t, GetSysColorBrush(COLOR_BTNSHADOW));
            DrawText(dc, s.tabs[i].text.GetString(), s.tabs[i].text.GetLength(), &t, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        }
        SelectObject(dc, old);
    }
    EndPaint(hwnd, &ps);
}

// Returns the tab index or -1. Layout does not clip, so the extra test against the client width
// rejects the part of a tab that lies beyond the right edge.
int HitTestAt(HWND hwnd, CPoint p) {
    const auto rects = Layout(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].PtInRect(p) && p.x < client.right) return int(i);
    return -1;
}

LRESULT TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TCM_INSERTITEMW: {
        TabState& s = States()[hwnd];
        const auto* it = reinterpret_cast<const TCITEM*>(lParam);
        if (!it || int(wParam) < 0) return -1;
        Tab t;
        if ((it->mask & TCIF_TEXT) && it->pszText) t.text = it->pszText;
        if (it->mask & TCIF_PARAM) t.data = it->lParam;
        if (it->mask & TCIF_IMAGE) t.image = it->iImage;
        // An index past the end appends: 9 with three tabs becomes 3.
        const int index = std::min(int(wParam), int(s.tabs.size()));
        s.tabs.insert(s.tabs.begin() + index, t);
        // The selection stays on the same tab when one is inserted at or before it: with tab 1
        // selected, an insert at 0 makes it 2.
        if (s.cur < 0) s.cur = 0;
        else if (s.cur >= index && s.tabs.size() > 1) ++s.cur;
        InvalidateRect(hwnd, nullptr, TRUE);
        return index;
    }
    case TCM_GETITEMW: case TCM_SETITEMW: {
        TabState& s = States()[hwnd];
        auto* it = reinterpret_cast<TCITEM*>(lParam);
        if (!it || int(wParam) < 0 || wParam >= s.tabs.size()) return FALSE;
        Tab& t = s.tabs[size_t(wParam)];
        if (message == TCM_SETITEMW) {
            if ((it->mask & TCIF_TEXT) && it->pszText) t.text = it->pszText;
            if (it->mask & TCIF_PARAM) t.data = it->lParam;
            if (it->mask & TCIF_IMAGE) t.image = it->iImage;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        // The text is cut to fit and terminated: "General" with cchTextMax 5 gives "Gene" plus the
        // zero.
        if ((it->mask & TCIF_TEXT) && it->pszText && it->cchTextMax > 0) {
            const int n = std::min(t.text.GetLength(), it->cchTextMax - 1);
            std::copy(t.text.GetString(), t.text.GetString() + n, it->pszText);
            it->pszText[n] = 0;
        }
        if (it->mask & TCIF_PARAM) it->lParam = t.data;
        if (it->mask & TCIF_IMAGE) it->iImage = t.image;
        return TRUE;
    }
    case TCM_GETITEMCOUNT: return LRESULT(States()[hwnd].tabs.size());
    case TCM_GETCURSEL: return States()[hwnd].cur;
    case TCM_SETCURSEL: {
        TabState& s = States()[hwnd];
        const int old = s.cur;
        // An index out of range leaves the selection alone and returns -1; otherwise the previous
        // index is returned.
        if (int(wParam) < 0 || wParam >= s.tabs.size()) return -1;
        s.cur = int(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case TCM_DELETEITEM: {
        TabState& s = States()[hwnd];
        if (int(wParam) < 0 || wParam >= s.tabs.size()) return FALSE;
        s.tabs.erase(s.tabs.begin() + int(wParam));
        // Keeps the index inside the shorter list: with the last of three tabs selected it drops
        // from 2 to 1, and deleting the only tab gives -1.
        if (s.cur >= int(s.tabs.size())) s.cur = int(s.tabs.size()) - 1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TCM_DELETEALLITEMS: States()[hwnd] = TabState(); InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
    case TCM_GETITEMRECT: {
        const auto rects = Layout(hwnd);
        if (!lParam || int(wParam) < 0 || wParam >= rects.size()) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = rects[size_t(wParam)];
        return TRUE;
    }
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (!info) return -1;
        const int i = HitTestAt(hwnd, CPoint(info->pt));
        info->flags = i < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
        return i;
    }
    case TCM_ADJUSTRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return 0;
        int row = 0;
        Layout(hwnd, &row);
        const int edge = Scaled(2);
        // Nonzero wParam turns a page area into the window rectangle around it, zero does the
        // reverse. With a row of 21 and an edge of 2, the top moves by 23 and the other sides by
        // 2.
        if (wParam) {
            r->left -= edge;
            r->right += edge;
            r->bottom += edge;
            r->top -= row + edge;
        } else {
            r->left += edge;
            r->right -= edge;
            r->bottom -= edge;
            r->top += row + edge;
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & TCS_FOCUSONBUTTONDOWN) SetFocus(hwnd);
        const int i = HitTestAt(hwnd, LParamToPoint(lParam));
        // A click on the tab already selected sends no notifications.
        if (i < 0 || i == States()[hwnd].cur) return 0;
        LRESULT refuse = 0;
        Notify(hwnd, TCN_SELCHANGING, &refuse);
        // A nonzero answer vetoes the change. The parent may also have destroyed the control while
        // handling the message, hence the window check before going on.
        if (refuse || !IsWindow(hwnd)) return 0;
        SendMessage(hwnd, TCM_SETCURSEL, WPARAM(i), 0);
        Notify(hwnd, TCN_SELCHANGE, nullptr);
        return 0;
    }
    // Paint fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: Paint(hwnd); return 0;
    // Without this, a later window given the same handle value would start with the old tabs.
    case WM_NCDESTROY: States().erase(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterTabClass() {
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = TabProc;
    wc.lpszClassName = L"SysTabControl32";
    RegisterClass(&wc);
}

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"SysTabControl32", L"", style, rect, parent, id);
}

// The const_cast is harmless because the insert handler only reads the text. A null text inserts a
// tab with an empty label.
LONG CTabCtrl::InsertItem(int index, LPCTSTR text) {
    TCITEM it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<LPTSTR>(text);
    return InsertItem(index, &it);
}
