#pragma once
// A spare (TYPE 3) or accessory (TYPE 2) that may be ordered with a product;
// the same record keeps the entries chosen on an item or a design set.

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;
class CEquipment;
class CRuleLogic;

constexpr int32_t ADDON_TYPE_ACCESSORY = 2;
constexpr int32_t ADDON_TYPE_SPARE = 3;

// FLAGS bits.
constexpr uint32_t ADDON_FLAG_OWN_LABEL = 0x1;      // shown without the carrying item's label
constexpr uint32_t ADDON_FLAG_RULE_LABEL = 0x2;     // LABEL is expanded by the rule language
constexpr uint32_t ADDON_FLAG_NEW_PROPOSED = 0x4;   // a new entry starts with status 0
constexpr uint32_t ADDON_FLAG_NEW_OPTIONAL = 0x8;   // a new entry starts with status 1

class CProductAddon : public CObject {
    DECLARE_DYNAMIC(CProductAddon)
public:
    CProductAddon() = default;
    CProductAddon(const CProductAddon&) = default;
    CProductAddon& operator=(const CProductAddon&) = default;
    ~CProductAddon() override = default;

    virtual void Serialize(CFileXML&) {}
    void Reset() { *this = CProductAddon(); }
    bool Exchange(CFileXML& file);
    // Entered on SPARE or ACCESSORY; reads to /SPARE or /ACCESSORY.
    void Read(CFileXML& file);
    void Write(CFileXML& file);

    bool IsApplicable(CRuleLogic& ruleLogic, CEquipment* item, const CTypedPtrArray<CProductAddon>* chosen);
    int32_t GetDefaultStatus(const CEquipment* item) const;
    CString GetDisplayLabel(CRuleLogic& ruleLogic, CEquipment* item, const CEquipment* shownItem) const;

    int32_t m_nProductId = 0;
    int32_t m_nModelVer = 0;
    int32_t m_nType = 0;
    int32_t m_nGroupId = 0;
    int32_t m_nPartId = 0;
    CString m_strLabel;
    CString m_strCondition;
    int32_t m_nNeed = 0;
    uint32_t m_dwFlags = 0;
    int32_t m_nQuantity = 0;
    int32_t m_nDesGrpId = 0;
    uint64_t m_qwLayerCode = 0;
    int32_t m_nMetaStatus = 0;
    int32_t m_nRunTime = 0;
};
