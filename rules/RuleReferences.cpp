// References of rule texts: the keyword tree, the walk of a dotted reference
// to an object and a field, and the reading and writing of fields.

#include "project/Equipment.h"
#include "rules/RuleLogic.h"

int CRuleLogic::LookupKeyword(const CString& fragment, int& scopeId, int& fieldId, int firstRow, int endRow) {
    (void)fragment;
    (void)firstRow;
    (void)endRow;
    scopeId = 0;
    fieldId = 0;
    return -1;
}

CObject* CRuleLogic::ResolveReference(const CString& reference, int& scopeId, int& fieldId) {
    (void)reference;
    scopeId = 0;
    fieldId = 0;
    return nullptr;
}

void CRuleLogic::AccessField(const CString& reference, CString& value, int mode) {
    m_pObject = m_pItem;
    m_pPort = nullptr;
    m_pRecord = nullptr;
    m_bSetGroup = reference.Find(L"SG-PROP") >= 0;
    if (m_fieldHandler) {
        m_fieldHandler(reference, value, mode);
        return;
    }
    if (mode == RULE_MODE_READ) value.Empty();
}
