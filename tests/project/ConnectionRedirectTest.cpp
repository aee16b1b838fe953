// A connection on a plug-in's port that redirects to the slot holding the
// plug-in (port FLAGS 0x80 on the port, 0x40 with 0x1 on the slot).

#include <gtest/gtest.h>

#include "PluginsFixture.h"
#include "project/Connection.h"

namespace {

using namespace plugtest;

class ConnectionRedirect : public PluginsFixture {};

TEST_F(ConnectionRedirect, TheConnectionMovesToTheCableTakingSlot) {
    CEquipment* chassis = Add(kChassis);
    CEquipment* other = Add(kChassis);
    ASSERT_NE(chassis, nullptr);
    ASSERT_NE(other, nullptr);
    CEquipment* card = Seat(chassis, kCard, 90, 2);
    chassis->CollectPluginPorts(nullptr);
    CPort* slot = Port(chassis, 2);
    slot->m_dwFlags |= PORTFLAG_SLOT_CABLES;
    const uint32_t cardKey = uint32_t(card->m_nEquipmentId) << 16 | 3;
    CPort* cardPort = chassis->FindPort(cardKey, true);
    ASSERT_NE(cardPort, nullptr);
    cardPort->m_dwFlags |= PORTFLAG_REDIRECT_TO_SLOT;

    auto* connection = new CConnection(m_set);
    connection->m_nConnectionId = 1;
    connection->m_nEquipIdA = chassis->m_nEquipmentId;
    connection->m_nPortIdA = int32_t(cardKey);
    connection->m_nEquipIdB = other->m_nEquipmentId;
    connection->m_nPortIdB = 11;
    m_set->m_connections.Add(connection);
    ASSERT_TRUE(connection->Relink(m_set, false));
    CPort* chassisEnd = connection->m_nEquipIdA == chassis->m_nEquipmentId ? connection->m_pPortA : connection->m_pPortB;
    const int32_t chassisKey =
        connection->m_nEquipIdA == chassis->m_nEquipmentId ? connection->m_nPortIdA : connection->m_nPortIdB;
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

// Cards nested five deep, every port on the way flagged to move to the slot
// holding its card: one re-link moves the end at most four times, then the
// connection is linked where it stands.
TEST_F(ConnectionRedirect, ARedirectionChainOfFiveStopsAfterFour) {
    CEquipment* chassis = Add(kChassis);
    CEquipment* other = Add(kChassis);
    ASSERT_NE(chassis, nullptr);
    ASSERT_NE(other, nullptr);
    std::vector<CEquipment*> cards{Seat(chassis, kCard, 90, 2)};
    for (int32_t id = 91; id < 95; ++id) cards.push_back(Seat(cards.back(), kCard, id, 2));
    Port(chassis, 2)->m_dwFlags |= PORTFLAG_SLOT_CABLES;
    for (CEquipment* card : cards) Port(card, 2)->m_dwFlags |= PORTFLAG_SLOT_CABLES | PORTFLAG_REDIRECT_TO_SLOT;
    chassis->CollectPluginPorts(nullptr);
    auto keyOf = [](const CEquipment* card, int32_t port) { return int32_t(uint32_t(card->m_nEquipmentId) << 16 | uint32_t(port)); };
    CPort* start = chassis->FindPort(uint32_t(keyOf(cards[4], 3)), true);
    ASSERT_NE(start, nullptr);
    start->m_dwFlags |= PORTFLAG_REDIRECT_TO_SLOT;

    auto* connection = new CConnection(m_set);
    connection->m_nConnectionId = 1;
    connection->m_nEquipIdA = chassis->m_nEquipmentId;
    connection->m_nPortIdA = keyOf(cards[4], 3);
    connection->m_nEquipIdB = other->m_nEquipmentId;
    connection->m_nPortIdB = 11;
    m_set->m_connections.Add(connection);
    ASSERT_TRUE(connection->Relink(m_set, false)) << m_set->m_strConnectionMessage.ToUtf8();
    const bool chassisIsA = connection->m_nEquipIdA == chassis->m_nEquipmentId;
    CPort* end = chassisIsA ? connection->m_pPortA : connection->m_pPortB;
    // Card 5's port, then the sub-slots of cards 4, 3, 2 and 1: four moves; card 1's sub-slot stays.
    EXPECT_EQ(end, Port(cards[0], 2));
    EXPECT_EQ(chassisIsA ? connection->m_nPortIdA : connection->m_nPortIdB, keyOf(cards[0], 2));
    EXPECT_EQ(end->m_pConnection, connection);
    EXPECT_EQ(Port(chassis, 2)->m_pConnection, nullptr);
    EXPECT_EQ(start->m_pConnection, nullptr);
    m_set->RemoveConnection(connection, nullptr);
}

}  // namespace
