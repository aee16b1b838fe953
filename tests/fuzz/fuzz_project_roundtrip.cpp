// A project body through LoadProject, then the round trip: the text written
// after the load is read and written again, and the two texts must be equal
// but for the FILE_DATE line (under the fixed clock, all of it). The items
// bind to the equipment fixture catalog.

#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "foundation/FileXML.h"
#include "platform/ui/AfxWnd.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

const testsupport::FixtureCatalog kCatalog{
    "project/equip_store",
    "part_2000xx.mod",
    {9, 13, 2097153, 2097154, 2097155, 2097156, 2097157, 2097158, 2097159, 2097165}};

// Kept in a global the leak check scans: the application object lets go of its
// mirror when the module unloads, before the check runs.
CProductSpecSet* volatile g_store = nullptr;

std::string Save(CVoklaDoc& doc) {
    CFileXML out(FXF_WRITE | FXF_NO_COMPRESS, FILE_TYPE_PROJECT);
    doc.WriteProject(out);
    const uint32_t length = out.Close();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), length);
}

bool Load(CVoklaDoc& doc, const std::string& text) {
    CFileXML in(FXF_READ | FXF_QUIET, FILE_TYPE_PROJECT, text.data(), text.size());
    if (!in.CheckFileType(FILE_TYPE_PROJECT, false, true)) return false;
    // A load broken off by an exception (a cancel, items nested too deeply)
    // leaves a new project and goes on to the caller: a refused load.
    try {
        return doc.LoadProject(in);
    } catch (const CUserException&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

std::string WithoutFileDate(const std::string& text) {
    std::istringstream lines(text);
    std::string line, kept;
    while (std::getline(lines, line))
        if (line.rfind("<FILE_DATE>", 0) != 0) kept += line + "\n";
    return kept;
}

// The first differing line of each text, after a few lines of context.
std::string Difference(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const size_t lineStart = at == 0 ? 0 : a.rfind('\n', at - 1) + 1;
    auto line = [&](const std::string& text) { return text.substr(lineStart, text.find('\n', lineStart) - lineStart); };
    const size_t context = a.rfind('\n', lineStart > 300 ? lineStart - 300 : 0);
    const size_t from = context == std::string::npos ? 0 : context;
    return "first save: " + line(a) + "\nsecond save: " + line(b) + "\nafter:\n" + a.substr(from, lineStart - from) +
           "\n---- first save goes on:\n" + a.substr(lineStart, 300) + "\n---- second save goes on:\n" +
           b.substr(lineStart, 300);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::InitApp();
    g_store = fuzzsupport::MakeStore(kCatalog).release();  // lives as long as the process
    theApp.m_nPriceListId = 209715201;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is the body; the header is this client's.
    CFileXML file(FXF_WRITE | FXF_NO_COMPRESS, FILE_TYPE_PROJECT);
    file.Append(data, size);
    const uint32_t length = file.Close();
    const std::string start(reinterpret_cast<const char*>(file.GetBuffer()), length);

    fuzzsupport::Session session;
    if (!Load(*session.doc, start)) return 0;
    const std::string first = Save(*session.doc);
    if (!Load(*session.doc, first)) {
        fuzzsupport::Fail("the first save does not load (last box: " + fuzzsupport::LastBox() + "):\n" +
                          first.substr(0, 4000));
    }
    const std::string second = Save(*session.doc);
    const std::string a = WithoutFileDate(first);
    const std::string b = WithoutFileDate(second);
    if (a != b) fuzzsupport::Fail("the second save differs from the first\n" + Difference(a, b));
    return 0;
}
