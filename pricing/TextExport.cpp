// The plain export formats of the quote: delimited text (tab, comma and the
// other separators) and the raw XML quote, from the lines' column texts.

#include "catalog/Part.h"
#include "foundation/FileXML.h"
#include "foundation/ListHelpers.h"
#include "pricing/DataIntegration.h"
#include "pricing/GroupDisplay.h"
#include "pricing/LineItem.h"
#include "pricing/PriceList.h"
#include "project/Organization.h"

namespace {

// Column ids of CLineItem::GetColumnText that these formats write.
constexpr int kColLineNumber = 1;
constexpr int kColPartNumber = 3;
constexpr int kColDescription = 4;
constexpr int kColQuantity = 7;
constexpr int kColUnitPrice = 9;
constexpr int kColSubTotal = 12;
constexpr int kColDiscount = 13;
constexpr int kColTotal = 15;

wchar_t SeparatorChar(uint16_t code) {
    switch (code) {
        case EXPORTSEP_COMMA:
            return L',';
        case EXPORTSEP_SPACE:
            return L' ';
        case EXPORTSEP_SEMICOLON:
            return L';';
        case EXPORTSEP_BAR:
            return L'|';
        case EXPORTSEP_CARET:
            return L'^';
        default:
            return L'\t';
    }
}

// The element on a line of its own: start tag, text, end tag, line feed.
// Every text is escaped; texts without the five special characters stay as
// they are, and a catalog's odd placeholder text cannot break the document.
void WriteElement(CFileXML& file, const char* name, CString text) {
    EscapeXml(text);
    file.WriteTag(name, false);
    file.WriteRawText(text);
    file.WriteTag(name, true, true);
}

const char* GetRootName(int32_t type) {
    switch (type) {
        case EXPORTTYPE_QUOTATION:
            return "Quote";
        case EXPORTTYPE_ORDERING_LIST:
            return "Order";
        default:
            return "BOM";
    }
}

}  // namespace

CString CDataIntegration::GetSeparator(bool notLast) const {
    return notLast ? CString(SeparatorChar(m_nSeparator)) : CString();
}

// A field holding the separator, a CR, an LF or a double quote is enclosed in
// double quotes with its inner quotes doubled, the form every CSV reader takes;
// any other field is written as it is.
CString CDataIntegration::QuoteField(const CString& text) const {
    const wchar_t separator = SeparatorChar(m_nSeparator);
    bool quote = false;
    for (int i = 0; i < text.GetLength() && !quote; ++i) {
        const wchar_t c = text[i];
        quote = c == separator || c == L'\r' || c == L'\n' || c == L'"';
    }
    if (!quote) return text;
    CString quoted = text;
    quoted.Replace(L"\"", L"\"\"");
    return L"\"" + quoted + L"\"";
}

void CDataIntegration::WriteText(CFileXML& file) {
    if (m_bHeaderRow) {
        CString row;
        for (size_t i = 0; i < m_headers.size(); ++i) {
            row += m_headers[i];
            row += GetSeparator(i + 1 < m_headers.size());
        }
        row += L"\r\n";
        file.WriteRawText(row);
    }
    switch (m_nType) {
        case EXPORTTYPE_QUOTATION:
        case EXPORTTYPE_EQUIPMENT_LIST:
        case EXPORTTYPE_ORDERING_LIST:
            for (size_t i = 0; i < m_lines.size(); ++i) {
                CLineItem* line = GetLine(i);
                if (line != nullptr && line->m_nLineNumber != -1) WriteTextLine(file, line);
            }
            break;
        // The list rows take only records of their type; any other is passed over.
        case EXPORTTYPE_PRICE_LIST:
            for (CObject* record : m_lines)
                if (const auto* detail = dynamic_cast<const CPriceListDetail*>(record))
                    WritePriceListLine(file, *detail);
            break;
        case EXPORTTYPE_PART_LIST:
            for (CObject* record : m_lines)
                if (const auto* part = dynamic_cast<const CPart*>(record)) WritePartListLine(file, *part);
            break;
        case EXPORTTYPE_MANUFACTURER_LIST:
            for (CObject* record : m_lines)
                if (const auto* organization = dynamic_cast<const COrganization*>(record))
                    WriteManufacturerLine(file, *organization);
            break;
        default:
            break;
    }
}

void CDataIntegration::WriteTextLine(CFileXML& file, CLineItem* line) {
    if (line == nullptr) return;
    if ((m_nType == EXPORTTYPE_EQUIPMENT_LIST || m_nType == EXPORTTYPE_ORDERING_LIST) && line->m_nLineNumber < 1)
        return;
    CString row;
    for (size_t i = 0; i < m_headers.size(); ++i) {
        const CString& name = m_headers[i];
        CString cell;
        if (name == L"Line#")
            cell = line->GetColumnText(kColLineNumber, m_nCurrency, 0, 0);
        else if (name == L"Part Number")
            cell = line->GetColumnText(kColPartNumber, m_nCurrency, 0, 0);
        else if (name == L"Description")
            // A display group's line has no column text there: its stored description stands.
            cell = line->m_dwDisplayGroupFlags != 0 ? line->m_strDescription
                                                    : line->GetColumnText(kColDescription, m_nCurrency, 0, 0);
        else if (name == L"Quantity")
            cell = line->GetColumnText(kColQuantity, m_nCurrency, 0, 0);
        else if (name == L"Unit Price" && m_bShowPrices)
            cell = line->GetColumnText(kColUnitPrice, m_nCurrency, 0, 0);
        else if (name == L"Total" && m_bShowPrices)
            cell = line->GetColumnText(kColTotal, m_nCurrency, 0, 0);
        row += QuoteField(cell);
        row += GetSeparator(i + 1 < m_headers.size());
    }
    row += L"\r\n";
    file.WriteRawText(row);
    for (CLineItem* sub : line->m_subLines) WriteTextLine(file, sub);
}

void CDataIntegration::WriteRawXml(CFileXML& file) {
    const char* root = GetRootName(m_nType);
    file.WriteTag(root, true);
    bool groupOpen = false;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        CLineItem* line = GetLine(i);
        if (line == nullptr) continue;
        if (line->m_nLineNumber == -1) {
            if (groupOpen) file.WriteTag("Group", true, true);
            file.WriteTag("Group", true);
            WriteElement(file, "GroupLabel", line->GetColumnText(kColDescription, m_nCurrency, 0, 0));
            groupOpen = true;
        } else if (groupOpen && (line->m_dwDisplayGroupFlags & uint32_t(GROUPDISPLAY_SUM_SUBGROUPS))) {
            WriteElement(file, "GroupTotal", line->GetColumnText(kColTotal, m_nCurrency, 0, 0));
            file.WriteTag("Group", true, true);
            groupOpen = false;
        } else if (line->m_nLineNumber > 0) {
            WriteRawXmlLine(file, line);
        }
    }
    if (groupOpen) file.WriteTag("Group", true, true);
    file.WriteTag(root, true, true);
}

void CDataIntegration::WriteRawXmlLine(CFileXML& file, CLineItem* line) {
    if (line == nullptr) return;
    file.WriteTag("LineItem", true);
    WriteElement(file, "LineNumber", line->GetColumnText(kColLineNumber, m_nCurrency, 0, 0));
    WriteElement(file, "PartNumber", line->GetColumnText(kColPartNumber, m_nCurrency, 0, 0));
    WriteElement(file, "Description", line->GetColumnText(kColDescription, m_nCurrency, 0, 0));
    if (m_bShowPrices) WriteElement(file, "UnitPrice", line->GetColumnText(kColUnitPrice, m_nCurrency, 0, 0));
    WriteElement(file, "Quantity", line->GetColumnText(kColQuantity, m_nCurrency, 0, 0));
    if (m_bShowPrices) {
        WriteElement(file, "SubTotal", line->GetColumnText(kColSubTotal, m_nCurrency, 0, 0));
        WriteElement(file, "Discount", line->GetColumnText(kColDiscount, m_nCurrency, 0, 0));
        WriteElement(file, "Total", line->GetColumnText(kColTotal, m_nCurrency, 0, 0));
    }
    for (CLineItem* sub : line->m_subLines) WriteRawXmlLine(file, sub);
    file.WriteTag("LineItem", true, true);
}
