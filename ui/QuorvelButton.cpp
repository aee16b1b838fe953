/*
 * Keeps the state and geometry of an image button as plain fields; nothing here draws or repaints.
 */
#include "ui/QuorvelButton.h"

#include "foundation/AppState.h"
#include "rules/MetaDataManager.h"

CQuorvelButton::CQuorvelButton(CWnd* owner, uint32_t flags, int32_t image, int32_t hotImage)
    : m_dwFlags(flags | QBS_PLAIN), m_pOwner(owner) {
    for (int32_t& index : m_images) index = image;
    // 0 means no separate hot image, so image 0 cannot be chosen for the hot state alone.
    if (hotImage != 0) m_images[BIS_HOT] = hotImage;
    m_rect = CRect(0, 0, theApp.m_nScaled16, theApp.m_nScaled16);
}

void CQuorvelButton::SetVisible(bool visible) {
    if (visible)
        m_dwFlags |= QBS_VISIBLE;
    else
        m_dwFlags &= ~QBS_VISIBLE;
}

void CQuorvelButton::SetChecked(bool checked) {
    // Each unchecked state has its checked partner one above it.
    if (checked)
        m_nState |= 1;
    else
        m_nState &= ~1;
}

int32_t CQuorvelButton::MoveTo(int32_t x, int32_t y, int32_t textWidth) {
    const int32_t width = m_rect.Width();
    const int32_t height = m_rect.Height();
    m_rect = CRect(x, y, x + width, y + height);
    // Counted from x and not from the old right edge, so repeated calls do not add up: x 10, image
    // 24 and text 50 give 84. A later call with -1 keeps the stretched width.
    if (textWidth != -1) m_rect.right = x + theApp.m_nScaled16 + textWidth;
    return m_rect.right;
}

bool CQuorvelButton::IsHalfWidthImage() const {
    if (!(m_dwFlags & QBS_PLAIN) || m_pImageList != &theApp.m_metaDataManager.m_statusImages) return false;
    const int32_t image = m_images[BIS_NORMAL];
    return (image >= 68 && image <= 79) || image == 87 || image == 88;
}
