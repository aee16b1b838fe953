// Discounts on quote lines: the amounts and their shares of units, the target,
// range, date and condition tests, the currency of a discount, the group
// discounts and the quote-level discounts.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "catalog/Part.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "pricing/DesignEffort.h"
#include "pricing/Discount.h"
#include "pricing/GroupDisplay.h"
#include "pricing/LineItem.h"
#include "pricing/PriceList.h"
#include "project/VoklaDoc.h"
#include "support/QuoteDocument.h"
#include "support/Support.h"

using namespace testsupport;

namespace {

// Every date test is relative to this moment, and the fixture's clock stands still at it.
constexpr int64_t kNow = 1'800'000'000;
constexpr int64_t kDay = 86400;

// A priced line of n units at a unit price.
CLineItem* PricedLine(int32_t partId, double n, double unitPrice, int32_t kind = LINEKIND_EQUIPMENT) {
    auto* line = new CLineItem;
    line->m_nPartId = partId;
    line->m_strPartNumber.Format(L"AB-%d", partId);
    line->m_fQuantity = n;
    // The extended price covers all the units, so 3 units at 100 give 300. Discounts work on this
    // total, not on a stored unit price.
    line->m_fExtPrice = n * unitPrice;
    line->m_nKind = kind;
    return line;
}

// Cases fill this by position in braces and leave the rest at their defaults. Reordering the
// fields would silently change the meaning of the rows.
struct DiscountSpec {
    int32_t type = DISCOUNT_TYPE_PERCENT;
    double value = 0;
    int32_t rangeType = 0;
    double min = 0;
    double max = 0;
    int32_t flags = 0;
    // The default is a line discount; tests of discounts on the whole quote have to say so.
    int32_t applyTo = DISCOUNT_APPLY_PRODUCT_TYPE;
};

CDiscount* MakeDiscount(const DiscountSpec& spec) {
    auto* d = new CDiscount;
    d->m_nType = spec.type;
    d->m_fValue = spec.value;
    d->m_nRangeType = spec.rangeType;
    d->m_fMin = spec.min;
    d->m_fMax = spec.max;
    d->m_nFlags = spec.flags;
    d->m_nApplyTo = spec.applyTo;
    // The id is fixed because a discount's own group is found under its negative, here -7.
    d->m_nDiscId = 7;
    d->m_strLabel = L"Promotion";
    return d;
}

class DiscountTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The clock is fixed before the document is opened, so whatever takes the time while
        // opening gets kNow.
        m_clock = std::make_unique<FixedClock>(kNow);
        theApp.m_pDeployment = &m_deployment;
        m_design = testsupport::OpenQuoteDocument(m_doc);
    }
    void TearDown() override {
        // The document goes first, while the deployment and the clock that it was opened with are
        // still in place. m_design must not be used after this.
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pDeployment = nullptr;
        m_clock.reset();
        AppFixture::TearDown();
    }
    CLineItem* AddPriceLine(CLineItem* line) {
        m_design->m_priceLines.Add(line);
        return line;
    }

    std::unique_ptr<FixedClock> m_clock;
    CDeployment m_deployment;
    std::unique_ptr<CVoklaDoc> m_doc;
    // Points to the header that goes with the opened document; the fixture does not delete it.
    CDesignEffort* m_design = nullptr;
};

// --- amounts ---

TEST_F(DiscountTest, AmountsAndTheirUnitsFollowTypeAndRange) {
    struct Case {
        const char* name;
        DiscountSpec spec;
        double n;
        double unitPrice;
        double amount;
    };
    // A unit price of 80 takes the difference, (100 - 80) * 3 = 60. Range 3 takes the units above
    // its minimum, so 15 units above 10 give 5 * 2 = 10. In range 4 the maximum itself is
    // excluded: 25 units between 10 and 20 give 19 - 10 = 9. Percentages have no limits, so 150
    // percent takes 30 from 20 and -10 percent adds 2.
    const Case cases[] = {
        {"ten percent of 3 x 100", {DISCOUNT_TYPE_PERCENT, 10}, 3, 100, 30},
        {"unit price 80 on 3 x 100", {DISCOUNT_TYPE_UNIT_PRICE, 80}, 3, 100, 60},
        {"per unit 4 on 3 units", {DISCOUNT_TYPE_PER_UNIT, 4}, 3, 100, 12},
        {"range 3 above 10 on 15 units", {DISCOUNT_TYPE_PER_UNIT, 2, 3, 10}, 15, 10, 10},
        {"range 4 from 10 to 20 on 25 units", {DISCOUNT_TYPE_PER_UNIT, 1, 4, 10, 20}, 25, 10, 9},
        {"range 4 at its minimum", {DISCOUNT_TYPE_PER_UNIT, 1, 4, 10, 20}, 10, 10, 0},
        {"range 1 takes one unit", {DISCOUNT_TYPE_PERCENT, 50, 1, 1}, 4, 10, 5},
        {"range 2 takes max - 1 units", {DISCOUNT_TYPE_PER_UNIT, 1, 2, 0, 3}, 5, 10, 2},
        {"range 2 takes at most n", {DISCOUNT_TYPE_PER_UNIT, 1, 2, 0, 30}, 5, 10, 5},
        {"range 3 below its minimum takes none", {DISCOUNT_TYPE_PER_UNIT, 2, 3, 10}, 5, 10, 0},
        {"above 100 percent gives a negative net", {DISCOUNT_TYPE_PERCENT, 150}, 2, 10, 30},
        {"below 0 percent is a surcharge", {DISCOUNT_TYPE_PERCENT, -10}, 2, 10, -2},
        {"type -1 adds nothing", {-1, 10}, 2, 10, 0},
        {"an unknown type adds nothing", {9, 10}, 2, 10, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CDiscount> d(MakeDiscount(c.spec));
        std::unique_ptr<CLineItem> line(PricedLine(1, c.n, c.unitPrice));
        // A rate of 1 leaves amounts in the quote's currency, and the null root means that no
        // display group takes part.
        d->Apply(1.0, *line, nullptr);
        EXPECT_NEAR(line->m_fDiscount, c.amount, 1e-9) << c.name;
        EXPECT_EQ(line->m_fPriceReduction, 0) << c.name;
    }
}

TEST_F(DiscountTest, PercentagesCompoundInListOrderAndPriceReductionsLowerTheNet) {
    m_design->m_discounts.Add(MakeDiscount({DISCOUNT_TYPE_PERCENT, 10}));
    m_design->m_discounts.Add(MakeDiscount({DISCOUNT_TYPE_PERCENT, 10}));
    CLineItem* line = AddPriceLine(PricedLine(1, 1, 100));
    m_design->ApplyLineDiscounts(*line);
    // The second discount works on what the first one left: 10 from 100, then 9 from 90.
    EXPECT_NEAR(line->m_fDiscount, 19, 1e-9);

    m_design->m_discounts[0]->m_nFlags = DISCOUNT_PRICE_REDUCTION;
    m_design->ApplyLineDiscounts(*line);  // starts from zero again
    EXPECT_NEAR(line->m_fPriceReduction, 10, 1e-9);
    // The reduction moves the first 10 to another field but still lowers the base, so the second
    // discount is 9 and not 10.
    EXPECT_NEAR(line->m_fDiscount, 9, 1e-9);
    // The reduction is taken off this net price while the ordinary discount of 9 is not: 100 - 10
    // = 90.
    EXPECT_NEAR(line->GetNetExtendedPrice(false), 90, 1e-9);
}

TEST_F(DiscountTest, IncludedAndExcludedOptionalLinesTakeNoDiscount) {
    m_design->m_discounts.Add(MakeDiscount({DISCOUNT_TYPE_PERCENT, 10}));
    CLineItem* included = AddPriceLine(PricedLine(1, 1, 100));
    included->m_dwFlags = LINEFLAG_PRICE_INCLUDED;
    included->m_fDiscount = 5;  // from an earlier pricing
    CLineItem* optional = AddPriceLine(PricedLine(2, 1, 100));
    optional->m_dwFlags = LINEFLAG_OPTIONAL;
    m_design->ApplyLineDiscounts(*included);
    m_design->ApplyLineDiscounts(*optional);
    // An included line is not merely skipped: its old discount of 5 is cleared as well.
    EXPECT_EQ(included->m_fDiscount, 0);
    EXPECT_NEAR(optional->m_fDiscount, 10, 1e-9);
    // Optional lines are discounted unless the deployment counts them as zero. Pricing the line
    // again must then remove the 10 from before.
    m_deployment.m_dwFlags = DEPLOY_OPTIONAL_AS_ZERO;
    m_design->ApplyLineDiscounts(*optional);
    EXPECT_EQ(optional->m_fDiscount, 0);
}

TEST_F(DiscountTest, NoUnitsOrNoCorePartQuantityDivideNothing) {
    std::unique_ptr<CDiscount> perUnit(MakeDiscount({DISCOUNT_TYPE_PER_UNIT, 5}));
    std::unique_ptr<CDiscount> percent(MakeDiscount({DISCOUNT_TYPE_PERCENT, 10}));
    std::unique_ptr<CLineItem> empty(PricedLine(1, 0, 0));
    empty->m_fExtPrice = 50;  // a line of no units can still carry an amount
    perUnit->Apply(1.0, *empty, nullptr);
    percent->Apply(1.0, *empty, nullptr);
    // Without units neither the amount per unit nor the percentage finds anything to take,
    // although the line carries 50.
    EXPECT_EQ(empty->m_fDiscount, 0);

    std::unique_ptr<CLineItem> core(PricedLine(1, 2, 100));
    // For a line priced by its core part the amount is divided by the core part's quantity. With a
    // quantity of 4 the result is 5 * 2 / 4 = 2.5.
    core->m_bCorePartPricing = 1;
    core->m_fCorePartQty = 0;
    perUnit->Apply(1.0, *core, nullptr);
    EXPECT_NEAR(core->m_fDiscount, 10, 1e-9);  // 5 x 2, not divided
    core->m_fCorePartQty = 4;
    // Apply adds to the discount already on the line, so each check starts again from zero.
    core->m_fDiscount = 0;
    perUnit->Apply(1.0, *core, nullptr);
    EXPECT_NEAR(core->m_fDiscount, 2.5, 1e-9);
    std::unique_ptr<CDiscount> unitPrice(MakeDiscount({DISCOUNT_TYPE_UNIT_PRICE, 80}));
    core->m_fDiscount = 0;
    core->m_fCorePartQty = 0;
    unitPrice->Apply(1.0, *core, nullptr);
    // Checked on its own, since a division by the zero quantity would give an infinite or
    // undefined amount. The expected 40 is (100 - 80) * 2.
    EXPECT_TRUE(std::isfinite(core->m_fDiscount));
    EXPECT_NEAR(core->m_fDiscount, 40, 1e-9);
}

TEST_F(DiscountTest, PerMeasureUnitAddsTheFixedAmountPerUnit) {
    std::unique_ptr<CDiscount> d(MakeDiscount({DISCOUNT_TYPE_PER_UNIT, 0.5, 0, 0, 0, DISCOUNT_PER_MEASURE}));
    d->m_fValueFixed = 2;
    std::unique_ptr<CLineItem> line(PricedLine(1, 2, 100));
    // The measures of the source parts are added up to 40, and the value of 0.5 applies to that
    // sum. The fixed 2 applies to the line's 2 units, so the total is 20 + 4 = 24.
    for (double metres : {10.0, 30.0}) {
        auto* part = new CPart;
        part->m_dwPartFlags = 0x2;  // a length
        part->m_fMeasureValue = metres;
        part->m_fLineQuantity = 1;
        line->AddSourcePart(part, true);
    }
    d->Apply(1.0, *line, nullptr);
    EXPECT_NEAR(line->m_fDiscount, 40 * 0.5 + 2 * 2, 1e-9);
}

TEST_F(DiscountTest, AConvertedDiscountTakesTheQuotesRate) {
    auto* rate = new CExchangeRate;
    rate->m_nSourceId = 101;
    rate->m_nCurrFrom = 978;
    rate->m_nCurrTo = 840;
    rate->m_fRate = 1.25;
    m_deployment.m_exchangeRates.Add(rate);
    std::unique_ptr<CDiscount> d(MakeDiscount({DISCOUNT_TYPE_PER_UNIT, 10, 0, 0, 0, DISCOUNT_CONVERT}));
    d->m_nCurrency = 978;
    // The upper bits of the source id hold 101, which is matched with the rate's source. Without
    // that match the rate of 1.25 would not be the one found.
    d->m_nSourceDiscId = 101 << 21;
    EXPECT_DOUBLE_EQ(d->GetRate(m_design), 1.25);
    std::unique_ptr<CLineItem> line(PricedLine(1, 2, 100));
    d->Apply(d->GetRate(m_design), *line, nullptr);
    // The value is converted first and then multiplied by the units: 10 * 1.25 * 2 = 25.
    EXPECT_NEAR(line->m_fDiscount, 25, 1e-9);
    d->m_nFlags = 0;
    // Without the convert flag the currency is ignored, and the rate is 1 even though 978 is still
    // set.
    EXPECT_DOUBLE_EQ(d->GetRate(m_design), 1.0);
    d->m_nFlags = DISCOUNT_CONVERT;
    d->m_nCurrency = 999;  // no rate: nothing to take
    // A missing rate gives 0 and not 1, so an amount in an unknown currency is never taken as if
    // it were in the quote's own.
    EXPECT_EQ(d->GetRate(m_design), 0);
}

TEST_F(DiscountTest, AnOwnGroupDiscountGoesToTheGroupAndTheLinesGroupDiscountOnly) {
    std::unique_ptr<CDiscount> d(MakeDiscount({DISCOUNT_TYPE_PERCENT, 10, 0, 0, 0, DISCOUNT_OWN_GROUP}));
    CGroupDisplay root;
    auto* group = new CGroupDisplay;
    // This is the negative of the id set by MakeDiscount, which is how Apply finds the group under
    // the root.
    group->m_nGroupId = -7;
    root.m_subgroups.Add(group);
    std::unique_ptr<CLineItem> line(PricedLine(1, 2, 50));
    d->Apply(1.0, *line, &root);
    EXPECT_EQ(line->m_fDiscount, 0);
    EXPECT_EQ(line->m_fPriceReduction, 0);
    EXPECT_NEAR(line->m_fGroupDiscount, 10, 1e-9);
    EXPECT_NEAR(group->m_fAmount, 10, 1e-9);
    d->Apply(1.0, *line, nullptr);  // no root: the line still keeps its share
    // The earlier group discount lowers the base: 10 percent of the remaining 90 is 9, which
    // brings the total to 19.
    EXPECT_NEAR(line->m_fGroupDiscount, 19, 1e-9);
}

// --- target and range ---

TEST_F(DiscountTest, TheTargetTestByApplyToManufacturerAndKinds) {
    struct Case {
        const char* name;
        int32_t applyTo, target, targetSub;
        const wchar_t* label;
        int32_t manuId, usedIn;
        bool matches;
    };
    // The line: part 44 "AB-44", type 5 subtype 3, account group 12,
    // manufacturer 101, an accessory, core-priced by part 88.
    const Case cases[] = {
        {"type any", 1, 0, 9, L"", 0, 0, true},
        {"type and subtype", 1, 5, 3, L"", 0, 0, true},
        {"type, any subtype", 1, 5, 0, L"", 0, 0, true},
        {"other subtype", 1, 5, 4, L"", 0, 0, false},
        {"other type", 1, 6, 0, L"", 0, 0, false},
        {"account group", 2, 12, 0, L"", 0, 0, true},
        {"account group 0 targets nothing", 2, 0, 0, L"", 0, 0, false},
        {"the core-priced part id", 3, 88, 0, L"", 0, 0, true},
        {"not the line's own part id when core-priced", 3, 44, 0, L"", 0, 0, false},
        {"part number pattern", 4, 0, 0, L"AB-*", 0, 0, true},
        {"other part number pattern", 4, 0, 0, L"AC-?4", 0, 0, false},
        {"the whole quote matches no line", 0, 0, 0, L"", 0, 0, false},
        {"an unknown target", 9, 0, 0, L"", 0, 0, false},
        {"manufacturer", 1, 0, 0, L"", 101, 0, true},
        {"other manufacturer", 1, 0, 0, L"", 102, 0, false},
        {"accessories", 1, 0, 0, L"", 0, DISCOUNT_USED_ACCESSORIES, true},
        {"spares and misc parts", 1, 0, 0, L"", 0, DISCOUNT_USED_SPARES | DISCOUNT_USED_MISC_PARTS, false},
        {"marked lines", 1, 0, 0, L"", 0, DISCOUNT_USED_FLAGGED_LINES, false},
    };
    std::unique_ptr<CLineItem> line(PricedLine(44, 1, 10, LINEKIND_ACCESSORY));
    line->m_nProductTypeId = 5;
    line->m_nSubTypeId = 3;
    line->m_nAccountGroup = 12;
    line->m_nManufacturerId = 101;
    // Core pricing makes the part id test look at part 88 in place of the line's own part 44. The
    // part number pattern still goes by AB-44.
    line->m_bCorePartPricing = 1;
    line->m_nCorePricedPartId = 88;
    // A target of 0 means any product type, but an account group of 0 matches nothing. Kinds are
    // bits, so spares and misc parts together still exclude an accessory.
    for (const Case& c : cases) {
        CDiscount d;
        d.m_nApplyTo = c.applyTo;
        d.m_nTarget = c.target;
        d.m_nTargetSub = c.targetSub;
        d.m_strTargetLabel = c.label;
        d.m_nManuId = c.manuId;
        d.m_nUsedIn = c.usedIn;
        EXPECT_EQ(d.MatchesLine(line.get()), c.matches) << c.name;
    }
    CDiscount marked;
    marked.m_nApplyTo = 1;
    marked.m_nUsedIn = DISCOUNT_USED_FLAGGED_LINES;
    // The same discount failed in the table's last row; only the mark on the line differs.
    line->m_dwFlags = DISCOUNT_MARKED_LINE_FLAG;
    EXPECT_TRUE(marked.MatchesLine(line.get()));
    CDiscount whole;
    whole.m_nApplyTo = 0;
    // A discount on the whole quote is tested without a line, while one aimed at lines refuses a
    // null line.
    EXPECT_TRUE(whole.MatchesLine(nullptr));
    marked.m_nUsedIn = 0;
    EXPECT_FALSE(marked.MatchesLine(nullptr));
    line->m_dwFlags = LINEFLAG_OPTIONAL;
    // An optional line matches like any other until the deployment counts optional lines as zero.
    EXPECT_TRUE(marked.MatchesLine(line.get()));
    m_deployment.m_dwFlags = DEPLOY_OPTIONAL_AS_ZERO;
    EXPECT_FALSE(marked.MatchesLine(line.get()));
}

TEST_F(DiscountTest, TheRangeTestByRangeType) {
    struct Case {
        int32_t rangeType;
        double min, max, n, unitPrice;
        bool passes;
    };
    // Prices are bounded in the discount's currency; the rate is 2.
    const Case cases[] = {
        {0, 0, 0, 1, 10, true},      {1, 1, 0, 1, 10, true},    {1, 0.5, 0, 1, 10, false},
        {1, 3, 0, 2, 10, false},     {1, 3, 0, 3, 10, true},    {2, 0, 2, 1, 10, true},
        {2, 0, 1, 1, 10, false},     {2, 0, 2, 0, 10, false},   {3, 10, 0, 10, 10, false},
        {3, 10, 0, 11, 10, true},    {4, 10, 20, 25, 10, true}, {5, 5, 0, 3, 10, true},
        {5, 5, 0, 3, 11, false},     {6, 0, 5, 3, 10, false},   {6, 0, 5.5, 3, 10, true},
        {7, 5, 0, 3, 10, false},     {7, 4.5, 0, 3, 10, true},  {8, 4.5, 5.5, 3, 10, true},
        {8, 5, 5.5, 3, 10, false},   {8, 4.5, 5, 3, 10, false}, {42, 0, 0, 0, 0, true},
    };
    // Ranges 1 to 4 test the quantity and 5 to 8 the unit price. At rate 2 a bound of 5 stands for
    // a price of 10, so 10 passes range 5 and 11 fails it. Both bounds of range 8 are exclusive.
    // Range 4 passes 25 units with a maximum of 20, because that maximum only limits how many
    // units are discounted.
    for (const Case& c : cases) {
        CDiscount d;
        d.m_nRangeType = c.rangeType;
        d.m_fMin = c.min;
        d.m_fMax = c.max;
        std::unique_ptr<CLineItem> line(PricedLine(1, c.n, c.unitPrice));
        EXPECT_EQ(d.IsInRange(2.0, line.get()), c.passes)
            << "range " << c.rangeType << " min " << c.min << " max " << c.max << " n " << c.n;
        // Without a line there is nothing to test, so every range type passes.
        EXPECT_TRUE(d.IsInRange(2.0, nullptr));
    }
}

// --- dates and conditions ---

TEST_F(DiscountTest, DatesAgainstTheClock) {
    CDiscount d;
    EXPECT_TRUE(d.CheckConditions(1.0, m_design->m_priceLines));  // both dates now
    d.m_tExpDateEnd = kNow - kDay;
    EXPECT_TRUE(d.CheckConditions(1.0, m_design->m_priceLines));  // EXPTYPE 0 never ends
    d.m_nExpType = DISCOUNT_EXPIRES;
    // The end date lies a day back and counts only now that the discount is marked as expiring.
    EXPECT_FALSE(d.CheckConditions(1.0, m_design->m_priceLines));
    d.m_tExpDateEnd = kNow + kDay;
    EXPECT_TRUE(d.CheckConditions(1.0, m_design->m_priceLines));
    // One second ahead is enough to refuse it, although the end date still lies in the future.
    d.m_tExpDateBeg = kNow + 1;
    EXPECT_FALSE(d.CheckConditions(1.0, m_design->m_priceLines));
}

TEST_F(DiscountTest, ConditionsAreAllRequiredOrAlternatives) {
    CDiscount d;
    auto* yes = new CDiscountCondition;  // every line, any type: true
    auto* no = new CDiscountCondition;
    // Type 1 asks for exactly the given quantity. The single line has 2 units, so 99 fails here
    // and 2 passes further down.
    no->m_nType = 1;
    no->m_fMin = 99;  // no quantity of 99
    d.m_conditions.Add(yes);
    d.m_conditions.Add(no);
    AddPriceLine(PricedLine(1, 2, 10));
    EXPECT_FALSE(d.CheckConditions(1.0, m_design->m_priceLines));
    // The flag turns the rule from all conditions to any one of them, so the first condition is
    // enough.
    d.m_nFlags = DISCOUNT_ANY_CONDITION;
    EXPECT_TRUE(d.CheckConditions(1.0, m_design->m_priceLines));
    no->m_fMin = 2;
    d.m_nFlags = 0;
    EXPECT_TRUE(d.CheckConditions(1.0, m_design->m_priceLines));
    yes->m_nType = no->m_nType;
    yes->m_fMin = 5;
    no->m_fMin = 5;
    d.m_nFlags = DISCOUNT_ANY_CONDITION;
    // Neither condition finds a quantity of 5, and alternatives without a match fail too.
    EXPECT_FALSE(d.CheckConditions(1.0, m_design->m_priceLines));
}

TEST_F(DiscountTest, ConditionTypesOverTheCountedQuantityAndAmount) {
    // Counted: 3 + 2 units, 30 + 20 in amounts; the rate is 2.
    AddPriceLine(PricedLine(1, 3, 10));
    AddPriceLine(PricedLine(2, 2, 10));
    // Lines made for a display group repeat amounts of other lines. Counting this one would add
    // 100 units.
    CLineItem* groupLine = AddPriceLine(PricedLine(3, 100, 100));
    groupLine->m_dwDisplayGroupFlags = GROUPDISPLAY_TOTAL;
    CLineItem* optional = AddPriceLine(PricedLine(4, 100, 100));
    optional->m_dwFlags = LINEFLAG_OPTIONAL;
    // The optional line is left out only because of this flag; otherwise its 100 units would
    // count.
    m_deployment.m_dwFlags = DEPLOY_OPTIONAL_AS_ZERO;
    struct Case {
        int32_t type;
        double min, max;
        bool result;
    };
    // Types 1 to 4 test the quantity of 5: equal, below, above, and strictly between. Types 5 to 8
    // do the same with the amount, where 50 at rate 2 is 25. Type 0 and the unknown type 99 pass
    // without a test.
    const Case cases[] = {
        {1, 5, 0, true},   {1, 4, 0, false},   {2, 0, 6, true},   {2, 0, 5, false},  {3, 4, 0, true},
        {3, 5, 0, false},  {4, 4, 6, true},    {4, 5, 6, false},  {5, 25, 0, true},  {5, 50, 0, false},
        {6, 0, 26, true},  {6, 0, 25, false},  {7, 24, 0, true},  {7, 25, 0, false}, {8, 24, 26, true},
        {8, 25, 26, false}, {0, 0, 0, true},   {99, 0, 0, true},
    };
    const CDiscount discount;
    for (const Case& c : cases) {
        CDiscountCondition condition;
        condition.m_nType = c.type;
        condition.m_fMin = c.min;
        condition.m_fMax = c.max;
        EXPECT_EQ(condition.Evaluate(2.0, discount, m_design->m_priceLines), c.result)
            << "type " << c.type << " min " << c.min << " max " << c.max;
    }
}

TEST_F(DiscountTest, ConditionSubjectsChooseTheCountedLines) {
    CLineItem* a = AddPriceLine(PricedLine(11, 3, 10, LINEKIND_SPARE));
    a->m_nProductTypeId = 5;
    a->m_nSubTypeId = 3;
    a->m_nAccountGroup = 8;
    a->m_nManufacturerId = 101;
    CLineItem* b = AddPriceLine(PricedLine(22, 2, 10, LINEKIND_MISC_PART));
    b->m_nProductTypeId = 5;
    b->m_strPartNumber = L"XY-22";
    struct Case {
        const char* name;
        int32_t subject, item1, item2;
        const wchar_t* pattern;
        int32_t useType, manufacturer;
        double counted;
    };
    // The two lines have 3 and 2 units, so a count of 3, 2 or 5 tells exactly which of them were
    // included. Item 2 narrows a type to a subtype only when a type is given; with any type it is
    // ignored.
    const Case cases[] = {
        {"every line", -1, 0, 0, L"", 0, 0, 5},
        {"any product type", 1, 0, 7, L"", 0, 0, 5},
        {"type", 1, 5, 0, L"", 0, 0, 5},
        {"type and subtype", 1, 5, 3, L"", 0, 0, 3},
        {"account group", 2, 8, 0, L"", 0, 0, 3},
        {"part id", 3, 22, 0, L"", 0, 0, 2},
        {"part number", 4, 0, 0, L"XY-*", 0, 0, 2},
        {"spares only", -1, 0, 0, L"", DISCOUNT_USED_SPARES, 0, 3},
        {"misc parts only", -1, 0, 0, L"", DISCOUNT_USED_MISC_PARTS, 0, 2},
        {"manufacturer", -1, 0, 0, L"", 0, 101, 3},
    };
    CDiscount discount;
    for (const Case& c : cases) {
        CDiscountCondition condition;
        condition.m_nSubject = c.subject;
        condition.m_nItem1 = c.item1;
        condition.m_nItem2 = c.item2;
        condition.m_strItem = c.pattern;
        condition.m_nUseType = c.useType;
        condition.m_nManufacturer = c.manufacturer;
        // Type 1 needs an exact quantity, so one line too many or too few makes the case fail.
        condition.m_nType = 1;
        condition.m_fMin = c.counted;
        EXPECT_TRUE(condition.Evaluate(1.0, discount, m_design->m_priceLines)) << c.name;
    }
    // The discount's own target, with its kinds.
    discount.m_nApplyTo = DISCOUNT_APPLY_PART;
    discount.m_nTarget = 11;
    CDiscountCondition own;
    // The condition has no item of its own here and takes the target and the kinds from the
    // discount.
    own.m_nSubject = DISCOUNTCOND_OWN_TARGET;
    own.m_nType = 1;
    own.m_fMin = 3;
    EXPECT_TRUE(own.Evaluate(1.0, discount, m_design->m_priceLines));
    discount.m_nUsedIn = DISCOUNT_USED_ACCESSORIES;
    EXPECT_FALSE(own.Evaluate(1.0, discount, m_design->m_priceLines));
}

// --- applicability and the quote-level discounts ---

TEST_F(DiscountTest, LineDiscountsNeedALineTargetAndQuoteWideOnesTheWholeQuote) {
    CDiscount lineTarget;
    lineTarget.m_nApplyTo = DISCOUNT_APPLY_PRODUCT_TYPE;
    CDiscount whole;
    whole.m_nApplyTo = DISCOUNT_APPLY_QUOTE;
    std::unique_ptr<CLineItem> line(PricedLine(1, 1, 10));
    EXPECT_TRUE(lineTarget.IsApplicable(line.get(), m_design->m_priceLines, false, 1.0));
    // The third argument asks for a discount on the whole quote. Each kind of target passes only
    // its own form of the question, so no discount is used in both steps.
    EXPECT_FALSE(lineTarget.IsApplicable(nullptr, m_design->m_priceLines, true, 1.0));
    EXPECT_TRUE(whole.IsApplicable(nullptr, m_design->m_priceLines, true, 1.0));
    EXPECT_FALSE(whole.IsApplicable(line.get(), m_design->m_priceLines, false, 1.0));
}

TEST_F(DiscountTest, AQuoteLevelDiscountChangesNoLineAndShowsOnlyThroughItsGroup) {
    CLineItem* a = AddPriceLine(PricedLine(1, 12, 10));
    CLineItem* b = AddPriceLine(PricedLine(1, 11, 10));
    AddPriceLine(PricedLine(1, 9, 10));  // not above 10: not gathered
    m_design->m_discounts.Add(MakeDiscount({DISCOUNT_TYPE_PER_UNIT, 2, 3, 10}));
    // The groups are rebuilt before the discounts are applied, because a discount with its own
    // group needs that group to exist. The same order is repeated below after the flag changes.
    m_design->RebuildDisplayGroups();
    m_design->ApplyQuoteDiscounts();
    EXPECT_EQ(a->m_fDiscount + a->m_fGroupDiscount + a->m_fPriceReduction, 0);
    EXPECT_EQ(b->m_fDiscount + b->m_fGroupDiscount + b->m_fPriceReduction, 0);

    // With its own group the 23 units of the lines above 10 take 13 units'
    // worth there.
    m_design->m_discounts[0]->m_nFlags = DISCOUNT_OWN_GROUP;
    m_design->RebuildDisplayGroups();
    m_design->ApplyQuoteDiscounts();
    CGroupDisplay* group = m_design->GetDisplayGroupRoot()->FindById(-7);
    ASSERT_NE(group, nullptr);
    // The 12 and 11 units are gathered before the range is applied: (23 - 10) * 2 = 26. Taken line
    // by line it would be (2 + 1) * 2 = 6.
    EXPECT_NEAR(group->m_fAmount, 26, 1e-9);
    EXPECT_EQ(a->m_fGroupDiscount, 0);
    // Gathering works on a line of its own, which must not stay behind among the price lines.
    EXPECT_EQ(m_design->m_priceLines.GetSize(), 3);
}

TEST_F(DiscountTest, GroupDiscountAmountsOverTheRemainder) {
    // P 1000, R 100, D 50, discount groups so far 50: the remainder is 800.
    CGroupDisplay totals;
    // The remainder is 1000 - 100 - 50 - 50 = 800. All three deductions count, so leaving one out
    // would change the percentage and the fixed price alike.
    totals.m_fPriceTotal = 1000;
    totals.m_fPriceReductionTotal = 100;
    totals.m_fDiscountTotal = 50;
    totals.m_fDiscountGroupTotal = 50;
    CGroupDisplay discounts;
    discounts.m_nFlags = GROUPDISPLAY_DISCOUNTS;
    m_design->m_discounts.Add(MakeDiscount({DISCOUNT_TYPE_PERCENT, 10, 0, 0, 0, 0, DISCOUNT_APPLY_QUOTE}));
    m_design->m_discounts.Add(MakeDiscount({DISCOUNT_TYPE_PER_UNIT, 30, 0, 0, 0, 0, DISCOUNT_APPLY_QUOTE}));
    m_design->m_discounts.Add(MakeDiscount({DISCOUNT_TYPE_UNIT_PRICE, 600, 0, 0, 0, 0, DISCOUNT_APPLY_QUOTE}));
    // Skipped: its own group, and a line discount.
    m_design->m_discounts.Add(MakeDiscount({DISCOUNT_TYPE_PERCENT, 50, 0, 0, 0, DISCOUNT_OWN_GROUP, DISCOUNT_APPLY_QUOTE}));
    m_design->m_discounts.Add(MakeDiscount({DISCOUNT_TYPE_PERCENT, 50}));
    // 80, then 30, then (800 - 80 - 30) - 600 = 90.
    EXPECT_NEAR(m_design->GetGroupDiscountAmount(&discounts, &totals, m_design->m_quoteLines), 200, 1e-9);
    EXPECT_FALSE(totals.m_bAllocationMark1);
    totals.m_bPerSitePass = 1;  // amounts of the whole quote in a site's lines
    m_design->GetGroupDiscountAmount(&discounts, &totals, m_design->m_quoteLines);
    // The amount is still worked out in a site's pass, and the marks record that it belongs to the
    // whole quote and not to the site's lines.
    EXPECT_TRUE(totals.m_bAllocationMark1 && totals.m_bAllocationMark2);
}

TEST_F(DiscountTest, AQuoteLevelDiscountGroupCannotBeAllocatedInASitesPass) {
    // Range type 3 makes this a quote-level discount even though it aims at lines, since its
    // minimum applies to the gathered units.
    CDiscount* d = MakeDiscount({DISCOUNT_TYPE_PER_UNIT, 2, 3, 10, 0, DISCOUNT_OWN_GROUP});
    m_design->m_discounts.Add(d);
    CGroupDisplay totals;
    CGroupDisplay group;
    group.m_nGroupId = -7;
    group.m_nFlags = GROUPDISPLAY_DISCOUNT_GROUP;
    group.m_fAmount = 10;
    // The group already holds its amount, so the stored 10 is returned and nothing is gathered.
    EXPECT_NEAR(m_design->GetGroupDiscountAmount(&group, &totals, m_design->m_quoteLines), 10, 1e-9);
    EXPECT_FALSE(totals.m_bAllocationMark1);
    totals.m_bPerSitePass = 1;
    EXPECT_NEAR(m_design->GetGroupDiscountAmount(&group, &totals, m_design->m_quoteLines), 10, 1e-9);
    EXPECT_TRUE(totals.m_bAllocationMark1 && totals.m_bAllocationMark2);

    // A line discount of its own group is gathered again over the site's lines.
    d->m_nRangeType = 0;
    d->m_nType = DISCOUNT_TYPE_PERCENT;
    d->m_fValue = 10;
    CTypedPtrArray<CLineItem> siteLines;
    CLineItem* top = PricedLine(1, 1, 100);
    // The lower line counts as well: 10 percent of 100 and of 50 make the 15 expected below.
    top->m_subLines.Add(PricedLine(2, 1, 50));
    siteLines.Add(top);
    CLineItem* total = PricedLine(3, 1, 1000);
    // Marked as a total, this line must be passed over. With its 1000 included the result would be
    // 115.
    total->m_dwDisplayGroupFlags = GROUPDISPLAY_TOTAL;
    siteLines.Add(total);
    CGroupDisplay siteTotals;
    siteTotals.m_bPerSitePass = 1;
    auto* own = new CGroupDisplay;
    own->m_nGroupId = -7;
    own->m_nFlags = GROUPDISPLAY_DISCOUNT_GROUP;
    // Deliberately different from the result, so a returned 99 would show that the stored amount
    // was used in place of a new gathering.
    own->m_fAmount = 99;
    siteTotals.m_subgroups.Add(own);
    EXPECT_NEAR(m_design->GetGroupDiscountAmount(own, &siteTotals, siteLines), 15, 1e-9);
    // The group's own amount serves as working space during the gathering and has to be put back,
    // since it stands for the whole quote.
    EXPECT_EQ(own->m_fAmount, 99);  // restored
}

}  // namespace
