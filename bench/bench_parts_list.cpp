// The configuration search of the parts-list build over lists of 4, 8, 16 and
// 32 parts of a generated base product (one four-option list property per
// listed part), each against one evaluation step on the same instance (a
// property change applied as the search applies it, then the quote lines
// taken as it takes them). Per size: the evaluations made and the search over
// one step; row_ratio is the time per row at 32 over that at 4.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "catalog/Part.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/ProductSubPart.h"
#include "catalog/Property.h"
#include "control/HalcyrinApp.h"
#include "platform/base/String.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/VoklaDoc.h"
#include "rules/DiscoverySupport.h"
#include "rules/ProductSubPartRule.h"
#include "rules/RuleLogic.h"

namespace {

constexpr int32_t kFirstProduct = 0x200700;
constexpr int32_t kFirstPart = 0x200800;
constexpr int kOptions = 4;
constexpr int kSizes[] = {4, 8, 16, 32};

int32_t PartOf(int row, int option) { return kFirstPart + row * kOptions + option; }

// A product with one list per row; option k of list i names part (i, k),
// which a sub-part rule makes a part line while the option is chosen.
CProduct* MakeProduct(CProductSpecSet& store, int32_t productId, int rows) {
    auto* product = new CProduct();
    product->m_nProductId = productId;
    product->m_nModelVer = 1;
    product->m_strBVLabel = L"Base";
    for (int i = 0; i < rows; ++i) {
        auto* list = new CProperty();
        list->m_nProductId = productId;
        list->m_nModelVer = 1;
        list->m_nPropertyId = 10 + i;
        list->m_nDataType = PROPTYPE_LIST;
        list->m_strLabel = FormatString(L"List %d", i);
        CTypedPtrArray<CPropertyOption> options;
        for (int k = 0; k < kOptions; ++k) {
            auto* option = new CPropertyOption();
            option->m_nOptionId = k + 1;
            option->m_nPartId = PartOf(i, k);
            option->m_strLabel = FormatString(L"Option %d", k + 1);
            options.Add(option);
            auto* part = new CPart();
            part->m_nPartId = PartOf(i, k);
            part->m_strPartNumber = FormatString(L"BP-%d-%d", i, k);
            store.m_parts.Add(part);
            // The option's part becomes a part line of the item while it is chosen.
            auto* subPart = new CProductSubPart();
            subPart->m_nPartId = PartOf(i, k);
            subPart->m_fQtyDef = 0;
            auto* rule = new CProductSubPartRule();
            rule->m_nRuleId = i * kOptions + k + 1;
            rule->m_nPartId = subPart->m_nPartId;
            rule->m_strCondition = FormatString(L"$PROP%d$=\"Option %d\"", 10 + i, k + 1);
            rule->m_strEffect = L"1";
            subPart->m_rules.Add(rule);
            product->m_subParts.Add(subPart);
        }
        list->m_options = std::move(options);
        product->m_properties.Add(list);
    }
    store.m_products.Add(product);
    store.CompleteProduct(product);
    return product;
}

struct Figures {
    int evaluations = 0;
    double coverage = 0;
    double searchNs = 0;
    double stepNs = 0;
};

Figures Measure(CProductSpecSet& store, int rows) {
    const int32_t productId = kFirstProduct + rows;
    CProduct* product = MakeProduct(store, productId, rows);
    Figures figures;
    constexpr int kRounds = 3;
    std::vector<double> searches, steps;
    for (int round = 0; round < kRounds; ++round) {
        CSite site;
        site.m_dwFlags |= SITEFLAG_NO_NOTIFICATIONS;
        CSiteDesignSet* set = site.m_pDesignSet;
        auto* item = new CEquipment(set, product, 1, nullptr);
        set->m_equipment.Add(item);
        CDiscoverySupport support;
        support.m_pDesignSet = set;
        support.m_pTop = item;
        // The rows ask for the last option of every list.
        for (int i = 0; i < rows; ++i)
            AddDiscoveryItem(support.m_root.m_children, PartOf(i, kOptions - 1), FormatString(L"BP-%d-%d", i, kOptions - 1),
                             DISCOVERY_OPEN, false, false, 1);
        const auto start = std::chrono::steady_clock::now();
        support.Search(item, nullptr, support.m_root.m_children, 1, 1.0);
        searches.push_back(Seconds(start) * 1e9);
        figures.evaluations = support.m_nEvaluations;
        figures.coverage = support.m_fBestCoverage;
        // One step: a list changed and applied, then the lines.
        CProperty* first = item->FindProperty(10);
        int turn = 0;
        steps.push_back(NanosecondsPerCall(
            [&] {
                first->SetValue(FormatString(L"%d", 1 + turn++ % kOptions), true, 0, item);
                set->ApplyPropertyChange(item, first, nullptr, 0x210000);
                benchmark::DoNotOptimize(set->GetLineItems(LINEITEMS_COPIES | LINEITEMS_INVALIDATE));
            },
            20));
        theApp.m_ruleLogic.SetContext(nullptr);
    }
    std::sort(searches.begin(), searches.end());
    std::sort(steps.begin(), steps.end());
    figures.searchNs = searches[kRounds / 2];
    figures.stepNs = steps[kRounds / 2];
    return figures;
}

void BM_PartsListSearch(benchmark::State& state) {
    auto store = std::make_unique<CProductSpecSet>();
    store->m_bSignalsLoaded = store->m_bCableTypesLoaded = store->m_bConnectorsLoaded = 1;
    theApp.m_pProductSpecSet = store.get();
    auto doc = std::make_unique<CVoklaDoc>();
    if (doc->m_pSystem == nullptr) doc->m_pSystem = new CSystem;
    theApp.m_pDoc = doc.get();
    std::vector<Figures> figures;
    for (auto _ : state) {
        figures.clear();
        for (int rows : kSizes) figures.push_back(Measure(*store, rows));
        store->m_products.RemoveAll();
        store->m_parts.RemoveAll();
    }
    for (size_t i = 0; i < figures.size(); ++i) {
        const std::string size = std::to_string(kSizes[i]);
        state.counters["evaluations_" + size] = figures[i].evaluations;
        state.counters["coverage_" + size] = figures[i].coverage;
        state.counters["steps_" + size] = figures[i].searchNs / figures[i].stepNs;
    }
    const double perRowSmall = figures.front().searchNs / figures.front().stepNs / kSizes[0];
    const double perRowLarge = figures.back().searchNs / figures.back().stepNs / kSizes[3];
    state.counters["row_ratio"] = perRowLarge / perRowSmall;
    theApp.m_pDoc = nullptr;
    theApp.m_pProductSpecSet = nullptr;
}

}  // namespace

BENCHMARK(BM_PartsListSearch)->Iterations(1);

BENCHMARK_MAIN();
