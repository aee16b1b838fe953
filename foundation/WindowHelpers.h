#pragma once
// Small operations on windows that the dialogs and views share: the message
// box with an icon from its buttons, a minimum size for a rectangle, the
// background brush of controls on a coloured area, the size grip, and a
// placement that ignores minimised windows.

#include "platform/base/String.h"
#include "platform/ui/AfxWnd.h"

class CDC;

// A style without icon bits gets one by its buttons: stop for abort-retry-
// ignore and retry-cancel, question for yes-no(-cancel), exclamation for OK
// and OK-cancel. Both roads carry the application title.
int ShowMessageBox(CWnd* owner, const CString& text, UINT style);

// Grows the rectangle to the minima (scaled by the DPI factor): too low, kinds
// 3, 4 and 5 move the top, the others the bottom; too narrow, kinds 2, 5 and 8
// move the right edge, the others the left.
void EnsureMinimumRect(int kind, RECT* rect, int minHeight, int minWidth);

// The brush for a static control (and, from version class 6, a push button)
// whose top-left corner lies on the visible area window: the support object's
// dialog brush, with a transparent text background for statics; else the default.
HBRUSH GetCtlColorBrush(CDC* dc, CWnd* area, CWnd* control, UINT kind, HBRUSH defaultBrush);

// The size grip in the bottom-right corner of the client area, as wide as a
// vertical and as high as a horizontal scroll bar.
void DrawSizeGrip(CDC* dc, CWnd* window);
// Invalidates, with erasing, the bottom and right strips of the client size
// where a grip may have been.
void InvalidateSizeGripArea(CWnd* window, int width, int height);

// False (the record untouched) for no window or record, or a minimised window;
// else the record's length is set and the placement read.
bool GetWindowPlacementSafe(CWnd* window, WINDOWPLACEMENT* placement);

class CTabCtrl;
class CComboBox;

// The item data (lParam) of a tab; 0 for no control or a tab that is not there.
LPARAM GetTabItemData(CTabCtrl* tab, int index);

// Selects the first entry whose item data is data (true); else the entry at the
// fallback index (false).
bool SelectComboItemByData(CComboBox* combo, DWORD_PTR data, int fallback);
