#pragma once
// The clipboard copy and the shell's "open" of the text and list helpers, over
// the window layer's clipboard store and shell launcher.

#include "platform/base/String.h"

class CWnd;

// False for an empty text, no window or a clipboard that cannot be opened;
// otherwise the text with its NUL becomes the clipboard's only (Unicode) text.
bool CopyTextToClipboardImpl(CWnd* window, const CString& text);
// Opens the file or address with "open"; a failure the shell reports shows
// its text, a line feed and the file in a box without owner.
void ShellOpenImpl(const CString& target, const CString& parameters);
// The text of a shell result, empty for results that show nothing.
CString ShellErrorText(int result);
