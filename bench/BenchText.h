#pragma once
// Building tagged text for the benchmarks' generated files.

#include <string>

// Appends <tag>value</tag> and a line feed.
inline void Element(std::string& out, const char* tag, const std::string& value) {
    out += '<';
    out += tag;
    out += '>';
    out += value;
    out += "</";
    out += tag;
    out += ">\n";
}

inline void Element(std::string& out, const char* tag, long value) { Element(out, tag, std::to_string(value)); }
