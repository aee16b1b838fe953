#pragma once
// A cross reference of a port: the connector (PORTCONID) a traffic entry uses.
// Read from the XREF blocks of a catalog PORT.

#include <cstdint>

#include "platform/base/Object.h"

class CFileXML;

class CTrafficConnector : public CObject {
    DECLARE_DYNAMIC(CTrafficConnector)
public:
    CTrafficConnector() = default;
    CTrafficConnector(const CTrafficConnector&) = default;
    CTrafficConnector& operator=(const CTrafficConnector&) = default;
    ~CTrafficConnector() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nTraffic = 0;
    int32_t m_nPortConId = 0;
};
