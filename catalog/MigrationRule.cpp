/*
 * Binds each field of a migration rule to its tag in one short-circuit chain, so an exchange that
 * returns true ends the search and leaves the fields after it untouched.
 */
#include "catalog/MigrationRule.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CMigrationRule, CObject)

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
