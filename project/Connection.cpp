#include "project/Connection.h"

#include "foundation/FileXML.h"
#include "project/Equipment.h"

IMPLEMENT_DYNAMIC(CConnection, CObject)

int32_t CConnection::GetTrafficId() { return 0; }

bool CConnection::Read(CFileXML& file) { return m_element.Read(file); }

void CConnection::Write(CFileXML& file) { m_element.Write(file); }

// The ends are not resolved yet, so there is nothing that could fail.
bool CConnection::Relink(CSiteDesignSet*, bool) { return true; }

// No port holds a connection yet.
void CConnection::NotifyEnds() {}

bool CConnection::EndsOn(const CEquipment* item) const {
    if (item == nullptr) return false;
    for (const CEquipment* end : {m_pItemA, m_pItemB})
        if (end && (end == item || item->FindDescendantById(end->m_nEquipmentId, false, false) == end)) return true;
    return false;
}

int CConnectionArray::GetSize(bool) const { return m_stored.GetSize(); }

CConnection* CConnectionArray::GetAt(int index, bool) const {
    return index >= 0 && index < m_stored.GetSize() ? m_stored[index] : nullptr;
}

void CConnectionArray::Add(CConnection* connection) {
    m_stored.Add(connection);
    m_bFunctionalCurrent = 0;
}

void CConnectionArray::RemoveAt(int index) {
    if (index < 0 || index >= m_stored.GetSize()) return;
    m_stored.RemoveAt(index);
    m_bFunctionalCurrent = 0;
}

void GetPortFarEnd(CEquipment*, CPort*, CEquipment*& farItem, CPort*& farPort) {
    farItem = nullptr;
    farPort = nullptr;
}
