// The start-up load over a loopback nginx: the order of its requests, its
// cancellation while a listing drips, two controls' loaders, and the records it
// keeps or drops.

#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/ProductStore.h"
#include "foundation/FileTypes.h"
#include "platform/base/Time.h"
#include "rules/Consumable.h"
#include "rules/MetaDataManager.h"
#include "rules/MetaRule.h"
#include "StartUpFixture.h"

using namespace testsupport;
using startup::InitFile;
using startup::kSample;

namespace {

// A listing of n entries, each with a long label, uncompressed so that its
// size is what the throttled location drips.
std::string BigListing(int n) {
    // Product ids count up from 0x200001, which keeps them at seven digits. An entry then takes
    // 256 bytes, so 3000 of them make 768,000 bytes before whatever InitFile adds.
    std::string body;
    const std::string label(180, 'L');
    for (int i = 1; i <= n; ++i)
        body += "<LISTINGITEM>\n<PRODUCTID>" + std::to_string(0x200000 + i) + "</PRODUCTID>\n<LABEL>" + label +
                "</LABEL>\n</LISTINGITEM>\n";
    return InitFile(body, FILE_TYPE_LISTING);
}

// A meta rule with one part-status action on its one part.
std::string StatusRule(int ruleId, int partId, int status, const std::string& begin, const std::string& end,
                       uint32_t flags) {
    // Numbers go out in decimal, so part 0x1001 becomes |4097| in the bar-delimited list. An empty
    // end leaves the DATEEND element out altogether, and the status travels in ICONORTAG.
    return "<METARULE>\n<RULEID>" + std::to_string(ruleId) + "</RULEID>\n<DATEBEG>" + begin + "</DATEBEG>\n" +
           (end.empty() ? "" : "<DATEEND>" + end + "</DATEEND>\n") + "<FLAGS>" + std::to_string(flags) +
           "</FLAGS>\n<PARTS>|" + std::to_string(partId) + "|</PARTS>\n<METAACTION>\n<ACTIONID>1</ACTIONID>\n"
           "<TYPE>1</TYPE>\n<ICONORTAG>" + std::to_string(status) + "</ICONORTAG>\n<WHERE>1</WHERE>\n</METAACTION>\n"
           "</METARULE>\n";
}

// The class names itself as the template argument so that the base can reach its static Fill,
// which has to be public for that.
class LoaderServerTest : public startup::ServedStartUpFixture<LoaderServerTest> {
public:
    // No design_7.mod is put below c/. TheFilesComeInTheirOrder relies on that gap, so adding the
    // file here would take away its missing-file case.
    static void Fill(const NginxServer& nginx) {
        // The sample's files as client 7's below c/, the global files below g/.
        for (const char* name : {"prdlsthcy", "meta"})
            nginx.Put(std::string("c/misc/") + name + "_7.mod", ReadFileBytes(kSample + "/cache/misc/" + name + "_1.mod"));
        for (const char* name : {"design_0", "conn_0", "ptype_0"})
            nginx.Put(std::string("g/0/Wdq/misc/") + name + ".mod",
                      ReadFileBytes(kSample + "/global/0/Wdq/misc/" + name + ".mod"));
        // Clients pointed at slow/big get this listing through the throttled location, while the
        // same files below big/ are what it serves. The meta file beside it is the ordinary
        // sample.
        nginx.Put("big/misc/prdlsthcy_7.mod", BigListing(3000));
        nginx.Put("big/misc/meta_7.mod", ReadFileBytes(kSample + "/cache/misc/meta_1.mod"));
    }

protected:
    // Cache and global files share port A, so a single log shows the order of requests across
    // both. A test may call WriteClient again before Load to send the client elsewhere.
    void SetUp() override {
        ServedStartUpFixture::SetUp();
        SetSettingOverride(L"GLOBAL_DATA_URL", CString(s_nginx->UrlA("g")));
        WriteClient(7, "c");
    }
    void WriteClient(int client, const std::string& cachePath) {
        m_root.Write("init/halcyrin" + std::to_string(client) + ".sec",
                     InitFile("<CACHEURL>" + s_nginx->UrlA(cachePath) + "</CACHEURL>\n"));
    }
    // Takes the text between the first two blanks: "GET /c/misc/meta_7.mod HTTP/1.1" gives
    // "/c/misc/meta_7.mod".
    static std::vector<std::string> Paths(const std::vector<AccessLogLine>& lines) {
        std::vector<std::string> paths;
        for (const AccessLogLine& line : lines) {
            const size_t start = line.request.find(' ') + 1;
            paths.push_back(line.request.substr(start, line.request.find(' ', start) - start));
        }
        return paths;
    }
};

TEST_F(LoaderServerTest, TheFilesComeInTheirOrder) {
    MessageBoxRecorder boxes;
    const size_t mark = s_nginx->Mark();
    CHalcyrinCtrl& ctrl = Load(7);
    // The loader works on its own thread, so the log, the messages and the store are complete only
    // after this call.
    GetHalcyrinApp().FinishLoader();
    // The client's design file is asked for although the server has none, and the load goes on to
    // the global files after it.
    EXPECT_EQ(Paths(s_nginx->LinesSince(mark, s_nginx->PortA(), 6)),
              (std::vector<std::string>{"/c/misc/prdlsthcy_7.mod", "/c/misc/meta_7.mod", "/c/misc/design_7.mod",
                                        "/g/0/Wdq/misc/design_0.mod", "/g/0/Wdq/misc/conn_0.mod",
                                        "/g/0/Wdq/misc/ptype_0.mod"}));
    EXPECT_TRUE(ctrl.TakeLoaderMessages().empty()) << "a missing client design file is no error";
    EXPECT_GT(ctrl.m_pProductSpecSet->m_connectors.GetSize(), 0);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(LoaderServerTest, WithOption8000NoMetaRulesAreAskedFor) {
    MessageBoxRecorder boxes;
    const size_t mark = s_nginx->Mark();
    CHalcyrinCtrl& ctrl = Load(7, 0x8000);
    GetHalcyrinApp().FinishLoader();
    // Five lines instead of the usual six, as the meta file drops out; the loop then makes sure
    // that it is really the meta file that is absent.
    const std::vector<std::string> paths = Paths(s_nginx->LinesSince(mark, s_nginx->PortA(), 5));
    EXPECT_EQ(paths.size(), 5u);
    for (const std::string& path : paths) EXPECT_EQ(path.find("meta_"), std::string::npos) << path;
    EXPECT_EQ(ctrl.m_pProductSpecSet->m_metaRules.GetSize(), 0);
    EXPECT_TRUE(ctrl.TakeLoaderMessages().empty());
}

TEST_F(LoaderServerTest, DestroyingTheControlStopsADrippingListing) {
    MessageBoxRecorder boxes;
    WriteClient(7, "slow/big");
    // 3000 long entries take seconds at the location's rate; the cancel flag
    // ends the download at its next read, and only then does the store go.
    Load(7);
    // Load returns while the loader is still there. Were it gone already, the checks below would
    // say nothing about cancellation.
    ASSERT_NE(GetHalcyrinApp().m_pLoaderThread, nullptr);
    // Destroying the control has to end the loader first, since the loader fills the store that
    // goes away with the control.
    m_ctrls.clear();
    EXPECT_EQ(GetHalcyrinApp().m_pLoaderThread, nullptr);
    EXPECT_EQ(theApp.m_pProductSpecSet, nullptr);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(LoaderServerTest, TwoControlsEachFillTheirOwnStoreFromTheirOwnServer) {
    MessageBoxRecorder boxes;
    WriteClient(7, "slow/big");
    WriteClient(8, "c");
    // Client 8 needs files under its own number, because the client id is part of the file name.
    s_nginx->Put("c/misc/prdlsthcy_8.mod", ReadFileBytes(kSample + "/cache/misc/prdlsthcy_1.mod"));
    s_nginx->Put("c/misc/meta_8.mod", ReadFileBytes(kSample + "/cache/misc/meta_1.mod"));
    const size_t mark = s_nginx->Mark();
    CHalcyrinCtrl& first = Load(7);
    // The second start-up waits for the first's loader, which keeps its own
    // server although the second control is now current.
    CHalcyrinCtrl& second = Load(8);
    GetHalcyrinApp().FinishLoader();
    // The count tells the stores apart: exactly 3000 entries can come from the big listing alone,
    // and the sample gives the second store fewer.
    EXPECT_EQ(first.m_pProductSpecSet->m_listing.GetSize(), 3000);
    EXPECT_GT(second.m_pProductSpecSet->m_listing.GetSize(), 0);
    EXPECT_LT(second.m_pProductSpecSet->m_listing.GetSize(), 3000);
    EXPECT_TRUE(first.TakeLoaderMessages().empty());
    EXPECT_TRUE(second.TakeLoaderMessages().empty());
    // Twelve lines are six files for each of two controls; the first two are enough to show that
    // the first loader stayed with its server.
    const std::vector<std::string> paths = Paths(s_nginx->LinesSince(mark, s_nginx->PortA(), 12));
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[0], "/slow/big/misc/prdlsthcy_7.mod");
    EXPECT_EQ(paths[1], "/slow/big/misc/meta_7.mod") << "the first loader's next file from its own server";
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(LoaderServerTest, ConsumablesWithoutFlag8AreDropped) {
    MessageBoxRecorder boxes;
    for (const char* name : {"prdlsthcy", "meta"})
        s_nginx->Put(std::string("d/misc/") + name + "_7.mod", ReadFileBytes(kSample + "/cache/misc/" + name + "_1.mod"));
    // Two records differ in the bit that matters: FLAGS 8 has it and 72's FLAGS 1 does not. Both
    // sit in the client's file, so 72 can be missing only because it was dropped.
    s_nginx->Put("d/misc/design_7.mod",
                 InitFile("<CONSUMABLE>\n<CONID>71</CONID>\n<FLAGS>8</FLAGS>\n</CONSUMABLE>\n"
                          "<CONSUMABLE>\n<CONID>72</CONID>\n<FLAGS>1</FLAGS>\n</CONSUMABLE>\n",
                          FILE_TYPE_DESIGN_RULES));
    WriteClient(7, "d");
    CHalcyrinCtrl& ctrl = Load(7);
    GetHalcyrinApp().FinishLoader();
    std::vector<int32_t> ids;
    for (const CConsumable* pool : ctrl.m_pProductSpecSet->m_designConsumables) ids.push_back(pool->m_nConId);
    // Fatal, because ids[0] below needs an entry.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], 71) << "the client's file first, then the global one";
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 72), 0);
    EXPECT_TRUE(ctrl.TakeLoaderMessages().empty());
}

TEST_F(LoaderServerTest, MetaRulesOutOfTheirWindowAreDroppedAndTheActiveOnesAnswerAfterTheLoad) {
    MessageBoxRecorder boxes;
    TimeZoneGuard zone("UTC");
    // The clock stands at noon, so the eight-hour limit falls at 20:00:00. Rule 3 begins one
    // second later and is dropped; rule 4 begins at 19:00 and is kept. Rules 2 and 5 have both
    // ended, but only rule 2 carries METARULE_END_DATE, so the end of rule 5 does not count. The
    // guards must be in place before Load, as the loader does the comparing.
    FixedClock clock(LocalToTime(2026, 6, 1, 12, 0, 0));
    // Generic part ids: no part record or index row decides their status.
    constexpr int32_t kActive = 0x1001, kExpired = 0x1002, kTooLate = 0x1003, kSoon = 0x1004, kEndIgnored = 0x1005;
    s_nginx->Put("m/misc/prdlsthcy_7.mod", ReadFileBytes(kSample + "/cache/misc/prdlsthcy_1.mod"));
    s_nginx->Put("m/misc/meta_7.mod",
                 InitFile(StatusRule(1, kActive, META_STATUS_END_OF_LIFE, "2026-01-01:00:00:00", "", 0) +
                          StatusRule(2, kExpired, META_STATUS_END_OF_SALE, "2026-01-01:00:00:00",
                                     "2026-06-01:11:59:00", METARULE_END_DATE) +
                          StatusRule(3, kTooLate, META_STATUS_END_OF_SALE, "2026-06-01:20:00:01", "", 0) +
                          StatusRule(4, kSoon, META_STATUS_PRE_RELEASE, "2026-06-01:19:00:00", "", 0) +
                          StatusRule(5, kEndIgnored, META_STATUS_END_OF_SALE, "2026-01-01:00:00:00",
                                     "2026-02-01:00:00:00", 0),
                          FILE_TYPE_META_RULES));
    WriteClient(7, "m");
    CHalcyrinApp& app = GetHalcyrinApp();
    CHalcyrinCtrl& ctrl = Load(7);
    app.FinishLoader();
    EXPECT_TRUE(ctrl.TakeLoaderMessages().empty());

    // The store keeps what passed the window, in file order; the active list further down is
    // narrower.
    std::vector<uint32_t> kept;
    for (const CMetaRule* rule : ctrl.m_pProductSpecSet->m_metaRules) kept.push_back(rule->m_nRuleId);
    EXPECT_EQ(kept, (std::vector<uint32_t>{1, 4, 5}))
        << "ended with FLAGS 0x20000, or beginning beyond eight hours: dropped";
    // Rule 4 is in the store but not here, since it begins seven hours after the fixed time and
    // false asks for no look-ahead.
    std::vector<uint32_t> active;
    for (const CMetaRule* rule : app.m_metaDataManager.ActiveRules(false)) active.push_back(rule->m_nRuleId);
    EXPECT_EQ(active, (std::vector<uint32_t>{1, 5})) << "the load ends with a refresh, without look-ahead";
    CMetaDataManager& meta = app.m_metaDataManager;
    EXPECT_EQ(meta.GetItemStatus(META_PLACE_PART, nullptr, kActive, 0, 0, nullptr), META_STATUS_END_OF_LIFE);
    EXPECT_EQ(meta.GetItemStatus(META_PLACE_PART, nullptr, kEndIgnored, 0, 0, nullptr), META_STATUS_END_OF_SALE);
    // Status 0 means that no active rule speaks for the part: two rules were dropped at the load
    // and the third has not begun.
    for (int32_t part : {kExpired, kTooLate, kSoon})
        EXPECT_EQ(meta.GetItemStatus(META_PLACE_PART, nullptr, part, 0, 0, nullptr), 0) << part;
    EXPECT_EQ(meta.m_statusImages.GetImageCount(), 108);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(LoaderServerTest, WithoutAMetaFileTheLoadStillEmptiesTheActiveLists) {
    MessageBoxRecorder boxes;
    CHalcyrinApp& app = GetHalcyrinApp();
    Load(7);
    app.FinishLoader();
    // Load's result was not kept, so the control is reached as the newest entry of m_ctrls.
    m_ctrls.back()->TakeLoaderMessages();
    // Guards the test's premise: with no active rule to begin with, the empty lists at the end
    // would prove nothing.
    ASSERT_FALSE(app.m_metaDataManager.ActiveRules(false).empty()) << "the sample has active rules";
    // The first control stays in m_ctrls, so its store and rules still exist. The lists can become
    // empty only because the second load refreshes them, even though 0x8000 makes it skip the meta
    // file.
    CHalcyrinCtrl& ctrl = Load(7, 0x8000);
    app.FinishLoader();
    EXPECT_TRUE(ctrl.TakeLoaderMessages().empty());
    EXPECT_TRUE(app.m_metaDataManager.ActiveRules(false).empty())
        << "the first store's rules are no longer listed once the second load ends";
    EXPECT_TRUE(app.m_metaDataManager.ActiveRules(true).empty());
}

TEST_F(LoaderServerTest, ACutCompressedListingIsAFailedLoad) {
    MessageBoxRecorder boxes;
    const std::string whole = ReadFileBytes(kSample + "/cache/misc/prdlsthcy_1.mod");
    // The served file itself is half a file, so the transfer ends normally and the damage shows
    // only when the content is unpacked.
    s_nginx->Put("cut/misc/prdlsthcy_7.mod", whole.substr(0, whole.size() / 2));
    WriteClient(7, "cut");
    CHalcyrinCtrl& ctrl = Load(7);
    GetHalcyrinApp().FinishLoader();
    const std::deque<CString> texts = ctrl.TakeLoaderMessages();
    // One message and no more: the failed listing is reported once, and as a text kept by the
    // control, not as a box.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], L"ERROR: Could not load product listing file.");
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
