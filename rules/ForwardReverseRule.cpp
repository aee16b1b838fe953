#include "rules/ForwardReverseRule.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CForwardReverseRule, CObject)

CForwardReverseRule::CForwardReverseRule(const CForwardReverseRule& o)
    : CObject(o),
      m_nRuleId(o.m_nRuleId),
      m_nType(o.m_nType),
      m_nRestrict(o.m_nRestrict),
      m_nAssocProdId(o.m_nAssocProdId),
      m_nAssocVersion(o.m_nAssocVersion),
      m_nRack(o.m_nRack),
      m_nConnect(o.m_nConnect),
      m_fPosX(o.m_fPosX),
      m_fPosY(o.m_fPosY),
      m_strFixCondition(o.m_strFixCondition),
      m_strDynCondition(o.m_strDynCondition),
      m_strDynEffect(o.m_strDynEffect) {}

bool CForwardReverseRule::ReadField(CFileXML& file) {
    return file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeInt("TYPE", m_nType) ||
           file.ExchangeInt("RESTRICT", m_nRestrict) ||
           file.ExchangeInt("ASSOCPRODID", m_nAssocProdId) ||
           file.ExchangeInt("ASSOCVERSION", m_nAssocVersion) ||
           file.ExchangeInt("RACK", m_nRack) ||
           file.ExchangeInt("CONNECT", m_nConnect) ||
           file.ExchangeFloat("POSX", m_fPosX) ||
           file.ExchangeFloat("POSY", m_fPosY) ||
           file.ExchangeString("FIXCONDITION", m_strFixCondition) ||
           file.ExchangeString("DYNCONDITION", m_strDynCondition) ||
           file.ExchangeString("DYNEFFECT", m_strDynEffect);
}
