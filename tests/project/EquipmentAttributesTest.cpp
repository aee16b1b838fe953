// Equipment instances: attribute figures and their texts, labels, the values
// inherited along the parent chain (also over broken chains), hierarchy
// lookups and the view rectangles.

#include "EquipmentFixture.h"

#include <climits>
#include <vector>

#include "catalog/ProductIds.h"
#include "foundation/Units.h"
#include "platform/draw/DC.h"
#include "project/Path.h"

using namespace equiptest;

namespace {

// Checks the figures, labels and inherited values that an equipment item reports once it sits
// among parents, containers and synced sets. The tests build small trees with Add and Plug, set
// fields or property texts directly and compare what the getters return. Several break a chain on
// purpose, with an id that names no item or with a cycle, and pin the value the walk falls back
// to. The steps within a test build on each other: a flag, a user option or a stored total left by
// one step is what the next one reads, so they cannot be reordered freely.
class EquipmentAttributesTest : public EquipmentFixture {
protected:
    // Create Synced Set "1" with the given size.
    static void MakeSyncedSet(CEquipment* item, const wchar_t* size) {
        SetCode(item, SYSPROP_CREATE_SYNCED_SET, L"1");
        // The set size lives in the same property as the quantity multiplier, so making a set
        // replaces an earlier multiplier. In BuildLabelTable an item with "(x4)" turns into a "set
        // of 3" this way.
        SetValue(item, SYSPROP_QUANTITY_MULTIPLIER, size);
    }
};

// Covers the text forms of a figure: the plain number, "-" for no figure, and the bracketed rack
// or synced-set total. The total appears when it differs from the item's own value.
TEST_F(EquipmentAttributesTest, FormatAttributeValueTable) {
    CEquipment* rack = Add(kRack, 1);
    CEquipment* a = Add(kSwitch, 2);
    CEquipment* b = Add(kSwitch, 3);
    // The containment is set through the id alone, and the rack finds its contents by it. The
    // rack's power is then 50 + 2 x 100 = 250 and its heat 50 + 2 x 50 = 150.
    a->m_nContainerId = b->m_nContainerId = 1;
    EXPECT_EQ(U(rack->FormatAttributeValue(ATTR_POWER, 0)), "50 [250 rack total]");
    EXPECT_EQ(U(rack->FormatAttributeValue(ATTR_HEAT, 0)), "50 [150 rack total]");
    EXPECT_EQ(U(rack->FormatAttributeValue(ATTR_MAX_LOAD, 0)), "-");
    EXPECT_EQ(U(a->FormatAttributeValue(ATTR_WEIGHT_SHIP, 0)), "20.5");
    // In pounds: 20.5 kg.
    EXPECT_EQ(U(a->FormatAttributeValue(ATTR_WEIGHT_INSTALLED, UNIT_LB)), "45.19");

    // An item its model leaves out of container totals for the key.
    Model(kSwitch)->m_dwModFlag |= MODFLAG_OUT_OF_CONTAINER_POWER;
    EXPECT_EQ(U(a->FormatAttributeValue(ATTR_POWER, 0)), "-");
    // With both switches left out the total equals the rack's own 50, so the bracket disappears.
    // The flag works per key, which is why the heat total in the next check still stands at 150.
    EXPECT_EQ(U(rack->FormatAttributeValue(ATTR_POWER, 0)), "50");
    EXPECT_EQ(U(rack->FormatAttributeValue(ATTR_HEAT, 0)), "50 [150 rack total]");
    // The model is shared by both switches, so the flag has to be cleared again before the checks
    // below expect a power figure.
    Model(kSwitch)->m_dwModFlag &= ~MODFLAG_OUT_OF_CONTAINER_POWER;

    // Powered off: power and heat 0, weights kept, no synced-set suffix on 0.
    MakeSyncedSet(a, L"3");
    // The set total is the item's own figure times the set size: 20.5 x 3 = 61.5 here and 100 x 3
    // = 300 for power.
    EXPECT_EQ(U(a->FormatAttributeValue(ATTR_WEIGHT_INSTALLED, 0)), "20.5 [61.5 synced set total]");
    EXPECT_EQ(U(a->FormatAttributeValue(ATTR_POWER, 0)), "100 [300 synced set total]");
    // A NONUTILPER of -1 is the marker for powered off, not a percentage. It zeroes power and heat
    // but leaves the weights and their set total alone.
    a->m_fNonUtilPer = -1;
    EXPECT_EQ(U(a->FormatAttributeValue(ATTR_POWER, 0)), "0");
    EXPECT_EQ(U(a->FormatAttributeValue(ATTR_HEAT, 0)), "0");
    EXPECT_EQ(U(a->FormatAttributeValue(ATTR_WEIGHT_SHIP, 0)), "20.5 [61.5 synced set total]");

    // Heat in BTU/hr by the unit option; the other keys stay.
    m_user->m_dwUnitOptions = USERUNIT_HEAT_BTU;
    // The item b is used here because a is still powered off and would give 0. Its 50 W times
    // about 3.41214 is 170.61 BTU/hr.
    EXPECT_EQ(U(b->FormatAttributeValue(ATTR_HEAT, 0)), "170.61");
    EXPECT_EQ(U(b->FormatAttributeValue(ATTR_POWER, 0)), "100");
    EXPECT_EQ(U(b->FormatAttributeValue(ATTR_WEIGHT_SHIP, 0)), "20.5");
    // Without a user record the defaults (BTU) apply.
    theApp.m_pUser = nullptr;
    EXPECT_EQ(U(b->FormatAttributeValue(ATTR_HEAT, 0)), "170.61");
    // The user record is put back before its options are cleared, so that later reads go through
    // the record again and not through the defaults.
    theApp.m_pUser = m_user.get();
    m_user->m_dwUnitOptions = 0;

    // Another key: the number of the property's VALUEDEF.
    EXPECT_DOUBLE_EQ(b->GetAttributeValue(7, false), 12.5);
    // Key 0 names no attribute and no property, and the result is 0 rather than an error.
    EXPECT_DOUBLE_EQ(b->GetAttributeValue(0, true), 0);
}

// A user-defined item takes its figures from its own property texts. Code properties choose how
// each text is read, so every check depends on the codes set above it.
TEST_F(EquipmentAttributesTest, UserDefinedItemFigures) {
    CEquipment* item = Add(PRODUCTID_USER_ITEM, 1);
    SetValue(item, 6, L"25");
    EXPECT_EQ(U(item->FormatAttributeValue(ATTR_POWER, 0)), "25");
    EXPECT_EQ(U(item->FormatAttributeValue(ATTR_HEAT, 0)), "500");  // the base value
    SetCode(item, 56, L"2");
    // With code 2 in property 56 the heat follows the power figure, here the 25 of property 6.
    EXPECT_EQ(U(item->FormatAttributeValue(ATTR_HEAT, 0)), "25");
    SetCode(item, 56, L"3");
    SetValue(item, 57, L"341.214163313");
    // Code 3 takes the heat from property 57 and reads it as BTU/hr: 341.214163313 / 3.41214163313
    // = 100 W.
    EXPECT_EQ(U(item->FormatAttributeValue(ATTR_HEAT, 0)), "100");
    SetCode(item, 56, L"1");
    // Code 1 means that there is no heat figure, which prints as "-" and not as "0".
    EXPECT_EQ(U(item->FormatAttributeValue(ATTR_HEAT, 0)), "-");
    EXPECT_EQ(U(item->FormatAttributeValue(ATTR_WEIGHT_SHIP, 0)), "-");  // property 51 empty
    SetValue(item, 51, L"10");
    EXPECT_EQ(U(item->FormatAttributeValue(ATTR_WEIGHT_SHIP, 0)), "10");
    SetCode(item, 55, L"2");  // pounds
    // The weight text is still 10, but it is now read as pounds: 10 x 0.45359237 = 4.5359, printed
    // as 4.54 kg.
    EXPECT_EQ(U(item->FormatAttributeValue(ATTR_WEIGHT_SHIP, 0)), "4.54");
    SetValue(item, 52, L"no number");
    // An unreadable text counts as 0 and prints as a figure. That differs from an empty text,
    // which gives "-" as property 51 did above.
    EXPECT_EQ(U(item->FormatAttributeValue(ATTR_WEIGHT_INSTALLED, 0)), "0");
    SetCode(item, 5, L"3");
    // Code 3 in property 5 removes the power figure although property 6 still holds 25.
    EXPECT_EQ(U(item->FormatAttributeValue(ATTR_POWER, 0)), "-");
    EXPECT_EQ(U(item->FormatAttributeValue(ATTR_HEAT, 0)), "-");
}

TEST_F(EquipmentAttributesTest, AttributeRulesAddToTheOwnValue) {
    CEquipment* item = Add(kRuled, 1);
    // The rule kind is shared state in theApp. It is filled beforehand to show that evaluating the
    // rules leaves it empty, so no kind leaks from one run into the next.
    theApp.m_ruleLogic.m_strRuleKind = L"before";
    // 40 W and the constant 7 of the rule whose condition holds.
    EXPECT_DOUBLE_EQ(item->GetAttributeValue(ATTR_POWER, false), 47);
    EXPECT_TRUE(theApp.m_ruleLogic.m_strRuleKind.IsEmpty());
    // Reset first, then 10 lb in kilograms.
    EXPECT_NEAR(item->GetAttributeValue(ATTR_WEIGHT_SHIP, false), 10 * 0.45359237, 1e-9);
    EXPECT_DOUBLE_EQ(item->GetAttributeValue(ATTR_WEIGHT_INSTALLED, false), 3);
}

// Follows power and weight from part lines into a plug-in and from there into its parent. The
// comments beside the lines give what each part contributes per piece.
TEST_F(EquipmentAttributesTest, PartLineFiguresAndPlugins) {
    CEquipment* parent = Add(kSwitch, 1);
    CEquipment* lines = Plug(parent, kPartLines, 2);
    // The two hidden quantities default to 0, so a line counts in full unless the caller hides a
    // part of it.
    auto addLine = [&](int32_t part, double qty, int32_t source, double hiddenBom = 0, int32_t hiddenDesign = 0) {
        auto* line = new CEquipmentPart;
        line->m_nPartId = part;
        line->m_fQuantity = qty;
        line->m_nSource = source;
        line->m_fHiddenBom = hiddenBom;
        line->m_nHiddenDesign = hiddenDesign;
        lines->m_partLines.Add(line);
    };
    addLine(2097170, 2, 0);     // 12 W each, 1.5 kg
    addLine(2097171, 1, 5);     // the curve at 100 - NONUTILPER, 1 kg
    addLine(2097172, 1, 0);     // PARTFLAGS 0x10000: no power
    // If this line were counted it would add 5 x 12 = 60 W and 7.5 kg, so a wrong SOURCE test
    // shows up clearly in the sums below.
    addLine(2097170, 5, 6);     // SOURCE 6 is not counted
    addLine(2097170, 1, 0, 0, 1);  // nothing left after the hidden quantity
    // The load is set on the parent alone. The part with a curve is then read at 100 - 25 = 75.
    parent->m_fNonUtilPer = 25;
    // 100 + (24 + 40 + 5): the plug-in takes the parent's NONUTILPER.
    EXPECT_DOUBLE_EQ(parent->GetAttributeValue(ATTR_POWER, false), 169);
    EXPECT_DOUBLE_EQ(lines->m_fNonUtilPer, 25);
    EXPECT_DOUBLE_EQ(lines->m_fPowerTotal, 69);
    EXPECT_DOUBLE_EQ(parent->m_fPowerTotal, 169);
    // Its own value reads the stored total and the extra load.
    lines->m_fExtraLoad = 1;
    // The stored total 69 plus the extra load 1 gives 70. The power check at the end of the test
    // still expects 169 from the parent, so the extra load stays out of the parent's sum.
    EXPECT_DOUBLE_EQ(lines->GetAttributeValue(ATTR_POWER, false), 70);
    // The 4 kg are 2 x 1.5 from the first line and 1 from the second.
    EXPECT_DOUBLE_EQ(parent->GetAttributeValue(ATTR_WEIGHT_INSTALLED, false), 20.5 + 4);
    EXPECT_DOUBLE_EQ(parent->GetAttributeValue(ATTR_WEIGHT_SHIP, false), 20.5 + 5);
    // Plug-ins left out by the model's PRODFLAG.
    Model(kSwitch)->m_dwProdFlag |= PRODFLAG_PLUGINS_OUT_POWER << 2;
    EXPECT_DOUBLE_EQ(parent->GetAttributeValue(ATTR_WEIGHT_SHIP, false), 20.5);
    EXPECT_DOUBLE_EQ(parent->GetAttributeValue(ATTR_POWER, false), 169);
}

// Walks through the label forms on a few items. Fields and flags carry over from check to check,
// so each expected text depends on the number, multiplier and flags set last.
TEST_F(EquipmentAttributesTest, BuildLabelTable) {
    CEquipment* item = Add(kSwitch, 1);
    // A new item has the label number -1, which stands for no number and leaves out the "#" part.
    EXPECT_EQ(U(item->BuildLabel(0)), "SW");
    item->m_nLabelNumber = 3;
    EXPECT_EQ(U(item->BuildLabel(0)), "SW #3");
    // The rack view takes the item's other label text, "SW rack" instead of "SW". The number is
    // added in the same way.
    EXPECT_EQ(U(item->BuildLabel(VIEW_RACK)), "SW rack #3");
    EXPECT_EQ(U(item->BuildLabel(LABEL_NO_NUMBER)), "SW");
    // The item is not plugged into anything, so a label asked for in plug-in context alone comes
    // out empty.
    EXPECT_EQ(U(item->BuildLabel(LABEL_PLUGIN_CONTEXT_ONLY)), "");
    SetValue(item, SYSPROP_QUANTITY_MULTIPLIER, L"4");
    EXPECT_EQ(U(item->BuildLabel(0)), "SW #3 (x4)");
    item->m_nLabelNumber = -1;
    EXPECT_EQ(U(item->BuildLabel(0)), "SW (x4)");
    // The million is added to an existing number. With -1 there is nothing to add it to, and the
    // label stays as it was.
    EXPECT_EQ(U(item->BuildLabel(LABEL_NUMBER_PLUS_MILLION)), "SW (x4)");

    // Synced set: the set form, or the member form in the rack view and on request.
    MakeSyncedSet(item, L"3");
    item->m_nLabelNumber = 2;
    EXPECT_EQ(U(item->BuildLabel(0)), "SW #2 (set of 3)");
    // In the member form the set's number comes first and the member's after the dash, so 2 and
    // the first member give "#2-1".
    EXPECT_EQ(U(item->BuildLabel(VIEW_RACK)), "SW rack #2-1");
    EXPECT_EQ(U(item->BuildLabel(LABEL_SET_MEMBER)), "SW #2-1");
    // The fourth argument asks for the member form just as LABEL_SET_MEMBER does.
    EXPECT_EQ(U(item->BuildLabel(0, false, false, true)), "SW #2-1");
    item->m_nLabelNumber = -1;
    // Without a set number the "#" part goes, but the member number stays.
    EXPECT_EQ(U(item->BuildLabel(LABEL_SET_MEMBER)), "SW -1");

    // Patterned copies of a master numbered 5.
    CEquipment* master = Add(kSwitch, 10);
    master->m_nLabelNumber = 5;
    CEquipment* copy = Add(kSwitch, 11);
    copy->m_nPatternAfterId = 10;
    // A pattern id alone does not make a copy; the group id has to be -1 as well. The label then
    // combines the master's number 5 with the copy's own 2.
    copy->m_nGroupId = -1;
    copy->m_nLabelNumber = 2;
    EXPECT_EQ(U(copy->BuildLabel(LABEL_SET_MEMBER)), "SW #5-2");
    // The offset goes on both numbers: 5 gives 1000005 and 2 gives 1000002.
    EXPECT_EQ(U(copy->BuildLabel(LABEL_SET_MEMBER | LABEL_NUMBER_PLUS_MILLION)), "SW #1000005-1000002");
    EXPECT_EQ(U(copy->BuildLabel(0)), "SW #2 (set of 1)");
    copy->m_nPatternAfterId = 99;  // master gone
    // The id 99 matches no item, so the master's number is dropped and the copy's own number
    // remains after the dash.
    EXPECT_EQ(U(copy->BuildLabel(LABEL_SET_MEMBER)), "SW -2");

    // The Extended Label.
    CEquipment* plain = Add(kSwitch, 12);
    plain->m_nLabelNumber = 3;
    SetValue(plain, SYSPROP_EXTENDED_LABEL, L"Core");
    EXPECT_EQ(U(plain->BuildLabel(0)), "SW #3 | Core");
    EXPECT_EQ(U(plain->BuildLabel(LABEL_LINE_BREAK)), "SW #3\nCore");
    EXPECT_EQ(U(plain->BuildLabel(0, true, true)), "SW #3\nCore");
    // The third argument alone does not break the line; the call above also passes true as the
    // second.
    EXPECT_EQ(U(plain->BuildLabel(0, false, true)), "SW #3 | Core");
    EXPECT_EQ(U(plain->BuildLabel(LABEL_NO_EXTENDED)), "SW #3");

    // Display queries apply the Label Option.
    const uint32_t query = LABEL_DISPLAY_QUERY;
    EXPECT_EQ(U(plain->BuildLabel(query)), "SW #3 | Core");
    // A caller that draws two lines asks for the second one separately and gets the Extended Label
    // by itself.
    EXPECT_EQ(U(plain->BuildLabel(query | LABEL_SECOND_LINE)), "Core");
    plain->m_dwEquipFlags |= EQUIPFLAG_EXTENDED_LABEL_ONLY;
    EXPECT_EQ(U(plain->BuildLabel(query)), "Core");
    // The Extended Label has already taken the first line, so the second is empty and the text
    // does not appear twice.
    EXPECT_EQ(U(plain->BuildLabel(query | LABEL_SECOND_LINE)), "");
    // Without the query flag the Label Option is ignored and the full label comes back.
    EXPECT_EQ(U(plain->BuildLabel(0)), "SW #3 | Core");
    // This is an assignment, so it also drops the extended-only option set above.
    plain->m_dwEquipFlags = EQUIPFLAG_HIDE_WHEN_RACKED | EQUIPFLAG_HIDE_IN_WIRELESS;
    EXPECT_EQ(U(plain->BuildLabel(query | VIEW_RACK | LABEL_NO_EXTENDED)), "SW rack #3");
    // The hide options take effect once the item is in a container. The check before this line
    // shows the same rack query still giving a label.
    plain->m_nContainerId = 1;
    EXPECT_EQ(U(plain->BuildLabel(query | VIEW_RACK)), "");
    EXPECT_EQ(U(plain->BuildLabel(query | VIEW_WIRELESS)), "");
    EXPECT_EQ(U(plain->BuildLabel(query | VIEW_PLAN | LABEL_NO_EXTENDED)), "SW #3");
    plain->m_dwEquipFlags = EQUIPFLAG_HIDE_LABEL;
    EXPECT_EQ(U(plain->BuildLabel(query)), "");
    // Even a hidden label can be built in full by a caller that does not make a display query.
    EXPECT_EQ(U(plain->BuildLabel(LABEL_NO_EXTENDED)), "SW #3");

    // Path endpoints.
    CEquipment* endpoint = Add(PRODUCTID_PATH_ENDPOINT, -2);
    SetValue(endpoint, SYSPROP_PATH_REMOTE_SITE, L"Site B");
    EXPECT_EQ(U(endpoint->BuildLabel(0)), "To/From: Site B");
    EXPECT_EQ(U(endpoint->BuildLabel(LABEL_LINE_BREAK)), "To/From:\nSite B");

    // A merged plug-in takes M from its parent (0 when the parent is gone).
    CEquipment* chassis = Add(kSwitch, 20);
    SetValue(chassis, SYSPROP_QUANTITY_MULTIPLIER, L"4");
    CEquipment* card = Plug(chassis, kPlugin, 21);
    EXPECT_EQ(U(card->BuildLabel(0)), "Card (x4)");
    card->m_nParent = 99;
    // With no parent to ask, the multiplier is 0 and no "(x...)" is written.
    EXPECT_EQ(U(card->BuildLabel(0)), "Card");
}

// A status of -1 defers to the parent, while group and layers pass down only through a bond. The
// test first reads an intact chain and then cuts it.
TEST_F(EquipmentAttributesTest, InheritedStatusGroupAndLayers) {
    CEquipment* top = Add(kSwitch, 1);
    top->m_nEquipStatus = 2;
    top->m_nGroupId = 7;
    top->m_qwLayerCode = 0x30;
    CEquipment* child = Add(kSwitch, 2);
    child->m_nParent = 1;
    child->m_nEquipStatus = -1;
    child->m_nGroupId = 8;
    child->m_qwLayerCode = 0x1;
    CEquipment* plugin = Plug(child, kPlugin, 3);
    plugin->m_nEquipStatus = -1;
    EXPECT_EQ(child->GetEffectiveStatus(), 2);
    EXPECT_EQ(plugin->GetEffectiveStatus(), 2);  // found among the plug-ins, then up
    EXPECT_EQ(child->GetEffectiveGroupId(), 8);  // not bonded
    // The bond type 0x80 makes the child take group and layers from its parent: 7 instead of 8 and
    // 0x30 instead of 0x1.
    child->m_nBondType = 0x80;
    EXPECT_EQ(child->GetEffectiveGroupId(), 7);
    EXPECT_EQ(child->GetEffectiveLayerCode(), 0x30u);
    top->m_nEquipStatus = -1;
    EXPECT_EQ(child->GetEffectiveStatus(), -1);  // the top's -1 stands
    child->m_nParent = 99;
    // A missing parent gives different fallbacks: the status becomes 0, while group and layers
    // return to the child's own values although the bond is still set.
    EXPECT_EQ(child->GetEffectiveStatus(), 0);
    EXPECT_EQ(child->GetEffectiveGroupId(), 8);
    EXPECT_EQ(child->GetEffectiveLayerCode(), 0x1u);
    CEquipment loose;  // in no design set
    loose.m_nEquipStatus = -1;
    loose.m_nParent = 1;
    // Without a design set the parent id cannot be looked up, so the item's own -1 is returned and
    // not the 0 of a broken chain.
    EXPECT_EQ(loose.GetEffectiveStatus(), -1);
}

// Every walk up the parent chain ends on a cycle of two and on a self-parent.
TEST_F(EquipmentAttributesTest, ParentCyclesEndEveryWalk) {
    CEquipment* x = Add(kSwitch, 1);
    CEquipment* y = Add(kSwitch, 2);
    CEquipment* self = Add(kSwitch, 3);
    x->m_nParent = 2;
    y->m_nParent = 1;
    self->m_nParent = 3;
    // All three items defer their status and are bonded, so that each walk really goes up and
    // meets the cycle instead of stopping at the first item.
    for (CEquipment* item : {x, y, self}) {
        item->m_nEquipStatus = -1;
        item->m_nBondType = 0x80;
        item->m_wItemQuantity = 2;
        SetValue(item, SYSPROP_QUANTITY_MULTIPLIER, L"5");
    }
    x->m_nGroupId = 1;
    y->m_nGroupId = 2;
    self->m_nGroupId = 3;
    x->m_qwLayerCode = 0x10;
    y->m_qwLayerCode = 0x20;
    for (CEquipment* item : {x, self}) {
        SCOPED_TRACE(item->m_nEquipmentId);
        EXPECT_EQ(item->GetEffectiveStatus(), 0);
        // For x the walk multiplies its own 2 by y's 2 and stops on meeting x again, which gives
        // 4. The item under itself has just its own 2.
        EXPECT_EQ(item->GetQuantityMultiplier(), item == x ? 4 : 2);  // own quantities, parent counts as 1
        EXPECT_EQ(item->GetSyncedSetSize(), 1);
        EXPECT_EQ(item->FindAncestorByProduct(kRack, false), nullptr);
        CPort probe;
        // No port has this product or cable length, so the search has to try the parents and
        // cannot end early on a match.
        probe.m_nProductId = 77;
        probe.m_fCableLength = 9;
        EXPECT_EQ(item->FindEquivalentPort(&probe, 0), nullptr);
        EXPECT_EQ(U(item->BuildLabel(LABEL_PARENT_CONTEXT)), "SW (x5)");  // M of the parent
    }
    EXPECT_EQ(x->GetEffectiveGroupId(), 2);  // the last item reached
    EXPECT_EQ(x->GetEffectiveLayerCode(), 0x20u);
    EXPECT_EQ(self->GetEffectiveGroupId(), 3);
    // Merged plug-ins ask their parent for the synced set; a cycle ends there too.
    MakeSyncedSet(y, L"3");
    EXPECT_EQ(x->GetSyncedSetSize(), 3);
    EXPECT_TRUE(x->IsInSyncedSet());
    // Container totals: an item holding itself, two holding each other.
    x->m_nContainerId = 2;
    y->m_nContainerId = 1;
    self->m_nContainerId = 3;
    // The parents are cleared so that the container ids are the only remaining cycle.
    x->m_nParent = y->m_nParent = self->m_nParent = 0;
    // Each switch is counted once, 100 + 100. Counting x again as content of y would give 300 or
    // never end.
    EXPECT_DOUBLE_EQ(x->GetAttributeValue(ATTR_POWER, true), 200);
    EXPECT_DOUBLE_EQ(self->GetAttributeValue(ATTR_POWER, true), 100);
}

// Long chains are walked whole, and a cycle closing far up still ends the walk.
TEST_F(EquipmentAttributesTest, LongParentChainsAndFarCycles) {
    constexpr int kChain = 20;
    std::vector<CEquipment*> chain;
    for (int id = 1; id <= kChain; ++id) {
        CEquipment* item = Add(kSwitch, id);
        // Item 1 is the bottom and item 20 the top, whose parent 0 ends the chain.
        item->m_nParent = id == kChain ? 0 : id + 1;  // each hangs under the next
        item->m_nEquipStatus = -1;
        item->m_nBondType = 0x80;
        item->m_wItemQuantity = 1;
        item->m_nGroupId = id;
        chain.push_back(item);
    }
    CEquipment* first = chain.front();
    CEquipment* last = chain.back();
    last->m_nEquipStatus = 3;
    last->m_wItemQuantity = 2;
    EXPECT_EQ(first->GetEffectiveStatus(), 3);
    EXPECT_EQ(first->GetEffectiveGroupId(), kChain);
    EXPECT_EQ(first->GetQuantityMultiplier(), 2);
    // The search begins at the parent. All items are switches, so starting at the item itself
    // would return chain[0].
    EXPECT_EQ(first->FindAncestorByProduct(kSwitch, false), chain[1]);

    // The top now hangs under the fifth: the walk meets the fifth again and stops.
    last->m_nParent = 5;
    last->m_nEquipStatus = -1;
    EXPECT_EQ(first->GetEffectiveStatus(), 0);
    EXPECT_EQ(first->GetEffectiveGroupId(), kChain);  // the last item reached before the cycle
    // The 2 sits on item 20, inside the cycle from 5 to 20. Going round once more would double the
    // result to 4.
    EXPECT_EQ(first->GetQuantityMultiplier(), 2);
    EXPECT_EQ(first->FindAncestorByProduct(kRack, false), nullptr);
}

// Shows how an item's own quantity, its parent's multiplier and a synced set combine, and which
// fields make an item a patterned copy.
TEST_F(EquipmentAttributesTest, MultiplierSyncedSetAndPatternMaster) {
    CEquipment* top = Add(kSwitch, 1);
    SetValue(top, SYSPROP_QUANTITY_MULTIPLIER, L"3");
    CEquipment* card = Plug(top, kPlugin, 2);
    EXPECT_EQ(top->GetQuantityMultiplier(), 3);
    EXPECT_EQ(card->GetQuantityMultiplier(), 3);
    card->m_wItemQuantity = 2;
    // The card's own quantity times the multiplier of its parent: 2 x 3 = 6.
    EXPECT_EQ(card->GetQuantityMultiplier(), 6);
    EXPECT_EQ(card->GetQuantityMultiplier(top), 6);
    card->m_nParent = 99;
    EXPECT_EQ(card->GetQuantityMultiplier(), 2);  // no parent found: 1
    // A parent passed in by the caller is used as it is, even while the stored parent id leads
    // nowhere.
    EXPECT_EQ(card->GetQuantityMultiplier(top), 6);
    card->m_nParent = 1;
    SetValue(top, SYSPROP_QUANTITY_MULTIPLIER, L"0");
    // A multiplier of 0 counts as 1, so the item does not vanish from sums.
    EXPECT_EQ(top->GetQuantityMultiplier(), 1);
    // A synced set counts its members one by one.
    MakeSyncedSet(top, L"4");
    EXPECT_EQ(top->GetQuantityMultiplier(), 1);
    EXPECT_EQ(top->GetSyncedSetSize(), 4);
    EXPECT_EQ(card->GetSyncedSetSize(), 4);
    EXPECT_TRUE(card->IsInSyncedSet());
    CEquipment* endpoint = Add(PRODUCTID_PATH_ENDPOINT, -1);
    EXPECT_EQ(endpoint->GetSyncedSetSize(), 1);
    EXPECT_FALSE(endpoint->IsInSyncedSet());
    // Pattern master.
    CEquipment* copy = Add(kSwitch, 5);
    EXPECT_EQ(copy->GetPatternMaster(), copy);
    copy->m_nPatternAfterId = 1;
    EXPECT_EQ(copy->GetPatternMaster(), copy);  // GROUPID is not -1
    copy->m_nGroupId = -1;
    EXPECT_TRUE(copy->IsPatternedCopy());
    EXPECT_EQ(copy->GetPatternMaster(), top);
    copy->m_nPatternAfterId = 5;
    // A copy that names itself as its pattern gets itself back, which ends the lookup.
    EXPECT_EQ(copy->GetPatternMaster(), copy);
    endpoint->m_nPatternAfterId = 1;
    endpoint->m_nGroupId = -1;
    // Both fields are set as on a real copy, yet a path endpoint is not treated as one.
    EXPECT_FALSE(endpoint->IsPatternedCopy());
}

// The tree is 1 with the plug-ins 4 and 2, and 9 inside 4. Ids and insertion order differ on
// purpose, so that a search by order and a search by id give different items.
TEST_F(EquipmentAttributesTest, HierarchyLookups) {
    CEquipment* top = Add(kSwitch, 1);
    CEquipment* card = Plug(top, kPlugin, 4);
    CEquipment* sub = Plug(card, kPlugin, 9);
    CEquipment* second = Plug(top, kPlugin, 2);
    EXPECT_EQ(top->FindDescendantById(9, false, false), sub);
    EXPECT_EQ(top->FindDescendantById(1, false, false), top);
    EXPECT_EQ(top->FindDescendantById(0, true, false), nullptr);
    // The third argument makes the number a product id. Three plug-ins match, and the first one
    // plugged in is returned.
    EXPECT_EQ(top->FindDescendantById(kPlugin, false, true), card);
    EXPECT_EQ(m_set->FindEquipmentById(9, true), sub);
    EXPECT_EQ(m_set->FindEquipmentById(9, false), nullptr);
    EXPECT_EQ(top->CountDescendants(true), 3);
    EXPECT_EQ(top->CountDescendants(false), 1);
    EXPECT_EQ(top->GetMinEquipmentId(), 1);
    EXPECT_EQ(top->GetMaxEquipmentId(), 9);
    // FindPlugin takes a product, then an equipment id, then a port number, with 0 for an id or
    // port that does not matter.
    EXPECT_EQ(top->FindPlugin(kPlugin, 2, 0), second);
    EXPECT_EQ(top->FindPlugin(kPlugin, 3, 0), nullptr);
    top->m_ports[0]->m_pPlugin = card;
    EXPECT_EQ(top->FindPlugin(kPlugin, 0, 1), card);
    EXPECT_EQ(top->FindPlugin(kRack, 0, 1), nullptr);
    top->m_ports[0]->m_pPlugin = nullptr;
    EXPECT_EQ(sub->FindAncestorByProduct(kSwitch, false), top);
    // The true limits the search to the direct parent. That is the card, so the switch above it is
    // not found.
    EXPECT_EQ(sub->FindAncestorByProduct(kSwitch, true), nullptr);
    EXPECT_EQ(sub->FindAncestorByProduct(kPlugin, true), card);
    EXPECT_TRUE(card->IsMergedPlugin());
    EXPECT_FALSE(card->IsStandalonePlugin());
    Model(kPlugin)->m_dwProdFlag |= PRODFLAG_STANDALONE_PLUGIN;
    EXPECT_TRUE(card->IsStandalonePlugin());
    EXPECT_FALSE(top->IsMergedPlugin());
    // A synced-set member falls back to the design search.
    CEquipment* other = Add(kSwitch, 30);
    SetCode(top, SYSPROP_CREATE_SYNCED_SET, L"1");
    SetValue(top, SYSPROP_QUANTITY_MULTIPLIER, L"2");
    // Item 30 is not below top. It is found because top is now in a synced set and the second
    // argument allows the wider search; without that argument the result is null.
    EXPECT_EQ(top->FindDescendantById(30, true, false), other);
    EXPECT_EQ(top->FindDescendantById(30, false, false), nullptr);
}

TEST_F(EquipmentAttributesTest, DetachFromParentAndContainer) {
    CEquipment* top = Add(kSwitch, 1);
    CEquipment* card = Plug(top, kPlugin, 2);
    // The plug-in has to start out with the deferred status, or the checks after detaching would
    // prove nothing.
    ASSERT_EQ(U(card->GetPropertyText(SYSPROP_STATUS, true)), "-1");
    ASSERT_EQ(card->m_nEquipStatus, -1);
    card->DetachFromParent();
    EXPECT_EQ(card->m_nParent, 0);
    // Now top-level: its own status, not the parent's, at once.
    EXPECT_EQ(card->m_nEquipStatus, 0);
    EXPECT_EQ(card->GetEffectiveStatus(), 0);
    const CProperty* status = card->FindProperty(SYSPROP_STATUS);
    EXPECT_EQ(U(status->m_strCode), "0");
    EXPECT_EQ(U(status->m_strValue), "Proposed");
    EXPECT_EQ(U(status->m_strCodeDef), "0");
    const CProperty* multiplier = card->FindProperty(SYSPROP_QUANTITY_MULTIPLIER);
    EXPECT_EQ(U(multiplier->m_strValue), "1");
    // The read-only flag and the tooltip set while the item had a parent go as well, so its flags
    // match the model's defaults again.
    EXPECT_EQ(multiplier->m_dwPropFlagsCur, Model(kPlugin)->FindProperty(SYSPROP_QUANTITY_MULTIPLIER)->m_dwPropFlagsDef);
    EXPECT_EQ(U(multiplier->m_strTooltip), "");

    CEquipment* rack = Add(kRack, 5);
    top->SetContainer(rack, 2);
    EXPECT_EQ(top->m_nContainerId, 5);
    EXPECT_EQ(top->m_nMounting, 2);
    EXPECT_EQ(U(top->GetPropertyText(SYSPROP_MOUNTING, true)), "2");
    top->SetContainer(nullptr, 4);
    EXPECT_EQ(top->m_nContainerId, 0);
}

TEST_F(EquipmentAttributesTest, PassThrough) {
    CEquipment* endpoint = Add(PRODUCTID_PATH_ENDPOINT, -1);
    SetValue(endpoint, SYSPROP_PATH_ID, L"12");
    auto* path = new CPath;
    path->m_nPathId = 12;
    m_doc->m_paths.Add(path);
    // Carrying a path id is not enough to pass through. The path must exist, have the length flag,
    // and the caller must pass true.
    EXPECT_TRUE(endpoint->CarriesPathId());
    EXPECT_FALSE(endpoint->IsPassThrough(true));
    path->m_nFlags = PATHFLAG_COUNTS_IN_LENGTH;
    EXPECT_TRUE(endpoint->IsPassThrough(true));
    EXPECT_FALSE(endpoint->IsPassThrough(false));
    SetValue(endpoint, SYSPROP_PATH_ID, L"13");
    EXPECT_FALSE(endpoint->IsPassThrough(true));

    CEquipment* user = Add(PRODUCTID_USER_ITEM, 2);
    EXPECT_FALSE(user->IsPassThrough());
    SetCode(user, 60, L"1");
    EXPECT_TRUE(user->IsPassThrough());
    CEquipment* item = Add(kSwitch, 3);
    EXPECT_FALSE(item->IsPassThrough());
    Model(kSwitch)->m_dwProdFlag |= PRODFLAG_PASS_THROUGH;
    EXPECT_TRUE(item->IsPassThrough());
}

TEST_F(EquipmentAttributesTest, UpdateViewRects) {
    CEquipment* rack = Add(kRack, 1);
    // A rack at one third in the block view, full size in the rack view.
    EXPECT_EQ(rack->m_rcBlockView, CRect(100, 100, 147, 257));
    EXPECT_EQ(rack->m_rcRackView, CRect(100, 100, 242, 572));
    EXPECT_EQ(rack->m_rcWirelessView, CRect(100, 100, 147, 257));
    rack->m_dwEquipFlags |= EQUIPFLAG_FULL_SIZE_RACK;
    rack->m_rcBlockView.OffsetRect(10, 20);
    rack->UpdateViewRects();
    // The corner moved to (110, 120) is kept and the full size added: 110 + 142 = 252 and 120 +
    // 472 = 592.
    EXPECT_EQ(rack->m_rcBlockView, CRect(110, 120, 252, 592));
    // Catalog sizes out of range are clamped.
    rack->m_fWidth = 1e300;
    rack->m_fHeight = -1e300;
    rack->UpdateViewRects();
    // The width is cut to the int range, and adding the left edge 110 must not overflow, so the
    // right edge stops at INT_MAX. The negative height has room for the top edge: INT_MIN + 120.
    EXPECT_EQ(rack->m_rcBlockView.right, INT_MAX);
    EXPECT_EQ(rack->m_rcBlockView.bottom, INT_MIN + 120);

    // The image's size, for the rack view only when the item draws its image.
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(30, 20, 1, 32, nullptr));
    CEquipment* item = Add(kSwitch, 2);
    item->m_pSelectedImage = &bitmap;
    item->UpdateViewRects();
    EXPECT_EQ(item->m_rcBlockView, CRect(100, 100, 130, 120));
    // Here the catalog size counts, not the image: a width of 0.44 gives 104.
    EXPECT_EQ(item->m_rcRackView, CRect(100, 100, 204, 112));
    item->m_dwEquipFlags |= EQUIPFLAG_DRAW_IMAGE;
    item->UpdateViewRects();
    EXPECT_EQ(item->m_rcRackView, CRect(100, 100, 130, 120));
    // The bitmap is local to this test while the item belongs to the fixture's set, so the pointer
    // must not outlast it. It also brings back the 104 x 12 size that the wireless check below
    // expects.
    item->m_pSelectedImage = nullptr;

    CEquipment* user = Add(PRODUCTID_USER_ITEM, 3);
    user->m_fWidth = 0.5;
    user->m_fHeight = 0.25;
    user->m_pSelectedImage = &bitmap;
    SetCode(user, 53, L"1");
    user->UpdateViewRects();
    // Code 1 in property 53 puts the item's own size before its image: 0.5 gives 118 and 0.25
    // gives 59.
    EXPECT_EQ(user->m_rcBlockView, CRect(100, 100, 218, 159));
    user->m_pSelectedImage = nullptr;

    // A non-access-point's wireless rectangle is the block view's size; the marker is cleared.
    item->m_bMarkerSet = 1;
    item->m_rcWirelessView = CRect(5, 6, 7, 8);
    item->UpdateViewRects();
    EXPECT_EQ(item->m_rcWirelessView, CRect(5, 6, 109, 18));
    EXPECT_EQ(item->m_bMarkerSet, 0);
}

TEST_F(EquipmentAttributesTest, WirelessMarkerOfAccessPoints) {
    CEquipment* ap = Add(kAccessPoint, 1);
    ASSERT_TRUE(ap->IsAccessPoint());
    EXPECT_EQ(ap->m_rcWirelessView, CRect(100, 100, 147, 124));  // no radios yet
    ap->m_radios.Add(new CRadioData(ap, 1, 1));
    ap->m_dwEquipFlags2 |= EQUIPFLAG2_FIXED_MARKER;
    ap->UpdateViewRects();
    EXPECT_EQ(ap->m_rcWirelessView, CRect(100, 100, 112, 112));
    EXPECT_EQ(ap->m_bMarkerSet, 1);
    // Later runs keep the centre.
    ap->m_rcWirelessView.OffsetRect(50, 50);
    m_site->m_dwHmFlags = 0x80000;
    ap->m_dwEquipFlags2 = 0;
    ap->UpdateViewRects();
    EXPECT_EQ(ap->m_rcWirelessView, CRect(149, 149, 163, 163));
    m_site->m_dwHmFlags = 0;
    ap->UpdateViewRects();
    EXPECT_EQ(ap->m_rcWirelessView, CRect(143, 143, 169, 169));  // one 2.4 GHz radio shown: 5 + 8
}

}  // namespace

namespace {

// Property numbers are read with '.' whatever the user's locale.
TEST_F(EquipmentAttributesTest, NumbersInPropertyTextsIgnoreTheLocale) {
    testsupport::NumericLocaleGuard locale("de_DE.UTF-8");
    // The German locale may not be installed on the machine, and then the test is skipped rather
    // than failed.
    SKIP_UNLESS_LOCALE(locale);
    CEquipment* item = Add(PRODUCTID_USER_ITEM, 1);
    SetValue(item, 6, L"12.5");
    EXPECT_EQ(U(item->FormatAttributeValue(ATTR_POWER, 0)), "12.5");
    SetValue(item, SYSPROP_QUANTITY_MULTIPLIER, L"3,5");
    // Reading stops at the comma, so "3,5" gives 3. With the locale's rules it would be read as
    // three and a half.
    EXPECT_EQ(item->GetQuantityMultiplier(), 3);
}

}  // namespace
