/*
 * Moves a wall material between memory and its XML element: Write calls Exchange once, Read calls
 * it for each tag up to the closing one.
 */
#include "project/Material.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CMaterial, CObject)

bool CMaterial::Exchange(CFileXML& file) {
    return file.ExchangeInt("MATID", m_nMaterialId) ||
           file.ExchangeString("LABEL", m_strLabel, true) ||
           file.ExchangeDouble("LOSS2", m_fLoss24, true) ||
           file.ExchangeDouble("LOSS5", m_fLoss5, true) ||
           file.ExchangeDouble("THICK", m_fThickness, true) ||
           file.ExchangeUInt("COLOR", m_dwColor, true) ||
           file.ExchangeUInt("WIDTH", m_dwWidth, true) ||
           file.ExchangeUInt("FLAGS", m_dwFlags, true);
}

// A field whose element is absent keeps its earlier value, which is 0 in a new material.
void CMaterial::Read(CFileXML& file) {
    while (file.NextTag("/MATERIAL")) Exchange(file);
}

void CMaterial::Write(CFileXML& file) {
    file.WriteTag("MATERIAL");
    Exchange(file);
    file.WriteTag("/MATERIAL");
}
