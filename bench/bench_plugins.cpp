// Plug-in upkeep at scale, each against a reference measured in the same run:
// gathering the ports of 80 cards of 48 ports against 8 such cards
// (collect_ratio, linear would be 10), and resizing a synced set from 1 to 101
// against 100 plain additions of the same product (resize_ratio).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "BenchCatalog.h"
#include "BenchTiming.h"
#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "platform/base/String.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"

namespace {

// Holds two separate benchmarks that share one product builder. The first makes a small and a
// large chassis family and calls CollectPluginPorts on each chassis again and again. The second
// publishes a catalog through theApp, adds one master item, and in each pass resizes its synced
// set, clears back to the master, adds items one by one and clears again.
constexpr int32_t kChassisId = 801;
constexpr int32_t kCardId = 802;
constexpr int kPortsPerCard = 48;

CProduct* MakeProduct(int32_t id, bool card) {
    auto* product = new CProduct();
    product->m_nProductId = id;
    product->m_nModelVer = 1;
    product->m_strBVLabel = card ? L"Card" : L"Chassis";
    if (card) {
        // Port 1 is the card's slot port, so the 48 others take IDs 2-49: the first 40 are
        // labelled Gi, the last 8 Te.
        product->m_ports.Add(MakeBenchPort(id, 1, L"Edge", PORTFLAG_SLOT));
        for (int32_t p = 0; p < kPortsPerCard; ++p)
            product->m_ports.Add(MakeBenchPort(id, 2 + p, p < 40 ? L"Gi" : L"Te", 0));
    } else {
        product->m_ports.Add(MakeBenchPort(id, 1, L"Mgmt", 0));
    }
    return product;
}

// A chassis holding the cards, in a design set of its own.
struct Family {
    std::unique_ptr<CSite> site = std::make_unique<CSite>();
    CEquipment* chassis = nullptr;
    Family(CProduct* chassisModel, CProduct* cardModel, int cards) {
        CSiteDesignSet* set = site->m_pDesignSet;
        chassis = new CEquipment(set, chassisModel, 1, nullptr);
        set->m_equipment.Add(chassis);
        // Each card is given the chassis as its last argument, so the chassis has to exist first.
        // Cards are numbered from 2 because the chassis is 1.
        for (int c = 0; c < cards; ++c) chassis->m_plugins.Add(new CEquipment(set, cardModel, 2 + c, chassis));
    }
};

void BM_CollectPluginPorts(benchmark::State& state) {
    static CProduct* chassisModel = MakeProduct(kChassisId, false);
    static CProduct* cardModel = MakeProduct(kCardId, true);
    Family small(chassisModel, cardModel, 8);
    Family large(chassisModel, cardModel, 80);
    auto collectSmall = [&] { small.chassis->CollectPluginPorts(nullptr); };
    auto collectLarge = [&] { large.chassis->CollectPluginPorts(nullptr); };
    // One pass over each family before timing keeps the first fill of the port lists out of the
    // figures.
    collectSmall();
    collectLarge();
    for (auto _ : state) {
        collectLarge();
        benchmark::DoNotOptimize(large.chassis->m_ports.GetSize());
    }
    // The counts balance the work: 200 passes over 8 cards and 20 over 80 both come to 1,600
    // cards.
    const double smallNs = NanosecondsPerCall(collectSmall, 200);
    const double largeNs = NanosecondsPerCall(collectLarge, 20);
    state.counters["ports_large"] = large.chassis->m_ports.GetSize();
    state.counters["collect_ratio"] = largeNs / smallNs;
}

void BM_ResizeSyncedSet(benchmark::State& state) {
    // Declared before the site, so the store is destroyed after the site and its items.
    auto store = std::make_unique<CProductSpecSet>();
    store->m_bSignalsLoaded = store->m_bCableTypesLoaded = store->m_bConnectorsLoaded = 1;
    CProduct* model = MakeProduct(kChassisId, false);
    store->m_products.Add(model);
    theApp.m_pProductSpecSet = store.get();
    CSite site;
    CSiteDesignSet* set = site.m_pDesignSet;
    CEquipment* master = set->AddEquipmentByProduct(kChassisId, 1, nullptr, 0, 0, 0, 0, 0, CString());

    auto clear = [&] {
        // Goes from the end so that RemoveAt does not shift the indexes still to be visited.
        for (int i = set->m_equipment.GetSize() - 1; i >= 0; --i)
            if (set->m_equipment[i] != master) set->m_equipment.RemoveAt(i);
    };
    double resizeSeconds = 0;
    double addSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The master counts towards the 101, so 100 items are added, as many as the loop below
        // adds.
        set->ResizeSyncedSet(master, 101);
        resizeSeconds += Seconds(start);
        benchmark::DoNotOptimize(set->m_equipment.GetSize());
        // Clearing falls outside both timed spans, and each span starts with the master alone.
        clear();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) set->AddEquipmentByProduct(kChassisId, 1, nullptr, 0, 0, 0, 0, 0, CString());
        addSeconds += Seconds(start);
        clear();
    }
    state.counters["resize_ratio"] = resizeSeconds / addSeconds;
    // The items go while the catalog pointer is still set.
    set->m_equipment.RemoveAll();
    theApp.m_pProductSpecSet = nullptr;
}

}  // namespace

BENCHMARK(BM_CollectPluginPorts);
BENCHMARK(BM_ResizeSyncedSet)->Iterations(5);

BENCHMARK_MAIN();
