#pragma once
// The private window messages between the loader, the panels and the control,
// defined once here so that every floor that posts one uses the same number.

#include "platform/ui/WinUser.h"

constexpr UINT WM_APP_REFRESH_PROPERTIES = WM_APP + 1;  // a deferred property refresh to the tab strip
constexpr UINT WM_APP_EDIT_PROPERTY = WM_APP + 3;       // the property list opens its in-place editor
constexpr UINT WM_APP_COPIES_EDITED = WM_APP + 7;
constexpr UINT WM_APP_PROPERTY_BUTTON = WM_APP + 8;     // a property button to its owner view
constexpr UINT WM_APP_LOADER_BUSY = WM_APP + 10;        // wParam 1: busy, 0: done
constexpr UINT WM_APP_PRODUCT_LOADED = WM_APP + 11;
constexpr UINT WM_APP_LOADER_MESSAGE = WM_APP + 13;     // lParam: a heap copy of a text for a box
