#pragma once
// The fixture of the vendor and catalog export tests: a project with a quote
// header and a project header, a quote of lines built in the test, a catalog
// store, a fixed clock in UTC, the engine run as its callers run it, and the
// golden files under tests/data/exports/vendor/ (rewritten instead of compared
// when HALCYRIN_UPDATE_GOLDENS is set), with Python's XML and CSV readers as
// outside checks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog/Addon.h"
#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "platform/base/Array.h"
#include "platform/base/Time.h"
#include "pricing/DataIntegration.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "pricing/PriceCostCache.h"
#include "project/System.h"
#include "project/VoklaDoc.h"
#include "support/QuoteDocument.h"
#include "support/RunProgram.h"
#include "support/Support.h"

// One quote line as a test writes it.
struct VendorLineSpec {
    int32_t partId = 0;
    const wchar_t* number = L"";
    const wchar_t* description = L"";
    int32_t manufacturer = 0;
    const wchar_t* manufacturerName = L"";
    double quantity = 1;
    double unitPrice = 0;
    double discount = 0;
    uint32_t flags = 0;
    int32_t kind = LINEKIND_EQUIPMENT;
    const wchar_t* custom1 = L"";
    double measure = 1;  // the source part's measure value: a term count for service parts
    uint32_t partFlags = 0;
};

struct ExportResult {
    bool ok = false;
    std::string text;
    std::string error;
};

class VendorExportFixture : public testsupport::AppFixture {
public:
    // 2026-03-04 05:06:07 UTC.
    static constexpr int64_t kNow = 1772600767;

    void SetUp() override {
        testsupport::AppFixture::SetUp();
        SetClientId(101);
        theApp.m_pDeployment = &m_deployment;
        m_design = testsupport::OpenQuoteDocument(m_doc);
        m_design->m_dwVelkTsFlag = 0;
        m_doc->m_pSystem = new CSystem;
        m_cache = std::make_unique<CPriceCostCache>();
        theApp.m_pPriceCostCache = m_cache.get();
        theApp.m_pProductSpecSet = &m_store;
    }
    void TearDown() override {
        m_quote.RemoveAll();
        theApp.m_pProductSpecSet = nullptr;
        theApp.m_pPriceCostCache = nullptr;
        m_cache.reset();
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pDeployment = nullptr;
        testsupport::AppFixture::TearDown();
    }

    void SetLocation(const wchar_t* location) { m_doc->m_pSystem->m_strLocation = location; }
    void SetCurrency(int32_t currency) { m_design->m_nCurrency = currency; }

    static CLineItem* MakeLine(const VendorLineSpec& spec) {
        auto* part = new CPart;
        part->m_nPartId = spec.partId;
        part->m_strPartNumber = spec.number;
        part->m_strDescription = spec.description;
        part->m_nManufacturerId = spec.manufacturer;
        part->m_strCustom1 = spec.custom1;
        part->m_fLineQuantity = spec.quantity;
        part->m_dwLineFlags = spec.flags;
        part->m_nLineKind = spec.kind;
        part->m_fMeasureValue = spec.measure;
        part->m_dwPartFlags = spec.partFlags;
        auto* line = new CLineItem(part, nullptr, 0);
        line->m_strManufacturerName = spec.manufacturerName;
        line->m_fExtPrice = spec.unitPrice * spec.quantity;
        line->m_fDiscount = spec.discount;
        return line;
    }
    CLineItem* AddLine(const VendorLineSpec& spec) {
        CLineItem* line = MakeLine(spec);
        m_quote.Add(line);
        return line;
    }
    CLineItem* AddSubLine(CLineItem* parent, const VendorLineSpec& spec) {
        CLineItem* line = MakeLine(spec);
        parent->m_subLines.Add(line);
        return line;
    }
    // A line that a display group makes (flags not 0, numbered 0), or with
    // number -1 the group's heading line.
    CLineItem* AddGroupLine(const wchar_t* description, uint32_t displayGroupFlags, int32_t lineNumber = 0) {
        auto* line = new CLineItem;
        line->m_strDescription = description;
        line->m_dwDisplayGroupFlags = displayGroupFlags;
        line->m_nLineNumber = lineNumber;
        line->m_fExtPrice = -10;
        m_quote.Add(line);
        return line;
    }
    // Numbers the quote's own lines 1, 2, ... and their sub-lines n.1, n.2 ...
    void NumberLines() {
        int32_t number = 1;
        for (CLineItem* line : m_quote)
            if (line->m_dwDisplayGroupFlags == 0 && line->m_nLineNumber != -1) line->SetLineNumber(number++, 0, L"");
    }
    void ClearQuote() { m_quote.RemoveAll(); }

    // An add-on of the vendor's duration add-ons: one group offering each part
    // under a category of its own label.
    void AddDurationAddon(int32_t addonId, const std::vector<std::pair<int32_t, const wchar_t*>>& parts) {
        auto* addon = new CAddon;
        addon->m_nAddonId = addonId;
        auto* group = new CAddonGroup;
        int32_t catId = 1;
        for (const auto& [partId, label] : parts) {
            auto* category = new CAddonCategory;
            category->m_nCatId = catId;
            category->m_strLabel = label;
            addon->m_categories.Add(category);
            auto* addonPart = new CAddonPart;
            addonPart->m_nPartId = uint32_t(partId);
            addonPart->m_nCatId = catId++;
            group->m_parts.Add(addonPart);
        }
        addon->m_groups.Add(group);
        m_store.m_addons.Add(addon);
    }

    // The engine as its callers drive it: the quote's lines without those
    // numbered -1 (unless kept, for the formats that read group headings).
    ExportResult Run(int32_t type, int32_t format, const CString& fileName, bool inMemory, bool keepGroupLines,
                     const std::vector<CObject*>* records = nullptr, const std::vector<CString>* headers = nullptr,
                     uint16_t separator = EXPORTSEP_TAB) {
        CDataIntegration engine;
        engine.m_nType = type;
        engine.m_nFormat = format;
        engine.m_nSeparator = separator;
        if (records) {
            engine.m_lines = *records;
        } else {
            for (CLineItem* line : m_quote)
                if (keepGroupLines || line->m_nLineNumber != -1) engine.m_lines.push_back(line);
        }
        engine.BuildColumnHeaders(type);
        if (headers) engine.m_headers = *headers;
        ExportResult result;
        result.ok = engine.Export(fileName, inMemory ? &result.text : nullptr, nullptr);
        result.error = engine.m_strError.ToUtf8();
        return result;
    }
    ExportResult Export(int32_t type, int32_t format, bool keepGroupLines = false) {
        return Run(type, format, CString(), true, keepGroupLines);
    }
    ExportResult ExportToFile(int32_t type, int32_t format, const std::string& path) {
        return Run(type, format, CString(path), false, false);
    }

    static std::string GoldenPath(const std::string& name) {
        return testsupport::TestDataPath("exports/vendor/" + name);
    }
    static void ExpectGolden(const std::string& name, const std::string& text) {
        if (std::getenv("HALCYRIN_UPDATE_GOLDENS")) {
            testsupport::WriteFileBytes(GoldenPath(name), text);
            return;
        }
        EXPECT_EQ(testsupport::ReadFileBytes(GoldenPath(name)), text) << name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) ExpectWellFormed(text);
    }

    // Python's namespace-aware XML reader takes the document.
    static void ExpectWellFormed(const std::string& text) {
        testsupport::TempDir dir;
        dir.Write("doc.xml", text);
        const testsupport::ProgramResult parsed =
            RunPython("import sys, xml.etree.ElementTree as ET\nET.parse(sys.argv[1])\n", dir.File("doc.xml"));
        EXPECT_EQ(parsed.status, 0) << parsed.err << text;
    }
    // Python's csv module reads the file back: its rows and fields.
    static std::vector<std::vector<std::string>> ReadCsvWithPython(const std::string& path) {
        const testsupport::ProgramResult read =
            RunPython("import csv, sys\n"
                      "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                      "sys.stdout.write('\\x1e'.join('\\x1f'.join(row) for row in rows))\n",
                      path);
        EXPECT_EQ(read.status, 0) << read.err;
        std::vector<std::vector<std::string>> rows;
        if (read.out.empty()) return rows;
        for (const std::string& row : Split(read.out, '\x1e')) rows.push_back(Split(row, '\x1f'));
        return rows;
    }

    CDeployment m_deployment;
    std::unique_ptr<CVoklaDoc> m_doc;
    CDesignEffort* m_design = nullptr;
    std::unique_ptr<CPriceCostCache> m_cache;
    CProductSpecSet m_store;
    CTypedPtrArray<CLineItem> m_quote;
    testsupport::FixedClock m_clock{kNow};
    testsupport::TimeZoneGuard m_zone{"UTC"};

private:
    static testsupport::ProgramResult RunPython(const char* script, const std::string& path) {
        return testsupport::RunProgram({"/usr/bin/python3", "-c", script, path}, std::chrono::seconds(60));
    }
    static std::vector<std::string> Split(const std::string& text, char separator) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
            parts.push_back(text.substr(start, at - start));
        parts.push_back(text.substr(start));
        return parts;
    }
};
