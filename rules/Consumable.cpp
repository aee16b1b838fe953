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
