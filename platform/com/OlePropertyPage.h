#pragma once
// A property page a control offers its container: a child dialog from a
// template, made inside the container's page frame, with its caption from the
// string table.

#include "platform/ui/AfxDialog.h"

class COlePropertyPage : public CDialog {
    DECLARE_DYNAMIC(COlePropertyPage)
public:
    COlePropertyPage(UINT templateId, UINT captionId);
    ~COlePropertyPage() override;

    // The page's window as a child of the frame; FALSE without its template.
    BOOL CreatePage(CWnd* frame);
    CString GetPageCaption() const;
    UINT GetCaptionId() const { return m_nCaptionId; }

private:
    UINT m_nCaptionId;
};

// The framework's last step of a page's data exchange; the pages here keep no
// properties, so there is nothing to send back.
class CDataExchange;
void DDP_PostProcessing(CDataExchange* pDX);
