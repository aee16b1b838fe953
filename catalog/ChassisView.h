#pragma once
// A chassis view of a catalog product (CHASSISVIEW record): the front and back
// drawing of the device, made of drawing items on a frame of given size.

#include <cstdint>

#include "catalog/DrawItem.h"
#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CEquipment;
class CFileXML;

// FLAGS bits.
constexpr uint32_t CHASSISVIEW_DEFAULT = 0x1;        // the product's default view
constexpr uint32_t CHASSISVIEW_PRODUCT_SIZE = 0x2;   // takes the product's HEIGHT and WIDTH
constexpr uint32_t CHASSISVIEW_FRONT = 0x4;
constexpr uint32_t CHASSISVIEW_BACK = 0x8;
constexpr uint32_t CHASSISVIEW_ALTERNATE_KEY = 0x100;  // bits 16-31 hold a connector id
constexpr uint32_t CHASSISVIEW_DEFAULT_FLAGS = CHASSISVIEW_PRODUCT_SIZE | CHASSISVIEW_FRONT;

// Drawing fields of a chassis view, set before each drawing.
struct CChassisViewDrawing {
    double m_dZoom = 0;
    uint32_t m_clrBase = 1;  // 1 until the drawing's first fill colour
    CEquipment* m_pChassisItem = nullptr;
};

// A copy takes the record fields and copies of the items; the drawing fields
// start afresh.
class CChassisView : public CObject, public CNotCopied<CChassisViewDrawing> {
    DECLARE_DYNAMIC(CChassisView)
public:
    CChassisView() = default;
    CChassisView(const CChassisView& other) = default;
    CChassisView& operator=(const CChassisView&) = delete;
    ~CChassisView() override = default;

    bool Exchange(CFileXML& file);
    // Entered on CHASSISVIEW; reads to "/CHASSISVIEW" or the end of the data.
    void Read(CFileXML& file);

    int32_t m_nChassisId = 0;
    CString m_strLabel;
    uint32_t m_dwFlags = CHASSISVIEW_DEFAULT_FLAGS;
    CCopyablePtrArray<CDrawItem> m_items;
    uint8_t m_bColour = 1;
    uint8_t m_bPreview = 0;
    double m_fHeight = 0;  // metres
    double m_fWidth = 0;
    double m_fSpaceL = 0;
    double m_fSpaceT = 0;
    double m_fSpaceR = 0;
    double m_fSpaceB = 0;
};
