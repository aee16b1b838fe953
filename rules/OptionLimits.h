#pragma once
// Option dependency limits: how many properties of a group may at once hold an
// option of a class. A limit is the text "n,A,B": n selections allowed, A the
// option class mask, B the property group mask (FILTERS masks). Installed
// limits are kept in each property of the group, each followed by '|'.

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/String.h"

class CProperty;
class CPropertyOption;

struct OptionLimit {
    int32_t n = 0;
    uint64_t optionClass = 0;
    uint64_t propertyGroup = 0;
};

// Terms trimmed; missing terms are 0, terms after the third are ignored.
OptionLimit ParseOptionLimit(const CString& text);

// Whether the option may be taken for the property, among the item's properties.
bool CheckOptionDependencies(const CTypedPtrArray<CProperty>* properties, const CProperty& property,
                             const CPropertyOption& option);
// Installs the limit in every property of its group and enforces it.
void AddOptionDependency(CTypedPtrArray<CProperty>* properties, const CString& text);
// With a property: whether it may take one more selection of the class. Without:
// clears the selections past the first n.
bool EnforceOptionLimit(const CTypedPtrArray<CProperty>* properties, int32_t n, uint64_t optionClass,
                        uint64_t propertyGroup, const CProperty* property);
