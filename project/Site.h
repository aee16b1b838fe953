#pragma once
// A site of the project: the SITE record, owning exactly one design set for
// its whole life.

#include <cstdint>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/Geometry.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CFileXML;
class CIntegrationData;
class CProperty;
class CSiteDesignSet;
class CSiteDesignView;

// SITE FLAGS.
constexpr uint32_t SITEFLAG_DEFAULT = 0x1;
constexpr uint32_t SITEFLAG_NO_NOTIFICATIONS = 0x4;  // no change notifications and no configuration issues

// One entry of the site's $COUNT( cache (the rule interpreter fills it).
struct CExpressionCacheEntry {
    static constexpr int kListSize = 256;  // terminator included
    wchar_t m_szList[kListSize] = {};
    uint32_t m_dwFlags = 0;
    double m_fValue = 0;
    uint32_t m_dwResultBits = 0;
};

class CSite : public CObject {
    DECLARE_DYNAMIC(CSite)
public:
    // Makes the design set of a new site (tests give a scripted subclass).
    using DesignSetFactory = CSiteDesignSet* (*)(CSite* owner);

    explicit CSite(DesignSetFactory makeDesignSet = nullptr);
    ~CSite() override;
    CSite(const CSite&) = delete;
    CSite& operator=(const CSite&) = delete;

    // The SITE element; the functional view is off while it is written.
    void Write(CFileXML& file);
    // Entered on SITE, reads to /SITE.
    void Read(CFileXML& file);
    bool Exchange(CFileXML& file);
    // true: remembers the header's functional-view bit and clears it; false:
    // restores it. Nothing without a project header.
    void SuspendFunctionalView(bool suspend);

    uint8_t m_bSavedFunctionalView = 0;
    int32_t m_nSiteId = 0;
    int32_t m_nProjectId = 0;  // the header's SYSTEMID, not stored
    int32_t m_nDesignId = 0;
    CString m_strName;
    double m_fLatitude = 0;
    double m_fLongitude = 0;
    float m_fElevation = 0;
    int32_t m_nQuadrant = 0;
    int32_t m_nLocSource = 0;
    int32_t m_nType = 0;  // the user's default site type
    int32_t m_nStatus = 0;
    int32_t m_nViewWord1 = 0;  // kept for the views, not stored
    int32_t m_nViewWord2 = 0;
    CString m_strViewText;
    int32_t m_nViewFlag = 0;
    CString m_strDescription;
    uint64_t m_qwPwrType = 0;  // the user's default power type
    int32_t m_nMasterId = 0;
    int32_t m_nStampCode = 0;
    CString m_strViewTexts[4];  // kept for the views, not stored
    int32_t m_nOwnerId = 0;
    int32_t m_nAddressId = 0;
    int32_t m_nContactId = 0;
    int32_t m_nContOrgId = 0;
    int32_t m_nTaxId = 0;
    double m_fTaxRate = 0;
    uint32_t m_dwHmFlags = 0;  // HM_FLAGS
    int32_t m_nGroupId = 0;
    uint32_t m_dwFlags = SITEFLAG_DEFAULT;
    uint32_t m_dwFlexData = 0;
    CString m_strAddress[4];
    CString m_strContact;
    CTypedPtrArray<CProperty> m_properties;
    CTypedPtrArray<CIntegrationData> m_integrationData;
    CSiteDesignView* m_pDesignView = nullptr;  // set by the control; not owned
    std::vector<CExpressionCacheEntry> m_expressionCache;
    int32_t m_nPosX = 0;
    int32_t m_nPosY = 0;
    // View state, for the views.
    double m_fZoom[5] = {};
    uint8_t m_bViewState = 0;
    void* m_pViewState1 = nullptr;
    void* m_pViewState2 = nullptr;
    CRect m_rcView;
    int32_t m_nDisplaySizes[5] = {};
    // Created with the site, deleted with it.
    COwnedPtr<CSiteDesignSet> m_pDesignSet;
};

// The origin of the site's design view; false when it has none (ui/SiteDesignView.cpp).
bool GetDesignViewOrigin(const CSite* site, CPoint& origin);
