#pragma once
// A quote discount (DISCOUNT of the DESIGN record) with its conditions, and
// the rules by which it takes amounts off the quote's lines.

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CDesignEffort;
class CFileXML;
class CGroupDisplay;
class CLineItem;
class CDiscount;

// Price lines as the discounts read them.
using DiscountLines = CTypedPtrArray<CLineItem>;

// A line that is optional while the deployment prices optional lines as zero:
// discounts never match it and conditions never count it.
bool IsExcludedOptionalLine(const CLineItem& line);
// A discount's or condition's kinds test (USEDIN, USETYPE); 0 passes every line.
bool LinePassesKinds(int32_t kinds, const CLineItem& line);

// APPLYTO: what the discount targets (other values target nothing).
constexpr int32_t DISCOUNT_APPLY_QUOTE = 0;
constexpr int32_t DISCOUNT_APPLY_PRODUCT_TYPE = 1;  // TARGET (0 any) and TARGETSUB
constexpr int32_t DISCOUNT_APPLY_ACCOUNT_GROUP = 2;
constexpr int32_t DISCOUNT_APPLY_PART = 3;
constexpr int32_t DISCOUNT_APPLY_PART_NUMBER = 4;   // TARGETLABEL, a wildcard pattern
// TYPE: the kind of amount (other values give none).
constexpr int32_t DISCOUNT_TYPE_PER_UNIT = 0;
constexpr int32_t DISCOUNT_TYPE_PERCENT = 1;
constexpr int32_t DISCOUNT_TYPE_UNIT_PRICE = 2;
// EXPTYPE.
constexpr int32_t DISCOUNT_EXPIRES = 1;  // ends at EXPDATEEND
// USEDIN (and a condition's USETYPE): kinds of lines.
constexpr int32_t DISCOUNT_USED_FLAGGED_LINES = 0x1;  // lines with line flag 0x40
constexpr int32_t DISCOUNT_USED_ACCESSORIES = 0x2;
constexpr int32_t DISCOUNT_USED_SPARES = 0x4;
constexpr int32_t DISCOUNT_USED_MISC_PARTS = 0x10;
// The line flag USEDIN 0x1 selects; no line builder sets it.
constexpr uint32_t DISCOUNT_MARKED_LINE_FLAG = 0x40;
// FLAGS.
constexpr int32_t DISCOUNT_PRICE_REDUCTION = 0x1;
constexpr int32_t DISCOUNT_PER_MEASURE = 0x2;
constexpr int32_t DISCOUNT_CONVERT = 0x4;
constexpr int32_t DISCOUNT_ANY_CONDITION = 0x8;
constexpr int32_t DISCOUNT_OWN_GROUP = 0x10;
// A condition's SUBJECT.
constexpr int32_t DISCOUNTCOND_PRODUCT_TYPE = 1;
constexpr int32_t DISCOUNTCOND_ACCOUNT_GROUP = 2;
constexpr int32_t DISCOUNTCOND_PART = 3;
constexpr int32_t DISCOUNTCOND_PART_NUMBER = 4;
constexpr int32_t DISCOUNTCOND_OWN_TARGET = 127;

// CONDITION: a test on the quote's lines.
class CDiscountCondition : public CObject {
    DECLARE_DYNAMIC(CDiscountCondition)
public:
    CDiscountCondition() = default;
    ~CDiscountCondition() override = default;

    bool Exchange(CFileXML& file);
    // The test over the price lines that are not group lines and not excluded
    // optional lines; the amounts bounds are in rate units.
    bool Evaluate(double rate, const CDiscount& discount, const DiscountLines& lines) const;

    int32_t m_nConditionId = 0;
    int32_t m_nSubject = -1;  // DISCOUNTCOND_*; other values count every line
    int32_t m_nItem1 = 0;
    int32_t m_nItem2 = 0;
    CString m_strItem;        // STRITEM
    int32_t m_nType = 0;      // the test on the counted lines
    double m_fMin = 0;
    double m_fMax = 0;
    int32_t m_nUseType = 0;   // as USEDIN
    int32_t m_nManufacturer = 0;
    int32_t m_nFlags = 0;
};

class CDiscount : public CObject {
    DECLARE_DYNAMIC(CDiscount)
public:
    // Every field at its default; both dates now.
    CDiscount();
    ~CDiscount() override = default;  // its conditions
    CDiscount(const CDiscount&) = delete;
    CDiscount& operator=(const CDiscount&) = delete;

    bool Exchange(CFileXML& file);
    // "DISCOUNT", every field, "CONDITIONS" with one CONDITION block each,
    // "/CONDITIONS", "/DISCOUNT".
    void Write(CFileXML& file);
    // Entered on DISCOUNT, reads to /DISCOUNT.
    void Read(CFileXML& file);

    // With FLAGS 0x4 the quote's rate from CURRENCY (source bits 21-31 of
    // SOURCEDISCID); else 1.
    double GetRate(const CDesignEffort* quote) const;
    // The target test; without a line, whether the discount is quote-wide.
    bool MatchesLine(const CLineItem* line) const;
    // The RANGETYPE test; without a line always true.
    bool IsInRange(double rate, const CLineItem* line) const;
    // The dates against now, then the conditions (all, or any with FLAGS 0x8).
    bool CheckConditions(double rate, const DiscountLines& lines) const;
    bool IsApplicable(const CLineItem* line, const DiscountLines& lines, bool quoteWide, double rate) const;
    // Adds the discount's amount to the line: its price reduction or discount,
    // or with FLAGS 0x10 its group discount and the amount of the group
    // -DISCID under groupRoot.
    void Apply(double rate, CLineItem& line, CGroupDisplay* groupRoot) const;
    // RANGETYPE 1 to 4: applied once over the matching lines taken together.
    bool IsQuoteLevel() const { return m_nRangeType >= 1 && m_nRangeType <= 4; }

    CString m_strLabel = L"New Discount";
    int32_t m_nDiscId = 0;      // its group is -DISCID
    int32_t m_nApplyTo = -1;    // DISCOUNT_APPLY_*
    int32_t m_nTarget = 0;
    int32_t m_nTargetSub = 0;
    CString m_strTargetLabel;
    int32_t m_nType = -1;       // DISCOUNT_TYPE_*
    double m_fValue = 0;
    double m_fValueFixed = 0;
    int32_t m_nRangeType = 0;   // 1 to 4 make a quote-level discount
    double m_fMin = 0;
    double m_fMax = 0;
    int32_t m_nExpType = 0;     // DISCOUNT_EXPIRES
    int64_t m_tExpDateBeg = 0;
    int64_t m_tExpDateEnd = 0;
    int32_t m_nManuId = 0;
    int32_t m_nUsedIn = 0;      // DISCOUNT_USED_*
    int32_t m_nCurrency = 0;
    int32_t m_nSourceDiscId = 0;
    int32_t m_nFlags = 0;       // DISCOUNT_*
    CTypedPtrArray<CDiscountCondition> m_conditions;
};
