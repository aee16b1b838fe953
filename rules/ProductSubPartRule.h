#pragma once
// A sub-part rule of a catalog product: when its condition holds for an item,
// its effect sets the quantity and flags of a part line of the sub-part.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CProductSubPartRule : public CObject {
    DECLARE_DYNAMIC(CProductSubPartRule)
public:
    CProductSubPartRule() = default;
    CProductSubPartRule(const CProductSubPartRule&) = default;
    ~CProductSubPartRule() override = default;

    bool Exchange(CFileXML& file);
    // Takes tags until "/SUBPARTRULE" or "/SUBPART".
    void Read(CFileXML& file);

    int32_t m_nRuleId = 0;
    int32_t m_nPartId = 0;
    CString m_strCondition;
    CString m_strEffect;
    int32_t m_nFlags = 0;
};
