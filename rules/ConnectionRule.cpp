#include "rules/ConnectionRule.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CConnectionRuleFragment, CObject)
IMPLEMENT_DYNAMIC(CConnectionRule, CObject)

bool CConnectionRuleFragment::ReadField(CFileXML& file, CConnectionRule& rule) {
    return file.ExchangeInt("NODEID", m_nNodeId) ||
           file.ExchangeInt("FRAGID", m_nFragId) ||
           file.ExchangeInt("PRODID", m_nProdId) ||
           file.ExchangeInt("VERSION", m_nVersion) ||
           file.ExchangeInt("TYPEID", m_nTypeId) ||
           file.ExchangeInt("GROUPID", m_nGroupId) ||
           file.ExchangeInt("PORTID", m_nPortId) ||
           file.ExchangeInt("TRAFFICID", m_nTrafficId) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("EFFECT", m_strEffect) ||
           file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeDouble("PARTQTY", m_fPartQty) ||
           file.ExchangeInt("PLUGINID", m_nPluginId) ||
           file.ExchangeInt("PLUGINVER", m_nPluginVer) ||
           rule.ReadField(file);
}

CConnectionRule::CConnectionRule() { Reset(0); }

CConnectionRule::CConnectionRule(const CConnectionRule& o)
    : CObject(o),
      m_nRuleId(o.m_nRuleId),
      m_nNumFrag(o.m_nNumFrag),
      m_nRuleCableId(o.m_nRuleCableId),
      m_fCableMin(o.m_fCableMin),
      m_fCableMax(o.m_fCableMax),
      m_nLoopBack(o.m_nLoopBack),
      m_nTrafficA(o.m_nTrafficA),
      m_nTrafficB(o.m_nTrafficB),
      m_nCableCount(o.m_nCableCount),
      m_dwResultFlags(o.m_dwResultFlags),
      m_strCableDesc(o.m_strCableDesc) {
    CopyOwnedArray(m_fragments, o.m_fragments);
}

void CConnectionRule::Reset(int32_t fragmentCount) {
    m_nRuleId = 0;
    m_nNumFrag = fragmentCount;
    m_nRuleCableId = 0;
    m_fCableMin = -1;
    m_fCableMax = -1;
    m_nLoopBack = 0;
    m_nTrafficA = 0;
    m_nTrafficB = 0;
    m_nCableCount = 1;
    m_dwResultFlags = 0;
    m_strCableDesc.Empty();
    m_unused.RemoveAll();
}

bool CConnectionRule::ReadField(CFileXML& file) {
    return file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeInt("NUMFRAG", m_nNumFrag) ||
           file.ExchangeInt("RULECABLEID", m_nRuleCableId) ||
           file.ExchangeDouble("CABLEMIN", m_fCableMin) ||
           file.ExchangeDouble("CABLEMAX", m_fCableMax) ||
           file.ExchangeInt("LOOPBACK", m_nLoopBack);
}
