#pragma once
// A control started over data/sample as a container starts it (client 1, the
// sample's first price list, dollars), with a copy of the sample project open.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/HalcyrinApp.h"
#include "control/HalcyrinCtrl.h"
#include "platform/base/Settings.h"
#include "project/VoklaDoc.h"
#include "support/Support.h"

namespace testsupport {

class SampleControlFixture : public AppFixture {
protected:
    static inline const std::string kSample = HALCYRIN_SAMPLE_DATA;
    static constexpr int32_t kSampleList = 2097153;

    void SetUp() override {
        AppFixture::SetUp();
        SetSettingOverride(L"DATA_ROOT", CString(kSample));
        SetSettingOverride(L"INIT_URL", CString("file://" + kSample + "/init"));
        SetSettingOverride(L"GLOBAL_DATA_URL", CString("file://" + kSample + "/global"));
        m_ctrl = std::make_unique<CHalcyrinCtrl>();
        CMemoryPropertyBag bag;
        bag.SetLong(L"ClientID", 1);
        bag.SetLong(L"PriceList", kSampleList);
        bag.SetLong(L"Currency", 840);
        m_ctrl->LoadFromBag(&bag);
        GetHalcyrinApp().FinishLoader();
        m_ctrl->TakeLoaderMessages();
        ASSERT_TRUE(m_ctrl->m_bStartupComplete);
        GetHalcyrinApp().SetCurrentControl(m_ctrl.get());
        // The reader opens its file exclusively: a copy of its own, as other tests read the sample.
        ASSERT_TRUE(m_ctrl->m_pDoc->OpenFile(CString(m_dir.CopyIn(kSample + "/projects/sample.qzf"))));
        ASSERT_NE(m_ctrl->m_pDoc->m_pCurrentDesign, nullptr);
    }
    void TearDown() override {
        m_ctrl.reset();
        ClearSettingOverrides();
        AppFixture::TearDown();
    }

    TempDir m_dir;
    std::unique_ptr<CHalcyrinCtrl> m_ctrl;
};

}  // namespace testsupport
