#pragma once
// An image kept as the bytes of its image file (PNG, JPEG, BMP, a packed DIB,
// possibly zlib-compressed), as it travels in the tagged files.

#include <cstdint>
#include <vector>

class CNatImg {
public:
    CNatImg() = default;
    CNatImg(const CNatImg& other) = default;
    CNatImg& operator=(const CNatImg& other) = default;
    virtual ~CNatImg();

    // Replaces the content by a copy of the bytes; size 0 leaves the image empty.
    void SetData(const void* bytes, uint32_t size);
    void Free();

    uint32_t GetSize() const { return uint32_t(m_data.size()); }
    const uint8_t* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    bool IsEmpty() const { return m_data.empty(); }

private:
    std::vector<uint8_t> m_data;
};
