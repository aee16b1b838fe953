/*
 * Runs a control from its stored properties to a working set of objects and back down again. A
 * loading DoPropExchange reads the properties and calls StartUp, which fetches the initialization
 * data, asks for logins where the options want them and creates the owned objects. The loader is
 * started only after that. Each owned object is mirrored by a plain pointer in the application, so
 * the control has to be made current before they are created or deleted. Loader messages pass
 * through a locked queue.
 */
#include "control/HalcyrinCtrl.h"

#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "control/LoginDlg.h"
#include "foundation/Deployment.h"
#include "foundation/FileTypes.h"
#include "foundation/FileXML.h"
#include "foundation/Support.h"
#include "foundation/TextUtil.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Settings.h"
#include "platform/net/WinInet.h"
#include "pricing/PriceCostCache.h"
#include "project/User.h"
#include "project/VoklaDoc.h"

namespace {

constexpr uint32_t kPropertyVersion = 0x10000;
constexpr int32_t kBrandClient = 101;  // the edition with its own font
constexpr COLORREF kDefaultMain = 0xFFFFFF;
constexpr COLORREF kDefaultRow1 = 0xFEF3ED;
constexpr COLORREF kDefaultRow2 = 0xFFFFFF;
constexpr COLORREF kDefaultBack = 0xFEF8F3;
// A COLORREF keeps red in its lowest byte, so this is red 00, green 7B and blue B7, written 007BB7
// as text.
constexpr COLORREF kDefaultHead = 0xB77B00;

CString DefaultInitUrl() { return L"file://" + GetBuildDataRoot() + L"/init"; }

// The RRGGBB text a saving exchange writes for a colour.
CString ColorText(COLORREF color) {
    // Takes red from the low byte first, the order ParseColorText reads back.
    return FormatString(L"%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// "_beta" after a base address, kept within its buffer.
void AppendBeta(wchar_t (&url)[256]) {
    CString text = CString(url) + L"_beta";
    // An address that would not fit with its ending and the terminating null stays unchanged: 250
    // characters grow to 255 and fit, 251 would need 256 and do not.
    if (text.GetLength() < 256) CopyBoundedText(url, text.GetString());
}

// Frees an owned object and clears the application's mirror of it with it.
template <class T, class M>
void DeleteMirrored(COwnedPtr<T>& owned, M*& mirror) {
    // The mirror is cleared without checking whose object it shows, so the owner must be the
    // current control.
    owned = nullptr;
    mirror = nullptr;
}

}  // namespace

// The character 0 has no branch of its own and reaches the final return, as does a character that
// is no hex digit. A caller cannot tell the two apart.
int HexDigitValue(wchar_t c) {
    if (c >= L'1' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return 0;
}

// Accepts RRGGBB with or without a leading #; a text of another length or form gives the default.
// The digits are not checked, so a wrong one counts as 0.
COLORREF ParseColorText(const CString& text, COLORREF defaultColor) {
    int start;
    if (text.GetLength() == 6)
        start = 0;
    else if (text.GetLength() == 7 && text[0] == L'#')
        start = 1;
    else
        return defaultColor;
    auto pair = [&](int at) { return COLORREF(HexDigitValue(text[start + at]) * 16 + HexDigitValue(text[start + at + 1])); };
    // For 007BB7 the pairs are 0x00, 0x7B and 0xB7, which add up to 0xB77B00.
    return pair(0) + pair(2) * 0x100 + pair(4) * 0x10000;
}

void CInitData::Reset() {
    Wipe();
    CopyBoundedText(szProdName, L"Halcyrin");
    CopyBoundedText(szAddonsName, L"Addon Parts");
    CopyBoundedText(szWizardName, L"Solution Wizards");
}

// Clears the names, logins and addresses. The sizes are spelled out because each buffer is a plain
// pointer inside the loops, where sizeof would give the size of the pointer. A new field has to
// join the list that matches its length.
void CInitData::Wipe() {
    for (wchar_t* text : {szOrgName, szProdName, szAddonsName, szWizardName, szCacheLog, szCachePas, szDeployLog, szDeployPas})
        SecureZeroBytes(text, 64 * sizeof(wchar_t));
    for (wchar_t* text : {szCatalogTabs, szCacheUrl, szDeployUrl}) SecureZeroBytes(text, 256 * sizeof(wchar_t));
}

CHalcyrinCtrl::CHalcyrinCtrl() { SetInitialSize(800, 600); }

// The control makes itself current first, so that the loader waited for and the mirrors cleared
// are its own. The loader has to end before the objects it may be using are deleted.
CHalcyrinCtrl::~CHalcyrinCtrl() {
    CHalcyrinApp& app = GetHalcyrinApp();
    app.SetCurrentControl(this);
    app.WaitForLoader();
    DeleteOwnedObjects();
    m_initData.Wipe();
    // The application must not keep a pointer to a destroyed control, nor its server texts.
    if (app.m_pCurrentCtrl == this) {
        app.m_pCurrentCtrl = nullptr;
        app.WipeServerFields();
    }
}

// The document goes first and the support object, which StartUp creates first, goes last.
void CHalcyrinCtrl::DeleteOwnedObjects() {
    CHalcyrinApp& app = GetHalcyrinApp();
    DeleteMirrored(m_pDoc, app.m_pDoc);
    DeleteMirrored(m_pUser, app.m_pUser);
    DeleteMirrored(m_pPriceCostCache, app.m_pPriceCostCache);
    DeleteMirrored(m_pProductSpecSet, app.m_pProductSpecSet);
    DeleteMirrored(m_pDeployment, app.m_pDeployment);
    DeleteMirrored(m_pSupport, app.m_pSupport);
}

// Saving writes the settings and returns. Loading reads them, then starts the control, so the
// container's property load is what sets everything going.
void CHalcyrinCtrl::DoPropExchange(CPropExchange* px) {
    CHalcyrinApp& app = GetHalcyrinApp();
    app.SetCurrentControl(this);
    uint32_t version = kPropertyVersion;
    px->ExchangeVersion(version, kPropertyVersion);
    COleControl::DoPropExchange(px);
    if (!px->IsLoading()) {
        // Written, so that a container keeping state reopens the same control.
        int32_t options = int32_t(m_dwOptions);
        PX_Long(px, L"ClientID", m_nClientId, 0);
        PX_Long(px, L"PriceList", m_nPriceListId, 0);
        PX_Long(px, L"Currency", m_nCurrency, 840);
        PX_Long(px, L"Options", options, 0);
        struct { const wchar_t* name; COLORREF color; } colors[] = {
            {L"ColorMain", m_clrMain}, {L"ColorRow1", m_clrRow1}, {L"ColorRow2", m_clrRow2},
            {L"ColorBack", m_clrBack}, {L"ColorHead", m_clrHead}};
        for (auto& c : colors) {
            CString text = ColorText(c.color);
            PX_String(px, c.name, text, L"");
        }
        return;
    }
    // StartUp creates m_pSupport only after the session and the logins succeeded, so a start that
    // stopped earlier can be tried again by another load.
    if (m_pSupport) return;  // started: a second load changes nothing
    int32_t options = 0;
    PX_Long(px, L"ClientID", m_nClientId, 0);
    PX_Long(px, L"PriceList", m_nPriceListId, 0);
    PX_Long(px, L"Currency", m_nCurrency, 840);
    PX_Long(px, L"Options", options, 0);
    m_dwOptions = uint32_t(options);
    // Known from the property alone, so a failed initialization read keeps it.
    m_nUnitSystem = int32_t(m_dwOptions & OPT_METRIC) + 1;
    struct { const wchar_t* name; COLORREF* color; COLORREF fallback; } colors[] = {
        {L"ColorMain", &m_clrMain, kDefaultMain}, {L"ColorRow1", &m_clrRow1, kDefaultRow1},
        {L"ColorRow2", &m_clrRow2, kDefaultRow2}, {L"ColorBack", &m_clrBack, kDefaultBack},
        {L"ColorHead", &m_clrHead, kDefaultHead}};
    for (auto& c : colors) {
        CString text;
        PX_String(px, c.name, text, L"");
        *c.color = ParseColorText(text, c.fallback);
    }
    StartUp();
    // Both are tested because StartUp goes on after failed initialization data and can complete
    // without it.
    if (m_bInitDataLoaded && m_bStartupComplete) app.StartLoader();
}

void CHalcyrinCtrl::OnResetState() { COleControl::OnResetState(); }

// Does the steps in a fixed order: session, initialization data, logins, then objects. A failed
// session or a cancelled login returns before an object is created.
void CHalcyrinCtrl::StartUp() {
    CHalcyrinApp& app = GetHalcyrinApp();
    app.SetCurrentControl(this);
    if (!app.m_internet.IsSessionOpen() && !app.m_internet.OpenSession()) return;
    app.m_internet.SetCredentials(L"", L"", false);
    app.m_internet.SetCredentials(L"", L"", true);
    LoadInitializationData();
    // Made current again because the load has just filled m_initData, and the application still
    // holds the earlier copies.
    app.SetCurrentControl(this);
    // Tested only now because the flags in the initialization data can switch the login options
    // on.
    if ((m_dwOptions & OPT_LOGIN_CACHE) && !AskLogin(LOGIN_MODE_CACHE, m_initData.szCacheLog, m_initData.szCachePas))
        return;
    if ((m_dwOptions & OPT_LOGIN_DEPLOY) && !AskLogin(LOGIN_MODE_DEPLOY, m_initData.szDeployLog, m_initData.szDeployPas))
        return;
    // Carries the names and passwords just entered into the application, and makes this control
    // current again if a dialog changed that.
    app.SetCurrentControl(this);
    if (m_nClientId == kBrandClient) app.LoadBrandFont();

    m_pSupport = new CSupport(0);
    // Each mirror is set right after its object is made, so the objects created next can already
    // find it through the application.
    app.m_pSupport = m_pSupport;
    m_pDeployment = new CDeployment();
    app.m_pDeployment = m_pDeployment;
    m_pUser = new CUser();
    app.m_pUser = m_pUser;
    m_pProductSpecSet = new CProductSpecSet();
    app.m_pProductSpecSet = m_pProductSpecSet;
    m_pPriceCostCache = new CPriceCostCache();
    app.m_pPriceCostCache = m_pPriceCostCache;
    m_pDoc = new CVoklaDoc();
    app.m_pDoc = m_pDoc;
    if (m_dwOptions & OPT_DEPLOY_FLAG) m_pDeployment->m_dwFlags |= DEPLOY_MERGE_REBUILT_LINES;
    // Set last, when all six objects exist.
    m_bStartupComplete = true;
}

// Returns false unless the dialog ends with OK, and then leaves both buffers as they were.
bool CHalcyrinCtrl::AskLogin(int mode, wchar_t (&user)[64], wchar_t (&password)[64]) {
    CLoginDlg dlg(mode);
    if (GetHalcyrinApp().RunModal(&dlg) != IDOK) return false;
    // The edits hold at most 63 characters, so nothing is cut here.
    CopyBoundedText(user, dlg.m_strUser.GetString());
    CopyBoundedText(password, dlg.m_strPassword.GetString());
    dlg.WipeTexts();
    return true;
}

void CHalcyrinCtrl::LoadInitializationData() {
    CHalcyrinApp& app = GetHalcyrinApp();
    // Cleared first, so each early return below leaves it false.
    m_bInitDataLoaded = false;
    m_initData.Reset();  // a repeated start-up reads afresh
    if (m_nClientId == 0) {
        AfxMessageBox(L"ERROR: Ambient properties were not loaded correctly.", MB_OK);
        return;
    }
    // The INIT_URL setting replaces the default folder. Client 101 reads halcyrin101.sec from it.
    const CString url =
        GetSetting(L"INIT_URL", DefaultInitUrl()) + L"/" + FormatString(L"halcyrin%i.sec", m_nClientId);
    // Quiet: the reader's own format box would come before this file's message.
    CFileXML reader(FXF_READ | FXF_NO_BUFFER | FXF_QUIET, 0);
    CString error;
    bool fetched;
    {
        // Held from clearing the error text to reading it, so the text belongs to this download
        // and not to one on another thread.
        std::lock_guard<std::recursive_mutex> guard(app.m_internet.GetFetchLock());
        app.m_internet.ClearErrorText();
        fetched = app.m_internet.DownloadToFileXML(url, reader);
        error = app.m_internet.GetErrorText();
    }
    // A missing file:// file fails with no text, as an HTTP 404 does.
    if (!fetched || !error.IsEmpty()) {
        AfxMessageBox(FormatString(L"ERROR: Unable to load initialization data.\n\n%s", error), MB_OK);
        return;
    }
    if (!reader.CheckFileType(FILE_TYPE_INIT_DATA, false, false)) {
        AfxMessageBox(L"ERROR: Initialization data is not valid.", MB_OK);
        return;
    }
    int32_t flags = 0;
    while (reader.NextTag()) {
        // The chain stops at the first field that takes the tag; a tag none of them takes is
        // skipped. The lengths match the buffers and must change with them.
        reader.ExchangeStringBuffer("ORGNAME", m_initData.szOrgName, 64) ||
            reader.ExchangeStringBuffer("PRODNAME", m_initData.szProdName, 64) ||
            reader.ExchangeStringBuffer("ADDONSNAME", m_initData.szAddonsName, 64) ||
            reader.ExchangeStringBuffer("WIZARDNAME", m_initData.szWizardName, 64) ||
            reader.ExchangeStringBuffer("CATALOGTABS", m_initData.szCatalogTabs, 256) ||
            reader.ExchangeInt("FLAGS", flags) ||
            reader.ExchangeStringBuffer("CACHEURL", m_initData.szCacheUrl, 256) ||
            reader.ExchangeStringBuffer("CACHELOG", m_initData.szCacheLog, 64) ||
            reader.ExchangeStringBuffer("CACHEPAS", m_initData.szCachePas, 64) ||
            reader.ExchangeStringBuffer("DEPLOYURL", m_initData.szDeployUrl, 256) ||
            reader.ExchangeStringBuffer("DEPLOYLOG", m_initData.szDeployLog, 64) ||
            reader.ExchangeStringBuffer("DEPLOYPAS", m_initData.szDeployPas, 64);
    }
    reader.Close();
    // Flags from the data are added to those of the property, so the data can switch an option on
    // but not off. The unit system is worked out again for that reason.
    m_dwOptions |= uint32_t(flags);
    m_nUnitSystem = int32_t(m_dwOptions & OPT_METRIC) + 1;
    // Waits until the loop is over, because the flags may come before or after the addresses.
    if (m_dwOptions & OPT_BETA_SERVERS) {
        AppendBeta(m_initData.szCacheUrl);
        AppendBeta(m_initData.szDeployUrl);
    }
    m_bInitDataLoaded = true;
}

void CHalcyrinCtrl::QueueLoaderMessage(const CString& text) {
    std::lock_guard<std::mutex> guard(m_messageLock);
    m_loaderMessages.push_back(text);
}

// Takes the whole queue in one swap, in the order the messages came. The lock is free again when
// the caller handles them, so the loader can go on queuing meanwhile.
std::deque<CString> CHalcyrinCtrl::TakeLoaderMessages() {
    std::lock_guard<std::mutex> guard(m_messageLock);
    std::deque<CString> taken;
    taken.swap(m_loaderMessages);
    return taken;
}

// ---- document: the current site ----
void CHalcyrinCtrl::SetCurrentSite(CSite* site) { m_pCurrentSite = site; }
// ---- end document ----

// ---- pipeline: what the rule pipeline reaches ----
void CHalcyrinCtrl::RefreshViews(uint32_t) {}
// ---- end pipeline ----

INT_PTR CHalcyrinCtrl::RunModal(CDialog* dlg) { return GetHalcyrinApp().RunModal(dlg); }
