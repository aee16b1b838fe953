// The configuration search of the parts-list build on a product made in code
// over the sample parts: a test design set scripts the quote lines from the
// instance's settings (a list selecting a card, counts of transceivers), so
// that the scoring, the presets, the budget and the hand-back are pinned.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../catalog/StoreTestUtil.h"
#include "catalog/CatalogItem.h"
#include "catalog/Product.h"
#include "catalog/ProductAddon.h"
#include "catalog/ProductFlags.h"
#include "catalog/ProductListing.h"
#include "catalog/ProductStore.h"
#include "catalog/Property.h"
#include "catalog/SystemPropertyId.h"
#include "control/HalcyrinApp.h"
#include "pricing/LineItem.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "rules/DiscoverySupport.h"
#include "catalog/ProductSubPart.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/InterPropertyRule.h"
#include "rules/ProductSubPartRule.h"
#include "rules/RuleLogic.h"
#include "support/CatalogFixture.h"
#include "support/Support.h"
#include "support/TestDesignSet.h"

namespace {

constexpr int32_t kProduct = 0x200500;
constexpr int32_t kChassisPart = 2097222;  // KC-6
constexpr int32_t kCardA = 2097223;        // KL-8F
constexpr int32_t kCardB = 2097224;        // KL-24T
constexpr int32_t kOptic = 2097248;        // KT-SX
constexpr int32_t kCopper = 2097250;       // a part no property makes
constexpr int32_t kRackKit = 2097226;      // the accessory
constexpr int32_t kCord = 2097266;         // the per-system accessory
constexpr int32_t kCardList = 10;
constexpr int32_t kOpticsLow = 20;   // VALUEMAX 4, lowered to it
constexpr int32_t kOpticsHigh = 21;  // VALUEMAX 8
constexpr int32_t kWideCount = 30;   // VALUEMAX 48 without the lowering flag

const std::string kSample = HALCYRIN_SAMPLE_DATA;

// The quote lines follow an instance's settings: its own part, the card its
// list selects, the optics its counts give, and the extra lines.
void ScriptLines(const CSiteDesignSet& set, const std::vector<std::pair<int32_t, double>>& extra,
                 CTypedPtrArray<CLineItem>& lines) {
    auto line = [&](int32_t part, double quantity) {
        if (part == 0 || quantity <= 0) return;
        auto* added = new CLineItem();
        added->m_nPartId = part;
        added->m_strPartNumber = FormatString(L"P%d", part);
        added->m_fQuantity = quantity;
        lines.Add(added);
    };
    for (CEquipment* item : set.m_equipment) {
        line(item->m_nPartId, 1);
        for (const int32_t id : {kOpticsLow, kOpticsHigh})
            if (CProperty* count = item->FindProperty(id)) line(kOptic, std::wcstod(count->m_strValue.GetString(), nullptr));
        if (CProperty* list = item->FindProperty(kCardList))
            line(list->m_strCode == L"1" ? kCardA : list->m_strCode == L"2" ? kCardB : 0, 1);
        for (const auto& [part, quantity] : extra) line(part, quantity);
    }
}

// The temporary site of a build gets a design set with the scripted lines.
CSiteDesignSet* MakeScriptedSet(CSite* owner) {
    auto* set = new CTestDesignSet(owner);
    set->m_buildLines = [set](CTypedPtrArray<CLineItem>& lines) { ScriptLines(*set, {}, lines); };
    set->m_applyPropertyChange = [](CEquipment*, CProperty*, uint32_t) { return 1; };
    return set;
}

// Counts the evaluations as a spy.
class CountingSupport : public CDiscoverySupport {
public:
    void OnEvaluate() override { ++evaluations; }
    int evaluations = 0;
};

class DiscoverySearchTest : public testsupport::SiteFixture<storetest::StoreFixture, CTestDesignSet> {
protected:
    void SetUp() override {
        SiteFixture::SetUp();
        UseRoot(kSample, testsupport::TestDataPath(""));
        ClearSettingOverride(L"DATA_ROOT");
        theApp.m_strDataFolder = CString(kSample + "/cache");
        testsupport::SkipPhysicalLayer(*m_store);
        MakeProduct();
        OpenDocument();
        auto* site = new CSite(&CTestDesignSet::Make);
        site->m_nSiteId = 1;
        UseSite(site);
        // The lines follow the settings: the chassis, the selected card, the counted optics.
        m_set->m_buildLines = [this](CTypedPtrArray<CLineItem>& lines) { ScriptLines(*m_set, m_extraLines, lines); };
        m_set->m_applyPropertyChange = [this](CEquipment*, CProperty* property, uint32_t) {
            m_applied.push_back({property->m_nPropertyId, property->m_strValue.ToUtf8(), property->m_strCode.ToUtf8()});
            return m_refuse ? -1 : 1;
        };
        m_support.m_pDesignSet = m_set;
    }
    void TearDown() override {
        theApp.m_ruleLogic.SetContext(nullptr);
        CloseDocument();
        SiteFixture::TearDown();
    }
    static CProperty* Property(CProduct& product, int32_t id, int32_t type, int32_t part = 0) {
        auto* property = new CProperty;
        property->m_nProductId = product.m_nProductId;
        property->m_nModelVer = product.m_nModelVer;
        property->m_nPropertyId = id;
        property->m_nDataType = type;
        property->m_nPartId = part;
        property->m_strLabel = FormatString(L"P%d", id);
        property->m_dwFlags2 = 0;
        product.m_properties.Add(property);
        return property;
    }
    void MakeProduct() {
        auto* product = new CProduct;
        product->m_nProductId = kProduct;
        product->m_nModelVer = 1;
        product->m_nPartId = kChassisPart;
        product->m_strBVLabel = L"Chassis";
        CProperty* cards = Property(*product, kCardList, PROPTYPE_LIST);
        {
            CTypedPtrArray<CPropertyOption> options;
            for (const auto& [code, part] : {std::pair{1, kCardA}, std::pair{2, kCardB}}) {
                auto* option = new CPropertyOption;
                option->m_nOptionId = code;
                option->m_nPartId = part;
                option->m_strLabel = FormatString(L"Card %d", code);
                options.Add(option);
            }
            cards->m_options = std::move(options);
        }
        CProperty* low = Property(*product, kOpticsLow, PROPTYPE_INTEGER, kOptic);
        low->m_fValueMax = 4;
        low->m_dwFlags2 = 0x80000;
        CProperty* high = Property(*product, kOpticsHigh, PROPTYPE_INTEGER, kOptic);
        high->m_fValueMax = 8;
        high->m_dwFlags2 = 0x80000;
        CProperty* wide = Property(*product, kWideCount, PROPTYPE_INTEGER, kCopper);
        wide->m_fValueMax = 48;
        for (const auto& [part, flags] : {std::pair{kRackKit, 0u}, std::pair{kCord, 0x10u}}) {
            auto* accessory = new CProductAddon;
            accessory->m_nProductId = kProduct;
            accessory->m_nModelVer = 1;
            accessory->m_nType = ADDON_TYPE_ACCESSORY;
            accessory->m_nGroupId = part;
            accessory->m_nPartId = part;
            accessory->m_dwFlags = flags;
            product->m_accessories.Add(accessory);
        }
        product->m_dwModFlag |= MODFLAG_HAS_ACCESSORIES;
        m_product = product;
        m_store->m_products.Add(product);
        m_store->CompleteProduct(product);
        auto* entry = new CProductListing();
        entry->m_nProductId = kProduct;
        entry->m_nModelVer = 1;
        m_store->m_listing.Add(entry);
    }
    CEquipment* AddInstance() {
        CEquipment* item = Place(kProduct, int32_t(m_set->m_equipment.GetSize()) + 1);
        m_support.m_pCurrent = m_support.m_pTop = item;
        return item;
    }
    CDiscoveryItem* Row(int32_t part, double quantity, CTypedPtrArray<CDiscoveryItem>* list = nullptr) {
        return AddDiscoveryItem(list ? *list : m_support.m_root.m_children, part, FormatString(L"P%d", part),
                                DISCOVERY_OPEN, false, false, quantity);
    }
    int32_t Target(CEquipment* item, int32_t id) { return item->FindProperty(id)->m_nUseBitField; }
    // A sub-part of the product with one rule (RULEID 1).
    void AddSubPart(int32_t part, const wchar_t* condition, const wchar_t* effect) {
        auto* subPart = new CProductSubPart;
        subPart->m_nPartId = part;
        auto* subRule = new CProductSubPartRule;
        subRule->m_nRuleId = 1;
        subRule->m_nPartId = part;
        subRule->m_strCondition = condition;
        subRule->m_strEffect = effect;
        subPart->m_rules.Add(subRule);
        m_product->m_subParts.Add(subPart);
    }

    struct Applied {
        int32_t id;
        std::string value;
        std::string code;
    };
    CountingSupport m_support;
    CProduct* m_product = nullptr;
    std::vector<Applied> m_applied;
    std::vector<std::pair<int32_t, double>> m_extraLines;
    bool m_refuse = false;
};

// ---- scoring ----

TEST_F(DiscoverySearchTest, CoverageAndSurplusFollowTheLines) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, double>> rows;
        double coverage;
        double surplus;
    };
    // Lines: optics x2 (A), card A x1 (B, code 1) and a cord x1 (C).
    const Case cases[] = {
        {"rows A 2, B 2 against A x2, B x1, C x1", {{kOptic, 2}, {kCardA, 2}}, 3.0 / 4, 1.0 / 4},
        {"a list of zeros covers nothing and adds nothing", {{kOptic, 0}, {kCardA, 0}}, 0, 0},
        {"a row read from -3 is zero as well", {{kCardA, 0}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_set->m_equipment.RemoveAll();
        CEquipment* item = AddInstance();
        item->m_nPartId = 0;  // no chassis line: the cord is the one line no row asks for
        item->FindProperty(kCardList)->SetValue(L"1", true, 0, item);
        item->FindProperty(kOpticsLow)->m_strValue = L"2";
        m_extraLines = {{kCord, 1}};
        CTypedPtrArray<CDiscoveryItem> rows;
        for (const auto& [part, quantity] : c.rows) Row(part, quantity, &rows);
        m_support.m_fBestCoverage = m_support.m_fBestSurplus = 0;
        m_support.Evaluate(rows, nullptr, false);
        EXPECT_NEAR(m_support.m_fCoverage, c.coverage, 1e-9);
        EXPECT_NEAR(m_support.m_fSurplus, c.surplus, 1e-9);
        EXPECT_TRUE(std::isfinite(m_support.m_fSurplus));
    }
}

TEST_F(DiscoverySearchTest, EqualCoverageIsWonByLessSurplusAndATieKeepsTheFirst) {
    CEquipment* item = AddInstance();
    item->m_nPartId = 0;
    item->FindProperty(kCardList)->SetValue(L"1", true, 0, item);
    CTypedPtrArray<CDiscoveryItem> rows;
    Row(kCardA, 1, &rows);
    m_extraLines = {{kCord, 2}};
    m_support.Evaluate(rows, nullptr, false);
    EXPECT_NEAR(m_support.m_fBestSurplus, 2, 1e-9);
    const CEquipment* first = m_support.m_pBestCopy.get();
    ASSERT_NE(first, nullptr);
    m_extraLines = {{kCord, 1}};
    m_support.Evaluate(rows, nullptr, false);
    EXPECT_NEAR(m_support.m_fBestSurplus, 1, 1e-9);
    const CEquipment* second = m_support.m_pBestCopy.get();
    EXPECT_NE(second, first);
    // The same scores again: the earlier configuration stays.
    m_support.Evaluate(rows, nullptr, false);
    EXPECT_EQ(m_support.m_pBestCopy.get(), second);
    // More surplus never wins at equal coverage.
    m_extraLines = {{kCord, 3}};
    m_support.Evaluate(rows, nullptr, false);
    EXPECT_EQ(m_support.m_pBestCopy.get(), second);
    EXPECT_NEAR(m_support.m_fBestSurplus, 1, 1e-9);
}

TEST_F(DiscoverySearchTest, AnUnmatchedProductRowScoresNothing) {
    CEquipment* item = AddInstance();
    item->m_nPartId = 0;  // the chassis makes no line of its own
    CTypedPtrArray<CDiscoveryItem> rows;
    CDiscoveryItem* product = Row(kChassisPart, 1, &rows);
    product->m_bProductRow = true;
    Row(kCardB, 1, &rows);
    item->FindProperty(kCardList)->SetValue(L"2", true, 0, item);
    m_support.Evaluate(rows, nullptr, false);
    EXPECT_EQ(m_support.m_fCoverage, 0);
    EXPECT_EQ(m_support.m_nEvaluations, 1);
    // The baseline counts nothing and sets the best scores.
    m_support.Evaluate(rows, nullptr, true);
    EXPECT_EQ(m_support.m_nEvaluations, 1);
    EXPECT_EQ(m_support.m_fBestCoverage, 0);
}

// ---- the search ----

TEST_F(DiscoverySearchTest, AListOptionIsPresetAndCoveredAtTheFirstTrial) {
    CEquipment* item = AddInstance();
    CTypedPtrArray<CDiscoveryItem>& rows = m_support.m_root.m_children;
    Row(kChassisPart, 1)->m_bProductRow = true;
    Row(kCardB, 1);
    EXPECT_TRUE(m_support.Search(item, nullptr, rows, 1, 1.0));
    EXPECT_EQ(Target(item, kCardList), 2);
    EXPECT_EQ(item->FindProperty(kCardList)->m_strCode.ToUtf8(), "2");
    EXPECT_EQ(rows[0]->m_nStatus, DISCOVERY_PRODUCED);
    EXPECT_EQ(rows[1]->m_nStatus, DISCOVERY_PRODUCED);
    EXPECT_NEAR(m_support.m_fBestCoverage, 1, 1e-9);
    // The first value tried was the target.
    ASSERT_FALSE(m_applied.empty());
    EXPECT_EQ(m_applied[0].id, kCardList);
    EXPECT_EQ(m_applied[0].code, "2");
    // The instance is marked searched.
    EXPECT_EQ(item->FindProperty(SYSPROP_STATUS)->m_strCode.ToUtf8(), "2");
}

TEST_F(DiscoverySearchTest, ACountAboveItsMaximumSpillsIntoTheNextCount) {
    CEquipment* item = AddInstance();
    CTypedPtrArray<CDiscoveryItem>& rows = m_support.m_root.m_children;
    Row(kOptic, 6);
    m_support.Search(item, nullptr, rows, 1, 1.0);
    EXPECT_EQ(Target(item, kOpticsLow), 4);
    EXPECT_EQ(Target(item, kOpticsHigh), 2);
    EXPECT_EQ(rows[0]->m_nStatus, DISCOVERY_PRODUCED);
    EXPECT_DOUBLE_EQ(rows[0]->m_fQuantity, 6);
}

TEST_F(DiscoverySearchTest, AHugeRowIsBoundedByTheMaximumAndTheBudget) {
    CEquipment* item = AddInstance();
    CTypedPtrArray<CDiscoveryItem>& rows = m_support.m_root.m_children;
    Row(kCopper, 9999999999.0);  // nothing makes it: the trial walks the count
    m_support.Search(item, nullptr, rows, 1, 1.0);
    ASSERT_FALSE(m_applied.empty());
    EXPECT_EQ(m_applied[0].id, kWideCount);
    EXPECT_EQ(m_applied[0].value, "48");  // the walk starts at VALUEMAX
    // At most 251 evaluations for the item, plus the first and the last of the level.
    EXPECT_LE(m_support.evaluations, kDiscoveryBudget + 1 + 3);
    EXPECT_EQ(rows[0]->m_nStatus, DISCOVERY_LEFT_OVER);
}

TEST_F(DiscoverySearchTest, RefusedValuesCostTheBudget) {
    CEquipment* item = AddInstance();
    item->FindProperty(kWideCount)->m_fValueMax = 0;  // no maximum: the walk starts at the row
    m_refuse = true;
    CTypedPtrArray<CDiscoveryItem>& rows = m_support.m_root.m_children;
    Row(kCopper, 9999999999.0);
    m_support.Search(item, nullptr, rows, 1, 1.0);
    // Every value was refused: the budget ended the walk.
    EXPECT_LE(m_applied.size(), size_t(kDiscoveryBudget) + 2);
    ASSERT_FALSE(m_applied.empty());
    EXPECT_EQ(m_applied[0].value, "2147483647");  // the target, held in 32 bits
    EXPECT_EQ(rows[0]->m_nStatus, DISCOVERY_LEFT_OVER);
}

TEST_F(DiscoverySearchTest, ACardRowOfAHugeQuantityEndsWithItsPlugins) {
    CEquipment* item = AddInstance();
    CTypedPtrArray<CDiscoveryItem>& rows = m_support.m_root.m_children;
    CDiscoveryItem* card = Row(kCardA, 9999999999.0);
    Row(kOptic, 2, &card->m_children);
    // The instance has no plug-in of the card: the loop ends at once.
    EXPECT_TRUE(m_support.Search(item, nullptr, rows, 1, 1.0));
}

TEST_F(DiscoverySearchTest, AccessoryRowsAddUpAndPerSystemEntriesAreNotMultiplied) {
    CEquipment* item = AddInstance();
    m_support.m_nSystemCount = 2;
    CTypedPtrArray<CDiscoveryItem>& rows = m_support.m_root.m_children;
    Row(kRackKit, 2);
    Row(kRackKit, 1);
    Row(kRackKit, 0);
    Row(kCord, 3);
    m_support.Search(item, nullptr, rows, 1, 1.0);
    auto quantityOf = [&](int32_t part) {
        for (const CProductAddon* entry : item->m_accessories)
            if (entry->m_nPartId == part) return entry->m_nQuantity;
        return -1;
    };
    EXPECT_EQ(quantityOf(kRackKit), 6);  // (2 + 1) x 2 systems
    EXPECT_EQ(quantityOf(kCord), 3);     // multiplied by the quantity multiplier later
    EXPECT_EQ(rows[0]->m_nStatus, DISCOVERY_ACCESSORY);
    EXPECT_EQ(rows[1]->m_nStatus, DISCOVERY_ACCESSORY);
    EXPECT_EQ(rows[2]->m_nStatus, DISCOVERY_LEFT_OVER);  // a row of 0 takes nothing
    EXPECT_EQ(rows[3]->m_nStatus, DISCOVERY_ACCESSORY);
}

TEST_F(DiscoverySearchTest, ARowNothingMakesIsLeftOverAndSurplusRowsAreAdded) {
    CEquipment* item = AddInstance();
    CTypedPtrArray<CDiscoveryItem>& rows = m_support.m_root.m_children;
    Row(kCopper, 1);
    m_support.Search(item, nullptr, rows, 1, 1.0);
    EXPECT_EQ(rows[0]->m_nStatus, DISCOVERY_LEFT_OVER);
    // The chassis line nobody asked for comes back as a surplus row.
    const int32_t surplus = DISCOVERY_SURPLUS;
    EXPECT_NE(FindDiscoveryItem(rows, kChassisPart, &surplus), nullptr);
}

// A property met with FLAGS2 0x400000 makes the last FLAGS2 0x200000 property
// of the row keep the code it has after the trial as its target; a target
// already given stays, and without the 0x400000 property nothing is kept.
TEST_F(DiscoverySearchTest, ACodeKeeperKeepsItsCodeAsItsTarget) {
    constexpr int32_t kKeeper = 50, kOther = 51;
    AddSubPart(kRackKit, L"($PROP50$=1)$AND$($PROP51$=1)", L"1");
    struct Case {
        uint32_t keeperFlags, otherFlags;
        int32_t keeperPart;  // an option of the row's part gives the keeper a preset target
        int32_t target;
    };
    const Case cases[] = {
        {0x200000, 0x400000, 0, 3},         // its code after the trial
        {0x600000, 0, 0, 3},                // one property with both bits
        {0x200000, 0, 0, 0},                // no 0x400000 property: nothing kept
        {0x200000, 0x400000, kRackKit, 2},  // the preset target stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keeperFlags + c.otherFlags + uint32_t(c.keeperPart));
        CEquipment* item = AddInstance();
        for (const auto& [id, flags] : {std::pair{kKeeper, c.keeperFlags}, std::pair{kOther, c.otherFlags}}) {
            auto* property = new CProperty;
            property->m_nPropertyId = id;
            property->m_nDataType = PROPTYPE_LIST;
            property->m_dwFlags2 = flags;
            for (int32_t code : {1, 2, 3}) {
                auto* option = new CPropertyOption;
                option->m_nOptionId = code;
                option->m_strLabel = FormatString(L"Option %d", code);
                if (id == kKeeper && code == 2) option->m_nPartId = c.keeperPart;
                property->m_options.Add(option);
            }
            property->m_strCode = L"3";
            item->m_properties.Add(property);
        }
        m_support.m_root.m_children.RemoveAll();
        CTypedPtrArray<CDiscoveryItem>& rows = m_support.m_root.m_children;
        Row(kRackKit, 1);
        m_support.Search(item, nullptr, rows, 1, 1.0);
        EXPECT_EQ(Target(item, kKeeper), c.target);
        EXPECT_EQ(Target(item, kOther), 0);
    }
}

TEST_F(DiscoverySearchTest, WithAProductGivenTheListMustCoverItWhole) {
    // The tree links the chassis part number to the product made here.
    auto* link = new CCatalogItem;
    link->m_nItemId = 0x200001;
    link->m_nType = CATALOGITEM_PRODUCT;
    link->m_nLinkId = kProduct;
    link->m_nModelVer = 1;
    link->m_strSearchText = L"KC-6";
    m_store->m_catalogRoots.Add(link);
    struct Case {
        const char* name;
        const wchar_t* text;
        bool built;
    };
    const Case cases[] = {
        {"the clean list", L"KC-6,1\r\nKL-24T,1\r\nKT-SX,6\r\n", true},
        {"a part no property makes", L"KC-6,1\r\nKL-24T,1\r\nKR-310,1\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MessageBoxRecorder boxes;
        CDiscoverySupport support;
        support.m_makeDesignSet = &MakeScriptedSet;
        EXPECT_EQ(support.Build(CString(c.text), true, m_product), c.built);
        boxes.Take();
        ASSERT_NE(support.m_pBuilt, nullptr);
        EXPECT_EQ(support.m_nPartColumn, 1);
        EXPECT_EQ(support.m_nQuantityColumn, 2);
        if (c.built) {
            EXPECT_NEAR(support.m_fBestCoverage, 1, 1e-7);
            EXPECT_EQ(support.m_pBuilt->FindProperty(kCardList)->m_strCode.ToUtf8(), "2");
        }
    }
    // A hit of another product counts as none.
    link->m_nLinkId = 2097158;
    testsupport::MessageBoxRecorder boxes;
    CDiscoverySupport support;
    EXPECT_FALSE(support.Build(L"KC-6,1\r\n", false, m_product));
    EXPECT_EQ(boxes.TakeOne().style, uint32_t(MB_ICONINFORMATION));
    EXPECT_EQ(support.m_pBuilt, nullptr);
}

// ---- relevant properties ----

TEST_F(DiscoverySearchTest, PartSelectingRulesMatchTheWholeId) {
    auto* rule = new CInterPropertyRule;
    rule->m_nRuleId = 1;
    rule->m_strEffect = L"$PROP20$.PARTID$=20972230";  // another part's id starts with the card's
    m_product->m_interPropertyRules.Add(rule);
    auto* exact = new CInterPropertyRule;
    exact->m_nRuleId = 2;
    exact->m_strEffect = L"$PROP21$.PARTID$=2097224";
    exact->m_strCondition = L"$PROP10$=1";
    m_product->m_interPropertyRules.Add(exact);
    CEquipment* item = AddInstance();
    CDiscoveryItem card;
    card.m_nPartId = kCardA;
    m_support.CollectRelevantProperties(card);
    EXPECT_EQ(card.m_relevantProperties, std::vector<int32_t>{kCardList});  // by its option only
    CDiscoveryItem other;
    other.m_nPartId = kCardB;
    m_support.CollectRelevantProperties(other);
    EXPECT_EQ(other.m_relevantProperties, (std::vector<int32_t>{kCardList, kOpticsHigh}));
    CDiscoveryItem optic;
    optic.m_nPartId = kOptic;
    m_support.CollectRelevantProperties(optic);
    // The count 21 is steered by rule 2, whose condition brings in the list.
    EXPECT_EQ(optic.m_relevantProperties, (std::vector<int32_t>{kCardList, kOpticsLow, kOpticsHigh}));
    (void)item;
}

TEST_F(DiscoverySearchTest, EveryLinkKindBringsItsProperties) {
    // The count 30 makes the part directly; the rules below link the others.
    m_product->FindProperty(kWideCount)->m_qwFilters = 0x4;
    AddSubPart(kCopper, L"$PROP40$=1", L"$PROP41$");
    for (const auto& [bits, base, condition] :
         {std::tuple{0x2000u, kCopper, L"$PROP42$=2"}, std::tuple{0u, kCopper, L"$PROP45$=1"},
          std::tuple{0x2000u, kOptic, L"$PROP45$=1"}}) {
        auto* forward = new CForwardOnlyRule;
        forward->m_nRuleId = m_product->m_forwardRules.GetSize() + 1;
        forward->m_dwBitField = bits;
        forward->m_nBasePart = base;
        forward->m_strCondition = condition;
        m_product->m_forwardRules.Add(forward);
    }
    for (const auto& [effect, condition] : {std::pair{L"$PROP42$=3", L"$PROP44$=TRUE"},      // a clause start
                                            std::pair{L"$FILTER$=0x4", L"$PROP43$=1"},       // the count's filter
                                            std::pair{L"$PROP5$=$PROP42$", L"$PROP45$=1"}}) {  // not at a start
        auto* rule = new CInterPropertyRule;
        rule->m_nRuleId = m_product->m_interPropertyRules.GetSize() + 1;
        rule->m_strEffect = effect;
        rule->m_strCondition = condition;
        m_product->m_interPropertyRules.Add(rule);
    }
    CEquipment* item = AddInstance();
    for (int32_t id = 40; id <= 45; ++id) {
        auto* property = new CProperty;
        property->m_nPropertyId = id;
        property->m_nDataType = id == 41 || id == 44 ? PROPTYPE_BOOLEAN : PROPTYPE_LIST;
        property->m_dwFlags2 = 0;
        item->m_properties.Add(property);
    }
    CDiscoveryItem copper;
    copper.m_nPartId = kCopper;
    m_support.CollectRelevantProperties(copper);
    EXPECT_EQ(copper.m_relevantProperties, (std::vector<int32_t>{kWideCount, 40, 41, 42, 43, 44}));
}

// The link kinds as a product file gives them (tests/data/discovery/, fetched
// through file:// as the store fetches a product): a direct count and a list
// option of the part, a sub-part rule, a FORWARD base part, a clause start, a
// filter, a part-selecting rule; not a property the search leaves alone, a
// FORWARD rule without its bit or of another part, a reference past a clause
// start, an id that merely begins with the part's.
TEST_F(DiscoverySearchTest, LinksReadFromAProductFileBringTheirProperties) {
    constexpr int32_t kLinkProduct = 2098433;
    UseRoot(testsupport::TestDataPath("discovery"), testsupport::TestDataPath(""));
    CEquipment* item = Place(kLinkProduct, 1);
    ASSERT_NE(item->m_pModel, nullptr);
    m_support.m_pCurrent = m_support.m_pTop = item;
    CDiscoveryItem copper;
    copper.m_nPartId = kCopper;
    m_support.CollectRelevantProperties(copper);
    EXPECT_EQ(copper.m_relevantProperties, (std::vector<int32_t>{30, 39, 40, 41, 42, 43, 44, 46, 47}));
}

TEST_F(DiscoverySearchTest, ReferencesFiltersAndClauses) {
    CEquipment* item = AddInstance();
    // A list and a boolean of sub-model 3.
    auto* sub = new CProperty(*item->FindProperty(kCardList));
    sub->m_nPropertyId = 0x3000C;
    item->m_properties.Add(sub);
    auto* flag = new CProperty;
    flag->m_nPropertyId = 5;
    flag->m_nDataType = PROPTYPE_BOOLEAN;
    item->m_properties.Add(flag);
    struct Case {
        const wchar_t* text;
        int32_t ruleId;
        std::set<int32_t> ids;
    };
    const Case cases[] = {
        {L"$PROP10$=1", 1, {kCardList}},
        {L"$PROPC10$=1", 1, {kCardList}},
        {L"$PRO10$=1", 1, {kCardList}},             // the expression takes it too
        {L"$PROP12$=1", 0x30001, {0x3000C}},        // the rule's sub-model over the number
        {L"$PROP20$>1", 1, {}},                      // a count joins by its part, never by reference
        {L"$PROP5$=TRUE)$AND$($PROP10$=2", 1, {5, kCardList}},
        {L"$PROP99999999999$=1", 1, {}},            // past 32 bits: nothing
        {L"$SG-PROP10$", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        std::set<int32_t> ids;
        EXPECT_EQ(m_support.AddPropertyReferences(CString(c.text), c.ruleId, ids), !c.ids.empty());
        EXPECT_EQ(ids, c.ids);
        EXPECT_FALSE(m_support.AddPropertyReferences(CString(c.text), c.ruleId, ids));  // nothing new
    }
    const std::tuple<const wchar_t*, const wchar_t*, bool> clauses[] = {
        {L"$PROP12$=1", L"$PROP12$", true},
        {L"($PROP12$=1", L"$PROP12$", true},
        {L"$PROP5$=1)$AND$($PROP12$=1", L"$PROP12$", true},
        {L"$PROP5$=$PROP12$", L"$PROP12$", false},
        {L"$SG-PROP12$=1", L"$SG-PROP12$", true},
        {L"", L"$PROP12$", false},
    };
    for (const auto& [text, reference, expected] : clauses)
        EXPECT_EQ(ClauseReferences(CString(text), CString(reference)), expected) << CString(text).ToUtf8();
    const std::tuple<const wchar_t*, uint64_t, bool> filters[] = {
        {L"$FILTER$=0x4", 0x4, true},
        {L"$FILTER$=0x4", 0x3, false},
        {L"$FILTHIDE$=010", 0x8, true},  // octal
        {L"$FILTER$=12", 0x4, true},     // decimal
        {L"$FILTER$=0x4", 0, false},     // an empty mask matches nothing
        {L"$PROP5$=1", ~0ull, false},
    };
    for (const auto& [text, mask, expected] : filters)
        EXPECT_EQ(FilterMatches(CString(text), mask), expected) << CString(text).ToUtf8();
}

}  // namespace
