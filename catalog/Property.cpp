/*
 * Holds the behaviour of configurable properties: reading them from tagged text, changing their
 * value, deciding what is offered and checking what a user types. A definition read from the
 * catalog carries options and defaults; an instance carries a value, a code and current flags, and
 * is refreshed from its definition by RefreshFromCatalog. Rule effects and plain edits both arrive
 * through SetValue, which may mark options or fall back to ClearValue. Options can be shared
 * between a definition and its copies, so read-only passes go through const access, while
 * non-const access gives the property its own list first.
 */
#include "catalog/Property.h"

#include <algorithm>
#include <charconv>
#include <cwctype>
#include <unordered_map>
#include <utility>

#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "foundation/Units.h"
#include "platform/base/MessageBox.h"
#include "project/Equipment.h"
#include "rules/MetaDataManager.h"
#include "rules/OptionLimits.h"
#include "rules/RuleLogic.h"

IMPLEMENT_DYNAMIC(CPropertyOption, CObject)
IMPLEMENT_DYNAMIC(CPropertyGroup, CObject)
IMPLEMENT_DYNAMIC(CProperty, CObject)

namespace {

// Longer option lists are matched through a map when refreshed from the catalog.
constexpr int kLinearOptionSearch = 16;

CProduct* ModelOf(CEquipment* item) { return item ? item->m_pModel : nullptr; }

// Empty, or nothing but digits, blanks, signs and points.
bool LooksNumeric(const CString& text) {
    // Characters are tested, not their arrangement: "1-2" passes, while "1e3" and "1,5" fail.
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        if (!(std::iswdigit(c) || c == L' ' || c == L'+' || c == L'-' || c == L'.')) return false;
    }
    return true;
}

}  // namespace

int32_t ConvertUnitCodeForUnitSystem(int32_t unitCode) {
    if (theApp.m_nUnitSystem == UNIT_SYSTEM_SI) {
        if (unitCode == UNIT_FT) return UNIT_M;
        if (unitCode == UNIT_IN) return UNIT_CM;
    } else {
        if (unitCode == UNIT_M) return UNIT_FT;
        if (unitCode == UNIT_CM) return UNIT_IN;
    }
    // Codes outside the pairs above, and units already in the active system, come back unchanged;
    // ConvertToDisplayUnits takes that as nothing to convert.
    return unitCode;
}

// --- CPropertyOption ---

bool CPropertyOption::Exchange(CFileXML& file) {
    return file.ExchangeInt("OPTIONID", m_nOptionId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeString("TOOLTIP", m_strTooltip) ||
           file.ExchangeInt("IMAGEID", m_nImageId) ||
           file.ExchangeInt("MSGID", m_nMsgId) ||
           file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeString("TOKEN", m_strToken) ||
           file.ExchangeUInt64("FILTERS", m_qwFilters) ||
           file.ExchangeUInt("FLAGS", m_dwFlags);
}

// Finds the status of the option alone, without looking at header members. The end-of-sale flag
// settles the status without a lookup, unless OPTFLAG_NO_TOOLTIP is set too. Otherwise the
// option's own status counts, and its part is asked only when that is 0. The status is handed back
// even when the answer is false.
bool CPropertyOption::IsOwnStatusAvailable(CEquipment* item, const CProperty* property, int32_t& status) const {
    CMetaDataManager& meta = theApp.m_metaDataManager;
    if ((m_dwFlags & OPTFLAG_END_OF_SALE) && !(m_dwFlags & OPTFLAG_NO_TOOLTIP)) {
        status = META_STATUS_END_OF_SALE;
    } else {
        status = meta.GetItemStatus(META_PLACE_OPTION, item, property ? property->m_nProductId : 0,
                                    property ? property->m_nPropertyId : 0, m_nOptionId, nullptr);
        if (status == 0 && m_nPartId != 0) status = meta.GetItemStatus(META_PLACE_PART, item, m_nPartId, 0, 0, nullptr);
    }
    CProduct* record = ModelOf(item);
    if (meta.IsStatusSelectable(status, false, record)) return true;
    if ((status & META_STATUS_OTHER) || !property) return false;
    // The second chance is for the current choice alone: with a code of "12", option 12 is tested
    // again under the looser rule and option 13 is refused here.
    if (ReadDecimalInt(property->m_strCode) != m_nOptionId) return false;
    // The option already chosen stays offered.
    return meta.IsStatusSelectable(status, true, record);
}

// The exclusion mark is tested before any lookup, so an excluded option keeps the m_nMetaStatus of
// an earlier call.
bool CPropertyOption::IsAvailable(CEquipment* item, CProperty* property, uint32_t filter) {
    if (m_bExcluded) return false;
    if (!IsOwnStatusAvailable(item, property, m_nMetaStatus)) return false;
    if (!IsGroupHeader()) return true;
    if (!property) return false;
    // A header is offered while one of its members is.
    COptionList& options = property->m_options;
    const int index = options.Find(this);
    if (index < 0) return false;
    for (int i = index + 1; i < options.GetSize(); ++i) {
        // Non-const indexing would give a sharing property its own list, in which this option is
        // not found. IsOptionAvailable therefore sends shared lists to IsAvailableFor instead.
        CPropertyOption* member = options[i];
        // A header's members run up to the next header: in H1, a, b, H2, c the answer for H1
        // depends on a and b. Since no header is ever asked from here, the recursion goes one
        // level deep.
        if (member->IsGroupHeader()) break;
        if (member->IsAvailable(item, property, filter)) return true;
    }
    return false;
}

bool CPropertyOption::IsAvailableFor(CEquipment* item, const CProperty* property, uint32_t filter) const {
    if (m_bExcluded) return false;
    // The status goes to a local and is dropped, because the option may belong to several
    // properties at once. Keep the tests here in step with IsAvailable, or an option's answer
    // would change with sharing.
    int32_t status = 0;
    if (!IsOwnStatusAvailable(item, property, status)) return false;
    return !IsGroupHeader() || IsHeaderAvailable(item, property, filter);
}

bool CPropertyOption::IsHeaderAvailable(CEquipment* item, const CProperty* property, uint32_t filter) const {
    if (!property) return false;
    // As above, reading only.
    const COptionList& options = property->m_options;
    const int index = options.Find(this);
    if (index < 0) return false;
    for (int i = index + 1; i < options.GetSize(); ++i) {
        const CPropertyOption* member = options[i];
        if (member->IsGroupHeader()) break;
        if (member->IsAvailableFor(item, property, filter)) return true;
    }
    return false;
}

// --- CPropertyGroup ---

bool CPropertyGroup::Exchange(CFileXML& file) {
    return file.ExchangeInt("GROUPID", m_nGroupId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeInt("SEQUENCE", m_nSequence) ||
           file.ExchangeUInt64("FILTERS", m_qwFilters, true);
}

// --- CProperty ---

bool ExchangeSharedText(CFileXML& file, const char* name, CSharedText& text, bool skipDefault) {
    // Writing only reads the text, so the shared one is written as it stands.
    if (file.IsWriting()) return file.ExchangeString(name, const_cast<CString&>(text.Get()), skipDefault);
    // The text is read into a temporary and assigned only after the name matched. A call for
    // another tag thus leaves the record's shared text alone.
    CString read;
    if (!file.ExchangeString(name, read, skipDefault)) return false;
    text = std::move(read);
    return true;
}

// Handles one field per call when reading: the first name that matches ends the chain. The
// instance form knows only the fields a project stores, so definition names met there are left
// unread. LABEL, PROPERTYID and the other names common to both forms must keep the same member in
// each chain.
bool CProperty::Exchange(CFileXML& file, bool definition) {
    if (!definition) {
        return file.ExchangeInt("PROPERTYID", m_nPropertyId) ||
               ExchangeSharedText(file, "LABEL", m_strLabel) ||
               file.ExchangeString("VALUE", m_strValue) ||
               file.ExchangeString("CODE", m_strCode) ||
               file.ExchangeUInt("PROPFLAGSCUR", m_dwPropFlagsCur) ||
               file.ExchangeInt("SYNCPROPID", m_nSyncPropId, true);
    }
    return file.ExchangeInt("PRODUCTID", m_nProductId) ||
           file.ExchangeInt("MODELVER", m_nModelVer) ||
           file.ExchangeInt("PORTID", m_nPortId, true) ||
           file.ExchangeInt("CLIENTID", m_nClientId, true) ||
           file.ExchangeInt("USEBITFIELD", m_nUseBitField, true) ||
           file.ExchangeInt("PROPERTYID", m_nPropertyId) ||
           ExchangeSharedText(file, "LABEL", m_strLabel) ||
           file.ExchangeInt("DATATYPE", m_nDataType) ||
           file.ExchangeInt("UNITS", m_nUnits, true) ||
           ExchangeSharedText(file, "TOOLTIP", m_strTooltip) ||
           file.ExchangeInt("MSGID", m_nMsgId, true) ||
           file.ExchangeUInt("PROPFLAGSDEF", m_dwPropFlagsDef) ||
           ExchangeSharedText(file, "VALUEDEF", m_strValueDef) ||
           ExchangeSharedText(file, "CODEDEF", m_strCodeDef) ||
           file.ExchangeDouble("VALUEMIN", m_fValueMin, true) ||
           file.ExchangeDouble("VALUEMAX", m_fValueMax, true) ||
           file.ExchangeInt("SEQUENCE", m_nSequence) ||
           file.ExchangeInt("GROUPID", m_nGroupId) ||
           ExchangeSharedText(file, "GROUPLABEL", m_strGroupLabel) ||
           file.ExchangeInt("GROUPSEQUENCE", m_nGroupSequence) ||
           file.ExchangeInt("PARTID", m_nPartId, true) ||
           file.ExchangeInt("MASTERID", m_nMasterId, true) ||
           file.ExchangeInt("IMAGEID", m_nImageId, true) ||
           file.ExchangeUInt64("FILTERS", m_qwFilters, true) ||
           file.ExchangeUInt("FLAGS2", m_dwFlags2, true);
}

void CProperty::Read(CFileXML& file, bool definition) {
    while (file.NextTag("/PROPERTY")) {
        if (file.IsTag("OPTION")) {
            if (definition) {
                auto* option = new CPropertyOption;
                // The option joins the list before its fields are read, so the list owns it from
                // the start.
                m_options.Add(option);
                while (file.NextTag("/OPTION")) option->Exchange(file);
            } else {
                // An instance keeps no options: the block is passed over whole,
                // so that an option's LABEL does not land in the property.
                while (file.NextTag("/OPTION")) {
                }
            }
        } else {
            Exchange(file, definition);
        }
    }
    // The defaults are copied after the loop because their tags may come in any order. Sharing is
    // allowed last, once the options are complete, so a copy made from here on starts from a
    // finished list.
    if (definition) {
        m_strValue = m_strValueDef;
        m_strCode = m_strCodeDef;
        m_dwPropFlagsCur = m_dwPropFlagsDef;
        m_options.AllowSharing();
    }
}

void CProperty::Write(CFileXML& file) {
    file.WriteTag("PROPERTY");
    Exchange(file, false);
    file.WriteTag("/PROPERTY");
}

CTypedPtrArray<CPropertyOption>* CProperty::GetOptions() {
    // Own() ends any sharing, even if the caller only looks. Use const access to m_options for
    // passes that change nothing.
    if (m_nDataType == PROPTYPE_LIST) return &m_options.Own();
    if (m_nDataType != PROPTYPE_BOOLEAN) return nullptr;
    if (m_options.IsEmpty()) {
        auto* yes = new CPropertyOption;
        // Ids 1 and 2 match the codes "1" and "2" that SetValue stores for a boolean, so a stored
        // code can be looked up with FindOption.
        yes->m_nOptionId = 1;
        yes->m_strLabel = L"TRUE";
        m_options.Add(yes);
        auto* no = new CPropertyOption;
        no->m_nOptionId = 2;
        no->m_strLabel = L"FALSE";
        m_options.Add(no);
    }
    return &m_options.Own();
}

// Returns an option the caller may change, at the price of ending the sharing; FindListOption is
// the read-only counterpart. With duplicate ids the first option wins. When searching by part, an
// id of 0 matches the first option that has no part.
CPropertyOption* CProperty::FindOption(int32_t id, bool byPart) {
    CTypedPtrArray<CPropertyOption>* options = GetOptions();
    if (!options) return nullptr;
    for (CPropertyOption* option : *options)
        if ((byPart ? option->m_nPartId : option->m_nOptionId) == id) return option;
    return nullptr;
}

const CPropertyOption* CProperty::FindListOption(int32_t id) const {
    for (const CPropertyOption* option : m_options)
        if (option->m_nOptionId == id) return option;
    return nullptr;
}

bool CProperty::IsOptionAvailable(int index, CEquipment* item, uint32_t filter) {
    // Shared options are only read; the status an own option keeps is stored as before.
    if (m_options.IsShared()) return std::as_const(m_options)[index]->IsAvailableFor(item, this, filter);
    return m_options[index]->IsAvailable(item, this, filter);
}

void CProperty::SetOptionAsValue(const CPropertyOption& option) {
    m_strValue = option.m_strLabel;
    // "%d" without the formatter: this runs for every stored list value.
    char digits[16];
    // The longest int32_t, -2147483648, takes 11 characters, so 16 are enough and the error code
    // need not be checked. No terminator is written; end marks where the digits stop.
    const char* end = std::to_chars(digits, digits + sizeof digits, option.m_nOptionId).ptr;
    // A code that is already the option's stays as it is, still shared with
    // whatever it was copied from (the definition's, mostly).
    const wchar_t* current = m_strCode.GetString();
    // The lengths are compared first, which keeps std::equal from running past the end of the
    // current code.
    if (m_strCode.GetLength() == end - digits &&
        std::equal(static_cast<const char*>(digits), end, current,
                   [](char digit, wchar_t ch) { return wchar_t(digit) == ch; }))
        return;
    m_strCode.Edit([&](std::wstring& code) {
        code.clear();
        for (const char* p = digits; p < end; ++p) code += wchar_t(*p);
    });
}

// An id of -1 stands for every option. The enabled and excluded marks are independent, so an
// option that was both greyed and hidden needs one call for each.
void CProperty::EnableOption(int32_t id, bool clearExclusionOnly) {
    if (!IsList()) return;
    for (CPropertyOption* option : m_options) {
        if (id != -1 && option->m_nOptionId != id) continue;
        if (clearExclusionOnly)
            option->m_bExcluded = 0;
        else
            option->m_bEnabled = 1;
    }
}

void CProperty::DisableOption(int32_t id, bool clearWhenCurrent, bool exclude) {
    if (!IsList()) return;
    for (CPropertyOption* option : m_options) {
        if (option->m_nOptionId != id) continue;
        if (exclude)
            option->m_bExcluded = 1;
        else
            option->m_bEnabled = 0;
    }
    // Clearing comes after the marking, so when ClearValue looks for the first offered option it
    // already passes over the one just disabled or excluded.
    if (clearWhenCurrent && ReadDecimalInt(m_strCode) == id) SetValue(CString(), true);
}

// Not a pure test: a current option that is greyed or excluded is cleared through SetValue, and
// the answer is still false. A code missing from the list also gives false but leaves the value as
// it was. Code 0 counts as no choice and is valid.
bool CProperty::IsCurrentOptionValid() {
    if (!IsList()) return true;
    const int32_t code = ReadDecimalInt(m_strCode);
    if (code == 0) return true;
    const CPropertyOption* option = FindListOption(code);
    if (!option) return false;
    if (option->m_bEnabled && !option->m_bExcluded) return true;
    SetValue(CString(), true);
    return false;
}

// Effects are taken in a fixed order. Lock and hide come first and combine with whatever follows;
// option effects, then text and limit effects, then no-change each end the call before the value
// is touched. Lock together with no-change, for example, sets the read-only flag and keeps the
// value. The meaning of the text depends on the effect: an option id, a label, a limit or the new
// value.
bool CProperty::SetValue(const CString& text, bool byCode, uint32_t flags, CEquipment* item) {
    if (flags & RULE_EFFECT_LOCK) m_dwPropFlagsCur |= PROPFLAG_READONLY;
    if (flags & RULE_EFFECT_HIDE) m_dwPropFlagsCur |= PROPFLAG_HIDDEN;

    if (flags & (RULE_EFFECT_GRAYOPT | RULE_EFFECT_HIDEOPT)) {
        // The text is an option id here. If it is the current one, DisableOption calls back into
        // SetValue with empty text and no flags, so the nesting ends there.
        DisableOption(ReadDecimalInt(text), true, (flags & RULE_EFFECT_HIDEOPT) != 0);
        return true;
    }
    if (flags & (RULE_EFFECT_LABEL | RULE_EFFECT_TOOLTIP | RULE_EFFECT_MINVAL | RULE_EFFECT_MAXVAL)) {
        // One text serves each effect that is set: with both limits flagged, "12" makes the
        // minimum and the maximum 12.
        if (flags & RULE_EFFECT_LABEL) m_strLabel = text;
        if (flags & RULE_EFFECT_TOOLTIP) m_strTooltip = text;
        if (flags & RULE_EFFECT_MINVAL) m_fValueMin = ReadDecimal(text);
        if (flags & RULE_EFFECT_MAXVAL) m_fValueMax = ReadDecimal(text);
        return true;
    }
    if (flags & RULE_EFFECT_NOCHANGE) return true;

    if (IsBoolean()) {
        if (byCode) {
            m_strValue = text == L"1" ? L"TRUE" : L"FALSE";
            m_strCode = text;
        } else {
            m_strValue = text;
            m_strCode = text == L"TRUE" ? L"1" : L"2";
        }
        return true;
    }
    if (!IsList()) {
        // Only booleans and lists have codes, so a code for another type is refused and the old
        // value stays. A plain value empties the code below.
        if (byCode) return false;
        m_strValue = text;
        m_strCode.Empty();
        return true;
    }
    // Empty text does not always empty a list: ClearValue may put the default or the first offered
    // option in its place.
    if (text.IsEmpty()) {
        ClearValue();
        return true;
    }
    const CPropertyOption* found = nullptr;
    const int32_t code = byCode ? ReadDecimalInt(text) : 0;
    // The const pass keeps the options shared. The pointer found may lie in the definition's list,
    // so it is used before anything asks for non-const access.
    for (const CPropertyOption* option : std::as_const(m_options)) {
        if (byCode ? option->m_nOptionId == code : option->m_strLabel == text) {
            found = option;
            break;
        }
    }
    if (found) {
        // Dependencies are checked only when an item is given. A refusal leaves value and code
        // alone, but lock and hide flags set at the top remain.
        if (item && !m_strOptionDependencies.IsEmpty() && !CheckOptionDependencies(&item->m_properties, *this, *found))
            return false;
        SetOptionAsValue(*found);
        return true;
    }
    // Reached when no option has the id 0: the code "0" then means no choice. Any other unknown
    // code or label changes nothing.
    if (byCode && text == L"0") ClearValue();
    // Callers rely on an unknown option leaving the value and still answering true.
    return true;
}

// Carries a value over to a property whose type or options may differ. Value and code are emptied
// first, so text that cannot be matched leaves them empty. For the same reason the source must be
// another property: its texts would be gone before they are read.
void CProperty::CopyValueFrom(const CProperty& source) {
    m_strValue.Empty();
    m_strCode.Empty();
    if (IsList()) {
        const CPropertyOption* found = nullptr;
        // The label is tried before the id, since ids may differ between the two lists. With a
        // source of "Red" and code 3, a target whose "Red" has id 7 ends with "Red" and code 7.
        // The source's code counts only if the label is absent.
        for (const CPropertyOption* option : std::as_const(m_options))
            if (option->m_strLabel == source.m_strValue) {
                found = option;
                break;
            }
        if (!found) {
            const int32_t code = ReadDecimalInt(source.m_strCode);
            for (const CPropertyOption* option : std::as_const(m_options))
                if (option->m_nOptionId == code) {
                    found = option;
                    break;
                }
        }
        if (found) SetOptionAsValue(*found);
    } else if (IsNumber()) {
        // Text such as "12 ft" is not taken over and the number stays empty. Empty text passes the
        // test and gives the same result.
        if (LooksNumeric(source.m_strValue)) {
            m_strValue = source.m_strValue;
            m_strCode = source.m_strCode;
        }
    } else if (IsBoolean() && source.IsList()) {
        // Any label other than "yes", in whatever case, becomes FALSE, an empty one included.
        const bool yes = source.m_strValue.CompareNoCase(L"yes") == 0;
        m_strValue = yes ? L"TRUE" : L"FALSE";
        m_strCode = yes ? L"1" : L"2";
    } else {
        m_strValue = source.m_strValue;
        m_strCode = source.m_strCode;
    }
}

void CProperty::ClearValue() {
    // Both flags together mean the first offered option, so this pair must be tested before the
    // single default flag below, which would otherwise catch it.
    if ((m_dwFlags2 & PROPFLAG2_CLEAR_TO_DEFAULT) && (m_dwFlags2 & PROPFLAG2_CLEAR_TO_FIRST)) {
        for (int i = 0; i < m_options.GetSize(); ++i) {
            const CPropertyOption* option = std::as_const(m_options)[i];
            // Tests the header bit alone, so it also skips options with OPTFLAG_NO_TOOLTIP, which
            // IsGroupHeader does not count as headers.
            if ((option->m_dwFlags & OPTFLAG_GROUP_HEADER) || !option->m_bEnabled) continue;
            if (!IsOptionAvailable(i, nullptr, 0)) continue;
            // The option is fetched again because IsOptionAvailable may have gone through
            // non-const access, after which an earlier const pointer must not be used.
            SetOptionAsValue(*std::as_const(m_options)[i]);
            return;
        }
        // When no option is offered, the value and code stay as they were.
        return;
    }
    if (m_dwFlags2 & PROPFLAG2_CLEAR_TO_DEFAULT) {
        m_strValue = m_strValueDef;
        m_strCode = m_strCodeDef;
        return;
    }
    m_strValue.Empty();
    m_strCode.Empty();
}

void CProperty::RestoreDefault() {
    // Drops any hide or lock that rules added to the current flags. The marks on single options
    // are not reset here; RefreshFromCatalog does that.
    m_dwPropFlagsCur = m_dwPropFlagsDef;
    m_strValue = m_strValueDef;
    m_strCode = m_strCodeDef;
}

// Brings an instance up to date with its definition and undoes what rules did to flags and
// options. The current code is not touched, so a choice the catalog has dropped is left for
// IsCurrentOptionValid to report. Without a definition, only the resets are done.
void CProperty::RefreshFromCatalog(const CProperty* def) {
    if (def) {
        m_strLabel = def->m_strLabel;
        m_strTooltip = def->m_strTooltip;
        m_strGroupLabel = def->m_strGroupLabel;
        m_nGroupId = def->m_nGroupId;
        m_nGroupSequence = def->m_nGroupSequence;
        m_fValueMin = def->m_fValueMin;
        m_fValueMax = def->m_fValueMax;
        m_nPartId = def->m_nPartId;
        m_strOptionDependencies = def->m_strOptionDependencies;
        // Bits inside the mask come from the definition, the others stay. With a mask of 0x0F, own
        // flags 0xA3 and definition flags 0x5C would give 0xAC.
        m_dwPropFlagsDef = (m_dwPropFlagsDef & ~PROPFLAG_FROM_CATALOG_MASK) | (def->m_dwPropFlagsDef & PROPFLAG_FROM_CATALOG_MASK);
        m_dwFlags2 = (m_dwFlags2 & ~PROPFLAG2_FROM_CATALOG_MASK) | (def->m_dwFlags2 & PROPFLAG2_FROM_CATALOG_MASK);
    }
    // Must follow the merge above, or the current flags would miss what the catalog just changed.
    m_dwPropFlagsCur = m_dwPropFlagsDef;
    if (m_dwPropFlagsDef & PROPFLAG_FIXED_VALUE) m_strValue = m_strValueDef;
    if (!IsList()) return;

    // Tested ahead of the loop below, whose non-const iteration would copy the whole list for
    // nothing.
    if (def && m_options.IsSharedWith(def->m_options)) {
        // The definition's own options: enabled, not excluded, its texts and
        // its order already (shared options are never changed).
        m_dwFlags2 &= ~PROPFLAG2_REORDER_OPTIONS;
        m_bReady = 1;
        return;
    }
    // Each option takes the texts of the definition's first option of its id.
    const COptionList* sources = def ? &def->m_options : nullptr;
    std::unordered_map<int32_t, const CPropertyOption*> firstById;
    // Lists of 17 or more options use the map, shorter ones the plain search. emplace keeps the
    // first entry of an id, so duplicates resolve the same way in both. An empty map can then
    // stand for the plain search.
    if (sources && sources->GetSize() > kLinearOptionSearch)
        for (const CPropertyOption* source : *sources) firstById.emplace(source->m_nOptionId, source);
    for (CPropertyOption* option : m_options) {
        option->m_bEnabled = 1;
        option->m_bExcluded = 0;
        if (!sources) continue;
        const CPropertyOption* source = nullptr;
        if (firstById.empty()) {
            for (const CPropertyOption* candidate : *sources)
                if (candidate->m_nOptionId == option->m_nOptionId) {
                    source = candidate;
                    break;
                }
        } else if (auto found = firstById.find(option->m_nOptionId); found != firstById.end()) {
            source = found->second;
        }
        // An option the definition lacks keeps its texts and is only enabled again.
        if (source == nullptr) continue;
        option->m_strLabel = source->m_strLabel;
        option->m_strTooltip = source->m_strTooltip;
        option->m_strToken = source->m_strToken;
        option->m_nPartId = source->m_nPartId;
        option->m_dwFlags = (option->m_dwFlags & ~OPTFLAG_FROM_CATALOG_MASK) | (source->m_dwFlags & OPTFLAG_FROM_CATALOG_MASK);
    }
    if (def && (m_dwFlags2 & PROPFLAG2_REORDER_OPTIONS)) {
        // The catalog's order; options the catalog no longer has are dropped.
        std::vector<CPropertyOption*> own = m_options.DetachAll();
        CTypedPtrArray<CPropertyOption> ordered;
        for (const CPropertyOption* source : *sources) {
            for (CPropertyOption*& option : own) {
                if (option && option->m_nOptionId == source->m_nOptionId) {
                    ordered.Add(option);
                    // Emptying the slot stops a second catalog entry of the same id from taking
                    // the same option, and keeps the delete loop away from options now owned by
                    // the new list.
                    option = nullptr;
                    break;
                }
            }
        }
        for (CPropertyOption* option : own) delete option;
        m_options = std::move(ordered);
        m_dwFlags2 &= ~PROPFLAG2_REORDER_OPTIONS;
    }
    m_bReady = 1;
}

// Flags are tested before any lookup, and a list without an offered option is refused whatever its
// own status. Calls that end early leave m_nMetaStatus from before.
bool CProperty::IsAvailable(CEquipment* item, bool hidePortMembers) {
    if (m_dwPropFlagsCur & PROPFLAG_HIDDEN) return false;
    if (hidePortMembers && (m_dwPropFlagsDef & PROPFLAG_QUANTITY_MODE) && (m_dwFlags2 & PROPFLAG2_PORT_MEMBER))
        return false;
    if (IsList()) {
        bool any = false;
        // Stops at the first offered option, so later options do not have their stored status
        // refreshed.
        for (int i = 0; i < m_options.GetSize() && !any; ++i) any = IsOptionAvailable(i, item, 0x200);
        if (!any) return false;
    }
    CMetaDataManager& meta = theApp.m_metaDataManager;
    m_nMetaStatus = meta.GetItemStatus(META_PLACE_PROPERTY, item, m_nProductId, m_nPropertyId, 0, nullptr);
    if (m_nMetaStatus == 0 && m_nPartId != 0)
        m_nMetaStatus = meta.GetItemStatus(META_PLACE_PART, item, m_nPartId, 0, 0, nullptr);
    // The group's status is used only when property and part have none. It stays in the local, so
    // m_nMetaStatus never shows it.
    int32_t status = m_nMetaStatus;
    if (status == 0) status = meta.GetItemStatus(META_PLACE_PROPERTY_GROUP, item, m_nProductId, m_nGroupId, 0, nullptr);

    CProduct* record = ModelOf(item);
    if (meta.IsStatusSelectable(status, false, record)) return true;
    if (IsList() || (status & META_STATUS_OTHER)) return false;
    // Integers are compared as numbers, so "05" equals a default of "5"; other types must match as
    // text.
    const bool atDefault = m_nDataType == PROPTYPE_INTEGER ? ReadDecimalInt(m_strValue) == ReadDecimalInt(m_strValueDef)
                                                           : m_strValue == m_strValueDef;
    if (atDefault) return false;
    // A value other than the default that the item already has stays offered.
    return meta.IsStatusSelectable(m_nMetaStatus, true, record);
}

// Checks the typed text without storing it. The first failed test shows its message and ends the
// call, so the user sees one at a time. The tests on system properties further down apply whatever
// the data type.
bool CProperty::ValidateEnteredValue(const CString& text, CEquipment* item) {
    auto refuse = [](const CString& message, uint32_t icon = MB_ICONERROR) {
        AfxMessageBox(message, MB_OK | icon);
        return false;
    };
    if (IsNumber()) {
        bool useMin = (m_dwFlags2 & PROPFLAG2_MIN) != 0;
        bool useMax = (m_dwFlags2 & PROPFLAG2_MAX) != 0;
        // Without limit flags, the range itself decides: 0 and 0 means no limits, while 1 and 10
        // turns both on.
        if (!useMin && !useMax) useMin = useMax = m_fValueMax - m_fValueMin >= kTolerance;
        const bool integer = m_nDataType == PROPTYPE_INTEGER;
        const double x = ReadDecimal(text);
        // The tolerance favours the user: a value short of the limit by less than kTolerance still
        // passes.
        if (useMin && x <= m_fValueMin - kTolerance)
            return refuse(FormatString(integer ? L"Value entered for %s must be >= %.0f" : L"Value entered for %s must be >= %.2f",
                                       m_strLabel.Get(), m_fValueMin));
        if (useMax && x >= m_fValueMax + kTolerance)
            return refuse(FormatString(integer ? L"Value entered for %s must be <= %.0f" : L"Value entered for %s must be <= %.2f",
                                       m_strLabel.Get(), m_fValueMax));
        if (integer && (m_dwFlags2 & (PROPFLAG2_EVEN | PROPFLAG2_ODD))) {
            const int32_t n = ReadDecimalInt(text);
            // Zero passes both the even and the odd rule. Negative numbers work too, as -3 % 2 is
            // -1 and so not 0.
            if (n != 0) {
                const bool odd = (n % 2) != 0;
                if (odd && (m_dwFlags2 & PROPFLAG2_EVEN))
                    return refuse(FormatString(L"Value entered for %s must be an even number", m_strLabel.Get()));
                if (!odd && (m_dwFlags2 & PROPFLAG2_ODD))
                    return refuse(FormatString(L"Value entered for %s must be an odd number", m_strLabel.Get()));
            }
        }
    }
    // The set switch and the multiplier limit each other, and either may be entered last. Each is
    // therefore checked against the other's stored value: 1000 passes, 1001 is refused.
    if (item && (m_nPropertyId == SYSPROP_CREATE_SYNCED_SET || m_nPropertyId == SYSPROP_QUANTITY_MULTIPLIER)) {
        const CProperty* synced = item->FindProperty(SYSPROP_CREATE_SYNCED_SET);
        const CProperty* multiplier = item->FindProperty(SYSPROP_QUANTITY_MULTIPLIER);
        if (m_nPropertyId == SYSPROP_CREATE_SYNCED_SET && text == L"1") {
            for (const CProperty* property : item->m_properties)
                if (property && property->m_nSyncPropId != 0)
                    return refuse(L"Cannot convert to a synced set because the equipment is currently using synced plugin configurations.",
                                  MB_ICONINFORMATION);
            if (multiplier && ReadDecimal(multiplier->m_strValue) > 1000)
                return refuse(L"Synced set quantity cannot exceed 1000.");
        }
        if (m_nPropertyId == SYSPROP_QUANTITY_MULTIPLIER && ReadDecimal(text) > 1000 && synced &&
            synced->m_strCode == L"1")
            return refuse(L"Synced set quantity cannot exceed 1000.");
    }
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // lengths.
    if (m_nPropertyId == SYSPROP_CONN_LENGTH && !(ReadDecimal(text) > 0))
        return refuse(L"Connection length must be greater than zero.");
    return true;
}

CString CProperty::GetDisplayValue(bool convert) const {
    CString text = m_strValue;
    if (convert) ConvertToDisplayUnits(text);
    return text;
}

// Changes the text only when the property asks for conversion and its unit belongs to the other
// system. A value of "10" stored in feet shows as "3.05" in metres. The rounding to two decimals
// makes the result fit for display; GetDisplayValue passes a copy, so the stored value keeps its
// precision.
void CProperty::ConvertToDisplayUnits(CString& text) const {
    if (m_nUnits == 0 || !(m_dwPropFlagsDef & PROPFLAG_CONVERT_UNITS)) return;
    const int32_t shown = ConvertUnitCodeForUnitSystem(m_nUnits);
    if (shown == m_nUnits) return;
    text.Format(L"%.2f", ConvertUnits(m_nUnits, shown, ReadDecimal(text)));
}
