/*
 * Supplies layer code and design id from the open document, with 0 where a pointer on the way is
 * null, and does coordinate arithmetic that cannot overflow by computing in 64 bits and clamping
 * back to int.
 */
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
    // NaN is the one value that is unequal to itself; converting it to int would be undefined.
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
    OffsetRectClamped(rect, int64_t(left) - rect.left, int64_t(top) - rect.top);
}

void OffsetRectClamped(CRect& rect, int64_t dx, int64_t dy) {
    // As much of the offset as keeps both edges in the int range: the size stays.
    auto shift = [](int32_t& a, int32_t& b, int64_t d) {
        // With edges 10 and 50, an offset of 2147483647 is cut to 2147483597: the far edge lands
        // on INT32_MAX and the width stays 40.
        d = std::clamp<int64_t>(d, INT32_MIN - int64_t(std::min(a, b)), INT32_MAX - int64_t(std::max(a, b)));
        a = int32_t(a + d);
        b = int32_t(b + d);
    };
    shift(rect.left, rect.right, dx);
    shift(rect.top, rect.bottom, dy);
}
