// The connection check with its messages, catalog connection rules and their
// matching, the re-check of a design's connections, port-traffic conditions,
// the port-pair search and the removal of connections.

#include <gtest/gtest.h>

#include <stdexcept>

#include "../project/ConnectionFixture.h"
#include "catalog/CableParam.h"
#include "foundation/Units.h"
#include "platform/base/MessageBox.h"
#include "project/Path.h"
#include "rules/ConnectionRule.h"
#include "rules/RuleLogic.h"

namespace {

using namespace conntest;

std::string U(const CString& text) { return text.ToUtf8(); }

class ConnectionCheck : public ConnectionFixture {
protected:
    void SetUp() override {
        ConnectionFixture::SetUp();
        theApp.m_nUnitSystem = UNIT_SYSTEM_SI;
        m_a = Place(kSwitch, 1);
        m_b = Place(kSwitch, 2);
    }
    const CConnectionRule* Check(int32_t portA, int32_t portB, double length, uint32_t flags = 0) {
        return m_set->CheckConnection(m_a, PortOf(m_a, portA), m_b, PortOf(m_b, portB), flags, length, nullptr);
    }
    // The one box a failed check shows.
    std::string Box(uint32_t style = MB_ICONINFORMATION) {
        const MessageBoxRequest box = m_boxes.TakeOne();
        EXPECT_EQ(box.style, style);
        return U(box.text);
    }
    // A catalog rule over switch ports: fragments of the given nodes and port ids.
    CConnectionRule* AddRule(int32_t ruleId, int32_t numFrag, std::vector<std::pair<int32_t, int32_t>> fragments,
                             int32_t cable = 0) {
        auto* rule = new CConnectionRule;
        rule->m_nRuleId = ruleId;
        rule->m_nNumFrag = numFrag;
        rule->m_nRuleCableId = cable;
        for (auto [node, port] : fragments) {
            auto* fragment = new CConnectionRuleFragment;
            fragment->m_nNodeId = node;
            fragment->m_nProdId = kSwitch;
            fragment->m_nPortId = port;
            rule->m_fragments.Add(fragment);
        }
        m_store->m_connectionRules.Add(rule);
        return rule;
    }

    testsupport::MessageBoxRecorder m_boxes;
    CEquipment* m_a = nullptr;
    CEquipment* m_b = nullptr;
};

TEST_F(ConnectionCheck, RefusalsAndTheirMessages) {
    EXPECT_EQ(m_set->CheckConnection(m_a, PortOf(m_a, 1), m_a, PortOf(m_a, 1), 0, 1, nullptr), nullptr);
    EXPECT_EQ(m_boxes.Count(), 0u);  // the same port: silent

    EXPECT_EQ(Check(1, 1, -1), nullptr);
    EXPECT_EQ(Box(MB_OK), "Unable to make a connection: The connection length cannot be negative.");
    EXPECT_NE(Check(1, 1, -1, CHECKCONN_NEGATIVE_OK), nullptr);
    EXPECT_EQ(Check(1, 1, -1, CHECKCONN_QUIET), nullptr);  // quiet: the check proper runs, the range refuses
    EXPECT_EQ(m_boxes.Count(), 0u);

    EXPECT_EQ(Check(4, 1, 1), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection: The specified ports are not compatible.");
    EXPECT_EQ(U(m_set->m_ruleLogic.m_strRuleKind), "Port connects with connection rule only");
    EXPECT_EQ(Check(6, 6, 1), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection: Port directions are not compatible.");
    EXPECT_EQ(Check(1, 3, 1), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection because the specified ports are not compatible at the signal level.");
    for (CPortTraffic* traffic : PortOf(m_b, 8)->m_traffic) traffic->m_bEnabled = 0;
    EXPECT_EQ(Check(8, 8, 1), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection because one or more ports do not have an active traffic.");
    EXPECT_EQ(Check(8, 8, 1, CHECKCONN_QUIET), nullptr);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(ConnectionCheck, SignalRangeAndGenericCable) {
    const CConnectionRule* result = Check(1, 1, 0.9995);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->m_dwResultFlags, 0x20u);
    EXPECT_EQ(result->m_nCableCount, 1);
    EXPECT_EQ(result->m_nRuleCableId, 0);
    EXPECT_EQ(result->m_nTrafficA, 1);
    // The first set taking the length (Short, QUALITY 1), named for it; the fixture has no cable type or connector names.
    EXPECT_EQ(U(result->m_strCableDesc), "Generic 1m [unknown] cable, [unknown]-F connectors, 1ns delay");
    const CConnectionRule* longer = Check(1, 1, 50);  // past Short: the Long set
    ASSERT_NE(longer, nullptr);
    EXPECT_EQ(U(longer->m_strCableDesc), "Generic 50m [unknown] cable, [unknown]-F connectors, 2ns delay");
    EXPECT_EQ(Check(1, 1, 0.998), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection:\n\nConnection length is below the minimum signal range of 1 meters.");
    EXPECT_EQ(Check(1, 1, 150), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection:\n\nConnection length exceeds the maximum signal range of 100 meters.");
    theApp.m_nUnitSystem = UNIT_SYSTEM_IMPERIAL;
    EXPECT_EQ(Check(1, 1, 150), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection:\n\nConnection length exceeds the maximum signal range of 328.08 feet.");
    theApp.m_nUnitSystem = UNIT_SYSTEM_SI;

    // The included cable limits the length unless it says otherwise.
    EXPECT_EQ(Check(5, 1, 5), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection:\n\nConnection length exceeds the attached cable length of 3 meters.");
    EXPECT_EQ(Check(7, 1, 5), nullptr);  // the connectors decide then
    EXPECT_EQ(Box(), "Unable to make a connection:\n\nConnectors are not compatible.\n");

    // Preferences.
    m_user->m_dwPreferences = 0x10000;
    EXPECT_EQ(Check(1, 1, 5), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection because an appropriate cable was not found.\n\nYour user preference is "
                     "set to never use generic cables.\nTo use generic cables, please adjust your preferences.");
}

// The user's generic-cable preferences name themselves when no cable is found.
TEST_F(ConnectionCheck, PreferenceNotes) {
    // A caller's set that never makes a generic cable: no cable, and only the notes differ.
    CCableParam never;
    never.m_dwFlags = CABLEPARAM_NEVER_GENERIC;
    const std::string noCable = "Unable to make a connection because an appropriate cable was not found.";
    const std::string onlyGeneric = "\n\nYour user preference is set to only use generic cables.\nTo use non-generic "
                                    "cables, please adjust your preferences.";
    const std::string neverGeneric = "\n\nYour user preference is set to never use generic cables.\nTo use generic "
                                     "cables, please adjust your preferences.";
    struct Row {
        uint32_t preferences;
        std::string text;
    } rows[] = {{0x2040, noCable}, {0x8000, noCable + onlyGeneric}, {0x18000, noCable + onlyGeneric + neverGeneric}};
    for (const Row& row : rows) {
        m_user->m_dwPreferences = row.preferences;
        EXPECT_EQ(m_set->CheckConnection(m_a, PortOf(m_a, 1), m_b, PortOf(m_b, 1), CHECKCONN_NEGATIVE_OK, 5, &never),
                  nullptr);
        EXPECT_EQ(Box(), row.text) << row.preferences;
    }
}

// Slot mode joins a plug-in's slot-side port to a slot: both slot ports with a
// slot signal, connectors mated, no length or cable.
TEST_F(ConnectionCheck, SlotMode) {
    CEquipment* chassis = Place(kChassis, 3);
    CEquipment* card = Place(kCard, 4);
    const CConnectionRule* seated =
        m_set->CheckConnection(chassis, PortOf(chassis, 1), card, PortOf(card, 1), CHECKCONN_SLOT, 500, nullptr);
    ASSERT_NE(seated, nullptr);
    EXPECT_EQ(seated->m_nTrafficA, 1);
    EXPECT_EQ(seated->m_nTrafficB, 1);
    EXPECT_EQ(seated->m_nCableCount, 0);
    EXPECT_EQ(seated->m_dwResultFlags, 0u);
    EXPECT_EQ(U(seated->m_strCableDesc), "");
    // Same-gender connectors do not seat.
    PortOf(card, 1)->m_connectors[0]->m_nGender = 0;
    EXPECT_EQ(m_set->CheckConnection(chassis, PortOf(chassis, 1), card, PortOf(card, 1), CHECKCONN_SLOT, 0, nullptr),
              nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection:\n\nConnectors are not compatible.\n");
    EXPECT_EQ(U(m_set->m_ruleLogic.m_strRuleKind), "Port Traffic Condition/Effect");
    PortOf(card, 1)->m_connectors[0]->m_nGender = 1;

    // Silent refusals: slot mode with a port that is no slot, a plain slot port outside it.
    EXPECT_EQ(m_set->CheckConnection(chassis, PortOf(chassis, 1), card, PortOf(card, 3), CHECKCONN_SLOT, 0, nullptr),
              nullptr);
    EXPECT_EQ(m_set->CheckConnection(card, PortOf(card, 1), m_a, PortOf(m_a, 1), 0, 1, nullptr), nullptr);
    EXPECT_EQ(m_boxes.Count(), 0u);
    // A cable-taking slot outside slot mode: its slot signal is passed over, so no pair is compared.
    EXPECT_EQ(m_set->CheckConnection(chassis, PortOf(chassis, 1), m_a, PortOf(m_a, 1), 0, 5, nullptr), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection because the specified ports are not compatible.");
}

// A switch behind a panel's rear connects through the panel's front.
TEST_F(ConnectionCheck, ThroughAPanel) {
    CEquipment* panel = Place(kPanel, 3);
    Link(m_a, 1, panel, 3)->m_fLength = 4;
    const CConnectionRule* result = m_set->CheckConnection(panel, PortOf(panel, 1), m_b, PortOf(m_b, 1), 0, 5, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->m_dwResultFlags, 0x20u);
    EXPECT_EQ(result->m_nTrafficA, 1);
    EXPECT_EQ(result->m_nTrafficB, 1);
    // The cable is named for the given length; the range is tested on the whole chain.
    EXPECT_EQ(U(result->m_strCableDesc), "Generic 5m [unknown] cable, [unknown]-F connectors, 1ns delay");
    EXPECT_EQ(m_set->CheckConnection(panel, PortOf(panel, 1), m_b, PortOf(m_b, 1), 0, 97, nullptr), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection:\n\nOverall connection length of 101.0 (97.0+4.0) exceeds the "
                     "maximum signal range of 100 meters.");
    // The panel's own front 1 is now the far end of nothing: its rear is taken, it is not.
    EXPECT_TRUE(PortOf(panel, 1)->IsFreeAlongChain());
}

// Rules read from a product file: a rule of two fragments over an earlier one
// of one, three fragments over four, the first of two with three, and the
// rule's cable part; a rule flagged 0x40000 is passed over.
TEST_F(ConnectionCheck, RulesFromTheCatalog) {
    CEquipment* a = Place(kRuled, 3);
    CEquipment* b = Place(kRuled, 4);
    auto check = [&](int32_t portA, int32_t portB, uint32_t flags = 0) {
        const CConnectionRule* result =
            m_set->CheckConnection(a, PortOf(a, portA), b, PortOf(b, portB), flags, 1, nullptr);
        return result ? result->m_nRuleId : -1;
    };
    ASSERT_NE(m_store->FindConnectionRule(701), nullptr);
    EXPECT_EQ(m_store->FindConnectionRule(701)->m_nNumFrag, 2);
    EXPECT_EQ(m_store->FindConnectionRule(702)->m_fragments.GetSize(), 4);
    EXPECT_EQ(check(1, 2), 701);
    EXPECT_EQ(m_set->CheckConnection(a, PortOf(a, 1), b, PortOf(b, 2), 0, 1, nullptr)->m_nRuleCableId, 0x300041);
    EXPECT_EQ(check(2, 3), 703);  // 702 (four) and 703 (three) match
    EXPECT_EQ(check(2, 4), 704);
    EXPECT_EQ(check(2, 3, CHECKCONN_QUIET), 703);
    for (int32_t id : {700, 701}) m_store->FindConnectionRule(id)->m_dwResultFlags = 0x40000;
    EXPECT_EQ(check(1, 2), 703);  // 702, 703 and 704 match: the first of the two with three
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(ConnectionCheck, TheOverallLengthThroughAPath) {
    auto* other = new CSite(&CTestDesignSet::Make);
    other->m_nSiteId = 2;
    m_doc->m_sites.Add(other);
    auto* path = new CPath;
    path->m_nPathId = 7;
    path->m_nLeftSiteId = 1;
    path->m_nRightSiteId = 2;
    path->m_nFlags = PATHFLAG_COUNTS_IN_LENGTH;
    m_doc->m_paths.Add(path);
    CEquipment* here = Place(kEndpoint, 3);
    CEquipment* there = Place(kEndpoint, 4, other->m_pDesignSet);
    CEquipment* far = Place(kSwitch, 5, other->m_pDesignSet);
    here->SetPropertyById(SYSPROP_PATH_ID, L"7", L"7");
    there->SetPropertyById(SYSPROP_PATH_ID, L"7", L"7");
    Link(there, 1, far, 1, other->m_pDesignSet)->m_fLength = 30;
    EXPECT_EQ(m_set->CheckConnection(m_a, PortOf(m_a, 1), here, PortOf(here, 1), 0, 80, nullptr), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection:\n\nOverall connection length of 110.0 (80.0+30.0) exceeds the "
                     "maximum signal range of 100 meters.");
    // In feet, every figure is converted.
    theApp.m_nUnitSystem = UNIT_SYSTEM_IMPERIAL;
    EXPECT_EQ(m_set->CheckConnection(m_a, PortOf(m_a, 1), here, PortOf(here, 1), 0, 80, nullptr), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection:\n\nOverall connection length of 360.9 (262.5+98.4) exceeds the "
                     "maximum signal range of 328.08 feet.");
}

// A cable asked for through a panel must be one the panel carries too.
TEST_F(ConnectionCheck, APassiveElementRefusesACableItCannotCarry) {
    CEquipment* panel = Place(kPanel, 3);
    Link(m_a, 1, panel, 3);  // the switch behind the panel's rear 1
    CCableParam optical;
    optical.m_dwFlags = CABLEPARAM_OPTICAL;
    const uint32_t flags = CHECKCONN_NEGATIVE_OK | CHECKCONN_NO_CONNECTORS;
    EXPECT_EQ(m_set->CheckConnection(panel, PortOf(panel, 1), m_b, PortOf(m_b, 5), flags, 1, &optical), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection:\n\nRequired cable type or quality is not supported by passive element.");
    // Quiet, the result comes back marked.
    const CConnectionRule* marked =
        m_set->CheckConnection(panel, PortOf(panel, 1), m_b, PortOf(m_b, 5), flags | CHECKCONN_QUIET, 1, &optical);
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->m_dwResultFlags & 0x400000u);  // the passive element does not carry it
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// The level named is the first that does not fit: signal, then protocol, then payload.
TEST_F(ConnectionCheck, TheTrafficLevelThatDoesNotFit) {
    CPortTraffic* traffic = PortOf(m_b, 2)->m_traffic[0];
    traffic->m_nProtocol += 1000;
    traffic->m_nPayload += 1000;
    EXPECT_EQ(Check(1, 2, 1), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection because the specified ports are not compatible at the protocol level.");
    traffic->m_nProtocol -= 1000;
    EXPECT_EQ(Check(1, 2, 1), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection because the specified ports are not compatible at the payload level.");
    traffic->m_nPayload -= 1000;
    EXPECT_NE(Check(1, 2, 1), nullptr);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// A traffic whose condition fails on its item cannot carry the connection.
TEST_F(ConnectionCheck, AFailedTrafficConditionRefuses) {
    CEquipment* c = Place(kConditioned, 3);
    c->SetPropertyById(5, L"off", L"off");
    EXPECT_EQ(m_set->CheckConnection(c, PortOf(c, 1), m_a, PortOf(m_a, 1), 0, 1, nullptr), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection because the equipment configurations are not compatible.");
    c->SetPropertyById(5, L"on", L"on");
    EXPECT_NE(m_set->CheckConnection(c, PortOf(c, 1), m_a, PortOf(m_a, 1), 0, 1, nullptr), nullptr);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(ConnectionCheck, CatalogRulesComeFirst) {
    AddRule(10, 1, {{1, 1}});
    CConnectionRule* two = AddRule(11, 2, {{1, 1}, {2, 2}}, 777);
    EXPECT_EQ(Check(1, 2, 1), two);  // NUMFRAG 2 over an earlier 1
    two->m_dwResultFlags = 0x40000;
    EXPECT_EQ(Check(1, 2, 1)->m_nRuleId, 10);
    two->m_dwResultFlags = 0;
    m_store->m_connectionRules.RemoveAt(1, 2);
    CConnectionRule* four = AddRule(20, 4, {{1, 1}, {2, 2}, {3, 8}, {4, 10}});
    CConnectionRule* three = AddRule(21, 3, {{1, 1}, {2, 2}, {3, 8}});
    AddRule(22, 3, {{1, 1}, {2, 2}, {3, 10}});
    EXPECT_TRUE(three->MatchEnds(m_a, PortOf(m_a, 1), m_b, PortOf(m_b, 2), 1));
    EXPECT_TRUE(four->MatchEnds(m_a, PortOf(m_a, 1), m_b, PortOf(m_b, 2), 1));
    EXPECT_EQ(Check(1, 2, 1), three);  // 3 over 4, the first of two with 3
    EXPECT_EQ(Check(1, 2, 1, CHECKCONN_QUIET), three);  // returned when quiet too
    (void)four;
}

TEST_F(ConnectionCheck, MatchingTables) {
    CPort* p1 = PortOf(m_a, 1);
    CPort* p2 = PortOf(m_b, 2);
    CConnectionRule rule;
    auto fragment = [&rule](int32_t node, int32_t product, int32_t port) {
        auto* f = new CConnectionRuleFragment;
        f->m_nNodeId = node, f->m_nProdId = product, f->m_nPortId = port;
        rule.m_fragments.Add(f);
    };
    fragment(1, kSwitch, 2);  // matches end B only
    rule.m_nNumFrag = 1;
    EXPECT_TRUE(rule.MatchEnds(m_a, p1, m_b, p2, 1));
    rule.m_nNumFrag = 2;
    EXPECT_FALSE(rule.MatchEnds(m_a, p1, m_b, p2, 1));
    fragment(1, kSwitch, 0);  // the same node cannot take both ends
    EXPECT_FALSE(rule.MatchEnds(m_a, p1, m_b, p2, 1));
    rule.m_fragments[1]->m_nNodeId = 2;
    EXPECT_TRUE(rule.MatchEnds(m_a, p1, m_b, p2, 1));
    rule.m_nLoopBack = 1;
    EXPECT_FALSE(rule.MatchEnds(m_a, p1, m_b, p2, 1));
    rule.m_nLoopBack = 2;
    EXPECT_TRUE(rule.MatchEnds(m_a, p1, m_b, p2, 1));
    rule.m_fCableMin = 10;
    EXPECT_TRUE(rule.MatchEnds(m_a, p1, m_b, p2, 10 - 1.0 / (1 << 24)));
    EXPECT_FALSE(rule.MatchEnds(m_a, p1, m_b, p2, 9.9));
    rule.m_fCableMin = -1;
    EXPECT_TRUE(rule.MatchEnds(m_a, p1, m_b, p2, 0));
    CConnectionRuleFragment none;
    EXPECT_FALSE(none.Matches(m_a, p1));  // PRODID 0
    CConnectionRuleFragment byTraffic;
    byTraffic.m_nProdId = kSwitch;
    byTraffic.m_nTrafficId = 1;
    EXPECT_TRUE(byTraffic.Matches(m_a, p1));
    p1->m_traffic[0]->m_bEnabled = 0;
    EXPECT_FALSE(byTraffic.Matches(m_a, p1));

    // A path of three fragments is no path of two.
    CConnection* connection = Link(m_a, 1, m_b, 2);
    rule.m_nLoopBack = 2;
    EXPECT_TRUE(rule.MatchPath(*connection));
    connection->m_fragments.push_back(connection->m_fragments[0]);
    EXPECT_FALSE(rule.MatchPath(*connection));
}

// A fragment names a plug-in's port by the plug-in's product and the port's id
// within it, also when the port is gathered onto the chassis under a key.
TEST_F(ConnectionCheck, FragmentsOnGatheredPortsAndPaths) {
    CEquipment* chassis = Place(kChassis, 3);
    CEquipment* card = Plug(chassis, kCard, 4);
    CEquipment::LinkSlot(PortOf(chassis, 1), card, PortOf(card, 1), 0);
    chassis->CollectPluginPorts(nullptr);
    CPort* gathered = chassis->FindPort(4u << 16 | 3u, true);
    ASSERT_NE(gathered, nullptr);
    struct Row {
        int32_t product, version, port;
        bool matches;
    } rows[] = {
        {kCard, 0, 3, true},           // the owning plug-in's product, the port's own id
        {kCard, 0, 4 << 16 | 3, true}, // a key's port part
        {kCard, 0, 2, false},
        {kCard, 2, 3, false},          // the plug-in's model version is 1
        {kCard, 1, 3, true},
        {kChassis, 0, 3, true},        // the item's own product: the port id alone decides
        {kSwitch, 0, 3, false},
    };
    for (const Row& row : rows) {
        CConnectionRuleFragment fragment;
        fragment.m_nProdId = row.product;
        fragment.m_nVersion = row.version;
        fragment.m_nPortId = row.port;
        EXPECT_EQ(fragment.Matches(chassis, gathered), row.matches) << row.product << "/" << row.version << "/" << row.port;
    }

    // A path matches when every rule fragment takes one entry of its own.
    CConnection* connection = Link(m_a, 1, m_b, 2);
    struct PathRow {
        int32_t numFrag;
        std::vector<int32_t> ports;
        bool matches;
    } paths[] = {
        {1, {1}, true}, {2, {1, 2}, true}, {2, {2, 1}, true}, {2, {1, 1}, false}, {2, {1, 8}, false}, {3, {1, 2, 8}, false},
    };
    for (const PathRow& row : paths) {
        CConnectionRule rule;
        rule.m_nNumFrag = row.numFrag;
        for (int32_t port : row.ports) {
            auto* fragment = new CConnectionRuleFragment;
            fragment->m_nProdId = kSwitch;
            fragment->m_nPortId = port;
            rule.m_fragments.Add(fragment);
        }
        EXPECT_EQ(rule.MatchPath(*connection), row.matches) << row.numFrag << " fragments from port " << row.ports[0];
    }
}

TEST_F(ConnectionCheck, TheDesignRecheckRemovesWhatNoLongerHolds) {
    CConnectionRule* rule = AddRule(30, 2, {{1, 1}, {2, 2}});
    CConnection* ruled = Link(m_a, 1, m_b, 2);
    ruled->m_nRuleId = 30;
    CConnection* plain = Link(m_a, 8, m_b, 8);
    m_set->CheckConnectionIssues(nullptr, 0);
    EXPECT_EQ(m_set->m_connections.GetSize(true), 2);
    rule->m_fragments[1]->m_nPortId = 10;  // the path no longer matches
    m_set->CheckConnectionIssues(m_b, 0);
    ASSERT_EQ(m_set->m_connections.GetSize(true), 1);
    EXPECT_EQ(m_set->m_connections.GetAt(0, true), plain);

    // A connector changed during a revalidation: same-gender connectors do not mate.
    PortOf(m_a, 8)->m_dwFlags |= PORTFLAG_CONNECTOR_CHANGED;
    PortOf(m_a, 8)->m_nActiveId = 1;
    PortOf(m_b, 8)->m_nActiveId = 1;
    plain->m_dwFlags = CONNFLAG_LENGTH_FROM_PORT | CONNFLAG_KEEP_CABLE;
    m_set->CheckConnectionIssues(nullptr, 0);
    EXPECT_EQ(m_set->m_connections.GetSize(true), 1);  // 0x20000 keeps it; the mark is cleared
    EXPECT_FALSE(PortOf(m_a, 8)->m_dwFlags & PORTFLAG_CONNECTOR_CHANGED);
    PortOf(m_a, 8)->m_dwFlags |= PORTFLAG_CONNECTOR_CHANGED;
    plain->m_dwFlags = CONNFLAG_LENGTH_FROM_PORT;
    m_set->CheckConnectionIssues(nullptr, 0);
    EXPECT_EQ(m_set->m_connections.GetSize(true), 0);
}

TEST_F(ConnectionCheck, TryConnectPortsKeepsTheCatalogRule) {
    CConnectionRule* rule = AddRule(40, 2, {{1, 0}, {2, 0}}, 777);
    EXPECT_TRUE(m_set->TryConnectPorts(m_a, m_b, 0, 555, nullptr, 1));
    ASSERT_EQ(m_set->m_connections.GetSize(true), 1);
    CConnection* made = m_set->m_connections.GetAt(0, true);
    EXPECT_EQ(made->m_nCableId, 0);  // another cable part was asked for
    EXPECT_EQ(made->m_nRuleId, 40);
    EXPECT_TRUE(made->m_pPortA->m_bConnected);
    EXPECT_EQ(made->m_fragments.size(), 2u);
    EXPECT_EQ(rule->m_nRuleCableId, 777);
    EXPECT_EQ(Check(2, 2, 1)->m_nRuleCableId, 777);
    EXPECT_TRUE(m_set->TryConnectAny(m_a, m_b, {}, 0, 1, true));
    EXPECT_FALSE(m_set->TryConnectAny(m_a, m_b, {}, 0, 1, false));
}

class ThrowingCheck : public CTestDesignSet {
public:
    using CTestDesignSet::CTestDesignSet;
    static CSiteDesignSet* Make(CSite* owner) { return new ThrowingCheck(owner); }
    CConnectionRule* CheckConnection(CEquipment*, CPort*, CEquipment*, CPort*, uint32_t, double,
                                     CCableParam*) override {
        throw std::runtime_error("scripted");
    }
};

TEST_F(ConnectionCheck, ARecheckReattachesThePortsWhenAnExceptionPasses) {
    auto* site = new CSite(&ThrowingCheck::Make);
    site->m_nSiteId = 3;
    m_doc->m_sites.Add(site);
    CEquipment* a = Place(kSwitch, 7, site->m_pDesignSet);
    CEquipment* b = Place(kSwitch, 8, site->m_pDesignSet);
    CConnection* connection = Link(a, 1, b, 1, site->m_pDesignSet);
    EXPECT_THROW(site->m_pDesignSet->RecheckConnection(connection), std::runtime_error);
    EXPECT_EQ(PortOf(a, 1)->m_pConnection, connection);
    EXPECT_TRUE(PortOf(b, 1)->m_bConnected);
    EXPECT_EQ(PortOf(b, 1)->m_nConnectId, connection->m_nConnectionId);
}

TEST_F(ConnectionCheck, RemovingConnections) {
    CConnection* connection = Link(m_a, 1, m_b, 1);
    m_set->RemoveConnection(connection, PortOf(m_a, 1));
    EXPECT_EQ(connection->m_wEndFlags, CONNEND_A);
    EXPECT_EQ(m_set->m_connections.GetSize(true), 1);

    // An EFFECT runs once per end; a MODFLAG 0x20 owner is validated after, end A first.
    CEquipment* c = Place(kConditioned, 3);
    CEquipment* d = Place(kConditioned, 4);
    PortOf(c, 1)->m_nActiveId = 1;
    PortOf(d, 1)->m_nActiveId = 1;
    CConnection* effected = Link(c, 1, d, 1);
    m_set->m_validate = [](CEquipment*, CProperty*, uint32_t) { return 0; };
    m_set->m_validations.clear();
    m_set->RemoveConnection(effected, nullptr);
    EXPECT_EQ(m_set->m_connections.GetSize(true), 1);
    EXPECT_EQ(U(c->GetPropertyText(6, false)), "1");
    EXPECT_EQ(U(d->GetPropertyText(6, false)), "1");
    ASSERT_EQ(m_set->m_validations.size(), 2u);
    EXPECT_EQ(m_set->m_validations[0].equipmentId, 3);
    EXPECT_EQ(m_set->m_validations[1].equipmentId, 4);
    EXPECT_EQ(m_set->m_validations[0].flags, 0x10000u);

    // A functional connection goes segment by segment.
    SetFunctionalView(true);
    CEquipment* panel = Place(kPanel, 5);
    Link(m_a, 2, panel, 1);
    Link(panel, 3, m_b, 2);
    const int before = m_set->m_connections.GetSize(true);
    CConnection* shown = nullptr;
    for (int i = 0; i < m_set->m_connections.GetSize(false); ++i)
        if (m_set->m_connections.GetAt(i, false)->m_nFunctionalMark == FUNCMARK_THROUGH)
            shown = m_set->m_connections.GetAt(i, false);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(m_set->DeleteConnection(shown), 0);  // the view's own record is not in the list
    EXPECT_EQ(m_set->m_connections.GetSize(true), before);
    m_set->RemoveConnection(shown, nullptr);
    EXPECT_EQ(m_set->m_connections.GetSize(true), before - 2);
    EXPECT_FALSE(PortOf(m_b, 2)->m_bConnected);
}

// The owners that a removal re-validates run while changes are suspended, and
// the suspension ends with the removal even when a validation throws.
TEST_F(ConnectionCheck, RevalidationAfterARemovalRunsSuspended) {
    CEquipment* c = Place(kConditioned, 3);
    CEquipment* d = Place(kConditioned, 4);
    std::vector<int32_t> counts;
    m_set->m_validate = [&](CEquipment*, CProperty*, uint32_t) {
        counts.push_back(m_set->m_nSuspendCount);
        return 0;
    };
    m_set->RemoveConnection(Link(c, 1, d, 1), nullptr);
    EXPECT_EQ(counts, (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(m_set->m_nSuspendCount, 0);

    m_set->m_validate = [](CEquipment*, CProperty*, uint32_t) -> int { throw std::runtime_error("scripted"); };
    CConnection* second = Link(c, 2, d, 2);
    EXPECT_THROW(m_set->RemoveConnection(second, nullptr), std::runtime_error);
    EXPECT_EQ(m_set->m_nSuspendCount, 0);
    EXPECT_EQ(m_set->m_connections.GetSize(true), 0);  // deleted before the validation
}

// A revalidation that changes a port's connector marks it 0x1000; the design
// re-check then removes a connection whose length came from a port and whose
// connectors no longer mate, unless its cable is kept.
TEST_F(ConnectionCheck, ConnectorsChangedByARevalidation) {
    CEquipment* card = Place(kCard, 3);  // copper 3 is male
    struct Row {
        const char* name;
        uint32_t connectionFlags;
        CEquipment* other;
        int32_t otherPort;
        bool removed;
    } rows[] = {
        {"female to female", CONNFLAG_LENGTH_FROM_PORT, m_b, 8, true},
        {"female to male", CONNFLAG_LENGTH_FROM_PORT, card, 3, false},
        {"cable kept", CONNFLAG_LENGTH_FROM_PORT | CONNFLAG_KEEP_CABLE, m_b, 8, false},
        {"cable locked", CONNFLAG_LENGTH_FROM_PORT | CONNFLAG_CABLE_LOCKED, m_b, 8, false},
        {"length not from a port", 0, m_b, 8, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPort* mine = PortOf(m_a, 8);
        CPort* theirs = PortOf(row.other, row.otherPort);
        mine->m_nActiveId = theirs->m_nActiveId = 1;
        CConnection* connection = Link(m_a, 8, row.other, row.otherPort);
        connection->m_dwFlags = row.connectionFlags;
        // The instance's connector differs from the model's: the revalidation takes the model's back.
        mine->m_connectors[0]->m_nConnectorId = 77;
        mine->m_dwFlags |= PORTFLAG_FROM_MODEL;
        m_a->RevalidateAgainstModel();
        ASSERT_TRUE(mine->m_dwFlags & PORTFLAG_CONNECTOR_CHANGED);
        EXPECT_EQ(mine->m_connectors[0]->m_nConnectorId, 19);
        m_set->CheckConnectionIssues(nullptr, 0);
        EXPECT_FALSE(mine->m_dwFlags & PORTFLAG_CONNECTOR_CHANGED);
        EXPECT_EQ(m_set->m_connections.GetSize(true), row.removed ? 0 : 1);
        EXPECT_EQ(mine->m_pConnection, row.removed ? nullptr : connection);
        if (!row.removed) m_set->RemoveConnection(connection, nullptr);
    }
}

TEST_F(ConnectionCheck, PortTrafficConditions) {
    CEquipment* c = Place(kConditioned, 3);
    CConnection* connection = Link(c, 1, m_a, 1);
    CPort* port = PortOf(c, 1);
    port->m_nActiveId = 1;
    // The condition holds: kept.
    c->SetPropertyById(5, L"on", L"on");
    EXPECT_FALSE(m_set->CheckPortTrafficConditions(c));
    EXPECT_EQ(port->m_pConnection, connection);
    // A disabled port is not touched.
    c->SetPropertyById(5, L"off", L"off");
    port->m_bEnabled = 0;
    EXPECT_FALSE(m_set->CheckPortTrafficConditions(c));
    port->m_bEnabled = 1;
    EXPECT_TRUE(m_set->CheckPortTrafficConditions(c));
    EXPECT_FALSE(port->m_bConnected);
    EXPECT_EQ(m_set->m_connections.GetSize(true), 1);  // the record stays

    // Without ports: false, and the mark is cleared.
    CEquipment* bare = Place(kEndpoint, 9);
    bare->m_ports.RemoveAll();
    bare->m_dwEquipFlags2 |= EQUIPFLAG2_RECHECK_CONNECTIONS;
    EXPECT_FALSE(m_set->CheckPortTrafficConditions(bare));
    EXPECT_FALSE(bare->m_dwEquipFlags2 & EQUIPFLAG2_RECHECK_CONNECTIONS);
}

TEST_F(ConnectionCheck, PortFieldsReadRealConnections) {
    auto read = [this](const wchar_t* reference, CEquipment* on) {
        CRuleLogic& logic = m_set->m_ruleLogic;
        logic.SetContext(on);
        CString value;
        logic.AccessField(reference, value, RULE_MODE_READ);
        logic.SetContext(nullptr);
        return U(value);
    };
    EXPECT_EQ(read(L"$PORT5.CBL_LEN$", m_a), "3.000000");  // no connection: the included cable
    EXPECT_EQ(read(L"$PORT1.CBL_LEN$", m_a), "");
    EXPECT_EQ(read(L"$PORT1.PARTID_L$", m_a), "");
    CConnection* connection = Link(m_a, 1, m_b, 1);
    connection->m_dwFlags = CONNFLAG_USER_LENGTH | CONNFLAG_CABLE_IS_PART;
    connection->m_fLength = 12.5;
    connection->m_nCableId = 4242;
    EXPECT_EQ(read(L"$PORT1.CBL_LEN$", m_a), "12.500000");
    EXPECT_EQ(read(L"$PORT1.PARTID$", m_a), "4242");
    m_b->m_nPartId = 321;
    EXPECT_EQ(read(L"$PORT1.PARTID_L$", m_a), "321");
    EXPECT_EQ(read(L"$PORT1.PARTID_F$", m_a), "321");  // the far port is the item's own
    PortOf(m_a, 1)->m_nActiveId = 1;
    EXPECT_EQ(read(L"$PORT1.CORESIG$", m_a), std::to_string(kCopperSignal));
}

}  // namespace
