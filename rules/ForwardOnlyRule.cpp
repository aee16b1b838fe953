#include "rules/ForwardOnlyRule.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CForwardOnlyRule, CObject)

bool CForwardOnlyRule::ReadField(CFileXML& file) {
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
