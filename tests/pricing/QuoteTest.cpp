// The priced quote of a project: lines built by the design sets, priced from
// lists read through file://, merged, grouped and numbered; what stays cached,
// what prices again, missing prices and rates, the per-site lists and the
// nested request while a pricing shows a box.

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <iterator>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "catalog/Part.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Settings.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "pricing/PriceCostCache.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "support/QuoteDocument.h"
#include "support/Support.h"
#include "rules/RuleLogic.h"
#include "support/TestDesignSet.h"

using namespace testsupport;

namespace {

constexpr int32_t kListUsd = 2097153;
constexpr int32_t kListEur = 2097154;
// The two missing ids are for pricings that have to raise a box. The second one lets a later
// pricing ask for a list that the earlier one did not.
constexpr int32_t kMissingList = 2097155;
constexpr int32_t kOtherMissingList = 2097156;
constexpr int32_t kPartA = 2097301;  // 100 USD, 80 EUR
constexpr int32_t kPartB = 2097302;  // 50 USD, 40 EUR
constexpr int32_t kPartC = 2097303;  // 20 USD
constexpr int32_t kPartNoPrice = 2097304;

std::string Utf8(const CString& text) { return text.ToUtf8(); }

// What a design set's builder would give: a line per part, sub-lines below.
struct Built {
    int32_t partId;
    double quantity;
    uint32_t flags = 0;
    int32_t kind = LINEKIND_EQUIPMENT;
    // The member makes the type recursive. A std::vector may be declared here although Built is
    // still incomplete, and the empty default lets a plain part be written as {id, quantity}.
    std::vector<Built> subLines = {};
};

// Tests describe lines with AddSite, which stores a builder in the site's design set. Nothing is
// built until GetLineItems runs; it then collects the built lines, prices them through the cache
// and returns the finished list. The application globals borrow the fixture's members, so TearDown
// has to clear them before those members go.
class QuoteTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        theApp.m_pDeployment = &m_deployment;
        theApp.m_pUser = &m_user;
        ASSERT_TRUE(theApp.m_internet.OpenSession());
        SetSettingOverride(L"DATA_ROOT", CString(TestDataPath("pricing/quote")));
        const std::string url = "file://" + TestDataPath("pricing/quote");
        std::wcsncpy(theApp.m_szDeployUrl, CString(url).GetString(), std::size(theApp.m_szDeployUrl) - 1);
        m_design = testsupport::OpenQuoteDocument(m_doc);
        m_design->m_priceListIds = {kListUsd};
        // Tests build their option bits up from zero, so merging, grouping and optional items
        // start from the same defaults in each test.
        m_design->m_dwVelkTsFlag = 0;
        m_design->m_dwQuoteFlags = 0;
        m_cache = std::make_unique<CPriceCostCache>();
        theApp.m_pPriceCostCache = m_cache.get();
    }
    // The document goes first, while the user, the deployment, the cache object and m_items still
    // exist. The explicit reset matters because members are destroyed in reverse order: m_items
    // would otherwise go before the document, whose parts point at those items.
    void TearDown() override {
        theApp.m_pPriceCostCache = nullptr;
        m_doc.reset();
        m_cache.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pUser = nullptr;
        theApp.m_pDeployment = nullptr;
        ClearSettingOverride(L"DATA_ROOT");
        AppFixture::TearDown();
    }

    // A site whose design set builds the given lines, each part owned by an
    // item of its own.
    CTestDesignSet* AddSite(int32_t siteId, std::vector<Built> lines) {
        // The site is given the factory for its design set, which is what makes the cast to
        // CTestDesignSet below valid.
        auto* site = new CSite(&CTestDesignSet::Make);
        site->m_nSiteId = siteId;
        m_doc->m_sites.Add(site);
        auto* set = static_cast<CTestDesignSet*>(site->m_pDesignSet);
        // The specs are captured by value because the builder outlives this call and may run again
        // after an invalidation. Each run makes new lines, parts and owners.
        set->m_buildLines = [this, site, lines](CTypedPtrArray<CLineItem>& out) {
            for (const Built& spec : lines) out.Add(Make(spec, site));
        };
        return set;
    }
    // Calls itself for sub-lines, so a nested spec becomes a tree of lines of the same site, with
    // a separate owner item for every part.
    CLineItem* Make(const Built& spec, CSite* site) {
        // Parts keep the address of their owner. Adding at the end of a deque leaves references to
        // its elements valid, which a growing vector would not.
        CEquipment& owner = m_items.emplace_back();
        auto* part = new CPart;
        part->m_nPartId = spec.partId;
        part->m_nManufacturerId = 1;
        // The low twelve bits give a short, distinct number: 2097301 & 0xFFF is 149, so kPartA
        // becomes KQ-149.
        part->m_strPartNumber.Format(L"KQ-%d", spec.partId & 0xFFF);
        part->m_strDescription.Format(L"Quote part %d", spec.partId & 0xFFF);
        part->m_fLineQuantity = spec.quantity;
        part->m_pLineOwner = &owner;
        part->m_pLineSecondaryOwner = &owner;
        part->m_nLineKind = spec.kind;
        part->m_dwLineFlags = spec.flags;
        auto* line = new CLineItem(part, site, 0);
        for (const Built& sub : spec.subLines) line->m_subLines.Add(Make(sub, site));
        return line;
    }
    // Dereferences the result, so the flags must name a list. QUOTELINES_NONE gives null.
    CTypedPtrArray<CLineItem>& Quote(uint32_t flags = QUOTELINES_QUOTE) { return *m_design->GetLineItems(flags); }
    // The lines that are not display-group lines.
    static std::vector<CLineItem*> PartLines(const CTypedPtrArray<CLineItem>& lines) {
        std::vector<CLineItem*> out;
        for (CLineItem* line : lines)
            if (line->m_dwDisplayGroupFlags == 0) out.push_back(line);
        return out;
    }
    // Looks at top-level lines only and returns the first match, or null. Sub-lines are reached
    // through m_subLines of the line found.
    static const CLineItem* Find(const CTypedPtrArray<CLineItem>& lines, int32_t partId) {
        for (const CLineItem* line : lines)
            if (line->m_nPartId == partId && line->m_dwDisplayGroupFlags == 0) return line;
        return nullptr;
    }
    static const CLineItem* TotalLine(const CTypedPtrArray<CLineItem>& lines) {
        for (const CLineItem* line : lines)
            if (line->m_dwDisplayGroupFlags & GROUPDISPLAY_TOTAL) return line;
        return nullptr;
    }

    MessageBoxRecorder m_boxes;
    CDeployment m_deployment;
    CUser m_user;
    std::unique_ptr<CVoklaDoc> m_doc;
    CDesignEffort* m_design = nullptr;
    std::unique_ptr<CPriceCostCache> m_cache;
    std::deque<CEquipment> m_items;
};

TEST_F(QuoteTest, PricesMergesNumbersAndClosesWithTheTotal) {
    // Four built lines become three: the two of kPartA merge to 2 + 1 = 3 pieces for 300, kPartB
    // adds 50, and the part without a price stays visible but adds 0. The total is therefore 350.
    AddSite(1, {{kPartA, 2}, {kPartB, 1}, {kPartA, 1}, {kPartNoPrice, 1}});
    CTypedPtrArray<CLineItem>& lines = Quote();
    const std::vector<CLineItem*> parts = PartLines(lines);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]->m_nPartId, kPartA);
    EXPECT_EQ(parts[0]->m_fQuantity, 3);
    EXPECT_EQ(Utf8(parts[0]->GetColumnText(1, 840, 0, 0)), "1.0");
    EXPECT_NEAR(parts[0]->GetNetExtendedPrice(false), 300, 1e-9);
    EXPECT_NEAR(parts[1]->GetNetExtendedPrice(false), 50, 1e-9);
    EXPECT_EQ(Utf8(parts[2]->GetColumnText(9, 840, 0, 0)), "[no data]");
    EXPECT_EQ(parts[2]->GetNetExtendedPrice(false), 0);
    const CLineItem* total = TotalLine(lines);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(lines[lines.GetSize() - 1], total);
    EXPECT_NEAR(total->GetNetExtendedPrice(false), 350, 1e-9);
    EXPECT_NEAR(m_design->m_fPriceTotal, 350, 1e-9);
    // Every line went to the one heading made for them.
    const CLineItemSummary* heading = nullptr;
    // The total has a group line too, so its id is skipped to leave the heading of the parts.
    for (const CLineItem* line : m_design->m_groupLines)
        if (line->m_nDisplayGroupId != kTotalGroupId) heading = static_cast<const CLineItemSummary*>(line);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(Utf8(heading->m_strLabel), "Miscellaneous Parts");
    EXPECT_EQ(heading->m_nDisplayGroupId, 1001);
    EXPECT_NEAR(heading->m_fExtPrice, 350, 1e-9);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(QuoteTest, TheQuoteIsKeptUntilItIsStale) {
    CTestDesignSet* set = AddSite(1, {{kPartA, 1}});
    CTypedPtrArray<CLineItem>* first = m_design->GetLineItems(QUOTELINES_QUOTE);
    const CLineItem* priced = m_design->m_priceLines[0];
    // The counter holds both the number of pricings and the stale mark. It rises by one with each
    // pricing, and its sign turns negative when the quote goes stale. Here it runs 1, 2, -2, 3.
    EXPECT_EQ(m_design->m_nLineChangeCount, 1);
    EXPECT_EQ(m_design->GetLineItems(QUOTELINES_QUOTE), first);
    EXPECT_EQ(m_design->m_nLineChangeCount, 1);  // no second pricing
    EXPECT_EQ(m_design->m_priceLines[0], priced);
    EXPECT_EQ(set->m_nLineBuilds, 1);

    // Pricing again does not build again: the build count is 2 only after the invalidation further
    // down, although three pricings have run by then.
    m_design->GetLineItems(QUOTELINES_QUOTE | QUOTELINES_PART_LIST | QUOTELINES_REPRICE);
    EXPECT_EQ(m_design->m_nLineChangeCount, 2);
    set->InvalidateLineItems();
    EXPECT_LT(m_design->m_nLineChangeCount, 0);
    CTypedPtrArray<CLineItem>& again = Quote();
    EXPECT_EQ(m_design->m_nLineChangeCount, 3);
    EXPECT_EQ(set->m_nLineBuilds, 2);
    EXPECT_NEAR(Find(again, kPartA)->GetNetExtendedPrice(false), 100, 1e-9);
    // The price lines on request, none for the other flags.
    EXPECT_EQ(m_design->GetLineItems(QUOTELINES_PRICE_LINES), &m_design->m_priceLines);
    EXPECT_EQ(m_design->GetLineItems(QUOTELINES_NONE), nullptr);
}

TEST_F(QuoteTest, EqualPartsOfTwoSitesMergeUnlessTheSitesStayApart) {
    AddSite(1, {{kPartA, 1}});
    AddSite(2, {{kPartA, 2}});
    {
        CTypedPtrArray<CLineItem>& lines = Quote();
        ASSERT_EQ(PartLines(lines).size(), 1u);
        EXPECT_EQ(PartLines(lines)[0]->m_fQuantity, 3);
        // A line merged from several sites belongs to none of them, so its site id is 0.
        EXPECT_EQ(PartLines(lines)[0]->m_nSiteId, 0);
    }
    // The grouping is a number packed into the same word as the single-bit options, hence the
    // shift. The field is written directly, so the next request asks for a new pricing itself.
    m_design->m_dwQuoteFlags = QUOTEFLAG_SITES_APART | (9u << kGroupingShift);  // grouped by site
    CTypedPtrArray<CLineItem>& apart = Quote(QUOTELINES_QUOTE | QUOTELINES_REPRICE);
    ASSERT_EQ(PartLines(apart).size(), 2u);
    EXPECT_EQ(PartLines(apart)[0]->m_nSiteId, 1);
    EXPECT_EQ(PartLines(apart)[1]->m_nSiteId, 2);
}

TEST_F(QuoteTest, OptionalItemsLeftOutGiveNoLineAndNoAmount) {
    // The optional line is 2 * 50 = 100. It is listed at first but kept out of the total, which
    // stays at 100 instead of 200; with QUOTEFLAG_NO_OPTIONAL the line goes as well.
    AddSite(1, {{kPartA, 1}, {kPartB, 2, LINEFLAG_OPTIONAL}});
    EXPECT_NEAR(TotalLine(Quote())->GetNetExtendedPrice(false), 100, 1e-9);  // optional: not in the totals
    EXPECT_NE(Find(Quote(), kPartB), nullptr);
    m_design->m_dwQuoteFlags = QUOTEFLAG_NO_OPTIONAL;
    CTypedPtrArray<CLineItem>& lines = Quote(QUOTELINES_QUOTE | QUOTELINES_REPRICE);
    EXPECT_EQ(Find(lines, kPartB), nullptr);
    EXPECT_NEAR(m_design->m_fPriceTotal, 100, 1e-9);
}

TEST_F(QuoteTest, SubLinesStayUnderTheirLineAndRollUpOnRequest) {
    AddSite(1, {{kPartA, 1, 0, LINEKIND_EQUIPMENT, {{kPartC, 2, 0, LINEKIND_PLUGIN}}}});
    const CLineItem* top = Find(Quote(), kPartA);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->m_subLines.GetSize(), 1);
    EXPECT_NEAR(top->m_subLines[0]->GetNetExtendedPrice(false), 40, 1e-9);
    EXPECT_EQ(Utf8(top->m_subLines[0]->m_strLineNumber), "1.1");
    m_design->m_dwFlagComp = FLAGCOMP_ROLL_UP;
    // The line is looked up again because the pointer from the first quote must not be relied on
    // after a new pricing.
    top = Find(Quote(QUOTELINES_QUOTE | QUOTELINES_REPRICE), kPartA);
    EXPECT_NEAR(top->GetNetExtendedPrice(false), 140, 1e-9);
    // The included flag marks a sub-line whose amount is already in its parent. The total must be
    // 140, not 180 with the 40 counted twice.
    EXPECT_EQ(top->m_subLines[0]->m_dwFlags & LINEFLAG_INCLUDED, LINEFLAG_INCLUDED);
    EXPECT_NEAR(TotalLine(Quote())->GetNetExtendedPrice(false), 140, 1e-9);
}

TEST_F(QuoteTest, MergeModeOneMergesEachLineAsItIsAdded) {
    // The merge mode is a number in its own bits of the quote flags. It is set before the first
    // request, so the lines are merged this way from the start: 1 + 2 = 3 pieces for 300.
    m_design->m_dwQuoteFlags = 1u << kMergeModeShift;
    AddSite(1, {{kPartA, 1}, {kPartB, 1}, {kPartA, 2}});
    const std::vector<CLineItem*> parts = PartLines(Quote());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->m_fQuantity, 3);
    EXPECT_NEAR(parts[0]->GetNetExtendedPrice(false), 300, 1e-9);
}

TEST_F(QuoteTest, MissingRatesAndCurrenciesShowNoRate) {
    AddSite(1, {{kPartA, 1}, {kPartB, 1}});
    // Neither currency can be priced from the loaded data. Both must end in the same flag and the
    // same text in the price column, whatever the reason the rate is missing.
    for (int32_t currency : {999, 36}) {
        m_design->m_nCurrency = currency;
        CTypedPtrArray<CLineItem>& lines = Quote(QUOTELINES_QUOTE | QUOTELINES_REPRICE);
        for (CLineItem* line : PartLines(lines)) {
            EXPECT_TRUE(line->m_dwFlags & LINEFLAG_NO_RATE) << currency;
            EXPECT_EQ(Utf8(line->GetColumnText(9, currency, 0, 0)), "[no rate]") << currency;
        }
    }
}

TEST_F(QuoteTest, WithoutAnEngineTheQuoteIsStillBuiltWithNoPriceData) {
    // Only the global pointer is cleared; m_cache still owns the object. Lines are still built and
    // merged, but they carry the no-data flag and a zero price, and no box is shown.
    theApp.m_pPriceCostCache = nullptr;
    AddSite(1, {{kPartA, 2}, {kPartB, 1}});
    CTypedPtrArray<CLineItem>& lines = Quote();
    const std::vector<CLineItem*> parts = PartLines(lines);
    ASSERT_EQ(parts.size(), 2u);
    for (const CLineItem* line : parts) {
        EXPECT_TRUE(line->m_dwFlags & LINEFLAG_NO_PRICE_DATA);
        EXPECT_EQ(line->GetNetExtendedPrice(false), 0);
    }
    EXPECT_EQ(parts[0]->m_fQuantity, 2);
    EXPECT_EQ(m_design->m_fPriceTotal, 0);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(QuoteTest, SetPriceListMakesTheQuoteStaleWithTheNewListAndDiscount) {
    AddSite(1, {{kPartA, 1}, {kPartB, 2}});
    EXPECT_NEAR(TotalLine(Quote())->GetNetExtendedPrice(false), 200, 1e-9);
    // The plain Quote() that follows has no reprice flag, so this call has to make the quote
    // stale. With 10 percent off the euro list, kPartA is 80 * 0.9 = 72 and kPartB is 2 * 40 * 0.9
    // = 72, together 144.
    m_doc->SetPriceList(10, kListEur, 978);
    CTypedPtrArray<CLineItem>& lines = Quote();
    EXPECT_NEAR(Find(lines, kPartA)->GetNetExtendedPrice(false), 72, 1e-9);
    EXPECT_NEAR(Find(lines, kPartB)->GetNetExtendedPrice(false), 72, 1e-9);
    EXPECT_NEAR(TotalLine(lines)->GetNetExtendedPrice(false), 144, 1e-9);
    // Searches for the digits alone, so the currency format around them does not matter.
    EXPECT_NE(Utf8(TotalLine(lines)->GetColumnText(15, 978, 0, 0)).find("144"), std::string::npos);
}

TEST_F(QuoteTest, ANestedRequestDuringAPricingsBoxTakesTheListAsItStands) {
    AddSite(1, {{kPartA, 1}, {kPartB, 1}});
    // The first list can price both parts, and the missing one makes the pricing show its box. The
    // total is still 100 + 50 = 150.
    m_design->m_priceListIds = {kListUsd, kMissingList};
    int nested = 0;
    CTypedPtrArray<CLineItem>* inner = nullptr;
    // The handler runs inside the outer GetLineItems call and captures locals by reference, so the
    // previous handler is put back as soon as that call returns.
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& box) {
        ++nested;
        // A repaint of the part list while the box is up.
        inner = m_design->GetLineItems(QUOTELINES_QUOTE | QUOTELINES_PART_LIST | QUOTELINES_REPRICE);
        return DefaultMessageBoxAnswer(box.style);
    });
    CTypedPtrArray<CLineItem>& lines = Quote();
    SetMessageBoxHandler(previous);
    EXPECT_EQ(nested, 1);
    // The inner request asks for a reprice, yet it gets the list being worked on. One box and a
    // counter of 1 show that no second pricing started inside the first.
    EXPECT_EQ(inner, &lines);
    EXPECT_EQ(PartLines(lines).size(), 2u);
    EXPECT_NEAR(TotalLine(lines)->GetNetExtendedPrice(false), 150, 1e-9);
    EXPECT_EQ(m_design->m_nLineChangeCount, 1);

    // Again after the list that priced the lines is dropped: the nested
    // request finds no line of the old details to paint.
    m_design->m_priceListIds = {kOtherMissingList};
    // A negative counter marks the quote stale without going through the design sets, so the next
    // plain request prices again.
    m_design->m_nLineChangeCount = -m_design->m_nLineChangeCount;
    // The handler resets this to 0 before it counts. A final 0 therefore also proves that the box
    // appeared; 99 would mean the handler never ran.
    size_t painted = 99;
    const MessageBoxHandler recorder = SetMessageBoxHandler([&](const MessageBoxRequest& box) {
        CTypedPtrArray<CLineItem>* shown = m_design->GetLineItems(QUOTELINES_QUOTE | QUOTELINES_PART_LIST);
        painted = 0;
        // Counts lines with text in the price column. An empty list and lines with a blank price
        // both give 0.
        for (const CLineItem* line : *shown) painted += line->GetColumnText(9, 840, 0, 0).IsEmpty() ? 0 : 1;
        return DefaultMessageBoxAnswer(box.style);
    });
    CTypedPtrArray<CLineItem>& unpriced = Quote();
    SetMessageBoxHandler(recorder);
    EXPECT_EQ(painted, 0u);
    ASSERT_EQ(PartLines(unpriced).size(), 2u);
    // With no usable list left, both parts still have their lines, and the first is checked for
    // the no-data flag instead of an old price.
    EXPECT_TRUE(PartLines(unpriced)[0]->m_dwFlags & LINEFLAG_NO_PRICE_DATA);
}

TEST_F(QuoteTest, DiscountsAdjustmentsAndShippingReachTheGrandTotal) {
    AddSite(1, {{kPartA, 3}, {kPartB, 2}});
    auto* percent = new CDiscount;
    percent->m_nApplyTo = DISCOUNT_APPLY_PART;
    // The discount is bound to one part: 10 percent of 3 * 100 is 30. The 2 * 50 of kPartB is
    // untouched.
    percent->m_nTarget = kPartA;
    percent->m_nType = DISCOUNT_TYPE_PERCENT;
    percent->m_fValue = 10;
    m_design->m_discounts.Add(percent);
    auto* adjustment = new CQuoteAdjustment;
    adjustment->m_nAdjustId = 4;
    adjustment->m_strLabel = L"Installation";
    adjustment->m_fValue = 25;
    // This flag places the adjustment right after the first total. That total stays at 370, and
    // the 25 counts from there on.
    adjustment->m_nFlags = ADJUSTMENT_FIRST_TOTAL;
    m_design->m_adjustments.Add(adjustment);
    m_design->m_fShipCharge = 15;
    CGroupDisplay* root = m_design->GetDisplayGroupRoot();
    auto* grand = new CGroupDisplay;
    grand->m_nGroupId = 2000;
    grand->m_strLabel = L"Grand total";
    grand->m_nFlags = GROUPDISPLAY_GRAND_TOTAL;
    // The grand total is added to the root before the shipping group, yet the expected labels end
    // with it, so its place does not follow the order of adding.
    root->m_subgroups.Add(grand);
    auto* shipping = new CGroupDisplay;
    shipping->m_nGroupId = 2001;
    shipping->m_strLabel = L"Shipping";
    shipping->m_nFlags = GROUPDISPLAY_SHIPPING;
    root->m_subgroups.Add(shipping);

    CTypedPtrArray<CLineItem>& lines = Quote();
    EXPECT_NEAR(Find(lines, kPartA)->m_fDiscount, 30, 1e-9);
    std::vector<std::string> labels;
    for (const CLineItem* line : lines)
        if (line->m_dwDisplayGroupFlags) labels.push_back(Utf8(line->m_strDescription));
    EXPECT_EQ(labels, (std::vector<std::string>{"Total", "Installation", "Shipping", "Grand total"}));
    // The grand total closes the list. Its discount is held apart from the extended price, so it
    // is subtracted before the comparison, as for the first total below.
    const CLineItem* last = lines[lines.GetSize() - 1];
    // 400 - 30 + 25 + 15
    EXPECT_NEAR(last->GetNetExtendedPrice(false) - last->m_fDiscount, 410, 1e-9);
    EXPECT_NEAR(TotalLine(lines)->GetNetExtendedPrice(false) - TotalLine(lines)->m_fDiscount, 370, 1e-9);
}

TEST_F(QuoteTest, TwoSitesShowTheShippingChargeOnlyInTheWholeQuote) {
    AddSite(1, {{kPartA, 1}});
    CTestDesignSet* second = AddSite(2, {{kPartB, 1}});
    m_design->m_fShipCharge = 15;
    auto* shipping = new CGroupDisplay;
    shipping->m_nGroupId = 2001;
    shipping->m_strLabel = L"Shipping";
    shipping->m_nFlags = GROUPDISPLAY_SHIPPING;
    m_design->GetDisplayGroupRoot()->m_subgroups.Add(shipping);
    // This request also fills the quote lines of each site's design set, so it has to come before
    // second->m_quoteLines is read.
    CTypedPtrArray<CLineItem>& lines = Quote();
    const CLineItem* siteShipping = nullptr;
    for (const CLineItem* line : second->m_quoteLines)
        if (line->m_dwDisplayGroupFlags & GROUPDISPLAY_SHIPPING) siteShipping = line;
    ASSERT_NE(siteShipping, nullptr);
    // One charge for the whole project cannot be divided between two sites, so the site's list
    // keeps the shipping line with an amount of 0 and says so in the price column.
    EXPECT_EQ(siteShipping->GetNetExtendedPrice(false), 0);
    EXPECT_EQ(Utf8(siteShipping->GetColumnText(15, 840, 0, 0)), "[can't allocate]");
    const CLineItem* quoteShipping = nullptr;
    for (const CLineItem* line : lines)
        if (line->m_dwDisplayGroupFlags & GROUPDISPLAY_SHIPPING) quoteShipping = line;
    ASSERT_NE(quoteShipping, nullptr);
    EXPECT_NEAR(quoteShipping->GetNetExtendedPrice(false), 15, 1e-9);
    // In the whole quote the charge of 15 is shown in full, so neither marker may be left on the
    // line.
    EXPECT_EQ(quoteShipping->m_dwDisplayGroupFlags & (LINEGROUP_CANT_ALLOCATE | LINEGROUP_ELLIPSIS), 0u);
}

}  // namespace
