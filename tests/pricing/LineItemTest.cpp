// Quote lines: amounts, cell texts, equality and keys, merging, placing of
// sub-lines, change markers, numbering, units, summaries, and the support
// object's merging of lines into a list, with the ownership of source parts
// checked by the sanitizers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog/Addon.h"
#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/Support.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "pricing/PriceCostCache.h"
#include "pricing/PriceList.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/MiscPart.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/VoklaDoc.h"
#include "rules/MetaDataManager.h"
#include "support/QuoteDocument.h"
#include "support/Support.h"

using namespace testsupport;

namespace {

std::string Utf8(const CString& text) { return text.ToUtf8(); }

// A part copy carrying the quote context a builder gives it.
CPart* SourcePart(int32_t partId, double quantity, CObject* owner, CEquipment* secondary = nullptr,
                  int32_t kind = LINEKIND_EQUIPMENT, uint32_t lineFlags = 0) {
    // The part is allocated here and freed by whoever takes it: a line that adds it as owned, or a
    // smart pointer of the test when the line merely borrows it.
    auto* part = new CPart;
    part->m_nPartId = partId;
    // Both texts derive from the id, so two parts made with the same id also agree in number and
    // description and their lines can merge. Id 11 gives "PN-11" and "Part 11". A test that
    // changes the id afterwards would have to change the texts too.
    part->m_strPartNumber.Format(L"PN-%d", partId);
    part->m_strDescription.Format(L"Part %d", partId);
    part->m_fLineQuantity = quantity;
    part->m_pLineOwner = owner;
    part->m_pLineSecondaryOwner = secondary;
    part->m_nLineKind = kind;
    part->m_dwLineFlags = lineFlags;
    return part;
}

// A line owning one fresh source part.
CLineItem* Line(int32_t partId, double quantity, CObject* owner = nullptr, int32_t kind = LINEKIND_EQUIPMENT,
                uint32_t lineFlags = 0, double price = 0) {
    // The secondary owner follows the owner only when that is a CEquipment. For a CConnection, a
    // CMiscPart or null the cast gives null, so such lines differ from equipment lines in this
    // field as well.
    auto* line = new CLineItem(SourcePart(partId, quantity, owner, dynamic_cast<CEquipment*>(owner), kind, lineFlags),
                               nullptr, 0);
    // The price is the extended amount for the whole quantity, not a unit price. Line(10, 2, ...,
    // 20) therefore costs 10 per unit and compares as equally priced with a line of 4 units at 40.
    line->m_fExtPrice = price;
    return line;
}

// Pricing code reaches its surroundings through the global theApp, so the fixture hangs a
// deployment, an open quote document and a price cache on it for the length of one test. Tests
// steer the behaviour by changing flags on m_deployment and m_design between calls, and the lines
// pick up the new values at the next call.
class LineItemTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        theApp.m_pDeployment = &m_deployment;
        // The document is stored in m_doc, while the returned design is a plain pointer that the
        // fixture does not free. Its header flags are what the site and placement tests switch.
        m_design = testsupport::OpenQuoteDocument(m_doc);
        // With the flag at zero, placing looks at the direct sub-lines of a parent. The placement
        // test that needs the flattened search sets it itself.
        m_design->m_dwVelkTsFlag = 0;
        m_cache = std::make_unique<CPriceCostCache>();
        theApp.m_pPriceCostCache = m_cache.get();
    }
    void TearDown() override {
        // theApp holds raw pointers, so the cache pointer is cleared before the cache itself is
        // released.
        theApp.m_pPriceCostCache = nullptr;
        // Some tests point this at a store on their own stack. That store is already gone when
        // TearDown runs, so the pointer has to be dropped before the document and the base fixture
        // are taken down.
        theApp.m_pProductSpecSet = nullptr;
        m_cache.reset();
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pDeployment = nullptr;
        AppFixture::TearDown();
    }
    // A detail of the current currency: quantity times the unit amount.
    static std::unique_ptr<CPriceListDetail> Detail(double unitAmount, uint32_t flags) {
        auto detail = std::make_unique<CPriceListDetail>();
        detail->m_nListId = (1 << 21) | 1;
        // This is the currency code the tests pass to GetColumnText along with these details, so a
        // rate is shown in the detail's own currency: 7 reads "$7.00".
        detail->m_nListCurrency = 840;
        detail->m_fUnitPrice = unitAmount;
        detail->m_dwFlags = flags;
        return detail;
    }

    // Read through theApp when a text or amount is asked for, not when a line is built. A test may
    // therefore change m_dwFlags between two rows of a table.
    CDeployment m_deployment;
    std::unique_ptr<CVoklaDoc> m_doc;
    CDesignEffort* m_design = nullptr;
    std::unique_ptr<CPriceCostCache> m_cache;
};

// --- construction and amounts ---

TEST_F(LineItemTest, TheSourcePartLineTakesThePartsContext) {
    // Checks which fields the line copies from its source part, which it works out from the owner,
    // and what the constructor writes back to the part.
    CEquipment item;
    CSite site;
    site.m_nSiteId = 4;
    CPart* part = SourcePart(33, 2, &item, &item, LINEKIND_INCLUDED_PART, LINEFLAG_INCLUDED);
    part->m_nManufacturerId = 7;
    part->m_nProductTypeId = 8;
    // The flags of the line combine two sources: LINEFLAG_INCLUDED comes from the part and
    // LINEFLAG_OPTIONAL from this argument. The site id goes to the line and also into the part,
    // which stays readable through the local pointer because the line keeps it alive.
    const CLineItem line(part, &site, LINEFLAG_OPTIONAL);
    EXPECT_EQ(line.m_nSiteId, 4);
    EXPECT_EQ(part->m_nLineSiteId, 4);
    EXPECT_EQ(line.m_strDescription, L"  INCLUDED: Part 33");
    EXPECT_EQ(line.m_dwFlags, LINEFLAG_INCLUDED | LINEFLAG_OPTIONAL);
    EXPECT_EQ(line.m_nOwnerKind, LINEOWNER_EQUIPMENT);
    EXPECT_EQ(line.m_nKind, LINEKIND_INCLUDED_PART);
    EXPECT_EQ(line.m_fQuantity, 2);
    EXPECT_EQ(line.m_nProductTypeId, 8);
    ASSERT_EQ(line.m_sourceParts.size(), 1u);
    // The constructor takes the part over, so the test must not delete it.
    EXPECT_TRUE(line.m_sourceParts[0].m_bOwned);

    CConnection connection;
    CMiscPart misc;
    // The owner kind is worked out from the class of the owner object behind the part, and a null
    // owner gives LINEOWNER_NONE. Each temporary line frees its part at the end of its statement.
    EXPECT_EQ(CLineItem(SourcePart(1, 1, &connection), nullptr, 0).m_nOwnerKind, LINEOWNER_CONNECTION);
    EXPECT_EQ(CLineItem(SourcePart(1, 1, &misc), nullptr, 0).m_nOwnerKind, LINEOWNER_MISC_PART);
    EXPECT_EQ(CLineItem(SourcePart(1, 1, nullptr), nullptr, 0).m_nOwnerKind, LINEOWNER_NONE);
}

TEST_F(LineItemTest, UnitAmountsNeverDivideByNoUnits) {
    // A quantity of zero, below zero or close to zero yields a unit amount of 0. The value 1e-9
    // shows that a plain test for zero is not enough: 50 divided by it would report a unit price
    // of 50,000,000,000.
    for (const double quantity : {0.0, -2.0, 1e-9}) {
        CLineItem line;
        line.m_fQuantity = quantity;
        line.m_fExtPrice = 50;
        line.m_fExtCost = 30;
        EXPECT_EQ(line.GetUnitPrice(true, true, false), 0) << quantity;
        EXPECT_EQ(line.GetUnitCost(true, false), 0) << quantity;
    }
    CLineItem line;
    line.m_fQuantity = 4;
    line.m_fExtPrice = 100;
    line.m_fPriceReduction = 20;
    line.m_fDiscount = 8;
    line.m_fExtCost = 60;
    auto* sub = new CLineItem;
    sub->m_fExtPrice = 20;
    sub->m_fExtCost = 4;
    line.m_subLines.Add(sub);
    // The price reduction comes off even with all arguments false: (100 - 20) / 4 = 20. The next
    // call also takes the discount and adds the sub-line: (100 - 20 - 8 + 20) / 4 = 23. The cost
    // with its sub-line is (60 + 4) / 4 = 16.
    EXPECT_DOUBLE_EQ(line.GetUnitPrice(false, false, false), 20);
    EXPECT_DOUBLE_EQ(line.GetUnitPrice(true, true, false), 23);
    EXPECT_DOUBLE_EQ(line.GetUnitCost(true, false), 16);
}

TEST_F(LineItemTest, QuantitiesFromSourcesCountUnitsOrMeasures) {
    CLineItem line;
    // The stored quantity is set by hand to the sum the sources will give, since adding source
    // parts does not change it.
    line.m_fQuantity = 9;
    CPart* cable = SourcePart(1, 2, nullptr);
    cable->m_dwPartFlags = 1 << 1;  // a length
    // The measure counts as it stands. Although the part has 2 units, the measured total below is
    // 12.5 and not 25.
    cable->m_fMeasureValue = 12.5;
    line.AddSourcePart(cable, true);
    line.AddSourcePart(SourcePart(2, 3, nullptr), true);
    CLineItem* sub = Line(3, 4);
    line.m_subLines.Add(sub);
    // With the first argument false the stored field is returned. With it true the source parts
    // are summed, sub-lines included, and the second argument chooses between counting units and
    // adding up measures.
    EXPECT_EQ(line.GetQuantity(false, false), 9);
    EXPECT_EQ(line.GetQuantity(true, true), 9);      // 2 + 3 + 4
    EXPECT_EQ(line.GetQuantity(true, false), 12.5);  // the measured part only
}

// --- cell texts ---

TEST_F(LineItemTest, QuantityAndMoneyTexts) {
    struct Row {
        double quantity;
        const char* text;
    };
    // Quantities show at most three decimals, rounded, with trailing zeros dropped: 1.23456
    // becomes "1.235" and 3 has no decimal point.
    for (const Row& row : {Row{2.5, "2.5"}, Row{3, "3"}, Row{0.125, "0.125"}, Row{1.23456, "1.235"}}) {
        CLineItem line;
        line.m_fQuantity = row.quantity;
        EXPECT_EQ(Utf8(line.GetColumnText(7, 840, 0, 0)), row.text);
    }
    struct Money {
        double amount;
        int32_t currency;
        uint32_t options;
        const char* text;
    };
    // The currency decides symbol and decimals: the same 1234.5 has two decimals in dollars and is
    // rounded to 1,235 in yen. A negative amount puts the sign and a space before the symbol,
    // whereas LINECOL_PLAIN_NUMBER writes the sign directly before the digits, so -3.456 reads
    // "-3.46".
    const Money rows[] = {
        {1234.5, 840, 0, "$1,234.50"},
        {1234.5, 392, 0, "\u00a51,235"},
        {-12, 840, 0, "- $12.00"},
        {1234.5, 840, LINECOL_NO_SYMBOL, "1,234.50"},
        {-3.456, 840, LINECOL_PLAIN_NUMBER, "-3.46"},
    };
    for (const Money& row : rows) {
        CLineItem line;
        line.m_fQuantity = 1;
        line.m_fExtPrice = row.amount;
        EXPECT_EQ(Utf8(line.GetColumnText(12, row.currency, row.options, 0)), row.text) << row.amount;
    }
}

TEST_F(LineItemTest, AmountRuleOfIncludedOptionalPercentageAndMissingData) {
    const auto percentageDetail = Detail(0.125, PRICEDETAIL_PERCENTAGE);
    const auto perUnitDetail = Detail(7, 0);
    // The line stores a bare pointer to its detail and several rows share one, so the unique
    // pointers above must outlive the lines of the loop.
    const CPriceListDetail& percentage = *percentageDetail;
    const CPriceListDetail& perUnit = *perUnitDetail;
    struct Row {
        const char* name;
        uint32_t flags;
        const CPriceListDetail* detail;
        uint32_t deployment;
        const char* unit;   // column 9
        const char* sub;    // column 12
        const char* total;  // column 15
    };
    // Every row uses 4 units at 200 with a discount of 10, so the ordinary texts are 200 / 4 =
    // $50.00, $200.00 and 200 - 10 = $190.00. A row shows what replaces them: included lines blank
    // both totals, missing data or a missing rate replaces just the unit text, and an optional
    // line loses its totals only under DEPLOY_OPTIONAL_AS_ZERO, where the unit column falls back
    // to the detail's $7.00.
    const Row rows[] = {
        {"included", LINEFLAG_INCLUDED, nullptr, 0, "incl.", "", ""},
        {"price included", LINEFLAG_PRICE_INCLUDED, nullptr, 0, "incl.", "", ""},
        {"percentage", 0, &percentage, 0, "12.5%", "$200.00", "$190.00"},
        {"optional, zero pricing", LINEFLAG_OPTIONAL, &perUnit, DEPLOY_OPTIONAL_AS_ZERO, "$7.00", "optional",
         "optional"},
        {"optional, ordinary", LINEFLAG_OPTIONAL, &perUnit, 0, "$50.00", "$200.00", "$190.00"},
        {"no price data", LINEFLAG_NO_PRICE_DATA, nullptr, 0, "[no data]", "$200.00", "$190.00"},
        {"no rate", LINEFLAG_NO_RATE, nullptr, 0, "[no rate]", "$200.00", "$190.00"},
    };
    for (const Row& row : rows) {
        // Set for each row before the texts are asked for, because the optional rule depends on
        // it. The last row leaves it at zero, which is why it is set again after the loop.
        m_deployment.m_dwFlags = row.deployment;
        CLineItem line;
        line.m_fQuantity = 4;
        line.m_fExtPrice = 200;
        line.m_fDiscount = 10;
        line.m_dwFlags = row.flags;
        line.m_pPriceDetail = row.detail;
        line.m_pCostDetail = row.detail;
        EXPECT_EQ(Utf8(line.GetColumnText(9, 840, 0, 0)), row.unit) << row.name;
        EXPECT_EQ(Utf8(line.GetColumnText(12, 840, 0, 0)), row.sub) << row.name;
        EXPECT_EQ(Utf8(line.GetColumnText(15, 840, 0, 0)), row.total) << row.name;
        EXPECT_EQ(Utf8(line.GetColumnText(13, 840, LINECOL_NO_PLAIN_AMOUNTS, 0)), "") << row.name;
    }
    m_deployment.m_dwFlags = DEPLOY_OPTIONAL_AS_ZERO;
    CLineItem optional;
    optional.m_fQuantity = 4;
    optional.m_fExtCost = 100;
    optional.m_dwFlags = LINEFLAG_OPTIONAL;
    optional.m_pCostDetail = &perUnit;
    // Under zero pricing the second argument chooses the source of the unit cost: the detail's own
    // amount of 7, or the extended cost spread over the units, 100 / 4 = 25.
    EXPECT_DOUBLE_EQ(optional.GetUnitCost(false, true), 7);
    EXPECT_DOUBLE_EQ(optional.GetUnitCost(false, false), 25);
    EXPECT_EQ(Utf8(optional.GetColumnText(2, 840, 0, 0)), "Optional");
    optional.m_strLineNumber = L"3.0";
    // The marker is joined to the line number without a space, and only on request through the
    // option.
    EXPECT_EQ(Utf8(optional.GetColumnText(1, 840, LINECOL_OPT_MARKER, 0)), "3.0opt");
    EXPECT_EQ(Utf8(CLineItem().GetColumnText(2, 840, 0, 0)), "Proposed");
}

TEST_F(LineItemTest, DisplayGroupLinesShowOnlyTheirColumns) {
    struct Row {
        uint32_t groupFlags;
        uint32_t options;
        int column;
        const char* text;
    };
    // The line has an extended price of 90 and a discount of 5, so column 15 shows 90 - 5 =
    // $85.00, or $90.00 when the text before the discount is asked for. LINECOL_NO_PLAIN_AMOUNTS
    // blanks columns 12 and 13 but leaves 15. The description in column 4 stays empty for the
    // summed group although the line has one.
    const Row rows[] = {
        {LINEGROUP_SUMMED, 0, 7, ""},
        {LINEGROUP_SUMMED, LINECOL_GROUP_QUANTITY, 7, "3"},
        {LINEGROUP_SUMMED, 0, 12, "$90.00"},
        {LINEGROUP_SUMMED, LINECOL_NO_PLAIN_AMOUNTS, 12, ""},
        {LINEGROUP_SUMMED, LINECOL_NO_PLAIN_AMOUNTS, 13, ""},
        {LINEGROUP_SUMMED, LINECOL_NO_PLAIN_AMOUNTS, 15, "$85.00"},
        {LINEGROUP_SUMMED, LINECOL_BEFORE_DISCOUNT, 15, "$90.00"},
        {LINEGROUP_SUMMED, 0, 4, ""},
        {0x4, 0, 12, ""},
        {0x4, LINECOL_BEFORE_DISCOUNT, 15, "$85.00"},  // ignored without 0x8
        {0x4 | LINEGROUP_CANT_ALLOCATE, 0, 15, "[can't allocate]"},
        {0x4 | LINEGROUP_ELLIPSIS, 0, 15, "..."},
        {0x4 | LINEGROUP_OFFSET_A, 0, 15, "$65.00"},
    };
    for (const Row& row : rows) {
        CLineItem line;
        line.m_dwDisplayGroupFlags = row.groupFlags;
        line.m_fQuantity = 3;
        line.m_fExtPrice = 90;
        line.m_fDiscount = 5;
        line.m_strDescription = L"Group";
        // The offset of 20 is passed for every row, yet it counts only where LINEGROUP_OFFSET_A is
        // set: 85 - 20 = $65.00.
        EXPECT_EQ(Utf8(line.GetColumnText(row.column, 840, row.options, 20)), row.text)
            << std::hex << row.groupFlags << " " << row.options << " " << std::dec << row.column;
    }
}

TEST_F(LineItemTest, DescriptionTermsIncludedTextSplitOrderAndReuse) {
    CProductSpecSet store;
    theApp.m_pProductSpecSet = &store;
    auto* addon = new CAddon;
    // Must equal the id that addonLine stores in its part, otherwise the category lookup finds no
    // add-on and the fallback row would come out empty.
    addon->m_nAddonId = 5;
    auto* root = new CAddonCategory;
    root->m_nCatId = 50;
    auto* threeYears = new CAddonCategory;
    threeYears->m_nCatId = 51;
    // One flags word packs the term: a bit names the unit and the shifted bits hold the count,
    // here 3 with years, which the fallback turns into "3 Year".
    threeYears->m_nFlags = ADDONCAT_TERM_YEAR | (3 << ADDONCAT_TERM_COUNT_SHIFT);
    root->m_children.Add(threeYears);
    auto* noTerm = new CAddonCategory;
    noTerm->m_nCatId = 52;
    root->m_children.Add(noTerm);
    addon->m_categories.Add(root);
    store.m_addons.Add(addon);

    // For an add-on part the price and cost fields carry ids instead of money. The fallback uses 5
    // to find the add-on and catId to find the category in its tree, so 51 leads to the three-year
    // category, 52 to the one without a term and 77 to nothing.
    const auto addonLine = [](double catId) {
        auto line = std::make_unique<CLineItem>();
        CPart* part = SourcePart(9, 1, nullptr, nullptr, LINEKIND_ADDON);
        part->m_fPrice = 5;  // ADDONID
        part->m_fCost = catId;
        line->AddSourcePart(part, true);
        return line;
    };
    struct Row {
        const char* name;
        const wchar_t* description;
        double catId;
        uint32_t options;
        const char* text;
    };
    // The first two rows use category 52, which has no term, so their "3 Year" can only come from
    // the bracketed part of the description. The category is consulted when the text has no such
    // part, and if that fails too the result is empty rather than the description.
    const Row rows[] = {
        {"term only", L"Care [ Term: 3 Year ] plan", 52, LINECOL_TERM_ONLY, "3 Year"},
        {"term removed", L"Care [ Term: 3 Year ] plan", 52, LINECOL_REMOVE_TERM, "Care plan"},
        {"category fallback", L"Care plan", 51, LINECOL_TERM_ONLY, "3 Year"},
        {"no term anywhere", L"Care plan", 52, LINECOL_TERM_ONLY, ""},
        {"unknown category", L"Care plan", 77, LINECOL_TERM_ONLY, ""},
        {"included removed", L"  INCLUDED: Fan", 52, LINECOL_REMOVE_INCLUDED, "Fan"},
        {"flattened", L"Two\r\nrows", 52, LINECOL_FLAT_DESCRIPTION, "Two rows"},
    };
    for (const Row& row : rows) {
        auto line = addonLine(row.catId);
        line->m_strDescription = row.description;
        EXPECT_EQ(Utf8(line->GetColumnText(4, 840, row.options, 0)), row.text) << row.name;
    }
    // Without a source part there is no add-on to look up, so a line like this must give an empty
    // term and not reach for its first part.
    CLineItem bare;
    bare.m_strDescription = L"Care plan";
    EXPECT_EQ(Utf8(bare.GetColumnText(4, 840, LINECOL_TERM_ONLY, 0)), "");

    // A line priced by core parts is marked when its quantity is not whole: 1.5 gets the note and
    // 2 does not.
    for (const double quantity : {1.5, 2.0}) {
        CLineItem core;
        core.m_strDescription = L"Licence";
        core.m_bCorePartPricing = 1;
        core.m_fQuantity = quantity;
        EXPECT_EQ(Utf8(core.GetColumnText(4, 840, 0, 0)), quantity == 1.5 ? "Licence  [split order]" : "Licence");
    }

    CLineItem reusable;
    reusable.m_strDescription = L"Cable";
    reusable.m_dwFlags = LINEFLAG_REUSABLE;
    reusable.m_fQuantity = 10;
    // The sign tells the direction of reuse. On a reusable line a negative value counts units
    // handed out, leaving 10 - 4 = 6 available. On an ordinary line a positive value counts units
    // covered by reusable items. The notes appear only with LINECOL_REUSE_NOTES.
    reusable.m_fReuseQuantity = -4;
    EXPECT_EQ(Utf8(reusable.GetColumnText(4, 840, LINECOL_REUSE_NOTES, 0)), "Cable  [6 available for reuse]");
    EXPECT_EQ(Utf8(reusable.GetColumnText(4, 840, 0, 0)), "Cable");
    CLineItem reusing;
    reusing.m_strDescription = L"Cable";
    reusing.m_fReuseQuantity = 3;
    EXPECT_EQ(Utf8(reusing.GetColumnText(4, 840, LINECOL_REUSE_NOTES, 0)), "Cable  [3 from reusable items]");
}

TEST_F(LineItemTest, ImageIndexes) {
    CMiscPart misc;
    CMiscPart flaggedMisc;
    flaggedMisc.m_dwFlags = 0x10000000;
    const auto placeholderDetail = Detail(1, PRICEDETAIL_PLACEHOLDER);
    const CPriceListDetail& placeholder = *placeholderDetail;
    struct Row {
        const char* name;
        int32_t kind;
        CObject* owner;
        uint32_t flags;
        uint32_t groupFlags;
        uint32_t partFlags;
        double reuse;
        const CPriceListDetail* detail;
        int32_t client;
        int32_t icon;
    };
    // The rows that combine conditions fix their precedence. A configuration error wins over a
    // placeholder price and an optional line (50), the placeholder wins over optional (20), and
    // optional wins over the icon of the kind (22). A source marker likewise beats the plain misc
    // part. A group line with just 0x4 shows 0 even for a spare, while a summed group shows the
    // spare icon.
    const Row rows[] = {
        {"plain", LINEKIND_EQUIPMENT, nullptr, 0, 0, 0, 0, nullptr, 1, 0},
        {"group line without icon bits", LINEKIND_SPARE, nullptr, 0, 0x4, 0, 0, nullptr, 1, 0},
        {"source marker", LINEKIND_MISC_PART, &misc, 0, 0, PARTFLAG_SOURCE_MARKER, 0, nullptr, 1, 95},
        {"misc part", LINEKIND_MISC_PART, &misc, 0, 0, 0, 0, nullptr, 1, 62},
        {"flagged misc part", LINEKIND_MISC_PART, &flaggedMisc, 0, 0, 0, 0, nullptr, 1, 96},
        {"add-on", LINEKIND_ADDON, nullptr, 0, 0, 0, 0, nullptr, 1, 61},
        {"add-on in client 101", LINEKIND_ADDON, nullptr, 0, 0, 0, 0, nullptr, 101, 84},
        {"spare", LINEKIND_SPARE, nullptr, 0, 0, 0, 0, nullptr, 1, 85},
        {"reused", LINEKIND_EQUIPMENT, nullptr, 0, 0, 0, 2, nullptr, 1, 67},
        {"error", LINEKIND_SPARE, nullptr, LINEFLAG_CONFIG_ERROR | LINEFLAG_OPTIONAL, 0, 0, 0, &placeholder, 1, 50},
        {"placeholder", LINEKIND_SPARE, nullptr, LINEFLAG_OPTIONAL, 0, 0, 0, &placeholder, 1, 20},
        {"optional", LINEKIND_SPARE, nullptr, LINEFLAG_OPTIONAL, 0, 0, 0, nullptr, 1, 22},
        {"summed group line", LINEKIND_SPARE, nullptr, 0, LINEGROUP_SUMMED, 0, 0, nullptr, 1, 85},
    };
    for (const Row& row : rows) {
        // The client id is global and alters the add-on icon, 61 or 84, so each row sets it
        // instead of relying on the row before.
        SetClientId(row.client);
        CLineItem line;
        line.m_nKind = row.kind;
        line.m_dwFlags = row.flags;
        line.m_dwDisplayGroupFlags = row.groupFlags;
        line.m_fReuseQuantity = row.reuse;
        line.m_pPriceDetail = row.detail;
        // The owner and the part flags reach the line through this source part alone; the test
        // sets neither on the line itself.
        CPart* part = SourcePart(1, 1, row.owner);
        part->m_dwPartFlags = row.partFlags;
        line.AddSourcePart(part, true);
        EXPECT_EQ(line.GetImageIndex(), row.icon) << row.name;
    }
    // A lifecycle status wins over the base icon; the status icons themselves
    // are the meta-data manager's.
    CLineItem withStatus;
    CPart* part = SourcePart(1, 1, nullptr);
    // The status is a property of the part, and the line reports it through its source parts. A
    // line without parts reports 0.
    part->m_nMetaStatus = 0x4;
    withStatus.AddSourcePart(part, true);
    EXPECT_EQ(withStatus.GetLifecycleStatus(), 0x4);
    EXPECT_EQ(withStatus.GetImageIndex(), GetStatusIconIndex(0x4));
    EXPECT_EQ(CLineItem().GetLifecycleStatus(), 0);
}

// --- equality, keys and merging ---

TEST_F(LineItemTest, EqualityTestsInOrderAndSubLineKeys) {
    CEquipment a, b;
    // The quantities and extended prices differ but the unit price is the same, 20 / 2 and 40 / 4.
    // Equality compares per unit, so these two lines can merge.
    std::unique_ptr<CLineItem> x(Line(10, 2, &a, LINEKIND_EQUIPMENT, 0, 20));
    std::unique_ptr<CLineItem> y(Line(10, 4, &b, LINEKIND_EQUIPMENT, 0, 40));
    // Bits in the mask add tests. The two owners are different objects of the same class, so the
    // test by owner kind passes while the tests by owner object fail.
    EXPECT_TRUE(x->IsEqual(*y, LINEEQ_OWNER_KIND | LINEEQ_KIND));
    EXPECT_FALSE(x->IsEqual(*y, LINEEQ_OWNER));
    EXPECT_FALSE(x->IsEqual(*y, LINEEQ_SECONDARY_OWNER));
    // Now 41 / 4 = 10.25 against 10. The price test runs even with an empty mask, and
    // LINEEQ_TEXTS_ONLY leaves it out.
    y->m_fExtPrice = 41;  // another unit price
    EXPECT_FALSE(x->IsEqual(*y, 0));
    EXPECT_TRUE(x->IsEqual(*y, LINEEQ_TEXTS_ONLY));
    y->m_fExtPrice = 40;
    y->m_dwFlags = LINEFLAG_OPTIONAL;
    EXPECT_FALSE(x->IsEqual(*y, 0));
    y->m_dwFlags = 0;
    y->m_nKind = LINEKIND_PLUGIN;
    EXPECT_FALSE(x->IsEqual(*y, LINEEQ_KIND));

    // Sub-lines in another order, quantities per parent unit.
    x->m_subLines.Add(Line(30, 2));
    x->m_subLines.Add(Line(20, 4, nullptr, LINEKIND_PART_LINE, LINEFLAG_INCLUDED));
    y->m_subLines.Add(Line(20, 8, nullptr, LINEKIND_PART_LINE, LINEFLAG_INCLUDED));
    y->m_subLines.Add(Line(30, 4));
    // Each sub-line contributes part id, units per parent unit and flags, sorted by part id. With
    // 2 parent units, part 20 gives 4 / 2 = 2 and part 30 gives 2 / 2 = 1, although 30 was added
    // first. The other line has twice the units everywhere, so its key for 4 parent units is the
    // same text.
    EXPECT_EQ(Utf8(x->GetSubLineKey(2)), "20#2#6|30#1#0");
    EXPECT_EQ(x->GetSubLineKey(2), y->GetSubLineKey(4));
    y->m_nKind = LINEKIND_EQUIPMENT;
    EXPECT_TRUE(x->IsEqual(*y, LINEEQ_SUBLINES));
    // Part 30 now counts 8 / 4 = 2 per parent unit against 1 on the other side, so the keys part.
    y->m_subLines[1]->m_fQuantity = 8;
    EXPECT_FALSE(x->IsEqual(*y, LINEEQ_SUBLINES));
    // Nested sub-lines follow their parent's entry in parentheses, 6 / 2 = 3 for part 40, so a
    // difference deeper in the tree also keeps lines apart.
    x->m_subLines[0]->m_subLines.Add(Line(40, 6));
    EXPECT_EQ(Utf8(x->GetSubLineKey(2)), "20#2#6|30#1#0(40#3#0)");
}

// Merging compares the keys without making them: the comparison agrees with
// the keys' texts.
TEST_F(LineItemTest, SubLineKeysCompareAsTheirTexts) {
    struct Sub {
        int32_t partId;
        double quantity;
        uint32_t flags;
        std::vector<std::pair<int32_t, double>> nested;
    };
    // Builds a parent of one unit with the given sub-lines. The units to divide by are not taken
    // from this parent: the checks pass them as separate arguments, so one tree shape can be tried
    // against several parent quantities.
    auto tree = [](const std::vector<Sub>& subs) {
        auto* line = Line(10, 1);
        for (const Sub& sub : subs) {
            CLineItem* child = Line(sub.partId, sub.quantity, nullptr, LINEKIND_PART_LINE, sub.flags);
            for (const auto& [partId, quantity] : sub.nested) child->m_subLines.Add(Line(partId, quantity));
            line->m_subLines.Add(child);
        }
        return std::unique_ptr<CLineItem>(line);
    };
    struct Case {
        const char* name;
        std::vector<Sub> a;
        double aParent;
        std::vector<Sub> b;
        double bParent;
        bool same;
    };
    // Counts per parent unit are rounded before they are compared: 2.2 and 1.8 both become 2 and
    // match, 2 and 3 do not. A parent of zero units divides by one, so 3 stays 3. Sorting goes by
    // part id and leaves equal ids in their given order, which is why one part listed as 2 then 4
    // differs from 4 then 2.
    const Case cases[] = {
        {"no sub-lines", {}, 1, {}, 3, true},
        {"none against one", {}, 1, {{20, 1, 0, {}}}, 1, false},
        {"another order, per parent unit", {{30, 2, 0, {}}, {20, 4, 6, {}}}, 2, {{20, 8, 6, {}}, {30, 4, 0, {}}}, 4,
         true},
        {"another rounded count", {{20, 2, 0, {}}}, 1, {{20, 3, 0, {}}}, 1, false},
        {"the same rounded count", {{20, 2.2, 0, {}}}, 1, {{20, 1.8, 0, {}}}, 1, true},
        {"other flags", {{20, 2, 0, {}}}, 1, {{20, 2, 0x10, {}}}, 1, false},
        {"another part", {{20, 2, 0, {}}}, 1, {{21, 2, 0, {}}}, 1, false},
        {"one part twice, in another order", {{20, 2, 0, {}}, {20, 4, 0, {}}}, 1, {{20, 4, 0, {}}, {20, 2, 0, {}}}, 1,
         false},
        {"nested against none", {{20, 2, 0, {{40, 6}}}}, 2, {{20, 2, 0, {}}}, 2, false},
        {"nested per the top's units", {{20, 2, 0, {{40, 6}}}}, 2, {{20, 4, 0, {{40, 12}}}}, 4, true},
        {"nested differing", {{20, 2, 0, {{40, 6}}}}, 2, {{20, 2, 0, {{40, 8}}}}, 2, false},
        {"a parent of no units counts per one", {{20, 3, 0, {}}}, 0, {{20, 3, 0, {}}}, 1, true},
        {"another count of sub-lines", {{20, 1, 0, {}}}, 1, {{20, 1, 0, {}}, {30, 1, 0, {}}}, 1, false},
    };
    // More sub-lines than a line usually has, which are ordered another way.
    std::vector<Sub> many;
    // Parts 100 to 119 with quantities 1 to 20 and flags alternating between 0 and 0x10, so an
    // entry matched to the wrong partner shows up as a difference.
    for (int32_t i = 0; i < 20; ++i) many.push_back({100 + i, double(i + 1), uint32_t(i % 2) * 0x10, {}});
    const std::vector<Sub> reversed(many.rbegin(), many.rend());
    std::vector<Sub> twice = many, twiceSwapped = many;
    // Part 105 is already in the list with a quantity of 6. Here the second entry of 9 comes after
    // it, in the other list before it, so the pair reads 6, 9 against 9, 6. A sort that did not
    // keep the order of equal ids could make the two lists look the same.
    twice.push_back({105, 9, 0x10, {}});
    twiceSwapped.insert(twiceSwapped.begin(), Sub{105, 9, 0x10, {}});
    std::vector<Sub> oneOff = reversed;
    // In the reversed list, index 7 is part 112 with a quantity of 13, which becomes 14. A single
    // differing count in the middle must be enough to fail the comparison.
    oneOff[7].quantity += 1;
    const Case manyCases[] = {
        {"many sub-lines in another order", many, 1, reversed, 1, true},
        {"many sub-lines, one count differing", many, 1, oneOff, 1, false},
        {"many sub-lines, one part twice in another order", twice, 1, twiceSwapped, 1, false},
    };
    auto check = [&](const Case& c) {
        const std::unique_ptr<CLineItem> a = tree(c.a), b = tree(c.b);
        // The expected result is checked against the key texts first and then against the direct
        // comparison in both directions. If one way of comparing is changed without the other, a
        // case here fails.
        const bool textsEqual = a->GetSubLineKey(c.aParent) == b->GetSubLineKey(c.bParent);
        EXPECT_EQ(textsEqual, c.same) << c.name;
        EXPECT_EQ(a->HasSameSubLineKey(c.aParent, *b, c.bParent), c.same) << c.name;
        EXPECT_EQ(b->HasSameSubLineKey(c.bParent, *a, c.aParent), c.same) << c.name;
    };
    for (const Case& c : cases) check(c);
    for (const Case& c : manyCases) check(c);
}

TEST_F(LineItemTest, SitesApartOnlyUnderTheHeadersFlag) {
    std::unique_ptr<CLineItem> a(Line(10, 1)), b(Line(10, 1));
    a->m_nSiteId = 1;
    b->m_nSiteId = 2;
    // Three things together keep lines of different sites apart: the header flag, a site scope on
    // the line and different site ids. The steps below switch the first two in turn, and with
    // either missing the lines count as the same site.
    a->m_dwSiteScope = 1;
    EXPECT_TRUE(a->IsSameSiteScope(*b));
    m_design->m_dwQuoteFlags = QUOTEFLAG_SITES_APART;
    EXPECT_FALSE(a->IsSameSiteScope(*b));
    // The site test belongs to equality itself and is not a mask bit: it separates these otherwise
    // equal lines even with an empty mask.
    EXPECT_FALSE(a->IsEqual(*b, 0));
    a->m_dwSiteScope = 0;
    EXPECT_TRUE(a->IsSameSiteScope(*b));
}

TEST_F(LineItemTest, MergingAListKeepsFirstAppearance) {
    CEquipment owner;
    CTypedPtrArray<CLineItem> lines;
    CLineItem* a = Line(10, 1, &owner, LINEKIND_EQUIPMENT, 0, 10);
    a->m_nSiteId = 1;
    a->m_subLines.Add(Line(20, 1));
    lines.Add(a);
    lines.Add(Line(11, 1, &owner));
    // Equal to the first line per unit: the price is 20 / 2 = 10 against 10 / 1, and the sub-line
    // is 2 / 2 against 1 / 1. The line of part 11 stands between them, so merging has to find
    // partners that are not neighbours.
    CLineItem* a2 = Line(10, 2, &owner, LINEKIND_EQUIPMENT, 0, 20);
    a2->m_nSiteId = 2;
    a2->m_subLines.Add(Line(20, 2));
    lines.Add(a2);
    MergeLineItems(lines);
    ASSERT_EQ(lines.GetSize(), 2);
    // The first object survives and absorbs the later one, which leaves the list. Quantities add
    // up to 1 + 2 = 3 on the line and on its sub-line, and both source parts are kept. The site id
    // falls back to 0 because the merged line no longer belongs to one site.
    EXPECT_EQ(lines[0], a);
    EXPECT_EQ(lines[0]->m_fQuantity, 3);
    EXPECT_EQ(lines[0]->m_nSiteId, 0);
    EXPECT_EQ(lines[0]->m_sourceParts.size(), 2u);
    ASSERT_EQ(lines[0]->m_subLines.GetSize(), 1);
    EXPECT_EQ(lines[0]->m_subLines[0]->m_fQuantity, 3);
    EXPECT_EQ(lines[1]->m_nPartId, 11);
}

// A line of no units with sub-lines: its key counts per one unit.
TEST_F(LineItemTest, ZeroQuantityLinesWithSubLinesCompareAndMerge) {
    CTypedPtrArray<CLineItem> lines;
    for (int i = 0; i < 2; ++i) {
        CLineItem* line = Line(10, 0);
        line->m_subLines.Add(Line(20, 3));
        lines.Add(line);
    }
    EXPECT_EQ(Utf8(lines[0]->GetSubLineKey(0)), "20#3#0");
    EXPECT_TRUE(lines[0]->IsEqual(*lines[1], LINEEQ_SUBLINES));
    MergeLineItems(lines);
    ASSERT_EQ(lines.GetSize(), 1);
    EXPECT_EQ(lines[0]->m_subLines[0]->m_fQuantity, 6);
    CLineItem huge;
    // The count per unit is about 1e306, far beyond what an integer type holds. Making the key
    // must cope with that and still return a text.
    huge.m_subLines.Add(Line(20, 1e300));
    EXPECT_FALSE(huge.GetSubLineKey(1e-6).IsEmpty());
}

// Lines are merged after the discounts: the merged net price agrees with the totals.
TEST_F(LineItemTest, MergedLinesKeepBothReductions) {
    // The net price of one such line is 100 - 10 = 90, and two of them give 180 whichever way they
    // are joined. The group discount of 4 is not part of this net amount; it is summed beside it,
    // to 8. Losing a reduction in a merge would show as 190.
    const auto reduced = [] {
        CLineItem* line = Line(10, 1, nullptr, LINEKIND_EQUIPMENT, 0, 100);
        line->m_fPriceReduction = 10;
        line->m_fGroupDiscount = 4;
        return line;
    };
    {
        std::unique_ptr<CLineItem> line(reduced());
        // With the last argument true the other line is given away, so it is passed without a
        // holder. With false, as in the next block, the caller keeps it and its unique pointer
        // frees it.
        line->Add(reduced(), false, true);
        EXPECT_DOUBLE_EQ(line->GetNetExtendedPrice(false), 180);
        EXPECT_DOUBLE_EQ(line->m_fGroupDiscount, 8);
    }
    {
        std::unique_ptr<CLineItem> line(reduced());
        std::unique_ptr<CLineItem> other(reduced());
        line->Add(other.get(), false, false);
        EXPECT_DOUBLE_EQ(line->GetNetExtendedPrice(false), 180);
    }
    {
        std::unique_ptr<CLineItem> line(reduced());
        // MergeFrom takes the other line over, so nothing here may delete it afterwards.
        line->MergeFrom(reduced());
        EXPECT_DOUBLE_EQ(line->GetNetExtendedPrice(false), 180);
        EXPECT_DOUBLE_EQ(line->m_fGroupDiscount, 8);
    }
    {
        CLineItem parent;
        parent.m_nPartId = 1;
        parent.AddSubLine(reduced(), 0);
        // The second line equals the first, so it is absorbed and does not become a second
        // sub-line. The reductions must survive this path as well.
        parent.AddSubLine(reduced(), 0);
        ASSERT_EQ(parent.m_subLines.GetSize(), 1);
        EXPECT_DOUBLE_EQ(parent.m_subLines[0]->GetNetExtendedPrice(false), 180);
        EXPECT_DOUBLE_EQ(parent.m_subLines[0]->m_fGroupDiscount, 8);
    }
}

// A line that does not own its source parts hands them on unowned; a part is
// freed exactly once whichever way the lines meet (AddressSanitizer checks).
TEST_F(LineItemTest, SourcePartsKeepTheirOwnOwnershipAcrossMerges) {
    // Declared first so that it is destroyed last, after every line that borrows from it. The
    // vector may grow while lines hold pointers, because only the unique pointers move and the
    // parts stay where they are.
    std::vector<std::unique_ptr<CPart>> keptElsewhere;
    const auto borrowing = [&](int32_t partId) {
        keptElsewhere.push_back(std::unique_ptr<CPart>(SourcePart(partId, 1, nullptr)));
        auto* line = new CLineItem;
        line->m_nPartId = partId;
        // The texts are copied by hand because this line is not built from its part. Without them
        // it would not equal the line that Line makes for the same id, and the list and sub-line
        // merges below would leave two lines.
        line->m_strPartNumber = keptElsewhere.back()->m_strPartNumber;
        line->m_strDescription = keptElsewhere.back()->m_strDescription;
        line->m_strManufacturerName = keptElsewhere.back()->GetManufacturerName();
        line->m_nKind = LINEKIND_EQUIPMENT;
        line->m_fQuantity = 1;
        line->m_bOwnsSourceParts = 0;
        line->AddSourcePart(keptElsewhere.back().get(), false);
        return line;
    };
    // Writes one character per source part in order, 'o' for owned and '-' for borrowed, so the
    // pattern shows whether a mark stayed with its part.
    const auto marks = [](const CLineItem& line) {
        std::string text;
        for (const CLineSourcePart& source : line.m_sourceParts) text += source.m_bOwned ? 'o' : '-';
        return text;
    };
    {
        std::unique_ptr<CLineItem> owning(Line(10, 1));
        owning->Add(borrowing(10), false, true);
        EXPECT_EQ(marks(*owning), "o-");
        std::unique_ptr<CLineItem> borrower(borrowing(10));
        borrower->Add(Line(10, 1), false, true);
        EXPECT_EQ(marks(*borrower), "-o");
        std::unique_ptr<CLineItem> copier(borrowing(10));
        std::unique_ptr<CLineItem> source(Line(10, 1));
        // Without handing over, the source keeps its part and the receiver gets a copy of its own.
        // The copy is marked as owned even though the receiving line borrows its first part, and
        // the pointers differ so that both sides can free theirs.
        copier->Add(source.get(), false, false);
        EXPECT_EQ(marks(*copier), "-o");
        EXPECT_NE(copier->m_sourceParts[1].m_pPart, source->m_sourceParts[0].m_pPart);
    }
    {
        std::unique_ptr<CLineItem> owning(Line(10, 1));
        owning->MergeFrom(borrowing(10));
        std::unique_ptr<CLineItem> borrower(borrowing(10));
        borrower->MergeFrom(Line(10, 1));
        EXPECT_EQ(marks(*owning), "o-");
        EXPECT_EQ(marks(*borrower), "-o");
    }
    {
        CLineItem parent;
        // The parent's own setting must not spread to what is merged beneath it: the second
        // sub-line's part stays owned after it has been absorbed.
        parent.m_bOwnsSourceParts = 0;
        parent.AddSubLine(borrowing(20), 0);
        parent.AddSubLine(Line(20, 1), 0);
        ASSERT_EQ(parent.m_subLines.GetSize(), 1);
        EXPECT_EQ(marks(*parent.m_subLines[0]), "-o");
    }
    {
        CTypedPtrArray<CLineItem> lines;
        lines.Add(borrowing(30));
        lines.Add(Line(30, 1));
        lines.Add(borrowing(30));
        // Ownership is kept per part and not per line, so three lines with alternating ownership
        // end as "-o-" on the one that survives.
        MergeLineItems(lines);
        ASSERT_EQ(lines.GetSize(), 1);
        EXPECT_EQ(marks(*lines[0]), "-o-");
    }
    // The copy owns copies of every part.
    std::unique_ptr<CLineItem> borrower(borrowing(40));
    const CLineItem copy(*borrower, true, true);
    EXPECT_EQ(marks(copy), "o");
    EXPECT_NE(copy.m_sourceParts[0].m_pPart, borrower->m_sourceParts[0].m_pPart);
}

// --- placing sub-lines ---

class SubLinePlacement : public LineItemTest {
protected:
    // An equipment line with [own fan (included), own module, own power
    // supply] and a connection's patch line after them.
    void SetUp() override {
        LineItemTest::SetUp();
        m_parent.reset(Line(100, 1, &m_item));
        m_parent->m_subLines.Add(Line(101, 1, &m_item, LINEKIND_INCLUDED_PART, LINEFLAG_INCLUDED));
        m_parent->m_subLines.Add(Line(102, 1, &m_item, LINEKIND_PART_LINE));
        m_parent->m_subLines.Add(Line(103, 1, &m_item, LINEKIND_PART_LINE));
        m_parent->m_subLines.Add(Line(104, 1, &m_connection, LINEKIND_CONNECTION_MATERIAL));
    }
    std::string Order(const CLineItem& line) const {
        // Lists the direct sub-lines and not deeper ones, each id followed by a space. A line
        // placed inside another sub-line is therefore missing from this text, which the tests use
        // to tell the levels apart.
        std::string order;
        for (const CLineItem* sub : line.m_subLines) order += std::to_string(sub->m_nPartId % 1000) + " ";
        return order;
    }
    CLineItem* Addon(int32_t partId, int32_t hostPartId) {
        CLineItem* line = Line(partId, 1, &m_item, LINEKIND_ADDON);
        // The host is named by part id on the source part, not by a pointer to a line. An id that
        // no line carries, such as 999, is allowed and matches nothing.
        line->GetFirstSourcePart()->m_nLineHostPartId = hostPartId;
        return line;
    }

    // The lines of m_parent point at both owners. Members are destroyed in reverse order, so the
    // owners are declared before it and outlive the lines.
    CEquipment m_item;
    CConnection m_connection;
    std::unique_ptr<CLineItem> m_parent;
};

TEST_F(SubLinePlacement, IncludedLinesGoBeforeTheOwnersFirstOwnLine) {
    // The cable belongs to the connection, whose first own line is 104, so it goes directly before
    // that one. The next included line belongs to the equipment, whose first line that is not
    // itself included is 102, so it lands between 101 and 102.
    CLineItem* cable = Line(200, 1, &m_connection, LINEKIND_CABLE, LINEFLAG_INCLUDED);
    m_parent->AddSubLine(cable, 0);
    EXPECT_EQ(Order(*m_parent), "101 102 103 200 104 ");
    CLineItem* second = Line(201, 1, &m_item, LINEKIND_CABLE, LINEFLAG_INCLUDED);
    m_parent->AddSubLine(second, 0);
    EXPECT_EQ(Order(*m_parent), "101 201 102 103 200 104 ");
    // An included part line of the item's own goes where the last insertion left off.
    m_parent->AddSubLine(Line(202, 1, &m_item, LINEKIND_INCLUDED_PART, LINEFLAG_INCLUDED), 0);
    EXPECT_EQ(Order(*m_parent), "101 201 102 103 200 104 202 ");
}

TEST_F(SubLinePlacement, AddonsGoAfterTheirHostAndWhatFollowsIt) {
    m_parent->m_subLines[2]->m_subLines.Add(Line(110, 1, &m_item));
    m_parent->m_subLines.InsertAt(2, Addon(150, 999));  // another host's add-on after the module
    // The host 102 is followed by add-on 150, which belongs to another host. The new add-on goes
    // behind it, not directly after 102, so add-ons keep the order in which they arrived.
    m_parent->AddSubLine(Addon(151, 102), 0);
    EXPECT_EQ(Order(*m_parent), "101 102 150 151 103 104 ");
    // The child's own sub-lines are placed after it.
    CLineItem* withTree = Addon(152, 103);
    withTree->m_subLines.Add(Line(160, 1, &m_item, LINEKIND_PART_LINE));
    m_parent->AddSubLine(withTree, 0);
    EXPECT_EQ(Order(*m_parent), "101 102 150 151 103 152 160 104 ");
    // An equal line absorbs the placed one.
    m_parent->AddSubLine(Line(104, 2, &m_connection, LINEKIND_CONNECTION_MATERIAL), LINEEQ_KIND);
    EXPECT_EQ(m_parent->m_subLines.GetSize(), 8);
    EXPECT_EQ(m_parent->m_subLines[7]->m_fQuantity, 3);
}

TEST_F(SubLinePlacement, FlattenedCandidatesUnderTheVelkFlag) {
    // The flag is read at each AddSubLine call. That lets this test compare both ways of searching
    // on the same tree by switching it halfway.
    m_design->m_dwVelkTsFlag = 0x80000;
    CLineItem* module = m_parent->m_subLines[2];
    module->m_subLines.Add(Line(110, 1, &m_item));
    module->m_subLines.Add(Line(111, 1, &m_item, LINEKIND_PART_LINE));
    // Found in the module's own tree, so it is absorbed there.
    m_parent->AddSubLine(Line(110, 2, &m_item), LINEEQ_KIND);
    EXPECT_EQ(module->m_subLines[0]->m_fQuantity, 3);
    // The host's position counts in the flattened list: inside the module's tree.
    m_parent->AddSubLine(Addon(151, 110), 0);
    EXPECT_EQ(Order(*m_parent), "101 102 103 104 ");
    EXPECT_EQ(Order(*module), "110 151 111 ");
    // Without the flag the nested host is not seen: the add-on is appended.
    m_design->m_dwVelkTsFlag = 0;
    m_parent->AddSubLine(Addon(152, 110), 0);
    EXPECT_EQ(Order(*m_parent), "101 102 103 104 152 ");
}

// --- markers, numbers, units, texts of core parts, roll-up ---

TEST_F(LineItemTest, ChangeMarkersAgainstAnEarlierList) {
    CEquipment owner;
    std::vector<std::unique_ptr<CLineItem>> previous;
    previous.emplace_back(Line(10, 2, &owner));
    previous.emplace_back(Line(11, 1, &owner));
    // The comparison works on plain pointers and marks the earlier lines it has used, so the
    // owning vector must stay alive and unchanged while the list is in use.
    std::vector<CLineItem*> flat;
    for (auto& line : previous) flat.push_back(line.get());

    std::unique_ptr<CLineItem> same(Line(10, 2, &owner));
    std::unique_ptr<CLineItem> again(Line(10, 2, &owner));
    std::unique_ptr<CLineItem> changed(Line(11, 5, &owner));
    std::unique_ptr<CLineItem> fresh(Line(12, 1, &owner));
    fresh->m_subLines.Add(Line(11, 1, &owner));  // its partner is taken
    // The order of these calls matters, because a matched earlier line is taken and cannot serve
    // again. The first line takes part 10, so its twin finds nothing and counts as new. Part 11
    // went from 1 to 5 units, which still matches but as a changed quantity, and that uses up the
    // partner of the nested line checked last.
    same->CompareWithPrevious(flat);
    again->CompareWithPrevious(flat);
    changed->CompareWithPrevious(flat);
    fresh->CompareWithPrevious(flat);
    EXPECT_EQ(same->m_dwChangeMarker, LINEMARK_UNCHANGED);
    EXPECT_EQ(again->m_dwChangeMarker, LINEMARK_NEW);
    EXPECT_EQ(changed->m_dwChangeMarker, LINEMARK_QUANTITY_CHANGED);
    EXPECT_EQ(fresh->m_dwChangeMarker, LINEMARK_NEW);
    EXPECT_EQ(fresh->m_subLines[0]->m_dwChangeMarker, LINEMARK_NEW);
    EXPECT_EQ(previous[0]->m_dwChangeMarker, LINEMARK_MATCHED);
    EXPECT_EQ(same->m_dwFlags, 0u);  // markers stay out of the line flags
}

TEST_F(LineItemTest, LineNumbersOutlineTheTree) {
    CLineItem line;
    line.m_subLines.Add(new CLineItem);
    line.m_subLines.Add(new CLineItem);
    line.m_subLines[0]->m_subLines.Add(new CLineItem);
    // The top line gets ".0" after its number. Direct sub-lines count from 1 in place of that
    // zero, and deeper ones append a further part, as in "7.1.1". The numeric field holds the top
    // line's 7 on the nested line too.
    line.SetLineNumber(7, 0, CString());
    EXPECT_EQ(Utf8(line.m_strLineNumber), "7.0");
    EXPECT_EQ(Utf8(line.m_subLines[0]->m_strLineNumber), "7.1");
    EXPECT_EQ(Utf8(line.m_subLines[1]->m_strLineNumber), "7.2");
    EXPECT_EQ(Utf8(line.m_subLines[0]->m_subLines[0]->m_strLineNumber), "7.1.1");
    EXPECT_EQ(line.m_subLines[0]->m_subLines[0]->m_nLineNumber, 7);
}

TEST_F(LineItemTest, NumberingAndKestraneConfigurationNumbers) {
    const int32_t kestrane = int32_t(125u << 21);
    const auto build = [&](CTypedPtrArray<CLineItem>& lines) {
        // The first and third ids carry 125 in their upper bits and the middle one carries 3, so
        // the middle line shows what happens to a part of another range standing between two
        // matching ones.
        for (const int32_t partId : {kestrane | 1, (3 << 21) | 1, kestrane | 2}) {
            CLineItem* line = Line(partId, 1);
            line->GetFirstSourcePart()->m_dwPartFlags = 0x800;
            // A preset value that numbering would not produce here, so a line that keeps 40 was
            // plainly left alone.
            line->m_nAccountGroup = 40;
            CLineItem* sub = Line(kestrane | 9, 1);
            sub->GetFirstSourcePart()->m_dwPartFlags = 0x800;
            line->m_subLines.Add(sub);
            line->m_subLines.Add(Line(kestrane | 10, 1));
            lines.Add(line);
        }
    };
    SetClientId(125);
    CTypedPtrArray<CLineItem> lines;
    build(lines);
    // Under client 125 the matching lines get configuration numbers of their own, 1 and 2, while
    // the middle line keeps 40 and uses up no number. A sub-line whose part has the 0x800 flag
    // takes its parent's number, and the one without it stays at 0. The ordinary line numbers run
    // 1, 2, 3 regardless.
    NumberLineItems(lines);
    EXPECT_EQ(lines[0]->m_nLineNumber, 1);
    EXPECT_EQ(lines[1]->m_nLineNumber, 2);
    EXPECT_EQ(Utf8(lines[2]->m_strLineNumber), "3.0");
    EXPECT_EQ(Utf8(lines[2]->m_subLines[1]->m_strLineNumber), "3.2");
    EXPECT_EQ(lines[0]->m_nAccountGroup, 1);
    EXPECT_EQ(lines[1]->m_nAccountGroup, 40);
    EXPECT_EQ(lines[2]->m_nAccountGroup, 2);
    EXPECT_EQ(lines[2]->m_subLines[0]->m_nAccountGroup, 2);
    EXPECT_EQ(lines[2]->m_subLines[1]->m_nAccountGroup, 0);

    SetClientId(1);
    CTypedPtrArray<CLineItem> other;
    build(other);
    // For another client the same lines are still numbered, but the account groups stay untouched.
    NumberLineItems(other);
    EXPECT_EQ(other[2]->m_nLineNumber, 3);
    for (const CLineItem* line : other) EXPECT_EQ(line->m_nAccountGroup, 40);
}

TEST_F(LineItemTest, ConsumingUnits) {
    std::unique_ptr<CLineItem> line(Line(10, 3));
    // The return value is what could not be supplied: 5 wanted and 3 present leaves 2. The
    // quantity stops at zero instead of going negative, and the source part is lowered with the
    // line so that both keep telling the same number.
    EXPECT_EQ(line->ConsumeQuantity(5), 2);
    EXPECT_EQ(line->m_fQuantity, 0);
    EXPECT_EQ(line->GetFirstSourcePart()->m_fLineQuantity, 0);
    std::unique_ptr<CLineItem> other(Line(10, 1));
    other->AddSourcePart(SourcePart(10, 2, nullptr), true);
    // Set by hand to match the source parts, 1 + 2. Taking 2 units then empties the last part and
    // leaves the first untouched.
    other->m_fQuantity = 3;
    EXPECT_EQ(other->ConsumeQuantity(2), 0);
    EXPECT_EQ(other->m_fQuantity, 1);
    EXPECT_EQ(other->m_sourceParts[0].m_pPart->m_fLineQuantity, 1);  // the last part gave first
    EXPECT_EQ(other->m_sourceParts[1].m_pPart->m_fLineQuantity, 0);
}

TEST_F(LineItemTest, CorePartTextsAndRollUp) {
    CProductSpecSet store;
    theApp.m_pProductSpecSet = &store;
    auto* catalogPart = new CPart;
    catalogPart->m_nPartId = 10;
    catalogPart->m_strPartNumber = L"CORE-10";
    catalogPart->m_strDescription = L"Core licence";
    store.m_parts.Add(catalogPart);
    std::unique_ptr<CLineItem> line(Line(10, 1));
    line->m_strPartNumber = L"LIC-4";
    line->m_bCorePartPricing = 1;
    // The source parts now hold 1 + 2 units and the sub-line's part one more. This makes the 4
    // expected below, which is not the line's stored quantity of 1.
    line->AddSourcePart(SourcePart(10, 2, nullptr), true);
    CLineItem* sub = Line(11, 1);
    sub->m_bCorePartPricing = 1;
    line->m_subLines.Add(sub);
    // The old part number moves into the note before the catalog's number replaces it, so "LIC-4"
    // survives in the description. The call works down the tree, and a part the catalog does not
    // know gets just the note. Clearing the marker on both lines shows that both were handled.
    line->ApplyCorePartText();
    EXPECT_EQ(Utf8(line->m_strDescription), "Core licence  [LIC-4 based pricing]");
    EXPECT_EQ(Utf8(line->m_strPartNumber), "CORE-10");
    EXPECT_EQ(line->m_fQuantity, 4);  // the source parts of the tree
    EXPECT_EQ(line->m_bCorePartPricing, 0);
    EXPECT_EQ(Utf8(sub->m_strDescription), "  [PN-11 based pricing]");  // the catalog lacks it
    EXPECT_EQ(sub->m_bCorePartPricing, 0);

    CLineItem top;
    top.m_fExtPrice = 10;
    sub = Line(20, 1, nullptr, LINEKIND_PART_LINE, 0, 5);
    sub->m_fPriceReduction = 1;
    sub->m_fExtCost = 2;
    CLineItem* deeper = Line(30, 1, nullptr, LINEKIND_PART_LINE, 0, 3);
    sub->m_subLines.Add(deeper);
    top.m_subLines.Add(sub);
    // Amounts of the whole tree move to the top: 10 + (5 - 1) + 3 = 17, with the sub-line's
    // reduction carried along, and a cost of 2. The lines below are then set to zero and marked as
    // included, so that adding up the tree afterwards does not count them twice.
    top.RollUpSubLines();
    EXPECT_DOUBLE_EQ(top.GetNetExtendedPrice(false), 17);
    EXPECT_DOUBLE_EQ(top.m_fExtCost, 2);
    EXPECT_EQ(sub->m_fExtPrice, 0);
    EXPECT_EQ(deeper->m_fExtPrice, 0);
    EXPECT_EQ(sub->m_dwFlags & LINEFLAG_INCLUDED, LINEFLAG_INCLUDED);
    EXPECT_EQ(deeper->m_dwFlags & LINEFLAG_INCLUDED, LINEFLAG_INCLUDED);
}

TEST_F(LineItemTest, SummaryRangesOverThreeLines) {
    CLineItemSummary summary;
    // A new summary has no ranges yet. The first line has to set minimum and maximum, since
    // comparing with the initial zeros would keep the minimum at 0.
    EXPECT_EQ(summary.m_bRangesSet, 0);
    struct Row {
        double quantity, price, cost;
    };
    // Unit prices are 40 / 2 = 20, 50 and 40 / 4 = 10, and unit costs are 5, 4 and 10. The
    // extremes come from different lines and not from the first one, so both ends of each range
    // have to be updated along the way.
    for (const Row& row : {Row{2, 40, 10}, Row{1, 50, 4}, Row{4, 40, 40}}) {
        CLineItem line;
        line.m_fQuantity = row.quantity;
        line.m_fExtPrice = row.price;
        line.m_fExtCost = row.cost;
        summary.AddLine(line);
    }
    EXPECT_EQ(summary.m_fQuantity, 7);
    EXPECT_EQ(summary.m_fExtPrice, 130);
    EXPECT_EQ(summary.m_fMinUnitPrice, 10);
    EXPECT_EQ(summary.m_fMaxUnitPrice, 50);
    EXPECT_EQ(summary.m_fMinUnitCost, 4);
    EXPECT_EQ(summary.m_fMaxUnitCost, 10);
    CLineItemSummary total;
    // The total is still empty, so it must take over the ranges of the summary as they are. The
    // second summary then lowers the minimum price to 1, and its line without a cost brings the
    // minimum cost to 0.
    total.AddSummary(summary);
    CLineItemSummary other;
    CLineItem cheap;
    cheap.m_fQuantity = 1;
    cheap.m_fExtPrice = 1;
    other.AddLine(cheap);
    total.AddSummary(other);
    EXPECT_EQ(total.m_fQuantity, 8);
    EXPECT_EQ(total.m_fMinUnitPrice, 1);
    EXPECT_EQ(total.m_fMaxUnitPrice, 50);
    EXPECT_EQ(total.m_fMinUnitCost, 0);
}

// --- reuse over the built lines ---

class ReuseDistribution : public LineItemTest {
protected:
    CSiteDesignSet& Set() { return *m_site.m_pDesignSet; }
    // Puts a line into the site's built list, which holds it from then on, and returns the same
    // pointer so that a test can check the line after the distribution.
    CLineItem* Built(CLineItem* line) {
        Set().m_builtLines.Add(line);
        return line;
    }
    CSite m_site;
};

TEST_F(ReuseDistribution, AReuseItemLowersAProposedLine) {
    CLineItem* proposed = Built(Line(10, 1));
    proposed->AddSourcePart(SourcePart(10, 2, nullptr), true);
    proposed->m_fQuantity = 3;
    CLineItem* spare = Built(Line(10, 4, nullptr, LINEKIND_SPARE));
    std::unique_ptr<CLineItem> reused(Line(10, 2));
    // The reused item lies outside the built lines, so no top line is passed. Its 2 units lower
    // the proposed line from 3 to 1 and are noted there as +2 and on the item as -2. They are
    // taken from the last source part, which is then empty and removed.
    Set().DistributeReuse(reused.get(), nullptr);
    EXPECT_EQ(proposed->m_fQuantity, 1);
    EXPECT_EQ(proposed->m_fReuseQuantity, 2);
    ASSERT_EQ(proposed->m_sourceParts.size(), 1u);  // the used-up last part left the line
    EXPECT_EQ(proposed->m_sourceParts[0].m_pPart->m_fLineQuantity, 1);
    EXPECT_EQ(reused->m_fQuantity, 0);
    EXPECT_EQ(reused->m_fReuseQuantity, -2);
    EXPECT_EQ(spare->m_fQuantity, 4);  // spares are never covered
    proposed->m_strDescription = L"Switch";
    EXPECT_EQ(Utf8(proposed->GetColumnText(4, 840, LINECOL_REUSE_NOTES, 0)), "Switch  [2 from reusable items]");
}

TEST_F(ReuseDistribution, AReusableLineCoversItsTopLineFirst) {
    for (const bool ownTopOnly : {false, true}) {
        // The second pass needs fresh lines, because the first has already lowered the quantities.
        Set().m_builtLines.RemoveAll();
        CLineItem* top = Built(Line(1, 1));
        CLineItem* reusable =
            Line(800, 5, nullptr, LINEKIND_CABLE, LINEFLAG_REUSABLE | (ownTopOnly ? LINEFLAG_REUSABLE_IN_TOP : 0));
        top->m_subLines.Add(reusable);
        top->m_subLines.Add(Line(800, 3, nullptr, LINEKIND_CABLE));
        top->m_subLines.Add(Line(800, 9, nullptr, LINEKIND_CABLE, LINEFLAG_INCLUDED));
        CLineItem* other = Built(Line(2, 1));
        other->m_subLines.Add(Line(800, 4, nullptr, LINEKIND_CABLE));
        // Three of the 5 units cover the cable under the same top line. The other 2 go on to the
        // next top line, 4 - 2 = 2, unless LINEFLAG_REUSABLE_IN_TOP keeps them back. The reuse
        // quantity is then -5 or -3, and the note reads 5 - 5 = 0 or 5 - 3 = 2 available.
        Set().DistributeReuse(top, top);
        EXPECT_EQ(reusable->m_fQuantity, 5) << ownTopOnly;  // its own units are kept
        EXPECT_EQ(top->m_subLines[1]->m_fQuantity, 0) << ownTopOnly;
        EXPECT_EQ(top->m_subLines[2]->m_fQuantity, 9) << ownTopOnly;  // included lines take nothing
        EXPECT_EQ(other->m_subLines[0]->m_fQuantity, ownTopOnly ? 4 : 2) << ownTopOnly;
        EXPECT_EQ(reusable->m_fReuseQuantity, ownTopOnly ? -3 : -5) << ownTopOnly;
        reusable->m_strDescription = L"Cable";
        EXPECT_EQ(Utf8(reusable->GetColumnText(4, 840, LINECOL_REUSE_NOTES, 0)),
                  ownTopOnly ? "Cable  [2 available for reuse]" : "Cable  [0 available for reuse]");
    }
}

// --- the support object's merging ---

class SupportMerge : public LineItemTest {
protected:
    void SetUp() override {
        LineItemTest::SetUp();
        // The merging takes its header flags from the document's system, so one has to exist. It
        // is added after the base SetUp because that is what opens the document.
        m_doc->m_pSystem = new CSystem;
    }
};

TEST_F(SupportMerge, TheMaskFollowsCopyTheHeaderAndTheClient) {
    CEquipment first, second;
    // Each pair differs in what one mask bit tests.
    enum Difference { OwnerKind, CorePricing, SubLines, Owner };
    // Makes two lines that would merge and then changes one property of the second, so the outcome
    // of a row depends on whether the mask tests exactly that property.
    const auto pair = [&](Difference difference, std::unique_ptr<CLineItem>& a, std::unique_ptr<CLineItem>& b) {
        a.reset(Line(10, 1, &first));
        b.reset(Line(10, 1, difference == Owner ? &second : &first));
        if (difference == OwnerKind) b->m_nOwnerKind = LINEOWNER_MISC_PART;
        if (difference == CorePricing) b->m_bCorePartPricing = 1;
        if (difference == SubLines) b->m_subLines.Add(Line(20, 1));
    };
    struct Row {
        const char* name;
        bool copy;
        uint32_t headerFlags;
        int32_t client;
        Difference difference;
        bool merged;
    };
    // The numbers in the names are the mask expected for each setting: 1 tests the owner kind, 4
    // core pricing, 8 the sub-lines and 64 the owner. So 9 is 8 + 1, 12 is 8 + 4 and 73 is 64 + 8
    // + 1. The header adds the sub-line test for 0x10000000 but not for 0x30000000, so its upper
    // bits are compared as one value and not tested singly.
    const Row rows[] = {
        {"9: owner kind", false, 0, 1, OwnerKind, false},
        {"9: sub-lines", false, 0, 1, SubLines, false},
        {"9: core pricing", false, 0, 1, CorePricing, true},
        {"4: owner kind", true, 0, 1, OwnerKind, true},
        {"4: sub-lines", true, 0, 1, SubLines, true},
        {"4: core pricing", true, 0, 1, CorePricing, false},
        {"12: sub-lines", true, 0x10000000, 1, SubLines, false},
        {"4 with a higher bit: sub-lines", true, 0x30000000, 1, SubLines, true},
        {"73: owner", true, 0, 125, Owner, false},
        {"73: core pricing", true, 0, 125, CorePricing, true},
        {"9: owner", false, 0, 1, Owner, true},
    };
    for (const Row& row : rows) {
        SetClientId(row.client);
        m_doc->m_pSystem->m_dwFlags = row.headerFlags;
        std::unique_ptr<CLineItem> a, b;
        pair(row.difference, a, b);
        CTypedPtrArray<CLineItem> list;
        list.Add(a.release());
        // Kept as a plain pointer for comparing addresses afterwards. In a merge without copying
        // the line may already be deleted, so it must not be read through this pointer.
        CLineItem* item = b.get();
        CSupport::MergeLineItem(item, list, row.copy, false);
        if (!row.copy) b.release();  // the list took it or deleted it
        EXPECT_EQ(list.GetSize(), row.merged ? 1 : 2) << row.name;
        if (row.merged) {
            EXPECT_EQ(list[0]->m_fQuantity, 2) << row.name;
        } else if (row.copy) {
            EXPECT_NE(list[1], item) << row.name;
        } else {
            EXPECT_EQ(list[1], item) << row.name;  // the very item
        }
        // Copying must leave the caller's line alone, even when its units were added to a line in
        // the list.
        if (row.copy) {
            EXPECT_EQ(b->m_fQuantity, 1) << row.name;
        }
    }
}

// A tree with included sub-lines of its own and of another item: the included
// line of the other item follows that item's line out of the tree.
TEST_F(SupportMerge, TreesMergeWithAndWithoutCopy) {
    CEquipment chassis, module;
    // Parts 101 and 102 belong to the chassis and 201 to the module. The included line of the
    // module stands between lines of the chassis, so position alone is not enough to tell where
    // each belongs.
    const auto tree = [&] {
        CLineItem* top = Line(100, 1, &chassis);
        top->m_subLines.Add(Line(101, 1, &chassis, LINEKIND_INCLUDED_PART, LINEFLAG_INCLUDED));
        top->m_subLines.Add(Line(200, 1, &module, LINEKIND_PLUGIN));
        top->m_subLines.Add(Line(201, 1, &module, LINEKIND_INCLUDED_PART, LINEFLAG_INCLUDED));
        top->m_subLines.Add(Line(102, 1, &chassis, LINEKIND_INCLUDED_PART, LINEFLAG_INCLUDED));
        return top;
    };
    const auto shape = [](const CTypedPtrArray<CLineItem>& list) {
        std::string text;
        for (const CLineItem* line : list) {
            text += std::to_string(line->m_nPartId) + "x" + std::to_string(int(line->m_fQuantity)) + "(";
            for (const CLineItem* sub : line->m_subLines) text += std::to_string(sub->m_nPartId) + " ";
            text += ") ";
        }
        return text;
    };
    {
        CTypedPtrArray<CLineItem> list;
        // Without copying, each call consumes its tree, so every call gets a new one. The plug-in
        // line becomes a list entry of its own and takes 201 with it, while 101 and 102 stay under
        // 100. The second tree then merges into both entries, giving a quantity of 2 each.
        CSupport::MergeLineItems(tree(), list, false, false);
        CSupport::MergeLineItems(tree(), list, false, false);
        EXPECT_EQ(shape(list), "100x2(101 102 ) 200x2(201 ) ");
    }
    {
        CTypedPtrArray<CLineItem> list;
        std::unique_ptr<CLineItem> mine(tree());
        CSupport::MergeLineItems(mine.get(), list, true, false);
        // The same tree is merged twice, which works only if the first call left it intact. Had
        // 200 and 201 been moved out of it, the second call would not bring part 200 to 2 units.
        CSupport::MergeLineItems(mine.get(), list, true, false);
        EXPECT_EQ(shape(list), "100x2(101 102 ) 200x2(201 ) ");
        ASSERT_EQ(mine->m_subLines.GetSize(), 4);  // the caller's tree is as it was
        EXPECT_EQ(mine->m_subLines[2]->m_nPartId, 201);
        EXPECT_EQ(mine->m_fQuantity, 1);
        for (const CLineItem* line : list) EXPECT_NE(line, mine.get());
    }
}

}  // namespace
