// The edit control in a dialog, driven by typed keys: the limit, selection,
// the clipboard keys, alignment and margins by ink, passwords, read-only and
// its colours, and the notifications.

#include "WindowTestUtil.h"
#include "platform/base/GlobalMem.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CtrlEdit.h"

namespace {

// Each id matches one entry of the template in SetUp, in the same order. Tests reach the controls
// through Item(), so an id and its template entry must change together.
constexpr int IDC_TEXT = 301, IDC_RIGHTTEXT = 302, IDC_PASSWORD = 303, IDC_READONLY = 304, IDC_MEMO = 305;

class CEditDlg : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    // Both handles stay null until the dialog is asked for the colours of the IDC_READONLY edit.
    // Which of the two gets set tells whether the request came as CTLCOLOR_STATIC or as
    // CTLCOLOR_EDIT.
    HWND askedStatic = nullptr;
    HWND askedEdit = nullptr;
    // Kept as a member because the edit paints with the returned brush after the handler has
    // ended; a local brush would be gone by then.
    CBrush yellow;
    // Empty, so that a Return or Escape reaching the dialog does not run the base handlers, which
    // would close it in the middle of a test.
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
        if (wnd && wnd->m_hWnd == ::GetDlgItem(m_hWnd, IDC_READONLY)) {
            (kind == CTLCOLOR_STATIC ? askedStatic : askedEdit) = wnd->m_hWnd;
            // The brush is made on the first request and reused for the later ones.
            if (!yellow.GetSafeHandle()) yellow.CreateSolidBrush(RGB(255, 255, 0));
            // The brush fills the area around the text, while the background colour fills the
            // character cells. Both must be the same yellow or the text would sit on a differently
            // coloured strip.
            dc->SetBkColor(RGB(255, 255, 0));
            return yellow;
        }
        return CDialog::OnCtlColor(dc, wnd, kind);
    }
};

BEGIN_MESSAGE_MAP(CEditDlg, CDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class CtrlEditTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // An earlier test may have left text behind, and the password test takes an empty
        // clipboard as proof that nothing was copied.
        ResetClipboard();
        DialogTemplate t;
        t.id = 9302;
        t.caption = L"Edits";
        t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT;
        t.cx = 200;
        t.cy = 140;
        t.items = {
            {L"Edit", L"", IDC_TEXT, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 5, 5, 120, 12},
            {L"Edit", L"12", IDC_RIGHTTEXT, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_RIGHT, 0, 5, 20, 120, 12},
            {L"Edit", L"secret", IDC_PASSWORD, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 0, 5, 35, 120, 12},
            {L"Edit", L"fixed", IDC_READONLY, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_READONLY, 0, 5, 50, 120, 12},
            {L"Edit", L"", IDC_MEMO, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL, 0, 5, 65, 60, 40},
        };
        RegisterDialogTemplate(t);
        ASSERT_TRUE(dlg.Create(9302, nullptr));
        // Lets the first paint happen here. The read-only test relies on it, as it looks at the
        // recorded colour request without pumping again.
        PumpMessages();
    }
    void TearDown() override {
        ResetClipboard();
        WindowFixture::TearDown();
    }
    HWND Item(int id) const { return ::GetDlgItem(dlg.m_hWnd, id); }
    // Adds up comparisons as 0 or 1 over the dialog's logged messages. The log keeps growing, so a
    // test clears it just before the input whose notifications it wants to count.
    size_t Count(int id, UINT code) const {
        size_t n = 0;
        for (const TrafficEntry& e : GetTraffic(dlg.m_hWnd)) n += e.message == WM_COMMAND && e.id == UINT(id) && e.code == code;
        return n;
    }
    std::pair<int, int> Sel(int id) const {
        // EM_GETSEL writes both ends through the two pointers, which avoids the 16-bit halves of
        // its return value.
        DWORD a = 0, b = 0;
        ::SendMessage(Item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {int(a), int(b)};
    }
    static CString ClipboardText() {
        const auto bytes = GetClipboardBytes(CF_UNICODETEXT);
        // A missing format or a block too small for one character reads as an empty string, so
        // callers can't tell "no text" from "empty text". Longer data must carry its own
        // terminator.
        if (bytes.size() < sizeof(wchar_t)) return CString();
        return CString(reinterpret_cast<const wchar_t*>(bytes.data()));
    }
    // First and last columns with text ink (pixels darker than the background).
    static std::pair<int, int> Ink(HWND hwnd) {
        const CRect r = GetClientRectOf(hwnd);
        // Stays at -1 for both ends when no dark pixel is found, which is why the alignment test
        // first asserts that the left end is not negative.
        int first = -1, last = -1;
        for (int x = 0; x < r.Width(); ++x)
            for (int y = 0; y < r.Height(); ++y) {
                const COLORREF c = GetWindowPixel(hwnd, x, y);
                // All three channels must be dark, so the yellow background of the read-only edit
                // (255, 255, 0) does not count as ink.
                if (GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
            }
        return {first, last};
    }
    CEditDlg dlg;
};

TEST_F(CtrlEditTest, TypingStopsAtTheLimitWithABeep) {
    ::SetFocus(Item(IDC_TEXT));
    ::SendMessage(Item(IDC_TEXT), EM_LIMITTEXT, 10, 0);
    ClearTraffic(dlg.m_hWnd);
    TypeText(L"abcdefghijkl");
    EXPECT_EQ(GetWindowTextOf(Item(IDC_TEXT)), CString(L"abcdefghij"));
    // Twelve characters against a limit of ten: ten are taken with an EN_CHANGE apiece, and the
    // last two are refused, both with a beep and an EN_MAXTEXT.
    EXPECT_EQ(GetMessageBeepCount(), 2);
    EXPECT_EQ(Count(IDC_TEXT, EN_CHANGE), 10u);
    EXPECT_EQ(Count(IDC_TEXT, EN_MAXTEXT), 2u);
    EXPECT_TRUE(::SendMessage(Item(IDC_TEXT), EM_GETMODIFY, 0, 0));
    // Backspace and Delete, then typing fits again.
    PressKey(VK_BACK);
    PressKey(VK_HOME);
    PressKey(VK_DELETE);
    EXPECT_EQ(GetWindowTextOf(Item(IDC_TEXT)), CString(L"bcdefghi"));
    // Backspace took the "j" and Delete the "a", leaving eight characters with the caret in front.
    // X and Y fill the text up to ten again and Z is refused.
    TypeText(L"XYZ");
    EXPECT_EQ(GetWindowTextOf(Item(IDC_TEXT)), CString(L"XYbcdefghi"));
}

TEST_F(CtrlEditTest, ShiftSelectionAndClipboardKeys) {
    ::SetFocus(Item(IDC_TEXT));
    TypeText(L"hello world");
    PressKey(VK_HOME);
    // The anchor stays at 0 while the caret moves, so the Shift+Left that follows shrinks the
    // selection from 5 to 4 instead of starting a new one.
    for (int i = 0; i < 5; ++i) PressKey(VK_RIGHT, KEYMOD_SHIFT);
    EXPECT_EQ(Sel(IDC_TEXT), std::make_pair(0, 5));
    PressKey(VK_LEFT, KEYMOD_SHIFT);
    EXPECT_EQ(Sel(IDC_TEXT), std::make_pair(0, 4));
    PressKey('C', KEYMOD_CONTROL);
    EXPECT_EQ(ClipboardText(), CString(L"hell"));
    PressKey('A', KEYMOD_CONTROL);
    EXPECT_EQ(Sel(IDC_TEXT), std::make_pair(0, 11));
    PressKey('X', KEYMOD_CONTROL);
    EXPECT_EQ(GetWindowTextOf(Item(IDC_TEXT)), CString());
    EXPECT_EQ(ClipboardText(), CString(L"hello world"));
    PressKey('V', KEYMOD_CONTROL);
    // The first paste leaves the caret behind the inserted text with nothing selected, so the
    // second one appends and does not replace.
    PressKey('V', KEYMOD_CONTROL);
    EXPECT_EQ(GetWindowTextOf(Item(IDC_TEXT)), CString(L"hello worldhello world"));
    // A single line takes pasted text up to its first break.
    ::SendMessage(Item(IDC_TEXT), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    OpenClipboard(dlg.m_hWnd);
    EmptyClipboard();
    const wchar_t two[] = L"one\r\ntwo";
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(two));
    std::memcpy(GlobalLock(block), two, sizeof(two));
    GlobalUnlock(block);
    // Once the clipboard has accepted the block it belongs to the system, so the test does not
    // free it. sizeof(two) above included the terminator that readers of this format need.
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    ::SendMessage(Item(IDC_TEXT), WM_PASTE, 0, 0);
    EXPECT_EQ(GetWindowTextOf(Item(IDC_TEXT)), CString(L"one"));
}

TEST_F(CtrlEditTest, TabSelectsAllAndFocusIsNotified) {
    ::SetFocus(Item(IDC_TEXT));
    ClearTraffic(dlg.m_hWnd);
    PressKey(VK_TAB);
    EXPECT_EQ(::GetFocus(), Item(IDC_RIGHTTEXT));
    // Arriving by Tab selects the whole text, here the two characters of "12".
    EXPECT_EQ(Sel(IDC_RIGHTTEXT), std::make_pair(0, 2));
    EXPECT_EQ(Count(IDC_TEXT, EN_KILLFOCUS), 1u);
    EXPECT_EQ(Count(IDC_RIGHTTEXT, EN_SETFOCUS), 1u);
    EXPECT_EQ(::SendMessage(Item(IDC_TEXT), WM_GETDLGCODE, 0, 0),
              LRESULT(DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS));
}

TEST_F(CtrlEditTest, RightAlignmentAndMarginsMoveTheInk) {
    const int width = GetClientRectOf(Item(IDC_RIGHTTEXT)).Width();
    const auto right = Ink(Item(IDC_RIGHTTEXT));
    ASSERT_GE(right.first, 0);
    EXPECT_GE(right.second, width - 4);
    ::SendMessage(Item(IDC_RIGHTTEXT), EM_SETMARGINS, EC_RIGHTMARGIN, MAKELONG(0, 20));
    // The right margin travels in the high word. The ink should move left by about 20 pixels, and
    // the check accepts a shift of 18 to 20.
    EXPECT_NEAR(Ink(Item(IDC_RIGHTTEXT)).second, right.second - 19, 1);
    ::SendMessage(Item(IDC_READONLY), EM_SETMARGINS, EC_LEFTMARGIN, MAKELONG(15, 0));
    EXPECT_EQ(LOWORD(uintptr_t(::SendMessage(Item(IDC_READONLY), EM_GETMARGINS, 0, 0))), 15);
    EXPECT_GE(Ink(Item(IDC_READONLY)).first, 15);
    EXPECT_LE(Ink(Item(IDC_READONLY)).first, 17);
}

TEST_F(CtrlEditTest, PasswordIsMaskedAndNeverCopied) {
    const int maskedWidth = Ink(Item(IDC_PASSWORD)).second - Ink(Item(IDC_PASSWORD)).first;
    ::SendMessage(Item(IDC_PASSWORD), EM_SETPASSWORDCHAR, 0, 0);
    PumpMessages();
    const int plainWidth = Ink(Item(IDC_PASSWORD)).second - Ink(Item(IDC_PASSWORD)).first;
    // Only the widths are compared: six mask characters must take up a different width from the
    // letters of "secret".
    EXPECT_NE(maskedWidth, plainWidth);
    ::SendMessage(Item(IDC_PASSWORD), EM_SETPASSWORDCHAR, L'*', 0);
    ::SetFocus(Item(IDC_PASSWORD));
    PressKey('A', KEYMOD_CONTROL);
    PressKey('C', KEYMOD_CONTROL);
    PressKey('X', KEYMOD_CONTROL);
    EXPECT_EQ(ClipboardText(), CString());
    // Ctrl+X must not delete either; a cut that removes text without copying it would lose the
    // password.
    EXPECT_EQ(GetWindowTextOf(Item(IDC_PASSWORD)), CString(L"secret"));
}

TEST_F(CtrlEditTest, ReadOnlyAsksForStaticColoursAndRefusesInput) {
    EXPECT_EQ(dlg.askedStatic, Item(IDC_READONLY));
    EXPECT_EQ(dlg.askedEdit, nullptr);
    // Three pixels from the right edge lies well clear of the short, left-aligned text, so the
    // pixel shows the dialog's brush.
    EXPECT_EQ(GetWindowPixel(Item(IDC_READONLY), GetClientRectOf(Item(IDC_READONLY)).Width() - 3, 3), RGB(255, 255, 0));
    ::SetFocus(Item(IDC_READONLY));
    TypeText(L"x");
    PressKey(VK_BACK);
    ::SendMessage(Item(IDC_READONLY), WM_PASTE, 0, 0);
    EXPECT_EQ(GetWindowTextOf(Item(IDC_READONLY)), CString(L"fixed"));
    ::SendMessage(Item(IDC_READONLY), EM_SETREADONLY, FALSE, 0);
    PumpMessages();
    // Without ES_READONLY the same window asks with CTLCOLOR_EDIT, which fills the second handle
    // during the repaint just pumped.
    EXPECT_EQ(dlg.askedEdit, Item(IDC_READONLY));
    PressKey(VK_END);
    TypeText(L"!");
    EXPECT_EQ(GetWindowTextOf(Item(IDC_READONLY)), CString(L"fixed!"));
}

TEST_F(CtrlEditTest, MultilineWrapsAndTakesReturn) {
    ::SetFocus(Item(IDC_MEMO));
    TypeText(L"one");
    PressKey(VK_RETURN);
    TypeText(L"two");
    EXPECT_EQ(GetWindowTextOf(Item(IDC_MEMO)), CString(L"one\r\ntwo"));
    EXPECT_EQ(::SendMessage(Item(IDC_MEMO), EM_GETLINECOUNT, 0, 0), 2);
    // A long run of words wraps at the width.
    ::SendMessage(Item(IDC_MEMO), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"aa bb cc dd ee ff gg hh ii jj kk ll mm nn"));
    // This text holds no line break, so a count above two can come only from wrapping at the
    // narrow width.
    EXPECT_GT(::SendMessage(Item(IDC_MEMO), EM_GETLINECOUNT, 0, 0), 2);
    // Setting text selects nothing and clears the modify flag.
    EXPECT_EQ(Sel(IDC_MEMO), std::make_pair(0, 0));
    EXPECT_FALSE(::SendMessage(Item(IDC_MEMO), EM_GETMODIFY, 0, 0));
}

TEST_F(CtrlEditTest, ReplaceSelAndBadRangesStayInBounds) {
    CEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(IDC_TEXT, &dlg));
    edit.SetWindowText(L"abc");
    edit.SetSel(1, 2);
    edit.ReplaceSel(L"XYZ");
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(L"aXYZc"));
    // Both ends are out of range for the five characters of "aXYZc" and get clamped to 0 and 5.
    // The pair (0, -1) further down is the usual way to select everything.
    edit.SetSel(-5, 99);
    int a = 0, b = 0;
    edit.GetSel(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 5);
    edit.SetSel(0, -1);
    edit.Clear();
    edit.GetWindowText(text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(edit.SendMessage(EM_LINELENGTH, 99), 0);
    // The window belongs to the dialog and outlives this local object, so it must be detached
    // before the object goes out of scope.
    edit.UnsubclassWindow();
}

}  // namespace
