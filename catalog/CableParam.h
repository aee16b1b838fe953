#pragma once
// A cable parameter set: the cables a port signal can be carried on. Sets of
// the two ends of a connection are merged, tested against a cable length and,
// when no catalog cable is given, described as a generic cable.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

// FLAGS bits of a cable parameter set.
constexpr uint32_t CABLEPARAM_STANDARD_SLOT0 = 0x1;  // bit i: CABLETYPEi names a standard cable
constexpr uint32_t CABLEPARAM_STANDARD_MASK = 0x1F;
constexpr uint32_t CABLEPARAM_OPTICAL = 0x80;
constexpr uint32_t CABLEPARAM_NEVER_GENERIC = 0x4000;
constexpr uint32_t CABLEPARAM_PIGTAIL_ONE = 0x10000;
constexpr uint32_t CABLEPARAM_PIGTAIL_OTHER = 0x20000;
constexpr uint32_t CABLEPARAM_PIGTAIL_MASK = CABLEPARAM_PIGTAIL_ONE | CABLEPARAM_PIGTAIL_OTHER;

constexpr int kCableTypeSlots = 5;

// Extra length a cable may exceed a range by, in metres.
constexpr double kCableLengthAllowance = 0.001;

class CCableParam : public CObject {
    DECLARE_DYNAMIC(CCableParam)
public:
    CCableParam() = default;
    CCableParam(const CCableParam& other) = default;
    CCableParam& operator=(const CCableParam& other) = default;
    // The merged set of a and b; tighter picks the smaller QUALITY and RETLOSS.
    CCableParam(const CCableParam& a, const CCableParam& b, bool tighter);
    ~CCableParam() override = default;

    bool Exchange(CFileXML& file);

    // Consistent, and admits a cable of that length in metres (0 or less: consistency only).
    bool AcceptsLength(double length) const;
    // Whether other has the same cable physics; then takes other's length range
    // when that range contains this one.
    bool Absorb(const CCableParam& other);
    // ", ..." parameter part of a generic cable text; empty when nothing is set.
    CString GetDescription() const;
    CString GetGenericCableText(double length) const;

    CString m_strLabel;
    int32_t m_nParamId = 0;  // -1 for a merged set
    double m_fLenMin = 0;     // metres; 0 = no limit
    double m_fLenMax = 0;
    int32_t m_nLenUnit = 0;
    double m_fDiaMin = 0;     // metres; 0 = no limit
    double m_fDiaMax = 0;
    int32_t m_nDiaUnit = 0;
    int32_t m_nCableType[kCableTypeSlots] = {};
    double m_fQuality = 0;    // optical: MHz*km; copper: delay in ns
    double m_fImpedance = 0;  // -1: conflicting
    double m_fReturnLoss = 0;
    double m_fCapacitance = 0;       // -1: conflicting
    double m_fRefractiveIndex = 0;   // -1: conflicting
    int32_t m_nShieldCode = 0;
    int32_t m_nVendorId = 0;
    uint32_t m_dwFlags = 0;

    // Run time only: set by the merge of two port signals.
    int32_t m_nCoreSignal = 0;
    int32_t m_nConnectorA = 0;
    int32_t m_nConnectorB = 0;
    int32_t m_nGenderA = 0;
    int32_t m_nGenderB = 0;
};

// A value range for display: "2m", "2 - 5m", "2m min", "5m max" or empty.
// A non-zero unit code converts the values from metres first.
CString FormatMeasureRange(const CString& unitText, int32_t unitCode, bool twoDecimals, double min, double max);
