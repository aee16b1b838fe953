// The quote header's quote lines: which built lines are quoted, the per-site
// quote lists that receive the priced amounts, and the quote line list
// gathered from them.

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "catalog/Part.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/Support.h"
#include "foundation/Tolerance.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "pricing/QuoteSites.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/User.h"
#include "project/VoklaDoc.h"

namespace {

constexpr uint32_t kVelkRebuildSiteLines = 0x1 | 0x80000;
const wchar_t kDependenceText[] = L"Pricing is dependent on an item that is not included in quote!";

bool DeploymentHas(uint32_t flag) { return theApp.m_pDeployment && (theApp.m_pDeployment->m_dwFlags & flag); }

void ClearSummaries(CGroupDisplay& group) {
    group.m_pSummary = nullptr;
    for (CGroupDisplay* sub : group.m_subgroups) ClearSummaries(*sub);
}

}  // namespace

bool CDesignEffort::IsLineQuoted(const CLineItem& line) const {
    if (line.m_dwFlags & LINEFLAG_NOT_FOR_QUOTE) return false;
    if (line.m_nPartId == PARTID_GENERIC_CABLE &&
        !(theApp.m_pUser && (theApp.m_pUser->m_dwPreferences & USERPREF_GENERIC_CABLES_QUOTED)))
        return false;
    const bool includedPart = line.m_nKind == LINEKIND_INCLUDED_PART;
    if ((m_dwQuoteFlags & QUOTEFLAG_NO_INCLUDED_PARTS) && includedPart) return false;
    if ((m_dwQuoteFlags & QUOTEFLAG_NO_OPTIONAL) && (line.m_dwFlags & LINEFLAG_OPTIONAL)) return false;
    if ((m_dwQuoteFlags & QUOTEFLAG_NO_INCLUDED_LINES) && !includedPart &&
        (line.m_dwFlags & LINEFLAG_INCLUDED) == LINEFLAG_INCLUDED)
        return false;
    if (const CDeployment* deployment = theApp.m_pDeployment) {
        auto fits = [](int32_t wanted, int32_t actual) { return wanted == 0 || wanted == actual; };
        for (const CLineFilter* filter : deployment->m_lineFilters)
            if (fits(filter->m_nProductTypeId, line.m_nProductTypeId) && fits(filter->m_nSubtypeId, line.m_nSubTypeId) &&
                fits(filter->m_nTechTypeId, line.m_nTechTypeId) &&
                fits(filter->m_nManufacturerId, line.m_nManufacturerId) && fits(filter->m_nPartId, line.m_nPartId))
                return false;
    }
    return true;
}

void CDesignEffort::DeleteQuoteLists() {
    m_quoteLines.RemoveAll();
    m_groupLines.RemoveAll();
}

CTypedPtrArray<CLineItem>* CDesignEffort::GetLineItems(uint32_t flags) {
    // A box of the pricing pumps messages; a repaint must not rebuild the
    // lists it is working on.
    if (m_bPricing) return &m_quoteLines;
    if (flags & QUOTELINES_REPRICE) m_nLineChangeCount = -std::abs(m_nLineChangeCount);
    if (flags & QUOTELINES_PRICE_LINES) {
        if (m_nLineChangeCount <= 0) PriceQuote(flags);
        return &m_priceLines;
    }
    if (!(flags & QUOTELINES_QUOTE)) return nullptr;
    if (m_nLineChangeCount <= 0) PriceQuote(flags);
    if (m_nLineListStamp == m_nLineChangeCount) return &m_quoteLines;

    DeleteQuoteLists();
    const bool merged = !(flags & QUOTELINES_UNMERGED);
    const uint32_t mergeMode = GetMergeMode();
    // Summaries of an earlier list that no emission took.
    if (m_pDisplayGroupRoot) ClearSummaries(*m_pDisplayGroupRoot);
    if (CTypedPtrArray<CSite>* sites = ProjectSites())
        for (CSite* site : *sites) {
            if (!site->m_pDesignSet) continue;
            for (CLineItem* line : site->m_pDesignSet->m_quoteLines) {
                if (line->m_dwDisplayGroupFlags != 0) continue;
                AddLineToGroupSummary(*line);
                // The site lists are not changed again before the next
                // pricing, so the copy shares their source parts.
                if (mergeMode == 0 || !merged)
                    m_quoteLines.Add(line->CopySharingParts(m_pSharedParts));
                else
                    CSupport::MergeLineItem(line, m_quoteLines, true, false);
            }
        }
    if (mergeMode == 0 && merged) MergeLineItems(m_quoteLines);
    NumberLineItems(m_quoteLines);
    if (m_pDisplayGroupRoot) {
        m_pDisplayGroupRoot->CopyTotals(this);
        m_pDisplayGroupRoot->EmitRootLines(&m_groupLines, m_quoteLines, m_nSitesWithLines <= 1);
    }
    m_nLineListStamp = m_nLineChangeCount;
    return &m_quoteLines;
}


namespace {

// Where the search for a part's slot starts, in a table of mask + 1 slots.
size_t HomeSlot(const CPart* part, size_t mask) { return size_t((uintptr_t(part) >> 4) * 0x9E3779B97F4A7C15ULL) & mask; }

// The part's slot of the table, or the free slot where it would go.
template <class Slot>
Slot& SlotOf(std::vector<Slot>& slots, const CPart* part) {
    const size_t mask = slots.size() - 1;
    size_t i = HomeSlot(part, mask);
    while (slots[i].part && slots[i].part != part) i = (i + 1) & mask;
    return slots[i];
}

// The part a held part stands for besides itself: the design's part it copies.
const CPart* CopiedPart(const CPart* held) {
    return held->m_bLineCopy && held->m_pLineCopyOf && held->m_pLineCopyOf != held ? held->m_pLineCopyOf : nullptr;
}

}  // namespace

std::pair<CLineItem*, CLineSourcePart*> CDesignEffort::NextShare(SourceIndex& index,
                                                                 const CTypedPtrArray<CLineItem>& list,
                                                                 const CPart* part) {
    if (!index.built || index.list != &list || index.revision != list.Revision()) {
        // Each part is read once: its keys are listed, counted, placed, then
        // filled in list order.
        struct Key {
            const CPart* part;
            CLineItem* line;
            uint32_t position;
        };
        std::vector<CLineItem*> tree;
        for (CLineItem* line : list) CSupport::CollectTree(line, tree);
        size_t parts = 0;
        for (const CLineItem* line : tree) parts += line->m_sourceParts.size();
        std::vector<Key> keys;
        keys.reserve(parts);
        for (CLineItem* line : tree)
            for (uint32_t i = 0; i < uint32_t(line->m_sourceParts.size()); ++i) {
                const CPart* held = line->m_sourceParts[i].m_pPart;
                keys.push_back({held, line, i});
                if (const CPart* copied = CopiedPart(held)) keys.push_back({copied, line, i});
            }
        size_t size = 16;
        while (size < 2 * keys.size()) size *= 2;
        index.slots.assign(size, SourceSlot{});
        // The shares lie in the order the parts first appear in the list,
        // which is the order the built lines later ask for them in, rather
        // than in the table's scattered order.
        std::vector<SourceSlot*> appearance;
        for (const Key& key : keys) {
            SourceSlot& slot = SlotOf(index.slots, key.part);
            if (!slot.part) appearance.push_back(&slot);
            slot.part = key.part;
            ++slot.count;
        }
        uint32_t first = 0;
        for (SourceSlot* slot : appearance) {
            slot->first = first;
            first += slot->count;
        }
        index.shares.resize(first);
        for (const Key& key : keys) {
            SourceSlot& slot = SlotOf(index.slots, key.part);
            index.shares[slot.first + slot.cursor++] = {key.line, key.position};
        }
        for (SourceSlot& slot : index.slots) slot.cursor = 0;
        index.list = &list;
        index.revision = list.Revision();
        index.built = true;
    }
    SourceSlot& slot = SlotOf(index.slots, part);
    if (!slot.part) return {nullptr, nullptr};
    if (slot.pass != index.pass) {
        slot.cursor = 0;
        slot.pass = index.pass;
    }
    if (slot.cursor >= slot.count) return {nullptr, nullptr};
    const auto [line, position] = index.shares[slot.first + slot.cursor++];
    return {line, &line->m_sourceParts[position]};
}

namespace {

// The index's slot of a part, read in ahead of its lookup; with its slot at
// hand, the share the lookup will take as well.
template <class Index>
void ReadAheadShare(const Index& index, const CPart* part, bool slotInCache) {
    if (!index.built || index.slots.empty()) return;
    const size_t i = HomeSlot(part, index.slots.size() - 1);
    // Through ReadAheadMemory: a local function that only asks for memory
    // counts as doing nothing and its calls would be dropped.
    if (!slotInCache) {
        ReadAheadMemory(&index.slots[i], sizeof(index.slots[i]));
        return;
    }
    const auto& slot = index.slots[i];
    if (slot.part != part || slot.count == 0) return;
    const uint32_t cursor = slot.pass == index.pass ? slot.cursor : 0;
    if (cursor < slot.count) ReadAheadMemory(&index.shares[slot.first + cursor], sizeof(index.shares[0]));
}

}  // namespace

void CDesignEffort::ReadAheadDistribution(const CTypedPtrArray<CLineItem>& built, int i) const {
    // The built lines, their parts, then the parts' slots in the share
    // indexes and, a line later, the shares the slots point to.
    const std::vector<CLineItem*>& lines = built.Items();
    const size_t at = size_t(i);
    ReadAheadLines(lines, at);
    for (const size_t ahead : {kReadAheadParts, kReadAheadParts / 2})
        if (at + ahead < lines.size())
            for (const CLineSourcePart& source : lines[at + ahead]->m_sourceParts) {
                ReadAheadShare(m_priceIndex, source.m_pPart, ahead < kReadAheadParts);
                ReadAheadShare(m_costIndex, source.m_pPart, ahead < kReadAheadParts);
            }
}

CLineItem* CDesignEffort::FindLineBySourcePart(const CPart* part) {
    return NextShare(m_priceIndex, m_priceLines, part).first;
}

CLineItem* CDesignEffort::FindCostLineBySourcePart(const CPart* part) {
    return NextShare(m_costIndex, m_costLines, part).first;
}

namespace {

bool IsSpecialKind(int32_t kind) {
    return kind == LINEKIND_ACCESSORY || kind == LINEKIND_SPARE || kind == LINEKIND_MISC_PART;
}

// held's share of a line's amounts: held's quantity over the line's, none
// from a line of no units.
double ShareOf(const CPart& held, const CLineItem& line) {
    const double quantity = line.GetQuantity(false, false);
    return IsZero(quantity) ? 0 : held.m_fLineQuantity / quantity;
}

}  // namespace

bool CDesignEffort::DistributeShare(CSite* site, CLineItem*& parent, CLineItem& line, CLineSourcePart& source,
                                    CTypedPtrArray<CLineItem>& target, CLineItem*& last) {
    const CPart& part = *source.m_pPart;
    const auto [priced, heldSource] = NextShare(m_priceIndex, m_priceLines, &part);
    if (!priced) return false;
    CPart* held = heldSource->m_pPart;
    const CLineItem& s = *priced;
    CTypedPtrArray<CLineItem>& list = parent ? parent->m_subLines : target;
    const bool dependent = (s.m_dwFlags & LINEFLAG_CONFIG_ERROR) && !(line.m_dwFlags & LINEFLAG_CONFIG_ERROR);
    static const CString dependenceText(kDependenceText);
    const CString& description = dependent                              ? dependenceText
                                 : part.m_nLineKind == LINEKIND_ADDON ? part.m_strDescription
                                                                      : s.m_strDescription;
    const uint32_t flags = s.m_dwFlags | (line.m_dwFlags & LINEFLAG_NOT_FOR_QUOTE) | (dependent ? LINEFLAG_CONFIG_ERROR : 0);
    CLineItem* q = nullptr;
    if (GetMergeMode() >= 1) {
        const double unitPrice = s.GetUnitPrice(false, false, false);
        const bool bySecondary = DeploymentHas(DEPLOY_MERGE_REBUILT_LINES);
        for (CLineItem* candidate : list) {
            if (candidate->m_pPriceDetail != s.m_pPriceDetail) continue;
            if ((IsSpecialKind(candidate->m_nKind) || IsSpecialKind(part.m_nLineKind)) &&
                candidate->m_nKind != part.m_nLineKind)
                continue;
            if (candidate->m_dwFlags != flags || candidate->m_nPartId != s.m_nPartId ||
                candidate->m_bCorePartPricing != s.m_bCorePartPricing || candidate->m_strPartNumber != s.m_strPartNumber)
                continue;
            if (!s.m_bCorePartPricing && !IsZero(candidate->GetUnitPrice(false, false, false) - unitPrice)) continue;
            if (!(line.m_dwFlags & LINEFLAG_CONFIG_ERROR) && candidate->m_strDescription != description) continue;
            if (!candidate->IsSameSiteScope(line)) continue;
            if (bySecondary && candidate->GetSourceOwner(true) != line.GetSourceOwner(true)) continue;
            q = candidate;
            break;
        }
    }
    if (!q) {
        q = new CLineItem(line, s.m_strPartNumber, description);
        q->m_fQuantity = q->m_fExtPrice = q->m_fPriceReduction = q->m_fExtCost = q->m_fDiscount = 0;
        q->m_fGroupAmountA = q->m_fExtraAmount = q->m_fGroupDiscount = q->m_fGroupAmountB = 0;
        q->m_nSiteId = site ? site->m_nSiteId : 0;
        q->m_nKind = part.m_nLineKind;
        q->m_bCorePartPricing = s.m_bCorePartPricing;
        q->m_nPartId = s.m_nPartId;
        q->m_nAccountGroup = s.m_nAccountGroup;
        q->m_dwFlags = flags;
        q->m_pPriceDetail = s.m_pPriceDetail;
        q->m_dwSiteScope = GetGroupingCriterion();
        if (s.m_bCorePartPricing) {
            q->m_nCorePricedPartId = s.m_nCorePricedPartId;
            q->m_fCorePartQty = s.m_fCorePartQty;
            q->m_nManufacturerId = s.m_nManufacturerId;
            q->m_strManufacturerName = s.m_strManufacturerName;
            q->m_nProductTypeId = s.m_nProductTypeId;
            q->m_nSubTypeId = s.m_nSubTypeId;
            q->m_nTechTypeId = s.m_nTechTypeId;
        }
        list.Add(q);
    }
    // The quote line holds the priced part as it is, so it shares it with the
    // line that owns it: the price line's own copy, or the built line's part.
    if (held->m_pLineOwner != part.m_pLineOwner) {
        auto* copy = new CPart(*held);
        copy->m_pLineOwner = part.m_pLineOwner;
        q->AddSourcePart(copy, true);
    } else {
        q->ShareSourcePart(heldSource->m_bOwned || held != source.m_pPart ? *heldSource : source, m_pSharedParts);
    }
    const double share = ShareOf(*held, s);
    q->m_fExtPrice += s.m_fExtPrice * share;
    q->m_fPriceReduction += s.m_fPriceReduction * share;
    q->m_fDiscount += s.m_fDiscount * share;
    q->m_fExtraAmount += s.m_fExtraAmount * share;
    if (!s.m_bCorePartPricing)
        q->m_fQuantity += held->m_fLineQuantity;
    else if (!IsZero(s.GetQuantity(false, false)))
        q->m_fQuantity += held->m_fLineQuantity / s.GetQuantity(false, false);
    const auto [cost, costHeld] = NextShare(m_costIndex, m_costLines, &part);
    if (cost) {
        q->m_fExtCost += cost->m_fExtCost * ShareOf(*costHeld->m_pPart, *cost);
        q->m_pCostDetail = cost->m_pCostDetail;
    }
    last = q;
    return true;
}

void CDesignEffort::DistributePricedLines(CSite* site, CLineItem* parent, CLineItem* line,
                                          CTypedPtrArray<CLineItem>& target) {
    if (!line) return;
    CLineItem* last = nullptr;
    for (CLineSourcePart& source : line->m_sourceParts) {
        const CPart& part = *source.m_pPart;
        // Under a grouping a part may belong beneath another line of its owner.
        if (parent && line->m_nOwnerKind != LINEOWNER_MISC_PART && GetGroupingCriterion() != 0 &&
            !parent->ReferencesItem(part.m_pLineOwner, true)) {
            parent = nullptr;
            for (int i = target.GetSize() - 1; i >= 0; --i)
                if (target[i]->ReferencesItem(part.m_pLineOwner, true)) {
                    parent = target[i];
                    break;
                }
        }
        // A part split over several priced lines gives each its share.
        while (DistributeShare(site, parent, *line, source, target, last)) {
        }
    }
    CLineItem* subParent = last ? last : parent;
    for (CLineItem* sub : line->m_subLines) DistributePricedLines(site, subParent, sub, target);
}

namespace {

// Steps b to e of a site's lines: the core-part texts, the site's own totals
// (extra amounts are the display groups'), the roll-up. The tree is scratch.
void PrepareSiteLines(const CTypedPtrArray<CLineItem>& lines, CGroupDisplay& root, uint32_t designFlags,
                      uint32_t flagComp, std::vector<CLineItem*>& tree) {
    if (designFlags & DESIGNFLAG_MERGE_AFTER_CORE)
        for (CLineItem* line : lines) line->ApplyCorePartText();
    tree.clear();
    for (CLineItem* line : lines) CSupport::CollectTree(line, tree);
    for (CLineItem* line : tree) {
        root.m_fPriceTotal += line->GetNetExtendedPrice(false);
        root.m_fCostTotal += line->GetExtendedCost(false);
        root.m_fDiscountTotal += line->GetDiscount(false);
        root.m_fPriceReductionTotal += line->m_fPriceReduction;
        line->m_fExtraAmount = 0;
    }
    if (flagComp & FLAGCOMP_ROLL_UP)
        for (CLineItem* line : lines) line->RollUpSubLines();
}

}  // namespace

void CDesignEffort::BuildSiteLines(CSite* site, bool severalSites) {
    if (!site || !site->m_pDesignSet) return;
    CTypedPtrArray<CLineItem>& quoteLines = site->m_pDesignSet->m_quoteLines;
    quoteLines.RemoveAll();
    // Each part's shares are sought from the first priced line on.
    ++m_priceIndex.pass;
    ++m_costIndex.pass;
    const uint32_t mergeMode = GetMergeMode();
    const bool mergeBack = DeploymentHas(DEPLOY_MERGE_REBUILT_LINES);
    const bool rebuild = mergeBack || (m_dwVelkTsFlag & kVelkRebuildSiteLines);
    // Without a rebuild or a grouping nothing reads a built line's quote lines
    // again once they are made, so they are prepared and merged at once, while
    // fresh: the same steps on the same lines in the same order as over the
    // whole list.
    const bool atOnce = mergeMode == 0 && !rebuild && GetGroupingCriterion() == 0;
    CGroupDisplay* root = nullptr;
    std::vector<CLineItem*> tree;
    auto prepare = [&](const CTypedPtrArray<CLineItem>& lines) {
        if (!root) {
            root = GetDisplayGroupRoot();
            root->CopyTotals(nullptr);  // c. from zero
        }
        PrepareSiteLines(lines, *root, m_dwDesignFlags, m_dwFlagComp, tree);
    };
    std::vector<CLineItem*> kept;
    CTypedPtrArray<CLineItem> scratch;
    std::vector<CLineItem*> batch;
    if (CTypedPtrArray<CLineItem>* built = BuiltLines(site, LINEITEMS_BUILT))
        for (int i = 0; i < built->GetSize(); ++i) {
            CLineItem* line = (*built)[i];
            ReadAheadDistribution(*built, i);
            if (mergeMode == 0 && !atOnce) {
                DistributePricedLines(site, nullptr, line, quoteLines);
                continue;
            }
            DistributePricedLines(site, nullptr, line, scratch);
            if (atOnce && !scratch.IsEmpty()) prepare(scratch);
            // Handed over from the back, so that the scratch list keeps its room.
            batch.assign(scratch.begin(), scratch.end());
            while (!scratch.IsEmpty()) scratch.Detach(scratch.GetSize() - 1);
            for (CLineItem* made : batch) {
                if (atOnce)
                    MergeLineItemInto(kept, made);
                else
                    CSupport::MergeLineItem(made, quoteLines, false, false);
            }
        }
    for (CLineItem* line : kept) quoteLines.Add(line);
    if (quoteLines.IsEmpty()) return;
    if (!atOnce) {
        // a. Taken apart and put together again.
        if (rebuild)
            for (CLineItem* line : quoteLines.DetachAll()) {
                if (mergeBack)
                    CSupport::MergeLineItems(line, quoteLines, false, false);
                else
                    quoteLines.Add(line);
            }
        prepare(quoteLines);
        // f.
        if (mergeMode == 0) MergeLineItems(quoteLines);
    }
    NumberLineItems(quoteLines);
    // g.
    if (!severalSites) root->CopyTotals(this);
    root->EmitRootLines(nullptr, quoteLines, severalSites);
}
