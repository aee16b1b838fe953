/*
 * Maps the members of three catalog records to named XML elements, one Exchange routine per
 * record. Each routine is a chain of calls joined by ||, so it stops at the first call that
 * returns true and reports whether there was one. While reading, true means the current tag was
 * taken, so the caller runs the routine once per tag. While writing, every call has to return
 * false, or the elements after it are left out.
 */
#include "catalog/Cable.h"

#include "foundation/FileXML.h"

// The base named here must be the direct base from the header, because the run-time class chain is
// built from it.
IMPLEMENT_DYNAMIC(CCable, CObject)
IMPLEMENT_DYNAMIC(CCableType, CObject)
IMPLEMENT_DYNAMIC(CStandardCable, CObject)

bool CCable::Exchange(CFileXML& file) {
    // An element name may occur only once in the chain: a second call with the same name would
    // never see the tag, and its member would keep its default. On a LENUNIT tag, for example, the
    // calls before it return false, m_nLenUnit is filled and DIAMETER onwards is not tried.
    return file.ExchangeInt("CABLEID", m_nCableId) ||
           file.ExchangeInt("MEDIUM", m_nMedium) ||
           file.ExchangeInt("STDCABLEID", m_nStdCableId) ||
           file.ExchangeInt("STDDEVFLAG", m_nStdDevFlag) ||
           file.ExchangeInt("TYPEID", m_nTypeId) ||
           file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeInt("CONNIDA", m_nConnIdA) ||
           file.ExchangeInt("CONNIDB", m_nConnIdB) ||
           file.ExchangeInt("CONNGENDERA", m_nConnGenderA) ||
           file.ExchangeInt("CONNGENDERB", m_nConnGenderB) ||
           file.ExchangeInt("CONNSTYLEA", m_nConnStyleA) ||
           file.ExchangeInt("CONNSTYLEB", m_nConnStyleB) ||
           file.ExchangeDouble("LENGTH", m_fLength) ||
           file.ExchangeInt("LENUNIT", m_nLenUnit) ||
           file.ExchangeDouble("DIAMETER", m_fDiameter) ||
           file.ExchangeInt("DIAUNIT", m_nDiaUnit) ||
           file.ExchangeInt("LAYOUT", m_nLayout) ||
           file.ExchangeInt("NUMLINE", m_nNumLine) ||
           file.ExchangeInt("LINETYPE", m_nLineType) ||
           file.ExchangeString("WIREDPINS", m_strWiredPins) ||
           file.ExchangeInt("PINCODE", m_nPinCode) ||
           file.ExchangeInt("SHLDEA", m_nShieldEach) ||
           file.ExchangeInt("SHLDALL", m_nShieldAll) ||
           file.ExchangeInt("DRAINEA", m_nDrainEach) ||
           file.ExchangeInt("DRAINALL", m_nDrainAll) ||
           file.ExchangeInt("JACKETEA", m_nJacketEach) ||
           file.ExchangeInt("JACKETALL", m_nJacketAll) ||
           file.ExchangeInt("JACKETCOLOR", m_nJacketColor) ||
           file.ExchangeDouble("IMPEDANCE", m_fImpedance) ||
           file.ExchangeDouble("CAPACITANCE", m_fCapacitance) ||
           file.ExchangeDouble("ATTEN", m_fAttenuation) ||
           file.ExchangeDouble("RETLOSS", m_fReturnLoss) ||
           file.ExchangeDouble("DELAY", m_fDelay) ||
           file.ExchangeDouble("AMPS", m_fAmps) ||
           file.ExchangeDouble("WORKV", m_fWorkVolts) ||
           file.ExchangeDouble("PEAKV", m_fPeakVolts) ||
           file.ExchangeDouble("WAVELENGTH", m_fWavelength) ||
           file.ExchangeDouble("BANDWIDTH", m_fBandwidth) ||
           file.ExchangeDouble("BENDRADIUS", m_fBendRadius) ||
           file.ExchangeDouble("REFRACTIND", m_fRefractiveIndex) ||
           file.ExchangeInt("REGFLAGS", m_nRegFlags) ||
           file.ExchangeInt("PRODFLAGS", m_nProdFlags) ||
           file.ExchangeTime("MODDATE", m_tModDate);
}

// TYPEID, MEDIUM and LABEL are also elements of CCable, so the caller must pick the record by the
// enclosing block, not by the tag.
bool CCableType::Exchange(CFileXML& file) {
    return file.ExchangeInt("TYPEID", m_nTypeId) ||
           file.ExchangeInt("MEDIUM", m_nMedium) ||
           file.ExchangeString("LABEL", m_strLabel);
}

// The type is stored as CABLETYPEID here but as TYPEID in the other two records; renaming either
// would leave the value in existing files unread.
bool CStandardCable::Exchange(CFileXML& file) {
    return file.ExchangeInt("STDCABLEID", m_nStdCableId) ||
           file.ExchangeInt("CABLETYPEID", m_nCableTypeId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeInt("STDORGID", m_nStdOrgId);
}
