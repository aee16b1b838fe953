// The quote header's discounts and display groups: the line discounts, the
// quote-level discounts, the amounts of discount lines, the generated groups
// and the group summaries.

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/Support.h"
#include "foundation/Tolerance.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"

// The three amounts are cleared before the early return, so an included line or an excluded
// optional one ends at zero instead of keeping the amounts of an earlier pass.
void CDesignEffort::ApplyLineDiscounts(CLineItem& line) {
    line.m_fDiscount = 0;
    line.m_fGroupDiscount = 0;
    line.m_fPriceReduction = 0;
    if ((line.m_dwFlags & LINEFLAG_PRICE_INCLUDED) || IsExcludedOptionalLine(line)) return;
    CGroupDisplay* root = GetDisplayGroupRoot();
    for (const CDiscount* discount : m_discounts) {
        if (discount->IsQuoteLevel()) continue;
        const double rate = discount->GetRate(this);
        if (discount->IsApplicable(&line, m_priceLines, false, rate)) discount->Apply(rate, line, root);
    }
}

// Each quote-level discount is applied at most once, to a scratch line that copies the first
// matching line and adds the quantities of the others: matches of 4 and 6 units give one Apply on
// 10. Without a match there is no Apply.
void CDesignEffort::ApplyQuoteDiscounts() {
    CGroupDisplay* root = GetDisplayGroupRoot();
    for (const CDiscount* discount : m_discounts) {
        if (!discount->IsQuoteLevel()) continue;
        const double rate = discount->GetRate(this);
        if (!discount->CheckConditions(rate, m_priceLines)) continue;
        std::unique_ptr<CLineItem> scratch;
        for (const CLineItem* line : m_priceLines) {
            if (!discount->MatchesLine(line) || !discount->IsInRange(rate, line)) continue;
            if (!scratch)
                scratch = std::make_unique<CLineItem>(*line, false, false);
            else
                scratch->m_fQuantity += line->m_fQuantity;
        }
        if (scratch) discount->Apply(rate, *scratch, root);
    }
}

// Starts from the amount the group already holds and adds the discounts in list order. Each takes
// its amount off the remainder, so the order counts: from 1000, a per-unit discount with rate 3
// and value 20 gives 60, then 10 percent is taken of 940 and gives 94, not 100.
double CDesignEffort::GetGroupDiscountAmount(CGroupDisplay* group, CGroupDisplay* totals,
                                             const CTypedPtrArray<CLineItem>& lines) {
    if (!group || !totals) return 0;
    double result = group->m_fAmount;
    double remainder =
        totals->m_fPriceTotal - totals->m_fPriceReductionTotal - totals->m_fDiscountTotal - totals->m_fDiscountGroupTotal;
    const bool discountGroup = (group->m_nFlags & GROUPDISPLAY_DISCOUNT_GROUP) != 0;
    const bool perSite = totals->m_bPerSitePass != 0;
    auto setMarks = [totals] { totals->m_bAllocationMark1 = totals->m_bAllocationMark2 = 1; };
    // RebuildDisplayGroups gives a discount's group the negated id: discount 7 owns group -7.
    auto ownDiscount = [&](const CDiscount* discount) { return -discount->m_nDiscId == group->m_nGroupId; };

    if (perSite && discountGroup) {
        for (const CDiscount* discount : m_discounts) {
            if (!ownDiscount(discount)) continue;
            if (discount->IsQuoteLevel()) {
                if (result > 0 && !IsZero(result)) setMarks();
            } else {
                // The site's own share: the discount again over this site's lines.
                const double saved = group->m_fAmount;
                // Cleared so that the amount read after the Apply calls is this site's alone; the
                // saved amount is then put back.
                group->m_fAmount = 0;
                const double rate = discount->GetRate(this);
                std::vector<CLineItem*> tree;
                for (CLineItem* line : lines)
                    if (line->m_dwDisplayGroupFlags == 0) CSupport::CollectTree(line, tree);
                for (CLineItem* line : tree)
                    if (discount->IsApplicable(line, m_priceLines, false, rate)) discount->Apply(rate, *line, totals);
                result = group->m_fAmount;
                group->m_fAmount = saved;
            }
            break;
        }
    }
    for (const CDiscount* discount : m_discounts) {
        // A discount group takes just its own discount; the general discounts group passes over
        // those with a group of their own, which would otherwise count in both.
        if (discountGroup ? !ownDiscount(discount)
                          : (group->m_nFlags & GROUPDISPLAY_DISCOUNTS) && (discount->m_nFlags & DISCOUNT_OWN_GROUP))
            continue;
        const double rate = discount->GetRate(this);
        if (!discount->IsApplicable(nullptr, m_priceLines, true, rate)) continue;
        double f = 0;
        switch (discount->m_nType) {
        case DISCOUNT_TYPE_PER_UNIT: f = rate * discount->m_fValue; break;
        case DISCOUNT_TYPE_PERCENT: f = remainder * discount->m_fValue / 100; break;
        // The discount is what brings the remainder down to rate times value: with 940 left, rate
        // 3 and value 200, it is 340 and leaves 600.
        case DISCOUNT_TYPE_UNIT_PRICE: f = remainder - rate * discount->m_fValue; break;
        default: break;
        }
        result += f;
        remainder -= f;
        if ((discount->m_nType == DISCOUNT_TYPE_PER_UNIT || discount->m_nType == DISCOUNT_TYPE_UNIT_PRICE) && perSite &&
            (group->m_nFlags & GROUPDISPLAY_DISCOUNTS))
            setMarks();
    }
    return result;
}

void CDesignEffort::RebuildDisplayGroups() {
    CGroupDisplay* root = GetDisplayGroupRoot();
    CTypedPtrArray<CGroupDisplay>& groups = root->m_subgroups;
    // Runs from the back because a removal shifts the entries behind it. Without this step a
    // repeated call would add the generated groups again.
    for (int i = groups.GetSize() - 1; i >= 0; --i)
        if (groups[i]->m_nFlags & GROUPDISPLAY_GENERATED) groups.RemoveAt(i);
    int p = 0;
    for (int i = 0; i < groups.GetSize(); ++i)
        if (groups[i]->m_nFlags & GROUPDISPLAY_DISCOUNTS) {
            p = i;
            break;
        }
    for (const CDiscount* discount : m_discounts) {
        if (discount->m_nFlags & DISCOUNT_OWN_GROUP) {
            auto* group = new CGroupDisplay;
            group->m_nGroupId = -discount->m_nDiscId;
            group->m_strLabel = discount->m_strLabel;
            group->m_nFlags = GROUPDISPLAY_DISCOUNT_GROUP;
            // p moves on after each insertion, so the groups keep the order of the discounts. A
            // quote-wide discount without its own group advances it too, which can carry it past
            // the last entry; the group is then appended.
            if (p < groups.GetSize())
                groups.InsertAt(p, group);
            else
                groups.Add(group);
            ++p;
        } else if (discount->m_nApplyTo == DISCOUNT_APPLY_QUOTE) {
            ++p;
        }
    }
    // Counts cost adjustments too, though they get no group, so the sequence follows the place in
    // m_adjustments: after one cost adjustment the next gets its base plus 1.
    int i = 0;
    for (const CQuoteAdjustment* adjustment : m_adjustments) {
        if (adjustment->m_nFlags & ADJUSTMENT_COST) {
            ++i;
            continue;
        }
        auto* group = new CGroupDisplay;
        group->m_nGroupId = -adjustment->m_nAdjustId;
        group->m_strLabel = adjustment->m_strLabel;
        group->m_fAmount = adjustment->m_fValue;
        group->m_nFlags = GROUPDISPLAY_ADJUSTMENT_GROUP;
        group->m_nSequence = ((adjustment->m_nFlags & ADJUSTMENT_SECOND_TOTAL) ? kFirstLateAdjustmentSequence
                                                                               : kFirstAdjustmentSequence) + i;
        groups.Add(group);
        ++i;
    }
    root->RenumberSequences(0);
    root->SortBySequence();
}

// The summary is created and labelled even for an excluded optional line, so the group has one
// without that line being added to it.
void CDesignEffort::AddLineToGroupSummary(const CLineItem& line) {
    if (!m_pDisplayGroupRoot) return;
    CGroupDisplay* group = m_pDisplayGroupRoot->FindGroupForLine(line);
    if (!group->m_pSummary) group->m_pSummary = new CLineItemSummary;
    group->m_pSummary->m_strLabel = group->m_strLabel;
    if (!IsExcludedOptionalLine(line)) group->m_pSummary->AddLine(line);
}
