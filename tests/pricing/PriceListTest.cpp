// Price-list files and their loading: the records of a file, read through the
// deployment server (nginx on loopback, behind basic authentication) and
// through file://, the failures that keep nothing, the sync of the loaded
// lists with the quote's, and the amounts of a detail.

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "foundation/Units.h"
#include "platform/base/Settings.h"
#include "platform/base/Time.h"
#include "pricing/DesignEffort.h"
#include "pricing/PriceCostCache.h"
#include "pricing/PriceList.h"
#include "project/VoklaDoc.h"
#include "rules/ConfigurationTree.h"
#include "support/NetTestServers.h"
#include "support/QuoteDocument.h"
#include "support/Support.h"

using namespace testsupport;

namespace {

// The manufacturer starts at bit 21 and the list number lies below it, so this id is 2097153. The
// amount test relies on this split: a detail of this list finds the rates whose source is 1.
constexpr int32_t kList1 = (1 << 21) | 1;  // manufacturer 1, list 1
const char* const kLoadFailed = "Manufacturer pricing data could not be loaded.";

// The capacity counts wide characters including the terminator and must be at least 1. Longer text
// is cut without notice, and since wcsncpy writes no terminator when the text fills its limit, the
// last place is set by hand.
void Copy(wchar_t* buffer, size_t capacity, const std::string& text) {
    std::wcsncpy(buffer, CString(text).GetString(), capacity - 1);
    buffer[capacity - 1] = 0;
}

// Makes a rate that turns an amount in the from currency into the to currency by multiplying: 35
// at 0.92 gives 32.2. The tests hand the new object straight to the deployment's rate array and
// keep no pointer to it.
CExchangeRate* Rate(int32_t source, int32_t from, int32_t to, double value) {
    auto* rate = new CExchangeRate;
    rate->m_nSourceId = source;
    rate->m_nCurrFrom = from;
    rate->m_nCurrTo = to;
    rate->m_fRate = value;
    return rate;
}

enum class Source { Nginx, File };

// One server runs for the whole suite, while the deployment, document and cache are new for each
// test. Whatever a test puts on the server stays there for the tests that run after it, so a new
// file name must not collide with one that another test expects to be missing, such as
// plist404.mod.
class PriceListLoad : public AppFixture {
protected:
    static void SetUpTestSuite() {
        s_nginx = new NginxServer();
        // Each file of the folder is served under its bare name, so a test can ask for the same
        // name through the server or through the folder.
        for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("pricing")))
            s_nginx->Put("" + entry.path().filename().string(), ReadFileBytes(entry.path().string()));
        // A file that exists but holds no bytes, which is a different failure from a missing one.
        s_nginx->Put("empty.mod", "");
        // The compressed twin of edges.mod, deflated by the tagged writer.
        const std::string plain = ReadFileBytes(TestDataPath("pricing/edges.mod"));
        // The marker is 15 characters long with its line feed, so the slice starts right after the
        // header line and stops before the closing root tag. The text has to match exactly:
        // without a match, npos + 15 wraps round to 14 and the slice would start at byte 14.
        const size_t from = plain.find("<USER>0</USER>\n") + 15;
        const size_t to = plain.rfind("</QUORVEL_FILE_EX>");
        CFileXML writer(FXF_WRITE, FILE_TYPE_PRICE_LIST);
        writer.Append(plain.data() + from, to - from);
        // Close comes before the buffer is read because it returns the length. That length is
        // passed on explicitly, since compressed bytes can contain zeros that would end a C string
        // early.
        const uint32_t length = writer.Close();
        s_deflated = std::string(reinterpret_cast<const char*>(writer.GetBuffer()), length);
        s_nginx->Put("edges_deflated.mod", s_deflated);
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        s_nginx = nullptr;
    }
    // The application object is global, so it is pointed at this fixture's own deployment here and
    // detached again in TearDown. Each test starts on the server road; one that wants local files
    // calls Use itself.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(s_nginx->Ok()) << s_nginx->Error();
        m_env = std::make_unique<ProxyEnvGuard>();
        ASSERT_TRUE(theApp.m_internet.OpenSession());
        Use(Source::Nginx);
        theApp.m_pDeployment = &m_deployment;
        m_design = testsupport::OpenQuoteDocument(m_doc);
        m_cache = std::make_unique<CPriceCostCache>();
    }
    // The cache goes before the document because its active adjustments are plain pointers to the
    // design's own objects. The application's pointers are cleared since the deployment is a
    // member of the fixture and dies with it. The data folder override is taken back here because
    // Use sets it and does not undo it when switching to the server.
    void TearDown() override {
        m_cache.reset();
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pDeployment = nullptr;
        m_env.reset();
        ClearSettingOverride(L"DATA_ROOT");
        AppFixture::TearDown();
    }
    // Can be called again in the middle of a test to change roads, as it overwrites address, user
    // and password together. The capacities passed to Copy have to match the sizes of the
    // application's buffers.
    void Use(Source source) {
        if (source == Source::Nginx) {
            Copy(theApp.m_szDeployUrl, 256, s_nginx->UrlB("auth"));
            Copy(theApp.m_szDeployUser, 64, NginxServer::kUserB);
            Copy(theApp.m_szDeployPassword, 64, NginxServer::kPasswordB);
        } else {
            // Local files are read only inside the data folder.
            SetSettingOverride(L"DATA_ROOT", CString(TestDataPath("pricing")));
            Copy(theApp.m_szDeployUrl, 256, "file://" + TestDataPath("pricing"));
            // A terminator in the first place empties both texts, so the server's pair does not
            // linger on the file road.
            theApp.m_szDeployUser[0] = theApp.m_szDeployPassword[0] = 0;
        }
    }
    // Returns the first detail with this part id, or null. The detail stays with the cache, so the
    // pointer must not be used after the cache is replaced or its lists are synced.
    const CPriceListDetail* Detail(int32_t partId, bool asPrice = true) const {
        for (const CPriceListDetail* detail : asPrice ? m_cache->m_priceDetails : m_cache->m_costDetails)
            if (detail->m_nPartId == partId) return detail;
        return nullptr;
    }
    // A load that must fail: the one stop box and nothing kept.
    void ExpectRefused(const char* name) {
        SCOPED_TRACE(name);
        // The rates live in the deployment, not in the cache, so they are counted before the load.
        // Otherwise a file that breaks off after its rate records could leave some behind
        // unnoticed.
        const int rates = m_deployment.m_exchangeRates.GetSize();
        m_cache->LoadPriceList(CString(name), true, 7);
        const MessageBoxRequest box = m_boxes.TakeOne();
        EXPECT_EQ(box.text.ToUtf8(), kLoadFailed);
        // Only the icon part of the style is compared, so the buttons of the box do not matter
        // here.
        EXPECT_EQ(box.style & MB_ICONMASK, uint32_t(MB_ICONSTOP));
        EXPECT_TRUE(m_cache->m_priceDetails.IsEmpty());
        EXPECT_EQ(m_deployment.m_exchangeRates.GetSize(), rates);
    }

    static NginxServer* s_nginx;
    static std::string s_deflated;
    // The time is fixed because a cost load compares list dates with now. The lists in the expired
    // files must end before noon UTC on 19 December 2026 for the date test to hold.
    FixedClock m_clock{UtcToTime(2026, 12, 19, 12, 0, 0)};
    MessageBoxRecorder m_boxes;
    std::unique_ptr<ProxyEnvGuard> m_env;
    CDeployment m_deployment;
    std::unique_ptr<CVoklaDoc> m_doc;
    // Points to the design that came with the document and is not freed here. It is invalid once
    // m_doc is reset.
    CDesignEffort* m_design = nullptr;
    std::unique_ptr<CPriceCostCache> m_cache;
};

NginxServer* PriceListLoad::s_nginx = nullptr;
std::string PriceListLoad::s_deflated;

// ---- the records of one file ----

TEST_F(PriceListLoad, TheEdgesOfAFileOverBothRoads) {
    struct Road {
        Source source;
        const char* name;
    };
    // The plain file goes over both roads and the compressed one over the server, and all three
    // have to give the same records.
    for (const Road road : {Road{Source::Nginx, "edges.mod"}, Road{Source::File, "edges.mod"},
                            Road{Source::Nginx, "edges_deflated.mod"}}) {
        SCOPED_TRACE(road.name);
        Use(road.source);
        m_cache = std::make_unique<CPriceCostCache>();
        // Rates left by the previous road would otherwise count towards the 2 expected below.
        m_deployment.m_exchangeRates.RemoveAll();
        // Taken before the load, so that the log lines read at the end belong to this load alone.
        const size_t mark = s_nginx->Mark();
        m_cache->LoadPriceList(CString(road.name), true, 7);
        EXPECT_EQ(m_boxes.Count(), 0u);
        ASSERT_EQ(m_cache->m_priceDetails.GetSize(), 8);
        EXPECT_TRUE(m_cache->m_costDetails.IsEmpty());

        struct Row {
            int32_t partId;
            int32_t currency;
            int32_t flags;
            int32_t unit;
            double price;
        };
        // One metre is 3.28084 feet, so converting twice gives 3.28084 * 3.28084 = 10.7639 square
        // feet in a square metre, the factor that scales a price per square foot.
        const double perSquareFoot = FromMeters(UNIT_FT, FromMeters(UNIT_FT, 1));
        // Length prices are held per metre whatever unit the file used, so unit and price change
        // together: a foot gives 1 / 0.3048 = 3.28084, an inch 1 / 0.0254 = 39.3701 and a
        // centimetre 100. Part 16 has an unknown unit and keeps both its unit and its price.
        const Row rows[] = {
            {10, 0, 0, 0, 1},                            // before any PRICELIST
            {11, 840, 260, 0, 0},                         // "nan" counts 0
            {12, 840, 8, UOFM_PER_METER, 1 / 0.3048},     // the second block keeps CURCODE
            {13, 840, 8, UOFM_PER_METER, 1 / 0.0254},
            {14, 840, 8, UOFM_PER_METER, 100},
            {15, 840, 8, UOFM_PER_METER, perSquareFoot},  // about 10.7639
            {16, 840, 8, 42, 1},                          // an unknown unit is left alone
            {17, 840, 8, 0, 4},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.partId);
            const CPriceListDetail* detail = Detail(row.partId);
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->m_nListId, 7);  // whatever the file said
            EXPECT_EQ(detail->m_nListCurrency, row.currency);
            EXPECT_EQ(detail->m_nListFlags, row.flags);
            EXPECT_EQ(detail->m_nUnitOfMeasure, row.unit);
            EXPECT_DOUBLE_EQ(detail->m_fUnitPrice, row.price);
        }
        // Checked once more against a plain number, because the row's expected value comes from
        // FromMeters itself and would follow any mistake made there.
        EXPECT_NEAR(Detail(15)->m_fUnitPrice, 10.7639, 1e-4);
        EXPECT_EQ(Detail(11)->m_fFixedPrice, 0);  // "1e999" counts 0

        // The terms in file order; the second tree replaced the first.
        const CPriceListDetail* terms = Detail(17);
        ASSERT_EQ(terms->m_relatives.GetSize(), 2);
        EXPECT_DOUBLE_EQ(terms->m_relatives[0]->m_fRelPrice, 0.2);
        EXPECT_EQ(terms->m_relatives[0]->m_nRelItem, 11);
        EXPECT_EQ(terms->m_relatives[1]->m_nRelType, RELTYPE_MANUFACTURER);
        EXPECT_EQ(terms->m_relatives[1]->m_nRelFlag, RELFLAG_FIRST_UNIT_AMOUNT);
        ASSERT_EQ(terms->m_rules.GetSize(), 1);
        EXPECT_EQ(terms->m_rules[0]->m_strCondition, L"[P:1]=2");
        EXPECT_EQ(terms->m_rules[0]->m_strValue, L"10");
        EXPECT_EQ(terms->m_rules[0]->m_nFlags, PRICERULE_KEEP_FIRST);
        ASSERT_NE(terms->m_pConfigTree, nullptr);
        EXPECT_EQ(terms->m_pConfigTree->m_nTreeId, 2);
        // 28 is 0x1C, three bits. Comparing the whole value also proves that no other flag was set
        // along the way.
        EXPECT_EQ(terms->m_dwFlags, 28u);

        // The first rate decided for the file against manufacturer 0: both kept,
        // "inf" counting 0.
        ASSERT_EQ(m_deployment.m_exchangeRates.GetSize(), 2);
        EXPECT_EQ(m_deployment.m_exchangeRates[0]->m_nSourceId, 5);
        EXPECT_EQ(m_deployment.m_exchangeRates[0]->m_fRate, 0);
        EXPECT_EQ(m_deployment.m_exchangeRates[1]->m_nCurrTo, 978);
        EXPECT_DOUBLE_EQ(m_deployment.m_exchangeRates[1]->m_fRate, 0.92);
        EXPECT_EQ(m_deployment.m_exchangeRates[1]->m_strNote, L"dollar to euro");

        // The file road sends no request, so there is a log to check only for the server. Under
        // basic authentication the first request goes out without the pair, draws the 401 and is
        // repeated with it, which makes two lines for one load.
        if (road.source == Source::Nginx) {
            // One request refused, one answered with the deployment pair, both on port B.
            const std::vector<AccessLogLine> lines = s_nginx->LinesSince(mark, 0, 2);
            ASSERT_EQ(lines.size(), 2u) << Describe(lines);
            for (const AccessLogLine& line : lines) EXPECT_EQ(line.port, s_nginx->PortB()) << Describe(lines);
            EXPECT_EQ(lines[0].status, 401);
            EXPECT_EQ(lines[1].status, 200);
            EXPECT_EQ(lines[1].user, NginxServer::kUserB);
        }
    }
}

TEST_F(PriceListLoad, RatesAreKeptOncePerManufacturer) {
    // A rate of manufacturer 0 already known: the file's rates, decided
    // against manufacturer 0, are all passed over.
    m_deployment.m_exchangeRates.Add(Rate(0, 978, 840, 1.2));
    m_cache->LoadPriceList(L"edges.mod", true, 7);
    EXPECT_EQ(m_deployment.m_exchangeRates.GetSize(), 1);
    // Passing over the rates must not cost any details: all 8 are still kept.
    EXPECT_EQ(m_cache->m_priceDetails.GetSize(), 8);

    // Manufacturer 1 known: a second file of it adds none, even with other rates.
    m_deployment.m_exchangeRates.RemoveAll();
    m_deployment.m_exchangeRates.Add(Rate(1, 840, 978, 0.92));
    m_cache->LoadPriceList(L"same_maker.mod", true, 8);
    EXPECT_EQ(m_deployment.m_exchangeRates.GetSize(), 1);
    EXPECT_NE(Detail(31), nullptr);
    // Another manufacturer adds its own, every block of the file.
    m_cache->LoadPriceList(L"other_maker.mod", true, 9);
    // One rate was known and the file brings two. The choice is made once for the file: if it were
    // made anew for each rate, the second would find manufacturer 2 already known through the
    // first, and the total would be 2.
    ASSERT_EQ(m_deployment.m_exchangeRates.GetSize(), 3);
    EXPECT_EQ(m_deployment.m_exchangeRates[1]->m_nSourceId, 2);
    EXPECT_DOUBLE_EQ(m_deployment.m_exchangeRates[2]->m_fRate, 0.9);

    // Without deployment settings the rates are not kept; the details are.
    theApp.m_pDeployment = nullptr;
    // A cache of its own, since m_cache already holds details of this file and the count of 1 must
    // come from this load alone.
    CPriceCostCache alone;
    alone.LoadPriceList(L"other_maker.mod", true, 9);
    EXPECT_EQ(alone.m_priceDetails.GetSize(), 1);
    theApp.m_pDeployment = &m_deployment;
    EXPECT_EQ(m_deployment.m_exchangeRates.GetSize(), 3);
}

TEST_F(PriceListLoad, OnlyACostLoadChecksTheDates) {
    // Now lies after the lists' TO: a cost load stops at the list and keeps
    // what came before it; an exempt id is not checked; a price load never is.
    struct Row {
        const char* name;
        bool asPrice;
        std::vector<int32_t> parts;
    };
    // Part 20 stands before the expired list in the file and part 21 is lost when the load stops
    // there. The same file gives both parts when loaded as prices, so the difference comes from
    // the kind of load and not from the records.
    const Row rows[] = {
        {"expired.mod", false, {20}},
        {"expired_exempt.mod", false, {20, 21}},
        {"expired.mod", true, {20, 21}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.asPrice ? " price" : " cost"));
        m_cache = std::make_unique<CPriceCostCache>();
        m_cache->LoadPriceList(CString(row.name), row.asPrice, 3);
        // Price and cost details are kept in two separate arrays, and a load fills only the one it
        // was asked for. The other is checked to be empty at the end of each round.
        const CTypedPtrArray<CPriceListDetail>& kept = row.asPrice ? m_cache->m_priceDetails : m_cache->m_costDetails;
        std::vector<int32_t> parts;
        for (const CPriceListDetail* detail : kept) parts.push_back(detail->m_nPartId);
        // Compares the order as well as the ids, so the details must be kept in file order.
        EXPECT_EQ(parts, row.parts);
        EXPECT_TRUE((row.asPrice ? m_cache->m_costDetails : m_cache->m_priceDetails).IsEmpty());
    }
}

TEST_F(PriceListLoad, AFailedLoadShowsOneBoxAndKeepsNothing) {
    for (Source source : {Source::Nginx, Source::File}) {
        Use(source);
        for (const char* name : {"missing.mod", "product.mod", "cut_short.mod"}) ExpectRefused(name);
    }
    Use(Source::Nginx);
    ExpectRefused("empty.mod");
    // A server that does not answer.
    Copy(theApp.m_szDeployUrl, 256, "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/auth");
    // This file loads in the tests above, so only the address can make it fail here.
    ExpectRefused("edges.mod");
}

TEST_F(PriceListLoad, AFailedListCountsAsLoadedWhileTheQuoteNamesIt) {
    const size_t mark = s_nginx->Mark();
    m_cache->SyncPriceLists({404});
    EXPECT_EQ(m_boxes.TakeOne().text.ToUtf8(), kLoadFailed);
    // The list is already counted as loaded, so the second sync neither fetches it again nor
    // raises the version, which stays at 1 from the failed load.
    m_cache->SyncPriceLists({404});
    EXPECT_EQ(m_cache->m_loadedListIds, std::vector<int32_t>{404});
    EXPECT_EQ(m_cache->m_nPriceListVersion, 1);
    size_t requests = 0;
    // The file name is built from the list id, and the space after it marks the end of the path in
    // the request line. Every fetch also leaves a 401 line first, so those are skipped: one fetch
    // writes two lines and counts as 1.
    for (const AccessLogLine& line : s_nginx->LinesSince(mark, s_nginx->PortB(), 1))
        requests += line.request.find("/auth/plist404.mod ") != std::string::npos && line.status != 401;
    EXPECT_EQ(requests, 1u);
}

// ---- the loaded lists follow the quote's ----

TEST_F(PriceListLoad, SyncDropsAndLoadsByTheQuotesIds) {
    // Two existing files served under the names that ids 5 and 6 lead to. Each holds a single
    // detail, so the ids read back below show one entry per loaded list.
    s_nginx->Put("plist5.mod", ReadFileBytes(TestDataPath("pricing/other_maker.mod")));
    s_nginx->Put("plist6.mod", ReadFileBytes(TestDataPath("pricing/same_maker.mod")));
    // Reads the list id of every detail in array order, which shows both which lists are loaded
    // and in what order they came.
    auto ids = [this] {
        std::vector<int32_t> lists;
        for (const CPriceListDetail* detail : m_cache->m_priceDetails) lists.push_back(detail->m_nListId);
        return lists;
    };
    m_cache->SyncPriceLists({5, 6});
    EXPECT_EQ(ids(), (std::vector<int32_t>{5, 6}));
    // The version rises by one for each list loaded or dropped, not once per sync. Two loads make
    // 2, dropping list 5 makes 3 and loading it again makes 4.
    EXPECT_EQ(m_cache->m_nPriceListVersion, 2);
    m_cache->SyncPriceLists({6});
    EXPECT_EQ(ids(), std::vector<int32_t>{6});
    EXPECT_EQ(m_cache->m_nPriceListVersion, 3);
    m_cache->SyncPriceLists({6, 5});
    // List 6 was kept in place and list 5 is added behind it, so the order differs from that of
    // the first sync.
    EXPECT_EQ(ids(), (std::vector<int32_t>{6, 5}));
    EXPECT_EQ(m_cache->m_loadedListIds, (std::vector<int32_t>{6, 5}));
    EXPECT_EQ(m_cache->m_nPriceListVersion, 4);
    m_cache->SyncPriceLists({6, 5});  // nothing changed
    EXPECT_EQ(m_cache->m_nPriceListVersion, 4);

    // Id 0 is counted, never fetched.
    const size_t mark = s_nginx->Mark();
    m_cache->SyncPriceLists({0});
    EXPECT_EQ(m_cache->m_loadedListIds, std::vector<int32_t>{0});
    EXPECT_TRUE(m_cache->m_priceDetails.IsEmpty());
    EXPECT_EQ(m_cache->m_nPriceListVersion, 7);  // two drops, one load
    // The log is compared as text so that a failure prints the requests that should not have been
    // sent.
    EXPECT_EQ(Describe(s_nginx->LinesSince(mark, 0, 0)), Describe({}));
}

TEST_F(PriceListLoad, DetailsOfAnotherListGoWithTheirFile) {
    s_nginx->Put("plist7.mod", ReadFileBytes(TestDataPath("pricing/stray_ids.mod")));
    m_cache->SyncPriceLists({7});
    ASSERT_EQ(m_cache->m_priceDetails.GetSize(), 2);  // of LISTID 0 and 9 in the file
    // Loading stamps every detail with the id that was asked for, here 7, and dropping goes by
    // that id. If the ids 0 and 9 from the file were kept, both details would stay behind.
    m_cache->SyncPriceLists({});
    EXPECT_TRUE(m_cache->m_priceDetails.IsEmpty());
}

TEST_F(PriceListLoad, TheActiveAdjustmentsAreTheQuotesCostAdjustments) {
    // Four adjustments of which the first and third carry the cost flag. The third has the percent
    // flag too, so the flag must be tested as a bit and not by comparing the whole value.
    for (int32_t flags : {ADJUSTMENT_COST, ADJUSTMENT_FIRST_TOTAL, ADJUSTMENT_COST | ADJUSTMENT_PERCENT, 0}) {
        auto* adjustment = new CQuoteAdjustment;
        adjustment->m_nFlags = flags;
        m_design->m_adjustments.Add(adjustment);
    }
    // A leftover preference for a list that the quote does not name; the sync has to reset it to
    // 0.
    m_cache->m_nPreferredListId = 5;
    m_cache->SyncPriceLists({});
    // The pointers themselves are compared: the cache refers to the design's adjustments, in the
    // design's order, and makes no copies.
    EXPECT_EQ(m_cache->m_activeAdjustments,
              (std::vector<CQuoteAdjustment*>{m_design->m_adjustments[0], m_design->m_adjustments[2]}));
    EXPECT_EQ(m_cache->m_nPreferredListId, 0);
    // Without a current design the sync must empty the list rather than keep pointers from the
    // last one.
    m_doc->m_pCurrentDesign = nullptr;
    m_cache->SyncPriceLists({});
    EXPECT_TRUE(m_cache->m_activeAdjustments.empty());
}

// ---- amounts ----

TEST(PriceListRecords, ApplyMultiplierRoundsByTheListFlags) {
    struct Row {
        double value;
        double multiplier;
        uint32_t flags;
        int32_t listFlags;
        double expected;
    };
    // 9.99 * 1.5 is 14.985, which 0x104 takes to 15 and 0x4 alone to 14.99. With 0x10 | 0x200, 19
    // goes down to 10, a step of ten; with 0x8 | 0x40, 10.001 goes up to 10.01. The last two rows
    // show that the components flag, or a missing multiplier flag, leaves the value alone: it is
    // neither multiplied nor rounded.
    const Row rows[] = {
        {9.99, 1.5, PRICEDETAIL_MULTIPLIER, 0x104, 15},
        {9.99, 1.5, PRICEDETAIL_MULTIPLIER, 0x4, 14.99},  // no decimal bit: two decimals
        {-9.99, 1.5, PRICEDETAIL_MULTIPLIER, 0x104, -15},
        {19, 1, PRICEDETAIL_MULTIPLIER, 0x10 | 0x200, 10},
        {10.001, 1, PRICEDETAIL_MULTIPLIER, 0x8 | 0x40, 10.01},
        {9.99, 1.5, PRICEDETAIL_MULTIPLIER, 0x40, 14.985},  // no mode: not rounded
        {9.99, 1.5, PRICEDETAIL_MULTIPLIER | PRICEDETAIL_COMPONENTS, 0x104, 9.99},
        {9.99, 1.5, 0, 0x104, 9.99},
    };
    for (const Row& row : rows) {
        CPriceListDetail detail;
        detail.m_fMultiplier = row.multiplier;
        detail.m_dwFlags = row.flags;
        detail.m_nListFlags = row.listFlags;
        EXPECT_NEAR(detail.ApplyMultiplier(row.value), row.expected, 1e-9)
            << row.value << " flags " << row.flags << " list " << row.listFlags;
    }
}

TEST(PriceListRecords, PlaceholdersAndDateExemptIds) {
    const char* const texts[] = {"[not available]", "[call to quote]", "[EXCL]", "[Ostrafen to quote]",
                                 "[not available]", "[not available]"};
    for (uint32_t kind = 0; kind <= 5; ++kind) {
        CPriceListDetail detail;
        // The shift binds tighter than the or, so the kind is moved into its place first and then
        // joined with the placeholder flag. Kinds 0, 4 and 5 share the general text.
        detail.m_dwFlags = PRICEDETAIL_PLACEHOLDER | kind << kPlaceholderShift;
        EXPECT_EQ(detail.GetPlaceholderText().ToUtf8(), texts[kind]) << kind;
    }
    struct Row {
        int32_t id;
        bool exempt;
    };
    // Both limits are tested from each side. Under manufacturer 120 with bit 0x10000 set, number
    // 1000 is exempt and 999 is not. The range from 0x0D800000 to 0x0D9FFFFF is everything whose
    // part above bit 21 is 108, and 0x0DA00000 is the first id of 109.
    for (const Row row : {Row{(120 << 21) | 0x10000 | 1000, true}, Row{(120 << 21) | 0x10000 | 999, false},
                          Row{0x0D800000, true}, Row{0x0D9FFFFF, true}, Row{0x0DA00000, false}, Row{kList1, false}})
        EXPECT_EQ(IsDateExemptListId(row.id), row.exempt) << std::hex << row.id;
}

TEST_F(PriceListLoad, ADetailsAmountAsTheQuoteShowsIt) {
    // Source 1 is the manufacturer inside kList1, and 840 is the quote's currency, so amounts in
    // 978 are converted and those in 826 find no rate.
    m_deployment.m_exchangeRates.Add(Rate(1, 978, 840, 0.92));
    struct Row {
        const char* name;
        uint32_t flags;
        int32_t currency;
        bool relative;
        double expected;
    };
    // Three units at 10 plus the fixed 5 make 35. Multiplying gives 52.5, rounding up 53, and
    // converting 53 * 0.92 = 48.76. The order matters: converting first would give 32.2, then 48.3
    // and finally 49. Relative terms and component prices come back unconverted, and a missing
    // rate gives 0 rather than the unconverted amount.
    const Row rows[] = {
        {"own currency", 0, 840, false, 3 * 10 + 5},
        {"converted", 0, 978, false, (3 * 10 + 5) * 0.92},
        {"multiplied, rounded, converted", PRICEDETAIL_MULTIPLIER, 978, false, 53 * 0.92},  // 52.5 rounded up
        {"first relative term", 0, 840, true, 0.2},
        {"relative, unconverted", PRICEDETAIL_RELATIVE, 978, true, 0.2},
        {"components, unconverted", PRICEDETAIL_COMPONENTS | PRICEDETAIL_MULTIPLIER, 978, false, 35},
        {"no rate", 0, 826, false, 0},
    };
    for (const Row& row : rows) {
        CPriceListDetail detail;
        detail.m_nListId = kList1;
        detail.m_fUnitPrice = 10;
        detail.m_fFixedPrice = 5;
        detail.m_fMultiplier = 1.5;
        detail.m_dwFlags = row.flags;
        detail.m_nListCurrency = row.currency;
        detail.m_nListFlags = PRICELIST_ROUND_UP | PRICELIST_DECIMALS_0;
        if (row.relative) {
            // Two terms, so that a sum of 0.9 or the last term's 0.7 would show up as wrong; the
            // first one is expected.
            for (double factor : {0.2, 0.7}) {
                auto* term = new CPriceCostRelative;
                term->m_fRelPrice = factor;
                detail.m_relatives.Add(term);
            }
        }
        EXPECT_NEAR(m_cache->GetDetailAmount(3, &detail), row.expected, 1e-9) << row.name;
    }
    EXPECT_EQ(m_cache->GetDetailAmount(3, nullptr), 0);
}

TEST_F(PriceListLoad, TheQuotesRateLookup) {
    // Own currency without any rate.
    EXPECT_EQ(m_design->GetExchangeRate(840, 1), 1.0);
    EXPECT_EQ(m_design->GetExchangeRate(978, 1), 0);
    // The order of adding is part of the test: the rate of manufacturer 3 comes first, so a lookup
    // that simply took the first matching currency would return 0.7 everywhere.
    m_deployment.m_exchangeRates.Add(Rate(3, 978, 840, 0.7));
    m_deployment.m_exchangeRates.Add(Rate(0, 978, 840, 0.5));
    m_deployment.m_exchangeRates.Add(Rate(1, 978, 840, 0.92));
    m_deployment.m_exchangeRates.Add(Rate(1, 840, 978, 1.087));
    struct Row {
        int32_t from;
        int32_t source;
        double expected;
    };
    // The exact manufacturer wins, wherever its rate stands. Manufacturer 2 has none and falls
    // back to the rate of source 0, which is 0.5, while asking for source 0 itself takes the first
    // rate for the currencies, 0.7. Currency 826 has no rate and gives 0, and the quote's own
    // currency gives 1 for any manufacturer.
    for (const Row row : {Row{978, 1, 0.92}, Row{978, 2, 0.5}, Row{978, 0, 0.7}, Row{826, 1, 0}, Row{840, 9, 1.0}})
        EXPECT_EQ(m_design->GetExchangeRate(row.from, row.source), row.expected) << row.from << " " << row.source;
    m_design->m_nCurrency = 978;
    // The stored rate for this direction is used, not the inverse of the other one, which would be
    // 1 / 0.92 = 1.08696.
    EXPECT_EQ(m_design->GetExchangeRate(840, 1), 1.087);
    // Manufacturer 4 has no rate and source 0 has one only from 978 to 840. It is not turned
    // round, so the result is 0.
    EXPECT_EQ(m_design->GetExchangeRate(840, 4), 0);
}

}  // namespace
