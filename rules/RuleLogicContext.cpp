// What the interpreter reads of the project: the context of an item, its part
// number and the members of a set group.

#include "catalog/Property.h"
#include "foundation/AppState.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "rules/RuleLogic.h"

void CRuleLogic::SetContext(CEquipment* item) {
    // A moved item (another container or path) must not keep the old pointers.
    if (item && item == m_pItem && static_cast<CObject*>(item) == m_pObject && SiteOf(item) == m_pSite &&
        item->m_nContainerId == m_nContextContainerId && item->m_nExtLinkId == m_nContextExtLinkId)
        return;
    ComputeContext(item);
}

void CRuleLogic::ComputeContext(CEquipment* item) {
    m_pItem = item;
    m_pObject = item;
    m_pContainer = nullptr;
    m_pPort = nullptr;
    m_pRecord = nullptr;
    m_pPath = nullptr;
    m_pSite = nullptr;
    m_nContextContainerId = item ? item->m_nContainerId : 0;
    m_nContextExtLinkId = item ? item->m_nExtLinkId : 0;
    if (!item) {
        // Also called before the document's records are deleted: forget them all.
        m_pSystem = nullptr;
        m_pDesign = nullptr;
        return;
    }
    CSiteDesignSet* designSet = item->m_pDesignSet;
    const CVoklaDocCore* doc = theApp.m_pDoc;
    if (item->m_nExtLinkId != 0 && doc) m_pPath = doc->FindPathById(item->m_nExtLinkId);
    m_pSite = SiteOf(item);
    if (item->m_nContainerId != 0 && designSet)
        m_pContainer = designSet->FindEquipmentById(item->m_nContainerId, false);
}

CSite* CRuleLogic::SiteOf(CEquipment* item) {
    return item && item->m_pDesignSet ? item->m_pDesignSet->m_pOwnerSite : nullptr;
}

CObject* CRuleLogic::PropertyObject(CProperty* property) { return property; }

// The part number that "$COREPN$" stands for; false when there is none (no
// item, or the item uses its model's default part).
bool CRuleLogic::PartNumberOf(CEquipment* item, CString& text) {
    if (!item || (item->m_dwEquipFlags & EQUIPFLAG_PART_DEFAULTED)) return false;
    text = item->m_strPartNumber;
    return true;
}

void CRuleLogic::ApplySpecialPropertiesOf(CEquipment* item) {
    if (item) item->ApplySpecialProperties();
}

void CRuleLogic::SetGroupMembers(CEquipment* item, int32_t id, std::vector<int32_t>& ids) {
    if (!item) return;
    for (CProperty* property : item->m_properties)
        if (property && (property->m_nPropertyId == id || property->m_nMasterId == id))
            ids.push_back(property->m_nPropertyId);
}
