#pragma once
// What the design set's line builder files share: the making of source parts
// and lines, and the switches a build reads.

#include <cstdint>
#include <vector>

#include "catalog/Part.h"
#include "foundation/Tolerance.h"
#include "pricing/LineItem.h"
#include "platform/base/Array.h"

class CEquipment;
class CObject;
class CSiteDesignSet;

namespace linebuilder {

constexpr int32_t kClientKestrane = 125;
constexpr uint32_t kVelkAttachCables = 0x80000;  // VELK_TS_FLAG: cables are counted by an end item

inline bool IsAbove0(double v) { return v > 0 && !IsZero(v); }
inline bool IsIncludedLine(const CLineItem& line) { return (line.m_dwFlags & LINEFLAG_INCLUDED) == LINEFLAG_INCLUDED; }

// A copy of the catalog part with the meta rules run for the item; none when
// the catalog lacks the part (the caller makes no line).
CPart* CopyCatalogPart(int32_t partId, CEquipment* metaItem);

// Fills the quote context of a source part.
void SetLineContext(CPart& part, CObject* owner, CEquipment* secondaryOwner, CEquipment* topItem, double quantity,
                    int32_t kind, uint32_t lineFlags);

// The status flags of a line: 0x10 for optional, 0x8000 above it.
inline uint32_t StatusLineFlags(int32_t status) {
    if (status == 1) return LINEFLAG_OPTIONAL;
    return status > 1 ? LINEFLAG_STATUS_ABOVE_OPTIONAL : 0;
}

// Sets line flags on the line and its first source part alike.
void AddLineFlags(CLineItem& line, uint32_t flags);

// Takes the sub-lines out of a line, so that deleting it frees only itself.
std::vector<CLineItem*> TakeSubLines(CLineItem& line);

}  // namespace linebuilder
