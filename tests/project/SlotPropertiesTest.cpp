// A slot-configured chassis: its generated count properties, the counts
// spread over compatible slots, the group states, value limits and linked
// properties.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/FileXML.h"
#include "rules/PipelineFlags.h"
#include "rules/RuleLogic.h"
#include "tests/project/PluginsFixture.h"
#include "tests/project/RecordText.h"

using namespace plugtest;

namespace {

// The slot lists follow the header by number: slot n is property 100 + n, so slots 1 to 8 are 101
// to 108.
constexpr int32_t kHeader = 100;
constexpr int32_t kLineCount = 124;  // generated after the largest own id (123)
constexpr int32_t kBondCount = 125;
constexpr int32_t kBlankCount = 126;

class SlotPropertiesTest : public PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        m_chassis = Add(kSlotChassis);
        ASSERT_NE(m_chassis, nullptr);
    }
    // Gives null for an id the chassis does not have, as the checks for property 127 show. The
    // helpers below use the result unchecked, so they need ids that exist.
    CProperty* P(int32_t id) { return m_chassis->FindProperty(id); }
    CProperty* Slot(int n) { return P(100 + n); }
    // Collects the texts in slot order, so position k of an expected list stands for slot k + 1.
    // The texts are option labels such as "Bond card", while SetValue is given the option's code,
    // such as "2".
    std::vector<std::string> SlotValues() {
        std::vector<std::string> values;
        for (int n = 1; n <= 8; ++n) values.push_back(U(Slot(n)->m_strValue));
        return values;
    }
    // Writes the text straight into the property, past SetValue, so nothing is spread over the
    // slots until ApplySlotCountProperty is called.
    void Count(int32_t id, const wchar_t* value) { P(id)->m_strValue = value; }
    // Sets the enabled state both ways: Allow(2, {4}) enables option 2 in slot 4 and disables it
    // in the seven others, and an empty list disables it everywhere. The eight slots must all have
    // the option, since the lookup is not checked.
    void Allow(int32_t option, std::vector<int> slots) {
        for (int n = 1; n <= 8; ++n)
            Slot(n)->FindOption(option)->m_bEnabled = std::find(slots.begin(), slots.end(), n) != slots.end();
    }
    CEquipment* m_chassis = nullptr;
};

TEST_F(SlotPropertiesTest, CountPropertiesStandBetweenTheHeaderAndTheSlotLists) {
    // Positions are taken relative to the header: the three counts must fill header + 1 to header
    // + 3, which puts slot 1 at header + 4.
    const int header = m_chassis->m_properties.Find(P(kHeader));
    struct Expected {
        int32_t id;
        const char* label;
        const char* code;
        int32_t part;
    };
    const Expected expected[] = {{kLineCount, "Line card", "1", kCardPart},
                                 {kBondCount, "Bond card", "2", kBondPart},
                                 {kBlankCount, "Blank", "32768", 0}};
    for (int k = 0; k < 3; ++k) {
        const CProperty* count = m_chassis->m_properties[header + 1 + k];
        SCOPED_TRACE(expected[k].label);
        EXPECT_EQ(count->m_nPropertyId, expected[k].id);
        EXPECT_EQ(U(count->m_strLabel), expected[k].label);
        EXPECT_EQ(U(count->m_strTooltip), expected[k].label);
        EXPECT_EQ(U(count->m_strCodeDef), expected[k].code);
        EXPECT_EQ(count->m_nPartId, expected[k].part);
        EXPECT_EQ(count->m_nClientId, kHeader);
        EXPECT_EQ(count->m_nProductId, kSlotChassis);
        EXPECT_EQ(count->m_nGroupId, 4);
        EXPECT_EQ(count->m_nDataType, PROPTYPE_INTEGER);
        EXPECT_EQ(count->m_dwFlags2, PROPFLAG2_GENERATED_COUNT);
        // Comparing with the whole mask asks for every bit in it and leaves further definition
        // flags free. A plain truth test would pass with a single bit set.
        EXPECT_EQ(count->m_dwPropFlagsDef & PROPDEF_COUNT_NUMBER, PROPDEF_COUNT_NUMBER);
        EXPECT_EQ(U(count->m_strValue), "0");
        // Comparing two truth values checks both directions: the blank count has to be read-only,
        // and the line and bond counts must not be.
        EXPECT_EQ((count->m_dwPropFlagsCur & PROPFLAG_READONLY) != 0, expected[k].id == kBlankCount);
    }
    EXPECT_EQ(m_chassis->m_properties[header + 4], Slot(1));
    EXPECT_TRUE(P(kHeader)->m_dwPropFlagsDef & PROPFLAGDEF_GROUP_EXPANDED);
    EXPECT_TRUE(Slot(8)->m_dwPropFlagsDef & PROPFLAGDEF_GROUP_EXPANDED);  // mirrored
    // Expanding again makes no second set.
    m_chassis->ExpandGeneratedProperties();
    // 127 is the next id after the blank count and so the first that a second set would take.
    EXPECT_EQ(m_chassis->FindProperty(127), nullptr);
}

TEST_F(SlotPropertiesTest, MoreThanTheAvailableSlotsIsRefusedWithNothingChanged) {
    testsupport::MessageBoxRecorder boxes;
    // Hiding two of the eight slots leaves six available, so the count of 7 asked for below is too
    // high although the chassis has eight slot lists.
    Slot(7)->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
    Slot(8)->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
    ASSERT_TRUE(Slot(3)->SetValue(L"1", true, 0, m_chassis));
    Count(kLineCount, L"7");
    EXPECT_FALSE(m_chassis->ApplySlotCountProperty(P(kLineCount)));
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(U(box.text), "Cannot set value to 7 because that will exceed the number of available slots.");
    EXPECT_EQ(box.style, uint32_t(MB_OK | MB_ICONERROR));
    // Slot 3 keeps the card it had, so the total is checked before slots are reset. The refusal
    // for compatible slots in the next test comes later and does leave slots changed.
    EXPECT_EQ(U(Slot(3)->m_strValue), "Line card");
    // Through the pipeline the change is refused.
    EXPECT_EQ(m_set->ApplyPropertyChange(m_chassis, P(kLineCount), nullptr, VALIDATE_STOP_ON_FAILURE),
              RULE_RESULT_FAILED);
    // The pipeline turns the failed count into a rule result and still raises a message box, which
    // is taken here.
    boxes.TakeOne();
}

TEST_F(SlotPropertiesTest, ACountThatFitsOncePlacesOneAndLeavesTheRestReset) {
    testsupport::MessageBoxRecorder boxes;
    // With the bond card enabled in slot 4 alone, a count of 2 can be met once. The first card
    // lands in slot 4, the second finds no place, and the call returns false.
    Allow(2, {4});
    ASSERT_TRUE(Slot(3)->SetValue(L"1", true, 0, m_chassis));
    // No line card is asked for, so the one set in slot 3 has to go: the slots are reset before
    // the counts are distributed, and the failure does not bring the old cards back.
    Count(kLineCount, L"0");
    Count(kBondCount, L"2");
    EXPECT_FALSE(m_chassis->ApplySlotCountProperty(P(kBondCount)));
    EXPECT_EQ(U(boxes.TakeOne().text),
              "Cannot set value to 2 because that will exceed the number of compatible slots.");
    EXPECT_EQ(SlotValues(), (std::vector<std::string>{"none", "none", "none", "Bond card", "none", "none", "none",
                                                      "none"}));
}

TEST_F(SlotPropertiesTest, TheFewestCompatibleSlotsGoFirstAndTheCountsFollowTheSlots) {
    // The bond card now fits two slots and the line card more, so the bond card is placed first
    // and takes slot 1. The line card then gets slot 2, the next free one. In the opposite order
    // the line card could have taken slot 1.
    Allow(2, {1, 2});
    ASSERT_TRUE(Slot(8)->SetValue(L"32768", true, 0, m_chassis));  // never distributed
    Count(kLineCount, L"1");
    Count(kBondCount, L"1");
    // Applying one count distributes the other as well: the line count is passed, and the bond
    // card is placed too.
    EXPECT_TRUE(m_chassis->ApplySlotCountProperty(P(kLineCount)));
    EXPECT_EQ(SlotValues(), (std::vector<std::string>{"Bond card", "Line card", "none", "none", "none", "none",
                                                      "none", "Blank"}));
    // A closed slot port is passed over.
    Port(m_chassis, 2)->m_dwFlags |= PORTFLAG_CLOSED;
    EXPECT_TRUE(m_chassis->ApplySlotCountProperty(P(kLineCount)));
    EXPECT_EQ(U(Slot(2)->m_strValue), "none");
    EXPECT_EQ(U(Slot(3)->m_strValue), "Line card");

    ASSERT_TRUE(Slot(5)->SetValue(L"1", true, 0, m_chassis));
    // With null the direction turns round and the counts are taken from the slots. Line cards in
    // slots 3 and 5 give 2, the bond card in slot 1 gives 1, and the blank in slot 8 gives 1.
    EXPECT_TRUE(m_chassis->ApplySlotCountProperty(nullptr));
    EXPECT_EQ(U(P(kLineCount)->m_strValue), "2");
    EXPECT_EQ(U(P(kBondCount)->m_strValue), "1");
    EXPECT_EQ(U(P(kBlankCount)->m_strValue), "1");
}

TEST_F(SlotPropertiesTest, CollapsingHidesTheCountsAndExpandingShowsTheOffered) {
    // Given the header, the call switches the group between expanded and collapsed. Without an
    // argument, as in the first test, it leaves an existing set alone.
    m_chassis->ExpandGeneratedProperties(P(kHeader));
    EXPECT_FALSE(P(kHeader)->m_dwPropFlagsDef & PROPFLAGDEF_GROUP_EXPANDED);
    for (int32_t id : {kLineCount, kBondCount, kBlankCount}) EXPECT_TRUE(P(id)->m_dwPropFlagsCur & PROPFLAG_HIDDEN);
    // The slot lists carry the same expanded bit as the header, so it has to be cleared on them
    // too.
    EXPECT_FALSE(Slot(1)->m_dwPropFlagsDef & PROPFLAGDEF_GROUP_EXPANDED);

    m_chassis->ExpandGeneratedProperties(P(kHeader));
    EXPECT_EQ(m_chassis->FindProperty(127), nullptr);
    ASSERT_GE(m_set->ValidateEquipment(m_chassis, nullptr, VALIDATE_STOP_ON_FAILURE), 0);
    for (int32_t id : {kLineCount, kBondCount}) EXPECT_FALSE(P(id)->m_dwPropFlagsCur & PROPFLAG_HIDDEN);

    // No slot offers the bond card any more (as a rule would exclude it after the refresh).
    for (int n = 1; n <= 8; ++n) Slot(n)->FindOption(2)->m_bExcluded = 1;
    // Puts the current flags back to their defaults, so that a hidden or read-only bit found below
    // comes from UpdatePropertyGroupStates and not from an earlier pass.
    for (CProperty* p : m_chassis->m_properties) p->m_dwPropFlagsCur = p->m_dwPropFlagsDef;
    m_chassis->UpdatePropertyGroupStates();
    EXPECT_FALSE(P(kLineCount)->m_dwPropFlagsCur & PROPFLAG_HIDDEN);
    EXPECT_TRUE(P(kBondCount)->m_dwPropFlagsCur & PROPFLAG_HIDDEN);

    // None enabled anywhere: read-only.
    Allow(1, {});
    // Excluded and disabled options act differently. The bond card, excluded in all eight slots,
    // hid its count; the line card, not excluded but enabled in no slot, makes its count
    // read-only.
    m_chassis->UpdatePropertyGroupStates();
    EXPECT_TRUE(P(kLineCount)->m_dwPropFlagsCur & PROPFLAG_READONLY);

    // A rule's FLAGT 0x8 takes the group down, FLAGF 0x8 up again.
    m_set->m_ruleLogic.ApplyEffects(L"($PROP100.FLAGT$=8)", m_chassis, 0, RULE_MODE_APPLY);
    EXPECT_FALSE(P(kHeader)->m_dwPropFlagsDef & PROPFLAGDEF_GROUP_EXPANDED);
    // The effect sets a state and does not switch it, unlike ExpandGeneratedProperties with the
    // header. Applying it twice must leave the group collapsed.
    m_set->m_ruleLogic.ApplyEffects(L"($PROP100.FLAGT$=8)", m_chassis, 0, RULE_MODE_APPLY);
    EXPECT_FALSE(P(kHeader)->m_dwPropFlagsDef & PROPFLAGDEF_GROUP_EXPANDED);  // already down
    m_set->m_ruleLogic.ApplyEffects(L"($PROP100.FLAGF$=8)", m_chassis, 0, RULE_MODE_APPLY);
    EXPECT_TRUE(P(kHeader)->m_dwPropFlagsDef & PROPFLAGDEF_GROUP_EXPANDED);
}

TEST_F(SlotPropertiesTest, LimitsOfValuesThatMustNotBeNegative) {
    testsupport::MessageBoxRecorder boxes;
    CProperty* supplies = P(121);
    supplies->m_dwPropFlagsCur |= PROPFLAG_NOT_NEGATIVE;
    // The last value shows a tolerance: -0.00000001 still counts as zero, so a tiny rounding
    // remainder passes, while -1 below is refused.
    for (const wchar_t* value : {L"0", L"3", L"-0.00000001"}) {
        supplies->m_strValue = value;
        EXPECT_TRUE(m_chassis->CheckPropertyLimits(false)) << U(value);
    }
    supplies->m_strValue = L"-1";
    // The argument silences the check: with true the result is still false but no box appears,
    // with false the same value is reported.
    EXPECT_FALSE(m_chassis->CheckPropertyLimits(true));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_FALSE(m_chassis->CheckPropertyLimits(false));
    EXPECT_EQ(U(boxes.TakeOne().text), "Modification is invalid because it would exceed Supplies limits!");
    // The limit hangs on the current flag alone: once it is cleared, the same -1 is accepted.
    supplies->m_dwPropFlagsCur &= ~PROPFLAG_NOT_NEGATIVE;
    EXPECT_TRUE(m_chassis->CheckPropertyLimits(false));
}

TEST_F(SlotPropertiesTest, LinkedPropertiesFollowTheirSource) {
    ASSERT_TRUE(Slot(1)->SetValue(L"1", true, 0, m_chassis));
    // Slot 2 now names property 101, which is slot 1, as its source. The link has no effect until
    // the model carries the linked-properties flag.
    Slot(2)->m_nSyncPropId = 101;
    m_chassis->SyncLinkedProperties();  // not a model with linked properties
    EXPECT_EQ(U(Slot(2)->m_strValue), "none");
    m_chassis->m_pModel->m_dwModFlag |= MODFLAG_LINKED_PROPERTIES;
    m_chassis->SyncLinkedProperties();
    EXPECT_EQ(U(Slot(2)->m_strValue), "Line card");
    // The code has to follow together with the label, otherwise the slot would show one option and
    // stand for another.
    EXPECT_EQ(U(Slot(2)->m_strCode), "1");
}

TEST_F(SlotPropertiesTest, ALinkedSlotsCardCopiesTheSourceCard) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* source = Seat(m_chassis, kCard, 40, 1);
    CEquipment* target = Seat(m_chassis, kCard, 41, 2);
    source->SetPropertyById(7, L"alpha", CString());
    Slot(2)->m_nSyncPropId = 101;

    // Same value: only the card's configuration is copied.
    m_chassis->PropagateLinkedProperty(Slot(2), nullptr, 0, false);
    EXPECT_EQ(U(target->GetPropertyText(7, false)), "alpha");
    EXPECT_EQ(U(Slot(2)->m_strValue), "none");

    // A new value is taken and the chassis validated; the card is copied again.
    source->SetPropertyById(7, L"beta", CString());
    ASSERT_TRUE(Slot(1)->SetValue(L"1", true, 0, m_chassis));
    // The count is taken before the call so that exactly one further validation of the chassis can
    // be shown, however many ran during the set-up.
    const int before = m_set->CountValidations(m_chassis->m_nEquipmentId);
    m_chassis->PropagateLinkedProperty(Slot(2), nullptr, 0, false);
    EXPECT_EQ(U(Slot(2)->m_strValue), "Line card");
    EXPECT_EQ(m_set->CountValidations(m_chassis->m_nEquipmentId), before + 1);
    EXPECT_EQ(U(target->GetPropertyText(7, false)), "beta");

    // From the source's side.
    CEquipment::LinkSlot(Port(m_chassis, 1), source, Port(source, 1), 0);
    CEquipment::LinkSlot(Port(m_chassis, 2), target, Port(target, 1), 0);
    source->SetPropertyById(7, L"gamma", CString());
    ASSERT_TRUE(Slot(1)->SetValue(L"2", true, 0, m_chassis));
    // With the first argument null and the source given second, the call itself finds the
    // properties linked to slot 1.
    m_chassis->PropagateLinkedProperty(nullptr, Slot(1), 0, false);
    EXPECT_EQ(U(Slot(2)->m_strValue), "Bond card");
    // The line cards went with their options; each slot holds a bond card now.
    target = Port(m_chassis, 2)->m_pPlugin;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_nProductId, kBondCard);

    // The removal opens the linked slot's card.
    CEquipment::LinkSlot(Port(m_chassis, 2), target, Port(target, 1), 0);
    // Closing the ports first makes the effect visible: after the call with the last argument
    // true, they must be open again.
    for (CPort* port : target->m_ports) port->m_dwFlags |= PORTFLAG_CLOSED;
    m_chassis->PropagateLinkedProperty(Slot(2), nullptr, 0, true);
    for (const CPort* port : target->m_ports) EXPECT_FALSE(port->m_dwFlags & PORTFLAG_CLOSED);

    // A port that is not there is reported.
    Slot(3)->m_nUnits = 42;
    Slot(3)->m_nSyncPropId = 101;
    m_chassis->PropagateLinkedProperty(Slot(3), nullptr, 0, true);
    EXPECT_EQ(U(boxes.TakeOne().text), "Error: Could not locate port #42 on equipment Slot chassis.");
}

TEST_F(SlotPropertiesTest, CountPropertiesAreMadeAgainAfterAReopenAndNeverWritten) {
    // One bond card in slot 1 is the state that the regenerated bond count must show as 1 after
    // the file has been read back.
    ASSERT_TRUE(Slot(1)->SetValue(L"2", true, 0, m_chassis));
    const std::string text = recordtext::Write([&](CFileXML& out) { m_set->Write(out); });
    EXPECT_EQ(text.find("<PROPERTYID>124</PROPERTYID>"), std::string::npos);
    EXPECT_EQ(text.find("<PROPERTYID>126</PROPERTYID>"), std::string::npos);

    CSite* site = new CSite(&CTestDesignSet::Make);
    site->m_nSiteId = 2;
    m_doc->m_sites.Add(site);
    auto in = recordtext::Open(text, "DESIGNSET");
    site->m_pDesignSet->Read(*in);
    ASSERT_EQ(site->m_pDesignSet->m_equipment.GetSize(), 1);
    CEquipment* read = site->m_pDesignSet->m_equipment[0];
    // Reading alone does not create the counts. ReapplyAfterLoad generates them and fills in their
    // values from the slots that were read.
    EXPECT_EQ(read->FindProperty(kBondCount), nullptr);
    EXPECT_TRUE(site->m_pDesignSet->ReapplyAfterLoad());
    ASSERT_NE(read->FindProperty(kBondCount), nullptr);
    EXPECT_EQ(U(read->FindProperty(kBondCount)->m_strValue), "1");
    EXPECT_EQ(U(read->FindProperty(101)->m_strValue), "Bond card");
}

}  // namespace
