/*
 * Fetches an address through a chain of session, connection and request handles, each made from
 * the one before it. OpenSession comes first; a download method then calls OpenUrl, which splits
 * the address, lets Connect keep or replace the connection, and leaves an open request in
 * m_hRequest for the download to read to its end and close. These methods share one recursive lock
 * because they call each other while holding it. Failure texts meet in SetErrorText, where the
 * first one stays, and the callers mask text from outside before it gets there.
 */
#include "foundation/InternetBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/SigV4Signer.h"
#include "platform/base/MessageBox.h"

namespace {

constexpr const wchar_t* kDownloadTerminated = L"Download thread terminated.";
constexpr const wchar_t* kTooLarge = L"The download is larger than 4294967295 bytes.";
constexpr const wchar_t* kNoSession = L"No Internet session is open.";
constexpr const wchar_t* kNoMemory = L"Not enough memory to hold the download.";

// OpenSession hands the same flag to the session, so a read that fails may have been stopped by
// it; asking here tells a cancelled read from a broken one. Nothing in the client clears the flag.
bool CancelRequested() { return theApp.m_bCancelLoad.load(); }

CString SystemErrorText(int code) {
    char buffer[256];
    // GNU strerror_r returns the text, which may not be the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    // The empty result for a number without a system text lets GetErrorMessageText fall back to
    // its own "Error Code: %d".
    if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) return CString();
    return CString(text);
}

// write may take fewer bytes than offered, so the rest is offered again: when 1000 of 4096 bytes
// are taken, the next call gets the remaining 3096. A length of 0 succeeds without a call. On
// false, errno holds the reason and must be read before another call changes it.
bool WriteAll(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        // A signal that arrives before anything is written is no failure; the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, and the caller would otherwise report whatever an
            // earlier call left there.
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

}  // namespace

// FTP transfers are binary so that line ends are not converted. m_dwHttpsFlags is added to
// m_dwHttpFlags for https addresses and does not take its place.
CInternetBase::CInternetBase()
    : m_dwFtpFlags(FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE),
      m_dwHttpFlags(INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION),
      m_dwHttpsFlags(INTERNET_FLAG_SECURE) {}

// Takes no lock, so no other thread may still be using the client. Handles go in the reverse order
// of their making: request, connection, session.
CInternetBase::~CInternetBase() {
    CloseRequest();
    CloseConnection();
    if (m_hSession) InternetCloseHandle(m_hSession);
    m_hSession = nullptr;
}

// A second call keeps the open session and returns true. m_bStatusCallback is read here, so
// changing it later does not reach a session that is already open.
bool CInternetBase::OpenSession() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_hSession) return true;
    m_hSession = InternetOpen(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!m_hSession) return false;
    // What is passed is the address of the flag itself, so the flag has to live as long as the
    // session.
    InternetSetOption(m_hSession, INTERNET_OPTION_CANCEL_FLAG, &theApp.m_bCancelLoad, sizeof(void*));
    if (m_bStatusCallback) {
        // The lambda keeps this, so the session must be closed before the object is gone, as the
        // destructor does. Redirect targets pile up over several requests until CloseSession
        // clears them.
        InternetSetStatusCallback(m_hSession, [this](HINTERNET, uint32_t status, const wchar_t* info) {
            if (status == INTERNET_STATUS_REDIRECT && info) m_redirects.push_back(CString(info));
        });
    }
    return true;
}

// Besides the handles, this resets what a later fetch would inherit, including the signing and
// callback choices. m_bNoCache and the flag words keep their values. Without an open session it
// still clears the rest.
void CInternetBase::CloseSession() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CloseRequest();
    CloseConnection();
    if (m_hSession) InternetCloseHandle(m_hSession);
    m_hSession = nullptr;
    m_strUser.Empty();
    m_strPassword.Empty();
    m_strProxyUser.Empty();
    m_strProxyPassword.Empty();
    m_strCredentialOrigin.Empty();
    m_strError.Empty();
    m_dwHttpStatus = 0;
    m_bProxyAuthNeeded = false;
    m_bStatusCallback = false;
    m_bSigning = false;
    m_redirects.clear();
    m_extraHeaders.clear();
}

// Takes no lock itself; apart from the destructor, its callers hold m_lock. The null handle makes
// a second call do nothing.
void CInternetBase::CloseRequest() {
    if (m_hRequest) InternetCloseHandle(m_hRequest);
    m_hRequest = nullptr;
}

// The fields go together with the handle because Connect compares them to decide on reuse. A
// request made from this connection has to be closed first.
void CInternetBase::CloseConnection() {
    if (m_hConnect) InternetCloseHandle(m_hConnect);
    m_hConnect = nullptr;
    m_strHost.Empty();
    m_strPath.Empty();
    m_nScheme = INTERNET_SCHEME_UNKNOWN;
    m_nPort = 0;
    m_dwService = 0;
}

// The host is put in lower case so that Example.com and example.com give one origin, while ports
// 443 and 8443 on one host give two. The result holds "://", so it can never equal an empty
// m_strCredentialOrigin.
CString CInternetBase::OriginOf(int scheme, const CString& host, INTERNET_PORT port) {
    CString lower = host;
    lower.MakeLower();
    return FormatString(L"%d://%s:%u", scheme, lower, unsigned(port));
}

// With an empty or unreadable originUrl the server pair is stored but its origin stays empty,
// which matches no address, so neither Connect nor the answer to a 401 gives the pair out. The
// proxy pair has no origin, and setting it leaves the server pair as it was.
void CInternetBase::SetCredentials(const wchar_t* user, const wchar_t* password, bool proxy, const CString& originUrl) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (proxy) {
        m_strProxyUser = user ? user : L"";
        m_strProxyPassword = password ? password : L"";
        return;
    }
    m_strUser = user ? user : L"";
    m_strPassword = password ? password : L"";
    m_strCredentialOrigin.Empty();
    URL_COMPONENTS parts;
    // Splitting a bad address can change the thread's last error; it is put back for a caller that
    // has yet to report an earlier failure.
    const uint32_t saved = GetLastError();
    if (!originUrl.IsEmpty() && InternetCrackUrl(originUrl, parts))
        m_strCredentialOrigin = OriginOf(parts.nScheme, parts.strHostName, parts.nPort);
    SetLastError(saved);
}

// Later texts are dropped, so the failure nearest the cause is the one that stays. OpenUrl empties
// the text when a new fetch starts.
void CInternetBase::SetErrorText(const CString& text) {
    if (!m_strError.IsEmpty() || text.IsEmpty()) return;
    m_strError = text.Left(kMaxErrorText);
}

CString CInternetBase::MaskCredentials(const CString& outside) const {
    // One pass, the longest secret first, so that a mask is never masked again
    // and a secret inside another is not left half shown.
    std::vector<const std::wstring*> secrets;
    // Empty entries must stay out: they would match at every position, and the loop below would
    // add 0 to its index for ever.
    for (const CString* secret : {&m_strPassword, &m_strProxyPassword, &m_strUser, &m_strProxyUser})
        if (!secret->IsEmpty()) secrets.push_back(&secret->str());
    if (secrets.empty()) return outside;
    // With user "ann" and password "anna1", trying "ann" first would turn "anna1" into "****a1";
    // the longer one first gives "****".
    std::stable_sort(secrets.begin(), secrets.end(),
                     [](const std::wstring* a, const std::wstring* b) { return a->size() > b->size(); });
    const std::wstring& text = outside.str();
    std::wstring masked;
    for (size_t at = 0; at < text.size();) {
        const std::wstring* found = nullptr;
        for (const std::wstring* secret : secrets)
            if (text.compare(at, secret->size(), *secret) == 0) {
                found = secret;
                break;
            }
        if (found) {
            masked += L"****";
            at += found->size();
        } else {
            masked += text[at++];
        }
    }
    return CString(masked.c_str());
}

// Call this right after the failure, before another call changes the thread's last error. Masking
// comes before the cut in SetErrorText, since a secret cut in two would no longer be recognised.
void CInternetBase::SetLastErrorText() {
    if (m_strError.IsEmpty()) SetErrorText(MaskCredentials(GetErrorMessageText(0)));
}

// Keeps the open connection when scheme, host, port and service all agree, and replaces it
// otherwise. Without a session it returns false and sets no text, which is why OpenUrl tests for
// one earlier. Replacing the connection does not close an open request; the caller does that
// first.
bool CInternetBase::Connect(int scheme, const CString& host, uint32_t service, INTERNET_PORT port) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_hSession) return false;
    // The server pair goes only to the origin it was given for.
    const bool give = !m_bSigning && !m_strUser.IsEmpty() && OriginOf(scheme, host, port) == m_strCredentialOrigin;
    const std::string user = give ? m_strUser.ToUtf8() : std::string();
    const std::string password = give ? m_strPassword.ToUtf8() : std::string();
    if (m_hConnect && m_nScheme == scheme && m_strHost == host && m_nPort == port && m_dwService == service) {
        // Kept: it carries exactly the pair of its origin for this fetch.
        InternetSetOption(m_hConnect, INTERNET_OPTION_USERNAME, user.c_str(), uint32_t(user.size()));
        // Both options are set even when give is false: the empty strings then overwrite a pair
        // left by an earlier fetch.
        InternetSetOption(m_hConnect, INTERNET_OPTION_PASSWORD, password.c_str(), uint32_t(password.size()));
        return true;
    }
    // Clearing first means that a failed InternetConnect leaves no old host behind that looks
    // connected. It also empties m_strPath, so OpenUrl can set the path only after Connect.
    CloseConnection();
    const CString wuser = give ? m_strUser : CString();
    const CString wpassword = give ? m_strPassword : CString();
    m_hConnect = InternetConnect(m_hSession, host, port, give ? wuser.GetString() : nullptr,
                                 give ? wpassword.GetString() : nullptr, service,
                                 service == INTERNET_SERVICE_FTP ? INTERNET_FLAG_PASSIVE : 0, 0);
    if (!m_hConnect) {
        SetLastErrorText();
        return false;
    }
    m_strHost = host;
    m_nScheme = scheme;
    m_nPort = port;
    m_dwService = service;
    return true;
}

// On true m_hRequest is open, and the caller reads it and closes it. On false, a 404 or a missing
// local file leaves the error text empty, and other failures set one. m_dwHttpStatus tells the two
// apart: 404 for the first, 0 for the file.
bool CInternetBase::OpenUrl(const CString& url) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_strError.Empty();
    m_dwHttpStatus = 0;
    m_bProxyAuthNeeded = false;
    // Without a session nothing was fetched: say so, since callers take an
    // empty error text for success.
    if (!m_hSession) {
        SetErrorText(kNoSession);
        return false;
    }
    CloseRequest();

    URL_COMPONENTS parts;
    if (!InternetCrackUrl(url, parts)) {
        SetLastErrorText();
        return false;
    }
    // A user name and password written into the address are dropped: only host,
    // port and path go on.
    const uint32_t service = parts.nScheme == INTERNET_SCHEME_FTP    ? INTERNET_SERVICE_FTP
                             : parts.nScheme == INTERNET_SCHEME_FILE ? INTERNET_SERVICE_FILE
                                                                     : INTERNET_SERVICE_HTTP;
    if (!Connect(parts.nScheme, parts.strHostName, service, parts.nPort)) return false;
    m_strPath = parts.strUrlPath;

    if (service == INTERNET_SERVICE_FILE) {
        m_hRequest = LocalOpenFile(m_hConnect, m_strPath);
        if (m_hRequest) return true;
        // A missing local file answers like HTTP 404.
        if (GetLastError() != ERROR_FILE_NOT_FOUND) SetLastErrorText();
        return false;
    }
    if (service == INTERNET_SERVICE_FTP) {
        m_hRequest = FtpOpenFile(m_hConnect, m_strPath, GENERIC_READ, m_dwFtpFlags, 0);
        if (m_hRequest) return true;
        SetLastErrorText();
        return false;
    }

    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    m_extraHeaders.clear();
    // While signing, the stored pair is input for the signer, and Connect keeps it off the
    // connection.
    if (m_bSigning)
        SigV4Signer::BuildAuthorizationHeaders(m_strHost.ToUtf8(), m_strPath.ToUtf8(), m_strUser.ToUtf8(),
                                               m_strPassword.ToUtf8(), m_extraHeaders, 0);
    const uint32_t flags =
        m_dwHttpFlags | (m_bNoCache ? INTERNET_FLAG_PRAGMA_NOCACHE : 0) | (secure ? m_dwHttpsFlags : 0);
    const wchar_t* accept[] = {L"*/*", nullptr};
    m_hRequest = HttpOpenRequest(m_hConnect, L"GET", m_strPath, nullptr, nullptr, accept, flags, 0);
    if (!m_hRequest) {
        SetLastErrorText();
        return false;
    }
    // At most two sends: the second follows only when the first was refused with 401 or 407 and a
    // fitting pair is stored.
    for (int answer = 0;; ++answer) {
        const char* headers = m_bSigning ? m_extraHeaders.c_str() : nullptr;
        if (!HttpSendRequest(m_hRequest, headers, headers ? uint32_t(m_extraHeaders.size()) : 0, nullptr, 0)) {
            SetLastErrorText();
            CloseRequest();
            return false;
        }
        uint32_t status = 0, length = sizeof status;
        if (!HttpQueryInfo(m_hRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr)) {
            SetLastErrorText();
            CloseRequest();
            return false;
        }
        m_dwHttpStatus = status;
        // Only 200 is success. A 206, for example, ends with the "Error code 206" text below.
        if (status == 200) return true;
        if (status == 404) {
            CloseRequest();
            return false;
        }
        // The server pair answers a 401 only when the answer came from its origin
        // (not from the end of a redirect elsewhere).
        bool serverPair = false;
        if (status == 401 && !m_strUser.IsEmpty()) {
            CString where;
            URL_COMPONENTS from;
            serverPair = InternetQueryOption(m_hRequest, INTERNET_OPTION_URL, where) && InternetCrackUrl(where, from) &&
                         OriginOf(from.nScheme, from.strHostName, from.nPort) == m_strCredentialOrigin;
        }
        // A 401 on the first send and a 407 on the second ends the fetch, since answer is then 1.
        // A signed request gets no second try, because the same headers would go out again.
        const bool retry = answer == 0 && !m_bSigning &&
                           ((status == 401 && serverPair) || (status == 407 && !m_strProxyUser.IsEmpty()));
        if (!retry) {
            if (status == 407) {
                m_bProxyAuthNeeded = true;
                SetErrorText(L"Proxy Authentication Required");
            } else if (status == 401) {
                SetErrorText(L"Server Authentication Required");
            } else {
                SetErrorText(FormatString(L"Error code %d occurred while attempting to open an Internet resource.",
                                          int(status)));
            }
            CloseRequest();
            return false;
        }
        if (serverPair) {
            const std::string user = m_strUser.ToUtf8(), password = m_strPassword.ToUtf8();
            InternetSetOption(m_hRequest, INTERNET_OPTION_USERNAME, user.c_str(), uint32_t(user.size()));
            InternetSetOption(m_hRequest, INTERNET_OPTION_PASSWORD, password.c_str(), uint32_t(password.size()));
        }
        // Also done after a 401: there is no third send, so the second takes along both pairs it
        // may need.
        if (!m_strProxyUser.IsEmpty()) {
            const std::string user = m_strProxyUser.ToUtf8(), password = m_strProxyPassword.ToUtf8();
            InternetSetOption(m_hRequest, INTERNET_OPTION_PROXY_USERNAME, user.c_str(), uint32_t(user.size()));
            InternetSetOption(m_hRequest, INTERNET_OPTION_PROXY_PASSWORD, password.c_str(), uint32_t(password.size()));
        }
        char discard[kDiscardPiece];
        uint32_t read = 0;
        // The body of the refused answer is read off before the same request handle is sent again.
        // A failed read ends this loop too and leaves the outcome to the next send.
        while (InternetReadFile(m_hRequest, discard, sizeof discard, &read) && read > 0) {
        }
    }
}

// Collects the whole answer in memory before the reader sees any of it, so a broken or cancelled
// download leaves the reader untouched.
bool CInternetBase::DownloadToFileXML(const CString& url, CFileXML& reader) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!OpenUrl(url)) return false;

    uint64_t announced = 0;
    uint32_t size = sizeof announced;
    // An answer announced as too large is refused before its body is read. FTP and local files
    // skip this test and meet the limit inside the read loop.
    if (m_dwService == INTERNET_SERVICE_HTTP &&
        HttpQueryInfo(m_hRequest, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64, &announced, &size, nullptr) &&
        announced > UINT32_MAX) {
        SetErrorText(kTooLarge);
        CloseRequest();
        return false;
    }

    // The end is a read of 0 bytes: a short piece may come before the end.
    // The block is sized by the announced length when there is one and grown
    // with realloc otherwise, then handed to the reader without a copy.
    struct Block {
        uint8_t* bytes = nullptr;
        size_t size = 0, capacity = 0;
        ~Block() { std::free(bytes); }
        bool Room(size_t need) {
            if (need <= capacity) return true;
            // The first block is at least 1 MiB and later ones at least double, so a long answer
            // read in 2048-byte pieces causes few reallocations.
            size_t grown = std::max(need, capacity < (size_t(1) << 20) ? size_t(1) << 20 : capacity * 2);
            auto* bigger = static_cast<uint8_t*>(std::realloc(bytes, grown));
            // A failed realloc leaves the old block valid and still owned here, so bytes is
            // overwritten only after this test.
            if (bigger == nullptr) return false;
            bytes = bigger;
            capacity = grown;
            return true;
        }
    } data;
    // A server's announced length only sizes the first block up to a bound;
    // past it the block grows with what really arrives.
    constexpr size_t kMaxReserve = size_t(1) << 28;
    // The extra piece covers the last read, which asks for room and brings 0 bytes. With 2000000
    // bytes announced the block gets 2002049, and the final request for 2002048 fits without
    // growing.
    if (announced > 0 && !data.Room(std::min(size_t(announced), kMaxReserve) + kXmlPiece + 1)) {
        SetErrorText(kNoMemory);
        CloseRequest();
        return false;
    }
    bool ok = true;
    for (;;) {
        if (!data.Room(data.size + kXmlPiece)) {
            SetErrorText(kNoMemory);
            ok = false;
            break;
        }
        uint32_t read = 0;
        const bool good = InternetReadFile(m_hRequest, data.bytes + data.size, kXmlPiece, &read);
        if (good) data.size += read;
        if (!good) {
            if (CancelRequested()) SetErrorText(kDownloadTerminated);
            else SetLastErrorText();
            ok = false;
            break;
        }
        // Tested before the end test, so that a cancelled transfer whose last read brings 0 bytes
        // is not taken for a complete one.
        if (CancelRequested()) {
            SetErrorText(kDownloadTerminated);
            ok = false;
            break;
        }
        if (read == 0) break;
        // Catches answers that announced no length or more bytes than they announced.
        if (data.size > UINT32_MAX) {
            SetErrorText(kTooLarge);
            ok = false;
            break;
        }
    }
    CloseRequest();
    if (!ok) return false;
    if (reader.IsWriting()) {
        reader.SetError(L"Write mode not supported for Internet files");
        SetErrorText(L"Write mode not supported for Internet files");
        return false;
    }
    reader.AdoptDownloadedData(data.bytes, data.size);
    // The reader owns the block now; without this line ~Block would free it as well. Even an empty
    // answer hands over a block, because Room ran before the first read.
    data.bytes = nullptr;
    reader.Start();
    return true;
}

// OpenUrl runs first, so an address that cannot be opened creates no temporary file and leaves an
// existing target alone.
bool CInternetBase::DownloadToFile(const CString& url, const CString& localPath) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!OpenUrl(url)) return false;

    // Written beside the target and renamed over it only when complete, so a
    // failed write never leaves a cut file where the add-in host loads it.
    std::string temp = localPath.ToUtf8() + ".XXXXXX";
    // mkostemp writes the real name over the X characters in temp, and the later rename and unlink
    // depend on that. Using the target's own directory keeps the rename within one file system.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the text makes calls that may change errno.
        const int error = errno;
        SetErrorText(FormatString(L"Unable to open download target file (%s). %s", MaskCredentials(localPath),
                                  MaskCredentials(GetErrorMessageText(uint32_t(error)))));
        CloseRequest();
        return false;
    }
    ::fchmod(fd, 0644);
    auto writeFailed = [&](int error) {
        SetErrorText(FormatString(L"Unable to write download target file (%s). %s", MaskCredentials(localPath),
                                  MaskCredentials(GetErrorMessageText(uint32_t(error)))));
    };
    bool ok = true;
    uint8_t piece[kFilePiece];
    for (;;) {
        uint32_t read = 0;
        if (!InternetReadFile(m_hRequest, piece, kFilePiece, &read)) {
            // The failed read is what ends the loop; the cancel flag only chooses the text.
            if (CancelRequested()) SetErrorText(kDownloadTerminated);
            else SetLastErrorText();
            ok = false;
            break;
        }
        if (read == 0) break;
        if (!WriteAll(fd, piece, read)) {
            writeFailed(errno);
            ok = false;
            break;
        }
    }
    CloseRequest();
    // close stands first in the test so that it runs after a failure too. It can report a write
    // error that came late, which must stop the rename.
    if (::close(fd) != 0 && ok) {
        writeFailed(errno);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), localPath.ToUtf8().c_str()) != 0) {
        writeFailed(errno);
        ok = false;
    }
    // After a successful rename the temporary name no longer exists, so only a failed download has
    // something to remove.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

CString GetErrorMessageText(uint32_t code) {
    if (code == 0) code = GetLastError();
    if (code == 0) return L"Error Code: unknown";
    CString text;
    // This code lies inside the layer's own number range, so it must be tested before that range.
    if (code == ERROR_INTERNET_EXTENDED_ERROR) {
        uint32_t error = 0;
        InternetGetLastResponseInfo(&error, text);
        text.Trim();
    } else if (code >= ERROR_INTERNET_BASE && code <= ERROR_INTERNET_LAST) {
        text = GetInternetErrorText(code);
    } else if (code < uint32_t(INT32_MAX)) {
        text = SystemErrorText(int(code));
    }
    // Also reached by codes too large for the system's table: 0x80004005 becomes "Error Code:
    // -2147467259".
    if (text.IsEmpty()) text.Format(L"Error Code: %d", int(code));
    return text;
}

// With code 0 left out here, GetErrorMessageText never falls back to the thread's last error for
// this box.
void ShowAddinLoadError(uint32_t code, const CWnd* owner) {
    if (code == 0) return;
    AfxMessageBox(FormatString(L"Could not load addin dll: %s", GetErrorMessageText(code)), MB_OK | MB_ICONERROR,
                  CString(), owner);
}
