/*
 * Answers file dialogs from a queue filled beforehand, so DoModal shows no window. Each DoModal
 * call logs a request, then takes the front answer, and an empty queue counts as Cancel. Queue and
 * log are thread-local, so answers must be scripted on the thread that runs the dialog. An
 * accepted path is stored in the dialog, and the name, extension, title and folder are cut from it
 * on demand.
 */
#include <sys/stat.h>

#include <deque>

#include "platform/base/MessageBox.h"
#include "platform/ui/AfxFileDialog.h"

namespace {
std::deque<FileDialogAnswer>& Script() {
    static thread_local std::deque<FileDialogAnswer> script;
    return script;
}
std::vector<FileDialogRequest>& Log() {
    static thread_local std::vector<FileDialogRequest> log;
    return log;
}
// The later of the two separator kinds wins. With neither present both searches give -1, so the
// result is 0 and the whole path counts as the name.
int NameStart(const CString& path) {
    const int slash = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
    return slash + 1;
}
}  // namespace

void ScriptFileDialog(const FileDialogAnswer& answer) { Script().push_back(answer); }

void ClearFileDialogScript() {
    Script().clear();
    Log().clear();
}

std::vector<FileDialogRequest> TakeFileDialogLog() {
    std::vector<FileDialogRequest> out;
    out.swap(Log());
    return out;
}

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent, DWORD, BOOL)
    : CDialog(0, parent),
      m_bOpen(openFileDialog != 0),
      m_strDefExt(defaultExtension ? defaultExtension : L""),
      m_strFileName(fileName ? fileName : L""),
      m_strFilter(filter ? filter : L"") {
    m_ofn.Flags = flags;
    m_ofn.hwndOwner = parent ? parent->m_hWnd : nullptr;
}

INT_PTR CFileDialog::DoModal() {
    FileDialogRequest request;
    request.open = m_bOpen;
    request.defaultExtension = m_strDefExt;
    request.fileName = m_strFileName;
    request.flags = m_ofn.Flags;
    request.filter = m_strFilter;
    request.filterIndex = m_ofn.nFilterIndex;
    request.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : L"";
    request.initialDir = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : L"";
    request.owner = m_pParentWnd ? m_pParentWnd->m_hWnd : m_ofn.hwndOwner;
    // Logged before the script is consulted, so cancelled calls appear in the log too.
    Log().push_back(request);
    if (Script().empty()) return IDCANCEL;
    const FileDialogAnswer answer = Script().front();
    Script().pop_front();
    if (answer.cancel || answer.path.IsEmpty()) return IDCANCEL;
    CString path = answer.path;
    const CString name = path.Mid(NameStart(path));
    // With "txt" as default, "report" becomes "report.txt" while "a.b" stays as it is. This must
    // precede the existence test, which needs the final name.
    if (!m_strDefExt.IsEmpty() && name.Find(L'.') < 0) path += L"." + m_strDefExt;
    if (!m_bOpen && (m_ofn.Flags & OFN_OVERWRITEPROMPT)) {
        struct stat st {};
        if (stat(path.ToUtf8().c_str(), &st) == 0) {
            const CString question = FormatString(L"%s already exists.\nDo you want to replace it?", path.GetString());
            const CString caption = m_ofn.lpstrTitle ? CString(m_ofn.lpstrTitle) : CString(L"Confirm Save As");
            // Refusal leaves m_strPath as it was, but the scripted answer is already used up.
            if (AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION, caption, m_pParentWnd) != IDYES) return IDCANCEL;
        }
    }
    m_strPath = path;
    if (answer.filterIndex) m_ofn.nFilterIndex = answer.filterIndex;
    return IDOK;
}

CString CFileDialog::GetFileName() const { return m_strPath.Mid(NameStart(m_strPath)); }

CString CFileDialog::GetFileExt() const {
    const CString name = GetFileName();
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    const CString name = GetFileName();
    // The last dot decides: "a.tar.gz" has the title "a.tar" and the extension "gz".
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
    const int start = NameStart(m_strPath);
    return start > 0 ? m_strPath.Left(start - 1) : CString();
}
