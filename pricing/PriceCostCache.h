#pragma once
// The price and cost engine of one control: it keeps the details of the price
// lists the current quote names (loaded from "plist%d.mod" on the deployment
// server), turns work records into priced lines, and answers the price
// questions of the catalog, the rules and the user interface. Only the
// user-interface thread uses it. The lists are kept in PriceCostCache.cpp, the
// line walk and the detail search in PriceWalk.cpp, tiers, relative prices and
// one part's price in PriceRelative.cpp.

#include <cstdint>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"
#include "pricing/PriceList.h"

class CLineItem;
class CPart;
class CPriceCost;
class CQuoteAdjustment;
class CRuleLogic;

// Components nest at most this deep (a core part whose own detail adds
// components again); deeper they add nothing.
constexpr int kMaxComponentDepth = 8;

class CPriceCostCache {
public:
    // Empty lists, a default detail of every field 0, the application's interpreter.
    CPriceCostCache();
    // Deletes the default detail and every price and cost detail.
    virtual ~CPriceCostCache();
    CPriceCostCache(const CPriceCostCache&) = delete;
    CPriceCostCache& operator=(const CPriceCostCache&) = delete;

    // GetUnitPrice of a temporary part with that PARTID; a non-zero option
    // prices discontinued parts from the lists.
    virtual double GetPartIdPrice(int32_t partId, uint32_t option);
    // Unit price of one part for quantity 1: 0 with prices hidden (no sync) or
    // when nothing applies, -1 for a part priced relative to other lines. A
    // non-zero option prices discontinued parts from the lists. A record
    // holding only the PARTID is enough.
    virtual double GetUnitPrice(const CPart& part, int option);

    // Fills the record's price lines and, unless priceOnly, its cost lines:
    // the walks, their tiers, the cost adjustments, the merge after the
    // core-part line and the zeroing of optional lines.
    void PriceWorkRecord(CPriceCost& record, bool priceOnly, bool secondMode, bool mergeAfterCore);
    // The line walk over the record's source parts for prices or costs.
    void BuildLines(CPriceCost& record, bool isPrice, bool grouped);
    // The unit value of the best applicable detail, converted (0 and no detail
    // when none applies).
    double FindBestDetail(CPriceCost& record, const CPart& part, bool isPrice, const CPriceListDetail*& detail);
    // The next applicable detail after index (-1 starts), or none.
    const CPriceListDetail* NextCandidateDetail(CPriceCost& record, const CPart& part, bool isPrice, int& index);
    // A detail's unit value for the part before currency conversion.
    double GetDetailValue(const CPriceListDetail& detail, CPriceCost& record, const CPart& part, bool isPrice);
    // The value of the part's core part or of its bundle members.
    double GetComponentsValue(const CPart& part, bool isPrice);
    // Adds the tier amount of the line's term count.
    void ApplyTier(CLineItem& line, bool isPrice);
    // The relative amounts over a list of lines, aggregate (detail FLAGS 0x20)
    // or line by line (0x10).
    void ApplyRelativePrices(const std::vector<CLineItem*>& lines, bool aggregate, bool isPrice);
    void ApplyRelativePrices(const CTypedPtrArray<CLineItem>& lines, bool aggregate, bool isPrice);
    // One line per source part for the parts that carry their own amounts.
    void BuildCustomPartLines(CPriceCost& record, bool isPrice);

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
    COwnedPtr<CPriceListDetail> m_pDefaultDetail;  // prices discontinued parts
    std::vector<int32_t> m_loadedListIds;  // loaded, or tried
    CTypedPtrArray<CPriceListDetail> m_priceDetails;  // load order
    CTypedPtrArray<CPriceListDetail> m_costDetails;   // nothing fills it

private:
    // A nested search (components, relative terms, a price asked mid-walk)
    // keeps the outer search's core-part mode, candidate count and second-mode
    // switch: they are put back when it ends.
    class CNestedSearch {
    public:
        explicit CNestedSearch(CPriceCostCache& cache)
            : m_cache(cache), m_nMode(cache.m_nCorePartMode), m_nCount(cache.m_nCandidateCount),
              m_bSecond(cache.m_bSecondMode) {}
        ~CNestedSearch() {
            m_cache.m_nCorePartMode = m_nMode;
            m_cache.m_nCandidateCount = m_nCount;
            m_cache.m_bSecondMode = m_bSecond;
        }
        CNestedSearch(const CNestedSearch&) = delete;
        CNestedSearch& operator=(const CNestedSearch&) = delete;

    private:
        CPriceCostCache& m_cache;
        int32_t m_nMode;
        int32_t m_nCount;
        uint8_t m_bSecond;
    };

    // The best unit value of a catalog part on a record of quantity 1 holding it.
    double GetBestUnitValue(const CPart& part, bool isPrice);
    // The part's id, texts, type ids and kind on a line of the walk.
    static void TakePartFields(CLineItem& line, const CPart& part);
    // The record's lines priced in groups of source parts (core-part mode).
    void BuildCorePartGroups(CPriceCost& record, bool isPrice);

    // Counts a nesting level while it lives.
    class CDepthScope {
    public:
        explicit CDepthScope(int& depth) : m_depth(depth) { ++m_depth; }
        ~CDepthScope() { --m_depth; }
        CDepthScope(const CDepthScope&) = delete;
        CDepthScope& operator=(const CDepthScope&) = delete;

    private:
        int& m_depth;
    };

    int m_nComponentDepth = 0;  // nested component searches
    int m_nWalkDepth = 0;       // walks running; a nested price question does not sync
};
