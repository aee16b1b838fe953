#pragma once
// Rows of computed display texts kept by properties and options.

#include <cstdint>
#include <vector>

#include "platform/base/String.h"

struct CCachedItemText {
    int32_t m_nKey = 0;
    uint32_t m_dwMask = 0;
    int32_t m_nSecondaryKey = 0;
    CString m_strText;
};

using CItemTextCache = std::vector<CCachedItemText>;

// The first row of the key whose mask shares a bit with the mask answers, and
// only when its secondary key is the asked one.
bool FindCachedItemText(const CItemTextCache& cache, int32_t key, uint32_t mask, int32_t secondaryKey, CString& text);
// The key's first row takes the text (adding the mask when the text is the
// same); a row of another text and mask gives up the new bits to a new row.
void StoreCachedItemText(CItemTextCache& cache, int32_t key, uint32_t mask, int32_t secondaryKey, const CString& text);
