/*
 * Gives the program a WinINet-style API (sessions, connections, requests, file reads) on top of
 * libcurl and POSIX file calls. A session handle leads to a connection handle, which leads to an
 * HTTP request, an FTP file or a local file, and the bytes then come out through InternetReadFile.
 * Network transfers have no thread of their own: Pump runs libcurl inside the calling function,
 * and the callbacks fill a Transfer that later calls read. A connection owns one libcurl easy
 * handle, so a newly started transfer displaces the one before it. Failures are reported by a
 * false or null result plus a per-thread error code.
 */
#include "platform/net/WinInet.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/Settings.h"

#ifndef HALCYRIN_BUILD_DATA_ROOT
// Used when the build defines no root. A relative path like this one is resolved against the
// process's working directory when LocalOpenFile canonicalises it.
#define HALCYRIN_BUILD_DATA_ROOT "data/sample"
#endif

// ---- per-thread error state ----

namespace {

// Written on failure and not reset on success, so it means something only right after a call that
// returned false or null, and only on the thread that made that call.
thread_local uint32_t t_lastError = 0;
// Holds the last FTP server line of a failed transfer. MapResult fills it and FtpOpenFile clears
// it before each attempt, so an old reply is not shown for a new failure.
thread_local std::wstring t_lastReply;

}  // namespace

uint32_t GetLastError() { return t_lastError; }
void SetLastError(uint32_t code) { t_lastError = code; }

// Returns true even when there is no reply text; text is then empty. The code is the thread's
// current error, so read it before making another call that may fail.
bool InternetGetLastResponseInfo(uint32_t* error, CString& text) {
    if (error) *error = t_lastError;
    text = CString(t_lastReply);
    return true;
}

// Codes without a case give an empty string. That includes ERROR_FILE_NOT_FOUND and the raw errno
// values that the local file functions store, so callers need a fallback text.
CString GetInternetErrorText(uint32_t code) {
    switch (code) {
    case ERROR_INTERNET_OUT_OF_HANDLES: return L"No more handles could be generated at this time.";
    case ERROR_INTERNET_TIMEOUT: return L"The operation timed out.";
    case ERROR_INTERNET_EXTENDED_ERROR: return L"The server returned extended information.";
    case ERROR_INTERNET_INTERNAL_ERROR: return L"An internal error occurred in the internet layer.";
    case ERROR_INTERNET_INVALID_URL: return L"The URL is invalid.";
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME: return L"The URL scheme could not be recognized or is not supported.";
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return L"The server name or address could not be resolved.";
    case ERROR_INTERNET_INVALID_OPTION: return L"A request specified an invalid option.";
    case ERROR_INTERNET_LOGIN_FAILURE: return L"The login request was refused.";
    case ERROR_INTERNET_OPERATION_CANCELLED: return L"The operation was cancelled.";
    case ERROR_INTERNET_INCORRECT_HANDLE_TYPE: return L"The handle is of the wrong type for this operation.";
    case ERROR_INTERNET_INCORRECT_HANDLE_STATE: return L"The handle is in the wrong state for this operation.";
    case ERROR_INTERNET_CANNOT_CONNECT: return L"A connection with the server could not be established.";
    case ERROR_INTERNET_CONNECTION_ABORTED:
        return L"The connection was closed before the whole answer arrived.";
    case ERROR_INTERNET_CONNECTION_RESET: return L"The connection with the server was reset.";
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID: return L"The server's security certificate has expired or is not yet valid.";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID: return L"The server's security certificate was issued for another name.";
    case ERROR_INTERNET_INVALID_CA: return L"The server's security certificate is not trusted.";
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR: return L"A secure connection with the server could not be made.";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE: return L"The server response could not be parsed.";
    case ERROR_HTTP_REDIRECT_FAILED:
        return L"The redirection was refused (too many redirections, another scheme, or from https to http).";
    case ERROR_INTERNET_OUTSIDE_DATA_ROOT: return L"The local file lies outside the data folder.";
    default: return CString();
    }
}

// ---- handles ----

struct InternetHandle {
    virtual ~InternetHandle() = default;
};

namespace {

// Never destroyed: the application object closes its handles at exit.
std::mutex& HandleLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

std::unordered_set<InternetHandle*>& Handles() {
    static auto* handles = new std::unordered_set<InternetHandle*>();
    return *handles;
}

// From here on the set knows the pointer and the caller owns the handle; InternetCloseHandle is
// what removes it from the set and deletes it.
HINTERNET Register(InternetHandle* h) {
    std::lock_guard<std::mutex> guard(HandleLock());
    Handles().insert(h);
    return h;
}

// Turns a caller's handle into the wanted type, or returns null with the error set.
// Lookup<InternetHandle> accepts every kind of live handle. The lock covers only the set test, so
// a handle must not be closed on one thread while another is still using it.
template <class T>
T* Lookup(HINTERNET h) {
    if (h == nullptr) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    {
        // Membership is tested by pointer value before anything is dereferenced, so a handle that
        // was already closed is refused here rather than reaching the dynamic_cast as a dangling
        // pointer.
        std::lock_guard<std::mutex> guard(HandleLock());
        if (!Handles().count(h)) {
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
            return nullptr;
        }
    }
    T* t = dynamic_cast<T*>(h);
    if (t == nullptr) SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return t;
}

using Clock = std::chrono::steady_clock;

// libcurl wants its global setup done once, before other use; call_once also makes a second thread
// wait until the first has finished it.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared by the session handle and each connection made from it, so it survives the closing of the
// session handle while a connection still needs the agent, timeouts or callback.
struct SessionState {
    std::string agent;
    // Points at the caller's own flag, which is polled and not copied. The flag must therefore
    // outlive the session and whatever was opened from it.
    const std::atomic<bool>* cancel = nullptr;
    INTERNET_STATUS_CALLBACK callback;
    // Passed to the status callback as its first argument; InternetCloseHandle sets it to null so
    // that connections still alive do not report a deleted handle.
    HINTERNET handle = nullptr;
    uint32_t connectTimeoutMs = 0;  // 0: the setting
    uint32_t receiveTimeoutMs = 0;
};

struct Transfer;

// Holds the state of one server connection, shared by the connection handle, its requests and
// their transfers. Closing the connection handle first is therefore allowed: the libcurl handles
// go away with the last owner.
struct ConnState {
    std::shared_ptr<SessionState> session;
    std::string host;
    INTERNET_PORT port = 0;
    uint32_t service = 0;
    std::string user, password, proxyUser, proxyPassword;
    long authScheme = 0;       // learned from a 401 of this connection's own origin
    long proxyAuthScheme = 0;  // learned from a 407
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    // The transfer that currently uses the easy handle, not owned. Transfer::Detach clears it, so
    // it does not point at a destroyed transfer.
    Transfer* active = nullptr;

    // Each Transfer holds a reference to this state and detaches in its own destructor, so the
    // easy handle is already out of the multi handle when this runs.
    ~ConnState() {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }
};

// Holds one retrieval: what the callbacks have learned so far and the bytes not yet read. libcurl
// gets its raw address as callback data, so it must not move; the request handle keeps it behind a
// unique_ptr.
struct Transfer {
    std::shared_ptr<ConnState> conn;
    bool http = false;
    bool secure = false;
    std::string url;
    std::vector<std::string> headerLines;

    bool added = false;
    bool done = false;
    // For HTTP it is set once the final answer's header block has ended, for FTP once the first
    // data arrives. The send and open functions wait for it.
    bool headersDone = false;
    bool paused = false;
    CURLcode result = CURLE_OK;
    std::vector<char> buffer;
    // Bytes of buffer before this index were already handed to the reader. It stays at or below
    // buffer.size(), which keeps the subtraction in Available from wrapping.
    size_t offset = 0;
    long status = 0;
    std::string wwwAuth, proxyAuth, location;
    std::string lastReply;
    std::string partial;  // a header line split across callbacks
    std::string effectiveUrl;
    Clock::time_point lastActivity;
    // libcurl does not copy a header list, so it has to live as long as the transfer can run;
    // Detach frees it only after taking the easy handle out of the multi handle.
    curl_slist* slist = nullptr;

    ~Transfer() { Detach(); }

    // Takes the transfer off the connection but keeps its buffer and status. It can be called
    // repeatedly, since each step tests and clears its own state. A transfer displaced before it
    // finished has both added and done false, which InternetReadFile reports as a wrong handle
    // state.
    void Detach() {
        if (added && conn && conn->multi) curl_multi_remove_handle(conn->multi, conn->easy);
        added = false;
        if (conn && conn->active == this) conn->active = nullptr;
        if (slist) curl_slist_free_all(slist);
        slist = nullptr;
    }
    size_t Available() const { return buffer.size() - offset; }
};

struct SessionHandle : InternetHandle {
    std::shared_ptr<SessionState> state;
};
struct ConnectHandle : InternetHandle {
    std::shared_ptr<ConnState> state;
};
struct RequestHandle : InternetHandle {
    std::unique_ptr<Transfer> transfer;
    std::shared_ptr<ConnState> conn;
    std::string path;
    std::string accept;
    uint32_t flags = 0;
};
struct FileHandle : InternetHandle {
    int fd = -1;
    // Copied from the session when the file is opened, so a flag set on the session later does not
    // reach files that are already open.
    const std::atomic<bool>* cancel = nullptr;
    ~FileHandle() override {
        if (fd >= 0) ::close(fd);
    }
};

// The write callback tests this limit of 1,048,576 bytes before it appends, so the buffer may
// exceed it by the size of one delivery.
constexpr size_t kMaxBuffered = 1 << 20;

std::string Narrow(const wchar_t* s) { return s ? CString(s).ToUtf8() : std::string(); }

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

// A value set on the session wins; 0 there means the setting, which is in seconds. A setting of 30
// gives 30000 ms, while zero or a negative number falls back to 60 seconds.
uint32_t ConnectTimeoutMs(const SessionState& s) {
    if (s.connectTimeoutMs) return s.connectTimeoutMs;
    int v = GetSettingInt(L"CONNECT_TIMEOUT", 60);
    return uint32_t(v > 0 ? v : 60) * 1000u;
}

uint32_t ReceiveTimeoutMs(const SessionState& s) {
    if (s.receiveTimeoutMs) return s.receiveTimeoutMs;
    int v = GetSettingInt(L"RECEIVE_TIMEOUT", 60);
    return uint32_t(v > 0 ? v : 60) * 1000u;
}

// Percent-encodes what may not stand in a request target as it is.
std::string EncodePath(const std::string& path) {
    // '%' is left alone so that escapes already in the path are not encoded twice, and '?' so that
    // a query stays a query. '#' is encoded, since it would otherwise start a fragment. Other
    // bytes are split into two hex digits: a space, 0x20, becomes "%20", and each byte of a UTF-8
    // sequence gets its own escape.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}' || c == '#') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// Refuses characters that would end the authority or change its meaning once the host is pasted
// into a URL, along with spaces, control characters and non-ASCII bytes. ':' is let through
// because IPv6 addresses contain it.
bool ValidHost(const std::string& host) {
    if (host.empty()) return false;
    for (unsigned char c : host)
        if (c <= 0x20 || c >= 0x7F || std::strchr("/?#@\\%", c)) return false;
    return true;
}

// A colon in the host can only be part of an IPv6 address here, and the brackets keep it apart
// from the port: "::1" with port 8080 becomes "[::1]:8080".
std::string HostForUrl(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Same origin: scheme, host (case-insensitive) and port.
bool SameOrigin(const std::string& url, bool secure, const ConnState& conn) {
    URL_COMPONENTS parts;
    // Cracking may set the thread's error. This is only a comparison made during a request that
    // has been answered, so the earlier code is put back.
    const uint32_t saved = GetLastError();
    bool ok = InternetCrackUrl(CString::FromUtf8(url), parts);
    SetLastError(saved);
    if (!ok) return false;
    return parts.nScheme == (secure ? INTERNET_SCHEME_HTTPS : INTERNET_SCHEME_HTTP) &&
           Lower(parts.strHostName.ToUtf8()) == Lower(conn.host) && parts.nPort == conn.port;
}

// Digest is preferred when both schemes are offered. 0 means no scheme this code handles, and
// HttpSendRequest then sets no credentials.
long ChallengeScheme(const std::string& header) {
    const std::string h = Lower(header);
    if (h.find("digest") != std::string::npos) return CURLAUTH_DIGEST;
    if (h.find("basic") != std::string::npos) return CURLAUTH_BASIC;
    return 0;
}

std::string ResolveLocation(const std::string& base, const std::string& location) {
    CURLU* u = curl_url();
    std::string out = location;
    if (u && curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
        char* s = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &s, 0) == CURLUE_OK && s) {
            out = s;
            curl_free(s);
        }
    }
    if (u) curl_url_cleanup(u);
    return out;
}

// Removes the line ending as well, so the "\r\n" that closes a header block becomes an empty
// string, which is how OnHeaderLine recognises the end.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

void OnHeaderLine(Transfer& t, const std::string& raw) {
    t.lastActivity = Clock::now();
    std::string line = Trimmed(raw);
    if (!t.http) {
        // FTP: every server reply line; the last one explains a failure.
        if (!line.empty()) t.lastReply = line;
        return;
    }
    // One request can bring several header blocks: interim answers, redirects, then the final one.
    // Clearing at each status line keeps a Location or challenge from an earlier block out of the
    // final result.
    if (line.compare(0, 5, "HTTP/") == 0) {
        t.wwwAuth.clear();
        t.proxyAuth.clear();
        t.location.clear();
        return;
    }
    if (line.empty()) {
        long code = 0;
        curl_easy_getinfo(t.conn->easy, CURLINFO_RESPONSE_CODE, &code);
        char* eff = nullptr;
        curl_easy_getinfo(t.conn->easy, CURLINFO_EFFECTIVE_URL, &eff);
        // A 1xx answer is interim and the real one still follows, so headersDone must stay false.
        if (code >= 100 && code < 200) return;
        // A 304 or a 3xx without Location is not followed and falls through as the final answer.
        // For the others headersDone stays unset, so HttpSendRequest keeps waiting for the
        // target's headers.
        if (code >= 300 && code < 400 && code != 304 && !t.location.empty()) {
            // A redirect that the library follows: not the final answer.
            const auto& s = t.conn->session;
            if (s && s->callback) {
                const std::wstring target = CString::FromUtf8(ResolveLocation(eff ? eff : t.url, t.location)).str();
                // The text belongs to a local string, so the callback must copy it if it wants to
                // keep it. It runs on the thread that is driving the transfer.
                s->callback(s->handle, INTERNET_STATUS_REDIRECT, target.c_str());
            }
            return;
        }
        t.status = code;
        t.effectiveUrl = eff ? eff : t.url;
        t.headersDone = true;
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    const std::string name = Lower(line.substr(0, colon));
    const std::string value = Trimmed(line.substr(colon + 1));
    // A server may send several challenge headers. They are joined with commas so that
    // ChallengeScheme can look through all of them at once.
    if (name == "www-authenticate") t.wwwAuth += value + ",";
    else if (name == "proxy-authenticate") t.proxyAuth += value + ",";
    else if (name == "location") t.location = value;
}

// Collects bytes in partial and passes on complete lines only, leaving an unfinished tail for the
// next call. libcurl treats any return value other than the byte count as an error and aborts, so
// the full count is returned even when no line was complete.
size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.partial.append(data, n);
    size_t pos;
    while ((pos = t.partial.find('\n')) != std::string::npos) {
        std::string line = t.partial.substr(0, pos + 1);
        t.partial.erase(0, pos + 1);
        OnHeaderLine(t, line);
    }
    return n;
}

// Appends body bytes for InternetReadFile to take. When too much is waiting it pauses the
// transfer; libcurl keeps the refused block and delivers it again after the pause is lifted, so
// nothing may be stored before returning the pause code.
size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t.Available() >= kMaxBuffered) {
        t.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (t.offset > 0 && t.offset == t.buffer.size()) {
        t.buffer.clear();
        t.offset = 0;
    }
    t.buffer.insert(t.buffer.end(), data, data + n);
    t.lastActivity = Clock::now();
    // If body data comes before an end of headers was seen, the status and URL are taken from the
    // easy handle, because headersDone is about to release HttpSendRequest, which reads both.
    if (!t.headersDone && t.http) {
        long code = 0;
        curl_easy_getinfo(t.conn->easy, CURLINFO_RESPONSE_CODE, &code);
        char* eff = nullptr;
        curl_easy_getinfo(t.conn->easy, CURLINFO_EFFECTIVE_URL, &eff);
        t.status = code;
        t.effectiveUrl = eff ? eff : t.url;
    }
    // This is the line that lets FtpOpenFile return, since FTP has no header block that would set
    // the flag.
    t.headersDone = true;
    return n;
}

// Translates libcurl's result into this API's codes. Results not listed, such as an FTP refusal,
// become an extended error when the server left a reply line; that line is then stored for
// InternetGetLastResponseInfo on the current thread.
uint32_t MapResult(Transfer& t) {
    switch (t.result) {
    case CURLE_OK: return ERROR_SUCCESS;
    // The request's own scheme is among the allowed ones, so an unsupported protocol here
    // typically means that a redirect led to a scheme HttpSendRequest did not allow.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS: return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verify = 0;
        curl_easy_getinfo(t.conn->easy, CURLINFO_SSL_VERIFYRESULT, &verify);
        if (verify == 9 || verify == 10) return ERROR_INTERNET_SEC_CERT_DATE_INVALID;  // not yet valid, expired
        // A chain that verified (0), or the host check's own codes (1, and 62 to 64
        // for host name, e-mail and IP address mismatches): the certificate names another host.
        if (verify == 0 || verify == 1 || (verify >= 62 && verify <= 64)) return ERROR_INTERNET_SEC_CERT_CN_INVALID;
        return ERROR_INTERNET_INVALID_CA;
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
    default: break;
    }
    if (!t.http && !t.lastReply.empty()) {
        t_lastReply = CString::FromUtf8(t.lastReply).str();
        return ERROR_INTERNET_EXTENDED_ERROR;
    }
    return ERROR_INTERNET_INTERNAL_ERROR;
}

// Drives the transfer until the condition holds or it has ended; false with the
// last error set when it failed, was cancelled or stalled past the receive timeout.
template <class Pred>
bool Pump(Transfer& t, Pred ready) {
    ConnState& c = *t.conn;
    const SessionState& s = *c.session;
    const auto timeout = std::chrono::milliseconds(ReceiveTimeoutMs(s));
    for (;;) {
        // The condition is tested before the outcome, so bytes already buffered are still handed
        // out after the connection has failed; the error shows up on the read that finds the
        // buffer empty.
        if (ready()) return true;
        if (t.done) {
            // Success without the condition having been met is how the end of data is reported: an
            // empty FTP file still opens, and a read at the end returns true with no bytes.
            if (t.result == CURLE_OK) return true;
            SetLastError(MapResult(t));
            return false;
        }
        if (s.cancel && s.cancel->load()) {
            SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
            return false;
        }
        // Measures silence, not total time. The clock starts in Start and moves with each header
        // line and body block, so a long download is fine while a server that sends nothing is
        // given up.
        if (Clock::now() - t.lastActivity > timeout) {
            SetLastError(ERROR_INTERNET_TIMEOUT);
            return false;
        }
        int running = 0;
        curl_multi_perform(c.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(c.multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == c.easy) {
                t.done = true;
                t.result = msg->data.result;
                // The transfer ended without a final header block, so the status is taken from the
                // handle. It can stay 0, which HttpSendRequest turns into an invalid response
                // error.
                if (!t.headersDone && t.http) {
                    curl_easy_getinfo(c.easy, CURLINFO_RESPONSE_CODE, &t.status);
                    char* eff = nullptr;
                    curl_easy_getinfo(c.easy, CURLINFO_EFFECTIVE_URL, &eff);
                    t.effectiveUrl = eff ? eff : t.url;
                    long connectCode = 0;
                    curl_easy_getinfo(c.easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
                    if (connectCode == 407) {
                        // The proxy refused the tunnel: answer as a 407.
                        t.status = 407;
                        t.result = CURLE_OK;
                        // HttpSendRequest suppresses the headers of the proxy's CONNECT answer, so
                        // its challenge is not seen here. Assuming Basic gives the next send a
                        // scheme to use with the proxy credentials.
                        if (t.proxyAuth.empty()) t.proxyAuth = "basic";
                    }
                }
            }
        }
        // Skips the wait when there is already something to report. Otherwise the poll sleeps
        // until the socket is active or 50 ms have passed, which bounds how long a cancel request
        // goes unnoticed.
        if (ready() || t.done) continue;
        curl_multi_poll(c.multi, nullptr, 0, 50, nullptr);
    }
}

void CommonOptions(CURL* e, Transfer& t) {
    curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    // Keeps libcurl from using signals for its timeouts, which would not work reliably in a
    // program with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeoutMs(*t.conn->session)));
}

// Makes t the connection's active transfer and hands the easy handle to the multi handle. No
// traffic happens yet; Pump does that. The options must have been set before this call.
bool Start(Transfer& t) {
    ConnState& c = *t.conn;
    if (c.active && c.active != &t) c.active->Detach();
    c.active = &t;
    t.lastActivity = Clock::now();
    if (curl_multi_add_handle(c.multi, c.easy) != CURLM_OK) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return false;
    }
    t.added = true;
    return true;
}

// Brings a request back to its unsent state so that the same handle can be sent again, for example
// after a 401. The URL, the connection and the http and secure flags are kept.
void ResetTransfer(Transfer& t) {
    t.Detach();
    t.done = t.headersDone = t.paused = false;
    t.result = CURLE_OK;
    t.buffer.clear();
    t.offset = 0;
    t.status = 0;
    t.wwwAuth.clear();
    t.proxyAuth.clear();
    t.location.clear();
    t.lastReply.clear();
    t.partial.clear();
    t.effectiveUrl.clear();
}

// On a malformed escape ok becomes false and the partial result must not be used. "%41" gives 'A',
// while "%4" and "%zz" fail.
std::string UrlDecode(const std::string& s, bool& ok) {
    std::string out;
    ok = true;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            if (i + 2 >= s.size() + 0 || !std::isxdigit((unsigned char)s[i + 1]) || !std::isxdigit((unsigned char)s[i + 2])) {
                ok = false;
                return out;
            }
            const char hex[3] = {s[i + 1], s[i + 2], 0};
            const char c = char(std::strtol(hex, nullptr, 16));
            // An encoded NUL is refused because it would cut the path short once it is passed on
            // as a C string.
            if (c == 0) {
                ok = false;
                return out;
            }
            out += c;
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

// ---- URL cracking ----

bool InternetCrackUrl(const CString& url, URL_COMPONENTS& parts) {
    // The output is cleared first and filled step by step, so after a false return it may hold
    // only part of the URL, such as the scheme.
    parts = URL_COMPONENTS();
    const std::wstring& u = url.str();
    const size_t sep = u.find(L"://");
    if (sep == std::wstring::npos || sep == 0) {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return false;
    }
    for (wchar_t ch : u)
        if (ch <= 0x20 || ch == 0x7F) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return false;
        }
    CString scheme(u.substr(0, sep));
    scheme.MakeLower();
    parts.strScheme = scheme;
    if (scheme == L"http") parts.nScheme = INTERNET_SCHEME_HTTP, parts.nPort = INTERNET_DEFAULT_HTTP_PORT;
    else if (scheme == L"https") parts.nScheme = INTERNET_SCHEME_HTTPS, parts.nPort = INTERNET_DEFAULT_HTTPS_PORT;
    else if (scheme == L"ftp") parts.nScheme = INTERNET_SCHEME_FTP, parts.nPort = INTERNET_DEFAULT_FTP_PORT;
    else if (scheme == L"file") parts.nScheme = INTERNET_SCHEME_FILE, parts.nPort = 0;
    else {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return false;
    }
    const size_t authStart = sep + 3;
    // The authority ends at the first of these characters, so an '@' or ':' in the path or query
    // is not taken for user data or a port.
    size_t authEnd = u.find_first_of(L"/?#", authStart);
    if (authEnd == std::wstring::npos) authEnd = u.size();
    std::wstring authority = u.substr(authStart, authEnd - authStart);
    std::wstring rest = u.substr(authEnd);
    const size_t hash = rest.find(L'#');
    if (hash != std::wstring::npos) rest.erase(hash);
    if (rest.empty() || rest[0] != L'/') rest.insert(0, L"/");

    // Searching from the right lets the user data itself contain an '@'. Name and password are
    // split at the first colon, so a password may contain more colons; escapes in them are left as
    // they are.
    const size_t at = authority.rfind(L'@');
    if (at != std::wstring::npos) {
        const std::wstring info = authority.substr(0, at);
        authority.erase(0, at + 1);
        const size_t colon = info.find(L':');
        parts.strUserName = CString(info.substr(0, colon));
        if (colon != std::wstring::npos) parts.strPassword = CString(info.substr(colon + 1));
    }
    std::wstring host = authority, port;
    if (!host.empty() && host[0] == L'[') {
        const size_t close = host.find(L']');
        if (close == std::wstring::npos) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return false;
        }
        if (close + 1 < host.size()) {
            if (host[close + 1] != L':') {
                SetLastError(ERROR_INTERNET_INVALID_URL);
                return false;
            }
            // For "[::1]:8080" the bracket closes at index 4, so the port starts at index 6 and
            // the host becomes "::1", without the brackets that HostForUrl adds again.
            port = host.substr(close + 2);
        }
        host = host.substr(1, close - 1);
    } else {
        const size_t colon = host.rfind(L':');
        if (colon != std::wstring::npos) {
            port = host.substr(colon + 1);
            host.erase(colon);
        }
    }
    if (!port.empty() || authority.find(L':') != std::wstring::npos) {
        if (port.empty() || port.size() > 5 || port.find_first_not_of(L"0123456789") != std::wstring::npos ||
            std::stoul(port) == 0 || std::stoul(port) > 65535) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return false;
        }
        // Here the text is one to five digits with a value from 1 to 65535, so the conversion
        // cannot throw.
        parts.nPort = INTERNET_PORT(std::stoul(port));
    }
    // A file URL may name only the local machine, and its query is dropped because the rest is
    // used as a path. The escapes stay in and are decoded by LocalOpenFile.
    if (parts.nScheme == INTERNET_SCHEME_FILE) {
        CString h(host);
        if (!h.IsEmpty() && h.CompareNoCase(L"localhost") != 0) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return false;
        }
        const size_t q = rest.find(L'?');
        if (q != std::wstring::npos) rest.erase(q);
    } else if (!ValidHost(CString(host).ToUtf8())) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return false;
    }
    parts.strHostName = CString(host);
    parts.strUrlPath = CString(rest);
    return true;
}

// ---- session and connections ----

HINTERNET InternetOpen(const wchar_t* agent, uint32_t, const wchar_t*, const wchar_t*, uint32_t) {
    GlobalInit();
    auto* h = new SessionHandle();
    h->state = std::make_shared<SessionState>();
    h->state->agent = Narrow(agent);
    h->state->handle = h;
    return Register(h);
}

void InternetSetStatusCallback(HINTERNET session, INTERNET_STATUS_CALLBACK callback) {
    if (auto* s = Lookup<SessionHandle>(session)) s->state->callback = std::move(callback);
}

// Contacts no server; it only checks the arguments and prepares the libcurl handles, so an
// unreachable host is noticed at the first send or open. On an early return the shared pointer
// releases whatever was already created.
HINTERNET InternetConnect(HINTERNET session, const wchar_t* serverName, INTERNET_PORT port, const wchar_t* userName,
                          const wchar_t* password, uint32_t service, uint32_t, uintptr_t) {
    auto* s = Lookup<SessionHandle>(session);
    if (!s) return nullptr;
    auto conn = std::make_shared<ConnState>();
    conn->session = s->state;
    conn->host = Narrow(serverName);
    conn->port = port;
    conn->service = service;
    conn->user = Narrow(userName);
    conn->password = Narrow(password);
    if (service == INTERNET_SERVICE_HTTP || service == INTERNET_SERVICE_FTP) {
        if (!ValidHost(conn->host) || port == 0) {
            SetLastError(ERROR_INTERNET_INVALID_URL);
            return nullptr;
        }
        conn->multi = curl_multi_init();
        conn->easy = curl_easy_init();
        if (!conn->multi || !conn->easy) {
            SetLastError(ERROR_INTERNET_OUT_OF_HANDLES);
            return nullptr;
        }
        // One connection per handle: closing it closes the socket.
        curl_multi_setopt(conn->multi, CURLMOPT_MAXCONNECTS, 1L);
    } else if (service != INTERNET_SERVICE_FILE) {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return nullptr;
    }
    auto* h = new ConnectHandle();
    h->state = std::move(conn);
    return Register(h);
}

HINTERNET HttpOpenRequest(HINTERNET connection, const wchar_t* verb, const wchar_t* objectName, const wchar_t*,
                          const wchar_t*, const wchar_t* const* acceptTypes, uint32_t flags, uintptr_t) {
    auto* c = Lookup<ConnectHandle>(connection);
    if (!c) return nullptr;
    if (c->state->service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    // A null verb means GET. Other methods are refused, as HttpSendRequest sends no body.
    if (verb && CString(verb) != L"GET") {
        SetLastError(ERROR_INTERNET_INVALID_OPTION);
        return nullptr;
    }
    auto* r = new RequestHandle();
    r->conn = c->state;
    r->path = Narrow(objectName);
    if (r->path.empty() || r->path[0] != '/') r->path.insert(0, "/");
    r->flags = flags;
    if (acceptTypes) {
        // acceptTypes is an array that must end with a null pointer.
        for (const wchar_t* const* a = acceptTypes; *a; ++a) r->accept += (r->accept.empty() ? "" : ", ") + Narrow(*a);
    }
    r->transfer = std::make_unique<Transfer>();
    r->transfer->conn = c->state;
    r->transfer->http = true;
    r->transfer->secure = (flags & INTERNET_FLAG_SECURE) != 0;
    r->transfer->url = std::string(r->transfer->secure ? "https://" : "http://") + HostForUrl(c->state->host) + ":" +
                       std::to_string(c->state->port) + EncodePath(r->path);
    return Register(r);
}

// Sends the request and returns once the final headers are in; the body follows through
// InternetReadFile. True means only that an answer came, so a 404, 401 or 407 is a success here
// and must be read with HttpQueryInfo. After a 401 or 407 the caller can set credentials and send
// the same handle again.
bool HttpSendRequest(HINTERNET request, const char* headers, uint32_t headersLength, const void*, uint32_t) {
    auto* r = Lookup<RequestHandle>(request);
    if (!r) return false;
    Transfer& t = *r->transfer;
    ConnState& c = *r->conn;
    // The easy handle is shared, so it must leave the multi handle before curl_easy_reset wipes
    // its options. A request still being read on this connection ends here.
    if (c.active) c.active->Detach();
    ResetTransfer(t);
    CURL* e = c.easy;
    curl_easy_reset(e);
    CommonOptions(e, t);
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_USERAGENT, c.session->agent.c_str());
    // The protocols allowed cover the redirect targets too: http may go on to
    // https, https stays https.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, t.secure ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, t.secure ? "https" : "http,https");
    // Credentials never follow a redirect to another host, port or scheme.
    curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    const std::string caBundle = GetSetting(L"CA_BUNDLE").ToUtf8();
    if (!caBundle.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, caBundle.c_str());
        // Turns off libcurl's certificate directory, so that only the authorities in the
        // configured bundle count.
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    const std::string proxy = GetSetting(L"PROXY").ToUtf8();
    // With no setting the option is left untouched, and libcurl then follows its usual proxy
    // environment variables.
    if (!proxy.empty()) curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
    // Server credentials only after this origin has asked for them.
    if (!c.user.empty() && c.authScheme) {
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, c.authScheme);
        curl_easy_setopt(e, CURLOPT_USERNAME, c.user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, c.password.c_str());
    }
    if (!c.proxyUser.empty() && c.proxyAuthScheme) {
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, c.proxyAuthScheme);
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, c.proxyUser.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, c.proxyPassword.c_str());
    }
    t.slist = curl_slist_append(t.slist, ("Accept: " + (r->accept.empty() ? std::string("*/*") : r->accept)).c_str());
    if (r->flags & INTERNET_FLAG_PRAGMA_NOCACHE) t.slist = curl_slist_append(t.slist, "Pragma: no-cache");
    if (headers) {
        // A length of uint32_t(-1) means up to the NUL. The block is split at '\n' and trimmed, so
        // "A: 1\r\nB: 2\r\n" gives two headers and blank lines are dropped.
        std::string block = headersLength == uint32_t(-1) ? std::string(headers) : std::string(headers, headersLength);
        size_t start = 0;
        while (start < block.size()) {
            size_t end = block.find('\n', start);
            if (end == std::string::npos) end = block.size();
            std::string line = Trimmed(block.substr(start, end - start));
            if (!line.empty()) t.slist = curl_slist_append(t.slist, line.c_str());
            start = end + 1;
        }
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.slist);
    if (!Start(t)) return false;
    if (!Pump(t, [&] { return t.headersDone; })) return false;
    if (t.status == 0) {
        SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return false;
    }
    // After a redirect the 401 may come from another server. Its scheme is not recorded then,
    // because these credentials belong to the connection's own origin. The proxy is the same
    // whatever the target, so a 407 needs no such test.
    if (t.status == 401 && SameOrigin(t.effectiveUrl, t.secure, c)) c.authScheme = ChallengeScheme(t.wwwAuth);
    if (t.status == 407) c.proxyAuthScheme = ChallengeScheme(t.proxyAuth);
    return true;
}

// Supports two queries: the status as a 32-bit number and the content length as a 64-bit one. Any
// other level, a missing number flag or a buffer that is too small ends in an invalid option
// error.
bool HttpQueryInfo(HINTERNET request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength, uint32_t*) {
    auto* r = Lookup<RequestHandle>(request);
    if (!r) return false;
    Transfer& t = *r->transfer;
    if (!t.headersDone && !t.done) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return false;
    }
    // The low 16 bits name the item; the number flags are tested on the full value.
    const uint32_t level = infoLevel & 0xFFFF;
    if (level == HTTP_QUERY_STATUS_CODE && (infoLevel & HTTP_QUERY_FLAG_NUMBER) && buffer && bufferLength &&
        *bufferLength >= sizeof(uint32_t)) {
        const uint32_t v = uint32_t(t.status);
        std::memcpy(buffer, &v, sizeof v);
        *bufferLength = sizeof v;
        return true;
    }
    if (level == HTTP_QUERY_CONTENT_LENGTH && (infoLevel & HTTP_QUERY_FLAG_NUMBER64) && buffer && bufferLength &&
        *bufferLength >= sizeof(uint64_t)) {
        curl_off_t length = -1;
        curl_easy_getinfo(r->conn->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // libcurl reports -1 when the size is unknown, as with a chunked answer, and this is
        // passed on as a missing header instead of a length.
        if (length < 0) {
            SetLastError(12150);  // header not found
            return false;
        }
        const uint64_t v = uint64_t(length);
        std::memcpy(buffer, &v, sizeof v);
        *bufferLength = sizeof v;
        return true;
    }
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return false;
}

// Unlike HttpOpenRequest, this connects and starts the retrieval at once, so credentials must be
// set on the connection beforehand. The access and flag parameters are ignored.
HINTERNET FtpOpenFile(HINTERNET connection, const wchar_t* fileName, uint32_t, uint32_t, uintptr_t) {
    auto* c = Lookup<ConnectHandle>(connection);
    if (!c) return nullptr;
    ConnState& conn = *c->state;
    if (conn.service != INTERNET_SERVICE_FTP) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    auto* r = new RequestHandle();
    r->conn = c->state;
    r->path = Narrow(fileName);
    if (r->path.empty() || r->path[0] != '/') r->path.insert(0, "/");
    r->transfer = std::make_unique<Transfer>();
    Transfer& t = *r->transfer;
    t.conn = c->state;
    if (conn.active) conn.active->Detach();
    t.url = "ftp://" + HostForUrl(conn.host) + ":" + std::to_string(conn.port) + EncodePath(r->path);
    CURL* e = conn.easy;
    curl_easy_reset(e);
    CommonOptions(e, t);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
    // Asks for a binary transfer, so line endings are not converted.
    curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, 0L);
    // Without a user name libcurl logs in anonymously.
    if (!conn.user.empty()) {
        curl_easy_setopt(e, CURLOPT_USERNAME, conn.user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, conn.password.c_str());
    }
    t_lastReply.clear();
    // Until the handle is registered this owner deletes it on failure, which also detaches the
    // transfer from the connection.
    std::unique_ptr<RequestHandle> owner(r);
    if (!Start(t)) return nullptr;
    // Opened once the server has answered the retrieval: data flows or the file was empty.
    if (!Pump(t, [&] { return t.headersDone; })) return nullptr;
    return Register(owner.release());
}

// Opens a regular file below the data root. The path is decoded first and checked afterwards, so
// an escaped ".." is resolved like a plain one.
HINTERNET LocalOpenFile(HINTERNET connection, const wchar_t* urlPath) {
    auto* c = Lookup<ConnectHandle>(connection);
    if (!c) return nullptr;
    if (c->state->service != INTERNET_SERVICE_FILE) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    bool ok = false;
    const std::string path = UrlDecode(Narrow(urlPath), ok);
    if (!ok || path.empty() || path[0] != '/') {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // canonical needs an existing directory, so with a missing data root no local file can be
    // opened. The root is resolved too, because both sides must be free of links for the prefix
    // test.
    const fs::path root = fs::canonical(fs::path(GetDataRoot().ToUtf8()), ec);
    if (ec) {
        SetLastError(ERROR_INTERNET_OUTSIDE_DATA_ROOT);
        return nullptr;
    }
    // ".." and symbolic links are resolved before the test.
    const fs::path target = fs::weakly_canonical(fs::path(path), ec);
    if (ec) {
        SetLastError(ERROR_INTERNET_OUTSIDE_DATA_ROOT);
        return nullptr;
    }
    const std::string r = root.string(), p = target.string();
    // The prefix must end at a path separator. With root "/srv/data", "/srv/data/x" passes but
    // "/srv/database/x" fails, as its character at index 9 is 'b'. The size test keeps that index
    // in range and refuses the root itself. A root of "/" already ends in a slash and needs no
    // further one.
    const bool inside = p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r.back() == '/' || p[r.size()] == '/');
    if (!inside) {
        SetLastError(ERROR_INTERNET_OUTSIDE_DATA_ROOT);
        return nullptr;
    }
    // Non-blocking: a FIFO must not hold the fetch; only a regular file is read.
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : uint32_t(errno));
        return nullptr;
    }
    // The type is checked on the open descriptor and not on the path, so it describes the very
    // file that will be read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto* h = new FileHandle();
    h->fd = fd;
    h->cancel = c->state->session->cancel;
    return Register(h);
}

// Cancel flag and timeouts need a session handle; credentials take a connection or request handle
// and are stored on the shared connection. They are read at the next HttpSendRequest or
// FtpOpenFile, so changing them does not affect a transfer under way.
bool InternetSetOption(HINTERNET handle, uint32_t option, const void* buffer, uint32_t bufferLength) {
    auto text = [&] {
        return buffer ? std::string(static_cast<const char*>(buffer), bufferLength == 0 ? std::strlen(static_cast<const char*>(buffer)) : bufferLength)
                      : std::string();
    };
    switch (option) {
    case INTERNET_OPTION_CANCEL_FLAG:
    case INTERNET_OPTION_CONNECT_TIMEOUT:
    case INTERNET_OPTION_RECEIVE_TIMEOUT: {
        auto* s = Lookup<SessionHandle>(handle);
        if (!s) return false;
        if (option == INTERNET_OPTION_CANCEL_FLAG) {
            // Keeps the pointer itself; null removes the flag.
            s->state->cancel = static_cast<const std::atomic<bool>*>(buffer);
            return true;
        }
        // Leaves the switch for the invalid option error below. A valid value of 0 brings the
        // timeout back to the setting.
        if (!buffer || bufferLength < sizeof(uint32_t)) break;
        uint32_t ms = 0;
        std::memcpy(&ms, buffer, sizeof ms);
        (option == INTERNET_OPTION_CONNECT_TIMEOUT ? s->state->connectTimeoutMs : s->state->receiveTimeoutMs) = ms;
        return true;
    }
    case INTERNET_OPTION_USERNAME:
    case INTERNET_OPTION_PASSWORD:
    case INTERNET_OPTION_PROXY_USERNAME:
    case INTERNET_OPTION_PROXY_PASSWORD: {
        // Narrow UTF-8 text; bufferLength 0 means up to the NUL.
        std::shared_ptr<ConnState> conn;
        if (auto* c = dynamic_cast<ConnectHandle*>(Lookup<InternetHandle>(handle))) conn = c->state;
        else if (auto* r = dynamic_cast<RequestHandle*>(Lookup<InternetHandle>(handle))) conn = r->conn;
        if (!conn) {
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
            return false;
        }
        std::string& field = option == INTERNET_OPTION_USERNAME ? conn->user
                             : option == INTERNET_OPTION_PASSWORD ? conn->password
                             : option == INTERNET_OPTION_PROXY_USERNAME ? conn->proxyUser
                                                                        : conn->proxyPassword;
        field = text();
        return true;
    }
    default: break;
    }
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return false;
}

// Gives the address that answered, after any redirects, or the request's own URL as long as no
// answer is known.
bool InternetQueryOption(HINTERNET handle, uint32_t option, CString& value) {
    auto* r = Lookup<RequestHandle>(handle);
    if (!r) return false;
    if (option != INTERNET_OPTION_URL) {
        SetLastError(ERROR_INTERNET_INVALID_OPTION);
        return false;
    }
    value = CString::FromUtf8(r->transfer->effectiveUrl.empty() ? r->transfer->url : r->transfer->effectiveUrl);
    return true;
}

// Reads from a local file or a network transfer. As usual for this API, true with *read at 0 means
// the end of the data; a call may also return fewer bytes than asked for before that.
bool InternetReadFile(HINTERNET file, void* buffer, uint32_t toRead, uint32_t* read) {
    if (read) *read = 0;
    InternetHandle* h = Lookup<InternetHandle>(file);
    if (!h) return false;
    if (auto* f = dynamic_cast<FileHandle*>(h)) {
        if (f->cancel && f->cancel->load()) {
            SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
            return false;
        }
        ssize_t n;
        do n = ::read(f->fd, buffer, toRead);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            SetLastError(uint32_t(errno));
            return false;
        }
        if (read) *read = uint32_t(n);
        return true;
    }
    auto* r = dynamic_cast<RequestHandle*>(h);
    if (!r) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return false;
    }
    Transfer& t = *r->transfer;
    if (!t.added && !t.done) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return false;
    }
    // A paused transfer resumes only when the buffer is empty. The flag is cleared before
    // curl_easy_pause because that call may deliver the held block at once, and the write callback
    // may set the flag again. The time spent paused must not count as silence, hence the new
    // timestamp.
    if (t.Available() == 0 && t.paused) {
        t.paused = false;
        t.lastActivity = Clock::now();
        curl_easy_pause(r->conn->easy, CURLPAUSE_CONT);
    }
    // Returns at once while bytes are buffered, so the network is not driven again until the
    // reader has emptied the buffer.
    if (!Pump(t, [&] { return t.Available() > 0; })) return false;
    const size_t n = std::min<size_t>(toRead, t.Available());
    if (n) std::memcpy(buffer, t.buffer.data() + t.offset, n);
    t.offset += n;
    if (t.offset == t.buffer.size()) {
        t.buffer.clear();
        t.offset = 0;
    }
    if (read) *read = uint32_t(n);
    return true;
}

// Removing the pointer from the set under the lock decides who deletes it: a second close of the
// same handle finds nothing and fails. Closing a request before its end aborts the transfer.
bool InternetCloseHandle(HINTERNET handle) {
    {
        std::lock_guard<std::mutex> guard(HandleLock());
        if (!handle || !Handles().erase(handle)) {
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
            return false;
        }
    }
    if (auto* r = dynamic_cast<RequestHandle*>(handle)) r->transfer.reset();
    if (auto* s = dynamic_cast<SessionHandle*>(handle)) s->state->handle = nullptr;
    delete handle;
    return true;
}

CString GetBuildDataRoot() { return CString(HALCYRIN_BUILD_DATA_ROOT); }

// Looked up on each call, with the build's own path handed in as the default.
CString GetDataRoot() { return GetSetting(L"DATA_ROOT", GetBuildDataRoot()); }
