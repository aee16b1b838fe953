// The vendor edition exports through the export engine: the quote-interchange,
// order-system and ROI XML, the vendor CSV variants and the build CSV, each
// against its golden file under a fixed clock, with the boxes they show and the
// fractional-quantity results. XML goldens are parsed and CSV goldens read back
// by Python's own readers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/FileTypes.h"
#include "foundation/FileXML.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Settings.h"
#include "pricing/DataIntegration.h"
#include "pricing/LineItem.h"
#include "pricing/PriceList.h"
#include "support/Support.h"

#include "VendorExportFixture.h"

using namespace testsupport;

namespace {

// Builds small quotes line by line, exports them to the vendor formats and checks the text, the
// message boxes raised on the way, and the success flag with its error. The Build functions add
// lines through the fixture and finish with NumberLines; Export then hands the lines to a new
// engine. Where boxes are checked, the MessageBoxRecorder is created before the export so that it
// catches them. A fractional quantity fails both the ROI and the vendor CSV export, but ROI still
// writes a rounded number where the CSV leaves its file empty.
constexpr const char* kFractionWarning =
    "The exported data may contain errors because the specified format does not support fractional numbers.\n\n"
    "Please review the source data and remove the fractional values to avoid this error.";
// The ROI and vendor CSV tests share this text. It is expected once for an export, however many
// optional lines the quote has.
constexpr const char* kOptionalQuestion =
    "The quotation contains optional line items.\r\n\r\nWould you like to include those items in the export file?";

// Manufacturers: the Velk edition's own, and the vendors of the CSV variants.
constexpr int32_t kVelk = 13;
// A second id that counts as the edition's own: the service line made with it is not named in the
// non-Velk message.
constexpr int32_t kVelkToo = 101;
// Foreign to the Velk formats; kOther + 1 serves as a second foreign manufacturer.
constexpr int32_t kOther = 50;
// The digits in these three names follow the EXPORTFMT_VENDOR_CSV formats, not the ids: the 121
// format takes the lines of manufacturer 10, 127 those of 19 and 119 those of 168.
constexpr int32_t kVendor121 = 10;
constexpr int32_t kVendor127 = 19;
constexpr int32_t kVendor119 = 168;

class VendorExportTest : public VendorExportFixture {};

// --- quote-interchange and order-system XML ---

// Two Velk lines (one with sub-lines two deep, one of no price), a foreign line
// and a discount line of a display group.
void BuildInterchangeQuote(VendorExportFixture& f) {
    // MakeLine stores the extended price for the whole line, 2 x 1234.5 = 2469, so the discount of
    // 246.9 is 10 percent of it. The texts hold brackets, quotes and ampersands, which XML has to
    // escape.
    CLineItem* router = f.AddLine({.partId = 0x01A00001, .number = L"AB-100", .description = L"Router & <chassis> \"19\"",
                                   .manufacturer = kVelk, .quantity = 2, .unitPrice = 1234.5, .discount = 246.9,
                                   .custom1 = L"Routing & Switching"});
    CLineItem* card = f.AddSubLine(router, {.partId = 0x01A00002, .number = L"AB-CARD", .description = L"Line card",
                                            .manufacturer = kVelk, .quantity = 4, .unitPrice = 100});
    // Hung on the card and not on the router, which gives the second level of sub-lines. It is
    // flagged as included and has no price.
    f.AddSubLine(card, {.partId = 0x01A00003, .number = L"AB-SFP", .description = L"Optic", .manufacturer = kVelk,
                        .quantity = 8, .flags = LINEFLAG_INCLUDED});
    f.AddSubLine(router, {.partId = 0x01A00004, .number = L"AB-PSU", .description = L"Power supply",
                          .manufacturer = kVelk, .quantity = 2, .unitPrice = 50.25});
    f.AddLine({.partId = 0x0CA00002, .number = L"SVC-1", .description = L"Free service", .manufacturer = kVelkToo,
               .quantity = 1});
    f.AddLine({.partId = 0x06400001, .number = L"CBL-9", .description = L"Cable", .manufacturer = kOther,
               .manufacturerName = L"Cables Ltd", .quantity = 3, .unitPrice = 10});
    // A display-group line keeps number 0. Run drops only lines numbered -1, so this one reaches
    // the engine and brings up the end-of-quote message.
    f.AddGroupLine(L"Discount", 0x10);
    f.NumberLines();
}

TEST_F(VendorExportTest, QuoteInterchangeGoldenAndItsMessages) {
    SetLocation(L"Harbour & Quay");
    BuildInterchangeQuote(*this);
    MessageBoxRecorder boxes;
    const ExportResult result = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_VELK_IFF);
    EXPECT_TRUE(result.ok);
    ExpectGolden("iff_quote.xml", result.text);
    const std::vector<MessageBoxRequest> shown = boxes.Take();
    // The order is part of the check: first the notice naming the foreign lines, then the one
    // about end-of-quote items. Both are raised although the export succeeds.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text.ToUtf8(),
              "The quotation contains the following non-Velk line item(s):\n\nCables Ltd | CBL-9\n\n"
              "These line items will not be included in the export file.");
    EXPECT_EQ(shown[0].style & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(shown[1].text.ToUtf8(),
              "The quotation contains end-of-quote items (discounts, adjustments, shipping, or sales tax) that are "
              "not supported by the selected format.\n\nThese items will not be included in the export file.");
    EXPECT_EQ(shown[1].style & MB_ICONMASK, MB_ICONEXCLAMATION);
}

TEST_F(VendorExportTest, OrderSystemGolden) {
    SetLocation(L"Harbour & Quay");
    BuildInterchangeQuote(*this);
    MessageBoxRecorder boxes;
    const ExportResult result = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_ORDER_XML);
    EXPECT_TRUE(result.ok);
    ExpectGolden("order_system.xml", result.text);
    // The same quote gives the same number of boxes in this format; their wording is checked in
    // the test above.
    EXPECT_EQ(boxes.Take().size(), 2u);
}

TEST_F(VendorExportTest, QuoteOfForeignLinesOnlyInEuros) {
    // The currency belongs to the design, not to the lines, and must be set before the export
    // reads it.
    SetCurrency(978);
    AddLine({.partId = 0x06400001, .number = L"CBL-9", .manufacturer = kOther, .manufacturerName = L"Cables Ltd",
             .quantity = 3, .unitPrice = 10});
    AddLine({.partId = 0x06400002, .number = L"OPT-1", .manufacturer = kOther + 1, .manufacturerName = L"Optics Co",
             .quantity = 1, .unitPrice = 7});
    NumberLines();
    MessageBoxRecorder boxes;
    const ExportResult result = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_VELK_IFF);
    EXPECT_TRUE(result.ok);
    ExpectGolden("iff_foreign_only.xml", result.text);
    // The quote has no display-group line, so TakeOne expects a single box. It lists the foreign
    // lines in quote order, and leaving out every line does not make the export fail.
    EXPECT_EQ(boxes.TakeOne().text.ToUtf8(),
              "The quotation contains the following non-Velk line item(s):\n\nCables Ltd | CBL-9\nOptics Co | OPT-1"
              "\n\nThese line items will not be included in the export file.");
}

TEST_F(VendorExportTest, OrderingListNamesItselfInTheMessages) {
    // The engine writes nothing for an ordering list; its writer is called
    // straight, as the dispatch would call it.
    BuildInterchangeQuote(*this);
    CDataIntegration engine;
    engine.m_nType = EXPORTTYPE_ORDERING_LIST;
    engine.m_nFormat = EXPORTFMT_VELK_IFF;
    // Set by hand, since Export is bypassed here. The end-of-quote message depends on prices being
    // shown, as the next test checks from the other side.
    engine.m_bShowPrices = 1;
    for (CLineItem* line : m_quote) engine.m_lines.push_back(line);
    CFileXML file(FXF_WRITE | FXF_PROLOG_ONLY, FILE_TYPE_NONE);
    MessageBoxRecorder boxes;
    engine.WriteVendorExport(file, VENDORCLIENT_VELK);
    const std::vector<MessageBoxRequest> shown = boxes.Take();
    ASSERT_EQ(shown.size(), 2u);
    // rfind with position 0 can match only at the start of the text, so a result of 0 means
    // "begins with". The rest of the message is left open.
    EXPECT_EQ(shown[0].text.ToUtf8().rfind("The order list contains the following non-Velk line item(s):\n", 0), 0u);
    EXPECT_EQ(shown[1].text.ToUtf8().rfind("The order list contains end-of-quote items", 0), 0u);
}

TEST_F(VendorExportTest, EndOfQuoteItemsAreNotMentionedWithoutPrices) {
    AddLine({.partId = 1, .number = L"AB-1", .manufacturer = kVelk, .quantity = 1});
    AddGroupLine(L"Sales tax", 0x2000);
    NumberLines();
    MessageBoxRecorder boxes;
    // An equipment list carries no prices, so the sales tax line is dropped without a word, and
    // the one real line is Velk's own and gives no notice either.
    Export(EXPORTTYPE_EQUIPMENT_LIST, EXPORTFMT_VELK_IFF);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(VendorExportTest, CurrencyCodesOfTheHeader) {
    struct Case {
        int32_t currency;
        const char* vendorCode;
        const char* countryCode;
    };
    // The currencies are ISO 4217 numbers: 978 is the euro and 840 the US dollar. The second
    // argument picks the code, true for the vendor's and false for the country's. Numbers outside
    // the table, here 999 and 0, must give empty texts for both.
    const Case cases[] = {{978, "EC", "EU"}, {840, "UD", "US"}, {156, "RM", "CN"}, {986, "BC", "BR"},
                          {36, "AD", "AU"},  {999, "", ""},      {0, "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currency);
        EXPECT_EQ(CDataIntegration::GetVendorCurrencyCode(c.currency, true).ToUtf8(), c.vendorCode);
        EXPECT_EQ(CDataIntegration::GetVendorCurrencyCode(c.currency, false).ToUtf8(), c.countryCode);
    }
    SetCurrency(999);
    const ExportResult result = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_VELK_IFF);
    // An unknown currency does not drop the attributes from the header; they stay, with empty
    // values.
    EXPECT_NE(result.text.find(" currency=\"\" pricingCountry=\"\" "), std::string::npos) << result.text;
}

TEST_F(VendorExportTest, NamespaceComesFromTheSetting) {
    // The ampersand in the address is there on purpose: written into the attribute as it stands,
    // it would make the document ill-formed, so the output must hold &amp; instead.
    SetSettingOverride(L"VELK_IFF_NAMESPACE", L"https://quotes.example/quote/interchange?v=2&x=1");
    const ExportResult result = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_VELK_IFF);
    // Removed straight after the export, before the checks, so that the override cannot reach
    // later exports.
    ClearSettingOverride(L"VELK_IFF_NAMESPACE");
    EXPECT_NE(result.text.find("<QuoteInterchange xmlns=\"https://quotes.example/quote/interchange?v=2&amp;x=1\" "),
              std::string::npos)
        << result.text;
    ExpectWellFormed(result.text);
}

TEST_F(VendorExportTest, LineOfNoUnitsHasNoDiscountPerUnit) {
    // A discount of 5 spread over 0 units would divide by zero. The expected attributes show that
    // unit price, net price and percentage all come out as 0.00 instead.
    AddLine({.partId = 1, .number = L"AB-0", .manufacturer = kVelk, .quantity = 0, .unitPrice = 0, .discount = 5});
    NumberLines();
    const ExportResult result = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_VELK_IFF);
    EXPECT_NE(result.text.find("unitPrice=\"0.00\" netPrice=\"0.00\" discountPercent=\"0.00\""), std::string::npos)
        << result.text;
}

// --- ROI XML ---

void BuildRoiQuote(VendorExportFixture& f) {
    f.AddLine({.partId = 0x01A00001, .number = L"AB-100", .manufacturer = kVelk, .quantity = 2, .unitPrice = 1234.5});
    f.AddLine({.partId = 0x01A00010, .number = L"1G/SX <x>", .manufacturer = kVelk, .quantity = 1, .unitPrice = 99});
    CLineItem* chassis = f.AddLine({.partId = 0x01A00020, .number = L"CD-200", .manufacturer = kVelkToo,
                                    .quantity = 1, .unitPrice = 10});
    // The same part again, in a sub-line: one range, the first line's price.
    f.AddSubLine(chassis, {.partId = 0x01A00020, .number = L"CD-200", .manufacturer = kVelkToo, .quantity = 4,
                           .unitPrice = 12});
    // Included in its parent and without a price, so the quote also holds a sub-line that is not
    // charged for.
    f.AddSubLine(chassis, {.partId = 0x01A00021, .number = L"CD-INC", .manufacturer = kVelk, .quantity = 1,
                           .flags = LINEFLAG_INCLUDED});
    // Another term of the same part: a range of its own.
    f.AddLine({.partId = 0x01A00020, .number = L"CD-200", .manufacturer = kVelkToo, .quantity = 1, .unitPrice = 30,
               .measure = 3});
    // Two optional lines are needed to tell one question for the export from one question for each
    // line.
    f.AddLine({.partId = 0x01A00030, .number = L"OPT-A", .manufacturer = kVelk, .quantity = 1, .unitPrice = 5,
               .flags = LINEFLAG_OPTIONAL});
    f.AddLine({.partId = 0x01A00031, .number = L"OPT-B", .manufacturer = kVelk, .quantity = 1, .unitPrice = 6,
               .flags = LINEFLAG_OPTIONAL});
    // The foreign line causes the notice that comes before the question about optional lines.
    f.AddLine({.partId = 0x06400001, .number = L"CBL-9", .manufacturer = kOther, .quantity = 3, .unitPrice = 10});
    f.NumberLines();
}

TEST_F(VendorExportTest, RoiGoldenWithoutTheOptionalLines) {
    BuildRoiQuote(*this);
    MessageBoxRecorder boxes;
    boxes.Answer(IDNO);
    const ExportResult result = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_VELK_ROI);
    EXPECT_TRUE(result.ok);
    ExpectGolden("roi.xml", result.text);
    std::vector<MessageBoxRequest> shown = boxes.Take();
    ASSERT_EQ(shown.size(), 2u);  // the foreign line, then the one question
    EXPECT_EQ(shown[1].text.ToUtf8(), kOptionalQuestion);
    // MB_DEFBUTTON2 makes No the preselected button, so pressing Enter leaves the optional lines
    // out.
    EXPECT_EQ(shown[1].style, uint32_t(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
}

TEST_F(VendorExportTest, RoiAsksOnceAndYesKeepsEveryOptionalLine) {
    BuildRoiQuote(*this);
    MessageBoxRecorder boxes;
    // Two boxes are expected, so two answers are given: OK for the notice about the foreign line,
    // then Yes for the question.
    boxes.Answer(IDOK);
    boxes.Answer(IDYES);
    const ExportResult result = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_VELK_ROI);
    EXPECT_EQ(boxes.Take().size(), 2u);
    // Both optional lines must be present, which shows that the single Yes also holds for the
    // second one. The element holds quantity and unit price with a colon between them.
    EXPECT_NE(result.text.find("<OPT-A>\r\n<quantity>1:5.00</quantity>\r\n</OPT-A>\r\n"), std::string::npos);
    EXPECT_NE(result.text.find("<OPT-B>\r\n<quantity>1:6.00</quantity>\r\n</OPT-B>\r\n"), std::string::npos);
}

TEST_F(VendorExportTest, RoiElementNamesAreXmlNames) {
    struct Case {
        const wchar_t* partNumber;
        const char* element;
    };
    // A character that is not allowed becomes an underscore, one for each character and not for
    // each UTF-8 byte, as "Zürich" shows. A leading digit or hyphen may not start an XML name and
    // gets an underscore put before it: 1G/SX <x> becomes _1G_SX__x_. The colon is replaced too,
    // as it would read as a namespace prefix. An empty number still needs a name and gives a lone
    // underscore.
    const Case cases[] = {{L"AB-100", "AB-100"},       {L"1G/SX <x>", "_1G_SX__x_"}, {L"a:b&c", "a_b_c"},
                          {L"-lead", "_-lead"},        {L"_ok.9", "_ok.9"},          {L"Zürich", "Z_rich"},
                          {L"", "_"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // The quote lives through the whole loop, so without this each round would also export the
        // lines of the rounds before.
        ClearQuote();
        AddLine({.partId = 1, .number = c.partNumber, .manufacturer = kVelk, .quantity = 1, .unitPrice = 1});
        NumberLines();
        const ExportResult result = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_VELK_ROI);
        const std::string element = c.element;
        // The line breaks around the tags make the match cover the whole element name; a longer
        // name ending in the same letters would not pass.
        EXPECT_NE(result.text.find("\r\n<" + element + ">\r\n<quantity>1:1.00</quantity>\r\n</" + element + ">\r\n"),
                  std::string::npos)
            << result.text;
        ExpectWellFormed(result.text);
    }
}

TEST_F(VendorExportTest, RoiWritesAFractionRoundedAndFails) {
    AddLine({.partId = 1, .number = L"AB-100", .manufacturer = kVelk, .quantity = 2.5, .unitPrice = 1234.5});
    NumberLines();
    // The export reports failure and still hands over its text, so a caller has to look at the
    // result and not at whether there is output.
    const ExportResult result = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_VELK_ROI);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, kFractionWarning);
    // printf's rounding: 2.5 is a tie and goes to the even neighbour.
    EXPECT_NE(result.text.find("<quantity>2:1234.50</quantity>"), std::string::npos) << result.text;
}

// --- vendor CSV variants ---

// A group line and lines of every CSV vendor, with terms, add-on durations
// and texts that need quoting.
void BuildCsvQuote(VendorExportFixture& f) {
    // The number -1 and no group flags make this a heading. NumberLines skips it, and Run passes
    // it on only when keepGroupLines is set. Its comma and quotes have to survive as a group
    // title.
    f.AddGroupLine(L"Core, \"Floor\" 2", 0, -1);
    f.AddLine({.partId = 0x01400001, .number = L"DW-AP1", .manufacturer = kVendor121, .quantity = 3});
    f.AddLine({.partId = 0x01400002, .number = L"DW-SUP,3Y", .manufacturer = kVendor121, .quantity = 1,
               .measure = 3, .partFlags = 5 << 1});
    f.AddLine({.partId = 0x01400003, .number = L"DW-SUP-M", .manufacturer = kVendor121, .quantity = 2, .measure = 6,
               .partFlags = 6 << 1});
    f.AddLine({.partId = 0x01400004, .number = L"DW-CARE", .manufacturer = kVendor121, .quantity = 1});
    f.AddLine({.partId = 0x01400005, .number = L"DW-BASIC", .manufacturer = kVendor121, .quantity = 1});
    f.AddGroupLine(L"Edge", 0, -1);
    // The same part as under the first heading. It keeps a row of its own, with the quantities 3
    // and 2 not added up.
    f.AddLine({.partId = 0x01400001, .number = L"DW-AP1", .manufacturer = kVendor121, .quantity = 2});
    f.AddLine({.partId = 0x02600001, .number = L"PI-SW", .manufacturer = kVendor127, .quantity = 4});
    f.AddLine({.partId = 0x02600002, .number = L"PI-LIC", .manufacturer = kVendor127, .quantity = 1, .measure = 2,
               .partFlags = 5 << 1});
    // The quotes in the part number must be doubled inside a quoted field; the read-back test
    // expects them single again.
    f.AddLine({.partId = 0x15000001, .number = L"SN-\"Q\"", .manufacturer = kVendor119, .quantity = 7});
    f.NumberLines();
    // Manufacturer 121's service add-on: its categories name the durations.
    f.AddDurationAddon(0x0F200001, {{0x01400004, L"Care 4y"}, {0x01400005, L"Basic"}});
}

TEST_F(VendorExportTest, VendorCsvGoldens) {
    BuildCsvQuote(*this);
    const struct {
        int32_t format;
        const char* golden;
    } variants[] = {{EXPORTFMT_VENDOR_CSV_121, "csv_121.csv"},
                    {EXPORTFMT_VENDOR_CSV_127, "csv_127.csv"},
                    {EXPORTFMT_VENDOR_CSV_119, "csv_119.csv"}};
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.golden);
        // A new recorder for each format keeps the count of one box from including those of the
        // format before.
        MessageBoxRecorder boxes;
        // The headings have to be kept here, as the group title of a row comes from the heading
        // above it.
        const ExportResult result = Export(EXPORTTYPE_QUOTATION, variant.format, /*keepGroupLines=*/true);
        EXPECT_TRUE(result.ok);
        ExpectGolden(variant.golden, result.text);
        EXPECT_EQ(boxes.Take().size(), 1u);  // the other vendors' lines
    }
}

TEST_F(VendorExportTest, VendorCsvRowsReadBackIntoTheirFields) {
    const std::vector<std::vector<std::string>> rows = ReadCsvWithPython(GoldenPath("csv_121.csv"));
    // The header and the six lines of manufacturer 10. The two headings give no rows of their own,
    // and the lines of the other vendors are left out.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Part #", "Qty", "Discount Percent", "Discount Amount", "Duration",
                                                  "Group Title"}));
    // Measure 3 with part flags 5 << 1 gives the duration 1095, which is 3 x 365. The comma in the
    // part number and the quotes in the title come back unharmed.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"DW-SUP,3Y", "1", "", "", "1095", "Core, \"Floor\" 2"}));
    // The same field count in each row means that no comma or quote within a text has split a
    // field.
    for (const auto& row : rows) EXPECT_EQ(row.size(), 6u);
    const std::vector<std::vector<std::string>> pellam = ReadCsvWithPython(GoldenPath("csv_127.csv"));
    for (const auto& row : pellam) EXPECT_EQ(row.size(), 9u);
    const std::vector<std::vector<std::string>> saltmere = ReadCsvWithPython(GoldenPath("csv_119.csv"));
    ASSERT_EQ(saltmere.size(), 2u);
    EXPECT_EQ(saltmere[1], (std::vector<std::string>{"SN-\"Q\"", "7", ""}));
}

TEST_F(VendorExportTest, VendorCsvLeavesTheFileEmptyOnAFraction) {
    AddLine({.partId = 1, .number = L"DW-1", .manufacturer = kVendor121, .quantity = 1.5});
    NumberLines();
    TempDir dir;
    // Written to a real file and not to memory, since what is left on disk after the failure is
    // the point here.
    const ExportResult result = ExportToFile(EXPORTTYPE_QUOTATION, EXPORTFMT_VENDOR_CSV_121, dir.File("out.csv"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, kFractionWarning);
    EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "");
}

TEST_F(VendorExportTest, VendorCsvAsksAboutOptionalLinesOnce) {
    AddLine({.partId = 1, .number = L"PI-1", .manufacturer = kVendor127, .quantity = 1, .flags = LINEFLAG_OPTIONAL});
    AddLine({.partId = 2, .number = L"PI-2", .manufacturer = kVendor127, .quantity = 1, .flags = LINEFLAG_OPTIONAL});
    // The one line that is not optional. It shows that answering No drops just the optional lines
    // and not the export.
    AddLine({.partId = 3, .number = L"PI-3", .manufacturer = kVendor127, .quantity = 1});
    NumberLines();
    MessageBoxRecorder boxes;
    boxes.Answer(IDNO);
    const ExportResult result = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_VENDOR_CSV_127);
    EXPECT_EQ(boxes.TakeOne().text.ToUtf8(), kOptionalQuestion);
    // A row keeps its separators for empty fields: the nine headings are matched by PI-3, 1 and
    // seven empty fields.
    EXPECT_EQ(result.text,
              "SKU,Quantity,Discount,Attached Flex License,Attached Service,Service Duration,Delivery Country,"
              "Delivery City,Delivery ZIP\r\nPI-3,1,,,,,,,\r\n");
}

// --- build CSV ---

TEST_F(VendorExportTest, BuildCsvGolden) {
    CLineItem* router = AddLine({.partId = 0x01A00001, .number = L"AB-100", .description = L"Router, 19\" rack",
                                 .manufacturer = kVelk, .manufacturerName = L"Velk", .quantity = 2,
                                 .unitPrice = 1234.5, .discount = 246.9});
    // The line break inside the description must stay within one quoted field; unquoted, it would
    // split the row in two.
    CLineItem* card = AddSubLine(router, {.partId = 0x01A00002, .number = L"AB-CARD", .description = L"Card\r\nrev 2",
                                          .manufacturer = kVelk, .quantity = 4, .unitPrice = 100});
    AddSubLine(card, {.partId = 0x01A00003, .number = L"AB-SFP", .description = L"Optic", .manufacturer = kVelk,
                      .quantity = 8, .flags = LINEFLAG_INCLUDED, .kind = LINEKIND_INCLUDED_PART});
    AddLine({.partId = 0x01A00004, .number = L"AB-OPT", .description = L"Optional fan", .manufacturer = kVelk,
             .quantity = 1, .unitPrice = 20, .flags = LINEFLAG_OPTIONAL});
    AddLine({.partId = 0x01A00005, .number = L"AB-NP", .description = L"Unpriced", .manufacturer = kVelk,
             .quantity = 1, .flags = LINEFLAG_NO_PRICE_DATA});
    // A display-group line for shipping, for which no row is expected.
    AddGroupLine(L"Shipping", 0x80);
    NumberLines();
    const ExportResult result = Export(EXPORTTYPE_QUOTATION, EXPORTFMT_BUILD_CSV);
    EXPECT_TRUE(result.ok);
    ExpectGolden("build.csv", result.text);
    const std::vector<std::vector<std::string>> rows = ReadCsvWithPython(GoldenPath("build.csv"));
    // The header and five rows: router, card, optic, fan and the unpriced line. Sub-lines at both
    // depths get rows, placed after their parent.
    ASSERT_EQ(rows.size(), 6u);
    for (const auto& row : rows) EXPECT_EQ(row.size(), 11u);
    EXPECT_EQ(rows[1][3], "Router, 19\" rack");
    EXPECT_EQ(rows[2][3], "Card\r\nrev 2");
}

TEST_F(VendorExportTest, BuildCsvLineCodes) {
    // Each case sets up one line; code is the number expected at the end of its row, and amounts
    // tells whether its prices are written.
    struct Case {
        int32_t type;
        uint32_t flags;
        int32_t kind;
        bool placeholderDetail;
        int32_t code;
        bool amounts;
    };
    // The codes add up from parts: 1 for optional, 2 for an included price, 4 for an included
    // part, 8 for no price, 16 for an equipment list. An optional line without a rate gives 1 + 8
    // = 9. Included wins over no price, giving 2 and not 10, and an equipment list ignores missing
    // prices, giving 16 and not 24. Amounts are written only when 2, 8 and 16 are all absent.
    const Case cases[] = {
        {EXPORTTYPE_QUOTATION, 0, LINEKIND_EQUIPMENT, false, 0, true},
        {EXPORTTYPE_QUOTATION, LINEFLAG_OPTIONAL, LINEKIND_EQUIPMENT, false, 1, true},
        {EXPORTTYPE_EQUIPMENT_LIST, LINEFLAG_OPTIONAL, LINEKIND_EQUIPMENT, false, 17, false},
        {EXPORTTYPE_EQUIPMENT_LIST, 0, LINEKIND_EQUIPMENT, false, 16, false},
        {EXPORTTYPE_QUOTATION, LINEFLAG_PRICE_INCLUDED, LINEKIND_EQUIPMENT, false, 2, false},
        {EXPORTTYPE_QUOTATION, LINEFLAG_INCLUDED, LINEKIND_INCLUDED_PART, false, 6, false},
        {EXPORTTYPE_QUOTATION, 0, LINEKIND_INCLUDED_PART, false, 4, true},
        {EXPORTTYPE_QUOTATION, LINEFLAG_NO_PRICE_DATA, LINEKIND_EQUIPMENT, false, 8, false},
        {EXPORTTYPE_QUOTATION, LINEFLAG_NO_RATE | LINEFLAG_OPTIONAL, LINEKIND_EQUIPMENT, false, 9, false},
        {EXPORTTYPE_QUOTATION, 0, LINEKIND_EQUIPMENT, true, 8, false},
        {EXPORTTYPE_QUOTATION, LINEFLAG_COST_INCLUDED | LINEFLAG_NO_PRICE_DATA, LINEKIND_EQUIPMENT, false, 2, false},
        {EXPORTTYPE_EQUIPMENT_LIST, LINEFLAG_NO_PRICE_DATA, LINEKIND_EQUIPMENT, false, 16, false},
    };
    CPriceListDetail placeholder;
    // A second bit is set beside the placeholder flag, so the expected code 8 must not depend on
    // the flags being equal to that one value.
    placeholder.m_dwFlags = PRICEDETAIL_PLACEHOLDER | 0x10000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " flags " << c.flags << " kind " << c.kind);
        ClearQuote();
        CLineItem* line = AddLine({.partId = 1, .number = L"AB-1", .manufacturer = kVelk, .quantity = 2,
                                   .unitPrice = 10, .flags = c.flags, .kind = c.kind});
        // The line itself has a price and no flags; the attached detail alone turns code 0 into 8
        // and removes the amounts.
        if (c.placeholderDetail) line->m_pPriceDetail = &placeholder;
        NumberLines();
        const std::string text = Export(c.type, EXPORTFMT_BUILD_CSV).text;
        // Skips the header row. The quote has a single line, so what remains is its row with the
        // closing line break.
        const std::string row = text.substr(text.find("\r\n") + 2);
        const std::string expectedCode = "," + std::to_string(c.code) + "\r\n";
        // Without this stop, a row shorter than the expected ending would make the unsigned
        // subtraction below wrap around.
        ASSERT_GE(row.size(), expectedCode.size());
        EXPECT_EQ(row.substr(row.size() - expectedCode.size()), expectedCode) << row;
        // Unit price 10 and extended price 2 x 10 = 20, with a 0 between them. The search result
        // is compared with the flag, so amounts that appear where none belong fail as well.
        EXPECT_EQ(row.find(",10,0,20,") != std::string::npos, c.amounts) << row;
    }
}

}  // namespace
