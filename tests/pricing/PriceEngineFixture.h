#pragma once
// The price engine over the engine's fixture lists (tests/data/pricing/engine,
// read through the real loader from file:// or from the loopback nginx), a
// catalog store with the equip_store products as items, a deployment and a
// signed-in user, and a document whose quote names the lists.

#include <gtest/gtest.h>

#include <cwchar>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalog/Part.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "platform/base/Settings.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "pricing/PriceCost.h"
#include "pricing/PriceCostCache.h"
#include "pricing/PriceList.h"
#include "project/System.h"
#include "support/CatalogFixture.h"
#include "support/NetTestServers.h"
#include "support/Support.h"

namespace enginetest {

constexpr int32_t kUsdList = 2097153;   // manufacturer 1, list 1, dollars
constexpr int32_t kEurList = 2097154;   // list 2, euros
constexpr int32_t kCostList = 2097155;  // cost2097155.mod, loaded as costs
constexpr int32_t kSwitch = 2097153;    // equip_store products
constexpr int32_t kRack = 2097154;
constexpr int32_t kPlugin = 2097155;

// The engine fixture's part ids.
constexpr int32_t P(int k) { return 2097300 + k; }

inline const testsupport::FixtureCatalog kCatalog{"project/equip_store", "part_2000xx.mod", {9, 13, kSwitch, kRack, kPlugin}};

inline void CopyText(wchar_t* buffer, size_t capacity, const std::string& text) {
    std::wcsncpy(buffer, CString(text).GetString(), capacity - 1);
    buffer[capacity - 1] = 0;
}

class EngineFixture : public testsupport::SiteFixture<testsupport::CatalogFixture> {
protected:
    EngineFixture() : SiteFixture(kCatalog) {}

    void SetUp() override {
        SiteFixture::SetUp();
        OpenDocument();
        UseSite(new CSite);
        m_site->m_nSiteId = 1;
        theApp.m_pDeployment = &m_deployment;
        m_doc->m_pSystem = new CSystem;
        m_design = new CDesignEffort;
        m_design->m_nCurrency = 840;
        m_design->m_priceListIds = {kUsdList, kEurList};
        m_doc->m_designs.Add(m_design);
        m_doc->m_pCurrentDesign = m_design;
        // Local files are read only inside the data folder.
        SetSettingOverride(L"DATA_ROOT", CString(testsupport::TestDataPath("")));
        CopyText(theApp.m_szDeployUrl, 256, "file://" + testsupport::TestDataPath("pricing/engine"));
        ASSERT_TRUE(theApp.m_internet.OpenSession());
        m_cache = std::make_unique<CPriceCostCache>();
        theApp.m_pPriceCostCache = m_cache.get();
        AddCatalogParts();
    }
    void TearDown() override {
        for (auto& record : m_records) {
            for (CLineItem* line : record->m_priceLines) delete line;
            for (CLineItem* line : record->m_costLines) delete line;
        }
        m_records.clear();
        theApp.m_pPriceCostCache = nullptr;
        m_cache.reset();
        m_sources.clear();
        CloseDocument();
        theApp.m_pDeployment = nullptr;
        ClearSettingOverride(L"DATA_ROOT");
        SiteFixture::TearDown();
    }

    // The quote's lists, loaded as the engine loads them.
    void Sync() { m_cache->SyncPriceLists(m_design->m_priceListIds); }

    // A catalog part the store knows.
    CPart* CatalogPart(int32_t id, const wchar_t* number, const wchar_t* description = L"") {
        auto* part = new CPart;
        part->m_nPartId = id;
        part->m_strPartNumber = number;
        part->m_strDescription = description;
        part->m_nManufacturerId = 1;
        m_store->m_parts.Add(part);
        return part;
    }
    static void AddMember(CPart* bundle, int32_t partId, int32_t quantity, int32_t flags = 0) {
        auto* member = new CPartMember;
        member->m_nPartId = partId;
        member->m_nQuantity = quantity;
        member->m_nFlags = flags;
        bundle->m_members.Add(member);
    }
    void AddCatalogParts() {
        CPart* service = CatalogPart(P(9), L"SVC-4", L"Service per four ports");
        service->m_nTechTypeId = 4;
        service->m_nProductTypeId = 5;
        service->m_nManufacturerId = 0;  // named "Unknown"
        CatalogPart(P(41), L"CORE-7");
        CatalogPart(P(43), L"MEMBER-9");
        CPart* coreBundle = CatalogPart(P(40), L"WITH-CORE");
        coreBundle->m_nCorePartId = P(41);
        coreBundle->m_fCorePartQty = 2;
        CPart* bundle = CatalogPart(P(42), L"BUNDLE");
        AddMember(bundle, P(41), 3);
        AddMember(bundle, P(43), 1, 0x10);  // left out of the value
        AddMember(bundle, 1000, 5);         // the catalog does not know it
        // Core parts of each other, and a bundle that lists itself.
        CatalogPart(P(44), L"LOOP-A")->m_nCorePartId = P(45);
        CatalogPart(P(45), L"LOOP-B")->m_nCorePartId = P(44);
        m_store->GetPart(P(44))->m_fCorePartQty = m_store->GetPart(P(45))->m_fCorePartQty = 1;
        AddMember(CatalogPart(P(46), L"SELF"), P(46), 2);
        // A bundle whose member is searched without core-part pricing.
        CPart* notCore = CatalogPart(P(64), L"NOT-CORE");
        notCore->m_dwPartFlags = PARTFLAG_NOT_CATALOG;
        AddMember(CatalogPart(P(60), L"CORE-BUNDLE"), P(64), 1);
        CatalogPart(P(62), L"COUNTED");
        // Parts that price others by shares.
        CatalogPart(P(24), L"SVC-A");
        CatalogPart(P(61), L"SVC-B");
    }

    // A source part of the quote with its line quantity, kept by the fixture.
    CPart* Source(int32_t partId, double quantity, const wchar_t* number = L"PN") {
        m_sources.push_back(std::make_unique<CPart>());
        CPart* part = m_sources.back().get();
        part->m_nPartId = partId;
        part->m_strPartNumber = number;
        part->m_strDescription = L"source";
        part->m_fLineQuantity = quantity;
        part->m_nLineSiteId = m_site->m_nSiteId;
        return part;
    }
    // A work record of source parts of these quantities; its lines are
    // deleted with the fixture.
    CPriceCost& Record(int32_t partId, std::vector<double> quantities, uint32_t flags = 0) {
        m_records.push_back(std::make_unique<CPriceCost>(partId, 0, flags));
        CPriceCost& record = *m_records.back();
        for (double quantity : quantities) {
            CPart* part = Source(partId, quantity);
            part->m_dwLineFlags = flags;
            record.AddSourcePart(part);
        }
        return record;
    }
    CPriceCost& Priced(int32_t partId, std::vector<double> quantities, uint32_t flags = 0) {
        CPriceCost& record = Record(partId, std::move(quantities), flags);
        m_cache->PriceWorkRecord(record, true, false, false);
        return record;
    }
    // The best value of a part alone on a record of its quantity.
    double Best(const CPart& part, double quantity, const CPriceListDetail** chosen = nullptr, uint32_t flags = 0) {
        CPriceCost& record = *m_records.emplace_back(std::make_unique<CPriceCost>(part.m_nPartId, 0, flags));
        record.m_fQuantity = quantity;
        const CPriceListDetail* detail = nullptr;
        const double value = m_cache->FindBestDetail(record, part, true, detail);
        if (chosen) *chosen = detail;
        return value;
    }
    CExchangeRate* Rate(int32_t source, int32_t from, int32_t to, double value) {
        auto* rate = new CExchangeRate;
        rate->m_nSourceId = source;
        rate->m_nCurrFrom = from;
        rate->m_nCurrTo = to;
        rate->m_fRate = value;
        m_deployment.m_exchangeRates.Add(rate);
        return rate;
    }

    testsupport::MessageBoxRecorder m_boxes;
    CDeployment m_deployment;
    CDesignEffort* m_design = nullptr;
    std::unique_ptr<CPriceCostCache> m_cache;
    std::deque<std::unique_ptr<CPart>> m_sources;
    std::deque<std::unique_ptr<CPriceCost>> m_records;
};

}  // namespace enginetest
