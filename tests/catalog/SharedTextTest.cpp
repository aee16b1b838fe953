// Texts catalog records share with their copies: every change reaches only the
// holder it is made on.

#include <gtest/gtest.h>

#include <functional>

#include "catalog/SharedText.h"

namespace {

// Checks that copies of a shared text act as separate values although they hold the same text
// until one of them is changed. The first test runs seven kinds of change on a copy of a copy,
// then on the definition, and checks after each that the untouched holders still read the old
// text. The second covers a text without other holders, which is changed in place, and the empty
// text, which is not shared. The last uses the holder where a plain text is expected.
TEST(SharedText, EachChangeStaysOnTheHolderItIsMadeOn) {
    struct Case {
        const char* name;
        std::function<void(CSharedText&)> change;
        const wchar_t* changed;
    };
    const Case cases[] = {
        {"a text", [](CSharedText& t) { t = CString(L"Downlink"); }, L"Downlink"},
        {"a moved text", [](CSharedText& t) { t = CString(L"Down") + L"link"; }, L"Downlink"},
        {"characters", [](CSharedText& t) { t = L"Down"; }, L"Down"},
        {"an appended text", [](CSharedText& t) { t += L" 1"; }, L"Uplink 1"},
        {"an appended character", [](CSharedText& t) { t += L'!'; }, L"Uplink!"},
        {"emptied", [](CSharedText& t) { t.Empty(); }, L""},
        {"an empty text", [](CSharedText& t) { t = CString(); }, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSharedText definition;
        definition = L"Uplink";
        CSharedText first = definition;
        // Copied from first rather than from definition, so that a copy of a copy is shown to
        // share with the original holder too.
        CSharedText second = first;
        ASSERT_TRUE(first.IsSharedWith(definition));
        ASSERT_TRUE(second.IsSharedWith(definition));

        c.change(second);
        EXPECT_EQ(second, CString(c.changed));
        EXPECT_FALSE(second.IsSharedWith(definition));
        EXPECT_EQ(definition, L"Uplink");
        EXPECT_EQ(first, L"Uplink");
        EXPECT_TRUE(first.IsSharedWith(definition));

        // A change of the definition afterwards reaches none of its copies either.
        c.change(definition);
        EXPECT_EQ(first, L"Uplink");
        EXPECT_EQ(definition, CString(c.changed));
    }
}

TEST(SharedText, AnOwnTextIsChangedWhereItStands) {
    CSharedText text;
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(text.GetLength(), 0);
    text = L"Gi1";
    const CString& held = text;
    text = L"Gi1/0/1";
    EXPECT_EQ(held, L"Gi1/0/1");  // as with a plain text, the reference sees the change
    text.Empty();
    EXPECT_TRUE(held.IsEmpty());

    CSharedText empty;
    CSharedText copy = empty;
    EXPECT_FALSE(copy.IsSharedWith(empty));  // nothing is held for an empty text
    EXPECT_EQ(copy, empty);
}

TEST(SharedText, ReadsAsTheTextItHolds) {
    CSharedText text;
    text = L"Port 10";
    // Positions count from zero: the five characters of "Port " take 0 to 4, so the match starts
    // at 5.
    EXPECT_EQ(text.Find(L"10"), 5);
    EXPECT_EQ(text.Left(4), L"Port");
    EXPECT_EQ(text + L" (uplink)", L"Port 10 (uplink)");
    EXPECT_EQ(L"#" + text, L"#Port 10");
    EXPECT_EQ(text.CompareNoCase(L"PORT 10"), 0);
    EXPECT_EQ(FormatString(L"[%s]", text.Get()), L"[Port 10]");
    EXPECT_TRUE(text != L"Port 1");
}

}  // namespace
