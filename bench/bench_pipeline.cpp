// One validation of an item whose product has 40 inter-property and
// environment rules, against running the same 40 rules on the same item with
// the interpreter alone, measured in the same run. The ratio is what the
// pipeline costs beyond the rules themselves.

#include <benchmark/benchmark.h>

#include "BenchRatio.h"
#include "catalog/Product.h"
#include "catalog/Property.h"
#include "control/HalcyrinApp.h"
#include "platform/base/String.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "rules/EnvironmentRule.h"
#include "rules/InterPropertyRule.h"
#include "rules/PipelineFlags.h"
#include "rules/RuleLogic.h"

namespace {

// Builds one product model whose rules are all aimed at a small group of properties, puts a single
// item of it into a site's design set, and times two lambdas on that item. One goes through
// ValidateEquipment; the other passes each rule's condition and effect straight to the
// application's rule logic. Both work on that same item rather than on fresh copies, and both add
// their results to one sum.
constexpr int kRulesOfEachKind = 20;
constexpr int kTargets = 10;  // properties 2-11

CProduct* BuildModel() {
    auto* model = new CProduct();
    model->m_nProductId = 700;
    model->m_nModelVer = 1;
    model->m_nPartStatus = 0;
    auto addProperty = [&](int32_t id, int32_t type, const wchar_t* value) {
        auto* p = new CProperty();
        p->m_nProductId = 700;
        p->m_nModelVer = 1;
        p->m_nPropertyId = id;
        p->m_nDataType = type;
        p->m_strValueDef = value;
        p->m_strValue = value;
        model->m_properties.Add(p);
        return p;
    };
    addProperty(1, PROPTYPE_INTEGER, L"5");
    for (int32_t id = 2; id < 2 + kTargets; ++id) addProperty(id, PROPTYPE_INTEGER, L"0");
    CProperty* list = addProperty(20, PROPTYPE_LIST, L"Two");
    // The list needs a code besides its label: code 2 is the ID of the option labelled Two, which
    // the inter-property conditions name as $OPT2$.
    list->m_strCode = list->m_strCodeDef = L"2";
    for (int32_t id : {1, 2, 3}) {
        auto* option = new CPropertyOption();
        option->m_nOptionId = id;
        option->m_strLabel = id == 1 ? L"One" : id == 2 ? L"Two" : L"Three";
        list->m_options.Add(option);
    }
    // Twenty rules of a kind over ten targets give each target two rules of each kind. For i = 13
    // the target is 2 + 3 = 5, so inter-property rule 14 assigns $PROP1$+13 to property 5 and
    // environment rule 113 assigns it 26. Environment IDs start at 100 to stay clear of 1-20.
    for (int i = 0; i < kRulesOfEachKind; ++i) {
        const int32_t target = 2 + i % kTargets;
        auto* inter = new CInterPropertyRule();
        inter->m_nRuleId = i + 1;
        inter->m_strCondition = L"$PROP1$>0$AND$$PROP20$=$OPT2$";
        inter->m_strEffect = FormatString(L"($PROP%d$=$PROP1$+%d)", target, i);
        model->m_interPropertyRules.Add(inter);
        auto* environment = new CEnvironmentRule();
        environment->m_nRuleId = 100 + i;
        environment->m_strCondition = L"$PROP1$>=0";
        environment->m_strEffect = FormatString(L"($PROP%d$=%d)", target, i * 2);
        model->m_environmentRules.Add(environment);
    }
    return model;
}

void BM_ValidateAgainstRules(benchmark::State& state) {
    // Kept for the run: the item refers to its model and design set.
    static CProduct* model = BuildModel();
    static CSite* site = new CSite();
    CSiteDesignSet* set = site->m_pDesignSet;
    // The benchmark library may call this function several times while it settles the iteration
    // count; the static keeps the set at one item.
    static CEquipment* item = [&] {
        auto* e = new CEquipment(set, model, 1, nullptr);
        set->m_equipment.Add(e);
        return e;
    }();
    CRuleLogic& logic = theApp.m_ruleLogic;

    // Collects the results of both lambdas so that the calls cannot be optimized away.
    int sink = 0;
    auto validate = [&] { sink += set->ValidateEquipment(item, nullptr, VALIDATE_STOP_ON_FAILURE); };
    auto rulesOnly = [&] {
        for (const CEnvironmentRule* rule : model->m_environmentRules)
            sink += logic.RunRule(rule->m_strCondition, rule->m_strEffect, item, rule->m_nRuleId) ? 1 : 0;
        for (const CInterPropertyRule* rule : model->m_interPropertyRules)
            sink += logic.RunRule(rule->m_strCondition, rule->m_strEffect, item, rule->m_nRuleId) ? 1 : 0;
    };

    MeasureAgainst(state, validate, rulesOnly, "validate_ns", "rules_ns", "ratio_vs_rules");
    benchmark::DoNotOptimize(sink);
}

}  // namespace

BENCHMARK(BM_ValidateAgainstRules);

BENCHMARK_MAIN();
