#pragma once
// The catalog store of a running control: every catalog record the control has
// loaded, and the built-in property definitions. One per control; the rest of
// the program reaches it through theApp.m_pProductSpecSet.

#include <cstdint>

#include "base/Array.h"
#include "base/String.h"

class CProduct;
class CProperty;

// --- forward declarations of the physical-layer records (cables, connectors, signals, lookups) ---
// Included whole: the owned lists delete their records in the store's destructor.
#include "catalog/Cable.h"
#include "catalog/Connector.h"
#include "catalog/Signal.h"
// --- end of physical-layer forward declarations ---

class CProductSpecSet {
public:
    CProductSpecSet();
    virtual ~CProductSpecSet();
    CProductSpecSet(const CProductSpecSet&) = delete;
    CProductSpecSet& operator=(const CProductSpecSet&) = delete;

    // Built-in properties (SystemProperties.cpp).
    // Appends the store's 12 built-in definitions, once.
    void CreateSystemProperties();
    // Fills a freshly constructed property with the definition of a built-in
    // id; an id without a definition gets the common fields only.
    static CProperty& InitSystemProperty(CProperty& property, int32_t id, uint32_t flags);

    // The 12 built-in property definitions held by the store.
    CTypedPtrArray<CProperty> m_systemProperties;
    uint8_t m_bSystemPropertiesCreated = 0;

    // --- physical-layer members and lookups (cables, connectors, signals, lookups) ---
    // ProductSpecSetPhysical.cpp. The loaders fill each kind once; the lookups
    // load first and give none or "[unknown]" on a miss.
    void LoadCableTypes();
    CTypedPtrArray<CConnector>& LoadConnectors();
    void LoadSignalDefinitions();
    // The label of the standard cable (standard set) or cable type with the id.
    CString GetCableTypeLabel(int32_t id, bool standard);
    CConnector* FindConnector(int32_t connId);
    CProtocol* FindProtocol(int32_t proId);
    CSignalPort* FindPortSignal(int32_t portSigId);
    CSignalCore* FindCoreSignal(int32_t coreId);
    // "payload, protocol, port signal" labels of a traffic entry.
    CString GetTrafficText(int32_t payloadId, int32_t protocolId, int32_t portSignalId);

    CTypedPtrArray<CCableType> m_cableTypes;
    CTypedPtrArray<CStandardCable> m_standardCables;
    CTypedPtrArray<CConnector> m_connectors;
    CTypedPtrArray<CPayload> m_payloads;
    CTypedPtrArray<CProtocol> m_protocols;
    CTypedPtrArray<CSignalPort> m_portSignals;
    CTypedPtrArray<CSignalCore> m_coreSignals;
    uint8_t m_bCableTypesLoaded = 0;
    uint8_t m_bConnectorsLoaded = 0;
    uint8_t m_bSignalsLoaded = 0;
    // --- end of physical-layer members ---

    // --- catalog products (ProductSpecSetProducts.cpp) ---
    // The model of that PRODUCTID and MODELVER among the loaded products, else
    // none; a version 0 is taken as given. Loads nothing and shows nothing yet.
    CProduct* GetProduct(int32_t productId, int32_t modelVersion, bool offerCancel = false, bool lookupOnly = false,
                         bool quiet = false);

    // Every product model loaded, in load order (owned).
    CTypedPtrArray<CProduct> m_products;
    // --- end of catalog products ---
};
