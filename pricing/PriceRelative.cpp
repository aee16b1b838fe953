// What the engine does with lines once the walk has made them (tiers and
// relative prices), the lines of parts with their own amounts, and the price
// of one part.

#include <cmath>

#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "foundation/WindowHelpers.h"
#include "platform/base/MessageBox.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "pricing/PriceCost.h"
#include "pricing/PriceCostCache.h"
#include "pricing/PriceList.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/VoklaDoc.h"

namespace {

constexpr uint32_t kOptionPricesHidden = 0x8;  // of the application's option word

const wchar_t kRelativeError[] =
    L"Price Calculation Error: The relative price for %s could not be calculated because it depends on %s which "
    L"is also relatively priced.";

const CPriceListDetail* LineDetail(const CLineItem& line, bool isPrice) {
    return isPrice ? line.m_pPriceDetail : line.m_pCostDetail;
}
// Hands out a reference, so tiers and relative terms change the line's price or cost in place.
double& LineAmount(CLineItem& line, bool isPrice) { return isPrice ? line.m_fExtPrice : line.m_fExtCost; }

// The site of an equipment: its design set's.
int32_t SiteIdOf(const CEquipment* item) {
    const CSite* site = item && item->m_pDesignSet ? item->m_pDesignSet->m_pOwnerSite : nullptr;
    return site ? site->m_nSiteId : 0;
}

}  // namespace

// --- tiers ---

void CPriceCostCache::ApplyTier(CLineItem& line, bool isPrice) {
    // Adds the tier for the line's term count, kept in its flags, to the extended amount. With
    // CONDITION "T1:50,T3:10%" and a count of 3 the key is "T3:" and the entry runs to the next
    // comma or the end, here 10%, so a line of 200 becomes 220. A count of 1 would add 50 to the
    // whole line, not per unit. A count of 0, or one without an entry, leaves the amount alone.
    const uint32_t terms = (line.m_dwFlags >> kTermCountShift) & kTermCountMask;
    const CPriceListDetail* detail = LineDetail(line, isPrice);
    if (terms == 0 || !detail || !(detail->m_dwFlags & PRICEDETAIL_TIERS)) return;
    // The colon closes the number, so that T1 does not match inside T12.
    const CString key = FormatString(L"T%d:", int(terms));
    const CString& tiers = detail->m_strCondition;
    const int at = tiers.Find(key);
    if (at < 0) return;
    const int from = at + key.GetLength();
    const int end = tiers.Find(L',', from);
    const CString entry = tiers.Mid(from, end < 0 ? tiers.GetLength() - from : end - from);
    double amount = ReadDecimal(entry);
    if (!std::isfinite(amount)) amount = 0;
    double& extended = LineAmount(line, isPrice);
    if (entry.Find(L'%') >= 0) amount = extended * amount / 100;
    extended += amount;
}

// --- relative prices ---

bool CPriceCostRelative::Matches(const CPart* basePart, const CLineItem& otherLine, const CPart* memberPart) const {
    // The account group is taken from the other line even when a member part is given, so a
    // bundle's group speaks for its members.
    if (m_nRelType == RELTYPE_ACCOUNT_GROUP && m_nRelItem != otherLine.m_nAccountGroup) return false;
    const int32_t partId = memberPart ? memberPart->m_nPartId : otherLine.m_nPartId;
    const int32_t manufacturer = memberPart ? memberPart->m_nManufacturerId : otherLine.m_nManufacturerId;
    switch (m_nRelType) {
    case RELTYPE_PART:
        if (m_nRelItem != partId) return false;
        break;
    case RELTYPE_PRODUCT_TYPE:
        if (m_nRelItem != (memberPart ? memberPart->m_nProductTypeId : otherLine.m_nProductTypeId)) return false;
        break;
    case RELTYPE_TECH_TYPE:
        if (m_nRelItem != (memberPart ? memberPart->m_nTechTypeId : otherLine.m_nTechTypeId)) return false;
        break;
    case RELTYPE_MANUFACTURER:
        if (m_nRelItem != manufacturer) return false;
        break;
    case RELTYPE_HOST_PART:
        if (!basePart || basePart->m_nLineHostPartId != partId) return false;
        break;
    default: break;
    }
    // A further condition on top of the type; a relation type without a case above has no other
    // test.
    if ((m_nRelFlag & RELFLAG_SAME_MANUFACTURER) && (!basePart || basePart->m_nManufacturerId != manufacturer))
        return false;
    return true;
}

void CPriceCostCache::ApplyRelativePrices(const CTypedPtrArray<CLineItem>& lines, bool aggregate, bool isPrice) {
    ApplyRelativePrices(std::vector<CLineItem*>(lines.begin(), lines.end()), aggregate, isPrice);
}

// For a line whose detail carries the flag of this pass, sums per term what the matching other
// lines amount to and adds that sum times RELPRICE. A term of 0.1 over lines of 300 and 200 adds
// 50. The result goes straight into the line, on top of what the line walk gave it, so a second
// run on the same lines would add it again. The aggregate pass sums quantities instead of amounts.
void CPriceCostCache::ApplyRelativePrices(const std::vector<CLineItem*>& lines, bool aggregate, bool isPrice) {
    // The raised depth keeps GetUnitPrice, reached below for a host part, from syncing the price
    // lists while these lines still point to their details.
    const CDepthScope pricing(m_nWalkDepth);
    const uint32_t relativeFlag = aggregate ? PRICEDETAIL_RELATIVE_AGGREGATE : PRICEDETAIL_RELATIVE;
    const bool optionalAsZero = theApp.m_pDeployment && (theApp.m_pDeployment->m_dwFlags & DEPLOY_OPTIONAL_AS_ZERO);
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    // One box per call: lines priced relative to each other would stack one
    // per pair at every repricing.
    bool boxShown = false;
    for (CLineItem* line : lines) {
        const CPriceListDetail* detail = LineDetail(*line, isPrice);
        if (!detail || !(detail->m_dwFlags & relativeFlag)) continue;
        const bool byQuantity = (detail->m_dwFlags & PRICEDETAIL_RELATIVE_AGGREGATE) != 0;
        const CPart* base = line->GetFirstSourcePart();
        const CEquipment* top = base ? base->m_pLineTopItem : nullptr;
        const int32_t baseSite = top ? SiteIdOf(top) : (base ? base->m_nLineSiteId : 0);
        bool found = false;
        for (const CPriceCostRelative* term : detail->m_relatives) {
            const bool firstAmount = (term->m_nRelFlag & RELFLAG_FIRST_UNIT_AMOUNT) != 0;
            double acc = 0;
            for (const CLineItem* other : lines) {
                // Lines of the same part are passed over, so a part split over several lines is
                // not priced from itself.
                if (other == line || other->m_nPartId == line->m_nPartId) continue;
                if ((other->m_dwFlags & LINEFLAG_OPTIONAL) && optionalAsZero) continue;
                const CPriceListDetail* otherDetail = LineDetail(*other, isPrice);
                double amount = 0;
                // A bundle is matched member by member instead of as a line. With a line quantity
                // of 3, a matching member of quantity 2 and unit value 40 gives 240, or 6 when
                // quantities are counted.
                if (otherDetail && (otherDetail->m_dwFlags & PRICEDETAIL_COMPONENTS)) {
                    double x = 0;
                    const CPart* bundle = other->GetFirstSourcePart();
                    if (bundle && store)
                        for (const CPartMember* member : bundle->m_members) {
                            const CPart* component = store->GetPart(member->m_nPartId);
                            if (!component || !term->Matches(base, *other, component)) continue;
                            if (firstAmount)
                                x = GetBestUnitValue(*component, isPrice);
                            else if (byQuantity)
                                x += member->m_nQuantity;
                            else
                                x += GetBestUnitValue(*component, isPrice) * member->m_nQuantity;
                        }
                    amount = x * other->GetQuantity(false, false);
                } else {
                    if (!term->Matches(base, *other, nullptr)) continue;
                    if (firstAmount)
                        amount = isPrice ? other->GetUnitPrice(false, false, false) : other->GetUnitCost(false, false);
                    else if (byQuantity)
                        amount = other->GetQuantity(false, false);
                    else
                        amount = isPrice ? other->GetNetExtendedPrice(false) : other->GetExtendedCost(false);
                }
                // A match that amounts to nothing does not count as found.
                if (IsZero(amount)) continue;
                if (term->m_nRelType == RELTYPE_HOST_PART) {
                    // A line of no quantity has no per-unit share to scale.
                    if (IsZero(other->m_fQuantity)) continue;
                    // The amount is brought to this line's quantity: 400 for 4 hosts and a line of
                    // 1 give 100.
                    amount *= line->m_fQuantity / other->m_fQuantity;
                }
                double share = 1;
                // The share counts source parts, not their quantities: 2 of 5 at the base site
                // give 0.4. With both flags set the site decides. A share of 0 drops the other
                // line even where the share is not used as a factor.
                if (term->m_nRelFlag & (RELFLAG_SHARE_BY_SITE | RELFLAG_SHARE_BY_TOP_ITEM)) {
                    size_t with = 0;
                    for (const CLineSourcePart& source : other->m_sourceParts) {
                        const bool belongs = (term->m_nRelFlag & RELFLAG_SHARE_BY_SITE)
                                                 ? source.m_pPart->m_nLineSiteId == baseSite
                                                 : source.m_pPart->m_pLineTopItem == top;
                        if (belongs) ++with;
                    }
                    share = other->m_sourceParts.empty() ? 0 : double(with) / double(other->m_sourceParts.size());
                    if (IsZero(share)) continue;
                }
                // The amount of another relative line may not be final yet, as that depends on the
                // order of the lines. The term gives up what it has summed and stops, while later
                // terms still run.
                if (!aggregate && otherDetail && (otherDetail->m_dwFlags & PRICEDETAIL_RELATIVE)) {
                    if (!boxShown) {
                        boxShown = true;
                        ShowMessageBox(nullptr, FormatString(kRelativeError, line->m_strPartNumber, other->m_strPartNumber),
                                       MB_OK | MB_ICONSTOP);
                    }
                    acc = 0;
                    break;
                }
                found = true;
                if (firstAmount) {
                    acc = amount;
                    break;
                }
                acc += byQuantity ? amount : amount * share;
            }
            if (!found && term->m_nRelType == RELTYPE_HOST_PART && base && base->m_nLineHostPartId != 0) {
                acc = GetPartIdPrice(base->m_nLineHostPartId, 0);
                if (!IsZero(acc)) found = true;
            }
            // In the aggregate pass the multiplier and the rounding act on the factor, not on the
            // sum: RELPRICE 0.5 with an active MULTIPLIER of 1.2 gives 0.6 per counted unit.
            const double factor = aggregate ? detail->ApplyMultiplier(term->m_fRelPrice) : term->m_fRelPrice;
            LineAmount(*line, isPrice) += factor * acc;
        }
        if (!found) line->m_dwFlags |= LINEFLAG_CONFIG_ERROR;
    }
}

// --- parts with their own amounts ---

void CPriceCostCache::BuildCustomPartLines(CPriceCost& record, bool isPrice) {
    // The rate stays 1 when the quote header names no currency for these parts; with a currency
    // but no current design it is 0, and the amounts with it.
    double rate = 1;
    const CSystem* header = theApp.m_pDoc ? theApp.m_pDoc->m_pSystem.get() : nullptr;
    if (header && header->m_nCustPartCurr != 0) {
        const CDesignEffort* design = theApp.m_pDoc->m_pCurrentDesign;
        rate = design ? design->GetExchangeRate(header->m_nCustPartCurr, theApp.m_nClientId) : 0;
    }
    std::vector<CLineItem*>& out = isPrice ? record.m_priceLines : record.m_costLines;
    for (CPart* part : record.m_sourceParts) {
        // A source part gets a line of its own, priced from its own fields: 12.5 for 4 units at a
        // rate of 1.1 gives 55. The line points to the part without owning it.
        auto* line = new CLineItem;
        line->m_bOwnsSourceParts = 0;
        TakePartFields(*line, *part);
        line->m_fQuantity = part->m_fLineQuantity;
        line->m_dwFlags = part->m_dwLineFlags;
        line->AddSourcePart(part, false);
        LineAmount(*line, isPrice) = (isPrice ? part->m_fPrice : part->m_fCost) * part->m_fLineQuantity * rate;
        out.push_back(line);
    }
}

// --- one part's price ---

double CPriceCostCache::GetUnitPrice(const CPart& part, int option) {
    if (theApp.m_dwOptions & kOptionPricesHidden) return 0;
    // Asked from inside a search (a rule text's price), it keeps the outer
    // search's state and leaves the lists alone: a sync could drop details
    // the outer walk holds.
    const CNestedSearch saved(*this);
    const CDesignEffort* design = theApp.m_pDoc ? theApp.m_pDoc->m_pCurrentDesign : nullptr;
    if (design && m_nWalkDepth == 0) SyncPriceLists(design->m_priceListIds);

    // Works on a copy, so the caller's part keeps its quantity. The record and its lines may hold
    // the address of this local, so the lines must be gone before the method returns.
    CPart single(part);
    single.m_fLineQuantity = 1;
    CPriceCost record(single.m_nPartId, 0, single.m_dwLineFlags | (option ? LINEFLAG_KEEP_DISCONTINUED : 0));
    record.m_fQuantity = 1;
    // Added directly, as AddSourcePart would add the part's 1 to the quantity already set.
    record.m_sourceParts.push_back(&single);
    PriceWorkRecord(record, true, false, false);

    double price = 0;
    if (!record.m_priceLines.empty()) {
        const CLineItem* first = record.m_priceLines.front();
        const CPriceListDetail* detail = first->m_pPriceDetail;
        price = first->m_fExtPrice;
        if (detail && (detail->m_dwFlags & PRICEDETAIL_RELATIVE)) {
            // The lines carry one part id and so do not count for each other; a term finds an
            // amount through the host part or not at all, and then the result is -1.
            ApplyRelativePrices(record.m_priceLines, false, true);
            price = (first->m_dwFlags & LINEFLAG_CONFIG_ERROR) ? -1.0 : first->m_fExtPrice;
        }
        if (detail && (detail->m_dwFlags & PRICEDETAIL_RELATIVE_AGGREGATE)) price = -1.0;
    }
    // There are no cost lines to delete, because PriceWorkRecord ran with priceOnly set.
    for (CLineItem* line : record.m_priceLines) delete line;
    return price;
}

double CPriceCostCache::GetPartIdPrice(int32_t partId, uint32_t option) {
    CPart part;
    part.m_nPartId = partId;
    return GetUnitPrice(part, option != 0 ? 1 : 0);
}
