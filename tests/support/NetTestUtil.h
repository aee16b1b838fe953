#pragma once
// Helpers of the internet client tests: tagged files and readers.

#include <string>

#include "foundation/FileXML.h"
#include "platform/base/String.h"

namespace nettest {

// Texts compared as UTF-8, so that a failure shows them.
inline std::string U(const CString& s) { return s.ToUtf8(); }

// A compressed tagged file of the type with one NAME element.
inline std::string TaggedFile(int32_t type, const std::string& name, bool compress = true) {
    CFileXML writer(FXF_WRITE | (compress ? 0u : FXF_NO_COMPRESS), type);
    CString value(name);
    writer.ExchangeString("NAME", value);
    const uint32_t length = writer.Close();
    return std::string(reinterpret_cast<const char*>(writer.GetBuffer()), length);
}

// The NAME of a downloaded tagged reader, or "<error>" with its text.
inline std::string ReadName(CFileXML& reader, int32_t type) {
    if (!reader.CheckFileType(type, false, true)) return "<error> " + reader.GetErrorText().ToUtf8();
    CString value;
    while (reader.NextTag()) {
        if (reader.ExchangeString("NAME", value)) return value.ToUtf8();
    }
    return "<missing>";
}

inline std::string Bytes(const CFileXML& reader) {
    return reader.GetBuffer() ? std::string(reinterpret_cast<const char*>(reader.GetBuffer()), reader.GetSize())
                              : std::string();
}

}  // namespace nettest
