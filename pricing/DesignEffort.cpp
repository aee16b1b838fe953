/*
 * Gives a quotation header its defaults, carries it to and from the project XML, and answers small
 * lookups such as exchange rate, price mode and part group. Exchange names the scalar fields once
 * for both directions: Write calls it once to run through them, while Read calls it again for each
 * tag that has no branch of its own. Price list ids stay in the current form in memory;
 * ToStoredListId converts them on the way out and ToCurrentListId once the last tag is read. The
 * display group root is made late, so it is fetched through GetDisplayGroupRoot, which also ties
 * it to this quote.
 */
#include "pricing/DesignEffort.h"

#include <algorithm>
#include <memory>

#include "catalog/Part.h"
#include "catalog/ProductAddon.h"
#include "catalog/Property.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "platform/base/Time.h"
#include "pricing/LineItem.h"
#include "pricing/PriceList.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/Organization.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/User.h"
#include "project/VoklaDoc.h"

IMPLEMENT_DYNAMIC(CDesignEffort, CObject)

namespace {

constexpr uint32_t kCurrentFormFrom = uint32_t(1) << 27;  // an older reading would name a manufacturer above 2047
constexpr int32_t kFirstCurrentManufacturer = 101;
constexpr int32_t kLastCurrentManufacturer = 133;
constexpr uint32_t kOlderListBit = 0x10000;  // manufacturers 120 and 124 in the older form

// Client 125 merges each line as it is added.
constexpr int32_t kMergeAsAddedClient = 125;
constexpr uint32_t kMergeModeAsAdded = 1;

// The iterator pair selects the range constructor, which converts each unsigned id to a signed
// one; an empty list stays empty.
std::vector<int32_t> ToInts(const std::vector<uint32_t>& ids) { return {ids.begin(), ids.end()}; }

}  // namespace

// Must run only once on an id fresh from a file. Current ids of manufacturers below 64 are smaller
// than 1 << 27 and look like older ones, so a second pass would shift them again.
int32_t ToCurrentListId(int32_t id) {
    const uint32_t value = uint32_t(id);
    if (value >= kCurrentFormFrom) return id;
    const int32_t manufacturer = int32_t(value >> 21);
    if (manufacturer >= kFirstCurrentManufacturer && manufacturer <= kLastCurrentManufacturer) return id;
    const uint32_t older = value >> 16;
    uint32_t number = value & 0xFFFF;
    // The older form has just 16 bits for the number, so for these two manufacturers bit 16 is
    // added here. Older 7864325 is manufacturer 120, list 5; it becomes (120 << 21) + 65541 =
    // 251723781.
    if (older == 120 || older == 124) number |= kOlderListBit;
    return int32_t((older << 21) + number);
}

// Packs an id into the older form where it fits, so that ToCurrentListId restores it on reading.
// Manufacturer 5, list 7 is 10485767 in memory and 327687 in the file.
int32_t ToStoredListId(int32_t id) {
    const uint32_t value = uint32_t(id);
    const uint32_t number = value & 0x1FFFFF;
    // From 1 << 27 up the reader takes an id as it stands, so it is written as it stands; a number
    // above 16 bits would run into the manufacturer's bits.
    if (value >= kCurrentFormFrom || number > 0xFFFF) return id;
    return int32_t((value >> 21) << 16 | number);
}

// Works with no user and no deployment loaded: each value then falls back to a constant, to the
// application object or to the member's initial value.
CDesignEffort::CDesignEffort() : m_tAsOfDate(CurrentTime()) {
    const CUser* user = theApp.m_pUser;
    CDeployment* deployment = theApp.m_pDeployment;
    if (user) {
        m_dwDesignFlags = user->m_dwUnitOptions & USERUNIT_DESIGN_FLAGS_MASK;
        m_dwQuoteFlags = user->m_dwQuoteFlags;
        m_strDefAddons = user->m_strDefaultAddons;
        m_strPrintDocs = user->m_strPrintDocs;
        m_priceListIds = ToInts(user->m_priceListIds);
        m_costListIds = ToInts(user->m_costListIds);
    } else {
        m_dwDesignFlags = kDefaultUnitOptions & USERUNIT_DESIGN_FLAGS_MASK;
    }
    // Single-system mode is always on.
    m_dwQuoteFlags &= ~QUOTEFLAG_SITES_APART;
    // Overrides the user's own merge mode for this client. The four mode bits are cleared before
    // the new mode is put in, or the old bits would mix with it; mode 1 gives 0x10000000.
    if (theApp.m_nClientId == kMergeAsAddedClient)
        m_dwQuoteFlags = (m_dwQuoteFlags & ~QUOTEFLAG_MERGE_MODE_MASK) | kMergeModeAsAdded << kMergeModeShift;
    m_nCurrency = deployment ? deployment->m_nCurrency : theApp.m_nCurrency;
    // A new quote starts with at least one price list. The cost lists get no such fallback and may
    // stay empty.
    if (m_priceListIds.empty()) m_priceListIds.push_back(deployment ? deployment->m_nPriceListId : theApp.m_nPriceListId);
}

// The groups go before the quote lines, as the lines were built against them.
CDesignEffort::~CDesignEffort() { m_pDisplayGroupRoot = nullptr; }

// The result follows the Exchange chain: true means the current tag was taken. A write returns
// false so that the || chain goes on to the fields after it.
bool CDesignEffort::ExchangeListIds(CFileXML& file) {
    if (file.IsWriting()) {
        // Converts into a copy, because m_priceListIds must keep the current form after saving.
        // The cost list ids are written unconverted.
        std::vector<int32_t> stored(m_priceListIds.size());
        std::transform(m_priceListIds.begin(), m_priceListIds.end(), stored.begin(), ToStoredListId);
        file.ExchangeIntList("PLISTARRAY", stored);
        file.ExchangeIntList("CLISTARRAY", m_costListIds);
        return false;
    }
    if (file.ExchangeIntList("CLISTARRAY", m_costListIds)) return true;
    std::vector<int32_t> ids;
    int32_t single = 0;
    const bool list = file.ExchangeIntList("PLISTARRAY", ids);
    if (!list && !file.ExchangeInt("PRICELISTID", single)) return false;
    if (!list) ids.push_back(single);  // an older single list
    // The ids are still in the file's form here, and Read converts them later. Appending rather
    // than assigning lets several PRICELISTID tags build up one list.
    for (int32_t id : ids)
        if (std::find(m_priceListIds.begin(), m_priceListIds.end(), id) == m_priceListIds.end())
            m_priceListIds.push_back(id);
    return true;
}

bool CDesignEffort::Exchange(CFileXML& file) {
    // Written only when off their defaults.
    const bool writing = file.IsWriting();
    // True only on a write of a default value, which skips the field. A read still tries the tag,
    // and when it is absent the member keeps its initial value, so the constants compared here
    // must equal those initial values.
    auto unless = [writing](bool atDefault) { return writing && atDefault; };
    // The order of the calls is the order of the fields in the file. On a read the first call that
    // takes the tag ends the chain, so a new field needs a tag name used nowhere else in it.
    return file.ExchangeInt("DESIGNID", m_nDesignId) || file.ExchangeInt("TYPE", m_nType) ||
           file.ExchangeInt("STATUS", m_nStatus) || file.ExchangeInt("CUSTOMER", m_nCustomer) ||
           file.ExchangeInt("CONTACT", m_nContact) || file.ExchangeInt("CONTACTORG", m_nContactOrg) ||
           file.ExchangeTime("ASOFDATE", m_tAsOfDate) || file.ExchangeInt("GRPDISPID", m_nGrpDispId) ||
           file.ExchangeUInt("FLAG_SUMM", m_dwFlagSumm) || file.ExchangeUInt("FLAG_COMP", m_dwFlagComp) ||
           file.ExchangeUInt("FLAG_QUOTE", m_dwFlagQuote) || file.ExchangeUInt("FLAG_DESIGN", m_dwFlagDesign) ||
           file.ExchangeUInt("FLAG_EL", m_dwFlagEl) || file.ExchangeUInt("FLAG_WT", m_dwFlagWt) ||
           file.ExchangeUInt("APPROVED_ITEMS", m_dwApprovedItems) ||
           file.ExchangeUInt("DESIGN_FLAGS", m_dwDesignFlags) || file.ExchangeInt("MASTERSITE", m_nSiteId) ||
           file.ExchangeString("LABEL", m_strLabel) || file.ExchangeString("REV", m_strRev) ||
           file.ExchangeInt("BILLTOCONTACT", m_nBillToContact) ||
           file.ExchangeInt("BILLTOCONTORG", m_nBillToContOrg) ||
           file.ExchangeInt("SHIPTOCONTACT", m_nShipToContact) ||
           file.ExchangeInt("SHIPTOCONTORG", m_nShipToContOrg) ||
           file.ExchangeInt("SHIPTOADDRESS", m_nShipToAddress) ||
           file.ExchangeInt("SHIPTOADDRORG", m_nShipToAddrOrg) || file.ExchangeInt("TAXMODE", m_nTaxMode) ||
           file.ExchangeInt("TAXAUTH", m_nTaxAuth) || ExchangeAmount(file, "TAXRATE", m_fTaxRate) ||
           file.ExchangeInt("CURRENCY", m_nCurrency) || file.ExchangeInt("TERM_TYPE", m_nTermType) ||
           file.ExchangeInt("EXP_DAYS", m_nExpDays) || file.ExchangeString("PAYMENT", m_strPayment) ||
           file.ExchangeString("DELIVERY", m_strDelivery) || file.ExchangeString("SHIPPING", m_strShipping) ||
           file.ExchangeInt("SHIP_MODE", m_nShipMode) || ExchangeAmount(file, "SHIP_CHARGE", m_fShipCharge) ||
           file.ExchangeString("COMMENT", m_strComment) || file.ExchangeUInt("QUOTEFLAGS", m_dwQuoteFlags) ||
           file.ExchangeString("DEF_ADDONS", m_strDefAddons) || file.ExchangeString("PRINTDOCS", m_strPrintDocs) ||
           (!unless(m_dwVelkTsFlag == kDefaultVelkTsFlag) && file.ExchangeUInt("VELK_TS_FLAG", m_dwVelkTsFlag)) ||
           file.ExchangeString("VELK_TS_DATA", m_strVelkTsData, true) ||
           file.ExchangeString("VELK_TS_DISC", m_strVelkTsDisc, true) ||
           file.ExchangeInt("OWNERUSERID", m_nOwnerUserId) || file.ExchangeInt("OWNERGROUPID", m_nOwnerGroupId) ||
           ExchangeListIds(file) ||
           (!unless(m_dwLastWall == kDefaultLastWall) && file.ExchangeUInt("HM_LAST_WALL", m_dwLastWall)) ||
           (!unless(m_dwLastObstacle == kDefaultLastObstacle) && file.ExchangeUInt("HM_LAST_OBS", m_dwLastObstacle)) ||
           file.ExchangeInt("LAST_SPARE_ID", m_nLastSpareId, true) ||
           file.ExchangeInt("LAST_ADDON_ID", m_nLastAddonId, true) ||
           file.ExchangeString("HIDDEN_ADDONS", m_strHiddenAddons, true);
}

void CDesignEffort::Write(CFileXML& file) {
    file.WriteTag("DESIGN");
    Exchange(file);
    file.WriteTag("PROPERTYS");
    for (CProperty* property : m_properties) property->Write(file);
    file.WriteTag("PROPERTYS", true, true);
    file.WriteTag("TEAMMEMBERS");
    for (CTeamMember* member : m_teamMembers) {
        file.WriteTag("TEAMMEMBER");
        member->Exchange(file);
        file.WriteTag("TEAMMEMBER", true, true);
    }
    file.WriteTag("TEAMMEMBERS", true, true);
    file.WriteTag("DISCOUNTS");
    for (CDiscount* discount : m_discounts) discount->Write(file);
    file.WriteTag("DISCOUNTS", true, true);
    file.WriteTag("ADJUSTMENTS");
    for (CQuoteAdjustment* adjustment : m_adjustments) adjustment->Write(file);
    file.WriteTag("ADJUSTMENTS", true, true);
    file.WriteTag("MISCPARTS");
    for (CMiscPart* part : m_miscParts) part->Write(file);
    file.WriteTag("MISCPARTS", true, true);
    // Goes through the getter and not the member, since the root may not exist yet; saving can
    // therefore create it.
    GetDisplayGroupRoot()->Write(file);
    file.WriteTag("DESIGN", true, true);
}

void CDesignEffort::Read(CFileXML& file) {
    // The constructor has already put default lists here in the current form. Left in, they would
    // be joined to the file's ids and converted a second time below. A file without list tags
    // leaves both lists empty.
    m_priceListIds.clear();
    m_costListIds.clear();
    while (file.NextTag("/DESIGN")) {
        if (file.IsTag("PROPERTY")) {
            // Held by a unique_ptr because a status property is read to move past it but then
            // dropped; any other is released into m_properties.
            auto property = std::make_unique<CProperty>();
            property->Read(file, false);
            if (property->m_nPropertyId != SYSPROP_STATUS) m_properties.Add(property.release());
        } else if (file.IsTag("TEAMMEMBER")) {
            auto* member = new CTeamMember;
            m_teamMembers.Add(member);
            while (file.NextTag("/TEAMMEMBER")) member->Exchange(file);
        } else if (file.IsTag("DISCOUNT")) {
            auto* discount = new CDiscount;
            m_discounts.Add(discount);
            discount->Read(file);
        } else if (file.IsTag("ADJUSTMENT")) {
            auto* adjustment = new CQuoteAdjustment;
            m_adjustments.Add(adjustment);
            adjustment->Read(file);
        } else if (file.IsTag("MISCPART")) {
            auto* part = new CMiscPart;
            m_miscParts.Add(part);
            part->Read(file);
        } else if (file.IsTag("DISPLAYGROUP")) {
            // The new root's link to this quote is not set here; GetDisplayGroupRoot sets it on
            // the next request.
            auto* root = new CGroupDisplay;
            root->Read(file);
            m_pDisplayGroupRoot = root;
        } else {
            Exchange(file);
        }
    }
    // The older versions' rules; today's writer writes version 0.
    const int32_t version = file.GetFileVersion();
    // These fixes wait for the end of the loop, as the fields they change may come at any place in
    // the element. Version 0x40004, for example, keeps its DEF_ADDONS but still gets the flag fix
    // below.
    if (version > 0 && version < kFileVersionKeepsDefAddons) m_strDefAddons.Empty();
    if (version > 0 && version < kFileVersionSplitsIncludedFlags && (m_dwQuoteFlags & QUOTEFLAG_NO_INCLUDED_LINES))
        m_dwQuoteFlags |= QUOTEFLAG_NO_INCLUDED_PARTS;
    // Ids that differ in the file can become equal once converted: 7864325 and 251723781 both end
    // as 251723781. The first keeps its place and later ones are dropped.
    std::vector<int32_t> current;
    for (int32_t id : m_priceListIds) {
        const int32_t converted = ToCurrentListId(id);
        if (std::find(current.begin(), current.end(), converted) == current.end()) current.push_back(converted);
    }
    m_priceListIds = std::move(current);
}

// Null entries are passed over. The status property is never found among those Read has loaded, as
// Read drops it.
CProperty* CDesignEffort::FindProperty(int32_t propertyId) const {
    for (CProperty* property : m_properties)
        if (property && property->m_nPropertyId == propertyId) return property;
    return nullptr;
}

void CDesignEffort::AddMiscPart(int32_t partId, double quantity) {
    CreateMiscPart(partId, quantity, m_miscParts, MISCPART_RULE_ADDED);
}

// Only a rate stored in the asked direction counts; a reverse rate is not inverted. A result of 0
// means no rate, so callers must test for it before multiplying.
double CDesignEffort::GetExchangeRate(int32_t fromCurrency, int32_t sourceId) const {
    if (fromCurrency == m_nCurrency) return 1.0;
    const CDeployment* deployment = theApp.m_pDeployment;
    if (!deployment) return 0;
    const CExchangeRate* anySource = nullptr;
    for (const CExchangeRate* rate : deployment->m_exchangeRates) {
        if (rate->m_nCurrFrom != fromCurrency || rate->m_nCurrTo != m_nCurrency) continue;
        if (sourceId == 0 || rate->m_nSourceId == sourceId) return rate->m_fRate;
        // Remembers the first general rate but keeps looking, as an exact source may follow. Asked
        // for source 7 with 1.08 under source 0 and 1.10 under source 7, the result is 1.10 in
        // either order; without the latter it is 1.08.
        if (rate->m_nSourceId == 0 && !anySource) anySource = rate;
    }
    return anySource ? anySource->m_fRate : 0;
}

// With flags 0x230000 the first mode is 3 and the second 2; with 0x730000 the second field holds
// 7, so both are 3. Bit 19 between the fields is a separate flag and must stay outside the masks.
int CDesignEffort::GetPriceMode(bool second) const {
    const int first = int((m_dwDesignFlags >> kPriceModeShift) & kPriceModeMask);
    if (!second) return first;
    const int mode = int((m_dwDesignFlags >> kSecondPriceModeShift) & kPriceModeMask);
    return mode == int(kPriceModeMask) ? first : mode;
}

// An adjustment counts once however many bits it shares with the mask, but one flagged 0x3 is
// included in both the 0x1 and the 0x2 sums.
double CDesignEffort::SumAdjustments(int32_t mask) const {
    double sum = 0;
    for (const CQuoteAdjustment* adjustment : m_adjustments)
        if (adjustment->m_nFlags & mask) sum += adjustment->m_fValue;
    return sum;
}

// Tries the owner's possible types in turn. A part without an owner fails each cast and gets 0.
int32_t CDesignEffort::GetPartGroupId(const CPart& part) const {
    CObject* owner = part.m_pLineOwner;
    if (auto* item = dynamic_cast<CEquipment*>(owner)) {
        const CEquipment* top = item->m_pDesignSet ? item->m_pDesignSet->GetTopLevelItem(item) : item;
        return top ? top->GetEffectiveGroupId() : 0;
    }
    if (auto* misc = dynamic_cast<CMiscPart*>(owner)) {
        // The site is looked up by the part's line site id, and only for a bonded part with a
        // document open. Otherwise the group is asked for with no design set.
        const CSite* site = misc->IsBondedToParent() && theApp.m_pDoc ? theApp.m_pDoc->FindSiteById(part.m_nLineSiteId) : nullptr;
        return misc->GetEffectiveGroupId(site ? site->m_pDesignSet.get() : nullptr);
    }
    if (auto* connection = dynamic_cast<CConnection*>(owner)) return connection->m_nGroupId;
    if (auto* addon = dynamic_cast<CProductAddon*>(owner)) return addon->m_nDesGrpId;
    return 0;
}

CString CDesignEffort::GetGroupingName() const {
    // The position in this table is the stored criterion less one, so reordering or inserting
    // names would relabel saved quotes.
    static const wchar_t* const kNames[] = {L"Active Layer", L"Design Group", L"Extended Label", L"Manufacturer",
                                            L"Origin",       L"Product Type", L"Rack Label",     L"Status",
                                            L"Site",         L"Technology Type"};
    const uint32_t grouping = (m_dwQuoteFlags >> kGroupingShift) & kGroupingMask;
    // Criterion 4 (flags 0x40000) gives "Manufacturer" and 10 the last name; 0 and anything above
    // 10 fall through to "[none]".
    if (grouping >= 1 && grouping <= std::size(kNames)) return kNames[grouping - 1];
    return L"[none]";
}

// The quote keeps ownership of the returned root. Reading a DISPLAYGROUP replaces it, so callers
// should fetch it again rather than hold the pointer across a Read.
CGroupDisplay* CDesignEffort::GetDisplayGroupRoot() {
    if (!m_pDisplayGroupRoot) {
        CDeployment* deployment = theApp.m_pDeployment;
        if (m_nGrpDispId == 0 && deployment)
            m_pDisplayGroupRoot = new CGroupDisplay(*deployment->GetGroupDisplays());
        else
            m_pDisplayGroupRoot = new CGroupDisplay;
    }
    // A root read from a project is the quote's as well.
    m_pDisplayGroupRoot->m_pQuote = this;
    return m_pDisplayGroupRoot;
}
