#pragma once
// The design view of a site. Only what the project model reads of it exists
// so far: its view mode, its horizontal scroll position and its origin.

#include <cstdint>

#include "platform/base/Geometry.h"

class CSiteDesignView {
public:
    CSiteDesignView() = default;
    virtual ~CSiteDesignView() = default;
    CSiteDesignView(const CSiteDesignView&) = delete;
    CSiteDesignView& operator=(const CSiteDesignView&) = delete;

    int32_t m_nViewMode = 1;
    int32_t m_nScrollPosX = 0;
    CPoint m_ptOrigin;
};
