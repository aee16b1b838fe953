#pragma once
// The catalog store of a running control: every catalog record the control has
// loaded, and the built-in property definitions. One per control; the rest of
// the program reaches it through theApp.m_pProductSpecSet.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/String.h"

class CAddon;
class CCatalogItem;
class CCompatibilityIssue;
class CConnectionRule;
class CConsumable;
class CFileXML;
class CLookUpTable;
class CMetaRule;
class CPart;
class CProduct;
class CProductListing;
class CProperty;

// Availability verdicts of a product id (CheckAvailability).
constexpr int32_t AVAILABILITY_UNDECIDED = -1;  // no tree node names it: available
constexpr int32_t AVAILABILITY_AVAILABLE = 0;
constexpr int32_t AVAILABILITY_RESTRICTED = 1;  // not in the client's catalog: not loaded
constexpr int32_t AVAILABILITY_NOT_FOR_SALE = 2;

// One row of the part index: fixed size, so that a manufacturer's rows can be
// bisected in place.
struct CPartIndexRow {
    static constexpr int kPartNumberLength = 50;  // 49 characters and the terminator
    int32_t m_nPartId = 0;
    wchar_t m_szPartNumber[kPartNumberLength] = {};
    int32_t m_nFlags = 0;  // bits 0-3 the status code, 0x20 a bundle part
    int64_t m_tDate = 0;
};
constexpr int32_t PARTINDEX_STATUS_MASK = 0xF;
constexpr int32_t PARTINDEX_BUNDLE = 0x20;

// The rows of one manufacturer in the index.
struct CPartIndexSegment {
    int32_t m_nManufacturer = 0;
    int32_t m_nFirstRow = 0;
    int32_t m_nRowCount = 0;
};

// VALUE (or CODE with code set) of the first property with the id; empty when none.
CString FindPropertyValue(const CTypedPtrArray<CProperty>& properties, int32_t propertyId, bool code);
// LOCATION of the document of the manufacturer's link file; empty when none.
CString GetDocumentLocation(uint32_t documentId);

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

    // While one of these is open, a product version, a part or a manufacturer's
    // lookup file whose load failed gives none at once, without a fetch or a
    // second box; closing the last one forgets the failures, so a later pass
    // tries again.
    class CFailureScope {
    public:
        explicit CFailureScope(CProductSpecSet& store);
        ~CFailureScope();
        CFailureScope(const CFailureScope&) = delete;
        CFailureScope& operator=(const CFailureScope&) = delete;

    private:
        CProductSpecSet& m_store;
    };

    // --- store lookups (ProductStore.cpp) ---
    int32_t GetCurrentModelVersion(int32_t productId) const;
    CString GetProductLabel(int32_t productId, int32_t modelVersion) const;
    // The verdict for productId over the nodes, parent none at the top.
    int32_t CheckAvailability(int32_t productId, const CTypedPtrArray<CCatalogItem>& nodes,
                              const CCatalogItem* parent) const;
    CAddon* FindAddon(int32_t addonId) const;
    // Catalog tree lookups (CatalogItem.cpp): CCatalogItem::FindById over the
    // roots, and FindByText over the roots of a manufacturer (0 = all).
    CCatalogItem* FindCatalogItem(int32_t id, bool byLink = false, int mode = 0) const;
    CCatalogItem* FindCatalogItemByText(const CString& text, int32_t manufacturer) const;
    CConnectionRule* FindConnectionRule(int32_t ruleId) const;
    CConsumable* FindDesignConsumable(int32_t conId) const;

    // Built-in properties (SystemProperties.cpp).
    // Appends the store's 12 built-in definitions, once.
    void CreateSystemProperties();
    // Fills a freshly constructed property with the definition of a built-in
    // id; an id without a definition gets the common fields only.
    static CProperty& InitSystemProperty(CProperty& property, int32_t id, uint32_t flags);

    // --- physical-layer lookups (cables, connectors, signals, lookups) ---
    // ProductStorePhysical.cpp. The loaders fill each kind once; the lookups
    // load first and give none or "[unknown]" on a miss.
    // None for id 0 or a miss; loads the cable file of the id's block once.
    CCable* GetCable(int32_t cableId);
    CTypedPtrArray<CCable>& LoadCables(int32_t cableId);
    void LoadCableTypes();
    CTypedPtrArray<CConnector>& LoadConnectors();
    // Order matters: see the gender rule of the two ends.
    bool AreConnectorsCompatible(int32_t connA, int32_t genderA, int32_t connB, int32_t genderB);
    void LoadSignalDefinitions();
    // The label of the standard cable (standard set) or cable type with the id.
    CString GetCableTypeLabel(int32_t id, bool standard);
    CConnector* FindConnector(int32_t connId);
    CProtocol* FindProtocol(int32_t proId);
    CSignalPort* FindPortSignal(int32_t portSigId);
    CSignalCore* FindCoreSignal(int32_t coreId);
    // "payload, protocol, port signal" labels of a traffic entry.
    CString GetTrafficText(int32_t payloadId, int32_t protocolId, int32_t portSignalId);

    // Tables of the manufacturer's lookup file, loaded on the first miss.
    CLookUpTable* GetLookUpTable(int32_t lookupId);

    // --- end of physical-layer lookups ---

    // --- catalog products (ProductStoreProducts.cpp) ---
    // The loaded model, else loads it. Version 0 is the listing's current
    // version. offerCancel asks OK/Cancel on failure, Cancel throwing
    // CUserException; lookupOnly never loads; quiet shows nothing.
    CProduct* GetProduct(int32_t productId, int32_t modelVersion, bool offerCancel = false, bool lookupOnly = false,
                         bool quiet = false);
    // Fetches "prod/" + name; the product of the requested id, or none.
    CProduct* LoadProductFile(const CString& fileName, bool firstOfProduct, int32_t productId = 0,
                              int32_t modelVersion = 0);
    // Entered on RULES, reads to /RULES.
    void ReadRules(CFileXML& file, CProduct* product, bool firstOfProduct);
    void CompleteProduct(CProduct* product);

    // --- end of catalog products ---

    // --- parts and the part index (ProductStoreParts.cpp) ---
    CPart* GetPart(int32_t partId);
    // fileType 120 a block file (hexBlock: the hexadecimal name), 103 a single part.
    CPart* LoadPartFile(int32_t partId, int32_t fileType, bool hexBlock);
    // The manufacturer's rows, loaded on first use; false when it has none.
    bool GetPartIndexSegment(int32_t manufacturer, int32_t& firstRow, int32_t& rowCount);
    void LoadPartIndex();
    CString GetPartNumber(int32_t partId);
    int32_t FindPartByNumber(const CString& partNumber, int32_t manufacturer, bool selectableOnly,
                             bool ignorePartFlags);
    bool GetPartIndexStatus(CPart& part);
    CTypedPtrArray<CPart>& GetBundleParts();

    // --- end of parts ---


    // --- members, in the store's order; every list owns its records ---
    CTypedPtrArray<CProduct> m_products;  // in load order
    CTypedPtrArray<CProductListing> m_listing;
    CTypedPtrArray<CCatalogItem> m_catalogRoots;
    std::vector<CPartIndexRow> m_partIndexRows;
    CTypedPtrArray<CPart> m_parts;
    CTypedPtrArray<CPart> m_bundleParts;
    uint8_t m_bBundlePartsBuilt = 0;
    int32_t m_nWizardModels = 0;  // -1: to be counted again
    CTypedPtrArray<CProperty> m_systemProperties;  // the 12 built-in definitions
    CTypedPtrArray<CCable> m_cables;               // sorted by CABLEID across blocks
    CTypedPtrArray<CCableType> m_cableTypes;
    CTypedPtrArray<CStandardCable> m_standardCables;
    CTypedPtrArray<CConnector> m_connectors;
    CTypedPtrArray<CPayload> m_payloads;
    CTypedPtrArray<CProtocol> m_protocols;
    CTypedPtrArray<CSignalPort> m_portSignals;
    CTypedPtrArray<CSignalCore> m_coreSignals;
    CTypedPtrArray<CAddon> m_addons;
    CTypedPtrArray<CConsumable> m_designConsumables;
    CTypedPtrArray<CMetaRule> m_metaRules;
    CTypedPtrArray<CLookUpTable> m_lookupTables;
    CTypedPtrArray<CConnectionRule> m_connectionRules;  // the default rule first
    CTypedPtrArray<CCompatibilityIssue> m_issues;
    uint8_t m_bShowAll = 0;  // never set in this control
    uint8_t m_bOpenConfigNodes = 0;
    CString m_strFlaggedConnectorIds;  // "%d," of each connector with FLAGS 0x8
    uint8_t m_bSystemPropertiesCreated = 0;
    uint8_t m_bCablesLoaded = 0;
    uint8_t m_bCableTypesLoaded = 0;
    uint8_t m_bSignalsLoaded = 0;
    uint8_t m_bConnectorsLoaded = 0;
    uint8_t m_bPartIndexLoaded = 0;
    std::vector<CPartIndexSegment> m_partIndexSegments;

    // The 1024-id cable blocks tried, loaded or not: each is fetched once.
    std::set<uint32_t> m_cableBlocksTried;
    // Failure memory of the open scopes.
    int32_t m_nFailureScopes = 0;
    std::set<std::pair<int32_t, int32_t>> m_failedProducts;
    std::set<int32_t> m_failedParts;
    std::set<uint32_t> m_failedLookupManufacturers;

private:
    // Full paths of the local files folder/prefix*.mod under the data folder;
    // none while the data folder is empty.
    static std::vector<CString> ListLocalDataFiles(const wchar_t* folder, const wchar_t* prefix);
    // A row of the segment whose part id is the id, or none (bisection).
    const CPartIndexRow* FindIndexRow(int32_t partId);
};
