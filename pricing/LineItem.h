#pragma once
// A quote line: a part with its texts, quantity and amounts, the sub-lines that
// belong to it and the catalog part copies it stands for (its source parts),
// and the subtotal line that a display group adds under its lines.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CPart;
class CSite;
class CPriceListDetail;

// Kind codes of quote lines.
enum LineItemKind : int32_t {
    LINEKIND_EQUIPMENT = 1,
    LINEKIND_BONDED_CHILD = 2,
    LINEKIND_PART_LINE = 3,  // priced separately; bundle member; environment share
    LINEKIND_PLUGIN = 4,
    LINEKIND_ACCESSORY = 6,
    LINEKIND_SPARE = 7,
    LINEKIND_CABLE = 9,
    LINEKIND_CONNECTION_MATERIAL = 10,
    LINEKIND_MISC_PART = 11,
    LINEKIND_ADDON = 12,
    LINEKIND_INCLUDED_PART = 13,  // also factory integration
};

// Line flags.
constexpr uint32_t LINEFLAG_PRICE_INCLUDED = 0x2;  // with 0x4: an included line, no amounts of its own
constexpr uint32_t LINEFLAG_COST_INCLUDED = 0x4;
constexpr uint32_t LINEFLAG_INCLUDED = LINEFLAG_PRICE_INCLUDED | LINEFLAG_COST_INCLUDED;
constexpr uint32_t LINEFLAG_CONFIG_ERROR = 0x8;
constexpr uint32_t LINEFLAG_OPTIONAL = 0x10;
constexpr uint32_t LINEFLAG_NO_CORE_PRICING = 0x20;
constexpr uint32_t LINEFLAG_SECONDARY_PRODUCT = 0x80;  // details match the secondary owner's product
constexpr uint32_t LINEFLAG_NO_PRICE_DATA = 0x100;
constexpr uint32_t LINEFLAG_NO_COST_DATA = 0x200;
constexpr uint32_t LINEFLAG_REUSABLE = 0x800;
constexpr uint32_t LINEFLAG_REUSABLE_IN_TOP = 0x1000;
constexpr uint32_t LINEFLAG_NO_RATE = 0x2000;
constexpr uint32_t LINEFLAG_NOT_FOR_QUOTE = 0x4000;
constexpr uint32_t LINEFLAG_STATUS_ABOVE_OPTIONAL = 0x8000;
constexpr uint32_t LINEFLAG_KEEP_APART = 0x10000;  // a line of its own instead of a sub-line
constexpr uint32_t LINEFLAG_DROPPED = 0x20000;
constexpr uint32_t LINEFLAG_ADDON_MISSING = 0x40000;  // a required add-on is missing (also: needs a service)
constexpr uint32_t LINEFLAG_ADDON_PRESENT = 0x80000;  // a required add-on is present
// Kept for the callers of the first record.
constexpr uint32_t LINEFLAG_SUBLINE_STAYS = LINEFLAG_PRICE_INCLUDED;
constexpr uint32_t LINEFLAG_SUBLINE_KEPT = LINEFLAG_COST_INCLUDED;

// Change markers, set against an earlier list.
constexpr uint32_t LINEMARK_UNCHANGED = 0;
constexpr uint32_t LINEMARK_NEW = 0x10000;
constexpr uint32_t LINEMARK_QUANTITY_CHANGED = 0x20000;
constexpr uint32_t LINEMARK_MATCHED = 99;  // an earlier line already taken as partner

// Owner kinds: the class of the item owning the first source part.
constexpr int32_t LINEOWNER_NONE = 0;
constexpr int32_t LINEOWNER_EQUIPMENT = 1;
constexpr int32_t LINEOWNER_CONNECTION = 2;
constexpr int32_t LINEOWNER_MISC_PART = 3;

// Display-group flags of lines that display groups make.
constexpr uint32_t LINEGROUP_SUMMED = 0x8;
constexpr uint32_t LINEGROUP_OFFSET_A = 0x10;
constexpr uint32_t LINEGROUP_OFFSET_B = 0x1000;
constexpr uint32_t LINEGROUP_ICON_MASK = 0x448;
constexpr uint32_t LINEGROUP_CANT_ALLOCATE = 0x8000;
constexpr uint32_t LINEGROUP_ELLIPSIS = 0x10000;

// Options of GetColumnText.
constexpr uint32_t LINECOL_OPT_MARKER = 0x1;
constexpr uint32_t LINECOL_BEFORE_DISCOUNT = 0x2;
constexpr uint32_t LINECOL_NO_PLAIN_AMOUNTS = 0x4;
constexpr uint32_t LINECOL_GROUP_QUANTITY = 0x8;
constexpr uint32_t LINECOL_FLAT_DESCRIPTION = 0x10;
constexpr uint32_t LINECOL_REUSE_NOTES = 0x20;
constexpr uint32_t LINECOL_PLAIN_NUMBER = 0x40;
constexpr uint32_t LINECOL_REMOVE_TERM = 0x80;
constexpr uint32_t LINECOL_TERM_ONLY = 0x100;
constexpr uint32_t LINECOL_REMOVE_INCLUDED = 0x200;
constexpr uint32_t LINECOL_NO_SYMBOL = 0x400;

// IsEqual masks.
constexpr uint32_t LINEEQ_OWNER_KIND = 0x1;
constexpr uint32_t LINEEQ_KIND = 0x2;
constexpr uint32_t LINEEQ_CORE_PRICING = 0x4;
constexpr uint32_t LINEEQ_SUBLINES = 0x8;
constexpr uint32_t LINEEQ_TEXTS_ONLY = 0x10;
constexpr uint32_t LINEEQ_SECONDARY_OWNER = 0x20;
constexpr uint32_t LINEEQ_OWNER = 0x40;

constexpr int32_t PARTID_TRIGGER = 0x0CA19CA8;  // brings the automatic misc part
constexpr int32_t LINE_SOURCE_MARKER = 0x800001;

// Owned parts that lines which only read them share: one block for many parts,
// so sharing a part costs no allocation of its own. The parts go with the
// block, when the last line holding any of them goes.
class CSharedSourceParts {
public:
    CSharedSourceParts() = default;
    CSharedSourceParts(const CSharedSourceParts&) = delete;
    CSharedSourceParts& operator=(const CSharedSourceParts&) = delete;
    ~CSharedSourceParts();
    void Adopt(CPart* part) { m_parts.push_back(part); }
    void Reserve(size_t count) { m_parts.reserve(count); }
    size_t GetSize() const { return m_parts.size(); }

private:
    std::vector<CPart*> m_parts;
};

// A source part and whether its line owns (deletes) it. An owned part that
// lines which only read it share is held by the block m_pShared instead.
struct CLineSourcePart {
    CPart* m_pPart = nullptr;
    bool m_bOwned = false;
    std::shared_ptr<CSharedSourceParts> m_pShared;
};

class CLineItem : public CObject {
    DECLARE_DYNAMIC(CLineItem)
public:
    CLineItem() = default;
    // The line of one source part, which it owns; site none gives site id 0.
    CLineItem(CPart* sourcePart, const CSite* site, uint32_t extraFlags);
    // A deep copy: sub-lines (with both options) and source parts when asked.
    CLineItem(const CLineItem& other, bool copySubLines, bool copySourceParts);
    // A copy of the line without sub-lines and source parts, under another
    // part number and description.
    CLineItem(const CLineItem& other, const CString& partNumber, const CString& description);
    CLineItem(const CLineItem&) = delete;
    CLineItem& operator=(const CLineItem&) = delete;
    ~CLineItem() override;

    // Queries; withSubLines adds the same of every sub-line, recursively.
    double GetNetExtendedPrice(bool withSubLines) const;
    double GetExtendedCost(bool withSubLines) const;
    double GetDiscount(bool withSubLines) const;
    double GetExtraAmount(bool withSubLines) const;
    double GetQuantity(bool fromSources, bool allUnits) const;
    double GetUnitPrice(bool withSubLines, bool lessDiscount, bool forDisplay) const;
    double GetUnitCost(bool withSubLines, bool forDisplay) const;
    CPart* GetFirstSourcePart() const;
    // The owner of the first source part, or with secondary its secondary
    // owner; none without source parts.
    CObject* GetSourceOwner(bool secondary) const;
    int32_t GetSourceMarker() const;
    int32_t GetLifecycleStatus() const;
    bool ReferencesItem(const CObject* item, bool deep) const;
    CLineItem* FindByEquipmentId(int32_t equipmentId);
    bool ContainsTriggerPart() const;
    int32_t GetImageIndex() const;
    CString GetColumnText(int column, int32_t currency, uint32_t options, double amountOffset) const;
    bool IsEqual(const CLineItem& other, uint32_t mask) const;
    CString GetSubLineKey(double parentQuantity) const;
    // GetSubLineKey(parentQuantity) == other.GetSubLineKey(otherParentQuantity),
    // without making the texts.
    bool HasSameSubLineKey(double parentQuantity, const CLineItem& other, double otherParentQuantity) const;
    bool IsSameSiteScope(const CLineItem& other) const;

    // Changes. Each operation that absorbs a line deletes it.
    void Add(CLineItem* other, bool takeOwnerKind, bool consume);
    void MergeFrom(CLineItem* other);
    void AddSubLine(CLineItem* child, uint32_t mask);
    void CompareWithPrevious(const std::vector<CLineItem*>& previousLines);
    void SetLineNumber(int32_t number, int32_t position, const CString& parentText);
    // Returns the units the line could not give (rounded).
    double ConsumeQuantity(double units);
    // The source parts give up the units from the last part backwards, each
    // at most its quantity; with dropUsedUp a part other than the first that
    // is used up leaves the line.
    void GiveUpSourceUnits(double units, bool dropUsedUp);
    void ApplyCorePartText();
    void RollUpSubLines();

    // Appends a source part with its own ownership mark.
    void AddSourcePart(CPart* part, bool owned);
    // Appends another line's source part, shared with that line when it owns
    // it (a part not yet shared joins the block, made when there is none),
    // else as a copy of its own. Only for lines that never change their parts.
    void ShareSourcePart(CLineSourcePart& source, std::shared_ptr<CSharedSourceParts>& block);
    // A deep copy of the line and its sub-lines that shares their source parts
    // (as ShareSourcePart).
    CLineItem* CopySharingParts(std::shared_ptr<CSharedSourceParts>& block);
    CLineItem* CopySharingParts();

    int32_t m_nSiteId = 0;
    int32_t m_nLineNumber = 0;
    CString m_strLineNumber;
    int32_t m_nPartId = 0;
    CString m_strPartNumber;
    CString m_strDescription;
    CString m_strManufacturerName;
    int32_t m_nManufacturerId = 0;
    int32_t m_nProductTypeId = 0;
    int32_t m_nSubTypeId = 0;
    int32_t m_nTechTypeId = 0;
    int32_t m_nAccountGroup = 0;
    double m_fQuantity = 0;
    double m_fExtPrice = 0;
    double m_fPriceReduction = 0;
    double m_fExtCost = 0;
    double m_fDiscount = 0;
    double m_fGroupAmountA = 0;
    double m_fExtraAmount = 0;
    int32_t m_nOwnerKind = LINEOWNER_NONE;
    int32_t m_nKind = 0;  // LineItemKind
    uint32_t m_dwDisplayGroupFlags = 0;
    uint32_t m_dwFlags = 0;
    uint8_t m_bCorePartPricing = 0;
    int32_t m_nCorePricedPartId = 0;
    double m_fCorePartQty = 0;
    const CPriceListDetail* m_pCostDetail = nullptr;
    const CPriceListDetail* m_pPriceDetail = nullptr;
    uint8_t m_bOwnsSourceParts = 1;  // what the parts this line makes get
    CTypedPtrArray<CLineItem> m_subLines;
    std::vector<CLineSourcePart> m_sourceParts;
    double m_fGroupDiscount = 0;
    double m_fGroupAmountB = 0;
    int32_t m_nDisplayGroupId = 0;
    double m_fReuseQuantity = 0;
    uint32_t m_dwChangeMarker = LINEMARK_UNCHANGED;
    uint32_t m_dwSiteScope = 0;  // the per-site flag

private:
    // Sums the amounts of an absorbed line into this one.
    void SumAmounts(const CLineItem& other);
    void TakeSourceParts(CLineItem& other);
    void DeleteSourceParts();
    CString GetDescriptionText(uint32_t options) const;
    CString GetAmountText(int column, int32_t currency, uint32_t options, double amountOffset) const;
};

// Merges the equal lines of a list, sub-lines first; earlier lines collect the
// later equal ones.
void MergeLineItems(CTypedPtrArray<CLineItem>& lines);
// One step of it: the line (its sub-lines merged first) joins the first equal
// line of kept, the lines kept so far in list order, or is kept itself.
void MergeLineItemInto(std::vector<CLineItem*>& kept, CLineItem* line);
// Asks for the memory of an object that is about to be read. Kept out of the
// optimiser's view of its callers: a call that only asks for memory would
// otherwise count as doing nothing and be dropped.
[[gnu::noipa]] void ReadAheadMemory(const void* object, size_t size);
// A long list of lines is cold in memory by the time a later pass walks it,
// and each read waits on the one before: while the i-th line is worked on,
// this asks for the lines some places on, then their arrays of source parts,
// then their parts.
constexpr size_t kReadAheadParts = 2;  // the distance at which parts are asked for
void ReadAheadLines(const std::vector<CLineItem*>& lines, size_t i);
// Deletes every line of a list, reading ahead.
void DeleteLineItems(CTypedPtrArray<CLineItem>& lines);
// Numbers a quote's top lines 1, 2, 3 ... (their sub-lines n.1, n.2 ...); in
// client 125 also the configuration numbers, kept in the account group.
void NumberLineItems(CTypedPtrArray<CLineItem>& lines);

class CLineItemSummary : public CLineItem {
    DECLARE_DYNAMIC(CLineItemSummary)
public:
    CLineItemSummary() = default;
    ~CLineItemSummary() override = default;

    void AddLine(const CLineItem& line);
    void AddSummary(const CLineItemSummary& summary);

    CString m_strLabel;
    double m_fMinUnitPrice = 0;
    double m_fMaxUnitPrice = 0;
    double m_fMinUnitCost = 0;
    double m_fMaxUnitCost = 0;
    uint8_t m_bRangesSet = 0;

private:
    void MergeRanges(double minPrice, double maxPrice, double minCost, double maxCost);
};
