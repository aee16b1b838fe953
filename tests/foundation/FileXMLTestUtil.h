#pragma once
// Small helpers shared by the tagged-format tests.

#include <functional>
#include <ostream>
#include <string>

#include "foundation/FileXML.h"

// Readable failure messages for wide text.
inline void PrintTo(const CString& text, std::ostream* out) { *out << '"' << text.ToUtf8() << '"'; }

namespace fxtest {

// The text a memory writer produced (its first final-length bytes).
inline std::string Text(const CFileXML& file) {
    return std::string(reinterpret_cast<const char*>(file.GetBuffer()), file.GetFinalLength());
}

// Bare tagged text written by fn.
inline std::string WriteBare(const std::function<void(CFileXML&)>& fn, uint32_t extraFlags = 0) {
    CFileXML file(FXF_WRITE | FXF_NO_PROLOG | extraFlags, FILE_TYPE_NONE);
    fn(file);
    file.Close();
    return Text(file);
}

// A stored file (header, body, trailer) written by fn.
inline std::string WriteStored(const std::function<void(CFileXML&)>& fn, uint32_t extraFlags = 0,
                               int32_t type = FILE_TYPE_PROJECT) {
    CFileXML file(FXF_WRITE | extraFlags, type);
    fn(file);
    file.Close();
    return Text(file);
}

}  // namespace fxtest
