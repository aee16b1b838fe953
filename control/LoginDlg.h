#pragma once
// The login dialog of start-up: a user name and a password for the cache server
// (mode 128) or the deployment server (mode 256).

#include "platform/ui/AfxDialog.h"

constexpr int LOGIN_MODE_CACHE = 128;
constexpr int LOGIN_MODE_DEPLOY = 256;
// Both edits take at most what the initialization data's fields hold.
constexpr int LOGIN_MAX_TEXT = 63;

class CLoginDlg : public CDialog {
    DECLARE_DYNAMIC(CLoginDlg)
public:
    explicit CLoginDlg(int mode, CWnd* parent = nullptr);
    ~CLoginDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // Overwrites both texts; the caller does it as soon as it has taken them.
    void WipeTexts();

    CString m_strUser;
    CString m_strPassword;
    int m_nMode;
};

// Overwrites a text's characters before it is emptied.
void WipeText(CString& text);
