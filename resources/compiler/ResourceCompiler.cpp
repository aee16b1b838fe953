// Compiles the resources that resources/ResourceRegistry.txt names into one
// C++ table: halcyrin_rescomp <registry> <resource folder> <output folder>.
// The image strips are drawn here with the drawing layer and also written as
// PNG files beside the table, for a person to look at.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Resource.h"
#include "platform/draw/DC.h"
#include "resources/compiler/ImageStrips.h"

// This program runs before the table exists.
const ResourceEntry* GetCompiledResources(size_t* count) {
    // WriteTable emits a function of this same signature for the programs that use the table. Here
    // the count of 0 tells the caller that nothing lies behind the null pointer.
    if (count) *count = 0;
    return nullptr;
}

namespace {

using Bytes = std::vector<uint8_t>;

// False means the file could not be opened, and then the output is untouched. An empty file gives
// true and no bytes, so callers that need content test for it.
bool ReadFile(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A bitmap as a packed DIB: header and 24-bit bottom-up rows.
Bytes PackedDib(HBITMAP b) {
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    // DIB rows are padded to whole 32-bit words: a width of 18 needs 54 bytes, and (432 + 31) / 32
    // * 4 gives 56.
    const int stride = ((24 * bm.bmWidth + 31) / 32) * 4;
    Bytes out(40 + size_t(stride) * bm.bmHeight);
    BITMAPINFO bi{};
    // The positive height asks GetDIBits for bottom-up rows, and the 24-bit format drops the alpha
    // of the drawn strip.
    bi.bmiHeader = BITMAPINFOHEADER{40, bm.bmWidth, bm.bmHeight, 1, 24, BI_RGB, DWORD(stride * bm.bmHeight), 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, b, 0, UINT(bm.bmHeight), out.data() + 40, &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    memcpy(out.data(), &bi.bmiHeader, 40);
    return out;
}

struct Entry {
    std::string type;
    int id = 0;
    Bytes data;
};

// Returns false so that a caller can report and give up in one return statement.
bool Fail(int line, const std::string& what) {
    fprintf(stderr, "ResourceRegistry.txt:%d: %s\n", line, what.c_str());
    return false;
}

// Turns one registry line, such as "PNG 2019 draw", into an entry with its bytes. On false the
// message is already printed and the entry may be half filled, so it must be dropped.
bool ReadEntry(const std::string& text, int line, const std::string& sourceDir, const std::string& outDir, Entry& e) {
    std::istringstream in(text);
    std::string source;
    if (!(in >> e.type >> e.id) || e.id <= 0 || e.id > 0xFFFF) return Fail(line, "expected TYPE id source");
    in >> std::ws;
    // Takes the rest of the line, so a string or a file name may contain spaces.
    std::getline(in, source);
    if (source.empty()) return Fail(line, "no source");
    if (e.type == "STRING") {
        // The text is stored byte for byte, without a terminating zero; the table's size field
        // gives its length.
        e.data.assign(source.begin(), source.end());
        return true;
    }
    if (e.type != "PNG" && e.type != "BITMAP" && e.type != "BINARY") return Fail(line, "unknown type " + e.type);
    if (source == "draw") {
        if (e.type == "BINARY") return Fail(line, "only images are drawn");
        HBITMAP strip = DrawImageStrip(e.id);
        if (!strip) return Fail(line, "no strip is drawn for this id");
        const std::string png = outDir + "/strip_" + std::to_string(e.id) + ".png";
        // Written for a BITMAP too, although its data comes from the strip itself. A PNG entry
        // reads the file back, so table and file hold the same bytes.
        bool ok = SavePng(strip, png.c_str());
        if (e.type == "PNG") ok = ok && ReadFile(png, e.data);
        else e.data = PackedDib(strip);
        // The strip belongs to this function and is released before the result is tested, so a
        // failed write does not leak it.
        DeleteObject(strip);
        return ok ? true : Fail(line, "cannot write " + png);
    }
    // An absolute path is a file an installed package provides (the brand font).
    const std::string path = source[0] == '/' ? source : sourceDir + "/" + source;
    if (!ReadFile(path, e.data)) return Fail(line, "cannot read " + source);
    if (e.type == "BITMAP") {
        // A .bmp file holds the packed DIB behind its 14-byte file header.
        if (e.data.size() <= 14 || e.data[0] != 'B' || e.data[1] != 'M') return Fail(line, source + " is not a BMP file");
        e.data.erase(e.data.begin(), e.data.begin() + 14);
    }
    // WriteTable would turn an empty entry into an array without elements, which C++ does not
    // allow.
    if (e.data.empty()) return Fail(line, source + " is empty");
    return true;
}

// Emits one byte array per entry, then a table whose rows point at the arrays by index, so both
// loops must run in the same order.
void WriteTable(std::ostream& out, const std::vector<Entry>& entries) {
    out << "// Made by halcyrin_rescomp from resources/ResourceRegistry.txt.\n#include \"platform/base/Resource.h\"\n\nnamespace {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        out << "const uint8_t kData" << i << "[] = {";
        for (size_t k = 0; k < entries[i].data.size(); ++k) out << (k % 24 ? "" : "\n") << unsigned(entries[i].data[k]) << ',';
        out << "\n};\n";
    }
    out << "const ResourceEntry kTable[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const bool named = e.type == "PNG" || e.type == "BINARY";
        // A row has either a type name or a type number: PNG and BINARY go by name with number 0,
        // while BITMAP and STRING use the Win32 numbers 2 and 6. A first entry "PNG 2019" gives
        // L"PNG", 0, 2019, kData0 and its size.
        out << "    {" << (named ? "L\"" + e.type + "\"" : "nullptr") << ", " << (e.type == "BITMAP" ? 2 : e.type == "STRING" ? 6 : 0)
            << ", " << e.id << ", kData" << i << ", " << e.data.size() << "},\n";
    }
    // Keeps the array valid for an empty registry; the emitted count is still 0, so this row is
    // not counted.
    if (entries.empty()) out << "    {nullptr, 0, 0, nullptr, 0},\n";
    out << "};\n}  // namespace\n\nconst ResourceEntry* GetCompiledResources(size_t* count) {\n    if (count) *count = "
        << entries.size() << ";\n    return kTable;\n}\n";
}

}  // namespace

// Returns 2 for wrong arguments, 1 for a failure and 0 for success. The table is written only
// after every line has been accepted, so a bad line leaves the previous table as it was.
int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s <registry> <resource folder> <output folder>\n", argv[0]);
        return 2;
    }
    std::ifstream registry(argv[1]);
    if (!registry) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Entry> entries;
    std::string text;
    // Blank and comment lines are counted too, which keeps the numbers in messages equal to those
    // in the registry.
    for (int line = 1; std::getline(registry, text); ++line) {
        const size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos || text[first] == '#') continue;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
        Entry e;
        if (!ReadEntry(text.substr(first), line, argv[2], argv[3], e)) return 1;
        // Only the pair of type and id must be unique: a PNG and a BITMAP may share an id.
        for (const Entry& other : entries)
            if (other.id == e.id && other.type == e.type) {
                Fail(line, "duplicate id");
                return 1;
            }
        entries.push_back(std::move(e));
    }
    const std::string path = std::string(argv[3]) + "/ResourceData.cpp";
    std::ostringstream table;
    WriteTable(table, entries);
    // Rewritten only when it changes, so that nothing is rebuilt for nothing.
    Bytes old;
    // On a first run there is no old table, ReadFile fails and the new one is written.
    if (ReadFile(path, old) && std::string(old.begin(), old.end()) == table.str()) return 0;
    std::ofstream out(path, std::ios::binary);
    out << table.str();
    return out ? 0 : 1;
}
