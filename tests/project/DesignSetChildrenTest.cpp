// Child counts under a parent, synced sets resized and kept in step with their
// master, placing a part on an item's settings, and the add-on definitions
// and open properties the panels count.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/ProductChild.h"
#include "rules/PipelineFlags.h"
#include "rules/RuleLogic.h"
#include "tests/project/PluginsFixture.h"

using namespace plugtest;

namespace {

class SyncedSetTest : public PluginsFixture {
protected:
    std::vector<CEquipment*> Copies(const CEquipment* master) {
        std::vector<CEquipment*> copies;
        for (CEquipment* item : m_set->m_equipment)
            if (item->m_nPatternAfterId == master->m_nEquipmentId) copies.push_back(item);
        return copies;
    }
};
class ChildCountTest : public PluginsFixture {};
class OptionAccessoriesTest : public PluginsFixture {};

TEST_F(SyncedSetTest, ResizingAddsNumberedCopiesAndRemovesFromTheEnd) {
    CEquipment* master = Add(kFan);
    master->SetPropertyById(5, L"fast", CString());
    m_set->ResizeSyncedSet(master, 2);
    ASSERT_EQ(Copies(master).size(), 1u);
    CEquipment* first = Copies(master)[0];

    m_set->ResizeSyncedSet(master, 4);
    const std::vector<CEquipment*> copies = Copies(master);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0], first);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(U(copies[k]->GetPropertyText(SYSPROP_ID_NUMBER, false)), std::to_string(k + 2));
        EXPECT_EQ(copies[k]->m_nGroupId, -1);
        EXPECT_TRUE(copies[k]->IsPatternedCopy());
        EXPECT_EQ(U(copies[k]->GetPropertyText(5, false)), "fast");  // the master's aspects
    }
    m_set->ResizeSyncedSet(master, 4);
    EXPECT_EQ(Copies(master), copies);  // the size it has: nothing changes

    m_set->ResizeSyncedSet(master, 2);
    EXPECT_EQ(Copies(master), std::vector<CEquipment*>{first});
    m_set->ResizeSyncedSet(master, 1);
    EXPECT_TRUE(Copies(master).empty());
    EXPECT_EQ(m_set->m_equipment.GetSize(), 1);
}

TEST_F(SyncedSetTest, TheQuantityMultiplierOfASyncedSetResizesIt) {
    CEquipment* master = Add(kFan);
    master->SetPropertyById(SYSPROP_CREATE_SYNCED_SET, L"TRUE", L"1");
    CProperty* multiplier = master->FindProperty(SYSPROP_QUANTITY_MULTIPLIER);
    multiplier->SetValue(L"3", false);
    m_set->CommitChange(COMMIT_APPLY_PROPERTY | COMMIT_NO_REFRESH, CString(), master, multiplier, nullptr);
    EXPECT_EQ(Copies(master).size(), 2u);
}

TEST_F(SyncedSetTest, AnAnsweredStatusChangeReachesEveryCopy) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* master = Add(kFan);
    master->SetPropertyById(SYSPROP_CREATE_SYNCED_SET, L"TRUE", L"1");
    master->SetPropertyById(SYSPROP_QUANTITY_MULTIPLIER, L"3", CString());
    m_set->ResizeSyncedSet(master, 3);
    ASSERT_EQ(Copies(master).size(), 2u);
    CProperty* status = master->FindProperty(SYSPROP_STATUS);
    ASSERT_TRUE(status->SetValue(L"2", true));
    boxes.Answer(IDYES);
    m_set->ApplyPropertyChange(master, status, nullptr, VALIDATE_STOP_ON_FAILURE);
    EXPECT_EQ(U(boxes.TakeOne().text), "Apply change to all other members of the synced set?");
    for (const CEquipment* copy : Copies(master)) EXPECT_EQ(U(copy->GetPropertyText(SYSPROP_STATUS, true)), "2");
}

TEST_F(SyncedSetTest, AModulesChangeReachesTheSameSlotOfEachCopy) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* master = Place(kChassis, 1);
    CEquipment* module = Seat(master, kModule, 2, 3);
    CEquipment* copyA = Place(kChassis, 10);
    CEquipment* moduleA = Seat(copyA, kModule, 11, 3);
    CEquipment* copyB = Place(kChassis, 20);
    Seat(copyB, kModule, 21, 1);  // not in slot 3
    for (CEquipment* copy : {copyA, copyB}) {
        copy->m_nPatternAfterId = 1;
        copy->m_nGroupId = -1;
    }
    ASSERT_TRUE(module->FindProperty(SYSPROP_STATUS)->SetValue(L"3", true));
    m_set->PropagateToSyncedSet(COPYASPECT_PROPERTIES | COPYASPECT_STATUS, module, nullptr);
    EXPECT_EQ(U(moduleA->GetPropertyText(SYSPROP_STATUS, true)), "3");
    EXPECT_EQ(U(boxes.TakeOne().text), "Synced set plugin corruption detected.");

    // Nothing for no aspects, and nothing for a module whose family is not found.
    m_set->PropagateToSyncedSet(0, module, nullptr);
    module->m_nParent = 99;
    m_set->PropagateToSyncedSet(COPYASPECT_PROPERTIES, module, nullptr);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SyncedSetTest, TheLoadPassKeepsCopiesInStepAndTheFieldCountsAgainAfterIt) {
    CEquipment* master = Add(kFan);
    CEquipment* copy = Add(kFan);
    CEquipment* other = Add(kFan);
    copy->m_nPatternAfterId = master->m_nEquipmentId;
    copy->m_nGroupId = -1;
    master->SetPropertyById(5, L"fast", CString());
    copy->SetPropertyById(5, L"slow", CString());
    other->SetPropertyById(5, L"slow", CString());
    ASSERT_TRUE(m_set->ReapplyAfterLoad());
    EXPECT_EQ(U(copy->GetPropertyText(5, false)), "fast");
    EXPECT_EQ(U(other->GetPropertyText(5, false)), "slow");  // not a copy

    // After the pass a copy made by setting the field alone is found at once.
    other->m_nPatternAfterId = master->m_nEquipmentId;
    other->m_nGroupId = -1;
    m_set->PropagateToSyncedSet(COPYASPECT_PROPERTIES, master, nullptr);
    EXPECT_EQ(U(other->GetPropertyText(5, false)), "fast");
}

TEST_F(SyncedSetTest, AStandAloneModuleWithoutItsParentValidatesQuietly) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* module = Add(kModule);
    module->m_nParent = 99;
    EXPECT_NE(m_set->ValidateEquipment(module, nullptr, VALIDATE_FULL), RULE_RESULT_FAILED);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ChildCountTest, CountingAddingAndRemovingChildren) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* parent = Add(kBondCard);  // its child definition makes one fan
    const int32_t parentId = parent->m_nEquipmentId;
    EXPECT_EQ(m_set->SetChildProductCount(parent, kFan, -1), 1);
    EXPECT_EQ(m_set->SetChildProductCount(parent, kFan, 3), 1);
    std::vector<int32_t> numbers;
    for (const CEquipment* item : m_set->m_equipment)
        if (item->m_nProductId == kFan && item->m_nParent == parentId) numbers.push_back(item->m_nChildNumber);
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3}));

    // Their bonds go first, so that the parent stays.
    for (CEquipment* item : m_set->m_equipment)
        if (item->m_nProductId == kFan) item->m_nBondType = BONDTYPE_REMOVED_WITH_PARENT | BONDTYPE_REMOVES_PARENT;
    EXPECT_EQ(m_set->SetChildProductCount(parent, kFan, 0), 0);
    EXPECT_EQ(Count(kFan), 0);
    EXPECT_EQ(m_set->FindEquipmentById(parentId, false), parent);

    // The rule language reads and writes the count.
    m_set->m_ruleLogic.ApplyEffects(L"($CHILDQTY2097305$=2)", parent, 0, RULE_MODE_APPLY);
    EXPECT_EQ(Count(kFan), 2);
    EXPECT_EQ(U(m_set->m_ruleLogic.EvaluateToText(L"$CHILDQTY2097305$", parent, 0, false, false)), "2");

    // A product the parent does not define as a child.
    EXPECT_EQ(m_set->SetChildProductCount(parent, kCard, 1), 0);
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(U(box.text), "ERROR: PTFO rule references a child that is not a member of the equipment's child array.");
    EXPECT_EQ(box.style, uint32_t(MB_OK | MB_ICONSTOP));
    EXPECT_EQ(Count(kCard), 0);
}

// A copy's new child patterns after the pattern's child of that number and takes the copy's label number.
TEST_F(ChildCountTest, APatternedParentsChildrenFollowThePattern) {
    CEquipment* pattern = Add(kBondCard);
    CEquipment* copy = Place(kBondCard, 40);
    copy->m_nPatternAfterId = pattern->m_nEquipmentId;
    copy->m_nLabelNumber = 5;
    EXPECT_EQ(m_set->SetChildProductCount(copy, kFan, 1), 0);
    const CEquipment* patternChild = m_set->FindItemByParent(pattern->m_nEquipmentId, kFan, 1);
    const CEquipment* child = m_set->FindItemByParent(40, kFan, 1);
    ASSERT_NE(patternChild, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->m_nPatternAfterId, patternChild->m_nEquipmentId);
    EXPECT_EQ(child->m_nBondType, BONDTYPE_REMOVED_WITH_PARENT);  // from the definition
    EXPECT_EQ(U(child->GetPropertyText(SYSPROP_ID_NUMBER, false)), "5");
}

TEST_F(ChildCountTest, AMergedPluginAskingForItsOwnProductGetsNothing) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* chassis = Place(kChassis, 1);
    CEquipment* card = Plug(chassis, kCard, 2);
    auto* own = new CProductChild;
    own->m_nChildProdId = kCard;
    own->m_nChildModVer = 1;
    card->m_pModel->m_children.Add(own);
    EXPECT_EQ(m_set->SetChildProductCount(card, kCard, 2), 0);
    EXPECT_EQ(Count(kCard), 0);
    // Tracked parents mark the definition rule-managed.
    card->m_bTrackChildren = 1;
    m_set->SetChildProductCount(card, kCard, 2);
    EXPECT_EQ(own->m_bRunTime, 1);
    card->m_pModel->m_children.RemoveAt(card->m_pModel->m_children.Find(own));
}

TEST_F(OptionAccessoriesTest, ThePartGoesToTheSettingsThatCarryIt) {
    CEquipment* chassis = Add(kSlotChassis);
    CProperty* kit = chassis->FindProperty(122);     // options 7 and 8 carry the antenna
    CProperty* spare = chassis->FindProperty(123);   // a boolean of the antenna
    CProperty* supplies = chassis->FindProperty(121);  // a number of the supply

    EXPECT_EQ(m_set->ApplyOptionAccessories(chassis, kCardPart + 77, 3, 0), 3);  // nothing carries it

    // A list takes one unit, however many of its options carry the part.
    spare->m_nPartId = 0;
    EXPECT_EQ(m_set->ApplyOptionAccessories(chassis, kAntennaPart, 2, 0), 1);
    EXPECT_EQ(U(kit->m_strCode), "7");
    // A current option with the part counts as placed; option 1 leaves such a list alone.
    EXPECT_EQ(m_set->ApplyOptionAccessories(chassis, kAntennaPart, 2, 0), 1);
    EXPECT_EQ(m_set->ApplyOptionAccessories(chassis, kAntennaPart, 2, OPTACC_ADD_TO_CURRENT), 2);

    // A boolean takes one; with option 1 only while it is off.
    spare->m_nPartId = kAntennaPart;
    kit->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
    EXPECT_EQ(m_set->ApplyOptionAccessories(chassis, kAntennaPart, 3, 0), 2);
    EXPECT_EQ(U(spare->m_strCode), "1");
    EXPECT_EQ(m_set->ApplyOptionAccessories(chassis, kAntennaPart, 3, OPTACC_ADD_TO_CURRENT), 3);

    // A number takes all, added to its value with option 1.
    EXPECT_EQ(m_set->ApplyOptionAccessories(chassis, kSupplyPart, 3, 0), 0);
    EXPECT_EQ(U(supplies->m_strValue), "3");
    EXPECT_EQ(m_set->ApplyOptionAccessories(chassis, kSupplyPart, 2, OPTACC_ADD_TO_CURRENT), 0);
    EXPECT_EQ(U(supplies->m_strValue), "5");

    // Option 2 passes over the properties of sub-models.
    auto* merged = new CProperty(*supplies);
    merged->m_nPropertyId = 0x10005;
    const int32_t mergedPart = kCardPart + 99;
    merged->m_nPartId = mergedPart;
    chassis->m_properties.Add(merged);
    EXPECT_EQ(m_set->ApplyOptionAccessories(chassis, mergedPart, 4, OPTACC_OWN_ONLY), 4);
    EXPECT_EQ(m_set->ApplyOptionAccessories(chassis, mergedPart, 4, 0), 0);
    EXPECT_EQ(U(merged->m_strValue), "4");

    // The slot lists offering the bond card take one unit each.
    EXPECT_EQ(m_set->ApplyOptionAccessories(chassis, kBondPart, 10, 0), 2);
}

TEST_F(OptionAccessoriesTest, LeftoversGoToThePluginsAndThenToAnAccessory) {
    CEquipment* host = Place(kChassis, 1);
    CEquipment* slotted = Plug(host, kSlotChassis, 2);  // its kit list and boolean carry the antenna
    EXPECT_EQ(m_set->ApplyOptionAccessories(host, kAntennaPart, 5, 0), 3);
    EXPECT_EQ(U(slotted->FindProperty(122)->m_strCode), "7");
    EXPECT_EQ(U(slotted->FindProperty(123)->m_strCode), "1");

    EXPECT_EQ(m_set->ApplyOptionAccessories(host, kAntennaPart, 5, OPTACC_ACCESSORY), 0);
    ASSERT_EQ(host->m_accessories.GetSize(), 1);
    EXPECT_EQ(host->m_accessories[0]->m_nPartId, kAntennaPart);
    EXPECT_EQ(host->m_accessories[0]->m_nQuantity, 3);  // the plug-in took two of five again
    // Without the plug-ins' settings, all of it becomes the accessory (the plug-ins' definitions count).
    EXPECT_EQ(m_set->ApplyOptionAccessories(host, kAntennaPart, 5, OPTACC_OWN_ONLY | OPTACC_ACCESSORY), 0);
    EXPECT_EQ(host->m_accessories[0]->m_nQuantity, 5);
}

TEST_F(OptionAccessoriesTest, AddonDefinitionsOfTheItemAndItsPlugins) {
    CEquipment* top = Place(kSlotChassis, 1);
    Plug(top, kSlotChassis, 2);
    std::vector<CProductAddon*> raw;
    CollectAddonProperties(ADDON_TYPE_ACCESSORY, raw, top, top);
    ASSERT_EQ(raw.size(), 2u);  // the raw form keeps both
    EXPECT_EQ(raw[0], top->m_pModel->m_accessories[0]);

    CTypedPtrArray<CProperty> list;
    CollectAddonProperties(ADDON_TYPE_ACCESSORY, list, top, top);
    ASSERT_EQ(list.GetSize(), 1);  // one per definition
    const CProperty& entry = *list[0];
    EXPECT_EQ(entry.m_nProductId, kSlotChassis);
    EXPECT_EQ(entry.m_nModelVer, 1);
    EXPECT_EQ(entry.m_nGroupId, 1);
    EXPECT_EQ(entry.m_nGroupSequence, 0);
    EXPECT_EQ(entry.m_nPropertyId, SYSPROP_ACCESSORY_QUANTITY);
    EXPECT_EQ(entry.m_nDataType, PROPTYPE_INTEGER);
    EXPECT_EQ(entry.m_fValueMax, 100000.0);
    EXPECT_EQ(U(entry.m_strLabel), "Antenna");
    EXPECT_EQ(U(entry.m_strValue), "0");
    CollectAddonProperties(ADDON_TYPE_ACCESSORY, list, top, top);
    EXPECT_EQ(list.GetSize(), 1);  // already in the list

    // Matched by part: the entry keeps the part in GROUPSEQUENCE.
    CProductAddon* definition = top->m_pModel->m_accessories[0];
    definition->m_dwFlags |= 0x1;
    CTypedPtrArray<CProperty> byPart;
    CollectAddonProperties(ADDON_TYPE_ACCESSORY, byPart, top, top);
    ASSERT_EQ(byPart.GetSize(), 1);
    EXPECT_EQ(byPart[0]->m_nGroupSequence, kAntennaPart);
    definition->m_dwFlags &= ~0x1u;

    CTypedPtrArray<CProperty> spares;
    CollectAddonProperties(ADDON_TYPE_SPARE, spares, top, top);
    EXPECT_EQ(spares.GetSize(), 0);
}

TEST_F(OptionAccessoriesTest, OpenPropertiesOfAStandAlonePlugin) {
    CEquipment* chassis = Place(kChassis, 1);
    CEquipment* module = Plug(chassis, kModule, 2);
    CEquipment* card = Plug(chassis, kCard, 3);
    for (CEquipment* item : {module, card})
        for (CProperty* p : item->m_properties) p->m_dwPropFlagsCur &= ~PROPFLAG_HIDDEN;
    const int cardShown = card->m_properties.GetSize();
    EXPECT_EQ(CountOpenProperties(module), 0);  // only built-in properties, hidden first
    EXPECT_TRUE(module->FindProperty(SYSPROP_STATUS)->m_dwPropFlagsCur & PROPFLAG_HIDDEN);
    EXPECT_EQ(CountOpenProperties(card), cardShown);  // a merged plug-in's stay shown
    card->FindProperty(6)->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
    EXPECT_EQ(CountOpenProperties(card), cardShown - 1);
    EXPECT_EQ(CountOpenProperties(nullptr), 0);
}

}  // namespace
