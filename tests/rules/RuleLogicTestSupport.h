#pragma once
// A fresh interpreter per test; RuleItemFixture adds two items of a fixture
// product, loaded through the catalog store, in the design set of a site.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "../catalog/ProductFileUtil.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/Property.h"
#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "platform/base/MessageBox.h"
#include "platform/base/String.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "rules/RuleLogic.h"
#include "support/CatalogFixture.h"
#include "support/Support.h"

namespace rulestest {

constexpr int32_t kRuledItem = 2097201;

class RuleLogicFixture : public testsupport::AppFixture {
protected:
    std::wstring Eval(const wchar_t* text, CEquipment* item = nullptr) {
        return logic->EvaluateToText(text, item, 0, false, false).str();
    }

    std::unique_ptr<CRuleLogic> logic = std::make_unique<CRuleLogic>();
};

// Items of the product in tests/data/rules/refs_interp: text, integer and
// list properties, a set group (13 and 14 under 12) and properties numbered
// for sub-item numbers 2, 3, 7 and 0xFFFF.
class RuleItemFixture : public RuleLogicFixture {
protected:
    void SetUp() override {
        RuleLogicFixture::SetUp();
        SetClientId(1);  // the fixture product is of manufacturer 1
        store = std::make_unique<CProductSpecSet>();
        theApp.m_pProductSpecSet = store.get();
        testsupport::SkipPhysicalLayer(*store);
        ASSERT_TRUE(testsupport::LoadProductFile(*store, testsupport::TestDataPath("rules/refs_interp/prod2097201_1.mod")));
        doc = std::make_unique<CVoklaDoc>();
        theApp.m_pDoc = doc.get();
        site = new CSite;
        site->m_nSiteId = 1;
        doc->m_sites.Add(site);
        set = site->m_pDesignSet;
        outer = Add(1);
        inner = Add(2);
        ASSERT_NE(outer->FindProperty(5), nullptr);
    }
    void TearDown() override {
        logic->SetContext(nullptr);
        doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pProductSpecSet = nullptr;
        RuleLogicFixture::TearDown();
    }

    CEquipment* Add(int32_t id) {
        CProduct* model = store->GetProduct(kRuledItem, 1);
        EXPECT_NE(model, nullptr);
        auto* item = new CEquipment(set, model, id, nullptr);
        set->m_equipment.Add(item);
        return item;
    }
    // The VALUE of a property of the item (outer by default).
    static std::wstring Value(CEquipment* item, int32_t id) {
        const CProperty* property = item->FindProperty(id);
        return property ? property->m_strValue.str() : L"<none>";
    }
    static std::wstring Code(CEquipment* item, int32_t id) {
        const CProperty* property = item->FindProperty(id);
        return property ? property->m_strCode.str() : L"<none>";
    }
    static CProperty& Property(CEquipment* item, int32_t id) {
        CProperty* property = item->FindProperty(id);
        if (!property) throw std::runtime_error("no property " + std::to_string(id));
        return *property;
    }
    void Apply(const wchar_t* effects, int32_t ruleId = 0, int mode = RULE_MODE_APPLY) {
        logic->ApplyEffects(effects, outer, ruleId, mode);
    }

    std::unique_ptr<CProductSpecSet> store;  // outlives the document's items
    std::unique_ptr<CVoklaDoc> doc;
    CSite* site = nullptr;
    CSiteDesignSet* set = nullptr;
    CEquipment* outer = nullptr;
    CEquipment* inner = nullptr;
};

// Runs code whenever a box is shown (as a window's handlers may while a modal
// box runs), answering the box's default; the previous handler comes back.
class BoxHook {
public:
    explicit BoxHook(std::function<void(const CString& text)> onBox)
        : m_previous(SetMessageBoxHandler([onBox](const MessageBoxRequest& box) {
              onBox(box.text);
              return DefaultMessageBoxAnswer(box.style);
          })) {}
    ~BoxHook() { SetMessageBoxHandler(std::move(m_previous)); }
    BoxHook(const BoxHook&) = delete;
    BoxHook& operator=(const BoxHook&) = delete;

private:
    MessageBoxHandler m_previous;
};

}  // namespace rulestest
