#pragma once
// A catalog store holding the equip_store fixture products and parts, a
// signed-in user, and a document with one site whose design set holds the
// items a test makes.

#include <gtest/gtest.h>

#include <memory>

#include "../catalog/ProductFileUtil.h"
#include "catalog/Product.h"
#include "catalog/ProductSpecSet.h"
#include "catalog/SystemPropertyId.h"
#include "control/HalcyrinApp.h"
#include "control/User.h"
#include "foundation/FileXML.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "support/Support.h"

namespace equiptest {

constexpr int32_t kSwitch = 2097153;    // 100 W, 20.5 kg, six ports, two slots
constexpr int32_t kRack = 2097154;      // 50 W rack, 2 x 0.6 units
constexpr int32_t kPlugin = 2097155;    // merged plug-in, 10 W
constexpr int32_t kNoPerParent = 2097156;  // PRODFLAG 0x400
constexpr int32_t kRuled = 2097157;     // ATTRIBUTE rules, MASSUNIT lb
constexpr int32_t kByProperty = 2097158;   // MODFLAG 0x800000
constexpr int32_t kPartLines = 2097159;    // MODFLAG 0x400
constexpr int32_t kAccessPoint = 2097165;
constexpr int32_t kApPart = 2097160;     // PARTFLAGS 0x80 | 0x100000 (wall)

// Reads the fixture part block and product files from disk and completes the
// products as the store's loader does, so that lookups find them loaded.
inline void LoadFixtureCatalog(CProductSpecSet& store) {
    const std::string root = testsupport::TestDataPath("project/equip_store/");
    {
        CFileXML parts(FXF_READ | FXF_SHARE_READ | FXF_QUIET, FILE_TYPE_PART_BLOCK, CString(root + "part/part_2000xx.mod"));
        EXPECT_TRUE(parts.CheckFileType(FILE_TYPE_PART_BLOCK, false, true)) << parts.GetErrorText().ToUtf8();
        while (parts.NextTag()) {
            if (!parts.IsTag("PART")) continue;
            auto* part = new CPart;
            part->Read(parts);
            store.m_parts.Add(part);
        }
    }
    for (int32_t id : {9, 13, 2097153, 2097154, 2097155, 2097156, 2097157, 2097158, 2097159, 2097165}) {
        const std::string path = root + "prod/prod" + std::to_string(id) + "_1.mod";
        CFileXML file(FXF_READ | FXF_SHARE_READ | FXF_QUIET, FILE_TYPE_PRODUCT, CString(path));
        EXPECT_TRUE(file.CheckFileType(FILE_TYPE_PRODUCT, false, true)) << path << file.GetErrorText().ToUtf8();
        productfile::ProductBlocks blocks;
        productfile::ReadProductBlocks(file, blocks);
        for (CProduct* product : blocks.products.DetachAll()) {
            store.m_products.Add(product);
            store.CompleteProduct(product);
        }
    }
}

class EquipmentFixture : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        SetClientId(1);  // the fixture products are of manufacturer 1
        m_store = std::make_unique<CProductSpecSet>();
        theApp.m_pProductSpecSet = m_store.get();
        // Nothing of the physical layer is needed: do not fetch it.
        m_store->m_bSignalsLoaded = m_store->m_bCableTypesLoaded = m_store->m_bConnectorsLoaded = 1;
        LoadFixtureCatalog(*m_store);
        m_user = std::make_unique<CUser>();
        m_user->m_dwUnitOptions = 0;
        theApp.m_pUser = m_user.get();
        m_doc = std::make_unique<CVoklaDoc>();
        theApp.m_pDoc = m_doc.get();
        m_site = new CSite;
        m_doc->m_sites.Add(m_site);
        m_set = m_site->m_pDesignSet;
    }
    void TearDown() override {
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pProductSpecSet = nullptr;
        theApp.m_pUser = nullptr;
        AppFixture::TearDown();
    }

    CProduct* Model(int32_t id) {
        CProduct* model = m_store->GetProduct(id, 1);
        EXPECT_NE(model, nullptr) << "fixture product " << id;
        return model;
    }
    // A top-level item of the design set.
    CEquipment* Add(int32_t product, int32_t id) {
        auto* item = new CEquipment(m_set, Model(product), id, nullptr);
        m_set->m_equipment.Add(item);
        return item;
    }
    // A plug-in under the parent.
    CEquipment* Plug(CEquipment* parent, int32_t product, int32_t id) {
        auto* item = new CEquipment(m_set, Model(product), id, parent);
        parent->m_plugins.Add(item);
        return item;
    }
    static void SetCode(CEquipment* item, int32_t propertyId, const wchar_t* code) {
        CProperty* property = item->FindProperty(propertyId);
        ASSERT_NE(property, nullptr) << propertyId;
        property->m_strCode = code;
    }
    static void SetValue(CEquipment* item, int32_t propertyId, const wchar_t* value) {
        CProperty* property = item->FindProperty(propertyId);
        ASSERT_NE(property, nullptr) << propertyId;
        property->m_strValue = value;
    }

    std::unique_ptr<CProductSpecSet> m_store;  // outlives the document's items
    std::unique_ptr<CUser> m_user;
    std::unique_ptr<CVoklaDoc> m_doc;
    CSite* m_site = nullptr;
    CSiteDesignSet* m_set = nullptr;
};

inline std::string U(const CString& text) { return text.ToUtf8(); }

}  // namespace equiptest
