// The export engine's common part: the column headers, the configuration-error
// question, the choice of writer, the dispatch of the text and XML formats, the
// exception box and the fractional-quantity warning.

#include "pricing/DataIntegration.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "foundation/AppState.h"
#include "foundation/CodePage.h"
#include "foundation/FileXML.h"
#include "foundation/Support.h"
#include "foundation/WindowHelpers.h"
#include "platform/base/CodePage.h"
#include "platform/base/File.h"
#include "platform/base/MessageBox.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "project/VoklaDoc.h"

namespace {

// Counted in characters and applied to the exception's own text; the introductory sentence in the
// box comes on top of it.
constexpr size_t kMaxExceptionText = 255;  // the box shows at most this much of the exception's text

const wchar_t kFractionWarning[] =
    L"The exported data may contain errors because the specified format does not support fractional numbers.\n\n"
    L"Please review the source data and remove the fractional values to avoid this error.";

// These types hold line item trees, which is why Export looks for configuration errors in them
// alone.
bool IsQuoteType(int32_t type) {
    return type == EXPORTTYPE_QUOTATION || type == EXPORTTYPE_EQUIPMENT_LIST || type == EXPORTTYPE_ORDERING_LIST;
}

bool IsCatalogType(int32_t type) {
    return type == EXPORTTYPE_PRICE_LIST || type == EXPORTTYPE_PART_LIST || type == EXPORTTYPE_MANUFACTURER_LIST;
}

// The formats for which the tagged writer runs in text mode; all others that
// reach it run in XML mode.
bool IsTextModeFormat(int32_t format) {
    // A new text format must be added here as well as in WriteBody; otherwise the file is opened
    // with the XML prolog flag.
    switch (format) {
        case EXPORTFMT_TEXT:
        case EXPORTFMT_PRICE_LIST_TEXT:
        case EXPORTFMT_VENDOR_CSV_127:
        case EXPORTFMT_VENDOR_CSV_121:
        case EXPORTFMT_VENDOR_CSV_119:
        case EXPORTFMT_BUILD_CSV:
            return true;
        default:
            return false;
    }
}

// The name begins the configuration-error question. The equipment list is the default case, so a
// further quote type would be called Equipment List until it gets its own case.
const wchar_t* GetTypeName(int32_t type) {
    switch (type) {
        case EXPORTTYPE_QUOTATION:
            return L"Quotation";
        case EXPORTTYPE_ORDERING_LIST:
            return L"Ordering List";
        default:
            return L"Equipment List";
    }
}

// Null when no document is open or the document has no current design.
CDesignEffort* GetCurrentDesign() {
    return theApp.m_pDoc != nullptr ? theApp.m_pDoc->m_pCurrentDesign : nullptr;
}

CString GetExceptionText(const std::exception& error) {
    CString text;
    // A file exception carries its own wide message. For other exceptions what() is read as UTF-8
    // and converted.
    if (const auto* fileError = dynamic_cast<const CFileException*>(&error))
        text = fileError->GetErrorMessage();
    else
        text = MultiByteToWide(error.what(), CP_UTF8);
    return text.Left(int(kMaxExceptionText));
}

bool PathExists(const CString& path) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is missing counts as
    // existing and is not deleted after a failed export.
    return std::filesystem::symlink_status(PathToNative(path), error).type() != std::filesystem::file_type::not_found &&
           !error;
}

}  // namespace

CDataIntegration::CDataIntegration() = default;

CDataIntegration::~CDataIntegration() = default;

// Clears the old headers first, so repeated calls do not add up. The order here is the column
// order: six columns for a quotation, four for any other type, which gets no price or total.
void CDataIntegration::BuildColumnHeaders(int32_t type) {
    m_headers.clear();
    m_headers.push_back(theApp.m_nClientId == CLIENT_KESTRANE ? L"ConfigID" : L"Line#");
    m_headers.push_back(L"Part Number");
    m_headers.push_back(L"Description");
    if (type == EXPORTTYPE_QUOTATION) {
        m_headers.push_back(L"Unit Price");
        m_headers.push_back(L"Quantity");
        m_headers.push_back(L"Total");
    } else {
        m_headers.push_back(L"Quantity");
    }
}

CLineItem* CDataIntegration::GetLine(size_t index) const {
    // Null for an index past the end and for a record that is not a line item, since m_lines also
    // carries parts, price details and organizations in catalog exports.
    return index < m_lines.size() ? dynamic_cast<CLineItem*>(m_lines[index]) : nullptr;
}

// Settles currency and price display, asks about configuration errors, runs the writer, then
// cleans up or warns. A null outputText sends the tagged formats to fileName; otherwise their
// bytes go to outputText and no file is touched. The workbook formats use fileName in both cases.
bool CDataIntegration::Export(const CString& fileName, std::string* outputText, CWnd* parentWindow) {
    m_bFractionFound = 0;
    bool result = false;
    bool toFile = false;
    // Starts as true so that the cleanup below removes nothing unless the target was looked for
    // and found missing.
    bool targetExisted = true;
    try {
        if (CDesignEffort* design = GetCurrentDesign()) {
            m_nCurrency = design->m_nCurrency;
            m_bShowPrices = m_nType == EXPORTTYPE_QUOTATION ||
                            (m_nType == EXPORTTYPE_ORDERING_LIST && (design->m_dwFlagComp & FLAGCOMP_ORDERING_PRICES));
        } else {
            // Without a design there is no flag to allow prices on an ordering list, so only a
            // quotation shows them. The currency keeps the value it had.
            m_bShowPrices = m_nType == EXPORTTYPE_QUOTATION;
        }

        if (IsQuoteType(m_nType)) {
            std::vector<CLineItem*> tree;
            bool configError = false;
            // The outer loop stops after the first tree with an error, as one is enough to ask the
            // question.
            for (size_t i = 0; i < m_lines.size() && !configError; ++i) {
                tree.clear();
                CSupport::CollectTree(GetLine(i), tree);
                for (const CLineItem* line : tree)
                    if (line->m_dwFlags & LINEFLAG_CONFIG_ERROR) configError = true;
            }
            if (configError) {
                CString question = GetTypeName(m_nType);
                question += L" contains one or more configuration errors. Continue export anyway?";
                // No is the default button, and any answer but Yes ends the export. At this point
                // no file has been opened, so leaving early skips no cleanup.
                if (ShowMessageBox(parentWindow, question, MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2) != IDYES)
                    return false;
            }
        }

        if (m_nType == EXPORTTYPE_ORDERING_LIST || m_nFormat == EXPORTFMT_UNWRITTEN_4000 ||
            m_nFormat == EXPORTFMT_UNWRITTEN_8000 || m_nFormat == EXPORTFMT_UNWRITTEN_8000000) {
            result = true;
        } else if (m_nFormat == EXPORTFMT_EXCEL || m_nFormat == EXPORTFMT_KESTRANE) {
            // toFile stays false on this path, so the cleanup below leaves the workbook file to
            // its writer.
            result = WriteWorkbook(fileName);
        } else {
            const uint32_t flags = FXF_WRITE | (IsTextModeFormat(m_nFormat) ? FXF_NO_PROLOG : FXF_PROLOG_ONLY);
            toFile = outputText == nullptr;
            // Must come before the CFileXML is made, because opening it creates the target and the
            // answer would then be yes every time.
            if (toFile) targetExisted = PathExists(fileName);
            std::unique_ptr<CFileXML> file = toFile ? std::make_unique<CFileXML>(flags, FILE_TYPE_NONE, fileName)
                                                    : std::make_unique<CFileXML>(flags, FILE_TYPE_NONE);
            result = WriteBody(*file);
            // Close comes before both the error check and the reading of the buffer: errors can
            // still arise while closing, and the final length is read only afterwards.
            file->Close();
            // A text the writer met on its way (memory, the replacement of the
            // file) means the output is not what was asked for.
            if (file->HasError()) {
                result = false;
                // The first text is kept, as it is nearer to the cause than a later one.
                if (m_strError.IsEmpty()) m_strError = file->GetErrorText();
            }
            if (outputText != nullptr) {
                const uint8_t* bytes = file->GetBuffer();
                // The length is passed explicitly, so a zero byte in the output does not cut it
                // short. A null buffer gives an empty string.
                outputText->assign(bytes != nullptr ? reinterpret_cast<const char*>(bytes) : "",
                                   bytes != nullptr ? file->GetFinalLength() : 0);
            }
        }
    } catch (const std::exception& error) {
        // By now the writer object has been destroyed by unwinding, so the file is no longer held
        // when the cleanup below tries to delete it.
        CString text = L"The following error was encountered during the export process:\n\n";
        text += GetExceptionText(error);
        ShowMessageBox(parentWindow, text, MB_OK);
        result = false;
    }

    // The writer creates the target when it opens it; a failed export takes
    // back a file that was not there before, so nothing half-made is left.
    if (!result && toFile && !targetExisted) {
        // The error code form does not throw; a failed deletion is ignored and the export's own
        // failure is what the caller sees.
        std::error_code error;
        std::filesystem::remove(PathToNative(fileName), error);
    }

    // Runs after the cleanup on purpose: the output is complete, so it stays in place although the
    // result turns to false and m_strError holds the warning.
    if (result && m_bFractionFound) {
        if (m_strError.IsEmpty()) m_strError = kFractionWarning;
        result = false;
    }
    return result;
}

// Picks the writer by format, then checks that the type suits it. A pair that does not match, such
// as raw XML with a part list, writes nothing and still returns true. False means only that the
// file was already in error on entry; errors met while writing are picked up by Export after
// Close.
bool CDataIntegration::WriteBody(CFileXML& file) {
    if (file.HasError()) {
        if (m_strError.IsEmpty()) m_strError = file.GetErrorText();
        return false;
    }
    const bool quote = IsQuoteType(m_nType);
    // Narrower than quote: the equipment list is left out of the vendor formats.
    const bool quoteOrOrder = m_nType == EXPORTTYPE_QUOTATION || m_nType == EXPORTTYPE_ORDERING_LIST;
    switch (m_nFormat) {
        case EXPORTFMT_VELK_IFF:
        case EXPORTFMT_VELK_ROI:
        case EXPORTFMT_ORDER_XML:
            // These three formats share one vendor client, so that argument alone does not tell
            // them apart.
            if (quoteOrOrder) WriteVendorExport(file, VENDORCLIENT_VELK);
            break;
        case EXPORTFMT_VENDOR_CSV_121:
            if (quoteOrOrder) WriteVendorExport(file, VENDORCLIENT_121);
            break;
        case EXPORTFMT_VENDOR_CSV_127:
            if (quoteOrOrder) WriteVendorExport(file, VENDORCLIENT_127);
            break;
        case EXPORTFMT_VENDOR_CSV_119:
            if (quoteOrOrder) WriteVendorExport(file, VENDORCLIENT_119);
            break;
        case EXPORTFMT_RAW_XML:
            if (quote) WriteRawXml(file);
            break;
        case EXPORTFMT_TEXT:
            if (quote || IsCatalogType(m_nType)) WriteText(file);
            break;
        case EXPORTFMT_BUILD_CSV:
            if (quote) WriteBuildCsv(file);
            break;
        case EXPORTFMT_CATALOG_XML:
            // Parts and prices share one catalog writer, which tells them apart by m_nType;
            // manufacturers have a document of their own.
            if (m_nType == EXPORTTYPE_PART_LIST || m_nType == EXPORTTYPE_PRICE_LIST)
                WriteCatalogXml(file);
            else if (m_nType == EXPORTTYPE_MANUFACTURER_LIST)
                WriteManufacturerXml(file);
            break;
        case EXPORTFMT_PRICE_LIST_TEXT:
            // Uses the same text writer as the plain text format, but accepts price lists only.
            if (m_nType == EXPORTTYPE_PRICE_LIST) WriteText(file);
            break;
        default:
            break;
    }
    return true;
}
