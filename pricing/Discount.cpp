/*
 * Decides which price lines a quote discount touches and how much it takes off them. GetRate gives
 * the factor that scales stored money amounts, and callers pass it on to IsApplicable and Apply.
 * IsApplicable joins the target, the range, the dates and the conditions; a condition sums over
 * the whole list of lines, not just the line at hand. Apply checks neither target, dates nor
 * conditions, so IsApplicable has to come first. Apply also adds to the line's running totals, so
 * the order of discounts can change later amounts.
 */
#include "pricing/Discount.h"

#include <algorithm>

#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "foundation/TextUtil.h"
#include "foundation/Tolerance.h"
#include "platform/base/Time.h"
#include "pricing/DesignEffort.h"
#include "pricing/GroupDisplay.h"
#include "pricing/LineItem.h"
#include "pricing/PriceList.h"

IMPLEMENT_DYNAMIC(CDiscountCondition, CObject)
IMPLEMENT_DYNAMIC(CDiscount, CObject)

namespace {

// "Equal" is a difference below 2^-23; "above" and "below" exclude equal.
bool Equal(double a, double b) { return IsZero(a - b); }
bool Above(double a, double b) { return a > b && !Equal(a, b); }
bool Below(double a, double b) { return a < b && !Equal(a, b); }
bool AtLeast(double a, double b) { return a >= b || Equal(a, b); }

// The source bits of SOURCEDISCID.
constexpr int kRateSourceShift = 21;

// A rate-units amount per unit times n, shared by a core-part line's
// core-part quantity; a core-part quantity of (about) 0 divides nothing.
double PerUnitTimes(double perUnit, const CLineItem& line, double n) {
    // With core-part pricing, 2 per unit times 10 units over a core-part quantity of 5 gives 4,
    // not 20.
    double amount = perUnit * n;
    if (line.m_bCorePartPricing && line.m_fCorePartQty > kTolerance) amount /= line.m_fCorePartQty;
    return amount;
}

}  // namespace

bool IsExcludedOptionalLine(const CLineItem& line) {
    return (line.m_dwFlags & LINEFLAG_OPTIONAL) && theApp.m_pDeployment &&
           (theApp.m_pDeployment->m_dwFlags & DEPLOY_OPTIONAL_AS_ZERO);
}

// The set bits are alternatives: 0x6 passes accessories as well as spares. A nonzero value with
// none of the known bits, such as 0x8, passes no line.
bool LinePassesKinds(int32_t kinds, const CLineItem& line) {
    if (kinds == 0) return true;
    if ((kinds & DISCOUNT_USED_ACCESSORIES) && line.m_nKind == LINEKIND_ACCESSORY) return true;
    if ((kinds & DISCOUNT_USED_SPARES) && line.m_nKind == LINEKIND_SPARE) return true;
    if ((kinds & DISCOUNT_USED_MISC_PARTS) && line.m_nKind == LINEKIND_MISC_PART) return true;
    return (kinds & DISCOUNT_USED_FLAGGED_LINES) && (line.m_dwFlags & DISCOUNT_MARKED_LINE_FLAG);
}

// The chain stops at the first call that returns true. Write makes a single call for all the
// fields, so while writing the calls have to return false for the chain to reach its end.
bool CDiscountCondition::Exchange(CFileXML& file) {
    return file.ExchangeInt("CONDITIONID", m_nConditionId) || file.ExchangeInt("SUBJECT", m_nSubject) ||
           file.ExchangeInt("ITEM1", m_nItem1) || file.ExchangeInt("ITEM2", m_nItem2) ||
           file.ExchangeString("STRITEM", m_strItem) || file.ExchangeInt("TYPE", m_nType) ||
           ExchangeAmount(file, "MIN", m_fMin) || ExchangeAmount(file, "MAX", m_fMax) ||
           file.ExchangeInt("USETYPE", m_nUseType) || file.ExchangeInt("MANUFACTURER", m_nManufacturer) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

// Sums quantity (q) and extended price (a) over the counted lines, then tests one of the two sums.
// If no line counts, both stay 0 and are still tested: type 2 with a maximum of 5 then holds, type
// 3 with a minimum of 0 does not.
bool CDiscountCondition::Evaluate(double rate, const CDiscount& discount, const DiscountLines& lines) const {
    double q = 0;
    double a = 0;
    for (const CLineItem* line : lines) {
        if (line->m_dwDisplayGroupFlags != 0 || IsExcludedOptionalLine(*line)) continue;
        bool counted = true;
        switch (m_nSubject) {
        case DISCOUNTCOND_PRODUCT_TYPE:
            counted = m_nItem1 == 0 ||
                      (line->m_nProductTypeId == m_nItem1 && (m_nItem2 == 0 || line->m_nSubTypeId == m_nItem2));
            break;
        case DISCOUNTCOND_ACCOUNT_GROUP: counted = line->m_nAccountGroup == m_nItem1; break;
        case DISCOUNTCOND_PART: counted = line->m_nPartId == m_nItem1; break;
        case DISCOUNTCOND_PART_NUMBER: counted = MatchWildcard(m_strItem, line->m_strPartNumber); break;
        case DISCOUNTCOND_OWN_TARGET: counted = discount.MatchesLine(line); break;
        default: break;
        }
        if (!counted) continue;
        if (m_nManufacturer != 0 && line->m_nManufacturerId != m_nManufacturer) continue;
        if (!LinePassesKinds(m_nUseType, *line)) continue;
        q += line->m_fQuantity;
        a += line->m_fExtPrice;
    }
    // Types 1 to 4 test the quantity; 5 to 8 put the same four tests to the price, with bounds
    // scaled by rate. Bounds are exclusive: type 4 with 5 and 10 accepts 6 but neither 5 nor 10.
    // At a rate of 1.2, type 7 with a minimum of 100 needs a sum above 120.
    switch (m_nType) {
    case 1: return Equal(q, m_fMin);
    case 2: return Below(q, m_fMax);
    case 3: return Above(q, m_fMin);
    case 4: return Above(q, m_fMin) && Below(q, m_fMax);
    case 5: return Equal(a, rate * m_fMin);
    case 6: return Below(a, rate * m_fMax);
    case 7: return Above(a, rate * m_fMin);
    case 8: return Above(a, rate * m_fMin) && Below(a, rate * m_fMax);
    default: return true;
    }
}

// The end date copies the begin date, which works because m_tExpDateBeg is declared, and so
// initialized, first.
CDiscount::CDiscount() : m_tExpDateBeg(CurrentTime()), m_tExpDateEnd(m_tExpDateBeg) {}

// The conditions are not part of this chain; Write and Read handle them around it.
bool CDiscount::Exchange(CFileXML& file) {
    return file.ExchangeString("LABEL", m_strLabel) || file.ExchangeInt("DISCID", m_nDiscId) ||
           file.ExchangeInt("APPLYTO", m_nApplyTo) || file.ExchangeInt("TARGET", m_nTarget) ||
           file.ExchangeInt("TARGETSUB", m_nTargetSub) || file.ExchangeString("TARGETLABEL", m_strTargetLabel) ||
           file.ExchangeInt("TYPE", m_nType) || ExchangeAmount(file, "VALUE", m_fValue) ||
           ExchangeAmount(file, "VALUEFIXED", m_fValueFixed) || file.ExchangeInt("RANGETYPE", m_nRangeType) ||
           ExchangeAmount(file, "MIN", m_fMin) || ExchangeAmount(file, "MAX", m_fMax) ||
           file.ExchangeInt("EXPTYPE", m_nExpType) || file.ExchangeTime("EXPDATEBEG", m_tExpDateBeg) ||
           file.ExchangeTime("EXPDATEEND", m_tExpDateEnd) || file.ExchangeInt("MANUID", m_nManuId) ||
           file.ExchangeInt("USEDIN", m_nUsedIn) || file.ExchangeInt("CURRENCY", m_nCurrency) ||
           file.ExchangeInt("SOURCEDISCID", m_nSourceDiscId) || file.ExchangeInt("FLAGS", m_nFlags);
}

void CDiscount::Write(CFileXML& file) {
    file.WriteTag("DISCOUNT");
    Exchange(file);
    file.WriteTag("CONDITIONS");
    for (CDiscountCondition* condition : m_conditions) {
        file.WriteTag("CONDITION");
        condition->Exchange(file);
        file.WriteTag("CONDITION", true, true);
    }
    file.WriteTag("CONDITIONS", true, true);
    file.WriteTag("DISCOUNT", true, true);
}

void CDiscount::Read(CFileXML& file) {
    while (file.NextTag("/DISCOUNT")) {
        // The CONDITIONS wrapper has no branch of its own. It falls through to Exchange, where no
        // field has that name, and the loop moves on to the CONDITION blocks inside.
        if (file.IsTag("CONDITION")) {
            auto* condition = new CDiscountCondition;
            m_conditions.Add(condition);
            while (file.NextTag("/CONDITION")) condition->Exchange(file);
        } else {
            Exchange(file);
        }
    }
}

double CDiscount::GetRate(const CDesignEffort* quote) const {
    if (!(m_nFlags & DISCOUNT_CONVERT) || !quote) return 1.0;
    // The cast to unsigned makes the shift fill with zeros, so a negative id still yields 0 to
    // 2047. For example, 6291461 is 3 * 2^21 + 5 and gives source 3.
    return quote->GetExchangeRate(m_nCurrency, int32_t(uint32_t(m_nSourceDiscId) >> kRateSourceShift));
}

// The target test comes first, then manufacturer and kinds narrow it further. A quote-wide
// discount matches only the null line, since with a real line it ends in the default case.
bool CDiscount::MatchesLine(const CLineItem* line) const {
    if (!line) return m_nApplyTo == DISCOUNT_APPLY_QUOTE;
    if (IsExcludedOptionalLine(*line)) return false;
    switch (m_nApplyTo) {
    case DISCOUNT_APPLY_PRODUCT_TYPE:
        if (m_nTarget != 0 &&
            (line->m_nProductTypeId != m_nTarget || (m_nTargetSub != 0 && line->m_nSubTypeId != m_nTargetSub)))
            return false;
        break;
    case DISCOUNT_APPLY_ACCOUNT_GROUP:
        // Unlike a product type target, where 0 means any, a 0 here or for a part matches nothing.
        if (m_nTarget == 0 || line->m_nAccountGroup != m_nTarget) return false;
        break;
    case DISCOUNT_APPLY_PART:
        if (m_nTarget == 0 || (line->m_bCorePartPricing ? line->m_nCorePricedPartId : line->m_nPartId) != m_nTarget)
            return false;
        break;
    case DISCOUNT_APPLY_PART_NUMBER:
        if (!MatchWildcard(m_strTargetLabel, line->m_strPartNumber)) return false;
        break;
    default: return false;
    }
    if (m_nManuId != 0 && line->m_nManufacturerId != m_nManuId) return false;
    return LinePassesKinds(m_nUsedIn, *line);
}

// Types 1 to 4 look at the line's quantity, 5 to 8 at its unit price against bounds scaled by
// rate. The maximum of type 4 is not tested here: it only caps the units in Apply.
bool CDiscount::IsInRange(double rate, const CLineItem* line) const {
    if (!line) return true;
    const double n = line->m_fQuantity;
    switch (m_nRangeType) {
    case 1: return AtLeast(m_fMin, 1) && AtLeast(n, m_fMin);
    case 2: return Above(m_fMax, 1) && Above(n, 0);
    case 3:
    case 4: return Above(n, m_fMin);
    case 5: return Equal(line->GetUnitPrice(false, false, false), rate * m_fMin);
    case 6: return Below(line->GetUnitPrice(false, false, false), rate * m_fMax);
    case 7: return Above(line->GetUnitPrice(false, false, false), rate * m_fMin);
    case 8: {
        const double unit = line->GetUnitPrice(false, false, false);
        return Above(unit, rate * m_fMin) && Below(unit, rate * m_fMax);
    }
    default: return true;
    }
}

bool CDiscount::CheckConditions(double rate, const DiscountLines& lines) const {
    const int64_t now = CurrentTime();
    if (m_tExpDateBeg > now) return false;
    if (m_nExpType == DISCOUNT_EXPIRES && m_tExpDateEnd < now) return false;
    // This must precede the loop's result: with no conditions, the "any" mode would otherwise end
    // in false.
    if (m_conditions.IsEmpty()) return true;
    // One loop serves both modes by stopping at the first result equal to any. In "any" mode the
    // first true decides for true; in "all" mode the first false decides for false. Running
    // through means the opposite.
    const bool any = (m_nFlags & DISCOUNT_ANY_CONDITION) != 0;
    for (const CDiscountCondition* condition : m_conditions)
        if (condition->Evaluate(rate, *this, lines) == any) return any;
    return !any;
}

bool CDiscount::IsApplicable(const CLineItem* line, const DiscountLines& lines, bool quoteWide, double rate) const {
    // Quote-wide discounts are accepted only in the quote-wide pass and all others only outside
    // it. In the quote-wide pass the line has to be null, or MatchesLine refuses it.
    if ((m_nApplyTo == DISCOUNT_APPLY_QUOTE) != quoteWide) return false;
    return MatchesLine(line) && IsInRange(rate, line) && CheckConditions(rate, lines);
}

void CDiscount::Apply(double rate, CLineItem& line, CGroupDisplay* groupRoot) const {
    const double n = line.m_fQuantity;
    // A line of no units takes nothing (and divides nothing).
    if (IsZero(n)) return;
    // What earlier discounts have left of the price. With a net price of 100 and 10 already taken,
    // a 10 percent discount yields 9.
    const double rest = line.GetNetExtendedPrice(false) - line.m_fDiscount - line.m_fGroupDiscount;
    double c = 0;
    switch (m_nType) {
    case DISCOUNT_TYPE_PER_UNIT:
        if (m_nFlags & DISCOUNT_PER_MEASURE)
            c = line.GetQuantity(true, false) * rate * m_fValue + rate * m_fValueFixed * n;
        else
            c = PerUnitTimes(rate * m_fValue, line, n);
        break;
    case DISCOUNT_TYPE_PERCENT: c = rest * m_fValue / 100; break;
    // The value is the price to reach, so the discount is the distance to it: 100 left on 10 units
    // with a value of 8 at rate 1 gives 20.
    case DISCOUNT_TYPE_UNIT_PRICE: c = rest - PerUnitTimes(rate * m_fValue, line, n); break;
    default: return;
    }
    // The number of units that get the discount; c so far covers all n.
    double u = n;
    switch (m_nRangeType) {
    case 1: u = 1; break;
    case 2: u = std::min(m_fMax - 1, n); break;
    case 3: u = n - m_fMin; break;
    // Units strictly between the bounds: with minimum 2, maximum 6 and n of 10, min(8, 3) gives 3,
    // the third to fifth unit.
    case 4: u = Above(n, m_fMin) ? std::min(n - m_fMin, m_fMax - m_fMin - 1) : 0; break;
    default: break;
    }
    if (u < 0 && !IsZero(u)) u = 0;
    // Takes the share of the discounted units: 4 of 10 units with c at 50 gives 20.
    const double amount = u / n * c;
    // The own group wins over the price reduction when both flags are set. The line's group
    // discount grows even if no group is found.
    if (m_nFlags & DISCOUNT_OWN_GROUP) {
        if (CGroupDisplay* group = groupRoot ? groupRoot->FindById(-m_nDiscId) : nullptr) group->m_fAmount += amount;
        line.m_fGroupDiscount += amount;
    } else if (m_nFlags & DISCOUNT_PRICE_REDUCTION) {
        line.m_fPriceReduction += amount;
    } else {
        line.m_fDiscount += amount;
    }
}
