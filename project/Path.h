#pragma once
// A path between two sites of a project (PATH): a cable run or a radio link,
// with its length and type. Items of product 13 stand for its ends.

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;
class CIntegrationData;
class CProperty;

// FLAGS bits.
constexpr int32_t PATHFLAG_COUNTS_IN_LENGTH = 0x1;  // the path and what lies beyond count in traced lengths

class CPath : public CObject {
    DECLARE_DYNAMIC(CPath)
public:
    CPath();
    ~CPath() override;
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // "PATH", the fields, the properties and integration data when there are any, "/PATH".
    void Write(CFileXML& file);
    // Entered on PATH, reads to /PATH. The project id is the reader's to set.
    void Read(CFileXML& file);
    bool Exchange(CFileXML& file);

    int32_t m_nProjectId = 0;  // the header's SYSTEMID; not stored
    int32_t m_nPathId = 0;
    int32_t m_nParallelId = 0;
    int32_t m_nDesignId = 0;
    int32_t m_nLeftSiteId = 0;
    int32_t m_nRightSiteId = 0;
    int32_t m_nRepeaterId = 0;
    double m_fLength = 0;  // miles with the imperial unit system, kilometres otherwise
    int32_t m_nType = 0;
    int32_t m_nStatus = 0;
    int32_t m_nNumPaths = 0;
    int32_t m_nMasterId = 0;
    int32_t m_nStampCode = 0;
    int32_t m_nVirtBvAx = 0;
    int32_t m_nVirtBvAy = 0;
    int32_t m_nVirtBvBx = 0;
    int32_t m_nVirtBvBy = 0;
    int32_t m_nVirtPvAx = 0;
    int32_t m_nVirtPvAy = 0;
    int32_t m_nVirtPvBx = 0;
    int32_t m_nVirtPvBy = 0;
    int32_t m_nFlags = 0;
    CString m_strText;  // not stored
    CTypedPtrArray<CProperty> m_properties;
    CTypedPtrArray<CIntegrationData> m_integrationData;
    // View state of the drawing; not stored.
    int32_t m_nViewState[10] = {};
    uint8_t m_bViewState[2] = {};
    bool m_bHidden = false;
};
