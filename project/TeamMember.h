#pragma once
// A design-team member of a quote (TEAMMEMBER); the owner writes the element tags.

#include <cstdint>

#include "platform/base/Object.h"

class CFileXML;

class CTeamMember : public CObject {
    DECLARE_DYNAMIC(CTeamMember)
public:
    CTeamMember() = default;
    CTeamMember(const CTeamMember&) = default;
    ~CTeamMember() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nSystemId = 0;
    int32_t m_nDesignId = 0;
    int32_t m_nMemberId = 0;
    int32_t m_nClientId = 0;
    int32_t m_nUserId = 0;
    int32_t m_nGroupId = 0;
    int32_t m_nFlags = 0;
};
