#include "rules/MetaDataManager.h"

int32_t CMetaDataManager::GetItemStatus(uint32_t, CEquipment*, int32_t, int32_t, int32_t, CPart*) { return 0; }

bool CMetaDataManager::IsRuleActive(const CMetaRule&, bool) { return true; }

bool CMetaDataManager::IsStatusSelectable(int32_t, bool, CProduct*) { return true; }

CString CMetaDataManager::ApplyTextActions(const CString& text, uint32_t, uint32_t, CEquipment*, int32_t, int32_t,
                                           int32_t, bool) {
    return text;
}

void CMetaDataManager::AddPropertyButtons(CPropertyButton**, uint32_t, uint32_t, int32_t, int32_t, int32_t, CPart*,
                                          CWnd*, CEquipment*, int) {}

CString FormatLifecycleStatus(int32_t, bool, bool, bool) { return CString(); }
