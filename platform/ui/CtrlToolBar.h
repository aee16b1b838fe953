/*
 * Lets callers drive a tool bar window through messages. The inline CToolBarCtrl methods pack
 * their arguments into wParam and lParam, send one TB_ message and cast the answer back, so
 * buttons, images and states are kept by the window and not by the C++ object. CToolBar derives
 * from that wrapper and adds the control-bar view: button style and state joined in one UINT, and
 * bar style bits held in m_dwStyle.
 */
#pragma once
// The tool bar ("ToolbarWindow32") with its own procedure: buttons with an
// image, a text, a style and a state, flat or list layout, clicks sent to the
// parent as WM_COMMAND, tips from the string table; CToolBarCtrl over its
// messages and CToolBar, the framework's control bar made of it.

#include "platform/draw/ImageList.h"
#include "platform/ui/AfxWnd.h"

// Tool bar styles (window style) and button styles.
constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
constexpr DWORD TBSTYLE_WRAPABLE = 0x0200;
constexpr DWORD TBSTYLE_FLAT = 0x0800;
constexpr DWORD TBSTYLE_LIST = 0x1000;
constexpr DWORD CCS_TOP = 0x0001;
constexpr DWORD CCS_NORESIZE = 0x0004;
constexpr DWORD CCS_NOPARENTALIGN = 0x0008;
constexpr DWORD CCS_NODIVIDER = 0x0040;
constexpr BYTE TBSTYLE_BUTTON = 0x00;
constexpr BYTE TBSTYLE_SEP = 0x01;
constexpr BYTE TBSTYLE_CHECK = 0x02;
constexpr BYTE TBSTYLE_GROUP = 0x04;
constexpr BYTE TBSTYLE_AUTOSIZE = 0x10;
constexpr BYTE BTNS_BUTTON = TBSTYLE_BUTTON;
constexpr BYTE BTNS_SEP = TBSTYLE_SEP;
constexpr BYTE BTNS_CHECK = TBSTYLE_CHECK;
constexpr BYTE BTNS_AUTOSIZE = TBSTYLE_AUTOSIZE;
constexpr BYTE BTNS_SHOWTEXT = 0x40;
constexpr DWORD TBSTYLE_EX_MIXEDBUTTONS = 0x08;
// Button states.
constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;

// Messages.
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
// Numbers from WM_USER up have a meaning only within one window class: WM_USER + 1 enables a
// button here but is TTM_ACTIVATE in the tooltip, so the target window matters.
constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr UINT TB_SETSTATE = WM_USER + 17;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
constexpr UINT TB_GETITEMRECT = WM_USER + 29;
constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr UINT TB_SETBUTTONSIZE = WM_USER + 31;
constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
constexpr UINT TB_AUTOSIZE = WM_USER + 33;
constexpr UINT TB_GETTOOLTIPS = WM_USER + 35;
constexpr UINT TB_SETPARENT = WM_USER + 37;
constexpr UINT TB_SETIMAGELIST = WM_USER + 48;
constexpr UINT TB_GETIMAGELIST = WM_USER + 49;
constexpr UINT TB_GETBUTTONSIZE = WM_USER + 58;
constexpr UINT TB_GETBUTTONINFOW = WM_USER + 63;
constexpr UINT TB_SETBUTTONINFOW = WM_USER + 64;
constexpr UINT TB_INSERTBUTTONW = WM_USER + 67;
constexpr UINT TB_ADDBUTTONSW = WM_USER + 68;
constexpr UINT TB_HITTEST = WM_USER + 69;
constexpr UINT TB_SETEXTENDEDSTYLE = WM_USER + 84;
constexpr UINT TB_GETEXTENDEDSTYLE = WM_USER + 85;
constexpr UINT TB_ADDBUTTONS = TB_ADDBUTTONSW;
constexpr UINT TB_INSERTBUTTON = TB_INSERTBUTTONW;
constexpr UINT TB_GETBUTTONINFO = TB_GETBUTTONINFOW;
constexpr UINT TB_SETBUTTONINFO = TB_SETBUTTONINFOW;
constexpr DWORD TBIF_IMAGE = 0x01;
constexpr DWORD TBIF_TEXT = 0x02;
constexpr DWORD TBIF_STATE = 0x04;
constexpr DWORD TBIF_STYLE = 0x08;
constexpr DWORD TBIF_COMMAND = 0x20;
constexpr DWORD TBIF_SIZE = 0x40;
constexpr DWORD TBIF_BYINDEX = 0x80000000;

// The six reserved bytes bring the offset to 4 + 4 + 1 + 1 + 6 = 16, so the pointer-sized dwData
// starts on an 8-byte boundary.
struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[6];
    DWORD_PTR dwData;
    INT_PTR iString;  // a text pointer, or -1 for none
};
using LPTBBUTTON = TBBUTTON*;

// The TBIF_ bits in dwMask say which of the other fields count; the caller fills cbSize and dwMask
// for reading as well as for setting. When text is read, pszText is the caller's buffer and
// cchText its size in characters.
struct TBBUTTONINFO {
    UINT cbSize;
    DWORD dwMask;
    int idCommand;
    int iImage;
    BYTE fsState;
    BYTE fsStyle;
    WORD cx;
    DWORD_PTR lParam;
    LPTSTR pszText;
    int cchText;
};

// Control-bar styles and ids of the framework.
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
// Each border bit is the align bit of the same side shifted right by four: 0x2000 for top gives
// 0x0200.
constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
constexpr DWORD CBRS_BORDER_ANY = 0x0F00;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_GRIPPER = 0x00400000;
// A bar at the top has its border on the side facing the client area, hence the bottom one: 0x2000
// | 0x0800 = 0x2800.
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
constexpr DWORD CBRS_ALL = 0x0040FFFF;
constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
constexpr UINT AFX_IDW_CONTROLBAR_LAST = 0xE8FF;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT ID_SEPARATOR = 0;
// Button styles as CToolBar names them: the style in the low word, the state above.
constexpr UINT TBBS_BUTTON = TBSTYLE_BUTTON;
constexpr UINT TBBS_SEPARATOR = TBSTYLE_SEP;
constexpr UINT TBBS_CHECKBOX = TBSTYLE_CHECK;
constexpr UINT TBBS_GROUP = TBSTYLE_GROUP;
constexpr UINT TBBS_AUTOSIZE = TBSTYLE_AUTOSIZE;
constexpr UINT TBBS_CHECKED = UINT(TBSTATE_CHECKED) << 16;
constexpr UINT TBBS_PRESSED = UINT(TBSTATE_PRESSED) << 16;
// Same bit as TBSTATE_ENABLED but with the opposite sense: an enabled button has 0x04 set in
// fsState and 0x00040000 clear here. Code converting between the two forms has to flip it.
constexpr UINT TBBS_DISABLED = UINT(TBSTATE_ENABLED) << 16;  // set when the button is not enabled
// Sent by RepositionBars to each bar; lParam is an AFX_SIZEPARENTPARAMS.
constexpr UINT WM_SIZEPARENT = 0x0361;
struct AFX_SIZEPARENTPARAMS {
    HDWP hDWP;
    RECT rect;
    SIZE sizeTotal;
    BOOL bStretch;
};
enum { reposDefault = 0, reposQuery = 1, reposExtra = 2 };

// The tip of a string-table text: the part after "\n", or the whole text when it has none.
CString ToolTipTextFromPrompt(const CString& prompt);

class CToolBarCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolBarCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL AddButtons(int count, LPTBBUTTON buttons) { return BOOL(SendMessage(TB_ADDBUTTONSW, WPARAM(count), reinterpret_cast<LPARAM>(buttons))); }
    BOOL DeleteButton(int index) { return BOOL(SendMessage(TB_DELETEBUTTON, WPARAM(index))); }
    BOOL GetButton(int index, LPTBBUTTON button) const { return BOOL(SendMessage(TB_GETBUTTON, WPARAM(index), reinterpret_cast<LPARAM>(button))); }
    int GetButtonCount() const { return int(SendMessage(TB_BUTTONCOUNT)); }
    // Turns a command id into a position. GetButton, DeleteButton and GetItemRect take a position,
    // while EnableButton, CheckButton, GetState and SetState take the id.
    int CommandToIndex(UINT id) const { return int(SendMessage(TB_COMMANDTOINDEX, id)); }
    // MAKELPARAM keeps 16 bits of each part, so the flag is reduced to 1 or 0 first; a true value
    // such as 0x10000 would otherwise arrive as 0.
    BOOL EnableButton(int id, BOOL enable = TRUE) { return BOOL(SendMessage(TB_ENABLEBUTTON, WPARAM(id), MAKELPARAM(enable ? 1 : 0, 0))); }
    BOOL CheckButton(int id, BOOL check = TRUE) { return BOOL(SendMessage(TB_CHECKBUTTON, WPARAM(id), MAKELPARAM(check ? 1 : 0, 0))); }
    BOOL IsButtonEnabled(int id) const { return BOOL(SendMessage(TB_ISBUTTONENABLED, WPARAM(id))); }
    BOOL IsButtonChecked(int id) const { return BOOL(SendMessage(TB_ISBUTTONCHECKED, WPARAM(id))); }
    int GetState(int id) const { return int(SendMessage(TB_GETSTATE, WPARAM(id))); }
    // Takes plain TBSTATE_ bits: enabled and checked is 0x04 | 0x01 = 0x05. A TBBS_ value does not
    // fit, as TBBS_CHECKED is 0x00010000 and its low word is 0.
    BOOL SetState(int id, UINT state) { return BOOL(SendMessage(TB_SETSTATE, WPARAM(id), MAKELPARAM(state, 0))); }
    BOOL GetItemRect(int index, LPRECT rect) const { return BOOL(SendMessage(TB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(rect))); }
    // Width goes in the low word and height in the high one: 24 by 22 is sent as 0x00160018.
    BOOL SetButtonSize(CSize size) { return BOOL(SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(size.cx, size.cy))); }
    BOOL SetBitmapSize(CSize size) { return BOOL(SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(size.cx, size.cy))); }
    CSize GetButtonSize() const;
    HIMAGELIST SetImageList(CImageList* list) { return reinterpret_cast<HIMAGELIST>(SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->GetSafeHandle() : nullptr))); }
    HIMAGELIST GetImageList() const { return reinterpret_cast<HIMAGELIST>(SendMessage(TB_GETIMAGELIST)); }
    BOOL SetButtonInfo(int id, TBBUTTONINFO* info) { return BOOL(SendMessage(TB_SETBUTTONINFOW, WPARAM(id), reinterpret_cast<LPARAM>(info))); }
    int GetButtonInfo(int id, TBBUTTONINFO* info) const { return int(SendMessage(TB_GETBUTTONINFOW, WPARAM(id), reinterpret_cast<LPARAM>(info))); }
    int HitTest(LPPOINT point) const { return int(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(point))); }
    // wParam carries no mask, so pass the full set of extended styles and not just the bit to
    // change; GetExtendedStyle gives the set to start from.
    DWORD SetExtendedStyle(DWORD style) { return DWORD(SendMessage(TB_SETEXTENDEDSTYLE, 0, LPARAM(style))); }
    DWORD GetExtendedStyle() const { return DWORD(SendMessage(TB_GETEXTENDEDSTYLE)); }
    // The tooltip of the bar (CBRS_TOOLTIPS or TBSTYLE_TOOLTIPS), or null.
    HWND GetToolTipsWindow() const { return reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS)); }
    void AutoSize() { SendMessage(TB_AUTOSIZE); }
};

class CToolBar : public CToolBarCtrl {
    DECLARE_DYNAMIC(CToolBar)
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    // The default style has no border bit, 0x2000 against the 0x2800 of Create. Tool bar styles go
    // in ctrlStyle, apart from the CBRS_ bits in style, because the values overlap:
    // TBSTYLE_TOOLTIPS and CBRS_BORDER_LEFT are both 0x0100.
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                  CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);
    // Buttons for the ids (ID_SEPARATOR makes a separator), images in order.
    BOOL SetButtons(const UINT* ids, int count);
    void SetSizes(SIZE button, SIZE image);
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    BOOL SetButtonText(int index, LPCTSTR text);
    CString GetButtonText(int index) const;
    UINT GetItemID(int index) const;
    int GetCount() const { return GetButtonCount(); }
    // Hides the base method and drops its BOOL; go through GetToolBarCtrl() to get the result.
    void GetItemRect(int index, LPRECT rect) const { CToolBarCtrl::GetItemRect(index, rect); }
    CToolBarCtrl& GetToolBarCtrl() { return *this; }
    DWORD GetBarStyle() const { return m_dwStyle; }
    // Only stores the bits; no message is sent, so this call itself moves and redraws nothing.
    void SetBarStyle(DWORD style) { m_dwStyle = style; }
    // Asks the target's update handlers for each button's enabled and checked state.
    virtual void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler);

private:
    DWORD m_dwStyle = 0;
};
