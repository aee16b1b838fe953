/*
 * Ties the property page to its dialog template and caption, registering the shell templates when
 * a page is constructed.
 */
#include "control/HalcyrinPropPage.h"

#include "resources/ShellDialogs.h"

IMPLEMENT_DYNCREATE(CHalcyrinPropPage, COlePropertyPage)

CHalcyrinPropPage::CHalcyrinPropPage() : COlePropertyPage(IDD_PROPPAGE_HALCYRIN, IDS_HALCYRIN_PPG_CAPTION) {
    RegisterShellDialogTemplates();
}

CHalcyrinPropPage::~CHalcyrinPropPage() = default;

// No DDX calls, so no control value is transferred.
void CHalcyrinPropPage::DoDataExchange(CDataExchange* pDX) { DDP_PostProcessing(pDX); }
