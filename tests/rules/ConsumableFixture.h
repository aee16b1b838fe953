#pragma once
// A document with one site whose design set is a test design set, over a
// catalog store that loads the consumable fixture products and the design
// pools from a local data folder through file:// addresses, as the control
// loads them.

#include <gtest/gtest.h>

#include <string>

#include "../catalog/StoreTestUtil.h"
#include "catalog/ProductListing.h"
#include "catalog/Part.h"
#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/Signal.h"
#include "control/HalcyrinApp.h"
#include "foundation/ErrorMsg.h"
#include "foundation/FileTypes.h"
#include "foundation/FileXML.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/EquipmentConstants.h"
#include "project/EquipmentPart.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "rules/Consumable.h"
#include "rules/ConnectionRule.h"
#include "support/CatalogFixture.h"
#include "support/Support.h"
#include "support/TestDesignSet.h"

namespace constest {

// Fixture products (tests/data/rules/consumables/cache/prod); kind 2 unless named.
constexpr int32_t kSupplier = 600;  // provides 10; supply rule (VALMAX 10) on ports 1-4 and slot 5
constexpr int32_t kConsumer = 601;  // needs PROP1 (9); draw rule on port 1 and its slot-side port 2
constexpr int32_t kRelay = 602;     // needs PROP1 (0); draws on port 2, supplies on port 1
constexpr int32_t kPatch = 603;     // pass-through: ports 1-2 and 3-4 paired
constexpr int32_t kPools = 604;     // pool 1 (-5) draws from pool 2 (10) through their internal pair
constexpr int32_t kMutual = 605;    // pools 1 and 2 (-5 each) supply each other's internal records
constexpr int32_t kPowered = 606;   // kind 1, FLAGS 0x2000, amount 3; draws on port 1 (DIRCODE 1)
constexpr int32_t kInjector = 607;  // kind 1, amount 100; supplies on port 1 (VALMAX 100)
constexpr int32_t kPowerSignal = 8101;  // the port signal of both power ports: core 8001
constexpr int32_t kPowerCore = 8001;    // generic, power class 2 (FLAGS 0x2004)
constexpr int32_t kSourcing = 608;  // kind 1, MODFLAG 0x10000, amount -20; draws on ports 1-2 (signal 8122)
constexpr int32_t kPoePart = 0x200100;  // PARTFLAGS 0x10000: RATING 30 at rank 24, 0 from 25; EFFICIENCY 80, CONSUMP 2
constexpr int32_t kNeed = 2;        // the design pool "Need" (FLAGS 0x208, UNITS W)

inline std::string ConsumableStoreRoot() { return testsupport::TestDataPath("rules/consumables"); }

class ConsumableFixture : public testsupport::SiteFixture<storetest::StoreFixture, CTestDesignSet> {
protected:
    void SetUp() override {
        SiteFixture::SetUp();
        UseRoot(ConsumableStoreRoot(), testsupport::TestDataPath(""));
        testsupport::SkipPhysicalLayer(*m_store);
        OpenDocument();
        auto* site = new CSite(&CTestDesignSet::Make);
        site->m_nSiteId = 1;
        UseSite(site);
        // The design pools, as the start-up loader reads them.
        CFileXML file(FXF_READ | FXF_NO_BUFFER, FILE_TYPE_DESIGN_RULES);
        ASSERT_TRUE(theApp.LoadGlobalFile(L"design_0.mod", file));
        ASSERT_TRUE(file.CheckFileType(FILE_TYPE_DESIGN_RULES, false, false));
        while (file.NextTag())
            if (file.IsTag("CONSUMABLE")) {
                auto* pool = new CConsumable;
                pool->Read(file);
                m_store->m_designConsumables.Add(pool);
            }
        ASSERT_EQ(m_store->m_designConsumables.GetSize(), 2);
        // Modules are made at the listing's current version.
        for (int32_t product = kSupplier; product <= kSourcing; ++product) {
            auto* entry = new CProductListing;
            entry->m_nProductId = product;
            entry->m_nModelVer = 1;
            m_store->m_listing.Add(entry);
        }
        // The store keeps signals in id order: cores 22 (rank 24), 140 (rank 100)
        // and the class-2 power core; port signals 8101 (power), 8122 and 8140.
        const std::pair<int32_t, int32_t> cores[] = {
            {22, CORESIGNAL_FLAG_GENERIC}, {140, CORESIGNAL_FLAG_GENERIC}, {kPowerCore, CORESIGNAL_FLAG_GENERIC | 0x2000}};
        for (const auto& [id, flags] : cores) {
            auto* core = new CSignalCore;
            core->m_nCoreId = id;
            core->m_nFlags = flags;
            m_store->m_coreSignals.Add(core);
        }
        const std::pair<int32_t, int32_t> portSignals[] = {{kPowerSignal, kPowerCore}, {8122, 22}, {8140, 140}};
        for (const auto& [id, core] : portSignals) {
            auto* signal = new CSignalPort;
            signal->m_nPortSigId = id;
            signal->m_nCoreId = core;
            m_store->m_portSignals.Add(signal);
        }
        auto* part = new CPart;
        part->m_nPartId = kPoePart;
        part->m_dwPartFlags = 0x10000;
        part->m_strRating = L"0,30|24,30|25,0|200,0";
        part->m_strEfficiency = L"0,80";
        part->m_strConsump = L"0,2";
        part->m_strRuntime = L"0,50";
        m_store->m_parts.Add(part);
        // Slots take every module: the check is not what is tested here.
        m_set->m_checkConnection = [this](CEquipment*, CPort*, CEquipment*, CPort*, uint32_t) { return &m_slotCheck; };
    }
    void TearDown() override {
        theApp.m_ruleLogic.SetContext(nullptr);
        CloseDocument();
        SiteFixture::TearDown();
    }

    CEquipment* Add(int32_t product, int32_t id) { return Place(product, id); }
    // A module of the product in the item's slot.
    CEquipment* Slot(CEquipment* item, int32_t product, int32_t slot) {
        const int before = item->m_plugins.GetSize();
        EXPECT_TRUE(item->SlotPlugins(product, 0, 1, slot, CString(), SLOTPLUGINS_QUIET, nullptr));
        return item->m_plugins.GetSize() > before ? item->m_plugins[before] : nullptr;
    }
    // A stored connection between own ports of two items, re-linked as after a load.
    CConnection* Link(CEquipment* a, int32_t portA, CEquipment* b, int32_t portB) {
        auto* connection = new CConnection(m_set);
        connection->m_nConnectionId = ++m_nextConnection;
        connection->m_nEquipIdA = a->m_nEquipmentId;
        connection->m_nPortIdA = portA;
        connection->m_nEquipIdB = b->m_nEquipmentId;
        connection->m_nPortIdB = portB;
        m_set->m_connections.Add(connection);
        EXPECT_TRUE(connection->Relink(m_set, true)) << m_set->m_strConnectionMessage.ToUtf8();
        return connection;
    }
    static void SetNeed(CEquipment* item, int need) {
        CProperty* property = item->FindProperty(1);
        ASSERT_NE(property, nullptr);
        ASSERT_TRUE(property->SetValue(FormatString(L"%d", need), false, 0, item));
    }
    static double Balance(const CEquipment* item, int32_t pool = 1, int32_t kind = kNeed) {
        return GetConsumableBalance(item, kind, pool);
    }
    // The pool of the loaded model, to vary its rules.
    CConsumable* Pool(int32_t product, int32_t kind = kNeed, int32_t poolId = 1) {
        CProduct* model = Model(product);
        return model ? model->FindConsumableRule(kind, poolId) : nullptr;
    }
    // The item's shortage issues.
    std::vector<const CErrorMsg*> Shortages(const CEquipment* item) const {
        std::vector<const CErrorMsg*> found;
        for (const CErrorMsg* issue : m_set->m_issues)
            if (issue->m_nEquipmentId == item->m_nEquipmentId && issue->m_nKind == ERRORMSG_SHORTAGE)
                found.push_back(issue);
        return found;
    }
    // Only the design pool of that kind is evaluated: each kind's settling
    // starts the flow counters and the passes afresh.
    void KeepOnly(int32_t kind) {
        for (int i = m_store->m_designConsumables.GetSize() - 1; i >= 0; --i)
            if (m_store->m_designConsumables[i]->m_nConId != kind) m_store->m_designConsumables.RemoveAt(i);
    }
    // A part line of the PoE part on the item.
    static void AddPoePart(CEquipment* item) {
        auto* line = new CEquipmentPart;
        line->m_nPartId = kPoePart;
        line->m_fQuantity = 1;
        item->m_partLines.Add(line);
    }
    void Evaluate() { m_set->CSiteDesignSet::ApplyConsumableRules(0); }

    CConnectionRule m_slotCheck;
    int32_t m_nextConnection = 0;
};

}  // namespace constest
