// Migration of stored values and port ids between model versions, and the
// product's list lookups.

#include <gtest/gtest.h>

#include <memory>

#include "catalog/Product.h"
#include "control/HalcyrinApp.h"
#include "project/Equipment.h"
#include "rules/Consumable.h"
#include "support/Support.h"

namespace {

// Works on a product held by value, id 100 version 2, without a store. Most rules have source
// version 1, so the usual case is a value saved under version 1 and read under version 2.
class ProductMigrationTest : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        m_product.m_nProductId = 100;
        m_product.m_nModelVer = 2;
    }
    // Appends the rule to the product. The order of the calls matters, because rules are tried in
    // list order.
    CMigrationRule* AddRule(int32_t ruleId, int32_t typed, int32_t sourceVer, const wchar_t* extData,
                            const wchar_t* condition = L"") {
        auto* rule = new CMigrationRule;
        rule->m_nRuleId = ruleId;
        rule->m_nTyped = typed;
        rule->m_nSourceVer = sourceVer;
        rule->m_strExtData = extData;
        rule->m_strCondition = condition;
        m_product.m_migrationRules.Add(rule);
        return rule;
    }
    // Builds a value as a project would have saved it. The default version 1 matches the source
    // version of most rules here.
    static CProperty Stored(int32_t id, const wchar_t* code, int32_t modelVer = 1) {
        CProperty property;
        property.m_nPropertyId = id;
        property.m_strCode = code;
        property.m_nModelVer = modelVer;
        return property;
    }
    CProduct m_product;
};

TEST_F(ProductMigrationTest, ListValueEntries) {
    // Each entry reads old id, old code, new id, new code: "|7,3:9,4|" turns property 7 with code
    // 3 into property 9 with code 4. Every entry has its own bars, hence the double bar between
    // two of them.
    AddRule(19, MIGRATION_LIST_VALUE, 1, L"|5,1:6,2||7,3:9,4|");
    struct Case {
        int32_t id;
        const wchar_t* code;
        int32_t modelVer;
        bool forced;
        int32_t newId;
        const wchar_t* newCode;
    } cases[] = {
        {7, L"3", 1, false, 9, L"4"},   // the entry for old id 7, code 3
        {7, L"0", 1, false, 7, L"0"},   // code 0 names "|7,0:"
        {7, L"", 1, false, 7, L""},
        {7, L"3", 2, false, 7, L"3"},   // saved under this version
        {7, L"3", 3, false, 7, L"3"},   // another source version
        {7, L"3", 2, true, 7, L"3"},    // forced: only tagged rules
        {5, L"1", 1, false, 6, L"2"},
    };
    for (const Case& c : cases) {
        CProperty p = Stored(c.id, c.code, c.modelVer);
        // No equipment is passed, as a list value rule changes only the property it is given.
        m_product.MigratePropertyValue(nullptr, &p, MIGRATION_LIST_VALUE, c.forced);
        EXPECT_EQ(p.m_nPropertyId, c.newId) << c.id << " " << c.code;
        EXPECT_EQ(p.m_strCode, c.newCode) << c.id << " " << c.code;
        // The client id turns to 1 only when an entry matched, so it also shows that the other
        // cases left the property untouched.
        EXPECT_EQ(p.m_nClientId, c.newId != c.id ? 1 : 0);
    }
}

// A forced call skips the version check but accepts only rules whose high 16 bits equal those of
// the property. Rule 0x10013 is thus for sub-model 1, and its data holds untagged ids: 0x10007 is
// looked up as 7 and becomes 0x10000 + 9.
TEST_F(ProductMigrationTest, ForcedCallsUseTaggedRulesOfTheirSubModel) {
    AddRule(0x10013, MIGRATION_LIST_VALUE, 1, L"|7,3:9,4|");
    CProperty tagged = Stored(0x10007, L"3", 2);
    m_product.MigratePropertyValue(nullptr, &tagged, MIGRATION_LIST_VALUE, true);
    EXPECT_EQ(tagged.m_nPropertyId, 0x10009);  // keeps its high 16 bits
    EXPECT_EQ(tagged.m_strCode, L"4");
    // The low part 7 would match the entry, but the tag is 2 and the rule's is 1.
    CProperty otherTag = Stored(0x20007, L"3", 2);
    m_product.MigratePropertyValue(nullptr, &otherTag, MIGRATION_LIST_VALUE, true);
    EXPECT_EQ(otherTag.m_nPropertyId, 0x20007);
    // Version 1 fits the rule's source version, yet a call that is not forced does not use tagged
    // rules.
    CProperty unforced = Stored(0x10007, L"3", 1);
    m_product.MigratePropertyValue(nullptr, &unforced, MIGRATION_LIST_VALUE, false);
    EXPECT_EQ(unforced.m_nPropertyId, 0x10007);
}

TEST_F(ProductMigrationTest, ChainedRulesAndConditions) {
    // Rules are tried in order with the same key; a failing condition skips one.
    AddRule(20, MIGRATION_LIST_VALUE, 1, L"|7,3:8,5|", L"1==2");
    AddRule(21, MIGRATION_LIST_VALUE, 1, L"|7,3:9,4|", L"1==1");
    AddRule(22, MIGRATION_LIST_VALUE, 1, L"|7,3:10,6|");
    CProperty p = Stored(7, L"3");
    // Rule 20 is skipped and rule 21 gives 9,4. Rule 22 still matches, since the key stays 7,3 as
    // stored, and its result replaces the one before.
    m_product.MigratePropertyValue(nullptr, &p, MIGRATION_LIST_VALUE, false);
    EXPECT_EQ(p.m_nPropertyId, 10);
    EXPECT_EQ(p.m_strCode, L"6");
}

TEST_F(ProductMigrationTest, MalformedEntriesDoNotMatch) {
    // In turn: nothing after the colon, a new id that is no number, no closing bar, an empty new
    // id, and no new code. An entry has to be complete, or the property keeps both id and code.
    for (const wchar_t* extData : {L"|7,3:", L"|7,3:x,4|", L"|7,3:9,4", L"|7,3:,4|", L"|7,3:9"}) {
        // Leaves the product with one rule at a time, so an earlier entry cannot affect the next.
        m_product.m_migrationRules.RemoveAll();
        AddRule(19, MIGRATION_LIST_VALUE, 1, extData);
        CProperty p = Stored(7, L"3");
        m_product.MigratePropertyValue(nullptr, &p, MIGRATION_LIST_VALUE, false);
        EXPECT_EQ(p.m_nPropertyId, 7) << CString(extData).ToUtf8();
        EXPECT_EQ(p.m_strCode, L"3");
    }
}

// A quantity rule turns a stored count into codes on the item's port member properties.
// "|15:20,77|" means: for quantity property 15, start at property 20 and set code 77.
TEST_F(ProductMigrationTest, QuantityBecomesPortMemberCodes) {
    CEquipment item;
    auto add = [&](int32_t id, uint32_t flags2, const wchar_t* code, const wchar_t* codeDef) {
        auto* p = new CProperty;
        p->m_nPropertyId = id;
        p->m_nDataType = PROPTYPE_LIST;
        p->m_dwFlags2 = flags2;
        p->m_strCode = code;
        p->m_strCodeDef = codeDef;
        // Every property offers options 1 and 77, so the code named by the rule exists in its
        // list.
        for (int32_t option : {1, 77}) {
            auto* o = new CPropertyOption;
            o->m_nOptionId = option;
            o->m_strLabel = FormatString(L"Option %d", option);
            p->m_options.Add(o);
        }
        item.m_properties.Add(p);
        return p;
    };
    // Stands before the start property, yet it still gets the quantity mode flag, unlike the port
    // member after it, which is left alone.
    CProperty* masterBefore = add(10, PROPFLAG2_MODE_MASTER, L"", L"");
    CProperty* skippedBefore = add(11, PROPFLAG2_PORT_MEMBER, L"", L"");
    CProperty* a = add(20, PROPFLAG2_PORT_MEMBER, L"", L"");
    // A code equal to its default counts as untouched by the user, so it may be overwritten even
    // though it is not empty.
    CProperty* b = add(21, PROPFLAG2_PORT_MEMBER, L"1", L"1");
    CProperty* c = add(22, PROPFLAG2_PORT_MEMBER, L"1", L"");  // changed by the user: kept
    // Has no port member flag, so the walk passes over it.
    CProperty* plain = add(23, 0, L"", L"");
    CProperty* d = add(24, PROPFLAG2_PORT_MEMBER, L"", L"");
    CProperty* master = add(25, PROPFLAG2_MODE_MASTER, L"", L"");
    CProperty* after = add(26, PROPFLAG2_PORT_MEMBER, L"", L"");
    AddRule(30, MIGRATION_QUANTITY, 1, L"|15:20,77|");

    CProperty quantity;
    quantity.m_nPropertyId = 15;
    // The count is above the number of properties that can take the code, so the walk is stopped
    // by the mode master and not by the count.
    quantity.m_strValue = L"5";
    quantity.m_nModelVer = 1;
    m_product.MigratePropertyValue(&item, &quantity, MIGRATION_QUANTITY, false);
    EXPECT_NE(masterBefore->m_dwPropFlagsDef & PROPFLAG_QUANTITY_MODE, 0u);
    EXPECT_TRUE(skippedBefore->m_strCode.IsEmpty());
    EXPECT_EQ(a->m_strCode, L"77");
    EXPECT_EQ(a->m_nClientId, 1);
    EXPECT_EQ(b->m_strCode, L"77");
    EXPECT_EQ(c->m_strCode, L"1");
    EXPECT_TRUE(plain->m_strCode.IsEmpty());
    EXPECT_EQ(d->m_strCode, L"77");
    EXPECT_NE(master->m_dwPropFlagsDef & PROPFLAG_QUANTITY_MODE, 0u);  // the walk ends there
    EXPECT_TRUE(after->m_strCode.IsEmpty());
    // The quantity property is only the source of the count and keeps its own id.
    EXPECT_EQ(quantity.m_nPropertyId, 15);

    // A count of 1 sets only the first; 0 or less sets nothing.
    for (CProperty* p : {a, b, d}) p->m_strCode.Empty();
    quantity.m_strValue = L"1";
    m_product.MigratePropertyValue(&item, &quantity, MIGRATION_QUANTITY, false);
    EXPECT_EQ(a->m_strCode, L"77");
    EXPECT_TRUE(b->m_strCode.IsEmpty());
    // Cleared again, since the 77 left by the previous call would otherwise hide whether a count
    // of 0 sets anything.
    a->m_strCode.Empty();
    quantity.m_strValue = L"0";
    m_product.MigratePropertyValue(&item, &quantity, MIGRATION_QUANTITY, false);
    EXPECT_TRUE(a->m_strCode.IsEmpty());
}

TEST_F(ProductMigrationTest, PortIdMap) {
    AddRule(40, MIGRATION_LIST_VALUE, 0, L"|5:7|");  // not a port rule
    // The entry for port 5 breaks off after the colon, so it yields no result and the search goes
    // on to the later rules.
    AddRule(41, MIGRATION_PORT_ID, 0, L"|5:", L"");
    AddRule(42, MIGRATION_PORT_ID, 0, L"|3:4||5:9|", L"1==2");
    AddRule(43, MIGRATION_PORT_ID, 0, L"|3:4||5:9|");
    // The first three rules drop out by type, by broken entry and by condition. The second entry
    // of rule 43 then maps 5 to 9.
    EXPECT_EQ(m_product.MigratePortId(5), 9);
    EXPECT_EQ(m_product.MigratePortId(3), 4);
    // A port without an entry keeps its id, so callers can use the result without checking whether
    // a rule was found.
    EXPECT_EQ(m_product.MigratePortId(6), 6);
    m_product.m_migrationRules.RemoveAll();
    EXPECT_EQ(m_product.MigratePortId(5), 5);
}

TEST_F(ProductMigrationTest, AddonChassisViewConsumableAndListLookups) {
    // Both spares have the same part id and differ by group, which shows when the group decides
    // and when the first match is taken.
    for (int i = 0; i < 2; ++i) {
        auto* spare = new CProductAddon;
        spare->m_nGroupId = i + 1;
        spare->m_nPartId = 500;
        m_product.m_spares.Add(spare);
    }
    auto* accessory = new CProductAddon;
    accessory->m_nGroupId = 2;
    accessory->m_nPartId = 600;
    m_product.m_accessories.Add(accessory);
    // In FindAddon a 0 for group or part means that this value is not compared. With part 500
    // alone, the first spare wins.
    EXPECT_EQ(m_product.FindAddon(ADDON_TYPE_SPARE, 0, 500), m_product.m_spares[0]);
    EXPECT_EQ(m_product.FindAddon(ADDON_TYPE_SPARE, 2, 500), m_product.m_spares[1]);
    EXPECT_EQ(m_product.FindAddon(ADDON_TYPE_SPARE, 2, 0), m_product.m_spares[1]);
    EXPECT_EQ(m_product.FindAddon(ADDON_TYPE_SPARE, 2, 600), nullptr);
    EXPECT_EQ(m_product.FindAddon(ADDON_TYPE_ACCESSORY, 2, 600), accessory);
    // With both values 0 there is nothing to search by, so the result is null and not the first
    // entry.
    EXPECT_EQ(m_product.FindAddon(ADDON_TYPE_ACCESSORY, 0, 0), nullptr);
    // An unknown add-on type gives null, even with values that would match an accessory.
    EXPECT_EQ(m_product.FindAddon(4, 2, 600), nullptr);

    for (auto [kind, pool] : {std::pair{1, 1}, {2, 1}, {1, 2}}) {
        auto* c = new CConsumable;
        c->m_nConId = kind;
        c->m_nPoolId = pool;
        m_product.m_consumables.Add(c);
    }
    // Starts at -1 so that a count of 0 can be told from a variable that was not written.
    int count = -1;
    // Pool 0 matches none of the pools here, but the count still reports every entry of kind 1, in
    // this case the ones in pools 1 and 2.
    EXPECT_EQ(m_product.FindConsumableRule(1, 0, &count), nullptr);
    EXPECT_EQ(count, 2);
    m_product.FindConsumableRule(3, 0, &count);
    EXPECT_EQ(count, 0);
    // Pool -1 accepts any pool and returns the first entry of the kind.
    EXPECT_EQ(m_product.FindConsumableRule(1, -1), m_product.m_consumables[0]);
    EXPECT_EQ(m_product.FindConsumableRule(1, 2), m_product.m_consumables[2]);
    // Kind 2 and pool 2 both occur, but not in the same entry, so there is no match.
    EXPECT_EQ(m_product.FindConsumableRule(2, 2), nullptr);

    auto* port = new CPort;
    // The id carries a sub-model tag. FindPort compares the whole value, so asking for 3 does not
    // find it.
    port->m_nPortId = 0x10003;
    m_product.m_ports.Add(port);
    EXPECT_EQ(m_product.FindPort(0x10003), port);
    EXPECT_EQ(m_product.FindPort(3), nullptr);
    auto* property = new CProperty;
    property->m_nPropertyId = 8;
    m_product.m_properties.Add(property);
    EXPECT_EQ(m_product.FindProperty(8), property);
    EXPECT_EQ(m_product.FindProperty(9), nullptr);

    auto* image = new CQuorvelImage;
    image->m_nImageId = 3;
    image->m_natImage.SetData("x", 1);
    m_product.m_images.Add(image);
    // No image has this id. The next call uses an id that does exist and also expects null.
    EXPECT_EQ(m_product.GetImageBitmap(4, CSize(16, 16), nullptr), nullptr);
    EXPECT_EQ(m_product.GetImageBitmap(3, CSize(16, 16), nullptr), nullptr);  // no decoder yet
}

}  // namespace
