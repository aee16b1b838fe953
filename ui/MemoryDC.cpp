#include "ui/MemoryDC.h"

#include <algorithm>

CMemoryDC::CMemoryDC(CDC* target, COwnedPtr<CBitmap>* bitmapSlot, COLORREF background, CWnd* view)
    : m_pDC(target), m_bMemDC(target && !target->IsPrinting()) {
    if (!target) return;
    if (!m_bMemDC) {
        // Printing draws straight to the printer's context.
        m_hDC = target->m_hDC;
        m_hAttribDC = target->m_hAttribDC;
        return;
    }
    CreateCompatibleDC(target);
    target->GetClipBox(&m_rect);
    CRect client;
    if (view && view->m_hWnd) view->GetClientRect(&client);
    // Never a bitmap of no pixels: an empty client area still gets one to draw on.
    const int cx = std::max(client.Width(), 1), cy = std::max(client.Height(), 1);
    // Without a slot nothing keeps the bitmap: it goes with the context.
    COwnedPtr<CBitmap>& slot = bitmapSlot ? *bitmapSlot : m_pOwnBitmap;
    BITMAP bm{};
    if (!slot || !slot->m_hObject || !slot->GetBitmap(&bm) || bm.bmWidth < cx || bm.bmHeight < cy) {
        slot = new CBitmap();
        slot->CreateCompatibleBitmap(target, cx, cy);
    }
    CBitmap* bitmap = slot;
    m_pOldBitmap = SelectObject(bitmap);
    SetMapMode(target->GetMapMode());
    SetWindowExt(target->GetWindowExt().cx, target->GetWindowExt().cy);
    SetViewportExt(target->GetViewportExt().cx, target->GetViewportExt().cy);
    SetViewportOrg(target->GetViewportOrg());
    SetWindowOrg(target->GetWindowOrg());
    m_rect.InflateRect(1, 1);
    CRect device = m_rect;
    LPtoDP(&device);
    device.NormalizeRect();
    CRgn clip;
    clip.CreateRectRgnIndirect(&device);
    SelectClipRgn(&clip);
    if (background == 0xFFFFFF) PatBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), WHITENESS);
    else if (background == 0) PatBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), BLACKNESS);
    else FillSolidRect(&m_rect, background);
}

CMemoryDC::~CMemoryDC() {
    if (!m_pDC) return;
    if (m_bMemDC) {
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top, SRCCOPY);
        if (m_pOldBitmap) SelectObject(m_pOldBitmap);
        DeleteDC();
        m_pOwnBitmap = nullptr;
    } else {
        // The printer's handles are not ours to delete.
        m_hDC = nullptr;
        m_hAttribDC = nullptr;
    }
}
