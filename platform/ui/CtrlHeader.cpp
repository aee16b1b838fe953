/*
 * Implements the column header as a window procedure over per-window state, and the drawing of one
 * header cell. Item messages edit a vector whose order is the left-to-right order on screen, then
 * ask for a repaint. The mouse messages run a small state machine: pressing a divider starts
 * tracking, pressing an item starts a press, and release or loss of capture ends either. The
 * parent hears of this through WM_NOTIFY and may change or destroy the header meanwhile, so state
 * needed after such a call is looked up again. CHeaderCtrl only wraps the messages.
 */
#include "platform/ui/CtrlHeader.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/CtrlCommon.h"

namespace {

// One column as the control holds it. Left edges are not stored but summed from the widths, so a
// new width moves the columns to its right.
struct HeaderItem {
    CString text;
    int width = 0;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM lParam = 0;
    int image = 0;
};

enum class Mode { None, Press, Track };

// The mode and active go together: active is an item index during Press or Track, and both return
// to None and -1 on release or loss of capture. inside matters only in Press, trackLeft only in
// Track.
struct HeaderState {
    std::vector<HeaderItem> items;
    HIMAGELIST images = nullptr;
    Mode mode = Mode::None;
    int active = -1;       // the item pressed or tracked
    bool inside = false;   // the pointer is still over the pressed item
    int trackLeft = 0;     // left edge of the tracked item
};

// The map is per thread, so a handle looked up from another thread finds nothing. Its nodes do not
// move when other headers come and go, which lets HeaderOf hand out a pointer that holds until
// this window's WM_NCDESTROY.
std::map<HWND, HeaderState>& Headers() {
    thread_local std::map<HWND, HeaderState> states;
    return states;
}
HeaderState* HeaderOf(HWND hwnd) {
    auto it = Headers().find(hwnd);
    return it == Headers().end() ? nullptr : &it->second;
}

// The left edge is the sum of the widths before the item: with widths 50, 80 and 30, item 2 spans
// 130 to 160. The index is not checked here and has to be valid.
CRect ItemRect(HWND hwnd, const HeaderState& s, int index) {
    RECT client;
    GetClientRect(hwnd, &client);
    int x = 0;
    for (int i = 0; i < index; ++i) x += s.items[size_t(i)].width;
    return CRect(x, 0, x + s.items[size_t(index)].width, client.bottom);
}

// Reads pt in client coordinates and fills flags and iItem. Outside the client the side flags may
// combine, such as above and to the left, and no item is searched; iItem is then -1, as it is for
// the empty space after the last column.
void HitTest(HWND hwnd, const HeaderState& s, HDHITTESTINFO& info) {
    RECT client;
    GetClientRect(hwnd, &client);
    const POINT p = info.pt;
    info.flags = 0;
    info.iItem = -1;
    if (p.y < 0) info.flags |= HHT_ABOVE;
    if (p.y >= client.bottom) info.flags |= HHT_BELOW;
    if (p.x < 0) info.flags |= HHT_TOLEFT;
    if (p.x >= client.right) info.flags |= HHT_TORIGHT;
    if (info.flags) return;
    // A divider wins over the item under it; the last one in reach, so that a
    // column dragged to zero width can be widened again.
    const int slop = HeaderDividerSlop();
    int x = 0;
    for (int i = 0; i < int(s.items.size()); ++i) {
        x += s.items[size_t(i)].width;
        // With widths 100 and 0 both dividers lie at 100. The loop goes on after the first match,
        // so item 1 is taken and a drag to the right opens it again.
        if (p.x >= x - slop && p.x <= x + slop) {
            info.flags = HHT_ONDIVIDER;
            info.iItem = i;
        }
    }
    if (info.flags) return;
    x = 0;
    for (int i = 0; i < int(s.items.size()); ++i) {
        const int w = s.items[size_t(i)].width;
        // The half-open range gives a shared edge to the item on its right and means that a
        // zero-width item cannot be hit here.
        if (p.x >= x && p.x < x + w) {
            info.flags = HHT_ONHEADER;
            info.iItem = i;
            return;
        }
        x += w;
    }
    info.flags = HHT_NOWHERE;
}

// Sends synchronously and returns the parent's answer; without a parent that is 0, which
// WM_LBUTTONDOWN reads as leave to track. The handler may destroy the header or change its items,
// so a state pointer from before the call must not be trusted after it.
LRESULT Notify(HWND hwnd, UINT code, int item, HDITEM* hdi) {
    const HWND parent = GetParent(hwnd);
    if (!parent) return 0;
    NMHEADER nm{{hwnd, UINT_PTR(GetDlgCtrlID(hwnd)), code}, item, 0, hdi};
    return SendMessage(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&nm));
}

void SetWidth(HWND hwnd, HeaderState& s, int item, int width) {
    if (s.items[size_t(item)].width == width) return;
    s.items[size_t(item)].width = width;
    InvalidateRect(hwnd, nullptr, TRUE);
    // The list under the header lays its cells out by these widths.
    if (const HWND parent = GetParent(hwnd)) InvalidateRect(parent, nullptr, TRUE);
}

void Paint(HWND hwnd) {
    // BeginPaint and EndPaint are paired even if nothing can be drawn, because BeginPaint
    // validates the update region; without it WM_PAINT would keep coming.
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    HeaderState* s = HeaderOf(hwnd);
    if (!dc || !s) {
        EndPaint(hwnd, &ps);
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    int x = 0;
    for (int i = 0; i < int(s->items.size()); ++i) {
        const HeaderItem& item = s->items[size_t(i)];
        const RECT r{x, 0, x + item.width, client.bottom};
        // Gives 1, -1 or 0 as DrawHeaderItemPlain expects; if both sort flags are set, up wins.
        const int arrow = item.fmt & HDF_SORTUP ? 1 : item.fmt & HDF_SORTDOWN ? -1 : 0;
        DrawHeaderItemPlain(dc, hwnd, i, r, s->mode == Mode::Press && s->active == i && s->inside, false, arrow);
        x += item.width;
    }
    EndPaint(hwnd, &ps);
}

// Copies only the fields named in the mask, so a partial HDITEM leaves the rest of the column
// alone. A null text becomes an empty one and a negative width 0, which keeps the summed left
// edges from running backwards.
void ApplyItem(HeaderItem& item, const HDITEM& hdi) {
    if (hdi.mask & HDI_TEXT) item.text = hdi.pszText ? hdi.pszText : L"";
    if (hdi.mask & HDI_WIDTH) item.width = std::max(0, hdi.cxy);
    if (hdi.mask & HDI_FORMAT) item.fmt = hdi.fmt;
    if (hdi.mask & HDI_LPARAM) item.lParam = hdi.lParam;
    if (hdi.mask & HDI_IMAGE) item.image = hdi.iImage;
}

LRESULT HeaderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    HeaderState* s = HeaderOf(hwnd);
    switch (message) {
    case WM_NCCREATE: Headers()[hwnd] = HeaderState(); return DefWindowProc(hwnd, message, wParam, lParam);
    // After the erase s points at a freed node and must not be used.
    case WM_NCDESTROY: Headers().erase(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    case HDM_GETITEMCOUNT: return s ? LRESULT(s->items.size()) : 0;
    case HDM_INSERTITEMW: {
        const auto* hdi = reinterpret_cast<const HDITEM*>(lParam);
        if (!s || !hdi || intptr_t(wParam) < 0) return -1;
        HeaderItem item;
        ApplyItem(item, *hdi);
        // An index past the end appends: with 3 items, 10 becomes 3. The caller gets back the
        // position really used.
        const int index = std::min(int(wParam), int(s->items.size()));
        s->items.insert(s->items.begin() + index, item);
        InvalidateRect(hwnd, nullptr, TRUE);
        return index;
    }
    case HDM_DELETEITEM:
        if (!s || intptr_t(wParam) < 0 || wParam >= s->items.size()) return FALSE;
        s->items.erase(s->items.begin() + int(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case HDM_GETITEMW: {
        auto* hdi = reinterpret_cast<HDITEM*>(lParam);
        if (!s || !hdi || intptr_t(wParam) < 0 || wParam >= s->items.size()) return FALSE;
        const HeaderItem& item = s->items[size_t(wParam)];
        if (hdi->mask & HDI_WIDTH) hdi->cxy = item.width;
        if (hdi->mask & HDI_FORMAT) hdi->fmt = item.fmt;
        if (hdi->mask & HDI_TEXT) CopyOut(item.text, hdi->pszText, hdi->cchTextMax);
        if (hdi->mask & HDI_LPARAM) hdi->lParam = item.lParam;
        if (hdi->mask & HDI_IMAGE) hdi->iImage = item.image;
        // Items have no display order apart from their position, so the index is the answer.
        if (hdi->mask & HDI_ORDER) hdi->iOrder = int(wParam);
        return TRUE;
    }
    case HDM_SETITEMW: {
        const auto* hdi = reinterpret_cast<const HDITEM*>(lParam);
        if (!s || !hdi || intptr_t(wParam) < 0 || wParam >= s->items.size()) return FALSE;
        HeaderItem& item = s->items[size_t(wParam)];
        // The width goes through SetWidth so that the parent is repainted too. It is then masked
        // out of the copy, which leaves ApplyItem the other fields.
        if (hdi->mask & HDI_WIDTH) SetWidth(hwnd, *s, int(wParam), std::max(0, hdi->cxy));
        HDITEM rest = *hdi;
        rest.mask &= ~HDI_WIDTH;
        ApplyItem(item, rest);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case HDM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!s || !r || intptr_t(wParam) < 0 || wParam >= s->items.size()) return FALSE;
        *r = ItemRect(hwnd, *s, int(wParam));
        return TRUE;
    }
    case HDM_HITTEST: {
        auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
        if (!s || !info) return -1;
        HitTest(hwnd, *s, *info);
        return info->iItem;
    }
    case HDM_SETIMAGELIST: {
        if (!s) return 0;
        const HIMAGELIST old = s->images;
        s->images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return s ? reinterpret_cast<LRESULT>(s->images) : 0;
    case WM_LBUTTONDOWN: {
        if (!s) return 0;
        HDHITTESTINFO info{{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0, -1};
        HitTest(hwnd, *s, info);
        if (info.flags & HHT_ONDIVIDER) {
            HDITEM hdi{};
            hdi.mask = HDI_WIDTH;
            hdi.cxy = s->items[size_t(info.iItem)].width;
            if (Notify(hwnd, HDN_BEGINTRACKW, info.iItem, &hdi)) return 0;  // refused
            // The handler may have destroyed the header or deleted items, so both are checked
            // again before the index is used.
            if (!(s = HeaderOf(hwnd)) || info.iItem >= int(s->items.size())) return 0;
            s->mode = Mode::Track;
            s->active = info.iItem;
            s->trackLeft = ItemRect(hwnd, *s, info.iItem).left;
            // With the capture, moves and the release still arrive when the pointer leaves the
            // header.
            SetCapture(hwnd);
        } else if ((info.flags & HHT_ONHEADER) && (GetWindowLongPtr(hwnd, GWL_STYLE) & HDS_BUTTONS)) {
            s->mode = Mode::Press;
            s->active = info.iItem;
            s->inside = true;
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!s || s->mode == Mode::None) return 0;
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (s->mode == Mode::Track) {
            HDITEM hdi{};
            hdi.mask = HDI_WIDTH;
            // The proposed width is the distance from the item's left edge, but not below 0: with
            // the edge at 120, x = 200 gives 80 and x = 100 gives 0. This only informs the parent;
            // the stored width is set on release.
            hdi.cxy = std::max(0, int(p.x) - s->trackLeft);
            Notify(hwnd, HDN_TRACKW, s->active, &hdi);
        } else {
            const bool inside = ItemRect(hwnd, *s, s->active).PtInRect(p) != 0;
            if (inside != s->inside) {
                s->inside = inside;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (!s || s->mode == Mode::None) return 0;
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const Mode mode = s->mode;
        const int item = s->active;
        // The mode is cleared before ReleaseCapture, because that call sends WM_CAPTURECHANGED at
        // once, and the handler there would otherwise treat the release as a lost capture.
        s->mode = Mode::None;
        s->active = -1;
        ReleaseCapture();
        if (!(s = HeaderOf(hwnd)) || item < 0 || item >= int(s->items.size())) return 0;
        if (mode == Mode::Track) {
            // The width is applied first, so that a handler of HDN_ENDTRACK
            // reads the new widths.
            const int width = std::max(0, int(p.x) - s->trackLeft);
            SetWidth(hwnd, *s, item, width);
            HDITEM hdi{};
            hdi.mask = HDI_WIDTH;
            hdi.cxy = width;
            Notify(hwnd, HDN_ENDTRACKW, item, &hdi);
        } else {
            InvalidateRect(hwnd, nullptr, TRUE);
            // A click counts only if the button comes up over the item that was pressed.
            if (ItemRect(hwnd, *s, item).PtInRect(p)) Notify(hwnd, HDN_ITEMCLICKW, item, nullptr);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture: the drag or press is dropped without HDN_ENDTRACK or a
        // click, and a tracked width is not applied.
        if (s && s->mode != Mode::None && reinterpret_cast<HWND>(lParam) != hwnd) {
            s->mode = Mode::None;
            s->active = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_SETCURSOR: {
        if (!s) break;
        POINT p;
        // WM_SETCURSOR carries no position, so the pointer is read from the screen and converted.
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        HDHITTESTINFO info{p, 0, -1};
        HitTest(hwnd, *s, info);
        if (info.flags & HHT_ONDIVIDER) {
            SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
            return TRUE;
        }
        break;
    }
    // Paint fills the whole client itself, so an erase before it would only flicker.
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: Paint(hwnd); return 0;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

// Looks the height up by the raw bytes of the LOGFONT followed by the dpi in digits. Fonts with
// equal descriptions share an entry even if their handles differ, and a new scale gets an entry of
// its own. If the description cannot be read, the height is measured and not remembered.
int ControlCellHeight(HWND window) {
    // Measuring a font is slow; a font is known by what it was made of.
    LOGFONT lf{};
    const HFONT font = ControlFont(window);
    if (GetObject(font, sizeof(lf), &lf) != int(sizeof(lf))) return ControlTextHeight(window);
    std::string key(reinterpret_cast<const char*>(&lf), sizeof(lf));
    key += std::to_string(GetScreenDpi());
    thread_local std::map<std::string, int> heights;
    const auto it = heights.find(key);
    if (it != heights.end()) return it->second;
    const int h = ControlTextHeight(window);
    heights.emplace(std::move(key), h);
    return h;
}

int HeaderHeightFor(HWND fontWindow) { return ControlCellHeight(fontWindow) + Scaled(6); }
int HeaderDividerSlop() { return Scaled(4); }

// Draws into the caller's rectangle but takes text, format and image from the header's state by
// index; an unknown window, a bad index or an empty width draws nothing. Image, arrow and text are
// placed in that order, each in the space the ones before it left.
void DrawHeaderItemPlain(HDC dc, HWND header, int index, const RECT& rect, bool pressed, bool highlighted, int sortArrow) {
    HeaderState* s = HeaderOf(header);
    if (!s || index < 0 || index >= int(s->items.size()) || rect.right <= rect.left) return;
    const HeaderItem& item = s->items[size_t(index)];
    RECT r = rect;
    FillRect(dc, &r, GetSysColorBrush(highlighted && !pressed ? COLOR_3DHIGHLIGHT : COLOR_BTNFACE));
    // A raised edge at the right and bottom; pressed items sink.
    const HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    RECT line{r.right - 1, r.top, r.right, r.bottom};
    FillRect(dc, &line, shadow);
    line = RECT{r.left, r.bottom - 1, r.right, r.bottom};
    FillRect(dc, &line, shadow);
    if (pressed) {
        line = RECT{r.left, r.top, r.right, r.top + 1};
        FillRect(dc, &line, shadow);
        line = RECT{r.left, r.top, r.left + 1, r.bottom};
        FillRect(dc, &line, shadow);
        // Only the content moves by a pixel: the edges are already drawn, and the clip below uses
        // the unshifted rectangle.
        OffsetRect(&r, 1, 1);
    }
    RECT content{r.left + Scaled(6), r.top, r.right - Scaled(6), r.bottom - 1};
    const int saved = SaveDC(dc);
    // Keeps the content of a narrow column off its right and bottom edges and out of its
    // neighbour. RestoreDC at the end undoes the clip together with the text colour and background
    // mode.
    IntersectClipRect(dc, rect.left, rect.top, rect.right - 1, rect.bottom - 1);
    if ((item.fmt & HDF_IMAGE) && s->images) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s->images, &cx, &cy);
        const int y = content.top + (content.bottom - content.top - cy) / 2;
        if (item.fmt & HDF_BITMAP_ON_RIGHT) {
            ImageList_Draw(s->images, item.image, dc, content.right - cx, y, ILD_TRANSPARENT);
            content.right -= cx + Scaled(2);
        } else {
            ImageList_Draw(s->images, item.image, dc, content.left, y, ILD_TRANSPARENT);
            content.left += cx + Scaled(2);
        }
    }
    if (sortArrow) {
        // A small filled triangle at the right: point up for ascending.
        const int half = Scaled(4);
        const int cx = content.right - half;
        const int top = (content.top + content.bottom) / 2 - half / 2;
        const HBRUSH ink = GetSysColorBrush(COLOR_BTNSHADOW);
        for (int row = 0; row < half; ++row) {
            // With half = 4 an ascending arrow has bands 2, 4, 6 and 8 pixels wide from the top
            // down, a descending one the reverse.
            const int spread = sortArrow > 0 ? row : half - 1 - row;
            RECT band{cx - spread - 1, top + row, cx + spread + 1, top + row + 1};
            FillRect(dc, &band, ink);
        }
        content.right -= 2 * half + Scaled(2);
    }
    if (!item.text.IsEmpty() && content.right > content.left) {
        const HGDIOBJ old = SelectObject(dc, ControlFont(header));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        const int justify = item.fmt & HDF_JUSTIFYMASK;
        const UINT align = justify == HDF_CENTER ? DT_CENTER : justify == HDF_RIGHT ? DT_RIGHT : DT_LEFT;
        DrawText(dc, item.text.GetString(), item.text.GetLength(), &content,
                 align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, old);
    }
    RestoreDC(dc, saved);
}

void RegisterHeaderClass() {
    WNDCLASS wc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = HeaderProc;
    wc.lpszClassName = L"SysHeader32";
    RegisterClass(&wc);
}

IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"SysHeader32", L"", style, rect, parent, id);
}

CImageList* CHeaderCtrl::SetImageList(CImageList* list) {
    const auto old = reinterpret_cast<HIMAGELIST>(
        SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr)));
    // The wrapper lets go of its handle before it takes the old list. GetImageList uses the same
    // wrapper, so a pointer returned earlier by either method changes its meaning here.
    m_imageWrapper.Detach();
    if (!old) return nullptr;
    m_imageWrapper.Attach(old);
    return &m_imageWrapper;
}

CImageList* CHeaderCtrl::GetImageList() const {
    const auto h = reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST));
    m_imageWrapper.Detach();
    if (!h) return nullptr;
    m_imageWrapper.Attach(h);
    return &m_imageWrapper;
}
