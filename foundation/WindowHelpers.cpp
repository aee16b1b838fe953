/*
 * Wraps window calls in the checks and defaults their callers would otherwise repeat: a missing
 * object ends in an early return or, for the message box, in a box without an owner. The functions
 * do not call one another; what some of them share is theApp, read at each call for the DPI
 * factor, the version class and the support object.
 */
#include "foundation/WindowHelpers.h"

#include "foundation/AppState.h"
#include "foundation/Support.h"
#include "foundation/Tolerance.h"
#include "platform/draw/DC.h"
#include "platform/draw/Theme.h"
#include "platform/ui/CtrlCombo.h"
#include "platform/ui/CtrlTab.h"

int ShowMessageBox(CWnd* owner, const CString& text, UINT style) {
    // A caller's own icon stands. MB_OK is 0, so a plain style of 0 gets the exclamation icon.
    if ((style & MB_ICONMASK) == 0) {
        switch (style & MB_TYPEMASK) {
        case MB_ABORTRETRYIGNORE: case MB_RETRYCANCEL: style |= MB_ICONSTOP; break;
        case MB_YESNOCANCEL: case MB_YESNO: style |= MB_ICONQUESTION; break;
        case MB_OK: case MB_OKCANCEL: style |= MB_ICONEXCLAMATION; break;
        default: break;
        }
    }
    if (owner && owner->m_hWnd) return ::MessageBox(owner->m_hWnd, text, GetMessageBoxTitle(), style);
    return AfxMessageBox(text, style);
}

void EnsureMinimumRect(int kind, RECT* rect, int minHeight, int minWidth) {
    if (!rect) return;
    // A minimum of 101 at a factor of 1.5 is 151.5 and rounds to 152.
    const int h = RoundToInt(minHeight * double(theApp.m_fDpiScale));
    const int w = RoundToInt(minWidth * double(theApp.m_fDpiScale));
    if (rect->bottom - rect->top < h) {
        // Kind 5 is in both lists, so it keeps its bottom-left corner and grows up and to the
        // right; a kind in neither list keeps its top-right corner.
        if (kind == 3 || kind == 4 || kind == 5) rect->top = rect->bottom - h;
        else rect->bottom = rect->top + h;
    }
    if (rect->right - rect->left < w) {
        if (kind == 2 || kind == 5 || kind == 8) rect->right = rect->left + w;
        else rect->left = rect->right - w;
    }
}

HBRUSH GetCtlColorBrush(CDC* dc, CWnd* area, CWnd* control, UINT kind, HBRUSH defaultBrush) {
    const bool isStatic = kind == CTLCOLOR_STATIC;
    const bool isButton = kind == CTLCOLOR_BTN && theApp.m_nWindowsVersion == 6;
    if (!isStatic && !isButton) return defaultBrush;
    if (!area || !area->m_hWnd || !area->IsWindowVisible() || !control || !control->m_hWnd) return defaultBrush;
    CRect areaRect, controlRect;
    area->GetWindowRect(&areaRect);
    control->GetWindowRect(&controlRect);
    // Both rectangles are in screen coordinates, so they compare directly. PtInRect leaves out the
    // right and bottom edges.
    if (!areaRect.PtInRect(controlRect.TopLeft())) return defaultBrush;
    // Set before the support test, so a static gets transparent text even when the default brush
    // is returned.
    if (isStatic && dc) dc->SetBkMode(TRANSPARENT);
    // Without a support object there is no dialog brush to give.
    if (!theApp.m_pSupport) return defaultBrush;
    return theApp.m_pSupport->GetDialogBrush();
}

void DrawSizeGrip(CDC* dc, CWnd* window) {
    if (!dc || !window || !window->m_hWnd) return;
    CRect client;
    window->GetClientRect(&client);
    RECT grip = CRect(client.right - GetSystemMetrics(SM_CXVSCROLL), client.bottom - GetSystemMetrics(SM_CYHSCROLL),
                      client.right, client.bottom);
    dc->DrawFrameControl(&grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

void InvalidateSizeGripArea(CWnd* window, int width, int height) {
    if (!window || !window->m_hWnd) return;
    // The size comes from the caller, not from the window, so the strips of an earlier size can be
    // invalidated after a resize.
    const CRect bottom(0, height - GetSystemMetrics(SM_CYHSCROLL), width, height);
    const CRect right(width - GetSystemMetrics(SM_CXVSCROLL), 0, width, height);
    window->InvalidateRect(&bottom, TRUE);
    window->InvalidateRect(&right, TRUE);
}

bool GetWindowPlacementSafe(CWnd* window, WINDOWPLACEMENT* placement) {
    if (!window || !window->m_hWnd || !placement || window->IsIconic()) return false;
    // Windows wants the length filled in before the call.
    placement->length = sizeof(WINDOWPLACEMENT);
    return window->GetWindowPlacement(placement) != FALSE;
}

LPARAM GetTabItemData(CTabCtrl* tab, int index) {
    if (tab == nullptr) return 0;
    TCITEM item{};
    item.mask = TCIF_PARAM;  // the parameter only, no text
    // A 0 may also be the tab's own data.
    return tab->GetItem(index, &item) ? item.lParam : 0;
}

bool SelectComboItemByData(CComboBox* combo, DWORD_PTR data, int fallback) {
    if (combo == nullptr) return false;
    const int count = combo->GetCount();
    for (int i = 0; i < count; ++i)
        if (combo->GetItemData(i) == data) {
            combo->SetCurSel(i);
            return true;
        }
    // A miss still changes the selection.
    combo->SetCurSel(fallback);
    return false;
}
