// The operations of forward rules: port selection, the finishing of old
// BITFIELD bits, macro placement and parameters, and '#PROP<id>#' texts.

#include <gtest/gtest.h>

#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/Property.h"
#include "project/Equipment.h"
#include "rules/ForwardOnlyRule.h"

namespace {

// Returns a raw pointer. The callers either wrap it in a unique_ptr or add it to a product's port
// list.
CPort* MakePort(int32_t id, int32_t type, int32_t group) {
    auto* port = new CPort();
    port->m_nPortId = id;
    port->m_nTypeId = type;
    port->m_nGroupId = group;
    return port;
}

// A port is taken when its type, its group or its number in the list matches; one match is enough.
// The list "1,3-5," mixes single numbers and ranges and ends with a comma. PORTID 0x50004 counts
// as 4 and so falls within 3-5.
TEST(ForwardOnlyRuleTest, PortSelection) {
    CForwardOnlyRule rule;
    rule.m_nHpType = 4;
    rule.m_nHpGroup = 9;
    rule.m_strHpEquation = L"1,3-5,";
    std::unique_ptr<CPort> byType(MakePort(20, 4, 0)), byGroup(MakePort(21, 1, 9)), inList(MakePort(0x50004, 1, 0)),
        outside(MakePort(6, 1, 0));
    EXPECT_TRUE(rule.AppliesToPort(*byType));  // outside the list, but of the type
    EXPECT_TRUE(rule.AppliesToPort(*byGroup));
    EXPECT_TRUE(rule.AppliesToPort(*inList));  // the low 16 bits of PORTID
    EXPECT_FALSE(rule.AppliesToPort(*outside));

    // A rule that names no type or group does not take ports of type or group 0.
    CForwardOnlyRule listOnly;
    listOnly.m_strHpEquation = L"2,";
    // The port's group is 0, the same as the unset group of this rule, and its number 6 is not in
    // the list, so nothing may match.
    EXPECT_FALSE(listOnly.AppliesToPort(*outside));
    listOnly.m_dwFlags = FORWARDFLAG_ALL_PORTS;
    EXPECT_TRUE(listOnly.AppliesToPort(*outside));
}

// Finalizing turns old bits into newer ones. 0x40, or 0x180 as a whole, ends as 0x1000000. 0x200
// and 0x400 end as 0x2000000 plus flag 0x20 or 0x10, and both flags when both bits are set.
TEST(ForwardOnlyRuleTest, FinalizingMovesOldBits) {
    CProduct product;
    CPort* port = MakePort(5, 1, 0);
    auto* traffic = new CPortTraffic();
    traffic->m_nTrafficId = 3;
    traffic->m_nPayload = 11;
    traffic->m_nProtocol = 12;
    traffic->m_nPortSig = 13;
    port->m_traffic.Add(traffic);
    product.m_ports.Add(port);

    // Where 0x200 is finished, the port id moves into the port list as "5,", both ids become 0,
    // and the traffic class is copied from the matching traffic of that port. In the first row
    // 0x200 stays as it is, so the ids stay too.
    struct Case {
        uint32_t bits, flags;
        int32_t portId, trafficId;
        uint32_t wantBits, wantFlags;
        const wchar_t* wantEquation;
        int32_t payload, protocol, signal, tcPort, tcTraffic;
    } cases[] = {
        // 0x40 with 0x200: the size bit moves, the rest stops.
        {0x240, 0, 5, 3, 0x1000200, 0, L"", 99, 99, 99, 5, 3},
        {0x180, 0, 0, 0, 0x1000000, 0, L"", 99, 99, 99, 0, 0},
        {0x200, 0, 5, 3, 0x2000000, 0x20, L"5,", 11, 12, 13, 0, 0},
        // The port (or its traffic) missing: the traffic class is 0.
        {0x200, 0, 7, 3, 0x2000000, 0x20, L"7,", 0, 0, 0, 0, 0},
        {0x200, 0, 5, 4, 0x2000000, 0x20, L"5,", 0, 0, 0, 0, 0},
        {0x400, 0x1, 0, 0, 0x2000000, 0x11, L"", 99, 99, 99, 0, 0},
        {0x600, 0, 5, 3, 0x2000000, 0x30, L"5,", 11, 12, 13, 0, 0},
    };
    for (const Case& c : cases) {
        CForwardOnlyRule rule;
        rule.m_dwBitField = c.bits;
        rule.m_dwFlags = c.flags;
        rule.m_nTcPortId = c.portId;
        rule.m_nTcTrafficId = c.trafficId;
        // 99 occurs nowhere in the product, so it tells a field that was left alone from one that
        // was set to 0.
        rule.m_nTtcPayload = rule.m_nTtcProtocol = rule.m_nTtcSignal = 99;
        rule.FinalizeForProduct(&product);
        EXPECT_EQ(rule.m_dwBitField, c.wantBits) << std::hex << c.bits;
        EXPECT_EQ(rule.m_dwFlags, c.wantFlags) << std::hex << c.bits;
        EXPECT_EQ(rule.m_strHpEquation, CString(c.wantEquation)) << std::hex << c.bits;
        EXPECT_EQ(rule.m_nTtcPayload, c.payload) << std::hex << c.bits;
        EXPECT_EQ(rule.m_nTtcProtocol, c.protocol) << std::hex << c.bits;
        EXPECT_EQ(rule.m_nTtcSignal, c.signal) << std::hex << c.bits;
        EXPECT_EQ(rule.m_nTcPortId, c.tcPort);
        EXPECT_EQ(rule.m_nTcTrafficId, c.tcTraffic);
    }
}

// The text may hold two placements separated by '|'; the first argument picks the one before
// (false) or after (true). Within a placement, '>' separates the first pair, the second pair and
// the mask.
TEST(ForwardOnlyRuleTest, PlacementText) {
    CForwardOnlyRule rule;
    uint64_t mask = 7;
    int32_t first[2] = {9, 9}, second[2] = {9, 9};
    rule.m_strPluginQty = L"#,#>2,3>0x10";
    ASSERT_TRUE(rule.ParsePlacement(false, mask, first, second));
    EXPECT_EQ(first[0], -1);
    EXPECT_EQ(first[1], 0);
    EXPECT_EQ(second[0], 2);
    EXPECT_EQ(second[1], 3);
    EXPECT_EQ(mask, 16u);
    // Without a '|' there is no second placement. The call fails but still resets the mask, so the
    // 16 from the previous call does not survive.
    EXPECT_FALSE(rule.ParsePlacement(true, mask, first, second));
    EXPECT_EQ(mask, 0u);

    // The second pair here has one number, so its other half becomes 0. Of the mask items "010"
    // and "3", the 3 is the result.
    rule.m_strPluginQty = L"1,2|4,5>6>010>3";
    ASSERT_TRUE(rule.ParsePlacement(true, mask, first, second));
    EXPECT_EQ(first[0], 4);
    EXPECT_EQ(first[1], 5);
    EXPECT_EQ(second[0], 6);
    EXPECT_EQ(second[1], 0);
    EXPECT_EQ(mask, 3u);  // the last mask item counts
    // "1,2" has no second pair and no mask, and the output values from the previous call are
    // replaced by 0.
    ASSERT_TRUE(rule.ParsePlacement(false, mask, first, second));
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[1], 2);
    EXPECT_EQ(second[0], 0);
    EXPECT_EQ(mask, 0u);

    // Numbers past 32 bits saturate instead of wrapping.
    rule.m_strPluginQty = L"99999999999,-99999999999";
    ASSERT_TRUE(rule.ParsePlacement(false, mask, first, second));
    EXPECT_EQ(first[0], INT32_MAX);
    EXPECT_EQ(first[1], INT32_MIN);
}

TEST(ForwardOnlyRuleTest, MacroParameterLists) {
    CForwardOnlyRule rule;
    rule.m_dwFlags = FORWARDFLAG_MACRO;
    // Fields are separated by the character 0x1E. The literals are split because a hex escape
    // takes in every hex digit after it: "\x1E3" in one piece would be a single character. The
    // empty fourth field reads as 0.
    rule.m_strPortLabel = L"1\x1E-2\x1E" L"3\x1E\x1E" L"5\x1E" L"0x20";
    int32_t p[5];
    uint64_t mask = 1;
    ASSERT_TRUE(rule.GetMacroParameters(p[0], p[1], p[2], p[3], p[4], mask));
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], -2);
    EXPECT_EQ(p[2], 3);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(p[4], 5);
    EXPECT_EQ(mask, 32u);
    // A short list is accepted, and the parameters it does not reach become 0, including the mask
    // that was 32 before.
    rule.m_strPortLabel = L"7";
    ASSERT_TRUE(rule.GetMacroParameters(p[0], p[1], p[2], p[3], p[4], mask));
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[4], 0);
    EXPECT_EQ(mask, 0u);

    std::vector<int32_t> ids{42};
    int32_t a = 0, b = 0;
    CString t1, t2;
    EXPECT_FALSE(rule.GetMacroListParameters(a, ids, b, t1, t2));  // not the list form

    // Plug-in id 0x20 switches the rule to the list form. Each reader accepts only its own form,
    // so GetMacroParameters now fails and GetMacroListParameters succeeds.
    rule.m_nPluginId = 0x20;
    rule.m_strPortLabel = L"4\x1E" L"10,11,12\x1E" L"6\x1E" L"first\x1E" L"second";
    EXPECT_FALSE(rule.GetMacroParameters(p[0], p[1], p[2], p[3], p[4], mask));
    // Start with a stale entry to show that the ids are replaced and not appended to.
    ids = {42};
    ASSERT_TRUE(rule.GetMacroListParameters(a, ids, b, t1, t2));
    EXPECT_EQ(a, 4);
    EXPECT_EQ(ids, (std::vector<int32_t>{10, 11, 12}));
    EXPECT_EQ(b, 6);
    EXPECT_EQ(t1, CString(L"first"));
    EXPECT_EQ(t2, CString(L"second"));
    rule.m_strPortLabel = L"4";
    ASSERT_TRUE(rule.GetMacroListParameters(a, ids, b, t1, t2));
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(b, 0);
    EXPECT_TRUE(t1.IsEmpty());

    // The macro flag is needed as well: the plug-in id is still 0x20, but the call fails without
    // it.
    rule.m_dwFlags = 0;  // no macro rule
    EXPECT_FALSE(rule.GetMacroListParameters(a, ids, b, t1, t2));
}

// Ids 12 and 123 share a prefix, so a token must match up to its closing '#'. Repeated tokens are
// all replaced, and one whose property the item lacks stays in the text unchanged.
TEST(ForwardOnlyRuleTest, HashPropertyTokens) {
    CEquipment item;
    auto* power = new CProperty();
    power->m_nPropertyId = 12;
    power->m_strValue = L"40";
    auto* other = new CProperty();
    other->m_nPropertyId = 123;
    other->m_strValue = L"x";
    item.m_properties.Add(power);
    item.m_properties.Add(other);
    EXPECT_EQ(ExpandHashPropertyTokens(L"Power #PROP12# W", &item), CString(L"Power 40 W"));
    EXPECT_EQ(ExpandHashPropertyTokens(L"#PROP123#/#PROP12#/#PROP12#/#PROP7#", &item),
              CString(L"x/40/40/#PROP7#"));
    EXPECT_EQ(ExpandHashPropertyTokens(L"no tokens", &item), CString(L"no tokens"));
}

}  // namespace

#include "catalog/ProductStore.h"
#include "foundation/FileXML.h"
#include "tests/support/Support.h"

namespace {

// A product file's RULES read and completed by the catalog store.
TEST(ForwardOnlyRuleTest, TheStoreFinalizesLoadedRules) {
    CProductSpecSet store;
    CProduct product;
    product.m_nProductId = 0x200001;
    CPort* port = MakePort(5, 1, 0);
    auto* traffic = new CPortTraffic();
    traffic->m_nTrafficId = 3;
    traffic->m_nPayload = 21;
    port->m_traffic.Add(traffic);
    product.m_ports.Add(port);

    CFileXML file(FXF_READ | FXF_SHARE_READ | FXF_QUIET, 102,
                  CString(testsupport::TestDataPath("rules/refs_forward.mod")));
    ASSERT_TRUE(file.CheckFileType(102, false, true));
    while (file.NextTag())
        if (file.IsTag("RULES")) store.ReadRules(file, &product, true);
    // Completing comes after the rules are read and the port is in place, because finalizing looks
    // up the port's traffic: the payload 21 expected below comes from traffic 3 of port 5.
    store.CompleteProduct(&product);

    // Stop here if the count is wrong, since the checks below index the list directly.
    ASSERT_EQ(product.m_forwardRules.GetSize(), 3);
    // The same result as the 0x240 row in the table above: bit 0x200 stays, and so does the port
    // id.
    EXPECT_EQ(product.m_forwardRules[0]->m_dwBitField, 0x1000200u);
    EXPECT_EQ(product.m_forwardRules[0]->m_nTcPortId, 5);
    EXPECT_EQ(product.m_forwardRules[1]->m_dwBitField, 0x2000000u);
    EXPECT_EQ(product.m_forwardRules[1]->m_dwFlags, 0x40010u);
    EXPECT_EQ(product.m_forwardRules[2]->m_strHpEquation, CString(L"5,"));
    EXPECT_EQ(product.m_forwardRules[2]->m_nTtcPayload, 21);
    EXPECT_EQ(product.m_forwardRules[2]->m_dwFlags, 0x20u);
}

}  // namespace
