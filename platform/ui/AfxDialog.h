#pragma once
// Dialogs: templates declared in code (dialog units), the dialog manager's
// keys, CDialog with data exchange, modal loops and their drivers.

#include <functional>
#include <vector>

#include "platform/ui/AfxWnd.h"

// One control of a template; the rectangle is in dialog units.
struct DialogItemTemplate {
    CString className;
    CString text;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

// A dialog template: caption, styles, font and items; cx and cy size the client area.
struct DialogTemplate {
    UINT id = 0;
    CString caption;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    CString className;            // empty: the dialog class
    CString fontFace = L"MS Shell Dlg";
    int fontPointSize = 8;
    int fontWeight = 400;
    bool fontItalic = false;
    std::vector<DialogItemTemplate> items;
};

// Templates by id; registering an id again replaces it.
void RegisterDialogTemplate(const DialogTemplate& tpl);
const DialogTemplate* FindDialogTemplate(UINT id);

// The base units of a template's font at the screen's DPI, as the platform
// computes them: the mean width of the 52 letters and the font's height.
CSize DialogBaseUnits(const CString& face, int pointSize, int weight = 400, bool italic = false);
// Dialog units of the template's font to pixels.
CRect DialogUnitsToPixels(const DialogTemplate& tpl, const CRect& units);

// Drivers play the user of a modal dialog: called once the dialog is
// initialised and shown, by template id or by run-time class name.
class CDialog;
using DialogDriver = std::function<void(CDialog& dialog)>;
void SetDialogDriver(UINT templateId, DialogDriver driver);
void SetDialogDriver(const char* runtimeClassName, DialogDriver driver);
void ClearDialogDrivers();
// Every modal dialog run on this thread, by template id, in order.
std::vector<UINT> GetModalDialogLog();
void ClearModalDialogLog();

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
    DECLARE_MESSAGE_MAP()
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally: the owner's top-level window is disabled, the
    // driver plays, what is queued is handled, and a dialog still open ends
    // with IDCANCEL; -1 when it cannot be made.
    virtual INT_PTR DoModal();
    // Modeless (child dialogs).
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL CreateIndirect(const DialogTemplate& tpl, CWnd* parent);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    void SetDefID(UINT id);
    DWORD GetDefID() const;
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* control);
    void MapDialogRect(LPRECT rect) const;

    UINT GetTemplateId() const { return m_nIDTemplate; }
    BOOL IsModal() const { return m_bModal ? TRUE : FALSE; }

    UINT m_nIDTemplate = 0;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    afx_msg LRESULT HandleInitDialog(WPARAM, LPARAM);
    bool CreateFromTemplate(const DialogTemplate& tpl, HWND parent);
    bool m_bModal = false;
};

class CDialogEx : public CDialog {
    DECLARE_DYNAMIC(CDialogEx)
    DECLARE_MESSAGE_MAP()
public:
    CDialogEx() = default;
    explicit CDialogEx(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
    ~CDialogEx() override;
    // The background of the dialog and of its static controls.
    void SetBackgroundColor(COLORREF colour, BOOL repaint = TRUE);

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    HBRUSH m_brBack = nullptr;
};
