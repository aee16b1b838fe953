#pragma once
// The design view of a site: the one road by which the user interface adds a
// product, commits a change or adds a misc part to the current design set.
// The control owns one and binds it to the design set of its current site;
// the design set and the control are not owned. User-interface thread only.
// Members are defined in ui/SiteDesignView.cpp.

#include <cstdint>

#include "platform/base/Geometry.h"

class CEquipment;
class CHalcyrinCtrl;
class CProperty;
class CSiteDesignSet;
class CString;

class CSiteDesignView {
public:
    explicit CSiteDesignView(CHalcyrinCtrl* control = nullptr, int32_t addMode = 1)
        : m_pControl(control), m_nAddMode(addMode) {}
    virtual ~CSiteDesignView() = default;
    CSiteDesignView(const CSiteDesignView&) = delete;
    CSiteDesignView& operator=(const CSiteDesignView&) = delete;

    // One equipment of the catalog product, not yet committed (the caller
    // follows with ApplyChange); none without a design set, or when the design
    // set refuses or the product is not loaded.
    CEquipment* AddProduct(int32_t productId, int32_t modelVersion, const CString& configText);
    // CommitChange with flags | 0x400 and an empty text (the text is not passed
    // on); 0 without a design set.
    int ApplyChange(uint32_t flags, const CString& text, CEquipment* item = nullptr, CProperty* property = nullptr,
                    uint32_t* extra = nullptr);
    // Shows the control's selected product-list equipment in the property tabs.
    void ShowSelection(bool force);
    // A new misc part of the part id, then ApplyChange(0x10000); 0 without a design set.
    int AddMiscPart(int32_t partId);

    CSiteDesignSet* m_pDesignSet = nullptr;  // the current site's; none before the first site
    CHalcyrinCtrl* m_pControl = nullptr;
    int32_t m_nAddMode = 1;  // passed to the design set when equipment is added
    int32_t m_nViewMode = 1;
    int32_t m_nScrollPosX = 0;
    CPoint m_ptOrigin;
};
