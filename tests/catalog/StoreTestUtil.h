#pragma once
// A catalog store over a folder laid out as the data servers expect: the
// cache server at <root>/cache, the global data location at <root>/global,
// reached through file:// addresses as the control reaches them.

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>

#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "foundation/FileTypes.h"
#include "foundation/FileXML.h"
#include "rules/MetaDataManager.h"
#include "rules/MetaRule.h"
#include "platform/base/Settings.h"
#include "support/Support.h"

namespace storetest {

inline void CopyText(wchar_t* buffer, size_t capacity, const std::string& text) {
    std::wcsncpy(buffer, CString(text).GetString(), capacity - 1);
    buffer[capacity - 1] = 0;
}

inline std::string StoreFixtureRoot() { return testsupport::TestDataPath("catalog/store"); }

class StoreFixture : public testsupport::AppFixture {
protected:
    // The root holds cache/ and global/; the file:// base is its parent.
    void UseRoot(const std::string& root, const std::string& dataRoot) {
        SetSettingOverride(L"DATA_ROOT", CString(dataRoot));
        CopyText(theApp.m_szCacheUrl, 256, "file://" + root + "/cache");
        SetSettingOverride(L"GLOBAL_DATA_URL", CString("file://" + root + "/global"));
    }
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(theApp.m_internet.OpenSession());
        SetClientId(1);
        UseRoot(StoreFixtureRoot(), testsupport::TestDataPath(""));
        m_store = std::make_unique<CProductSpecSet>();
        theApp.m_pProductSpecSet = m_store.get();
    }
    void TearDown() override {
        theApp.m_pProductSpecSet = nullptr;
        m_store.reset();
        ClearSettingOverride(L"DATA_ROOT");
        ClearSettingOverride(L"GLOBAL_DATA_URL");
        AppFixture::TearDown();
    }

    // The fixture's meta rules (status, text and button rules) as the start-up
    // load keeps them, then the manager's refresh.
    void LoadMetaRules() {
        CFileXML file(FXF_READ | FXF_NO_BUFFER, FILE_TYPE_META_RULES);
        ASSERT_TRUE(theApp.LoadMiscFile(L"meta_1.mod", file));
        ASSERT_TRUE(file.CheckFileType(FILE_TYPE_META_RULES, false, true));
        while (file.NextTag()) {
            if (!file.IsTag("METARULE")) continue;
            auto rule = std::make_unique<CMetaRule>();
            rule->Read(file);
            if (theApp.m_metaDataManager.IsRuleActive(*rule, true)) m_store->m_metaRules.Add(rule.release());
        }
        ASSERT_EQ(m_store->m_metaRules.GetSize(), 6);
        theApp.m_metaDataManager.Refresh();
    }

    std::unique_ptr<CProductSpecSet> m_store;
};

}  // namespace storetest

#include <filesystem>

#include "support/NetTestServers.h"

namespace storetest {

// Puts every file of the fixture tree under prefix/ of the server's root.
inline void PutTree(const testsupport::NginxServer& server, const std::string& root, const std::string& prefix) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        server.Put(prefix + "/" + relative, testsupport::ReadFileBytes(entry.path().string()));
    }
}

// The paths of the GET requests of a log, in order.
inline std::vector<std::string> RequestPaths(const std::vector<testsupport::AccessLogLine>& lines) {
    std::vector<std::string> paths;
    for (const auto& line : lines) {
        const size_t start = line.request.find(' ');
        const size_t end = line.request.rfind(' ');
        paths.push_back(start != std::string::npos && end > start ? line.request.substr(start + 1, end - start - 1)
                                                                   : line.request);
    }
    return paths;
}

}  // namespace storetest
