/*
 * Implements the "Edit" window class, single line and multiline, and the CEdit wrapper that talks
 * to it by messages. The text is kept by the window itself through DefWindowProc, while selection,
 * scrolling, limit and mask live in a per-window EditState. EditProc turns input into Select or
 * ReplaceSelection calls; the latter stores the new text, moves the caret and ends in Changed,
 * which scrolls, repaints and notifies the parent. No layout is cached: LinesOf recomputes the
 * lines on demand, and PosOf, CharAt and Paint share it so that drawing and hit testing agree.
 */
#include "platform/ui/CtrlCommon.h"
#include "platform/ui/CtrlEdit.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/base/GlobalMem.h"
#include "platform/ui/AfxPaint.h"
#include "platform/ui/Clipboard.h"

namespace {

// Anchor and caret are character indexes into the text, from 0 to its length. The selection is the
// half-open range from the smaller to the larger, so equal values mean no selection; code that
// needs the range takes min and max first.
struct EditState {
    int anchor = 0;          // the fixed end of the selection
    int caret = 0;           // the moving end
    int limit = EDIT_DEFAULT_LIMIT;
    int leftMargin = 1;
    int rightMargin = 1;
    // PosOf subtracts this from each x, so a larger value moves the text to the left.
    int scrollX = 0;         // pixels scrolled, single line
    int firstLine = 0;       // multiline
    bool modified = false;
    bool focus = false;
    bool selecting = false;  // mouse held
    // Zero means the text is shown as it is.
    wchar_t password = L'*';
};

// One map per thread is enough because a window's procedure runs on the thread that created the
// window. A std::map keeps references valid when other entries are added, and the functions below
// rely on that: they hold an EditState& across calls that may create the state of another edit.
std::map<HWND, EditState>& States() {
    thread_local std::map<HWND, EditState> states;
    return states;
}
// The state is made at the first use of the handle, so no message has to come first. WM_NCDESTROY
// erases it, and a reference obtained earlier is dead from then on.
EditState& StateOf(HWND hwnd) {
    auto& m = States();
    auto it = m.find(hwnd);
    if (it == m.end()) {
        it = m.emplace(hwnd, EditState()).first;
        // Password edits start masked; others show their text.
        if (!(DWORD(GetWindowLongPtr(hwnd, GWL_STYLE)) & 0x20)) it->second.password = 0;
    }
    return it->second;
}

// The vector has one element more than the length, zero-filled, so the string is terminated even
// when the text is empty. Each call copies the whole text.
CString TextOf(HWND hwnd) {
    const int n = GetWindowTextLength(hwnd);
    std::vector<wchar_t> buffer(size_t(n) + 1, 0);
    GetWindowText(hwnd, buffer.data(), n + 1);
    return CString(buffer.data());
}

// Stores the text without the edit's own handling of WM_SETTEXT.
void StoreText(HWND hwnd, const CString& text) { DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.GetString())); }

// The parent's handler runs before this returns and may change or destroy the edit. Code that goes
// on afterwards has to allow for that.
void Notify(HWND hwnd, UINT code) {
    if (const HWND parent = GetParent(hwnd))
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID(hwnd)), code), reinterpret_cast<LPARAM>(hwnd));
}

// What is drawn: the text, or its mask.
CString Shown(HWND hwnd, const CString& text) {
    const EditState& s = StateOf(hwnd);
    // Masking is for single-line edits; a multiline one shows its text even when a password
    // character is set.
    if (!s.password || (StyleOf(hwnd) & ES_MULTILINE)) return text;
    CString masked;
    // One mask character stands for each text character, so an index into the text is also valid
    // in the masked string.
    for (int i = 0; i < text.GetLength(); ++i) masked += s.password;
    return masked;
}

// A DC with the edit's font for measuring.
class MeasureDC {
public:
    explicit MeasureDC(HWND hwnd) : m_dc(CreateCompatibleDC(nullptr)) { m_old = SelectObject(m_dc, ControlFont(hwnd)); }
    // The old font goes back first, because a font should not be selected into a DC when it is
    // deleted and the DC should not go while it holds a foreign object.
    ~MeasureDC() {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
    }
    // A copy would restore and delete the same DC a second time.
    MeasureDC(const MeasureDC&) = delete;
    MeasureDC& operator=(const MeasureDC&) = delete;
    int Width(const CString& s, int start, int count) const {
        // Callers pass empty spans freely, for example the span before the first character of a
        // line.
        if (count <= 0) return 0;
        SIZE size{0, 0};
        GetTextExtentPoint32(m_dc, s.GetString() + start, count, &size);
        return size.cx;
    }
    int LineHeight() const {
        TEXTMETRIC tm{};
        GetTextMetrics(m_dc, &tm);
        // At least 1, since CharAt and ShowCaretPos divide by this height.
        return std::max(1, int(tm.tmHeight));
    }
    HDC dc() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

struct Line {
    int start;
    int length;  // without the line break
};

CRect FormatRect(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    const EditState& s = StateOf(hwnd);
    // The right edge is never left of the left one, so the width cannot be negative. With a client
    // width of 10, a left margin of 8 and a right margin of 5, both edges are 8 and the width is
    // 0.
    return CRect(r.left + s.leftMargin, r.top + 1, std::max(r.left + s.leftMargin, int(r.right) - s.rightMargin), r.bottom);
}

// Lines of a multiline edit: at breaks, and wrapped at the width unless it scrolls sideways.
std::vector<Line> LinesOf(HWND hwnd, const CString& text, const MeasureDC& m) {
    // The result holds at least one line, even for empty text. Callers depend on this when they
    // index with size() - 1.
    std::vector<Line> lines;
    const DWORD style = StyleOf(hwnd);
    if (!(style & ES_MULTILINE)) {
        lines.push_back({0, text.GetLength()});
        return lines;
    }
    const bool wrap = !(style & ES_AUTOHSCROLL);
    const int width = FormatRect(hwnd).Width();
    const int n = text.GetLength();
    int start = 0;
    while (true) {
        int end = start;
        while (end < n && text[end] != L'\r' && text[end] != L'\n') ++end;
        // Wrap [start, end) at word boundaries.
        int pos = start;
        while (wrap && pos < end && m.Width(text, pos, end - pos) > width) {
            // One character is taken before any measuring, so pos advances even when the width is
            // 0 and the loop ends.
            int fit = pos + 1;
            while (fit < end && m.Width(text, pos, fit + 1 - pos) <= width) ++fit;
            // Goes back to just after the last space that fits, which leaves the space on the
            // upper line. If seven characters of "ab cd ef" fit, fit is 7 and brk falls to 6,
            // giving the lines "ab cd " and "ef". A word with no space to break at is split at
            // fit.
            int brk = fit;
            while (brk > pos && text[brk - 1] != L' ') --brk;
            if (brk == pos) brk = fit;
            lines.push_back({pos, brk - pos});
            pos = brk;
        }
        lines.push_back({pos, end - pos});
        if (end >= n) break;
        // A CR followed by LF is one break of two characters; either of them alone is a break of
        // one.
        start = end + ((text[end] == L'\r' && end + 1 < n && text[end + 1] == L'\n') ? 2 : 1);
        // Text that ends in a break has an empty last line for the caret to stand on: "ab\r\n"
        // gives {0, 2} and {4, 0}.
        if (start >= n) {
            lines.push_back({n, 0});
            break;
        }
    }
    return lines;
}

// A line reaches up to the start of the next, so an index inside a break belongs to the line
// before it, while an index at a wrap point belongs to the lower line. An index past the end gives
// the last line.
int LineOfChar(const std::vector<Line>& lines, int index) {
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (index < lines[i + 1].start) return int(i);
    return int(lines.size()) - 1;
}

// The client position of the character index (its left edge, the line's top).
CPoint PosOf(HWND hwnd, int index) {
    const CString text = TextOf(hwnd);
    const CString shown = Shown(hwnd, text);
    MeasureDC m(hwnd);
    const EditState& s = StateOf(hwnd);
    const CRect fr = FormatRect(hwnd);
    const auto lines = LinesOf(hwnd, shown, m);
    // An index out of range is moved to the nearest end of the text instead of failing.
    index = std::clamp(index, 0, text.GetLength());
    const int li = LineOfChar(lines, index);
    const Line& l = lines[size_t(li)];
    const int lineWidth = m.Width(shown, l.start, l.length);
    const DWORD style = StyleOf(hwnd);
    // Alignment is worked out for each line from its own width.
    int x = fr.left;
    if (style & ES_RIGHT) x = fr.right - lineWidth;
    else if (style & ES_CENTER) x = fr.left + (fr.Width() - lineWidth) / 2;
    // An index inside the line break is held at the end of the visible characters.
    x += m.Width(shown, l.start, std::min(index, l.start + l.length) - l.start) - s.scrollX;
    return CPoint(x, fr.top + (li - s.firstLine) * m.LineHeight());
}

int CharAt(HWND hwnd, CPoint p) {
    const CString text = TextOf(hwnd);
    const CString shown = Shown(hwnd, text);
    MeasureDC m(hwnd);
    const EditState& s = StateOf(hwnd);
    const CRect fr = FormatRect(hwnd);
    const auto lines = LinesOf(hwnd, shown, m);
    // Points above or below the text are clamped to the first or last line, so a drag outside the
    // window still finds a character.
    const int li = std::clamp((p.y - fr.top) / m.LineHeight() + s.firstLine, 0, int(lines.size()) - 1);
    const Line& l = lines[size_t(li)];
    // Taken from PosOf so that alignment and scrolling are already included.
    const int origin = PosOf(hwnd, l.start).x;
    int best = l.start;
    for (int i = l.start; i <= l.start + l.length; ++i) {
        const int x = origin + m.Width(shown, l.start, i - l.start);
        const int next = i < l.start + l.length ? origin + m.Width(shown, l.start, i + 1 - l.start) : x;
        best = i;
        // The nearer edge of a character wins. For one that spans x 10 to 18 the middle is 14: a
        // click at 13 gives its own index, a click at 14 goes on to the next. Right of the text
        // the loop ends at the line's end.
        if (p.x < (x + next) / 2 || i == l.start + l.length) break;
    }
    return best;
}

// Scrolls so that the caret is inside the format rectangle.
void ShowCaretPos(HWND hwnd) {
    EditState& s = StateOf(hwnd);
    const DWORD style = StyleOf(hwnd);
    const CRect fr = FormatRect(hwnd);
    if (style & ES_MULTILINE) {
        MeasureDC m(hwnd);
        const auto lines = LinesOf(hwnd, Shown(hwnd, TextOf(hwnd)), m);
        const int li = LineOfChar(lines, s.caret);
        const int visible = std::max(1, fr.Height() / m.LineHeight());
        if (li < s.firstLine) s.firstLine = li;
        else if (li >= s.firstLine + visible) s.firstLine = li - visible + 1;
        if (style & WS_VSCROLL) {
            SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, int(lines.size()) - 1, UINT(visible), s.firstLine, 0};
            SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
        }
        return;
    }
    if (!(style & ES_AUTOHSCROLL)) {
        s.scrollX = 0;
        return;
    }
    // This x already has scrollX taken off, so its distance outside the rectangle is the
    // correction itself: with a right edge of 100 and x at 112, scrollX grows by 12.
    const int x = PosOf(hwnd, s.caret).x;
    if (x < fr.left) s.scrollX -= fr.left - x;
    else if (x > fr.right) s.scrollX += x - fr.right;
    s.scrollX = std::max(0, s.scrollX);
}

// The caret must be in its new place before this is called, because ShowCaretPos scrolls to it.
// The notifications come last, since a handler may destroy the window; that is also why EN_CHANGE
// is preceded by an IsWindow test.
void Changed(HWND hwnd) {
    StateOf(hwnd).modified = true;
    ShowCaretPos(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, EN_UPDATE);
    if (IsWindow(hwnd)) Notify(hwnd, EN_CHANGE);
}

// Both ends are clamped to the text but not sorted, so the caret may lie before the anchor and
// Shift extension keeps working in either direction. The parent is not notified.
void Select(HWND hwnd, int anchor, int caret) {
    EditState& s = StateOf(hwnd);
    const int n = GetWindowTextLength(hwnd);
    s.anchor = std::clamp(anchor, 0, n);
    s.caret = std::clamp(caret, 0, n);
    ShowCaretPos(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Replaces the selection by text, cut to the limit; false when nothing fitted.
bool ReplaceSelection(HWND hwnd, CString insert, bool beepWhenCut) {
    // ES_READONLY is not tested here. The typing, delete, cut, paste and clear paths test it
    // before they call, while EM_REPLACESEL also works on a read-only edit.
    EditState& s = StateOf(hwnd);
    const DWORD style = StyleOf(hwnd);
    CString text = TextOf(hwnd);
    const int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
    if (!(style & ES_MULTILINE)) {
        // A single line keeps the text up to its first break.
        const int brk = insert.FindOneOf(L"\r\n");
        if (brk >= 0) insert = insert.Left(brk);
    }
    if (style & ES_UPPERCASE) insert.MakeUpper();
    if (style & ES_LOWERCASE) insert.MakeLower();
    // The selected characters are about to go, so they count as free. With a limit of 10, a text
    // of 8 and 3 selected, room is 10 - (8 - 3) = 5.
    const int room = s.limit - (text.GetLength() - (b - a));
    bool cut = false;
    if (insert.GetLength() > room) {
        // Room is negative when the limit was lowered below the present length, hence the max.
        insert = insert.Left(std::max(0, room));
        cut = true;
    }
    if (cut && beepWhenCut) {
        MessageBeep(0);
        Notify(hwnd, EN_MAXTEXT);
        // Input that does not fit at all leaves the selection in place instead of deleting it.
        if (insert.IsEmpty()) return false;
    }
    // An empty insert is how a selection is deleted; without a selection there is nothing to do,
    // and the parent gets no change notification.
    if (insert.IsEmpty() && a == b) return false;
    text = text.Left(a) + insert + text.Mid(b);
    StoreText(hwnd, text);
    // Set before Changed, which scrolls to the caret and may run a handler that destroys this
    // state.
    s.anchor = s.caret = a + insert.GetLength();
    Changed(hwnd);
    return true;
}

bool IsReadOnly(HWND hwnd) { return (StyleOf(hwnd) & ES_READONLY) != 0; }

void CopySelection(HWND hwnd) {
    const EditState& s = StateOf(hwnd);
    if (s.password && !(StyleOf(hwnd) & ES_MULTILINE)) return;  // a password is never copied
    const int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
    // With nothing selected the clipboard keeps what it had.
    if (a == b) return;
    PutClipboardText(hwnd, TextOf(hwnd).Mid(a, b - a));
}

void PasteClipboard(HWND hwnd) {
    if (IsReadOnly(hwnd)) return;
    const CString text = GetClipboardText(hwnd);
    // Without this test an empty clipboard would delete the selection.
    if (!text.IsEmpty()) ReplaceSelection(hwnd, text, true);
}

// With no selection, one is made over the neighbouring character (direction -1 before the caret, 1
// after it), and then both cases are deleted the same way. At either end of the text it returns
// without a change.
void DeleteSelectionOr(HWND hwnd, int direction) {
    EditState& s = StateOf(hwnd);
    if (s.anchor == s.caret) {
        const int n = GetWindowTextLength(hwnd);
        if (direction < 0 && s.caret == 0) return;
        if (direction > 0 && s.caret >= n) return;
        s.anchor = s.caret + direction;
        // A line break of two characters goes at once.
        const CString text = TextOf(hwnd);
        const int lo = std::min(s.anchor, s.caret);
        // In "ab\r\ncd", Delete at 2 first puts the anchor at 3, then at 4 to take in the LF;
        // Backspace at 4 first puts it at 3, then the branch below moves it to 2 to take in the
        // CR.
        if (lo >= 0 && lo + 1 < text.GetLength() && text[lo] == L'\r' && text[lo + 1] == L'\n') {
            if (direction < 0) s.anchor = lo;
            else s.anchor = lo + 2;
        } else if (direction < 0 && lo > 0 && text[lo] == L'\n' && text[lo - 1] == L'\r') {
            s.anchor = lo - 1;
        }
    }
    ReplaceSelection(hwnd, CString(), false);
}

// Without extend both ends go to the new place, which drops the selection.
void MoveCaret(HWND hwnd, int to, bool extend) {
    EditState& s = StateOf(hwnd);
    Select(hwnd, extend ? s.anchor : to, to);
}

void KeyDown(HWND hwnd, UINT vk) {
    EditState& s = StateOf(hwnd);
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const int n = GetWindowTextLength(hwnd);
    const bool multi = (StyleOf(hwnd) & ES_MULTILINE) != 0;
    switch (vk) {
    case VK_LEFT:
        // A plain arrow key with a selection goes to that end of it and does not step further.
        if (!shift && s.anchor != s.caret) MoveCaret(hwnd, std::min(s.anchor, s.caret), false);
        else MoveCaret(hwnd, std::max(0, s.caret - 1), shift);
        break;
    case VK_RIGHT:
        if (!shift && s.anchor != s.caret) MoveCaret(hwnd, std::max(s.anchor, s.caret), false);
        else MoveCaret(hwnd, std::min(n, s.caret + 1), shift);
        break;
    case VK_HOME:
    case VK_END: {
        if (!multi) {
            MoveCaret(hwnd, vk == VK_HOME ? 0 : n, shift);
            break;
        }
        MeasureDC m(hwnd);
        const auto lines = LinesOf(hwnd, TextOf(hwnd), m);
        const Line& l = lines[size_t(LineOfChar(lines, s.caret))];
        MoveCaret(hwnd, vk == VK_HOME ? l.start : l.start + l.length, shift);
        break;
    }
    case VK_UP:
    case VK_DOWN: {
        if (!multi) {
            MoveCaret(hwnd, vk == VK_UP ? std::max(0, s.caret - 1) : std::min(n, s.caret + 1), shift);
            break;
        }
        MeasureDC m(hwnd);
        // Up and Down move the caret's point by one line height and take the character nearest to
        // it. CharAt clamps the line, so Up on the first line and Down on the last stay on that
        // line.
        CPoint p = PosOf(hwnd, s.caret);
        p.y += (vk == VK_UP ? -1 : 1) * m.LineHeight();
        MoveCaret(hwnd, CharAt(hwnd, p), shift);
        break;
    }
    case VK_DELETE:
        if (IsReadOnly(hwnd)) break;
        // Clipboard keys are sent as messages and not called directly, so a procedure that
        // subclasses the edit sees them as well.
        if (shift) SendMessage(hwnd, WM_CUT, 0, 0);
        else DeleteSelectionOr(hwnd, 1);
        break;
    case VK_INSERT:
        if (shift) SendMessage(hwnd, WM_PASTE, 0, 0);
        else if (GetKeyState(VK_CONTROL) < 0) SendMessage(hwnd, WM_COPY, 0, 0);
        break;
    default: break;
    }
}

void Char(HWND hwnd, wchar_t ch) {
    EditState& s = StateOf(hwnd);
    const DWORD style = StyleOf(hwnd);
    // Ctrl with a letter arrives as the letter's place in the alphabet, so the clipboard keys are
    // handled here and not in KeyDown.
    switch (ch) {
    case 1: Select(hwnd, 0, GetWindowTextLength(hwnd)); return;     // Ctrl+A
    case 3: SendMessage(hwnd, WM_COPY, 0, 0); return;               // Ctrl+C
    case 24: SendMessage(hwnd, WM_CUT, 0, 0); return;               // Ctrl+X
    case 22: SendMessage(hwnd, WM_PASTE, 0, 0); return;             // Ctrl+V
    case L'\b':
        if (IsReadOnly(hwnd)) return;
        DeleteSelectionOr(hwnd, -1);
        return;
    case L'\r':
    case L'\n':
        // Return inserts a break only when the edit is multiline, has ES_WANTRETURN and can be
        // written to; otherwise it is swallowed without a beep.
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN) && !IsReadOnly(hwnd)) ReplaceSelection(hwnd, L"\r\n", true);
        return;
    case L'\t':
        if ((style & ES_MULTILINE) && !IsReadOnly(hwnd)) ReplaceSelection(hwnd, L"\t", true);
        return;
    default: break;
    }
    // Remaining control characters are dropped silently; a printable one in a read-only edit
    // beeps.
    if (ch < 0x20 || IsReadOnly(hwnd)) {
        if (ch >= 0x20) MessageBeep(0);
        return;
    }
    // This filter applies to typed characters; pasted text does not pass through here.
    if ((style & ES_NUMBER) && !(ch >= L'0' && ch <= L'9')) {
        MessageBeep(0);
        return;
    }
    (void)s;
    ReplaceSelection(hwnd, CString(ch), true);
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) {
        EndPaint(hwnd, &ps);
        return;
    }
    const DWORD style = StyleOf(hwnd);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    const bool grey = (style & ES_READONLY) || !enabled;
    const HGDIOBJ oldFont = SelectObject(dc, ControlFont(hwnd));
    // Default colours are set before the parent is asked, so that its WM_CTLCOLOR handler can
    // replace them on the DC.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    const HWND parent = GetParent(hwnd);
    const UINT ask = grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessage(parent, ask, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)))
                          : nullptr;
    if (!brush) brush = GetSysColorBrush(grey ? COLOR_BTNFACE : COLOR_WINDOW);
    // Comes after the parent's answer, so disabled text is grey whatever colour the parent chose.
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, brush);
    // SetTextColor returns the colour it replaces. Setting 0 and putting the old colour back reads
    // the one in force, which is needed again after each highlighted piece.
    const COLORREF textColour = SetTextColor(dc, 0);
    SetTextColor(dc, textColour);
    const CString text = TextOf(hwnd);
    const CString shown = Shown(hwnd, text);
    MeasureDC m(hwnd);
    const auto lines = LinesOf(hwnd, shown, m);
    const EditState& s = StateOf(hwnd);
    const int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
    const bool showSel = a != b && (s.focus || (style & ES_NOHIDESEL));
    const int lh = m.LineHeight();
    const CRect fr = FormatRect(hwnd);
    // Keeps sideways-scrolled text out of the margins. The background was filled before, across
    // the whole client area.
    const HRGN clip = CreateRectRgn(fr.left, client.top, fr.right, client.bottom);
    SelectClipRgn(dc, clip);
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = size_t(std::max(0, s.firstLine)); i < lines.size(); ++i) {
        const Line& l = lines[i];
        const CPoint origin = PosOf(hwnd, l.start);
        if (origin.y > client.bottom) break;
        TextOut(dc, origin.x, origin.y, shown.GetString() + l.start, l.length);
        if (showSel) {
            // The part of the selection on this line: a selection of 3 to 9 on a line of 0 to 5
            // gives 3 to 5. The line has already been drawn in full, and this part is painted over
            // it.
            const int sa = std::max(a, l.start), sb = std::min(b, l.start + l.length);
            if (sa < sb) {
                const int x0 = origin.x + m.Width(shown, l.start, sa - l.start);
                const int x1 = origin.x + m.Width(shown, l.start, sb - l.start);
                RECT hr{x0, origin.y, x1, origin.y + lh};
                FillRect(dc, &hr, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                TextOut(dc, x0, origin.y, shown.GetString() + sa, sb - sa);
                SetTextColor(dc, textColour);
            }
        }
    }
    // The caret is a one-pixel bar drawn with the text, not a system caret, so any code that moves
    // it has to invalidate the window.
    if (s.focus && a == b) {
        const CPoint c = PosOf(hwnd, s.caret);
        RECT caret{c.x, c.y, c.x + 1, c.y + lh};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
    SelectClipRgn(dc, nullptr);
    // SelectClipRgn works with a copy of the region, so the handle still belongs to this function
    // and is deleted here.
    DeleteObject(clip);
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        const DWORD style = StyleOf(hwnd);
        // Asks a dialog to leave Return to the edit instead of pressing its default button.
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        EditState& s = StateOf(hwnd);
        CString text = TextOf(hwnd);
        // Stored through StoreText so that cutting to the limit does not enter this case again.
        if (text.GetLength() > s.limit) StoreText(hwnd, text.Left(s.limit));
        s.anchor = s.caret = 0;
        s.scrollX = 0;
        s.firstLine = 0;
        s.modified = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        // Setting the text of a multiline edit sends no EN_CHANGE.
        if (!(StyleOf(hwnd) & ES_MULTILINE)) Notify(hwnd, EN_CHANGE);
        return r;
    }
    case EM_GETSEL: {
        const EditState& s = StateOf(hwnd);
        const DWORD a = DWORD(std::min(s.anchor, s.caret)), b = DWORD(std::max(s.anchor, s.caret));
        // The pointers receive the full indexes; the return value has 16 bits for each, so larger
        // ones are capped at 65535 there.
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
        return LRESULT(MAKELONG(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF)));
    }
    case EM_SETSEL: {
        const int n = GetWindowTextLength(hwnd);
        int start = int(intptr_t(wParam) == -1 ? -1 : int(wParam));
        int end = int(lParam);
        // A start of -1 drops the selection and leaves the caret where it is.
        if (start == -1) {
            const int c = StateOf(hwnd).caret;
            Select(hwnd, c, c);
            return TRUE;
        }
        // A negative end means the end of the text, so 0 and -1 select everything.
        if (end < 0) end = n;
        Select(hwnd, start, end);
        return TRUE;
    }
    case EM_REPLACESEL: {
        const auto* p = reinterpret_cast<const wchar_t*>(lParam);
        // Null counts as empty text and so deletes the selection. Text over the limit is cut
        // without a beep or EN_MAXTEXT.
        ReplaceSelection(hwnd, p ? CString(p) : CString(), false);
        return 0;
    }
    case EM_LIMITTEXT: {
        EditState& s = StateOf(hwnd);
        // Zero asks for the largest limit, and larger values are held to it so that the int cannot
        // turn negative. Text already present is not cut.
        s.limit = wParam == 0 || wParam > 0x7FFFFFFE ? 0x7FFFFFFE : int(wParam);
        return 0;
    }
    case EM_GETLIMITTEXT: return StateOf(hwnd).limit;
    case EM_SETMARGINS: {
        EditState& s = StateOf(hwnd);
        // Each margin changes only if its flag is set; EC_USEFONTINFO gives 1 pixel.
        if (wParam & EC_LEFTMARGIN) s.leftMargin = LOWORD(uintptr_t(lParam)) == EC_USEFONTINFO ? 1 : int(LOWORD(uintptr_t(lParam)));
        if (wParam & EC_RIGHTMARGIN) s.rightMargin = HIWORD(uintptr_t(lParam)) == EC_USEFONTINFO ? 1 : int(HIWORD(uintptr_t(lParam)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_GETMARGINS: {
        const EditState& s = StateOf(hwnd);
        return LRESULT(MAKELONG(UINT(s.leftMargin), UINT(s.rightMargin)));
    }
    case EM_GETRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = FormatRect(hwnd);
        return 0;
    case EM_GETLINECOUNT: {
        MeasureDC m(hwnd);
        return LRESULT(LinesOf(hwnd, Shown(hwnd, TextOf(hwnd)), m).size());
    }
    case EM_LINEINDEX: {
        MeasureDC m(hwnd);
        const auto lines = LinesOf(hwnd, TextOf(hwnd), m);
        // A negative line number means the caret's line; a number past the last line gives -1.
        const int line = int(intptr_t(wParam)) < 0 ? LineOfChar(lines, StateOf(hwnd).caret) : int(wParam);
        return line < int(lines.size()) ? lines[size_t(line)].start : -1;
    }
    case EM_LINEFROMCHAR: {
        MeasureDC m(hwnd);
        const auto lines = LinesOf(hwnd, TextOf(hwnd), m);
        return LineOfChar(lines, int(intptr_t(wParam)) < 0 ? StateOf(hwnd).caret : int(wParam));
    }
    case EM_LINELENGTH: {
        MeasureDC m(hwnd);
        const auto lines = LinesOf(hwnd, TextOf(hwnd), m);
        // The parameter is a character index, not a line number; negative means the caret.
        const int index = int(intptr_t(wParam)) < 0 ? StateOf(hwnd).caret : int(wParam);
        if (index > GetWindowTextLength(hwnd)) return 0;
        return lines[size_t(LineOfChar(lines, index))].length;
    }
    case EM_GETFIRSTVISIBLELINE: return StateOf(hwnd).firstLine;
    case EM_SCROLLCARET: ShowCaretPos(hwnd); InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
    case EM_GETMODIFY: return StateOf(hwnd).modified ? TRUE : FALSE;
    case EM_SETMODIFY: StateOf(hwnd).modified = wParam != 0; return 0;
    // No undo record is kept, so there is nothing to undo or to empty.
    case EM_CANUNDO: return FALSE;
    case EM_EMPTYUNDOBUFFER: return 0;
    case EM_SETREADONLY: {
        const DWORD style = StyleOf(hwnd);
        // The style bit is the only record of read-only; IsReadOnly reads it afresh each time.
        SetWindowLongPtr(hwnd, GWL_STYLE, LONG_PTR(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
        // The character drives the masking in Shown, and the style bit is kept in step with it;
        // zero clears both.
        StateOf(hwnd).password = wchar_t(wParam);
        const DWORD style = StyleOf(hwnd);
        SetWindowLongPtr(hwnd, GWL_STYLE, LONG_PTR(wParam ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_GETPASSWORDCHAR: return StateOf(hwnd).password;
    case EM_POSFROMCHAR: {
        if (int(wParam) > GetWindowTextLength(hwnd)) return -1;
        const CPoint p = PosOf(hwnd, int(wParam));
        return LRESULT(MAKELONG(UINT(p.x), UINT(p.y)));
    }
    case EM_CHARFROMPOS: {
        const int index = CharAt(hwnd, LParamToPoint(lParam));
        MeasureDC m(hwnd);
        const auto lines = LinesOf(hwnd, TextOf(hwnd), m);
        return LRESULT(MAKELONG(UINT(index), UINT(LineOfChar(lines, index))));
    }
    case WM_COPY: CopySelection(hwnd); return 0;
    case WM_CUT:
        // A masked edit must stop here: CopySelection would copy nothing and the deletion would
        // then lose the text.
        if (IsReadOnly(hwnd) || (StateOf(hwnd).password && !(StyleOf(hwnd) & ES_MULTILINE))) return 0;
        CopySelection(hwnd);
        ReplaceSelection(hwnd, CString(), false);
        return 0;
    case WM_PASTE: PasteClipboard(hwnd); return 0;
    case WM_CLEAR:
        if (!IsReadOnly(hwnd)) ReplaceSelection(hwnd, CString(), false);
        return 0;
    case WM_CHAR: Char(hwnd, wchar_t(wParam)); return 0;
    case WM_KEYDOWN: KeyDown(hwnd, UINT(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // Focus comes first, as its handlers may scroll or change the edit before the click is
        // turned into an index.
        if (GetFocus() != hwnd) SetFocus(hwnd);
        const int at = CharAt(hwnd, LParamToPoint(lParam));
        const bool extend = (wParam & MK_SHIFT) != 0;
        EditState& s = StateOf(hwnd);
        Select(hwnd, extend ? s.anchor : at, at);
        s.selecting = true;
        // With the capture held, a drag goes on selecting outside the window, and the release of
        // the button is still seen here.
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE: {
        EditState& s = StateOf(hwnd);
        if (s.selecting && GetCapture() == hwnd) Select(hwnd, s.anchor, CharAt(hwnd, LParamToPoint(lParam)));
        return 0;
    }
    case WM_LBUTTONUP:
        StateOf(hwnd).selecting = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    // Capture can be taken away without a button release, and the drag has to end then too.
    case WM_CAPTURECHANGED: StateOf(hwnd).selecting = false; return 0;
    case WM_SETFOCUS:
        StateOf(hwnd).focus = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        StateOf(hwnd).focus = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_SETFONT: {
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    // A new width can move wrap points and so put the caret on another line.
    case WM_SIZE: ShowCaretPos(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    // Paint fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return TRUE;
    case WM_PAINT: Paint(hwnd); return 0;
    // Handles are reused: an entry left behind would give its selection, limit and mask to a later
    // window.
    case WM_NCDESTROY: States().erase(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// Has to run before the first CEdit::Create, which asks for the class by this name. CS_DBLCLKS
// makes the second click arrive as WM_LBUTTONDBLCLK, which EditProc treats like a first one.
void RegisterEditClass() {
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
    wc.lpfnWndProc = EditProc;
    wc.lpszClassName = L"Edit";
    RegisterClass(&wc);
}

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"Edit", L"", style, rect, parent, id);
}

void CEdit::GetSel(int& start, int& end) const {
    DWORD a = 0, b = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    start = int(a);
    end = int(b);
}

void CEdit::SetSel(int start, int end, BOOL noScroll) {
    SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end));
    if (!noScroll) SendMessage(EM_SCROLLCARET);
}

CPoint CEdit::PosFromChar(UINT index) const {
    // The two halves are read as signed 16-bit numbers, so a position scrolled out on the left
    // survives: -5 is packed as 0xFFFB and comes back as -5. An index past the end gives (-1, -1).
    const LRESULT r = SendMessage(EM_POSFROMCHAR, index);
    return CPoint(GET_X_LPARAM(r), GET_Y_LPARAM(r));
}
