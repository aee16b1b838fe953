// The sample data server of data/sample: every file is reached through file://
// as the control reaches it, is of the type its place names, loads through the
// real loaders without a box, and the files agree with each other.

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "catalog/Cable.h"
#include "catalog/CatalogItem.h"
#include "catalog/Connector.h"
#include "catalog/LookUpTable.h"
#include "catalog/Part.h"
#include "catalog/Product.h"
#include "catalog/ProductListing.h"
#include "catalog/ProductPortType.h"
#include "catalog/Signal.h"
#include "catalog/SystemPropertyId.h"
#include "control/HalcyrinCtrl.h"
#include "foundation/FileXML.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/VoklaDoc.h"
#include "rules/Consumable.h"
#include "StoreTestUtil.h"

using storetest::StoreFixture;
using testsupport::MessageBoxRecorder;

namespace {

const std::string kSample = HALCYRIN_SAMPLE_DATA;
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
        while (file.NextTag()) {
            CString value;
            for (const char* tag : {"ORGNAME", "PRODNAME", "CACHEURL", "DEPLOYURL"})
                if (file.ExchangeString(tag, value)) fields[tag] = value;
        }
        EXPECT_EQ(fields["PRODNAME"].ToUtf8(), "Halcyrin");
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

    // What the start-up loader reads: listing, meta rules, design rules,
    // connectors and product types.
    void LoadStartUpFiles() {
        ReadRecords(false, L"misc/prdlsthcy_1.mod", FILE_TYPE_LISTING, "LISTINGITEM", [&](CFileXML& file) {
            auto* entry = new CProductListing();
            entry->Read(file);
            m_store->m_listing.Add(entry);
        });
        int metaRules = 0;
        ReadRecords(false, L"misc/meta_1.mod", FILE_TYPE_META_RULES, "METARULE", [&](CFileXML&) { ++metaRules; });
        EXPECT_EQ(metaRules, 0);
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
        ReadRecords(false, L"misc/prodlist_1.mod", FILE_TYPE_LISTING, "CATALOGITEM",
                    [&](CFileXML& file) { m_store->m_catalogRoots.Add(new CCatalogItem(&file)); });
        for (CCatalogItem* root : m_store->m_catalogRoots) root->ApplyListing(m_store->m_listing);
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
        EXPECT_TRUE(id >= 0x200001 && id <= 0x20003F) << id;
        EXPECT_EQ(entry->m_nModelVer, 1);
        CProduct* product = m_store->GetProduct(entry->m_nProductId, 0);
        ASSERT_NE(product, nullptr) << id;
        EXPECT_NE(product->FindProperty(SYSPROP_STATUS), nullptr) << id;
        EXPECT_FALSE(product->m_strPartNumber.IsEmpty()) << id;
        partIds.insert(product->m_nPartId);
        for (const CProductAddon* addon : product->m_accessories) {
            EXPECT_FALSE(addon->m_strLabel.IsEmpty()) << id;
            EXPECT_NE(addon->m_strLabel.ToUtf8(), "Unknown Part") << id;
            partIds.insert(addon->m_nPartId);
        }
        for (const CProductAddon* addon : product->m_spares) partIds.insert(addon->m_nPartId);
        for (const CProperty* property : product->m_properties)
            for (const CPropertyOption* option : property->m_options)
                if (option->m_nPartId) partIds.insert(option->m_nPartId);
        EXPECT_FALSE(product->m_ports.IsEmpty()) << id;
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
    for (int32_t cableId : {0x200401, 0x200402, 0x200801, 0x200802}) {
        const CCable* cable = m_store->GetCable(cableId);
        ASSERT_NE(cable, nullptr) << cableId;
        partIds.insert(cable->m_nPartId);
        EXPECT_NE(m_store->FindConnector(cable->m_nConnIdA), nullptr);
    }
    for (int32_t id : partIds) EXPECT_TRUE(indexed.count(id)) << "part " << id << " is not in the index";

    // The tree links name listed products, and its ids follow the plan.
    std::vector<const CCatalogItem*> pending(m_store->m_catalogRoots.begin(), m_store->m_catalogRoots.end());
    ASSERT_EQ(pending.size(), 4u);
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

// The sample project opens over the sample catalog as a user opens it: no box,
// its one site current, and its items bound to the sample's products.
TEST_F(SampleDataTest, TheSampleProjectOpensOverTheSampleCatalog) {
    MessageBoxRecorder boxes;
    LoadStartUpFiles();
    CHalcyrinCtrl ctrl;
    theApp.m_pCurrentCtrl = &ctrl;
    auto doc = std::make_unique<CVoklaDoc>();
    theApp.m_pDoc = doc.get();

    // The reader opens its file exclusively: a copy of its own, as other test processes may read the sample.
    testsupport::TempDir dir;
    EXPECT_TRUE(doc->OpenFile(CString(dir.CopyIn(kSample + "/projects/sample.qzf"))));
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_NE(doc->m_pSystem, nullptr);
    EXPECT_EQ(doc->m_pSystem->m_strName, L"Sample project");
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

    doc.reset();
    theApp.m_pDoc = nullptr;
    theApp.m_pCurrentCtrl = nullptr;
}

}  // namespace
