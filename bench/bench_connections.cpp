// Connection upkeep at scale over chains switch - patch panel - switch,
// N = 1,000 chains against 10 N in the same run: pruning with nothing to do
// and with everything to remove, building the functional view, the design
// re-check and re-linking. Each pass is timed alone from cold caches;
// <pass>_ratio = time(10 N) / time(N), the median of paired rounds (linear
// would be 10); scale_ratio is the largest of them.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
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
        for (int c = 0; c < chains; ++c) {
            set->m_equipment.Add(new CEquipment(set, switchModel, ++id, nullptr));
            set->m_equipment.Add(new CEquipment(set, panelModel, ++id, nullptr));
            set->m_equipment.Add(new CEquipment(set, switchModel, ++id, nullptr));
        }
        Connect();
    }
    // The chains' connections, linked as a load links them: the items looked up by id once.
    void Connect() {
        CSiteDesignSet* set = site->m_pDesignSet;
        CTopLevelItems items(*set);
        int32_t connectionId = 0;
        auto link = [&](int32_t a, int32_t portA, int32_t b, int32_t portB) {
            auto* connection = new CConnection(set);
            connection->m_nConnectionId = ++connectionId;
            connection->m_nEquipIdA = a;
            connection->m_nPortIdA = portA;
            connection->m_nEquipIdB = b;
            connection->m_nPortIdB = portB;
            set->m_connections.Add(connection);
            connection->Relink(set, false, &items);
        };
        for (int32_t x = 1; x < set->m_equipment.GetSize(); x += 3) {
            link(x, 1, x + 1, 1);
            link(x + 1, 2, x + 2, 1);
        }
    }
    CSiteDesignSet& Set() { return *site->m_pDesignSet; }
};

// Both sizes are timed from cold caches: the large design's items do not fit
// in any cache while the small one's would, which would measure the memory
// hierarchy rather than the passes.
double ColdNanoseconds(const std::function<void()>& f) {
    static std::vector<char> flush(96u << 20, 1);
    long sum = 0;
    for (size_t k = 0; k < flush.size(); k += 64) sum += flush[k]++;
    benchmark::DoNotOptimize(sum);
    return NanosecondsPerCall(f, 1);
}

// One upkeep pass over the design. Pruning everything first marks every
// connection's end A to be chosen again; with no traffic known, no port is
// found and every connection goes.
enum class Pass { Prune, View, Recheck, Relink, PruneAll };

void Prepare(Design& design, Pass pass) {
    if (pass != Pass::PruneAll) return;
    CSiteDesignSet& set = design.Set();
    if (set.m_connections.IsEmpty()) design.Connect();
    for (CConnection* connection : set.m_connections.m_stored) connection->m_wEndFlags = CONNEND_A;
}

void Run(Design& design, Pass pass) {
    CSiteDesignSet& set = design.Set();
    switch (pass) {
    case Pass::Prune:
    case Pass::PruneAll: set.RemoveDanglingConnections(); break;
    case Pass::View:
        set.m_connections.Invalidate();
        benchmark::DoNotOptimize(set.m_connections.GetSize(false));
        break;
    case Pass::Recheck: set.CheckConnectionIssues(nullptr, 0); break;
    case Pass::Relink: {
        // As a load re-links: every stored connection, the items looked up once.
        CTopLevelItems items(set);
        for (CConnection* connection : set.m_connections.m_stored)
            benchmark::DoNotOptimize(connection->Relink(&set, false, &items));
        break;
    }
    }
}

// time(10 N) / time(N) of a pass, each round timing one call on each design
// right after the other, so that both meet the same load of the shared
// machine; the median of the rounds' ratios.
double MedianRatio(Design& large, Design& small, Pass pass, double& smallNs) {
    constexpr int kRounds = 15;
    std::vector<double> ratios, smalls;
    for (int i = 0; i < kRounds; ++i) {
        Prepare(small, pass);
        const double s = ColdNanoseconds([&] { Run(small, pass); });
        Prepare(large, pass);
        ratios.push_back(ColdNanoseconds([&] { Run(large, pass); }) / s);
        smalls.push_back(s);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(smalls.begin(), smalls.end());
    smallNs = smalls[kRounds / 2];
    return ratios[kRounds / 2];
}

void BM_ConnectionUpkeep(benchmark::State& state) {
    // The view frees and makes its connections anew on every build; freed
    // memory stays with the allocator, so the passes are timed rather than the
    // kernel handing pages back, which other work on the machine slows unevenly.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest it takes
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
        const Pass passes[] = {Pass::Prune, Pass::View, Pass::Recheck, Pass::Relink};
        for (auto _ : state)
            for (Pass pass : passes) Run(large, pass);
        state.counters["connections_large"] = large.Set().m_connections.GetSize(true);
        state.counters["view_large"] = large.Set().m_connections.GetSize(false);
        struct Measured {
            Pass pass;
            const char* name;
        } measured[] = {{Pass::Prune, "prune"}, {Pass::View, "view"}, {Pass::Recheck, "recheck"},
                        {Pass::Relink, "relink"}, {Pass::PruneAll, "prune_all"}};
        double worst = 0;
        for (const Measured& m : measured) {
            double smallNs = 0;
            const double ratio = MedianRatio(large, small, m.pass, smallNs);
            state.counters[std::string(m.name) + "_ratio"] = ratio;
            state.counters[std::string(m.name) + "_small_us"] = smallNs / 1000;
            worst = std::max(worst, ratio);
        }
        state.counters["scale_ratio"] = worst;
    }
    theApp.m_pDoc = nullptr;
    theApp.m_pProductSpecSet = nullptr;
}

}  // namespace

BENCHMARK(BM_ConnectionUpkeep)->Iterations(3);

BENCHMARK_MAIN();
