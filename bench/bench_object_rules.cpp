// The property-to-object and to/from-object steps and the sub-part rules on
// an item whose product has 40 FORWARD rules over 48 ports and 20 sub-parts
// with rules, against evaluating the same condition and effect texts on the
// same item with the interpreter alone, measured in the same run. The ratio is
// what the rule kinds cost beyond the rules themselves.

#include <benchmark/benchmark.h>

#include "BenchRatio.h"
#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductSubPart.h"
#include "catalog/Property.h"
#include "control/HalcyrinApp.h"
#include "platform/base/String.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/ProductSubPartRule.h"
#include "rules/RuleLogic.h"

namespace {

// Builds one product with ports, forward rules and sub-part rules, places an item of it in a
// site's design set, and times two ways of working through its rules. One applies them through the
// design set, the other only evaluates their texts with the application's rule interpreter. Both
// run on the same item, and the difference between them is the work around the texts.
constexpr int32_t kProduct = 701;
constexpr int kPorts = 48;
constexpr int kForwardRules = 40;
constexpr int kSubParts = 20;

// Returns a model that the caller owns. Property 1 is set to 3, and the conditions below are built
// around that value.
CProduct* BuildModel() {
    auto* model = new CProduct();
    model->m_nProductId = kProduct;
    model->m_nModelVer = 1;
    auto* count = new CProperty();
    count->m_nProductId = kProduct;
    count->m_nModelVer = 1;
    count->m_nPropertyId = 1;
    count->m_nDataType = PROPTYPE_INTEGER;
    count->m_strValue = count->m_strValueDef = L"3";
    model->m_properties.Add(count);
    for (int32_t id = 1; id <= kPorts; ++id) {
        auto* port = new CPort();
        port->m_nPortId = id;
        port->m_nTypeId = 1 + id % 3;
        // Groups change at multiples of 12: ports 1 to 11 are in group 1, port 12 starts group 2,
        // and port 48 alone is in group 5.
        port->m_nGroupId = 1 + id / 12;
        port->m_nPortNum = id;
        port->m_nSequence = id;
        port->m_strLabel = L"Gi";
        model->m_ports.Add(port);
    }
    for (int i = 0; i < kForwardRules; ++i) {
        auto* rule = new CForwardOnlyRule();
        rule->m_nRuleId = i + 1;
        // The limits run from 0 to 4, so with the property at 3 the condition holds for 0, 1 and
        // 2, which is 24 of the 40 rules.
        rule->m_strCondition = FormatString(L"$PROP1$>%d", i % 5);
        rule->m_dwBitField = 0x4000000;  // port labels
        // Names a range of six ports: rule 1 gets "1-6," and rule 40 gets "40-45,", so with these
        // counts no range wraps past port 48.
        rule->m_strHpEquation = FormatString(L"%d-%d,", 1 + i % kPorts, 1 + (i + 5) % kPorts);
        rule->m_strPortLabel = L"Port?+0";
        model->m_forwardRules.Add(rule);
    }
    for (int i = 0; i < kSubParts; ++i) {
        auto* subPart = new CProductSubPart();
        subPart->m_nPartId = 2100500 + i;
        subPart->m_fQtyDef = 1;
        auto* rule = new CProductSubPartRule();
        rule->m_nRuleId = i + 1;
        rule->m_nPartId = subPart->m_nPartId;
        // The limits run from 0 to 3, so all 20 conditions hold at 3 and each effect is evaluated,
        // from 3 * 1 up to 3 * 20.
        rule->m_strCondition = FormatString(L"$PROP1$>=%d", i % 4);
        rule->m_strEffect = FormatString(L"$PROP1$*%d", i + 1);
        subPart->m_rules.Add(rule);
        model->m_subParts.Add(subPart);
    }
    return model;
}

void BM_ObjectRulesAgainstTheirTexts(benchmark::State& state) {
    // Kept for the run: the item refers to its model and design set.
    static CProduct* model = BuildModel();
    // The benchmark library may call this function several times while it settles the iteration
    // count. The statics are set up on the first call only, so the design set receives a single
    // item.
    static CSite* site = new CSite();
    CSiteDesignSet* set = site->m_pDesignSet;
    static CEquipment* item = [&] {
        auto* e = new CEquipment(set, model, 1, nullptr);
        set->m_equipment.Add(e);
        return e;
    }();
    CRuleLogic& logic = theApp.m_ruleLogic;

    int sink = 0;
    // Applies the rules to the item itself, so successive calls work on the same object. Adding
    // the results to sink keeps them in use.
    auto ruleKinds = [&] {
        sink += set->ApplyPropertyToObjectRules(item, 0);
        sink += set->ApplyPropertyToFromObjectRules(item, 1);
        sink += set->ApplyPropertyToFromObjectRules(item, 2);
        set->ApplySubPartRules(item);
        sink += item->m_partLines.GetSize();
    };
    auto textsOnly = [&] {
        // Forward rules contribute only their conditions here; applying the labels to ports is
        // counted on the other side alone.
        for (const CForwardOnlyRule* rule : model->m_forwardRules)
            sink += logic.EvaluateCondition(rule->m_strCondition, item, rule->m_nRuleId) ? 1 : 0;
        for (const CProductSubPart* subPart : model->m_subParts)
            for (const CProductSubPartRule* rule : subPart->m_rules) {
                // The effect is evaluated only where its condition holds.
                if (logic.EvaluateCondition(rule->m_strCondition, item, rule->m_nRuleId))
                    sink += logic.EvaluateToText(rule->m_strEffect, item, rule->m_nRuleId, false, false).GetLength();
            }
    };

    MeasureAgainst(state, ruleKinds, textsOnly, "rule_kinds_ns", "texts_ns", "ratio_vs_texts");
    benchmark::DoNotOptimize(sink);
}

}  // namespace

BENCHMARK(BM_ObjectRulesAgainstTheirTexts);

BENCHMARK_MAIN();
