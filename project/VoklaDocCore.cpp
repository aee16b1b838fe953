#include "project/VoklaDocCore.h"

#include "project/Site.h"

CVoklaDocCore::CVoklaDocCore() = default;

CVoklaDocCore::~CVoklaDocCore() = default;

CSite* CVoklaDocCore::FindSiteById(int32_t siteId) const {
    for (CSite* site : m_sites)
        if (site && site->m_nSiteId == siteId) return site;
    return nullptr;
}

CPath* CVoklaDocCore::FindPathById(int32_t pathId) const {
    (void)pathId;
    return nullptr;  // the document holds no paths yet
}
