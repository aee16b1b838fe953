// The tool bar: buttons laid out in a row, flat or raised painting, clicks as
// WM_COMMAND to the parent, check buttons, tips through a tooltip of its own,
// and the framework's CToolBar with its update-UI pass and RepositionBars.

#include "platform/ui/CtrlCommon.h"
#include "platform/ui/CtrlToolBar.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/base/Resource.h"
#include "platform/ui/AfxPaint.h"
#include "platform/ui/CtrlToolTip.h"

namespace {

// The bar's own copy of what TBBUTTON and TBBUTTONINFO carry. The text is held here, so the
// caller's string need not outlive the call.
struct Button {
    // Index into the image list; a negative one draws no picture.
    int image = -1;
    int id = 0;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = TBSTYLE_BUTTON;
    DWORD_PTR data = 0;
    CString text;
};

// State of one bar window. The hot and pressed fields are positions in the button list and not
// command ids, so they lose their meaning when a button is removed.
struct BarState {
    std::vector<Button> buttons;
    CSize button{0, 0};  // 0: the default for the image size
    CSize image{16, 15};
    // Set by the caller; this code does not destroy it.
    HIMAGELIST images = nullptr;
    // Made in WM_CREATE when the style asks for tips, and destroyed in WM_DESTROY.
    HWND tips = nullptr;
    HWND notify = nullptr;  // TB_SETPARENT; else the parent
    DWORD exStyle = 0;
    int hot = -1;
    // Set from the button press until the release or the loss of capture, otherwise -1.
    int pressed = -1;
};

// One map per thread, so a bar must be used on the thread that handles its messages. References
// into a std::map stay valid when other bars are added, and end when WM_NCDESTROY erases the
// entry.
std::map<HWND, BarState>& States() {
    thread_local std::map<HWND, BarState> states;
    return states;
}
// Creates an empty state for a handle it does not know.
BarState& StateOf(HWND hwnd) { return States()[hwnd]; }
// Looks up without creating, for messages that can arrive while the window is going away and must
// not bring an entry back.
BarState* FindState(HWND hwnd) {
    auto it = States().find(hwnd);
    return it == States().end() ? nullptr : &it->second;
}

// An explicit size wins; otherwise the image gets 7 pixels more each way, so the default 16 by 15
// image gives a 23 by 22 button.
CSize ButtonSize(const BarState& s) {
    if (s.button.cx > 0 && s.button.cy > 0) return s.button;
    return CSize(s.image.cx + 7, s.image.cy + 7);
}

bool ShowsText(HWND hwnd, const BarState& s, const Button& b) {
    if (b.text.IsEmpty()) return false;
    // With mixed buttons only those marked BTNS_SHOWTEXT show their text.
    if ((StyleOf(hwnd) & TBSTYLE_LIST) && (s.exStyle & TBSTYLE_EX_MIXEDBUTTONS)) return (b.style & BTNS_SHOWTEXT) != 0;
    return true;
}

// The button rectangles in one row (hidden buttons are empty).
std::vector<CRect> Layout(HWND hwnd) {
    const BarState& s = StateOf(hwnd);
    const CSize size = ButtonSize(s);
    std::vector<CRect> rects;
    int x = 0;
    for (const Button& b : s.buttons) {
        if (b.state & TBSTATE_HIDDEN) {
            // A hidden button still gets an entry, with no width, so that rectangle i always
            // belongs to button i.
            rects.emplace_back(x, 0, x, 0);
            continue;
        }
        int w = size.cx;
        if (b.style & TBSTYLE_SEP) {
            // Separators have a fixed width and take no account of the button size.
            w = Scaled(8);
        } else if (ShowsText(hwnd, s, b)) {
            // With a 23 pixel button, a gap of 4 and text 30 wide, the button becomes 57 wide.
            const int withText = size.cx + Scaled(4) + ControlTextWidth(hwnd, b.text);
            w = (b.style & TBSTYLE_AUTOSIZE) ? withText : std::max(size.cx, withText);
        }
        rects.emplace_back(x, 0, x + w, size.cy);
        x += w;
    }
    return rects;
}

// Where commands go: the window set with TB_SETPARENT, or the real parent if none is set.
HWND NotifyTarget(HWND hwnd) {
    const BarState& s = StateOf(hwnd);
    return s.notify ? s.notify : GetParent(hwnd);
}

// Registers one tooltip tool per button, keyed by its command id, with the area it now covers. The
// text is not given here: the callback value makes the tooltip ask through TTN_NEEDTEXTW, which
// ToolBarProc answers.
void UpdateTips(HWND hwnd) {
    const BarState& s = StateOf(hwnd);
    if (!s.tips) return;
    const auto rects = Layout(hwnd);
    // Works on copies, so the loop stays valid even if handling a sent message changes the button
    // list.
    const std::vector<Button> buttons = s.buttons;
    const HWND tips = s.tips;
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].style & TBSTYLE_SEP) continue;
        TOOLINFO ti{};
        ti.cbSize = sizeof(ti);
        ti.hwnd = hwnd;
        ti.uId = UINT_PTR(buttons[i].id);
        ti.rect = rects[i];
        ti.lpszText = LPSTR_TEXTCALLBACK;
        SendMessage(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));  // replaces the tool of the same id
    }
}

// Call this after a change that can move buttons or alter their ids; a change of looks alone needs
// just the invalidation.
void Changed(HWND hwnd) {
    UpdateTips(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Returns the first match, so with duplicate ids the later buttons cannot be reached by command.
// Separators are passed over because their id is not a command.
int IndexOfCommand(const BarState& s, WPARAM id) {
    for (size_t i = 0; i < s.buttons.size(); ++i)
        if (s.buttons[i].id == int(id) && !(s.buttons[i].style & TBSTYLE_SEP)) return int(i);
    return -1;
}

// Returns -1 over separators and empty space. Hidden buttons have empty rectangles and cannot be
// hit, but disabled ones can, so callers check the enabled bit themselves.
int HitButton(HWND hwnd, CPoint p) {
    const auto rects = Layout(hwnd);
    const BarState& s = StateOf(hwnd);
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].PtInRect(p) && !(s.buttons[i].style & TBSTYLE_SEP)) return int(i);
    return -1;
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        const BarState& s = StateOf(hwnd);
        const auto rects = Layout(hwnd);
        const bool flat = (StyleOf(hwnd) & TBSTYLE_FLAT) != 0;
        const HGDIOBJ oldFont = SelectObject(dc, ControlFont(hwnd));
        SetBkMode(dc, TRANSPARENT);
        for (size_t i = 0; i < s.buttons.size(); ++i) {
            const Button& b = s.buttons[i];
            RECT r = rects[i];
            // Skips hidden buttons, whose rectangles have no width.
            if (r.right <= r.left) continue;
            if (b.style & TBSTYLE_SEP) {
                const int x = (r.left + r.right) / 2;
                RECT line{x, r.top + Scaled(2), x + 1, r.bottom - Scaled(2)};
                FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
                continue;
            }
            const bool enabled = (b.state & TBSTATE_ENABLED) != 0;
            // A button held by the mouse looks pressed only while the pointer is over it; dragging
            // off makes hot differ from pressed and the button pops up again.
            const bool down = (b.state & (TBSTATE_PRESSED | TBSTATE_CHECKED)) || (int(i) == s.pressed && int(i) == s.hot);
            if (b.state & TBSTATE_CHECKED) FillRect(dc, &r, GetSysColorBrush(COLOR_3DLIGHT));
            if (down) {
                FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
            } else if (enabled && (!flat || int(i) == s.hot)) {
                // Raised look: a highlight frame first, then the shadow strips over its bottom and
                // right sides. On a flat bar just the hot button gets it.
                RECT e = r;
                FrameRect(dc, &e, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
                RECT shadowB{e.left, e.bottom - 1, e.right, e.bottom}, shadowR{e.right - 1, e.top, e.right, e.bottom};
                FillRect(dc, &shadowB, GetSysColorBrush(COLOR_BTNSHADOW));
                FillRect(dc, &shadowR, GetSysColorBrush(COLOR_BTNSHADOW));
            }
            // Picture and text move one pixel down and right while the button is down.
            const int shift = down ? 1 : 0;
            // Centres the picture in the plain button width and not in the widened rectangle,
            // which leaves the rest for the text: a 16 pixel image in a 23 pixel button starts 3
            // pixels in.
            int x = r.left + (ButtonSize(s).cx - s.image.cx) / 2 + shift;
            if (s.images && b.image >= 0)
                ImageList_Draw(s.images, b.image, dc, x, r.top + (r.bottom - r.top - s.image.cy) / 2 + shift,
                               enabled ? ILD_TRANSPARENT : (ILD_TRANSPARENT | ILD_BLEND50));
            if (ShowsText(hwnd, s, b)) {
                // The text starts after the picture's place even when the button has no picture,
                // which matches the width Layout reserved.
                RECT t{x + s.image.cx + Scaled(4), r.top + shift, r.right, r.bottom + shift};
                SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
                DrawText(dc, b.text.GetString(), b.text.GetLength(), &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
            }
        }
        SelectObject(dc, oldFont);
    }
    EndPaint(hwnd, &ps);
}

// Passes the bar's mouse messages to the tooltip, which needs them to time and place its tips.
// Does nothing when the bar has no tooltip.
void Relay(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const BarState* s = FindState(hwnd);
    if (!s || !s->tips) return;
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendMessage(s->tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

// The window procedure. Messages that name a button by command id go through IndexOfCommand, the
// others take a position. Handlers that alter the layout end in Changed, and the mouse handlers
// work on the hot and pressed indexes that Paint reads.
LRESULT ToolBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        StateOf(hwnd);
        if (StyleOf(hwnd) & TBSTYLE_TOOLTIPS) {
            const HWND tips = CreateWindowEx(0, L"tooltips_class32", L"", WS_POPUP | TTS_NOPREFIX, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
            StateOf(hwnd).tips = tips;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    // Accepted for callers that send it, but the value is not needed since the code reads TBBUTTON
    // by its compiled layout.
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_ADDBUTTONSW: case TB_INSERTBUTTONW: {
        const bool insert = message == TB_INSERTBUTTONW;
        const int count = insert ? 1 : int(wParam);
        const auto* in = reinterpret_cast<const TBBUTTON*>(lParam);
        if (!in || count < 0) return FALSE;
        BarState& s = StateOf(hwnd);
        // An insert position past the end appends, and so does -1, which is huge once unsigned.
        size_t at = insert ? std::min(size_t(wParam), s.buttons.size()) : s.buttons.size();
        for (int i = 0; i < count; ++i) {
            Button b;
            b.image = in[i].iBitmap;
            b.id = in[i].idCommand;
            b.state = in[i].fsState;
            b.style = in[i].fsStyle;
            b.data = in[i].dwData;
            // Only a real string pointer is taken as text: -1, 0 and small integer values, which
            // are resource or string pool numbers, leave the text empty.
            if (in[i].iString != -1 && in[i].iString != 0 && !IS_INTRESOURCE(reinterpret_cast<const wchar_t*>(in[i].iString)))
                b.text = reinterpret_cast<const wchar_t*>(in[i].iString);
            // Advancing the position keeps several added buttons in the order given.
            s.buttons.insert(s.buttons.begin() + ptrdiff_t(at++), b);
        }
        Changed(hwnd);
        return TRUE;
    }
    case TB_DELETEBUTTON: {
        BarState& s = StateOf(hwnd);
        if (wParam >= s.buttons.size()) return FALSE;
        s.buttons.erase(s.buttons.begin() + ptrdiff_t(wParam));
        // The positions behind the removed button have shifted, so the old indexes could point at
        // another button.
        s.hot = s.pressed = -1;
        Changed(hwnd);
        return TRUE;
    }
    case TB_GETBUTTON: {
        const BarState& s = StateOf(hwnd);
        auto* out = reinterpret_cast<TBBUTTON*>(lParam);
        if (!out || wParam >= s.buttons.size()) return FALSE;
        const Button& b = s.buttons[wParam];
        *out = TBBUTTON{};
        out->iBitmap = b.image;
        out->idCommand = b.id;
        out->fsState = b.state;
        out->fsStyle = b.style;
        out->dwData = b.data;
        // The text is not handed out here; TB_GETBUTTONINFOW with TBIF_TEXT copies it.
        out->iString = -1;
        return TRUE;
    }
    case TB_BUTTONCOUNT: return LRESULT(StateOf(hwnd).buttons.size());
    case TB_COMMANDTOINDEX: return IndexOfCommand(StateOf(hwnd), wParam);
    case TB_ENABLEBUTTON: case TB_CHECKBUTTON: case TB_PRESSBUTTON: {
        BarState& s = StateOf(hwnd);
        const int i = IndexOfCommand(s, wParam);
        if (i < 0) return FALSE;
        const BYTE bit = message == TB_ENABLEBUTTON ? TBSTATE_ENABLED : message == TB_CHECKBUTTON ? TBSTATE_CHECKED : TBSTATE_PRESSED;
        const BYTE before = s.buttons[size_t(i)].state;
        // The low word of lParam switches the bit on or off; the other state bits stay as they
        // are.
        if (LOWORD(lParam)) s.buttons[size_t(i)].state |= bit;
        else s.buttons[size_t(i)].state &= BYTE(~bit);
        // These three bits do not affect the layout, so a repaint is enough, and setting a bit to
        // the value it has costs nothing. That matters because the update-UI pass repeats such
        // calls.
        if (before != s.buttons[size_t(i)].state) InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TB_ISBUTTONENABLED: case TB_ISBUTTONCHECKED: {
        const BarState& s = StateOf(hwnd);
        const int i = IndexOfCommand(s, wParam);
        if (i < 0) return FALSE;
        return (s.buttons[size_t(i)].state & (message == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : TBSTATE_CHECKED)) ? TRUE : FALSE;
    }
    case TB_GETSTATE: {
        const BarState& s = StateOf(hwnd);
        const int i = IndexOfCommand(s, wParam);
        // An unknown id gives -1, which no state byte can equal.
        return i < 0 ? -1 : s.buttons[size_t(i)].state;
    }
    case TB_SETSTATE: {
        BarState& s = StateOf(hwnd);
        const int i = IndexOfCommand(s, wParam);
        if (i < 0) return FALSE;
        s.buttons[size_t(i)].state = BYTE(LOWORD(lParam));
        // The hidden bit may have changed, which moves the buttons that follow, so the tips are
        // updated too.
        Changed(hwnd);
        return TRUE;
    }
    case TB_GETITEMRECT: {
        const auto rects = Layout(hwnd);
        // A hidden button still succeeds here and returns an empty rectangle.
        if (!lParam || wParam >= rects.size()) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = rects[wParam];
        return TRUE;
    }
    case TB_SETBUTTONSIZE: case TB_SETBITMAPSIZE: {
        BarState& s = StateOf(hwnd);
        // At least 1 each way, so zero cannot be used to return to the default button size.
        const CSize size(std::max(1, int(LOWORD(lParam))), std::max(1, int(HIWORD(lParam))));
        if (message == TB_SETBUTTONSIZE) s.button = size;
        else s.image = size;
        Changed(hwnd);
        return TRUE;
    }
    case TB_GETBUTTONSIZE: {
        const CSize size = ButtonSize(StateOf(hwnd));
        return MAKELRESULT(UINT(size.cx), UINT(size.cy));
    }
    case TB_SETIMAGELIST: {
        BarState& s = StateOf(hwnd);
        const HIMAGELIST old = s.images;
        s.images = reinterpret_cast<HIMAGELIST>(lParam);
        int cx = 0, cy = 0;
        // The list's icon size replaces the image size, which also changes the button size when
        // none was set explicitly.
        if (s.images && ImageList_GetIconSize(s.images, &cx, &cy)) s.image = CSize(cx, cy);
        Changed(hwnd);
        // The previous list goes back to the caller, who can then free it.
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST: return reinterpret_cast<LRESULT>(StateOf(hwnd).images);
    case TB_GETBUTTONINFOW: case TB_SETBUTTONINFOW: {
        BarState& s = StateOf(hwnd);
        auto* info = reinterpret_cast<TBBUTTONINFO*>(lParam);
        if (!info) return -1;
        // With TBIF_BYINDEX wParam is a position, otherwise a command id.
        const int i = (info->dwMask & TBIF_BYINDEX) ? (wParam < s.buttons.size() ? int(wParam) : -1) : IndexOfCommand(s, wParam);
        // Reading returns the button's position, where 0 is valid, so its failure is -1; writing
        // returns TRUE or FALSE.
        if (i < 0) return message == TB_GETBUTTONINFOW ? -1 : FALSE;
        Button& b = s.buttons[size_t(i)];
        if (message == TB_SETBUTTONINFOW) {
            if (info->dwMask & TBIF_IMAGE) b.image = info->iImage;
            if ((info->dwMask & TBIF_TEXT) && info->pszText) b.text = info->pszText;
            if (info->dwMask & TBIF_STATE) b.state = info->fsState;
            if (info->dwMask & TBIF_STYLE) b.style = info->fsStyle;
            if (info->dwMask & TBIF_COMMAND) b.id = info->idCommand;
            Changed(hwnd);
            return TRUE;
        }
        if (info->dwMask & TBIF_IMAGE) info->iImage = b.image;
        if (info->dwMask & TBIF_STATE) info->fsState = b.state;
        if (info->dwMask & TBIF_STYLE) info->fsStyle = b.style;
        if (info->dwMask & TBIF_COMMAND) info->idCommand = b.id;
        if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
            // Leaves room for the zero: a cchText of 4 copies at most 3 characters.
            const int n = std::min(b.text.GetLength(), info->cchText - 1);
            std::copy(b.text.GetString(), b.text.GetString() + n, info->pszText);
            info->pszText[n] = 0;
        }
        return i;
    }
    case TB_HITTEST: {
        const auto* p = reinterpret_cast<const POINT*>(lParam);
        return p ? HitButton(hwnd, CPoint(*p)) : -1;
    }
    case TB_SETPARENT: {
        BarState& s = StateOf(hwnd);
        // Read before the change, so the caller gets the window that was really receiving
        // commands, even if that was just the parent. Passing null later restores the parent.
        const HWND old = NotifyTarget(hwnd);
        s.notify = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(StateOf(hwnd).tips);
    case TB_SETEXTENDEDSTYLE: {
        BarState& s = StateOf(hwnd);
        const DWORD old = s.exStyle;
        s.exStyle = DWORD(lParam);
        Changed(hwnd);
        return LRESULT(old);
    }
    case TB_GETEXTENDEDSTYLE: return LRESULT(StateOf(hwnd).exStyle);
    case TB_AUTOSIZE: return 0;
    case WM_SIZEPARENT: {
        // Takes its height off the top (or bottom) of the rectangle left to the bars.
        auto* p = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
        // An invisible bar takes no space from the others.
        if (!p || !IsWindowVisible(hwnd)) return 0;
        const CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
        const auto* bar = dynamic_cast<const CToolBar*>(wnd);
        // A tool bar window without a CToolBar object behind it has no bar style to ask and docks
        // at the top.
        const DWORD barStyle = bar ? bar->GetBarStyle() : CBRS_ALIGN_TOP;
        const int h = ButtonSize(StateOf(hwnd)).cy;
        // With the bottom at 300 and a height of 22, the bar is placed at 278 and the bottom left
        // for the next bar is 278.
        if (barStyle & CBRS_ALIGN_BOTTOM) {
            MoveWindow(hwnd, p->rect.left, p->rect.bottom - h, p->rect.right - p->rect.left, h, TRUE);
            p->rect.bottom -= h;
        } else {
            MoveWindow(hwnd, p->rect.left, p->rect.top, p->rect.right - p->rect.left, h, TRUE);
            p->rect.top += h;
        }
        return 0;
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // The tooltip's request for text is answered here; other notifications get the default
        // handling.
        if (!hdr || hdr->code != TTN_NEEDTEXTW) return DefWindowProc(hwnd, message, wParam, lParam);
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        wchar_t prompt[256] = {};
        CString tip;
        // The tool id is the command id, and the string resource of that number holds the prompt.
        // With no such string the tip stays empty.
        if (LoadString(nullptr, unsigned(hdr->idFrom), prompt, 256) > 0) tip = ToolTipTextFromPrompt(CString(prompt));
        const int n = std::min(tip.GetLength(), int(std::size(info->szText)) - 1);
        std::copy(tip.GetString(), tip.GetString() + n, info->szText);
        info->szText[n] = 0;
        // Points into the caller's own structure, so the text outlives this handler.
        info->lpszText = info->szText;
        return 0;
    }
    case WM_MOUSEMOVE: {
        Relay(hwnd, message, wParam, lParam);
        BarState& s = StateOf(hwnd);
        const int hit = HitButton(hwnd, LParamToPoint(lParam));
        // Repaints just when the pointer moves to another button or off them, not on each move.
        if (hit != s.hot) {
            s.hot = hit;
            InvalidateRect(hwnd, nullptr, TRUE);
            // Leave tracking ends once it has fired, so it is requested again with each change.
            TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&tme);
        }
        return 0;
    }
    case WM_MOUSELEAVE: {
        BarState& s = StateOf(hwnd);
        // During a press the hot button is left alone, since the captured mouse moves keep it up
        // to date.
        if (s.hot >= 0 && s.pressed < 0) {
            s.hot = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    // The class has CS_DBLCLKS, so the second of two quick clicks arrives as a double click;
    // treating it as a press keeps it from being lost.
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: {
        Relay(hwnd, message, wParam, lParam);
        BarState& s = StateOf(hwnd);
        const int hit = HitButton(hwnd, LParamToPoint(lParam));
        if (hit < 0 || !(s.buttons[size_t(hit)].state & TBSTATE_ENABLED)) return 0;
        s.pressed = s.hot = hit;
        // Capture brings the release here even when the mouse is let go outside the bar.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_LBUTTONUP: {
        Relay(hwnd, message, wParam, lParam);
        BarState& s = StateOf(hwnd);
        // Saved and cleared first, because releasing the capture sends WM_CAPTURECHANGED, which
        // resets the field as well.
        const int pressed = s.pressed;
        s.pressed = -1;
        if (GetCapture() == hwnd) ReleaseCapture();
        if (pressed < 0 || size_t(pressed) >= s.buttons.size()) return 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        // Letting go over another button or outside cancels the click.
        if (HitButton(hwnd, LParamToPoint(lParam)) != pressed) return 0;
        Button& b = s.buttons[size_t(pressed)];
        if (!(b.state & TBSTATE_ENABLED)) return 0;
        // The check flips before the command is sent, so the handler already sees the new state.
        if (b.style & TBSTYLE_CHECK) b.state ^= TBSTATE_CHECKED;
        // Taken out before sending: the command handler may change the buttons or destroy the bar,
        // so neither the button nor the state is touched after the message.
        const int id = b.id;
        if (const HWND target = NotifyTarget(hwnd))
            SendMessage(target, WM_COMMAND, MAKEWPARAM(UINT(id), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing the capture to another window cancels the press without a command.
        if (BarState* s = FindState(hwnd)) s->pressed = -1;
        return 0;
    case WM_SETFONT: {
        // The default handling comes first, so that Changed measures the button texts after the
        // font message has been processed.
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        Changed(hwnd);
        return r;
    }
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: Paint(hwnd); return 0;
    case WM_DESTROY:
        if (BarState* s = FindState(hwnd); s && s->tips) {
            const HWND tips = s->tips;
            // Cleared before the destroy call, so that a mouse message arriving meanwhile is not
            // relayed to a dying tooltip.
            s->tips = nullptr;
            DestroyWindow(tips);
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_NCDESTROY: States().erase(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// The update-UI record of one button.
class CToolCmdUI : public CCmdUI {
public:
    // Must be set before DoUpdate, since the overrides use it without a check.
    CToolBar* bar = nullptr;
    void Enable(BOOL on) override {
        // Tells DoUpdate that a handler decided the state, so it does not apply its own default
        // for commands without a handler.
        m_bEnableChanged = true;
        bar->EnableButton(int(m_nID), on);
    }
    // A nonzero value checks the button, so the indeterminate value 2 looks the same as 1.
    void SetCheck(int check) override { bar->CheckButton(int(m_nID), check != 0); }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    // Update handlers often set menu text; on a tool bar that must not change the button labels.
    void SetText(LPCTSTR) override {}
};

}  // namespace

// Has to run before a tool bar is created, as the window is made by this class name.
void RegisterToolBarClass() {
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpfnWndProc = ToolBarProc;
    wc.lpszClassName = L"ToolbarWindow32";
    RegisterClass(&wc);
}

// A prompt holds the status bar text, a line break and the tip: "Open a file\nOpen" gives "Open".
// Without a line break the whole prompt is the tip.
CString ToolTipTextFromPrompt(const CString& prompt) {
    const int nl = prompt.Find(L'\n');
    return nl < 0 ? prompt : prompt.Mid(nl + 1);
}

IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CToolBarCtrl)

BOOL CToolBarCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"ToolbarWindow32", L"", style, rect, parent, id);
}

CSize CToolBarCtrl::GetButtonSize() const {
    const LRESULT r = SendMessage(TB_GETBUTTONSIZE);
    // Undoes the packing in TB_GETBUTTONSIZE: width in the low word, height in the high word.
    return CSize(LOWORD(uintptr_t(r)), HIWORD(uintptr_t(r)));
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateEx(parent, 0, style, CRect(0, 0, 0, 0), id); }

BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, CRect, UINT id) {
    // Kept for WM_SIZEPARENT, which reads it to choose the top or bottom edge.
    m_dwStyle = style & CBRS_ALL;
    // The bar styles stay with the object; the window gets the tool bar's own.
    DWORD windowStyle = (style & ~CBRS_ALL) | ctrlStyle | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
    // Has to be in the style at creation, because WM_CREATE is where the tooltip is made.
    if (m_dwStyle & CBRS_TOOLTIPS) windowStyle |= TBSTYLE_TOOLTIPS;
    // The size is just a start value and the rectangle argument is not used; RepositionBars gives
    // the bar its place.
    return CWnd::CreateEx(0, L"ToolbarWindow32", L"", windowStyle | WS_CHILD, CRect(0, 0, 100, 22), parent, id);
}

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    while (GetButtonCount() > 0) DeleteButton(0);
    // A null or empty list just clears the bar and counts as success.
    if (!ids || count <= 0) return TRUE;
    std::vector<TBBUTTON> buttons(static_cast<size_t>(count));
    // Separators use up no picture: a button, a separator and a button get images 0, -1 and 1.
    int image = 0;
    for (int i = 0; i < count; ++i) {
        TBBUTTON& b = buttons[size_t(i)];
        b = TBBUTTON{};
        b.iString = -1;
        b.idCommand = int(ids[i]);
        if (ids[i] == ID_SEPARATOR) {
            b.fsStyle = TBSTYLE_SEP;
            b.iBitmap = -1;
        } else {
            b.fsState = TBSTATE_ENABLED;
            b.iBitmap = image++;
        }
    }
    return AddButtons(count, buttons.data());
}

void CToolBar::SetSizes(SIZE button, SIZE image) {
    SetBitmapSize(CSize(image));
    SetButtonSize(CSize(button));
    Invalidate();
}

// Packs style and state into one value: the style in the low byte, checked and pressed shifted up
// 16 bits, so a state bit of 0x01 becomes 0x10000, plus a flag when the button is not enabled. An
// index out of range gives 0, the same as a plain enabled button.
UINT CToolBar::GetButtonStyle(int index) const {
    TBBUTTON b{};
    if (!GetButton(index, &b)) return 0;
    UINT style = b.fsStyle | (UINT(b.fsState & (TBSTATE_CHECKED | TBSTATE_PRESSED)) << 16);
    if (!(b.fsState & TBSTATE_ENABLED)) style |= TBBS_DISABLED;
    return style;
}

// The reverse of GetButtonStyle, so a value read there can be changed and written back.
void CToolBar::SetButtonStyle(int index, UINT style) {
    TBBUTTONINFO info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_STYLE | TBIF_STATE;
    TBBUTTON b{};
    if (!GetButton(index, &b)) return;
    info.fsStyle = BYTE(style & 0xFF);
    // The current state is read first so that bits outside the packed value, such as hidden,
    // survive.
    BYTE state = BYTE(b.fsState & ~(TBSTATE_CHECKED | TBSTATE_PRESSED | TBSTATE_ENABLED));
    state |= BYTE((style >> 16) & (TBSTATE_CHECKED | TBSTATE_PRESSED));
    if (!(style & TBBS_DISABLED)) state |= TBSTATE_ENABLED;
    info.fsState = state;
    SetButtonInfo(index, &info);
}

BOOL CToolBar::SetButtonText(int index, LPCTSTR text) {
    TBBUTTONINFO info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_TEXT;
    // The message ignores a null text pointer, so null is turned into an empty string, which does
    // clear the label.
    info.pszText = const_cast<LPTSTR>(text ? text : L"");
    return SetButtonInfo(index, &info);
}

CString CToolBar::GetButtonText(int index) const {
    wchar_t buffer[512] = {};
    TBBUTTONINFO info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_TEXT;
    info.pszText = buffer;
    info.cchText = 512;
    // The message returns the position, so 0 is success for the first button. Text beyond 511
    // characters is cut.
    return GetButtonInfo(index, &info) >= 0 ? CString(buffer) : CString();
}

UINT CToolBar::GetItemID(int index) const {
    TBBUTTON b{};
    return GetButton(index, &b) ? UINT(b.idCommand) : 0;
}

// Lets the command target enable or check each button in turn, through the overrides in
// CToolCmdUI. Separators are passed over, and hidden buttons are updated like the rest.
void CToolBar::OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler) {
    CToolCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    const int count = GetButtonCount();
    for (int i = 0; i < count; ++i) {
        TBBUTTON b{};
        // The count was taken before the loop, so a failed read covers buttons that a handler
        // removed meanwhile.
        if (!GetButton(i, &b) || (b.fsStyle & TBSTYLE_SEP)) continue;
        state.m_nIndex = UINT(i);
        state.m_nID = UINT(b.idCommand);
        state.DoUpdate(target, disableIfNoHandler);
    }
}

// Lays out the child bars of a frame: each bar with an id from first to last takes its strip off
// the shared rectangle, and the child with the leftOver id gets what remains.
void CWnd::RepositionBars(UINT first, UINT last, UINT leftOver, UINT flags, LPRECT param, LPCRECT client, BOOL stretch) {
    AFX_SIZEPARENTPARAMS layout{};
    if (client) layout.rect = *client;
    else GetClientRect(&layout.rect);
    layout.bStretch = stretch;
    HWND leftOverWnd = nullptr;
    // Children are asked in window order, so an earlier bar lies further out than a later one on
    // the same edge.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const UINT id = UINT(::GetDlgCtrlID(child));
        // The remaining window is only remembered here, as the space for it is not known until the
        // bars have taken theirs. An id of 0 means there is none.
        if (id == leftOver && leftOver != 0) leftOverWnd = child;
        else if (id >= first && id <= last && flags != reposQuery) ::SendMessage(child, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
    }
    if (flags == reposQuery) {
        if (param) *param = layout.rect;
        return;
    }
    if (leftOverWnd) {
        // With a 400 by 300 client area and one 22 pixel bar at the top, this window goes to 0, 22
        // and is 400 by 278.
        const RECT& r = layout.rect;
        ::MoveWindow(leftOverWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
}
