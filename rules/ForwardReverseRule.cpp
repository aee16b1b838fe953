/*
 * Matches the file's current field against the tags of a to/from rule, each tied to one member.
 */
#include "rules/ForwardReverseRule.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CForwardReverseRule, CObject)

bool CForwardReverseRule::ReadField(CFileXML& file) {
    // Later exchanges are skipped once one reports true; false tells the caller that no tag here
    // was taken.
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
