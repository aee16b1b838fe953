/*
 * Reads finished workbooks back through two outside programs and gives the tests a few file
 * helpers. ReadWorkbook runs a Python script and parses what it prints into JSON, which FindSheet,
 * FindCell, SheetNames and ColumnWidth then search; the pointers the first two return point into
 * that JSON and last no longer than it does. RecomputeWithCalc prepares a LibreOffice profile,
 * converts the workbook to CSV files and passes each to ParseCsv. WithoutFileOverride lowers the
 * calling thread's capabilities for as long as it lives, and RefusesNewFiles then tells whether a
 * folder is really closed to that thread.
 */
#include "WorkbookTestSupport.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "support/RunProgram.h"
#include "support/Support.h"

namespace workbooktest {

namespace {

namespace fs = std::filesystem;

// Debian's own python3: another one earlier on PATH does not see python3-openpyxl.
constexpr const char* kPython = "/usr/bin/python3";
// The program itself, not the launcher script, so that its process id is the
// one waited for and killed at the limit.
constexpr const char* kCalc = "/usr/lib/libreoffice/program/soffice.bin";
// A first start with a new profile ends with this code and wants a restart.
constexpr int kCalcRestart = 81;
constexpr std::chrono::seconds kReaderLimit{60};
// The limit holds for one start. RecomputeWithCalc may start the program twice, so a call can take
// up to 360 seconds.
constexpr std::chrono::seconds kCalcLimit{180};

// Every formula of an xlsx file is recomputed on load, whatever program the
// file says wrote it.
constexpr const char* kProfileSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Office.Calc/Formula/Load\"><prop oor:name=\"OOXMLRecalcMode\" "
    "oor:op=\"fuse\"><value>0</value></prop></item>\n"
    "</oor:items>\n";

// Comma, double quote, UTF-8, values not as shown, no formulas, every sheet to a file of its own.
constexpr const char* kCsvFilter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1";

std::string ReaderScript() { return testsupport::TestDataPath("../support/read_workbook.py"); }

}  // namespace

nlohmann::json ReadWorkbook(const std::string& path) {
    const testsupport::ProgramResult run = testsupport::RunProgram({kPython, ReaderScript(), path}, kReaderLimit);
    if (run.status != 0) {
        ADD_FAILURE() << "openpyxl did not read " << path << " (status " << run.status << "): " << run.err;
        // This becomes a JSON null. FindSheet and SheetNames check for an object first, so a
        // caller that goes on after the failure gets null or an empty list.
        return nullptr;
    }
    // With exceptions switched off, text that is not JSON gives a discarded value instead of a
    // throw; the lines below turn it into a test failure and a plain null.
    nlohmann::json book = nlohmann::json::parse(run.out, nullptr, false);
    if (book.is_discarded()) ADD_FAILURE() << "read_workbook.py printed no JSON: " << run.out;
    return book.is_discarded() ? nlohmann::json() : book;
}

const nlohmann::json* FindSheet(const nlohmann::json& book, const std::string& name) {
    if (!book.is_object() || !book.contains("sheets")) return nullptr;
    for (const nlohmann::json& sheet : book["sheets"])
        if (sheet["name"] == name) return &sheet;
    return nullptr;
}

const nlohmann::json* FindCell(const nlohmann::json& sheet, const std::string& ref) {
    const nlohmann::json& cells = sheet["cells"];
    auto it = cells.find(ref);
    return it == cells.end() ? nullptr : &*it;
}

std::vector<std::string> SheetNames(const nlohmann::json& book) {
    std::vector<std::string> names;
    if (book.is_object() && book.contains("sheets"))
        for (const nlohmann::json& sheet : book["sheets"]) names.push_back(sheet["name"]);
    return names;
}

int ColumnWidth(const nlohmann::json& sheet, int column) {
    for (const nlohmann::json& range : sheet["columns"]) {
        // The file counts columns from 1 with both bounds included: min 2 and max 3 cover columns
        // 1 and 2 here. The first range that fits decides.
        const int first = range["min"].get<int>() - 1, last = range["max"].get<int>() - 1;
        // The library adds the cell padding to the width it is given.
        if (column >= first && column <= last) return int(range["width"].get<double>());
    }
    return 0;
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path, ec)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets a test compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

WithoutFileOverride::WithoutFileOverride() {
    // Process id 0 means the calling thread, here and in the destructor, so the guard must be
    // destroyed on the thread that made it.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 spreads the capability bits over two elements of three 32-bit words each, which
    // makes the six words of m_saved.
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return;
    static_assert(sizeof data == sizeof m_saved);
    std::memcpy(m_saved, data, sizeof data);
    // These capabilities have the numbers 1, 2 and 3, so their bits are in the first element. Only
    // the effective set is cut: the permitted set has to keep them, or the destructor could not
    // raise them again.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    // Capabilities belong to the thread: only this test's thread loses them.
    m_ok = syscall(SYS_capset, &header, data) == 0;
}

WithoutFileOverride::~WithoutFileOverride() {
    // Without a successful capset nothing was taken away, and m_saved may never have been filled.
    if (!m_ok) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2];
    std::memcpy(data, m_saved, sizeof data);
    syscall(SYS_capset, &header, data);
}

// Tries to create a file instead of reading the mode bits, which a privileged thread may ignore. A
// failure of another kind, such as a missing folder, counts as a refusal too. The folder must not
// hold a file named probe, since that one would be emptied and deleted.
bool RefusesNewFiles(const std::string& dir) {
    const std::string probe = dir + "/probe";
    FILE* f = std::fopen(probe.c_str(), "w");
    if (!f) return true;
    std::fclose(f);
    unlink(probe.c_str());
    return false;
}

// Walks the text once. quoted says that separators are plain text for now, any that the current
// row has begun. The text a,"b""c" gives one row with the fields a and b"c.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // Setting any here keeps a last row that consists of just an empty quoted field, which
            // leaves no other trace.
            quoted = any = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF ends one row, not two; a CR alone ends a row as well. An empty line becomes a
            // row with one empty field.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // Text that does not end with a line break still has its last row pending here. After a line
    // break all three are empty, so no extra row appears.
    if (any || !field.empty() || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

CalcResult RecomputeWithCalc(const std::string& path, const std::string& work) {
    CalcResult result;
    const fs::path profile = fs::path(work) / "profile";
    const fs::path out = fs::path(work) / "csv";
    std::error_code ec;
    fs::create_directories(profile / "user", ec);
    fs::create_directories(out, ec);
    // The settings must be in place before the first start, because the program reads its profile
    // as it starts.
    testsupport::WriteFileBytes((profile / "user" / "registrymodifications.xcu").string(), kProfileSettings);

    const std::vector<std::string> argv = {kCalc,
                                           "--headless",
                                           "--invisible",
                                           "--norestore",
                                           "--nologo",
                                           "--nodefault",
                                           "--nolockcheck",
                                           "-env:UserInstallation=file://" + profile.string(),
                                           "--convert-to",
                                           kCsvFilter,
                                           "--outdir",
                                           out.string(),
                                           path};
    // HOME in the folder too: nothing of the run lands in the user's own.
    const std::map<std::string, std::string> env = {{"HOME", work}, {"SAL_USE_VCLPLUGIN", "svp"}};
    testsupport::ProgramResult run;
    // The restart code earns one more start on the profile the first one prepared. Any other
    // status leaves the loop, and a second restart code is reported as an error below.
    for (int attempt = 0; attempt < 2; ++attempt) {
        run = testsupport::RunProgram(argv, kCalcLimit, env);
        if (run.status != kCalcRestart) break;
    }
    if (run.timedOut || run.status != 0) {
        result.error = "LibreOffice ended with status " + std::to_string(run.status) + (run.timedOut ? " (time limit)" : "") +
                       ": " + run.err + run.out;
        return result;
    }
    // Each sheet comes as <name of the file>-<sheet>.csv.
    const std::string prefix = fs::path(path).stem().string() + "-";
    for (const fs::directory_entry& entry : fs::directory_iterator(out, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".csv" || name.rfind(prefix, 0) != 0) continue;
        // The 4 is the length of ".csv": for quote.xlsx the file quote-Sheet1.csv gives the sheet
        // Sheet1.
        const std::string sheet = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        result.sheets[sheet] = ParseCsv(testsupport::ReadFileBytes(entry.path().string()));
    }
    // A run can end with status 0 and still convert nothing, so success is judged by the sheets
    // found.
    result.ok = !result.sheets.empty();
    if (!result.ok) result.error = "LibreOffice wrote no CSV: " + run.err + run.out;
    return result;
}

}  // namespace workbooktest
