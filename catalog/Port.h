#pragma once
// A port of a catalog product or of an equipment instance: what it carries
// (traffic entries), its physical connectors, its own properties, and the
// signal and connection tests the connection code and consumable counting use.
// The catalog form comes from product files; the instance form, holding the
// port's state in a design, is what projects store.
// Members are defined in Port.cpp, PortConsumable.cpp and, where they reach the
// open project or an equipment instance, project/PortInProject.cpp.

#include <cstdint>

#include "catalog/Property.h"
#include "catalog/Signal.h"
#include "catalog/TrafficConnector.h"
#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CFileXML;
class CCableParam;
class CConnection;
class CEquipment;
class CPort;

// Port FLAGS bits named here.
constexpr uint32_t PORTFLAG_SLOT = 0x1;          // takes a plug-in module; sorts first
constexpr uint32_t PORTFLAG_RULE_ONLY = 0x2;     // connects with a connection rule only
constexpr uint32_t PORTFLAG_INCLUDES_CABLE = 0x4;
constexpr uint32_t PORTFLAG_PLUGIN_PORT = 0x8;   // belongs to a plug-in
constexpr uint32_t PORTFLAG_FROM_MODEL = 0x10;   // refreshed from the model's port on revalidation
constexpr uint32_t PORTFLAG_SLOT_CABLES = 0x40;  // with 0x1: a slot port that also takes cables
constexpr uint32_t PORTFLAG_REDIRECT_TO_SLOT = 0x80;  // a connection moves to the slot holding the owner
constexpr uint32_t PORTFLAG_RECHECK_ON_LINK = 0x100;
constexpr uint32_t PORTFLAG_ANY_CONNECTOR = 0x200;    // connectors are not compared
constexpr uint32_t PORTFLAG_CLOSED = 0x400;           // a slot that is not offered
constexpr uint32_t PORTFLAG_CABLE_UNLIMITED = 0x800;  // with 0x4: the included cable does not limit the length
constexpr uint32_t PORTFLAG_CONNECTOR_CHANGED = 0x1000;  // the model changed a connector's CONNECTORID

// Traffic FLAGS bits.
constexpr int32_t TRAFFICFLAG_LINKED = 0x1;          // the core signal comes from a linked port
constexpr int32_t TRAFFICFLAG_PHASE = 0x4;           // use the phase equivalent
constexpr int32_t TRAFFICFLAG_PHASE_NEUTRAL = 0x8;   // ... phase to neutral

// Display label flags.
constexpr uint32_t PORTLABEL_NO_NUMBER = 0x1;
constexpr uint32_t PORTLABEL_NO_CHILD = 0x2;
constexpr uint32_t PORTLABEL_SHORT = 0x4;

// Core signal id given to a linked traffic whose resolution comes back to itself.
constexpr int32_t CORESIGNAL_RESOLUTION_LOOP = 139;
// Generic core signals lie below this id.
constexpr int32_t CORESIGNAL_GENERIC_LIMIT = 0x200000;

// A traffic entry's run-time state: marks, the resolved signals and the link.
struct CPortTrafficRunTime {
    uint8_t m_bEnabled = 1;
    uint8_t m_bResolving = 0;
    CSignalPort* m_pPortSignal = nullptr;  // catalog record, not owned
    CCachePtr<CSignalPort> m_pPrivateSignal;  // the copy that follows a linked port
    CPort* m_pLinkedPort = nullptr;        // not owned
};

// A copy takes the record fields only; the run-time state starts afresh.
class CPortTraffic : public CObject, public CNotCopied<CPortTrafficRunTime> {
    DECLARE_DYNAMIC(CPortTraffic)
public:
    CPortTraffic() = default;
    CPortTraffic(const CPortTraffic& other) = default;
    CPortTraffic& operator=(const CPortTraffic&) = delete;
    ~CPortTraffic() override = default;

    bool Exchange(CFileXML& file);

    // The catalog port signal of PORTSIG; resolved, the private copy whose core
    // signal follows the linked port. None when the catalog lacks PORTSIG.
    CSignalPort* GetPortSignal(bool resolve);  // project/PortInProject.cpp
    int32_t GetCoreSignalId(bool resolve);
    // "payload, protocol, port signal" labels.
    CString GetText() const;

    int32_t m_nTrafficId = 0;
    int32_t m_nPayload = 0;
    int32_t m_nProtocol = 0;
    int32_t m_nPortSig = 0;
    int32_t m_nDirCode = 0;
    CString m_strCondition;
    CString m_strEffect;
    CString m_strInstructions;
    int32_t m_nReqPartId = 0;
    double m_fReqPartQty = 0;
    int32_t m_nFlags = 0;
};

class CPortConnector : public CObject {
    DECLARE_DYNAMIC(CPortConnector)
public:
    CPortConnector() = default;
    CPortConnector(const CPortConnector&) = default;
    CPortConnector& operator=(const CPortConnector&) = default;
    ~CPortConnector() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nPortConId = 0;
    int32_t m_nConnectorId = 0;
    int32_t m_nGender = 0;
    CString m_strLabel;
    CString m_strPinLabel;
    int32_t m_nDirCode = 0;
    uint32_t m_dwFlags = 0;
};

// A port's run-time state in a design.
struct CPortRunTime {
    uint8_t m_bEnabled = 1;
    int32_t m_nRunTimeNumber = -1;  // -1 without a connection
    // Usage counting of the item: all ports, free ports, ports in use; each
    // two 16-bit halves.
    uint32_t m_dwCountAll = 0;
    uint32_t m_dwCountFree = 0;
    uint32_t m_dwCountUsed = 0;
    uint8_t m_bFirstOfGroup = 0;
    uint8_t m_bGrouped = 0;
    CEquipment* m_pOwningPlugin = nullptr;  // the plug-in a collected port comes from
    CEquipment* m_pPlugin = nullptr;        // the module plugged into a slot port
    CPort* m_pChildPort = nullptr;          // the module's port this port leads to
    CPort* m_pSlotPort = nullptr;           // on a plug-in's slot-side port: the slot it sits in
    CConnection* m_pConnection = nullptr;
    int32_t m_nUplinkState = 0;             // product 9: 1 or 3 when built from its properties
};

// Consumable counting of the item; Reset keeps it.
struct CPortConsumableCount {
    int32_t m_nConsumablePartId = 0;
    double m_fConsumableShare = 0;
    int32_t m_nPortsPerUnit = 0;
    double m_fConsumableCounters[3] = {};
};

// A copy takes the record fields and copies of the children; the run-time
// state and the consumable counting start afresh.
class CPort : public CObject, public CNotCopied<CPortRunTime>, public CNotCopied<CPortConsumableCount> {
    DECLARE_DYNAMIC(CPort)
public:
    CPort();
    CPort(const CPort& other) = default;
    CPort& operator=(const CPort&) = delete;
    ~CPort() override;

    virtual void Serialize(CFileXML&) {}

    void Reset();
    // Replaces the properties, traffic entries, connectors and cross
    // references by copies of the other port's.
    void CopyChildren(const CPort& other);

    // Entered on PORT, reads to /PORT. The catalog form reads the children;
    // the instance form sets the values of the properties already copied.
    void Read(CFileXML& file, bool catalog);
    // The instance form.
    void Write(CFileXML& file);
    bool Exchange(CFileXML& file, bool catalog);

    void ClearConnection();
    bool IsConnectable() const;
    bool IsFreeAlongChain() const;  // project/PortInProject.cpp

    bool IsSlot() const { return (m_dwFlags & PORTFLAG_SLOT) != 0; }

    // By id; or the first enabled entry; or the first entry like the given one.
    CPortTraffic* FindTraffic(int32_t trafficId, bool firstEnabled = false, CPortTraffic* like = nullptr) const;
    int32_t GetActiveCoreSignal() const;
    // -1 asks for the connector in use (CONNECTORID).
    CPortConnector* FindConnector(int32_t portConId) const;
    CPortConnector* GetConnectorForTraffic(const CPortTraffic* traffic) const;

    void SelectTrafficForCoreSignals(CEquipment* item);  // project/PortInProject.cpp
    bool HasFlaggedCoreSignal(bool strict, bool genericOnly) const;
    bool AcceptsConsumable() const;  // catalog/PortConsumable.cpp
    bool HasSameSignalling(const CPort& other) const;
    bool MatchesActiveTrafficOf(const CPort& other, int32_t coreSignal) const;
    void CopyConnectorDirection(const CPort& other);
    // project/PortInProject.cpp
    bool SupportsCableParam(const CCableParam* required, CEquipment* item, CSignalPort* portSignal,
                            bool classOnly) const;

    CString GetDisplayLabel(uint32_t flags) const;

    // Record fields. What every pass over a design's ports reads (the lookup by
    // key, the revalidation, the usage counts) comes first, in one cache line
    // after the run-time state.
    int32_t m_nEquipId;
    int32_t m_nPortId;
    uint32_t m_dwFlags;
    bool m_bConnected;
    int32_t m_nConnectId;
    CCopyablePtrArray<CPortTraffic> m_traffic;
    CSharedText m_strLabel;
    int32_t m_nProductId;
    int32_t m_nTypeId;
    int32_t m_nGroupId;
    CSharedText m_strTooltip;
    int32_t m_nDirCode;
    int32_t m_nUsePref;
    double m_fCableLength;
    int32_t m_nPassId;
    int32_t m_nSequence;
    int32_t m_nPortNum;
    int32_t m_nMasterId;
    int32_t m_nActiveId;
    int32_t m_nConnectorId;
    int32_t m_nVirConnectId;
    int32_t m_nParentPortId;

    CCopyablePtrArray<CPortConnector> m_connectors;
    CCopyablePtrArray<CTrafficConnector> m_xrefs;
    CCopyablePtrArray<CProperty> m_properties;

private:
    void ResetRunTime();
    CString GetDisplayLabel(uint32_t flags, int depth) const;
};

// The FLAGS of the open project's header; 0 without a project (project/PortInProject.cpp).
uint32_t GetOpenProjectFlags();

// Three-way comparison grouping ports of the same kind (0 = same kind).
int ComparePorts(const CPort& a, const CPort& b);
