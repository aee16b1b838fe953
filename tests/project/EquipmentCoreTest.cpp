// Equipment instances: construction from a product, special properties, the
// port lookups and counts, the copy, the view choice and the part choice.

#include "EquipmentFixture.h"

#include "catalog/ChassisView.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductListing.h"
#include "foundation/QuorvelImage.h"
#include "platform/ui/AfxWnd.h"

using namespace equiptest;

namespace {

// Checks how an equipment item is built from its product model and how it then answers lookups.
// Construction or BindModel copies ports, properties and protocols from the model; later steps
// change them through SetPropertyById, SetPart or SelectViewImage, which must keep the item's
// fields in step with its properties. Ports of plug-ins may also stand in the parent's list
// without belonging to it, and the lookup, delete and clone tests all rest on that distinction.
// Where an operation can report a problem, a message box recorder captures the box or supplies the
// answer.
class EquipmentCoreTest : public EquipmentFixture {};

TEST_F(EquipmentCoreTest, FindPortByOwnKeyGatheredKeyAndEndpointId) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* item = Add(kSwitch, 7);
    CEquipment* plugin = Plug(item, kPlugin, 5);
    CPort* own = item->FindPort(3, true);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_nPortId, 3);
    EXPECT_EQ(own->m_nEquipId, 7);
    // A full port key holds the equipment id in the high half and the port number in the low half.
    // 0x00070003 is therefore port 3 of item 7, the same port the short key 3 finds.
    EXPECT_EQ(item->FindPort(0x00070003, true), own);

    // The plug-in's port 3 is found only once it sits in the list with its full key.
    CPort* pluginPort = plugin->FindPort(3, true);
    ASSERT_NE(pluginPort, nullptr);
    EXPECT_EQ(item->FindPort(0x00050003, true), nullptr);
    // The bare 3 would clash with the item's own port 3, so the id is widened to the full key
    // 0x00050003 before the port joins the list.
    pluginPort->m_nPortId = int32_t(MakePortKey(5, 3));
    item->m_ports.Add(pluginPort);  // as gathering places it; not owned
    EXPECT_EQ(item->FindPort(0x00050003, true), pluginPort);
    // The owner follows the port's equipment id and not the list in which the port was found.
    EXPECT_EQ(item->GetPortOwner(pluginPort), plugin);
    EXPECT_EQ(item->GetPortOwner(own), item);

    // Silent keys, even when not quiet.
    EXPECT_EQ(item->FindPort(0, false), nullptr);
    EXPECT_EQ(item->FindPort(PORTKEY_NONE_MARKER, false), nullptr);
    EXPECT_EQ(boxes.Count(), 0u);

    // A miss names the key and the label.
    EXPECT_EQ(item->FindPort(0x00070063, false), nullptr);
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(U(box.text), "Error: Could not locate port #458851 on equipment SW.");
    EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);

    // A path endpoint matches a whole PORTID and never reports a miss.
    CEquipment* endpoint = Add(PRODUCTID_PATH_ENDPOINT, -3);
    ASSERT_FALSE(endpoint->m_ports.IsEmpty());
    EXPECT_EQ(endpoint->FindPort(2, false), endpoint->m_ports[1]);
    // The high half is 2 although the endpoint's id is -3. It still matches, because an endpoint
    // compares the whole value and does not split it into owner and port.
    endpoint->m_ports[4]->m_nPortId = 0x00020005;
    EXPECT_EQ(endpoint->FindPort(0x00020005, false), endpoint->m_ports[4]);
    EXPECT_EQ(endpoint->FindPort(0x00090009, false), nullptr);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(EquipmentCoreTest, DeletingAnItemLeavesGatheredPluginPortsToThePlugin) {
    // The item is created outside the design set, so that the delete below is the only one.
    auto* item = new CEquipment(m_set, Model(kSwitch), 7, nullptr);
    CEquipment* plugin = Plug(item, kPlugin, 5);
    for (CPort* port : plugin->m_ports) {
        // The key is widened as gathering does, which is how the parent can tell these two ports
        // from its own six.
        port->m_nPortId = int32_t(MakePortKey(5, port->m_nPortId));
        item->m_ports.Add(port);
    }
    EXPECT_EQ(item->m_ports.GetSize(), 8);
    delete item;  // AddressSanitizer reports a double delete here
}

TEST_F(EquipmentCoreTest, ConstructionCopiesTheModel) {
    CEquipment* item = Add(kSwitch, 7);
    EXPECT_EQ(item->m_pModel, Model(kSwitch));
    EXPECT_EQ(item->m_nProductId, kSwitch);
    EXPECT_EQ(item->m_nModelVersion, 1);
    EXPECT_EQ(U(item->m_strPartNumber), "SW-1");
    EXPECT_EQ(U(item->m_strBVLabel), "SW");
    EXPECT_EQ(U(item->m_strSVLabel), "SW rack");
    EXPECT_DOUBLE_EQ(item->m_fWidth, 0.44);
    ASSERT_EQ(item->m_ports.GetSize(), 6);
    for (const CPort* port : item->m_ports) EXPECT_EQ(port->m_nEquipId, 7);
    ASSERT_EQ(item->m_protocols.GetSize(), 1);
    EXPECT_EQ(item->m_protocols[0]->m_nProtocolId, 44);
    // The protocol has to be a copy. Sharing the pointer with the model would let one item's
    // change or deletion reach every other item of the product.
    EXPECT_NE(item->m_protocols[0], Model(kSwitch)->m_appProtocols[0]);
    EXPECT_EQ(item->m_dwEquipFlags & EQUIPFLAG_ADDON_DECLINE_MASK, EQUIPFLAG_ADDON_DECLINE_MASK);
    // Every built-in property is hidden; the catalog's own are not.
    int builtIn = 0;
    for (const CProperty* property : item->m_properties) {
        if (!IsSystemPropertyId(property->m_nPropertyId)) {
            EXPECT_EQ(property->m_dwPropFlagsCur & PROPFLAG_HIDDEN, 0u) << property->m_nPropertyId;
            continue;
        }
        ++builtIn;
        EXPECT_NE(property->m_dwPropFlagsDef & PROPFLAG_HIDDEN, 0u) << property->m_nPropertyId;
        EXPECT_NE(property->m_dwPropFlagsCur & PROPFLAG_HIDDEN, 0u) << property->m_nPropertyId;
    }
    // Without a lower bound the loop would also pass on an item that received no built-in
    // properties at all.
    EXPECT_GT(builtIn, 5);
}

// A plug-in whose parent's model allows it defers multiplier and status to the parent. The loop at
// the end covers the two ways to miss this: a parent model without the setting, and a plug-in
// product added with no parent.
TEST_F(EquipmentCoreTest, PerParentSetUpFollowsTheParentsModel) {
    CEquipment* parent = Add(kSwitch, 1);
    CEquipment* child = Plug(parent, kPlugin, 2);
    const CProperty* multiplier = child->FindProperty(SYSPROP_QUANTITY_MULTIPLIER);
    ASSERT_NE(multiplier, nullptr);
    EXPECT_EQ(U(multiplier->m_strValue), "Per Parent");
    EXPECT_EQ(U(multiplier->m_strTooltip), "Note: Value set by parent");
    // The value comes from the parent, so the user must not edit it here. That is why the
    // read-only flag joins the hidden one.
    EXPECT_EQ(multiplier->m_dwPropFlagsCur, PROPFLAG_READONLY | PROPFLAG_HIDDEN);
    EXPECT_EQ(child->FindProperty(SYSPROP_CREATE_SYNCED_SET)->m_dwPropFlagsDef, PROPFLAG_HIDDEN);
    const CProperty* status = child->FindProperty(SYSPROP_STATUS);
    EXPECT_EQ(U(status->m_strValue), "Per Parent");
    EXPECT_EQ(U(status->m_strCode), "-1");
    // The status field agrees with its property from the start, not only after a reload.
    EXPECT_EQ(child->m_nEquipStatus, -1);

    for (CEquipment* other : {Plug(Add(kNoPerParent, 3), kPlugin, 4), Add(kPlugin, 5)}) {
        EXPECT_EQ(U(other->FindProperty(SYSPROP_QUANTITY_MULTIPLIER)->m_strValue), "1");
        EXPECT_EQ(U(other->FindProperty(SYSPROP_STATUS)->m_strCode), "0");
        EXPECT_EQ(other->m_nEquipStatus, 0);
    }
}

// The option word packs the label option from bit 24, the label location from bit 26 and the
// mounting from bit 28. Each row gives a word and the flags, property codes and mounting field a
// new item has to take from it.
TEST_F(EquipmentCoreTest, UserOptionWordSetsLabelAndMountingDefaults) {
    struct Case {
        uint32_t options;
        uint32_t flags;
        const char* labelOption;
        const char* labelLocation;
        const char* mounting;
        int32_t mountingField;
    };
    const Case cases[] = {
        {4, 0x3000000, "0", "0", "", 0},
        {0x100, 0, "0", "0", "", 0},
        {1u << 24, 0x3000000 | EQUIPFLAG_HIDE_LABEL, "134217728", "0", "", 0},
        {2u << 24 | 1u << 26, 0x3000000 | EQUIPFLAG_EXTENDED_LABEL_ONLY | EQUIPFLAG_LABEL_TOP, "4194304", "268435456", "", 0},
        {3u << 24 | 3u << 26 | 1u << 28, 0x3000000 | EQUIPFLAG_HIDE_WHEN_RACKED | EQUIPFLAG_LABEL_RIGHT, "8388608",
         "1073741824", "4", 4},
        {2u << 26 | 5u << 28, 0x3000000 | EQUIPFLAG_LABEL_LEFT, "0", "536870912", "8", 8},
        {6u << 28, 0x3000000, "0", "0", "", 0},  // 6 and 7 name no mounting
    };
    int32_t id = 1;
    // The ids run on because the items of earlier rows stay in the design set.
    for (const Case& c : cases) {
        m_user->m_dwUserOptions = c.options;
        CEquipment* item = Add(kSwitch, id++);
        SCOPED_TRACE(c.options);
        // The flags 0x3000000 appear in every row except the one with option 0x100, which turns
        // them off.
        EXPECT_EQ(item->m_dwEquipFlags, c.flags);
        EXPECT_EQ(U(item->GetPropertyText(SYSPROP_LABEL_OPTION, true)), c.labelOption);
        EXPECT_EQ(U(item->GetPropertyText(SYSPROP_LABEL_LOCATION, true)), c.labelLocation);
        EXPECT_EQ(U(item->GetPropertyText(SYSPROP_MOUNTING, true)), c.mounting);
        // The property and the field have to agree. A mounting number of 1 in the word gives 4 and
        // a 5 gives 8.
        EXPECT_EQ(item->m_nMounting, c.mountingField);
    }
    // The endpoint gets the bits but no label values.
    m_user->m_dwUserOptions = 1u << 24 | 1u << 28;
    CEquipment* endpoint = Add(PRODUCTID_PATH_ENDPOINT, -1);
    EXPECT_NE(endpoint->m_dwEquipFlags & EQUIPFLAG_HIDE_LABEL, 0u);
    EXPECT_EQ(endpoint->FindProperty(SYSPROP_LABEL_OPTION), nullptr);
    // Without a user record the defaults of the option word apply.
    theApp.m_pUser = nullptr;
    CEquipment plain(m_set);
    EXPECT_EQ(plain.m_dwEquipFlags, 0x3000000u);
    EXPECT_EQ(plain.m_nMounting, 0);
    EXPECT_EQ(plain.m_nLabelNumber, -1);
    EXPECT_EQ(plain.m_rcBlockView, CRect(100, 100, 200, 190));
    EXPECT_EQ(plain.m_nViewSelection, -1);
}

// A null model is allowed: the item keeps its id but has no lists, a power of 0 and an empty
// label. The second half tries to bind a product that cannot be found.
TEST_F(EquipmentCoreTest, MissingModelLeavesTheItemUnbound) {
    CEquipment item(m_set, nullptr, 4, nullptr);
    EXPECT_EQ(item.m_pModel, nullptr);
    EXPECT_TRUE(item.m_properties.IsEmpty());
    EXPECT_TRUE(item.m_ports.IsEmpty());
    EXPECT_EQ(item.m_nEquipmentId, 4);
    EXPECT_EQ(item.GetAttributeValue(ATTR_POWER, true), 0);
    EXPECT_EQ(U(item.BuildLabel(0)), "");

    testsupport::MessageBoxRecorder boxes;
    item.m_nProductId = 2097199;  // no such product file
    // The answer must be queued before the call, because the box appears inside BindModel.
    boxes.Answer(IDOK);
    item.BindModel();
    EXPECT_EQ(boxes.TakeOne().style & MB_TYPEMASK, uint32_t(MB_OKCANCEL));
    EXPECT_EQ(item.m_pModel, nullptr);
    boxes.Answer(IDCANCEL);
    // Cancel raises the exception, while OK above returns with the item still unbound.
    EXPECT_THROW(item.BindModel(), CUserException);
    boxes.Take();
}

TEST_F(EquipmentCoreTest, BindModelCopiesTheListsOnce) {
    CProductListing* listing = new CProductListing;
    listing->m_nProductId = kSwitch;
    listing->m_nModelVer = 1;
    // The listing supplies the version to bind for the product. The item starts without one and
    // takes over the 1.
    m_store->m_listing.Add(listing);
    CEquipment item(m_set);
    // The id has to be set before binding, since the copied ports are stamped with it. The last
    // check of the test relies on that.
    item.m_nEquipmentId = 9;
    item.m_nProductId = kSwitch;
    item.BindModel();
    ASSERT_EQ(item.m_pModel, Model(kSwitch));
    EXPECT_EQ(item.m_nModelVersion, 1);
    EXPECT_EQ(item.m_ports.GetSize(), 6);
    const int properties = item.m_properties.GetSize();
    // A second call must find the lists filled and leave them alone; otherwise 6 ports would
    // become 12.
    item.BindModel();
    EXPECT_EQ(item.m_ports.GetSize(), 6);
    EXPECT_EQ(item.m_properties.GetSize(), properties);
    EXPECT_EQ(item.m_ports[0]->m_nEquipId, 9);
}

TEST_F(EquipmentCoreTest, ApplySpecialProperties) {
    struct Case {
        const wchar_t* idNumber;
        int32_t labelBefore;
        int32_t labelAfter;
    };
    // A number that is not positive or not readable becomes -1, the mark for no number. The
    // exception is "0" on an item that already has 0, which stays 0.
    for (const Case& c : {Case{L"0", 4, -1}, Case{L"0", 0, 0}, Case{L"12", 0, 12}, Case{L"-5", 3, -1},
                          Case{L"x", 4, -1}, Case{L"7", -1, 7}}) {
        CEquipment* item = Add(kSwitch, 1);
        item->m_nLabelNumber = c.labelBefore;
        item->SetPropertyById(SYSPROP_ID_NUMBER, c.idNumber, CString());
        EXPECT_EQ(item->m_nLabelNumber, c.labelAfter) << U(c.idNumber) << " from " << c.labelBefore;
        // Emptying the set frees id 1 for the next round.
        m_set->m_equipment.RemoveAll();
    }
    CEquipment* item = Add(kSwitch, 1);
    item->SetPropertyById(SYSPROP_STATUS, CString(), L"3");
    EXPECT_EQ(item->m_nEquipStatus, 3);
    // Only the code was given. The text "Future" is filled in from the property's list.
    EXPECT_EQ(U(item->GetPropertyText(SYSPROP_STATUS, false)), "Future");
    item->SetPropertyById(SYSPROP_MOUNTING, CString(), L"6");
    EXPECT_EQ(item->m_nMounting, 6);
    // Other properties do not touch the fields.
    item->m_nEquipStatus = 2;
    // Property 5 gets the same code 2 that the status field holds, so a mix-up of property ids
    // could hide. The text check after it shows that the right property was changed.
    item->SetPropertyById(5, CString(), L"2");
    EXPECT_EQ(item->m_nEquipStatus, 2);
    EXPECT_EQ(U(item->GetPropertyText(5, false)), "10G");
}

TEST_F(EquipmentCoreTest, PartChosenByProperties) {
    CEquipment* item = Add(kByProperty, 1);
    item->SetPropertyById(20, CString(), L"2");
    SetCode(item, 21, L"5");  // no such option: the property's own part
    // The part choice is worked out from all the properties together, so it is run after both
    // codes are in place.
    item->ApplySpecialProperties();
    // Code 2 of property 20 leads to part 2097162 and code 1 further down to 2097161. The part's
    // image flags change with it, from 512 to 256.
    EXPECT_EQ(item->m_nPartId, 2097162);
    EXPECT_DOUBLE_EQ(item->m_fHeight, 0.2);
    EXPECT_DOUBLE_EQ(item->m_fWidth, 0.4);
    EXPECT_EQ(item->m_dwImageFlags, 512u);
    EXPECT_EQ(item->m_nSecondPartId, 2097163);
    EXPECT_EQ(U(item->m_strPartNumber), "LIC-1");
    EXPECT_EQ(U(item->m_strDescription), "Base licence");

    item->SetPropertyById(20, CString(), L"1");
    item->ApplySpecialProperties();
    EXPECT_EQ(item->m_nPartId, 2097161);
    EXPECT_EQ(item->m_dwImageFlags, 256u);
}

TEST_F(EquipmentCoreTest, FindPropertyByIdGroupAndPortKey) {
    CEquipment* item = Add(kSwitch, 1);
    EXPECT_EQ(item->FindProperty(7)->m_nPropertyId, 7);
    // With the second argument the number is a group and not a property id, so 4 finds property 7.
    EXPECT_EQ(item->FindProperty(4, true)->m_nPropertyId, 7);
    EXPECT_EQ(item->FindProperty(3, false, true)->m_nPropertyId, 5);  // a list whose UNITS is the key
    EXPECT_EQ(item->FindProperty(4, false, true), nullptr);           // property 7 is not a list
    EXPECT_EQ(item->FindProperty(99), nullptr);
    EXPECT_EQ(U(item->GetPropertyText(99, false)), "");
    // Setting a property the item does not have is a quiet no-op; it must neither fail nor add
    // one.
    item->SetPropertyById(99, L"x", L"1");  // nothing to set
    EXPECT_DOUBLE_EQ(item->GetPropertyNumber(SYSPROP_QUANTITY_MULTIPLIER), 1);
}

// Fills the source with values that belong to the item and values that belong to its place or to a
// running rule evaluation, then checks that only the first kind survives.
TEST_F(EquipmentCoreTest, CloneKeepsIdentityAndResetsPlacementAndRuleState) {
    CEquipment* source = Add(kSwitch, 7);
    CEquipment* plugin = Plug(source, kPlugin, 5);
    plugin->m_nLabelNumber = 3;
    CPort* gathered = plugin->m_ports[1];
    gathered->m_nPortId = int32_t(MakePortKey(5, 3));
    // The source now lists seven ports, six of its own and one gathered. The clone must end up
    // with six, or it would hold a port that belongs to the source's plug-in.
    source->m_ports.Add(gathered);
    source->m_nSpaceId = 4;
    source->m_nGroupId = -1;
    source->m_nPatternAfterId = 2;
    source->m_wItemQuantity = 3;
    source->m_nSecondPartId = 9;
    source->m_strRuleMessage = L"incomplete";
    source->m_nRuleRunCount = 5;
    source->m_bInRules = 1;
    source->m_bMarkerSet = 1;
    source->m_ruleStates.push_back({1, 2, 3, 4});
    source->m_nLabelNumber = 8;
    source->m_dwEquipFlags |= 0x80000000u;
    source->m_rcViewState = CRect(1, 2, 3, 4);
    source->m_radios.Add(new CRadioData(source, 1, 2));
    source->m_accessories.Add(new CProductAddon);
    source->m_addonSelections.Add(new CAddonSelection);
    source->FindProperty(7)->m_strValue = L"changed";

    // The clone belongs to the caller and is not added to the set, where its id 7 would clash with
    // the source.
    std::unique_ptr<CEquipment> copy(CEquipment::Clone(m_set, *source));
    EXPECT_EQ(copy->m_nEquipmentId, 7);
    EXPECT_EQ(copy->m_pDesignSet, m_set);
    EXPECT_EQ(copy->m_pModel, source->m_pModel);
    EXPECT_EQ(copy->m_nLabelNumber, 8);
    EXPECT_EQ(copy->m_dwEquipFlags, source->m_dwEquipFlags);
    EXPECT_EQ(copy->m_rcViewState, CRect(1, 2, 3, 4));
    EXPECT_EQ(copy->m_nSpaceId, 0);
    EXPECT_EQ(copy->m_nGroupId, 0);
    EXPECT_EQ(copy->m_nPatternAfterId, 0);
    EXPECT_EQ(copy->m_wItemQuantity, 0);
    EXPECT_EQ(copy->m_nSecondPartId, 0);
    EXPECT_TRUE(copy->m_strRuleMessage.IsEmpty());
    EXPECT_EQ(copy->m_nRuleRunCount, 0);
    EXPECT_EQ(copy->m_bInRules, 0);
    EXPECT_EQ(copy->m_bMarkerSet, 0);
    EXPECT_TRUE(copy->m_ruleStates.empty());
    // Own ports only, as copies.
    ASSERT_EQ(copy->m_ports.GetSize(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_NE(copy->m_ports[i], source->m_ports[i]);
    EXPECT_EQ(copy->m_ports[5]->m_nPortId, 6);
    // Deep plug-ins, re-owned radios, copied lists.
    ASSERT_EQ(copy->m_plugins.GetSize(), 1);
    EXPECT_NE(copy->m_plugins[0], plugin);
    EXPECT_EQ(copy->m_plugins[0]->m_nLabelNumber, 3);
    // The plug-in's second port is copied with it although its id was widened above, because it is
    // the plug-in's own.
    EXPECT_EQ(copy->m_plugins[0]->m_ports.GetSize(), 2);
    ASSERT_EQ(copy->m_radios.GetSize(), 1);
    // A radio points back to its item. A plain copy would leave it pointing at the source, which
    // may be deleted first.
    EXPECT_EQ(copy->m_radios[0]->m_pOwner, copy.get());
    EXPECT_EQ(copy->m_radios[0]->m_nBand, 2);
    EXPECT_EQ(copy->m_accessories.GetSize(), 1);
    EXPECT_EQ(copy->m_addonSelections.GetSize(), 1);
    EXPECT_EQ(copy->m_addonSelections[0]->m_nStatus, -1);
    EXPECT_EQ(U(copy->GetPropertyText(7, false)), "changed");
    EXPECT_NE(copy->FindProperty(7), source->FindProperty(7));
}

TEST_F(EquipmentCoreTest, PortUsageCountsPackGroupsAndRuns) {
    // Slot, Slot, Gi, Gi (FLAGS 0x8), Gi (connected), Te.
    CEquipment* item = Add(kSwitch, 1);
    item->m_ports[4]->m_bConnected = true;
    item->UpdatePortUsageCounts();
    struct Expected {
        uint8_t first;
        uint32_t all, free, used;
    };
    // The low half of a count covers the whole group and stands on the group's first port. The
    // high half covers the run that starts at the port, and a port inside a run has 0. The first
    // Gi has 0x20003: a run of 2 in a group of 3. One of the three is connected but lies outside
    // that run, so free is 0x20002 and used is 0x1.
    const Expected expected[] = {
        {1, 0x10002, 0x10002, 0}, {0, 0x10000, 0x10000, 0}, {1, 0x20003, 0x20002, 0x1},
        {0, 0, 0, 0},             {0, 0x10000, 0, 0x10000}, {1, 0x10001, 0x10001, 0},
    };
    for (int i = 0; i < 6; ++i) {
        const CPort* port = item->m_ports[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(port->m_bFirstOfGroup, expected[i].first);
        EXPECT_EQ(port->m_dwCountAll, expected[i].all);
        EXPECT_EQ(port->m_dwCountFree, expected[i].free);
        EXPECT_EQ(port->m_dwCountUsed, expected[i].used);
    }
    // Grouped mode marks every port and keeps the counts.
    item->SetGroupedPorts(true);
    EXPECT_NE(item->m_dwEquipFlags & EQUIPFLAG_GROUPED_PORTS, 0u);
    for (const CPort* port : item->m_ports) EXPECT_EQ(port->m_bGrouped, 1);
    // Grouping is a matter of display, so the counts must come through the switch unchanged.
    EXPECT_EQ(item->m_ports[2]->m_dwCountAll, 0x20003u);
    item->SetGroupedPorts(false);
    EXPECT_EQ(item->m_dwEquipFlags & EQUIPFLAG_GROUPED_PORTS, 0u);
    // A patterned copy keeps what it has.
    item->m_nPatternAfterId = 4;
    item->m_nGroupId = -1;
    item->m_ports[4]->m_bConnected = false;
    item->UpdatePortUsageCounts();
    // The port is no longer connected, yet its count still says used, because the update skips
    // patterned copies.
    EXPECT_EQ(item->m_ports[4]->m_dwCountUsed, 0x10000u);
}

TEST_F(EquipmentCoreTest, FindEquivalentPortPreferenceOrder) {
    testsupport::MessageBoxRecorder boxes;
    CEquipment* parent = Add(kSwitch, 1);
    CEquipment* item = Plug(parent, kPlugin, 2);
    // The plug-in gets ports of its own make-up: 1 and 3 from the model, then two more.
    item->m_ports.RemoveAll();
    // Product and equipment id come from the owner, so the new ports look native to it and the
    // same-product step can match them.
    auto addPort = [&](CEquipment* owner, int32_t id, int32_t portNum, double length) {
        auto* port = new CPort;
        port->m_nProductId = owner->m_nProductId;
        port->m_nPortId = id;
        port->m_nPortNum = portNum;
        port->m_nEquipId = owner->m_nEquipmentId;
        port->m_fCableLength = length;
        owner->m_ports.Add(port);
        return port;
    };
    CPort* a = addPort(item, 1, 1, 1.0);
    // Ports b and c share the cable length 2.0 and differ in PORTNUM, which is what the second
    // preference has to decide.
    CPort* b = addPort(item, 2, 2, 2.0);
    CPort* c = addPort(item, 3, 3, 2.0);
    CPort given;
    given.m_nProductId = kPlugin;
    given.m_nPortId = 1;
    given.m_nPortNum = 3;
    given.m_fCableLength = 1.0;
    // 1. Same product: the port with the same PORTID.
    EXPECT_EQ(item->FindEquivalentPort(&given, 0), a);
    // Taken: among the same signalling, the same PORTNUM first, else the first.
    a->m_bConnected = true;
    given.m_fCableLength = 2.0;
    // Port a is the exact match but is taken. Of b and c, the given PORTNUM 3 picks c, although b
    // comes first.
    EXPECT_EQ(item->FindEquivalentPort(&given, 0), c);
    EXPECT_EQ(boxes.Count(), 0u);
    given.m_nProductId = 77;
    given.m_nPortNum = 9;
    // No port has PORTNUM 9, so the first free one with a cable length of 2.0 is returned.
    EXPECT_EQ(item->FindEquivalentPort(&given, 0), b);
    // 4. Nothing here: the parent's equivalent port.
    b->m_bConnected = c->m_bConnected = true;
    parent->m_ports[2]->m_fCableLength = 2.0;
    EXPECT_EQ(item->FindEquivalentPort(&given, 0), parent->m_ports[2]);
    // A missing PORTID of the same product is reported.
    given.m_nProductId = kPlugin;
    given.m_nPortId = 9;
    // The parent's port is taken as well, so that the search really ends with nothing.
    parent->m_ports[2]->m_bConnected = true;
    EXPECT_EQ(item->FindEquivalentPort(&given, 0), nullptr);
    EXPECT_EQ(boxes.Take().size(), 1u);
    // A parent cycle ends the walk.
    given.m_nProductId = 77;
    parent->m_nParent = 2;
    EXPECT_EQ(item->FindEquivalentPort(&given, 0), nullptr);
    item->m_nParent = 2;
    EXPECT_EQ(item->FindEquivalentPort(&given, 0), nullptr);
}

// A selection code holds an image id in the low half or a chassis view id in the high half. The
// return value tells whether the selection changed, and true as second argument asks for the
// default choice.
TEST_F(EquipmentCoreTest, SelectViewImage) {
    CProduct model;
    auto image = [&](int32_t id, uint32_t flags) {
        auto* i = new CQuorvelImage;
        i->m_nImageId = id;
        i->m_dwFlags = flags;
        model.m_images.Add(i);
    };
    auto view = [&](int32_t id, uint32_t flags) {
        auto* v = new CChassisView;
        v->m_nChassisId = id;
        v->m_dwFlags = flags;
        model.m_chassisViews.Add(v);
        return v;
    };
    CEquipment item(m_set);
    item.m_pModel = &model;
    // No images or views: the code stays.
    EXPECT_TRUE(item.SelectViewImage(12, true));
    EXPECT_EQ(item.m_nViewSelection, 12);
    // The code 12 is already selected, so nothing changes and the result is false.
    EXPECT_FALSE(item.SelectViewImage(12, false));
    // The last flagged image with a zero high half.
    image(3, 1);
    image(4, 1);
    image(0x50001, 1);
    image(6, 0);
    // Images 3 and 4 qualify and the later one wins. 0x50001 has a high half and 6 has no flag, so
    // both are passed over.
    EXPECT_TRUE(item.SelectViewImage(0, true));
    EXPECT_EQ(item.m_nViewSelection, 4);
    EXPECT_EQ(item.m_pSelectedChassisView, nullptr);
    // Views: unflagged ones leave a flagged image alone, a flagged one wins.
    CChassisView* first = view(7, 0);
    EXPECT_FALSE(item.SelectViewImage(0, true));
    CChassisView* flagged = view(9, CHASSISVIEW_DEFAULT);
    EXPECT_TRUE(item.SelectViewImage(0, true));
    // View 9 is stored as 9 x 65536. The image pointer is cleared with it, so image and view are
    // not selected together.
    EXPECT_EQ(item.m_nViewSelection, 9 << 16);
    EXPECT_EQ(item.m_pSelectedChassisView, flagged);
    EXPECT_EQ(flagged->m_pChassisItem, &item);
    EXPECT_EQ(item.m_pSelectedImage, nullptr);
    // Nothing flagged: the first view.
    model.m_images.RemoveAll();
    flagged->m_dwFlags = 0;
    EXPECT_TRUE(item.SelectViewImage(0, true));
    EXPECT_EQ(item.m_pSelectedChassisView, first);
    // The view given up must drop its pointer to the item, or it would go on naming an item that
    // no longer shows it.
    EXPECT_EQ(flagged->m_pChassisItem, nullptr);
    EXPECT_FALSE(item.SelectViewImage(7 << 16, false));
    // The selection is dropped while the model is still bound. The model is a local borrowed by
    // the item, so it is unbound afterwards and the item is destroyed without it.
    item.SelectViewImage(-1, false);
    item.m_pModel = nullptr;
}

TEST_F(EquipmentCoreTest, SetPartDefaultsTheMountingOfAccessPoints) {
    struct Case {
        int32_t mountingBefore;
        int32_t mountingAfter;
    };
    // 0 and 8 (the default of the current, non-wireless part) count as defaulted.
    for (const Case& c : {Case{0, 6}, Case{8, 6}, Case{4, 4}}) {
        CEquipment* item = Add(kSwitch, 1);
        item->m_nMounting = c.mountingBefore;
        item->SetPart(kApPart, false);
        EXPECT_EQ(item->m_nPartId, kApPart);
        EXPECT_TRUE(item->IsAccessPoint());
        EXPECT_EQ(item->m_nMounting, c.mountingAfter) << c.mountingBefore;
        if (c.mountingAfter != c.mountingBefore) {
            // The property has to follow the field; when the mounting is kept there is nothing to
            // write.
            EXPECT_EQ(U(item->GetPropertyText(SYSPROP_MOUNTING, true)), "6");
        }
        EXPECT_EQ(item->m_dwEquipFlags & EQUIPFLAG_PART_DEFAULTED, 0u);
        // No id with the default option: the model's part, marked as defaulted.
        item->SetPart(0, true);
        EXPECT_EQ(item->m_nPartId, kSwitch);
        EXPECT_NE(item->m_dwEquipFlags & EQUIPFLAG_PART_DEFAULTED, 0u);
        m_set->m_equipment.RemoveAll();
    }
    // A missing part keeps the part fields.
    testsupport::MessageBoxRecorder boxes;
    CEquipment* item = Add(kSwitch, 1);
    item->SetPart(2097199, false);
    boxes.Take();
    // The failed call must leave the old part complete, with id and part number still matching.
    EXPECT_EQ(item->m_nPartId, kSwitch);
    EXPECT_EQ(U(item->m_strPartNumber), "SW-1");
}

TEST_F(EquipmentCoreTest, RuleStateEntries) {
    CEquipment item(m_set);
    item.m_ruleStates = {{0x10, 1, 2, 3}, {0x20, 1, 2, 3}, {0x30, 4, 5, 6}};
    // The first two entries hold the same three numbers, and the earlier one is returned.
    EXPECT_EQ(item.FindRuleStateEntry(1, 2, 3, 0), &item.m_ruleStates[0]);
    // A non-zero last argument is compared with the entry's first member. Here it finds the third
    // entry although the three numbers are 0 and match nothing.
    EXPECT_EQ(item.FindRuleStateEntry(0, 0, 0, 0x30), &item.m_ruleStates[2]);
    // The three numbers match two entries, but neither has 0x40, so a non-zero last argument is
    // not ignored.
    EXPECT_EQ(item.FindRuleStateEntry(1, 2, 3, 0x40), nullptr);
    EXPECT_EQ(item.FindRuleStateEntry(4, 5, 7, 0), nullptr);
}

}  // namespace
