/*
 * Reads METARULE blocks into rule objects and condenses each rule's actions into three bit masks.
 * The rule's Read drives the tag loop: an audience or action tag creates a child object that reads
 * its own fields up to its closing tag, and other tags go to the rule's ReadField. A finished
 * action is merged into the masks, so they hold the union over the actions read.
 */
#include "rules/MetaRule.h"

#include "foundation/FileXML.h"
#include "foundation/Units.h"
#include "platform/base/Time.h"

IMPLEMENT_DYNAMIC(CMetaAudience, CObject)
IMPLEMENT_DYNAMIC(CMetaAction, CObject)
IMPLEMENT_DYNAMIC(CMetaRule, CObject)

bool CMetaAudience::ReadField(CFileXML& file) {
    // The chain stops at the first exchange that returns true, so one call handles at most one
    // field.
    return file.ExchangeUInt("AUDIEID", m_nAudieId) ||
           file.ExchangeUInt("TYPE", m_nType) ||
           file.ExchangeInt("ITEM", m_nItem) ||
           file.ExchangeString("VALUE", m_strValue) ||
           file.ExchangeUInt("FLAGS", m_dwFlags);
}

bool CMetaAction::ReadField(CFileXML& file) {
    return file.ExchangeUInt("ACTIONID", m_nActionId) ||
           file.ExchangeUInt("TYPE", m_nType) ||
           file.ExchangeInt("ICONORTAG", m_nIconOrTag) ||
           file.ExchangeString("HOVER", m_strHover) ||
           file.ExchangeString("OLDTXT", m_strOldTxt) ||
           file.ExchangeString("NEWTXT", m_strNewTxt) ||
           file.ExchangeInt("OLDPART", m_nOldPart) ||
           file.ExchangeInt("NEWPART", m_nNewPart) ||
           file.ExchangeUInt("WHERE", m_dwWhere) ||
           file.ExchangeInt("ITEM1", m_nItem1) ||
           file.ExchangeInt("ITEM2", m_nItem2) ||
           file.ExchangeInt("ITEM3", m_nItem3) ||
           file.ExchangeUInt("SCOPE", m_dwScope) ||
           file.ExchangeUInt("LAUNCHID", m_nLaunchId) ||
           file.ExchangeString("LAUNCHDATA", m_strLaunchData) ||
           file.ExchangeUInt("HOSTID", m_nHostId) ||
           file.ExchangeString("HOSTCONFIG", m_strHostConfig) ||
           file.ExchangeString("SELFCONFIG", m_strSelfConfig) ||
           file.ExchangeUInt("FLAGS", m_dwFlags);
}

CMetaRule::CMetaRule() {
    // The clock is read once, so the three dates start out equal; a date whose tag is absent from
    // the block keeps this value.
    const int64_t now = CurrentTime();
    m_tDateBeg = now;
    m_tDateEnd = now;
    m_tDateMod = now;
}

bool CMetaRule::ReadField(CFileXML& file) {
    // PARTS needs its own branch when reading because its text is a list of integers that has to
    // be split into m_parts.
    if (file.IsReading() && file.IsTag("PARTS")) {
        CString text;
        file.ExchangeString("PARTS", text);
        ExchangePipeIntList(&text, &m_parts, true);
        return true;
    }
    return file.ExchangeUInt("RULEID", m_nRuleId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeTime("DATEBEG", m_tDateBeg) ||
           file.ExchangeTime("DATEEND", m_tDateEnd) ||
           file.ExchangeString("SUBJECT", m_strSubject) ||
           file.ExchangeStringA("MESSAGE", m_strMessage) ||
           file.ExchangeTime("DATEMOD", m_tDateMod) ||
           file.ExchangeUInt("FLAGS", m_dwFlags);
}

void CMetaRule::Read(CFileXML& file) {
    while (file.NextTag("/METARULE")) {
        if (file.IsTag("METAAUDIENCE")) {
            auto* audience = new CMetaAudience;
            // The audience joins the rule before its fields are read, so the array already holds
            // it while the inner loop runs.
            m_audiences.Add(audience);
            while (file.NextTag("/METAAUDIENCE")) audience->ReadField(file);
        } else if (file.IsTag("METAACTION")) {
            auto* action = new CMetaAction;
            m_actions.Add(action);
            while (file.NextTag("/METAACTION")) action->ReadField(file);
            // The merge has to follow the inner loop, since TYPE, WHERE and SCOPE may arrive in
            // any order before the closing tag.
            MergeActionMasks(*action);
        } else {
            ReadField(file);
        }
    }
}

void CMetaRule::MergeActionMasks(const CMetaAction& action) {
    // Zero in an action means no restriction, so it sets all the bits. Actions with WHERE 0x4 and
    // 0x8 give a place mask of 0xC; a third with WHERE 0 makes it 0xFFFFFFFF. A bit missing from a
    // mask rules out every merged action, but bits present in all three masks may come from
    // different actions.
    m_dwTypeMask |= action.m_nType ? action.m_nType : 0xFFFFFFFFu;
    m_dwPlaceMask |= action.m_dwWhere ? action.m_dwWhere : 0xFFFFFFFFu;
    m_dwScopeMask |= action.m_dwScope ? action.m_dwScope : 0xFFFFFFFFu;
}
