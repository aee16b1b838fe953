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
