// The price engine's walk over work records built here: the choice between
// details, quantity minimums, discontinued parts, how source parts become
// lines (with the carry and marked copies), core-part shares, multipliers,
// tiers, cost adjustments, relative prices, custom parts and one part's price.

#include <gtest/gtest.h>

#include <cmath>

#include "PriceEngineFixture.h"
#include "pricing/QuoteAdjustment.h"

using namespace enginetest;
using namespace testsupport;

namespace {

constexpr uint32_t kNoPriceData = 0x100;
constexpr uint32_t kNoRate = 0x2000;

class PriceEngineWalk : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Sync();
    }
    CLineItem& Only(CPriceCost& record) {
        EXPECT_EQ(record.m_priceLines.size(), 1u);
        return *record.m_priceLines.at(0);
    }
};

TEST_F(PriceEngineWalk, ListsLoadThroughTheEngine) {
    ASSERT_EQ(m_cache->m_loadedListIds, (std::vector<int32_t>{kUsdList, kEurList}));
    EXPECT_GT(m_cache->m_priceDetails.GetSize(), 40);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(PriceEngineWalk, ChoosingBetweenDetails) {
    struct Case {
        int k;
        double value;
        int32_t accountGroup;  // tells the chosen detail
    };
    const Case cases[] = {
        {1, 8, 2},  // 10 against 8
        {2, 5, 2},  // equal values: the later core-part detail wins
        {3, 5, 1},  // equal values without COREPARTID: the first stays
    };
    for (const Case& c : cases) {
        CLineItem& line = Only(Priced(P(c.k), {1}));
        EXPECT_DOUBLE_EQ(line.m_fExtPrice, c.value) << c.k;
        EXPECT_EQ(line.m_nAccountGroup, c.accountGroup) << c.k;
        EXPECT_EQ(line.m_dwFlags & kNoPriceData, 0u) << c.k;
    }
}

TEST_F(PriceEngineWalk, QuantityMinimumCountsEqualQuantities) {
    CLineItem& atTen = Only(Priced(P(4), {10}));
    EXPECT_DOUBLE_EQ(atTen.m_fExtPrice, 70);
    EXPECT_NE(atTen.m_pPriceDetail, nullptr);
    CLineItem& below = Only(Priced(P(4), {9.9}));
    EXPECT_EQ(below.m_pPriceDetail, nullptr);
    EXPECT_DOUBLE_EQ(below.m_fExtPrice, 0);
    EXPECT_TRUE(below.m_dwFlags & kNoPriceData);
}

TEST_F(PriceEngineWalk, DiscontinuedPartsTakeTheDefaultDetail) {
    CPriceCost& record = Record(P(5), {1});
    record.m_sourceParts[0]->m_nMetaStatus = 0x4;  // end of sale
    m_cache->PriceWorkRecord(record, true, false, false);
    CLineItem& line = Only(record);
    EXPECT_EQ(line.m_pPriceDetail, m_cache->m_pDefaultDetail);
    EXPECT_DOUBLE_EQ(line.m_fExtPrice, 0);
    EXPECT_EQ(line.m_dwFlags & kNoPriceData, 0u);

    CPart part;
    part.m_nPartId = P(5);
    part.m_nMetaStatus = 0x8;  // end of life
    EXPECT_DOUBLE_EQ(m_cache->GetUnitPrice(part, 0), 0);
    EXPECT_DOUBLE_EQ(m_cache->GetUnitPrice(part, 1), 20);
    part.m_nMetaStatus = 0;
    EXPECT_DOUBLE_EQ(m_cache->GetUnitPrice(part, 0), 20);
}

TEST_F(PriceEngineWalk, SourcePartsBecomeLines) {
    // A plain detail: one line with all three parts, none owned.
    CLineItem& one = Only(Priced(P(6), {2, 2, 1}));
    EXPECT_DOUBLE_EQ(one.m_fQuantity, 5);
    EXPECT_DOUBLE_EQ(one.m_fExtPrice, 15);
    ASSERT_EQ(one.m_sourceParts.size(), 3u);
    for (const CLineSourcePart& source : one.m_sourceParts) {
        EXPECT_FALSE(source.m_bOwned);
        EXPECT_FALSE(source.m_pPart->m_bLineCopy);
    }
    // FLAGS 0x8 without a tree: a line per part.
    CPriceCost& split = Priced(P(7), {2, 2, 1});
    ASSERT_EQ(split.m_priceLines.size(), 3u);
    const double quantities[] = {2, 2, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(split.m_priceLines[i]->m_fQuantity, quantities[i]);
        EXPECT_DOUBLE_EQ(split.m_priceLines[i]->m_fExtPrice, 3 * quantities[i]);
        EXPECT_EQ(split.m_priceLines[i]->GetFirstSourcePart(), split.m_sourceParts[i]);
    }
    EXPECT_DOUBLE_EQ(split.m_fQuantity, 5);  // restored after the walk
}

TEST_F(PriceEngineWalk, CorePartShareWithTheTextsOfTheDetailsPart) {
    CLineItem& line = Only(Priced(P(8), {1, 1}));
    EXPECT_DOUBLE_EQ(line.m_fQuantity, 2);
    EXPECT_DOUBLE_EQ(line.m_fExtPrice, 100);  // 100 / min(2, 4) = 50 each
    EXPECT_EQ(line.m_bCorePartPricing, 1);
    EXPECT_EQ(line.m_nCorePricedPartId, P(9));
    EXPECT_DOUBLE_EQ(line.m_fCorePartQty, 4);
    EXPECT_EQ(line.m_strPartNumber, L"SVC-4");
    EXPECT_EQ(line.m_strDescription, L"Service per four ports");
    EXPECT_EQ(line.m_nTechTypeId, 4);
    EXPECT_EQ(line.m_nProductTypeId, 5);
    EXPECT_EQ(line.m_nManufacturerId, 0);
    EXPECT_EQ(line.m_strManufacturerName, L"Unknown");
    EXPECT_EQ(line.m_bOwnsSourceParts, 1);
    for (const CLineSourcePart& source : line.m_sourceParts) {
        EXPECT_TRUE(source.m_bOwned);
        EXPECT_TRUE(source.m_pPart->m_bLineCopy);
    }
}

TEST_F(PriceEngineWalk, CarryLeavesAMarkedCopyToTheNextLine) {
    // Parts of 3 and 3 at shares of 4: the first line takes 3 and 1 of the
    // second part, the next line the rest of 2 as a marked copy.
    CPriceCost& record = Priced(P(8), {3, 3});
    ASSERT_EQ(record.m_priceLines.size(), 2u);
    const CLineItem& first = *record.m_priceLines[0];
    const CLineItem& second = *record.m_priceLines[1];
    EXPECT_DOUBLE_EQ(first.m_fQuantity, 4);
    EXPECT_DOUBLE_EQ(first.m_fExtPrice, 100);  // 100 / min(6, 4) each
    ASSERT_EQ(first.m_sourceParts.size(), 2u);
    EXPECT_DOUBLE_EQ(first.m_sourceParts[1].m_pPart->m_fLineQuantity, 1);
    EXPECT_DOUBLE_EQ(second.m_fQuantity, 2);
    EXPECT_DOUBLE_EQ(second.m_fExtPrice, 100);  // 100 / min(2, 4) each
    ASSERT_EQ(second.m_sourceParts.size(), 1u);
    const CPart* rest = second.m_sourceParts[0].m_pPart;
    EXPECT_TRUE(rest->m_bLineCopy);
    EXPECT_EQ(rest->m_pLineCopyOf, record.m_sourceParts[1]);
    EXPECT_DOUBLE_EQ(rest->m_fLineQuantity, 2);
    // The design's own parts keep their quantities.
    EXPECT_DOUBLE_EQ(record.m_sourceParts[0]->m_fLineQuantity, 3);
    EXPECT_DOUBLE_EQ(record.m_sourceParts[1]->m_fLineQuantity, 3);
}

TEST_F(PriceEngineWalk, CorePartDetailWithoutAShareIsPlain) {
    CLineItem& line = Only(Priced(P(10), {3}));
    EXPECT_DOUBLE_EQ(line.m_fQuantity, 3);
    EXPECT_DOUBLE_EQ(line.m_fExtPrice, 12);
    EXPECT_EQ(line.m_bCorePartPricing, 0);
}

TEST_F(PriceEngineWalk, MultiplierRoundsByTheListFlags) {
    CLineItem& line = Only(Priced(P(11), {1}));
    EXPECT_DOUBLE_EQ(line.m_fExtPrice, 15);  // 9.99 x 1.5 = 14.985, whole units
}

TEST_F(PriceEngineWalk, TierOfTheTermCount) {
    struct Case {
        uint32_t terms;
        double price;
    };
    const Case cases[] = {{3, 190}, {1, 205}, {4, 207}, {2, 200}, {0, 200}};
    for (const Case& c : cases) {
        CLineItem& line = Only(Priced(P(12), {2}, c.terms << kTermCountShift));
        EXPECT_DOUBLE_EQ(line.m_fExtPrice, c.price) << c.terms;
    }
}

TEST_F(PriceEngineWalk, CostAdjustmentsOfTheQuote) {
    m_cache->LoadPriceList(L"cost2097155.mod", false, kCostList);
    ASSERT_EQ(m_cache->m_costDetails.GetSize(), 1);
    auto* percent = new CQuoteAdjustment;
    percent->m_nPartId = P(6);
    percent->m_fValue = 10;
    percent->m_nFlags = ADJUSTMENT_COST | ADJUSTMENT_PERCENT;
    m_design->m_adjustments.Add(percent);
    Sync();
    ASSERT_EQ(m_cache->m_activeAdjustments.size(), 1u);
    CPriceCost& byPercent = Record(P(6), {2});
    m_cache->PriceWorkRecord(byPercent, false, false, false);
    ASSERT_EQ(byPercent.m_costLines.size(), 1u);
    EXPECT_DOUBLE_EQ(byPercent.m_costLines[0]->m_fExtCost, 90);  // 100 less 10 percent
    EXPECT_DOUBLE_EQ(byPercent.m_priceLines[0]->m_fExtPrice, 6);  // prices stay

    percent->m_nFlags = ADJUSTMENT_COST;
    CPriceCost& perUnit = Record(P(6), {2});
    m_cache->PriceWorkRecord(perUnit, false, false, false);
    EXPECT_DOUBLE_EQ(perUnit.m_costLines[0]->m_fExtCost, 80);  // 100 less 2 x 10
    // Another part's record is left alone; a part without cost details has
    // cost lines flagged as such.
    CPriceCost& other = Record(P(1), {2});
    m_cache->PriceWorkRecord(other, false, false, false);
    ASSERT_EQ(other.m_costLines.size(), 1u);
    EXPECT_DOUBLE_EQ(other.m_costLines[0]->m_fExtCost, 0);
    EXPECT_TRUE(other.m_costLines[0]->m_dwFlags & 0x200);
}

TEST_F(PriceEngineWalk, RelativePriceOfAnotherLine) {
    CPriceCost& relative = Priced(P(13), {1});
    CPriceCost& base = Priced(P(14), {2});
    ASSERT_DOUBLE_EQ(base.m_priceLines[0]->GetNetExtendedPrice(false), 500);
    std::vector<CLineItem*> lines{relative.m_priceLines[0], base.m_priceLines[0]};
    m_cache->ApplyRelativePrices(lines, false, true);
    EXPECT_DOUBLE_EQ(lines[0]->m_fExtPrice, 100);  // 0.2 x 500
    EXPECT_EQ(lines[0]->m_dwFlags & LINEFLAG_CONFIG_ERROR, 0u);
    EXPECT_DOUBLE_EQ(lines[1]->m_fExtPrice, 500);

    // Alone it cannot be priced.
    CPriceCost& alone = Priced(P(13), {1});
    m_cache->ApplyRelativePrices(alone.m_priceLines, false, true);
    EXPECT_TRUE(alone.m_priceLines[0]->m_dwFlags & LINEFLAG_CONFIG_ERROR);
    EXPECT_DOUBLE_EQ(alone.m_priceLines[0]->m_fExtPrice, 0);
    CPart part;
    part.m_nPartId = P(13);
    EXPECT_DOUBLE_EQ(m_cache->GetUnitPrice(part, 0), -1.0);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(PriceEngineWalk, LinesRelativeToEachOtherShowOneBox) {
    std::vector<CLineItem*> lines;
    for (int k : {15, 16, 17}) lines.push_back(Priced(P(k), {1}).m_priceLines.at(0));
    m_cache->ApplyRelativePrices(lines, false, true);
    const MessageBoxRequest box = m_boxes.TakeOne();
    EXPECT_EQ(box.text.ToUtf8(),
              "Price Calculation Error: The relative price for PN could not be calculated because it depends on PN "
              "which is also relatively priced.");
    EXPECT_EQ(box.style & MB_ICONMASK, uint32_t(MB_ICONSTOP));
    for (const CLineItem* line : lines) {
        EXPECT_TRUE(line->m_dwFlags & LINEFLAG_CONFIG_ERROR);
        EXPECT_DOUBLE_EQ(line->m_fExtPrice, line->m_nPartId == P(17) ? 0 : 1);  // no relative amount added
    }
}

TEST_F(PriceEngineWalk, PricesHiddenGiveNothingWithoutASync) {
    m_cache = std::make_unique<CPriceCostCache>();
    theApp.m_pPriceCostCache = m_cache.get();
    SetOptions(0x8);
    CPart part;
    part.m_nPartId = P(6);
    EXPECT_DOUBLE_EQ(m_cache->GetUnitPrice(part, 0), 0);
    EXPECT_DOUBLE_EQ(m_cache->GetPartIdPrice(P(6), 0), 0);
    EXPECT_TRUE(m_cache->m_loadedListIds.empty());
    EXPECT_EQ(m_cache->m_nPriceListVersion, 0);
    SetOptions(0);
    EXPECT_DOUBLE_EQ(m_cache->GetPartIdPrice(P(6), 0), 3);
    EXPECT_EQ(m_cache->m_loadedListIds.size(), 2u);
    EXPECT_DOUBLE_EQ(m_cache->GetPartIdPrice(P(98), 0), 0);  // no detail
}

TEST_F(PriceEngineWalk, CurrenciesAcrossLists) {
    // The files' rate, 978 to 840 at 1.1, reached the deployment.
    ASSERT_EQ(m_deployment.m_exchangeRates.GetSize(), 1);
    const CPriceListDetail* chosen = nullptr;
    CPart cheaperInEuros;
    cheaperInEuros.m_nPartId = P(20);
    EXPECT_DOUBLE_EQ(Best(cheaperInEuros, 1, &chosen), 88);  // 80 x 1.1 against 100
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->m_nListId, kEurList);
    CPart cheaperInDollars;
    cheaperInDollars.m_nPartId = P(21);
    EXPECT_DOUBLE_EQ(Best(cheaperInDollars, 1, &chosen), 100);  // 95 x 1.1 = 104.5
    EXPECT_EQ(chosen->m_nListId, kUsdList);
    // Relative and component details are never converted.
    CPart unconverted;
    unconverted.m_nPartId = P(22);
    EXPECT_DOUBLE_EQ(Best(unconverted, 1, &chosen), 4);
    EXPECT_EQ(chosen->m_dwFlags, 0x10u);

    // Without the rate the euro detail is worth 0 and the lines say why.
    m_deployment.m_exchangeRates.RemoveAll();
    CLineItem& line = Only(Priced(P(20), {1}));
    EXPECT_DOUBLE_EQ(line.m_fExtPrice, 0);
    EXPECT_TRUE(line.m_dwFlags & kNoRate);
    // Unconverted details, and a dollar detail in the quote's own currency,
    // need no rate.
    CLineItem& unconvertedLine = Only(Priced(P(22), {1}));
    EXPECT_DOUBLE_EQ(unconvertedLine.m_fExtPrice, 4);
    EXPECT_EQ(unconvertedLine.m_dwFlags & kNoRate, 0u);
}

TEST_F(PriceEngineWalk, CustomPartsCarryTheirOwnAmounts) {
    m_doc->m_pSystem->m_nCustPartCurr = 978;
    m_deployment.m_exchangeRates.RemoveAll();
    Rate(1, 978, 840, 1.08);  // of the client (id 1)
    CPriceCost& record = Record(30000, {1});
    record.m_sourceParts[0]->m_fPrice = 100;
    record.m_sourceParts[0]->m_fCost = 40;
    m_cache->PriceWorkRecord(record, false, false, false);
    ASSERT_EQ(record.m_priceLines.size(), 1u);
    EXPECT_NEAR(record.m_priceLines[0]->m_fExtPrice, 108, 1e-9);
    ASSERT_EQ(record.m_costLines.size(), 1u);
    EXPECT_NEAR(record.m_costLines[0]->m_fExtCost, 43.2, 1e-9);
    EXPECT_FALSE(record.m_priceLines[0]->m_sourceParts[0].m_bOwned);
    // Two source parts give two lines; in the quote's own currency no rate is needed.
    m_doc->m_pSystem->m_nCustPartCurr = 0;
    CPriceCost& two = Record(30001, {2, 3});
    for (CPart* part : two.m_sourceParts) part->m_fPrice = 10;
    m_cache->PriceWorkRecord(two, true, false, false);
    ASSERT_EQ(two.m_priceLines.size(), 2u);
    EXPECT_DOUBLE_EQ(two.m_priceLines[0]->m_fExtPrice, 20);
    EXPECT_DOUBLE_EQ(two.m_priceLines[1]->m_fExtPrice, 30);
}

TEST_F(PriceEngineWalk, RecordsOfNoQuantityAndOptionalLines) {
    CPriceCost& none = Record(P(6), {0});
    m_cache->PriceWorkRecord(none, false, false, false);
    EXPECT_TRUE(none.m_priceLines.empty());
    EXPECT_TRUE(none.m_costLines.empty());

    m_deployment.m_dwFlags |= DEPLOY_OPTIONAL_AS_ZERO;
    CPriceCost& optional = Record(P(6), {2}, LINEFLAG_OPTIONAL);
    m_cache->PriceWorkRecord(optional, false, false, false);
    ASSERT_EQ(optional.m_priceLines.size(), 1u);
    EXPECT_DOUBLE_EQ(optional.m_priceLines[0]->m_fExtPrice, 0);
    EXPECT_EQ(optional.m_priceLines[0]->m_pPriceDetail->m_nPartId, P(6));
}

TEST_F(PriceEngineWalk, BadRecordsAndLinesEnd) {
    // A record saying less than its parts: the second part's core-part line
    // has no quantity left (and no share to divide by), and the walk moves on
    // rather than take its rest for ever; the design's part keeps its own.
    CPriceCost& record = Record(P(8), {1, 1});
    record.m_fQuantity = 1;
    m_cache->PriceWorkRecord(record, true, false, false);
    ASSERT_EQ(record.m_priceLines.size(), 2u);
    EXPECT_DOUBLE_EQ(record.m_priceLines[0]->m_fQuantity, 1);
    EXPECT_DOUBLE_EQ(record.m_priceLines[1]->m_fQuantity, 0);
    EXPECT_TRUE(std::isfinite(record.m_priceLines[1]->m_fExtPrice));
    EXPECT_DOUBLE_EQ(record.m_sourceParts[1]->m_fLineQuantity, 1);
    EXPECT_TRUE(record.m_priceLines[1]->m_sourceParts[0].m_bOwned);

    // A host-part term over a line of no quantity divides by nothing: that
    // line is passed over and the host part's own price is taken.
    CPriceCost& relative = Record(P(71), {1});
    relative.m_sourceParts[0]->m_nLineHostPartId = P(6);
    m_cache->PriceWorkRecord(relative, true, false, false);
    CLineItem empty;
    empty.m_nPartId = P(6);
    empty.m_fExtPrice = 10;
    m_cache->ApplyRelativePrices(std::vector<CLineItem*>{relative.m_priceLines.at(0), &empty}, false, true);
    EXPECT_DOUBLE_EQ(relative.m_priceLines[0]->m_fExtPrice, 3);
}

TEST_F(PriceEngineWalk, PartIdFourIsFactoryIntegration) {
    CLineItem& line = Only(Priced(PARTID_NO_FILE, {1}));
    EXPECT_EQ(line.m_strPartNumber, L"#0D1");
    EXPECT_EQ(line.m_strDescription, L"Factory Integrated");
}

// The nginx road: the same lists fetched from the deployment server.
class PriceEngineNginx : public EngineFixture {
protected:
    static void SetUpTestSuite() {
        s_nginx = new NginxServer();
        for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("pricing/engine")))
            s_nginx->Put(entry.path().filename().string(), ReadFileBytes(entry.path().string()));
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        s_nginx = nullptr;
    }
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(s_nginx->Ok()) << s_nginx->Error();
        m_env = std::make_unique<ProxyEnvGuard>();
        CopyText(theApp.m_szDeployUrl, 256, s_nginx->UrlB("auth"));
        CopyText(theApp.m_szDeployUser, 64, NginxServer::kUserB);
        CopyText(theApp.m_szDeployPassword, 64, NginxServer::kPasswordB);
    }
    void TearDown() override {
        EngineFixture::TearDown();
        m_env.reset();
    }
    static NginxServer* s_nginx;
    std::unique_ptr<ProxyEnvGuard> m_env;
};

NginxServer* PriceEngineNginx::s_nginx = nullptr;

TEST_F(PriceEngineNginx, UnitPricesFromTheServersLists) {
    // The first price syncs the quote's lists from the server.
    EXPECT_DOUBLE_EQ(m_cache->GetPartIdPrice(P(20), 0), 88);
    EXPECT_DOUBLE_EQ(m_cache->GetPartIdPrice(P(1), 0), 8);
    EXPECT_DOUBLE_EQ(m_cache->GetPartIdPrice(P(11), 0), 15);
    EXPECT_EQ(m_cache->m_loadedListIds, (std::vector<int32_t>{kUsdList, kEurList}));
    const int version = m_cache->m_nPriceListVersion;
    EXPECT_DOUBLE_EQ(m_cache->GetPartIdPrice(P(6), 0), 3);
    EXPECT_EQ(m_cache->m_nPriceListVersion, version);  // nothing changed, nothing fetched
    // Dropping the euro list leaves the dollar price.
    m_design->m_priceListIds = {kUsdList};
    EXPECT_DOUBLE_EQ(m_cache->GetPartIdPrice(P(20), 0), 100);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

}  // namespace
