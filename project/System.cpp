/*
 * Builds, saves, loads and extends a project header. The constructor seeds it from the current
 * user's settings; Write and Read then move it through a CFileXML, sharing one Exchange method for
 * the plain fields and using nested tags for the arrays of properties, integration data, parts,
 * aliases and uploads. GUID creation sits behind a replaceable source shared by all CSystem
 * objects. Custom parts get their ids by searching the parts already in the header, so those parts
 * are the only record of which ids are in use.
 */
#include "project/System.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "catalog/Part.h"
#include "catalog/Property.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/NatImg.h"
#include "foundation/Support.h"
#include "foundation/Tolerance.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Time.h"
#include "project/IntegrationData.h"
#include "project/User.h"

IMPLEMENT_DYNAMIC(CUploadEntry, CObject)
IMPLEMENT_DYNAMIC(CSystem, CObject)

namespace {

// FLAGS bits that the user's words add to a new header: a bit is added when
// the word has every bit of the mask (each of the first six masks holds 0x200).
struct FlagFromUser {
    uint32_t mask;
    uint32_t flag;
};
// Tested against m_dwPreferences. A word of 0x280 matches the first two rows and adds 0x10008,
// while 0x80 alone adds nothing because 0x200 is missing.
constexpr FlagFromUser kFromPreferences[] = {
    {0x200, 0x10000}, {0x280, 0x8}, {0x300, 0x10}, {0x400200, 0x2000}, {0x1000200, 0x20000}, {0x800200, 0x4000},
};
// Tested against m_dwUserOptions. Each flag is its mask shifted right by two bits, so these rows
// do not depend on each other.
constexpr FlagFromUser kFromUserOptions[] = {
    {0x800, 0x200}, {0x1000, 0x400}, {0x2000, 0x800}, {0x4000, 0x1000},
};

// Read turns either retired value into the replacement after loading.
constexpr int32_t OSM_SOURCE_RETIRED_1 = 2;
constexpr int32_t OSM_SOURCE_RETIRED_2 = 3;
constexpr int32_t OSM_SOURCE_REPLACEMENT = 4;

// Both ends are included, which leaves room for 101 manufacturers.
constexpr int32_t CUSTOM_MANUFACTURER_FIRST = 30000;
constexpr int32_t CUSTOM_MANUFACTURER_LAST = 30100;

const wchar_t kPartLimitMessage[] = L"Cannot add/edit custom part because an internal part limit has been reached.";
const wchar_t kManufacturerLimitMessage[] =
    L"Cannot add/edit custom part because an internal manufacturer limit has been reached.";

// The static is built on first use, so it is ready even for a call made during start-up. While it
// is empty, CreateGuid uses CreateRandomGuid.
CSystem::GuidSource& GuidMaker() {
    static CSystem::GuidSource maker;
    return maker;
}

}  // namespace

// --- CUploadEntry ---

CUploadEntry::CUploadEntry() : m_tDate(CurrentTime()) {}

// The chain stops at the first call that returns true. Reading relies on this to handle one tag
// per call; writing reaches every field only while the calls return false. The order here is also
// the order in which fields are written.
bool CUploadEntry::Exchange(CFileXML& file) {
    return file.ExchangeInt("TARGET", m_nTarget) ||
           file.ExchangeInt("TYPE", m_nType) ||
           file.ExchangeTime("DATE", m_tDate) ||
           file.ExchangeInt("USERID", m_nUserId) ||
           file.ExchangeInt("CLIENTID", m_nClientId) ||
           file.ExchangeString("USERNAME", m_strUserName) ||
           file.ExchangeString("REMNUM", m_strRemNum) ||
           file.ExchangeString("REMTXT", m_strRemTxt) ||
           file.ExchangeString("PARTNER", m_strPartner) ||
           file.ExchangeString("PRTNR_ID", m_strPartnerId) ||
           file.ExchangeUInt("FLAGS", m_dwFlags) ||
           file.ExchangeString("PAYLOAD", m_strPayload) ||
           file.ExchangeInt("RES_CODE", m_nResCode) ||
           file.ExchangeString("RES_TEXT", m_strResText);
}

// --- CSystem ---

CSystem::CSystem() {
    // Stands in when there is no current user. It must outlive the reference below, so it is a
    // local of the whole constructor.
    const CUser defaults;
    const CUser& user = theApp.m_pUser ? *theApp.m_pUser : defaults;
    m_nCountry = user.m_nDefaultCountry;
    if (user.m_dwPreferences & USERPREF_COORDTYPE_0) m_nCoordType = 0;
    // The test for unit 1 comes second, so it wins when both bits are set. With neither bit set
    // the member keeps its initial value.
    if (user.m_dwPreferences & USERPREF_DISTUNIT_2) m_nDistUnit = 2;
    if (user.m_dwPreferences & USERPREF_DISTUNIT_1) m_nDistUnit = 1;
    // One clock reading serves both dates, so a new header has equal create and modify times.
    m_tCreateDate = m_tModifyDate = CurrentTime();
    for (const FlagFromUser& row : kFromPreferences)
        if ((user.m_dwPreferences & row.mask) == row.mask) m_dwFlags |= row.flag;
    for (const FlagFromUser& row : kFromUserOptions)
        if ((user.m_dwUserOptions & row.mask) == row.mask) m_dwFlags |= row.flag;
    m_nLastZoom = user.m_nLastZoom;
    m_fLastLat = user.m_fLastLat;
    m_fLastLong = user.m_fLastLong;
    m_nOsmSource = user.m_nMapSource;
    m_nMapFade = user.m_nMapFade;
    m_strMapPath = user.m_strMapPath;
    CreateGuid();
}

CSystem::~CSystem() = default;

// Returns the previous source so that a caller can put it back later. The change affects every
// CSystem that makes a GUID afterwards.
CSystem::GuidSource CSystem::SetGuidSource(GuidSource source) {
    return std::exchange(GuidMaker(), std::move(source));
}

// Leaves text untouched and returns false when the system yields no random bytes.
bool CSystem::CreateRandomGuid(CString& text) {
    uint8_t bytes[16];
    size_t have = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop continues from the bytes it
    // already has. A call interrupted by a signal is simply repeated.
    while (have < sizeof bytes) {
        const ssize_t got = getrandom(bytes + have, sizeof bytes - have, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        have += size_t(got);
    }
    // Only the high four bits are replaced: 0xAB becomes 0x4B.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);  // version 4: random
    // The top two bits become 10, so 0xFF turns into 0xBF and the fourth group starts with 8, 9, a
    // or b.
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    // 32 hex digits, 4 hyphens and the terminating zero.
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    text = CString(out);
    return true;
}

// An existing GUID is never replaced, so the constructor, Read and Write can all call this freely.
void CSystem::CreateGuid() {
    if (!m_strSysGuid.IsEmpty()) return;
    CString text;
    // A source that has been set is the only one asked; if it fails, there is no fallback to
    // random bytes.
    const bool made = GuidMaker() ? GuidMaker()(text) : CreateRandomGuid(text);
    if (!made) return;  // the next write tries again
    m_strSysGuid = text.Left(int(kMaxGuidLength));
}

// Covers the plain fields only, with the same stop-at-first-true chain as CUploadEntry::Exchange.
// Arrays and the map image are handled by Read and Write themselves.
bool CSystem::Exchange(CFileXML& file) {
    return file.ExchangeUInt("SYSTEMID", m_dwSystemId) ||
           file.ExchangeString("SYSGUID", m_strSysGuid) ||
           file.ExchangeString("NAME", m_strName) ||
           file.ExchangeString("DESCRIPTION", m_strDescription) ||
           file.ExchangeString("LOCATION", m_strLocation) ||
           file.ExchangeInt("COUNTRY", m_nCountry) ||
           file.ExchangeInt("OWNER", m_nOwner) ||
           file.ExchangeInt("COORDTYPE", m_nCoordType) ||
           file.ExchangeStringA("DATUM", m_strDatum) ||
           file.ExchangeInt("QUADRANT", m_nQuadrant) ||
           file.ExchangeInt("DISTUNIT", m_nDistUnit) ||
           file.ExchangeInt("TEMPUNIT", m_nTempUnit) ||
           file.ExchangeUInt64("ACTIVECODE", m_qwActiveCode) ||
           file.ExchangeInt("STATUS", m_nStatus) ||
           file.ExchangeInt("CREATEBY", m_nCreateBy) ||
           file.ExchangeInt("DESIGNID", m_nDesignId) ||
           file.ExchangeTime("CREATEDATE", m_tCreateDate) ||
           file.ExchangeTime("MODIFYDATE", m_tModifyDate) ||
           file.ExchangeString("DEL_RULES", m_strDelRules, true) ||
           file.ExchangeString("OPENSITES", m_strOpenSites, true) ||
           file.ExchangeInt("CUSTPARTCURR", m_nCustPartCurr, true) ||
           file.ExchangeUInt("FLAGS", m_dwFlags) ||
           file.ExchangeInt("LASTZOOM", m_nLastZoom, true) ||
           file.ExchangeDouble("LASTLAT", m_fLastLat, true) ||
           file.ExchangeDouble("LASTLONG", m_fLastLong, true) ||
           file.ExchangeInt("OSM_SOURCE", m_nOsmSource, true) ||
           file.ExchangeInt("MAP_FADE", m_nMapFade, true) ||
           file.ExchangeString("MAP_PATH", m_strMapPath, true) ||
           file.ExchangeUInt("COMPFLAGS", m_dwCompFlags, true) ||
           file.ExchangeInt("COMPCOUNTRY", m_nCompCountry, true) ||
           file.ExchangeString("COMPETITORS", m_strCompetitors, true) ||
           file.ExchangeString("COMPCHANGES", m_strCompChanges, true);
}

void CSystem::Write(CFileXML& file) {
    CreateGuid();  // a header that lost its GUID gets one before it is written
    file.WriteTag("DETAIL");
    Exchange(file);
    // Needs both the image and its flag; with the flag clear, an image in memory is left out of
    // the file.
    if (m_pMapImage && (m_dwFlags & SYSTEMFLAG_MAP_IMAGE)) file.ExchangeImage("MAP_BMP", *m_pMapImage);
    file.WriteTag("PROPERTYS");
    for (CProperty* property : m_properties) property->Write(file);
    file.WriteTag("/PROPERTYS");
    file.WriteTag("INTEGDATAARRAY");
    for (CIntegrationData* data : m_integrationData) data->Write(file);
    file.WriteTag("/INTEGDATAARRAY");
    file.WriteTag("CUSTOMPARTARRAY");
    for (CPart* part : m_customParts) part->Write(file);
    file.WriteTag("/CUSTOMPARTARRAY");
    file.WriteTag("ALIASPARTARRAY");
    // An alias does not write its own enclosing tag, unlike the arrays above, so it is added here.
    // Upload entries work the same way.
    for (CPartAlias* alias : m_partAliases) {
        file.WriteTag("PARTALIAS");
        alias->Exchange(file);
        file.WriteTag("/PARTALIAS");
    }
    file.WriteTag("/ALIASPARTARRAY");
    file.WriteTag("UPLOADARRAY");
    for (CUploadEntry* entry : m_uploads) {
        file.WriteTag("UPLOADENTRY");
        entry->Exchange(file);
        file.WriteTag("/UPLOADENTRY");
    }
    file.WriteTag("/UPLOADARRAY");
    file.WriteTag("/DETAIL");
}

// Handles one tag per pass until the closing DETAIL. Items are appended and no array is cleared
// first, so reading into a filled header adds to what it holds.
void CSystem::Read(CFileXML& file) {
    while (file.NextTag("/DETAIL")) {
        if (file.IsTag("PROPERTY")) {
            // The id is known only after reading, so the property is held by a unique_ptr: a
            // status property is freed at the end of this branch, others are released into the
            // array.
            auto property = std::make_unique<CProperty>();
            property->Read(file, false);
            // The status is the items' business, not the header's.
            if (property->m_nPropertyId != SYSPROP_STATUS) m_properties.Add(property.release());
        } else if (file.IsTag("INTEGDATA")) {
            auto* data = new CIntegrationData;
            // Added before it is read, so the array already holds the object if reading throws.
            m_integrationData.Add(data);
            data->Read(file);
        } else if (file.IsTag("PART")) {
            auto* part = new CPart;
            m_customParts.Add(part);
            part->Read(file);
        } else if (file.IsTag("PARTALIAS")) {
            auto* alias = new CPartAlias;
            m_partAliases.Add(alias);
            while (file.NextTag("/PARTALIAS")) alias->Exchange(file);
        } else if (file.IsTag("UPLOADENTRY")) {
            auto* entry = new CUploadEntry;
            m_uploads.Add(entry);
            while (file.NextTag("/UPLOADENTRY")) entry->Exchange(file);
        } else if (file.IsTag("MAP_BMP")) {
            auto* image = new CNatImg;
            file.ExchangeImage("MAP_BMP", *image);
            m_pMapImage = image;
        } else {
            // Plain fields end up here, one tag at a time. So do wrapper tags such as PROPERTYS,
            // which match no field name in Exchange.
            Exchange(file);
        }
    }
    // The text comes from the file and may be longer than the limit that CreateGuid keeps for its
    // own.
    if (m_strSysGuid.GetLength() > int(kMaxGuidLength)) m_strSysGuid = m_strSysGuid.Left(int(kMaxGuidLength));
    CreateGuid();  // a file without SYSGUID gets one
    if (m_nOsmSource == OSM_SOURCE_RETIRED_1 || m_nOsmSource == OSM_SOURCE_RETIRED_2)
        m_nOsmSource = OSM_SOURCE_REPLACEMENT;
}

// Returns the id of an identical part if there is one, otherwise that of a new part, or 0 after a
// message when an id range is used up. A non-empty manufacturer name takes precedence over
// manufacturerId.
int32_t CSystem::AddCustomPart(CString number, CString description, CString manufacturer, int32_t manufacturerId,
                               double price, double cost, int32_t techTypeId, int32_t productTypeId) {
    // Trimming comes before any comparison, so stray blanks around a text do not create a second
    // part.
    number.Trim();
    description.Trim();
    manufacturer.Trim();

    int32_t id = 0;
    if (!manufacturer.IsEmpty()) {
        // A name that the support object knows stands for that catalog manufacturer.
        if (const CSupport* support = theApp.m_pSupport)
            for (const CLabelEntry* entry : support->m_labelledEntries)
                if (entry->m_nId != 0 && entry->m_strLabel == manufacturer) {
                    id = entry->m_nId;
                    // The id now identifies the manufacturer. Clearing the name makes the part
                    // compare equal to one entered by id alone.
                    manufacturer.Empty();
                    break;
                }
    } else {
        id = manufacturerId;
    }
    // Reached with a name the support object does not know, or with neither a name nor an id.
    if (id == 0) {
        id = GetCustomManufacturerId(manufacturer);
        if (id == 0) return 0;
    }

    // Every field must match, with prices and costs compared through IsEqual; a different cost
    // alone makes a new part.
    for (const CPart* part : m_customParts)
        if (part->m_strPartNumber == number && part->m_strDescription == description &&
            part->m_nManufacturerId == id && part->m_strAvailability == manufacturer &&
            part->m_nTechTypeId == techTypeId && part->m_nProductTypeId == productTypeId &&
            IsEqual(part->m_fPrice, price) && IsEqual(part->m_fCost, cost))
            return part->m_nPartId;

    // Takes the lowest free id. With the first and third ids in use, the new part gets the second,
    // so gaps are filled before the range grows.
    for (int32_t partId = PARTID_CUSTOM_FIRST; partId <= PARTID_CUSTOM_LAST; ++partId) {
        bool taken = false;
        for (const CPart* part : m_customParts)
            if (part->m_nPartId == partId) {
                taken = true;
                break;
            }
        if (taken) continue;
        auto* part = new CPart;
        part->m_nPartId = partId;
        part->m_strPartNumber = number;
        part->m_strDescription = description;
        part->m_nManufacturerId = id;
        // The manufacturer's name is stored in this field, and GetCustomManufacturerId searches it
        // there.
        part->m_strAvailability = manufacturer;
        part->m_fPrice = price;
        part->m_fCost = cost;
        part->m_nTechTypeId = techTypeId;
        part->m_nProductTypeId = productTypeId;
        m_customParts.Add(part);
        return partId;
    }
    AfxMessageBox(kPartLimitMessage, MB_OK | MB_ICONSTOP);
    return 0;
}

// Reuses the id of a part with the same name, otherwise picks the lowest unused one. If 30000
// belongs to A and 30001 to B, then B yields 30001 and C yields 30002. Nothing is reserved: a new
// id counts as used only once a part carrying it is in m_customParts.
int32_t CSystem::GetCustomManufacturerId(const CString& name) {
    // Only custom manufacturer ids match a name: parts of catalog manufacturers
    // carry an empty one.
    for (const CPart* part : m_customParts)
        if (part->m_nManufacturerId >= CUSTOM_MANUFACTURER_FIRST && part->m_nManufacturerId <= CUSTOM_MANUFACTURER_LAST &&
            part->m_strAvailability == name)
            return part->m_nManufacturerId;
    for (int32_t id = CUSTOM_MANUFACTURER_FIRST; id <= CUSTOM_MANUFACTURER_LAST; ++id) {
        bool used = false;
        for (const CPart* part : m_customParts)
            if (part->m_nManufacturerId == id) {
                used = true;
                break;
            }
        if (!used) return id;
    }
    // Reached only when all ids of the range are in use; the 0 makes AddCustomPart stop without a
    // second message.
    AfxMessageBox(kManufacturerLimitMessage, MB_OK | MB_ICONSTOP);
    return 0;
}
