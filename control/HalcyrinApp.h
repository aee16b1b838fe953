#pragma once
// The one application object of the module: mirrors of the current control's
// objects and settings, the embedded services, the screen measures and the
// loader coordination.

#include <atomic>
#include <cstdint>

#include "base/String.h"

class CSupport;
class CProductSpecSet;
class CPriceCostCache;
class CUser;
class CDeployment;
class CVoklaDoc;
class CHalcyrinCtrl;

class CHalcyrinApp {
public:
    CHalcyrinApp();
    virtual ~CHalcyrinApp();
    CHalcyrinApp(const CHalcyrinApp&) = delete;
    CHalcyrinApp& operator=(const CHalcyrinApp&) = delete;

    // Reads the screen DPI (the SCREEN_DPI setting) and fixes the scale and the
    // pre-rounded sizes.
    void InitScreenMeasures();
    // Puts every field back to its state at load (tests use it between cases).
    void ResetState();

    // Mirrors of the current control (not owned).
    CSupport* m_pSupport = nullptr;
    CProductSpecSet* m_pProductSpecSet = nullptr;
    CPriceCostCache* m_pPriceCostCache = nullptr;
    CUser* m_pUser = nullptr;
    CDeployment* m_pDeployment = nullptr;
    CVoklaDoc* m_pDoc = nullptr;
    CHalcyrinCtrl* m_pCurrentCtrl = nullptr;

    // Settings of the current control.
    int32_t m_nClientId = 0;
    int32_t m_nPriceListId = 0;
    int32_t m_nCurrency = 840;
    int32_t m_nUnitSystem = 0;
    uint32_t m_dwOptions = 0;
    CString m_strDataFolder;
    uint8_t m_bShowEndOfSale = 0;
    CString m_pszAppName = L"Halcyrin";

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
    uint8_t m_bNonStrictPortCheck = 1;

    // Loader coordination.
    std::atomic<bool> m_bCancelLoad{false};
};

extern CHalcyrinApp theApp;
