#pragma once
// A connection between two equipment ports, and the walk to a port's far end.

#include <cstdint>

#include "base/Object.h"

class CEquipment;
class CPort;

class CConnection : public CObject {
    DECLARE_DYNAMIC(CConnection)
public:
    CConnection() = default;
    ~CConnection() override = default;

    // The core signal id the connection carries; 0 when none.
    int32_t GetTrafficId();
};

// The item and port at the other end of the port's connection (item may be
// null: the end whose port is not this one); both null when there is none.
void GetPortFarEnd(CEquipment* item, CPort* port, CEquipment*& farItem, CPort*& farPort);
