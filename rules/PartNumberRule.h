#pragma once
// A part-number rule of a catalog product (PARTNUM block): when its condition
// holds, its fragments go into the item's part number and description at POSITION.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CPartNumberRule : public CObject {
    DECLARE_DYNAMIC(CPartNumberRule)
public:
    CPartNumberRule() = default;
    CPartNumberRule(const CPartNumberRule&) = default;
    CPartNumberRule& operator=(const CPartNumberRule&) = default;
    ~CPartNumberRule() override = default;

    bool ReadField(CFileXML& file);

    int32_t m_nRuleId = 0;
    int32_t m_nPosition = 0;
    CString m_strCondition;
    CString m_strPnFrag;
    CString m_strDescFrag;
    int32_t m_nFlags = 0;
};
