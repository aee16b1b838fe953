// The builder's distribution of reusable units over the built lines.

#include <algorithm>

#include "foundation/Tolerance.h"
#include "pricing/LineItem.h"
#include "project/SiteDesignSet.h"

namespace {

// A residue within the zero tolerance, as subtracting fractional quantities can leave, does not
// count as a unit still to hand out.
bool IsAbove0(double v) { return v > 0 && !IsZero(v); }

bool Matches(const CLineItem& source, const CLineItem& target, bool fromReusableLine) {
    if (fromReusableLine)
        return source.m_nPartId == target.m_nPartId && source.m_strPartNumber == target.m_strPartNumber &&
               (target.m_dwFlags & LINEFLAG_INCLUDED) != LINEFLAG_INCLUDED;
    // One nonzero part id is enough to select this rule, so a line with id 7 never matches a line
    // with id 0, even when all their texts agree.
    if (source.m_nPartId != 0 || target.m_nPartId != 0)
        return source.m_nPartId == target.m_nPartId && source.m_strPartNumber == target.m_strPartNumber &&
               source.m_strDescription == target.m_strDescription;
    return source.m_strPartNumber == target.m_strPartNumber && source.m_strDescription == target.m_strDescription &&
           source.m_nManufacturerId == target.m_nManufacturerId &&
           source.m_strManufacturerName == target.m_strManufacturerName;
}

}  // namespace

void CSiteDesignSet::ReuseInto(CLineItem* source, CLineItem* target, bool fromReusableLine) {
    if (!source || !target) return;
    // A line never covers itself; its sub-lines may still be covered.
    if (target != source && Matches(*source, *target, fromReusableLine) && target->m_nKind != LINEKIND_SPARE) {
        const double units = std::min(target->m_fQuantity, source->m_fQuantity);
        if (IsAbove0(units)) {
            // The four updates keep quantity plus reuse quantity constant on both lines. With a
            // source of 5 and a target of 3, the target drops to 0 and gains 3 reused, the source
            // drops to 2 and loses 3 reused, and those 2 are then offered to the target's
            // sub-lines.
            target->m_fReuseQuantity += units;
            source->m_fReuseQuantity -= units;
            target->m_fQuantity -= units;
            source->m_fQuantity -= units;
            target->GiveUpSourceUnits(units, true);
        }
    }
    if (!IsAbove0(source->m_fQuantity)) return;
    for (int i = 0; i < target->m_subLines.GetSize() && IsAbove0(source->m_fQuantity); ++i)
        ReuseInto(source, target->m_subLines[i], fromReusableLine);
}

void CSiteDesignSet::DistributeReuse(CLineItem* line, CLineItem* scopeLine) {
    if (!line) return;
    if (!scopeLine) {
        for (int i = 0; i < m_builtLines.GetSize() && IsAbove0(line->m_fQuantity); ++i)
            ReuseInto(line, m_builtLines[i], false);
    } else if (line->m_dwFlags & LINEFLAG_REUSABLE) {
        // ReuseInto uses the quantity up as its running remainder, so it is saved here and put
        // back after the search. Of 5 units with 3 placed, the line ends with quantity 5 and a
        // reuse quantity lower by 3; without a scope line the quantity stays at 2.
        const double quantity = line->m_fQuantity;
        ReuseInto(line, scopeLine, true);
        if (!(line->m_dwFlags & LINEFLAG_REUSABLE_IN_TOP))
            for (int i = 0; i < m_builtLines.GetSize() && IsAbove0(line->m_fQuantity); ++i)
                if (m_builtLines[i] != scopeLine) ReuseInto(line, m_builtLines[i], true);
        line->m_fQuantity = quantity;
    }
    for (int i = 0; i < line->m_subLines.GetSize(); ++i) DistributeReuse(line->m_subLines[i], scopeLine);
}
