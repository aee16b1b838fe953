/*
 * Exchanges the id and label of port groups and port types, where the id's tag is GROUPID for one
 * and TYPEID for the other.
 */
#include "catalog/ProductPortType.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CProductPortGroup, CObject)
IMPLEMENT_DYNAMIC(CProductPortType, CObject)
IMPLEMENT_DYNAMIC(CProductType, CProductPortType)

bool CProductPortGroup::Exchange(CFileXML& file) {
    return file.ExchangeInt("GROUPID", m_nGroupId) || file.ExchangeString("LABEL", m_strLabel);
}

bool CProductPortType::Exchange(CFileXML& file) {
    return file.ExchangeInt("TYPEID", m_nTypeId) || file.ExchangeString("LABEL", m_strLabel);
}
