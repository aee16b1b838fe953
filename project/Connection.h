#pragma once
// A connection between two equipment ports (the CONNECTION record and its
// run-time links to the ports), the design set's list of them with the
// functional view through pass-through items, and the chain walk that follows
// connections through such items.
//
// Ownership: a connection does not own its ends (items and ports belong to the
// design set); the array owns its stored connections and the functional
// connections it made. A functional connection lives until the stored list
// changes or the view is asked for again after a change.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/RawElement.h"
#include "platform/base/Array.h"
#include "platform/base/Geometry.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CEquipment;
class CFileXML;
class CPart;
class CPort;
class CSignalCore;
class CSiteDesignSet;

// FLAGS of a connection.
constexpr uint32_t CONNFLAG_LENGTH_FROM_PORT = 0x2;     // the cable length comes from a port
constexpr uint32_t CONNFLAG_NO_AUTO_LABEL = 0x8;
constexpr uint32_t CONNFLAG_USER_LABEL = 0x10;
constexpr uint32_t CONNFLAG_USER_LENGTH = 0x20;         // length (and cable) set by the user
constexpr uint32_t CONNFLAG_ROUTE = 0x100;              // drawn route points
constexpr uint32_t CONNFLAG_CABLE_IS_PART = 0x8000;     // CABLEID is a part id
constexpr uint32_t CONNFLAG_CABLE_LOCKED = 0x10000;
constexpr uint32_t CONNFLAG_KEEP_CABLE = 0x20000;       // a re-check takes nothing over
constexpr uint32_t CONNFLAG_CHAIN_VALIDATED = 0x400000;
constexpr uint32_t CONNFLAG_CHAIN_PENDING = 0x8000000;

// Run-time end flags: that end's port is to be chosen again.
constexpr uint16_t CONNEND_A = 0x1;
constexpr uint16_t CONNEND_B = 0x2;

// Functional marks.
constexpr int FUNCMARK_STORED = 0;
constexpr int FUNCMARK_SHOWN = 1;    // a stored connection the view shows
constexpr int FUNCMARK_THROUGH = 2;  // made by the view: ends joined through pass-through items
constexpr int FUNCMARK_OPEN = 3;     // made by the view: a chain with no far end

// Port FLAGS: catalog/Port.h.

// A redirection to a slot port makes at most this many re-links in one call:
// redirect walks and chained port flags could otherwise recurse without end.
constexpr int kMaxRelinkRedirections = 4;

struct CConnectionFragment {
    int32_t m_nEquipId = 0;
    int32_t m_nPortId = 0;  // port key
    int32_t m_nTrafficId = 0;
    CEquipment* m_pItem = nullptr;  // not owned
    CPort* m_pPort = nullptr;
};

// A connection's fragments; a copy keeps the ids and leaves the linked items
// and ports to the next re-link.
class CConnectionFragments : public std::vector<CConnectionFragment> {
public:
    CConnectionFragments() = default;
    CConnectionFragments(std::initializer_list<CConnectionFragment> fragments)
        : std::vector<CConnectionFragment>(fragments) {}
    CConnectionFragments(const CConnectionFragments& other) : std::vector<CConnectionFragment>(other) { Unlink(); }
    CConnectionFragments& operator=(const CConnectionFragments& other) {
        std::vector<CConnectionFragment>::operator=(other);
        Unlink();
        return *this;
    }
    CConnectionFragments(CConnectionFragments&&) noexcept = default;
    CConnectionFragments& operator=(CConnectionFragments&&) noexcept = default;
    ~CConnectionFragments() = default;

private:
    void Unlink() {
        for (CConnectionFragment& fragment : *this) fragment.m_pItem = nullptr, fragment.m_pPort = nullptr;
    }
};

// The top-level items of a design set by id (the first of an id), so that
// walks over many connections look their ends up once each. Built on first
// use and again after a connection removal re-validated items; whoever else
// changes the items meanwhile invalidates it.
class CTopLevelItems {
public:
    explicit CTopLevelItems(const CSiteDesignSet& set) : m_set(set) {}
    CEquipment* Find(int32_t id);
    void Invalidate() { m_built = false; }

private:
    const CSiteDesignSet& m_set;
    std::vector<CEquipment*> m_byId;                   // when the ids are dense
    std::unordered_map<int32_t, CEquipment*> m_items;  // else
    bool m_bDense = false;
    bool m_built = false;
    uint32_t m_nValidations = 0;  // the design set's removal validations when built
};

// What a connection links to at run time; a copy starts unlinked.
struct CConnectionRunTime {
    CEquipment* m_pItemA = nullptr;  // not owned
    CPort* m_pPortA = nullptr;
    CEquipment* m_pItemB = nullptr;
    CPort* m_pPortB = nullptr;
    uint16_t m_wEndFlags = 0;  // CONNEND_*
    int m_nFunctionalMark = FUNCMARK_STORED;
};

class CConnection : public CObject, public CNotCopied<CConnectionRunTime> {
    DECLARE_DYNAMIC(CConnection)
public:
    explicit CConnection(CSiteDesignSet* owner = nullptr);
    // Every stored field, the same owner; the run-time links reset.
    CConnection(const CConnection& other) = default;
    CConnection& operator=(const CConnection&) = delete;
    ~CConnection() override = default;

    // The CONNECTION fields; the route (POINTS, FRAGMENTS) follows.
    bool Exchange(CFileXML& file);
    bool ExchangeRoute(CFileXML& file);
    // Entered on CONNECTION, reads to its /CONNECTION.
    void Read(CFileXML& file);
    void Write(CFileXML& file);

    // Resolves the ends after a load or a change of ports; false when an end
    // port is missing or held by another connection (with report: a line in the
    // design set's connection message). Items, when given, is the design set's
    // index for the ends; else they are searched.
    bool Relink(CSiteDesignSet* designSet, bool report, CTopLevelItems* items = nullptr);
    // Takes the connection off every end and fragment port that carries it.
    void NotifyEnds();
    // Puts the ends in their fixed order (the smaller order key at end A).
    void NormalizeDirection();

    int32_t GetEffectiveStatus() const;
    int32_t GetCablePartId() const;
    CPart* GetCablePart() const;
    // -1: no length known.
    double GetEffectiveLength() const;
    CSignalCore* GetTrafficRecord() const;
    // The core signal id the connection carries; 0 when none.
    int32_t GetTrafficId() const;
    void ApplyAutomaticLabel();
    void AssignCableToEnd(bool enable);

    // Whether an end is the item or one of its plug-ins.
    bool EndsOn(const CEquipment* item) const;
    // The end that is not (item, port); item may be null to compare the port alone.
    void GetOtherEnd(const CEquipment* item, const CPort* port, CEquipment*& farItem, CPort*& farPort) const;
    // Marks the port as carrying this connection.
    void AttachPort(CPort* port) const;
    void RebuildPointsText();

    CSiteDesignSet* m_pOwner;  // not owned
    int32_t m_nConnectionId = 0;
    int32_t m_nDesignId = 0;
    int32_t m_nSiteIdA = 0;
    int32_t m_nSiteIdB = 0;
    int32_t m_nEquipIdA = 0;
    int32_t m_nEquipIdB = 0;
    int32_t m_nPortIdA = 0;  // port keys
    int32_t m_nPortIdB = 0;
    int32_t m_nStatus = -1;
    int32_t m_nCableId = 0;
    int32_t m_nCableCount = 0;
    double m_fLength = 0;
    int32_t m_nRuleId = 0;
    uint64_t m_qwLayerCode = 0;
    int32_t m_nPortCount = 0;
    int32_t m_nVirtBvAx = 0;
    int32_t m_nVirtBvAy = 0;
    int32_t m_nVirtBvBx = 0;
    int32_t m_nVirtBvBy = 0;
    int32_t m_nVirtPvAx = 0;
    int32_t m_nVirtPvAy = 0;
    int32_t m_nVirtPvBx = 0;
    int32_t m_nVirtPvBy = 0;
    uint32_t m_dwUserColor = 0;
    CString m_strUserLabel;
    CString m_strCableLabelA;
    CString m_strCableLabelB;
    CString m_strCableDesc;
    uint32_t m_dwFlags = 0;
    bool m_bComplex = false;
    bool m_bSelected = false;
    int32_t m_nQtyMult = 1;
    int32_t m_nGroupId = 0;
    double m_fFrac = 0;  // read only (legacy)
    std::vector<CPoint> m_route;
    CString m_strPoints;
    CConnectionFragments m_fragments;

private:
    bool RelinkOnce(CSiteDesignSet* designSet, CTopLevelItems* items, bool report, bool redirect, bool& redirected);
    bool RedirectEnd(CEquipment* item, CPort*& port, int32_t& key);
};

// The design set's connections: the stored list (owned) and the functional
// view of it, built when asked for after a change.
class CConnectionArray {
public:
    CConnectionArray() = default;
    virtual ~CConnectionArray();
    CConnectionArray(const CConnectionArray&) = delete;
    CConnectionArray& operator=(const CConnectionArray&) = delete;

    // The stored list with raw or while the header's functional view is off,
    // else the functional list (built first when stale).
    int GetSize(bool raw);
    // Null outside the list.
    CConnection* GetAt(int index, bool raw);
    void Add(CConnection* connection);
    // Removes and deletes the stored connection at the index.
    void RemoveAt(int index);
    // Searched from the end, where walks from the last to the first remove.
    int Find(const CConnection* connection) const;
    bool Contains(const CConnection* connection) const { return m_present.count(connection) != 0; }
    bool IsEmpty() const { return m_stored.GetSize() == 0; }
    void Invalidate() { m_bFunctionalCurrent = 0; }

    CTypedPtrArray<CConnection> m_stored;
    std::vector<CConnection*> m_functional;  // stored ones (mark 1) and made ones (marks 2, 3, owned)
    uint8_t m_bFunctionalCurrent = 0;

private:
    void ClearFunctional();
    void BuildFunctional();

    std::unordered_set<const CConnection*> m_present;  // the stored ones
};

// The port's key on the end item: the high half names the plug-in owning the
// port, 0 for the item itself.
int32_t PortKeyOnItem(const CEquipment* item, const CPort* port);

// The stored connections at one moment, for walks whose steps may remove
// connections: an entry that left the stored list is skipped.
class CConnectionSnapshot {
public:
    explicit CConnectionSnapshot(const CConnectionArray& list)
        : m_list(list), m_items(list.m_stored.begin(), list.m_stored.end()) {}
    const std::vector<CConnection*>& Items() const { return m_items; }
    bool IsStored(const CConnection* connection) const { return m_list.Contains(connection); }

private:
    const CConnectionArray& m_list;
    std::vector<CConnection*> m_items;
};

// Whether the open project's header asks for the functional view.
bool IsFunctionalViewOn();

// The item and port at the other end of the port's connection (item may be
// null: the port alone decides); both null when there is none.
void GetPortFarEnd(CEquipment* item, CPort* port, CEquipment*& farItem, CPort*& farPort);

// How a chain walk ended.
enum class ChainEnd {
    Reached,  // at an item that is not pass-through: the far end
    Open,     // at a port without a connection (or a pass-through port without a pair)
    Back,     // at the start again, or at a connection already followed
};

struct ChainWalkResult {
    ChainEnd end = ChainEnd::Open;
    CEquipment* item = nullptr;  // the far end when reached; else where the walk stood
    CPort* port = nullptr;
};

// Follows connections through pass-through items (their ports paired by
// PASSID). With pairFirst the walk starts on the port paired with the given
// one (the given item is pass-through); else on the given port's connection.
// Each connection followed is passed to visit (which may be empty) once.
ChainWalkResult WalkChain(CEquipment* item, CPort* port, bool pairFirst,
                          const std::function<void(CConnection*)>& visit);
