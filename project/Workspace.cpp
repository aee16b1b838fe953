/*
 * Moves a workspace between memory and the project's XML file and gives a new one its starting
 * settings. Write and Read share Exchange, so each field's tag is named once for both directions.
 * The polygon travels beside it: NUMPTS is an ordinary field, while POINT tags fill the slots in
 * file order.
 */
#include "project/Workspace.h"

#include <algorithm>

#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "project/User.h"

IMPLEMENT_DYNAMIC(CWorkspace, CObject)

CWorkspace::CWorkspace(CSite*, CSite*) {
    // Without a signed-in user or a template the member defaults stay. Label, colour, scale and
    // points are not taken from the template.
    const CWorkspace* model = theApp.m_pUser ? theApp.m_pUser->m_pWorkspace.get() : nullptr;
    if (!model) return;
    m_dwFlags = model->m_dwFlags;
    m_fHmUser = model->m_fHmUser;
    m_fHmBlue = model->m_fHmBlue;
    m_fHmDisp = model->m_fHmDisp;
    m_dwHmRadio = model->m_dwHmRadio;
    m_fHmVizH = model->m_fHmVizH;
    m_nHmTrans = model->m_nHmTrans;
    m_fHmOffset = model->m_fHmOffset;
}

// The chain stops at the first field that takes the tag; a write reaches every field only while
// each call returns false. A NUMPTS of 12 becomes 9, and -1 becomes 0.
bool CWorkspace::Exchange(CFileXML& file) {
    // The heat-map values are written even when 0: their defaults are not 0,
    // so a left-out 0 would reopen as the default.
    const bool taken = file.ExchangeInt("SPACEID", m_nSpaceId) ||
                       file.ExchangeString("LABEL", m_strLabel) ||
                       file.ExchangeUInt("COLOR", m_dwColor) ||
                       file.ExchangeUInt("FLAGS", m_dwFlags) ||
                       file.ExchangeInt("NUMPTS", m_nNumPts, true) ||
                       file.ExchangeDouble("HM_SCALE", m_fHmScale) ||
                       file.ExchangeDouble("HM_DISP", m_fHmDisp) ||
                       file.ExchangeDouble("HM_USER", m_fHmUser) ||
                       file.ExchangeDouble("HM_BLUE", m_fHmBlue) ||
                       file.ExchangeUInt("HM_RADIO", m_dwHmRadio) ||
                       file.ExchangeDouble("HM_VIZ_H", m_fHmVizH) ||
                       file.ExchangeInt("HM_TRANS", m_nHmTrans) ||
                       file.ExchangeDouble("HM_OFFSET", m_fHmOffset);
    // A file may declare more points than there are slots.
    if (taken) m_nNumPts = std::clamp(m_nNumPts, 0, kMaxPoints);
    return taken;
}

void CWorkspace::Write(CFileXML& file) {
    file.WriteTag("WORKSPACE");
    Exchange(file);
    if (m_nNumPts > 0) {
        file.WriteTag("POINTS");
        // The second bound covers a count set directly in the public field, which nothing has
        // clamped.
        for (int i = 0; i < m_nNumPts && i < kMaxPoints; ++i) file.ExchangePoint(m_points[i]);
        file.WriteTag("/POINTS");
    }
    file.WriteTag("/WORKSPACE");
}

void CWorkspace::Read(CFileXML& file) {
    int next = 0;
    while (file.NextTag("/WORKSPACE")) {
        if (file.IsTag("POINT")) {
            CPoint point;
            file.ExchangePoint(point);
            if (next < kMaxPoints) m_points[next++] = point;
        } else {
            Exchange(file);
        }
    }
}
