// The sample data server of data/sample: every file is reached through file://
// as the control reaches it, is of the type its place names, loads through the
// real loaders without a box, and the files agree with each other.

#include <cstdlib>
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "StoreTestUtil.h"
#include "catalog/Addon.h"
#include "catalog/Cable.h"
#include "catalog/CatalogItem.h"
#include "catalog/Connector.h"
#include "catalog/LookUpTable.h"
#include "catalog/Part.h"
#include "catalog/Product.h"
#include "catalog/ProductListing.h"
#include "catalog/ProductPortType.h"
#include "catalog/Property.h"
#include "catalog/SelectorEntry.h"
#include "catalog/Signal.h"
#include "catalog/SystemPropertyId.h"
#include "control/HalcyrinCtrl.h"
#include "foundation/Deployment.h"
#include "foundation/ErrorMsg.h"
#include "foundation/FileXML.h"
#include "foundation/ListHelpers.h"
#include "foundation/Units.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "pricing/PriceCostCache.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "rules/ConnectionRule.h"
#include "rules/Consumable.h"
#include "rules/MetaDataManager.h"
#include "rules/PipelineFlags.h"
#include "rules/MetaRule.h"
#include "foundation/Bitmaps.h"
#include "pricing/DesignEffort.h"
#include "project/EquipmentPart.h"
#include "ui/AddItemDlg.h"
#include "ui/SiteDesignView.h"
#include "catalog/DrawItem.h"

using storetest::StoreFixture;
using testsupport::MessageBoxRecorder;

namespace {

const std::string kSample = HALCYRIN_SAMPLE_DATA;
constexpr int32_t kLargeSwitch = 0x200002;  // KS-2048
constexpr int32_t kRouter = 0x200003;       // KR-310
constexpr int32_t kRouter4G = 0x200004;     // KR-320
constexpr int32_t kPanel = 0x20000C;        // KP-24
constexpr int32_t kStackingRule = 0x203000;
constexpr int32_t kStackingCable = 0x2000A4;
constexpr int32_t kListPrices = 2097153;  // manufacturer 1, list 1, US dollars
constexpr int32_t kListKits = 2097154;    // list 2, mounting kits and cords in euros
constexpr int32_t kPowerCord = 0x200072;  // KX-CORD
constexpr uint32_t kDownloadFlags = FXF_READ | FXF_NO_BUFFER;

// Where a file lives names its type (shell patterns). Files later work adds fall under these rows too.
struct Place {
    const char* pattern;
    int32_t fileType;
};
const Place kPlaces[] = {
    {"cache/prod/prod[0-9]*_[0-9]*.mod", FILE_TYPE_PRODUCT},
    {"cache/part/part_[0-9a-f]*xx.mod", FILE_TYPE_PART_BLOCK},
    {"cache/part/part_[0-9]*[0-9].mod", FILE_TYPE_PART},
    {"cache/part/partidx_[0-9]*.mod", FILE_TYPE_PART_INDEX},
    {"cache/cable/cable_[0-9a-f]*.mod", FILE_TYPE_CABLE},
    {"cache/misc/prdlsthcy_[0-9]*.mod", FILE_TYPE_LISTING},
    {"cache/misc/prodlist_[0-9]*.mod", FILE_TYPE_LISTING},
    {"cache/misc/meta_[0-9]*.mod", FILE_TYPE_META_RULES},
    {"cache/misc/design_[0-9]*.mod", FILE_TYPE_DESIGN_RULES},
    {"cache/misc/addon_[0-9]*.mod", FILE_TYPE_ADDONS},
    {"cache/misc/ppsc_[0-9]*.mod", FILE_TYPE_SIGNAL_DEFS},
    {"cache/misc/look_[0-9]*.mod", FILE_TYPE_LOOKUPS},
    {"cache/misc/link_[0-9]*.mod", FILE_TYPE_LINKS},
    {"global/0/Wdq/misc/design_0.mod", FILE_TYPE_DESIGN_RULES},
    {"global/0/Wdq/misc/conn_0.mod", FILE_TYPE_CONNECTORS},
    {"global/0/Wdq/misc/ptype_0.mod", FILE_TYPE_PRODUCT_TYPES},
    {"global/0/Wdq/misc/ppsc_0.mod", FILE_TYPE_SIGNAL_DEFS},
    {"deploy/*.mod", FILE_TYPE_PRICE_LIST},
    {"init/halcyrin[0-9]*.sec.in", FILE_TYPE_INIT_DATA},
    {"init/halcyrin[0-9]*.sec", FILE_TYPE_INIT_DATA},  // written by the build
    {"projects/*.qzf", FILE_TYPE_PROJECT},
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class SampleDataTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        ClearSettingOverride(L"DATA_ROOT");  // the build's data root is the sample
        // The initialization data as the build writes it.
        const std::string init =
            Replace(Replace(testsupport::ReadFileBytes(kSample + "/init/halcyrin1.sec.in"), "@HALCYRIN_SAMPLE_CACHE_URL@",
                            "file://" + kSample + "/cache"),
                    "@HALCYRIN_SAMPLE_DEPLOY_URL@", "file://" + kSample + "/deploy");
        m_folder.Write("halcyrin1.sec", init);
        CFileXML file(FXF_READ | FXF_SHARE_READ, 0, m_folder.WFile("halcyrin1.sec"));
        ASSERT_TRUE(file.CheckFileType(FILE_TYPE_INIT_DATA, false, true));
        std::map<std::string, CString> fields;
        uint32_t flags = 0;
        while (file.NextTag()) {
            CString value;
            for (const char* tag : {"ORGNAME", "PRODNAME", "CACHEURL", "DEPLOYURL"})
                if (file.ExchangeString(tag, value)) fields[tag] = value;
            file.ExchangeUInt("FLAGS", flags);
        }
        EXPECT_EQ(fields["PRODNAME"].ToUtf8(), "Halcyrin");
        SetOptions(flags);  // the sample runs with its own options
        storetest::CopyText(theApp.m_szCacheUrl, 256, fields["CACHEURL"].ToUtf8());
        storetest::CopyText(theApp.m_szDeployUrl, 256, fields["DEPLOYURL"].ToUtf8());
        SetSettingOverride(L"GLOBAL_DATA_URL", CString("file://" + kSample + "/global"));
        m_cache = fields["CACHEURL"].ToUtf8();
    }

    // Reads every record named tag of a cache or global file with read.
    template <class Read>
    void ReadRecords(bool global, const CString& path, int32_t type, const char* tag, Read read) {
        CFileXML file(kDownloadFlags, type);
        if (global)
            EXPECT_TRUE(theApp.LoadGlobalFile(path, file)) << path.ToUtf8();
        else
            EXPECT_TRUE(theApp.LoadCacheFile(path, file)) << path.ToUtf8();
        ASSERT_TRUE(file.CheckFileType(type, false, false)) << path.ToUtf8();
        while (file.NextTag())
            if (file.IsTag(tag)) read(file);
    }

    // What the start-up loader reads: listing, add-ons (with option 0x1000),
    // meta rules, design rules, connectors and product types; then the tree
    // as the catalog dialog loads it.
    void LoadStartUpFiles() {
        ReadRecords(false, L"misc/prdlsthcy_1.mod", FILE_TYPE_LISTING, "LISTINGITEM", [&](CFileXML& file) {
            auto* entry = new CProductListing();
            entry->Read(file);
            m_store->m_listing.Add(entry);
        });
        if (theApp.m_dwOptions & 0x1000) {
            CFileXML file(kDownloadFlags, FILE_TYPE_ADDONS);
            EXPECT_TRUE(theApp.LoadMiscFile(L"addon_1.mod", file));
            EXPECT_TRUE(file.CheckFileType(FILE_TYPE_ADDONS, false, true));
            while (file.NextTag()) {
                if (!file.IsTag("ADDON")) continue;
                auto* addon = new CAddon;
                m_store->m_addons.Add(addon);
                addon->Read(file);
            }
        }
        // Meta rules that start within the look-ahead are kept; then the status
        // images and the first refresh.
        ReadRecords(false, L"misc/meta_1.mod", FILE_TYPE_META_RULES, "METARULE", [&](CFileXML& file) {
            auto rule = std::make_unique<CMetaRule>();
            rule->Read(file);
            if (theApp.m_metaDataManager.IsRuleActive(*rule, true)) m_store->m_metaRules.Add(rule.release());
        });
        CreateImageListFromResource(theApp.m_metaDataManager.m_statusImages, 2073, 108, 16, 16, false);
        theApp.m_metaDataManager.Refresh();
        ReadRecords(true, L"design_0.mod", FILE_TYPE_DESIGN_RULES, "CONSUMABLE", [&](CFileXML& file) {
            auto* pool = new CConsumable();
            pool->Read(file);
            EXPECT_TRUE(pool->m_nFlags & 0x8);
            m_store->m_designConsumables.Add(pool);
        });
        ReadRecords(true, L"conn_0.mod", FILE_TYPE_CONNECTORS, "CONNECTOR", [&](CFileXML& file) {
            auto* connector = new CConnector();
            connector->Read(file);
            EXPECT_TRUE(connector->m_nFlags & CONNECTOR_KEPT_MASK);
            m_store->m_connectors.Add(connector);
        });
        int types = 0;
        ReadRecords(true, L"ptype_0.mod", FILE_TYPE_PRODUCT_TYPES, "PRODTYPE", [&](CFileXML& file) {
            CProductType type;
            while (file.NextTag("/PRODTYPE")) type.Exchange(file);
            EXPECT_FALSE(type.m_strLabel.IsEmpty());
            ++types;
        });
        EXPECT_GT(types, 0);
        LoadProductCatalog(nullptr);
    }

    testsupport::TempDir m_folder;
    std::string m_cache;
};

TEST_F(SampleDataTest, EveryFileIsOfTheTypeItsPlaceNames) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSample)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = std::filesystem::relative(entry.path(), kSample).string();
        if (entry.path().filename() == "README.md") continue;
        const Place* place = nullptr;
        for (const Place& p : kPlaces)
            if (fnmatch(p.pattern, relative.c_str(), FNM_PATHNAME) == 0) place = &p;
        ASSERT_NE(place, nullptr) << relative << " is in no place of the data servers";
        ++files;
        if (place->fileType == FILE_TYPE_INIT_DATA) continue;  // read by the set-up
        CFileXML file(kDownloadFlags, place->fileType);
        EXPECT_TRUE(theApp.m_internet.DownloadToFileXML(CString("file://" + entry.path().string()), file))
            << relative << ": " << theApp.m_internet.GetErrorText().ToUtf8();
        EXPECT_TRUE(file.CheckFileType(place->fileType, false, false)) << relative << ": " << file.GetErrorText().ToUtf8();
    }
    EXPECT_GT(files, 20u);
}

TEST_F(SampleDataTest, TheCatalogLoadsWithoutABox) {
    MessageBoxRecorder boxes;
    LoadStartUpFiles();
    ASSERT_FALSE(m_store->m_listing.IsEmpty());
    std::set<int32_t> partIds;

    for (const CProductListing* entry : m_store->m_listing) {
        const uint32_t id = uint32_t(entry->m_nProductId);
        const bool userItem = id == 9;  // the built-in user-defined item: its part and ports come from its properties
        EXPECT_TRUE(userItem || (id >= 0x200001 && id <= 0x20003F)) << id;
        EXPECT_EQ(entry->m_nModelVer, 1);
        CProduct* product = m_store->GetProduct(entry->m_nProductId, 0);
        ASSERT_NE(product, nullptr) << id;
        EXPECT_NE(product->FindProperty(SYSPROP_STATUS), nullptr) << id;
        EXPECT_FALSE(product->m_strPartNumber.IsEmpty()) << id;
        if (!userItem) partIds.insert(product->m_nPartId);
        for (const CProductAddon* addon : product->m_accessories) {
            EXPECT_FALSE(addon->m_strLabel.IsEmpty()) << id;
            EXPECT_NE(addon->m_strLabel.ToUtf8(), "Unknown Part") << id;
            partIds.insert(addon->m_nPartId);
        }
        for (const CProductAddon* addon : product->m_spares) partIds.insert(addon->m_nPartId);
        for (const CProperty* property : product->m_properties)
            for (const CPropertyOption* option : property->m_options)
                if (option->m_nPartId) partIds.insert(option->m_nPartId);
        // A wizard model only adds other products; every other product has ports.
        EXPECT_EQ(product->m_ports.IsEmpty(), userItem || (product->m_dwProdFlag & PRODFLAG_WIZARD) != 0) << id;
        for (const CPort* port : product->m_ports) {
            for (const CPortTraffic* traffic : port->m_traffic) {
                EXPECT_NE(m_store->FindPortSignal(traffic->m_nPortSig), nullptr) << id;
                EXPECT_EQ(m_store->GetTrafficText(traffic->m_nPayload, traffic->m_nProtocol, traffic->m_nPortSig).Find(
                              L"[unknown]"),
                          -1)
                    << id;
            }
            for (const CPortConnector* connector : port->m_connectors)
                EXPECT_NE(m_store->FindConnector(connector->m_nConnectorId), nullptr) << id;
        }
    }
    // The router built on the hidden module carries the module's properties,
    // tagged with the sub-model id.
    const CProduct* router = m_store->GetProduct(0x200004, 0);
    ASSERT_NE(router, nullptr);
    EXPECT_NE(router->FindProperty((1 << 16) | 1), nullptr);

    // The index and the part file agree, both sorted.
    int32_t first = 0, count = 0;
    ASSERT_TRUE(m_store->GetPartIndexSegment(1, first, count));
    int32_t previous = 0;
    std::set<int32_t> indexed;
    for (int32_t i = first; i < first + count; ++i) {
        const CPartIndexRow& row = m_store->m_partIndexRows[size_t(i)];
        EXPECT_GT(row.m_nPartId, previous);
        previous = row.m_nPartId;
        indexed.insert(row.m_nPartId);
        EXPECT_TRUE(uint32_t(row.m_nPartId) >= 0x200040 && uint32_t(row.m_nPartId) <= 0x2003FF) << row.m_nPartId;
        const CPart* part = m_store->GetPart(row.m_nPartId);
        ASSERT_NE(part, nullptr) << row.m_nPartId;
        EXPECT_EQ(part->m_strPartNumber, CString(row.m_szPartNumber));
        for (const CPartMember* member : part->m_members) partIds.insert(member->m_nPartId);
    }
    // The rows already loaded give the bundle.
    ASSERT_EQ(m_store->GetBundleParts().GetSize(), 1);
    EXPECT_EQ(m_store->GetBundleParts()[0]->m_members.GetSize(), 2);
    // The patch panel pairs each front port with its rear port.
    const CProduct* panel = m_store->GetProduct(kPanel, 0);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->m_dwProdFlag & 0x2);
    EXPECT_EQ(panel->m_ports.GetSize(), 48);
    for (const CPort* port : panel->m_ports) {
        const CPort* pair = panel->FindPort(port->m_nPassId);
        ASSERT_NE(pair, nullptr) << port->m_nPortId;
        EXPECT_EQ(pair->m_nPassId, port->m_nPortId);
    }
    for (int32_t cableId : {0x200401, 0x200402, 0x200801, 0x200802}) {
        const CCable* cable = m_store->GetCable(cableId);
        ASSERT_NE(cable, nullptr) << cableId;
        partIds.insert(cable->m_nPartId);
        EXPECT_NE(m_store->FindConnector(cable->m_nConnIdA), nullptr);
    }
    for (int32_t id : partIds) EXPECT_TRUE(indexed.count(id)) << "part " << id << " is not in the index";

    // The tree links name listed products, and its ids follow the plan.
    std::vector<const CCatalogItem*> pending(m_store->m_catalogRoots.begin(), m_store->m_catalogRoots.end());
    ASSERT_EQ(pending.size(), 5u);
    while (!pending.empty()) {
        const CCatalogItem* node = pending.back();
        pending.pop_back();
        EXPECT_GE(node->m_nItemId, 0x202000);
        if (node->m_nType == CATALOGITEM_PRODUCT) {
            EXPECT_EQ(node->m_nModelVer, 1) << node->m_nLinkId;
            EXPECT_FALSE(node->m_strSearchText.IsEmpty());
            EXPECT_NE(m_store->CheckAvailability(node->m_nLinkId, m_store->m_catalogRoots, nullptr),
                      AVAILABILITY_RESTRICTED);
        }
        for (const CCatalogItem* child : node->m_children) pending.push_back(child);
    }

    ASSERT_NE(m_store->GetLookUpTable(0x201000), nullptr);
    EXPECT_FALSE(GetDocumentLocation(0x201100).IsEmpty());
    EXPECT_FALSE(GetDocumentLocation(0x201101).IsEmpty());
    EXPECT_NE(m_store->FindDesignConsumable(1), nullptr);
    for (const CSignalPort* signal : m_store->m_portSignals)
        EXPECT_NE(m_store->FindCoreSignal(signal->m_nCoreId), nullptr) << signal->m_nPortSigId;
    EXPECT_EQ(boxes.Count(), 0u);
}

// The add-ons and the selector product of the sample agree with the catalog.
TEST_F(SampleDataTest, AddonsTreeAndSelectorAgreeWithTheCatalog) {
    MessageBoxRecorder boxes;
    ASSERT_TRUE(theApp.m_dwOptions & 0x1000);
    LoadStartUpFiles();
    ASSERT_EQ(m_store->m_addons.GetSize(), 2);
    std::set<int32_t> listed;
    for (const CProductListing* entry : m_store->m_listing) listed.insert(entry->m_nProductId);
    auto indexed = [&](int32_t partId) { return !m_store->GetPartNumber(partId).IsEmpty(); };

    for (CAddon* addon : m_store->m_addons) {
        EXPECT_GE(uint32_t(addon->m_nAddonId), 0x3FF000u);
        const auto& leaves = addon->GetLeafCategories(true);
        EXPECT_GE(leaves.size(), 2u) << addon->m_nAddonId;
        EXPECT_GT(addon->m_nWidth, 0);
        for (const CAddonCategory* leaf : leaves) {
            std::wstring require = leaf->m_strRequire.str();
            for (size_t at = 0; at < require.size();) {
                const size_t end = require.find(L',', at);
                const std::wstring id = require.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
                if (!id.empty()) {
                    EXPECT_NE(addon->FindCategory(std::stoi(id)), nullptr) << leaf->m_nCatId;
                }
                if (end == std::wstring::npos) break;
                at = end + 1;
            }
        }
        for (const CAddonGroup* group : addon->m_groups) {
            for (const CAddonPart* part : group->m_parts) {
                EXPECT_NE(addon->FindCategory(part->m_nCatId), nullptr);
                int position = -1, parts = 0;
                CString label;
                for (const CPart* catalogPart; (catalogPart = part->GetPart(position, label)) != nullptr; ++parts)
                    EXPECT_TRUE(indexed(catalogPart->m_nPartId)) << catalogPart->m_nPartId;
                EXPECT_GE(parts, 1) << part->GetPartId();
            }
        }
    }
    // The support add-on applies to the switches by part id and to the routers by CUSTOM1.
    const CAddon* support = m_store->FindAddon(0x3FF001);
    ASSERT_NE(support, nullptr);
    const CProduct* switch24 = m_store->GetProduct(0x200001, 0);
    const CProduct* router = m_store->GetProduct(kRouter, 0);
    ASSERT_TRUE(switch24 && router);
    EXPECT_EQ(support->FindGroup(switch24->m_nPartId, nullptr), support->m_groups[0]);
    EXPECT_EQ(support->FindGroup(router->m_nPartId, nullptr), support->m_groups[1]);

    // Every link and configuration of the tree names a listed product.
    std::vector<const CCatalogItem*> pending(m_store->m_catalogRoots.begin(), m_store->m_catalogRoots.end());
    int configurations = 0, headings = 0;
    while (!pending.empty()) {
        const CCatalogItem* node = pending.back();
        pending.pop_back();
        if (node->m_nType == CATALOGITEM_PRODUCT) {
            EXPECT_TRUE(listed.count(node->m_nLinkId)) << node->m_nLinkId;
        }
        if (node->m_nType == CATALOGITEM_HEADING) ++headings;
        if (node->m_nType == CATALOGITEM_CONFIG) {
            ++configurations;
            std::wstring config = node->m_strConfig.str();
            for (size_t at = 0; (at = config.find(L',', at)) != std::wstring::npos && at + 1 < config.size(); ++at)
                EXPECT_TRUE(listed.count(std::stoi(config.substr(at + 1)))) << node->m_strConfig.ToUtf8();
        }
        for (const CCatalogItem* child : node->m_children) pending.push_back(child);
    }
    EXPECT_EQ(configurations, 1);
    EXPECT_EQ(headings, 2);
    EXPECT_TRUE(m_store->m_bOpenConfigNodes);

    // The selector product's entries name listed products, known parts and its criteria.
    CProduct* selector = m_store->GetProduct(0x20000D, 0);
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(selector->m_dwProdFlag & 0x20);
    ASSERT_EQ(selector->m_selectorEntries.GetSize(), 2);
    for (const CSelectorEntry* entry : selector->m_selectorEntries) {
        EXPECT_TRUE(listed.count(entry->m_nEntryProd)) << entry->m_nEntryProd;
        for (int k = 1;; ++k) {
            const int32_t partId = int32_t(std::wcstol(ExtractColumn(entry->m_strParts, k, L'|', false, false), nullptr, 10));
            if (partId == 0) break;
            EXPECT_NE(m_store->GetPart(partId), nullptr) << partId;
        }
        for (const CSelectorValue* value : entry->m_values) {
            const CProperty* criterion = selector->FindProperty(value->m_nPropId);
            ASSERT_NE(criterion, nullptr) << value->m_nPropId;
            EXPECT_TRUE(criterion->m_dwPropFlagsDef & PROPFLAG_SELECTOR_CRITERION);
            EXPECT_FALSE(value->GetDisplayText(criterion).IsEmpty());
        }
    }
    // Choosing 48 ports keeps the 48-port switch only.
    CProperty* ports = selector->FindProperty(1);
    ASSERT_NE(ports, nullptr);
    ports->m_strValue = L"2";
    std::vector<int32_t> kept;
    for (const CSelectorEntry* entry : selector->m_selectorEntries)
        if (entry->MatchesCriteria(selector->m_properties)) kept.push_back(entry->m_nEntryProd);
    EXPECT_EQ(kept, (std::vector<int32_t>{kLargeSwitch}));
    ports->m_strValue.Empty();
    EXPECT_EQ(boxes.Count(), 0u);
}

// Both sample price lists load from the deployment folder without a box, and
// every detail prices a part of the sample part block.
TEST_F(SampleDataTest, ThePriceListsLoadWithoutABox) {
    MessageBoxRecorder boxes;
    CDeployment deployment;
    theApp.m_pDeployment = &deployment;
    auto doc = std::make_unique<CVoklaDoc>();
    theApp.m_pDoc = doc.get();
    auto* design = new CDesignEffort;
    design->m_nCurrency = 840;
    doc->m_designs.Add(design);
    doc->m_pCurrentDesign = design;
    {
        CPriceCostCache cache;
        cache.SyncPriceLists({kListPrices, kListKits});
        EXPECT_EQ(boxes.Count(), 0u);
        std::map<int32_t, std::vector<const CPriceListDetail*>> byList;
        for (const CPriceListDetail* detail : cache.m_priceDetails) {
            byList[detail->m_nListId].push_back(detail);
            const uint32_t id = uint32_t(detail->m_nPartId);
            EXPECT_TRUE(id >= 0x200040 && id <= 0x2003FF) << id;
            EXPECT_NE(m_store->GetPart(detail->m_nPartId), nullptr) << id;
        }
        EXPECT_EQ(byList[kListPrices].size(), 37u);  // every part, one with a quantity break
        EXPECT_EQ(byList[kListKits].size(), 9u);
        // The rates once, from the first file.
        ASSERT_EQ(deployment.m_exchangeRates.GetSize(), 2);
        EXPECT_EQ(design->GetExchangeRate(978, 1), 1.087);
        // Converted, only the power cord is cheaper in euros.
        for (const CPriceListDetail* kit : byList[kListKits]) {
            const CPriceListDetail* dollars = nullptr;
            for (const CPriceListDetail* detail : byList[kListPrices])
                if (detail->m_nPartId == kit->m_nPartId && !(detail->m_dwFlags & PRICEDETAIL_QUANTITY_MIN)) dollars = detail;
            ASSERT_NE(dollars, nullptr) << kit->m_nPartId;
            EXPECT_EQ(cache.GetDetailAmount(1, kit) < cache.GetDetailAmount(1, dollars), kit->m_nPartId == kPowerCord)
                << kit->m_nPartId;
        }
        // The multiplied switch, the bundle and the placeholder.
        for (const CPriceListDetail* detail : byList[kListPrices]) {
            if (detail->m_nPartId == 0x200042) {
                EXPECT_EQ(cache.GetDetailAmount(1, detail), 2797);
            } else if (detail->m_nPartId == 0x200090) {
                EXPECT_EQ(detail->m_dwFlags, PRICEDETAIL_COMPONENTS);
            } else if (detail->m_nPartId == 0x200053) {
                EXPECT_EQ(detail->GetPlaceholderText(), L"[call to quote]");
            }
        }
    }
    doc.reset();
    theApp.m_pDoc = nullptr;
    theApp.m_pDeployment = nullptr;
}

// The sample project opens over the sample catalog as a user opens it: no box,
// its one site current, and its items bound to the sample's products.
TEST_F(SampleDataTest, TheSampleProjectOpensOverTheSampleCatalog) {
    MessageBoxRecorder boxes;
    LoadStartUpFiles();
    CHalcyrinCtrl ctrl;
    theApp.m_pCurrentCtrl = &ctrl;
    theApp.m_nPriceListId = kListPrices;  // the control's PriceList
    auto doc = std::make_unique<CVoklaDoc>();
    theApp.m_pDoc = doc.get();

    // The reader opens its file exclusively: a copy of its own, as other test processes may read the sample.
    testsupport::TempDir dir;
    EXPECT_TRUE(doc->OpenFile(CString(dir.CopyIn(kSample + "/projects/sample.qzf"))));
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_NE(doc->m_pSystem, nullptr);
    EXPECT_EQ(doc->m_pSystem->m_strName, L"Sample project");
    ASSERT_NE(doc->m_pCurrentDesign, nullptr);
    EXPECT_EQ(doc->m_pCurrentDesign->m_priceListIds, (std::vector<int32_t>{kListPrices, kListKits}));
    EXPECT_EQ(doc->m_pCurrentDesign->m_nCurrency, 840);
    ASSERT_EQ(doc->m_sites.GetSize(), 1);
    CSite* site = doc->m_sites[0];
    EXPECT_EQ(site->m_strName, L"Main office");
    EXPECT_EQ(ctrl.m_pCurrentSite, site);

    // A switch, a chassis with a line card, an access point.
    struct Item {
        int32_t id;
        int32_t productId;
        int32_t parent;
    };
    const Item kItems[] = {{1, 0x200001, 0}, {2, 0x200006, 0}, {3, 0x200007, 2}, {4, 0x20000A, 0}};
    const CSiteDesignSet* set = site->m_pDesignSet;
    EXPECT_EQ(set->m_equipment.GetSize(), 3);
    for (const Item& expected : kItems) {
        const CEquipment* item = set->FindEquipmentById(expected.id, true);
        ASSERT_NE(item, nullptr) << expected.id;
        ASSERT_NE(item->m_pModel, nullptr) << expected.id;
        EXPECT_EQ(item->m_nProductId, expected.productId) << expected.id;
        EXPECT_EQ(item->m_nModelVersion, 1) << expected.id;
        EXPECT_EQ(item->m_nParent, expected.parent) << expected.id;
        EXPECT_EQ(item->m_pModel, m_store->GetProduct(expected.productId, 0)) << expected.id;
        if (expected.parent != 0) {
            const CEquipment* parent = set->FindEquipmentById(expected.parent, false);
            ASSERT_NE(parent, nullptr) << expected.id;
            ASSERT_EQ(parent->m_plugins.GetSize(), 1) << expected.id;
            EXPECT_EQ(parent->m_plugins[0], item) << expected.id;
        } else {
            EXPECT_EQ(set->FindEquipmentById(expected.id, false), item) << expected.id;
        }
    }

    // The chassis's slot configuration has its count properties again, one per card, before the slot lists.
    const CEquipment* chassis = set->FindEquipmentById(2, false);
    const int header = chassis->m_properties.Find(chassis->FindProperty(10));
    ASSERT_GE(header, 0);
    const wchar_t* cards[] = {L"KL-8F", L"KL-24T", L"KS-SUP"};
    const wchar_t* counts[] = {L"1", L"0", L"0"};  // the KL-8F in slot 2
    for (int k = 0; k < 3; ++k) {
        const CProperty* count = chassis->m_properties[header + 1 + k];
        EXPECT_EQ(count->m_nPropertyId, 17 + k);
        EXPECT_EQ(count->m_strLabel, cards[k]);
        EXPECT_EQ(count->m_nClientId, 10);
        EXPECT_EQ(count->m_strValue, counts[k]);
    }
    EXPECT_EQ(chassis->m_properties[header + 4], chassis->FindProperty(11));
    // Its slot list names the card, which sits in slot 2.
    EXPECT_EQ(chassis->GetPropertyText(12, false), L"KL-8F");
    const CPort* slot = chassis->FindPort(2, true);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->m_pPlugin, set->FindEquipmentById(3, true));
    EXPECT_TRUE(slot->m_bConnected);
    ASSERT_NE(slot->m_pChildPort, nullptr);
    EXPECT_EQ(slot->m_pChildPort->m_nParentPortId, 2);

    doc.reset();
    theApp.m_pDoc = nullptr;
    theApp.m_pCurrentCtrl = nullptr;
}

// The sample's meta rules after the start-up reading, at a time after every sample date.
TEST_F(SampleDataTest, TheMetaRulesGiveStatusesTextsAndRefusals) {
    testsupport::FixedClock clock(1798761600);  // 2027-01-01
    MessageBoxRecorder boxes;
    LoadStartUpFiles();
    CMetaDataManager& meta = theApp.m_metaDataManager;
    ASSERT_EQ(m_store->m_metaRules.GetSize(), 3);
    EXPECT_EQ(meta.ActiveRules(false).size(), 3u);
    EXPECT_GT(meta.m_statusImages.GetImageCount(), 100);

    // The transceiver: not available for everyone, pre-release for price list 7.
    constexpr int32_t kTransceiver = 0x200062;
    int32_t status = meta.GetItemStatus(META_PLACE_PART, nullptr, kTransceiver, 0, 0, nullptr);
    EXPECT_EQ(status & META_STATUS_LIFECYCLE, META_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(FormatLifecycleStatus(status, true, false, false), L"[NA]");
    auto doc = std::make_unique<CVoklaDoc>();
    doc->NewProject();
    theApp.m_pDoc = doc.get();
    doc->m_pCurrentDesign->m_priceListIds = {7};
    meta.Refresh();
    status = meta.GetItemStatus(META_PLACE_PART, nullptr, kTransceiver, 0, 0, nullptr);
    EXPECT_EQ(status & META_STATUS_LIFECYCLE, META_STATUS_PRE_RELEASE);
    EXPECT_EQ(FormatLifecycleStatus(status, true, false, false), L"[PRE]");

    // The end-of-sale supply, with its note.
    constexpr int32_t kOldSupply = 0x200053;
    status = meta.GetItemStatus(META_PLACE_PART, nullptr, kOldSupply, 0, 0, nullptr);
    EXPECT_EQ(status, META_STATUS_END_OF_SALE);
    EXPECT_EQ(GetStatusIconIndex(status), 52);
    EXPECT_EQ(FormatLifecycleStatus(status, true, false, false), L"[EOS]");
    CPart* supply = m_store->GetPart(kOldSupply);
    ASSERT_NE(supply, nullptr);
    supply->ApplyMetaData(nullptr, nullptr, false);
    EXPECT_EQ(supply->m_strDescription.ToUtf8(), "Older AC supply. Replaced by KP-AC150.");
    EXPECT_EQ(supply->m_strPartNumber, L"KP-AC100");
    CPart* accessPoint = m_store->GetPart(0x20004A);
    ASSERT_NE(accessPoint, nullptr);
    accessPoint->ApplyMetaData(nullptr, nullptr, false);
    EXPECT_EQ(accessPoint->m_strDescription.ToUtf8(), "KA-200 Indoor Wireless Access Point.");

    // The end-of-life optics: refused as a new choice, offered once chosen or with end of sale shown.
    CProduct* model = m_store->GetProduct(0x200001, 0);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->m_metaRules.GetSize(), 1);
    EXPECT_EQ(model->m_metaRules[0]->m_dwFlags & METARULE_INACTIVE, 0u);
    CSiteDesignSet* set = doc->m_sites[0]->m_pDesignSet;
    auto* item = new CEquipment(set, model, 1, nullptr);
    set->m_equipment.Add(item);
    EXPECT_EQ(meta.GetItemStatus(META_PLACE_OPTION, item, 0x200001, 2, 3, nullptr), META_STATUS_END_OF_LIFE);
    CProperty* optics = item->FindProperty(2);
    ASSERT_NE(optics, nullptr);
    const CPropertyOption* lx = nullptr;
    for (const CPropertyOption* option : optics->m_options)
        if (option->m_nOptionId == 3) lx = option;
    ASSERT_NE(lx, nullptr);
    EXPECT_FALSE(lx->IsAvailableFor(item, optics, 0));
    theApp.m_bShowEndOfSale = 1;
    EXPECT_TRUE(lx->IsAvailableFor(item, optics, 0));
    theApp.m_bShowEndOfSale = 0;
    optics->m_strCode = L"3";  // already chosen: offered, and the model remembers the acceptance
    EXPECT_TRUE(lx->IsAvailableFor(item, optics, 0));
    EXPECT_EQ(model->m_bAccepted, 1);
    optics->m_strCode = L"1";
    EXPECT_TRUE(lx->IsAvailableFor(item, optics, 0));
    model->m_bAccepted = 0;
    EXPECT_EQ(boxes.Count(), 0u);
    doc.reset();
    theApp.m_pDoc = nullptr;
}

// Connections over the sample catalog: a site of the sample project with the
// products the connections project holds.
class SampleConnections : public SampleDataTest {
protected:
    void SetUp() override {
        SampleDataTest::SetUp();
        LoadStartUpFiles();
        m_user.m_dwUnitOptions = 0;
        theApp.m_pUser = &m_user;
        theApp.m_nUnitSystem = UNIT_SYSTEM_SI;
        theApp.m_nPriceListId = kListPrices;  // the control's PriceList, as the sample project names it
        theApp.m_pCurrentCtrl = &m_ctrl;
        m_doc = std::make_unique<CVoklaDoc>();
        theApp.m_pDoc = m_doc.get();
    }
    void TearDown() override {
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pCurrentCtrl = nullptr;
        theApp.m_pUser = nullptr;
        SampleDataTest::TearDown();
    }
    // The sample project's one site, its switch kept and the other items gone.
    void OpenSampleSite() {
        ASSERT_TRUE(m_doc->OpenFile(CString(m_dir.CopyIn(kSample + "/projects/sample.qzf"))));
        m_set = m_doc->m_sites[0]->m_pDesignSet;
        for (int32_t id : {2, 4}) m_set->RemoveEquipment(m_set->FindEquipmentById(id, false), true);
        ASSERT_EQ(m_set->m_equipment.GetSize(), 1);
    }
    CEquipment* Add(int32_t product) {
        CEquipment* item = m_set->AddEquipment(m_store->GetProduct(product, 1), nullptr, 0, 0, 0, nullptr, 0, CString());
        EXPECT_NE(item, nullptr) << product;
        return item;
    }
    const CConnectionRule* Check(CEquipment* a, int32_t portA, CEquipment* b, int32_t portB, double length) {
        return m_set->CheckConnection(a, a->FindPort(uint32_t(portA), true), b, b->FindPort(uint32_t(portB), true), 0,
                                      length, nullptr);
    }
    CConnection* Connect(CEquipment* a, int32_t portA, CEquipment* b, int32_t portB, double length) {
        const CConnectionRule* result = Check(a, portA, b, portB, length);
        if (result == nullptr) {
            for (const MessageBoxRequest& box : m_boxes.Take()) ADD_FAILURE() << box.text.ToUtf8();
            return nullptr;
        }
        const CConnectionRule copy(*result);
        return m_set->AddConnection(a, a->FindPort(uint32_t(portA), true), b, b->FindPort(uint32_t(portB), true), copy,
                                    length);
    }
    std::string Box() { return m_boxes.TakeOne().text.ToUtf8(); }

    MessageBoxRecorder m_boxes;
    testsupport::TempDir m_dir;
    CUser m_user;
    CHalcyrinCtrl m_ctrl;
    std::unique_ptr<CVoklaDoc> m_doc;
    CSiteDesignSet* m_set = nullptr;
};

TEST_F(SampleConnections, TheCableDependsOnSignalLengthAndRule) {
    OpenSampleSite();
    CEquipment* small = m_set->FindEquipmentById(1, false);
    CEquipment* large = Add(kLargeSwitch);
    CEquipment* router = Add(kRouter);
    CEquipment* other = Add(kRouter4G);

    const CConnectionRule* copper = Check(small, 1, large, 1, 10);
    ASSERT_NE(copper, nullptr);
    EXPECT_EQ(copper->m_dwResultFlags, 0x20u);
    EXPECT_EQ(copper->m_strCableDesc.ToUtf8().rfind("Generic ", 0), 0u) << copper->m_strCableDesc.ToUtf8();
    EXPECT_EQ(Check(small, 1, large, 1, 150), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection:\n\nConnection length exceeds the maximum signal range of 100 meters.");

    EXPECT_EQ(Check(small, 1, large, 49, 10), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection because the specified ports are not compatible at the signal level.");
    EXPECT_EQ(Check(router, 6, other, 6, 2), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection: Port directions are not compatible.");

    // Multimode: the shorter, lower-quality set first, then the longer one, then the range.
    struct Fibre {
        double length;
        const char* quality;
    };
    for (const Fibre& fibre : {Fibre{100, "200 MHz*km"}, Fibre{400, "2000 MHz*km"}}) {
        const CConnectionRule* result = Check(small, 25, large, 49, fibre.length);
        ASSERT_NE(result, nullptr) << fibre.length;
        EXPECT_NE(result->m_strCableDesc.ToUtf8().find(fibre.quality), std::string::npos)
            << fibre.length << ": " << result->m_strCableDesc.ToUtf8();
    }
    EXPECT_EQ(Check(small, 25, large, 49, 600), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection:\n\nConnection length exceeds the maximum signal range of 550 meters.");

    // Stacking ports connect by their rule only, with the rule's cable part and up to its length.
    const CConnectionRule* stack = Check(small, 28, large, 54, 1);
    ASSERT_NE(stack, nullptr) << Box();
    EXPECT_EQ(stack->m_nRuleId, kStackingRule);
    EXPECT_EQ(stack->m_nRuleCableId, kStackingCable);
    EXPECT_EQ(Check(small, 28, large, 54, 5), nullptr);
    EXPECT_EQ(Box(), "Unable to make a connection: The specified ports are not compatible.");
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// Builds the connections project through the control's own save into the test's
// folder and reopens it; with HALCYRIN_WRITE_SAMPLE=1 the saved file also becomes
// data/sample/projects/connections.qzf (run it so when the sample catalog changes).
TEST_F(SampleConnections, WritesTheConnectionsProject) {
    OpenSampleSite();
    m_doc->m_pSystem->m_strName = L"Connections project";
    CEquipment* small = m_set->FindEquipmentById(1, false);
    CEquipment* large = Add(kLargeSwitch);
    CEquipment* router = Add(kRouter);
    CEquipment* panel = Add(kPanel);
    ASSERT_NE(Connect(small, 1, panel, 1, 3), nullptr);
    ASSERT_NE(Connect(panel, 25, large, 1, 10), nullptr);
    ASSERT_NE(Connect(small, 25, large, 49, 100), nullptr);
    ASSERT_NE(Connect(small, 28, large, 54, 1), nullptr);
    CConnection* routed = Connect(large, 2, router, 1, 20);
    ASSERT_NE(routed, nullptr);
    routed->m_dwFlags |= CONNFLAG_ROUTE;
    routed->m_route = {CPoint(100, 40), CPoint(100, 160), CPoint(240, 160)};
    const std::string saved = m_dir.File("connections.qzf");
    ASSERT_TRUE(m_doc->SaveToFile(CString(saved)));
    m_boxes.Answer(IDYES);
    ASSERT_TRUE(m_doc->OpenFile(CString(saved)));
    EXPECT_EQ(m_boxes.Take().size(), 1u);  // the question about connections, answered Yes
    EXPECT_EQ(m_doc->m_sites[0]->m_pDesignSet->m_connections.GetSize(true), 5);
    const char* write = std::getenv("HALCYRIN_WRITE_SAMPLE");
    if (write && std::string(write) == "1")
        std::filesystem::copy_file(saved, kSample + "/projects/connections.qzf",
                                   std::filesystem::copy_options::overwrite_existing);
}

// A connection naming a port its item no longer has is dropped on opening,
// and its line is shown in the load notes; the others are kept.
TEST_F(SampleConnections, AConnectionWhosePortWentIsRemovedOnLoad) {
    OpenSampleSite();
    CEquipment* small = m_set->FindEquipmentById(1, false);
    CEquipment* large = Add(kLargeSwitch);
    ASSERT_NE(Connect(small, 1, large, 1, 10), nullptr);
    CConnection* lost = Connect(small, 2, large, 2, 10);
    ASSERT_NE(lost, nullptr);
    ASSERT_EQ(lost->m_pItemB, large);
    const int32_t largeId = large->m_nEquipmentId;
    // As a file written before the catalog dropped the port: the port no longer exists.
    lost->m_pPortB->ClearConnection();
    lost->m_nPortIdB = 999;
    const std::string saved = m_dir.File("lost.qzf");
    ASSERT_TRUE(m_doc->SaveToFile(CString(saved)));
    m_boxes.Answer(IDYES);
    ASSERT_TRUE(m_doc->OpenFile(CString(saved)));
    const std::vector<MessageBoxRequest> boxes = m_boxes.Take();
    ASSERT_EQ(boxes.size(), 2u);  // the question about connections, then the load notes
    CSiteDesignSet* set = m_doc->m_sites[0]->m_pDesignSet;
    CEquipment* reopened = set->FindEquipmentById(1, false);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(boxes[1].text.ToUtf8(), "   - unable to restore connection between " + reopened->BuildLabel(0).ToUtf8() +
                                          " [" + reopened->FindPort(2, true)->GetDisplayLabel(0).ToUtf8() + "] and " +
                                          set->FindEquipmentById(largeId, false)->BuildLabel(0).ToUtf8() +
                                          "\n");
    EXPECT_EQ(boxes[1].style, uint32_t(MB_OK));
    ASSERT_EQ(set->m_connections.GetSize(true), 1);
    EXPECT_FALSE(reopened->FindPort(2, true)->m_bConnected);
    EXPECT_TRUE(reopened->FindPort(1, true)->m_bConnected);
    EXPECT_EQ(set->m_strLoadNotes.ToUtf8(), "");  // shown once, then emptied
}

// Saves the sample project again through the control's own save with both
// sample price lists; with HALCYRIN_WRITE_SAMPLE=1 the saved file becomes
// data/sample/projects/sample.qzf.
TEST_F(SampleConnections, WritesTheSampleProject) {
    ASSERT_TRUE(m_doc->OpenFile(CString(m_dir.CopyIn(kSample + "/projects/sample.qzf"))));
    EXPECT_EQ(m_boxes.Count(), 0u);
    m_doc->m_pCurrentDesign->m_priceListIds = {kListPrices, kListKits};
    m_doc->m_pCurrentDesign->m_nCurrency = 840;
    // The quote keeps the deployment's default groups, so "Total" closes its lines.
    auto& root = m_doc->m_pCurrentDesign->m_pDisplayGroupRoot;
    if (!root || root->m_subgroups.IsEmpty()) {
        CDeployment deployment;
        root = new CGroupDisplay(*deployment.GetGroupDisplays());
    }
    const std::string saved = m_dir.File("sample.qzf");
    ASSERT_TRUE(m_doc->SaveToFile(CString(saved)));
    ASSERT_TRUE(m_doc->OpenFile(CString(saved)));
    EXPECT_EQ(m_boxes.Count(), 0u);
    EXPECT_EQ(m_doc->m_pCurrentDesign->m_priceListIds, (std::vector<int32_t>{kListPrices, kListKits}));
    ASSERT_NE(m_doc->m_pCurrentDesign->GetDisplayGroupRoot()->FindById(kTotalGroupId), nullptr);
    const char* write = std::getenv("HALCYRIN_WRITE_SAMPLE");
    if (write && std::string(write) == "1")
        std::filesystem::copy_file(saved, kSample + "/projects/sample.qzf", std::filesystem::copy_options::overwrite_existing);
}

TEST_F(SampleConnections, TheConnectionsProjectOpensFullyRelinked) {
    m_boxes.Answer(IDYES);
    ASSERT_TRUE(m_doc->OpenFile(CString(m_dir.CopyIn(kSample + "/projects/connections.qzf"))));
    const std::vector<MessageBoxRequest> boxes = m_boxes.Take();
    ASSERT_EQ(boxes.size(), 1u);  // the question about connections, answered Yes
    EXPECT_GE(boxes[0].text.Find(L"\n - connections were loaded but will be ignored"), 0) << boxes[0].text.ToUtf8();
    EXPECT_EQ(m_doc->m_pSystem->m_strName, L"Connections project");
    ASSERT_EQ(m_doc->m_sites.GetSize(), 1);
    CSiteDesignSet* set = m_doc->m_sites[0]->m_pDesignSet;
    EXPECT_EQ(set->m_strLoadNotes.ToUtf8(), "");
    std::set<int32_t> products;
    for (const CEquipment* item : set->m_equipment) products.insert(item->m_nProductId);
    EXPECT_EQ(products, (std::set<int32_t>{0x200001, kLargeSwitch, kRouter, kPanel}));

    struct Link {
        int32_t productA, portA, productB, portB;
    };
    const Link kLinks[] = {{0x200001, 1, kPanel, 1},
                           {kPanel, 25, kLargeSwitch, 1},
                           {0x200001, 25, kLargeSwitch, 49},
                           {0x200001, 28, kLargeSwitch, 54},
                           {kLargeSwitch, 2, kRouter, 1}};
    ASSERT_EQ(set->m_connections.GetSize(true), int(std::size(kLinks)));
    for (int i = 0; i < set->m_connections.GetSize(true); ++i) {
        CConnection* connection = set->m_connections.GetAt(i, true);
        ASSERT_NE(connection->m_pItemA, nullptr) << i;
        ASSERT_NE(connection->m_pItemB, nullptr) << i;
        // The direction rule may have swapped the ends.
        const std::pair endA{connection->m_pItemA->m_nProductId, connection->m_nPortIdA};
        const std::pair endB{connection->m_pItemB->m_nProductId, connection->m_nPortIdB};
        const bool matched = std::any_of(std::begin(kLinks), std::end(kLinks), [&](const Link& link) {
            const std::pair a{link.productA, link.portA}, b{link.productB, link.portB};
            return (endA == a && endB == b) || (endA == b && endB == a);
        });
        EXPECT_TRUE(matched) << i;
        for (CPort* port : {connection->m_pPortA, connection->m_pPortB}) {
            ASSERT_NE(port, nullptr) << i;
            EXPECT_TRUE(port->m_bConnected) << i;
            EXPECT_EQ(port->m_nConnectId, connection->m_nConnectionId) << i;
            EXPECT_EQ(port->m_pConnection, connection) << i;
        }
        CEquipment* farItem = nullptr;
        CPort* farPort = nullptr;
        GetPortFarEnd(connection->m_pItemA, connection->m_pPortA, farItem, farPort);
        EXPECT_EQ(farItem, connection->m_pItemB) << i;
        EXPECT_EQ(farPort, connection->m_pPortB) << i;
        if (connection->m_pItemB->m_nProductId == kRouter || connection->m_pItemA->m_nProductId == kRouter) {
            EXPECT_TRUE(connection->m_dwFlags & CONNFLAG_ROUTE) << i;
            EXPECT_EQ(connection->m_route.size(), 3u) << i;
        }
        if (connection->m_nRuleId == kStackingRule) {
            EXPECT_TRUE(connection->m_dwFlags & 0x8000) << i;
        }
    }
}

}  // namespace

// The KS-2024's PoE budget draws on its power supply through the sample's power pool.
TEST_F(SampleConnections, ASmallSupplyWithALargePoEBudgetRunsShortOfPower) {
    OpenSampleSite();
    CEquipment* ks = m_set->m_equipment[0];
    ASSERT_EQ(ks->m_nProductId, 0x200001);
    auto shortages = [&] {
        std::vector<const CErrorMsg*> found;
        for (const CErrorMsg* issue : m_set->m_issues)
            if (issue->m_nKind == ERRORMSG_SHORTAGE) found.push_back(issue);
        return found;
    };
    // Each change goes through the grid's road: the property applied and validated, then the design checks.
    auto commit = [&](int32_t propertyId) {
        return m_set->CommitChange(COMMIT_APPLY_PROPERTY, L"Change", ks, ks->FindProperty(propertyId), nullptr);
    };
    ASSERT_TRUE(ks->FindProperty(1)->SetValue(L"1", true, 0, ks));  // AC 150 W
    commit(1);
    ASSERT_TRUE(ks->FindProperty(6)->SetValue(L"200", false, 0, ks));
    commit(6);
    ASSERT_EQ(shortages().size(), 1u);
    const CErrorMsg* issue = shortages()[0];
    EXPECT_EQ(issue->m_nEquipmentId, ks->m_nEquipmentId);
    EXPECT_EQ(issue->m_strMessage.ToUtf8(), "Insufficient power budget  [requires 110 W]");  // 60 + 200 - 150
    EXPECT_EQ(issue->m_strAdvice.ToUtf8(), "Choose a larger power supply or lower the PoE budget.");
    EXPECT_EQ(issue->m_nSeverity, 8);

    ASSERT_TRUE(ks->FindProperty(1)->SetValue(L"2", true, 0, ks));  // AC 400 W
    commit(1);
    EXPECT_TRUE(shortages().empty());

    ASSERT_TRUE(ks->FindProperty(1)->SetValue(L"1", true, 0, ks));
    commit(1);
    EXPECT_EQ(shortages().size(), 1u);
    ks->m_fNonUtilPer = -1;  // powered off
    m_set->CommitChange(COMMIT_DESIGN_CHECKS, L"Power off", nullptr, nullptr, nullptr);
    EXPECT_TRUE(shortages().empty());
    EXPECT_TRUE(m_boxes.Take().empty());
}

// The sample project's quote lines: the switch with its add-on's default, the
// chassis with its line card under it and the access point, numbered; the
// build changes the items only in their add-on selections and state flags.
TEST_F(SampleConnections, TheSampleProjectsLineItems) {
    ASSERT_TRUE(m_doc->OpenFile(CString(m_dir.CopyIn(kSample + "/projects/sample.qzf"))));
    CSiteDesignSet* set = m_doc->m_sites[0]->m_pDesignSet;
    struct State {
        uint32_t flags;
        int32_t status;
        int partLines, selections, plugins;
    };
    const auto state = [](const CEquipment& item) {
        return State{item.m_dwEquipFlags, item.m_nEquipStatus, item.m_partLines.GetSize(),
                     item.m_addonSelections.GetSize(), item.m_plugins.GetSize()};
    };
    std::vector<const CEquipment*> items;
    for (const CEquipment* item : set->m_equipment) {
        items.push_back(item);
        for (const CEquipment* plugin : item->m_plugins) items.push_back(plugin);
    }
    std::vector<State> before;
    for (const CEquipment* item : items) before.push_back(state(*item));
    const int miscParts = set->m_miscParts.GetSize();

    const CTypedPtrArray<CLineItem>* lines = set->GetLineItems(LINEITEMS_COPIES);
    ASSERT_NE(lines, nullptr);
    std::vector<std::string> rows;
    std::function<void(const CLineItem&)> collect = [&](const CLineItem& line) {
        rows.push_back(line.m_strLineNumber.ToUtf8() + " " + line.m_strPartNumber.ToUtf8() + " x" +
                       line.GetColumnText(7, 840, 0, 0).ToUtf8() + " kind " + std::to_string(line.m_nKind));
        for (const CLineItem* sub : line.m_subLines) collect(*sub);
    };
    for (const CLineItem* line : *lines) collect(*line);
    // The switch's add-on brings its default: the extension under the switch.
    EXPECT_EQ(rows, (std::vector<std::string>{"1.0 KS-2024 x1 kind 1", "1.1 KV-EXT1 x1 kind 12", "2.0 KC-6 x1 kind 1",
                                              "2.1 KL-8F x1 kind 4", "3.0 KA-200 x1 kind 1"}));
    ASSERT_EQ(lines->GetSize(), 3);
    EXPECT_EQ((*lines)[1]->m_subLines[0]->GetSourceOwner(true), set->FindEquipmentById(3, true));

    // The add-on state follows the selections: on for the switch with its default, off elsewhere.
    for (size_t i = 0; i < items.size(); ++i) {
        const State now = state(*items[i]);
        const bool selected = i == 0;
        EXPECT_EQ(now.flags & ~0x3000000u, before[i].flags & ~0x3000000u) << i;
        EXPECT_EQ(now.flags & 0x3000000u, selected ? 0x1000000u : 0u) << i;
        EXPECT_EQ(now.status, before[i].status) << i;
        EXPECT_EQ(now.partLines, before[i].partLines) << i;
        EXPECT_EQ(now.selections, before[i].selections + (selected ? 1 : 0)) << i;
        EXPECT_EQ(now.plugins, before[i].plugins) << i;
    }
    EXPECT_EQ(set->m_miscParts.GetSize(), miscParts);
    EXPECT_TRUE(m_boxes.Take().empty());
}

// The sample's object rules over a new project, changes made as the grid makes them.
class SampleRules : public SampleConnections {
protected:
    void SetUp() override {
        SampleConnections::SetUp();
        m_doc->NewProject();
        ASSERT_EQ(m_doc->m_sites.GetSize(), 1);
        m_set = m_doc->m_sites[0]->m_pDesignSet;
    }
    CEquipment* AddValidated(int32_t product) {
        CEquipment* item = m_set->AddEquipmentByProduct(product, 1, nullptr, 0, 0, 0, 0, 0, CString());
        EXPECT_NE(item, nullptr) << product;
        return item;
    }
    int Commit(CEquipment* item, int32_t propertyId, const wchar_t* code) {
        CProperty* property = item->FindProperty(propertyId);
        EXPECT_NE(property, nullptr) << propertyId;
        if (property == nullptr) return -1;
        property->SetValue(code, true);
        return m_set->CommitChange(COMMIT_APPLY_PROPERTY, L"change", item, property, nullptr);
    }
    // The plug-ins of an item by the slot each sits in (0 for none).
    static std::vector<std::pair<int32_t, int32_t>> Slotted(const CEquipment* item) {
        std::vector<std::pair<int32_t, int32_t>> found;
        for (const CEquipment* plugin : item->m_plugins) {
            int32_t slot = 0;
            for (const CPort* port : plugin->m_ports)
                if (port->IsSlot() && port->m_nParentPortId != 0) slot = port->m_nParentPortId;
            found.emplace_back(plugin->m_nProductId, slot);
        }
        return found;
    }
};

constexpr int32_t kChassis = 0x200006;
constexpr int32_t kFibreCard = 0x200007;

TEST_F(SampleRules, AChassisSlotListPlacesItsCardAndNoneRemovesIt) {
    CEquipment* chassis = AddValidated(kChassis);
    ASSERT_NE(chassis, nullptr);
    EXPECT_TRUE(chassis->m_plugins.IsEmpty());
    EXPECT_EQ(Commit(chassis, 12, L"1"), 1);
    EXPECT_EQ(Slotted(chassis), (std::vector<std::pair<int32_t, int32_t>>{{kFibreCard, 2}}));
    for (const MessageBoxRequest& box : m_boxes.Take()) ADD_FAILURE() << box.text.ToUtf8();

    // Saved and reopened, the card is back in its slot.
    const std::string saved = m_dir.File("slotted.qzf");
    const int32_t chassisId = chassis->m_nEquipmentId;
    ASSERT_TRUE(m_doc->SaveToFile(CString(saved)));
    ASSERT_TRUE(m_doc->OpenFile(CString(saved)));
    EXPECT_EQ(m_boxes.Count(), 0u);
    m_set = m_doc->m_sites[0]->m_pDesignSet;
    chassis = m_set->FindEquipmentById(chassisId, false);
    ASSERT_NE(chassis, nullptr);
    EXPECT_EQ(Slotted(chassis), (std::vector<std::pair<int32_t, int32_t>>{{kFibreCard, 2}}));

    EXPECT_EQ(Commit(chassis, 12, L"0"), 1);
    EXPECT_TRUE(chassis->m_plugins.IsEmpty());
    EXPECT_EQ(m_set->m_equipment.GetSize(), 1);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(SampleRules, TheAccessSwitchRulesRelabelAndDisableTheUplinks) {
    CEquipment* small = AddValidated(0x200001);
    ASSERT_NE(small, nullptr);
    for (int32_t id : {25, 26}) {
        const CPort* uplink = small->FindPort(uint32_t(id), true);
        ASSERT_NE(uplink, nullptr) << id;
        EXPECT_EQ(uplink->m_strLabel, L"Uplink") << id;
        EXPECT_EQ(uplink->m_nPortNum, id + 24) << id;  // 49 and 50
        EXPECT_TRUE(uplink->m_bEnabled) << id;
    }
    const CString plainLabel = small->m_strBVLabel;
    EXPECT_EQ(Commit(small, 5, L"1"), 1);  // redundant power
    EXPECT_EQ(small->m_strSVLabel, L"KS-2024 Access Switch, redundant power");
    EXPECT_EQ(small->m_strBVLabel, small->m_strSVLabel);
    EXPECT_NE(plainLabel, small->m_strBVLabel);
    EXPECT_EQ(small->m_nPartId, 0x200054);  // the BASEPART KS-2024-RP
    EXPECT_EQ(Commit(small, 5, L"2"), 1);
    EXPECT_EQ(small->m_nPartId, 0x200041);  // KS-2024 again

    // Disabling the uplinks marks the connected uplink's end and disables both ports.
    CEquipment* large = AddValidated(kLargeSwitch);
    ASSERT_NE(large, nullptr);
    CConnection* link = Connect(small, 25, large, 49, 10);
    ASSERT_NE(link, nullptr);
    small->FindProperty(7)->SetValue(L"2", true);
    m_set->ApplyPropertyToObjectRules(small, 0);
    ASSERT_EQ(m_set->m_connections.Find(link), 0);
    EXPECT_TRUE(link->m_wEndFlags & (link->m_pItemA == small ? CONNEND_A : CONNEND_B));
    for (int32_t id : {25, 26}) EXPECT_FALSE(small->FindPort(uint32_t(id), true)->m_bEnabled) << id;
    // The validation then prunes the marked connection.
    EXPECT_EQ(Commit(small, 7, L"2"), 1);
    EXPECT_TRUE(m_set->m_connections.IsEmpty());
    EXPECT_FALSE(small->FindPort(25, true)->m_bConnected);
    EXPECT_FALSE(small->FindPort(25, true)->m_bEnabled);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// The chassis's FORREV pair keeps "Redundant power" and "Supply units" in step.
TEST_F(SampleRules, TheChassisKeepsRedundantPowerAndItsSupplyUnitsInStep) {
    CEquipment* chassis = AddValidated(kChassis);
    ASSERT_NE(chassis, nullptr);
    EXPECT_EQ(chassis->GetPropertyText(6, false), L"1");
    EXPECT_EQ(Commit(chassis, 5, L"1"), 1);
    EXPECT_EQ(chassis->GetPropertyText(5, false), L"TRUE");
    EXPECT_EQ(chassis->GetPropertyText(6, true), L"2");
    EXPECT_EQ(Commit(chassis, 5, L"2"), 1);
    EXPECT_EQ(chassis->GetPropertyText(6, true), L"1");

    // In reverse the effects are the conditions: two units turn redundant power on.
    chassis->FindProperty(6)->SetValue(L"2", true);
    EXPECT_EQ(m_set->ApplyPropertyToFromObjectRules(chassis, 2), 1);
    EXPECT_EQ(chassis->GetPropertyText(5, false), L"TRUE");
    chassis->FindProperty(6)->SetValue(L"1", true);
    EXPECT_EQ(m_set->ApplyPropertyToFromObjectRules(chassis, 2), 1);
    EXPECT_EQ(chassis->GetPropertyText(5, false), L"FALSE");
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// The chassis's child-object rule makes as many fan trays as its "Fan trays" count.
TEST_F(SampleRules, TheChassisFanTraysFollowTheirCount) {
    constexpr int32_t kFanTray = 0x20000E;
    CEquipment* chassis = AddValidated(kChassis);
    ASSERT_NE(chassis, nullptr);
    auto trays = [&] {
        int count = 0;
        for (const CEquipment* plugin : chassis->m_plugins) count += plugin->m_nProductId == kFanTray ? 1 : 0;
        return count;
    };
    auto setCount = [&](const wchar_t* count) {
        CProperty* property = chassis->FindProperty(7);
        EXPECT_NE(property, nullptr);
        if (property == nullptr) return;
        property->SetValue(count, false);
        m_set->CommitChange(COMMIT_APPLY_PROPERTY, L"change", chassis, property, nullptr);
    };
    EXPECT_EQ(trays(), 0);
    setCount(L"2");
    EXPECT_EQ(trays(), 2);
    EXPECT_EQ(chassis->m_plugins.GetSize(), 2);
    const CEquipment* first = chassis->m_plugins[0];
    setCount(L"1");
    ASSERT_EQ(trays(), 1);
    EXPECT_EQ(chassis->m_plugins[0], first);  // the kept one is reused
    setCount(L"0");
    EXPECT_EQ(trays(), 0);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// The chassis's sub-parts: one more supply of the chosen kind and one more cord per
// supply unit beyond the first (the first come with the supply option and the accessory).
TEST_F(SampleRules, TheChassisSupplyUnitsBringTheirSuppliesAndCords) {
    constexpr int32_t kSupply150 = 0x200050, kSupply400 = 0x200051, kCord = 0x200072;
    CEquipment* chassis = AddValidated(kChassis);
    ASSERT_NE(chassis, nullptr);
    auto subParts = [&] {
        std::vector<std::pair<int32_t, double>> lines;
        for (const CEquipmentPart* line : chassis->m_partLines)
            if (line->m_nSource == 3) lines.emplace_back(line->m_nPartId, line->m_fQuantity);
        return lines;
    };
    using Lines = std::vector<std::pair<int32_t, double>>;
    EXPECT_EQ(subParts(), Lines{});
    EXPECT_EQ(Commit(chassis, 5, L"1"), 1);  // redundant power: two units
    EXPECT_EQ(subParts(), (Lines{{kSupply150, 1.0}, {kCord, 1.0}}));
    EXPECT_EQ(Commit(chassis, 1, L"2"), 1);  // the AC 400 W supply
    EXPECT_EQ(subParts(), (Lines{{kSupply400, 1.0}, {kCord, 1.0}}));
    EXPECT_EQ(Commit(chassis, 5, L"2"), 1);
    EXPECT_EQ(subParts(), Lines{});
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// ---- the configurable router, the user-defined item, the access point's paste,
// ---- the switches' licence and the "Branch starter kit" wizard

constexpr int32_t kConfigRouter = 0x20003F;  // KR-500, PRODFLAG 0x4 | 0x10000
constexpr int32_t kStarterKit = 0x20003E;    // "Branch starter kit", PRODFLAG 0x400
constexpr int32_t kSmallSwitch = 0x200001;   // KS-2024
constexpr int32_t kOutdoorAp = 0x20000B;     // KA-400
constexpr int32_t kUserItem = 9;
constexpr int32_t kPortLicence = 0x2003F8;   // KS-LIC

// A project file's body, inflated.
std::string ProjectBody(const std::string& path) {
    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, CString(path));
    EXPECT_FALSE(reader.HasError()) << reader.GetErrorText().ToUtf8();
    return std::string(reinterpret_cast<const char*>(reader.GetBuffer()), reader.GetSize());
}

// The catalog tree's node of a product, or none.
const CCatalogItem* FindProductNode(const CTypedPtrArray<CCatalogItem>& roots, int32_t productId) {
    std::vector<const CCatalogItem*> pending(roots.begin(), roots.end());
    while (!pending.empty()) {
        const CCatalogItem* at = pending.back();
        pending.pop_back();
        if (at->m_nType == CATALOGITEM_PRODUCT && at->m_nLinkId == productId) return at;
        for (const CCatalogItem* child : at->m_children) pending.push_back(child);
    }
    return nullptr;
}

// The line of an item's own part in the design set's quote lines.
const CLineItem* OwnLine(CSiteDesignSet* set, const CEquipment* item) {
    const CTypedPtrArray<CLineItem>* lines = set->GetLineItems(LINEITEMS_COPIES);
    if (lines == nullptr) return nullptr;
    for (const CLineItem* line : *lines)
        if (line->GetSourceOwner(true) == item) return line;
    return nullptr;
}

// The router's part number is built from its ports and cellular choice, and the
// part with that number becomes its part; the quote line shows it.
TEST_F(SampleRules, TheRouterBuildsItsPartNumberAndTakesThatPart) {
    CEquipment* router = AddValidated(kConfigRouter);
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->m_nPartId, 0x2003F0);  // the model's part: the default configuration's number
    struct Case {
        const wchar_t* ports;     // 1 four, 2 eight
        const wchar_t* cellular;  // 1 on, 2 off
        const char* number;
        int32_t part;
    };
    const Case cases[] = {
        {L"2", L"2", "KR-508", 0x2003F1},
        {L"2", L"1", "KR-508-4G", 0x2003F3},
        {L"1", L"1", "KR-504-4G", 0x2003F2},
        {L"1", L"2", "KR-504", 0x2003F0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Commit(router, 1, c.ports);
        Commit(router, 2, c.cellular);
        EXPECT_FALSE(m_set->BuildPartNumber(router));
        EXPECT_EQ(router->m_strPartNumber.ToUtf8(), c.number);
        EXPECT_EQ(router->m_nPartId, c.part);
        const CPart* part = m_store->GetPart(c.part);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(router->m_strDescription, part->m_strDescription);
        // The four-port router has its ports 5-8 disabled.
        const bool eight = std::wstring(c.ports) == L"2";
        for (uint32_t id = 1; id <= 8; ++id) EXPECT_EQ(router->FindPort(id, true)->m_bEnabled, id <= 4 || eight) << id;
        const CLineItem* line = OwnLine(m_set, router);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->m_strPartNumber.ToUtf8(), c.number);
    }
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// The user-defined item takes its label, size, part, image and ports from its properties.
TEST_F(SampleRules, TheUserDefinedItemFollowsItsProperties) {
    CEquipment* item = AddValidated(kUserItem);
    ASSERT_NE(item, nullptr);
    auto portIds = [&] {
        std::vector<int32_t> ids;
        for (const CPort* port : item->m_ports) ids.push_back(port->m_nPortId);
        return ids;
    };
    EXPECT_EQ(item->m_strBVLabel, L"User-defined item");
    EXPECT_EQ(portIds(), (std::vector<int32_t>{1, 101, 102, 103}));  // four ports in group 1
    EXPECT_NEAR(item->m_fHeight, 1.75 * 0.0254, 1e-9);               // inches
    EXPECT_TRUE(item->m_dwEquipFlags & 0x100000);                    // no part of its own
    EXPECT_TRUE(item->GetPropertyText(20, false).IsEmpty());

    auto commitValue = [&](int32_t id, const wchar_t* value) {
        CProperty* property = item->FindProperty(id);
        ASSERT_NE(property, nullptr) << id;
        property->SetValue(value, false);
        m_set->CommitChange(COMMIT_APPLY_PROPERTY, L"change", item, property, nullptr);
    };
    // Two groups: three ports and two, in SEQUENCE order.
    commitValue(8, L"2");
    commitValue(38, L"3");
    commitValue(39, L"2");
    EXPECT_EQ(portIds(), (std::vector<int32_t>{1, 101, 102, 2, 201}));
    commitValue(10, L"Fibre");
    EXPECT_EQ(item->FindPort(201, true)->m_strLabel, L"Fibre");
    EXPECT_EQ(item->FindPort(1, true)->m_strLabel, L"Port");
    // A typed count beyond what the ids keep apart is clamped.
    commitValue(38, L"5000");
    EXPECT_EQ(item->m_ports.GetSize(), 102);

    commitValue(38, L"2");
    // In centimetres the sizes are converted (1.75 in reads 4.45 cm) and read as centimetres.
    Commit(item, 55, L"2");
    EXPECT_EQ(item->GetPropertyText(3, false), L"4.45");
    EXPECT_NEAR(item->m_fHeight, 0.0445, 1e-9);
    commitValue(3, L"10");
    EXPECT_NEAR(item->m_fHeight, 0.1, 1e-9);
    commitValue(1, L"Media converter");
    EXPECT_EQ(item->m_strSVLabel, L"Media converter");
    // A catalog part by its id.
    Commit(item, 19, L"2");
    commitValue(54, L"2097264");
    EXPECT_EQ(item->m_nPartId, 2097264);
    EXPECT_FALSE(item->m_dwEquipFlags & 0x100000);
    EXPECT_EQ(item->GetPropertyText(20, false), L"KX-RACK");
    EXPECT_EQ(item->GetPropertyText(21, false), m_store->GetPart(2097264)->m_strDescription);
    EXPECT_EQ(item->GetPropertyText(22, false), m_store->GetPart(2097264)->GetManufacturerName());
    // Image 3: flags 0x200, and the item is no longer mounted.
    Commit(item, 58, L"3");
    EXPECT_EQ(item->m_dwImageFlags, 0x200u);
    EXPECT_EQ(item->GetPropertyText(53, true), L"2");
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// A project with a user-defined item and a licensed switch: ports, parts and part
// lines come back on reopen, and saving it again writes the same body.
TEST_F(SampleRules, AUserDefinedItemSurvivesTheProjectFile) {
    CEquipment* item = AddValidated(kUserItem);
    CEquipment* licensed = AddValidated(kSmallSwitch);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(licensed, nullptr);
    auto change = [&](CEquipment* target, int32_t id, const wchar_t* value, bool byCode) {
        CProperty* property = target->FindProperty(id);
        ASSERT_NE(property, nullptr) << id;
        property->SetValue(value, byCode);
        m_set->CommitChange(COMMIT_APPLY_PROPERTY, L"change", target, property, nullptr);
    };
    for (const auto& [id, value] : std::vector<std::pair<int32_t, const wchar_t*>>{
             {8, L"2"}, {38, L"3"}, {39, L"2"}, {10, L"Fibre"}, {19, L"2"}, {54, L"2097264"}})
        change(item, id, value, id == 19);  // the list by its code, the others by value
    change(licensed, 8, L"12", false);
    struct Seen {
        std::vector<std::pair<int32_t, std::string>> ports;
        int32_t part;
        std::vector<std::tuple<int32_t, double, double, int32_t>> lines;
        bool operator==(const Seen&) const = default;
    };
    auto seen = [](const CEquipment& it) {
        Seen s{{}, it.m_nPartId, {}};
        for (const CPort* port : it.m_ports) s.ports.emplace_back(port->m_nPortId, port->m_strLabel.ToUtf8());
        for (const CEquipmentPart* line : it.m_partLines)
            s.lines.emplace_back(line->m_nPartId, line->m_fQuantity, line->m_fUomQuantity, line->m_nSource);
        return s;
    };
    const Seen before = seen(*item), beforeSwitch = seen(*licensed);
    EXPECT_EQ(before.ports.size(), 5u);
    EXPECT_EQ(before.part, 2097264);
    ASSERT_FALSE(before.lines.empty());
    EXPECT_EQ(before.lines[0], (std::tuple<int32_t, double, double, int32_t>{2097264, 1.0, 0.0, 1}));
    EXPECT_EQ(std::count(beforeSwitch.lines.begin(), beforeSwitch.lines.end(),
                         std::tuple<int32_t, double, double, int32_t>{kPortLicence, 1.0, 12.0, 3}),
              1);
    const int32_t id = item->m_nEquipmentId, switchId = licensed->m_nEquipmentId;

    const std::string first = m_dir.File("user-item.qzf"), second = m_dir.File("user-item-2.qzf");
    ASSERT_TRUE(m_doc->SaveToFile(CString(first)));
    ASSERT_TRUE(m_doc->OpenFile(CString(first)));
    EXPECT_EQ(m_boxes.Count(), 0u);
    m_set = m_doc->m_sites[0]->m_pDesignSet;
    const CEquipment* reopened = m_set->FindEquipmentById(id, false);
    const CEquipment* reopenedSwitch = m_set->FindEquipmentById(switchId, false);
    ASSERT_NE(reopened, nullptr);
    ASSERT_NE(reopenedSwitch, nullptr);
    EXPECT_EQ(seen(*reopened), before);
    EXPECT_EQ(seen(*reopenedSwitch), beforeSwitch);
    ASSERT_TRUE(m_doc->SaveToFile(CString(second)));
    EXPECT_EQ(ProjectBody(second), ProjectBody(first));
}

// The access point's catalog node pastes its mounting parts: the wall kit through
// the "Mounting" list, then of the alternatives the rack kit (nothing carries it)
// and the ceiling kit, placed as the model's accessory.
TEST_F(SampleRules, TheAccessPointsNodePastesItsMountingParts) {
    const CCatalogItem* node = FindProductNode(m_store->m_catalogRoots, kOutdoorAp);
    ASSERT_NE(node, nullptr);
    ASSERT_GE(node->m_strConfig.Find(L"#OPO)$)"), 0);

    CEquipment* plain = AddValidated(kOutdoorAp);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetPropertyText(6, true), L"1");

    CEquipment* item = m_set->AddEquipmentByProduct(kOutdoorAp, 1, nullptr, 0, 0, 0, 0, 0, node->m_strConfig);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetPropertyText(6, true), L"2");  // the wall kit
    std::map<int32_t, int32_t> accessories;
    for (const CProductAddon* entry : item->m_accessories) accessories[entry->m_nPartId] = entry->m_nQuantity;
    EXPECT_EQ(accessories[2097267], 2);  // the ceiling kit
    EXPECT_EQ(accessories.count(2097264), 0u);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// The switches' port licence: one licence line whose unit quantity is the licensed ports.
TEST_F(SampleRules, TheSwitchesLicenceFollowsTheLicensedPorts) {
    for (int32_t product : {kSmallSwitch, kLargeSwitch}) {
        SCOPED_TRACE(product);
        CEquipment* item = AddValidated(product);
        ASSERT_NE(item, nullptr);
        auto licence = [&]() -> const CEquipmentPart* {
            for (const CEquipmentPart* line : item->m_partLines)
                if (line->m_nPartId == kPortLicence) return line;
            return nullptr;
        };
        EXPECT_EQ(licence(), nullptr);  // none licensed by default
        CProperty* ports = item->FindProperty(8);
        ASSERT_NE(ports, nullptr);
        ports->SetValue(L"12", false);
        m_set->CommitChange(COMMIT_APPLY_PROPERTY, L"change", item, ports, nullptr);
        const CEquipmentPart* line = licence();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->m_nSource, 3);
        EXPECT_EQ(line->m_fQuantity, 1.0);
        EXPECT_EQ(line->m_fUomQuantity, 12.0);
        // The quote shows it as a sub-line of the switch.
        const CLineItem* own = OwnLine(m_set, item);
        ASSERT_NE(own, nullptr);
        int licences = 0;
        for (const CLineItem* sub : own->m_subLines)
            if (sub->m_strPartNumber == L"KS-LIC") {
                ++licences;
                EXPECT_EQ(sub->GetColumnText(7, 840, 0, 0), L"1");
            }
        EXPECT_EQ(licences, 1);
        ports->SetValue(L"0", false);
        m_set->CommitChange(COMMIT_APPLY_PROPERTY, L"change", item, ports, nullptr);
        EXPECT_EQ(licence(), nullptr);
    }
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// The KS-2048's uplinks read "Uplink" 49-52 and are disabled by its "Uplink ports" list.
TEST_F(SampleRules, TheLargeSwitchRelabelsAndDisablesItsUplinks) {
    CEquipment* large = AddValidated(kLargeSwitch);
    ASSERT_NE(large, nullptr);
    for (int32_t id = 49; id <= 52; ++id) {
        const CPort* uplink = large->FindPort(uint32_t(id), true);
        ASSERT_NE(uplink, nullptr) << id;
        EXPECT_EQ(uplink->m_strLabel, L"Uplink") << id;
        EXPECT_EQ(uplink->m_nPortNum, id) << id;
        EXPECT_TRUE(uplink->m_bEnabled) << id;
    }
    EXPECT_EQ(large->FindPort(1, true)->m_strLabel, L"Gi1/1");
    EXPECT_EQ(Commit(large, 7, L"2"), 1);
    for (int32_t id = 49; id <= 52; ++id) EXPECT_FALSE(large->FindPort(uint32_t(id), true)->m_bEnabled) << id;
    EXPECT_TRUE(large->FindPort(48, true)->m_bEnabled);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// The starter kit, applied on a temporary item with the view attached, adds a
// router and two switches in a grid, connects each switch to the router, turns
// the router's redundant power on by its tag and adds a drawing text.
TEST_F(SampleRules, TheStarterKitAddsConnectsAndTagsItsItems) {
    CSiteDesignView view;
    view.m_pDesignSet = m_set;
    view.m_ptOrigin = CPoint(1000, 2000);
    CSite* site = m_doc->m_sites[0];
    CSiteDesignView* saved = site->m_pDesignView;
    site->m_pDesignView = &view;
    CProduct* wizard = m_store->GetProduct(kStarterKit, 1);
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->m_dwProdFlag & PRODFLAG_WIZARD);
    // Its tree node is offered among the wizards, not in the browsed tree.
    const CCatalogItem* node = FindProductNode(m_store->m_catalogRoots, kStarterKit);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->IsShown(CATALOGMODE_WIZARD, CString(), false, true));
    EXPECT_FALSE(node->IsShown(CATALOGMODE_BROWSE, CString(), false, false));
    {
        CEquipment temporary(m_set, wizard, 999, nullptr);
        m_set->ValidateEquipment(&temporary, nullptr, VALIDATE_NEW_ITEM);  // without 0x40000 nothing is added
        EXPECT_EQ(m_set->m_equipment.GetSize(), 0);
        m_set->ValidateEquipment(&temporary, nullptr, 0x50000);
    }
    site->m_pDesignView = saved;
    ASSERT_EQ(m_set->m_equipment.GetSize(), 3);
    CEquipment* router = m_set->m_equipment[0];
    EXPECT_EQ(router->m_nProductId, kRouter);
    EXPECT_EQ(router->m_rcBlockView.TopLeft(), CPoint(1100, 2100));
    CEquipment* switches[2] = {m_set->m_equipment[1], m_set->m_equipment[2]};
    EXPECT_EQ(switches[0]->m_nProductId, kSmallSwitch);
    EXPECT_EQ(switches[1]->m_nProductId, kSmallSwitch);
    EXPECT_EQ(switches[0]->m_rcBlockView.left, router->m_rcBlockView.right + 40);  // from where the router ended
    // Each switch is connected to the router, over the copper signal.
    ASSERT_EQ(m_set->m_connections.m_stored.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        const CConnection* link = m_set->m_connections.m_stored[i];
        const bool forward = link->m_pItemA == switches[i];
        EXPECT_EQ(forward ? link->m_pItemB : link->m_pItemA, router) << i;
        EXPECT_EQ(forward ? link->m_pItemA : link->m_pItemB, switches[i]) << i;
        EXPECT_TRUE(link->m_pPortA->m_bConnected) << i;
        EXPECT_TRUE(link->m_pPortB->m_bConnected) << i;
        EXPECT_EQ(link->m_fLength, 3);
        // The check's result is taken over: a generic cable, and each end's traffic in use.
        EXPECT_TRUE(link->m_dwFlags & 0x20u) << i;
        EXPECT_EQ(link->m_nCableId, 0) << i;
        EXPECT_EQ(link->m_pPortA->m_nActiveId, 1) << i;
        EXPECT_EQ(link->m_pPortB->m_nActiveId, 1) << i;
    }
    // The later rule found the router by its tag; the tags are empty after the run.
    EXPECT_EQ(router->GetPropertyText(5, false), L"TRUE");
    EXPECT_EQ(switches[0]->GetPropertyText(5, false), L"FALSE");
    for (const CEquipment* x : m_set->m_equipment) EXPECT_TRUE(x->m_strSerialNum.IsEmpty());
    ASSERT_EQ(m_set->m_drawItems.GetSize(), 1);
    EXPECT_EQ(m_set->m_drawItems[0]->m_strLabel, L"Branch office");
    EXPECT_EQ(m_set->m_drawItems[0]->m_fLocX2 - m_set->m_drawItems[0]->m_fLocX1, 160);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// A connected port of the user-defined item that a lower count takes away leaves
// its connection without that end; the validation removes it and the project saves.
TEST_F(SampleRules, AUserDefinedPortTakenAwayTakesItsConnection) {
    CEquipment* item = AddValidated(kUserItem);
    CEquipment* other = AddValidated(kSmallSwitch);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(item->FindPort(103, true), nullptr);
    CConnection* link = Connect(item, 103, other, 1, 5);
    ASSERT_NE(link, nullptr);
    CProperty* count = item->FindProperty(38);
    ASSERT_NE(count, nullptr);
    count->SetValue(L"2", false);
    m_set->CommitChange(COMMIT_APPLY_PROPERTY, L"change", item, count, nullptr);
    EXPECT_EQ(item->FindPort(103, true), nullptr);
    EXPECT_TRUE(m_set->m_connections.IsEmpty());
    EXPECT_FALSE(other->FindPort(1, true)->m_bConnected);
    ASSERT_TRUE(m_doc->SaveToFile(CString(m_dir.File("lowered.qzf"))));
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// A switch added with its defaults reads its default options' texts, so its power
// rule finds the AC 150 W supply and the design checks report no shortage.
TEST_F(SampleRules, ANewSwitchReadsItsDefaultsAndHasPower) {
    CEquipment* ks = AddValidated(kSmallSwitch);
    ASSERT_NE(ks, nullptr);
    EXPECT_EQ(ks->GetPropertyText(1, false), L"AC 150 W");
    EXPECT_EQ(ks->GetPropertyText(5, false), L"FALSE");
    EXPECT_EQ(ks->GetPropertyText(7, false), L"Enabled");
    m_set->CommitChange(COMMIT_DESIGN_CHECKS, L"checks", nullptr, nullptr, nullptr);
    for (const CErrorMsg* issue : m_set->m_issues) ADD_FAILURE() << issue->m_strMessage.ToUtf8();
    EXPECT_EQ(m_boxes.Count(), 0u);
}
