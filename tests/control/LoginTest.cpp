// The logins of start-up: the dialog itself, and the pairs typed for the cache
// and the deployment server, which go only to their own server.

#include <gtest/gtest.h>

#include "control/LoginDlg.h"
#include "foundation/FileXML.h"
#include "platform/ui/CtrlEdit.h"
#include "platform/ui/UiTest.h"
#include "resources/ShellDialogs.h"
#include "StartUpFixture.h"

using namespace testsupport;

namespace {

// Types the pair into the dialog as a user would, then presses Enter.
DialogDriver TypePair(const CString& user, const CString& password, CString* caption = nullptr) {
    // The lambda copies both texts, because the dialog opens after this function has returned. The
    // caption is held as a pointer, so the caller's string must outlive the driver.
    return [=](CDialog& d) {
        // Read before the typing, as Enter may close the dialog.
        if (caption) *caption = GetWindowTextOf(d.m_hWnd);
        TypeText(user);
        PressKey(VK_TAB);
        TypeText(password);
        PressKey(VK_RETURN);
    };
}

// No text the user was shown, or left in the client, holds the secret.
void ExpectNowhere(const std::string& secret, const std::vector<MessageBoxRequest>& boxes, CHalcyrinCtrl& ctrl) {
    // Three places can carry text to the user: the boxes shown, the control's loader messages and
    // the last Internet error. Taking the messages also empties the control's queue.
    for (const MessageBoxRequest& box : boxes) {
        EXPECT_EQ(box.text.ToUtf8().find(secret), std::string::npos) << box.text.ToUtf8();
        EXPECT_EQ(box.caption.ToUtf8().find(secret), std::string::npos);
    }
    for (const CString& text : ctrl.TakeLoaderMessages()) EXPECT_EQ(text.ToUtf8().find(secret), std::string::npos);
    EXPECT_EQ(theApp.m_internet.GetErrorText().ToUtf8().find(secret), std::string::npos);
}

using LoginDialogTest = startup::StartUpFixture;

TEST_F(LoginDialogTest, CaptionMaskAndTheTwoChecks) {
    MessageBoxRecorder boxes;
    WriteInit("");
    CString caption;
    DWORD passwordStyle = 0;
    // The driver runs inside Load below, so capturing the locals by reference holds.
    SetDialogDriver(IDD_LOGIN, [&](CDialog& d) {
        caption = GetWindowTextOf(d.m_hWnd);
        // The style is stored here and tested after Load, because the edit exists only as long as
        // the dialog.
        passwordStyle = d.GetDlgItem(IDC_LOGIN_PASSWORD)->GetStyle();
        PressKey(VK_RETURN);  // both empty: only the user name is asked for
        // Still modal after Enter: a refused entry shows its box and leaves the dialog open.
        EXPECT_TRUE(d.ContinueModal());
        // Typed without moving the focus, so the refusal must have left it in the user name field.
        TypeText(L"jane");
        PressKey(VK_RETURN);
        EXPECT_TRUE(d.ContinueModal());
        // Escape gives up the login, which is why the start-up ends with no objects.
        PressKey(VK_ESCAPE);
    });
    CHalcyrinCtrl& ctrl = Load(7, OPT_LOGIN_CACHE);
    EXPECT_EQ(caption, L"Halcyrin Login");
    EXPECT_EQ(passwordStyle & ES_PASSWORD, ES_PASSWORD) << "the password shows masked";
    const std::vector<MessageBoxRequest> shown = boxes.Take();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, L"Please enter a user name");
    EXPECT_EQ(shown[1].text, L"Please enter a password");
    ExpectNoObjects(ctrl);
}

TEST_F(LoginDialogTest, SeventyTypedCharactersKeepSixtyThree) {
    MessageBoxRecorder boxes;
    WriteInit("<PRODNAME>Quoter</PRODNAME>\n");
    const CString user(L'u', 70), password(L'p', 70);
    CString caption;
    std::vector<int> shownLengths;
    SetDialogDriver(IDD_LOGIN, [&](CDialog& d) {
        // TypePair builds a driver that is called at once. The edits can still be read after its
        // Enter, since their windows outlast the key press.
        TypePair(user, password, &caption)(d);
        // What the user sees is what is kept: the edits take no more than 63.
        for (int id : {IDC_LOGIN_USER, IDC_LOGIN_PASSWORD})
            shownLengths.push_back(GetWindowTextOf(d.GetDlgItem(id)->m_hWnd).GetLength());
    });
    // Two options bring up two dialogs, and two edits in each give the four lengths expected
    // below.
    CHalcyrinCtrl& ctrl = Load(7, OPT_LOGIN_CACHE | OPT_LOGIN_DEPLOY);
    EXPECT_EQ(caption, L"Quoter Login") << "the product name of the initialization data";
    EXPECT_EQ(shownLengths, (std::vector<int>{63, 63, 63, 63}));
    ExpectSixObjects(ctrl);
    // 63 characters and a terminator fill a 64-element buffer, so the kept text equals the first
    // 63 typed.
    EXPECT_EQ(CString(ctrl.m_initData.szCacheLog), user.Left(63));
    EXPECT_EQ(CString(ctrl.m_initData.szCachePas), password.Left(63)) << "what was typed, not an empty text";
    EXPECT_EQ(CString(theApp.m_szDeployPassword), password.Left(63));
    GetHalcyrinApp().FinishLoader();
    ctrl.TakeLoaderMessages();
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(LoginDialogTest, CancelLeavesNoObjectsAndTheNextLoadAsksAgain) {
    MessageBoxRecorder boxes;
    WriteInit("");
    SetDialogDriver(IDD_LOGIN, [](CDialog&) { PressKey(VK_ESCAPE); });
    // The log is compared as a whole further down, so entries of earlier dialogs have to go.
    ClearModalDialogLog();
    // The control is loaded by hand instead of through Load, because the same control must go
    // through the start-up twice.
    m_ctrls.push_back(std::make_unique<CHalcyrinCtrl>());
    CHalcyrinCtrl& ctrl = *m_ctrls.back();
    CMemoryPropertyBag bag;
    bag.SetLong(L"ClientID", 7);
    bag.SetLong(L"Options", OPT_LOGIN_CACHE);
    ctrl.LoadFromBag(&bag);
    // A cancelled login ends the start-up before a loader is started, and the control stays fit
    // for another load.
    ExpectNoObjects(ctrl);
    EXPECT_EQ(GetHalcyrinApp().m_pLoaderThread, nullptr);

    SetDialogDriver(IDD_LOGIN, TypePair(L"jane", L"s3cret"));
    ctrl.LoadFromBag(&bag);
    // Two entries show that the second load asked again and did not take the cancelled login as
    // settled.
    EXPECT_EQ(GetModalDialogLog(), (std::vector<UINT>{IDD_LOGIN, IDD_LOGIN}));
    ExpectSixObjects(ctrl);
    EXPECT_EQ(CString(ctrl.m_initData.szCacheLog), L"jane");
    GetHalcyrinApp().FinishLoader();
    ctrl.TakeLoaderMessages();
    EXPECT_EQ(boxes.Count(), 0u);
}

// The cache and the deployment server behind basic authentication on two ports.
class LoginServerTest : public startup::ServedStartUpFixture<LoginServerTest> {
public:
    // Nothing is put on the server: the tests judge the log lines, which are written for missing
    // files too.
    static void Fill(const NginxServer&) {}

protected:
    void SetUp() override {
        ServedStartUpFixture::SetUp();
        // Both addresses are in the client's data, so a pair sent to the wrong server would be
        // seen in that server's log.
        m_root.Write("init/halcyrin7.sec", startup::InitFile("<CACHEURL>" + s_nginx->UrlA("auth") + "</CACHEURL>\n<DEPLOYURL>" +
                                                             s_nginx->UrlB("auth") + "</DEPLOYURL>\n"));
    }
    // A start-up with the pair typed, its loader run out, then one price-list fetch.
    CHalcyrinCtrl& StartAndFetch(uint32_t options, const char* user, const char* password) {
        SetDialogDriver(IDD_LOGIN, TypePair(CString(user), CString(password)));
        CHalcyrinCtrl& ctrl = Load(7, int32_t(options));
        // The loader is run out first, so that its requests do not mix with the fetch that
        // follows.
        GetHalcyrinApp().FinishLoader();
        CFileXML prices(FXF_READ | FXF_NO_BUFFER | FXF_QUIET, 0);
        theApp.LoadDeployFile(L"prices/p.mod", prices);
        return ctrl;
    }
};

TEST_F(LoginServerTest, TheCachePairGoesOnlyToTheCache) {
    MessageBoxRecorder boxes;
    const size_t mark = s_nginx->Mark();
    CHalcyrinCtrl& ctrl = StartAndFetch(OPT_LOGIN_CACHE, NginxServer::kUserA, NginxServer::kPasswordA);
    ExpectSixObjects(ctrl);
    // At least two lines: the challenge, then the request with the pair. The last one is still the
    // listing, so no later cache file was asked for.
    const std::vector<AccessLogLine> cache = s_nginx->LinesSince(mark, s_nginx->PortA(), 2);
    ASSERT_GE(cache.size(), 2u) << Describe(cache);
    EXPECT_EQ(cache.back().request.find("GET /auth/misc/prdlsthcy_7.mod "), 0u) << Describe(cache);
    EXPECT_EQ(cache.back().user, NginxServer::kUserA);
    const std::vector<AccessLogLine> deploy = s_nginx->LinesSince(mark, s_nginx->PortB(), 1);
    // A single line, because with no pair for this server the challenge is not answered by a
    // second request.
    ASSERT_EQ(deploy.size(), 1u) << Describe(deploy);
    EXPECT_EQ(deploy[0].user, "");
    EXPECT_EQ(deploy[0].authorization, "") << "no pair of the cache on the deployment server";
    // Taking the boxes here also settles the recorder, which fails a test that leaves one behind.
    ExpectNowhere(NginxServer::kPasswordA, boxes.Take(), ctrl);
}

TEST_F(LoginServerTest, TheDeploymentPairGoesOnlyToTheDeploymentServer) {
    MessageBoxRecorder boxes;
    const size_t mark = s_nginx->Mark();
    CHalcyrinCtrl& ctrl = StartAndFetch(OPT_LOGIN_DEPLOY, NginxServer::kUserB, NginxServer::kPasswordB);
    ExpectSixObjects(ctrl);
    // The mirror image of the cache test: here the deployment server gets the challenge and the
    // repeated request.
    const std::vector<AccessLogLine> deploy = s_nginx->LinesSince(mark, s_nginx->PortB(), 2);
    ASSERT_GE(deploy.size(), 2u) << Describe(deploy);
    EXPECT_EQ(deploy.back().request.find("GET /auth/prices/p.mod "), 0u) << Describe(deploy);
    EXPECT_EQ(deploy.back().user, NginxServer::kUserB);
    const std::vector<AccessLogLine> cache = s_nginx->LinesSince(mark, s_nginx->PortA(), 1);
    ASSERT_GE(cache.size(), 1u);
    // The cache may be asked more than once, so the absence of credentials is checked on every
    // line.
    for (const AccessLogLine& line : cache) EXPECT_EQ(line.authorization, "") << Describe(cache);
    ExpectNowhere(NginxServer::kPasswordB, boxes.Take(), ctrl);
}

}  // namespace
