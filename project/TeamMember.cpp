/*
 * Ties the seven id and flag fields of a team member to their file tags in one chain that stops at
 * the first call returning true.
 */
#include "project/TeamMember.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CTeamMember, CObject)

bool CTeamMember::Exchange(CFileXML& file) {
    return file.ExchangeInt("SYSTEMID", m_nSystemId) ||
           file.ExchangeInt("DESIGNID", m_nDesignId) ||
           file.ExchangeInt("MEMBERID", m_nMemberId) ||
           file.ExchangeInt("CLIENTID", m_nClientId) ||
           file.ExchangeInt("USERID", m_nUserId) ||
           file.ExchangeInt("GROUPID", m_nGroupId) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}
