// The price engine over the sample's catalog and price lists: every sample
// part's unit price, and the callers that price parts by id (the selector's
// price range, $COUNT( summing prices, the part-number price suffix).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "catalog/ProductStore.h"
#include "catalog/SelectorEntry.h"
#include "catalog/StoreTestUtil.h"
#include "foundation/Deployment.h"
#include "pricing/DesignEffort.h"
#include "pricing/PriceCostCache.h"
#include "project/EquipmentPart.h"
#include "rules/MetaDataManager.h"
#include "rules/RuleLogic.h"
#include "support/CatalogFixture.h"
#include "support/Support.h"

namespace {

const std::string kSample = HALCYRIN_SAMPLE_DATA;
constexpr int32_t kSwitch24 = 2097217;  // KS-2024, 1495 in list 1
constexpr int32_t kCord = 2097266;      // KX-CORD, 12 in list 1, 10 euros in list 2
constexpr int32_t kRouter = 2097219;    // KR-310, 1150

class PriceEngineSample : public testsupport::SiteFixture<storetest::StoreFixture> {
protected:
    void SetUp() override {
        SiteFixture::SetUp();
        // The build's data root is the sample.
        ClearSettingOverride(L"DATA_ROOT");
        storetest::CopyText(theApp.m_szDeployUrl, 256, "file://" + kSample + "/deploy");
        testsupport::SkipPhysicalLayer(*m_store);
        ASSERT_TRUE(testsupport::LoadPartBlock(*m_store, kSample + "/cache/part/part_2000xx.mod"));
        theApp.m_pDeployment = &m_deployment;
        OpenDocument();
        auto* site = new CSite;
        site->m_nSiteId = 1;
        UseSite(site);
        m_design = new CDesignEffort;
        m_design->m_nCurrency = 840;
        m_design->m_priceListIds = {2097153, 2097154};
        m_doc->m_designs.Add(m_design);
        m_doc->m_pCurrentDesign = m_design;
        m_cache = std::make_unique<CPriceCostCache>();
        theApp.m_pPriceCostCache = m_cache.get();
    }
    void TearDown() override {
        theApp.m_ruleLogic.SetContext(nullptr);
        theApp.m_pPriceCostCache = nullptr;
        m_cache.reset();
        CloseDocument();
        theApp.m_pDeployment = nullptr;
        SiteFixture::TearDown();
    }

    testsupport::MessageBoxRecorder m_boxes;
    CDeployment m_deployment;
    CDesignEffort* m_design = nullptr;
    std::unique_ptr<CPriceCostCache> m_cache;
};

TEST_F(PriceEngineSample, EverySamplePartsUnitPrice) {
    // List 1's price, or list 2's in euros at 1.087 where that is lower (only
    // the cord); KS-2048 is 3290 x 0.85 rounded to whole dollars, the bundle
    // the sum of its members, the placeholder part 0. Parts no list names give 0.
    const std::map<int32_t, double> prices = {
        {2097217, 1495}, {2097218, 2797}, {2097219, 1150}, {2097220, 1650}, {2097221, 420},  {2097222, 3200},
        {2097223, 1800}, {2097224, 1400}, {2097225, 2400}, {2097226, 395},  {2097227, 745},  {2097228, 180},
        {2097232, 95},   {2097233, 210},  {2097234, 240},  {2097235, 0},    {2097236, 1645}, {2097248, 149},
        {2097249, 299},  {2097250, 59},   {2097264, 25},   {2097265, 35},   {2097266, 10.87}, {2097267, 18},
        {2097280, 140},  {2097296, 2645}, {2097312, 6},    {2097313, 8},    {2097314, 14},   {2097315, 19},
        {2097316, 39},
        {2098160, 1890}, {2098161, 2290}, {2098162, 2590}, {2098163, 2990}, {2098168, 25},
    };
    ASSERT_EQ(m_store->m_parts.GetSize(), 49);  // with the wizard model's KW-LIST, which no list prices
    for (const CPart* part : m_store->m_parts) {
        const auto it = prices.find(part->m_nPartId);
        const double expected = it == prices.end() ? 0 : it->second;
        EXPECT_NEAR(m_cache->GetUnitPrice(*part, 0), expected, 1e-9) << part->m_strPartNumber.ToUtf8();
    }
    EXPECT_EQ(m_cache->m_loadedListIds.size(), 2u);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(PriceEngineSample, SelectorPriceRange) {
    CSelectorEntry entry;
    entry.m_strParts = L"2097217|2097266|2097229";  // the last has no price
    EXPECT_EQ(entry.GetPriceRangeText(840).ToUtf8(), "$10.87 - $1,495.00");
    entry.m_nFlags = SELECTORENTRY_PRICE_SUM;
    EXPECT_EQ(entry.GetPriceRangeText(840).ToUtf8(), "$1,505.87");
}

TEST_F(PriceEngineSample, CountSumsPartPrices) {
    // An item of a sample product (its quantity multiplier is 1).
    ASSERT_TRUE(testsupport::LoadProductFile(*m_store, kSample + "/cache/prod/prod2097153_1.mod"));
    CEquipment* item = Place(2097153, 1);
    for (const auto& [partId, quantity] : {std::pair{kSwitch24, 2.0}, {kCord, 3.0}}) {
        auto* line = new CEquipmentPart;
        line->m_nPartId = partId;
        line->m_fQuantity = quantity;
        item->m_partLines.Add(line);
    }
    const CString list = CString(L"\x1e") + std::to_wstring(kSwitch24).c_str() + L"\x1e\x1e" +
                         std::to_wstring(kCord).c_str() + L"\x1e";
    const CString count = CString(L"$COUNT(262177\u00a6") + list + L")$";  // prices, part list, the item
    EXPECT_EQ(theApp.m_ruleLogic.EvaluateToText(count, item, 0, false, false).ToUtf8(), "3022.610000");

}

TEST_F(PriceEngineSample, PartNumberPriceSuffix) {
    EXPECT_EQ(FormatPartNumberPriceSuffix(kRouter, true, true).ToUtf8(),
              CString(L"   [\u00a0KR-310\u00a0\u00a0\u00a0$1,150\u00a0]").ToUtf8());
    EXPECT_EQ(FormatPartNumberPriceSuffix(2097229, true, true).ToUtf8(),
              CString(L"   [\u00a0KS-SEL\u00a0]").ToUtf8());  // no price, no price part
}

}  // namespace
