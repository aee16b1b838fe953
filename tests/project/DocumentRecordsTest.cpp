// The records the document carries for others: the add-in data records, the
// deployment's user images, and the quote header's record.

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
#include "platform/base/Time.h"
#include "support/Support.h"
#include "tests/project/RecordText.h"

using recordtext::Contains;

namespace {

// Swaps only the first occurrence of from. When from is absent, a non-fatal failure is recorded
// and the text comes back unchanged, so the calling test still runs to its end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Links one document and one deployment into theApp, because the code under test reaches the user
// images through theApp.m_pDeployment rather than through the document. The deployment is declared
// before the document and therefore outlives it.
class DocRecords : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        m_doc = std::make_unique<CVoklaDoc>();
        theApp.m_pDoc = m_doc.get();
        theApp.m_pDeployment = &m_deployment;
    }
    void TearDown() override {
        // The document is destroyed while both app pointers are still set, so anything its
        // destruction looks up through theApp is still there. The base fixture is torn down last.
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pDeployment = nullptr;
        AppFixture::TearDown();
    }
    // The result is the plain text of the project body and can be handed straight back to
    // ReadBody, which is how the round-trip checks work.
    std::string WriteBody() {
        return recordtext::Write([&](CFileXML& out) { m_doc->WriteProject(out); });
    }
    // The document is not emptied first, so what is read joins what is already there. A test that
    // wants a clean start calls DeleteContents before it.
    void ReadBody(const std::string& text) {
        auto in = recordtext::Open(text);
        EXPECT_TRUE(m_doc->ReadProject(*in, 0));
    }

    CDeployment m_deployment;
    std::unique_ptr<CVoklaDoc> m_doc;
};

// ---- add-in data ----

TEST_F(DocRecords, PluginDataComesBackWithItsBytes) {
    // The explicit length of 7 is needed because the second byte is zero: without it the string
    // would stop after one byte. The newline, the tab and the byte above 0x7f check that the data
    // passes through unaltered.
    const std::string bytes("\x01\x00\xff\nA\tz", 7);
    // The records differ in caller, type id and data id, so the checks on the second one (1, 21,
    // 41) would show fields mixed up between records.
    for (int i = 0; i < 2; ++i) {
        auto* data = new CPluginData;
        data->m_nCaller = i;  // 0 is written too
        data->m_nTypeId = 20 + i;
        data->m_nReference = -3;
        data->m_nDataId = 40 + i;
        // The size is a field of its own, set here to match the data, and is written as its own
        // element.
        data->m_nSize = int32_t(bytes.size());
        data->m_data.assign(bytes.begin(), bytes.end());
        m_doc->m_pluginData.Add(data);
    }
    // The data bytes are expected raw between their tags, with no escaping, which is why the same
    // string is spliced into the expected text.
    const std::string text = WriteBody();
    EXPECT_TRUE(Contains(text, "<PLUGINDATAARRAY>\n<PLUGINDATA>\n<CALLER>0</CALLER>\n<TYPEID>20</TYPEID>\n"
                               "<REFERENCE>-3</REFERENCE>\n<DATAID>40</DATAID>\n<SIZE>7</SIZE>\n<DATA>" +
                                   bytes + "</DATA>\n</PLUGINDATA>\n"))
        << text;

    // Emptying the document first means the two records counted below can only come from the read.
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
    // The comparison is with the text before the unknown tag was put in, so that tag must not be
    // carried along into the output.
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

// Each read brings two images, one from the IMAGE element and one from the older CLIENTIMAGE,
// while OTHER adds none; two reads make 2 + 2 = 4.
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
    // The last image of the input came as a CLIENTIMAGE, yet the block has to end with a closing
    // IMAGE tag.
    EXPECT_TRUE(Contains(text, "</IMAGE>\n</USERIMAGES>\n")) << text;

    // The images are held by the deployment, but it is the document's DeleteContents that empties
    // them.
    m_doc->DeleteContents();
    EXPECT_TRUE(m_deployment.m_userImages.IsEmpty());
}

TEST_F(DocRecords, WithoutADeploymentTheBlockIsEmptyAndPassedOver) {
    // From here the fixture's deployment can't be reached through theApp, so its image list must
    // stay empty throughout.
    theApp.m_pDeployment = nullptr;
    ReadBody(kImages);
    // The layer stands after the image block, so finding it shows that the reader skipped the
    // block and stopped at its end.
    EXPECT_EQ(m_doc->m_layers.GetSize(), 1);
    // The empty block keeps its tags and its place between the designs and the sites.
    EXPECT_TRUE(Contains(WriteBody(), "</DESIGNS>\n<USERIMAGES>\n</USERIMAGES>\n<SITES>\n"));
    m_doc->DeleteContents();
    EXPECT_TRUE(m_deployment.m_userImages.IsEmpty());
}

// The rule interpreter holds plain pointers to the system, design and site. DeleteContents has to
// clear them along with the document's own, or later rule evaluation would follow pointers to
// deleted objects.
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

// ---- the quote header's record ----

class DesignRecord : public DocRecords {
protected:
    // The design is listed in the document and made current before it is read, so calls on the
    // document such as SetPriceList work on the same object that Written prints.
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
    // Borrowed: the document's design list holds the object, and this pointer is no longer valid
    // once the document is gone.
    CDesignEffort* m_design = nullptr;
};

// The expected values mirror the fixture text, so the two must be changed together. Fractions such
// as 7.25 and 4.5 are exact in binary, which lets them be compared without a tolerance.
TEST_F(DesignRecord, TheFixtureIsReadFieldByField) {
    EXPECT_EQ(m_design->m_nDesignId, 7);
    EXPECT_EQ(m_design->m_nType, 1);
    EXPECT_EQ(m_design->m_nStatus, 3);
    EXPECT_EQ(m_design->m_nCustomer, 12);
    EXPECT_EQ(m_design->m_nContact, 5);
    EXPECT_EQ(m_design->m_nContactOrg, 13);
    EXPECT_EQ(m_design->m_tAsOfDate, LocalToTime(2025, 6, 1, 10, 0, 0));
    EXPECT_EQ(m_design->m_dwFlagComp, 33u);
    EXPECT_EQ(m_design->m_nBillToContOrg, -1);  // absent: the default
    EXPECT_EQ(m_design->m_strLabel, L"Quote A");
    EXPECT_EQ(m_design->m_strRev, L"B");
    EXPECT_EQ(m_design->m_fTaxRate, 7.25);
    EXPECT_EQ(m_design->m_strPayment, L"Net 30");
    EXPECT_EQ(m_design->m_nCurrency, 978);
    EXPECT_EQ(m_design->m_dwQuoteFlags, 16384u);
    EXPECT_EQ(m_design->m_dwLastObstacle, 1005u);
    // The older single id joins the list.
    EXPECT_EQ(m_design->m_priceListIds, (std::vector<int32_t>{209715201, 209715202}));
    // The Status property is dropped; the TYPE inside a property is the property's.
    ASSERT_EQ(m_design->m_properties.GetSize(), 1);
    EXPECT_EQ(m_design->m_properties[0]->m_nPropertyId, 77);
    ASSERT_EQ(m_design->m_teamMembers.GetSize(), 1);
    EXPECT_EQ(m_design->m_teamMembers[0]->m_nMemberId, 4);
    EXPECT_EQ(m_design->m_teamMembers[0]->m_nFlags, 2);
    // Discount fields are the discounts' own, the conditions' their own.
    ASSERT_EQ(m_design->m_discounts.GetSize(), 2);
    const CDiscount* first = m_design->m_discounts[0];
    EXPECT_EQ(first->m_strLabel, L"Volume");
    EXPECT_EQ(first->m_fValue, 4.5);
    EXPECT_EQ(first->m_nType, 0);
    EXPECT_EQ(first->m_nApplyTo, 3);
    EXPECT_EQ(first->m_nTarget, 2097153);
    EXPECT_EQ(first->m_fMin, 10);
    EXPECT_EQ(first->m_nFlags, 16);
    ASSERT_EQ(first->m_conditions.GetSize(), 1);
    EXPECT_EQ(first->m_conditions[0]->m_nType, 2);
    EXPECT_EQ(first->m_conditions[0]->m_nFlags, 9);
    EXPECT_EQ(m_design->m_discounts[1]->m_nApplyTo, -1);
    ASSERT_EQ(m_design->m_adjustments.GetSize(), 1);
    EXPECT_EQ(m_design->m_adjustments[0]->m_fValue, -20);
    // The display groups replace the root.
    ASSERT_NE(m_design->m_pDisplayGroupRoot, nullptr);
    EXPECT_EQ(m_design->m_pDisplayGroupRoot->m_strLabel, L"Root");
    ASSERT_EQ(m_design->m_pDisplayGroupRoot->m_subgroups.GetSize(), 1);
    EXPECT_EQ(m_design->m_pDisplayGroupRoot->m_subgroups[0]->m_strLabel, L"Total");
}

// The tags of the element's own level, in order.
std::vector<std::string> TopTags(const std::string& text) {
    std::vector<std::string> tags;
    auto in = recordtext::Open(text, "DESIGN");
    // Blocks whose inner tags are hidden. A new block with child elements has to be added here, or
    // its children would show up as fields of the design.
    static const char* const kBlocks[] = {"PROPERTYS", "TEAMMEMBERS", "DISCOUNTS", "ADJUSTMENTS", "MISCPARTS",
                                          "DISPLAYGROUP"};
    // A count rather than a flag, so that a block nested in another still balances.
    int depth = 0;
    while (in->NextTag("/DESIGN")) {
        const std::string tag = in->GetTag();
        const bool closing = tag[0] == '/';
        // The tag is recorded before the depth changes, so a block's own opening tag is listed but
        // its contents are not: PROPERTYS is pushed at depth 0, a TYPE inside it meets depth 1 and
        // is skipped, and the closing tag brings the depth back to 0.
        if (depth == 0 && !closing) tags.push_back(tag);
        for (const char* block : kBlocks)
            if (tag == (closing ? "/" : "") + std::string(block)) depth += closing ? -1 : 1;
    }
    return tags;
}

// Fields the fixture lacks, such as BILLTOCONTORG, are still expected, since they are written with
// their defaults. Adding or moving a field in the writer means changing this list.
TEST_F(DesignRecord, TheWriteGivesTheRecordsFieldsInOrder) {
    const std::vector<std::string> expected = {
        "DESIGNID", "TYPE", "STATUS", "CUSTOMER", "CONTACT", "CONTACTORG", "ASOFDATE", "GRPDISPID", "FLAG_SUMM",
        "FLAG_COMP", "FLAG_QUOTE", "FLAG_DESIGN", "FLAG_EL", "FLAG_WT", "APPROVED_ITEMS", "DESIGN_FLAGS",
        "MASTERSITE", "LABEL", "REV", "BILLTOCONTACT", "BILLTOCONTORG", "SHIPTOCONTACT", "SHIPTOCONTORG",
        "SHIPTOADDRESS", "SHIPTOADDRORG", "TAXMODE", "TAXAUTH", "TAXRATE", "CURRENCY", "TERM_TYPE", "EXP_DAYS",
        "PAYMENT", "DELIVERY", "SHIPPING", "SHIP_MODE", "SHIP_CHARGE", "COMMENT", "QUOTEFLAGS", "DEF_ADDONS",
        "PRINTDOCS", "OWNERUSERID", "OWNERGROUPID", "PLISTARRAY", "CLISTARRAY", "HM_LAST_OBS", "PROPERTYS",
        "TEAMMEMBERS", "DISCOUNTS", "ADJUSTMENTS", "MISCPARTS", "DISPLAYGROUP"};
    const std::string text = Written();
    EXPECT_EQ(TopTags(text), expected) << text;
    EXPECT_FALSE(Contains(text, "FUTURE_FIELD"));  // read past, not written again
    EXPECT_TRUE(Contains(text, "<PLISTARRAY>209715201,209715202,</PLISTARRAY>\n")) << text;
    // Written again after a read, the text is the same.
    CDesignEffort reread;
    auto in = recordtext::Open(text, "DESIGN");
    // Reading into a separate object shows that the text alone carries all that Write puts out.
    reread.Read(*in);
    EXPECT_EQ(recordtext::Write([&](CFileXML& out) { reread.Write(out); }), text);
}

TEST_F(DesignRecord, SetPriceListMakesTheFirstDiscountAPercentage) {
    // The first discount goes from value 4.5, type 0, apply-to 3 and flags 16 to value 12.5 and 1
    // for the other three, while its label, target, minimum and condition stay. The two price list
    // ids give way to the single 55.
    m_doc->SetPriceList(12.5, 55, 840);
    const std::string text = Written();
    const std::string discount =
        "<DISCOUNT>\n<LABEL>Volume</LABEL>\n<DISCID>3</DISCID>\n<APPLYTO>1</APPLYTO>\n<TARGET>2097153</TARGET>\n"
        "<TARGETSUB>0</TARGETSUB>\n<TARGETLABEL></TARGETLABEL>\n<TYPE>1</TYPE>\n<VALUE>12.5</VALUE>\n"
        "<VALUEFIXED>0</VALUEFIXED>\n<RANGETYPE>0</RANGETYPE>\n<MIN>10</MIN>\n<MAX>0</MAX>\n<EXPTYPE>0</EXPTYPE>\n";
    EXPECT_TRUE(Contains(text, "<DISCOUNTS>\n" + discount)) << text;
    EXPECT_TRUE(Contains(text, "<SOURCEDISCID>0</SOURCEDISCID>\n<FLAGS>1</FLAGS>\n<CONDITIONS>\n<CONDITION>\n"))
        << text;
    EXPECT_TRUE(Contains(text, "<CURRENCY>840</CURRENCY>\n"));
    EXPECT_TRUE(Contains(text, "<PLISTARRAY>55,</PLISTARRAY>\n"));
    // A percentage of zero leaves no discounts at all, not a discount with value 0.
    m_doc->SetPriceList(0.0, 55, 840);
    EXPECT_TRUE(Contains(Written(), "<DISCOUNTS>\n</DISCOUNTS>\n"));
}

TEST_F(DocRecords, ANewHeaderReadsBackAsItWasWritten) {
    // The currency and price list are set before the header is constructed, because a new header
    // takes its defaults from the app; neither is assigned on it below.
    theApp.m_nCurrency = 978;
    theApp.m_nPriceListId = 42;
    CDeployment deployment;  // the settings of this start-up
    theApp.m_pDeployment = &deployment;
    CDesignEffort fresh;
    fresh.m_strLabel = L"First";
    auto* discount = new CDiscount;
    discount->m_fValue = 12.5;
    // The chained assignment sets type, apply-to and flags to 1 alike.
    discount->m_nType = discount->m_nApplyTo = discount->m_nFlags = 1;
    fresh.m_discounts.Add(discount);
    const std::string first = recordtext::Write([&](CFileXML& out) { fresh.Write(out); });
    CDesignEffort reread;
    auto in = recordtext::Open(first, "DESIGN");
    reread.Read(*in);
    EXPECT_EQ(reread.m_strLabel, L"First");
    EXPECT_EQ(reread.m_nCustomer, -1);
    EXPECT_EQ(reread.m_nCurrency, 978);
    // The id 42 must appear once, although the object being read into was created under the same
    // app defaults.
    EXPECT_EQ(reread.m_priceListIds, std::vector<int32_t>{42});
    ASSERT_EQ(reread.m_discounts.GetSize(), 1);
    EXPECT_EQ(reread.m_discounts[0]->m_fValue, 12.5);
    EXPECT_EQ(recordtext::Write([&](CFileXML& out) { reread.Write(out); }), first);
    // TearDown still has to run after this scope ends, so theApp is pointed back at the fixture's
    // deployment before the local one goes.
    theApp.m_pDeployment = &m_deployment;
}

}  // namespace
