#pragma once
// A consumable resource pool of a catalog product or of the design (CONSUMABLE
// block): a balance of one resource kind (CONID; 1 is power) with the rules
// that add to it, draw into it or supply from it.

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"
#include "rules/AttributeRule.h"

class CEquipment;
class CFileXML;

constexpr int32_t CONSUMABLE_KIND_POWER = 1;
// Pool FLAGS bit: the kind is evaluated over the design.
constexpr int32_t CONSUMABLE_DESIGN_POOL = 0x8;

// Rule FLAGS bits.
constexpr int32_t CONSUMABLERULE_DRAW = 0x1;
constexpr int32_t CONSUMABLERULE_SUPPLY = 0x2;

class CConsumableRule : public CAttributeRule {
    DECLARE_DYNAMIC(CConsumableRule)
public:
    CConsumableRule() = default;
    CConsumableRule(const CConsumableRule&) = default;
    CConsumableRule& operator=(const CConsumableRule&) = default;
    ~CConsumableRule() override = default;

    bool ReadField(CFileXML& file) override;

    CString m_strFlowLoss;
    double m_fValMin = 0;
    double m_fValMax = 0;
};

class CConsumable : public CObject {
    DECLARE_DYNAMIC(CConsumable)
public:
    CConsumable() = default;
    // Copies the fields and the rules.
    CConsumable(const CConsumable& other) = default;
    CConsumable& operator=(const CConsumable&) = delete;
    ~CConsumable() override = default;

    bool ReadField(CFileXML& file);
    // Entered on CONSUMABLE, reads to /CONSUMABLE; RULE children become rules.
    void Read(CFileXML& file);

    // ---- equiprecord: asked by the consumable counting; the consumable rules build them ----
    bool IsConditionMet(CEquipment*) const { return false; }
    // Count mode: 1 a rule for the key holds, -1 one is there but fails, 0 none.
    int32_t FindApplicableRule(CEquipment*, int32_t, bool, bool) const { return -1; }
    // ---- end equiprecord ----

    int32_t m_nConId = 0;
    int32_t m_nPoolId = 0;
    CString m_strLabel;
    CString m_strCondition;
    CString m_strDescription;
    CString m_strResolution;
    CString m_strDocument;
    CString m_strUnits;
    double m_fInitVal = 0;
    int64_t m_tModDate = 0;
    int32_t m_nFlags = 0;
    CCopyablePtrArray<CConsumableRule> m_rules;
};
