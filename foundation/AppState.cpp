#include "foundation/AppState.h"

#include <cstring>

#include "foundation/TextUtil.h"
#include "foundation/TimeUtil.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Settings.h"

namespace {

int32_t RoundScaled(int n, float scale) {
    const double v = double(n) * double(scale);
    return int32_t(v >= 0 ? v + 0.5 : v - 0.5);
}

}  // namespace

CAppState::CAppState(CMetaDataManager& metaDataManager, CRuleLogic& ruleLogic)
    : m_metaDataManager(metaDataManager), m_ruleLogic(ruleLogic) {
    InitScreenMeasures();
    m_nWindowsVersion = GetWindowsVersionClass();
}

CAppState::~CAppState() = default;

void CAppState::InitScreenMeasures() {
    int dpi = GetSettingInt(L"SCREEN_DPI", 96);
    if (dpi <= 0) dpi = 96;
    m_nScreenDpi = dpi;
    m_fDpiScale = float(dpi) / 96.0f;
    m_nScaled2 = RoundScaled(2, m_fDpiScale);
    m_nScaled5 = RoundScaled(5, m_fDpiScale);
    m_nScaled10 = RoundScaled(10, m_fDpiScale);
    m_nScaled18 = RoundScaled(18, m_fDpiScale);
    m_nScaled16 = RoundScaled(16, m_fDpiScale);
}

void CAppState::SetFixedSwitches() {
    m_bUseSystemColors = 0;
    m_bDrawItemsEnabled = 0;
    m_bRestrictEdits = 0;
    m_bSingleSystemMode = 1;
    m_bHideWirelessTab = 1;
    m_bNonStrictPortCheck = 1;
    m_bMountingReadOnly = 1;
}

void CAppState::ResetState() {
    m_pSupport = nullptr;
    m_pProductSpecSet = nullptr;
    m_pPriceCostCache = nullptr;
    m_pUser = nullptr;
    m_pDeployment = nullptr;
    m_pDoc = nullptr;
    m_pCurrentCtrl = nullptr;
    m_nClientId = 0;
    m_nPriceListId = 0;
    m_nCurrency = 840;
    m_nUnitSystem = 0;
    m_dwOptions = 0;
    m_clrMain = 0xFFFFFF;
    m_clrBack = 0xFEF8F3;
    m_clrHead = 0xB77B00;
    CopyBoundedText(m_szOrgName, 64, L"");
    CopyBoundedText(m_szProductName, 64, L"Halcyrin");
    CopyBoundedText(m_szAddonsName, 64, L"Addon Parts");
    CopyBoundedText(m_szCatalogTabs, 256, L"");
    m_strDataFolder.Empty();
    m_bShowEndOfSale = 0;
    m_pszAppName = L"Halcyrin";
    SetMessageBoxTitle(m_pszAppName);
    m_nWindowsVersion = GetWindowsVersionClass();
    SetFixedSwitches();
    m_bCancelLoad = false;
    WipeServerFields();
    m_uiThread = m_constructionThread;
    m_internet.CloseSession();
    InitScreenMeasures();
}

void CAppState::WipeServerFields() {
    SecureZeroText(m_szCacheUrl);
    SecureZeroText(m_szCacheUser);
    SecureZeroText(m_szCachePassword);
    SecureZeroText(m_szDeployUrl);
    SecureZeroText(m_szDeployUser);
    SecureZeroText(m_szDeployPassword);
}
