#pragma once
// A quote discount (DISCOUNT of the DESIGN record) with its conditions. The
// rules by which discounts change lines come with the quote work.

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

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
