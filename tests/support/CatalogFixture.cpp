/*
 * Fills a catalog store from fixture files and puts it in place as the application's store for the
 * length of a test. Part and product files are read record by record into objects that the store's
 * lists take over, and products are then completed so that lookups find them. The physical layer
 * has to be marked as loaded before the catalog is read.
 */
#include "support/CatalogFixture.h"

#include "../catalog/ProductFileUtil.h"
#include "catalog/Part.h"
#include "catalog/ProductListing.h"
#include "foundation/FileXML.h"

namespace testsupport {

bool LoadPartBlock(CProductSpecSet& store, const std::string& path) {
    CFileXML parts(FXF_READ | FXF_SHARE_READ | FXF_QUIET, FILE_TYPE_PART_BLOCK, CString(path));
    const bool ok = parts.CheckFileType(FILE_TYPE_PART_BLOCK, false, true);
    // EXPECT records the failure and lets the reading go on; the caller learns of it from the
    // return value.
    EXPECT_TRUE(ok) << path << parts.GetErrorText().ToUtf8();
    while (parts.NextTag()) {
        if (!parts.IsTag("PART")) continue;
        auto* part = new CPart;
        part->Read(parts);
        store.m_parts.Add(part);
    }
    return ok;
}

bool LoadProductFile(CProductSpecSet& store, const std::string& path) {
    CFileXML file(FXF_READ | FXF_SHARE_READ | FXF_QUIET, FILE_TYPE_PRODUCT, CString(path));
    const bool ok = file.CheckFileType(FILE_TYPE_PRODUCT, false, true);
    EXPECT_TRUE(ok) << path << file.GetErrorText().ToUtf8();
    productfile::ProductBlocks blocks;
    productfile::ReadProductBlocks(file, blocks);
    // DetachAll takes the products out of blocks, which ends with this function, so that the store
    // can keep them.
    for (CProduct* product : blocks.products.DetachAll()) {
        store.m_products.Add(product);
        store.CompleteProduct(product);
    }
    return ok;
}

void LoadFixtureCatalog(CProductSpecSet& store, const FixtureCatalog& catalog) {
    const std::string root = TestDataPath(catalog.folder) + "/";
    LoadPartBlock(store, root + "part/" + catalog.partFile);
    for (int32_t id : catalog.productIds) LoadProductFile(store, root + "prod/prod" + std::to_string(id) + "_1.mod");
}

void CatalogFixture::SetUp() {
    AppFixture::SetUp();
    SetClientId(1);  // the fixture products are of manufacturer 1
    m_store = std::make_unique<CProductSpecSet>();
    theApp.m_pProductSpecSet = m_store.get();
    SkipPhysicalLayer(*m_store);
    LoadFixtureCatalog(*m_store, m_catalog);
}

void CatalogFixture::TearDown() {
    // The application's pointer is cleared here, while m_store itself lives until the fixture
    // object is destroyed.
    theApp.m_pProductSpecSet = nullptr;
    AppFixture::TearDown();
}

void ListStoreProducts(CProductSpecSet& store) {
    for (CProduct* product : store.m_products) {
        auto* entry = new CProductListing;
        entry->m_nProductId = product->m_nProductId;
        entry->m_nModelVer = product->m_nModelVer;
        store.m_listing.Add(entry);
    }
}

}  // namespace testsupport
