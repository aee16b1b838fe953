/*
 * Finds and stores display texts in a small list of rows, where the first suitable row decides, so
 * row order matters.
 */
#include "catalog/ItemTextCache.h"

bool FindCachedItemText(const CItemTextCache& cache, int32_t key, uint32_t mask, int32_t secondaryKey, CString& text) {
    for (const CCachedItemText& row : cache) {
        if (row.m_nKey != key || !(row.m_dwMask & mask)) continue;
        if (row.m_nSecondaryKey != secondaryKey) return false;
        text = row.m_strText;
        return true;
    }
    return false;
}

void StoreCachedItemText(CItemTextCache& cache, int32_t key, uint32_t mask, int32_t secondaryKey, const CString& text) {
    for (CCachedItemText& row : cache) {
        if (row.m_nKey != key) continue;
        if (row.m_strText == text) {
            row.m_dwMask |= mask;
        } else if (row.m_dwMask != mask) {
            // The new row goes behind this one, which would otherwise still answer for these bits.
            // Mask 3 storing another text for 1 leaves 2 here.
            row.m_dwMask &= ~mask;
            break;
        } else {
            row.m_strText = text;
        }
        row.m_nSecondaryKey = secondaryKey;
        return;
    }
    cache.push_back({key, mask, secondaryKey, text});
}
