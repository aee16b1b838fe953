#pragma once
// The control: its properties, the objects it owns, its start-up from the
// container's properties and the initialization data. Its window comes later;
// the other subsystems reach it through ICurrentControl
// (foundation/CurrentControl.h).

#include <cstdint>
#include <deque>
#include <mutex>

#include "foundation/CurrentControl.h"
#include "platform/base/Owned.h"
#include "platform/com/OleControl.h"

class CEquipment;
class CSite;
class CSupport;
class CDeployment;
class CUser;
class CProductSpecSet;
class CPriceCostCache;
class CVoklaDoc;

// Option bits of m_dwOptions that the control and its host act on.
constexpr uint32_t OPT_METRIC = 0x1;
constexpr uint32_t OPT_PRICES_HIDDEN = 0x8;
constexpr uint32_t OPT_LOGIN_CACHE = 0x80;
constexpr uint32_t OPT_LOGIN_DEPLOY = 0x100;
constexpr uint32_t OPT_DEPLOY_FLAG = 0x400;
constexpr uint32_t OPT_ADDONS = 0x1000;
constexpr uint32_t OPT_VELK_ROI = 0x2000;  // the Velk ROI export format
constexpr uint32_t OPT_NO_META_RULES = 0x8000;
constexpr uint32_t OPT_BETA_SERVERS = 0x20000;

// The initialization data; capacities count the terminator.
struct CInitData {
    wchar_t szOrgName[64];
    wchar_t szProdName[64];
    wchar_t szAddonsName[64];
    wchar_t szWizardName[64];
    wchar_t szCatalogTabs[256];
    wchar_t szCacheUrl[256];
    wchar_t szCacheLog[64];
    wchar_t szCachePas[64];
    wchar_t szDeployUrl[256];
    wchar_t szDeployLog[64];
    wchar_t szDeployPas[64];

    CInitData() { Reset(); }
    ~CInitData() { Wipe(); }
    // The defaults, every credential zeroed.
    void Reset();
    void Wipe();
};

COLORREF ParseColorText(const CString& text, COLORREF defaultColor);
int HexDigitValue(wchar_t c);

class CHalcyrinCtrl : public COleControl, public ICurrentControl {
public:
    CHalcyrinCtrl();
    ~CHalcyrinCtrl() override;
    static CHalcyrinCtrl* CreateObject() { return new CHalcyrinCtrl(); }

    void DoPropExchange(CPropExchange* px) override;
    void OnResetState() override;
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // Opens the session, reads the initialization data and makes the six
    // objects. Stops early (no objects) only when the session cannot be opened.
    void StartUp();
    void LoadInitializationData();

    // Texts of the loading kept for the window or the host, in order.
    void QueueLoaderMessage(const CString& text);
    std::deque<CString> TakeLoaderMessages();

    // ---- document: the current site ----
    // Makes the site's design set the current design (none deselects). Only
    // remembers the site until the control's views exist.
    void SetCurrentSite(CSite* site) override;
    CSite* m_pCurrentSite = nullptr;
    // Refills the product list, selecting the equipment; nothing until the list exists.
    void FillProductList(CEquipment* select, bool keepScroll) { (void)select, (void)keepScroll; }
    // ---- end document ----

    // ---- pipeline: what the rule pipeline reaches ----
    // Redraws the views after a change with the commit flags; nothing until the views exist.
    void RefreshViews(uint32_t flags) override;
    CPluginCombo& GetPluginCombo() override { return m_pluginCombo; }
    CPluginCombo m_pluginCombo;
    // ---- end pipeline ----

    // The application object's RunModal, for the floors below the control.
    INT_PTR RunModal(CDialog* dlg) override;

    // Owned objects, mirrored by the application object while the control is
    // current; freed together with the mirrors in DeleteOwnedObjects.
    COwnedPtr<CSupport> m_pSupport;
    COwnedPtr<CDeployment> m_pDeployment;
    COwnedPtr<CUser> m_pUser;
    COwnedPtr<CProductSpecSet> m_pProductSpecSet;
    COwnedPtr<CPriceCostCache> m_pPriceCostCache;
    COwnedPtr<CVoklaDoc> m_pDoc;

    // Properties and settings.
    int32_t m_nClientId = 0;
    int32_t m_nPriceListId = 0;
    int32_t m_nCurrency = 0;
    int32_t m_nUnitSystem = 0;
    uint32_t m_dwOptions = 0;
    COLORREF m_clrMain = 0, m_clrBack = 0, m_clrHead = 0, m_clrRow1 = 0, m_clrRow2 = 0;
    CInitData m_initData;
    uint8_t m_bShowEndOfSale = 0;  // the catalog dialog sets it
    CString m_strDataFolder;
    bool m_bInitDataLoaded = false;
    bool m_bStartupComplete = false;
    bool m_bModified = false;
    int32_t m_nPendingProductId = 0;
    int32_t m_nPendingModelVersion = 0;
    CString m_strPendingConfig;
    CString m_strCatalogSearch;
    int32_t m_nCatalogTab = 0;
    CString m_strFileName;

private:
    void DeleteOwnedObjects();
    // The login dialog for one server's pair; false when it was cancelled.
    bool AskLogin(int mode, wchar_t (&user)[64], wchar_t (&password)[64]);

    std::mutex m_messageLock;
    std::deque<CString> m_loaderMessages;
};
