#include "rules/Consumable.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CConsumableRule, CAttributeRule)
IMPLEMENT_DYNAMIC(CConsumable, CObject)

bool CConsumableRule::ReadField(CFileXML& file) {
    return file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("EFFECT", m_strEffect) ||
           file.ExchangeString("FLOWLOSS", m_strFlowLoss) ||
           file.ExchangeDouble("VALMIN", m_fValMin) ||
           file.ExchangeDouble("VALMAX", m_fValMax) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

CConsumable::CConsumable(const CConsumable& o)
    : CObject(o),
      m_nConId(o.m_nConId),
      m_nPoolId(o.m_nPoolId),
      m_strLabel(o.m_strLabel),
      m_strCondition(o.m_strCondition),
      m_strDescription(o.m_strDescription),
      m_strResolution(o.m_strResolution),
      m_strDocument(o.m_strDocument),
      m_strUnits(o.m_strUnits),
      m_fInitVal(o.m_fInitVal),
      m_tModDate(o.m_tModDate),
      m_nFlags(o.m_nFlags) {
    CopyOwnedArray(m_rules, o.m_rules);
}

bool CConsumable::ReadField(CFileXML& file) {
    return file.ExchangeInt("CONID", m_nConId) ||
           file.ExchangeInt("POOLID", m_nPoolId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("DESCRIPTION", m_strDescription) ||
           file.ExchangeString("RESOLUTION", m_strResolution) ||
           file.ExchangeString("DOCUMENT", m_strDocument) ||
           file.ExchangeString("UNITS", m_strUnits) ||
           file.ExchangeDouble("INITVAL", m_fInitVal) ||
           file.ExchangeTime("MODDATE", m_tModDate) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

void CConsumable::Read(CFileXML& file) {
    while (file.NextTag("/CONSUMABLE")) {
        if (file.IsTag("RULE")) {
            auto* rule = new CConsumableRule;
            m_rules.Add(rule);
            while (file.NextTag("/RULE")) rule->ReadField(file);
        } else {
            ReadField(file);
        }
    }
}
