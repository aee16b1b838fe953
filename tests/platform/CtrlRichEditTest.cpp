// The rich edit: small RTF documents read back as text and runs (formatting,
// colour table, \u with \uc, HYPERLINK fields, detected URLs), the safe reader
// (deep nesting, \object and \bin, unbalanced braces, input cut short, the text
// limit), EN_LINK on a click, EN_REQUESTRESIZE, paste, copy, scrolling and the
// library-loading answers.

#include "WindowTestUtil.h"
#include "platform/net/WinInet.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CtrlRichEdit.h"

namespace {

// Feeds documents to a rich edit control and checks what it made of them. Stream wraps a string in
// a Source, and the control pulls it through Feed in small pieces. The result is then read back as
// window text, as a raw text range or as runs with their formatting. Notifications go the other
// way, to a parent window that keeps copies of the link and resize data for the tests to inspect.
// The fixture resets the clipboard before and after each test, because it outlives the windows.
struct Source {
    std::string data;
    size_t pos = 0;
    size_t chunk = 7;  // small pieces cross every token boundary
};

DWORD Feed(DWORD_PTR cookie, BYTE* buffer, LONG count, LONG* done) {
    auto* s = reinterpret_cast<Source*>(cookie);
    // The smallest of the buffer size, the piece size and what is left: 18 bytes arrive as 7, 7, 4
    // and then 0, and 0 bytes tells the control that the input has ended.
    const size_t n = std::min({size_t(count), s->chunk, s->data.size() - s->pos});
    std::memcpy(buffer, s->data.data() + s->pos, n);
    s->pos += n;
    *done = LONG(n);
    // Zero means no error; another value would make the control stop reading.
    return 0;
}

// Stores link and resize notifications by value, because the structures behind lParam belong to
// the sender and need not outlive the call. Both are marked as handled; the rest go on to the base
// class.
class CEditParent : public CLogWnd {
public:
    std::vector<ENLINK> links;
    std::vector<RECT> resizes;
    // Handed back as the result of EN_LINK; zero lets the control go on with its own handling of
    // the mouse message.
    LRESULT linkAnswer = 0;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->code == EN_LINK) {
            links.push_back(*reinterpret_cast<const ENLINK*>(lParam));
            *pResult = linkAnswer;
            return TRUE;
        }
        if (hdr->code == EN_REQUESTRESIZE) {
            resizes.push_back(reinterpret_cast<const REQRESIZE*>(lParam)->rc);
            return TRUE;
        }
        return CLogWnd::OnNotify(wParam, lParam, pResult);
    }
};

class CtrlRichEditTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ResetClipboard();
        ASSERT_TRUE(top.MakeTop(CRect(0, 0, 500, 400), WS_POPUP | WS_VISIBLE));
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL | WS_HSCROLL, CRect(10, 10, 410, 210), &top, 3470));
    }
    void TearDown() override {
        edit.DestroyWindow();
        top.DestroyWindow();
        ResetClipboard();
        WindowFixture::TearDown();
    }
    // Replaces the whole content. The Source can live on the stack because StreamIn calls Feed
    // only until it returns.
    long Stream(const std::string& rtf, int format = int(SF_RTF)) {
        Source src{rtf};
        EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&src), 0, Feed};
        return edit.StreamIn(format, es);
    }
    std::wstring Text() { return GetWindowTextOf(edit.m_hWnd).GetString(); }
    std::wstring RawText() {
        CString t;
        edit.GetTextRange(0, -1, t);
        return t.GetString();
    }
    CEditParent top;
    CRichEditCtrl edit;
};

TEST_F(CtrlRichEditTest, FormattingAndColourTable) {
    // A space after a control word only ends the word, so in "\b0  \i" the second space is text.
    // \fs counts half points: \fs20 is 10 points or 200 twips, \fs28 is 280. The colour table
    // starts with an empty entry, which makes \cf1 the red one.
    Stream("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}{\\f1\\fswiss Arial;}}"
           "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}"
           "\\f0\\fs20 Plain \\b bold\\b0  \\i\\ul it\\ulnone\\i0  \\cf1 red\\cf0\\par\\pard\\f1\\fs28\\cf2 Next\\line L\\tab T}");
    EXPECT_EQ(Text(), std::wstring(L"Plain bold it red\r\nNext\r\nL\tT"));
    const auto runs = GetRichEditRuns(edit.m_hWnd);
    ASSERT_GE(runs.size(), 6u);
    EXPECT_EQ(runs[0].text, CString(L"Plain "));
    EXPECT_EQ(runs[0].face, CString(L"Tahoma"));
    EXPECT_EQ(runs[0].sizeTwips, 200);
    EXPECT_FALSE(runs[0].bold);
    EXPECT_EQ(runs[1].text, CString(L"bold"));
    EXPECT_TRUE(runs[1].bold);
    // Run 2 is the plain space between "bold" and "it", and run 4 the one before "red", hence the
    // odd indexes.
    EXPECT_EQ(runs[3].text, CString(L"it"));
    EXPECT_TRUE(runs[3].italic && runs[3].underline);
    EXPECT_EQ(runs[5].text, CString(L"red"));
    EXPECT_EQ(runs[5].colour, RGB(255, 0, 0));
    const RichRun& last = runs.back();
    // In a run \line stays a vertical tab within the paragraph, while the window text above shows
    // it as \r\n.
    EXPECT_EQ(last.text, CString(L"Next\vL\tT"));
    EXPECT_EQ(last.face, CString(L"Arial"));
    EXPECT_EQ(last.sizeTwips, 280);
    EXPECT_EQ(last.colour, RGB(0, 0, 128));
    EXPECT_EQ(edit.GetLineCount(), 3);
}

TEST_F(CtrlRichEditTest, UnicodeEscapesCodePagesAndSymbols) {
    // \u skips \uc fallback characters (a hex escape counts as one); a surrogate pair makes one character.
    Stream("{\\rtf1\\ansi\\uc1 caf\\u233?\\uc2  x\\u8364\\'80?y\\'e9 \\uc1 \\u-10179?\\u-8704?\\~\\{\\}\\\\}");
    EXPECT_EQ(RawText(), std::wstring(L"caf\u00e9 x\u20acy\u00e9 \U0001F600\u00a0{}\\"));
    // Code page 65001 is UTF-8. With pieces of 7 bytes the first two-byte letter is split: its
    // bytes are at offsets 27 and 28, and a new piece starts at 28. The reader has to keep the
    // first byte until the second arrives.
    Stream("{\\rtf1\\ansi\\ansicpg65001 gr\xc3\xbc\xc3\x9f}");
    EXPECT_EQ(RawText(), std::wstring(L"gr\u00fc\u00df"));
    Stream("caf\xe9\r\nplain", int(SF_TEXT));
    EXPECT_EQ(Text(), std::wstring(L"caf\u00e9\r\nplain"));
    // Not RTF at all: read as plain text.
    Stream("no {\\rtf here", int(SF_RTF));
    EXPECT_EQ(Text(), std::wstring(L"no {\\rtf here"));
}

TEST_F(CtrlRichEditTest, HyperlinkFieldAndDetectedUrls) {
    Stream("{\\rtf1 See {\\field{\\*\\fldinst{HYPERLINK \"http://example.com/doc.pdf\"}}{\\fldrslt{\\ul Product sheet}}} now.}");
    EXPECT_EQ(RawText(), std::wstring(L"See Product sheet now."));
    auto runs = GetRichEditRuns(edit.m_hWnd);
    // Text before, link, text after: the field's instruction with the address makes no run and
    // does not show in the text.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[1].link);
    EXPECT_EQ(runs[1].text, CString(L"Product sheet"));
    EXPECT_FALSE(runs[0].link || runs[2].link);
    // A field of another kind shows its result as plain text.
    Stream("{\\rtf1 {\\field{\\*\\fldinst{PAGE}}{\\fldrslt 3}}}");
    runs = GetRichEditRuns(edit.m_hWnd);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].link);

    SendMessage(edit.m_hWnd, EM_AUTOURLDETECT, TRUE, 0);
    edit.SetWindowText(L"Go to www.example.com/a, or mailto:x@y.z. Or https://h/p?q=1 and notaurl.com (ftp://f/x) file:c/d");
    std::vector<CString> links;
    for (const RichRun& r : GetRichEditRuns(edit.m_hWnd))
        if (r.link) links.push_back(r.text);
    EXPECT_EQ(links, (std::vector<CString>{L"www.example.com/a", L"mailto:x@y.z", L"https://h/p?q=1", L"ftp://f/x", L"file:c/d"}));
    // Switching detection off also takes the link mark from text that is already there.
    SendMessage(edit.m_hWnd, EM_AUTOURLDETECT, FALSE, 0);
    for (const RichRun& r : GetRichEditRuns(edit.m_hWnd)) EXPECT_FALSE(r.link);
}

TEST_F(CtrlRichEditTest, ReaderStaysSafeOnHostileInput) {
    // One document and the raw text it must leave. In the \bin6 row the six bytes after the space,
    // "}}{{\x", are data; the next brace closes the picture, and Y is text again. The \bin999999
    // row promises more bytes than exist, so the input ends inside the data.
    struct Case {
        std::string rtf;
        const wchar_t* text;
    } cases[] = {
        // Groups nested past 64 are skipped, without recursion.
        {"{\\rtf1 A" + std::string(70, '{') + "deep" + std::string(70, '}') + " B}", L"A B"},
        {"{\\rtf1 A" + std::string(100000, '{') + "x" + std::string(100000, '}') + " B}", L"A B"},
        // 64 groups deep is read (the document's own group is the first), one more is not.
        {"{\\rtf1 A" + std::string(63, '{') + "ok" + std::string(63, '}') + "}", L"Aok"},
        {"{\\rtf1 A" + std::string(64, '{') + "no" + std::string(64, '}') + "}", L"A"},
        // Objects and pictures make nothing; \bin data is passed over, braces in it too.
        {"{\\rtf1 Before{\\object\\objemb{\\*\\objdata 01050000}{\\result{\\pict\\wmetafile8 0100}}} After}", L"Before After"},
        {std::string("{\\rtf1 X{\\pict\\bin6 }}{{\\x}Y}"), L"XY"},
        {"{\\rtf1 A{\\pict\\bin999999 xy", L"A"},
        {"{\\rtf1 A\\bin3 {}}B}", L"AB"},
        // Unbalanced braces and input cut short.
        {"{\\rtf1 A}}} B{", L"A B"},
        {"{\\rtf1\\ansi Hello \\b wor", L"Hello wor"},
        {"{\\rtf1 Hi\\'e", L"Hi"},
        {"{\\rtf1 Hi\\", L"Hi"},
        {"{\\rtf1 Hi\\u", L"Hi"},
        // Unknown destinations after \* are skipped, other unknown words ignored.
        {"{\\rtf1 {\\*\\unknowndest secret}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}\\unknownword shown}", L"shown"},
    };
    // The same control takes all cases in turn, so a broken document must leave nothing behind
    // that upsets the next one.
    for (const Case& c : cases) {
        Stream(c.rtf);
        // The label is cut to 60 bytes because one case is over 200,000 long.
        EXPECT_EQ(RawText(), std::wstring(c.text)) << c.rtf.substr(0, 60);
    }
    // The text limit stops the reader.
    edit.LimitText(5);
    // The limit counts across runs: three plain letters and two bold ones make 5. It is set after
    // the table so that it can't shorten those cases.
    Stream("{\\rtf1 abc\\b defgh}");
    EXPECT_EQ(RawText(), std::wstring(L"abcde"));
    EXPECT_EQ(edit.GetLimitText(), 5);
}

TEST_F(CtrlRichEditTest, ClickOnLinkSendsEnLinkWithItsRange) {
    // Adds to the mask, so that events already asked for stay on.
    edit.SetEventMask(edit.GetEventMask() | ENM_LINK);
    SendMessage(edit.m_hWnd, EM_AUTOURLDETECT, TRUE, 0);
    edit.SetWindowText(L"Open http://example.com today");
    // The address starts at 5, so 8 is the "p" of "http"; halfway to the next character and 4
    // pixels down is well inside the link.
    const CPoint start = edit.GetCharPos(8), next = edit.GetCharPos(9);
    const CPoint at((start.x + next.x) / 2, start.y + 4);
    Click(edit.m_hWnd, at);
    // At least two, as other mouse messages over the link may be reported besides press and
    // release.
    ASSERT_GE(top.links.size(), 2u);
    std::vector<UINT> msgs;
    for (const ENLINK& l : top.links) msgs.push_back(l.msg);
    EXPECT_NE(std::find(msgs.begin(), msgs.end(), WM_LBUTTONDOWN), msgs.end());
    EXPECT_NE(std::find(msgs.begin(), msgs.end(), WM_LBUTTONUP), msgs.end());
    const ENLINK& up = *std::find_if(top.links.begin(), top.links.end(), [](const ENLINK& l) { return l.msg == WM_LBUTTONUP; });
    EXPECT_EQ(up.nmhdr.idFrom, 3470u);
    CString linkText;
    // The range is checked by reading it back: 18 characters from 5, so 5 to 23.
    edit.GetTextRange(up.chrg.cpMin, up.chrg.cpMax, linkText);
    EXPECT_EQ(linkText, CString(L"http://example.com"));
    // Elsewhere, or without ENM_LINK, no notification.
    top.links.clear();
    // First a click on the plain word "Open", then one in the empty area below the text.
    Click(edit.m_hWnd, edit.GetCharPos(1) + CPoint(2, 4));
    Click(edit.m_hWnd, CPoint(300, 150));
    EXPECT_TRUE(top.links.empty());
    // The same point that gave notifications before must now be silent, so the mask alone decides.
    edit.SetEventMask(0);
    Click(edit.m_hWnd, at);
    EXPECT_TRUE(top.links.empty());
}

TEST_F(CtrlRichEditTest, RequestResizeGivesTheContentSize) {
    CRect fr;
    edit.GetRect(&fr);
    fr.left += 5;
    fr.top += 5;
    fr.right -= 5;
    // Moves three edges in by 5 and leaves the bottom alone; the control must take the rectangle
    // over unchanged.
    edit.SetRect(&fr);
    CRect now;
    edit.GetRect(&now);
    EXPECT_EQ(now, fr);
    edit.RequestResize();
    EXPECT_TRUE(top.resizes.empty());  // not asked for
    edit.SetEventMask(ENM_REQUESTRESIZE);
    edit.SetWindowText(L"one line");
    edit.RequestResize();
    Stream("{\\rtf1 one\\par two\\par three}");
    edit.RequestResize();
    // A long paragraph wraps at the width.
    edit.SetWindowText(CString(L'w', 1) + CString(std::wstring(400, L'x').c_str()) + L" end");
    // The third request, so its size lands at index 2. The first word has 401 letters and is wider
    // than the rectangle, so it has to break inside the word.
    edit.RequestResize();
    ASSERT_EQ(top.resizes.size(), 3u);
    const CRect one(top.resizes[0]), three(top.resizes[1]), wrapped(top.resizes[2]);
    EXPECT_EQ(one.left, fr.left);
    EXPECT_EQ(one.top, fr.top);
    // The reported width is that of the formatting rectangle, not of the short text.
    EXPECT_EQ(one.right, fr.right);
    // Rules out a zero height, with which the comparison of three lines to one would pass for
    // nothing.
    EXPECT_GT(one.Height(), 8);
    EXPECT_EQ(three.Height(), 3 * one.Height());
    EXPECT_GT(wrapped.Height(), one.Height());
}

TEST_F(CtrlRichEditTest, PasteCopyAndReadOnly) {
    // Puts text on the clipboard as another program would. The ASSERT inside leaves only the
    // lambda, not the test.
    auto put = [](const wchar_t* text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(block), text, bytes);
        GlobalUnlock(block);
        // From here the clipboard owns the block, so it is not freed here.
        SetClipboardData(CF_UNICODETEXT, block);
        CloseClipboard();
    };
    edit.SetWindowText(L"Hello world");
    put(L"pasted ");
    edit.SetReadOnly(TRUE);
    // With the caret at 0, a paste that got through would show as "pasted Hello world".
    edit.SetSel(0, 0);
    edit.Paste();
    edit.PasteSpecial(CF_TEXT);
    EXPECT_EQ(Text(), std::wstring(L"Hello world"));
    // The clipboard does hold text; read-only alone makes the answer false.
    EXPECT_FALSE(edit.CanPaste());
    edit.SetReadOnly(FALSE);
    // Position 6 is right before "world", which is why the pasted text brings its own trailing
    // space.
    edit.SetSel(6, 6);
    edit.Paste();
    EXPECT_EQ(Text(), std::wstring(L"Hello pasted world"));
    // Ctrl+C copies the selection; read-only does not stop copying.
    edit.SetReadOnly(TRUE);
    // The key press below needs the focus to reach the control.
    edit.SetFocus();
    edit.SetSel(0, 5);
    PressKey('C', KEYMOD_CONTROL);
    const auto bytes = GetClipboardBytes(CF_UNICODETEXT);
    // Five letters and the terminator: the next line reads up to that terminator, so it must be
    // there.
    ASSERT_GE(bytes.size(), 6 * sizeof(wchar_t));
    EXPECT_EQ(CString(reinterpret_cast<const wchar_t*>(bytes.data())), CString(L"Hello"));
    // Mouse selection by drag.
    const CPoint a = edit.GetCharPos(0) + CPoint(1, 4), b = edit.GetCharPos(5) + CPoint(0, 4);
    // Goes from just inside the first letter to the left edge of character 5, which makes the
    // range 0 to 5 with the end left out.
    Drag(edit.m_hWnd, a, b);
    CHARRANGE sel{};
    edit.GetSel(sel);
    EXPECT_EQ(sel.cpMin, 0);
    EXPECT_EQ(sel.cpMax, 5);
}

TEST_F(CtrlRichEditTest, ViewerSettingsScrollingAndLoading) {
    EXPECT_TRUE(AfxInitRichEdit2());
    EXPECT_TRUE(AfxInitRichEdit5());
    const HMODULE module = LoadLibrary(L"msftedit.dll");
    EXPECT_NE(module, nullptr);
    // The library name is matched without regard to case.
    EXPECT_NE(LoadLibrary(L"MSFTEDIT.DLL"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    // Cleared first, so that the error read below can only come from the failed load.
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(L"riched32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // 0x1234 points to no object, so this works only as long as the control stores or ignores the
    // pointer without calling through it.
    EXPECT_TRUE(SendMessage(edit.m_hWnd, EM_SETOLECALLBACK, 0, 0x1234));

    PARAFORMAT pf{};
    pf.cbSize = sizeof(pf);
    // The mask limits the change to the tab stops; the other fields of the structure are ignored.
    pf.dwMask = PFM_TABSTOPS;
    pf.cTabCount = MAX_TAB_STOPS;
    // 720 twips are half an inch, so the 32 stops run from 720 to 32 * 720 = 23040.
    for (int i = 0; i < MAX_TAB_STOPS; ++i) pf.rgxTabs[i] = 720 * (i + 1);
    edit.SetParaFormat(pf);
    // No device and width 0 make the text wrap at the window's width.
    edit.SetTargetDevice(nullptr, 0);
    Stream("{\\rtf1 a\\tab b\\par c}");
    // The stops were set before the document was loaded and must survive the load.
    const auto tabs = GetRichEditTabStops(edit.m_hWnd, 0);
    ASSERT_EQ(tabs.size(), size_t(MAX_TAB_STOPS));
    EXPECT_EQ(tabs.front(), 720);
    EXPECT_EQ(tabs.back(), 23040);
    // The tab moves "b" to the first stop (0.5 inch).
    EXPECT_EQ(edit.GetCharPos(2).x - edit.GetCharPos(0).x, 48);

    std::string many = "{\\rtf1 ";
    // Sixty paragraphs are far too high for the 200 pixel window, so there is something to scroll.
    for (int i = 0; i < 60; ++i) many += "line\\par ";
    Stream(many + "}");
    EXPECT_TRUE(edit.GetStyle() & WS_VSCROLL);
    // The control was created with both scroll bar styles and takes this one off itself.
    EXPECT_FALSE(edit.GetStyle() & WS_HSCROLL);  // wrapping: nothing to scroll sideways
    const int y0 = edit.GetCharPos(0).y;
    // A negative delta turns the wheel towards the user: the view moves down, and the first
    // character moves up from y0.
    Wheel(edit.m_hWnd, CPoint(50, 50), -WHEEL_DELTA);
    EXPECT_LT(edit.GetCharPos(0).y, y0);
    EXPECT_GT(edit.GetScrollPos(SB_VERT), 0);
}

}  // namespace
