/*
 * Routes window messages, menu commands and control notifications to C++ member functions through
 * static tables. The map macros give a class an array of entries and a getter for its base's map,
 * and each entry pairs a lookup key with a small thunk that unpacks an AFX_MSGCALL and calls the
 * member. FindEntry looks along that chain, starting with the map it is given, so a derived class
 * can answer before its base. CWnd adds the window handle, the procedures that feed the tables,
 * reflection of a control's messages back to the control, and the depth count that delays deletion
 * while a handler is still running. CCmdUI and CDataExchange are the short-lived objects handed to
 * update handlers and to dialog data exchange.
 */
#pragma once
// The framework's command targets and windows: message maps with the
// framework's macro names and handler signatures, command routing, update-UI,
// reflection to child controls, subclassing, and the window object itself.

#include <cstdint>
#include <functional>

#include "platform/base/Object.h"
#include "platform/ui/WinUser.h"

// Pointers and references are enough for the declarations below, but ON_WM_ERASEBKGND, the
// CTLCOLOR macros and ON_WM_INITMENUPOPUP expand to CDC::FromHandle or CMenu::FromHandle. A source
// file that uses those macros needs the full definitions.
class CCmdTarget;
class CWnd;
class CCmdUI;
class CDC;
class CMenu;
class CFont;
class CScrollBar;
class CDataExchange;

#ifndef afx_msg
#define afx_msg
#endif

// Command codes of OnCmdMsg.
constexpr int CN_COMMAND = 0;
// Map entries store codes as UINT, so this becomes 0xFFFFFFFF there. A lookup has to convert its
// code in the same way to match.
constexpr int CN_UPDATE_COMMAND_UI = -1;
// Reflected messages are looked up under this base plus the message.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

// Travels through the void* pExtra of OnCmdMsg and AFX_MSGCALL to the WM_NOTIFY thunks, which cast
// it back without any check.
struct AFX_NOTIFY {
    // The handler writes its reply here. The ON_NOTIFY thunks never touch AFX_MSGCALL::result, so
    // a reply put anywhere else is lost.
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

// What a map entry's thunk unpacks.
struct AFX_MSGCALL {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // For commands and notifications this is the id that arrived, which the range handlers
    // receive. For WM_CTLCOLOR it carries the colour type instead, because wParam and lParam are
    // taken by the device context and the window.
    UINT nID = 0;
    // Must be a CCmdUI* for update entries and an AFX_NOTIFY* for notification entries. The thunks
    // use static_cast, so a mismatch goes undetected.
    void* pExtra = nullptr;
    // Stays 0 unless the thunk sets it: ON_WM_SIZE leaves it alone, ON_WM_SIZING stores TRUE, and
    // ON_WM_CREATE stores what the handler returned.
    LRESULT result = 0;
};
// True when the entry handled the call (the _EX forms may answer false).
using AFX_THUNK = bool (*)(CCmdTarget*, AFX_MSGCALL&);

// The lookup key of one handler. Plain window messages leave the code and both ids at 0; commands
// and notifications fill them in.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    // The end of the id range, itself included. An entry for a single id repeats nID here, so one
    // range test serves both kinds.
    UINT nLastID;
    // Null only in the closing row that END_MESSAGE_MAP adds, since the entry macros always supply
    // a lambda. It can therefore mark the end of the array.
    AFX_THUNK pfn;
};

struct AFX_MSGMAP {
    // Holds a function instead of a map pointer, so the base's map is built when it is first asked
    // for and the order of static initialization between source files does not matter.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// GetMessageMap is marked override, so the class must derive from CCmdTarget. GetThisMessageMap is
// protected because a derived class's END_MESSAGE_MAP takes its address. The macro ends in a
// private section, so members declared after it need their own access specifier.
#define DECLARE_MESSAGE_MAP()                         \
protected:                                            \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override; \
                                                      \
private:

// Opens the body of GetThisMessageMap and leaves its array initializer unfinished, so only entry
// macros may stand between this and END_MESSAGE_MAP. The thunks are lambdas inside a member
// function, which lets them see the ThisClass alias and call private and protected handlers. The
// sizeof check stops a map from being written for a class that is only declared.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                          \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }   \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                   \
        using ThisClass = theClass;                                                     \
        using TheBaseClass = baseClass;                                                 \
        static_assert(sizeof(ThisClass) > 0, "complete class");                         \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds the closing row with the null thunk, then ties the array to the base class's getter.
// Without that row a search of the array would have nothing to stop at.
#define END_MESSAGE_MAP()                                                           \
    {0, 0, 0, 0, nullptr}                                                           \
    }                                                                               \
    ;                                                                               \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                             \
    }

// Undoes the conversion to CCmdTarget* without a run-time check. It is valid because the virtual
// GetMessageMap yields a map belonging to the object's own class or one of its bases.
#define AFX_THIS(t) static_cast<ThisClass*>(t)
// The lambda captures nothing, which is what allows it to convert to the plain function pointer
// AFX_THUNK. The body must return a bool on every path, and it is a single macro argument, so any
// comma in it has to sit inside parentheses.
#define AFX_ENTRY(msg, code, id, last, body) \
    {UINT(msg), UINT(code), UINT(id), UINT(last), [](CCmdTarget* t_, [[maybe_unused]] AFX_MSGCALL& c_) -> bool { body }},

// Messages of any kind: LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
    AFX_ENTRY(message, 0, 0, 0, c_.result = AFX_THIS(t_)->memberFxn(c_.wParam, c_.lParam); return true;)
// The message number may be a run-time value. It is read when the static array is built, on the
// first call of GetThisMessageMap, so it must be assigned before then.
#define ON_REGISTERED_MESSAGE(message, memberFxn) ON_MESSAGE(message, memberFxn)
// Drops the handler's return value and leaves the result untouched, so handlers returning void fit
// as well.
#define ON_THREAD_MESSAGE(message, memberFxn) \
    AFX_ENTRY(message, 0, 0, 0, AFX_THIS(t_)->memberFxn(c_.wParam, c_.lParam); return true;)

// Commands: void fn(); ranges: void fn(UINT id); the _EX form: BOOL fn(UINT id).
#define ON_COMMAND(id, memberFxn) \
    AFX_ENTRY(WM_COMMAND, CN_COMMAND, id, id, AFX_THIS(t_)->memberFxn(); return true;)
// A handler that returns 0 makes the thunk answer false, which reports the command as not handled.
// The plain form always answers true.
#define ON_COMMAND_EX(id, memberFxn) \
    AFX_ENTRY(WM_COMMAND, CN_COMMAND, id, id, return AFX_THIS(t_)->memberFxn(c_.nID) != 0;)
// The handler gets the id that arrived, not the start of the range: with 100 to 109 registered,
// command 105 calls it with 105.
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    AFX_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, AFX_THIS(t_)->memberFxn(c_.nID); return true;)
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn) \
    AFX_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, return AFX_THIS(t_)->memberFxn(c_.nID) != 0;)
// The thunk always answers true, so a handler that wants further targets asked must say so through
// CCmdUI::ContinueRouting.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                           \
    AFX_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id,                               \
              AFX_THIS(t_)->memberFxn(static_cast<CCmdUI*>(c_.pExtra)); return true;)
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                             \
    AFX_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, idLast,                           \
              AFX_THIS(t_)->memberFxn(static_cast<CCmdUI*>(c_.pExtra)); return true;)

// Control notifications by WM_COMMAND: void fn(); ranges void fn(UINT id).
#define ON_CONTROL(code, id, memberFxn) \
    AFX_ENTRY(WM_COMMAND, code, id, id, AFX_THIS(t_)->memberFxn(); return true;)
// Unlike ON_CONTROL, this passes the id, because one handler serves several controls and has no
// other argument to tell them apart.
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn) \
    AFX_ENTRY(WM_COMMAND, code, id, idLast, AFX_THIS(t_)->memberFxn(c_.nID); return true;)
// The base keeps a control's own entries apart from those for its children: with WM_COMMAND at
// 0x0111 the key is 0x0111 + 0xBC00 = 0xBD11. The ids are 0 because the control is handling its
// own notification.
#define ON_CONTROL_REFLECT(code, memberFxn) \
    AFX_ENTRY(WM_COMMAND + WM_REFLECT_BASE, code, 0, 0, AFX_THIS(t_)->memberFxn(); return true;)
// Returning FALSE reports the reflected notification as not handled. The handler takes no
// arguments, unlike the one of ON_COMMAND_EX.
#define ON_CONTROL_REFLECT_EX(code, memberFxn) \
    AFX_ENTRY(WM_COMMAND + WM_REFLECT_BASE, code, 0, 0, return AFX_THIS(t_)->memberFxn() != 0;)

// Expands to two arguments, header first and result second, which is the reverse of the field
// order in AFX_NOTIFY. Use it only inside the parentheses of a call.
#define AFX_NOTIFY_ARGS static_cast<AFX_NOTIFY*>(c_.pExtra)->pNMHDR, static_cast<AFX_NOTIFY*>(c_.pExtra)->pResult
// WM_NOTIFY: void fn(NMHDR*, LRESULT*); ranges void fn(UINT id, NMHDR*, LRESULT*); _EX BOOL.
#define ON_NOTIFY(code, id, memberFxn) \
    AFX_ENTRY(WM_NOTIFY, code, id, id, AFX_THIS(t_)->memberFxn(AFX_NOTIFY_ARGS); return true;)
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn) \
    AFX_ENTRY(WM_NOTIFY, code, id, idLast, AFX_THIS(t_)->memberFxn(c_.nID, AFX_NOTIFY_ARGS); return true;)
// Passes the id even though only one is registered, so its handler has the same signature as the
// one for ON_NOTIFY_EX_RANGE and can serve both.
#define ON_NOTIFY_EX(code, id, memberFxn) \
    AFX_ENTRY(WM_NOTIFY, code, id, id, return AFX_THIS(t_)->memberFxn(c_.nID, AFX_NOTIFY_ARGS) != 0;)
#define ON_NOTIFY_EX_RANGE(code, id, idLast, memberFxn) \
    AFX_ENTRY(WM_NOTIFY, code, id, idLast, return AFX_THIS(t_)->memberFxn(c_.nID, AFX_NOTIFY_ARGS) != 0;)
// Takes no id, and its key is WM_NOTIFY plus the base: 0x004E + 0xBC00 = 0xBC4E.
#define ON_NOTIFY_REFLECT(code, memberFxn) \
    AFX_ENTRY(WM_NOTIFY + WM_REFLECT_BASE, code, 0, 0, AFX_THIS(t_)->memberFxn(AFX_NOTIFY_ARGS); return true;)
#define ON_NOTIFY_REFLECT_EX(code, memberFxn) \
    AFX_ENTRY(WM_NOTIFY + WM_REFLECT_BASE, code, 0, 0, return AFX_THIS(t_)->memberFxn(AFX_NOTIFY_ARGS) != 0;)

// Common control-notification shorthands.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
// BN_CLICKED is 0 in the Windows API, the same as CN_COMMAND, so ON_BN_CLICKED and ON_COMMAND for
// one id give entries with the same key. If both appear in a map, the first one found wins.
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(0x0300, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(0x0400, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(0x0100, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(0x0200, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(1, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(2, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(3, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(4, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(5, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(6, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(7, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(8, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(9, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(10, id, memberFxn)
// Expands to exactly the same entry as ON_CBN_SELCHANGE, since both codes are 1. Only the control
// id tells a list box from a combo box here.
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(1, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(2, id, memberFxn)
#define ON_CBN_SELCHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(1, memberFxn)
#define ON_EN_CHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(0x0300, memberFxn)
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)

// Window messages with their cracked handler signatures.
#define AFX_WM(msg, body) AFX_ENTRY(msg, 0, 0, 0, body)
// This and the next macros name the thunk's parameter c_, so they work only inside an entry body.
#define AFX_WP c_.wParam
#define AFX_LP c_.lParam
// The coordinates are sign-extended from 16 bits, so a low word of 0xFFF6 gives x = -10. Reading
// them with LOWORD would give 65526 and break positions left of or above the origin.
#define AFX_PT CPoint(GET_X_LPARAM(c_.lParam), GET_Y_LPARAM(c_.lParam))
// The handler may get a temporary object instead of the one the program created for that window,
// because FromHandle falls back to one.
#define AFX_WND(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))

// The handler's return value becomes the message result. For WM_CREATE, Windows takes -1 as a
// refusal and destroys the new window.
#define ON_WM_CREATE() AFX_WM(WM_CREATE, c_.result = AFX_THIS(t_)->OnCreate(reinterpret_cast<LPCREATESTRUCT>(AFX_LP)); return true;)
#define ON_WM_DESTROY() AFX_WM(WM_DESTROY, AFX_THIS(t_)->OnDestroy(); return true;)
#define ON_WM_NCDESTROY() AFX_WM(WM_NCDESTROY, AFX_THIS(t_)->OnNcDestroy(); return true;)
#define ON_WM_CLOSE() AFX_WM(WM_CLOSE, AFX_THIS(t_)->OnClose(); return true;)
// Width and height are taken as unsigned words, since a client size is never negative. ON_WM_MOVE
// uses the signed macros because a position can be.
#define ON_WM_SIZE() AFX_WM(WM_SIZE, AFX_THIS(t_)->OnSize(UINT(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)); return true;)
#define ON_WM_MOVE() AFX_WM(WM_MOVE, AFX_THIS(t_)->OnMove(GET_X_LPARAM(AFX_LP), GET_Y_LPARAM(AFX_LP)); return true;)
// The handler returns nothing and edits the rectangle in place, so the thunk supplies the TRUE
// that says the message was processed.
#define ON_WM_SIZING() AFX_WM(WM_SIZING, AFX_THIS(t_)->OnSizing(UINT(AFX_WP), reinterpret_cast<LPRECT>(AFX_LP)); c_.result = TRUE; return true;)
#define ON_WM_GETMINMAXINFO() AFX_WM(WM_GETMINMAXINFO, AFX_THIS(t_)->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(AFX_LP)); return true;)
#define ON_WM_WINDOWPOSCHANGING() AFX_WM(WM_WINDOWPOSCHANGING, AFX_THIS(t_)->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(AFX_LP)); return true;)
#define ON_WM_WINDOWPOSCHANGED() AFX_WM(WM_WINDOWPOSCHANGED, AFX_THIS(t_)->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(AFX_LP)); return true;)
#define ON_WM_SHOWWINDOW() AFX_WM(WM_SHOWWINDOW, AFX_THIS(t_)->OnShowWindow(BOOL(AFX_WP), UINT(AFX_LP)); return true;)
#define ON_WM_ENABLE() AFX_WM(WM_ENABLE, AFX_THIS(t_)->OnEnable(BOOL(AFX_WP)); return true;)
// wParam packs two values: the activation state in the low word and a nonzero high word when the
// window is minimized.
#define ON_WM_ACTIVATE() AFX_WM(WM_ACTIVATE, AFX_THIS(t_)->OnActivate(LOWORD(AFX_WP), AFX_WND(AFX_LP), BOOL(HIWORD(AFX_WP))); return true;)
#define ON_WM_SETFOCUS() AFX_WM(WM_SETFOCUS, AFX_THIS(t_)->OnSetFocus(AFX_WND(AFX_WP)); return true;)
#define ON_WM_KILLFOCUS() AFX_WM(WM_KILLFOCUS, AFX_THIS(t_)->OnKillFocus(AFX_WND(AFX_WP)); return true;)
#define ON_WM_PAINT() AFX_WM(WM_PAINT, AFX_THIS(t_)->OnPaint(); return true;)
#define ON_WM_NCPAINT() AFX_WM(WM_NCPAINT, AFX_THIS(t_)->OnNcPaint(); return true;)
// The handler's answer goes back as the result; nonzero tells the sender that the background is
// already erased.
#define ON_WM_ERASEBKGND() AFX_WM(WM_ERASEBKGND, c_.result = AFX_THIS(t_)->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(AFX_WP))); return true;)
// The colour type comes from nID, so whoever dispatches this message must fill that field first.
// The returned brush handle travels back as the message result.
#define ON_WM_CTLCOLOR() AFX_WM(WM_CTLCOLOR, c_.result = reinterpret_cast<LRESULT>(AFX_THIS(t_)->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(AFX_WP)), AFX_WND(AFX_LP), UINT(c_.nID))); return true;)
// Calls CtlColor, not OnCtlColor, and passes no window, because the control is colouring itself.
#define ON_WM_CTLCOLOR_REFLECT() AFX_ENTRY(WM_CTLCOLOR + WM_REFLECT_BASE, 0, 0, 0, c_.result = reinterpret_cast<LRESULT>(AFX_THIS(t_)->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(AFX_WP)), UINT(c_.nID))); return true;)
#define ON_WM_DRAWITEM() AFX_WM(WM_DRAWITEM, AFX_THIS(t_)->OnDrawItem(int(AFX_WP), reinterpret_cast<LPDRAWITEMSTRUCT>(AFX_LP)); c_.result = TRUE; return true;)
#define ON_WM_MEASUREITEM() AFX_WM(WM_MEASUREITEM, AFX_THIS(t_)->OnMeasureItem(int(AFX_WP), reinterpret_cast<LPMEASUREITEMSTRUCT>(AFX_LP)); c_.result = TRUE; return true;)
#define ON_WM_COMPAREITEM() AFX_WM(WM_COMPAREITEM, c_.result = AFX_THIS(t_)->OnCompareItem(int(AFX_WP), reinterpret_cast<LPCOMPAREITEMSTRUCT>(AFX_LP)); return true;)
#define ON_WM_DELETEITEM() AFX_WM(WM_DELETEITEM, AFX_THIS(t_)->OnDeleteItem(int(AFX_WP), reinterpret_cast<LPDELETEITEMSTRUCT>(AFX_LP)); c_.result = TRUE; return true;)
// CWnd declares no DrawItem, nor the MeasureItem, CompareItem, DeleteItem, HScroll, VScroll or
// CtlColor that the other reflecting macros call. The class that uses one of them must provide the
// function.
#define ON_WM_DRAWITEM_REFLECT() AFX_ENTRY(WM_DRAWITEM + WM_REFLECT_BASE, 0, 0, 0, AFX_THIS(t_)->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(AFX_LP)); c_.result = TRUE; return true;)
#define ON_WM_MEASUREITEM_REFLECT() AFX_ENTRY(WM_MEASUREITEM + WM_REFLECT_BASE, 0, 0, 0, AFX_THIS(t_)->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(AFX_LP)); c_.result = TRUE; return true;)
#define ON_WM_COMPAREITEM_REFLECT() AFX_ENTRY(WM_COMPAREITEM + WM_REFLECT_BASE, 0, 0, 0, c_.result = AFX_THIS(t_)->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(AFX_LP)); return true;)
#define ON_WM_DELETEITEM_REFLECT() AFX_ENTRY(WM_DELETEITEM + WM_REFLECT_BASE, 0, 0, 0, AFX_THIS(t_)->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(AFX_LP)); c_.result = TRUE; return true;)
#define ON_WM_HSCROLL_REFLECT() AFX_ENTRY(WM_HSCROLL + WM_REFLECT_BASE, 0, 0, 0, AFX_THIS(t_)->HScroll(LOWORD(AFX_WP), HIWORD(AFX_WP)); return true;)
#define ON_WM_VSCROLL_REFLECT() AFX_ENTRY(WM_VSCROLL + WM_REFLECT_BASE, 0, 0, 0, AFX_THIS(t_)->VScroll(LOWORD(AFX_WP), HIWORD(AFX_WP)); return true;)
#define ON_WM_TIMER() AFX_WM(WM_TIMER, AFX_THIS(t_)->OnTimer(UINT_PTR(AFX_WP)); return true;)
#define ON_WM_MOUSEMOVE() AFX_WM(WM_MOUSEMOVE, AFX_THIS(t_)->OnMouseMove(UINT(AFX_WP), AFX_PT); return true;)
#define ON_WM_LBUTTONDOWN() AFX_WM(WM_LBUTTONDOWN, AFX_THIS(t_)->OnLButtonDown(UINT(AFX_WP), AFX_PT); return true;)
#define ON_WM_LBUTTONUP() AFX_WM(WM_LBUTTONUP, AFX_THIS(t_)->OnLButtonUp(UINT(AFX_WP), AFX_PT); return true;)
#define ON_WM_LBUTTONDBLCLK() AFX_WM(WM_LBUTTONDBLCLK, AFX_THIS(t_)->OnLButtonDblClk(UINT(AFX_WP), AFX_PT); return true;)
#define ON_WM_RBUTTONDOWN() AFX_WM(WM_RBUTTONDOWN, AFX_THIS(t_)->OnRButtonDown(UINT(AFX_WP), AFX_PT); return true;)
#define ON_WM_RBUTTONUP() AFX_WM(WM_RBUTTONUP, AFX_THIS(t_)->OnRButtonUp(UINT(AFX_WP), AFX_PT); return true;)
#define ON_WM_RBUTTONDBLCLK() AFX_WM(WM_RBUTTONDBLCLK, AFX_THIS(t_)->OnRButtonDblClk(UINT(AFX_WP), AFX_PT); return true;)
#define ON_WM_MBUTTONDOWN() AFX_WM(WM_MBUTTONDOWN, AFX_THIS(t_)->OnMButtonDown(UINT(AFX_WP), AFX_PT); return true;)
#define ON_WM_MBUTTONUP() AFX_WM(WM_MBUTTONUP, AFX_THIS(t_)->OnMButtonUp(UINT(AFX_WP), AFX_PT); return true;)
// The delta is the signed high word of wParam, so one notch towards the user is -120. The low word
// holds the key flags, and the point is in screen coordinates, unlike that of the button messages.
#define ON_WM_MOUSEWHEEL() AFX_WM(WM_MOUSEWHEEL, c_.result = AFX_THIS(t_)->OnMouseWheel(LOWORD(AFX_WP), GET_WHEEL_DELTA_WPARAM(AFX_WP), AFX_PT); return true;)
#define ON_WM_MOUSELEAVE() AFX_WM(WM_MOUSELEAVE, AFX_THIS(t_)->OnMouseLeave(); return true;)
#define ON_WM_MOUSEACTIVATE() AFX_WM(WM_MOUSEACTIVATE, c_.result = AFX_THIS(t_)->OnMouseActivate(AFX_WND(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)); return true;)
#define ON_WM_SETCURSOR() AFX_WM(WM_SETCURSOR, c_.result = AFX_THIS(t_)->OnSetCursor(AFX_WND(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)); return true;)
#define ON_WM_CAPTURECHANGED() AFX_WM(WM_CAPTURECHANGED, AFX_THIS(t_)->OnCaptureChanged(AFX_WND(AFX_LP)); return true;)
// lParam is split into a repeat count and flags: 0x01480003 gives a repeat of 3 and flags of
// 0x0148. The other key macros split it the same way.
#define ON_WM_KEYDOWN() AFX_WM(WM_KEYDOWN, AFX_THIS(t_)->OnKeyDown(UINT(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)); return true;)
#define ON_WM_KEYUP() AFX_WM(WM_KEYUP, AFX_THIS(t_)->OnKeyUp(UINT(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)); return true;)
#define ON_WM_CHAR() AFX_WM(WM_CHAR, AFX_THIS(t_)->OnChar(UINT(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)); return true;)
#define ON_WM_SYSKEYDOWN() AFX_WM(WM_SYSKEYDOWN, AFX_THIS(t_)->OnSysKeyDown(UINT(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)); return true;)
#define ON_WM_GETDLGCODE() AFX_WM(WM_GETDLGCODE, c_.result = AFX_THIS(t_)->OnGetDlgCode(); return true;)
// The position is only 16 bits wide: 70000 arrives as 70000 - 65536 = 4464, so long ranges need
// GetScrollInfo. CScrollBar is only declared here, which rules out static_cast; the
// reinterpret_cast neither checks nor adjusts the pointer.
#define ON_WM_HSCROLL() AFX_WM(WM_HSCROLL, AFX_THIS(t_)->OnHScroll(LOWORD(AFX_WP), HIWORD(AFX_WP), reinterpret_cast<CScrollBar*>(AFX_WND(AFX_LP))); return true;)
#define ON_WM_VSCROLL() AFX_WM(WM_VSCROLL, AFX_THIS(t_)->OnVScroll(LOWORD(AFX_WP), HIWORD(AFX_WP), reinterpret_cast<CScrollBar*>(AFX_WND(AFX_LP))); return true;)
// The point is in screen coordinates. A menu asked for from the keyboard arrives with lParam -1,
// which the signed unpacking turns into (-1, -1).
#define ON_WM_CONTEXTMENU() AFX_WM(WM_CONTEXTMENU, AFX_THIS(t_)->OnContextMenu(AFX_WND(AFX_WP), AFX_PT); return true;)
#define ON_WM_NCHITTEST() AFX_WM(WM_NCHITTEST, c_.result = AFX_THIS(t_)->OnNcHitTest(AFX_PT); return true;)
// The handler returns nothing and the result stays as it was; the new client area is passed back
// by changing the structure behind params.
#define ON_WM_NCCALCSIZE() AFX_WM(WM_NCCALCSIZE, AFX_THIS(t_)->OnNcCalcSize(BOOL(AFX_WP), reinterpret_cast<NCCALCSIZE_PARAMS*>(AFX_LP)); return true;)
#define ON_WM_NCLBUTTONDOWN() AFX_WM(WM_NCLBUTTONDOWN, AFX_THIS(t_)->OnNcLButtonDown(UINT(AFX_WP), AFX_PT); return true;)
// Windows uses the low four bits of the id internally, so a handler should compare (id & 0xFFF0):
// 0xF012 masks to 0xF010.
#define ON_WM_SYSCOMMAND() AFX_WM(WM_SYSCOMMAND, AFX_THIS(t_)->OnSysCommand(UINT(AFX_WP), AFX_LP); return true;)
#define ON_WM_INITMENUPOPUP() AFX_WM(WM_INITMENUPOPUP, AFX_THIS(t_)->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(AFX_WP)), LOWORD(AFX_LP), BOOL(HIWORD(AFX_LP))); return true;)
#define ON_WM_CANCELMODE() AFX_WM(WM_CANCELMODE, AFX_THIS(t_)->OnCancelMode(); return true;)
#define ON_WM_PARENTNOTIFY() AFX_WM(WM_PARENTNOTIFY, AFX_THIS(t_)->OnParentNotify(UINT(AFX_WP), AFX_LP); return true;)

// The state of a menu item or toolbar button asked of its command handlers.
class CCmdUI {
public:
    // The class is meant to be derived from, one kind per sort of user-interface item, and the
    // virtual setters let the same update handler serve all of them.
    virtual ~CCmdUI() = default;
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr;
    bool m_bEnableChanged = false;
    bool m_bContinueRouting = false;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCTSTR text);
    // Only sets the flag in this object. It is the handler's way to let go of an item, since the
    // update thunk has no return value to pass on.
    void ContinueRouting() { m_bContinueRouting = true; }
    // Asks the target; a menu item without any handler is disabled when asked.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

// Anything that can own a message map, with or without a window. For notifications OnCmdMsg gets
// the code and WM_NOTIFY packed into one int, which keeps only the low 16 bits of the code: -2
// becomes 0x004EFFFE, while the ON_NOTIFY entry holds 0xFFFFFFFE. The two cannot be compared
// before the code is unpacked and sign-extended.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;

    // Commands and notifications: nCode is CN_COMMAND, CN_UPDATE_COMMAND_UI, a
    // control's code, or MAKELONG(code, WM_NOTIFY) with an AFX_NOTIFY.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // Each call needs a matching EndWaitCursor, because the wait cursor is kept as a count.
    // CWaitCursor does the pairing by scope.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    // Virtual, so dispatch through a base pointer starts at the map of the object's real class.
    // The static GetThisMessageMap names one fixed class and serves to link the chain.
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // The first entry of the map chain for the message, code and id.
    static const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);
    // Being derived is not enough: without friendship CWnd could not call the protected
    // GetMessageMap through a plain CCmdTarget pointer.
    friend class CWnd;
};

// The data exchange of a dialog's controls and members.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    // Gives the direction: TRUE moves the controls' contents into the members, FALSE fills the
    // controls from the members.
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
    // Ends the exchange with failure (UpdateData returns FALSE).
    [[noreturn]] void Fail();
    // Holds a window handle in spite of the name, and is null until a control has been recorded.
    HWND m_idLastControl = nullptr;
};

// Has no data and no base class, so it is caught only by naming this type or with a catch-all.
struct CUserException {};

// Binds an object to a window handle. The object and the window have separate lifetimes: the
// object can exist before the window is created and after it is destroyed.
class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
    DECLARE_MESSAGE_MAP()
public:
    CWnd();
    explicit CWnd(HWND hwnd);  // a temporary object for a handle
    ~CWnd() override;
    // Copying is ruled out because two objects would then hold the same handle, while the
    // permanent map gives one object for a handle.
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    // Reads the member directly, so the object pointer itself must not be null. An object without
    // a window gives a null handle.
    HWND GetSafeHwnd() const { return m_hWnd; }
    // Compares handles, not objects. A temporary and a permanent object of one window are equal,
    // and so are two objects that have no window at all.
    bool operator==(const CWnd& other) const { return m_hWnd == other.m_hWnd; }

    // Handle maps: the permanent object of a handle, or a temporary one.
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);
    BOOL Attach(HWND hwnd);
    HWND Detach();
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // Creation.
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        void* context = nullptr);
    // For a child window the menu parameter carries the control id, as in the Windows API. The
    // overload below takes the id as a number. Overriding one of them in a derived class hides the
    // other unless a using declaration brings it back.
    virtual BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int cx,
                          int cy, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, LPVOID param = nullptr);
    virtual BOOL DestroyWindow();
    // The structure is passed by reference, so an override can change the style, class or size
    // before the window exists.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PreSubclassWindow();
    virtual void PostNcDestroy();

    // Procedures.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Whether the message was handled and what it answered are kept apart, because 0 is a valid
    // result and could not also mean that no handler was found.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Takes no arguments, so it can act only on the message being handled. Values that a handler
    // changed in its own parameters do not reach it.
    LRESULT Default();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // For callers that have only the control's handle, hence static. The result pointer may be
    // left null when no answer is wanted.
    static BOOL ReflectLastMsg(HWND child, LRESULT* pResult = nullptr);
    BOOL SendChildNotifyLastMsg(LRESULT* pResult = nullptr);
    const MSG* GetCurrentMessage();
    WNDPROC m_pfnSuper = nullptr;
    // Returns the address of the slot, so a caller can both read and replace the procedure. An
    // override can point to a different slot, for instance one shared by a whole class.
    virtual WNDPROC* GetSuperWndProcAddr() { return &m_pfnSuper; }

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Returns before the message is handled, so lParam must not point to data that the caller is
    // about to release. SendMessage waits for the answer instead.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE);
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK) const;
    void UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler);

    // Tree.
    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* newParent);
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner);
    CWnd* GetTopLevelParent() const;
    CWnd* GetParentOwner() const;
    CWnd* GetWindow(UINT cmd) const;
    CWnd* GetTopWindow() const;
    CWnd* GetNextWindow(UINT cmd = GW_HWNDNEXT) const;
    CWnd* GetDlgItem(int id) const;
    // Gives the bare handle, for callers that do not need a CWnd object for the control.
    void GetDlgItem(int id, HWND* out) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    BOOL IsChild(const CWnd* window) const;
    CWnd* ChildWindowFromPoint(POINT point) const;
    CWnd* ChildWindowFromPoint(POINT point, UINT flags) const;
    static CWnd* WindowFromPoint(POINT point);
    static CWnd* GetDesktopWindow();
    static CWnd* GetFocus();
    static CWnd* GetActiveWindow();
    static CWnd* GetCapture();
    static CWnd* GetForegroundWindow();
    CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const;

    // Styles.
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    static BOOL ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT flags);
    static BOOL ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add, UINT flags);

    // Geometry.
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    void MapWindowPoints(CWnd* to, LPRECT rect) const;
    void MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const;
    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* placement);
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void BringWindowToTop();
    BOOL IsIconic() const;
    BOOL IsZoomed() const;

    // State.
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    CWnd* SetFocus();
    CWnd* SetActiveWindow();
    BOOL SetForegroundWindow();
    CWnd* SetCapture();
    void SetWindowText(LPCTSTR text);
    int GetWindowText(LPTSTR buffer, int maxCount) const;
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int id, LPCTSTR text);
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    // A field that really contains 0 and one that is not a number both give 0; the translated flag
    // is what tells them apart.
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    void SetRedraw(BOOL redraw = TRUE);
    HICON SetIcon(HICON icon, BOOL big);
    BOOL IsWindowEnabledChain() const;

    // Painting.
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void ValidateRect(LPCRECT rect);
    void UpdateWindow();
    // With the default flags the window is painted before the call returns, while Invalidate only
    // marks an area for a later WM_PAINT.
    BOOL RedrawWindow(LPCRECT update = nullptr, void* region = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    BOOL GetUpdateRect(LPRECT rect, BOOL erase = FALSE);
    CDC* GetDC();
    CDC* GetWindowDC();
    // Each context from GetDC or GetWindowDC has to be handed back here, on the same window it
    // came from.
    int ReleaseDC(CDC* dc);
    void ScrollWindow(int dx, int dy, LPCRECT scroll = nullptr, LPCRECT clip = nullptr);

    // Scroll bars.
    BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL) const;
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int bar, int* minPos, int* maxPos) const;
    int GetScrollLimit(int bar);
    void ShowScrollBar(UINT bar, BOOL show = TRUE);
    BOOL EnableScrollBar(int bar, UINT arrows = ESB_ENABLE_BOTH);
    virtual CScrollBar* GetScrollBarCtrl(int bar) const;
    // ---- views: control bars ----
    // Lays the control bars with ids first..last out over the client area (WM_SIZEPARENT); the
    // child leftOver (when not 0) takes what remains. Defined with the tool bar (CtrlToolBar.cpp).
    void RepositionBars(UINT first, UINT last, UINT leftOver, UINT flags = 0, LPRECT param = nullptr,
                        LPCRECT client = nullptr, BOOL stretch = TRUE);
    // ---- end views ----

    // Timers.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // Dialog data.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // One override serves both directions: the DDX_ calls stay the same and read the direction
    // from pDX.
    virtual void DoDataExchange(CDataExchange* pDX);

    // Modal loops.
    int RunModalLoop(DWORD flags = 0);
    virtual BOOL ContinueModal();
    virtual void EndModalLoop(int result);

    // Default handlers: each passes the message to the default procedure.
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    // These handlers are not virtual. A class that declares its own OnSize hides this one and is
    // reached only through an ON_WM_SIZE entry in its map; it calls CWnd::OnSize itself to keep
    // the default behaviour.
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnSizing(UINT side, LPRECT rect);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
    afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnEnable(BOOL enable);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg void OnPaint();
    afx_msg void OnNcPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDrawItem(int idCtl, LPDRAWITEMSTRUCT dis);
    afx_msg void OnMeasureItem(int idCtl, LPMEASUREITEMSTRUCT mis);
    afx_msg int OnCompareItem(int idCtl, LPCOMPAREITEMSTRUCT cis);
    afx_msg void OnDeleteItem(int idCtl, LPDELETEITEMSTRUCT dis);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnMButtonDown(UINT flags, CPoint point);
    afx_msg void OnMButtonUp(UINT flags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnCaptureChanged(CWnd* wnd);
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnSysKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
    afx_msg void OnNcLButtonDown(UINT hitTest, CPoint point);
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    afx_msg void OnCancelMode();
    afx_msg void OnParentNotify(UINT message, LPARAM lParam);

    // The run-time state of dispatch; see AfxWndProc.
    int m_nMsgDepth = 0;
    bool m_bPendingNcDestroy = false;
    // Deletion has to wait while m_nMsgDepth is above 0, since a handler further up the stack
    // would otherwise return into a freed object.
    bool m_bDeleteWhenDone = false;
    int m_nModalResult = -1;
    bool m_bInModalLoop = false;
    bool m_bTemporary = false;

    // Counts a handler frame of the object; the last frame out runs what waited.
    struct FrameGuard {
        // Meant as a local variable, so the count also drops when a handler throws. If message A's
        // handler sends B to the same window, the depth goes 1, 2, 1, 0, and work put off inside B
        // runs only when A's frame closes.
        explicit FrameGuard(CWnd* w);
        // The object may be deleted here when this is the last frame, so code that runs after the
        // guard has gone must not touch its members.
        ~FrameGuard();
        CWnd* wnd;
    };
};

// Destroys the window now and deletes its object when the message it is
// handling returns (at once when it handles none).
void DeferredDelete(CWnd* wnd);

// The window procedure of every window with a permanent object.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Window classes of the framework's kind; the name is made from the
// arguments, so equal arguments give the same class.
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr, HICON icon = nullptr);
// The class name used by CWnd::Create with no class ("AfxWnd").
extern const wchar_t* const AFX_WND_CLASS;

// The wait cursor: a count on the user-interface thread, ignored elsewhere.
void AfxBeginWaitCursor();
// Call once for each AfxBeginWaitCursor; a missing call leaves the count raised.
void AfxEndWaitCursor();
int AfxGetWaitCursorCount();
// Ties one begin and one end to a scope, so early returns and exceptions keep the count balanced.
// A copy would end the wait twice, which is why copying is deleted.
class CWaitCursor {
public:
    CWaitCursor() { AfxBeginWaitCursor(); }
    ~CWaitCursor() { AfxEndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() {}
};
bool IsUserInterfaceThread();

// Exchange of a dialog's controls and members.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// The overload is picked by the member's exact type, because a non-const reference does not bind
// to a converted value: a short or float member does not compile.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, UINT& value);
void DDX_Text(CDataExchange* pDX, int id, double& value);
// Takes an int and not a bool, which leaves room for all three check states, BST_INDETERMINATE
// included.
void DDX_Check(CDataExchange* pDX, int id, int& value);

// Button messages the exchange and the dialog manager use.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BST_INDETERMINATE = 2;
// This and BST_FOCUS are bits that BM_GETSTATE combines with the check state, which fills the low
// two bits: 0x9 is focus plus checked, and 0x9 & 3 gives BST_CHECKED.
constexpr UINT BST_PUSHED = 4;
constexpr UINT BST_FOCUS = 8;
// Button styles the dialog manager reads.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
// The button types are numbers, not flags: 0x3 is BS_AUTOCHECKBOX, not BS_DEFPUSHBUTTON with
// BS_CHECKBOX. Mask first and compare for equality, so 0x8009 & 0xF = 0x9 is an automatic radio
// button.
constexpr DWORD BS_TYPEMASK = 0xF;
// Lies outside BS_TYPEMASK, so it can be combined with any of the types and tested as a single
// bit.
constexpr DWORD BS_FLAT = 0x8000;
