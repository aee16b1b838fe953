// The catalog store's physical-layer files and lookups: cables, cable types,
// connectors, signal definitions, lookup tables and document links.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "catalog/Cable.h"
#include "catalog/Connector.h"
#include "catalog/LookUpTable.h"
#include "catalog/Part.h"
#include "catalog/ProductDocument.h"
#include "catalog/ProductStore.h"
#include "catalog/Signal.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "platform/base/MessageBox.h"

namespace {

// For files fetched through the application object's loaders; the reader is constructed without a
// path and the loader fills it.
constexpr uint32_t kDownloadFlags = FXF_READ | FXF_NO_BUFFER;
// For files opened directly by path from the local data folder, as the cable type and connector
// loaders do.
constexpr uint32_t kLocalFlags = FXF_READ | FXF_SHARE_READ | FXF_QUIET;
// Clears the low ten bits of a cable id, which leaves the first id of its block of 1024. Id 5000
// is 0x1388, so its block is 0x1000 and its file is cable_1000.mod, the name being in hexadecimal.
constexpr uint32_t kCableBlockMask = ~0x3FFu;

// Linear search by one id member, chosen by the caller. Null entries are skipped, and of several
// items with the same id the first one added wins, so the order in which files are loaded decides
// between duplicates. The result points at the list's own element, not at a copy.
template <class T, class Id>
T* FindFirst(const CTypedPtrArray<T>& list, Id T::*member, Id id) {
    for (T* item : list)
        if (item && item->*member == id) return item;
    return nullptr;
}

// Stands in for the label of an id that is not found, so the text functions below need no error
// result.
const wchar_t* const kUnknown = L"[unknown]";

// The type test without the reader's own box; the caller's text with the
// error icon instead: a box on the user-interface thread, the loader's
// message off it.
bool CheckTypeOrReport(CFileXML& file, int32_t type, bool checkEmpty, const CString& text) {
    if (file.CheckFileType(type, false, checkEmpty)) return true;
    if (theApp.IsUserInterfaceThread())
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    else
        theApp.ReportLoaderMessage(text);
    return false;
}

}  // namespace

// Returns the full paths of the regular files in one subfolder of the data folder whose names
// begin with the prefix and end in ".mod". Both comparisons are case-sensitive.
std::vector<CString> CProductSpecSet::ListLocalDataFiles(const wchar_t* folder, const wchar_t* prefix) {
    std::vector<CString> found;
    const CString& root = theApp.m_strDataFolder;
    // Without a data folder the path would be relative to the working directory, so nothing is
    // listed.
    if (root.IsEmpty()) return found;
    const std::filesystem::path dir = std::filesystem::path(root.ToUtf8()) / CString(folder).ToUtf8();
    const std::string start = CString(prefix).ToUtf8();
    std::error_code error;
    std::vector<std::string> names;
    // A folder that cannot be opened sets the error code and yields an end iterator, so the result
    // is simply empty.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (!entry.is_regular_file(error)) continue;
        const std::string name = entry.path().filename().string();
        // The length test comes first because the suffix position is computed by subtraction, and
        // it keeps prefix and suffix from overlapping. With "conn_" a name needs at least nine
        // characters, so "conn_.mod" is the shortest match.
        if (name.size() >= start.size() + 4 && name.compare(0, start.size(), start) == 0 &&
            name.compare(name.size() - 4, 4, ".mod") == 0)
            names.push_back(name);
    }
    // Directory iteration has no defined order. Sorting fixes the load order and with it which
    // duplicate FindFirst returns. The order is by character, so "conn_10.mod" comes before
    // "conn_2.mod".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) found.push_back(CString((dir / name).string()));
    return found;
}

// --- cables ---

CCable* CProductSpecSet::GetCable(int32_t cableId) {
    // Id 0 means no cable and must not cause a load of block 0. For other ids the block is loaded
    // first, then found by binary search, which relies on LoadCables leaving the list sorted by
    // id.
    if (cableId == 0) return nullptr;
    LoadCables(cableId);
    const auto& items = m_cables.Items();
    auto it = std::lower_bound(items.begin(), items.end(), cableId,
                               [](const CCable* cable, int32_t id) { return cable->m_nCableId < id; });
    return it != items.end() && (*it)->m_nCableId == cableId ? *it : nullptr;
}

// Makes sure the block of the given id has been tried, then returns the whole list, which holds
// the cables of every block read so far and not just this one.
CTypedPtrArray<CCable>& CProductSpecSet::LoadCables(int32_t cableId) {
    // Each 1024-id block is tried once, whatever the outcome.
    const uint32_t block = uint32_t(cableId) & kCableBlockMask;
    if (!m_cableBlocksTried.insert(block).second) return m_cables;
    // Set as soon as a block is tried, so it does not show that any cable was read.
    m_bCablesLoaded = 1;

    CFileXML file(kDownloadFlags, FILE_TYPE_CABLE);
    // The type is not tested; a header that does not parse gives no cables.
    if (theApp.LoadCacheFile(FormatString(L"cable/cable_%x.mod", block), file) && file.GetFileType() >= 0) {
        while (file.NextTag()) {
            if (!file.IsTag("CABLE")) continue;
            auto* cable = new CCable();
            // Added before its fields are read, so the list holds it from the start. Its id is not
            // known yet, which is why ordering waits until the file is finished.
            m_cables.Add(cable);
            while (file.NextTag("/CABLE")) cable->Exchange(file);
        }
    }
    file.Close();
    // New cables were appended behind those of earlier blocks, so the whole list is sorted again;
    // otherwise the binary search in GetCable would miss entries. Only the pointers move: cables
    // handed out earlier stay the same objects. The stable sort keeps duplicates in load order.
    std::vector<CCable*> items = m_cables.DetachAll();
    std::stable_sort(items.begin(), items.end(),
                     [](const CCable* a, const CCable* b) { return a->m_nCableId < b->m_nCableId; });
    for (CCable* cable : items) m_cables.Add(cable);
    return m_cables;
}

void CProductSpecSet::LoadCableTypes() {
    // The flag is set before any file is opened, so a failed load is reported once and not
    // repeated on each label request.
    if (m_bCableTypesLoaded) return;
    m_bCableTypesLoaded = 1;
    for (const CString& path : ListLocalDataFiles(L"misc", L"ctype_")) {
        CFileXML file(kLocalFlags, FILE_TYPE_CABLE_TYPES, path);
        // A file of the wrong type is reported and skipped; the remaining files are still read.
        if (!CheckTypeOrReport(file, FILE_TYPE_CABLE_TYPES, false, L"Could not load cable types file: \n" + path))
            continue;
        while (file.NextTag()) {
            // One file may mix both kinds of block. They go to separate lists, because standard
            // cables and cable types are looked up by different id members.
            if (file.IsTag("STDCABLE")) {
                auto* cable = new CStandardCable();
                m_standardCables.Add(cable);
                while (file.NextTag("/STDCABLE")) cable->Exchange(file);
            } else if (file.IsTag("CABLETYPE")) {
                auto* type = new CCableType();
                m_cableTypes.Add(type);
                while (file.NextTag("/CABLETYPE")) type->Exchange(file);
            }
        }
        file.Close();
    }
}

// The flag selects the list to search, so the same number may name a standard cable and a cable
// type. An id found in neither case gives the unknown label, never an empty result from a failed
// search.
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

// --- connectors ---

CTypedPtrArray<CConnector>& CProductSpecSet::LoadConnectors() {
    // Local connector files are read on the first call only. Later calls return the same list, and
    // the string of flagged ids is not rebuilt.
    if (m_bConnectorsLoaded) return m_connectors;
    m_bConnectorsLoaded = 1;
    for (const CString& path : ListLocalDataFiles(L"misc", L"conn_")) {
        CFileXML file(kLocalFlags, FILE_TYPE_CONNECTORS, path);
        if (!CheckTypeOrReport(file, FILE_TYPE_CONNECTORS, false, L"Could not load connector file: \n" + path))
            continue;
        while (file.NextTag()) {
            if (!file.IsTag("CONNECTOR")) continue;
            auto connector = std::make_unique<CConnector>();
            connector->Read(file);
            // Ownership passes to the list only when at least one bit of the mask is set; any
            // other connector is freed at the end of this pass.
            if (connector->m_nFlags & CONNECTOR_KEPT_MASK) m_connectors.Add(connector.release());
        }
        file.Close();
    }
    // Over every connector, also the start-up loader's global ones.
    m_strFlaggedConnectorIds.Empty();
    // Each id is followed by a comma, the last one too: flagged connectors 7 and 12 give "7,12,".
    for (const CConnector* connector : m_connectors)
        if (connector->m_nFlags & CONNECTOR_FLAGGED) m_strFlaggedConnectorIds.AppendFormat(L"%d,", connector->m_nConnId);
    return m_connectors;
}

CConnector* CProductSpecSet::FindConnector(int32_t connId) {
    return FindFirst(LoadConnectors(), &CConnector::m_nConnId, connId);
}

bool CProductSpecSet::AreConnectorsCompatible(int32_t connA, int32_t genderA, int32_t connB, int32_t genderB) {
    if (genderA == CONNECTOR_GENDER_NEUTRAL ? genderB != CONNECTOR_GENDER_NEUTRAL : genderB == genderA) return false;
    // Equal ids fit without a look at the connector list, so this answer does not need the
    // connector to be known.
    if (connA == connB) return true;
    // Compatibility is looked up on the female or neutral side. For a female and a male end only
    // the female connector is asked; with two neutral ends a match recorded by either one is
    // enough. A connector that is not in the list counts as no match.
    if (genderA == CONNECTOR_GENDER_FEMALE || genderA == CONNECTOR_GENDER_NEUTRAL) {
        const CConnector* a = FindConnector(connA);
        if (a && a->IsCompatibleWith(connB)) return true;
    }
    if (genderB == CONNECTOR_GENDER_FEMALE || genderB == CONNECTOR_GENDER_NEUTRAL) {
        const CConnector* b = FindConnector(connB);
        return b && b->IsCompatibleWith(connA);
    }
    return false;
}

// --- signal definitions ---

void CProductSpecSet::LoadSignalDefinitions() {
    // Reads two files into the same lists, the generic one first. On a duplicate signal id
    // FindFirst therefore returns the generic definition. Payloads and protocols are taken from
    // the second file only.
    if (m_bSignalsLoaded) return;
    m_bSignalsLoaded = 1;
    {
        // The generic definitions, from the global data location.
        CFileXML file(kDownloadFlags, FILE_TYPE_SIGNAL_DEFS);
        theApp.LoadGlobalFile(L"ppsc_0.mod", file);
        // A generic file that fails the test is passed over without a message, and loading goes on
        // with the client's file.
        if (file.CheckFileType(FILE_TYPE_SIGNAL_DEFS, false, true)) {
            while (file.NextTag()) {
                if (file.IsTag("PORTSIGNAL") || file.IsTag("SIGNAL")) {
                    auto* signal = new CSignalPort();
                    m_portSignals.Add(signal);
                    signal->Read(file);
                } else if (file.IsTag("CORESIGNAL")) {
                    auto* core = new CSignalCore();
                    m_coreSignals.Add(core);
                    core->Read(file);
                }
            }
        }
        file.Close();
    }
    CFileXML file(kDownloadFlags, FILE_TYPE_SIGNAL_DEFS);
    theApp.LoadMiscFile(FormatString(L"ppsc_%d.mod", theApp.m_nClientId), file);
    // When this file fails, the generic signals read above stay in use, while payloads and
    // protocols remain empty.
    if (!CheckTypeOrReport(file, FILE_TYPE_SIGNAL_DEFS, true,
                           L"Could not load payload, protocol and signal definition file."))
        return;
    while (file.NextTag()) {
        if (file.IsTag("PAYLOAD")) {
            auto* payload = new CPayload();
            m_payloads.Add(payload);
            while (file.NextTag("/PAYLOAD")) payload->Exchange(file);
        } else if (file.IsTag("PROTOCOL")) {
            auto* protocol = new CProtocol();
            m_protocols.Add(protocol);
            while (file.NextTag("/PROTOCOL")) protocol->Exchange(file);
        } else if (file.IsTag("PORTSIGNAL") || file.IsTag("SIGNAL")) {
            auto* signal = new CSignalPort();
            m_portSignals.Add(signal);
            signal->Read(file);
        } else if (file.IsTag("CORESIGNAL")) {
            auto* core = new CSignalCore();
            m_coreSignals.Add(core);
            core->Read(file);
        }
    }
    file.Close();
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

CString CProductSpecSet::GetTrafficText(int32_t payloadId, int32_t protocolId, int32_t portSignalId) {
    // Needed here because the payload search below goes straight to the list, unlike the two
    // finders, which load for themselves.
    LoadSignalDefinitions();
    const CPayload* payload = FindFirst(m_payloads, &CPayload::m_nPayId, payloadId);
    const CProtocol* protocol = FindProtocol(protocolId);
    const CSignalPort* signal = FindPortSignal(portSignalId);
    // Each part falls back on its own, so one unknown protocol gives a text such as "Data,
    // [unknown], Copper" and keeps the other two labels.
    CString text = FormatString(L"%s", payload ? payload->m_strLabel : CString(kUnknown));
    text.AppendFormat(L", %s", protocol ? protocol->m_strLabel : CString(kUnknown));
    text.AppendFormat(L", %s", signal ? signal->m_strLabel : CString(kUnknown));
    return text;
}

// --- lookup tables and document links ---

CLookUpTable* CProductSpecSet::GetLookUpTable(int32_t lookupId) {
    // Lookup files exist per manufacturer, so the scan answers two questions at once: whether the
    // table is present, and whether this manufacturer's file was read before.
    const uint32_t manufacturer = CatalogManufacturer(lookupId);
    bool makerLoaded = false;
    for (CLookUpTable* table : m_lookupTables) {
        if (table->m_nLookupId == lookupId) return table;
        if (CatalogManufacturer(table->m_nLookupId) == manufacturer) makerLoaded = true;
    }
    // The file is read as a whole, so one table of the manufacturer proves that the rest are here
    // as well. A missing id is then really absent, and another load would add every table again.
    if (makerLoaded) return nullptr;
    // Within a failure scope a manufacturer whose file failed is neither fetched nor reported
    // again. Outside a scope each request tries once more.
    if (m_nFailureScopes > 0 && m_failedLookupManufacturers.count(manufacturer)) return nullptr;

    CFileXML file(kDownloadFlags, FILE_TYPE_LOOKUPS);
    theApp.LoadMiscFile(FormatString(L"look_%u.mod", manufacturer), file);
    if (!CheckTypeOrReport(file, FILE_TYPE_LOOKUPS, true,
                           FormatString(L"Could not load lookup data file: code %d", lookupId))) {
        if (m_nFailureScopes > 0) m_failedLookupManufacturers.insert(manufacturer);
        return nullptr;
    }
    CLookUpTable* result = nullptr;
    while (file.NextTag()) {
        if (!file.IsTag("LOOKUP")) continue;
        auto* table = new CLookUpTable();
        // Every table is kept, not just the one asked for, so the scan above can answer later
        // requests for the same manufacturer.
        m_lookupTables.Add(table);
        table->Read(file);
        if (table->m_nLookupId == lookupId) result = table;
    }
    file.Close();
    return result;
}

// Finds a document's location in the link file of the manufacturer held in the id's upper bits.
// Nothing is cached, so each call loads and scans the file again. An empty string means either
// that the file failed, which is reported, or that the id is not in it, which is not.
CString GetDocumentLocation(uint32_t documentId) {
    CFileXML file(kDownloadFlags, FILE_TYPE_LINKS);
    theApp.LoadMiscFile(FormatString(L"link_%u.mod", documentId >> CATALOGID_MANUFACTURER_SHIFT), file);
    if (!CheckTypeOrReport(file, FILE_TYPE_LINKS, true,
                           FormatString(L"Could not load link data file: code %u", documentId)))
        return CString();
    // One scratch record: a field a block leaves out keeps the previous block's value.
    CProductDocument scratch;
    while (file.NextTag()) {
        if (!file.IsTag("DOCUMENT")) continue;
        scratch.Read(file);
        // The first match ends the scan; the rest of the file is not read.
        if (scratch.m_nDocumentId == documentId) return scratch.m_strLocation;
    }
    return CString();
}
