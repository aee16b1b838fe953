#pragma once
// A site of the project: the SITE record, owning exactly one design set for
// its whole life.

#include <cstdint>
#include <memory>

#include "base/Object.h"
#include "base/String.h"

class CSiteDesignSet;

class CSite : public CObject {
    DECLARE_DYNAMIC(CSite)
public:
    CSite();
    ~CSite() override;
    CSite(const CSite&) = delete;
    CSite& operator=(const CSite&) = delete;

    int32_t m_nSiteId = 0;
    CString m_strName;
    uint32_t m_dwHmFlags = 0;  // HM_FLAGS
    // Created with the site, deleted with it.
    CSiteDesignSet* m_pDesignSet = nullptr;
};
