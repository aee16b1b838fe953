// The physical-layer files: cable blocks, local connector files, connector
// compatibility, signal definitions from the global and the client file,
// lookup tables and document links, and the credentials each source gets.

#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/Cable.h"
#include "catalog/Connector.h"
#include "catalog/LookUpTable.h"
#include "catalog/Signal.h"
#include "StoreTestUtil.h"

using storetest::StoreFixture;
using testsupport::MessageBoxRecorder;
using testsupport::NginxServer;

namespace {

// Checks the loading of cables, look-up tables, signal definitions, connectors, cable types and
// document links, and what the store reports when a file is absent or bad. The server fixture
// serves the test tree from a local nginx and reads its log, which shows what was fetched, how
// often and with which credentials. The tests on StorePhysicalTest need no log; where they need
// local files, they write them to a temporary folder and point the application's data folder at it
// for the calls in question.
class StorePhysicalServerTest : public StoreFixture {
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
        ASSERT_TRUE(s_server->Ok()) << s_server->Error();
        m_env = std::make_unique<testsupport::ProxyEnvGuard>();
        storetest::CopyText(theApp.m_szCacheUrl, 256, s_server->UrlA("store/cache"));
        // Set after everything else, so that Since returns only what the test itself causes,
        // although all tests of the suite share one server and log.
        m_mark = s_server->Mark();
    }
    void TearDown() override {
        m_env.reset();
        StoreFixture::TearDown();
    }
    // The port's requests since the test began, once the expected ones are in the log.
    std::vector<testsupport::AccessLogLine> Since(int port, size_t expected) {
        // The number expected lets the read wait until that many lines have reached the log, as
        // nginx may write a line after the client has its answer.
        return s_server->LinesSince(m_mark, port, expected);
    }

    static NginxServer* s_server;
    std::unique_ptr<testsupport::ProxyEnvGuard> m_env;
    size_t m_mark = 0;
};

NginxServer* StorePhysicalServerTest::s_server = nullptr;

// A block file is named by the first id of its block in lower-case hexadecimal: 0x200C01 leads to
// cable_200c00. One fetch brings in the whole block, so the later calls for 0x200401 and the
// missing 0x200403 make no request.
TEST_F(StorePhysicalServerTest, EachCableBlockIsFetchedOnce) {
    ASSERT_NE(m_store->GetCable(0x200402), nullptr);
    ASSERT_NE(m_store->GetCable(0x200801), nullptr);
    EXPECT_EQ(m_store->GetCable(0x200401)->m_strLabel.ToUtf8(), "first");
    EXPECT_EQ(m_store->GetCable(0x200403), nullptr);
    EXPECT_EQ(m_store->GetCable(0x200805), nullptr);
    // Id 0 gives null and must not appear in the request list below.
    EXPECT_EQ(m_store->GetCable(0), nullptr);
    // Sorted across the blocks.
    ASSERT_EQ(m_store->m_cables.GetSize(), 3);
    EXPECT_EQ(m_store->m_cables[0]->m_nCableId, 0x200401);
    EXPECT_EQ(m_store->m_cables[2]->m_nCableId, 0x200801);
    // A block that has no file is tried once too.
    EXPECT_EQ(m_store->GetCable(0x200C01), nullptr);
    EXPECT_EQ(m_store->GetCable(0x200C02), nullptr);
    EXPECT_EQ(storetest::RequestPaths(Since(s_server->PortA(), 3)),
              (std::vector<std::string>{"/store/cache/cable/cable_200400.mod", "/store/cache/cable/cable_200800.mod",
                                        "/store/cache/cable/cable_200c00.mod"}));
}

TEST_F(StorePhysicalServerTest, AnAbsentTableOfALoadedMakerFetchesNothing) {
    ASSERT_NE(m_store->GetLookUpTable(0x201000), nullptr);
    EXPECT_EQ(m_store->GetLookUpTable(0x201000)->m_columns.size(), 2u);
    // The file of this maker is already loaded, so a table missing from it is known to be absent
    // without another request.
    EXPECT_EQ(m_store->GetLookUpTable(0x201001), nullptr);
    EXPECT_EQ(storetest::RequestPaths(Since(s_server->PortA(), 1)),
              std::vector<std::string>{"/store/cache/misc/look_1.mod"});

    MessageBoxRecorder boxes;
    EXPECT_EQ(m_store->GetLookUpTable(0x401000), nullptr);
    const MessageBoxRequest box = boxes.TakeOne();
    // The message gives the id in decimal: 0x401000 is 4198400.
    EXPECT_EQ(box.text.ToUtf8(), "Could not load lookup data file: code 4198400");
    EXPECT_EQ(box.style, MB_OK | MB_ICONERROR);
    // No table of that maker: asked again, and again inside no scope.
    EXPECT_EQ(m_store->GetLookUpTable(0x401000), nullptr);
    boxes.TakeOne();
    {
        // Inside a scope the failure counts for the maker's file and not for the single table: two
        // different ids of the same maker give one box.
        CProductSpecSet::CFailureScope scope(*m_store);
        EXPECT_EQ(m_store->GetLookUpTable(0x401000), nullptr);
        EXPECT_EQ(m_store->GetLookUpTable(0x401001), nullptr);
        boxes.TakeOne();
    }
}

TEST_F(StorePhysicalServerTest, TheGlobalServerGetsNoCredentials) {
    // The cache behind basic authentication, the global location on another server.
    storetest::CopyText(theApp.m_szCacheUrl, 256, s_server->UrlA("auth/store/cache"));
    // User and password belong to the cache address only; the global address set below is on the
    // server's other port.
    storetest::CopyText(theApp.m_szCacheUser, 64, NginxServer::kUserA);
    storetest::CopyText(theApp.m_szCachePassword, 64, NginxServer::kPasswordA);
    SetSettingOverride(L"GLOBAL_DATA_URL", CString(s_server->UrlB("store/global")));
    // A cache fetch first, so that the client holds the cache credentials.
    ASSERT_NE(m_store->GetLookUpTable(0x201000), nullptr);
    m_store->LoadSignalDefinitions();
    EXPECT_NE(m_store->FindPortSignal(5101), nullptr);
    EXPECT_NE(m_store->FindPortSignal(0x200C21), nullptr);
    const auto global = Since(s_server->PortB(), 1);
    // The global server must have been asked exactly once, and the status 200 below shows that it
    // answered without a login.
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(storetest::RequestPaths(global)[0], "/store/global/0/Wdq/misc/ppsc_0.mod");
    EXPECT_EQ(global[0].status, 200);
    // nginx logs a dash for a header that was not sent, so an empty text and a dash both mean that
    // no credentials arrived.
    EXPECT_TRUE(global[0].authorization.empty() || global[0].authorization == "-") << global[0].authorization;
    // Each cache file is served to the cache user (after the challenge).
    int served = 0;
    for (const auto& line : Since(s_server->PortA(), 2)) {
        // A protected location first answers with a challenge, which is logged as a line of its
        // own without a user, so only the lines with status 200 are checked.
        if (line.status != 200) continue;
        ++served;
        EXPECT_EQ(line.user, NginxServer::kUserA);
    }
    // The two files are the look-up table and the client's signal definitions; the count also
    // keeps the loop from passing with nothing served.
    EXPECT_EQ(served, 2);
}

class StorePhysicalTest : public StoreFixture {};

// Records of both files end up in the same arrays: port signal 5101 comes from the base file and
// 0x200C21 from the client's, and one traffic text can name records of both.
TEST_F(StorePhysicalTest, SignalDefinitionsFromBothFiles) {
    // A SIGNAL block with its cable parameters, then further records.
    const CSignalPort* generic = m_store->FindPortSignal(5101);
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->m_cableParams.GetSize(), 1);
    ASSERT_NE(m_store->FindCoreSignal(5001), nullptr);
    EXPECT_EQ(m_store->FindCoreSignal(5001)->m_strLabel.ToUtf8(), "core");
    // The base file's payloads are not read.
    EXPECT_EQ(m_store->GetTrafficText(1, 0x200C11, 0x200C21).ToUtf8(), "[unknown], 802.3, client");
    EXPECT_EQ(m_store->GetTrafficText(0x200C01, 0x200C11, 5101).ToUtf8(), "Ethernet, 802.3, generic");
    EXPECT_EQ(m_store->GetTrafficText(7, 8, 9).ToUtf8(), "[unknown], [unknown], [unknown]");
}

TEST_F(StorePhysicalTest, AMissingClientSignalFileIsReported) {
    // The client has to be set before the first lookup, because that lookup loads the definitions.
    SetClientId(2);
    MessageBoxRecorder boxes;
    // The base file's records are there although the client's file is missing, so one failure does
    // not discard the other file.
    EXPECT_NE(m_store->FindPortSignal(5101), nullptr);
    EXPECT_EQ(boxes.TakeOne().text.ToUtf8(), "Could not load payload, protocol and signal definition file.");
    // Loaded once, whatever the outcome.
    EXPECT_EQ(m_store->FindProtocol(0x200C11), nullptr);
}

TEST_F(StorePhysicalTest, LocalConnectorFiles) {
    testsupport::TempDir folder;
    std::filesystem::create_directories(folder.File("misc"));
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QUORVEL_FILE_EX>\n<FILE_TYPE>%d</FILE_TYPE>\n"
        "<FILE_VERSION>0</FILE_VERSION>\n<FILE_DATE>2026-11-02:09:00:00</FILE_DATE>\n<APPLICATION>0</APPLICATION>\n"
        "<APP_VERSION>328283</APP_VERSION>\n<USER_ORG>1</USER_ORG>\n<USER>0</USER>\n";
    // Puts the file type in place of the two characters %d in the header and closes the root
    // element after the body, so that the files differ only in type and records.
    auto file = [&](int type, const std::string& body) {
        std::string text = head;
        text.replace(text.find("%d"), 2, std::to_string(type));
        return text + body + "</QUORVEL_FILE_EX>\n";
    };
    // Each file tests one rule: conn_a has the right type 116, conn_b has type 114 and must be
    // reported, and connx lacks the underscore after conn and must be passed over without a box.
    folder.Write("misc/conn_a.mod",
                 file(116, "<CONNECTOR>\n<CONNID>20</CONNID>\n<COMPIDS>,19,</COMPIDS>\n<FLAGS>1</FLAGS>\n</CONNECTOR>\n"
                           "<CONNECTOR>\n<CONNID>21</CONNID>\n<FLAGS>4</FLAGS>\n</CONNECTOR>\n"
                           "<CONNECTOR>\n<CONNID>22</CONNID>\n<FLAGS>10</FLAGS>\n</CONNECTOR>\n"));
    folder.Write("misc/conn_b.mod", file(114, "<CONNECTOR>\n<CONNID>23</CONNID>\n<FLAGS>1</FLAGS>\n</CONNECTOR>\n"));
    folder.Write("misc/connx.mod", file(116, "<CONNECTOR>\n<CONNID>24</CONNID>\n<FLAGS>1</FLAGS>\n</CONNECTOR>\n"));
    // One the start-up loader put there.
    auto* global = new CConnector();
    global->m_nConnId = 19;
    global->m_nFlags = 0x9;
    m_store->m_connectors.Add(global);

    theApp.m_strDataFolder = CString(folder.Path());
    MessageBoxRecorder boxes;
    CTypedPtrArray<CConnector>& connectors = m_store->LoadConnectors();
    // The data folder is a setting of the whole application, so it is cleared as soon as the load
    // is done and the later lookups work on what is in memory.
    theApp.m_strDataFolder.Empty();
    EXPECT_EQ(boxes.TakeOne().text.ToUtf8(), "Could not load connector file: \n" + folder.File("misc/conn_b.mod"));
    // Connectors 19, 20 and 22 remain. Connector 21 stands in the accepted file too but is left
    // out, and its flags are what sets it apart.
    ASSERT_EQ(connectors.GetSize(), 3);
    EXPECT_EQ(m_store->FindConnector(21), nullptr);
    EXPECT_EQ(m_store->FindConnector(24), nullptr);
    // Each id ends with a comma, the last one too. The list covers the connector that was there
    // before the load as well as those from the file.
    EXPECT_EQ(m_store->m_strFlaggedConnectorIds.ToUtf8(), "19,22,");

    struct Case {
        int32_t a, ga, b, gb;
        bool ok;
    } cases[] = {
        {5, 0, 5, 2, true},  {5, 2, 5, 0, false}, {5, 2, 5, 2, true},   {5, 1, 5, 1, false},
        {20, 0, 19, 1, true}, {19, 1, 20, 0, true}, {19, 0, 20, 1, false}, {20, 1, 19, 1, false},
        {99, 0, 20, 1, false},
    };
    // For one connector the order of the second values counts: 0 then 2 fits, 2 then 0 does not.
    // Connectors 20 and 19 fit in either order although only 20 names the other, and the unknown
    // id 99 fits nothing here.
    for (const Case& c : cases)
        EXPECT_EQ(m_store->AreConnectorsCompatible(c.a, c.ga, c.b, c.gb), c.ok)
            << c.a << "/" << c.ga << " " << c.b << "/" << c.gb;
}

TEST_F(StorePhysicalTest, EmptyLocalDataFilesAreReported) {
    // An empty file has no header: a format error like any other bad file,
    // not an empty list read without a word.
    testsupport::TempDir folder;
    std::filesystem::create_directories(folder.File("misc"));
    folder.Write("misc/conn_empty.mod", "");
    folder.Write("misc/ctype_empty.mod", "");
    theApp.m_strDataFolder = CString(folder.Path());
    MessageBoxRecorder boxes;
    // The bad file gives a box and an empty list, so the caller gets a usable array even after a
    // failure.
    EXPECT_TRUE(m_store->LoadConnectors().IsEmpty());
    EXPECT_EQ(boxes.TakeOne().text.ToUtf8(), "Could not load connector file: \n" + folder.File("misc/conn_empty.mod"));
    // The cable types are loaded by the first label lookup, which is why their box appears only
    // now and has a message of its own.
    EXPECT_EQ(m_store->GetCableTypeLabel(1, false).ToUtf8(), "[unknown]");
    EXPECT_EQ(boxes.TakeOne().text.ToUtf8(), "Could not load cable types file: \n" + folder.File("misc/ctype_empty.mod"));
    theApp.m_strDataFolder.Empty();
}

TEST_F(StorePhysicalTest, WithoutADataFolderNothingLocalLoads) {
    EXPECT_EQ(m_store->GetCableTypeLabel(1, false).ToUtf8(), "[unknown]");
    EXPECT_EQ(m_store->GetCableTypeLabel(1, true).ToUtf8(), "[unknown]");
    EXPECT_TRUE(m_store->LoadConnectors().IsEmpty());
    // The flag is set although nothing was loaded, so an empty outcome counts as loaded.
    EXPECT_TRUE(m_store->m_bCableTypesLoaded);
}

// Id 0x201101 gives the same location as 0x201100, the value carried over from the record before,
// until 0x201102 brings its own. An id without a record gives an empty text.
TEST_F(StorePhysicalTest, DocumentLinksCarryValuesOver) {
    EXPECT_EQ(GetDocumentLocation(0x201100).ToUtf8(), "first.pdf");
    EXPECT_EQ(GetDocumentLocation(0x201101).ToUtf8(), "first.pdf");
    EXPECT_EQ(GetDocumentLocation(0x201102).ToUtf8(), "third.pdf");
    EXPECT_EQ(GetDocumentLocation(0x201105).ToUtf8(), "");
    MessageBoxRecorder boxes;
    // The id has its top bit set: 0x80001100 is 2147488000 unsigned but would be negative as a
    // signed 32-bit number, so the message shows that it is handled as unsigned.
    EXPECT_EQ(GetDocumentLocation(0x80001100u).ToUtf8(), "");
    EXPECT_EQ(boxes.TakeOne().text.ToUtf8(), "Could not load link data file: code 2147488000");
}

}  // namespace
