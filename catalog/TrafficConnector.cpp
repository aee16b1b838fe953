/*
 * Maps the TRAFFIC and PORTCONID fields of a connector through one exchange call.
 */
#include "catalog/TrafficConnector.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CTrafficConnector, CObject)

bool CTrafficConnector::Exchange(CFileXML& file) {
    return file.ExchangeInt("TRAFFIC", m_nTraffic) ||
           file.ExchangeInt("PORTCONID", m_nPortConId);
}
