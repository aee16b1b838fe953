// The rule interpreter on typical conditions, effects and values, against
// muparser on the numerically equal expression with variables, measured in
// the same run: parse and evaluate, and evaluate only (each the best of
// alternating rounds). Reports each case's ratio and the heap allocations per
// evaluation.

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "BenchTiming.h"
#include "catalog/Property.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "rules/RuleLogic.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

enum class Kind { Condition, Effect, Value };

struct Case {
    Kind kind;
    const wchar_t* rule;
    const char* reference;  // muparser, variables p5, p6, p10, p22, d
};

const Case kCases[] = {
    {Kind::Condition, L"$PROP22$>=100$AND$$PROP10$=$OPT2$", "(p22>=100)&&(p10==2)"},
    {Kind::Condition, L"(($PROP5$>2)&&($PROP6$<10))", "((p5>2)&&(p6<10))"},
    {Kind::Effect, L"($PROP21$=$RNDU$$PROP22$/4)", "ceil(p22/4)"},
    {Kind::Value, L"1+2*3-4/2", "1+2*3-4/2"},
    {Kind::Condition, L"$RACKDOM.INTDEPTH$>0.5$AND$$PROP12.OPT3$=\"Three\"", "(d>0.5)&&(p10==2)"},
};

double Ceil(double v) { return std::ceil(v); }

template <class F>
double BestOf(int rounds, F&& measure) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) best = std::min(best, measure());
    return best;
}

CProperty* AddProperty(CEquipment* item, int32_t id, int32_t type, const wchar_t* value, const wchar_t* code) {
    auto* p = new CProperty();
    p->m_nPropertyId = id;
    p->m_nDataType = type;
    p->m_strValue = value;
    p->m_strCode = code;
    item->m_properties.Add(p);
    return p;
}

// A real item in a rack: the properties the cases read, an option and the container.
CEquipment* BuildItem() {
    static CSite* site = new CSite();  // kept for the run
    CSiteDesignSet* set = site->m_pDesignSet;
    auto* rack = new CEquipment(set);
    rack->m_nEquipmentId = 1;
    rack->m_fDepth = 1.0;
    rack->m_fTrimBack = 0.1;
    set->m_equipment.Add(rack);
    auto* item = new CEquipment(set);
    item->m_nEquipmentId = 2;
    item->m_nContainerId = 1;
    set->m_equipment.Add(item);
    AddProperty(item, 5, PROPTYPE_INTEGER, L"3", L"");
    AddProperty(item, 6, PROPTYPE_INTEGER, L"4", L"");
    CProperty* list = AddProperty(item, 10, PROPTYPE_LIST, L"Two", L"2");
    for (int32_t id : {1, 2}) {
        auto* option = new CPropertyOption();
        option->m_nOptionId = id;
        option->m_strLabel = id == 1 ? L"One" : L"Two";
        list->m_options.Add(option);
    }
    CProperty* twelve = AddProperty(item, 12, PROPTYPE_LIST, L"Three", L"3");
    auto* three = new CPropertyOption();
    three->m_nOptionId = 3;
    three->m_strLabel = L"Three";
    twelve->m_options.Add(three);
    AddProperty(item, 21, PROPTYPE_INTEGER, L"0", L"");
    AddProperty(item, 22, PROPTYPE_INTEGER, L"150", L"");
    return item;
}

void BM_Rule(benchmark::State& state, const Case& c) {
    static CRuleLogic* logic = new CRuleLogic;  // large; kept for the run
    static CEquipment* item = BuildItem();
    const CString rule(c.rule);
    CString value;
    value.str().reserve(CRuleLogic::kTextSize);
    bool sink = false;
    auto rules = [&] {
        switch (c.kind) {
        case Kind::Condition: sink ^= logic->EvaluateCondition(rule, item, 0); break;
        case Kind::Effect: logic->ApplyEffects(rule, item, 0, RULE_MODE_APPLY); break;
        case Kind::Value: logic->EvaluateToText(rule, item, 0, false, false, value); break;
        }
    };

    mu::Parser parser;
    parser.EnableOptimizer(false);  // the reference evaluates what it parsed, as the rules do
    double p5 = 3, p6 = 4, p10 = 2, p22 = 150, d = 0.9;
    parser.DefineVar("p5", &p5);
    parser.DefineVar("p6", &p6);
    parser.DefineVar("p10", &p10);
    parser.DefineVar("p22", &p22);
    parser.DefineVar("d", &d);
    parser.DefineFun("ceil", Ceil);
    const std::string reference = c.reference;
    double result = 0;
    auto parseAndEvaluate = [&] {
        parser.SetExpr(reference);
        result += parser.Eval();
    };
    auto evaluateOnly = [&] { result += parser.Eval(); };
    parser.SetExpr(reference);

    rules();  // first use
    for (auto _ : state) {
        rules();
        benchmark::DoNotOptimize(sink);
    }

    constexpr int kCalls = 20000;
    constexpr int kRounds = 5;
    const long before = g_allocations.load();
    for (int i = 0; i < 100; ++i) rules();
    const double allocations = double(g_allocations.load() - before) / 100.0;
    // The best of alternating rounds for each side, so that a busy machine
    // weighs on neither alone.
    const double parsed = BestOf(kRounds, [&] { return NanosecondsPerCall(parseAndEvaluate, kCalls); });
    parser.SetExpr(reference);
    parser.Eval();
    double ours = 1e300, evaluated = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        ours = std::min(ours, NanosecondsPerCall(rules, kCalls));
        evaluated = std::min(evaluated, NanosecondsPerCall(evaluateOnly, kCalls));
    }
    benchmark::DoNotOptimize(result);

    state.counters["rules_ns"] = ours;
    state.counters["ratio_vs_mu_parse_eval"] = ours / parsed;
    state.counters["ratio_vs_mu_eval_only"] = ours / evaluated;
    state.counters["allocs_per_eval"] = allocations;
}

// A set-group rule at the run cap: three tokens of sixteen members each, against
// the same rule with plain references run once. Reports the ratio and the
// ratio per run of the condition.
constexpr int kGroupMembers = 16;
constexpr int32_t kGroups[] = {40, 60, 80};

void BM_SetGroupAtCap(benchmark::State& state) {
    static CRuleLogic* logic = new CRuleLogic;
    static CEquipment* item = [] {
        CEquipment* e = BuildItem();
        for (int32_t group : kGroups) {
            for (int i = 0; i < kGroupMembers; ++i) {
                CProperty* p = AddProperty(e, group + i, PROPTYPE_INTEGER, L"1", L"");
                if (i) p->m_nMasterId = group;
            }
        }
        return e;
    }();
    const CString grouped(L"$SG-PROP40$>0$AND$$SG-PROP60$>=1$AND$$SG-PROP80$=1$AND$$PROP22$>=100");
    const CString plain(L"$PROP41$>0$AND$$PROP61$>=1$AND$$PROP81$=1$AND$$PROP22$>=100");
    const CString effects(L"($PROP21$=$PROP5$+1)");
    auto runGrouped = [&] { benchmark::DoNotOptimize(logic->RunRule(grouped, effects, item, 0)); };
    auto runPlain = [&] { benchmark::DoNotOptimize(logic->RunRule(plain, effects, item, 0)); };
    runGrouped();
    runPlain();
    for (auto _ : state) runGrouped();

    // Under the cap of 4096 calls each member of the first token takes 1 + 16 * (1 + 16)
    // calls, so 15 of them run whole: 15 * 16 * 16 conditions.
    constexpr double kLeafRuns = 15 * kGroupMembers * kGroupMembers;
    double grouped_ns = 1e300, plain_ns = 1e300;
    for (int round = 0; round < 5; ++round) {
        grouped_ns = std::min(grouped_ns, NanosecondsPerCall(runGrouped, 3));
        plain_ns = std::min(plain_ns, NanosecondsPerCall(runPlain, 10000));
    }
    state.counters["set_group_ns"] = grouped_ns;
    state.counters["ratio_vs_plain_rule"] = grouped_ns / plain_ns;
    state.counters["ratio_per_run"] = grouped_ns / plain_ns / kLeafRuns;
}
BENCHMARK(BM_SetGroupAtCap)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_Rule, condition_prop_and_option, kCases[0]);
BENCHMARK_CAPTURE(BM_Rule, condition_nested_logic, kCases[1]);
BENCHMARK_CAPTURE(BM_Rule, effect_round_up, kCases[2]);
BENCHMARK_CAPTURE(BM_Rule, value_arithmetic, kCases[3]);
BENCHMARK_CAPTURE(BM_Rule, condition_container_and_option, kCases[4]);

}  // namespace

BENCHMARK_MAIN();
