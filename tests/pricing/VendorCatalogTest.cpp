// The catalog exports through the export engine: the catalog and manufacturer
// XML and the part, price and manufacturer lists as delimited text, over a
// catalog part, a price detail and an organisation holding texts that need
// escaping or quoting.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/Part.h"
#include "foundation/Support.h"
#include "pricing/DataIntegration.h"
#include "pricing/PriceList.h"
#include "catalog/Property.h"
#include "project/Organization.h"
#include "support/Support.h"

#include "VendorExportFixture.h"

using namespace testsupport;

namespace {

// Puts one known part, two price details and one organisation before the export engine, runs it in
// memory and compares the text with stored files. SetUp hangs a support object on theApp and the
// part in the fixture's store, so that the engine can find texts that the price details carry only
// as ids. List passes records and headers on to the base fixture's Run, where the headers replace
// those the engine built. The last test parses the stored price list, not a new export, so it
// speaks for the engine only while TextListsGoldens passes.
const std::vector<CString> kPartListHeaders = {
    L"PartID",        L"Base PartID",  L"Base Part Qty",   L"Part Label",       L"Part Number",
    L"Part Number (alt)", L"Description", L"Product Type", L"Product SubType",  L"Technology Type",
    L"Manufacturer",  L"ManufacturerID", L"Availability",  L"Lead Time",        L"Custom1",
    L"Custom2",       L"Custom3",      L"Height (cm)",     L"Width (cm)",       L"Depth (cm)",
    L"Ship Weight (kg)", L"Install Weight (kg)", L"Pwr Cons (value/curve)", L"Status", L"Colour"};
// PriceListReadsBackIntoItsFields expects its fields in this order, the unit price sixth and the
// accounting group tenth.
const std::vector<CString> kPriceListHeaders = {L"PartID",     L"Part Number", L"Description",  L"Manufacturer",
                                                L"ManufacturerID", L"Unit Price", L"Fixed Base", L"Minimum Qty",
                                                L"Units",      L"Accounting Group", L"Colour"};
const std::vector<CString> kManufacturerListHeaders = {L"OrgID", L"Name", L"Short Name", L"Web Address", L"Colour"};

class VendorCatalogTest : public VendorExportFixture {
protected:
    // The base SetUp has to run first: it makes m_store the application's product store, which
    // ties a price detail's id to its part.
    void SetUp() override {
        VendorExportFixture::SetUp();
        m_support = std::make_unique<CSupport>(0);
        // m_detail names this entry through its accounting group 5. The comma in the label forces
        // quotes in the comma-separated list.
        m_support->m_labelledEntries.Add(new CLabelEntry(5, L"Hardware, new"));
        theApp.m_pSupport = m_support.get();

        m_part = new CPart;
        m_part->m_nPartId = 0x01A00001;
        m_part->m_nCorePartId = 0x01A00009;
        m_part->m_fCorePartQty = 1.5;
        m_part->m_nProductTypeId = 7;
        m_part->m_nSubTypeId = 2;
        m_part->m_nTechTypeId = 3;
        m_part->m_strLabel = L"Router <R1>";
        m_part->m_strPartNumber = L"AB-100";
        m_part->m_strPartNumberAlt = L"AB100";
        m_part->m_strDescription = L"Router & chassis, 19\" rack";
        m_part->m_nManufacturerId = 13;
        m_part->m_strLeadTime = L"2 weeks";
        m_part->m_strCustom1 = L"Routing";
        m_part->m_fPartHeight = 4.45;
        m_part->m_fPartWidth = 44;
        m_part->m_fPartDepth = 30.5;
        m_part->m_fWeightShip = 7.25;
        m_part->m_fWeightInst = 6;
        m_part->m_strConsump = L"35/curve";
        m_part->m_nPartStatus = 2;
        m_store.m_parts.Add(m_part);

        // The detail holds the part by id alone; the part number and description in its row come
        // from the store's part.
        m_detail.m_nPartId = m_part->m_nPartId;
        m_detail.m_fUnitPrice = 1234.5;
        m_detail.m_fFixedPrice = 100;
        m_detail.m_fQuantityMin = 2;
        m_detail.m_nAcctGroup = 5;
        // A detail of a generic record: the catalog has no part for it.
        m_generic.m_nPartId = 5;
        m_generic.m_fUnitPrice = 0.25;

        m_organization.m_nOrgId = 13;
        m_organization.m_nType = 2;
        m_organization.m_strName = L"Velk & Sons";
        m_organization.m_strShortName = L"Velk";
        m_organization.m_strWeb = L"https://velk.example/?a=1&b=2";
    }
    // The global pointer is cleared before its object is freed, with the base teardown in between,
    // while the CSupport still exists.
    void TearDown() override {
        theApp.m_pSupport = nullptr;
        VendorExportFixture::TearDown();
        m_support.reset();
    }

    // Both vectors are passed on by address and outlive the call. An empty header list differs
    // from a null one: Run still replaces the engine's own columns with it, and this is what the
    // XML tests do.
    ExportResult List(int32_t type, int32_t format, std::vector<CObject*> records, const std::vector<CString>& headers,
                      uint16_t separator = EXPORTSEP_TAB) {
        return Run(type, format, CString(), true, false, &records, &headers, separator);
    }

    std::unique_ptr<CSupport> m_support;
    CPart* m_part = nullptr;  // the store's
    CPriceListDetail m_detail;
    CPriceListDetail m_generic;
    COrganization m_organization;
};

TEST_F(VendorCatalogTest, CatalogXmlOfParts) {
    const ExportResult result = List(EXPORTTYPE_PART_LIST, EXPORTFMT_CATALOG_XML, {m_part}, {});
    EXPECT_TRUE(result.ok);
    ExpectGolden("catalog_parts.xml", result.text);
}

TEST_F(VendorCatalogTest, CatalogXmlOfPriceDetails) {
    const ExportResult result = List(EXPORTTYPE_PRICE_LIST, EXPORTFMT_CATALOG_XML, {&m_detail, &m_generic}, {});
    EXPECT_TRUE(result.ok);
    ExpectGolden("catalog_prices.xml", result.text);
}

TEST_F(VendorCatalogTest, ManufacturerXml) {
    const ExportResult result =
        List(EXPORTTYPE_MANUFACTURER_LIST, EXPORTFMT_CATALOG_XML, {&m_organization}, {});
    EXPECT_TRUE(result.ok);
    ExpectGolden("manufacturers.xml", result.text);
}

// A list of no records must still give its frame. The catalog is searched for its end, as other
// text comes before that, while the manufacturer document is compared whole.
TEST_F(VendorCatalogTest, EmptyCatalogListsGiveTheirFrames) {
    const ExportResult parts = List(EXPORTTYPE_PART_LIST, EXPORTFMT_CATALOG_XML, {}, {});
    EXPECT_NE(parts.text.find("<CatalogData>\n</CatalogData>\n</ProductCatalog>\n"), std::string::npos) << parts.text;
    ExpectWellFormed(parts.text);
    const ExportResult makers = List(EXPORTTYPE_MANUFACTURER_LIST, EXPORTFMT_CATALOG_XML, {}, {});
    EXPECT_EQ(makers.text, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Organization>\n</Organization>\n");
}

TEST_F(VendorCatalogTest, TextListsGoldens) {
    const ExportResult parts = List(EXPORTTYPE_PART_LIST, EXPORTFMT_TEXT, {m_part}, kPartListHeaders);
    EXPECT_TRUE(parts.ok);
    ExpectGolden("parts.tsv", parts.text);
    // With a comma as separator, the label "Hardware, new" and the amount $1,234.50 both contain
    // it and must be quoted.
    const ExportResult prices = List(EXPORTTYPE_PRICE_LIST, EXPORTFMT_PRICE_LIST_TEXT, {&m_detail, &m_generic},
                                     kPriceListHeaders, EXPORTSEP_COMMA);
    EXPECT_TRUE(prices.ok);
    ExpectGolden("prices.csv", prices.text);
    const ExportResult makers =
        List(EXPORTTYPE_MANUFACTURER_LIST, EXPORTFMT_TEXT, {&m_organization}, kManufacturerListHeaders);
    EXPECT_TRUE(makers.ok);
    ExpectGolden("manufacturers.tsv", makers.text);
}

TEST_F(VendorCatalogTest, PriceListReadsBackIntoItsFields) {
    const std::vector<std::vector<std::string>> rows = ReadCsvWithPython(GoldenPath("prices.csv"));
    ASSERT_EQ(rows.size(), 3u);
    // The id 0x01A00001 is 27262977 in decimal. The manufacturer's name is empty beside its id 13,
    // as m_organization is only ever passed as a record and is not registered for a lookup.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"27262977", "AB-100", "Router & chassis, 19\" rack", "",
                                                  "13", "$1,234.50", "$100.00", "2", "Each", "Hardware, new", ""}));
    // Part 5 is not in the store, so its texts are empty, while the amounts never set still print
    // as $0.00 and 0.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"5", "", "", "", "", "$0.25", "$0.00", "0", "Each", "", ""}));
}

}  // namespace
