#pragma once
// The project document: the project's records, the project file's body, the
// change notifications and the lookups over the records.

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"
#include "project/Site.h"

class CActivityLogItem;
class CDesignEffort;
class CEquipment;
class CEquipGroup;
class CFileXML;
class CLayer;
class CMaterial;
class CNotifyItem;
class CPart;
class CPath;
class CPluginData;
class CSystem;

class CVoklaDocCore {
public:
    // Empty lists, no header, no current design effort.
    CVoklaDocCore();
    virtual ~CVoklaDocCore();
    CVoklaDocCore(const CVoklaDocCore&) = delete;
    CVoklaDocCore& operator=(const CVoklaDocCore&) = delete;

    // Deletes every record, the deployment's user images among them; the
    // interpreter forgets them first.
    void DeleteContents();
    // The CONFIGPROJECT element; true.
    bool WriteProject(CFileXML& file);
    // The body after the file header. False when the header's MODIFYDATE lies
    // before the earliest accepted date (the reader is closed, the header gone).
    bool ReadProject(CFileXML& file, int64_t earliest);

    CSite* FindSiteById(int32_t siteId) const;
    // The first path with that PATHID.
    CPath* FindPathById(int32_t pathId) const;
    // The first custom part of the header whose part number equals the text
    // without case, of that manufacturer unless 0; none without a header.
    CPart* FindCustomPart(int32_t manufacturerId, const CString& partNumber) const;

    // Sets, updates or (mask 0) removes the change notification of (site, item).
    // A site with SITEFLAG_NO_NOTIFICATIONS takes none, but mask 0 always removes.
    void SetNotification(CSite* site, CEquipment* item, uint32_t mask);
    // Runs the environment rules of the pending notifications of the site (and
    // the global ones): a first pass, then the second-pass entries with the
    // expression cache on.
    void ProcessNotifications(CSite* site);
    // Validates every top-level item whose re-evaluation flag is set, clearing it.
    void ReevaluateFlaggedEquipment();
    // Stores the switch and empties every site's expression cache.
    void SetExpressionCache(bool on);

    // Makes the design sets of the sites the document creates; none gives the
    // plain one (tests script theirs).
    CSite::DesignSetFactory m_designSetFactory = nullptr;

    uint8_t m_bExpressionCache = 0;
    COwnedPtr<CSystem> m_pSystem;               // may be none
    CDesignEffort* m_pCurrentDesign = nullptr;  // one of m_designs
    CTypedPtrArray<CSite> m_sites;
    CTypedPtrArray<CPath> m_paths;
    CTypedPtrArray<CDesignEffort> m_designs;
    CTypedPtrArray<CLayer> m_layers;
    CTypedPtrArray<CMaterial> m_materials;
    CTypedPtrArray<CEquipGroup> m_designGroups;
    CTypedPtrArray<CActivityLogItem> m_activityLog;
    CTypedPtrArray<CPluginData> m_pluginData;
    CTypedPtrArray<CNotifyItem> m_notifications;
    uint8_t m_bInNotifications = 0;

private:
    void DeleteRecords(bool withUserImages);
    int FindNotification(CSite* site, CEquipment* item) const;
    uint32_t m_nNotificationSerial = 0;  // tells a live entry from a new one at a reused address
};
