/*
 * Maps a layer's id, name and status to their XML elements for reading and writing.
 */
#include "project/Layer.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CLayer, CObject)

bool CLayer::Exchange(CFileXML& file) {
    return file.ExchangeUInt("LAYREID", m_dwLayerId) ||
           file.ExchangeString("NAME", m_strName) ||
           file.ExchangeUInt("STATUS", m_dwStatus);
}
