// The bitmap half of CNatImg and CQuorvelImage: decoding the stored bytes
// once, the record's drawing tag, the greyed copy.

#include "foundation/Bitmaps.h"
#include "foundation/NatImg.h"
#include "foundation/QuorvelImage.h"
#include "platform/draw/DC.h"
#include "platform/draw/ImageCodec.h"

namespace {

// The record's flags as a drawing tag: 0x4 transparent colour, 0x8 alpha
// examined, 0x10 has alpha; with its colour and its user size. A valid tag is
// never overwritten: its analysis bits record a premultiplication already done.
void TagFromOwner(HBITMAP bitmap, const CQuorvelImage& owner) {
    if (GetBitmapDrawInfo(bitmap, nullptr, nullptr, nullptr, nullptr)) return;
    DWORD tag = 0;
    if (owner.m_dwFlags & IMAGEFLAG_TRANSPARENT) tag |= kTagTransparent;
    if (owner.m_dwFlags & IMAGEFLAG_ALPHA_EXAMINED) tag |= kTagAnalysed;
    if (owner.m_dwFlags & IMAGEFLAG_HAS_ALPHA) tag |= kTagAlpha;
    SetBitmapTag(bitmap, tag, owner.m_dwTransCol, int(owner.m_dwUserSize >> 16), int(owner.m_dwUserSize & 0xFFFF));
}

}  // namespace

CBitmap* CNatImg::GetBitmap(CQuorvelImage* owner) {
    if (m_data.empty()) return nullptr;
    if (!m_pBitmap) {
        // Made once: an object without a handle records bytes that did not decode.
        m_pBitmap = new CBitmap;
        // Image files first (PNG, JPEG, GIF, BMP), then a packed DIB, inflated
        // only as far as its checked header needs.
        HBITMAP b = DecodeImageFile(m_data.data(), m_data.size());
        if (!b) b = CreateBitmapFromPackedDibMaybeCompressed(m_data.data(), m_data.size());
        if (b) m_pBitmap->Attach(b);
    }
    if (!m_pBitmap->m_hObject) return nullptr;
    if (owner) TagFromOwner(*m_pBitmap, *owner);
    return m_pBitmap;
}

CBitmap* CNatImg::GetBitmapIfAny() { return GetBitmap(nullptr); }

CBitmap* CQuorvelImage::GetDrawBitmap(bool greyed, CDC* dc) {
    CBitmap* bitmap = m_natImage.GetBitmap(this);
    if (!bitmap || !greyed || !dc) return bitmap;
    DWORD flags = 0;
    COLORREF colour = 0;
    int w = 0, h = 0;
    GetBitmapDrawInfo(*bitmap, &flags, &colour, &w, &h);
    if (!m_pGreyed) {
        const bool premultiplied = (flags & kTagAlpha) && (flags & kTagAnalysed);
        HBITMAP grey = CreateGreyedBitmap(*dc, *bitmap, premultiplied);
        if (!grey) return bitmap;
        m_pGreyed = new CBitmap;
        m_pGreyed->Attach(grey);
    }
    // The copy carries the bitmap's tag again each time.
    SetBitmapTag(*m_pGreyed, flags, colour, w, h);
    return m_pGreyed;
}
