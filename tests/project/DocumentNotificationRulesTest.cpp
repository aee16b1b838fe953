// Notifications made by real environment rules: a notification rule records
// its item while its condition holds and takes it out when it stops holding;
// processing runs the rule's effect and validates on a change.

#include <gtest/gtest.h>

#include "catalog/Product.h"
#include "catalog/Property.h"
#include "control/HalcyrinApp.h"
#include "project/Equipment.h"
#include "project/NotifyItem.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "rules/EnvironmentRule.h"
#include "support/Support.h"
#include "tests/project/EquipmentFixture.h"

namespace {

class NotificationRules : public equiptest::EquipmentFixture {
protected:
    void SetUp() override {
        EquipmentFixture::SetUp();
        m_item = Add(equiptest::kSwitch, 1);
        auto* rule = new CEnvironmentRule;
        rule->m_nRuleId = 1;
        rule->m_nFlags = 0x403;  // a notification of the second pass
        rule->m_strCondition = L"($OPT$$PROP5$=1)";
        rule->m_strEffect = L"$PROP7$=Checked";
        m_item->m_pModel->m_environmentRules.Add(rule);
    }
    void TearDown() override {
        Model(equiptest::kSwitch)->m_environmentRules.RemoveAll();
        EquipmentFixture::TearDown();
    }

    CEquipment* m_item = nullptr;
};

TEST_F(NotificationRules, AnEntryLivesWhileItsConditionHolds) {
    ASSERT_EQ(m_item->GetPropertyText(5, true), L"1");
    m_set->ApplyEnvironmentRules(m_item, false, false);
    ASSERT_EQ(m_doc->m_notifications.GetSize(), 1);
    EXPECT_EQ(m_doc->m_notifications[0]->m_pItem, m_item);
    EXPECT_EQ(m_doc->m_notifications[0]->m_dwMask, 0x403u);
    // Normal mode never runs a notification rule's effect.
    EXPECT_NE(m_item->GetPropertyText(7, false), L"Checked");

    // Processing (second pass, with the cache) runs the effect.
    m_doc->ProcessNotifications(m_site);
    EXPECT_EQ(m_item->GetPropertyText(7, false), L"Checked");
    EXPECT_EQ(m_doc->m_bExpressionCache, 0);

    SetCode(m_item, 5, L"2");
    m_set->ApplyEnvironmentRules(m_item, false, false);
    EXPECT_TRUE(m_doc->m_notifications.IsEmpty());
}

TEST_F(NotificationRules, ARemovedItemTakesItsEntryAlongUnderTheSiteSwitch) {
    m_set->ApplyEnvironmentRules(m_item, false, false);
    ASSERT_EQ(m_doc->m_notifications.GetSize(), 1);
    m_site->m_dwFlags |= SITEFLAG_NO_NOTIFICATIONS;
    m_set->RemoveEquipment(m_item, true);
    m_item = nullptr;
    EXPECT_TRUE(m_doc->m_notifications.IsEmpty());
    // Nothing of the freed item is touched (AddressSanitizer watches).
    m_doc->ProcessNotifications(m_site);
}

}  // namespace
