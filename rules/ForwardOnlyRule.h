#pragma once
// A forward rule of a catalog product (FORWARD block): a property-to-object
// rule that sets the item's label, size, ports, plug-ins, image or trims when
// its condition holds, or, with FLAGS 0x40000, a macro rule.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

#include <vector>

class CEquipment;
class CFileXML;
class CPort;
class CProduct;

// FLAGS bits named here.
constexpr uint32_t FORWARDFLAG_ALL_PORTS = 0x10;
constexpr uint32_t FORWARDFLAG_TRAFFIC_FROM_PORT = 0x20;
constexpr uint32_t FORWARDFLAG_FLAGGED_PORTS = 0x10000;
constexpr uint32_t FORWARDFLAG_MACRO = 0x40000;
// PLUGINID of a macro rule: the parameters in their list form.
constexpr uint32_t FORWARDMACRO_LIST_PARAMETERS = 0x20;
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

    // Whether the rule's port selection takes the port.
    bool AppliesToPort(const CPort& port) const;
    // Moves the BITFIELD bits of older catalogs to their present meaning and
    // takes the traffic class of a named port of the product.
    void FinalizeForProduct(const CProduct* product);
    // A macro rule's placement (PLUGINQTY): the first or second alternative,
    // cut at '>' into two pairs and a mask. False only when the second
    // alternative is asked and there is none.
    bool ParsePlacement(bool secondAlternative, uint64_t& mask, int32_t firstPair[2], int32_t secondPair[2]) const;
    // A macro rule's parameter list (PORTLABEL, items separated by 0x1E): five
    // numbers and a mask; false (all 0) for a rule that is no macro of that form.
    bool GetMacroParameters(int32_t& p1, int32_t& p2, int32_t& p3, int32_t& p4, int32_t& p5, uint64_t& mask) const;
    // The list form (PLUGINID 0x20): a number, a ',' list of ids, a number and two texts.
    bool GetMacroListParameters(int32_t& p1, std::vector<int32_t>& ids, int32_t& p3, CString& text1,
                                CString& text2) const;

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

// Every '#PROP<id>#' of the text replaced by the display value of the item's
// property with that id.
CString ExpandHashPropertyTokens(const CString& text, const CEquipment* item);
