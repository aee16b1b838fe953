#pragma once
// Display groups: the headings and total lines a quotation is arranged under.
// A quote header owns one root whose subgroups are the top-level groups; the
// deployment settings hold the default root with the one group "Total".

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CDesignEffort;
class CFileXML;
class CLineItem;
class CLineItemSummary;

// Group FLAGS.
constexpr int32_t GROUPDISPLAY_SUM_SUBGROUPS = 0x2;  // a heading without lines shows its subgroups' sum
constexpr int32_t GROUPDISPLAY_ALWAYS_SHOWN = 0x4;   // shown even when empty or zero
constexpr int32_t GROUPDISPLAY_TOTAL = 0x8;          // the total of the quote's lines
constexpr int32_t GROUPDISPLAY_DISCOUNTS = 0x10;     // the whole-quote discounts (top level only)
constexpr int32_t GROUPDISPLAY_SHIPPING = 0x20;
constexpr int32_t GROUPDISPLAY_SUBTOTAL = 0x40;      // lines plus discount-group amounts (top level only)
constexpr int32_t GROUPDISPLAY_EXTRA = 0x80;         // extra amounts (top level only)
constexpr int32_t GROUPDISPLAY_GRAND_TOTAL = 0x400;  // (top level only)
constexpr int32_t GROUPDISPLAY_DISCOUNT_GROUP = 0x1000;    // generated: one discount
constexpr int32_t GROUPDISPLAY_ADJUSTMENT_GROUP = 0x2000;  // generated: one adjustment
// Any of these makes a total group; any other group is a heading.
constexpr int32_t GROUPDISPLAY_TOTAL_MASK = 0x34F8;
constexpr int32_t GROUPDISPLAY_GENERATED = GROUPDISPLAY_DISCOUNT_GROUP | GROUPDISPLAY_ADJUSTMENT_GROUP;
constexpr int32_t kNewGroupFlags = GROUPDISPLAY_ALWAYS_SHOWN;

// The deployment's default group.
constexpr int32_t kTotalGroupId = 1000;

// Member FLAGS: what a member fits only.
constexpr int32_t GROUPMEMBER_SPARES = 0x1000000;       // kind 7
constexpr int32_t GROUPMEMBER_ACCESSORIES = 0x2000000;  // kind 6
constexpr int32_t GROUPMEMBER_OPTIONAL = 0x4000000;     // line flag 0x10

// The display-group flags of a heading line without lines or sum of its own.
constexpr uint32_t GROUPLINE_EMPTY_HEADING = 0x4000;
// Fixed sequences of the total groups; adjustment groups count from 1401
// (1501 with adjustment FLAGS 0x2).
constexpr int32_t kFirstAdjustmentSequence = 1401;
constexpr int32_t kFirstLateAdjustmentSequence = 1501;

// Project text may nest groups without end; deeper blocks are passed over.
constexpr int kMaxGroupNesting = 32;

// GROUPMEMBER: a membership rule of a group (0 any for the ids).
class CGroupDisplayMember : public CObject {
    DECLARE_DYNAMIC(CGroupDisplayMember)
public:
    CGroupDisplayMember() = default;
    CGroupDisplayMember(const CGroupDisplayMember&) = default;
    ~CGroupDisplayMember() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nGroupId = 0;
    int32_t m_nTypeId = 0;
    int32_t m_nSubId = 0;
    int32_t m_nTechId = 0;
    int32_t m_nManuId = 0;  // stored, not matched
    int32_t m_nFlags = 0;   // GROUPMEMBER_*
};

// The root's scratch state while lines are emitted; a copied group starts
// without it.
struct CGroupDisplayPass {
    uint8_t m_bAllocationMark1 = 0;
    uint8_t m_bAllocationMark2 = 0;
    uint8_t m_bPerSitePass = 0;
    uint8_t m_bGroupListPass = 0;
    double m_fCostTotal = 0;
    double m_fPriceTotal = 0;
    double m_fPriceReductionTotal = 0;
    double m_fDiscountTotal = 0;
    double m_fDiscountGroupTotal = 0;
    double m_fExtraAmountTotal = 0;
    double m_fAdjustmentsTotal1 = 0;
    double m_fShippingCharge = 0;
    double m_fAdjustmentsTotal2 = 0;
    uint8_t m_bRangesSet = 0;
    double m_fMinUnitPrice = 0;
    double m_fMaxUnitPrice = 0;
    double m_fQuantityTotal = 0;
    CDesignEffort* m_pQuote = nullptr;  // the root's quote header, set by it; not owned
};

// A copied summary keeps only its label and unit ranges: the amounts are made
// again with the quote lines.
struct CopySummaryLabelAndRanges {
    static constexpr bool kCopyable = true;
    static constexpr bool kClones = true;
    static CLineItemSummary* Of(const CLineItemSummary* summary);
};

class CGroupDisplay : public CObject, public CNotCopied<CGroupDisplayPass> {
    DECLARE_DYNAMIC(CGroupDisplay)
public:
    CGroupDisplay() = default;
    // Each member's own copy (see the summary's and the pass state's); defined
    // where the summary's type is whole.
    CGroupDisplay(const CGroupDisplay& source);
    CGroupDisplay& operator=(const CGroupDisplay&) = delete;
    ~CGroupDisplay() override;  // the summary, members and subgroups

    bool Exchange(CFileXML& file);
    // The DISPLAYGROUP block; a generated group (0x1000, 0x2000) and what lies
    // below it are not written.
    void Write(CFileXML& file);
    // Entered on DISPLAYGROUP, reads to /DISPLAYGROUP. The group stands at
    // level `level` (the root at 1); below kMaxGroupNesting a subgroup's block
    // is passed over whole.
    void Read(CFileXML& file, int level = 1);

    // The group or a subgroup (depth first) with that GROUPID, or none.
    CGroupDisplay* FindById(int32_t groupId);
    bool IsTotalGroup() const { return (m_nFlags & GROUPDISPLAY_TOTAL_MASK) != 0; }

    // The best score of this group and its subgroups for the line (0 when
    // nothing fits); best becomes the group of a higher score than bestScore.
    int ScoreLine(const CLineItem& line, CGroupDisplay*& best, int bestScore = 0);
    // On the root: the top-level group of the highest score (the first on
    // ties), else a new "Miscellaneous Parts" group that fits every line.
    CGroupDisplay* FindGroupForLine(const CLineItem& line);
    // The heading groups get start + 1, ... in order (depth first), total
    // groups their fixed sequences; returns the running number.
    int32_t RenumberSequences(int32_t start);
    // By ascending SEQUENCE, equal ones in their order, at every level.
    void SortBySequence();
    // The root takes the quote's totals, or zeros without one.
    void CopyTotals(const CDesignEffort* quote);
    // On the root: the heading lines (only with a group list) and the total
    // lines of every top-level group.
    void EmitRootLines(CTypedPtrArray<CLineItem>* groupLines, CTypedPtrArray<CLineItem>& lines,
                       bool severalSites);
    void EmitLines(CTypedPtrArray<CLineItem>* groupLines, CTypedPtrArray<CLineItem>& lines,
                   CGroupDisplay& root, int depth);
    // Widens the root's unit-price ranges by the summary's.
    void AddSummaryRanges(const CLineItemSummary& summary);
    // A summary, FLAGS 0x4, or a subgroup with content.
    bool HasContent() const;
    // Adds the summaries of every subgroup, at every depth.
    void AddSubgroupSummaries(CLineItemSummary& summary) const;
    int32_t GetMaxGroupId() const;
    // The highest SEQUENCE of the heading groups; total groups and what lies
    // below them count 0.
    int32_t GetMaxSequence() const;

    int32_t m_nGroupId = 0;
    int32_t m_nParentId = 0;
    CString m_strLabel;
    int32_t m_nSequence = 0;
    int32_t m_nFlags = kNewGroupFlags;  // GROUPDISPLAY_*
    // Runtime.
    double m_fAmount = 0;
    COwnedPtrBase<CLineItemSummary, CopySummaryLabelAndRanges> m_pSummary;  // made with the quote lines
    CCopyablePtrArray<CGroupDisplayMember> m_members;
    CCopyablePtrArray<CGroupDisplay> m_subgroups;

private:
    // The scratch amounts of a total group, or false when it makes no line.
    bool ComputeTotal(CLineItemSummary& s, CGroupDisplay& root, CTypedPtrArray<CLineItem>& lines, int depth);
};
