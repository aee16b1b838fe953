// The project file's round trip: a fixture project (a kept quote header with
// tags of later work, a connection, add-in data and user images) is opened,
// extended through the design set, saved, reopened and saved again. The bodies
// are equal and the headers differ only in FILE_DATE; the same through memory.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "catalog/ProductListing.h"
#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "control/HalcyrinCtrl.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Time.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/Layer.h"
#include "project/Material.h"
#include "project/MiscPart.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "project/Workspace.h"
#include "support/CatalogFixture.h"
#include "support/Support.h"
#include "tests/project/EquipmentFixture.h"
#include "tests/project/RecordText.h"

using recordtext::Contains;

namespace {

struct StoredFile {
    std::string header;  // the header lines without FILE_DATE
    std::string fileDate;
    std::string body;    // inflated
};

StoredFile Split(const std::string& path) {
    StoredFile stored;
    const std::string bytes = testsupport::ReadFileBytes(path);
    const size_t bodyStart = bytes.find("</USER>\n") + 8;
    std::istringstream lines(bytes.substr(0, bodyStart));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("<FILE_DATE>", 0) == 0)
            stored.fileDate = line;
        else
            stored.header += line + "\n";
    }
    CFileXML reader(FXF_READ, FILE_TYPE_PROJECT, CString(path));
    EXPECT_FALSE(reader.HasError()) << reader.GetErrorText().ToUtf8();
    stored.body.assign(reinterpret_cast<const char*>(reader.GetBuffer()), reader.GetSize());
    return stored;
}

class RoundTrip : public equiptest::EquipmentFixture {
protected:
    void SetUp() override {
        EquipmentFixture::SetUp();
        m_previousGuid = CSystem::SetGuidSource([](CString& text) {
            text = L"0f8fad5b-d9cb-469f-a165-70867728950e";
            return true;
        });
        theApp.m_nPriceListId = m_deployment.m_nPriceListId = 209715201;
        theApp.m_pDeployment = &m_deployment;
        theApp.m_pCurrentCtrl = &m_ctrl;
        // The fixture's own document is replaced by the project under test.
        testsupport::ListStoreProducts(*m_store);
        m_doc->Clear();
        m_site = nullptr;
        m_set = nullptr;
    }
    void TearDown() override {
        CSystem::SetGuidSource(m_previousGuid);
        m_doc->Clear();
        EquipmentFixture::TearDown();
    }

    // Opens a file, answering Yes to the unsupported-features question.
    void Open(const std::string& path) {
        m_boxes.Answer(IDYES);
        const bool opened = m_doc->OpenFile(CString(path));
        if (!opened)
            for (const MessageBoxRequest& box : m_boxes.Take()) ADD_FAILURE() << box.text.ToUtf8();
        ASSERT_TRUE(opened);
        TakeQuestion();
    }
    void TakeQuestion() {
        const std::vector<MessageBoxRequest> boxes = m_boxes.Take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.Find(L"\n - connections were loaded but will be ignored") >= 0)
            << boxes[0].text.ToUtf8();
    }
    std::string MemoryText() {
        CFileXML out(FXF_WRITE | FXF_NO_COMPRESS, FILE_TYPE_PROJECT);
        m_doc->WriteProject(out);
        const uint32_t length = out.Close();
        return std::string(reinterpret_cast<const char*>(out.GetBuffer()), length);
    }
    static std::string BodyOf(const std::string& text) {
        const size_t from = text.find("</USER>\n") + 8;
        const size_t to = text.rfind("</QUORVEL_FILE_EX>");
        return text.substr(from, to - from);
    }

    // The fixture's connection carries both its ports again, in its fixed direction.
    void ExpectRelinked() {
        CSiteDesignSet* set = m_doc->m_sites[0]->m_pDesignSet;
        ASSERT_EQ(set->m_connections.GetSize(true), 1);
        CConnection* connection = set->m_connections.GetAt(0, true);
        EXPECT_EQ(connection->m_nEquipIdA, 1);
        EXPECT_EQ(connection->m_nPortIdA, 5);
        for (CPort* port : {connection->m_pPortA, connection->m_pPortB}) {
            ASSERT_NE(port, nullptr);
            EXPECT_TRUE(port->m_bConnected);
            EXPECT_EQ(port->m_nConnectId, 1);
            EXPECT_EQ(port->m_pConnection, connection);
        }
        CEquipment* farItem = nullptr;
        CPort* farPort = nullptr;
        GetPortFarEnd(connection->m_pItemA, connection->m_pPortA, farItem, farPort);
        EXPECT_EQ(farItem, connection->m_pItemB);
        EXPECT_EQ(farPort, connection->m_pPortB);
    }

    // Everything the design set makes, on top of what the fixture file has.
    void Extend() {
        ASSERT_EQ(m_doc->m_sites.GetSize(), 1);
        CSiteDesignSet* set = m_doc->m_sites[0]->m_pDesignSet;
        CEquipment* rack = set->AddEquipment(Model(equiptest::kRack), nullptr, 0, 0, 0, nullptr, 0, CString());
        ASSERT_NE(rack, nullptr);
        CEquipment* racked = set->AddEquipment(Model(equiptest::kSwitch), nullptr, 0, 0, 0, nullptr, 0, CString());
        ASSERT_NE(racked, nullptr);
        racked->m_nContainerId = rack->m_nEquipmentId;
        racked->m_fSvPositionX = 1.5;
        racked->m_fSvPositionY = 2.25;
        CEquipment* chassis = set->AddEquipment(Model(equiptest::kSwitch), nullptr, 0, 0, 0, nullptr, 0, CString());
        ASSERT_NE(chassis, nullptr);
        ASSERT_NE(set->AddEquipment(Model(equiptest::kPlugin), chassis, ADDEQUIP_PLUGIN, 0, 0, nullptr, 0, CString()),
                  nullptr);
        // Two wifi data sets (2.4 and 5 GHz) of the access point's part give it two radios;
        // a reopened item takes its part again from the catalog.
        CPart* apPart = m_store->GetPart(Model(equiptest::kAccessPoint)->m_nPartId);
        ASSERT_NE(apPart, nullptr);
        for (uint32_t band : {1u, 2u}) {
            for (CPart* part : {static_cast<CPart*>(Model(equiptest::kAccessPoint)), apPart}) {
                auto* data = new CWifiData;
                data->m_nDataId = int32_t(band);
                data->m_dwParams = band;
                part->m_wifiData.Add(data);
            }
        }
        CEquipment* ap = set->AddEquipment(Model(equiptest::kAccessPoint), nullptr, 0, 0, 0, nullptr, 0, CString());
        ASSERT_NE(ap, nullptr);
        ap->RebuildRadios(false);
        EXPECT_EQ(ap->m_radios.GetSize(), 2);
        CreateMiscPart(2097172, 2, set->m_miscParts, 0);
        set->SetSpareQuantity(2097171, 3, 0, nullptr);
        CWorkspace* workspace = set->FindWorkspace(0, true);
        workspace->m_fHmUser = 0;
        workspace->m_fHmDisp = 0;
        auto* material = new CMaterial;
        material->m_nMaterialId = 1;
        material->m_strLabel = L"Brick";
        material->m_fLoss24 = 12.5;
        m_doc->m_materials.Add(material);
        auto* layer = new CLayer;
        layer->m_dwLayerId = 2;
        layer->m_strName = L"Cabling";
        m_doc->m_layers.Add(layer);
    }

    testsupport::FixedClock m_clock{UtcToTime(2026, 3, 4, 5, 6, 7)};
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
    CSystem::GuidSource m_previousGuid;
    CDeployment m_deployment;
    CHalcyrinCtrl m_ctrl;
};

TEST_F(RoundTrip, SavedReopenedAndSavedAgain) {
    const std::string start = m_dir.File("start.qzf");
    {
        const std::string body = recordtext::Fixture("document_roundtrip/start.txt");
        CFileXML out(FXF_WRITE, FILE_TYPE_PROJECT, CString(start));
        out.Append(body.data(), body.size());
        out.Close();
    }
    Open(start);
    Extend();

    const std::string first = m_dir.File("first.qzf");
    const std::string second = m_dir.File("second.qzf");
    ASSERT_TRUE(m_doc->SaveToFile(CString(first)));
    Open(first);
    ExpectRelinked();
    m_clock.Advance(3600);
    ASSERT_TRUE(m_doc->SaveToFile(CString(second)));

    const StoredFile a = Split(first);
    const StoredFile b = Split(second);
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(a.header, b.header);
    EXPECT_NE(a.fileDate, b.fileDate);

    // What the fixture carried for others is still there, byte for byte; the
    // quote header writes its own record, without the tags it does not know.
    for (const char* kept : {"<TEAMMEMBERS>\n<TEAMMEMBER>\n", "<USERLABEL>Uplink</USERLABEL>\n",
                             "<DATA>a;b=c</DATA>\n", "<NATIMAGE>JPG-BYTES</NATIMAGE>\n",
                             "<LABEL>Root</LABEL>\n", "<SUBGROUPS>\n<DISPLAYGROUP>\n"})
        EXPECT_TRUE(Contains(a.body, kept)) << kept;
    EXPECT_FALSE(Contains(a.body, "FUTURE_FIELD"));
    // The images of the projects read accumulate in the deployment; the
    // document holds its own after each load.
    EXPECT_EQ(m_deployment.m_userImages.GetSize(), 2);
    // The header's modification date is not refreshed by a save.
    EXPECT_TRUE(Contains(a.body, "<MODIFYDATE>2025-05-02:10:45:00</MODIFYDATE>")) << a.body.substr(0, 600);

    // The memory road: the text of GetProject read back by SetProject's road
    // writes the same body again, the one the file holds.
    const std::string text = MemoryText();
    EXPECT_EQ(BodyOf(text), b.body);
    CFileXML in(FXF_READ, FILE_TYPE_PROJECT, text.data(), text.size());
    m_boxes.Answer(IDYES);
    ASSERT_TRUE(m_doc->LoadProject(in));
    TakeQuestion();
    EXPECT_EQ(BodyOf(MemoryText()), BodyOf(text));
}

}  // namespace
