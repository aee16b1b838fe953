/*
 * Moves an add-in's record between memory and the project file, with one accessor chain serving
 * both directions.
 */
#include "project/PluginData.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CPluginData, CObject)

bool CPluginData::ReadField(CFileXML& file) {
    return file.ExchangeInt("CALLER", m_nCaller) || file.ExchangeInt("TYPEID", m_nTypeId) ||
           file.ExchangeInt("REFERENCE", m_nReference) || file.ExchangeInt("DATAID", m_nDataId) ||
           file.ExchangeInt("SIZE", m_nSize) || file.ExchangeData(m_data);
}
