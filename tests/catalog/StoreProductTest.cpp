// Loading product models: availability, the failure prompts, the product
// file's blocks and RULES, and the completion of every model a file adds.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "StoreTestUtil.h"
#include "catalog/CatalogItem.h"
#include "catalog/Product.h"
#include "catalog/ProductListing.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/Support.h"
#include "platform/ui/AfxWnd.h"
#include "rules/CompatibilityIssue.h"
#include "rules/ConnectionRule.h"
#include "rules/Consumable.h"
#include "rules/MetaRule.h"

using storetest::StoreFixture;
using testsupport::MessageBoxRecorder;

namespace {

// Exercises the store's product loading from request to finished model: what a failed request
// shows and returns, what completion adds to a model, and what stays in the store afterwards. Most
// tests call GetProduct with an id and version; a loaded model lands in m_products, while its
// connection fragments and compatibility issues go into store lists that all models share. Every
// test starts with a new store from the fixture, but theApp and the message box handler are
// global, so a test that changes them has to put them back. Boxes are caught by a recorder or
// handler, which must be installed before the request that shows them.
constexpr int32_t kSwitch = 0x200001;
constexpr int32_t kRuleId = 0x203001;
constexpr int32_t kIssueId = 0x203010;

class StoreProductTest : public StoreFixture {
protected:
    // Adds a listing entry and loads nothing. The store takes names from the listing for failure
    // texts and for options that refer to another product, so this has to run before the
    // GetProduct call that needs the name.
    void List(int32_t id, int32_t version, const wchar_t* label) {
        auto* entry = new CProductListing();
        entry->m_nProductId = id;
        entry->m_nModelVer = version;
        entry->m_strLabel = label;
        m_store->m_listing.Add(entry);
    }
    // A new store holds rule 0 only, so a rule that no file has brought yet counts as 0 fragments
    // instead of being dereferenced.
    int CountFragments() const {
        const CConnectionRule* rule = m_store->FindConnectionRule(kRuleId);
        return rule ? rule->m_fragments.GetSize() : 0;
    }
    // The version is not compared, so two versions of one id count as 2, and so would the same
    // model loaded twice.
    int CountOf(int32_t id) const {
        int n = 0;
        for (const CProduct* product : m_store->m_products) n += product->m_nProductId == id;
        return n;
    }
};

TEST_F(StoreProductTest, StartsWithTheDefaultConnectionRule) {
    // The default rule exists before any file is read. The size is asserted first because the next
    // check indexes the list.
    ASSERT_EQ(m_store->m_connectionRules.GetSize(), 1);
    const CConnectionRule* rule = m_store->FindConnectionRule(0);
    ASSERT_EQ(rule, m_store->m_connectionRules[0]);
    EXPECT_EQ(rule->m_nNumFrag, 2);
    EXPECT_DOUBLE_EQ(rule->m_fCableMin, -1);
    EXPECT_DOUBLE_EQ(rule->m_fCableMax, -1);
    EXPECT_EQ(m_store->GetCurrentModelVersion(0), 0);
}

// The id decides the path. 0x400001 >> 21 is 2, another maker, which gives the catalog text; the
// other three ids give 1 and reach the load error, which prints id and version in decimal, so
// 0x200030 version 1 reads 2097200v1. Only 0x20000B is listed and therefore named. The double
// space in the other texts is where a maker's name would stand.
TEST_F(StoreProductTest, FailuresGiveTheirTexts) {
    struct Case {
        int32_t id;
        int32_t version;
        const wchar_t* text;
    } cases[] = {
        // Another maker's product is not fetched at all.
        {0x400001, 1,
         L"Product data for an unknown or deleted  product (ID:4194305) could not be loaded because it is not "
         L"available in the product catalog."},
        {0x200030, 1,
         L"ERROR:\nProduct data for an unknown or deleted  product (ID: 2097200v1) could not be loaded.\n\nThis may "
         L"be due to a missing or corrupted file."},
        // FILE_TYPE 5 is a failed load, not "Invalid File Type".
        {0x20000B, 1,
         L"ERROR:\nProduct data for Outdoor AP (ID: 2097163v1) could not be loaded.\n\nThis may be due to a missing "
         L"or corrupted file."},
        // A file that holds only another product fails like a missing one.
        {0x200021, 1,
         L"ERROR:\nProduct data for an unknown or deleted  product (ID: 2097185v1) could not be loaded.\n\nThis may "
         L"be due to a missing or corrupted file."},
    };
    List(0x20000B, 1, L"Outdoor AP");
    for (const Case& c : cases) {
        // A recorder per case keeps the box of one case from being taken for that of the next.
        MessageBoxRecorder boxes;
        EXPECT_EQ(m_store->GetProduct(c.id, c.version), nullptr);
        const MessageBoxRequest box = boxes.TakeOne();
        EXPECT_EQ(box.text.ToUtf8(), CString(c.text).ToUtf8());
        EXPECT_EQ(box.style, MB_OK | MB_ICONERROR);
        // A failed load must leave no partly read product behind, or a later lookup by id could
        // return it.
        EXPECT_EQ(CountOf(c.id), 0);
        // Quiet shows nothing; lookup-only never loads.
        EXPECT_EQ(m_store->GetProduct(c.id, c.version, false, false, true), nullptr);
        // The three flags after the version, in order, offer Cancel, limit the call to models
        // already in the store, and suppress the message.
        EXPECT_EQ(m_store->GetProduct(c.id, c.version, true, true, false), nullptr);
    }
}

TEST_F(StoreProductTest, AnUnknownProductNamesItsMaker) {
    CSupport support;
    // The maker's name is looked up through this pointer. It refers to a local object, so it is
    // cleared before the test ends; otherwise theApp would keep a dangling pointer.
    theApp.m_pSupport = &support;
    MessageBoxRecorder boxes;
    // Manufacturer 1 (the id's bits 21 to 31) is the sample's maker; 2 has no name.
    EXPECT_EQ(m_store->GetProduct(0x200030, 1), nullptr);
    EXPECT_EQ(boxes.TakeOne().text.ToUtf8(),
              "ERROR:\nProduct data for an unknown or deleted Korvane Systems product (ID: 2097200v1) could not be "
              "loaded.\n\nThis may be due to a missing or corrupted file.");
    EXPECT_EQ(m_store->GetProduct(0x400001, 1), nullptr);
    // 45 characters reach just past the double space, which is the part that shows the empty maker
    // name; the full text is compared in the test above.
    EXPECT_EQ(boxes.TakeOne().text.Left(45), L"Product data for an unknown or deleted  produ");
    theApp.m_pSupport = nullptr;
}

// Offering Cancel turns a failure into a choice: Cancel throws CUserException, so the caller's
// whole operation unwinds, while OK returns null as an ordinary failure does. MB_DEFBUTTON2 makes
// Cancel the default button.
TEST_F(StoreProductTest, CancelAbortsTheCaller) {
    MessageBoxRecorder boxes;
    boxes.Answer(IDCANCEL);
    EXPECT_THROW(m_store->GetProduct(0x200030, 1, true), CUserException);
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(box.style, MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON2);
    EXPECT_NE(box.text.Find(L"\n\nOPTIONS:\n1. Click Cancel to Abort\n2. Click OK to continue"), -1);
    // The same missing product is asked for again and shows its box again, because outside a
    // failure scope a failure is not remembered.
    boxes.Answer(IDOK);
    EXPECT_EQ(m_store->GetProduct(0x200030, 1, true), nullptr);
    boxes.TakeOne();
}

// Two requests for the same missing model inside a scope produce one box, also when scopes are
// nested. Take empties the recorder, so the single box counted after the block belongs to the
// third request alone.
TEST_F(StoreProductTest, FailureScopeAsksOnce) {
    MessageBoxRecorder boxes;
    {
        CProductSpecSet::CFailureScope outer(*m_store);
        CProductSpecSet::CFailureScope inner(*m_store);
        EXPECT_EQ(m_store->GetProduct(0x200030, 1), nullptr);
        EXPECT_EQ(m_store->GetProduct(0x200030, 1), nullptr);
        EXPECT_EQ(boxes.Take().size(), 1u);
    }
    // Outside every scope the next request tries, and asks, again.
    EXPECT_EQ(m_store->GetProduct(0x200030, 1), nullptr);
    EXPECT_EQ(boxes.Take().size(), 1u);
}

TEST_F(StoreProductTest, ReadsAndCompletesAProduct) {
    // This lists a different product from the one loaded: an option of the switch refers to it.
    // The label is filled in while GetProduct runs, so the entry must exist first.
    List(0x200002, 1, L"Listed Router");
    MessageBoxRecorder boxes;
    CProduct* product = m_store->GetProduct(kSwitch, 1);
    ASSERT_NE(product, nullptr);
    // The second request returns the same object, so callers may keep the pointer and compare by
    // address while the store lives.
    EXPECT_EQ(m_store->GetProduct(kSwitch, 1), product);
    // The catalog part's fields.
    EXPECT_EQ(product->m_strLabel.ToUtf8(), "Switch part");
    // Blocks before the product are ignored; built-in ids from the file are dropped.
    ASSERT_NE(product->FindProperty(1), nullptr);
    EXPECT_EQ(product->FindProperty(77), nullptr);
    EXPECT_EQ(product->FindProperty(SYSPROP_LABEL_LOCATION)->m_strLabel.Find(L"from the file"), -1);
    // Options flagged 0x300 take the listed product's label.
    EXPECT_EQ(product->FindProperty(1)->m_options[0]->m_strLabel.ToUtf8(), "Listed Router");
    EXPECT_EQ(product->FindProperty(1)->m_options[1]->m_strLabel.ToUtf8(), "kept");
    // Built-ins follow the largest SEQUENCE (7), without Factory Integration.
    const CProperty* status = product->FindProperty(SYSPROP_STATUS);
    ASSERT_NE(status, nullptr);
    // The file's largest sequence is 7 and Status gets 108, that is 7 + 101, which sorts it after
    // everything the file defines.
    EXPECT_EQ(status->m_nSequence, 108);
    EXPECT_EQ(status->m_nProductId, kSwitch);
    EXPECT_EQ(status->m_nModelVer, 1);
    EXPECT_EQ(product->FindProperty(SYSPROP_FACTORY_INTEGRATION), nullptr);
    // Accessories: a label is kept with its group; none takes position and part label.
    ASSERT_EQ(product->m_accessories.GetSize(), 2);
    EXPECT_EQ(product->m_accessories[0]->m_nGroupId, 5);
    EXPECT_EQ(product->m_accessories[0]->m_strLabel.ToUtf8(), "Labelled");
    EXPECT_EQ(product->m_accessories[1]->m_nGroupId, 2);
    EXPECT_EQ(product->m_accessories[1]->m_strLabel.ToUtf8(), "Rack kit");
    EXPECT_EQ(product->m_spares[0]->m_nGroupId, 1);
    EXPECT_EQ(product->m_spares[0]->m_strLabel.ToUtf8(), "Spare part");
    // Fragments and issues reach the store; rule 0 is never filled.
    EXPECT_EQ(CountFragments(), 2);
    EXPECT_TRUE(m_store->m_connectionRules[0]->m_fragments.IsEmpty());
    EXPECT_DOUBLE_EQ(m_store->FindConnectionRule(kRuleId)->m_fCableMin, 1.5);
    // The size is asserted before the list is indexed, and both sides are checked for null before
    // a member is read.
    ASSERT_EQ(m_store->m_issues.GetSize(), 1);
    const CCompatibilityIssue* issue = m_store->m_issues[0];
    EXPECT_EQ(issue->m_nIssueId, kIssueId);
    ASSERT_NE(issue->m_pSideA, nullptr);
    ASSERT_NE(issue->m_pSideB, nullptr);
    EXPECT_EQ(issue->m_pSideB->m_nMemberId, 3);  // the later member of side 2

    // Version 2 adds only the entries that carry a VERSION.
    ASSERT_NE(m_store->GetProduct(kSwitch, 2), nullptr);
    // Version 1 brought 2 fragments and version 2 adds 1, giving 3. Entries without a VERSION were
    // stored by the first load; adding them again would duplicate them in the shared rule.
    EXPECT_EQ(CountFragments(), 3);
    EXPECT_EQ(m_store->m_issues.GetSize(), 1);
    EXPECT_EQ(m_store->m_issues[0]->m_pSideA->m_nMemberId, 1);
}

// Ids 13, 9 and 10 are below 1 << 21, so their manufacturer is 0, and they are requested with
// version 0. They must load although the client's own products belong to manufacturer 1.
TEST_F(StoreProductTest, GenericProductsLoadForTheClient) {
    MessageBoxRecorder boxes;
    CProduct* endpoint = m_store->GetProduct(13, 0);
    ASSERT_NE(endpoint, nullptr);
    // The array has 25 entries because index 0 is taken by a port this test does not look at; from
    // 1 to 24 the index equals the port id and the group id.
    ASSERT_EQ(endpoint->m_ports.GetSize(), 25);
    for (int n = 1; n <= 24; ++n) {
        const CPort* port = endpoint->m_ports[n];
        EXPECT_EQ(port->m_nPortId, n);
        EXPECT_EQ(port->m_nGroupId, n);
        EXPECT_EQ(port->m_strLabel.ToUtf8(), "Unassigned");
        EXPECT_EQ(port->m_traffic.GetSize(), 1);
    }
    int builtIns = 0;
    for (const CProperty* property : endpoint->m_properties) {
        // Each property left on this product must have bit 0x80000. Two remain, which is also how
        // many of the store's twelve system properties carry that bit.
        EXPECT_TRUE(property->m_dwPropFlagsDef & 0x80000) << property->m_nPropertyId;
        ++builtIns;
    }
    EXPECT_EQ(builtIns, 2);

    CProduct* user = m_store->GetProduct(9, 0);
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->m_metaRules.GetSize(), 1);
    const CMetaRule* rule = user->m_metaRules[0];
    EXPECT_EQ(rule->m_nRuleId, 1u);
    // The rule starts on the product's own begin date.
    EXPECT_EQ(rule->m_tDateBeg, user->m_tDateBegin);
    ASSERT_EQ(rule->m_actions.GetSize(), 1);
    EXPECT_EQ(rule->m_actions[0]->m_strHover.ToUtf8(), "Click to add/edit part");
    EXPECT_EQ(rule->m_actions[0]->m_nItem1, 9);
    EXPECT_EQ(rule->m_actions[0]->m_dwFlags, 0x408u);
    EXPECT_NE(user->FindProperty(2)->FindOption(-1), nullptr);
    EXPECT_EQ(user->FindProperty(2)->FindOption(-1)->m_strLabel.ToUtf8(), "[other images]");
    EXPECT_TRUE(user->FindProperty(5)->FindOption(4)->m_strTooltip.IsEmpty());
    const CConsumable* pool = user->FindConsumableRule(1, 1);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->m_strCondition.ToUtf8(), "($PROP5$!=$OPT3$)");
    ASSERT_EQ(pool->m_rules.GetSize(), 2);
    EXPECT_EQ(pool->m_rules[1]->m_strEffect.ToUtf8(), "1,101-199,");
    EXPECT_DOUBLE_EQ(pool->m_rules[1]->m_fValMax, 999999.0);

    ASSERT_NE(m_store->GetProduct(10, 0), nullptr);
    EXPECT_EQ(m_store->GetProduct(10, 0)->m_metaRules.GetSize(), 1);
}

// A chassis with no view of its own receives one with id 1, so code that needs a view finds one.
// Bits 0x1 and 0x8 are set on top of the default flags.
TEST_F(StoreProductTest, AChassisWithoutViewsGetsTheDefault) {
    CProduct* chassis = m_store->GetProduct(0x20000D, 1);
    ASSERT_NE(chassis, nullptr);
    ASSERT_EQ(chassis->m_chassisViews.GetSize(), 1);
    EXPECT_EQ(chassis->m_chassisViews[0]->m_nChassisId, 1);
    EXPECT_EQ(chassis->m_chassisViews[0]->m_dwFlags, CHASSISVIEW_DEFAULT_FLAGS | 0x1u | 0x8u);
}

TEST_F(StoreProductTest, APairIsLoadedOnce) {
    // Unlisted: version 0 names the file, which holds version 1.
    CProduct* first = m_store->GetProduct(0x200008, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_nModelVer, 1);
    // Fragments are counted as well as products, because a repeated load could return the first
    // object and still append its fragments to the shared rule a second time.
    const int fragments = m_store->FindConnectionRule(kRuleId)->m_fragments.GetSize();
    // The stored model has version 1, yet a request for version 0 must find it again; comparing
    // the versions alone would miss it and read the file once more.
    EXPECT_EQ(m_store->GetProduct(0x200008, 0), first);
    EXPECT_EQ(CountOf(0x200008), 1);
    EXPECT_EQ(m_store->FindConnectionRule(kRuleId)->m_fragments.GetSize(), fragments);
}

TEST_F(StoreProductTest, ATagWithANulInItsNameIsNotTheFieldBeforeTheNul) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.File("cache/prod"));
    // The explicit length 50 keeps the embedded NULs. Without it the string would end at the first
    // one, after 20 characters, and the tag under test would be lost.
    const std::string body("<PRODUCT>\n<PRODUCTID\0X>1</PRODUCTID\0X>\n</PRODUCT>\n", 50);
    dir.Write("cache/prod/prod2097999_1.mod",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QUORVEL_FILE_EX>\n<FILE_TYPE>102</FILE_TYPE>\n"
              "<FILE_VERSION>0</FILE_VERSION>\n<FILE_DATE>2024-03-01:10:00:00</FILE_DATE>\n<APPLICATION>0</APPLICATION>\n"
              "<APP_VERSION>328283</APP_VERSION>\n<USER_ORG>1</USER_ORG>\n<USER>0</USER>\n" +
                  body + "</QUORVEL_FILE_EX>\n");
    // Replaces the fixture's folders with the temporary one, so cache/prod is looked up there. It
    // must come before the load.
    UseRoot(dir.Path(), dir.Path());
    EXPECT_EQ(m_store->LoadProductFile(L"prod2097999_1.mod", true, 2097999, 1), nullptr);
    // LoadProductFile finds no model with the wanted id and returns null, but the product it read
    // stays in the list. Its id of 0 shows that the odd tag did not set the field.
    ASSERT_EQ(m_store->m_products.GetSize(), 1);
    EXPECT_EQ(m_store->m_products[0]->m_nProductId, 0);
}

TEST_F(StoreProductTest, EveryProductOfAFileIsCompleted) {
    CProduct* wanted = m_store->GetProduct(0x200009, 1);
    ASSERT_NE(wanted, nullptr);
    EXPECT_EQ(wanted->m_nProductId, 0x200009);
    EXPECT_EQ(wanted->m_ports[0]->m_strLabel.ToUtf8(), "b");
    // Lookup-only proves that loading 0x200009 already brought this second product in; no file is
    // read for it here.
    CProduct* other = m_store->GetProduct(0x200020, 1, false, true);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->FindProperty(SYSPROP_STATUS), nullptr);
    EXPECT_NE(wanted->FindProperty(SYSPROP_STATUS), nullptr);
}

TEST_F(StoreProductTest, ACancelDuringCompletionLeavesNothing) {
    // The first missing part's message sets the cancel flag; the next fetch,
    // on the worker, unwinds.
    MessageBoxHandler previous = SetMessageBoxHandler([](const MessageBoxRequest&) {
        // The handler answers OK, so the box itself aborts nothing; only the flag does, and it
        // takes effect at the next fetch.
        theApp.m_bCancelLoad = true;
        return IDOK;
    });
    bool cancelled = false;
    std::thread worker([&] {
        // The exception has to be caught inside the thread function, since one that leaves a
        // std::thread's function ends the process.
        try {
            m_store->GetProduct(0x20000C, 1);
        } catch (const CLoaderCancelled&) {
            cancelled = true;
        }
    });
    // The join comes before cancelled is read, which makes the plain bool safe to share between
    // the threads. The handler and the flag are restored after it, when nothing can be loading any
    // more.
    worker.join();
    SetMessageBoxHandler(previous);
    theApp.m_bCancelLoad = false;
    EXPECT_TRUE(cancelled);
    // The product had been read before its parts were fetched, so unwinding must also take it out
    // of the store.
    EXPECT_EQ(CountOf(0x20000C), 0);
}

TEST_F(StoreProductTest, AvailabilityVerdicts) {
    // Trees built as the catalog file would give them.
    auto node = [](int32_t type, int32_t flags, int32_t link, const wchar_t* config = L"") {
        // Only the type, flags, link and config differ between the cases. Flag 0x10 leads to the
        // restricted verdict and flag 0x1 to not for sale.
        auto* item = new CCatalogItem();
        item->m_nType = type;
        item->m_nFlags = flags;
        item->m_nLinkId = link;
        item->m_strConfig = config;
        return item;
    };
    constexpr int32_t X = 0x200012;
    struct Case {
        const char* name;
        // The config cases use ",12,345," with a comma at both ends, so an id matches as a whole
        // entry: 34 is part of 345 and still stays undecided.
        std::function<void(CTypedPtrArray<CCatalogItem>&)> build;
        int32_t id;
        int32_t verdict;
    } cases[] = {
        {"no node names it", [&](auto& roots) { roots.Add(node(1, 0, 0)); }, X, AVAILABILITY_UNDECIDED},
        {"another maker", [&](auto& roots) { roots.Add(node(2, 0, 0x400001)); }, 0x400001, AVAILABILITY_RESTRICTED},
        {"manufacturer 0 passes", [&](auto&) {}, 13, AVAILABILITY_UNDECIDED},
        {"manufacturer 0 flagged", [&](auto& roots) { roots.Add(node(2, 0x10, 13)); }, 13, AVAILABILITY_RESTRICTED},
        {"restricted folder",
         [&](auto& roots) {
             // The flag sits on the folder while the product node has none, so the verdict has to
             // be carried down from parent to child.
             roots.Add(node(1, 0x10, 0));
             roots[0]->m_children.Add(node(2, 0, X));
         },
         X, AVAILABILITY_RESTRICTED},
        {"open folder",
         [&](auto& roots) {
             roots.Add(node(1, 0, 0));
             roots[0]->m_children.Add(node(2, 0, X));
         },
         X, AVAILABILITY_UNDECIDED},
        {"not for sale", [&](auto& roots) { roots.Add(node(2, 0x1, X)); }, X, AVAILABILITY_NOT_FOR_SALE},
        {"config 12", [&](auto& roots) { roots.Add(node(3, 0x1, 0, L",12,345,")); }, 12, AVAILABILITY_NOT_FOR_SALE},
        {"config 345", [&](auto& roots) { roots.Add(node(3, 0x1, 0, L",12,345,")); }, 345, AVAILABILITY_NOT_FOR_SALE},
        {"config 34", [&](auto& roots) { roots.Add(node(3, 0x1, 0, L",12,345,")); }, 34, AVAILABILITY_UNDECIDED},
        {"config 1234", [&](auto& roots) { roots.Add(node(3, 0x1, 0, L",12,345,")); }, 1234, AVAILABILITY_UNDECIDED},
        {"last answer wins",
         [&](auto& roots) {
             // Both nodes name the same product. The first gives not for sale, the second replaces
             // it with restricted, so the order of the roots matters.
             roots.Add(node(2, 0x1, X));
             roots.Add(node(2, 0x10, X));
         },
         X, AVAILABILITY_RESTRICTED},
    };
    for (const Case& c : cases) {
        CTypedPtrArray<CCatalogItem> roots;
        c.build(roots);
        EXPECT_EQ(m_store->CheckAvailability(c.id, roots, nullptr), c.verdict) << c.name;
    }
    // Show-all is decided before the maker and the tree: 0x400001 was restricted above and is now
    // available even with no nodes at all.
    m_store->m_bShowAll = 1;
    CTypedPtrArray<CCatalogItem> none;
    EXPECT_EQ(m_store->CheckAvailability(0x400001, none, nullptr), AVAILABILITY_AVAILABLE);
}

}  // namespace
