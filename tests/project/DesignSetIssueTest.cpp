// Configuration issues of a design set: the kind-1 entry per item, the kind-2
// shortage per pool, their texts, and what clears them; the line-item
// freshness counter.

#include "DesignSetFixture.h"
#include "foundation/ErrorMsg.h"
#include "pricing/DesignEffort.h"
#include "rules/Consumable.h"

using namespace dstest;

namespace {

// Checks the list of configuration issues a design set keeps, and the counter that marks its line
// items as stale. Calls are qualified with CSiteDesignSet, so they run the base class's code
// directly and not an override in the test design set. An issue is found again by site, item and
// kind, and for shortages also by the pool's ids: setting it adds an entry at the end or updates
// the one there, and clearing takes it out. The site must have an id other than 0 for an issue to
// be kept, so the tests set one first.
class DesignSetIssueTest : public DesignSetFixture {
protected:
    // The item is passed twice, by id as part of the key and as the object the texts come from.
    // Kind 0 is of use only for clearing, where it matches all kinds.
    void Set(CEquipment* item, bool set, int32_t kind = ERRORMSG_INCOMPLETE) {
        m_set->CSiteDesignSet::SetConfigurationIssue(m_site->m_nSiteId, item->m_nEquipmentId, kind, item, set, 0);
    }
};

TEST_F(DesignSetIssueTest, IncompleteItemGetsOneIssueWithTheStatusMessage) {
    m_site->m_nSiteId = 3;
    CEquipment* item = Place(kCard, 7);
    Set(item, true);
    ASSERT_EQ(m_set->m_issues.GetSize(), 1);
    const CErrorMsg* issue = m_set->m_issues[0];
    // The key is the site's id, so the test gives the site an id of its own, 3, that differs from
    // the item's 7.
    EXPECT_EQ(issue->m_nKey, 3);
    EXPECT_EQ(issue->m_nTopLevelId, 0);
    EXPECT_EQ(issue->m_nEquipmentId, 7);
    EXPECT_EQ(issue->m_nKind, ERRORMSG_INCOMPLETE);
    EXPECT_EQ(issue->m_nObjectId, 7);
    EXPECT_EQ(issue->m_nSecondId, 0);
    EXPECT_EQ(issue->m_nSeverity, 1);
    // This text is used while the item has no rule message of its own. Once m_strRuleMessage is
    // filled, setting the issue again replaces the text in the same entry.
    EXPECT_EQ(U(issue->m_strMessage), "One or more required configuration options have not been specified.");
    EXPECT_EQ(U(issue->m_strAdvice), "Please make the appropriate configuration changes to resolve the issue.");
    EXPECT_TRUE(issue->m_strText3.IsEmpty());

    // Set again: still one, now with the item's current message.
    item->m_strRuleMessage = L"Pick a speed";
    Set(item, true);
    ASSERT_EQ(m_set->m_issues.GetSize(), 1);
    EXPECT_EQ(U(m_set->m_issues[0]->m_strMessage), "Pick a speed");

    Set(item, false);
    EXPECT_EQ(m_set->m_issues.GetSize(), 0);
}

TEST_F(DesignSetIssueTest, StandalonePluginIssueNamesItsTopLevelItem) {
    m_site->m_nSiteId = 1;
    CEquipment* chassis = Place(kChassis, 4);
    CEquipment* standalone = Plug(chassis, kStandalone, 5);
    CEquipment* merged = Plug(chassis, kCard, 6);  // stands for itself
    Set(standalone, true);
    Set(merged, true);
    ASSERT_EQ(m_set->m_issues.GetSize(), 2);
    // The stand-alone plug-in keeps its own id 5 in the issue and names its carrier 4 beside it.
    // For the other card the field stays 0, though it sits in the same chassis.
    EXPECT_EQ(m_set->m_issues[0]->m_nTopLevelId, 4);
    EXPECT_EQ(m_set->m_issues[0]->m_nEquipmentId, 5);
    EXPECT_EQ(m_set->m_issues[1]->m_nTopLevelId, 0);
}

TEST_F(DesignSetIssueTest, KindZeroClearsEveryIssueOfThatItemOnly) {
    m_site->m_nSiteId = 1;
    CEquipment* a = Place(kCard, 1);
    CEquipment* b = Place(kCard, 2);
    Set(a, true);
    Set(b, true);
    // A shortage entry of the same item, as the consumable rules will make.
    auto* shortage = new CErrorMsg;
    shortage->m_nKey = 1;
    shortage->m_nEquipmentId = 1;
    shortage->m_nKind = ERRORMSG_SHORTAGE;
    m_set->m_issues.Add(shortage);
    // Three entries are listed at this point, two of them for item 1 but of different kinds. Kind
    // 0 takes both and leaves the one of item 2.
    Set(a, false, 0);
    ASSERT_EQ(m_set->m_issues.GetSize(), 1);
    EXPECT_EQ(m_set->m_issues[0]->m_nEquipmentId, 2);
}

TEST_F(DesignSetIssueTest, NothingIsKeptWhereIssuesAreOff) {
    CEquipment* item = Place(kCard, 1);
    m_site->m_nSiteId = 0;  // no site
    Set(item, true);
    EXPECT_EQ(m_set->m_issues.GetSize(), 0);
    m_site->m_nSiteId = 1;
    m_site->m_dwFlags |= SITEFLAG_NO_NOTIFICATIONS;
    Set(item, true);
    EXPECT_EQ(m_set->m_issues.GetSize(), 0);
    m_site->m_dwFlags &= ~SITEFLAG_NO_NOTIFICATIONS;
    // Selector (0x20) and solution-wizard (0x400) models.
    for (uint32_t flag : {0x20u, 0x400u}) {
        // The flag sits on the model and not on the item, so the old value is put back before the
        // next pass. Otherwise the second flag would be tested together with the first.
        const uint32_t saved = item->m_pModel->m_dwProdFlag;
        item->m_pModel->m_dwProdFlag |= flag;
        Set(item, true);
        item->m_pModel->m_dwProdFlag = saved;
        EXPECT_EQ(m_set->m_issues.GetSize(), 0) << flag;
    }
}

TEST_F(DesignSetIssueTest, IssuesKeepTheirOrderThroughClearsAndDirectAdds) {
    m_site->m_nSiteId = 2;
    std::vector<CEquipment*> items;
    for (int32_t id = 1; id <= 6; ++id) items.push_back(Place(kCard, id));
    for (CEquipment* item : items) Set(item, true);
    Set(items[1], false);
    Set(items[4], false);
    // Clearing an issue that is not there must change nothing, neither the count nor the order of
    // the others.
    Set(items[4], false);  // nothing left to clear
    auto* shortage = new CErrorMsg;  // as the consumable rules will add one
    shortage->m_nKey = 2;
    shortage->m_nEquipmentId = 3;
    shortage->m_nKind = ERRORMSG_SHORTAGE;
    // This entry goes into the list without SetConfigurationIssue, so any lookup kept beside the
    // list has to cope with entries it was not told about.
    m_set->m_issues.Add(shortage);
    Set(items[1], true);  // raised again: listed last
    std::vector<int32_t> order;
    for (const CErrorMsg* issue : m_set->m_issues) order.push_back(issue->m_nEquipmentId);
    // Raising 1 to 6 and clearing 2 and 5 leaves 1, 3, 4, 6. The shortage adds a second 3, and 2
    // comes back at the end and not in its old place.
    EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 4, 6, 3, 2}));

    // Clearing kind 1 leaves the shortage; kind 0 takes both of the item's.
    Set(items[2], false);
    // Item 3 loses its first entry, which leaves 1, 4, 6, 3, 2 with the shortage at index 3.
    ASSERT_EQ(m_set->m_issues.GetSize(), 5);
    EXPECT_EQ(m_set->m_issues[3]->m_nKind, ERRORMSG_SHORTAGE);
    Set(items[2], false, 0);
    order.clear();
    for (const CErrorMsg* issue : m_set->m_issues) order.push_back(issue->m_nEquipmentId);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 4, 6, 2}));
    // Takes out the entry of item 4 behind the set's back. Raising it again must add a new entry,
    // giving 1, 6, 2, 4; a remembered position would update the wrong one or none.
    m_set->m_issues.RemoveAt(1);
    Set(items[3], true);  // the removed one comes back at the end
    ASSERT_EQ(m_set->m_issues.GetSize(), 4);
    EXPECT_EQ(m_set->m_issues[3]->m_nEquipmentId, 4);
}

TEST_F(DesignSetIssueTest, TheSameItemIdOfAnotherSiteIsAnotherIssue) {
    m_site->m_nSiteId = 1;
    CEquipment* item = Place(kCard, 9);
    Set(item, true);
    m_set->CSiteDesignSet::SetConfigurationIssue(5, 9, ERRORMSG_INCOMPLETE, item, true, 0);
    ASSERT_EQ(m_set->m_issues.GetSize(), 2);
    // Item and kind match both entries, so the site id alone keeps the clear away from the entry
    // with key 1.
    m_set->CSiteDesignSet::SetConfigurationIssue(5, 9, ERRORMSG_INCOMPLETE, item, false, 0);
    ASSERT_EQ(m_set->m_issues.GetSize(), 1);
    EXPECT_EQ(m_set->m_issues[0]->m_nKey, 1);
}

// A shortage pool as the consumable rules hand it over.
struct ShortagePool : CConsumable {
    // The two ids tell pools of the same item apart, and the three texts end up as message, advice
    // and third text of the issue.
    ShortagePool(int32_t conId, int32_t poolId, int32_t flags) {
        m_nConId = conId;
        m_nPoolId = poolId;
        m_nFlags = flags;
        m_strDescription = L"Short  [requires 4 W]";
        m_strResolution = L"Add a supply";
        m_strDocument = L"doc.pdf";
    }
};

TEST_F(DesignSetIssueTest, AShortageIsKeyedByKindAndPoolWithThePoolsTexts) {
    m_site->m_nSiteId = 1;
    CEquipment* chassis = Place(kChassis, 4);
    CEquipment* standalone = Plug(chassis, kStandalone, 5);
    ShortagePool power(1, 1, 0);
    ShortagePool other(1, 2, CONSUMABLE_SEVERITY_ERROR);
    // For a shortage the object handed over is the pool and not the item. The item is known by its
    // id alone and has to be looked up, among plug-ins as well, to find its carrier.
    m_set->CSiteDesignSet::SetConfigurationIssue(1, 5, ERRORMSG_SHORTAGE, &power, true, 0);
    m_set->CSiteDesignSet::SetConfigurationIssue(1, 5, ERRORMSG_SHORTAGE, &other, true, 0);
    Set(standalone, true);
    ASSERT_EQ(m_set->m_issues.GetSize(), 3);
    const CErrorMsg* issue = m_set->m_issues[0];
    EXPECT_EQ(issue->m_nKind, ERRORMSG_SHORTAGE);
    EXPECT_EQ(issue->m_nTopLevelId, 4);  // found with plug-ins; a stand-alone module names its carrier
    EXPECT_EQ(issue->m_nObjectId, 1);
    EXPECT_EQ(issue->m_nSecondId, 1);
    EXPECT_EQ(issue->m_nSeverity, 1);
    EXPECT_EQ(U(issue->m_strMessage), "Short  [requires 4 W]");
    EXPECT_EQ(U(issue->m_strAdvice), "Add a supply");
    EXPECT_EQ(U(issue->m_strText3), "doc.pdf");
    EXPECT_EQ(m_set->m_issues[1]->m_nSeverity, 8);

    // An update takes the texts and keeps the severity.
    power.m_strDescription = L"Short  [requires 6 W]";
    // This flag would give a new entry severity 4. The update leaves the 1 from the first call, so
    // a changed severity shows only after the issue has been cleared and raised again.
    power.m_nFlags = CONSUMABLE_SEVERITY_WARNING;
    m_set->CSiteDesignSet::SetConfigurationIssue(1, 5, ERRORMSG_SHORTAGE, &power, true, 0);
    ASSERT_EQ(m_set->m_issues.GetSize(), 3);
    EXPECT_EQ(U(m_set->m_issues[0]->m_strMessage), "Short  [requires 6 W]");
    EXPECT_EQ(m_set->m_issues[0]->m_nSeverity, 1);

    // Clearing one pool leaves the other pool and the kind-1 issue; kind 0 takes all.
    m_set->CSiteDesignSet::SetConfigurationIssue(1, 5, ERRORMSG_SHORTAGE, &power, false, 0);
    ASSERT_EQ(m_set->m_issues.GetSize(), 2);
    // Both pools share the first id, so the second one decides which entry goes; the pool with 2
    // is left.
    EXPECT_EQ(m_set->m_issues[0]->m_nSecondId, 2);
    Set(standalone, false, 0);
    EXPECT_EQ(m_set->m_issues.GetSize(), 0);
}

TEST_F(DesignSetIssueTest, ShortageSeverityFollowsThePoolFlags) {
    m_site->m_nSiteId = 1;
    Place(kCard, 1);
    // Bit 0x2 gives 4 and bit 0x4 gives 8. With both set 0x2 wins, so 0x6 gives 4 and not the
    // higher value.
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {0x2, 4}, {0x4, 8}, {0x6, 4}};
    for (const auto& [flags, severity] : cases) {
        ShortagePool pool(2, 0, flags);
        m_set->CSiteDesignSet::SetConfigurationIssue(1, 1, ERRORMSG_SHORTAGE, &pool, true, 0);
        ASSERT_EQ(m_set->m_issues.GetSize(), 1);
        EXPECT_EQ(m_set->m_issues[0]->m_nSeverity, severity) << flags;
        EXPECT_EQ(m_set->m_issues[0]->m_nTopLevelId, 0);
        // Needed between passes: the ids are the same each time, and an update would keep the
        // severity of the pass before.
        m_set->CSiteDesignSet::SetConfigurationIssue(1, 1, ERRORMSG_SHORTAGE, &pool, false, 0);
    }
    // No site, or a site that keeps no issues: nothing.
    ShortagePool pool(2, 0, 0);
    m_set->CSiteDesignSet::SetConfigurationIssue(0, 1, ERRORMSG_SHORTAGE, &pool, true, 0);
    m_site->m_dwFlags |= SITEFLAG_NO_NOTIFICATIONS;
    m_set->CSiteDesignSet::SetConfigurationIssue(1, 1, ERRORMSG_SHORTAGE, &pool, true, 0);
    EXPECT_EQ(m_set->m_issues.GetSize(), 0);
}

TEST_F(DesignSetIssueTest, InvalidatingNegatesOnlyAPositiveCounter) {
    auto* design = new CDesignEffort;
    m_doc->m_designs.Add(design);
    m_doc->m_pCurrentDesign = design;
    struct Case {
        int32_t before;
        int32_t after;
    };
    // A negative count means stale with the old number still readable. Negating without a check
    // would turn -2 back into 2 and make stale lines look fresh; 0 has no sign to change.
    const Case cases[] = {{3, -3}, {0, 0}, {-2, -2}, {1, -1}};
    for (const Case& c : cases) {
        m_set->m_nLineChangeCount = c.before;
        design->m_nLineChangeCount = c.before;
        // The set and the document's current design each have a counter, and one call has to
        // change both.
        m_set->CSiteDesignSet::InvalidateLineItems();
        EXPECT_EQ(m_set->m_nLineChangeCount, c.after) << c.before;
        EXPECT_EQ(design->m_nLineChangeCount, c.after) << c.before;
    }
    // With no current design the set's own counter must still change, and passing an item makes no
    // difference to that.
    m_doc->m_pCurrentDesign = nullptr;
    m_set->m_nLineChangeCount = 5;
    m_set->CSiteDesignSet::InvalidateLineItems(Place(kCard, 1));
    EXPECT_EQ(m_set->m_nLineChangeCount, -5);
}

}  // namespace
