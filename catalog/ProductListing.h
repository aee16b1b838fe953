#pragma once
// An entry of the product listing: one available product model with its current version.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CProductListing : public CObject {
    DECLARE_DYNAMIC(CProductListing)
public:
    CProductListing() = default;
    CProductListing(const CProductListing&) = default;
    ~CProductListing() override = default;
    virtual void Serialize(CFileXML&) {}
    bool Exchange(CFileXML& file);
    // Entered on LISTINGITEM, reads to /LISTINGITEM; also takes the older
    // names TYPELABLE and MANUFACTURER.
    void Read(CFileXML& file);
    void Write(CFileXML& file);

    int32_t m_nProductId = 0;
    int32_t m_nModelVer = 0;
    CString m_strLabel;
    int32_t m_nManuId = 0;
    int32_t m_nProdFlags = 0;
    int32_t m_nModStatus = 0;
    int64_t m_tModDate = 0;
    int32_t m_nProdType = 0;
    CString m_strTypeLabel;
    CString m_strKeywords;
    CString m_strPartNumber;
    CString m_strManuName;
};
