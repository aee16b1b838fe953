#pragma once
// What the workbook tests share: real readers of the workbooks they write
// (openpyxl through tests/support/read_workbook.py, printing cells, formats,
// merges, widths and the keywords as JSON; LibreOffice headless, which
// recomputes every formula and converts each sheet to CSV, with a profile of
// its own in the caller's folder so that parallel test processes never share
// one), and a guard that makes a read-only folder read-only for a root test.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace workbooktest {

// The workbook as openpyxl reads it; a null value (and a test failure) when the
// reader refuses the file.
nlohmann::json ReadWorkbook(const std::string& path);

// The sheet of that name in ReadWorkbook's answer, or null.
const nlohmann::json* FindSheet(const nlohmann::json& book, const std::string& name);
// The cell at an A1 reference of a sheet, or null when openpyxl saw none.
const nlohmann::json* FindCell(const nlohmann::json& sheet, const std::string& ref);
// The sheet's names in order.
std::vector<std::string> SheetNames(const nlohmann::json& book);
// The width of a column (0-based) as written, cut to whole characters; 0 when unset.
int ColumnWidth(const nlohmann::json& sheet, int column);

struct CalcResult {
    bool ok = false;
    std::string error;  // why LibreOffice gave nothing
    // Per sheet, its rows of fields as LibreOffice computed them.
    std::map<std::string, std::vector<std::vector<std::string>>> sheets;
};

// Opens the workbook in LibreOffice with recalculation on load forced, and
// reads back every sheet as CSV. work is an empty folder of the caller's.
CalcResult RecomputeWithCalc(const std::string& path, const std::string& work);

// The names in a folder, sorted.
std::vector<std::string> ListDir(const std::string& path);

// Takes this thread's power to write where the file modes forbid it (a root
// test process has it). The capabilities stay permitted and come back when
// the guard goes.
class WithoutFileOverride {
public:
    WithoutFileOverride();
    ~WithoutFileOverride();
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;
    bool Ok() const { return m_ok; }

private:
    bool m_ok = false;
    unsigned m_saved[6] = {};  // the thread's capability sets, as capget gave them
};

// True when the folder really refuses a new file to this thread.
bool RefusesNewFiles(const std::string& dir);

// Splits CSV text (comma, double quotes doubled inside quoted fields, rows
// ended by LF or CR LF) into rows of fields.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

}  // namespace workbooktest
