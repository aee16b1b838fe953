/*
 * Passes the user interface's additions and changes on to the bound design set. Without a design
 * set the adding and committing methods do nothing and return null or 0. AddProduct leaves the
 * commit to its caller, while AddMiscPart commits by itself.
 */
#include "ui/SiteDesignView.h"

#include "control/HalcyrinCtrl.h"
#include "foundation/AppState.h"
#include "platform/ui/AfxWnd.h"
#include "project/Equipment.h"
#include "project/MiscPart.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "rules/PipelineFlags.h"

CEquipment* CSiteDesignView::AddProduct(int32_t productId, int32_t modelVersion, const CString& configText) {
    if (m_pDesignSet == nullptr) return nullptr;
    CEquipment* item = nullptr;
    {
        // The inner block ends the wait cursor before the product list is filled.
        CWaitCursor wait;
        item = m_pDesignSet->AddEquipmentByProduct(productId, modelVersion, nullptr, 0, 0, 0, 0, m_nAddMode,
                                                   configText);
    }
    // The meta refresh re-validates items off the user-interface thread; the list is not touched there.
    if (item && item->m_pModel && m_pControl && IsUserInterfaceThread()) m_pControl->FillProductList(item, false);
    return item;
}

int CSiteDesignView::ApplyChange(uint32_t flags, const CString&, CEquipment* item, CProperty* property,
                                 uint32_t* extra) {
    if (m_pDesignSet == nullptr) return 0;
    // The added flag marks the commit as coming from this view.
    return m_pDesignSet->CommitChange(flags | COMMIT_FROM_DESIGN_VIEW, CString(), item, property, extra);
}

void CSiteDesignView::ShowSelection(bool) {}

int CSiteDesignView::AddMiscPart(int32_t partId) {
    if (m_pDesignSet == nullptr) return 0;
    auto* miscPart = new CMiscPart();
    miscPart->m_nPartId = partId;
    // The part id must be set before this call, which hands the part to the design set; the commit
    // follows it.
    m_pDesignSet->ChangeMiscPart(MISCPART_ADD, miscPart);
    return ApplyChange(0x10000, CString());
}

// The result tells a view whose origin is the default point from a site with no view, as origin is
// written in both cases.
bool GetDesignViewOrigin(const CSite* site, CPoint& origin) {
    const CSiteDesignView* view = site ? site->m_pDesignView : nullptr;
    origin = view ? view->m_ptOrigin : CPoint();
    return view != nullptr;
}
