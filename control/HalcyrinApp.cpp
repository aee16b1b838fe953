/*
 * Holds the module's one application object and keeps its shared state in step with the control
 * being served. InitInstance starts with no current control; SetCurrentControl then copies a
 * control's object pointers, settings and server texts into the application. Modal dialogs run
 * between two calls on the control that was current when they opened. ExitInstance removes the
 * font and wipes the server fields before the base class ends the module.
 */
#include "control/HalcyrinApp.h"

#include <cmath>
#include <cwchar>

#include "control/HalcyrinCtrl.h"
#include "foundation/TextUtil.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Resource.h"
#include "platform/ui/AfxDialog.h"

// The base only keeps the references; the objects are constructed right after it.
CHalcyrinApp::CHalcyrinApp() : CAppState(m_metaDataManagerObject, m_ruleLogicObject) {}

CHalcyrinApp::~CHalcyrinApp() = default;

BOOL CHalcyrinApp::InitInstance() {
    // The rest of the setup runs even when this fails; the result is handed back at the end.
    const BOOL result = COleControlModule::InitInstance();
    InitScreenMeasures();
    m_pCurrentCtrl = nullptr;
    m_pLoaderCtrl = nullptr;
    m_bCancelLoad = false;
    SetFixedSwitches();
    if (!result) m_nWindowsVersion = 0;
    return result;
}

int CHalcyrinApp::ExitInstance() {
    RemoveBrandFont();
    WipeServerFields();
    return COleControlModule::ExitInstance();
}

CHalcyrinCtrl* CHalcyrinApp::GetCurrentCtrl() const { return static_cast<CHalcyrinCtrl*>(m_pCurrentCtrl); }

// The object pointers are borrowed, since the control owns what they point to. A null control
// clears the current pointer alone and leaves the other values of the previous control in place.
void CHalcyrinApp::SetCurrentControl(CHalcyrinCtrl* ctrl) {
    m_pCurrentCtrl = ctrl;
    if (!ctrl) return;
    m_pSupport = ctrl->m_pSupport;
    m_pProductSpecSet = ctrl->m_pProductSpecSet;
    m_pPriceCostCache = ctrl->m_pPriceCostCache;
    m_pUser = ctrl->m_pUser;
    m_pDeployment = ctrl->m_pDeployment;
    m_pDoc = ctrl->m_pDoc;
    // The control's own byte: the catalog dialog's check box survives a repaint.
    m_bShowEndOfSale = ctrl->m_bShowEndOfSale;
    m_strDataFolder = ctrl->m_strDataFolder;
    m_nClientId = ctrl->m_nClientId;
    m_nPriceListId = ctrl->m_nPriceListId;
    m_nCurrency = ctrl->m_nCurrency;
    m_nUnitSystem = ctrl->m_nUnitSystem;
    m_dwOptions = ctrl->m_dwOptions;
    m_clrMain = ctrl->m_clrMain;
    m_clrBack = ctrl->m_clrBack;
    m_clrHead = ctrl->m_clrHead;
    const CInitData& data = ctrl->m_initData;
    // These are copies, so a later change in the control's m_initData shows up here only after
    // another call. StartUp therefore calls again after loading and after the logins.
    CopyBoundedText(m_szOrgName, data.szOrgName);
    CopyBoundedText(m_szProductName, data.szProdName);
    CopyBoundedText(m_szAddonsName, data.szAddonsName);
    CopyBoundedText(m_szCacheUrl, data.szCacheUrl);
    CopyBoundedText(m_szCacheUser, data.szCacheLog);
    CopyBoundedText(m_szCachePassword, data.szCachePas);
    CopyBoundedText(m_szDeployUrl, data.szDeployUrl);
    CopyBoundedText(m_szDeployUser, data.szDeployLog);
    CopyBoundedText(m_szDeployPassword, data.szDeployPas);
    CopyBoundedText(m_szCatalogTabs, data.szCatalogTabs);
    // Compares addresses, not texts. Once the name points at this buffer, a new product name
    // arrives through the copy above.
    if (m_pszAppName != m_szProductName) {
        m_pszAppName = m_szProductName;
        SetMessageBoxTitle(m_pszAppName);
    }
}

namespace {
constexpr UINT IDR_BRAND_FONT = 121;
// The family of the embedded font file.
constexpr const wchar_t* kBrandFace = L"Liberation Sans Narrow";
}  // namespace

// Can be called again: the font resource and the font object each have their own check and are
// made only while absent.
void CHalcyrinApp::LoadBrandFont() {
    if (!m_hPrivateFont) {
        if (HRSRC resource = FindResource(nullptr, MAKEINTRESOURCE(IDR_BRAND_FONT), L"BINARY")) {
            DWORD fonts = 0;
            m_hPrivateFont = AddFontMemResourceEx(LockResource(LoadResource(nullptr, resource)),
                                                  SizeofResource(nullptr, resource), nullptr, &fonts);
        }
    }
    // A negative height asks for character height instead of cell height. At a scale of 1.25, 13
    // becomes 16.25 and is rounded to -16.
    if (m_hPrivateFont && !m_fontVendor.GetSafeHandle())
        m_fontVendor.CreateFont(-int(std::lround(13 * m_fDpiScale)), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, kBrandFace);
}

INT_PTR CHalcyrinApp::RunModal(CDialog* dlg) {
    // Taken at entry: the dialog may make another control current.
    CHalcyrinCtrl* ctrl = GetCurrentCtrl();
    if (ctrl) ctrl->PreModalDialog();
    const INT_PTR result = dlg->DoModal();
    if (ctrl) ctrl->PostModalDialog();
    return result;
}

BOOL CHalcyrinApp::PreTranslateMessage(MSG* msg) {
    // The virtual key codes from VK_END to VK_DOWN are consecutive, so one range test covers End,
    // Home and the four arrows.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && msg->wParam >= VK_END && msg->wParam <= VK_DOWN) {
        SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
        return TRUE;
    }
    return FALSE;
}

namespace {
CHalcyrinApp s_app;
}  // namespace

// The same object seen as its CAppState part, for code that does not need the control module.
CAppState& theApp = s_app;

CHalcyrinApp& GetHalcyrinApp() { return s_app; }
