#pragma once
// Integration data attached to the project header, a site or a path (INTEGDATA).

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;
class CProperty;

class CIntegrationData : public CObject {
    DECLARE_DYNAMIC(CIntegrationData)
public:
    CIntegrationData() = default;
    CIntegrationData(const CIntegrationData&) = default;
    ~CIntegrationData() override = default;

    // "INTEGDATA", the fields, "/INTEGDATA".
    void Write(CFileXML& file);
    // Entered on INTEGDATA, reads to /INTEGDATA.
    void Read(CFileXML& file);
    bool Exchange(CFileXML& file);

    int32_t m_nTarget = 0;
    CString m_strValue;
    int32_t m_nFlags = 0;
};

// The PROPERTYS and INTEGDATAARRAY blocks of a site or a path, each written
// only when it has entries.
void WriteAttachedRecords(CFileXML& file, CTypedPtrArray<CProperty>& properties,
                          CTypedPtrArray<CIntegrationData>& integrationData);
// On a PROPERTY or INTEGDATA element of those blocks: reads it into its list
// and returns true; false on any other tag.
bool ReadAttachedRecord(CFileXML& file, CTypedPtrArray<CProperty>& properties,
                        CTypedPtrArray<CIntegrationData>& integrationData);
