/*
 * Runs CInternetBase downloads against servers on this machine (nginx on several ports, a
 * responder with canned bytes, an FTP server) and against files below a data root. Each test looks
 * at the reader or target file, the client's error text and often the access log, which shows what
 * was really sent. One nginx serves the whole suite, so a test takes a mark before its requests
 * and reads the log lines after it. Setting overrides and the cancel flag belong to the process
 * and must be put back. A missing file is a special case: the download returns false with an empty
 * error text.
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "foundation/InternetBase.h"
#include "platform/base/Settings.h"
#include "support/NetTestServers.h"
#include "support/NetTestUtil.h"
#include "support/Support.h"

using namespace testsupport;
using nettest::Bytes;
using nettest::ReadName;
using nettest::U;
using nettest::TaggedFile;

namespace {

// The reader starts without data and is filled by the download, then parsed as a stored file with
// its header.
constexpr uint32_t kReadFlags = FXF_READ | FXF_NO_BUFFER;
// FXF_NO_PROLOG takes the body as plain bytes, so content that is no tagged file can be compared
// as it arrived.
constexpr uint32_t kRawFlags = FXF_READ | FXF_NO_BUFFER | FXF_NO_PROLOG;

CString W(const std::string& s) { return CString(s); }

// Runs in the death-test child: a download past RLIMIT_FSIZE must fail and leave
// the old file and no temporary.
int WriteUnderSizeLimit(const CString& url, const std::string& target, const std::string& folder) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 100000 bytes is well below the 1000000 of the body, so a write fails part of the way. With
    // SIGXFSZ ignored, that write returns the error "File too large" instead of ending the
    // process. The limit holds for the whole process, which is why this runs in a child.
    rlimit limit{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    CInternetBase client;
    client.OpenSession();
    const bool ok = client.DownloadToFile(url, CString(target));
    const bool text =
        client.GetErrorText() == CString("Unable to write download target file (" + target + "). File too large");
    // The target must still have its first contents, so the download may not write into it
    // directly.
    const bool untouched = ReadFileBytes(target) == "old contents";
    // One entry is the target itself; a temporary left behind would make two.
    const bool clean = std::distance(std::filesystem::directory_iterator(folder), {}) == 1;
    // EXPECT_EXIT matches its pattern against stderr, so the wording up to clean= must agree with
    // the pattern in ReportsAFailedWrite. The error text at the end is there to explain a failure.
    std::fprintf(stderr, "ok=%d text=%d untouched=%d clean=%d %s\n", ok, text, untouched, clean,
                 client.GetErrorText().ToUtf8().c_str());
    return !ok && text && untouched && clean ? 0 : 1;
}

// Gives each test its own client with an open session, while the server is shared. Files put on
// the server stay there for later tests, so a test that needs other content uses a new name.
class InternetBaseTest : public AppFixture {
protected:
    static void SetUpTestSuite() {
        s_nginx = new NginxServer();
        s_nginx->Put("a.mod", TaggedFile(FILE_TYPE_LISTING, "alpha"));
        s_nginx->Put("b.mod", TaggedFile(FILE_TYPE_LISTING, "beta"));
        s_nginx->Put("big.bin", PatternBytes(1000000));
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        s_nginx = nullptr;
    }
    void SetUp() override {
        AppFixture::SetUp();
        // The server is started in SetUpTestSuite, but a failed start is reported here, so each
        // test stops with the reason instead of failing on its first download.
        ASSERT_TRUE(s_nginx->Ok()) << s_nginx->Error();
        m_env = std::make_unique<ProxyEnvGuard>();
        ASSERT_TRUE(m_client.OpenSession());
    }
    void TearDown() override {
        // Lists each setting the tests of this fixture override. Clearing them here also covers a
        // test that an ASSERT ended early; a new override needs its key added, or it reaches the
        // following tests.
        for (const wchar_t* key : {L"CA_BUNDLE", L"PROXY", L"RECEIVE_TIMEOUT", L"DATA_ROOT"}) ClearSettingOverride(key);
        m_env.reset();
        AppFixture::TearDown();
    }
    // Takes effect on a session that is already open, as the tests call it after SetUp has opened
    // one.
    void UseTestCa() { SetSettingOverride(L"CA_BUNDLE", W(TestCa::Get().caCert)); }
    // Log lines of the port after the mark, once the expected ones are there.
    std::vector<AccessLogLine> NewLines(int port, size_t mark, size_t expected) {
        return s_nginx->LinesSince(mark, port, expected);
    }
    size_t Mark() { return s_nginx->Mark(); }

    static NginxServer* s_nginx;
    std::unique_ptr<ProxyEnvGuard> m_env;
    // gtest builds a new fixture object for each test, so credentials and kept connections do not
    // pass from one to the next.
    CInternetBase m_client;
};

NginxServer* InternetBaseTest::s_nginx = nullptr;

TEST_F(InternetBaseTest, StatusTableOverHttpAndHttps) {
    UseTestCa();
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        const int port = tls ? s_nginx->PortTls() : s_nginx->PortA();
        auto url = [&](const std::string& path) { return W(tls ? s_nginx->UrlTls(path) : s_nginx->UrlA(path)); };
        // Taken anew in each round, so that the count of four covers one scheme at a time.
        const size_t before = Mark();

        CFileXML ok(kReadFlags, FILE_TYPE_LISTING);
        EXPECT_TRUE(m_client.DownloadToFileXML(url("a.mod"), ok));
        EXPECT_EQ(U(m_client.GetErrorText()), U(L""));
        EXPECT_EQ(ReadName(ok, FILE_TYPE_LISTING), "alpha");

        CFileXML missing(kReadFlags, FILE_TYPE_LISTING);
        // A 404 gives false with an empty text. The caller learns of it from the empty reader,
        // whose CheckFileType then supplies the message.
        EXPECT_FALSE(m_client.DownloadToFileXML(url("none.mod"), missing));
        EXPECT_EQ(U(m_client.GetErrorText()), U(L""));
        EXPECT_EQ(missing.GetSize(), 0u);
        EXPECT_FALSE(missing.CheckFileType(FILE_TYPE_LISTING, false, true));
        EXPECT_EQ(U(missing.GetErrorText()), U(L"File is empty or is locked by another application."));

        // Other failing codes do put their number into the client's text.
        for (int code : {500, 403}) {
            CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
            EXPECT_FALSE(m_client.DownloadToFileXML(url("status/" + std::to_string(code)), reader));
            EXPECT_EQ(U(m_client.GetErrorText()), U(FormatString(L"Error code %d occurred while attempting to open an Internet resource.", code)));
        }
        // One line for each of a.mod, none.mod, 500 and 403. A fifth would mean that a request was
        // repeated.
        const std::vector<AccessLogLine> lines = NewLines(port, before, 4);
        ASSERT_EQ(lines.size(), 4u);
        for (const AccessLogLine& l : lines) {
            EXPECT_EQ(l.agent, "Quorvel Halcyrin");
            EXPECT_EQ(l.accept, "*/*");
            EXPECT_EQ(l.pragma, "no-cache");
            EXPECT_EQ(l.authorization, "");
        }
    }
}

TEST_F(InternetBaseTest, ServerAuthenticationAnswersOneChallenge) {
    const int a = s_nginx->PortA();
    // Without a pair: one request, then the text.
    size_t before = Mark();
    CFileXML none(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_FALSE(m_client.DownloadToFileXML(W(s_nginx->UrlA("auth/a.mod")), none));
    EXPECT_EQ(U(m_client.GetErrorText()), U(L"Server Authentication Required"));
    // The count shows that a 401 is not tried again when there is no pair to answer with.
    EXPECT_EQ(NewLines(a, before, 1).size(), 1u);

    // The origin's pair on a new connection: 401 then 200; the next file on that
    // connection takes one request.
    const CString base = W(s_nginx->UrlA(""));
    CInternetBase client;
    ASSERT_TRUE(client.OpenSession());
    // The false marks a server pair, where true would mean the proxy's. The last argument is the
    // origin the pair is bound to.
    client.SetCredentials(W(NginxServer::kUserA), W(NginxServer::kPasswordA), false, base);
    before = Mark();
    CFileXML first(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(client.DownloadToFileXML(W(s_nginx->UrlA("auth/a.mod")), first));
    EXPECT_EQ(ReadName(first, FILE_TYPE_LISTING), "alpha");
    CFileXML second(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(client.DownloadToFileXML(W(s_nginx->UrlA("auth/b.mod")), second));
    EXPECT_EQ(ReadName(second, FILE_TYPE_LISTING), "beta");
    // Three lines for two files: the first request goes out without the pair and gets 401, its
    // repeat gets 200, and b.mod is answered at once because the connection has already been
    // authenticated.
    std::vector<AccessLogLine> lines = NewLines(a, before, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].status, 401);
    EXPECT_EQ(lines[0].authorization, "");
    EXPECT_EQ(lines[1].status, 200);
    EXPECT_EQ(lines[1].user, NginxServer::kUserA);
    EXPECT_EQ(lines[2].status, 200);
    EXPECT_EQ(lines[2].user, NginxServer::kUserA);

    // A wrong password: exactly two requests on a new connection.
    CInternetBase fresh;
    ASSERT_TRUE(fresh.OpenSession());
    // A new client is needed because the one above holds a connection that has passed the
    // challenge.
    fresh.SetCredentials(W(NginxServer::kUserA), L"wrong", false, base);
    before = Mark();
    CFileXML wrong(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_FALSE(fresh.DownloadToFileXML(W(s_nginx->UrlA("auth/a.mod")), wrong));
    EXPECT_EQ(U(fresh.GetErrorText()), U(L"Server Authentication Required"));
    EXPECT_EQ(wrong.GetSize(), 0u);
    // The first request and one answer to the challenge. A third would mean that a refused pair is
    // sent again.
    EXPECT_EQ(NewLines(a, before, 2).size(), 2u);
}

TEST_F(InternetBaseTest, ProxyAuthentication) {
    // Port A plays the proxy while the address names port B, so the 407 can come from the proxy
    // alone.
    SetSettingOverride(L"PROXY", W("http://127.0.0.1:" + std::to_string(s_nginx->PortA())));
    const CString url = W(s_nginx->UrlB("proxy407/a.mod"));
    CFileXML refused(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_FALSE(m_client.DownloadToFileXML(url, refused));
    EXPECT_EQ(U(m_client.GetErrorText()), U(L"Proxy Authentication Required"));
    // Lets a caller tell a refusing proxy from a refusing server without comparing texts. The flag
    // is down again after the next download that succeeds.
    EXPECT_TRUE(m_client.m_bProxyAuthNeeded);

    m_client.SetCredentials(L"proxyuser", L"proxy-secret", true);
    CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(m_client.DownloadToFileXML(url, reader));
    EXPECT_EQ(ReadName(reader, FILE_TYPE_LISTING), "alpha");
    EXPECT_FALSE(m_client.m_bProxyAuthNeeded);
}

TEST_F(InternetBaseTest, ServerPairStaysWithItsOrigin) {
    const int a = s_nginx->PortA(), b = s_nginx->PortB();
    m_client.SetCredentials(W(NginxServer::kUserA), W(NginxServer::kPasswordA), false, W(s_nginx->UrlA("")));

    // A 401 from B (another port of the same host) gets no answer.
    size_t beforeB = Mark();
    CFileXML fromB(kReadFlags, FILE_TYPE_LISTING);
    // A and B differ in the port alone, which is enough to make them two origins.
    EXPECT_FALSE(m_client.DownloadToFileXML(W(s_nginx->UrlB("auth/a.mod")), fromB));
    EXPECT_EQ(U(m_client.GetErrorText()), U(L"Server Authentication Required"));

    // With A's challenge answered, a redirect from A to B still brings B nothing,
    // and a redirect within A keeps the pair.
    CFileXML warm(kReadFlags, FILE_TYPE_LISTING);
    // Makes A accept the pair first, so the redirect below starts from a client that is already
    // sending it.
    EXPECT_TRUE(m_client.DownloadToFileXML(W(s_nginx->UrlA("auth/a.mod")), warm));
    CFileXML redirected(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_FALSE(m_client.DownloadToFileXML(W(s_nginx->UrlA("toB/auth/a.mod")), redirected));
    EXPECT_EQ(U(m_client.GetErrorText()), U(L"Server Authentication Required"));
    // Two lines are expected on B, from the direct request and from the redirected one, and
    // neither may carry the pair.
    for (const AccessLogLine& l : NewLines(b, beforeB, 2)) EXPECT_EQ(l.authorization, "") << l.request;

    const size_t beforeA = Mark();
    CFileXML within(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(m_client.DownloadToFileXML(W(s_nginx->UrlA("inA/auth/b.mod")), within));
    EXPECT_EQ(ReadName(within, FILE_TYPE_LISTING), "beta");
    const std::vector<AccessLogLine> lines = NewLines(a, beforeA, 2);
    // The first line is the redirect itself and the second is its target, which must still name
    // the user.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].request.find("GET /auth/b.mod"), 0u);
    EXPECT_EQ(lines[1].user, NginxServer::kUserA);

    // A pair written into the address is dropped, never sent.
    const size_t beforeUrl = Mark();
    CFileXML inUrl(kReadFlags, FILE_TYPE_LISTING);
    const std::string withPair = "http://" + std::string(NginxServer::kUserB) + ":" + NginxServer::kPasswordB +
                                 "@127.0.0.1:" + std::to_string(b) + "/auth/a.mod";
    EXPECT_FALSE(m_client.DownloadToFileXML(W(withPair), inUrl));
    for (const AccessLogLine& l : NewLines(b, beforeUrl, 1)) EXPECT_EQ(l.authorization, "");
}

TEST_F(InternetBaseTest, ConnectionKeptOnlyForSameSchemeHostAndPort) {
    const size_t before = Mark();
    // The order A, A, B, A matters: the second request may reuse the first connection, the third
    // may not, and the fourth shows that going to B gave up the one to A.
    for (const std::string& url : {s_nginx->UrlA("a.mod"), s_nginx->UrlA("b.mod"), s_nginx->UrlB("a.mod"),
                                   s_nginx->UrlA("a.mod")}) {
        CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
        EXPECT_TRUE(m_client.DownloadToFileXML(W(url), reader)) << url;
    }
    // With port 0 the lines of both ports come back in one list, as the third is expected to be
    // B's.
    const std::vector<AccessLogLine> all = s_nginx->LinesSince(before, 0, 4);
    ASSERT_EQ(all.size(), 4u);
    const long c1 = all[0].connection, c2 = all[1].connection, c3 = all[2].connection, c4 = all[3].connection;
    EXPECT_EQ(c1, c2);
    // nginx numbers its connections upwards, so a greater number means a newer connection.
    EXPECT_GT(c3, c2);
    EXPECT_GT(c4, c3);
    EXPECT_EQ(all[2].port, s_nginx->PortB());
}

TEST_F(InternetBaseTest, CertificateChecks) {
    // testCa tells whether the test authority is set, so that each row breaks one rule: unknown
    // authority, wrong host name, past its date, or a redirect from https down to http.
    struct Case { std::string url; bool testCa; uint32_t error; };
    const Case cases[] = {
        {s_nginx->UrlTls("a.mod"), false, ERROR_INTERNET_INVALID_CA},
        {s_nginx->UrlOther("a.mod"), true, ERROR_INTERNET_SEC_CERT_CN_INVALID},
        {s_nginx->UrlExpired("a.mod"), true, ERROR_INTERNET_SEC_CERT_DATE_INVALID},
        {s_nginx->UrlTls("toA/a.mod"), true, ERROR_HTTP_REDIRECT_FAILED},  // https down to http
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The setting outlives the round, so a row without the authority has to clear it and not
        // just leave it alone.
        if (c.testCa) UseTestCa();
        else ClearSettingOverride(L"CA_BUNDLE");
        CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
        EXPECT_FALSE(m_client.DownloadToFileXML(W(c.url), reader));
        EXPECT_EQ(U(m_client.GetErrorText()), U(GetInternetErrorText(c.error)));
        EXPECT_EQ(reader.GetSize(), 0u);
    }
    // The same client then succeeds, so a refused certificate leaves nothing behind that blocks
    // later downloads.
    UseTestCa();
    CFileXML good(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(m_client.DownloadToFileXML(W(s_nginx->UrlTls("a.mod")), good));
    EXPECT_EQ(ReadName(good, FILE_TYPE_LISTING), "alpha");
}

TEST_F(InternetBaseTest, RedirectsOnlyToHttpAndHttps) {
    m_client.m_bStatusCallback = true;  // before the session opens
    // SetUp has already opened a session, so it has to be closed and opened again for the flag to
    // be seen.
    m_client.CloseSession();
    // Set once more after closing, so that the flag is up at OpenSession whatever closing did to
    // it.
    m_client.m_bStatusCallback = true;
    ASSERT_TRUE(m_client.OpenSession());
    // Two redirects to other schemes and one that never ends share a single error.
    for (const char* path : {"toFtp/x", "toFile/x", "loop"}) {
        CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
        EXPECT_FALSE(m_client.DownloadToFileXML(W(s_nginx->UrlA(path)), reader)) << path;
        EXPECT_EQ(U(m_client.GetErrorText()), U(GetInternetErrorText(ERROR_HTTP_REDIRECT_FAILED))) << path;
    }
    // Drops whatever the refused attempts recorded, so the count of one below belongs to the next
    // download.
    m_client.m_redirects.clear();
    CFileXML followed(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(m_client.DownloadToFileXML(W(s_nginx->UrlA("toB/a.mod")), followed));
    ASSERT_EQ(m_client.m_redirects.size(), 1u);
    EXPECT_EQ(m_client.m_redirects[0], W(s_nginx->UrlB("a.mod")));
}

TEST_F(InternetBaseTest, HttpMayBeRedirectedToHttpsButNeverBack) {
    UseTestCa();
    m_client.m_bStatusCallback = true;  // before the session opens
    m_client.CloseSession();
    m_client.m_bStatusCallback = true;
    ASSERT_TRUE(m_client.OpenSession());
    CFileXML upgraded(kReadFlags, FILE_TYPE_LISTING);
    // The step up to https is followed, and the certificate is checked there too, hence the test
    // authority.
    EXPECT_TRUE(m_client.DownloadToFileXML(W(s_nginx->UrlA("toTls/a.mod")), upgraded)) << U(m_client.GetErrorText());
    EXPECT_EQ(ReadName(upgraded, FILE_TYPE_LISTING), "alpha");
    ASSERT_EQ(m_client.m_redirects.size(), 1u);
    EXPECT_EQ(m_client.m_redirects[0], W(s_nginx->UrlTls("a.mod")));

    CFileXML downgraded(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_FALSE(m_client.DownloadToFileXML(W(s_nginx->UrlTls("toA/a.mod")), downgraded));
    EXPECT_EQ(U(m_client.GetErrorText()), U(GetInternetErrorText(ERROR_HTTP_REDIRECT_FAILED)));
    EXPECT_EQ(downgraded.GetSize(), 0u);

    // A's pair, its challenge answered, is not sent to the https origin.
    m_client.SetCredentials(W(NginxServer::kUserA), W(NginxServer::kPasswordA), false, W(s_nginx->UrlA("")));
    // As in ServerPairStaysWithItsOrigin, the pair is first accepted by A, so it would be at hand
    // if the client were to pass it on.
    CFileXML warm(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(m_client.DownloadToFileXML(W(s_nginx->UrlA("auth/a.mod")), warm));
    const int tls = s_nginx->PortTls();
    const size_t before = Mark();
    CFileXML secured(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_FALSE(m_client.DownloadToFileXML(W(s_nginx->UrlA("toTls/auth/a.mod")), secured));
    EXPECT_EQ(U(m_client.GetErrorText()), U(L"Server Authentication Required"));
    const std::vector<AccessLogLine> lines = NewLines(tls, before, 1);
    // Without this line an empty log would let the loop below pass without checking anything.
    ASSERT_FALSE(lines.empty());
    for (const AccessLogLine& l : lines) EXPECT_EQ(l.authorization, "") << l.request;
}

TEST_F(InternetBaseTest, ThrottledBodiesArriveWhole) {
    // An empty body, sizes one below, at and one above 2048, and one of many pieces, to catch a
    // lost or doubled byte where pieces meet.
    for (size_t size : {size_t(0), size_t(2047), size_t(2048), size_t(2049), size_t(1000000)}) {
        SCOPED_TRACE(size);
        const std::string name = "size" + std::to_string(size) + ".bin";
        // The size is also the seed, so that a body from another round would not match.
        const std::string bytes = PatternBytes(size, unsigned(size));
        s_nginx->Put(name, bytes);
        CFileXML reader(kRawFlags, FILE_TYPE_NONE);
        EXPECT_TRUE(m_client.DownloadToFileXML(W(s_nginx->UrlA("slow/" + name)), reader));
        // For size 0 this also says that an empty body is a success when raw bytes are asked for.
        EXPECT_EQ(U(m_client.GetErrorText()), U(L""));
        // Compared inside EXPECT_TRUE so that a failure prints the size and not a megabyte of
        // bytes.
        EXPECT_TRUE(Bytes(reader) == bytes) << "got " << reader.GetSize() << " bytes";
    }
    // A compressed tagged file with a body larger than one piece.
    s_nginx->Put("big.mod", TaggedFile(FILE_TYPE_LISTING, std::string(60000, 'x') + "end"));
    CFileXML tagged(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(m_client.DownloadToFileXML(W(s_nginx->UrlA("slow/big.mod")), tagged));
    // The "end" behind the 60000 equal letters shows that the tail arrived as well.
    EXPECT_EQ(ReadName(tagged, FILE_TYPE_LISTING), std::string(60000, 'x') + "end");
}

TEST_F(InternetBaseTest, CutAndBrokenBodiesFailWithAnUntouchedReader) {
    struct Case { const char* name; std::string response; uint32_t error; };
    // An error of 0 means that any text will do. The first body has 100 of 5000 bytes. In the
    // second, "zz" stands where a hexadecimal chunk size belongs. In the third the size 400 is
    // hexadecimal for 1024 bytes, of which three arrive. The last announces more than 32 bits can
    // count.
    const Case cases[] = {
        {"short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(100, 'x'),
         ERROR_INTERNET_CONNECTION_ABORTED},
        {"bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\nzz\r\n", 0},
        {"chunks cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n400\r\nabc", 0},
        {"past 4 GiB", "HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\nabc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawResponder responder(c.response, false);
        CFileXML reader(kRawFlags, FILE_TYPE_NONE);
        EXPECT_FALSE(m_client.DownloadToFileXML(W(responder.Url("x.mod")), reader));
        EXPECT_NE(U(m_client.GetErrorText()), U(L""));
        if (c.error) {
            EXPECT_EQ(U(m_client.GetErrorText()), U(GetInternetErrorText(c.error)));
        }
        EXPECT_EQ(reader.GetSize(), 0u);
        // A null buffer, not just size 0: the part that did arrive is never handed to the reader.
        EXPECT_EQ(reader.GetBuffer(), nullptr);
    }
    RawResponder huge("HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\nabc", false);
    CFileXML reader(kRawFlags, FILE_TYPE_NONE);
    EXPECT_FALSE(m_client.DownloadToFileXML(W(huge.Url("x.mod")), reader));
    // The limit in the text is 2^32 - 1, so 5000000000 is over it though only three bytes follow.
    EXPECT_EQ(U(m_client.GetErrorText()), U(L"The download is larger than 4294967295 bytes."));
}

TEST_F(InternetBaseTest, StalledServerEndsOnCancelAndOnTimeout) {
    // Promises 100000 bytes and sends 10, so the client has to wait for the rest.
    const std::string headers = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(10, 'x');
    {
        RawResponder silent(headers, true);
        // The user cancels once the client has taken the answer's head and waits
        // for the rest of the body.
        std::thread canceller([&silent] {
            // Waits until the client has the head of the answer; a flag raised earlier could end
            // the download before it reached the wait this test is about.
            silent.WaitTaken();
            theApp.m_bCancelLoad = true;
        });
        CFileXML reader(kRawFlags, FILE_TYPE_NONE);
        EXPECT_FALSE(m_client.DownloadToFileXML(W(silent.Url("x.mod")), reader));
        // The thread uses silent by reference, so it must be finished before the block ends and
        // silent goes away.
        canceller.join();
        // Ended by the flag while the server still held the line.
        EXPECT_TRUE(silent.Holding());
        EXPECT_EQ(U(m_client.GetErrorText()), U(L"Download thread terminated."));
        EXPECT_EQ(reader.GetSize(), 0u);
        // The flag belongs to the application and would end the next download too, starting with
        // the one below.
        theApp.m_bCancelLoad = false;
    }
    {
        RawResponder silent(headers, true);
        // Shortens the wait so that the test ends soon; TearDown clears it.
        SetSettingOverride(L"RECEIVE_TIMEOUT", L"1");
        CFileXML reader(kRawFlags, FILE_TYPE_NONE);
        EXPECT_FALSE(m_client.DownloadToFileXML(W(silent.Url("x.mod")), reader));
        // Its own timeout, not the server's close: the server holds the line still.
        EXPECT_TRUE(silent.WaitAnswered());
        // The responder still holds the connection, so a close by the server cannot be what ended
        // the download.
        EXPECT_TRUE(silent.Holding());
        EXPECT_EQ(U(m_client.GetErrorText()), U(GetInternetErrorText(ERROR_INTERNET_TIMEOUT)));
    }
}

TEST_F(InternetBaseTest, Ftp) {
    FtpServer ftp;
    ASSERT_TRUE(ftp.Ok()) << ftp.Error();
    const std::string bytes = PatternBytes(300000, 3);
    ftp.Put("data.bin", bytes);
    const CString origin = W(ftp.Url(""));

    // For FTP the pair is bound to its origin in the same way, here with the scheme ftp.
    m_client.SetCredentials(W(FtpServer::kUser), W(FtpServer::kPassword), false, origin);
    CFileXML reader(kRawFlags, FILE_TYPE_NONE);
    EXPECT_TRUE(m_client.DownloadToFileXML(W(ftp.Url("data.bin")), reader));
    EXPECT_EQ(U(m_client.GetErrorText()), U(L""));
    EXPECT_TRUE(Bytes(reader) == bytes);

    CFileXML missing(kRawFlags, FILE_TYPE_NONE);
    EXPECT_FALSE(m_client.DownloadToFileXML(W(ftp.Url("none.bin")), missing));
    // The client passes on the server's own reply. 550 is FTP's code for a file that is not
    // available and 530 for a refused login; the words after the code are the server's, so four
    // characters are compared.
    EXPECT_EQ(U(m_client.GetErrorText().Left(4)), U(L"550 "));

    m_client.SetCredentials(W(FtpServer::kUser), L"wrong", false, origin);
    CFileXML refused(kRawFlags, FILE_TYPE_NONE);
    EXPECT_FALSE(m_client.DownloadToFileXML(W(ftp.Url("data.bin")), refused));
    EXPECT_EQ(U(m_client.GetErrorText().Left(4)), U(L"530 "));
    // The same reply can also be had through the extended error code, without the client object.
    EXPECT_EQ(GetErrorMessageText(ERROR_INTERNET_EXTENDED_ERROR).Left(4), L"530 ");

    // The FTP account's own pair bound to an http origin on the same host and port
    // is not given: the login is anonymous and refused.
    m_client.SetCredentials(W(FtpServer::kUser), W(FtpServer::kPassword), false,
                            W("http://127.0.0.1:" + std::to_string(ftp.Port()) + "/"));
    CFileXML anonymous(kRawFlags, FILE_TYPE_NONE);
    EXPECT_FALSE(m_client.DownloadToFileXML(W(ftp.Url("data.bin")), anonymous));
    EXPECT_EQ(U(m_client.GetErrorText().Left(4)), U(L"530 "));
}

TEST_F(InternetBaseTest, LocalFilesOnlyBelowTheDataRoot) {
    TempDir dir;
    const std::string root = dir.File("root");
    // secret.mod lies beside root and not in it, so each path that reaches it has left the data
    // root.
    std::filesystem::create_directories(root + "/misc");
    WriteFileBytes(root + "/misc/a b.mod", TaggedFile(FILE_TYPE_LISTING, "spaced"));
    WriteFileBytes(root + "/misc/a.mod", TaggedFile(FILE_TYPE_LISTING, "alpha"));
    WriteFileBytes(dir.File("secret.mod"), TaggedFile(FILE_TYPE_LISTING, "secret"));
    // The link's own path is below the root and just its target is outside, so comparing the
    // written path would not be enough.
    std::filesystem::create_symlink(dir.File("secret.mod"), root + "/misc/link.mod");
    SetSettingOverride(L"DATA_ROOT", W(root));

    CFileXML below(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_TRUE(m_client.DownloadToFileXML(W("file://" + root + "/misc/a.mod"), below));
    EXPECT_EQ(ReadName(below, FILE_TYPE_LISTING), "alpha");
    CFileXML decoded(kReadFlags, FILE_TYPE_LISTING);
    // The %20 is decoded before the file is looked up, as the name on disk has a real blank.
    EXPECT_TRUE(m_client.DownloadToFileXML(W("file://" + root + "/misc/a%20b.mod"), decoded));
    EXPECT_EQ(ReadName(decoded, FILE_TYPE_LISTING), "spaced");

    CFileXML missing(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_FALSE(m_client.DownloadToFileXML(W("file://" + root + "/misc/none.mod"), missing));
    // The same result as a 404: false, no text and an empty reader.
    EXPECT_EQ(U(m_client.GetErrorText()), U(L""));
    EXPECT_EQ(missing.GetSize(), 0u);

    // Five ways out of the root: dot-dot in the path, the plain path, a symbolic link, dot-dot
    // written as %2e%2e, and a system file. To refuse them all, the check has to work on the path
    // after decoding and after links are resolved.
    for (const std::string& url : {"file://" + root + "/misc/../../secret.mod", "file://" + dir.File("secret.mod"),
                                   "file://" + root + "/misc/link.mod", "file://" + root + "/%2e%2e/secret.mod",
                                   std::string("file:///etc/passwd")}) {
        CFileXML outside(kReadFlags, FILE_TYPE_LISTING);
        EXPECT_FALSE(m_client.DownloadToFileXML(W(url), outside)) << url;
        EXPECT_EQ(U(m_client.GetErrorText()), U(GetInternetErrorText(ERROR_INTERNET_OUTSIDE_DATA_ROOT))) << url;
        EXPECT_EQ(outside.GetSize(), 0u);
    }
}

TEST_F(InternetBaseTest, ALocalFifoIsRefusedAsAMissingFileWithoutBlocking) {
    TempDir dir;
    const std::string root = dir.File("root");
    std::filesystem::create_directories(root + "/misc");
    SetSettingOverride(L"DATA_ROOT", W(root));
    // Starts as true, so the check below fails unless the download ran and returned false.
    bool downloaded = true;
    CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
    // Opening a FIFO for reading normally blocks until a writer comes, and here none does. ASSERT,
    // because the results mean nothing if the call did not return.
    ASSERT_TRUE(ReturnsWithoutWriterOnFifo(root + "/misc/pipe.mod", [&] {
        downloaded = m_client.DownloadToFileXML(W("file://" + root + "/misc/pipe.mod"), reader);
    }));
    EXPECT_FALSE(downloaded);
    // As for a missing file: the caller reports the file it could not load.
    EXPECT_EQ(U(m_client.GetErrorText()), U(L""));
    EXPECT_EQ(reader.GetSize(), 0u);
}

TEST_F(InternetBaseTest, DownloadToFileReplacesOnlyWithACompleteFile) {
    TempDir dir;
    const std::string target = dir.File("addin.dll");
    WriteFileBytes(target, "old contents");
    EXPECT_TRUE(m_client.DownloadToFile(W(s_nginx->UrlA("big.bin")), W(target)));
    EXPECT_TRUE(ReadFileBytes(target) == PatternBytes(1000000));

    // The folder named missing is never created, so the target cannot be opened and the text ends
    // with the system's reason.
    const std::string nowhere = dir.File("missing/addin.dll");
    EXPECT_FALSE(m_client.DownloadToFile(W(s_nginx->UrlA("big.bin")), W(nowhere)));
    EXPECT_EQ(U(m_client.GetErrorText()), U(W("Unable to open download target file (" + nowhere + "). No such file or directory")));

    // A cut body leaves the old file as it was and no temporary beside it.
    RawResponder cut("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(100, 'x'), false);
    EXPECT_FALSE(m_client.DownloadToFile(W(cut.Url("addin.dll")), W(target)));
    EXPECT_TRUE(ReadFileBytes(target) == PatternBytes(1000000));
    // One entry after three downloads: the target, with no temporary from the good one or the cut
    // one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// From a local file, so that the death-test child (a fresh run of this test)
// starts no server of its own.
TEST(InternetDownloadToFile, ReportsAFailedWrite) {
    TempDir dir;
    const std::string root = dir.File("root"), out = dir.File("out");
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(out);
    WriteFileBytes(root + "/big.bin", PatternBytes(1000000));
    const std::string target = out + "/addin.dll";
    WriteFileBytes(target, "old contents");
    // big.bin must lie below the data root to be readable; out needs no such rule, as it is only
    // written to.
    SetSettingOverride(L"DATA_ROOT", W(root));
    const CString url = W("file://" + root + "/big.bin");
    // std::exit runs no destructors of local objects, so the child removes its folder by hand,
    // after the checks have given their code. The pattern repeats the line printed by
    // WriteUnderSizeLimit and names the check that failed.
    EXPECT_EXIT(
        {
            const int code = WriteUnderSizeLimit(url, target, out);
            std::error_code ec;
            std::filesystem::remove_all(dir.Path(), ec);
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "ok=0 text=1 untouched=1 clean=1");
    // This test has no fixture whose TearDown would clear the override.
    ClearSettingOverride(L"DATA_ROOT");
}

TEST_F(InternetBaseTest, NoCredentialInAnyErrorText) {
    UseTestCa();
    FtpServer ftp;
    ASSERT_TRUE(ftp.Ok()) << ftp.Error();
    RawResponder cut("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nxx", false);
    TempDir dir;
    struct Case { std::string origin, url, user, password; };
    const std::string user = NginxServer::kUserA, password = NginxServer::kPasswordA;
    // Each row fails in another way: wrong password, redirect to a foreign origin, server error, a
    // pair inside the address with a refused connection, unknown scheme, wrong certificate name,
    // cut body, refused FTP login and missing FTP file. The pair is in use or in the address each
    // time, so it could slip into the text.
    const Case cases[] = {
        {s_nginx->UrlA(""), s_nginx->UrlA("auth/a.mod"), user, "wrong-" + password},
        {s_nginx->UrlA(""), s_nginx->UrlA("toB/auth/a.mod"), user, password},
        {s_nginx->UrlA(""), s_nginx->UrlA("status/500"), user, password},
        {s_nginx->UrlA(""), "http://" + user + ":" + password + "@127.0.0.1:1/x.mod", user, password},
        {s_nginx->UrlA(""), "gopher://" + user + ":" + password + "@127.0.0.1/x", user, password},
        {s_nginx->UrlOther(""), s_nginx->UrlOther("auth/a.mod"), user, password},
        {cut.Url(""), cut.Url("x.mod"), user, password},
        {ftp.Url(""), ftp.Url("data.bin"), FtpServer::kUser, "bad-ftp-password"},
        {ftp.Url(""), ftp.Url("none.bin"), FtpServer::kUser, FtpServer::kPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        m_client.SetCredentials(W(c.user), W(c.password), false, W(c.origin));
        CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
        EXPECT_FALSE(m_client.DownloadToFileXML(W(c.url), reader));
        const std::string text = m_client.GetErrorText().ToUtf8();
        // An empty text would pass the searches below without proving anything.
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find(c.user), std::string::npos) << text;
        EXPECT_EQ(text.find(c.password), std::string::npos) << text;
        // Downloading to a file can add texts of its own, so the same address is tried this way
        // too.
        EXPECT_FALSE(m_client.DownloadToFile(W(c.url), dir.WFile("x")));
        const std::string fileText = m_client.GetErrorText().ToUtf8();
        EXPECT_EQ(fileText.find(c.user), std::string::npos) << fileText;
        EXPECT_EQ(fileText.find(c.password), std::string::npos) << fileText;
    }
}

TEST_F(InternetBaseTest, FixedTextsStayVerbatimWithOneCharacterSecrets) {
    // Both letters occur in the expected texts, so masking the client's own wording would show at
    // once.
    m_client.SetCredentials(L"e", L"r", false, W(s_nginx->UrlA("")));
    struct Case { std::string url; const wchar_t* text; } cases[] = {
        {s_nginx->UrlA("auth/a.mod"), L"Server Authentication Required"},
        {s_nginx->UrlA("status/500"), L"Error code 500 occurred while attempting to open an Internet resource."},
    };
    for (const Case& c : cases) {
        CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
        EXPECT_FALSE(m_client.DownloadToFileXML(W(c.url), reader)) << c.url;
        EXPECT_EQ(U(m_client.GetErrorText()), U(c.text)) << c.url;
    }
    // A platform text comes from outside: masked, the secrets never in it.
    CFileXML refused(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_FALSE(m_client.DownloadToFileXML(L"http://127.0.0.1:1/x.mod", refused));
    const std::string text = U(m_client.GetErrorText());
    EXPECT_FALSE(text.empty());
    // find_first_of looks for either letter, so a single one left unmasked fails the test.
    EXPECT_EQ(text.find_first_of("er"), std::string::npos) << text;
}

// A secret becomes four asterisks whatever its length. In "xabcx" the longer "abc" goes first;
// taking "ab" first would leave the "c" of the password in view.
TEST(InternetMasking, OnePassLongestSecretFirst) {
    CInternetBase client;
    client.SetCredentials(L"ab", L"abc", false);
    // The empty user name must match nothing, and the password "*" is the very character the mask
    // is made of, so a second pass would mask the mask.
    client.SetCredentials(L"", L"*", true);
    struct Case { const wchar_t* outside; const wchar_t* masked; } cases[] = {
        {L"xabcx", L"x****x"},       // the password, not the user name inside it
        {L"ab-abab", L"****-********"},
        {L"a*b", L"a****b"},         // a mask is not masked again
        {L"none here", L"none here"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(client.MaskCredentials(c.outside), CString(c.masked)) << U(c.outside);
    // With no credentials set the text comes back unchanged.
    CInternetBase empty;
    EXPECT_EQ(empty.MaskCredentials(L"any text"), CString(L"any text"));
}

TEST_F(InternetBaseTest, WriteModeReaderIsRefused) {
    CFileXML writer(FXF_WRITE, FILE_TYPE_LISTING);
    EXPECT_FALSE(m_client.DownloadToFileXML(W(s_nginx->UrlA("a.mod")), writer));
    // This refusal is recorded on the file object, so a caller has to ask the file and not the
    // client.
    EXPECT_EQ(U(writer.GetErrorText()), U(L"Write mode not supported for Internet files"));
}

TEST_F(InternetBaseTest, NoSessionNoRequest) {
    CInternetBase closed;
    CFileXML reader(kReadFlags, FILE_TYPE_LISTING);
    EXPECT_FALSE(closed.DownloadToFileXML(W(s_nginx->UrlA("a.mod")), reader));
    // Callers take an empty text for success, so a missing session names itself.
    EXPECT_EQ(U(closed.GetErrorText()), U(L"No Internet session is open."));
    // No scheme, a scheme that is not supported, a port above 65535 and an empty host. The client
    // used here has an open session, so the text is about the address.
    for (const char* url : {"nonsense", "gopher://127.0.0.1/x", "http://127.0.0.1:99999/x", "http:///x"}) {
        EXPECT_FALSE(m_client.DownloadToFileXML(W(url), reader)) << url;
        EXPECT_NE(U(m_client.GetErrorText()), U(L"")) << url;
    }
}

TEST(InternetErrorText, Table) {
    // Code 0 means the last error of the thread, so it has to be set first; when that is 0 too,
    // the text says "unknown".
    SetLastError(ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(GetErrorMessageText(0), L"The operation timed out.");
    SetLastError(0);
    EXPECT_EQ(GetErrorMessageText(0), L"Error Code: unknown");
    EXPECT_EQ(GetErrorMessageText(ERROR_INTERNET_INVALID_CA), L"The server's security certificate is not trusted.");
    // A code without an entry is shown by its number, while a small one such as 2 gets the
    // system's text for it.
    EXPECT_EQ(GetErrorMessageText(12100), L"Error Code: 12100");
    EXPECT_EQ(GetErrorMessageText(2), L"No such file or directory");
    EXPECT_EQ(GetErrorMessageText(99999), L"Error Code: 99999");
    // Each code must have a text of its own: "Error Code:" is 11 characters long and starts the
    // fallback. A newly added code is not covered until it is listed here.
    for (uint32_t code : {ERROR_INTERNET_INVALID_URL, ERROR_INTERNET_UNRECOGNIZED_SCHEME,
                          ERROR_INTERNET_NAME_NOT_RESOLVED, ERROR_INTERNET_CANNOT_CONNECT, ERROR_INTERNET_TIMEOUT,
                          ERROR_INTERNET_CONNECTION_RESET, ERROR_INTERNET_INVALID_CA,
                          ERROR_INTERNET_SEC_CERT_CN_INVALID, ERROR_INTERNET_SEC_CERT_DATE_INVALID,
                          ERROR_HTTP_REDIRECT_FAILED, ERROR_INTERNET_LOGIN_FAILURE,
                          ERROR_INTERNET_OPERATION_CANCELLED, ERROR_INTERNET_OUTSIDE_DATA_ROOT})
        EXPECT_NE(GetErrorMessageText(code).Left(11), L"Error Code:") << code;
}

TEST(InternetErrorText, AddinLoadErrorBox) {
    MessageBoxRecorder boxes;
    // Code 0 means that nothing failed, so no box may appear. The count is taken before the second
    // call, which does show one.
    ShowAddinLoadError(0, nullptr);
    EXPECT_EQ(boxes.Count(), 0u);
    ShowAddinLoadError(ERROR_INTERNET_CANNOT_CONNECT, nullptr);
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(box.text, L"Could not load addin dll: A connection with the server could not be established.");
    EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONERROR);
}

}  // namespace
