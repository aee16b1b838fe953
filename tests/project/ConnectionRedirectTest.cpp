// A connection on a plug-in's port that redirects to the slot holding the
// plug-in (port FLAGS 0x80 on the port, 0x40 with 0x1 on the slot).

#include <gtest/gtest.h>

#include "PluginsFixture.h"
#include "catalog/Property.h"
#include "project/Connection.h"

namespace {

using namespace plugtest;

class ConnectionRedirect : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        m_chassis = Add(kChassis);
        m_other = Add(kChassis);
        ASSERT_NE(m_chassis, nullptr);
        ASSERT_NE(m_other, nullptr);
    }
    // A stored connection from the chassis's port key to the other item's port 11, re-linked.
    CConnection* Store(CEquipment* chassis, int32_t key, CEquipment* other) {
        auto* connection = new CConnection(m_set);
        connection->m_nConnectionId = 1;
        connection->m_nEquipIdA = chassis->m_nEquipmentId;
        connection->m_nPortIdA = key;
        connection->m_nEquipIdB = other->m_nEquipmentId;
        connection->m_nPortIdB = 11;
        m_set->m_connections.Add(connection);
        EXPECT_TRUE(connection->Relink(m_set, false));
        return connection;
    }
    // The chassis's end, whichever side the direction rule gave it.
    static std::pair<CPort*, int32_t> ChassisEnd(const CConnection* connection, const CEquipment* chassis) {
        if (connection->m_nEquipIdA == chassis->m_nEquipmentId) return {connection->m_pPortA, connection->m_nPortIdA};
        return {connection->m_pPortB, connection->m_nPortIdB};
    }

    CEquipment* m_chassis = nullptr;
    CEquipment* m_other = nullptr;
};

TEST_F(ConnectionRedirect, TheConnectionMovesToTheCableTakingSlot) {
    CEquipment* chassis = m_chassis;
    CEquipment* other = m_other;
    CEquipment* card = Seat(chassis, kCard, 90, 2);
    chassis->CollectPluginPorts(nullptr);
    CPort* slot = Port(chassis, 2);
    slot->m_dwFlags |= PORTFLAG_SLOT_CABLES;
    const uint32_t cardKey = uint32_t(card->m_nEquipmentId) << 16 | 3;
    CPort* cardPort = chassis->FindPort(cardKey, true);
    ASSERT_NE(cardPort, nullptr);
    cardPort->m_dwFlags |= PORTFLAG_REDIRECT_TO_SLOT;

    CConnection* connection = Store(chassis, int32_t(cardKey), other);
    const auto [chassisEnd, chassisKey] = ChassisEnd(connection, chassis);
    EXPECT_EQ(chassisEnd, slot);
    EXPECT_EQ(chassisKey, 2);
    EXPECT_EQ(slot->m_pConnection, connection);
    EXPECT_EQ(slot->m_pPlugin, nullptr);  // the slot's link to its card is cleared
    EXPECT_EQ(cardPort->m_pConnection, nullptr);
    bool fragmentMoved = false;
    for (const CConnectionFragment& fragment : connection->m_fragments) fragmentMoved |= fragment.m_nPortId == 2;
    EXPECT_TRUE(fragmentMoved);
    m_set->RemoveConnection(connection, nullptr);
}

// The slot walk goes on from a configured slot to the next free port; when it
// comes round to the end's own port, nothing moves and the card stays seated.
TEST_F(ConnectionRedirect, AWalkBackToTheEndsOwnPortIsNoRedirection) {
    CEquipment* chassis = m_chassis;
    CEquipment* other = m_other;
    CEquipment* card = Seat(chassis, kCard, 90, 2);
    CPort* slot = Port(chassis, 2);
    slot->m_dwFlags |= PORTFLAG_SLOT_CABLES;
    // The slot's list is set away from its default, so the walk moves on.
    auto* list = new CProperty;
    list->m_nPropertyId = 50;
    list->m_nDataType = PROPTYPE_LIST;
    list->m_nUnits = 2;
    list->m_dwFlags2 = PROPFLAG2_PORT_MEMBER;
    list->m_strCodeDef = L"0";
    list->m_strCode = L"1";
    chassis->m_properties.Add(list);
    // Every own port after the slot is taken, so the next free port is the card's first.
    for (int32_t id : {3, 4, 11}) Port(chassis, id)->m_bConnected = 1;
    chassis->CollectPluginPorts(nullptr);
    const uint32_t cardKey = uint32_t(card->m_nEquipmentId) << 16 | 3;
    CPort* cardPort = chassis->FindPort(cardKey, true);
    ASSERT_NE(cardPort, nullptr);
    ASSERT_EQ(chassis->FindNextAvailablePort(slot), cardPort);
    cardPort->m_dwFlags |= PORTFLAG_REDIRECT_TO_SLOT | PORTFLAG_SLOT_CABLES;

    CConnection* connection = Store(chassis, int32_t(cardKey), other);
    EXPECT_EQ(ChassisEnd(connection, chassis), std::pair(cardPort, int32_t(cardKey)));
    EXPECT_EQ(cardPort->m_pConnection, connection);
    EXPECT_EQ(slot->m_pPlugin, card);
    for (int32_t id : {3, 4, 11}) Port(chassis, id)->m_bConnected = 0;
    m_set->RemoveConnection(connection, nullptr);
}

// Cards nested five deep, every port on the way flagged to move to the slot
// holding its card: one re-link moves the end at most four times, then the
// connection is linked where it stands.
TEST_F(ConnectionRedirect, ARedirectionChainOfFiveStopsAfterFour) {
    CEquipment* chassis = m_chassis;
    CEquipment* other = m_other;
    std::vector<CEquipment*> cards{Seat(chassis, kCard, 90, 2)};
    for (int32_t id = 91; id < 95; ++id) cards.push_back(Seat(cards.back(), kCard, id, 2));
    Port(chassis, 2)->m_dwFlags |= PORTFLAG_SLOT_CABLES;
    for (CEquipment* card : cards) Port(card, 2)->m_dwFlags |= PORTFLAG_SLOT_CABLES | PORTFLAG_REDIRECT_TO_SLOT;
    chassis->CollectPluginPorts(nullptr);
    auto keyOf = [](const CEquipment* card, int32_t port) {
        return int32_t(uint32_t(card->m_nEquipmentId) << 16 | uint32_t(port));
    };
    CPort* start = chassis->FindPort(uint32_t(keyOf(cards[4], 3)), true);
    ASSERT_NE(start, nullptr);
    start->m_dwFlags |= PORTFLAG_REDIRECT_TO_SLOT;

    CConnection* connection = Store(chassis, keyOf(cards[4], 3), other);
    const auto [end, key] = ChassisEnd(connection, chassis);
    // Card 5's port, then the sub-slots of cards 4, 3, 2 and 1: four moves; card 1's sub-slot stays.
    EXPECT_EQ(end, Port(cards[0], 2));
    EXPECT_EQ(key, keyOf(cards[0], 2));
    EXPECT_EQ(end->m_pConnection, connection);
    EXPECT_EQ(Port(chassis, 2)->m_pConnection, nullptr);
    EXPECT_EQ(start->m_pConnection, nullptr);
    m_set->RemoveConnection(connection, nullptr);
}

// Pruning a flagged end whose port went out of use moves it to a free
// equivalent port on the same plug-in, and the fragments follow.
TEST_F(ConnectionRedirect, PruningMovesAFlaggedEndToTheCardsEquivalentPort) {
    CEquipment* chassis = m_chassis;
    CEquipment* other = m_other;
    CEquipment* card = Seat(chassis, kCard, 90, 2);
    chassis->CollectPluginPorts(nullptr);
    auto keyOf = [card](uint32_t port) { return int32_t(uint32_t(card->m_nEquipmentId) << 16 | port); };
    CPort* was = chassis->FindPort(uint32_t(keyOf(3)), true);
    CPort* far = Port(other, 11);
    ASSERT_NE(was, nullptr);
    was->m_nActiveId = was->m_traffic[0]->m_nTrafficId;
    far->m_nActiveId = far->m_traffic[0]->m_nTrafficId;

    CConnection* connection = Store(chassis, keyOf(3), other);
    ASSERT_EQ(was->m_pConnection, connection);
    m_set->RemoveConnection(connection, was);
    was->m_bEnabled = 0;
    m_set->RemoveDanglingConnections();

    ASSERT_EQ(m_set->m_connections.GetSize(true), 1);
    const auto [now, key] = ChassisEnd(connection, chassis);
    EXPECT_EQ(uint32_t(key) >> 16, uint32_t(card->m_nEquipmentId));
    EXPECT_NE(key, keyOf(3));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now, chassis->FindPort(uint32_t(key), true));
    EXPECT_EQ(now->m_pConnection, connection);
    EXPECT_EQ(was->m_pConnection, nullptr);
    EXPECT_EQ(far->m_pConnection, connection);
    EXPECT_EQ(connection->m_wEndFlags, 0);
    bool fragmentMoved = false;
    for (const CConnectionFragment& fragment : connection->m_fragments) {
        EXPECT_NE(fragment.m_nPortId, keyOf(3));
        fragmentMoved |= fragment.m_nPortId == key;
    }
    EXPECT_TRUE(fragmentMoved);
    m_set->RemoveConnection(connection, nullptr);
}

}  // namespace
