// The rule functions over a design: $COUNT( with its scopes, modes, sources,
// statuses and cache, $LOOK(, $PORTCOUNT(, $PARTID(, $INLIST(, $TOKVAL(,
// $ITEMSTATE( and the paste list.

#include <gtest/gtest.h>

#include <string>

#include "FunctionsFixture.h"
#include "catalog/Port.h"
#include "catalog/Signal.h"
#include "project/AddonSelection.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/PartUsage.h"

namespace {

using namespace functionstest;

const wchar_t kBar = 0xA6;

CString Count(uint32_t flags, const CString& list) {
    return CString(L"$COUNT(") + CString(std::to_wstring(flags).c_str()) + CString(&kBar, 1) + list + L")$";
}

// Site 1: a (500, container 10, multiplier 1) with lines of every SOURCE and a
// plug-in; b (501, container 10, multiplier 3, synced set "2"); c (501, no
// multiplier); e (501, container 20, multiplier 1); a spare of the line card's
// spare part, a misc part and a connection a-b with a cable. Site 2: d (500).
class CountTest : public FunctionsFixture {
protected:
    void SetUp() override {
        FunctionsFixture::SetUp();
        a = Add(500, 1, 10, L"1");
        Line(a, kLineCard, 2, 0);
        Line(a, kPowerSupply, 1, 1);
        Line(a, kPowerSupply, 1, 3, 2);
        Line(a, kLineCard, 1, 6);
        Line(a, kLineCard, 1, 11);
        Line(a, kLineCard, 1, 12);
        plugin = Plug(a, 501, 3);
        Line(plugin, kPowerSupply, 1, 0);
        b = Add(501, 2, 10, L"3");
        Prop(b, SYSPROP_CREATE_SYNCED_SET).m_strCode = L"2";
        Line(b, kLineCard, 1, 0);
        c = Add(501, 4, 10, nullptr);
        Line(c, kLineCard, 5, 0);
        e = Add(501, 6, 20, L"1");
        Line(e, kLineCard, 1, 0);

        auto* spare = new CProductAddon;
        spare->m_nPartId = kSpareCard;
        spare->m_nQuantity = 2;
        spare->m_dwFlags = ADDON_FLAG_NEW_PROPOSED;
        m_set->m_spares.Add(spare);
        auto* misc = new CMiscPart;
        misc->m_nPartId = kPowerSupply;
        misc->m_fMiscPartQty = 4;
        m_set->m_miscParts.Add(misc);
        auto* connection = new CConnection(m_set);
        connection->m_nEquipIdA = a->m_nEquipmentId;
        connection->m_nEquipIdB = b->m_nEquipmentId;
        connection->m_nCableId = kCable;
        connection->m_dwFlags |= CONNFLAG_CABLE_IS_PART;
        connection->m_nCableCount = 1;
        connection->m_nQtyMult = 2;
        connection->m_nStatus = 0;
        m_set->m_connections.Add(connection);

        CTestDesignSet* other = AddSite(2);
        d = Place(500, 5, other);
        SetMultiplier(d, L"1");
        Line(d, kLineCard, 7, 0);
    }
    struct TextCase {
        const wchar_t* text;
        const wchar_t* expected;
    };
    template <size_t N>
    void ExpectAll(const TextCase (&cases)[N]) {
        for (const TextCase& c : cases) EXPECT_EQ(Eval(c.text, a), c.expected) << CString(c.text).ToUtf8();
    }
    CEquipment* Add(int32_t product, int32_t id, int32_t container, const wchar_t* multiplier) {
        CEquipment* item = Place(product, id);
        item->m_nContainerId = container;
        if (multiplier)
            SetMultiplier(item, multiplier);
        else
            RemoveProp(item, SYSPROP_QUANTITY_MULTIPLIER);
        RemoveProp(item, SYSPROP_CREATE_SYNCED_SET);
        item->m_nEquipStatus = 0;
        return item;
    }

public:
    CEquipment *a = nullptr, *plugin = nullptr, *b = nullptr, *c = nullptr, *e = nullptr, *d = nullptr;
};

TEST_F(CountTest, ScopesModesSourcesAndStatuses) {
    m_prices.SetPrice(kLineCard, 10);
    m_prices.SetPrice(kLineCard, 12, 1);
    m_prices.SetPrice(kPowerSupply, 20);
    const CString card = IdList({kLineCard});
    const CString supply = IdList({kPowerSupply});
    const CString tag7(L"7");
    const CString both(L"7:9\x1e"
                       L"8:9");
    struct Case {
        uint32_t flags;
        CString list;
        CEquipment* CountTest::*current;
        const wchar_t* expected;
    } const cases[] = {
        // Scopes over the line card: a 2, b 1 x 3, c without multiplier 0, e 1; site 2 d 7.
        {0x21, card, &CountTest::a, L"2.000000"},
        {0x21, card, &CountTest::b, L"3.000000"},
        {0x21, card, &CountTest::c, L"0.000000"},
        {0x22, card, &CountTest::a, L"5.000000"},
        {0x20, card, &CountTest::a, L"6.000000"},
        {0x25, card, &CountTest::a, L"6.000000"},
        {0x26, card, &CountTest::a, L"13.000000"},
        // Products: a counts its plug-in too, each item times its multiplier.
        {0x10, IdList({500}), &CountTest::a, L"1.000000"},
        {0x10, IdList({501}), &CountTest::a, L"5.000000"},
        {0x10, IdList({500, 501}), &CountTest::a, L"6.000000"},
        // Tags: one per condition held, values with 0x200, all must hold with 0x400.
        {0x1, tag7, &CountTest::a, L"3.000000"},
        {0x201, tag7, &CountTest::a, L"9.000000"},
        {0x1, both, &CountTest::a, L"4.000000"},
        {0x401, both, &CountTest::a, L"2.000000"},
        // Existence.
        {0x121, card, &CountTest::a, L"1.000000"},
        {0x120, card, &CountTest::a, L"1.000000"},
        // SOURCE bits, and STATUS above 1 skipped with 0x800.
        {0x21, supply, &CountTest::a, L"1.000000"},
        {0x1021, supply, &CountTest::a, L"3.000000"},
        {0x1821, supply, &CountTest::a, L"2.000000"},
        {0x2021, card, &CountTest::a, L"3.000000"},
        {0x4021, card, &CountTest::a, L"3.000000"},
        {0x10021, card, &CountTest::a, L"3.000000"},
        // Spares: in scope 1 only for the item whose line card names the spare part.
        {0x8021, IdList({kSpareCard}), &CountTest::a, L"2.000000"},
        {0x8020, IdList({kSpareCard}), &CountTest::a, L"2.000000"},
        // Misc parts outside scope 1 (a's plug-in adds 1).
        {0x10020, supply, &CountTest::a, L"5.000000"},
        {0x10021, supply, &CountTest::a, L"1.000000"},
        // Cables: QTYMULT 2 x CABLECOUNT 1; in scope 1 only at the connection's ends.
        {0x20020, IdList({kCable}), &CountTest::a, L"2.000000"},
        {0x20021, IdList({kCable}), &CountTest::a, L"2.000000"},
        {0x20021, IdList({kCable}), &CountTest::e, L"0.000000"},
        // Prices: 2 x 10, option 1 under 0x80000; in tag mode the tag only filters.
        {0x40021, card, &CountTest::a, L"20.000000"},
        {0xC0021, card, &CountTest::a, L"24.000000"},
        {0x40201, tag7, &CountTest::a, L"40.000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(Count(c.flags, c.list), this->*c.current), c.expected)
            << "flags 0x" << std::hex << c.flags << " list " << c.list.ToUtf8();
}

TEST_F(CountTest, StatusesExclusionsAndResultBits) {
    const CString card = IdList({kLineCard});
    // An item passed over by its flag, and by its effective status in product mode.
    b->m_dwEquipFlags2 |= 0x80;
    EXPECT_EQ(Eval(Count(0x20, card), a), L"3.000000");
    b->m_dwEquipFlags2 = 0;
    b->m_nEquipStatus = 2;
    EXPECT_EQ(Eval(Count(0x10, IdList({501})), a), L"5.000000");
    EXPECT_EQ(Eval(Count(0x810, IdList({501})), a), L"2.000000");
    // Connections of effective status 2 and spares of default status 2 are skipped too.
    m_set->m_connections.m_stored[0]->m_nStatus = 2;
    EXPECT_EQ(Eval(Count(0x20820, IdList({kCable})), a), L"0.000000");
    m_set->m_spares[0]->m_dwFlags = 0;  // default status from the counting item
    a->m_nEquipStatus = 2;
    EXPECT_EQ(Eval(Count(0x8821, IdList({kSpareCard})), a), L"0.000000");
    a->m_nEquipStatus = 0;
    EXPECT_EQ(Eval(Count(0x8821, IdList({kSpareCard})), a), L"2.000000");

    // The first keyed state entry's second key of each counted item, as "%u".
    a->m_ruleStates.push_back({1, 0, 0x30, 0});
    e->m_ruleStates.push_back({1, 0, 0x5, 0});
    EXPECT_EQ(Eval(Count(0x100010, IdList({500, 501})), a), L"53");
    EXPECT_EQ(Eval(Count(0x100010, IdList({500})), a), L"48");
}

TEST_F(CountTest, SyncedSetMasterCountsOnceAndItemStateHidesAnItem) {
    const CString card = IdList({kLineCard});
    EXPECT_EQ(Eval(Count(0x21, card), b), L"3.000000");
    Prop(b, SYSPROP_CREATE_SYNCED_SET).m_strCode = L"1";
    EXPECT_EQ(Eval(Count(0x21, card), b), L"1.000000");
    Prop(b, SYSPROP_CREATE_SYNCED_SET).m_strCode = L"2";

    // b records that it is not counted for items of product 500.
    EXPECT_EQ(Eval(L"$ITEMSTATE(2|1|500|0)$", b), L"");
    EXPECT_EQ(Eval(Count(0x20, card), a), L"3.000000");
    EXPECT_EQ(Eval(Count(0x20, card), e), L"6.000000");  // e is of product 501
}

TEST_F(CountTest, TheSiteCacheHoldsScopesFiveAndSix) {
    const CString card = IdList({kLineCard});
    m_doc->SetExpressionCache(true);
    EXPECT_EQ(Eval(Count(0x25, card), a), L"6.000000");
    EXPECT_EQ(Eval(Count(0x21, card), a), L"2.000000");
    ASSERT_EQ(m_site->m_expressionCache.size(), 1u);
    EXPECT_EQ(m_site->m_expressionCache[0].m_dwFlags, 0x25u);
    Line(a, kLineCard, 10, 0);
    EXPECT_EQ(Eval(Count(0x25, card), a), L"6.000000");   // kept
    EXPECT_EQ(Eval(Count(0x21, card), a), L"12.000000");  // follows
    EXPECT_EQ(Eval(Count(0x26, card), a), L"23.000000");  // a new key: both sites counted and stored
    EXPECT_EQ(m_site->m_expressionCache.size(), 2u);
    m_doc->SetExpressionCache(false);
    m_doc->SetExpressionCache(true);
    EXPECT_TRUE(m_site->m_expressionCache.empty());
    EXPECT_EQ(Eval(Count(0x25, card), a), L"16.000000");
}

TEST_F(CountTest, AListLongerThanACacheEntryIsCountedEveryTime) {
    // 300 characters of ids that match nothing, then the line card.
    CString list;
    for (int id = 100000; list.GetLength() < 290; ++id) list += IdList({id});
    list += IdList({kLineCard});
    ASSERT_GT(list.GetLength(), 255);
    m_doc->SetExpressionCache(true);
    EXPECT_EQ(Eval(Count(0x25, list), a), L"6.000000");
    EXPECT_TRUE(m_site->m_expressionCache.empty());
    Line(a, kLineCard, 1, 0);
    EXPECT_EQ(Eval(Count(0x25, list), a), L"7.000000");
}

TEST_F(CountTest, MalformedCallsAndNestedCalls) {
    EXPECT_EQ(Eval(L"$COUNT(33)$", a), L"0.000000");
    // A $LOOK( inside the list is replaced first (key 20 gives "2", matching nothing).
    const CString look = CString(L"$LOOK(") + CString(std::to_wstring(kReachTable).c_str()) + CString(&kBar, 1) +
                         L"20" + CString(&kBar, 1) + L"1)$";
    EXPECT_EQ(Eval(Count(0x21, CString(L"\x1e") + CString(std::to_wstring(kLineCard).c_str()) + L"\x1e" + look), a),
              L"2.000000");
    // A $COUNT( inside a $LOOK( key ends the $LOOK( at its own ")$".
    const CString outer = CString(L"$LOOK(") + CString(std::to_wstring(kReachTable).c_str()) + CString(&kBar, 1) +
                          Count(0x21, IdList({kLineCard})) + CString(&kBar, 1) + L"1)$";
    // The $LOOK( takes "$COUNT(33" as its key and gives nothing; the rest stays text.
    testsupport::MessageBoxRecorder boxes;
    EXPECT_EQ(Eval(L"\"" + outer + L"\"", a), std::wstring(1, kBar) + L"1)$");
    boxes.Abandon();
}

TEST(PartUsage, ASparePartIsUsedThroughTheLineThatNamesIt) {
    // Without a store only equal ids match.
    EXPECT_TRUE(PartMatches(5, 5));
    EXPECT_FALSE(PartMatches(5, 6));
    EXPECT_FALSE(IsPartUsedByItem(nullptr, 5));
}

TEST_F(CountTest, PartUsageFollowsSpareIdsAndPlugins) {
    EXPECT_TRUE(PartMatches(kLineCard, kSpareCard));
    EXPECT_FALSE(PartMatches(kSpareCard, kLineCard));
    EXPECT_TRUE(IsPartUsedByItem(a, kSpareCard));
    EXPECT_TRUE(IsPartUsedByItem(a, kPowerSupply));
    EXPECT_FALSE(IsPartUsedByItem(a, kCable));
    a->m_partLines.RemoveAll();
    EXPECT_TRUE(IsPartUsedByItem(a, kPowerSupply));  // the plug-in's line
    EXPECT_FALSE(IsPartUsedByItem(a, kSpareCard));
}

// ---- $LOOK( ----

TEST_F(CountTest, LookReadsTheCatalogTable) {
    const CString bar(&kBar, 1);
    const CString table(std::to_wstring(kReachTable).c_str());
    auto look = [&](const CString& key, uint32_t selector) {
        return CString(L"$LOOK(") + table + bar + key + bar + CString(std::to_wstring(selector).c_str()) + L")$";
    };
    Prop(a, 5).m_strValue = L"20";
    struct Case {
        CString text;
        const wchar_t* expected;
    } const cases[] = {
        {look(L"20", 1), L"2"},
        {look(L"10+10", 1), L"2"},                   // the key is an expression
        {look(L"$PROP5$", 1), L"2"},
        {look(L"\x1ePROP5\x1e", 1), L"2"},           // a protected reference comes back
        {look(L"22", 0x10001), L"2"},                // nearest
        {look(L"25", 0x20001), L"2.500000"},         // interpolated
        {look(L"\"bravo\"", 0x301), L"2"},           // a text key in another case
        {look(L"\"bravo\"", 0x302), L"twenty"},
        {look(L"20\x1d" L"1+1", 0x200001), L"twenty"},  // the tail picks column 2
        {look(L"20\x1d" L"1+1", 0x1), L""},          // without 0x200000 the key keeps its tail
        {CString(L"$LOOK(") + table + bar + L"20" + bar + L"1)UP$", L"2"},
        {CString(L"$LOOK(") + CString(std::to_wstring(kReachTable + 7).c_str()) + bar + L"20" + bar + L"1)$", L""},
        {CString(L"$LOOK(") + table + bar + L"20)$", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.text, a), c.expected) << c.text.ToUtf8();
}

// ---- $PORTCOUNT(, $PARTID(, $INLIST(, $TOKVAL( ----

TEST_F(CountTest, PortCountTakesTheObjectsOwnEnabledPorts) {
    CSignalPort signal;
    signal.m_nCoreId = 40;
    plugin->m_nEquipmentId = 3;
    auto port = [&](int32_t group, int32_t type, bool connected, CEquipment* plugged, int32_t owner) {
        auto* p = new CPort;
        p->m_nGroupId = group;
        p->m_nTypeId = type;
        p->m_bConnected = connected;
        p->m_pPlugin = plugged;
        p->m_nEquipId = owner;
        p->m_bEnabled = 1;
        a->m_ports.Add(p);
        return p;
    };
    port(3, 1, false, nullptr, 1);
    port(3, 2, false, nullptr, 1);
    port(3, 1, true, nullptr, 1);
    port(4, 1, true, plugin, 1);               // a slot holding a card
    port(3, 1, false, nullptr, 3);             // the plug-in's, gathered
    port(3, 1, false, nullptr, 1)->m_bEnabled = 0;
    auto* traffic = new CPortTraffic;
    traffic->m_pPortSignal = &signal;
    port(5, 7, false, nullptr, 1)->m_traffic.Add(traffic);
    // A connected port whose connection carries core signal 40 (its traffic entry is off).
    auto* core = new CSignalCore;
    core->m_nCoreId = 40;
    m_store->m_coreSignals.Add(core);
    CPort* connected = port(6, 9, true, nullptr, 1);
    auto* carried = new CPortTraffic;
    carried->m_nTrafficId = 5;
    carried->m_bEnabled = 0;
    carried->m_pPortSignal = &signal;
    connected->m_traffic.Add(carried);
    connected->m_nActiveId = 5;
    CConnection* connection = m_set->m_connections.m_stored[0];
    connection->m_pItemA = a;
    connection->m_pPortA = connected;
    connected->m_pConnection = connection;
    const TextCase cases[] = {
        {L"$PORTCOUNT(9|3,|)$", L"2"},
        {L"$PORTCOUNT(1|3-4,|)$", L"4"},
        {L"$PORTCOUNT(16||)$", L"1"},
        {L"$PORTCOUNT(2|2,7,|)$", L"2"},
        {L"$PORTCOUNT(32||40,)$", L"1"},
        {L"$PORTCOUNT(32||41,)$", L"0"},
        {L"$PORTCOUNT(64||0-100,)$", L"1"},
        {L"$PORTCOUNT(64||40,)$", L"1"},
        {L"$PORTCOUNT(64||41,)$", L"0"},
        {L"$PORTCOUNT(65|6,|40,)$", L"1"},
        {L"$PORTCOUNT(65|5,|40,)$", L"0"},
        {L"$PORTCOUNT(0||)$", L"6"},
        {L"$PORTCOUNT(9|3,)$", L"0"},
    };
    ExpectAll(cases);
    traffic->m_pPortSignal = carried->m_pPortSignal = nullptr;
    connection->m_pItemA = nullptr;
    connection->m_pPortA = nullptr;
    connected->m_pConnection = nullptr;
}

TEST_F(CountTest, PartIdInListAndTokenValue) {
    Prop(a, 5).m_strValue = L"a=1,b=2";
    Prop(a, 6).m_strValue = L"10=1.50,20=2.25";
    Prop(a, 12).m_strValue = L"1-3,5,";
    const TextCase cases[] = {
        {L"$PARTID(\"LC-1\")$", L"3145729"},
        {L"$PARTID(\"L\"+\"C-1-S\")$", L"3145730"},
        {L"$PARTID(\"NONE\")$", L"0"},
        {L"$INLIST(4|\"1-3,5,\")$", L"0"},
        {L"$INLIST(5|\"1-3,5,\")$", L"1"},
        {L"$INLIST(2+3|$PROP12$)$", L"1"},
        {L"$INLIST(5|1-3,5,)$", L"0"},  // evaluated first: 1 minus a text
        {L"$INLIST(1|1-3,5,)$", L"1"},
        {L"$TOKVAL(b|$PROP5$|0)$", L"2"},
        {L"$TOKVAL(c|$PROP5$|0)$", L""},
        {L"$TOKVAL(2|x,y,z|16)$", L"y"},
        {L"$TOKVAL(4|x,y,z|16)$", L""},
        {L"$TOKVAL(b|a=1,b=2|0)$", L""},  // the list is a comparison first
        {L"$TOKVAL(15|$PROP6$|1)$", L"2.25"},
        {L"$TOKVAL(15|$PROP6$|2)$", L"1.5"},
        {L"$TOKVAL(20|$PROP6$|0)$", L"2.25"},
        {L"$TOKVAL(25|$PROP6$|1)$", L""},
        {L"$TOKVAL(15|$PROP6$|3)$", L""},
    };
    ExpectAll(cases);
}

TEST_F(CountTest, CallsThatCannotBeSplitStay) {
    testsupport::MessageBoxRecorder boxes;
    // What stays is then read as a reference that no keyword names.
    EXPECT_EQ(Eval(L"\"$INLIST(5)$\"", a), L"$INLIST(5)$");
    EXPECT_EQ(Eval(L"\"$TOKVAL(b)$\"", a), L"$TOKVAL(b)$");
    EXPECT_EQ(Eval(L"\"$ITEMSTATE(1|2|x|4)$\"", a), L"$ITEMSTATE(1|2|x|4)$");
    EXPECT_TRUE(a->m_ruleStates.empty());
    boxes.Abandon();
}

// ---- $ITEMSTATE( ----

TEST_F(CountTest, ItemStateRecordsOnTheCurrentItem) {
    // Keyed states OR their second keys into the one entry of state 1.
    EXPECT_EQ(Eval(L"$ITEMSTATE(1|9|4|0)$", a), L"");
    EXPECT_EQ(Eval(L"$ITEMSTATE(1|9|2|0)$", a), L"");
    ASSERT_EQ(a->m_ruleStates.size(), 1u);
    EXPECT_EQ(a->m_ruleStates[0].m_dwState, 1u);
    EXPECT_EQ(a->m_ruleStates[0].m_nKey, 9);
    EXPECT_EQ(a->m_ruleStates[0].m_nKey2, 6);
    // Other bits go to the entry of the same keys, else a new one.
    EXPECT_EQ(Eval(L"$ITEMSTATE(2|1|500|0)$", a), L"");
    EXPECT_EQ(Eval(L"$ITEMSTATE(8|1|500|0)$", a), L"");
    EXPECT_EQ(Eval(L"$ITEMSTATE(2|1|501|0)$", a), L"");
    ASSERT_EQ(a->m_ruleStates.size(), 3u);
    EXPECT_EQ(a->m_ruleStates[1].m_dwState, 10u);
    EXPECT_EQ(a->m_ruleStates[2].m_nKey2, 501);

    // 0x4 declines every add-on of the item and its plug-ins, kept ones included.
    for (CEquipment* item : {a, plugin}) {
        item->m_dwEquipFlags = 0;
        for (uint32_t flags : {0x1u, 0x2u, 0u}) {
            auto* selection = new CAddonSelection;
            selection->m_nFlags = int32_t(flags);
            item->m_addonSelections.Add(selection);
        }
    }
    EXPECT_EQ(Eval(L"$ITEMSTATE(4|0|0|0)$", a), L"");
    EXPECT_EQ(a->m_dwEquipFlags, EQUIPFLAG_ADDONS_WANTED | EQUIPFLAG_ADDON_DECLINED);
    EXPECT_EQ(plugin->m_dwEquipFlags, EQUIPFLAG_ADDON_DECLINED);
    EXPECT_EQ(a->m_addonSelections.GetSize(), 0);
    EXPECT_EQ(plugin->m_addonSelections.GetSize(), 0);
    EXPECT_EQ(a->m_ruleStates.size(), 3u);  // nothing left to record

    // Without a current item nothing is recorded.
    EXPECT_EQ(Eval(L"$ITEMSTATE(2|1|7|0)$", nullptr), L"");
}

// ---- paste ----

TEST_F(CountTest, PasteRunsATemporaryMacroRuleForTheItem) {
    theApp.m_ruleLogic.ApplyEffects(L"($FREEFORM$=$PASTE(A,1|B,2)$)", a, 0, RULE_MODE_APPLY);
    theApp.m_ruleLogic.ApplyEffects(L"($FREEFORM$=$PASTE(#OPOC,3)$)", a, 0, RULE_MODE_APPLY);
    ASSERT_EQ(m_set->m_pastes.size(), 2u);
    EXPECT_EQ(m_set->m_pastes[0].item, a);
    EXPECT_EQ(m_set->m_pastes[0].pluginId, 0x38000010);
    EXPECT_EQ(m_set->m_pastes[0].flags & FORWARDFLAG_MACRO, 0u);
    EXPECT_EQ(m_set->m_pastes[0].list, L"A,1\nB,2");
    EXPECT_EQ(m_set->m_pastes[1].pluginId, 0x38400010);
    EXPECT_EQ(m_set->m_pastes[1].list, L"C,3");
}

}  // namespace
