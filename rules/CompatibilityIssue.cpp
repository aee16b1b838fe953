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

CCompatibilityIssue::CCompatibilityIssue(const CCompatibilityIssue& o)
    : CObject(o),
      m_nIssueId(o.m_nIssueId),
      m_strIssueDesc(o.m_strIssueDesc),
      m_nIssueCable(o.m_nIssueCable),
      m_fIssueCableMin(o.m_fIssueCableMin),
      m_fIssueCableMax(o.m_fIssueCableMax),
      m_nResCode(o.m_nResCode),
      m_strResDesc(o.m_strResDesc),
      m_nResCable(o.m_nResCable),
      m_tIssueLastDate(o.m_tIssueLastDate),
      m_nExtra(o.m_nExtra),
      m_pSideA(o.m_pSideA ? new CCompatibilityIssueMember(*o.m_pSideA) : nullptr),
      m_pSideB(o.m_pSideB ? new CCompatibilityIssueMember(*o.m_pSideB) : nullptr) {}

CCompatibilityIssue::~CCompatibilityIssue() {
    delete m_pSideA;
    delete m_pSideB;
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

void CCompatibilityIssue::SetSide(CCompatibilityIssueMember* member) {
    if (member == nullptr) return;
    CCompatibilityIssueMember*& side = member->m_nSideId == COMPATIBILITY_SIDE_A ? m_pSideA : m_pSideB;
    if (side != member) delete side;
    side = member;
}
