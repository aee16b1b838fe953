#pragma once
// Static and button controls: the "Static" and "Button" window classes with
// their own procedures, and CStatic, CButton and CButtonST over them.

#include "platform/draw/DC.h"
#include "platform/ui/AfxWnd.h"

// Static styles.
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_LEFTNOWORDWRAP = 0xC;
constexpr DWORD SS_OWNERDRAW = 0xD;
constexpr DWORD SS_ETCHEDHORZ = 0x10;
constexpr DWORD SS_ETCHEDVERT = 0x11;
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD SS_NOTIFY = 0x100;
constexpr DWORD SS_CENTERIMAGE = 0x200;
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT STN_CLICKED = 0;
constexpr UINT STN_DBLCLK = 1;

// Button styles beyond those of the dialog manager.
constexpr DWORD BS_LEFT = 0x100;
constexpr DWORD BS_RIGHT = 0x200;
constexpr DWORD BS_CENTER = 0x300;
constexpr DWORD BS_NOTIFY = 0x4000;

// Registers the common-control window classes (once per process).
void RegisterCommonControlClasses();
// The bitmap resource of that id as a bitmap; null when missing or unreadable.
HBITMAP LoadBitmap(HINSTANCE instance, LPCTSTR name);

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
    HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
    HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
};

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, WPARAM(check)); }
    UINT GetState() const { return UINT(SendMessage(BM_GETSTATE)); }
    void SetState(BOOL pushed) { SendMessage(BM_SETSTATE, WPARAM(pushed)); }
    UINT GetButtonStyle() const { return UINT(GetStyle() & 0xFFFF); }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, LPARAM(redraw)); }
    // Owner-drawn buttons draw here (WM_DRAWITEM reflected from the parent).
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// A flat owner-drawn button with an image left of its caption, background
// colours per state and hover tracking.
class CButtonST : public CButton {
    DECLARE_DYNAMIC(CButtonST)
    DECLARE_MESSAGE_MAP()
public:
    enum {
        BTNST_COLOR_BK_IN = 0,   // pointer over or pressed
        BTNST_COLOR_FG_IN = 1,
        BTNST_COLOR_BK_OUT = 2,  // normal
        BTNST_COLOR_FG_OUT = 3,
        BTNST_COLOR_BK_FOCUS = 4,
        BTNST_COLOR_FG_FOCUS = 5,
        BTNST_MAX_COLORS = 6
    };
    CButtonST();
    ~CButtonST() override;

    BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The bitmap resource drawn with the transparent colour keyed out; false
    // when the resource is missing.
    BOOL SetBitmaps(UINT bitmapId, COLORREF transparent);
    BOOL SetBitmaps(HBITMAP bitmap, COLORREF transparent);
    // False for an index out of range.
    BOOL SetColor(int index, COLORREF colour, BOOL repaint = TRUE);
    COLORREF GetColor(int index) const;
    void SetFlat(BOOL flat = TRUE, BOOL repaint = TRUE);
    // On (the default): a disabled button's image is drawn greyed; off keeps
    // the normal image.
    void SetShowDisabledBitmap(BOOL greyed = TRUE, BOOL repaint = TRUE);
    BOOL IsHovering() const { return m_bMouseOver; }

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void PreSubclassWindow() override;

protected:
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnKillFocus(CWnd* newWnd);

private:
    void FreeBitmap();
    void DrawImage(CDC* dc, const CRect& area, bool disabled);
    HBITMAP m_hBitmap = nullptr;
    bool m_bOwnBitmap = false;
    CSize m_bitmapSize;
    COLORREF m_transparent = 0;
    COLORREF m_colors[BTNST_MAX_COLORS];
    bool m_bFlat = true;
    bool m_bGreyedDisabled = true;
    bool m_bMouseOver = false;
};
