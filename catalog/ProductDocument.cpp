/*
 * Reads a document record tag by tag up to its end tag, through one field list.
 */
#include "catalog/ProductDocument.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CProductDocument, CObject)

bool CProductDocument::Exchange(CFileXML& file) {
    return file.ExchangeUInt("DOCUMENTID", m_nDocumentId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeString("LOCATION", m_strLocation) ||
           file.ExchangeUInt("FLAGS", m_dwFlags, true) ||
           file.ExchangeString("CONDITION", m_strCondition, true) ||
           file.ExchangeUInt("TYPE", m_nType, true);
}

// Exchange's result is ignored, so a tag that matches no field is passed over.
void CProductDocument::Read(CFileXML& file) {
    while (file.NextTag("/DOCUMENT")) Exchange(file);
}
