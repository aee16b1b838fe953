// The price engine on real items of a fixture catalog: details matched by
// the secondary owner's product, top-item and host tests, rule conditions and
// terms, components, measures, the core-part groups with their design-group
// ids, the merge after the core-part line, and the searches nested in a walk.

#include <gtest/gtest.h>

#include <cmath>

#include "PriceEngineFixture.h"
#include "catalog/ProductAddon.h"
#include "project/Connection.h"
#include "project/EquipmentPart.h"
#include "project/MiscPart.h"

using namespace enginetest;
using namespace testsupport;

namespace {

constexpr uint32_t kNoPriceData = 0x100;
constexpr uint32_t kPriceModeSite = 2u << kPriceModeShift;
constexpr uint32_t kPriceModeGroup = 4u << kPriceModeShift;
constexpr uint32_t kPriceModeMtbf = 6u << kPriceModeShift;

class PriceEngineItems : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Sync();
        m_switch = Place(kSwitch, 1);
        m_switch->m_nGroupId = 5;
        m_rack = Place(kRack, 2);
        m_plugin = Plug(m_switch, kPlugin, 3);
    }
    // A source part owned by the item: owner, secondary owner and top item.
    CPart* OnItem(CPart* part, CEquipment* owner, CEquipment* top) {
        part->m_pLineOwner = owner;
        part->m_pLineSecondaryOwner = owner;
        part->m_pLineTopItem = top;
        return part;
    }
    // The unit value of one part of quantity 1 and whether a detail applied.
    double Value(CPart& part, bool* found = nullptr, uint32_t flags = 0) {
        const CPriceListDetail* detail = nullptr;
        const double value = Best(part, 1, &detail, flags);
        if (found) *found = detail != nullptr;
        return value;
    }

public:  // named by the case tables
    CEquipment* m_switch = nullptr;
    CEquipment* m_rack = nullptr;
    CEquipment* m_plugin = nullptr;
};

TEST_F(PriceEngineItems, CandidatesOnItems) {
    struct Case {
        const char* name;
        int k;
        CEquipment* PriceEngineItems::*owner;
        CEquipment* PriceEngineItems::*top;
        bool found;
        double value;
    };
    const Case cases[] = {
        {"top-level only, on the top item", 30, &PriceEngineItems::m_switch, &PriceEngineItems::m_switch, true, 11},
        {"top-level only, on a plug-in", 30, &PriceEngineItems::m_plugin, &PriceEngineItems::m_switch, false, 0},
        {"host product matches", 31, &PriceEngineItems::m_plugin, &PriceEngineItems::m_switch, true, 12},
        {"host product differs", 31, &PriceEngineItems::m_rack, &PriceEngineItems::m_rack, false, 0},
        {"condition holds on the host", 32, &PriceEngineItems::m_plugin, &PriceEngineItems::m_switch, true, 13},
        {"condition fails", 33, &PriceEngineItems::m_switch, &PriceEngineItems::m_switch, false, 0},
        {"rule terms", 34, &PriceEngineItems::m_switch, &PriceEngineItems::m_switch, true, 35},
    };
    for (const Case& c : cases) {
        CPart* part = OnItem(Source(P(c.k), 1), this->*c.owner, this->*c.top);
        bool found = false;
        EXPECT_DOUBLE_EQ(Value(*part, &found), c.value) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
    }
    // Without a host item neither the host product nor a condition applies.
    for (int k : {31, 32}) {
        bool found = true;
        Value(*Source(P(k), 1), &found);
        EXPECT_FALSE(found) << k;
    }
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(PriceEngineItems, SecondaryOwnersProduct) {
    // Under line flag 0x80 details are matched by PRODID alone.
    CPart* onSwitch = OnItem(Source(0, 1), m_switch, m_switch);
    EXPECT_DOUBLE_EQ(Value(*onSwitch, nullptr, LINEFLAG_SECONDARY_PRODUCT), 40);
    CPart* onRack = OnItem(Source(0, 1), m_rack, m_rack);
    EXPECT_DOUBLE_EQ(Value(*onRack, nullptr, LINEFLAG_SECONDARY_PRODUCT), 60);
    CPart* onPlugin = OnItem(Source(0, 1), m_plugin, m_switch);
    bool found = true;
    Value(*onPlugin, &found, LINEFLAG_SECONDARY_PRODUCT);
    EXPECT_FALSE(found);
    // The walk prices such a record as one product line.
    m_records.push_back(std::make_unique<CPriceCost>(0, kSwitch, LINEFLAG_SECONDARY_PRODUCT));
    CPriceCost& record = *m_records.back();
    record.AddSourcePart(OnItem(Source(0, 2), m_switch, m_switch));
    m_cache->PriceWorkRecord(record, true, false, false);
    ASSERT_EQ(record.m_priceLines.size(), 1u);
    EXPECT_DOUBLE_EQ(record.m_priceLines[0]->m_fExtPrice, 80);
}

TEST_F(PriceEngineItems, ComponentsAndMeasures) {
    struct Case {
        const char* name;
        int k;
        double value;
    };
    const Case cases[] = {
        {"core part of 2 at 7", 40, 1 + 2 * 7},
        {"members: 3 at 7, one left out, one unknown", 42, 1 + 3 * 7},
    };
    for (const Case& c : cases) {
        CPart part(*m_store->GetPart(P(c.k)));
        EXPECT_DOUBLE_EQ(Value(part), c.value) << c.name;
    }
    // A cable of 10 metres priced per foot.
    CPart* cable = Source(P(50), 1);
    cable->m_dwPartFlags = 0x2;
    cable->m_fMeasureValue = 10;
    EXPECT_NEAR(Value(*cable), 1.5 / 0.3048 * 10, 1e-9);
    EXPECT_NEAR(Value(*cable), 49.2126, 1e-4);
}

TEST_F(PriceEngineItems, ComponentLoopsEndAtTheNestingBound) {
    // A's core part is B and B's is A; a bundle lists itself.
    for (int k : {44, 45, 46}) {
        CPart part(*m_store->GetPart(P(k)));
        const double value = Value(part);
        EXPECT_TRUE(std::isfinite(value)) << k;
        EXPECT_GT(value, 1) << k;
        EXPECT_EQ(m_cache->m_nCorePartMode, 0) << k;
    }
    CPart pair(*m_store->GetPart(P(44)));
    EXPECT_DOUBLE_EQ(Value(pair), kMaxComponentDepth + 1);  // 1 per level, the deepest adds nothing
}

TEST_F(PriceEngineItems, DesignGroupIdsOfOwners) {
    CPart part;
    EXPECT_EQ(m_design->GetPartGroupId(part), 0);  // no owner
    part.m_pLineOwner = m_switch;
    EXPECT_EQ(m_design->GetPartGroupId(part), 5);
    auto* misc = new CMiscPart;
    misc->m_nDesGrpId = 9;
    misc->m_nParentId = m_switch->m_nEquipmentId;
    m_set->m_miscParts.Add(misc);
    part.m_pLineOwner = misc;
    part.m_nLineSiteId = m_site->m_nSiteId;
    EXPECT_EQ(m_design->GetPartGroupId(part), 9);  // not bonded
    misc->m_dwFlags |= MISCPART_FLAG_BONDED;
    EXPECT_EQ(m_design->GetPartGroupId(part), 5);  // its parent's
    CConnection connection(m_set);
    connection.m_nGroupId = 7;
    part.m_pLineOwner = &connection;
    EXPECT_EQ(m_design->GetPartGroupId(part), 7);
    CProductAddon spare;
    spare.m_nDesGrpId = 8;
    part.m_pLineOwner = &spare;
    EXPECT_EQ(m_design->GetPartGroupId(part), 8);
    part.m_pLineOwner = m_design;  // any other owner
    EXPECT_EQ(m_design->GetPartGroupId(part), 0);
}

TEST_F(PriceEngineItems, CorePartGroups) {
    // Without a grouping mode: one core line of 3.
    CPriceCost& plain = Priced(P(8), {1, 1, 1});
    ASSERT_EQ(plain.m_priceLines.size(), 1u);
    EXPECT_DOUBLE_EQ(plain.m_priceLines[0]->m_fQuantity, 3);

    // By site: parts of sites 1, 2, 1.
    m_design->m_dwDesignFlags = kPriceModeSite;
    CPriceCost& bySite = Record(P(8), {1, 1, 1});
    bySite.m_sourceParts[1]->m_nLineSiteId = 2;
    m_cache->PriceWorkRecord(bySite, true, false, false);
    ASSERT_EQ(bySite.m_priceLines.size(), 2u);
    EXPECT_DOUBLE_EQ(bySite.m_priceLines[0]->m_fQuantity, 2);
    EXPECT_DOUBLE_EQ(bySite.m_priceLines[0]->m_fExtPrice, 100);  // 100 / min(2, 4) each
    EXPECT_DOUBLE_EQ(bySite.m_priceLines[1]->m_fQuantity, 1);
    EXPECT_DOUBLE_EQ(bySite.m_priceLines[1]->m_fExtPrice, 100);

    // By design group: the switch's part, a connection's and a bonded misc
    // part's (all group 5) against a spare's (group 8).
    m_design->m_dwDesignFlags = kPriceModeGroup;
    auto* misc = new CMiscPart;
    misc->m_nParentId = m_switch->m_nEquipmentId;
    misc->m_dwFlags |= MISCPART_FLAG_BONDED;
    m_set->m_miscParts.Add(misc);
    CConnection connection(m_set);
    connection.m_nGroupId = 5;
    CProductAddon spare;
    spare.m_nDesGrpId = 8;
    CPriceCost& byGroup = Record(P(8), {1, 1, 1, 1});
    CObject* owners[] = {m_switch, &spare, &connection, misc};
    for (int i = 0; i < 4; ++i) byGroup.m_sourceParts[size_t(i)]->m_pLineOwner = owners[i];
    m_cache->PriceWorkRecord(byGroup, true, false, false);
    ASSERT_EQ(byGroup.m_priceLines.size(), 2u);
    EXPECT_DOUBLE_EQ(byGroup.m_priceLines[0]->m_fQuantity, 3);
    EXPECT_DOUBLE_EQ(byGroup.m_priceLines[1]->m_fQuantity, 1);

    // By MTBF.
    m_design->m_dwDesignFlags = kPriceModeMtbf;
    CPriceCost& byMtbf = Record(P(8), {1, 1, 1});
    const int32_t mtbf[] = {100, 200, 200};
    for (int i = 0; i < 3; ++i) byMtbf.m_sourceParts[size_t(i)]->m_nMTBF = mtbf[i];
    m_cache->PriceWorkRecord(byMtbf, true, false, false);
    ASSERT_EQ(byMtbf.m_priceLines.size(), 2u);
    EXPECT_DOUBLE_EQ(byMtbf.m_priceLines[0]->m_fQuantity, 1);
    EXPECT_DOUBLE_EQ(byMtbf.m_priceLines[1]->m_fQuantity, 2);
}

TEST_F(PriceEngineItems, MergeAfterTheCorePartLine) {
    // Five parts: four at the core share (25 each), the fifth by the plain 30.
    CPriceCost& apart = Priced(P(23), {1, 1, 1, 1, 1});
    ASSERT_EQ(apart.m_priceLines.size(), 2u);
    EXPECT_DOUBLE_EQ(apart.m_priceLines[0]->m_fExtPrice, 100);
    EXPECT_DOUBLE_EQ(apart.m_priceLines[1]->m_fExtPrice, 30);
    EXPECT_FALSE(apart.m_priceLines[1]->m_sourceParts[0].m_bOwned);

    CPriceCost& merged = Record(P(23), {1, 1, 1, 1, 1});
    m_cache->PriceWorkRecord(merged, true, false, true);
    ASSERT_EQ(merged.m_priceLines.size(), 1u);
    const CLineItem& line = *merged.m_priceLines[0];
    EXPECT_DOUBLE_EQ(line.m_fQuantity, 5);
    EXPECT_DOUBLE_EQ(line.m_fExtPrice, 130);
    ASSERT_EQ(line.m_sourceParts.size(), 5u);
    for (const CLineSourcePart& source : line.m_sourceParts) {
        EXPECT_TRUE(source.m_bOwned);
        EXPECT_TRUE(source.m_pPart->m_bLineCopy);
    }
    EXPECT_EQ(line.m_sourceParts[4].m_pPart->m_pLineCopyOf, merged.m_sourceParts[4]);
    // Under the second mode nothing is merged.
    CPriceCost& second = Record(P(23), {1, 1, 1, 1, 1});
    m_cache->PriceWorkRecord(second, true, true, true);
    EXPECT_EQ(second.m_priceLines.size(), 2u);
}

TEST_F(PriceEngineItems, NestedComponentSearchKeepsTheCorePartMode) {
    // The part's component candidate searches a member without core-part
    // pricing; its core-part detail must still group by site.
    m_design->m_dwDesignFlags = kPriceModeSite;
    CPriceCost& record = Record(P(60), {1, 1});
    for (CPart* part : record.m_sourceParts) part->CopyFrom(m_store->GetPart(P(60)));
    record.m_sourceParts[1]->m_nLineSiteId = 2;
    m_cache->PriceWorkRecord(record, true, false, false);
    ASSERT_EQ(record.m_priceLines.size(), 2u);
    for (const CLineItem* line : record.m_priceLines) {
        EXPECT_EQ(line->m_bCorePartPricing, 1);
        EXPECT_DOUBLE_EQ(line->m_fQuantity, 1);
        EXPECT_DOUBLE_EQ(line->m_fExtPrice, 100);  // 100 / min(1, 2)
    }
}

TEST_F(PriceEngineItems, RelativeTermsOnItems) {
    // The line they refer to: part 14 at 250, one unit on the switch in site 1
    // and one on the rack in site 2, of manufacturer 1.
    CPriceCost& base = Record(P(14), {1, 1});
    OnItem(base.m_sourceParts[0], m_switch, m_switch);
    OnItem(base.m_sourceParts[1], m_rack, m_rack)->m_nLineSiteId = 2;
    for (CPart* part : base.m_sourceParts) part->m_nManufacturerId = 1;
    m_cache->PriceWorkRecord(base, true, false, false);
    std::vector<CLineItem*> lines{base.m_priceLines.at(0)};
    ASSERT_DOUBLE_EQ(lines[0]->m_fExtPrice, 500);
    struct Case {
        const char* name;
        int k;
        bool onSwitch;
        double price;
    };
    const Case cases[] = {
        {"half its units are in the base's site", 70, false, 0.5 * 500 * 0.5},
        {"half its units are on the base's top item", 74, true, 0.5 * 500 * 0.5},
        {"its unit price", 73, false, 250},
        {"no line of the host part: the host part's own price", 71, false, 3},
        {"aggregate: its quantity of manufacturer 1", 72, false, 2 * 2},
    };
    for (const Case& c : cases) {
        CPriceCost& record = Record(P(c.k), {1});
        CPart* part = record.m_sourceParts[0];
        if (c.onSwitch) OnItem(part, m_switch, m_switch);
        part->m_nLineHostPartId = P(6);
        m_cache->PriceWorkRecord(record, true, false, false);
        lines.push_back(record.m_priceLines.at(0));
    }
    m_cache->ApplyRelativePrices(lines, false, true);
    m_cache->ApplyRelativePrices(lines, true, true);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_DOUBLE_EQ(lines[i + 1]->m_fExtPrice, cases[i].price) << cases[i].name;
        EXPECT_EQ(lines[i + 1]->m_dwFlags & LINEFLAG_CONFIG_ERROR, 0u) << cases[i].name;
    }
    EXPECT_DOUBLE_EQ(lines[0]->m_fExtPrice, 500);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// Counts the part-id prices the rules ask for.
class CountingCache : public CPriceCostCache {
public:
    double GetPartIdPrice(int32_t partId, uint32_t option) override {
        ++m_nAsked;
        return CPriceCostCache::GetPartIdPrice(partId, option);
    }
    int m_nAsked = 0;
};

TEST_F(PriceEngineItems, PriceAskedByAConditionMidWalk) {
    auto counting = std::make_unique<CountingCache>();
    CountingCache* cache = counting.get();
    m_cache = std::move(counting);
    theApp.m_pPriceCostCache = cache;
    Sync();
    auto* line = new CEquipmentPart;
    line->m_nPartId = P(62);
    line->m_fQuantity = 1;
    m_switch->m_partLines.Add(line);
    // P(63)'s condition prices a part through $COUNT(; P(65)'s is plain.
    std::vector<double> quantities[2];
    for (int k : {63, 65}) {
        CPriceCost& record = Record(P(k), {2, 3});
        for (CPart* part : record.m_sourceParts) OnItem(part, m_switch, m_switch);
        m_cache->PriceWorkRecord(record, true, false, false);
        for (const CLineItem* priced : record.m_priceLines) quantities[k == 65].push_back(priced->m_fQuantity);
    }
    EXPECT_GT(cache->m_nAsked, 0);
    EXPECT_EQ(quantities[0], quantities[1]);
    EXPECT_EQ(quantities[1], (std::vector<double>{2, 3}));  // two candidates: each part its own line
    EXPECT_EQ(m_cache->m_loadedListIds.size(), 2u);
}

}  // namespace
