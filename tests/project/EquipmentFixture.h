#pragma once
// A catalog store holding the equip_store fixture products and parts, a
// signed-in user, and a document with one site whose design set holds the
// items a test makes.

#include <gtest/gtest.h>

#include <memory>

#include "../catalog/ProductFileUtil.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "support/CatalogFixture.h"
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

inline const testsupport::FixtureCatalog kCatalog{
    "project/equip_store",
    "part_2000xx.mod",
    {9, 13, kSwitch, kRack, kPlugin, kNoPerParent, kRuled, kByProperty, kPartLines, kAccessPoint}};

// Reads the fixture part block and product files from disk and completes the
// products as the store's loader does, so that lookups find them loaded.
inline void LoadFixtureCatalog(CProductSpecSet& store) {
    testsupport::LoadFixtureCatalog(store, kCatalog);
}

class EquipmentFixture : public testsupport::SiteFixture<testsupport::CatalogFixture> {
protected:
    EquipmentFixture() : SiteFixture(kCatalog) {}

    void SetUp() override {
        SiteFixture::SetUp();
        OpenDocument();
        UseSite(new CSite);
    }
    void TearDown() override {
        CloseDocument();
        SiteFixture::TearDown();
    }

    // A top-level item of the design set.
    CEquipment* Add(int32_t product, int32_t id) { return Place(product, id); }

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
};

inline std::string U(const CString& text) { return text.ToUtf8(); }

}  // namespace equiptest
