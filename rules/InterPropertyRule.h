#pragma once
// An inter-property rule of a catalog product (INTERPROP block); the high 16
// bits of FLAGS are the rule group, the low byte and 0x4000 select the pass.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CInterPropertyRule : public CObject {
    DECLARE_DYNAMIC(CInterPropertyRule)
public:
    CInterPropertyRule() = default;
    CInterPropertyRule(const CInterPropertyRule&) = default;
    CInterPropertyRule& operator=(const CInterPropertyRule&) = default;
    ~CInterPropertyRule() override = default;

    bool ReadField(CFileXML& file);

    int32_t m_nRuleId = 0;
    CString m_strCondition;
    CString m_strEffect;
    int32_t m_nFlags = 0;
};
