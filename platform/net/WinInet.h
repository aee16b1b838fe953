#pragma once
// The WinINet-shaped calls the internet client makes, over libcurl: a session,
// URL cracking, connections per scheme, host and port, HTTP requests, passive FTP,
// local files below the data root, reads in pieces, and a per-thread last error.
//
// Rules the layer keeps whatever the caller asks: only http, https, ftp and file;
// https always verifies the peer certificate and the host name (CA bundle from the
// CA_BUNDLE setting); redirects at most 10, only to http or https, never from https
// to http; file:// only below the DATA_ROOT setting; a read that waits stops when
// the session's cancel flag is set and at the receive timeout.

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/base/String.h"

struct InternetHandle;
using HINTERNET = InternetHandle*;
using INTERNET_PORT = uint16_t;

// Services of InternetConnect; the file service is ours (local data folder).
constexpr uint32_t INTERNET_SERVICE_FTP = 1;
constexpr uint32_t INTERNET_SERVICE_HTTP = 3;
constexpr uint32_t INTERNET_SERVICE_FILE = 0x100;

constexpr uint32_t INTERNET_OPEN_TYPE_PRECONFIG = 0;

// Schemes of InternetCrackUrl.
constexpr int INTERNET_SCHEME_UNKNOWN = -1;
constexpr int INTERNET_SCHEME_FTP = 1;
constexpr int INTERNET_SCHEME_HTTP = 3;
constexpr int INTERNET_SCHEME_HTTPS = 4;
constexpr int INTERNET_SCHEME_FILE = 5;

constexpr INTERNET_PORT INTERNET_DEFAULT_FTP_PORT = 21;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// Request and connection flags.
constexpr uint32_t INTERNET_FLAG_RELOAD = 0x80000000;
constexpr uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr uint32_t INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
constexpr uint32_t INTERNET_FLAG_SECURE = 0x00800000;
constexpr uint32_t INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;
constexpr uint32_t INTERNET_FLAG_PASSIVE = 0x08000000;
constexpr uint32_t FTP_TRANSFER_TYPE_BINARY = 0x2;
constexpr uint32_t GENERIC_READ = 0x80000000;

// HttpQueryInfo.
constexpr uint32_t HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr uint32_t HTTP_QUERY_STATUS_CODE = 19;
constexpr uint32_t HTTP_QUERY_FLAG_NUMBER = 0x20000000;
constexpr uint32_t HTTP_QUERY_FLAG_NUMBER64 = 0x08000000;

// InternetSetOption / InternetQueryOption. The cancel flag is ours: a pointer
// to a std::atomic<bool> that waiting reads of the session poll.
constexpr uint32_t INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr uint32_t INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
constexpr uint32_t INTERNET_OPTION_USERNAME = 28;
constexpr uint32_t INTERNET_OPTION_PASSWORD = 29;
constexpr uint32_t INTERNET_OPTION_URL = 34;
constexpr uint32_t INTERNET_OPTION_PROXY_USERNAME = 43;
constexpr uint32_t INTERNET_OPTION_PROXY_PASSWORD = 44;
constexpr uint32_t INTERNET_OPTION_CANCEL_FLAG = 0x10001;

// Status callback: INTERNET_STATUS_REDIRECT hands the new address as a wide text.
constexpr uint32_t INTERNET_STATUS_REDIRECT = 110;
using INTERNET_STATUS_CALLBACK = std::function<void(HINTERNET, uint32_t status, const wchar_t* info)>;

// Error codes of the layer (our own numbering in WinINet's range).
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_INTERNET_BASE = 12000;
constexpr uint32_t ERROR_INTERNET_OUT_OF_HANDLES = 12001;
constexpr uint32_t ERROR_INTERNET_TIMEOUT = 12002;
constexpr uint32_t ERROR_INTERNET_EXTENDED_ERROR = 12003;
constexpr uint32_t ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr uint32_t ERROR_INTERNET_INVALID_URL = 12005;
constexpr uint32_t ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr uint32_t ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr uint32_t ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr uint32_t ERROR_INTERNET_LOGIN_FAILURE = 12015;
constexpr uint32_t ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr uint32_t ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr uint32_t ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr uint32_t ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr uint32_t ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr uint32_t ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr uint32_t ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr uint32_t ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr uint32_t ERROR_INTERNET_INVALID_CA = 12045;
constexpr uint32_t ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
constexpr uint32_t ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr uint32_t ERROR_HTTP_REDIRECT_FAILED = 12156;
constexpr uint32_t ERROR_INTERNET_OUTSIDE_DATA_ROOT = 12173;
constexpr uint32_t ERROR_INTERNET_LAST = 12174;

// Per-thread last error of the layer (and of the system calls of its callers).
uint32_t GetLastError();
void SetLastError(uint32_t code);
// The layer's own text of a code in 12000-12174; empty when it has none.
CString GetInternetErrorText(uint32_t code);

struct URL_COMPONENTS {
    int nScheme = INTERNET_SCHEME_UNKNOWN;
    CString strScheme;
    CString strHostName;
    INTERNET_PORT nPort = 0;
    CString strUserName;
    CString strPassword;
    CString strUrlPath;  // path and query, percent-encoding kept; "/" when empty
};

// Splits an address; false with the last error set when it cannot be split or
// names a scheme other than http, https, ftp and file.
bool InternetCrackUrl(const CString& url, URL_COMPONENTS& parts);

HINTERNET InternetOpen(const wchar_t* agent, uint32_t accessType, const wchar_t* proxy, const wchar_t* proxyBypass,
                       uint32_t flags);
HINTERNET InternetConnect(HINTERNET session, const wchar_t* serverName, INTERNET_PORT port, const wchar_t* userName,
                          const wchar_t* password, uint32_t service, uint32_t flags, uintptr_t context);
HINTERNET HttpOpenRequest(HINTERNET connection, const wchar_t* verb, const wchar_t* objectName, const wchar_t* version,
                          const wchar_t* referrer, const wchar_t* const* acceptTypes, uint32_t flags, uintptr_t context);
// Sends the request (again, when called a second time) and waits for the final
// answer's headers; redirects are followed here.
bool HttpSendRequest(HINTERNET request, const char* headers, uint32_t headersLength, const void* optional,
                     uint32_t optionalLength);
bool HttpQueryInfo(HINTERNET request, uint32_t infoLevel, void* buffer, uint32_t* bufferLength, uint32_t* index);
HINTERNET FtpOpenFile(HINTERNET connection, const wchar_t* fileName, uint32_t access, uint32_t flags,
                      uintptr_t context);
// Opens a local file of a file-service connection; a missing file fails with
// ERROR_FILE_NOT_FOUND, a path outside the data root with ERROR_INTERNET_OUTSIDE_DATA_ROOT.
HINTERNET LocalOpenFile(HINTERNET connection, const wchar_t* decodedPath);
bool InternetSetOption(HINTERNET handle, uint32_t option, const void* buffer, uint32_t bufferLength);
// INTERNET_OPTION_URL of a request: the address of its last answer (after redirects).
bool InternetQueryOption(HINTERNET handle, uint32_t option, CString& value);
// Reads up to toRead bytes; *read is 0 only at the end of the data.
bool InternetReadFile(HINTERNET file, void* buffer, uint32_t toRead, uint32_t* read);
// The last server reply kept for ERROR_INTERNET_EXTENDED_ERROR on this thread.
bool InternetGetLastResponseInfo(uint32_t* error, CString& text);
bool InternetCloseHandle(HINTERNET handle);
void InternetSetStatusCallback(HINTERNET session, INTERNET_STATUS_CALLBACK callback);

// The data root of file:// addresses: the DATA_ROOT setting, else the build's sample data.
CString GetDataRoot();
CString GetBuildDataRoot();
