#pragma once
// The deployment settings of a control: what belongs to the installation rather
// than to a project: the edition, price list and currency at start-up, the
// project's user images, the exchange rates of the loaded price lists, the
// quote's line filters, the default display groups and the registered add-ins.
// Records of higher floors are held by pointer and made and freed in
// Deployment.cpp; the add-ins' list is freed beside its record (control/).

#include <cstdint>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CExchangeRate;
class CFileXML;
class CGroupDisplay;
class COrganization;
class CQuorvelImage;
class CPluginPoint;

// ---- add-ins ----
// The add-ins the container registered, owned. Their record and its deletion
// live beside the add-in host (control/PluginSupport.h and .cpp).
class CPluginPointList {
public:
    CPluginPointList() = default;
    ~CPluginPointList();
    CPluginPointList(const CPluginPointList&) = delete;
    CPluginPointList& operator=(const CPluginPointList&) = delete;

    int Add(CPluginPoint* point) { m_items.push_back(point); return int(m_items.size()) - 1; }
    int GetSize() const { return int(m_items.size()); }
    CPluginPoint* GetAt(int i) const { return m_items.at(size_t(i)); }
    // Deletes every add-in.
    void RemoveAll();
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<CPluginPoint*> m_items;
};
// ---- end add-ins ----

// Bits of CDeployment::m_dwFlags.
constexpr uint32_t DEPLOY_NO_CURRENCY_SYMBOL = 0x2;  // money texts without the symbol unless forced
constexpr uint32_t DEPLOY_NEGATIVE_PARENS = 0x4;     // negative amounts in parentheses
constexpr uint32_t DEPLOY_MERGE_REBUILT_LINES = 0x1000;  // set at start-up with option 0x400
constexpr uint32_t DEPLOY_OPTIONAL_AS_ZERO = 0x2000;     // optional lines are priced as zero

// A part the quote leaves out: every id 0 (any) or equal to the line's.
class CLineFilter : public CObject {
    DECLARE_DYNAMIC(CLineFilter)
public:
    CLineFilter() = default;
    ~CLineFilter() override = default;

    int32_t m_nProductTypeId = 0;
    int32_t m_nSubtypeId = 0;
    int32_t m_nTechTypeId = 0;
    int32_t m_nManufacturerId = 0;
    int32_t m_nPartId = 0;
};

class CDeployment {
public:
    // The client id, price list and currency of the application object.
    CDeployment();
    virtual ~CDeployment();
    CDeployment(const CDeployment&) = delete;
    CDeployment& operator=(const CDeployment&) = delete;

    // Writing: the USERIMAGES element. Reading (entered on USERIMAGES, up to
    // "/USERIMAGES"): every IMAGE or CLIENTIMAGE is appended, so the images of
    // the projects read accumulate until the document's contents are deleted.
    void SerializeUserImages(CFileXML& file);
    // The default display-group root, made on first use with its one subgroup
    // "Total" (GROUPID 1000, FLAGS 8); it lives as long as the settings.
    CGroupDisplay* GetGroupDisplays();

    int32_t m_nClientId = 0;
    int32_t m_nPriceListId = 0;
    int32_t m_nCurrency = 0;  // new quote headers take it
    uint32_t m_dwFlags = 0;   // DEPLOY_*
    // Evaluated as text into the LABEL of designs flagged for it before a write.
    CString m_strDesignLabelTemplate;
    // The rule scope CLIENT; none unless set.
    COwnedPtr<COrganization> m_pClientOrg;
    CTypedPtrArray<CQuorvelImage> m_userImages;
    // Appended by the price-list loader, a manufacturer's rates once; owned.
    CTypedPtrArray<CExchangeRate> m_exchangeRates;
    // Read by the quote's filter of parts; nothing in the control fills it.
    CTypedPtrArray<CLineFilter> m_lineFilters;
    COwnedPtr<CGroupDisplay> m_pGroupDisplays;  // see GetGroupDisplays

    // ---- add-ins ----
    CPluginPointList m_plugins;  // appended by AddPlugin
    // ---- end add-ins ----
};
