// The advisor hand-over of a design set: a selector or solution wizard works
// on a temporary item, and what it changed becomes one change of the design.
// It lives here because it opens the user interface's dialogs.

#include "catalog/EquipmentFlags.h"
#include "catalog/Product.h"
#include "catalog/ProductFlags.h"
#include "foundation/CurrentControl.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "rules/MetaRule.h"
#include "rules/PipelineFlags.h"
#include "ui/SelectorDlg.h"
#include "ui/WizardModelDlg.h"

namespace {

// The selector's answer; a wizard's result is not used.
bool RunAdvisorDialog(CEquipment* item, CSiteDesignView* view, CMetaAction* action, CEquipment* launchItem) {
    const uint32_t prodFlags = item->m_pModel ? item->m_pModel->m_dwProdFlag : 0;
    if (prodFlags & PRODFLAG_SELECTOR) {
        CSelectorDlg dlg;
        dlg.m_pSelectorItem = item;
        dlg.m_pDesignView = view;
        dlg.m_pAction = action;
        dlg.m_pLaunchItem = launchItem;
        RunModalDialog(dlg);
        return dlg.m_bAdded != 0;
    }
    if (prodFlags & PRODFLAG_WIZARD) {
        CWizardModelDlg dlg(WIZARD_MODE_ADVISOR);
        dlg.m_pItem = item;
        dlg.m_pDesignView = view;
        RunModalDialog(dlg);
    }
    return false;
}

}  // namespace

bool CSiteDesignSet::ApplyAdvisorResult(int32_t productId, int32_t modelVersion, CMetaAction* action,
                                        CEquipment* launchItem) {
    const int before = m_equipment.GetSize();
    bool result = false;
    {
        // Suspended while the dialog works, and restored however the run ends:
        // a cancelled product load throws, and a design set left suspended would
        // never run its checks again.
        struct Suspension {
            CSiteDesignSet& set;
            explicit Suspension(CSiteDesignSet& s) : set(s) {
                --set.m_nSuspendCount;
                --set.m_nCheckLock;
            }
            ~Suspension() {
                ++set.m_nSuspendCount;
                ++set.m_nCheckLock;
            }
        } suspension(*this);

        if (productId != 0) {
            const CString initRule = action ? action->m_strLaunchData : CString();
            // The temporary item never outlives the run, not even a failed one:
            // a failed add leaves its item listed first among those it added.
            CEquipment* item = nullptr;
            auto removeItem = [&] {
                if (item == nullptr && m_equipment.GetSize() > before && m_equipment[before]->m_nProductId == productId)
                    item = m_equipment[before];
                if (item && m_equipment.Find(item) >= 0) RemoveEquipment(item, true);
            };
            try {
                item = AddEquipmentByProduct(productId, modelVersion, nullptr, 0, 0, 0, 0, 0, initRule);
                if (item) {
                    item->m_dwEquipFlags |= EQUIPFLAG_ADDED;
                    result = RunAdvisorDialog(item, m_pOwnerSite ? m_pOwnerSite->m_pDesignView : nullptr, action,
                                              launchItem);
                }
            } catch (...) {
                removeItem();
                throw;
            }
            if (item) removeItem();
        }
    }

    const int added = m_equipment.GetSize() - before;
    if (added == 0 && !result) return false;
    const CString change =
        added > 0 ? FormatString(L"Add %d Product(s) via Advisor", added) : CString(L"Change made via Advisor");
    CommitChange(COMMIT_DESIGN_CHECKS, change, nullptr, nullptr, nullptr);
    return result;
}
