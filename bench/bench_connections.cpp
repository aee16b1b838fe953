// Connection upkeep at scale: pruning, building the functional view and the
// design re-check over chains switch - patch panel - switch, N = 1,000 chains
// against 10 N in the same run (scale_ratio = time(10 N) / time(N); linear
// would be 10).

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "BenchCatalog.h"
#include "BenchTiming.h"
#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "platform/base/String.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/EquipmentConstants.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/VoklaDoc.h"

namespace {

constexpr int32_t kSwitchId = 901;
constexpr int32_t kPanelId = 902;
constexpr int kChains = 1000;

CProduct* MakeProduct(int32_t id, bool panel) {
    auto* product = new CProduct();
    product->m_nProductId = id;
    product->m_nModelVer = 1;
    product->m_strBVLabel = panel ? L"Panel" : L"Switch";
    if (panel) product->m_dwProdFlag = PRODFLAG_PASS_THROUGH;
    product->m_ports.Add(MakeBenchPort(id, 1, L"P", 0, panel ? 2 : 0));
    product->m_ports.Add(MakeBenchPort(id, 2, L"P", 0, panel ? 1 : 0));
    return product;
}

// chains × (switch - panel - switch), every connection linked to its ports.
struct Design {
    std::unique_ptr<CSite> site = std::make_unique<CSite>();
    Design(CProduct* switchModel, CProduct* panelModel, int chains) {
        CSiteDesignSet* set = site->m_pDesignSet;
        int32_t id = 0;
        int32_t connectionId = 0;
        auto link = [&](CEquipment* a, int32_t portA, CEquipment* b, int32_t portB) {
            auto* connection = new CConnection(set);
            connection->m_nConnectionId = ++connectionId;
            connection->m_nEquipIdA = a->m_nEquipmentId;
            connection->m_nPortIdA = portA;
            connection->m_nEquipIdB = b->m_nEquipmentId;
            connection->m_nPortIdB = portB;
            set->m_connections.Add(connection);
            connection->Relink(set, false);
        };
        for (int c = 0; c < chains; ++c) {
            auto* x = new CEquipment(set, switchModel, ++id, nullptr);
            auto* p = new CEquipment(set, panelModel, ++id, nullptr);
            auto* y = new CEquipment(set, switchModel, ++id, nullptr);
            set->m_equipment.Add(x);
            set->m_equipment.Add(p);
            set->m_equipment.Add(y);
            link(x, 1, p, 1);
            link(p, 2, y, 1);
        }
    }
    CSiteDesignSet& Set() { return *site->m_pDesignSet; }
};

// Both sizes are timed from cold caches: the large design's items do not fit
// in any cache while the small one's would, which would measure the memory
// hierarchy rather than the passes.
double ColdNanoseconds(const std::function<void()>& f, int calls) {
    static std::vector<char> flush(96u << 20, 1);
    double total = 0;
    for (int i = 0; i < calls; ++i) {
        long sum = 0;
        for (size_t k = 0; k < flush.size(); k += 64) sum += flush[k]++;
        benchmark::DoNotOptimize(sum);
        total += NanosecondsPerCall(f, 1);
    }
    return total / calls;
}

// The three upkeep passes once over the design.
void Upkeep(Design& design) {
    CSiteDesignSet& set = design.Set();
    set.RemoveDanglingConnections();
    set.m_connections.Invalidate();
    benchmark::DoNotOptimize(set.m_connections.GetSize(false));
    set.CheckConnectionIssues(nullptr, 0);
}

void BM_ConnectionUpkeep(benchmark::State& state) {
    auto store = std::make_unique<CProductSpecSet>();
    store->m_bSignalsLoaded = store->m_bCableTypesLoaded = store->m_bConnectorsLoaded = 1;
    theApp.m_pProductSpecSet = store.get();
    auto doc = std::make_unique<CVoklaDoc>();
    if (doc->m_pSystem == nullptr) doc->m_pSystem = new CSystem;
    doc->m_pSystem->m_dwFlags |= SYSTEMFLAG_FUNCTIONAL_VIEW;
    theApp.m_pDoc = doc.get();
    static CProduct* switchModel = MakeProduct(kSwitchId, false);
    static CProduct* panelModel = MakeProduct(kPanelId, true);
    {
        Design small(switchModel, panelModel, kChains);
        Design large(switchModel, panelModel, 10 * kChains);
        auto upkeepSmall = [&] { Upkeep(small); };
        auto upkeepLarge = [&] { Upkeep(large); };
        upkeepSmall();
        upkeepLarge();
        for (auto _ : state) upkeepLarge();
        const double smallNs = ColdNanoseconds(upkeepSmall, 10);
        const double largeNs = ColdNanoseconds(upkeepLarge, 4);
        state.counters["connections_large"] = large.Set().m_connections.GetSize(true);
        state.counters["view_large"] = large.Set().m_connections.GetSize(false);
        state.counters["scale_ratio"] = largeNs / smallNs;
        // Each pass alone, to see which one grows.
        auto pass = [](Design& design, int which) {
            CSiteDesignSet& set = design.Set();
            if (which == 0) set.RemoveDanglingConnections();
            if (which == 1) {
                set.m_connections.Invalidate();
                benchmark::DoNotOptimize(set.m_connections.GetSize(false));
            }
            if (which == 2) set.CheckConnectionIssues(nullptr, 0);
        };
        const char* names[] = {"prune_ratio", "view_ratio", "recheck_ratio"};
        for (int which = 0; which < 3; ++which) {
            state.counters[names[which]] = ColdNanoseconds([&] { pass(large, which); }, 4) /
                                           ColdNanoseconds([&] { pass(small, which); }, 10);
        }
    }
    theApp.m_pDoc = nullptr;
    theApp.m_pProductSpecSet = nullptr;
}

}  // namespace

BENCHMARK(BM_ConnectionUpkeep)->Iterations(3);

BENCHMARK_MAIN();
