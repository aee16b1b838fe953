/*
 * Implements the window procedures behind the "Button" and "Static" classes and the wrapper
 * classes over them. Messages change a small per-window state and invalidate the window, and
 * WM_PAINT later draws from that state, the style bits and the window text. Clicks and focus
 * changes go to the parent as WM_COMMAND. Owner-drawn controls send WM_DRAWITEM to the parent
 * instead of painting; a wrapper receives it through OnChildNotify and draws in DrawItem, which is
 * how CButtonST paints its colours and image. RegisterCommonControlClasses has to run before such
 * windows are created.
 */
#include "platform/ui/CtrlButton.h"
#include "platform/ui/CtrlCommon.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/base/Resource.h"
#include "platform/draw/ImageCodec.h"
#include "platform/draw/ImageList.h"
#include "platform/draw/Theme.h"
#include "platform/ui/AfxPaint.h"

namespace {

// Holds what the style bits and window text do not. Buttons use the first four fields, statics the
// icon.
struct ButtonState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;     // drawn pressed
    bool focus = false;
    // Set by a space key press, so that a key release counts as a click only when its press came
    // here too.
    bool spaceDown = false;
    HICON icon = nullptr;    // statics with SS_ICON
};

// Windows belong to their thread, so each thread keeps its controls' state.
std::map<HWND, ButtonState>& States() {
    thread_local std::map<HWND, ButtonState> states;
    return states;
}
// The first access creates a default entry, so no creation message is needed; WM_NCDESTROY removes
// it. Map references stay valid while entries of other windows come and go.
ButtonState& StateOf(HWND hwnd) { return States()[hwnd]; }

CString TextOf(HWND hwnd) {
    const int n = GetWindowTextLength(hwnd);
    // The extra zeroed element holds the terminator and leaves an empty string if no text is
    // copied.
    std::vector<wchar_t> buffer(size_t(n) + 1, 0);
    GetWindowText(hwnd, buffer.data(), n + 1);
    return CString(buffer.data());
}

// The masked bits form a number, not separate flags, so types are compared with == and not tested
// with &.
DWORD TypeOf(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }
bool IsCheckType(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// SendMessage returns after the parent has handled the command, and the parent may destroy the
// control meanwhile. The callers therefore make this their last step and touch no state
// afterwards.
void Notify(HWND hwnd, UINT code) {
    const HWND parent = GetParent(hwnd);
    if (parent) SendMessage(parent, WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID(hwnd)), code), reinterpret_cast<LPARAM>(hwnd));
}

// The parent's brush for the control, with its colours set on the DC.
HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT message) {
    const HWND parent = GetParent(hwnd);
    HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessage(parent, message, reinterpret_cast<WPARAM>(dc),
                                                                  reinterpret_cast<LPARAM>(hwnd)))
                          : nullptr;
    // Without a parent, or when the parent gives no brush, the default procedure supplies the
    // brush and colours.
    if (!brush) {
        brush = reinterpret_cast<HBRUSH>(DefWindowProc(hwnd, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    }
    return brush;
}

// ---- static ----

void PaintStatic(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) {
        EndPaint(hwnd, &ps);
        return;
    }
    const DWORD style = StyleOf(hwnd);
    const DWORD type = style & SS_TYPEMASK;
    RECT r;
    GetClientRect(hwnd, &r);
    // The owner paints everything, so this branch leaves before the parent is asked for a colour
    // brush.
    if (type == SS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{ODT_STATIC, UINT(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE,
                           IsWindowEnabled(hwnd) ? 0u : UINT(ODS_DISABLED), hwnd, dc, r, 0};
        SendMessage(GetParent(hwnd), WM_DRAWITEM, WPARAM(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&dis));
        EndPaint(hwnd, &ps);
        return;
    }
    const HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC);
    if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT) {
        RECT line = r;
        // One edge of the rectangle is enough for a line: the top for a horizontal one, the left
        // for a vertical one.
        DrawEdge(dc, &line, EDGE_ETCHED, type == SS_ETCHEDHORZ ? BF_TOP : BF_LEFT);
    } else if (type == SS_ICON) {
        if (brush) FillRect(dc, &r, brush);
        const HICON icon = StateOf(hwnd).icon;
        ICONINFO info{};
        // GetIconInfo hands out new bitmaps that belong to the caller, hence the two deletes after
        // drawing.
        if (icon && GetIconInfo(icon, &info)) {
            BITMAP bm{};
            // The colour bitmap gives the icon's size; an icon without one is measured by its
            // mask.
            GetObject(info.hbmColor ? static_cast<HGDIOBJ>(info.hbmColor) : static_cast<HGDIOBJ>(info.hbmMask), sizeof(bm), &bm);
            int x = 0, y = 0;
            if (style & SS_CENTERIMAGE) {
                // A 32 pixel wide icon in a 40 pixel client area starts at x = 4. Without
                // SS_CENTERIMAGE it stays in the top left corner.
                x = (r.right - bm.bmWidth) / 2;
                y = (r.bottom - bm.bmHeight) / 2;
            }
            DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
            if (info.hbmColor) DeleteObject(info.hbmColor);
            if (info.hbmMask) DeleteObject(info.hbmMask);
        }
    } else {
        if (brush) FillRect(dc, &r, brush);
        const HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
        UINT format = DT_EXPANDTABS;
        switch (type) {
        case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
        case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
        case SS_LEFTNOWORDWRAP: format |= DT_LEFT; break;
        default: format |= DT_LEFT | DT_WORDBREAK; break;
        }
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        // Vertical centring works for single-line text, so word wrapping has to be taken out
        // again.
        if (style & SS_CENTERIMAGE) format = (format & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
        SetBkMode(dc, TRANSPARENT);
        // Comes after the parent's colour message, so the grey of a disabled control overrides the
        // parent's text colour.
        if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        const CString text = TextOf(hwnd);
        DrawText(dc, text.GetString(), text.GetLength(), &r, format);
        SelectObject(dc, old);
    }
    EndPaint(hwnd, &ps);
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCHITTEST: {
        const LRESULT hit = DefWindowProc(hwnd, message, wParam, lParam);
        // Without SS_NOTIFY the mouse passes through to the window below, so a label does not
        // swallow clicks.
        return hit == HTCLIENT && !(StyleOf(hwnd) & SS_NOTIFY) ? LRESULT(HTTRANSPARENT) : hit;
    }
    case WM_LBUTTONDOWN:
        if (StyleOf(hwnd) & SS_NOTIFY) Notify(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (StyleOf(hwnd) & SS_NOTIFY) Notify(hwnd, STN_DBLCLK);
        return 0;
    // Gives the previous icon back to the caller. The control destroys neither icon, so both
    // remain the caller's responsibility.
    case STM_SETICON: {
        ButtonState& s = StateOf(hwnd);
        const HICON old = s.icon;
        s.icon = reinterpret_cast<HICON>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON: return reinterpret_cast<LRESULT>(StateOf(hwnd).icon);
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Reports the background as erased; PaintStatic fills it for text and icons, which avoids a
    // flash between erase and paint.
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: PaintStatic(hwnd); return 0;
    // The last message of a window. Dropping the entry keeps a later window with the same handle
    // value from inheriting old state.
    case WM_NCDESTROY: States().erase(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ---- button ----

void PaintButton(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) {
        EndPaint(hwnd, &ps);
        return;
    }
    // A copy, so the drawing works from one consistent state even if a message sent to the parent
    // changes the control meanwhile.
    const ButtonState s = StateOf(hwnd);
    const DWORD style = StyleOf(hwnd);
    const DWORD type = style & BS_TYPEMASK;
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    RECT r;
    GetClientRect(hwnd, &r);
    // The owner gets pressed, disabled and focus as item state flags and must do all the drawing,
    // the background included.
    if (type == BS_OWNERDRAW) {
        UINT state = 0;
        if (s.pushed) state |= ODS_SELECTED;
        if (!enabled) state |= ODS_DISABLED;
        if (s.focus) state |= ODS_FOCUS;
        DRAWITEMSTRUCT dis{ODT_BUTTON, UINT(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE, state, hwnd, dc, r, 0};
        SendMessage(GetParent(hwnd), WM_DRAWITEM, WPARAM(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&dis));
        EndPaint(hwnd, &ps);
        return;
    }
    const HGDIOBJ oldFont = SelectObject(dc, ControlFont(hwnd));
    const CString text = TextOf(hwnd);
    SetBkMode(dc, TRANSPARENT);
    if (IsCheckType(type)) {
        const HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC);
        if (brush) FillRect(dc, &r, brush);
        const int box = Scaled(13);
        // Centres the box vertically: with a client height of 21 and a box of 13 it spans 4 to 17.
        RECT b{0, (r.bottom - box) / 2, box, (r.bottom - box) / 2 + box};
        UINT state = (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
        if (s.check == BST_CHECKED) state |= DFCS_CHECKED;
        // The third state is shown by both flags together.
        if (s.check == BST_INDETERMINATE) state |= DFCS_BUTTON3STATE | DFCS_CHECKED;
        if (s.pushed) state |= DFCS_PUSHED;
        if (!enabled) state |= DFCS_INACTIVE;
        DrawFrameControl(dc, &b, DFC_BUTTON, state);
        RECT t{box + Scaled(4), 0, r.right, r.bottom};
        if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        // DT_CALCRECT shrinks the rectangle it is given to the text, so a copy is measured and t
        // keeps the full drawing area.
        RECT calc = t;
        DrawText(dc, text.GetString(), text.GetLength(), &calc, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_CALCRECT);
        DrawText(dc, text.GetString(), text.GetLength(), &t, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        if (s.focus && !text.IsEmpty()) {
            const int h = calc.bottom - calc.top;
            // Goes one pixel outside the measured text but not past the client's right edge. A
            // client height of 21 and a text height of 16 give top 1 and bottom 19.
            RECT f{t.left - 1, (r.bottom - h) / 2 - 1, std::min(calc.right + 1, LONG(r.right)), (r.bottom + h) / 2 + 1};
            DrawFocusRect(dc, &f);
        }
    } else if (type == BS_GROUPBOX) {
        // Sent for the colours the parent sets on the DC. The brush goes unused, as the inside of
        // a group box is not filled.
        const HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC);
        (void)brush;
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        // The frame starts at half the text height, so the caption sits across the top line: a
        // height of 16 puts the line at 8.
        RECT frame{0, tm.tmHeight / 2, r.right, r.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        RECT t{Scaled(8), 0, r.right, tm.tmHeight};
        DrawText(dc, text.GetString(), text.GetLength(), &t, DT_LEFT | DT_SINGLELINE);
    } else {
        const HBRUSH brush = ParentBrush(hwnd, dc, WM_CTLCOLORBTN);
        if (brush) FillRect(dc, &r, brush);
        RECT face = r;
        // The default button has a one pixel frame outside its face, so the face shrinks to make
        // room.
        if (type == BS_DEFPUSHBUTTON) {
            FrameRect(dc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
            InflateRect(&face, -1, -1);
        }
        DrawFrameControl(dc, &face, DFC_BUTTON, UINT(DFCS_BUTTONPUSH) | (s.pushed ? UINT(DFCS_PUSHED) : 0u) | (enabled ? 0u : UINT(DFCS_INACTIVE)));
        RECT t = face;
        // Text moves one pixel right and down with the pressed face.
        if (s.pushed) OffsetRect(&t, 1, 1);
        SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        UINT align = DT_CENTER;
        // BS_CENTER is BS_LEFT and BS_RIGHT combined, so masking with it tells the cases apart.
        // Neither bit, or both, leaves the text centred.
        if ((style & BS_CENTER) == BS_LEFT) align = DT_LEFT;
        else if ((style & BS_CENTER) == BS_RIGHT) align = DT_RIGHT;
        DrawText(dc, text.GetString(), text.GetLength(), &t, align | DT_SINGLELINE | DT_VCENTER);
        if (s.focus) {
            RECT f = face;
            InflateRect(&f, -Scaled(3), -Scaled(3));
            DrawFocusRect(dc, &f);
        }
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// Shared end of mouse, keyboard and BM_CLICK clicks. The check state changes before the parent is
// told, so a handler that asks for it gets the new value. For types without automatic behaviour
// the state is left to the parent.
void Clicked(HWND hwnd) {
    const DWORD type = TypeOf(hwnd);
    ButtonState& s = StateOf(hwnd);
    // An automatic check box toggles between two states, while the automatic three-state box
    // cycles 0, 1, 2 and back to 0.
    if (type == BS_AUTOCHECKBOX) s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    else if (type == BS_AUTO3STATE) s.check = (s.check + 1) % 3;
    else if (type == BS_AUTORADIOBUTTON) s.check = BST_CHECKED;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, BN_CLICKED);
}

void SetPushed(HWND hwnd, bool pushed) {
    ButtonState& s = StateOf(hwnd);
    // Mouse moves during a drag call this repeatedly; leaving early avoids a repaint for each one.
    if (s.pushed == pushed) return;
    s.pushed = pushed;
    InvalidateRect(hwnd, nullptr, TRUE);
}

bool InsideClient(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    const CPoint p = LParamToPoint(lParam);
    // Right and bottom are exclusive: in a client area 80 wide, x = 79 is inside and x = 80 is
    // not.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // These codes tell the dialog code what kind of control this is, for instance which buttons
    // can take over the default role.
    case WM_GETDLGCODE: {
        const DWORD type = TypeOf(hwnd);
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_GROUPBOX) return DLGC_STATIC;
        return DLGC_BUTTON;
    }
    case WM_NCHITTEST:
        // A group box lies around other controls, so the mouse must reach what is beneath it.
        if (TypeOf(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
        return DefWindowProc(hwnd, message, wParam, lParam);
    case BM_SETSTYLE: {
        const DWORD style = StyleOf(hwnd);
        // Replaces the low 16 bits, which hold the button styles, and keeps the window styles
        // above: 0x50010000 with wParam 1 becomes 0x50010001.
        SetWindowLongPtr(hwnd, GWL_STYLE, LONG_PTR((style & ~DWORD(0xFFFF)) | (DWORD(wParam) & 0xFFFF)));
        if (LOWORD(uintptr_t(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case BM_GETCHECK: return IsCheckType(TypeOf(hwnd)) ? StateOf(hwnd).check : BST_UNCHECKED;
    case BM_SETCHECK:
        if (IsCheckType(TypeOf(hwnd))) {
            // Values above BST_INDETERMINATE count as checked. Setting the check from code sends
            // no command to the parent, unlike a click.
            const UINT v = UINT(wParam) > BST_INDETERMINATE ? BST_CHECKED : UINT(wParam);
            ButtonState& s = StateOf(hwnd);
            if (s.check != v) {
                s.check = v;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    case BM_GETSTATE: {
        // Check value, pressed look and focus share one result, each in its own bits.
        const ButtonState& s = StateOf(hwnd);
        return LRESULT(s.check | (s.pushed ? BST_PUSHED : 0) | (s.focus ? BST_FOCUS : 0));
    }
    case BM_SETSTATE: SetPushed(hwnd, wParam != 0); return 0;
    case BM_CLICK:
        if (IsWindowEnabled(hwnd)) Clicked(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second press of a fast pair arrives as a double click; treating it as a
    // press lets both clicks count.
    case WM_LBUTTONDBLCLK:
        if (GetFocus() != hwnd) SetFocus(hwnd);
        // Capture brings moves and the release here even when the pointer has left the button.
        SetCapture(hwnd);
        SetPushed(hwnd, true);
        return 0;
    case WM_MOUSEMOVE:
        // Dragging off the button raises it and dragging back presses it again, as long as the
        // capture lasts.
        if (GetCapture() == hwnd) SetPushed(hwnd, InsideClient(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == hwnd) {
            // The capture is released before Clicked, so the parent's handler can open a window or
            // take the mouse itself. Releasing sends WM_CAPTURECHANGED, whose handling may run
            // other code, so the window is checked again before the click.
            const bool inside = InsideClient(hwnd, lParam);
            ReleaseCapture();
            SetPushed(hwnd, false);
            if (inside && IsWindow(hwnd)) Clicked(hwnd);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // When something else takes the capture, the button rises without a click, and a later
        // release is ignored because the capture is gone.
        if (IsWindow(hwnd)) SetPushed(hwnd, false);
        return 0;
    case WM_KEYDOWN:
        // Space with Alt held does not press the button. Key repeat does no harm, as both settings
        // are already in place.
        if (wParam == VK_SPACE && !(GetKeyState(VK_MENU) < 0)) {
            StateOf(hwnd).spaceDown = true;
            SetPushed(hwnd, true);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && StateOf(hwnd).spaceDown) {
            // Cleared before Clicked, which may run parent code that destroys the control.
            StateOf(hwnd).spaceDown = false;
            SetPushed(hwnd, false);
            Clicked(hwnd);
        }
        return 0;
    case WM_CHAR: return 0;
    case WM_SETFOCUS:
        StateOf(hwnd).focus = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        if (StyleOf(hwnd) & BS_NOTIFY) Notify(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS: {
        ButtonState& s = StateOf(hwnd);
        s.focus = false;
        // Losing focus cancels a half-finished press by key or mouse, so the release that follows
        // does not click.
        s.spaceDown = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        SetPushed(hwnd, false);
        if (StyleOf(hwnd) & BS_NOTIFY) Notify(hwnd, BN_KILLFOCUS);
        return 0;
    }
    case WM_ENABLE:
        if (!wParam) {
            // Disabling cancels a space press in the same way, so releasing the key does not click
            // a disabled button.
            StateOf(hwnd).spaceDown = false;
            SetPushed(hwnd, false);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: PaintButton(hwnd); return 0;
    case WM_NCDESTROY: States().erase(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

static void RegisterButtonClasses() {
    WNDCLASS wc;
    // Without this style Windows sends no double click messages, and STN_DBLCLK would never reach
    // the parent.
    wc.style = CS_DBLCLKS;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = ButtonProc;
    wc.lpszClassName = L"Button";
    RegisterClass(&wc);
    // The structure is reused, so both classes share the style and the cursor.
    wc.lpfnWndProc = StaticProc;
    wc.lpszClassName = L"Static";
    RegisterClass(&wc);
}

// The caller owns the returned bitmap. A missing, unreadable or empty resource gives null.
HBITMAP LoadBitmap(HINSTANCE instance, LPCTSTR name) {
    const HRSRC res = FindResource(instance, name, RT_BITMAP);
    if (!res) return nullptr;
    const HGLOBAL data = LoadResource(instance, res);
    const void* bytes = data ? LockResource(data) : nullptr;
    const uint32_t size = SizeofResource(instance, res);
    if (!bytes || !size) return nullptr;
    return CreateBitmapFromPackedDib(static_cast<const uint8_t*>(bytes), size);
}

// ---- wrappers ----

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CButtonST, CButton)

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"Static", text, style, rect, parent, id);
}

BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"Button", caption, style, rect, parent, id);
}

// Does nothing here; a derived class overrides it to paint an owner-drawn button.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Receives the WM_DRAWITEM the button sent to its parent. Returning TRUE marks it as handled;
// other messages go on to CWnd.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_DRAWITEM && lParam) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BEGIN_MESSAGE_MAP(CButtonST, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CButtonST::CButtonST() {
    // The system colours are read once, at construction, so a later change of them does not reach
    // existing buttons.
    m_colors[BTNST_COLOR_BK_IN] = GetSysColor(COLOR_BTNFACE);
    m_colors[BTNST_COLOR_FG_IN] = GetSysColor(COLOR_BTNTEXT);
    m_colors[BTNST_COLOR_BK_OUT] = GetSysColor(COLOR_BTNFACE);
    m_colors[BTNST_COLOR_FG_OUT] = GetSysColor(COLOR_BTNTEXT);
    m_colors[BTNST_COLOR_BK_FOCUS] = GetSysColor(COLOR_BTNFACE);
    m_colors[BTNST_COLOR_FG_FOCUS] = GetSysColor(COLOR_BTNTEXT);
}

CButtonST::~CButtonST() { FreeBitmap(); }

// Deletes the bitmap only if this object loaded it. Clearing the fields makes a repeated call
// harmless.
void CButtonST::FreeBitmap() {
    if (m_hBitmap && m_bOwnBitmap) DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_bOwnBitmap = false;
    m_bitmapSize = CSize(0, 0);
}

BOOL CButtonST::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // Whatever button type the caller asks for is replaced, since DrawItem is reached only by
    // owner-drawn buttons.
    style = (style & ~BS_TYPEMASK) | BS_OWNERDRAW;
    return CButton::Create(caption, style, rect, parent, id);
}

void CButtonST::PreSubclassWindow() {
    CButton::PreSubclassWindow();
    // A template item becomes owner-drawn, as the class draws itself.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

BOOL CButtonST::SetBitmaps(UINT bitmapId, COLORREF transparent) {
    const HBITMAP bitmap = LoadBitmap(nullptr, MAKEINTRESOURCE(bitmapId));
    if (!bitmap) return FALSE;
    SetBitmaps(bitmap, transparent);
    // Has to follow the call above, because that overload runs FreeBitmap, which clears the flag.
    // Set earlier, the mark would be lost and the loaded bitmap never deleted.
    m_bOwnBitmap = true;
    return TRUE;
}

BOOL CButtonST::SetBitmaps(HBITMAP bitmap, COLORREF transparent) {
    // The old image goes before the new one is checked, so a null or invalid handle removes the
    // image and returns FALSE. A bitmap passed in by handle stays the caller's to delete.
    FreeBitmap();
    BITMAP bm{};
    if (!bitmap || !GetObject(bitmap, sizeof(bm), &bm)) return FALSE;
    m_hBitmap = bitmap;
    m_bitmapSize = CSize(bm.bmWidth, std::abs(bm.bmHeight));
    m_transparent = transparent;
    if (m_hWnd) Invalidate();
    return TRUE;
}

BOOL CButtonST::SetColor(int index, COLORREF colour, BOOL repaint) {
    // The index comes from outside and would otherwise write past the array; GetColor answers
    // CLR_INVALID for the same range error.
    if (index < 0 || index >= BTNST_MAX_COLORS) return FALSE;
    m_colors[index] = colour;
    if (repaint && m_hWnd) Invalidate();
    return TRUE;
}

COLORREF CButtonST::GetColor(int index) const {
    return index < 0 || index >= BTNST_MAX_COLORS ? CLR_INVALID : m_colors[index];
}

void CButtonST::SetFlat(BOOL flat, BOOL repaint) {
    m_bFlat = flat != FALSE;
    if (repaint && m_hWnd) Invalidate();
}

void CButtonST::SetShowDisabledBitmap(BOOL greyed, BOOL repaint) {
    m_bGreyedDisabled = greyed != FALSE;
    if (repaint && m_hWnd) Invalidate();
}

void CButtonST::OnMouseMove(UINT flags, CPoint point) {
    CButton::OnMouseMove(flags, point);
    if (!m_bMouseOver && IsWindowEnabled()) {
        m_bMouseOver = true;
        // Windows sends one leave message per request, so tracking is asked for on each entry,
        // when the flag goes from false to true, and not on each move.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&track);
        Invalidate();
    }
}

void CButtonST::OnMouseLeave() {
    CButton::OnMouseLeave();
    if (m_bMouseOver) {
        m_bMouseOver = false;
        Invalidate();
    }
}

void CButtonST::OnKillFocus(CWnd* newWnd) {
    CButton::OnKillFocus(newWnd);
    // Repaints because the focus colours and focus rectangle no longer apply.
    Invalidate();
}

// The image as premultiplied ARGB with the key colour cleared, greyed on request.
void CButtonST::DrawImage(CDC* dc, const CRect& area, bool disabled) {
    const int w = m_bitmapSize.cx, h = m_bitmapSize.cy;
    if (!m_hBitmap || w <= 0 || h <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height asks for rows from the top down. The same header describes the pixel
    // buffer and the section below, so the pixels can be copied straight across.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    const HDC probe = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(probe, m_hBitmap, 0, UINT(h), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(probe);
    if (lines <= 0) return;
    // COLORREF keeps red in the low byte while the pixels keep blue there, so the key is put in
    // pixel order: RGB(255, 0, 128) becomes 0xFF0080.
    const uint32_t key = (GetRValue(m_transparent) << 16) | (GetGValue(m_transparent) << 8) | GetBValue(m_transparent);
    for (uint32_t& p : pixels) {
        if ((p & 0xFFFFFF) == key) {
            // In premultiplied form a fully transparent pixel has zero colour as well as zero
            // alpha.
            p = 0;
            continue;
        }
        uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (disabled) {
            // Lightened grey of the luminance, as the platform draws a disabled image.
            const uint32_t y = (r * 77 + g * 151 + b * 28) >> 8;
            // The weights add up to 256, so y stays within 0 to 255 and the grey within 128 to
            // 255. Black becomes 128, pure red 166 and white 255.
            r = g = b = 128 + y / 2;
        }
        // At full alpha the premultiplied colour equals the plain colour, so no scaling is needed.
        p = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        if (dib) DeleteObject(dib);
        return;
    }
    std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(bits));
    const HDC mem = CreateCompatibleDC(dc->m_hDC);
    const HGDIOBJ old = SelectObject(mem, dib);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Centred vertically, drawn from the left edge: a 16 pixel high image in a 30 pixel area
    // starts 7 pixels down.
    AlphaBlend(dc->m_hDC, area.left, area.top + (area.Height() - h) / 2, w, h, mem, 0, 0, w, h, blend);
    // The bitmap must be out of the DC before it can be deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
}

void CButtonST::DrawItem(LPDRAWITEMSTRUCT dis) {
    if (!dis) return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const CRect r(dis->rcItem);
    const bool pressed = (dis->itemState & ODS_SELECTED) != 0;
    const bool focused = (dis->itemState & ODS_FOCUS) != 0;
    const bool disabled = (dis->itemState & ODS_DISABLED) != 0;
    COLORREF bk = m_colors[BTNST_COLOR_BK_OUT], fg = m_colors[BTNST_COLOR_FG_OUT];
    // Hover or press takes precedence over focus. A disabled button skips the first case even
    // under the mouse, and uses the focus or the normal colours.
    if ((m_bMouseOver || pressed) && !disabled) {
        bk = m_colors[BTNST_COLOR_BK_IN];
        fg = m_colors[BTNST_COLOR_FG_IN];
    } else if (focused) {
        bk = m_colors[BTNST_COLOR_BK_FOCUS];
        fg = m_colors[BTNST_COLOR_FG_FOCUS];
    }
    dc->FillSolidRect(&r, bk);
    // A flat button shows an edge while pressed or under the mouse. Swapping the shadow and
    // highlight colours turns the raised edge into a sunken one.
    if (m_bFlat) {
        if (pressed) dc->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        else if (m_bMouseOver && !disabled) dc->Draw3dRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    } else {
        CRect face = r;
        dc->DrawFrameControl(&face, DFC_BUTTON, UINT(DFCS_BUTTONPUSH) | (pressed ? UINT(DFCS_PUSHED) : 0u));
    }
    CRect content = r;
    // Leaves a three pixel margin for the edge; the pressed shift moves image and caption
    // together.
    content.DeflateRect(3, 3);
    if (pressed) content.OffsetRect(1, 1);
    CString caption;
    GetWindowText(caption);
    CRect image = content;
    if (m_hBitmap) {
        // Without a caption the image is centred: 24 pixels wide in a width of 74, it starts 25
        // in.
        if (caption.IsEmpty()) image.left = content.left + (content.Width() - m_bitmapSize.cx) / 2;
        DrawImage(dc, image, disabled && m_bGreyedDisabled);
        // The caption starts three pixels after the image and is then left aligned instead of
        // centred.
        content.left += m_bitmapSize.cx + 3;
    }
    if (!caption.IsEmpty()) {
        // The DC belongs to the sender of the draw message, so its previous font is put back
        // afterwards.
        const HGDIOBJ old = ::SelectObject(dc->m_hDC, ControlFont(m_hWnd));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(disabled ? GetSysColor(COLOR_GRAYTEXT) : fg);
        const UINT format = UINT(DT_SINGLELINE | DT_VCENTER) | (m_hBitmap ? UINT(DT_LEFT) : UINT(DT_CENTER));
        dc->DrawText(caption, &content, format);
        ::SelectObject(dc->m_hDC, old);
    }
    if (focused && !m_bFlat) {
        CRect f = r;
        f.DeflateRect(3, 3);
        dc->DrawFocusRect(&f);
    }
}

void RegisterEditClass();
void RegisterComboClasses();
void RegisterListClasses();
void RegisterProgressClass();
void RegisterTabClass();
void RegisterToolTipClass();
// The tree view, tool bar and rich edit classes (CtrlTree.cpp).
void RegisterMoreControlClasses();

void RegisterCommonControlClasses() {
    // The initialiser of a local static runs once, even with several threads calling, so later
    // calls register nothing again.
    static const bool done = [] {
        RegisterButtonClasses();
        RegisterEditClass();
        RegisterComboClasses();
        RegisterListClasses();
        RegisterProgressClass();
        RegisterTabClass();
        RegisterToolTipClass();
        RegisterMoreControlClasses();
        return true;
    }();
    (void)done;
}
