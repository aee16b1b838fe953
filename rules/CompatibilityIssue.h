#pragma once
// A catalog record of a known problem between two sides (products, ports,
// traffics); the members of an ISSUE with the same ISSUEID form one issue.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CCompatibilityIssue;
class CFileXML;

constexpr int32_t COMPATIBILITY_SIDE_A = 1;

class CCompatibilityIssueMember : public CObject {
    DECLARE_DYNAMIC(CCompatibilityIssueMember)
public:
    CCompatibilityIssueMember() = default;
    CCompatibilityIssueMember(const CCompatibilityIssueMember&) = default;
    CCompatibilityIssueMember& operator=(const CCompatibilityIssueMember&) = default;
    ~CCompatibilityIssueMember() override = default;

    // One tag of an ISSUE block: the member's own fields, else the issue's.
    bool ReadField(CFileXML& file, CCompatibilityIssue& issue);

    int32_t m_nIssueIdMem = 0;
    int32_t m_nSideId = 0;
    int32_t m_nMemberId = 0;
    int32_t m_nProdId = 0;
    int32_t m_nVersion = 0;
    int32_t m_nTypeId = 0;
    int32_t m_nGroupId = 0;
    int32_t m_nPortId = 0;
    int32_t m_nTrafficId = 0;
    int32_t m_nPayloadId = 0;
    int32_t m_nProtocolId = 0;
    int32_t m_nSignalId = 0;
    CString m_strCondition;
    CString m_strEffect;
    int32_t m_nPluginId = 0;
    int32_t m_nPluginVer = 0;
};

class CCompatibilityIssue : public CObject {
    DECLARE_DYNAMIC(CCompatibilityIssue)
public:
    CCompatibilityIssue() = default;
    // All fields and copies of both sides.
    CCompatibilityIssue(const CCompatibilityIssue& other) = default;
    CCompatibilityIssue& operator=(const CCompatibilityIssue&) = delete;
    ~CCompatibilityIssue() override = default;

    bool ReadField(CFileXML& file);
    // Takes the member as side A (SIDEID 1) or side B, replacing an earlier one.
    void SetSide(CCompatibilityIssueMember* member);

    int32_t m_nIssueId = 0;
    CString m_strIssueDesc;
    int32_t m_nIssueCable = 0;
    float m_fIssueCableMin = -1;
    float m_fIssueCableMax = -1;
    int32_t m_nResCode = 0;
    CString m_strResDesc;
    int32_t m_nResCable = 0;
    int64_t m_tIssueLastDate = 0;
    int32_t m_nExtra = 0;
    CClonePtr<CCompatibilityIssueMember> m_pSideA;
    CClonePtr<CCompatibilityIssueMember> m_pSideB;
};
