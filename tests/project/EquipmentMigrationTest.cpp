// What the EQUIPMENT reader does to items saved under an older model or an
// older program version: hand-written element fixtures read into a design set.

#include <stdexcept>

#include "EquiprecordFixture.h"
#include "catalog/MigrationRule.h"
#include "catalog/ProductIds.h"
#include "project/MiscPart.h"
#include "project/System.h"
#include "project/VoklaDoc.h"
#include "rules/RuleLogic.h"

using namespace equiprecordtest;

namespace {

constexpr int32_t kMigrated = 2097180;  // version 2 with a list-value migration from version 1
// SetUp makes no product under this id. The antenna tests build their own, so one can leave out
// the list that offers the antenna and another can add it.
constexpr int32_t kPelluAp = 211878338;
constexpr int32_t kPelluAntenna = 211917738;

// Adds one migratable product to the record fixture and a reader for texts with several items.
// Tests that need another model make it themselves before they read, since binding and migration
// happen inside Read.
class EquipmentMigrationTest : public EquiprecordFixture {
protected:
    void SetUp() override {
        EquiprecordFixture::SetUp();
        MakeProduct(kMigrated, 2, [](CProduct& product) {
            // The two lists are alike and both default to code 1, so a 3 found on property 12 can
            // come from the migration rule but not from the model.
            for (int32_t id : {11, 12}) {
                CProperty* list = MakeProperty(product, id, PROPTYPE_LIST);
                for (int option = 1; option <= 3; ++option) {
                    auto* entry = new CPropertyOption;
                    entry->m_nOptionId = option;
                    entry->m_strLabel = FormatString(L"opt%d", option);
                    list->m_options.Add(entry);
                }
                list->m_strCodeDef = list->m_strCode = L"1";
            }
            MakeProperty(product, 13);
            // The rule covers the step from version 1 to 2. Its text pairs a source with a target:
            // property 11 with code 1 becomes property 12 with code 3.
            auto* rule = new CMigrationRule;
            rule->m_nRuleId = 1;
            rule->m_nTyped = MIGRATION_LIST_VALUE;
            rule->m_nSourceVer = 1;
            rule->m_nTargetVer = 2;
            rule->m_strExtData = L"|11,1:12,3|";
            product.m_migrationRules.Add(rule);
            // The model's accessory carries flag 0x4 and group 5. The spares test relies on both:
            // the item's copy must replace the flag with the stored mark but keep the group.
            auto* accessory = new CProductAddon;
            accessory->m_nProductId = product.m_nProductId;
            accessory->m_nModelVer = 2;
            accessory->m_nType = ADDON_TYPE_ACCESSORY;
            accessory->m_nGroupId = 5;
            accessory->m_nPartId = 2097163;
            accessory->m_dwFlags = 0x4;
            product.m_accessories.Add(accessory);
        });
    }

    // Every EQUIPMENT element of the text read into the design set, bound or not.
    std::vector<CEquipment*> ReadAll(const std::string& text) {
        // The reader is kept in the fixture's member while the loop and Read share it. Read moves
        // it through the element it is given, and the loop goes on from there. Items come back in
        // text order, which lets tests match them by index with misc parts and notes.
        m_reader = recordtext::Open(text);
        std::vector<CEquipment*> items;
        while (m_reader->NextTag()) {
            if (!m_reader->IsTag("EQUIPMENT")) continue;
            auto* item = new CEquipment(m_set);
            // The item joins the design set before Read runs, so it is already a member while
            // migration adds spares, misc parts or notes to that same set.
            m_set->m_equipment.Add(item);
            item->Read(*m_reader, nullptr);
            items.push_back(item);
        }
        return items;
    }
};

TEST_F(EquipmentMigrationTest, TheOldStatusIdBecomesTheStatusProperty) {
    CEquipment* item = ReadItem(Fixture("status_old_id.txt"));
    ASSERT_NE(item, nullptr);
    // The status is held twice, as a property code and as a plain field. Both must show 3, and the
    // property with the old id must not remain beside them.
    EXPECT_EQ(U(item->GetPropertyText(SYSPROP_STATUS, true)), "3");
    EXPECT_EQ(item->m_nEquipStatus, 3);
    EXPECT_EQ(item->FindProperty(1001001), nullptr);
    // The interpreter is left as it was found: no site, item context.
    EXPECT_EQ(theApp.m_ruleLogic.m_pSite, nullptr);
    // theApp is global, so an interpreter left in site context would carry over into whatever
    // evaluates rules next, later tests included.
    EXPECT_EQ(theApp.m_ruleLogic.m_nContext, RULE_CONTEXT_ITEM);
}

TEST_F(EquipmentMigrationTest, AVersionChangeRunsTheMigrationRules) {
    CEquipment* item = ReadItem(Fixture("version_change.txt"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_nModelVersion, 2);
    // "|11,1:12,3|": the stored code 1 of property 11 lands on property 12 as 3.
    EXPECT_EQ(U(item->GetPropertyText(12, true)), "3");
    EXPECT_EQ(U(item->GetPropertyText(11, true)), "1");  // the default, untouched
    const CProperty* migrated = item->FindProperty(12);
    // Masking with both bits and comparing with both demands that the two flags are set, while
    // other flags may differ. SetUp sets neither these flags nor the sync id 77, so they have to
    // travel with the value from property 11 to 12.
    EXPECT_EQ(migrated->m_dwPropFlagsDef & (PROPFLAG_QUANTITY_MODE | PROPFLAG_EXPANDED),
              PROPFLAG_QUANTITY_MODE | PROPFLAG_EXPANDED);
    EXPECT_EQ(migrated->m_nSyncPropId, 77);
    EXPECT_EQ(U(item->GetPropertyText(13, false)), "kept");

    // The same text under the current version is not migrated.
    std::string current = Fixture("version_change.txt");
    // The replaced text is 15 characters long, tag and digit together, so the version changes from
    // 1 to 2 and the rest of the element stays as it was.
    current.replace(current.find("<MODELVERSION>1"), 15, "<MODELVERSION>2");
    CEquipment* same = ReadItem(current);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(U(same->GetPropertyText(11, true)), "1");
    EXPECT_EQ(U(same->GetPropertyText(12, true)), "1");
}

TEST_F(EquipmentMigrationTest, SubModelRulesRunForcedAndPluginProductsAreMapped) {
    // A tagged rule (sub-model 2) acts only in the forced run, whatever its SOURCEVER.
    CProduct* parent = MakeProduct(2097185, 3, [](CProduct& product) {
        // These lists get no default code, unlike those in SetUp. An unmigrated 0x20006 therefore
        // reads as empty, which the second half of the test depends on.
        for (int32_t id : {0x20005, 0x20006}) {
            CProperty* list = MakeProperty(product, id, PROPTYPE_LIST);
            for (int option = 1; option <= 2; ++option) {
                auto* entry = new CPropertyOption;
                entry->m_nOptionId = option;
                list->m_options.Add(entry);
            }
        }
        // The upper 16 bits of the rule id give the sub-model: 0x20001 is rule 1 of sub-model 2.
        // The ids in its text are relative to that, so 5 and 6 mean 0x20005 and 0x20006. Source
        // version 9 does not match the stored 1, which shows that the forced run ignores it.
        auto* rule = new CMigrationRule;
        rule->m_nRuleId = 0x20001;
        rule->m_nTyped = MIGRATION_LIST_VALUE;
        rule->m_nSourceVer = 9;
        rule->m_strExtData = L"|5,1:6,2|";
        product.m_migrationRules.Add(rule);
        // Maps product 2097155 (kPlugin) to 2097156 (kNoPerParent). It has no sub-model tag and no
        // source version set here.
        auto* portRule = new CMigrationRule;
        portRule->m_nTyped = MIGRATION_PORT_ID;
        portRule->m_strExtData = L"|2097155:2097156|";
        product.m_migrationRules.Add(portRule);
    });
    // Property 131077 is 0x20005 in decimal, the source side of the tagged rule. The parent is
    // stored as version 1 while its product is at version 3.
    const std::string element =
        "<EQUIPMENT>\n<EQUIPMENTID>1</EQUIPMENTID>\n<PRODUCTID>2097185</PRODUCTID>\n<MODELVERSION>1</MODELVERSION>\n"
        "<PROPERTY>\n<PROPERTYID>131077</PROPERTYID>\n<CODE>1</CODE>\n</PROPERTY>\n<PLUGINS>\n"
        "<EQUIPMENT>\n<EQUIPMENTID>2</EQUIPMENTID>\n<PARENT>1</PARENT>\n<PRODUCTID>2097155</PRODUCTID>\n"
        "<MODELVERSION>1</MODELVERSION>\n</EQUIPMENT>\n</PLUGINS>\n</EQUIPMENT>\n";
    CEquipment* item = ReadItem(element);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_pModel, parent);
    EXPECT_EQ(U(item->GetPropertyText(0x20006, true)), "2");
    // The parent was stored under another version: the plug-in's product is mapped.
    ASSERT_EQ(item->m_plugins.GetSize(), 1);
    EXPECT_EQ(item->m_plugins[0]->m_nProductId, kNoPerParent);

    // Stored under the current version, nothing migrates and nothing is mapped.
    std::string current = element;
    // find stops at the first match, which is the parent's version. The plug-in inside still says
    // 1, so the unchanged plug-in product shows that the parent's version decides the mapping.
    current.replace(current.find("<MODELVERSION>1"), 15, "<MODELVERSION>3");
    CEquipment* same = ReadItem(current);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(U(same->GetPropertyText(0x20006, true)), "");
    ASSERT_EQ(same->m_plugins.GetSize(), 1);
    EXPECT_EQ(same->m_plugins[0]->m_nProductId, kPlugin);
}

TEST_F(EquipmentMigrationTest, OldSparesBecomeAccessoriesOrDesignSetSpares) {
    CEquipment* item = ReadItem(Fixture("old_spares.txt"));
    ASSERT_NE(item, nullptr);
    // The model has an accessory for the first part: a copy with the stored
    // quantity and status marks.
    ASSERT_EQ(item->m_accessories.GetSize(), 1);
    EXPECT_EQ(item->m_accessories[0]->m_nPartId, 2097163);
    EXPECT_EQ(item->m_accessories[0]->m_nQuantity, 2);
    // The stored mark 0x8 replaces the 0x4 of the model's accessory instead of being combined with
    // it.
    EXPECT_EQ(item->m_accessories[0]->m_dwFlags, 0x8u);
    EXPECT_EQ(item->m_accessories[0]->m_nGroupId, item->m_pModel->m_accessories[0]->m_nGroupId);
    // The second goes to the design set, marked from the item's status (0: 0x4).
    ASSERT_EQ(m_set->m_spares.GetSize(), 1);
    const CProductAddon* spare = m_set->m_spares[0];
    EXPECT_EQ(spare->m_nPartId, 2097170);
    EXPECT_EQ(spare->m_nQuantity, 4);
    EXPECT_EQ(spare->m_dwFlags, 0x4u);
    EXPECT_EQ(spare->m_nDesGrpId, 9);
    EXPECT_EQ(spare->m_qwLayerCode, item->GetEffectiveLayerCode());
    // Both old spares have moved on, one to the accessories and one to the design set. Leaving
    // them here as well would count them twice.
    EXPECT_TRUE(item->m_spares.IsEmpty());

    // An item of status 1 marks its spare 0x8.
    m_set->m_spares.RemoveAll();
    std::string optional = Fixture("old_spares.txt");
    // The first PRODUCTID belongs to the item itself, so the status tag lands directly in its
    // element and not in a nested block.
    optional.insert(optional.find("<PRODUCTID>"), "<EQUIPSTATUS>1</EQUIPSTATUS>\n");
    ASSERT_NE(ReadItem(optional), nullptr);
    ASSERT_EQ(m_set->m_spares.GetSize(), 1);
    EXPECT_EQ(m_set->m_spares[0]->m_dwFlags, 0x8u);
}

TEST_F(EquipmentMigrationTest, SubPartsAndPartLinesAreDroppedAndUnknownTagsSkipped) {
    CEquipment* item = ReadItem(Fixture("dropped_blocks.txt"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->m_partLines.IsEmpty());
    // The nested SUBPART and the EQPART fields did not reach the item.
    EXPECT_EQ(item->m_nPartId, 0);
    // A field that still arrives correctly shows that skipping the blocks left the reader in step
    // with the item's own tags.
    EXPECT_EQ(U(item->m_strSerialNum), "after");
}

TEST_F(EquipmentMigrationTest, MigratedAntennasBecomeBondedMiscPartsWithOneNote) {
    MakeProduct(kPelluAp, 2, [](CProduct& product) {
        // 65541 is 0x10005, property 5 of sub-model 1. The part id on the property is what links
        // the stored antenna count to a part.
        CProperty* antenna = MakeProperty(product, 65541, PROPTYPE_INTEGER);
        antenna->m_nPartId = kPelluAntenna;
        auto* rule = new CMigrationRule;  // any rule makes the version change count
        rule->m_nTyped = MIGRATION_LIST_VALUE;
        rule->m_nSourceVer = 1;
        product.m_migrationRules.Add(rule);
    });
    // Both access points are read in one pass into one design set, because the single shared note
    // can only be checked with more than one affected item.
    const std::vector<CEquipment*> items = ReadAll(Fixture("antenna_aps.txt"));
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(m_set->m_miscParts.GetSize(), 2);
    const double quantities[] = {2, 1};
    for (int i = 0; i < 2; ++i) {
        const CMiscPart* misc = m_set->m_miscParts[i];
        EXPECT_EQ(misc->m_nPartId, kPelluAntenna);
        EXPECT_DOUBLE_EQ(misc->m_fMiscPartQty, quantities[i]);
        EXPECT_EQ(misc->m_dwFlags & MISCPART_FLAG_BONDED, MISCPART_FLAG_BONDED);
        // The parent id ties the misc part to its access point, so the two parts stay separate
        // although they hold the same part number.
        EXPECT_EQ(misc->m_nParentId, items[size_t(i)]->m_nEquipmentId);
    }
    EXPECT_NE(m_set->m_miscParts[0]->m_nMiscId, m_set->m_miscParts[1]->m_nMiscId);
    EXPECT_EQ(U(m_set->m_strLoadNotes),
              "   - Some Pellu AP antenna selections could not be migrated. These antennas were added as misc parts "
              "sublined to the APs.\n");
    // The antenna count did not land in the property.
    EXPECT_EQ(U(items[0]->GetPropertyText(65541, false)), "");
    EXPECT_EQ(theApp.m_ruleLogic.m_pSite, nullptr);
}

// A list that offers the antenna takes one unit of each AP's count; only the rest becomes a misc part.
TEST_F(EquipmentMigrationTest, AListOfferingTheAntennaTakesOneUnit) {
    MakeProduct(kPelluAp, 2, [](CProduct& product) {
        MakeProperty(product, 65541, PROPTYPE_INTEGER)->m_nPartId = kPelluAntenna;
        // The default option 1 has no part, so the list starts without an antenna. Options 2 and 3
        // both offer it, and the expected code 2 shows that the first match is taken.
        CProperty* kit = MakeProperty(product, 7, PROPTYPE_LIST);
        for (int32_t option : {1, 2, 3}) {
            auto* entry = new CPropertyOption;
            entry->m_nOptionId = option;
            entry->m_strLabel = FormatString(L"kit%d", option);
            entry->m_nPartId = option == 1 ? 0 : kPelluAntenna;  // two options carry it
            kit->m_options.Add(entry);
        }
        kit->m_strCodeDef = kit->m_strCode = L"1";
        product.m_migrationRules.Add(new CMigrationRule);
    });
    const std::vector<CEquipment*> items = ReadAll(Fixture("antenna_aps.txt"));
    ASSERT_EQ(items.size(), 2u);
    for (const CEquipment* item : items) EXPECT_EQ(U(item->GetPropertyText(7, true)), "2");
    // The counts are 2 and 1. The first access point puts one unit in its list and keeps 2 - 1 = 1
    // as a misc part; the second has 1 - 1 = 0 left and gets none.
    ASSERT_EQ(m_set->m_miscParts.GetSize(), 1);
    EXPECT_EQ(m_set->m_miscParts[0]->m_nParentId, items[0]->m_nEquipmentId);
    EXPECT_DOUBLE_EQ(m_set->m_miscParts[0]->m_fMiscPartQty, 1);
}

// Throws from the middle of the antenna migration, at a point where the interpreter has been
// switched to the site. The checks before the throw matter: without them the test would also pass
// if the interpreter had never been switched.
class StoppingDesignSet : public CSiteDesignSet {
public:
    using CSiteDesignSet::CSiteDesignSet;
    double ApplyOptionAccessories(CEquipment*, int32_t, double, uint32_t) override {
        EXPECT_EQ(m_ruleLogic.m_nContext, RULE_CONTEXT_SITE);
        EXPECT_NE(m_ruleLogic.m_pSite, nullptr);
        throw std::runtime_error("stopped");
    }
};

TEST_F(EquipmentMigrationTest, TheInterpreterIsRestoredWhenAnExceptionPasses) {
    MakeProduct(kPelluAp, 2, [](CProduct& product) {
        MakeProperty(product, 65541, PROPTYPE_INTEGER)->m_nPartId = kPelluAntenna;
        product.m_migrationRules.Add(new CMigrationRule);
    });
    // The site takes a factory for its design set, which is how the throwing subclass gets in.
    // m_set must then point to the new set, because ReadAll creates its items there.
    auto* site = new CSite([](CSite* owner) -> CSiteDesignSet* { return new StoppingDesignSet(owner); });
    m_doc->m_sites.Add(site);
    m_set = site->m_pDesignSet;
    // The exception has to leave Read unhandled, and the interpreter must be put back while it
    // passes through.
    EXPECT_THROW(ReadAll(Fixture("antenna_aps.txt")), std::runtime_error);
    EXPECT_EQ(theApp.m_ruleLogic.m_pSite, nullptr);
    EXPECT_EQ(theApp.m_ruleLogic.m_nContext, RULE_CONTEXT_ITEM);
}

TEST_F(EquipmentMigrationTest, LostConnectedPortsAreCountedPerItem) {
    // Each item with losses adds its own line, even when the names are equal, and the wording
    // follows the count: "1 port" but "2 ports".
    const std::vector<CEquipment*> items = ReadAll(Fixture("lost_ports.txt"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->FindPort(3, true)->m_nActiveId, 5);
    // Port 41 was not connected and port 40 of the second item is connected by
    // its CONNECTID; the TRAFFIC block inside it is passed over.
    EXPECT_EQ(U(m_set->m_strLoadNotes), "   - could not locate 1 port on SW\n   - could not locate 2 ports on SW\n");
}

TEST_F(EquipmentMigrationTest, OldUserDefinedItemsBecomeCustomParts) {
    CProduct* userItem = Model(PRODUCTID_USER_ITEM);
    for (int32_t id : {20, 21, 22, 23, 24}) MakeProperty(*userItem, id);
    // These properties are lists with codes 1 to 3, so the stored code 3 of property 54 is one
    // that the list offers.
    for (int32_t id : {19, 54, 58}) {
        CProperty* list = MakeProperty(*userItem, id, PROPTYPE_LIST);
        for (int option = 1; option <= 3; ++option) {
            auto* entry = new CPropertyOption;
            entry->m_nOptionId = option;
            list->m_options.Add(entry);
        }
    }
    // Converted items are stored as parts in the system's m_customParts, so the document needs a
    // system before the first read.
    m_doc->m_pSystem = new CSystem;

    // The conversion depends on the program version in the file header, so this helper runs the
    // header check before it looks for the item. The empty loop body just advances to the first
    // EQUIPMENT tag.
    auto read = [&](const std::string& text) {
        m_reader = std::make_unique<CFileXML>(FXF_READ | FXF_QUIET, FILE_TYPE_PROJECT, text.data(), text.size());
        EXPECT_TRUE(m_reader->CheckFileType(FILE_TYPE_PROJECT, false, true)) << m_reader->GetErrorText().ToUtf8();
        while (m_reader->NextTag() && !m_reader->IsTag("EQUIPMENT")) {
        }
        auto* item = new CEquipment(m_set);
        m_set->m_equipment.Add(item);
        item->Read(*m_reader, nullptr);
        return item;
    };
    const std::string text = Fixture("user_item_old.txt");
    CEquipment* item = read(text);
    ASSERT_NE(item->m_pModel, nullptr);
    ASSERT_EQ(m_doc->m_pSystem->m_customParts.GetSize(), 1);
    const CPart* custom = m_doc->m_pSystem->m_customParts[0];
    EXPECT_EQ(U(custom->m_strPartNumber), "OLD-1");
    EXPECT_EQ(U(custom->m_strDescription), "Old item");
    EXPECT_EQ(U(custom->m_strAvailability), "Maker");
    EXPECT_EQ(custom->m_nManufacturerId, 30000);  // named: the first custom manufacturer
    EXPECT_EQ(custom->m_nTechTypeId, 3);      // the stored code of 54
    // Property 54 changes its role: its old code moves to the part as the technology type, and its
    // value now holds the id of the new custom part.
    EXPECT_EQ(U(item->GetPropertyText(54, false)), FormatString(L"%d", custom->m_nPartId).ToUtf8());
    // Without a stored 56 the user-defined item takes code "1".
    EXPECT_EQ(U(item->GetPropertyText(56, true)), "1");
    EXPECT_EQ(U(item->GetPropertyText(56, false)), "");

    // A newer file keeps the item as it is.
    std::string newer = text;
    // Raises the version from 262000 to 262644 and leaves the item's text alone. The same document
    // is used again, so a count that stays at 1 means no second part was added.
    newer.replace(newer.find("262000"), 6, "262644");
    CEquipment* kept = read(newer);
    EXPECT_EQ(m_doc->m_pSystem->m_customParts.GetSize(), 1);
    EXPECT_EQ(U(kept->GetPropertyText(54, false)), "");
}

TEST_F(EquipmentMigrationTest, ProductWithProperty83GetsItsDefault) {
    // The model's default text "x" differs from the expected results, so it would be noticed if it
    // turned up in either of them.
    MakeProduct(211812410, 1, [](CProduct& product) { MakeProperty(product, 83, PROPTYPE_TEXT)->m_strValueDef = L"x"; });
    const std::string element = "<EQUIPMENT>\n<PRODUCTID>211812410</PRODUCTID>\n<MODELVERSION>1</MODELVERSION>\n";
    CEquipment* item = ReadItem(element + "</EQUIPMENT>\n");
    ASSERT_NE(item, nullptr);
    // With true GetPropertyText gives the code, with false the value. The default is set as code 2
    // with an empty value.
    EXPECT_EQ(U(item->GetPropertyText(83, true)), "2");
    EXPECT_EQ(U(item->GetPropertyText(83, false)), "");
    // A stored value keeps the default away: the text "mine" survives and the code stays empty
    // instead of becoming 2.
    CEquipment* stored = ReadItem(element +
                                  "<PROPERTY>\n<PROPERTYID>83</PROPERTYID>\n<VALUE>mine</VALUE>\n</PROPERTY>\n"
                                  "</EQUIPMENT>\n");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(U(stored->GetPropertyText(83, false)), "mine");
    EXPECT_EQ(U(stored->GetPropertyText(83, true)), "");
}

}  // namespace
