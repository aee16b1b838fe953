#pragma once
// A drawing item (ITEM record): a rectangle, picture, line, ellipse, triangle or
// tiling container with its text, sub-items, display condition and the port,
// slot or part of the equipment it stands for. Chassis views of catalog
// products draw them; design sets and design groups keep them as records.

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CBitmap;
class CFileXML;

// Construction defaults.
constexpr uint32_t DRAWITEM_DEFAULT_STYLE = 0x812;  // solid lines, text centred both ways
constexpr uint32_t DRAWITEM_DEFAULT_FILL = 0xFFFFFF;
constexpr uint32_t DRAWITEM_DEFAULT_LINEANGSIZE = 25;   // 0.25 point
constexpr uint32_t DRAWITEM_DEFAULT_FONTANGSIZE = 1000;  // 10 points

// FLAGS bits read by the reader.
constexpr uint32_t DRAWITEM_FLAG_SQUARE_ENDS = 0x20000;  // also keeps an ELEMTYPE 5

constexpr int32_t DRAWITEM_ELEM_PLAIN = 0;
constexpr int32_t DRAWITEM_ELEM_KEPT_WITH_FLAG = 5;

// Drawing context of a draw item, set by the container before each drawing.
struct CDrawItemContext {
    CBitmap* m_pImage = nullptr;  // owned by the product's image
    uint8_t m_bColour = 1;
    uint8_t m_bPreview = 0;
    int32_t m_nRotation = 0;
    double m_dTotalHeight = 0;
    double m_dTotalWidth = 0;
    // Filled in collection mode only.
    double m_fSlotX1 = 0;
    double m_fSlotY1 = 0;
    double m_fSlotX2 = 0;
    double m_fSlotY2 = 0;
    int32_t m_nSlotAngle = 0;
};

// A copy takes the record fields, the nesting mark and copies of the
// sub-items; the drawing context starts afresh.
class CDrawItem : public CObject, public CNotCopied<CDrawItemContext> {
    DECLARE_DYNAMIC(CDrawItem)
public:
    // Downloaded views nest sub-items; deeper ones are dropped while reading.
    static constexpr int kMaxNesting = 32;

    CDrawItem() = default;
    CDrawItem(const CDrawItem& other) = default;
    CDrawItem& operator=(const CDrawItem&) = delete;
    ~CDrawItem() override = default;

    // Entered on ITEM, reads to /ITEM.
    void Read(CFileXML& file);
    void Write(CFileXML& file);
    // The scalar fields without the element tags (the group blocks use it).
    bool ExchangeFields(CFileXML& file);

    int32_t m_nItemId = 0;
    int32_t m_nType = 0;
    uint32_t m_dwFlags = 0;
    uint32_t m_dwStyle = DRAWITEM_DEFAULT_STYLE;
    double m_fLocX1 = 0;
    double m_fLocY1 = 0;
    double m_fLocX2 = 0;
    double m_fLocY2 = 0;
    uint32_t m_clrLine = 0;
    uint32_t m_clrFill = DRAWITEM_DEFAULT_FILL;
    uint32_t m_clrMesh = 0;
    uint32_t m_dwLineAngSize = DRAWITEM_DEFAULT_LINEANGSIZE;  // width in 1/100 pt | angle in 1/100 degree << 16
    uint32_t m_dwTranRadius = 0;
    CString m_strLabel;
    CString m_strFont = L"Arial";
    uint32_t m_clrFont = 0;
    uint32_t m_dwFontAngSize = DRAWITEM_DEFAULT_FONTANGSIZE;  // size in 1/100 pt in the low half
    uint32_t m_dwFontSpacing = 0;
    int32_t m_nElemType = DRAWITEM_ELEM_PLAIN;
    CString m_strCondition;
    int32_t m_nDispOrder = 1;
    int32_t m_nLinkId = 0;
    int32_t m_nOverId = 0;
    uint32_t m_dwRuleFlags = 0;
    double m_fObsH = 0;
    double m_fObsZ = 0;
    uint64_t m_qwLayerCode = 0;
    CCopyablePtrArray<CDrawItem> m_subItems;
    uint8_t m_bNested = 0;

private:
    void Read(CFileXML& file, int depth);
};
