// '$COUNT(32¦...)$' over a site of 500 items with four part lines each,
// against a plain loop summing the same quantities, and a cached scope-5
// count against the same count with the cache off, measured in the same run.
// count_ratio is what the rule function costs beyond the walk itself;
// cache_ratio what a cache hit costs against counting.

#include <benchmark/benchmark.h>

#include <cwchar>
#include <memory>

#include "BenchTiming.h"
#include "catalog/Part.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "control/HalcyrinApp.h"
#include "platform/base/String.h"
#include "project/Equipment.h"
#include "project/EquipmentPart.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "rules/RuleLogic.h"

namespace {

// Fixes the expected result of both benchmarks: each item contributes 1 + 3 from the two counted
// parts, so 500 * 4 = 2000. A change here, or to the quantities below, also needs the
// "2000.000000" literals changed.
constexpr int kItems = 500;
constexpr int32_t kFirstPart = 0x300001;
constexpr int kParts = 4;

// The store, model and document are owned here, while the site is a raw pointer handed to the
// document's site list. The constructor also points theApp at the store and document, so a second
// Design would redirect the rule functions to its own data.
struct Design {
    std::unique_ptr<CProductSpecSet> store = std::make_unique<CProductSpecSet>();
    std::unique_ptr<CProduct> model = std::make_unique<CProduct>();
    std::unique_ptr<CVoklaDoc> doc = std::make_unique<CVoklaDoc>();
    CSite* site = new CSite();

    Design() {
        for (int i = 0; i < kParts; ++i) {
            auto* part = new CPart();
            part->m_nPartId = kFirstPart + i;
            store->m_parts.Add(part);
        }
        theApp.m_pProductSpecSet = store.get();
        theApp.m_pDoc = doc.get();
        model->m_nProductId = 700;
        model->m_nModelVer = 1;
        doc->m_sites.Add(site);
        CSiteDesignSet* set = site->m_pDesignSet;
        for (int n = 0; n < kItems; ++n) {
            auto* item = new CEquipment(set, model.get(), n + 1, nullptr);
            set->m_equipment.Add(item);
            // PlainSum multiplies by this property and takes a missing one as 0, so an item
            // without it would add nothing to the reference sum.
            auto* multiplier = new CProperty();
            multiplier->m_nPropertyId = SYSPROP_QUANTITY_MULTIPLIER;
            multiplier->m_strValue = L"1";
            item->m_properties.Add(multiplier);
            for (int i = 0; i < kParts; ++i) {
                auto* line = new CEquipmentPart();
                line->m_nPartId = kFirstPart + i;
                // The four lines carry 1, 2, 3 and 4. The list picks the first and third, so half
                // of the lines have to be rejected in both the rule and the loop.
                line->m_fQuantity = 1 + i;
                item->m_partLines.Add(line);
            }
        }
    }
};

// Both benchmarks share this one design, including the document's cache switch, so each sets the
// switch itself before it measures.
Design& TheDesign() {
    static Design* design = new Design();  // kept for the run
    return *design;
}

// The parts kFirstPart and kFirstPart + 2 in the rule's id list form.
const CString& List() {
    static const CString list = FormatString(L"\x1e%d\x1e\x1e%d\x1e", kFirstPart, kFirstPart + 2);
    return list;
}

// Sums the two listed parts per item, then scales by the multiplier, which is stored as text and
// parsed on every pass. Text without a leading number gives 0.
double PlainSum(CSiteDesignSet& set) {
    double sum = 0;
    for (const CEquipment* item : set.m_equipment) {
        double own = 0;
        for (const CEquipmentPart* line : item->m_partLines)
            if (line->m_nPartId == kFirstPart || line->m_nPartId == kFirstPart + 2)
                own += line->m_fQuantity + line->m_fHiddenBom;
        const CProperty* multiplier = item->FindProperty(SYSPROP_QUANTITY_MULTIPLIER);
        sum += own * (multiplier ? std::wcstol(multiplier->m_strValue.GetString(), nullptr, 10) : 0);
    }
    return sum;
}

void BM_CountAgainstLoop(benchmark::State& state) {
    Design& design = TheDesign();
    CRuleLogic& logic = theApp.m_ruleLogic;
    CEquipment* first = design.site->m_pDesignSet->m_equipment[0];
    const CString text = L"$COUNT(32\u00a6" + List() + L")$";
    CString value;
    design.doc->SetExpressionCache(false);
    // Checked once before timing, so a rule that counts wrongly is reported instead of measured.
    logic.EvaluateToText(text, first, 0, false, false, value);
    if (value != L"2000.000000") state.SkipWithError("wrong count");
    double loopNs = 0, countNs = 0;
    for (auto _ : state) {
        countNs = NanosecondsPerCall([&] { logic.EvaluateToText(text, first, 0, false, false, value); }, 50);
        // The sum must reach DoNotOptimize, otherwise the compiler could drop the reference loop.
        // Each iteration overwrites both times, so the counter comes from the last one.
        double sink = 0;
        loopNs = NanosecondsPerCall([&] { sink += PlainSum(*design.site->m_pDesignSet); }, 50);
        benchmark::DoNotOptimize(sink);
    }
    state.counters["count_ratio"] = countNs / loopNs;
}
// The body does its own timing, so the iteration count is fixed instead of left to the library.
BENCHMARK(BM_CountAgainstLoop)->Iterations(5);

void BM_CachedAgainstUncached(benchmark::State& state) {
    Design& design = TheDesign();
    CRuleLogic& logic = theApp.m_ruleLogic;
    CEquipment* first = design.site->m_pDesignSet->m_equipment[0];
    const CString text = L"$COUNT(37\u00a6" + List() + L")$";
    CString value;
    double cachedNs = 0, uncachedNs = 0;
    for (auto _ : state) {
        // The switch stays on from the previous iteration, so it must go off again before the
        // uncached side is timed.
        design.doc->SetExpressionCache(false);
        uncachedNs = NanosecondsPerCall([&] { logic.EvaluateToText(text, first, 0, false, false, value); }, 50);
        design.doc->SetExpressionCache(true);
        logic.EvaluateToText(text, first, 0, false, false, value);  // fills the entry
        cachedNs = NanosecondsPerCall([&] { logic.EvaluateToText(text, first, 0, false, false, value); }, 50);
    }
    // The last write to value came from the cached side, so this checks what the cache returned.
    if (value != L"2000.000000") state.SkipWithError("wrong count");
    state.counters["cache_ratio"] = cachedNs / uncachedNs;
}
BENCHMARK(BM_CachedAgainstUncached)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
