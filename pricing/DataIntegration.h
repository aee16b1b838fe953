#pragma once
// The export engine: writes a list of quote lines (or, for the catalog list
// types, catalog records) as delimited text, raw XML, a workbook or a vendor
// format, to a file or into memory. One engine serves one export: the caller
// makes it on its stack, sets the type, format, separator, currency and lines,
// calls BuildColumnHeaders and Export once, and destroys it. The engine owns
// none of the records in m_lines; they stay the quote's (or the catalog's) and
// must live until Export returns. User-interface thread only.
//
// Members by file: pricing/DataIntegration.cpp (construction, headers, Export,
// WriteBody), pricing/TextExport.cpp (delimited text and raw XML),
// pricing/WorkbookExport.cpp (workbook sheets), pricing/VendorExport.cpp (the
// vendor formats), pricing/CatalogExport.cpp (the catalog list types).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CExcelExport;
class CFileXML;
class CLineItem;
class COrganization;
class CPart;
class CPriceListDetail;
class CWnd;

// Export types (m_nType).
constexpr int32_t EXPORTTYPE_NONE = 0;
constexpr int32_t EXPORTTYPE_QUOTATION = 1;
constexpr int32_t EXPORTTYPE_EQUIPMENT_LIST = 2;
constexpr int32_t EXPORTTYPE_PRICE_LIST = 8;  // records: CPriceListDetail
constexpr int32_t EXPORTTYPE_PART_LIST = 0x10;  // records: CPart
constexpr int32_t EXPORTTYPE_MANUFACTURER_LIST = 0x20;  // records: COrganization
constexpr int32_t EXPORTTYPE_ORDERING_LIST = 0x8000;

// Format codes (m_nFormat). 0, the value at construction, is none of them.
constexpr int32_t EXPORTFMT_NONE = 0;
constexpr int32_t EXPORTFMT_VENDOR_CSV_119 = 0x801;
constexpr int32_t EXPORTFMT_CATALOG_XML = 0x1000;
constexpr int32_t EXPORTFMT_UNWRITTEN_4000 = 0x4000;  // nothing is written
constexpr int32_t EXPORTFMT_UNWRITTEN_8000 = 0x8000;  // nothing is written
constexpr int32_t EXPORTFMT_RAW_XML = 0x10000;
constexpr int32_t EXPORTFMT_EXCEL = 0x20000;
constexpr int32_t EXPORTFMT_TEXT = 0x40000;  // tab or comma by m_nSeparator
constexpr int32_t EXPORTFMT_PRICE_LIST_TEXT = 0x80000;
constexpr int32_t EXPORTFMT_VELK_IFF = 0x100000;  // quote-interchange XML
constexpr int32_t EXPORTFMT_VENDOR_CSV_127 = 0x200000;
constexpr int32_t EXPORTFMT_VENDOR_CSV_121 = 0x400000;
constexpr int32_t EXPORTFMT_KESTRANE = 0x800000;  // Kestrane workbook
constexpr int32_t EXPORTFMT_BUILD_CSV = 0x1000000;
constexpr int32_t EXPORTFMT_VELK_ROI = 0x2000000;
constexpr int32_t EXPORTFMT_ORDER_XML = 0x4000000;  // order-system XML
constexpr int32_t EXPORTFMT_UNWRITTEN_8000000 = 0x8000000;  // nothing is written

// Separator codes (m_nSeparator); any other value acts as tab.
constexpr uint16_t EXPORTSEP_TAB = 0;
constexpr uint16_t EXPORTSEP_COMMA = 1;
constexpr uint16_t EXPORTSEP_SPACE = 2;
constexpr uint16_t EXPORTSEP_SEMICOLON = 3;
constexpr uint16_t EXPORTSEP_BAR = 4;
constexpr uint16_t EXPORTSEP_CARET = 5;

// Vendor client ids of the vendor formats.
constexpr int32_t VENDORCLIENT_VELK = 101;
constexpr int32_t VENDORCLIENT_119 = 119;
constexpr int32_t VENDORCLIENT_121 = 121;
constexpr int32_t VENDORCLIENT_127 = 127;

// The Kestrane edition, whose first text column is headed "ConfigID".
constexpr int32_t CLIENT_KESTRANE = 125;

// One entry of the ROI XML and of the vendor CSV variants: the vendor lines of
// one part, in the order of their first line.
struct VendorRange {
    int32_t m_nPartId = 0;
    CString m_strPartNumber;
    double m_fQuantity = 0;
    double m_fUnitPrice = 0;  // of the first line gathered
    double m_fTermValue = 0;  // measure value of the first line's first source part
    uint32_t m_dwPartFlags = 0;  // PARTFLAGS of that part; bits 1-3 its measure kind
    CString m_strDuration;
    CString m_strGroupTitle;
    CString m_strThirdText;  // always empty
};

class CDataIntegration {
public:
    CDataIntegration();
    virtual ~CDataIntegration();
    CDataIntegration(const CDataIntegration&) = delete;
    CDataIntegration& operator=(const CDataIntegration&) = delete;

    // ---- the engine (DataIntegration.cpp)

    // The column names of the delimited text for the type.
    void BuildColumnHeaders(int32_t type);
    // Writes m_lines in m_nFormat: into outputText when given (the text and XML
    // formats), else into the file, which is replaced whole or left as it was.
    // True when the export ran to its end with no refusal, error or fraction;
    // m_strError then holds any warning, else the failure's text where one
    // exists. The parent window owns the boxes (none is allowed).
    bool Export(const CString& fileName, std::string* outputText, CWnd* parentWindow);
    // The text and XML formats' dispatch by type and format; false when the
    // writer could not create its file.
    bool WriteBody(CFileXML& file);
    // The record at the index as a quote line; none for another record.
    CLineItem* GetLine(size_t index) const;

    // ---- delimited text and raw XML (TextExport.cpp)

    void WriteText(CFileXML& file);
    void WriteTextLine(CFileXML& file, CLineItem* line);
    // The field as it goes into a row of the delimited text.
    CString QuoteField(const CString& text) const;
    // The separator of m_nSeparator, or an empty text for the last field.
    CString GetSeparator(bool notLast) const;
    void WriteRawXml(CFileXML& file);
    void WriteRawXmlLine(CFileXML& file, CLineItem* line);

    // ---- workbooks (WorkbookExport.cpp)

    bool WriteWorkbook(const CString& fileName);
    void WriteQuoteSheet(CExcelExport& writer, bool& optionalNote, bool& salesTaxNote, bool perSite);
    void WriteKestraneSheet(CExcelExport& writer, bool& optionalNote, bool& salesTaxNote);
    // Both return the new last row; runningRow is the first row of the next SUM
    // range (the Kestrane counter); optionalNote is set for an optional sub-line.
    int32_t WriteSheetLine(CExcelExport& writer, CLineItem* line, int32_t lastRow, int32_t& runningRow, bool perSite,
                           bool grouping, bool groupColumn, bool siteColumn, const CString& groupLabel,
                           int32_t groupStartRow, bool& optionalNote);
    int32_t WriteSheetRow(CExcelExport& writer, CLineItem* line, int32_t lastRow, int32_t& runningRow, bool perSite,
                          bool grouping, bool groupColumn, bool siteColumn, const CString& groupLabel,
                          int32_t groupStartRow, bool& optionalNote);

    // ---- vendor formats (VendorExport.cpp)

    void WriteVendorExport(CFileXML& file, int32_t vendorClientId);
    void CollectVendorRanges(CLineItem* line, std::vector<VendorRange>& ranges, bool& ask, bool& include,
                             int32_t vendorClientId, const CString& groupTitle);
    void WriteVendorProduct(CFileXML& file, CLineItem* line, bool selfClosing);
    // The vendor's two-letter currency code, or (vendorCode false) the country
    // code of the currency; "" outside the table.
    static CString GetVendorCurrencyCode(int32_t currency, bool vendorCode);
    void WriteBuildCsv(CFileXML& file);
    void WriteBuildCsvLine(CFileXML& file, CLineItem* line);

    // ---- catalog lists (CatalogExport.cpp)

    void WriteCatalogXml(CFileXML& file);
    void WriteCatalogProduct(CFileXML& file, const CPart& part);
    void WriteCatalogPricedPart(CFileXML& file, const CPriceListDetail& detail);
    void WriteManufacturerXml(CFileXML& file);
    void WritePartListLine(CFileXML& file, const CPart& part);
    void WritePriceListLine(CFileXML& file, const CPriceListDetail& detail);
    void WriteManufacturerLine(CFileXML& file, const COrganization& organization);

    CString m_strError;
    int32_t m_nType = EXPORTTYPE_NONE;
    int32_t m_nFormat = EXPORTFMT_NONE;
    uint16_t m_nSeparator = EXPORTSEP_TAB;
    uint8_t m_bHeaderRow = 1;
    uint8_t m_bFractionFound = 0;
    // Quote lines (CLineItem) for the quote types; CPart, CPriceListDetail or
    // COrganization records for the catalog list types. Not owned.
    std::vector<CObject*> m_lines;
    int32_t m_nCurrency = 840;
    std::vector<CString> m_headers;
    uint8_t m_bShowPrices = 0;
    int32_t m_nGroupFormat = 0;
};
