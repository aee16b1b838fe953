/*
 * Sets up a site from the user's defaults and moves it to and from its SITE record, together with
 * its properties, integration data and design set. Write and Read share Exchange for the plain
 * fields. Both also touch state outside those fields: Write turns off the open project's
 * functional view while it runs, and Read lends the design set a temporary workspace that catches
 * heat-map values stored per site.
 */
#include "project/Site.h"

#include <memory>

#include "catalog/Property.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/Tolerance.h"
#include "project/IntegrationData.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "project/Workspace.h"

IMPLEMENT_DYNAMIC(CSite, CObject)

namespace {

// Null while no document is open or it has no header.
CSystem* ProjectHeader() { return theApp.m_pDoc ? theApp.m_pDoc->m_pSystem.get() : nullptr; }

}  // namespace

CSite::CSite(DesignSetFactory makeDesignSet) {
    if (const CUser* user = theApp.m_pUser) {
        m_nType = user->m_nDefaultSiteType;
        m_qwPwrType = user->m_qwDefaultPowerType;
    }
    const double scale = theApp.m_fDpiScale;
    for (double& zoom : m_fZoom) zoom = scale;
    static const int kDisplayUnits[5] = {4, 1, 4, 3, 2};
    // The sizes are given for scale 1; at scale 2 they become 8, 2, 8, 6 and 4.
    for (int i = 0; i < 5; ++i) m_nDisplaySizes[i] = RoundToInt(kDisplayUnits[i] * scale);
    // Comes last because the factory receives this site, which by then has its type, power type
    // and zoom.
    m_pDesignSet = makeDesignSet ? makeDesignSet(this) : new CSiteDesignSet(this);
}

CSite::~CSite() {
    m_properties.RemoveAll();
    m_integrationData.RemoveAll();
    m_pDesignSet = nullptr;
    m_expressionCache.clear();
}

bool CSite::Exchange(CFileXML& file) {
    if (file.ExchangeInt("SITEID", m_nSiteId) ||
        file.ExchangeInt("DESIGNID", m_nDesignId) ||
        file.ExchangeString("SITENAME", m_strName) ||
        file.ExchangeDouble("LATITUDE", m_fLatitude) ||
        file.ExchangeDouble("LONGITUDE", m_fLongitude) ||
        file.ExchangeFloat("ELEVATION", m_fElevation) ||
        file.ExchangeInt("QUADRANT", m_nQuadrant) ||
        file.ExchangeInt("LOCSOURCE", m_nLocSource) ||
        file.ExchangeInt("POSX", m_nPosX) ||
        file.ExchangeInt("POSY", m_nPosY) ||
        file.ExchangeInt("TYPE", m_nType) ||
        file.ExchangeInt("STATUS", m_nStatus) ||
        file.ExchangeString("DESCRIPTION", m_strDescription) ||
        file.ExchangeUInt64("PWRTYPE", m_qwPwrType) ||
        file.ExchangeInt("MASTERID", m_nMasterId) ||
        file.ExchangeInt("STAMPCODE", m_nStampCode) ||
        file.ExchangeInt("OWNERID", m_nOwnerId) ||
        file.ExchangeInt("ADDRESSID", m_nAddressId) ||
        file.ExchangeInt("CONTACTID", m_nContactId) ||
        file.ExchangeInt("CONTORGID", m_nContOrgId) ||
        file.ExchangeInt("TAXID", m_nTaxId) ||
        file.ExchangeDouble("TAXRATE", m_fTaxRate) ||
        file.ExchangeInt("GROUPID", m_nGroupId) ||
        file.ExchangeUInt("FLAGS", m_dwFlags) ||
        file.ExchangeUInt("FLEXDATA", m_dwFlexData, true) ||
        file.ExchangeString("ADDRESS0", m_strAddress[0]) ||
        file.ExchangeString("ADDRESS1", m_strAddress[1]) ||
        file.ExchangeString("ADDRESS2", m_strAddress[2]) ||
        file.ExchangeString("ADDRESS3", m_strAddress[3]) ||
        file.ExchangeString("CONTACT", m_strContact) ||
        // Written a second time; when reading the first accessors above take both.
        file.ExchangeInt("POSX", m_nPosX) ||
        file.ExchangeInt("POSY", m_nPosY) ||
        file.ExchangeInt("VIEWFLAG", m_nViewFlag) ||
        file.ExchangeUInt("HM_FLAGS", m_dwHmFlags, true))
        return true;
    // Writing ends here, since the accessors above return false then; the old heat-map tags below
    // are only ever read.
    if (!file.IsReading()) return false;
    // Older files kept one set of heat-map values per site.
    CWorkspace* legacy = m_pDesignSet ? m_pDesignSet->m_heatMapCore.m_pWorkspace : nullptr;
    // Read puts this workspace in place; without it the old tags are left untaken.
    if (legacy == nullptr) return false;
    return file.ExchangeDouble("HM_SCALE", legacy->m_fHmScale) || file.ExchangeDouble("HM_USER", legacy->m_fHmUser) ||
           file.ExchangeDouble("HM_DISP", legacy->m_fHmDisp);
}

// Needs a design set. The two SuspendFunctionalView calls belong together, as the second puts back
// the flag saved by the first.
void CSite::Write(CFileXML& file) {
    SuspendFunctionalView(true);  // the stored connections are written
    file.WriteTag("SITE");
    Exchange(file);
    WriteAttachedRecords(file, m_properties, m_integrationData);
    m_pDesignSet->Write(file);
    file.WriteTag("/SITE");
    SuspendFunctionalView(false);
}

void CSite::Read(CFileXML& file) {
    auto legacy = std::make_unique<CWorkspace>();
    // Zero marks a value that was not in the file, so a new workspace's own defaults must not
    // remain.
    legacy->m_fHmScale = legacy->m_fHmUser = legacy->m_fHmDisp = 0;
    m_pDesignSet->m_heatMapCore.m_pWorkspace = legacy.get();
    while (file.NextTag("/SITE")) {
        if (ReadAttachedRecord(file, m_properties, m_integrationData)) continue;
        if (file.IsTag("DESIGNSET"))
            m_pDesignSet->Read(file);
        else
            Exchange(file);
    }
    // Done after the loop, when the workspaces have been read whatever the order of the tags. One
    // value other than zero is enough to copy all three: HM_SCALE 2 alone gives every workspace 2,
    // 0 and 0.
    if (!IsZero(legacy->m_fHmScale) || !IsZero(legacy->m_fHmUser) || !IsZero(legacy->m_fHmDisp)) {
        for (CWorkspace* workspace : m_pDesignSet->m_workspaces) {
            workspace->m_fHmScale = legacy->m_fHmScale;
            workspace->m_fHmUser = legacy->m_fHmUser;
            workspace->m_fHmDisp = legacy->m_fHmDisp;
        }
    }
    // The temporary workspace is destroyed on return, so the design set must not keep its address.
    m_pDesignSet->m_heatMapCore.m_pWorkspace = nullptr;
}

// Only one state is saved, so calls must not nest: a second suspend would save the cleared flag
// and the view would stay off after the restore. The flag is in the project header and so affects
// the whole open project.
void CSite::SuspendFunctionalView(bool suspend) {
    CSystem* header = ProjectHeader();
    if (header == nullptr) return;
    if (suspend) {
        m_bSavedFunctionalView = (header->m_dwFlags & SYSTEMFLAG_FUNCTIONAL_VIEW) ? 1 : 0;
        header->m_dwFlags &= ~SYSTEMFLAG_FUNCTIONAL_VIEW;
    } else if (m_bSavedFunctionalView) {
        header->m_dwFlags |= SYSTEMFLAG_FUNCTIONAL_VIEW;
    } else {
        header->m_dwFlags &= ~SYSTEMFLAG_FUNCTIONAL_VIEW;
    }
}
