// The design set's line builder over the lines fixture: item trees and their
// statuses, part lines, plug-ins, connections, misc parts, accessories,
// add-ons, factory integration, bundles, reuse and the one-build switches.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalog/Addon.h"
#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/Property.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/NameTables.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "project/AddonSelection.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/EquipmentPart.h"
#include "project/MiscPart.h"
#include "project/NotifyItem.h"
#include "project/VoklaDoc.h"
#include "project/Site.h"
#include "rules/ConnectionRule.h"
#include "support/CatalogFixture.h"
#include "support/Support.h"
#include "support/TestDesignSet.h"

namespace {

constexpr int32_t kSwitch = 2099001;      // part SW-1; accessory group 5 (RK-1)
constexpr int32_t kKit = 2099002;         // PRODFLAG 0x4; accessory group 5 (RK-1)
constexpr int32_t kIncluded = 2099003;    // part PARTFLAGS 0x1
constexpr int32_t kNever = 2099004;       // PRODFLAG 0x420
constexpr int32_t kBundled = 2099005;     // MODFLAG 0x6000000; part BND-1 of members flagged 0x4
constexpr int32_t kConsumer = 2099006;    // MODFLAG 0x1000000
constexpr int32_t kChassis = 2099007;     // MODFLAG 0x8; slot 1, Gi 2 (connector CONN-1 x1)
constexpr int32_t kCard = 2099008;        // Edge 1, Gi 2 (connector CONN-1 x2)
constexpr int32_t kIntegrated = 2099009;  // part PARTFLAGS 0x800
constexpr int32_t kPartSwitch = 2099101;
constexpr int32_t kPartMemberA = 2099110;
constexpr int32_t kPartAbsorbed = 2099112;  // PARTFLAGS 0x1
constexpr int32_t kPartBundleKit = 2099113;  // members ABS-1 x1, MEM-C x2
constexpr int32_t kPartMemberC = 2099114;
constexpr int32_t kPartCableByLength = 2099120;  // measure kind 1
constexpr int32_t kPartLicence = 2099121;        // measure kind 5
constexpr int32_t kPartRuleA1 = 2099123, kPartRuleA2 = 2099124, kPartRuleB1 = 2099125, kPartRuleC1 = 2099126,
                  kPartRuleC2 = 2099127;
constexpr int32_t kPartService = 2099130, kPartReplacement = 2099131, kPartSupport = 2099132;
constexpr int32_t kPartTrigger = 0x0CA19CA8;
constexpr int32_t kPartAutomatic = 0x0CA214B0;
constexpr int32_t kAddon = 2099900;
constexpr int32_t kCatService = 11, kCatReplace = 12, kCatTerm = 13, kCatSupport = 14;

const testsupport::FixtureCatalog kCatalog{
    "pricing/lines",
    "parts.mod",
    {kSwitch, kKit, kIncluded, kNever, kBundled, kConsumer, kChassis, kCard, kIntegrated}};

std::string U(const CString& text) { return text.ToUtf8(); }

std::string Num(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// "PN quantity [/flags] [(sub-lines)]", the lines joined by " | ".
std::string Dump(const CLineItem& line) {
    std::string text = U(line.m_strPartNumber) + " " + Num(line.m_fQuantity);
    if (line.m_dwFlags) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "/%x", line.m_dwFlags);
        text += buffer;
    }
    if (!line.m_subLines.IsEmpty()) {
        text += " (";
        for (int i = 0; i < line.m_subLines.GetSize(); ++i) text += (i ? ", " : "") + Dump(*line.m_subLines[i]);
        text += ")";
    }
    return text;
}
std::string Dump(const CTypedPtrArray<CLineItem>& lines) {
    std::string text;
    for (int i = 0; i < lines.GetSize(); ++i) text += (i ? " | " : "") + Dump(*lines[i]);
    return text;
}

class LineBuilderTest : public testsupport::SiteFixture<testsupport::CatalogFixture, CTestDesignSet> {
protected:
    LineBuilderTest() : SiteFixture(kCatalog) {}

    void SetUp() override {
        SiteFixture::SetUp();
        testsupport::ListStoreProducts(*m_store);
        m_store->m_bBundlePartsBuilt = 1;  // no part index: the bundles a test names
        OpenDocument();
        UseSite(new CSite(&CTestDesignSet::Make));
        m_site->m_nSiteId = 1;
        m_design = new CDesignEffort;
        m_doc->m_designs.Add(m_design);
        m_doc->m_pCurrentDesign = m_design;
        m_design->m_nSiteId = 1;
        MakeAddon();
    }
    void TearDown() override {
        CloseDocument();
        SiteFixture::TearDown();
    }

    CEquipment* Add(int32_t product) {
        CEquipment* item = m_set->AddEquipment(Model(product), nullptr, 0, 0, 0, nullptr, 0, CString());
        EXPECT_NE(item, nullptr) << product;
        // The fixture's products sit in no catalog tree, which the availability step reports.
        if (item) item->m_strRuleMessage.Empty();
        return item;
    }
    // A plug-in in the chassis's slot 1.
    CEquipment* Seat(CEquipment* chassis, int32_t product, int32_t id) {
        CEquipment* plugin = Plug(chassis, product, id);
        CEquipment::LinkSlot(chassis->FindPort(1, true), plugin, plugin->FindPort(1, true), 0);
        return plugin;
    }
    static void SetProperty(CEquipment* item, int32_t id, const wchar_t* code) {
        CProperty* property = item->FindProperty(id);
        if (!property) {
            property = new CProperty;
            property->m_nPropertyId = id;
            item->m_properties.Add(property);
        }
        property->m_strCode = code;
        property->m_strValue = code;
    }
    static CEquipmentPart* PartLine(CEquipment* item, int32_t partId, double quantity, double included,
                                    uint32_t flags) {
        auto* line = new CEquipmentPart;
        line->m_nPartId = partId;
        line->m_fQuantity = quantity;
        line->m_fIncluded = included;
        line->m_nSource = 3;
        line->m_dwFlags = flags;
        item->m_partLines.Add(line);
        return line;
    }
    static CAddonSelection* Select(CTypedPtrArray<CAddonSelection>& list, int32_t partId, int32_t catId,
                                   int32_t status, int32_t flags = 0) {
        auto* selection = new CAddonSelection;
        selection->m_nPartId = partId;
        selection->m_nAddonId = kAddon;
        selection->m_nCatId = catId;
        selection->m_nStatus = status;
        selection->m_nFlags = flags;
        list.Add(selection);
        return selection;
    }
    // One add-on for every fixture part: a service, a replacement, a
    // licence of two units per selection in a category of year terms, a support part.
    void MakeAddon() {
        auto* addon = new CAddon;
        addon->m_nAddonId = kAddon;
        addon->m_dwFlags = 0;
        auto* root = new CAddonCategory;
        root->m_nCatId = 10;
        auto* term = new CAddonCategory;
        term->m_nCatId = kCatTerm;
        term->m_nFlags = 0x50000 | 0x8;  // year terms
        root->m_children.Add(term);
        addon->m_categories.Add(root);
        auto* group = new CAddonGroup;
        group->m_nGroupId = 1;
        for (int32_t id = 2099101; id <= 2099140; ++id) group->m_productIds.push_back(uint32_t(id));
        group->m_productIds.push_back(uint32_t(kPartAutomatic));
        const auto part = [&](int32_t catId, int32_t partId, uint32_t flags) {
            auto* p = new CAddonPart;
            p->m_nCatId = catId;
            p->m_nPartId = uint32_t(partId);
            p->m_dwFlags = flags;
            group->m_parts.Add(p);
        };
        part(kCatService, kPartService, 0);
        part(kCatReplace, kPartReplacement, 0x20);
        part(kCatTerm, kPartLicence, 2u << 8);  // two units per selection
        part(kCatSupport, kPartSupport, 0);
        addon->m_groups.Add(group);
        m_store->m_addons.Add(addon);
        m_addon = addon;
    }
    CConnection* Connect(CEquipment* a, int32_t portA, CEquipment* b, int32_t portB, int32_t cablePart, int count,
                         int multiplier) {
        auto* connection = new CConnection(m_set);
        connection->m_nStatus = 0;
        connection->m_pItemA = a;
        connection->m_pPortA = a ? a->FindPort(uint32_t(portA), true) : nullptr;
        connection->m_pItemB = b;
        connection->m_pPortB = b ? b->FindPort(uint32_t(portB), true) : nullptr;
        connection->m_nCableId = cablePart;
        connection->m_dwFlags = CONNFLAG_CABLE_IS_PART;
        connection->m_nCableCount = count;
        connection->m_nQtyMult = multiplier;
        m_set->m_connections.Add(connection);
        return connection;
    }
    CTypedPtrArray<CLineItem>& Build(uint32_t options = 0) {
        CTypedPtrArray<CLineItem>* lines = m_set->GetLineItems(options | LINEITEMS_BUILT | LINEITEMS_INVALIDATE);
        EXPECT_NE(lines, nullptr);
        return *lines;
    }
    std::string Built(uint32_t options = 0) { return Dump(Build(options)); }
    // An optional spare of two units of the part.
    CProductAddon* AddSpare(int32_t partId) {
        auto* spare = new CProductAddon;
        spare->m_nType = ADDON_TYPE_SPARE;
        spare->m_nPartId = partId;
        spare->m_nQuantity = 2;
        spare->m_dwFlags = ADDON_FLAG_NEW_OPTIONAL;
        m_set->m_spares.Add(spare);
        return spare;
    }

    testsupport::MessageBoxRecorder m_boxes;  // no box is expected
    CDesignEffort* m_design = nullptr;
    CAddon* m_addon = nullptr;
};

TEST_F(LineBuilderTest, BuildsOnlyWhenStaleAndQuotesByStatus) {
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    EXPECT_EQ(Built(), "SW-1 1");
    EXPECT_FALSE(m_set->BuildLineItems());
    EXPECT_EQ(m_set->m_builtLines.GetSize(), 1);

    struct Row {
        int32_t status;
        std::string lines;
    };
    const Row rows[] = {{-1, "SW-1 1"}, {0, "SW-1 1"}, {1, "SW-1 1/10"}, {2, ""}, {3, ""}, {4, ""}};
    for (const Row& row : rows) {
        item->m_nEquipStatus = row.status;
        EXPECT_EQ(Built(), row.lines) << row.status;
        EXPECT_EQ(item->m_nEquipStatus, row.status) << "restored";
    }

    // Existing, with carriers on: only the proposed add-on's lines.
    item->m_nEquipStatus = 2;
    Select(item->m_addonSelections, kPartSwitch, kCatService, 0);
    EXPECT_EQ(Built(), "");
    m_design->m_dwDesignFlags |= DESIGNFLAG_ADDON_CARRIERS;
    EXPECT_EQ(Built(), "SVC-1 1");
    EXPECT_EQ(item->m_nEquipStatus, 2);

    // Unmerged mode quotes every status.
    m_design->m_dwDesignFlags = 0;
    item->m_nEquipStatus = 3;
    EXPECT_EQ(Built(LINEITEMS_BUILDER_A), "SW-1 1/8000 (SVC-1 1)");
}

TEST_F(LineBuilderTest, ItemsNeverQuotedAndIncludedParts) {
    Add(kNever);
    Add(kIncluded);
    Add(kKit)->m_accessories.RemoveAll();
    // The included part's line is 0x26; the kit's product texts mark it 0x80.
    EXPECT_EQ(Built(), "INC-1 1/26 | KIT-P 1/80");
}

TEST_F(LineBuilderTest, PartLinesSplitIncludedAndPricedUnitsAndScale) {
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    item->m_wItemQuantity = 2;
    PartLine(item, kPartMemberA, 3, 1, 0);
    EXPECT_EQ(Built(), "SW-1 2 (MEM-A 2/6, MEM-A 4)");
    ASSERT_EQ(m_set->m_builtLines[0]->m_subLines.GetSize(), 2);
    EXPECT_EQ(U(m_set->m_builtLines[0]->m_subLines[0]->m_strDescription), "  INCLUDED: Member A");

    // A scaled line follows the line before it; a line of its own is kept apart.
    item->m_partLines.RemoveAll();
    item->m_wItemQuantity = 1;
    PartLine(item, kPartMemberA, 2, 0, 0);
    CEquipmentPart* scaled = PartLine(item, kPartMemberC, 1, 1, 0x4);
    PartLine(item, kPartRuleA1, 1, 0, 0x2);
    // The line kept apart is placed on its own in the item's list, which then folds into the tree.
    EXPECT_EQ(Built(), "SW-1 1 (MEM-A 2, MEM-A      MEM-C 2/6, RA-1 1/10000)");
    EXPECT_EQ(scaled->m_fQuantity, 2);
    EXPECT_EQ(scaled->m_fIncluded, 2);
}

TEST_F(LineBuilderTest, BundleMembersOfTheItemsPartAreReusablePartLines) {
    CEquipment* item = Add(kBundled);
    item->m_accessories.RemoveAll();
    SetProperty(item, SYSPROP_REUSABLE_PARTS, L"1");
    // Members flagged 0x4 come first; member flag 0x8 makes them reusable within the item.
    EXPECT_EQ(Built(), "BND-1 1 (MEM-A 2/6, MEM-B 1/1806)");
    SetProperty(item, SYSPROP_REUSABLE_PARTS, L"2");
    EXPECT_EQ(Built(), "BND-1 1 (MEM-A 2/6, MEM-B 1/6)");
}

TEST_F(LineBuilderTest, IdenticalItemsGiveTwoTreesAndMergedCopies) {
    for (int i = 0; i < 2; ++i) {
        CEquipment* item = Add(kSwitch);
        item->m_accessories.RemoveAll();
        PartLine(item, kPartMemberA, 1, 0, 0);
    }
    EXPECT_EQ(Built(), "SW-1 1 (MEM-A 1) | SW-1 1 (MEM-A 1)");
    CTypedPtrArray<CLineItem>* copies = m_set->GetLineItems(LINEITEMS_COPIES);
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(Dump(*copies), "SW-1 2 (MEM-A 2)");
}

TEST_F(LineBuilderTest, PluginsAndBondedChildrenJoinTheTree) {
    CEquipment* chassis = Add(kChassis);
    chassis->m_accessories.RemoveAll();
    Seat(chassis, kCard, 50);
    EXPECT_EQ(Built(), "CH-1 1 (LC-1 1)");
    // A plug-in line kept on its own is marked; Per Parent takes the chassis's status.
    chassis->m_plugins[0]->m_dwEquipFlags |= 0x800;
    EXPECT_EQ(Built(), "CH-1 1 (LC-1 1/10000)");
    chassis->m_plugins[0]->m_dwEquipFlags &= ~0x800u;
    chassis->m_nEquipStatus = 1;
    chassis->m_plugins[0]->m_nEquipStatus = -1;
    EXPECT_EQ(Built(), "CH-1 1/10 (LC-1 1/10)");
    EXPECT_EQ(chassis->m_plugins[0]->m_nEquipStatus, -1);
    chassis->m_nEquipStatus = 0;

    // A bonded child with its own priced line, quoted under the chassis.
    CEquipment* child = Place(kSwitch, 60);
    child->m_accessories.RemoveAll();
    child->m_nParent = chassis->m_nEquipmentId;
    child->m_nBondType = 0x80 | 0x4 | 0x8;
    EXPECT_EQ(Built(), "CH-1 1 (LC-1 1, SW-1 1)");
    child->m_nBondType = 0x80 | 0x4;
    EXPECT_EQ(Built(), "CH-1 1 (LC-1 1, SW-1 1/6)");
}

TEST_F(LineBuilderTest, CablesRuleEntriesAndConnectors) {
    CEquipment* chassis = Add(kChassis);
    CEquipment* card = Add(kCard);
    chassis->m_accessories.RemoveAll();
    card->m_accessories.RemoveAll();
    chassis->FindPort(2, true)->m_nActiveId = 1;
    card->FindPort(2, true)->m_nActiveId = 1;
    CConnection* connection = Connect(chassis, 2, card, 2, kPartMemberC, 2, 0);
    EXPECT_EQ(Built(), "CH-1 1 | LC-1 1 | MEM-C 2 | CONN-1 3");
    connection->m_nQtyMult = 3;
    EXPECT_EQ(Built(), "CH-1 1 | LC-1 1 | MEM-C 6 | CONN-1 9");

    // The rule: the first entry of kinds 1 and 2 that names a part, every other.
    auto* rule = new CConnectionRule;
    rule->m_nRuleId = 77;
    const struct {
        int32_t kind, part;
        double quantity;
    } entries[] = {{1, 0, 1}, {1, kPartRuleA1, 1}, {1, kPartRuleA2, 1}, {2, kPartRuleB1, 2}, {2, kPartRuleA2, 1},
                   {3, kPartRuleC1, 1}, {3, kPartRuleC2, 1}};
    for (const auto& e : entries) {
        auto* fragment = new CConnectionRuleFragment;
        fragment->m_nTypeId = e.kind;
        fragment->m_nPartId = e.part;
        fragment->m_fPartQty = e.quantity;
        rule->m_fragments.Add(fragment);
    }
    m_store->m_connectionRules.Add(rule);
    connection->m_nRuleId = 77;
    connection->m_nQtyMult = 1;
    connection->m_nCableId = kPartCableByLength;
    connection->m_fLength = 2.5;
    EXPECT_EQ(Built(), "CH-1 1 | LC-1 1 | CAB-L 2 | RA-1 1 | RB-1 2 | RC-1 1 | RC-2 1 | CONN-1 3");
    // A cable measured by length keeps a fractional count and shows its length.
    connection->m_nCableCount = 1;
    connection->m_nQtyMult = 0;
    connection->m_nRuleId = 0;
    EXPECT_EQ(m_set->GetLineItems(LINEITEMS_BUILT | LINEITEMS_INVALIDATE)->GetAt(2)->m_fQuantity, 1);
    EXPECT_NE(U(m_set->m_builtLines[2]->m_strDescription).find("[ Length:"), std::string::npos);
    // An optional connection marks its lines; a generic one brings its own text.
    connection->m_nStatus = 1;
    connection->m_dwFlags = 0x20;
    connection->m_strCableDesc = L"Patch lead";
    EXPECT_EQ(Built(), "CH-1 1 | LC-1 1 | [generic] 1/10 | CONN-1 3/10");
    EXPECT_EQ(U(m_set->m_builtLines[2]->m_strDescription), "Patch lead");
    connection->m_nStatus = 2;
    EXPECT_EQ(Built(), "CH-1 1 | LC-1 1");
}

TEST_F(LineBuilderTest, WholeCountsAndTheAutomaticMiscPart) {
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    PartLine(item, kPartMemberA, 2.2, 0, 0);
    EXPECT_EQ(Built(), "SW-1 1 (MEM-A 3)");
    const CLineItem* sub = m_set->m_builtLines[0]->m_subLines[0];
    EXPECT_EQ(sub->GetQuantity(true, true), 3);  // the source part took the difference

    // The trigger part brings the automatic misc part (add-on lines only); its removal drops it.
    PartLine(item, kPartTrigger, 1, 0, 0);
    Build();
    ASSERT_EQ(m_set->m_miscParts.GetSize(), 1);
    EXPECT_EQ(m_set->m_miscParts[0]->m_nPartId, kPartAutomatic);
    EXPECT_EQ(m_set->m_miscParts[0]->m_dwFlags & 0x7, 0x7u);
    EXPECT_EQ(Built(), "SW-1 1 (MEM-A 3, TRIG-1 1)");
    for (int i = item->m_partLines.GetSize() - 1; i >= 0; --i)
        if (item->m_partLines[i]->m_nPartId == kPartTrigger) item->m_partLines.RemoveAt(i);
    EXPECT_EQ(Built(), "SW-1 1 (MEM-A 3)");
    EXPECT_EQ(m_set->m_miscParts.GetSize(), 0);
}

// Each item takes the misc parts bonded to it, in the list's order, whatever
// other items' misc parts stand between them.
TEST_F(LineBuilderTest, BondedMiscPartsGoUnderTheirItemInListOrder) {
    CEquipment* first = Add(kSwitch);
    CEquipment* second = Add(kSwitch);
    for (CEquipment* item : {first, second}) item->m_accessories.RemoveAll();
    auto misc = [&](int32_t partId, CEquipment* parent, uint32_t flags) {
        CMiscPart* part = CreateMiscPart(partId, 1, m_set->m_miscParts, 0);
        part->m_nParentId = parent->m_nEquipmentId;
        part->m_dwFlags = flags;
    };
    misc(kPartMemberC, first, MISCPART_FLAG_BONDED);
    misc(kPartMemberA, second, MISCPART_FLAG_BONDED);
    misc(kPartMemberA, first, 0);  // names the item, not bonded: a line of its own
    misc(kPartMemberA, first, MISCPART_FLAG_BONDED);
    EXPECT_EQ(Built(), "SW-1 1 (MEM-C 1, MEM-A 1) | SW-1 1 (MEM-A 1) | MEM-A 1");
    // The next build sees the list as it is then.
    m_set->m_miscParts[0]->m_nParentId = second->m_nEquipmentId;
    EXPECT_EQ(Built(), "SW-1 1 (MEM-A 1) | SW-1 1 (MEM-C 1, MEM-A 1) | MEM-A 1");
}

TEST_F(LineBuilderTest, MiscPartsByMode) {
    CMiscPart* misc = CreateMiscPart(kPartMemberA, 2, m_set->m_miscParts, 0);
    ASSERT_NE(misc, nullptr);
    misc->m_dwFlags = 0;
    Select(misc->m_addonSelections, kPartMemberA, kCatService, 0);
    Select(misc->m_addonSelections, kPartMemberA, kCatSupport, 0);
    struct Row {
        uint32_t flags;
        std::string lines;
    };
    const Row rows[] = {{0, "MEM-A 2 (SVC-1 2, SVC-2 2)"},
                        {1, ""},
                        {2, "MEM-A 2"},
                        {3, "SVC-1 2 | SVC-2 2"},  // the misc line's sub-lines go on, the line goes
                        {0x20, "MEM-A 2/10 (SVC-1 2, SVC-2 2)"}};
    for (const Row& row : rows) {
        misc->m_dwFlags = row.flags;
        EXPECT_EQ(Built(), row.lines) << row.flags;
    }
    // Unmerged mode gives every mode its line with its add-ons.
    misc->m_dwFlags = 3;
    EXPECT_EQ(Built(LINEITEMS_BUILDER_A), "MEM-A 2 (SVC-1 2, SVC-2 2)");
    misc->m_dwFlags = 1;
    EXPECT_EQ(Built(LINEITEMS_BUILDER_A), "MEM-A 2 (SVC-1 2, SVC-2 2)");
}

TEST_F(LineBuilderTest, AccessoriesOfAnotherProductByTheQuantityMultiplier) {
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    auto* entry = new CProductAddon;
    entry->m_nProductId = kKit;
    entry->m_nModelVer = 1;
    entry->m_nType = ADDON_TYPE_ACCESSORY;
    entry->m_nGroupId = 5;
    entry->m_nQuantity = 2;
    entry->m_dwFlags = 0x10 | ADDON_FLAG_NEW_OPTIONAL;
    item->m_accessories.Add(entry);
    SetProperty(item, SYSPROP_QUANTITY_MULTIPLIER, L"3");
    SetProperty(item, SYSPROP_CREATE_SYNCED_SET, L"1");  // the multiplier sizes a synced set
    EXPECT_EQ(Built(), "SW-1 1 | RK-1 6/10");
    entry->m_dwFlags = 0;  // the item's status, Proposed
    EXPECT_EQ(Built(), "SW-1 1 | RK-1 2");
    item->m_nEquipStatus = 2;
    EXPECT_EQ(Built(), "");
}

TEST_F(LineBuilderTest, AddonLinesReplacementsUnitsAndTerms) {
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    item->m_wItemQuantity = 2;
    Select(item->m_addonSelections, kPartSwitch, kCatService, 1);
    Select(item->m_addonSelections, kPartSwitch, kCatTerm, 0, 3 << 16);
    EXPECT_EQ(Built(), "SW-1 2 (SVC-1 2/10, LIC-Y 4/300000)");
    const CLineItem* licence = m_set->m_builtLines[0]->m_subLines[1];
    EXPECT_EQ(U(licence->m_strDescription), "Licence years [ Term: 3 Year ]");
    EXPECT_EQ(licence->m_nKind, LINEKIND_ADDON);
    EXPECT_EQ(licence->GetFirstSourcePart()->m_nLineHostPartId, kPartSwitch);
    EXPECT_EQ(licence->GetFirstSourcePart()->m_fPrice, kAddon);
    EXPECT_EQ(licence->GetFirstSourcePart()->m_fCost, kCatTerm);
    EXPECT_EQ(licence->m_fExtPrice, 0);

    // The add-on's FLAGS 0x1 names the host.
    m_addon->m_dwFlags = 0x1;
    Build();
    EXPECT_EQ(U(m_set->m_builtLines[0]->m_subLines[0]->m_strDescription), "Service  [for SW-1]");

    // A replacement renames the line instead of adding one.
    item->m_addonSelections.RemoveAll();
    Select(item->m_addonSelections, kPartSwitch, kCatReplace, 0);
    EXPECT_EQ(Built(), "REPL-1 2");
    EXPECT_EQ(m_set->m_builtLines[0]->m_nKind, LINEKIND_ADDON);
    EXPECT_EQ(m_set->m_builtLines[0]->GetFirstSourcePart()->m_nPartId, kPartReplacement);
    EXPECT_EQ(m_set->m_builtLines[0]->m_nManufacturerId, 1);
    EXPECT_EQ(U(m_set->m_builtLines[0]->m_strManufacturerName), U(NameOrUnknown(1)));
}

TEST_F(LineBuilderTest, ServiceNeededAndPurgedSelections) {
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    item->m_dwEquipFlags &= ~0x3000000u;  // no automatic selections: unused ones stay
    CPart* part = new CPart(*m_store->GetPart(kPartSwitch));
    part->m_pLineSecondaryOwner = item;
    part->m_pLineOwner = item;
    part->m_fLineQuantity = 1;
    part->m_dwLineFlags = LINEFLAG_ADDON_MISSING;
    CLineItem line(part, m_site, 0);
    Select(item->m_addonSelections, kPartMemberC, kCatService, 0);  // counts nothing on this line
    m_set->AddAddonLineItems(&line, nullptr, true);
    EXPECT_EQ(U(line.m_strDescription), "Product Requires Service Selection");
    EXPECT_EQ(U(part->m_strDescription), "Product Requires Service Selection");
    EXPECT_TRUE(line.m_dwFlags & LINEFLAG_CONFIG_ERROR);
    EXPECT_EQ(item->m_addonSelections.GetSize(), 1);  // kept: no purge
    m_set->m_bBuilderOptions[2] = 1;
    m_set->AddAddonLineItems(&line, nullptr, true);
    m_set->m_bBuilderOptions[2] = 0;
    EXPECT_EQ(item->m_addonSelections.GetSize(), 0);
}

TEST_F(LineBuilderTest, FactoryIntegrationInheritedThroughMinusOne) {
    CEquipment* chassis = Add(kChassis);
    chassis->m_accessories.RemoveAll();
    CEquipment* module = Seat(chassis, kIntegrated, 50);
    module->m_nContainerId = chassis->m_nEquipmentId;
    SetProperty(module, SYSPROP_FACTORY_INTEGRATION, L"-1");
    SetProperty(chassis, SYSPROP_FACTORY_INTEGRATION, L"1");
    EXPECT_EQ(Built(), "CH-1 1 (FI-1 1 (FI-1#0D1 1/6))");
    EXPECT_EQ(U(m_set->m_builtLines[0]->m_subLines[0]->m_subLines[0]->m_strDescription), "Factory Integrated");
    SetProperty(chassis, SYSPROP_FACTORY_INTEGRATION, L"0");
    EXPECT_EQ(Built(), "CH-1 1 (FI-1 1)");
    SetProperty(module, SYSPROP_FACTORY_INTEGRATION, L"1");  // only "-1" asks the item above
    EXPECT_EQ(Built(), "CH-1 1 (FI-1 1)");
}

TEST_F(LineBuilderTest, BundleLinesForProposedAndOptionalUnits) {
    m_store->m_bundleParts.Add(new CPart(*m_store->GetPart(kPartBundleKit)));
    CMiscPart* absorbed = CreateMiscPart(kPartAbsorbed, 1, m_set->m_miscParts, 0);
    CMiscPart* proposed = CreateMiscPart(kPartMemberC, 3, m_set->m_miscParts, 0);
    absorbed->m_dwFlags = proposed->m_dwFlags = 2;
    // Misc lines are not bundle members (kind 11): part lines are.
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    PartLine(item, kPartAbsorbed, 1, 0, 0x2);
    PartLine(item, kPartMemberC, 3, 0, 0x2);
    CEquipment* optional = Add(kSwitch);
    optional->m_accessories.RemoveAll();
    optional->m_nEquipStatus = 1;
    PartLine(optional, kPartMemberC, 2, 0, 0x2);
    // Proposed: 3 / 2 = 1.5 bundles, optional 1; P = 2, O = ceil(1 - 0.5) = 1. The bundles'
    // member sub-lines are reusable: their units cover the member lines that stay, in order.
    EXPECT_EQ(Built(),
              "SW-1 1 (MEM-C 0/10000) | SW-1 1/10 (MEM-C 0/10010) | ABS-1 1 | MEM-C 2 | BND-2 2 (MEM-C 4/806) | "
              "BND-2 1/10 (MEM-C 2/816)");
    EXPECT_EQ(m_set->m_builtLines[3]->m_fReuseQuantity, 1);
}

TEST_F(LineBuilderTest, AbsorbedMembersHandTheirSubLinesOn) {
    m_store->m_bundleParts.Add(new CPart(*m_store->GetPart(kPartBundleKit)));
    // An absorbed plug-in line with a part line under it, and an absorbed top line with an add-on.
    CEquipment* chassis = Add(kChassis);
    chassis->m_accessories.RemoveAll();
    CEquipment* card = Seat(chassis, kCard, 50);
    card->m_nPartId = kPartAbsorbed;
    card->m_strPartNumber = L"ABS-1";
    PartLine(card, kPartMemberA, 1, 0, 0);
    CEquipment* host = Add(kSwitch);
    host->m_accessories.RemoveAll();
    host->m_nPartId = kPartAbsorbed;
    host->m_strPartNumber = L"ABS-1";
    Select(host->m_addonSelections, kPartAbsorbed, kCatService, 0);
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    PartLine(item, kPartMemberC, 2, 0, 0);
    // Two ABS-1 units make two bundles; the absorbed lines go, what stood under them stays.
    EXPECT_EQ(Built(), "CH-1 1 (MEM-A 1) | SW-1 1 (MEM-C 0) | SVC-1 1 | BND-2 2 (MEM-C 4/806)");
}

TEST_F(LineBuilderTest, BundleMembersTakenOutOfTheItemsLines) {
    CEquipment* chassis = Add(kChassis);
    chassis->m_accessories.RemoveAll();
    chassis->m_pModel->m_dwModFlag |= 0x1000000;
    PartLine(chassis, kPartBundleKit, 1, 0, 0);
    PartLine(chassis, kPartAbsorbed, 1, 0, 0);
    // The plug-in's line is a member's line of the list, with a part line of its own under it.
    CEquipment* card = Seat(chassis, kCard, 50);
    card->m_nPartId = kPartMemberC;
    card->m_strPartNumber = L"MEM-C";
    card->m_dwEquipFlags |= 0x800;
    PartLine(card, kPartMemberA, 1, 0, 0);
    // ABS-1's unit and MEM-C's are taken: both lines go; the MEM-A under MEM-C stays with the chassis.
    EXPECT_EQ(Built(), "CH-1 1 (BND-2 1, MEM-A 1)");
}

TEST_F(LineBuilderTest, AReuseItemLowersAProposedLine) {
    CEquipment* proposed = Add(kSwitch);
    proposed->m_accessories.RemoveAll();
    proposed->m_wItemQuantity = 3;
    CEquipment* reused = Add(kSwitch);
    reused->m_accessories.RemoveAll();
    reused->m_nEquipStatus = 5;
    EXPECT_EQ(Built(), "SW-1 2");
    EXPECT_EQ(m_set->m_builtLines[0]->m_fReuseQuantity, 1);
    EXPECT_EQ(U(m_set->m_builtLines[0]->GetColumnText(4, 840, LINECOL_REUSE_NOTES, 0)),
              "Switch  [1 from reusable items]");
}

TEST_F(LineBuilderTest, KestraneKeepsEqualSubLinesOfDifferentOwnersApart) {
    CEquipment* item = Add(kSwitch);
    CEquipment* other = Add(kSwitch);
    item->m_accessories.RemoveAll();
    other->m_accessories.RemoveAll();
    PartLine(item, kPartMemberC, 1, 0, 0);
    // A cable of that part counted by the item goes under the item's line.
    CConnection* connection = Connect(item, 0, other, 0, kPartMemberC, 1, 1);
    for (int32_t client : {1, 125}) {
        SetClientId(client);
        Build();
        m_set->AddConnectionLineItems(connection, item, m_set->m_builtLines[0]);
        EXPECT_EQ(Dump(*m_set->m_builtLines[0]), client == 125 ? "SW-1 1 (MEM-C 1, MEM-C 1)" : "SW-1 1 (MEM-C 2)")
            << client;
    }
    // Misc parts always keep their owner apart.
    SetClientId(1);
    CMiscPart* misc = CreateMiscPart(kPartMemberC, 1, m_set->m_miscParts, 0);
    misc->m_dwFlags = 0x40 | 2;
    misc->m_nParentId = item->m_nEquipmentId;
    EXPECT_EQ(Dump(*Build()[0]), "SW-1 1 (MEM-C 1, MEM-C 1)");
}

TEST_F(LineBuilderTest, BadCountsAndParentLoopsStayBounded) {
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    PartLine(item, kPartMemberA, -2, 0, 0);
    PartLine(item, kPartMemberA, 0, 0, 0x4);
    PartLine(item, 2099199, 1, 0, 0);  // not in the catalog: no line
    EXPECT_EQ(Built(), "SW-1 1");
    EXPECT_EQ(m_boxes.Take().size(), 1u);  // the store's own message about the missing part
    item->m_partLines.RemoveAt(item->m_partLines.GetSize() - 1);
    // A bonded child whose parent is itself is neither a root nor a loop.
    item->m_pModel->m_dwModFlag |= 0x8;
    CEquipment* child = Place(kSwitch, 70);
    child->m_accessories.RemoveAll();
    child->m_nParent = 70;
    child->m_nBondType = 0x80 | 0x4;
    EXPECT_EQ(Built(), "SW-1 1");
    item->m_pModel->m_dwModFlag &= ~0x8u;
}

}  // namespace

namespace {

TEST_F(LineBuilderTest, AnEnvironmentShareIsWhatTheItemAddsToTheEnvironmentItem) {
    CEquipment* item = Add(kSwitch);
    CEquipment* environment = Add(kChassis);
    item->m_accessories.RemoveAll();
    environment->m_accessories.RemoveAll();
    CEquipmentPart* supplies = PartLine(environment, kPartMemberA, 5, 0, 0);
    supplies->m_nSource = 0;  // a rule's part line, not a line of the chassis's tree
    // The environment item's rules count the item: without it they ask for 3.
    m_set->m_rulesToEquipment = [&](CEquipment* target) {
        if (target == environment) supplies->m_fQuantity = (item->m_dwEquipFlags2 & 0x80) ? 3 : 5;
        return 0;
    };
    CProperty* fed = item->m_properties[0];
    environment->m_environmentTargets.push_back(fed);
    m_doc->m_notifications.Add(new CNotifyItem(m_site, environment, 0x1));
    EXPECT_EQ(Built(), "SW-1 1 (MEM-A 2) | CH-1 1");
    EXPECT_EQ(supplies->m_fQuantity, 5);  // the rules ran again
    EXPECT_EQ(item->m_dwEquipFlags2 & 0x80, 0u);
    EXPECT_EQ(m_set->m_builtLines[0]->m_subLines[0]->m_nKind, LINEKIND_PART_LINE);
    // Entries without kind bits, and items the rules do not read, get no share.
    m_doc->m_notifications[0]->m_dwMask = 0x10;
    EXPECT_EQ(Built(), "SW-1 1 | CH-1 1");
    m_doc->m_notifications[0]->m_dwMask = 0x1;
    environment->m_environmentTargets.clear();
    EXPECT_EQ(Built(), "SW-1 1 | CH-1 1");
}

TEST_F(LineBuilderTest, UnmergedModeKeepsEveryStatusAndMiscMode) {
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    CMiscPart* misc = CreateMiscPart(kPartMemberC, 1, m_set->m_miscParts, 0);
    for (int32_t status : {0, 1, 2, 3, 4}) {
        item->m_nEquipStatus = status;
        for (uint32_t mode : {0u, 1u, 2u, 3u}) {
            misc->m_dwFlags = mode;
            const std::string flags = status == 1 ? "/10" : status > 1 ? "/8000" : "";
            EXPECT_EQ(Built(LINEITEMS_BUILDER_A), "SW-1 1" + flags + " | MEM-C 1") << status << " " << mode;
        }
    }
    // Equal lines stay apart as well: two cables that otherwise merge.
    m_set->m_miscParts.RemoveAll();
    item->m_nEquipStatus = 0;
    Connect(nullptr, 0, nullptr, 0, kPartMemberA, 1, 1);
    Connect(nullptr, 0, nullptr, 0, kPartMemberA, 1, 1);
    EXPECT_EQ(Built(LINEITEMS_BUILDER_A), "SW-1 1 | MEM-A 1 | MEM-A 1");
    EXPECT_EQ(Built(), "SW-1 1 | MEM-A 2");
}

TEST_F(LineBuilderTest, IncompleteItemsSayWhatIsMissing) {
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    item->m_strRuleMessage = L"Pick a supply";
    struct Row {
        int32_t productType;
        const char* text;
    };
    const Row rows[] = {{0, "Product Not Fully Configured"},
                        {0x100, "Software Not Fully Configured"},
                        {0x200, "Service Not Fully Configured"}};
    for (const Row& row : rows) {
        item->m_nProductTypeId = row.productType;
        EXPECT_EQ(Built(), "SW-1 1/8");
        EXPECT_EQ(U(m_set->m_builtLines[0]->m_strDescription), row.text);
    }
    Build(LINEITEMS_BUILDER_A);  // unmerged: the line keeps its own text
    EXPECT_EQ(U(m_set->m_builtLines[0]->m_strDescription), "Switch");
}

TEST_F(LineBuilderTest, SparesAndTheQuotesOwnMiscParts) {
    CProductAddon* spare = AddSpare(kPartMemberA);
    auto* declined = new CProductAddon(*spare);
    declined->m_dwFlags = 0;  // no item: status 2, no line
    m_set->m_spares.Add(declined);
    CreateMiscPart(kPartMemberC, 1, m_design->m_miscParts, 0)->m_dwFlags = 0;
    CreateMiscPart(kPartMemberA, 1, m_set->m_miscParts, 0)->m_dwFlags = 1;  // no line; keeps the spare's part in use
    EXPECT_EQ(Built(), "MEM-C 1 | MEM-A 2/10");
    EXPECT_EQ(m_set->m_builtLines[1]->m_nKind, LINEKIND_SPARE);
    // Only the master site's design set quotes the header's misc parts; unmerged mode has no spares.
    m_design->m_nSiteId = 2;
    EXPECT_EQ(Built(), "MEM-A 2/10");
    EXPECT_EQ(Built(LINEITEMS_BUILDER_A), "MEM-A 1");
}

TEST_F(LineBuilderTest, EqualSparesJoinAmongTheItemLinesAndMiscPartsKeepTheirOwners) {
    for (int i = 0; i < 3; ++i) Add(kSwitch)->m_accessories.RemoveAll();
    // Misc parts merge by owner: each keeps a line of its own (and keeps the spares' part in use).
    for (uint32_t flags : {0u, 0x20u, 0x20u}) CreateMiscPart(kPartMemberA, 1, m_set->m_miscParts, 0)->m_dwFlags = flags;
    for (int i = 0; i < 2; ++i) AddSpare(kPartMemberA);
    const std::string expected = "SW-1 1 | SW-1 1 | SW-1 1 | MEM-A 1 | MEM-A 1/10 | MEM-A 1/10 | MEM-A 4/10";
    EXPECT_EQ(Built(), expected);
    EXPECT_EQ(m_set->m_builtLines[6]->m_nKind, LINEKIND_SPARE);
    // The next build starts from an empty list and finds the same partners.
    EXPECT_EQ(Built(), expected);
}

TEST_F(LineBuilderTest, TheSubPartRulesBuildOneItemIntoTheirList) {
    CEquipment* item = Add(kSwitch);
    PartLine(item, kPartMemberA, 1, 0, 0);
    Select(item->m_addonSelections, kPartSwitch, kCatService, 0);
    const uint32_t addonState = item->m_dwEquipFlags & 0x3000000;
    CTypedPtrArray<CLineItem> lines;
    m_set->m_bSubPartEvaluation = 1;
    m_set->AddEquipmentLineItems(item, nullptr, lines, false, false);
    m_set->m_bSubPartEvaluation = 0;
    // The tree stays in the caller's list, marked as not for the quote; accessories and the built lines are untouched.
    EXPECT_EQ(Dump(lines), "SW-1 1/4000 (MEM-A 1/4000, SVC-1 1/4000)");
    EXPECT_TRUE(m_set->m_builtLines.IsEmpty());
    EXPECT_EQ(item->m_dwEquipFlags & 0x3000000, addonState);
}

}  // namespace

namespace {

TEST_F(LineBuilderTest, APartLineBringsItsFactoryIntegration) {
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    PartLine(item, 2099109, 1, 0, 0);
    EXPECT_EQ(Built(), "SW-1 1 (FI-1 1)");
    SetProperty(item, SYSPROP_FACTORY_INTEGRATION, L"1");
    EXPECT_EQ(Built(), "SW-1 1 (FI-1 1, FI-1#0D1 1/6)");
}

// A bundle that a required member cancels takes nothing: its absorbed members keep their lines.
TEST_F(LineBuilderTest, ACancelledBundleLeavesItsMembersLines) {
    m_store->m_bundleParts.Add(new CPart(*m_store->GetPart(kPartBundleKit)));
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    PartLine(item, kPartAbsorbed, 1, 0, 0);
    EXPECT_EQ(Built(), "SW-1 1 (ABS-1 1)");
    PartLine(item, kPartMemberC, 2, 0, 0);
    EXPECT_EQ(Built(), "SW-1 1 (MEM-C 0) | BND-2 1 (MEM-C 2/806)");
}

}  // namespace

namespace {

// Under the header's VELK_TS_FLAG 0x80000 an end item counts the cable: its lines go under the item's.
TEST_F(LineBuilderTest, CablesCountedByAnEndItemGoUnderItsLine) {
    CEquipment* chassis = Add(kChassis);
    CEquipment* card = Add(kCard);
    chassis->m_accessories.RemoveAll();
    card->m_accessories.RemoveAll();
    chassis->FindPort(2, true)->m_nActiveId = 1;
    card->FindPort(2, true)->m_nActiveId = 1;
    Connect(chassis, 2, card, 2, 2099128, 1, 1);
    EXPECT_EQ(Built(), "CH-1 1 | LC-1 1 | CAB-101 1 | CONN-1 3");
    m_design->m_dwVelkTsFlag |= 0x80000;
    EXPECT_EQ(Built(), "CH-1 1 (CAB-101 1, CONN-1 3) | LC-1 1");
    EXPECT_EQ(chassis->m_attachedCables.size(), 1u);
    EXPECT_EQ(Built(), "CH-1 1 (CAB-101 1, CONN-1 3) | LC-1 1");  // attached once per build
}

}  // namespace

namespace {

TEST_F(LineBuilderTest, ItemsThatAreNeverLines) {
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    struct Row {
        int32_t productId, partId;
        const wchar_t* property19;
        bool line;
    };
    const Row rows[] = {{kSwitch, kPartSwitch, L"1", true}, {13, kPartSwitch, L"", false}, {kSwitch, 2, L"", false},
                        {9, kPartSwitch, L"1", false},      {10, kPartSwitch, L"1", false}, {9, kPartSwitch, L"0", true}};
    for (const Row& row : rows) {
        item->m_nProductId = row.productId;
        item->m_nPartId = row.partId;
        SetProperty(item, 19, row.property19);
        EXPECT_EQ(m_set->GetLineItems(LINEITEMS_BUILT | LINEITEMS_INVALIDATE)->GetSize(), row.line ? 1 : 0)
            << row.productId << " " << row.partId;
    }
    item->m_nProductId = kSwitch;
    item->m_nPartId = kPartSwitch;
}

}  // namespace

namespace {

TEST_F(LineBuilderTest, PartLinesNeedAnItemWithALineOfItsOwn) {
    CEquipment* item = Add(kSwitch);
    item->m_accessories.RemoveAll();
    PartLine(item, kPartMemberA, 2, 0, 0);
    PartLine(item, kPartMemberC, 1, 0, 0);
    item->m_nEquipStatus = 2;
    EXPECT_EQ(Built(), "");
    // An item on its model's default part has no line: its first part line becomes the item's line.
    item->m_nEquipStatus = 0;
    item->m_dwEquipFlags |= 0x100000;
    EXPECT_EQ(Built(), "MEM-A 2 (MEM-C 1)");
}

}  // namespace
