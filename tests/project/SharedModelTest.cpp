// Items bound to one catalog model share what they never change with its
// definitions; a rule's change on one item stays on that item, through a save
// and a reopen.

#include <gtest/gtest.h>

#include <string>

#include "catalog/ProductStore.h"
#include "control/Deployment.h"
#include "control/HalcyrinApp.h"
#include "control/User.h"
#include "foundation/FileXML.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "rules/RuleLogic.h"
#include "support/Support.h"
#include "tests/catalog/ProductFileUtil.h"
#include "tests/project/RecordText.h"

using recordtext::Contains;

namespace {

constexpr int32_t kModel = 2097153;

// One product of two list properties, read as the catalog reads it.
const char kProduct[] =
    "<PRODUCT>\n<PRODUCTID>2097153</PRODUCTID>\n<MODELVER>1</MODELVER>\n<LABEL>Edge switch</LABEL>\n"
    "<PART>\n<PARTID>2097153</PARTID>\n<PARTNUMBER>ES-8</PARTNUMBER>\n</PART>\n</PRODUCT>\n"
    "<PROPERTY>\n<PRODUCTID>2097153</PRODUCTID>\n<MODELVER>1</MODELVER>\n<PROPERTYID>3</PROPERTYID>\n"
    "<LABEL>Uplink</LABEL>\n<DATATYPE>1</DATATYPE>\n<CODEDEF>1</CODEDEF>\n<VALUEDEF>1G</VALUEDEF>\n"
    "<OPTION>\n<OPTIONID>1</OPTIONID>\n<LABEL>1G</LABEL>\n</OPTION>\n"
    "<OPTION>\n<OPTIONID>2</OPTIONID>\n<LABEL>10G</LABEL>\n</OPTION>\n"
    "<OPTION>\n<OPTIONID>3</OPTIONID>\n<LABEL>25G</LABEL>\n</OPTION>\n</PROPERTY>\n"
    "<PROPERTY>\n<PRODUCTID>2097153</PRODUCTID>\n<MODELVER>1</MODELVER>\n<PROPERTYID>4</PROPERTYID>\n"
    "<LABEL>Power</LABEL>\n<DATATYPE>1</DATATYPE>\n<CODEDEF>1</CODEDEF>\n<VALUEDEF>AC</VALUEDEF>\n"
    "<OPTION>\n<OPTIONID>1</OPTIONID>\n<LABEL>AC</LABEL>\n</OPTION>\n"
    "<OPTION>\n<OPTIONID>2</OPTIONID>\n<LABEL>DC</LABEL>\n</OPTION>\n</PROPERTY>\n";

class SharedModel : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        theApp.m_pProductSpecSet = &m_store;
        theApp.m_pUser = &m_user;
        theApp.m_pDeployment = &m_deployment;
        theApp.m_pDoc = &m_doc;
        productfile::AddProducts(m_store, kProduct, kModel, L"ES-8");
        m_doc.NewProject();
    }
    void TearDown() override {
        m_doc.DeleteContents();
        AppFixture::TearDown();
    }

    CProduct* Model() { return m_store.GetProduct(kModel, 1); }
    CSiteDesignSet* Set() { return m_doc.m_sites[0]->m_pDesignSet; }
    CEquipment* Item(int i) { return Set()->m_equipment[i]; }
    static const CProperty* Uplink(CEquipment* item) { return item->FindProperty(3); }
    CProperty* Definition() { return Model()->FindProperty(3); }

    CProductSpecSet m_store;
    CUser m_user;
    CDeployment m_deployment;
    CVoklaDoc m_doc;
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
};

TEST_F(SharedModel, ARulesChangeStaysOnItsItemThroughSaveAndReopen) {
    ASSERT_NE(Model(), nullptr);
    for (int id = 1; id <= 3; ++id) {
        auto* item = new CEquipment(Set(), Model(), id, nullptr);
        item->m_nLabelNumber = id;
        Set()->m_equipment.Add(item);
    }
    const std::string first = m_dir.File("first.qzf");
    ASSERT_TRUE(m_doc.SaveToFile(CString(first)));
    ASSERT_TRUE(m_doc.OpenFile(CString(first)));
    ASSERT_EQ(Set()->m_equipment.GetSize(), 3);
    // Opened, the items read their options from the model's definition.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Uplink(Item(i))->m_options.IsSharedWith(Definition()->m_options)) << i;

    CEquipment* changed = Item(1);
    theApp.m_ruleLogic.ApplyEffects(L"($PROP3$=\"Fast\"$LABEL$)", changed, 0, RULE_MODE_APPLY);
    theApp.m_ruleLogic.ApplyEffects(L"($PROP3$=2$GRAYOPT$)", changed, 0, RULE_MODE_APPLY);
    EXPECT_EQ(Uplink(changed)->m_strLabel, CString(L"Fast"));
    EXPECT_EQ(Uplink(changed)->m_options[1]->m_bEnabled, 0);
    EXPECT_FALSE(Uplink(changed)->m_options.IsSharedWith(Definition()->m_options));
    for (int i : {0, 2}) {
        EXPECT_EQ(Uplink(Item(i))->m_strLabel, CString(L"Uplink")) << i;
        EXPECT_EQ(Uplink(Item(i))->m_options[1]->m_bEnabled, 1) << i;
        EXPECT_TRUE(Uplink(Item(i))->m_options.IsSharedWith(Definition()->m_options)) << i;
    }
    EXPECT_EQ(Definition()->m_strLabel, CString(L"Uplink"));
    EXPECT_EQ(std::as_const(Definition()->m_options)[1]->m_bEnabled, 1);

    // The item's own texts are saved as it holds them; the others as the catalog has them.
    const std::string second = m_dir.File("second.qzf");
    ASSERT_TRUE(m_doc.SaveToFile(CString(second)));
    std::string body;
    {
        CFileXML saved(FXF_READ, FILE_TYPE_PROJECT, CString(second));
        body.assign(reinterpret_cast<const char*>(saved.GetBuffer()), saved.GetSize());
    }
    EXPECT_TRUE(Contains(body, "<LABEL>Fast</LABEL>"));
    size_t count = 0;
    for (size_t at = body.find("<LABEL>Uplink</LABEL>"); at != std::string::npos;
         at = body.find("<LABEL>Uplink</LABEL>", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);

    // The load re-applies the catalog's texts and option states to every item, as it always has.
    ASSERT_TRUE(m_doc.OpenFile(CString(second)));
    ASSERT_EQ(Set()->m_equipment.GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Uplink(Item(i))->m_strLabel, CString(L"Uplink")) << i;
        EXPECT_EQ(Uplink(Item(i))->m_options[1]->m_bEnabled, 1) << i;
    }
    EXPECT_EQ(Definition()->m_strLabel, CString(L"Uplink"));
    EXPECT_EQ(std::as_const(Definition()->m_options)[1]->m_bEnabled, 1);
    EXPECT_TRUE(m_boxes.Take().empty());
}

}  // namespace
