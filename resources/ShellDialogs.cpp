/*
 * Builds two dialog templates in code and registers them where FindDialogTemplate can find them.
 * The builders return plain values and touch no shared state. Only the function at the end
 * registers, testing each id separately, so a repeated call adds nothing.
 */
#include "resources/ShellDialogs.h"

#include "platform/ui/AfxDialog.h"
#include "platform/ui/CtrlButton.h"
#include "platform/ui/CtrlEdit.h"

namespace {

DialogTemplate LoginTemplate() {
    DialogTemplate tpl;
    tpl.id = IDD_LOGIN;
    tpl.caption = L"Login";  // replaced when the dialog opens
    tpl.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    tpl.cx = 221;
    tpl.cy = 61;
    constexpr DWORD kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    tpl.items = {
        {L"Static", L"User Name", IDC_STATIC, SS_RIGHT, 0, 7, 17, 36, 8},
        {L"Edit", L"", IDC_LOGIN_USER, kEdit, 0, 49, 14, 93, 14},
        {L"Static", L"Password", IDC_STATIC, SS_RIGHT, 0, 7, 34, 36, 8},
        {L"Edit", L"", IDC_LOGIN_PASSWORD, kEdit | ES_PASSWORD, 0, 49, 34, 93, 14},
        {L"Button", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 164, 14, 50, 14},
        {L"Button", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 164, 34, 50, 14},
    };
    // The rows above list only what sets the controls apart; without these two bits they would be
    // neither children of the dialog nor visible.
    for (DialogItemTemplate& item : tpl.items) item.style |= WS_CHILD | WS_VISIBLE;
    return tpl;
}

DialogTemplate PropertyPageTemplate() {
    DialogTemplate tpl;
    tpl.id = IDD_PROPPAGE_HALCYRIN;
    // A child window without caption or border, to sit inside another window. Its item carries
    // WS_CHILD and WS_VISIBLE itself, as no loop adds them here.
    tpl.style = WS_CHILD | DS_SETFONT;
    tpl.cx = 250;
    tpl.cy = 62;
    tpl.items = {
        {L"Static", L"TODO: Place controls to manipulate properties of Halcyrin Control on this dialog.", -1,
         WS_CHILD | WS_VISIBLE, 0, 7, 25, 229, 16},
    };
    return tpl;
}

}  // namespace

void RegisterShellDialogTemplates() {
    // User-interface thread only, like the dialogs themselves.
    if (!FindDialogTemplate(IDD_LOGIN)) RegisterDialogTemplate(LoginTemplate());
    if (!FindDialogTemplate(IDD_PROPPAGE_HALCYRIN)) RegisterDialogTemplate(PropertyPageTemplate());
}
