#pragma once
// Integration data attached to the project header, a site or a path (INTEGDATA).

#include <cstdint>

#include "base/Object.h"
#include "base/String.h"

class CFileXML;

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
