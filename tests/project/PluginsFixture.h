#pragma once
// A catalog store over the plugins_store fixture and a document with one site
// whose design set is the scriptable test design set, with real validations:
// a chassis of four slots (slot 4 closed; slot traffic writes its property 5),
// a line card (a slot-side port, a sub-slot, eight like ports), a card with a
// child removed with it, a stand-alone module, an access point with two
// radios, a slot-configured chassis (a header, eight slot lists on ports 1-8)
// and two pairs of products that name each other as children.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/Signal.h"
#include "catalog/SystemPropertyId.h"
#include "platform/base/MessageBox.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "support/CatalogFixture.h"
#include "support/Support.h"
#include "support/TestDesignSet.h"

namespace plugtest {

constexpr int32_t kChassis = 2097301;      // slots 1-4 (4 closed), Gi 11, Mgmt 10; text properties 5 and 6
constexpr int32_t kCard = 2097302;         // Edge 1 (slot side, traffic 7), Subslot 2, Gi 3-10; 6 text, 7 required
constexpr int32_t kBondCard = 2097303;     // Edge 1; child kFan, BOND 0x1
constexpr int32_t kModule = 2097304;       // PRODFLAG 0x40; Edge 1, Te 2
constexpr int32_t kFan = 2097305;          // factory integration; text property 5
constexpr int32_t kSlotChassis = 2097306;  // header 100 (group 4), slot lists 101-108 on ports 1-8; group 5: 120-123
constexpr int32_t kNestA = 2097307;        // child kNestB, QUANTITY 0; rule CHILDQTY kNestB = 1
constexpr int32_t kNestB = 2097308;        // child kNestA, QUANTITY 0; rule CHILDQTY kNestA = 1
constexpr int32_t kNestC = 2097309;        // child kNestD, QUANTITY 1
constexpr int32_t kNestD = 2097310;        // child kNestC, QUANTITY 1
constexpr int32_t kAccessPoint = 2097311;  // its part has wifi data sets of bands 1 and 2: two radios
constexpr int32_t kSlotCoreSignal = 7001;  // every traffic of the fixture carries port signal 7101 on it
constexpr int32_t kSlotPortSignal = 7101;
constexpr int32_t kCardPart = 2097320;
constexpr int32_t kBondPart = 2097321;
constexpr int32_t kAntennaPart = 2097322;
constexpr int32_t kSupplyPart = 2097323;

inline const testsupport::FixtureCatalog kCatalog{
    "project/plugins_store",
    "part_2003xx.mod",
    {kChassis, kCard, kBondCard, kModule, kFan, kSlotChassis, kNestA, kNestB, kNestC, kNestD, kAccessPoint}};

class PluginsFixture : public testsupport::SiteFixture<testsupport::CatalogFixture, CTestDesignSet> {
protected:
    PluginsFixture() : SiteFixture(kCatalog) {}

    void SetUp() override {
        SiteFixture::SetUp();
        testsupport::ListStoreProducts(*m_store);
        // Slot traffics carry a slot signal (core signal flag 0x1), as the connection check asks.
        testsupport::AddSlotSignal(*m_store, kSlotCoreSignal, kSlotPortSignal);
        OpenDocument();
        UseSite(new CSite(&CTestDesignSet::Make));
        m_site->m_nSiteId = 1;
    }
    void TearDown() override {
        CloseDocument();
        SiteFixture::TearDown();
    }

    // Through the design set, validated.
    CEquipment* Add(int32_t product, CEquipment* parent = nullptr) {
        return m_set->AddEquipment(Model(product), parent, 0, 0, 0, nullptr, 0, CString());
    }
    static CPort* Port(CEquipment* item, int32_t id) { return item->FindPort(uint32_t(id), true); }
    // A plug-in sitting in the parent's slot.
    CEquipment* Seat(CEquipment* parent, int32_t product, int32_t id, int32_t slot) {
        CEquipment* plugin = Plug(parent, product, id);
        CEquipment::LinkSlot(Port(parent, slot), plugin, Port(plugin, 1), 0);
        return plugin;
    }
    int Count(int32_t product) const {
        int n = 0;
        for (const CEquipment* item : m_set->m_equipment) n += item->m_nProductId == product ? 1 : 0;
        return n;
    }
};

inline std::string U(const CString& text) { return text.ToUtf8(); }

}  // namespace plugtest
