#include "foundation/Support.h"

#include "foundation/AppState.h"

CSupport::CSupport() = default;

CSupport::~CSupport() {
    if (m_hDialogBrush) DeleteObject(m_hDialogBrush);
}

HBRUSH CSupport::GetDialogBrush() {
    if (theApp.m_nWindowsVersion < 6) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (!m_hDialogBrush) m_hDialogBrush = CreateSolidBrush(RGB(249, 249, 249));
    return m_hDialogBrush;
}

CString CSupport::GetItemLabel(int32_t kind, int32_t id) const {
    if (kind == 1)
        for (const CLabelEntry* entry : m_labelledEntries)
            if (entry->m_nId == id) return entry->m_strLabel;
    return CString();
}
