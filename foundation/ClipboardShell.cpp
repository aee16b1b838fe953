/*
 * Puts text on the clipboard for a window and opens files or addresses through the shell. A shell
 * launch returns a number in the form of a handle, which is looked up as an error text; an empty
 * text means nothing is shown.
 */
#include "foundation/ClipboardShell.h"


#include "platform/base/MessageBox.h"
#include "platform/ui/AfxWnd.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Shell.h"

bool CopyTextToClipboardImpl(CWnd* window, const CString& text) {
    // The window must already have a handle, since that is what the clipboard store is given.
    if (text.IsEmpty() || !window || !window->m_hWnd) return false;
    return PutClipboardText(window->m_hWnd, text);
}

CString ShellErrorText(int result) {
    switch (result) {
    case 0: return L"The operating system is out of memory or resources.";
    case 2: return L"The specified file was not found.";
    case 3: return L"The specified path was not found.";
    case 5: return L"The operating system denied access to the specified file.";
    case 8: return L"There was not enough memory to complete the operation.";
    case 11: return L"The .exe file is invalid (non-Win32.exe or error in .exe image).";
    case 26: return L"A sharing violation occurred.";
    case 27: return L"The file name association is incomplete or invalid.";
    case 28: return L"The DDE transaction could not be completed because the request timed out.";
    case 29: return L"The DDE transaction failed.";
    case 30: return L"The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31: return L"There is no application associated with the given file name extension.";
    case 32: return L"The specified dynamic-link library was not found.";
    // Success, a value above 32, ends here, as do failure codes without a text of their own.
    default: return CString();
    }
}

void ShellOpenImpl(const CString& target, const CString& parameters) {
    // Empty parameters are passed as null, meaning none.
    const HINSTANCE r = ShellExecute(nullptr, L"open", target, parameters.IsEmpty() ? nullptr : parameters.GetString(), nullptr, SW_SHOWNORMAL);
    const CString text = ShellErrorText(int(reinterpret_cast<intptr_t>(r)));
    // A result of 2, for example, shows the "file was not found" text with the target on the next
    // line.
    if (!text.IsEmpty()) AfxMessageBox(text + L"\n" + target);
}
