// The dialog manager: templates in dialog units, creation, the default
// dialog procedure, keyboard navigation, and CDialog with its modal loop and
// drivers.

#include <algorithm>
#include <map>
#include <string>

#include "platform/draw/DC.h"
#include "platform/ui/AfxDialog.h"
#include "platform/ui/UiTest.h"
#include "platform/ui/WindowState.h"

using namespace uiwin;

// ---- templates ----

namespace {

// Built on first use and never freed, so static initialisers elsewhere can register templates in
// whatever order they run, and lookups still work during shutdown.
std::map<UINT, DialogTemplate>& Templates() {
    static auto* templates = new std::map<UINT, DialogTemplate>();
    return *templates;
}
std::mutex& TemplateLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

// Two ways to pick a driver; FindDriver tries byClass before byId.
struct Drivers {
    std::map<UINT, DialogDriver> byId;
    std::map<std::string, DialogDriver> byClass;
};
// One set per thread: a driver must be registered on the thread that will call DoModal, or it will
// not be found.
Drivers& TheDrivers() {
    static thread_local Drivers drivers;
    return drivers;
}
std::vector<UINT>& ModalLog() {
    static thread_local std::vector<UINT> log;
    return log;
}

// Fonts of templates, shared by every dialog made with them.
HFONT TemplateFont(const CString& face, int pointSize, int weight, bool italic) {
    // Guards the cache below. The fonts stay in it for good and are shared, so callers must not
    // delete a handle they get from here.
    static std::mutex lock;
    static std::map<std::wstring, HFONT> fonts;
    // A negative height asks for character height without internal leading. For 8 points at 96
    // dpi, 8 * 96 / 72 is 10.67, which MulDiv rounds to 11, giving -11.
    const int height = -MulDiv(pointSize, GetScreenDpi(), 72);
    // The key holds the pixel height and not the point size, so the same face at another screen
    // dpi gets its own font.
    const std::wstring key = face.str() + L"|" + std::to_wstring(height) + L"|" + std::to_wstring(weight) + (italic ? L"|i" : L"");
    std::lock_guard<std::mutex> guard(lock);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    // Leaves room for the terminator: a longer face name is cut to LF_FACESIZE - 1 characters.
    const int n = std::min(face.GetLength(), LF_FACESIZE - 1);
    std::copy(face.GetString(), face.GetString() + n, lf.lfFaceName);
    lf.lfFaceName[n] = 0;
    const HFONT font = CreateFontIndirect(&lf);
    fonts[key] = font;
    return font;
}

}  // namespace

// Registering an id again overwrites the earlier template in the same map node.
void RegisterDialogTemplate(const DialogTemplate& tpl) {
    std::lock_guard<std::mutex> guard(TemplateLock());
    Templates()[tpl.id] = tpl;
}

// The pointer stays valid after the lock is released, since map nodes do not move and nothing here
// erases one. The content can still change if the id is registered again.
const DialogTemplate* FindDialogTemplate(UINT id) {
    std::lock_guard<std::mutex> guard(TemplateLock());
    auto it = Templates().find(id);
    return it == Templates().end() ? nullptr : &it->second;
}

// Measures the font's mean letter width and its height, the basis of dialog units. With a total of
// 340 pixels for the 52 letters, 340 / 26 is 13 and (13 + 1) / 2 gives 7, the rounded form of 6.5.
CSize DialogBaseUnits(const CString& face, int pointSize, int weight, bool italic) {
    const HFONT font = TemplateFont(face, pointSize, weight, italic);
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    static const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, letters, 52, &size);
    // The cached font must be out of the DC before the DC is deleted, because other dialogs go on
    // using it.
    SelectObject(dc, old);
    DeleteDC(dc);
    // The platform's rounding of the mean width.
    return CSize((size.cx / 26 + 1) / 2, tm.tmHeight);
}

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height.
// Size is scaled apart from position, so equal unit widths give equal pixel widths wherever they
// stand. With base units 6 x 13, a rectangle at (7, 7) sized 50 x 14 lands at (11, 11) sized 75 x
// 23.
static CRect ToPixels(CSize units, const CRect& r) {
    const int x = MulDiv(r.left, units.cx, 4), y = MulDiv(r.top, units.cy, 8);
    return CRect(x, y, x + MulDiv(r.Width(), units.cx, 4), y + MulDiv(r.Height(), units.cy, 8));
}

CRect DialogUnitsToPixels(const DialogTemplate& tpl, const CRect& units) {
    return ToPixels(DialogBaseUnits(tpl.fontFace, tpl.fontPointSize, tpl.fontWeight, tpl.fontItalic), units);
}

// An empty driver removes the registration instead of storing something that cannot be called.
void SetDialogDriver(UINT templateId, DialogDriver driver) {
    if (driver) TheDrivers().byId[templateId] = std::move(driver);
    else TheDrivers().byId.erase(templateId);
}

void SetDialogDriver(const char* runtimeClassName, DialogDriver driver) {
    // A null name could not be turned into the std::string key.
    if (!runtimeClassName) return;
    if (driver) TheDrivers().byClass[runtimeClassName] = std::move(driver);
    else TheDrivers().byClass.erase(runtimeClassName);
}

void ClearDialogDrivers() {
    TheDrivers().byId.clear();
    TheDrivers().byClass.clear();
}

std::vector<UINT> GetModalDialogLog() { return ModalLog(); }
void ClearModalDialogLog() { ModalLog().clear(); }

// Returns a copy, so a driver may replace or clear registrations while it runs. No match gives an
// empty driver, which DoModal tests before calling.
static DialogDriver FindDriver(UINT id, const CRuntimeClass* cls) {
    Drivers& d = TheDrivers();
    // The most derived class first, then the template.
    for (const CRuntimeClass* c = cls; c; c = c->m_pBaseClass) {
        auto it = d.byClass.find(c->m_lpszClassName);
        if (it != d.byClass.end()) return it->second;
        // Comes after the lookup, so a driver registered for CDialog itself is still found. It
        // then applies to every dialog without a closer class match, ahead of a driver set for the
        // template id.
        if (c == RUNTIME_CLASS(CDialog)) break;
    }
    auto it = d.byId.find(id);
    return it == d.byId.end() ? DialogDriver() : it->second;
}

// ---- navigation ----

static void TabCandidates(HWND parent, std::vector<HWND>& out) {
    WindowData* w = Find(parent);
    if (!w) return;
    // The child list is walked backwards here and in GetNextDlgGroupItem, so Tab and the arrow
    // keys agree on what comes next.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        WindowData* c = Find(*it);
        // Tested before descending, so a hidden or disabled container takes everything inside it
        // out of the tab order.
        if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
        // A container gives its children's stops in its own place and is never a stop itself, even
        // with WS_TABSTOP.
        if ((c->exStyle & WS_EX_CONTROLPARENT) || (c->dialog && (c->style & DS_CONTROL))) {
            TabCandidates(*it, out);
            continue;
        }
        if (c->style & WS_TABSTOP) out.push_back(*it);
    }
}

// Null, or a control that is not in the list, gives the first stop, or the last when going back.
// FirstFocus and CreateFromTemplate use this to find the starting control.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> items;
    TabCandidates(dialog, items);
    if (items.empty()) return nullptr;
    auto it = std::find(items.begin(), items.end(), control);
    if (it == items.end()) {
        // A control that is no tab stop steps from its place in creation order.
        return previous ? items.back() : items.front();
    }
    const size_t i = size_t(it - items.begin());
    const size_t n = items.size();
    // Wraps at both ends. Adding n first keeps the unsigned index from going below zero: with
    // three items, going back from 0 gives (0 + 3 - 1) % 3 = 2.
    return previous ? items[(i + n - 1) % n] : items[(i + 1) % n];
}

// Looks only at direct children; a control found elsewhere is returned unchanged. With A, B, C, D
// where A and D carry WS_GROUP, the group of C is indexes 0 to 2, so next from C wraps to A and
// previous from A wraps to C.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    WindowData* d = Find(dialog);
    if (!d) return nullptr;
    std::vector<HWND> order(d->children.rbegin(), d->children.rend());
    auto it = std::find(order.begin(), order.end(), control);
    if (it == order.end()) return control;
    // The group runs from a WS_GROUP control to the next one.
    size_t first = size_t(it - order.begin());
    // Starts at the control itself, so one that carries WS_GROUP opens its own group. Without such
    // a control before it, the group starts at the first child.
    while (first > 0) {
        WindowData* c = Find(order[first]);
        if (c && (c->style & WS_GROUP)) break;
        --first;
    }
    size_t last = first + 1;
    while (last < order.size()) {
        WindowData* c = Find(order[last]);
        if (c && (c->style & WS_GROUP)) break;
        ++last;
    }
    const size_t n = last - first;
    size_t i = size_t(it - order.begin());
    // At most n steps, the last of which is back at the starting control, so a group with nothing
    // usable still ends the loop.
    for (size_t step = 0; step < n; ++step) {
        i = previous ? (i == first ? last - 1 : i - 1) : (i + 1 == last ? first : i + 1);
        WindowData* c = Find(order[i]);
        if (c && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) return order[i];
    }
    return control;
}

// DM_GETDEFID answers with the id in the low word and DC_HASDEFID in the high word. A window that
// does not answer returns something else, and IDOK is assumed.
static UINT DefIdOf(HWND dialog) {
    const LRESULT r = SendMessage(dialog, DM_GETDEFID, 0, 0);
    return HIWORD(uintptr_t(r)) == DC_HASDEFID ? LOWORD(uintptr_t(r)) : IDOK;
}

static void SelectAllIfEdit(HWND control, UINT code) {
    if (code & DLGC_HASSETSEL) SendMessage(control, 0x00B1 /* EM_SETSEL */, 0, -1);
}

// TRUE means the key has been used and the caller must not translate or dispatch it; FALSE lets
// the message go its normal way.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !Find(dialog)) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return FALSE;
    const UINT vk = UINT(msg->wParam);
    // The target control is asked first and sees the message itself, so it can claim single keys.
    // The dialog window makes no claims, hence 0.
    const UINT code = msg->hwnd != dialog ? UINT(SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg))) : 0;
    if (code & DLGC_WANTMESSAGE) return FALSE;
    if (msg->message == WM_CHAR) {
        // Characters of the keys the manager took never arrive; the rest go on.
        return FALSE;
    }
    switch (vk) {
    case VK_TAB: {
        if (code & DLGC_WANTTAB) return FALSE;
        const bool back = GetKeyState(VK_SHIFT) < 0;
        // Steps from the focused window, which need not be the window the message was sent to. The
        // key counts as used even if there is no tab stop.
        const HWND next = GetNextDlgTabItem(dialog, GetFocus(), back);
        if (next) {
            SetFocus(next);
            SelectAllIfEdit(next, UINT(SendMessage(next, WM_GETDLGCODE, 0, 0)));
        }
        return TRUE;
    }
    case VK_RETURN: {
        UINT id = DefIdOf(dialog);
        const HWND focus = GetFocus();
        // A focused push button takes Enter for itself: with the focus on Cancel, Enter sends
        // IDCANCEL and not the default id.
        if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && focus == msg->hwnd) id = UINT(GetDlgCtrlID(focus));
        const HWND button = GetDlgItem(dialog, int(id));
        // A disabled button blocks its command with a beep. A button that does not exist does not:
        // the command is still sent with a null handle, so OnOK works in dialogs without an OK
        // button.
        if (button && !IsWindowEnabled(button)) {
            MessageBeep(0);
            return TRUE;
        }
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
    }
    case VK_ESCAPE: {
        // Follows the same rule as Enter: a disabled Cancel button blocks Escape, a missing one
        // does not.
        const HWND button = GetDlgItem(dialog, IDCANCEL);
        if (button && !IsWindowEnabled(button)) {
            MessageBeep(0);
            return TRUE;
        }
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
    }
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: {
        if (code & DLGC_WANTARROWS) return FALSE;
        const HWND focus = GetFocus();
        if (!focus) return FALSE;
        // Left and up go back, right and down go forward. If the result is the control itself the
        // focus stays, yet the key is still used up.
        const HWND next = GetNextDlgGroupItem(dialog, focus, vk == VK_LEFT || vk == VK_UP);
        if (next && next != focus) SetFocus(next);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

namespace uiwin {

bool DialogKeys(MSG* msg) {
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return false;
    // The outermost dialog around the target handles the keys.
    HWND dialog = nullptr;
    // Each dialog met on the way up replaces the one before, so the outermost wins and Tab can
    // move across nested dialogs. The climb ends at the first window that is not a child, which
    // keeps keys of an owned dialog away from its owner.
    for (WindowData* w = Find(msg->hwnd); w; w = w->IsChild() ? Find(w->parent) : nullptr) {
        if (w->dialog) dialog = w->hwnd;
        if (!w->IsChild()) break;
    }
    return dialog && IsDialogMessage(dialog, msg);
}

static HWND FirstFocus(HWND dialog) {
    const HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    return first;
}

LRESULT DefDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowData* w = Find(hwnd);
    if (!w) return 0;
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE: {
        // Closing destroys nothing here. It becomes an IDCANCEL command, so the close box, Escape
        // and the Cancel button all end in the same handler, and a disabled button refuses all
        // three.
        const HWND button = GetDlgItem(hwnd, IDCANCEL);
        if (button && !IsWindowEnabled(button)) {
            MessageBeep(0);
            return 0;
        }
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            // Remembered only if the focus is inside this dialog, so a control of another window
            // is never restored here.
            if (focus && IsChild(hwnd, focus)) w->savedFocus = focus;
        } else {
            // The saved control is used only if it can still take the focus; otherwise the first
            // tab stop is.
            HWND target = w->savedFocus && IsChild(hwnd, w->savedFocus) && IsWindowVisible(w->savedFocus) &&
                                  IsWindowEnabled(w->savedFocus) ? w->savedFocus : FirstFocus(hwnd);
            const HWND focus = GetFocus();
            // Focus already inside the dialog wins over the saved control, so activation does not
            // undo a focus that was set on purpose.
            if (focus && IsChild(hwnd, focus)) target = focus;
            if (target) SetFocus(target);
        }
        return 0;
    case WM_SETFOCUS: {
        // The dialog window itself should not keep the focus, so it is handed on to a control.
        // With no candidate it stays where it is.
        HWND target = w->savedFocus && IsChild(hwnd, w->savedFocus) ? w->savedFocus : FirstFocus(hwnd);
        if (target) SetFocus(target);
        return 0;
    }
    case WM_KILLFOCUS: return 0;
    case DM_SETDEFID: {
        // A stored 0 means no default was set and counts as IDOK, the same as in DM_GETDEFID.
        const UINT old = w->defId ? w->defId : IDOK;
        w->defId = UINT(wParam);
        if (old != wParam) {
            if (HWND b = GetDlgItem(hwnd, int(old))) {
                const DWORD st = DWORD(GetWindowLongPtr(b, GWL_STYLE));
                // Only a plain push button and a default one trade styles. Other button types,
                // such as check boxes, keep theirs even when their id is made the default.
                if ((st & BS_TYPEMASK) == BS_DEFPUSHBUTTON) SendMessage(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            }
            if (HWND b = GetDlgItem(hwnd, int(wParam))) {
                const DWORD st = DWORD(GetWindowLongPtr(b, GWL_STYLE));
                if ((st & BS_TYPEMASK) == BS_PUSHBUTTON) SendMessage(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            }
        }
        return TRUE;
    }
    case DM_GETDEFID: return MAKELRESULT(w->defId ? w->defId : IDOK, DC_HASDEFID);
    case WM_NEXTDLGCTL: {
        // lParam decides how wParam is read: nonzero makes it the window to focus, zero makes it a
        // direction, where nonzero means back. GotoDlgCtrl uses the first form, NextDlgCtrl and
        // PrevDlgCtrl the second.
        HWND target = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
        if (target) SetFocus(target);
        return 0;
    }
    case WM_ERASEBKGND: {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        const HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessage(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
        // The colour message can run handlers that destroy the window, so the record is looked up
        // again before its client size is read.
        if (!dc || !brush || !(w = Find(hwnd))) return brush ? TRUE : FALSE;
        const RECT r = CRect(0, 0, w->client.Width(), w->client.Height());
        FillRect(dc, &r, brush);
        return TRUE;
    }
    case WM_GETDLGCODE: return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace uiwin

BOOL EndDialog(HWND dialog, INT_PTR result) {
    WindowData* w = Find(dialog);
    if (!w) return FALSE;
    if (CWnd* wnd = w->wnd; wnd && wnd->IsKindOf(RUNTIME_CLASS(CDialog))) {
        static_cast<CDialog*>(wnd)->EndModalLoop(int(result));
    }
    return TRUE;
}

LONG GetDialogBaseUnits() {
    const CSize u = DialogBaseUnits(L"MS Shell Dlg", 8);
    return MAKELONG(UINT(u.cx), UINT(u.cy));
}

// Uses the base units stored when the dialog was created, so the result matches its controls
// without measuring the font again. Windows not made from a template are refused.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
    WindowData* w = Find(dialog);
    if (!w || !rect || !w->dialog) return FALSE;
    *rect = ToPixels(w->baseUnits, CRect(*rect));
    return TRUE;
}

// ---- CDialog ----

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
    ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    // Destroyed here while the object is still a CDialog. The derived parts are already gone, so
    // their overrides no longer see the messages this causes.
    if (m_hWnd) ::DestroyWindow(m_hWnd);
}

// The result of OnInitDialog becomes the answer to WM_INITDIALOG: FALSE tells CreateFromTemplate
// that the dialog has placed the focus itself.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog() {
    // Copies members into the controls, so a derived class should set its members before calling
    // this base version.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // Reads the controls back into the members; if that fails the dialog stays open with its
    // content.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) {
    // Only a modal dialog has a loop to end. A modeless one is merely hidden, and its window lives
    // on until it is destroyed.
    if (m_bModal) EndModalLoop(result);
    else if (m_hWnd) ::ShowWindow(m_hWnd, SW_HIDE);
}

void CDialog::SetDefID(UINT id) { SendMessage(DM_SETDEFID, id, 0); }
DWORD CDialog::GetDefID() const { return DWORD(SendMessage(DM_GETDEFID, 0, 0)); }
void CDialog::NextDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), 1);
}
void CDialog::MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }

// Builds the window and its controls, then sends WM_INITDIALOG. Handlers run at many points and
// may destroy the dialog, so the window is looked up again after them, and false is returned once
// it is gone.
bool CDialog::CreateFromTemplate(const DialogTemplate& tpl, HWND parent) {
    const CSize units = DialogBaseUnits(tpl.fontFace, tpl.fontPointSize, tpl.fontWeight, tpl.fontItalic);
    const HFONT font = TemplateFont(tpl.fontFace, tpl.fontPointSize, tpl.fontWeight, tpl.fontItalic);
    // Created hidden so that it does not appear half built. Later tests for WS_VISIBLE therefore
    // read tpl.style and not this copy.
    DWORD style = tpl.style & ~WS_VISIBLE;
    DWORD exStyle = tpl.exStyle;
    if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
    // Lets the tab search of an enclosing dialog descend into this one.
    if (style & DS_CONTROL) exStyle |= WS_EX_CONTROLPARENT;
    const CRect client = ToPixels(units, CRect(tpl.x, tpl.y, tpl.x + tpl.cx, tpl.y + tpl.cy));
    CRect r(0, 0, client.Width(), client.Height());
    // The template gives the client size, so frame and caption are added around it. Only the size
    // is taken from the result; the position comes from the unadjusted rectangle.
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    const CSize size = r.Size();
    CPoint at(client.left, client.top);
    // Template positions count from the parent's client area. A child window uses them directly,
    // while a top-level one needs screen coordinates.
    if (!(style & WS_CHILD) && parent) {
        const CRect pc = ClientScreenRectOf(parent);
        at.Offset(pc.left, pc.top);
    }
    const bool center = (style & DS_CENTER) != 0;
    const CString cls = tpl.className.IsEmpty() ? CString(L"#32770") : tpl.className;
    if (!CreateEx(exStyle, cls, tpl.caption, style, at.x, at.y, size.cx, size.cy, parent, nullptr)) return false;
    WindowData* w = Find(m_hWnd);
    if (!w) return false;
    // Set before the controls and WM_INITDIALOG, so key handling recognises the dialog and
    // MapDialogRect already works in OnInitDialog.
    w->dialog = true;
    w->baseUnits = units;
    // Kept apart from m_hWnd so the checks below have a fixed handle to look up even if the window
    // is destroyed on the way.
    const HWND self = m_hWnd;
    ::SendMessage(self, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Controls are created in template order, which also gives the tab order and the extent of the
    // WS_GROUP groups.
    for (const DialogItemTemplate& item : tpl.items) {
        const CRect pr = ToPixels(units, CRect(item.x, item.y, item.x + item.cx, item.y + item.cy));
        const HWND h = ::CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className, item.text, item.style | WS_CHILD,
                                        pr.left, pr.top, pr.Width(), pr.Height(), self,
                                        reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), nullptr, nullptr);
        // Creating a control may run code that destroys the dialog; this must be checked before
        // the handle is used again.
        if (!Find(self)) return false;
        if (!h) {
            // A control that cannot be made fails the dialog, as on the platform.
            if (!(tpl.style & DS_NOFAILCREATE)) {
                ::DestroyWindow(self);
                return false;
            }
            // With DS_NOFAILCREATE the missing control is skipped and the dialog goes on without
            // it.
            continue;
        }
        ::SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    const HWND first = ::GetNextDlgTabItem(self, nullptr, FALSE);
    // Done before WM_INITDIALOG, so a position chosen in OnInitDialog is not overwritten.
    if (center && !(style & WS_CHILD)) CenterWindow();
    const LRESULT focusFirst = ::SendMessage(self, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0);
    if (!(w = Find(self))) return false;
    // The focus is only noted here; WM_ACTIVATE and WM_SETFOCUS apply it once the dialog is shown.
    // The handler may have removed the control, hence the second lookup.
    if (focusFirst && first && Find(first)) w->savedFocus = first;
    // A modal dialog is left hidden because DoModal shows it, unless OnInitDialog has already
    // ended it.
    if ((tpl.style & WS_VISIBLE) && !m_bModal) {
        ::ShowWindow(self, SW_SHOWNORMAL);
        if (focusFirst && first && Find(first) && (tpl.style & WS_CHILD) == 0) ::SetFocus(first);
    }
    return true;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    const DialogTemplate* tpl = FindDialogTemplate(templateId);
    if (!tpl) return FALSE;
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    return CreateIndirect(*tpl, parent);
}

BOOL CDialog::CreateIndirect(const DialogTemplate& tpl, CWnd* parent) {
    // Set before creation, since it decides both whether CreateFromTemplate shows the window and
    // what EndDialog does.
    m_bModal = false;
    HWND p = parent ? parent->m_hWnd : nullptr;
    return CreateFromTemplate(tpl, p) ? TRUE : FALSE;
}

// Returns -1 if the template is unknown, the object already has a window, or creation fails.
// Otherwise it blocks until the dialog ends and returns its result.
INT_PTR CDialog::DoModal() {
    const DialogTemplate* found = FindDialogTemplate(m_nIDTemplate);
    if (!found || m_hWnd) return -1;
    // Copied because handlers run while the dialog is up and may register the same id again.
    const DialogTemplate tpl = *found;
    // Logged before creation, so an attempt that fails to create its window is in the log too.
    ModalLog().push_back(m_nIDTemplate);
    HWND hint = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetActiveWindow();
    const HWND owner = hint ? TopLevelOf(hint) : nullptr;
    bool enableOwner = false;
    // The owner is enabled again only if this call disabled it. An owner that an outer modal
    // dialog had already disabled stays disabled afterwards.
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        enableOwner = true;
    }
    m_bModal = true;
    // Raised before creation so that EndDialog works from OnInitDialog; the dialog is then neither
    // shown nor run.
    m_bInModalLoop = true;
    m_nModalResult = -1;
    DialogTemplate modal = tpl;
    // A modal dialog is top-level even when its template describes a child.
    modal.style &= ~WS_CHILD;
    const bool made = CreateFromTemplate(modal, owner);
    const HWND self = m_hWnd;
    if (made && Find(self)) {
        if (m_bInModalLoop) {
            ::ShowWindow(self, SW_SHOWNORMAL);
            State().modal.push_back(self);
            // Painted before the driver looks at it.
            PumpMessages();
            if (m_bInModalLoop && Find(self)) {
                // The driver acts in place of the user. If it ends the dialog, the loop below is
                // never entered; if not, the dialog runs on as usual.
                if (DialogDriver driver = FindDriver(m_nIDTemplate, GetRuntimeClass())) driver(*this);
            }
            if (m_bInModalLoop && Find(self)) RunModalLoop();
            // Still set if the window vanished or the loop returned without a result, so the
            // dialog ends as cancelled.
            if (m_bInModalLoop) EndDialog(IDCANCEL);
            auto& stack = State().modal;
            auto it = std::find(stack.rbegin(), stack.rend(), self);
            // The search runs from the top of the stack to find the latest entry. A reverse
            // iterator's base() points one past its element, so one more step is needed to erase
            // the right one.
            if (it != stack.rend()) stack.erase(std::next(it).base());
        }
        // The order matters: hide, enable the owner, activate it, and only then destroy.
        // Destroying the active dialog while its owner is still disabled could hand activation to
        // an unrelated window.
        if (Find(self)) ::SetWindowPos(self, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    } else {
        m_nModalResult = -1;
    }
    if (enableOwner && Find(owner)) ::EnableWindow(owner, TRUE);
    // Activates the owner only if this dialog was active or nothing was, so activation is not
    // taken from a window the user has moved to.
    if (owner && Find(owner) && (::GetActiveWindow() == self || !::GetActiveWindow())) ::SetActiveWindow(owner);
    if (m_hWnd) DestroyWindow();
    m_bModal = false;
    m_bInModalLoop = false;
    return m_nModalResult;
}

// ---- CDialogEx ----

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDialogEx::~CDialogEx() {
    if (m_brBack) DeleteObject(m_brBack);
}

void CDialogEx::SetBackgroundColor(COLORREF colour, BOOL repaint) {
    // The dialog owns the brush, so the old one is freed before it is replaced. Without a repaint
    // the new colour shows only when the window is next painted.
    if (m_brBack) DeleteObject(m_brBack);
    m_brBack = CreateSolidBrush(colour);
    if (repaint && m_hWnd) Invalidate();
}

BOOL CDialogEx::OnEraseBkgnd(CDC* dc) {
    if (!m_brBack || !dc) return CDialog::OnEraseBkgnd(dc);
    CRect r;
    GetClientRect(&r);
    FillRect(dc->m_hDC, &r, m_brBack);
    return TRUE;
}

HBRUSH CDialogEx::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    // Static controls share the dialog's brush and draw text transparently, so no box of another
    // colour shows behind it. Other control types keep their default colours. The returned brush
    // still belongs to the dialog.
    if (m_brBack && (ctlColor == CTLCOLOR_DLG || ctlColor == CTLCOLOR_STATIC)) {
        if (dc) dc->SetBkMode(TRANSPARENT);
        return m_brBack;
    }
    return CDialog::OnCtlColor(dc, wnd, ctlColor);
}
