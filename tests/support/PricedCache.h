#pragma once
// A price cache that prices parts from tables set by the test: part-id prices
// per option, and unit prices of part records (-1: cannot be priced alone).

#include <cstdint>
#include <map>
#include <utility>

#include "catalog/Part.h"
#include "pricing/PriceCostCache.h"

namespace testsupport {

class PricedCache : public CPriceCostCache {
public:
    void SetPrice(int32_t partId, double price, uint32_t option = 0) { m_prices[{partId, option}] = price; }
    double GetPartIdPrice(int32_t partId, uint32_t option) override {
        const auto it = m_prices.find({partId, option});
        return it == m_prices.end() ? 0 : it->second;
    }
    void SetUnitPrice(int32_t partId, double price) { m_unitPrices[partId] = price; }
    void ClearUnitPrices() { m_unitPrices.clear(); }
    double GetUnitPrice(const CPart& part, int) override {
        const auto it = m_unitPrices.find(part.m_nPartId);
        return it == m_unitPrices.end() ? 0 : it->second;
    }

private:
    std::map<std::pair<int32_t, uint32_t>, double> m_prices;
    std::map<int32_t, double> m_unitPrices;
};

}  // namespace testsupport
