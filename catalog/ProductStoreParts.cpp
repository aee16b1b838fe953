// Part files (found by a bisection of the block file's text) and the part index.

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>

#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Time.h"
#include "project/System.h"
#include "project/VoklaDoc.h"
#include "rules/MetaDataManager.h"

namespace {

// Finds parts by id or part number, fetching part files and per-manufacturer index files on demand
// and keeping what they yield in the store. A part request looks in the project's custom parts or
// the loaded list, then tries a hexadecimal block file, a decimal block file and a single-part
// file. Index rows of all manufacturers share one vector, in which each segment marks a contiguous
// run, so a segment's rows must be appended together. Loading another segment can move that
// vector, so row pointers are for immediate use only.
constexpr uint32_t kDownloadFlags = FXF_READ | FXF_NO_BUFFER;
constexpr char kPartOpen[] = "<PART>";
constexpr size_t kPartOpenLength = 6;
constexpr char kPartClose[] = "</PART>";
constexpr size_t kPartCloseLength = 7;

bool IsRecordStart(const uint8_t* body, size_t length, size_t p) {
    // The length test comes first, so the comparison never reads past the body.
    return p + kPartOpenLength < length && std::memcmp(body + p, kPartOpen, kPartOpenLength) == 0;
}

// Reads the PART record that begins at p; after is set past its close tag.
// The record is read through a reader of its own bytes.
bool ReadRecordAt(const uint8_t* body, size_t length, size_t p, CPart& part, size_t& after) {
    const uint8_t* begin = body + p;
    const uint8_t* close = nullptr;
    for (const uint8_t* q = begin + kPartOpenLength; q + kPartCloseLength <= body + length; ++q) {
        // Jumps from one '<' to the next, so only possible tags are compared with the close tag.
        q = static_cast<const uint8_t*>(std::memchr(q, '<', size_t(body + length - q)));
        if (q == nullptr || q + kPartCloseLength > body + length) break;
        if (std::memcmp(q, kPartClose, kPartCloseLength) == 0) {
            close = q;
            break;
        }
    }
    // Without a close tag the record runs to the end of the body, and after then equals length,
    // leaving nothing to search behind it.
    const size_t end = close ? size_t(close - body) + kPartCloseLength : length;
    after = end;
    CFileXML record(FXF_READ | FXF_NO_PROLOG, 0, begin, end - p);
    if (!record.NextTag() || !record.IsTag("PART")) return false;
    // The bisection passes the same part for each probe, so the fields of the previous record must
    // go before the next is read.
    part.Reset();
    part.Read(record);
    return true;
}

// Every turn shrinks [low, high): a step back that passes low looks forward
// from low instead, and no record left in the range means not found.
bool BisectBlock(const uint8_t* body, size_t length, int32_t partId, CPart& part) {
    // The search works on byte offsets, not record numbers, and needs the records in ascending
    // order of unsigned id. Example: 900 bytes, records at 20, 300 and 600 with ids 5, 8 and 11,
    // wanted 11. Probe 450 steps back to 300 and reads id 8; if that record ends at 580, low
    // becomes 580, probe 740 steps back to 600 and hits.
    size_t low = 0, high = length;
    const uint32_t wanted = uint32_t(partId);
    while (low < high) {
        const size_t probe = low + (high - low) / 2;
        // Starts one past the probe because the loop decrements before it tests, so the probe and
        // low itself are both examined.
        size_t p = probe + 1;
        bool hit = false;
        while (p > low) {
            --p;
            if (IsRecordStart(body, length, p)) {
                hit = true;
                break;
            }
        }
        if (!hit) {
            for (p = probe; p < high; ++p)
                if (IsRecordStart(body, length, p)) {
                    hit = true;
                    break;
                }
        }
        if (!hit) return false;
        size_t after = 0;
        if (!ReadRecordAt(body, length, p, part, after)) return false;
        const uint32_t id = uint32_t(part.m_nPartId);
        if (id == wanted) return true;
        // Moving low past the whole record, or high down to its start, drops the record just read
        // from the range.
        if (wanted > id)
            low = std::max(after, p + 1);
        else
            high = p;
    }
    return false;
}

int64_t ParseInteger(const CString& text) {
    // Parsing stops at the first character that is not a digit, so "57.mod" gives 57; text without
    // a leading number gives 0.
    return std::wcstoll(text.GetString(), nullptr, 10);
}

// The tab-separated fields of a line.
std::vector<CString> SplitTabs(const CString& line) {
    // There is always at least one field, so callers may read the first without a check.
    // Neighbouring tabs give an empty field between them.
    std::vector<CString> fields;
    int start = 0;
    for (;;) {
        const int tab = line.Find(L'\t', start);
        if (tab < 0) {
            fields.push_back(line.Mid(start));
            return fields;
        }
        fields.push_back(line.Mid(start, tab - start));
        start = tab + 1;
    }
}

// Only the user interface thread opens a box itself; other threads hand the text to the
// application.
void ShowPartBox(const CString& text) {
    if (theApp.IsUserInterfaceThread())
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
    else
        theApp.ReportLoaderMessage(text);
}

}  // namespace

// The returned part belongs to the store or, for a custom part, to the open project; callers must
// not delete it.
CPart* CProductSpecSet::GetPart(int32_t partId) {
    if (partId == 0) return nullptr;
    // Custom parts live in the open project's header; none without one.
    if (IsCustomPartId(partId)) {
        if (theApp.m_pDoc && theApp.m_pDoc->m_pSystem)
            for (CPart* part : theApp.m_pDoc->m_pSystem->m_customParts)
                if (part->m_nPartId == partId) return part;
        return nullptr;
    }
    for (CPart* part : m_parts)
        if (part->m_nPartId == partId) return part;
    // These ids have no file to fetch, so they give none without a message.
    if (partId == PARTID_NO_MANUFACTURER || partId == PARTID_NO_FILE ||
        uint32_t(partId) < CATALOGID_FIRST_MANUFACTURER_ID)
        return nullptr;
    // Tested after the loaded list and before any fetch, so a part that failed in this scope costs
    // neither a download nor another message.
    if (m_nFailureScopes > 0 && m_failedParts.count(partId)) return nullptr;

    if (CPart* part = LoadPartFile(partId, FILE_TYPE_PART_BLOCK, true)) return part;
    if (CPart* part = LoadPartFile(partId, FILE_TYPE_PART_BLOCK, false)) return part;
    if (CPart* part = LoadPartFile(partId, FILE_TYPE_PART, false)) return part;

    // Remembered only while a scope is open; without one, each request tries the three files and
    // reports again.
    if (m_nFailureScopes > 0) m_failedParts.insert(partId);
    ShowPartBox(FormatString(
        L"Unable to load part data (PartEID: %d). This may be due to a missing or corrupted file.", partId));
    return nullptr;
}

// Does not look for the part in m_parts first; GetPart does that, and a direct call for a loaded
// id would add a second record.
CPart* CProductSpecSet::LoadPartFile(int32_t partId, int32_t fileType, bool hexBlock) {
    const bool block = fileType == FILE_TYPE_PART_BLOCK;
    if (block && uint32_t(partId) < CATALOGID_FIRST_MANUFACTURER_ID) return nullptr;
    // A hexadecimal block spans 1024 ids: 0xABC7F5 is masked to 0xABC400, giving
    // "part_abc400.mod".
    CString name = hexBlock ? FormatString(L"part_%x.mod", uint32_t(partId) & ~0x3FFu)
                            : FormatString(L"part_%u.mod", uint32_t(partId));
    // Cuts the last two digits and ".mod", so "part_abc400.mod" becomes "part_abc4xx.mod". A
    // decimal name loses its last two digits the same way, so such a block spans 100 ids.
    if (block) name = name.Left(name.GetLength() - 6) + L"xx.mod";

    CFileXML file(kDownloadFlags, fileType);
    theApp.LoadPartFile(name, file);
    if (!file.CheckFileType(fileType, false, true)) return nullptr;

    auto part = std::make_unique<CPart>();
    bool found = false;
    if (block) {
        found = BisectBlock(file.GetBuffer(), file.GetSize(), partId, *part);
    } else {
        while (file.NextTag()) {
            if (file.IsTag("PART")) {
                part->Read(file);
                found = true;
                break;
            }
        }
    }
    file.Close();
    if (!found) return nullptr;
    // Up to here an early return deletes the part; from here m_parts owns it.
    CPart* result = part.release();
    m_parts.Add(result);
    return result;
}

// Both outputs are set on every path, also when the result is false.
bool CProductSpecSet::GetPartIndexSegment(int32_t manufacturer, int32_t& firstRow, int32_t& rowCount) {
    for (const CPartIndexSegment& segment : m_partIndexSegments) {
        if (segment.m_nManufacturer != manufacturer) continue;
        firstRow = segment.m_nFirstRow;
        rowCount = segment.m_nRowCount;
        return rowCount > 0;
    }
    CPartIndexSegment segment;
    segment.m_nManufacturer = manufacturer;
    // New rows go to the end of the shared vector: with 300 rows held, a file of 120 gives first
    // row 300 and count 120.
    segment.m_nFirstRow = int32_t(m_partIndexRows.size());

    CFileXML file(kDownloadFlags, FILE_TYPE_PART_INDEX);
    theApp.LoadPartFile(FormatString(L"partidx_%d.mod", manufacturer), file);
    if (file.CheckFileType(FILE_TYPE_PART_INDEX, false, true)) {
        uint32_t position = 0;
        CString line;
        file.ReadLine(line, position);
        const std::vector<CString> head = SplitTabs(line);
        const int64_t declared = head.size() > 1 ? ParseInteger(head[1]) : 0;
        if (declared > 0) {
            // The declared count is the file's word: never more rows than the
            // body has lines.
            const uint8_t* body = file.GetBuffer();
            const size_t lines = size_t(std::count(body + position, body + file.GetSize(), '\n')) + 1;
            // A declared 5000 over a body with 120 line breaks is cut to 121 rows; an empty line
            // ends the reading sooner.
            const size_t rows = std::min<size_t>(size_t(declared), lines);
            while (size_t(segment.m_nRowCount) < rows && file.ReadLine(line, position) && !line.IsEmpty()) {
                const std::vector<CString> fields = SplitTabs(line);
                CPartIndexRow row;
                // Goes through the unsigned type so that ids above 2147483647 keep their bits in
                // the signed field.
                row.m_nPartId = int32_t(uint32_t(ParseInteger(fields[0])));
                // Copies at most 49 characters; the row starts zero-filled, so the terminator is
                // already there.
                if (fields.size() > 1)
                    std::wcsncpy(row.m_szPartNumber, fields[1].GetString(), CPartIndexRow::kPartNumberLength - 1);
                if (fields.size() > 2) row.m_nFlags = int32_t(ParseInteger(fields[2]));
                if (fields.size() > 3) row.m_tDate = ParseInteger(fields[3]);
                m_partIndexRows.push_back(row);
                ++segment.m_nRowCount;
            }
        }
    }
    file.Close();
    // Remembered also when empty, so the manufacturer is not fetched again.
    m_partIndexSegments.push_back(segment);
    firstRow = segment.m_nFirstRow;
    rowCount = segment.m_nRowCount;
    return rowCount > 0;
}

void CProductSpecSet::LoadPartIndex() {
    if (m_bPartIndexLoaded) return;
    // Set before the work, so the folder is listed once even if it holds no index files.
    m_bPartIndexLoaded = 1;
    CLoadWaitCursor wait;
    for (const CString& path : ListLocalDataFiles(L"part", L"partidx_")) {
        const CString name = path.Mid(path.ReverseFind(L'/') + 1);
        // Skips the eight characters of "partidx_", so "partidx_57.mod" gives manufacturer 57.
        const int32_t manufacturer = int32_t(ParseInteger(name.Mid(8)));
        int32_t first = 0, count = 0;
        // Called for its effect on the rows; a manufacturer already held is not read twice.
        GetPartIndexSegment(manufacturer, first, count);
    }
}

const CPartIndexRow* CProductSpecSet::FindIndexRow(int32_t partId) {
    int32_t first = 0, count = 0;
    if (!GetPartIndexSegment(int32_t(CatalogManufacturer(partId)), first, count)) return nullptr;
    const CPartIndexRow* begin = m_partIndexRows.data() + first;
    const CPartIndexRow* end = begin + count;
    // Relies on the segment's rows being in ascending order of unsigned id, and compares unsigned
    // to match.
    const CPartIndexRow* row = std::lower_bound(begin, end, partId, [](const CPartIndexRow& r, int32_t id) {
        return uint32_t(r.m_nPartId) < uint32_t(id);
    });
    return row != end && row->m_nPartId == partId ? row : nullptr;
}

// Prefers the index, which spares loading the part. Once the manufacturer has rows, an id missing
// from them gives an empty text without a try at the part file.
CString CProductSpecSet::GetPartNumber(int32_t partId) {
    int32_t first = 0, count = 0;
    const bool indexed = GetPartIndexSegment(int32_t(CatalogManufacturer(partId)), first, count);
    if (!indexed || IsCustomPartId(partId)) {
        const CPart* part = GetPart(partId);
        return part ? part->m_strPartNumber : CString();
    }
    const CPartIndexRow* row = FindIndexRow(partId);
    return row ? CString(row->m_szPartNumber) : CString();
}

// Gives 0 when nothing fits. Part numbers are compared without regard to case, and the first row
// that passes each test wins.
int32_t CProductSpecSet::FindPartByNumber(const CString& partNumber, int32_t manufacturer, bool selectableOnly,
                                          bool ignorePartFlags) {
    // With manufacturer 0 the open project's custom parts come first.
    if (manufacturer == 0 && theApp.m_pDoc)
        if (const CPart* custom = theApp.m_pDoc->FindCustomPart(0, partNumber)) return custom->m_nPartId;
    int32_t first = 0, count = 0;
    if (manufacturer == 0) {
        LoadPartIndex();
        count = int32_t(m_partIndexRows.size());
    } else {
        GetPartIndexSegment(manufacturer, first, count);
    }
    for (int32_t i = first; i < first + count; ++i) {
        // By value: a lookup below may grow the rows.
        const CPartIndexRow row = m_partIndexRows[size_t(i)];
        // A check on the id alone, done before GetPart because that may fetch a file.
        if (!IsCatalogPartId(row.m_nPartId, 0)) continue;
        if (partNumber.CompareNoCase(row.m_szPartNumber) != 0) continue;
        CPart* part = GetPart(row.m_nPartId);
        if (part == nullptr) continue;
        // Repeats the check with the loaded part's own flags, unless the caller asked to ignore
        // them.
        if (!IsCatalogPartId(row.m_nPartId, ignorePartFlags ? 0 : part->m_dwPartFlags)) continue;
        // Has to precede the selectable test, which reads the part's metadata status.
        part->ApplyMetaData(nullptr, nullptr, false);
        if (selectableOnly && !theApp.m_metaDataManager.IsStatusSelectable(part->m_nMetaStatus, false, nullptr))
            continue;
        return part->m_nPartId;
    }
    return 0;
}

bool CProductSpecSet::GetPartIndexStatus(CPart& part) {
    if (const CPartIndexRow* row = FindIndexRow(part.m_nPartId)) {
        // The low four bits are the status: flags 0x23 give status 3, and the 0x20 is left out.
        part.m_nPartStatus = row->m_nFlags & PARTINDEX_STATUS_MASK;
        part.m_tPartStatusDate = row->m_tDate;
        return true;
    }
    // A part without a row gets status 0 and 2 January 1970 as its date, so no earlier values stay
    // behind.
    part.m_nPartStatus = 0;
    part.m_tPartStatusDate = LocalToTime(1970, 1, 2, 0, 0, 0);
    return false;
}

CTypedPtrArray<CPart>& CProductSpecSet::GetBundleParts() {
    if (m_bBundlePartsBuilt) return m_bundleParts;
    LoadPartIndex();
    for (size_t i = 0; i < m_partIndexRows.size(); ++i) {
        const CPartIndexRow row = m_partIndexRows[i];
        if ((row.m_nFlags & PARTINDEX_BUNDLE) == 0) continue;
        // Adds a copy because both lists delete their records; sharing the pointer would delete
        // the part twice. Parts that fail to load are left out.
        if (const CPart* part = GetPart(row.m_nPartId)) m_bundleParts.Add(new CPart(*part));
    }
    m_bBundlePartsBuilt = 1;
    return m_bundleParts;
}
