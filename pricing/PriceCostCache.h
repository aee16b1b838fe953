#pragma once
// The price and cost cache: the loaded price lists and the pricing of parts.
// Catalog, rules and the user interface ask it for one part's unit price; the
// lists and the engine come with the pricing work.

#include <cstdint>

class CPart;

class CPriceCostCache {
public:
    CPriceCostCache() = default;
    virtual ~CPriceCostCache() = default;
    CPriceCostCache(const CPriceCostCache&) = delete;
    CPriceCostCache& operator=(const CPriceCostCache&) = delete;

    // Unit price of the part with this id in the current price list, 0 when it
    // has none; the option word (0 or 1) is the caller's, passed on unchanged.
    virtual double GetPartIdPrice(int32_t partId, uint32_t option) { (void)partId; (void)option; return 0; }
    // Unit price of one part for quantity 1: 0 with prices off, -1 for a part
    // priced relative to others that cannot be priced alone. A record holding
    // only the PARTID is enough.
    virtual double GetUnitPrice(const CPart& part, int option) { (void)part; (void)option; return 0; }

    // Raised for every list dropped and every list loaded; texts holding prices
    // compare it to know when to rebuild.
    int32_t m_nPriceListVersion = 0;
};
