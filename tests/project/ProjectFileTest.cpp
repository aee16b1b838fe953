// The project document's file: the tree of an empty project, opening (types,
// sibling products, the site count, the unsupported features and the fix-ups
// of price list and currency), the legacy organisation, the load notes, the
// price list and discount, and saving (errors leave the old file whole).

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "control/HalcyrinApp.h"
#include "control/HalcyrinCtrl.h"
#include "foundation/CurrencyTable.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Time.h"
#include "pricing/DesignEffort.h"
#include "project/ActivityLogItem.h"
#include "project/EquipGroup.h"
#include "project/Layer.h"
#include "project/Material.h"
#include "project/Path.h"
#include "project/PluginData.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "support/Support.h"
#include "tests/project/RecordText.h"

using recordtext::Contains;

namespace {

// One fixed text for every new system, so that SaveAndOpen can compare the id with a constant.
const wchar_t kGuid[] = L"0f8fad5b-d9cb-469f-a165-70867728950e";

// The design sets of the documents under test: RunDesignChecks (once per load)
// can leave a load note.
CString g_loadNote;
// The override replaces the checks of the base class altogether, so the tests see no notes but
// their own. While g_loadNote is empty it adds nothing.
class NotingSet : public CSiteDesignSet {
public:
    explicit NotingSet(CSite* owner) : CSiteDesignSet(owner) {}
    void RunDesignChecks(int, int, CEquipment*) override { m_strLoadNotes += g_loadNote; }
};
CSiteDesignSet* MakeNotingSet(CSite* owner) { return new NotingSet(owner); }

class ProjectFile : public testsupport::AppFixture {
protected:
    // Order matters here: the globals and the factory are in place before NewProject, which makes
    // the first site. Set later, the factory would miss that site's design set, and the control
    // could not receive the current site.
    void SetUp() override {
        AppFixture::SetUp();
        // SetGuidSource hands back the source it replaces, which TearDown needs in order to
        // restore it.
        m_previousGuid = CSystem::SetGuidSource([](CString& text) {
            text = kGuid;
            return true;
        });
        g_loadNote.Empty();
        // Application and deployment agree on list 209715201 and currency 840. kPlainDesign names
        // the same two, so a plain file loads without a question about either.
        theApp.m_nPriceListId = m_deployment.m_nPriceListId = 209715201;
        theApp.m_nCurrency = m_deployment.m_nCurrency = 840;
        theApp.m_pUser = &m_user;
        theApp.m_pDeployment = &m_deployment;
        theApp.m_pCurrentCtrl = &m_ctrl;
        m_doc = std::make_unique<CVoklaDoc>();
        m_doc->m_designSetFactory = &MakeNotingSet;
        theApp.m_pDoc = m_doc.get();
        m_doc->NewProject();
    }
    // The document goes first, while the user, deployment and control that theApp points to still
    // exist. The GUID source is shared by the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override {
        m_doc.reset();
        CSystem::SetGuidSource(m_previousGuid);
        AppFixture::TearDown();
    }

    // A project file of that type around the body (plain, as hand-made files are).
    std::string WriteFile(const std::string& name, int32_t type, const std::string& body) {
        const std::string path = m_dir.File(name);
        // The type goes into the file's header and the body is appended as it stands, so a test
        // can write records that the document itself would not produce.
        CFileXML out(FXF_WRITE | FXF_NO_COMPRESS, type, CString(path));
        out.Append(body.data(), body.size());
        out.Close();
        // Checked after Close, so that an error raised while finishing the file counts too.
        EXPECT_FALSE(out.HasError()) << out.GetErrorText().ToUtf8();
        return path;
    }
    // The body of the project as GetProject gives it.
    std::string Body() {
        // Without a path the writer keeps its output in memory, where GetBuffer and GetFinalLength
        // give the text.
        CFileXML out(FXF_WRITE | FXF_NO_COMPRESS | FXF_FIXED_HEADER, FILE_TYPE_PROJECT);
        m_doc->WriteProject(out);
        out.Close();
        const std::string text(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
        // The envelope is cut away: the text starts at the project's opening tag and stops before
        // the last closing tag of the file, so comparisons don't depend on the header.
        const size_t from = text.find("<CONFIGPROJECT>");
        const size_t to = text.rfind("</QUORVEL_FILE_EX>");
        return text.substr(from, to - from);
    }
    // EXPECT is used because an ASSERT can't stand in a function that returns a value. With no
    // site the result is null, so callers that go on to use it should check; with several it is
    // the first.
    CSite* OnlySite() {
        EXPECT_EQ(m_doc->m_sites.GetSize(), 1);
        return m_doc->m_sites.IsEmpty() ? nullptr : m_doc->m_sites[0];
    }
    // The project is a new one: "Site 1", current in the control.
    void ExpectNewProject() {
        CSite* site = OnlySite();
        // Stops here when there is no site, since the following lines read through the pointer.
        ASSERT_NE(site, nullptr);
        EXPECT_EQ(site->m_strName, L"Site 1");
        EXPECT_EQ(site->m_nSiteId, 1);
        EXPECT_EQ(site->m_nLocSource, 1);
        EXPECT_NE(m_doc->m_pSystem, nullptr);
        ASSERT_EQ(m_doc->m_designs.GetSize(), 1);
        EXPECT_EQ(m_doc->m_pCurrentDesign, m_doc->m_designs[0]);
        EXPECT_EQ(m_ctrl.m_pCurrentSite, site);
    }

    // Time stands still, so anything dated from the clock is the same in two texts written one
    // after the other.
    testsupport::FixedClock m_clock{UtcToTime(2026, 3, 4, 5, 6, 7)};
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
    CSystem::GuidSource m_previousGuid;
    CUser m_user;
    CDeployment m_deployment;
    CHalcyrinCtrl m_ctrl;
    // Declared last, so it would be destroyed before the members above it even if TearDown had not
    // reset it.
    std::unique_ptr<CVoklaDoc> m_doc;
};

// The lines that open or close a block, in order.
std::vector<std::string> BlockTags(const std::string& body) {
    std::vector<std::string> tags;
    std::istringstream lines(body);
    std::string line;
    bool inHeader = false;  // the header's own lists are its record's business
    while (std::getline(lines, line)) {
        // A second '<' means a value with both its tags on one line, which is no block. "<SITES>"
        // is kept, "<LABEL>Saved</LABEL>" and "<NAME></NAME>" are not.
        if (line.size() <= 2 || line.front() != '<' || line.back() != '>' || line.find('<', 1) != std::string::npos)
            continue;
        // The flag is cleared before the push and set after it, so both DETAIL tags are kept and
        // only the lines between them are dropped.
        if (line == "</DETAIL>") inHeader = false;
        if (!inHeader) tags.push_back(line);
        if (line == "<DETAIL>") inHeader = true;
    }
    return tags;
}

// The name carries the id, so Site(4) must come back as "Loaded 4". The inner text goes inside the
// design set, after its empty equipment list, which is where kConnection belongs.
std::string Site(int32_t id, const std::string& inner = std::string()) {
    return "<SITE>\n<SITEID>" + std::to_string(id) + "</SITEID>\n<SITENAME>Loaded " + std::to_string(id) +
           "</SITENAME>\n<DESIGNSET>\n<EQUIPMENTS>\n</EQUIPMENTS>\n" + inner + "</DESIGNSET>\n</SITE>\n";
}

// Either argument may be empty or hold several records in a row: "" gives a project without sites,
// Site(4) + Site(5) one with two.
std::string Project(const std::string& design, const std::string& sites) {
    return "<CONFIGPROJECT>\n<DETAIL>\n<SYSTEMID>77</SYSTEMID>\n<NAME>Loaded</NAME>\n</DETAIL>\n<DESIGNS>\n" + design +
           "</DESIGNS>\n<SITES>\n" + sites + "</SITES>\n</CONFIGPROJECT>\n";
}

// Matches the price list and currency from SetUp, so this design by itself raises no question.
const std::string kPlainDesign = "<DESIGN>\n<DESIGNID>3</DESIGNID>\n<CURRENCY>840</CURRENCY>\n<PLISTARRAY>209715201,</PLISTARRAY>\n</DESIGN>\n";
// One connection is enough to make the unsupported features question appear when a file is opened.
const std::string kConnection =
    "<CONNECTIONS>\n<CONNECTION>\n<CONID>1</CONID>\n</CONNECTION>\n</CONNECTIONS>\n";

TEST_F(ProjectFile, AnEmptyProjectHasTheWholeTree) {
    ExpectNewProject();
    // Empty lists are still written as a pair of tags, so a new project shows every block. A
    // display group holds a second one within its SUBGROUPS, hence the repeated tag.
    const std::vector<std::string> expected = {
        "<CONFIGPROJECT>", "<DETAIL>",      "</DETAIL>",      "<DESIGNS>",     "<DESIGN>",
        "<PROPERTYS>",     "</PROPERTYS>",  "<TEAMMEMBERS>",  "</TEAMMEMBERS>", "<DISCOUNTS>",
        "</DISCOUNTS>",    "<ADJUSTMENTS>", "</ADJUSTMENTS>", "<MISCPARTS>",   "</MISCPARTS>",
        "<DISPLAYGROUP>",  "<SUBGROUPS>",   "<DISPLAYGROUP>", "</DISPLAYGROUP>", "</SUBGROUPS>",
        "</DISPLAYGROUP>", "</DESIGN>",      "</DESIGNS>",    "<USERIMAGES>",
        "</USERIMAGES>",   "<SITES>",       "<SITE>",         "<DESIGNSET>",   "<EQUIPMENTS>",
        "</EQUIPMENTS>",   "</DESIGNSET>",  "</SITE>",        "</SITES>",      "<PATHS>",
        "</PATHS>",        "<MATERIALS>",   "</MATERIALS>",   "<LAYERS>",      "</LAYERS>",
        "<DESGRPS>",       "</DESGRPS>",    "<ACTIVITYLOG>",  "</ACTIVITYLOG>", "<PLUGINDATAARRAY>",
        "</PLUGINDATAARRAY>", "</CONFIGPROJECT>"};
    EXPECT_EQ(BlockTags(Body()), expected) << Body();
}

TEST_F(ProjectFile, AFlaggedDesignTakesItsLabelFromTheTemplate) {
    m_deployment.m_strDesignLabelTemplate = L"Quote for site";
    CDesignEffort* design = m_doc->m_pCurrentDesign;
    design->m_dwDesignFlags = DESIGNFLAG_LABEL_FROM_TEMPLATE;
    // 0x800 is a neighbouring bit that has to survive: only the pending bit may be cleared.
    design->m_dwQuoteFlags = QUOTEFLAG_LABEL_PENDING | 0x800;
    // Writing is what changes the design: WriteProject fills in the label and clears the pending
    // bit. The checks on the design therefore come after this call.
    const std::string body = Body();
    EXPECT_EQ(design->m_strLabel, L"Quote for site");
    EXPECT_EQ(design->m_dwQuoteFlags, 0x800u);
    EXPECT_TRUE(Contains(body, "<LABEL>Quote for site</LABEL>")) << body;
}

TEST_F(ProjectFile, EveryListComesBackInItsPlace) {
    // Each record gets a number of its own (4, 2, 6, 8, 10, 12), so one that came back in the
    // wrong list would be noticed.
    auto* path = new CPath;
    path->m_nPathId = 4;
    m_doc->m_paths.Add(path);
    auto* material = new CMaterial;
    material->m_nMaterialId = 2;
    material->m_strLabel = L"Glass";
    m_doc->m_materials.Add(material);
    auto* layer = new CLayer;
    layer->m_dwLayerId = 6;
    m_doc->m_layers.Add(layer);
    auto* group = new CEquipGroup;
    group->m_nGroupId = 8;
    m_doc->m_designGroups.Add(group);
    auto* entry = new CActivityLogItem;
    entry->m_nItemId = 10;
    entry->m_strDesc = L"Reviewed";
    m_doc->m_activityLog.Add(entry);
    auto* data = new CPluginData;
    data->m_nDataId = 12;
    m_doc->m_pluginData.Add(data);

    const std::string body = Body();
    const std::vector<std::string> order = {"<PATHS>\n<PATH>\n", "<MATERIALS>\n<MATERIAL>\n", "<LAYERS>\n<LAYER>\n",
                                            "<DESGRPS>\n<EQUIPGROUP>\n", "<ACTIVITYLOG>\n<LOGITEM>\n",
                                            "<PLUGINDATAARRAY>\n<PLUGINDATA>\n"};
    // Each search starts where the last block was found, so a block that exists but stands too
    // early is reported as missing.
    size_t at = 0;
    for (const std::string& block : order) {
        const size_t found = body.find(block, at);
        ASSERT_NE(found, std::string::npos) << block;
        at = found;
    }

    auto in = recordtext::Open(body);
    // The document is emptied between writing and reading, so everything found below must have
    // come from the text.
    m_doc->Clear();
    // Zero as the earliest date sets no limit on the header's date.
    ASSERT_TRUE(m_doc->ReadProject(*in, 0));
    ASSERT_EQ(m_doc->m_paths.GetSize(), 1);
    EXPECT_EQ(m_doc->m_paths[0]->m_nPathId, 4);
    ASSERT_EQ(m_doc->m_materials.GetSize(), 1);
    EXPECT_EQ(m_doc->m_materials[0]->m_strLabel, L"Glass");
    ASSERT_EQ(m_doc->m_layers.GetSize(), 1);
    EXPECT_EQ(m_doc->m_layers[0]->m_dwLayerId, 6u);
    ASSERT_EQ(m_doc->m_designGroups.GetSize(), 1);
    EXPECT_EQ(m_doc->m_designGroups[0]->m_nGroupId, 8);
    ASSERT_EQ(m_doc->m_activityLog.GetSize(), 1);
    EXPECT_EQ(m_doc->m_activityLog[0]->m_strDesc, L"Reviewed");
    ASSERT_EQ(m_doc->m_pluginData.GetSize(), 1);
    EXPECT_EQ(m_doc->m_pluginData[0]->m_nDataId, 12);
    // Writing again must give the same text, which also covers the written fields that are not
    // checked one by one above.
    EXPECT_EQ(Body(), body);
}

// One file to open and what should follow. The answers are queued before the open, in the order
// the questions come. When both result and newProject are false, the load was refused before it
// touched the document.
struct OpenRow {
    const char* name;
    int32_t type;
    std::string body;
    std::vector<int> answers;
    bool result;
    std::vector<std::pair<std::wstring, uint32_t>> boxes;  // text, style
    bool newProject;
};

TEST_F(ProjectFile, OpenTable) {
    const uint32_t stop = MB_OK | MB_ICONSTOP;
    // With MB_DEFBUTTON2 the default button is No, so merely confirming the box does not load the
    // file.
    const uint32_t question = MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2;
    // A question is put together from three parts: who wrote the file, one line for each feature,
    // and the tail. The Voklamar row names its program in front, while a plain project file starts
    // with "The selected file" alone.
    const std::wstring unsupported = L" contains some unsupported features:\n";
    const std::wstring tail = L"\n\nWould you like to continue opening the file anyway?";
    // The list and currency match the deployment, so DEF_ADDONS is the only thing left to ask
    // about.
    const std::string addons = "<DESIGN>\n<CURRENCY>840</CURRENCY>\n<PLISTARRAY>209715201,</PLISTARRAY>\n"
                               "<DEF_ADDONS>1|2</DEF_ADDONS>\n</DESIGN>\n";
    // The rows differ in how far the load gets. A wrong type stops it before the document changes;
    // a No, a missing site or a second site stops it later, and then a new project takes the place
    // of what was read.
    const OpenRow rows[] = {
        {"one site", FILE_TYPE_PROJECT, Project(kPlainDesign, Site(4)), {}, true, {}, false},
        {"init data type", FILE_TYPE_INIT_DATA, Project(kPlainDesign, Site(4)), {}, false,
         {{L"ERROR: The selected file type is not supported.", stop}}, false},
        {"Voklamar with connections, No", FILE_TYPE_VOKLAMAR_PROJECT, Project(kPlainDesign, Site(4, kConnection)),
         {IDNO}, false,
         {{L"The selected file was created or modified by Voklamar and" + unsupported +
               L"\n - connections were loaded but will be ignored" + tail,
           question}},
         true},
        {"Dulo with add-on defaults, Yes", FILE_TYPE_DULO_PROJECT, Project(addons, Site(4)), {IDYES}, true,
         {{L"The selected file was created or modified by Dulo and" + unsupported +
               L"\n - addon module defaults which will be ignored" + tail,
           question}},
         false},
        {"no site", FILE_TYPE_PROJECT, Project(kPlainDesign, ""), {}, false,
         {{L"The selected file cannot be loaded because it does not contain a site.", stop}}, true},
        {"two sites", FILE_TYPE_PROJECT, Project(kPlainDesign, Site(4) + Site(5)), {}, false,
         {{L"The selected file is not supported because it contains more than one site.", stop}}, true},
        // A date before 1970 reads as none, so the file loads.
        {"modified before 1970", FILE_TYPE_PROJECT,
         "<CONFIGPROJECT>\n<DETAIL>\n<MODIFYDATE>1969-12-31:23:59:59</MODIFYDATE>\n</DETAIL>\n" + kPlainDesign +
             Site(4) + "</CONFIGPROJECT>\n",
         {}, true, {}, false},
    };
    for (const OpenRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from a fresh project, so the remembered site belongs to this row and
        // nothing loaded by the previous one can satisfy the checks.
        m_doc->NewProject();
        CSite* before = OnlySite();
        const std::string path = WriteFile(std::string(row.name) + ".qzf", row.type, row.body);
        for (int answer : row.answers) m_boxes.Answer(answer);
        EXPECT_EQ(m_doc->OpenFile(CString(path)), row.result);
        const std::vector<MessageBoxRequest> boxes = m_boxes.Take();
        // An ASSERT, because the loop below indexes both lists with the same number.
        ASSERT_EQ(boxes.size(), row.boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(std::wstring(boxes[i].text.GetString()), row.boxes[i].first);
            EXPECT_EQ(boxes[i].style, row.boxes[i].second);
        }
        if (row.newProject) {
            ExpectNewProject();
        } else if (row.result) {
            CSite* site = OnlySite();
            ASSERT_NE(site, nullptr);
            EXPECT_EQ(site->m_nSiteId, 4);
            EXPECT_EQ(site->m_strName, L"Loaded 4");
            EXPECT_EQ(m_ctrl.m_pCurrentSite, site);
        } else {
            // A refused type leaves the document as it was.
            EXPECT_EQ(OnlySite(), before);
        }
    }
}

TEST_F(ProjectFile, AMissingFileShowsTheReadersText) {
    CSite* before = OnlySite();
    EXPECT_FALSE(m_doc->OpenFile(m_dir.WFile("absent.qzf")));
    const MessageBoxRequest box = m_boxes.TakeOne();
    EXPECT_FALSE(box.text.IsEmpty());
    // The wording is left open because it comes from the reader. It only has to differ from the
    // message about the type, which would appear if the type were judged before the read error.
    EXPECT_NE(std::wstring(box.text.GetString()), L"ERROR: The selected file type is not supported.");
    EXPECT_EQ(OnlySite(), before);
}

TEST_F(ProjectFile, ABadHeaderGivesOneBox) {
    // The header breaks off after the type and its root element is never closed. TakeOne wants a
    // single box, so the failure must not be reported a second time further up.
    m_dir.Write("bad.qzf", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QUORVEL_FILE_EX>\n<FILE_TYPE>5</FILE_TYPE>\n");
    EXPECT_FALSE(m_doc->OpenFile(m_dir.WFile("bad.qzf")));
    EXPECT_EQ(std::wstring(m_boxes.TakeOne().text.GetString()), L"Invalid File Format");
}

TEST_F(ProjectFile, AnEmptyFileIsAnInvalidFormatAndKeepsTheProject) {
    CSite* before = OnlySite();
    ASSERT_NE(before, nullptr);
    // The changed name backs up the pointer comparison: a new site could be given the old address,
    // but its name would be "Site 1".
    before->m_strName = L"Kept";
    // Covers a file of no bytes and one with nothing but a line end.
    for (const char* content : {"", "\n"}) {
        m_dir.Write("empty.qzf", content);
        EXPECT_FALSE(m_doc->OpenFile(m_dir.WFile("empty.qzf")));
        EXPECT_EQ(std::wstring(m_boxes.TakeOne().text.GetString()), L"Invalid File Format") << content;
        EXPECT_EQ(OnlySite(), before);
        EXPECT_EQ(before->m_strName, L"Kept");
    }
}

// asked tells whether the open stops for a question, and line is the feature line in it. The lists
// and the currency are the values after the load, with Yes as the answer where one was needed.
struct FixupRow {
    const char* name;
    std::string design;
    bool asked;
    std::wstring line;
    std::vector<int32_t> lists;
    int32_t currency;
};

TEST_F(ProjectFile, PriceListAndCurrencyFixups) {
    const std::wstring euroToDollar = L"\n - the currency selection was changed from\n      " +
                                      std::wstring(GetCurrencyName(978).GetString()) + L" to " +
                                      std::wstring(GetCurrencyName(840).GetString());
    // If the table had no name for the euro, the expected text would lack it and the comparison
    // would prove little.
    ASSERT_FALSE(GetCurrencyName(978).IsEmpty());
    // Only the first list has to match: 209715201,5 is kept whole without a question, while list 6
    // is replaced by 209715201. Currency 978 is changed to 840 after a question, but 0 passes
    // silently and stays 0.
    const FixupRow rows[] = {
        {"no list", "<DESIGN>\n<CURRENCY>840</CURRENCY>\n</DESIGN>\n", false, L"", {209715201}, 840},
        {"same first list", "<DESIGN>\n<CURRENCY>840</CURRENCY>\n<PLISTARRAY>209715201,5,</PLISTARRAY>\n</DESIGN>\n",
         false, L"", {209715201, 5}, 840},
        {"another list", "<DESIGN>\n<CURRENCY>840</CURRENCY>\n<PRICELISTID>6</PRICELISTID>\n</DESIGN>\n", true,
         L"\n - the price list was changed to match the current price list", {209715201}, 840},
        {"currency 0", "<DESIGN>\n<CURRENCY>0</CURRENCY>\n<PLISTARRAY>209715201,</PLISTARRAY>\n</DESIGN>\n", false,
         L"", {209715201}, 0},
        {"euro", "<DESIGN>\n<CURRENCY>978</CURRENCY>\n<PLISTARRAY>209715201,</PLISTARRAY>\n</DESIGN>\n", true,
         euroToDollar, {209715201}, 840},
    };
    for (const FixupRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = WriteFile("fixup.qzf", FILE_TYPE_PROJECT, Project(row.design, Site(2)));
        // Queued only where a question is expected, so no unused answer is left for the next row.
        if (row.asked) m_boxes.Answer(IDYES);
        EXPECT_TRUE(m_doc->OpenFile(CString(path)));
        const std::vector<MessageBoxRequest> boxes = m_boxes.Take();
        ASSERT_EQ(boxes.size(), row.asked ? 1u : 0u);
        if (row.asked) {
            EXPECT_EQ(std::wstring(boxes[0].text.GetString()),
                      L"The selected file contains some unsupported features:\n" + row.line +
                          L"\n\nWould you like to continue opening the file anyway?");
        }
        ASSERT_NE(m_doc->m_pCurrentDesign, nullptr);
        EXPECT_EQ(m_doc->m_pCurrentDesign->m_priceListIds, row.lists);
        EXPECT_EQ(m_doc->m_pCurrentDesign->m_nCurrency, row.currency);
        // The design takes the header's SYSTEMID as its project id.
        EXPECT_EQ(m_doc->m_pCurrentDesign->m_nProjectId, 77);
        EXPECT_EQ(OnlySite()->m_nProjectId, 77);
    }
}

TEST_F(ProjectFile, LegacyOrganisationClearsTheOwnerItNames) {
    // These records stand directly under CONFIGPROJECT, without DESIGNS or SITES around them, and
    // are read all the same.
    const std::string design = "<DESIGN>\n<CUSTOMER>4</CUSTOMER>\n<CONTACTORG>4</CONTACTORG>\n"
                               "<BILLTOCONTORG>4</BILLTOCONTORG>\n<SHIPTOCONTORG>4</SHIPTOCONTORG>\n"
                               "<SHIPTOADDRORG>4</SHIPTOADDRORG>\n</DESIGN>\n";
    const std::string site = "<SITE>\n<SITEID>1</SITEID>\n<OWNERID>4</OWNERID>\n<CONTORGID>4</CONTORGID>\n</SITE>\n";
    // Organisation 9 is the header's owner, so the owner and every reference to organisation 4
    // become -1, although 4 is not the number it carries. Organisation 8 matches nothing: the
    // owner stays 9 and the references stay 4.
    for (int32_t orgId : {9, 8}) {
        SCOPED_TRACE(orgId);
        // The organisation comes last, so the values it clears have already been read by then.
        const std::string body = "<CONFIGPROJECT>\n<DETAIL>\n<OWNER>9</OWNER>\n</DETAIL>\n" + design + site +
                                 "<ORGANIZATION>\n<ORGID>" + std::to_string(orgId) +
                                 "</ORGID>\n<NAME>Old</NAME>\n</ORGANIZATION>\n</CONFIGPROJECT>\n";
        m_doc->Clear();
        auto in = recordtext::Open(body);
        ASSERT_TRUE(m_doc->ReadProject(*in, 0));
        const bool match = orgId == 9;
        const int32_t expected = match ? -1 : 4;
        EXPECT_EQ(m_doc->m_pSystem->m_nOwner, match ? -1 : 9);
        const CDesignEffort* d = m_doc->m_pCurrentDesign;
        for (int32_t value : {d->m_nCustomer, d->m_nContactOrg, d->m_nBillToContOrg, d->m_nShipToContOrg,
                              d->m_nShipToAddrOrg})
            EXPECT_EQ(value, expected);
        EXPECT_EQ(OnlySite()->m_nOwnerId, expected);
        EXPECT_EQ(OnlySite()->m_nContOrgId, expected);
    }
}

TEST_F(ProjectFile, ALaterEarliestDateRefusesTheHeader) {
    const std::string body = "<CONFIGPROJECT>\n<DETAIL>\n<MODIFYDATE>2020-01-01:00:00:00</MODIFYDATE>\n</DETAIL>\n" +
                             Site(1) + "</CONFIGPROJECT>\n";
    m_doc->Clear();
    auto in = recordtext::Open(body);
    // The header's date, 2020, lies before the earliest one allowed, 2021. The read fails there:
    // no system is kept, and the site after the header is not taken in.
    EXPECT_FALSE(m_doc->ReadProject(*in, UtcToTime(2021, 1, 1, 0, 0, 0)));
    EXPECT_EQ(m_doc->m_pSystem, nullptr);
    EXPECT_TRUE(m_doc->m_sites.IsEmpty());
}

TEST_F(ProjectFile, RecordsBeforeTheHeaderTakeProjectIdZero) {
    // The header stands last on purpose. Records take the project id known at the moment they are
    // read, so these three get 0, not the 77 that follows. Putting the header after its records in
    // a file would lose the link.
    const std::string body = "<CONFIGPROJECT>\n" + kPlainDesign + Site(1) +
                             "<PATH>\n<PATHID>2</PATHID>\n</PATH>\n<DETAIL>\n<SYSTEMID>77</SYSTEMID>\n</DETAIL>\n"
                             "</CONFIGPROJECT>\n";
    m_doc->Clear();
    auto in = recordtext::Open(body);
    ASSERT_TRUE(m_doc->ReadProject(*in, 0));
    EXPECT_EQ(m_doc->m_pCurrentDesign->m_nProjectId, 0);
    EXPECT_EQ(OnlySite()->m_nProjectId, 0);
    ASSERT_EQ(m_doc->m_paths.GetSize(), 1);
    EXPECT_EQ(m_doc->m_paths[0]->m_nProjectId, 0);
}

TEST_F(ProjectFile, LoadNotesAreShownOnceAfterALoad) {
    // Set before the open, because the design checks that run during the load copy it into the
    // site's notes.
    g_loadNote = L"Two access points were migrated.";
    const std::string path = WriteFile("notes.qzf", FILE_TYPE_PROJECT, Project(kPlainDesign, Site(2)));
    EXPECT_TRUE(m_doc->OpenFile(CString(path)));
    const MessageBoxRequest box = m_boxes.TakeOne();
    EXPECT_EQ(box.text, L"Two access points were migrated.");
    EXPECT_EQ(box.style, uint32_t(MB_OK));
    // The notes are emptied once shown, so a later look at the same set would not show them again.
    EXPECT_TRUE(OnlySite()->m_pDesignSet->m_strLoadNotes.IsEmpty());

    // A refused load shows none.
    const std::string refused = WriteFile("refused.qzf", FILE_TYPE_PROJECT, Project(kPlainDesign, Site(2, kConnection)));
    m_boxes.Answer(IDNO);
    EXPECT_FALSE(m_doc->OpenFile(CString(refused)));
    EXPECT_EQ(m_boxes.Take().size(), 1u);
}

TEST_F(ProjectFile, SetPriceList) {
    CDesignEffort* design = m_doc->m_pCurrentDesign;
    // The arguments are the discount, the price list and the currency. The list replaces the whole
    // array instead of being added to it.
    m_doc->SetPriceList(12.5, 7, 978);
    EXPECT_EQ(design->m_priceListIds, std::vector<int32_t>{7});
    EXPECT_EQ(design->m_nCurrency, 978);
    ASSERT_EQ(design->m_discounts.GetSize(), 1);
    const CDiscount* discount = design->m_discounts[0];
    EXPECT_EQ(discount->m_fValue, 12.5);
    EXPECT_EQ(discount->m_nType, 1);
    EXPECT_EQ(discount->m_nApplyTo, 1);
    EXPECT_EQ(discount->m_nFlags, 1);
    m_doc->SetPriceList(3, 7, 978);  // the first discount again
    EXPECT_EQ(design->m_discounts.GetSize(), 1);
    EXPECT_EQ(design->m_discounts[0]->m_fValue, 3.0);
    // Nothing, next to nothing, a negative value and a NaN all mean no discount. The NaN has its
    // own case because it compares false with every number and could slip past a test for small
    // values.
    for (double none : {0.0, 1e-8, -4.0, std::nan("")}) {
        // Puts a discount in place first, so that each pass has one to remove. The list must still
        // change to 8 when the discount goes.
        m_doc->SetPriceList(12.5, 7, 978);
        m_doc->SetPriceList(none, 8, 840);
        EXPECT_TRUE(design->m_discounts.IsEmpty()) << none;
        EXPECT_EQ(design->m_priceListIds, std::vector<int32_t>{8});
    }
    // After Clear there is no current design, and the call has to return without reaching through
    // the null pointer.
    m_doc->Clear();
    m_doc->SetPriceList(12.5, 7, 978);  // no design: nothing
}

TEST_F(ProjectFile, SaveAndOpen) {
    m_doc->m_pCurrentDesign->m_strLabel = L"Saved";
    OnlySite()->m_strName = L"Saved site";
    const CString path = m_dir.WFile("saved.qzf");
    ASSERT_TRUE(m_doc->SaveToFile(path));
    // A new project in between replaces the names in memory, so "Saved" and "Saved site" can only
    // come from the file.
    m_doc->NewProject();
    ASSERT_TRUE(m_doc->OpenFile(path));
    EXPECT_EQ(OnlySite()->m_strName, L"Saved site");
    EXPECT_EQ(m_doc->m_pCurrentDesign->m_strLabel, L"Saved");
    EXPECT_EQ(m_doc->m_pSystem->m_strSysGuid, kGuid);
}

TEST_F(ProjectFile, TheMemoryRoad) {
    OnlySite()->m_strName = L"In memory";
    CFileXML out(FXF_WRITE | FXF_NO_COMPRESS, FILE_TYPE_PROJECT);
    EXPECT_TRUE(m_doc->WriteProject(out));
    // Close finishes the output and returns its length; the reader below needs that number along
    // with the buffer, so it cannot be set up earlier.
    const uint32_t length = out.Close();
    m_doc->NewProject();
    CFileXML in(FXF_READ, FILE_TYPE_PROJECT, out.GetBuffer(), length);
    EXPECT_TRUE(m_doc->LoadProject(in));
    EXPECT_EQ(OnlySite()->m_strName, L"In memory");

    // Without a site the default subject is not asked about: the site box comes.
    const std::string text = "<CONFIGPROJECT>\n</CONFIGPROJECT>\n";
    // The text has no file header, so the reader is told to expect no prolog and is given no type.
    CFileXML bare(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    EXPECT_FALSE(m_doc->LoadProject(bare));
    EXPECT_EQ(m_boxes.TakeOne().text, L"The selected file cannot be loaded because it does not contain a site.");
    ExpectNewProject();
}

// Leaves the process's file-size limit as it was.
class FileSizeLimit {
public:
    // The old limit is fetched first so that it can be restored. SIGXFSZ is ignored before the
    // limit drops, because by default it ends the process; ignored, it lets the write fail with an
    // error the writer can report. Only the soft limit changes: a lowered hard limit could not be
    // raised again without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The reverse order: the limit goes up before the old handler returns, so no write can meet
    // the low limit while the signal is deadly again.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// The two entries every folder has are left out. A folder that can't be opened gives an empty
// list, and the order is whatever readdir yields, so sort before comparing more than one name.
std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

TEST_F(ProjectFile, AFailedSaveLeavesTheOldFile) {
    const CString path = m_dir.WFile("kept.qzf");
    ASSERT_TRUE(m_doc->SaveToFile(path));
    const std::string old = m_dir.Read("kept.qzf");
    // Enough to pass the limit even compressed.
    for (int i = 0; i < 3000; ++i) {
        auto* layer = new CLayer;
        layer->m_dwLayerId = uint32_t(i * 7919u);
        // The product wraps at 32 bits, which scatters the digits: layer 1 gets 2654435761 and
        // layer 2 gets 1013904226. Names that follow no simple pattern leave the compression
        // little to save.
        layer->m_strName.Format(L"Layer %d %u", i, uint32_t(i) * 2654435761u);
        m_doc->m_layers.Add(layer);
    }
    {
        // The new file may grow only 64 bytes past the old one, far too little for 3000 layers.
        // The block ends the limit before anything else in the test runs.
        FileSizeLimit limit(old.size() + 64);
        EXPECT_FALSE(m_doc->SaveToFile(path));
    }
    EXPECT_FALSE(m_boxes.TakeOne().text.IsEmpty());
    EXPECT_EQ(m_dir.Read("kept.qzf"), old);
    // A single entry shows that the failed save left no partial or temporary file beside the old
    // one.
    EXPECT_EQ(FolderEntries(m_dir.Path()), std::vector<std::string>{"kept.qzf"});
}

TEST_F(ProjectFile, AnUnwritablePathFailsAtOnce) {
    // The folders in the path do not exist, so no file can be created there. The box's text is not
    // compared, only that one appears and says something.
    EXPECT_FALSE(m_doc->SaveToFile(m_dir.WFile("no/such/folder.qzf")));
    EXPECT_FALSE(m_boxes.TakeOne().text.IsEmpty());
}

}  // namespace
