// The support object's drawing resources and the application object's
// painters over them: fonts kept per style, the shared image list, the
// deployment's labels of kind 4.

#include <gtest/gtest.h>

#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/QuorvelImage.h"
#include "foundation/Support.h"
#include "platform/draw/ImageList.h"
#include "support/Support.h"

namespace {

using SupportObjectTest = testsupport::AppFixture;

TEST_F(SupportObjectTest, EveryFontStaysValidWhileTheObjectLives) {
    CSupport support;
    CFont* plain = support.GetFont(L"Tahoma", 12, 0, false, false, false);
    ASSERT_NE(plain, nullptr);
    // The raw handle is kept beside the pointer because a CFont that was recreated in place would
    // still compare equal by address; the check after the loop shows that the handle inside is the
    // same one too.
    const HFONT plainHandle = *plain;
    EXPECT_EQ(support.GetFont(L"Tahoma", 12, 0, false, false, false), plain) << "same style, same font";
    CFont* underlined = support.GetFont(L"Tahoma", 12, 0, false, false, true);
    EXPECT_NE(underlined, plain) << "underline alone is another style";
    // Two callers alternating: each one's font is still the one it was given.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(support.GetFont(L"Tahoma", 12, 0, false, false, false), plain);
        EXPECT_EQ(support.GetFont(L"Tahoma", 12, 0, false, false, true), underlined);
    }
    EXPECT_EQ(HFONT(*plain), plainHandle);
    LOGFONT logFont;
    ASSERT_GT(underlined->GetLogFont(&logFont), 0);
    // A negative lfHeight asks for a character height, a positive one for a cell height, so size
    // 12 arrives as -12.
    EXPECT_EQ(logFont.lfHeight, -12);
    EXPECT_EQ(logFont.lfUnderline, 1);
    CFont* turned = support.GetFont(L"Tahoma", 12, 90, true, false, false);
    ASSERT_GT(turned->GetLogFont(&logFont), 0);
    // lfEscapement counts tenths of a degree, so an angle of 90 becomes 900.
    EXPECT_EQ(logFont.lfEscapement, 900);
    EXPECT_EQ(logFont.lfWeight, FW_BOLD);
}

TEST_F(SupportObjectTest, DisplayFontsAndImageListsFollowTheScale) {
    SetDpi(120);
    CSupport support(0);
    LOGFONT logFont;
    ASSERT_GT(support.GetStandardFont()->GetLogFont(&logFont), 0);
    EXPECT_EQ(CString(logFont.lfFaceName), L"Microsoft Sans Serif");
    EXPECT_EQ(logFont.lfHeight, 18) << "a cell height of round(14 x 1.25)";
    ASSERT_GT(support.GetHeaderFont()->GetLogFont(&logFont), 0);
    EXPECT_EQ(CString(logFont.lfFaceName), L"Tahoma");
    // At 120 DPI the scale is 120 / 96 = 1.25, so 12 becomes 15, and the minus sign makes it a
    // character height where the standard font has a cell height.
    EXPECT_EQ(logFont.lfHeight, -15);
    EXPECT_EQ(support.m_imageList.GetImageCount(), 101);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(support.m_imageList, &cx, &cy);
    // 16 x 1.25 = 20, the small icon size at this scale.
    EXPECT_EQ(cx, 20);
    EXPECT_EQ(cy, 20);
    EXPECT_EQ(support.m_lineImageList.GetImageCount(), 0) << "its resource is not among the resources";
}

TEST_F(SupportObjectTest, KindFourIsTheLastUserImageWithTheId) {
    CSupport support;
    CDeployment deployment;
    EXPECT_EQ(support.GetItemLabel(4, 7), L"") << "no deployment yet";
    theApp.m_pDeployment = &deployment;
    // Id 7 is added twice with another id between, so a search that stopped at the first hit would
    // return "first".
    for (auto [id, label] : {std::pair{7, L"first"}, std::pair{8, L"other"}, std::pair{7, L"last"}}) {
        auto* image = new CQuorvelImage();
        image->m_nImageId = id;
        image->m_strLabel = label;
        deployment.m_userImages.Add(image);
    }
    // The entry has the same id 7 as two of the images; kind 1 must find this one and kind 4 the
    // images, while kind 2 finds neither.
    support.m_labelledEntries.Add(new CLabelEntry(7, L"a type"));
    EXPECT_EQ(support.GetItemLabel(4, 7), L"last");
    EXPECT_EQ(support.GetItemLabel(1, 7), L"a type");
    EXPECT_EQ(support.GetItemLabel(4, 9), L"");
    EXPECT_EQ(support.GetItemLabel(2, 7), L"");
    // The application object outlives this test, so its pointer to the local deployment is cleared
    // before that object goes away.
    theApp.m_pDeployment = nullptr;
}

TEST_F(SupportObjectTest, ImagesDrawFromTheSharedListAtTheSmallIconSize) {
    CSupport support;
    theApp.m_pSupport = &support;
    CDC screen;
    ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
    CBitmap surface;
    ASSERT_TRUE(surface.CreateCompatibleBitmap(&screen, 40, 40));
    // The bitmap selected before is put back at the end, because a bitmap cannot be deleted while
    // it is selected into a device context.
    CBitmap* old = screen.SelectObject(&surface);
    screen.FillSolidRect(0, 0, 40, 40, RGB(255, 255, 255));
    EXPECT_TRUE(theApp.DrawImageListImage(&screen, 0, 4, 4));
    // The catalog-product icon covers some of the 16 x 16 at (4, 4) and nothing beyond it.
    int drawn = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool changed = screen.GetPixel(x, y) != RGB(255, 255, 255);
            if (x >= 4 && x < 20 && y >= 4 && y < 20) drawn += changed;
            else outside += changed;
        }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_FALSE(theApp.DrawImageListImage(&screen, 0, 4, 4, &support.m_lineImageList)) << "an empty list draws nothing";
    screen.SelectObject(old);
    EXPECT_EQ(theApp.GetUIFont(), support.GetStandardFont()) << "not the brand edition";
    theApp.m_pSupport = nullptr;
}

}  // namespace
