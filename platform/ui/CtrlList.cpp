#include "ui/CtrlList.h"
#include "ui/CtrlCommon.h"

#include <algorithm>
#include <map>
#include <vector>

#include "ui/AfxPaint.h"

namespace {

struct Column {
    CString title;
    int fmt = LVCFMT_LEFT;
    int width = 60;
};
struct Row {
    std::vector<CString> texts;  // one per column, the label first
    LPARAM data = 0;
    UINT state = 0;
    int image = 0;
};
struct ListState {
    std::vector<Column> columns;
    std::vector<Row> rows;
    HWND header = nullptr;
};

std::map<HWND, ListState>& Lists() {
    thread_local std::map<HWND, ListState> states;
    return states;
}
ListState* ListOf(HWND hwnd) {
    auto it = Lists().find(hwnd);
    return it == Lists().end() ? nullptr : &it->second;
}
// The header's list is its parent.
ListState* ListOfHeader(HWND header) { return ListOf(GetParent(header)); }

int CopyOut(const CString& text, LPTSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const int n = std::min(text.GetLength(), size - 1);
    std::copy(text.GetString(), text.GetString() + n, buffer);
    buffer[n] = 0;
    return n;
}

int RowHeight(HWND hwnd) { return ControlTextHeight(hwnd) + (4 * GetScreenDpi() + 48) / 96; }

void DrawCells(HDC dc, const std::vector<Column>& columns, const std::vector<CString>& texts, int y, int height) {
    int x = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
        RECT cell{x + 6, y, x + columns[c].width - 6, y + height};
        const UINT align = columns[c].fmt & LVCFMT_CENTER ? DT_CENTER : columns[c].fmt & LVCFMT_RIGHT ? DT_RIGHT : DT_LEFT;
        if (c < texts.size())
            DrawText(dc, texts[c].GetString(), texts[c].GetLength(), &cell, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        x += columns[c].width;
    }
}

void PaintList(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    ListState* s = ListOf(hwnd);
    if (!dc || !s) {
        EndPaint(hwnd, &ps);
        return;
    }
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    const HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    const int h = RowHeight(hwnd);
    RECT hr{};
    if (s->header) GetClientRect(s->header, &hr);
    int y = hr.bottom;
    for (const Row& row : s->rows) {
        if (y >= r.bottom) break;
        const bool selected = (row.state & LVIS_SELECTED) != 0;
        if (selected) {
            RECT band{0, y, r.right, y + h};
            FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        DrawCells(dc, s->columns, row.texts, y, h);
        y += h;
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

void PaintHeader(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    ListState* s = ListOfHeader(hwnd);
    if (!dc || !s) {
        EndPaint(hwnd, &ps);
        return;
    }
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    const HGDIOBJ old = SelectObject(dc, ControlFont(GetParent(hwnd)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    std::vector<CString> titles;
    for (const Column& c : s->columns) titles.push_back(c.title);
    DrawCells(dc, s->columns, titles, 0, r.bottom);
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

void NotifyChanged(HWND hwnd, int item, UINT oldState, UINT newState) {
    const HWND parent = GetParent(hwnd);
    if (!parent) return;
    struct NMLISTVIEW {
        NMHDR hdr;
        int iItem;
        int iSubItem;
        UINT uNewState;
        UINT uOldState;
        UINT uChanged;
        POINT ptAction;
        LPARAM lParam;
    } nm{{hwnd, UINT_PTR(GetDlgCtrlID(hwnd)), UINT(-101) /* LVN_ITEMCHANGED */}, item, 0, newState, oldState, LVIF_STATE, {0, 0}, 0};
    if (ListState* s = ListOf(hwnd); s && item >= 0 && item < int(s->rows.size())) nm.lParam = s->rows[size_t(item)].data;
    SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&nm));
}

void SetState(HWND hwnd, int item, UINT state, UINT mask) {
    ListState* s = ListOf(hwnd);
    if (!s || item < 0 || item >= int(s->rows.size())) return;
    Row& row = s->rows[size_t(item)];
    const UINT old = row.state;
    row.state = (old & ~mask) | (state & mask);
    if (row.state != old) {
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyChanged(hwnd, item, old, row.state);
    }
}

LRESULT HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case HDM_GETITEMCOUNT: {
        const ListState* s = ListOfHeader(hwnd);
        return s ? LRESULT(s->columns.size()) : 0;
    }
    case HDM_GETITEMW: {
        const ListState* s = ListOfHeader(hwnd);
        auto* item = reinterpret_cast<HDITEM*>(lParam);
        if (!s || !item || int(wParam) < 0 || wParam >= s->columns.size()) return FALSE;
        const Column& c = s->columns[size_t(wParam)];
        if (item->mask & HDI_WIDTH) item->cxy = c.width;
        if (item->mask & HDI_FORMAT) item->fmt = c.fmt;
        if (item->mask & HDI_TEXT) CopyOut(c.title, item->pszText, item->cchTextMax);
        return TRUE;
    }
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: PaintHeader(hwnd); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListState* s = ListOf(hwnd);
    switch (message) {
    case WM_NCCREATE: Lists()[hwnd] = ListState(); return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CREATE: {
        RECT r;
        GetClientRect(hwnd, &r);
        s = ListOf(hwnd);
        s->header = CreateWindowEx(0, L"SysHeader32", L"", WS_CHILD | WS_VISIBLE, 0, 0, r.right, RowHeight(hwnd), hwnd,
                                   nullptr, nullptr, nullptr);
        return s->header ? 0 : -1;
    }
    case WM_NCDESTROY: Lists().erase(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    case LVM_GETHEADER: return s ? reinterpret_cast<LRESULT>(s->header) : 0;
    case LVM_INSERTCOLUMNW: {
        const auto* c = reinterpret_cast<const LVCOLUMN*>(lParam);
        if (!s || !c) return -1;
        Column col;
        if ((c->mask & LVCF_TEXT) && c->pszText) col.title = c->pszText;
        if (c->mask & LVCF_FMT) col.fmt = c->fmt;
        if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
        const int index = std::clamp(int(wParam), 0, int(s->columns.size()));
        s->columns.insert(s->columns.begin() + index, col);
        for (Row& row : s->rows)
            if (int(row.texts.size()) > index) row.texts.insert(row.texts.begin() + index, CString());
        InvalidateRect(hwnd, nullptr, TRUE);
        if (s->header) InvalidateRect(s->header, nullptr, TRUE);
        return index;
    }
    case LVM_GETCOLUMNW: {
        auto* c = reinterpret_cast<LVCOLUMN*>(lParam);
        if (!s || !c || int(wParam) < 0 || wParam >= s->columns.size()) return FALSE;
        const Column& col = s->columns[size_t(wParam)];
        if (c->mask & LVCF_FMT) c->fmt = col.fmt;
        if (c->mask & LVCF_WIDTH) c->cx = col.width;
        if (c->mask & LVCF_TEXT) CopyOut(col.title, c->pszText, c->cchTextMax);
        if (c->mask & LVCF_SUBITEM) c->iSubItem = int(wParam);
        return TRUE;
    }
    case LVM_INSERTITEMW: {
        const auto* it = reinterpret_cast<const LVITEM*>(lParam);
        if (!s || !it || it->iItem < 0) return -1;
        Row row;
        row.texts.push_back((it->mask & LVIF_TEXT) && it->pszText ? CString(it->pszText) : CString());
        if (it->mask & LVIF_PARAM) row.data = it->lParam;
        if (it->mask & LVIF_IMAGE) row.image = it->iImage;
        if (it->mask & LVIF_STATE) row.state = it->state & it->stateMask;
        int index = std::min(it->iItem, int(s->rows.size()));
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & LVS_SORTASCENDING) {
            index = 0;
            while (index < int(s->rows.size()) && s->rows[size_t(index)].texts[0].CompareNoCase(row.texts[0]) <= 0) ++index;
        }
        s->rows.insert(s->rows.begin() + index, row);
        InvalidateRect(hwnd, nullptr, TRUE);
        return index;
    }
    case LVM_SETITEMW: case LVM_SETITEMTEXTW: {
        const auto* it = reinterpret_cast<const LVITEM*>(lParam);
        const int item = message == LVM_SETITEMW ? (it ? it->iItem : -1) : int(intptr_t(wParam));
        if (!s || !it || item < 0 || item >= int(s->rows.size()) || it->iSubItem < 0) return FALSE;
        Row& row = s->rows[size_t(item)];
        if (message == LVM_SETITEMTEXTW || (it->mask & LVIF_TEXT)) {
            if (it->iSubItem > 0 && it->iSubItem >= int(s->columns.size())) return FALSE;
            if (int(row.texts.size()) <= it->iSubItem) row.texts.resize(size_t(it->iSubItem) + 1);
            row.texts[size_t(it->iSubItem)] = it->pszText ? it->pszText : L"";
        }
        if (message == LVM_SETITEMW && it->iSubItem == 0) {
            if (it->mask & LVIF_PARAM) row.data = it->lParam;
            if (it->mask & LVIF_IMAGE) row.image = it->iImage;
            if (it->mask & LVIF_STATE) SetState(hwnd, item, it->state, it->stateMask);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETITEMW: {
        auto* it = reinterpret_cast<LVITEM*>(lParam);
        if (!s || !it || it->iItem < 0 || it->iItem >= int(s->rows.size()) || it->iSubItem < 0) return FALSE;
        const Row& row = s->rows[size_t(it->iItem)];
        if (it->mask & LVIF_TEXT)
            CopyOut(size_t(it->iSubItem) < row.texts.size() ? row.texts[size_t(it->iSubItem)] : CString(), it->pszText, it->cchTextMax);
        if (it->mask & LVIF_PARAM) it->lParam = row.data;
        if (it->mask & LVIF_IMAGE) it->iImage = row.image;
        if (it->mask & LVIF_STATE) it->state = row.state & it->stateMask;
        return TRUE;
    }
    case LVM_GETITEMTEXTW: {
        auto* it = reinterpret_cast<LVITEM*>(lParam);
        if (!s || !it || int(wParam) < 0 || wParam >= s->rows.size() || it->iSubItem < 0) return 0;
        const Row& row = s->rows[size_t(wParam)];
        return CopyOut(size_t(it->iSubItem) < row.texts.size() ? row.texts[size_t(it->iSubItem)] : CString(), it->pszText, it->cchTextMax);
    }
    case LVM_GETITEMCOUNT: return s ? LRESULT(s->rows.size()) : 0;
    case LVM_DELETEITEM:
        if (!s || int(wParam) < 0 || wParam >= s->rows.size()) return FALSE;
        s->rows.erase(s->rows.begin() + int(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_DELETEALLITEMS:
        if (!s) return FALSE;
        s->rows.clear();
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_SETITEMSTATE: {
        const auto* it = reinterpret_cast<const LVITEM*>(lParam);
        if (!s || !it) return FALSE;
        if (intptr_t(wParam) == -1) {
            for (int i = 0; i < int(s->rows.size()); ++i) SetState(hwnd, i, it->state, it->stateMask);
            return TRUE;
        }
        if (int(wParam) < 0 || wParam >= s->rows.size()) return FALSE;
        SetState(hwnd, int(wParam), it->state, it->stateMask);
        return TRUE;
    }
    case LVM_GETITEMSTATE:
        if (!s || int(wParam) < 0 || wParam >= s->rows.size()) return 0;
        return s->rows[size_t(wParam)].state & UINT(lParam);
    case LVM_GETNEXTITEM: {
        if (!s) return -1;
        const UINT flags = UINT(lParam);
        for (int i = std::max(0, int(intptr_t(wParam)) + 1); i < int(s->rows.size()); ++i) {
            const UINT st = s->rows[size_t(i)].state;
            if ((flags & LVNI_SELECTED) && !(st & LVIS_SELECTED)) continue;
            if ((flags & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) continue;
            return i;
        }
        return -1;
    }
    case LVM_GETSELECTEDCOUNT: {
        if (!s) return 0;
        return std::count_if(s->rows.begin(), s->rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    }
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: PaintList(hwnd); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterListClasses() {
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = ListProc;
    wc.lpszClassName = L"SysListView32";
    RegisterClass(&wc);
    wc.lpfnWndProc = HeaderProc;
    wc.lpszClassName = L"SysHeader32";
    RegisterClass(&wc);
}

IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"SysListView32", L"", style, rect, parent, id);
}

int CListCtrl::InsertColumn(int index, LPCTSTR heading, int format, int width, int subItem) {
    LVCOLUMN c{};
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
    return SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) ? DWORD_PTR(it.lParam) : 0;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    LVITEM it{};
    it.state = state;
    it.stateMask = mask;
    return BOOL(SendMessage(LVM_SETITEMSTATE, WPARAM(item), reinterpret_cast<LPARAM>(&it)));
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() {
    const HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    if (!h) return nullptr;
    if (m_header.m_hWnd != h) {
        if (m_header.m_hWnd) m_header.Detach();
        if (CWnd::FromHandlePermanent(h)) return static_cast<CHeaderCtrl*>(CWnd::FromHandlePermanent(h));
        m_header.Attach(h);
    }
    return &m_header;
}
