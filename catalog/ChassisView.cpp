#include "catalog/ChassisView.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CChassisView, CObject)

CChassisView::CChassisView(const CChassisView& o)
    : CObject(o),
      m_nChassisId(o.m_nChassisId),
      m_strLabel(o.m_strLabel),
      m_dwFlags(o.m_dwFlags),
      m_bColour(o.m_bColour),
      m_bPreview(o.m_bPreview),
      m_fHeight(o.m_fHeight),
      m_fWidth(o.m_fWidth),
      m_fSpaceL(o.m_fSpaceL),
      m_fSpaceT(o.m_fSpaceT),
      m_fSpaceR(o.m_fSpaceR),
      m_fSpaceB(o.m_fSpaceB) {
    CopyOwnedArray(m_items, o.m_items);
}

bool CChassisView::Exchange(CFileXML& file) {
    return file.ExchangeInt("CHASSISID", m_nChassisId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeDouble("HEIGHT", m_fHeight) ||
           file.ExchangeDouble("WIDTH", m_fWidth) ||
           file.ExchangeDouble("SPACEL", m_fSpaceL, true) ||
           file.ExchangeDouble("SPACET", m_fSpaceT, true) ||
           file.ExchangeDouble("SPACER", m_fSpaceR, true) ||
           file.ExchangeDouble("SPACEB", m_fSpaceB, true) ||
           file.ExchangeUInt("FLAGS", m_dwFlags);
}

void CChassisView::Read(CFileXML& file) {
    while (file.NextTag("/CHASSISVIEW")) {
        if (file.IsTag("ITEM")) {
            auto* item = new CDrawItem;
            m_items.Add(item);
            item->Read(file);
        } else {
            Exchange(file);
        }
    }
}
