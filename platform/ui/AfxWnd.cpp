// Command targets, message maps and their routing, reflection, the window
// object's members, deferred deletion, modal loops, the wait cursor and data
// exchange.

#include "platform/ui/AfxWnd.h"

#include "platform/draw/DC.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cwchar>
#include <mutex>
#include <set>

#include "platform/base/MessageBox.h"
#include "platform/ui/AfxMenu.h"
#include "platform/ui/UiTest.h"
#include "platform/ui/WindowState.h"

using namespace uiwin;

namespace uiwin {
// Slot for the object whose window is being created. CreateEx fills it before ::CreateWindowEx and
// reads it afterwards to learn whether a window took the object over.
CWnd*& PendingAttach();
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

// ---- maps ----

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The table holds just its terminator: a null pfn ends FindEntry's inner loop.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    // The null base getter ends the walk up the class chain, so a message nobody claims falls out
    // of FindEntry as null.
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id) {
    // Walks from the most derived map to the base maps, so an entry of a derived class hides a
    // base entry for the same message, code and id. Within one map the first match wins.
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
            // Codes are compared as 16 bits because packing them with MAKELONG drops the upper
            // half. A notification code of -12 is 0xFFFFFFF4 in a map entry but arrives as 0xFFF4,
            // and both must match.
            if (e->nMessage != message || WORD(e->nCode) != WORD(code)) continue;
            // An entry covers nID to nLastID; a last id below the first means a single id. 100 to
            // 105 accepts 103, while 100 with a last id of 0 accepts 100 alone.
            if (id < e->nID || id > std::max(e->nID, e->nLastID)) continue;
            return e;
        }
    }
    return nullptr;
}

// Looks up the handler in this object's maps and runs it. The high word of nCode is the message
// and the low word the notification code; a high word of 0 stands for WM_COMMAND.
// ReflectChildNotify and OnNotify pack their calls this way.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    UINT message = 0;
    UINT code = UINT(nCode);
    // The update code is kept whole and not split, so no message number is read out of it; it is
    // looked up under WM_COMMAND like a command.
    if (nCode != CN_UPDATE_COMMAND_UI) {
        message = HIWORD(UINT(nCode));
        code = LOWORD(UINT(nCode));
    }
    if (message == 0) message = WM_COMMAND;
    const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, code, nID);
    if (!e) return FALSE;
    // With pHandlerInfo the call is only a question: it names the target and returns without
    // running the handler. DoUpdate depends on this to test for a command handler.
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        return TRUE;
    }
    AFX_MSGCALL call;
    call.message = message;
    call.nID = nID;
    call.pExtra = pExtra;
    // A handler that returns false counts as not having handled the message, so the caller goes on
    // to its next candidate.
    return e->pfn(this, call) ? TRUE : FALSE;
}

void CCmdTarget::BeginWaitCursor() { AfxBeginWaitCursor(); }
void CCmdTarget::EndWaitCursor() { AfxEndWaitCursor(); }
void CCmdTarget::RestoreWaitCursor() {
    // Sets the cursor again without touching the count, for use after something else changed the
    // cursor during a wait.
    if (AfxGetWaitCursorCount() > 0) SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

// ---- update UI ----

void CCmdUI::Enable(BOOL on) {
    // Set even when there is neither a menu nor a control, since DoUpdate reads it to know that
    // the handler has decided.
    m_bEnableChanged = true;
    // Menu items are addressed by position, so m_nIndex must be the item's place in m_pMenu. With
    // m_pSubMenu set the item is left as it is.
    if (m_pMenu && !m_pSubMenu) ::EnableMenuItem(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    if (m_pOther) {
        // A control that loses its enabling while focused gives the focus on.
        if (!on && ::GetFocus() == m_pOther->m_hWnd) {
            // A zero wParam with a FALSE lParam asks for the next control. It is sent before the
            // disabling, because a disabled control that still held the focus would leave the
            // keyboard without a target.
            if (HWND parent = ::GetParent(m_pOther->m_hWnd)) ::SendMessage(parent, WM_NEXTDLGCTL, 0, FALSE);
        }
        m_pOther->EnableWindow(on);
    }
}

void CCmdUI::SetCheck(int check) {
    // A menu item knows only checked or not, so any non-zero value checks it. The control below
    // gets the value unchanged, so 2 still reaches a three-state button as indeterminate.
    if (m_pMenu && !m_pSubMenu) ::CheckMenuItem(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    if (m_pOther) m_pOther->SendMessage(BM_SETCHECK, WPARAM(check), 0);
}

void CCmdUI::SetRadio(BOOL on) { SetCheck(on ? 1 : 0); }

void CCmdUI::SetText(LPCTSTR text) {
    if (m_pMenu && !m_pSubMenu) {
        // Modifying an item replaces its flags. The grey, disabled and checked bits are read first
        // and merged back, or a new text would enable a greyed item again.
        const UINT state = ::GetMenuState(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION);
        ::ModifyMenu(m_pMenu->m_hMenu, m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)), m_nID, text);
    }
    if (m_pOther) m_pOther->SetWindowText(text);
}

// Asks the target's update handler to set the state through this object, then falls back on
// whether the command itself has a handler. The result tells whether an update handler ran, not
// whether the item ended up enabled.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
    if (!target) return FALSE;
    // Cleared for each call, so that the test below sees only what this target's handler did.
    m_bEnableChanged = false;
    m_bContinueRouting = false;
    const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // The fallback applies only when no update handler took part and nobody called Enable; an
    // explicit decision is never overridden.
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        // Passing info makes this a query, so the command does not run. A button whose id has no
        // command handler in the target is greyed here.
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}

// ---- the window object ----

static void RegisterLive(const CWnd* wnd, bool alive);

CWnd::CWnd() { RegisterLive(this, true); }

// A temporary wrapper only borrows the handle: the window's data does not point back to it, and
// its destructor leaves the window alone.
CWnd::CWnd(HWND hwnd) : m_hWnd(hwnd), m_bTemporary(true) { RegisterLive(this, true); }

CWnd::~CWnd() {
    // Unregistered before anything else, so that IsLive in DeferredDelete already answers false
    // once deletion has begun.
    RegisterLive(this, false);
    // A temporary does not own its window and must not destroy it.
    if (m_bTemporary) return;
    if (m_hWnd) {
        // The handle is saved because WM_NCDESTROY clears m_hWnd during the destruction. At this
        // point the derived parts of the object are gone, so messages sent now reach CWnd's own
        // virtuals; DeferredDelete destroys the window earlier for that reason.
        const HWND h = m_hWnd;
        ::DestroyWindow(h);
        // A window of another procedure keeps living; it no longer names us.
        if (WindowData* w = Find(h); w && w->wnd == this) w->wnd = nullptr;
        m_hWnd = nullptr;
    }
}

// Counts the handler frames now running on the object. Handlers nest when one sends a message to
// its own window, and the object must outlive all of them.
CWnd::FrameGuard::FrameGuard(CWnd* w) : wnd(w) { ++wnd->m_nMsgDepth; }

CWnd::FrameGuard::~FrameGuard() {
    // An inner frame leaves the work to the outermost one, which still uses the object.
    if (--wnd->m_nMsgDepth > 0) return;
    // The last handler frame of the object is gone: what waited for it runs now.
    if (wnd->m_bDeleteWhenDone) {
        // Deletion comes before the pending PostNcDestroy, and nothing may touch wnd afterwards.
        delete wnd;
        return;
    }
    if (wnd->m_bPendingNcDestroy) {
        // Cleared before the call, because PostNcDestroy may delete the object and the flag could
        // not be written afterwards.
        wnd->m_bPendingNcDestroy = false;
        wnd->PostNcDestroy();  // may delete the object
    }
}

namespace {
// Objects alive now, so that a deletion that may already have happened is not repeated.
std::mutex& LiveLock() {
    // Allocated once and never freed, like the set below, so that windows with static storage can
    // still unregister while the program shuts down.
    static auto* lock = new std::mutex();
    return *lock;
}
// Callers hold LiveLock while they use the set.
std::set<const CWnd*>& Live() {
    static auto* live = new std::set<const CWnd*>();
    return *live;
}
// Compares the address only and never follows the pointer, so it may be asked about an object that
// has already been deleted.
bool IsLive(const CWnd* wnd) {
    std::lock_guard<std::mutex> guard(LiveLock());
    return Live().count(wnd) != 0;
}
}  // namespace

// Deletes a window object that may have handlers on the stack: with none running it goes at once,
// otherwise when the outermost FrameGuard ends.
void DeferredDelete(CWnd* wnd) {
    if (!wnd) return;
    // Destroyed now with every handler of its class; deleted by the last frame out.
    wnd->m_bDeleteWhenDone = true;
    // With no handler running, this call can already delete the object: the frame that handles
    // WM_NCDESTROY is then the outermost one and sees the flag set above.
    if (wnd->m_hWnd) wnd->DestroyWindow();
    // IsLive has to come first, since m_nMsgDepth of a deleted object must not be read. A depth
    // above 0 leaves the deletion to FrameGuard.
    if (IsLive(wnd) && wnd->m_nMsgDepth == 0) delete wnd;
}

static void RegisterLive(const CWnd* wnd, bool alive) {
    std::lock_guard<std::mutex> guard(LiveLock());
    if (alive) Live().insert(wnd);
    else Live().erase(wnd);
}

// The window procedure of every window that has a CWnd object. It records the message, lets the
// object handle it, and on WM_NCDESTROY separates object and handle.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowData* w = Find(hwnd);
    CWnd* wnd = w ? w->wnd : nullptr;
    // Without an object, for instance after Detach, the window gets default processing only.
    if (!wnd) return ::DefWindowProc(hwnd, message, wParam, lParam);
    // Declared before sentGuard and so destroyed after it: the message is off the stack before the
    // object may be deleted.
    CWnd::FrameGuard guard(wnd);
    ThreadState& st = State();
    MSG current;
    current.hwnd = hwnd;
    current.message = message;
    current.wParam = wParam;
    current.lParam = lParam;
    // The stack entry is what Default, GetCurrentMessage and the reflection calls work from, so
    // each message needs its own entry while its handler runs.
    st.sent.push_back(current);
    // Pops in a destructor so that the stack stays balanced when a handler throws.
    struct SentGuard {
        ~SentGuard() { State().sent.pop_back(); }
    } sentGuard;
    const LRESULT r = wnd->WindowProc(message, wParam, lParam);
    // The last message a window receives; after it the handle is of no more use to the object.
    if (message == WM_NCDESTROY) {
        // The object lets go of the handle; PostNcDestroy waits for the outermost handler.
        if (WindowData* d = Find(hwnd)) {
            // Only this object's link is cleared, since a handler may have detached it or attached
            // another object in the meantime.
            if (d->wnd == wnd) d->wnd = nullptr;
            // A subclassed control gets its previous procedure back, because this one has no
            // object to pass messages to any more.
            if (d->proc == AfxWndProc && wnd->m_pfnSuper) d->proc = wnd->m_pfnSuper;
        }
        wnd->m_hWnd = nullptr;
        // Only noted here. The guard of the outermost frame calls PostNcDestroy, as that call may
        // delete the object while inner handlers still need it.
        wnd->m_bPendingNcDestroy = true;
    }
    return r;
}

// Returns only an attached object and never makes a temporary one; null means the window has no
// object of its own.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    WindowData* w = Find(hwnd);
    return w ? w->wnd : nullptr;
}

// The attached object if there is one, else a temporary wrapper. Null comes back only for a null
// or unknown handle.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    WindowData* w = Find(hwnd);
    if (!w) return nullptr;
    if (w->wnd) return w->wnd;
    // One wrapper is kept per handle and reused. The map owns it, so callers must not delete it.
    auto& temp = State().temporary[hwnd];
    if (!temp) temp = std::make_unique<CWnd>(hwnd);
    return temp.get();
}

BOOL CWnd::Attach(HWND hwnd) {
    WindowData* w = Find(hwnd);
    // Refuses an unknown window, a window that already has an object, and an object that already
    // has a window; the link is strictly one to one.
    if (!w || w->wnd || m_hWnd) return FALSE;
    w->wnd = this;
    m_hWnd = hwnd;
    // The temporary wrapper is dropped, so pointers that FromHandle gave out earlier for this
    // handle become invalid.
    State().temporary.erase(hwnd);
    return TRUE;
}

// Separates object and window while the window lives on. Its procedure is not restored here;
// UnsubclassWindow does that first.
HWND CWnd::Detach() {
    const HWND h = m_hWnd;
    if (WindowData* w = Find(h); w && w->wnd == this) w->wnd = nullptr;
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd)) return FALSE;
    // Runs with m_hWnd set but before the procedure changes, so messages sent from the hook still
    // go to the old procedure.
    PreSubclassWindow();
    // Looked up again because the hook may have destroyed the window.
    WindowData* w = Find(hwnd);
    if (!w) return FALSE;
    const WNDPROC old = w->proc;
    // A window that already runs on AfxWndProc keeps m_pfnSuper as it was. Stored as its own super
    // procedure, AfxWndProc would be called again by DefWindowProc without end.
    if (old != AfxWndProc) {
        m_pfnSuper = old;
        w->proc = AfxWndProc;
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent) return FALSE;
    const HWND item = ::GetDlgItem(parent->m_hWnd, int(id));
    return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    // The procedure goes back before Detach, which clears the handle this lookup needs.
    if (WindowData* w = Find(m_hWnd); w && w->proc == AfxWndProc && m_pfnSuper) w->proc = m_pfnSuper;
    m_pfnSuper = nullptr;
    return Detach();
}

// Last chance to change the creation data. An override that returns FALSE makes CreateEx give up
// before any window exists.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) cs.lpszClass = AFX_WND_CLASS;
    return TRUE;
}

void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void*) {
    // WS_CHILD is added whatever the caller passes, and the unnamed last argument is ignored: the
    // window gets a null creation parameter.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, nullptr);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
    // Turns the edges into a position and a size: left 10, top 20, right 110, bottom 70 becomes x
    // 10, y 20, width 100, height 50. The id travels in the menu argument, as usual for child
    // windows.
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU idOrMenu, LPVOID param) {
    // An object that already has a window is refused without PostNcDestroy, since that window is
    // still in use.
    if (m_hWnd) return FALSE;
    CREATESTRUCT cs{};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = LONG(style);
    cs.x = x;
    cs.y = y;
    cs.cx = cx;
    cs.cy = cy;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs)) {
        // PostNcDestroy runs on failure too, so a class that deletes itself there is cleaned up.
        // The caller must not use such an object after FALSE.
        PostNcDestroy();
        return FALSE;
    }
    // Set right before the creation, so that the first message of the new window can find its
    // object.
    PendingAttach() = this;
    const HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                    cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // The slot still naming this object means that no window claimed it.
    if (PendingAttach() == this) {
        // Failed before any message reached the object.
        PendingAttach() = nullptr;
        // No WM_NCDESTROY will come for this object, so its final clean-up is called directly.
        PostNcDestroy();
        return FALSE;
    }
    // A null handle here means the creation failed after the object was attached. Clean-up then
    // belongs to WM_NCDESTROY and the object may be gone, so only the local handle is looked at.
    return h ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// ---- dispatch ----

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The maps come first; what they do not handle goes to the default procedure, and its answer
    // becomes the result.
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed window falls back on the procedure it had before, which holds the control's
    // built-in behaviour.
    if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Gives the message now being handled to the default procedure. It works from the message stack,
// so it belongs inside a handler; with no message in progress it returns 0.
LRESULT CWnd::Default() {
    const auto& sent = State().sent;
    if (sent.empty()) return 0;
    // Copied, because nested messages change the stack while the default procedure runs.
    const MSG m = sent.back();
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// Never null: outside a handler it points to a blank message of the thread. The pointer is good
// only while the current message stays on the stack.
const MSG* CWnd::GetCurrentMessage() {
    const auto& sent = State().sent;
    static thread_local MSG none;
    return sent.empty() ? &none : &sent.back();
}

// The colour messages are consecutive, so two bounds cover them and the distance from the first
// one gives the control kind.
static bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// The child that a message to its parent concerns.
static HWND ChildOfMessage(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null answer means that there is no child to offer the message to, as with a command from a
    // menu.
    switch (message) {
    case WM_COMMAND: return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY: return lParam ? reinterpret_cast<NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_DRAWITEM: {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // For a menu item, hwndItem holds a menu and not a window, so it must not be taken for a
        // child.
        return d && d->CtlType != ODT_MENU ? d->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // This structure carries no window handle, so the child is found by its id.
        return m && m->CtlType != ODT_MENU ? ::GetDlgItem(parent, int(m->CtlID)) : nullptr;
    }
    case WM_COMPAREITEM: return lParam ? reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_DELETEITEM: return lParam ? reinterpret_cast<DELETEITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_HSCROLL: case WM_VSCROLL: return reinterpret_cast<HWND>(lParam);
    default:
        if (IsCtlColor(message)) return reinterpret_cast<HWND>(lParam);
        (void)wParam;
        return nullptr;
    }
}

static BOOL ReflectTo(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Only attached objects have handlers of their own; making a temporary wrapper here would
    // serve nothing.
    CWnd* c = CWnd::FromHandlePermanent(child);
    if (!c) return FALSE;
    LRESULT local = 0;
    return c->OnChildNotify(message, wParam, lParam, pResult ? pResult : &local);
}

// Offers the message the parent is handling to the child. It reads the top of the stack, so it
// must run inside that handler.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* pResult) {
    const auto& sent = State().sent;
    if (sent.empty()) return FALSE;
    const MSG m = sent.back();
    return ReflectTo(child, m.message, m.wParam, m.lParam, pResult);
}

// Like ReflectLastMsg, but for this object itself: the current message is treated as if the parent
// had passed it on.
BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult) {
    const auto& sent = State().sent;
    if (sent.empty()) return FALSE;
    const MSG m = sent.back();
    LRESULT local = 0;
    return OnChildNotify(m.message, m.wParam, m.lParam, pResult ? pResult : &local);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // A reflected call does not come through the child's AfxWndProc. Without this guard its depth
    // could be 0, and a DeferredDelete in the handler would free the object while it is still
    // running.
    FrameGuard guard(this);
    LRESULT local = 0;
    if (!pResult) pResult = &local;
    switch (message) {
    case WM_COMMAND:
        // Reflected handlers are looked up with id 0, as the control itself is the target. An
        // edit's change code 0x300 travels in the low word, WM_REFLECT_BASE + WM_COMMAND in the
        // high word.
        return OnCmdMsg(0, MAKELONG(HIWORD(wParam), WM_REFLECT_BASE + WM_COMMAND), nullptr, nullptr);
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // The handler writes its answer through this structure straight into pResult.
        AFX_NOTIFY notify{pResult, hdr};
        return OnCmdMsg(0, MAKELONG(hdr->code, WM_REFLECT_BASE + WM_NOTIFY), &notify, nullptr);
    }
    case WM_DRAWITEM: case WM_MEASUREITEM: case WM_COMPAREITEM: case WM_DELETEITEM: case WM_HSCROLL: case WM_VSCROLL: {
        // These go directly to the map and not through OnCmdMsg, because the handler needs the
        // full wParam and lParam.
        const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_REFLECT_BASE + message, 0, 0);
        if (!e) return FALSE;
        AFX_MSGCALL call;
        call.message = message;
        call.wParam = wParam;
        call.lParam = lParam;
        // A handler that declines leaves *pResult untouched, so the caller can go on to the
        // default.
        if (!e->pfn(this, call)) return FALSE;
        *pResult = call.result;
        return TRUE;
    }
    default:
        if (IsCtlColor(message)) {
            // One map entry serves all colour messages; nID below tells them apart.
            const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
            if (!e) return FALSE;
            AFX_MSGCALL call;
            call.message = message;
            call.wParam = wParam;
            call.lParam = lParam;
            // The kind counts from the message box: WM_CTLCOLORSTATIC 0x138 less WM_CTLCOLORMSGBOX
            // 0x132 gives 6.
            call.nID = message - WM_CTLCOLORMSGBOX;
            if (!e->pfn(this, call) || !call.result) return FALSE;  // no brush: the parent decides
            *pResult = call.result;
            return TRUE;
        }
        return FALSE;
    }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const HWND control = reinterpret_cast<HWND>(lParam);
    int code = HIWORD(wParam);
    // No control handle means a menu or an accelerator. The high word is then only the source of
    // the command, so it is replaced by CN_COMMAND and both sources find the same handler.
    if (!control) {
        code = CN_COMMAND;
    } else {
        // A command that names this window itself as the control is left to default processing.
        if (control == m_hWnd) return FALSE;
        // The control has the first chance at its own notification.
        if (ReflectTo(control, WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
    }
    // Reached when the control's own class did not take the notification; the parent's map decides
    // by id and code.
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr) return FALSE;
    (void)wParam;
    // The sender has the first chance. A notification that comes from this very window is not
    // reflected, since it is already where it belongs.
    if (hdr->hwndFrom && hdr->hwndFrom != m_hWnd && ReflectTo(hdr->hwndFrom, WM_NOTIFY, wParam, lParam, pResult)) return TRUE;
    AFX_NOTIFY notify{pResult, hdr};
    return OnCmdMsg(UINT(hdr->idFrom), MAKELONG(hdr->code, WM_NOTIFY), &notify, nullptr);
}

// Tries the ways a message can be handled, in order: commands, notifications, the wait cursor,
// this class's map, and last the child it concerns. FALSE sends it on to DefWindowProc.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        // Commands and notifications end here either way. Their reflection happens inside
        // OnCommand and OnNotify, before the parent's own handlers.
        if (!OnCommand(wParam, lParam)) return FALSE;
        *pResult = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        if (!lParam || !OnNotify(wParam, lParam, &result)) return FALSE;
        *pResult = result;
        return TRUE;
    }
    // During a wait the hourglass wins over every handler of the class, and TRUE ends the cursor
    // search.
    if (message == WM_SETCURSOR && AfxGetWaitCursorCount() > 0) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        *pResult = TRUE;
        return TRUE;
    }
    const AFX_MSGMAP* map = GetMessageMap();
    const AFX_MSGMAP_ENTRY* e = nullptr;
    AFX_MSGCALL call;
    call.message = message;
    call.wParam = wParam;
    call.lParam = lParam;
    if (IsCtlColor(message)) {
        // All colour messages are mapped under WM_CTLCOLOR, with nID carrying the kind of control.
        e = FindEntry(map, WM_CTLCOLOR, 0, 0);
        call.nID = message - WM_CTLCOLORMSGBOX;
    } else {
        e = FindEntry(map, message, 0, 0);
    }
    // A handler may decline by returning false, which still gives the child below its chance.
    if (e && e->pfn(this, call)) {
        *pResult = call.result;
        return TRUE;
    }
    // Unhandled owner-draw, colour and scroll messages are offered to their child.
    if (HWND child = ChildOfMessage(m_hWnd, message, wParam, lParam); child && child != m_hWnd) {
        // For these messages the parent comes first and the child second, the reverse of commands
        // and notifications.
        switch (message) {
        case WM_DRAWITEM: case WM_MEASUREITEM: case WM_COMPAREITEM: case WM_DELETEITEM: case WM_HSCROLL: case WM_VSCROLL:
            if (ReflectTo(child, message, wParam, lParam, &result)) {
                *pResult = result;
                return TRUE;
            }
            break;
        default:
            if (IsCtlColor(message) && ReflectTo(child, message, wParam, lParam, &result)) {
                *pResult = result;
                return TRUE;
            }
            break;
        }
    }
    return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// ---- messages ----

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const { return ::SendMessage(m_hWnd, message, wParam, lParam); }
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const { return ::PostMessage(m_hWnd, message, wParam, lParam); }

static void SendToDescendants(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool deep) {
    // Each child gets the message before its own children do; without deep only the direct
    // children are reached.
    for (HWND child : GetChildWindows(hwnd)) {
        ::SendMessage(child, message, wParam, lParam);
        if (deep) SendToDescendants(child, message, wParam, lParam, deep);
    }
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep) {
    SendToDescendants(m_hWnd, message, wParam, lParam, deep != 0);
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) const {
    return AfxMessageBox(text ? text : L"", type, caption ? CString(caption) : CString(), this);
}

void CWnd::UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler) {
    for (HWND child : GetChildWindows(m_hWnd)) {
        const int id = ::GetDlgCtrlID(child);
        // Labels share IDC_STATIC and have no command of their own, so they are neither updated
        // nor disabled.
        if (id == 0 || id == IDC_STATIC) continue;
        CCmdUI state;
        state.m_nID = UINT(id);
        // A temporary wrapper is enough here, so controls without an object are updated as well.
        state.m_pOther = CWnd::FromHandle(child);
        state.DoUpdate(target, disableIfNoHandler);
    }
}

// ---- tree ----

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::SetParent(CWnd* newParent) { return FromHandle(::SetParent(m_hWnd, newParent ? newParent->m_hWnd : nullptr)); }
CWnd* CWnd::GetOwner() const { return FromHandle(::GetParent(m_hWnd)); }
void CWnd::SetOwner(CWnd* owner) {
    // Only a window that is not a child takes an owner here; a child's parent is left as it is.
    if (WindowData* w = Find(m_hWnd); w && !w->IsChild()) w->owner = owner ? owner->m_hWnd : nullptr;
}
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(TopLevelOf(m_hWnd)); }
CWnd* CWnd::GetParentOwner() const { return FromHandle(TopLevelOf(m_hWnd)); }
CWnd* CWnd::GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
CWnd* CWnd::GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
CWnd* CWnd::GetNextWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
// Hands out the raw handle, so no temporary wrapper is made.
void CWnd::GetDlgItem(int id, HWND* out) const {
    if (out) *out = ::GetDlgItem(m_hWnd, id);
}
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) { return int(::SetWindowLongPtr(m_hWnd, GWLP_ID, id)); }
BOOL CWnd::IsChild(const CWnd* window) const { return window && ::IsChild(m_hWnd, window->m_hWnd); }
CWnd* CWnd::ChildWindowFromPoint(POINT point) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, point)); }
CWnd* CWnd::ChildWindowFromPoint(POINT point, UINT flags) const { return FromHandle(::ChildWindowFromPointEx(m_hWnd, point, flags)); }
CWnd* CWnd::WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }
CWnd* CWnd::GetDesktopWindow() {
    // Built with the borrowing constructor, so its destruction at exit does not destroy the
    // desktop window.
    static CWnd desktop(::GetDesktopWindow());
    return &desktop;
}
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
CWnd* CWnd::GetNextDlgTabItem(CWnd* control, BOOL previous) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
}

// ---- styles ----

DWORD CWnd::GetStyle() const {
    // Read straight from the window's data; an unknown window gives 0, the same as one with no
    // style bits.
    WindowData* w = Find(m_hWnd);
    return w ? w->style : 0;
}

DWORD CWnd::GetExStyle() const {
    WindowData* w = Find(m_hWnd);
    return w ? w->exStyle : 0;
}

static BOOL ModifyStyleOf(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
    WindowData* w = Find(hwnd);
    if (!w) return FALSE;
    DWORD& style = index == GWL_STYLE ? w->style : w->exStyle;
    // Bits are removed first and then added, so a bit in both sets ends up set: 0x3 without 0x1
    // and with 0x4 becomes 0x6.
    const DWORD next = (style & ~remove) | add;
    // Nothing to change also means that the SetWindowPos call requested by flags is not made.
    if (next == style) return FALSE;
    if (index == GWL_STYLE) {
        // Visibility and enabling follow their own calls.
        const bool show = (next & WS_VISIBLE) != (style & WS_VISIBLE);
        const bool enable = (next & WS_DISABLED) != (style & WS_DISABLED);
        // The visible and disabled bits keep their old values here. EnableWindow and ShowWindow
        // below change them, so they find a real change to carry out.
        style = (next & ~(WS_VISIBLE | WS_DISABLED)) | (style & (WS_VISIBLE | WS_DISABLED));
        if (enable) ::EnableWindow(hwnd, (next & WS_DISABLED) ? FALSE : TRUE);
        if (show) ::ShowWindow(hwnd, (next & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    } else {
        style = next;
    }
    // Non-zero flags such as SWP_FRAMECHANGED are passed on, while size, position, z-order and
    // activation stay as they are.
    if (flags) ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

BOOL CWnd::ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT flags) { return ModifyStyleOf(hwnd, GWL_STYLE, remove, add, flags); }
BOOL CWnd::ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add, UINT flags) { return ModifyStyleOf(hwnd, GWL_EXSTYLE, remove, add, flags); }
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) { return ModifyStyleOf(m_hWnd, GWL_STYLE, remove, add, flags); }
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) { return ModifyStyleOf(m_hWnd, GWL_EXSTYLE, remove, add, flags); }

// ---- geometry ----

void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
// A rectangle is mapped as its two corner points, hence the count of 2; a null window stands for
// the screen.
void CWnd::ClientToScreen(LPRECT rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2); }
void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
void CWnd::ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2); }
void CWnd::MapWindowPoints(CWnd* to, LPRECT rect) const {
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<POINT*>(rect), 2);
}
void CWnd::MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const {
    ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, points, count);
}
void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
    ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}
BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const { return ::GetWindowPlacement(m_hWnd, placement); }
BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* placement) { return ::SetWindowPlacement(m_hWnd, placement); }
void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }

void CWnd::CenterWindow(CWnd* alternateOwner) {
    WindowData* w = Find(m_hWnd);
    if (!w) return;
    CRect area;
    // Without an alternate, a child is centred in its parent and any other window on its owner.
    HWND center = alternateOwner ? alternateOwner->m_hWnd : (w->IsChild() ? w->parent : w->owner);
    if (w->IsChild()) {
        ::GetClientRect(w->parent, &area);
        // A child's position counts in its parent's client coordinates, so the area of any other
        // window is converted from the screen first.
        if (center && center != w->parent) {
            area = ScreenRectOf(center);
            ::MapWindowPoints(nullptr, w->parent, reinterpret_cast<POINT*>(&area), 2);
        }
    } else {
        // A hidden or minimised owner gives no useful area, so the whole screen is used.
        area = center && ::IsWindowVisible(center) && !::IsIconic(center) ? ScreenRectOf(center) : GetScreenRect();
    }
    const CRect r = w->rect;
    // Half of the spare room goes to each side: a 300 wide window in an area from 0 to 800 starts
    // at 250.
    int x = area.left + (area.Width() - r.Width()) / 2;
    int y = area.top + (area.Height() - r.Height()) / 2;
    if (!w->IsChild()) {
        // Kept on the screen.
        const CRect screen = GetScreenRect();
        // The lower bound is applied last, so a window too large for the screen keeps its left
        // edge visible. With a 1000 wide screen at 0 and a 1200 wide window the inner step gives
        // at most -200 and the outer one 0.
        x = std::max(screen.left, std::min(x, screen.right - r.Width()));
        y = std::max(screen.top, std::min(y, screen.bottom - r.Height()));
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- state ----

BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsWindowEnabledChain() const {
    // Enabled only if the window and every parent above it are; one disabled ancestor is enough
    // for FALSE.
    for (HWND h = m_hWnd; h; h = ::GetAncestor(h, GA_PARENT))
        if (!::IsWindowEnabled(h)) return FALSE;
    return m_hWnd ? TRUE : FALSE;
}
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
void CWnd::SetWindowText(LPCTSTR text) { ::SetWindowText(m_hWnd, text); }

void CWnd::SetFont(CFont* font, BOOL redraw) {
    // A null font sends a zero handle, which by convention selects the system font.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? static_cast<HFONT>(*font) : nullptr), MAKELPARAM(redraw, 0));
}

CFont* CWnd::GetFont() const {
    const auto font = reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
    return font ? CFont::FromHandle(font) : nullptr;
}
int CWnd::GetWindowText(LPTSTR buffer, int maxCount) const { return ::GetWindowText(m_hWnd, buffer, maxCount); }
void CWnd::GetWindowText(CString& text) const { text = GetWindowTextOf(m_hWnd); }
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
void CWnd::SetDlgItemText(int id, LPCTSTR text) { ::SetDlgItemText(m_hWnd, id, text); }
int CWnd::GetDlgItemText(int id, CString& text) const {
    text = GetWindowTextOf(::GetDlgItem(m_hWnd, id));
    return text.GetLength();
}
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const { return ::GetDlgItemInt(m_hWnd, id, translated, isSigned); }
LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendDlgItemMessage(m_hWnd, id, message, wParam, lParam);
}
void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
void CWnd::SetRedraw(BOOL redraw) { ::SendMessage(m_hWnd, WM_SETREDRAW, WPARAM(redraw), 0); }
HICON CWnd::SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(::SendMessage(m_hWnd, WM_SETICON, WPARAM(big), reinterpret_cast<LPARAM>(icon)));
}

// ---- painting state ----

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT update, void* region, UINT flags) {
    return ::RedrawWindow(m_hWnd, update, static_cast<HRGN>(region), flags);
}
BOOL CWnd::GetUpdateRect(LPRECT rect, BOOL erase) { return ::GetUpdateRect(m_hWnd, rect, erase); }
void CWnd::ScrollWindow(int dx, int dy, LPCRECT scroll, LPCRECT clip) { ::ScrollWindow(m_hWnd, dx, dy, scroll, clip); }

// ---- scroll bars ----

BOOL CWnd::SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw) {
    // The platform call answers with a scroll position, where 0 is valid, so its result is not
    // used as success.
    if (!info) return FALSE;
    ::SetScrollInfo(m_hWnd, bar, info, redraw);
    return TRUE;
}
BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask) const {
    if (!info) return FALSE;
    // The caller's own fMask is overwritten by the mask argument.
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, bar, info);
}
int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
int CWnd::GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) { ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw); }
void CWnd::GetScrollRange(int bar, int* minPos, int* maxPos) const { ::GetScrollRange(m_hWnd, bar, minPos, maxPos); }
int CWnd::GetScrollLimit(int bar) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    if (!::GetScrollInfo(m_hWnd, bar, &si)) return 0;
    // The last position that still shows a full page: a maximum of 99 with a page of 10 gives 90.
    // A page of 0 takes nothing off.
    return si.nMax - std::max(int(si.nPage) - 1, 0);
}
void CWnd::ShowScrollBar(UINT bar, BOOL show) { ::ShowScrollBar(m_hWnd, int(bar), show); }
BOOL CWnd::EnableScrollBar(int bar, UINT arrows) { return ::EnableScrollBar(m_hWnd, UINT(bar), arrows); }
CScrollBar* CWnd::GetScrollBarCtrl(int) const { return nullptr; }

// ---- timers ----

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

// ---- data exchange ----

HWND CDataExchange::PrepareCtrl(int id) {
    const HWND h = ::GetDlgItem(m_pDlgWnd ? m_pDlgWnd->m_hWnd : nullptr, id);
    if (!h) Fail();
    // Remembered so that a later Fail can put the focus on the control whose text was refused.
    m_idLastControl = h;
    return h;
}

void CDataExchange::Fail() {
    // The focus moves only when reading from the controls; when filling them there is no input to
    // correct.
    if (m_bSaveAndValidate && m_idLastControl) ::SetFocus(m_idLastControl);
    // Fail never returns, so the DDX functions assign their value after it without a further
    // check.
    throw CUserException();
}

void CWnd::DoDataExchange(CDataExchange*) {}

// TRUE reads the controls into the members, FALSE fills the controls from them.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        // Members exchanged before the failing one keep their new values; there is no rollback.
        return FALSE;
    }
    return TRUE;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    // The exchange runs each time UpdateData is called, but a control can be attached only once,
    // so later passes do nothing.
    if (control.m_hWnd) return;
    const HWND h = pDX->PrepareCtrl(id);
    if (!control.SubclassWindow(h)) pDX->Fail();
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    const HWND h = pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate) value = GetWindowTextOf(h);
    else ::SetWindowText(h, value);
}

static bool ParseInteger(const CString& raw, bool allowSign, int64_t lo, int64_t hi, int64_t& out) {
    CString text(raw);
    text.Trim();
    const std::wstring s = std::as_const(text).str();
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+') && allowSign) negative = s[i++] == L'-';
    // Refuses an empty text and a sign standing alone.
    if (i >= s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        // Anything but a digit fails, including blanks and separators inside the number.
        if (s[i] < L'0' || s[i] > L'9') return false;
        v = v * 10 + (s[i] - L'0');
        // Stops long before v could overflow. One above hi is still let through because a negative
        // number may need it: 2147483648 passes here for -2147483648, and without the minus the
        // range check below refuses it.
        if (v > hi + 1) return false;
    }
    v = negative ? -v : v;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
    const HWND h = pDX->PrepareCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        ::SetWindowText(h, FormatString(L"%d", value));
        return;
    }
    int64_t v = 0;
    if (!ParseInteger(GetWindowTextOf(h), true, INT32_MIN, INT32_MAX, v)) {
        // The message comes before Fail, so the focus is set after the box has closed.
        AfxMessageBox(L"Please enter an integer.", MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    value = int(v);
}

void DDX_Text(CDataExchange* pDX, int id, UINT& value) {
    const HWND h = pDX->PrepareCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        ::SetWindowText(h, FormatString(L"%u", value));
        return;
    }
    int64_t v = 0;
    // No sign is allowed, so both -1 and +1 are refused.
    if (!ParseInteger(GetWindowTextOf(h), false, 0, UINT32_MAX, v)) {
        AfxMessageBox(L"Please enter a positive integer.", MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    value = UINT(v);
}

void DDX_Text(CDataExchange* pDX, int id, double& value) {
    const HWND h = pDX->PrepareCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        ::SetWindowText(h, FormatString(L"%.15g", value));
        return;
    }
    CString text = GetWindowTextOf(h);
    text.Trim();
    std::string s = text.ToUtf8();
    // std::from_chars does not accept a leading plus, so it is removed first.
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    // '.' whatever the locale.
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text has to be used up, which refuses 12abc. The finite check refuses inf and nan,
    // which from_chars would accept.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
        AfxMessageBox(L"Please enter a number.", MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    value = v;
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    const HWND h = pDX->PrepareCtrl(id);
    // The raw check state is exchanged, so a three-state button can yield 2.
    if (pDX->m_bSaveAndValidate) value = int(::SendMessage(h, BM_GETCHECK, 0, 0));
    else ::SendMessage(h, BM_SETCHECK, WPARAM(value), 0);
}

// ---- modal loops ----

int CWnd::RunModalLoop(DWORD) {
    m_bInModalLoop = true;
    ThreadState& st = State();
    // Kept in a local because m_hWnd becomes null if the window is destroyed inside the loop, and
    // the entry must still be found.
    const HWND self = m_hWnd;
    st.modal.push_back(self);
    // Headless, a loop never waits: it handles what is queued and returns.
    while (ContinueModal()) {
        // An empty queue ends the loop even when EndModalLoop was not called; the result is then
        // whatever m_nModalResult already held.
        if (PumpMessages() == 0) break;
    }
    auto& modal = State().modal;
    // Searched from the back so that the innermost entry goes when a window is listed twice.
    auto it = std::find(modal.rbegin(), modal.rend(), self);
    // Turns the reverse iterator into a forward one on the same element: in A, B, A the last A at
    // index 2 is erased.
    if (it != modal.rend()) modal.erase(std::next(it).base());
    return m_nModalResult;
}

BOOL CWnd::ContinueModal() { return m_bInModalLoop ? TRUE : FALSE; }

void CWnd::EndModalLoop(int result) {
    // Only records the result and clears the flag; the loop ends at its next ContinueModal check,
    // after the current pump returns.
    m_nModalResult = result;
    m_bInModalLoop = false;
}

// ---- the wait cursor ----

namespace {
// Number of waits begun and not yet ended; only the user interface thread changes it.
std::atomic<int> g_waitCount{0};
}

// On Linux the first thread of a process has a thread id equal to the process id, so the main
// thread is the interface thread.
bool IsUserInterfaceThread() { return pid_t(syscall(SYS_gettid)) == getpid(); }

void AfxBeginWaitCursor() {
    if (!IsUserInterfaceThread()) return;
    // Waits nest: each begin needs its own end before the arrow returns.
    ++g_waitCount;
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void AfxEndWaitCursor() {
    if (!IsUserInterfaceThread()) return;
    // An end without a begin is ignored, so the count never goes below 0.
    if (g_waitCount > 0) --g_waitCount;
    if (g_waitCount == 0) SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

// Other threads always see 0, so the cursor branch in OnWndMsg never acts for them.
int AfxGetWaitCursorCount() { return IsUserInterfaceThread() ? g_waitCount.load() : 0; }

// ---- default handlers ----

int CWnd::OnCreate(LPCREATESTRUCT) { return int(Default()); }
// The default handlers ignore their arguments and pass on the message as it was sent. An override
// that calls its base with other values does not change the default processing, but changes made
// through a pointer argument do count.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnSizing(UINT, LPRECT) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return BOOL(Default()); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT) {
    LRESULT r = 0;
    // The control may choose its own brush. A null brush counts as no choice, and the default then
    // supplies one.
    if (wnd && wnd->m_hWnd && ReflectLastMsg(wnd->m_hWnd, &r) && r) return reinterpret_cast<HBRUSH>(r);
    return reinterpret_cast<HBRUSH>(Default());
}
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
    if (dis && dis->CtlType != ODT_MENU && ReflectLastMsg(dis->hwndItem)) return;
    Default();
}
void CWnd::OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) {
    if (mis && mis->CtlType != ODT_MENU) {
        // The id is the only link to the control here, so the child is looked up before the
        // message is offered to it.
        if (HWND child = ::GetDlgItem(m_hWnd, id); child && ReflectLastMsg(child)) return;
    }
    Default();
}
int CWnd::OnCompareItem(int, LPCOMPAREITEMSTRUCT cis) {
    LRESULT r = 0;
    // The control's answer is the sort order itself, so 0 is a valid result and only the return
    // value of the reflection tells whether it was handled.
    if (cis && ReflectLastMsg(cis->hwndItem, &r)) return int(r);
    return int(Default());
}
void CWnd::OnDeleteItem(int, LPDELETEITEMSTRUCT dis) {
    if (dis && ReflectLastMsg(dis->hwndItem)) return;
    Default();
}
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
void CWnd::OnMouseLeave() { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return int(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return UINT(Default()); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
    // The cast relies on the CWnd part lying at the start of CScrollBar. A null bar means the
    // window's own scroll bar, which has no control to ask.
    if (bar && ReflectLastMsg(reinterpret_cast<CWnd*>(bar)->m_hWnd)) return;
    Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
    if (bar && ReflectLastMsg(reinterpret_cast<CWnd*>(bar)->m_hWnd)) return;
    Default();
}
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnParentNotify(UINT, LPARAM) { Default(); }
