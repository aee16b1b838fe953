/*
 * Turns a change of a dialog's client size into new child rectangles. The constructor takes the
 * difference from the packed last size and stores the new one, Move queues a child, and the
 * destructor applies the queue, so nothing moves until the object goes.
 */
#include "ui/AutoSizer.h"

CAutoSizer::CAutoSizer(CWnd* parent, uint32_t& lastSize, int newWidth, int newHeight)
    : m_pParent(parent),
      m_dx(newWidth - int32_t(lastSize & 0xFFFF)),
      m_dy(newHeight - int32_t(lastSize >> 16)),
      m_hdwp(BeginDeferWindowPos(7)) {
    lastSize = (uint32_t(newWidth) & 0xFFFF) | ((uint32_t(newHeight) & 0xFFFF) << 16);
}

CAutoSizer::~CAutoSizer() {
    if (!m_hdwp) return;
    EndDeferWindowPos(m_hdwp);
    m_hdwp = nullptr;
    if (m_pParent && m_pParent->m_hWnd) m_pParent->Invalidate(TRUE);
}

void CAutoSizer::Move(CWnd* child, uint32_t flags) {
    if (!child || !child->m_hWnd || !m_hdwp || (m_dx == 0 && m_dy == 0)) return;
    CRect r;
    child->GetWindowRect(&r);
    if (m_pParent) m_pParent->ScreenToClient(&r);
    // With m_dx 50, a child from 10 to 110 anchored only at the left ends up from 10 to 160.
    if (!(flags & AUTOSIZE_LEFT)) r.left += m_dx;
    if (!(flags & AUTOSIZE_RIGHT)) r.right += m_dx;
    if (!(flags & AUTOSIZE_TOP)) r.top += m_dy;
    if (!(flags & AUTOSIZE_BOTTOM)) r.bottom += m_dy;
    UINT swp = SWP_NOZORDER;
    // Without anchors all edges shift alike, so the size is kept.
    if (flags == 0) swp |= SWP_NOSIZE;
    if (flags == (AUTOSIZE_LEFT | AUTOSIZE_TOP)) swp |= SWP_NOMOVE;
    m_hdwp = DeferWindowPos(m_hdwp, child->m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), swp);
}
