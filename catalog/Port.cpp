/*
 * Keeps a port's catalog definition and its project state in one object, with a separate tag list
 * for each. A catalog read builds the properties, traffic, connectors and cross-references; a
 * project read only lays state and property values over them, so the definition has to be loaded
 * first. The queries go from a traffic entry to its core signal, and through the cross-references
 * to its connector. Comparing and matching ports build on these lookups, so they depend on the
 * active traffic id and the enabled marks being up to date.
 */
#include "catalog/Port.h"

#include <string>
#include <vector>

#include "catalog/CableParam.h"
#include "catalog/CoreSignals.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductStore.h"
#include "catalog/Signal.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/Tolerance.h"

IMPLEMENT_DYNAMIC(CPortTraffic, CObject)
IMPLEMENT_DYNAMIC(CPortConnector, CObject)
IMPLEMENT_DYNAMIC(CPort, CObject)

namespace {

// Depths 0 to 31 may add a child, so a label joins at most 33 ports, even when the chain loops
// back on itself.
constexpr int kMaxChildLabelDepth = 32;

}  // namespace

// --- CPortTraffic ---

bool CPortTraffic::Exchange(CFileXML& file) {
    // The two older names fill the same fields as TRAFFICID and PORTSIG; the reading test keeps a
    // write from putting those values out twice.
    return file.ExchangeInt("TRAFFICID", m_nTrafficId) ||
           file.ExchangeInt("PAYLOAD", m_nPayload, true) ||
           file.ExchangeInt("PROTOCOL", m_nProtocol, true) ||
           file.ExchangeInt("PORTSIG", m_nPortSig) ||
           file.ExchangeInt("DIRCODE", m_nDirCode) ||
           file.ExchangeString("CONDITION", m_strCondition, true) ||
           file.ExchangeString("EFFECT", m_strEffect, true) ||
           file.ExchangeString("INSTRUCTIONS", m_strInstructions, true) ||
           file.ExchangeInt("REQPARTID", m_nReqPartId, true) ||
           file.ExchangeDouble("REQPARTQTY", m_fReqPartQty, true) ||
           file.ExchangeInt("FLAGS", m_nFlags, true) ||
           // Older names, read only.
           (file.IsReading() && (file.ExchangeInt("TRAFFIC", m_nTrafficId) || file.ExchangeInt("SIGNAL", m_nPortSig)));
}

// Gives 0 when no signal is found, so two entries that both lack one compare as equal in the
// methods that match by core signal.
int32_t CPortTraffic::GetCoreSignalId(bool resolve) {
    CSignalPort* signal = GetPortSignal(resolve);
    return signal ? signal->m_nCoreId : 0;
}

CString CPortTraffic::GetText() const {
    if (theApp.m_pProductSpecSet == nullptr) return CString();
    return theApp.m_pProductSpecSet->GetTrafficText(m_nPayload, m_nProtocol, m_nPortSig);
}

// --- CPortConnector ---

bool CPortConnector::Exchange(CFileXML& file) {
    return file.ExchangeInt("PORTCONID", m_nPortConId) ||
           file.ExchangeInt("CONNECTORID", m_nConnectorId) ||
           file.ExchangeInt("GENDER", m_nGender, true) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeString("PINLABEL", m_strPinLabel, true) ||
           file.ExchangeInt("DIRCODE", m_nDirCode, true) ||
           file.ExchangeUInt("FLAGS", m_dwFlags, true);
}

// --- CPort ---

CPort::CPort() { Reset(); }

CPort::~CPort() = default;

// Clears fields only; the properties, traffic, connectors and cross-references stay, and a caller
// that reads a new definition into the port would add to them.
void CPort::Reset() {
    m_nProductId = 0;
    m_nPortId = 0;
    m_nTypeId = 0;
    m_nGroupId = 0;
    m_strLabel.Empty();
    m_strTooltip.Empty();
    m_nDirCode = 0;
    m_dwFlags = 0;
    m_nUsePref = 0;
    m_fCableLength = 0;
    m_nPassId = 0;
    m_nSequence = 0;
    // Zero is still a printed number; it is -1 that makes GetDisplayLabel leave the number out.
    m_nPortNum = 0;
    m_nMasterId = 0;
    m_nEquipId = 0;
    m_nActiveId = 0;
    m_nConnectorId = 0;
    m_nVirConnectId = 0;
    m_bConnected = false;
    m_nConnectId = 0;
    m_nParentPortId = 0;
    ResetRunTime();
}

// Assigns a fresh object to the run-time base alone, so a field added there is reset by its own
// default and the rest of the port is not touched.
void CPort::ResetRunTime() { static_cast<CPortRunTime&>(*this) = CPortRunTime(); }

void CPort::CopyChildren(const CPort& o) {
    m_properties = o.m_properties;
    m_traffic = o.m_traffic;
    m_connectors = o.m_connectors;
    m_xrefs = o.m_xrefs;
}

bool CPort::Exchange(CFileXML& file, bool catalog) {
    if (catalog) {
        return file.ExchangeInt("PRODUCTID", m_nProductId) ||
               file.ExchangeInt("PORTID", m_nPortId) ||
               file.ExchangeInt("TYPEID", m_nTypeId) ||
               file.ExchangeInt("GROUPID", m_nGroupId) ||
               ExchangeSharedText(file, "LABEL", m_strLabel) ||
               ExchangeSharedText(file, "TOOLTIP", m_strTooltip) ||
               file.ExchangeInt("DIRCODE", m_nDirCode, true) ||
               file.ExchangeUInt("FLAGS", m_dwFlags, true) ||
               file.ExchangeInt("USEPREF", m_nUsePref) ||
               file.ExchangeDouble("CABLELENGTH", m_fCableLength, true) ||
               file.ExchangeInt("PASSID", m_nPassId, true) ||
               file.ExchangeInt("PORTNUM", m_nPortNum) ||
               file.ExchangeInt("MASTERID", m_nMasterId, true) ||
               file.ExchangeInt("SEQUENCE", m_nSequence);
    }
    // Projects hold the 16-bit port id; the port keeps its full key.
    int32_t shortId = m_nPortId & 0xFFFF;
    // A key of 0x120003 is written as 3. The cut is made on a local copy, so writing does not
    // change the port's own id.
    return file.ExchangeInt("EQUIPID", m_nEquipId) ||
           file.ExchangeInt("PORTID", file.IsWriting() ? shortId : m_nPortId) ||
           ExchangeSharedText(file, "LABEL", m_strLabel) ||
           file.ExchangeInt("ACTIVEID", m_nActiveId) ||
           file.ExchangeInt("CONNECTORID", m_nConnectorId) ||
           file.ExchangeInt("VIRCONNECTID", m_nVirConnectId) ||
           file.ExchangeBool("CONNECTED", m_bConnected) ||
           file.ExchangeInt("CONNECTID", m_nConnectId) ||
           file.ExchangeInt("PARENTPORTID", m_nParentPortId);
}

// In catalog mode each block becomes a new child, added to its array and then filled, so reading
// twice doubles the children. In project mode no child is created: fields are overwritten and
// stored property values are applied to the properties already there.
void CPort::Read(CFileXML& file, bool catalog) {
    while (file.NextTag("/PORT")) {
        if (catalog) {
            if (file.IsTag("PROPERTY")) {
                auto* property = new CProperty;
                m_properties.Add(property);
                property->Read(file, true);
            } else if (file.IsTag("TRAFFIC")) {
                auto* traffic = new CPortTraffic;
                m_traffic.Add(traffic);
                while (file.NextTag("/TRAFFIC")) traffic->Exchange(file);
            } else if (file.IsTag("CONNECTOR")) {
                auto* connector = new CPortConnector;
                m_connectors.Add(connector);
                while (file.NextTag("/CONNECTOR")) connector->Exchange(file);
            } else if (file.IsTag("XREF")) {
                auto* xref = new CTrafficConnector;
                m_xrefs.Add(xref);
                while (file.NextTag("/XREF")) xref->Exchange(file);
            } else {
                Exchange(file, true);
            }
            continue;
        }
        if (file.IsTag("PROPERTY")) {
            // Read into a temporary because its id is known only after the whole block is in. A
            // stored property whose id the port does not have is dropped with it.
            CProperty stored;
            stored.Read(file, false);
            for (CProperty* property : m_properties) {
                if (property->m_nPropertyId != stored.m_nPropertyId) continue;
                // A stored code takes precedence over the stored value, which is used only when
                // the code is empty.
                if (!stored.m_strCode.IsEmpty())
                    property->SetValue(stored.m_strCode, true);
                else
                    property->SetValue(stored.m_strValue, false);
                break;
            }
        } else if (file.IsTag("TRAFFIC") || file.IsTag("CONNECTOR") || file.IsTag("XREF")) {
            // The catalog owns these; a project's copy is passed over whole, also
            // when a field inside has the block's name (TRAFFIC is also the old
            // traffic id tag).
            const std::string name = file.GetTag();
            // The name is held in a string of its own, which stays the same while skipping moves
            // the reader through other tags.
            file.SkipBlock(name.c_str());
        } else {
            Exchange(file, false);
        }
    }
}

// Writes the project form only. Traffic, connectors and cross-references are left out, in line
// with Read, which skips them in a project.
void CPort::Write(CFileXML& file) {
    file.WriteTag("PORT");
    Exchange(file, false);
    if (!m_properties.IsEmpty()) {
        file.WriteTag("PROPERTYSET");
        for (CProperty* property : m_properties) property->Write(file);
        file.WriteTag("/PROPERTYSET");
    }
    file.WriteTag("/PORT");
}

// Drops the link in memory together with the stored ids, as either one left behind would still
// mark the port as used. The active traffic id is kept, and the port at the other end is not told.
void CPort::ClearConnection() {
    m_nRunTimeNumber = -1;
    m_pConnection = nullptr;
    m_bConnected = false;
    m_nConnectId = 0;
    m_nConnectorId = 0;
    m_nVirConnectId = 0;
}

bool CPort::IsConnectable() const {
    if (!(m_dwFlags & PORTFLAG_SLOT)) return false;
    // A cable slot with a connection id is free only while no connection object is attached: id 7
    // with a null pointer gives true, with an object false. Other slots stay connectable however
    // they are used.
    if ((m_dwFlags & PORTFLAG_SLOT_CABLES) && m_nConnectId != 0) return m_pConnection == nullptr;
    return true;
}

// Searches in one of three ways: `like` comes before firstEnabled, which comes before the id. With
// `like` the ids are ignored and the enabled state, protocol, payload and core signal must agree,
// which allows entries of two different ports to be matched. The first hit wins and null means
// none.
CPortTraffic* CPort::FindTraffic(int32_t trafficId, bool firstEnabled, CPortTraffic* like) const {
    if (like != nullptr) {
        const int32_t likeCore = like->GetCoreSignalId(true);
        for (CPortTraffic* traffic : m_traffic)
            if (traffic->m_bEnabled == like->m_bEnabled && traffic->m_nProtocol == like->m_nProtocol &&
                traffic->m_nPayload == like->m_nPayload && traffic->GetCoreSignalId(true) == likeCore)
                return traffic;
        return nullptr;
    }
    for (CPortTraffic* traffic : m_traffic) {
        if (firstEnabled ? traffic->m_bEnabled != 0 : traffic->m_nTrafficId == trafficId) return traffic;
    }
    return nullptr;
}

int32_t CPort::GetActiveCoreSignal() const {
    CPortTraffic* traffic = FindTraffic(m_nActiveId);
    return traffic ? traffic->GetCoreSignalId(true) : 0;
}

CPortConnector* CPort::FindConnector(int32_t portConId) const {
    // The port's connector id holds a PORTCONID, the key of an entry on this port, and not that
    // entry's CONNECTORID; -1 asks for this current one.
    if (portConId == -1) portConId = m_nConnectorId;
    for (CPortConnector* connector : m_connectors)
        if (connector->m_nPortConId == portConId) return connector;
    return nullptr;
}

CPortConnector* CPort::GetConnectorForTraffic(const CPortTraffic* traffic) const {
    // A sole connector serves all traffic, even null, without needing a cross-reference. With
    // several, the first cross-reference for the traffic decides.
    if (m_connectors.GetSize() == 1) return m_connectors[0];
    if (traffic == nullptr) return nullptr;
    for (CTrafficConnector* xref : m_xrefs)
        if (xref->m_nTraffic == traffic->m_nTrafficId) return FindConnector(xref->m_nPortConId);
    return nullptr;
}

bool CPort::HasFlaggedCoreSignal(bool strict, bool genericOnly) const {
    // User items are answered without looking at signals: yes when not strict, otherwise only port
    // 1 in uplink state 1 or 3.
    if (m_nProductId == PRODUCTID_USER_ITEM) {
        if (!strict) return true;
        return m_nPortId == 1 && (m_nUplinkState == 1 || m_nUplinkState == 3);
    }
    // A connected port is judged by its active traffic, any other by its first enabled one. An
    // active id that matches no entry gives false and does not fall back to the enabled one.
    CPortTraffic* traffic = m_bConnected && m_nActiveId != 0 ? FindTraffic(m_nActiveId) : FindTraffic(0, true);
    if (traffic == nullptr || theApp.m_pProductSpecSet == nullptr) return false;
    const CSignalCore* core = theApp.m_pProductSpecSet->FindCoreSignal(traffic->GetCoreSignalId(true));
    if (core == nullptr) return false;
    // Ids from the limit upwards are refused here even when they carry the generic flag tested
    // next.
    if (genericOnly && core->m_nCoreId >= CORESIGNAL_GENERIC_LIMIT) return false;
    if (!(core->m_nFlags & CORESIGNAL_FLAG_GENERIC)) return false;
    return !strict || !(core->m_nFlags & CORESIGNAL_FLAG_NOT_STRICT);
}

// Compares position by position, so the same entries in another order count as different. Enabled
// marks and connector gender play no part. The lengths and counts are tested first, which also
// keeps the indexes into the other port in range.
bool CPort::HasSameSignalling(const CPort& other) const {
    if (!IsEqual(m_fCableLength, other.m_fCableLength)) return false;
    if (m_traffic.GetSize() != other.m_traffic.GetSize() || m_connectors.GetSize() != other.m_connectors.GetSize())
        return false;
    for (int i = 0; i < m_connectors.GetSize(); ++i)
        if (m_connectors[i]->m_nConnectorId != other.m_connectors[i]->m_nConnectorId) return false;
    for (int i = 0; i < m_traffic.GetSize(); ++i) {
        CPortTraffic* a = m_traffic[i];
        CPortTraffic* b = other.m_traffic[i];
        if (a->m_nPayload != b->m_nPayload || a->m_nProtocol != b->m_nProtocol ||
            a->GetCoreSignalId(true) != b->GetCoreSignalId(true))
            return false;
    }
    return true;
}

// Not symmetric: it asks whether this port carries what the other has active. A nonzero coreSignal
// replaces the other's signal, while payload and protocol still come from its active entry.
bool CPort::MatchesActiveTrafficOf(const CPort& other, int32_t coreSignal) const {
    if (!IsEqual(m_fCableLength, other.m_fCableLength)) return false;
    CPortTraffic* active = other.FindTraffic(other.m_nActiveId);
    if (active == nullptr) return false;
    const int32_t wanted = coreSignal != 0 ? coreSignal : active->GetCoreSignalId(true);
    bool carried = false;
    for (CPortTraffic* traffic : m_traffic) {
        if (traffic->m_nPayload == active->m_nPayload && traffic->m_nProtocol == active->m_nProtocol &&
            traffic->GetCoreSignalId(true) == wanted) {
            carried = true;
            break;
        }
    }
    if (!carried) return false;
    const CPortConnector* theirs = other.GetConnectorForTraffic(active);
    if (theirs == nullptr) return false;
    // Any connector of this port will do, not just the one tied to the matching traffic. Equal
    // gender is wanted, so this finds a like port and not a mating one.
    for (const CPortConnector* mine : m_connectors)
        if (mine->m_nConnectorId == theirs->m_nConnectorId && mine->m_nGender == theirs->m_nGender) return true;
    return false;
}

void CPort::CopyConnectorDirection(const CPort& other) {
    // With null traffic a connector is returned only when the port has exactly one, so ports with
    // several are left alone; if the other port has no sole connector, the direction becomes 0.
    CPortConnector* mine = GetConnectorForTraffic(nullptr);
    if (mine == nullptr) return;
    const CPortConnector* theirs = other.GetConnectorForTraffic(nullptr);
    mine->m_nDirCode = theirs ? theirs->m_nDirCode : 0;
}

CString CPort::GetDisplayLabel(uint32_t flags) const { return GetDisplayLabel(flags, 0); }

CString CPort::GetDisplayLabel(uint32_t flags, int depth) const {
    CString label;
    // For label "LAN" and number 2 this gives "LAN 2", the long form "LAN #2", and a child "SFP"
    // numbered 1 makes it "LAN #2 (SFP #1)". The child is asked with flags 0, so it shows its
    // number even when the parent hides its own.
    if (flags & PORTLABEL_SHORT)
        label = m_nPortNum != -1 ? FormatString(L"%s %d", m_strLabel.Get(), m_nPortNum) : m_strLabel.Get();
    else if (m_nPortNum == -1 || (flags & PORTLABEL_NO_NUMBER))
        label = m_strLabel;
    else
        label = FormatString(L"%s #%d", m_strLabel.Get(), m_nPortNum);
    // Child ports are set up at run time; the depth guard keeps a bad chain finite.
    if (!(flags & (PORTLABEL_NO_CHILD | PORTLABEL_SHORT)) && m_pChildPort != nullptr && depth < kMaxChildLabelDepth)
        label += L" (" + m_pChildPort->GetDisplayLabel(0, depth + 1) + L")";
    return label;
}

// Orders slots before other ports, then by label, then the port with more enabled traffic first,
// and last by traffic texts.
int ComparePorts(const CPort& a, const CPort& b) {
    if (a.IsSlot() != b.IsSlot()) return a.IsSlot() ? -1 : 1;
    if (int c = a.m_strLabel.Compare(b.m_strLabel.GetString()); c != 0) return c < 0 ? -1 : 1;
    int enabledA = 0, enabledB = 0;
    for (const CPortTraffic* t : a.m_traffic) enabledA += t->m_bEnabled != 0;
    for (const CPortTraffic* t : b.m_traffic) enabledB += t->m_bEnabled != 0;
    if (enabledA != enabledB) return enabledA > enabledB ? -1 : 1;
    bool allLike = true;
    for (CPortTraffic* t : a.m_traffic) {
        // A match also needs the same enabled mark, so an entry that is disabled in b does not
        // count.
        if (t->m_bEnabled && b.FindTraffic(0, false, t) == nullptr) {
            allLike = false;
            break;
        }
    }
    if (allLike) return 0;
    CString textA, textB;
    for (const CPortTraffic* t : a.m_traffic)
        if (t->m_bEnabled) textA += t->GetText();
    for (const CPortTraffic* t : b.m_traffic)
        if (t->m_bEnabled) textB += t->GetText();
    // The texts are joined in stored order. Without a product spec set they are all empty and the
    // ports compare as equal.
    const int c = textA.Compare(textB);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
