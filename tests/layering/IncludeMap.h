#pragma once
// The include map of docs/architecture.md read back: the floors from low to
// high, and the few files allowed to include a folder above their own. The
// check reads every #include "..." line of the product folders against it.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct IncludeMap {
    std::map<std::string, int> floorOf;  // folder -> floor number, 0 lowest
    // (file, folder) -> reason
    std::map<std::pair<std::string, std::string>, std::string> exceptions;
};

// Reads the fenced "include-map" block of the map text; false with the error
// text when there is none or a line is malformed.
bool ParseIncludeMap(const std::string& text, IncludeMap& map, std::string& error);

// Checks one file's text (file named from the repository root, such as
// "catalog/Part.cpp"). Each failure is one "file:line: ..." text. The
// exceptions that allowed an include are added to used.
std::vector<std::string> CheckFileIncludes(const std::string& file, const std::string& text, const IncludeMap& map,
                                           std::set<std::pair<std::string, std::string>>& used);

// Every .h and .cpp under the map's folders below root, then the exceptions
// that allowed nothing.
std::vector<std::string> CheckTreeIncludes(const std::string& root, const IncludeMap& map);
