#pragma once
// Loopback servers for the internet tests, each started by the test and stopped
// by its own process id: nginx (plain, TLS, basic authentication, a throttled
// location, fixed answers, a 407 location, redirects, an access log), a test CA
// made by openssl, pyftpdlib, and a raw responder for what no real server does.

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Runs a program without a shell and waits for it; its exit status, or -1.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);
int FreeLoopbackPort();

// Clears the proxy variables of the environment for its life.
class ProxyEnvGuard {
public:
    ProxyEnvGuard();
    ~ProxyEnvGuard();

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
};

// One test CA per test process (EC keys): certificates for 127.0.0.1 and
// localhost, for another name, and an expired one.
struct TestCa {
    std::string dir, caCert, goodCert, goodKey, otherCert, otherKey, expiredCert, expiredKey;
    static const TestCa& Get();
};

struct AccessLogLine {
    int port = 0;
    long connection = 0;
    std::string user, request, authorization, agent, accept, pragma;
    int status = 0;
};

class NginxServer {
public:
    // Users of the basic-authentication location.
    static constexpr const char* kUserA = "cacheuser";
    static constexpr const char* kPasswordA = "cache-secret-1";
    static constexpr const char* kUserB = "deployuser";
    static constexpr const char* kPasswordB = "deploy-secret-2";

    NginxServer();
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool Ok() const { return m_pid > 0; }
    const std::string& Error() const { return m_error; }
    const std::string& DocRoot() const { return m_docRoot; }
    void Put(const std::string& name, const std::string& bytes) const;

    int PortA() const { return m_ports[0]; }
    int PortB() const { return m_ports[1]; }
    int PortTls() const { return m_ports[2]; }
    int PortOther() const { return m_ports[3]; }
    int PortExpired() const { return m_ports[4]; }
    std::string UrlA(const std::string& path) const { return Url("http", PortA(), path); }
    std::string UrlB(const std::string& path) const { return Url("http", PortB(), path); }
    std::string UrlTls(const std::string& path) const { return Url("https", PortTls(), path); }
    std::string UrlOther(const std::string& path) const { return Url("https", PortOther(), path); }
    std::string UrlExpired(const std::string& path) const { return Url("https", PortExpired(), path); }
    static std::string Url(const char* scheme, int port, const std::string& path) {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/" + path;
    }

    // A point in the access log, before which the line of every request answered
    // so far stands. The mark is a request of its own on a connection of its own,
    // and the server (one process, one thread) writes a request's line as it
    // finishes the answer, before it takes the next request.
    size_t Mark() const;
    // The lines after the mark (marks left out), of one port or of all (port 0).
    // Settles the log with a new mark, then waits (bounded) until at least `count`
    // lines are there; short of them at the deadline, the test fails showing the
    // lines it saw.
    std::vector<AccessLogLine> LinesSince(size_t mark, int port, size_t count) const;

private:
    struct RawLine {
        AccessLogLine line;
        bool mark = false;
    };
    std::vector<RawLine> ReadLog() const;
    bool Start(std::string& error);
    std::string m_prefix, m_docRoot;
    int m_ports[5] = {};
    pid_t m_pid = -1;
    std::string m_error;
    mutable std::atomic<int> m_marks{0};
};

// The lines as text, one a line, for a failure message.
std::string Describe(const std::vector<AccessLogLine>& lines);

class FtpServer {
public:
    static constexpr const char* kUser = "ftpuser";
    static constexpr const char* kPassword = "ftp-secret-3";

    FtpServer();
    ~FtpServer();
    bool Ok() const { return m_port > 0; }
    const std::string& Error() const { return m_error; }
    const std::string& Root() const { return m_root; }
    void Put(const std::string& name, const std::string& bytes) const;
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "ftp://127.0.0.1:" + std::to_string(m_port) + "/" + path;
    }

private:
    std::string m_root;
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_error;
};

// Answers every connection (at most a few, for a bounded time) with fixed bytes,
// then closes it, or holds it silent until the responder goes.
class RawResponder {
public:
    RawResponder(std::string response, bool holdSilent);
    ~RawResponder();
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path;
    }
    int Connections() const { return m_connections.load(); }
    // Waits (bounded) until a connection got the bytes; false at the deadline.
    bool WaitAnswered() const;
    // Waits (bounded) until the client has taken them too: delivered, and read
    // from its socket by the client program, which is past the wait for them.
    bool WaitTaken() const;
    // True while a connection that got the bytes is held silent: a client that
    // gave up then gave up on its own, not because the responder closed.
    bool Holding() const { return m_holding.load(); }

private:
    void Run();
    std::string m_response;
    bool m_bHold;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_answered{0};
    std::atomic<int> m_peerPort{0};
    std::atomic<bool> m_holding{false};
    std::thread m_thread;
};

// A string of n bytes that is not a repeat of a short pattern.
std::string PatternBytes(size_t n, unsigned seed = 1);

}  // namespace testsupport
