#pragma once
// The image record of the catalog and of projects: id, type, label, pin
// location, display size, transparent colour and flags around the image bytes.

#include <cstdint>

#include "foundation/NatImg.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CBitmap;
class CDC;
class CFileXML;

// FLAGS bits.
constexpr uint32_t IMAGEFLAG_TRANSPARENT = 0x4;     // TRANSCOL is drawn transparent
constexpr uint32_t IMAGEFLAG_ALPHA_EXAMINED = 0x8;
constexpr uint32_t IMAGEFLAG_HAS_ALPHA = 0x10;

class CQuorvelImage : public CObject {
    DECLARE_DYNAMIC(CQuorvelImage)
public:
    CQuorvelImage() = default;
    // Fields and image bytes; bitmaps are made again by the copy.
    CQuorvelImage(const CQuorvelImage& other);
    CQuorvelImage& operator=(const CQuorvelImage&) = delete;
    ~CQuorvelImage() override;

    // The IMAGE record's field chain, both directions.
    bool SerializeFields(CFileXML& file);
    // Entered on IMAGE or an old CLIENTIMAGE; reads to its close tag and
    // converts the old packed forms.
    void Serialize(CFileXML& file);

    // The bitmap to draw (greyed with a device context); none until the
    // drawing layer decodes images.
    CBitmap* GetDrawBitmap(bool greyed, CDC* dc);

    int32_t m_nImageId = 0;
    int32_t m_nType = 0;
    CString m_strLabel;
    CNatImg m_natImage;
    float m_fPinLocX = 0.5f;
    float m_fPinLocY = 0.5f;
    uint32_t m_dwUserSize = 0;  // two 16-bit halves; 0 = the image's own size
    uint32_t m_dwTransCol = 0;
    uint32_t m_dwFlags = 0;
    CCachePtr<CBitmap> m_pGreyed;  // made when first drawn greyed
};
