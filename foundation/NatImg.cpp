#include "foundation/NatImg.h"

#include "platform/draw/DC.h"

CNatImg::~CNatImg() { delete m_pBitmap; }

CNatImg& CNatImg::operator=(const CNatImg& other) {
    if (this != &other) {
        Free();
        m_data = other.m_data;
    }
    return *this;
}

void CNatImg::SetData(const void* bytes, uint32_t size) {
    Free();
    if (bytes == nullptr || size == 0) return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    m_data.assign(p, p + size);
}

void CNatImg::Free() {
    delete m_pBitmap;
    m_pBitmap = nullptr;
    m_data.clear();
    m_data.shrink_to_fit();
}
