#include "pricing/GroupDisplay.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CGroupDisplayMember, CObject)
IMPLEMENT_DYNAMIC(CGroupDisplay, CObject)

bool CGroupDisplayMember::Exchange(CFileXML& file) {
    return file.ExchangeInt("GROUPID", m_nGroupId) || file.ExchangeInt("TYPEID", m_nTypeId) ||
           file.ExchangeInt("SUBID", m_nSubId) || file.ExchangeInt("TECHID", m_nTechId) ||
           file.ExchangeInt("MANUID", m_nManuId) || file.ExchangeInt("FLAGS", m_nFlags);
}

CGroupDisplay::CGroupDisplay(const CGroupDisplay& source)
    : CObject(),
      m_nGroupId(source.m_nGroupId),
      m_nParentId(source.m_nParentId),
      m_strLabel(source.m_strLabel),
      m_nSequence(source.m_nSequence),
      m_nFlags(source.m_nFlags),
      m_fAmount(source.m_fAmount) {
    for (const CGroupDisplayMember* member : source.m_members) m_members.Add(new CGroupDisplayMember(*member));
    for (const CGroupDisplay* group : source.m_subgroups) m_subgroups.Add(new CGroupDisplay(*group));
}

bool CGroupDisplay::Exchange(CFileXML& file) {
    return file.ExchangeInt("GROUPID", m_nGroupId) || file.ExchangeInt("PARENT", m_nParentId) ||
           file.ExchangeString("LABEL", m_strLabel) || file.ExchangeInt("SEQUENCE", m_nSequence) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

void CGroupDisplay::Write(CFileXML& file) {
    if (m_nFlags & GROUPDISPLAY_GENERATED) return;
    file.WriteTag("DISPLAYGROUP");
    Exchange(file);
    if (!m_members.IsEmpty()) {
        file.WriteTag("GROUPMEMBERS");
        for (CGroupDisplayMember* member : m_members) {
            file.WriteTag("GROUPMEMBER");
            member->Exchange(file);
            file.WriteTag("GROUPMEMBER", true, true);
        }
        file.WriteTag("GROUPMEMBERS", true, true);
    }
    if (!m_subgroups.IsEmpty()) {
        file.WriteTag("SUBGROUPS");
        for (CGroupDisplay* group : m_subgroups) group->Write(file);
        file.WriteTag("SUBGROUPS", true, true);
    }
    file.WriteTag("DISPLAYGROUP", true, true);
}

void CGroupDisplay::Read(CFileXML& file, int level) {
    while (file.NextTag("/DISPLAYGROUP")) {
        if (file.IsTag("GROUPMEMBER")) {
            auto* member = new CGroupDisplayMember;
            m_members.Add(member);
            while (file.NextTag("/GROUPMEMBER")) member->Exchange(file);
        } else if (file.IsTag("DISPLAYGROUP")) {
            if (level >= kMaxGroupNesting) {
                file.SkipBlock("DISPLAYGROUP");
                continue;
            }
            auto* group = new CGroupDisplay;
            m_subgroups.Add(group);
            group->Read(file, level + 1);
        } else {
            Exchange(file);
        }
    }
}

CGroupDisplay* CGroupDisplay::FindById(int32_t groupId) {
    if (m_nGroupId == groupId) return this;
    for (CGroupDisplay* group : m_subgroups)
        if (CGroupDisplay* found = group->FindById(groupId)) return found;
    return nullptr;
}
