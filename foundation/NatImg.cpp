/*
 * Manages the stored image bytes: copying, moving, replacing and clearing them.
 */
#include "foundation/NatImg.h"

#include "platform/draw/DC.h"

// Here, where CBitmap is whole.
CNatImg::CNatImg(const CNatImg& other) = default;
CNatImg& CNatImg::operator=(const CNatImg& other) = default;
CNatImg::CNatImg(CNatImg&& other) noexcept = default;
CNatImg& CNatImg::operator=(CNatImg&& other) noexcept = default;
CNatImg::~CNatImg() = default;

void CNatImg::SetData(const void* bytes, uint32_t size) {
    // Comes before the copy, so bytes must not point into this image's own data.
    Free();
    if (bytes == nullptr || size == 0) return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    m_data.assign(p, p + size);
}

void CNatImg::Free() {
    *this = CNatImg();
}
