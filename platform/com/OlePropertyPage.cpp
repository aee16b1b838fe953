/*
 * Makes a property page's window and looks up its caption, both from ids given at construction.
 */
#include "platform/com/OlePropertyPage.h"

#include "platform/base/Resource.h"

IMPLEMENT_DYNAMIC(COlePropertyPage, CDialog)

COlePropertyPage::COlePropertyPage(UINT templateId, UINT captionId) : CDialog(templateId), m_nCaptionId(captionId) {}

COlePropertyPage::~COlePropertyPage() = default;

BOOL COlePropertyPage::CreatePage(CWnd* frame) { return Create(m_nIDTemplate, frame); }

CString COlePropertyPage::GetPageCaption() const {
    // Zeroed first, so an id that loads nothing gives an empty caption.
    wchar_t text[256] = {};
    LoadString(nullptr, m_nCaptionId, text, 256);
    return text;
}

void DDP_PostProcessing(CDataExchange*) {}
