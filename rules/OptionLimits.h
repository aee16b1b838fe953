#pragma once
// Option dependency limits: how many properties of a group may at once hold an
// option of a class.

#include "platform/base/Array.h"

class CProperty;
class CPropertyOption;

// Whether the option may be taken for the property, among the item's properties.
bool CheckOptionDependencies(const CTypedPtrArray<CProperty>* properties, const CProperty& property,
                             const CPropertyOption& option);
