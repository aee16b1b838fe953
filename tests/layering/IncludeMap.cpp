/*
 * Turns the fenced block of a text into floor numbers and exceptions, then holds quoted includes
 * against them. ParseIncludeMap has to fill the map first, because the two checks only look things
 * up in it. The tree check collects the sources of the mapped folders, hands each text to the file
 * check and gathers the failures in one list. Those calls share one set of used exceptions, so an
 * exception that no file needed can be reported at the end. A folder is the first path component
 * alone, so subfolders stand on the floor of their top folder.
 */
#include "layering/IncludeMap.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Carriage returns go too, so a text with CRLF line ends parses like one with LF. A blank string
// gives an empty one.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// "exception FILE -> FOLDER: REASON" (the folder may end in '/').
bool ReadExceptionLine(const std::string& t, std::string& file, std::string& folder, std::string& reason) {
    const std::string head = "exception ";
    if (t.rfind(head, 0) != 0) return false;
    const size_t arrow = t.find("->", head.size());
    // The colon is searched from the arrow on, and the first one ends the folder: "exception
    // a/x.cpp -> b/: why: more" gives file "a/x.cpp", folder "b" and reason "why: more".
    const size_t colon = arrow == std::string::npos ? std::string::npos : t.find(':', arrow);
    if (colon == std::string::npos) return false;
    file = Trim(t.substr(head.size(), arrow - head.size()));
    folder = Trim(t.substr(arrow + 2, colon - arrow - 2));
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    reason = Trim(t.substr(colon + 1));
    // The folder may hold no inner slash because it is later compared with the result of FolderOf,
    // which is a single path component.
    return !file.empty() && !folder.empty() && !reason.empty() && file.find(' ') == std::string::npos &&
           folder.find_first_of(" /") == std::string::npos;
}

// The quoted target of an #include line ("# include" too); false for any other line.
bool ReadIncludeLine(const std::string& line, std::string& target) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
    at = line.find_first_not_of(" \t", at + 7);
    // Angle-bracket includes end here, and so does a longer directive that merely begins with
    // "include", since its next character is no quote.
    if (at == std::string::npos || line[at] != '"') return false;
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos) return false;
    target = line.substr(at + 1, end - at - 1);
    return true;
}

// "platform/base/Array.cpp" gives "platform". A name without a slash gives an empty string, which
// the parser never stores as a folder.
std::string FolderOf(const std::string& file) {
    const size_t slash = file.find('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace

// Entries are added to what the map already holds, so pass an empty one. After a false return the
// map may be partly filled; error is written only on failure.
bool ParseIncludeMap(const std::string& text, IncludeMap& map, std::string& error) {
    std::istringstream in(text);
    std::string line;
    bool inBlock = false, sawBlock = false, sawFloors = false;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string t = Trim(line);
        if (!inBlock) {
            if (t == "```include-map") inBlock = sawBlock = true;
            continue;
        }
        // Reading stops at the first closing fence, so a second block further down has no effect.
        if (t == "```") break;
        if (t.empty() || t[0] == '#') continue;
        std::string file, folder, reason;
        if (t.rfind("floors:", 0) == 0) {
            std::istringstream words(t.substr(7));
            std::string word;
            int floor = 0;
            while (words >> word) {
                // Words are split at blanks, so "<" must stand alone: "a b < c" puts a and b on
                // floor 0 and c on floor 1, while "a<b" would be one folder name.
                if (word == "<")
                    ++floor;
                else
                    map.floorOf[word] = floor;
            }
            sawFloors = true;
        } else if (ReadExceptionLine(t, file, folder, reason)) {
            map.exceptions[{file, folder}] = reason;
        } else {
            error = "include map line " + std::to_string(lineNo) + " is neither floors nor an exception with its reason: " + t;
            return false;
        }
    }
    if (!sawBlock || !sawFloors) {
        error = "no include-map block with a floors line";
        return false;
    }
    // This waits until the whole block is read, so exceptions may stand above the floors line.
    for (const auto& [key, reason] : map.exceptions) {
        if (!map.floorOf.count(key.second) || !map.floorOf.count(FolderOf(key.first))) {
            error = "exception " + key.first + " -> " + key.second + " names a folder that is on no floor";
            return false;
        }
    }
    return true;
}

std::vector<std::string> CheckFileIncludes(const std::string& file, const std::string& text, const IncludeMap& map,
                                           std::set<std::pair<std::string, std::string>>& used) {
    std::vector<std::string> failures;
    const std::string folder = FolderOf(file);
    const auto own = map.floorOf.find(folder);
    // With no floor of its own the file cannot be compared with anything, so this one failure
    // replaces the check of its includes.
    if (own == map.floorOf.end()) return {file + ": is in no folder of the map"};
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::string target;
        if (!ReadIncludeLine(line, target)) continue;
        const std::string where = file + ":" + std::to_string(lineNo) + ": #include \"" + target + "\"";
        const std::string targetFolder = FolderOf(target);
        const auto to = map.floorOf.find(targetFolder);
        // A target has to be written from the root for its first component to be found; a path
        // relative to the including file fails here.
        if (to == map.floorOf.end()) {
            failures.push_back(where + " names no folder of the map");
            continue;
        }
        // Folders on the same floor may include each other; only a strictly higher target needs an
        // exception.
        if (to->second <= own->second) continue;
        const std::pair<std::string, std::string> key{file, targetFolder};
        if (map.exceptions.count(key)) {
            used.insert(key);
            continue;
        }
        failures.push_back(where + ": " + folder + " may not include " + targetFolder + ", a higher floor");
    }
    return failures;
}

std::vector<std::string> CheckTreeIncludes(const std::string& root, const IncludeMap& map) {
    namespace fs = std::filesystem;
    std::vector<std::string> failures;
    std::set<std::pair<std::string, std::string>> used;
    std::vector<std::string> files;
    for (const auto& [folder, floor] : map.floorOf) {
        const fs::path dir = fs::path(root) / folder;
        // Tested first because the recursive iterator throws on a missing directory, which would
        // end the check without a report.
        if (!fs::is_directory(dir)) {
            failures.push_back(folder + ": a folder of the map that does not exist");
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            // The path is made relative to root and written with forward slashes, the form that
            // FolderOf and the exception keys need.
            if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
                files.push_back(fs::relative(entry.path(), root).generic_string());
        }
    }
    // Directory order is unspecified; sorting keeps the order of the file failures the same from
    // run to run.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        std::ifstream in(fs::path(root) / file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        for (std::string& failure : CheckFileIncludes(file, text.str(), map, used)) failures.push_back(std::move(failure));
    }
    // Must follow the loop over the files, since used is complete only then.
    for (const auto& [key, reason] : map.exceptions)
        if (!used.count(key)) failures.push_back("exception " + key.first + " -> " + key.second + " allows no include any more");
    return failures;
}
