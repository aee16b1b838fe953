// The catalog exports of the export engine: the catalog and manufacturer XML
// and the rows of the part, price and manufacturer lists.

#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/ListHelpers.h"
#include "foundation/Money.h"
#include "foundation/NumberUtil.h"
#include "foundation/Support.h"
#include "foundation/Units.h"
#include "platform/base/Time.h"
#include "pricing/DataIntegration.h"
#include "pricing/PriceList.h"
#include "project/Organization.h"

namespace {

// An element with its text (an empty one too), escaped where the text comes
// from the catalog.
void WriteElement(CFileXML& file, const char* name, const CString& text = CString()) {
    // EscapeXml works on its argument in place, so the caller's text is copied first. Markup
    // characters in a part description therefore end up escaped in the output while the catalog
    // record stays as it was.
    CString value = text;
    EscapeXml(value);
    file.ExchangeString(name, value);
}
// The number overloads skip the escaping, since a formatted number holds no markup characters.
// Only the text overload has a default argument, so a call with nothing but a name resolves to it
// and writes an empty element.
void WriteElement(CFileXML& file, const char* name, int32_t value) { file.ExchangeInt(name, value); }
void WriteElement(CFileXML& file, const char* name, double value) { file.ExchangeDouble(name, value); }

// Open and Close keep no record of each other. The caller must close the tags in reverse order of
// opening and with the same names, or the XML is not well formed.
void Open(CFileXML& file, const char* name) { file.WriteTag(name); }
void Close(CFileXML& file, const char* name) { file.WriteTag(name, true, true); }

// The catalog part a price detail prices; none when the store lacks it.
const CPart* DetailPart(const CPriceListDetail& detail) {
    // A null result covers both a store that is not loaded and a part id the store does not know.
    // Callers have to handle it, as price details can outlive or precede their parts.
    return theApp.m_pProductSpecSet ? theApp.m_pProductSpecSet->GetPart(detail.m_nPartId) : nullptr;
}

CString StatusName(int32_t status) {
    // Codes 0 and 1 share one name, so the exported text cannot be turned back into the exact
    // code. A code outside 0 to 3, such as 4 or -1, gives Unknown rather than an empty cell.
    switch (status) {
        case 0:
        case 1: return L"Active";
        case 2: return L"Discontinued";
        case 3: return L"Pre-Release";
        default: return L"Unknown";
    }
}

// Finds the cell by comparing the header text with the table, so a header must match an entry
// exactly, including case, spaces and the unit in parentheses. To add a column, add an entry whose
// lambda captures nothing and returns a CString; a lambda returning a bare literal would not
// convert to the function pointer type.
CString PartListCell(const CPart& part, const CString& name) {
    static const struct {
        const wchar_t* name;
        CString (*value)(const CPart&);
    } kColumns[] = {
        {L"PartID", [](const CPart& p) { return IntToString(p.m_nPartId); }},
        {L"Base PartID", [](const CPart& p) { return IntToString(p.m_nCorePartId); }},
        {L"Base Part Qty", [](const CPart& p) { return DoubleToString(p.m_fCorePartQty); }},
        {L"Part Label", [](const CPart& p) { return p.m_strLabel; }},
        {L"Part Number", [](const CPart& p) { return p.m_strPartNumber; }},
        {L"Part Number (alt)", [](const CPart& p) { return p.m_strPartNumberAlt; }},
        {L"Description", [](const CPart& p) { return p.m_strDescription; }},
        {L"Product Type", [](const CPart& p) { return IntToString(p.m_nProductTypeId); }},
        {L"Product SubType", [](const CPart& p) { return IntToString(p.m_nSubTypeId); }},
        {L"Technology Type", [](const CPart& p) { return IntToString(p.m_nTechTypeId); }},
        {L"Manufacturer", [](const CPart& p) { return p.GetManufacturerName(); }},
        {L"ManufacturerID", [](const CPart& p) { return IntToString(p.m_nManufacturerId); }},
        {L"Availability", [](const CPart& p) { return p.m_strAvailability; }},
        {L"Lead Time", [](const CPart& p) { return p.m_strLeadTime; }},
        {L"Custom1", [](const CPart& p) { return p.m_strCustom1; }},
        {L"Custom2", [](const CPart& p) { return p.m_strCustom2; }},
        {L"Custom3", [](const CPart& p) { return p.m_strCustom3; }},
        {L"Height (cm)", [](const CPart& p) { return DoubleToString(p.m_fPartHeight); }},
        {L"Width (cm)", [](const CPart& p) { return DoubleToString(p.m_fPartWidth); }},
        {L"Depth (cm)", [](const CPart& p) { return DoubleToString(p.m_fPartDepth); }},
        {L"Ship Weight (kg)", [](const CPart& p) { return DoubleToString(p.m_fWeightShip); }},
        {L"Install Weight (kg)", [](const CPart& p) { return DoubleToString(p.m_fWeightInst); }},
        {L"Pwr Cons (value/curve)", [](const CPart& p) { return p.m_strConsump; }},
        {L"Status", [](const CPart& p) { return StatusName(p.m_nPartStatus); }},
    };
    // The table order has no influence on the output; the column order comes from the engine's
    // headers. Names must stay unique here, because the first match wins.
    for (const auto& column : kColumns)
        if (name == column.name) return column.value(part);
    // An unknown header gives an empty cell instead of dropping it, so the cells after it stay
    // under their own headers.
    return CString();
}

// The price, quantity, unit and accounting columns come from the detail alone and are tested
// before the null check on part. A column that reads the part belongs below that check, otherwise
// a detail without a catalog part would dereference null.
CString PriceListCell(const CPriceListDetail& detail, const CPart* part, int32_t currency, const CString& name) {
    if (name == L"PartID") return IntToString(detail.m_nPartId);
    // The price is formatted with the currency passed in, unlike the XML export, which writes the
    // same field as a plain number.
    if (name == L"Unit Price") return FormatCurrency(detail.m_fUnitPrice, currency);
    if (name == L"Fixed Base") return FormatCurrency(detail.m_fFixedPrice, currency);
    if (name == L"Minimum Qty") return DoubleToString(detail.m_fQuantityMin);
    if (name == L"Units") return GetQuantityUnitName(detail.m_nUnitOfMeasure);
    if (name == L"Accounting Group")
        return theApp.m_pSupport ? theApp.m_pSupport->GetItemLabel(1, detail.m_nAcctGroup) : CString();
    // The part's own columns stay empty for a part the catalog lacks.
    if (!part) return CString();
    // From here on part is not null.
    if (name == L"Part Number") return part->m_strPartNumber;
    if (name == L"Description") return part->m_strDescription;
    if (name == L"Manufacturer") return part->GetManufacturerName();
    if (name == L"ManufacturerID") return IntToString(part->m_nManufacturerId);
    return CString();
}

// Works as the other cell functions do: an exact match on the header, and an empty cell for a
// header that is not known.
CString ManufacturerListCell(const COrganization& organization, const CString& name) {
    if (name == L"OrgID") return IntToString(organization.m_nOrgId);
    if (name == L"Name") return organization.m_strName;
    if (name == L"Short Name") return organization.m_strShortName;
    if (name == L"Web Address") return organization.m_strWeb;
    return CString();
}

// One row of a catalog list: a cell per header name, quoted and separated as
// the delimited text of the quote.
template <class Cell>
void WriteListRow(const CDataIntegration& engine, CFileXML& file, const Cell& cell) {
    // The row is gathered completely and written with one call, so the cells and their line end go
    // out together.
    CString row;
    const size_t count = engine.m_headers.size();
    // GetSeparator is told whether another cell follows. With three headers it receives true, true
    // and false. Writing the test as i + 1 < count also avoids count - 1, which would wrap around
    // for an unsigned count of zero.
    for (size_t i = 0; i < count; ++i) row += engine.QuoteField(cell(engine.m_headers[i])) + engine.GetSeparator(i + 1 < count);
    // With no headers the row is just the line end. The cells are quoted as delimited text and do
    // not pass through EscapeXml here, since this row is not XML.
    file.WriteRawText(row + L"\r\n");
}

}  // namespace

// Writes a fixed frame of header and schema, then one Product per usable record. Most frame
// elements are deliberately written without text, which keeps the structure complete; the date is
// the only frame value filled in.
void CDataIntegration::WriteCatalogXml(CFileXML& file) {
    Open(file, "ProductCatalog");
    Open(file, "CatalogHeader");
    WriteElement(file, "CatalogID");
    // The date and time are joined by a colon, not a space or a T: five past two in the afternoon
    // on 9 March 2021 reads 2021-03-09:14:05:00.
    WriteElement(file, "CatalogDate", CTime(CurrentTime()).Format(L"%Y-%m-%d:%H:%M:%S"));
    Open(file, "CatalogProvider");
    Open(file, "Party");
    Open(file, "PartyID");
    Open(file, "Identifier");
    Open(file, "Agency");
    WriteElement(file, "AgencyCoded");
    WriteElement(file, "AgencyCodedOther");
    Close(file, "Agency");
    Close(file, "Identifier");
    Close(file, "PartyID");
    Close(file, "Party");
    Close(file, "CatalogProvider");
    WriteElement(file, "DefaultLanguage");
    Open(file, "DefaultCurrency");
    Open(file, "Currency");
    WriteElement(file, "CurrencyCoded");
    Close(file, "Currency");
    Close(file, "DefaultCurrency");
    Close(file, "CatalogHeader");

    Open(file, "CatalogSchema");
    WriteElement(file, "SchemaName");
    WriteElement(file, "SchemaVersion");
    WriteElement(file, "SchemaStandard");
    Open(file, "SchemaCategory");
    WriteElement(file, "CategoryID");
    WriteElement(file, "CategoryName");
    Close(file, "SchemaCategory");
    // The second category differs from the first by its reference to a parent, so the frame shows
    // both a top category and a nested one.
    Open(file, "SchemaCategory");
    WriteElement(file, "CategoryID");
    Open(file, "ParentCategoryRefList");
    WriteElement(file, "CategoryIDRef");
    Close(file, "ParentCategoryRefList");
    WriteElement(file, "CategoryName");
    Close(file, "SchemaCategory");
    Close(file, "CatalogSchema");

    Open(file, "CatalogData");
    // The records are held as CObject pointers, and their real class depends on the export type.
    // The casts give null for a null pointer or a record of another class, and such a record is
    // left out without an error.
    for (CObject* record : m_lines) {
        // WriteBody calls this only for part lists and price lists, so the else branch means a
        // price list.
        if (m_nType == EXPORTTYPE_PART_LIST) {
            if (const CPart* part = dynamic_cast<const CPart*>(record)) WriteCatalogProduct(file, *part);
        } else if (const CPriceListDetail* detail = dynamic_cast<const CPriceListDetail*>(record)) {
            WriteCatalogPricedPart(file, *detail);
        }
    }
    Close(file, "CatalogData");
    Close(file, "ProductCatalog");
}

// The product is identified by its part number, not by the internal part id, and its category by
// the numeric product type id.
void CDataIntegration::WriteCatalogProduct(CFileXML& file, const CPart& part) {
    Open(file, "Product");
    WriteElement(file, "ProductID", part.m_strPartNumber);
    Open(file, "SchemaCategoryRefList");
    WriteElement(file, "CategoryIDRef", IntToString(part.m_nProductTypeId));
    Close(file, "SchemaCategoryRefList");
    WriteElement(file, "Manufacturer", part.GetManufacturerName());
    WriteElement(file, "ShortDescription", part.m_strLabel);
    WriteElement(file, "LongDescription", part.m_strDescription);
    Close(file, "Product");
}

void CDataIntegration::WriteCatalogPricedPart(CFileXML& file, const CPriceListDetail& detail) {
    // The part is looked up once and may be null, so each use below has its own fallback.
    const CPart* part = DetailPart(detail);
    Open(file, "Product");
    // Without a catalog part the numeric part id stands in for the part number. A detail for the
    // unknown part 1234 still yields a Product with ProductID 1234, empty names and descriptions,
    // and its real price.
    WriteElement(file, "ProductID", part ? part->m_strPartNumber : IntToString(detail.m_nPartId));
    WriteElement(file, "Manufacturer", part ? part->GetManufacturerName() : CString());
    WriteElement(file, "ShortDescription", part ? part->m_strLabel : CString());
    WriteElement(file, "LongDescription", part ? part->m_strDescription : CString());
    WriteElement(file, "Price", detail.m_fUnitPrice);
    // The quantity is the smallest one the price applies to, not an amount ordered.
    WriteElement(file, "Quantity", detail.m_fQuantityMin);
    Close(file, "Product");
}

// One Organization element encloses all manufacturers and is written even when no record
// qualifies, so the document still has a root.
void CDataIntegration::WriteManufacturerXml(CFileXML& file) {
    Open(file, "Organization");
    for (CObject* record : m_lines) {
        const COrganization* organization = dynamic_cast<const COrganization*>(record);
        // Records that are null or of another class are skipped before their element is opened, so
        // no empty Manufacturer appears.
        if (!organization) continue;
        Open(file, "Manufacturer");
        WriteElement(file, "OrgID", organization->m_nOrgId);
        WriteElement(file, "Name", organization->m_strName);
        WriteElement(file, "ShortName", organization->m_strShortName);
        WriteElement(file, "Type", organization->m_nType);
        WriteElement(file, "WebAddress", organization->m_strWeb);
        Close(file, "Manufacturer");
    }
    Close(file, "Organization");
}

void CDataIntegration::WritePartListLine(CFileXML& file, const CPart& part) {
    // The lambda captures by reference, which holds because WriteListRow finishes with it before
    // returning. The same goes for the two functions below.
    WriteListRow(*this, file, [&](const CString& name) { return PartListCell(part, name); });
}

void CDataIntegration::WritePriceListLine(CFileXML& file, const CPriceListDetail& detail) {
    // Looked up once for the row, outside the lambda, which would otherwise search the store again
    // for each cell.
    const CPart* part = DetailPart(detail);
    WriteListRow(*this, file, [&](const CString& name) { return PriceListCell(detail, part, m_nCurrency, name); });
}

void CDataIntegration::WriteManufacturerLine(CFileXML& file, const COrganization& organization) {
    // No lookup is needed here, because the organization record itself holds all the columns.
    WriteListRow(*this, file, [&](const CString& name) { return ManufacturerListCell(organization, name); });
}
