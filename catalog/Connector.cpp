/*
 * Reads connector records and answers which connectors mate. Read takes the fields first and only
 * then looks for a fixed cage size, because that step depends on the final id and flags.
 * IsCompatibleWith searches the id list that the record, or the cage step for one id, left behind.
 */
#include "catalog/Connector.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CConnector, CObject)

namespace {

struct DefaultCage {
    int32_t connId;
    double height;
    double width;
};

constexpr DefaultCage kDefaultCages[] = {
    {19, 0.0085, 0.0134},
    {96, 0.00855, 0.01355},
    {112, 0.0085, 0.01835},
    {42, 0.0085, 0.01835},
    {110, 0.0136, 0.075},
};

}  // namespace

bool CConnector::Exchange(CFileXML& file) {
    return file.ExchangeInt("CONNID", m_nConnId) ||
           file.ExchangeInt("TYPEID", m_nTypeId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeString("ALTTEXT", m_strAltText, true) ||
           file.ExchangeString("COMPIDS", m_strCompIds, true) ||
           file.ExchangeDouble("CAGEH", m_fCageHeight, true) ||
           file.ExchangeDouble("CAGEW", m_fCageWidth, true) ||
           file.ExchangeInt("FLAGS", m_nFlags) ||
           // Older files name the flags GENDER.
           (file.IsReading() && file.ExchangeInt("GENDER", m_nFlags));
}

void CConnector::Read(CFileXML& file) {
    while (file.NextTag("/CONNECTOR")) Exchange(file);
    ApplyDefaultCageSize();
}

void CConnector::ApplyDefaultCageSize() {
    if (m_nFlags & CONNECTOR_CAGE_SET) return;
    for (const DefaultCage& cage : kDefaultCages) {
        if (cage.connId != m_nConnId) continue;
        m_fCageHeight = cage.height;
        m_fCageWidth = cage.width;
        // The bit marks the size as known, so a second call returns at the top and leaves size and
        // list alone.
        m_nFlags |= CONNECTOR_CAGE_SET;
        // This one is a variant of 19 and mates with it.
        if (m_nConnId == 96) m_strCompIds = L",19,";
        return;
    }
}

bool CConnector::IsCompatibleWith(int32_t connectorId) const {
    if (connectorId == m_nConnId) return true;
    if (m_strCompIds.IsEmpty()) return false;
    // The commas on both sides keep ids whole: 9 is searched as ",9," and is not found in
    // ",19,42,".
    return m_strCompIds.Find(FormatString(L",%d,", connectorId)) >= 0;
}

CString GetGenderText(int32_t gender) {
    if (gender == CONNECTOR_GENDER_MALE) return L"M";
    if (gender == CONNECTOR_GENDER_FEMALE) return L"F";
    return CString();
}
