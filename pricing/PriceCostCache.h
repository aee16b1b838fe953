#pragma once
// The price and cost engine of one control: it keeps the details of the price
// lists the current quote names (loaded from "plist%d.mod" on the deployment
// server) and answers the price questions of the catalog, the rules and the
// user interface. Only the user-interface thread uses it. Members are defined
// in PriceCostCache.cpp; the pricing walk comes with the price engine.

#include <cstdint>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/String.h"
#include "pricing/PriceList.h"

class CPart;
class CQuoteAdjustment;
class CRuleLogic;

class CPriceCostCache {
public:
    // Empty lists, a default detail of every field 0, the application's interpreter.
    CPriceCostCache();
    // Deletes the default detail and every price and cost detail.
    virtual ~CPriceCostCache();
    CPriceCostCache(const CPriceCostCache&) = delete;
    CPriceCostCache& operator=(const CPriceCostCache&) = delete;

    // Unit price of the part with this id in the current price list, 0 when it
    // has none; the option word (0 or 1) is the caller's, passed on unchanged.
    virtual double GetPartIdPrice(int32_t partId, uint32_t option) { (void)partId; (void)option; return 0; }
    // Unit price of one part for quantity 1: 0 with prices off, -1 for a part
    // priced relative to others that cannot be priced alone. A record holding
    // only the PARTID is enough.
    virtual double GetUnitPrice(const CPart& part, int option) { (void)part; (void)option; return 0; }

    // Fetches and reads one price-list file into the price details (asPrice)
    // or the cost details; every detail takes listId. A failed fetch or a file
    // of another type shows "Manufacturer pricing data could not be loaded."
    // and keeps nothing. Exchange rates go to the deployment settings, once
    // per manufacturer.
    void LoadPriceList(const CString& fileName, bool asPrice, int32_t listId);
    // Makes the loaded lists equal to the ids: drops the others (last first),
    // then loads the missing ones in order (id 0 is counted, never fetched; a
    // failed load counts too). The version rises per drop and per load. The
    // active adjustments become the current quote header's cost adjustments.
    void SyncPriceLists(const std::vector<int32_t>& listIds);
    // Deletes the price and cost details of one list.
    void RemovePriceListDetails(int32_t listId);
    // The amount of a detail for a quantity as the quote lines show it: 0
    // without a detail; quantity times UPRICE plus FPRICE, or the first
    // relative term's RELPRICE; then, unless relative (0x10) or made of
    // components (0x1000), multiplied and rounded and converted.
    double GetDetailAmount(double quantity, const CPriceListDetail* detail) const;

    // Raised for every list dropped and every list loaded; texts holding prices
    // compare it to know when to rebuild.
    int32_t m_nPriceListVersion = 0;
    int32_t m_nCorePartMode = 0;  // 0 to 7, set at every detail search
    uint8_t m_bSecondMode = 0;    // the quote header's second pricing mode applies
    int32_t m_nCandidateCount = 0;
    CRuleLogic* m_pRuleLogic = nullptr;  // the application's
    int32_t m_nPreferredListId = 0;      // 0 after every sync
    std::vector<CQuoteAdjustment*> m_activeAdjustments;  // not owned
    CPriceListDetail* m_pDefaultDetail = nullptr;  // owned: prices discontinued parts
    std::vector<int32_t> m_loadedListIds;  // loaded, or tried
    CTypedPtrArray<CPriceListDetail> m_priceDetails;  // load order
    CTypedPtrArray<CPriceListDetail> m_costDetails;   // nothing fills it
};
