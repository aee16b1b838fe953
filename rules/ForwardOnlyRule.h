#pragma once
// A forward rule of a catalog product (FORWARD block): a property-to-object
// rule that sets the item's label, size, ports, plug-ins, image or trims when
// its condition holds, or, with FLAGS 0x40000, a macro rule.

#include <cstdint>

#include "base/Object.h"
#include "base/String.h"

class CFileXML;

// FLAGS bits named here.
constexpr uint32_t FORWARDFLAG_ALL_PORTS = 0x10;
constexpr uint32_t FORWARDFLAG_TRAFFIC_FROM_PORT = 0x20;
constexpr uint32_t FORWARDFLAG_FLAGGED_PORTS = 0x10000;
constexpr uint32_t FORWARDFLAG_MACRO = 0x40000;
// The BITFIELD of the rules a sub-model contributes to a product.
constexpr uint32_t FORWARDBIT_SUBMODEL_MERGED = 0x400000;

class CForwardOnlyRule : public CObject {
    DECLARE_DYNAMIC(CForwardOnlyRule)
public:
    CForwardOnlyRule() = default;
    CForwardOnlyRule(const CForwardOnlyRule&) = default;
    CForwardOnlyRule& operator=(const CForwardOnlyRule&) = default;
    ~CForwardOnlyRule() override = default;

    bool ReadField(CFileXML& file);

    int32_t m_nRuleId = 0;
    CString m_strCondition;
    CString m_strLabel;
    float m_fHeight = 0;
    float m_fWidth = 0;
    float m_fDepth = 0;
    float m_fBuffA = 0;
    float m_fBuffB = 0;
    uint32_t m_dwAirflow = 0;
    int32_t m_nHpType = 0;
    int32_t m_nHpGroup = 0;
    CString m_strHpEquation;
    int32_t m_nTcTrafficId = 0;
    int32_t m_nTcPortId = 0;
    int32_t m_nTtcPayload = 0;
    int32_t m_nTtcProtocol = 0;
    int32_t m_nTtcSignal = 0;
    CString m_strPortDesc;
    CString m_strPortLabel;  // a macro rule's parameter list
    int32_t m_nPluginId = 0;  // a macro rule's flag word
    CString m_strPluginQty;   // a macro rule's placement text
    CString m_strInitConfig;
    int32_t m_nImage = 0;
    int32_t m_nChassisId = 0;
    int32_t m_nBasePart = 0;
    int32_t m_nAppProtId = 0;
    int32_t m_nAppProtScope = 0;
    int32_t m_nAppProtParam1 = 0;
    int32_t m_nAppProtParam2 = 0;
    int32_t m_nAppProtParam3 = 0;
    float m_fTrimL = 0;
    float m_fTrimR = 0;
    float m_fTrimT = 0;
    float m_fTrimB = 0;
    float m_fTrimFt = 0;
    float m_fTrimBk = 0;
    int32_t m_nChngConn = 0;
    int32_t m_nPortPsId = 0;
    double m_fIncLen = 0;
    uint32_t m_dwBitField = 0;
    uint32_t m_dwFlags = 0;
};
