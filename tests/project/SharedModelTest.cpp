// Items bound to one catalog model share what they never change with its
// definitions; a rule's change on one item stays on that item, through a save
// and a reopen.

#include <gtest/gtest.h>

#include <string>

#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "rules/RuleLogic.h"
#include "support/Support.h"
#include "tests/catalog/ProductFileUtil.h"
#include "tests/project/RecordText.h"

using recordtext::Contains;

namespace {

// Checks that items built from one catalog model read the texts and option lists of its
// definitions until a change gives an item its own. The fixture reads the product text below into
// a store, hangs the store and a fresh document on theApp, and binds items of the first site to
// that model. Tests change items by rule strings, SetPropertyValue or assignment, then compare
// them with the definition by text and by IsSharedWith. The ids in the text must match kModel,
// property 3 and version 1, which the helpers look up.
constexpr int32_t kModel = 2097153;

// One product of two list properties and a port, read as the catalog reads it.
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
    "<OPTION>\n<OPTIONID>2</OPTIONID>\n<LABEL>DC</LABEL>\n</OPTION>\n</PROPERTY>\n"
    "<PORT>\n<PRODUCTID>2097153</PRODUCTID>\n<PORTID>1</PORTID>\n<TYPEID>1</TYPEID>\n<LABEL>Gi1</LABEL>\n"
    "<TOOLTIP>Uplink port</TOOLTIP>\n</PORT>\n";

// Model, Definition and ModelPort reach the catalog's side, Item, Uplink and Port the site's side.
// SetUp leaves the project without items, so a test adds its own with AddItems.
class SharedModel : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // theApp gets its pointers before the product is read and the project made, so both steps
        // run with this fixture's store, user, deployment and document in place.
        theApp.m_pProductSpecSet = &m_store;
        theApp.m_pUser = &m_user;
        theApp.m_pDeployment = &m_deployment;
        theApp.m_pDoc = &m_doc;
        productfile::AddProducts(m_store, kProduct, kModel, L"ES-8");
        m_doc.NewProject();
    }
    void TearDown() override {
        // The document is emptied first, while theApp still points to this fixture's store and
        // user.
        m_doc.DeleteContents();
        AppFixture::TearDown();
    }

    // Looked up afresh on each call, so after a catalog reload it gives the new record. ModelPort
    // and Definition use the result unchecked, which is why the tests first assert that it is not
    // null.
    CProduct* Model() { return m_store.GetProduct(kModel, 1); }
    // Ids start at 1 while Item counts from 0: after AddItems(3), Item(1) has label number 2. Call
    // it once per test, as a second call would repeat the ids.
    void AddItems(int count) {
        for (int id = 1; id <= count; ++id) {
            auto* item = new CEquipment(Set(), Model(), id, nullptr);
            item->m_nLabelNumber = id;
            Set()->m_equipment.Add(item);
        }
    }
    static CPort* Port(CEquipment* item) { return item->m_ports.IsEmpty() ? nullptr : item->m_ports[0]; }
    CPort* ModelPort() { return Model()->m_ports[0]; }
    CSiteDesignSet* Set() { return m_doc.m_sites[0]->m_pDesignSet; }
    CEquipment* Item(int i) { return Set()->m_equipment[i]; }
    // The const result makes m_options[1] a const access, and the first test expects a list to be
    // still shared right after such a read. Definition returns a non-const property, so its
    // options are read through std::as_const.
    static const CProperty* Uplink(CEquipment* item) { return item->FindProperty(3); }
    CProperty* Definition() { return Model()->FindProperty(3); }

    // Members are destroyed in reverse order, so the document goes before the store that holds the
    // models its items point to.
    CProductSpecSet m_store;
    CUser m_user;
    CDeployment m_deployment;
    CVoklaDoc m_doc;
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
};

TEST_F(SharedModel, ARulesChangeStaysOnItsItemThroughSaveAndReopen) {
    ASSERT_NE(Model(), nullptr);
    AddItems(3);
    const std::string first = m_dir.File("first.qzf");
    ASSERT_TRUE(m_doc.SaveToFile(CString(first)));
    ASSERT_TRUE(m_doc.OpenFile(CString(first)));
    // Still 3 and not 6: opening replaces the items in the document. Pointers to items are
    // therefore fetched after an open, as with changed below.
    ASSERT_EQ(Set()->m_equipment.GetSize(), 3);
    // Opened, the items read their options from the model's definition.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Uplink(Item(i))->m_options.IsSharedWith(Definition()->m_options)) << i;

    CEquipment* changed = Item(1);
    theApp.m_ruleLogic.ApplyEffects(L"($PROP3$=\"Fast\"$LABEL$)", changed, 0, RULE_MODE_APPLY);
    // GRAYOPT takes the option id, while m_options is indexed from 0: id 2 is the 10G option at
    // index 1.
    theApp.m_ruleLogic.ApplyEffects(L"($PROP3$=2$GRAYOPT$)", changed, 0, RULE_MODE_APPLY);
    EXPECT_EQ(Uplink(changed)->m_strLabel, CString(L"Fast"));
    EXPECT_EQ(Uplink(changed)->m_options[1]->m_bEnabled, 0);
    // The enabled state sits in the option list, so graying one option gives this item a list of
    // its own. A label change alone does not, as the copy test below shows.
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
        // The text is copied out of the buffer while saved is alive, and the block ends saved
        // before the same file is opened again.
        CFileXML saved(FXF_READ, FILE_TYPE_PROJECT, CString(second));
        body.assign(reinterpret_cast<const char*>(saved.GetBuffer()), saved.GetSize());
    }
    EXPECT_TRUE(Contains(body, "<LABEL>Fast</LABEL>"));
    size_t count = 0;
    for (size_t at = body.find("<LABEL>Uplink</LABEL>"); at != std::string::npos;
         at = body.find("<LABEL>Uplink</LABEL>", at + 1))
        ++count;
    // Three items were written and one of them as Fast, which leaves two with the catalog's label.
    EXPECT_EQ(count, 2u);

    // The load re-applies the catalog's texts and option states to every item, as it always has.
    ASSERT_TRUE(m_doc.OpenFile(CString(second)));
    ASSERT_EQ(Set()->m_equipment.GetSize(), 3);
    // Item 1 was saved as Fast with option 2 grayed, and it comes back as Uplink with that option
    // enabled.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Uplink(Item(i))->m_strLabel, CString(L"Uplink")) << i;
        EXPECT_EQ(Uplink(Item(i))->m_options[1]->m_bEnabled, 1) << i;
    }
    EXPECT_EQ(Definition()->m_strLabel, CString(L"Uplink"));
    EXPECT_EQ(std::as_const(Definition()->m_options)[1]->m_bEnabled, 1);
    // No save, open or rule in this test may have raised a message box.
    EXPECT_TRUE(m_boxes.Take().empty());
}

// Opened, an item whose stored choice is the model's keeps the definition's
// code text; one the user changed holds its own, and each reopens as saved.
TEST_F(SharedModel, StoredChoicesReopenAsSavedAndKeepTheDefinitionsCode) {
    ASSERT_NE(Model(), nullptr);
    AddItems(3);
    // Code 3 picks the third option, so the value expected after the reopen is that option's
    // label, 25G. The other two items stay on CODEDEF 1, which is 1G.
    Item(1)->SetPropertyValue(Item(1)->FindProperty(3), L"", L"3");
    const std::string path = m_dir.File("choices.qzf");
    // The second round saves what the first one loaded, so a choice that changed in loading or in
    // writing again would show up there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(m_doc.SaveToFile(CString(path)));
        ASSERT_TRUE(m_doc.OpenFile(CString(path)));
        ASSERT_EQ(Set()->m_equipment.GetSize(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const CProperty* uplink = Uplink(Item(i));
            EXPECT_EQ(uplink->m_strCode, CString(i == 1 ? L"3" : L"1"));
            EXPECT_EQ(uplink->m_strValue, CString(i == 1 ? L"25G" : L"1G"));
            // Equal text is not enough here: the code must use the definition's own buffer for
            // items 0 and 2, and a different one for item 1.
            EXPECT_EQ(uplink->m_strCode.SharesBufferWith(Definition()->m_strCode), i != 1);
        }
        EXPECT_EQ(Definition()->m_strCode, CString(L"1"));
    }
    EXPECT_TRUE(m_boxes.Take().empty());
}

// Bound items hold the definitions' texts rather than copies; a change by a
// rule or by the user gives that item a text of its own and no other.
TEST_F(SharedModel, ItemsShareTheDefinitionsTextsUntilOneChangesThem) {
    ASSERT_NE(Model(), nullptr);
    AddItems(3);
    // There is no save or open in this test, so the sharing has to come from constructing the
    // items on the model.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CProperty* uplink = Uplink(Item(i));
        EXPECT_TRUE(uplink->m_strLabel.IsSharedWith(Definition()->m_strLabel));
        EXPECT_TRUE(uplink->m_strValueDef.IsSharedWith(Definition()->m_strValueDef));
        ASSERT_NE(Port(Item(i)), nullptr);
        EXPECT_TRUE(Port(Item(i))->m_strLabel.IsSharedWith(ModelPort()->m_strLabel));
        EXPECT_TRUE(Port(Item(i))->m_strTooltip.IsSharedWith(ModelPort()->m_strTooltip));
    }

    // Each item is changed in a different place: a property tooltip on item 0, an option label on
    // item 1, port texts on item 2. The loop below can then use the other two as the untouched
    // ones.
    theApp.m_ruleLogic.ApplyEffects(L"($PROP3$=\"Fast uplink\"$TOOLTIP$)", Item(0), 0, RULE_MODE_APPLY);
    theApp.m_ruleLogic.ApplyEffects(L"($PROP3.OPT2$=\"Ten\")", Item(1), 0, RULE_MODE_APPLY);
    Port(Item(2))->m_strLabel = L"Gi1 (core)";
    // Appending has to start from the shared text and leave it alone: the item gets "Uplink port
    // to the core" while the model's port keeps "Uplink port".
    Port(Item(2))->m_strTooltip += L" to the core";

    EXPECT_EQ(Uplink(Item(0))->m_strTooltip, CString(L"Fast uplink"));
    EXPECT_EQ(std::as_const(Uplink(Item(1))->m_options)[1]->m_strLabel, CString(L"Ten"));
    EXPECT_EQ(Port(Item(2))->m_strLabel, CString(L"Gi1 (core)"));
    EXPECT_EQ(Port(Item(2))->m_strTooltip, CString(L"Uplink port to the core"));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CProperty* uplink = Uplink(Item(i));
        if (i != 0) {
            EXPECT_TRUE(uplink->m_strTooltip.IsEmpty());
        }
        if (i != 1) {
            EXPECT_EQ(std::as_const(uplink->m_options)[1]->m_strLabel, CString(L"10G"));
        }
        if (i != 2) {
            EXPECT_TRUE(Port(Item(i))->m_strLabel.IsSharedWith(ModelPort()->m_strLabel));
            EXPECT_EQ(Port(Item(i))->m_strTooltip, CString(L"Uplink port"));
        }
        // This holds for item 0 as well, whose tooltip was changed: texts part from the definition
        // one by one, not the whole property at once.
        EXPECT_TRUE(uplink->m_strLabel.IsSharedWith(Definition()->m_strLabel));
    }
    EXPECT_TRUE(Definition()->m_strTooltip.IsEmpty());
    EXPECT_EQ(std::as_const(Definition()->m_options)[1]->m_strLabel, CString(L"10G"));
    EXPECT_EQ(ModelPort()->m_strLabel, CString(L"Gi1"));
    EXPECT_EQ(ModelPort()->m_strTooltip, CString(L"Uplink port"));
}

// A copy of an item shares what the item shares; a change on either side stays there.
TEST_F(SharedModel, ACopyOfAnItemAndTheItemChangeApart) {
    ASSERT_NE(Model(), nullptr);
    AddItems(1);
    CEquipment* original = Item(0);
    // The change comes before the copy is made, so the copy has to take over the item's own label
    // as well as what is still shared.
    theApp.m_ruleLogic.ApplyEffects(L"($PROP3$=\"Fast\"$LABEL$)", original, 0, RULE_MODE_APPLY);
    CEquipment* copy = CEquipment::Clone(Set(), *original);
    // The original has id 1, so the copy gets 2 before it joins the same set.
    copy->m_nEquipmentId = 2;
    Set()->m_equipment.Add(copy);
    ASSERT_NE(Uplink(copy), nullptr);
    EXPECT_EQ(Uplink(copy)->m_strLabel, CString(L"Fast"));
    // The original has a label of its own, but its option list was untouched, so the copy shares
    // that list with the definition too.
    EXPECT_TRUE(Uplink(copy)->m_options.IsSharedWith(Definition()->m_options));
    EXPECT_TRUE(Uplink(copy)->m_strValueDef.IsSharedWith(Definition()->m_strValueDef));

    // From here both sides change: the copy gets a new label and a grayed option 3 at index 2, the
    // original a new label for option 2 of property 4. Neither may show on the other or on the
    // model.
    theApp.m_ruleLogic.ApplyEffects(L"($PROP3$=\"Faster\"$LABEL$)", copy, 0, RULE_MODE_APPLY);
    theApp.m_ruleLogic.ApplyEffects(L"($PROP3$=3$GRAYOPT$)", copy, 0, RULE_MODE_APPLY);
    theApp.m_ruleLogic.ApplyEffects(L"($PROP4.OPT2$=\"48V DC\")", original, 0, RULE_MODE_APPLY);
    EXPECT_EQ(Uplink(original)->m_strLabel, CString(L"Fast"));
    EXPECT_EQ(Uplink(copy)->m_strLabel, CString(L"Faster"));
    EXPECT_EQ(std::as_const(Uplink(original)->m_options)[2]->m_bEnabled, 1);
    EXPECT_EQ(std::as_const(Uplink(copy)->m_options)[2]->m_bEnabled, 0);
    EXPECT_EQ(std::as_const(original->FindProperty(4)->m_options)[1]->m_strLabel, CString(L"48V DC"));
    EXPECT_EQ(std::as_const(copy->FindProperty(4)->m_options)[1]->m_strLabel, CString(L"DC"));
    EXPECT_EQ(Definition()->m_strLabel, CString(L"Uplink"));
    EXPECT_EQ(std::as_const(Definition()->m_options)[2]->m_bEnabled, 1);
    EXPECT_EQ(std::as_const(Model()->FindProperty(4)->m_options)[1]->m_strLabel, CString(L"DC"));
}

// Items keep what they share when the catalog's records are let go under them,
// and take the reloaded catalog's texts on their next validation.
TEST_F(SharedModel, ItemsKeepTheirTextsWhenTheCatalogIsReloaded) {
    ASSERT_NE(Model(), nullptr);
    AddItems(3);
    theApp.m_ruleLogic.ApplyEffects(L"($PROP3$=\"Fast\"$LABEL$)", Item(1), 0, RULE_MODE_APPLY);
    // The model pointers are cleared before the products are removed, so no item is left pointing
    // at a removed record. Until they are set again below, the items are just read.
    for (int i = 0; i < 3; ++i) Item(i)->m_pModel = nullptr;
    m_store.m_products.RemoveAll();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Uplink(Item(i))->m_strLabel, CString(i == 1 ? L"Fast" : L"Uplink"));
        EXPECT_EQ(Uplink(Item(i))->m_strValueDef, CString(L"1G"));
        EXPECT_EQ(std::as_const(Uplink(Item(i))->m_options)[1]->m_strLabel, CString(L"10G"));
        EXPECT_EQ(Port(Item(i))->m_strLabel, CString(L"Gi1"));
    }

    std::string reloaded = kProduct;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"<LABEL>Uplink</LABEL>", "<LABEL>Uplink port</LABEL>"},
                                   {"<LABEL>10G</LABEL>", "<LABEL>10GE</LABEL>"}}) {
        const size_t at = reloaded.find(from);
        // Without a match, replace would be called with npos and throw; the assert stops the test
        // with the text that was not found.
        ASSERT_NE(at, std::string::npos) << from;
        reloaded.replace(at, from.size(), to);
    }
    productfile::AddProducts(m_store, reloaded, kModel, L"ES-8");
    ASSERT_NE(Model(), nullptr);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The new model has to be bound before validating, as the pointer was cleared above. Item
        // 1 then loses Fast too: all three take "Uplink port" and share it with the new
        // definition.
        Item(i)->m_pModel = Model();
        Set()->ValidateEquipment(Item(i), nullptr, 0);
        EXPECT_EQ(Uplink(Item(i))->m_strLabel, CString(L"Uplink port"));
        EXPECT_TRUE(Uplink(Item(i))->m_strLabel.IsSharedWith(Definition()->m_strLabel));
        EXPECT_EQ(std::as_const(Uplink(Item(i))->m_options)[1]->m_strLabel, CString(L"10GE"));
    }
}

}  // namespace
