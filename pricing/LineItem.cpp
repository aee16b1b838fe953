/*
 * Implements the lines of a quote. Each line is a node of a tree that holds amounts, texts,
 * sub-lines and the parts it was made from, with a mark on each part saying whether the line must
 * delete it. A line starts from one part, is hung under a parent by AddSubLine or joined to equal
 * lines by MergeLineItems, and is then numbered and turned into cell texts. Merging rests on
 * IsEqual and on a per-unit comparison of sub-lines, and it deletes the line that was merged in,
 * so callers must drop their pointer to it. Application state such as the current document,
 * deployment flags, price cache and product set is read through theApp, and most of it may be
 * absent.
 */
#include "pricing/LineItem.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "catalog/Addon.h"
#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/Money.h"
#include "foundation/NumberUtil.h"
#include "foundation/Support.h"
#include "foundation/Tolerance.h"
#include "pricing/DesignEffort.h"
#include "pricing/PriceCostCache.h"
#include "pricing/PriceList.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/MiscPart.h"
#include "project/Site.h"
#include "project/VoklaDoc.h"
#include "rules/MetaDataManager.h"

IMPLEMENT_DYNAMIC(CLineItem, CObject)
IMPLEMENT_DYNAMIC(CLineItemSummary, CLineItem)

namespace {

constexpr int32_t kClientVelk = 101;
constexpr uint32_t kVelkFlattenedSubLines = 0x80000;  // VELK_TS_FLAG bit
constexpr uint32_t kMiscPartIconFlag = 0x10000000;

// Icons of the quote's image list.
constexpr int32_t ICON_NONE = 0;
constexpr int32_t ICON_SOURCE_MARKER = 95;
constexpr int32_t ICON_MISC_FLAGGED = 96;
constexpr int32_t ICON_MISC = 62;
constexpr int32_t ICON_ADDON_VELK = 84;
constexpr int32_t ICON_ADDON = 61;
constexpr int32_t ICON_SPARE = 85;
constexpr int32_t ICON_REUSED = 67;
constexpr int32_t ICON_CONFIG_ERROR = 50;
constexpr int32_t ICON_PLACEHOLDER = 20;
constexpr int32_t ICON_OPTIONAL = 22;

// The line constructor puts this prefix in front of a description and GetDescriptionText removes
// it by exact match, so both have to use this one constant.
const wchar_t kIncludedPrefix[] = L"  INCLUDED: ";
const wchar_t kTermStart[] = L" [ Term: ";
const wchar_t kTermEnd[] = L" ]";

// Half away from zero, held inside the 32-bit range (infinity and NaN give a
// bound or 0 rather than an undefined conversion).
int32_t SafeRoundToInt(double v) {
    // NaN has to be caught first: it fails both range comparisons below and would otherwise reach
    // the cast.
    if (std::isnan(v)) return 0;
    const double r = RoundHalfAway(v);
    // The bounds are compared as doubles before the cast, so 3e9 gives 2147483647.
    if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// Without a deployment every flag reads as off.
bool DeploymentFlag(uint32_t flag) { return theApp.m_pDeployment && (theApp.m_pDeployment->m_dwFlags & flag); }

const CDesignEffort* CurrentQuoteHeader() { return theApp.m_pDoc ? theApp.m_pDoc->m_pCurrentDesign : nullptr; }

// Without a price cache every detail amounts to 0 instead of failing.
double DetailAmount(double quantity, const CPriceListDetail* detail) {
    return theApp.m_pPriceCostCache ? theApp.m_pPriceCostCache->GetDetailAmount(quantity, detail) : 0.0;
}

// The whole mask has to be set; a value with only some of its bits does not count as included.
bool IsIncluded(uint32_t flags) { return (flags & LINEFLAG_INCLUDED) == LINEFLAG_INCLUDED; }

CString CroppedNumber(const wchar_t* format, double value) {
    CString text;
    text.Format(format, value);
    CropTrailingZerosString(text);
    return text;
}

// The lines of a flattened list and the line whose sub-line array holds each.
struct CPlacedLine {
    CLineItem* m_pLine;
    CLineItem* m_pParent;
};

// Walks depth first and lists a line before its sub-lines, which is the order AddSubLine counts
// its positions in when the list is flattened.
void CollectPlaced(CLineItem* parent, std::vector<CPlacedLine>& list) {
    for (CLineItem* sub : parent->m_subLines) {
        list.push_back({sub, parent});
        CollectPlaced(sub, list);
    }
}

// A line's own value, with the sub-lines' recursively when asked.
template <class Own>
double SumTree(const CLineItem& line, bool withSubLines, Own own) {
    // The getter reads one line only; the recursion here adds the rest of the tree, so a getter
    // must not itself include sub-lines or they would count twice.
    double v = own(line);
    if (withSubLines)
        for (const CLineItem* sub : line.m_subLines) v += SumTree(*sub, true, own);
    return v;
}

}  // namespace

// --- construction ---

CLineItem::CLineItem(CPart* sourcePart, const CSite* site, uint32_t extraFlags) {
    m_nSiteId = site ? site->m_nSiteId : 0;
    // A null part leaves a line that has only its site id; everything else keeps its defaults.
    if (!sourcePart) return;
    // The site id is also written back into the part, which is why the part is not const.
    sourcePart->m_nLineSiteId = m_nSiteId;
    m_nPartId = sourcePart->m_nPartId;
    m_strPartNumber = sourcePart->m_strPartNumber;
    m_strDescription = sourcePart->m_strDescription;
    m_strManufacturerName = sourcePart->GetManufacturerName();
    m_nManufacturerId = sourcePart->m_nManufacturerId;
    m_nProductTypeId = sourcePart->m_nProductTypeId;
    m_nSubTypeId = sourcePart->m_nSubTypeId;
    m_nTechTypeId = sourcePart->m_nTechTypeId;
    m_fQuantity = sourcePart->m_fLineQuantity;
    m_fExtPrice = sourcePart->m_fPrice;
    m_fExtCost = sourcePart->m_fCost;
    m_nKind = sourcePart->m_nLineKind;
    m_dwFlags = sourcePart->m_dwLineFlags | extraFlags;
    // Only these two kinds get the visible prefix; other included lines carry just the flag.
    if ((m_nKind == LINEKIND_PART_LINE || m_nKind == LINEKIND_INCLUDED_PART) && IsIncluded(m_dwFlags))
        m_strDescription = CString(kIncludedPrefix) + sourcePart->m_strDescription;
    // The ownership mark decides whether the destructor deletes the part, so it must match who
    // really owns it.
    AddSourcePart(sourcePart, m_bOwnsSourceParts != 0);
    // The first matching type wins. A null owner fails all three casts and leaves the owner kind
    // at its default.
    CObject* owner = sourcePart->m_pLineOwner;
    if (dynamic_cast<CEquipment*>(owner))
        m_nOwnerKind = LINEOWNER_EQUIPMENT;
    else if (dynamic_cast<CConnection*>(owner))
        m_nOwnerKind = LINEOWNER_CONNECTION;
    else if (dynamic_cast<CMiscPart*>(owner))
        m_nOwnerKind = LINEOWNER_MISC_PART;
}

// Copies the fields of a line but gives it the two texts passed in. Source parts and sub-lines are
// not copied, so the result holds none until a caller adds them. The cost and price details are
// copied as pointers, so both lines refer to the same detail objects.
CLineItem::CLineItem(const CLineItem& o, const CString& partNumber, const CString& description)
    : CObject(),
      m_nSiteId(o.m_nSiteId),
      m_nLineNumber(o.m_nLineNumber),
      m_strLineNumber(o.m_strLineNumber),
      m_nPartId(o.m_nPartId),
      m_strPartNumber(partNumber),
      m_strDescription(description),
      m_strManufacturerName(o.m_strManufacturerName),
      m_nManufacturerId(o.m_nManufacturerId),
      m_nProductTypeId(o.m_nProductTypeId),
      m_nSubTypeId(o.m_nSubTypeId),
      m_nTechTypeId(o.m_nTechTypeId),
      m_nAccountGroup(o.m_nAccountGroup),
      m_fQuantity(o.m_fQuantity),
      m_fExtPrice(o.m_fExtPrice),
      m_fPriceReduction(o.m_fPriceReduction),
      m_fExtCost(o.m_fExtCost),
      m_fDiscount(o.m_fDiscount),
      m_fGroupAmountA(o.m_fGroupAmountA),
      m_fExtraAmount(o.m_fExtraAmount),
      m_nOwnerKind(o.m_nOwnerKind),
      m_nKind(o.m_nKind),
      m_dwDisplayGroupFlags(o.m_dwDisplayGroupFlags),
      m_dwFlags(o.m_dwFlags),
      m_bCorePartPricing(o.m_bCorePartPricing),
      m_nCorePricedPartId(o.m_nCorePricedPartId),
      m_fCorePartQty(o.m_fCorePartQty),
      m_pCostDetail(o.m_pCostDetail),
      m_pPriceDetail(o.m_pPriceDetail),
      m_bOwnsSourceParts(o.m_sourceParts.empty() ? 0 : 1),
      m_fGroupDiscount(o.m_fGroupDiscount),
      m_fGroupAmountB(o.m_fGroupAmountB),
      m_nDisplayGroupId(o.m_nDisplayGroupId),
      m_fReuseQuantity(o.m_fReuseQuantity),
      m_dwChangeMarker(o.m_dwChangeMarker),
      m_dwSiteScope(o.m_dwSiteScope) {}

CLineItem::CLineItem(const CLineItem& o, bool copySubLines, bool copySourceParts)
    : CLineItem(o, o.m_strPartNumber, o.m_strDescription) {
    // Sub-lines are copied in full, with their own parts, whatever copySourceParts says; that
    // argument concerns this line alone.
    if (copySubLines)
        for (const CLineItem* sub : o.m_subLines) m_subLines.Add(new CLineItem(*sub, true, true));
    if (copySourceParts) {
        m_sourceParts.reserve(o.m_sourceParts.size());
        // Each part is cloned and owned by the copy, even where the original only borrowed or
        // shared it, so the two lines can be deleted in either order.
        for (const CLineSourcePart& source : o.m_sourceParts)
            if (source.m_pPart) m_sourceParts.push_back({new CPart(*source.m_pPart), true, nullptr});
    }
}

// Source parts are plain pointers with an ownership mark, so clearing the vector alone would not
// free them.
CLineItem::~CLineItem() { DeleteSourceParts(); }

namespace {

// Ends the line's hold on a source part: a shared part goes with its last holder.
void Release(CLineSourcePart& source) {
    // A shared part belongs to its block, whose destructor deletes all adopted parts once the last
    // entry pointing to the block is gone. Deleting it here as well would free it twice.
    if (source.m_bOwned && !source.m_pShared) delete source.m_pPart;
}

}  // namespace

// Releases first and clears afterwards. Clearing drops the references to shared blocks, and it
// keeps a later call or the destructor from releasing the same parts again.
void CLineItem::DeleteSourceParts() {
    for (CLineSourcePart& source : m_sourceParts) Release(source);
    m_sourceParts.clear();
}

// With owned set, the line takes over deleting the part, so the same pointer must not be passed as
// owned to a second line. A null part is ignored.
void CLineItem::AddSourcePart(CPart* part, bool owned) {
    if (part) m_sourceParts.push_back({part, owned, nullptr});
}

void ReadAheadMemory(const void* object, size_t size) {
    if (!object) return;
    const char* p = static_cast<const char*>(object);
    // One hint per 64-byte step: an object of 200 bytes gets four, at offsets 0, 64, 128 and 192.
    // These are only hints, so they change timing and not results.
    for (size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(p + offset);
}

void ReadAheadLines(const std::vector<CLineItem*>& lines, size_t i) {
    constexpr size_t kLine = 4 * kReadAheadParts, kArray = 2 * kReadAheadParts;
    const size_t n = lines.size();
    if (i + kLine < n) ReadAheadMemory(lines[i + kLine], sizeof(CLineItem));
    if (i + kArray < n) {
        const std::vector<CLineSourcePart>& sources = lines[i + kArray]->m_sourceParts;
        if (!sources.empty()) ReadAheadMemory(sources.data(), sources.size() * sizeof(CLineSourcePart));
    }
    if (i + kReadAheadParts < n)
        for (const CLineSourcePart& source : lines[i + kReadAheadParts]->m_sourceParts)
            ReadAheadMemory(source.m_pPart, sizeof(CPart));
}

CSharedSourceParts::~CSharedSourceParts() {
    // The part pointers already lie side by side in this vector, so a single stage of read-ahead
    // is enough here.
    constexpr size_t kAhead = 4 * kReadAheadParts;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (i + kAhead < m_parts.size()) ReadAheadMemory(m_parts[i + kAhead], sizeof(CPart));
        delete m_parts[i];
    }
}

void DeleteLineItems(CTypedPtrArray<CLineItem>& lines) {
    // The array gives up its pointers before any line is deleted, so it never holds one to a freed
    // line.
    const std::vector<CLineItem*> doomed = lines.DetachAll();
    for (size_t i = 0; i < doomed.size(); ++i) {
        ReadAheadLines(doomed, i);
        delete doomed[i];
    }
}

// Gives this line an entry for a part that another line's entry already holds. The source entry is
// not const because an owned part that was not shared before becomes shared on both sides.
void CLineItem::ShareSourcePart(CLineSourcePart& source, std::shared_ptr<CSharedSourceParts>& block) {
    if (!source.m_pPart) return;
    if (!source.m_bOwned) {
        // Its owner is unknown here, so its lifetime is too.
        m_sourceParts.push_back({new CPart(*source.m_pPart), true, nullptr});
        return;
    }
    // The first sharing moves ownership from the entry to the block, and both entries then point
    // to that block. A part that is already shared keeps its earlier block, since adopting it
    // again would delete it twice.
    if (!source.m_pShared) {
        // The block is made only when a part needs it, so a tree without owned parts allocates
        // none.
        if (!block) block = std::make_shared<CSharedSourceParts>();
        block->Adopt(source.m_pPart);
        source.m_pShared = block;
    }
    m_sourceParts.push_back({source.m_pPart, true, source.m_pShared});
}

// Copies the tree while pointing to the same part objects wherever they are owned. One block
// serves the whole tree, so its parts live until the last line holding any of them is gone. Since
// the parts are common to both trees, a change to one, such as the quantities GiveUpSourceUnits
// lowers, is seen from both.
CLineItem* CLineItem::CopySharingParts(std::shared_ptr<CSharedSourceParts>& block) {
    // Only the fields are copied here; sub-lines and parts follow below, where they can share the
    // block.
    auto* copy = new CLineItem(*this, false, false);
    for (CLineItem* sub : m_subLines) copy->m_subLines.Add(sub->CopySharingParts(block));
    copy->m_sourceParts.reserve(m_sourceParts.size());
    for (CLineSourcePart& source : m_sourceParts) copy->ShareSourcePart(source, block);
    return copy;
}

CLineItem* CLineItem::CopySharingParts() {
    std::shared_ptr<CSharedSourceParts> block;
    return CopySharingParts(block);
}

void CLineItem::TakeSourceParts(CLineItem& other) {
    // Each part keeps its own mark, so no part gains a second owner or loses its only one.
    m_sourceParts.insert(m_sourceParts.end(), std::make_move_iterator(other.m_sourceParts.begin()),
                         std::make_move_iterator(other.m_sourceParts.end()));
    // Moving an entry leaves its raw pointer and ownership mark behind, so without this the other
    // line would still delete parts that now belong here.
    other.m_sourceParts.clear();
}

// --- queries ---

double CLineItem::GetNetExtendedPrice(bool withSubLines) const {
    // The reduction is taken off but the discount is not: an extended price of 100 with a
    // reduction of 10 gives 90, whatever the discount.
    return SumTree(*this, withSubLines, [](const CLineItem& l) { return l.m_fExtPrice - l.m_fPriceReduction; });
}

double CLineItem::GetExtendedCost(bool withSubLines) const {
    return SumTree(*this, withSubLines, [](const CLineItem& l) { return l.m_fExtCost; });
}

double CLineItem::GetDiscount(bool withSubLines) const {
    return SumTree(*this, withSubLines, [](const CLineItem& l) { return l.m_fDiscount; });
}

double CLineItem::GetExtraAmount(bool withSubLines) const {
    return SumTree(*this, withSubLines, [](const CLineItem& l) { return l.m_fExtraAmount; });
}

// Returns the stored quantity, or recounts it from the source parts of the whole tree. With
// allUnits the parts' line quantities are summed: parts of 2 and 3 and a sub-line part of 1 give
// 6. Without it only parts that have a measure count, by their measure value and not multiplied by
// their quantity.
double CLineItem::GetQuantity(bool fromSources, bool allUnits) const {
    if (!fromSources) return m_fQuantity;
    double v = 0;
    for (const CLineSourcePart& source : m_sourceParts) {
        if (allUnits)
            v += source.m_pPart->m_fLineQuantity;
        else if (source.m_pPart->GetMeasureKind() != 0)
            v += source.m_pPart->m_fMeasureValue;
    }
    for (const CLineItem* sub : m_subLines) v += sub->GetQuantity(true, allUnits);
    return v;
}

double CLineItem::GetUnitPrice(bool withSubLines, bool lessDiscount, bool forDisplay) const {
    // The display cases come before the quantity test, so a percentage or optional line can still
    // show its rate when it has no units.
    if (forDisplay) {
        if (m_pPriceDetail && (m_pPriceDetail->m_dwFlags & PRICEDETAIL_PERCENTAGE))
            return DetailAmount(1, m_pPriceDetail);
        if ((m_dwFlags & LINEFLAG_OPTIONAL) && DeploymentFlag(DEPLOY_OPTIONAL_AS_ZERO)) {
            const CPart* p = GetFirstSourcePart();
            // A custom part without a price detail has nothing to look up, so its own price is
            // used.
            if (!m_pPriceDetail && p && p->IsCustomPart()) return p->m_fPrice;
            // A part sold by measure is priced for its measure value; others are priced for one
            // unit.
            if (p && p->GetMeasureKind() != 0) return DetailAmount(p->m_fMeasureValue, m_pPriceDetail);
            return DetailAmount(1, m_pPriceDetail);
        }
    }
    // Zero, nearly zero and negative quantities give 0 instead of a meaningless division.
    if (m_fQuantity <= 0 || IsZero(m_fQuantity)) return 0;
    double amount = GetNetExtendedPrice(withSubLines);
    if (lessDiscount) amount -= GetDiscount(withSubLines);
    // With sub-lines included, their amounts are still spread over this line's own quantity. A net
    // price of 90 and a discount of 18 over 4 units give 22.5, or 18 when the discount is taken
    // off.
    return amount / m_fQuantity;
}

double CLineItem::GetUnitCost(bool withSubLines, bool forDisplay) const {
    // Here the quantity test comes before the display case, so a line without units has a unit
    // cost of 0 even for display.
    if (m_fQuantity <= 0 || IsZero(m_fQuantity)) return 0;
    if (forDisplay && (m_dwFlags & LINEFLAG_OPTIONAL) && DeploymentFlag(DEPLOY_OPTIONAL_AS_ZERO))
        return DetailAmount(1, m_pCostDetail);
    return GetExtendedCost(withSubLines) / m_fQuantity;
}

CPart* CLineItem::GetFirstSourcePart() const { return m_sourceParts.empty() ? nullptr : m_sourceParts.front().m_pPart; }

// The first source part speaks for the whole line; parts gathered later by merging are not asked.
// A line without parts has no owner.
CObject* CLineItem::GetSourceOwner(bool secondary) const {
    const CPart* p = GetFirstSourcePart();
    if (!p) return nullptr;
    return secondary ? static_cast<CObject*>(p->m_pLineSecondaryOwner) : p->m_pLineOwner;
}

int32_t CLineItem::GetSourceMarker() const {
    const CPart* p = GetFirstSourcePart();
    return p && (p->m_dwPartFlags & PARTFLAG_SOURCE_MARKER) ? LINE_SOURCE_MARKER : 0;
}

int32_t CLineItem::GetLifecycleStatus() const {
    CPart* p = GetFirstSourcePart();
    if (!p) return 0;
    // A line priced through another part takes its status from that part, looked up by its id.
    // Otherwise the status stored on the first source part is used.
    if (m_nCorePricedPartId != 0 && m_nCorePricedPartId != m_nPartId)
        return theApp.m_metaDataManager.GetItemStatus(META_PLACE_PART, p->m_pLineSecondaryOwner, m_nCorePricedPartId, 0,
                                                      0, nullptr);
    return p->m_nMetaStatus;
}

// The shallow search looks only at the primary owners of this line's own parts. The deep one adds
// their secondary owners and all sub-lines.
bool CLineItem::ReferencesItem(const CObject* item, bool deep) const {
    for (const CLineSourcePart& source : m_sourceParts) {
        if (source.m_pPart->m_pLineOwner == item) return true;
        if (deep && static_cast<const CObject*>(source.m_pPart->m_pLineSecondaryOwner) == item) return true;
    }
    if (deep)
        for (const CLineItem* sub : m_subLines)
            if (sub->ReferencesItem(item, true)) return true;
    return false;
}

CLineItem* CLineItem::FindByEquipmentId(int32_t equipmentId) {
    const auto* item = dynamic_cast<const CEquipment*>(GetSourceOwner(true));
    // A line without an equipment owner counts as id 0, so a search for 0 returns the first such
    // line. The line itself is tried before its sub-lines.
    if ((item ? item->m_nEquipmentId : 0) == equipmentId) return this;
    for (CLineItem* sub : m_subLines)
        if (CLineItem* found = sub->FindByEquipmentId(equipmentId)) return found;
    return nullptr;
}

bool CLineItem::ContainsTriggerPart() const {
    // Every source part is checked, not only the first, because a merged line holds the parts of
    // several lines.
    for (const CLineSourcePart& source : m_sourceParts)
        if (source.m_pPart->m_nPartId == PARTID_TRIGGER) return true;
    for (const CLineItem* sub : m_subLines)
        if (sub->ContainsTriggerPart()) return true;
    return false;
}

// Chooses a base icon from the source and kind of the line, then lets its state override it. The
// overrides are tested in order of priority: configuration error, placeholder price, optional,
// lifecycle status.
int32_t CLineItem::GetImageIndex() const {
    // A group row without any icon bit shows nothing, so the line's own state is not looked at.
    if (m_dwDisplayGroupFlags != 0 && (m_dwDisplayGroupFlags & LINEGROUP_ICON_MASK) == 0) return ICON_NONE;
    int32_t base = ICON_NONE;
    if (GetSourceMarker() != 0) {
        base = ICON_SOURCE_MARKER;
    } else if (m_nKind == LINEKIND_MISC_PART) {
        const auto* misc = dynamic_cast<const CMiscPart*>(GetSourceOwner(false));
        base = misc && (misc->m_dwFlags & kMiscPartIconFlag) ? ICON_MISC_FLAGGED : ICON_MISC;
    } else if (m_nKind == LINEKIND_ADDON) {
        base = theApp.m_nClientId == kClientVelk ? ICON_ADDON_VELK : ICON_ADDON;
    } else if (m_nKind == LINEKIND_SPARE) {
        base = ICON_SPARE;
    } else if (m_fReuseQuantity > 0 && !IsZero(m_fReuseQuantity)) {
        base = ICON_REUSED;
    }
    if (m_dwFlags & LINEFLAG_CONFIG_ERROR) return ICON_CONFIG_ERROR;
    if (m_pPriceDetail && (m_pPriceDetail->m_dwFlags & PRICEDETAIL_PLACEHOLDER)) return ICON_PLACEHOLDER;
    if (m_dwFlags & LINEFLAG_OPTIONAL) return ICON_OPTIONAL;
    if (const int32_t status = GetLifecycleStatus()) return GetStatusIconIndex(status);
    return base;
}

// --- cell texts ---

CString CLineItem::GetColumnText(int column, int32_t currency, uint32_t options, double amountOffset) const {
    // A group row shows few columns: column 15 always, and for summed rows also 12 and 13 unless
    // plain amounts are switched off, and 7 when the group quantity is asked for. The rest,
    // description included, stay blank.
    if (m_dwDisplayGroupFlags != 0) {
        const bool summed = (m_dwDisplayGroupFlags & LINEGROUP_SUMMED) != 0;
        bool shown = column == 15;
        if (summed) {
            shown = shown || ((column == 12 || column == 13) && !(options & LINECOL_NO_PLAIN_AMOUNTS)) ||
                    (column == 7 && (options & LINECOL_GROUP_QUANTITY));
        } else {
            // Without this, column 15 of a row that is not summed could show the amount before
            // discount; it is meant to be net of it here.
            options &= ~LINECOL_BEFORE_DISCOUNT;
        }
        if (!shown) return CString();
    }
    CString text;
    switch (column) {
    case 1:
        text = m_strLineNumber;
        // An optional line numbered 3.2 reads 3.2opt.
        if ((options & LINECOL_OPT_MARKER) && (m_dwFlags & LINEFLAG_OPTIONAL)) text += L"opt";
        return text;
    case 2: return (m_dwFlags & LINEFLAG_OPTIONAL) ? CString(L"Optional") : CString(L"Proposed");
    case 3: return m_strPartNumber;
    case 4: return GetDescriptionText(options);
    case 5: return m_strManufacturerName;
    case 7: return CroppedNumber(L"%.3f", m_fQuantity);
    case 20: text.Format(L"%d", m_nPartId); return text;
    case 21: text.Format(L"%d", m_nManufacturerId); return text;
    case 22:
        // The site column: a merged line of several sites has none.
        if (m_nSiteId != 0 && theApp.m_pDoc)
            if (const CSite* site = theApp.m_pDoc->FindSiteById(m_nSiteId)) return site->m_strName;
        return CString();
    default: return GetAmountText(column, currency, options, amountOffset);
    }
}

// Builds the text in a fixed order: line breaks, included prefix and term are handled on the
// stored description first, then the status and the bracketed notes are appended. That way the
// search for the term brackets never meets a note added here.
CString CLineItem::GetDescriptionText(uint32_t options) const {
    CString text = m_strDescription;
    if (options & LINECOL_FLAT_DESCRIPTION) {
        // A carriage return and line feed pair becomes one space, since the feed is replaced and
        // the return is dropped.
        text.Replace(L'\n', L' ');
        text.Replace(L"\r", L"");
    }
    if (options & LINECOL_REMOVE_INCLUDED) text.Replace(kIncludedPrefix, L"");
    if (options & (LINECOL_REMOVE_TERM | LINECOL_TERM_ONLY)) {
        const int start = text.Find(kTermStart);
        // The end mark is searched only behind the start mark, so an earlier closing bracket is
        // not taken for it. In "Plan [ Term: 3 years ] plus" the start is at 4 and the end at 20:
        // the term is the 7 characters from 13, "3 years", and cutting it out leaves "Plan plus".
        const int end = start >= 0 ? text.Find(kTermEnd, start + int(wcslen(kTermStart))) : -1;
        // When both term options are set, this one wins. It returns the bare term, without status
        // or notes.
        if (options & LINECOL_TERM_ONLY) {
            if (start >= 0 && end >= 0) {
                const int inner = start + int(wcslen(kTermStart));
                return text.Mid(inner, end - inner);
            }
            // With no term written in the description, it is composed from the add-on catalog
            // instead. A missing part, product set or category, or a count of 0, gives an empty
            // text.
            const CPart* p = GetFirstSourcePart();
            if (!p || !theApp.m_pProductSpecSet) return CString();
            // Add-on lines carry the ADDONID in PRICE and the CATID in COST.
            const CAddon* addon = theApp.m_pProductSpecSet->FindAddon(SafeRoundToInt(p->m_fPrice));
            const CAddonCategory* category = addon ? addon->FindCategory(SafeRoundToInt(p->m_fCost)) : nullptr;
            if (!category || category->GetTermCount() == 0) return CString();
            CString term;
            term.Format(L"%d %s", category->GetTermCount(), category->GetTermUnitText());
            return term;
        }
        // The text is cut only when both marks were found; a lone start mark stays as it is.
        if (start >= 0 && end >= 0) text = text.Left(start) + text.Mid(end + int(wcslen(kTermEnd)));
    }
    if (const int32_t status = GetLifecycleStatus()) text += FormatLifecycleStatus(status, false, true, true);
    if (m_bCorePartPricing && HasFraction(m_fQuantity)) text += L"  [split order]";
    if (options & LINECOL_REUSE_NOTES) {
        CString note;
        // The absolute value makes the sign of the reuse quantity irrelevant: 10 units with 4 or
        // -4 reused leave 6 available.
        if (m_dwFlags & LINEFLAG_REUSABLE)
            note.Format(L"  [%.0f available for reuse]", m_fQuantity - std::fabs(m_fReuseQuantity));
        else if (m_fReuseQuantity > 0 && !IsZero(m_fReuseQuantity))
            note.Format(L"  [%.0f from reusable items]", m_fReuseQuantity);
        text += note;
    }
    return text;
}

CString CLineItem::GetAmountText(int column, int32_t currency, uint32_t options, double amountOffset) const {
    // The returns below are tried in order of priority, and the first that applies replaces the
    // amount. This one blanks ordinary lines and lets group rows through.
    if (m_dwDisplayGroupFlags == 0 && (options & LINECOL_NO_PLAIN_AMOUNTS)) return CString();
    if (m_dwFlags & LINEFLAG_INCLUDED) return column == 9 ? CString(L"incl.") : CString();
    // Column 9 is left out so that an optional line still shows its unit price, which GetUnitPrice
    // takes from the price detail or the part in this case.
    if ((m_dwFlags & LINEFLAG_OPTIONAL) && column != 9 && DeploymentFlag(DEPLOY_OPTIONAL_AS_ZERO))
        return column == 12 || column == 15 ? CString(L"optional") : CString();
    if (m_pPriceDetail && (m_pPriceDetail->m_dwFlags & PRICEDETAIL_PLACEHOLDER) &&
        (column == 9 || column == 12 || column == 15))
        return m_pPriceDetail->GetPlaceholderText();
    if (m_dwDisplayGroupFlags & LINEGROUP_CANT_ALLOCATE) return L"[can't allocate]";
    if (m_dwDisplayGroupFlags & LINEGROUP_ELLIPSIS) return L"...";
    double amount = 0;
    switch (column) {
    case 9:
        // The missing-data notes belong to the unit price only; the other columns go on to show
        // their amounts.
        if (m_dwFlags & LINEFLAG_NO_PRICE_DATA) return L"[no data]";
        if (m_dwFlags & LINEFLAG_NO_RATE) return L"[no rate]";
        amount = GetUnitPrice(false, false, true);
        // The rate is held as a fraction, so 0.1275 is shown as 12.75%.
        if (m_pPriceDetail && (m_pPriceDetail->m_dwFlags & PRICEDETAIL_PERCENTAGE))
            return CroppedNumber(L"%.2f", amount * 100) + L"%";
        break;
    case 12: amount = GetNetExtendedPrice(false); break;
    case 13: amount = m_fDiscount; break;
    case 15:
        amount = GetNetExtendedPrice(false);
        // With a net price of 90 and a discount of 18, column 15 shows 72, or 90 when the amount
        // before discount is wanted. Column 12 shows 90 either way.
        if (!(options & LINECOL_BEFORE_DISCOUNT)) amount -= m_fDiscount;
        break;
    default: break;
    }
    // The caller's offset counts only for rows that carry one of the offset flags and is ignored
    // for the rest.
    if (m_dwDisplayGroupFlags & (LINEGROUP_OFFSET_A | LINEGROUP_OFFSET_B)) amount -= amountOffset;
    return FormatCurrency(amount, currency, (options & LINECOL_NO_SYMBOL) != 0, (options & LINECOL_PLAIN_NUMBER) != 0);
}

// --- equality ---

bool CLineItem::IsEqual(const CLineItem& other, uint32_t mask) const {
    // Cheap tests first: the keys are built only for lines otherwise equal.
    if ((mask & LINEEQ_OWNER_KIND) && m_nOwnerKind != other.m_nOwnerKind) return false;
    if ((mask & LINEEQ_KIND) && m_nKind != other.m_nKind) return false;
    if ((mask & LINEEQ_CORE_PRICING) && m_bCorePartPricing != other.m_bCorePartPricing) return false;
    if ((mask & LINEEQ_OWNER) && GetSourceOwner(false) != other.GetSourceOwner(false)) return false;
    if ((mask & LINEEQ_SECONDARY_OWNER) && GetSourceOwner(true) != other.GetSourceOwner(true)) return false;
    // The texts are compared whatever the mask says.
    if (m_strPartNumber != other.m_strPartNumber || m_strDescription != other.m_strDescription ||
        m_strManufacturerName != other.m_strManufacturerName)
        return false;
    // This bit ends the comparison early, so flags, unit price, site and sub-lines are not looked
    // at. The owner and kind bits above still apply, and callers that care about flags compare
    // them separately.
    if (mask & LINEEQ_TEXTS_ONLY) return true;
    if (m_dwFlags != other.m_dwFlags) return false;
    // Unit prices are compared, not extended ones, so 2 units for 20 can merge with 5 units for
    // 50. The scope operator is needed because this method hides the free function of the same
    // name.
    if (!::IsEqual(GetUnitPrice(false, false, false), other.GetUnitPrice(false, false, false))) return false;
    if (!IsSameSiteScope(other)) return false;
    if (mask & LINEEQ_SUBLINES) {
        if (m_subLines.GetSize() != other.m_subLines.GetSize()) return false;
        // Sub-lines are compared per unit of their parent, so lines of different quantity can
        // still be equal.
        if (!HasSameSubLineKey(m_fQuantity, other, other.m_fQuantity)) return false;
    }
    return true;
}

namespace {

// A parent of no units would divide by zero: its sub-lines count per one.
double KeyParentQuantity(double parentQuantity) { return IsZero(parentQuantity) ? 1 : parentQuantity; }

// The sub-lines in the key's order: by part id, stable. A line has few, so
// they are sorted in place on the stack unless there are many.
class KeyOrder {
public:
    // Sorts a copy of the pointers, so the sub-lines themselves keep their order.
    explicit KeyOrder(const CLineItem& line) : m_size(size_t(line.m_subLines.GetSize())) {
        if (m_size > kOnStack) m_many.resize(m_size);
        m_lines = m_size > kOnStack ? m_many.data() : m_few;
        std::copy(line.m_subLines.begin(), line.m_subLines.end(), m_lines);
        const auto before = [](const CLineItem* a, const CLineItem* b) { return a->m_nPartId < b->m_nPartId; };
        if (m_size > kOnStack) {
            std::stable_sort(m_lines, m_lines + m_size, before);
            return;
        }
        // Insertion keeps equal ids in their order, without the merge sort's buffer.
        for (size_t i = 1; i < m_size; ++i)
            for (size_t j = i; j > 0 && before(m_lines[j], m_lines[j - 1]); --j) std::swap(m_lines[j], m_lines[j - 1]);
    }
    // m_lines may point into this object's own m_few array, so a copy would go on reading the
    // original's storage.
    KeyOrder(const KeyOrder&) = delete;
    KeyOrder& operator=(const KeyOrder&) = delete;
    size_t size() const { return m_size; }
    const CLineItem* operator[](size_t i) const { return m_lines[i]; }

private:
    static constexpr size_t kOnStack = 16;
    size_t m_size;
    const CLineItem* m_few[kOnStack];
    std::vector<const CLineItem*> m_many;
    const CLineItem** m_lines;
};

// Counts a sub-line per unit of the parent: 6 under 3 gives 2. Fractions are rounded half away
// from zero, so 5 under 2 counts as 3. The parent quantity must not be zero, which
// KeyParentQuantity sees to.
int32_t KeyUnits(const CLineItem& sub, double parentQuantity) { return SafeRoundToInt(sub.m_fQuantity / parentQuantity); }

}  // namespace

// Describes the sub-lines as part id, units per parent and flags, in order of part id. Under a
// parent of 2, part 17 with quantity 4 and flags 0 and part 9 with quantity 2 and flags 1 give
// "9#1#1|17#2#0".
CString CLineItem::GetSubLineKey(double parentQuantity) const {
    if (m_subLines.IsEmpty()) return CString();
    parentQuantity = KeyParentQuantity(parentQuantity);
    const KeyOrder sorted(*this);
    CString key;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const CLineItem* sub = sorted[i];
        if (i) key += L"|";
        key.AppendFormat(L"%d#%d#%d", sub->m_nPartId, KeyUnits(*sub, parentQuantity), int32_t(sub->m_dwFlags));
        // Deeper levels stand in brackets and are divided by the same top quantity, not by that of
        // their direct parent.
        if (!sub->m_subLines.IsEmpty()) key.AppendFormat(L"(%s)", sub->GetSubLineKey(parentQuantity));
    }
    return key;
}

// Compares what the two keys would contain without building the strings. It has to follow
// GetSubLineKey in order, rounding and fields, or the two would disagree.
bool CLineItem::HasSameSubLineKey(double parentQuantity, const CLineItem& other, double otherParentQuantity) const {
    // The key's parts are separated unambiguously, so equal keys are equal parts.
    if (m_subLines.GetSize() != other.m_subLines.GetSize()) return false;
    if (m_subLines.IsEmpty()) return true;
    parentQuantity = KeyParentQuantity(parentQuantity);
    otherParentQuantity = KeyParentQuantity(otherParentQuantity);
    const KeyOrder mine(*this);
    const KeyOrder theirs(other);
    // Both lists are sorted by part id, so entries pair up by position; sub-lines with the same id
    // pair up in the order they were listed.
    for (size_t i = 0; i < mine.size(); ++i) {
        const CLineItem& a = *mine[i];
        const CLineItem& b = *theirs[i];
        if (a.m_nPartId != b.m_nPartId || int32_t(a.m_dwFlags) != int32_t(b.m_dwFlags) ||
            KeyUnits(a, parentQuantity) != KeyUnits(b, otherParentQuantity) ||
            !a.HasSameSubLineKey(parentQuantity, b, otherParentQuantity))
            return false;
    }
    return true;
}

bool CLineItem::IsSameSiteScope(const CLineItem& other) const {
    // Sites matter only when this line has a site scope and the current quote keeps its sites
    // apart. Without a current quote the lines count as belonging together.
    if (m_dwSiteScope == 0) return true;
    const CDesignEffort* header = CurrentQuoteHeader();
    if (header && (header->m_dwQuoteFlags & QUOTEFLAG_SITES_APART) && m_nSiteId != other.m_nSiteId) return false;
    return true;
}

// --- merging ---

void CLineItem::SumAmounts(const CLineItem& o) {
    // Lines of different sites leave a sum without a site. Once 0 it stays 0, whatever is added
    // later.
    if (m_nSiteId != o.m_nSiteId) m_nSiteId = 0;
    m_fQuantity += o.m_fQuantity;
    m_fExtPrice += o.m_fExtPrice;
    m_fExtCost += o.m_fExtCost;
    m_fDiscount += o.m_fDiscount;
    m_fExtraAmount += o.m_fExtraAmount;
    m_fReuseQuantity += o.m_fReuseQuantity;
    // The quote merges after its discounts: a merged line keeps both reductions
    // so its net price agrees with the totals.
    m_fPriceReduction += o.m_fPriceReduction;
    m_fGroupDiscount += o.m_fGroupDiscount;
}

// Adds another line's amounts, parts and sub-lines without testing whether the lines are equal;
// that is up to the caller. With consume the other line is taken apart and deleted, otherwise it
// is left alone and everything is cloned. A null line or the line itself is ignored.
void CLineItem::Add(CLineItem* other, bool takeOwnerKind, bool consume) {
    if (!other || other == this) return;
    if (takeOwnerKind) m_nOwnerKind = other->m_nOwnerKind;
    SumAmounts(*other);
    if (consume) {
        TakeSourceParts(*other);
        // The sub-lines are detached before the other line is deleted, and AddSubLine takes each
        // one over, either placing it or absorbing it.
        for (CLineItem* sub : other->m_subLines.DetachAll()) AddSubLine(sub, LINEEQ_TEXTS_ONLY);
        delete other;
        return;
    }
    for (const CLineSourcePart& source : other->m_sourceParts) AddSourcePart(new CPart(*source.m_pPart), true);
    for (const CLineItem* sub : other->m_subLines) AddSubLine(new CLineItem(*sub, true, true), LINEEQ_TEXTS_ONLY);
}

// Merges an equal tree into this one level by level and deletes it. Each sub-line goes to the
// first partner that matches it.
void CLineItem::MergeFrom(CLineItem* other) {
    if (!other || other == this) return;
    for (CLineItem* sub : other->m_subLines.DetachAll()) {
        CLineItem* partner = nullptr;
        for (CLineItem* mine : m_subLines)
            if (mine->IsEqual(*sub, LINEEQ_OWNER_KIND | LINEEQ_KIND | LINEEQ_TEXTS_ONLY) &&
                mine->m_dwFlags == sub->m_dwFlags && mine->HasSameSubLineKey(m_fQuantity, *sub, other->m_fQuantity)) {
                partner = mine;
                break;
            }
        if (partner)
            partner->MergeFrom(sub);
        else
            m_subLines.Add(sub);  // callers merge only equal trees; a stray one is kept, not lost
    }
    // The sums must wait until the loop is done: the partner test divides by both parents'
    // quantities as they were before merging.
    SumAmounts(*other);
    TakeSourceParts(*other);
    delete other;
}

void MergeLineItemInto(std::vector<CLineItem*>& kept, CLineItem* line) {
    // Sub-lines are merged first so that equal contents look alike. Two sub-lines of the same part
    // with 1 unit each become one of 2 before the trees are compared.
    MergeLineItems(line->m_subLines);
    for (CLineItem* into : kept)
        if (into->IsEqual(*line, LINEEQ_OWNER_KIND | LINEEQ_KIND) &&
            into->HasSameSubLineKey(into->m_fQuantity, *line, line->m_fQuantity)) {
            // The line is deleted by this call, so it must not be used afterwards.
            into->MergeFrom(line);
            return;
        }
    kept.push_back(line);
}

void MergeLineItems(CTypedPtrArray<CLineItem>& lines) {
    // The lines before a line are the kept ones; rebuilt once, so a long list
    // of equal lines does not shift the rest at every merge.
    std::vector<CLineItem*> kept;
    // Kept lines stay in the order of their first appearance. Calls alternate with
    // MergeLineItemInto, which returns here for the sub-lines of each line.
    for (CLineItem* line : lines.DetachAll()) MergeLineItemInto(kept, line);
    for (CLineItem* line : kept) lines.Add(line);
}

// Takes ownership of a line and finds a place for it and for each of its direct sub-lines. An
// equal line already here absorbs it; otherwise its position follows from its kind, its owner and
// the line placed before it. Deeper sub-lines stay attached to the line they belong to.
void CLineItem::AddSubLine(CLineItem* child, uint32_t mask) {
    if (!child) return;
    // The current quote decides whether the whole tree below this line is searched for a place or
    // only its direct sub-lines.
    const bool flattened = [] {
        const CDesignEffort* header = CurrentQuoteHeader();
        return header && (header->m_dwVelkTsFlag & kVelkFlattenedSubLines);
    }();
    // The child comes first, so its former sub-lines find it among the candidates and can be
    // placed next to it.
    std::vector<CLineItem*> toPlace{child};
    for (CLineItem* sub : child->m_subLines.DetachAll()) toPlace.push_back(sub);

    int lastInsert = -1;  // flattened or direct index of the previous insertion
    for (CLineItem* p : toPlace) {
        // The list is rebuilt for every line, because the previous insertion has shifted the
        // positions.
        std::vector<CPlacedLine> candidates;
        if (flattened)
            CollectPlaced(this, candidates);
        else
            for (CLineItem* sub : m_subLines) candidates.push_back({sub, this});
        const CObject* owner = p->GetSourceOwner(false);
        const int32_t host = p->GetFirstSourcePart() ? p->GetFirstSourcePart()->m_nLineHostPartId : 0;
        // The parent itself may absorb the line, in which case the search below does not run.
        CLineItem* absorber = IsEqual(*p, mask) ? this : nullptr;
        int firstOwn = -1;
        int afterHost = -1;
        // Finds the end of the group that follows an add-on's host part. With the host at 2, an
        // included line at 3, an add-on at 4 and a foreign line at 5, afterHost goes 3, 4, 5 and
        // then stops, so the new add-on is inserted before index 5.
        enum { kSeeking, kTracking, kStopped } hostState = kSeeking;
        for (int i = 0; i < int(candidates.size()) && !absorber; ++i) {
            CLineItem* c = candidates[size_t(i)].m_pLine;
            const bool sameOwner = c->GetSourceOwner(false) == owner;
            // Remembers the first line of the same owner that is not an included one; included
            // lines are placed in front of it.
            if (firstOwn < 0 && !IsIncluded(c->m_dwFlags) && sameOwner) firstOwn = i;
            if (p->m_nKind == LINEKIND_ADDON && hostState != kStopped) {
                if (hostState == kSeeking) {
                    if (sameOwner && c->m_nPartId == host) {
                        afterHost = i + 1;
                        hostState = kTracking;
                    }
                } else if (sameOwner && (IsIncluded(c->m_dwFlags) || c->m_nKind == LINEKIND_ADDON)) {
                    ++afterHost;
                } else {
                    hostState = kStopped;
                }
            }
            // Flags are compared again because a text-only mask makes IsEqual skip them.
            if (c->IsEqual(*p, mask) && c->m_dwFlags == p->m_dwFlags) absorber = c;
        }
        if (absorber) {
            absorber->SumAmounts(*p);
            absorber->TakeSourceParts(*p);
            // A placed line's own tree goes with its units rather than being lost.
            for (CLineItem* sub : p->m_subLines.DetachAll()) absorber->m_subLines.Add(sub);
            delete p;
            continue;
        }
        // By default a line follows the one placed before it, and the first one is appended. The
        // two cases below replace this position, and a result of -1 also means append.
        int position = lastInsert < 0 ? -1 : lastInsert + 1;
        if (IsIncluded(p->m_dwFlags) && p->m_nKind != LINEKIND_INCLUDED_PART)
            position = firstOwn;
        else if (p->m_nKind == LINEKIND_ADDON)
            position = afterHost;
        if (position < 0 || position >= int(candidates.size())) {
            m_subLines.Add(p);
        } else {
            // Positions count in the candidate list: the line goes before the one there.
            const CPlacedLine& at = candidates[size_t(position)];
            // In a flattened list the neighbour may sit deeper in the tree, so the line goes into
            // the array that holds that neighbour and not necessarily into this one.
            at.m_pParent->m_subLines.InsertAt(at.m_pParent->m_subLines.Find(at.m_pLine), p);
        }
        std::vector<CPlacedLine> after;
        if (flattened)
            CollectPlaced(this, after);
        else
            for (CLineItem* sub : m_subLines) after.push_back({sub, this});
        // The new index is looked up by pointer, since an appended line has no position of its own
        // and the list has changed.
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i].m_pLine == p) lastInsert = int(i);
    }
}

// --- markers, numbers, units ---

void CLineItem::CompareWithPrevious(const std::vector<CLineItem*>& previousLines) {
    CLineItem* partner = nullptr;
    // A previous line is used once: the matched mark takes it out of the search, so two equal new
    // lines need two old ones. The marks must therefore be fresh before a comparison begins. The
    // search does not go into previous sub-lines, so they can match only if the caller lists them
    // too.
    for (CLineItem* prev : previousLines)
        if (prev && prev != this && prev->m_dwChangeMarker != LINEMARK_MATCHED && prev->m_nKind == m_nKind &&
            prev->GetSourceOwner(false) == GetSourceOwner(false) && prev->m_strPartNumber == m_strPartNumber &&
            prev->m_strDescription == m_strDescription) {
            partner = prev;
            break;
        }
    if (partner) {
        m_dwChangeMarker =
            ::IsEqual(m_fQuantity, partner->m_fQuantity) ? LINEMARK_UNCHANGED : LINEMARK_QUANTITY_CHANGED;
        partner->m_dwChangeMarker = LINEMARK_MATCHED;
    } else {
        m_dwChangeMarker = LINEMARK_NEW;
    }
    for (CLineItem* sub : m_subLines) sub->CompareWithPrevious(previousLines);
}

void CLineItem::SetLineNumber(int32_t number, int32_t position, const CString& parentText) {
    m_nLineNumber = number;
    if (position != 0)
        m_strLineNumber.Format(L"%s.%d", parentText, position);
    else
        m_strLineNumber.Format(L"%d.0", number);
    CString childParent;
    // Sub-lines build on the bare number, otherwise the first one would read 3.0.1.
    if (position == 0)
        childParent.Format(L"%d", number);
    else
        childParent = m_strLineNumber;
    for (int i = 0; i < m_subLines.GetSize(); ++i) m_subLines[i]->SetLineNumber(number, i + 1, childParent);
}

// Takes units from the source parts, last part first. With parts of 2 and 3, giving up 4 empties
// the last one and leaves 1 in the first.
void CLineItem::GiveUpSourceUnits(double units, bool dropUsedUp) {
    for (size_t i = m_sourceParts.size(); i-- > 0 && units > 0 && !IsZero(units);) {
        CPart* part = m_sourceParts[i].m_pPart;
        // A negative line quantity counts as nothing to take, so it cannot raise the units still
        // wanted.
        const double taken = std::min(units, std::max(part->m_fLineQuantity, 0.0));
        part->m_fLineQuantity -= taken;
        units -= taken;
        // The first part stays even when used up, because owner, status and marker of the line are
        // read from it.
        if (dropUsedUp && i > 0 && (part->m_fLineQuantity <= 0 || IsZero(part->m_fLineQuantity))) {
            // Erasing the entry does not delete an owned part, so it is released first. Walking
            // backwards keeps the indexes still to be visited valid.
            Release(m_sourceParts[i]);
            m_sourceParts.erase(m_sourceParts.begin() + std::ptrdiff_t(i));
        }
    }
}

// Lowers the quantity and returns what the line could not cover: asking 5 units of a line of 3
// leaves 0 and returns 2. The remainder is rounded.
double CLineItem::ConsumeQuantity(double units) {
    GiveUpSourceUnits(units, false);
    if (units <= m_fQuantity) {
        m_fQuantity -= units;
        return 0;
    }
    const double old = m_fQuantity;
    m_fQuantity = 0;
    return RoundHalfAway(units - old);
}

void CLineItem::ApplyCorePartText() {
    if (m_bCorePartPricing) {
        const CPart* catalogPart = theApp.m_pProductSpecSet ? theApp.m_pProductSpecSet->GetPart(m_nPartId) : nullptr;
        CString description = catalogPart ? catalogPart->m_strDescription : CString();
        // The old part number goes into the note here, so this has to happen before the number is
        // replaced below.
        description.AppendFormat(L"  [%s based pricing]", m_strPartNumber);
        m_strDescription = description;
        if (catalogPart) m_strPartNumber = catalogPart->m_strPartNumber;
        // The quantity is recounted in actual source units, including those of the sub-lines.
        m_fQuantity = GetQuantity(true, true);
        // Clearing the mark makes a second call leave the line alone instead of adding another
        // note.
        m_bCorePartPricing = 0;
    }
    for (CLineItem* sub : m_subLines) sub->ApplyCorePartText();
}

// Works from the bottom up, so amounts of deeper levels reach this line through their parents.
// Quantities are not rolled up.
void CLineItem::RollUpSubLines() {
    for (CLineItem* sub : m_subLines) {
        sub->RollUpSubLines();
        m_fExtPrice += sub->m_fExtPrice;
        m_fPriceReduction += sub->m_fPriceReduction;
        m_fExtCost += sub->m_fExtCost;
        m_fDiscount += sub->m_fDiscount;
        m_fGroupAmountA += sub->m_fGroupAmountA;
        m_fExtraAmount += sub->m_fExtraAmount;
        // The amounts are cleared once moved. Sums over the tree then count them once, and a
        // repeated call adds only zeros.
        sub->m_fExtPrice = sub->m_fPriceReduction = sub->m_fExtCost = 0;
        sub->m_fDiscount = sub->m_fGroupAmountA = sub->m_fExtraAmount = 0;
        // The flag makes the amount columns show these lines as included instead of as priced at
        // 0.
        sub->m_dwFlags |= LINEFLAG_INCLUDED;
    }
}

// Gives the top lines the numbers 1, 2, 3 and so on, and their sub-lines numbers derived from
// them. For one client, configured parts of a given manufacturer are also counted separately.
void NumberLineItems(CTypedPtrArray<CLineItem>& lines) {
    constexpr int32_t kClientKestrane = 125;
    constexpr uint32_t kKestraneManufacturer = 125;
    constexpr uint32_t kConfiguredPartFlag = 0x800;
    const auto configured = [&](const CLineItem& line) {
        const CPart* p = line.GetFirstSourcePart();
        return p && (p->m_dwPartFlags & kConfiguredPartFlag);
    };
    int32_t configuration = 0;
    int32_t number = 0;
    for (CLineItem* line : lines) {
        ++number;
        // The configured test has to come before the manufacturer lookup, because it also
        // establishes that the line has a first source part.
        if (theApp.m_nClientId == kClientKestrane && line->m_nKind != LINEKIND_ACCESSORY &&
            line->m_nKind != LINEKIND_SPARE && line->m_nKind != LINEKIND_MISC_PART && configured(*line) &&
            CatalogManufacturer(line->GetFirstSourcePart()->m_nPartId) == kKestraneManufacturer) {
            line->m_nAccountGroup = ++configuration;
            for (CLineItem* sub : line->m_subLines)
                if (configured(*sub)) sub->m_nAccountGroup = configuration;
        }
        line->SetLineNumber(number, 0, CString());
    }
}

// --- summaries ---

void CLineItemSummary::MergeRanges(double minPrice, double maxPrice, double minCost, double maxCost) {
    // The first range is taken as it is; otherwise the bounds' initial values would take part in
    // the minimum and maximum.
    if (!m_bRangesSet) {
        m_fMinUnitPrice = minPrice;
        m_fMaxUnitPrice = maxPrice;
        m_fMinUnitCost = minCost;
        m_fMaxUnitCost = maxCost;
        m_bRangesSet = 1;
        return;
    }
    m_fMinUnitPrice = std::min(m_fMinUnitPrice, minPrice);
    m_fMaxUnitPrice = std::max(m_fMaxUnitPrice, maxPrice);
    m_fMinUnitCost = std::min(m_fMinUnitCost, minCost);
    m_fMaxUnitCost = std::max(m_fMaxUnitCost, maxCost);
}

void CLineItemSummary::AddLine(const CLineItem& line) {
    m_fQuantity += line.m_fQuantity;
    // The price is stored net, with the reduction already taken off, and covers the sub-lines too.
    m_fExtPrice += line.GetNetExtendedPrice(true);
    m_fExtCost += line.GetExtendedCost(true);
    m_fExtraAmount += line.GetExtraAmount(true);
    m_fDiscount += line.GetDiscount(true);
    m_fGroupAmountA += line.m_fGroupAmountA;
    // The unit price enters the range before discount and without the display rules. A line
    // without units contributes 0.
    const double price = line.GetUnitPrice(true, false, false);
    const double cost = line.GetUnitCost(true, false);
    MergeRanges(price, price, cost, cost);
}

void CLineItemSummary::AddSummary(const CLineItemSummary& s) {
    m_fQuantity += s.m_fQuantity;
    m_fExtPrice += s.m_fExtPrice;
    m_fExtCost += s.m_fExtCost;
    m_fExtraAmount += s.m_fExtraAmount;
    m_fDiscount += s.m_fDiscount;
    m_fGroupAmountA += s.m_fGroupAmountA;
    // A summary that has received no line has no valid bounds and must not widen the range.
    if (s.m_bRangesSet) MergeRanges(s.m_fMinUnitPrice, s.m_fMaxUnitPrice, s.m_fMinUnitCost, s.m_fMaxUnitCost);
}
