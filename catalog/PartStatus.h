#pragma once
// The PARTSTATUS codes of a catalog part, as the rule pipeline's availability
// step and the meta-data manager's lifecycle answer read them.

#include <cstdint>

constexpr int32_t PARTSTATUS_NOT_FOR_SALE = 1;  // also the status of a new part record
constexpr int32_t PARTSTATUS_END_OF_SALE = 2;   // from the status date on
constexpr int32_t PARTSTATUS_PRE_RELEASE = 3;   // from the status date on
constexpr int32_t PARTSTATUS_RESTRICTED = 16;
