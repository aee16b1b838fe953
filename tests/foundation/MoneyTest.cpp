/*
 * Checks how amounts become currency text and what the currency table behind it holds. The
 * formatting tests share a fixture whose deployment object is hooked into the global app. The main
 * test loops over a table of amounts, writes the row's flags to that deployment and compares the
 * text; the others drop the deployment, pass extreme values or switch the locale. The table tests
 * need no app and read the rows and lookups directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "control/HalcyrinApp.h"
#include "foundation/CurrencyTable.h"
#include "foundation/Deployment.h"
#include "foundation/Money.h"
#include "support/Support.h"

using testsupport::AppFixture;

class MoneyTest : public AppFixture {
protected:
    // The base setup runs first, so whatever it does to the app's deployment pointer, the tests
    // see the one set here.
    void SetUp() override {
        AppFixture::SetUp();
        theApp.m_pDeployment = &m_deployment;
    }
    CDeployment m_deployment;
};

TEST_F(MoneyTest, FormatCurrencyTable) {
    // The four switches go to FormatCurrency in this order. The flags take another way, through
    // the deployment: 0x2 hides the symbol as noSymbol does, force brings it back over either, and
    // 0x4 writes a negative in parentheses instead of with a leading "- ".
    struct Case {
        double amount;
        int32_t code;
        bool noSymbol, plain, force, crop;
        uint32_t flags;
        const wchar_t* expected;
    };
    // Plain drops symbol and grouping and puts the minus right at the digits. Halves round away
    // from zero: 1234.5 without decimals gives 1,235, where rounding to even would give 1,234.
    // Crop drops the decimals when they are all zero, so 5 gives $5 but 5.5 stays $5.50. The comma
    // groups stop at the billions: 2.5e12 is 2500 billions, and 2500 stays unsplit.
    const Case cases[] = {
        {1234.5, 840, false, false, false, false, 0, L"$1,234.50"},
        {-1234.5, 840, false, false, false, false, 0, L"- $1,234.50"},
        {-1234.5, 840, false, false, false, false, 0x4, L"($1,234.50)"},
        {1000000, 840, false, false, false, false, 0, L"$1,000,000.00"},
        {1e9, 840, false, false, false, false, 0, L"$1,000,000,000.00"},
        {1234567890.125, 840, false, false, false, false, 0, L"$1,234,567,890.13"},
        {1005, 840, false, false, false, false, 0, L"$1,005.00"},
        {999.999, 840, false, false, false, false, 0, L"$1,000.00"},
        {999.99, 840, false, false, false, false, 0, L"$999.99"},
        {0, 840, false, false, false, false, 0, L"$0.00"},
        {5, 840, false, false, false, true, 0, L"$5"},
        {1000, 840, false, false, false, true, 0, L"$1,000"},
        {5.5, 840, false, false, false, true, 0, L"$5.50"},
        {-5, 840, false, false, false, true, 0x4, L"($5.00)"},  // a text ending in ")" is not cropped
        {-3.456, 840, false, true, false, false, 0, L"-3.46"},
        {1234.5, 840, false, true, false, false, 0, L"1234.50"},
        {5, 840, false, true, false, true, 0, L"5"},
        {1234.5, 392, false, false, false, false, 0, L"\u00A51,235"},
        {1234.5, 392, false, true, false, false, 0, L"1235"},
        {1234567.4, 392, false, false, false, false, 0, L"\u00A51,234,567"},
        {12.5, 978, false, false, false, false, 0, L"\u20AC12.50"},
        {12.5, 985, false, false, false, false, 0, L"z\u014212.50"},
        {12.5, 999, false, false, false, false, 0, L"$12.50"},  // unknown code: US dollars
        // Negative zero: no sign.
        {-0.0000001, 840, false, false, false, false, 0, L"$0.00"},
        {-0.001, 840, false, true, false, false, 0, L"0.00"},
        // The sign is taken before rounding.
        {-0.004, 840, false, false, false, false, 0, L"- $0.00"},
        // Symbol switches.
        {12.5, 840, true, false, false, false, 0, L"12.50"},
        {12.5, 840, true, false, true, false, 0, L"$12.50"},
        {12.5, 840, false, false, false, false, 0x2, L"12.50"},
        {12.5, 840, false, false, true, false, 0x2, L"$12.50"},
        {12.5, 840, false, false, true, false, 0, L"$12.50"},
        {-12.5, 840, true, false, false, false, 0x4, L"(12.50)"},
        // Beyond 2^31 thousands the groups still hold.
        {2.5e12, 840, false, false, false, false, 0, L"$2500,000,000,000.00"},
        {3e15, 392, false, false, false, false, 0, L"\u00A53000000,000,000,000"},
    };
    for (const Case& c : cases) {
        // Set anew for each row, so flags from an earlier row cannot leak into this one.
        m_deployment.m_dwFlags = c.flags;
        SCOPED_TRACE(CString(c.expected).ToUtf8());
        EXPECT_EQ(FormatCurrency(c.amount, c.code, c.noSymbol, c.plain, c.force, c.crop).ToUtf8(), CString(c.expected).ToUtf8());
    }
}

TEST_F(MoneyTest, WorksWithoutADeploymentAndForHugeOrOddAmounts) {
    theApp.m_pDeployment = nullptr;
    // With no deployment to read flags from, the result is the same as with flags 0.
    EXPECT_EQ(FormatCurrency(-1234.5, 840), L"- $1,234.50");
    // Thousands past 64 bits: the row's decimals, no groups.
    EXPECT_EQ(FormatCurrency(1e25, 840).Left(3), L"$10");
    // 1e25 is 1e22 thousands, more than the 1.8e19 that 64 bits hold. The double nearest to 1e25
    // is not exactly that number, so the test looks at the first digits and the ending, not at the
    // whole text.
    EXPECT_EQ(FormatCurrency(1e25, 840).Find(L','), -1);
    EXPECT_EQ(FormatCurrency(1e25, 840).Right(3), L".00");
    // No text is prescribed for infinity or NaN, just that something comes back, even when
    // cropping looks at the ending.
    EXPECT_FALSE(FormatCurrency(INFINITY, 840).IsEmpty());
    EXPECT_FALSE(FormatCurrency(NAN, 840, false, false, false, true).IsEmpty());
}

TEST_F(MoneyTest, IgnoresTheUserLocale) {
    // German number format swaps the separators, as in 1.234.567,50, so any step that relied on
    // the C locale would show up here.
    testsupport::NumericLocaleGuard guard("de_DE.UTF-8");
    SKIP_UNLESS_LOCALE(guard);
    EXPECT_EQ(FormatCurrency(1234567.5, 840), L"$1,234,567.50");
    EXPECT_EQ(FormatCurrency(-3.456, 840, false, true), L"-3.46");
}

TEST(CurrencyTableTest, RowsInTableOrder) {
    const auto table = GetCurrencyTable();
    // An assert, not an expect: the lines below index into the table and must not run on a shorter
    // one.
    ASSERT_EQ(table.size(), 33u);
    EXPECT_EQ(table.front().m_nCode, 32);
    EXPECT_EQ(table.back().m_nCode, 704);
    // The order is the table's own, not numeric: 840 stands last but one, before 704.
    EXPECT_EQ(table[31].m_nCode, 840);
    // The set swallows duplicates, so a final size of 33 proves that no code occurs twice.
    std::set<int32_t> codes;
    for (const CCurrencyRow& row : table) {
        codes.insert(row.m_nCode);
        EXPECT_TRUE(row.m_nDecimals == 0 || row.m_nDecimals == 2) << row.m_nCode;
        EXPECT_EQ(CString(row.m_pszIso).GetLength(), 3);
        EXPECT_LE(CString(row.m_pszSymbol).GetLength(), 4);
        // Rows with the same symbol index have the same symbol.
        for (const CCurrencyRow& other : table)
            if (other.m_nSymbolIndex == row.m_nSymbolIndex) {
                // Compares the text, not the pointers, so rows may hold separate copies of a
                // symbol.
                EXPECT_STREQ(other.m_pszSymbol, row.m_pszSymbol);
            }
    }
    EXPECT_EQ(codes.size(), 33u);

    const CCurrencyRow* usd = FindCurrency(840);
    ASSERT_NE(usd, nullptr);
    EXPECT_STREQ(usd->m_pszSymbol, L"$");
    EXPECT_EQ(usd->m_nDecimals, 2);
    // The lookup itself has no fallback and gives null for an unknown code; the US dollar fallback
    // seen with code 999 belongs to the formatting.
    EXPECT_EQ(FindCurrency(0), nullptr);

    struct Symbol { int32_t code; const wchar_t* symbol; int decimals; };
    // Decimals belong to the currency, not to the symbol: 156 and 392 share the yen sign but have
    // 2 and 0 decimals, and 152 writes "$" with none.
    const Symbol symbols[] = {
        {156, L"\u00A5", 2}, {392, L"\u00A5", 0}, {978, L"\u20AC", 2}, {356, L"\u20B9", 2}, {376, L"\u20AA", 2},
        {608, L"\u20B1", 2}, {985, L"z\u0142", 2}, {826, L"\u00A3", 2}, {643, L"\u20BD", 2}, {682, L"\uFDFC", 2},
        {410, L"\u20A9", 0}, {764, L"\u0E3F", 2}, {704, L"\u20AB", 0}, {152, L"$", 0}, {986, L"R$", 2},
    };
    for (const Symbol& s : symbols) {
        const CCurrencyRow* row = FindCurrency(s.code);
        ASSERT_NE(row, nullptr) << s.code;
        EXPECT_STREQ(row->m_pszSymbol, s.symbol) << s.code;
        EXPECT_EQ(row->m_nDecimals, s.decimals) << s.code;
    }
    EXPECT_EQ(GetCurrencyName(978), L"euro");
    EXPECT_EQ(GetCurrencyName(901), L"Taiwan Dollar");
    // An unknown code gives an empty name rather than an error.
    EXPECT_EQ(GetCurrencyName(1), L"");
}
