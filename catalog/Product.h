#pragma once
// A catalog product: one model version of a product as the catalog describes
// it, with the part it is sold as, its rack or enclosure geometry, its figures
// and its lists of properties, ports, sub-parts, images, add-ons and rules.
// Built by the store's loader, completed once (its sub-models merged in), then
// only read.

#include <cstdint>

#include "catalog/ApplicationProtocol.h"
#include "catalog/ChassisView.h"
#include "catalog/Message.h"
#include "catalog/MigrationRule.h"
#include "catalog/Part.h"
#include "catalog/Port.h"
#include "catalog/ProductAddon.h"
#include "catalog/ProductChild.h"
#include "catalog/ProductDocument.h"
#include "catalog/ProductFlags.h"
#include "catalog/ProductPortType.h"
#include "catalog/ProductSubPart.h"
#include "catalog/Property.h"
#include "catalog/SelectorEntry.h"
#include "foundation/QuorvelImage.h"
#include "platform/base/Array.h"
#include "platform/base/Geometry.h"
#include "platform/base/String.h"

class CBitmap;
class CDC;
class CEquipment;
class CFileXML;
// Rule records the product owns (rules/); the owning arrays are created and
// destroyed in Product.cpp, which sees them whole.
class CAttributeRule;
class CConfigurationTree;
class CConsumable;
class CEnvironmentRule;
class CForwardOnlyRule;
class CForwardReverseRule;
class CInterPropertyRule;
class CMetaRule;
class CPartNumberRule;

// Migration rule kinds (TYPED).
constexpr int32_t MIGRATION_LIST_VALUE = 1;
constexpr int32_t MIGRATION_QUANTITY = 2;
constexpr int32_t MIGRATION_PORT_ID = 4;

// The rack or enclosure geometry of a product.
class CContainer {
public:
    CContainer() = default;
    CContainer(const CContainer&) = default;
    CContainer& operator=(const CContainer&) = default;
    virtual ~CContainer() = default;

    bool Exchange(CFileXML& file);

    float m_fTrimLeft = 0;
    float m_fTrimRight = 0;
    float m_fTrimBottom = 0;
    float m_fTrimTop = 0;
    float m_fTrimBack = 0;
    float m_fTrimFront = 0;
    int32_t m_nNumShelve = 0;
    int32_t m_nMountType = 0;
    int32_t m_nEnclType = 0;
    float m_fVertUnit = 0;
};

class CProduct : public CPart, public CContainer {
public:
    CProduct();
    CProduct(const CProduct&) = delete;
    CProduct& operator=(const CProduct&) = delete;
    ~CProduct() override;

    void Serialize(CFileXML&) override {}

    // Entered on PRODUCT, reads to /PRODUCT with its nested PART, CONTAINER
    // and CHASSISVIEW blocks.
    void Read(CFileXML& file);
    // HEIGHT, WIDTH and DEPTH here are the product's own; the part's come
    // only from a nested PART block.
    bool ExchangeFields(CFileXML& file, bool skipDefaults);

    CProperty* FindProperty(int32_t propertyId) const;
    CPort* FindPort(int32_t portId) const;
    // Type 2 searches the accessors, 3 the spares; a 0 id matches any.
    CProductAddon* FindAddon(int32_t type, int32_t groupId, int32_t partId) const;
    // By CHASSISID, or with alternate by the key in FLAGS bits 16-31 (FLAGS 0x100).
    CChassisView* FindChassisView(int32_t key, bool alternate) const;
    CBitmap* GetImageBitmap(int32_t imageId, const CSize& size, CDC* dc) const;
    // The first pool of the kind with the pool id (-1: any). With count, the
    // number of the kind's pools goes there and none is returned.
    CConsumable* FindConsumableRule(int32_t kind, int32_t poolId, int* count = nullptr) const;

    // Merges the objects of the sub-model's product into this one, their ids
    // tagged with the sub-model id. False, with nothing changed, when that
    // product cannot be had (or is this product itself).
    bool MergeSubModel(const CProductSubModel& subModel, bool withProperties);
    // Carries a stored value of an instance's property over from the version
    // it was saved under; nothing changes when no rule matches.
    void MigratePropertyValue(CEquipment* item, CProperty* property, int32_t kind, bool forced);
    int32_t MigratePortId(int32_t portId) const;

    int32_t m_nProductId = 0;
    int32_t m_nModelVer = 0;
    int32_t m_nBaseProdId = 0;
    int32_t m_nBaseModVer = 0;
    int64_t m_tDateBegin = 0;
    int64_t m_tDateEnd = 0;
    int32_t m_nModStatus = 0;
    CString m_strBVLabel;
    CString m_strSVLabel;
    CString m_strVerLabel;
    CString m_strKeywords;
    CString m_strFilters;
    double m_fHeight = 0;
    double m_fWidth = 0;
    double m_fDepth = 0;
    float m_fProdWeightInstall = 0;
    float m_fProdWeightShip = 0;
    float m_fPowerCons = 0;
    float m_fHeatDiss = 0;
    double m_fBuffAbove = 0;
    double m_fBuffBelow = 0;
    int32_t m_nViewFlag = 0;
    uint32_t m_dwModFlag = 0;
    uint32_t m_dwProdFlag = 0;
    int32_t m_nVerFlag = 0;
    int32_t m_nConfigId = 0;
    int32_t m_nLinearUnit = 0;
    int32_t m_nMassUnit = 0;
    uint32_t m_dwAirflow = 0;
    int64_t m_tProdModDate = 0;
    // Set by the meta-data manager once an end-of-sale status was accepted
    // for an item of this model; never cleared while loaded.
    uint8_t m_bAccepted = 0;

    CTypedPtrArray<CProperty> m_properties;
    CTypedPtrArray<CPropertyGroup> m_propertyGroups;
    CTypedPtrArray<CPort> m_ports;
    CTypedPtrArray<CProductSubPart> m_subParts;
    CTypedPtrArray<CChassisView> m_chassisViews;
    CTypedPtrArray<CQuorvelImage> m_images;
    CTypedPtrArray<CProductChild> m_children;
    CTypedPtrArray<CProductSubModel> m_subModels;
    CTypedPtrArray<CProductAddon> m_spares;
    CTypedPtrArray<CProductAddon> m_accessories;
    CTypedPtrArray<CProductDocument> m_documents;
    CTypedPtrArray<CMessage> m_messages;
    CTypedPtrArray<CProductPortType> m_portTypes;
    CTypedPtrArray<CProductPortGroup> m_portGroups;
    CTypedPtrArray<CApplicationProtocol> m_appProtocols;
    CTypedPtrArray<CConsumable> m_consumables;
    CTypedPtrArray<CSelectorEntry> m_selectorEntries;
    CTypedPtrArray<CEnvironmentRule> m_environmentRules;
    CTypedPtrArray<CInterPropertyRule> m_interPropertyRules;
    CTypedPtrArray<CForwardOnlyRule> m_forwardRules;
    CTypedPtrArray<CForwardReverseRule> m_forwardReverseRules;
    CTypedPtrArray<CAttributeRule> m_attributeRules;
    CTypedPtrArray<CConfigurationTree> m_configTrees;
    CTypedPtrArray<CPartNumberRule> m_partNumberRules;
    CTypedPtrArray<CMetaRule> m_metaRules;
    CTypedPtrArray<CMigrationRule> m_migrationRules;
};
