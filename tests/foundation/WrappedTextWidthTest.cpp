// GetWrappedTextWidth measured with a real font on a memory DC.

#include <gtest/gtest.h>

#include "foundation/ListHelpers.h"
#include "platform/draw/DC.h"

namespace {

// The fixture puts a real font into a memory DC and keeps the font it replaces in old. TearDown
// must select old again before the members go: font is declared after dc, so it is destroyed
// first, and a GDI font should not be deleted while a DC still has it selected.
class WrappedTextWidthDc : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(font.CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Sans Serif"));
        old = dc.SelectObject(&font);
    }
    void TearDown() override { dc.SelectObject(old); }
    int Extent(const CString& s) const { return dc.GetTextExtent(s).cx; }
    CDC dc;
    CFont font;
    CFont* old = nullptr;
};

TEST_F(WrappedTextWidthDc, LastLineOfTheWrappedLabel) {
    const CString label = L"alpha beta gamma";
    const int twoWords = Extent(L"alpha beta");
    ASSERT_GT(twoWords, 20);
    const int lastLine = Extent(L"gamma ");
    ASSERT_GT(lastLine, Extent(L"gamma"));  // the trailing space counts
    // Expected widths come from Extent rather than fixed pixels, so the cases hold whatever font
    // the system maps. The mean is rounded half up: a last line of 41 and a limit of 60 give 50.5,
    // and int(50.5 + 0.5) is 51.
    struct Case {
        const char* what;
        int maxWidth;
        bool mean;
        int expected;
    };
    const Case cases[] = {
        {"fits", Extent(label), false, Extent(label)},
        {"fits, mean", Extent(label) + 10, true, Extent(label)},
        {"wraps after two words", twoWords + 1, false, lastLine},
        {"mean of the last line and the limit", twoWords + 1, true, int((lastLine + twoWords + 1) / 2.0 + 0.5)},
        {"wraps after each word", Extent(L"alpha") + 1, false, lastLine},
        {"no width", 0, false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetWrappedTextWidth(&dc, c.maxWidth, label, c.mean), c.expected) << c.what;
}

TEST_F(WrappedTextWidthDc, OverWideWordIsALineOfItsOwn) {
    // The limit fits "ab cd" but not the long word.
    const int limit = Extent(L"ab cd");
    EXPECT_EQ(GetWrappedTextWidth(&dc, limit, L"ab extraordinarily cd", false), Extent(L"cd "));
    // Ending on the over-wide word measures it as the last line.
    EXPECT_EQ(GetWrappedTextWidth(&dc, limit, L"ab extraordinarily", false), Extent(L"extraordinarily "));
}

TEST_F(WrappedTextWidthDc, AmpersandsAreMeasuredAsTheyStand) {
    const int withPrefix = Extent(L"A&&B&x");
    ASSERT_GT(withPrefix, Extent(L"A&Bx"));
    EXPECT_EQ(GetWrappedTextWidth(&dc, 1000, L"A&&B&x", false), withPrefix);
}

}  // namespace
