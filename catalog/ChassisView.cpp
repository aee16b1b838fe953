/*
 * Fills a chassis view from its XML record: Read walks the tags up to the closing one, turns an
 * ITEM into a drawing item and hands other tags to Exchange.
 */
#include "catalog/ChassisView.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CChassisView, CObject)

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
            // The item joins the array before its own Read consumes the tags up to /ITEM.
            auto* item = new CDrawItem;
            m_items.Add(item);
            item->Read(file);
        } else {
            Exchange(file);
        }
    }
}
