#include "project/IntegrationData.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CIntegrationData, CObject)

bool CIntegrationData::Exchange(CFileXML& file) {
    return file.ExchangeInt("TARGET", m_nTarget) ||
           file.ExchangeString("VALUE", m_strValue) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

void CIntegrationData::Write(CFileXML& file) {
    file.WriteTag("INTEGDATA");
    Exchange(file);
    file.WriteTag("/INTEGDATA");
}

void CIntegrationData::Read(CFileXML& file) {
    while (file.NextTag("/INTEGDATA")) Exchange(file);
}
