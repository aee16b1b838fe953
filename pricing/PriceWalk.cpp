// The pricing of work records: the line walk over the source parts, the
// core-part groups, the search for the best detail and a detail's unit value.

#include <algorithm>
#include <cmath>

#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/NameTables.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "pricing/PriceCost.h"
#include "pricing/PriceCostCache.h"
#include "pricing/PriceList.h"
#include "pricing/QuoteAdjustment.h"
#include "project/Equipment.h"
#include "project/VoklaDoc.h"
#include "rules/ConfigurationTree.h"
#include "rules/MetaDataManager.h"
#include "rules/RuleLogic.h"

IMPLEMENT_DYNAMIC(CPriceCost, CObject)

namespace {

// Detail FLAGS that give a line the quantity of its own source part.
constexpr uint32_t kOwnQuantityFlags = PRICEDETAIL_CONDITION | PRICEDETAIL_RULE_TERMS | PRICEDETAIL_CONFIG_TREE |
                                       PRICEDETAIL_RELATIVE | PRICEDETAIL_RELATIVE_AGGREGATE;
// Detail FLAGS whose values are never converted.
constexpr uint32_t kUnconvertedFlags = PRICEDETAIL_RELATIVE | PRICEDETAIL_COMPONENTS;
// The part a line for part id 4 stands for.
const wchar_t kFactoryNumber[] = L"#0D1";
const wchar_t kFactoryDescription[] = L"Factory Integrated";

// Core-part modes of the quote header.
constexpr int kCoreModeNone = 1;  // also: the part's PARTFLAGS 0x1
constexpr int kCoreModeSite = 2;
constexpr int kCoreModeSite2 = 3;
constexpr int kCoreModeDesignGroup = 4;
constexpr int kCoreModeMtbf = 6;

CDesignEffort* CurrentDesign() { return theApp.m_pDoc ? theApp.m_pDoc->m_pCurrentDesign : nullptr; }

bool IsDiscontinued(int32_t status) { return (status & (META_STATUS_END_OF_SALE | META_STATUS_END_OF_LIFE)) != 0; }

// A core-part detail needs a share to divide by: one whose COREPARTQTY is not
// above 2^-23 is priced as a plain detail (it would leave lines of quantity 0).
bool IsCorePartDetail(const CPriceListDetail& detail) {
    return detail.m_nCorePartId != 0 && detail.m_fCorePartQty > kTolerance;
}
// The detail is listed under the part it prices, m_nPartId, and serves parts with the id in
// m_nCorePartId; the two can differ.
bool IsCorePartDetailFor(const CPriceListDetail& detail, int32_t partId) {
    return IsCorePartDetail(detail) && detail.m_nCorePartId == partId;
}

// A copy of a source part marked as a copy. It points to the design's part,
// not to an engine copy that its line may delete first.
CPart* MarkedCopy(const CPart& part) {
    auto* copy = new CPart(part);
    copy->m_bLineCopy = true;
    copy->m_pLineCopyOf = part.m_bLineCopy && part.m_pLineCopyOf ? part.m_pLineCopyOf : &part;
    return copy;
}

// The number a rule text evaluated to; a non-finite one counts as 0.
double RuleNumber(const CString& text) {
    const double value = ReadDecimal(text);
    return std::isfinite(value) ? value : 0;
}

}  // namespace

void CPriceCost::AddSourcePart(CPart* part) {
    if (!part) return;
    m_sourceParts.push_back(part);
    m_fQuantity += part->m_fLineQuantity;
}

// --- pricing a work record ---

void CPriceCostCache::PriceWorkRecord(CPriceCost& record, bool priceOnly, bool secondMode, bool mergeAfterCore) {
    // A record of no quantity gets no lines at all. The second-mode switch below must be set
    // before the lines are built, because FindBestDetail picks the core-part mode by it.
    if (record.m_fQuantity < kTolerance) return;
    m_bSecondMode = secondMode ? 1 : 0;
    BuildLines(record, true, false);
    for (CLineItem* line : record.m_priceLines) ApplyTier(*line, true);
    if (!priceOnly) {
        BuildLines(record, false, false);
        for (CLineItem* line : record.m_costLines) ApplyTier(*line, false);
        // Adjustments touch costs, not prices, and come after the tiers. They act one after
        // another: on a line of 4 units costing 200, 10 percent leaves 180 and a following 5 per
        // unit leaves 160.
        for (const CQuoteAdjustment* adjustment : m_activeAdjustments) {
            if (adjustment->m_nPartId != record.m_nPartId) continue;
            for (CLineItem* line : record.m_costLines)
                line->m_fExtCost -= (adjustment->m_nFlags & ADJUSTMENT_PERCENT)
                                        ? line->m_fExtCost * adjustment->m_fValue / 100
                                        : line->m_fQuantity * adjustment->m_fValue;
        }
    }
    if (!m_bSecondMode && mergeAfterCore) {
        // Every price line after the first core-priced one joins it.
        CLineItem* collector = nullptr;
        std::vector<CLineItem*>& lines = record.m_priceLines;
        // After an erase i stays where it is, since the next line has moved into its place. Lines
        // before the first core-priced one are left alone.
        for (size_t i = 0; i < lines.size();) {
            CLineItem* line = lines[i];
            if (!collector) {
                if (line->m_bCorePartPricing) collector = line;
                ++i;
                continue;
            }
            const size_t first = collector->m_sourceParts.size();
            collector->Add(line, true, true);
            lines.erase(lines.begin() + std::ptrdiff_t(i));
            for (size_t k = first; k < collector->m_sourceParts.size(); ++k) {
                CLineSourcePart& source = collector->m_sourceParts[k];
                if (source.m_pPart->m_bLineCopy || source.m_bOwned) continue;
                source.m_pPart = MarkedCopy(*source.m_pPart);
                source.m_bOwned = true;
            }
        }
    }
    // Comes last, so that tiers, adjustments and joined lines cannot put an amount back; the lines
    // themselves stay.
    if ((record.m_dwLineFlags & LINEFLAG_OPTIONAL) && theApp.m_pDeployment &&
        (theApp.m_pDeployment->m_dwFlags & DEPLOY_OPTIONAL_AS_ZERO)) {
        for (CLineItem* line : record.m_priceLines) line->m_fExtPrice = line->m_fExtCost = 0;
        for (CLineItem* line : record.m_costLines) line->m_fExtPrice = line->m_fExtCost = 0;
    }
}

// --- the line walk ---

void CPriceCostCache::TakePartFields(CLineItem& line, const CPart& part) {
    line.m_nPartId = part.m_nPartId;
    line.m_strPartNumber = part.m_strPartNumber;
    line.m_strDescription = part.m_strDescription;
    line.m_nManufacturerId = part.m_nManufacturerId;
    line.m_nProductTypeId = part.m_nProductTypeId;
    line.m_nSubTypeId = part.m_nSubTypeId;
    line.m_nTechTypeId = part.m_nTechTypeId;
    line.m_nKind = part.m_nLineKind;
}

// Spreads the record's source parts over lines, with one detail at most per line. A line starts
// with the quantity still open, takes less if its detail calls for it, then collects source parts
// until they cover it. carry is the line's quantity minus what its parts hold: above zero more
// parts are needed, below zero the last part has a rest for the next line. In a grouped walk with
// COREPARTQTY 4 and one part of 10, the lines take 4, 4 and 2.
void CPriceCostCache::BuildLines(CPriceCost& record, bool isPrice, bool grouped) {
    const CDepthScope walking(m_nWalkDepth);
    // Counted over the whole walk, not per part: once two candidates have been met, the plainly
    // priced lines that follow take the quantity of their own part.
    m_nCandidateCount = 0;
    const int32_t partId = record.m_nPartId;
    if (record.m_nProductId == 0 && (partId == 0 || partId == 1 || IsCustomPartId(partId))) {
        BuildCustomPartLines(record, isPrice);
        return;
    }
    std::vector<CLineItem*>& out = isPrice ? record.m_priceLines : record.m_costLines;
    const std::vector<CPart*>& parts = record.m_sourceParts;
    // The record's quantity is counted down as lines take their share, since the search tests
    // quantity minimums and core-part shares against what is left. It is put back after the last
    // line.
    const double savedQuantity = record.m_fQuantity;
    double carry = 0;
    const CPriceListDetail* held = nullptr;
    double heldValue = 0;

    for (size_t i = 0; i < parts.size();) {
        CPart* part = parts[i];
        bool partOwned = false;  // an engine copy, deleted with its line
        CLineItem* line = nullptr;
        if (carry < -kTolerance) {
            // The rest of a part the previous line took only in part.
            part = MarkedCopy(*parts[i]);
            part->m_fLineQuantity = -carry;
            partOwned = true;
            line = new CLineItem;
            line->m_bOwnsSourceParts = 1;
        }
        const CPriceListDetail* detail = nullptr;
        double value = FindBestDetail(record, *part, isPrice, detail);
        if (!grouped && detail && IsCorePartDetailFor(*detail, part->m_nPartId) && m_nCorePartMode > kCoreModeNone) {
            // The groups make lines of their own, so the line and the copy in hand are dropped.
            // They call this method again with grouped set, which keeps this branch from being
            // taken a second time.
            delete line;
            if (partOwned) delete part;
            BuildCorePartGroups(record, isPrice);
            return;
        }
        if (!line) {
            line = new CLineItem;
            line->m_bOwnsSourceParts = 0;
        }
        // A detail won by quantity stays in force for later lines unless the new value is lower by
        // at least the tolerance. Take parts of 60 and 40, a price of 8 from 100 units and a plain
        // one of 10: the first line takes 60 at 8, the 40 left miss the minimum and the search
        // returns 10, but the held 8 is used.
        if (held && !(heldValue - value >= kTolerance)) {
            detail = held;
            value = heldValue;
        }

        TakePartFields(*line, *part);
        line->m_fQuantity = record.m_fQuantity;
        line->m_dwFlags = record.m_dwLineFlags;
        if (part->m_nPartId == PARTID_NO_FILE) {
            line->m_strPartNumber = kFactoryNumber;
            line->m_strDescription = kFactoryDescription;
        }

        if (detail) {
            (isPrice ? line->m_pPriceDetail : line->m_pCostDetail) = detail;
            if (detail->m_dwFlags & PRICEDETAIL_INCLUDED)
                line->m_dwFlags |= isPrice ? LINEFLAG_PRICE_INCLUDED : LINEFLAG_COST_INCLUDED;
            line->m_nAccountGroup = detail->m_nAcctGroup;
            if (IsCorePartDetailFor(*detail, line->m_nPartId)) {
                // The line will own its sources and may shorten them, so it must hold a copy
                // rather than the design's part.
                if (!partOwned && !part->m_bLineCopy) {
                    part = MarkedCopy(*part);
                    partOwned = true;
                }
                line->m_bOwnsSourceParts = 1;
                if (line->m_fQuantity > detail->m_fCorePartQty) line->m_fQuantity = detail->m_fCorePartQty;
                line->m_bCorePartPricing = 1;
                // The line keeps the source part's id but shows the number, description and
                // manufacturer of the part that is priced, if the store has it.
                line->m_nCorePricedPartId = detail->m_nPartId;
                line->m_fCorePartQty = detail->m_fCorePartQty;
                const CPart* priced = theApp.m_pProductSpecSet ? theApp.m_pProductSpecSet->GetPart(detail->m_nPartId) : nullptr;
                if (priced) {
                    line->m_strPartNumber = priced->m_strPartNumber;
                    line->m_strDescription = priced->m_strDescription;
                    line->m_nTechTypeId = priced->m_nTechTypeId;
                    line->m_nProductTypeId = priced->m_nProductTypeId;
                    line->m_nSubTypeId = priced->m_nSubTypeId;
                    line->m_nManufacturerId = priced->m_nManufacturerId;
                    line->m_strManufacturerName = NameOrUnknown(priced->m_nManufacturerId);
                }
            } else {
                // These details can turn out differently for the next part, with its other
                // equipment or the smaller quantity left, so the line covers its own part and does
                // not collect more. Otherwise the line keeps the whole open quantity.
                if ((detail->m_dwFlags & kOwnQuantityFlags) || detail->m_nHostProd != 0 || m_nCandidateCount > 1)
                    line->m_fQuantity = part->m_fLineQuantity;
                if (detail->m_dwFlags & PRICEDETAIL_QUANTITY_MIN) {
                    held = detail;
                    heldValue = value;
                }
            }
        } else {
            line->m_dwFlags |= isPrice ? LINEFLAG_NO_PRICE_DATA : LINEFLAG_NO_COST_DATA;
        }

        line->AddSourcePart(part, partOwned);
        carry = line->m_fQuantity - part->m_fLineQuantity;
        // A line of 10 over parts of 4, 3 and 3 goes through carries of 6, 3 and 0.
        while (carry > kTolerance && i + 1 < parts.size()) {
            ++i;
            CPart* next = parts[i];
            const bool owned = line->m_bOwnsSourceParts != 0;
            if (owned) next = MarkedCopy(*next);
            line->AddSourcePart(next, owned);
            carry -= next->m_fLineQuantity;
        }
        if (carry < -kTolerance) {
            // The line keeps only part of its last source; the design's own
            // part is never shortened, the line takes a copy of it.
            CLineSourcePart& last = line->m_sourceParts.back();
            if (!last.m_bOwned) {
                last.m_pPart = MarkedCopy(*last.m_pPart);
                last.m_bOwned = true;
            }
            // carry is negative here, so this shortens: a line of 5 over parts of 4 and 3 ends at
            // -2 and keeps 1 of the second part.
            last.m_pPart->m_fLineQuantity += carry;
        }

        record.m_fQuantity -= line->m_fQuantity;
        (isPrice ? line->m_fExtPrice : line->m_fExtCost) = line->m_fQuantity * value;
        out.push_back(line);
        // The rest goes to the next line only while lines take something;
        // a line of no quantity would take the same rest for ever.
        if (carry < -kTolerance && line->m_fQuantity > kTolerance) continue;
        carry = 0;
        ++i;
    }
    record.m_fQuantity = savedQuantity;
}

void CPriceCostCache::BuildCorePartGroups(CPriceCost& record, bool isPrice) {
    // Taken once, because the search inside BuildLines sets m_nCorePartMode anew for the part it
    // looks at.
    const int mode = m_nCorePartMode;
    const CDesignEffort* design = CurrentDesign();
    auto belongs = [&](const CPart& first, const CPart& other) {
        switch (mode) {
        case kCoreModeSite:
        case kCoreModeSite2: return first.m_nLineSiteId == other.m_nLineSiteId;
        case kCoreModeDesignGroup:
            return design ? design->GetPartGroupId(first) == design->GetPartGroupId(other) : true;
        case kCoreModeMtbf: return first.m_nMTBF == other.m_nMTBF;
        default: return true;
        }
    };
    // This copy of the pointer list is used up, so the record keeps its source parts. Parts are
    // compared with the first of their group: by site, parts at sites 1, 2 and 1 form one group of
    // the first and third and one of the second.
    std::vector<CPart*> pending = record.m_sourceParts;
    while (!pending.empty()) {
        CPriceCost group(record.m_nPartId, record.m_nProductId, 0);
        CPart* first = pending.front();
        pending.erase(pending.begin());
        group.AddSourcePart(first);
        for (auto it = pending.begin(); it != pending.end();) {
            if (belongs(*first, **it)) {
                group.AddSourcePart(*it);
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        // The grouped argument stops BuildLines from coming back here. The lines change hands as
        // pointers: the record now holds them.
        BuildLines(group, isPrice, true);
        record.m_priceLines.insert(record.m_priceLines.end(), group.m_priceLines.begin(), group.m_priceLines.end());
        record.m_costLines.insert(record.m_costLines.end(), group.m_costLines.begin(), group.m_costLines.end());
    }
}

// --- choosing a detail ---

double CPriceCostCache::FindBestDetail(CPriceCost& record, const CPart& part, bool isPrice,
                                       const CPriceListDetail*& detail) {
    const CDepthScope searching(m_nWalkDepth);
    detail = nullptr;
    const CDesignEffort* design = CurrentDesign();
    if (part.m_dwPartFlags & PARTFLAG_NOT_CATALOG)
        m_nCorePartMode = kCoreModeNone;
    else
        m_nCorePartMode = design ? design->GetPriceMode(m_bSecondMode != 0) : 0;
    double best = 0;
    int index = -1;
    while (const CPriceListDetail* candidate = NextCandidateDetail(record, part, isPrice, index)) {
        double value = GetDetailValue(*candidate, record, part, isPrice);
        if (!(candidate->m_dwFlags & kUnconvertedFlags) && candidate->m_nListCurrency != 0) {
            const double rate =
                design ? design->GetExchangeRate(candidate->m_nListCurrency, ListManufacturer(candidate->m_nListId)) : 0;
            // Without a rate the value becomes 0 and the mark goes to the record, from whose flags
            // BuildLines then fills the line's.
            if (IsZero(rate)) record.m_dwLineFlags |= LINEFLAG_NO_RATE;
            value *= rate;
        }
        // A preferred list wins over price: its 12 stays against 9 from another list. Between two
        // of the same standing the lower value wins; on equal values a core-part detail takes
        // over, and otherwise the earlier one stays.
        bool replace;
        const bool preferred = m_nPreferredListId != 0 && candidate->m_nListId == m_nPreferredListId;
        const bool bestPreferred = detail && m_nPreferredListId != 0 && detail->m_nListId == m_nPreferredListId;
        if (!detail)
            replace = true;
        else if (preferred != bestPreferred)
            replace = preferred;
        else if (IsEqual(value, best))
            replace = IsCorePartDetail(*candidate);
        else
            replace = value < best;
        if (replace) {
            detail = candidate;
            best = value;
        }
        // For a discontinued part the default detail is returned without moving the index, so
        // asking again would return it for ever.
        if (candidate == m_pDefaultDetail) break;
    }
    return best;
}

const CPriceListDetail* CPriceCostCache::NextCandidateDetail(CPriceCost& record, const CPart& part, bool isPrice,
                                                             int& index) {
    if (record.m_dwLineFlags & (isPrice ? LINEFLAG_PRICE_INCLUDED : LINEFLAG_COST_INCLUDED)) return nullptr;
    if (IsDiscontinued(part.m_nMetaStatus) && !(record.m_dwLineFlags & LINEFLAG_KEEP_DISCONTINUED))
        return m_pDefaultDetail;
    const CTypedPtrArray<CPriceListDetail>& details = isPrice ? m_priceDetails : m_costDetails;
    const bool byProduct = (record.m_dwLineFlags & LINEFLAG_SECONDARY_PRODUCT) != 0;
    CEquipment* host = byProduct ? part.m_pLineSecondaryOwner : part.m_pLineTopItem;
    const int32_t ownerProduct = part.m_pLineSecondaryOwner ? part.m_pLineSecondaryOwner->m_nProductId : 0;
    for (index = std::max(index + 1, 0); index < details.GetSize(); ++index) {
        const CPriceListDetail* d = details[index];
        // The cheap tests first; conditions run only for details that pass them.
        if (byProduct) {
            if (d->m_nProdId != ownerProduct) continue;
        } else if (d->m_nPartId != part.m_nPartId) {
            // A detail of another part can still serve this one as its core part, if the mode
            // allows core pricing, the detail is no components detail and the part it prices is
            // not discontinued.
            if (m_nCorePartMode == kCoreModeNone || !IsCorePartDetailFor(*d, part.m_nPartId) ||
                (d->m_dwFlags & PRICEDETAIL_COMPONENTS))
                continue;
            if (IsDiscontinued(theApp.m_metaDataManager.GetItemStatus(META_PLACE_PART, nullptr, d->m_nPartId, 0, 0, nullptr)))
                continue;
        }
        // Counted before the tests below: a detail that fails here may hold for another part or
        // quantity, so BuildLines must not give one line everything.
        ++m_nCandidateCount;
        if ((d->m_dwFlags & PRICEDETAIL_TOP_LEVEL_ONLY) && part.m_pLineSecondaryOwner != part.m_pLineTopItem) continue;
        if (d->m_nHostProd != 0 && (!host || host->m_nProductId != d->m_nHostProd)) continue;
        if ((d->m_dwFlags & PRICEDETAIL_QUANTITY_MIN) && record.m_fQuantity < d->m_fQuantityMin &&
            !IsEqual(record.m_fQuantity, d->m_fQuantityMin))
            continue;
        if ((d->m_dwFlags & PRICEDETAIL_CONDITION) && (!host || !m_pRuleLogic->EvaluateCondition(d->m_strCondition, host, 0)))
            continue;
        return d;
    }
    return nullptr;
}

// --- values ---

double CPriceCostCache::GetDetailValue(const CPriceListDetail& detail, CPriceCost& record, const CPart& part,
                                       bool isPrice) {
    CEquipment* item = (record.m_dwLineFlags & LINEFLAG_SECONDARY_PRODUCT) ? part.m_pLineSecondaryOwner : part.m_pLineTopItem;
    double value = detail.m_fUnitPrice;
    // The three sources exclude each other in this order: a detail with both the tree and the rule
    // flag uses the tree alone.
    if (detail.m_dwFlags & PRICEDETAIL_CONFIG_TREE) {
        if (detail.m_pConfigTree) value += detail.m_pConfigTree->GetBranchValue(item);
    } else if (detail.m_dwFlags & PRICEDETAIL_RULE_TERMS) {
        for (const CPriceCostRule* term : detail.m_rules) {
            if (!m_pRuleLogic->EvaluateCondition(term->m_strCondition, item, 0)) continue;
            const bool keepFirst = (term->m_nFlags & PRICERULE_KEEP_FIRST) != 0;
            const bool keepSecond = (term->m_nFlags & PRICERULE_KEEP_SECOND) != 0;
            const CString result = m_pRuleLogic->EvaluateToText(term->m_strValue, item, 0, keepFirst, keepSecond);
            if (!keepFirst && !keepSecond) value += RuleNumber(result);
        }
    } else if (detail.m_dwFlags & PRICEDETAIL_COMPONENTS) {
        value += GetComponentsValue(part, isPrice);
    }
    // The multiplier acts on the unit value before it is divided, and separately on the fixed
    // price, which is neither divided nor measured. UPRICE 30 and FPRICE 1 with MULTIPLIER 2 and a
    // core share of 4 give 60 / 4 + 2 = 17 per unit, which BuildLines multiplies by the line's
    // quantity.
    value = detail.ApplyMultiplier(value);
    if (IsCorePartDetailFor(detail, part.m_nPartId)) {
        // A last line that is not full still carries the whole unit price: with COREPARTQTY 4 and
        // 2 left, 60 is divided by 2 and later multiplied by 2.
        const double share = std::min(record.m_fQuantity, detail.m_fCorePartQty);
        if (share > kTolerance) value /= share;
    }
    if (part.m_dwPartFlags & PARTFLAG_MEASURE_MASK) value *= part.m_fMeasureValue;
    return value + detail.ApplyMultiplier(detail.m_fFixedPrice);
}

double CPriceCostCache::GetComponentsValue(const CPart& part, bool isPrice) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    // The depth limit ends the descent into bundles that contain each other; beyond it the
    // components count 0.
    if (!store || m_nComponentDepth >= kMaxComponentDepth) return 0;
    const CDepthScope nested(m_nComponentDepth);
    // A part with a core part takes that part's value times the quantity, 25 for 4 giving 100, and
    // its members are not looked at.
    if (part.m_nCorePartId != 0) {
        const CPart* core = store->GetPart(part.m_nCorePartId);
        return core ? GetBestUnitValue(*core, isPrice) * part.m_fCorePartQty : 0;
    }
    double sum = 0;
    for (const CPartMember* member : part.m_members) {
        if (member->m_nFlags & PARTMEMBER_NOT_PRICED) continue;
        const CPart* component = store->GetPart(member->m_nPartId);
        if (component) sum += GetBestUnitValue(*component, isPrice) * member->m_nQuantity;
    }
    return sum;
}

double CPriceCostCache::GetBestUnitValue(const CPart& part, bool isPrice) {
    // The search below overwrites the mode and the candidate count that the outer walk reads after
    // its own search, so the outer state is kept first.
    const CNestedSearch saved(*this);
    // Priced as one unit, so a quantity minimum above 1 is not met; with flags 0 a discontinued
    // part gets the default detail.
    CPriceCost single(part.m_nPartId, 0, 0);
    single.m_fQuantity = 1;
    const CPriceListDetail* detail = nullptr;
    return FindBestDetail(single, part, isPrice, detail);
}
