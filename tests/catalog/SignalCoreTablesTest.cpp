// The fixed tables over core signal ids, row by row.

#include <gtest/gtest.h>

#include "catalog/CoreSignals.h"

namespace {

// Compares three lookups over core signal ids with rows of expected results: whether two ids are
// compatible, the rank of an id, and the id that stands for it between phases or to neutral. The
// lookups are free functions called with plain numbers, so the tests need no fixture or loaded
// file. Each failure prints the ids of its row.
struct CompatRow {
    int32_t group;
    int32_t member;
    bool bothWays;
    bool expected;
};

// Without bothWays the order of the ids matters: 19 accepts 17, but 17 accepts 19 only with the
// flag set. An id of 0 on either side matches, and so do equal ids such as 500 and 500, while 500
// and 501 fail even both ways.
TEST(CoreSignalTables, Compatibility) {
    const CompatRow rows[] = {
        {19, 17, false, true},   {17, 19, false, false}, {17, 19, true, true},   {19, 18, false, true},
        {19, 140, false, true},  {19, 151, false, true}, {19, 139, false, false}, {19, 152, false, false},
        {17, 140, false, true},  {17, 144, false, true}, {17, 145, false, false}, {141, 17, false, false},
        {141, 17, true, true},   {18, 145, false, true}, {18, 151, false, true},  {18, 152, false, false},
        {219, 168, false, true}, {168, 219, false, false}, {168, 219, true, true}, {230, 212, false, true},
        {230, 207, true, false}, {220, 168, true, false}, {168, 220, true, false}, {141, 142, true, false},
        {141, 142, false, false}, {0, 141, false, true},  {141, 0, false, true},  {0, 0, false, true},
        {500, 500, false, true}, {500, 501, true, false},
    };
    for (const CompatRow& r : rows)
        EXPECT_EQ(IsCoreSignalTypeCompatible(r.group, r.member, r.bothWays), r.expected)
            << r.group << " / " << r.member << (r.bothWays ? " both ways" : "");
}

// Rows pair an id with its rank and sit on both sides of a step: 139 gives 0 and 140 gives 100,
// and after 690 at 166 the rank starts again with 200 at 167. Negative and very large ids give 0.
TEST(CoreSignalTables, RankAtEveryBoundary) {
    const int32_t rows[][2] = {
        {139, 0},   {140, 100}, {141, 110}, {142, 115}, {143, 120}, {144, 127}, {145, 200}, {146, 208},
        {153, 265}, {154, 277}, {155, 347}, {156, 380}, {165, 660}, {166, 690}, {167, 200}, {168, 208},
        {179, 690}, {180, 200}, {181, 208}, {192, 690}, {193, 200}, {197, 240}, {202, 600}, {203, 200},
        {207, 240}, {212, 600}, {213, 12},  {214, 24},  {215, 48},  {216, 60},  {217, 240}, {218, 380},
        {219, 0},   {21, 0},    {22, 24},   {23, 0},    {370, 0},   {371, 120}, {372, 0},   {0, 0},
        {-5, 0},    {100000, 0},
    };
    for (const auto& r : rows) EXPECT_EQ(GetCoreSignalRank(r[0]), r[1]) << "core " << r[0];
}

// Id 167 becomes 145 between phases and 142 to neutral, while 193 becomes 145 for both. Ids such
// as 213, 0 and -1 come back unchanged.
TEST(CoreSignalTables, PhaseEquivalents) {
    // core, between phases, to neutral
    const int32_t rows[][3] = {
        {167, 145, 142}, {180, 145, 142}, {168, 146, 143}, {181, 146, 143}, {169, 148, 144}, {182, 148, 144},
        {170, 156, 148}, {183, 156, 148}, {173, 159, 151}, {186, 159, 151}, {174, 160, 152}, {187, 160, 152},
        {176, 162, 154}, {189, 162, 154}, {177, 164, 155}, {190, 164, 155}, {178, 165, 156}, {191, 165, 156},
        {179, 166, 158}, {192, 166, 158}, {193, 145, 145}, {203, 145, 145}, {194, 147, 147}, {204, 147, 147},
        {197, 151, 151}, {207, 151, 151}, {198, 160, 160}, {208, 160, 160}, {201, 163, 163}, {211, 163, 163},
        {202, 164, 164}, {212, 164, 164}, {166, 166, 166}, {213, 213, 213}, {0, 0, 0},       {-1, -1, -1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(GetCoreSignalPhaseType(r[0], false), r[1]) << "core " << r[0];
        EXPECT_EQ(GetCoreSignalPhaseType(r[0], true), r[2]) << "core " << r[0] << " to neutral";
    }
}

}  // namespace
