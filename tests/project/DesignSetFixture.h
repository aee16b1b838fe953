#pragma once
// A catalog store over the designsets_store fixture (a rack, a chassis with
// child definitions, its children, a plug-in with a required property, a
// stand-alone plug-in, a part measured in length and a counted part), a
// signed-in user, and a document with one site whose design set is the
// scriptable test design set. Validations and property changes are scripted
// to change nothing unless a test says otherwise.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../catalog/ProductFileUtil.h"
#include "catalog/Part.h"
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
#include "support/TestDesignSet.h"

namespace dstest {

constexpr int32_t kRack = 2097201;        // PRODFLAG 0x1, 2 x 0.6 units
constexpr int32_t kChassis = 2097202;     // children: 2 x kModule (BOND 0x20), 1 x kFanTray (BOND 0x3)
constexpr int32_t kModule = 2097203;      // 0.05 units high, text properties 5 and 6
constexpr int32_t kFanTray = 2097204;
constexpr int32_t kCard = 2097205;        // plug-in, property 5 required, one port
constexpr int32_t kStandalone = 2097206;  // PRODFLAG 0x40
constexpr int32_t kSelfChild = 2097207;   // its own child (BOND 0x1)
constexpr int32_t kLengthPart = 2097220;  // PARTFLAGS 0x2
constexpr int32_t kCountPart = 2097221;

inline const testsupport::FixtureCatalog kCatalog{
    "project/designsets_store",
    "part_2000xx.mod",
    {13, kRack, kChassis, kModule, kFanTray, kCard, kStandalone, kSelfChild}};

class DesignSetFixture : public testsupport::SiteFixture<testsupport::CatalogFixture, CTestDesignSet> {
protected:
    explicit DesignSetFixture(testsupport::FixtureCatalog catalog = kCatalog) : SiteFixture(std::move(catalog)) {}

    void SetUp() override {
        SiteFixture::SetUp();
        OpenDocument();
        UseSite(MakeSite());
    }
    void TearDown() override {
        CloseDocument();
        SiteFixture::TearDown();
    }

    // A site of the document with a test design set whose rules change nothing.
    CSite* NewSite() {
        CSite* site = MakeSite();
        m_doc->m_sites.Add(site);
        return site;
    }
    static CSite* MakeSite() {
        auto* site = new CSite(&CTestDesignSet::Make);
        auto* set = static_cast<CTestDesignSet*>(site->m_pDesignSet);
        set->m_validate = [](CEquipment*, CProperty*, uint32_t) { return 0; };
        set->m_applyPropertyChange = [](CEquipment*, CProperty*, uint32_t) { return 0; };
        return site;
    }
    // Through the design set, as the views add items.
    CEquipment* Add(int32_t product, uint32_t options = 0, CEquipment* parent = nullptr) {
        return m_set->AddEquipment(Model(product), parent, options, 0, 0, nullptr, 0, CString());
    }
    std::vector<int32_t> Ids() const {
        std::vector<int32_t> ids;
        for (const CEquipment* item : m_set->m_equipment) ids.push_back(item->m_nEquipmentId);
        return ids;
    }
};

inline std::string U(const CString& text) { return text.ToUtf8(); }

}  // namespace dstest
