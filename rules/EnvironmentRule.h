#pragma once
// An environment rule of a catalog product (ENVIRONMENT block); the low 4 bits
// of FLAGS select when it applies.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CEnvironmentRule : public CObject {
    DECLARE_DYNAMIC(CEnvironmentRule)
public:
    CEnvironmentRule() = default;
    CEnvironmentRule(const CEnvironmentRule&) = default;
    CEnvironmentRule& operator=(const CEnvironmentRule&) = default;
    ~CEnvironmentRule() override = default;

    bool ReadField(CFileXML& file);

    int32_t m_nRuleId = 0;
    CString m_strCondition;
    CString m_strEffect;
    int32_t m_nFlags = 0;
};
