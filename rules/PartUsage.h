#pragma once
// Whether a part is used: by a part line of an item or its plug-ins, directly
// or as the spare of the part the line names. CSiteDesignSet::IsPartUsed, over
// a whole design set, is defined in PartUsage.cpp too.

#include <cstdint>

class CEquipment;

// a is b, or the catalog part a names b as its spare.
bool PartMatches(int32_t a, int32_t b);
// A part line of the item, or of one of its plug-ins (recursively), matches the part.
bool IsPartUsedByItem(const CEquipment* item, int32_t partId);
