#pragma once
// A to/from rule of a catalog product (FORREV block): a related product placed
// with the item (forward), or the item placed with it (reverse).

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

// RESTRICT values.
constexpr int32_t FORREV_BOTH = 0;
constexpr int32_t FORREV_FORWARD_ONLY = 1;
constexpr int32_t FORREV_REVERSE_ONLY = 2;

class CForwardReverseRule : public CObject {
    DECLARE_DYNAMIC(CForwardReverseRule)
public:
    CForwardReverseRule() = default;
    CForwardReverseRule(const CForwardReverseRule& other) = default;
    CForwardReverseRule& operator=(const CForwardReverseRule&) = delete;
    ~CForwardReverseRule() override = default;

    bool ReadField(CFileXML& file);

    int32_t m_nRuleId = 0;
    int32_t m_nType = 0;
    int32_t m_nRestrict = FORREV_BOTH;
    int32_t m_nAssocProdId = 0;
    int32_t m_nAssocVersion = 0;
    int32_t m_nRack = 0;
    int32_t m_nConnect = 0;
    float m_fPosX = 0;
    float m_fPosY = 0;
    CString m_strFixCondition;
    CString m_strDynCondition;
    CString m_strDynEffect;
};
