/*
 * Moves integration data records and property lists between memory and the project XML. Exchange
 * lists the fields once for both directions: Write calls it once between the tags, and Read once
 * per tag until the closing one. ReadAttachedRecord takes one tag at a time, so its caller runs
 * the loop.
 */
#include "project/IntegrationData.h"

#include "catalog/Property.h"
#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CIntegrationData, CObject)

bool CIntegrationData::Exchange(CFileXML& file) {
    // The chain stops at the first call that returns true, so Write depends on each call returning
    // false to get all three fields out.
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

void WriteAttachedRecords(CFileXML& file, CTypedPtrArray<CProperty>& properties,
                          CTypedPtrArray<CIntegrationData>& integrationData) {
    if (!properties.IsEmpty()) {
        file.WriteTag("PROPERTYS");
        for (CProperty* property : properties) property->Write(file);
        file.WriteTag("/PROPERTYS");
    }
    if (!integrationData.IsEmpty()) {
        file.WriteTag("INTEGDATAARRAY");
        for (CIntegrationData* data : integrationData) data->Write(file);
        file.WriteTag("/INTEGDATAARRAY");
    }
}

bool ReadAttachedRecord(CFileXML& file, CTypedPtrArray<CProperty>& properties,
                        CTypedPtrArray<CIntegrationData>& integrationData) {
    if (file.IsTag("PROPERTY")) {
        auto* property = new CProperty;
        properties.Add(property);
        property->Read(file, false);
        return true;
    }
    if (file.IsTag("INTEGDATA")) {
        auto* data = new CIntegrationData;
        integrationData.Add(data);
        data->Read(file);
        return true;
    }
    return false;
}
