#pragma once
// The project document: the project's records and the lookups over them.

#include <cstdint>

#include "base/Array.h"

class CSite;
class CPath;
class CSystem;

class CVoklaDocCore {
public:
    CVoklaDocCore();
    virtual ~CVoklaDocCore();
    CVoklaDocCore(const CVoklaDocCore&) = delete;
    CVoklaDocCore& operator=(const CVoklaDocCore&) = delete;

    CSite* FindSiteById(int32_t siteId) const;
    // The first path with that PATHID.
    CPath* FindPathById(int32_t pathId) const;

    uint8_t m_bExpressionCache = 0;
    CSystem* m_pSystem = nullptr;
    CTypedPtrArray<CSite> m_sites;
};
