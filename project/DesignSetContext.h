#pragma once
// What new design records take from the open document, and pixel arithmetic
// on values from project text. The document values are 0 when there is no
// document, no project header or no current design effort (a file whose SITE
// stands before DETAIL is read that way).

#include <cstdint>

#include "platform/base/Geometry.h"

// The project header's ACTIVECODE.
uint64_t GetActiveLayerCode();
// The current design effort's DESIGNID.
int32_t GetCurrentDesignId();

// Truncated towards zero and clamped to the int range (NaN gives 0).
int32_t TruncateToInt(double value);
int32_t AddClampedInt(int32_t a, int64_t b);
// Moves the rectangle so that its top-left corner is there, keeping its size
// (the corner is pulled in where the far edge would leave the int range).
void MoveRectTo(CRect& rect, int32_t left, int32_t top);
// Offsets the rectangle, the offset cut where an edge would leave the int range.
void OffsetRectClamped(CRect& rect, int64_t dx, int64_t dy);
