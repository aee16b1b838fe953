// A product file through the catalog store: the input is the file the cache
// holds for product 2097201 version 1, loaded and completed by a fresh store
// as a lookup loads it; a product it yields is then placed as an item.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "catalog/Product.h"
#include "platform/ui/AfxWnd.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::string g_productPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::InitApp();
    // A cache folder of this process's own, holding the one file.
    char folder[] = "/tmp/halcyrin-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) fuzzsupport::Fail("no temporary folder");
    const std::string root = folder;
    if (std::system(("mkdir -p '" + root + "/prod' '" + root + "/part'").c_str()) != 0)
        fuzzsupport::Fail("no cache folders");
    g_productPath = root + "/prod/prod2097201_1.mod";
    fuzzsupport::UseCacheFolder(root);
    std::atexit([] { std::remove(g_productPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    testsupport::WriteFileBytes(g_productPath, std::string(reinterpret_cast<const char*>(data), size));
    CProductSpecSet store;
    theApp.m_pProductSpecSet = &store;
    testsupport::SkipPhysicalLayer(store);
    try {
        if (CProduct* product = store.LoadProductFile(L"prod2097201_1.mod", true, 2097201, 1)) {
            fuzzsupport::Session session;
            auto* site = new CSite;
            site->m_nSiteId = 1;
            session.doc->m_sites.Add(site);
            CSiteDesignSet* set = site->m_pDesignSet;
            set->m_equipment.Add(new CEquipment(set, product, 1, nullptr));
        }
    } catch (const CUserException&) {
        // A cancelled load: the boxes answer with their default.
    }
    theApp.m_pProductSpecSet = nullptr;
    return 0;
}
