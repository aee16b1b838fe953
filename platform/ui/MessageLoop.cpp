// Per-thread queues, posting from any thread, timers on the tick clock,
// get-message hooks, and the message pipeline every loop of ours runs.

#include <algorithm>
#include <chrono>
#include <cwctype>

#include "platform/base/Time.h"
#include "platform/ui/AfxWnd.h"
#include "platform/ui/UiTest.h"
#include "platform/ui/WindowState.h"

using namespace uiwin;

DWORD GetCurrentThreadId() { return CurrentThreadId(); }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    // All windows live in one process here, so the id is always 1, even for an unknown window.
    if (processId) *processId = 1;
    std::lock_guard<std::mutex> guard(TableLock());
    WindowData* w = FindLocked(hwnd);
    return w ? w->threadId : 0;
}

static void PushPosted(const std::shared_ptr<ThreadQueue>& q, const MSG& msg) {
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->posted.push_back(msg);
    }
    // Notified after the lock is released, so the woken thread does not run straight into it.
    q->wake.notify_all();
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = DWORD(GetTickCount64());
    std::shared_ptr<ThreadQueue> q;
    if (!hwnd) {
        // With no window the message goes to the calling thread's own queue.
        q = State().queue;
    } else {
        std::lock_guard<std::mutex> guard(TableLock());
        WindowData* w = FindLocked(hwnd);
        // A window that is gone, or going, takes nothing more.
        if (!w || w->destroying) return FALSE;
        // The shared pointer keeps the queue alive after the table lock is dropped, so PushPosted
        // takes the queue lock without holding both.
        q = w->queue;
    }
    PushPosted(q, msg);
    return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> q = QueueOfThread(threadId);
    if (!q) return FALSE;
    MSG msg;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = DWORD(GetTickCount64());
    PushPosted(q, msg);
    return TRUE;
}

// Quit is a flag on the queue, not a posted message, so TakeMessage reports it only when no posted
// message matches. A second call before then just replaces the exit code.
void PostQuitMessage(int exitCode) {
    auto q = State().queue;
    {
        std::lock_guard<std::mutex> guard(q->lock);
        q->quit = true;
        q->quitCode = exitCode;
    }
    q->wake.notify_all();
}

// ---- timers ----

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    ThreadState& st = State();
    if (hwnd) {
        WindowData* w = Find(hwnd);
        // The timer list belongs to the calling thread's state and is used without a lock, so only
        // the window's own thread may set its timers.
        if (!w || w->threadId != st.threadId) return 0;
    }
    // The platform's shortest interval.
    elapse = std::max<UINT>(elapse, 10);
    const uint64_t now = GetTickCount64();
    if (hwnd) {
        // A window timer with the same id is re-armed in place, with a fresh due time, rather than
        // added twice.
        for (Timer& t : st.timers)
            if (t.hwnd == hwnd && t.id == id) {
                t.elapse = elapse;
                t.due = now + elapse;
                t.proc = proc;
                // 0 means failure to the caller, so a timer whose id is 0 reports 1.
                return id ? id : 1;
            }
    } else {
        for (Timer& t : st.timers)
            if (!t.hwnd && t.id == id && id) {
                t.elapse = elapse;
                t.due = now + elapse;
                t.proc = proc;
                return id;
            }
        // Without a window, the caller's id counts only if it names an existing timer; otherwise a
        // new one is assigned, and that returned value is what KillTimer needs.
        id = st.nextTimerId++;
    }
    st.timers.push_back(Timer{hwnd, id, elapse, now + elapse, proc});
    return id ? id : 1;
}

// NextTimer makes WM_TIMER on demand instead of queueing it, so erasing the entry is enough to
// stop further ticks.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    ThreadState& st = State();
    const auto before = st.timers.size();
    st.timers.erase(std::remove_if(st.timers.begin(), st.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }),
                    st.timers.end());
    return st.timers.size() != before ? TRUE : FALSE;
}

// Builds a WM_TIMER for the timer that has been due longest; on a tie the one earlier in the list
// wins. A peek leaves the due time alone, so the same tick is found again.
static bool NextTimer(MSG* msg, bool remove) {
    ThreadState& st = State();
    const uint64_t now = GetTickCount64();
    Timer* best = nullptr;
    for (Timer& t : st.timers)
        if (t.due <= now && (!best || t.due < best->due)) best = &t;
    if (!best) return false;
    *msg = MSG();
    msg->hwnd = best->hwnd;
    msg->message = WM_TIMER;
    msg->wParam = best->id;
    // The callback travels in lParam, where DispatchMessage looks for it. A 100 ms timer due at
    // 1000 but removed at 1350 gives one message and is next due at 1450.
    msg->lParam = reinterpret_cast<LPARAM>(best->proc);
    msg->time = DWORD(now);
    // One message however late the loop is; the next falls due an interval from now.
    if (remove) best->due = now + best->elapse;
    return true;
}

// UINT64_MAX means there are no timers, which WaitForWork checks before subtracting.
static uint64_t NextTimerDue() {
    uint64_t due = UINT64_MAX;
    for (const Timer& t : State().timers) due = std::min(due, t.due);
    return due;
}

// ---- hooks ----

HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (!proc || kind != WH_GETMESSAGE) return nullptr;
    // Hooks are kept in the calling thread's state, so another thread's id is refused and 0 also
    // covers just this thread.
    if (threadId && threadId != CurrentThreadId()) return nullptr;
    static std::atomic<uintptr_t> next{0x500};
    const HHOOK handle = reinterpret_cast<HHOOK>(next.fetch_add(1));
    auto& hooks = State().hooks;
    hooks.insert(hooks.begin(), Hook{handle, kind, proc});  // the newest is called first
    return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    auto& hooks = State().hooks;
    const auto before = hooks.size();
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [hook](const Hook& h) { return h.handle == hook; }), hooks.end());
    return hooks.size() != before ? TRUE : FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    // Works on a copy, because a hook procedure may install or remove hooks while it runs.
    const std::vector<Hook> hooks = State().hooks;
    auto it = std::find_if(hooks.begin(), hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
    // Gives 0 both for the last hook in the chain and for a handle that has been removed.
    if (it == hooks.end() || ++it == hooks.end()) return 0;
    return it->proc(code, wParam, lParam);
}

static void RunGetMessageHooks(MSG* msg, UINT remove) {
    const std::vector<Hook> hooks = State().hooks;
    if (hooks.empty()) return;
    // Only the newest hook is called from here; older ones run only if it passes the call on
    // through CallNextHookEx.
    hooks.front().proc(HC_ACTION, remove, reinterpret_cast<LPARAM>(msg));
}

// ---- retrieval ----

static bool InRange(UINT message, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (message >= lo && message <= hi); }

// Key state moves when a message is retrieved, not when it is posted, so it matches the message
// being handled even if later input is already waiting.
static void NoteRetrieved(const MSG& msg) {
    ThreadState& st = State();
    st.lastMessagePos = DWORD(MAKELONG(UINT(msg.pt.x), UINT(msg.pt.y)));
    st.lastMessageTime = LONG(msg.time);
    auto key = [&](UINT vk, bool down) {
        if (vk > 255) return;
        if (down) {
            // Bit 0x80 means down and bit 0x01 is the toggle. Auto-repeat must not flip the
            // toggle: down, down, up takes a key from 0x00 to 0x81, stays at 0x81, then ends at
            // 0x01.
            if (!(st.keys[vk] & 0x80)) st.keys[vk] ^= 0x01;  // toggle state on each press
            st.keys[vk] |= 0x80;
        } else {
            st.keys[vk] &= ~0x80;
        }
    };
    switch (msg.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: key(UINT(msg.wParam), true); break;
    case WM_KEYUP: case WM_SYSKEYUP: key(UINT(msg.wParam), false); break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: key(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: case WM_NCLBUTTONUP: key(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_NCRBUTTONDOWN: key(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: case WM_NCRBUTTONUP: key(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: key(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: key(VK_MBUTTON, false); break;
    default: break;
    }
}

// Takes the next message for this thread; hooks see what is removed.
static bool TakeMessage(MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
    // Sources are tried in a fixed order: posted messages, quit, paint, then timers. A busy queue
    // therefore holds back painting and timer ticks.
    ThreadState& st = State();
    auto q = st.queue;
    for (;;) {
        MSG msg;
        bool got = false;
        {
            std::lock_guard<std::mutex> guard(q->lock);
            for (auto it = q->posted.begin(); it != q->posted.end();) {
                // Raw input is taken whatever the filters say, since RouteRawInput gets it by
                // pointer and may still change it after removal.
                const bool raw = (it->lPrivate & (kRawMouse | kRawKey)) != 0;
                // Messages without a window are kept. Those for a dead window are dropped here
                // even during a peek.
                if (it->hwnd && !Find(it->hwnd)) {
                    // Its window died before its turn.
                    it = q->posted.erase(it);
                    continue;
                }
                if (!raw && filter && it->hwnd != filter && !IsChild(filter, it->hwnd)) { ++it; continue; }
                if (!raw && !InRange(it->message, lo, hi)) { ++it; continue; }
                msg = *it;
                if (remove) q->posted.erase(it);
                got = true;
                break;
            }
            // Quit ignores the filters and is consumed once. A peek without removal does not
            // report it, so KickIdle is not kept going by a pending quit.
            if (!got && q->quit && remove) {
                q->quit = false;
                msg = MSG();
                msg.message = WM_QUIT;
                msg.wParam = WPARAM(q->quitCode);
                got = true;
            }
        }
        if (got) {
            if (msg.lPrivate & (kRawMouse | kRawKey)) {
                if (!remove) {
                    // Routing has effects, so a peek leaves raw input where it is.
                    *out = msg;
                    return true;
                }
                // Noted before routing so that key state and position are current while
                // RouteRawInput runs. Noting the same key press again below does no harm: 0x80 is
                // already set, so the toggle does not flip twice.
                NoteRetrieved(msg);
                // False means routing left nothing to deliver, so the search starts over with the
                // next message.
                if (!RouteRawInput(&msg)) continue;
            }
            if (remove) NoteRetrieved(msg);
            *out = msg;
            if (remove) RunGetMessageHooks(out, PM_REMOVE);
            return true;
        }
        // A paint for a window outside the filter is not returned, and the search goes on to the
        // timers.
        if (InRange(WM_PAINT, lo, hi) && NextPaint(&msg) && (!filter || msg.hwnd == filter || IsChild(filter, msg.hwnd))) {
            *out = msg;
            if (remove) RunGetMessageHooks(out, PM_REMOVE);
            return true;
        }
        if (InRange(WM_TIMER, lo, hi) && NextTimer(&msg, remove)) {
            *out = msg;
            if (remove) RunGetMessageHooks(out, PM_REMOVE);
            return true;
        }
        return false;
    }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    return TakeMessage(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Sleeps until a message or quit arrives, the next timer is due or the limit runs out, and does
// not say which; callers must look again. With a limit of 50 ms and a timer due in 12, it waits 12
// at most, and with an overdue timer not at all.
static void WaitForWork(std::chrono::milliseconds limit) {
    ThreadState& st = State();
    auto q = st.queue;
    const uint64_t due = NextTimerDue();
    const uint64_t now = GetTickCount64();
    auto wait = limit;
    if (due != UINT64_MAX) wait = std::min(wait, std::chrono::milliseconds(due > now ? due - now : 0));
    std::unique_lock<std::mutex> guard(q->lock);
    // The predicate sees only posted messages and quit. Paint requests and a virtual clock moved
    // on are noticed because callers pass a short limit and then check again.
    q->wake.wait_for(guard, wait, [&] { return !q->posted.empty() || q->quit; });
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return FALSE;
    for (;;) {
        // On WM_QUIT the message is still filled in, so the caller can read the exit code from
        // wParam.
        if (TakeMessage(msg, hwnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        WaitForWork(std::chrono::milliseconds(50));
    }
}

BOOL WaitMessage() {
    WaitForWork(std::chrono::milliseconds(50));
    return TRUE;
}

DWORD GetMessagePos() { return State().lastMessagePos; }
LONG GetMessageTime() { return State().lastMessageTime; }

// Maps a key to its character on a US layout, or 0 if it has none. keys is the state array kept by
// NoteRetrieved.
static wchar_t CharOfKey(UINT vk, const BYTE* keys) {
    const bool shift = (keys[VK_SHIFT] & 0x80) != 0;
    const bool control = (keys[VK_CONTROL] & 0x80) != 0;
    const bool caps = (keys[VK_CAPITAL] & 0x01) != 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives control codes 1 to 26, so Ctrl+C is 3.
        if (control) return wchar_t(vk - 'A' + 1);
        // Shift and Caps Lock cancel each other out: both together give a lower-case letter.
        return (shift != caps) ? wchar_t(vk) : wchar_t(vk - 'A' + 'a');
    }
    if (control) return 0;
    if (vk >= '0' && vk <= '9') {
        // Indexed by the digit, so Shift+1 takes entry 1, the exclamation mark, and Shift+0 the
        // closing parenthesis.
        static const wchar_t shifted[] = L")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : wchar_t(vk);
    }
    switch (vk) {
    case VK_SPACE: return L' ';
    case VK_RETURN: return L'\r';
    case VK_BACK: return L'\b';
    case VK_TAB: return L'\t';
    case VK_ESCAPE: return 0x1B;
    case VK_OEM_PERIOD: return shift ? L'>' : L'.';
    case VK_OEM_COMMA: return shift ? L'<' : L',';
    case VK_OEM_MINUS: return shift ? L'_' : L'-';
    case VK_OEM_PLUS: return shift ? L'+' : L'=';
    case VK_OEM_1: return shift ? L':' : L';';
    case VK_OEM_2: return shift ? L'?' : L'/';
    default:
        if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return wchar_t(L'0' + (vk - VK_NUMPAD0));
        return 0;
    }
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    // A key message can carry its own character above the low 8 bits of lPrivate. That one wins;
    // the layout table is used only when it is 0.
    wchar_t ch = wchar_t(msg->lPrivate >> 8);
    if (!ch) ch = CharOfKey(UINT(msg->wParam), State().keys);
    if (!ch) return FALSE;
    MSG out = *msg;
    out.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    out.wParam = WPARAM(ch);
    out.lPrivate = kTranslated;
    // The character comes before anything queued after its key.
    auto q = State().queue;
    std::lock_guard<std::mutex> guard(q->lock);
    // No wake-up is needed, since the queue belongs to the thread that is running this.
    q->posted.push_front(out);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) {
        // A thread timer has no window, so its callback is the only place the tick can go. Any
        // other message without a window is dropped.
        if (msg && msg->message == WM_TIMER && msg->lParam)
            reinterpret_cast<TIMERPROC>(msg->lParam)(nullptr, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    WindowData* w = Find(msg->hwnd);
    // A window's messages are delivered only on the thread that owns it.
    if (!w || w->threadId != CurrentThreadId()) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (msg->message == WM_PAINT) {
        // Read before delivery, because the handler may invalidate again or destroy the window.
        // After Deliver only the handle is used, not w.
        const uint64_t before = w->invalidateCount;
        const LRESULT r = Deliver(w, WM_PAINT, 0, 0);
        AfterPaintDispatch(msg->hwnd, before);
        return r;
    }
    return Deliver(w, msg->message, msg->wParam, msg->lParam);
}

// ---- the pipeline ----

static bool WalkPreTranslate(MSG* msg) {
    HWND h = msg->hwnd;
    while (h) {
        WindowData* w = Find(h);
        if (!w) return false;
        const bool top = !w->IsChild();
        // Read before the handler runs, since PreTranslateMessage may destroy the window.
        const HWND parent = w->parent;
        if (CWnd* wnd = w->wnd) {
            if (wnd->PreTranslateMessage(msg)) return true;
        }
        if (top) break;
        h = parent;
    }
    return false;
}

// The order matters: window overrides come first, then dialog keys, and only what both leave alone
// is turned into characters and dispatched.
bool AfxProcessMessage(MSG& msg) {
    if (msg.message == WM_NULL && !msg.hwnd) return true;
    if (WalkPreTranslate(&msg)) return true;
    if (DialogKeys(&msg)) return true;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    return true;
}

// False means either an empty queue or a quit, so a caller that must tell them apart has to look
// at the quit state itself.
bool PumpOneMessage() {
    MSG msg;
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) {
        // Left for the outermost loop, as the platform's nested loops do.
        PostQuitMessage(int(msg.wParam));
        return false;
    }
    // A handled message earns the modal dialog a new round of idle calls.
    State().idleDone = false;
    AfxProcessMessage(msg);
    return true;
}

static bool KickIdle() {
    ThreadState& st = State();
    // Runs only for the innermost modal dialog and once per round, until PumpOneMessage clears
    // idleDone.
    if (st.modal.empty() || st.idleDone) return false;
    const HWND dialog = st.modal.back();
    st.idleDone = true;
    // The idle count grows while the dialog asks for more.
    for (LPARAM count = 0; count < 100; ++count) {
        // An idle handler may have closed the dialog, so it is looked up before each call.
        if (!Find(dialog)) return false;
        MSG probe;
        // Waiting messages take precedence over more idle work; true sends PumpMessages back to
        // handle them.
        if (PeekMessage(&probe, nullptr, 0, 0, PM_NOREMOVE)) return true;
        if (!SendMessage(dialog, WM_KICKIDLE, MSGF_DIALOGBOX, count)) break;
    }
    // Messages the idle calls posted start a new round when handled.
    MSG probe;
    // True makes PumpMessages go round again, false lets it return.
    return PeekMessage(&probe, nullptr, 0, 0, PM_NOREMOVE) != FALSE;
}

// Handles everything that is ready without blocking and returns the number of messages handled,
// not counting a quit.
int PumpMessages() {
    int count = 0;
    for (;;) {
        while (PumpOneMessage()) ++count;
        // The innermost modal loop gets its idle call whenever the queue empties.
        if (!KickIdle()) break;
    }
    return count;
}

bool PumpUntil(const std::function<bool()>& done, int realMilliseconds) {
    // The deadline uses real time, so it still expires while the virtual clock stands still.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMilliseconds);
    for (;;) {
        PumpMessages();
        // Tested after each pump and before the deadline, so even a limit of 0 pumps and checks
        // once.
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        // Sleeps at most 20 ms at a time, so a condition met by another thread without a message
        // is noticed soon.
        WaitForWork(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(end - now), std::chrono::milliseconds(20)));
    }
}

int RunMessageLoop() {
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) AfxProcessMessage(msg);
    // The loop ends on WM_QUIT, whose wParam holds the code given to PostQuitMessage.
    return int(msg.wParam);
}

// Counts posted messages only. A pending quit, paints and due timers are not in this queue.
size_t QueuedMessageCount() {
    auto q = State().queue;
    std::lock_guard<std::mutex> guard(q->lock);
    return q->posted.size();
}

// ---- virtual clock ----

namespace {
struct VirtualClock {
    // Both fields are atomic because the tick source may be read from threads other than the one
    // moving the clock.
    std::atomic<bool> installed{false};
    std::atomic<uint64_t> now{1000000};
};
VirtualClock& Clock() {
    static auto* clock = new VirtualClock();
    return *clock;
}
}  // namespace

void UseVirtualClock(bool on) {
    VirtualClock& c = Clock();
    // Makes repeated calls harmless. Switching off and on again does not reset the time, which
    // carries on from its last value.
    if (on == c.installed) return;
    c.installed = on;
    if (on) SetTickSource([] { return Clock().now.load(); });
    else SetTickSource(TickFunction());
}

void AdvanceClock(uint64_t milliseconds) {
    // Advancing turns the virtual clock on if needed. No timer fires here: timers now due are
    // found when their thread next looks for messages.
    UseVirtualClock(true);
    Clock().now += milliseconds;
}
