/*
 * Exchanges the image record's tagged fields and converts older packed records to the present
 * layout. Serialize runs SerializeFields for the tags up to the closing one, and unpacks sizes and
 * drawing bits only after the loop, when the fields that hold them have been read.
 */
#include "foundation/QuorvelImage.h"

#include "foundation/FileXML.h"
#include "platform/draw/DC.h"

IMPLEMENT_DYNAMIC(CQuorvelImage, CObject)

namespace {

// Old files packed a size into a high half: its high byte into bits 16-23,
// its low byte into bits 0-7.
uint32_t UnpackOldSize(uint32_t half) { return ((half >> 8) & 0xFFu) << 16 | (half & 0xFFu); }

constexpr uint32_t OLDDRAW_TRANSPARENT = 0x2000000;
constexpr uint32_t OLDDRAW_HAS_ALPHA = 0x4000000;
constexpr uint32_t OLDDRAW_ALPHA_EXAMINED = 0x8000000;

}  // namespace

// Here, where CBitmap is whole.
CQuorvelImage::CQuorvelImage(const CQuorvelImage& o) = default;
CQuorvelImage::~CQuorvelImage() = default;

bool CQuorvelImage::SerializeFields(CFileXML& file) {
    // The first exchange that returns true ends the chain, so later fields are not tried for that
    // tag.
    return file.ExchangeInt("IMAGEID", m_nImageId) ||
           file.ExchangeInt("TYPE", m_nType) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeFloat("PINLOCX", m_fPinLocX) ||
           file.ExchangeFloat("PINLOCY", m_fPinLocY) ||
           file.ExchangeUInt("USERSIZE", m_dwUserSize, true) ||
           file.ExchangeUInt("TRANSCOL", m_dwTransCol, true) ||
           file.ExchangeUInt("FLAGS", m_dwFlags) ||
           file.ExchangeImage("NATIMAGE", m_natImage);
}

void CQuorvelImage::Serialize(CFileXML& file) {
    uint32_t oldDrawWord = 0;
    while (file.NextTag("/IMAGE")) {
        if (file.IsTag("/CLIENTIMAGE")) break;
        // The old tags are tried first. The chain's result is dropped, so a tag that no field
        // claims does not stop the loop.
        file.ExchangeImage("IMAGEFRONT", m_natImage) ||
            file.ExchangeUInt("EMBED_CX", m_dwUserSize) ||
            file.ExchangeUInt("EMBED_CY", oldDrawWord) ||
            SerializeFields(file);
    }
    // Unsigned, so the shift fills with zeros even when the top bit is set.
    const uint32_t type = uint32_t(m_nType);
    if (type >> 16) {
        // A type of 0x01400003 has the high half 0x0140, which unpacks to the size 0x00010040, and
        // leaves type 3.
        m_dwUserSize = UnpackOldSize(type >> 16);
        m_nType = int32_t(type & 0xFFFFu);
    }
    if (m_dwFlags >> 16) {
        // Runs after the type's size, so a size packed in the flags replaces it.
        m_dwUserSize = UnpackOldSize(m_dwFlags >> 16);
        m_dwFlags &= 0xFFFFu;
    }
    if (oldDrawWord != 0) {
        if (oldDrawWord & OLDDRAW_TRANSPARENT) {
            m_dwFlags |= IMAGEFLAG_TRANSPARENT;
            // The colour shares the word with the drawing bits: it fills the low 24 bits, and the
            // bits tested here lie above them.
            m_dwTransCol = oldDrawWord & 0xFFFFFFu;
        }
        if (oldDrawWord & OLDDRAW_ALPHA_EXAMINED) m_dwFlags |= IMAGEFLAG_ALPHA_EXAMINED;
        if (oldDrawWord & OLDDRAW_HAS_ALPHA) m_dwFlags |= IMAGEFLAG_HAS_ALPHA;
    }
}

