#include "catalog/SelectorEntry.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CSelectorValue, CObject)
IMPLEMENT_DYNAMIC(CSelectorEntry, CObject)

bool CSelectorValue::Exchange(CFileXML& file) {
    return file.ExchangeInt("PROPID", m_nPropId) ||
           file.ExchangeDouble("VALMIN", m_fValMin) ||
           file.ExchangeDouble("VALMAX", m_fValMax) ||
           file.ExchangeString("VALUE", m_strValue) ||
           file.ExchangeString("NOTE", m_strNote) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

bool CSelectorEntry::Exchange(CFileXML& file) {
    return file.ExchangeInt("ENTRYID", m_nEntryId) ||
           file.ExchangeInt("ENTRYPROD", m_nEntryProd) ||
           file.ExchangeInt("ENTRYVER", m_nEntryVer) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeString("CONFIG", m_strConfig) ||
           file.ExchangeString("NOTE1", m_strNote1) ||
           file.ExchangeString("NOTE2", m_strNote2) ||
           file.ExchangeString("PARTS", m_strParts) ||
           file.ExchangeImage("IMAGE", m_image) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

void CSelectorEntry::Read(CFileXML& file) {
    while (file.NextTag("/SELECTORENTRY")) {
        if (file.IsTag("VALUE")) {
            // Inside the block a VALUE element is the value's text: its
            // accessor takes the element with its close tag, so the loop ends
            // at the block's own "/VALUE".
            auto* value = new CSelectorValue;
            m_values.Add(value);
            while (file.NextTag("/VALUE")) value->Exchange(file);
        } else {
            Exchange(file);
        }
    }
}
