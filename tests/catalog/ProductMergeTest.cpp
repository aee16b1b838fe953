// Merging sub-models into a product: where the merged properties, sub-parts
// and rules go, how their ids are tagged, and the refusals.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "control/HalcyrinApp.h"
#include "rules/AttributeRule.h"
#include "rules/ConfigurationTree.h"
#include "rules/Consumable.h"
#include "rules/EnvironmentRule.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/ForwardReverseRule.h"
#include "rules/InterPropertyRule.h"
#include "rules/MetaRule.h"
#include "rules/PartNumberRule.h"
#include "rules/ProductSubPartRule.h"
#include "support/Support.h"

namespace {

// Gives each test a store of its own with an empty target product, id 100 version 2. Tests add
// source products at version 1 and merge them into it.
class ProductMergeTest : public testsupport::AppFixture {
protected:
    // The store must be hooked into theApp before a merge, because MergeSubModel gets only a
    // product id and version and looks up the source through that pointer.
    void SetUp() override {
        AppFixture::SetUp();
        m_store = std::make_unique<CProductSpecSet>();
        theApp.m_pProductSpecSet = m_store.get();
        m_product = AddProduct(100, 2);
    }
    // Undoes SetUp in reverse. The global pointer is cleared before the store is freed, so theApp
    // does not hold a dangling pointer in between.
    void TearDown() override {
        theApp.m_pProductSpecSet = nullptr;
        m_store.reset();
        AppFixture::TearDown();
    }
    // The store's list keeps the product; the returned pointer is only for filling it in and must
    // not be deleted by the test.
    CProduct* AddProduct(int32_t id, int32_t version) {
        auto* product = new CProduct;
        product->m_nProductId = id;
        product->m_nModelVer = version;
        m_store->m_products.Add(product);
        return product;
    }
    // Stamps the property with its product's id and version, so a test can tell whether a merge
    // rewrote them to those of the target.
    static CProperty* AddProperty(CProduct& product, int32_t id, int32_t group = 0) {
        auto* property = new CProperty;
        property->m_nPropertyId = id;
        property->m_nGroupId = group;
        property->m_nProductId = product.m_nProductId;
        property->m_nModelVer = product.m_nModelVer;
        product.m_properties.Add(property);
        return property;
    }
    // Builds the merge request. The version is fixed at 1 to match the sources. What locId means
    // depends on flags: a property id with SUBMODEL_AFTER_PROPERTY, a group id with
    // SUBMODEL_AFTER_GROUP.
    static CProductSubModel SubModel(int32_t subModelId, int32_t productId, int32_t flags = 0, int32_t locId = 0) {
        CProductSubModel sub;
        sub.m_nSubModId = subModelId;
        sub.m_nProdId = productId;
        sub.m_nVersion = 1;
        sub.m_nFlags = flags;
        sub.m_nLocId = locId;
        return sub;
    }
    // Lists the ids in stored order, so one comparison checks both which properties are there and
    // where they went.
    static std::vector<int32_t> PropertyIds(const CProduct& product) {
        std::vector<int32_t> ids;
        for (const CProperty* p : product.m_properties) ids.push_back(p->m_nPropertyId);
        return ids;
    }
    // Does for rule lists what PropertyIds does for properties. The cast gives one vector type
    // whatever integer type the rule class uses for its id.
    template <class T>
    static std::vector<int32_t> RuleIds(const CTypedPtrArray<T>& rules) {
        std::vector<int32_t> ids;
        for (const T* r : rules) ids.push_back(int32_t(r->m_nRuleId));
        return ids;
    }
    std::unique_ptr<CProductSpecSet> m_store;
    CProduct* m_product = nullptr;
};

// A merged id carries the sub-model id in its high 16 bits: id 5 becomes 65536 + 5 = 65541 for
// sub-model 1 and 131072 + 5 = 131077 for sub-model 2.
TEST_F(ProductMergeTest, TwoSubModelsTagTheirPropertiesApart) {
    // Both sources use the same property, group, message and image ids, so only the tag can keep
    // them apart after the merge.
    for (int32_t id : {200, 300}) {
        CProduct* source = AddProduct(id, 1);
        CProperty* speed = AddProperty(*source, 5, 3);
        speed->m_nMsgId = 4;
        auto* option = new CPropertyOption;
        option->m_nImageId = 6;
        speed->m_options.Add(option);
        speed->m_options.Add(new CPropertyOption);
        AddProperty(*source, SYSPROP_STATUS);  // built-in: never merged
    }
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200), true));
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(2, 300), true));
    // Just two ids are expected although each source has two properties, as the built-in status
    // property stays behind.
    EXPECT_EQ(PropertyIds(*m_product), (std::vector<int32_t>{65541, 131077}));
    const CProperty& first = *m_product->m_properties[0];
    // The merged copy belongs to the target, so it shows product 100 version 2 and not 200 version
    // 1.
    EXPECT_EQ(first.m_nProductId, 100);
    EXPECT_EQ(first.m_nModelVer, 2);
    // The ids a property refers to are tagged in the same way as its own: group 3 gives 65539,
    // message 4 gives 65540 and option image 6 gives 65542. References inside the merged set
    // therefore still match.
    EXPECT_EQ(first.m_nGroupId, 65539);
    EXPECT_EQ(first.m_nMsgId, 65540);
    EXPECT_EQ(first.m_options[0]->m_nImageId, 65542);
    EXPECT_EQ(first.m_options[1]->m_nImageId, 0);  // 0 stays 0
    // The property's own image id was not set in the source, so it too must remain 0 and not turn
    // into 65536.
    EXPECT_EQ(first.m_nImageId, 0);
    // Group 3 under sub-model 2 is 131072 + 3, so the two merged groups do not run together.
    EXPECT_EQ(m_product->m_properties[1]->m_nGroupId, 131075);
    // The source keeps its own.
    EXPECT_EQ(m_store->GetProduct(200, 1)->m_properties[0]->m_nPropertyId, 5);
}

// Merges the same source under each placement flag and checks three things: the position, whether
// the group is replaced or tagged, and whether the properties are hidden.
TEST_F(ProductMergeTest, PropertyPlacementByFlags) {
    CProduct* source = AddProduct(200, 1);
    // Group 9 does not occur in the target. A merged property showing group 3 has therefore taken
    // it from its anchor, while 65536 + 9 = 65545 means that it kept its own.
    AddProperty(*source, 5, 9);
    AddProperty(*source, 6, 9);

    // Restores the four target properties before each case, since a merge changes the list. Group
    // 3 is split around property 2 of group 7, and only property 1 has a label and a sequence,
    // which lets the checks tell which property served as anchor.
    auto reset = [&] {
        m_product->m_properties.RemoveAll();
        CProperty* a = AddProperty(*m_product, 1, 3);
        a->m_strGroupLabel = L"Main";
        a->m_nGroupSequence = 4;
        AddProperty(*m_product, 2, 7);
        AddProperty(*m_product, 3, 3);
        AddProperty(*m_product, SYSPROP_MOUNTING, 3);
    };
    // 0x2 with a known LOCID: behind that property, in the anchor's group.
    reset();
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200, SUBMODEL_AFTER_PROPERTY, 1), true));
    // Property 1 is the anchor. Both merged properties follow it directly and keep their source
    // order, with 5 ahead of 6.
    EXPECT_EQ(PropertyIds(*m_product), (std::vector<int32_t>{1, 65541, 65542, 2, 3, SYSPROP_MOUNTING}));
    EXPECT_EQ(m_product->m_properties[1]->m_nGroupId, 3);
    // The label and the sequence come from the anchor along with the group id. They are checked on
    // different merged properties to show that both receive them.
    EXPECT_EQ(m_product->m_properties[1]->m_strGroupLabel, L"Main");
    EXPECT_EQ(m_product->m_properties[2]->m_nGroupSequence, 4);
    EXPECT_EQ(m_product->m_properties[1]->m_dwPropFlagsDef & PROPFLAG_HIDDEN, 0u);

    // 0x2 with an unknown LOCID: appended, with their own tagged groups.
    reset();
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200, SUBMODEL_AFTER_PROPERTY, 99), true));
    EXPECT_EQ(PropertyIds(*m_product), (std::vector<int32_t>{1, 2, 3, SYSPROP_MOUNTING, 65541, 65542}));
    EXPECT_EQ(m_product->m_properties[4]->m_nGroupId, 65545);

    // 0x4: behind the last property that is not built in, hidden, in its group.
    reset();
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200, SUBMODEL_AFTER_LAST_HIDDEN), true));
    // The anchor is property 3, not the last entry, because SYSPROP_MOUNTING is built in. The
    // merged ones end up in front of it.
    EXPECT_EQ(PropertyIds(*m_product), (std::vector<int32_t>{1, 2, 3, 65541, 65542, SYSPROP_MOUNTING}));
    EXPECT_EQ(m_product->m_properties[3]->m_nGroupId, 3);
    EXPECT_NE(m_product->m_properties[3]->m_dwPropFlagsDef & PROPFLAG_HIDDEN, 0u);
    EXPECT_NE(m_product->m_properties[4]->m_dwPropFlagsDef & PROPFLAG_HIDDEN, 0u);

    // 0x1: behind the last property of group LOCID, keeping their own groups.
    reset();
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200, SUBMODEL_AFTER_GROUP, 7), true));
    // Property 2 is the only one in group 7, so the insertion point is right behind it.
    EXPECT_EQ(PropertyIds(*m_product), (std::vector<int32_t>{1, 2, 65541, 65542, 3, SYSPROP_MOUNTING}));
    // Here the group only decides the place. The merged property keeps its tagged group 65545 and
    // does not join group 7.
    EXPECT_EQ(m_product->m_properties[2]->m_nGroupId, 65545);
    // ... and appended when no property has that group.
    reset();
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200, SUBMODEL_AFTER_GROUP, 8), true));
    EXPECT_EQ(PropertyIds(*m_product), (std::vector<int32_t>{1, 2, 3, SYSPROP_MOUNTING, 65541, 65542}));

    // Without properties asked, none are merged.
    reset();
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200), false));
    // The count is that of the properties reset put there. The call still succeeds, since leaving
    // out properties is a choice and not a refusal.
    EXPECT_EQ(m_product->m_properties.GetSize(), 4);
}

// A sub-model's rules are inserted before the first of the product's own rules whose condition
// names one of that sub-model's properties. The owner is read from the high 16 bits: 65541 belongs
// to sub-model 1, 131077 to sub-model 2.
TEST_F(ProductMergeTest, InterPropertyRulesGoBeforeTheFirstReferringRule) {
    CProduct* source = AddProduct(200, 1);
    for (int32_t id : {1, 2}) {
        auto* rule = new CInterPropertyRule;
        rule->m_nRuleId = id;
        // The source condition uses the untagged id 5, which lets the test see that a merge tags
        // rule ids but leaves condition texts alone.
        rule->m_strCondition = L"$PROP5$>1";
        source->m_interPropertyRules.Add(rule);
    }
    auto own = [&](int32_t id, const wchar_t* condition) {
        auto* rule = new CInterPropertyRule;
        rule->m_nRuleId = id;
        rule->m_strCondition = condition;
        m_product->m_interPropertyRules.Add(rule);
    };
    // Names property 5 without a tag, so it does not refer to sub-model 1 and is passed over.
    own(10, L"$PROP5$>1");
    // The condition would match, but the rule's own id has a tag (0x20001 is rule 1 of sub-model
    // 2), so it is not one of the product's own rules.
    own(0x20001, L"$PROP65541$>1");      // merged earlier: no insertion point
    own(11, L"$PROP131077$>1");         // another sub-model
    // The PROPC form counts as a reference just like PROP, which makes this the insertion point.
    // Rule 13 also refers to sub-model 1 but comes too late to matter.
    own(12, L"$PROPC65541$==$OPT3$");   // refers to sub-model 1
    own(13, L"$PROP65541$>0");
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200), true));
    // The source rules 1 and 2 become 65537 and 65538 and keep their order, directly ahead of rule
    // 12.
    EXPECT_EQ(RuleIds(m_product->m_interPropertyRules),
              (std::vector<int32_t>{10, 0x20001, 11, 65537, 65538, 12, 13}));
    // Merged texts stay as they were.
    EXPECT_EQ(m_product->m_interPropertyRules[3]->m_strCondition, L"$PROP5$>1");

    // Without a referring rule they are appended.
    m_product->m_interPropertyRules.RemoveAll();
    // A reference needs its closing sign to be recognised. This text names 65541 but does not
    // count, so the merged rules go to the end.
    own(14, L"$PROP65541");  // no closing '$'
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200), true));
    EXPECT_EQ(RuleIds(m_product->m_interPropertyRules), (std::vector<int32_t>{14, 65537, 65538}));
}

// Only source rules whose bits and flags equal the two expected values exactly are merged. Each
// goes to the front of the list, so the last one merged comes first.
TEST_F(ProductMergeTest, SubModelForwardRulesGoToTheFrontInReverseOrder) {
    CProduct* source = AddProduct(200, 1);
    auto add = [&](CProduct& product, int32_t id, uint32_t bits, uint32_t flags) {
        auto* rule = new CForwardOnlyRule;
        rule->m_nRuleId = id;
        rule->m_dwBitField = bits;
        rule->m_dwFlags = flags;
        rule->m_strCondition = L"c";
        rule->m_nChngConn = 11;
        // Label and height are set only to show that they do not travel. The merged rule takes
        // over the condition, the connector change, the bits and the flags, and the rest stays at
        // its default.
        rule->m_strLabel = L"not taken";
        rule->m_fHeight = 2;
        product.m_forwardRules.Add(rule);
    };
    add(*m_product, 50, 0x1, 0);
    add(*source, 1, FORWARDBIT_SUBMODEL_MERGED, FORWARDFLAG_FLAGGED_PORTS);  // A
    add(*source, 2, FORWARDBIT_SUBMODEL_MERGED, FORWARDFLAG_FLAGGED_PORTS);  // B
    // One extra bit here, and one extra flag in the next rule, are enough to keep a rule out. The
    // test is for equality, not for the bits being present.
    add(*source, 3, FORWARDBIT_SUBMODEL_MERGED | 0x1, FORWARDFLAG_FLAGGED_PORTS);
    add(*source, 4, FORWARDBIT_SUBMODEL_MERGED, FORWARDFLAG_FLAGGED_PORTS | 0x10);
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200), true));
    // Rule 1 is put in front of 50, then rule 2 in front of rule 1, giving 65538, 65537, 50.
    EXPECT_EQ(RuleIds(m_product->m_forwardRules), (std::vector<int32_t>{65538, 65537, 50}));
    const CForwardOnlyRule& b = *m_product->m_forwardRules[0];
    EXPECT_EQ(b.m_strCondition, L"c");
    EXPECT_EQ(b.m_nChngConn, 11);
    EXPECT_EQ(b.m_dwBitField, FORWARDBIT_SUBMODEL_MERGED);
    EXPECT_EQ(b.m_dwFlags, FORWARDFLAG_FLAGGED_PORTS);
    EXPECT_TRUE(b.m_strLabel.IsEmpty());
    EXPECT_FLOAT_EQ(b.m_fHeight, 0.f);
}

// A placeholder is a sub-part whose flag is set and whose part id holds a sub-model id. Merged
// sub-parts go right behind the placeholder of their sub-model.
TEST_F(ProductMergeTest, SubPartsFollowTheirPlaceholder) {
    CProduct* source = AddProduct(200, 1);
    for (int32_t part : {71, 72}) {
        auto* sub = new CProductSubPart;
        sub->m_nPartId = part;
        auto* rule = new CProductSubPartRule;
        // Both parts carry rule id 3, so the tagged id can be checked on rules nested inside a
        // sub-part.
        rule->m_nRuleId = 3;
        sub->m_rules.Add(rule);
        source->m_subParts.Add(sub);
    }
    auto own = [&](int32_t part, uint32_t flags) {
        auto* sub = new CProductSubPart;
        sub->m_nPartId = part;
        sub->m_dwFlags = flags;
        m_product->m_subParts.Add(sub);
    };
    own(60, 0);
    own(2, SUBPART_FLAG_SUBMODEL_PLACEHOLDER);  // stands for sub-model 2, not 1
    own(1, SUBPART_FLAG_SUBMODEL_PLACEHOLDER);
    own(61, 0);
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200), true));
    std::vector<int32_t> parts;
    for (const CProductSubPart* sub : m_product->m_subParts) parts.push_back(sub->m_nPartId);
    // The placeholder with part id 1 stays in the list, followed by 71 and 72. Part ids are not
    // tagged, as they name catalog parts; the sub-model is recorded in a field of its own.
    EXPECT_EQ(parts, (std::vector<int32_t>{60, 2, 1, 71, 72, 61}));
    EXPECT_EQ(m_product->m_subParts[3]->m_nSubModelId, 1);
    // Rules inside a merged sub-part are tagged too: 65536 + 3 = 65539.
    EXPECT_EQ(m_product->m_subParts[3]->m_rules[0]->m_nRuleId, 65539);
    EXPECT_EQ(m_product->m_subParts[0]->m_nSubModelId, 0);
    // A sub-model without a placeholder appends.
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(3, 200), true));
    // Six sub-parts were there and two more are appended. The same source product may be merged
    // again under another sub-model id.
    EXPECT_EQ(m_product->m_subParts.GetSize(), 8);
    EXPECT_EQ(m_product->m_subParts[7]->m_nSubModelId, 3);
}

TEST_F(ProductMergeTest, MetaRulesRetargetedAndModelFlags) {
    CProduct* source = AddProduct(200, 1);
    // All bits are set in the source so that any bit carried over would show. The target should
    // keep its 0x2 and gain only the mark for merged products.
    source->m_dwModFlag = 0xFFFFFFFFu;
    m_product->m_dwModFlag = 0x2;
    auto* rule = new CMetaRule;
    rule->m_nRuleId = 5;
    rule->m_dwFlags = 0x20000;
    rule->m_audiences.Add(new CMetaAudience);
    // The three places separate the cases: actions at 0x4 and 0x10 are rewritten for the target,
    // the one at 0x1 is not.
    for (uint32_t where : {0x4u, 0x1u, 0x10u}) {
        auto* action = new CMetaAction;
        action->m_dwWhere = where;
        // Item 1 is the source product's id, which a merge replaces with the target's. Item 2 is
        // an id that gets the tag, 65536 + 7 = 65543, and item 3 is copied unchanged.
        action->m_nItem1 = 200;
        action->m_nItem2 = 7;
        action->m_nItem3 = 8;
        rule->m_actions.Add(action);
        // Called for each action so that the rule's masks cover them; the merged rule is later
        // expected to have the same place mask.
        rule->MergeActionMasks(*action);
    }
    source->m_metaRules.Add(rule);
    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200), true));
    EXPECT_EQ(m_product->m_dwModFlag, 0x2u | MODFLAG_FROM_SUBMODEL);
    ASSERT_EQ(m_product->m_metaRules.GetSize(), 1);
    const CMetaRule& merged = *m_product->m_metaRules[0];
    EXPECT_EQ(merged.m_nRuleId, 65541u);
    // The merge adds a flag to the rule's own flags and does not replace them.
    EXPECT_EQ(merged.m_dwFlags, 0x20000u | METARULE_WITH_RULE_ID);
    EXPECT_EQ(merged.m_audiences.GetSize(), 1);
    ASSERT_EQ(merged.m_actions.GetSize(), 3);
    EXPECT_EQ(merged.m_actions[0]->m_nItem1, 100);
    EXPECT_EQ(merged.m_actions[0]->m_nItem2, 65543);
    EXPECT_EQ(merged.m_actions[0]->m_nItem3, 8);
    EXPECT_EQ(merged.m_actions[1]->m_nItem1, 200);  // WHERE 0x1 is left alone
    EXPECT_EQ(merged.m_actions[1]->m_nItem2, 7);
    EXPECT_EQ(merged.m_actions[2]->m_nItem1, 100);
    EXPECT_EQ(merged.m_dwPlaceMask, rule->m_dwPlaceMask);
    // The source's action still names product 200, so the merge rewrote a copy and the source can
    // be merged elsewhere.
    EXPECT_EQ(rule->m_actions[0]->m_nItem1, 200);
}

// Fills one element into each list of the source. The first part of the lists is expected in the
// target with tagged ids, the second part is expected to stay empty there.
TEST_F(ProductMergeTest, OtherListsAreTaggedAndAppended) {
    CProduct* source = AddProduct(200, 1);
    auto* env = new CEnvironmentRule;
    env->m_nRuleId = 1;
    env->m_strCondition = L"c";
    env->m_strEffect = L"e";
    env->m_nFlags = 3;
    source->m_environmentRules.Add(env);
    auto* child = new CProductChild;
    child->m_nChildProdId = 900;
    source->m_children.Add(child);
    auto* tree = new CConfigurationTree;
    tree->m_nTreeId = 2;
    // The nodes of a tree hold ids as well, so they have to be tagged together with the tree id: 5
    // and 6 become 65541 and 65542.
    tree->m_nodes = {5, 6};
    tree->m_bValueMode = 1;
    source->m_configTrees.Add(tree);
    auto* forrev = new CForwardReverseRule;
    forrev->m_nRuleId = 3;
    forrev->m_strDynEffect = L"d";
    source->m_forwardReverseRules.Add(forrev);
    auto* message = new CMessage;
    message->m_nMsgId = 4;
    source->m_messages.Add(message);
    auto* image = new CQuorvelImage;
    image->m_nImageId = 5;
    image->m_natImage.SetData("ab", 2);
    source->m_images.Add(image);
    // Spares and accessories follow the same rules, so one loop fills both and a second one below
    // checks both.
    for (CTypedPtrArray<CProductAddon>* list : {&source->m_spares, &source->m_accessories}) {
        auto* addon = new CProductAddon;
        addon->m_nGroupId = 6;
        addon->m_nPartId = 501;
        addon->m_nProductId = 200;
        addon->m_nModelVer = 1;
        list->Add(addon);
    }
    auto* document = new CProductDocument;
    document->m_nDocumentId = 7;
    source->m_documents.Add(document);
    auto* migration = new CMigrationRule;
    migration->m_nRuleId = 8;
    source->m_migrationRules.Add(migration);
    // Not merged.
    source->m_ports.Add(new CPort);
    source->m_chassisViews.Add(new CChassisView);
    source->m_subModels.Add(new CProductSubModel);
    source->m_consumables.Add(new CConsumable);
    source->m_selectorEntries.Add(new CSelectorEntry);
    source->m_attributeRules.Add(new CAttributeRule);
    source->m_partNumberRules.Add(new CPartNumberRule);
    source->m_propertyGroups.Add(new CPropertyGroup);
    source->m_portTypes.Add(new CProductPortType);
    source->m_portGroups.Add(new CProductPortGroup);
    source->m_appProtocols.Add(new CApplicationProtocol);

    ASSERT_TRUE(m_product->MergeSubModel(SubModel(1, 200), true));
    ASSERT_EQ(m_product->m_environmentRules.GetSize(), 1);
    EXPECT_EQ(m_product->m_environmentRules[0]->m_nRuleId, 65537);
    EXPECT_EQ(m_product->m_environmentRules[0]->m_strEffect, L"e");
    EXPECT_EQ(m_product->m_environmentRules[0]->m_nFlags, 3);
    ASSERT_EQ(m_product->m_children.GetSize(), 1);
    // A child is not tagged by id. It records the sub-model it came from, and its child product id
    // 900 still names the same product.
    EXPECT_EQ(m_product->m_children[0]->m_nSubModelId, 1);
    EXPECT_EQ(m_product->m_children[0]->m_nChildProdId, 900);
    ASSERT_EQ(m_product->m_configTrees.GetSize(), 1);
    EXPECT_EQ(m_product->m_configTrees[0]->m_nTreeId, 65538);
    EXPECT_EQ(m_product->m_configTrees[0]->m_nodes, (std::vector<int32_t>{65541, 65542}));
    EXPECT_EQ(m_product->m_configTrees[0]->m_bValueMode, 1);
    EXPECT_EQ(m_product->m_forwardReverseRules[0]->m_nRuleId, 65539);
    EXPECT_EQ(m_product->m_forwardReverseRules[0]->m_strDynEffect, L"d");
    EXPECT_EQ(m_product->m_messages[0]->m_nMsgId, 65540);
    EXPECT_EQ(m_product->m_images[0]->m_nImageId, 65541);
    EXPECT_EQ(m_product->m_images[0]->m_natImage.GetSize(), 2u);
    for (CTypedPtrArray<CProductAddon>* list : {&m_product->m_spares, &m_product->m_accessories}) {
        ASSERT_EQ(list->GetSize(), 1);
        // The group is tagged, 65536 + 6, and product id and version become those of the target.
        // The part id 501 stays, as it refers to a catalog part.
        EXPECT_EQ((*list)[0]->m_nGroupId, 65542);
        EXPECT_EQ((*list)[0]->m_nProductId, 100);
        EXPECT_EQ((*list)[0]->m_nModelVer, 2);
        EXPECT_EQ((*list)[0]->m_nPartId, 501);
    }
    EXPECT_EQ(m_product->m_documents[0]->m_nDocumentId, 65543u);
    EXPECT_EQ(m_product->m_migrationRules[0]->m_nRuleId, 65544);
    EXPECT_TRUE(m_product->m_ports.IsEmpty());
    EXPECT_TRUE(m_product->m_chassisViews.IsEmpty());
    EXPECT_TRUE(m_product->m_subModels.IsEmpty());
    EXPECT_TRUE(m_product->m_consumables.IsEmpty());
    EXPECT_TRUE(m_product->m_selectorEntries.IsEmpty());
    EXPECT_TRUE(m_product->m_attributeRules.IsEmpty());
    EXPECT_TRUE(m_product->m_partNumberRules.IsEmpty());
    EXPECT_TRUE(m_product->m_propertyGroups.IsEmpty());
    EXPECT_TRUE(m_product->m_portTypes.IsEmpty());
    EXPECT_TRUE(m_product->m_portGroups.IsEmpty());
    EXPECT_TRUE(m_product->m_appProtocols.IsEmpty());
}

// A refused merge must leave the target as it was. The product is given a property, rules, a
// sub-part and a flag beforehand, so a change made before the refusal would show in the checks.
TEST_F(ProductMergeTest, MissingOrSelfReferringSubModelChangesNothing) {
    // Must exist before the first merge, because the message about the missing product comes up
    // during that call.
    testsupport::MessageBoxRecorder boxes;
    AddProperty(*m_product, 5);
    m_product->m_dwModFlag = 0x1;
    auto* rule = new CForwardOnlyRule;
    rule->m_dwBitField = FORWARDBIT_SUBMODEL_MERGED;
    rule->m_dwFlags = FORWARDFLAG_FLAGGED_PORTS;
    m_product->m_forwardRules.Add(rule);
    auto* env = new CEnvironmentRule;
    m_product->m_environmentRules.Add(env);
    auto* placeholder = new CProductSubPart;
    // This is the placeholder for sub-model 1, the one the refused merges name, so it would be the
    // place for any sub-parts inserted by mistake.
    placeholder->m_nPartId = 1;
    placeholder->m_dwFlags = SUBPART_FLAG_SUBMODEL_PLACEHOLDER;
    m_product->m_subParts.Add(placeholder);
    m_product->m_dwModFlag = 0x1;
    // The sub-model's product is not in the store.
    EXPECT_FALSE(m_product->MergeSubModel(SubModel(1, 999), true));
    // The sub-model names the product itself (as the loader sees it before completion).
    CProductSubModel self = SubModel(1, 100);
    // The helper sets version 1, but product 100 exists only at version 2. Without this line the
    // request would name a missing product and not the target itself.
    self.m_nVersion = 2;
    EXPECT_FALSE(m_product->MergeSubModel(self, true));
    EXPECT_EQ(m_product->m_properties.GetSize(), 1);
    EXPECT_EQ(m_product->m_properties[0]->m_nPropertyId, 5);
    EXPECT_EQ(m_product->m_forwardRules.GetSize(), 1);
    EXPECT_EQ(m_product->m_environmentRules.GetSize(), 1);
    EXPECT_EQ(m_product->m_subParts.GetSize(), 1);
    // Both the old flag and the absence of the merge mark are covered by this exact comparison.
    EXPECT_EQ(m_product->m_dwModFlag, 0x1u);
    // The store's loader reports the missing product once.
    EXPECT_NE(boxes.TakeOne().text.Find(L"(ID: 999v1)"), -1);
    // Without a store there is nothing to merge.
    theApp.m_pProductSpecSet = nullptr;
    // m_store still owns the store, so clearing the global pointer loses nothing and TearDown
    // frees it as usual.
    EXPECT_FALSE(m_product->MergeSubModel(SubModel(1, 999), true));
}

}  // namespace
