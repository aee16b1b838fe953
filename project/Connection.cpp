#include "project/Connection.h"

IMPLEMENT_DYNAMIC(CConnection, CObject)

int32_t CConnection::GetTrafficId() { return 0; }

void GetPortFarEnd(CEquipment*, CPort*, CEquipment*& farItem, CPort*& farPort) {
    farItem = nullptr;
    farPort = nullptr;
}
