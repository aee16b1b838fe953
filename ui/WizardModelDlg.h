#pragma once
// The solution wizard: pages through a solution model's property groups on its
// temporary item and applies the model to the design set on Finish. The advisor
// runner (CSiteDesignSet::ApplyAdvisorResult) sets the item and the design view
// and runs it modally in mode 0x400. For now the dialog is its template and
// these members; without a driver it ends IDCANCEL and applies nothing.

#include <cstdint>

#include "platform/ui/AfxDialog.h"

class CEquipment;
class CSiteDesignView;

constexpr UINT IDD_WIZARD_MODEL = 2054;
// The mode of a wizard run by the advisor.
constexpr int32_t WIZARD_MODE_ADVISOR = 0x400;

class CWizardModelDlg : public CDialog {
    DECLARE_DYNAMIC(CWizardModelDlg)
public:
    explicit CWizardModelDlg(int32_t mode, CWnd* parent = nullptr);

    CEquipment* m_pItem = nullptr;             // the model's temporary item; not owned
    CSiteDesignView* m_pDesignView = nullptr;  // not owned
    int32_t m_nMode;
};
