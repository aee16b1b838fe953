#pragma once
// A document with one site over the connections fixture store
// (tests/data/rules/connections_store, reached through file:// as the control
// reaches its data): switches, a patch panel, a conditioned item and path
// endpoints, with copper, fibre and flagged signals.

#include <gtest/gtest.h>

#include <string>

#include "../catalog/StoreTestUtil.h"
#include "catalog/Port.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "control/HalcyrinApp.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "rules/ConnectionRule.h"
#include "support/CatalogFixture.h"
#include "support/Support.h"
#include "support/TestDesignSet.h"

namespace conntest {

constexpr int32_t kSwitch = 601;       // ports 1, 2, 8, 10 copper (DIRCODE 0 on 1, 2), 3 fibre, 4 rule-only,
                                       // 5 included cable of 3 m, 6 console (DIRCODE 1), 7 included 0x4|0x800, 9 flagged
constexpr int32_t kPanel = 602;        // PRODFLAG 0x2: fronts 1, 2 paired with rears 3, 4
constexpr int32_t kOddPanel = 604;       // PRODFLAG 0x2, hostile pairs: 1 -> 2, 2 -> 3, 3 -> 2
constexpr int32_t kConditioned = 603;  // MODFLAG 0x20; port 1's traffic: CONDITION on PROP5, EFFECT on PROP6
constexpr int32_t kEndpoint = 13;      // path endpoint, ports 1 and 2
constexpr int32_t kChassis = 605;      // slot 1 (FLAGS 0x41, slot signal, female), copper 2
constexpr int32_t kCard = 606;         // edge 1 (slot port, slot signal, male), uplink 2 (FLAGS 0x80), copper 3 (male)
constexpr int32_t kDual = 607;         // port 1: traffic 1 "Fallback A", traffic 2 "Fallback B"
constexpr int32_t kSingle = 608;       // port 1 "Fallback A", port 2 "Fallback B"
constexpr int32_t kRuled = 609;        // copper 1-4; rules 700 (NUMFRAG 1), 701 (2, a cable part), 702 (4), 703, 704 (3)
constexpr int32_t kCopperSignal = 5001;
constexpr int32_t kFlaggedSignal = 5003;  // core signal flag 0x400
constexpr int32_t kSlotSignal = 5004;     // core signal flag 0x1
constexpr int32_t kFallbackA = 5005;      // FALLBK 5006
constexpr int32_t kFallbackB = 5006;      // FALLBK 5005

inline std::string ConnectionStoreRoot() { return testsupport::TestDataPath("rules/connections_store"); }

class ConnectionFixture : public testsupport::SiteFixture<storetest::StoreFixture, CTestDesignSet> {
protected:
    void SetUp() override {
        SiteFixture::SetUp();
        UseRoot(ConnectionStoreRoot(), testsupport::TestDataPath(""));
        m_store->m_bConnectorsLoaded = m_store->m_bCableTypesLoaded = 1;
        OpenDocument();
        m_doc->m_pSystem = new CSystem;
        auto* site = new CSite(&CTestDesignSet::Make);
        site->m_nSiteId = 1;
        UseSite(site);
    }
    void TearDown() override {
        theApp.m_ruleLogic.SetContext(nullptr);
        CloseDocument();
        SiteFixture::TearDown();
    }

    void SetFunctionalView(bool on) {
        if (on)
            m_doc->m_pSystem->m_dwFlags |= SYSTEMFLAG_FUNCTIONAL_VIEW;
        else
            m_doc->m_pSystem->m_dwFlags &= ~SYSTEMFLAG_FUNCTIONAL_VIEW;
    }
    static CPort* PortOf(CEquipment* item, int32_t portId) { return item->FindPort(uint32_t(portId), true); }

    // A stored connection between own ports of two items, re-linked as after a load.
    CConnection* Link(CEquipment* a, int32_t portA, CEquipment* b, int32_t portB, CSiteDesignSet* set = nullptr,
                      int32_t id = 0) {
        if (set == nullptr) set = m_set;
        auto* connection = new CConnection(set);
        connection->m_nConnectionId = id != 0 ? id : ++m_nextId;
        connection->m_nEquipIdA = a->m_nEquipmentId;
        connection->m_nPortIdA = portA;
        connection->m_nEquipIdB = b->m_nEquipmentId;
        connection->m_nPortIdB = portB;
        set->m_connections.Add(connection);
        EXPECT_TRUE(connection->Relink(set, true)) << set->m_strConnectionMessage.ToUtf8();
        return connection;
    }

    int32_t m_nextId = 0;
};

}  // namespace conntest
