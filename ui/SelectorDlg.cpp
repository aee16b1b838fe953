/*
 * Registers the selector's dialog template in code and ties the dialog class to it.
 */
#include "ui/SelectorDlg.h"

IMPLEMENT_DYNAMIC(CSelectorDlg, CDialog)

namespace {

void RegisterSelectorTemplate() {
    // Each new dialog comes through here, so a template already registered is left as it is.
    if (FindDialogTemplate(IDD_SELECTOR)) return;
    DialogTemplate tpl;
    tpl.id = IDD_SELECTOR;
    tpl.caption = L"Selector";
    tpl.style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
    tpl.cx = 428;
    tpl.cy = 326;
    RegisterDialogTemplate(tpl);
}

}  // namespace

CSelectorDlg::CSelectorDlg(CWnd* parent) : CDialog(IDD_SELECTOR, parent) { RegisterSelectorTemplate(); }
