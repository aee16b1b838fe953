#pragma once
// A part that a catalog product always brings along, with its rules.

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"

class CFileXML;
class CProductSubPartRule;  // rules/; the owning array lives in ProductSubPart.cpp

constexpr uint32_t SUBPART_FLAG_SUBMODEL_PLACEHOLDER = 0x8;  // PARTID is a sub-model's SUBMODID

class CProductSubPart : public CObject {
    DECLARE_DYNAMIC(CProductSubPart)
public:
    CProductSubPart();
    CProductSubPart(const CProductSubPart& other);
    // The copy merged from a sub-model: its rule ids carry the sub-model id in their high 16 bits.
    CProductSubPart(const CProductSubPart& other, int32_t subModelId);
    CProductSubPart& operator=(const CProductSubPart&) = delete;
    ~CProductSubPart() override;

    virtual void Serialize(CFileXML&) {}
    bool Exchange(CFileXML& file);
    // Entered on SUBPART, reads to /SUBPART.
    void Read(CFileXML& file);
    void Write(CFileXML& file);

    int32_t m_nPartId = 0;
    double m_fQtyDef = 0;
    uint32_t m_dwFlags = 0;
    int32_t m_nSubModelId = 0;
    CCopyablePtrArray<CProductSubPartRule> m_rules;
};
