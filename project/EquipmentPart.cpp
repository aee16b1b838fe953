/*
 * Moves one part line between its fields and an EQPART element. Exchange names the tags for both
 * directions: Read calls it once for each tag it meets up to /EQPART, and Write calls it once
 * between the opening and closing tags, after asking the catalog store for the part number.
 */
#include "project/EquipmentPart.h"

#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"

bool CEquipmentPart::Exchange(CFileXML& file, const CString& partNumber) {
    CString number = partNumber;
    return file.ExchangeInt("PRT_ID", m_nPartId) ||
           file.ExchangeString("PRT_NUM", number) ||
           file.ExchangeDouble("UOM_QTY", m_fUomQuantity) ||
           file.ExchangeDouble("PRT_QTY", m_fQuantity) ||
           file.ExchangeDouble("INCLUDE", m_fIncluded, true) ||
           file.ExchangeDouble("HID_BOM", m_fHiddenBom, true) ||
           file.ExchangeInt("HID_DES", m_nHiddenDesign, true) ||
           file.ExchangeInt("REDUND", m_nRedundant, true) ||
           file.ExchangeInt("SOURCE", m_nSource, true) ||
           file.ExchangeInt("STATUS", m_nStatus, true) ||
           file.ExchangeUInt("FLAGS", m_dwFlags, true);
}

void CEquipmentPart::Read(CFileXML& file) {
    while (file.NextTag("/EQPART")) Exchange(file);
}

void CEquipmentPart::Write(CFileXML& file) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    file.WriteTag("EQPART");
    // Without a store PRT_NUM goes out empty, and the line stays identified by PRT_ID.
    Exchange(file, store ? store->GetPartNumber(m_nPartId) : CString());
    file.WriteTag("/EQPART");
}
