// The catalog tree loader: the fixture tree fetched through file://, the box
// for a missing file or one of another type, and a cancelled worker.

#include <gtest/gtest.h>

#include <thread>

#include "catalog/CatalogItem.h"
#include "catalog/ProductListing.h"
#include "catalog/StoreTestUtil.h"
#include "support/NetTestServers.h"
#include "ui/AddItemDlg.h"

using storetest::StoreFixture;
using testsupport::MessageBoxRecorder;

namespace {

constexpr int32_t kTreeRoot = 0x202001;
constexpr int32_t kForeignRoot = -2097151;
constexpr int32_t kSwitchProduct = 2097153;

class LoadProductCatalogTest : public StoreFixture {};

TEST_F(LoadProductCatalogTest, TheTreeLoadsInFileOrderWithTheListing) {
    auto* entry = new CProductListing();
    entry->m_nProductId = kSwitchProduct;
    entry->m_nModelVer = 4;
    entry->m_strPartNumber = L"KS-24";
    m_store->m_listing.Add(entry);
    MessageBoxRecorder boxes;
    EXPECT_EQ(LoadProductCatalog(nullptr), 0);
    ASSERT_EQ(m_store->m_catalogRoots.GetSize(), 2);
    EXPECT_EQ(m_store->m_catalogRoots[0]->m_nItemId, kTreeRoot);
    EXPECT_EQ(m_store->m_catalogRoots[1]->m_nItemId, kForeignRoot);
    const CCatalogItem* link = m_store->FindCatalogItem(kSwitchProduct, true, 0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->m_nModelVer, 4);
    EXPECT_EQ(link->m_strSearchText.ToUtf8(), "KS-24  ");
    // The open configuration node reached the store.
    EXPECT_TRUE(m_store->m_bOpenConfigNodes);
}

TEST_F(LoadProductCatalogTest, AFileThatCannotBeReadGivesTheBoxAndAnEmptyTree) {
    for (int32_t client : {9, 7}) {  // no file; a file of type 5
        SetClientId(client);
        MessageBoxRecorder boxes;
        theApp.m_bCancelLoad = true;  // cleared by the loader
        EXPECT_EQ(LoadProductCatalog(nullptr), 0);
        EXPECT_FALSE(theApp.m_bCancelLoad);
        const auto box = boxes.TakeOne();
        EXPECT_EQ(box.text, L"ERROR: Could not load product catalog.") << client;
        EXPECT_EQ(box.style, uint32_t(MB_OK));
        EXPECT_TRUE(m_store->m_catalogRoots.IsEmpty()) << client;
    }
    // On a worker the text goes to the loader's report, a plain box here.
    {
        MessageBoxRecorder boxes;
        std::thread worker([] { LoadProductCatalog(nullptr); });
        worker.join();
        EXPECT_EQ(boxes.TakeOne().text, L"ERROR: Could not load product catalog.");
    }
    // The next call loads.
    SetClientId(1);
    MessageBoxRecorder boxes;
    LoadProductCatalog(nullptr);
    EXPECT_EQ(m_store->m_catalogRoots.GetSize(), 2);
}

TEST_F(LoadProductCatalogTest, ACancelledWorkerShowsNothingAndAddsNoRoot) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<?xml";
    testsupport::RawResponder silent(head, true);
    storetest::CopyText(theApp.m_szCacheUrl, 256, "http://127.0.0.1:" + std::to_string(silent.Port()));
    MessageBoxRecorder boxes;
    bool cancelled = false;
    std::thread worker([&] {
        try {
            LoadProductCatalog(nullptr);
        } catch (const CLoaderCancelled&) {
            cancelled = true;
        }
    });
    const bool taken = silent.WaitTaken();
    theApp.m_bCancelLoad = true;
    worker.join();
    theApp.m_bCancelLoad = false;
    EXPECT_TRUE(taken);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(m_store->m_catalogRoots.IsEmpty());
}

}  // namespace
