/*
 * Holds the records of a project, moves them to and from the tagged project file and runs rules
 * for changed items. Reading handles records in file order and hands the header's id to designs,
 * sites and paths, so DETAIL has to come before them. Change notifications wait in a list until
 * ProcessNotifications works through them in two passes. Rules and validations may change the
 * lists being walked, so those loops use snapshots and check that a record is still listed before
 * touching it. The shared rule interpreter must let go of its context before records are deleted.
 */
#include "project/VoklaDocCore.h"

#include <vector>

#include "catalog/Part.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "foundation/QuorvelImage.h"
#include "pricing/DesignEffort.h"
#include "project/ActivityLogItem.h"
#include "project/EquipGroup.h"
#include "project/Equipment.h"
#include "project/Layer.h"
#include "project/Material.h"
#include "project/NotifyItem.h"
#include "project/Organization.h"
#include "project/Path.h"
#include "project/PluginData.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "rules/RuleLogic.h"

namespace {

// Validation options of the notification and re-evaluation runs.
constexpr uint32_t kValidateQuiet = 0x10000;

// Clears a byte when the scope ends, also when an exception passes.
class CByteGuard {
public:
    // The destructor writes 0 and does not restore the earlier value, so a nested guard on the
    // same byte would clear it too early. ProcessNotifications tests the byte before it makes its
    // guard.
    explicit CByteGuard(uint8_t& byte) : m_byte(byte) { m_byte = 1; }
    ~CByteGuard() { m_byte = 0; }
    CByteGuard(const CByteGuard&) = delete;
    CByteGuard& operator=(const CByteGuard&) = delete;

private:
    uint8_t& m_byte;
};

// Exchange runs once per record here, whereas ReadProject calls it once for each tag inside a
// record. An empty list still writes its opening and closing tags.
template <class T>
void WriteList(CFileXML& file, const char* listTag, const char* itemTag, const CTypedPtrArray<T>& list) {
    file.WriteTag(listTag);
    for (T* record : list) {
        file.WriteTag(itemTag);
        record->Exchange(file);
        file.WriteTag(itemTag, true, true);
    }
    file.WriteTag(listTag, true, true);
}

}  // namespace

CVoklaDocCore::CVoklaDocCore() = default;

CVoklaDocCore::~CVoklaDocCore() {
    // The interpreter may still point into the records.
    theApp.m_ruleLogic.SetContext(nullptr);
    // The user images belong to the deployment, which may be gone already.
    DeleteRecords(false);
}

void CVoklaDocCore::DeleteContents() {
    theApp.m_ruleLogic.SetContext(nullptr);
    DeleteRecords(true);
}

void CVoklaDocCore::DeleteRecords(bool withUserImages) {
    // Points into m_designs, so it is reset before that list is emptied.
    m_pCurrentDesign = nullptr;
    m_designs.RemoveAll();
    m_paths.RemoveAll();
    m_sites.RemoveAll();
    m_materials.RemoveAll();
    m_layers.RemoveAll();
    m_designGroups.RemoveAll();
    m_pluginData.RemoveAll();
    // The deployment holds the open project's images; they go with its contents.
    if (withUserImages && theApp.m_pDeployment) theApp.m_pDeployment->m_userImages.RemoveAll();
    m_activityLog.RemoveAll();
    // Entries hold plain pointers to sites and items, so none may stay behind once the sites are
    // gone.
    m_notifications.RemoveAll();
    m_pSystem = nullptr;
}

// ---- the project file ----

bool CVoklaDocCore::WriteProject(CFileXML& file) {
    file.WriteTag("CONFIGPROJECT");
    // Comes first because ReadProject takes the project id for later records from it.
    if (m_pSystem) m_pSystem->Write(file);

    CDeployment* deployment = theApp.m_pDeployment;
    file.WriteTag("DESIGNS");
    for (CDesignEffort* design : m_designs) {
        // The label is worked out again at each save, so the file gets the text that the template
        // yields now. Without a deployment the template is empty. Only the pending bit is cleared;
        // the other quote flags stay.
        if (design->m_dwDesignFlags & DESIGNFLAG_LABEL_FROM_TEMPLATE) {
            const CString labelTemplate = deployment ? deployment->m_strDesignLabelTemplate : CString();
            design->m_strLabel = theApp.m_ruleLogic.EvaluateToText(labelTemplate, nullptr, 0, false, false);
            design->m_dwQuoteFlags &= ~QUOTEFLAG_LABEL_PENDING;
        }
        design->Write(file);
    }
    file.WriteTag("DESIGNS", true, true);

    if (deployment) {
        deployment->SerializeUserImages(file);
    } else {
        // A temporary deployment stands in, so the same routine handles the image section in both
        // cases.
        CDeployment none;
        none.SerializeUserImages(file);
    }

    file.WriteTag("SITES");
    for (CSite* site : m_sites) site->Write(file);
    file.WriteTag("SITES", true, true);

    file.WriteTag("PATHS");
    for (CPath* path : m_paths) path->Write(file);
    file.WriteTag("PATHS", true, true);

    WriteList(file, "MATERIALS", "MATERIAL", m_materials);
    WriteList(file, "LAYERS", "LAYER", m_layers);

    file.WriteTag("DESGRPS");
    for (CEquipGroup* group : m_designGroups) group->Write(file);
    file.WriteTag("DESGRPS", true, true);

    WriteList(file, "ACTIVITYLOG", "LOGITEM", m_activityLog);

    file.WriteTag("PLUGINDATAARRAY");
    for (CPluginData* data : m_pluginData) {
        file.WriteTag("PLUGINDATA");
        // ReadField serves both directions: called once per record here, and once per tag in
        // ReadProject.
        data->ReadField(file);
        file.WriteTag("PLUGINDATA", true, true);
    }
    file.WriteTag("PLUGINDATAARRAY", true, true);

    file.WriteTag("CONFIGPROJECT", true, true);
    return true;
}

// Container tags such as DESIGNS or SITES match no branch, so the loop just moves on to the
// records inside them. Every new record joins its list before it is filled; if reading throws,
// DeleteRecords can still reach it.
bool CVoklaDocCore::ReadProject(CFileXML& file, int64_t earliest) {
    // Records before DETAIL (never written so) take project id 0.
    auto projectId = [this] { return m_pSystem ? int32_t(m_pSystem->m_dwSystemId) : 0; };
    while (file.NextTag()) {
        if (file.IsTag("DETAIL")) {
            m_pSystem = new CSystem;
            m_pSystem->Read(file);
            // With the earliest date 0 that LoadProject passes, a date of 0 is accepted and -1 is
            // refused. Records already read stay in their lists, and the caller has to clear them.
            if (m_pSystem->m_tModifyDate < earliest) {
                file.Close();
                m_pSystem = nullptr;
                return false;
            }
        } else if (file.IsTag("DESIGN")) {
            auto* design = new CDesignEffort;
            m_designs.Add(design);
            // Each design takes this over in turn, so after a file with two designs the second is
            // current.
            m_pCurrentDesign = design;
            design->Read(file);
            // Set after Read, so this id replaces anything Read stored there. A site gets its id
            // before Read instead.
            design->m_nProjectId = projectId();
        } else if (file.IsTag("USERIMAGES")) {
            if (theApp.m_pDeployment) {
                theApp.m_pDeployment->SerializeUserImages(file);
            } else {
                CDeployment none;  // passed over
                none.SerializeUserImages(file);
            }
        } else if (file.IsTag("SITE")) {
            auto* site = new CSite(m_designSetFactory);
            site->m_nProjectId = projectId();
            m_sites.Add(site);
            site->Read(file);
        } else if (file.IsTag("PATH")) {
            auto* path = new CPath;
            m_paths.Add(path);
            path->Read(file);
            path->m_nProjectId = projectId();
        } else if (file.IsTag("MATERIAL")) {
            auto* material = new CMaterial;
            m_materials.Add(material);
            while (file.NextTag("/MATERIAL")) material->Exchange(file);
        } else if (file.IsTag("LAYER")) {
            auto* layer = new CLayer;
            m_layers.Add(layer);
            while (file.NextTag("/LAYER")) layer->Exchange(file);
        } else if (file.IsTag("EQUIPGROUP")) {
            auto* group = new CEquipGroup;
            m_designGroups.Add(group);
            group->Read(file);
        } else if (file.IsTag("LOGITEM")) {
            auto* entry = new CActivityLogItem;
            m_activityLog.Add(entry);
            while (file.NextTag("/LOGITEM")) entry->Exchange(file);
        } else if (file.IsTag("PLUGINDATA")) {
            auto* data = new CPluginData;
            m_pluginData.Add(data);
            while (file.NextTag("/PLUGINDATA")) data->ReadField(file);
        } else if (file.IsTag("ORGANIZATION")) {
            // The organization is read into a local and then dropped; just its id matters. If the
            // header's owner is 12 and this id is 12, the owner becomes -1, and so do the
            // references in the current design and in the sites read so far. An owner of -1 never
            // matches.
            COrganization organization;
            organization.Read(file);
            if (m_pSystem && m_pSystem->m_nOwner != -1 && m_pSystem->m_nOwner == organization.m_nOrgId) {
                m_pSystem->m_nOwner = -1;
                if (CDesignEffort* design = m_pCurrentDesign) {
                    design->m_nCustomer = -1;
                    design->m_nContactOrg = -1;
                    design->m_nBillToContOrg = -1;
                    design->m_nShipToContOrg = -1;
                    design->m_nShipToAddrOrg = -1;
                }
                for (CSite* site : m_sites) {
                    site->m_nOwnerId = -1;
                    site->m_nContOrgId = -1;
                }
            }
        }
    }
    return true;
}

// ---- lookups ----

CSite* CVoklaDocCore::FindSiteById(int32_t siteId) const {
    // The first match wins, and null tells the caller that no site has this id.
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
    // Manufacturer 0 matches any manufacturer. Letter case is ignored, so "ab-1" finds "AB-1", and
    // the first match in list order is returned.
    for (CPart* part : m_pSystem->m_customParts)
        if ((manufacturerId == 0 || part->m_nManufacturerId == manufacturerId) &&
            part->m_strPartNumber.CompareNoCase(partNumber) == 0)
            return part;
    return nullptr;
}

// ---- change notifications ----

int CVoklaDocCore::FindNotification(CSite* site, CEquipment* item) const {
    // Site and item must both match, so one item can have separate entries under different sites.
    // A result of -1 means there is no entry.
    for (int i = 0; i < m_notifications.GetSize(); ++i) {
        const CNotifyItem* entry = m_notifications[i];
        if (entry->m_pSite == site && entry->m_pItem == item) return i;
    }
    return -1;
}

void CVoklaDocCore::SetNotification(CSite* site, CEquipment* item, uint32_t mask) {
    const int index = FindNotification(site, item);
    // Removal ignores the site's switch: an entry made before the switch was set
    // must not outlive its item.
    if (mask == 0) {
        if (index >= 0) m_notifications.RemoveAt(index);
        return;
    }
    if (site && (site->m_dwFlags & SITEFLAG_NO_NOTIFICATIONS)) return;
    if (index >= 0) {
        // The new mask replaces the old one and is not merged with it: 4 set over 1 gives 4, not
        // 5. The serial stays, so a running snapshot still recognises the entry.
        m_notifications[index]->m_dwMask = mask;
        return;
    }
    auto* entry = new CNotifyItem(site, item, mask);
    // A later entry may be allocated at the address of a deleted one; the fresh serial tells the
    // two apart.
    entry->m_nSerial = ++m_nNotificationSerial;
    m_notifications.Add(entry);
}

// A nested call, for instance from a rule, returns at once. Handling an entry does not take it off
// the list here; that is left to SetNotification with mask 0 or to DeleteRecords.
void CVoklaDocCore::ProcessNotifications(CSite* site) {
    if (m_bInNotifications) return;
    CByteGuard guard(m_bInNotifications);

    struct Pending {
        CNotifyItem* entry;
        uint32_t serial;
    };
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass takes its own snapshot, so entries that the first pass added with the
        // second-pass bit are still handled in this call.
        const bool second = pass == 1;
        if (second) SetExpressionCache(true);
        try {
            // The rules add and remove entries: walk a snapshot and handle an
            // entry only while it is still in the live list.
            std::vector<Pending> snapshot;
            snapshot.reserve(size_t(m_notifications.GetSize()));
            for (CNotifyItem* entry : m_notifications) snapshot.push_back({entry, entry->m_nSerial});
            for (const Pending& pending : snapshot) {
                // Find compares addresses only. The serial may be read just after it succeeds,
                // because until then the pointer may belong to a deleted entry.
                const int index = m_notifications.Find(pending.entry);
                if (index < 0 || pending.entry->m_nSerial != pending.serial) continue;
                CNotifyItem* entry = pending.entry;
                // Each entry belongs to exactly one pass, chosen by its second-pass bit at this
                // moment.
                if (((entry->m_dwMask & NOTIFY_SECOND_PASS) != 0) != second) continue;
                // Entries without a global bit run only for the site passed in; those with one run
                // whichever site is passed.
                if (!(entry->m_dwMask & NOTIFY_GLOBAL_MASK) && entry->m_pSite != site) continue;
                CEquipment* item = entry->m_pItem;
                // The item's own design set comes first, and the entry's site is the fallback. If
                // neither gives one, the entry is skipped.
                CSiteDesignSet* designSet = item && item->m_pDesignSet ? item->m_pDesignSet
                                            : entry->m_pSite           ? entry->m_pSite->m_pDesignSet.get()
                                                                       : nullptr;
                if (!item || !designSet) continue;
                // Validation follows only when the environment rules return true.
                if (designSet->ApplyEnvironmentRules(item, false, true))
                    designSet->ValidateEquipment(item, nullptr, kValidateQuiet);
            }
        } catch (...) {
            // The cache must not stay on after an exception, or later evaluations outside this
            // pass would find it still switched on.
            if (second) SetExpressionCache(false);
            throw;
        }
        if (second) SetExpressionCache(false);
    }
}

void CVoklaDocCore::ReevaluateFlaggedEquipment() {
    for (CSite* site : m_sites) {
        CSiteDesignSet* designSet = site->m_pDesignSet;
        if (!designSet) continue;
        // Validations add and remove items: walk a snapshot of the live list.
        const std::vector<CEquipment*> items = designSet->m_equipment.Items();
        for (CEquipment* item : items) {
            // The list test must come first: an earlier validation may have removed the item, and
            // then its flag must not be read.
            if (designSet->m_equipment.Find(item) < 0 || !item->m_bReevaluate) continue;
            // Cleared before validating, so a flag that the validation sets again survives for the
            // next run.
            item->m_bReevaluate = 0;
            designSet->ValidateEquipment(item, nullptr, kValidateQuiet);
        }
    }
}

// The caches are emptied on both switches: the second pass starts without older results, and none
// of its own remain afterwards.
void CVoklaDocCore::SetExpressionCache(bool on) {
    m_bExpressionCache = on ? 1 : 0;
    for (CSite* site : m_sites) site->m_expressionCache.clear();
}
