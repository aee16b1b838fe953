#pragma once
// What the fuzz targets share: an application object set up once as the tests
// set it up (manufacturer 1, boxes answered, a fixed clock
// and GUID source), a catalog store over a fixture folder, and a fresh
// document per input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "control/HalcyrinCtrl.h"
#include "foundation/Deployment.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Settings.h"
#include "platform/base/String.h"
#include "platform/base/Time.h"
#include "project/Site.h"
#include "project/System.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "support/CatalogFixture.h"
#include "support/Support.h"

namespace fuzzsupport {

// The cache address is the folder, which becomes the data root file:// may read.
inline void UseCacheFolder(const std::string& folder) {
    const CString url("file://" + folder);
    size_t i = 0;
    for (; i + 1 < 256 && i < size_t(url.GetLength()); ++i) theApp.m_szCacheUrl[i] = url[int(i)];
    theApp.m_szCacheUrl[i] = 0;
    SetSettingOverride(L"DATA_ROOT", CString(folder));
}

// The text of the last box shown, for a finding's report.
inline std::string& LastBox() {
    static std::string text;
    return text;
}

// The process-wide state every target runs under.
inline void InitApp() {
    testsupport::ResetApp();
    theApp.m_nClientId = 1;  // the fixture products are of manufacturer 1
    // Yes to "continue opening the file anyway?", else the box's default.
    SetMessageBoxHandler([](const MessageBoxRequest& box) {
        LastBox() = box.text.ToUtf8();
        return (box.style & 0xF) == MB_YESNO ? IDYES : DefaultMessageBoxAnswer(box.style);
    });
    SetClock([] { return UtcToTime(2026, 3, 4, 5, 6, 7); });
    theApp.m_internet.OpenSession();  // catalog files come through the download client
    CSystem::SetGuidSource([](CString& text) {
        text = L"0f8fad5b-d9cb-469f-a165-70867728950e";
        return true;
    });
}

// A store holding a fixture catalog; the cache address is the fixture folder,
// laid out as the cache, so a product it lacks fails at once.
inline std::unique_ptr<CProductSpecSet> MakeStore(const testsupport::FixtureCatalog& catalog) {
    auto store = std::make_unique<CProductSpecSet>();
    theApp.m_pProductSpecSet = store.get();
    testsupport::SkipPhysicalLayer(*store);
    testsupport::LoadFixtureCatalog(*store, catalog);
    testsupport::ListStoreProducts(*store);
    UseCacheFolder(testsupport::TestDataPath(catalog.folder));
    return store;
}

// A signed-in user, a deployment, a control and an empty document.
struct Session {
    Session() {
        user.m_dwUnitOptions = 0;
        theApp.m_pUser = &user;
        theApp.m_pDeployment = &deployment;
        theApp.m_pCurrentCtrl = &ctrl;
        doc = std::make_unique<CVoklaDoc>();
        theApp.m_pDoc = doc.get();
    }
    ~Session() {
        doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pCurrentCtrl = nullptr;
        theApp.m_pDeployment = nullptr;
        theApp.m_pUser = nullptr;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CUser user;
    CDeployment deployment;
    CHalcyrinCtrl ctrl;
    std::unique_ptr<CVoklaDoc> doc;
};

// A finding: the text goes to stderr and the process aborts, which both
// libFuzzer and the replay program report.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzzsupport
