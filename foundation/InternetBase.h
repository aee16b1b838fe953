#pragma once
// The one internet client of the process: opens an address, keeps one connection
// per scheme, host and port, answers server and proxy authentication once, and
// delivers the answer into a tagged-file reader or a local file. Failures leave
// a text in the client: an empty error text after a download means success.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/String.h"
#include "platform/net/WinInet.h"

class CFileXML;
class CWnd;

class CInternetBase {
public:
    static constexpr const wchar_t* kAgent = L"Quorvel Halcyrin";
    static constexpr int kMaxErrorText = 255;
    static constexpr uint32_t kXmlPiece = 2048;
    static constexpr uint32_t kFilePiece = 4096;
    static constexpr uint32_t kDiscardPiece = 1023;

    CInternetBase();
    virtual ~CInternetBase();
    CInternetBase(const CInternetBase&) = delete;
    CInternetBase& operator=(const CInternetBase&) = delete;

    // Opens the session (the control's start-up and tests): the agent text, the
    // proxy configuration, the application's cancel flag.
    bool OpenSession();
    // Closes request, connection and session and forgets credentials and texts.
    void CloseSession();
    bool IsSessionOpen() const { return m_hSession != nullptr; }

    // Stores the server pair (proxy false), bound to the origin of originUrl and
    // given to nothing else, or the proxy pair (proxy true). Null stores empty.
    void SetCredentials(const wchar_t* user, const wchar_t* password, bool proxy, const CString& originUrl = CString());
    bool OpenUrl(const CString& url);
    bool Connect(int scheme, const CString& host, uint32_t service, INTERNET_PORT port);
    bool DownloadToFileXML(const CString& url, CFileXML& reader);
    bool DownloadToFile(const CString& url, const CString& localPath);

    // Stores the text of the thread's last error, credentials masked, unless a
    // text is already set.
    void SetLastErrorText();
    // Keeps the first text of a request as given, cut to 255 characters. Outside
    // parts joined into it go through MaskCredentials first.
    void SetErrorText(const CString& text);
    // Text from outside (a server reply, an address, a path, a platform text)
    // with every occurrence of a user name or password, even of one character,
    // replaced by "****".
    CString MaskCredentials(const CString& outside) const;
    void ClearErrorText() { m_strError.Empty(); }
    const CString& GetErrorText() const { return m_strError; }

    // Held across a whole fetch (credentials, download, the error-text test), so
    // that two threads never mix their credentials or texts.
    std::recursive_mutex& GetFetchLock() { return m_lock; }

    bool m_bNoCache = true;
    bool m_bStatusCallback = false;  // nothing sets it
    bool m_bProxyAuthNeeded = false;
    bool m_bSigning = false;  // nothing sets it
    CString m_strError;
    uint32_t m_dwHttpStatus = 0;
    HINTERNET m_hSession = nullptr;
    HINTERNET m_hConnect = nullptr;
    HINTERNET m_hRequest = nullptr;
    CString m_strHost;
    int m_nScheme = INTERNET_SCHEME_UNKNOWN;
    INTERNET_PORT m_nPort = 0;
    CString m_strPath;
    CString m_strUser;
    CString m_strPassword;
    CString m_strProxyUser;
    CString m_strProxyPassword;
    CString m_strCredentialOrigin;  // "scheme://host:port" of the server pair
    uint32_t m_dwService = 0;
    uint32_t m_dwFtpFlags;
    uint32_t m_dwHttpFlags;
    uint32_t m_dwHttpsFlags;
    std::string m_extraHeaders;      // the signer's header block
    std::vector<CString> m_redirects;  // redirect targets, with the status callback

    static CString OriginOf(int scheme, const CString& host, INTERNET_PORT port);

private:
    void CloseRequest();
    void CloseConnection();

    std::recursive_mutex m_lock;
};

// Code 0: the thread's last error; 12003: the server's last reply; 12000-12174:
// the layer's table; others: the system's text; else "Error Code: %d" / "Error Code: unknown".
CString GetErrorMessageText(uint32_t code);
// A box with the error icon "Could not load addin dll: %s" when the code is not 0.
void ShowAddinLoadError(uint32_t code, const CWnd* owner);
