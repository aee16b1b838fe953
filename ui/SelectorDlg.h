#pragma once
// The product selector: matches a selector product's entries against the
// criteria on its transient item and adds the chosen one. The advisor runner
// (CSiteDesignSet::ApplyAdvisorResult) sets the members below, runs it modally
// and reads m_bAdded. For now the dialog is its template and these members;
// without a driver it ends IDCANCEL and adds nothing.

#include <cstdint>

#include "platform/ui/AfxDialog.h"

class CEquipment;
class CMetaAction;
class CSiteDesignView;

constexpr UINT IDD_SELECTOR = 2024;

class CSelectorDlg : public CDialog {
    DECLARE_DYNAMIC(CSelectorDlg)
public:
    explicit CSelectorDlg(CWnd* parent = nullptr);

    CEquipment* m_pSelectorItem = nullptr;  // the transient item of the selector product; not owned
    uint8_t m_bAdded = 0;                   // something was added or changed
    CMetaAction* m_pAction = nullptr;       // the launching meta action, or none
    CEquipment* m_pLaunchItem = nullptr;    // the item the selector was launched from, or none
    CSiteDesignView* m_pDesignView = nullptr;  // additions reach the design set through it
};
