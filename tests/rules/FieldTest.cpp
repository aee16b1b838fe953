// Reading and writing the fields of properties, options, items, ports,
// containers and dates through rule texts.

#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "foundation/TagVal.h"
#include "project/Connection.h"
#include "project/IntegrationData.h"
#include "project/RadioData.h"
#include "tests/rules/ReferenceFixture.h"

namespace refstest {
namespace {

// List property 12 has option 3 current, with label "Three", token "tk3" and part 500. The table
// shows which of these a reference yields: a plain read gives the label, a suffix such as TOK
// picks another field, and OPTn before it names an option whether or not it is current. An option
// the list lacks, such as 9, reads as empty text.
TEST_F(ReferenceFixture, PropertyReads) {
    struct Case {
        const wchar_t* text;
        const wchar_t* value;
    } cases[] = {
        {L"$PROP12$", L"Three"},
        {L"$OPT$$PROP12$", L"3"},         // the option marker reads the CODE
        {L"$FILTAG$$PROP12$", L"48"},     // a list: the FILTERS of its current option
        {L"$FILTAG$$PROP5$", L"64"},      // otherwise its own
        {L"$PROP12.OPT4$", L"Four"},
        {L"$PROP12.TOK$", L"tk3"},
        {L"$PROP12.OPT3.TOK$", L"tk3"},
        {L"$PROP20.PARTID$", L"700"},
        {L"$PROP12.OPT3.PARTID$", L"500"},
        {L"$PROGRP8$", L"Main"},
        {L"$PROP12.OPT9$", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logic->EvaluateToText(c.text, item, 0, false, false), CString(c.value)) << c.text;
    }
}

// Each keyword directly follows the value and changes what the assignment does with it. The writes
// build on one another, because all of them act on the same fixture properties.
TEST_F(ReferenceFixture, PropertyWritesWithEffectKeywords) {
    Effect(L"($PROP5$=\"new\")");
    EXPECT_EQ(text5->m_strValue, CString(L"new"));
    // HIDE raises a flag in m_dwPropFlagsCur, the current flags, not in the default flags that
    // FlagWrites checks.
    Effect(L"($PROP5$=\"shown\"$HIDE$)");
    EXPECT_TRUE(text5->m_dwPropFlagsCur & PROPFLAG_HIDDEN);
    // OPT4 on the right-hand side stands for the option's code, so the list stores "4" and not the
    // label "Four".
    Effect(L"($PROP12$=$OPT4$)");
    EXPECT_EQ(list12->m_strCode, CString(L"4"));
    // With GRAYOPT the value names the option to disable. Options are stored in the order 3, 4, so
    // option 4 is at index 1.
    Effect(L"($PROP12$=4$GRAYOPT$)");
    EXPECT_EQ(list12->m_options[1]->m_bEnabled, 0);
    Effect(L"($PROP5$=\"Label\"$LABEL$)");
    EXPECT_EQ(text5->m_strLabel, CString(L"Label"));
    // Restoring defaults.
    text5->m_strValueDef = L"dflt";
    // In restore mode the 1 on the right is ignored: the assignment only names the property, whose
    // value goes back to m_strValueDef.
    logic->ApplyEffects(L"($PROP5$=1)", item, 0, RULE_MODE_RESTORE);
    EXPECT_EQ(text5->m_strValue, CString(L"dflt"));
}

TEST_F(ReferenceFixture, SetGroupsWriteTheMembers) {
    AddOption(list12, 9, L"4");
    // The list already has an option with id 4, yet the write selects option 9, the one just added
    // with the text "4". The number properties 13 and 14 take the 4 itself.
    Effect(L"($SG-PROP12$=4)");
    EXPECT_EQ(list12->m_strCode, CString(L"9"));
    EXPECT_EQ(int13->m_strValue, CString(L"4"));
    EXPECT_EQ(int14->m_strValue, CString(L"4"));
    // Property 5 is not in the set group of property 12, so it keeps the fixture's text.
    EXPECT_EQ(text5->m_strValue, CString(L"hello"));
    // The flag belongs to the access: a plain write afterwards writes one property.
    Effect(L"($PROP12$=9)");
    // Had the group write stayed in force, the 9 would have reached property 13 as well.
    EXPECT_EQ(int13->m_strValue, CString(L"4"));
}

TEST_F(ReferenceFixture, PositionAfter) {
    // The value of a POSAFT write is the id of the property to stand behind, not a value to store.
    // Property 20 moves to index 1, behind property 12, and takes over that property's group id
    // and label. The condition "1" makes this a conditional rule, which marks the item with 0x100.
    logic->RunRule(L"1", L"($PROP20$=12$POSAFT$)", item, 0);
    EXPECT_EQ(item->m_properties[1], parts20);
    EXPECT_EQ(parts20->m_nGroupId, 8);
    EXPECT_EQ(parts20->m_strGroupLabel, CString(L"Main"));
    EXPECT_TRUE(item->m_dwEquipFlags2 & 0x100);

    // Clear the mark left by the first rule, or the check below could not tell whether the second
    // rule had set it.
    item->m_dwEquipFlags2 = 0;
    logic->RunRule(L"$TRUE$", L"($PROP5$=20$POSAFT$)", item, 0);
    // Property 5 now follows property 20, which the first rule had moved to index 1.
    EXPECT_EQ(item->m_properties[2], text5);
    EXPECT_FALSE(item->m_dwEquipFlags2 & 0x100);  // unconditional rules do not mark the order

    // The same keyword on an option reorders the list: options 3, 4 become 4, 3, and the property
    // is flagged as reordered.
    Effect(L"($PROP12.OPT3$=4$POSAFT$)");
    EXPECT_EQ(list12->m_options[0]->m_nOptionId, 4);
    EXPECT_EQ(list12->m_options[1]->m_nOptionId, 3);
    EXPECT_TRUE(list12->m_dwFlags2 & PROPFLAG2_REORDER_OPTIONS);
}

TEST_F(ReferenceFixture, OptionAndPartWrites) {
    // A list keeps the label of its current option in m_strValue too, so relabelling that option
    // has to update both. Relabelling option 4, which is not current, leaves m_strValue alone.
    Effect(L"($PROP12.OPT3$=\"Drei\")");
    EXPECT_EQ(list12->m_options[0]->m_strLabel, CString(L"Drei"));
    EXPECT_EQ(list12->m_strValue, CString(L"Drei"));  // the current option
    Effect(L"($PROP12.OPT4$=\"Vier\")");
    EXPECT_EQ(list12->m_strValue, CString(L"Drei"));

    // A part change on the property is logged on the item as "old,new|", here 700 replaced by 701.
    Effect(L"($PROP20.PARTID$=701)");
    EXPECT_EQ(parts20->m_nPartId, 701);
    EXPECT_EQ(item->m_strPartSubstitution, CString(L"700,701|"));
    Effect(L"($PROP12.OPT3.PARTID$=501)");  // no FLAGS 0x80000: not logged
    EXPECT_EQ(list12->m_options[0]->m_nPartId, 501);
    // With the flag set, the next change is appended to the log. Its old part is 501, the value
    // left by the unlogged write, so the step from 500 to 501 never appears.
    list12->m_options[0]->m_dwFlags |= 0x80000;
    Effect(L"($PROP12.OPT3.PARTID$=502)");
    EXPECT_EQ(item->m_strPartSubstitution, CString(L"700,701|501,502|"));

    Effect(L"($PROP12.OPT3.DESC$=\"tip\")");
    EXPECT_EQ(list12->m_options[0]->m_strTooltip, CString(L"tip"));
    Effect(L"($PROP12.OPT3.TOK$=\"t9\")");
    EXPECT_EQ(list12->m_options[0]->m_strToken, CString(L"t9"));
    // A group write reaches the properties in the group, here property 12. An empty label is
    // replaced by the text "[no label]", and LOCK makes the property read-only.
    Effect(L"($PROGRP8$=\"\"$LOCK$)");
    EXPECT_EQ(list12->m_strGroupLabel, CString(L"[no label]"));
    EXPECT_TRUE(list12->m_dwPropFlagsCur & PROPFLAG_READONLY);
}

// FLAGT sets the bits named by the value and FLAGF clears them. The bits are spread over two
// fields, and some change position on the way, so the stored numbers differ from the rule's.
TEST_F(ReferenceFixture, FlagWrites) {
    text5->m_dwFlags2 = 0;
    text5->m_dwPropFlagsDef = 0x100000;
    Effect(L"($PROP5.FLAGT$=0x235)");  // hex is text: "0x235" reads as 0
    EXPECT_EQ(text5->m_dwFlags2, 0u);
    Effect(L"($PROP5.FLAGT$=565)");    // 0x235: bits 0x5, 0x10, 0x20, 0x200
    EXPECT_EQ(text5->m_dwFlags2, 0x800005u);
    EXPECT_EQ(text5->m_dwPropFlagsDef, 0x200040u);  // 0x200 clears 0x100000
    // 33 is 0x20 and 0x1. The write removes 0x1 from m_dwFlags2 and 0x40 from m_dwPropFlagsDef and
    // leaves the other bits as they were.
    Effect(L"($PROP5.FLAGF$=33)");     // 0x21
    EXPECT_EQ(text5->m_dwFlags2, 0x800004u);
    EXPECT_EQ(text5->m_dwPropFlagsDef, 0x200000u);

    // Option flags sit 16 bits higher than in the rule text: 5 is stored as 0x50000, and clearing
    // 1 removes 0x10000.
    Effect(L"($PROP12.OPT3.FLAGT$=5)");
    EXPECT_EQ(list12->m_options[0]->m_dwFlags, 0x50000u);
    Effect(L"($PROP12.OPT3.FLAGF$=1)");
    EXPECT_EQ(list12->m_options[0]->m_dwFlags, 0x40000u);
}

// PTAG[n] finds a part by its id in the catalog store and reads the value of its tag n. If the
// part or the tag is not found, the result is empty text.
TEST_F(ReferenceFixture, PartTags) {
    CProductSpecSet store;
    // The application object now points at a local store, so the pointer must be cleared before
    // this test returns.
    theApp.m_pProductSpecSet = &store;
    EXPECT_EQ(Read(L"$PROP12.PTAG[7]$"), CString(L""));  // no part 500
    for (int32_t id : {500, 700}) {
        auto* part = new CPart();
        part->m_nPartId = id;
        auto* tag = new CTagVal();
        tag->m_nTagId = 7;
        tag->m_strValue = id == 500 ? L"five" : L"seven";
        part->m_tagValues.Add(tag);
        store.m_parts.Add(part);
    }
    EXPECT_EQ(Read(L"$PROP12.PTAG[7]$"), CString(L"five"));  // the current option's part
    EXPECT_EQ(Read(L"$PROP20.PTAG[7]$"), CString(L"seven"));  // the property's own
    EXPECT_EQ(Read(L"$PROP12.PTAG[8]$"), CString(L""));
    Effect(L"($PROP20.PTAG[7]$=x)");  // read-only
    EXPECT_EQ(store.m_parts[1]->m_tagValues[0]->m_strValue, CString(L"seven"));
    // The part of option 3 must not linger: the lookup follows the option that is current now.
    list12->m_strCode = L"4";  // an option without a part, on a property without one
    EXPECT_EQ(Read(L"$PROP12.PTAG[7]$"), CString(L""));
    theApp.m_pProductSpecSet = nullptr;
}

// Rows with a null item expect the container's values, and rows with the loose item show what an
// item without a container gives: empty text, except for RACKPOSV, which gives -1. Measurements
// print with six decimals, while the mount type and FACTINTEG print as whole numbers.
TEST_F(ReferenceFixture, ContainerFields) {
    struct Case {
        const wchar_t* reference;
        CEquipment* on;
        const wchar_t* value;
    } cases[] = {
        {L"$EQUIP.INTDEPTH$", nullptr, L"0.850000"}, {L"$RACKDOM.INTDEPTH$", nullptr, L"0.850000"},
        {L"$RACKMATE.EXTDEPTH$", nullptr, L"1.000000"}, {L"$RACKDOM.INTWIDTH$", nullptr, L"0.500000"},
        {L"$RACKDOM.MOUNTTYPE$", nullptr, L"3"},      {L"$RACKDOM.FACTINTEG$", nullptr, L"2"},
        {L"$RACKPOSV$", nullptr, L"12.500000"},        {L"$EQUIP.INTDEPTH$", loose, L""},
        {L"$RACKDOM.INTDEPTH$", loose, L""},           {L"$RACKPOSV$", loose, L"-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.reference, c.on), CString(c.value)) << c.reference;
    // 4.5 has an exact binary form, so the stored double can be compared with EXPECT_EQ. The same
    // write on the loose item changes nothing.
    Effect(L"($RACKPOSH$=4.5)");
    EXPECT_EQ(item->m_fSvPositionX, 4.5);
    Effect(L"($RACKPOSH$=4.5)", loose);
    EXPECT_EQ(loose->m_fSvPositionX, 0.0);
}

TEST_F(ReferenceFixture, MessageTextsAndMemory) {
    // ADDYCR appends on a new line, but the break is written only when there is already text, so
    // the first message has no leading CR LF.
    Effect(L"($MSGWARN$=\"$ADDYCR$first\")");
    EXPECT_EQ(item->m_strWarningText, CString(L"first"));
    Effect(L"($MSGWARN$=\"$ADDYCR$second\")");
    EXPECT_EQ(item->m_strWarningText, CString(L"first\r\nsecond"));
    // ADDNCR appends without a break. The space before "third" comes from the rule text and is
    // kept.
    Effect(L"($MSGWARN$=\"$ADDNCR$ third\")");
    EXPECT_EQ(item->m_strWarningText, CString(L"first\r\nsecond third"));
    Effect(L"($MSGINFO$=\"info\")");
    EXPECT_EQ(item->m_strInfoText, CString(L"info"));

    item->m_strRuleMessage = L"bad";
    // Reading MSGERROR gives empty text and also clears the stored message, so the read has a side
    // effect on the item.
    EXPECT_EQ(Read(L"$MSGERROR$"), CString(L""));
    EXPECT_TRUE(item->m_strRuleMessage.IsEmpty());

    Effect(L"($MEMLOC1$=\"kept\")");
    // The value is read back through another item, which shows that memory locations are shared
    // between items rather than stored on each one.
    EXPECT_EQ(logic->EvaluateToText(L"$MEMLOC1$", loose, 0, false, false), CString(L"kept"));
}

// An item keeps one filter group per sub-item. The group's key is the high word of the sub-item
// argument: 0x20001 gives key 2, and the plain item has key 0.
TEST_F(ReferenceFixture, FiltersPerSubItem) {
    Effect(L"($FILTER$=6)");
    Effect(L"($FILTER$=24)", item, 0x20000 | 1);
    // FILTHIDE clears bits in the group of the plain item only: 6 without 2 leaves 4, while the 24
    // under key 2 stays.
    Effect(L"($FILTHIDE$=2)");
    ASSERT_EQ(item->m_ruleGroups.GetSize(), 2);
    EXPECT_EQ(item->m_ruleGroups[0]->m_nKey, 0);
    EXPECT_EQ(item->m_ruleGroups[0]->m_qwEnabledMask, 4u);
    EXPECT_EQ(item->m_ruleGroups[1]->m_nKey, 2);
    EXPECT_EQ(item->m_ruleGroups[1]->m_qwEnabledMask, 24u);
}

// USAGE reads 1 for a plain item and also when there is no item, 2 for an item with flag 0x20 or a
// sub-item argument of 0x20000, 3 for a merged plug-in and 4 for a standalone one.
TEST_F(ReferenceFixture, ItemUsageAndConstants) {
    EXPECT_EQ(Read(L"$ADVANCED.USAGE$"), CString(L"1"));
    EXPECT_EQ(Read(L"$ADVANCED.USAGE$", plug1), CString(L"3"));  // merged plug-in (no model)
    CProduct standalone;
    standalone.m_dwProdFlag = PRODFLAG_STANDALONE_PLUGIN;
    plug2->m_pModel = &standalone;
    EXPECT_EQ(Read(L"$ADVANCED.USAGE$", plug2), CString(L"4"));
    // The model is a local object, so the plug-in must let go of it before the test ends.
    plug2->m_pModel = nullptr;
    item->m_dwEquipFlags2 |= 0x20;
    EXPECT_EQ(Read(L"$ADVANCED.USAGE$"), CString(L"2"));
    // With the flags cleared, the 2 expected next can come only from the sub-item argument.
    item->m_dwEquipFlags2 = 0;
    EXPECT_EQ(logic->EvaluateToText(L"$ADVANCED.USAGE$", item, 0x20000, false, false), CString(L"2"));
    EXPECT_EQ(logic->EvaluateToText(L"$ADVANCED.USAGE$", nullptr, 0, false, false), CString(L"1"));
    EXPECT_EQ(Read(L"$ADVANCED.VERSION$"), CString(L"5.600c"));
    EXPECT_EQ(Read(L"$ADVANCED.APP$"), CString(L"4"));
    EXPECT_EQ(Read(L"$CHILDQTY77$"), CString(L"3"));
    // Part quantities give no value when read here, with or without the SITE scope.
    EXPECT_EQ(Read(L"$PARTQTY5$"), CString(L""));
    EXPECT_EQ(Read(L"$SITE.PARTQTY5$"), CString(L""));
    EXPECT_EQ(Read(L"$SITE.LABEL$"), CString(L"North"));
}

TEST_F(ReferenceFixture, ADesignPartQuantityAddsAQuoteMiscPart) {
    CProductSpecSet store;
    auto* part = new CPart;
    part->m_nPartId = 0x200045;
    store.m_parts.Add(part);
    theApp.m_pProductSpecSet = &store;
    // A rule of the quote header's context: PARTQTY with no scope word.
    logic->m_nContext = RULE_CONTEXT_DESIGN;
    logic->m_pDesign = design;
    // The id is written in decimal: 2097221 is 0x200045, the part added to the store above.
    Effect(L"($PARTQTY2097221$=3)");
    Effect(L"($PARTQTY4242$=1)");  // not in the catalog: nothing
    // Put back the item context and the null store pointer before the assertions, because
    // ASSERT_EQ leaves the test at once when it fails.
    logic->m_nContext = RULE_CONTEXT_ITEM;
    theApp.m_pProductSpecSet = nullptr;
    ASSERT_EQ(design->m_miscParts.GetSize(), 1);
    EXPECT_EQ(design->m_miscParts[0]->m_nPartId, 0x200045);
    EXPECT_DOUBLE_EQ(design->m_miscParts[0]->m_fMiscPartQty, 3);
    EXPECT_EQ(design->m_miscParts[0]->m_nRuleId, MISCPART_RULE_ADDED);
    // The quantity goes to the design that the rule ran for, and the set gets no part of its own.
    EXPECT_TRUE(set->m_miscParts.IsEmpty());
}

// Port 3 has a cable and a connector, while port 2 has neither. Without a cable the state reads 0
// and the length is empty rather than zero.
TEST_F(ReferenceFixture, PortFields) {
    EXPECT_EQ(Read(L"$PORT3.STATE$"), CString(L"1"));
    EXPECT_EQ(Read(L"$PORT2.STATE$"), CString(L"0"));
    EXPECT_EQ(Read(L"$PORT3.CBL_LEN$"), CString(L"3.500000"));
    EXPECT_EQ(Read(L"$PORT2.CBL_LEN$"), CString(L""));
    EXPECT_EQ(Read(L"$PORT2.PARTID$"), CString(L"902"));
    EXPECT_EQ(Read(L"$PORTDOM3.CON_LBL2$"), CString(L"L2"));
    EXPECT_EQ(Read(L"$PORT3.PARTID_F$"), CString(L""));
    // Changing the label also marks the port with 0x10. The write to port 2 finds no connector and
    // must leave that mark unset.
    Effect(L"($PORT3.CON_LBL1$=\"X1\")");
    EXPECT_EQ(port3->m_connectors[0]->m_strLabel, CString(L"X1"));
    EXPECT_TRUE(port3->m_dwFlags & 0x10);
    Effect(L"($PORT2.CON_LBL1$=\"X1\")");  // no connector: nothing
    EXPECT_FALSE(slot2->m_dwFlags & 0x10);
}

// CORESIG gives m_nActiveId only while the port accepts consumables and has no connection. The
// test breaks one condition at a time and restores it before the next, so each empty result has a
// single cause.
TEST_F(ReferenceFixture, CoreSignalOfAPortThatTakesConsumables) {
    // A port of a user-defined item takes consumables when it is its enabled
    // input port 1 with an uplink state.
    CPort* port = AddPort(item, 1);
    port->m_nProductId = 9;
    port->m_nUplinkState = 1;
    port->m_nDirCode = 1;
    port->m_bEnabled = 1;
    port->m_nActiveId = 7;
    ASSERT_TRUE(port->AcceptsConsumable());
    EXPECT_EQ(Read(L"$PORT1.CORESIG$"), CString(L"7"));
    EXPECT_EQ(Read(L"$PORT3.CORESIG$"), CString(L""));  // takes none
    port->m_nConnectId = 5;
    EXPECT_EQ(Read(L"$PORT1.CORESIG$"), CString(L""));
    port->m_nConnectId = 0;
    port->m_nActiveId = 0;
    EXPECT_EQ(Read(L"$PORT1.CORESIG$"), CString(L""));
    port->m_nActiveId = 7;
    port->m_nDirCode = 2;
    EXPECT_EQ(Read(L"$PORT1.CORESIG$"), CString(L""));
    // A connection answers with its own traffic, none here.
    port->m_nDirCode = 1;
    CConnection connection;
    port->m_pConnection = &connection;
    // With a connection attached the answer is "0", not empty text, and the port's own 7 is no
    // longer used.
    EXPECT_EQ(Read(L"$PORT1.CORESIG$"), CString(L"0"));
    // The connection is a local object, so it must be detached from the port before it goes out of
    // scope.
    port->m_pConnection = nullptr;
    // Read-only: a write changes nothing.
    Effect(L"($PORT1.CORESIG$=9)");
    EXPECT_EQ(port->m_nActiveId, 7);
}

// PROP and ENV under the SITE scope reach the same property. Without the scope word the search
// starts at the item, which has no property 40, so the last row is empty. INTn picks the
// integration entry whose m_nTarget is n.
TEST_F(ReferenceFixture, SitePropertiesAndIntegrationData) {
    CProperty* own = new CProperty();
    own->m_nPropertyId = 40;
    own->m_strValue = L"site value";
    site->m_properties.Add(own);
    auto* entry = new CIntegrationData();
    entry->m_nTarget = 2;
    entry->m_strValue = L"GIS-1";
    site->m_integrationData.Add(entry);
    struct Case {
        const wchar_t* reference;
        const wchar_t* value;
    } cases[] = {
        {L"$SITE.PROP40$", L"site value"}, {L"$SITE.ENV40$", L"site value"}, {L"$SITE.PROP41$", L""},
        {L"$SITE.INT2$", L"GIS-1"},        {L"$SITE.INT3$", L""},            {L"$PROP40$", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.reference), CString(c.value)) << c.reference;
    Effect(L"($SITE.PROP40$=\"new\")");
    EXPECT_EQ(own->m_strValue, CString(L"new"));
    // The site context (the equipment reader's) starts there without a scope word.
    logic->m_nContext = RULE_CONTEXT_SITE;
    EXPECT_EQ(Read(L"$PROP40$"), CString(L"new"));
    logic->m_nContext = RULE_CONTEXT_ITEM;
}

// A radio reads as the name of its band: 1 is 2GHZ, 2 is 5GHZ and 9 is MON. The later writes build
// on the settings left by the earlier ones.
TEST_F(ReferenceFixture, RadioBandsAndSettings) {
    auto* first = new CRadioData(item, 1, 1);
    auto* second = new CRadioData(item, 2, 2);
    item->m_radios.Add(first);
    item->m_radios.Add(second);
    EXPECT_EQ(Read(L"$RADIO1$"), CString(L"2GHZ"));
    EXPECT_EQ(Read(L"$RADIO2$"), CString(L"5GHZ"));
    EXPECT_EQ(Read(L"$RADIO3$"), CString(L""));

    // A band needs a capability word that allows a mode.
    Effect(L"($RADIO1$=5GHZ)");
    EXPECT_EQ(first->m_nBand, 1);
    EXPECT_FALSE(first->m_dwFlags & RADIOFLAG_REFRESH_MARK);
    first->m_dwCapability = 0x80;
    // One write can carry several settings separated by commas, each number joined to its keyword,
    // so XMTR17.5 sets the transmit value to 17.5. FMAX70000 is limited to 65535; cut to 16 bits
    // it would have become 4464.
    Effect(L"($RADIO1$=\"MON,XMTR17.5,RCVR-80,GAIN3,FMIN5150,FMAX70000,ANTPROP2097300,HIDE\")");
    EXPECT_EQ(first->m_nBand, 9);
    EXPECT_EQ(Read(L"$RADIO1$"), CString(L"MON"));
    EXPECT_TRUE(first->m_dwFlags & RADIOFLAG_REFRESH_MARK);
    EXPECT_TRUE(first->m_dwFlags & RADIOFLAG_SWITCHED_OFF);
    EXPECT_EQ(first->m_fTransmit, 17.5);
    EXPECT_EQ(first->m_fReceive, -80.0);
    EXPECT_EQ(first->m_fGain, 3.0);
    EXPECT_EQ(first->m_wFreqLow, 5150);
    EXPECT_EQ(first->m_wFreqHigh, 0xFFFF);  // kept within 16 bits
    EXPECT_EQ(first->m_nBoundAntenna, 2097300);
    EXPECT_EQ(second->m_nBand, 2);  // the other radio is untouched

    // A data set number; 0 changes nothing. The first word of the list decides.
    Effect(L"($RADIO1$=\"DATASET0,XMTR5GHZ\")");
    EXPECT_EQ(first->m_nBoundAntenna, 2097300);
    EXPECT_EQ(first->m_nBand, 2);
    // "XMTR5GHZ" contains both a setting keyword and a band name. It is taken as the band, so the
    // transmit value stays 17.5 and does not become 5.
    EXPECT_EQ(first->m_fTransmit, 17.5);
    // DATASET writes the same field as ANTPROP, so the 2 replaces the earlier 2097300.
    Effect(L"($RADIO1$=DATASET2)");
    EXPECT_EQ(first->m_nBoundAntenna, 2);
    // The quotes around the name are delimiters and are not stored.
    Effect(L"($RADIO2$=NAME\"Lobby\")");
    EXPECT_EQ(second->m_strText, CString(L"Lobby"));

    // Restoring reads the band and sets nothing; a missing radio takes nothing.
    logic->ApplyEffects(L"($RADIO1$=BT)", item, 0, RULE_MODE_RESTORE);
    EXPECT_EQ(first->m_nBand, 2);
    Effect(L"($RADIO3$=BT)");
    Effect(L"($RADIO1$=BT)", loose);
    EXPECT_EQ(first->m_nBand, 2);
}

// The expected day of the year counts the leap day of 2024: 213 days up to the end of July plus 5
// give 218. The expected hour is that of UTC.
TEST_F(ReferenceFixture, DatesUseTheLocalClock) {
    testsupport::FixedClock clock(1722853800);  // 5 August 2024 10:30:00 UTC
    struct Case {
        const wchar_t* reference;
        const wchar_t* value;
    } cases[] = {
        {L"$OTHER.QUART$", L"3"},      {L"$OTHER.LDATE$", L"August 05, 2024"}, {L"$OTHER.MDATE$", L"Aug 05, 24"},
        {L"$OTHER.SDATE$", L"08-05-24"}, {L"$OTHER.DAY_YR$", L"218"},          {L"$OTHER.DAY$", L"05"},
        {L"$OTHER.MONTH#$", L"08"},    {L"$OTHER.HOUR12$", L"10"},             {L"$OTHER.YEAR4$", L"2024"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.reference), CString(c.value)) << c.reference;
    // Date fields need no item, so a null one still gives a result.
    EXPECT_EQ(logic->EvaluateToText(L"$OTHER.YEAR2$", nullptr, 0, false, false), CString(L"24"));
}

}  // namespace
}  // namespace refstest

#include "project/IntegrationData.h"
#include "project/System.h"

namespace refstest {
namespace {

// References to the system and the design are read from an item and resolved through the document,
// and the rule logic then holds on to both objects.
TEST_F(ReferenceFixture, SystemAndDesignFields) {
    auto* system = new CSystem();
    // Only the low 21 bits show up in the ID: 0x12345678 & 0x1FFFFF is 0x145678, which is 1332856
    // in decimal.
    system->m_dwSystemId = 0x12345678;
    system->m_strName = L"Campus";
    system->m_nDistUnit = 2;
    auto* entry = new CIntegrationData();
    entry->m_nTarget = 3;
    entry->m_strValue = L"ERP-7";
    system->m_integrationData.Add(entry);
    doc->m_pSystem = system;
    design->m_nType = 1;
    design->m_strRev = L"B";
    design->m_nExpDays = 30;
    // 840 is the ISO 4217 number of the US dollar, and the field reads as the currency's name.
    // UNITS also translates its stored value: 2 reads as 302.
    design->m_nCurrency = 840;
    struct Case {
        const wchar_t* reference;
        const wchar_t* value;
    } cases[] = {
        {L"$SYSTEM.ID$", L"1332856"},  {L"$SYSTEM.NAME$", L"Campus"}, {L"$SYSTEM.UNITS$", L"302"},
        {L"$SYSTEM.INT3$", L"ERP-7"},  {L"$SYSTEM.INT4$", L""},       {L"$DESIGN.ID$", L"77"},
        {L"$DESIGN.TYPE$", L"Sales Order"}, {L"$DESIGN.VERSION$", L"B"}, {L"$DESIGN.EXPDAYS$", L"30"},
        {L"$DESIGN.PRIMECONTACT$", L""},    {L"$DESIGN.BILLTO.CITY$", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.reference), CString(c.value)) << c.reference;
    EXPECT_EQ(Read(L"$DESIGN.CURRENCY$"), CString(L"US Dollar"));
    EXPECT_EQ(logic->m_pSystem, system);  // remembered
    EXPECT_EQ(logic->m_pDesign, design);
    // A type number without a name reads as empty text, not as the number.
    design->m_nType = 7;
    EXPECT_EQ(Read(L"$DESIGN.TYPE$"), CString(L""));
}

}  // namespace
}  // namespace refstest
