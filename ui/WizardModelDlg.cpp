/*
 * Registers the wizard's dialog template in code and stores the mode it is to run in.
 */
#include "ui/WizardModelDlg.h"

IMPLEMENT_DYNAMIC(CWizardModelDlg, CDialog)

namespace {

void RegisterWizardTemplate() {
    // Only the first wizard registers the template; later ones find it by its id and return.
    if (FindDialogTemplate(IDD_WIZARD_MODEL)) return;
    DialogTemplate tpl;
    tpl.id = IDD_WIZARD_MODEL;
    tpl.style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    tpl.cx = 429;
    tpl.cy = 221;
    RegisterDialogTemplate(tpl);
}

}  // namespace

CWizardModelDlg::CWizardModelDlg(int32_t mode, CWnd* parent) : CDialog(IDD_WIZARD_MODEL, parent), m_nMode(mode) {
    RegisterWizardTemplate();
}
