#pragma once
// The signed-in user's preferences, filled with fixed defaults at start-up and
// not changed by this system: what new project headers, sites, radios, quote
// headers and equipment start with.

#include <cstdint>
#include <vector>

#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CWorkspace;

// First preference word: new project headers.
constexpr uint32_t USERPREF_DISTUNIT_1 = 0x10;
constexpr uint32_t USERPREF_DISTUNIT_2 = 0x20;
constexpr uint32_t USERPREF_COORDTYPE_0 = 0x40;
constexpr uint32_t USERPREF_GENERIC_CABLES_QUOTED = 0x20000;  // part id 3 lines are quoted
// Unit option word (the default flags): bits 16-23 are new quote headers' DESIGN_FLAGS.
constexpr uint32_t USERUNIT_DESIGN_FLAGS_MASK = 0xFF0000;

// The fields' values without a user record, too.
constexpr uint32_t kDefaultUserOptions = 4;
constexpr uint32_t kDefaultUnitOptions = 4;  // heat in BTU/hr
constexpr double kDefaultAntennaHeight = 2.7;

class CUser {
public:
    // The application object's client id; every other field its fixed default.
    CUser();
    virtual ~CUser();
    CUser(const CUser&) = delete;
    CUser& operator=(const CUser&) = delete;

    int32_t m_nClientId = 0;
    CString m_strDefaultAddons;      // new quote headers' DEF_ADDONS
    uint32_t m_dwQuoteFlags = 0;     // new quote headers' QUOTEFLAGS, without 0x1000
    CString m_strPrintDocs;          // new quote headers' PRINTDOCS
    int32_t m_nDefaultCountry = 0;      // ISO 3166-1 numeric, for new project headers
    uint32_t m_dwPreferences = 0x2040;  // the first preference word (the options): USERPREF_*
    uint32_t m_dwUserOptions = kDefaultUserOptions;  // the user option word (item defaults)
    // The unit option word (the default flags): 0x4 heat in BTU/hr, 0x800 a
    // saved workbook is not opened, USERUNIT_DESIGN_FLAGS_MASK.
    uint32_t m_dwUnitOptions = kDefaultUnitOptions;
    // Defaults of new radios: antenna height, and the channel-width codes (low
    // 4 bits) of the 2.4 GHz band and of the 5 and 6 GHz bands.
    double m_fAntennaHeight = kDefaultAntennaHeight;
    uint16_t m_wChannelWidth24 = 0;
    uint16_t m_wChannelWidth5 = 0;
    // The map view that new project headers start with.
    int32_t m_nLastZoom = 0;
    double m_fLastLat = 0;
    double m_fLastLong = 0;
    int32_t m_nMapSource = 0;
    int32_t m_nMapFade = 0;
    CString m_strMapPath;
    // ---- designsets: defaults of new sites ----
    int32_t m_nDefaultSiteType = 0;      // TYPE
    uint64_t m_qwDefaultPowerType = 0;   // PWRTYPE
    // ---- end designsets ----
    // Template of new workspaces (FLAGS and heat-map settings); owned, may be none.
    COwnedPtr<CWorkspace> m_pWorkspace;
    // The first list is the price-list ids new quote headers copy and the
    // meta-rule audience when no design is open; the second the cost-list ids.
    std::vector<uint32_t> m_priceListIds;
    std::vector<uint32_t> m_costListIds;
};
