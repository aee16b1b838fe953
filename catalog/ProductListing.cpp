/*
 * Reads and writes product listing entries through one shared field list, with Read also mapping
 * two older tag names to the current members.
 */
#include "catalog/ProductListing.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CProductListing, CObject)

bool CProductListing::Exchange(CFileXML& file) {
    return file.ExchangeInt("PRODUCTID", m_nProductId) ||
           file.ExchangeInt("MODELVER", m_nModelVer) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeInt("PRODTYPE", m_nProdType) ||
           file.ExchangeString("TYPELABEL", m_strTypeLabel) ||
           file.ExchangeString("PARTNUMBER", m_strPartNumber) ||
           file.ExchangeInt("MANUID", m_nManuId) ||
           file.ExchangeString("MANUNAME", m_strManuName) ||
           file.ExchangeString("KEYWORDS", m_strKeywords, true) ||
           file.ExchangeInt("PRODFLAGS", m_nProdFlags) ||
           file.ExchangeInt("MODSTATUS", m_nModStatus) ||
           file.ExchangeTime("MODDATE", m_tModDate);
}

void CProductListing::Read(CFileXML& file) {
    while (file.NextTag("/LISTINGITEM")) {
        // A tag taken under an older name is finished, so Exchange is skipped for it. Write does
        // not come through here and puts out only the names in Exchange.
        if (file.IsReading() &&
            (file.ExchangeString("TYPELABLE", m_strTypeLabel) || file.ExchangeString("MANUFACTURER", m_strManuName)))
            continue;
        Exchange(file);
    }
}

// Exchange runs once between the tags, so its chain must not stop early on a true result.
void CProductListing::Write(CFileXML& file) {
    file.WriteTag("LISTINGITEM");
    Exchange(file);
    file.WriteTag("/LISTINGITEM");
}
