#pragma once
// The work record of the price engine: one part id (or one product id), a
// quantity and the source parts that make it up, and the lines the engine
// made for them. It owns nothing: its caller takes (or deletes) the lines, and
// the source parts belong to their lines.

#include <cstdint>
#include <vector>

#include "platform/base/Object.h"

class CLineItem;
class CPart;

// Line flags only the engine reads, beside those of LineItem.h.
constexpr uint32_t LINEFLAG_KEEP_DISCONTINUED = 0x10000000;  // discontinued parts priced from the lists
constexpr int kTermCountShift = 20;  // bits 20-27: the term count, the key of the tier list
constexpr uint32_t kTermCountMask = 0xFF;

class CPriceCost : public CObject {
    DECLARE_DYNAMIC(CPriceCost)
public:
    CPriceCost() = default;
    CPriceCost(int32_t partId, int32_t productId, uint32_t lineFlags)
        : m_nPartId(partId), m_nProductId(productId), m_dwLineFlags(lineFlags) {}
    ~CPriceCost() override = default;  // deletes nothing
    CPriceCost(const CPriceCost&) = delete;
    CPriceCost& operator=(const CPriceCost&) = delete;

    // Appends a source part and adds its quantity to the record's.
    void AddSourcePart(CPart* part);

    int32_t m_nPartId = 0;     // 0 when the record prices a product
    int32_t m_nProductId = 0;  // by the details' PRODID, under line flag 0x80
    double m_fQuantity = 0;
    uint32_t m_dwLineFlags = 0;  // copied to every line the engine makes
    std::vector<CPart*> m_sourceParts;   // not owned
    std::vector<CLineItem*> m_priceLines;  // handed to the caller
    std::vector<CLineItem*> m_costLines;
};
