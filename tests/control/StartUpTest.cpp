/*
 * Starts controls from property bags and checks what they load, what they publish in theApp and
 * how they report failures. Most tests write an initialization file, call Load, then call
 * FinishLoader before they look at loaded data, because the listing and rule files are read by a
 * loader that Load only starts. Failures of the initialization step show a message box at once;
 * the loader's failures queue on the control until TakeLoaderMessages. theApp is shared by the
 * tests and mirrors the current control. Colour parsing, modal runs and key routing are tested
 * beside this.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "catalog/Addon.h"
#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "control/HalcyrinCtrl.h"
#include "foundation/CurrentControl.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "foundation/Support.h"
#include "platform/base/Settings.h"
#include "platform/ui/AfxDialog.h"
#include "platform/ui/AfxWnd.h"
#include "support/Support.h"
#include "StartUpFixture.h"

namespace {

using startup::InitFile;
using startup::kSample;
using StartUpTest = startup::StartUpFixture;

TEST(ColorTextTest, ReadsSixHexDigitsAfterAnOptionalNumberSign) {
    struct Case { const wchar_t* text; COLORREF expected; };
    // The text runs red, green, blue, while a COLORREF has red in its low byte, so FF0000 gives
    // 0x0000FF. #FF000 is six characters long and is read whole: its pairs 0F, F0 and 00 give
    // 0x00F00F. The empty text and those of 5 and 9 characters give the fallback.
    const Case cases[] = {
        {L"#FF0000", 0x0000FF}, {L"ff0000", 0x0000FF}, {L"#FF000", 0x00F00F},  // the sign reads as 0
        {L"GG0000", 0x000000},  {L"", 0x123456},       {L"12345", 0x123456},
        {L"#12345678", 0x123456}, {L"0000FF", 0xFF0000}, {L"x00001", 0x010000},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseColorText(c.text, 0x123456), c.expected) << CString(c.text).ToUtf8();
    EXPECT_EQ(HexDigitValue(L'0'), 0);
    EXPECT_EQ(HexDigitValue(L'9'), 9);
    EXPECT_EQ(HexDigitValue(L'f'), 15);
    // A character that is no hex digit counts as 0, which is why GG0000 above is black and not the
    // fallback.
    EXPECT_EQ(HexDigitValue(L'G'), 0);
}

TEST_F(StartUpTest, TheSampleStartsAndItsListingLoads) {
    ClearSettingOverrides();  // the build's own data root and initialization file
    testsupport::MessageBoxRecorder boxes;
    CHalcyrinCtrl& ctrl = Load(1);
    ASSERT_TRUE(ctrl.m_bInitDataLoaded);
    // The six objects exist as soon as Load returns; the listing and the other data checked below
    // wait for the loader.
    ExpectSixObjects(ctrl);
    EXPECT_EQ(CString(theApp.m_szOrgName), L"Korvane Systems");
    EXPECT_EQ(theApp.m_nCurrency, 840);
    EXPECT_EQ(theApp.m_nUnitSystem, 1);
    EXPECT_EQ(theApp.m_clrHead, 0xB77B00u);
    GetHalcyrinApp().FinishLoader();
    EXPECT_GT(ctrl.m_pProductSpecSet->m_listing.GetSize(), 0);
    EXPECT_GT(ctrl.m_pProductSpecSet->m_designConsumables.GetSize(), 0);
    EXPECT_GT(ctrl.m_pProductSpecSet->m_connectors.GetSize(), 0);
    EXPECT_GT(ctrl.m_pSupport->m_labelledEntries.GetSize(), 0);
    EXPECT_FALSE(ctrl.m_pSupport->GetItemLabel(1, ctrl.m_pSupport->m_labelledEntries[0]->m_nId).IsEmpty())
        << "a product type is named";
    EXPECT_EQ(theApp.m_metaDataManager.m_statusImages.GetImageCount(), 108);
    EXPECT_TRUE(ctrl.TakeLoaderMessages().empty());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(StartUpTest, WithAddOnsTheSamplesAddOnDefinitionsAreReadWhole) {
    ClearSettingOverrides();
    testsupport::MessageBoxRecorder boxes;
    CHalcyrinCtrl& ctrl = Load(1, OPT_ADDONS);
    GetHalcyrinApp().FinishLoader();
    EXPECT_TRUE(ctrl.TakeLoaderMessages().empty());
    const CTypedPtrArray<CAddon>& addons = ctrl.m_pProductSpecSet->m_addons;
    ASSERT_GT(addons.GetSize(), 0);
    for (const CAddon* addon : addons) {
        EXPECT_NE(addon->m_nAddonId, 0);
        EXPECT_FALSE(addon->m_strLabel.IsEmpty()) << "the record read, not only its id";
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(StartUpTest, InitializationFailuresKeepTheControlUsable) {
    struct Case { const char* name; int32_t clientId; bool write; int type; std::string raw; const wchar_t* box; };
    // A compressed initialization file cut in its body.
    CFileXML writer(FXF_WRITE, 6);
    CString org(std::wstring(400, L'o'));
    writer.ExchangeString("CATALOGTABS", org);
    const uint32_t length = writer.Close();
    // Dropping the last 60 bytes leaves the header with its type 6, so the type check passes and
    // the failure comes from the body.
    const std::string cut(reinterpret_cast<const char*>(writer.GetBuffer()), length - 60);
    const Case cases[] = {
        {"client id 0", 0, false, 6, "", L"ERROR: Ambient properties were not loaded correctly."},
        {"missing file", 7, false, 6, "", L"ERROR: Unable to load initialization data.\n\n"},
        {"file type 5", 7, true, 5, "", L"ERROR: Initialization data is not valid."},
        {"cut compressed body", 7, true, 6, cut, L"ERROR: Initialization data is not valid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_root.File("init/halcyrin7.sec"));
        if (c.write && c.raw.empty()) WriteInit("", c.type);
        if (!c.raw.empty()) m_root.Write("init/halcyrin7.sec", c.raw);
        testsupport::MessageBoxRecorder boxes;
        CHalcyrinCtrl& ctrl = Load(c.clientId, 0x1);
        const MessageBoxRequest box = boxes.TakeOne();
        EXPECT_EQ(box.text.Left(CString(c.box).GetLength()).ToUtf8(), CString(c.box).ToUtf8()) << box.text.ToUtf8();
        EXPECT_FALSE(ctrl.m_bInitDataLoaded);
        // A failed initialization still completes the start-up, so code that uses the six objects
        // finds them in place.
        ExpectSixObjects(ctrl);
        EXPECT_EQ(GetHalcyrinApp().m_pLoaderThread, nullptr) << "no loader without the data";
        EXPECT_EQ(ctrl.m_nUnitSystem, 2) << "option 0x1 holds without the file";
        m_ctrls.clear();
    }
}

TEST_F(StartUpTest, InitializationFieldsAndFlags) {
    testsupport::MessageBoxRecorder boxes;
    // Sixty-four characters are too many for the organization name, and the value is dropped
    // whole, not cut. The fields after it in the file are still read.
    WriteInit("<ORGNAME>" + std::string(64, 'x') + "</ORGNAME>\n<PRODNAME>Quoter</PRODNAME>\n<FLAGS>8</FLAGS>\n"
              "<CACHELOG>reader</CACHELOG>\n");
    CHalcyrinCtrl& ctrl = Load(7, 0x400);
    ASSERT_TRUE(ctrl.m_bInitDataLoaded);
    GetHalcyrinApp().FinishLoader();
    EXPECT_EQ(CString(ctrl.m_initData.szOrgName), L"") << "a value over its limit reads as empty";
    // The file's FLAGS join the Options of the bag: 0x400 and 0x8 give 0x408.
    EXPECT_EQ(theApp.m_dwOptions, 0x408u) << "FLAGS 0x8 hides prices with Options 0";
    EXPECT_EQ(ctrl.m_pDeployment->m_dwFlags & DEPLOY_MERGE_REBUILT_LINES, DEPLOY_MERGE_REBUILT_LINES);
    EXPECT_EQ(CString(theApp.m_szCacheUser), L"reader");
    EXPECT_EQ(theApp.m_pszAppName, L"Quoter");
    // The listing is missing: its text waits for the window, in order, and nothing is shown.
    const std::deque<CString> texts = ctrl.TakeLoaderMessages();
    // WriteInit points at the fixture's empty cache, so the loader stops at its first file with
    // one text.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], L"ERROR: Could not load product listing file.");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(StartUpTest, BetaServersAppendToBothAddresses) {
    testsupport::MessageBoxRecorder boxes;
    // FLAGS 131072 is 0x20000, which adds _beta to both addresses: the directory data becomes
    // data_beta and d becomes d_beta. The file is written without WriteInit because that would put
    // a CACHEURL of its own first.
    m_root.Write("init/halcyrin7.sec", InitFile("<CACHEURL>file://" + m_root.File("data") +
                                                "</CACHEURL>\n<DEPLOYURL>file://d</DEPLOYURL>\n<FLAGS>131072</FLAGS>\n"));
    std::filesystem::create_directories(m_root.File("data_beta/misc"));
    // A listing that is there but unreadable gives one queued text, as a missing one does.
    m_root.Write("data_beta/misc/prdlsthcy_7.mod", "not a listing");
    CHalcyrinCtrl& ctrl = Load(7);
    GetHalcyrinApp().FinishLoader();
    EXPECT_EQ(CString(theApp.m_szCacheUrl), CString("file://" + m_root.File("data_beta")));
    EXPECT_EQ(CString(theApp.m_szDeployUrl), L"file://d_beta");
    EXPECT_EQ(ctrl.TakeLoaderMessages().size(), 1u);
}

TEST_F(StartUpTest, ExchangeStartsOnceAndSavesTheNineProperties) {
    testsupport::MessageBoxRecorder boxes;
    WriteInit("");
    CHalcyrinCtrl& ctrl = Load(7, 0x2);
    GetHalcyrinApp().FinishLoader();
    ctrl.TakeLoaderMessages();
    // Kept to show that the second load does not rebuild the objects: with client id 9 it finds a
    // started control and is ignored.
    CSupport* support = ctrl.m_pSupport;
    CMemoryPropertyBag second;
    second.SetLong(L"ClientID", 9);
    ctrl.LoadFromBag(&second);
    EXPECT_EQ(ctrl.m_nClientId, 7) << "a second load changes nothing";
    EXPECT_EQ(ctrl.m_pSupport, support);
    CMemoryPropertyBag saved;
    ctrl.SaveToBag(&saved);
    for (const wchar_t* name : {L"ClientID", L"PriceList", L"Currency", L"Options", L"ColorMain", L"ColorRow1",
                                L"ColorRow2", L"ColorBack", L"ColorHead"})
        EXPECT_TRUE(saved.Has(name)) << CString(name).ToUtf8();
    // What was saved reopens as the same control.
    m_ctrls.push_back(std::make_unique<CHalcyrinCtrl>());
    m_ctrls.back()->LoadFromBag(&saved);
    EXPECT_EQ(m_ctrls.back()->m_nClientId, 7);
    EXPECT_EQ(m_ctrls.back()->m_clrHead, 0xB77B00u);
    GetHalcyrinApp().FinishLoader();
    m_ctrls.back()->TakeLoaderMessages();

    m_ctrls.push_back(std::make_unique<CHalcyrinCtrl>());
    // A control reset before any bag was loaded starts with client id 0, so it fails like the
    // client id 0 case above and shows the same box.
    m_ctrls.back()->OnResetState();
    EXPECT_EQ(m_ctrls.back()->m_nClientId, 0);
    EXPECT_EQ(boxes.TakeOne().text, L"ERROR: Ambient properties were not loaded correctly.");
}

TEST_F(StartUpTest, LoaderStopsAtTheFirstMissingFileItMustHave) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        uint32_t options;
        std::vector<std::string> remove;  // below the data root
        std::string wrongDesign;          // a client design file of another type
        const wchar_t* text;              // the one queued text, or null
        bool connectors;                  // the connectors were reached
    };
    // The listing loads in each row and the connectors come last, so a failure that queues a text
    // ends the run before them and connectors is false. Missing connectors are the exception and
    // queue nothing. 0x1000 asks for the add-on file, which is not copied below, and 0x8000 leaves
    // the meta rules out.
    const Case cases[] = {
        {"all there", 0, {}, "", nullptr, true},
        {"add-on file missing", 0x1000, {}, "", L"ERROR: Could not load addon parts file.", false},
        {"meta rules missing", 0, {"cache/misc/meta_7.mod"}, "", L"ERROR: Could not load meta rule file.", false},
        {"meta rules not asked", 0x8000, {"cache/misc/meta_7.mod"}, "", nullptr, true},
        {"client design of another type", 0, {}, "yes", L"ERROR: Could not load design rule file.", false},
        {"global design missing", 0, {"global/0/Wdq/misc/design_0.mod"}, "", L"ERROR: Could not load WDQ design rule file.", false},
        {"connectors missing", 0, {"global/0/Wdq/misc/conn_0.mod"}, "", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees are built anew for each case, so a file removed for one is back for the next.
        fs::remove_all(m_root.File("cache"));
        fs::remove_all(m_root.File("global"));
        fs::create_directories(m_root.File("cache/misc"));
        fs::copy(kSample + "/global", m_root.File("global"), fs::copy_options::recursive);
        // The sample's files belong to client 1; the id in the name is changed so that client 7
        // finds them.
        fs::copy_file(kSample + "/cache/misc/prdlsthcy_1.mod", m_root.File("cache/misc/prdlsthcy_7.mod"));
        fs::copy_file(kSample + "/cache/misc/meta_1.mod", m_root.File("cache/misc/meta_7.mod"));
        // The client design file is optional: without it the first row queues nothing. A listing
        // copied under its name has the wrong type and is refused.
        if (!c.wrongDesign.empty())
            fs::copy_file(kSample + "/cache/misc/prdlsthcy_1.mod", m_root.File("cache/misc/design_7.mod"));
        for (const std::string& file : c.remove) fs::remove(m_root.File(file));
        WriteInit("");
        testsupport::MessageBoxRecorder boxes;
        CHalcyrinCtrl& ctrl = Load(7, c.options);
        GetHalcyrinApp().FinishLoader();
        const std::deque<CString> texts = ctrl.TakeLoaderMessages();
        if (c.text) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], c.text);
        } else {
            // gtest builds the message only when the check fails, so front is not called on an
            // empty deque.
            EXPECT_TRUE(texts.empty()) << texts.front().ToUtf8();
        }
        EXPECT_GT(ctrl.m_pProductSpecSet->m_listing.GetSize(), 0);
        EXPECT_EQ(ctrl.m_pProductSpecSet->m_connectors.GetSize() > 0, c.connectors);
        EXPECT_EQ(boxes.Count(), 0u);
        m_ctrls.clear();
    }
}

TEST_F(StartUpTest, TheBrandEditionAddsItsFontOncePerProcess) {
    testsupport::MessageBoxRecorder boxes;
    m_root.Write("init/halcyrin101.sec", InitFile(""));
    CHalcyrinApp& app = GetHalcyrinApp();
    // Client id 101 selects the brand edition, whose controls take their font from the app's own
    // m_fontVendor.
    Load(101);
    app.FinishLoader();
    const HANDLE added = app.m_hPrivateFont;
    ASSERT_NE(added, nullptr) << "the embedded font is among the resources";
    EXPECT_EQ(app.GetUIFont(), &app.m_fontVendor);
    LOGFONT logFont;
    ASSERT_GT(app.m_fontVendor.GetLogFont(&logFont), 0);
    EXPECT_EQ(CString(logFont.lfFaceName), L"Liberation Sans Narrow");
    EXPECT_EQ(logFont.lfHeight, -13);
    Load(101);
    app.FinishLoader();
    EXPECT_EQ(app.m_hPrivateFont, added) << "added once";
    // Another edition's control uses the standard font, the brand font stays.
    WriteInit("");
    CHalcyrinCtrl& other = Load(7);
    app.FinishLoader();
    EXPECT_EQ(app.GetUIFont(), other.m_pSupport->GetStandardFont());
    for (auto& ctrl : m_ctrls) ctrl->TakeLoaderMessages();
    m_ctrls.clear();
    app.ExitInstance();
    EXPECT_EQ(app.m_hPrivateFont, nullptr);
    EXPECT_EQ(app.m_fontVendor.GetSafeHandle(), nullptr);
    // The app object lives for the whole process, so it is initialized again for the tests that
    // follow.
    app.InitInstance();
}

// The site is its own container frame, so EnableModeless calls land in m_calls beside the dialog's
// DoModal, in the order they happen.
class RecordingSite : public IOleClientSite, public IOleInPlaceFrame {
public:
    IOleInPlaceFrame* GetContainerFrame() override { return this; }
    HRESULT EnableModeless(BOOL enable) override {
        m_calls.push_back(enable ? "EnableModeless(TRUE)" : "EnableModeless(FALSE)");
        return S_OK;
    }
    std::vector<std::string> m_calls;
};

// A dialog whose run makes another control current, as an entry point would.
class SwitchingDialog : public CDialog {
public:
    SwitchingDialog(RecordingSite& site, CHalcyrinCtrl* other) : m_site(site), m_other(other) {}
    // No window is opened: the run only logs itself, switches controls and returns 42, a value the
    // caller must pass on. The other control is borrowed, not owned.
    INT_PTR DoModal() override {
        m_site.m_calls.push_back("DoModal");
        GetHalcyrinApp().SetCurrentControl(m_other);
        return 42;
    }
    RecordingSite& m_site;
    CHalcyrinCtrl* m_other;
};

TEST_F(StartUpTest, TwoControlsEachCarryTheirOwnState) {
    testsupport::MessageBoxRecorder boxes;
    WriteInit("<PRODNAME>First</PRODNAME>\n");
    m_root.Write("init/halcyrin8.sec", InitFile("<PRODNAME>Second</PRODNAME>\n<ORGNAME>Org 8</ORGNAME>\n"));
    CHalcyrinCtrl& first = Load(7);
    CHalcyrinCtrl& second = Load(8);  // the first's loader is let finish first
    GetHalcyrinApp().FinishLoader();
    first.TakeLoaderMessages();
    second.TakeLoaderMessages();
    EXPECT_EQ(theApp.m_nClientId, 8);
    EXPECT_EQ(theApp.m_pSupport, second.m_pSupport);
    EXPECT_EQ(CString(theApp.m_szOrgName), L"Org 8");
    EXPECT_EQ(theApp.m_pszAppName, L"Second");

    // The catalog dialog's byte is the control's own and survives an entry point.
    first.m_bShowEndOfSale = 1;
    // SetCurrentControl copies the control's state to theApp, so a byte set on the control shows
    // there only after this call.
    GetHalcyrinApp().SetCurrentControl(&first);
    EXPECT_EQ(theApp.m_bShowEndOfSale, 1);
    EXPECT_EQ(theApp.m_pszAppName, L"First");

    RecordingSite site;
    first.SetClientSite(&site);
    SwitchingDialog dialog(site, &second);
    EXPECT_EQ(GetHalcyrinApp().RunModal(&dialog), 42);
    // DoModal leaves the second control current, and that one has no site. A runner that looked up
    // the current control after the run would lose the closing EnableModeless(TRUE) and leave the
    // first frame disabled.
    EXPECT_EQ(site.m_calls, (std::vector<std::string>{"EnableModeless(FALSE)", "DoModal", "EnableModeless(TRUE)"}))
        << "the control current at entry is the one told";
    // The floors below the control reach the same runner through the current control.
    GetHalcyrinApp().SetCurrentControl(&first);
    site.m_calls.clear();
    EXPECT_EQ(RunModalDialog(dialog), 42);
    EXPECT_EQ(site.m_calls, (std::vector<std::string>{"EnableModeless(FALSE)", "DoModal", "EnableModeless(TRUE)"}));

    // Destroying the current control must clear what theApp took from it, or its pointers would
    // outlive their objects. The first control is still alive, yet it does not become current by
    // itself.
    m_ctrls.pop_back();  // the second goes while current
    EXPECT_EQ(theApp.m_pCurrentCtrl, nullptr);
    EXPECT_EQ(theApp.m_pSupport, nullptr);
    EXPECT_EQ(theApp.m_pProductSpecSet, nullptr);
    EXPECT_EQ(CString(theApp.m_szCacheUrl), L"");
}

}  // namespace

namespace {

class KeyLogWnd : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_KEYDOWN) keys.push_back(UINT(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> keys;
};

TEST(PreTranslateTest, NavigationKeysGoStraightToTheirWindow) {
    KeyLogWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), L"List", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr));
    MSG down;
    down.hwnd = wnd.m_hWnd;
    down.message = WM_KEYDOWN;
    down.wParam = VK_DOWN;
    // TRUE means the message is used up: the key has already gone to the window's WindowProc. The
    // letter returns FALSE and is not delivered, so keys holds the arrow alone.
    EXPECT_TRUE(GetHalcyrinApp().PreTranslateMessage(&down));
    MSG letter = down;
    letter.wParam = 'A';
    EXPECT_FALSE(GetHalcyrinApp().PreTranslateMessage(&letter)) << "other keys go on to the framework";
    EXPECT_EQ(wnd.keys, std::vector<UINT>{VK_DOWN});
    wnd.DestroyWindow();
}

}  // namespace
