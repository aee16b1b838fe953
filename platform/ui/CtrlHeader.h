/*
 * Declares the header's messages, flags and structures, the custom-draw protocol, and the class
 * that wraps the header's messages. In custom draw a control sends its parent a stage, and the
 * CDRF bits of the answer decide which further stages follow and what the control still draws
 * itself. For the header, an HDITEM carries column data in both directions and its mask names the
 * fields that count. The free functions let other controls match the header's height, drag zone
 * and look.
 */
#pragma once
// The header control ("SysHeader32") and CHeaderCtrl over its messages, with
// the custom-draw structures and stages the common controls share.

#include "platform/draw/ImageList.h"
#include "platform/ui/AfxWnd.h"

// ---- custom draw, shared by the list, header and tree ----

constexpr DWORD CDDS_PREPAINT = 0x1;
constexpr DWORD CDDS_POSTPAINT = 0x2;
constexpr DWORD CDDS_PREERASE = 0x3;
constexpr DWORD CDDS_POSTERASE = 0x4;
constexpr DWORD CDDS_ITEM = 0x10000;
// An item stage is the plain stage plus the item bit, so 0x10001 is an item before painting; a
// cell adds CDDS_SUBITEM, which gives 0x30001.
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr DWORD CDDS_ITEMPREERASE = CDDS_ITEM | CDDS_PREERASE;
constexpr DWORD CDDS_ITEMPOSTERASE = CDDS_ITEM | CDDS_POSTERASE;
constexpr DWORD CDDS_SUBITEM = 0x20000;

constexpr LRESULT CDRF_DODEFAULT = 0x0;
constexpr LRESULT CDRF_NEWFONT = 0x2;
constexpr LRESULT CDRF_SKIPDEFAULT = 0x4;
constexpr LRESULT CDRF_DOERASE = 0x8;
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x10;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
// Shares its value with CDRF_NOTIFYITEMDRAW; the stage being answered tells them apart. In answer
// to CDDS_PREPAINT it asks for the items, in answer to CDDS_ITEMPREPAINT for the cells of one.
constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x20;
constexpr LRESULT CDRF_NOTIFYPOSTERASE = 0x40;
constexpr LRESULT CDRF_SKIPPOSTPAINT = 0x100;

constexpr UINT CDIS_SELECTED = 0x1;
constexpr UINT CDIS_GRAYED = 0x2;
constexpr UINT CDIS_DISABLED = 0x4;
constexpr UINT CDIS_CHECKED = 0x8;
constexpr UINT CDIS_FOCUS = 0x10;
constexpr UINT CDIS_DEFAULT = 0x20;
constexpr UINT CDIS_HOT = 0x40;
constexpr UINT CDIS_MARKED = 0x80;
constexpr UINT CDIS_INDETERMINATE = 0x100;
constexpr UINT CDIS_SHOWKEYBOARDCUES = 0x200;

// hdr has to stay first: WM_NOTIFY carries the address of an NMHDR, and the receiver casts it back
// to the whole structure. The sender reads the structure again after the call, so a handler can
// answer by writing to it.
struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage;
    HDC hdc;
    RECT rc;
    DWORD_PTR dwItemSpec;
    UINT uItemState;
    LPARAM lItemlParam;
};
using LPNMCUSTOMDRAW = NMCUSTOMDRAW*;

// ---- header ----

constexpr DWORD HDS_HORZ = 0x0;
constexpr DWORD HDS_BUTTONS = 0x2;
constexpr DWORD HDS_HOTTRACK = 0x4;
constexpr DWORD HDS_HIDDEN = 0x8;
constexpr DWORD HDS_FULLDRAG = 0x80;

constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
constexpr UINT HDM_HITTEST = HDM_FIRST + 6;
constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;
constexpr UINT HDM_SETIMAGELIST = HDM_FIRST + 8;
constexpr UINT HDM_GETIMAGELIST = HDM_FIRST + 9;
constexpr UINT HDM_INSERTITEMW = HDM_FIRST + 10;
constexpr UINT HDM_GETITEMW = HDM_FIRST + 11;
constexpr UINT HDM_SETITEMW = HDM_FIRST + 12;
constexpr UINT HDM_INSERTITEM = HDM_INSERTITEMW;
constexpr UINT HDM_GETITEM = HDM_GETITEMW;
constexpr UINT HDM_SETITEM = HDM_SETITEMW;

constexpr UINT HDI_WIDTH = 0x1;
constexpr UINT HDI_HEIGHT = HDI_WIDTH;
constexpr UINT HDI_TEXT = 0x2;
constexpr UINT HDI_FORMAT = 0x4;
constexpr UINT HDI_LPARAM = 0x8;
constexpr UINT HDI_BITMAP = 0x10;
constexpr UINT HDI_IMAGE = 0x20;
constexpr UINT HDI_ORDER = 0x80;

constexpr int HDF_LEFT = 0x0;
constexpr int HDF_RIGHT = 0x1;
constexpr int HDF_CENTER = 0x2;
constexpr int HDF_JUSTIFYMASK = 0x3;
constexpr int HDF_SORTDOWN = 0x200;
constexpr int HDF_SORTUP = 0x400;
constexpr int HDF_IMAGE = 0x800;
constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;
constexpr int HDF_BITMAP = 0x2000;
constexpr int HDF_STRING = 0x4000;
constexpr int HDF_OWNERDRAW = 0x8000;

constexpr UINT HHT_NOWHERE = 0x1;
constexpr UINT HHT_ONHEADER = 0x2;
constexpr UINT HHT_ONDIVIDER = 0x4;
constexpr UINT HHT_ABOVE = 0x100;
constexpr UINT HHT_BELOW = 0x200;
constexpr UINT HHT_TORIGHT = 0x400;
constexpr UINT HHT_TOLEFT = 0x800;

// Notifications (both character sets; the control sends the wide ones).
constexpr UINT HDN_FIRST = UINT(0u - 300u);
constexpr UINT HDN_ITEMCHANGINGA = HDN_FIRST - 0;
constexpr UINT HDN_ITEMCHANGEDA = HDN_FIRST - 1;
constexpr UINT HDN_ITEMCLICKA = HDN_FIRST - 2;
constexpr UINT HDN_DIVIDERDBLCLICKA = HDN_FIRST - 5;
constexpr UINT HDN_BEGINTRACKA = HDN_FIRST - 6;
constexpr UINT HDN_ENDTRACKA = HDN_FIRST - 7;
constexpr UINT HDN_TRACKA = HDN_FIRST - 8;
constexpr UINT HDN_ITEMCHANGINGW = HDN_FIRST - 20;
constexpr UINT HDN_ITEMCHANGEDW = HDN_FIRST - 21;
constexpr UINT HDN_ITEMCLICKW = HDN_FIRST - 22;
constexpr UINT HDN_DIVIDERDBLCLICKW = HDN_FIRST - 25;
constexpr UINT HDN_BEGINTRACKW = HDN_FIRST - 26;
constexpr UINT HDN_ENDTRACKW = HDN_FIRST - 27;
constexpr UINT HDN_TRACKW = HDN_FIRST - 28;
constexpr UINT HDN_ITEMCLICK = HDN_ITEMCLICKW;
constexpr UINT HDN_BEGINTRACK = HDN_BEGINTRACKW;
constexpr UINT HDN_ENDTRACK = HDN_ENDTRACKW;
constexpr UINT HDN_TRACK = HDN_TRACKW;

// To read a text, set pszText to a buffer and cchTextMax to its size in characters before the
// call. To write one, pszText is the source and has to be terminated, as cchTextMax is not looked
// at.
struct HDITEM {
    UINT mask;
    int cxy;
    LPTSTR pszText;
    HBITMAP hbm;
    int cchTextMax;
    int fmt;
    LPARAM lParam;
    int iImage;
    int iOrder;
};
using LPHDITEM = HDITEM*;

// pitem is null for a click, where only iItem is given, so a handler shared between notifications
// must test it before it reads the width.
struct NMHEADER {
    NMHDR hdr;
    int iItem;
    int iButton;
    HDITEM* pitem;
};
using LPNMHEADER = NMHEADER*;

// pt goes in, in the header's client coordinates; flags and iItem come out.
struct HDHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
};
using LPHDHITTESTINFO = HDHITTESTINFO*;

// The cell height of the window's font (ControlTextHeight), remembered per
// font description and scale.
int ControlCellHeight(HWND window);
// Geometry the header and its list share: the height of a header in the
// window's font, and the half width around a divider that starts a drag.
int HeaderHeightFor(HWND fontWindow);
int HeaderDividerSlop();
// The header's own look of one item: face, edge, image, text and a sort
// arrow (1 up, -1 down, 0 none). Feature-pack headers draw through it.
void DrawHeaderItemPlain(HDC dc, HWND header, int index, const RECT& rect, bool pressed, bool highlighted, int sortArrow);

class CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetItemCount() const { return int(SendMessage(HDM_GETITEMCOUNT)); }
    BOOL GetItem(int index, HDITEM* item) const {
        return BOOL(SendMessage(HDM_GETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(int index, HDITEM* item) {
        return BOOL(SendMessage(HDM_SETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(item)));
    }
    int InsertItem(int index, HDITEM* item) {
        return int(SendMessage(HDM_INSERTITEMW, WPARAM(index), reinterpret_cast<LPARAM>(item)));
    }
    BOOL DeleteItem(int index) { return BOOL(SendMessage(HDM_DELETEITEM, WPARAM(index))); }
    BOOL GetItemRect(int index, LPRECT rect) const {
        return BOOL(SendMessage(HDM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(rect)));
    }
    int HitTest(LPHDHITTESTINFO info) { return int(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
    // The old list comes back as a temporary wrapper the header keeps.
    CImageList* SetImageList(CImageList* list);
    // Returns the wrapper this object keeps, not the CImageList once given to SetImageList; the
    // next call of either method attaches it anew.
    CImageList* GetImageList() const;
    // The wrapper only borrows its handle, so it lets go before its own destructor could destroy
    // the image list.
    ~CHeaderCtrl() override { m_imageWrapper.Detach(); }

private:
    // Mutable because the const GetImageList attaches it to the current handle.
    mutable CImageList m_imageWrapper;
};
