/*
 * Builds the property button on the base button by adding its image list, and lets it drop its
 * references.
 */
#include "ui/PropertyButton.h"

CPropertyButton::CPropertyButton(CWnd* owner, uint32_t style, int32_t image, CImageList* imageList)
    : CQuorvelButton(owner, style, image, 0) {
    m_pImageList = imageList;
}

// Pointers are only set to null; nothing they point to is deleted.
void CPropertyButton::ClearState() {
    m_pMessageOwner = nullptr;
    m_pProperty = nullptr;
    m_pOption = nullptr;
    m_pMessageRecord = nullptr;
    m_ownerValues[0] = m_ownerValues[1] = 0;
    m_pMetaAction = nullptr;
    m_pMetaRule = nullptr;
    m_strLink.Empty();
    m_bOnDescriptionLine = false;
}
