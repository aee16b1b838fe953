#pragma once
// The tooltip ("tooltips_class32"): tools by window and id with a rectangle
// and a text or TTN_NEEDTEXT, shown after the initial delay while the pointer
// rests in a tool (relayed mouse messages), hidden on leave, a click or the
// pop delay; and CToolTipCtrl.

#include "platform/ui/AfxWnd.h"

constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_SUBCLASS = 0x0010;
constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_POP = WM_USER + 28;
constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
constexpr UINT TTM_DELTOOLW = WM_USER + 51;
constexpr UINT TTN_NEEDTEXTW = UINT(-530);
constexpr UINT TTN_NEEDTEXT = TTN_NEEDTEXTW;
#define LPSTR_TEXTCALLBACK (reinterpret_cast<LPTSTR>(intptr_t(-1)))
// Delays on the thread's clock, milliseconds.
constexpr UINT TOOLTIP_INITIAL_DELAY = 500;
constexpr UINT TOOLTIP_POP_DELAY = 5000;

struct TOOLINFO {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPTSTR lpszText;
    LPARAM lParam;
};
struct NMTTDISPINFO {
    NMHDR hdr;
    LPTSTR lpszText;
    wchar_t szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};

class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    BOOL AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* wnd, UINT_PTR id = 0);
    void RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
    void Activate(BOOL on) { SendMessage(TTM_ACTIVATE, WPARAM(on)); }
    int GetToolCount() const { return int(SendMessage(TTM_GETTOOLCOUNT)); }
    void Pop() { SendMessage(TTM_POP); }
};

// Test access: the tool shown now (its window, id and text); false when hidden.
bool GetShownTool(HWND tooltip, HWND* window, UINT_PTR* id, CString* text);
