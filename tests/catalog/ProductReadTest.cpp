// A product file read block by block with the record readers: every list of
// the product holds its records with their fields.

#include <gtest/gtest.h>

#include <cstring>

#include "catalog/Product.h"
#include "catalog/ProductFileUtil.h"
#include "catalog/RecordFileUtil.h"
#include "rules/AttributeRule.h"
#include "rules/Consumable.h"
#include "rules/EnvironmentRule.h"
#include "rules/ForwardReverseRule.h"
#include "rules/InterPropertyRule.h"
#include "rules/MetaRule.h"
#include "rules/PartNumberRule.h"
#include "rules/ProductSubPartRule.h"
#include "support/Support.h"

namespace {

// Reads one product from a fixture file into m_blocks and compares the resulting objects with
// known values. Google Test builds a new fixture object for each test, so SetUp reads the file
// again and no test sees another's changes. m_product is borrowed from m_blocks.products and stays
// usable as long as m_blocks does. The tests split the product by area: its own fields, chassis
// views, ports, sub-parts, images, add-ons and rules. Where a list is indexed after a fatal size
// check, a short list ends the test before the element is touched.
class ProductFixtureTest : public testsupport::AppFixture {
protected:
    void SetUp() override {
        // Overriding SetUp replaces the base version, so the application set-up has to be called
        // explicitly, before the file is opened.
        AppFixture::SetUp();
        auto file = recordfile::OpenFixture("catalog/prod_fixture.mod", FILE_TYPE_PRODUCT);
        productfile::ReadProductBlocks(*file, m_blocks);
        // A fatal failure in SetUp keeps Google Test from running the test body, so the tests can
        // dereference m_product without a null check.
        ASSERT_EQ(m_blocks.products.GetSize(), 1);
        m_product = m_blocks.products[0];
    }
    productfile::ProductBlocks m_blocks;
    CProduct* m_product = nullptr;
};

TEST_F(ProductFixtureTest, ProductFieldsPartAndContainer) {
    const CProduct& p = *m_product;
    EXPECT_EQ(p.m_nProductId, 2097153);
    EXPECT_EQ(p.m_nModelVer, 2);
    EXPECT_EQ(p.m_nBaseProdId, 2097100);
    EXPECT_EQ(p.m_nBaseModVer, 1);
    // The dates are only required to be set; no exact time value is pinned here.
    EXPECT_NE(p.m_tDateBegin, 0);
    EXPECT_EQ(p.m_strBVLabel, L"SW24 block");
    EXPECT_EQ(p.m_strSVLabel, L"SW24 rack");
    EXPECT_EQ(p.m_strVerLabel, L"Rev B");
    EXPECT_EQ(p.m_strKeywords, L"switch gigabit");
    EXPECT_EQ(p.m_strFilters, L"F1");
    // Values such as 0.44 have no exact binary form, so the floating-point macros allow a few
    // units in the last place. The double or float variant follows the precision expected of the
    // field.
    EXPECT_DOUBLE_EQ(p.m_fWidth, 0.44);
    EXPECT_DOUBLE_EQ(p.m_fDepth, 0.3);
    EXPECT_FLOAT_EQ(p.m_fProdWeightInstall, 5.5f);
    EXPECT_FLOAT_EQ(p.m_fProdWeightShip, 6.25f);
    EXPECT_FLOAT_EQ(p.m_fPowerCons, 120.5f);
    EXPECT_DOUBLE_EQ(p.m_fBuffBelow, 0.02);
    EXPECT_EQ(p.m_dwModFlag, 0x10000u);
    EXPECT_EQ(p.m_dwProdFlag, 1u);
    EXPECT_EQ(p.m_nMassUnit, 303);
    EXPECT_EQ(p.m_dwAirflow, 66u);
    EXPECT_NE(p.m_tProdModDate, 0);
    // Part fields given directly and in the nested PART block.
    EXPECT_EQ(p.m_nPartId, 77);
    EXPECT_EQ(p.m_strLabel, L"Switch 24");
    EXPECT_EQ(p.m_strPartNumber, L"SW-24");
    EXPECT_EQ(p.m_nMTBF, 100000);
    EXPECT_DOUBLE_EQ(p.m_fPartHeight, 0.05);
    EXPECT_DOUBLE_EQ(p.m_fPartWidth, 0.45);
    EXPECT_DOUBLE_EQ(p.m_fPartDepth, 0.31);
    // Container fields, directly and in CONTAINER.
    EXPECT_FLOAT_EQ(p.m_fTrimLeft, 0.5f);
    EXPECT_FLOAT_EQ(p.m_fTrimRight, 0.25f);
    EXPECT_EQ(p.m_nNumShelve, 2);
    EXPECT_EQ(p.m_nMountType, 1);
    EXPECT_EQ(p.m_nEnclType, 4);
    EXPECT_FLOAT_EQ(p.m_fVertUnit, 0.04445f);
    EXPECT_EQ(p.m_bAccepted, 0);
    // The run-time class is the part's.
    EXPECT_STREQ(p.GetRuntimeClass()->m_lpszClassName, "CPart");
}

// The nested view brings its own height (0.9) and width (0.8). If the reader took them for product
// fields, m_fHeight would no longer be 0.0445, and the width of 0.44 checked in the previous test
// would be lost too.
TEST_F(ProductFixtureTest, ChassisViewNestedInProductKeepsProductHeight) {
    EXPECT_DOUBLE_EQ(m_product->m_fHeight, 0.0445);
    // Index 0 is the view nested in the product; indexes 1 and 2 are used by the view checks
    // further down. The order of the array therefore matters to several tests.
    ASSERT_EQ(m_product->m_chassisViews.GetSize(), 3);
    const CChassisView& nested = *m_product->m_chassisViews[0];
    EXPECT_EQ(nested.m_nChassisId, 5);
    EXPECT_DOUBLE_EQ(nested.m_fHeight, 0.9);
    EXPECT_DOUBLE_EQ(nested.m_fWidth, 0.8);
    EXPECT_EQ(nested.m_items.GetSize(), 1);
}

TEST_F(ProductFixtureTest, PropertiesGroupsAndPorts) {
    ASSERT_EQ(m_product->m_properties.GetSize(), 1);
    const CProperty& speed = *m_product->m_properties[0];
    EXPECT_EQ(speed.m_nPropertyId, 5);
    EXPECT_EQ(speed.m_options.GetSize(), 2);
    EXPECT_EQ(speed.m_strCode, L"1");
    ASSERT_EQ(m_product->m_propertyGroups.GetSize(), 1);
    EXPECT_EQ(m_product->m_propertyGroups[0]->m_strLabel, L"Ports");

    ASSERT_EQ(m_product->m_ports.GetSize(), 1);
    const CPort& port = *m_product->m_ports[0];
    EXPECT_EQ(port.m_nProductId, 2097153);
    EXPECT_EQ(port.m_nPortId, 1);
    EXPECT_EQ(port.m_nTypeId, 2);
    EXPECT_EQ(port.m_nGroupId, 3);
    EXPECT_EQ(port.m_strLabel, L"Gi");
    EXPECT_EQ(port.m_strTooltip, L"Gigabit port");
    EXPECT_EQ(port.m_nDirCode, 1);
    EXPECT_EQ(port.m_dwFlags, 64u);
    EXPECT_EQ(port.m_nUsePref, 1);
    EXPECT_DOUBLE_EQ(port.m_fCableLength, 2.5);
    EXPECT_EQ(port.m_nPassId, 4);
    EXPECT_EQ(port.m_nPortNum, 1);
    EXPECT_EQ(port.m_nMasterId, 6);
    EXPECT_EQ(port.m_nSequence, 7);
    ASSERT_EQ(port.m_properties.GetSize(), 1);
    // Property 9 belongs to the port. The product's own list still holds one entry, property 5,
    // which shows that a nested property goes to the object that encloses it.
    EXPECT_EQ(port.m_properties[0]->m_nPropertyId, 9);

    ASSERT_EQ(port.m_traffic.GetSize(), 2);
    const CPortTraffic& old = *port.m_traffic[0];  // older tag names
    EXPECT_EQ(old.m_nTrafficId, 3);
    EXPECT_EQ(old.m_nPortSig, 3301);
    EXPECT_EQ(old.m_nPayload, 3101);
    EXPECT_EQ(old.m_nProtocol, 3201);
    EXPECT_EQ(old.m_nDirCode, 2);
    EXPECT_EQ(old.m_strCondition, L"$TRUE$");
    EXPECT_EQ(old.m_strEffect, L"x");
    EXPECT_EQ(old.m_strInstructions, L"Plug in");
    EXPECT_EQ(old.m_nReqPartId, 55);
    EXPECT_DOUBLE_EQ(old.m_fReqPartQty, 1.5);
    EXPECT_EQ(old.m_nFlags, 4);
    // The second record gives its own id and signal, 4 and 3302, so the two traffic records are
    // kept apart and in order.
    EXPECT_EQ(port.m_traffic[1]->m_nTrafficId, 4);
    EXPECT_EQ(port.m_traffic[1]->m_nPortSig, 3302);

    ASSERT_EQ(port.m_connectors.GetSize(), 1);
    const CPortConnector& c = *port.m_connectors[0];
    EXPECT_EQ(c.m_nPortConId, 1);
    EXPECT_EQ(c.m_nConnectorId, 11);
    EXPECT_EQ(c.m_nGender, 2);
    EXPECT_EQ(c.m_strLabel, L"RJ45");
    EXPECT_EQ(c.m_strPinLabel, L"8P8C");
    EXPECT_EQ(c.m_nDirCode, 1);
    EXPECT_EQ(c.m_dwFlags, 3u);
    ASSERT_EQ(port.m_xrefs.GetSize(), 1);
    // The cross-reference ties two records of this port by id: traffic 3 is m_traffic[0] and
    // connector 1 is m_connectors[0], both checked above.
    EXPECT_EQ(port.m_xrefs[0]->m_nTraffic, 3);
    EXPECT_EQ(port.m_xrefs[0]->m_nPortConId, 1);
    // The class name is a plain C string, so EXPECT_STREQ is needed; EXPECT_EQ would compare the
    // addresses.
    EXPECT_STREQ(port.m_xrefs[0]->GetRuntimeClass()->m_lpszClassName, "CTrafficConnector");
}

TEST_F(ProductFixtureTest, ChildrenSubModelsSubPartsAndViews) {
    ASSERT_EQ(m_product->m_children.GetSize(), 1);
    EXPECT_EQ(m_product->m_children[0]->m_nChildProdId, 900);
    EXPECT_EQ(m_product->m_children[0]->m_nQuantity, 2);
    ASSERT_EQ(m_product->m_subModels.GetSize(), 1);
    const CProductSubModel& sub = *m_product->m_subModels[0];
    EXPECT_EQ(sub.m_nSubModId, 1);
    EXPECT_EQ(sub.m_nProdId, 2097160);
    EXPECT_EQ(sub.m_nLocId, 3);
    EXPECT_EQ(sub.m_strExtLabel, L"Fan");

    ASSERT_EQ(m_product->m_subParts.GetSize(), 1);
    const CProductSubPart& part = *m_product->m_subParts[0];
    EXPECT_EQ(part.m_nPartId, 88);
    ASSERT_EQ(part.m_rules.GetSize(), 1);  // the RULES block's SUBPARTRULE
    EXPECT_EQ(part.m_rules[0]->m_nRuleId, 17);
    EXPECT_EQ(part.m_rules[0]->m_strEffect, L"se");

    const CChassisView& front = *m_product->m_chassisViews[1];
    EXPECT_EQ(front.m_nChassisId, 1);
    EXPECT_EQ(front.m_strLabel, L"Front");
    // A negative spacing has to survive reading with its sign.
    EXPECT_DOUBLE_EQ(front.m_fSpaceL, -0.01);
    EXPECT_EQ(front.m_dwFlags, 13u);
    ASSERT_EQ(front.m_items.GetSize(), 2);
    const CDrawItem& chassis = *front.m_items[0];
    EXPECT_EQ(chassis.m_strLabel, L"Chassis");
    // Sub-items hang below their item and are not counted in the view: front.m_items has two
    // entries, and the first of them has two more of its own.
    ASSERT_EQ(chassis.m_subItems.GetSize(), 2);
    EXPECT_EQ(chassis.m_subItems[0]->m_nElemType, 1);
    EXPECT_EQ(chassis.m_subItems[0]->m_nLinkId, 1);
    EXPECT_EQ(chassis.m_subItems[0]->m_bNested, 1);
    EXPECT_EQ(front.m_items[1]->m_dwFlags, 2048u);

    // The second argument picks the key: false searches by chassis id, true by the alternate key.
    // The third view has chassis id 2 and alternate key 4, so (2, false) and (4, true) both find
    // it while (2, true) finds nothing.
    EXPECT_EQ(m_product->FindChassisView(1, false), &front);
    EXPECT_EQ(m_product->FindChassisView(4, true), m_product->m_chassisViews[2]);
    EXPECT_EQ(m_product->FindChassisView(2, false), m_product->m_chassisViews[2]);
    EXPECT_EQ(m_product->FindChassisView(2, true), nullptr);  // CHASSISID is no alternate key
    // An id that no view has gives a null pointer, so callers must check the result.
    EXPECT_EQ(m_product->FindChassisView(9, false), nullptr);
}

TEST_F(ProductFixtureTest, ImageBytesWithAngleBracketsAndNul) {
    ASSERT_EQ(m_product->m_images.GetSize(), 1);
    const CQuorvelImage& image = *m_product->m_images[0];
    EXPECT_EQ(image.m_nImageId, 3);
    EXPECT_EQ(image.m_nType, 1);
    EXPECT_EQ(image.m_strLabel, L"Front");
    EXPECT_FLOAT_EQ(image.m_fPinLocX, 0.25f);
    EXPECT_FLOAT_EQ(image.m_fPinLocY, 0.75f);
    EXPECT_EQ(image.m_dwUserSize, 0x200010u);
    EXPECT_EQ(image.m_dwTransCol, 255u);
    EXPECT_EQ(image.m_dwFlags, 4u);
    // The data holds zero bytes and tag-like text, so a reader that stops at a zero or looks for
    // the next angle bracket would cut it short. A character that is not a hex digit must follow
    // each \x escape, or the compiler would take it into the number.
    static const char kBytes[] = "\x89PNG\r\n\x1a\n\x00<IMAGE>\x00\x01<\x02/x>";
    // sizeof less one drops only the literal's closing zero and gives 23 bytes; strlen would stop
    // at the first embedded zero, after 8. The size check is fatal because memcmp below reads that
    // many bytes.
    ASSERT_EQ(image.m_natImage.GetSize(), sizeof kBytes - 1);
    EXPECT_EQ(std::memcmp(image.m_natImage.GetData(), kBytes, sizeof kBytes - 1), 0);
}

TEST_F(ProductFixtureTest, AddonsDocumentsMessagesAndPortRecords) {
    ASSERT_EQ(m_product->m_spares.GetSize(), 1);
    ASSERT_EQ(m_product->m_accessories.GetSize(), 1);
    EXPECT_EQ(m_product->m_spares[0]->m_nPartId, 501);
    EXPECT_EQ(m_product->m_accessories[0]->m_strLabel, L"Rack kit");
    ASSERT_EQ(m_product->m_documents.GetSize(), 1);
    EXPECT_EQ(m_product->m_documents[0]->m_strLocation, L"doc/m.pdf");
    ASSERT_EQ(m_product->m_messages.GetSize(), 1);
    EXPECT_EQ(m_product->m_messages[0]->m_strBody, "Body text");
    ASSERT_EQ(m_product->m_appProtocols.GetSize(), 1);
    // This is the same protocol number, 3201, that the port's first traffic record carries in
    // m_nProtocol.
    EXPECT_EQ(m_product->m_appProtocols[0]->m_nProtocolId, 3201);
    ASSERT_EQ(m_product->m_portGroups.GetSize(), 1);
    EXPECT_EQ(m_product->m_portGroups[0]->m_strLabel, L"Uplinks");
    ASSERT_EQ(m_product->m_portTypes.GetSize(), 1);
    EXPECT_EQ(m_product->m_portTypes[0]->m_strLabel, L"Copper");
}

// Each rule kind checked here has a list of its own. A size of exactly 1 shows that the record
// arrived in its list and that no record of another kind was added to it.
TEST_F(ProductFixtureTest, RulesBlockOneRecordOfEveryKind) {
    const CProduct& p = *m_product;
    ASSERT_EQ(p.m_environmentRules.GetSize(), 1);
    EXPECT_EQ(p.m_environmentRules[0]->m_nRuleId, 11);
    EXPECT_EQ(p.m_environmentRules[0]->m_strEffect, L"ee");
    EXPECT_EQ(p.m_environmentRules[0]->m_nFlags, 2);

    ASSERT_EQ(p.m_configTrees.GetSize(), 1);
    const CConfigurationTree& tree = *p.m_configTrees[0];
    EXPECT_EQ(tree.m_nTreeId, 12);
    // The extra parentheses are required: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(tree.m_nodes, (std::vector<int32_t>{5, 9}));
    ASSERT_EQ(tree.m_branches.size(), 2u);
    // The branch text is kept as it stands, with its bars and dollar signs, and is not split into
    // parts.
    EXPECT_EQ(tree.m_branches[1], L"|$2$|$A$|");
    EXPECT_EQ(tree.m_dwFlags, 1u);

    ASSERT_EQ(p.m_interPropertyRules.GetSize(), 1);
    EXPECT_EQ(p.m_interPropertyRules[0]->m_nFlags, 0x30004);

    ASSERT_EQ(p.m_forwardRules.GetSize(), 1);
    const CForwardOnlyRule& f = *p.m_forwardRules[0];
    EXPECT_EQ(f.m_nRuleId, 14);
    EXPECT_EQ(f.m_strLabel, L"fl");
    EXPECT_FLOAT_EQ(f.m_fDepth, 3.5f);
    EXPECT_EQ(f.m_dwAirflow, 66u);
    EXPECT_EQ(f.m_nHpGroup, 3);
    EXPECT_EQ(f.m_nHpType, 2);
    EXPECT_EQ(f.m_strHpEquation, L"1-4,");
    EXPECT_EQ(f.m_nTtcSignal, 3301);
    EXPECT_EQ(f.m_strPortLabel, L"pl");
    EXPECT_EQ(f.m_strPortDesc, L"pd");
    EXPECT_EQ(f.m_strPluginQty, L"2");
    EXPECT_EQ(f.m_nAppProtParam3, 4);
    EXPECT_FLOAT_EQ(f.m_fTrimBk, 0.875f);
    EXPECT_EQ(f.m_nPortPsId, 5);
    EXPECT_DOUBLE_EQ(f.m_fIncLen, 1.25);
    // The two flag words are separate: bit 22 is set in m_dwBitField and bit 16 in m_dwFlags, so a
    // mix-up of the two would show.
    EXPECT_EQ(f.m_dwBitField, 0x400000u);
    EXPECT_EQ(f.m_dwFlags, 0x10000u);

    ASSERT_EQ(p.m_forwardReverseRules.GetSize(), 1);
    EXPECT_EQ(p.m_forwardReverseRules[0]->m_nRestrict, 2);
    EXPECT_FLOAT_EQ(p.m_forwardReverseRules[0]->m_fPosY, 1.5f);
    EXPECT_EQ(p.m_forwardReverseRules[0]->m_strDynEffect, L"de");

    ASSERT_EQ(p.m_attributeRules.GetSize(), 1);
    EXPECT_EQ(p.m_attributeRules[0]->m_nRuleType, 3);
    ASSERT_EQ(p.m_partNumberRules.GetSize(), 1);
    EXPECT_EQ(p.m_partNumberRules[0]->m_nPosition, 2);
    // The leading space is part of the fragment. Trimming text on reading would break this
    // expectation.
    EXPECT_EQ(p.m_partNumberRules[0]->m_strDescFrag, L" extra");

    ASSERT_EQ(p.m_selectorEntries.GetSize(), 1);
    EXPECT_EQ(p.m_selectorEntries[0]->m_values.GetSize(), 2);
    ASSERT_EQ(p.m_consumables.GetSize(), 1);
    EXPECT_EQ(p.m_consumables[0]->m_rules.GetSize(), 2);
    ASSERT_EQ(p.m_metaRules.GetSize(), 1);
    EXPECT_EQ(p.m_metaRules[0]->m_actions.GetSize(), 1);
    ASSERT_EQ(p.m_migrationRules.GetSize(), 1);
    // The extra data stays one string here, separators included.
    EXPECT_EQ(p.m_migrationRules[0]->m_strExtData, L"|7,3:9,4|");

    // Connection rules and issues are collected in m_blocks itself, beside the product and not in
    // one of its lists.
    ASSERT_EQ(m_blocks.connectionRules.GetSize(), 1);
    EXPECT_EQ(m_blocks.connectionRules[0]->m_fragments.GetSize(), 1);
    ASSERT_EQ(m_blocks.issues.GetSize(), 1);
    // Only the presence of side A is checked; its contents are not compared.
    EXPECT_NE(m_blocks.issues[0]->m_pSideA, nullptr);
}

}  // namespace
