// A load that an exception breaks off leaves a new project, not a half-read
// one: Cancel in the box of a missing product, and items nested too deeply.

#include <gtest/gtest.h>

#include <string>

#include "catalog/ProductListing.h"
#include "control/HalcyrinApp.h"
#include "control/HalcyrinCtrl.h"
#include "foundation/FileXML.h"
#include "platform/base/MessageBox.h"
#include "pricing/DesignEffort.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/VoklaDoc.h"
#include "support/CatalogFixture.h"
#include "support/Support.h"
#include "tests/project/EquipmentFixture.h"

namespace {

// The inner text lands after MODELVERSION and just before the closing tag, so a PLUGINS block
// passed there makes this item the parent of the items inside it.
std::string Item(int32_t id, int32_t product, const std::string& inner = std::string()) {
    return "<EQUIPMENT>\n<EQUIPMENTID>" + std::to_string(id) + "</EQUIPMENTID>\n<PRODUCTID>" + std::to_string(product) +
           "</PRODUCTID>\n<MODELVERSION>1</MODELVERSION>\n" + inner + "</EQUIPMENT>\n";
}

// SYSTEMID 9, the label "Half" and the name "Half read" all stand before the items. A load that
// breaks off within the items has therefore passed them already, and any that stay behind show up
// in ExpectNewProject.
std::string Project(const std::string& items) {
    return "<CONFIGPROJECT>\n<DETAIL>\n<SYSTEMID>9</SYSTEMID>\n</DETAIL>\n<DESIGNS>\n<DESIGN>\n<LABEL>Half</LABEL>\n"
           "</DESIGN>\n</DESIGNS>\n<SITES>\n<SITE>\n<SITEID>3</SITEID>\n<SITENAME>Half read</SITENAME>\n<DESIGNSET>\n"
           "<EQUIPMENTS>\n" +
           items + "</EQUIPMENTS>\n</DESIGNSET>\n</SITE>\n</SITES>\n</CONFIGPROJECT>\n";
}

class LoadErrors : public equiptest::EquipmentFixture {
protected:
    // The current control must be this fixture's own, because ExpectNewProject looks at its
    // current site. Clear empties the document the base prepared, so the two inherited pointers
    // are nulled rather than kept.
    void SetUp() override {
        EquipmentFixture::SetUp();
        theApp.m_pCurrentCtrl = &m_ctrl;
        testsupport::ListStoreProducts(*m_store);
        m_doc->Clear();
        m_site = nullptr;
        m_set = nullptr;
    }
    void TearDown() override {
        m_doc->Clear();
        EquipmentFixture::TearDown();
    }
    // The writer is closed before the path is handed back, so the file is complete when OpenFile
    // reads it. Each call writes the same name, so a second call replaces the first file.
    std::string WriteFile(const std::string& body) {
        const std::string path = m_dir.File("broken.qzf");
        CFileXML out(FXF_WRITE, FILE_TYPE_PROJECT, CString(path));
        out.Append(body.data(), body.size());
        out.Close();
        return path;
    }
    // The ASSERT on the count guards the index in the lines below it. It leaves only this helper,
    // not the test that called it.
    void ExpectNewProject() {
        ASSERT_EQ(m_doc->m_sites.GetSize(), 1);
        EXPECT_EQ(m_doc->m_sites[0]->m_strName, L"Site 1");
        EXPECT_TRUE(m_doc->m_sites[0]->m_pDesignSet->m_equipment.IsEmpty());
        ASSERT_NE(m_doc->m_pCurrentDesign, nullptr);
        EXPECT_TRUE(m_doc->m_pCurrentDesign->m_strLabel.IsEmpty());
        EXPECT_EQ(m_ctrl.m_pCurrentSite, m_doc->m_sites[0]);
    }

    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
    CHalcyrinCtrl m_ctrl;
};

TEST_F(LoadErrors, CancelOnAMissingProduct) {
    // A good item comes first, so the set already holds equipment when product 2097999 stops the
    // load.
    const std::string path = WriteFile(Project(Item(1, equiptest::kSwitch) + Item(2, 2097999)));
    m_boxes.Answer(IDCANCEL);
    EXPECT_FALSE(m_doc->OpenFile(CString(path)));
    const std::vector<MessageBoxRequest> boxes = m_boxes.Take();
    // The first box is the question about the product, answered with Cancel; the second reports
    // that the load broke off.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].text.Find(L"2097999") >= 0) << boxes[0].text.ToUtf8();
    EXPECT_EQ(boxes[1].text, L"ERROR: Unable to complete the loading process.");
    ExpectNewProject();
}

TEST_F(LoadErrors, ItemsNestedTooDeeply) {
    std::string nested;
    // The tree is built from the inside out: the first pass makes item 17 without plug-ins, and
    // each later pass wraps the result, ending with item 1 outermost. That gives 17 items in 16
    // PLUGINS blocks.
    for (int level = 17; level >= 1; --level)
        nested = Item(level, equiptest::kSwitch, nested.empty() ? std::string() : "<PLUGINS>\n" + nested + "</PLUGINS>\n");
    const std::string path = WriteFile(Project(nested));
    EXPECT_FALSE(m_doc->OpenFile(CString(path)));
    EXPECT_EQ(m_boxes.TakeOne().text, L"ERROR: Unable to complete the loading process.");
    ExpectNewProject();

    // The memory road: the exception goes on to the caller, the project is new.
    const std::string body = Project(nested);
    CFileXML in(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, body.data(), body.size());
    // OpenFile above turned the failure into a box and a false result. Here it reaches the caller
    // as an exception, yet the document must still be reset.
    EXPECT_ANY_THROW(m_doc->LoadProject(in));
    ExpectNewProject();
}

TEST_F(LoadErrors, ATagWithANulInItsNameIsAnUnknownElement) {
    // Cut inside the tag: nothing is read past the name, the file has no site.
    const std::string cut("<DETAIL><PROPERTY><PROPERTYID\0L></PROPERTYID\0 ", 46);
    EXPECT_FALSE(m_doc->OpenFile(CString(WriteFile(cut))));
    EXPECT_EQ(m_boxes.TakeOne().text, L"The selected file cannot be loaded because it does not contain a site.");
    ExpectNewProject();

    // Whole: the element is skipped and what follows it is read.
    std::string body = Project(Item(1, equiptest::kSwitch));
    const std::string name = "<SITENAME>Half read</SITENAME>\n";
    // The 31 bytes count both NULs and the line end. The odd element stands before the real
    // SITENAME, so the reader must get past its closing tag to find "Right".
    body.replace(body.find(name), name.size(),
                 std::string("<SITENAME\0X>Wrong</SITENAME\0X>\n", 31) + "<SITENAME>Right</SITENAME>\n");
    EXPECT_TRUE(m_doc->OpenFile(CString(WriteFile(body))));
    ASSERT_EQ(m_doc->m_sites.GetSize(), 1);
    EXPECT_EQ(m_doc->m_sites[0]->m_strName, L"Right");
    EXPECT_EQ(m_doc->m_sites[0]->m_pDesignSet->m_equipment.GetSize(), 1);
    m_boxes.Take();
}

}  // namespace
