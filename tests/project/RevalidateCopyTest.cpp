// An instance brought back in line with its model, and the flag-selected copy
// of another instance's aspects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/ApplicationProtocol.h"
#include "project/RadioData.h"
#include "rules/PipelineFlags.h"
#include "tests/project/PluginsFixture.h"

using namespace plugtest;

namespace {

// Alters placed items by hand, then checks what RevalidateAgainstModel restores from m_pModel and
// what CopyAspects takes from another item under its flags. The first returns whether anything
// that counts was changed, so tests call it once beforehand to settle the item. The second leaves
// a trace in m_set->m_validations when it validates copied properties, and tests compare the size
// of that list before and after. Steps within a test build on each other, so their order matters.
class RevalidateTest : public PluginsFixture {};
// Uses the same fixture under a second name, which keeps the copy tests in a suite of their own.
class CopyAspectsTest : public PluginsFixture {};

TEST_F(RevalidateTest, ANewModelPartReplacesThePart) {
    CEquipment* card = Place(kCard, 1);
    card->RevalidateAgainstModel();                // settles what the reader left
    EXPECT_FALSE(card->RevalidateAgainstModel());  // nothing to do

    // A second part id marks the item as out of line with its model. Revalidation clears it,
    // resets the power total and takes the part number from the catalog again.
    card->m_nSecondPartId = kBondPart;
    card->m_fPowerTotal = 12;
    EXPECT_TRUE(card->RevalidateAgainstModel());
    EXPECT_EQ(card->m_nPartId, kCardPart);
    EXPECT_EQ(card->m_nSecondPartId, 0);
    EXPECT_EQ(card->m_fPowerTotal, 0);
    EXPECT_EQ(U(card->m_strPartNumber), "LC-8");

    // The model now names another part.
    card->m_pModel->m_nPartId = kBondPart;
    // Already 0 after the call above, so the part id is the one difference that can make the next
    // call return true.
    card->m_nSecondPartId = 0;
    EXPECT_TRUE(card->RevalidateAgainstModel());
    EXPECT_EQ(card->m_nPartId, kBondPart);
    EXPECT_EQ(U(card->m_strPartNumber), "BC-1");
    // Puts the model's own part back and settles the card again; otherwise the false expected
    // below would be spoilt by a pending part change.
    card->m_pModel->m_nPartId = kCardPart;
    card->RevalidateAgainstModel();

    // The run-time state goes, and that alone is no change.
    card->m_strRuleMessage = L"m";
    card->m_strPartSubstitution = L"1,2|";
    card->m_strInfoText = L"i";
    card->m_dwSignalRange = 7;
    card->m_wItemQuantity = 3;
    // Sets all the rule bits at once, so the check below proves that the whole mask is cleared.
    card->m_dwEquipFlags |= EQUIPFLAG_RULE_MASK;
    card->m_ruleStates.push_back(CRuleStateEntry{});
    EXPECT_FALSE(card->RevalidateAgainstModel());
    EXPECT_TRUE(card->m_strRuleMessage.IsEmpty());
    EXPECT_TRUE(card->m_strPartSubstitution.IsEmpty());
    EXPECT_TRUE(card->m_strInfoText.IsEmpty());
    EXPECT_EQ(card->m_dwSignalRange, 0u);
    EXPECT_EQ(card->m_wItemQuantity, 0);
    EXPECT_EQ(card->m_dwEquipFlags & EQUIPFLAG_RULE_MASK, 0u);
    EXPECT_TRUE(card->m_ruleStates.empty());
}

TEST_F(RevalidateTest, PortsFollowTheModel) {
    CEquipment* chassis = Place(kChassis, 1);
    CEquipment* card = Seat(chassis, kCard, 2, 2);
    chassis->RevalidateAgainstModel();

    // A FLAGS 0x10 port takes the model's texts and connectors.
    CPort* model = chassis->m_pModel->FindPort(10);
    // Connector id 5 here against 4 on the instance gives the revalidation a real difference to
    // carry over.
    auto* modelConnector = new CPortConnector;
    modelConnector->m_nConnectorId = 5;
    modelConnector->m_strLabel = L"RJ45";
    model->m_connectors.Add(modelConnector);
    CPort* mgmt = Port(chassis, 10);
    auto* connector = new CPortConnector;
    connector->m_nConnectorId = 4;
    mgmt->m_connectors.Add(connector);
    // This flag asks for the model's values once: the revalidation takes them, clears the flag
    // and, as the connector went from 4 to 5, sets PORTFLAG_CONNECTOR_CHANGED.
    mgmt->m_dwFlags |= PORTFLAG_FROM_MODEL;
    mgmt->m_strLabel = L"Old";
    mgmt->m_bEnabled = 0;
    // A linked traffic finds its port by MASTERID.
    CPort* gi = Port(chassis, 11);
    // Master id 10 is the id of the management port, so the linked traffic must end up pointing at
    // that port and be enabled again.
    gi->m_nMasterId = 10;
    gi->m_traffic[0]->m_nFlags |= TRAFFICFLAG_LINKED;
    gi->m_traffic[0]->m_bEnabled = 0;
    // A rule-made protocol goes, the model's stays.
    auto* ruleMade = new CApplicationProtocol;
    // The mark is what tells a rule-made protocol from the unmarked one added next, which must
    // survive.
    ruleMade->m_bMark = 1;
    chassis->m_protocols.Add(ruleMade);
    chassis->m_protocols.Add(new CApplicationProtocol);
    CEquipment::LinkSlot(Port(chassis, 2), card, Port(card, 1), 0);
    chassis->CollectPluginPorts(nullptr);
    // The chassis has 6 ports of its own, and collecting adds 8 from the seated card.
    ASSERT_EQ(chassis->m_ports.GetSize(), 14);

    EXPECT_TRUE(chassis->RevalidateAgainstModel());
    EXPECT_EQ(U(mgmt->m_strLabel), "Mgmt");
    EXPECT_TRUE(mgmt->m_bEnabled);
    // The instance's connector object is updated in place, so the pointer taken before the call is
    // still good.
    EXPECT_EQ(connector->m_nConnectorId, 5);
    EXPECT_EQ(U(connector->m_strLabel), "RJ45");
    EXPECT_TRUE(mgmt->m_dwFlags & PORTFLAG_CONNECTOR_CHANGED);
    EXPECT_FALSE(mgmt->m_dwFlags & PORTFLAG_FROM_MODEL);
    EXPECT_EQ(gi->m_traffic[0]->m_pLinkedPort, mgmt);
    EXPECT_TRUE(gi->m_traffic[0]->m_bEnabled);
    EXPECT_EQ(chassis->m_protocols.GetSize(), 1);
    EXPECT_EQ(chassis->m_ports.GetSize(), 6);  // the card's ports are out again
    // The slot is released as well, not just the collected ports, so a caller has to link plugins
    // again after revalidating.
    EXPECT_EQ(Port(chassis, 2)->m_pPlugin, nullptr);
    EXPECT_FALSE(Port(chassis, 2)->m_bConnected);

    // MASTERID 0 links nothing.
    gi->m_traffic[0]->m_pLinkedPort = nullptr;
    // The pointer is cleared first, so that a link left from the earlier call cannot be taken for
    // a new one. The traffic still carries the linked flag, and the 0 alone prevents the search.
    gi->m_nMasterId = 0;
    chassis->RevalidateAgainstModel();
    EXPECT_EQ(gi->m_traffic[0]->m_pLinkedPort, nullptr);
}

TEST_F(RevalidateTest, WithoutAModelOnlyThePortsAndRuleStateAreTouched) {
    CEquipment item(m_set);
    auto* port = new CPort;
    port->m_bEnabled = 0;
    item.m_ports.Add(port);
    item.m_strRuleMessage = L"kept";
    item.m_ruleStates.push_back(CRuleStateEntry{});
    // Returns false although a port was enabled and the rule states were dropped. The rule message
    // stays, unlike on an item with a model.
    EXPECT_FALSE(item.RevalidateAgainstModel());
    EXPECT_TRUE(port->m_bEnabled);
    EXPECT_TRUE(item.m_ruleStates.empty());
    EXPECT_EQ(U(item.m_strRuleMessage), "kept");
}

TEST_F(CopyAspectsTest, AnotherProductGivesOnlyFlagsAndBuiltInValues) {
    CEquipment* fan = Place(kFan, 1);
    CEquipment* chassis = Place(kChassis, 2);
    fan->m_nGroupId = 7;
    fan->m_dwEquipFlags |= EQUIPFLAG_GROUPED_PORTS | 0x80 | EQUIPFLAG_ASPECT_200 | EQUIPFLAG_LABEL_TOP | 0x4;
    fan->m_qwLayerCode = 4;
    fan->m_fNonUtilPer = 0.5;
    fan->m_rcBlockView = CRect(500, 500, 600, 600);
    fan->SetPropertyById(SYSPROP_EXTENDED_LABEL, L"ext", CString());
    fan->SetPropertyById(5, L"fast", CString());
    // Remembered because the fan's block view was moved to 500, 500 above, which would show at
    // once if positions were copied along.
    const CRect block = chassis->m_rcBlockView;

    // Between different products the properties flag alone copies nothing, not even the group id.
    chassis->CopyAspects(COPYASPECT_PROPERTIES, fan, nullptr, false);  // not without 0x4000
    EXPECT_EQ(chassis->m_nGroupId, 0);

    chassis->CopyAspects(COPYASPECT_OTHER_PRODUCT, fan, nullptr, false);
    EXPECT_EQ(chassis->m_nGroupId, 7);
    EXPECT_TRUE(chassis->m_dwEquipFlags & EQUIPFLAG_GROUPED_PORTS);
    EXPECT_TRUE(chassis->m_dwEquipFlags & 0x80);
    EXPECT_TRUE(chassis->m_dwEquipFlags & EQUIPFLAG_ASPECT_200);
    EXPECT_TRUE(chassis->m_dwEquipFlags & EQUIPFLAG_LABEL_TOP);
    EXPECT_TRUE(chassis->m_dwEquipFlags & 0x4);  // outside 0x7FCC03A0
    EXPECT_EQ(chassis->m_qwLayerCode, 4u);
    EXPECT_EQ(chassis->m_fNonUtilPer, 0.5);
    // Built-in properties cross over to another product, but property 5, set on the fan in the
    // same way, does not.
    EXPECT_EQ(U(chassis->GetPropertyText(SYSPROP_EXTENDED_LABEL, false)), "ext");
    EXPECT_EQ(U(chassis->GetPropertyText(5, false)), "");  // no plain property
    EXPECT_EQ(chassis->m_rcBlockView, block);               // positions stay
    // The other-product copy validates nothing.
    EXPECT_EQ(m_set->m_validations.size(), 0u);

    // Positions need their own flag on top of the other-product one.
    chassis->CopyAspects(COPYASPECT_OTHER_PRODUCT | COPYASPECT_POSITIONS, fan, nullptr, false);
    EXPECT_EQ(chassis->m_rcBlockView, fan->m_rcBlockView);
}

TEST_F(CopyAspectsTest, PropertyPassesWithAndWithoutTheAvailabilityCheck) {
    CEquipment* source = Add(kFan);
    CEquipment* target = Add(kFan);
    const int32_t id = target->m_nEquipmentId;
    size_t before = m_set->m_validations.size();

    // Nothing differs: the check stops at once, unvalidated.
    target->CopyAspects(COPYASPECT_PROPERTIES, source, nullptr, true);
    EXPECT_EQ(m_set->m_validations.size(), before);

    source->SetPropertyById(5, L"fast", CString());
    // The pass-on flag travels in the same word as the aspects and comes out again in the recorded
    // validation, joined with the stop-on-failure flag.
    target->CopyAspects(COPYASPECT_PROPERTIES | VALIDATE_PASS_ON, source, nullptr, true);
    EXPECT_EQ(U(target->GetPropertyText(5, false)), "fast");
    // The first pass copies the value and validates, the second finds both items equal and ends
    // the loop, which leaves one new entry.
    ASSERT_EQ(m_set->m_validations.size(), before + 1);  // the second pass changed nothing
    EXPECT_EQ(m_set->m_validations.back().equipmentId, id);
    EXPECT_EQ(m_set->m_validations.back().flags, VALIDATE_STOP_ON_FAILURE | VALIDATE_PASS_ON);

    // A read-only value is left under the check, copied without it.
    source->SetPropertyById(5, L"slow", CString());
    target->FindProperty(5)->m_dwPropFlagsDef |= PROPFLAG_READONLY;  // stays so through the validations
    target->FindProperty(5)->m_dwPropFlagsCur |= PROPFLAG_READONLY;
    target->CopyAspects(COPYASPECT_PROPERTIES, source, nullptr, true);
    EXPECT_EQ(U(target->GetPropertyText(5, false)), "fast");
    // Counted afresh, so the number of validations the checked copy may have added does not matter
    // below.
    before = m_set->m_validations.size();
    target->CopyAspects(COPYASPECT_PROPERTIES, source, nullptr, false);
    EXPECT_EQ(U(target->GetPropertyText(5, false)), "slow");
    EXPECT_EQ(m_set->m_validations.size(), before + 1);

    // Status only with 0x40 or 0x80.
    source->SetPropertyById(SYSPROP_STATUS, CString(), L"2");
    // The properties flag on its own skips the status, so the target stays at 0 until the status
    // flag is given too.
    target->CopyAspects(COPYASPECT_PROPERTIES, source, nullptr, false);
    EXPECT_EQ(U(target->GetPropertyText(SYSPROP_STATUS, true)), "0");
    target->CopyAspects(COPYASPECT_PROPERTIES | COPYASPECT_STATUS, source, nullptr, false);
    EXPECT_EQ(U(target->GetPropertyText(SYSPROP_STATUS, true)), "2");
}

TEST_F(CopyAspectsTest, PluginsAreReorderedAndCopiedSlotBySlot) {
    CEquipment* source = Place(kChassis, 1);
    CEquipment* sourceCard = Seat(source, kCard, 2, 1);
    Seat(source, kBondCard, 3, 2);
    CEquipment* target = Place(kChassis, 10);
    // The target is seated in the opposite order, bond card first, so its plugin list has to be
    // rearranged to match the source.
    Seat(target, kBondCard, 12, 2);
    CEquipment* targetCard = Seat(target, kCard, 11, 1);
    sourceCard->SetPropertyById(6, L"seated", CString());
    // Closes all the ports beforehand, because the plugin copy is expected to leave none of them
    // closed.
    for (CPort* port : target->m_ports) port->m_dwFlags |= PORTFLAG_CLOSED;

    target->CopyAspects(COPYASPECT_PLUGINS | COPYASPECT_PROPERTIES, source, nullptr, true);
    ASSERT_EQ(target->m_plugins.GetSize(), 2);
    // Same object as before, moved to the front: the copy matches plugins by slot and reuses them
    // instead of making new ones.
    EXPECT_EQ(target->m_plugins[0], targetCard);
    EXPECT_EQ(U(targetCard->GetPropertyText(6, false)), "seated");
    for (const CPort* port : target->m_ports) EXPECT_FALSE(port->m_dwFlags & PORTFLAG_CLOSED);
}

TEST_F(CopyAspectsTest, RadiosWhenBothHaveAsManyAndAddonsWithTheirStatusFlags) {
    CEquipment* source = Add(kAccessPoint);
    CEquipment* target = Add(kAccessPoint);
    ASSERT_EQ(source->m_radios.GetSize(), 2);
    ASSERT_EQ(target->m_radios.GetSize(), 2);
    source->m_radios[1]->m_nChannel = 36;
    source->SetPropertyById(SYSPROP_MOUNTING, CString(), L"6");
    target->CopyAspects(COPYASPECT_RADIOS, source, nullptr, false);
    EXPECT_EQ(target->m_radios[1]->m_nChannel, 36);
    EXPECT_EQ(target->m_nMounting, MOUNTING_WALL);

    // Leaves one radio against two. The whole aspect is then skipped, so neither channel 11 nor
    // the new mounting arrives and the target stays on the wall.
    target->m_radios.RemoveAt(1);
    source->m_radios[0]->m_nChannel = 11;
    source->SetPropertyById(SYSPROP_MOUNTING, CString(), L"8");
    target->CopyAspects(COPYASPECT_RADIOS, source, nullptr, false);
    EXPECT_EQ(target->m_radios[0]->m_nChannel, 0);  // unequal: skipped
    EXPECT_EQ(target->m_nMounting, MOUNTING_WALL);

    auto* accessory = new CProductAddon;
    accessory->m_nPartId = kAntennaPart;
    accessory->m_dwFlags = ADDON_FLAG_NEW_PROPOSED | ADDON_FLAG_NEW_OPTIONAL | ADDON_FLAG_OWN_LABEL;
    source->m_accessories.Add(accessory);
    // Both lists of the target start filled, to show that the copy replaces them: one accessory
    // remains, and the spares are emptied because the source has none.
    target->m_accessories.Add(new CProductAddon);
    target->m_spares.Add(new CProductAddon);
    for (bool check : {false, true}) {
        target->CopyAspects(COPYASPECT_ADDONS, source, nullptr, check);
        ASSERT_EQ(target->m_accessories.GetSize(), 1);
        EXPECT_TRUE(target->m_spares.IsEmpty());
        EXPECT_EQ(target->m_accessories[0]->m_nPartId, kAntennaPart);
        // Under the check the two flags for newly proposed and optional addons are dropped and the
        // own-label flag stays; without it the flags are copied unchanged.
        EXPECT_EQ(target->m_accessories[0]->m_dwFlags,
                  check ? ADDON_FLAG_OWN_LABEL : accessory->m_dwFlags);
    }
}

// Items under an item copy from their patterns; project text may make them each other's parent.
TEST_F(CopyAspectsTest, ChildrenCopyFromTheirPatternsOnceEach) {
    CEquipment* top = Place(kFan, 1);
    CEquipment* pattern = Place(kFan, 2);
    CEquipment* child = Place(kFan, 3);
    child->m_nParent = 1;
    // The child lies under item 1 but follows item 2, so copying to its parent makes it take
    // property 5 from item 2.
    child->m_nPatternAfterId = 2;
    pattern->SetPropertyById(5, L"patterned", CString());
    CEquipment* self = Place(kFan, 4);
    self->m_nParent = 1;
    // An item that is its own pattern must not upset the copy of its siblings.
    self->m_nPatternAfterId = 4;  // after itself
    top->CopyAspects(COPYASPECT_CHILDREN | COPYASPECT_PROPERTIES, pattern, nullptr, false);
    EXPECT_EQ(U(child->GetPropertyText(5, false)), "patterned");

    CEquipment* a = Place(kFan, 50);
    CEquipment* b = Place(kFan, 51);
    // Each of the two is now the other's parent and pattern. Following children without
    // remembering those already visited would recurse without end.
    a->m_nParent = 51;
    b->m_nParent = 50;
    a->m_nPatternAfterId = 51;
    b->m_nPatternAfterId = 50;
    b->SetPropertyById(5, L"b", CString());
    a->CopyAspects(COPYASPECT_CHILDREN | COPYASPECT_FLAGS, b, nullptr, false);  // returns
    // Enters the same loop with a source outside it, so the guard cannot depend on the source
    // being part of the cycle.
    a->CopyAspects(COPYASPECT_CHILDREN, top, nullptr, false);
    // Getting here is the result: both calls returned.
    SUCCEED();
}

}  // namespace
