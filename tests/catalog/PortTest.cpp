// Ports: labels, the instance record, the connection and signal tests, the
// cable parameter test and the grouping comparison, over port signals and
// core signals placed in a store.

#include <gtest/gtest.h>

#include <memory>

#include "catalog/CableParam.h"
#include "catalog/Port.h"
#include "catalog/ProductStore.h"
#include "catalog/RecordFileUtil.h"
#include "catalog/Signal.h"
#include "control/HalcyrinApp.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "support/Support.h"

using recordfile::Contains;

namespace {

// Fixture that fills a product store with a few signals and payloads and makes it the
// application's store, where the ports and traffics under test look up their ids.
class PortTest : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        m_store = std::make_unique<CProductSpecSet>();
        // The application gets a plain pointer and the fixture keeps ownership, so TearDown has to
        // take the pointer back.
        theApp.m_pProductSpecSet = m_store.get();
        // Generic core signals 17 and 18; 19 is not generic, 20 is only loosely
        // flagged, 0x200001 lies outside the generic range.
        AddCore(17, 0x4);
        AddCore(18, 0x4);
        AddCore(19, 0);
        AddCore(20, 0x4 | 0x8);
        AddCore(0x200001, 0x4);
        AddPortSignal(1, 141);   // in group 17
        AddPortSignal(2, 146);   // in group 18
        AddPortSignal(3, 300);   // in no group
        AddPortSignal(4, 20);
        AddPortSignal(5, 0x200001);
        AddPortSignal(6, 0);     // linked traffic: the core comes from another port
        // The two payload labels matter for sorting: Cells comes before Frames although its id is
        // higher.
        auto* payload = new CPayload;
        payload->m_nPayId = 1;
        payload->m_strLabel = L"Frames";
        m_store->m_payloads.Add(payload);
        auto* other = new CPayload;
        other->m_nPayId = 2;
        other->m_strLabel = L"Cells";
        m_store->m_payloads.Add(other);
    }
    void TearDown() override {
        // Cleared before the store is freed, so the application is at no time left with a pointer
        // to a deleted store.
        theApp.m_pProductSpecSet = nullptr;
        m_store.reset();
        AppFixture::TearDown();
    }
    void AddCore(int32_t id, int32_t flags) {
        auto* core = new CSignalCore;
        core->m_nCoreId = id;
        core->m_nFlags = flags;
        m_store->m_coreSignals.Add(core);
    }
    // The label follows from the id, S1 for 1, and shows up in the traffic texts. The pointer is
    // returned so that a test can add cable parameters to the signal.
    CSignalPort* AddPortSignal(int32_t id, int32_t core) {
        auto* signal = new CSignalPort;
        signal->m_nPortSigId = id;
        signal->m_nCoreId = core;
        signal->m_strLabel = FormatString(L"S%d", id);
        m_store->m_portSignals.Add(signal);
        return signal;
    }
    // Payload 1 is in the store, but protocol 0 is not, so a traffic made with the defaults shows
    // its protocol as unknown.
    static CPortTraffic* AddTraffic(CPort& port, int32_t id, int32_t portSig, int32_t payload = 1, int32_t protocol = 0) {
        auto* traffic = new CPortTraffic;
        traffic->m_nTrafficId = id;
        traffic->m_nPortSig = portSig;
        traffic->m_nPayload = payload;
        traffic->m_nProtocol = protocol;
        port.m_traffic.Add(traffic);
        return traffic;
    }
    // The first number identifies the connector within its port, the second names the kind of
    // connector. Tests that compare two ports depend on keeping these apart.
    static CPortConnector* AddConnector(CPort& port, int32_t portConId, int32_t connectorId, int32_t gender = 0) {
        auto* connector = new CPortConnector;
        connector->m_nPortConId = portConId;
        connector->m_nConnectorId = connectorId;
        connector->m_nGender = gender;
        port.m_connectors.Add(connector);
        return connector;
    }
    std::unique_ptr<CProductSpecSet> m_store;
};

TEST_F(PortTest, DisplayLabels) {
    CPort port;
    port.m_strLabel = L"Gi";
    // A port number of -1 stands for no number, and the label then shows no number in either form.
    port.m_nPortNum = -1;
    EXPECT_EQ(port.GetDisplayLabel(0), L"Gi");
    EXPECT_EQ(port.GetDisplayLabel(PORTLABEL_SHORT), L"Gi");
    port.m_nPortNum = 3;
    // The flags drop parts one by one: the number, the child in parentheses, or both. The short
    // form leaves out the child and the number sign too.
    struct Case {
        uint32_t flags;
        const wchar_t* label;
    } cases[] = {
        {0, L"Gi #3 (Slot #1)"},
        {PORTLABEL_NO_NUMBER, L"Gi (Slot #1)"},
        {PORTLABEL_NO_CHILD, L"Gi #3"},
        {PORTLABEL_SHORT, L"Gi 3"},
        {PORTLABEL_NO_NUMBER | PORTLABEL_NO_CHILD, L"Gi"},
    };
    CPort child;
    child.m_strLabel = L"Slot";
    child.m_nPortNum = 1;
    port.m_pChildPort = &child;
    for (const Case& c : cases) EXPECT_EQ(port.GetDisplayLabel(c.flags), c.label) << c.flags;
    // A child's own child shows too; a chain that loops stays finite.
    CPort grandChild;
    grandChild.m_strLabel = L"Sfp";
    grandChild.m_nPortNum = -1;
    child.m_pChildPort = &grandChild;
    EXPECT_EQ(port.GetDisplayLabel(0), L"Gi #3 (Slot #1 (Sfp))");
    // Closes the ring from port to child to grandchild and back to port. The check asks only that
    // the call returns with some text, not how far it follows the ring.
    grandChild.m_pChildPort = &port;
    EXPECT_FALSE(port.GetDisplayLabel(0).IsEmpty());
}

TEST_F(PortTest, WriteCutsPortIdToSixteenBitsAndKeepsTheKey) {
    CPort port;
    // The low sixteen bits are 3 and the upper half is 5. Only the 3 goes into the file.
    port.m_nPortId = 0x00050003;
    port.m_nEquipId = 5;
    port.m_strLabel = L"Gi";
    port.m_bConnected = true;
    auto* property = new CProperty;
    property->m_nPropertyId = 9;
    property->m_strValue = L"On";
    port.m_properties.Add(property);
    testsupport::TempDir dir;
    std::unique_ptr<CFileXML> reader;
    const std::string text =
        recordfile::WriteThroughFile(dir, FILE_TYPE_PROJECT, [&](CFileXML& out) { port.Write(out); }, &reader);
    EXPECT_TRUE(Contains(text, "<PORT>\n<EQUIPID>5</EQUIPID>\n<PORTID>3</PORTID>\n<LABEL>Gi</LABEL>\n"));
    // Either spelling of a true value is accepted, so the test does not depend on how the file
    // class writes a bool.
    EXPECT_TRUE(Contains(text, "<CONNECTED>1</CONNECTED>") || Contains(text, "<CONNECTED>TRUE</CONNECTED>"));
    EXPECT_TRUE(Contains(text, "<PROPERTYSET>\n<PROPERTY>"));
    EXPECT_TRUE(Contains(text, "</PROPERTYSET>\n</PORT>"));
    EXPECT_FALSE(Contains(text, "TRAFFIC"));
    // The cut is made for the file only; the port in memory keeps its full id after writing.
    EXPECT_EQ(port.m_nPortId, 0x00050003);

    // Read back onto a copy of the catalog port.
    CPort back;
    // An instance record fills properties the port already has, so the catalog's property has to
    // be there before the read. Its value is emptied so that On can only come from the file.
    back.m_properties.Add(new CProperty(*property));
    back.m_properties[0]->m_strValue.Empty();
    // Read expects the file to stand on the PORT tag already, so the caller moves there first.
    ASSERT_TRUE(reader->NextTag());
    ASSERT_TRUE(reader->IsTag("PORT"));
    back.Read(*reader, false);
    EXPECT_EQ(back.m_nPortId, 3);
    EXPECT_EQ(back.m_nEquipId, 5);
    EXPECT_TRUE(back.m_bConnected);
    EXPECT_EQ(back.m_properties[0]->m_strValue, L"On");

    // No properties: no PROPERTYSET.
    reader.reset();
    // A port without properties writes no PROPERTYSET, not even an empty one.
    CPort bare;
    const std::string bareText = recordfile::WriteThroughFile(dir, FILE_TYPE_PROJECT, [&](CFileXML& out) { bare.Write(out); });
    EXPECT_FALSE(Contains(bareText, "PROPERTYSET"));
}

// An instance read lays the saved values over a port taken from the catalog. What the catalog
// defines, such as traffic and connectors, is passed over, and so is a property the port does not
// have.
TEST_F(PortTest, InstanceReadIgnoresUnknownPropertiesAndCatalogBlocks) {
    auto file = recordfile::OpenFixture("catalog/port_instance.mod", FILE_TYPE_PROJECT);
    CPort port;
    port.m_strLabel = L"Catalog label";
    auto* known = new CProperty;
    known->m_nPropertyId = 9;
    known->m_nDataType = PROPTYPE_TEXT;
    known->m_strValue = L"before";
    port.m_properties.Add(known);
    ASSERT_TRUE(file->NextTag());
    ASSERT_TRUE(file->IsTag("PORT"));
    port.Read(*file, false);
    EXPECT_EQ(port.m_strLabel, L"Instance label");  // not the connector's
    EXPECT_EQ(port.m_nActiveId, 4);
    EXPECT_EQ(port.m_nConnectId, 12);
    EXPECT_EQ(port.m_nParentPortId, 2);
    // Still one property: an id the port does not know is not added.
    EXPECT_EQ(port.m_properties.GetSize(), 1);
    EXPECT_EQ(port.m_properties[0]->m_strValue, L"after");
    EXPECT_TRUE(port.m_traffic.IsEmpty());
    EXPECT_TRUE(port.m_connectors.IsEmpty());
    EXPECT_TRUE(port.m_xrefs.IsEmpty());
    // The record after the port is read as such.
    ASSERT_TRUE(file->NextTag());
    EXPECT_TRUE(file->IsTag("PORT"));
    CPort next;
    // Reading the next port shows that the first Read stopped at its own end tag and left the
    // following record alone, even after skipping blocks.
    next.Read(*file, false);
    EXPECT_EQ(next.m_nPortId, 8);
}

// A copy starts as a fresh port: identity and children are taken over, while the enabled mark, the
// run-time number and the uplink state go back to their defaults.
TEST_F(PortTest, CopyResetsRunTimeAndCopiesChildren) {
    CPort port;
    port.m_nPortId = 4;
    port.m_bEnabled = 0;
    port.m_nRunTimeNumber = 3;
    port.m_nUplinkState = 1;
    CPortTraffic* traffic = AddTraffic(port, 1, 1);
    traffic->m_bEnabled = 0;
    // The link names a port object, here the source itself. A copied link would tie the new
    // traffic to the old port, so it has to come out null.
    traffic->m_pLinkedPort = &port;
    AddConnector(port, 1, 11);
    port.m_xrefs.Add(new CTrafficConnector);
    port.m_properties.Add(new CProperty);
    CPort copy(port);
    EXPECT_EQ(copy.m_nPortId, 4);
    EXPECT_EQ(copy.m_bEnabled, 1);
    EXPECT_EQ(copy.m_nRunTimeNumber, -1);
    EXPECT_EQ(copy.m_nUplinkState, 0);
    ASSERT_EQ(copy.m_traffic.GetSize(), 1);
    EXPECT_NE(copy.m_traffic[0], traffic);
    EXPECT_EQ(copy.m_traffic[0]->m_bEnabled, 1);
    EXPECT_EQ(copy.m_traffic[0]->m_pLinkedPort, nullptr);
    EXPECT_EQ(copy.m_connectors.GetSize(), 1);
    EXPECT_EQ(copy.m_xrefs.GetSize(), 1);
    EXPECT_EQ(copy.m_properties.GetSize(), 1);

    CPort other;
    AddTraffic(other, 7, 2);
    AddTraffic(other, 8, 2);
    // CopyChildren replaces and does not add: the copy had one traffic and ends with the two of
    // the other port, and its connectors and properties go because the other port has none.
    copy.CopyChildren(other);
    EXPECT_EQ(copy.m_traffic.GetSize(), 2);
    EXPECT_EQ(copy.m_traffic[1]->m_nTrafficId, 8);
    EXPECT_TRUE(copy.m_connectors.IsEmpty());
    EXPECT_TRUE(copy.m_properties.IsEmpty());
}

// A port that is no slot is not connectable. A slot is, with one exception: it has the cables
// flag, a connect id and a connection object all at once. The rows lacking just one of these stay
// connectable.
TEST_F(PortTest, ConnectableSlots) {
    CConnection connection;
    struct Case {
        uint32_t flags;
        int32_t connectId;
        bool withConnection;
        bool connectable;
    } cases[] = {
        {0, 0, false, false},
        {PORTFLAG_SLOT, 0, false, true},
        {PORTFLAG_SLOT, 5, true, true},
        {PORTFLAG_SLOT | PORTFLAG_SLOT_CABLES, 0, true, true},
        {PORTFLAG_SLOT | PORTFLAG_SLOT_CABLES, 5, false, true},
        {PORTFLAG_SLOT | PORTFLAG_SLOT_CABLES, 5, true, false},
        {PORTFLAG_SLOT_CABLES, 5, false, false},
    };
    for (const Case& c : cases) {
        CPort port;
        port.m_dwFlags = c.flags;
        port.m_nConnectId = c.connectId;
        port.m_pConnection = c.withConnection ? &connection : nullptr;
        EXPECT_EQ(port.IsConnectable(), c.connectable) << c.flags << " " << c.connectId << " " << c.withConnection;
    }
}

// Being disabled or being connected takes a port out of the free ones, each by itself.
TEST_F(PortTest, FreeAlongChainAndClearConnection) {
    CConnection connection;
    CPort port;
    EXPECT_TRUE(port.IsFreeAlongChain());
    port.m_bEnabled = 0;
    EXPECT_FALSE(port.IsFreeAlongChain());
    port.m_bEnabled = 1;
    port.m_bConnected = true;
    port.m_nConnectId = 5;
    port.m_nConnectorId = 2;
    port.m_nVirConnectId = 3;
    port.m_nRunTimeNumber = 7;
    port.m_pConnection = &connection;
    // Without the functional view of the project header a connected port is taken.
    EXPECT_FALSE(port.IsFreeAlongChain());
    // Resets the whole connection state together, ids, run-time number and pointer, so that no
    // half of it is left. The enabled mark was 1 before, so the port is free again.
    port.ClearConnection();
    EXPECT_FALSE(port.m_bConnected);
    EXPECT_EQ(port.m_nConnectId, 0);
    EXPECT_EQ(port.m_nConnectorId, 0);
    EXPECT_EQ(port.m_nVirConnectId, 0);
    EXPECT_EQ(port.m_nRunTimeNumber, -1);
    EXPECT_EQ(port.m_pConnection, nullptr);
    EXPECT_TRUE(port.IsFreeAlongChain());
}

// A linked traffic takes its core signal from the active id of the port it is linked to. The
// result goes into a private copy of the port signal, because the catalog's record serves every
// traffic with that signal id.
TEST_F(PortTest, LinkedTrafficTakesTheLinkedPortsSignal) {
    CPort linked;
    linked.m_nActiveId = 167;
    CPort port;
    CPortTraffic* traffic = AddTraffic(port, 1, 6);
    traffic->m_pLinkedPort = &linked;
    // Without the link flag the catalog signal stands.
    EXPECT_EQ(traffic->GetCoreSignalId(true), 0);
    // The flag and the pointer are both needed: with the pointer alone the catalog signal's core 0
    // stood.
    traffic->m_nFlags = TRAFFICFLAG_LINKED;
    EXPECT_EQ(traffic->GetCoreSignalId(true), 167);
    EXPECT_EQ(traffic->GetCoreSignalId(false), 0);  // the catalog record is untouched
    EXPECT_NE(traffic->GetPortSignal(true), traffic->GetPortSignal(false));
    traffic->m_nFlags = TRAFFICFLAG_LINKED | TRAFFICFLAG_PHASE;
    // The phase flags map the linked signal to another one: 167 becomes 145 with the phase flag
    // and 142 with the phase neutral flag.
    EXPECT_EQ(traffic->GetCoreSignalId(true), 145);
    traffic->m_nFlags = TRAFFICFLAG_LINKED | TRAFFICFLAG_PHASE_NEUTRAL;
    EXPECT_EQ(traffic->GetCoreSignalId(true), 142);
    linked.m_nActiveId = 0;
    // The linked port is asked again on each call, so once its active id is 0 the earlier 142 does
    // not linger in the private copy.
    EXPECT_EQ(traffic->GetCoreSignalId(true), 0);
    // The private copy is kept once made, also after the link goes.
    traffic->m_pLinkedPort = nullptr;
    EXPECT_EQ(traffic->GetPortSignal(true), traffic->m_pPrivateSignal);

    // Without a record for signal 99 there is nothing to make a private copy from, so a valid link
    // does not help: the result is null and the core 0.
    CPortTraffic unknown;
    unknown.m_nPortSig = 99;
    unknown.m_nFlags = TRAFFICFLAG_LINKED;
    unknown.m_pLinkedPort = &linked;
    EXPECT_EQ(unknown.GetPortSignal(true), nullptr);
    EXPECT_EQ(unknown.GetCoreSignalId(true), 0);
}

// Picks the first enabled traffic whose core signal belongs to a generic one. The disabled entry
// comes first in the port and is still passed over.
TEST_F(PortTest, SelectTrafficForCoreSignals) {
    CEquipment item;
    CPort port;
    CPortTraffic* off = AddTraffic(port, 5, 2);  // group 18, but disabled
    off->m_bEnabled = 0;
    AddTraffic(port, 6, 1);  // group 17
    port.SelectTrafficForCoreSignals(&item);
    // What goes into the active id depends on the connect id: without one it is the generic core
    // signal 17, with one it is the traffic's id 6. Code that reads the active id has to know
    // which case it is in.
    EXPECT_EQ(port.m_nActiveId, 17);  // no CONNECTID: the core signal
    port.m_nConnectId = 3;
    port.SelectTrafficForCoreSignals(&item);
    EXPECT_EQ(port.m_nActiveId, 6);  // with one: the traffic
    EXPECT_EQ(item.m_dwSignalSelection, 0u);

    CPort none;
    AddTraffic(none, 1, 3);  // core 300 fits no generic signal
    // An old value, set so that the check can show it being cleared when nothing fits.
    none.m_nActiveId = 9;
    none.SelectTrafficForCoreSignals(&item);
    EXPECT_EQ(none.m_nActiveId, 0);
    // When nothing fits on a port without a connect id, the equipment is marked for a selection by
    // hand or later code; bit 0x1 is what the port leaves there.
    EXPECT_EQ(item.m_dwSignalSelection, 0x1u);
    // A fresh item, because the mark on the first would hide whether this call sets one. With a
    // connect id the port leaves it unmarked.
    CEquipment other;
    none.m_nConnectId = 4;
    none.SelectTrafficForCoreSignals(&other);
    EXPECT_EQ(other.m_dwSignalSelection, 0u);
}

// A port of product 9 is judged without any traffic. The loose test accepts it at once; the strict
// one wants port 1 with uplink state 1 or 3, so state 2 or port 2 fails.
TEST_F(PortTest, FlaggedCoreSignal) {
    CPort user;
    user.m_nProductId = 9;
    user.m_nPortId = 1;
    EXPECT_TRUE(user.HasFlaggedCoreSignal(false, false));
    EXPECT_FALSE(user.HasFlaggedCoreSignal(true, false));
    for (int32_t uplink : {1, 3}) {
        user.m_nUplinkState = uplink;
        EXPECT_TRUE(user.HasFlaggedCoreSignal(true, false)) << uplink;
    }
    user.m_nUplinkState = 2;
    EXPECT_FALSE(user.HasFlaggedCoreSignal(true, false));
    user.m_nUplinkState = 1;
    user.m_nPortId = 2;
    EXPECT_FALSE(user.HasFlaggedCoreSignal(true, false));

    // Core 20 has flags 0xC: the extra 0x8 makes it count only in the loose test. Core 0x200001
    // has the right flag but fails once only generic ids are allowed.
    struct Case {
        int32_t portSig;
        bool strict, genericOnly, flagged;
    } cases[] = {
        {4, false, false, true},   // 0x4 | 0x8: loose
        {4, true, false, false},
        {5, false, false, true},   // beyond the generic range
        {5, false, true, false},
        {1, false, false, false},  // 141: no core record in the store
    };
    for (const Case& c : cases) {
        CPort port;
        AddTraffic(port, 1, c.portSig);
        EXPECT_EQ(port.HasFlaggedCoreSignal(c.strict, c.genericOnly), c.flagged) << c.portSig << c.strict << c.genericOnly;
    }
    // A connected port is judged by its active traffic.
    CPort connected;
    CPortTraffic* first = AddTraffic(connected, 1, 1);
    AddTraffic(connected, 2, 4);
    connected.m_bConnected = true;
    connected.m_nActiveId = 2;
    EXPECT_TRUE(connected.HasFlaggedCoreSignal(false, false));
    first->m_bEnabled = 0;
    // With active id 0 the port falls back to its first enabled entry, which is the second one now
    // that the first is disabled.
    connected.m_nActiveId = 0;
    EXPECT_TRUE(connected.HasFlaggedCoreSignal(false, false));  // the first enabled entry
    // A port with no traffic fails even the loose test, unlike the port of product 9 above.
    CPort empty;
    EXPECT_FALSE(empty.HasFlaggedCoreSignal(false, false));
}

// The two ports differ in traffic id, connector number and gender, and still count as the same
// signalling. Only the stricter match against the active traffic looks at gender.
TEST_F(PortTest, SameSignallingAndActiveTrafficMatch) {
    CPort a, b;
    AddTraffic(a, 1, 1, 1, 7);
    AddTraffic(b, 9, 1, 1, 7);
    AddConnector(a, 1, 11, 1);
    AddConnector(b, 4, 11, 2);
    EXPECT_TRUE(a.HasSameSignalling(b));
    // Cable lengths compare with a tolerance: a difference of 1e-8 passes, 1.0 does not.
    b.m_fCableLength = 1e-8;
    EXPECT_TRUE(a.HasSameSignalling(b));
    b.m_fCableLength = 1.0;
    EXPECT_FALSE(a.HasSameSignalling(b));
    b.m_fCableLength = 0;
    b.m_connectors[0]->m_nConnectorId = 12;
    EXPECT_FALSE(a.HasSameSignalling(b));
    b.m_connectors[0]->m_nConnectorId = 11;
    b.m_traffic[0]->m_nPortSig = 2;
    // A test that changes the signal id must clear the stored pointer as well, or the old signal
    // would go on being used.
    b.m_traffic[0]->m_pPortSignal = nullptr;  // the signal is looked up once
    EXPECT_FALSE(a.HasSameSignalling(b));
    b.m_traffic[0]->m_nPortSig = 1;
    b.m_traffic[0]->m_pPortSignal = nullptr;

    // b's active traffic 9 through its only connector (11, gender 2).
    b.m_nActiveId = 9;
    EXPECT_FALSE(a.MatchesActiveTrafficOf(b, 0));  // a's connector has gender 1
    a.m_connectors[0]->m_nGender = 2;
    EXPECT_TRUE(a.MatchesActiveTrafficOf(b, 0));
    // The second argument narrows the match to one core signal, and 0 accepts any. Signal 1 has
    // core 141, so 146 fails although everything else fits.
    EXPECT_TRUE(a.MatchesActiveTrafficOf(b, 141));
    EXPECT_FALSE(a.MatchesActiveTrafficOf(b, 146));
    // No traffic of b has id 3, so there is no active one to compare with and the answer is no.
    b.m_nActiveId = 3;
    EXPECT_FALSE(a.MatchesActiveTrafficOf(b, 0));
    b.m_nActiveId = 9;
    // The protocol has to agree too: 8 against 7 fails though signal and connector still match.
    a.m_traffic[0]->m_nProtocol = 8;
    EXPECT_FALSE(a.MatchesActiveTrafficOf(b, 0));
}

// With a single connector there is no choice, and it is given for any traffic, even null. From two
// on, only a cross reference decides, and a traffic without one gets null.
TEST_F(PortTest, ConnectorLookups) {
    CPort port;
    CPortTraffic* t1 = AddTraffic(port, 1, 1);
    CPortTraffic* t2 = AddTraffic(port, 2, 1);
    CPortConnector* only = AddConnector(port, 1, 11);
    EXPECT_EQ(port.GetConnectorForTraffic(nullptr), only);
    EXPECT_EQ(port.GetConnectorForTraffic(t2), only);
    CPortConnector* second = AddConnector(port, 2, 12);
    EXPECT_EQ(port.GetConnectorForTraffic(nullptr), nullptr);
    // Ties traffic 2 to the connector numbered 2 within the port, not to the kind of connector,
    // which is 12.
    auto* xref = new CTrafficConnector;
    xref->m_nTraffic = 2;
    xref->m_nPortConId = 2;
    port.m_xrefs.Add(xref);
    EXPECT_EQ(port.GetConnectorForTraffic(t2), second);
    EXPECT_EQ(port.GetConnectorForTraffic(t1), nullptr);
    // The argument -1 stands for the port's own connector id, so it finds connector 2 here.
    port.m_nConnectorId = 2;
    EXPECT_EQ(port.FindConnector(-1), second);
    EXPECT_EQ(port.FindConnector(1), only);
    EXPECT_EQ(port.FindConnector(3), nullptr);

    port.m_nActiveId = 2;
    EXPECT_EQ(port.GetActiveCoreSignal(), 141);
    // An active id that names no traffic gives core signal 0.
    port.m_nActiveId = 5;
    EXPECT_EQ(port.GetActiveCoreSignal(), 0);

    CPort single, other;
    CPortConnector* mine = AddConnector(single, 1, 11);
    mine->m_nDirCode = 5;
    // The other port has no connector yet, so the old direction 5 is reset to 0 rather than left
    // standing.
    single.CopyConnectorDirection(other);
    EXPECT_EQ(mine->m_nDirCode, 0);
    AddConnector(other, 1, 11)->m_nDirCode = 2;
    single.CopyConnectorDirection(other);
    EXPECT_EQ(mine->m_nDirCode, 2);
}

// Fixture with a port whose one traffic uses signal 10. Cable sets added to that signal are what
// the port supports, and the sets built by Required are what a cable asks for.
class CableParamPortTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        // The store owns the signal; the pointer is kept only so that tests can add sets to it.
        m_signal = AddPortSignal(10, 17);
        AddTraffic(m_port, 1, 10);
    }
    CCableParam* AddSet(uint32_t flags, int32_t type0, int32_t type1 = 0) {
        auto* set = new CCableParam;
        set->m_dwFlags = flags;
        set->m_nCableType[0] = type0;
        set->m_nCableType[1] = type1;
        m_signal->m_cableParams.Add(set);
        return set;
    }
    // Makes a set that belongs to no signal, for passing in as the requirement.
    static CCableParam Required(uint32_t flags, int32_t type0, int32_t type1 = 0) {
        CCableParam set;
        set.m_dwFlags = flags;
        set.m_nCableType[0] = type0;
        set.m_nCableType[1] = type1;
        return set;
    }
    CSignalPort* m_signal = nullptr;
    CPort m_port;
};

TEST_F(CableParamPortTest, CopperTypesAndStandardBits) {
    // Each slot has its own standard bit: 0x1 for slot 0 and 0x2 for slot 1. The supported set has
    // standard type 5 in slot 1 and the requirement has it in slot 0, so the match goes across
    // slots.
    AddSet(0x2, 0, 5);  // slot 1 names standard cable 5
    const CCableParam standard = Required(0x1, 5);
    // The number 5 alone is not enough: without the standard bit it names a different type from
    // the standard 5.
    const CCableParam plainType = Required(0, 5);
    EXPECT_TRUE(m_port.SupportsCableParam(&standard, nullptr, nullptr, false));
    EXPECT_FALSE(m_port.SupportsCableParam(&plainType, nullptr, nullptr, false));
    const CCableParam optical = Required(CABLEPARAM_OPTICAL | 0x1, 5);
    EXPECT_FALSE(m_port.SupportsCableParam(&optical, nullptr, nullptr, false));
    // A type of 0 means the slot is empty, so a requirement made only of empty slots matches
    // nothing.
    const CCableParam noType = Required(0, 0);
    EXPECT_FALSE(m_port.SupportsCableParam(&noType, nullptr, nullptr, false));
    // Without a required set, the given signal's sets are tried in order.
    CSignalPort given;
    given.m_cableParams.Add(new CCableParam(plainType));
    given.m_cableParams.Add(new CCableParam(standard));
    EXPECT_TRUE(m_port.SupportsCableParam(nullptr, nullptr, &given, false));
    // Once the second set is gone, only the plain type is left, which this port does not support.
    // The match above therefore came from trying the sets beyond the first.
    given.m_cableParams.RemoveAt(1);
    EXPECT_FALSE(m_port.SupportsCableParam(nullptr, nullptr, &given, false));
    // With neither a required set nor a signal there is nothing to match, and the answer is no.
    EXPECT_FALSE(m_port.SupportsCableParam(nullptr, nullptr, nullptr, false));
}

// Diameters have to be equal within a tolerance, while the quality is an upper limit: 100 fits a
// set of 500, and 500.001 does not. The tolerance lets 500 + 1e-8 pass.
TEST_F(CableParamPortTest, OpticalDiametersAndQualityWithinTolerance) {
    CCableParam* set = AddSet(CABLEPARAM_OPTICAL, 7);
    set->m_fDiaMin = 50e-6;
    set->m_fDiaMax = 125e-6;
    set->m_fQuality = 500;
    CCableParam required = Required(CABLEPARAM_OPTICAL, 7);
    required.m_fDiaMin = 50e-6 + 1e-8;
    required.m_fDiaMax = 125e-6;
    required.m_fQuality = 500 + 1e-8;
    EXPECT_TRUE(m_port.SupportsCableParam(&required, nullptr, nullptr, false));
    required.m_fQuality = 500.001;
    EXPECT_FALSE(m_port.SupportsCableParam(&required, nullptr, nullptr, false));
    required.m_fQuality = 100;
    EXPECT_TRUE(m_port.SupportsCableParam(&required, nullptr, nullptr, false));
    required.m_fDiaMin = 62.5e-6;
    EXPECT_FALSE(m_port.SupportsCableParam(&required, nullptr, nullptr, false));
    // The type number is the same, but copper and optical sets do not match each other.
    const CCableParam copper = Required(0, 7);
    EXPECT_FALSE(m_port.SupportsCableParam(&copper, nullptr, nullptr, false));
}

TEST_F(CableParamPortTest, ClassOnlyAndBuiltInProducts) {
    // The order of these two sets matters: the class-only test looks at the first one alone, which
    // is optical.
    AddSet(CABLEPARAM_OPTICAL, 7);
    AddSet(0, 5);
    const CCableParam copper = Required(0, 5);
    const CCableParam optical = Required(CABLEPARAM_OPTICAL, 9);
    const CCableParam opticalNoType = Required(CABLEPARAM_OPTICAL, 0);
    // Class only: decided on the first set.
    EXPECT_FALSE(m_port.SupportsCableParam(&copper, nullptr, nullptr, true));
    EXPECT_TRUE(m_port.SupportsCableParam(&optical, nullptr, nullptr, true));
    // Even the class-only test wants some type in the requirement; an item of product 10 is let
    // off this.
    EXPECT_FALSE(m_port.SupportsCableParam(&opticalNoType, nullptr, nullptr, true));
    CEquipment item10;
    item10.m_nProductId = 10;
    EXPECT_TRUE(m_port.SupportsCableParam(&opticalNoType, &item10, nullptr, true));
    // Built-in products 13 and 9 (not passing through) take any cable.
    CPort bare;
    CEquipment item13;
    item13.m_nProductId = 13;
    CEquipment item9;
    item9.m_nProductId = 9;
    EXPECT_TRUE(bare.SupportsCableParam(&copper, &item13, nullptr, false));
    EXPECT_TRUE(bare.SupportsCableParam(&copper, &item9, nullptr, false));
    EXPECT_FALSE(bare.SupportsCableParam(&copper, &item10, nullptr, false));
    // A port without an enabled traffic, or with an unknown signal, takes none.
    CPort unknown;
    // Signal 77 is not in the store, so there are no cable sets to compare with.
    AddTraffic(unknown, 1, 77);
    EXPECT_FALSE(unknown.SupportsCableParam(&copper, nullptr, nullptr, false));
}

// A result of 0 puts two ports in one group. The slot flag decides before the label: the slot
// sorts first although Z comes after A.
TEST_F(PortTest, ComparePortsGroupsSameKinds) {
    CPort slot, plain;
    slot.m_dwFlags = PORTFLAG_SLOT;
    slot.m_strLabel = L"Z";
    plain.m_strLabel = L"A";
    EXPECT_LT(ComparePorts(slot, plain), 0);
    EXPECT_GT(ComparePorts(plain, slot), 0);

    CPort a, b;
    a.m_strLabel = b.m_strLabel = L"Gi";
    AddTraffic(a, 1, 1, 1);
    AddTraffic(a, 2, 2, 2);
    // The same two signal and payload pairs as in a, in reverse order and under other traffic ids.
    AddTraffic(b, 5, 2, 2);
    AddTraffic(b, 6, 1, 1);
    EXPECT_EQ(ComparePorts(a, b), 0);  // equal traffics in another order
    EXPECT_EQ(ComparePorts(b, a), 0);

    CPort c;
    c.m_strLabel = L"Gi";
    AddTraffic(c, 1, 1, 1);
    EXPECT_LT(ComparePorts(a, c), 0);  // more enabled entries first
    // Disabled entries do not count, so a is left with the one traffic that c has too.
    a.m_traffic[1]->m_bEnabled = 0;
    EXPECT_EQ(ComparePorts(a, c), 0);

    CPort d;
    d.m_strLabel = L"Gi";
    AddTraffic(d, 1, 1, 2);  // "Cells, ..." sorts before "Frames, ..."
    EXPECT_GT(ComparePorts(c, d), 0);
    EXPECT_LT(ComparePorts(d, c), 0);

    CPort e;
    // This port has no traffic and would come after c by the count of entries. It comes before it,
    // so the label is compared ahead of the count.
    e.m_strLabel = L"Fa";
    EXPECT_GT(ComparePorts(c, e), 0);
}

// The three ways to search treat the enabled mark differently: an id finds disabled entries too,
// the flag gives the first enabled one, and a pattern wants the mark to agree with its own.
TEST_F(PortTest, FindTrafficByIdEnabledOrLike) {
    CPort port;
    CPortTraffic* off = AddTraffic(port, 1, 1, 1);
    off->m_bEnabled = 0;
    CPortTraffic* on = AddTraffic(port, 2, 1, 1);
    EXPECT_EQ(port.FindTraffic(1), off);
    EXPECT_EQ(port.FindTraffic(0, true), on);
    EXPECT_EQ(port.FindTraffic(3), nullptr);
    CPortTraffic like;
    like.m_nPortSig = 1;
    like.m_nPayload = 1;
    // Both entries have the same signal and payload, and the disabled one comes first. The pattern
    // is enabled by default, so the second is found.
    EXPECT_EQ(port.FindTraffic(0, false, &like), on);
    like.m_bEnabled = 0;
    EXPECT_EQ(port.FindTraffic(0, false, &like), off);
    like.m_nPayload = 2;
    EXPECT_EQ(port.FindTraffic(0, false, &like), nullptr);
    // The text holds the payload, protocol and signal labels in that order. Protocol 0 has no
    // record in the store, which gives the placeholder in the middle.
    EXPECT_EQ(on->GetText(), L"Frames, [unknown], S1");
}

}  // namespace
