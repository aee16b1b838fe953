/*
 * Writes an add-on selection as a tagged element and reads it back through one shared field list.
 */
#include "project/AddonSelection.h"

#include "foundation/FileXML.h"

bool CAddonSelection::Exchange(CFileXML& file) {
    // When writing, each call must return false, or the fields after it are skipped.
    return file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeInt("ADDONID", m_nAddonId) ||
           file.ExchangeInt("CATID", m_nCatId) ||
           file.ExchangeInt("STATUS", m_nStatus) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

void CAddonSelection::Write(CFileXML& file) {
    file.WriteTag("ADDONSELECTION");
    Exchange(file);
    file.WriteTag("/ADDONSELECTION");
}

void CAddonSelection::Read(CFileXML& file) {
    while (file.NextTag("/ADDONSELECTION")) Exchange(file);
}
