#pragma once
// A document with two sites over the rule-functions store
// (tests/data/rules/functions_store, read through file://): products 500 and
// 501, a block of parts with tag values and a spare id, a lookup table and a
// meta-rule file. Items are placed directly; part lines are set by the tests.

#include <gtest/gtest.h>

#include <string>

#include "../catalog/StoreTestUtil.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "control/HalcyrinApp.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/EquipmentPart.h"
#include "project/MiscPart.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "support/CatalogFixture.h"
#include "support/PricedCache.h"
#include "support/Support.h"
#include "support/TestDesignSet.h"

namespace functionstest {

// Parts of the block file.
constexpr int32_t kLineCard = 0x300001;       // tag 7 = 2.5, SPAREID kSpareCard
constexpr int32_t kSpareCard = 0x300002;
constexpr int32_t kPowerSupply = 0x300003;    // tags 7 = 4, 8 = 1
constexpr int32_t kCable = 0x300004;
constexpr int32_t kRackKit = 0x300005;        // part number "X"
constexpr int32_t kReachTable = 0x201000;     // Key 10 20 30, Val 1 2 3, Name, Code Alpha Bravo Charlie

inline std::string FunctionsStoreRoot() { return testsupport::TestDataPath("rules/functions_store"); }

// "\x1e<id>\x1e" for each id.
inline CString IdList(std::initializer_list<int32_t> ids) {
    CString list;
    for (int32_t id : ids) list += CString(L"\x1e") + CString(std::to_wstring(id).c_str()) + CString(L"\x1e");
    return list;
}

class FunctionsFixture : public testsupport::SiteFixture<storetest::StoreFixture, CTestDesignSet> {
protected:
    void SetUp() override {
        SiteFixture::SetUp();
        UseRoot(FunctionsStoreRoot(), testsupport::TestDataPath(""));
        testsupport::SkipPhysicalLayer(*m_store);
        theApp.m_strDataFolder = CString(FunctionsStoreRoot() + "/cache");  // the part index
        OpenDocument();
        auto* site = new CSite(&CTestDesignSet::Make);
        site->m_nSiteId = 1;
        UseSite(site);
        theApp.m_pPriceCostCache = &m_prices;
    }
    void TearDown() override {
        theApp.m_ruleLogic.SetContext(nullptr);
        theApp.m_pPriceCostCache = nullptr;
        CloseDocument();
        SiteFixture::TearDown();
    }

    // A second site of the document with its own test design set.
    CTestDesignSet* AddSite(int32_t siteId) {
        auto* site = new CSite(&CTestDesignSet::Make);
        site->m_nSiteId = siteId;
        m_doc->m_sites.Add(site);
        return static_cast<CTestDesignSet*>(site->m_pDesignSet);
    }
    // The item's property, made when the model has none.
    static CProperty& Prop(CEquipment* item, int32_t id) {
        CProperty* property = item->FindProperty(id);
        if (!property) {
            property = new CProperty;
            property->m_nPropertyId = id;
            item->m_properties.Add(property);
        }
        return *property;
    }
    static void RemoveProp(CEquipment* item, int32_t id) {
        for (int i = 0; i < item->m_properties.GetSize(); ++i)
            if (item->m_properties[i]->m_nPropertyId == id) {
                delete item->m_properties.Detach(i);
                return;
            }
    }
    static void SetMultiplier(CEquipment* item, const wchar_t* value) {
        Prop(item, SYSPROP_QUANTITY_MULTIPLIER).m_strValue = value;
    }
    static CEquipmentPart* Line(CEquipment* item, int32_t partId, double quantity, int32_t source = 0,
                                int32_t status = 0) {
        auto* line = new CEquipmentPart;
        line->m_nPartId = partId;
        line->m_fQuantity = quantity;
        line->m_nSource = source;
        line->m_nStatus = status;
        item->m_partLines.Add(line);
        return line;
    }
    std::wstring Eval(const CString& text, CEquipment* item) {
        return theApp.m_ruleLogic.EvaluateToText(text, item, 0, false, false).GetString();
    }

    testsupport::PricedCache m_prices;
};

}  // namespace functionstest
