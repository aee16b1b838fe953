// The rule interpreter on an item: the input's first line is a condition, the
// rest the effects. Both run as a rule on the first of two fresh items of the
// interpreter's fixture product, and the condition is evaluated to text.

#include <cstdint>
#include <memory>
#include <string>

#include "catalog/Product.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
#include "rules/RuleLogic.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

CProductSpecSet* g_store = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::InitApp();
    auto* store = new CProductSpecSet;  // lives as long as the process
    theApp.m_pProductSpecSet = store;
    testsupport::SkipPhysicalLayer(*store);
    if (!testsupport::LoadProductFile(*store, testsupport::TestDataPath("rules/refs_interp/prod2097201_1.mod")))
        fuzzsupport::Fail("the fixture product did not load");
    g_store = store;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find('\n');
    const CString condition(text.substr(0, split));
    const CString effects(split == std::string::npos ? std::string() : text.substr(split + 1));

    fuzzsupport::Session session;
    auto* site = new CSite;
    site->m_nSiteId = 1;
    session.doc->m_sites.Add(site);
    CSiteDesignSet* set = site->m_pDesignSet;
    CProduct* model = g_store->GetProduct(2097201, 1);
    auto* outer = new CEquipment(set, model, 1, nullptr);
    set->m_equipment.Add(outer);
    set->m_equipment.Add(new CEquipment(set, model, 2, nullptr));

    CRuleLogic logic;
    logic.RunRule(condition, effects, outer, 0);
    logic.EvaluateToText(condition, outer, 0, false, false);
    logic.SetContext(nullptr);
    return 0;
}
