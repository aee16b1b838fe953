/*
 * Ties the tags of a protocol record to its fields, one tag per call; the run-time mark is left
 * out and so never comes from the file.
 */
#include "catalog/ApplicationProtocol.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CApplicationProtocol, CObject)

bool CApplicationProtocol::Exchange(CFileXML& file) {
    return file.ExchangeInt("APPPROTID", m_nAppProtId) ||
           file.ExchangeInt("PROTOCOLID", m_nProtocolId) ||
           file.ExchangeInt("TARGETTYPE", m_nTargetType) ||
           file.ExchangeInt("PARAM1", m_nParam1) ||
           file.ExchangeInt("PARAM2", m_nParam2) ||
           file.ExchangeInt("PARAM3", m_nParam3) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}
