#pragma once
// An organisation with its locations and contacts, as older project files
// carried it (ORGANIZATION). Read only: nothing writes it any more.

#include <cstdint>

#include "foundation/NatImg.h"
#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;
class CProperty;

class CAddress : public CObject {
    DECLARE_DYNAMIC(CAddress)
public:
    CAddress() = default;
    ~CAddress() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nOrgId = 0;
    int32_t m_nAddressId = 0;
    CString m_strLabel;
    CString m_strAddr1;
    CString m_strAddr2;
    CString m_strCity;
    CString m_strState;
    CString m_strCountry;
    CString m_strPostCode;
    CString m_strPhone;
    CString m_strFax;
    int32_t m_nFlags = 0;
};

class CContact : public CObject {
    DECLARE_DYNAMIC(CContact)
public:
    CContact() = default;
    ~CContact() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nOrgId = 0;
    int32_t m_nContactId = 0;
    CString m_strFirst;
    CString m_strMiddle;
    CString m_strLast;
    CString m_strTitle;
    CString m_strDept;
    CString m_strPhone;
    CString m_strFax;
    CString m_strMobile;
    CString m_strPager;
    CString m_strEmail;
    CString m_strNotes;
    int32_t m_nAddressId = 0;
    int32_t m_nStatus = 0;
    int32_t m_nOwnerUserId = 0;
    int32_t m_nOwnerGroupId = 0;
    int32_t m_nFlags = 0;
};

class COrganization : public CObject {
    DECLARE_DYNAMIC(COrganization)
public:
    COrganization() = default;
    ~COrganization() override;
    COrganization(const COrganization&) = delete;
    COrganization& operator=(const COrganization&) = delete;

    // Entered on ORGANIZATION, reads to /ORGANIZATION.
    void Read(CFileXML& file);
    bool Exchange(CFileXML& file);
    // The location with that ADDRESSID; -1 gives the main one (MAINLOC, or the
    // first location when MAINLOC is 0). None when nothing matches.
    CAddress* FindLocation(int32_t addressId) const;

    int32_t m_nOrgId = 0;
    int32_t m_nType = 0;
    CString m_strName;
    CString m_strShortName;
    CString m_strWeb;
    int32_t m_nMainLoc = 0;
    int32_t m_nCustom1 = 0;
    int32_t m_nCustom2 = 0;
    int32_t m_nCustom3 = 0;
    int32_t m_nOwnerUserId = 0;
    int32_t m_nOwnerGroupId = 0;
    int64_t m_tModifiedDate = 0;
    uint32_t m_dwFlags = 0;
    CNatImg m_logo;
    CTypedPtrArray<CContact> m_contacts;
    CTypedPtrArray<CAddress> m_locations;
    CTypedPtrArray<CProperty> m_properties;
    // Run-time marks of the views; not stored.
    uint8_t m_bRunTime1 = 1;
    uint8_t m_bRunTime2 = 1;
};
