#pragma once
// An attribute rule of a catalog product (ATTRIBUTE block): RULETYPE names the
// item attribute whose value the EFFECT's number adds to.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

constexpr int32_t ATTRIBUTERULE_RESET = 0x1;  // the value is reset before the number is added

class CAttributeRule : public CObject {
    DECLARE_DYNAMIC(CAttributeRule)
public:
    CAttributeRule() = default;
    CAttributeRule(const CAttributeRule&) = default;
    CAttributeRule& operator=(const CAttributeRule&) = default;
    ~CAttributeRule() override = default;

    // Takes the current tag when it is one of the record's.
    virtual bool ReadField(CFileXML& file);

    int32_t m_nRuleType = 0;
    int32_t m_nRuleId = 0;
    CString m_strCondition;
    CString m_strEffect;
    int32_t m_nFlags = 0;
};
