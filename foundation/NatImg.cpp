#include "foundation/NatImg.h"

CNatImg::~CNatImg() = default;

void CNatImg::SetData(const void* bytes, uint32_t size) {
    Free();
    if (bytes == nullptr || size == 0) return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    m_data.assign(p, p + size);
}

void CNatImg::Free() {
    m_data.clear();
    m_data.shrink_to_fit();
}
