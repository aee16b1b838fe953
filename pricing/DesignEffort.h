#pragma once
// The quote header of a project (DESIGN): the commercial data of one quotation,
// its properties, team members, discounts, adjustments, quote-level misc parts
// and display groups, with the small questions the price engine and the rules
// ask of it; and the quotation it builds: priced, discounted, merged, grouped
// and numbered quote lines kept until the design changes.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"
#include "pricing/Discount.h"
#include "pricing/GroupDisplay.h"
#include "pricing/QuoteAdjustment.h"
#include "project/MiscPart.h"
#include "project/TeamMember.h"

class CContact;
class CFileXML;
class CLineItem;
class CSharedSourceParts;
struct CLineSourcePart;
class CPart;
class CProperty;
class CSite;

// TYPE
constexpr int32_t DESIGNTYPE_PROPOSAL = 0;
constexpr int32_t DESIGNTYPE_SALES_ORDER = 1;
constexpr int32_t DESIGNTYPE_CHANGE_ORDER = 2;

// DESIGN_FLAGS
constexpr uint32_t DESIGNFLAG_LABEL_FROM_TEMPLATE = 0x1;
constexpr uint32_t DESIGNFLAG_ADDON_CARRIERS = 0x8;
constexpr uint32_t DESIGNFLAG_MERGE_AFTER_CORE = 0x80000;  // bit 19
constexpr int kPriceModeShift = 16;        // bits 16-18
constexpr int kSecondPriceModeShift = 20;  // bits 20-22; 7 = as the first
constexpr uint32_t kPriceModeMask = 0x7;
// FLAG_COMP
constexpr uint32_t FLAGCOMP_ROLL_UP = 0x1;
constexpr uint32_t FLAGCOMP_ORDERING_PRICES = 0x20;

// QUOTEFLAGS
constexpr uint32_t QUOTEFLAG_LABEL_PENDING = 0x1;
constexpr uint32_t QUOTEFLAG_GROUPING_COLUMN = 0x800;
constexpr uint32_t QUOTEFLAG_SITES_APART = 0x1000;
constexpr uint32_t QUOTEFLAG_NO_INCLUDED_PARTS = 0x2000;
constexpr uint32_t QUOTEFLAG_NO_INCLUDED_LINES = 0x4000;
constexpr uint32_t QUOTEFLAG_NO_OPTIONAL = 0x8000;
constexpr int kGroupingShift = 16;  // bits 16-23: the grouping criterion
constexpr uint32_t kGroupingMask = 0xFF;
constexpr int kMergeModeShift = 28;  // bits 28-31
constexpr uint32_t QUOTEFLAG_MERGE_MODE_MASK = 0xF0000000;

// GetLineItems flags.
constexpr uint32_t QUOTELINES_PRICE_LINES = 0x1;  // the price lines of the last pricing
constexpr uint32_t QUOTELINES_QUOTE = 0x2;        // the quote lines
constexpr uint32_t QUOTELINES_NONE = 0x4;
constexpr uint32_t QUOTELINES_PART_LIST = 0x80;   // the control's part list asks; no effect here
constexpr uint32_t QUOTELINES_REPRICE = 0x100;    // stale first
constexpr uint32_t QUOTELINES_UNMERGED = 0x10000;

// Beyond these a pricing shows the wait cursor.
constexpr int kWaitCursorSites = 10;
constexpr int kWaitCursorRecords = 30;

// Contact flags.
constexpr int32_t DESIGNCONTACT_PRIMARY = 0x1;
constexpr int32_t DESIGNCONTACT_TECHNICAL = 0x2;

// Defaults of the fields written only when they differ from them.
constexpr uint32_t kDefaultVelkTsFlag = 194;
constexpr uint32_t kDefaultLastWall = 1;
constexpr uint32_t kDefaultLastObstacle = 1001;

// Project FILE_VERSIONs from which a read keeps DEF_ADDONS and leaves
// QUOTEFLAGS as written; version 0 is today's writer.
constexpr int32_t kFileVersionKeepsDefAddons = 0x40003;
constexpr int32_t kFileVersionSplitsIncludedFlags = 0x40005;

// PLISTARRAY id forms: a current id is manufacturer << 21 plus a 21-bit list
// number; an older one manufacturer << 16 plus a 16-bit number.
int32_t ToCurrentListId(int32_t id);
int32_t ToStoredListId(int32_t id);

class CDesignEffort : public CObject {
    DECLARE_DYNAMIC(CDesignEffort)
public:
    // The defaults of a new quote header, from the user record and the
    // deployment settings (or the application object without them).
    CDesignEffort();
    ~CDesignEffort() override;
    CDesignEffort(const CDesignEffort&) = delete;
    CDesignEffort& operator=(const CDesignEffort&) = delete;

    // The scalar fields.
    bool Exchange(CFileXML& file);
    // The whole DESIGN element, "DESIGN" to "/DESIGN"; the display-group root
    // is made first when missing.
    void Write(CFileXML& file);
    // Entered on DESIGN, reads to /DESIGN; both id lists are emptied first.
    void Read(CFileXML& file);

    // The first property with that id, or none.
    CProperty* FindProperty(int32_t propertyId) const;
    // A quote-level misc part of that part and quantity, marked as added by a rule.
    void AddMiscPart(int32_t partId, double quantity);
    // 1.0 for the quote's own currency; else the first deployment rate from
    // that currency to the quote's of the exact source, else of source 0
    // (source 0 asks for any); 0 when there is none.
    double GetExchangeRate(int32_t fromCurrency, int32_t sourceId) const;
    // Bits 16-18 of DESIGN_FLAGS; the second mode bits 20-22 unless they are 7.
    int GetPriceMode(bool second) const;
    // The VALUE of the adjustments whose FLAGS share a bit with the mask.
    double SumAdjustments(int32_t mask) const;
    // The design-group id of a source part's owner: an equipment's top-level
    // item's, a misc part's (through its site's design set when bonded), a
    // connection's GROUPID, a spare or accessory's DESGRPID; else 0.
    int32_t GetPartGroupId(const CPart& part) const;
    // The grouping criterion's name, "[none]" for other values.
    CString GetGroupingName() const;
    // The quote's root, made on first use: a copy of the deployment's default
    // root when GRPDISPID is 0, else an empty root.
    CGroupDisplay* GetDisplayGroupRoot();
    // The merge mode of QUOTEFLAGS (bits 28-31).
    uint32_t GetMergeMode() const { return m_dwQuoteFlags >> kMergeModeShift; }
    uint32_t GetGroupingCriterion() const { return (m_dwQuoteFlags >> kGroupingShift) & kGroupingMask; }

    // ---- the quotation ----
    // The quote lines (QUOTELINES_*), priced again when stale and rebuilt when
    // the stamp differs. While a pricing runs (a box it shows pumps messages)
    // the list is returned as it stands.
    CTypedPtrArray<CLineItem>* GetLineItems(uint32_t flags);
    // Prices every quoted part of every site and builds the sites' quote lists.
    void PriceQuote(uint32_t flags);
    // Whether a built line's parts go into the quote.
    bool IsLineQuoted(const CLineItem& line) const;
    // The site's quote list from its built lines and the priced lines.
    void BuildSiteLines(CSite* site, bool severalSites);
    // Gives the priced amounts of a built line's parts (and its sub-lines') to
    // the quote lines of target, under parent when one is given.
    void DistributePricedLines(CSite* site, CLineItem* parent, CLineItem* line, CTypedPtrArray<CLineItem>& target);
    // The next price line holding the part (or a copy of it), after the one
    // its last search found; none when no more.
    CLineItem* FindLineBySourcePart(const CPart* part);
    // The same over the cost lines.
    CLineItem* FindCostLineBySourcePart(const CPart* part);
    // Replaces the generated discount and adjustment groups.
    void RebuildDisplayGroups();
    void AddLineToGroupSummary(const CLineItem& line);
    // The line's discounts (not the quote-level ones) from zero.
    void ApplyLineDiscounts(CLineItem& line);
    // The quote-level discounts (RANGETYPE 1 to 4), each over its matching
    // price lines taken together; they show only through their groups.
    void ApplyQuoteDiscounts();
    // The amount of a discount line of the display groups.
    double GetGroupDiscountAmount(CGroupDisplay* group, CGroupDisplay* totals, const CTypedPtrArray<CLineItem>& lines);

    int32_t m_nDesignId = 0;
    int32_t m_nProjectId = 0;  // the header's SYSTEMID; not stored
    int32_t m_nType = DESIGNTYPE_PROPOSAL;
    int32_t m_nStatus = 0;
    int32_t m_nCustomer = -1;
    int32_t m_nContact = 0;
    int32_t m_nContactOrg = -1;
    int64_t m_tAsOfDate = 0;
    int32_t m_nGrpDispId = 0;
    uint32_t m_dwFlagSumm = 0;
    uint32_t m_dwFlagComp = 0;  // FLAGCOMP_*
    uint32_t m_dwFlagQuote = 0;
    uint32_t m_dwFlagDesign = 0;
    uint32_t m_dwFlagEl = 0;
    uint32_t m_dwFlagWt = 0;
    uint32_t m_dwApprovedItems = 0;
    uint32_t m_dwDesignFlags = 0;  // DESIGNFLAG_* and the pricing modes
    int32_t m_nSiteId = 0;         // MASTERSITE
    CString m_strLabel;
    CString m_strRev;
    int32_t m_nBillToContact = 0;
    int32_t m_nBillToContOrg = -1;
    int32_t m_nShipToContact = 0;
    int32_t m_nShipToContOrg = -1;
    int32_t m_nShipToAddress = 0;
    int32_t m_nShipToAddrOrg = -1;
    int32_t m_nTaxMode = -1;
    int32_t m_nTaxAuth = 0;
    double m_fTaxRate = 0;
    int32_t m_nCurrency = 0;  // ISO 4217 numeric code
    int32_t m_nTermType = 0;
    int32_t m_nExpDays = 0;
    CString m_strPayment;
    CString m_strDelivery;
    CString m_strShipping;
    int32_t m_nShipMode = -1;
    double m_fShipCharge = 0;
    CString m_strComment;
    uint32_t m_dwQuoteFlags = 0;  // QUOTEFLAG_*, the grouping and the merge mode
    CString m_strDefAddons;
    CString m_strPrintDocs;
    uint32_t m_dwVelkTsFlag = kDefaultVelkTsFlag;
    CString m_strVelkTsData;
    CString m_strVelkTsDisc;
    int32_t m_nOwnerUserId = 0;
    int32_t m_nOwnerGroupId = 0;
    std::vector<int32_t> m_priceListIds;  // PLISTARRAY, current id forms
    std::vector<int32_t> m_costListIds;   // CLISTARRAY
    uint32_t m_dwLastWall = kDefaultLastWall;
    uint32_t m_dwLastObstacle = kDefaultLastObstacle;
    int32_t m_nLastSpareId = 0;
    int32_t m_nLastAddonId = 0;
    CString m_strHiddenAddons;

    CTypedPtrArray<CProperty> m_properties;
    CTypedPtrArray<CTeamMember> m_teamMembers;
    CTypedPtrArray<CDiscount> m_discounts;
    CTypedPtrArray<CQuoteAdjustment> m_adjustments;
    CTypedPtrArray<CMiscPart> m_miscParts;
    CTypedPtrArray<CContact> m_contacts;  // flags DESIGNCONTACT_*; the rule scope's, not stored here

    // Runtime, not stored.
    COwnedPtr<CGroupDisplay> m_pDisplayGroupRoot;  // see GetDisplayGroupRoot
    CTypedPtrArray<CLineItem> m_priceLines;  // of the last pricing
    CTypedPtrArray<CLineItem> m_costLines;
    CTypedPtrArray<CLineItem> m_quoteLines;  // what GetLineItems returns
    CTypedPtrArray<CLineItem> m_groupLines;  // the display groups' heading and total summaries
    // Negative (or 0) while the pricing is stale; the first request prices.
    int32_t m_nLineChangeCount = 0;
    int32_t m_nLineListStamp = 0;  // the counter the quote line list was made for
    double m_fCostTotal = 0;
    double m_fPriceTotal = 0;
    double m_fPriceReductionTotal = 0;
    double m_fDiscountTotal = 0;
    double m_fDiscountGroupTotal = 0;  // set while the display groups emit
    double m_fExtraAmountTotal = 0;    // likewise
    double m_fAdjustmentsTotal1 = 0;   // adjustments of FLAGS 0x1
    double m_fShippingCharge = 0;
    double m_fAdjustmentsTotal2 = 0;   // adjustments of FLAGS 0x2
    uint8_t m_bSecondMode = 0;         // of the last pricing
    int m_nSitesWithLines = 0;         // of the last pricing

private:
    // The lines of a list by source part, with a share cursor per part: an
    // open-addressed table over the parts, their shares in list order.
    struct SourceSlot {
        const CPart* part = nullptr;  // none: a free slot
        uint32_t first = 0;           // the part's shares in shares
        uint32_t count = 0;
        uint32_t cursor = 0;
        uint32_t pass = 0;  // the cursor counts from 0 in any other pass
    };
    struct SourceIndex {
        std::vector<SourceSlot> slots;  // a power of two, at most half full
        std::vector<std::pair<CLineItem*, uint32_t>> shares;  // a line and the position of the source part
        uint32_t pass = 1;  // a new pass restarts every cursor
        const CTypedPtrArray<CLineItem>* list = nullptr;
        uint64_t revision = 0;
        bool built = false;
    };
    // The next line of the index holding the part, with the source part that holds it.
    static std::pair<CLineItem*, CLineSourcePart*> NextShare(SourceIndex& index, const CTypedPtrArray<CLineItem>& list,
                                                             const CPart* part);
    // One share of the line's source part to its quote line (last); false when no more.
    bool DistributeShare(CSite* site, CLineItem*& parent, CLineItem& line, CLineSourcePart& source,
                         CTypedPtrArray<CLineItem>& target, CLineItem*& last);
    void DeleteQuoteLists();
    // Asks for the memory the distribution of the built lines after the i-th will read.
    void ReadAheadDistribution(const CTypedPtrArray<CLineItem>& built, int i) const;

    SourceIndex m_priceIndex;
    SourceIndex m_costIndex;
    // The parts the quote lines of the last pricing share with the lines they come from.
    std::shared_ptr<CSharedSourceParts> m_pSharedParts;
    bool m_bPricing = false;  // a pricing runs; nested requests take the list as it stands

    // PLISTARRAY (written in the stored id forms; read with PRICELISTID, each id
    // joining unless present) and CLISTARRAY.
    bool ExchangeListIds(CFileXML& file);
};
