/*
 * Sorts the tags of an ISSUE block into a member record and the issue it belongs to, and files
 * members under the issue's two sides. Each tag is offered to the member's own fields first and to
 * the issue's fields last, so one reading loop can fill both objects. SetSide goes by the member's
 * SIDEID, so that field has to be read before the call.
 */
#include "rules/CompatibilityIssue.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CCompatibilityIssueMember, CObject)
IMPLEMENT_DYNAMIC(CCompatibilityIssue, CObject)

bool CCompatibilityIssueMember::ReadField(CFileXML& file, CCompatibilityIssue& issue) {
    return file.ExchangeInt("ISSUEIDMEM", m_nIssueIdMem) ||
           file.ExchangeInt("SIDEID", m_nSideId) ||
           file.ExchangeInt("MEMBERID", m_nMemberId) ||
           file.ExchangeInt("PRODID", m_nProdId) ||
           file.ExchangeInt("VERSION", m_nVersion) ||
           file.ExchangeInt("TYPEID", m_nTypeId) ||
           file.ExchangeInt("GROUPID", m_nGroupId) ||
           file.ExchangeInt("PORTID", m_nPortId) ||
           file.ExchangeInt("TRAFFICID", m_nTrafficId) ||
           file.ExchangeInt("PAYLOADID", m_nPayloadId) ||
           file.ExchangeInt("PROTOCOLID", m_nProtocolId) ||
           file.ExchangeInt("SIGNALID", m_nSignalId) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("EFFECT", m_strEffect) ||
           file.ExchangeInt("PLUGINID", m_nPluginId) ||
           file.ExchangeInt("PLUGINVER", m_nPluginVer) ||
           issue.ReadField(file);
}

bool CCompatibilityIssue::ReadField(CFileXML& file) {
    return file.ExchangeInt("ISSUEID", m_nIssueId) ||
           file.ExchangeString("ISSUEDESC", m_strIssueDesc) ||
           file.ExchangeInt("ISSUECABLE", m_nIssueCable) ||
           file.ExchangeFloat("ISSUECABLEMIN", m_fIssueCableMin) ||
           file.ExchangeFloat("ISSUECABLEMAX", m_fIssueCableMax) ||
           file.ExchangeInt("RESCODE", m_nResCode) ||
           file.ExchangeString("RESDESC", m_strResDesc) ||
           file.ExchangeInt("RESCABLE", m_nResCable) ||
           file.ExchangeTime("ISSUELASTDATE", m_tIssueLastDate);
}

// Only SIDEID 1 selects side A; every other value, the default 0 included, lands on side B. A null
// member leaves both sides as they are.
void CCompatibilityIssue::SetSide(CCompatibilityIssueMember* member) {
    if (member == nullptr) return;
    (member->m_nSideId == COMPATIBILITY_SIDE_A ? m_pSideA : m_pSideB) = member;
}
