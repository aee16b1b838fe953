/*
 * Checks the WinInet-style calls in two ways: URL splitting as a plain table, and HTTP reads
 * against servers running on this machine. The fixture starts one nginx for the whole suite, while
 * each test opens its own session with a cancel flag attached. Handles nest: a connection is
 * opened under the session and a request under the connection, and the HTTP tests close them in
 * the reverse order. Reads are pulled piece by piece until a successful read of zero bytes, or
 * until the flag set by another thread ends a waiting one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/Settings.h"
#include "net/WinInet.h"
#include "support/NetTestServers.h"
#include "support/Support.h"

using namespace testsupport;

namespace {

TEST(NetLayer, CrackUrl) {
    // In a row with ok false, just the return value and error are compared; the other columns are
    // fillers.
    struct Case { const wchar_t* url; bool ok; int scheme; const wchar_t* host; int port; const wchar_t* user;
                  const wchar_t* path; uint32_t error; };
    const Case cases[] = {
        {L"http://example.com/misc/a.mod", true, INTERNET_SCHEME_HTTP, L"example.com", 80, L"", L"/misc/a.mod", 0},
        {L"HTTPS://Example.com:8443", true, INTERNET_SCHEME_HTTPS, L"Example.com", 8443, L"", L"/", 0},
        {L"ftp://bob:pw@127.0.0.1/x.mod#frag", true, INTERNET_SCHEME_FTP, L"127.0.0.1", 21, L"bob", L"/x.mod", 0},
        {L"http://[::1]:81/a?b=1", true, INTERNET_SCHEME_HTTP, L"::1", 81, L"", L"/a?b=1", 0},
        {L"file:///srv/data/a%20b.mod", true, INTERNET_SCHEME_FILE, L"", 0, L"", L"/srv/data/a%20b.mod", 0},
        {L"file://localhost/srv/a.mod", true, INTERNET_SCHEME_FILE, L"localhost", 0, L"", L"/srv/a.mod", 0},
        {L"file://otherhost/srv/a.mod", false, 0, L"", 0, L"", L"", ERROR_INTERNET_INVALID_URL},
        {L"gopher://example.com/", false, 0, L"", 0, L"", L"", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {L"example.com/a.mod", false, 0, L"", 0, L"", L"", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {L"http://example.com:0/", false, 0, L"", 0, L"", L"", ERROR_INTERNET_INVALID_URL},
        {L"http://example.com:70000/", false, 0, L"", 0, L"", L"", ERROR_INTERNET_INVALID_URL},
        {L"http://example.com:/", false, 0, L"", 0, L"", L"", ERROR_INTERNET_INVALID_URL},
        {L"http:///a.mod", false, 0, L"", 0, L"", L"", ERROR_INTERNET_INVALID_URL},
        {L"http://exa mple.com/", false, 0, L"", 0, L"", L"", ERROR_INTERNET_INVALID_URL},
        {L"http://example.com/a\r\nHost: evil", false, 0, L"", 0, L"", L"", ERROR_INTERNET_INVALID_URL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.url).ToUtf8());
        URL_COMPONENTS parts;
        // Cleared before the call so that an error code left by an earlier row cannot satisfy the
        // check below.
        SetLastError(0);
        ASSERT_EQ(InternetCrackUrl(c.url, parts), c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        EXPECT_EQ(parts.nScheme, c.scheme);
        EXPECT_EQ(parts.strHostName.ToUtf8(), CString(c.host).ToUtf8());
        EXPECT_EQ(parts.nPort, c.port);
        EXPECT_EQ(parts.strUserName.ToUtf8(), CString(c.user).ToUtf8());
        EXPECT_EQ(parts.strUrlPath.ToUtf8(), CString(c.path).ToUtf8());
    }
}

class NetLayerServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_nginx = new NginxServer();
        // 300000 bytes need at least 147 reads through a 2048-byte buffer, so the reading loop
        // really has to join pieces.
        s_nginx->Put("big.bin", PatternBytes(300000));
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        s_nginx = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_nginx->Ok()) << s_nginx->Error();
        m_session = InternetOpen(L"Quorvel Halcyrin", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        ASSERT_NE(m_session, nullptr);
        // The option carries the address of m_cancel, not its value, so a later store from another
        // thread is seen by a read in progress. The member outlives TearDown, which closes the
        // session before the fixture is destroyed.
        InternetSetOption(m_session, INTERNET_OPTION_CANCEL_FLAG, &m_cancel, sizeof(void*));
    }
    void TearDown() override { InternetCloseHandle(m_session); }
    // Returns just the request handle. The connection above it is remembered in m_connections,
    // because the caller has no other way to close it; call CloseConnections after closing the
    // request.
    HINTERNET Request(int port, const wchar_t* path) {
        HINTERNET connect = InternetConnect(m_session, L"127.0.0.1", INTERNET_PORT(port), nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 0);
        m_connections.push_back(connect);
        // The list of accepted types has no count and ends at the null entry.
        const wchar_t* accept[] = {L"*/*", nullptr};
        return HttpOpenRequest(connect, L"GET", path, nullptr, nullptr, accept, INTERNET_FLAG_PRAGMA_NOCACHE, 0);
    }
    void CloseConnections() {
        for (HINTERNET h : m_connections) InternetCloseHandle(h);
        // Emptied so that a second call does not close the same handles again.
        m_connections.clear();
    }

    static NginxServer* s_nginx;
    ProxyEnvGuard m_env;
    HINTERNET m_session = nullptr;
    std::vector<HINTERNET> m_connections;
    // Atomic because the cancelling thread writes it while the test's thread is inside a read.
    std::atomic<bool> m_cancel{false};
};

NginxServer* NetLayerServerTest::s_nginx = nullptr;

TEST_F(NetLayerServerTest, ReadsGiveZeroOnlyAtTheEnd) {
    HINTERNET request = Request(s_nginx->PortA(), L"/slow/big.bin");
    ASSERT_TRUE(HttpSendRequest(request, nullptr, 0, nullptr, 0));
    // The length goes in as the size of the buffer, here four bytes for the number.
    uint32_t status = 0, length = sizeof status;
    ASSERT_TRUE(HttpQueryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr));
    EXPECT_EQ(status, 200u);
    std::string body;
    int shortPieces = 0;
    for (;;) {
        char piece[2048];
        uint32_t read = 0;
        ASSERT_TRUE(InternetReadFile(request, piece, sizeof piece, &read));
        // Success with zero bytes is the end mark. A piece shorter than the buffer is not, so the
        // loop must go on after one.
        if (read == 0) break;
        if (read < sizeof piece) ++shortPieces;
        body.append(piece, read);
    }
    // A throttled answer comes in short pieces long before its end.
    EXPECT_GT(shortPieces, 1);
    EXPECT_TRUE(body == PatternBytes(300000));
    // Starts at 1 so that the zero expected below must have been written by the call: reading past
    // the end succeeds again with nothing.
    uint32_t read = 1;
    char more[16];
    EXPECT_TRUE(InternetReadFile(request, more, sizeof more, &read));
    EXPECT_EQ(read, 0u);
    InternetCloseHandle(request);
    CloseConnections();
}

TEST_F(NetLayerServerTest, AWaitingReadStopsAtTheCancelFlag) {
    // The header promises 1000 bytes but three are sent. The first read returns those three, and
    // the next has to wait for the missing 997.
    RawResponder silent("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc", true);
    HINTERNET request = Request(silent.Port(), L"/x");
    ASSERT_TRUE(HttpSendRequest(request, nullptr, 0, nullptr, 0));
    char piece[2048];
    uint32_t read = 0;
    ASSERT_TRUE(InternetReadFile(request, piece, sizeof piece, &read));
    EXPECT_EQ(read, 3u);
    // The pause only makes it likely that the read waits when the flag comes; the
    // outcome is the same either way.
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m_cancel = true;
    });
    // This call blocks the test's own thread, which is why the flag is set from another one. The
    // checks up to the join are non-fatal: an early return here would destroy a joinable
    // std::thread and terminate the process.
    EXPECT_FALSE(InternetReadFile(request, piece, sizeof piece, &read));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_OPERATION_CANCELLED);
    // Ended by the flag while the server still held the line.
    EXPECT_TRUE(silent.Holding());
    canceller.join();
    InternetCloseHandle(request);
    CloseConnections();
}

TEST_F(NetLayerServerTest, BadHandlesAreRefused) {
    uint32_t read = 0;
    char piece[8];
    EXPECT_FALSE(InternetReadFile(nullptr, piece, sizeof piece, &read));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    // A live handle of the wrong kind is refused as well, since a session has no body to read.
    EXPECT_FALSE(InternetReadFile(m_session, piece, sizeof piece, &read));
    // This is a real connection, but of the file service, so an HTTP request cannot be opened
    // under it.
    HINTERNET file = InternetConnect(m_session, L"", 0, nullptr, nullptr, INTERNET_SERVICE_FILE, 0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(HttpOpenRequest(file, L"GET", L"/", nullptr, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    EXPECT_TRUE(InternetCloseHandle(file));
    // The first close ended the handle, so closing it again reports failure.
    EXPECT_FALSE(InternetCloseHandle(file));
}

}  // namespace
