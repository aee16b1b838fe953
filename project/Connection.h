#pragma once
// A connection between two equipment ports, the design set's list of them, and
// the walk to a port's far end.

#include <cstdint>

#include "base/Array.h"
#include "base/Object.h"
#include "foundation/RawElement.h"

class CEquipment;
class CFileXML;
class CPort;
class CSiteDesignSet;

class CConnection : public CObject {
    DECLARE_DYNAMIC(CConnection)
public:
    CConnection() = default;
    ~CConnection() override = default;

    // The core signal id the connection carries; 0 when none.
    int32_t GetTrafficId();

    // Entered on CONNECTION, reads to its /CONNECTION. Until the record's fields
    // are built the element is kept as read and written back unchanged. False
    // when it is not closed: nothing is kept.
    bool Read(CFileXML& file);
    void Write(CFileXML& file);
    // Resolves the ends after a load or a change of ports; false when they cannot be.
    bool Relink(CSiteDesignSet* designSet, bool report);
    // Takes the connection off its end ports.
    void NotifyEnds();
    // Whether an end is the item or one of its plug-ins.
    bool EndsOn(const CEquipment* item) const;

    CEquipment* m_pItemA = nullptr;  // not owned
    CPort* m_pPortA = nullptr;
    CEquipment* m_pItemB = nullptr;
    CPort* m_pPortB = nullptr;
    CRawElement m_element;
};

// The design set's connections: the stored list (owned) and whether the
// functional view of it is current.
class CConnectionArray {
public:
    CConnectionArray() = default;
    virtual ~CConnectionArray() = default;
    CConnectionArray(const CConnectionArray&) = delete;
    CConnectionArray& operator=(const CConnectionArray&) = delete;

    // The functional view is not built yet: both forms are the stored list.
    int GetSize(bool raw) const;
    CConnection* GetAt(int index, bool raw) const;
    void Add(CConnection* connection);
    // Removes and deletes the stored connection at the index.
    void RemoveAt(int index);
    bool IsEmpty() const { return m_stored.GetSize() == 0; }

    CTypedPtrArray<CConnection> m_stored;
    uint8_t m_bFunctionalCurrent = 0;
};

// The item and port at the other end of the port's connection (item may be
// null: the end whose port is not this one); both null when there is none.
void GetPortFarEnd(CEquipment* item, CPort* port, CEquipment*& farItem, CPort*& farPort);
