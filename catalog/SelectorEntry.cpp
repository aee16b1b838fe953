/*
 * Loads selector entries and their values from XML, tests them against criteria properties, and
 * builds the texts and buttons that show them. Read fills an entry from its block, passing nested
 * VALUE blocks to new value objects and other tags to the entry's own fields. MatchesCriteria then
 * pairs each set criterion with the value of the same property id and fails on the first mismatch.
 * Prices and meta status come from managers held in theApp, and their results stay in the entry
 * until the next call replaces them.
 */
#include "catalog/SelectorEntry.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "catalog/Part.h"
#include "catalog/Product.h"
#include "catalog/Property.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/ListHelpers.h"
#include "foundation/Money.h"
#include "foundation/NumberUtil.h"
#include "pricing/PriceCostCache.h"
#include "project/Equipment.h"
#include "rules/MetaDataManager.h"

IMPLEMENT_DYNAMIC(CSelectorValue, CObject)
IMPLEMENT_DYNAMIC(CSelectorEntry, CObject)

namespace {

// An absolute tolerance, not scaled to the size of the numbers: prices or limits closer than this
// count as equal, so rounding in a double does not turn 10 into a miss against a limit of 10.
constexpr double kSelectorTolerance = 1.1920928955078125e-7;  // 2^-23

}  // namespace

bool CSelectorValue::Exchange(CFileXML& file) {
    // On reading, the chain offers the current tag to one field after another and stops at the
    // first that takes it; false means that no field did.
    return file.ExchangeInt("PROPID", m_nPropId) ||
           file.ExchangeDouble("VALMIN", m_fValMin) ||
           file.ExchangeDouble("VALMAX", m_fValMax) ||
           file.ExchangeString("VALUE", m_strValue) ||
           file.ExchangeString("NOTE", m_strNote) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

bool CSelectorEntry::Exchange(CFileXML& file) {
    return file.ExchangeInt("ENTRYID", m_nEntryId) ||
           file.ExchangeInt("ENTRYPROD", m_nEntryProd) ||
           file.ExchangeInt("ENTRYVER", m_nEntryVer) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeString("CONFIG", m_strConfig) ||
           file.ExchangeString("NOTE1", m_strNote1) ||
           file.ExchangeString("NOTE2", m_strNote2) ||
           file.ExchangeString("PARTS", m_strParts) ||
           file.ExchangeImage("IMAGE", m_image) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

void CSelectorEntry::Read(CFileXML& file) {
    while (file.NextTag("/SELECTORENTRY")) {
        if (file.IsTag("VALUE")) {
            // Inside the block a VALUE element is the value's text: its
            // accessor takes the element with its close tag, so the loop ends
            // at the block's own "/VALUE".
            auto* value = new CSelectorValue;
            m_values.Add(value);
            while (file.NextTag("/VALUE")) value->Exchange(file);
        } else {
            // The result is ignored, so a tag that no field takes does not end the loop.
            Exchange(file);
        }
    }
}

CString CSelectorValue::GetDisplayText(const CProperty* property) const {
    CString text;
    // The kinds are tested in this order, so a value marked not applicable shows N/A even if it
    // also carries range or list bits.
    if (m_nFlags & SELECTORVALUE_NOT_APPLICABLE) {
        text = L"N/A";
    } else if (m_nFlags & SELECTORVALUE_RANGE) {
        text = DoubleToString(m_fValMin);
        // A range whose ends agree within the tolerance shows one number: 5 and 5 give "5", while
        // 5 and 10 give both ends with a dash.
        if (std::fabs(m_fValMax - m_fValMin) >= kSelectorTolerance) text += L" - " + DoubleToString(m_fValMax);
    } else if (m_nFlags & SELECTORVALUE_OPTION_LIST) {
        if (property)
            for (const CPropertyOption* option : property->m_options) {
                // Labels come out in the order of the property's options, not in the order of the
                // ids in the value; ids the property does not define add nothing.
                if (!IsInRangeList(m_strValue, option->m_nOptionId)) continue;
                if (!text.IsEmpty()) text += L", ";
                text += option->m_strLabel;
            }
    } else {
        text = m_strValue;
    }
    if ((m_nFlags & SELECTORVALUE_NOTE_AFTER) && !m_strNote.IsEmpty())
        text += CString((m_nFlags & SELECTORVALUE_ONE_LINE_BREAK) ? L"\n" : L"\n\n") + m_strNote;
    else if (m_nFlags & SELECTORVALUE_NOTE_INSTEAD)
        text = m_strNote;
    return text;
}

CSelectorValue* CSelectorEntry::FindValue(int32_t propId) const {
    // With duplicate property ids the first one read wins; null tells the caller that the entry
    // has no value for the property.
    for (CSelectorValue* value : m_values)
        if (value->m_nPropId == propId) return value;
    return nullptr;
}

namespace {

// A multi-choice list criterion: options chosen in the criterion against the
// options the entry's value lists.
bool MatchesChoices(const CProperty& criterion, const CSelectorValue& value) {
    // Example: options 2 and 5 are chosen and the value lists 5 and 7. Without the ALL bit, option
    // 5 is enough and the entry passes; with it, option 2 is missing and the entry fails. With
    // nothing chosen both modes pass.
    const bool all = (criterion.m_dwPropFlagsDef & PROPFLAG_CRITERION_ALL) != 0;
    bool chosen = false;
    for (const CPropertyOption* option : criterion.m_options) {
        if (!IsInRangeList(criterion.m_strValue, option->m_nOptionId)) continue;
        chosen = true;
        const bool present = IsInRangeList(value.m_strValue, option->m_nOptionId);
        if (!all && present) return true;
        if (all && !present) return false;
    }
    // Any: options chosen and none present fails. All: every chosen one was there.
    return all || !chosen;
}

bool MatchesNumber(const CProperty& criterion, const CSelectorValue& value) {
    // Text that does not start with a number is read as 0, and so is an empty value let through
    // because its code is set.
    const double x = std::wcstod(criterion.m_strValue.GetString(), nullptr);
    const bool tooHigh = x - value.m_fValMax >= kSelectorTolerance;
    const bool tooLow = value.m_fValMin - x >= kSelectorTolerance;
    // For limits 5 to 10 and a criterion of 12, AT_MOST fails, AT_LEAST passes and the plain test
    // fails. If both bits are set, AT_MOST decides.
    if (criterion.m_dwPropFlagsDef & PROPFLAG_CRITERION_AT_MOST) return !tooHigh;
    if (criterion.m_dwPropFlagsDef & PROPFLAG_CRITERION_AT_LEAST) return !tooLow;
    return !tooHigh && !tooLow;
}

}  // namespace

bool CSelectorEntry::MatchesCriteria(const CTypedPtrArray<CProperty>& criteria) const {
    for (const CProperty* criterion : criteria) {
        if (criterion == nullptr || (criterion->m_dwPropFlagsDef & PROPFLAG_SELECTOR_CRITERION) == 0) continue;
        // A criterion counts as unset only when value and code are both empty, since the cases
        // below read one or the other.
        if (criterion->m_strValue.IsEmpty() && criterion->m_strCode.IsEmpty()) continue;
        const CSelectorValue* value = FindValue(criterion->m_nPropertyId);
        // An entry that says nothing about a property is not ruled out by it.
        if (value == nullptr) continue;
        switch (criterion->m_nDataType) {
            case PROPTYPE_LIST:
                // Several choices are read from the criterion's value; a single choice falls
                // through to the boolean case, which looks for the criterion's code in the entry's
                // value.
                if (criterion->m_dwPropFlagsDef & PROPFLAG_MULTI_CHOICE) {
                    if (!MatchesChoices(*criterion, *value)) return false;
                    break;
                }
                [[fallthrough]];
            case PROPTYPE_BOOLEAN: {
                const long code = std::wcstol(criterion->m_strCode.GetString(), nullptr, 10);
                // Only TRUE filters a boolean criterion.
                if (criterion->m_nDataType == PROPTYPE_BOOLEAN && code != 1) break;
                if (!IsInRangeList(value->m_strValue, code)) return false;
                break;
            }
            case PROPTYPE_INTEGER:
            case PROPTYPE_DECIMAL:
                if (!MatchesNumber(*criterion, *value)) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

// The returned reference is to the entry's own text, so the next call on the same entry changes
// it.
const CString& CSelectorEntry::GetPriceRangeText(int32_t currency) {
    double low = 0, high = 0;
    bool priced = false;
    CPriceCostCache* prices = theApp.m_pPriceCostCache;
    // Columns count from 1, and the first that does not read as a nonzero number ends the list.
    // Without a price cache the loop never runs and the text comes out empty.
    for (int k = 1; prices; ++k) {
        const CString field = ExtractColumn(m_strParts, k, L'|', false, false);
        const long partId = std::wcstol(field.GetString(), nullptr, 10);
        if (partId == 0) break;
        CPart part;
        part.m_nPartId = int32_t(partId);
        const double price = prices->GetUnitPrice(part, 0);
        // 0 is no price and -1 a part that cannot be priced alone: neither
        // counts, so a sum keeps its amount and a range its lowest price.
        if (std::fabs(price) < kSelectorTolerance || std::fabs(price + 1) < kSelectorTolerance) continue;
        // Parts at 100 and 250 give 350 as a sum, where low and high stay equal and one amount is
        // shown, or 100 to 250 as a range.
        if (m_nFlags & SELECTORENTRY_PRICE_SUM) {
            low += price;
            high += price;
        } else if (!priced) {
            // The first price must set both ends; compared with the initial 0, the minimum would
            // stay 0 and no text would be made.
            low = high = price;
        } else {
            low = std::min(low, price);
            high = std::max(high, price);
        }
        priced = true;
    }
    m_strPriceText.Empty();
    if (low > 0) {
        m_strPriceText = FormatCurrency(low, currency);
        if (std::fabs(high - low) >= kSelectorTolerance) m_strPriceText += L" - " + FormatCurrency(high, currency);
    }
    return m_strPriceText;
}

bool CSelectorEntry::IsVisible(const CProduct& product, CEquipment* equipment) {
    CMetaDataManager& meta = theApp.m_metaDataManager;
    m_nMetaStatus =
        meta.GetItemStatus(META_KIND_SELECTOR_ENTRY, equipment, product.m_nProductId, m_nEntryId, 0, nullptr);
    return meta.IsStatusSelectable(m_nMetaStatus, false, nullptr);
}

void CSelectorEntry::UpdateButtons(CWnd* owner, uint32_t options, CEquipment* equipment,
                                   CTypedPtrArray<CPropertyButton>* buttons) {
    // Slots are cleared without deleting, as the buttons belong to the list they were handed to.
    // This comes before the early return, so a call without a list leaves no old pointers behind.
    for (CPropertyButton*& slot : m_buttons) slot = nullptr;
    CMetaDataManager& meta = theApp.m_metaDataManager;
    const int32_t productId = equipment ? equipment->m_nProductId : 0;
    m_nMetaStatus = meta.GetItemStatus(META_KIND_SELECTOR_ENTRY, equipment, productId, m_nEntryId, 0, nullptr);
    m_strDisplayText = FormatLifecycleStatus(m_nMetaStatus, true, true, false) +
                       meta.ApplyTextActions(m_strLabel, META_KIND_SELECTOR_ENTRY, options, equipment, productId,
                                             m_nEntryId, 0, false);
    // Without a list nothing would own new buttons, so none are made.
    if (buttons == nullptr) return;
    meta.AddPropertyButtons(m_buttons, META_KIND_SELECTOR_ENTRY, options, productId, m_nEntryId, 0, nullptr, owner,
                            equipment, 0);
    for (CPropertyButton* button : m_buttons)
        if (button) buttons->Add(button);
}
