#pragma once
// The clipboard: an in-process store with the platform's calls over the
// movable blocks of base/GlobalMem, which a display backend can bridge later. Wide text is held as wchar_t with its NUL;
// CF_TEXT (Windows-1252) and CF_UNICODETEXT are each made from the other.

#include <vector>

#include "platform/base/GlobalMem.h"
#include "platform/base/String.h"
#include "platform/ui/WinUser.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_UNICODETEXT = 13;

// Fails while another window (or no window) holds the clipboard open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Takes the block: the clipboard owns it afterwards. Needs the clipboard open.
HANDLE SetClipboardData(UINT format, HANDLE block);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();
int CountClipboardFormats();

// Wide text over the calls above. Put empties the clipboard and leaves the text
// as CF_UNICODETEXT; false when the clipboard cannot be opened or refuses it.
bool PutClipboardText(HWND owner, const CString& text);
// The clipboard's text; empty when there is none or the clipboard cannot be opened.
CString GetClipboardText(HWND owner);

// Test access: the bytes of a format as the store would give them (empty when
// absent), and a reset to an empty, closed clipboard.
std::vector<uint8_t> GetClipboardBytes(UINT format);
void ResetClipboard();
