#pragma once
// Texts of airflow codes: the intake sides (bits 6-11) and exhaust sides
// (bits 0-5) of each 16-bit half.

#include <cstdint>

#include "platform/base/String.h"

constexpr uint32_t AIRFLOW_NONE = 0;             // "Fanless" / "Default"
constexpr uint32_t AIRFLOW_NO_DATA = 0xFC0;      // "[no data]" / "[ignore]"
constexpr uint32_t AIRFLOW_INTERNAL_FAN = 0x3F;  // "Internal Fan"

// As preference, "Default" and "[ignore]" replace the two special texts and
// the arrow " → " reads " to ".
CString FormatAirflowText(uint32_t code, bool asPreference);
// One half; fullNames allows a single side to be written as its name.
CString FormatAirflowSide(uint32_t half, bool fullNames);
