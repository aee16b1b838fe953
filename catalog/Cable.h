/*
 * Declares three plain data records that share one pattern: public members with defaults and an
 * Exchange routine that fills or writes them. Every number starts at 0 and every label empty, so
 * an element absent from the input leaves that default in place. The records hold no pointers to
 * one another, only integer ids, so they can be copied and stored independently, and resolving an
 * id is up to the caller.
 */
#pragma once
// Catalog cables and the cable types and standard cables that classify them.
// Catalog data only: the exchange routines write every element, and reading
// accepts them in any order.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

// A reference is all the declarations need, so users of the records do not have to include the XML
// reader.
class CFileXML;

// One cable. STDCABLEID and TYPEID are also the element names of the ids in CStandardCable and
// CCableType. Members ending in A and B describe the two ends and have to be swapped together if
// the ends are exchanged. Measures such as m_fLength sit beside a unit code, and nothing here
// converts one when the other changes.
class CCable : public CObject {
    DECLARE_DYNAMIC(CCable)
public:
    CCable() = default;
    CCable(const CCable& other) = default;
    CCable& operator=(const CCable& other) = default;
    ~CCable() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nCableId = 0;
    int32_t m_nMedium = 0;
    int32_t m_nStdCableId = 0;
    int32_t m_nStdDevFlag = 0;
    int32_t m_nTypeId = 0;
    int32_t m_nPartId = 0;
    CString m_strLabel;
    int32_t m_nConnIdA = 0;
    int32_t m_nConnIdB = 0;
    int32_t m_nConnGenderA = 0;
    int32_t m_nConnGenderB = 0;
    int32_t m_nConnStyleA = 0;
    int32_t m_nConnStyleB = 0;
    double m_fLength = 0;  // -1: no fixed length
    int32_t m_nLenUnit = 0;
    double m_fDiameter = 0;
    int32_t m_nDiaUnit = 0;
    int32_t m_nLayout = 0;
    int32_t m_nNumLine = 0;
    int32_t m_nLineType = 0;
    CString m_strWiredPins;
    int32_t m_nPinCode = 0;
    int32_t m_nShieldEach = 0;
    int32_t m_nShieldAll = 0;
    int32_t m_nDrainEach = 0;
    int32_t m_nDrainAll = 0;
    int32_t m_nJacketEach = 0;
    int32_t m_nJacketAll = 0;
    int32_t m_nJacketColor = 0;
    double m_fImpedance = 0;
    double m_fCapacitance = 0;
    double m_fAttenuation = 0;
    double m_fReturnLoss = 0;
    double m_fDelay = 0;
    double m_fAmps = 0;
    double m_fWorkVolts = 0;
    double m_fPeakVolts = 0;
    double m_fWavelength = 0;
    double m_fBandwidth = 0;
    double m_fBendRadius = 0;
    double m_fRefractiveIndex = 0;
    int32_t m_nRegFlags = 0;
    int32_t m_nProdFlags = 0;
    // Goes through ExchangeTime, unlike the other integers, so its text form differs from theirs.
    int64_t m_tModDate = 0;
};

// Shares TYPEID, MEDIUM and LABEL with CCable, with the same member types.
class CCableType : public CObject {
    DECLARE_DYNAMIC(CCableType)
public:
    CCableType() = default;
    CCableType(const CCableType& other) = default;
    CCableType& operator=(const CCableType& other) = default;
    ~CCableType() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nTypeId = 0;
    int32_t m_nMedium = 0;
    CString m_strLabel;
};

// Carries its own id and, separately, m_nCableTypeId; the two must not be mixed up when looking up
// a label.
class CStandardCable : public CObject {
    DECLARE_DYNAMIC(CStandardCable)
public:
    CStandardCable() = default;
    CStandardCable(const CStandardCable& other) = default;
    CStandardCable& operator=(const CStandardCable& other) = default;
    ~CStandardCable() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nStdCableId = 0;
    int32_t m_nCableTypeId = 0;
    CString m_strLabel;
    int32_t m_nStdOrgId = 0;
};
