// The image button's state and layout fields, and the property button on it.

#include <gtest/gtest.h>

#include "foundation/AppState.h"
#include "rules/MetaDataManager.h"
#include "support/Support.h"
#include "ui/PropertyButton.h"

namespace {

// Checks the flags, check state, images and rectangle of CPropertyButton and its base
// CQuorvelButton by reading their fields, with no window behind the buttons. The buttons take
// their size and the status image list from theApp, so a test that needs a certain DPI calls
// SetDpi before it builds one.
class PropertyButtonTest : public testsupport::AppFixture {};

TEST_F(PropertyButtonTest, AMetaButtonShowsOneImageInEveryStateAtTheScaledSize) {
    CImageList& status = theApp.m_metaDataManager.m_statusImages;
    for (int dpi : {96, 144}) {
        SetDpi(dpi);
        CPropertyButton button(nullptr, 257 | QBS_HAND_CURSOR, 61, &status);
        // 257 is 0x101, QBS_VISIBLE with QBS_PLAIN, and the hand cursor bit 0x8 makes it 0x109.
        EXPECT_EQ(button.m_dwFlags, 0x109u);
        EXPECT_TRUE(button.IsVisible());
        // The hot state is included: CPropertyButton passes 0 as hot image, which leaves that slot
        // on the common image.
        for (int32_t image : button.m_images) EXPECT_EQ(image, 61);
        EXPECT_EQ(button.m_pImageList, &status);
        EXPECT_EQ(button.m_nState, BIS_NORMAL);
        EXPECT_EQ(CRect(button.m_rect), CRect(0, 0, theApp.m_nScaled16, theApp.m_nScaled16)) << dpi;
        EXPECT_EQ(theApp.m_nScaled16, dpi == 96 ? 16 : 24);
    }
    // The plain style bit is always there; a hot image replaces only its state.
    CQuorvelButton plain(nullptr, 0, 5, 9);
    EXPECT_EQ(plain.m_dwFlags, QBS_PLAIN);
    for (int state = 0; state < kButtonImageStates; ++state)
        EXPECT_EQ(plain.m_images[state], state == BIS_HOT ? 9 : 5) << state;
}

TEST_F(PropertyButtonTest, VisibilityAndCheckingChangeOnlyTheirOwnBits) {
    CPropertyButton button(nullptr, 257, 1, nullptr);
    button.SetVisible(false);
    EXPECT_EQ(button.m_dwFlags, QBS_PLAIN);
    EXPECT_FALSE(button.IsVisible());
    button.SetVisible(true);
    EXPECT_EQ(button.m_dwFlags, QBS_PLAIN | QBS_VISIBLE);

    struct Case {
        int32_t from;
        bool check;
        int32_t to;
    };
    // Checking sets bit 0 and unchecking clears it, so 6 becomes 7 and 7 becomes 6 while the hot,
    // pressed or disabled part stays. The pairs 1 to 1 and 0 to 0 show that repeating a request
    // changes nothing.
    const Case cases[] = {{0, true, 1}, {2, true, 3}, {4, true, 5}, {6, true, 7}, {1, true, 1},
                          {1, false, 0}, {3, false, 2}, {5, false, 4}, {7, false, 6}, {0, false, 0}};
    for (const Case& c : cases) {
        button.m_nState = c.from;
        button.SetChecked(c.check);
        EXPECT_EQ(button.m_nState, c.to) << c.from << " " << c.check;
        EXPECT_EQ(button.IsChecked(), c.check) << c.from;
    }
}

TEST_F(PropertyButtonTest, MoveToKeepsTheSizeUnlessATextWidthStretchesIt) {
    SetDpi(144);
    CPropertyButton button(nullptr, 257, 1, nullptr);
    // At 144 DPI the button is 24 wide and high, so the corner 30, 40 gives the far edges 54 and
    // 64. The -1 means no text width.
    button.MoveTo(30, 40, -1);
    EXPECT_EQ(CRect(button.m_rect), CRect(30, 40, 54, 64));
    button.MoveTo(-5, 7, -1);
    EXPECT_EQ(CRect(button.m_rect), CRect(-5, 7, 19, 31));
    EXPECT_EQ(button.MoveTo(10, 0, 50), 10 + 24 + 50);
    // Only the right edge stretches; the height stays at 24.
    EXPECT_EQ(CRect(button.m_rect), CRect(10, 0, 84, 24));
}

TEST_F(PropertyButtonTest, OnlyTheNarrowStatusImagesAreHalfWidth) {
    CImageList other;
    CImageList* status = &theApp.m_metaDataManager.m_statusImages;
    struct Case {
        int32_t image;
        CImageList* list;
        bool half;
    };
    // The cases sit on both sides of each limit: 68 to 79 and 87 to 88 are narrow, 67, 80, 86 and
    // 89 are not. Image 70 is in range but fails with another list or none.
    const Case cases[] = {{67, status, false}, {68, status, true},  {79, status, true},  {80, status, false},
                          {86, status, false}, {87, status, true},  {88, status, true},  {89, status, false},
                          {70, &other, false}, {70, nullptr, false}};
    for (const Case& c : cases) {
        CPropertyButton button(nullptr, 257, c.image, c.list);
        EXPECT_EQ(button.IsHalfWidthImage(), c.half) << c.image;
    }
    CPropertyButton check(nullptr, 257, 70, status);
    // The constructor forces QBS_PLAIN on, so the field is overwritten to get a button without it.
    check.m_dwFlags = QBS_CHECKBOX | QBS_VISIBLE;
    EXPECT_FALSE(check.IsHalfWidthImage());
}

TEST_F(PropertyButtonTest, ACopyKeepsEveryFieldAndClearStateForgetsOnlyWhatTheButtonStandsFor) {
    CPropertyButton button(nullptr, 257, 12, nullptr);
    button.SetToolTipText(L"More about it");
    button.SetLabel(L"Label");
    button.MoveTo(3, 4, -1);
    button.m_nKey = 2;
    auto* marker = reinterpret_cast<CMetaAction*>(&button);  // any non-null marker; never dereferenced
    button.m_pMetaAction = marker;
    button.m_pMetaRule = reinterpret_cast<CMetaRule*>(&button);
    // The second slot is used, so a ClearState that reset only the first would fail here.
    button.m_ownerValues[1] = 4;
    button.m_strLink = L"https://example.invalid/";
    button.m_bOnDescriptionLine = true;

    // The copy is taken before ClearState and holds the same pointers, not copies of what they
    // point to.
    CPropertyButton copy(button);
    EXPECT_EQ(copy.m_strToolTip, L"More about it");
    EXPECT_EQ(copy.m_strLabel, L"Label");
    EXPECT_EQ(CRect(copy.m_rect), CRect(3, 4, 19, 20));
    EXPECT_EQ(copy.m_nKey, 2);
    EXPECT_EQ(copy.m_pMetaAction, marker);
    EXPECT_TRUE(copy.m_bOnDescriptionLine);

    button.ClearState();
    EXPECT_EQ(button.m_pMetaAction, nullptr);
    EXPECT_EQ(button.m_pMetaRule, nullptr);
    EXPECT_EQ(button.m_ownerValues[1], 0);
    EXPECT_TRUE(button.m_strLink.IsEmpty());
    EXPECT_FALSE(button.m_bOnDescriptionLine);
    EXPECT_EQ(button.m_strToolTip, L"More about it");
    EXPECT_EQ(button.m_images[0], 12);
    EXPECT_EQ(CRect(button.m_rect), CRect(3, 4, 19, 20));
}

}  // namespace
