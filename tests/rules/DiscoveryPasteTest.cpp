// A parts list pasted into the sample's wizard model "Build from a parts list"
// on a control started over data/sample: the advisor runner adds the wizard's
// temporary item, the wizard applies it, its discovery macro builds the KC-6
// chassis on a site of its own, and one configured chassis joins the project.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "../pricing/SampleControlFixture.h"
#include "catalog/CatalogItem.h"
#include "catalog/Product.h"
#include "catalog/ProductAddon.h"
#include "catalog/ProductStore.h"
#include "catalog/Property.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/Support.h"
#include "platform/ui/AfxDialog.h"
#include "pricing/LineItem.h"
#include "project/AddonSelection.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "rules/DiscoverySupport.h"
#include "rules/ForwardOnlyRule.h"
#include "support/TestDesignSet.h"
#include "ui/AddItemDlg.h"
#include "ui/WizardModelDlg.h"

namespace {

using testsupport::MessageBoxRecorder;

constexpr int32_t kWizard = 0x20000F;       // "Build from a parts list"
constexpr int32_t kChassis = 0x200006;      // KC-6
constexpr int32_t kChassisPart = 2097222;
constexpr int32_t kFibreCard = 2097223;     // KL-8F
constexpr int32_t kCopperCard = 2097224;    // KL-24T
constexpr int32_t kRackKit = 2097264;       // KX-RACK
constexpr int32_t kCord = 2097266;          // KX-CORD
constexpr int32_t kFourHours = 2097473;     // KV-HW4, in the support add-on's chassis group
constexpr int32_t kSupportAddon = 0x3FF001;
constexpr int32_t kListProperty = 1;        // the wizard's text property
constexpr int32_t kTransceivers = 6;        // each card's count
constexpr uint32_t kApplyModel = 0x50000;

using PartCounts = std::map<std::string, double>;

// What a built chassis is, for comparing builds of one list in several forms.
struct Build {
    int32_t product = 0;
    std::string multiplier;
    std::string supply, units;                      // "Power supply" and "Supply units" codes
    std::vector<std::pair<int32_t, std::string>> cards;  // part and transceiver count, in slot order
    std::map<int32_t, int32_t> accessories;              // part and quantity
    std::vector<std::tuple<int32_t, int32_t, int32_t>> selections;  // part, add-on, category
    PartCounts lines;
    bool operator==(const Build&) const = default;
};

class DiscoveryPasteTest : public testsupport::SampleControlFixture {
protected:
    void SetUp() override {
        SampleControlFixture::SetUp();
        ClearDialogDrivers();
        // A second site of the sample project, whose design set keeps its commits.
        m_doc = m_ctrl->m_pDoc;
        auto* site = new CSite(&CTestDesignSet::Make);
        site->m_nSiteId = 2;
        m_doc->m_sites.Add(site);
        m_set = static_cast<CTestDesignSet*>(site->m_pDesignSet);
        m_user = theApp.m_pUser;
        ASSERT_NE(m_user, nullptr);
        ASSERT_NE(m_doc->m_pSystem.get(), nullptr);
        m_userWord = m_user->m_dwUserOptions;
        m_activeCode = m_doc->m_pSystem->m_qwActiveCode;
        m_endOfSale = theApp.m_bShowEndOfSale;
    }
    void TearDown() override {
        ClearDialogDrivers();
        SampleControlFixture::TearDown();
    }
    static std::string Text(const std::string& file) {
        return testsupport::ReadFileBytes(testsupport::TestDataPath("parts_lists/" + file));
    }
    // The design set's quote lines, flat, by part number.
    static PartCounts Lines(CSiteDesignSet* set) {
        PartCounts counts;
        CTypedPtrArray<CLineItem>* lines = set->GetLineItems(0x102);
        if (lines == nullptr) return counts;
        std::vector<CLineItem*> flat;
        for (CLineItem* line : *lines) CSupport::CollectTree(line, flat);
        for (const CLineItem* line : flat) counts[line->m_strPartNumber.ToUtf8()] += line->m_fQuantity;
        return counts;
    }
    Build Describe(const CEquipment& item) {
        Build build;
        build.product = item.m_nProductId;
        build.multiplier = item.GetPropertyText(SYSPROP_QUANTITY_MULTIPLIER, false).ToUtf8();
        build.supply = item.GetPropertyText(1, true).ToUtf8();
        build.units = item.GetPropertyText(6, true).ToUtf8();
        for (const CEquipment* plugin : item.m_plugins)
            build.cards.emplace_back(plugin->m_nPartId, plugin->GetPropertyText(kTransceivers, false).ToUtf8());
        for (const CProductAddon* accessory : item.m_accessories)
            if (accessory->m_nQuantity != 0) build.accessories[accessory->m_nPartId] += accessory->m_nQuantity;
        for (const CAddonSelection* selection : item.m_addonSelections)
            build.selections.emplace_back(selection->m_nPartId, selection->m_nAddonId, selection->m_nCatId);
        build.lines = Lines(m_set);
        return build;
    }
    // Plays the wizard: the text goes into the temporary item's property and
    // the model is applied, which runs its discovery macro.
    void DriveWizard(const std::string& text) {
        SetDialogDriver(IDD_WIZARD_MODEL, [this, text](CDialog& dialog) {
            auto& wizard = static_cast<CWizardModelDlg&>(dialog);
            CProperty* list = wizard.m_pItem ? wizard.m_pItem->FindProperty(kListProperty) : nullptr;
            ASSERT_NE(list, nullptr);
            list->SetValue(CString(text), false, 0, wizard.m_pItem);
            m_set->ApplyPropertyChange(wizard.m_pItem, nullptr, nullptr, kApplyModel);
            wizard.EndDialog(IDOK);
        });
    }
    // Pastes the list through the wizard; the one item it added.
    CEquipment* Paste(const std::string& text) {
        DriveWizard(text);
        m_set->m_commits.clear();
        MessageBoxRecorder boxes;
        // The wizard's own answer is not used: only what it added is committed.
        EXPECT_FALSE(m_set->ApplyAdvisorResult(kWizard, 1, nullptr, nullptr));
        for (const MessageBoxRequest& box : boxes.Take()) ADD_FAILURE() << box.text.ToUtf8();
        EXPECT_EQ(m_set->m_nSuspendCount, 0);
        EXPECT_EQ(m_set->m_nCheckLock, 0);
        EXPECT_EQ(theApp.m_bShowEndOfSale, m_endOfSale);
        EXPECT_EQ(m_user->m_dwUserOptions, m_userWord);
        EXPECT_EQ(m_doc->m_pSystem->m_qwActiveCode, m_activeCode);
        if (m_set->m_equipment.GetSize() != 1) {
            ADD_FAILURE() << m_set->m_equipment.GetSize() << " items";
            return nullptr;
        }
        if (m_set->m_commits.empty()) {
            ADD_FAILURE() << "nothing committed";
        } else {
            EXPECT_EQ(m_set->m_commits.back().change, L"Add 1 Product(s) via Advisor");
        }
        return m_set->m_equipment[0];
    }

    CVoklaDoc* m_doc = nullptr;
    CTestDesignSet* m_set = nullptr;
    CUser* m_user = nullptr;
    uint32_t m_userWord = 0;
    uint64_t m_activeCode = 0;
    uint8_t m_endOfSale = 0;
};

// Two systems' worth: the chassis with three cards and their transceivers,
// a second supply and its cord, a cord and the rack kit as accessories, the
// support contract as an add-on selection; nothing for the other rows.
const Build kExpected{
    kChassis,
    "2",
    "2",
    "2",
    {{kFibreCard, "4"}, {kFibreCard, "4"}, {kCopperCard, "2"}},
    {{kRackKit, 6}, {kCord, 2}},
    {{kChassisPart, kSupportAddon, 12}},
    {{"KC-6", 2},
     {"KL-8F", 4},
     {"KT-SX", 16},
     {"KL-24T", 2},
     {"KT-LX", 4},
     {"KP-AC400", 2},
     {"KX-CORD", 4},
     {"KX-RACK", 6},
     {"KV-HW4", 2}},
};

// What the paste needs of the sample: the wizard model listed, linked and
// carrying its discovery macro, and the chassis the only product its part
// number finds in the tree.
TEST_F(DiscoveryPasteTest, TheSampleOffersTheWizardAndTheChassis) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    ASSERT_NE(store, nullptr);
    CProduct* wizard = store->GetProduct(kWizard, 1);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->m_dwProdFlag & 0x400u, 0x400u);
    const CProperty* list = wizard->FindProperty(kListProperty);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_nDataType, PROPTYPE_TEXT);
    ASSERT_EQ(wizard->m_forwardRules.GetSize(), 1);
    const CForwardOnlyRule& macro = *wizard->m_forwardRules[0];
    EXPECT_EQ(macro.m_dwFlags, 0x40000u);
    EXPECT_EQ(macro.m_nPluginId, 0x10004);
    EXPECT_EQ(macro.m_strInitConfig, L"#PROP1#");

    // The tree loads on its first use, as the build loads it.
    if (store->m_catalogRoots.IsEmpty()) LoadProductCatalog(nullptr);
    std::vector<const CCatalogItem*> pending(store->m_catalogRoots.begin(), store->m_catalogRoots.end());
    const CCatalogItem* wizardLink = nullptr;
    std::vector<int32_t> chassisFinds;
    while (!pending.empty()) {
        const CCatalogItem* node = pending.back();
        pending.pop_back();
        if (node->m_nType == CATALOGITEM_PRODUCT) {
            if (node->m_nLinkId == kWizard) wizardLink = node;
            if (node->m_strSearchText.Find(L"KC-6") >= 0) chassisFinds.push_back(node->m_nLinkId);
        }
        for (const CCatalogItem* child : node->m_children) pending.push_back(child);
    }
    ASSERT_NE(wizardLink, nullptr);
    EXPECT_EQ(wizardLink->m_strLabel.ToUtf8(), "Build from a parts list");
    EXPECT_EQ(wizardLink->m_nProdFlags, 0x400);
    EXPECT_EQ(chassisFinds, std::vector<int32_t>{kChassis});
    const CCatalogItem* hit = store->FindCatalogItemByText(L"KC-6", 1);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->m_nLinkId, kChassis);
}

TEST_F(DiscoveryPasteTest, ThePastedListBecomesOneConfiguredChassis) {
    CEquipment* chassis = Paste(Text("chassis.txt"));
    ASSERT_NE(chassis, nullptr);
    EXPECT_EQ(Describe(*chassis), kExpected);
    // The cards sit in the slots the lists chose.
    std::vector<int32_t> slots;
    for (const CEquipment* plugin : chassis->m_plugins)
        for (const CPort* port : plugin->m_ports)
            if (port->IsSlot() && port->m_nParentPortId != 0) slots.push_back(port->m_nParentPortId);
    EXPECT_EQ(slots, (std::vector<int32_t>{1, 2, 3}));
    // The wizard's temporary item is gone; the sample's own site is untouched.
    for (const CEquipment* item : m_doc->m_sites[0]->m_pDesignSet->m_equipment) EXPECT_NE(item->m_nProductId, kWizard);
    EXPECT_EQ(m_doc->m_sites[0]->m_pDesignSet->m_equipment.GetSize(), 3);
}

TEST_F(DiscoveryPasteTest, TheSameRowsInOtherFormsBuildTheSameChassis) {
    for (const char* file : {"chassis_commas.txt", "chassis_comma_tab.txt", "chassis_outline.txt"}) {
        SCOPED_TRACE(file);
        CEquipment* chassis = Paste(Text(file));
        ASSERT_NE(chassis, nullptr);
        EXPECT_EQ(Describe(*chassis), kExpected);
        m_set->RemoveEquipment(chassis, true);
    }
}

// Every row's end, as the build leaves the list: produced, accessory, add-on,
// left over; unknown parts stay open; a list the chassis covers leaves no surplus.
TEST_F(DiscoveryPasteTest, EveryRowEndsWithItsStatus) {
    MessageBoxRecorder boxes;
    CDiscoverySupport support;
    ASSERT_TRUE(support.Build(CString(Text("chassis.txt")), false, nullptr));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(support.m_nSystemCount, 2);
    EXPECT_NEAR(support.m_fBestCoverage, 1, 1e-9);
    EXPECT_NEAR(support.m_fBestSurplus, 0, 1e-9);
    struct Row {
        std::string partNumber;
        int level;
        double quantity;  // per system
        int32_t status;
    };
    std::vector<Row> rows;
    for (const CDiscoveryItem* row : support.m_root.m_children) {
        rows.push_back({row->m_strPartNumber.ToUtf8(), 0, row->m_fQuantity, row->m_nStatus});
        for (const CDiscoveryItem* child : row->m_children)
            rows.push_back({child->m_strPartNumber.ToUtf8(), 1, child->m_fQuantity, child->m_nStatus});
    }
    const std::vector<Row> expected{
        {"KC-6", 0, 1, DISCOVERY_PRODUCED},
        {"KL-8F", 0, 2, DISCOVERY_PRODUCED},
        {"KT-SX", 1, 8, DISCOVERY_PRODUCED},
        {"KL-24T", 0, 1, DISCOVERY_PRODUCED},
        {"KT-LX", 1, 2, DISCOVERY_PRODUCED},
        {"Korvane KP-AC400", 0, 1, DISCOVERY_PRODUCED},  // found by its last word
        {"KX-CORD", 0, 1, DISCOVERY_PRODUCED},           // the second supply's cord
        {"KX-RACK", 0, 1, DISCOVERY_ACCESSORY},
        {"KX-RACK", 0, 2, DISCOVERY_ACCESSORY},
        {"KV-HW4", 0, 1, DISCOVERY_ADDON},
        {"KX-WALL", 0, 1, DISCOVERY_LEFT_OVER},  // nothing of the chassis makes it
        {"XYZ-999", 0, 1, DISCOVERY_OPEN},       // unknown
        {"KS-2048", 0, 0, DISCOVERY_LEFT_OVER},  // "two"
        {"KS-2024", 0, 0, DISCOVERY_LEFT_OVER},  // eleven characters
        {"KR-310", 0, 0, DISCOVERY_LEFT_OVER},   // "-3"
        {"KX-CORD", 0, 1, DISCOVERY_ACCESSORY},  // the cord the supplies did not bring
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].partNumber + " row " + std::to_string(i));
        EXPECT_EQ(rows[i].partNumber, expected[i].partNumber);
        EXPECT_EQ(rows[i].level, expected[i].level);
        EXPECT_EQ(rows[i].quantity, expected[i].quantity);
        EXPECT_EQ(rows[i].status, expected[i].status);
    }
    // The add-on row is recorded again on the handed-over chassis.
    CEquipment* added = support.Apply(m_set);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(added->m_addonSelections.GetSize(), 1);
    EXPECT_EQ(added->m_addonSelections[0]->m_nPartId, kChassisPart);
    EXPECT_EQ(added->m_addonSelections[0]->m_nCatId, 12);
    EXPECT_EQ(Lines(m_set).count("KV-HW4"), 1u);
}

// Rows of one card part go to its plug-ins in turn: the second row's child
// rows configure the card after those the first row took.
TEST_F(DiscoveryPasteTest, RowsOfOneCardConfigureItsPlugInsInTurn) {
    MessageBoxRecorder boxes;
    CDiscoverySupport support;
    ASSERT_TRUE(support.Build(L"KC-6\t1\r\nKL-8F\t1\r\n\tKT-SX\t3\r\nKL-8F\t2\r\n\tKT-SX\t10\r\n", false, nullptr));
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_NE(support.m_pBuilt, nullptr);
    std::vector<std::string> counts;
    for (const CEquipment* plugin : support.m_pBuilt->m_plugins)
        counts.push_back(plugin->GetPropertyText(kTransceivers, false).ToUtf8());
    EXPECT_EQ(counts, (std::vector<std::string>{"3", "5", "5"}));
    for (const CDiscoveryItem* row : support.m_root.m_children) {
        EXPECT_EQ(row->m_nStatus, DISCOVERY_PRODUCED) << row->m_strPartNumber.ToUtf8();
        for (const CDiscoveryItem* child : row->m_children) EXPECT_EQ(child->m_nStatus, DISCOVERY_PRODUCED);
    }
    EXPECT_NEAR(support.m_fBestCoverage, 1, 1e-9);
}

// A card asked for more transceivers than it holds keeps the most it can: the
// trial sets the count back when it cannot cover the row, and the best
// configuration, plug-ins included, is copied back into the chassis.
TEST_F(DiscoveryPasteTest, TheBestCardConfigurationIsCopiedBack) {
    MessageBoxRecorder boxes;
    CDiscoverySupport support;
    ASSERT_TRUE(support.Build(L"KC-6\t1\r\nKL-8F\t1\r\n\tKT-SX\t12\r\n", false, nullptr));
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_NE(support.m_pBuilt, nullptr);
    ASSERT_EQ(support.m_pBuilt->m_plugins.GetSize(), 1);
    EXPECT_EQ(support.m_pBuilt->m_plugins[0]->GetPropertyText(kTransceivers, false), L"8");  // its VALUEMAX
    const CTypedPtrArray<CDiscoveryItem>& rows = support.m_root.m_children;
    ASSERT_EQ(rows.GetSize(), 3);
    ASSERT_EQ(rows[1]->m_children.GetSize(), 1);
    EXPECT_EQ(rows[1]->m_children[0]->m_nStatus, DISCOVERY_PRODUCED);
    EXPECT_EQ(rows[1]->m_children[0]->m_fQuantity, 8);
    // The four it could not hold moved up to the top level and were left over.
    EXPECT_EQ(rows[2]->m_strPartNumber, L"KT-SX");
    EXPECT_EQ(rows[2]->m_fQuantity, 4);
    EXPECT_EQ(rows[2]->m_nStatus, DISCOVERY_LEFT_OVER);
    CEquipment* added = support.Apply(m_set);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(added->m_plugins.GetSize(), 1);
    EXPECT_EQ(added->m_plugins[0]->GetPropertyText(kTransceivers, false), L"8");
    EXPECT_EQ(Lines(m_set)["KT-SX"], 8);
}

}  // namespace
