// The steps of one run on fixture products: special properties, mounting and
// geometry, option masks, availability, plug-ins, unit conversion, and the
// entry points CommitChange and ApplyPropertyChange.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PipelineFixture.h"
#include "catalog/CatalogItem.h"
#include "control/HalcyrinCtrl.h"
#include "ui/SiteDesignView.h"

using namespace pipelinetest;

namespace {

// Product 517 brings no rules, so what a test sees on such an item comes from the fixed steps of
// the run or from what the test installs itself.
constexpr int32_t kBare = kNotForSale;

class PipelineStepsTest : public PipelineFixture {};

// One changed property and the three item fields expected afterwards. Both value and code are
// written to the property, because the steps differ in which one they read: the id number comes
// from the value, the status and label settings from the code.
struct SpecialCase {
    int32_t product;
    int32_t property;
    const wchar_t* value;
    const wchar_t* code;
    int32_t labelNumber;     // expected LABELNUMBER
    int32_t status;          // expected EQUIPSTATUS
    uint32_t equipFlags;     // expected EQUIPFLAGS
};

TEST_F(PipelineStepsTest, ChangedSpecialPropertiesGoIntoTheFields) {
    // The start value is 0x7FC00000. Label option clears 0x0CC00000 and puts in its code 4194304
    // (0x400000), giving 0x73400000. Label location clears 0x70000000 and puts in 268435456
    // (0x10000000), giving 0x1FC00000. Starting with the bits set shows that a new choice replaces
    // the old bits and is not merely ORed in.
    constexpr uint32_t kStart = 0x7CC00000u | 0x3000000u;  // label bits all set, add-on declines
    const SpecialCase cases[] = {
        {kBare, SYSPROP_ID_NUMBER, L"-5", L"", -1, 0, kStart},
        {kBare, SYSPROP_ID_NUMBER, L"0", L"", 0, 0, kStart},
        {kBare, SYSPROP_ID_NUMBER, L"12", L"", 12, 0, kStart},
        {kBare, SYSPROP_STATUS, L"", L"3", 7, 3, kStart},
        {kBare, SYSPROP_LABEL_OPTION, L"", L"4194304", 7, 0, (kStart & 0xF33FFFFFu) | 0x400000u},
        {kBare, SYSPROP_LABEL_LOCATION, L"", L"268435456", 7, 0, (kStart & 0x8FFFFFFFu) | 0x10000000u},
        {13, SYSPROP_LABEL_OPTION, L"", L"4194304", 7, 0, kStart},
        {13, SYSPROP_LABEL_LOCATION, L"", L"268435456", 7, 0, kStart},
    };
    int32_t id = 1;
    for (const SpecialCase& c : cases) {
        // Items of product 13 get a negative id. The counter still advances once per case, so no
        // two items in the shared design set have the same id.
        CEquipment* item = Add(c.product, c.product == 13 ? -id : id);
        ++id;
        // The label number starts at 7, so a 7 in the table means the step left the field alone,
        // while -1, 0 and 12 are written results. The value -5 ends up as -1, and 0 stays 0.
        item->m_nLabelNumber = 7;
        item->m_nEquipStatus = 0;
        item->m_dwEquipFlags = kStart;
        // The path endpoint has no label properties: the change names the id alone.
        CProperty loose;
        loose.m_nPropertyId = c.property;
        CProperty* changed = item->FindProperty(c.property);
        if (changed == nullptr) changed = &loose;
        changed->m_strValue = c.value;
        changed->m_strCode = c.code;
        m_set->ValidateEquipment(item, changed, 0);
        SCOPED_TRACE(testing::Message() << "product " << c.product << " property " << c.property);
        EXPECT_EQ(item->m_nLabelNumber, c.labelNumber);
        EXPECT_EQ(item->m_nEquipStatus, c.status);
        EXPECT_EQ(item->m_dwEquipFlags, c.equipFlags);
    }
}

// The item's field still says racked while the property's code already says 4. The run needs that
// difference to notice that the item leaves its rack, so a test must change the property and leave
// m_nMounting to the run. The positions start non-zero to make the reset visible.
TEST_F(PipelineStepsTest, LeavingTheRackZeroesThePositionAndRevalidatesFully) {
    CEquipment* rack = Add(kRackModel, 1);
    CEquipment* item = Add(kBare, 2);
    item->m_nContainerId = rack->m_nEquipmentId;
    item->m_nMounting = MOUNTING_RACKED_EDGE;
    item->m_fSvPositionX = 1.5;
    item->m_fSvPositionY = 0.5;
    CProperty* mounting = Prop(item, SYSPROP_MOUNTING);
    mounting->m_strCode = L"4";

    m_set->ApplyPropertyChange(item, mounting, nullptr, VALIDATE_STOP_ON_FAILURE);
    EXPECT_EQ(item->m_nMounting, MOUNTING_DESKTOP);
    EXPECT_EQ(item->m_fSvPositionX, 0.0);
    EXPECT_EQ(item->m_fSvPositionY, 0.0);
    EXPECT_EQ(item->m_nContainerId, 0);
    EXPECT_EQ(Text(mounting->m_strCode), "4");
    // The full re-validation asked from inside the run is one more run.
    EXPECT_EQ(item->m_nRuleRunCount, 2);
    EXPECT_EQ(item->m_nRuleDepth, 0);
}

// The new left edge is the scroll position plus 236, so 400 gives 636. The rectangle is moved and
// not resized: its width stays 110 - 10 = 100 and its top stays 20.
TEST_F(PipelineStepsTest, UnmountedItemMovesToTheViewsScrollPosition) {
    CSiteDesignView view;
    view.m_nScrollPosX = 400;
    m_site->m_pDesignView = &view;
    CEquipment* item = Add(kBare, 1);
    item->m_nMounting = MOUNTING_UNKNOWN;
    item->m_rcRackView = CRect(10, 20, 110, 70);
    CProperty* mounting = Prop(item, SYSPROP_MOUNTING);
    mounting->m_strCode = L"4";

    m_set->ValidateEquipment(item, mounting, VALIDATE_STOP_ON_FAILURE);
    // The view is a local object and the site outlives it, so the pointer is taken back before the
    // view goes out of scope.
    m_site->m_pDesignView = nullptr;
    EXPECT_EQ(item->m_rcRackView.left, 400 + 236);
    EXPECT_EQ(item->m_rcRackView.Width(), 100);
    EXPECT_EQ(item->m_rcRackView.top, 20);
    EXPECT_EQ(item->m_nMounting, MOUNTING_DESKTOP);
    EXPECT_EQ(item->m_nRuleRunCount, 1);  // nothing was racked: no re-validation
}

// A member is re-checked when two things hold: it sits in the changed rack, and its product
// carries the flag for it. The item "plain" lacks the flag and "elsewhere" lacks the container, so
// each one shows that a single condition is not enough.
TEST_F(PipelineStepsTest, RackChangeRechecksTheMembersThatAskForIt) {
    CEquipment* rack = Add(kRackModel, 1);
    CEquipment* asks = Add(kRackMember, 2);
    CEquipment* plain = Add(kBare, 3);
    CEquipment* elsewhere = Add(kRackMember, 4);
    asks->m_nContainerId = plain->m_nContainerId = rack->m_nEquipmentId;
    m_set->ApplyPropertyChange(rack, Prop(rack, 5), nullptr, VALIDATE_STOP_ON_FAILURE);
    EXPECT_EQ(rack->m_nRuleRunCount, 1);
    EXPECT_EQ(asks->m_nRuleRunCount, 1);
    EXPECT_EQ(plain->m_nRuleRunCount, 0);
    EXPECT_EQ(elsewhere->m_nRuleRunCount, 0);
    // A failed change checks no member.
    m_set->m_propertyToObject = [&](CEquipment* e, uint32_t) { return e == rack ? -1 : 0; };
    // The count of 1 is left from the first, successful change. The rack's run now ends with -1,
    // and the members are not visited after that.
    EXPECT_EQ(m_set->ApplyPropertyChange(rack, Prop(rack, 5), nullptr, VALIDATE_STOP_ON_FAILURE), -1);
    EXPECT_EQ(asks->m_nRuleRunCount, 1);
}

TEST_F(PipelineStepsTest, ReorderRequestPutsPropertiesInTheModelsOrder) {
    CEquipment* item = Add(kPlain, 1);
    auto ids = [&] {
        std::vector<int32_t> out;
        for (const CProperty* p : item->m_properties) out.push_back(p->m_nPropertyId);
        return out;
    };
    const std::vector<int32_t> modelOrder = ids();
    // DetachAll hands over the pointers without destroying the properties, so the same objects can
    // go back in reverse order. Emptying the array in a way that deletes them would leave dangling
    // pointers here.
    std::vector<CProperty*> reversed = item->m_properties.DetachAll();
    std::reverse(reversed.begin(), reversed.end());
    for (CProperty* p : reversed) item->m_properties.Add(p);
    auto* extra = new CProperty();  // a property the model does not list
    extra->m_nPropertyId = 99;
    item->m_properties.Add(extra);
    // This bit is the request to reorder. The run clears it once the order is restored, so a later
    // run does not sort again unless it is asked to. Properties the model does not list go behind
    // the listed ones.
    item->m_dwEquipFlags2 |= 0x100;

    m_set->ValidateEquipment(item, nullptr, 0);
    std::vector<int32_t> expected = modelOrder;
    expected.push_back(99);
    EXPECT_EQ(ids(), expected);
    EXPECT_EQ(item->m_dwEquipFlags2 & 0x100, 0u);
}

// The mask text is read as a number with an optional hex prefix, so "0x10" and "16" act alike.
// Option 2 has filter 0x20, and 0x20 & 0x10 is 0, so it is excluded and the target loses its code.
// A zero mask means no restriction: nothing is excluded, the code stays "2" and the source's
// maximum becomes -1.
TEST_F(PipelineStepsTest, MaskSourceNarrowsItsTarget) {
    struct MaskCase {
        const wchar_t* mask;
        double valueMax;
        std::vector<int32_t> excluded;
        const char* targetCode;
    };
    const MaskCase cases[] = {
        {L"0x10", 0.0, {2}, ""},       // option 2 (0x20) goes, and it was the current one
        {L"16", 0.0, {2}, ""},
        {L"0", -1.0, {}, "2"},
    };
    int32_t id = 1;
    for (const MaskCase& c : cases) {
        // Each mask gets a fresh item, so exclusions and a cleared code from one case cannot carry
        // over to the next.
        CEquipment* item = Add(kMasks, id++);
        Prop(item, 20)->m_strValue = c.mask;
        m_set->ValidateEquipment(item, nullptr, 0);
        SCOPED_TRACE(Text(c.mask));
        EXPECT_EQ(Prop(item, 20)->m_fValueMax, c.valueMax);
        CProperty* target = Prop(item, 21);
        std::vector<int32_t> excluded;
        for (const CPropertyOption* option : target->m_options)
            if (option->m_bExcluded) excluded.push_back(option->m_nOptionId);
        EXPECT_EQ(excluded, c.excluded);
        EXPECT_EQ(Text(target->m_strCode), c.targetCode);
    }
}

TEST_F(PipelineStepsTest, AvailabilityTexts) {
    // Builds a catalog node that ties a verdict to a product through its link id. The flags decide
    // which availability text the items of that product get.
    auto node = [](int32_t product, int32_t flags) {
        auto* n = new CCatalogItem();
        n->m_nType = CATALOGITEM_PRODUCT;
        n->m_nLinkId = product;
        n->m_nFlags = flags;
        return n;
    };
    CEquipment* restricted = Add(kRestricted, 1);
    CEquipment* available = Add(kBare, 6);
    // This item has to be validated before the catalog node is added. It shares its product with
    // the items below, and the node's verdict would give it a text as well.
    m_set->ValidateEquipment(available, nullptr, 0);
    EXPECT_TRUE(available->m_strRuleMessage.IsEmpty());
    CEquipment* byStatus = Add(kBare, 2);
    byStatus->m_nPartStatus = 1;
    m_store->m_catalogRoots.Add(node(kBare, CATALOGFLAG_NOT_FOR_SALE));
    CEquipment* byVerdict = Add(kBare, 3);
    CEquipment* parent = Add(kBare, 4);
    // This product has the same PARTSTATUS 16 as the restricted one. As a standalone plug-in it
    // still gets no text, and therefore counts as complete further down.
    CEquipment* standalone = Plug(parent, kStandalone, 5);
    ASSERT_TRUE(standalone->IsStandalonePlugin());

    for (CEquipment* e : {restricted, byStatus, byVerdict, standalone}) m_set->ValidateEquipment(e, nullptr, 0);
    EXPECT_EQ(Text(restricted->m_strRuleMessage), "Product is restricted access only!");
    EXPECT_EQ(Text(byStatus->m_strRuleMessage), "Product is not available for sale!");
    EXPECT_EQ(Text(byVerdict->m_strRuleMessage), "Product is not available for sale!");
    EXPECT_TRUE(standalone->m_strRuleMessage.IsEmpty());

    // The text makes the configuration incomplete.
    EXPECT_FALSE(restricted->IsConfigurationComplete(false, 0, false));
    EXPECT_TRUE(standalone->IsConfigurationComplete(false, 0, false));

    // The store's verdict 1 gives the restricted text.
    m_store->m_catalogRoots.RemoveAll();
    // The old node is removed first so that one verdict stands for the product. Validating the
    // same item again replaces its earlier text, which shows that the message is worked out anew
    // on each run.
    m_store->m_catalogRoots.Add(node(kBare, CATALOGFLAG_RESTRICTED));
    m_set->ValidateEquipment(byVerdict, nullptr, 0);
    EXPECT_EQ(Text(byVerdict->m_strRuleMessage), "Product is restricted access only!");
    m_store->m_catalogRoots.RemoveAll();
}

TEST_F(PipelineStepsTest, ItemWithAPluginReportsAChangeAndKeepsIt) {
    CEquipment* item = Add(kBare, 1);
    // A child-object rule keeps the plug-in; it holds for this item only.
    testsupport::AddChildObjectRule(*item->m_pModel, kBare, L"$PROP5$=\"keep\"");
    // The rule's condition reads this value during the run, so it must be set before validating.
    // The plug-in then stays and its pending-removal mark is cleared. The result 1 comes from the
    // item having a plug-in, even though the set of plug-ins is the same as before.
    Prop(item, 5)->m_strValue = L"keep";
    CEquipment* plugin = Plug(item, kBare, 2);
    EXPECT_EQ(m_set->ValidateEquipment(item, nullptr, VALIDATE_STOP_ON_FAILURE), 1);
    ASSERT_EQ(item->m_plugins.GetSize(), 1);
    EXPECT_EQ(item->m_plugins[0], plugin);
    EXPECT_EQ(plugin->m_bPendingRemoval, 0);
    // Without plug-ins nothing changed.
    CEquipment* lone = Add(kBare, 3);
    EXPECT_EQ(m_set->ValidateEquipment(lone, nullptr, VALIDATE_STOP_ON_FAILURE), 0);
}

// The units code names the unit to convert to, and the number is taken to be in the other one.
// Which properties are dimensions or weights depends on the product: 5 and 8 convert for product
// 10 but not for product 9.
struct UnitCase {
    int32_t product;
    const wchar_t* units;  // CODE of property 55
    int32_t property;
    const wchar_t* before;
    const char* after;
};

TEST_F(PipelineStepsTest, UserItemUnitsConvert) {
    // Results are rounded to two decimals, so converting there and back is not exact: 10 lb is
    // 4.536 kg and becomes 4.54, and 4.54 kg is 10.009 lb and becomes 10.01.
    const UnitCase cases[] = {
        {9, L"2", 51, L"10", "4.54"},   // lb -> kg
        {9, L"2", 52, L"2.5", "1.13"},
        {9, L"2", 3, L"10", "25.4"},    // in -> cm
        {9, L"2", 4, L"1", "2.54"},
        {9, L"2", 49, L"3", "7.62"},
        {9, L"2", 5, L"10", "10"},      // not a dimension of product 9
        {9, L"2", 8, L"10", "10"},
        {9, L"2", 3, L"0", "0"},        // zero is not rewritten
        {9, L"1", 3, L"25.4", "10"},    // cm -> in
        {9, L"1", 51, L"4.54", "10.01"},
        {10, L"2", 5, L"10", "25.4"},
        {10, L"2", 8, L"2", "5.08"},
    };
    int32_t id = 1;
    for (const UnitCase& c : cases) {
        CEquipment* item = Add(c.product, id++);
        Prop(item, 55)->m_strCode = c.units;
        CProperty* property = Prop(item, c.property);
        property->m_strValue = c.before;
        // The code is a marker. Where the value must stay as it was, the check below also requires
        // this text to survive, so a skipped property is left alone in both fields.
        property->m_strCode = L"keep";
        m_set->ConvertItemUnits(item);
        SCOPED_TRACE(testing::Message() << c.product << "/" << Text(c.units) << " property " << c.property);
        EXPECT_EQ(Text(property->m_strValue), c.after);
        if (std::string(c.after) == Text(c.before)) {
            EXPECT_EQ(Text(property->m_strCode), "keep");
        }
    }
}

// Both checks use one item, so their order matters: the direct call must leave 10 in place for the
// new-item run to convert. The result 25.4 also shows a single conversion, since a second one
// would give about 64.52.
TEST_F(PipelineStepsTest, KindTwoEnvironmentRunsConvertMetricUserItems) {
    CEquipment* item = Add(9, 1);
    Prop(item, 55)->m_strCode = L"2";
    Prop(item, 3)->m_strValue = L"10";
    m_set->ApplyEnvironmentRules(item, false, false);
    EXPECT_EQ(Text(Prop(item, 3)->m_strValue), "10");
    m_set->ValidateEquipment(item, nullptr, VALIDATE_NEW_ITEM);
    EXPECT_EQ(Text(Prop(item, 3)->m_strValue), "25.4");
}

// No flag is passed here, so the conversion is triggered by property 55 being the changed one.
TEST_F(PipelineStepsTest, ChangingTheUnitsPropertyConvertsThroughTheRun) {
    CEquipment* item = Add(9, 1);
    CProperty* units = Prop(item, 55);
    units->m_strCode = L"2";
    Prop(item, 3)->m_strValue = L"10";
    m_set->ValidateEquipment(item, units, 0);
    EXPECT_EQ(Text(Prop(item, 3)->m_strValue), "25.4");
}

// The tree (10, 11) with branches '|$1$|$5$6$|' and '|$2$|$A$|' and the rule
// '$PROP10$=$OPT2$' -> '($PROP11$=$LOCK$$OPT5$)', on an item added as the
// user interface adds one.
class TreeProductTest : public PipelineStepsTest {
protected:
    CEquipment* AddValidated() {
        // EXPECT is used because gtest's ASSERT macros return without a value and so cannot be
        // used in a function that returns one. Callers must check for null before they use the
        // item.
        CEquipment* item = m_set->AddEquipmentByProduct(kTreeProduct, 1, nullptr, 0, 0, 0, 0, 0, CString());
        EXPECT_NE(item, nullptr);
        return item;
    }
    int Commit(CEquipment* item, const wchar_t* rootCode) {
        CProperty* root = Prop(item, 10);
        // The root takes its new code before the commit, because the rules and the tree read the
        // stored value during the run. The commit's result is passed on: 1 when the run changed
        // something, otherwise 0.
        root->SetValue(rootCode, true);
        return m_set->CommitChange(COMMIT_APPLY_PROPERTY, L"change", item, root, nullptr);
    }
    // An option can be chosen only if it is enabled and not excluded. Both flags are checked,
    // since either one alone takes the option away.
    static std::vector<int32_t> Takeable(CProperty* property) {
        std::vector<int32_t> ids;
        for (const CPropertyOption* option : property->m_options)
            if (option->m_bEnabled && !option->m_bExcluded) ids.push_back(option->m_nOptionId);
        return ids;
    }
};

TEST_F(TreeProductTest, RootTwoLocksTheDependentAtFive) {
    CEquipment* item = AddValidated();
    ASSERT_NE(item, nullptr);
    // The dependent starts at 6, which branch 2 would allow, so ending at 5 can only come from the
    // lock. The lock sets the value and the read-only flag but does not narrow the options: 5, 6
    // and 7 all stay takeable.
    Prop(item, 11)->SetValue(L"6", true);
    EXPECT_EQ(Commit(item, L"2"), 1);
    CProperty* dependent = Prop(item, 11);
    EXPECT_EQ(Text(dependent->m_strCode), "5");
    EXPECT_EQ(Text(dependent->m_strValue), "Five");
    EXPECT_NE(dependent->m_dwPropFlagsCur & PROPFLAG_READONLY, 0u);
    EXPECT_EQ(Takeable(dependent), (std::vector<int32_t>{5, 6, 7}));
}

TEST_F(TreeProductTest, RootOneAllowsFiveAndSix) {
    CEquipment* item = AddValidated();
    ASSERT_NE(item, nullptr);
    // Branch 1 lists 5 and 6, so option 7 drops out. The selected option 5 is in the branch, so
    // there is no loss to report and the result is 0.
    EXPECT_EQ(Commit(item, L"1"), 0);
    CProperty* dependent = Prop(item, 11);
    EXPECT_EQ(Takeable(dependent), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(Text(dependent->m_strCode), "5");
    EXPECT_EQ(dependent->m_dwPropFlagsCur & PROPFLAG_READONLY, 0u);
}

TEST_F(TreeProductTest, RootThreeLeavesNoOptionAndReportsTheLoss) {
    CEquipment* item = AddValidated();
    ASSERT_NE(item, nullptr);
    // Neither branch names root option 3, so the dependent has nothing left to choose. Its code is
    // emptied, and that loss makes the result 1.
    EXPECT_EQ(Commit(item, L"3"), 1);
    CProperty* dependent = Prop(item, 11);
    EXPECT_TRUE(Takeable(dependent).empty());
    EXPECT_TRUE(dependent->m_strCode.IsEmpty());
}

// A control whose view refreshes are counted.
class CCountingCtrl : public CHalcyrinCtrl {
public:
    // Records the flags instead of refreshing, so a test can check both how often a refresh was
    // asked for and with which flags.
    void RefreshViews(uint32_t flags) override { refreshes.push_back(flags); }
    std::vector<uint32_t> refreshes;
};

TEST_F(PipelineStepsTest, CommitFlagsDecideCacheLinesAndRefresh) {
    CCountingCtrl ctrl;
    theApp.m_pCurrentCtrl = &ctrl;
    CEquipment* item = Add(kBare, 1);
    CProperty* property = Prop(item, 5);
    struct CommitCase {
        uint32_t flags;
        bool cacheEmptied;
        bool linesStale;
        bool refreshed;
    };
    // The rows show three separate rules. The cache survives when the change is passed on or the
    // design view flag stands alone. Line items go stale with the stop flag unless the keep flag
    // is also set. The views refresh unless the no-refresh flag is given.
    const CommitCase cases[] = {
        {COMMIT_APPLY_PROPERTY, true, false, true},
        {0x4, true, false, true},
        {0x4 | COMMIT_PASS_ON, false, false, true},
        {COMMIT_APPLY_PROPERTY | COMMIT_STOP_ON_FAILURE, true, true, true},
        {COMMIT_REVALIDATE | COMMIT_FROM_DESIGN_VIEW, true, false, true},
        {COMMIT_DESIGN_CHECKS, true, false, true},
        {COMMIT_DESIGN_CHECKS | COMMIT_STOP_ON_FAILURE, true, true, true},
        {COMMIT_DESIGN_CHECKS | COMMIT_STOP_ON_FAILURE | COMMIT_KEEP_LINE_ITEMS, true, false, true},
        {COMMIT_DESIGN_CHECKS | COMMIT_NO_REFRESH, true, false, false},
        {COMMIT_FROM_DESIGN_VIEW, false, false, true},
    };
    for (const CommitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        // One dummy entry makes the emptying visible. All cases share the site, control, design
        // set and item, so the records are reset here and the run count is compared with its value
        // before the commit.
        m_site->m_expressionCache.assign(1, CExpressionCacheEntry());
        ctrl.refreshes.clear();
        m_set->m_pipelineCalls.clear();
        const int before = item->m_nRuleRunCount;
        const bool validates = (c.flags & (COMMIT_APPLY_PROPERTY | COMMIT_REVALIDATE)) != 0;
        m_set->CommitChange(c.flags, L"change", item, property, nullptr);
        EXPECT_EQ(m_site->m_expressionCache.empty(), c.cacheEmptied);
        EXPECT_EQ(m_set->CountCalls("InvalidateAll"), c.linesStale ? 1 : 0);
        // Comparing whole vectors checks that there was exactly one refresh and that the commit
        // flags reached it unchanged.
        EXPECT_EQ(ctrl.refreshes, c.refreshed ? std::vector<uint32_t>{c.flags} : std::vector<uint32_t>{});
        EXPECT_EQ(item->m_nRuleRunCount, before + (validates ? 1 : 0));
        // The design checks run after a change and on their own.
        EXPECT_EQ(m_set->CountCalls("ConnectionIssues"), validates || (c.flags & COMMIT_DESIGN_CHECKS) ? 1 : 0);
    }
    theApp.m_pCurrentCtrl = nullptr;
}

// A request made while the lock is set is dropped, not queued. After unlocking, the list holds
// just the two steps of the second call, connection issues before consumables.
TEST_F(PipelineStepsTest, DesignChecksWaitWhileLocked) {
    m_set->m_nCheckLock = 1;
    m_set->RunDesignChecks(0, 0, nullptr);
    EXPECT_EQ(m_set->CountCalls("ConnectionIssues"), 0);
    m_set->m_nCheckLock = 0;
    m_set->RunDesignChecks(1, 1, nullptr);
    ASSERT_EQ(m_set->Steps(), (std::vector<std::string>{"ConnectionIssues", "Consumable"}));
    EXPECT_EQ(m_set->m_pipelineCalls[0].arg, 1);
    EXPECT_EQ(m_set->m_pipelineCalls[1].arg, 1);
    EXPECT_EQ(theApp.m_ruleLogic.m_pSite, m_site);
}

// With no item there is nothing to validate and the result is 0. The other record loses bit
// 0x10000000 and keeps the rest, so 0x10000005 becomes 0x5. A null record is accepted too.
TEST_F(PipelineStepsTest, WithoutAnItemTheOtherRecordLosesItsMark) {
    uint32_t other = 0x10000000u | 0x5u;
    EXPECT_EQ(m_set->ApplyPropertyChange(nullptr, nullptr, &other, VALIDATE_STOP_ON_FAILURE), 0);
    EXPECT_EQ(other, 0x5u);
    EXPECT_EQ(m_set->ApplyPropertyChange(nullptr, nullptr, nullptr, VALIDATE_STOP_ON_FAILURE), 0);
}

TEST_F(PipelineStepsTest, SyncedSetQuestionAndWhatItAdds) {
    CEquipment* item = Add(kBare, 1);
    item->SetPropertyById(SYSPROP_CREATE_SYNCED_SET, L"TRUE", L"1");
    Prop(item, SYSPROP_QUANTITY_MULTIPLIER)->m_strValue = L"3";
    ASSERT_TRUE(item->IsInSyncedSet());
    // Returns the flags of the latest propagation, or -1 if there was none, and clears the record
    // so that the next case sees its own call.
    auto aspects = [&] {
        int64_t last = -1;
        for (const auto& call : m_set->m_pipelineCalls)
            if (call.step == "Propagate") last = call.arg;
        m_set->m_pipelineCalls.clear();
        return last;
    };
    testsupport::MessageBoxRecorder boxes;
    boxes.Answer(IDYES);
    m_set->ApplyPropertyChange(item, Prop(item, SYSPROP_STATUS), nullptr, VALIDATE_STOP_ON_FAILURE);
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(Text(box.text), "Apply change to all other members of the synced set?");
    EXPECT_EQ(box.style, uint32_t(MB_YESNO | MB_ICONQUESTION));
    // Answering yes adds a bit that depends on the property: 0x80 for the status, 0x20 for the
    // label option. Answering no does not cancel the change: it is still propagated, but without
    // an extra bit.
    EXPECT_EQ(aspects(), int64_t(VALIDATE_STOP_ON_FAILURE | VALIDATE_ASPECT_PROPERTIES | 0x80));

    boxes.Answer(IDYES);
    m_set->ApplyPropertyChange(item, Prop(item, SYSPROP_LABEL_OPTION), nullptr, VALIDATE_STOP_ON_FAILURE);
    boxes.TakeOne();
    EXPECT_EQ(aspects(), int64_t(VALIDATE_STOP_ON_FAILURE | VALIDATE_ASPECT_PROPERTIES | 0x20));

    boxes.Answer(IDNO);
    m_set->ApplyPropertyChange(item, Prop(item, SYSPROP_MOUNTING), nullptr, VALIDATE_STOP_ON_FAILURE);
    boxes.TakeOne();
    EXPECT_EQ(aspects(), int64_t(VALIDATE_STOP_ON_FAILURE | VALIDATE_ASPECT_PROPERTIES));

    // Label Location does not ask.
    m_set->ApplyPropertyChange(item, Prop(item, SYSPROP_LABEL_LOCATION), nullptr, VALIDATE_STOP_ON_FAILURE);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(aspects(), int64_t(VALIDATE_STOP_ON_FAILURE | VALIDATE_ASPECT_PROPERTIES));

    // In view mode 4 nothing asks.
    CSiteDesignView view;
    view.m_nViewMode = 4;
    m_site->m_pDesignView = &view;
    m_set->ApplyPropertyChange(item, Prop(item, SYSPROP_STATUS), nullptr, VALIDATE_STOP_ON_FAILURE);
    m_site->m_pDesignView = nullptr;
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(PipelineStepsTest, PluginChangesStartTheComboTimerOnce) {
    // The combo box needs a real window, because its timer is a Windows timer. The parent is
    // declared before the control, so it is destroyed after it.
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AFX_WND_CLASS, L"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr));
    CCountingCtrl ctrl;
    ASSERT_TRUE(ctrl.m_pluginCombo.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 100, 100), &parent, 1));
    CEquipment* item = Add(kBare, 1);
    m_set->m_propertyToObject = [](CEquipment* e, uint32_t) {
        e->m_bPluginsChanged = 1;
        return 1;
    };
    // No control: nothing to tell.
    EXPECT_EQ(m_set->ApplyPropertyChange(item, nullptr, nullptr, VALIDATE_STOP_ON_FAILURE), 1);
    // The mark is cleared even though there is no control to tell, so an old change cannot start
    // the timer on a later call.
    EXPECT_EQ(item->m_bPluginsChanged, 0);

    theApp.m_pCurrentCtrl = &ctrl;
    // The 9 is a leftover count with no timer running. Starting the timer resets it to 0, whereas
    // the 4 set later, while the timer runs, must survive.
    ctrl.m_pluginCombo.m_nTimerTicks = 9;
    m_set->ApplyPropertyChange(item, nullptr, nullptr, VALIDATE_STOP_ON_FAILURE);
    EXPECT_EQ(ctrl.m_pluginCombo.m_nTimerId, UINT_PTR(32872));
    EXPECT_EQ(ctrl.m_pluginCombo.m_nTimerTicks, 0);
    // A running animation is left alone.
    ctrl.m_pluginCombo.m_nTimerTicks = 4;
    m_set->ApplyPropertyChange(item, nullptr, nullptr, VALIDATE_STOP_ON_FAILURE);
    EXPECT_EQ(ctrl.m_pluginCombo.m_nTimerTicks, 4);
    theApp.m_pCurrentCtrl = nullptr;
    // The test started a real timer, so it is stopped here before the windows are destroyed.
    ctrl.m_pluginCombo.KillTimer(32872);
}

}  // namespace
