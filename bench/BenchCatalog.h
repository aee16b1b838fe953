// Catalog records made in memory for the benchmarks that need products without files.
#pragma once

#include <cstdint>

#include "catalog/Port.h"

// A port with one traffic (id 1), as the benchmarks' products carry them.
inline CPort* MakeBenchPort(int32_t product, int32_t id, const wchar_t* label, uint32_t flags = 0,
                            int32_t passId = 0) {
    auto* port = new CPort();
    port->m_nProductId = product;
    port->m_nPortId = id;
    port->m_nPassId = passId;
    port->m_strLabel = label;
    port->m_dwFlags = flags;
    auto* traffic = new CPortTraffic();
    traffic->m_nTrafficId = 1;
    port->m_traffic.Add(traffic);
    return port;
}
