/*
 * Holds the process-wide state that other code reads through theApp: it derives the scaled sizes
 * from the DPI, restores the defaults, picks the interface font, draws list images, and copies or
 * zeroes the server fields. The constructor takes the screen measures and the Windows version, and
 * ResetState takes both again. The mirrored pointers are only borrowed, so the font and drawing
 * helpers allow for a null m_pSupport.
 */
#include "foundation/AppState.h"

#include <cstring>

#include "foundation/Support.h"
#include "foundation/TextUtil.h"
#include "foundation/TimeUtil.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Settings.h"
#include "platform/draw/ImageList.h"

namespace {

// Rounds halves away from zero, since the cast cuts toward zero: 7.5 becomes 8 and -7.5 becomes
// -8.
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
    // A zero or negative setting falls back to 96, which keeps the scale positive.
    if (dpi <= 0) dpi = 96;
    m_nScreenDpi = dpi;
    m_fDpiScale = float(dpi) / 96.0f;
    // At 120 DPI the scale is 1.25, so 2 gives 3 (from 2.5), 5 gives 6 (from 6.25) and 18 gives 23
    // (from 22.5).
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
    // The mirrors are dropped, not deleted; the control owns the objects.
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
    // COLORREF order is blue, green, red: here blue 0xB7, green 0x7B, red 0.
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
    // Goes back to the thread that constructed the object, not the one calling ResetState.
    m_uiThread = m_constructionThread;
    m_internet.CloseSession();
    InitScreenMeasures();
    RemoveBrandFont();
    // Drops the pointers only; the entries belong to the catalog store.
    m_arrWizards.clear();
}

void CAppState::RemoveBrandFont() {
    // The font goes before the resource it was made from. The handle is nulled afterwards, so a
    // second call does not remove it again.
    m_fontVendor.DeleteObject();
    if (m_hPrivateFont) RemoveFontMemResourceEx(m_hPrivateFont);
    m_hPrivateFont = nullptr;
}

CFont* CAppState::GetUIFont() {
    if (m_nClientId == 101 && m_fontVendor.GetSafeHandle()) return &m_fontVendor;
    return m_pSupport ? m_pSupport->GetStandardFont() : nullptr;
}

BOOL CAppState::DrawImageListImage(CDC* dc, int index, int x, int y, CImageList* list, int cy, int cx) {
    if (!list) list = m_pSupport ? &m_pSupport->m_imageList : nullptr;
    if (!list || !dc) return FALSE;
    IMAGELISTDRAWPARAMS params{};
    params.cbSize = sizeof(params);
    params.himl = list->GetSafeHandle();
    params.i = index;
    params.hdcDst = dc->GetSafeHdc();
    params.x = x;
    params.y = y;
    // Each zero is replaced on its own. The parameters run cy before cx, so a single size argument
    // sets the height.
    params.cx = cx ? cx : m_nScaled16;
    params.cy = cy ? cy : m_nScaled16;
    params.rgbBk = CLR_NONE;
    params.rgbFg = CLR_DEFAULT;
    params.fStyle = ILD_NORMAL;
    params.dwRop = SRCCOPY;
    params.fState = 0;  // normal state
    return list->DrawIndirect(&params);
}

// Also run by the destructor; a field added to the struct needs a line here and in
// CopyServerFields.
void CServerFields::Wipe() {
    SecureZeroText(szCacheUrl);
    SecureZeroText(szCacheUser);
    SecureZeroText(szCachePassword);
    SecureZeroText(szDeployUrl);
    SecureZeroText(szDeployUser);
    SecureZeroText(szDeployPassword);
}

// The copy is independent: later changes to the members do not reach a worker that uses it.
void CAppState::CopyServerFields(CServerFields& fields) const {
    CopyBoundedText(fields.szCacheUrl, m_szCacheUrl);
    CopyBoundedText(fields.szCacheUser, m_szCacheUser);
    CopyBoundedText(fields.szCachePassword, m_szCachePassword);
    CopyBoundedText(fields.szDeployUrl, m_szDeployUrl);
    CopyBoundedText(fields.szDeployUser, m_szDeployUser);
    CopyBoundedText(fields.szDeployPassword, m_szDeployPassword);
}

void CAppState::WipeServerFields() {
    SecureZeroText(m_szCacheUrl);
    SecureZeroText(m_szCacheUser);
    SecureZeroText(m_szCachePassword);
    SecureZeroText(m_szDeployUrl);
    SecureZeroText(m_szDeployUser);
    SecureZeroText(m_szDeployPassword);
}
