// The advisor hand-over: a selector or wizard works on a temporary item, and
// what it added becomes one commit; the design set is never left suspended.

#include <stdexcept>

#include "DesignSetFixture.h"
#include "catalog/EquipmentFlags.h"
#include "platform/ui/AfxDialog.h"
#include "rules/MetaRule.h"
#include "ui/SelectorDlg.h"
#include "ui/SiteDesignView.h"
#include "ui/WizardModelDlg.h"

using namespace dstest;

namespace {

constexpr int32_t kSelector = 2097208;  // PRODFLAG 0x20, text property 5
constexpr int32_t kWizard = 2097209;    // PRODFLAG 0x400

// Shares the folder and part file of kCatalog but carries its own product list, so the selector
// and the wizard can be added by id.
const testsupport::FixtureCatalog kAdvisorCatalog{
    kCatalog.folder, kCatalog.partFile, {13, kModule, kFanTray, kSelector, kWizard}};

class AdvisorTest : public DesignSetFixture {
protected:
    AdvisorTest() : DesignSetFixture(kAdvisorCatalog) {}

    // Drivers and the dialog log are reached through free functions and are not fixture members,
    // so they are cleared here and again in TearDown to keep one test's driver out of the next.
    // The two links let a dialog's AddProduct on the view land in m_set, and let the hand-over
    // find the view through the site.
    void SetUp() override {
        DesignSetFixture::SetUp();
        ClearDialogDrivers();
        ClearModalDialogLog();
        m_view.m_pDesignSet = m_set;
        m_site->m_pDesignView = &m_view;
    }
    void TearDown() override {
        ClearDialogDrivers();
        ClearModalDialogLog();
        // The site must let go of the view before the base class tears down, because m_view
        // belongs to this fixture.
        m_site->m_pDesignView = nullptr;
        DesignSetFixture::TearDown();
    }

    // What a dialog saw of the design set while it ran.
    struct Seen {
        // Compared with null after the run, but not to be dereferenced then; the other fields are
        // copies for that reason.
        CEquipment* item = nullptr;  // gone once the run ends
        int32_t productId = 0;
        uint32_t equipFlags = 0;
        bool listed = false;
        int32_t suspendCount = 0;
        int32_t checkLock = 0;
    };
    // Must be called from inside a driver, while the item still exists. The item counts as listed
    // when a lookup by its id returns the same object; a null item gives zeros and false.
    Seen See(CEquipment* item) const {
        return {item, item ? item->m_nProductId : 0, item ? item->m_dwEquipFlags : 0, item && m_set->FindEquipmentById(item->m_nEquipmentId, false) == item,
                m_set->m_nSuspendCount, m_set->m_nCheckLock};
    }
    // While a dialog runs both counters read -1, so zero here means the hand-over undid its own
    // step.
    void ExpectRestored() const {
        EXPECT_EQ(m_set->m_nSuspendCount, 0);
        EXPECT_EQ(m_set->m_nCheckLock, 0);
    }

    CSiteDesignView m_view;
};

TEST_F(AdvisorTest, TheSelectorsAdditionsBecomeOneCommit) {
    struct Case {
        const char* name;
        // Number of modules the driver adds through the view. Together with the answer it picks
        // the commit text: 2 gives "Add 2", 0 with true gives "Change made", 0 with false gives no
        // commit.
        int adds;
        // Stored in m_bAdded and expected back as the return value. The second case shows that
        // false does not suppress the commit when something was added.
        bool answer;
        const wchar_t* commit;  // none: nothing committed
    };
    const Case cases[] = {
        {"two added", 2, true, L"Add 2 Product(s) via Advisor"},
        {"added, answered false", 1, false, L"Add 1 Product(s) via Advisor"},
        {"changed only", 0, true, L"Change made via Advisor"},
        {"nothing", 0, false, nullptr},
    };
    CMetaAction action;
    action.m_strLaunchData = L"($PROP5$=24)";  // the temporary item's initialisation rule
    CEquipment* launchItem = Add(kFanTray);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one design set. Commits are cleared on each pass, but added modules
        // stay, so the item count is taken afresh: the first case leaves two more items for the
        // second to start from.
        m_set->m_commits.clear();
        const int before = m_set->m_equipment.GetSize();
        Seen seen;
        CSelectorDlg* opened = nullptr;
        // The driver stands in for the user. It captures this pass's locals by reference, so each
        // pass registers its own before the call.
        SetDialogDriver(IDD_SELECTOR, [&](CDialog& dialog) {
            auto& selector = static_cast<CSelectorDlg&>(dialog);
            opened = &selector;
            seen = See(selector.m_pSelectorItem);
            EXPECT_EQ(U(selector.m_pSelectorItem->GetPropertyText(5, false)), "24");
            EXPECT_EQ(selector.m_pDesignView, &m_view);
            EXPECT_EQ(selector.m_pAction, &action);
            EXPECT_EQ(selector.m_pLaunchItem, launchItem);
            for (int i = 0; i < c.adds; ++i) EXPECT_NE(selector.m_pDesignView->AddProduct(kModule, 1, CString()), nullptr);
            // The dialog ends with IDOK in all four cases, so the differing return value comes
            // from this flag.
            selector.m_bAdded = c.answer ? 1 : 0;
            selector.EndDialog(IDOK);
        });

        EXPECT_EQ(m_set->ApplyAdvisorResult(kSelector, 1, &action, launchItem), c.answer);
        // Stops the test if the driver did not run, since the checks below read what it recorded.
        ASSERT_NE(opened, nullptr);
        ASSERT_NE(seen.item, nullptr);
        EXPECT_EQ(seen.productId, kSelector);
        EXPECT_TRUE(seen.listed);
        EXPECT_NE(seen.equipFlags & EQUIPFLAG_ADDED, 0u);
        EXPECT_EQ(seen.suspendCount, -1);
        EXPECT_EQ(seen.checkLock, -1);

        ExpectRestored();
        EXPECT_EQ(m_set->m_equipment.GetSize(), before + c.adds) << "the temporary item is gone";
        for (const CEquipment* item : m_set->m_equipment) EXPECT_NE(item->m_nProductId, kSelector);
        if (c.commit == nullptr) {
            EXPECT_TRUE(m_set->m_commits.empty());
        } else {
            ASSERT_EQ(m_set->m_commits.size(), 1u);
            EXPECT_EQ(m_set->m_commits[0].flags, 8u);
            EXPECT_EQ(m_set->m_commits[0].change, c.commit);
        }
    }
}

TEST_F(AdvisorTest, WithoutADriverTheSelectorEndsCancelledAndNothingIsCommitted) {
    EXPECT_FALSE(m_set->ApplyAdvisorResult(kSelector, 1, nullptr, nullptr));
    // The log records the dialog even though no driver handled it, which proves the selector was
    // opened and not skipped.
    EXPECT_EQ(GetModalDialogLog(), std::vector<UINT>{IDD_SELECTOR});
    EXPECT_TRUE(m_set->m_commits.empty());
    EXPECT_EQ(m_set->m_equipment.GetSize(), 0);
    ExpectRestored();
}

TEST_F(AdvisorTest, AWizardModelRunsTheWizardInAdvisorMode) {
    Seen seen;
    // Mode and view are copied out by the driver because the dialog is not available after the
    // call.
    int32_t mode = 0;
    CSiteDesignView* view = nullptr;
    SetDialogDriver(IDD_WIZARD_MODEL, [&](CDialog& dialog) {
        auto& wizard = static_cast<CWizardModelDlg&>(dialog);
        seen = See(wizard.m_pItem);
        mode = wizard.m_nMode;
        view = wizard.m_pDesignView;
        wizard.m_pDesignView->AddProduct(kModule, 1, CString());
        wizard.EndDialog(IDOK);
    });
    // The wizard's result is not used: only the item it added is committed.
    EXPECT_FALSE(m_set->ApplyAdvisorResult(kWizard, 1, nullptr, nullptr));
    EXPECT_EQ(GetModalDialogLog(), std::vector<UINT>{IDD_WIZARD_MODEL});
    EXPECT_EQ(mode, 0x400);
    EXPECT_EQ(view, &m_view);
    ASSERT_NE(seen.item, nullptr);
    EXPECT_EQ(seen.productId, kWizard);
    EXPECT_EQ(seen.suspendCount, -1);
    ExpectRestored();
    // The set started empty, so one remaining item means the module stayed and the temporary
    // wizard item went.
    ASSERT_EQ(m_set->m_equipment.GetSize(), 1);
    EXPECT_EQ(m_set->m_equipment[0]->m_nProductId, kModule);
    ASSERT_EQ(m_set->m_commits.size(), 1u);
    EXPECT_EQ(m_set->m_commits[0].change, L"Add 1 Product(s) via Advisor");
}

TEST_F(AdvisorTest, NoDialogRunsWithoutATemporaryItem) {
    // No product, a product the store does not have, and a model that is
    // neither a selector nor a wizard.
    testsupport::MessageBoxRecorder boxes;  // the store's box for the missing product
    // The cast gives the braced list a single element type, which the loop needs to deduce it.
    for (int32_t product : {0, 2097299, int32_t(kModule)}) {
        SCOPED_TRACE(product);
        EXPECT_FALSE(m_set->ApplyAdvisorResult(product, 1, nullptr, nullptr));
        EXPECT_TRUE(GetModalDialogLog().empty());
        EXPECT_TRUE(m_set->m_commits.empty());
        EXPECT_EQ(m_set->m_equipment.GetSize(), 0);
        ExpectRestored();
    }
    // Taken once after the three passes: the unknown product raises one box, while product 0 and
    // the module raise none.
    EXPECT_EQ(boxes.Take().size(), 1u);
}

TEST_F(AdvisorTest, AnExceptionPassingThroughRestoresTheCounters) {
    // A cancelled product load while the temporary item is validated.
    m_set->m_validate = [](CEquipment*, CProperty*, uint32_t) -> int { throw CUserException(); };
    // The validation callback throws before any dialog opens, which the empty dialog log below
    // confirms.
    EXPECT_THROW(m_set->ApplyAdvisorResult(kSelector, 1, nullptr, nullptr), CUserException);
    ExpectRestored();
    EXPECT_EQ(m_set->m_equipment.GetSize(), 0) << "the half-added temporary item is taken out";
    EXPECT_TRUE(GetModalDialogLog().empty());
    EXPECT_TRUE(m_set->m_commits.empty());
    // Drops calls recorded during the failed run, so the count below covers this one check.
    m_set->m_pipelineCalls.clear();
    m_set->RunDesignChecks(0, 0, nullptr);
    EXPECT_EQ(m_set->CountCalls("Consumable"), 1) << "the design-wide checks run again";

    // One out of the dialog: the temporary item goes with it.
    m_set->m_validate = [](CEquipment*, CProperty*, uint32_t) { return 0; };
    // Validation succeeds again by now; otherwise the first exception would come out before the
    // dialog and this driver would not be reached.
    SetDialogDriver(IDD_SELECTOR, [](CDialog&) { throw std::runtime_error("driver"); });
    EXPECT_THROW(m_set->ApplyAdvisorResult(kSelector, 1, nullptr, nullptr), std::runtime_error);
    ExpectRestored();
    EXPECT_EQ(m_set->m_equipment.GetSize(), 0);
    EXPECT_TRUE(m_set->m_commits.empty());
}

}  // namespace
