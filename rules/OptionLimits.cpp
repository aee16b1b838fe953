/*
 * Limits how many properties of a group may have an option of a given class selected. A limit is
 * text with three comma-separated terms: count, option class bits and property group bits. Adding
 * a dependency stores that text on the group's properties and clears surplus selections at once;
 * checking an option later parses the stored texts again and tests the limits that concern it.
 */
#include "rules/OptionLimits.h"

#include <string>

#include "catalog/Property.h"
#include "foundation/NumberUtil.h"
#include "rules/RuleLogicInternal.h"

using rules_detail::IsBlank;
using rules_detail::ReadInt32;
using rules_detail::ReadUInt64;

namespace {

std::wstring Trimmed(const std::wstring& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Whether the property's selection is an option of the class.
bool SelectsClass(CProperty& property, uint64_t optionClass) {
    // An empty code means nothing is selected, so it must not reach the number conversion and be
    // looked up as an option.
    if (property.m_strCode.IsEmpty()) return false;
    const CPropertyOption* option = property.FindOption(ReadDecimalInt(property.m_strCode));
    return option && (option->m_qwFilters & optionClass) != 0;
}

}  // namespace

OptionLimit ParseOptionLimit(const CString& text) {
    std::wstring terms[3];
    const std::wstring& s = text.str();
    size_t start = 0;
    // A comma at the very end leaves start equal to the size, which still yields an empty term.
    // After the last term start is size + 1, and the loop must end there because substr would
    // throw. Missing terms stay empty and terms past the third are ignored.
    for (int i = 0; i < 3 && start <= s.size(); ++i) {
        size_t end = s.find(L',', start);
        if (end == std::wstring::npos) end = s.size();
        terms[i] = Trimmed(s.substr(start, end - start));
        start = end + 1;
    }
    OptionLimit limit;
    limit.n = ReadInt32(terms[0].c_str());
    limit.optionClass = ReadUInt64(terms[1].c_str());
    limit.propertyGroup = ReadUInt64(terms[2].c_str());
    return limit;
}

// Works in two modes. With a property, that property counts as one selection already and the
// result tells whether the others leave room, changing nothing. With null, the first n matching
// selections in array order are kept, later ones are set to an empty value, and the result is
// true. A group or class of 0 matches nothing.
bool EnforceOptionLimit(const CTypedPtrArray<CProperty>* properties, int32_t n, uint64_t optionClass,
                        uint64_t propertyGroup, const CProperty* property) {
    if (properties == nullptr) return true;
    int32_t count = property ? 1 : 0;
    for (CProperty* other : *properties) {
        if (other == nullptr || other == property || (other->m_qwFilters & propertyGroup) == 0) continue;
        if (!SelectsClass(*other, optionClass)) continue;
        // With n = 2 and a property given, the count starts at 1, the first other match raises it
        // to 2, and the second returns false.
        if (count < n) {
            ++count;
        } else if (property) {
            return false;
        } else {
            other->SetValue(CString(), true, 0, nullptr);
        }
    }
    return true;
}

// Tests choosing this option for the property against the limits stored on it, without altering
// any selection. The first limit exceeded decides; an empty list allows the option.
bool CheckOptionDependencies(const CTypedPtrArray<CProperty>* properties, const CProperty& property,
                             const CPropertyOption& option) {
    const std::wstring& list = property.m_strOptionDependencies.str();
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(L'|', start);
        if (end == std::wstring::npos) end = list.size();
        const OptionLimit limit = ParseOptionLimit(CString(list.substr(start, end - start).c_str()));
        start = end + 1;
        // A limit matters here when its class shares at least one bit with the option's filters.
        if ((limit.optionClass & option.m_qwFilters) == 0) continue;
        if (!EnforceOptionLimit(properties, limit.n, limit.optionClass, limit.propertyGroup, &property)) return false;
    }
    return true;
}

// Each stored text ends with a bar, so further limits can be appended and the list loop finds no
// empty entry after the last one.
void AddOptionDependency(CTypedPtrArray<CProperty>* properties, const CString& text) {
    const OptionLimit limit = ParseOptionLimit(text);
    if (properties)
        for (CProperty* property : *properties)
            if (property && (property->m_qwFilters & limit.propertyGroup) != 0)
                property->m_strOptionDependencies += text + L"|";
    // Passing null selects the clearing mode, so selections made before the limit existed are
    // brought within it.
    EnforceOptionLimit(properties, limit.n, limit.optionClass, limit.propertyGroup, nullptr);
}
