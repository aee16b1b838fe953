// The vendor edition exports of the export engine: the quote-interchange and
// order-system XML, the ROI XML, the vendor CSV variants and the build CSV.

#include <iterator>
#include <vector>

#include "catalog/Addon.h"
#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/CodePage.h"
#include "foundation/FileXML.h"
#include "foundation/ListHelpers.h"
#include "foundation/NumberUtil.h"
#include "foundation/Support.h"
#include "foundation/TimeUtil.h"
#include "foundation/Tolerance.h"
#include "foundation/WindowHelpers.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Settings.h"
#include "platform/base/Time.h"
#include "pricing/DataIntegration.h"
#include "pricing/LineItem.h"
#include "pricing/PriceList.h"
#include "project/System.h"
#include "project/VoklaDoc.h"

namespace {

// How long a quote handed to the vendor's quoting application stays valid: 90 days.
constexpr int64_t kVendorQuoteValidity = 7776000;
// Passed to GetSetting with the VELK_IFF_NAMESPACE setting as the value to fall back on; the
// result becomes the root element's xmlns.
constexpr const wchar_t* kDefaultInterchangeNamespace = L"https://velk.example/quote/interchange";

// Display-group flags of the lines no vendor format carries: discounts,
// adjustments, shipping and sales tax.
constexpr uint32_t kEndOfQuoteGroupFlags = 0x10 | 0x20 | 0x80 | 0x1000 | 0x2000;

// The add-on definitions that name service durations: manufacturer 121's ids.
constexpr uint32_t kDurationAddonFirst = 0x0F200000;
// Both bounds belong to the range: FindAddonDuration skips only ids below the first or above the
// last.
constexpr uint32_t kDurationAddonLast = 0x0F3FFFFF;

// PARTFLAGS & 0xE of the term kinds: 5 year, 6 month, 7 day.
constexpr uint32_t kTermYears = 5 << 1;
// The kinds are shifted left by one so that they compare directly with the masked part flags, with
// no shift at the point of use: 6 << 1 is 12.
constexpr uint32_t kTermMonths = 6 << 1;
constexpr uint32_t kTermDays = 7 << 1;

// Bits of the build CSV's line code.
constexpr int32_t kCodeOptional = 0x1;
// An included line carries no amounts in the build CSV, and this bit also keeps kCodeNoPrice from
// being set.
constexpr int32_t kCodeIncluded = 0x2;
constexpr int32_t kCodeIncludedPart = 0x4;
constexpr int32_t kCodeNoPrice = 0x8;
// Set on every line of an equipment list; it blanks the three amount columns and rules out
// kCodeNoPrice.
constexpr int32_t kCodeEquipmentList = 0x10;

// One currency's number with the two texts the XML headers need: vendorCode fills the currency
// attribute and countryCode the country attribute.
struct CVendorCurrency {
    int32_t code;
    const wchar_t* vendorCode;
    const wchar_t* countryCode;
};
// The lookup walks the rows and takes the first match, so a code must stand here only once. A
// currency without a row gives empty texts in the headers, not an error.
constexpr CVendorCurrency kVendorCurrencies[] = {
    {36, L"AD", L"AU"},  {124, L"CD", L"CA"}, {152, L"CL", L"CL"}, {156, L"RM", L"CN"}, {170, L"CO", L"CO"},
    {203, L"CK", L"CZ"}, {208, L"DK", L"DK"}, {344, L"HD", L"HK"}, {348, L"HF", L"HU"}, {356, L"RS", L"IN"},
    {360, L"IR", L"ID"}, {372, L"IP", L"IE"}, {376, L"IS", L"IL"}, {392, L"JY", L"JP"}, {410, L"KW", L"KR"},
    {458, L"MD", L"MY"}, {484, L"MP", L"MX"}, {554, L"ND", L"NZ"}, {578, L"NK", L"NO"}, {608, L"PL", L"PH"},
    {702, L"SD", L"SG"}, {710, L"RD", L"ZA"}, {752, L"SK", L"SE"}, {756, L"SF", L"CH"}, {764, L"TB", L"TH"},
    {826, L"BP", L"GB"}, {840, L"UD", L"US"}, {862, L"VB", L"VE"}, {901, L"TD", L"TW"}, {978, L"EC", L"EU"},
    {985, L"PZ", L"PL"}, {986, L"BC", L"BR"},
};

// Takes its text by value because EscapeXml changes it in place; the caller's string stays
// unescaped. The results go into attribute values, where a bare quote or ampersand would break the
// element.
CString Escaped(CString text) {
    EscapeXml(text);
    return text;
}

CString Amount(const wchar_t* format, double value) {
    CString text;
    text.Format(format, value);
    return text;
}

// Group headers carry line number -1 and fail the first test, so only lines numbered from 1 up
// reach the manufacturer check.
bool IsVendorLine(const CLineItem& line, int32_t vendorClientId) {
    return line.m_nLineNumber > 0 && CSupport::IsClientVendor(vendorClientId, line.m_nManufacturerId);
}

// The duration in days that a service category's label names: "2Y" to "6Y"
// (either case) in that order, else one year.
CString DurationFromCategoryLabel(const CString& label) {
    // The row order is the search order: a label holding both "2Y" and "5Y" gives 730. The days
    // are years of 365 with no leap day, so four years are 1460.
    static constexpr struct {
        const wchar_t* upper;
        const wchar_t* lower;
        const wchar_t* days;
    } kTerms[] = {{L"2Y", L"2y", L"730"},   {L"3Y", L"3y", L"1095"}, {L"4Y", L"4y", L"1460"},
                  {L"5Y", L"5y", L"1825"}, {L"6Y", L"6y", L"2190"}};
    for (const auto& term : kTerms)
        if (label.Find(term.upper) >= 0 || label.Find(term.lower) >= 0) return term.days;
    // A label that names none of the terms ends here, and so does the empty label that
    // FindAddonDuration passes for a part without a category.
    return L"365";
}

// The duration that the first duration add-on offering the part gives through
// its category; empty when none offers it.
CString FindAddonDuration(int32_t partId) {
    if (!theApp.m_pProductSpecSet) return CString();
    for (const CAddon* addon : theApp.m_pProductSpecSet->m_addons) {
        // Compared as unsigned, so a negative id becomes a value far above the last bound and is
        // skipped too.
        const uint32_t id = uint32_t(addon->m_nAddonId);
        if (id < kDurationAddonFirst || id > kDurationAddonLast) continue;
        for (const CAddonGroup* group : addon->m_groups)
            for (const CAddonPart* part : group->m_parts)
                if (part->GetPartId() == uint32_t(partId)) {
                    // The part's category can be missing. The part is still offered, so it gets
                    // the one-year default, while a part that no add-on offers gets an empty
                    // duration.
                    const CAddonCategory* category = addon->FindCategory(part->m_nCatId);
                    return DurationFromCategoryLabel(category ? category->m_strLabel : CString());
                }
    }
    return CString();
}

// The quote's name for the vendor: the project's location, else a fixed name.
CString VendorQuoteName() {
    CString name;
    if (theApp.m_pDoc && theApp.m_pDoc->m_pSystem) name = theApp.m_pDoc->m_pSystem->m_strLocation;
    // The empty test covers three cases at once: no document, no system in it, and a location left
    // blank.
    if (name.IsEmpty()) name.Format(L"%s_Quotation", L"Halcyrin");
    // The name leaves here already escaped, so callers put it into attributes as it is. Escaping
    // it a second time would turn "&amp;" into "&amp;amp;".
    return Escaped(name);
}

// The vendor's numbered lines, each followed by its sub-lines inside its element.
void WriteVendorProducts(CDataIntegration& engine, CFileXML& file, int32_t vendorClientId, const char* element) {
    for (size_t i = 0; i < engine.m_lines.size(); ++i) {
        CLineItem* line = engine.GetLine(i);
        if (!line || !IsVendorLine(*line, vendorClientId)) continue;
        // A line with sub-lines is opened without its closing slash, WriteVendorProduct writes the
        // sub-lines inside it, and the end tag follows here. The element argument must therefore
        // be the name WriteVendorProduct opens for the current format, or the tags will not match.
        const bool hasSubLines = line->m_subLines.GetSize() > 0;
        engine.WriteVendorProduct(file, line, !hasSubLines);
        if (hasSubLines) file.WriteTag(element, true, true);
    }
}

void WriteQuoteInterchange(CDataIntegration& engine, CFileXML& file, int32_t vendorClientId, double vendorTotal,
                           int64_t now) {
    const CString name = VendorQuoteName();
    // The same moment serves as creation time and start of validity, and the end is counted from
    // it too: now + 7776000 seconds, which is 90 days of 86400.
    const CString created = FormatUtcTime(now);
    CString text;
    // The namespace can come from a setting, so it is escaped like any other attribute value.
    text.Format(L"<QuoteInterchange xmlns=\"%s\" originatingApplication=\"%s\" createdDateTime=\"%s\" "
                L"originatingApplicationDocumentId=\"\">\n",
                Escaped(GetSetting(L"VELK_IFF_NAMESPACE", kDefaultInterchangeNamespace)), L"Tamsel", created);
    file.WriteRawText(text);
    const int32_t currency = engine.m_nCurrency;
    // The quote's name is also its quote number. It was escaped by VendorQuoteName and the codes
    // come from the fixed table, so nothing here is escaped again.
    text.Format(L"<Header name=\"%s\" currency=\"%s\" pricingCountry=\"%s\" total=\"%s\" validFromDate=\"%s\" "
                L"validToDate=\"%s\" quoteNumber=\"%s\" />\n",
                name, CDataIntegration::GetVendorCurrencyCode(currency, true),
                CDataIntegration::GetVendorCurrencyCode(currency, false), Amount(L"%.2f", vendorTotal), created,
                FormatUtcTime(now + kVendorQuoteValidity), name);
    file.WriteRawText(text);
    file.WriteTag("BOM");
    WriteVendorProducts(engine, file, vendorClientId, "Product");
    file.WriteTag("BOM", true, true);
    file.WriteTag("QuoteInterchange", true, true);
}

void WriteOrderSystemXml(CDataIntegration& engine, CFileXML& file, int32_t vendorClientId, double vendorTotal) {
    const int32_t currency = engine.m_nCurrency;
    file.WriteTag("SulvaneHeaders");
    CString text;
    // This start tag is written as raw text because it carries attributes; its end tag comes from
    // WriteTag below, after the line items, so the elements close in the reverse of their opening
    // order.
    text.Format(L"<SulvaneHeader ConfigName=\"%s\" SKU=\"TBD\" NetPrice=\"%s\" ConfigID=\"1\" SupplyChain=\"BTCO\" "
                L"OrigApplication=\"TAMSEL\" Country=\"%s\" PriceTerm=\"\" CurrencyCode=\"%s\" OpportunityID=\"\">\n",
                VendorQuoteName(), Amount(L"%.2f", vendorTotal), CDataIntegration::GetVendorCurrencyCode(currency, false),
                CDataIntegration::GetVendorCurrencyCode(currency, true));
    file.WriteRawText(text);
    file.WriteTag("SulvaneLineItems");
    WriteVendorProducts(engine, file, vendorClientId, "SulvaneLineItem");
    file.WriteTag("SulvaneLineItems", true, true);
    file.WriteTag("SulvaneHeader", true, true);
    file.WriteTag("SulvaneHeaders", true, true);
}

// A part number as an element name: kept when it is a name, else every
// character that no name may hold becomes "_", and "_" goes before a first
// character that cannot start one. Only ASCII name characters count: the name
// goes out in the ANSI code page inside a UTF-8 document, and a colon would
// read as an undeclared prefix.
CString VendorElementName(const CString& partNumber) {
    auto isStart = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_'; };
    auto isName = [&](wchar_t c) { return isStart(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.'; };
    CString name;
    // An empty number gives "_", so the element has a name in every case. The prefix is added
    // before the first character, which the loop then still converts: "10-AB/2" becomes "_10-AB_2"
    // and "#A" becomes "__A".
    if (partNumber.IsEmpty() || !isStart(partNumber[0])) name = L"_";
    for (int i = 0; i < partNumber.GetLength(); ++i) name += isName(partNumber[i]) ? partNumber[i] : L'_';
    return name;
}

void WriteRoiXml(CDataIntegration& engine, CFileXML& file, int32_t vendorClientId) {
    // All lines are collected before anything is written, so that repeated parts are summed into
    // one range. The empty group title lets a part merge across the quote's groups.
    std::vector<VendorRange> ranges;
    // Both flags live outside the loop, so the question about optional lines comes at most once
    // and its answer holds for the remaining lines.
    bool ask = true, include = false;
    for (size_t i = 0; i < engine.m_lines.size(); ++i)
        if (CLineItem* line = engine.GetLine(i))
            engine.CollectVendorRanges(line, ranges, ask, include, vendorClientId, CString());

    file.WriteTag("defined_ranges", false);
    file.WriteRawText(L"\r\n");
    for (const VendorRange& range : ranges) {
        // The converted name is held in a variable because the start tag and the end tag both read
        // its characters. Code page 0 is the system's ANSI code page.
        const std::string name = WideToMultiByte(VendorElementName(range.m_strPartNumber).str(), 0);
        file.WriteTag(name.c_str(), false);
        // A fraction only raises the engine's flag here; the element is still written, with its
        // quantity rounded to a whole number by the format below.
        if (HasFraction(range.m_fQuantity)) engine.m_bFractionFound = true;
        CString text;
        // Quantity and unit price share one text, parted by a colon: 3 units at 12.5 give
        // "3:12.50".
        text.Format(L"\r\n<quantity>%.0f:%.2f</quantity>\r\n", range.m_fQuantity, range.m_fUnitPrice);
        file.WriteRawText(text);
        file.WriteTag(name.c_str(), false, true);
        file.WriteRawText(L"\r\n");
    }
    file.WriteTag("defined_ranges", true, true);
}

void WriteVendorCsv(CDataIntegration& engine, CFileXML& file, int32_t vendorClientId) {
    // Part numbers and group titles are catalog and user texts: they take the
    // comma form of the field quoting, so that no comma, quote or line break in
    // them splits a row.
    engine.m_nSeparator = EXPORTSEP_COMMA;
    std::vector<VendorRange> ranges;
    bool ask = true, include = false;
    CString groupTitle;
    for (size_t i = 0; i < engine.m_lines.size(); ++i) {
        CLineItem* line = engine.GetLine(i);
        if (!line) continue;
        // A header line's title holds for the lines after it until the next header. It is quoted
        // once here, so the ranges store and compare the quoted form and the rows write it
        // unchanged.
        if (line->m_nLineNumber == -1) groupTitle = engine.QuoteField(line->m_strDescription);
        engine.CollectVendorRanges(line, ranges, ask, include, vendorClientId, groupTitle);
    }

    const int32_t format = engine.m_nFormat;
    // The number of commas in the row formats below must follow these headings: six columns for
    // format 121, nine for 127 and three for the remaining one.
    CString text = format == EXPORTFMT_VENDOR_CSV_121 ? L"Part #,Qty,Discount Percent,Discount Amount,Duration,Group Title"
                   : format == EXPORTFMT_VENDOR_CSV_127
                       ? L"SKU,Quantity,Discount,Attached Flex License,Attached Service,Service Duration,"
                         L"Delivery Country,Delivery City,Delivery ZIP"
                       : L"Product Code,Quantity,Total Discount";
    bool fractional = false;
    for (const VendorRange& range : ranges) {
        if (HasFraction(range.m_fQuantity)) fractional = true;
        const CString number = engine.QuoteField(range.m_strPartNumber);
        // The empty fields keep the columns in place: after the quantity come the two discount
        // columns, left blank, then the duration and the group title.
        if (format == EXPORTFMT_VENDOR_CSV_121)
            text.AppendFormat(L"\r\n%s,%.0f,,,%s,%s", number, range.m_fQuantity, range.m_strDuration,
                              range.m_strGroupTitle);
        else if (format == EXPORTFMT_VENDOR_CSV_127)
            text.AppendFormat(L"\r\n%s,%.0f,,,,%s,,,", number, range.m_fQuantity, range.m_strDuration);
        else
            text.AppendFormat(L"\r\n%s,%.0f,%s", number, range.m_fQuantity, range.m_strThirdText);
    }
    // A fractional quantity leaves the file empty rather than rounded.
    if (fractional) {
        // Leaving before the only write keeps the heading row out of the file as well; the flag
        // records the reason on the engine.
        engine.m_bFractionFound = true;
        return;
    }
    // Each row begins with its line break, so the last one still needs its own.
    file.WriteRawText(text + L"\r\n");
}

// The build CSV's line code of a line.
int32_t BuildLineCode(const CDataIntegration& engine, const CLineItem& line) {
    const bool equipmentList = engine.m_nType == EXPORTTYPE_EQUIPMENT_LIST;
    int32_t code = equipmentList ? kCodeEquipmentList : 0;
    if (line.m_dwFlags & LINEFLAG_OPTIONAL) code |= kCodeOptional;
    if (line.m_dwFlags & LINEFLAG_INCLUDED) code |= kCodeIncluded;
    if (line.m_nKind == LINEKIND_INCLUDED_PART) code |= kCodeIncludedPart;
    // Two sources count as no price: a price detail marked as a placeholder, or line flags saying
    // that no rate or no price data was found. The detail may be null, so it is tested first.
    const bool noPrice = (line.m_pPriceDetail && (line.m_pPriceDetail->m_dwFlags & PRICEDETAIL_PLACEHOLDER)) ||
                         (line.m_dwFlags & (LINEFLAG_NO_RATE | LINEFLAG_NO_PRICE_DATA));
    // An included line has no price of its own to miss, and an equipment list shows none. An
    // optional line without a price is thus 0x1 + 0x8 = 9 in a quotation, but 0x10 + 0x1 = 17 in
    // an equipment list.
    if (!equipmentList && !(code & kCodeIncluded) && noPrice) code |= kCodeNoPrice;
    return code;
}

}  // namespace

CString CDataIntegration::GetVendorCurrencyCode(int32_t currency, bool vendorCode) {
    for (const CVendorCurrency& row : kVendorCurrencies)
        if (row.code == currency) return vendorCode ? row.vendorCode : row.countryCode;
    return CString();
}

void CDataIntegration::WriteVendorExport(CFileXML& file, int32_t vendorClientId) {
    const bool orderList = m_nType == EXPORTTYPE_ORDERING_LIST;

    // The survey: the vendor's total, the lines left out, end-of-quote items.
    bool endOfQuoteItems = false;
    // Summed over the top-level numbered lines only; sub-lines are not visited here. The whole
    // list has to be read before writing starts, because the XML headers carry this total ahead of
    // the products.
    double vendorTotal = 0;
    CString foreignLines;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const CLineItem* line = GetLine(i);
        if (!line) continue;
        // Tested before the line number, since a line skipped by the next check must still count
        // for the warning.
        if (line->m_dwDisplayGroupFlags & kEndOfQuoteGroupFlags) endOfQuoteItems = true;
        if (line->m_nLineNumber <= 0) continue;
        if (IsVendorLine(*line, vendorClientId))
            vendorTotal += line->GetNetExtendedPrice(true);
        else
            foreignLines += L"\n" + line->GetColumnText(5, m_nCurrency, 0, 0) + L" | " +
                            line->GetColumnText(3, m_nCurrency, 0, 0);
    }
    // Both messages only inform the user: whatever button closes them, the export goes on.
    if (!foreignLines.IsEmpty()) {
        CString text;
        text.Format(L"The %s contains the following non-%s line item(s):\n", orderList ? L"order list" : L"quotation",
                    CSupport::GetClientVendorName(vendorClientId, true));
        ShowMessageBox(nullptr, text + foreignLines + L"\n\nThese line items will not be included in the export file.",
                       MB_ICONINFORMATION);
    }
    if (endOfQuoteItems && m_bShowPrices)
        ShowMessageBox(nullptr,
                       CString(orderList ? L"The order list " : L"The quotation ") +
                           L"contains end-of-quote items (discounts, adjustments, shipping, or sales tax) that are not "
                           L"supported by the selected format.\n\nThese items will not be included in the export file.",
                       MB_ICONEXCLAMATION);

    // Only the two XML formats with a quote header use the total. A format not named here writes
    // nothing.
    switch (m_nFormat) {
        case EXPORTFMT_VELK_IFF: WriteQuoteInterchange(*this, file, vendorClientId, vendorTotal, CurrentTime()); break;
        case EXPORTFMT_VELK_ROI: WriteRoiXml(*this, file, vendorClientId); break;
        case EXPORTFMT_ORDER_XML: WriteOrderSystemXml(*this, file, vendorClientId, vendorTotal); break;
        case EXPORTFMT_VENDOR_CSV_121:
        case EXPORTFMT_VENDOR_CSV_127:
        case EXPORTFMT_VENDOR_CSV_119: WriteVendorCsv(*this, file, vendorClientId); break;
        default: break;
    }
}

void CDataIntegration::WriteVendorProduct(CFileXML& file, CLineItem* line, bool selfClosing) {
    const double unitPrice = line->GetUnitPrice(false, false, true);
    const double quantity = line->m_fQuantity;
    // A line of no units has no discount per unit.
    const double unitDiscount = IsZero(quantity) ? 0.0 : line->GetDiscount(false) / quantity;
    // The line's discount is spread over its units. With a unit price of 100, 4 units and a
    // discount of 40, each unit loses 10, so the net price is 90.00 and the discount percent below
    // is 10.00.
    const CString netPrice = Amount(L"%.2f", unitPrice - unitDiscount);
    const CString quantityText = Escaped(line->GetColumnText(7, m_nCurrency, 0, 0));
    const CString number = Escaped(line->GetColumnText(3, m_nCurrency, 0, 0));
    const CString description = Escaped(line->GetColumnText(4, m_nCurrency, 0, 0));
    // Without the slash the element stays open, and the caller must write its end tag after the
    // sub-lines.
    const wchar_t* ending = selfClosing ? L" /" : L"";

    CString text;
    if (m_nFormat == EXPORTFMT_ORDER_XML) {
        text.Format(L"<SulvaneLineItem TagText=\"NA\" ProductNumber=\"%s\" Quantity=\"%s\" Description=\"%s\" "
                    L"NetPrice=\"%s\" IntegrationGroupCode=\"\" Level=\"1\"%s>\n",
                    number, quantityText, description, netPrice, ending);
    } else {
        // A line may have no source part; its product line is then left empty.
        const CPart* source = line->GetFirstSourcePart();
        text.Format(L"<Product quantity=\"%s\" productNumber=\"%s\" description=\"%s\" unitPrice=\"%s\" "
                    L"netPrice=\"%s\" discountPercent=\"%s\" productLine=\"%s\"%s>\n",
                    quantityText, number, description, Amount(L"%.2f", unitPrice), netPrice,
                    Amount(L"%.2f", IsZero(unitPrice) ? 0.0 : unitDiscount / unitPrice * 100),
                    Escaped(source ? source->m_strCustom1 : CString()), ending);
    }
    file.WriteRawText(text);
    // Sub-lines are always written closed, so deeper levels do not nest: the sub-lines of a
    // sub-line follow it as its siblings.
    for (CLineItem* subLine : line->m_subLines) WriteVendorProduct(file, subLine, true);
}

// Adds the line and its sub-lines to the ranges, one per part, term and stored group title. The
// caller keeps ranges, ask and include across its calls, since merging and the single question
// depend on them.
void CDataIntegration::CollectVendorRanges(CLineItem* line, std::vector<VendorRange>& ranges, bool& ask,
                                           bool& include, int32_t vendorClientId, const CString& groupTitle) {
    const CPart* source = line->GetFirstSourcePart();
    // A line turned away by this or the next checks takes its sub-lines with it, because the
    // recursion stands at the end.
    if (!source || !IsVendorLine(*line, vendorClientId)) return;
    if ((line->m_dwFlags & LINEFLAG_INCLUDED) == LINEFLAG_INCLUDED) return;
    if (line->m_dwFlags & LINEFLAG_OPTIONAL) {
        if (ask) {
            // Cleared with the first question, so later optional lines reuse the stored answer.
            // "No" is the default button, which leaves optional lines out unless the user chooses
            // otherwise.
            ask = false;
            include = ShowMessageBox(nullptr,
                                     L"The quotation contains optional line items.\r\n\r\nWould you like to include "
                                     L"those items in the export file?",
                                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
        }
        if (!include) return;
    }

    // Points into the vector, so it must not be used after push_back, which may move the elements.
    // The sub-lines are therefore collected only once this line is done with it.
    VendorRange* found = nullptr;
    for (VendorRange& range : ranges)
        if (range.m_nPartId == line->m_nPartId && range.m_strPartNumber == line->m_strPartNumber &&
            range.m_strGroupTitle == groupTitle && IsEqual(range.m_fTermValue, source->m_fMeasureValue)) {
            found = &range;
            break;
        }
    if (found) {
        // Only the quantity grows; the unit price and duration stay those of the first line that
        // made the range.
        found->m_fQuantity += line->m_fQuantity;
    } else {
        VendorRange range;
        range.m_nPartId = line->m_nPartId;
        range.m_strPartNumber = line->m_strPartNumber;
        range.m_fQuantity = line->m_fQuantity;
        range.m_fUnitPrice = line->GetUnitPrice(false, false, true);
        range.m_fTermValue = source->m_fMeasureValue;
        range.m_dwPartFlags = source->m_dwPartFlags;
        const uint32_t termKind = source->m_dwPartFlags & PARTFLAG_MEASURE_MASK;
        if (vendorClientId == VENDORCLIENT_121) {
            range.m_strGroupTitle = groupTitle;
            const double daysPerUnit =
                termKind == kTermYears ? 365 : termKind == kTermMonths ? 30 : termKind == kTermDays ? 1 : 0;
            // Zero stands for a part without one of the three term kinds. Otherwise the term
            // becomes days: 3 years give 1095 and 6 months give 180.
            if (daysPerUnit != 0) {
                range.m_strDuration = Amount(L"%.0f", range.m_fTermValue * daysPerUnit);
                // The text above is already rounded to whole days, so a fractional term is
                // reported through the flag.
                if (HasFraction(range.m_fTermValue)) m_bFractionFound = true;
            }
            // Parts without a term of their own take the duration from the add-on that offers
            // them; it stays empty when none does.
            if (range.m_strDuration.IsEmpty()) range.m_strDuration = FindAddonDuration(range.m_nPartId);
        } else if (vendorClientId == VENDORCLIENT_127 && termKind != 0) {
            range.m_strDuration = Amount(L"%.0f", range.m_fTermValue * 12);
        }
        // Added before the recursion, so a line's range comes ahead of those its sub-lines create,
        // and a matching sub-line can still merge into it.
        ranges.push_back(range);
    }

    for (CLineItem* subLine : line->m_subLines)
        CollectVendorRanges(subLine, ranges, ask, include, vendorClientId, groupTitle);
}

void CDataIntegration::WriteBuildCsv(CFileXML& file) {
    // QuoteField decides by this separator whether a field needs quotes, so it has to match the
    // literal commas that join the fields.
    m_nSeparator = EXPORTSEP_COMMA;
    file.WriteRawText(L"BUILDNUMBER,LINENUMBER,PARTNUMBER,DESCRIPTION,MANUFACTURER,SITENAME,QUANTITY,UNITPRICE,"
                      L"LINEDISCOUNT,LINETOTAL,LINECODE\r\n");
    for (size_t i = 0; i < m_lines.size(); ++i) {
        CLineItem* line = GetLine(i);
        // Group headers and display-group lines are left out here. Sub-lines do not pass this
        // test; they follow their parent in WriteBuildCsvLine.
        if (line && line->m_dwDisplayGroupFlags == 0 && line->m_nLineNumber != -1) WriteBuildCsvLine(file, line);
    }
}

void CDataIntegration::WriteBuildCsvLine(CFileXML& file, CLineItem* line) {
    const int32_t code = BuildLineCode(*this, *line);
    // Any of these three bits leaves price, discount and total empty rather than zero; the line
    // code tells the reader which case applies. An optional line keeps its amounts.
    const bool noAmounts = (code & (kCodeIncluded | kCodeNoPrice | kCodeEquipmentList)) != 0;
    auto amount = [&](int column) {
        if (noAmounts) return CString();
        CString text = line->GetColumnText(column, m_nCurrency, LINECOL_PLAIN_NUMBER, 0);
        CropTrailingZerosString(text);
        return text;
    };
    // The order must follow the heading row written by WriteBuildCsv, eleven fields for eleven
    // names. The first field is the stored line number, the second the line number's column text.
    const CString fields[] = {IntToString(line->m_nLineNumber),
                              line->GetColumnText(1, m_nCurrency, 0, 0),
                              line->GetColumnText(3, m_nCurrency, 0, 0),
                              line->GetColumnText(4, m_nCurrency, 0, 0),
                              line->GetColumnText(5, m_nCurrency, 0, 0),
                              line->GetColumnText(22, m_nCurrency, 0, 0),
                              line->GetColumnText(7, m_nCurrency, 0, 0),
                              amount(9),
                              amount(13),
                              amount(15),
                              IntToString(code)};
    CString row;
    for (size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) row += L",";
        // Each field is quoted on its own before joining, so a comma in a description cannot shift
        // the columns after it.
        row += QuoteField(fields[i]);
    }
    file.WriteRawText(row + L"\r\n");
    // Sub-lines become rows of their own right after their parent, to any depth, each with its own
    // line code.
    for (CLineItem* subLine : line->m_subLines) WriteBuildCsvLine(file, subLine);
}
