#pragma once
// The dialog templates of the control shell and their ids: the login dialog and
// the property page.

#include "platform/base/String.h"

constexpr unsigned IDS_HALCYRIN = 1;           // "Halcyrin Control"
constexpr unsigned IDS_HALCYRIN_PPG = 2;       // "Halcyrin Property Page"
constexpr unsigned IDS_HALCYRIN_PPG_CAPTION = 200;  // "General"

constexpr unsigned IDD_LOGIN = 146;
constexpr int IDC_LOGIN_USER = 147;
constexpr int IDC_LOGIN_PASSWORD = 3399;

constexpr unsigned IDD_PROPPAGE_HALCYRIN = 200;

// Registers the templates once per process; every user calls it before it makes
// its window.
void RegisterShellDialogTemplates();
