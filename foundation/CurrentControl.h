#pragma once
// What the floors below the control call on the current control
// (theApp.m_pCurrentCtrl). CHalcyrinCtrl implements it; a floor below
// control/ includes this header, never the control's own.

#include <cstdint>

#include "foundation/AppState.h"
#include "platform/ui/AfxDialog.h"
#include "platform/ui/CtrlCombo.h"

class CSite;

// The control's plug-in combo box; the rule pipeline starts its attention timer.
class CPluginCombo : public CComboBox {
public:
    UINT_PTR m_nTimerId = 0;  // 0 when no timer runs
    int32_t m_nTimerTicks = 0;
};

class ICurrentControl {
public:
    virtual ~ICurrentControl() = default;

    // Makes the site's design set the current design (none deselects).
    virtual void SetCurrentSite(CSite* site) = 0;
    // Redraws the views after a change with the commit flags.
    virtual void RefreshViews(uint32_t flags) = 0;
    // The control's plug-in combo.
    virtual CPluginCombo& GetPluginCombo() = 0;
    // Runs a dialog with the control disabled and the container told; the
    // DoModal result.
    virtual INT_PTR RunModal(CDialog* dlg) = 0;
};

// How a floor below the control runs a dialog: through the current control,
// or as it is when no control is current.
inline INT_PTR RunModalDialog(CDialog& dlg) {
    return theApp.m_pCurrentCtrl ? theApp.m_pCurrentCtrl->RunModal(&dlg) : dlg.DoModal();
}
