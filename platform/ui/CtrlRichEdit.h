#pragma once
// The rich edit stand-in ("RichEdit50W", also "RichEdit20W"): text in runs of
// face, size, bold, italic, underline, colour and link, in paragraphs with tab
// stops; RTF and plain stream-in, URL detection, EN_LINK and EN_REQUESTRESIZE,
// scrolling, mouse selection and the clipboard; and CRichEditCtrl over it.
// The RTF reader never makes an object: \object, \pict and \bin data are
// skipped, groups nest at most 64 deep, and reading stops at the text limit.

#include <vector>

#include "platform/ui/AfxWnd.h"
#include "platform/ui/CtrlEdit.h"

// Messages.
constexpr UINT EM_CANPASTE = WM_USER + 50;
constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;
constexpr UINT EM_EXGETSEL = WM_USER + 52;
constexpr UINT EM_EXSETSEL = WM_USER + 55;
constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
constexpr UINT EM_GETOLEINTERFACE = WM_USER + 60;
constexpr UINT EM_GETPARAFORMAT = WM_USER + 61;
constexpr UINT EM_PASTESPECIAL = WM_USER + 64;
constexpr UINT EM_REQUESTRESIZE = WM_USER + 65;
constexpr UINT EM_SETBKGNDCOLOR = WM_USER + 67;
constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
constexpr UINT EM_SETOLECALLBACK = WM_USER + 70;
constexpr UINT EM_SETPARAFORMAT = WM_USER + 71;
constexpr UINT EM_SETTARGETDEVICE = WM_USER + 72;
constexpr UINT EM_STREAMIN = WM_USER + 73;
constexpr UINT EM_GETTEXTRANGE = WM_USER + 75;
constexpr UINT EM_AUTOURLDETECT = WM_USER + 91;
constexpr UINT EM_SETRECT = 0x00B3;
constexpr UINT EM_SETRECTNP = 0x00B4;

// Notifications and the event mask.
constexpr UINT EN_REQUESTRESIZE = 0x0701;
constexpr UINT EN_LINK = 0x070B;
constexpr DWORD ENM_NONE = 0x0;
constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD ENM_REQUESTRESIZE = 0x00040000;
constexpr DWORD ENM_SELCHANGE = 0x00080000;
constexpr DWORD ENM_LINK = 0x04000000;

// Stream formats.
constexpr WPARAM SF_TEXT = 0x0001;
constexpr WPARAM SF_RTF = 0x0002;
constexpr WPARAM SF_UNICODE = 0x0010;
constexpr WPARAM SFF_SELECTION = 0x8000;

// Paragraph format.
constexpr DWORD PFM_TABSTOPS = 0x00000010;
constexpr int MAX_TAB_STOPS = 32;

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;
};
struct TEXTRANGE {
    CHARRANGE chrg;
    LPTSTR lpstrText;
};
using TEXTRANGEW = TEXTRANGE;
using EDITSTREAMCALLBACK = DWORD (*)(DWORD_PTR cookie, BYTE* buffer, LONG count, LONG* done);
struct EDITSTREAM {
    DWORD_PTR dwCookie;
    DWORD dwError;
    EDITSTREAMCALLBACK pfnCallback;
};
struct REQRESIZE {
    NMHDR nmhdr;
    RECT rc;
};
struct ENLINK {
    NMHDR nmhdr;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    CHARRANGE chrg;
};
struct PARAFORMAT {
    UINT cbSize;
    DWORD dwMask;
    WORD wNumbering;
    WORD wEffects;
    LONG dxStartIndent;
    LONG dxRightIndent;
    LONG dxOffset;
    WORD wAlignment;
    SHORT cTabCount;
    LONG rgxTabs[MAX_TAB_STOPS];
};
using PARAFORMAT2 = PARAFORMAT;

// One run of equal formatting, as tests read the control back.
struct RichRun {
    CString text;  // paragraph marks as "\r", line breaks as "\v"
    CString face;
    int sizeTwips = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    COLORREF colour = CLR_DEFAULT;  // CLR_DEFAULT: the automatic colour
    bool link = false;              // a HYPERLINK field's result or a detected URL
};
std::vector<RichRun> GetRichEditRuns(HWND hwnd);
// The tab stops (twips) of the paragraph holding the character.
std::vector<int> GetRichEditTabStops(HWND hwnd, int charIndex);

// The rich edit class is built in: these only report it is there.
BOOL AfxInitRichEdit2();
BOOL AfxInitRichEdit5();
constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;
// "msftedit.dll" (any case) answers a built-in handle; any other name null with ERROR_MOD_NOT_FOUND.
HMODULE LoadLibrary(LPCTSTR name);
BOOL FreeLibrary(HMODULE module);

class CRichEditCtrl : public CWnd {
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    long StreamIn(int format, EDITSTREAM& stream) { return long(SendMessage(EM_STREAMIN, WPARAM(format), reinterpret_cast<LPARAM>(&stream))); }
    void LimitText(long limit = 0) { SendMessage(EM_EXLIMITTEXT, 0, LPARAM(limit)); }
    long GetLimitText() const { return long(SendMessage(EM_GETLIMITTEXT)); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return BOOL(SendMessage(EM_SETREADONLY, WPARAM(readOnly))); }
    void GetRect(LPRECT rect) const { SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
    void SetRect(LPCRECT rect) { SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(rect)); }
    BOOL SetParaFormat(PARAFORMAT& pf) { return BOOL(SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf))); }
    BOOL SetTargetDevice(HDC dc, long lineWidth) { return BOOL(SendMessage(EM_SETTARGETDEVICE, reinterpret_cast<WPARAM>(dc), LPARAM(lineWidth))); }
    DWORD GetEventMask() const { return DWORD(SendMessage(EM_GETEVENTMASK)); }
    DWORD SetEventMask(DWORD mask) { return DWORD(SendMessage(EM_SETEVENTMASK, 0, LPARAM(mask))); }
    void RequestResize() { SendMessage(EM_REQUESTRESIZE); }
    long GetTextRange(int first, int last, CString& text) const;
    void GetSel(CHARRANGE& range) const { SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range)); }
    void SetSel(long start, long end);
    void SetSel(CHARRANGE& range) { SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range)); }
    void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE) { SendMessage(EM_REPLACESEL, WPARAM(canUndo), reinterpret_cast<LPARAM>(text)); }
    COLORREF SetBackgroundColor(BOOL sysColor, COLORREF colour) { return COLORREF(SendMessage(EM_SETBKGNDCOLOR, WPARAM(sysColor), LPARAM(colour))); }
    BOOL CanPaste(UINT format = 0) const { return BOOL(SendMessage(EM_CANPASTE, format)); }
    void PasteSpecial(UINT format) { SendMessage(EM_PASTESPECIAL, format); }
    int GetLineCount() const { return int(SendMessage(EM_GETLINECOUNT)); }
    CPoint GetCharPos(long index) const;
    int CharFromPos(CPoint point) const { return int(SendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&point))); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }
    void Clear() { SendMessage(WM_CLEAR); }
};
