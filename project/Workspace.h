#pragma once
// A workspace: a named floor-plan area of a design set (a polygon of up to nine
// points) with the display settings of the heat map drawn over it. Also the
// heat-map base object that each design set embeds.

#include <cstdint>

#include "platform/base/Geometry.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;
class CSite;

class CWorkspace : public CObject {
    DECLARE_DYNAMIC(CWorkspace)
public:
    static constexpr int kMaxPoints = 9;

    // The site pointers are not used. The FLAGS and heat-map settings come from
    // the signed-in user's template workspace, else the fixed values.
    explicit CWorkspace(CSite* first = nullptr, CSite* second = nullptr);
    CWorkspace(const CWorkspace&) = default;
    ~CWorkspace() override = default;

    // "WORKSPACE", the fields, the first NUMPTS points when there are any, "/WORKSPACE".
    void Write(CFileXML& file);
    // Entered on WORKSPACE, reads to /WORKSPACE; each POINT fills the next slot
    // (points beyond the ninth are ignored).
    void Read(CFileXML& file);
    bool Exchange(CFileXML& file);

    int32_t m_nSpaceId = 0;
    CString m_strLabel = L"Workspace";
    uint32_t m_dwColor = 0;
    uint32_t m_dwFlags = 0;
    CRect m_rcBounds;
    int32_t m_nViewWord = 0;
    uint8_t m_bViewByte = 0;
    double m_fHmScale = 10.0;
    double m_fHmUser = -65.0;
    double m_fHmBlue = -75.0;
    double m_fHmDisp = -75.0;
    uint32_t m_dwHmRadio = 0x30002;
    double m_fHmVizH = 1.0;
    int32_t m_nHmTrans = 25;
    double m_fHmOffset = -10.0;
    CPoint m_points[kMaxPoints];
    int32_t m_nNumPts = 0;  // 0-9
    void* m_pView = nullptr;  // not owned
};

// The heat-map part of a design set. While a site is read it points at the
// workspace that takes the site's legacy heat-map fields.
class CHeatMapCore {
public:
    CHeatMapCore() = default;
    virtual ~CHeatMapCore() = default;
    CHeatMapCore(const CHeatMapCore&) = delete;
    CHeatMapCore& operator=(const CHeatMapCore&) = delete;

    CWorkspace* m_pWorkspace = nullptr;  // not owned
};
