#pragma once
// A product's rule for carrying values stored under another model version over
// to the current one.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CMigrationRule : public CObject {
    DECLARE_DYNAMIC(CMigrationRule)
public:
    CMigrationRule() = default;
    CMigrationRule(const CMigrationRule& other) = default;
    CMigrationRule& operator=(const CMigrationRule& other) = default;
    ~CMigrationRule() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nRuleId = 0;
    int32_t m_nTargetVer = 0;
    int32_t m_nSourceVer = 0;
    int32_t m_nTyped = 0;
    CString m_strCondition;
    CString m_strEffect;
    CString m_strExtData;
    uint32_t m_dwFlags = 0;
};
