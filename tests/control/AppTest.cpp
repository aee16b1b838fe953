/*
 * Checks the application object shared by the tests: its DPI-derived measures, the state its
 * fields start from and the reset that brings them back, and then the recorder that stands in for
 * message boxes. The first tests read the global theApp through AppFixture, so they rely on the
 * fixture handing over a freshly reset object. The recorder tests use no fixture: a recorder
 * catches AfxMessageBox calls while it lives and keeps them until the test takes them.
 */
#include <gtest/gtest-spi.h>

#include "control/HalcyrinApp.h"
#include "platform/base/MessageBox.h"
#include "support/Support.h"

using testsupport::AppFixture;

class AppTest : public AppFixture {};

// The scale is the DPI over 96, so 120 gives 1.25, and a measure is its base size times the scale,
// rounded: at 144, 5 becomes 7.5 and then 8.
TEST_F(AppTest, ScreenMeasuresFollowTheDpi) {
    struct Case { int dpi; float scale; int s2, s5, s10, s16, s18; };
    const Case cases[] = {
        {96, 1.0f, 2, 5, 10, 16, 18},
        {120, 1.25f, 3, 6, 13, 20, 23},  // 2.5, 6.25 and 12.5 round half away from zero
        {144, 1.5f, 3, 8, 15, 24, 27},
    };
    for (const Case& c : cases) {
        SetDpi(c.dpi);
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(theApp.m_nScreenDpi, c.dpi);
        EXPECT_FLOAT_EQ(theApp.m_fDpiScale, c.scale);
        EXPECT_EQ(theApp.m_nScaled2, c.s2);
        EXPECT_EQ(theApp.m_nScaled5, c.s5);
        EXPECT_EQ(theApp.m_nScaled10, c.s10);
        EXPECT_EQ(theApp.m_nScaled16, c.s16);
        EXPECT_EQ(theApp.m_nScaled18, c.s18);
    }
}

TEST_F(AppTest, FieldsStartAtTheirLoadState) {
    EXPECT_EQ(theApp.m_pSupport, nullptr);
    EXPECT_EQ(theApp.m_pProductSpecSet, nullptr);
    EXPECT_EQ(theApp.m_pPriceCostCache, nullptr);
    EXPECT_EQ(theApp.m_pUser, nullptr);
    EXPECT_EQ(theApp.m_pDeployment, nullptr);
    EXPECT_EQ(theApp.m_pDoc, nullptr);
    EXPECT_EQ(theApp.m_pCurrentCtrl, nullptr);
    EXPECT_EQ(theApp.m_nClientId, 0);
    EXPECT_EQ(theApp.m_dwOptions, 0u);
    EXPECT_EQ(theApp.m_nPriceListId, 0);
    EXPECT_EQ(theApp.m_nCurrency, 840);
    EXPECT_EQ(theApp.m_nUnitSystem, 0);
    EXPECT_EQ(theApp.m_bShowEndOfSale, 0);
    EXPECT_EQ(theApp.m_bNonStrictPortCheck, 1);
    EXPECT_FALSE(theApp.m_bCancelLoad.load());
    EXPECT_TRUE(theApp.m_strDataFolder.IsEmpty());
    EXPECT_EQ(theApp.m_pszAppName, L"Halcyrin");
    EXPECT_EQ(theApp.m_nWindowsVersion, 6);  // the platform reports 10.0 build 22000
    EXPECT_EQ(theApp.m_hPrivateFont, nullptr);
    EXPECT_EQ(theApp.m_fontVendor.GetSafeHandle(), nullptr);
    EXPECT_TRUE(theApp.m_arrWizards.empty());
    EXPECT_EQ(theApp.GetUIFont(), nullptr) << "no support object yet";
}

TEST_F(AppTest, FixtureResetsWhatATestChanged) {
    SetClientId(101);
    SetOptions(0x1000);
    SetDpi(120);
    theApp.m_bCancelLoad = true;
    GetHalcyrinApp().LoadBrandFont();
    // Without a loaded font the null check after the reset would prove nothing.
    ASSERT_NE(theApp.m_hPrivateFont, nullptr);
    theApp.m_arrWizards.push_back(nullptr);
    testsupport::ResetApp();
    EXPECT_EQ(theApp.m_hPrivateFont, nullptr);
    EXPECT_EQ(theApp.m_fontVendor.GetSafeHandle(), nullptr);
    EXPECT_TRUE(theApp.m_arrWizards.empty());
    EXPECT_EQ(theApp.m_nClientId, 0);
    EXPECT_EQ(theApp.m_dwOptions, 0u);
    // Back at 10 after 13 at 120 DPI, so the reset restores the derived measures too.
    EXPECT_EQ(theApp.m_nScaled10, 10);
    EXPECT_FALSE(theApp.m_bCancelLoad.load());
}

TEST(MessageBoxRecorderTest, RecordsAndAnswersFromTheScript) {
    testsupport::MessageBoxRecorder boxes;
    boxes.Answer(IDRETRY);
    EXPECT_EQ(AfxMessageBox(L"first", MB_RETRYCANCEL | MB_ICONSTOP, L"Error"), IDRETRY);
    // With the script empty the style's headless answer is given.
    EXPECT_EQ(AfxMessageBox(L"second", MB_RETRYCANCEL), IDCANCEL);
    std::vector<MessageBoxRequest> seen = boxes.Take();
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, L"first");
    EXPECT_EQ(seen[0].caption, L"Error");
    EXPECT_EQ(seen[0].style, MB_RETRYCANCEL | MB_ICONSTOP);
    EXPECT_EQ(seen[1].caption, L"Halcyrin");  // empty caption takes the application title
}

TEST(MessageBoxRecorderTest, ABoxTheTestDidNotTakeFailsIt) {
    // The inner braces end the recorder's life inside the macro, where its complaint must arise to
    // be caught as the expected failure.
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::MessageBoxRecorder boxes;
            AfxMessageBox(L"unexpected");
        },
        "message box not taken by the test");
}
