/*
 * Reads and writes the tree of display groups, assigns quote lines to groups by score, numbers and
 * sorts the groups, and turns the tree into heading and total lines. A pass begins when the root
 * takes the quote's totals through CopyTotals; EmitRootLines then resets the counters and walks
 * the subgroups in their array order. Headings hand over their summaries and add quantities and
 * price ranges to the root, while total groups read the root's scratch state and partly add to it.
 * The result therefore depends on order: headings have to stand before the totals, and discounts
 * before the subtotal and grand total, which sorting by sequence provides.
 */
#include "pricing/GroupDisplay.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/FileXML.h"
#include "foundation/Tolerance.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"

IMPLEMENT_DYNAMIC(CGroupDisplayMember, CObject)
IMPLEMENT_DYNAMIC(CGroupDisplay, CObject)

bool CGroupDisplayMember::Exchange(CFileXML& file) {
    // The chain stops at the first call that answers true, which suits reading, where one tag
    // fills one field. Write uses the same chain to put out the whole record, so while writing the
    // calls have to answer false. A new field needs its own link here.
    return file.ExchangeInt("GROUPID", m_nGroupId) || file.ExchangeInt("TYPEID", m_nTypeId) ||
           file.ExchangeInt("SUBID", m_nSubId) || file.ExchangeInt("TECHID", m_nTechId) ||
           file.ExchangeInt("MANUID", m_nManuId) || file.ExchangeInt("FLAGS", m_nFlags);
}

CLineItemSummary* CopySummaryLabelAndRanges::Of(const CLineItemSummary* source) {
    if (!source) return nullptr;
    auto* summary = new CLineItemSummary;
    summary->m_strLabel = source->m_strLabel;
    summary->m_fMinUnitPrice = source->m_fMinUnitPrice;
    summary->m_fMaxUnitPrice = source->m_fMaxUnitPrice;
    summary->m_fMinUnitCost = source->m_fMinUnitCost;
    summary->m_fMaxUnitCost = source->m_fMaxUnitCost;
    return summary;
}

CGroupDisplay::CGroupDisplay(const CGroupDisplay&) = default;

CGroupDisplay::~CGroupDisplay() = default;

bool CGroupDisplay::Exchange(CFileXML& file) {
    return file.ExchangeInt("GROUPID", m_nGroupId) || file.ExchangeInt("PARENT", m_nParentId) ||
           file.ExchangeString("LABEL", m_strLabel) || file.ExchangeInt("SEQUENCE", m_nSequence) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

void CGroupDisplay::Write(CFileXML& file) {
    // Returning before the opening tag drops the whole subtree, so a group placed below a
    // generated one is lost on saving.
    if (m_nFlags & GROUPDISPLAY_GENERATED) return;
    file.WriteTag("DISPLAYGROUP");
    Exchange(file);
    if (!m_members.IsEmpty()) {
        file.WriteTag("GROUPMEMBERS");
        for (CGroupDisplayMember* member : m_members) {
            file.WriteTag("GROUPMEMBER");
            member->Exchange(file);
            file.WriteTag("GROUPMEMBER", true, true);
        }
        file.WriteTag("GROUPMEMBERS", true, true);
    }
    if (!m_subgroups.IsEmpty()) {
        file.WriteTag("SUBGROUPS");
        for (CGroupDisplay* group : m_subgroups) group->Write(file);
        file.WriteTag("SUBGROUPS", true, true);
    }
    file.WriteTag("DISPLAYGROUP", true, true);
}

void CGroupDisplay::Read(CFileXML& file, int level) {
    while (file.NextTag("/DISPLAYGROUP")) {
        if (file.IsTag("GROUPMEMBER")) {
            auto* member = new CGroupDisplayMember;
            // Added before its fields are read, so the array already owns the member while the
            // file is being parsed.
            m_members.Add(member);
            while (file.NextTag("/GROUPMEMBER")) member->Exchange(file);
        } else if (file.IsTag("DISPLAYGROUP")) {
            // The root is level 1, so a group at level 32 is kept and the blocks inside it are
            // skipped. This bounds the recursion here and in the other tree walks over a group
            // that was read. The skip has to consume the nested closing tag, which would otherwise
            // end this group's own loop.
            if (level >= kMaxGroupNesting) {
                file.SkipBlock("DISPLAYGROUP");
                continue;
            }
            auto* group = new CGroupDisplay;
            m_subgroups.Add(group);
            group->Read(file, level + 1);
        } else {
            // The GROUPMEMBERS and SUBGROUPS wrappers land here too; Exchange matches neither
            // name, and the loop goes on to the tags inside them.
            Exchange(file);
        }
    }
}

// A group tests itself before its subgroups, so when a GROUPID occurs twice the outer or earlier
// group is found. A root left at the default id answers to 0.
CGroupDisplay* CGroupDisplay::FindById(int32_t groupId) {
    if (m_nGroupId == groupId) return this;
    for (CGroupDisplay* group : m_subgroups)
        if (CGroupDisplay* found = group->FindById(groupId)) return found;
    return nullptr;
}

namespace {

// Larger than the 6 points three exact ids can give, so a fitting member with a kind flag beats
// any fitting member without one.
constexpr int kKindBonus = 10;
constexpr int kExactIdScore = 2;
constexpr int kAnyIdScore = 1;
const wchar_t kMiscGroupLabel[] = L"Miscellaneous Parts";
const wchar_t kIndent[] = L"          ";  // per level of a heading

// A member's score for the line, or 0 when it does not fit.
int MemberScore(const CGroupDisplayMember& member, const CLineItem& line) {
    int score = 0;
    // A flag that is not set demands nothing. The bonus is added before the test is known, which
    // does no harm because a misfit discards the score. Flags combine as "and": a member with both
    // SPARES and ACCESSORIES fits no line, since a line has one kind.
    auto only = [&](int32_t flag, bool fits) {
        if (!(member.m_nFlags & flag)) return true;
        score += kKindBonus;
        return fits;
    };
    if (!only(GROUPMEMBER_SPARES, line.m_nKind == LINEKIND_SPARE) ||
        !only(GROUPMEMBER_ACCESSORIES, line.m_nKind == LINEKIND_ACCESSORY) ||
        !only(GROUPMEMBER_OPTIONAL, (line.m_dwFlags & LINEFLAG_OPTIONAL) != 0))
        return 0;
    auto id = [&](int32_t wanted, int32_t actual) {
        if (wanted != 0) {
            if (wanted != actual) return false;
            score += kExactIdScore;
        } else {
            // A rule of 0 takes any id, but a line without an id counts as an exact match. A
            // spares member with type 5 and the other ids 0 scores 10 + 2 + 1 + 2 = 15 for a spare
            // of type 5, subtype 3 and no tech type.
            score += actual == 0 ? kExactIdScore : kAnyIdScore;
        }
        return true;
    };
    if (!id(member.m_nTypeId, line.m_nProductTypeId) || !id(member.m_nSubId, line.m_nSubTypeId) ||
        !id(member.m_nTechId, line.m_nTechTypeId))
        return 0;
    return score;
}

// The fixed sequence of a total group, or 0 for an adjustment group (which
// keeps its own).
int32_t TotalSequence(int32_t flags) {
    // Searched from the top, so a group with several of these flags gets the sequence of the first
    // one listed.
    static const std::pair<int32_t, int32_t> kOrder[] = {
        {GROUPDISPLAY_TOTAL, 1000},          {GROUPDISPLAY_DISCOUNTS, 1100}, {GROUPDISPLAY_DISCOUNT_GROUP, 1200},
        {GROUPDISPLAY_SUBTOTAL, 1300},       {GROUPDISPLAY_EXTRA, 1400},     {GROUPDISPLAY_SHIPPING, 1500},
        {GROUPDISPLAY_GRAND_TOTAL, 1600}};
    for (const auto& [flag, sequence] : kOrder)
        if (flags & flag) return sequence;
    return 0;
}

}  // namespace

int CGroupDisplay::ScoreLine(const CLineItem& line, CGroupDisplay*& best, int bestScore) {
    for (const CGroupDisplayMember* member : m_members) {
        const int score = MemberScore(*member, line);
        // Strictly greater, so on a tie the earlier group stays, and a heading wins over its own
        // subgroups. When nothing beats bestScore, best is left as the caller set it.
        if (score > bestScore) {
            bestScore = score;
            best = this;
        }
    }
    for (CGroupDisplay* group : m_subgroups) bestScore = group->ScoreLine(line, best, bestScore);
    return bestScore;
}

// The result is the group that holds the best member, which may be a subgroup at any depth. The
// root's own members are not consulted.
CGroupDisplay* CGroupDisplay::FindGroupForLine(const CLineItem& line) {
    CGroupDisplay* winner = nullptr;
    int winning = 0;
    for (CGroupDisplay* group : m_subgroups) {
        CGroupDisplay* best = nullptr;
        const int score = group->ScoreLine(line, best);
        if (score > winning && best) {
            winning = score;
            winner = best;
        }
    }
    if (winner) return winner;
    auto* misc = new CGroupDisplay;
    // Taken over the whole tree before the new group joins it: with 1000 as the highest id it gets
    // 1001. The lower bound of 1 matters when the ids are negative.
    misc->m_nGroupId = std::max(GetMaxGroupId() + 1, 1);
    misc->m_nSequence = GetMaxSequence() + 1;
    misc->m_strLabel = kMiscGroupLabel;
    // A member with no ids and no flags scores 3 to 6 for any line, so later lines without a
    // better place come here instead of making another group. Any other fitting member scores at
    // least as much, and this group, being added last, loses the ties.
    auto* member = new CGroupDisplayMember;
    member->m_nGroupId = misc->m_nGroupId;
    misc->m_members.Add(member);
    m_subgroups.Add(misc);
    return misc;
}

// Numbers run in preorder and total groups use none up. From 0, heading A with subgroup A1, a
// total group and heading B get 1, 2, 1000 and 3. An adjustment group has no fixed sequence and
// keeps the one it has.
int32_t CGroupDisplay::RenumberSequences(int32_t n) {
    for (CGroupDisplay* group : m_subgroups) {
        if (!group->IsTotalGroup())
            group->m_nSequence = ++n;
        else if (const int32_t fixed = TotalSequence(group->m_nFlags))
            group->m_nSequence = fixed;
        n = group->RenumberSequences(n);
    }
    return n;
}

void CGroupDisplay::SortBySequence() {
    // DetachAll takes the pointers out of the owning array, so until they are added back nothing
    // else owns the groups.
    std::vector<CGroupDisplay*> order = m_subgroups.DetachAll();
    std::stable_sort(order.begin(), order.end(),
                     [](const CGroupDisplay* a, const CGroupDisplay* b) { return a->m_nSequence < b->m_nSequence; });
    for (CGroupDisplay* group : order) m_subgroups.Add(group);
    for (CGroupDisplay* group : m_subgroups) group->SortBySequence();
}

// ComputeTotal adds to the discount-group total, and EmitRootLines does not reset it, so the value
// taken here is where the pass starts counting.
void CGroupDisplay::CopyTotals(const CDesignEffort* quote) {
    m_fCostTotal = quote ? quote->m_fCostTotal : 0;
    m_fPriceTotal = quote ? quote->m_fPriceTotal : 0;
    m_fPriceReductionTotal = quote ? quote->m_fPriceReductionTotal : 0;
    m_fDiscountTotal = quote ? quote->m_fDiscountTotal : 0;
    m_fDiscountGroupTotal = quote ? quote->m_fDiscountGroupTotal : 0;
    m_fExtraAmountTotal = quote ? quote->m_fExtraAmountTotal : 0;
    m_fAdjustmentsTotal1 = quote ? quote->m_fAdjustmentsTotal1 : 0;
    m_fShippingCharge = quote ? quote->m_fShippingCharge : 0;
    m_fAdjustmentsTotal2 = quote ? quote->m_fAdjustmentsTotal2 : 0;
}

void CGroupDisplay::EmitRootLines(CTypedPtrArray<CLineItem>* groupLines, CTypedPtrArray<CLineItem>& lines,
                                  bool severalSites) {
    // A group list selects the group-list pass; no list with several sites selects the per-site
    // pass; no list with one site clears both flags.
    m_bPerSitePass = groupLines ? 0 : 1;
    m_bGroupListPass = groupLines ? 1 : 0;
    m_fQuantityTotal = 0;
    m_bRangesSet = 0;
    m_fMinUnitPrice = m_fMaxUnitPrice = 0;
    m_bAllocationMark1 = m_bAllocationMark2 = 0;
    if (!groupLines && !severalSites) m_bPerSitePass = m_bGroupListPass = 0;
    for (CGroupDisplay* group : m_subgroups) {
        // Mark 2 concerns one top-level group, while mark 1 stays set for the rest of the pass, so
        // later totals still show that an amount before them was left out.
        m_bAllocationMark2 = 0;
        group->EmitLines(groupLines, lines, *this, 0);
    }
}

// Fills s from the root's state; the first matching flag decides. Kinds that test top make no line
// when nested below a heading.
bool CGroupDisplay::ComputeTotal(CLineItemSummary& s, CGroupDisplay& root, CTypedPtrArray<CLineItem>& lines,
                                 int depth) {
    const bool top = depth == 0;
    const bool shownAnyway = (m_nFlags & GROUPDISPLAY_ALWAYS_SHOWN) != 0;
    auto shown = [shownAnyway](double amount) { return shownAnyway || !IsZero(amount); };
    const double linesNet = root.m_fPriceTotal - root.m_fPriceReductionTotal;
    const double surcharges =
        root.m_fExtraAmountTotal + root.m_fShippingCharge + root.m_fAdjustmentsTotal1 + root.m_fAdjustmentsTotal2;
    if (m_nFlags & GROUPDISPLAY_TOTAL) {
        s.m_fExtPrice = linesNet;
        s.m_fExtCost = root.m_fCostTotal;
        s.m_fDiscount = root.m_fDiscountTotal;
        s.m_fQuantity = root.m_fQuantityTotal;
        s.m_bRangesSet = root.m_bRangesSet;
        s.m_fMinUnitPrice = root.m_fMinUnitPrice;
        s.m_fMaxUnitPrice = root.m_fMaxUnitPrice;
        return shown(s.m_fExtPrice);
    }
    if (m_nFlags & (GROUPDISPLAY_DISCOUNTS | GROUPDISPLAY_DISCOUNT_GROUP)) {
        if (!top) return false;
        s.m_fDiscount = root.m_pQuote ? root.m_pQuote->GetGroupDiscountAmount(this, &root, lines) : 0;
        // Added up before the line is judged worth showing, as the subtotal and grand total read
        // the sum later. Discounts of 50 and 30 leave 80 here.
        root.m_fDiscountGroupTotal += s.m_fDiscount;
        root.m_fExtraAmountTotal += s.m_fExtraAmount;
        // Only the group-list pass reports back, so a per-site pass does not overwrite the quote's
        // totals.
        if (root.m_bGroupListPass && root.m_pQuote) {
            root.m_pQuote->m_fDiscountGroupTotal = root.m_fDiscountGroupTotal;
            root.m_pQuote->m_fExtraAmountTotal = root.m_fExtraAmountTotal;
        }
        return shown(s.m_fDiscount);
    }
    if (m_nFlags & GROUPDISPLAY_SUBTOTAL) {
        if (!top) return false;
        s.m_fExtPrice = linesNet;
        s.m_fExtCost = root.m_fCostTotal;
        s.m_fDiscount = root.m_fDiscountGroupTotal + root.m_fDiscountTotal;
        return shown(s.m_fExtPrice);
    }
    if (m_nFlags & GROUPDISPLAY_EXTRA) {
        if (!top) return false;
        s.m_fExtPrice = root.m_fExtraAmountTotal;
        return shown(s.m_fExtPrice);
    }
    if (m_nFlags & GROUPDISPLAY_SHIPPING) {
        // The quote's charge cannot be shared out over a site's lines; the
        // site's line says so.
        s.m_fExtPrice = root.m_fShippingCharge;
        // The quote's charge is tested rather than the root's, so a site's line appears with its
        // marks even when the root itself carries no charge.
        const double quoteCharge = root.m_pQuote ? root.m_pQuote->m_fShippingCharge : s.m_fExtPrice;
        if (root.m_bPerSitePass && !IsZero(quoteCharge)) {
            root.m_bAllocationMark1 = root.m_bAllocationMark2 = 1;
            s.m_fExtPrice = 0;
            return true;
        }
        return shown(s.m_fExtPrice);
    }
    if (m_nFlags & GROUPDISPLAY_ADJUSTMENT_GROUP) {
        // Nor can an adjustment.
        s.m_fExtPrice = m_fAmount;
        if (root.m_bPerSitePass && !IsZero(s.m_fExtPrice)) {
            root.m_bAllocationMark1 = root.m_bAllocationMark2 = 1;
            s.m_fExtPrice = 0;
        }
        return true;
    }
    if (m_nFlags & GROUPDISPLAY_GRAND_TOTAL) {
        if (!top) return false;
        // With price 1000, reductions 100, discounts 50, group discounts 30 and surcharges 35,
        // this gives 900 - 50 - 30 + 35 = 855. The surcharges go into the cost as well, so they do
        // not change the difference between price and cost.
        s.m_fExtPrice = linesNet - root.m_fDiscountTotal - root.m_fDiscountGroupTotal + surcharges;
        s.m_fGroupAmountB = surcharges;
        s.m_fExtCost = root.m_fCostTotal + surcharges;
        return shown(s.m_fExtPrice);
    }
    // Each bit of GROUPDISPLAY_TOTAL_MASK has a branch above. A bit added to the mask needs one
    // too, or its groups make no line.
    return false;
}

void CGroupDisplay::EmitLines(CTypedPtrArray<CLineItem>* groupLines, CTypedPtrArray<CLineItem>& lines,
                              CGroupDisplay& root, int depth) {
    if (IsTotalGroup()) {
        CLineItemSummary s;
        s.m_strLabel = m_strLabel;
        if (!ComputeTotal(s, root, lines, depth)) return;
        auto fill = [&](CLineItem& line) {
            line.m_fQuantity = s.m_fQuantity;
            line.m_fExtPrice = s.m_fExtPrice;
            line.m_fExtCost = s.m_fExtCost;
            line.m_fDiscount = s.m_fDiscount;
            line.m_fExtraAmount = s.m_fExtraAmount;
            line.m_fGroupAmountB = s.m_fGroupAmountB;
            line.m_nDisplayGroupId = m_nGroupId;
        };
        if (groupLines) {
            auto* copy = new CLineItemSummary;
            fill(*copy);
            copy->m_dwDisplayGroupFlags = uint32_t(m_nFlags);
            copy->m_strLabel = s.m_strLabel;
            copy->m_bRangesSet = s.m_bRangesSet;
            copy->m_fMinUnitPrice = s.m_fMinUnitPrice;
            copy->m_fMaxUnitPrice = s.m_fMaxUnitPrice;
            groupLines->Add(copy);
        }
        auto* line = new CLineItem;
        fill(*line);
        line->m_dwDisplayGroupFlags = uint32_t(m_nFlags);
        if (root.m_bAllocationMark2) line->m_dwDisplayGroupFlags |= LINEGROUP_CANT_ALLOCATE;
        // A marked shipping line gets both flags, and a grand total after it gets the ellipsis
        // alone. A shipping line that set no mark itself shows a real amount, so an earlier
        // adjustment's mark does not give it an ellipsis.
        if (root.m_bAllocationMark1 && (root.m_bAllocationMark2 || !(m_nFlags & GROUPDISPLAY_SHIPPING)))
            line->m_dwDisplayGroupFlags |= LINEGROUP_ELLIPSIS;
        line->m_strDescription = m_strLabel;
        lines.Add(line);
        return;
    }
    // Without a group list the walk stops at a heading, so total groups nested below one are
    // emitted only in the group-list pass.
    if (!groupLines || !HasContent()) return;
    CString label;
    for (int i = 0; i < depth; ++i) label += kIndent;
    label += m_strLabel;
    // Ownership passes to the emitted line and the group is left without a summary, so a second
    // group-list pass needs the summaries made again.
    CLineItemSummary* summary = m_pSummary.release();
    if (summary) {
        root.m_fQuantityTotal += summary->m_fQuantity;
        root.AddSummaryRanges(*summary);
    } else {
        summary = new CLineItemSummary;
        if (m_nFlags & GROUPDISPLAY_SUM_SUBGROUPS)
            AddSubgroupSummaries(*summary);
        else
            summary->m_dwDisplayGroupFlags = GROUPLINE_EMPTY_HEADING;
    }
    summary->m_nDisplayGroupId = m_nGroupId;
    summary->m_strLabel = label;
    groupLines->Add(summary);
    for (CGroupDisplay* group : m_subgroups) group->EmitLines(groupLines, lines, root, depth + 1);
}

void CGroupDisplay::AddSummaryRanges(const CLineItemSummary& summary) {
    if (!summary.m_bRangesSet) return;
    // The first range is copied, since comparing with the initial 0 would hold the minimum at 0.
    // Ranges 5 to 9 and then 3 to 7 give 3 to 9.
    if (!m_bRangesSet) {
        m_fMinUnitPrice = summary.m_fMinUnitPrice;
        m_fMaxUnitPrice = summary.m_fMaxUnitPrice;
        m_bRangesSet = 1;
        return;
    }
    m_fMinUnitPrice = std::min(m_fMinUnitPrice, summary.m_fMinUnitPrice);
    m_fMaxUnitPrice = std::max(m_fMaxUnitPrice, summary.m_fMaxUnitPrice);
}

bool CGroupDisplay::HasContent() const {
    if (m_pSummary || (m_nFlags & GROUPDISPLAY_ALWAYS_SHOWN)) return true;
    // A heading counts as filled when anything below it is; otherwise EmitLines would drop the
    // filled subgroup along with it.
    for (const CGroupDisplay* group : m_subgroups)
        if (group->HasContent()) return true;
    return false;
}

void CGroupDisplay::AddSubgroupSummaries(CLineItemSummary& summary) const {
    for (const CGroupDisplay* group : m_subgroups) {
        if (group->m_pSummary) summary.AddSummary(*group->m_pSummary);
        group->AddSubgroupSummaries(summary);
    }
}

int32_t CGroupDisplay::GetMaxGroupId() const {
    int32_t id = m_nGroupId;
    for (const CGroupDisplay* group : m_subgroups) id = std::max(id, group->GetMaxGroupId());
    return id;
}

int32_t CGroupDisplay::GetMaxSequence() const {
    // Leaving out the fixed sequences from 1000 up lets a new heading be placed after the last
    // heading and not after the totals.
    if (IsTotalGroup()) return 0;
    int32_t sequence = m_nSequence;
    for (const CGroupDisplay* group : m_subgroups) sequence = std::max(sequence, group->GetMaxSequence());
    return sequence;
}
