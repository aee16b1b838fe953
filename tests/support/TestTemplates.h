#pragma once
// Dialog templates that the window layer's own tests run; they name the test
// control classes "TestEdit", "TestButton" and "TestStatic", which the tests register.

#include "platform/ui/AfxDialog.h"

constexpr UINT IDD_TEST_LOGIN = 9146;    // shaped as the login dialog: 221 x 61 dialog units
constexpr UINT IDD_TEST_SIZABLE = 9147;  // caption, thick frame, a scrolling child, room for the size grip
constexpr UINT IDC_TEST_USER = 147;
constexpr UINT IDC_TEST_PASSWORD = 3399;
constexpr UINT IDC_TEST_LIST = 9201;
constexpr UINT IDC_TEST_NOTE = 9202;

void RegisterTestTemplates();
