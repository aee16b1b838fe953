// The small parts of the control shell: the property page, the string table's
// names and the add-in records.

#include <gtest/gtest.h>

#include "control/HalcyrinPropPage.h"
#include "control/PluginSupport.h"
#include "foundation/Deployment.h"
#include "platform/base/Resource.h"
#include "platform/ui/UiTest.h"
#include "resources/ShellDialogs.h"
#include "support/Support.h"

namespace {

// If no text is loaded for the id, the zeroed buffer makes the result an empty string. The size
// passed counts the terminator, so at most 127 characters come back.
CString String(unsigned id) {
    wchar_t text[128] = {};
    LoadString(nullptr, id, text, 128);
    return text;
}

TEST(PropertyPageTest, AChildPageWithItsCaptionAndText) {
    EXPECT_EQ(String(IDS_HALCYRIN), L"Halcyrin Control");
    EXPECT_EQ(String(IDS_HALCYRIN_PPG), L"Halcyrin Property Page");

    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), L"Properties", WS_OVERLAPPED, 0, 0, 600, 300, nullptr, nullptr));
    // The page comes from its runtime class rather than from new, which is why the result is a
    // CObject and needs the dynamic_cast below.
    std::unique_ptr<CObject> made(RUNTIME_CLASS(CHalcyrinPropPage)->CreateObject());
    auto* page = dynamic_cast<CHalcyrinPropPage*>(made.get());
    ASSERT_NE(page, nullptr) << "made by its class object";
    EXPECT_EQ(page->GetPageCaption(), L"General");
    ASSERT_TRUE(page->CreatePage(&frame));
    EXPECT_EQ(page->GetStyle() & WS_CHILD, WS_CHILD);
    EXPECT_EQ(::GetParent(page->m_hWnd), frame.m_hWnd);
    EXPECT_NE(FindWindowByText(page->m_hWnd,
                               L"TODO: Place controls to manipulate properties of Halcyrin Control on this dialog."),
              nullptr);
    EXPECT_TRUE(page->UpdateData(TRUE)) << "nothing to exchange";
    // Deletes the page while its parent window still exists; page points to freed memory from here
    // on.
    made.reset();
    frame.DestroyWindow();
}

TEST(PluginSupportTest, ThreeCommandRangesAddressTheSameFifty) {
    struct Case { int id; int index; };
    // Each range holds fifty ids and the index is the offset in its range: 43722 - 43700 = 22 and
    // 43799 - 43750 = 49. The ids 43699 and 43850 lie just outside the ranges and give -1.
    const Case cases[] = {{43700, 0}, {43750, 0}, {43800, 0}, {43749, 49}, {43799, 49}, {43849, 49},
                          {43722, 22}, {43699, -1}, {43850, -1}, {0, -1}};
    for (const Case& c : cases) EXPECT_EQ(CPluginSupport::PluginIndexFromCommand(c.id), c.index) << c.id;
}

TEST(PluginSupportTest, AnAddInIsNotRunYetAndTheDeploymentOwnsItsPoints) {
    testsupport::MessageBoxRecorder boxes;
    CDeployment deployment;
    // The array keeps this very pointer, so point stays usable after Add and must not be deleted
    // here.
    auto* point = new CPluginPoint();
    point->m_strLabel = L"Site survey";
    point->m_strFile = L"https://addins.example/survey.so";
    point->m_nMode = 3;
    EXPECT_EQ(deployment.m_plugins.Add(point), 0);
    deployment.m_plugins.Add(new CPluginPoint());
    EXPECT_EQ(deployment.m_plugins.GetSize(), 2);
    CPluginSupport host;
    EXPECT_FALSE(host.InvokePlugin(*deployment.m_plugins.GetAt(0)));
    EXPECT_EQ(point->m_dwFlags & PLUGIN_FETCHED, 0u) << "nothing fetched";
    EXPECT_EQ(boxes.Count(), 0u);
    // The points go with the deployment (the leak check sees a missed one).
}

}  // namespace
