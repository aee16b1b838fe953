/*
 * Answers questions about core signal ids by linear search through constant tables, with no state
 * kept between calls. The compatibility test looks in the group table, and the rank and phase
 * lookups each scan a table of their own. An id that a table does not hold is no error: it gets
 * rank 0, or comes back as its own phase type.
 */
#include "catalog/CoreSignals.h"

namespace {

struct Range {
    int32_t first;
    int32_t last;
};

struct Group {
    int32_t id;
    Range members[3];  // unused entries are {0, -1}
};

// First is above last, so no id passes both range tests and IsMember can scan all three entries
// without a count.
constexpr Range kNone = {0, -1};

// Membership goes one level deep, as IsMember does not follow a member that is itself a group.
// Group 19 therefore lists 17 and 18 and also their members, 140 to 151.
constexpr Group kGroups[] = {
    {17, {{140, 144}, kNone, kNone}},
    {18, {{145, 151}, kNone, kNone}},
    {19, {{17, 18}, {140, 151}, kNone}},
    {219, {{167, 169}, kNone, kNone}},
    {220, {{170, 173}, kNone, kNone}},
    {221, {{174, 176}, kNone, kNone}},
    {222, {{177, 179}, kNone, kNone}},
    {223, {{180, 182}, kNone, kNone}},
    {224, {{183, 186}, kNone, kNone}},
    {225, {{187, 189}, kNone, kNone}},
    {226, {{190, 192}, kNone, kNone}},
    {227, {{193, 197}, kNone, kNone}},
    {228, {{198, 202}, kNone, kNone}},
    {229, {{203, 207}, kNone, kNone}},
    {230, {{208, 212}, kNone, kNone}},
};

// Runs of consecutive ids with their ranks.
struct RankRun {
    int32_t first;
    // Must not exceed the length of the ranks array, as the lookup checks the id against this
    // count alone.
    int32_t count;
    const int32_t* ranks;
};

constexpr int32_t kRanks140[] = {100, 110, 115, 120, 127};
constexpr int32_t kRanks145[] = {200, 208, 210, 220, 225, 230, 240, 250, 265, 277};
constexpr int32_t kRanks155[] = {347, 380, 390, 400, 415, 440, 460, 480, 575, 600, 660, 690};
constexpr int32_t kRanks167[] = {200, 208, 220, 380, 390, 400, 415, 440, 460, 480, 600, 660, 690};
constexpr int32_t kRanks193[] = {200, 210, 220, 230, 240, 440, 460, 480, 575, 600};
constexpr int32_t kRanks213[] = {12, 24, 48, 60, 240, 380};
constexpr int32_t kRank22[] = {24};
constexpr int32_t kRank371[] = {120};

// Runs may share ranks: 172 and its twin 185 both land on index 5 of kRanks167, which is 400.
constexpr RankRun kRankRuns[] = {
    {140, 5, kRanks140},  {145, 10, kRanks145}, {155, 12, kRanks155}, {167, 13, kRanks167},
    {180, 13, kRanks167}, {193, 10, kRanks193}, {203, 10, kRanks193}, {213, 6, kRanks213},
    {22, 1, kRank22},     {371, 1, kRank371},
};

struct PhaseRow {
    int32_t first;   // the polyphase id
    int32_t second;  // its twin
    int32_t betweenPhases;
    int32_t toNeutral;
};

constexpr PhaseRow kPhases[] = {
    {167, 180, 145, 142}, {168, 181, 146, 143}, {169, 182, 148, 144}, {170, 183, 156, 148},
    {171, 184, 157, 149}, {172, 185, 158, 150}, {173, 186, 159, 151}, {174, 187, 160, 152},
    {175, 188, 161, 153}, {176, 189, 162, 154}, {177, 190, 164, 155}, {178, 191, 165, 156},
    {179, 192, 166, 158}, {193, 203, 145, 145}, {194, 204, 147, 147}, {195, 205, 148, 148},
    {196, 206, 150, 150}, {197, 207, 151, 151}, {198, 208, 160, 160}, {199, 209, 161, 161},
    {200, 210, 162, 162}, {201, 211, 163, 163}, {202, 212, 164, 164},
};

const Group* FindGroup(int32_t id) {
    for (const Group& group : kGroups)
        if (group.id == id) return &group;
    return nullptr;
}

bool IsMember(const Group& group, int32_t id) {
    for (const Range& range : group.members)
        if (id >= range.first && id <= range.last) return true;
    return false;
}

}  // namespace

// Id 0 on either side matches anything.
bool IsCoreSignalTypeCompatible(int32_t group, int32_t member, bool bothWays) {
    if (group == member || group == 0 || member == 0) return true;
    if (const Group* g = FindGroup(group); g && IsMember(*g, member)) return true;
    // The polyphase groups hold only their own members.
    if (group >= 219 && group <= 230) return false;
    // Passing false ends the recursion after one swap. For group 140 and member 17, no group 140
    // exists, but swapped, group 17 holds 140, so the answer is true.
    return bothWays && IsCoreSignalTypeCompatible(member, group, false);
}

int32_t GetCoreSignalRank(int32_t coreId) {
    for (const RankRun& run : kRankRuns)
        if (coreId >= run.first && coreId < run.first + run.count) return run.ranks[coreId - run.first];
    return 0;
}

// For 167, or its twin 180, this gives 145 between phases and 142 to neutral.
int32_t GetCoreSignalPhaseType(int32_t coreId, bool toNeutral) {
    for (const PhaseRow& row : kPhases)
        if (coreId == row.first || coreId == row.second) return toNeutral ? row.toNeutral : row.betweenPhases;
    return coreId;
}
