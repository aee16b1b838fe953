// Parts: the three file names, the bisection of a block file, the cache, the
// failure memory, and the part index with its lookups.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/Time.h"
#include "foundation/FileTypes.h"
#include "catalog/Part.h"
#include "StoreTestUtil.h"

using storetest::StoreFixture;
using testsupport::MessageBoxRecorder;
using testsupport::NginxServer;

namespace {

// Checks how the store finds a part: which file names it tries, how it locates a record in a block
// file, and what it remembers of successes and failures. The server fixture puts the test tree on
// a local nginx and compares the requests in its log with those expected. The tests on
// StorePartTest look at the results alone, for block files, the index rows of each maker and the
// bundle parts built from them. Message boxes are caught by a recorder, so failures can be checked
// by their text.
class StorePartServerTest : public StoreFixture {
protected:
    static void SetUpTestSuite() {
        s_server = new NginxServer();
        if (s_server->Ok()) storetest::PutTree(*s_server, storetest::StoreFixtureRoot(), "store");
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        StoreFixture::SetUp();
        // The server is started once for the suite, where only its state is kept; asserting it
        // here fails each test with the server's error text.
        ASSERT_TRUE(s_server->Ok()) << s_server->Error();
        m_env = std::make_unique<testsupport::ProxyEnvGuard>();
        storetest::CopyText(theApp.m_szCacheUrl, 256, s_server->UrlA("store/cache"));
        // The log is shared by all tests of the suite, so the mark is set last and later reads see
        // only the requests of the current test.
        m_mark = s_server->Mark();
    }
    void TearDown() override {
        // Released before the base fixture is taken down, in reverse order of SetUp.
        m_env.reset();
        StoreFixture::TearDown();
    }
    // Requests since the test began (waits for expected ones to reach the log).
    std::vector<std::string> Requests(size_t expected = 0) {
        return storetest::RequestPaths(s_server->LinesSince(m_mark, s_server->PortA(), expected));
    }

    static NginxServer* s_server;
    std::unique_ptr<testsupport::ProxyEnvGuard> m_env;
    size_t m_mark = 0;
};

NginxServer* StorePartServerTest::s_server = nullptr;

// Id 0x200400 is 2098176. The first name takes the hexadecimal id without its last two digits,
// 2004, the second the decimal id without its last two, 20981, and the third the whole decimal id.
TEST_F(StorePartServerTest, TriesTheThreeNamesInOrder) {
    MessageBoxRecorder boxes;
    EXPECT_EQ(m_store->GetPart(0x200400), nullptr);
    EXPECT_EQ(boxes.TakeOne().text.ToUtf8(),
              "Unable to load part data (PartEID: 2098176). This may be due to a missing or corrupted file.");
    EXPECT_EQ(Requests(3), (std::vector<std::string>{"/store/cache/part/part_2004xx.mod",
                                                     "/store/cache/part/part_20981xx.mod",
                                                     "/store/cache/part/part_2098176.mod"}));
}

TEST_F(StorePartServerTest, IdsWithoutFilesFetchNothing) {
    MessageBoxRecorder boxes;
    // None of these ids may lead to a request; 0x1FFFFF lies just below 0x200000.
    for (int32_t id : {0, 3, 4, 0x1FFFFF, 30050}) EXPECT_EQ(m_store->GetPart(id), nullptr) << id;
    // A request that is fetched marks the end of the log for the check.
    EXPECT_NE(m_store->GetPart(0x200041), nullptr);
    EXPECT_EQ(Requests(1), std::vector<std::string>{"/store/cache/part/part_2000xx.mod"});
}

TEST_F(StorePartServerTest, ASecondRequestIsServedFromTheCache) {
    CPart* part = m_store->GetPart(0x200050);
    ASSERT_NE(part, nullptr);
    // The same pointer comes back, so a caller gets the cached object and not a second reading of
    // the record.
    EXPECT_EQ(m_store->GetPart(0x200050), part);
    EXPECT_EQ(part->m_strLabel.ToUtf8(), "Supply");
    // The single-part file is the third try.
    CPart* single = m_store->GetPart(2098100);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->m_strLabel.ToUtf8(), "Single");
    EXPECT_EQ(Requests(4).size(), 4u);
}

TEST_F(StorePartServerTest, AFailureScopeAsksOnce) {
    MessageBoxRecorder boxes;
    {
        // While the scope lives, the store remembers a failed id: the second call gives null with
        // no new box and no new request, leaving one box and the three tries.
        CProductSpecSet::CFailureScope scope(*m_store);
        EXPECT_EQ(m_store->GetPart(0x2003F0), nullptr);
        EXPECT_EQ(m_store->GetPart(0x2003F0), nullptr);
        EXPECT_EQ(boxes.Take().size(), 1u);
        EXPECT_EQ(Requests(3).size(), 3u);
    }
    EXPECT_EQ(m_store->GetPart(0x2003F0), nullptr);
    EXPECT_EQ(m_store->GetPart(0x2003F0), nullptr);
    // Outside the scope the failure is not remembered, so each of the two calls reports it again.
    EXPECT_EQ(boxes.Take().size(), 2u);
}

class StorePartTest : public StoreFixture {};

TEST_F(StorePartTest, BisectionFindsEveryRecordAndEnds) {
    // Blank lines, indentation, CR LF and a blank tail separate the records.
    for (int32_t id : {0x200041, 0x200045, 0x200050, 0x200070, 0x2000FF}) {
        CPart* part = m_store->LoadPartFile(id, FILE_TYPE_PART_BLOCK, true);
        ASSERT_NE(part, nullptr) << id;
        EXPECT_EQ(part->m_nPartId, id);
    }
    // Absent ids lie before the first record, in the gaps between records and behind the last, so
    // the search has to end without a match at both ends as well as in the middle.
    for (int32_t id : {0x200000, 0x200040, 0x200042, 0x200046, 0x20006F, 0x200071, 0x200100, 0x2003FF})
        EXPECT_EQ(m_store->LoadPartFile(id, FILE_TYPE_PART_BLOCK, true), nullptr) << id;
    // The wrong type for the name: none, no box.
    EXPECT_EQ(m_store->LoadPartFile(0x200041, FILE_TYPE_PART, true), nullptr);
    EXPECT_EQ(m_store->LoadPartFile(0x1FFFFF, FILE_TYPE_PART_BLOCK, true), nullptr);
}

TEST_F(StorePartTest, IndexSegmentsKeepWhatTheBodyHolds) {
    struct Case {
        int32_t maker;
        int32_t rows;
    } cases[] = {{3, 2}, {4, 3}, {5, 0}, {6, 3}, {7, 0}, {8, 0}};  // 7: wrong type, 8: no file
    for (const Case& c : cases) {
        // Both start at -1, so the checks show that the call sets them even when it returns false.
        int32_t first = -1, count = -1;
        EXPECT_EQ(m_store->GetPartIndexSegment(c.maker, first, count), c.rows > 0) << c.maker;
        EXPECT_EQ(count, c.rows) << c.maker;
        // A new segment goes to the end of the shared row array, so its end is the array's size.
        // For a maker without rows, first is that size and count is 0.
        EXPECT_EQ(first + count, int32_t(m_store->m_partIndexRows.size())) << c.maker;
    }
    // Each maker is asked for once, also when it had nothing.
    const size_t segments = m_store->m_partIndexSegments.size();
    int32_t first = 0, count = 0;
    // Maker 8 had no file, yet its empty segment was stored, so asking again adds none.
    m_store->GetPartIndexSegment(8, first, count);
    EXPECT_EQ(m_store->m_partIndexSegments.size(), segments);
}

TEST_F(StorePartTest, IndexLookups) {
    MessageBoxRecorder boxes;
    int32_t first = 0, count = 0;
    ASSERT_TRUE(m_store->GetPartIndexSegment(1, first, count));
    // Reading stops at the empty line.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(m_store->GetPartNumber(0x200041).ToUtf8(), "pn-200041");
    EXPECT_EQ(m_store->GetPartNumber(0x200070).ToUtf8(), std::string(49, 'L'));
    EXPECT_EQ(m_store->GetPartNumber(0x200100).ToUtf8(), "");

    CPart part;
    part.m_nPartId = 0x200041;
    EXPECT_TRUE(m_store->GetPartIndexStatus(part));
    EXPECT_EQ(part.m_nPartStatus, 2);
    EXPECT_EQ(part.m_tPartStatusDate, 86400);
    // The same part is used again with status 2 still in it: a failed lookup must reset both
    // fields and not leave the old values.
    part.m_nPartId = 0x200045;
    EXPECT_FALSE(m_store->GetPartIndexStatus(part));
    EXPECT_EQ(part.m_nPartStatus, 0);
    EXPECT_EQ(part.m_tPartStatusDate, LocalToTime(1970, 1, 2, 0, 0, 0));

    // The index has this number as pn-200041, so the match ignores case.
    EXPECT_EQ(m_store->FindPartByNumber(L"PN-200041", 1, false, false), 0x200041);
    EXPECT_EQ(m_store->FindPartByNumber(L"pn-200050", 1, true, false), 0x200050);
    EXPECT_EQ(m_store->FindPartByNumber(L"NONE", 1, false, false), 0);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(StorePartTest, BundlePartsAreCopiesOfTheFlaggedRows) {
    // With the data folder empty no local index names a maker: no bundles.
    EXPECT_TRUE(m_store->GetBundleParts().IsEmpty());
    EXPECT_TRUE(m_store->m_bBundlePartsBuilt);

    // A fresh store is needed because m_store has already marked its bundle list as built and
    // would not look again.
    CProductSpecSet store;
    testsupport::TempDir folder;
    std::filesystem::create_directories(folder.File("part"));
    // The file is empty because only its name matters here: it tells the store that maker 1
    // exists, and the rows come from elsewhere.
    folder.Write("part/partidx_1.mod", "");
    theApp.m_strDataFolder = CString(folder.Path());
    CTypedPtrArray<CPart>& bundles = store.GetBundleParts();
    theApp.m_strDataFolder.Empty();
    ASSERT_EQ(bundles.GetSize(), 1);
    EXPECT_EQ(bundles[0]->m_nPartId, 0x2000FF);
    // The bundle list has its own copy, separate from the cached part with the same id.
    EXPECT_NE(bundles[0], store.GetPart(0x2000FF));
}

}  // namespace
