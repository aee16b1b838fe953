// The parts-list build over the sample catalog reached through file://: the
// failures and their boxes, the base product and the system count, what the
// build changes for its duration, and the hand-over to a design set.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "../catalog/StoreTestUtil.h"
#include "catalog/CatalogItem.h"
#include "catalog/Product.h"
#include "catalog/ProductListing.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "control/HalcyrinApp.h"
#include "project/Equipment.h"
#include "project/EquipmentConstants.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "rules/DiscoverySupport.h"
#include "rules/ForwardOnlyRule.h"
#include "support/CatalogFixture.h"
#include "support/NetTestServers.h"
#include "ui/AddItemDlg.h"
#include "support/Support.h"
#include "support/TestDesignSet.h"

namespace {

using testsupport::MessageBoxRecorder;

// This is a product id, compared with m_nProductId; kCardPart is a part id, compared with
// m_nPartId. The two kinds of id are not interchangeable, and KC-6 has one of each.
constexpr int32_t kChassis = 2097158;      // KC-6, the base product
constexpr int32_t kCardPart = 2097223;    // KL-8F
constexpr int32_t kMissing = 2097999;      // listed, without a data file
constexpr uint32_t kUserWord = 0x12000;    // without USEROPT_PLAIN_NEW_ITEMS
// Any value other than zero serves here: a build that left the code cleared would then fail
// ExpectSwitchesRestored.
constexpr uint64_t kActiveCode = 0x5;

const std::string kSample = HALCYRIN_SAMPLE_DATA;
const CString kNoRows = L"Clipboard does not contain valid Part Number and Quantity data.\n\nClipboard should contain 1 "
                        L"or more rows with each row having a part number and quantity separated by a comma or a tab "
                        L"character.";
const CString kNoProduct = L"The pasted parts do not contain enough detail to generate a build.";

// Runs the real build against a document with one user, one system header and one site. A test
// calls Build on its own CDiscoverySupport, reads the resulting rows and built product from it,
// and may then pass m_set to Apply, which adds the product to the project's design set.
class DiscoveryBuildTest : public testsupport::SiteFixture<storetest::StoreFixture, CTestDesignSet> {
protected:
    // The order matters: the base class prepares the store and application state, the sample root
    // must be in place before anything is looked up, and the user and system values can only be
    // set once OpenDocument has supplied the document. These values are the baseline that
    // ExpectSwitchesRestored compares with.
    void SetUp() override {
        SiteFixture::SetUp();
        UseRoot(kSample, testsupport::TestDataPath(""));
        ClearSettingOverride(L"DATA_ROOT");
        theApp.m_strDataFolder = CString(kSample + "/cache");
        testsupport::SkipPhysicalLayer(*m_store);
        // The chassis is listed under its part number, as the base product of a paste.
        List(kChassis, L"KC-6");
        OpenDocument();
        m_user->m_dwUserOptions = kUserWord;
        m_doc->m_pSystem = new CSystem;  // the project header
        m_doc->m_pSystem->m_qwActiveCode = kActiveCode;
        auto* site = new CSite(&CTestDesignSet::Make);
        site->m_nSiteId = 1;
        UseSite(site);
        theApp.m_bShowEndOfSale = 0;
    }
    void TearDown() override {
        // theApp outlives each test, so its rule logic must let go of its context before the
        // document behind it is closed.
        theApp.m_ruleLogic.SetContext(nullptr);
        CloseDocument();
        SiteFixture::TearDown();
    }
    // Maps a part number to a product id at model version 1. The entry is handed to the store's
    // listing and is not deleted here.
    void List(int32_t product, const wchar_t* partNumber) {
        auto* entry = new CProductListing();
        entry->m_nProductId = product;
        entry->m_nModelVer = 1;
        entry->m_strPartNumber = partNumber;
        m_store->m_listing.Add(entry);
    }
    // Nothing the build changed for its duration is left changed.
    void ExpectSwitchesRestored() {
        // Compares with the values SetUp stored, so a test that changes one of them itself cannot
        // use this check. It needs the document and its system still open.
        EXPECT_EQ(theApp.m_bShowEndOfSale, 0);
        EXPECT_EQ(m_user->m_dwUserOptions, kUserWord);
        EXPECT_EQ(m_doc->m_pSystem->m_qwActiveCode, kActiveCode);
    }
};

// The three texts fail in different ways: nothing at all, a heading with a stray word, and a
// part-like text whose quantity is a word. Build returns false for each, and the quiet flag
// decides only whether the box appears.
TEST_F(DiscoveryBuildTest, AListWithoutUsableRowsShowsTheStopBoxUnlessQuiet) {
    for (const wchar_t* text : {L"", L"Part Number\tQty\r\nhello\r\n", L"XYZ-999 two"}) {
        {
            // The inner scope ends this recorder before the quiet pass creates its own, so the
            // count of 0 below covers that pass alone.
            MessageBoxRecorder boxes;
            CDiscoverySupport support;
            EXPECT_FALSE(support.Build(CString(text), false, nullptr));
            const auto box = boxes.TakeOne();
            EXPECT_EQ(box.text, kNoRows);
            EXPECT_EQ(box.style, uint32_t(MB_ICONSTOP));
            ExpectSwitchesRestored();
        }
        MessageBoxRecorder boxes;
        CDiscoverySupport support;
        EXPECT_FALSE(support.Build(CString(text), true, nullptr));
        EXPECT_EQ(boxes.Count(), 0u);
    }
}

// Both rows parse with a part number and a quantity, so the build gets past the row check and
// fails later, when neither part leads to a product. That is why the text and icon differ from the
// case of unusable rows.
TEST_F(DiscoveryBuildTest, AListWithoutAProductRowShowsTheInformationBoxUnlessQuiet) {
    const CString text = L"KT-SX\t2\r\nKX-CORD\t1\r\n";
    {
        MessageBoxRecorder boxes;
        CDiscoverySupport support;
        EXPECT_FALSE(support.Build(text, false, nullptr));
        const auto box = boxes.TakeOne();
        EXPECT_EQ(box.text, kNoProduct);
        EXPECT_EQ(box.style, uint32_t(MB_ICONINFORMATION));
        // The catalog tree was loaded for the look-up.
        EXPECT_FALSE(m_store->m_catalogRoots.IsEmpty());
        // The build has gone as far as the catalog look-up here, so this covers an early return
        // from a later point than the test above.
        ExpectSwitchesRestored();
    }
    MessageBoxRecorder boxes;
    CDiscoverySupport support;
    EXPECT_FALSE(support.Build(text, true, nullptr));
    EXPECT_EQ(boxes.Count(), 0u);
}

// The product row's quantity is tried as a divisor of the whole list, child rows included. With 3,
// 6 and 12 all are multiples of 3, giving 3 systems with 6 / 3 = 2 cards each. With 3, 6 and 4 the
// child row does not divide, so the count falls back to 1 and the cards stay at 6.
TEST_F(DiscoveryBuildTest, TheProductRowSetsTheSystemCountWhenEveryQuantityIsAMultiple) {
    struct Case {
        const wchar_t* text;
        int32_t systems;
        double cardQuantity;  // the card row as the search received it
    };
    const Case cases[] = {
        {L"KC-6\t3\r\nKL-8F\t6\r\n\tKT-SX\t12\r\n", 3, 2},
        {L"KC-6\t3\r\nKL-8F\t6\r\n\tKT-SX\t4\r\n", 1, 6},
        {L"KL-8F\t6\r\nKC-6\t2.6\r\n", 3, 2},  // 2.6 rounds to 3 once the columns are known
        {L"KC-6\t1\r\nKL-8F\t6\r\n", 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        MessageBoxRecorder boxes;
        CDiscoverySupport support;
        EXPECT_TRUE(support.Build(CString(c.text), false, nullptr));
        // Messages of a successful build are taken without being checked; this test is about
        // counts and quantities.
        boxes.Take();
        EXPECT_EQ(support.m_nSystemCount, c.systems);
        ASSERT_GE(support.m_root.m_children.GetSize(), 2);
        // The third case lists the card first, so the product row may be at index 0 or 1. The
        // other of the two, 1 - product, is then the card row.
        const int product = support.m_root.m_children[0]->m_nPartId == kCardPart ? 1 : 0;
        EXPECT_TRUE(support.m_root.m_children[product]->m_bProductRow);
        EXPECT_FALSE(support.m_root.m_children[1 - product]->m_bProductRow);
        EXPECT_EQ(support.m_root.m_children[1 - product]->m_fQuantity, c.cardQuantity);
        ASSERT_NE(support.m_pBuilt, nullptr);
        EXPECT_EQ(support.m_pBuilt->m_nProductId, kChassis);
        ExpectSwitchesRestored();
        // The hand-over multiplies by the system count.
        CEquipment* added = support.Apply(m_set);
        ASSERT_NE(added, nullptr);
        // Find gives an index, so a result of 0 or more means the design set really holds the
        // returned item.
        EXPECT_EQ(m_set->m_equipment.Find(added) >= 0, true);
        EXPECT_EQ(added->m_nProductId, kChassis);
        CProperty* multiplier = added->FindProperty(SYSPROP_QUANTITY_MULTIPLIER);
        // With a single system the multiplier property may be missing, so it is only required and
        // read for larger counts.
        if (c.systems > 1) {
            ASSERT_NE(multiplier, nullptr);
            EXPECT_EQ(multiplier->m_strValue.ToUtf8(), std::to_string(c.systems));
        }
        // Apply ran after the earlier check of the switches, so the option word is compared once
        // more.
        EXPECT_EQ(m_user->m_dwUserOptions, kUserWord);
        // All cases share m_set; removing the item lets the next case start from an empty set. The
        // pointer must not be used after this.
        m_set->RemoveEquipment(added, true);
    }
}

TEST_F(DiscoveryBuildTest, ThePasteFindsTheBaseProductAndBuildsOnItsOwnSite) {
    MessageBoxRecorder boxes;
    CDiscoverySupport support;
    EXPECT_TRUE(support.Build(CString(testsupport::ReadFileBytes(testsupport::TestDataPath("parts_lists/spreadsheet.txt"))),
                              false, nullptr));
    boxes.Take();
    ASSERT_NE(support.m_pBuilt, nullptr);
    ASSERT_TRUE(support.m_pSite);
    // The build's site is outside the document and silent.
    EXPECT_NE(support.m_pSite.get(), m_site);
    EXPECT_TRUE(support.m_pSite->m_dwFlags & SITEFLAG_NO_NOTIFICATIONS);
    EXPECT_EQ(support.m_pDesignSet->m_nCheckLock, 0);  // the advisor counter is back
    EXPECT_EQ(m_set->m_equipment.GetSize(), 0);
    // The chassis line covers the product row; rows of bad quantities take nothing.
    const CTypedPtrArray<CDiscoveryItem>& rows = support.m_root.m_children;
    // Guards the fixed indexes below. They count top-level rows only: the KT-SX row is a child of
    // KL-8F and does not shift them.
    ASSERT_GE(rows.GetSize(), 8);
    EXPECT_EQ(rows[0]->m_nStatus, DISCOVERY_PRODUCED);
    EXPECT_TRUE(rows[0]->m_bProductRow);
    // These are KS-2048 with "two", KS-2024 with an eleven-character quantity and KR-310 with a
    // negative one. Their parts are known, but each quantity reads as 0.
    for (int i : {4, 5, 6}) {
        EXPECT_EQ(rows[i]->m_fQuantity, 0) << rows[i]->m_strPartNumber.ToUtf8();
        EXPECT_EQ(rows[i]->m_nStatus, DISCOVERY_LEFT_OVER) << rows[i]->m_strPartNumber.ToUtf8();
    }
    // Every row ends with a status; unknown parts stay open and are not added.
    for (const CDiscoveryItem* row : support.m_root.m_children)
        if (row->m_nPartId == 0) {
            EXPECT_EQ(row->m_nStatus, DISCOVERY_OPEN) << row->m_strPartNumber.ToUtf8();
        }
    ExpectSwitchesRestored();
}

TEST_F(DiscoveryBuildTest, AListedProductWithoutItsDataFileBuildsNothing) {
    // Drops the KC-6 entry made in SetUp, so that the part number leads only to the product
    // without a data file.
    m_store->m_listing.RemoveAll();
    MessageBoxRecorder boxes;
    CDiscoverySupport second;
    List(kMissing, L"KC-6");
    EXPECT_FALSE(second.Build(L"KC-6\t1\r\n", false, nullptr));
    boxes.Take();
    EXPECT_EQ(second.m_pBuilt, nullptr);
    ExpectSwitchesRestored();
}

TEST_F(DiscoveryBuildTest, ATargetWithoutFreeIdsTakesNothing) {
    MessageBoxRecorder boxes;
    CDiscoverySupport support;
    ASSERT_TRUE(support.Build(L"KC-6\t1\r\n", false, nullptr));
    // Set on the target after the build has succeeded, so the failure belongs to Apply alone: with
    // the highest id already in use there is none left for the new item.
    m_set->m_nMaxEquipmentId = kMaxEquipmentId;
    EXPECT_EQ(support.Apply(m_set), nullptr);
    boxes.Take();
    EXPECT_EQ(m_set->m_equipment.GetSize(), 0);
}

TEST_F(DiscoveryBuildTest, ACancelWhileTheBaseProductIsFetchedPassesAndRestoresEverything) {
    // The parts, their index and the tree come from the sample; the product's data file never arrives.
    ASSERT_TRUE(testsupport::LoadPartBlock(*m_store, kSample + "/cache/part/part_2000xx.mod"));
    ASSERT_NE(m_store->FindPartByNumber(L"KC-6", 0, false, false), 0);
    {
        MessageBoxRecorder boxes;
        // The tree is loaded now, while the cache address still leads to the sample. After the
        // switch below, the product's data file is what remains to be fetched.
        LoadProductCatalog(nullptr);
        ASSERT_EQ(boxes.Count(), 0u);
    }
    // The header promises 100000 bytes but only "<?xml" follows, so the loader keeps waiting for
    // the rest and the cancel meets a load in progress.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<?xml";
    testsupport::RawResponder silent(head, true);
    storetest::CopyText(theApp.m_szCacheUrl, 256, "http://127.0.0.1:" + std::to_string(silent.Port()));
    MessageBoxRecorder boxes;
    // A plain bool is enough: the worker writes it and this thread reads it only after join.
    bool cancelled = false;
    std::thread worker([&] {
        CDiscoverySupport support;
        // The exception has to be caught inside the worker, because one that leaves a thread
        // function ends the whole process.
        try {
            support.Build(L"KC-6\t2\r\nKL-8F\t4\r\n", false, nullptr);
        } catch (const CLoaderCancelled&) {
            cancelled = true;
        }
    });
    // Waits for the request to arrive before cancelling, so the flag is not raised before the
    // fetch has begun. The result is only stored: a fatal assertion here would return with the
    // thread still joinable, and destroying it would terminate the program.
    const bool taken = silent.WaitTaken();
    theApp.m_bCancelLoad = true;
    worker.join();
    // Cleared only after join, or the worker could miss it; left set, it would reach later loads
    // through the global theApp.
    theApp.m_bCancelLoad = false;
    EXPECT_TRUE(taken);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(boxes.Count(), 0u);
    ExpectSwitchesRestored();
}

TEST_F(DiscoveryBuildTest, ADiscoveryMacroAddsTheBuiltProduct) {
    CForwardOnlyRule rule;
    rule.m_nRuleId = 1;
    rule.m_strCondition = L"$TRUE$";
    rule.m_dwFlags = FORWARDFLAG_MACRO;
    rule.m_nPluginId = 0x4;
    // The rule's configuration text is the parts list itself, so running the macro covers both the
    // build and the hand-over without a direct call to Build or Apply.
    rule.m_strInitConfig = L"KC-6\t1\r\nKL-8F\t1\r\n";
    MessageBoxRecorder boxes;
    CPoint position;
    m_set->RunMacroRule(rule, nullptr, m_set->TopLevelIds(), position);
    boxes.Take();
    ASSERT_EQ(m_set->m_equipment.GetSize(), 1);
    EXPECT_EQ(m_set->m_equipment[0]->m_nProductId, kChassis);
    ExpectSwitchesRestored();
}

// Each CDiscoverySupport is destroyed at the end of its pass while the item it handed over stays
// in m_set, so the second build runs beside the first one's result. The product quantity of 2
// becomes a system count, not two items, which is why two passes leave exactly 2.
TEST_F(DiscoveryBuildTest, TwoBuildsInARowRunClean) {
    for (int i = 0; i < 2; ++i) {
        MessageBoxRecorder boxes;
        CDiscoverySupport support;
        EXPECT_TRUE(support.Build(L"KC-6\t2\r\nKL-8F\t4\r\n", false, nullptr));
        ASSERT_NE(support.Apply(m_set), nullptr);
        boxes.Take();
    }
    EXPECT_EQ(m_set->m_equipment.GetSize(), 2);
    ExpectSwitchesRestored();
}

}  // namespace
