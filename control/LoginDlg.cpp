/*
 * Asks for one user name and password and closes with IDOK only when both are filled in. OnOK
 * pulls the edits into the two members, where the texts stay until the caller or the destructor
 * wipes them.
 */
#include "control/LoginDlg.h"

#include "foundation/AppState.h"
#include "foundation/TextUtil.h"
#include "platform/base/MessageBox.h"
#include "platform/ui/CtrlEdit.h"
#include "resources/ShellDialogs.h"

IMPLEMENT_DYNAMIC(CLoginDlg, CDialog)

void WipeText(CString& text) {
    std::wstring& s = text.str();
    // The length is passed in bytes, and the overwrite must precede clear, which only resets the
    // length.
    if (!s.empty()) SecureZeroBytes(s.data(), s.size() * sizeof(wchar_t));
    s.clear();
}

CLoginDlg::CLoginDlg(int mode, CWnd* parent) : CDialog(IDD_LOGIN, parent), m_nMode(mode) {
    RegisterShellDialogTemplates();
}

CLoginDlg::~CLoginDlg() { WipeTexts(); }

void CLoginDlg::WipeTexts() {
    WipeText(m_strUser);
    WipeText(m_strPassword);
}

BOOL CLoginDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // A longer text would not fit the field it goes to.
    for (int id : {IDC_LOGIN_USER, IDC_LOGIN_PASSWORD})
        if (CWnd* edit = GetDlgItem(id)) edit->SendMessage(EM_LIMITTEXT, LOGIN_MAX_TEXT, 0);
    SetWindowText(FormatString(L"%s Login", theApp.m_szProductName));
    return TRUE;
}

void CLoginDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_LOGIN_USER, m_strUser);
    DDX_Text(pDX, IDC_LOGIN_PASSWORD, m_strPassword);
}

void CLoginDlg::OnOK() {
    // Runs DoDataExchange to fill both members; an empty one shows a box and leaves the dialog
    // open.
    if (!UpdateData(TRUE)) return;
    if (m_strUser.IsEmpty()) {
        AfxMessageBox(L"Please enter a user name", MB_OK);
        return;
    }
    if (m_strPassword.IsEmpty()) {
        AfxMessageBox(L"Please enter a password", MB_OK);
        return;
    }
    EndDialog(IDOK);
}
