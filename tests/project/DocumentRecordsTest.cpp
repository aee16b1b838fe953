// The records the document carries for others: the add-in data records, the
// deployment's user images, and the quote header kept byte for byte with only
// its changed fields rewritten.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalog/Property.h"
#include "control/HalcyrinApp.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "foundation/QuorvelImage.h"
#include "pricing/DesignEffort.h"
#include "project/Layer.h"
#include "project/PluginData.h"
#include "project/VoklaDoc.h"
#include "support/Support.h"
#include "tests/project/RecordText.h"

using recordtext::Contains;

namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class DocRecords : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        m_doc = std::make_unique<CVoklaDoc>();
        theApp.m_pDoc = m_doc.get();
        theApp.m_pDeployment = &m_deployment;
    }
    void TearDown() override {
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pDeployment = nullptr;
        AppFixture::TearDown();
    }
    std::string WriteBody() {
        return recordtext::Write([&](CFileXML& out) { m_doc->WriteProject(out); });
    }
    void ReadBody(const std::string& text) {
        auto in = recordtext::Open(text);
        EXPECT_TRUE(m_doc->ReadProject(*in, 0));
    }

    CDeployment m_deployment;
    std::unique_ptr<CVoklaDoc> m_doc;
};

// ---- add-in data ----

TEST_F(DocRecords, PluginDataComesBackWithItsBytes) {
    const std::string bytes("\x01\x00\xff\nA\tz", 7);
    for (int i = 0; i < 2; ++i) {
        auto* data = new CPluginData;
        data->m_nCaller = i;  // 0 is written too
        data->m_nTypeId = 20 + i;
        data->m_nReference = -3;
        data->m_nDataId = 40 + i;
        data->m_nSize = int32_t(bytes.size());
        data->m_data.assign(bytes.begin(), bytes.end());
        m_doc->m_pluginData.Add(data);
    }
    const std::string text = WriteBody();
    EXPECT_TRUE(Contains(text, "<PLUGINDATAARRAY>\n<PLUGINDATA>\n<CALLER>0</CALLER>\n<TYPEID>20</TYPEID>\n"
                               "<REFERENCE>-3</REFERENCE>\n<DATAID>40</DATAID>\n<SIZE>7</SIZE>\n<DATA>" +
                                   bytes + "</DATA>\n</PLUGINDATA>\n"))
        << text;

    m_doc->DeleteContents();
    // An unknown tag inside a record is passed over.
    ReadBody(Replace(text, "<SIZE>7</SIZE>\n", "<SIZE>7</SIZE>\n<LATER>5</LATER>\n"));
    ASSERT_EQ(m_doc->m_pluginData.GetSize(), 2);
    const CPluginData* second = m_doc->m_pluginData[1];
    EXPECT_EQ(second->m_nCaller, 1);
    EXPECT_EQ(second->m_nTypeId, 21);
    EXPECT_EQ(second->m_nReference, -3);
    EXPECT_EQ(second->m_nDataId, 41);
    EXPECT_EQ(second->m_nSize, 7);
    EXPECT_EQ(std::string(second->m_data.begin(), second->m_data.end()), bytes);
    EXPECT_EQ(WriteBody(), text);
}

// ---- user images ----

const char kImages[] =
    "<USERIMAGES>\n"
    "<IMAGE>\n<IMAGEID>5</IMAGEID>\n<TYPE>2</TYPE>\n<LABEL>Logo</LABEL>\n<FLAGS>4</FLAGS>\n"
    "<NATIMAGE>PNGDATA</NATIMAGE>\n</IMAGE>\n"
    "<CLIENTIMAGE>\n<IMAGEID>6</IMAGEID>\n<LABEL>Old</LABEL>\n</CLIENTIMAGE>\n"
    "<OTHER>1</OTHER>\n"
    "</USERIMAGES>\n"
    "<LAYER>\n<LAYREID>3</LAYREID>\n</LAYER>\n";

TEST_F(DocRecords, UserImagesAccumulateUntilTheContentsGo) {
    ReadBody(kImages);
    ReadBody(kImages);
    ASSERT_EQ(m_deployment.m_userImages.GetSize(), 4);
    EXPECT_EQ(m_deployment.m_userImages[0]->m_nImageId, 5);
    EXPECT_EQ(m_deployment.m_userImages[0]->m_strLabel, L"Logo");
    EXPECT_EQ(m_deployment.m_userImages[0]->m_natImage.GetSize(), 7u);
    EXPECT_EQ(m_deployment.m_userImages[1]->m_nImageId, 6);
    // What follows the block is read as usual.
    ASSERT_EQ(m_doc->m_layers.GetSize(), 2);
    EXPECT_EQ(m_doc->m_layers[1]->m_dwLayerId, 3u);

    const std::string text = WriteBody();
    EXPECT_TRUE(Contains(text, "<USERIMAGES>\n<IMAGE>\n<IMAGEID>5</IMAGEID>\n")) << text;
    EXPECT_TRUE(Contains(text, "</IMAGE>\n</USERIMAGES>\n")) << text;

    m_doc->DeleteContents();
    EXPECT_TRUE(m_deployment.m_userImages.IsEmpty());
}

TEST_F(DocRecords, WithoutADeploymentTheBlockIsEmptyAndPassedOver) {
    theApp.m_pDeployment = nullptr;
    ReadBody(kImages);
    EXPECT_EQ(m_doc->m_layers.GetSize(), 1);
    EXPECT_TRUE(Contains(WriteBody(), "</DESIGNS>\n<USERIMAGES>\n</USERIMAGES>\n<SITES>\n"));
    m_doc->DeleteContents();
    EXPECT_TRUE(m_deployment.m_userImages.IsEmpty());
}

TEST_F(DocRecords, TheInterpreterForgetsDeletedContents) {
    m_doc->NewProject();
    CRuleLogic& logic = theApp.m_ruleLogic;
    logic.m_pSystem = m_doc->m_pSystem;
    logic.m_pDesign = m_doc->m_pCurrentDesign;
    logic.m_pSite = m_doc->m_sites[0];
    m_doc->DeleteContents();
    EXPECT_EQ(logic.m_pSystem, nullptr);
    EXPECT_EQ(logic.m_pDesign, nullptr);
    EXPECT_EQ(logic.m_pSite, nullptr);
    EXPECT_EQ(m_doc->m_pSystem, nullptr);
    EXPECT_EQ(m_doc->m_pCurrentDesign, nullptr);
    EXPECT_TRUE(m_doc->m_sites.IsEmpty());
    EXPECT_TRUE(m_doc->m_designs.IsEmpty());
}

// ---- the kept quote header ----

class KeptDesign : public DocRecords {
protected:
    void SetUp() override {
        DocRecords::SetUp();
        m_fixture = recordtext::Fixture("document_design/kept.txt");
        auto in = recordtext::Open(m_fixture, "DESIGN");
        m_design = new CDesignEffort;
        m_doc->m_designs.Add(m_design);
        m_doc->m_pCurrentDesign = m_design;
        m_design->Read(*in);
    }
    std::string Written() {
        return recordtext::Write([&](CFileXML& out) { m_design->Write(out); });
    }

    std::string m_fixture;
    CDesignEffort* m_design = nullptr;
};

TEST_F(KeptDesign, FieldsAreReadFromTheKeptElement) {
    EXPECT_EQ(m_design->m_nDesignId, 7);
    EXPECT_EQ(m_design->m_nType, 1);
    EXPECT_EQ(m_design->m_nCustomer, 12);
    EXPECT_EQ(m_design->m_nContactOrg, 13);
    EXPECT_EQ(m_design->m_nBillToContOrg, -1);  // absent: the default
    EXPECT_EQ(m_design->m_strLabel, L"Quote A");
    EXPECT_EQ(m_design->m_strPayment, L"Net 30");
    EXPECT_EQ(m_design->m_nCurrency, 978);
    EXPECT_EQ(m_design->m_dwQuoteFlags, 16384u);
    // The older single id joins the list.
    EXPECT_EQ(m_design->m_priceListIds, (std::vector<int32_t>{209715201, 209715202}));
    // The Status property is dropped; the TYPE inside a property is the property's.
    ASSERT_EQ(m_design->m_properties.GetSize(), 1);
    EXPECT_EQ(m_design->m_properties[0]->m_nPropertyId, 77);
    // Discount fields are the discounts' own, not their conditions'.
    ASSERT_EQ(m_design->m_discounts.GetSize(), 2);
    EXPECT_EQ(m_design->m_discounts[0]->m_fValue, 4.5);
    EXPECT_EQ(m_design->m_discounts[0]->m_nType, 0);
    EXPECT_EQ(m_design->m_discounts[0]->m_nApplyTo, 3);
    EXPECT_EQ(m_design->m_discounts[0]->m_nFlags, 16);
    EXPECT_EQ(m_design->m_discounts[1]->m_nApplyTo, -1);
}

TEST_F(KeptDesign, UnchangedItWritesItsOwnBytes) { EXPECT_EQ(Written(), m_fixture); }

TEST_F(KeptDesign, PriceListAndDiscountRewriteOnlyTheirFields) {
    m_doc->SetPriceList(12.5, 55, 840);
    std::string expected = Replace(m_fixture, "<CURRENCY>978</CURRENCY>", "<CURRENCY>840</CURRENCY>");
    expected = Replace(expected, "<PLISTARRAY>209715201,</PLISTARRAY>\n<PRICELISTID>209715202</PRICELISTID>\n",
                       "<PLISTARRAY>55,</PLISTARRAY>\n");
    expected = Replace(expected,
                       "<APPLYTO>3</APPLYTO>\n<TARGET>2097153</TARGET>\n<TYPE>0</TYPE>\n<VALUE>4.5</VALUE>\n"
                       "<MIN>10</MIN>\n<FLAGS>16</FLAGS>\n",
                       "<APPLYTO>1</APPLYTO>\n<TARGET>2097153</TARGET>\n<TYPE>1</TYPE>\n<VALUE>12.5</VALUE>\n"
                       "<MIN>10</MIN>\n<FLAGS>1</FLAGS>\n");
    EXPECT_EQ(Written(), expected);
}

TEST_F(KeptDesign, NoDiscountLeavesAnEmptyBlock) {
    m_doc->SetPriceList(0.0, 209715201, 978);
    EXPECT_TRUE(m_design->m_discounts.IsEmpty());
    const size_t from = m_fixture.find("<DISCOUNTS>\n") + 12;
    const size_t to = m_fixture.find("</DISCOUNTS>");
    std::string expected = m_fixture;
    expected.erase(from, to - from);
    // The list changed (the older id is gone), the currency did not.
    expected = Replace(expected, "<PLISTARRAY>209715201,</PLISTARRAY>\n<PRICELISTID>209715202</PRICELISTID>\n",
                       "<PLISTARRAY>209715201,</PLISTARRAY>\n");
    EXPECT_EQ(Written(), expected);
}

TEST_F(KeptDesign, AnOlderSingleListGivesWayToTheArray) {
    const std::string old = "<DESIGN>\n<DESIGNID>2</DESIGNID>\n<PRICELISTID>6</PRICELISTID>\n<LABEL>L</LABEL>\n"
                            "<PRICELISTID>7</PRICELISTID>\n</DESIGN>\n";
    auto in = recordtext::Open(old, "DESIGN");
    m_design->Read(*in);
    EXPECT_EQ(m_design->m_priceListIds, (std::vector<int32_t>{6, 7}));
    EXPECT_EQ(Written(), old);  // unchanged: as read
    m_design->m_priceListIds = {9};
    EXPECT_EQ(Written(), "<DESIGN>\n<DESIGNID>2</DESIGNID>\n<PLISTARRAY>9,</PLISTARRAY>\n<LABEL>L</LABEL>\n</DESIGN>\n");
}

TEST_F(KeptDesign, ANewFieldGoesAtTheEndOfTheFields) {
    m_design->m_nExpDays = 30;
    m_design->m_strLabel = L"Quote B";
    std::string expected = Replace(m_fixture, "<LABEL>Quote A</LABEL>", "<LABEL>Quote B</LABEL>");
    expected = Replace(expected, "<HM_LAST_OBS>1005</HM_LAST_OBS>\n",
                       "<HM_LAST_OBS>1005</HM_LAST_OBS>\n<EXP_DAYS>30</EXP_DAYS>\n");
    EXPECT_EQ(Written(), expected);
}

TEST_F(KeptDesign, AFirstDiscountMakesItsBlockBeforeTheEnd) {
    const std::string bare = "<DESIGN>\n<DESIGNID>2</DESIGNID>\n<PROPERTYS>\n</PROPERTYS>\n</DESIGN>\n";
    auto in = recordtext::Open(bare, "DESIGN");
    m_design->Read(*in);
    EXPECT_TRUE(m_design->m_priceListIds.empty());
    auto* discount = new CDiscount;
    discount->m_fValue = 5;
    discount->m_nType = discount->m_nApplyTo = discount->m_nFlags = 1;
    m_design->m_discounts.Add(discount);
    const std::string text = Written();
    const std::string head =
        "<DESIGN>\n<DESIGNID>2</DESIGNID>\n<PROPERTYS>\n</PROPERTYS>\n<DISCOUNTS>\n<DISCOUNT>\n<LABEL>New Discount</LABEL>\n"
        "<DISCID>0</DISCID>\n<APPLYTO>1</APPLYTO>\n";
    const std::string tail = "<FLAGS>1</FLAGS>\n<CONDITIONS>\n</CONDITIONS>\n</DISCOUNT>\n</DISCOUNTS>\n</DESIGN>\n";
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

TEST_F(KeptDesign, DamagedBytesAreWrittenFromTheFieldsAndStayPut) {
    // Kept bytes that do not scan cleanly: a stray '<', an element left open.
    for (const std::string damaged : {"<DESIGN><</DESIGN>\n",
                                      "<DESIGN><DESIGN_FLAGS>1</DESIGN_FLAGS><LABEL></DESIGN>\n"}) {
        SCOPED_TRACE(damaged);
        std::string text = damaged;
        std::vector<std::string> saves;
        for (int round = 0; round < 3; ++round) {
            auto* design = new CDesignEffort;
            m_doc->m_designs.Add(design);
            m_doc->m_pCurrentDesign = design;
            auto in = recordtext::Open(text, "DESIGN");
            design->Read(*in);
            m_doc->SetPriceList(0.0, 209715201, 840);
            text = recordtext::Write([&](CFileXML& out) { design->Write(out); });
            saves.push_back(text);
            EXPECT_EQ(design->m_priceListIds, std::vector<int32_t>{209715201});
            if (round > 0) {
                EXPECT_EQ(design->m_dwDesignFlags, damaged.find("DESIGN_FLAGS") != std::string::npos ? 1u : 0u);
            }
        }
        EXPECT_EQ(saves[1], saves[0]);
        EXPECT_EQ(saves[2], saves[0]);
        size_t lists = 0;
        for (size_t at = saves[0].find("<PLISTARRAY>"); at != std::string::npos; at = saves[0].find("<PLISTARRAY>", at + 1))
            ++lists;
        EXPECT_EQ(lists, 1u) << saves[0];
        EXPECT_TRUE(recordtext::Contains(saves[0], "<LABEL></LABEL>\n")) << saves[0];
    }
}

TEST_F(KeptDesign, ALabelHoldingACloseTagStaysInTheDesign) {
    m_design->m_strLabel = L"Q</DESIGN>\n</DESIGNS>";
    const std::string first = Written();
    CDesignEffort reread;
    auto in = recordtext::Open(first + "<AFTER>1</AFTER>\n", "DESIGN");
    reread.Read(*in);
    EXPECT_EQ(reread.m_strLabel, m_design->m_strLabel);
    EXPECT_EQ(reread.m_discounts.GetSize(), 2);
    ASSERT_TRUE(in->NextTag());
    EXPECT_TRUE(in->IsTag("AFTER"));
    EXPECT_EQ(recordtext::Write([&](CFileXML& out) { reread.Write(out); }), first);
}

TEST_F(DocRecords, ANewHeaderWritesTheFieldsAReloadNeeds) {
    theApp.m_nCurrency = 978;
    theApp.m_nPriceListId = 42;
    CDesignEffort fresh;
    const std::string text = recordtext::Write([&](CFileXML& out) { fresh.Write(out); });
    EXPECT_EQ(text,
              "<DESIGN>\n<DESIGNID>0</DESIGNID>\n<CUSTOMER>-1</CUSTOMER>\n<CONTACTORG>-1</CONTACTORG>\n"
              "<BILLTOCONTORG>-1</BILLTOCONTORG>\n<SHIPTOCONTORG>-1</SHIPTOCONTORG>\n"
              "<SHIPTOADDRORG>-1</SHIPTOADDRORG>\n<CURRENCY>978</CURRENCY>\n<PLISTARRAY>42,</PLISTARRAY>\n"
              "<DISCOUNTS>\n</DISCOUNTS>\n</DESIGN>\n");

    // Changed before its first write, it still writes what a reload gives back.
    fresh.m_strLabel = L"First";
    auto* discount = new CDiscount;
    discount->m_fValue = 12.5;
    discount->m_nType = discount->m_nApplyTo = discount->m_nFlags = 1;
    fresh.m_discounts.Add(discount);
    const std::string first = recordtext::Write([&](CFileXML& out) { fresh.Write(out); });
    CDesignEffort reread;
    auto in = recordtext::Open(first, "DESIGN");
    reread.Read(*in);
    EXPECT_EQ(reread.m_strLabel, L"First");
    EXPECT_EQ(reread.m_nCustomer, -1);
    EXPECT_EQ(reread.m_nCurrency, 978);
    EXPECT_EQ(reread.m_priceListIds, std::vector<int32_t>{42});
    ASSERT_EQ(reread.m_discounts.GetSize(), 1);
    EXPECT_EQ(reread.m_discounts[0]->m_fValue, 12.5);
    EXPECT_EQ(recordtext::Write([&](CFileXML& out) { reread.Write(out); }), first);
}

}  // namespace
