#pragma once
// Fixed tables over core signal ids: compatibility groups, ranks (the nominal
// voltage of power signals) and the single-phase equivalents of polyphase signals.

#include <cstdint>

// Whether a signal of member may run where group is asked for; with bothWays
// the roles are also tried swapped, once.
bool IsCoreSignalTypeCompatible(int32_t group, int32_t member, bool bothWays);

// The rank of the core signal; 0 for ids without one.
int32_t GetCoreSignalRank(int32_t coreId);

// The single-phase core signal between two phases (toNeutral false) or between
// a phase and neutral (toNeutral true); other ids come back unchanged.
int32_t GetCoreSignalPhaseType(int32_t coreId, bool toNeutral);
