/*
 * Fills two dialog templates in code, a login box and a resizable dialog, and passes each to
 * RegisterDialogTemplate under its own id. Both follow the same steps: frame and size first, then
 * the rows of controls, then the styles shared by the controls.
 */
#include "support/TestTemplates.h"

void RegisterTestTemplates() {
    DialogTemplate login;
    login.id = IDD_TEST_LOGIN;
    login.caption = L"Login";
    login.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    login.cx = 221;
    login.cy = 61;
    login.fontFace = L"MS Shell Dlg";
    login.fontPointSize = 8;
    login.items = {
        {L"TestStatic", L"User Name", IDC_STATIC, 0x2 /* right-aligned */, 0, 7, 17, 36, 8},
        {L"TestEdit", L"", IDC_TEST_USER, WS_BORDER | WS_TABSTOP | 0x80 /* auto h-scroll */, 0, 49, 14, 93, 14},
        {L"TestStatic", L"Password", IDC_STATIC, 0x2, 0, 7, 34, 36, 8},
        {L"TestEdit", L"", IDC_TEST_PASSWORD, WS_BORDER | WS_TABSTOP | 0x80 | 0x20 /* password */, 0, 49, 34, 93, 14},
        {L"TestButton", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 164, 14, 50, 14},
        {L"TestButton", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 164, 34, 50, 14},
    };
    // The rows carry only what differs between controls. The child and visible bits are added
    // before registration, so a new row gets them too.
    for (auto& item : login.items) item.style |= WS_CHILD | WS_VISIBLE;
    RegisterDialogTemplate(login);

    DialogTemplate sizable;
    sizable.id = IDD_TEST_SIZABLE;
    sizable.caption = L"Sizable test dialog";
    sizable.style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    sizable.cx = 200;
    sizable.cy = 120;
    // The margins are 7 units: the list ends at 7 + 120 = 127, the note runs from 134 to 193 of
    // 200.
    sizable.items = {
        {L"TestStatic", L"", IDC_TEST_LIST, WS_VSCROLL | WS_BORDER, 0, 7, 7, 120, 90},
        {L"TestStatic", L"", IDC_TEST_NOTE, WS_BORDER, 0, 134, 7, 59, 40},
        {L"TestButton", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 134, 60, 50, 14},
    };
    for (auto& item : sizable.items) item.style |= WS_CHILD | WS_VISIBLE;
    RegisterDialogTemplate(sizable);
}
