#pragma once
// The project header (DETAIL): the project's name and ids, map and unit
// settings, the active layer mask, the header FLAGS, its properties and
// integration data, the project's custom parts, part aliases and upload log.
// Also the upload-log entry.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/Array.h"
#include "platform/base/Owned.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;
class CIntegrationData;
class CNatImg;
class CPart;
class CPartAlias;
class CProperty;

// Header FLAGS bits named here.
constexpr uint32_t SYSTEMFLAG_DEFAULT = 0x120;
constexpr uint32_t SYSTEMFLAG_FUNCTIONAL_VIEW = 0x80;  // connections shown through pass-through items
constexpr uint32_t SYSTEMFLAG_MAP_IMAGE = 0x1000;      // the map image is written

constexpr size_t kMaxGuidLength = 256;

class CUploadEntry : public CObject {
    DECLARE_DYNAMIC(CUploadEntry)
public:
    CUploadEntry();
    ~CUploadEntry() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nTarget = 0;
    int32_t m_nType = 0;
    int64_t m_tDate = 0;  // the current time at construction
    int32_t m_nUserId = 0;
    int32_t m_nClientId = 0;
    CString m_strUserName;
    CString m_strRemNum;
    CString m_strRemTxt;
    CString m_strPartner;
    CString m_strPartnerId;
    uint32_t m_dwFlags = 0;
    CObArray m_runTime;  // not stored
    CString m_strPayload;
    int32_t m_nResCode = 0;
    CString m_strResText;
};

class CSystem : public CObject {
    DECLARE_DYNAMIC(CSystem)
public:
    // Makes the text of a new random GUID; false when none can be made.
    using GuidSource = std::function<bool(CString&)>;

    // Defaults from the signed-in user's record (or its defaults), then a GUID.
    CSystem();
    ~CSystem() override;
    CSystem(const CSystem&) = delete;
    CSystem& operator=(const CSystem&) = delete;

    // Gives an empty SYSGUID a new GUID (left empty when none can be made).
    void CreateGuid();
    bool Exchange(CFileXML& file);
    void Write(CFileXML& file);
    // Entered on DETAIL, reads to /DETAIL.
    void Read(CFileXML& file);

    // The PARTID of the custom part with these fields, added when there is none;
    // 0 (after a box) when the custom ids are used up.
    int32_t AddCustomPart(CString number, CString description, CString manufacturer, int32_t manufacturerId,
                          double price, double cost, int32_t techTypeId, int32_t productTypeId);
    // The custom manufacturer id that the name has, else the lowest free one;
    // 0 (after a box) when they are used up.
    int32_t GetCustomManufacturerId(const CString& name);

    // Replaces the GUID maker (tests fix it); none restores the random one.
    static GuidSource SetGuidSource(GuidSource source);
    // A random (version 4) GUID from the system's random source: 36 lower-case characters.
    static bool CreateRandomGuid(CString& text);

    uint32_t m_dwSystemId = 0;
    CString m_strSysGuid;
    CString m_strName;
    CString m_strDescription;
    CString m_strLocation;
    int32_t m_nCountry = 0;
    int32_t m_nOwner = -1;
    int32_t m_nCoordType = -1;
    std::string m_strDatum;  // 8-bit text, kept byte for byte
    int32_t m_nQuadrant = 0;
    int32_t m_nDistUnit = 0;
    int32_t m_nTempUnit = 0;
    uint64_t m_qwActiveCode = 1;  // the LAYERCODE of new items, misc parts and spares
    int32_t m_nStatus = 0;
    int32_t m_nCreateBy = 0;
    int32_t m_nDesignId = 0;
    int64_t m_tCreateDate = 0;
    int64_t m_tModifyDate = 0;
    uint32_t m_dwFlags = SYSTEMFLAG_DEFAULT;
    int32_t m_nLastZoom = 0;
    double m_fLastLat = 0;
    double m_fLastLong = 0;
    int32_t m_nOsmSource = 0;
    int32_t m_nMapFade = 0;
    CString m_strMapPath;
    COwnedPtr<CNatImg> m_pMapImage;  // may be none
    uint32_t m_dwCompFlags = 0;
    int32_t m_nCompCountry = 0;
    CString m_strCompetitors;
    CString m_strCompChanges;
    CString m_strDelRules;
    CString m_strOpenSites;
    CTypedPtrArray<CProperty> m_properties;
    CTypedPtrArray<CIntegrationData> m_integrationData;
    CTypedPtrArray<CPart> m_customParts;
    CTypedPtrArray<CPartAlias> m_partAliases;
    CTypedPtrArray<CUploadEntry> m_uploads;
    int32_t m_nCustPartCurr = 0;
};
