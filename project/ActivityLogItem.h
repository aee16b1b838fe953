#pragma once
// An entry of the project's activity log (LOGITEM); the owner writes the element tags.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CActivityLogItem : public CObject {
    DECLARE_DYNAMIC(CActivityLogItem)
public:
    CActivityLogItem() = default;
    ~CActivityLogItem() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nItemId = 0;
    int32_t m_nRespId = 0;
    int32_t m_nTypeId = 0;
    int32_t m_nCatId = 0;
    CString m_strDesc;
    int32_t m_nIcon = 0;
    int32_t m_nAuthor = 0;
    int64_t m_tCreate = 0;
    int64_t m_tModify = 0;
    int32_t m_nFlags = 0;

    // Run-time words of the views; not stored.
    int32_t m_nRunTime[4] = {};
    CObject* m_pRunTime = nullptr;  // not owned
};
