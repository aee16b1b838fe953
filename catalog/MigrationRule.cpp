#include "catalog/MigrationRule.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CMigrationRule, CObject)

CMigrationRule::CMigrationRule(const CMigrationRule& other)
    : CObject(other),
      m_nRuleId(other.m_nRuleId),
      m_nTargetVer(other.m_nTargetVer),
      m_nSourceVer(other.m_nSourceVer),
      m_nTyped(other.m_nTyped),
      m_strCondition(other.m_strCondition),
      m_strEffect(other.m_strEffect),
      m_strExtData(other.m_strExtData),
      m_dwFlags(other.m_dwFlags) {}

bool CMigrationRule::Exchange(CFileXML& file) {
    return file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeInt("TARGETVER", m_nTargetVer) ||
           file.ExchangeInt("SOURCEVER", m_nSourceVer) ||
           file.ExchangeInt("TYPED", m_nTyped) ||
           file.ExchangeString("CONDITION", m_strCondition, true) ||
           file.ExchangeString("EFFECT", m_strEffect, true) ||
           file.ExchangeString("EXTDATA", m_strExtData, true) ||
           file.ExchangeUInt("FLAGS", m_dwFlags, true);
}
