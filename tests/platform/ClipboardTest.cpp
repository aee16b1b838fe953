// The clipboard store and the copy of text to it.

#include <cstring>

#include "WindowTestUtil.h"
#include "foundation/ClipboardShell.h"
#include "platform/ui/Clipboard.h"

namespace {
// Gives each test two top-level windows, so that one can copy while the other holds the clipboard.
// The clipboard is shared state, hence the reset both before and after a test.
class ClipboardTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ResetClipboard();
        ASSERT_TRUE(window.MakeTop(CRect(0, 0, 100, 100), WS_POPUP));
        ASSERT_TRUE(other.MakeTop(CRect(0, 0, 100, 100), WS_POPUP));
    }
    void TearDown() override {
        ResetClipboard();
        WindowFixture::TearDown();
    }
    CLogWnd window, other;
};

std::wstring ReadUnicode() {
    EXPECT_TRUE(OpenClipboard(nullptr));
    const HANDLE h = GetClipboardData(CF_UNICODETEXT);
    // The text is copied out before the clipboard closes, because the handle belongs to the
    // clipboard and not to the caller. Without Unicode text the result is empty.
    std::wstring out = h ? std::wstring(static_cast<const wchar_t*>(GlobalLock(h))) : std::wstring();
    CloseClipboard();
    return out;
}
}  // namespace

TEST_F(ClipboardTest, CopiedTextReadsBackAsUnicodeAndAsWindows1252) {
    ASSERT_TRUE(CopyTextToClipboardImpl(&window, L"\x00E9\x20AC"));
    EXPECT_EQ(ReadUnicode(), L"\x00E9\x20AC");
    EXPECT_EQ(GetClipboardOwner(), window.m_hWnd);
    ASSERT_TRUE(OpenClipboard(other.m_hWnd));
    const HANDLE h = GetClipboardData(CF_TEXT);
    ASSERT_NE(h, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(h));
    // U+00E9 keeps its value as a byte, while the euro sign U+20AC becomes 0x80 in Windows-1252.
    // The third byte is the terminator.
    EXPECT_EQ(bytes[0], 0xE9);
    EXPECT_EQ(bytes[1], 0x80);
    EXPECT_EQ(bytes[2], 0x00);
    CloseClipboard();
}

TEST_F(ClipboardTest, EmptyTextNoWindowOrAHeldClipboardGiveFalse) {
    EXPECT_FALSE(CopyTextToClipboardImpl(&window, L""));
    EXPECT_FALSE(CopyTextToClipboardImpl(nullptr, L"x"));
    // While the other window has the clipboard open, the copy must fail and leave it open for that
    // window.
    ASSERT_TRUE(OpenClipboard(other.m_hWnd));
    EXPECT_FALSE(OpenClipboard(window.m_hWnd));
    EXPECT_FALSE(CopyTextToClipboardImpl(&window, L"x"));
    EXPECT_EQ(GetOpenClipboardWindow(), other.m_hWnd);
    CloseClipboard();
    EXPECT_TRUE(CopyTextToClipboardImpl(&window, L"x"));
    // The copy replaced whatever was there.
    EXPECT_EQ(CountClipboardFormats(), 1);
}

TEST_F(ClipboardTest, NarrowTextGivesUnicodeToo) {
    ASSERT_TRUE(OpenClipboard(window.m_hWnd));
    ASSERT_TRUE(EmptyClipboard());
    // Four bytes hold 'a', the euro byte 0x80, 'z' and the terminator.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(block), "a\x80z", 4);
    GlobalUnlock(block);
    // A successful call passes the block to the clipboard, so it is not freed here. The refused
    // block further down stays with the test, which frees it.
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(ReadUnicode(), L"a\x20ACz");
    // Without an open clipboard nothing is set.
    const HGLOBAL loose = GlobalAlloc(GMEM_MOVEABLE, 2);
    EXPECT_EQ(SetClipboardData(CF_TEXT, loose), nullptr);
    EXPECT_EQ(GlobalFree(loose), nullptr);
}
