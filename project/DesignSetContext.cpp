#include "project/DesignSetContext.h"

#include <algorithm>
#include <cstdint>

#include "foundation/AppState.h"
#include "pricing/DesignEffort.h"
#include "project/System.h"
#include "project/VoklaDoc.h"

uint64_t GetActiveLayerCode() {
    const CVoklaDoc* doc = theApp.m_pDoc;
    return doc && doc->m_pSystem ? doc->m_pSystem->m_qwActiveCode : 0;
}

int32_t GetCurrentDesignId() {
    const CVoklaDoc* doc = theApp.m_pDoc;
    return doc && doc->m_pCurrentDesign ? doc->m_pCurrentDesign->m_nDesignId : 0;
}

int32_t TruncateToInt(double value) {
    if (!(value == value)) return 0;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    if (value <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(value);
}

int32_t AddClampedInt(int32_t a, int64_t b) {
    const int64_t sum = int64_t(a) + std::clamp<int64_t>(b, INT32_MIN, INT32_MAX);
    return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

void MoveRectTo(CRect& rect, int32_t left, int32_t top) {
    const int64_t width = int64_t(rect.right) - rect.left;
    const int64_t height = int64_t(rect.bottom) - rect.top;
    rect.left = left;
    rect.top = top;
    rect.right = AddClampedInt(left, width);
    rect.bottom = AddClampedInt(top, height);
}

void OffsetRectClamped(CRect& rect, int64_t dx, int64_t dy) {
    rect.left = AddClampedInt(rect.left, dx);
    rect.right = AddClampedInt(rect.right, dx);
    rect.top = AddClampedInt(rect.top, dy);
    rect.bottom = AddClampedInt(rect.bottom, dy);
}
