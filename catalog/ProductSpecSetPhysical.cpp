// The catalog store's physical-layer lists: cable types, connectors and signal
// definitions, and their lookups.

#include "catalog/ProductSpecSet.h"

#include "catalog/Cable.h"
#include "catalog/Connector.h"
#include "catalog/Signal.h"

namespace {

// Answers id lookups over the store's cable, connector and signal lists by scanning them from the
// front, with one shared template taking the id field as a member pointer. Each public lookup
// calls its list's loader before it searches, so that order has to stay if a loader gains a body.
// Pointers handed out refer to records the store owns, so callers must not delete them.
template <class T, class Id>
T* FindFirst(const CTypedPtrArray<T>& list, Id T::*member, Id id) {
    // Null entries are skipped, and with duplicate ids the earliest entry wins.
    for (T* item : list)
        if (item && item->*member == id) return item;
    return nullptr;
}

const wchar_t* const kUnknown = L"[unknown]";

}  // namespace

// The file loaders come with the store's loading of data files; until then the
// lists hold what the start-up loader or a caller put there.
void CProductSpecSet::LoadCableTypes() {}

CTypedPtrArray<CConnector>& CProductSpecSet::LoadConnectors() { return m_connectors; }

void CProductSpecSet::LoadSignalDefinitions() {}

// The flag picks one list only: an id missing there is not tried in the other.
CString CProductSpecSet::GetCableTypeLabel(int32_t id, bool standard) {
    LoadCableTypes();
    if (standard) {
        if (const CStandardCable* cable = FindFirst(m_standardCables, &CStandardCable::m_nStdCableId, id))
            return cable->m_strLabel;
    } else if (const CCableType* type = FindFirst(m_cableTypes, &CCableType::m_nTypeId, id)) {
        return type->m_strLabel;
    }
    return kUnknown;
}

CConnector* CProductSpecSet::FindConnector(int32_t connId) {
    return FindFirst(LoadConnectors(), &CConnector::m_nConnId, connId);
}

CProtocol* CProductSpecSet::FindProtocol(int32_t proId) {
    LoadSignalDefinitions();
    return FindFirst(m_protocols, &CProtocol::m_nProId, proId);
}

CSignalPort* CProductSpecSet::FindPortSignal(int32_t portSigId) {
    LoadSignalDefinitions();
    return FindFirst(m_portSignals, &CSignalPort::m_nPortSigId, portSigId);
}

CSignalCore* CProductSpecSet::FindCoreSignal(int32_t coreId) {
    LoadSignalDefinitions();
    return FindFirst(m_coreSignals, &CSignalCore::m_nCoreId, coreId);
}

// Each label falls back on its own, so a known protocol "X" between two misses gives "[unknown],
// X, [unknown]".
CString CProductSpecSet::GetTrafficText(int32_t payloadId, int32_t protocolId, int32_t portSignalId) {
    LoadSignalDefinitions();
    const CPayload* payload = FindFirst(m_payloads, &CPayload::m_nPayId, payloadId);
    const CProtocol* protocol = FindProtocol(protocolId);
    const CSignalPort* signal = FindPortSignal(portSignalId);
    CString text = FormatString(L"%s", payload ? payload->m_strLabel : CString(kUnknown));
    text.AppendFormat(L", %s", protocol ? protocol->m_strLabel : CString(kUnknown));
    text.AppendFormat(L", %s", signal ? signal->m_strLabel : CString(kUnknown));
    return text;
}
