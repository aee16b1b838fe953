#include "pricing/Discount.h"

#include "foundation/FileXML.h"
#include "platform/base/Time.h"
#include "pricing/PriceList.h"

IMPLEMENT_DYNAMIC(CDiscountCondition, CObject)
IMPLEMENT_DYNAMIC(CDiscount, CObject)

bool CDiscountCondition::Exchange(CFileXML& file) {
    return file.ExchangeInt("CONDITIONID", m_nConditionId) || file.ExchangeInt("SUBJECT", m_nSubject) ||
           file.ExchangeInt("ITEM1", m_nItem1) || file.ExchangeInt("ITEM2", m_nItem2) ||
           file.ExchangeString("STRITEM", m_strItem) || file.ExchangeInt("TYPE", m_nType) ||
           ExchangeAmount(file, "MIN", m_fMin) || ExchangeAmount(file, "MAX", m_fMax) ||
           file.ExchangeInt("USETYPE", m_nUseType) || file.ExchangeInt("MANUFACTURER", m_nManufacturer) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

CDiscount::CDiscount() : m_tExpDateBeg(CurrentTime()), m_tExpDateEnd(m_tExpDateBeg) {}

bool CDiscount::Exchange(CFileXML& file) {
    return file.ExchangeString("LABEL", m_strLabel) || file.ExchangeInt("DISCID", m_nDiscId) ||
           file.ExchangeInt("APPLYTO", m_nApplyTo) || file.ExchangeInt("TARGET", m_nTarget) ||
           file.ExchangeInt("TARGETSUB", m_nTargetSub) || file.ExchangeString("TARGETLABEL", m_strTargetLabel) ||
           file.ExchangeInt("TYPE", m_nType) || ExchangeAmount(file, "VALUE", m_fValue) ||
           ExchangeAmount(file, "VALUEFIXED", m_fValueFixed) || file.ExchangeInt("RANGETYPE", m_nRangeType) ||
           ExchangeAmount(file, "MIN", m_fMin) || ExchangeAmount(file, "MAX", m_fMax) ||
           file.ExchangeInt("EXPTYPE", m_nExpType) || file.ExchangeTime("EXPDATEBEG", m_tExpDateBeg) ||
           file.ExchangeTime("EXPDATEEND", m_tExpDateEnd) || file.ExchangeInt("MANUID", m_nManuId) ||
           file.ExchangeInt("USEDIN", m_nUsedIn) || file.ExchangeInt("CURRENCY", m_nCurrency) ||
           file.ExchangeInt("SOURCEDISCID", m_nSourceDiscId) || file.ExchangeInt("FLAGS", m_nFlags);
}

void CDiscount::Write(CFileXML& file) {
    file.WriteTag("DISCOUNT");
    Exchange(file);
    file.WriteTag("CONDITIONS");
    for (CDiscountCondition* condition : m_conditions) {
        file.WriteTag("CONDITION");
        condition->Exchange(file);
        file.WriteTag("CONDITION", true, true);
    }
    file.WriteTag("CONDITIONS", true, true);
    file.WriteTag("DISCOUNT", true, true);
}

void CDiscount::Read(CFileXML& file) {
    while (file.NextTag("/DISCOUNT")) {
        if (file.IsTag("CONDITION")) {
            auto* condition = new CDiscountCondition;
            m_conditions.Add(condition);
            while (file.NextTag("/CONDITION")) condition->Exchange(file);
        } else {
            Exchange(file);
        }
    }
}
