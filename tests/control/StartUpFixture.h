/*
 * Gives each test a temporary data root and starts controls against it. SetUp aims the settings at
 * that root, a test then writes an initialization file and calls Load, and m_ctrls keeps the
 * controls alive until the test or TearDown clears them. The two Expect helpers compare a
 * control's object pointers with a finished or an empty start-up. The templated fixture adds one
 * web server per suite and a guard on the proxy environment for each test.
 */
#pragma once
// A data root of the test's own for control start-ups: init/, an empty cache,
// and controls made from a property bag, destroyed at the end of the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "control/HalcyrinApp.h"
#include "control/HalcyrinCtrl.h"
#include "platform/base/Settings.h"
#include "platform/ui/AfxDialog.h"
#include "support/NetTestServers.h"
#include "support/Support.h"

namespace startup {

inline const std::string kSample = HALCYRIN_SAMPLE_DATA;

// An initialization file: the header of a tagged file of the type, the body
// uncompressed.
inline std::string InitFile(const std::string& body, int type = 6) {
    // The body is inserted as it stands, without escaping, so it must already consist of whole
    // tagged elements.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QUORVEL_FILE_EX>\n<FILE_TYPE>" + std::to_string(type) +
           "</FILE_TYPE>\n<FILE_VERSION>0</FILE_VERSION>\n"
           "<FILE_DATE>2026-11-02:09:00:00</FILE_DATE>\n<APPLICATION>0</APPLICATION>\n<APP_VERSION>328283</APP_VERSION>\n"
           "<USER_ORG>1</USER_ORG>\n<USER>0</USER>\n" + body + "</QUORVEL_FILE_EX>\n";
}

class StartUpFixture : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        std::filesystem::create_directories(m_root.File("init"));
        std::filesystem::create_directories(m_root.File("cache/misc"));
        SetSettingOverride(L"DATA_ROOT", CString(m_root.Path()));
        SetSettingOverride(L"INIT_URL", CString("file://" + m_root.File("init")));
        // This only names the global directory in a setting; a test that needs files there must
        // create it.
        SetSettingOverride(L"GLOBAL_DATA_URL", CString("file://" + m_root.File("global")));
    }
    void TearDown() override {
        m_ctrls.clear();
        ClearDialogDrivers();
        ClearSettingOverrides();
        AppFixture::TearDown();
    }
    // halcyrin7.sec with the cache below the test's root, then the body.
    void WriteInit(const std::string& body, int type = 6) {
        // Client id 7 is part of the file name, so this file serves Load(7) and no other id.
        m_root.Write("init/halcyrin7.sec", InitFile("<CACHEURL>file://" + m_root.File("cache") + "</CACHEURL>\n" + body, type));
    }
    CHalcyrinCtrl& Load(int32_t clientId, int32_t options = 0) {
        m_ctrls.push_back(std::make_unique<CHalcyrinCtrl>());
        CMemoryPropertyBag bag;
        bag.SetLong(L"ClientID", clientId);
        bag.SetLong(L"Options", options);
        m_ctrls.back()->LoadFromBag(&bag);
        // The reference stays good when later loads grow the vector, since the vector moves the
        // unique_ptrs and not the controls. It ends when m_ctrls is cleared or popped.
        return *m_ctrls.back();
    }
    void ExpectSixObjects(const CHalcyrinCtrl& ctrl) {
        EXPECT_TRUE(ctrl.m_bStartupComplete);
        EXPECT_NE(ctrl.m_pSupport, nullptr);
        EXPECT_NE(ctrl.m_pDeployment, nullptr);
        EXPECT_NE(ctrl.m_pUser, nullptr);
        EXPECT_NE(ctrl.m_pProductSpecSet, nullptr);
        EXPECT_NE(ctrl.m_pPriceCostCache, nullptr);
        EXPECT_NE(ctrl.m_pDoc, nullptr);
        // theApp follows the current control, so these hold only while ctrl is the current one.
        EXPECT_EQ(theApp.m_pSupport, ctrl.m_pSupport);
        EXPECT_EQ(theApp.m_pDeployment, ctrl.m_pDeployment);
        EXPECT_EQ(theApp.m_pUser, ctrl.m_pUser);
        EXPECT_EQ(theApp.m_pProductSpecSet, ctrl.m_pProductSpecSet);
        EXPECT_EQ(theApp.m_pPriceCostCache, ctrl.m_pPriceCostCache);
        EXPECT_EQ(theApp.m_pDoc, ctrl.m_pDoc);
    }
    void ExpectNoObjects(const CHalcyrinCtrl& ctrl) {
        EXPECT_FALSE(ctrl.m_bStartupComplete);
        EXPECT_EQ(ctrl.m_pSupport, nullptr);
        EXPECT_EQ(ctrl.m_pProductSpecSet, nullptr);
        EXPECT_EQ(ctrl.m_pPriceCostCache, nullptr);
        EXPECT_EQ(ctrl.m_pDoc, nullptr);
    }

    testsupport::TempDir m_root;
    std::vector<std::unique_ptr<CHalcyrinCtrl>> m_ctrls;
};

// The same over a loopback nginx of the suite's own, which Suite::Fill(server)
// stocks once; proxies are cleared for each test.
template <class Suite>
class ServedStartUpFixture : public StartUpFixture {
protected:
    static void SetUpTestSuite() {
        s_nginx = new testsupport::NginxServer();
        Suite::Fill(*s_nginx);
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        s_nginx = nullptr;
    }
    void SetUp() override {
        StartUpFixture::SetUp();
        // A fatal failure here skips the test body, but TearDown still runs; resetting the empty
        // m_env is harmless then.
        ASSERT_TRUE(s_nginx->Ok()) << s_nginx->Error();
        m_env = std::make_unique<testsupport::ProxyEnvGuard>();
    }
    void TearDown() override {
        // The controls end before the proxy guard does, so the base's own clear finds the list
        // empty.
        m_ctrls.clear();
        m_env.reset();
        StartUpFixture::TearDown();
    }

    // Each Suite instantiates its own pointer, so two suites never share a server.
    inline static testsupport::NginxServer* s_nginx = nullptr;
    std::unique_ptr<testsupport::ProxyEnvGuard> m_env;
};

}  // namespace startup
