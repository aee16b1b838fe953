#pragma once
// The open and save dialogs, answered by a script: a path and a filter index,
// or a cancel; each request is recorded. Unscripted, they cancel.

#include <vector>

#include "platform/ui/AfxDialog.h"

constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_NOCHANGEDIR = 0x8;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD OFN_CREATEPROMPT = 0x2000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x8000;
constexpr DWORD OFN_EXPLORER = 0x80000;
constexpr DWORD OFN_ENABLESIZING = 0x800000;

struct OPENFILENAME {
    DWORD lStructSize = sizeof(OPENFILENAME);
    HWND hwndOwner = nullptr;
    DWORD nFilterIndex = 1;  // from 1
    DWORD Flags = 0;
    LPCTSTR lpstrInitialDir = nullptr;
    LPCTSTR lpstrTitle = nullptr;
    LPCTSTR lpstrDefExt = nullptr;
};

struct FileDialogRequest {
    bool open = true;
    CString defaultExtension;
    CString fileName;
    DWORD flags = 0;
    CString filter;
    DWORD filterIndex = 1;
    CString title;
    CString initialDir;
    HWND owner = nullptr;
};

struct FileDialogAnswer {
    bool cancel = false;
    CString path;
    DWORD filterIndex = 0;  // 0 keeps the dialog's
};

// The next file dialog's answer.
void ScriptFileDialog(const FileDialogAnswer& answer);
void ClearFileDialogScript();
std::vector<FileDialogRequest> TakeFileDialogLog();

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    explicit CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension = nullptr, LPCTSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr, CWnd* parent = nullptr,
                         DWORD size = 0, BOOL vistaStyle = TRUE);
    // IDOK with a path, else IDCANCEL. A name without extension gets the
    // default one; a save over an existing file with OFN_OVERWRITEPROMPT asks
    // first, and No cancels.
    INT_PTR DoModal() override;

    CString GetPathName() const { return m_strPath; }
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;

    OPENFILENAME m_ofn;

private:
    bool m_bOpen;
    CString m_strDefExt;
    CString m_strFileName;
    CString m_strFilter;
    CString m_strPath;
};
