/*
 * Declares the messages, masks and structures through which callers talk to the tab control, with
 * CTabCtrl as a thin wrapper that turns each call into one SendMessage. The tabs themselves live
 * with the window and not in the C++ object.
 */
#pragma once
// The tab control ("SysTabControl32") in its one-row form, and CTabCtrl.

#include "platform/ui/AfxWnd.h"

constexpr DWORD TCS_FOCUSONBUTTONDOWN = 0x1000;
// The other message numbers are offsets from this base, so TCM_GETITEMCOUNT is 0x1304.
constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
constexpr UINT TCM_HITTEST = TCM_FIRST + 13;
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr UINT TCM_GETITEMW = TCM_FIRST + 60;
constexpr UINT TCM_SETITEMW = TCM_FIRST + 61;
constexpr UINT TCM_INSERTITEMW = TCM_FIRST + 62;
constexpr UINT TCIF_TEXT = 0x1;
constexpr UINT TCIF_IMAGE = 0x2;
constexpr UINT TCIF_PARAM = 0x8;
constexpr UINT TCIF_STATE = 0x10;
constexpr UINT TCHT_NOWHERE = 0x1;
constexpr UINT TCHT_ONITEMICON = 0x2;
constexpr UINT TCHT_ONITEMLABEL = 0x4;
// The control reports this combined value for a hit and does not tell icon from label, so test it
// with a bit mask.
constexpr UINT TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;
// Notification codes are negative numbers stored unsigned: -551 becomes 4294966745 in a 32-bit
// UINT, so compare against the constant and not against -551 in a wider type.
constexpr UINT TCN_SELCHANGE = UINT(-551);
constexpr UINT TCN_SELCHANGING = UINT(-552);

// The mask chooses which fields are read or filled; fields it leaves out are ignored on input and
// untouched on output. For reading text, pszText must point to a caller's buffer and cchTextMax
// gives its size including the terminating zero.
struct TCITEM {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPTSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
// The caller sets pt in client coordinates; the control fills in flags and returns the index.
struct TCHITTESTINFO {
    POINT pt;
    UINT flags;
};

// Needs a created window before its calls have an effect on tabs. Index arguments out of range are
// refused with FALSE or -1, except that InsertItem appends when the index is past the end.
class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    LONG InsertItem(int index, LPCTSTR text);
    LONG InsertItem(int index, TCITEM* item) { return LONG(SendMessage(TCM_INSERTITEMW, WPARAM(index), reinterpret_cast<LPARAM>(item))); }
    BOOL GetItem(int index, TCITEM* item) const { return BOOL(SendMessage(TCM_GETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(item))); }
    BOOL SetItem(int index, TCITEM* item) { return BOOL(SendMessage(TCM_SETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(item))); }
    int GetItemCount() const { return int(SendMessage(TCM_GETITEMCOUNT)); }
    int GetCurSel() const { return int(SendMessage(TCM_GETCURSEL)); }
    // Does not raise TCN_SELCHANGE, so a caller that switches pages by code must update the page
    // itself.
    int SetCurSel(int index) { return int(SendMessage(TCM_SETCURSEL, WPARAM(index))); }
    BOOL GetItemRect(int index, LPRECT rect) const { return BOOL(SendMessage(TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(rect))); }
    int HitTest(TCHITTESTINFO* info) const { return int(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
    // Nonzero larger grows a page area to the control's rectangle; zero shrinks the control's
    // rectangle to the page area.
    void AdjustRect(BOOL larger, LPRECT rect) { SendMessage(TCM_ADJUSTRECT, WPARAM(larger), reinterpret_cast<LPARAM>(rect)); }
    BOOL DeleteItem(int index) { return BOOL(SendMessage(TCM_DELETEITEM, WPARAM(index))); }
    BOOL DeleteAllItems() { return BOOL(SendMessage(TCM_DELETEALLITEMS)); }
};
