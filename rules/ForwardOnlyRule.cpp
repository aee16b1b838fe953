/*
 * Loads a catalog forward rule, converts its older bit word and unpacks its text fields for
 * callers. ReadField fills the members by tag. FinalizeForProduct then rewrites some of them in
 * place, so it belongs after reading and before AppliesToPort, which tests the flags and port list
 * it may set. The placement and macro getters change nothing in the rule: they cut the stored
 * texts afresh on each call, sharing SplitAt and the rules_detail number readers.
 * ExpandHashPropertyTokens needs no rule, only a text and an item.
 */
#include "rules/ForwardOnlyRule.h"

#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/Property.h"
#include "foundation/FileXML.h"
#include "foundation/ListHelpers.h"
#include "project/Equipment.h"
#include "rules/RuleLogicInternal.h"

IMPLEMENT_DYNAMIC(CForwardOnlyRule, CObject)

bool CForwardOnlyRule::ReadField(CFileXML& file) {
    // The chain ends at the first exchange that reports true, and the result is false when no tag
    // was taken. A new member needs its own line here to be exchanged.
    return file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeFloat("HEIGHT", m_fHeight) ||
           file.ExchangeFloat("WIDTH", m_fWidth) ||
           file.ExchangeFloat("DEPTH", m_fDepth) ||
           file.ExchangeFloat("BUFFA", m_fBuffA) ||
           file.ExchangeFloat("BUFFB", m_fBuffB) ||
           file.ExchangeUInt("AIRFLOW", m_dwAirflow) ||
           file.ExchangeInt("HPGROUP", m_nHpGroup) ||
           file.ExchangeInt("HPTYPE", m_nHpType) ||
           file.ExchangeString("HPEQUATION", m_strHpEquation) ||
           file.ExchangeInt("TCTRAFFICID", m_nTcTrafficId) ||
           file.ExchangeInt("TCPORTID", m_nTcPortId) ||
           file.ExchangeInt("TTCPAYLOAD", m_nTtcPayload) ||
           file.ExchangeInt("TTCPROTOCOL", m_nTtcProtocol) ||
           file.ExchangeInt("TTCSIGNAL", m_nTtcSignal) ||
           file.ExchangeString("PORTLABEL", m_strPortLabel) ||
           file.ExchangeString("PORTDESC", m_strPortDesc) ||
           file.ExchangeInt("PLUGINID", m_nPluginId) ||
           file.ExchangeString("PLUGINQTY", m_strPluginQty) ||
           file.ExchangeString("INITCONFIG", m_strInitConfig) ||
           file.ExchangeInt("IMAGE", m_nImage) ||
           file.ExchangeInt("CHASSISID", m_nChassisId) ||
           file.ExchangeInt("BASEPART", m_nBasePart) ||
           file.ExchangeInt("APPPROTID", m_nAppProtId) ||
           file.ExchangeInt("APPPROTSCOPE", m_nAppProtScope) ||
           file.ExchangeInt("APPPROTPARAM1", m_nAppProtParam1) ||
           file.ExchangeInt("APPPROTPARAM2", m_nAppProtParam2) ||
           file.ExchangeInt("APPPROTPARAM3", m_nAppProtParam3) ||
           file.ExchangeFloat("TRIML", m_fTrimL) ||
           file.ExchangeFloat("TRIMR", m_fTrimR) ||
           file.ExchangeFloat("TRIMT", m_fTrimT) ||
           file.ExchangeFloat("TRIMB", m_fTrimB) ||
           file.ExchangeFloat("TRIMFT", m_fTrimFt) ||
           file.ExchangeFloat("TRIMBK", m_fTrimBk) ||
           file.ExchangeInt("CHNGCONN", m_nChngConn) ||
           file.ExchangeInt("PORTPSID", m_nPortPsId) ||
           file.ExchangeDouble("INCLEN", m_fIncLen) ||
           file.ExchangeUInt("BITFIELD", m_dwBitField) ||
           file.ExchangeUInt("FLAGS", m_dwFlags);
}

namespace {

constexpr wchar_t kRecordSeparator = L'\x1E';

// Old BITFIELD bits and what they became.
constexpr uint32_t kOldLabelBits = 0x40 | 0x80 | 0x100;
constexpr uint32_t kOldTrafficFromPort = 0x200;
constexpr uint32_t kOldAllPorts = 0x400;
constexpr uint32_t kBitSize = 0x1000000;
constexpr uint32_t kBitPorts = 0x2000000;

// "a,b" into a pair; "#,#" is (-1, 0).
void ReadPair(const CString& item, int32_t pair[2]) {
    // Only this exact text gives -1, which keeps it distinct from a pair such as "0,0".
    if (item == L"#,#") {
        pair[0] = -1;
        pair[1] = 0;
        return;
    }
    pair[0] = rules_detail::ReadInt32(item.GetString());
    // Without a comma the second number is 0, so "3" reads as (3, 0).
    const int comma = item.Find(L',');
    pair[1] = comma >= 0 ? rules_detail::ReadInt32(item.GetString() + comma + 1) : 0;
}

// Keeps empty items, so positions stay meaningful: "a,,b" gives three items and a trailing
// separator adds an empty last one. The result has at least one item, even for an empty text.
std::vector<CString> SplitAt(const CString& text, wchar_t separator) {
    std::vector<CString> items;
    int start = 0;
    for (;;) {
        const int at = text.Find(separator, start);
        if (at < 0) {
            items.push_back(text.Mid(start));
            return items;
        }
        items.push_back(text.Mid(start, at - start));
        start = at + 1;
    }
}

}  // namespace

bool CForwardOnlyRule::AppliesToPort(const CPort& port) const {
    // The tests are alternatives: the first that holds takes the port, and one that fails only
    // passes it on to the next.
    if (m_dwFlags & FORWARDFLAG_ALL_PORTS) return true;
    if ((m_dwFlags & FORWARDFLAG_FLAGGED_PORTS) && port.m_nDirCode == 1 && port.HasFlaggedCoreSignal(true, true))
        return true;
    // An unset type or group (0) selects nothing by itself.
    if (m_nHpType != 0 && port.m_nTypeId == m_nHpType) return true;
    if (m_nHpGroup != 0 && port.m_nGroupId == m_nHpGroup) return true;
    // The list is matched against the low 16 bits of the port id, so id 0x10005 is looked up as 5.
    return IsInRangeList(m_strHpEquation, int64_t(port.m_nPortId & 0xFFFF));
}

void CForwardOnlyRule::FinalizeForProduct(const CProduct* product) {
    // The word is kept as read because the label bits are cleared from m_dwBitField before the
    // test below asks for them.
    const uint32_t asRead = m_dwBitField;
    if (m_dwBitField & kOldLabelBits) {
        m_dwBitField &= ~kOldLabelBits;
        m_dwBitField |= kBitSize;
    }
    // Old label bits take precedence: the old port bits then stay in the word and no port flag is
    // set. For example, 0x240 becomes 0x1000200 and the function ends here.
    if ((asRead & kOldLabelBits) && (asRead & (kOldTrafficFromPort | kOldAllPorts))) return;
    if (m_dwBitField & kOldAllPorts) {
        m_dwBitField &= ~kOldAllPorts;
        m_dwBitField |= kBitPorts;
        m_dwFlags |= FORWARDFLAG_ALL_PORTS;
    }
    if (m_dwBitField & kOldTrafficFromPort) {
        // The port and traffic are looked up while both ids are still set, as they are zeroed at
        // the end of this block. With no product, port or traffic found, the three traffic members
        // become 0, but the list and flag are still set.
        const CPort* port = product ? product->FindPort(m_nTcPortId) : nullptr;
        const CPortTraffic* traffic = port ? port->FindTraffic(m_nTcTrafficId) : nullptr;
        // Port 7 gives the list "7,", replacing any earlier text, and AppliesToPort then selects
        // by it.
        m_strHpEquation.Format(L"%d,", m_nTcPortId);
        m_nTtcPayload = traffic ? traffic->m_nPayload : 0;
        m_nTtcProtocol = traffic ? traffic->m_nProtocol : 0;
        m_nTtcSignal = traffic ? traffic->m_nPortSig : 0;
        m_dwFlags |= FORWARDFLAG_TRAFFIC_FROM_PORT;
        m_dwBitField &= ~kOldTrafficFromPort;
        m_dwBitField |= kBitPorts;
        m_nTcTrafficId = 0;
        m_nTcPortId = 0;
    }
}

bool CForwardOnlyRule::ParsePlacement(bool secondAlternative, uint64_t& mask, int32_t firstPair[2],
                                      int32_t secondPair[2]) const {
    // The outputs are cleared first, so items absent from the text, or an absent second
    // alternative, leave zeros.
    mask = 0;
    firstPair[0] = firstPair[1] = secondPair[0] = secondPair[1] = 0;
    const int bar = m_strPluginQty.Find(L'|');
    CString chosen;
    if (secondAlternative) {
        if (bar < 0) return false;
        chosen = m_strPluginQty.Mid(bar + 1);
    } else {
        chosen = bar < 0 ? m_strPluginQty : m_strPluginQty.Left(bar);
    }
    // For "1,2>3,4>5|#,#" the first alternative gives (1, 2), (3, 4) and mask 5; the second gives
    // (-1, 0), (0, 0) and mask 0.
    const std::vector<CString> items = SplitAt(chosen, L'>');
    for (size_t i = 0; i < items.size(); ++i) {
        if (i == 0)
            ReadPair(items[i], firstPair);
        else if (i == 1)
            ReadPair(items[i], secondPair);
        else
            mask = rules_detail::ReadUInt64(items[i].GetString());
    }
    return true;
}

bool CForwardOnlyRule::GetMacroParameters(int32_t& p1, int32_t& p2, int32_t& p3, int32_t& p4, int32_t& p5,
                                          uint64_t& mask) const {
    p1 = p2 = p3 = p4 = p5 = 0;
    mask = 0;
    // This test and the one in GetMacroListParameters are complementary, so a macro rule answers
    // to exactly one of the two getters.
    if (!(m_dwFlags & FORWARDFLAG_MACRO) || (uint32_t(m_nPluginId) & FORWARDMACRO_LIST_PARAMETERS)) return false;
    const std::vector<CString> items = SplitAt(m_strPortLabel, kRecordSeparator);
    int32_t* numbers[5] = {&p1, &p2, &p3, &p4, &p5};
    // Missing items leave their zeros and items past the sixth are ignored; two items fill p1 and
    // p2 only.
    for (size_t i = 0; i < items.size() && i < 6; ++i) {
        if (i < 5)
            *numbers[i] = rules_detail::ReadInt32(items[i].GetString());
        else
            mask = rules_detail::ReadUInt64(items[i].GetString());
    }
    return true;
}

bool CForwardOnlyRule::GetMacroListParameters(int32_t& p1, std::vector<int32_t>& ids, int32_t& p3, CString& text1,
                                              CString& text2) const {
    p1 = p3 = 0;
    ids.clear();
    text1.Empty();
    text2.Empty();
    if (!(m_dwFlags & FORWARDFLAG_MACRO) || !(uint32_t(m_nPluginId) & FORWARDMACRO_LIST_PARAMETERS)) return false;
    const std::vector<CString> items = SplitAt(m_strPortLabel, kRecordSeparator);
    if (items.size() > 0) p1 = rules_detail::ReadInt32(items[0].GetString());
    // Empty entries are skipped rather than read as id 0: "4,,9," gives 4 and 9.
    if (items.size() > 1 && !items[1].IsEmpty())
        for (const CString& id : SplitAt(items[1], L','))
            if (!id.IsEmpty()) ids.push_back(rules_detail::ReadInt32(id.GetString()));
    if (items.size() > 2) p3 = rules_detail::ReadInt32(items[2].GetString());
    if (items.size() > 3) text1 = items[3];
    if (items.size() > 4) text2 = items[4];
    return true;
}

CString ExpandHashPropertyTokens(const CString& text, const CEquipment* item) {
    // The early return also covers a null item, whose tokens then stay in the text.
    if (text.Find(L'#') < 0 || !item) return text;
    CString result = text;
    for (const CProperty* property : item->m_properties) {
        if (!property) continue;
        CString token;
        // The closing '#' is part of the token, so property 1 does not match inside "#PROP12#".
        token.Format(L"#PROP%d#", property->m_nPropertyId);
        // Replacement works on the text built so far, so a display value that itself holds a later
        // property's token is expanded too. Tokens naming no property of the item remain.
        if (result.Find(token) >= 0) result.Replace(token, property->GetDisplayValue(true));
    }
    return result;
}
