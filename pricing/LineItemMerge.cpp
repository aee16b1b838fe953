// The support object's merging of quote lines into a list.

#include <vector>

#include "foundation/AppState.h"
#include "foundation/Support.h"
#include "pricing/LineItem.h"
#include "project/System.h"
#include "project/VoklaDoc.h"

namespace {

constexpr int32_t kClientKestrane = 125;
constexpr uint32_t kMaskMove = LINEEQ_OWNER_KIND | LINEEQ_SUBLINES;                     // 9
constexpr uint32_t kMaskCopy = LINEEQ_CORE_PRICING;                                     // 4
constexpr uint32_t kMaskCopyWithTrees = LINEEQ_CORE_PRICING | LINEEQ_SUBLINES;          // 12
constexpr uint32_t kMaskKestrane = LINEEQ_OWNER_KIND | LINEEQ_SUBLINES | LINEEQ_OWNER;  // 73
constexpr uint32_t kHeaderMergeTrees = 0x10000000;
constexpr uint32_t kHeaderMergeBits = 0xF0000000;

uint32_t MergeMask(bool copy) {
    if (theApp.m_nClientId == kClientKestrane) return kMaskKestrane;
    if (!copy) return kMaskMove;
    const CSystem* header = theApp.m_pDoc ? theApp.m_pDoc->m_pSystem.get() : nullptr;
    return header && (header->m_dwFlags & kHeaderMergeBits) == kHeaderMergeTrees ? kMaskCopyWithTrees : kMaskCopy;
}

// Into the first equal line of the list, else appended: the line itself, or
// with copy a copy of it.
void MergeOne(CLineItem* item, CTypedPtrArray<CLineItem>& list, uint32_t mask, bool copy, bool extra) {
    for (CLineItem* line : list)
        if (line != item && line->IsEqual(*item, mask)) {
            line->Add(item, extra, !copy);
            return;
        }
    list.Add(copy ? new CLineItem(*item, true, true) : item);
}

bool IsIncludedLine(const CLineItem& line) { return (line.m_dwFlags & LINEFLAG_INCLUDED) == LINEFLAG_INCLUDED; }

// Takes the lines that go on their own out of the item; included sub-lines
// follow the last detached line when it has their secondary owner.
void MergeTree(CLineItem* item, CTypedPtrArray<CLineItem>& list, uint32_t mask, bool extra) {
    std::vector<CLineItem*> detached;
    for (int i = 0; i < item->m_subLines.GetSize();) {
        CLineItem* sub = item->m_subLines[i];
        if (IsIncludedLine(*sub)) {
            if (detached.empty() || detached.back()->GetSourceOwner(true) != sub->GetSourceOwner(true)) {
                ++i;
                continue;
            }
            detached.back()->m_subLines.Add(item->m_subLines.Detach(i));
            continue;
        }
        detached.push_back(item->m_subLines.Detach(i));
    }
    MergeOne(item, list, mask, false, extra);
    for (CLineItem* line : detached) MergeTree(line, list, mask, extra);
}

}  // namespace

void CSupport::MergeLineItem(CLineItem* item, CTypedPtrArray<CLineItem>& list, bool copy, bool extra) {
    if (item) MergeOne(item, list, MergeMask(copy), copy, extra);
}

void CSupport::MergeLineItems(CLineItem* item, CTypedPtrArray<CLineItem>& list, bool copy, bool extra) {
    if (!item) return;
    // With copy the caller's tree stays whole: a copy is taken apart instead
    // (under the copy's mask), so no sub-line ends in two trees.
    MergeTree(copy ? new CLineItem(*item, true, true) : item, list, MergeMask(copy), extra);
}
