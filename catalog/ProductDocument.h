#pragma once
// A document of a catalog product; the link files use the same record for
// their DOCUMENTID and LOCATION.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CProductDocument : public CObject {
    DECLARE_DYNAMIC(CProductDocument)
public:
    CProductDocument() = default;
    CProductDocument(const CProductDocument&) = default;
    ~CProductDocument() override = default;
    virtual void Serialize(CFileXML&) {}
    bool Exchange(CFileXML& file);
    // Entered on DOCUMENT, reads to /DOCUMENT.
    void Read(CFileXML& file);

    uint32_t m_nDocumentId = 0;
    CString m_strLabel;
    CString m_strLocation;
    uint32_t m_dwFlags = 0;
    CString m_strCondition;
    uint32_t m_nType = 0;
};
