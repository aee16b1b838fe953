/*
 * Starts nginx, an FTP server and a raw TCP responder on the loopback interface, and makes
 * throwaway certificates with openssl for the TLS ports. Spawn, Stop and RunProgram handle the
 * child processes that the other parts build on. The files of nginx, the FTP server and the
 * certificates live in temporary directories that are removed with their owners. To check what
 * nginx was asked, a test takes a Mark, makes its requests and passes the mark to LinesSince.
 * RawResponder needs no child process and answers from a thread of its own.
 */
#include "support/NetTestServers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "support/Support.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// mkdtemp replaces the six X's in the string itself, so pattern holds the real path afterwards. An
// empty result means failure, and the cleanup code tests for it before removing anything.
std::string MakeTempDir(const char* tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("halcyrin-") + tag + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return std::string();
    return pattern;
}

// Creates the folders on the way, so the names given to Put may contain subfolders. A file that is
// already there is replaced.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened reads as an empty text. The nginx start relies on this while it
// waits for a pid file that is not there yet.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts a program and returns its pid, or -1 if the fork fails. A descriptor of -1 sends that
// stream to /dev/null, and the input always comes from there. If the program cannot be executed,
// the child ends with status 127.
pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd, int stderrFd) {
    // The argument array is built before the fork, because the child of a process with several
    // threads should not allocate memory before it calls exec. Its pointers lead into argv, which
    // outlives the call.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A server never outlives the test process that started it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(stdoutFd >= 0 ? stdoutFd : null, 1);
        ::dup2(stderrFd >= 0 ? stderrFd : null, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Asks the process to end, waits up to 100 times 20 ms, about 2 seconds, and then kills it. In
// both cases the child is reaped, so no zombie is left.
void Stop(pid_t pid) {
    // This test matters beyond saving time: kill with pid 0 signals the caller's whole process
    // group, and with -1 every process it may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        ::usleep(20000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool CanConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A true answer has also reaped the child, so its pid must not be signalled or waited for
// afterwards, as the system may give it to another process.
bool Exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

// Runs a program to its end and returns its exit status, or -1 if it could not be started or was
// ended by a signal. Its standard output is appended to output if one is given; its error output
// is dropped.
int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    int pipeFds[2] = {-1, -1};
    // The close-on-exec flag keeps the pipe's own descriptors out of the started program. The copy
    // that dup2 makes as its standard output does not carry the flag and stays open.
    if (output && ::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = Spawn(argv, output ? pipeFds[1] : -1, -1);
    // The parent closes its write end first, since read reports no end while a writer is left. The
    // output is read before the wait: a child that fills the pipe would otherwise block and never
    // exit.
    if (output) {
        ::close(pipeFds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, size_t(n));
        ::close(pipeFds[0]);
    }
    // Checked after the pipe is dealt with, so that both its ends are closed when the fork failed
    // too.
    if (pid < 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binds to port 0, which lets the kernel choose a free port, and asks for the number with
// getsockname. The port is released again before it is returned, so another process can take it in
// between; 0 means that none was found.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Gives the same bytes for the same seed on every run, so a test can make the expected contents
// again instead of storing them. The low byte of each step of a 32-bit xorshift generator is used.
std::string PatternBytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    // The state must not be 0, because shifts and xors of 0 stay 0 and all the bytes would be the
    // same. That happens for just one seed, the one equal to this constant.
    uint32_t x = 2463534242u ^ seed;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = char(x & 0xFF);
    }
    return s;
}

// ---- proxy environment ----

static const char* const kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                              "ftp_proxy",  "FTP_PROXY",  "all_proxy",   "ALL_PROXY",
                                              "no_proxy",   "NO_PROXY"};

ProxyEnvGuard::ProxyEnvGuard() {
    for (const char* name : kProxyVariables) {
        // The value is copied before the variable is removed, as the pointer from getenv may not
        // outlive that. Variables that were not set are not recorded.
        if (const char* value = std::getenv(name)) m_saved.emplace_back(name, value);
        ::unsetenv(name);
    }
}

ProxyEnvGuard::~ProxyEnvGuard() {
    // Clears the whole list before restoring, so that a variable the test set itself does not stay
    // behind if it was unset at the start.
    for (const char* name : kProxyVariables) ::unsetenv(name);
    for (const auto& [name, value] : m_saved) ::setenv(name.c_str(), value.c_str(), 1);
}

// ---- test CA ----

namespace {

// Is a static object of TestCa::Get, so the directory with the keys and certificates is removed
// when the process exits. The error code form of remove_all reports a failure without throwing
// from the destructor.
struct TestCaHolder {
    TestCa ca;
    ~TestCaHolder() {
        std::error_code ec;
        if (!ca.dir.empty()) std::filesystem::remove_all(ca.dir, ec);
    }
};

bool MakeKey(const std::string& path) {
    return RunProgram({"/usr/bin/openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                       "-out", path}) == 0;
}

// Makes a key and a request, and signs the request with the test CA, whose certificate and key
// must already be in ca.dir. The paths in cert and key are set first, so they say nothing about
// success; the return value does.
bool MakeLeaf(const TestCa& ca, const std::string& name, const std::string& san, std::string& cert,
              std::string& key) {
    key = ca.dir + "/" + name + ".key";
    cert = ca.dir + "/" + name + ".crt";
    const std::string csr = ca.dir + "/" + name + ".csr", ext = ca.dir + "/" + name + ".ext";
    // The host names go into an extension file for the signing step, because openssl x509 does not
    // carry extensions over from the request by default.
    WriteText(ext, "subjectAltName=" + san + "\n");
    return MakeKey(key) &&
           RunProgram({"/usr/bin/openssl", "req", "-new", "-key", key, "-subj", "/CN=" + name, "-out", csr}) == 0 &&
           RunProgram({"/usr/bin/openssl", "x509", "-req", "-in", csr, "-CA", ca.caCert, "-CAkey", ca.dir + "/ca.key",
                       "-CAcreateserial", "-days", "30", "-sha256", "-extfile", ext, "-out", cert}) == 0;
}

}  // namespace

// Makes the certificates once per process, on the first call; a thread that comes in meanwhile
// waits for them. An empty caCert tells the caller that some step failed.
const TestCa& TestCa::Get() {
    static TestCaHolder holder;
    static std::once_flag once;
    std::call_once(once, [] {
        TestCa& ca = holder.ca;
        ca.dir = MakeTempDir("ca");
        ca.caCert = ca.dir + "/ca.crt";
        const std::string caKey = ca.dir + "/ca.key";
        // Every later step is joined to ok with &&, so after the first failure no further openssl
        // command is run.
        bool ok = MakeKey(caKey) &&
                  RunProgram({"/usr/bin/openssl", "req", "-x509", "-new", "-key", caKey, "-subj", "/CN=Halcyrin Test CA",
                              "-days", "30", "-sha256", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                              "keyUsage=critical,keyCertSign,cRLSign", "-out", ca.caCert}) == 0;
        ok = ok && MakeLeaf(ca, "good", "IP:127.0.0.1,DNS:localhost", ca.goodCert, ca.goodKey);
        // Signed by the same CA but for another host name, so a client on the loopback address can
        // object to the name alone.
        ok = ok && MakeLeaf(ca, "other", "DNS:other.example", ca.otherCert, ca.otherKey);
        // The expired one through "openssl ca", which takes dates in the past.
        ca.expiredKey = ca.dir + "/expired.key";
        ca.expiredCert = ca.dir + "/expired.crt";
        // openssl ca keeps its records in files: the database has to exist, even if empty, and the
        // serial file holds the next number to give out.
        WriteText(ca.dir + "/index.txt", "");
        WriteText(ca.dir + "/serial", "1000\n");
        // The section ext lists the same host names as the good certificate, so the expired one
        // differs from it in its dates and not in the names it covers.
        WriteText(ca.dir + "/ca.cnf",
                  "[ca]\ndefault_ca=test\n[test]\ndir=" + ca.dir +
                      "\ndatabase=$dir/index.txt\nnew_certs_dir=$dir\nserial=$dir/serial\ndefault_md=sha256\n"
                      "policy=any\nunique_subject=no\n[any]\ncommonName=supplied\n[ext]\n"
                      "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ok = ok && MakeKey(ca.expiredKey) &&
             RunProgram({"/usr/bin/openssl", "req", "-new", "-key", ca.expiredKey, "-subj", "/CN=expired", "-out",
                         ca.dir + "/expired.csr"}) == 0 &&
             RunProgram({"/usr/bin/openssl", "ca", "-batch", "-notext", "-config", ca.dir + "/ca.cnf", "-cert",
                         ca.caCert, "-keyfile", caKey, "-in", ca.dir + "/expired.csr", "-out", ca.expiredCert,
                         "-startdate", "20200101000000Z", "-enddate", "20200201000000Z", "-extensions", "ext"}) == 0;
        // The one sign of failure that callers see. NginxServer::Start tests for it before it
        // starts anything.
        if (!ok) ca.caCert.clear();
    });
    return holder.ca;
}

// ---- nginx ----

NginxServer::NginxServer() {
    // A port picked as free may be taken by another process before nginx binds it, so the start is
    // tried up to three times with new ports each time. m_error is emptied before each attempt and
    // stays empty on success.
    for (int attempt = 0; attempt < 3 && m_pid <= 0; ++attempt) {
        m_error.clear();
        if (!Start(m_error)) {
            Stop(m_pid);
            m_pid = -1;
        }
    }
}

// The server is stopped before its directory goes, since it still writes its logs there.
NginxServer::~NginxServer() {
    Stop(m_pid);
    std::error_code ec;
    if (!m_prefix.empty()) std::filesystem::remove_all(m_prefix, ec);
}

// The file can be fetched under /auth/, /slow/ and /proxy407/ as well as at the root, since these
// locations all lead to the same folder.
void NginxServer::Put(const std::string& name, const std::string& bytes) const { WriteText(m_docRoot + "/" + name, bytes); }

bool NginxServer::Start(std::string& error) {
    const TestCa& ca = TestCa::Get();
    if (ca.caCert.empty()) {
        error = "the test CA could not be made";
        return false;
    }
    // Done on the first attempt only: a retry keeps the directory, the files and the passwords,
    // and changes just the ports.
    if (m_prefix.empty()) {
        m_prefix = MakeTempDir("nginx");
        m_docRoot = m_prefix + "/doc";
        std::filesystem::create_directories(m_docRoot);
        std::filesystem::create_directories(m_prefix + "/tmp");
        std::string htpasswd;
        for (const auto& [user, password] : {std::pair{kUserA, kPasswordA}, std::pair{kUserB, kPasswordB}}) {
            std::string hash;
            // openssl prints the hash with a line end, which is cut off below; it would otherwise
            // split the user's entry in the password file.
            RunProgram({"/usr/bin/openssl", "passwd", "-apr1", password}, &hash);
            while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
            htpasswd += std::string(user) + ":" + hash + "\n";
        }
        WriteText(m_prefix + "/htpasswd", htpasswd);
    }
    // All five ports are picked before the configuration is written, because the redirects of one
    // server name the ports of others.
    for (int& port : m_ports) port = FreeLoopbackPort();
    const std::string p = m_prefix;
    auto locations = [&](int self) {
        const std::string a = std::to_string(PortA()), b = std::to_string(PortB()), tls = std::to_string(PortTls());
        (void)self;
        // alias drops the location's prefix, so /auth/x.mod and /slow/x.mod serve the file that /
        // serves as /x.mod. /proxy407/ answers 407 until a Proxy-Authorization header comes,
        // whatever it holds; without "always" nginx would leave the added header out of a 407.
        // /toB/, /toA/ and /toTls/ redirect to the same name on another port, /inA/ stays on the
        // same server, and /loop leads back to itself.
        return "    location / { root " + m_docRoot + "; }\n"
               "    location /auth/ { auth_basic \"Halcyrin\"; auth_basic_user_file " + p + "/htpasswd; alias " +
               m_docRoot + "/; }\n"
               "    location /slow/ { alias " + m_docRoot +
               "/; limit_rate 400k; limit_rate_after 0; sendfile off; output_buffers 1 700; postpone_output 0; }\n"
               "    location = /status/500 { return 500; }\n"
               "    location = /status/403 { return 403; }\n"
               "    location /proxy407/ { add_header Proxy-Authenticate 'Basic realm=\"proxy\"' always;\n"
               "        if ($http_proxy_authorization = \"\") { return 407; }\n"
               "        alias " + m_docRoot + "/; }\n"
               "    location /toB/ { rewrite ^/toB/(.*)$ http://127.0.0.1:" + b + "/$1 redirect; }\n"
               "    location /toA/ { rewrite ^/toA/(.*)$ http://127.0.0.1:" + a + "/$1 redirect; }\n"
               "    location /inA/ { rewrite ^/inA/(.*)$ /$1 redirect; }\n"
               "    location /toTls/ { rewrite ^/toTls/(.*)$ https://127.0.0.1:" + tls + "/$1 redirect; }\n"
               "    location /toFtp/ { return 302 ftp://127.0.0.1:" + a + "/x.mod; }\n"
               "    location /toFile/ { return 302 file:///etc/passwd; }\n"
               "    location = /loop { return 302 /loop; }\n";
    };
    // In the foreground and without a master process, the spawned pid is the server itself, so
    // Stop reaches it and the pid file can be compared with it. The log format has nine fields
    // with bars between them, and ReadLog depends on their number and order. The temporary paths
    // keep nginx inside its own directory, so it needs no special rights.
    std::string conf = "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + p + "/nginx.pid;\nerror_log " + p +
                       "/error.log;\nevents { worker_connections 64; }\nhttp {\n"
                       "  default_type application/octet-stream;\n"
                       "  log_format t '$server_port|$connection|$remote_user|$status|$request|$http_authorization|"
                       "$http_user_agent|$http_accept|$http_pragma';\n"
                       "  access_log " + p + "/access.log t;\n"
                       "  client_body_temp_path " + p + "/tmp/body;\n  proxy_temp_path " + p + "/tmp/proxy;\n"
                       "  fastcgi_temp_path " + p + "/tmp/fcgi;\n  uwsgi_temp_path " + p + "/tmp/uwsgi;\n"
                       "  scgi_temp_path " + p + "/tmp/scgi;\n  keepalive_timeout 30s;\n";
    // Goes by the same index as m_ports: the first two servers are plain HTTP and have no
    // certificate, the other three use the good, the other and the expired one.
    const std::string certs[5][2] = {{"", ""}, {"", ""}, {ca.goodCert, ca.goodKey}, {ca.otherCert, ca.otherKey},
                                     {ca.expiredCert, ca.expiredKey}};
    for (int i = 0; i < 5; ++i) {
        conf += "  server {\n    listen 127.0.0.1:" + std::to_string(m_ports[i]) + (i >= 2 ? " ssl" : "") + ";\n";
        if (i >= 2) conf += "    ssl_certificate " + certs[i][0] + ";\n    ssl_certificate_key " + certs[i][1] + ";\n";
        conf += locations(m_ports[i]) + "  }\n";
    }
    conf += "}\n";
    WriteText(p + "/nginx.conf", conf);
    // A retry uses the same directory, so the log and the pid file of the attempt before must not
    // be taken for those of the new process.
    std::filesystem::remove(p + "/access.log");
    std::filesystem::remove(p + "/nginx.pid");
    // The early log catches what nginx reports before it has read its configuration and knows
    // error.log. The error text below quotes both.
    m_pid = Spawn({"/usr/sbin/nginx", "-p", p, "-c", p + "/nginx.conf", "-e", p + "/early.log"}, -1, -1);
    // One deadline for all five ports together, not ten seconds for each.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // nginx writes its pid file once all its ports are bound: before it, a port
    // that answers may be another process's, which took it since it was picked.
    const std::string pid = std::to_string(m_pid) + "\n";
    for (int i = 0; i < 5; ++i) {
        while (ReadText(p + "/nginx.pid") != pid || !CanConnect(m_ports[i])) {
            if (Exited(m_pid) || Clock::now() > deadline) {
                m_pid = -1;
                error = "nginx did not start: " + ReadText(p + "/early.log") + ReadText(p + "/error.log");
                return false;
            }
            ::usleep(10000);
        }
    }
    return true;
}

// Reads the whole log anew on each call, so a line keeps its index from one call to the next. The
// marks count on that.
std::vector<NginxServer::RawLine> NginxServer::ReadLog() const {
    std::vector<RawLine> lines;
    std::istringstream in(ReadText(m_prefix + "/access.log"));
    std::string line;
    // A line is written whole, but a read may catch the last one half written:
    // only lines ended by their newline count.
    while (std::getline(in, line) && !in.eof()) {
        std::vector<std::string> f;
        size_t start = 0, bar;
        // Cuts the line at each bar; what follows the last bar is added after the loop, so eight
        // bars give nine fields.
        while ((bar = line.find('|', start)) != std::string::npos) {
            f.push_back(line.substr(start, bar - start));
            start = bar + 1;
        }
        f.push_back(line.substr(start));
        // A bar inside the request or a header gives more than nine fields, and the line is then
        // left out, as its fields can no longer be told apart.
        if (f.size() != 9) continue;
        // nginx writes a single dash for a value that is empty or missing; here both become an
        // empty text.
        auto dash = [](const std::string& s) { return s == "-" ? std::string() : s; };
        RawLine raw;
        AccessLogLine& l = raw.line;
        l.port = std::atoi(f[0].c_str());
        l.connection = std::atol(f[1].c_str());
        l.user = dash(f[2]);
        l.status = std::atoi(f[3].c_str());
        l.request = f[4];
        l.authorization = dash(f[5]);
        l.agent = dash(f[6]);
        l.accept = dash(f[7]);
        l.pragma = dash(f[8]);
        // rfind with position 0 can match at the very start only, so this asks whether the request
        // begins with the path that Mark uses.
        raw.mark = l.request.rfind("GET /.mark/", 0) == 0;
        lines.push_back(raw);
    }
    return lines;
}

namespace {

// One request over a connection of its own, read to its end (bounded).
bool FetchOnce(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Without these limits a server that accepts but does not answer would block the test for
    // good. The deadline is divided by 1000 to get the seconds of the timeval.
    timeval limit{int(kEventDeadline.count() / 1000), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    char buffer[1024];
    ssize_t n = 0;
    while (ok && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {}
    // 0 means that the server closed the connection after its answer. A timeout or an error gives
    // -1 and counts as no answer. The status of the answer is not looked at.
    ok = ok && n == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// Sends a request with a number of its own and waits until it shows up in the log. The result is
// the index just after that line, so lines that are logged later start there. HTTP/1.0 without
// keep-alive makes nginx close the connection, which FetchOnce needs to see the end.
size_t NginxServer::Mark() const {
    const std::string request = "GET /.mark/" + std::to_string(++m_marks) + " HTTP/1.0";
    if (!FetchOnce(PortA(), request + "\r\nHost: 127.0.0.1\r\n\r\n")) {
        ADD_FAILURE() << "the access log mark \"" << request << "\" got no answer";
        // The failure is already recorded; the present length of the log lets the caller go on
        // with a usable index.
        return ReadLog().size();
    }
    size_t at = 0;
    std::vector<RawLine> lines;
    const bool found = PollUntil([&] {
        lines = ReadLog();
        // Searches from the end, where a fresh mark is. The test comes before the decrement, so
        // the unsigned index does not run below 0: with 3 lines the body sees 2, 1 and 0.
        for (size_t i = lines.size(); i-- > 0;)
            if (lines[i].line.request == request) {
                // A mark found at index 4 gives 5, so the mark itself is not part of what follows.
                at = i + 1;
                return true;
            }
        return false;
    });
    if (!found) {
        std::vector<AccessLogLine> seen;
        for (const RawLine& l : lines) seen.push_back(l.line);
        ADD_FAILURE() << "the access log never showed the mark \"" << request << "\"; it has:\n" << Describe(seen);
        return lines.size();
    }
    return at;
}

// Returns the lines from mark on for one port, or for all ports if port is 0, without the requests
// made by Mark. count is a minimum to wait for: extra lines are returned too, so a test can notice
// requests it did not expect.
std::vector<AccessLogLine> NginxServer::LinesSince(size_t mark, int port, size_t count) const {
    // The result is not needed. Waiting for a new mark gives requests that were logged before it
    // time to appear, which matters when count is 0 and the poll would end at once.
    Mark();
    std::vector<AccessLogLine> lines;
    const bool enough = PollUntil([&] {
        // Each round reads the log from the start again, so lines kept from the round before would
        // be counted twice.
        lines.clear();
        const std::vector<RawLine> all = ReadLog();
        for (size_t i = mark; i < all.size(); ++i)
            if (!all[i].mark && (port == 0 || all[i].line.port == port)) lines.push_back(all[i].line);
        return lines.size() >= count;
    });
    if (!enough)
        ADD_FAILURE() << "waited for " << count << " access log lines"
                      << (port ? " of port " + std::to_string(port) : std::string()) << ", saw " << lines.size()
                      << ":\n" << Describe(lines);
    return lines;
}

std::string Describe(const std::vector<AccessLogLine>& lines) {
    std::string text;
    for (const AccessLogLine& l : lines)
        text += "  " + std::to_string(l.port) + " #" + std::to_string(l.connection) + " " + std::to_string(l.status) +
                " \"" + l.request + "\" user=" + l.user + " authorization=" + l.authorization + "\n";
    return text.empty() ? "  (none)\n" : text;
}

// ---- FTP ----

FtpServer::FtpServer() {
    m_root = MakeTempDir("ftp");
    int pipeFds[2];
    // Without the pipe there is no way to learn the port, so nothing is started.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    // Debian's own python3: another one earlier on PATH does not see the package.
    const std::string script = std::string(HALCYRIN_TEST_DATA) + "/../support/NetFtpServer.py";
    // The script chooses its own port and prints it as one line, so no port has to be guessed
    // here. The parent then closes its write end, so that a script that dies shows as the end of
    // the pipe and not as a ten second wait.
    m_pid = Spawn({"/usr/bin/python3", script, m_root, kUser, kPassword}, pipeFds[1], -1);
    ::close(pipeFds[1]);
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The line may come in pieces, so reading goes on until its newline. Polling for 100 ms at a
    // time keeps the deadline in force while nothing arrives.
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[64];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, size_t(n));
    }
    ::close(pipeFds[0]);
    // An empty or unreadable line gives 0, so a script that died and one that stayed silent both
    // end in the failure branch below.
    m_port = std::atoi(line.c_str());
    if (m_port <= 0) {
        m_error = "pyftpdlib did not start (python3-pyftpdlib installed?)";
        Stop(m_pid);
        m_pid = -1;
        m_port = 0;
    }
}

FtpServer::~FtpServer() {
    Stop(m_pid);
    std::error_code ec;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
}

void FtpServer::Put(const std::string& name, const std::string& bytes) const { WriteText(m_root + "/" + name, bytes); }

// ---- raw responder ----

RawResponder::RawResponder(std::string response, bool holdSilent) : m_response(std::move(response)), m_bHold(holdSilent) {
    // The socket is listening before the thread starts, so a client can connect as soon as the
    // constructor returns. If any step fails, no thread is started and the destructor has just the
    // socket to close.
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 4) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Run(); });
}

RawResponder::~RawResponder() {
    // The thread looks at this flag between waits of at most 50 ms. It is joined before the
    // listening socket is closed, so that Run does not poll a descriptor that is gone.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) ::close(m_listen);
}

// Answered means that the response was handed to the kernel; the client need not have read it yet.
// WaitTaken waits for that.
bool RawResponder::WaitAnswered() const {
    return PollUntil([this] { return m_answered.load() > 0; });
}

namespace {

// The send and receive queues of the loopback connection from one port to
// another, as the kernel lists them: bytes not yet acknowledged by the peer,
// and bytes received but not yet read by the program.
bool TcpQueues(int local, int remote, unsigned long& tx, unsigned long& rx) {
    std::istringstream table(ReadText("/proc/net/tcp"));
    std::string line;
    // The first line holds the column titles.
    std::getline(table, line);
    while (std::getline(table, line)) {
        unsigned long localAddr = 0, remoteAddr = 0;
        unsigned localPort = 0, remotePort = 0, state = 0;
        // The table gives ports in hexadecimal, as in 1F90 for 8080, and %x turns them into
        // numbers. The row number is skipped by %*d and not counted, which leaves 7 values. tx and
        // rx are overwritten by every row that is read, so they mean something only when the
        // result is true.
        if (std::sscanf(line.c_str(), " %*d: %lx:%x %lx:%x %x %lx:%lx", &localAddr, &localPort, &remoteAddr,
                        &remotePort, &state, &tx, &rx) == 7 &&
            int(localPort) == local && int(remotePort) == remote)
            return true;
    }
    return false;
}

}  // namespace

// Waits until the client has read the response. Both ends are on this machine, so the connection
// has two rows: our send queue at 0 means that the peer's kernel has the bytes, and the peer's
// receive queue at 0 that its program took them. Both rows must be there, so this suits a
// responder that holds the connection open.
bool RawResponder::WaitTaken() const {
    return WaitAnswered() && PollUntil([this] {
               const int peer = m_peerPort.load();
               unsigned long tx = 0, rx = 0, peerTx = 0, peerRx = 0;
               return peer > 0 && TcpQueues(m_port, peer, tx, rx) && tx == 0 && TcpQueues(peer, m_port, peerTx, peerRx) &&
                      peerRx == 0;
           });
}

// Serves one connection at a time: waits for a request, sends the fixed response whatever was
// asked, and closes, or first holds the connection open in silence if m_bHold is set.
void RawResponder::Run() {
    // Bounded: at most 8 connections, 30 seconds in all.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!m_stop && m_connections < 8 && Clock::now() < deadline) {
        pollfd p{m_listen, POLLIN, 0};
        // A short wait instead of a blocking accept, so that m_stop and the deadline are looked at
        // even if no client comes.
        if (::poll(&p, 1, 50) <= 0) continue;
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
        if (fd < 0) continue;
        m_peerPort = ntohs(peer.sin_port);
        ++m_connections;
        std::string request;
        char buffer[4096];
        // Reads up to the blank line that ends the request's header, or to 64 KiB. The response
        // goes out as well when the client stops sending early.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && Clock::now() < deadline &&
               !m_stop) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, size_t(n));
        }
        ::send(fd, m_response.data(), m_response.size(), MSG_NOSIGNAL);
        // Set before m_answered goes up, so that a test that returns from WaitAnswered already
        // finds the holding state in place.
        m_holding = m_bHold;
        ++m_answered;
        while (m_bHold && !m_stop && Clock::now() < deadline) ::usleep(20000);
        m_holding = false;
        ::close(fd);
    }
}

}  // namespace testsupport
