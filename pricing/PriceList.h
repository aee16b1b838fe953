#pragma once
// The records of a price-list file ("plist%d.mod", FILE_TYPE 107): the list
// header, its details with their relative and conditional terms, and the
// exchange rates. Only read; nothing writes these files. The loader is
// CPriceCostCache::LoadPriceList (PriceCostCache.cpp).

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CConfigurationTree;
class CFileXML;
class CLineItem;
class CPart;

// List FLAGS: the rounding of multiplied amounts. The mode bits and the decimal
// bits are each taken in this order, the last set one winning.
constexpr uint32_t PRICELIST_ROUND_HALF_AWAY = 0x4;
constexpr uint32_t PRICELIST_ROUND_UP = 0x8;
constexpr uint32_t PRICELIST_ROUND_DOWN = 0x10;
constexpr uint32_t PRICELIST_DECIMALS_1 = 0x20;
constexpr uint32_t PRICELIST_DECIMALS_2 = 0x40;
constexpr uint32_t PRICELIST_DECIMALS_3 = 0x80;
constexpr uint32_t PRICELIST_DECIMALS_0 = 0x100;
constexpr uint32_t PRICELIST_DECIMALS_TENS = 0x200;
constexpr uint32_t PRICELIST_DECIMALS_HUNDREDS = 0x400;
// Decimals of a list that selects a mode and no decimal bit.
constexpr int kDefaultRoundingDecimals = 2;

// Detail FLAGS.
constexpr uint32_t PRICEDETAIL_QUANTITY_MIN = 0x1;       // QUANTITYMIN applies
constexpr uint32_t PRICEDETAIL_CONDITION = 0x2;          // CONDITION is a rule condition on the host item
constexpr uint32_t PRICEDETAIL_RULE_TERMS = 0x4;         // adds the conditional terms
constexpr uint32_t PRICEDETAIL_CONFIG_TREE = 0x8;        // adds the tree's branch value
constexpr uint32_t PRICEDETAIL_RELATIVE = 0x10;          // relative, line by line; never converted
constexpr uint32_t PRICEDETAIL_RELATIVE_AGGREGATE = 0x20;
constexpr uint32_t PRICEDETAIL_MULTIPLIER = 0x40;        // MULTIPLIER, then the list's rounding
constexpr uint32_t PRICEDETAIL_TOP_LEVEL_ONLY = 0x200;
constexpr uint32_t PRICEDETAIL_PERCENTAGE = 0x400;
constexpr uint32_t PRICEDETAIL_INCLUDED = 0x800;
constexpr uint32_t PRICEDETAIL_COMPONENTS = 0x1000;      // adds the components; never converted
constexpr uint32_t PRICEDETAIL_PLACEHOLDER = 0x2000;     // the placeholder text instead of amounts
constexpr uint32_t PRICEDETAIL_TIERS = 0x4000;           // CONDITION holds the tier list
constexpr uint32_t PRICEDETAIL_PLACEHOLDER_MASK = 0xF0000;
constexpr int kPlaceholderShift = 16;

// Placeholder kinds (bits 16-19 of the detail FLAGS).
constexpr uint32_t PLACEHOLDER_CALL_TO_QUOTE = 1;
constexpr uint32_t PLACEHOLDER_EXCLUDED = 2;
constexpr uint32_t PLACEHOLDER_OSTRAFEN = 3;

// UOFM: the unit UPRICE is given per; any other value is a plain unit price.
constexpr int32_t UOFM_PER_FOOT = 7;
constexpr int32_t UOFM_PER_INCH = 8;
constexpr int32_t UOFM_PER_METER = 9;
constexpr int32_t UOFM_PER_CENTIMETER = 10;
constexpr int32_t UOFM_PER_SQUARE_FOOT = 11;

// RELATIVE: RELTYPE, what the other line must match (others match every line).
constexpr int32_t RELTYPE_PART = 1;
constexpr int32_t RELTYPE_PRODUCT_TYPE = 2;
constexpr int32_t RELTYPE_TECH_TYPE = 3;
constexpr int32_t RELTYPE_ACCOUNT_GROUP = 4;
constexpr int32_t RELTYPE_MANUFACTURER = 5;
constexpr int32_t RELTYPE_HOST_PART = 6;
// RELFLAG.
constexpr int32_t RELFLAG_SAME_MANUFACTURER = 0x1;
constexpr int32_t RELFLAG_FIRST_UNIT_AMOUNT = 0x2;
constexpr int32_t RELFLAG_SHARE_BY_SITE = 0x4;
constexpr int32_t RELFLAG_SHARE_BY_TOP_ITEM = 0x8;

// PRICECOSTRULE FLAGS: the VALUE runs with a keep-result switch and adds nothing.
constexpr int32_t PRICERULE_KEEP_FIRST = 0x2;
constexpr int32_t PRICERULE_KEEP_SECOND = 0x4;

// Bits 21-31 of a list id (LISTID >> 21): the manufacturer.
inline int32_t ListManufacturer(int32_t listId) { return int32_t(uint32_t(listId) >> 21); }

// A list loaded as costs is taken without its date check: bits 16-20 equal 1
// with a list number of 1000 or more, or manufacturer 108's range.
bool IsDateExemptListId(int32_t listId);

// A double read by the pricing records: a non-finite number ("nan", "inf",
// "1e999") counts 0, as unreadable text does, so that it reaches no total.
bool ExchangeAmount(CFileXML& file, const char* tag, double& value);

// PRICELIST. One scratch record serves a whole file: a later block that leaves
// a field out keeps the earlier block's value.
class CPriceList : public CObject {
    DECLARE_DYNAMIC(CPriceList)
public:
    CPriceList();  // FROM and TO now
    ~CPriceList() override = default;

    bool Exchange(CFileXML& file);
    // Entered on PRICELIST, reads to /PRICELIST.
    void Read(CFileXML& file);

    int32_t m_nListId = 0;
    int32_t m_nType = 0;
    int32_t m_nVendCustId = 0;
    CString m_strLabel;
    int64_t m_tFrom = 0;
    int64_t m_tTo = 0;
    CString m_strSource;
    int32_t m_nCurCode = 0;  // ISO 4217 numeric
    CString m_strCondition;
    int32_t m_nLinkList = 0;
    double m_fLinkMult = 0;
    int32_t m_nFlags = 0;    // PRICELIST_ROUND_* and PRICELIST_DECIMALS_*
};

// RELATIVE: a factor of the amount of other lines.
class CPriceCostRelative : public CObject {
    DECLARE_DYNAMIC(CPriceCostRelative)
public:
    CPriceCostRelative() = default;
    ~CPriceCostRelative() override = default;

    bool Exchange(CFileXML& file);
    // Whether the term refers to the other line, or with a member part to that
    // member of it; the base part is the relatively priced line's first source.
    bool Matches(const CPart* basePart, const CLineItem& otherLine, const CPart* memberPart) const;

    double m_fRelPrice = 0;
    int32_t m_nRelType = 0;   // RELTYPE_*
    int32_t m_nRelItem = 0;
    int32_t m_nRelFlag = 0;   // RELFLAG_*
};

// PRICECOSTRULE: a conditional term of the unit value.
class CPriceCostRule : public CObject {
    DECLARE_DYNAMIC(CPriceCostRule)
public:
    CPriceCostRule() = default;
    ~CPriceCostRule() override = default;

    bool Exchange(CFileXML& file);

    CString m_strCondition;
    CString m_strValue;
    int32_t m_nFlags = 0;  // PRICERULE_*
};

// DETAIL: one price entry of a list for one part.
class CPriceListDetail : public CObject {
    DECLARE_DYNAMIC(CPriceListDetail)
public:
    CPriceListDetail() = default;
    ~CPriceListDetail() override;  // its tree and terms
    CPriceListDetail(const CPriceListDetail&) = delete;
    CPriceListDetail& operator=(const CPriceListDetail&) = delete;

    bool Exchange(CFileXML& file);
    // Entered on DETAIL, reads to /DETAIL: RELATIVE, PRICECOSTRULE and
    // CONFIGTREE children (a second tree replaces the first) and the fields.
    void Read(CFileXML& file);
    // UPRICE per foot, inch, centimetre or square foot becomes a price per metre.
    void NormalizeUnitPrice();
    // The text the quote shows in place of amounts, by bits 16-19 of FLAGS.
    CString GetPlaceholderText() const;
    // With FLAGS 0x40 and not 0x1000: value times MULTIPLIER, rounded as the
    // list flags say; otherwise the value unchanged.
    double ApplyMultiplier(double value) const;

    int32_t m_nListId = 0;
    int32_t m_nPartId = 0;
    int32_t m_nProdId = 0;
    int32_t m_nDetailId = 0;
    double m_fFixedPrice = 0;   // FPRICE
    double m_fUnitPrice = 0;    // UPRICE
    double m_fQuantityMin = 0;
    int32_t m_nUnitOfMeasure = 0;  // UOFM_*
    int32_t m_nAcctGroup = 0;
    int32_t m_nHostProd = 0;
    CString m_strCondition;
    double m_fMultiplier = 0;
    uint32_t m_dwFlags = 0;     // PRICEDETAIL_*
    int32_t m_nCorePartId = 0;
    double m_fCorePartQty = 0;
    // Filled by the loader from the list current at the detail.
    int32_t m_nListCurrency = 0;
    int32_t m_nListFlags = 0;
    COwnedPtr<CConfigurationTree> m_pConfigTree;  // may be none
    CTypedPtrArray<CPriceCostRule> m_rules;       // file order
    CTypedPtrArray<CPriceCostRelative> m_relatives;
};

// EXCHANGERATE, kept in the deployment settings' rate list.
class CExchangeRate : public CObject {
    DECLARE_DYNAMIC(CExchangeRate)
public:
    CExchangeRate();  // DATE now
    ~CExchangeRate() override = default;

    bool Exchange(CFileXML& file);
    // Entered on EXCHANGERATE, reads to /EXCHANGERATE.
    void Read(CFileXML& file);

    int32_t m_nSourceId = 0;  // the manufacturer of the lists it serves; 0 any
    int32_t m_nCurrFrom = 0;
    int32_t m_nCurrTo = 0;
    double m_fRate = 0;       // CURR_TO for one CURR_FROM
    CString m_strNote;
    int64_t m_tDate = 0;
};
