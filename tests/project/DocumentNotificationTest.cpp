// The document's change notifications: setting, updating and removing entries,
// the site switch, the two passes with the expression cache, entries added and
// removed while a pass runs, the re-entry guard, and the re-evaluation of
// flagged items.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <memory>
#include <vector>

#include "control/HalcyrinApp.h"
#include "project/Equipment.h"
#include "project/NotifyItem.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "support/Support.h"

namespace {

struct Call {
    CEquipment* item;
    bool expressionCache;
};

// What the scripted design sets were asked, and what they answer.
struct Script {
    std::function<bool(CEquipment*)> environment;  // none: no change
    std::vector<Call> environmentCalls;
    std::vector<std::pair<CEquipment*, uint32_t>> validations;
    CVoklaDoc* doc = nullptr;
};
Script* g_script = nullptr;

class ScriptedSet : public CSiteDesignSet {
public:
    explicit ScriptedSet(CSite* owner) : CSiteDesignSet(owner) {}

    bool ApplyEnvironmentRules(CEquipment* item, bool withKind2, bool collecting) override {
        EXPECT_FALSE(withKind2);
        EXPECT_TRUE(collecting);
        g_script->environmentCalls.push_back({item, g_script->doc->m_bExpressionCache != 0});
        return g_script->environment ? g_script->environment(item) : false;
    }
    int ValidateEquipment(CEquipment* item, CProperty*, uint32_t flags) override {
        g_script->validations.push_back({item, flags});
        return 0;
    }
};

CSiteDesignSet* MakeScripted(CSite* owner) { return new ScriptedSet(owner); }

class Notifications : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        g_script = &m_script;
        m_doc = std::make_unique<CVoklaDoc>();
        m_script.doc = m_doc.get();
        theApp.m_pDoc = m_doc.get();
        for (int i = 0; i < 2; ++i) {
            auto* site = new CSite(&MakeScripted);
            site->m_nSiteId = i + 1;
            m_doc->m_sites.Add(site);
        }
    }
    void TearDown() override {
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        g_script = nullptr;
        AppFixture::TearDown();
    }
    CSite* Site(int i) { return m_doc->m_sites[i]; }
    CEquipment* Item(int site, int32_t id) {
        auto* item = new CEquipment(Site(site)->m_pDesignSet);
        item->m_nEquipmentId = id;
        Site(site)->m_pDesignSet->m_equipment.Add(item);
        return item;
    }
    std::vector<CEquipment*> Handled() const {
        std::vector<CEquipment*> items;
        for (const Call& call : m_script.environmentCalls) items.push_back(call.item);
        return items;
    }

    Script m_script;
    std::unique_ptr<CVoklaDoc> m_doc;
};

TEST_F(Notifications, SetUpdateAndRemove) {
    CEquipment* a = Item(0, 1);
    CEquipment* b = Item(0, 2);
    m_doc->SetNotification(Site(0), a, 0x10);
    m_doc->SetNotification(Site(0), b, 0x20);
    m_doc->SetNotification(Site(0), a, 0x400);  // the same pair takes the new mask
    ASSERT_EQ(m_doc->m_notifications.GetSize(), 2);
    EXPECT_EQ(m_doc->m_notifications[0]->m_pItem, a);
    EXPECT_EQ(m_doc->m_notifications[0]->m_dwMask, 0x400u);
    // Another site is another pair.
    m_doc->SetNotification(Site(1), a, 0x10);
    EXPECT_EQ(m_doc->m_notifications.GetSize(), 3);

    m_doc->SetNotification(Site(0), a, 0);
    ASSERT_EQ(m_doc->m_notifications.GetSize(), 2);
    EXPECT_EQ(m_doc->m_notifications[0]->m_pItem, b);
    m_doc->SetNotification(Site(0), a, 0);  // nothing left to remove
    EXPECT_EQ(m_doc->m_notifications.GetSize(), 2);
}

TEST_F(Notifications, SiteSwitchStopsAddingButNotRemoving) {
    CEquipment* a = Item(0, 1);
    CEquipment* b = Item(0, 2);
    m_doc->SetNotification(Site(0), a, 0x10);
    Site(0)->m_dwFlags |= SITEFLAG_NO_NOTIFICATIONS;
    m_doc->SetNotification(Site(0), b, 0x10);  // not added
    m_doc->SetNotification(Site(0), a, 0x20);  // not updated
    ASSERT_EQ(m_doc->m_notifications.GetSize(), 1);
    EXPECT_EQ(m_doc->m_notifications[0]->m_dwMask, 0x10u);

    // The entry made before the switch goes with its item; processing then
    // touches nothing of it (AddressSanitizer watches the freed item).
    m_doc->SetNotification(Site(0), a, 0);
    Site(0)->m_pDesignSet->m_equipment.RemoveAt(0);
    EXPECT_TRUE(m_doc->m_notifications.IsEmpty());
    m_doc->ProcessNotifications(Site(0));
    EXPECT_TRUE(m_script.environmentCalls.empty());
}

TEST_F(Notifications, PassesSitesAndValidation) {
    CEquipment* local = Item(0, 1);
    CEquipment* second = Item(0, 2);
    CEquipment* otherSite = Item(1, 3);
    CEquipment* global = Item(1, 4);
    m_doc->SetNotification(Site(0), second, 0x400);
    m_doc->SetNotification(Site(0), local, 0x10);
    m_doc->SetNotification(Site(1), otherSite, 0x10);
    m_doc->SetNotification(Site(1), global, 0x2);
    m_script.environment = [&](CEquipment* item) { return item == local; };

    m_doc->ProcessNotifications(Site(0));

    // Pass 1 in list order without the cache, then the second-pass entry with it;
    // the other site's entry only when its mask is global.
    ASSERT_EQ(m_script.environmentCalls.size(), 3u);
    EXPECT_EQ(m_script.environmentCalls[0].item, local);
    EXPECT_FALSE(m_script.environmentCalls[0].expressionCache);
    EXPECT_EQ(m_script.environmentCalls[1].item, global);
    EXPECT_FALSE(m_script.environmentCalls[1].expressionCache);
    EXPECT_EQ(m_script.environmentCalls[2].item, second);
    EXPECT_TRUE(m_script.environmentCalls[2].expressionCache);
    EXPECT_EQ(m_doc->m_bExpressionCache, 0);
    // Only a reported change validates.
    ASSERT_EQ(m_script.validations.size(), 1u);
    EXPECT_EQ(m_script.validations[0].first, local);
    EXPECT_EQ(m_script.validations[0].second, 0x10000u);
    // Handled entries stay.
    EXPECT_EQ(m_doc->m_notifications.GetSize(), 4);
    EXPECT_EQ(m_doc->m_bInNotifications, 0);
}

TEST_F(Notifications, EntriesRemovedOrAddedWhileAPassRuns) {
    CEquipment* a = Item(0, 1);
    CEquipment* b = Item(0, 2);
    CEquipment* c = Item(0, 3);
    CEquipment* late = Item(0, 4);
    m_doc->SetNotification(Site(0), a, 0x10);
    m_doc->SetNotification(Site(0), b, 0x10);
    m_doc->SetNotification(Site(0), c, 0x10);
    m_script.environment = [&](CEquipment* item) {
        if (item == a) {
            // a's rules drop b's entry and add two: one of this pass, one of the second.
            m_doc->SetNotification(Site(0), b, 0);
            m_doc->SetNotification(Site(0), late, 0x10);
            m_doc->SetNotification(Site(0), Item(0, 5), 0x400);
            // A nested run does nothing.
            m_doc->ProcessNotifications(Site(0));
        }
        return false;
    };

    m_doc->ProcessNotifications(Site(0));

    // b was removed before its turn; late came after the snapshot of pass 1; the
    // second-pass entry is in the snapshot of pass 2.
    const std::vector<CEquipment*> handled = Handled();
    ASSERT_EQ(handled.size(), 3u);
    EXPECT_EQ(handled[0], a);
    EXPECT_EQ(handled[1], c);
    EXPECT_EQ(handled[2]->m_nEquipmentId, 5);
    EXPECT_EQ(m_doc->m_notifications.GetSize(), 4);
}

TEST_F(Notifications, GuardAndCacheAreResetWhenARuleThrows) {
    CEquipment* a = Item(0, 1);
    m_doc->SetNotification(Site(0), a, 0x400);
    Site(0)->m_expressionCache.resize(2);
    m_script.environment = [](CEquipment*) -> bool { throw std::runtime_error("rule"); };
    EXPECT_THROW(m_doc->ProcessNotifications(Site(0)), std::runtime_error);
    EXPECT_EQ(m_doc->m_bInNotifications, 0);
    EXPECT_EQ(m_doc->m_bExpressionCache, 0);
    EXPECT_TRUE(Site(0)->m_expressionCache.empty());
}

TEST_F(Notifications, ExpressionCacheSwitchEmptiesEverySite) {
    Site(0)->m_expressionCache.resize(3);
    Site(1)->m_expressionCache.resize(1);
    m_doc->SetExpressionCache(true);
    EXPECT_EQ(m_doc->m_bExpressionCache, 1);
    EXPECT_TRUE(Site(0)->m_expressionCache.empty());
    EXPECT_TRUE(Site(1)->m_expressionCache.empty());
    m_doc->SetExpressionCache(false);
    EXPECT_EQ(m_doc->m_bExpressionCache, 0);
}

TEST_F(Notifications, FlaggedItemsAreValidatedOnce) {
    CEquipment* a = Item(0, 1);
    Item(0, 2);
    CEquipment* c = Item(1, 3);
    a->m_bReevaluate = 1;
    c->m_bReevaluate = 1;
    m_doc->ReevaluateFlaggedEquipment();
    ASSERT_EQ(m_script.validations.size(), 2u);
    EXPECT_EQ(m_script.validations[0].first, a);
    EXPECT_EQ(m_script.validations[0].second, 0x10000u);
    EXPECT_EQ(m_script.validations[1].first, c);
    EXPECT_EQ(a->m_bReevaluate, 0);
    m_doc->ReevaluateFlaggedEquipment();
    EXPECT_EQ(m_script.validations.size(), 2u);
}

}  // namespace
