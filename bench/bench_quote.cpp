// The priced quote of one design set in a control started over the sample
// data: the sample's switch, chassis with its line card and access point in a
// fixed mix, a misc part every 50 items, priced from the sample lists. Timed:
// InvalidateLineItems then CDesignEffort::GetLineItems(2) (build, price,
// discount, group, number), the median of several runs at each size.
//   scale_ratio: the median time at 20,000 items / at 2,000

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "control/HalcyrinCtrl.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Settings.h"
#include "platform/net/WinInet.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "project/Equipment.h"
#include "project/MiscPart.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"

namespace {

constexpr int kItems = 2000;
constexpr int kScaledItems = 20000;
constexpr int kMiscEvery = 50;
constexpr int kRuns = 5;

// A control over the sample with the sample project open, its design set
// grown to the given number of items.
struct Session {
    std::unique_ptr<CHalcyrinCtrl> ctrl;
    CSiteDesignSet* set = nullptr;
    CDesignEffort* design = nullptr;
    bool ok = false;

    explicit Session(int items) {
        const std::string kSample = GetBuildDataRoot().ToUtf8();  // the build's sample data
        SetSettingOverride(L"DATA_ROOT", CString(kSample));
        SetSettingOverride(L"INIT_URL", CString("file://" + kSample + "/init"));
        SetSettingOverride(L"GLOBAL_DATA_URL", CString("file://" + kSample + "/global"));
        ctrl = std::make_unique<CHalcyrinCtrl>();
        CMemoryPropertyBag bag;
        bag.SetLong(L"ClientID", 1);
        bag.SetLong(L"PriceList", 2097153);
        bag.SetLong(L"Currency", 840);
        ctrl->LoadFromBag(&bag);
        GetHalcyrinApp().FinishLoader();
        if (!ctrl->m_bStartupComplete) return;
        GetHalcyrinApp().SetCurrentControl(ctrl.get());
        if (!ctrl->m_pDoc->OpenFile(CString(kSample + "/projects/sample.qzf"))) return;
        set = ctrl->m_pDoc->m_sites[0]->m_pDesignSet;
        design = ctrl->m_pDoc->m_pCurrentDesign;
        // The sample's items: the switch, the chassis with its card, the access point.
        std::vector<CEquipment*> models(set->m_equipment.begin(), set->m_equipment.end());
        if (models.size() != 3 || models[1]->m_plugins.IsEmpty()) return;
        CEquipment* card = models[1]->m_plugins[0];
        CProductSpecSet& store = *ctrl->m_pProductSpecSet;
        auto product = [&](const CEquipment* item) { return store.GetProduct(item->m_nProductId, item->m_nModelVersion); };
        const int32_t miscPartId = 2097264;  // a mounting kit of the sample lists
        // Made directly: placing each item in the rack view is not what is measured.
        int32_t nextId = 1000;
        int count = 4;
        for (int i = 0; count < items; ++i) {
            CEquipment* model = models[size_t(i % 3)];
            auto* item = new CEquipment(set, product(model), nextId++, nullptr);
            item->m_nLabelNumber = i + 2;
            set->m_equipment.Add(item);
            ++count;
            if (model == models[1] && count < items) {
                auto* plugin = new CEquipment(set, product(card), nextId++, item);
                item->m_plugins.Add(plugin);
                ++count;
            }
            if (count % kMiscEvery == 0) CreateMiscPart(miscPartId, 1, set->m_miscParts, 0);
        }
        ok = true;
    }
    ~Session() {
        ctrl.reset();
        ClearSettingOverrides();
    }
    // The median time of the timed step, and the quote's line count.
    double Median(size_t& lines) {
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            set->InvalidateLineItems();
            const CTypedPtrArray<CLineItem>* quote = design->GetLineItems(QUOTELINES_QUOTE);
            times.push_back(Seconds(start));
            lines = quote ? size_t(quote->GetSize()) : 0;
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }
};

void BM_QuoteScale(benchmark::State& state) {
    int boxes = 0;
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& box) {
        ++boxes;
        return DefaultMessageBoxAnswer(box.style);
    });
    double small = 0, large = 0;
    size_t smallLines = 0, largeLines = 0;
    {
        Session session(kItems);
        if (!session.ok) state.SkipWithError("the sample session could not be made");
        for (auto _ : state) {
            if (!session.ok) break;
            small = session.Median(smallLines);
        }
    }
    {
        Session session(kScaledItems);
        if (!session.ok) state.SkipWithError("the scaled sample session could not be made");
        else large = session.Median(largeLines);
    }
    SetMessageBoxHandler(previous);
    if (boxes) state.SkipWithError("a box was shown");
    state.counters["scale_ratio"] = small > 0 ? large / small : 0;
    state.counters["ms_2000"] = small * 1e3;
    state.counters["ms_20000"] = large * 1e3;
    state.counters["lines_2000"] = double(smallLines);
    state.counters["lines_20000"] = double(largeLines);
}
BENCHMARK(BM_QuoteScale)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
