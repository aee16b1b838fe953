#pragma once
// A price cache that prices parts from a table set by the test, per option.

#include <cstdint>
#include <map>
#include <utility>

#include "pricing/PriceCostCache.h"

namespace testsupport {

class PricedCache : public CPriceCostCache {
public:
    void SetPrice(int32_t partId, double price, uint32_t option = 0) { m_prices[{partId, option}] = price; }
    double GetPartIdPrice(int32_t partId, uint32_t option) override {
        const auto it = m_prices.find({partId, option});
        return it == m_prices.end() ? 0 : it->second;
    }

private:
    std::map<std::pair<int32_t, uint32_t>, double> m_prices;
};

}  // namespace testsupport
