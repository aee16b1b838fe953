/*
 * Merges two sets of cable requirements into one, tests a set against a cable length and words it
 * as a generic cable. The merging constructor never reports failure: conflicting electrical or
 * optical values become -1, and ranges that do not overlap end with the minimum above the maximum.
 * AcceptsLength detects both, so ask it before describing a merged set, or GetDescription prints
 * the -1 as a value. Lengths and diameters stay in metres until FormatMeasureRange converts them.
 * Labels come from theApp.m_pProductSpecSet.
 */
#include "catalog/CableParam.h"

#include <algorithm>

#include "catalog/Connector.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "foundation/Units.h"

IMPLEMENT_DYNAMIC(CCableParam, CObject)

namespace {

// Conflicting values of a merge are kept as -1.
double CommonOrConflict(double a, double b) { return IsEqual(a, b) ? a : -1.0; }

// Compares within the tolerance, as -1 is stored in a double that may have been through a file.
bool IsConflict(double v) { return IsZero(v + 1.0); }

// "Greater than 0": positive and not zero within the tolerance.
bool IsPositive(double v) { return v >= kTolerance; }

CString FormatMeasure(double value, bool twoDecimals) {
    CString text = FormatString(twoDecimals ? L"%.2f" : L"%.1f", value);
    CropTrailingZerosString(text);
    return text;
}

// A missing store and an unknown id both give "[unknown]", so callers can build their text without
// checking.
CString ConnectorLabel(int32_t connectorId) {
    const CConnector* connector = theApp.m_pProductSpecSet ? theApp.m_pProductSpecSet->FindConnector(connectorId) : nullptr;
    return connector ? connector->m_strLabel : CString(L"[unknown]");
}

}  // namespace

// Members not assigned here keep their defaults: the unit codes, connectors, genders and core
// signal are all 0 afterwards and must be set by whoever needs them.
CCableParam::CCableParam(const CCableParam& a, const CCableParam& b, bool tighter) : CObject() {
    m_strLabel = a.m_strLabel == b.m_strLabel ? a.m_strLabel : a.m_strLabel + L" | " + b.m_strLabel;
    m_nParamId = -1;

    // An open maximum (0) counts as the smaller one, so the merge stays open.
    m_fLenMin = std::max(a.m_fLenMin, b.m_fLenMin);
    // The merged range is the overlap: 1 to 5 with 3 to 10 gives 3 to 5. Ranges 1 to 2 and 3 to 4
    // give 3 to 2, which AcceptsLength rejects.
    m_fLenMax = std::min(a.m_fLenMax, b.m_fLenMax);
    m_fDiaMin = std::max(a.m_fDiaMin, b.m_fDiaMin);
    m_fDiaMax = std::min(a.m_fDiaMax, b.m_fDiaMax);

    m_fQuality = tighter ? std::min(a.m_fQuality, b.m_fQuality) : std::max(a.m_fQuality, b.m_fQuality);
    m_fReturnLoss = tighter ? std::min(a.m_fReturnLoss, b.m_fReturnLoss) : std::max(a.m_fReturnLoss, b.m_fReturnLoss);

    m_fImpedance = CommonOrConflict(a.m_fImpedance, b.m_fImpedance);
    m_fCapacitance = CommonOrConflict(a.m_fCapacitance, b.m_fCapacitance);
    m_fRefractiveIndex = CommonOrConflict(a.m_fRefractiveIndex, b.m_fRefractiveIndex);
    // A difference in shield code or vendor falls back to 0 instead of -1, so AcceptsLength does
    // not treat it as a conflict.
    m_nShieldCode = a.m_nShieldCode == b.m_nShieldCode ? a.m_nShieldCode : 0;
    m_nVendorId = a.m_nVendorId == b.m_nVendorId ? a.m_nVendorId : 0;

    // Must come before the slot loop, which adds standard bits to this value. Only a decides
    // whether the result is optical, while a never-generic bit on either side is kept. Pigtail
    // bits are not carried over.
    m_dwFlags = (a.m_dwFlags & CABLEPARAM_OPTICAL) | ((a.m_dwFlags | b.m_dwFlags) & CABLEPARAM_NEVER_GENERIC);

    bool aHasType = false;
    int next = 0;
    // Keeps the cable types both sides name, in the order of a and packed from slot 0. With a
    // holding 7, 9 and b holding 9, 4, 7, all of the same kind, the result is 7, 9.
    for (int i = 0; i < kCableTypeSlots; ++i) {
        if (a.m_nCableType[i] == 0) continue;
        aHasType = true;
        const bool aStandard = (a.m_dwFlags & (CABLEPARAM_STANDARD_SLOT0 << i)) != 0;
        for (int j = 0; j < kCableTypeSlots && next < kCableTypeSlots; ++j) {
            if (b.m_nCableType[j] == 0 || b.m_nCableType[j] != a.m_nCableType[i]) continue;
            const bool bStandard = (b.m_dwFlags & (CABLEPARAM_STANDARD_SLOT0 << j)) != 0;
            // The same number can stand for a cable type or for a standard cable, so the ids match
            // only if both slots have the same kind.
            if (aStandard != bStandard) continue;
            m_nCableType[next] = a.m_nCableType[i];
            // The bit follows the new slot, not the old one: a match from slot 3 that lands in
            // slot 0 sets bit 0.
            if (aStandard) m_dwFlags |= CABLEPARAM_STANDARD_SLOT0 << next;
            ++next;
        }
    }
    // With no type in a, no slot was filled and no standard bit set, so the bits of a are taken
    // over unchanged.
    if (!aHasType) m_dwFlags |= a.m_dwFlags & CABLEPARAM_STANDARD_MASK;
}

// The members from m_nCoreSignal on are not exchanged, so a set read from a file has them at 0.
bool CCableParam::Exchange(CFileXML& file) {
    return file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeInt("PARAMID", m_nParamId) ||
           file.ExchangeDouble("LENMIN", m_fLenMin) ||
           file.ExchangeDouble("LENMAX", m_fLenMax) ||
           file.ExchangeInt("LENUNIT", m_nLenUnit) ||
           file.ExchangeDouble("DIAMIN", m_fDiaMin) ||
           file.ExchangeDouble("DIAMAX", m_fDiaMax) ||
           file.ExchangeInt("DIAUNIT", m_nDiaUnit) ||
           file.ExchangeInt("CABLETYPE0", m_nCableType[0]) ||
           file.ExchangeInt("CABLETYPE1", m_nCableType[1]) ||
           file.ExchangeInt("CABLETYPE2", m_nCableType[2]) ||
           file.ExchangeInt("CABLETYPE3", m_nCableType[3]) ||
           file.ExchangeInt("CABLETYPE4", m_nCableType[4]) ||
           file.ExchangeDouble("QUALITY", m_fQuality) ||
           file.ExchangeDouble("IMPEDANCE", m_fImpedance) ||
           file.ExchangeDouble("RETLOSS", m_fReturnLoss) ||
           file.ExchangeDouble("CAPACITANCE", m_fCapacitance) ||
           file.ExchangeDouble("REFRACTIND", m_fRefractiveIndex) ||
           file.ExchangeInt("SHLDCODE", m_nShieldCode) ||
           file.ExchangeInt("VENDORID", m_nVendorId) ||
           file.ExchangeUInt("FLAGS", m_dwFlags);
}

bool CCableParam::AcceptsLength(double length) const {
    if (IsConflict(m_fImpedance) || IsConflict(m_fCapacitance) || IsConflict(m_fRefractiveIndex)) return false;
    // A maximum of 0 means no limit, so the range can only contradict itself when the maximum is
    // positive.
    if (IsPositive(m_fLenMax) && m_fLenMin - m_fLenMax >= kTolerance) return false;
    if (IsPositive(m_fDiaMax) && m_fDiaMin - m_fDiaMax >= kTolerance) return false;
    // Contradictions are settled above, so a call without a real length can stop here with a yes.
    if (IsZero(length) || length < 0) return true;
    // The allowance widens the range at both ends: with a range of 2 to 5, lengths of 1.9995 and
    // 5.0005 still pass.
    if (IsPositive(m_fLenMin) && (m_fLenMin - kCableLengthAllowance) - length >= kTolerance) return false;
    if (IsPositive(m_fLenMax) && length - (m_fLenMax + kCableLengthAllowance) >= kTolerance) return false;
    return true;
}

// Returns true whenever the physics agree, even if the length range is left alone. Cable types,
// vendor, flags and connectors are not compared, so the caller has to check those if they matter.
bool CCableParam::Absorb(const CCableParam& other) {
    if (!IsEqual(m_fDiaMin, other.m_fDiaMin) || !IsEqual(m_fDiaMax, other.m_fDiaMax) ||
        !IsEqual(m_fQuality, other.m_fQuality) || !IsEqual(m_fImpedance, other.m_fImpedance) ||
        !IsEqual(m_fReturnLoss, other.m_fReturnLoss) || !IsEqual(m_fCapacitance, other.m_fCapacitance) ||
        !IsEqual(m_fRefractiveIndex, other.m_fRefractiveIndex) || m_nShieldCode != other.m_nShieldCode ||
        m_nCoreSignal != other.m_nCoreSignal)
        return false;
    // A set of 2 to 5 takes over 1 to 10 from other. A set of 1 to 10 meeting 2 to 5 keeps its own
    // range, as the other one is narrower.
    const bool minContains = other.m_fLenMin < m_fLenMin || IsEqual(other.m_fLenMin, m_fLenMin);
    const bool maxContains = other.m_fLenMax > m_fLenMax || IsEqual(other.m_fLenMax, m_fLenMax);
    if (minContains && maxContains) {
        m_fLenMin = other.m_fLenMin;
        m_fLenMax = other.m_fLenMax;
    }
    return true;
}

CString FormatMeasureRange(const CString& unitText, int32_t unitCode, bool twoDecimals, double min, double max) {
    // UNIT_NONE marks values that are not lengths, such as ohms or dB; converting them from metres
    // would corrupt them.
    if (unitCode != UNIT_NONE) {
        min = FromMeters(unitCode, min);
        max = FromMeters(unitCode, max);
    }
    const bool hasMin = !IsZero(min);
    const bool hasMax = !IsZero(max);
    // Needs hasMin, or two zeros would count as an equal pair and print a value instead of the
    // empty text that callers rely on.
    if (hasMin && IsEqual(min, max)) return FormatMeasure(min, twoDecimals) + unitText;
    if (hasMin && hasMax) return FormatMeasure(min, twoDecimals) + L" - " + FormatMeasure(max, twoDecimals) + unitText;
    if (hasMin) return FormatMeasure(min, twoDecimals) + unitText + L" min";
    if (hasMax) return FormatMeasure(max, twoDecimals) + unitText + L" max";
    return CString();
}

CString CCableParam::GetDescription() const {
    CString text;
    // Each part brings its own leading comma, so the result can be appended directly to other
    // text, and unset values vanish without leaving a stray separator.
    auto add = [&text](const CString& range, const wchar_t* suffix) {
        if (!range.IsEmpty()) text += L", " + range + suffix;
    };
    if (m_dwFlags & CABLEPARAM_OPTICAL) {
        add(FormatMeasureRange(L"um", UNIT_UM, false, m_fDiaMin, m_fDiaMax), L" diameter");
        // Passing one value as both minimum and maximum selects the single-value form, and a value
        // of 0 gives no text. m_fQuality is shown as bandwidth here and as delay for copper.
        add(FormatMeasureRange(L" MHz*km quality", UNIT_NONE, false, m_fQuality, m_fQuality), L"");
        add(FormatMeasureRange(L" dB return loss", UNIT_NONE, false, m_fReturnLoss, m_fReturnLoss), L"");
        add(FormatMeasureRange(L" refractive index", UNIT_NONE, false, m_fRefractiveIndex, m_fRefractiveIndex), L"");
    } else {
        add(FormatMeasureRange(L"AWG", UNIT_AWG, false, m_fDiaMin, m_fDiaMax), L" diameter");
        add(FormatMeasureRange(L"ns delay", UNIT_NONE, false, m_fQuality, m_fQuality), L"");
        add(FormatMeasureRange(L" Ohm impedance", UNIT_NONE, false, m_fImpedance, m_fImpedance), L"");
        add(FormatMeasureRange(L" dB return loss", UNIT_NONE, false, m_fReturnLoss, m_fReturnLoss), L"");
        add(FormatMeasureRange(L" pF/m capacitance", UNIT_NONE, false, m_fCapacitance, m_fCapacitance), L"");
    }
    return text;
}

CString CCableParam::GetGenericCableText(double length) const {
    CString text = L"Generic ";
    if (theApp.m_nUnitSystem == UNIT_SYSTEM_IMPERIAL)
        text += FormatMeasureRange(L"ft", UNIT_FT, false, length, length);
    else
        text += FormatMeasureRange(L"m", UNIT_M, false, length, length);

    if (m_nCableType[0] != 0) {
        text += L" ";
        // Remembered before the label is added, so the test below can tell whether the label
        // itself begins with CAT.
        const int labelStart = text.GetLength();
        const bool standard = (m_dwFlags & CABLEPARAM_STANDARD_SLOT0) != 0;
        text += theApp.m_pProductSpecSet ? theApp.m_pProductSpecSet->GetCableTypeLabel(m_nCableType[0], standard)
                                         : CString(L"[unknown]");
        // A generic CAT grade admits every better grade.
        if (uint32_t(m_nCableType[0]) < 0x200000 && text.Find(L"CAT") == labelStart) text += L" or better";
    }
    text += L" cable, ";

    // Both bits mean neither end has a connector; a single bit means one end has. Which bit is set
    // does not matter below: the end with a non-zero connector id is named, A first.
    const uint32_t pigtail = m_dwFlags & CABLEPARAM_PIGTAIL_MASK;
    if (pigtail == CABLEPARAM_PIGTAIL_MASK) {
        text += L"without connectors";
    } else if (pigtail != 0) {
        const bool useA = m_nConnectorA != 0;
        text.AppendFormat(L"%s-%s connector to pigtail", ConnectorLabel(useA ? m_nConnectorA : m_nConnectorB),
                          GetGenderText(useA ? m_nGenderA : m_nGenderB));
    } else if (m_nConnectorA != m_nConnectorB || m_nGenderA != m_nGenderB) {
        text.AppendFormat(L"%s-%s to %s-%s connectors", ConnectorLabel(m_nConnectorA), GetGenderText(m_nGenderA),
                          ConnectorLabel(m_nConnectorB), GetGenderText(m_nGenderB));
    } else {
        text.AppendFormat(L"%s-%s connectors", ConnectorLabel(m_nConnectorA), GetGenderText(m_nGenderA));
    }

    text += GetDescription();
    return text;
}
