// Plug-ins in slots, rule-made children, the slot lookups, gathering the
// plug-ins' ports, re-linking after a load, the synced-set detachment and the
// configuration-complete test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/FileXML.h"
#include "foundation/NumberUtil.h"
#include "rules/ConnectionRule.h"
#include "rules/RuleLogic.h"
#include "tests/project/PluginsFixture.h"
#include "tests/project/RecordText.h"

using namespace plugtest;

namespace {

// The four empty classes only give the tests separate suite names, since TEST_F takes the suite
// name from the fixture class. Each test still gets its own store, document and site from
// PluginsFixture.
class SlotPluginsTest : public PluginsFixture {};
class ChildObjectsTest : public PluginsFixture {};
class SlotLookupTest : public PluginsFixture {};
class PluginPortsTest : public PluginsFixture {};

// Runs SlotPlugins through requests it must refuse and checks after each one that the chassis
// still has one plug-in and the design set as many items as before. A refusal for lack of slots
// shows a box, while asking for two plug-ins in one given slot fails silently.
TEST_F(SlotPluginsTest, RefusalsLeaveNothingMade) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* chassis = Add(kChassis);
    CEquipment* fan = Add(kFan);
    // Taken before the card is seated below. The count still holds afterwards because a seated
    // plug-in is kept in its parent's list and not in the design set's.
    const int items = m_set->m_equipment.GetSize();
    struct Case {
        const char* name;
        CEquipment* item;
        int count;
        int32_t slot;
        uint32_t closeSlots;  // FLAGS set on slots 1-3 first
        const char* box;      // "" for none
    };
    const Case cases[] = {
        {"a given slot takes one", chassis, 2, 2, 0, ""},
        {"only the closed slot", chassis, 1, 0, PORTFLAG_CLOSED, "The equipment does not have any plugin slots."},
        {"no ports", fan, 1, 0, 0, "The equipment does not have any plugin slots."},
        {"two free slots for three", chassis, 3, 0, 0, ""},
    };
    Seat(chassis, kCard, 90, 1);  // slot 1 used: two free slots are left
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs for each case, so it also reopens slots 2 and 3 after the case that closed them.
        // Slot 1 is closed separately and reopened at the end of the loop body.
        for (int32_t slot : {2, 3}) SetFlag(Port(chassis, slot)->m_dwFlags, PORTFLAG_CLOSED, c.closeSlots != 0);
        if (c.closeSlots) Port(chassis, 1)->m_dwFlags |= PORTFLAG_CLOSED;
        EXPECT_FALSE(c.item->SlotPlugins(kCard, 0, c.count, c.slot, CString(), 0, nullptr));
        // The three-card case is recognised by its count and has its own message, so the empty box
        // text in its table row is not used. Slot 1 is taken and slot 4 closed, which leaves two
        // slots for three cards.
        const std::string expected = c.count == 3 ? "All available plugin slots are already used." : c.box;
        if (expected.empty()) {
            EXPECT_EQ(boxes.Count(), 0u);
        } else {
            EXPECT_EQ(U(boxes.TakeOne().text), expected);
        }
        Port(chassis, 1)->m_dwFlags &= ~PORTFLAG_CLOSED;
        EXPECT_EQ(chassis->m_plugins.GetSize(), 1);
        EXPECT_EQ(m_set->m_equipment.GetSize(), items);
    }
    // A count of zero succeeds although slot 1 is used, because there is nothing to place.
    EXPECT_TRUE(chassis->SlotPlugins(kCard, 0, 0, 0, CString(), 0, nullptr));  // nothing asked
}

// Follows one successful SlotPlugins call through its results: the links on both ports, the
// traffic effects on chassis and card, the rule expression, the child flags and the single
// connection check. It then frees the slot by hand and calls again to see the same card object
// reused.
TEST_F(SlotPluginsTest, AGivenSlotLinksBothWaysAndRunsTheEffects) {
    CEquipment* chassis = Add(kChassis);
    // Cleared first so that the check further down proves the call itself asks for the plug-ins to
    // be validated again.
    chassis->m_bRevalidatePlugins = 0;
    ASSERT_TRUE(chassis->SlotPlugins(kCard, 0x8, 1, 2, L"($PROP7$=\"S-1\")", 0, nullptr));
    ASSERT_EQ(chassis->m_plugins.GetSize(), 1);
    CEquipment* card = chassis->m_plugins[0];
    CPort* slot = Port(chassis, 2);
    CPort* edge = Port(card, 1);
    EXPECT_EQ(edge->m_nParentPortId, 2);
    EXPECT_EQ(edge->m_pSlotPort, slot);
    EXPECT_EQ(slot->m_pPlugin, card);
    EXPECT_EQ(slot->m_pChildPort, edge);
    EXPECT_TRUE(slot->m_bConnected);
    EXPECT_EQ(slot->m_nActiveId, 1);
    EXPECT_EQ(U(chassis->GetPropertyText(5, false)), "slot 2");  // the slot's traffic effect
    EXPECT_EQ(U(card->GetPropertyText(6, false)), "in");         // the card's
    EXPECT_EQ(U(card->GetPropertyText(7, false)), "S-1");        // the rule expression
    EXPECT_TRUE(chassis->m_bRevalidatePlugins);
    EXPECT_FALSE(card->m_bPendingRemoval);
    EXPECT_EQ(card->m_nParent, chassis->m_nEquipmentId);
    EXPECT_EQ(card->m_dwEquipFlags & EQUIPFLAG_CHILD_MASK, 0x8u);
    EXPECT_TRUE(card->FindProperty(SYSPROP_STATUS)->m_dwPropFlagsCur & PROPFLAG_HIDDEN);  // 0x8 hides it
    EXPECT_EQ(m_set->m_nConnectionChecks, 1);
    // The card is missing from the design set's own list, so this lookup has to go through the
    // plug-ins of the items to find it.
    EXPECT_EQ(m_set->FindEquipmentById(card->m_nEquipmentId, true), card);
    EXPECT_EQ(m_set->m_equipment.GetSize(), 1);  // held by its parent only

    // A pending card of the product in that slot is used again.
    card->m_bPendingRemoval = 1;
    // Only the slot's side is cleared. The card's Edge port keeps its parent port id 2, which
    // still ties the pending card to this slot.
    slot->m_pPlugin = nullptr;
    slot->m_bConnected = false;
    // The flags change from 0x8 to 0x1, so the reused card must take the new ones, and its status
    // property becomes visible again.
    ASSERT_TRUE(chassis->SlotPlugins(kCard, 0x1, 1, 2, CString(), 0, nullptr));
    ASSERT_EQ(chassis->m_plugins.GetSize(), 1);
    EXPECT_EQ(chassis->m_plugins[0], card);
    EXPECT_FALSE(card->m_bPendingRemoval);
    EXPECT_FALSE(card->FindProperty(SYSPROP_STATUS)->m_dwPropFlagsCur & PROPFLAG_HIDDEN);
    EXPECT_EQ(slot->m_pPlugin, card);
}

// With SLOTPLUGINS_OFFERED_BY_LIST a slot takes a product only if the value chosen in the list
// property bound to that slot names it. The test switches the list from the bond card to the line
// card and sees the same request go from refused to accepted.
TEST_F(SlotPluginsTest, TheBoundListMustNameThePlugin) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* chassis = Add(kSlotChassis);
    CProperty* list = chassis->FindProperty(101);  // bound to slot 1
    ASSERT_NE(list, nullptr);
    // Closing slots 2 to 8 leaves slot 1 as the only candidate, so the outcome depends on property
    // 101 alone.
    for (int32_t slot = 2; slot <= 8; ++slot) Port(chassis, slot)->m_dwFlags |= PORTFLAG_CLOSED;
    ASSERT_TRUE(list->SetValue(L"2", true, 0, chassis));  // the bond card
    EXPECT_FALSE(chassis->SlotPlugins(kCard, 0, 1, 0, CString(), SLOTPLUGINS_OFFERED_BY_LIST, nullptr));
    EXPECT_EQ(U(boxes.TakeOne().text),
              "The Line card plugin could not be slotted in any of the available slots on Slot chassis.");
    EXPECT_TRUE(chassis->m_plugins.IsEmpty());
    // The same refusal with SLOTPLUGINS_QUIET still returns false but shows no box.
    EXPECT_FALSE(chassis->SlotPlugins(kCard, 0, 1, 0, CString(), SLOTPLUGINS_OFFERED_BY_LIST | SLOTPLUGINS_QUIET,
                                      nullptr));
    EXPECT_EQ(boxes.Count(), 0u);

    ASSERT_TRUE(list->SetValue(L"1", true, 0, chassis));  // the line card
    EXPECT_TRUE(chassis->SlotPlugins(kCard, 0, 1, 0, CString(), SLOTPLUGINS_OFFERED_BY_LIST, nullptr));
    EXPECT_EQ(Port(chassis, 1)->m_pPlugin, chassis->m_plugins[0]);
    // A slot list leaves the other slots out.
    const std::vector<int32_t> onlyThree{3};
    for (int32_t slot = 2; slot <= 8; ++slot) Port(chassis, slot)->m_dwFlags &= ~PORTFLAG_CLOSED;
    // Slot 2 is open again and comes before slot 3, so landing in slot 3 shows that the vector
    // limits the choice.
    EXPECT_TRUE(chassis->SlotPlugins(kCard, 0, 1, 0, CString(), 0, &onlyThree));
    EXPECT_EQ(Port(chassis, 3)->m_pPlugin, chassis->m_plugins[1]);
}

// SlotPlugins has to make the card before the connection check can judge it, so a refusal must
// undo that work. The bond card brings a fan as its child, and both must be gone afterwards,
// leaving just the chassis.
TEST_F(SlotPluginsTest, ARefusedCheckTakesTheNewCardAndItsChildAway) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* chassis = Add(kChassis);
    // Replaces the design set's connection check. Returning no rule means that the two ports may
    // not be joined.
    m_set->m_checkConnection = [](CEquipment*, CPort*, CEquipment*, CPort*, uint32_t) -> CConnectionRule* {
        return nullptr;
    };
    EXPECT_FALSE(chassis->SlotPlugins(kBondCard, 0, 1, 3, CString(), 0, nullptr));
    EXPECT_EQ(U(boxes.TakeOne().text), "The Bond card plugin could not be slotted in the specified slot on Chassis4.");
    EXPECT_TRUE(chassis->m_plugins.IsEmpty());
    EXPECT_EQ(Count(kFan), 0);  // the child went with it (and nothing leaks)
    EXPECT_EQ(m_set->m_equipment.GetSize(), 1);
}

// EnsureChildObjects first makes two fans and applies the flags, status and expression to each. A
// second call for the same product and count must find those fans, update their flags and make no
// new ones.
TEST_F(ChildObjectsTest, ChildrenTakeTheRuleFlagsAndAreKeptOnTheSecondCall) {
    CEquipment* chassis = Add(kChassis);
    chassis->m_bPluginsChanged = chassis->m_bRevalidatePlugins = 0;
    // The 0x10 bit is passed on purpose: the masked child flags below must come out as 0x1008,
    // without it.
    ASSERT_TRUE(chassis->EnsureChildObjects(kFan, 0x1008 | 0x10, 2, L"($PROP5$=7)"));
    ASSERT_EQ(chassis->m_plugins.GetSize(), 2);
    for (CEquipment* fan : chassis->m_plugins) {
        EXPECT_EQ(fan->m_dwEquipFlags & EQUIPFLAG_CHILD_MASK, 0x1008u);
        EXPECT_TRUE(fan->m_dwEquipFlags2 & EQUIPFLAG2_RULE_CHILD);
        EXPECT_EQ(fan->m_nEquipStatus, -1);
        // The status is held both in a member and in a property, and the two have to agree.
        EXPECT_EQ(U(fan->GetPropertyText(SYSPROP_STATUS, true)), "-1");
        EXPECT_EQ(U(fan->GetPropertyText(SYSPROP_FACTORY_INTEGRATION, true)), "-1");
        EXPECT_EQ(U(fan->GetPropertyText(5, false)), "7");
        EXPECT_FALSE(fan->m_bPendingRemoval);
    }
    EXPECT_TRUE(chassis->m_bPluginsChanged);
    EXPECT_TRUE(chassis->m_bRevalidatePlugins);

    // Keeps the pointers in order, so the later comparison proves that the same objects remain,
    // not merely the same number of fans.
    const std::vector<CEquipment*> first(chassis->m_plugins.begin(), chassis->m_plugins.end());
    for (CEquipment* fan : first) {
        // Marks the fans as if they were about to be dropped and shows two properties again. The
        // second call must still keep the fans and hide both properties once more.
        fan->m_bPendingRemoval = 1;
        for (int32_t id : {SYSPROP_ID_NUMBER, SYSPROP_MOUNTING}) fan->FindProperty(id)->m_dwPropFlagsCur &= ~PROPFLAG_HIDDEN;
    }
    chassis->m_bPluginsChanged = 0;
    ASSERT_TRUE(chassis->EnsureChildObjects(kFan, 0x1, 2, CString()));
    EXPECT_EQ(std::vector<CEquipment*>(chassis->m_plugins.begin(), chassis->m_plugins.end()), first);
    // No fan was added, so the changed flag must stay clear even though the flags of the existing
    // fans were rewritten.
    EXPECT_FALSE(chassis->m_bPluginsChanged);
    for (CEquipment* fan : first) {
        EXPECT_EQ(fan->m_dwEquipFlags & EQUIPFLAG_CHILD_MASK, 0x1u);
        EXPECT_TRUE(fan->FindProperty(SYSPROP_ID_NUMBER)->m_dwPropFlagsCur & PROPFLAG_HIDDEN);
        EXPECT_TRUE(fan->FindProperty(SYSPROP_MOUNTING)->m_dwPropFlagsCur & PROPFLAG_HIDDEN);
    }
}

// Products that ask for each other end with a family as deep as a file may nest.
TEST_F(ChildObjectsTest, ProductsNamingEachOtherEndAtSixteen) {
    // The two pairs reach their children by different ways: kNestA and kNestB have quantity 0 and
    // a rule that asks for one, while kNestC and kNestD have quantity 1 in the product itself.
    // Both ways must stop at the same depth.
    for (int32_t first : {kNestA, kNestC}) {
        SCOPED_TRACE(first);
        // Empties the set so that the second pair is counted without the first.
        m_set->m_equipment.RemoveAll();
        CEquipment* top = Add(first);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(m_set->m_equipment.GetSize(), 16);
        // Each item is the only child of the one before.
        int depth = 1;
        // Follows the parent ids from the top until an item has no child. Sixteen items and a
        // chain of sixteen together mean that the family has no side branches.
        for (const CEquipment* item = top;;) {
            const CEquipment* child = nullptr;
            for (const CEquipment* e : m_set->m_equipment)
                if (e->m_nParent == item->m_nEquipmentId) child = e;
            if (child == nullptr) break;
            item = child;
            ++depth;
        }
        EXPECT_EQ(depth, 16);
    }
    // A rule-made child under the deepest one is refused too.
    CEquipment* deepest = m_set->m_equipment[m_set->m_equipment.GetSize() - 1];
    // The last item added is the sixteenth level, so a fan below it would be the seventeenth.
    EXPECT_FALSE(deepest->EnsureChildObjects(kFan, 0, 1, CString()));
    EXPECT_TRUE(deepest->m_plugins.IsEmpty());
}

// Builds a family of three levels: the card, id 12, in slot 2 of the chassis; the module, id 13,
// in sub-slot 2 of the card; and a fan, id 14, in no slot. The lookups are then asked from the
// chassis and from the card, for ids that are seated, loose or unknown.
TEST_F(SlotLookupTest, SlotPathsAndHolders) {
    CEquipment* chassis = Place(kChassis, 1);
    CEquipment* card = Seat(chassis, kCard, 12, 2);
    CEquipment* module = Plug(card, kModule, 13);
    CEquipment::LinkSlot(Port(card, 2), module, Port(module, 1), 0);
    CEquipment* loose = Plug(chassis, kFan, 14);  // in no slot
    module->m_nParent = card->m_nEquipmentId;

    struct Holding {
        int32_t id;
        bool ownLevel;
        CPort* expected;
    };
    // With ownLevel set, the answer is the chassis's own slot that leads to the item, so the
    // module gives slot 2 of the chassis. Without it, the answer is the port that holds the item
    // directly, which for the module is port 2 of the card.
    for (const Holding& h : {Holding{12, true, Port(chassis, 2)}, Holding{13, true, Port(chassis, 2)},
                             Holding{12, false, Port(chassis, 2)}, Holding{13, false, Port(card, 2)},
                             Holding{14, false, nullptr}, Holding{99, true, nullptr}}) {
        SCOPED_TRACE(h.id);
        EXPECT_EQ(chassis->FindSlotPortHolding(h.id, h.ownLevel), h.expected);
    }

    struct Path {
        CEquipment* item;
        int32_t id;
        bool found;
        int32_t slot, subSlot;
    };
    for (const Path& p : {Path{chassis, 12, true, 2, 0}, Path{chassis, 13, true, 2, 2}, Path{card, 13, true, 2, 0},
                          Path{chassis, 14, false, 0, 0}}) {
        // Starting from -1 shows that a failed search writes 0 to both outputs and does not leave
        // them as they were.
        int32_t slot = -1, subSlot = -1;
        // The result depends on where the search starts: the module is slot 2, sub-slot 2 from the
        // chassis, but slot 2 with no sub-slot from the card.
        EXPECT_EQ(p.item->FindSlotPath(p.id, slot, subSlot), p.found) << p.id;
        EXPECT_EQ(slot, p.slot);
        EXPECT_EQ(subSlot, p.subSlot);
    }
    // A stand-alone module's label names its parent and slot.
    EXPECT_EQ(U(module->BuildLabel(0, true)), "Line card \\ Subslot #2 (Edge #1) \\ Module");

    // Three levels down is out of reach.
    CEquipment* third = Plug(module, kModule, 15);
    CEquipment::LinkSlot(Port(module, 1), third, Port(third, 1), 0);
    int32_t slot = -1, subSlot = -1;
    EXPECT_FALSE(chassis->FindSlotPath(15, slot, subSlot));

    EXPECT_EQ(chassis->GetPluginAtSlot(2, 0), card);
    EXPECT_EQ(chassis->GetPluginAtSlot(2, 2), module);
    EXPECT_EQ(chassis->GetPluginAtSlot(3, 0), nullptr);
    // Port 1 of the card is its slot side and holds no plug-in, so asking for it as a sub-slot
    // gives null, just like the empty slot 3 and the slot number 77 that the chassis lacks.
    EXPECT_EQ(chassis->GetPluginAtSlot(2, 1), nullptr);
    EXPECT_EQ(chassis->GetPluginAtSlot(77, 0), nullptr);
    (void)loose;
}

// Covers four roles in DetachFromPattern: a copy whose master exists, a copy whose master is gone,
// the master itself and an item in no pattern. The copy goes before the master because it takes
// its space and group from it.
TEST_F(SlotLookupTest, DetachingFromAPattern) {
    CEquipment* master = Add(kFan);
    master->SetPropertyById(SYSPROP_CREATE_SYNCED_SET, L"TRUE", L"1");
    master->SetPropertyById(SYSPROP_QUANTITY_MULTIPLIER, L"3", L"3");
    master->m_nSpaceId = 4;
    master->m_nGroupId = 6;
    CEquipment* copy = Place(kFan, 20);
    copy->m_nPatternAfterId = master->m_nEquipmentId;
    copy->m_nGroupId = -1;
    copy->FindProperty(SYSPROP_ID_NUMBER)->m_dwPropFlagsCur |= PROPFLAG_HIDDEN | PROPFLAG_READONLY;
    CEquipment* orphan = Place(kChassis, 21);
    orphan->m_nPatternAfterId = 99;  // its master is gone
    orphan->m_nGroupId = -1;
    for (CPort* port : orphan->m_ports) port->m_dwFlags |= PORTFLAG_CLOSED;
    // Differs from the master's space 4, so the results tell whether an item took its space from
    // the master or from the design set.
    m_set->m_nCurrentSpaceId = 9;
    CEquipment* other = Place(kFan, 22);
    other->m_nLabelNumber = 2;

    EXPECT_TRUE(copy->DetachFromPattern());
    EXPECT_EQ(copy->m_nPatternAfterId, 0);
    EXPECT_EQ(copy->m_nSpaceId, 4);
    EXPECT_EQ(copy->m_nGroupId, 6);
    // A detached copy needs a label number of its own, so it gets the lowest one that the other
    // fans leave free.
    EXPECT_EQ(copy->m_nLabelNumber, 3);  // the master is 1, the other fan 2
    EXPECT_EQ(U(copy->GetPropertyText(SYSPROP_ID_NUMBER, false)), "3");
    EXPECT_FALSE(copy->FindProperty(SYSPROP_ID_NUMBER)->m_dwPropFlagsCur & (PROPFLAG_HIDDEN | PROPFLAG_READONLY));

    // Without a master, the orphan falls back to the current space 9 and group 0, and its closed
    // ports are opened.
    EXPECT_TRUE(orphan->DetachFromPattern());
    EXPECT_EQ(orphan->m_nSpaceId, 9);
    EXPECT_EQ(orphan->m_nGroupId, 0);
    for (const CPort* port : orphan->m_ports) EXPECT_FALSE(port->m_dwFlags & PORTFLAG_CLOSED);

    EXPECT_TRUE(master->DetachFromPattern());
    EXPECT_EQ(U(master->GetPropertyText(SYSPROP_CREATE_SYNCED_SET, true)), "2");
    EXPECT_EQ(U(master->GetPropertyText(SYSPROP_QUANTITY_MULTIPLIER, false)), "1");
    EXPECT_FALSE(master->IsInSyncedSet());

    // Returns false because there was nothing to detach.
    EXPECT_FALSE(other->DetachFromPattern());
}

// The arguments of IsConfigurationComplete are the interactive switch, the property group to look
// at and whether plug-ins count. Interactive calls show a box for what is missing in that group,
// and the other calls only return the answer. The steps build on each other, so each one clears or
// hides what the previous one set.
TEST_F(SlotLookupTest, ConfigurationComplete) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* chassis = Place(kSlotChassis, 1);
    CProperty* supplies = chassis->FindProperty(121);  // group 5
    CProperty* slot = chassis->FindProperty(101);      // group 4, a list
    // Nothing required: complete; a rule message makes it incomplete unless interactive.
    EXPECT_TRUE(chassis->IsConfigurationComplete(false, 0, false));
    // The GROUP4 marker ties the message to property group 4. An interactive check of group 5
    // therefore passes, while group 4 fails and shows the text with the marker cut out, leaving
    // the blank before it.
    chassis->m_strRuleMessage = L"Needs a supply #GROUP4#";
    EXPECT_FALSE(chassis->IsConfigurationComplete(false, 0, false));
    EXPECT_TRUE(chassis->IsConfigurationComplete(true, 5, false));
    EXPECT_FALSE(chassis->IsConfigurationComplete(true, 4, false));
    EXPECT_EQ(U(boxes.TakeOne().text), "Needs a supply ");
    chassis->m_strRuleMessage.Empty();

    // A required blank value, trimmed and kept so; group 4 does not look at group 5.
    supplies->m_dwPropFlagsCur |= PROPFLAG_REQUIRED;
    supplies->m_strValue = L"  ";
    EXPECT_FALSE(chassis->IsConfigurationComplete(false, 0, false));
    EXPECT_EQ(U(supplies->m_strValue), "");
    EXPECT_TRUE(chassis->IsConfigurationComplete(true, 4, false));
    EXPECT_FALSE(chassis->IsConfigurationComplete(true, 5, false));
    EXPECT_EQ(U(boxes.TakeOne().text), "Please enter an value for Supplies");
    // A hidden property is not asked for, even when it is required and blank.
    supplies->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
    EXPECT_TRUE(chassis->IsConfigurationComplete(false, 0, false));
    slot->m_dwPropFlagsCur |= PROPFLAG_REQUIRED;
    // A tab counts as blank too. Since this property is a list, the box asks for a selection
    // instead of a value.
    slot->m_strValue = L"\t";
    EXPECT_FALSE(chassis->IsConfigurationComplete(true, 4, false));
    EXPECT_EQ(U(boxes.TakeOne().text), "Please make a selection for Slot 1");
    // Dropped so that the card's empty property is the only thing missing in the next two checks.
    slot->m_dwPropFlagsCur &= ~PROPFLAG_REQUIRED;

    // The plug-ins count only with the option.
    CEquipment* card = Plug(chassis, kCard, 2);
    card->FindProperty(7)->m_strValue.Empty();  // required
    EXPECT_TRUE(chassis->IsConfigurationComplete(false, 0, false));
    EXPECT_FALSE(chassis->IsConfigurationComplete(false, 0, true));

    // A user-defined item of part 1 whose property 19 is "2".
    CEquipment user(m_set);
    // This item is built by hand and is not added to the design set. Its answer follows m_strCode
    // of property 19: incomplete with "2", complete with "1".
    user.m_nProductId = 9;
    user.m_nPartId = 1;
    auto* p19 = new CProperty;
    p19->m_nPropertyId = 19;
    p19->m_strCode = L"2";
    user.m_properties.Add(p19);
    EXPECT_FALSE(user.IsConfigurationComplete(false, 0, false));
    p19->m_strCode = L"1";
    EXPECT_TRUE(user.IsConfigurationComplete(false, 0, false));
}

// CollectPluginPorts puts the plug-in's own port objects into the chassis's list, each under a
// combined key and sorted in by kind. The test first gathers without the slot-side ports, then
// repeats the call, then adds them by a flag.
TEST_F(PluginPortsTest, GatheredPortsTakeTheirKeysAndKind) {
    CEquipment* chassis = Place(kChassis, 1);
    CEquipment* card = Seat(chassis, kCard, 12, 2);
    const int own = chassis->m_ports.GetSize();
    chassis->CollectPluginPorts(nullptr);
    ASSERT_EQ(chassis->m_ports.GetSize(), own + 8);  // the slot side and the sub-slot stay out
    // The key holds the plug-in's equipment id in the upper 16 bits and its port id in the lower
    // ones: 0x000C0003 is port 3 of item 12.
    CPort* gathered = chassis->FindPort(0x000C0003u, true);
    ASSERT_NE(gathered, nullptr);
    EXPECT_EQ(gathered, Port(card, 3));
    EXPECT_EQ(gathered->m_pOwningPlugin, card);
    // Right after the chassis's own Gi port, before Mgmt.
    std::vector<std::string> labels;
    for (const CPort* port : chassis->m_ports) labels.push_back(U(port->m_strLabel));
    const std::vector<std::string> expected{"Slot", "Slot", "Slot", "Slot", "Gi", "Gi", "Gi", "Gi", "Gi",
                                            "Gi",   "Gi",   "Gi",   "Gi",   "Mgmt"};
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(chassis->m_ports[5], gathered);
    EXPECT_FALSE(gathered->m_bGrouped);

    chassis->CollectPluginPorts(nullptr);
    EXPECT_EQ(chassis->m_ports.GetSize(), own + 8);  // nothing twice

    // With this flag the card's Edge and Subslot ports are gathered as well, which raises the
    // number of added ports from 8 to 10.
    chassis->m_dwEquipFlags2 |= EQUIPFLAG2_GATHER_SLOT_PORTS;
    chassis->m_dwEquipFlags |= EQUIPFLAG_GROUPED_PORTS;
    chassis->CollectPluginPorts(nullptr);
    EXPECT_EQ(chassis->m_ports.GetSize(), own + 10);
    EXPECT_NE(chassis->FindPort(0x000C0001u, true), nullptr);
    // This port was gathered by the first call, so the grouped state must also reach ports that
    // are already in the list.
    EXPECT_TRUE(gathered->m_bGrouped);
    // From the first gathered port on, slots sort first.
    labels.clear();
    for (const CPort* port : chassis->m_ports) labels.push_back(U(port->m_strLabel));
    // The chassis's own Gi port stays at index 4, before the first gathered port. Behind it come
    // Edge and Subslot, then the eight Gi ports of the card, then Mgmt.
    const std::vector<std::string> sorted{"Slot", "Slot", "Slot", "Slot", "Gi", "Edge", "Subslot", "Gi", "Gi",
                                          "Gi",   "Gi",   "Gi",   "Gi",   "Gi", "Gi",   "Mgmt"};
    EXPECT_EQ(labels, sorted);

    // A stand-alone plug-in gathers nothing by itself.
    CEquipment* module = Plug(card, kModule, 13);
    CEquipment* sub = Plug(module, kFan, 14);
    (void)sub;
    const int moduleOwn = module->m_ports.GetSize();
    module->CollectPluginPorts(nullptr);
    EXPECT_EQ(module->m_ports.GetSize(), moduleOwn);
}

// A DESIGNSET read from text: the cards sit in their slots again.
TEST_F(PluginPortsTest, ReparentingAfterALoad) {
    CEquipment* chassis = Place(kChassis, 1);
    chassis->m_dwEquipFlags = (chassis->m_dwEquipFlags & ~EQUIPFLAG_ADDON_DECLINE_MASK) | EQUIPFLAG_ADDON_DECLINED;
    Seat(chassis, kCard, 2, 2);
    Seat(chassis, kCard, 3, 3);
    Plug(chassis, kCard, 4);  // in no slot
    std::string text = recordtext::Write([&](CFileXML& out) { m_set->Write(out); });
    // The third card's slot is gone from the model; the fourth names a parent that is not there.
    const std::string slot3 = "<PARENTPORTID>3</PARENTPORTID>";
    ASSERT_NE(text.find(slot3), std::string::npos);
    // The chassis has ports 1 to 4, 10 and 11, so port 9 cannot be found when the links are
    // rebuilt.
    text.replace(text.find(slot3), slot3.size(), "<PARENTPORTID>9</PARENTPORTID>");
    const std::string parent4 = "<EQUIPMENTID>4</EQUIPMENTID>";
    const size_t at4 = text.find(parent4);
    ASSERT_NE(at4, std::string::npos);
    // The search starts at the record of item 4, because the other cards also name 1 as their
    // parent. The 18 replaced below is the length of this tag with its value.
    const size_t parentAt = text.find("<PARENT>1</PARENT>", at4);
    ASSERT_NE(parentAt, std::string::npos);
    text.replace(parentAt, 18, "<PARENT>77</PARENT>");

    CSite* site = new CSite(&CTestDesignSet::Make);
    m_doc->m_sites.Add(site);
    auto in = recordtext::Open(text, "DESIGNSET");
    site->m_pDesignSet->Read(*in);
    CSiteDesignSet& set = *site->m_pDesignSet;
    ASSERT_EQ(set.m_equipment.GetSize(), 1);
    CEquipment* read = set.m_equipment[0];
    // The card with parent 77 is still read as a plug-in of the chassis. Its wrong parent id comes
    // to light only in ReparentPlugins.
    ASSERT_EQ(read->m_plugins.GetSize(), 3);

    testsupport::MessageBoxRecorder boxes;
    read->ReparentPlugins(read);
    EXPECT_EQ(U(boxes.TakeOne().text), "Plugin's parent does not exist or could not be located.");
    CEquipment* two = read->m_plugins[0];
    EXPECT_EQ(Port(read, 2)->m_pPlugin, two);
    EXPECT_EQ(Port(two, 1)->m_pSlotPort, Port(read, 2));
    EXPECT_EQ(Port(two, 1)->m_nParentPortId, 2);
    EXPECT_TRUE(Port(read, 2)->m_bConnected);
    // The card itself stays in the plug-in list, but its parent port id goes back to 0 and slot 3
    // stays empty.
    EXPECT_EQ(Port(read->m_plugins[1], 1)->m_nParentPortId, 0);  // its port was lost
    EXPECT_EQ(Port(read, 3)->m_pPlugin, nullptr);
    EXPECT_NE(read->FindPort(0x00020003u, true), nullptr);  // the ports are gathered
    EXPECT_EQ(U(two->m_strPartNumber), "LC-8");              // the part copied again

    // A pasted card (not from a file) takes the family's add-on state.
    CEquipment* pasted = new CEquipment(&set, Model(kCard), 5, read);
    // Clearing the flag is what marks the card as pasted. ReparentPlugins sets it again after
    // handing over the add-on state.
    pasted->m_dwEquipFlags2 &= ~EQUIPFLAG2_FROM_FILE;
    read->m_addonSelections.Add(new CAddonSelection);
    read->m_plugins.Add(pasted);
    read->ReparentPlugins(nullptr);
    // Item 4 still names the missing parent, so the second pass reports it again, and the pasted
    // card must add no box of its own.
    EXPECT_EQ(boxes.Take().size(), 1u);  // the lost parent again
    EXPECT_EQ(pasted->m_dwEquipFlags & EQUIPFLAG_ADDON_DECLINE_MASK, EQUIPFLAG_ADDON_DECLINED);
    EXPECT_EQ(pasted->m_addonSelections.GetSize(), 1);
    EXPECT_TRUE(pasted->m_dwEquipFlags2 & EQUIPFLAG2_FROM_FILE);
}

}  // namespace
