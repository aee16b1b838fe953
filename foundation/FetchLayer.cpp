// The data-file fetch layer of the application object: every catalog, rule and
// price-list download goes through here.

#include <mutex>

#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Settings.h"
#include "platform/ui/AfxWnd.h"

namespace {

constexpr int kMaxAddress = 255;

thread_local const CServerFields* t_pServerFields = nullptr;

CString DefaultGlobalDataUrl() { return L"file://" + GetBuildDataRoot() + L"/global"; }

// One fetch under the client's lock: the address, the source's credentials for
// its own origin, the download and the error-text test stay together.
bool Fetch(CInternetBase& client, const wchar_t* base, const CString& path, const wchar_t* user,
           const wchar_t* password, CFileXML& reader) {
    std::lock_guard<std::recursive_mutex> guard(client.GetFetchLock());
    const CString url = FormatString(L"%s/%s", base, path);
    client.ClearErrorText();
    if (url.GetLength() > kMaxAddress) {
        // Cut, it would name another file: no request is made.
        client.SetErrorText(L"The address is longer than 255 characters.");
        return false;
    }
    CLoadWaitCursor cursor;
    client.SetCredentials(user, password, false, CString(base));
    client.DownloadToFileXML(url, reader);
    return client.GetErrorText().IsEmpty();
}

}  // namespace

CLoadWaitCursor::CLoadWaitCursor() : m_bShown(theApp.IsUserInterfaceThread()) {
    if (m_bShown) AfxBeginWaitCursor();
}

CLoadWaitCursor::~CLoadWaitCursor() {
    if (m_bShown) AfxEndWaitCursor();
}

void CAppState::SetThreadServerFields(const CServerFields* fields) { t_pServerFields = fields; }

bool CAppState::LoadCacheFile(const CString& path, CFileXML& reader) {
    const CServerFields* own = t_pServerFields;
    const bool ok = own ? Fetch(m_internet, own->szCacheUrl, path, own->szCacheUser, own->szCachePassword, reader)
                        : Fetch(m_internet, m_szCacheUrl, path, m_szCacheUser, m_szCachePassword, reader);
    CheckLoaderCancel(&reader);
    return ok;
}

bool CAppState::LoadMiscFile(const CString& name, CFileXML& reader) { return LoadCacheFile(L"misc/" + name, reader); }

bool CAppState::LoadPartFile(const CString& name, CFileXML& reader) { return LoadCacheFile(L"part/" + name, reader); }

bool CAppState::LoadDeployFile(const CString& path, CFileXML& reader) {
    if (const CServerFields* own = t_pServerFields)
        return Fetch(m_internet, own->szDeployUrl, path, own->szDeployUser, own->szDeployPassword, reader);
    return Fetch(m_internet, m_szDeployUrl, path, m_szDeployUser, m_szDeployPassword, reader);
}

bool CAppState::LoadGlobalFile(const CString& name, CFileXML& reader) {
    const CString base = GetSetting(L"GLOBAL_DATA_URL", DefaultGlobalDataUrl());
    return Fetch(m_internet, base, L"0/Wdq/misc/" + name, L"", L"", reader);
}

void CAppState::CheckLoaderCancel(CFileXML* reader) {
    // On the user-interface thread (a catalog load run in place) the flag ends
    // nothing: only a worker unwinds, through its own top.
    if (!m_bCancelLoad.load() || IsUserInterfaceThread()) return;
    if (reader) {
        reader->Close();
        reader->FreeBuffer();
    }
    throw CLoaderCancelled();
}

void CAppState::ReportLoaderMessage(const CString& text) { AfxMessageBox(text, MB_OK); }
