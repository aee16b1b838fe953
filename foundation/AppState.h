#pragma once
// What the domain reads of the one application object: mirrors of the current
// control's objects and settings, the download client, the screen measures and
// the loader coordination. The application object itself (CHalcyrinApp,
// control/HalcyrinApp.h) derives from this and owns the rule services; every
// floor reaches it as theApp. Members are defined in AppState.cpp and, for the
// data-file fetch functions, FetchLayer.cpp.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "foundation/InternetBase.h"
#include "platform/base/String.h"
#include "platform/draw/DC.h"

class CSupport;
class CProductSpecSet;
class CPriceCostCache;
class CUser;
class CDeployment;
class CVoklaDoc;
class ICurrentControl;
class CMetaDataManager;
class CRuleLogic;
class CFileXML;
class CImageList;
class CProductListing;

// Thrown by CheckLoaderCancel on a worker when the cancel flag is set; only the
// tops of the loader and catalog workers catch it. Not a std::exception, so that
// no handler for ordinary failures swallows it.
class CLoaderCancelled {};

// The two servers' addresses and pairs as one worker fetches from them, fixed
// when it starts, so that a control made current meanwhile does not redirect
// it. Zeroed when it goes.
struct CServerFields {
    wchar_t szCacheUrl[256] = {};
    wchar_t szCacheUser[64] = {};
    wchar_t szCachePassword[64] = {};
    wchar_t szDeployUrl[256] = {};
    wchar_t szDeployUser[64] = {};
    wchar_t szDeployPassword[64] = {};

    CServerFields() = default;
    CServerFields(const CServerFields&) = delete;
    CServerFields& operator=(const CServerFields&) = delete;
    ~CServerFields() { Wipe(); }
    void Wipe();
};

class CAppState {
public:
    // The rule services are owned by the application object, which hands them
    // in; they live as long as it does.
    CAppState(CMetaDataManager& metaDataManager, CRuleLogic& ruleLogic);
    virtual ~CAppState();
    CAppState(const CAppState&) = delete;
    CAppState& operator=(const CAppState&) = delete;

    // Reads the screen DPI (the SCREEN_DPI setting) and fixes the scale and the
    // pre-rounded sizes.
    void InitScreenMeasures();
    // The switches the control fixes at start-up, with their values.
    void SetFixedSwitches();
    // Puts every field back to its state at load (tests use it between cases).
    void ResetState();

    // Mirrors of the current control (not owned).
    CSupport* m_pSupport = nullptr;
    CProductSpecSet* m_pProductSpecSet = nullptr;
    CPriceCostCache* m_pPriceCostCache = nullptr;
    CUser* m_pUser = nullptr;
    CDeployment* m_pDeployment = nullptr;
    CVoklaDoc* m_pDoc = nullptr;
    ICurrentControl* m_pCurrentCtrl = nullptr;

    // Settings of the current control.
    int32_t m_nClientId = 0;
    int32_t m_nPriceListId = 0;
    int32_t m_nCurrency = 840;
    int32_t m_nUnitSystem = 0;
    uint32_t m_dwOptions = 0;
    uint32_t m_clrMain = 0xFFFFFF;  // COLORREF values
    uint32_t m_clrBack = 0xFEF8F3;
    uint32_t m_clrHead = 0xB77B00;
    wchar_t m_szOrgName[64] = {};
    wchar_t m_szProductName[64] = L"Halcyrin";
    wchar_t m_szAddonsName[64] = L"Addon Parts";
    wchar_t m_szCatalogTabs[256] = {};
    CString m_strDataFolder;
    uint8_t m_bShowEndOfSale = 0;
    CString m_pszAppName = L"Halcyrin";
    wchar_t m_szCacheUrl[256] = {};
    wchar_t m_szCacheUser[64] = {};
    wchar_t m_szCachePassword[64] = {};
    wchar_t m_szDeployUrl[256] = {};
    wchar_t m_szDeployUser[64] = {};
    wchar_t m_szDeployPassword[64] = {};

    // Screen measures.
    int32_t m_nScreenDpi = 96;
    float m_fDpiScale = 1.0f;
    int32_t m_nScaled2 = 2;
    int32_t m_nScaled5 = 5;
    int32_t m_nScaled10 = 10;
    int32_t m_nScaled16 = 16;
    int32_t m_nScaled18 = 18;
    int32_t m_nWindowsVersion = 0;

    // Fixed switches.
    uint8_t m_bUseSystemColors = 0;
    uint8_t m_bDrawItemsEnabled = 0;
    uint8_t m_bRestrictEdits = 0;
    uint8_t m_bSingleSystemMode = 1;
    uint8_t m_bHideWirelessTab = 1;
    uint8_t m_bNonStrictPortCheck = 1;
    uint8_t m_bMountingReadOnly = 1;

    // Loader coordination.
    std::atomic<bool> m_bCancelLoad{false};

    // Fetch layer (FetchLayer.cpp): "%s/%s" of a source's base address and a
    // relative path, with that source's credentials; true when the client's error
    // text is empty afterwards.
    bool LoadCacheFile(const CString& path, CFileXML& reader);
    bool LoadMiscFile(const CString& name, CFileXML& reader);
    bool LoadPartFile(const CString& name, CFileXML& reader);
    bool LoadDeployFile(const CString& path, CFileXML& reader);
    // GLOBAL_DATA_URL + "/0/Wdq/misc/" + name, without credentials.
    bool LoadGlobalFile(const CString& name, CFileXML& reader);
    // On a worker with the cancel flag set: closes the reader and throws
    // CLoaderCancelled. On the user-interface thread: nothing.
    void CheckLoaderCancel(CFileXML* reader);
    // A text of the loading for the user; the application object hands it to
    // the loader's control (here: a plain box).
    virtual void ReportLoaderMessage(const CString& text);
    // Overwrites the server fields, credentials included, with zeros.
    void WipeServerFields();
    // A copy of the current server fields for a worker.
    void CopyServerFields(CServerFields& fields) const;
    // The calling thread's fetches use these fields (not owned) instead of the
    // current control's; null goes back to the current control's.
    static void SetThreadServerFields(const CServerFields* fields);
    // The user-interface thread: the one that constructed the object, unless set.
    void SetUserInterfaceThread(std::thread::id id) { m_uiThread = id; }
    bool IsUserInterfaceThread() const { return std::this_thread::get_id() == m_uiThread; }
    std::thread::id m_uiThread = std::this_thread::get_id();
    const std::thread::id m_constructionThread = std::this_thread::get_id();

    // Embedded services.
    CMetaDataManager& m_metaDataManager;
    CRuleLogic& m_ruleLogic;  // the one rule interpreter of the process
    CInternetBase m_internet;

    // The brand font of client 101 and the in-memory font resource behind it;
    // empty and null until start-up adds them, once per process.
    CFont m_fontVendor;
    HANDLE m_hPrivateFont = nullptr;
    // The solution-wizard models, listing entries of the catalog store (not owned).
    std::vector<CProductListing*> m_arrWizards;

    // The brand font in client 101 once made, else the support object's
    // standard font; null only before a support object exists.
    CFont* GetUIFont();
    // One image, drawn with the list's indirect call: a null list is the support
    // object's shared list, a zero size the small-icon size.
    BOOL DrawImageListImage(CDC* dc, int index, int x, int y, CImageList* list = nullptr, int cy = 0, int cx = 0);
    // Removes the in-memory font resource and the font made from it.
    void RemoveBrandFont();
};

// The application object (a CHalcyrinApp, defined in control/HalcyrinApp.cpp).
extern CAppState& theApp;

// The wait cursor of a fetch or a load, shown for the guard's life on the
// user-interface thread only (a worker never touches the cursor).
class CLoadWaitCursor {
public:
    CLoadWaitCursor();
    ~CLoadWaitCursor();
    CLoadWaitCursor(const CLoadWaitCursor&) = delete;
    CLoadWaitCursor& operator=(const CLoadWaitCursor&) = delete;

private:
    bool m_bShown;
};
