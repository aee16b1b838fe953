#pragma once
// What tests and the host use to run the loop, drive the clock, inject input
// as a user would and read the windows back.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/AfxWnd.h"

// ---- the loop ----

// One message through hooks, PreTranslateMessage, dialog keys, translate and
// dispatch; false when the queue has nothing (WM_QUIT stays queued).
bool PumpOneMessage();
// Everything queued, due timers and pending paints, until nothing is left; the
// innermost modal dialog gets WM_KICKIDLE whenever the queue empties.
int PumpMessages();
// Pumps until done() or until the real-time limit passes; true when done.
bool PumpUntil(const std::function<bool()>& done, int realMilliseconds);
// GetMessage until WM_QUIT, sleeping on the real clock; returns the exit code.
int RunMessageLoop();
// The pipeline of one message taken from the queue.
bool AfxProcessMessage(MSG& msg);
size_t QueuedMessageCount();

// ---- the clock ----

// Replaces the tick source (GetTickCount64) by a virtual one that only
// AdvanceClock moves; false restores the real clock.
void UseVirtualClock(bool on);
void AdvanceClock(uint64_t milliseconds);
class VirtualClockGuard {
public:
    VirtualClockGuard() { UseVirtualClock(true); }
    ~VirtualClockGuard() { UseVirtualClock(false); }
    VirtualClockGuard(const VirtualClockGuard&) = delete;
    VirtualClockGuard& operator=(const VirtualClockGuard&) = delete;
};

// ---- input, routed as the platform routes it; each call pumps afterwards ----

enum : UINT { KEYMOD_SHIFT = 0x1, KEYMOD_CONTROL = 0x2, KEYMOD_ALT = 0x4 };

void MoveMouseTo(CPoint screen);
void MoveMouse(HWND hwnd, CPoint client);
// button: VK_LBUTTON, VK_RBUTTON or VK_MBUTTON.
void ClickAt(CPoint screen, UINT button = VK_LBUTTON, UINT modifiers = 0);
void Click(HWND hwnd, CPoint client, UINT button = VK_LBUTTON, UINT modifiers = 0);
void DoubleClickAt(CPoint screen, UINT button = VK_LBUTTON);
void DoubleClick(HWND hwnd, CPoint client, UINT button = VK_LBUTTON);
void ButtonDownAt(CPoint screen, UINT button = VK_LBUTTON);
void ButtonUpAt(CPoint screen, UINT button = VK_LBUTTON);
// Press at from, move to to in steps, release at to.
void DragAt(CPoint fromScreen, CPoint toScreen, int steps = 4);
void Drag(HWND hwnd, CPoint fromClient, CPoint toClient, int steps = 4);
void WheelAt(CPoint screen, int delta, UINT modifiers = 0);
void Wheel(HWND hwnd, CPoint client, int delta, UINT modifiers = 0);
// Key down, the character TranslateMessage makes of it, key up; to the focus.
void PressKey(UINT vk, UINT modifiers = 0);
void KeyDown(UINT vk);
void KeyUp(UINT vk);
// Each character as a key press (VK_PACKET for characters without a key).
void TypeText(const CString& text);

// ---- inspection ----

std::vector<HWND> GetTopLevelWindows();           // front first
std::vector<HWND> GetChildWindows(HWND parent);   // z-order, front first
// Depth-first searches below root (root itself included); null root: every top-level window.
HWND FindWindowById(HWND root, int id);
HWND FindWindowByClass(HWND root, const wchar_t* className);
HWND FindWindowByText(HWND root, const wchar_t* text);
CWnd* FindWindowByRuntimeClass(HWND root, const CRuntimeClass* cls);
CString GetWindowTextOf(HWND hwnd);
CRect GetWindowRectOf(HWND hwnd);                 // screen
CRect GetClientRectOf(HWND hwnd);                 // client coordinates

// The WM_COMMAND and WM_NOTIFY a window received.
struct TrafficEntry {
    UINT message;    // WM_COMMAND or WM_NOTIFY
    UINT id;         // command or control id
    UINT code;       // notification code
    HWND from;       // the control, or null for a menu or accelerator command
};
std::vector<TrafficEntry> GetTraffic(HWND hwnd);
void ClearTraffic(HWND hwnd);

// Every invalidation of a window (client coordinates) and whether it erases.
struct InvalidationEntry {
    CRect rect;
    bool erase;
};
std::vector<InvalidationEntry> GetInvalidations(HWND hwnd);
void ClearInvalidations(HWND hwnd);

// The deferred-position batches applied on this thread, oldest first; taking clears.
std::vector<std::vector<WINDOWPOS>> TakeDeferredBatches();

int GetMessageBeepCount();
void ResetMessageBeepCount();

// Destroys every window of this thread (tests between cases).
void DestroyAllWindows();
