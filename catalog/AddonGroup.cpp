/*
 * Reads a group and answers its two questions: whether it covers a part, and which add-on part it
 * offers in a category. Matches goes by the listed PIDs or, when a membership flag is set, by a
 * custom text of the part looked up in the product store. FindPart depends on file order, since
 * the first suitable entry wins.
 */
#include "catalog/Addon.h"

#include <algorithm>

#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CAddonGroup, CObject)

void CAddonGroup::Read(CFileXML& file) {
    while (file.NextTag("/ADDONGROUP")) {
        if (file.IsTag("PID")) {
            uint32_t id = 0;
            file.ExchangeUInt("PID", id);
            m_productIds.push_back(id);
        } else if (file.IsTag("ADDONPART")) {
            auto* part = new CAddonPart;
            m_parts.Add(part);
            while (file.NextTag("/ADDONPART")) part->Exchange(file);
        } else {
            Exchange(file);
        }
    }
}

bool CAddonGroup::Exchange(CFileXML& file) {
    return file.ExchangeInt("GROUPID", m_nGroupId) || file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeString("MEMDATA", m_strMemData) || file.ExchangeUInt("FLAGS", m_dwFlags);
}

bool CAddonGroup::Matches(int32_t id) const {
    if ((m_dwFlags & ADDONGROUP_MEMBERSHIP_MASK) == 0)
        return std::find(m_productIds.begin(), m_productIds.end(), uint32_t(id)) != m_productIds.end();
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    const CPart* part = store ? store->GetPart(id) : nullptr;
    if (part == nullptr) return false;
    const CString& custom = (m_dwFlags & ADDONGROUP_BY_CUSTOM3)   ? part->m_strCustom3
                            : (m_dwFlags & ADDONGROUP_BY_CUSTOM2) ? part->m_strCustom2
                                                                   : part->m_strCustom1;
    // An empty custom text is no value: ",," between two values must not match it.
    if (custom.IsEmpty()) return false;
    // The commas around the text make it match whole values only: "AB" is found in ",AB,CD," but
    // not in ",ABC,".
    return m_strMemData.Find(L"," + custom + L",") >= 0;
}

CAddonPart* CAddonGroup::FindPart(int32_t catId, int32_t hostType) const {
    static const uint32_t kHostBits[] = {0, ADDONPART_HOST_TYPE1, ADDONPART_HOST_TYPE2, ADDONPART_HOST_TYPE3,
                                         ADDONPART_HOST_TYPE4};
    const uint32_t bit = hostType >= 1 && hostType <= 4 ? kHostBits[hostType] : 0;
    for (CAddonPart* part : m_parts) {
        if (part->m_nCatId != catId) continue;
        // A part without host bits suits any host, so placed early it hides later parts of the
        // same category.
        if ((part->m_dwFlags & ADDONPART_HOST_MASK) == 0) return part;
        const bool set = bit != 0 && (part->m_dwFlags & bit) != 0;
        // With the invert bit the named types are excluded: 0x110000 suits types 2 to 4, and also
        // a host type outside 1-4, for which bit is 0.
        if ((part->m_dwFlags & ADDONPART_HOST_INVERT) ? !set : set) return part;
    }
    return nullptr;
}
