// Accessories and spares kept valid, part-line sums, reusable parts, and the
// counting of consumable parts over an item's ports.

#include "EquiprecordFixture.h"
#include "catalog/Signal.h"
#include "rules/Consumable.h"

using namespace equiprecordtest;

namespace {

constexpr int32_t kPowered = 2097181;   // three input ports, one output
constexpr int32_t kPools = 2097182;     // consumable pools
constexpr int32_t kBattery = 2097190;   // PARTFLAGS 0x10000, a RATING curve
constexpr int32_t kAddons = 2097183;    // accessory groups
constexpr int32_t kGeneric = 22;        // a generic core signal of rank 24
constexpr int32_t kUnranked = 900;      // generic, no rank

// Adds to the base fixture what the consumable tests need: two signals, a battery part and a
// product with four ports. The tests hand objects made with new to the store, product or item
// arrays and never delete them.
class AccessoriesTest : public EquiprecordFixture {
protected:
    void SetUp() override {
        // The base class goes first because the lines below already fill m_store.
        EquiprecordFixture::SetUp();
        for (int32_t core : {kGeneric, kUnranked}) {
            auto* signal = new CSignalCore;
            signal->m_nCoreId = core;
            signal->m_nFlags = 0x4;
            m_store->m_coreSignals.Add(signal);
            auto* portSignal = new CSignalPort;
            // Port signal ids are the core id plus 1000, here 1022 and 1900; the ports below find
            // theirs with the same sum.
            portSignal->m_nPortSigId = core + 1000;
            portSignal->m_nCoreId = core;
            m_store->m_portSignals.Add(portSignal);
        }
        auto* battery = new CPart;
        battery->m_nPartId = kBattery;
        battery->m_strPartNumber = L"BAT-2";
        battery->m_dwPartFlags = 0x10000;
        // The middle point is the one that counts: a port whose signal has rank 24 is expected to
        // get a share of 12 in the tests below.
        battery->m_strRating = L"0,0|24,12|100,50";
        m_store->m_parts.Add(battery);

        MakeProduct(kPowered, 1, [](CProduct& product) {
            // Ports 1, 2 and 4 carry the ranked signal and port 3 the unranked one; port ids start
            // at 1, hence the index id - 1.
            const int32_t cores[] = {kGeneric, kGeneric, kUnranked, kGeneric};
            for (int32_t id = 1; id <= 4; ++id) {
                auto* port = new CPort;
                port->m_nProductId = product.m_nProductId;
                port->m_nPortId = id;
                port->m_nDirCode = id == 4 ? 2 : 1;  // the fourth is an output
                auto* traffic = new CPortTraffic;
                traffic->m_nTrafficId = 1;
                traffic->m_nPortSig = cores[id - 1] + 1000;
                port->m_traffic.Add(traffic);
                product.m_ports.Add(port);
            }
        });
    }

    // Returns the new line so that a test can set one more field in the same statement. The
    // default source 0 is one that counts.
    static CEquipmentPart* Line(CEquipment* item, int32_t part, double quantity, int32_t source = 0) {
        auto* line = new CEquipmentPart;
        line->m_nPartId = part;
        line->m_fQuantity = quantity;
        line->m_nSource = source;
        item->m_partLines.Add(line);
        return line;
    }
    static CProductAddon* Addon(CProduct& product, int32_t group, int32_t part, const wchar_t* condition,
                                uint32_t flags = 0) {
        auto* addon = new CProductAddon;
        // The entry names the product that offers it. Tests with plug-ins rely on this id to tell
        // whose definition an item ended up with.
        addon->m_nProductId = product.m_nProductId;
        addon->m_nModelVer = product.m_nModelVer;
        addon->m_nType = ADDON_TYPE_ACCESSORY;
        addon->m_nGroupId = group;
        addon->m_nPartId = part;
        addon->m_strCondition = condition;
        addon->m_dwFlags = flags;
        addon->m_strLabel = L"A";  // labelled: the store keeps its group
        product.m_accessories.Add(addon);
        return addon;
    }
};

TEST_F(AccessoriesTest, PartLineQuantitiesCountOnlySourcesUpToFive) {
    CEquipment* item = Add(kSwitch, 1);
    EXPECT_EQ(item->CountPartLineQuantity(0), 0);
    Line(item, 2097163, 2.5)->m_fHiddenBom = 0;      // rounds half away: 3
    Line(item, 2097163, 1.2)->m_nHiddenDesign = 1;   // 1 - 1
    Line(item, 2097163, 1)->m_nRedundant = 2;        // 1 - 2
    Line(item, 2097163, 9, 6);                       // SOURCE 6: not counted
    Line(item, 2097170, 4);
    // The third line is worth -1 and lowers the sum to 2; a negative line is not taken as 0.
    EXPECT_EQ(item->CountPartLineQuantity(2097163), 3 + 0 - 1);
    EXPECT_EQ(item->CountPartLineQuantity(2097170), 4);
    EXPECT_EQ(item->CountPartLineQuantity(2097171), 0);
}

TEST_F(AccessoriesTest, ReusablePartsComeFromFlaggedLinesBundlesOrPlugins) {
    CEquipment* item = Add(kSwitch, 1);
    EXPECT_FALSE(item->HasFlaggedPartLines());
    CEquipmentPart* line = Line(item, 2097163, 0);
    line->m_dwFlags = EQPARTFLAG_REUSABLE;
    EXPECT_FALSE(item->HasFlaggedPartLines());  // no quantity
    // A millionth is enough, so the quantity is not rounded here as it is in
    // CountPartLineQuantity.
    line->m_fQuantity = 1e-6;
    EXPECT_TRUE(item->HasFlaggedPartLines());
    // Back to nothing, so that the bundle alone decides the next checks.
    line->m_fQuantity = 0;

    // A bundle with a reusable member counts only under MODFLAG 0x4000000.
    auto* bundle = new CPart;
    bundle->m_nPartId = 2097191;
    bundle->m_dwPartFlags = PARTFLAG_BUNDLE;
    auto* member = new CPartMember;
    member->m_nPartId = 2097163;
    member->m_nFlags = 0x8;
    bundle->m_members.Add(member);
    m_store->m_parts.Add(bundle);
    Line(item, 2097191, 1);
    EXPECT_FALSE(item->HasFlaggedPartLines());
    item->m_pModel->m_dwModFlag |= 0x4000000;
    EXPECT_TRUE(item->HasFlaggedPartLines());
    // With the lines gone, the item's second part is the one remaining way to the bundle.
    item->m_partLines.RemoveAll();
    item->m_nSecondPartId = 2097191;
    EXPECT_TRUE(item->HasFlaggedPartLines());
    item->m_nSecondPartId = 0;
    // The item no longer qualifies by itself, so the last check can succeed only through the
    // plug-in.
    item->m_pModel->m_dwModFlag &= ~0x4000000u;

    CEquipment* plugin = Plug(item, kPlugin, 2);
    Line(plugin, 2097163, 2)->m_dwFlags = EQPARTFLAG_REUSABLE;
    EXPECT_TRUE(item->HasFlaggedPartLines());
}

TEST_F(AccessoriesTest, SharedConsumablePartSplitsItsShareOverThePorts) {
    CEquipment* item = Add(kPowered, 1);
    Line(item, 2097170, 5, 6);        // SOURCE 6: never the consumable part
    Line(item, 2097163, 1);           // not a consumable part
    Line(item, kBattery, 1);          // 1 unit
    // A stale value that the count must overwrite; 0 is expected below.
    item->m_fSupplyNotCovered = 7;
    // All three low bits are set beforehand so that the check for 0x4 shows two of them being
    // cleared.
    item->m_dwSignalSelection = 0x7;
    item->CountConsumables();

    // These pointers are used again after the second count, so counting must keep the port objects
    // in place.
    CPort* ports[4];
    for (int i = 0; i < 4; ++i) ports[i] = item->FindPort(uint32_t(i + 1), true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ports[i]->m_nConsumablePartId, kBattery) << i;
    EXPECT_EQ(ports[3]->m_nConsumablePartId, 0);  // an output takes none
    // Three ports share 1 unit; the unranked one drops out with ports-per-unit 0.
    EXPECT_EQ(ports[0]->m_nPortsPerUnit, 3);
    EXPECT_EQ(ports[1]->m_nPortsPerUnit, 3);
    EXPECT_EQ(ports[2]->m_nPortsPerUnit, 0);
    EXPECT_EQ(ports[0]->m_nActiveId, kGeneric);
    EXPECT_DOUBLE_EQ(ports[0]->m_fConsumableShare, 12);
    // The share of 12 is split over three ports, 4 each, and the two ranked ones add up to 8. The
    // unranked port adds nothing but still counts in the division.
    EXPECT_DOUBLE_EQ(item->m_fSupplyTotal, 12.0 / 3 * 2);
    EXPECT_EQ(item->m_fSupplyNotCovered, 0);  // no pool condition holds yet
    EXPECT_EQ(item->m_dwSignalSelection, 0x4u);
    // Both 16-bit halves hold 24, the one rank found among the ports.
    EXPECT_EQ(item->m_dwSignalRange, (24u << 16) | 24u);

    // Two ports (the unranked one made an output) sharing one unit: half each.
    item->m_pModel->m_ports[2]->m_nDirCode = 2;
    item->FindPort(3, true)->m_nDirCode = 2;
    item->FindPort(3, true)->m_nConsumablePartId = 0;
    item->CountConsumables();
    EXPECT_EQ(ports[0]->m_nPortsPerUnit, 2);
    // With two ports on the unit each gets 6, which makes 12 in total.
    EXPECT_DOUBLE_EQ(item->m_fSupplyTotal, 12);
}

TEST_F(AccessoriesTest, UnitCountsAreClampedAndNeverLeaveAPortWithoutAWholeUnit) {
    // Port 3 is made an output below, so two ranked ports remain and the supply is 12 /
    // portsPerUnit * 2: 24 with one port per unit, 12 with two.
    struct Case {
        double quantity;        // of the line that makes the part the consumable one
        int32_t hiddenDesign;   // of a second line of the same part
        int32_t portsPerUnit;
        double supply;
    } cases[] = {
        {1, 3, 1, 24},   // 1 - 3 units: taken as 0, so 1 port per unit
        {3, 0, 1, 24},   // 3 units for 2 ports: each port takes its whole share
        {1, 0, 2, 12},
    };
    for (const Case& c : cases) {
        // Empties the set so that each case can add its item under id 1 again.
        m_set->m_equipment.RemoveAll();
        CEquipment* item = Add(kPowered, 1);
        item->FindPort(3, true)->m_nDirCode = 2;
        Line(item, kBattery, c.quantity);
        // The second line has no quantity and brings in just the hidden count; in the first case
        // that makes 1 - 3 = -2 units before the clamp.
        Line(item, kBattery, 0)->m_nHiddenDesign = c.hiddenDesign;
        item->CountConsumables();
        EXPECT_EQ(item->FindPort(1, true)->m_nPortsPerUnit, c.portsPerUnit) << c.quantity << " " << c.hiddenDesign;
        EXPECT_DOUBLE_EQ(item->m_fSupplyTotal, c.supply) << c.quantity << " " << c.hiddenDesign;
    }
}

TEST_F(AccessoriesTest, InternalPortPairsOverTheFirstPools) {
    CProduct* model = MakeProduct(kPools, 1, [](CProduct& product) {
        // Two pools of the same kind 1, with the ids 3 and 5.
        for (auto [kind, pool] : {std::pair{1, 3}, std::pair{1, 5}}) {
            auto* consumable = new CConsumable;
            consumable->m_nConId = kind;
            consumable->m_nPoolId = pool;
            product.m_consumables.Add(consumable);
        }
    });
    CEquipment* item = Add(kPools, 4);
    CEquipment* plugin = Plug(item, kPools, 5);
    // Two pools of kind 1 need one record for each direction. The call on the item also fills the
    // plug-in's list.
    item->BuildInternalPortPairs(1, false);
    ASSERT_EQ(item->m_internalPortPairs.GetSize(), 2);
    // The id packs one pool into the upper 16 bits and the other into the lower: 3 and 5 give
    // 0x00030005, and the second record has them reversed.
    EXPECT_EQ(uint32_t(item->m_internalPortPairs[0]->m_nPortId), 0x00030005u);
    EXPECT_EQ(uint32_t(item->m_internalPortPairs[1]->m_nPortId), 0x00050003u);
    EXPECT_EQ(item->m_internalPortPairs[0]->m_nEquipId, 4);
    EXPECT_EQ(plugin->m_internalPortPairs.GetSize(), 2);

    // The first entries pair whatever their kind; surplus records are kept.
    auto* other = new CConsumable;
    other->m_nConId = 2;
    other->m_nPoolId = 7;
    // Placed in front, pool 7 of kind 2 becomes the first entry. Kind 1 still has two pools and so
    // still needs two records, but their ids now come from the first two entries, 7 and 3.
    model->m_consumables.InsertAt(0, other);
    item->BuildInternalPortPairs(1, false);
    ASSERT_EQ(item->m_internalPortPairs.GetSize(), 2);
    EXPECT_EQ(uint32_t(item->m_internalPortPairs[0]->m_nPortId), 0x00070003u);
    EXPECT_EQ(uint32_t(item->m_internalPortPairs[1]->m_nPortId), 0x00030007u);
    item->BuildInternalPortPairs(2, false);  // one pool of kind 2: no pairs needed
    EXPECT_EQ(item->m_internalPortPairs.GetSize(), 2);

    // Counters: the first always, the second with the option, the third for rule 1.
    CPort* record = item->m_internalPortPairs[0];
    CPort* pluginRecord = plugin->m_internalPortPairs[0];
    // The 5 is a marker: a counter that still shows it afterwards was not touched.
    for (CPort* port : {record, pluginRecord})
        for (double& counter : port->m_fConsumableCounters) counter = 5;
    item->BuildInternalPortPairs(2, false);
    EXPECT_EQ(record->m_fConsumableCounters[0], 0);
    EXPECT_EQ(record->m_fConsumableCounters[1], 5);
    EXPECT_EQ(record->m_fConsumableCounters[2], 5);
    // The reset reaches the plug-in's records through the call on the parent item.
    EXPECT_EQ(pluginRecord->m_fConsumableCounters[0], 0);
    item->BuildInternalPortPairs(1, true);
    EXPECT_EQ(record->m_fConsumableCounters[1], 0);
    EXPECT_EQ(record->m_fConsumableCounters[2], 0);
}

TEST_F(AccessoriesTest, InvalidAccessoriesAreSwitchedOrDeleted) {
    // The condition 1=2 can never hold and an empty one sets no demand, so the texts alone fix
    // which entries are valid.
    CProduct* model = MakeProduct(kAddons, 1, [](CProduct& product) {
        Addon(product, 1, 2097163, L"");             // group 1 offers two parts
        Addon(product, 1, 2097170, L"1=2");
        Addon(product, 2, 2097171, L"1=2");          // group 2: nothing else holds
        Addon(product, 3, 2097172, L"1=2", 0x1);     // follows its part
    });
    MakeProduct(2097184, 1, [](CProduct& product) {
        Addon(product, 4, 2097172, L"", 0x1);  // the same part, offered by the plug-in
    });
    CEquipment* item = Add(kAddons, 1);
    Plug(item, 2097184, 2);
    // Kept entries: the item allows the first (no condition).
    item->CopyAddons(ADDON_TYPE_ACCESSORY, model->m_accessories, true);
    ASSERT_EQ(item->m_accessories.GetSize(), 4);
    item->RemoveInvalidAccessories(ADDON_TYPE_ACCESSORY);

    // Of the four entries the first stays, the second is switched, the third has no valid sibling
    // and goes, and the fourth is switched to the plug-in's definition.
    ASSERT_EQ(item->m_accessories.GetSize(), 3);
    EXPECT_EQ(item->m_accessories[0]->m_nPartId, 2097163);
    // The failing group-1 entry takes its sibling whose condition is empty.
    EXPECT_EQ(item->m_accessories[1]->m_nPartId, 2097163);
    EXPECT_EQ(U(item->m_accessories[1]->m_strCondition), "");
    // The part follower found its part through the plug-in's model.
    EXPECT_EQ(item->m_accessories[2]->m_nPartId, 2097172);
    // Product and group are those of the plug-in's model, so the entry was really exchanged and
    // not merely accepted.
    EXPECT_EQ(item->m_accessories[2]->m_nProductId, 2097184);
    EXPECT_EQ(item->m_accessories[2]->m_nGroupId, 4);

    // Spares are kept valid the same way, from the spares list.
    auto* spare = new CProductAddon(*model->m_accessories[2]);
    spare->m_nType = ADDON_TYPE_SPARE;
    item->m_spares.Add(spare);
    item->RemoveInvalidAccessories(ADDON_TYPE_SPARE);
    EXPECT_TRUE(item->m_spares.IsEmpty());
    EXPECT_EQ(item->m_accessories.GetSize(), 3);
}

TEST_F(AccessoriesTest, AccessoriesOfAnotherProductNeedAPluginThatAllowsThem) {
    CProduct* pluginModel = MakeProduct(2097184, 1, [](CProduct& product) { Addon(product, 4, 2097172, L"1=1"); });
    CEquipment* item = Add(kSwitch, 1);
    // A reference to the model's own entry, so the change of its condition below is seen through
    // it.
    const CProductAddon& entry = *pluginModel->m_accessories[0];
    // The entry belongs to another product and nothing is plugged in yet, so a condition that
    // holds is not enough.
    EXPECT_FALSE(item->AllowsAccessory(entry));
    Plug(item, 2097184, 2);
    EXPECT_TRUE(item->AllowsAccessory(entry));
    pluginModel->m_accessories[0]->m_strCondition = L"1=2";
    // The plug-in is still there, so the refusal comes from the condition, which must be judged
    // anew on each call.
    EXPECT_FALSE(item->AllowsAccessory(entry));
}

TEST_F(AccessoriesTest, SetAccessoryQuantity) {
    CProduct* model = MakeProduct(kAddons, 1, [](CProduct& product) { Addon(product, 1, 2097163, L""); });
    const CProductAddon& definition = *model->m_accessories[0];
    CEquipment* item = Add(kAddons, 1);
    item->SetAccessoryQuantity(definition, ADDON_TYPE_ACCESSORY, 0);  // not there: nothing
    EXPECT_TRUE(item->m_accessories.IsEmpty());
    item->SetAccessoryQuantity(definition, ADDON_TYPE_ACCESSORY, 2);
    ASSERT_EQ(item->m_accessories.GetSize(), 1);
    EXPECT_EQ(item->m_accessories[0]->m_nQuantity, 2);
    // Remembered to show that a second call changes the quantity of the existing entry and does
    // not replace it.
    CProductAddon* kept = item->m_accessories[0];
    item->SetAccessoryQuantity(definition, ADDON_TYPE_ACCESSORY, 5);
    ASSERT_EQ(item->m_accessories.GetSize(), 1);
    EXPECT_EQ(item->m_accessories[0], kept);
    EXPECT_EQ(kept->m_nQuantity, 5);
    item->SetAccessoryQuantity(definition, ADDON_TYPE_SPARE, 1);  // the spares list is another
    EXPECT_EQ(item->m_spares.GetSize(), 1);
    // Zero deletes the entry; none is left behind with a quantity of 0.
    item->SetAccessoryQuantity(definition, ADDON_TYPE_ACCESSORY, 0);
    EXPECT_TRUE(item->m_accessories.IsEmpty());
}

TEST_F(AccessoriesTest, CopiedAddonsMayLoseTheirStatusMarks) {
    CProduct* model = MakeProduct(kAddons, 1, [](CProduct& product) { Addon(product, 1, 2097163, L"", 0x1 | 0x4 | 0x8); });
    CEquipment* item = Add(kAddons, 1);
    // With false the flags arrive whole, 0x1 + 0x4 + 0x8 = 0xD; with true, in the next call, 0x4
    // and 0x8 are dropped and 0x1 stays.
    item->CopyAddons(ADDON_TYPE_SPARE, model->m_accessories, false);
    item->CopyAddons(ADDON_TYPE_ACCESSORY, model->m_accessories, true);
    ASSERT_EQ(item->m_spares.GetSize(), 1);
    EXPECT_EQ(item->m_spares[0]->m_dwFlags, 0xDu);
    ASSERT_EQ(item->m_accessories.GetSize(), 1);
    EXPECT_EQ(item->m_accessories[0]->m_dwFlags, 0x1u);
    // The item gets an object of its own, so changing its entry later leaves the model's
    // definition alone.
    EXPECT_NE(item->m_accessories[0], model->m_accessories[0]);
}

TEST_F(AccessoriesTest, ApplicableAddonNeedsTheModelFlagHereOrInAPlugin) {
    CProduct* model = MakeProduct(kAddons, 1, [](CProduct& product) { Addon(product, 1, 2097163, L""); });
    CEquipment* item = Add(kAddons, 1);
    // The addon has no condition to fail, but without flag 0x1 on the model it does not count.
    EXPECT_FALSE(item->HasApplicableAddon(0, nullptr));
    model->m_dwModFlag |= 0x1;
    EXPECT_TRUE(item->HasApplicableAddon(0, nullptr));
    model->m_accessories[0]->m_strCondition = L"1=2";
    // The reverse case: the flag is set and the condition fails, so both are needed.
    EXPECT_FALSE(item->HasApplicableAddon(0, nullptr));
    CEquipment* parent = Add(kSwitch, 2);
    MakeProduct(2097184, 1, [](CProduct& product) {
        product.m_dwModFlag = 0x1;
        Addon(product, 4, 2097172, L"");
    });
    // The flagged model exists, but it does not help the parent until an item of that product is
    // plugged into it.
    EXPECT_FALSE(parent->HasApplicableAddon(0, nullptr));
    Plug(parent, 2097184, 3);
    EXPECT_TRUE(parent->HasApplicableAddon(0, nullptr));
}

}  // namespace
