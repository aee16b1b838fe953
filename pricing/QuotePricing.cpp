// The quote header's pricing: the work records priced by the engine, the
// totals and discounts, and the per-site lists built from the priced lines.

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/Part.h"
#include "foundation/AppState.h"
#include "foundation/Support.h"
#include "foundation/Tolerance.h"
#include "platform/ui/AfxWnd.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "pricing/PriceCostCache.h"
#include "pricing/PriceCost.h"
#include "pricing/PriceList.h"
#include "pricing/QuoteSites.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"

namespace {

// The built lines a pricing reads (0x81: the built list, builder byte A).
constexpr uint32_t kPricingLineOptions = LINEITEMS_BUILT | 0x80;

// The key a part joins a work record by; it reads the texts of the part,
// which outlives the records.
struct RecordKey {
    int32_t partId = 0;
    int32_t productId = 0;
    uint32_t lineFlags = 0;
    bool byDescription = false;
    std::wstring_view number;
    std::wstring_view description;  // only by description

    RecordKey(const CPart& part, int32_t partId_, int32_t productId_)
        : partId(partId_), productId(productId_), lineFlags(part.m_dwLineFlags),
          byDescription(part.GetMeasureKind() != 0 || part.m_nPartId == PARTID_GENERIC_CABLE),
          number(part.m_strPartNumber.str()) {
        if (byDescription) description = part.m_strDescription.str();
    }
    bool operator==(const RecordKey&) const = default;
};

struct RecordKeyHash {
    size_t operator()(const RecordKey& key) const noexcept {
        const std::hash<std::wstring_view> text;
        size_t h = std::hash<uint64_t>()(uint64_t(uint32_t(key.partId)) << 32 | uint32_t(key.productId));
        for (const size_t more : {size_t(key.lineFlags) << 1 | size_t(key.byDescription), text(key.number),
                                  text(key.description)})
            h ^= more + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

// A pricing without an engine still gives every record one line, with no price data.
CLineItem* UnpricedLine(const CPriceCost& record) {
    const CPart* first = record.m_sourceParts.front();
    auto* line = new CLineItem;
    line->m_nPartId = first->m_nPartId;
    line->m_strPartNumber = first->m_strPartNumber;
    line->m_strDescription = first->m_strDescription;
    line->m_strManufacturerName = first->GetManufacturerName();
    line->m_nManufacturerId = first->m_nManufacturerId;
    line->m_nProductTypeId = first->m_nProductTypeId;
    line->m_nSubTypeId = first->m_nSubTypeId;
    line->m_nTechTypeId = first->m_nTechTypeId;
    line->m_nKind = first->m_nLineKind;
    line->m_fQuantity = record.m_fQuantity;
    line->m_dwFlags = record.m_dwLineFlags | LINEFLAG_NO_PRICE_DATA | LINEFLAG_NO_COST_DATA;
    for (CPart* part : record.m_sourceParts) line->AddSourcePart(part, false);
    return line;
}

bool HasRelative(const CTypedPtrArray<CLineItem>& lines, bool price, uint32_t flag) {
    for (const CLineItem* line : lines) {
        const CPriceListDetail* detail = price ? line->m_pPriceDetail : line->m_pCostDetail;
        if (detail && (detail->m_dwFlags & flag)) return true;
    }
    return false;
}

}  // namespace

void CDesignEffort::PriceQuote(uint32_t) {
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_bPricing = true};
    CPriceCostCache* engine = theApp.m_pPriceCostCache;
    CTypedPtrArray<CSite>* sites = ProjectSites();
    const int siteCount = sites ? sites->GetSize() : 0;
    std::unique_ptr<CWaitCursor> siteWait;
    if (siteCount > kWaitCursorSites) siteWait = std::make_unique<CWaitCursor>();
    // The lines of the last pricing point into the engine's details, which the
    // sync may delete while its box is up; a nested request finds no such line.
    DeleteQuoteLists();
    for (int s = 0; s < siteCount; ++s)
        if (CSiteDesignSet* set = (*sites)[s]->m_pDesignSet.get()) set->m_quoteLines.RemoveAll();
    // 1. The engine's lists follow the quote's.
    if (engine) engine->SyncPriceLists(m_priceListIds);
    m_priceLines.RemoveAll();
    m_costLines.RemoveAll();
    // The parts this pricing's lines share; the last pricing's stay with its
    // lines while any is held.
    const size_t sharedBefore = m_pSharedParts ? m_pSharedParts->GetSize() : 0;
    m_pSharedParts = std::make_shared<CSharedSourceParts>();
    m_pSharedParts->Reserve(sharedBefore);
    // Made again at the first share; the tables keep their room.
    m_priceIndex.built = m_costIndex.built = false;

    // 2. One work record per part (or product), found through its key.
    CTypedPtrArray<CPriceCost> records;
    std::unordered_map<RecordKey, CPriceCost*, RecordKeyHash> byKey;
    m_nSitesWithLines = 0;
    for (int s = 0; s < siteCount; ++s) {
        CTypedPtrArray<CLineItem>* built = BuiltLines((*sites)[s], kPricingLineOptions);
        if (!built || built->IsEmpty()) continue;
        ++m_nSitesWithLines;
        std::vector<CLineItem*> tree;
        for (CLineItem* line : *built) CSupport::CollectTree(line, tree);
        for (size_t i = 0; i < tree.size(); ++i) {
            ReadAheadLines(tree, i);
            const CLineItem* line = tree[i];
            if (!IsLineQuoted(*line)) continue;
            for (const CLineSourcePart& source : line->m_sourceParts) {
                CPart* part = source.m_pPart;
                if (IsZero(part->m_fLineQuantity)) continue;
                const bool byProduct = (part->m_dwLineFlags & LINEFLAG_SECONDARY_PRODUCT) != 0;
                const int32_t partId = byProduct ? 0 : part->m_nPartId;
                const int32_t productId =
                    byProduct && part->m_pLineSecondaryOwner ? part->m_pLineSecondaryOwner->m_nProductId : 0;
                CPriceCost*& record = byKey.try_emplace(RecordKey(*part, partId, productId)).first->second;
                if (!record) {
                    record = new CPriceCost;
                    record->m_nPartId = partId;
                    record->m_nProductId = productId;
                    record->m_dwLineFlags = part->m_dwLineFlags;
                    records.Add(record);
                }
                record->AddSourcePart(part);
            }
        }
    }

    // 3. The totals from zero, the adjustments and the shipping charge.
    m_fCostTotal = m_fPriceTotal = m_fPriceReductionTotal = m_fDiscountTotal = 0;
    m_fDiscountGroupTotal = m_fExtraAmountTotal = 0;
    m_fAdjustmentsTotal1 = SumAdjustments(ADJUSTMENT_FIRST_TOTAL);
    m_fShippingCharge = m_fShipCharge;
    m_fAdjustmentsTotal2 = SumAdjustments(ADJUSTMENT_SECOND_TOTAL);
    std::unique_ptr<CWaitCursor> recordWait;
    if (records.GetSize() > kWaitCursorRecords) recordWait = std::make_unique<CWaitCursor>();

    // 4. Each record priced; its lines become the quote's.
    const bool mergeAfterCore = (m_dwDesignFlags & DESIGNFLAG_MERGE_AFTER_CORE) != 0;
    for (CPriceCost* record : records) {
        if (engine) {
            engine->PriceWorkRecord(*record, false, m_bSecondMode != 0, mergeAfterCore);
            for (CLineItem* line : record->m_priceLines) m_priceLines.Add(line);
            for (CLineItem* line : record->m_costLines) m_costLines.Add(line);
        } else {
            m_priceLines.Add(UnpricedLine(*record));
        }
    }
    // 5. Relative amounts once every line has its own.
    if (engine) {
        if (HasRelative(m_costLines, false, PRICEDETAIL_RELATIVE_AGGREGATE))
            engine->ApplyRelativePrices(m_costLines, true, false);
        if (HasRelative(m_costLines, false, PRICEDETAIL_RELATIVE)) engine->ApplyRelativePrices(m_costLines, false, false);
        if (HasRelative(m_priceLines, true, PRICEDETAIL_RELATIVE_AGGREGATE))
            engine->ApplyRelativePrices(m_priceLines, true, true);
        if (HasRelative(m_priceLines, true, PRICEDETAIL_RELATIVE)) engine->ApplyRelativePrices(m_priceLines, false, true);
    }
    // 6. The generated groups of this pricing.
    RebuildDisplayGroups();
    // 7. Totals over the lines that are not optional, then the line discounts.
    for (const CLineItem* line : m_priceLines)
        if (!(line->m_dwFlags & LINEFLAG_OPTIONAL)) m_fPriceTotal += line->GetNetExtendedPrice(false);
    for (const CLineItem* line : m_costLines)
        if (!(line->m_dwFlags & LINEFLAG_OPTIONAL)) m_fCostTotal += line->GetExtendedCost(false);
    for (CLineItem* line : m_priceLines) {
        ApplyLineDiscounts(*line);
        m_fDiscountTotal += line->GetDiscount(true);
        m_fPriceReductionTotal += line->m_fPriceReduction;
    }
    // 8. The quote-level discounts over their matching lines.
    ApplyQuoteDiscounts();
    // 9. Each site's own list from the priced amounts.
    for (int s = 0; s < siteCount; ++s) BuildSiteLines((*sites)[s], m_nSitesWithLines > 1);
    // 10. The change counter is current again.
    m_nLineChangeCount = std::abs(m_nLineChangeCount) + 1;
    records.RemoveAll();
}
