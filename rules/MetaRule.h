#pragma once
// A meta rule (METARULE block): for a time window and an audience it gives
// catalog items a lifecycle status, rewrites their texts or adds property
// buttons, through its actions.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CFileXML;

// CMetaRule FLAGS bits.
constexpr uint32_t METARULE_INACTIVE = 0x10000;        // run time: a product's rule not active now
constexpr uint32_t METARULE_END_DATE = 0x20000;        // DATEEND applies
constexpr uint32_t METARULE_AUDIENCE_STATUS = 0x100000;
constexpr uint32_t METARULE_ANY_PART_RANGE = 0x200000;
constexpr uint32_t METARULE_WITH_RULE_ID = 0x400000;   // conditions run with the rule id
constexpr uint32_t METARULE_SECOND_LIST = 0x800000;

// CMetaAction WHERE bits whose ITEM1 and ITEM2 name a product's own objects.
constexpr uint32_t METAACTION_WHERE_PRODUCT_OBJECTS = 0x1C;

class CMetaAudience : public CObject {
    DECLARE_DYNAMIC(CMetaAudience)
public:
    CMetaAudience() = default;
    CMetaAudience(const CMetaAudience&) = default;
    CMetaAudience& operator=(const CMetaAudience&) = default;
    ~CMetaAudience() override = default;

    bool ReadField(CFileXML& file);

    uint32_t m_nAudieId = 0;
    uint32_t m_nType = 0;
    int32_t m_nItem = 0;
    CString m_strValue;
    uint32_t m_dwFlags = 0;  // 0x1 combine with AND, 0x2 negate
};

class CMetaAction : public CObject {
    DECLARE_DYNAMIC(CMetaAction)
public:
    CMetaAction() = default;
    CMetaAction(const CMetaAction&) = default;
    CMetaAction& operator=(const CMetaAction&) = default;
    ~CMetaAction() override = default;

    bool ReadField(CFileXML& file);

    uint32_t m_nActionId = 0;
    uint32_t m_nType = 0;  // 0x1 status, 0x2 button, 0x4 replace, 0x8 append, 0x10 prepend
    int32_t m_nIconOrTag = 0;
    CString m_strHover;
    CString m_strOldTxt;
    CString m_strNewTxt;
    int32_t m_nOldPart = 0;
    int32_t m_nNewPart = 0;
    uint32_t m_dwWhere = 0;  // 0 = every place
    int32_t m_nItem1 = 0;
    int32_t m_nItem2 = 0;
    int32_t m_nItem3 = 0;
    uint32_t m_dwScope = 0;  // 0 = every scope
    uint32_t m_nLaunchId = 0;
    CString m_strLaunchData;
    uint32_t m_nHostId = 0;
    CString m_strHostConfig;
    CString m_strSelfConfig;
    uint32_t m_dwFlags = 0;
};

class CMetaRule : public CObject {
    DECLARE_DYNAMIC(CMetaRule)
public:
    // The dates start at the current time.
    CMetaRule();
    // Copies the fields, the audiences and the actions.
    CMetaRule(const CMetaRule& other) = default;
    CMetaRule& operator=(const CMetaRule&) = delete;
    ~CMetaRule() override = default;

    bool ReadField(CFileXML& file);
    // Entered on METARULE, reads to /METARULE with its audiences and actions.
    void Read(CFileXML& file);
    // Adds the action's TYPE, WHERE and SCOPE to the masks; 0 counts as all bits.
    void MergeActionMasks(const CMetaAction& action);

    uint32_t m_nRuleId = 0;
    CString m_strLabel;
    int64_t m_tDateBeg = 0;
    int64_t m_tDateEnd = 0;
    CString m_strSubject;
    std::string m_strMessage;  // 8-bit text
    int64_t m_tDateMod = 0;
    uint32_t m_dwFlags = 0;
    std::vector<int32_t> m_parts;
    CCopyablePtrArray<CMetaAudience> m_audiences;
    CCopyablePtrArray<CMetaAction> m_actions;
    uint32_t m_dwTypeMask = 0;
    uint32_t m_dwPlaceMask = 0;
    uint32_t m_dwScopeMask = 0;
};
