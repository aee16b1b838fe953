// The design-wide consumable evaluation of 200 suppliers with four plugged
// consumers each (one resource kind), against evaluating the same amount-rule
// texts on the same items (consumables_ratio: the cost beyond the rules).

#include <benchmark/benchmark.h>

#include <memory>

#include "BenchCatalog.h"
#include "BenchTiming.h"
#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "rules/Consumable.h"
#include "rules/RuleLogic.h"

namespace {

// The suppliers' pools, the consumers' pools and the design pool all carry this kind and pool id
// 1.
constexpr int32_t kKind = 2;
constexpr int32_t kSupplierId = 901;
constexpr int32_t kConsumerId = 902;
constexpr int kSuppliers = 200;
constexpr int kConsumersEach = 4;

CConsumableRule* MakeRule(int32_t flags, const wchar_t* effect, double valMax) {
    auto* rule = new CConsumableRule;
    rule->m_nFlags = flags;
    rule->m_strEffect = effect;
    rule->m_fValMax = valMax;
    return rule;
}

CProduct* MakeProduct(bool supplier) {
    auto* product = new CProduct();
    product->m_nProductId = supplier ? kSupplierId : kConsumerId;
    product->m_nModelVer = 1;
    product->m_strBVLabel = supplier ? L"Supplier" : L"Consumer";
    auto* pool = new CConsumable;
    pool->m_nConId = kKind;
    pool->m_nPoolId = 1;
    if (supplier) {
        // Port ids 1 to 4, one slot for each consumer that the benchmark plugs in.
        for (int32_t p = 1; p <= kConsumersEach; ++p)
            product->m_ports.Add(MakeBenchPort(kSupplierId, p, L"Slot", PORTFLAG_SLOT));
        // The amount rule has to stay first in the pool, because the reference evaluates
        // m_rules[0]. This text comes to 28.
        pool->m_rules.Add(MakeRule(0, L"(10*3)-2", 0));
        // The range is fixed text and does not follow kConsumersEach, so a change to one needs a
        // change to the other.
        pool->m_rules.Add(MakeRule(CONSUMABLERULE_SUPPLY, L"1-4,", 10));
    } else {
        product->m_ports.Add(MakeBenchPort(kConsumerId, 1, L"Edge", PORTFLAG_SLOT));
        // Comes to -7, so four consumers together come to -28, the exact counterpart of one
        // supplier's 28.
        pool->m_rules.Add(MakeRule(0, L"0-(3+4)", 0));
        pool->m_rules.Add(MakeRule(CONSUMABLERULE_DRAW, L"1,", 100));
    }
    product->m_consumables.Add(pool);
    return product;
}

void BM_ApplyConsumableRules(benchmark::State& state) {
    auto store = std::make_unique<CProductSpecSet>();
    store->m_bSignalsLoaded = store->m_bCableTypesLoaded = store->m_bConnectorsLoaded = 1;
    CProduct* supplierModel = MakeProduct(true);
    CProduct* consumerModel = MakeProduct(false);
    store->m_products.Add(supplierModel);
    store->m_products.Add(consumerModel);
    auto* designPool = new CConsumable;
    designPool->m_nConId = kKind;
    designPool->m_nPoolId = 1;
    designPool->m_nFlags = CONSUMABLE_DESIGN_POOL | CONSUMABLE_SHOW_AMOUNT;
    designPool->m_strDescription = L"Need";
    store->m_designConsumables.Add(designPool);
    // Set before the site is built and cleared only after the inner block has destroyed it, so the
    // store can be reached through theApp for the whole life of the equipment.
    theApp.m_pProductSpecSet = store.get();
    {
        CSite site;
        site.m_nSiteId = 1;
        CSiteDesignSet* set = site.m_pDesignSet;
        int32_t id = 1;
        for (int s = 0; s < kSuppliers; ++s) {
            auto* supplier = new CEquipment(set, supplierModel, id++, nullptr);
            set->m_equipment.Add(supplier);
            for (int c = 0; c < kConsumersEach; ++c) {
                // Ids run on through each group: supplier 1 has consumers 2 to 5, the next
                // supplier is 6, and the design ends with 1,000 items.
                auto* consumer = new CEquipment(set, consumerModel, id++, supplier);
                // The plug-in list and the slot link are two separate records of the same
                // plugging, both made here. The reference reaches the consumers through m_plugins.
                supplier->m_plugins.Add(consumer);
                CEquipment::LinkSlot(supplier->m_ports[c], consumer, consumer->m_ports[0], 1);
            }
        }
        auto evaluate = [&] { set->ApplyConsumableRules(0); };
        // The reference: the same amount texts on the same items.
        auto amounts = [&] {
            // One call evaluates 200 + 800 = 1,000 texts, without any work on pools or links,
            // which is what the ratio sets apart.
            for (CEquipment* supplier : set->m_equipment) {
                benchmark::DoNotOptimize(
                    theApp.m_ruleLogic.EvaluateToText(supplierModel->m_consumables[0]->m_rules[0]->m_strEffect,
                                                      supplier, 0, false, false));
                for (CEquipment* consumer : supplier->m_plugins)
                    benchmark::DoNotOptimize(
                        theApp.m_ruleLogic.EvaluateToText(consumerModel->m_consumables[0]->m_rules[0]->m_strEffect,
                                                          consumer, 0, false, false));
            }
        };
        // One untimed call of each keeps first-use costs out of the figures.
        evaluate();
        amounts();
        for (auto _ : state) evaluate();
        // The benchmark loop runs only the evaluation, so both sides are timed again here, over 20
        // calls each, to get comparable means.
        const double evaluateNs = NanosecondsPerCall(evaluate, 20);
        const double amountsNs = NanosecondsPerCall(amounts, 20);
        state.counters["short_pools"] = set->m_issues.GetSize();
        state.counters["consumables_ratio"] = evaluateNs / amountsNs;
        // The rule logic belongs to theApp and outlives the site, so its context is cleared while
        // the items it was given still exist.
        theApp.m_ruleLogic.SetContext(nullptr);
    }
    theApp.m_pProductSpecSet = nullptr;
}

}  // namespace

BENCHMARK(BM_ApplyConsumableRules)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
