// Equipment instances: physical attributes, labels, inherited status, synced
// sets and view geometry.

#include <algorithm>
#include <climits>
#include <cmath>

#include "catalog/Product.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "foundation/Units.h"
#include "platform/draw/DC.h"
#include "project/Equipment.h"
#include "project/MetItems.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/User.h"
#include "rules/AttributeRule.h"
#include "rules/RuleLogic.h"

namespace {

// Computes an item's power, heat, weight and load figures, builds its labels, resolves what it
// inherits from its parents, and sizes its view rectangles. A figure starts from the catalog or a
// property, may be replaced by user-item entries, is adjusted by attribute rules and gains the
// plug-ins' totals; GetAttributeValue then applies the heat unit and a container's contents, and
// FormatAttributeValue makes the text. For models with part-line figures, power and heat are read
// from the stored m_fPowerTotal, so the power total must have been computed before. Walks up the
// parents remember the items met, so a loop in the data ends them.
bool IsFigureKey(uint32_t key) { return key >= ATTR_POWER && key <= ATTR_WEIGHT_INSTALLED; }
bool IsUserItem(int32_t product) { return product == PRODUCTID_USER_ITEM || product == PRODUCTID_USER_ENCLOSURE; }

// Catalog doubles can be anything: clamp before the conversion to int.
int32_t ToPixels(double value) {
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (!(value == value)) return 0;  // NaN
    const double rounded = RoundHalfAway(value);
    if (rounded >= double(INT_MAX)) return INT_MAX;
    if (rounded <= double(INT_MIN)) return INT_MIN;
    return int32_t(rounded);
}

// Adds in 64 bits and saturates, so a huge size sticks at the int limit instead of wrapping to the
// other side.
int32_t AddClamped(int32_t a, int32_t b) {
    const int64_t sum = int64_t(a) + int64_t(b);
    return int32_t(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
}

// "%.2f" of the value rounded to 2 decimals, cropped.
CString FormatFigure(double value) {
    CString text = FormatString(L"%.2f", RoundToDecimals(value, 2, 0));
    CropTrailingZerosString(text);
    return text;
}

bool IsRadioShown(const CRadioData& radio, int32_t filter) { return radio.IsShown(filter); }

// Walks up the parent chain, stopping at an item already met.
template <class Step>
const CEquipment* WalkUp(const CEquipment* start, Step next) {
    // The start is recorded first, so a chain leading back to it ends at the last new item. The
    // result is the last item reached, which is the start itself if the first step gives null.
    CMetItems met(start);
    const CEquipment* item = start;
    for (;;) {
        const CEquipment* parent = next(item);
        if (parent == nullptr || met.Contains(parent)) return item;
        met.Add(parent);
        item = parent;
    }
}

}  // namespace

// --- attributes ---

double CEquipment::GetBaseValue(uint32_t key) const {
    // The four figures come from the model and are 0 without one.
    switch (key) {
    case ATTR_POWER: return m_pModel ? RoundFloat6(m_pModel->m_fPowerCons) : 0.0;
    case ATTR_HEAT: return m_pModel ? RoundFloat6(m_pModel->m_fHeatDiss) : 0.0;
    case ATTR_WEIGHT_SHIP: return m_pModel ? RoundFloat6(m_pModel->m_fProdWeightShip) : 0.0;
    case ATTR_WEIGHT_INSTALLED: return m_pModel ? RoundFloat6(m_pModel->m_fProdWeightInstall) : 0.0;
    default: break;
    }
    // Except for the maximum load, which has its own property id, the key itself serves as the
    // property id.
    const CProperty* property = FindProperty(key == ATTR_MAX_LOAD ? PROPERTYID_MAX_LOAD : int32_t(key));
    return property ? ReadDecimal(property->m_strValueDef) : 0.0;
}

double CEquipment::GetOwnValue(uint32_t key) {
    double value = GetBaseValue(key);
    // User items take power and heat from their properties instead of the model.
    if (m_nProductId == PRODUCTID_USER_ITEM) {
        if (key == ATTR_POWER) {
            value = GetPropertyNumber(6);
        } else if (key == ATTR_HEAT) {
            // Source 2 reuses the power figure; source 3 reads property 57 in BTU per hour and
            // divides it back to watts, so 3412 becomes about 1000. Other sources keep the base
            // value.
            const CString unit = GetPropertyText(PROPERTYID_USER_ITEM_HEAT_SOURCE, true);
            if (unit == L"2")
                value = GetPropertyNumber(6);
            else if (unit == L"3")
                value = GetPropertyNumber(57) / kWattsToBtuPerHour;
        }
    }
    // Weights entered in pounds are turned into kilograms here, 10 becoming about 4.54, so that
    // later sums share one unit.
    if (IsUserItem(m_nProductId) && (key == ATTR_WEIGHT_SHIP || key == ATTR_WEIGHT_INSTALLED)) {
        value = GetPropertyNumber(key == ATTR_WEIGHT_SHIP ? 51 : 52);
        if (GetPropertyText(PROPERTYID_UNITS, true) == L"2") value *= kKilogramsPerPound;
    }
    if (m_pModel == nullptr) return value;

    CRuleLogic& logic = m_pDesignSet ? m_pDesignSet->m_ruleLogic : theApp.m_ruleLogic;
    // The rule logic is shared by the whole design set or application, so the kind set for these
    // evaluations is emptied again after the loop.
    logic.m_strRuleKind = L"Attribute Rule";
    for (const CAttributeRule* rule : m_pModel->m_attributeRules) {
        if (uint32_t(rule->m_nRuleType) != key) continue;
        if (!logic.EvaluateCondition(rule->m_strCondition, this, rule->m_nRuleId)) continue;
        // Rules apply in list order, and a reset drops everything gathered so far before its own
        // number is added. From a base of 100, a rule adding 20 gives 120, and a reset rule with
        // 50 then gives 50, not 170.
        if (rule->m_nFlags & ATTRIBUTERULE_RESET) value = 0;
        double number = ReadDecimal(logic.EvaluateToText(rule->m_strEffect, this, rule->m_nRuleId, false, false));
        // Rule results for masses are in the model's mass unit and must become kilograms before
        // they are added.
        if (key == ATTR_WEIGHT_SHIP || key == ATTR_WEIGHT_INSTALLED || key == ATTR_MAX_LOAD)
            number = ToKilograms(m_pModel->m_nMassUnit, number);
        value += number;
    }
    logic.m_strRuleKind.Empty();
    return value;
}

double CEquipment::GetPartLineValue(uint32_t key) const {
    // Part lines have one consumption figure, which serves for heat as well.
    if (key == ATTR_HEAT) key = ATTR_POWER;
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (store == nullptr) return 0;
    double total = 0;
    for (const CEquipmentPart* line : m_partLines) {
        if (line->m_nSource > EQPART_LAST_COUNTED_SOURCE) continue;
        const double q = line->GetNetQuantity();
        if (q <= kTolerance) continue;
        const CPart* part = store->GetPart(line->m_nPartId);
        if (part == nullptr) continue;
        if (key == ATTR_POWER) {
            const uint32_t flags = part->m_dwPartFlags;
            // Test order matters: the 0x3C000 mask below also covers these bits and 0x4000, so
            // once the first two tests have failed only 0x8000 can still match it.
            if (flags & 0x30000) continue;
            // A fixed consumption is read as a plain number. The other case reads a curve at the
            // used percentage, so m_fNonUtilPer of 30 reads it at 70.
            if (flags & 0x4000)
                total += q * ReadDecimal(part->m_strConsump);
            else if (flags & 0x3C000)
                total += q * InterpolateCurveValue(part->m_strConsump, 0, false, 100 - m_fNonUtilPer);
        } else if (key == ATTR_WEIGHT_INSTALLED) {
            total += q * part->m_fWeightInst;
        } else if (key == ATTR_WEIGHT_SHIP) {
            total += q * part->m_fWeightShip;
        }
    }
    return total;
}

double CEquipment::GetInstanceTotal(uint32_t key) {
    double total = 0;
    bool withPlugins = true;
    // The part lines supply a first share for these models; the item's own value and its plug-ins
    // are still added.
    if (m_pModel && (m_pModel->m_dwModFlag & MODFLAG_PART_LINE_FIGURES) && key <= ATTR_WEIGHT_INSTALLED) {
        total = GetPartLineValue(key);
    } else if (m_pModel && IsFigureKey(key)) {
        // The model can keep plug-ins out of a single figure. The flag is found by shifting the
        // power flag by the key's distance from ATTR_POWER, so keys and flags must stay in the
        // same order.
        withPlugins = !(m_pModel->m_dwProdFlag & (PRODFLAG_PLUGINS_OUT_POWER << (key - ATTR_POWER)));
    }
    total += GetOwnValue(key);
    if (withPlugins) {
        for (CEquipment* plugin : m_plugins) {
            // Handed down before the recursion, so that the plug-in's curves are read at this
            // item's load and a powered-off parent zeroes its plug-ins too. It overwrites the
            // plug-in's own value.
            plugin->m_fNonUtilPer = m_fNonUtilPer;
            total += plugin->GetInstanceTotal(key);
        }
    }
    // Comes after the plug-ins are added, so their power and heat go as well. Weights are
    // unaffected.
    if ((key == ATTR_POWER || key == ATTR_HEAT) && IsEqual(m_fNonUtilPer, -1.0)) total = 0;  // powered off
    if (key == ATTR_POWER) m_fPowerTotal = total;
    return total;
}

double CEquipment::GetAttributeValue(uint32_t key, bool withContents) {
    if (key == 0) return 0;
    // Such models are not recalculated here: the last stored power total plus the extra load
    // serves for both power and heat.
    double value;
    if ((key == ATTR_POWER || key == ATTR_HEAT) && m_pModel && (m_pModel->m_dwModFlag & MODFLAG_PART_LINE_FIGURES))
        value = m_fPowerTotal + m_fExtraLoad;
    else
        value = GetInstanceTotal(key);
    const uint32_t unitOptions = theApp.m_pUser ? theApp.m_pUser->m_dwUnitOptions : kDefaultUnitOptions;
    // Converted before the contents are added, because each contained item has already converted
    // its own heat; doing it after the loop would convert those twice.
    if (key == ATTR_HEAT && (unitOptions & USERUNIT_HEAT_BTU)) value *= kWattsToBtuPerHour;
    if (withContents && m_pDesignSet) {
        // Only items directly in this container count, since the inner call passes false. Items
        // whose model is flagged to stay out of this figure are skipped.
        for (CEquipment* item : m_pDesignSet->m_equipment) {
            if (item == this || item->m_nContainerId != m_nEquipmentId || item->IsLeftOutOfContainer(key)) continue;
            value += item->GetAttributeValue(key, false);
        }
    }
    return value;
}

bool CEquipment::IsLeftOutOfContainer(uint32_t key) const {
    return m_pModel && IsFigureKey(key) && (m_pModel->m_dwModFlag & (MODFLAG_OUT_OF_CONTAINER_POWER << (key - ATTR_POWER)));
}

// Decides where FormatAttributeValue shows a dash. A user item's weight that was never entered
// gets a dash, while an entered 0 remains a number.
bool CEquipment::IsNotApplicable(uint32_t key) const {
    if (IsLeftOutOfContainer(key)) return true;
    if (!IsUserItem(m_nProductId)) return false;
    if ((key == ATTR_POWER || key == ATTR_HEAT) && ReadDecimalInt(GetPropertyText(5, true)) == 3) return true;
    if (key == ATTR_HEAT && GetPropertyText(PROPERTYID_USER_ITEM_HEAT_SOURCE, true) == L"1") return true;
    if (key == ATTR_WEIGHT_SHIP && GetPropertyText(51, false).IsEmpty()) return true;
    if (key == ATTR_WEIGHT_INSTALLED && GetPropertyText(52, false).IsEmpty()) return true;
    return false;
}

CString CEquipment::FormatAttributeValue(uint32_t key, int32_t massUnit) {
    const bool notApplicable = IsNotApplicable(key);
    // A mass unit of 0 leaves the value as it is.
    auto convert = [massUnit](double v) { return massUnit != 0 ? FromKilograms(massUnit, v) : v; };
    const double value = convert(GetAttributeValue(key, false));
    CString text = FormatFigure(value);
    // Leaves before the totals are added, so a maximum load never carries a rack or synced-set
    // figure.
    if (key == ATTR_MAX_LOAD) return (IsZero(value) || value < 0) ? CString(L"-") : text;
    if (notApplicable) text = L"-";
    if (m_pModel && (m_pModel->m_dwProdFlag & PRODFLAG_RACK)) {
        const double total = convert(GetAttributeValue(key, true));
        // Added only when the contents change the figure, as in "120 [340 rack total]". Zeros are
        // cropped before the closing words go on, while they are still at the end of the text.
        if (!IsEqual(total, value)) {
            text += FormatString(L" [%.2f", RoundToDecimals(total, 2, 0));
            CropTrailingZerosString(text);
            text += L" rack total]";
        }
        return text;
    }
    const int32_t size = GetSyncedSetSize();
    // Four synced items of 12.5 give "12.5 [50 synced set total]". A plain 0 gets no total.
    if (!notApplicable && size > 1 && text != L"0")
        text += L" [" + FormatFigure(size * value) + L" synced set total]";
    return text;
}

// --- labels ---

CString CEquipment::BuildLabel(uint32_t options, bool parentContext, bool lineBreak, bool setMember) {
    return BuildLabelImpl(options, parentContext, lineBreak, setMember, 0);
}

// The label is an optional parent and slot prefix, the item's name with number and count, then the
// extended label. Display queries may return early with nothing or with the extended label alone.
CString CEquipment::BuildLabelImpl(uint32_t options, bool parentContextArg, bool lineBreakArg, bool setMemberArg,
                                   int depth) {
    int view = int(options & LABEL_VIEW_MASK);
    if (view == 0) view = VIEW_BLOCK;
    const CString extended = GetPropertyText(SYSPROP_EXTENDED_LABEL, false);
    if (options & LABEL_DISPLAY_QUERY) {
        if (m_dwEquipFlags & EQUIPFLAG_HIDE_LABEL) return CString();
        if (view == VIEW_WIRELESS && (m_dwEquipFlags & EQUIPFLAG_HIDE_IN_WIRELESS)) return CString();
        if (view == VIEW_RACK && (m_dwEquipFlags & EQUIPFLAG_HIDE_WHEN_RACKED) && m_nContainerId != 0) return CString();
        // When the extended label already stands in for the whole label, the second line stays
        // empty so that it does not appear twice.
        if (options & LABEL_SECOND_LINE) return (m_dwEquipFlags & EQUIPFLAG_EXTENDED_LABEL_ONLY) ? CString() : extended;
        if (m_dwEquipFlags & EQUIPFLAG_EXTENDED_LABEL_ONLY) return extended;
    }
    // The line-break argument works only together with the parent-context argument; the option bit
    // works by itself.
    const bool lineBreak = (options & LABEL_LINE_BREAK) || (parentContextArg && lineBreakArg);
    const bool parentContext = (options & LABEL_PARENT_CONTEXT) || parentContextArg;
    // Access points in the wireless view are labelled as single members, not as "(set of ...)".
    const bool setMember = (options & LABEL_SET_MEMBER) || setMemberArg || (view == VIEW_WIRELESS && IsAccessPoint());

    // Numbers are shown shifted or as 0; an item without a number stays without.
    int32_t n = m_nLabelNumber;
    if (options & LABEL_NO_NUMBER)
        n = 0;
    else if ((options & LABEL_NUMBER_PLUS_MILLION) && n > 0)
        n += 1000000;

    CString prefix;
    // The depth limit ends the recursion if the parents form a loop.
    if (parentContext && IsStandalonePlugin() && depth < 64) {
        CEquipment* parent = FindParent();
        const CPort* slot = parent && parent != this ? parent->FindSlotPortHolding(m_nEquipmentId, true) : nullptr;
        if (slot) {
            const wchar_t* separator = lineBreak ? L"\n- " : L" \\ ";
            prefix = parent->BuildLabelImpl(options, parentContextArg, lineBreakArg, setMemberArg, depth + 1) +
                     separator + slot->GetDisplayLabel(0) + separator;
        }
    }
    if (prefix.IsEmpty() && (options & LABEL_PLUGIN_CONTEXT_ONLY)) return CString();

    const CString& name = view == VIEW_RACK ? m_strSVLabel : m_strBVLabel;
    CString body;
    if (IsPathEndpoint()) {
        body = FormatString(lineBreak ? L"To/From:\n%s" : L"To/From: %s", GetPropertyText(SYSPROP_PATH_REMOTE_SITE, false));
    } else {
        int32_t m = 0;
        // A merged plug-in has its parent's multiplier, and 0 when the parent cannot be found.
        if (IsMergedPlugin()) {
            const CEquipment* parent = FindParent();
            m = parent ? ReadDecimalInt(parent->GetPropertyText(SYSPROP_QUANTITY_MULTIPLIER, false)) : 0;
        } else {
            m = ReadDecimalInt(GetPropertyText(SYSPROP_QUANTITY_MULTIPLIER, false));
        }
        const bool synced = IsInSyncedSet();
        const bool copy = IsPatternedCopy();
        // A plain item called Switch with number 3 and multiplier 2 reads "Switch #3 (x2)"; the
        // count is left out for a multiplier of 1 or less.
        if (!synced && !copy) {
            if (m > 1)
                body = n > 0 ? FormatString(L"%s #%d (x%d)", name, n, m) : FormatString(L"%s (x%d)", name, m);
            else
                body = n > 0 ? FormatString(L"%s #%d", name, n) : name;
        } else if (!setMember && view != VIEW_RACK) {
            body = n > 0 ? FormatString(L"%s #%d (set of %d)", m_strBVLabel, n, m)
                         : FormatString(L"%s (set of %d)", m_strBVLabel, m);
        } else if (copy) {
            // A copy shows its master's number and then its own, such as "AP #5-2". If the master
            // is missing or has no number, it reads "AP -2".
            const CEquipment* master = GetPatternMaster();
            int32_t k = master && master != this ? master->m_nLabelNumber : 0;
            if (k > 0) {
                if (options & LABEL_NUMBER_PLUS_MILLION) k += 1000000;
                body = FormatString(L"%s #%d-%d", name, k, n);
            } else {
                body = FormatString(L"%s -%d", name, n);
            }
        } else {
            // The item the copies are patterned after is member 1 of its set, hence "AP #5-1".
            body = n > 0 ? FormatString(L"%s #%d-1", name, n) : FormatString(L"%s -1", name);
        }
    }
    CString text = prefix + body;
    if (!(options & LABEL_NO_EXTENDED) && !extended.IsEmpty()) text += (lineBreak ? L"\n" : L" | ") + extended;
    return text;
}

// --- status, groups and synced sets ---

int32_t CEquipment::GetEffectiveStatus() const {
    // A status of -1 means inherited, and the nearest ancestor with another value decides. A
    // missing parent or a loop gives 0, while a top item that itself holds -1 returns -1.
    int32_t status = m_nEquipStatus;
    CMetItems met(this);
    const CEquipment* item = this;
    while (status == -1 && item->m_pDesignSet && item->m_nParent != 0) {
        const CEquipment* parent = item->FindParent();
        if (parent == nullptr || met.Contains(parent)) return 0;
        met.Add(parent);
        item = parent;
        status = item->m_nEquipStatus;
    }
    return status;
}

namespace {
const CEquipment* BondedParent(const CEquipment* item) {
    // The walk stops at the first item that is not bonded, so group and layer come from the
    // topmost item of the bonded chain.
    if (item->m_nParent == 0 || !(item->m_nBondType & BONDTYPE_BONDED) || item->m_pDesignSet == nullptr) return nullptr;
    return item->m_pDesignSet->FindEquipmentById(item->m_nParent, false);
}
}  // namespace

int32_t CEquipment::GetEffectiveGroupId() const { return WalkUp(this, BondedParent)->m_nGroupId; }

uint64_t CEquipment::GetEffectiveLayerCode() const { return WalkUp(this, BondedParent)->m_qwLayerCode; }

int32_t CEquipment::GetSyncedSetSize() const {
    // Merged plug-ins count as part of their parent, so the set size is read from the first
    // ancestor that is not merged.
    const CEquipment* item = WalkUp(this, [](const CEquipment* e) -> const CEquipment* {
        return (!e->IsPathEndpoint() && e->IsMergedPlugin()) ? e->FindParent() : nullptr;
    });
    if (item->IsPathEndpoint()) return 1;
    // The multiplier is a set size only when this property is on. It is returned as entered and
    // may be below 2, which is why IsInSyncedSet tests for more than 1.
    if (item->GetPropertyText(SYSPROP_CREATE_SYNCED_SET, true) == L"1")
        return ReadDecimalInt(item->GetPropertyText(SYSPROP_QUANTITY_MULTIPLIER, false));
    return 1;
}

bool CEquipment::IsInSyncedSet() const { return !IsPathEndpoint() && GetSyncedSetSize() > 1; }

bool CEquipment::IsPatternedCopy() const { return !IsPathEndpoint() && m_nPatternAfterId != 0 && m_nGroupId == -1; }

// An item that is no copy is its own master. A copy gets null when the master is not found, so
// callers must check.
const CEquipment* CEquipment::GetPatternMaster() const {
    if (!IsPatternedCopy()) return this;
    return m_pDesignSet ? m_pDesignSet->FindEquipmentById(m_nPatternAfterId, false) : nullptr;
}

int32_t CEquipment::GetQuantityMultiplier(const CEquipment* parent) const {
    int64_t product = 1;
    CMetItems met;
    const CEquipment* item = this;
    int32_t top = 1;  // a parent that cannot be found counts as 1
    for (;;) {
        met.Add(item);
        // Quantities below 1 count as 1. Capping at every level keeps the next multiplication
        // within 64 bits.
        product = std::min<int64_t>(product * std::max<int32_t>(1, item->m_wItemQuantity), INT_MAX);
        if (item->m_nParent == 0) {
            // The top item's multiplier applies only outside synced sets. Quantities 2 and 3 under
            // a multiplier of 4 give 24, but 6 if the top item is a synced set.
            if (!item->IsInSyncedSet()) {
                const int32_t q = ReadDecimalInt(item->GetPropertyText(SYSPROP_QUANTITY_MULTIPLIER, false));
                if (q >= 2) top = q;
            }
            break;
        }
        // The caller's parent replaces the first step only; higher levels are looked up as usual.
        const CEquipment* next = (item == this && parent) ? parent : item->FindParent();
        if (next == nullptr || met.Contains(next)) break;
        item = next;
    }
    return int32_t(std::min<int64_t>(product * top, INT_MAX));
}

// --- view geometry ---

void CEquipment::UpdateViewRects() {
    const bool rack = m_pModel && (m_pModel->m_dwProdFlag & PRODFLAG_RACK);
    // Racks are drawn at a third of their size in the block view unless flagged full size: 300
    // pixels become 100. The rack view below is not scaled.
    const double scale = (rack && !(m_dwEquipFlags & EQUIPFLAG_FULL_SIZE_RACK)) ? 3.0 : 1.0;
    m_rcBlockView.right = AddClamped(m_rcBlockView.left, ToPixels(m_fWidth * kPixelsPerUnit / scale));
    m_rcBlockView.bottom = AddClamped(m_rcBlockView.top, ToPixels(m_fHeight * kPixelsPerUnit / scale));
    m_rcRackView.right = AddClamped(m_rcRackView.left, ToPixels(m_fWidth * kPixelsPerUnit));
    m_rcRackView.bottom = AddClamped(m_rcRackView.top, ToPixels(m_fHeight * kPixelsPerUnit));
    // A picture's pixel size replaces the calculated size, unless a user item has property 53 set
    // to 1. Only right and bottom change, so the item keeps its position.
    if (m_pSelectedImage && m_pSelectedChassisView == nullptr &&
        !(m_nProductId == PRODUCTID_USER_ITEM && GetPropertyText(53, true) == L"1")) {
        BITMAP info{};
        if (m_pSelectedImage->GetBitmap(&info)) {
            m_rcBlockView.right = AddClamped(m_rcBlockView.left, info.bmWidth);
            m_rcBlockView.bottom = AddClamped(m_rcBlockView.top, info.bmHeight);
            // The rack view follows the picture only with one of these flags; otherwise it keeps
            // the physical size.
            if ((m_dwImageFlags & PRODFLAG_IMAGE_MASK) || (m_dwEquipFlags & EQUIPFLAG_DRAW_IMAGE)) {
                m_rcRackView.right = AddClamped(m_rcRackView.left, info.bmWidth);
                m_rcRackView.bottom = AddClamped(m_rcRackView.top, info.bmHeight);
            }
        }
    }
    // Must come last, because items without radios take their wireless size from the finished
    // block rectangle.
    UpdateWirelessMarker();
}

void CEquipment::UpdateWirelessMarker() {
    CRect& rect = m_rcWirelessView;
    if (!IsAccessPoint() || m_radios.IsEmpty()) {
        rect.right = AddClamped(rect.left, m_rcBlockView.Width());
        rect.bottom = AddClamped(rect.top, m_rcBlockView.Height());
        // Makes the next radio marker start again from the top left corner instead of the centre
        // of this rectangle.
        m_bMarkerSet = 0;
        return;
    }
    int32_t h = 0;
    if (m_dwEquipFlags2 & EQUIPFLAG2_FIXED_MARKER) {
        h = 6;
    } else {
        const CSite* site = m_pDesignSet ? m_pDesignSet->m_pOwnerSite : nullptr;
        const uint32_t heatMap = site ? site->m_dwHmFlags : 0;
        const int32_t filter = int32_t(heatMap & 0xFF);
        bool first = true;
        bool anyShown = false;
        for (const CRadioData* radio : m_radios) {
            anyShown = anyShown || IsRadioShown(*radio, -1);
            if (!IsRadioShown(*radio, filter)) continue;
            // h is half the marker's side. Two shown radios, the first with capability bit 0x40,
            // give 5 + 4 + 2 + 8 = 19, a marker 38 wide.
            h += first ? 5 : 2;
            first = false;
            h += (radio->GetCapability() & 0x40) ? 4 : 8;
        }
        // This heat-map bit overrides the sum. The 9 keeps a marker visible when the site's filter
        // leaves out radios that pass with -1.
        if (heatMap & 0x80000)
            h = 7;
        else if (h == 0 && anyShown)
            h = 9;
    }
    // The first time, left and top are the stored position and the marker grows from there. Later
    // calls keep its centre.
    if (!m_bMarkerSet) {
        rect.right = AddClamped(rect.left, 2 * h);
        rect.bottom = AddClamped(rect.top, 2 * h);
        m_bMarkerSet = 1;
    }
    // The 64-bit sum cannot overflow for large coordinates. With 19 for h, a marker from 100 to
    // 120 keeps its centre at 110 and becomes 91 to 129.
    const int32_t cx = int32_t((int64_t(rect.left) + rect.right) / 2);
    const int32_t cy = int32_t((int64_t(rect.top) + rect.bottom) / 2);
    rect.SetRect(cx - h, cy - h, cx + h, cy + h);
}
