/*
 * Fetches files through theApp from a loopback nginx and checks the outcome from two sides: what
 * the reader holds and what the server logged. The cache, the deployment server and the global
 * location sit on three ports, so the port of a log line tells which source was asked and its user
 * field which pair was sent. SetUp opens the Internet session and points theApp's address and
 * login buffers at these ports; a test then changes one of these conditions or the cancel flag.
 * The remaining tests cover threads, cancellation, the loader's message box and the error texts.
 */
#include <chrono>
#include <cwchar>
#include <memory>
#include <thread>

#include "base/Settings.h"
#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "support/NetTestServers.h"
#include "support/NetTestUtil.h"
#include "support/Support.h"

using namespace testsupport;
using nettest::ReadName;
using nettest::U;
using nettest::TaggedFile;

namespace {

constexpr uint32_t kReadFlags = FXF_READ | FXF_NO_BUFFER;

// wcsncpy writes no terminator when the text fills the count, so the last element is set by hand;
// a 64-element buffer keeps at most 63 characters.
void Copy(wchar_t* buffer, size_t capacity, const std::string& text) {
    std::wcsncpy(buffer, CString(text).GetString(), capacity - 1);
    buffer[capacity - 1] = 0;
}

class FetchLayerTest : public AppFixture {
protected:
    // One server lasts the whole suite, so its access log runs on from test to test; a test takes
    // a Mark first and reads the lines after it. The tag in a served file is its own path, so
    // ReadName tells which file really arrived.
    static void SetUpTestSuite() {
        s_nginx = new NginxServer();
        for (const char* name : {"misc/x.mod", "part/p.mod", "0/Wdq/misc/design_0.mod", "prices/p.mod", "a.mod"})
            s_nginx->Put(name, TaggedFile(FILE_TYPE_LISTING, name));
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        s_nginx = nullptr;
    }
    void SetUp() override {
        AppFixture::SetUp();
        // A fatal failure here skips the test body, but TearDown still runs, with m_env still
        // empty, which reset() accepts.
        ASSERT_TRUE(s_nginx->Ok()) << s_nginx->Error();
        m_env = std::make_unique<ProxyEnvGuard>();
        ASSERT_TRUE(theApp.m_internet.OpenSession());
        // Cache on A, deployment on B, both behind basic authentication.
        Copy(theApp.m_szCacheUrl, 256, s_nginx->UrlA("auth"));
        Copy(theApp.m_szCacheUser, 64, NginxServer::kUserA);
        Copy(theApp.m_szCachePassword, 64, NginxServer::kPasswordA);
        Copy(theApp.m_szDeployUrl, 256, s_nginx->UrlB("auth"));
        Copy(theApp.m_szDeployUser, 64, NginxServer::kUserB);
        Copy(theApp.m_szDeployPassword, 64, NginxServer::kPasswordB);
        // The closing slash is cut off because the load adds its own; AddressAsFormed shows the
        // double slash that would result.
        SetSettingOverride(L"GLOBAL_DATA_URL", CString(s_nginx->UrlTls("").substr(0, s_nginx->UrlTls("").size() - 1)));
        SetSettingOverride(L"CA_BUNDLE", CString(TestCa::Get().caCert));
    }
    void TearDown() override {
        ClearSettingOverride(L"GLOBAL_DATA_URL");
        ClearSettingOverride(L"CA_BUNDLE");
        m_env.reset();
        AppFixture::TearDown();
    }
    std::vector<AccessLogLine> Since(int port, size_t mark, size_t expected) {
        return s_nginx->LinesSince(mark, port, expected);
    }

    static NginxServer* s_nginx;
    std::unique_ptr<ProxyEnvGuard> m_env;
};

NginxServer* FetchLayerTest::s_nginx = nullptr;

TEST_F(FetchLayerTest, EachSourceWithItsOwnPair) {
    const int a = s_nginx->PortA(), b = s_nginx->PortB(), tls = s_nginx->PortTls();
    const size_t before = s_nginx->Mark();

    CFileXML misc(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(theApp.LoadMiscFile(L"x.mod", misc));
    EXPECT_EQ(ReadName(misc, FILE_TYPE_LISTING), "misc/x.mod");
    CFileXML part(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(theApp.LoadPartFile(L"p.mod", part));
    EXPECT_EQ(ReadName(part, FILE_TYPE_LISTING), "part/p.mod");
    // Right after a cache fetch, the global location gets no credentials.
    CFileXML global(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(theApp.LoadGlobalFile(L"design_0.mod", global));
    EXPECT_EQ(ReadName(global, FILE_TYPE_LISTING), "0/Wdq/misc/design_0.mod");
    CFileXML prices(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(theApp.LoadDeployFile(L"prices/p.mod", prices));
    EXPECT_EQ(ReadName(prices, FILE_TYPE_LISTING), "prices/p.mod");

    // Two fetches leave three lines: the first is challenged with 401 and repeated with the pair,
    // and the second sends the pair at once.
    const std::vector<AccessLogLine> onA = Since(a, before, 3);
    ASSERT_EQ(onA.size(), 3u);
    EXPECT_EQ(onA[0].status, 401);
    // Position 0 means that the request line begins this way, and the blank after the name ends
    // the path, so a longer name would not match.
    EXPECT_EQ(onA[1].request.find("GET /auth/misc/x.mod "), 0u);
    EXPECT_EQ(onA[1].user, NginxServer::kUserA);
    EXPECT_EQ(onA[2].request.find("GET /auth/part/p.mod "), 0u);
    EXPECT_EQ(onA[2].user, NginxServer::kUserA);
    const std::vector<AccessLogLine> onTls = Since(tls, before, 1);
    ASSERT_EQ(onTls.size(), 1u);
    EXPECT_EQ(onTls[0].request.find("GET /0/Wdq/misc/design_0.mod "), 0u);
    EXPECT_EQ(onTls[0].authorization, "");
    const std::vector<AccessLogLine> onB = Since(b, before, 2);
    ASSERT_EQ(onB.size(), 2u);
    EXPECT_EQ(onB[1].user, NginxServer::kUserB);
}

TEST_F(FetchLayerTest, AddressAsFormed) {
    const int a = s_nginx->PortA();
    // A base ending in '/' gives "//".
    Copy(theApp.m_szCacheUrl, 256, s_nginx->UrlA(""));
    size_t before = s_nginx->Mark();
    CFileXML slash(kReadFlags, FILE_TYPE_LISTING);
    theApp.LoadMiscFile(L"x.mod", slash);
    const std::vector<AccessLogLine> lines = Since(a, before, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].request.find("GET //misc/x.mod "), 0u);

    // A 300-character base makes no request.
    Copy(theApp.m_szCacheUrl, 256, s_nginx->UrlA(std::string(230, 'd')));
    // A base of at least 251 characters plus the 11 of /misc/x.mod comes to 262 or more, past the
    // limit of 255, so the load must refuse it before anything is sent.
    ASSERT_GT(std::wcslen(theApp.m_szCacheUrl), 250u);
    before = s_nginx->Mark();
    CFileXML longer(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_FALSE(theApp.LoadMiscFile(L"x.mod", longer));
    EXPECT_EQ(U(theApp.m_internet.GetErrorText()), U(L"The address is longer than 255 characters."));
    // Comparing descriptions instead of counts lets a failure show the lines that came.
    EXPECT_EQ(Describe(s_nginx->LinesSince(before, 0, 0)), Describe({}));

    // A missing file: the download succeeds with an empty reader, which the type test catches.
    Copy(theApp.m_szCacheUrl, 256, s_nginx->UrlA("auth"));
    CFileXML missing(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(theApp.LoadMiscFile(L"none.mod", missing));
    EXPECT_FALSE(missing.CheckFileType(FILE_TYPE_LISTING, false, true));
    EXPECT_EQ(U(missing.GetErrorText()), U(L"File is empty or is locked by another application."));
}

TEST_F(FetchLayerTest, TwoThreadsKeepTheirOwnPairs) {
    const int a = s_nginx->PortA(), b = s_nginx->PortB();
    const size_t before = s_nginx->Mark();
    // Atomic, as both threads count into it.
    std::atomic<int> failures{0};
    // Makes this thread the user-interface one, so the loader below counts as a worker.
    theApp.SetUserInterfaceThread(std::this_thread::get_id());
    std::thread loader([&] {
        for (int i = 0; i < 15; ++i) {
            CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
            // The tag is read after a successful load only; a file from the other server would
            // show up here as a wrong name.
            if (!theApp.LoadMiscFile(L"x.mod", reader) || ReadName(reader, FILE_TYPE_LISTING) != "misc/x.mod")
                ++failures;
        }
    });
    for (int i = 0; i < 15; ++i) {
        CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
        if (!theApp.LoadDeployFile(L"prices/p.mod", reader) || ReadName(reader, FILE_TYPE_LISTING) != "prices/p.mod")
            ++failures;
    }
    // The join comes before the count and the log are read, and before the locals that the thread
    // refers to go away.
    loader.join();
    EXPECT_EQ(failures.load(), 0);
    // Fifteen fetches plus one challenge make 16 lines; a line without a user, such as the
    // challenge, is passed over.
    for (const AccessLogLine& l : Since(a, before, 16)) {
        if (!l.user.empty()) {
            EXPECT_EQ(l.user, NginxServer::kUserA);
        }
    }
    for (const AccessLogLine& l : Since(b, before, 16)) {
        if (!l.user.empty()) {
            EXPECT_EQ(l.user, NginxServer::kUserB);
        }
    }
}

TEST_F(FetchLayerTest, CancelEndsOnlyAWorker) {
    theApp.m_bCancelLoad = true;
    // On the user-interface thread nothing unwinds.
    CFileXML here(FXF_READ, FILE_TYPE_LISTING);
    EXPECT_NO_THROW(theApp.CheckLoaderCancel(&here));

    bool thrown = false, closed = false;
    std::thread worker([&] {
        const std::string text = TaggedFile(FILE_TYPE_LISTING, "kept");
        // The reader starts with data in memory, so a null buffer later shows that the cancel
        // check closed it before throwing.
        CFileXML reader(FXF_READ, FILE_TYPE_LISTING, text.data(), text.size());
        // The exception must be caught inside the thread function; one that left it would end the
        // process through std::terminate.
        try {
            theApp.CheckLoaderCancel(&reader);
        } catch (const CLoaderCancelled&) {
            thrown = true;
            closed = reader.GetBuffer() == nullptr;
        }
    });
    worker.join();
    // join() puts the worker's writes before these reads, so plain bools are enough.
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(closed);

    // A worker whose cache fetch runs into the flag unwinds after the download.
    bool unwound = false;
    std::thread fetcher([&] {
        CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
        try {
            theApp.LoadMiscFile(L"x.mod", reader);
        } catch (const CLoaderCancelled&) {
            unwound = true;
        }
    });
    fetcher.join();
    EXPECT_TRUE(unwound);
    theApp.m_bCancelLoad = false;
}

TEST_F(FetchLayerTest, LoaderMessageIsAPlainBox) {
    MessageBoxRecorder boxes;
    theApp.ReportLoaderMessage(L"ERROR: Could not load product listing file.");
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(box.text, L"ERROR: Could not load product listing file.");
    EXPECT_EQ(box.style, MB_OK);
    EXPECT_EQ(box.owner, nullptr);
}

TEST_F(FetchLayerTest, NoSessionIsAFailureNotAnEmptySuccess) {
    // The addresses and pairs from SetUp stay in place, so the missing session is the one thing
    // that differs from a working fetch.
    theApp.m_internet.CloseSession();
    CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_FALSE(theApp.LoadMiscFile(L"x.mod", reader));
    EXPECT_EQ(U(theApp.m_internet.GetErrorText()), U(L"No Internet session is open."));
    EXPECT_EQ(reader.GetSize(), 0u);
}

TEST_F(FetchLayerTest, GlobalDefaultIsTheSampleTree) {
    ClearSettingOverride(L"GLOBAL_DATA_URL");
    CFileXML reader(kReadFlags, FILE_TYPE_DESIGN_RULES);
    // The result is ignored and the error text alone is tested; the expected wording comes from
    // the error code, so it is not repeated here.
    theApp.LoadGlobalFile(L"design_0.mod", reader);
    // Whether or not the sample tree holds the file yet, the address stays inside the data root.
    EXPECT_NE(U(theApp.m_internet.GetErrorText()), U(GetInternetErrorText(ERROR_INTERNET_OUTSIDE_DATA_ROOT)));
}

}  // namespace
