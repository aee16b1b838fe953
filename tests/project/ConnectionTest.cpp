// Connections: the record, re-linking, derived values, the functional view
// through pass-through items, and the upkeep of a design set's connections.

#include <gtest/gtest.h>

#include "ConnectionFixture.h"
#include "RecordText.h"
#include "catalog/Signal.h"
#include "project/Path.h"

namespace {

using namespace conntest;

std::string U(const CString& text) { return text.ToUtf8(); }

class Connections : public ConnectionFixture {};

TEST_F(Connections, TheRecordRoundTripsInItsOrder) {
    const std::string stored =
        "<CONNECTION>\n<FRAC>0.25</FRAC>\n<CONNECTIONID>7</CONNECTIONID>\n<EQUIPID_A>1</EQUIPID_A>\n"
        "<EQUIPID_B>2</EQUIPID_B>\n<PORTID_A>3</PORTID_A>\n<PORTID_B>4</PORTID_B>\n<RULEID>0</RULEID>\n"
        "<LAYERCODE>5</LAYERCODE>\n<FLAGS>256</FLAGS>\n<POINTS>10,20|30,40|x|</POINTS>\n<FRAGMENTS>\n"
        "<FRAGMENT>\n<EQUIPID>1</EQUIPID>\n<PORTID>3</PORTID>\n<TRAFFICID>9</TRAFFICID>\n</FRAGMENT>\n"
        "<FRAGMENT>\n<EQUIPID>0</EQUIPID>\n<PORTID>8</PORTID>\n<TRAFFICID>0</TRAFFICID>\n</FRAGMENT>\n"
        "</FRAGMENTS>\n<UNKNOWN>1</UNKNOWN>\n</CONNECTION>\n";
    CConnection connection(m_set);
    connection.Read(*recordtext::Open(stored, "CONNECTION"));
    EXPECT_DOUBLE_EQ(connection.m_fFrac, 0.25);
    ASSERT_EQ(connection.m_route.size(), 2u);  // a piece without ',' is no point
    EXPECT_EQ(connection.m_route[1], CPoint(30, 40));
    ASSERT_EQ(connection.m_fragments.size(), 1u);  // the EQUIPID-0 fragment is dropped
    EXPECT_EQ(connection.m_fragments[0].m_nTrafficId, 9);

    const std::string written = recordtext::Write([&](CFileXML& file) { connection.Write(file); });
    const std::string expected =
        "<CONNECTION>\n<CONNECTIONID>7</CONNECTIONID>\n<DESIGNID>0</DESIGNID>\n<SITEID_A>0</SITEID_A>\n"
        "<SITEID_B>0</SITEID_B>\n<EQUIPID_A>1</EQUIPID_A>\n<EQUIPID_B>2</EQUIPID_B>\n<PORTID_A>3</PORTID_A>\n"
        "<PORTID_B>4</PORTID_B>\n<STATUS>-1</STATUS>\n<CABLEID>0</CABLEID>\n<CABLECOUNT>0</CABLECOUNT>\n"
        "<LENGTH>0</LENGTH>\n<LAYERCODE>5</LAYERCODE>\n<COMPLEX>0</COMPLEX>\n<SELECTED>0</SELECTED>\n"
        "<VIRT_BV_AX>0</VIRT_BV_AX>\n<VIRT_BV_AY>0</VIRT_BV_AY>\n<VIRT_BV_BX>0</VIRT_BV_BX>\n"
        "<VIRT_BV_BY>0</VIRT_BV_BY>\n<VIRT_PV_AX>0</VIRT_PV_AX>\n<VIRT_PV_AY>0</VIRT_PV_AY>\n"
        "<VIRT_PV_BX>0</VIRT_PV_BX>\n<VIRT_PV_BY>0</VIRT_PV_BY>\n<QTYMULT>1</QTYMULT>\n<GROUPID>0</GROUPID>\n"
        "<USERCOLOR>0</USERCOLOR>\n<USERLABEL></USERLABEL>\n<CABLELABELA></CABLELABELA>\n"
        "<CABLELABELB></CABLELABELB>\n<CABLEDESC></CABLEDESC>\n<FLAGS>256</FLAGS>\n"
        "<POINTS>10,20|30,40|</POINTS>\n<FRAGMENTS>\n<FRAGMENT>\n<EQUIPID>1</EQUIPID>\n<PORTID>3</PORTID>\n"
        "<TRAFFICID>9</TRAFFICID>\n</FRAGMENT>\n</FRAGMENTS>\n</CONNECTION>\n";
    EXPECT_EQ(written, expected);

    // Without route flag the points are neither parsed nor written.
    CConnection plain(m_set);
    plain.Read(*recordtext::Open("<CONNECTION>\n<POINTS>1,2|3,4|</POINTS>\n</CONNECTION>\n", "CONNECTION"));
    EXPECT_TRUE(plain.m_route.empty());
    const std::string plainText = recordtext::Write([&](CFileXML& file) { plain.Write(file); });
    EXPECT_FALSE(recordtext::Contains(plainText, "<POINTS>"));
    EXPECT_TRUE(recordtext::Contains(plainText, "<FRAGMENTS>\n</FRAGMENTS>\n"));
}

TEST_F(Connections, DirectionPutsTheSmallerKeyAtEndA) {
    CEquipment* one = Place(kSwitch, 1);
    CEquipment* two = Place(kSwitch, 2);
    struct Row {
        int32_t equipA, portA, equipB, portB;
        bool swapped;
    } rows[] = {{2, 1, 1, 2, true}, {1, 2, 2, 1, false}, {1, 2, 1, 1, true}, {1, 1, 1, 2, false}, {1, 1, 1, 1, true}};
    for (const Row& row : rows) {
        CConnection connection(m_set);
        connection.m_nEquipIdA = row.equipA, connection.m_nPortIdA = row.portA;
        connection.m_nEquipIdB = row.equipB, connection.m_nPortIdB = row.portB;
        connection.m_pItemA = row.equipA == 1 ? one : two;
        connection.m_pItemB = row.equipB == 1 ? one : two;
        connection.m_nSiteIdA = 5;
        connection.m_strCableLabelA = L"A side";
        connection.m_dwFlags = CONNFLAG_ROUTE;
        connection.m_route = {CPoint(1, 2), CPoint(3, 4)};
        connection.m_fFrac = 0.25;
        connection.NormalizeDirection();
        SCOPED_TRACE(row.equipA * 1000 + row.portA * 100 + row.equipB * 10 + row.portB);
        EXPECT_EQ(connection.m_nEquipIdA, row.swapped ? row.equipB : row.equipA);
        EXPECT_EQ(connection.m_nPortIdA, row.swapped ? row.portB : row.portA);
        EXPECT_DOUBLE_EQ(connection.m_fFrac, row.swapped ? 0.75 : 0.25);
        EXPECT_EQ(connection.m_route.front(), row.swapped ? CPoint(3, 4) : CPoint(1, 2));
        EXPECT_EQ(U(connection.m_strPoints), row.swapped ? "3,4|1,2|" : "");
        EXPECT_EQ(connection.m_nSiteIdA, 5);  // kept as written
        EXPECT_EQ(U(connection.m_strCableLabelA), "A side");
    }
    // A patterned copy orders by its master.
    two->m_nPatternAfterId = 1;
    CEquipment* three = Place(kSwitch, 3);
    three->m_nPatternAfterId = 1;
    CConnection copy(m_set);
    copy.m_nEquipIdA = 3, copy.m_nPortIdA = 1, copy.m_pItemA = three;
    copy.m_nEquipIdB = 2, copy.m_nPortIdB = 2, copy.m_pItemB = two;
    copy.NormalizeDirection();
    EXPECT_EQ(copy.m_nEquipIdA, two->IsPatternedCopy() && three->IsPatternedCopy() ? 3 : 2);
}

TEST_F(Connections, RelinkResolvesReportsAndRefuses) {
    CEquipment* a = Place(kSwitch, 1);
    CEquipment* b = Place(kSwitch, 2);
    CConnection* linked = Link(a, 1, b, 2);
    ASSERT_EQ(linked->m_fragments.size(), 2u);
    EXPECT_EQ(linked->m_fragments[1].m_nPortId, 2);
    EXPECT_EQ(PortOf(a, 1)->m_pConnection, linked);
    EXPECT_EQ(PortOf(b, 2)->m_nConnectId, linked->m_nConnectionId);

    // A port that is gone, and an item that is gone.
    auto* lost = new CConnection(m_set);
    lost->m_nEquipIdA = 1, lost->m_nPortIdA = 77, lost->m_nEquipIdB = 9, lost->m_nPortIdB = 1;
    m_set->m_connections.Add(lost);
    m_set->m_strConnectionMessage.Empty();
    EXPECT_FALSE(lost->Relink(m_set, true));
    EXPECT_EQ(U(m_set->m_strConnectionMessage),
              "   - unable to restore connection between " + U(a->BuildLabel(0)) + " and [unknown]\n");

    // A port held by another connection is refused.
    auto* second = new CConnection(m_set);
    second->m_nEquipIdA = 1, second->m_nPortIdA = 1, second->m_nEquipIdB = 2, second->m_nPortIdB = 8;
    m_set->m_connections.Add(second);
    EXPECT_FALSE(second->Relink(m_set, false));
    EXPECT_EQ(PortOf(a, 1)->m_pConnection, linked);
    EXPECT_EQ(PortOf(b, 8)->m_pConnection, nullptr);
}

// The id index of the ends finds what the design set's search finds: the first
// item of an id, path endpoints' negative ids, sparse ids, none for the rest.
TEST_F(Connections, TheItemIndexFindsWhatTheSearchFinds) {
    const std::vector<std::vector<int32_t>> designs = {{1, 2, 3}, {1, 2, 2}, {-5, 1, 7}, {3, 1000000}, {}};
    for (const std::vector<int32_t>& ids : designs) {
        CSite site(&CTestDesignSet::Make);
        CSiteDesignSet* set = site.m_pDesignSet;
        for (int32_t id : ids) Place(kSwitch, id, set);
        CTopLevelItems items(*set);
        for (int32_t id : {-5, 0, 1, 2, 3, 4, 7, 1000000, 1000001}) {
            EXPECT_EQ(items.Find(id), set->FindEquipmentById(id, false)) << id << " of " << ids.size();
        }
    }
}

TEST_F(Connections, NotifyEndsClearsEveryPortCarryingIt) {
    CEquipment* a = Place(kSwitch, 1);
    CEquipment* b = Place(kSwitch, 2);
    auto* connection = new CConnection(m_set);
    connection->m_nConnectionId = 4;
    connection->m_nEquipIdA = 1, connection->m_nPortIdA = 1, connection->m_nEquipIdB = 2, connection->m_nPortIdB = 1;
    connection->m_fragments = {{1, 1, 0}, {2, 8, 0}, {2, 1, 0}};
    m_set->m_connections.Add(connection);
    ASSERT_TRUE(connection->Relink(m_set, false));
    CPort* third = PortOf(b, 8);
    ASSERT_EQ(third->m_pConnection, connection);
    PortOf(a, 2)->m_pConnection = nullptr;  // not this connection's: untouched
    m_set->RemoveConnection(connection, nullptr);
    EXPECT_EQ(m_set->m_connections.GetSize(true), 0);
    // Reading the third port after the deletion is clean under AddressSanitizer.
    EXPECT_EQ(third->m_pConnection, nullptr);
    EXPECT_FALSE(third->m_bConnected);
    EXPECT_FALSE(PortOf(a, 1)->m_bConnected);
}

TEST_F(Connections, EffectiveStatusAndLength) {
    CEquipment* a = Place(kSwitch, 1);
    CEquipment* b = Place(kSwitch, 2);
    CConnection connection(m_set);
    connection.m_pItemA = a, connection.m_pPortA = PortOf(a, 1);
    connection.m_pItemB = b, connection.m_pPortB = PortOf(b, 5);
    const int32_t statuses[][3] = {{1, 5, 1}, {2, 3, 2}, {0, 1, 1}, {0, 0, 0}, {3, 0, 0}};
    for (const auto& row : statuses) {
        a->m_nEquipStatus = row[0];
        b->m_nEquipStatus = row[1];
        EXPECT_EQ(connection.GetEffectiveStatus(), row[2]) << row[0] << "," << row[1];
    }
    connection.m_nStatus = 4;
    EXPECT_EQ(connection.GetEffectiveStatus(), 4);

    connection.m_fLength = 12;
    connection.m_dwFlags = CONNFLAG_USER_LENGTH | CONNFLAG_CABLE_IS_PART;
    EXPECT_DOUBLE_EQ(connection.GetEffectiveLength(), 12);
    connection.m_dwFlags = CONNFLAG_CABLE_IS_PART;
    EXPECT_DOUBLE_EQ(connection.GetEffectiveLength(), -1);
    connection.m_dwFlags = CONNFLAG_LENGTH_FROM_PORT;  // port B includes a 3 m cable
    EXPECT_DOUBLE_EQ(connection.GetEffectiveLength(), 3);
    std::swap(connection.m_pPortA, connection.m_pPortB);
    EXPECT_DOUBLE_EQ(connection.GetEffectiveLength(), 3);
    connection.m_pPortA = PortOf(a, 1);
    connection.m_pPortB = PortOf(b, 2);
    EXPECT_DOUBLE_EQ(connection.GetEffectiveLength(), -1);
    connection.m_dwFlags = 0;
    EXPECT_DOUBLE_EQ(connection.GetEffectiveLength(), -1);  // no cable
}

TEST_F(Connections, TrafficAndAutomaticLabel) {
    CEquipment* a = Place(kSwitch, 1);
    CEquipment* b = Place(kSwitch, 2);
    PortOf(a, 1)->m_nActiveId = 1;
    PortOf(b, 9)->m_nActiveId = 1;
    PortOf(a, 9)->m_nActiveId = 1;
    CConnection* copper = Link(a, 1, b, 2);
    EXPECT_EQ(copper->GetTrafficId(), kCopperSignal);
    copper->ApplyAutomaticLabel();
    EXPECT_EQ(U(copper->m_strUserLabel), "Copper");
    copper->m_dwFlags = CONNFLAG_USER_LABEL;
    copper->m_strUserLabel = L"Mine";
    copper->ApplyAutomaticLabel();
    EXPECT_EQ(U(copper->m_strUserLabel), "Mine");
    copper->m_dwFlags = CONNFLAG_NO_AUTO_LABEL;
    copper->ApplyAutomaticLabel();
    EXPECT_EQ(U(copper->m_strUserLabel), "");

    // A flagged signal at end A: end B's decides.
    CConnection* flagged = Link(a, 9, b, 9);
    EXPECT_EQ(flagged->GetTrafficId(), kFlaggedSignal);
    CConnection* mixed = Link(a, 10, b, 10);
    EXPECT_EQ(mixed->GetTrafficId(), 0);  // no active traffic
    mixed->ApplyAutomaticLabel();
    EXPECT_EQ(U(mixed->m_strUserLabel), "");
}

// Two traffics linked to each other's port, each port carrying a connection:
// resolving one comes back to itself through both connections and stops
// there with core signal 139.
TEST_F(Connections, ALinkedTrafficResolvingBackToItselfGets139) {
    CEquipment* x = Place(kSwitch, 1);
    CEquipment* y = Place(kSwitch, 2);
    CEquipment* z = Place(kSwitch, 3);
    CPort* first = PortOf(x, 1);
    CPort* second = PortOf(x, 2);
    for (auto [port, linked] : {std::pair{first, second}, std::pair{second, first}}) {
        port->m_nActiveId = 1;
        port->m_traffic[0]->m_nFlags |= TRAFFICFLAG_LINKED;
        port->m_traffic[0]->m_pLinkedPort = linked;
    }
    CConnection* one = Link(x, 1, y, 1);
    CConnection* two = Link(x, 2, z, 1);
    EXPECT_EQ(one->GetTrafficId(), 139);
    EXPECT_EQ(two->GetTrafficId(), 139);
    EXPECT_EQ(first->GetActiveCoreSignal(), 139);
    // The view labels it, and the re-check returns.
    SetFunctionalView(true);
    one->ApplyAutomaticLabel();
    EXPECT_EQ(U(one->m_strUserLabel), "Unresolved");
    m_set->RecheckConnection(one);
    EXPECT_EQ(first->m_pConnection, one);
}

TEST_F(Connections, AssignCableGoesToTheShorterList) {
    CEquipment* a = Place(kSwitch, 1);
    CEquipment* b = Place(kSwitch, 2);
    CConnection connection(m_set);
    connection.m_pItemA = a, connection.m_pItemB = b;
    connection.AssignCableToEnd(true);  // no cable part: nothing
    EXPECT_TRUE(a->m_attachedCables.empty());
    EXPECT_TRUE(b->m_attachedCables.empty());
}

// Catalog cables of the fixture store: a fixed 2 m cord, a cable cut to the
// connection's length (LENGTH -1), another maker's cord, and an id no file holds.
constexpr int32_t kFixedCable = 0x300401;
constexpr int32_t kCutCable = 0x300402;
constexpr int32_t kOtherMakersCable = 0x300403;
constexpr int32_t kUnknownCable = 0x300404;

TEST_F(Connections, CatalogCablesGiveLengthPartAndEnd) {
    CEquipment* a = Place(kSwitch, 1);
    CEquipment* b = Place(kSwitch, 2);
    struct Row {
        int32_t cable;
        double length;
        int32_t partId;
    };
    const Row kRows[] = {{kFixedCable, 2, 0x300041}, {kCutCable, 7.5, 0x300042}, {kOtherMakersCable, 1, 0x300043},
                         {kUnknownCable, -1, 0}};
    for (const Row& row : kRows) {
        CConnection connection(m_set);
        connection.m_nCableId = row.cable;
        connection.m_fLength = 7.5;
        EXPECT_DOUBLE_EQ(connection.GetEffectiveLength(), row.length) << row.cable;
        EXPECT_EQ(connection.GetCablePartId(), row.partId) << row.cable;
        const CPart* part = connection.GetCablePart();
        EXPECT_EQ(part ? part->m_nPartId : 0, row.partId) << row.cable;
    }

    // The own maker's cables go to the end with fewer attached, A on a tie; others and unknown ones to none.
    std::vector<std::unique_ptr<CConnection>> connections;
    for (int32_t cable : {kFixedCable, kCutCable, kOtherMakersCable, kUnknownCable, kFixedCable}) {
        auto connection = std::make_unique<CConnection>(m_set);
        connection->m_nCableId = cable;
        connection->m_pItemA = a, connection->m_pItemB = b;
        connection->AssignCableToEnd(true);
        connections.push_back(std::move(connection));
    }
    ASSERT_EQ(a->m_attachedCables.size(), 2u);
    ASSERT_EQ(b->m_attachedCables.size(), 1u);
    EXPECT_EQ(a->m_attachedCables[0], connections[0].get());
    EXPECT_EQ(b->m_attachedCables[0], connections[1].get());
    EXPECT_EQ(a->m_attachedCables[1], connections[4].get());
    // A user length or a disabled call leaves the lists alone.
    connections[0]->m_dwFlags |= CONNFLAG_USER_LENGTH;
    connections[0]->AssignCableToEnd(true);
    connections[1]->AssignCableToEnd(false);
    EXPECT_EQ(a->m_attachedCables.size() + b->m_attachedCables.size(), 3u);
    a->m_attachedCables.clear();
    b->m_attachedCables.clear();
}

class FunctionalView : public ConnectionFixture {};

TEST_F(FunctionalView, AChainThroughAPanelShowsAsOneConnection) {
    CEquipment* x = Place(kSwitch, 1);
    CEquipment* panel = Place(kPanel, 2);
    CEquipment* y = Place(kSwitch, 3);
    CConnection* xp = Link(x, 1, panel, 1);
    CConnection* py = Link(panel, 3, y, 1);
    xp->m_qwLayerCode = 0x1;
    py->m_qwLayerCode = 0x4;
    SetFunctionalView(false);
    EXPECT_EQ(m_set->m_connections.GetSize(false), 2);
    SetFunctionalView(true);
    ASSERT_EQ(m_set->m_connections.GetSize(false), 1);
    EXPECT_EQ(m_set->m_connections.GetSize(true), 2);
    CConnection* shown = m_set->m_connections.GetAt(0, false);
    EXPECT_EQ(shown->m_nFunctionalMark, FUNCMARK_THROUGH);
    EXPECT_EQ(shown->m_qwLayerCode, 0x4u);  // the segments followed, not the start
    EXPECT_TRUE((shown->m_pItemA == y && shown->m_pItemB == x) || (shown->m_pItemA == x && shown->m_pItemB == y));
    EXPECT_EQ(m_set->m_connections.GetAt(1, false), nullptr);

    // A change of the stored list makes the view stale; an open chain ends at its own end.
    m_set->RemoveConnection(py, nullptr);
    ASSERT_EQ(m_set->m_connections.GetSize(false), 1);
    CConnection* open = m_set->m_connections.GetAt(0, false);
    EXPECT_EQ(open->m_nFunctionalMark, FUNCMARK_OPEN);
    EXPECT_EQ(open->m_pItemA, x);
    EXPECT_EQ(open->m_pItemB, x);
}

TEST_F(FunctionalView, FreeAlongAChainThroughTwoPanels) {
    CEquipment* x = Place(kSwitch, 1);
    CEquipment* p = Place(kPanel, 2);
    CEquipment* q = Place(kPanel, 3);
    Link(x, 1, p, 1);
    Link(p, 3, q, 1);
    SetFunctionalView(false);
    EXPECT_FALSE(PortOf(x, 1)->IsFreeAlongChain());
    SetFunctionalView(true);
    EXPECT_TRUE(PortOf(x, 1)->IsFreeAlongChain());  // q's rear 3 is free
    CEquipment* y = Place(kSwitch, 4);
    Link(q, 3, y, 1);
    EXPECT_FALSE(PortOf(x, 1)->IsFreeAlongChain());
}

TEST_F(FunctionalView, LoopsOfPanelsEnd) {
    SetFunctionalView(true);
    // Two panels wired in a loop: p1 - q1, q3 - p3.
    CEquipment* p = Place(kPanel, 2);
    CEquipment* q = Place(kPanel, 3);
    Link(p, 1, q, 1);
    Link(q, 3, p, 3);
    EXPECT_FALSE(PortOf(p, 1)->IsFreeAlongChain());
    EXPECT_EQ(m_set->m_connections.GetSize(false), 0);  // inner segments only
    CEquipment* item = p;
    CPort* port = PortOf(p, 1);
    m_set->TraceConnectionEnd(item, port, nullptr, nullptr, nullptr);
    EXPECT_EQ(item, p);  // came back: the end stays
    EXPECT_EQ(port, PortOf(p, 1));

    // Pairs that loop beside the start (2 -> 3, 3 -> 2, wired 2 - 3): the view makes an open end.
    CEquipment* x = Place(kSwitch, 1);
    CEquipment* odd = Place(kOddPanel, 4);
    Link(x, 1, odd, 1);
    Link(odd, 2, odd, 3);
    ASSERT_EQ(m_set->m_connections.GetSize(false), 1);
    EXPECT_EQ(m_set->m_connections.GetAt(0, false)->m_nFunctionalMark, FUNCMARK_OPEN);
    EXPECT_FALSE(PortOf(x, 1)->IsFreeAlongChain());
}

class Upkeep : public ConnectionFixture {};

TEST_F(Upkeep, TracingAcrossAPathAddsItsLengthOnlyWhenItCounts) {
    auto* other = new CSite(&CTestDesignSet::Make);
    other->m_nSiteId = 2;
    m_doc->m_sites.Add(other);
    auto* path = new CPath;
    path->m_nPathId = 7;
    path->m_nLeftSiteId = 1;
    path->m_nRightSiteId = 2;
    path->m_fLength = 2;
    path->m_nFlags = PATHFLAG_COUNTS_IN_LENGTH;
    m_doc->m_paths.Add(path);
    CEquipment* x = Place(kSwitch, 1);
    CEquipment* here = Place(kEndpoint, 2);
    CEquipment* there = Place(kEndpoint, 3, other->m_pDesignSet);
    CEquipment* y = Place(kSwitch, 4, other->m_pDesignSet);
    here->SetPropertyById(SYSPROP_PATH_ID, L"7", L"7");
    there->SetPropertyById(SYSPROP_PATH_ID, L"7", L"7");
    ASSERT_TRUE(here->CarriesPathId());
    CConnection* near = Link(x, 1, here, 1);
    CConnection* far = Link(there, 1, y, 1, other->m_pDesignSet);
    near->m_fLength = 5;
    far->m_fLength = 30;
    for (int32_t units : {2, 1}) {
        theApp.m_nUnitSystem = units;
        CEquipment* item = here;
        CPort* port = PortOf(here, 1);
        double length = 0;
        std::vector<CConnection*> list;
        m_set->TraceConnectionEnd(item, port, &length, &list, nullptr);
        EXPECT_EQ(item, y);
        EXPECT_EQ(port, PortOf(y, 1));
        EXPECT_DOUBLE_EQ(length, (units == 1 ? 2 * 1.609344 : 2.0) * 1000 + 30);
        EXPECT_EQ(list, std::vector<CConnection*>{far});
    }
    path->m_nFlags = 0;
    CEquipment* item = here;
    CPort* port = PortOf(here, 1);
    double length = 0;
    m_set->TraceConnectionEnd(item, port, &length, nullptr, nullptr);
    EXPECT_EQ(item, y);
    EXPECT_DOUBLE_EQ(length, 0);

    // Paths leading back and forth between the two sites: the trace ends.
    path->m_nFlags = PATHFLAG_COUNTS_IN_LENGTH;
    auto* back = new CPath;
    back->m_nPathId = 8;
    back->m_nLeftSiteId = 2;
    back->m_nRightSiteId = 1;
    m_doc->m_paths.Add(back);
    CEquipment* hereBack = Place(kEndpoint, 5);
    CEquipment* thereBack = Place(kEndpoint, 6, other->m_pDesignSet);
    hereBack->SetPropertyById(SYSPROP_PATH_ID, L"8", L"8");
    thereBack->SetPropertyById(SYSPROP_PATH_ID, L"8", L"8");
    Link(here, 2, hereBack, 2);
    Link(there, 2, thereBack, 2, other->m_pDesignSet);
    item = here;
    port = PortOf(here, 2);
    length = 0;
    m_set->TraceConnectionEnd(item, port, &length, nullptr, nullptr);
    EXPECT_TRUE(item == here || item == hereBack || item == there || item == thereBack);
}

TEST_F(Upkeep, PruningRemovesWhatLostItsEnds) {
    CEquipment* a = Place(kSwitch, 1);
    CEquipment* b = Place(kSwitch, 2);
    CEquipment* c = Place(kSwitch, 3);
    Link(a, 1, b, 1);
    Link(b, 2, c, 1);
    m_set->m_nSuspendCount = 1;
    m_set->RemoveDanglingConnections();
    EXPECT_EQ(m_set->m_connections.GetSize(true), 2);
    m_set->m_nSuspendCount = 0;
    m_set->RemoveDanglingConnections();
    EXPECT_EQ(m_set->m_connections.GetSize(true), 2);  // nothing to do

    // Removing the middle item frees the surviving ports; the pruning removes both.
    m_set->RemoveEquipment(b, true);
    EXPECT_FALSE(PortOf(a, 1)->m_bConnected);
    EXPECT_EQ(PortOf(c, 1)->m_pConnection, nullptr);
    m_set->RemoveDanglingConnections();
    EXPECT_EQ(m_set->m_connections.GetSize(true), 0);
}

// Removing a connection re-validates its MODFLAG 0x20 owner, whose rules here
// remove an item that an earlier connection still names: the pruning goes on
// without reaching the removed item (clean under AddressSanitizer).
TEST_F(Upkeep, PruningAfterARemovalsValidationRemovedAnItem) {
    CEquipment* a = Place(kSwitch, 1);
    CEquipment* c = Place(kConditioned, 3);
    CEquipment* d = Place(kSwitch, 4);
    CConnection* earlier = Link(a, 1, d, 1);
    CConnection* later = Link(c, 1, d, 2);
    bool removed = false;
    m_set->m_validate = [&](CEquipment* item, CProperty*, uint32_t) {
        if (item == c && !removed) {
            removed = true;
            m_set->RemoveEquipment(d, true);
        }
        return 0;
    };
    m_set->RemoveConnection(later, PortOf(c, 1));  // to be chosen again: no traffic finds a port, so it goes
    m_set->RemoveDanglingConnections();
    EXPECT_TRUE(removed);
    EXPECT_EQ(m_set->m_connections.Find(earlier), -1);
    EXPECT_EQ(m_set->m_connections.GetSize(true), 0);
    EXPECT_FALSE(PortOf(a, 1)->m_bConnected);
}

TEST_F(Upkeep, AFlaggedEndWithoutAnEquivalentPortIsRemoved) {
    CEquipment* a = Place(kSwitch, 1);
    CEquipment* b = Place(kSwitch, 2);
    CConnection* connection = Link(a, 1, b, 1);
    m_set->RemoveConnection(connection, PortOf(b, 1));
    EXPECT_EQ(connection->m_wEndFlags, CONNEND_B);
    EXPECT_EQ(m_set->m_connections.GetSize(true), 1);  // only marked
    // No traffic is active, so no port can be chosen again.
    m_set->RemoveDanglingConnections();
    EXPECT_EQ(m_set->m_connections.GetSize(true), 0);
    EXPECT_FALSE(PortOf(a, 1)->m_bConnected);
}

// End B's port went out of use and no free port of its item carries the
// connection's signal; the signal's fallback finds one, and the connection
// takes the fallback traffic on both ends.
TEST_F(Upkeep, ARebuildSucceedsOnTheFallback) {
    CEquipment* a = Place(kDual, 1);
    CEquipment* b = Place(kSingle, 2);
    PortOf(a, 1)->m_nActiveId = 1;
    PortOf(b, 1)->m_nActiveId = 1;
    CConnection* connection = Link(a, 1, b, 1);
    connection->m_fLength = 5;
    ASSERT_EQ(connection->GetTrafficId(), kFallbackA);
    PortOf(b, 1)->m_bEnabled = 0;
    EXPECT_TRUE(m_set->RebuildConnectionPorts(connection, 1, 0, 1, 2, 0, 0));
    EXPECT_EQ(connection->m_nPortIdA, 1);
    EXPECT_EQ(connection->m_nPortIdB, 2);
    EXPECT_EQ(connection->m_pPortB, PortOf(b, 2));
    EXPECT_EQ(PortOf(b, 2)->m_pConnection, connection);
    EXPECT_EQ(PortOf(b, 1)->m_pConnection, nullptr);
    EXPECT_EQ(PortOf(a, 1)->m_pConnection, connection);
    EXPECT_EQ(PortOf(a, 1)->m_nActiveId, 2);  // the dual port's Fallback B traffic
    EXPECT_EQ(connection->GetTrafficId(), kFallbackB);
    EXPECT_EQ(U(m_set->m_strConnectionMessage), "");
}

// A card's uplink (FLAGS 0x80) sits under a cable-taking slot (0x41) of the
// chassis holding it: a connection stored on the uplink moves to the slot.
TEST_F(Upkeep, AConnectionOnACardsUplinkMovesToTheSlotHoldingIt) {
    CEquipment* chassis = Place(kChassis, 1);
    CEquipment* card = Plug(chassis, kCard, 2);
    CEquipment* far = Place(kSwitch, 3);
    CPort* slot = PortOf(chassis, 1);
    CEquipment::LinkSlot(slot, card, PortOf(card, 1), 0);
    chassis->CollectPluginPorts(nullptr);
    const int32_t uplinkKey = 2 << 16 | 2;
    CPort* uplink = chassis->FindPort(uint32_t(uplinkKey), true);
    ASSERT_NE(uplink, nullptr);
    ASSERT_EQ(slot->m_pPlugin, card);

    auto* connection = new CConnection(m_set);
    connection->m_nConnectionId = 1;
    connection->m_nEquipIdA = 1, connection->m_nPortIdA = uplinkKey;
    connection->m_nEquipIdB = 3, connection->m_nPortIdB = 1;
    m_set->m_connections.Add(connection);
    ASSERT_TRUE(connection->Relink(m_set, true)) << U(m_set->m_strConnectionMessage);
    EXPECT_EQ(connection->m_nPortIdA, 1);
    EXPECT_EQ(connection->m_pPortA, slot);
    EXPECT_EQ(slot->m_pConnection, connection);
    EXPECT_EQ(slot->m_pPlugin, nullptr);
    EXPECT_EQ(uplink->m_pConnection, nullptr);
    ASSERT_EQ(connection->m_fragments.size(), 2u);
    EXPECT_EQ(connection->m_fragments[0].m_nPortId, 1);
    EXPECT_EQ(connection->m_pPortB, PortOf(far, 1));
    m_set->RemoveConnection(connection, nullptr);
}

TEST_F(Upkeep, ARebuildEndsOnAFallbackCycle) {
    CEquipment* a = Place(kSwitch, 1);
    CEquipment* b = Place(kSwitch, 2);
    PortOf(a, 1)->m_nActiveId = 1;
    CSignalCore* copper = m_store->FindCoreSignal(kCopperSignal);
    ASSERT_NE(copper, nullptr);
    CSignalCore* fibre = m_store->FindCoreSignal(5002);
    ASSERT_NE(fibre, nullptr);
    for (int32_t fallback : {kCopperSignal, 5002}) {  // A -> A, then A -> B -> A
        copper->m_nFallback = fallback;
        fibre->m_nFallback = kCopperSignal;
        CConnection* connection = Link(a, 1, b, 1);
        // End B moves to an item that does not exist: no traffic finds a port.
        EXPECT_FALSE(m_set->RebuildConnectionPorts(connection, 1, 0, 1, 77, 0, 3));
        EXPECT_EQ(connection->m_nPortIdA, 0);
        EXPECT_EQ(connection->m_nPortIdB, 0);
        EXPECT_FALSE(PortOf(a, 1)->m_bConnected);
        m_set->RemoveConnection(connection, nullptr);
    }
}

}  // namespace
