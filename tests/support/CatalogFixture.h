#pragma once
// Fixture catalogs read from tests/data as the store's loader reads them, and
// fixtures that put a signed-in user and a document with one site over such a
// store.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/Signal.h"
#include "control/HalcyrinApp.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "rules/ForwardOnlyRule.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "support/Support.h"

namespace testsupport {

// Adds the PART records of a part block file to the store; false (with a
// failure) when the file is not a part block.
bool LoadPartBlock(CProductSpecSet& store, const std::string& path);
// Adds the products of a product file and completes them as the store's
// loader does, so that lookups find them loaded; false (with a failure) when
// the file is not a product file.
bool LoadProductFile(CProductSpecSet& store, const std::string& path);

// A fixture folder (relative to tests/data) laid out as the cache: the part
// block part/<partFile> and prod/prod<id>_1.mod for each product id.
struct FixtureCatalog {
    std::string folder;
    std::string partFile;
    std::vector<int32_t> productIds;
};
void LoadFixtureCatalog(CProductSpecSet& store, const FixtureCatalog& catalog);

// Lists every product of the store as the current version, as the listing of
// a real cache does, so that bindings by the current version find them.
void ListStoreProducts(CProductSpecSet& store);

// Nothing of the physical layer is needed: marks it loaded so that it is never fetched.
inline void SkipPhysicalLayer(CProductSpecSet& store) {
    store.m_bSignalsLoaded = store.m_bCableTypesLoaded = store.m_bConnectorsLoaded = 1;
}

// A port signal on a core signal with flag 0x1, as the connection check asks of
// the traffics that link a slot and a plug-in.
inline void AddSlotSignal(CProductSpecSet& store, int32_t coreId, int32_t portSignalId) {
    auto* core = new CSignalCore;
    core->m_nCoreId = coreId;
    core->m_nFlags = 0x1;
    store.m_coreSignals.Add(core);
    auto* signal = new CSignalPort;
    signal->m_nPortSigId = portSignalId;
    signal->m_nCoreId = coreId;
    store.m_portSignals.Add(signal);
}

// A FORWARD child-object rule of the model (BITFIELD 0x10000): while the condition
// holds, every validation keeps one plug-in of that product (or makes one).
inline void AddChildObjectRule(CProduct& model, int32_t pluginId, const wchar_t* condition) {
    auto* rule = new CForwardOnlyRule();
    rule->m_nRuleId = model.m_forwardRules.GetSize() + 1;
    rule->m_strCondition = condition;
    rule->m_dwBitField = 0x10000;
    rule->m_nPluginId = pluginId;
    rule->m_strPluginQty = L"1";
    model.m_forwardRules.Add(rule);
}

// A catalog store of manufacturer 1 holding a fixture folder's catalog, without
// the physical layer.
class CatalogFixture : public AppFixture {
protected:
    explicit CatalogFixture(FixtureCatalog catalog) : m_catalog(std::move(catalog)) {}

    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<CProductSpecSet> m_store;  // outlives the document's items

private:
    FixtureCatalog m_catalog;
};

// Over a fixture Base that keeps the catalog store in m_store: a signed-in user
// without unit options and a document with the test's site, whose design set
// is a DesignSet.
template <class Base, class DesignSet = CSiteDesignSet>
class SiteFixture : public Base {
protected:
    using Base::Base;

    // Signs the user in and opens an empty document (sites take the user's defaults).
    void OpenDocument() {
        m_user = std::make_unique<CUser>();
        m_user->m_dwUnitOptions = 0;
        theApp.m_pUser = m_user.get();
        m_doc = std::make_unique<CVoklaDoc>();
        theApp.m_pDoc = m_doc.get();
    }
    // Adds the site to the document as the test's site.
    void UseSite(CSite* site) {
        m_site = site;
        m_doc->m_sites.Add(m_site);
        m_set = static_cast<DesignSet*>(m_site->m_pDesignSet);
    }
    void CloseDocument() {
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pUser = nullptr;
    }

    CProduct* Model(int32_t id) {
        CProduct* model = this->m_store->GetProduct(id, 1);
        EXPECT_NE(model, nullptr) << "fixture product " << id;
        return model;
    }
    // A top-level item as a reader leaves it (not yet validated).
    CEquipment* Place(int32_t product, int32_t id, CSiteDesignSet* set = nullptr) {
        if (set == nullptr) set = m_set;
        auto* item = new CEquipment(set, Model(product), id, nullptr);
        set->m_equipment.Add(item);
        return item;
    }
    // A plug-in under the parent.
    CEquipment* Plug(CEquipment* parent, int32_t product, int32_t id) {
        auto* item = new CEquipment(m_set, Model(product), id, parent);
        parent->m_plugins.Add(item);
        return item;
    }

    std::unique_ptr<CUser> m_user;
    std::unique_ptr<CVoklaDoc> m_doc;
    CSite* m_site = nullptr;
    DesignSet* m_set = nullptr;
};

}  // namespace testsupport
