#pragma once
// The deployment settings of a control: what belongs to the installation rather
// than to a project. So far the flag word, the design-label template and the
// project's user images.

#include <cstdint>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/String.h"

class CFileXML;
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

// Bits of CDeployment::m_dwFlags read by the money formatter.
constexpr uint32_t DEPLOY_NO_CURRENCY_SYMBOL = 0x2;  // money texts without the symbol unless forced
constexpr uint32_t DEPLOY_NEGATIVE_PARENS = 0x4;     // negative amounts in parentheses

class CDeployment {
public:
    CDeployment();
    virtual ~CDeployment();
    CDeployment(const CDeployment&) = delete;
    CDeployment& operator=(const CDeployment&) = delete;

    // Writing: the USERIMAGES element. Reading (entered on USERIMAGES, up to
    // "/USERIMAGES"): every IMAGE or CLIENTIMAGE is appended, so the images of
    // the projects read accumulate until the document's contents are deleted.
    void SerializeUserImages(CFileXML& file);

    uint32_t m_dwFlags = 0;
    // Evaluated as text into the LABEL of designs flagged for it before a write.
    CString m_strDesignLabelTemplate;
    CTypedPtrArray<CQuorvelImage> m_userImages;

    // ---- add-ins ----
    CPluginPointList m_plugins;  // appended by AddPlugin
    // ---- end add-ins ----
};
