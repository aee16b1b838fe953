#include "project/VoklaDocCore.h"

#include "catalog/Part.h"
#include "control/PluginData.h"
#include "pricing/DesignEffort.h"
#include "project/ActivityLogItem.h"
#include "project/EquipGroup.h"
#include "project/Layer.h"
#include "project/Material.h"
#include "project/NotifyItem.h"
#include "project/Path.h"
#include "project/Site.h"
#include "project/System.h"

CVoklaDocCore::CVoklaDocCore() = default;

CVoklaDocCore::~CVoklaDocCore() {
    // The lists delete their records; the header goes last, as when the contents are cleared.
    m_designs.RemoveAll();
    m_pCurrentDesign = nullptr;
    m_paths.RemoveAll();
    m_sites.RemoveAll();
    m_materials.RemoveAll();
    m_layers.RemoveAll();
    m_designGroups.RemoveAll();
    m_pluginData.RemoveAll();
    m_activityLog.RemoveAll();
    m_otherObjects.RemoveAll();
    m_notifications.RemoveAll();
    delete m_pSystem;
    m_pSystem = nullptr;
}

CSite* CVoklaDocCore::FindSiteById(int32_t siteId) const {
    for (CSite* site : m_sites)
        if (site && site->m_nSiteId == siteId) return site;
    return nullptr;
}

CPath* CVoklaDocCore::FindPathById(int32_t pathId) const {
    for (CPath* path : m_paths)
        if (path && path->m_nPathId == pathId) return path;
    return nullptr;
}

CPart* CVoklaDocCore::FindCustomPart(int32_t manufacturerId, const CString& partNumber) const {
    if (!m_pSystem) return nullptr;
    for (CPart* part : m_pSystem->m_customParts)
        if ((manufacturerId == 0 || part->m_nManufacturerId == manufacturerId) &&
            part->m_strPartNumber.CompareNoCase(partNumber) == 0)
            return part;
    return nullptr;
}

// The document work fills these in.
void CVoklaDocCore::SetNotification(CSite*, CEquipment*, uint32_t) {}
void CVoklaDocCore::ProcessNotifications(CSite*) {}
