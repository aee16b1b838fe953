#pragma once
// The project document: the project's records and the lookups over them.

#include <cstdint>

#include "base/Array.h"
#include "base/String.h"

class CActivityLogItem;
class CDesignEffort;
class CEquipment;
class CEquipGroup;
class CLayer;
class CMaterial;
class CNotifyItem;
class CPart;
class CPath;
class CPluginData;
class CSite;
class CSystem;

class CVoklaDocCore {
public:
    // Empty lists, no header, no current design effort.
    CVoklaDocCore();
    virtual ~CVoklaDocCore();
    CVoklaDocCore(const CVoklaDocCore&) = delete;
    CVoklaDocCore& operator=(const CVoklaDocCore&) = delete;

    CSite* FindSiteById(int32_t siteId) const;
    // The first path with that PATHID.
    CPath* FindPathById(int32_t pathId) const;
    // The first custom part of the header whose part number equals the text
    // without case, of that manufacturer unless 0; none without a header.
    CPart* FindCustomPart(int32_t manufacturerId, const CString& partNumber) const;

    // Sets, updates or (mask 0) removes the change notification of (site, item).
    void SetNotification(CSite* site, CEquipment* item, uint32_t mask);
    void ProcessNotifications(CSite* site);

    uint8_t m_bExpressionCache = 0;
    CSystem* m_pSystem = nullptr;               // owned, may be none
    CDesignEffort* m_pCurrentDesign = nullptr;  // one of m_designs
    CTypedPtrArray<CSite> m_sites;
    CTypedPtrArray<CPath> m_paths;
    CTypedPtrArray<CDesignEffort> m_designs;
    CTypedPtrArray<CLayer> m_layers;
    CTypedPtrArray<CMaterial> m_materials;
    CTypedPtrArray<CEquipGroup> m_designGroups;
    CTypedPtrArray<CActivityLogItem> m_activityLog;
    CTypedPtrArray<CPluginData> m_pluginData;
    CObArray m_otherObjects;  // deleted with the document; not in the file
    CTypedPtrArray<CNotifyItem> m_notifications;
    uint8_t m_bInNotifications = 0;
};
