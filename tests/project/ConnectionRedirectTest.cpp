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

}  // namespace
