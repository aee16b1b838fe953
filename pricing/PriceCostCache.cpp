/*
 * Keeps the loaded price details in step with the list ids a quote asks for, and turns one detail
 * into a converted amount. SyncPriceLists compares the wanted ids with the loaded ones, removes
 * the details of dropped lists and calls LoadPriceList for new ones. The list id stamped on each
 * detail ties these steps together, since removal finds details by nothing else. GetDetailAmount
 * later uses the currency and list id stored at loading to look up the exchange rate through the
 * current design.
 */
#include "pricing/PriceCostCache.h"

#include <algorithm>

#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "platform/base/Time.h"
#include "pricing/DesignEffort.h"
#include "pricing/QuoteAdjustment.h"
#include "project/VoklaDoc.h"

namespace {

const wchar_t* const kLoadFailed = L"Manufacturer pricing data could not be loaded.";

// What the loader does with a file's EXCHANGERATE blocks, decided at the first.
enum class RateState { Undecided, Take, Skip };

}  // namespace

CPriceCostCache::CPriceCostCache() : m_pRuleLogic(&theApp.m_ruleLogic) { m_pDefaultDetail = new CPriceListDetail; }

CPriceCostCache::~CPriceCostCache() = default;

void CPriceCostCache::LoadPriceList(const CString& fileName, bool asPrice, int32_t listId) {
    // Quiet: a damaged file shows the one box below, not the reader's own.
    CFileXML reader(FXF_READ | FXF_NO_BUFFER | FXF_QUIET, FILE_TYPE_PRICE_LIST);
    // A failed fetch is only recorded on the reader, so that it is reported through the type check
    // below like any other unusable file.
    if (!theApp.LoadDeployFile(fileName, reader)) reader.SetError(theApp.m_internet.GetErrorText());
    // A 404 or an empty answer leaves a reader that never got a byte; it is no
    // price list, however the type check sees it.
    if (reader.GetBuffer() == nullptr) reader.SetError(L"File is empty or is locked by another application.");
    if (!reader.CheckFileType(FILE_TYPE_PRICE_LIST, true, false, kLoadFailed)) return;

    CTypedPtrArray<CPriceListDetail>& target = asPrice ? m_priceDetails : m_costDetails;
    CDeployment* deployment = theApp.m_pDeployment;
    // Holds the latest PRICELIST header; the details that follow copy their currency and flags
    // from it, so the header has to come before them.
    CPriceList list;
    RateState rates = RateState::Undecided;
    while (reader.NextTag()) {
        if (reader.IsTag("PRICELIST")) {
            list.Read(reader);
            if (asPrice || IsDateExemptListId(list.m_nListId)) continue;
            const int64_t now = CurrentTime();
            if (now < list.m_tFrom || now > list.m_tTo) break;  // what was read stays
        } else if (reader.IsTag("DETAIL")) {
            auto* detail = new CPriceListDetail;
            detail->Read(reader);
            detail->NormalizeUnitPrice();
            detail->m_nListCurrency = list.m_nCurCode;
            detail->m_nListFlags = list.m_nFlags;
            // The list is dropped by this id: a detail naming no list or
            // another one would outlive its list.
            detail->m_nListId = listId;
            target.Add(detail);
        } else if (reader.IsTag("EXCHANGERATE")) {
            // The choice is made once per file because the loop itself adds rates: checking again
            // at the second block would find the first one's manufacturer and skip the rest.
            // Without a deployment the state stays Undecided, which also skips, so the deployment
            // is dereferenced only when it exists.
            if (rates == RateState::Undecided && deployment) {
                const int32_t manufacturer = ListManufacturer(list.m_nListId);
                const bool known = std::any_of(deployment->m_exchangeRates.begin(), deployment->m_exchangeRates.end(),
                                               [&](const CExchangeRate* rate) { return rate->m_nSourceId == manufacturer; });
                rates = known ? RateState::Skip : RateState::Take;
            }
            if (rates != RateState::Take) {
                reader.SkipBlock("EXCHANGERATE");
                continue;
            }
            auto* rate = new CExchangeRate;
            rate->Read(reader);
            deployment->m_exchangeRates.Add(rate);
        }
    }
    reader.Close();
}

void CPriceCostCache::SyncPriceLists(const std::vector<int32_t>& listIds) {
    m_nPreferredListId = 0;
    m_activeAdjustments.clear();
    const CDesignEffort* design = theApp.m_pDoc ? theApp.m_pDoc->m_pCurrentDesign : nullptr;
    if (design)
        for (CQuoteAdjustment* adjustment : design->m_adjustments)
            if (adjustment->m_nFlags & ADJUSTMENT_COST) m_activeAdjustments.push_back(adjustment);

    // Going backwards keeps the indexes still to be visited valid after an erase.
    for (size_t i = m_loadedListIds.size(); i-- > 0;) {
        const int32_t id = m_loadedListIds[i];
        if (std::find(listIds.begin(), listIds.end(), id) != listIds.end()) continue;
        RemovePriceListDetails(id);
        m_loadedListIds.erase(m_loadedListIds.begin() + std::ptrdiff_t(i));
        ++m_nPriceListVersion;
    }
    for (int32_t id : listIds) {
        // Ids are recorded as they are handled, so an id repeated in the request is found here and
        // loaded once.
        if (std::find(m_loadedListIds.begin(), m_loadedListIds.end(), id) != m_loadedListIds.end()) continue;
        if (id != 0) LoadPriceList(FormatString(L"plist%d.mod", id), true, id);
        // Recorded whether or not the load succeeded, so a list that failed is not fetched again
        // until a sync without its id drops it.
        m_loadedListIds.push_back(id);
        ++m_nPriceListVersion;
    }
}

void CPriceCostCache::RemovePriceListDetails(int32_t listId) {
    for (CTypedPtrArray<CPriceListDetail>* details : {&m_priceDetails, &m_costDetails})
        for (int i = details->GetSize(); i-- > 0;)
            if ((*details)[i]->m_nListId == listId) details->RemoveAt(i);
}

double CPriceCostCache::GetDetailAmount(double quantity, const CPriceListDetail* detail) const {
    if (!detail) return 0;
    double amount = quantity * detail->m_fUnitPrice + detail->m_fFixedPrice;
    // The relative price replaces the sum rather than adding to it, so the quantity no longer
    // matters.
    if (!detail->m_relatives.IsEmpty()) amount = detail->m_relatives[0]->m_fRelPrice;
    if (detail->m_dwFlags & (PRICEDETAIL_RELATIVE | PRICEDETAIL_COMPONENTS)) return amount;
    const CDesignEffort* design = theApp.m_pDoc ? theApp.m_pDoc->m_pCurrentDesign : nullptr;
    // With no current design the rate is 0, and so is the amount returned for an ordinary detail.
    const double rate = design ? design->GetExchangeRate(detail->m_nListCurrency, ListManufacturer(detail->m_nListId)) : 0;
    return detail->ApplyMultiplier(amount) * rate;
}
