// The property-to-object rules, the generic ports of a user-defined item, the
// to/from-object, sub-part and part-number rules, over fixture products loaded
// through file:// with rules added per test.

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "../project/RecordText.h"
#include "PipelineFixture.h"
#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductSubPart.h"
#include "control/HalcyrinApp.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/EquipmentPart.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "rules/ConnectionRule.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/ForwardReverseRule.h"
#include "rules/PartNumberRule.h"
#include "rules/PipelineFlags.h"
#include "rules/ProductSubPartRule.h"
#include "support/CatalogFixture.h"
#include "support/Support.h"
#include "support/TestDesignSet.h"
#include "ui/SiteDesignView.h"

namespace {

constexpr int32_t kUserItem = 9;
constexpr int32_t kPorted = 600;  // ports 1-2 type 1 group 1, 3-4 type 2 group 2, 5-6 type 3 group 3
constexpr int32_t kParted = 601;  // no part of its own

// Turns wide text into UTF-8 so that it can be compared with plain string literals.
std::string U(const CString& text) { return text.ToUtf8(); }

// Rules are attached to the model behind an item, not to the item itself. Tests that place the
// same product once per case therefore empty the rule list at the end of the loop body, so that no
// case meets the rules of the one before.
class ObjectRulesTest : public pipelinetest::PipelineFixture {
protected:
    ObjectRulesTest() : PipelineFixture(testsupport::TestDataPath("rules/object_rules")) {}
    // A FORWARD rule of the item's model that always holds.
    static CForwardOnlyRule& Rule(CEquipment* item, uint32_t bitField, uint32_t flags = 0) {
        auto* rule = new CForwardOnlyRule();
        // The id is the list size before the addition plus one, so the first rule of an empty list
        // gets 1 and the next one 2.
        rule->m_nRuleId = item->m_pModel->m_forwardRules.GetSize() + 1;
        rule->m_strCondition = L"$TRUE$";
        rule->m_dwBitField = bitField;
        rule->m_dwFlags = flags;
        // The list keeps the pointer and no test deletes the rule. The returned reference
        // therefore refers to the rule in the model, and fields set through it afterwards take
        // effect; it must not be used after RemoveAll.
        item->m_pModel->m_forwardRules.Add(rule);
        return *rule;
    }
    // Gives null when the item has no port with that id, which the test of a removed port relies
    // on.
    static CPort* P(CEquipment* item, int32_t id) { return item->FindPort(uint32_t(id), true); }
    // Keeps the order of the port list, so comparing the result checks the order as well as the
    // ids.
    static std::vector<int32_t> PortIds(const CEquipment* item) {
        std::vector<int32_t> ids;
        for (const CPort* port : item->m_ports) ids.push_back(port->m_nPortId);
        return ids;
    }
    // The qualified name switches off virtual dispatch, so the base class version runs even if the
    // set's own class overrides it.
    int Run(CEquipment* item, uint32_t flags = 0) { return m_set->CSiteDesignSet::ApplyPropertyToObjectRules(item, flags); }
};

// ---- property-to-object rules ----

TEST_F(ObjectRulesTest, PortSelectionByTypeGroupRangeAndAllPorts) {
    struct Case {
        const char* name;
        int32_t type, group;
        const wchar_t* range;
        uint32_t flags;
        std::vector<int32_t> relabelled;
    };
    // The range text mixes single ids and inclusive spans, each ended by a comma: "1,3-5," selects
    // 1, 3, 4 and 5. The last row shows that a rule without type, group, range or the all-ports
    // flag selects no port, rather than every port.
    const Case cases[] = {{"type 2", 2, 0, L"", 0, {3, 4}},
                          {"group 3", 0, 3, L"", 0, {5, 6}},
                          {"range", 0, 0, L"1,3-5,", 0, {1, 3, 4, 5}},
                          {"all ports", 0, 0, L"", FORWARDFLAG_ALL_PORTS, {1, 2, 3, 4, 5, 6}},
                          {"nothing set", 0, 0, L"", 0, {}}};
    int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEquipment* item = Place(kPorted, id++);
        CForwardOnlyRule& rule = Rule(item, 0x4000000, c.flags);
        rule.m_nHpType = c.type;
        rule.m_nHpGroup = c.group;
        rule.m_strHpEquation = c.range;
        rule.m_strPortLabel = L"X";
        // New port labels do not count as a change in the result, although the ports do get the
        // label and the 0x10 mark.
        EXPECT_EQ(Run(item), RULE_RESULT_UNCHANGED);
        std::vector<int32_t> relabelled;
        for (const CPort* port : item->m_ports)
            if (U(port->m_strLabel) == "X") {
                relabelled.push_back(port->m_nPortId);
                EXPECT_TRUE(port->m_dwFlags & 0x10);
            }
        EXPECT_EQ(relabelled, c.relabelled);
        item->m_pModel->m_forwardRules.RemoveAll();
    }
}

TEST_F(ObjectRulesTest, PortLabelsWithAQuestionMarkAdjustThePortNumber) {
    struct Case {
        const wchar_t* portLabel;
        const char* label;
        int32_t portNum;  // port 1's PORTNUM is 1
    };
    // The text before the question mark becomes the label and the rest acts on the port number.
    // With a sign it is an offset: 1 + 48 = 49 and 1 - 1 = 0. Without a sign it replaces the
    // number, so "Up?3" gives 3. An empty rest, or a number too large for 32 bits, leaves the 1 in
    // place, but the label is still cut at the question mark.
    const Case cases[] = {{L"Uplink?+48", "Uplink", 49}, {L"Up?-1", "Up", 0}, {L"Up?3", "Up", 3},
                          {L"Whole", "Whole", 1},       {L"Up?", "Up", 1},   {L"Up?+99999999999", "Up", 1}};
    int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(U(c.portLabel));
        CEquipment* item = Place(kPorted, id++);
        CForwardOnlyRule& rule = Rule(item, 0x4000000);
        rule.m_strHpEquation = L"1,";
        rule.m_strPortLabel = c.portLabel;
        Run(item);
        EXPECT_EQ(U(P(item, 1)->m_strLabel), c.label);
        EXPECT_EQ(P(item, 1)->m_nPortNum, c.portNum);
        item->m_pModel->m_forwardRules.RemoveAll();
    }
}

TEST_F(ObjectRulesTest, ItemAndPortAttributesFollowTheirBits) {
    CEquipment* item = Place(kPorted, 1);
    // Both ports start at the same length, so the different outcomes below come from the rules
    // alone: 1e-8 lies under the tolerance of about 1.2e-7, while 0.5 lies far above it.
    P(item, 1)->m_fCableLength = 2.0;
    P(item, 2)->m_fCableLength = 2.0;
    // Within 2^-23 nothing changes; beyond it the port takes the length and the mark.
    CForwardOnlyRule& near = Rule(item, 0x40000000);
    near.m_strHpEquation = L"1,";
    near.m_fIncLen = 2.0 + 1e-8;
    CForwardOnlyRule& far = Rule(item, 0x40000000);
    far.m_strHpEquation = L"2,";
    far.m_fIncLen = 2.5;
    CForwardOnlyRule& connector = Rule(item, 0x400000);
    connector.m_strHpEquation = L"3,";
    connector.m_nChngConn = 9;
    // This rule names no ports because its bits act on the item itself. It carries two image
    // flags, 0x100 and 0x400, to show that a single image value is stored and not a combination of
    // them.
    CForwardOnlyRule& image = Rule(item, 0x80000 | 0x1 | 0x8 | 0x100000, 0x100 | 0x400);
    image.m_strLabel = L"Relabelled";
    image.m_fHeight = 0.1234567f;
    CForwardOnlyRule& tooltip = Rule(item, 0x8000000 | 0x80000000);
    tooltip.m_strHpEquation = L"4,";
    tooltip.m_strPortDesc = L"1";

    EXPECT_EQ(Run(item), RULE_RESULT_UNCHANGED);  // no plug-ins placed
    EXPECT_EQ(P(item, 1)->m_fCableLength, 2.0);
    EXPECT_FALSE(P(item, 1)->m_dwFlags & 0x10);
    EXPECT_EQ(P(item, 2)->m_fCableLength, 2.5);
    EXPECT_TRUE(P(item, 2)->m_dwFlags & 0x10);
    EXPECT_EQ(P(item, 3)->m_connectors[0]->m_nConnectorId, 9);
    EXPECT_EQ(P(item, 3)->m_dwFlags & 0x1010, 0x1010u);
    EXPECT_EQ(item->m_dwImageFlags, 0x200u);  // the last image row wins
    EXPECT_EQ(U(item->m_strSVLabel), "Relabelled");
    EXPECT_EQ(U(item->m_strBVLabel), "Relabelled");
    // The height is rounded on its way to the item: 0.1234567 arrives as 0.123457. Comparing with
    // the unrounded value would fail.
    EXPECT_DOUBLE_EQ(item->m_fHeight, 0.123457);
    EXPECT_TRUE(item->m_dwEquipFlags & EQUIPFLAG_DRAW_IMAGE);
    EXPECT_EQ(U(P(item, 4)->m_strTooltip), "1");
    EXPECT_EQ(P(item, 4)->m_dwFlags & 0x50, 0x50u);
}

TEST_F(ObjectRulesTest, TrafficClassDisablingUnderTheCompareMasks) {
    // Each port has traffic 1 (payload 5, protocol 6) and 2 (payload 7, protocol 6), signal 0.
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t payload, protocol, signal;
        bool first, second;  // enabled afterwards
    };
    // Traffic is disabled when every field that is still compared matches, and each flag drops one
    // field from the comparison. With payload dropped, 99 no longer matters and protocol 6 matches
    // both entries, so both go. With protocol dropped, payload 7 picks the second entry only.
    // Signal 42 matches neither entry while it is compared, so both stay enabled in the last row.
    const Case cases[] = {{"all compared", 0, 5, 6, 0, false, true},
                          {"payload not compared", 0x100000, 99, 6, 0, false, false},
                          {"protocol not compared", 0x200000, 7, 99, 0, true, false},
                          {"signal not compared", 0x400000, 5, 6, 42, false, true},
                          {"signal compared", 0, 5, 6, 42, true, true}};
    int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEquipment* item = Place(kPorted, id++);
        CForwardOnlyRule& rule = Rule(item, 0x2000000, c.flags);
        rule.m_strHpEquation = L"1,";
        rule.m_nTtcPayload = c.payload;
        rule.m_nTtcProtocol = c.protocol;
        rule.m_nTtcSignal = c.signal;
        Run(item);
        // The stored flag is reduced to true or false first, so a nonzero value other than 1 would
        // still count as enabled.
        EXPECT_EQ(P(item, 1)->m_traffic[0]->m_bEnabled != 0, c.first);
        EXPECT_EQ(P(item, 1)->m_traffic[1]->m_bEnabled != 0, c.second);
        EXPECT_TRUE(P(item, 2)->m_traffic[0]->m_bEnabled);  // not an applicable port
        item->m_pModel->m_forwardRules.RemoveAll();
    }
}

TEST_F(ObjectRulesTest, DisablingAnOccupiedSlotIsRefusedWithOneBoxAndStopEndsTheRules) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* item = Place(kPorted, 1);
    // Ports 1 and 2 are made occupied slots by setting both the slot flag and the connected state.
    // Port 3 stays free, so the range 1-3 covers a refusal and a success in the same rule.
    for (int id : {1, 2}) {
        P(item, id)->m_dwFlags |= PORTFLAG_SLOT;
        P(item, id)->m_bConnected = true;
    }
    CForwardOnlyRule& disable = Rule(item, 0x1000000);
    disable.m_strHpEquation = L"1-3,";
    // This second rule only serves as a probe: whether its label arrives shows if the run went on
    // past the refusing rule.
    CForwardOnlyRule& later = Rule(item, 0x1);
    later.m_strLabel = L"Later";

    // With stop: -1 at the first refusal, the later rule does not run.
    EXPECT_EQ(Run(item, VALIDATE_STOP_ON_FAILURE), RULE_RESULT_FAILED);
    const std::string expected = "Cannot remove \"" + U(P(item, 1)->GetDisplayLabel(0)) +
                                 "\" slot because it is occupied.\nPlease delete the respective connections first.";
    // Taking the box also empties the recorder, so the count of 0 after the second run means that
    // the second run showed none.
    EXPECT_EQ(U(boxes.TakeOne().text), expected);
    EXPECT_TRUE(P(item, 1)->m_bEnabled);
    EXPECT_NE(U(item->m_strSVLabel), "Later");

    // Without stop every port is tried: the free one is disabled, the refusals are silent now.
    EXPECT_EQ(Run(item), RULE_RESULT_UNCHANGED);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(P(item, 1)->m_bEnabled);
    EXPECT_TRUE(P(item, 2)->m_bEnabled);
    EXPECT_FALSE(P(item, 3)->m_bEnabled);
    EXPECT_EQ(U(item->m_strSVLabel), "Later");
}

TEST_F(ObjectRulesTest, ARuleKeepsThePluginItSlotsAgain) {
    CEquipment* item = Place(kPorted, 1);
    CEquipment* plugin = Plug(item, kParted, 2);
    // The mark is set before the run, so the value 1 afterwards shows that no rule put the plug-in
    // back into use.
    plugin->m_bPendingRemoval = 1;
    // A model with a plug-in rule keeps only what its rules place: here nothing fits.
    Rule(item, 0x1000, 0x40).m_strPluginQty = L"7";
    EXPECT_EQ(Run(item), RULE_RESULT_CHANGED);
    EXPECT_EQ(plugin->m_bPendingRemoval, 1);
}

// ---- user-defined items ----

class UserItemTest : public ObjectRulesTest {
protected:
    // Writes the code directly and leaves the property's text alone. The item must have the
    // property, since the lookup result is used at once.
    static void Code(CEquipment* item, int32_t id, const wchar_t* code) { item->FindProperty(id)->m_strCode = code; }
    // Builds the starting state that the tests then vary. Property 3 is the height and the code of
    // 55 its unit, 8 is the number of port groups in use, 38 and 39 are the port counts of groups
    // 1 and 2, and 9 and 10 are their labels. Run must follow before the matching ports can be
    // used.
    CEquipment* UserItem(int32_t id) {
        CEquipment* item = Place(kUserItem, id);
        item->SetPropertyById(1, L"My box", CString());
        item->SetPropertyById(3, L"100", CString());
        Code(item, 55, L"2");
        item->SetPropertyById(54, L"0", CString());
        Code(item, 58, L"3");
        item->SetPropertyById(8, L"2", CString());
        item->SetPropertyById(38, L"3", CString());
        item->SetPropertyById(39, L"2", CString());
        item->SetPropertyById(9, L"Gi", CString());
        item->SetPropertyById(10, L"Te", CString());
        return item;
    }
};

TEST_F(UserItemTest, FixedPropertiesGiveLabelsSizesPartImageAndPorts) {
    CEquipment* item = UserItem(1);
    EXPECT_EQ(Run(item), RULE_RESULT_CHANGED);
    EXPECT_EQ(U(item->m_strBVLabel), "My box");
    EXPECT_EQ(U(item->m_strSVLabel), "My box");
    EXPECT_DOUBLE_EQ(item->m_fHeight, 1.0);  // 100 cm
    EXPECT_TRUE(item->m_dwEquipFlags & EQUIPFLAG_PART_DEFAULTED);
    for (int id : {20, 21, 22}) EXPECT_EQ(U(item->GetPropertyText(id, false)), "") << id;
    EXPECT_EQ(item->m_dwImageFlags, 0x200u);
    EXPECT_EQ(U(item->GetPropertyText(53, true)), "2");
    EXPECT_TRUE(item->m_dwEquipFlags & EQUIPFLAG_NOT_ALL_VIEWS);  // property 7 is not "All Views"

    // Ports in SEQUENCE order, numbered in their group, labelled by property TYPEID + 8.
    EXPECT_EQ(PortIds(item), (std::vector<int32_t>{1, 101, 102, 2, 201}));
    const int32_t numbers[] = {1, 2, 3, 1, 2};
    const char* labels[] = {"Gi", "Gi", "Gi", "Te", "Te"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(item->m_ports[i]->m_nPortNum, numbers[i]);
        EXPECT_EQ(U(item->m_ports[i]->m_strLabel), labels[i]);
        EXPECT_EQ(item->m_ports[i]->m_nEquipId, 1);
        EXPECT_EQ(item->m_ports[i]->m_traffic.GetSize(), 1);
        EXPECT_EQ(item->m_ports[i]->m_connectors.GetSize(), 1);
    }

    // Inches by default, and a group beyond the groups in use has no ports.
    Code(item, 55, L"1");
    item->SetPropertyById(8, L"1", CString());
    Run(item);
    // The text 100 is unchanged, only its unit differs now: 100 inches times 0.0254 is 2.54
    // metres. The tolerance allows for floating-point error in the conversion.
    EXPECT_NEAR(item->m_fHeight, 2.54, 1e-9);
    EXPECT_EQ(PortIds(item), (std::vector<int32_t>{1, 101, 102}));
}

TEST_F(UserItemTest, LoweringAGroupsCountDropsItsLastPortsWhereverTheyStand) {
    CEquipment* item = UserItem(1);
    item->SetPropertyById(38, L"12", CString());
    Run(item);
    // Twelve ports of group 1 plus two of group 2. The assertion guards the index used below: 1,
    // 101 and 102 stand before port 103, which puts it at index 3.
    ASSERT_EQ(item->m_ports.GetSize(), 14);
    // Port 103 moved behind group 2 is among the last four of group 1 in the list.
    CPort* moved = item->m_ports.Detach(3);
    item->m_ports.Add(moved);
    item->SetPropertyById(38, L"8", CString());
    Run(item);
    // Going from 12 to 8 removes the last four group 1 ports by list position, not by id. After
    // the move these are 109, 110, 111 and 103, so 104 to 108 survive and group 2 is untouched.
    EXPECT_EQ(PortIds(item), (std::vector<int32_t>{1, 101, 102, 104, 105, 106, 107, 108, 2, 201}));
}

TEST_F(UserItemTest, TypedCountsAreClampedSoIdsStayDistinct) {
    CEquipment* item = UserItem(1);
    item->SetPropertyById(38, L"5000", CString());
    item->SetPropertyById(39, L"3", CString());
    Run(item);
    int group1 = 0, group2 = 0;
    std::set<int32_t> ids;
    for (const CPort* port : item->m_ports) {
        group1 += port->m_nTypeId == 1;
        group2 += port->m_nTypeId == 2;
        ids.insert(port->m_nPortId);
    }
    // The limit of 100 follows from the id scheme. A full group 1 uses 1 and 101 to 199, just
    // below 201, the second port of group 2; without the limit the ids of the two groups would
    // meet.
    EXPECT_EQ(group1, 100);
    EXPECT_EQ(group2, 3);
    // A set drops duplicates, so equal sizes mean that no id occurs twice.
    EXPECT_EQ(ids.size(), item->m_ports.Items().size());
    // Beyond 32 bits and below zero the group has no ports.
    item->SetPropertyById(38, L"99999999999", CString());
    item->SetPropertyById(39, L"-4", CString());
    Run(item);
    EXPECT_TRUE(item->m_ports.IsEmpty());
}

TEST_F(UserItemTest, AConnectedPortTakenAwayLeavesItsConnectionWithoutThatEnd) {
    CEquipment* item = UserItem(1);
    CEquipment* other = UserItem(2);
    // Both items need their ports before they can be connected, and Run builds them from the
    // properties just set.
    Run(item);
    Run(other);
    CConnectionRule result;
    CConnection* connection = m_set->AddConnection(item, P(item, 102), other, P(other, 1), result, 1.0);
    ASSERT_NE(connection, nullptr);
    // A count of 1 keeps only port 1 of the group, so the connected port 102 is deleted. The
    // connection object itself stays: its end A loses both port and item, and end B keeps its
    // port.
    item->SetPropertyById(38, L"1", CString());
    Run(item);
    EXPECT_EQ(P(item, 102), nullptr);
    EXPECT_EQ(connection->m_pPortA, nullptr);
    EXPECT_EQ(connection->m_pItemA, nullptr);
    EXPECT_EQ(connection->m_pPortB, P(other, 1));
    // The upkeep and a save walk the connections without reading the freed port.
    m_set->RemoveDanglingConnections();
    m_set->ValidateEquipment(item, nullptr, VALIDATE_FULL);
    const std::string text = recordtext::Write([&](CFileXML& out) { m_set->Write(out); });
    EXPECT_NE(text.find("<EQUIPMENT>"), std::string::npos);
}

// ---- to/from-object rules ----

TEST_F(ObjectRulesTest, ToFromRulesRunByRestrictWithTheirTextsSwappedInReverse) {
    CEquipment* item = Place(kParted, 1);
    // The rule goes into the model's list with the next free id. Its condition and effect are
    // given as for a forward run; a reverse run reads the two texts the other way round.
    auto add = [&](int32_t restrict, const wchar_t* condition, const wchar_t* effect) {
        auto* rule = new CForwardReverseRule();
        rule->m_nRuleId = item->m_pModel->m_forwardReverseRules.GetSize() + 1;
        rule->m_nRestrict = restrict;
        rule->m_strDynCondition = condition;
        rule->m_strDynEffect = effect;
        item->m_pModel->m_forwardReverseRules.Add(rule);
    };
    // Forward: property 1 empty sets property 2; reverse: property 2 "b" (a condition now) sets 1.
    add(FORREV_BOTH, L"$PROP1$=\"\"", L"($PROP2$=\"b\")");
    add(FORREV_FORWARD_ONLY, L"$TRUE$", L"($PROP3$=\"fwd\")");
    add(FORREV_REVERSE_ONLY, L"($PROP4$=\"rev\")", L"$TRUE$");
    // The second argument is the direction, 1 for forward and 2 for reverse. Going forward, the
    // first two rules set properties 2 and 3, and the reverse-only rule must leave property 4
    // empty.
    EXPECT_EQ(m_set->CSiteDesignSet::ApplyPropertyToFromObjectRules(item, 1), RULE_RESULT_CHANGED);
    EXPECT_EQ(U(item->GetPropertyText(2, false)), "b");
    EXPECT_EQ(U(item->GetPropertyText(3, false)), "fwd");
    EXPECT_EQ(U(item->GetPropertyText(4, false)), "");
    EXPECT_EQ(U(theApp.m_ruleLogic.m_strRuleKind), "Property To/From Object Rule");

    // Property 3 is emptied so that the reverse run can show that the forward-only rule does not
    // fill it again.
    item->SetPropertyById(3, CString(), CString());
    EXPECT_EQ(m_set->CSiteDesignSet::ApplyPropertyToFromObjectRules(item, 2), RULE_RESULT_CHANGED);
    EXPECT_EQ(U(item->GetPropertyText(4, false)), "rev");
    EXPECT_EQ(U(item->GetPropertyText(3, false)), "");  // forward only
    // A fixed condition that fails keeps the rule out.
    item->m_pModel->m_forwardReverseRules.RemoveAll();
    add(FORREV_BOTH, L"$TRUE$", L"($PROP5$=\"x\")");
    // The fixed condition is false here while the dynamic condition is $TRUE$, so the unchanged
    // result comes from the fixed one alone. Both must hold for the effect to run.
    item->m_pModel->m_forwardReverseRules[0]->m_strFixCondition = L"\"a\"=\"b\"";
    EXPECT_EQ(m_set->CSiteDesignSet::ApplyPropertyToFromObjectRules(item, 1), RULE_RESULT_UNCHANGED);
    EXPECT_EQ(U(item->GetPropertyText(5, false)), "");
}

// ---- sub-part rules ----

class SubPartTest : public ObjectRulesTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, because placing the item depends on what it prepares.
        ObjectRulesTest::SetUp();
        m_item = Place(kParted, 1);
        m_item->m_dwEquipFlags |= EQUIPFLAG_PART_DEFAULTED;  // no own-part line unless a test asks
    }
    // The sub-part joins the model of the current item before the reference is returned, so rules
    // added to it later are seen by the next Apply.
    CProductSubPart& SubPart(int32_t partId, double qtyDef, uint32_t flags = 0) {
        auto* subPart = new CProductSubPart();
        subPart->m_nPartId = partId;
        subPart->m_fQtyDef = qtyDef;
        subPart->m_dwFlags = flags;
        m_item->m_pModel->m_subParts.Add(subPart);
        return *subPart;
    }
    // The part id is copied from the sub-part so that the two agree. The rule id holds the
    // sub-item in its upper 16 bits, so the default of 1 belongs to sub-item 0.
    static void AddRule(CProductSubPart& subPart, const wchar_t* effect, int32_t flags, int32_t ruleId = 1,
                        const wchar_t* condition = L"$TRUE$") {
        auto* rule = new CProductSubPartRule();
        rule->m_nRuleId = ruleId;
        rule->m_nPartId = subPart.m_nPartId;
        rule->m_strCondition = condition;
        rule->m_strEffect = effect;
        rule->m_nFlags = flags;
        subPart.m_rules.Add(rule);
    }
    void Apply() { m_set->CSiteDesignSet::ApplySubPartRules(m_item); }
    CEquipment* m_item = nullptr;
};

TEST_F(SubPartTest, QuantitiesFollowTheRuleAndSubPartFlags) {
    struct Case {
        const char* name;
        double qtyDef;
        uint32_t subFlags;
        const wchar_t* effect;
        int32_t ruleFlags;
        double qty, hidBom, include, uom;
        int32_t hidDes, redund;
        uint32_t lineFlags;
    };
    // The rule quantity is normally added to the default: 2 + 3 = 5. Rule flag 0x10 sends it to
    // the hidden BOM quantity instead, leaving 2, and 0x20 together with 0x10 also subtracts it: 2
    // - 3 = -1. In "4@12" the 4 is added and the 12 becomes the unit quantity. Flags 0x40 and 0x80
    // also store it as integers, so 2.5 rounds to 3 and values beyond int stop at its limits.
    // Sub-part flag 0x80 hides the whole sum, 3 + 1 = 4.
    const Case cases[] = {
        {"added", 2, 0, L"3", 0, 5, 0, 0, 0, 0, 0, 0},
        {"hidden", 2, 0, L"3", 0x10, 2, 3, 0, 0, 0, 0, 0},
        {"hidden and subtracted", 2, 0, L"3", 0x30, -1, 3, 0, 0, 0, 0, 0},
        {"subtracted alone", 2, 0, L"3", 0x20, 2, 0, 0, 0, 0, 0, 0},
        {"around @", 2, 0, L"4@12", 0, 6, 0, 0, 12, 0, 0, 0},
        {"included default and rule", 3, 0x1, L"2.5", 0x1, 5.5, 0, 5.5, 0, 0, 0, 0x1},
        {"design and redundant rounded", 3, 0, L"2.5", 0x40 | 0x80, 5.5, 0, 0, 0, 3, 3, 0},
        {"hidden sub-part", 3, 0x80, L"1", 0, 0, 4, 0, 0, 0, 0, 0x80},
        {"line flags", 1, 0, L"0", 0x8 | 0x4, 1, 0, 0, 0, 0, 0, 0x50},
        {"saturated", 0, 0, L"1000000000000", 0x40 | 0x80 | 0x10, 0, 1e12, 0, 0, INT_MAX, INT_MAX, 0},
        {"saturated below", 0, 0, L"-1000000000000", 0x40 | 0x80, -1e12, 0, 0, 0, INT_MIN, INT_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_item->m_pModel->m_subParts.RemoveAll();
        AddRule(SubPart(2097160, c.qtyDef, c.subFlags), c.effect, c.ruleFlags);
        Apply();
        // A line is written only if the visible, hidden BOM and hidden design quantities add up to
        // something positive. "Hidden and subtracted" gives -1 + 3 = 2 and keeps its line, while
        // "saturated below" is negative and must leave none, including the line of the previous
        // row.
        if (c.qty + c.hidBom + c.hidDes < 1e-7) {
            EXPECT_TRUE(m_item->m_partLines.IsEmpty());
            continue;
        }
        ASSERT_EQ(m_item->m_partLines.GetSize(), 1);
        const CEquipmentPart& line = *m_item->m_partLines[0];
        EXPECT_EQ(line.m_nPartId, 2097160);
        EXPECT_DOUBLE_EQ(line.m_fQuantity, c.qty);
        EXPECT_DOUBLE_EQ(line.m_fHiddenBom, c.hidBom);
        EXPECT_DOUBLE_EQ(line.m_fIncluded, c.include);
        EXPECT_DOUBLE_EQ(line.m_fUomQuantity, c.uom);
        EXPECT_EQ(line.m_nHiddenDesign, c.hidDes);
        EXPECT_EQ(line.m_nRedundant, c.redund);
        EXPECT_EQ(line.m_dwFlags, c.lineFlags);
        // Source 3 marks a line that comes from a sub-part; the item's own part gets 1.
        EXPECT_EQ(line.m_nSource, 3);
        EXPECT_EQ(line.m_nStatus, m_item->GetEffectiveStatus());
    }
}

TEST_F(SubPartTest, RulesOfAnotherSubItemAndFalseConditionsAreIgnored) {
    CProductSubPart& subPart = SubPart(2097160, 1);
    AddRule(subPart, L"5", 0, 0x10001);  // sub-item 1
    AddRule(subPart, L"7", 0, 2, L"\"a\"=\"b\"");
    AddRule(subPart, L"2", 0, 3);
    Apply();
    ASSERT_EQ(m_item->m_partLines.GetSize(), 1);
    // The default 1 plus the 2 of the third rule. The 5 belongs to another sub-item and the 7 has
    // a false condition, so neither is added.
    EXPECT_DOUBLE_EQ(m_item->m_partLines[0]->m_fQuantity, 3);
    EXPECT_EQ(U(theApp.m_ruleLogic.m_strRuleKind), "SubPart Rule");
}

TEST_F(SubPartTest, SubstitutionsChainInOneForwardScan) {
    SubPart(10, 1);
    // Each pair reads "old,new" and is tried once, from left to right, on the result so far: 10
    // becomes 20, and the next pair turns 20 into 30. In the opposite order the pair for 20 has
    // already passed when 10 becomes 20, so the part stays 20. Each Apply starts again from the
    // sub-part's own id, not from the last result.
    m_item->m_strPartSubstitution = L"10,20|20,30|";
    Apply();
    ASSERT_EQ(m_item->m_partLines.GetSize(), 1);
    EXPECT_EQ(m_item->m_partLines[0]->m_nPartId, 30);
    m_item->m_strPartSubstitution = L"20,30|10,20|";
    Apply();
    EXPECT_EQ(m_item->m_partLines[0]->m_nPartId, 20);
    // Pairs without a comma or number are passed over.
    m_item->m_strPartSubstitution = L"junk|,5|10|";
    Apply();
    EXPECT_EQ(m_item->m_partLines[0]->m_nPartId, 10);
}

TEST_F(SubPartTest, TheOwnPartComesFirstAndLinesOfAnEarlierRunBeyondTheNewCountGo) {
    // Undoes the flag from SetUp, since an item with a defaulted part gets no line for its own
    // part.
    m_item->m_dwEquipFlags &= ~EQUIPFLAG_PART_DEFAULTED;
    m_item->m_nPartId = 2097153;
    CProductSubPart& counted = SubPart(2097160, 0);
    // The quantity is the text of property 1, evaluated anew at each Apply, so changing the
    // property is enough to change the line count.
    AddRule(counted, L"$PROP1$", 0);
    SubPart(2097161, 1);
    m_item->SetPropertyById(1, L"2", CString());
    Apply();
    ASSERT_EQ(m_item->m_partLines.GetSize(), 3);
    EXPECT_EQ(m_item->m_partLines[0]->m_nPartId, 2097153);
    EXPECT_EQ(m_item->m_partLines[0]->m_nSource, 1);
    EXPECT_DOUBLE_EQ(m_item->m_partLines[1]->m_fQuantity, 2);
    // A sub-part whose quantities add up to 0 writes no line; the surplus line is deleted.
    m_item->SetPropertyById(1, L"0", CString());
    Apply();
    ASSERT_EQ(m_item->m_partLines.GetSize(), 2);
    // The remaining sub-part moves up to index 1, so a line's index is not tied to a particular
    // sub-part between runs.
    EXPECT_EQ(m_item->m_partLines[1]->m_nPartId, 2097161);
    // A typed count that is no number gives 0, never a crash.
    m_item->SetPropertyById(1, L"((", CString());
    Apply();
    EXPECT_EQ(m_item->m_partLines.GetSize(), 2);
}

TEST_F(SubPartTest, SetPartLineWritesOrAppendsAndIgnoresAGap) {
    CEquipmentPart line;
    line.m_nPartId = 5;
    // An index equal to the current size appends and an existing index is overwritten. The third
    // and fourth calls, with 3 on a list of one line and with -1, change nothing, so the list
    // never gets a hole.
    m_set->SetPartLine(m_item, 0, line);
    line.m_nPartId = 6;
    m_set->SetPartLine(m_item, 0, line);
    m_set->SetPartLine(m_item, 3, line);
    m_set->SetPartLine(m_item, -1, line);
    ASSERT_EQ(m_item->m_partLines.GetSize(), 1);
    EXPECT_EQ(m_item->m_partLines[0]->m_nPartId, 6);
}

// ---- part-number rules ----

TEST_F(ObjectRulesTest, PartNumberFragmentsByPositionTheLaterHoldingRuleWins) {
    CEquipment* item = Place(kParted, 1);
    item->m_pModel->m_dwProdFlag |= 0x4;
    item->SetPropertyById(1, L"48", CString());
    auto add = [&](int32_t position, const wchar_t* condition, const wchar_t* number, const wchar_t* description,
                   int32_t flags = 0) {
        auto* rule = new CPartNumberRule();
        rule->m_nPosition = position;
        rule->m_strCondition = condition;
        rule->m_strPnFrag = number;
        rule->m_strDescFrag = description;
        rule->m_nFlags = flags;
        item->m_pModel->m_partNumberRules.Add(rule);
    };
    add(1, L"$TRUE$", L"KS-", L"Switch ");
    add(1, L"$TRUE$", L"KX-", L"Router ");
    add(2, L"\"a\"=\"b\"", L"NO", L"no");
    add(3, L"$TRUE$", L"$PROP1$", L"$PROP1$ ports", 0x1);
    EXPECT_FALSE(m_set->BuildPartNumber(item));
    // Fragments are joined in order of position. At position 1 both rules hold and the later one
    // replaces the earlier, giving "KX-"; position 2 is false and adds nothing; position 3 expands
    // to 48.
    EXPECT_EQ(U(item->m_strPartNumber), "KX-48");
    // In the position 3 rule, which has flag 0x1, only the number fragment is expanded. The
    // description keeps $PROP1$ as written.
    EXPECT_EQ(U(item->m_strDescription), "Router $PROP1$ ports");
    EXPECT_EQ(U(theApp.m_ruleLogic.m_strRuleKind), "Part Number Rule");
    // Without PRODFLAG 0x4 nothing is built.
    item->m_pModel->m_dwProdFlag &= ~0x4u;
    item->m_strPartNumber = L"kept";
    // The result is false here as it was after the successful build above, so it does not tell
    // whether a number was built; the untouched "kept" does.
    EXPECT_FALSE(m_set->BuildPartNumber(item));
    EXPECT_EQ(U(item->m_strPartNumber), "kept");
}

}  // namespace

// ---- the design view ----

namespace {

// Attaches a view to the site but gives it no design set. Tests that need one assign it
// themselves, which lets the first test cover a view without any.
class DesignViewTest : public ObjectRulesTest {
protected:
    void SetUp() override {
        ObjectRulesTest::SetUp();
        m_site->m_pDesignView = &m_view;
    }
    void TearDown() override {
        // The view is a member of the fixture while the site only points to it, so the pointer is
        // cleared before the base class takes its state down.
        m_site->m_pDesignView = nullptr;
        ObjectRulesTest::TearDown();
    }
    CSiteDesignView m_view;
};

TEST_F(DesignViewTest, WithoutADesignSetNothingChanges) {
    // The hook would return 1, so the 0 from ApplyChange and the empty commit list both show that
    // no commit was reached.
    m_set->m_commit = [](uint32_t, CEquipment*, CProperty*) { return 1; };
    EXPECT_EQ(m_view.AddProduct(kPorted, 0, CString()), nullptr);
    EXPECT_EQ(m_view.ApplyChange(8, CString()), 0);
    EXPECT_EQ(m_view.AddMiscPart(2097160), 0);
    EXPECT_TRUE(m_set->m_equipment.IsEmpty());
    EXPECT_TRUE(m_set->m_miscParts.IsEmpty());
    EXPECT_TRUE(m_set->m_commits.empty());
}

TEST_F(DesignViewTest, AddProductAddsWithoutCommittingAndApplyChangeCommits) {
    testsupport::MessageBoxRecorder boxes;
    m_view.m_pDesignSet = m_set;
    // The value 7 serves as a marker: ApplyChange must hand back what the commit returned.
    m_set->m_commit = [](uint32_t, CEquipment*, CProperty*) { return 7; };
    CEquipment* item = m_view.AddProduct(kPorted, 1, CString());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_nProductId, kPorted);
    EXPECT_EQ(m_set->FindEquipmentById(item->m_nEquipmentId, false), item);
    EXPECT_TRUE(m_set->m_commits.empty());

    CProperty* property = item->FindProperty(1);
    EXPECT_EQ(m_view.ApplyChange(0x31, L"ignored", item, property), 7);
    ASSERT_EQ(m_set->m_commits.size(), 1u);
    // The view adds 0x400 to the caller's flags, 0x31 | 0x400 = 0x431. The change text passed in
    // does not reach the commit, but the item and the property do.
    EXPECT_EQ(m_set->m_commits[0].flags, 0x431u);
    EXPECT_TRUE(m_set->m_commits[0].change.empty());
    EXPECT_EQ(m_set->m_commits[0].item, item);
    EXPECT_EQ(m_set->m_commits[0].property, property);

    // A product the store cannot provide adds nothing and commits nothing (only the store's box).
    const int before = m_set->m_equipment.GetSize();
    EXPECT_EQ(m_view.AddProduct(0x1FFFF0, 1, CString()), nullptr);
    EXPECT_EQ(m_set->m_equipment.GetSize(), before);
    EXPECT_EQ(m_set->m_commits.size(), 1u);
    boxes.Take();
}

TEST_F(DesignViewTest, TwoMiscPartsOfOnePartAreTwoLines) {
    m_view.m_pDesignSet = m_set;
    m_set->m_commit = [](uint32_t, CEquipment*, CProperty*) { return 0; };
    m_view.AddMiscPart(2097160);
    m_view.AddMiscPart(2097160);
    ASSERT_EQ(m_set->m_miscParts.GetSize(), 2);
    EXPECT_EQ(m_set->m_miscParts[0]->m_nPartId, 2097160);
    EXPECT_EQ(m_set->m_miscParts[1]->m_nPartId, 2097160);
    // Equal parts are not merged into one line. Their own misc ids are what tells the two lines
    // apart.
    EXPECT_NE(m_set->m_miscParts[0]->m_nMiscId, m_set->m_miscParts[1]->m_nMiscId);
    ASSERT_EQ(m_set->m_commits.size(), 2u);
    EXPECT_EQ(m_set->m_commits[1].flags, 0x10400u);
}

TEST_F(DesignViewTest, TheOriginIsTheAttachedViewsOrNone) {
    // Starts from a point that is neither the view's origin nor the default, so both outcomes
    // below must have been written by the call. Without a view the function returns false and also
    // resets the point, so a caller does not keep the old value. A null site is accepted and gives
    // false too.
    CPoint origin(5, 5);
    m_view.m_ptOrigin = CPoint(40, 70);
    EXPECT_TRUE(GetDesignViewOrigin(m_site, origin));
    EXPECT_EQ(origin, CPoint(40, 70));
    m_site->m_pDesignView = nullptr;
    EXPECT_FALSE(GetDesignViewOrigin(m_site, origin));
    EXPECT_EQ(origin, CPoint());
    EXPECT_FALSE(GetDesignViewOrigin(nullptr, origin));
}

}  // namespace

