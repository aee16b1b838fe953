/*
 * One field list serves both directions: Write runs it once between its tags, Read once for each
 * tag until the closing one.
 */
#include "pricing/QuoteAdjustment.h"

#include "foundation/FileXML.h"
#include "pricing/PriceList.h"

IMPLEMENT_DYNAMIC(CQuoteAdjustment, CObject)

bool CQuoteAdjustment::Exchange(CFileXML& file) {
    // Stops at the first call that returns true, so later fields are reached only while the
    // earlier ones return false.
    return file.ExchangeInt("ADJUSTID", m_nAdjustId) || file.ExchangeString("LABEL", m_strLabel) ||
           ExchangeAmount(file, "VALUE", m_fValue) || file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeInt("COSTID", m_nCostId) || file.ExchangeString("NOTE", m_strNote) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

void CQuoteAdjustment::Write(CFileXML& file) {
    file.WriteTag("ADJUSTMENT");
    Exchange(file);
    file.WriteTag("ADJUSTMENT", true, true);
}

void CQuoteAdjustment::Read(CFileXML& file) {
    while (file.NextTag("/ADJUSTMENT")) Exchange(file);
}
