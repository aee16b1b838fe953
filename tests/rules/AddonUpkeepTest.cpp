// Add-on selections declined, allowed and kept in line with the catalog's
// add-on definitions, and whether a part is still used in a design set.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "PipelineFixture.h"
#include "catalog/Addon.h"
#include "catalog/EquipmentFlags.h"
#include "catalog/Part.h"
#include "catalog/Product.h"
#include "catalog/ProductAddon.h"
#include "catalog/ProductStore.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "project/AddonSelection.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/EquipmentPart.h"
#include "project/MiscPart.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "support/Support.h"
#include "support/TestDesignSet.h"

namespace {

// A design set is paired with a catalog add-on whose group offers three parts for one key, and the
// tests compare the selection lists and flag bits that each operation leaves behind.
// ClearAddonSelections declines or allows add-ons, and UpdateAddonSelections brings the selections
// for a key in line with the definition; both work on either an equipment item or a misc part,
// with null passed for the other. The last tests leave selections aside and ask whether a part is
// in use, first through IsPartUsed and then through PruneSpares. List order is part of the
// expected result throughout.
constexpr int32_t kPorted = 600;
constexpr int32_t kParted = 601;
constexpr int32_t kSupport = 0x3FF001;  // an add-on of manufacturer 1
constexpr int32_t kKey = 2097153;       // the item line's part, manufacturer 1
// The add-on's group does not list this part, so a selection for it has no matching definition
// here.
constexpr int32_t kOther = 2097160;
// Categories of the add-on's group for the key: 11 and 21 are default parts, 12 is not.
constexpr int32_t kDefaultA = 11, kChoice = 12, kDefaultB = 21;

using Selections = std::vector<std::pair<int32_t, int32_t>>;  // (PARTID, CATID) in list order

class AddonUpkeepTest : public pipelinetest::PipelineFixture {
protected:
    AddonUpkeepTest() : PipelineFixture(testsupport::TestDataPath("rules/object_rules")) {}
    void SetUp() override {
        // The override replaces the base version, so without this call the base fixture would not
        // be set up before the add-on goes into its store.
        PipelineFixture::SetUp();
        auto* addon = new CAddon;
        addon->m_nAddonId = kSupport;
        addon->m_dwFlags = ADDON_ADD_DEFAULTS;
        auto* group = new CAddonGroup;
        group->m_productIds = {uint32_t(kKey)};
        addon->m_groups.Add(group);
        // The part ids here never show up in the expected selections: a selection holds the key as
        // its part id and points to the chosen add-on part through the category. Choosing 2100225
        // for the key therefore reads as {kKey, 11}.
        for (auto [part, cat, flags] : {std::tuple{2100225u, kDefaultA, ADDONPART_DEFAULT},
                                        std::tuple{2100226u, kChoice, 0u},
                                        std::tuple{2100227u, kDefaultB, ADDONPART_DEFAULT}}) {
            auto* addonPart = new CAddonPart;
            addonPart->m_nPartId = part;
            addonPart->m_nCatId = cat;
            addonPart->m_dwFlags = flags;
            group->m_parts.Add(addonPart);
        }
        m_store->m_addons.Add(addon);
    }
    // Appends to the list, so the order of calls is the list order that locking depends on. In the
    // flags, 0x1 is kept and 0x2 is locked; 0x4 is what the upkeep sets on default parts.
    static CAddonSelection* Select(CTypedPtrArray<CAddonSelection>& list, int32_t partId, int32_t catId,
                                   int32_t flags = 0) {
        auto* selection = new CAddonSelection;
        selection->m_nPartId = partId;
        selection->m_nAddonId = kSupport;
        selection->m_nCatId = catId;
        selection->m_nFlags = flags;
        list.Add(selection);
        return selection;
    }
    // Flags are left out of the pairs, so a test that cares about them has to compare them
    // separately.
    static Selections Of(const CTypedPtrArray<CAddonSelection>& list) {
        Selections out;
        for (const CAddonSelection* selection : list) out.push_back({selection->m_nPartId, selection->m_nCatId});
        return out;
    }
    static void AddPartLine(CEquipment* item, int32_t partId) {
        auto* line = new CEquipmentPart;
        line->m_nPartId = partId;
        item->m_partLines.Add(line);
    }
};

// ---- declining and allowing ----

TEST_F(AddonUpkeepTest, DecliningKeepsKeptAndLockedSelectionsOnTheItemAndItsPlugins) {
    // The item and both plugins get the same five selections, and a single call on the item has to
    // treat all three alike.
    CEquipment* item = Place(kPorted, 1);
    CEquipment* plugins[] = {Plug(item, kParted, 2), Plug(item, kParted, 3)};
    for (CEquipment* x : {item, plugins[0], plugins[1]}) {
        // The marks are cleared first so that those read back later come from the calls under test
        // and not from placing the item.
        x->m_dwEquipFlags &= ~EQUIPFLAG_ADDON_DECLINE_MASK;
        Select(x->m_addonSelections, kOther, 1, 0x1);  // kept
        Select(x->m_addonSelections, kKey, 2);         // before the locked one: goes
        Select(x->m_addonSelections, kOther, 3);       // goes
        // Position decides: of the three kKey selections, category 2 stands before the lock and
        // goes, while 5 stands after it and stays. Reordering the list before the removal would
        // change the result.
        Select(x->m_addonSelections, kKey, 4, 0x2);    // locked
        Select(x->m_addonSelections, kKey, 5);         // protected by the lock
    }
    // The third argument chooses between declining (false) and allowing (true). The fourth asks
    // for everything to be deleted, which overrides kept and locked alike.
    m_set->ClearAddonSelections(item, nullptr, false, false);
    for (CEquipment* x : {item, plugins[0], plugins[1]}) {
        EXPECT_EQ(Of(x->m_addonSelections), (Selections{{kOther, 1}, {kKey, 4}, {kKey, 5}}));
        EXPECT_EQ(x->m_dwEquipFlags & EQUIPFLAG_ADDON_DECLINE_MASK, EQUIPFLAG_ADDON_DECLINED);
    }
    // Allowing again clears the marks and restores nothing; all deletes every selection.
    item->m_dwEquipFlags |= EQUIPFLAG_ADDONS_WANTED;
    m_set->ClearAddonSelections(item, nullptr, true, false);
    for (CEquipment* x : {item, plugins[0], plugins[1]}) {
        EXPECT_EQ(x->m_dwEquipFlags & EQUIPFLAG_ADDON_DECLINE_MASK, 0u);
        EXPECT_EQ(x->m_addonSelections.GetSize(), 3);
    }
    m_set->ClearAddonSelections(item, nullptr, false, true);
    for (CEquipment* x : {item, plugins[0], plugins[1]}) EXPECT_EQ(x->m_addonSelections.GetSize(), 0);
}

TEST_F(AddonUpkeepTest, AMiscPartIsDeclinedAndAllowedByItsOwnFlags) {
    CMiscPart miscPart;
    // 0x100 is the wanted mark and 0x200 the declined one; 0x40 is an unrelated bit that has to
    // survive. Declining adds 0x200 and leaves 0x100 standing, whereas allowing clears both, so
    // 0x340 goes back to 0x40.
    miscPart.m_dwFlags = 0x40 | 0x100;
    Select(miscPart.m_addonSelections, kKey, 1);
    Select(miscPart.m_addonSelections, kKey, 2, 0x1);
    m_set->ClearAddonSelections(nullptr, &miscPart, false, false);
    EXPECT_EQ(miscPart.m_dwFlags, 0x40u | 0x100u | 0x200u);
    EXPECT_EQ(Of(miscPart.m_addonSelections), (Selections{{kKey, 2}}));
    m_set->ClearAddonSelections(nullptr, &miscPart, true, false);
    EXPECT_EQ(miscPart.m_dwFlags, 0x40u);
}

// ---- the upkeep while the lines are built ----

TEST_F(AddonUpkeepTest, TheUpkeepFollowsLockKeepWantedAndReuse) {
    // The lists run in parallel: flags[i] belongs to before[i] and flagsAfter[i] to after[i]. The
    // loop below indexes flags by the position in before, so a shorter flags list would be read
    // past its end.
    struct Case {
        const char* name;
        bool wanted;          // EQUIPFLAGS 0x1000000
        uint8_t builderByte;  // non-zero: no reuse
        Selections before;
        std::vector<int32_t> flags;  // of the earlier selections
        Selections after;
        std::vector<int32_t> flagsAfter;
        bool stillWanted;
    };
    // A locked or kept selection stops the upkeep, even when add-ons are wanted. Otherwise the
    // wanted mark brings in categories 11 and 21, unless they are there already, in which case
    // they only gain 0x4. An earlier choice of 12 is no default, so it wins: the defaults go, its
    // 0x4 is cleared and the wanted mark is dropped. A selection for another key neither blocks
    // the defaults nor is removed by them.
    const Case cases[] = {
        {"locked: untouched", true, 1, {{kKey, kChoice}}, {0x2}, {{kKey, kChoice}}, {0x2}, true},
        {"kept: not replaced by defaults", true, 1, {{kKey, kDefaultA}}, {0x1}, {{kKey, kDefaultA}}, {0x1}, true},
        {"neither wanted nor reuse", false, 1, {}, {}, {}, {}, false},
        {"wanted, nothing earlier", true, 1, {}, {}, {{kKey, kDefaultA}, {kKey, kDefaultB}}, {0x4, 0x4}, true},
        {"wanted, earlier defaults stay",
         true,
         1,
         {{kKey, kDefaultA}, {kKey, kDefaultB}},
         {0, 0},
         {{kKey, kDefaultA}, {kKey, kDefaultB}},
         {0x4, 0x4},
         true},
        {"wanted, an earlier choice removes the defaults",
         true,
         1,
         {{kKey, kChoice}},
         {0x4},
         {{kKey, kChoice}},
         {0},
         false},
        {"reuse with an earlier selection: done", false, 0, {{kKey, kChoice}}, {0}, {{kKey, kChoice}}, {0}, false},
        {"another key is not relevant",
         true,
         1,
         {{kOther, kChoice}},
         {0},
         {{kOther, kChoice}, {kKey, kDefaultA}, {kKey, kDefaultB}},
         {0, 0x4, 0x4},
         true},
    };
    // A new id per case gives each one its own item, so selections left by one case do not reach
    // the next.
    int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEquipment* item = Place(kPorted, id++);
        item->m_dwEquipFlags &= ~EQUIPFLAG_ADDON_DECLINE_MASK;
        if (c.wanted) item->m_dwEquipFlags |= EQUIPFLAG_ADDONS_WANTED;
        // This byte belongs to the design set, not to the item, so it is set for every case;
        // otherwise the previous case's value would still apply.
        m_set->m_bBuilderOptions[1] = c.builderByte;
        for (size_t i = 0; i < c.before.size(); ++i)
            Select(item->m_addonSelections, c.before[i].first, c.before[i].second, c.flags[i]);
        // No line is passed, so there is no line owner whose earlier category could be reused.
        m_set->UpdateAddonSelections(item, nullptr, kKey, nullptr);
        EXPECT_EQ(Of(item->m_addonSelections), c.after);
        std::vector<int32_t> flags;
        for (const CAddonSelection* selection : item->m_addonSelections) flags.push_back(selection->m_nFlags);
        EXPECT_EQ(flags, c.flagsAfter);
        EXPECT_EQ((item->m_dwEquipFlags & EQUIPFLAG_ADDONS_WANTED) != 0, c.stillWanted);
    }
}

TEST_F(AddonUpkeepTest, ReuseTakesTheCategoryOfTheLineOwnersEarlierSelection) {
    // Category reuse is switched on at the add-on here, and the builder byte is set to zero
    // further down so that reuse is not ruled out.
    m_store->m_addons[0]->m_dwFlags |= ADDON_REUSE_CATEGORY;
    CEquipment* owner = Place(kPorted, 1);
    // The owner's selection is for a different part, so only its category can be carried over:
    // {kOther, 12} on the owner becomes {kKey, 12} on the new item.
    Select(owner->m_addonSelections, kOther, kChoice);
    CLineItem line;
    // The line is tied to the owner only through its source part, which names the same item as
    // both line owner and secondary owner.
    auto* source = new CPart;
    source->m_pLineOwner = owner;
    source->m_pLineSecondaryOwner = owner;
    line.AddSourcePart(source, true);
    CEquipment* item = Place(kPorted, 2);
    item->m_dwEquipFlags &= ~EQUIPFLAG_ADDON_DECLINE_MASK;
    m_set->m_bBuilderOptions[1] = 0;
    m_set->UpdateAddonSelections(item, nullptr, kKey, &line);
    EXPECT_EQ(Of(item->m_addonSelections), (Selections{{kKey, kChoice}}));
    // With an earlier selection for the key the reuse is done at once.
    owner->m_addonSelections[0]->m_nCatId = kDefaultB;
    // The owner now offers category 21, but the item already has a selection for the key. Were the
    // owner consulted again, a second entry {kKey, 21} would appear or the 12 would change.
    m_set->UpdateAddonSelections(item, nullptr, kKey, &line);
    EXPECT_EQ(Of(item->m_addonSelections), (Selections{{kKey, kChoice}}));
}

TEST_F(AddonUpkeepTest, AMiscPartsSelectionsAreAllRelevant) {
    CMiscPart miscPart;
    miscPart.m_dwFlags = 0x100;
    // On an equipment item a kOther selection is ignored for this key and the defaults are added
    // beside it. A misc part's selections are not filtered by key, so the same entry counts as an
    // earlier choice.
    Select(miscPart.m_addonSelections, kOther, kChoice);
    m_set->UpdateAddonSelections(nullptr, &miscPart, kKey, nullptr);
    // The earlier selection is no default part: the defaults just added go, the wanted mark too.
    EXPECT_EQ(Of(miscPart.m_addonSelections), (Selections{{kOther, kChoice}}));
    EXPECT_EQ(miscPart.m_dwFlags & 0x300u, 0u);
    m_set->UpdateAddonSelections(nullptr, nullptr, kKey, nullptr);  // nothing to do
}

// ---- part usage ----

TEST_F(AddonUpkeepTest, APartIsUsedByLinesSparesCablesAndMiscParts) {
    // Each place gets its own part number, so a true answer can come from that place alone, and
    // the unused number shows that the answer is not simply true for everything.
    constexpr int32_t kLinePart = 2100301, kSparePart = 2100302, kCablePart = 2100303, kMiscPart = 2100304,
                      kQuotePart = 2100305, kUnused = 2100306;
    CEquipment* item = Place(kPorted, 1);
    CEquipment* plugin = Plug(item, kParted, 2);
    // The line sits on the plugin and not on the placed item, so the search has to go down into
    // plugins.
    AddPartLine(plugin, kLinePart);
    auto* spare = new CProductAddon;
    // This is an offer on the item's model, not a spare held by the set; being offered by a model
    // in use is enough to count. The product id and version match the placed item.
    spare->m_nType = ADDON_TYPE_SPARE;
    spare->m_nProductId = kPorted;
    spare->m_nModelVer = 1;
    spare->m_nPartId = kSparePart;
    item->m_pModel->m_spares.Add(spare);
    auto* connection = new CConnection(m_set);
    connection->m_nCableId = kCablePart;
    connection->m_dwFlags |= CONNFLAG_CABLE_IS_PART;
    m_set->m_connections.Add(connection);
    auto* miscPart = new CMiscPart;
    miscPart->m_nPartId = kMiscPart;
    m_set->m_miscParts.Add(miscPart);
    // Quote-level misc parts are reached through the document's current design, so the design is
    // both added to the list and made current, with its site id equal to this set's site.
    auto* design = new CDesignEffort;
    design->m_nSiteId = m_site->m_nSiteId;
    auto* quotePart = new CMiscPart;
    quotePart->m_nPartId = kQuotePart;
    design->m_miscParts.Add(quotePart);
    m_doc->m_designs.Add(design);
    m_doc->m_pCurrentDesign = design;

    for (int32_t part : {kLinePart, kSparePart, kCablePart, kMiscPart, kQuotePart})
        EXPECT_TRUE(m_set->IsPartUsed(part)) << part;
    EXPECT_FALSE(m_set->IsPartUsed(kUnused));
    // The quote-level misc parts count only for the design's own site.
    design->m_nSiteId = m_site->m_nSiteId + 1;
    EXPECT_FALSE(m_set->IsPartUsed(kQuotePart));
}

TEST_F(AddonUpkeepTest, PruningKeepsASpareThatAnotherItemsSpareOptionsOffer) {
    constexpr int32_t kOffered = 2100401, kStale = 2100402;
    // The item is not mentioned by the spares set below; it is here so that its model, and the
    // offer added to that model, is in use.
    Place(kPorted, 1);
    auto* definition = new CProductAddon;
    definition->m_nType = ADDON_TYPE_SPARE;
    definition->m_nProductId = kPorted;
    definition->m_nModelVer = 1;
    definition->m_nPartId = kOffered;
    Model(kPorted)->m_spares.Add(definition);
    // Both spares get the same quantity and no owner, so the model's offer is the one thing that
    // sets them apart when pruning.
    m_set->SetSpareQuantity(kOffered, 1, 0, nullptr);
    m_set->SetSpareQuantity(kStale, 1, 0, nullptr);
    ASSERT_EQ(m_set->m_spares.GetSize(), 2);
    m_set->PruneSpares();
    // The test stops here if the count is wrong, because the next line reads element 0 and must
    // not do so on an empty list.
    ASSERT_EQ(m_set->m_spares.GetSize(), 1);
    EXPECT_EQ(m_set->m_spares[0]->m_nPartId, kOffered);
}

}  // namespace
