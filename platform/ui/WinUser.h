/*
 * Supplies the vocabulary shared by window code: opaque handles, numeric constants, message
 * records and the calls that create, move, paint and destroy windows. A message travels as a
 * number with two integers, wParam and lParam, and the packing helpers at the top put words,
 * points and signed distances into them and take them out again. Messages reach a window procedure
 * either directly through SendMessage or from the thread's queue through GetMessage and
 * DispatchMessage. Constants are plain integers grouped by the call or message that takes them, so
 * the compiler does not catch a value from the wrong group.
 */
#pragma once
// Handles, message numbers, styles, records and free functions of the window
// layer, in the shape the system's code expects of the platform's USER calls.
// Windows are headless objects named by ids that are never reused.

#include <cstdint>

#include "platform/base/Geometry.h"
#include "platform/base/MessageBox.h"
#include "platform/base/String.h"
#include "platform/draw/Gdi.h"

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SHORT = int16_t;
using ATOM = WORD;
using LPCTSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPVOID = void*;

// Each handle is a pointer to its own struct that is declared here without a body. Passing an
// HMENU where an HWND is expected therefore fails to compile, and a handle cannot be dereferenced.
// The final semicolon comes from the place of use.
#define DECLARE_USER_HANDLE(name) \
    struct name##__;              \
    using name = name##__*
DECLARE_USER_HANDLE(HWND);
DECLARE_USER_HANDLE(HMENU);
DECLARE_USER_HANDLE(HHOOK);
DECLARE_USER_HANDLE(HDWP);
DECLARE_USER_HANDLE(HINSTANCE);
#undef DECLARE_USER_HANDLE
using HMODULE = HINSTANCE;
using HGLOBAL = HANDLE;

// Takes a pointer-wide value and drops whatever lies above the word: 0x12345678 gives 0x5678 here
// and 0x1234 from HIWORD.
constexpr WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }
// Looks at the lowest byte only: 0x01FF gives 0xFF here and 0x01 from HIBYTE, which is how
// CScrollView::OnScroll separates its two axes.
constexpr BYTE LOBYTE(uintptr_t v) { return BYTE(v & 0xFF); }
constexpr BYTE HIBYTE(uintptr_t v) { return BYTE((v >> 8) & 0xFF); }
// Both halves are masked first. A negative low value such as -5 arrives as 0xFFFFFFFB, and without
// the mask its upper bits would overwrite the high half.
constexpr LONG MAKELONG(uint32_t low, uint32_t high) { return LONG((low & 0xFFFF) | ((high & 0xFFFF) << 16)); }
// The step through DWORD prevents sign extension. With a high word of 0x8000 the LONG is negative,
// and widening it directly would set the upper 32 bits of a 64-bit WPARAM.
constexpr WPARAM MAKEWPARAM(uint32_t low, uint32_t high) { return WPARAM(DWORD(MAKELONG(low, high))); }
// The low word is x and the high word y when a point is packed: (10, 20) becomes 0x0014000A.
constexpr LPARAM MAKELPARAM(uint32_t low, uint32_t high) { return LPARAM(DWORD(MAKELONG(low, high))); }
constexpr LRESULT MAKELRESULT(uint32_t low, uint32_t high) { return LRESULT(DWORD(MAKELONG(low, high))); }
// The cast to SHORT restores the sign. A coordinate of -10 is stored as 0xFFF6 and would otherwise
// read as 65526; negative values occur left of or above the origin.
constexpr int GET_X_LPARAM(LPARAM lp) { return int(SHORT(LOWORD(uintptr_t(lp)))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return int(SHORT(HIWORD(uintptr_t(lp)))); }
// Signed for the same reason: a backward notch is stored as 0xFF88 and must read as -120.
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return SHORT(HIWORD(wp)); }
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp) { return LOWORD(wp); }
// Survives the round trip through LParamToPoint only for coordinates from -32768 to 32767; 40000
// comes back as -25536.
inline LPARAM PointToLParam(POINT p) { return MAKELPARAM(uint32_t(p.x), uint32_t(p.y)); }
inline CPoint LParamToPoint(LPARAM lp) { return CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); }

// ---- messages ----
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
// Ends a GetMessage loop, which gets a false result for this message. It belongs to the thread's
// queue and not to a window.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_DELETEITEM = 0x002D;
// Stands outside the run of the other owner-draw messages, so a range test from WM_DRAWITEM to
// WM_DELETEITEM misses it.
constexpr UINT WM_COMPAREITEM = 0x0039;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
// Comes before the change and lets the handler edit the WINDOWPOS; WM_WINDOWPOSCHANGED reports the
// outcome.
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCCREATE = 0x0081;
// The last message of a window's life, later than WM_DESTROY, so an object tied to the window can
// be released after it.
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
// The non-client mouse numbers from here to 0x00A9 lie 0x160 below their client counterparts:
// 0x00A1 pairs with WM_LBUTTONDOWN at 0x0201. WM_NCMOUSELEAVE does not follow this offset.
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
constexpr UINT WM_NCMBUTTONUP = 0x00A8;
constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
// Shares its value with WM_KEYDOWN. WM_KEYFIRST and WM_KEYLAST are inclusive bounds for filters
// and range tests, not messages of their own.
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_UNICHAR = 0x0109;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_UNINITMENUPOPUP = 0x0125;
// The seven colour messages from here to WM_CTLCOLORSTATIC run in the same order as the CTLCOLOR_
// kinds, so subtracting this number gives the kind: 0x0138 - 0x0132 = 6, CTLCOLOR_STATIC.
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
// Inclusive bounds again: the range runs from WM_MOUSEMOVE to WM_MOUSEHWHEEL. Non-client mouse
// messages and WM_MOUSELEAVE fall outside it.
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_NCMOUSELEAVE = 0x02A2;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
constexpr UINT WM_PRINT = 0x0317;
constexpr UINT WM_PRINTCLIENT = 0x0318;
constexpr UINT WM_THEMECHANGED = 0x031A;
// Goes to the innermost modal dialog when the message pump finds the queue empty, which gives that
// dialog its idle work.
constexpr UINT WM_KICKIDLE = 0x036A;
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;
// Numbers from here up to 0x7FFF belong to each window class, so the same number can mean
// different things to two classes. The dialog messages below start at this very value.
constexpr UINT WM_USER = 0x0400;
// Numbers from here are for the application's own use, clear of the class-private range.
constexpr UINT WM_APP = 0x8000;
constexpr UINT WM_CTLCOLOR = 0x0019;

// Dialog messages.
constexpr UINT DM_GETDEFID = WM_USER + 0;
// Equals 0x0401, a class-private number, so it must go to a dialog; another class may read it as
// something else.
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
// Sits in the high word of the DM_GETDEFID answer to show that the low word holds an id. For id 1
// the answer is 0x534B0001.
constexpr WORD DC_HASDEFID = 0x534B;

// Control-colour kinds (OnCtlColor's nCtlColor).
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;
// One past the last kind, so it can size a table indexed by kind.
constexpr UINT CTLCOLOR_MAX = 7;

// ---- window styles ----
constexpr DWORD WS_OVERLAPPED = 0x00000000;
// Occupies the sign bit, so a style held in a signed LONG turns negative; test it with a mask and
// not by comparing sizes. WS_OVERLAPPED is 0 and cannot be found by a mask.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER and WS_DLGFRAME together. A nonzero result of masking is not enough, since a
// window with just a border gives one; compare the masked value with WS_CAPTION.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
// Doubles as the record of whether the bar is present: CScrollView reads this bit and WS_HSCROLL
// to decide which axes can move.
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
// Shares its bit with WS_MINIMIZEBOX, as WS_TABSTOP does with WS_MAXIMIZEBOX. The meaning depends
// on the window: grouping and tab order for a control, caption buttons for a framed window.
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_SIZEBOX = WS_THICKFRAME;
constexpr DWORD WS_CHILDWINDOW = WS_CHILD;
constexpr DWORD WS_ICONIC = WS_MINIMIZE;
// Adds up to 0x00CF0000, so it includes the bits that a child control would read as group and tab
// stop.
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
// Extended styles live in a word of their own and reuse the numbers above: WS_EX_CONTROLPARENT has
// the value of WS_TABSTOP. Mixing the two words compiles without complaint.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_MDICHILD = 0x00000040;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
constexpr DWORD WS_EX_RIGHT = 0x00001000;
constexpr DWORD WS_EX_RTLREADING = 0x00002000;
constexpr DWORD WS_EX_LEFTSCROLLBAR = 0x00004000;
// Marks a container whose children take part in the dialog's tab order; without it, navigation
// treats the container as a single item.
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
constexpr DWORD WS_EX_COMPOSITED = 0x02000000;
// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x01;
// Dialog styles use the low 16 bits of the ordinary style word, beneath the WS_ bits, and are
// combined with them in one value.
constexpr DWORD DS_SYSMODAL = 0x02;
constexpr DWORD DS_LOCALEDIT = 0x20;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_NOIDLEMSG = 0x100;
constexpr DWORD DS_SETFOREGROUND = 0x200;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
// Equals 0x48. Both bits must be present, so test for the full value.
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;
// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
// Without this bit a quick second press arrives as another button-down and not as a double click.
// The default class of CView sets it.
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// GetWindowLongPtr indexes.
constexpr int GWLP_WNDPROC = -4;
// Negative indexes name fields that the system itself keeps for a window; indexes from 0 up are
// byte offsets into the window's extra storage.
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_ID = -12;
// After changing the style this way, a SetWindowPos call with SWP_FRAMECHANGED is needed for the
// frame and client area to be worked out again.
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
constexpr int GWL_USERDATA = -21;
constexpr int DWLP_MSGRESULT = 0;
// The dialog offsets are 8 bytes apart because each slot holds a pointer-sized value on a 64-bit
// build.
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;
// GetClassLongPtr indexes.
constexpr int GCLP_HBRBACKGROUND = -10;
// These indexes address the class, so a change reaches every window of that class and not just the
// one whose handle was passed.
constexpr int GCLP_HCURSOR = -12;
constexpr int GCLP_WNDPROC = -24;
constexpr int GCL_STYLE = -26;

// ShowWindow.
constexpr int SW_HIDE = 0;
// The commands are consecutive numbers and not flags, so they cannot be combined.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
// WM_SIZE kinds.
constexpr UINT SIZE_RESTORED = 0;
// Reaches OnSize as its type argument, next to the new client size.
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;

// SetWindowPos.
constexpr UINT SWP_NOSIZE = 0x0001;
// The "NO" flags switch parts off: the matching arguments are then ignored. NOSIZE, NOMOVE and
// NOZORDER together make 0x0007 and leave the geometry alone, while flags of 0 apply position,
// size and order all at once.
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
// Forces the client area to be recalculated even when the size stays the same, as is needed after
// a change of frame styles.
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_DRAWFRAME = SWP_FRAMECHANGED;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOREPOSITION = SWP_NOOWNERZORDER;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
constexpr UINT SWP_DEFERERASE = 0x2000;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;
// Stand in for a window in the insertAfter argument. They are extern because turning an integer
// into a handle takes a reinterpret_cast, which a constexpr cannot contain.
extern const HWND HWND_TOP;
extern const HWND HWND_BOTTOM;
extern const HWND HWND_TOPMOST;
extern const HWND HWND_NOTOPMOST;
extern const HWND HWND_MESSAGE;

// GetWindow.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
// Belongs to GetAncestor, not GetWindow. The value 1 also means GW_HWNDLAST, and both calls take a
// UINT, so a mix-up goes unnoticed by the compiler.
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;
// ChildWindowFromPointEx.
constexpr UINT CWP_ALL = 0;
// Bits that can be combined: 1 | 2 skips both hidden and disabled children.
constexpr UINT CWP_SKIPINVISIBLE = 1;
constexpr UINT CWP_SKIPDISABLED = 2;
constexpr UINT CWP_SKIPTRANSPARENT = 4;

// RedrawWindow.
constexpr UINT RDW_INVALIDATE = 0x0001;
// The flags form opposing pairs, such as INVALIDATE with VALIDATE and ERASE with NOERASE. ERASE
// takes effect along with INVALIDATE.
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
// Paints before RedrawWindow returns; without it the damage waits for a later WM_PAINT.
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

// Hit-test codes.
constexpr int HTERROR = -2;
// Lets the search for a target go on to the window underneath. It is negative, so a code unpacked
// from a 16-bit word needs its sign restored.
constexpr int HTTRANSPARENT = -1;
constexpr int HTNOWHERE = 0;
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTSYSMENU = 3;
constexpr int HTGROWBOX = 4;
constexpr int HTSIZE = HTGROWBOX;
constexpr int HTMENU = 5;
constexpr int HTHSCROLL = 6;
constexpr int HTVSCROLL = 7;
constexpr int HTMINBUTTON = 8;
constexpr int HTMAXBUTTON = 9;
// The eight sizing codes from 10 to 17 follow one fixed order, which the WM_SIZING edges repeat.
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;
constexpr int HTBORDER = 18;
constexpr int HTCLOSE = 20;
constexpr int HTHELP = 21;
// WM_SIZING edges.
constexpr UINT WMSZ_LEFT = 1;
// Each edge is its hit-test code less 9: HTRIGHT is 11 and gives 2, HTBOTTOMRIGHT is 17 and gives
// 8.
constexpr UINT WMSZ_RIGHT = 2;
constexpr UINT WMSZ_TOP = 3;
constexpr UINT WMSZ_TOPLEFT = 4;
constexpr UINT WMSZ_TOPRIGHT = 5;
constexpr UINT WMSZ_BOTTOM = 6;
constexpr UINT WMSZ_BOTTOMLEFT = 7;
constexpr UINT WMSZ_BOTTOMRIGHT = 8;
// WM_MOUSEACTIVATE answers.
constexpr int MA_ACTIVATE = 1;
// "EAT" swallows the click, so the window does not see the button message. CView takes the focus
// for this answer but not for the two NOACTIVATE ones.
constexpr int MA_ACTIVATEANDEAT = 2;
constexpr int MA_NOACTIVATE = 3;
constexpr int MA_NOACTIVATEANDEAT = 4;
// WM_ACTIVATE states.
constexpr UINT WA_INACTIVE = 0;
constexpr UINT WA_ACTIVE = 1;
constexpr UINT WA_CLICKACTIVE = 2;
// WM_SYSCOMMAND.
constexpr UINT SC_SIZE = 0xF000;
// The system uses the low four bits of the command for itself, so compare after masking with
// 0xFFF0: 0xF012 still means SC_MOVE.
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

// Mouse key flags.
constexpr UINT MK_LBUTTON = 0x01;
// Mouse state bits are not virtual keys. MK_MBUTTON is 0x10, while VK_MBUTTON is 0x04, the value
// of MK_SHIFT here; the test helpers take the VK_ form.
constexpr UINT MK_RBUTTON = 0x02;
constexpr UINT MK_SHIFT = 0x04;
constexpr UINT MK_CONTROL = 0x08;
constexpr UINT MK_MBUTTON = 0x10;
// One wheel notch. Finer devices may report fractions of it, so divide only after multiplying.
constexpr int WHEEL_DELTA = 120;

// Virtual keys.
constexpr UINT VK_LBUTTON = 0x01;
constexpr UINT VK_RBUTTON = 0x02;
constexpr UINT VK_CANCEL = 0x03;
constexpr UINT VK_MBUTTON = 0x04;
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_CLEAR = 0x0C;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
// The Alt key.
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
// Page Up, with Page Down as VK_NEXT.
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_SELECT = 0x29;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_HELP = 0x2F;
constexpr UINT VK_APPS = 0x5D;
// The digits of the keypad are consecutive, so VK_NUMPAD0 + 7 is keypad 7; VK_MULTIPLY follows
// directly after 9.
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F2 = 0x71;
constexpr UINT VK_F3 = 0x72;
constexpr UINT VK_F4 = 0x73;
constexpr UINT VK_F5 = 0x74;
// Function keys are consecutive: VK_F1 + 9 is 0x79. Letters and digits need no names here, since
// their codes equal the upper-case character.
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_F12 = 0x7B;
// Tell left from right when the key state is queried; key messages themselves carry the neutral
// VK_SHIFT or VK_CONTROL.
constexpr UINT VK_LSHIFT = 0xA0;
constexpr UINT VK_RSHIFT = 0xA1;
constexpr UINT VK_LCONTROL = 0xA2;
constexpr UINT VK_RCONTROL = 0xA3;
constexpr UINT VK_OEM_1 = 0xBA;
constexpr UINT VK_OEM_PLUS = 0xBB;
constexpr UINT VK_OEM_COMMA = 0xBC;
constexpr UINT VK_OEM_MINUS = 0xBD;
constexpr UINT VK_OEM_PERIOD = 0xBE;
constexpr UINT VK_OEM_2 = 0xBF;
// Carries a character that no key produces. TypeText relies on it for such characters.
constexpr UINT VK_PACKET = 0xE7;

// Scroll bars.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
constexpr UINT SB_LINEUP = 0;
// Left and right share the numbers of up and down, which lets one switch serve both axes, as in
// CScrollView::OnScroll.
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
// Arrives repeatedly while the thumb is dragged; SB_THUMBPOSITION comes once, at the release.
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_RIGHT = 7;
// Marks the end of an action and asks for no movement; the view's switch returns the current
// position for it.
constexpr UINT SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
// Greys out a bar that has nothing to scroll, where the default is to hide it.
constexpr UINT SIF_DISABLENOSCROLL = 0x8;
constexpr UINT SIF_TRACKPOS = 0x10;
// Equals 0x17. SIF_DISABLENOSCROLL is left out, because it is an option for setting and not a
// field to read.
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
constexpr UINT ESB_ENABLE_BOTH = 0;
constexpr UINT ESB_DISABLE_LTUP = 1;
constexpr UINT ESB_DISABLE_RTDN = 2;
constexpr UINT ESB_DISABLE_BOTH = 3;

// WM_GETDLGCODE answers.
constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
// Same bit as DLGC_WANTALLKEYS; a control can give this answer for one particular message.
constexpr UINT DLGC_WANTMESSAGE = 0x0004;
constexpr UINT DLGC_HASSETSEL = 0x0008;
constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT DLGC_RADIOBUTTON = 0x0040;
constexpr UINT DLGC_WANTCHARS = 0x0080;
constexpr UINT DLGC_STATIC = 0x0100;
constexpr UINT DLGC_BUTTON = 0x2000;

// Common notification header and codes the window layer itself knows.
struct NMHDR {
    // Larger notification records begin with this header, so a handler may read the code through
    // NMHDR first and cast to the full record afterwards.
    HWND hwndFrom;
    // Pointer-wide, unlike the 16-bit control id carried in WM_COMMAND.
    UINT_PTR idFrom;
    UINT code;
};
using LPNMHDR = NMHDR*;
constexpr UINT NM_FIRST = 0;
// The subtraction wraps round in unsigned arithmetic, which is well defined: this is 0xFFFFFFFF
// and NM_CLICK 0xFFFFFFFE. Counting down keeps the codes apart from small positive ones; hold them
// in a UINT when comparing.
constexpr UINT NM_OUTOFMEMORY = UINT(NM_FIRST - 1);
constexpr UINT NM_CLICK = UINT(NM_FIRST - 2);
constexpr UINT NM_DBLCLK = UINT(NM_FIRST - 3);
constexpr UINT NM_RETURN = UINT(NM_FIRST - 4);
constexpr UINT NM_RCLICK = UINT(NM_FIRST - 5);
constexpr UINT NM_RDBLCLK = UINT(NM_FIRST - 6);
constexpr UINT NM_SETFOCUS = UINT(NM_FIRST - 7);
constexpr UINT NM_KILLFOCUS = UINT(NM_FIRST - 8);
constexpr UINT NM_CUSTOMDRAW = UINT(NM_FIRST - 12);
constexpr UINT NM_HOVER = UINT(NM_FIRST - 13);
// Button notification of a click (also the plain command code).
constexpr UINT BN_CLICKED = 0;
// Button codes travel in the high word of WM_COMMAND's wParam with the id in the low word: id 100
// with BN_SETFOCUS gives 0x00060064.
constexpr UINT BN_DOUBLECLICKED = 5;
constexpr UINT BN_SETFOCUS = 6;
constexpr UINT BN_KILLFOCUS = 7;

// Owner draw.
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODT_HEADER = 100;
constexpr UINT ODT_TAB = 101;
constexpr UINT ODT_LISTVIEW = 102;
constexpr UINT ODA_DRAWENTIRE = 1;
constexpr UINT ODA_SELECT = 2;
constexpr UINT ODA_FOCUS = 4;
// State bits can be set together, so test each with a mask; an item may be selected and focused at
// once.
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_DEFAULT = 0x0020;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;
constexpr UINT ODS_HOTLIGHT = 0x0040;
constexpr UINT ODS_NOACCEL = 0x0100;
constexpr UINT ODS_NOFOCUSRECT = 0x0200;
// Valid while WM_DRAWITEM is being handled. The device context is borrowed, so objects selected
// into it have to be put back before returning.
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;
// Filled in both ways: the sender names the item and the handler writes the width and height back
// into the same record.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;
// Describes two items for a sorted control; the handler's negative, zero or positive answer gives
// their order.
struct COMPAREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    HWND hwndItem;
    UINT itemID1;
    ULONG_PTR itemData1;
    UINT itemID2;
    ULONG_PTR itemData2;
    DWORD dwLocaleId;
};
using LPCOMPAREITEMSTRUCT = COMPAREITEMSTRUCT*;
// The owner's chance to free what itemData points to before the item disappears.
struct DELETEITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    HWND hwndItem;
    ULONG_PTR itemData;
};
using LPDELETEITEMSTRUCT = DELETEITEMSTRUCT*;

// ---- records ----
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using HOOKPROC = LRESULT (*)(int, WPARAM, LPARAM);

struct MSG {
    // Null for a message posted to the thread, which DispatchMessage has no window to give to.
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    // Screen coordinates, in contrast to the client coordinates that most mouse messages pack into
    // lParam.
    POINT pt = {0, 0};
    DWORD lPrivate = 0;
};
using LPMSG = MSG*;

// Height comes before width and y before x, the reverse of CreateWindowEx's arguments, so
// positional initialisation is easy to get wrong.
struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    // For a child window this slot carries the control id cast to a handle, not a menu.
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed, although the WS_ constants are unsigned; a popup's style reads as negative here.
    LONG style;
    LPCTSTR lpszName;
    // May be null when PreCreateWindow runs; CView takes that as the request to register its
    // default class.
    LPCTSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCT = CREATESTRUCT*;

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    // Check the flags before using the numbers: with SWP_NOMOVE the x and y carry no meaning, and
    // with SWP_NOSIZE neither do cx and cy.
    UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

struct NCCALCSIZE_PARAMS {
    // The first rectangle is both input and output: it comes in as the proposed window and goes
    // out as the client area.
    RECT rgrc[3];
    WINDOWPOS* lppos;
};

// Arrives filled with defaults, so a handler overwrites just the limits it wants to change.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct WINDOWPLACEMENT {
    // The caller sets this to the record's size before passing it on.
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    // The rectangle of the restored state, kept even while the window is maximised or minimised.
    RECT rcNormalPosition;
};
// Three 4-byte numbers, two 8-byte points and a 16-byte rectangle make 12 + 16 + 16 = 44. If
// coordinates became 8 bytes wide, as a native long is on 64-bit Linux, the build would stop here.
static_assert(sizeof(WINDOWPLACEMENT) == 44, "the platform's placement record is 44 bytes");
constexpr UINT WPF_SETMINPOSITION = 1;
constexpr UINT WPF_RESTORETOMAXIMIZED = 2;

struct SCROLLINFO {
    UINT cbSize;
    // Chooses which of the following fields are read or written; the others are ignored. The view
    // sets range and page this way without touching the position.
    UINT fMask;
    int nMin;
    // Inclusive, so content of 1000 pixels has a maximum of 999. The last reachable position is
    // nMax - nPage + 1 when the page is not 0.
    int nMax;
    UINT nPage;
    int nPos;
    // The live drag position in 32 bits. The scroll message itself has just 16 bits for it, which
    // is why the view reads it from here.
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;

// Defaults to zero and null throughout, so a caller sets what it needs; a procedure and a class
// name are required for registration.
struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    LPCTSTR lpszMenuName = nullptr;
    LPCTSTR lpszClassName = nullptr;
};
using WNDCLASSW = WNDCLASS;

// A request is used up once its message arrives, so it must be made again on the next mouse entry
// to catch another leave.
struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
constexpr DWORD TME_HOVER = 0x1;
constexpr DWORD TME_LEAVE = 0x2;
constexpr DWORD TME_NONCLIENT = 0x10;
constexpr DWORD TME_QUERY = 0x40000000;
// Combined with the flag to be withdrawn, as in TME_CANCEL | TME_LEAVE.
constexpr DWORD TME_CANCEL = 0x80000000;
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

// Peek and hooks.
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
constexpr UINT PM_NOYIELD = 2;
constexpr int WH_GETMESSAGE = 3;
constexpr int WH_KEYBOARD = 2;
constexpr int WH_CALLWNDPROC = 4;
constexpr int WH_MSGFILTER = -1;
// A hook acts on codes from 0 up; a negative code is to be handed straight to CallNextHookEx.
constexpr int HC_ACTION = 0;
constexpr int MSGF_DIALOGBOX = 0;
constexpr int MSGF_MENU = 2;

// Cursors.
extern const wchar_t* const IDC_ARROW;
extern const wchar_t* const IDC_IBEAM;
extern const wchar_t* const IDC_WAIT;
extern const wchar_t* const IDC_CROSS;
extern const wchar_t* const IDC_SIZENS;
extern const wchar_t* const IDC_SIZEWE;
extern const wchar_t* const IDC_SIZENWSE;
extern const wchar_t* const IDC_SIZENESW;
extern const wchar_t* const IDC_SIZEALL;
extern const wchar_t* const IDC_NO;
extern const wchar_t* const IDC_HAND;
extern const wchar_t* const IDC_APPSTARTING;
// Packs a number into a pointer that must not be dereferenced. The WORD cast keeps 16 bits, so
// 70000 turns into 4464.
#define MAKEINTRESOURCE(i) (reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(WORD(i))))
// Call this before reading a name as text. Null also counts as a number, since its upper bits are
// zero.
inline bool IS_INTRESOURCE(const wchar_t* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

// Control ids of the dialog manager.
constexpr int IDC_STATIC = -1;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;

// ---- free functions ----

// Classes.
ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCTSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCTSTR className, WNDCLASS* wc);
// The count covers the terminating null, so a buffer of 10 holds at most 9 characters.
int GetClassName(HWND hwnd, wchar_t* buffer, int maxCount);
CString GetWindowClassName(HWND hwnd);
ULONG_PTR GetClassLongPtr(HWND hwnd, int index);
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value);

// Creation and destruction.
HWND CreateWindowEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int cx,
                    int cy, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
// Because ids are not reused, a stale handle cannot come to mean a newer window.
BOOL IsWindow(HWND hwnd);
// The smallest int, which no real position or size would use.
constexpr int CW_USEDEFAULT = int(0x80000000);

// Procedures.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Code that replaces a window procedure passes messages on through this, so the earlier procedure
// still sees them.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
// Keeps 32 bits. That suits styles and ids, but a procedure or user-data pointer has to go through
// GetWindowLongPtr.
inline LONG GetWindowLong(HWND hwnd, int index) { return LONG(GetWindowLongPtr(hwnd, index)); }
inline LONG SetWindowLong(HWND hwnd, int index, LONG value) { return LONG(SetWindowLongPtr(hwnd, index, value)); }

// Messages and queues.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Returns before the message is handled, so data behind a pointer in it must outlive the caller;
// SendMessage waits for the answer.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
BOOL WaitMessage();
// Packed like a point in lParam; use GET_X_LPARAM and GET_Y_LPARAM to keep the signs.
DWORD GetMessagePos();
LONG GetMessageTime();
DWORD GetCurrentThreadId();
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
BOOL InSendMessage();

// Hooks: each hook of the thread sees every message taken from its queue and
// may change it; CallNextHookEx passes it on.
HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE instance, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// Timers on the tick clock (GetTickCount64).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Tree.
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
HWND GetNextWindow(HWND hwnd, UINT cmd);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetDesktopWindow();
HWND ChildWindowFromPoint(HWND parent, POINT clientPoint);
HWND ChildWindowFromPointEx(HWND parent, POINT clientPoint, UINT flags);
HWND WindowFromPoint(POINT screenPoint);
HWND FindWindow(LPCTSTR className, LPCTSTR windowName);

// Geometry.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// A rectangle can be passed as two points with a count of 2. A null window stands for the screen.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
HDWP BeginDeferWindowPos(int count);
// Returns the batch to use for the next call, which may differ from the one passed in; null means
// the batch has failed.
HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL EndDeferWindowPos(HDWP batch);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL SystemParametersWorkArea(RECT* rect);

// State.
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
HWND SetCapture(HWND hwnd);
HWND GetCapture();
BOOL ReleaseCapture();
BOOL SetWindowText(HWND hwnd, LPCTSTR text);
int GetWindowText(HWND hwnd, wchar_t* buffer, int maxCount);
int GetWindowTextLength(HWND hwnd);
BOOL SetDlgItemText(HWND dialog, int id, LPCTSTR text);
UINT GetDlgItemText(HWND dialog, int id, wchar_t* buffer, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// A result of 0 is ambiguous; translated tells a typed zero from text that is not a number.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

// Painting state (the drawing itself is in the painting half).
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// Sends the paint directly when something is invalid, without waiting for the queue to run dry.
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN region, UINT flags);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL LockWindowUpdate(HWND hwnd);

// Scroll bars of a window (SB_HORZ, SB_VERT).
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);
// Shifts pixels and invalidates the uncovered strip but leaves the bars alone, so the position has
// to be set separately.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);

// Cursors, keys and sounds.
HCURSOR LoadCursor(HINSTANCE instance, LPCTSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
// The top bit means pressed, which makes the SHORT negative; the lowest bit is the toggle state.
// Test for a negative value, not just a nonzero one.
SHORT GetKeyState(int key);
SHORT GetAsyncKeyState(int key);
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
BOOL MessageBeep(UINT type);
UINT GetDoubleClickTime();
// The name of a cursor handle ("IDC_ARROW", ...; empty for none) for tests.
CString GetCursorName(HCURSOR cursor);

// Message boxes through the entry point of platform/base.
int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);

// Dialog navigation.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Marks the modal loop to finish with this result; the code after the call still runs.
BOOL EndDialog(HWND dialog, INT_PTR result);
LONG GetDialogBaseUnits();
BOOL MapDialogRect(HWND dialog, RECT* rect);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
// Answers with a state and not a plain yes or no: 2 stands for the indeterminate state of a
// three-state box.
UINT IsDlgButtonChecked(HWND dialog, int id);

// The screen: one of the SCREEN_SIZE setting (default 1920 x 1080), also the work area.
CRect GetScreenRect();
