// The keyed value array: one entry per owner and key through the setters,
// values held as raw 64-bit words, lookups in insertion order.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "project/ValueArray.h"

namespace {

struct Pool : CObject {};

TEST(ValueArray, AddDoubleAccumulatesAndOptionallyTheCurrentValue) {
    Pool pool;
    CValueArray both;
    both.AddDouble(&pool, 1, false, 2.5);
    both.AddDouble(&pool, 1, true, 1.0);
    const CValuePair* entry = both.Find(&pool, 1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetAccumulatedDouble(), 3.5);
    EXPECT_EQ(entry->GetValueDouble(), 3.5);
    EXPECT_EQ(entry->m_dwFlags, 0u);
    EXPECT_EQ(both.GetSize(), 1);

    CValueArray accumulatedOnly;
    accumulatedOnly.AddDouble(&pool, 1, true, 2.5);
    accumulatedOnly.AddDouble(&pool, 1, false, 1.0);
    EXPECT_EQ(accumulatedOnly.GetDouble(&pool, 1), 3.5);
    EXPECT_EQ(accumulatedOnly.Find(&pool, 1)->GetValueDouble(), 2.5);
}

TEST(ValueArray, SetFlagsCreatesAZeroEntry) {
    Pool pool;
    CValueArray values;
    EXPECT_FALSE(values.TestFlags(&pool, 3, 4));
    values.SetFlags(&pool, 3, 4);
    EXPECT_TRUE(values.TestFlags(&pool, 3, 4));
    EXPECT_TRUE(values.TestFlags(&pool, 3, 0x6));  // any of the bits
    EXPECT_FALSE(values.TestFlags(&pool, 3, 8));
    EXPECT_EQ(values.GetDouble(&pool, 3), 0.0);
    EXPECT_EQ(values.Find(&pool, 3)->m_qwValue, 0u);
    values.SetFlags(&pool, 3, 8);
    EXPECT_EQ(values.Find(&pool, 3)->m_dwFlags, 12u);
    EXPECT_EQ(values.GetSize(), 1);
}

TEST(ValueArray, KeyZeroReadsTheOwnersFirstEntry) {
    Pool first, second;
    CValueArray values;
    values.AddDouble(&second, 2, false, 9.0);
    values.AddDouble(&first, 7, false, 1.5);
    values.AddDouble(&first, 5, false, 4.0);
    EXPECT_EQ(values.GetDouble(&first, 0), 1.5);
    EXPECT_EQ(values.GetDouble(&first, 5), 4.0);
    EXPECT_EQ(values.GetDouble(&second, 0), 9.0);
    EXPECT_EQ(values.GetDouble(&first, 2), 0.0);  // that key belongs to the other owner
    EXPECT_EQ(values.GetDouble(nullptr, 0), 0.0);
}

TEST(ValueArray, SetValueStoresTheRawWordAndCanKeepTheTotal) {
    Pool pool;
    CValueArray values;
    values.SetValue(&pool, 1, true, uint64_t(-5));  // a new entry takes it in both slots
    EXPECT_EQ(values.Find(&pool, 1)->GetValueInt(), -5);
    EXPECT_EQ(values.Find(&pool, 1)->GetAccumulatedInt(), -5);

    values.SetValue(&pool, 1, true, 40);
    EXPECT_EQ(values.Find(&pool, 1)->GetValueInt(), 40);
    EXPECT_EQ(values.Find(&pool, 1)->GetAccumulatedInt(), -5);
    values.SetValue(&pool, 1, false, std::bit_cast<uint64_t>(0.75));
    EXPECT_EQ(values.GetDouble(&pool, 1), 0.75);  // the accumulated word read as a double
    EXPECT_EQ(values.GetSize(), 1);
}

TEST(ValueArray, RemoveTakesOutOneEntryAndRemoveAllEmpties) {
    Pool pool;
    CValueArray values;
    for (int key = 1; key <= 4; ++key) values.AddDouble(&pool, key, false, key);
    values.Remove(&pool, 2);
    values.Remove(&pool, 9);  // absent: nothing happens
    ASSERT_EQ(values.GetSize(), 3);
    EXPECT_EQ(values.Find(&pool, 2), nullptr);
    EXPECT_EQ(values[1]->m_nKey, 3);
    EXPECT_EQ(values.GetDouble(&pool, 4), 4.0);
    values.RemoveAll();
    EXPECT_TRUE(values.IsEmpty());
    values.SetFlags(&pool, 1, 1);  // still usable; the destructor deletes the rest
    EXPECT_EQ(values.GetSize(), 1);
}

}  // namespace
