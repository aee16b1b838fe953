#pragma once
// Names of ids that have no table of their own.

#include <cstdint>

#include "platform/base/String.h"

// "Unknown" for 0, an empty text for any other manufacturer id (no lookup).
CString NameOrUnknown(int32_t manufacturerId);
