/*
 * Checks the lookups of CSupport on a bare object, without the application fixture: currency rows
 * by code, manufacturer and vendor names by id, and which manufacturers belong to a client
 * edition. The name lookups answer an unknown id with an empty text, the currency row lookup with
 * a null pointer.
 */
#include <gtest/gtest.h>

#include "foundation/Support.h"

namespace {

TEST(SupportLookupTest, CurrenciesManufacturersAndVendors) {
    CSupport support;
    EXPECT_EQ(support.FindCurrency(0), nullptr);
    const CCurrencyRow* dollar = support.FindCurrency(840);
    // The lines below dereference the row, so the test has to stop here if the code is not found.
    ASSERT_NE(dollar, nullptr);
    EXPECT_EQ(CString(dollar->m_pszSymbol), L"$");
    EXPECT_EQ(dollar->m_nDecimals, 2);
    ASSERT_NE(support.FindCurrency(392), nullptr);
    EXPECT_EQ(support.GetCurrencyName(12345), L"");

    EXPECT_EQ(support.GetManufacturerName(0), L"") << "the empty table's entries have id 0";
    EXPECT_EQ(support.GetManufacturerName(1), L"Korvane Systems");
    EXPECT_EQ(support.GetManufacturerName(99), L"");

    struct Case { int32_t client; const wchar_t* longName; const wchar_t* shortName; };
    const Case cases[] = {
        {1, L"Korvane Systems", L"Korvane"},
        {101, L"Velk Networks", L"Velk"},
        {125, L"Kestrane Communications", L"Kestrane"},
        {102, L"Ostrin Communications", L"Ostrin Communications"},  // no short form: the long one
        {100, L"", L""},
        {0, L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSupport::GetClientVendorName(c.client, false), c.longName) << c.client;
        EXPECT_EQ(CSupport::GetClientVendorName(c.client, true), c.shortName) << c.client;
    }
}

TEST(SupportLookupTest, EachEditionAcceptsItsOwnManufacturers) {
    struct Case { int32_t client, manufacturer; bool own; };
    // Equal numbers alone do not make a match: 101 accepts 101, but 1 refuses 1 and 125 refuses
    // 125. Manufacturer 10 belongs to edition 121 and not to 127.
    const Case cases[] = {
        {101, 13, true}, {101, 101, true}, {101, 0x0CA00002, true}, {101, 168, false},
        {119, 168, true}, {121, 10, true},   {127, 19, true},         {127, 10, false},
        {1, 1, false},    {125, 125, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSupport::IsClientVendor(c.client, c.manufacturer), c.own) << c.client << " " << c.manufacturer;
}

}  // namespace
