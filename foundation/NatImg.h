#pragma once
// An image kept as the bytes of its image file (PNG, JPEG, BMP, a packed DIB,
// possibly zlib-compressed), as it travels in the tagged files.

#include <cstdint>
#include <vector>

#include "platform/base/Owned.h"

class CBitmap;
class CQuorvelImage;

class CNatImg {
public:
    CNatImg() = default;
    // Copies the bytes; the copy makes its own bitmap.
    CNatImg(const CNatImg& other);
    CNatImg& operator=(const CNatImg& other);
    CNatImg(CNatImg&& other) noexcept;
    CNatImg& operator=(CNatImg&& other) noexcept;
    virtual ~CNatImg();

    // Replaces the content by a copy of the bytes; size 0 leaves the image empty.
    void SetData(const void* bytes, uint32_t size);
    void Free();

    uint32_t GetSize() const { return uint32_t(m_data.size()); }
    const uint8_t* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    bool IsEmpty() const { return m_data.empty(); }

    // The bitmap of the bytes, made on first use and kept (with the owner's
    // drawing tag); none for an empty image or bytes that do not decode.
    CBitmap* GetBitmap(CQuorvelImage* owner);
    CBitmap* GetBitmapIfAny();

private:
    std::vector<uint8_t> m_data;
    CCachePtr<CBitmap> m_pBitmap;
};
